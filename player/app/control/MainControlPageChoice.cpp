// The control form's choice of the next page: the script, the triggered, unknown, still-there
// and title pages, and whether a page's media are all there.
#include "player/app/control/MainControl.h"

#include "player/AppSettings.h"
#include "player/FlatternedScript.h"
#include "player/PlayerLog.h"
#include "player/PlayerVariables.h"
#include "player/app/control/Quietly.h"
#include "player/app/choice/ScriptChoice.h"
#include "player/debug/Toolbox.h"
#include "player/machine/MaintainHelpers.h"
#include "player/page/parts/VLNCaching.h"
#include "player/page/parts/PlayerHost.h"
#include "player/page/form/VorlaneForm.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/WinSvcHelper.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "core/plugins/VorlaneMediaType.h"
#include "platform/files/LockedFiles.h"
#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "platform/machine/TickCount.h"

#include <QFileInfo>

#include <exception>

// Pages of the script come from the page model of the active project.
namespace {

// Carries a database page through the script's own page interface, so that NextScriptPage can
// recognise it by its type and take the page out again.
class tProductScriptPage : public tScriptPage {
public:
    explicit tProductScriptPage(std::unique_ptr<tVorlaneProduct> page) : page_(std::move(page)) {}
    QString PageID() const override { return page_->pageId; }
    int32_t Duration() const override { return page_->time; }
    void SetDuration(int32_t seconds) override { page_->time = seconds; }
    // Leaves page_ null. The other methods use page_ without a check, so nothing may call them
    // once the page has been taken.
    std::unique_ptr<tVorlaneProduct> Take() { return std::move(page_); }

private:
    std::unique_ptr<tVorlaneProduct> page_;
};

// Lets the script reach the database, the toolbox and the settings through callbacks, so it needs
// no knowledge of TMainControl. LoadScript binds them to the control form, which must therefore
// outlive this object.
class tPlayerScriptEnvironment : public tFlatScriptEnvironment {
public:
    explicit tPlayerScriptEnvironment(std::function<std::unique_ptr<tVorlaneProduct>(const QString&)> load,
                                      std::function<bool()> lost, std::function<QString()> lostServer,
                                      std::function<void(const QString&)> toolbox,
                                      std::function<QList<tTargetRow>()> targetRows, bool countPlays)
        : load_(std::move(load)), lost_(std::move(lost)), lostServer_(std::move(lostServer)), toolbox_(std::move(toolbox)),
          targetRows_(std::move(targetRows)), countPlays_(countPlays)
    {
    }
    std::unique_ptr<tScriptPage> LoadPage(const QString& pageId) override
    {
        auto page = load_(pageId);
        // A key without a page must stay null here: a wrapper around a null page would crash on
        // its first PageID or Duration.
        if (!page)
            return nullptr;
        return std::make_unique<tProductScriptPage>(std::move(page));
    }
    bool ConnectionLost() override { return lost_(); }
    QString LostServer() override { return lostServer_(); }
    // The leading :: picks the free function. Without it the method would call itself without end.
    void RestartDatabaseService() override { ::RestartDatabaseService(); }
    void ToolboxLine(const QString& text) override { toolbox_(text); }
    QList<tTargetRow> TargetRows() override { return targetRows_(); }
    bool CountPlays() override { return countPlays_; }

private:
    std::function<std::unique_ptr<tVorlaneProduct>(const QString&)> load_;
    std::function<bool()> lost_;
    std::function<QString()> lostServer_;
    std::function<void(const QString&)> toolbox_;
    std::function<QList<tTargetRow>()> targetRows_;
    bool countPlays_;
};

}  // namespace

