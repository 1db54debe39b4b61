#include "player/app/control/ControlMessages.h"

#include "player/AppSettings.h"
#include "player/PlayerLog.h"
#include "player/PlayerVariables.h"
#include "player/app/control/MainControl.h"
#include "player/app/control/Quietly.h"
#include "player/debug/Toolbox.h"
#include "player/machine/MouseMonitor.h"
#include "player/machine/PlayerCursor.h"
#include "player/page/form/PageFeedSources.h"
#include "player/page/form/PluginItem.h"
#include "player/page/form/VorlaneForm.h"

#include "core/model/records/VorlaneProduct.h"
#include "platform/win/Messages.h"
#include "text/VorlaneLocalSync.h"

#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <exception>
#include <utility>

tCopyDataRequest DecodeCopyData(const win::COPYDATASTRUCT* block)
{
    tCopyDataRequest request;
    if (!block)
        return request;
    const auto* bytes = static_cast<const char*>(block->lpData);
    const qsizetype size = qsizetype(block->cbData);
    const bool haveBytes = size == 0 || bytes;
    switch (block->dwData) {
    case kCopyDataSetVariable:
    case kCopyDataExpandText: {
        // UTF-16 texts come in whole characters.
        if (!haveBytes || size % 2 != 0) {
            request.kind = tCopyDataRequest::Kind::Malformed;
            return request;
        }
        QString text(size / 2, Qt::Uninitialized);
        if (size > 0)
            std::memcpy(text.data(), bytes, size_t(size));
        request.text = text;
        request.kind = block->dwData == kCopyDataSetVariable ? tCopyDataRequest::Kind::SetVariable
                                                             : tCopyDataRequest::Kind::ExpandText;
        return request;
    }
    case kCopyDataLogLine:
        // A code alone writes no line.
        if (size <= 2)
            return request;
        if (!bytes) {
            request.kind = tCopyDataRequest::Kind::Malformed;
            return request;
        }
        request.logCode = qFromLittleEndian<qint16>(bytes);
        request.text = QString::fromUtf8(bytes + 2, size - 2);
        request.kind = tCopyDataRequest::Kind::LogLine;
        return request;
    case 109:
        if (!haveBytes) {
            request.kind = tCopyDataRequest::Kind::Malformed;
            return request;
        }
        request.text = QString::fromUtf8(bytes, size);
        request.kind = tCopyDataRequest::Kind::SlaveJump;
        return request;
    default:
        return request;
    }
}

std::pair<QString, QString> SplitExternalAssignment(const QString& text, QChar separator)
{
    const qsizetype at = text.indexOf(separator);
    QString name = at < 0 ? QString() : text.left(at);
    const QString value = at < 0 ? text : text.mid(at + 1);
    if (name.startsWith(QLatin1String("$$")))
        name.remove(0, 2);
    return {name, value};
}

namespace {

// Messages that would change the page, start a statement or take the form down: they wait while
// a statement waits for the server.
bool HeldWhileDatabaseWaits(win::UINT msg)
{
    switch (msg) {
    case kMsgOutOfOrder:
    case kMsgStillThere:
    case kMsgReplayBarcode:
    case kMsgEngineerScreen:
    case kMsgEscapeKey:
    case kMsgControlCommand:
    case kMsgReloadOrQuit:
    case win::WM_CLOSE:
        return true;
    default:
        return false;
    }
}

}  // namespace

void TMainControl::AskForEngineerScreen()
{
    // Asked for while a page change runs (its waits serve messages), the screen would take the
    // pages down under the change, which would go on with its watchdog counting the time the form
    // is open. The change is cut short instead, and the screen opens as soon as it has ended.
    if (!engineerOpen_ && changeState_->RoutineRunning()) {
        if (!engineerAsked_)
            LogInfo(999, QStringLiteral("Engineer screen asked for during a page change: it opens when the change ends"));
        engineerAsked_ = true;
        return;
    }
    ShowEngineerScreen();
}

// ---- the control form's answers ----
// What the control form does with the messages that other programs, its pages and its own timers
// send it.

