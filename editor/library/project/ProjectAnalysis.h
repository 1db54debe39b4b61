#pragma once
// Every file a project needs on a player: its settings' files, helpers, scripts, the media root's
// "ALWAYS SEND" folder, and page by page the files of the display items, the plug-in libraries
// with the media each plug-in reports, and the local files that web pages refer to. Each file is
// listed once, with its full path and a relative name that says where it belongs in a project's
// folders ("media\", "gfx\", "helpers\", "scripts\" or "vln\" followed by a path).
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class tVorlaneProduct;
class tVorlaneProject;
class tVorlaneSession;

struct TMediaFileInformation {
    QString FullPath;      // in the stored form ("\" separators allowed)
    QString RelativeName;
};

// The files in the order listed; no two with the same full path (letter case ignored).
class TMediaFileList {
public:
    int Count() const { return int(entries_.size()); }
    const TMediaFileInformation& GetItem(int index) const { return *entries_[size_t(index)]; }
    // False when the full path is already listed.
    bool AddEntry(const QString& fullPath, const QString& relativeName);
    int IndexOfFile(const QString& fullPath) const;

private:
    std::vector<std::unique_ptr<TMediaFileInformation>> entries_;
};

// Where the player finds a project's pictures for its special screens (out of order, page not
// found, are you still there), given the project's media folder as a path: a full name as it
// stands, any other under the media folder. The size check and the project editor's choosers
// take them from here. Empty when the name is refused (ResolveFileName).
QString ProjectPicturePath(const QString& mediaFolder, const QString& stored);
// The same for the start-up graphic, which the player, failing the media folder, also looks for
// in the program folder.
QString ProjectStartupFilePath(const QString& mediaFolder, const QString& stored);

// The size of a file in bytes (a stored path is resolved on this file system first); 0 when it
// cannot be opened.
qint64 FileSizeOf(const QString& path);

class TProjectAnalysis {
public:
    using ProgressCallback = std::function<void(int position, int maximum)>;

    // Loads the project as stored when projectId is not 0; plug-ins are loaded under hostPanel.
    TProjectAnalysis(tVorlaneSession* session, QWidget* hostPanel, int projectId);
    ~TProjectAnalysis();
    TProjectAnalysis(const TProjectAnalysis&) = delete;
    TProjectAnalysis& operator=(const TProjectAnalysis&) = delete;

    // Lists every file of the project and returns the sum of their sizes.
    qint64 TotalProjectSize(const ProgressCallback& progress = {});
    // Everything TotalProjectSize lists, for the caller to look at.
    void ListProjectFiles(TMediaFileList& list, const ProgressCallback& progress = {});
    // Adds the files of one page to the caller's list.
    void AddPageFiles(const tVorlaneProduct& page, TMediaFileList& list);

    tVorlaneProject* Project() const { return project_; }

private:
    bool AddFile(TMediaFileList& list, QString path, QString fileName, QString prefix);
    void AddProjectFiles(TMediaFileList& list);
    void AddHelperFiles(TMediaFileList& list);
    void AddScriptFiles(TMediaFileList& list);
    void AddAlwaysSendFiles(TMediaFileList& list);
    void AddPluginFiles(const class tDisplayItem& item, TMediaFileList& list);
    void AddFolderTree(TMediaFileList& list, const QString& folder);
    void ScanWebPage(TMediaFileList& list, const QString& pagePath);
    QString MediaRoot() const;

    tVorlaneSession* session_;   // not owned
    QWidget* hostPanel_;         // not owned
    tVorlaneProject* project_ = nullptr;  // owned by the session
};