// Chooses the script to play, loads it into script_ and writes the start-up values chosen back to
// the settings and the project. True tells that a script was chosen, not that it loaded: after a
// failed load the answer is still true while script_ is empty, and NextScriptPage then finds no
// page.
bool TMainControl::LoadScript()
{
    tAppSettings* s = Settings();
    tVorlaneProject* project = Project();
    script_.reset();
    dynamicScript_ = false;
    const QString scriptsFolder = s->Project.ScriptsFolder;
    // Made on the first load and kept for later ones, so the two preview flags that decide about
    // counting plays are read only that once. Every script made below holds a bare pointer to it,
    // so it must not be replaced while script_ lives.
    if (!scriptEnvironment_) {
        scriptEnvironment_ = std::make_unique<tPlayerScriptEnvironment>(
            [this](const QString& key) { return LoadPage(key); }, [this] { return ConnectionLost(); },
            [this] { return LostServer(); }, [this](const QString& text) { AddToolboxLine(text); },
            [this] {
                // The session is looked up at each call, since this callback is kept far longer
                // than one load. With no session the rows are read with a null SQL session.
                tVorlaneSession* session = Session();
                return ReadTargetRows(session ? session->GetSQLSession() : nullptr, Settings()->Project.ID);
            },
            !(s->ScriptPreviewMode || s->ProjectPreviewMode));
    }
    script_ = std::make_unique<tFlatternedScript>(scriptsFolder, scriptEnvironment_.get());
    QString channel;
    // The channel stays empty when the key cannot be opened, and the choice is then made without
    // one.
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Vorlane")))
        channel = registry.ReadString(QStringLiteral("channel"));
    const tScriptChoice choice = ChooseScript(s->Project.StartupMode, s->Project.StartupValue, channel,
                                              languageScript_, scriptsFolder, s->ProgramFolder);
    // The program folder's dynamic script is the current one: its copy in the scripts folder is
    // replaced whole each time, or kept as it was when the copy fails.
    if (choice.copyDynamicScript &&
        !platform::CopyFileOver(platform::ResolveUnder(s->ProgramFolder, kDynamicScriptName),
                                platform::ResolveUnder(scriptsFolder, kDynamicScriptName)))
        Log(970, QStringLiteral("Copying ") + kDynamicScriptName + QStringLiteral(" into the scripts folder failed."));
    // The choice may differ from what was configured. ShowWelcomeScreen later hands these settings
    // to ChooseNextPage, so they and the project's own copy have to agree with the script loaded
    // here.
    s->Project.StartupMode = choice.startupMode;
    s->Project.StartupValue = choice.startupText;
    if (project) {
        project->startmode = choice.startupMode;
        project->startstr = choice.startupText;
    }
    dynamicScript_ = choice.dynamic;
    if (!choice.playsScript) {
        // Drops the empty script made above, so that NextScriptPage answers false at once.
        script_.reset();
        return false;
    }
    Log(970, QStringLiteral("Loading script ") + choice.startupText + QStringLiteral(" from ") + choice.chosenName);
    const QString failed = QStringLiteral("Loading script failed. [") + choice.chosenName + QStringLiteral("]");
    bool loaded = LoadProjectScript(*script_, choice.finalName);
    if (!loaded)
        Log(970, failed);
    // The script the language asked for by the name chosen anyway holds nothing: the project's
    // start-up script plays instead.
    if (ScriptHoldsNoLines() && languageScript_ == choice.chosenName) {
        // This second load decides the outcome: loaded is overwritten, so a failure here empties
        // script_ even though the first file was read.
        loaded = LoadProjectScript(*script_, choice.startupText);
        if (!loaded)
            Log(970, failed);
    }
    if (!loaded)
        script_.reset();
    s->PrunePlayCounts();
    return true;
}

bool TMainControl::ScriptHoldsNoLines() const
{
    // The project's script is read through one line of a script of its own; the file gave no
    // lines when nothing hangs under that line.
    if (!script_)
        return false;
    if (script_->Count() == 0)
        return true;
    const tVorlaneScript* top = script_->Script.get();
    // All of these must hold: one top line, no script beneath it, and a flat list whose only entry
    // is that very line object. The last test compares pointers, so a flat list holding some other
    // line counts as content.
    return top && top->Count() == 1 && !top->GetLine(0)->SubScript && script_->Count() == 1 &&
           script_->Lines.front() == top->GetLine(0);
}