win::LRESULT TMainControl::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // While the form is taken down it waits for its helpers, which log their last lines through
    // it; nothing else may reach a form whose page, script and feeds are already gone.
    if (ending_) {
        if (msg == win::WM_COPYDATA
            && DecodeCopyData(reinterpret_cast<const win::COPYDATASTRUCT*>(lParam)).kind == tCopyDataRequest::Kind::LogLine)
            return WMCopyData(wParam, reinterpret_cast<const win::COPYDATASTRUCT*>(lParam));
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    }
    // A settings-only run has no script, page or screen of its own: a message that would open the
    // engineer screen, show a page or end out of order must not turn it into a playing player
    // behind its settings form.
    if (settingsOnly_)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    if (HeldWhileDatabaseWaits(msg) && PutOffWhileDatabaseWaits([this, msg, wParam, lParam] { PostToSelf(msg, wParam, lParam); }))
        return 0;
    try {
        switch (msg) {
        case kMsgOutOfOrder:
            EnterOutOfOrder();
            return 0;
        case kMsgPageFinished:
            LogInfo(999, QStringLiteral("Page Finished Message Received."));
            if (wParam == 1 && Settings())
                Settings()->SaveScriptPosition(0);
            ShowWelcomeScreenTimerTrigger->start();
            return 0;
        case kMsgStillThere:
            WMStillThere();
            return 0;
        case kMsgReplayBarcode:
            ShowTriggeredPage(lastBarcode_, true);
            return 0;
        case kMsgEngineerScreen:
            AskForEngineerScreen();
            return 0;
        case kMsgEscapeKey:
            // A key pressed before the engineer screen last opened was meant for that screen (two
            // presses at once, the second put off while the database was busy): it opens no other.
            if (lParam == kEscapeFromKeyboard && wParam != engineerOpenings_)
                return 0;
            if (Settings() && Settings()->NoEscape)
                EndProcess(0);
            else
                AskForEngineerScreen();
            return 0;
        case win::WM_CLOSE:
            close();
            return 0;
        case win::WM_COPYDATA:
            return WMCopyData(wParam, reinterpret_cast<const win::COPYDATASTRUCT*>(lParam));
        case kMsgRemoteQuery:
            return WMRemoteQuery(wParam, lParam);
        case kMsgNoEffect105:
        case kMsgNoEffect400:
            return 0;
        case kMsgSaveScriptPosition:
            if (Settings())
                Settings()->SaveScriptPosition(qint64(lParam));
            return 0;
        case kMsgControlCommand:
            WMControlCommand(wParam, lParam);
            return 0;
        case kMsgReloadOrQuit:
            WMReloadOrQuit(wParam, lParam);
            return 0;
        case kMsgMouseMonitoring:
            if (mouseMonitor_)
                mouseMonitor_->SetMonitoring(wParam == 1);
            return 0;
        case kMsgMouseActivity:
            if (mouseMonitor_)
                mouseMonitor_->Activity(true);
            return 0;
        case kMsgPluginRightClick:
            // As a right click on the player's own windows: the pointer comes back.
            if (cursor_)
                cursor_->Show();
            if (mouseMonitor_)
                mouseMonitor_->Activity(false);
            return 0;
        default:
            break;
        }
    } catch (...) {
        Log(0, QStringLiteral("Application Exception: ") + ExceptionText(std::current_exception()));
        if (!outOfOrder_)
            EnterOutOfOrder();
        return 0;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

win::LRESULT TMainControl::WMCopyData(win::WPARAM sender, const win::COPYDATASTRUCT* block)
{
    tAppSettings* s = Settings();
    const tCopyDataRequest request = DecodeCopyData(block);
    switch (request.kind) {
    case tCopyDataRequest::Kind::Ignored:
        return 0;
    case tCopyDataRequest::Kind::Malformed:
        Log(999, QStringLiteral("WM_COPYDATA of kind %1 with %2 bytes ignored")
                     .arg(quint64(block->dwData))
                     .arg(block->cbData));
        return 0;
    case tCopyDataRequest::Kind::SetVariable: {
        const auto [name, value] = SplitExternalAssignment(request.text, u'=');
        PlayerVariables().SetUserVariable(name, value, "ExternalW");
        return 0;
    }
    case tCopyDataRequest::Kind::ExpandText: {
        const QString expanded = lang::SubstituteVariables(request.text);
        win::COPYDATASTRUCT answer;
        answer.dwData = kCopyDataAnswer;
        answer.cbData = win::DWORD(expanded.size() * 2);
        answer.lpData = const_cast<ushort*>(expanded.utf16());
        win::SendMessage(win::HWND(sender), win::WM_COPYDATA, Handle(), win::LPARAM(&answer));
        return 0;
    }
    case tCopyDataRequest::Kind::LogLine:
        if (s)
            s->Log(request.logCode, request.text);
        return 1;
    case tCopyDataRequest::Kind::SlaveJump: {
        if (!s || !s->LocalSyncEnabled || s->LocalSyncMaster)
            return 0;
        const QString key = request.text.trimmed();
        if (!key.isEmpty())
            SlaveJump(key, -1, 0, QStringLiteral("Local Master"), true);
        return 0;
    }
    }
    return 0;
}

win::LRESULT TMainControl::WMRemoteQuery(win::WPARAM query, win::LPARAM lParam)
{
    tAppSettings* s = Settings();
    // A text passed by atom: read (at most 1024 characters) and deleted by this side.
    auto takeAtom = [](win::LPARAM value) {
        const win::ATOM atom = win::ATOM(value);
        QString text = atom ? win::GlobalGetAtomName(atom).left(1024) : QString();
        if (atom)
            win::GlobalDeleteAtom(atom);
        return text;
    };
    switch (query) {
    case 1:
        return win::LRESULT(win::GlobalAddAtom(lang::SubstituteVariables(takeAtom(lParam))));
    case 2: {
        const auto [name, value] = SplitExternalAssignment(takeAtom(lParam), u'\n');
        PlayerVariables().SetUserVariable(name, value, "External");
        return 0;
    }
    case 3: {
        const QString code = takeAtom(lParam).trimmed();
        if (!code.isEmpty() && s)
            s->QueueBarcode(code, false);
        return 0;
    }
    case 4:
        PostToSelf(kMsgPageFinished);
        return 0;
    case 5:
        PostToSelf(kMsgStillThere);
        return 0;
    case 6:
        return win::LRESULT(win::GlobalAddAtom(currentPageKey_));
    case 7: {
        if (!s)
            return 0;
        QByteArray record = MakeProjectRecord(s->Project.ID, s->Project.MediaFolder, s->Project.ScriptsFolder,
                                              s->Project.HelpersFolder);
        win::COPYDATASTRUCT block;
        block.dwData = kCopyDataAnswer;
        block.cbData = win::DWORD(record.size());
        block.lpData = record.data();
        win::SendMessage(win::HWND(lParam), win::WM_COPYDATA, Handle(), win::LPARAM(&block));
        return 0;
    }
    case 8:
        return s && s->LocalSyncEnabled && s->LocalSyncMaster ? 1 : 0;
    case 9:
        if (localSync_)
            localSync_->FindPlayers(nullptr, true);
        return 0;
    case 10:
        return kAnswerPlayerReady;
    case 11: {
        // Feeds are answered from the feed cache; a player without one answers every query empty.
        const QString query = takeAtom(lParam);
        return win::LRESULT(win::GlobalAddAtom(rssFeedSource_ ? FeedQueryAnswer(query, *rssFeedSource_) : QString()));
    }
    default:
        return 0;
    }
}

void TMainControl::WMControlCommand(win::WPARAM wParam, win::LPARAM lParam)
{
    const int command = int(wParam & 0xFF);
    lastCommand_ = command;
    lastCommandInteractive_ = lParam == 1;
    if (command != 1)
        LeaveOutOfOrder();
    switch (command) {
    case 0:
        ShowWelcomeScreenTimerTrigger->start();
        break;
    case 1:
        EnterOutOfOrder();
        break;
    case 2:
        PostToSelf(kMsgStillThere);
        break;
    case 3:
        ShowUnknownPage();
        break;
    default:
        break;
    }
}

void TMainControl::WMReloadOrQuit(win::WPARAM wParam, win::LPARAM lParam)
{
    tAppSettings* s = Settings();
    reloadPending_ = wParam == 1;
    if (wParam == 1) {
        const tVorlaneProduct* onScreen = page_ ? page_->Product() : nullptr;
        if (s && s->Project.StartupMode == 0) {
            Log(950, QStringLiteral("Reload settings signal received."));
            LeaveOutOfOrder();
            PostToSelf(kMsgPageFinished);
            return;
        }
        if (onScreen && onScreen->time < 0) {
            Log(950, QStringLiteral("Page is infinate length, reload now"));
            LeaveOutOfOrder();
            PostToSelf(kMsgPageFinished);
            return;
        }
        if (lParam == 2) {
            LeaveOutOfOrder();
            PostToSelf(kMsgPageFinished);
            Log(950, QStringLiteral("Reload settings NOW signal received."));
            return;
        }
        if (outOfOrder_) {
            LeaveOutOfOrder();
            PostToSelf(kMsgPageFinished);
            Log(950, QStringLiteral("New deployment so trying unit content again"));
            return;
        }
    }
    quitWhenNotInteractive_ = wParam == 2;
    if (wParam == 2) {
        Log(825, QStringLiteral("Quit when not interactive message received."));
        if (!notFromSchedule_)
            QuitNow();
    } else if (wParam == 3) {
        Log(823, QStringLiteral("Quit ASAP message received! - Exiting NOW!"));
        QuitNow();
    }
}

void TMainControl::QuitNow()
{
    Quietly([&] { FreePageForm(page_); });
    exitCode_ = 0;
    Quietly([&] { close(); });
    EndProcess(0);
}

TVorlaneFrm* TMainControl::CommandTarget() const
{
    if (page_)
        return page_.get();
    return building_;
}

void TMainControl::SendPageCommand(const QString& command, const QString& arguments)
{
    RunPluginCommand(CommandTarget(), 0, nullptr, command, arguments, [this](const QString& line) {
        if (toolbox_)
            toolbox_->AddLine(line);
    });
}

bool TMainControl::MouseMonitoring() const
{
    return mouseMonitor_ && mouseMonitor_->Monitoring();
}

void TMainControl::SlaveJump(const QString& key, win::LPARAM lParam, qint64 masterTime, const QString& source, bool local)
{
    if (PutOffWhileDatabaseWaits([=, this] { SlaveJump(key, lParam, masterTime, source, local); }))
        return;
    // A page someone asked for (a trigger, "Are you still there") keeps the screen until the
    // schedule resumes. During a page change the page that comes is not known yet: the jump is
    // held, and that page decides once the change is over.
    const bool changing = changeState_->RoutineRunning() || changeState_->InProgress();
    if (!changing && (notFromSchedule_ || stillThere_))
        return;
    if (key == lastMasterPageKey_)
        return;
    lastMasterPageKey_ = key;
    std::unique_ptr<tVorlaneProduct> page = LoadPage(key);
    if (!page) {
        Log(950, key + QStringLiteral(" does not exist (master/slave sync)"));
        return;
    }
    if (HasMissingMedia(*page)) {
        Log(950, QStringLiteral("Page ID ") + key + QStringLiteral(" contains missing media (master/slave sync)"));
        return;
    }
    // Shown from the event loop, never inside the master's send, which waits for this answer. A
    // newer jump replaces one still held: the master has moved on.
    masterJump_ = key;
    masterJumpSource_ = source;
    masterJumpTimer_->start(0);
}

void TMainControl::CarryOutMasterJump()
{
    if (masterJump_.isEmpty())
        return;
    tAppSettings* s = Settings();
    // Codes are refused while a page changes (and before the first page, and while the engineer
    // screen is open): the jump waits, and is shown when the change is over.
    const bool changing = changeState_->RoutineRunning() || changeState_->InProgress();
    if (changing || !s || !s->BarcodesEnabled || !s->BarcodeHandler) {
        masterJumpTimer_->start(kMasterJumpRetryMs);
        return;
    }
    const QString key = std::exchange(masterJump_, QString());
    if (outOfOrder_ || notFromSchedule_ || stillThere_)
        return;
    Log(971, QStringLiteral("From Local Master (") + masterJumpSource_ + QStringLiteral("): Jump to pageID: ") + key);
    struct Showing {
        bool& flag;
        explicit Showing(bool& f) : flag(f) { flag = true; }
        ~Showing() { flag = false; }
    } showing(showingMasterJump_);
    s->HandleBarcode(key, false);
}

void TMainControl::ForgetMasterJumps()
{
    lastMasterPageKey_.clear();
    masterJump_.clear();
    masterJumpTimer_->stop();
}
