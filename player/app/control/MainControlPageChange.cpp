// The control form's page change: a page form built, shown over the one before and that one
// freed, with the still-there screen, the resource check and the page form's link to the program.
#include "player/app/control/MainControl.h"

#include "player/AppSettings.h"
#include "player/PlayerVariables.h"
#include "player/app/control/OldLogFiles.h"
#include "player/app/control/Quietly.h"
#include "player/debug/Toolbox.h"
#include "player/feeds/RSSCachingEngine.h"
#include "player/machine/MouseMonitor.h"
#include "player/machine/VorlaneDeathMonitor.h"
#include "player/page/form/PageFeedSources.h"
#include "player/page/parts/PageMonitorLength.h"
#include "player/page/form/VorlaneForm.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "platform/gui/Stacking.h"
#include "platform/process/AllocatorSettings.h"
#include "platform/process/ProcessMemory.h"
#include "platform/machine/TickCount.h"
#include "platform/win/Messages.h"
#include "text/VorlaneLocalSync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>

namespace {

// The longest the first page, under the start-up splash, waits for its Flash movies to draw:
// Ruffle's cold start takes seconds, and the splash covers the wait (its own limit is longer).
constexpr int kFirstPageFlashHoldMs = 12000;

}  // namespace

void TMainControl::BroadcastTransition(bool active)
{
    Broadcast(msgPageTransition_, active ? 1 : 0, win::LPARAM(PlayerTickCount()));
}

void TMainControl::SetHighPriority(bool high)
{
    // Raising the priority needs privileges a player does not have; lowering back is always allowed.
    Quietly([&] { setpriority(PRIO_PROCESS, 0, high ? -5 : 0); });
}

void TMainControl::ArmWatchdog()
{
    if (watchdog_)
        watchdog_->Arm();
}

void TMainControl::DisarmWatchdog()
{
    if (watchdog_)
        watchdog_->Disarm();
}