// Answers null without a session, for an empty key and for a key the session cannot load. The
// session hands out a bare pointer first; TakeOver turns it into a page that the caller owns.
std::unique_ptr<tVorlaneProduct> TMainControl::LoadPage(const QString& key)
{
    tVorlaneSession* session = Session();
    if (!session || key.isEmpty())
        return nullptr;
    tVorlaneProduct* page = session->LoadProductByKey(key, Settings()->Project.ID);
    if (!page)
        return nullptr;
    return session->TakeOver(page);
}

// Asks the script for its next page and leaves it in chosen_, which is emptied first so that a
// failure cannot leave an earlier page behind.
bool TMainControl::NextScriptPage()
{
    chosen_.reset();
    if (!script_)
        return false;
    // With the toolbox open its clock replaces the real one, so that a schedule can be tried out
    // for another time.
    const QDateTime now = toolbox_ ? toolbox_->FakeClock() : QDateTime::currentDateTime();
    const quint32 start = PlayerTickCount();
    qint64 position = Settings()->LoadScriptPosition();
    std::unique_ptr<tScriptPage> page = script_->NextPageAt(position, now);
    // NextPageAt works on the position in place. It is saved even when no page came back, so the
    // next call goes on from where this one ended.
    Settings()->SaveScriptPosition(position);
    LogProfile(QStringLiteral("Page from Script (DB)"), start);
    // The cast gives null both for no page and for a page of another type; in either case chosen_
    // stays empty and the answer is false.
    if (auto* product = dynamic_cast<tProductScriptPage*>(page.get()))
        chosen_ = product->Take();
    return chosen_ != nullptr;
}

bool TMainControl::LoadPageByKey(const QString& key)
{
    chosen_ = LoadPage(key);
    if (!chosen_)
        return false;
    // Replaces the duration and loop counts stored with the page by the values BuildTitlePage also
    // gives a title page without a time limit of its own.
    chosen_->time = -1;
    for (auto& item : chosen_->items)
        item->loopCount = 0;
    return true;
}

// Having no session at all counts as lost, so callers need no null check of their own.
bool TMainControl::ConnectionLost()
{
    tVorlaneSession* session = Session();
    return !session || session->HasLostConnection() || !session->Connected();
}

// Joins server and error into one text: server DB1 with the error "timed out" gives "DB1: timed
// out". Empty when there is no SQL session to ask.
QString TMainControl::LostServer()
{
    tVorlaneSession* session = Session();
    tSQLSession* sql = session ? session->GetSQLSession() : nullptr;
    if (!sql)
        return {};
    return sql->ServerName() + QStringLiteral(": ") + sql->LastError();
}

void TMainControl::AddToolboxLine(const QString& text)
{
    if (toolbox_)
        toolbox_->AddLine(text);
}

// Makes a page without items, as large as the display is at this moment. The page does not come
// from the database and has id 0; callers add the items and set the time.
std::unique_ptr<tVorlaneProduct> TMainControl::MakeFullScreenPage(const QString& title, const QString& key)
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    const QRect rect = GetDisplayRect();
    page->id = 0;
    page->title = title;
    page->pageId = key;
    page->width = rect.width();
    page->height = rect.height();
    page->transin = 1;
    return page;
}

// The file may also be a "TEXT:" description instead of a file name. The item starts at the top
// left corner; a caller that wants it elsewhere moves it afterwards, as BuildTitlePage does with
// its notice.
static std::unique_ptr<tDisplayItem> FullScreenItem(const QString& file, int width, int height)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetFileName(file);
    item->x = 0;
    item->y = 0;
    item->w = width;
    item->h = height;
    return item;
}

