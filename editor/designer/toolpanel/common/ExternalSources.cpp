/*
 * Gets a feed helper program running before a feed dialog opens, and stores what the dialog edited
 * only after its OK. Both Edit functions call EnsureFeedHelperRuns first and give up when it
 * returns false. That function takes a helper that already runs, then a runnable one in the
 * project's folder, and only then copies in the program's own. It suspends the panel for its own
 * questions and resumes it before returning, so the Edit functions take a second suspension for
 * their dialog. The dialogs work on local copies, which are written back as the last step.
 */
#include "editor/designer/toolpanel/common/ExternalSources.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/dialogs/FeedControls.h"
#include "editor/designer/dialogs/frmRSSConfig.h"
#include "platform/files/LockedFiles.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "player/feeds/VorlaneRSSInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kHelperTitle = QStringLiteral("Helper Required");
const QString kHelperRequired = QStringLiteral("This feature requires the Feedorn plugin to be added to this project.");

// The panel stays suspended while this lives.
class tPanelSuspension {
public:
    explicit tPanelSuspension(const std::function<void(bool)>& suspend) : suspend_(suspend)
    {
        if (suspend_)
            suspend_(true);
    }
    ~tPanelSuspension()
    {
        if (suspend_)
            suspend_(false);
    }
    tPanelSuspension(const tPanelSuspension&) = delete;
    tPanelSuspension& operator=(const tPanelSuspension&) = delete;

private:
    // Held by reference, so the function passed in has to outlive this object. The callers here
    // pass their own parameters, which last for the whole call.
    const std::function<void(bool)>& suspend_;
};

bool Runnable(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

// Sizes are compared before anything is opened, so files of different length cost no reading. A
// file that cannot be opened counts as different.
bool SameContents(const QString& a, const QString& b)
{
    QFile first(a), second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    // Reads 65536 bytes at a time to keep memory small: a file of 150000 bytes takes reads of
    // 65536, 65536 and 18928.
    while (!first.atEnd())
        if (first.read(1 << 16) != second.read(1 << 16))
            return false;
    return true;
}

// What lies where the helper would be copied to.
enum class tTarget { Missing, Ours, Foreign, Blocked };

tTarget TargetState(const QString& target, const QString& source)
{
    const QFileInfo file(target);
    // exists() follows links and is false for a link whose target is gone, so the link itself has
    // to be asked about too.
    if (!file.exists() && !file.isSymLink())
        return tTarget::Missing;
    // A link is Foreign even when it leads to identical bytes, so it is replaced only after the
    // question.
    if (file.isSymLink())
        return tTarget::Foreign;
    // A read-only file stays: the person (or the system) protected it. Its mode's write bits say so
    // even to an administrator, whom the system would let replace it.
    constexpr QFile::Permissions kWriteBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // A folder named like the helper ends here as well.
    if (!file.isFile() || !file.isWritable() || !(file.permissions() & kWriteBits))
        return tTarget::Blocked;
    return SameContents(target, source) ? tTarget::Ours : tTarget::Foreign;
}

void Inform(QWidget* parent, const QString& text)
{
    platform::MessageBox(parent, text, kHelperTitle, platform::MB_OK | platform::MB_ICONINFORMATION);
}

}  // namespace

// The names are appended without a separator, so the folder has to end with one.
QString ProgramFeedHelper()
{
    const QString folder = platform::ExeFolder();
    for (const QString& candidate : {folder + QStringLiteral("helpers/Feedorn"), folder + QStringLiteral("Feedorn")})
        if (QFileInfo(candidate).isFile())
            return candidate;
    return QString();
}

