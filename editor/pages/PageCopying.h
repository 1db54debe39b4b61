#pragma once
// Copying pages: duplicating the selected pages inside their project, and importing pages of
// another project with the media files they need. Every new page gets a page ID that no page of
// the project has, by a numbered " Copy(n)" suffix that keeps a ".sync" ending last.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TMediaFileList;
class TVorlanePageList;
class TfrmPleaseWait;
class tUserSettings;
class tVorlaneProductList;
class tVorlaneProject;
class tVorlaneSession;

// The first base + " Copy(n)" + suffix (n = 1, 2, ...) that no page of pages has (letter case
// ignored); the suffix is ".sync" for a page ID ending so, in any case. n goes to number.
QString UniqueCopyPageId(const tVorlaneProductList& pages, const QString& pageId, int* number = nullptr);
// The same against any IDs in use: taken says whether a page ID is in use (letter case its own).
QString UniqueCopyPageId(const std::function<bool(const QString& candidate)>& taken, const QString& pageId,
                         int* number = nullptr);
// The title of copy n: an earlier " Copy(...)" marker taken out, the new one appended.
QString CopyTitle(const QString& title, int number);

// One media file to bring into the target project.
struct TMediaCopy {
    QString Source;  // a path of this file system
    QString Target;  // inside the target media folder
};
// The files of list worth copying into the target media folder (as a project stores it, or a
// path), in list order: only those below the source's "media\" folder, not plug-in libraries,
// present at the source, not yet in the target, and whose target lies inside the target media
// folder. None without a target media folder.
std::vector<TMediaCopy> MediaWorthCopying(const TMediaFileList& list, const QString& targetMediaFolder);
// Copies the files, making the target folders first; never overwrites. The number copied.
int CopyMediaFiles(const std::vector<TMediaCopy>& files);

// The page list editor's two copy commands.
class TPageCopier {
public:
    struct Context {
        QWidget* Owner = nullptr;
        tVorlaneSession* Session = nullptr;
        tVorlaneProject* Project = nullptr;  // the target project
        TVorlanePageList* List = nullptr;
        tUserSettings* User = nullptr;       // trail lines only with a user
        TfrmPleaseWait* PleaseWait = nullptr;
    };
    // How the import asks which project and which of its pages (defaults: the project selector
    // and the page picker).
    using ProjectChooser = std::function<std::unique_ptr<tVorlaneProject>(tVorlaneSession* session, QWidget* owner)>;
    using PageChooser = std::function<bool(tVorlaneProject& source, QStringList& pageIds, QWidget* owner)>;

    explicit TPageCopier(Context context) : context_(context) {}

    // Copies each selected page (reloaded from the database) into the project as a new page.
    void CopySelectedPages();
    // Imports chosen pages of another project and offers the media files they need.
    void ImportPages(const ProjectChooser& chooseProject, const PageChooser& choosePages);

    static std::unique_ptr<tVorlaneProject> ChooseProjectWithSelector(tVorlaneSession* session, QWidget* owner);
    static bool ChoosePagesWithPicker(tVorlaneProject& source, QStringList& pageIds, QWidget* owner);

private:
    void Trail(const QString& text) const;
    Context context_;
};