// Mode 2 shows nothing, mode 1 takes nopagestr as a page key, and other modes take it as a media
// file name. Null tells the caller to leave the unknown page out.
std::unique_ptr<tVorlaneProduct> TMainControl::BuildUnknownPage()
{
    tVorlaneProject* project = Project();
    if (!project || project->nopagemode == 2 || outOfOrder_)
        return nullptr;
    std::unique_ptr<tVorlaneProduct> page;
    if (project->nopagemode == 1) {
        // When this key loads no page, the code goes on below and tries the same text as a media
        // file name before it settles for the plain notice.
        page = LoadPage(project->nopagestr);
        if (!page)
            Log(950, project->nopagestr + QStringLiteral(" is unknown (unknown page override PageID)"));
    }
    if (!page) {
        // Without a connection a failed lookup does not prove that the page is absent, so "Page
        // Not Found" is not shown. A replacement page that did load is not held back by this.
        if (ConnectionLost())
            return nullptr;
        page = MakeFullScreenPage(QStringLiteral("Unknown Product Screen"), QString());
        const QString file = project->nopagestr.trimmed();
        const bool exists = MediaFileExists(Settings()->Project.MediaFolder, file);
        page->AddItem(FullScreenItem(exists ? file : QStringLiteral("TEXT:\"Arial\",12,rg,16777215:Page Not Found"),
                                     page->width, page->height));
    }
    // Applies to loaded and built pages alike: a loaded page gives up its own time and its own id
    // here.
    page->time = project->pagenotfoundtime;
    page->pageId = QString::fromLatin1(kTitlePageKey);
    return page;
}

// Leaves the page in chosen_, where ShowWelcomeScreen picks it up for the UnknownFallback source.
bool TMainControl::UnknownPageFallback()
{
    chosen_ = BuildUnknownPage();
    return chosen_ != nullptr;
}

std::unique_ptr<tVorlaneProduct> TMainControl::BuildTitlePage(const tPageChoice& choice)
{
    tAppSettings* s = Settings();
    auto page = MakeFullScreenPage(QStringLiteral("Title Screen"), QString::fromLatin1(kTitlePageKey));
    if (choice.source == tPageSource::NothingNotice) {
        page->AddItem(FullScreenItem(QStringLiteral("TEXT:\"Arial\",8,brg,128:Nothing could be found to play."),
                                     page->width, page->height));
        page->time = 30;
        return page;
    }
    page->transin = 0;
    page->transtime = 1;
    // Copied before clearStartup empties the setting: when the logo is absent, the file search
    // below still needs the old value.
    QString startup = s->Project.StartupValue;
    bool logoPlaced = false;
    if (choice.clearStartup) {
        s->Project.StartupMode = 0;
        s->Project.StartupValue.clear();
        if (Project()) {
            Project()->startmode = 0;
            Project()->startstr.clear();
        }
        const QString logo = s->ProgramFolder + QStringLiteral("vln/vorlanelogo.vln");
        if (QFileInfo::exists(logo)) {
            // The logo leaves the bottom 40 rows free for the notice. On a display 1080 high the
            // logo is 1040 high and the notice starts at y = 1040.
            page->AddItem(FullScreenItem(QStringLiteral("vorlanelogo.vln"), page->width, page->height - 40));
            auto notice = FullScreenItem(
                QStringLiteral("TEXT:\"Arial\",27,b,16777215:Nothing is scheduled to play on this screen yet."),
                page->width, 40);
            notice->y = page->height - 40;
            tTextMovement movement;
            movement.crawlOn = true;
            movement.speed = 1000;
            notice->SetTextMovement(movement);
            page->AddItem(std::move(notice));
            logoPlaced = true;
        }
    }
    if (!logoPlaced) {
        // The media folder goes before the program folder, and the intro film comes last. If none
        // of them has a file, the name stays empty and the item is added all the same.
        QString file;
        if (MediaFileExists(s->Project.MediaFolder, startup))
            file = startup;
        else if (FileInFolder(s->ProgramFolder, startup))
            file = platform::ResolveUnder(s->ProgramFolder, startup);
        else if (QFileInfo::exists(s->ProgramFolder + QStringLiteral("gfx/intro.swf")))
            file = s->ProgramFolder + QStringLiteral("gfx/intro.swf");
        page->AddItem(FullScreenItem(file, page->width, page->height));
    }
    if (choice.restartDatabase) {
        page->time = 3;
        // Throws away the items placed above, so that a blank page stands for the 3 seconds.
        page->ClearItems();
    } else {
        page->time = -1;
    }
    for (auto& item : page->items)
        item->loopCount = 0;
    // Comes last on purpose of order: a mode above 0 replaces the 3 or -1 just set by 30 seconds.
    // After clearStartup the mode is 0 and the earlier value stands.
    if (s->Project.StartupMode > 0)
        page->time = 30;
    return page;
}