void TMainControl::PruneLogs()
{
    // Once a day by the time the player has run: a clock set forward or back neither brings
    // the next pruning on nor puts it off.
    const qint64 running = running_.elapsed();
    if (lastPruneMs_ >= 0 && (running - lastPruneMs_) / 3600000 <= 23)
        return;
    lastPruneMs_ = running;
    tAppSettings* s = Settings();
    // The player's own logs only, never one it has written since it started.
    const QString baseName = s->LogFile ? s->LogFile->BaseName() : QStringLiteral("vorlane");
    const QStringList keep = s->LogFile ? s->LogFile->FilesWritten() : QStringList();
    const tLogAgeClock clock{startedUtc_, tAppSettings::UtcTime(), running};
    QList<tDeletedLog> deleted = DeleteOldLogFiles(s->ProgramFolder + QStringLiteral("logs"), baseName, keep, clock);
    if (!s->Project.HelpersFolder.isEmpty())
        deleted += DeleteOldLogFiles(s->Project.HelpersFolder + QStringLiteral("logs"), baseName, keep, clock);
    for (const tDeletedLog& log : deleted)
        Log(999, QStringLiteral("Deleted the log file %1, last written %2 UTC")
                     .arg(QDir::toNativeSeparators(log.fileName),
                          log.lastWritten.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    if (!deleted.isEmpty())
        Log(999, QStringLiteral("Deleted %1 log file(s) over 90 days old").arg(deleted.size()));
}

bool TMainControl::CheckResources()
{
    tAppSettings* s = Settings();
    if (s->MaxMem >= 20) {
        // The peak of the memory that is the player's own (what the system would have to find
        // room for), not of what it has resident: mapped libraries and files are shared and can
        // be dropped and read again at any time.
        const qint64 bytes = memoryPeak_ ? memoryPeak_->Peak() : -1;
        const long mb = bytes < 0 ? -1 : std::lround(double(bytes) / 1024.0 / 1024.0);
        if (mb >= 0 && mb >= s->MaxMem) {
            Log(156, QStringLiteral("Memory Usage too great (%1M) - %2M allowed").arg(mb).arg(s->MaxMem));
            RestartPlayer();
            return false;
        }
    }
    return true;
}

void TMainControl::BroadcastPageKey(const QString& key)
{
    tAppSettings* s = Settings();
    if (s->LocalSyncEnabled && !s->LocalSyncMaster)
        return;
    if (key.isEmpty() || !msgPlayerPage_)
        return;
    Quietly([&] {
        if (const win::ATOM old = win::GlobalFindAtom(key))
            win::GlobalDeleteAtom(old);
        const win::ATOM atom = win::GlobalAddAtom(key);
        win::PostMessage(win::HWND_BROADCAST, msgPlayerPage_, 0, win::LPARAM(atom));
    });
}

tPageFormHost SettingsPageFormHost()
{
    tPageFormHost host;
    host.Log = [](int code, const QString& text) {
        if (tAppSettings* s = AppSettings())
            s->Log(code, text);
    };
    host.LogVerbose = [](int code, const QString& text) {
        if (tAppSettings* s = AppSettings())
            s->LogVerbose(code, text);
    };
    host.LogDebug = [](int code, const QString& text) {
        if (tAppSettings* s = AppSettings())
            s->LogDebug(code, text);
    };
    host.QueueBarcode = [](const QString& key) {
        if (tAppSettings* s = AppSettings())
            s->QueueBarcode(key, false);
    };
    host.HelpersFolder = [] {
        tAppSettings* s = AppSettings();
        return s ? s->Project.HelpersFolder : QString();
    };
    host.ScriptsFolder = [] {
        tAppSettings* s = AppSettings();
        return s ? s->Project.ScriptsFolder : QString();
    };
    host.AddUptime = [](qint64 ms) {
        if (tAppSettings* s = AppSettings())
            s->AddUptime(ms);
    };
    // The debug window, while one is open.
    host.CancelEventsMarker = [](bool visible) {
        if (tAppSettings* s = AppSettings(); s && s->DebugWindow())
            s->DebugWindow()->ShowCancelEvents(visible);
    };
    host.DebugPageTime = [](const QString& text) {
        if (tAppSettings* s = AppSettings(); s && s->DebugWindow())
            s->DebugWindow()->SetTimeout(text);
    };
    host.DebugSkipTarget = [](std::function<void()> skip) {
        if (tAppSettings* s = AppSettings(); s && s->DebugWindow())
            s->DebugWindow()->SetSkipTarget(std::move(skip));
    };
    return host;
}

tPageFormHost TMainControl::PageFormHost()
{
    tPageFormHost host = SettingsPageFormHost();
    const win::HWND control = Handle();
    host.PostToControl = [control](quint32 message) { win::PostMessage(control, message, 0, 0); };
    host.ErrorPagesInARow = &errorPagesInARow_;
    host.CloseControl = [control] { win::PostMessage(control, win::WM_CLOSE, 0, 0); };
    host.ToolsLine = [this](const QString& line) { AddToolboxLine(line); };
    host.AnswerFeedQuery = [this](const QString& query) {
        return rssFeedSource_ ? FeedQueryAnswer(query, *rssFeedSource_) : QString();
    };
    host.PageChangeRunning = [this] { return changeState_ && changeState_->InProgress(); };
    host.ChangeCutShort = [this] { return ChangeCutShort(); };
    host.MessageToControl = [control](bool send, quint32 message, quintptr wParam, qintptr lParam) {
        if (send)
            win::SendMessage(control, message, wParam, lParam);
        else
            win::PostMessage(control, message, wParam, lParam);
    };
    return host;
}

std::unique_ptr<TVorlaneFrm> TMainControl::NewPageForm(tVorlaneProduct& page, bool triggered)
{
    auto form = std::make_unique<TVorlaneFrm>(PageFormHost(), *Settings());
    form->SetTriggered(triggered);
    form->SetInteractive(page.pageFormFlag);
    form->SetMediaFolder(Settings()->Project.MediaFolder);
    StartRssCache();
    if (!feedsAwaited_) {
        // The first page may show feed texts: give the helper a moment to be read. A stop or the
        // engineer screen asked for meanwhile ends the wait, as it ends the change's other waits.
        feedsAwaited_ = true;
        rssCache_->WaitForFeeds([this] { return ChangeCutShort(); });
    }
    form->SetFeedSource(rssFeedSource_.get());
    FitToDisplay(form.get());
    auto copy = std::make_unique<tVorlaneProduct>(nullptr);
    page.CopyTo(copy.get());
    form->SetProduct(std::move(copy));
    if (Project())
        form->SetStillHereMode(Project()->stilltheremode);
    return form;
}

void TMainControl::FreePageForm(std::unique_ptr<TVorlaneFrm>& form)
{
    if (!form)
        return;
    form->SetClosing(true);
    Quietly([&] { form->StopMedia(true, true); });
    Quietly([&] { form->KillPage(); });
    form.reset();
}

void TMainControl::RemoveStillThere()
{
    if (!stillThere_)
        return;
    LogDebug(999, QStringLiteral("Removing \"Are you still there\" screen."));
    FreePageForm(stillThere_);
    LogInfo(999, QStringLiteral("Removed \"Are you still there\" screen."));
}

void TMainControl::ShowStillThere(tVorlaneProduct& page)
{
    RemoveStillThere();
    if (page_) {
        LogInfo(999, QStringLiteral("Pausing media on main page"));
        page_->PauseTheMedia(false);
        LogInfo(999, QStringLiteral("Paused main page. Showing Are you still there screen"));
    }
    stillThere_ = NewPageForm(page, false);
    stillThere_->ShowPage();
    platform::RaisePage(stillThere_.get());
    stillThere_->SetRunning(true);
    stillThere_->SetInputEnabled(true);
}

void TMainControl::ShowProduct(tVorlaneProduct* page, bool triggered, bool resume, bool scheduled)
{
    Quietly([&] { PruneLogs(); });
    if (!page) {
        Log(999, QStringLiteral("ShowProduct Warning: Product=NIL"));
        return;
    }
    tAppSettings* s = Settings();
    tPageChangeState::Scope scope(*changeState_);
    const bool stillHere = page->pageId == QLatin1String(kStillHerePageKey);
    LogInfo(999, QStringLiteral("Starting Page Change"));
    const quint32 totalStart = PlayerTickCount();
    std::unique_ptr<TVorlaneFrm> building;
    if (page->transtime < 5 && Project())
        page->transtime = Project()->transtime;

    auto exitLines = [&] {
        building_ = nullptr;
        LogDebug(999, QStringLiteral("Exited ShowPage()"));
        LogProfile(QStringLiteral("ShowProduct Total"), totalStart);
        if (building) {
            Log(999, QStringLiteral("WARNING: Screen0<>NIL"));
            building.reset();
            Log(999, QStringLiteral("WARNING: Screen0 Freed OK"));
        }
        if (page_ && (page_->LoadErrorSeenAtShow() || page_->ErrorCloseNOW->isActive())) {
            page_->ErrorCloseNOW->stop();
            LogInfo(999, QStringLiteral("Page loading error, triggering next page"));
            ShowWelcomeScreenTimerTrigger->start();
        }
        if (scope.Outer() && engineerAsked_) {
            engineerAsked_ = false;
            PostToSelf(kMsgEngineerScreen);
        }
    };
    if (pagesHeld_)
        Log(999, QStringLiteral("Page change to %1 refused: the engineer screen is open").arg(page->pageId));
    if (!scope.MayBegin() || outOfOrder_ || pagesHeld_) {
        exitLines();
        return;
    }
    scope.Begin();
    // What was warmed so far is taken by this change's page.
    heapWarmer_.reset();
    try {
        if (scheduledShown_) {
            Log(752, QString::number(platform::TickCount() - scheduledShownAt_));
            scheduledShown_ = false;
        }
        if (!CheckResources()) {
            scope.Finish();
            s->BarcodesEnabled = true;
            exitLines();
            return;
        }
        if (s->CheckPageLen && msgPageMonitor_) {
            const int length = FindMaxPageLength(*page, s->Project.MediaFolder,
                                                 [this](int code, const QString& text) { Log(code, text); });
            Broadcast(msgPageMonitor_, length > 0 ? length : 0, length > 0 ? 1 : 0);
        }
        if (tDebugWindow* debug = s->DebugWindow())
            Quietly([&] { debug->SetPageID(page->pageId); });
        LogInfo(999, QStringLiteral("Showing Page [Normal]"));
        pageShownAt_ = platform::TickCount();
        pageShown_ = true;
        if (toolbox_ && !s->ScriptPreviewMode)
            toolbox_->AddLine(QStringLiteral("Display PageID ") + page->pageId);
        LogDebug(999, QStringLiteral("Page Change Step 1"));
        s->BarcodesEnabled = false;
        currentPageKey_ = page->pageId;
        BroadcastPageKey(page->pageId);
        if (s->LocalSyncEnabled && s->LocalSyncMaster && !stillHere && localSync_) {
            const QString jump = page->pageId + QStringLiteral(".sync");
            Quietly([&] { localSync_->SendTextToAll(jump); });
            LogInfo(999, QStringLiteral("Local Broadcasting Slaves Jump to page id ") + jump);
        }
        resume = resume && stillThere_ != nullptr;
        LogDebug(999, QStringLiteral("Page Change Step 2"));
        if (stillHere) {
            ShowStillThere(*page);
            scope.Finish();
            s->BarcodesEnabled = true;
            exitLines();
            return;
        }
        if (!resume && page_) {
            LogDebug(999, QStringLiteral("Page Change Step 3"));
            Quietly([&] { page_->RunLeavingScripts(); });
            LogDebug(999, QStringLiteral("Page Change Step 4"));
        }
        auto& language = lang::VariableLanguage::Instance();
        language.CurrentPageId = page->pageId;
        language.CurrentPageName = page->title;
        if (resume && page_ && page_->Product() && page_->Product()->time == 0) {
            resume = false;
            page_->Product()->ResetItemLoops();
        }
        LogDebug(999, QStringLiteral("Page Change Step 5"));
        if (resume) {
            page_->StartMedia();
            RemoveStillThere();
            LogDebug(999, QStringLiteral("Page Change Step 5a"));
        } else {
            if (page_)
                Quietly([&] { page_->SignalRSSFeedAdvance(); });
            LogDebug(999, QStringLiteral("Page Change Step 6a"));
            Quietly([&] { PlayerVariables().Run(page->entryEvents, "On Entry"); });
            LogDebug(999, QStringLiteral("Page Change Step 7a"));
            const std::size_t heapBeforePage = heapWarmed_ ? 0 : platform::HeapInUse();
            building = NewPageForm(*page, triggered);
            building_ = building.get();
            // Well within the page watchdog's time, which runs while the page is made.
            if (leavingSplash_)
                building->SetFlashHoldLimit(std::min(kFirstPageFlashHoldMs, s->PageErrorTimeout / 2));
            page->countdownTicks = s->nettimeout * 1000 / 250;
            LogDebug(999, QStringLiteral("Page Change Step 8"));
            const QString stopText = QStringLiteral("Stopping media on previous page (Page ID=%1 Page Name=%2 Display Time=%3)")
                                         .arg(page->id)
                                         .arg(page->title)
                                         .arg(page->time);
            building->SetStopText(stopText);
            LogDebug(999, QStringLiteral("Page Change Step 9"));
            std::unique_ptr<TVorlaneFrm> old = std::move(page_);
            if (old) {
                old->SetClosing(true);
                LogInfo(999, old->StopText());
                LogDebug(999, QStringLiteral("Stopping Previous Page, showing new screen"));
                if (s->UseFastBlanking)
                    old->PauseTheMedia(false);
                else
                    old->StopMedia(false, false);
                LogDebug(999, QStringLiteral("Previous Page Stopped."));
                building->SetPreviousPageKey(old->Product() ? old->Product()->pageId : QString());
            } else {
                LogDebug(999, QStringLiteral("Page Change Step 9b"));
                building->SetPreviousPageKey(page->pageId);
            }
            const quint32 loadStart = PlayerTickCount();
            LogProfile(QStringLiteral("PageLoad Step 1"), loadStart);
            if (s->Mute) {
                if (scheduled)
                    s->MuteVolume();
                else
                    s->ApplyVolume();
            }
            // On a slave the local master's pages are its schedule: the master's next jump
            // replaces them as it replaces the slave's own scheduled pages.
            notFromSchedule_ = !scheduled && !showingMasterJump_;
            LogDebug(999, QStringLiteral("Page Change Step 10: NormalPlay"));
            // Mouse monitoring belongs to the page that asked for it: the next page starts without
            // it, or every move over it would restart its display time.
            if (mouseMonitor_)
                mouseMonitor_->SetMonitoring(false);
            // The transition wait counts from here: building and preparing the page are part of it.
            QElapsedTimer sinceShow;
            sinceShow.start();
            // The transition starts from the page on screen.
            if (old && page->transin > 0 && page->transtime > 0)
                Quietly([&] {
                    building->SetOldPicture(old->grab().toImage());
                    building->SetTransitionHost(old.get());
                });
            if (old && s->UseFastBlanking)
                building->SetPreviousPage(std::move(old));
            ArmWatchdog();
            building->ShowPage();
            FitToDisplay(building.get());
            platform::RaisePage(building.get());
            LogProfile(QStringLiteral("PageLoad Step 2"), loadStart);
            if (!heapWarmed_) {
                heapWarmed_ = true;
                const std::size_t heapAfterPage = platform::HeapInUse();
                WarmMemoryForNextChange(heapAfterPage > heapBeforePage ? heapAfterPage - heapBeforePage : 0);
            }
            ArmWatchdog();
            if (page->transin > 0 && page->transtime > 0) {
                // The wait handles events as they come rather than sleeping between rounds, so the
                // transition's frame timer keeps the display's pace; the tick wakes it at least
                // every 10 ms.
                QTimer tick;
                tick.start(10);
                // The time the page waited for its movies to draw comes before its transition. A stop
                // or the engineer screen asked for meanwhile ends the wait: the transition is
                // finished at once below.
                while (sinceShow.elapsed() < page->transtime + 100 + building->FirstFrameHoldMs() && !ChangeCutShort()) {
                    ArmWatchdog();
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                }
            }
            // A transition drawn in the old page's window ends with the new page on screen before
            // that window may go.
            Quietly([&] { building->CompleteHostedTransition(ChangeCutShort() ? 0 : 1000, [this] { ArmWatchdog(); }); });
            RemoveStillThere();
            // A page that out of order takes down again was never seen as the page on screen.
            if (!building->LoadError() && !outOfOrder_)
                LogDebug(951, QStringLiteral("New page visible (Page ID=%1 Page Name=%2 Barcode=%3 Display Time=%4)")
                                  .arg(page->id)
                                  .arg(page->title, page->pageId)
                                  .arg(page->time));
            building->SetRunning(true);
            building->SetInputEnabled(true);
            if (old)
                TVorlaneFrm::CheckForOldPageErrors(old);
            LogDebug(999, QStringLiteral("Page Change Step 10: NormalPlay Ok"));
            page_ = std::move(building);
            building_ = nullptr;
            LogProfile(QStringLiteral("PageLoad Step 3"), loadStart);
        }
        KeepOutOfOrderOverNewPage();
        LogInfo(999, QStringLiteral("Show Page Complete"));
        scope.Finish();
        s->BarcodesEnabled = true;
    } catch (...) {
        scope.Finish();
        s->BarcodesEnabled = true;
        exitLines();
        throw;
    }
    exitLines();
}

void TMainControl::WarmMemoryForNextChange(std::size_t pageBytes)
{
    // The first changes after the start otherwise build their pages and their transitions' frames
    // in memory the process never touched, which costs several times the changes' own work. Once
    // the first page is built, memory is touched and kept free for a page as big as the first and
    // for the old, new and drawn frames of the transitions of the next two changes (the second
    // change finds the first page's memory freed, but not yet the first change's frames). The
    // touching runs on a thread of its own, since a trigger may come soon after the start.
    const QRect display = GetDisplayRect();
    constexpr std::size_t kTransitionFrames = 10;
    const std::size_t bytes =
        pageBytes + kTransitionFrames * std::size_t(display.width()) * std::size_t(display.height()) * 4;
    heapWarmer_ = std::make_unique<platform::HeapWarmer>(bytes);
}