bool EnsureFeedHelperRuns(const QString& projectHelpers, tHelperInstall install, QWidget* parent,
                          const std::function<void(bool)>& suspend)
{
    // Comes before the project's folder is looked at: with a helper running, even an empty
    // projectHelpers succeeds.
    if (tRSSInterface::HelperRunning())
        return true;
    const QString folder = ProjectFolderPath(projectHelpers);
    if (folder.isEmpty())
        return false;
    const QString target = folder + QStringLiteral("Feedorn");
    // A file without execute permission falls through to the copying below, which is how a copy
    // that lost its mode gets renewed.
    if (Runnable(target))
        return tRSSInterface::StartHelper(folder);
    if (install == tHelperInstall::Never)
        return false;

    const bool ask = install == tHelperInstall::AskFirst;
    // The earlier returns never call suspend. From here on each return resumes the panel through
    // the destructor.
    const tPanelSuspension suspended(suspend);
    const QString source = ProgramFeedHelper();
    if (source.isEmpty()) {
        if (ask)
            Inform(parent, kHelperRequired);
        return false;
    }
    const tTarget state = TargetState(target, source);
    // A Foreign file brings up the question even under Allowed, because that permission covers
    // adding the helper and not replacing another file.
    if (ask || state == tTarget::Foreign) {
        const QString question =
            state == tTarget::Foreign
                ? kHelperRequired + QStringLiteral("\r\nThe project's helpers folder already holds a different "
                                                   "\"Feedorn\". Do you wish to replace it?")
                : kHelperRequired + QStringLiteral("\r\nDo you wish to add this feature?");
        if (platform::MessageBox(parent, question, kHelperTitle, platform::MB_YESNO | platform::MB_ICONQUESTION) !=
            platform::IDYES)
            return false;
    }
    // The order matters: a Blocked target stops before the folder is created or a copy is tried.
    if (state == tTarget::Blocked || !QDir().mkpath(folder) || !platform::CopyFileOver(source, target)) {
        if (ask)
            Inform(parent, QStringLiteral("An error occured adding the Feedorn plugin to your project."));
        return false;
    }
    return tRSSInterface::StartHelper(folder);
}

bool EditItemExternalSource(const tVorlaneProject& project, tDisplayItem* item, tRSSInterface& feedClient,
                            QWidget* parent, const tExternalSourceHooks& hooks)
{
    // When the helper has to be installed first, hooks.suspend sees true, false for that and then
    // true, false for the dialog.
    if (!item || !EnsureFeedHelperRuns(project.helpers, tHelperInstall::AskFirst, parent, hooks.suspend))
        return false;
    tExternalSource source = item->GetExternalSource();
    const tPanelSuspension suspended(hooks.suspend);
    const int kind = item->GetItemType();
    const bool textKind = kind == itText || kind == itTextFile || kind == itTextSource;
    // A scrolling text runs through the whole feed: no single story or field to choose.
    const bool moving = textKind && item->GetTextMovement().crawlOn;
    TfrmRSSSetup dialog(parent);
    if (!dialog.Execute(feedClient, source, kind == itMedia, moving))
        return false;
    item->SetExternalSource(source);
    return true;
}

bool EditPageFeedControls(const tVorlaneProject& project, tVorlaneProduct& page, tRSSInterface& feedClient,
                          QWidget* parent, const tExternalSourceHooks& hooks)
{
    if (!EnsureFeedHelperRuns(project.helpers, tHelperInstall::AskFirst, parent, hooks.suspend))
        return false;
    const tPanelSuspension suspended(hooks.suspend);
    // The dialog edits a copy: only its OK is a change to the page, with the undo copy before it,
    // so that a dialog cancelled leaves the page and its changed state as they were.
    TFeedControList edited;
    // The list is copied by way of its text form, here and when it is written back.
    FeedControlsFromText(edited, FeedControlsToText(page.feedControls));
    TExtControl dialog(parent);
    if (!dialog.Execute(feedClient, edited))
        return false;
    if (hooks.undoSnapshot)
        hooks.undoSnapshot();
    FeedControlsFromText(page.feedControls, FeedControlsToText(edited));
    return true;
}