// Works in a fixed order: first the reasons to drop or delay the choice, then pending quit, reload
// or script change, then the choice and the showing of the next page. Nothing is taken from the
// script before all the gates are passed, so a delayed call loses no line.
void TMainControl::ShowWelcomeScreen()
{
    if (outOfOrder_)
        return;
    // A page change handles messages while it waits for its transition. A next page asked for
    // meanwhile (a page that failed to build ends itself after 250 ms) would be taken from the
    // script and then refused by the change in progress: its line would be skipped without a
    // word. The choice waits until the change is over.
    if (changeState_->RoutineRunning() || changeState_->InProgress()) {
        LogDebug(999, QStringLiteral("ShowWelcomeScreen waits for the page change in progress"));
        // The timer's handler calls this method again after 50 ms, and it repeats the wait for as
        // long as the change lasts.
        ShowWelcomeScreenTimerTrigger->start(50);
        return;
    }
    // So does a choice asked for while a statement waits for the server: the page on screen
    // plays on until that one is answered or given up.
    if (WaitingForDatabase()) {
        ShowWelcomeScreenTimerTrigger->start(50);
        return;
    }
    // While the engineer screen is open the choice is dropped: the screen shows the next page
    // itself when it closes.
    if (pagesHeld_) {
        LogDebug(999, QStringLiteral("ShowWelcomeScreen dropped: the engineer screen is open"));
        return;
    }
    tAppSettings* s = Settings();
    // Forgets the last command, which ShowUnknownPage would otherwise use to decide how long its
    // page stays.
    lastCommand_ = -1;
    LogInfo(999, QStringLiteral("ShowWelcomeScreen Entered"));
    if (quitWhenNotInteractive_) {
        Log(828, QStringLiteral("Quit when not interactive message processed."));
        Quietly([&] { FreePageForm(page_); });
        quitWhenNotInteractive_ = false;
        EndProcess(0);
        return;
    }
    if (reloadPending_) {
        Log(988, QStringLiteral("Show Welcome Screen (Reload Mode)"));
        LogDebug(999, QStringLiteral("Closing Helpers"));
        for (const QString& name : AskHelpersToQuit(Handle()))
            Log(988, QStringLiteral("%1 stays: other programs still use it.").arg(name));
        LogDebug(999, QStringLiteral("Flushing VLN Cache"));
        Quietly([&] { FlushPluginCache(s->LogRoutines()); });
        LogDebug(999, QStringLiteral("Reloading Project Settings"));
        // Must come before the steps below, which read the new values: the helpers folder, the
        // scripts folder and start-up values used by LoadScript, and CacheVLNs.
        s->LoadProject();
        LogDebug(999, QStringLiteral("Restarting Helpers"));
        const int closed = StopHelpers();
        if (closed > 0)
            Log(988, QStringLiteral("WARNING: %1 helper(s) were forced to close.").arg(closed));
        const int started = ::StartHelpers(s->Project.HelpersFolder);
        if (started > 0)
            Log(988, QStringLiteral("%1 new helper(s) started.").arg(started));
        AwaitRestartedFeedHelper(started);
        LoadPlayerVariablesIni();
        ForgetMasterJumps();
        LoadScript();
        if (s->CacheVLNs) {
            LogDebug(999, QStringLiteral("Caching VLNs"));
            Quietly([&] { CachePlugins(s->LogRoutines()); });
        }
        // The full reload has loaded the script too, so both requests are done. They are cleared
        // only at the end: if a step throws, the flags stay set and the next call starts the
        // reload again.
        reloadPending_ = scriptChangePending_ = false;
    } else if (scriptChangePending_) {
        LoadScript();
        scriptChangePending_ = false;
    }
    if (pageShown_) {
        Log(753, QString::number(platform::TickCount() - pageShownAt_));
        pageShown_ = false;
    }
    if (s->wasooo) {
        Log(988, QStringLiteral("Showing welcome screen"));
        // Whole minutes out of order, rounded down: 5430 seconds give 90, and 59 seconds give 0.
        // Without a valid start time 0 is logged.
        const qint64 minutes = s->oot.isValid() ? s->oot.secsTo(QDateTime::currentDateTime()) / 60 : 0;
        Log(758, QString::number(minutes));
        s->wasooo = false;
        Broadcast(msgNotOutOfOrder_, 0, 0);
        s->SaveSettings();
    }
    if (s->Mode == 2 || (s->LocalSyncEnabled && !s->LocalSyncMaster)) {
        LogDebug(999, QStringLiteral("Slave Sync Mode (Local or Remote)"));
        LogDebug(999, QStringLiteral("Settings.VorlaneSlaveMode=2: done"));
    }
    // Emptied so that a page left from an earlier choice cannot be shown. ChooseNextPage works
    // through this object, and for the first three sources below the page is then found in
    // chosen_.
    chosen_.reset();
    const tPageChoice choice = ChooseNextPage(*this, s->Project.StartupMode, s->Project.StartupValue, dynamicScript_);
    std::unique_ptr<tVorlaneProduct> page;
    switch (choice.source) {
    case tPageSource::Script:
    case tPageSource::StartupPage:
    case tPageSource::UnknownFallback:
        page = std::move(chosen_);
        break;
    case tPageSource::NothingNotice:
    case tPageSource::TitlePage:
        page = BuildTitlePage(choice);
        break;
    }
    if (choice.restartDatabase)
        ::RestartDatabaseService();
    if (page && s->Mode == 1)
        page->pageFormFlag = false;
    SetInteractive(false);
    // The page is still owned here and is destroyed when this method returns. The pointer is null
    // when the choice brought no page.
    ShowProduct(page.get(), false, false, true);
    if (choice.restartDatabase)
        PostToSelf(kMsgOutOfOrder);
    scheduledShown_ = true;
    scheduledShownAt_ = platform::TickCount();
    pageShown_ = false;
}

