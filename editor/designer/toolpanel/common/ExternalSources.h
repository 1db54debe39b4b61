#pragma once
// What the tool panel's external-source commands do: make sure the feed helper runs for the
// project (adding the editor's own copy to the project's helpers folder when the person agrees),
// then open the feed source dialog for the focused item or the feed controls dialog for the page.
// The panel calls these with its references; they show their own messages.
#include <QString>

#include <functional>

class QWidget;
class tDisplayItem;
class tRSSInterface;
class tVorlaneProduct;
class tVorlaneProject;

// What the panel does around the dialogs: suspend(true) before one opens and suspend(false)
// after; undoSnapshot takes the page's undo copy before its feed controls change (after OK). Empty
// functions do nothing.
struct tExternalSourceHooks {
    std::function<void(bool suspended)> suspend;
    std::function<void()> undoSnapshot;
};

// How the editor's own helper may reach a project without one: never, after asking the person
// (with messages when it cannot), or because the person already allowed it (silently).
enum class tHelperInstall { Never, AskFirst, Allowed };

// The editor's own feed helper: "helpers/Feedorn" in the program folder, else "Feedorn" beside
// the program; empty when neither is there. Nothing outside the program folder is ever copied.
QString ProgramFeedHelper();

// Makes sure the feed helper runs: the running one, else the one of the project's helpers folder
// (projectHelpers, a folder path as ProjectFolderPath gives it), else, as install allows, the
// program's copy put there first. A file of that name in the project that is not our helper is
// only replaced after the person agreed to it, and never when it is read-only. True when the
// helper runs.
bool EnsureFeedHelperRuns(const QString& projectHelpers, tHelperInstall install, QWidget* parent,
                          const std::function<void(bool suspended)>& suspend = {});

// "..." beside an item's external source: the feed source dialog on the item's record; true when
// it closed with OK and the record was stored (the panel then tells the designer and rebuilds the
// item). Nothing without an item or when the helper cannot run.
bool EditItemExternalSource(const tVorlaneProject& project, tDisplayItem* item, tRSSInterface& feedClient,
                            QWidget* parent, const tExternalSourceHooks& hooks = {});

// "External Source Controls...": the feed controls dialog on the page's list, edited in place;
// true when it closed with OK.
bool EditPageFeedControls(const tVorlaneProject& project, tVorlaneProduct& page, tRSSInterface& feedClient,
                          QWidget* parent, const tExternalSourceHooks& hooks = {});