void TMainControl::ShowWelcomeScreenTimerTriggerTimer()
{
    // Stopped before the call, because ShowWelcomeScreen may start the timer again in order to
    // wait; stopping it afterwards would cancel that wait.
    ShowWelcomeScreenTimerTrigger->stop();
    LogDebug(999, QStringLiteral("ShowWelcomeScreen called"));
    // Qt does not support exceptions that pass through its event loop, so they end here and are
    // logged.
    try {
        ShowWelcomeScreen();
    } catch (...) {
        Log(0, QStringLiteral("Application Exception: ") + ExceptionText(std::current_exception()));
    }
    LogDebug(999, QStringLiteral("ShowWelcomeScreen interval=50"));
    // Sets the interval for the next start; it does not start a timer that is stopped.
    ShowWelcomeScreenTimerTrigger->setInterval(50);
}

// When no page can be built, the page on screen stays and lastCommand_ keeps its value.
void TMainControl::ShowUnknownPage()
{
    auto page = BuildUnknownPage();
    if (!page)
        return;
    // Has to read lastCommand_ before the line below resets it. An interactive command 3 replaces
    // the project's time by -1.
    if (lastCommand_ == 3 && lastCommandInteractive_)
        page->time = -1;
    lastCommand_ = -1;
    ShowProduct(page.get(), false, false, false);
}

// Mode 2 or no project ends the page at once. Mode 1 shows the page with the key in stilltherestr,
// and other modes show a media file of that name.
void TMainControl::WMStillThere()
{
    if (outOfOrder_)
        return;
    lastCommand_ = -1;
    tVorlaneProject* project = Project();
    if (!project || project->stilltheremode == 2) {
        PostToSelf(kMsgPageFinished);
        return;
    }
    std::unique_ptr<tVorlaneProduct> page;
    if (project->stilltheremode == 1) {
        page = LoadPage(project->stilltherestr);
        if (!page)
            Log(950, project->stilltherestr + QStringLiteral(" is unknown (are you still there PageID)"));
    }
    if (!page) {
        const QString file = project->stilltherestr.trimmed();
        // Also reached when the key of mode 1 loaded nothing. Unlike the unknown page there is no
        // text to fall back on, so without a file the page simply ends.
        if (!MediaFileExists(Settings()->Project.MediaFolder, file)) {
            PostToSelf(kMsgPageFinished);
            return;
        }
        page = MakeFullScreenPage(QStringLiteral("Are you still there screen"), QString());
        page->AddItem(FullScreenItem(file, page->width, page->height));
    }
    page->time = project->stilltheretime;
    page->pageId = QString::fromLatin1(kStillHerePageKey);
    ShowProduct(page.get(), false, false, false);
}

// Shows the page for a code, or with replay the page already on screen once more. A replay with no
// page on screen falls through to the lookup by code.
void TMainControl::ShowTriggeredPage(const QString& code, bool replay)
{
    if (outOfOrder_)
        return;
    SetInteractive(true);
    if (replay && page_ && page_->Product()) {
        Log(757, code);
        // The copy is independent of page_, so it stays valid even if the form on screen is
        // replaced while it is being shown.
        auto copy = std::make_unique<tVorlaneProduct>(nullptr);
        page_->Product()->CopyTo(copy.get());
        try {
            ShowProduct(copy.get(), true, true, false);
        } catch (...) {
            ShowUnknownPage();
        }
        return;
    }
    lastBarcode_ = code;
    auto page = LoadPage(code);
    if (page) {
        Log(755, code);
        try {
            ShowProduct(page.get(), true, false, false);
        } catch (...) {
            // A page that throws while it is shown is answered like an unknown code, though 755
            // has already been logged for it.
            ShowUnknownPage();
        }
    } else {
        ShowUnknownPage();
        Log(754, code);
    }
}

void TMainControl::TriggerCallback(const QString& code)
{
    // The code is captured by value, since the reference may no longer be valid when the postponed
    // call runs.
    if (PutOffWhileDatabaseWaits([this, code] { TriggerCallback(code); }))
        return;
    ShowTriggeredPage(code, false);
}

// Stops at the first missing file. Names are checked after their variables are filled in, and a
// name that is empty before or after that counts as nothing to check, not as missing.
bool TMainControl::HasMissingMedia(const tVorlaneProduct& page)
{
    const QString media = Settings()->Project.MediaFolder;
    auto missing = [&](const QString& name) { return !MediaFileExists(media, name); };
    const QString background = page.background.trimmed();
    // A background starting with "colour:", in upper or lower case, names no file and is skipped.
    if (!background.isEmpty() && !background.startsWith(QLatin1String("colour:"), Qt::CaseInsensitive)) {
        const QString expanded = lang::SubstituteVariables(background);
        if (!expanded.isEmpty() && missing(expanded))
            return true;
    }
    for (const auto& item : page.items) {
        const int kind = item->GetItemType();
        // Only items of kinds 1 and 2 are checked for a file; other kinds never make a page count
        // as incomplete.
        if (kind != 1 && kind != 2)
            continue;
        const QString name = item->GetMediaFileName();
        if (name.isEmpty())
            continue;
        const QString expanded = lang::SubstituteVariables(name);
        if (expanded.isEmpty())
            continue;
        // A media item named by an address is its server's to answer: nothing here tells whether
        // it is there (an item that cannot take an address logs so as it is built).
        if (kind == 2 && platform::IsAddressName(expanded))
            continue;
        if (expanded.endsWith(QLatin1String(".vln"), Qt::CaseInsensitive)) {
            // The plug-in the page plays: the program's own of that name, however the page names it.
            if (PluginLibraryPath(expanded).isEmpty() && missing(expanded))
                return true;
        } else if (missing(expanded)) {
            return true;
        }
    }
    return false;
}
