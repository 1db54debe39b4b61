#include "player/app/control/MainControl.h"

#include "player/AppSettings.h"
#include "player/FlatternedScript.h"
#include "player/PlayerLog.h"
#include "player/PlayerVariables.h"
#include "player/app/startup/InstanceSlot.h"
#include "player/app/startup/PlayerRestart.h"
#include "player/app/control/Quietly.h"
#include "player/app/startup/SplashMachine.h"
#include "player/app/startup/SplashScreen.h"
#include "player/debug/PasswordForm.h"
#include "player/debug/Toolbox.h"
#include "player/feeds/RSSCachingEngine.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "player/machine/KioskModes.h"
#include "player/machine/MaintainHelpers.h"
#include "player/machine/MouseMonitor.h"
#include "player/machine/PlayerCursor.h"
#include "player/machine/VorlaneDeathMonitor.h"
#include "player/page/form/FlashWebItems.h"
#include "player/page/form/MediaItems.h"
#include "player/page/form/PageFeedSources.h"
#include "player/page/parts/PlayerHost.h"
#include "player/page/form/PluginItem.h"
#include "player/page/parts/VLNCaching.h"
#include "player/page/form/VorlaneForm.h"

#include "core/controls/forms/GradientPanel.h"
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/WinSvcHelper.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/files/Paths.h"
#include "platform/process/AllocatorSettings.h"
#include "platform/process/CommandLine.h"
#include "platform/gui/KeyboardHook.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Stacking.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/process/ProcessMemory.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/win/Messages.h"
#include "text/VorlaneLocalSync.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <optional>

namespace {

constexpr const char* kControlCaption = "Vorlane Control Screen";
// The longest the splash waits for the first page to draw.
constexpr int kSplashHoldLimitMs = 20000;
// How soon what was held while a statement waited for the server is tried again.
constexpr int kDatabaseWaitRetryMs = 50;

// A start-up that ends the player is told on standard error too, for whoever started it from a
// terminal; the log says the same.
void SayOnStandardError(const QString& text)
{
    std::fprintf(stderr, "Vorlane: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

// The splash's world: the start-up steps the control form carries out for it.
class tControlSplashSteps : public tSplashSteps {
public:
    explicit tControlSplashSteps(TMainControl& form) : f(form) {}

    void StartSoundAndBusy() override {}
    void SetAlpha(int) override {}
    void CreateSettingsAndLog() override
    {
        const QString line = QStringLiteral("Vorlane, Version %1 Starting up....").arg(QCoreApplication::applicationVersion());
        if (f.splash_)
            f.splash_->AddStatus(0, line);
        // Previews made the settings before the splash; then they are kept with their host.
        tAppSettings* settings = CreateAppSettings(f.splash_ ? f.splash_->StatusListener() : tAppSettings::LogCallbackFn(),
                                                   nullptr, std::make_unique<tPlayerHost>());
        f.host_ = dynamic_cast<tPlayerHost*>(&settings->Host());
        settings->Log(308, line);
        TfrmSplash::WritePlayerExePath();
        f.StartupFromSplash();
    }
    bool ApplyTriggerMode() override { return f.Settings()->ApplyTriggerMode(); }
    bool HasDatabaseSession() override
    {
        tVorlaneSession* session = f.Session();
        return session && session->GetSQLSession();
    }
    QString DatabaseServer() override
    {
        tVorlaneSession* session = f.Session();
        const QString said = session ? session->ConnectStatus() : QString();
        return said.isEmpty() ? ServerAddressName(f.Settings()->mysqlserver) : said;
    }
    void RestartDatabaseService() override { ::RestartDatabaseService(); }
    bool ShowEngineerScreen() override { return f.Settings()->ShowEngineerScreen(); }
    void SaveSettings() override { f.Settings()->SaveSettings(); }
    void SetStartupError(const QString& text) override
    {
        f.Settings()->StartupError = true;
        f.Settings()->StartupErrorText = text;
    }
    void Sleep(int ms) override
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !TMainControl::EndRequested())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void Log(int code, const QString& text) override { f.Log(code, text); }
    void LogInfo(int code, const QString& text) override { f.LogInfo(code, text); }
    bool LocalSyncEnabled() override { return f.Settings()->LocalSyncEnabled; }
    bool LocalSyncMaster() override { return f.Settings()->LocalSyncMaster; }
    int StartHelpers() override
    {
        tAppSettings* s = f.Settings();
        return s->ProjectLoaded && !s->Project.HelpersFolder.isEmpty() ? ::StartHelpers(s->Project.HelpersFolder) : 0;
    }
    void StartRssCache() override { f.StartRssCache(); }
    bool ClaimInstance() override { return ClaimPlayerInstance(f.Settings()->MaxInstances); }
    void SetPreviewMode() override { f.Settings()->PreviewMode = true; }
    void StopBusy() override {}

private:
    TMainControl& f;
};

TMainControl::TMainControl(const tRunRequest& request, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Window), request_(request)
{
    setObjectName(QStringLiteral("MainControl"));
    startedUtc_ = tAppSettings::UtcTime();
    running_.start();
    // While it covers the display (the engineer's cover, out of order) it is a page to the
    // windows that stand over pages.
    platform::SetStackLayer(this, platform::tStackLayer::Page);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    changeState_ = std::make_unique<tPageChangeState>(static_cast<tPageChangeEffects&>(*this));
    memoryPeak_ = std::make_unique<platform::PrivateMemoryPeak>();
    splashSteps_ = std::make_unique<tControlSplashSteps>(*this);

    pnlEngineerScreen = new TGradientPanel(this);
    pnlEngineerScreen->SetCaption(QStringLiteral("Please Wait..."));
    pnlEngineerScreen->setFont(QFont(QStringLiteral("Arial"), 27, QFont::Bold));
    QPalette coverText = pnlEngineerScreen->palette();
    coverText.setColor(QPalette::WindowText, Qt::white);
    pnlEngineerScreen->setPalette(coverText);
    pnlEngineerScreen->SetColor(platform::TColor(0xC0C0C0));
    pnlEngineerScreen->SetColor2(platform::TColor(0));
    pnlEngineerScreen->hide();
    BusyThing = new TWindowsWaitingGradient(pnlEngineerScreen);
    BusyThing->SetStartColor(platform::TColor(0));
    BusyThing->SetEndColor(platform::TColor(0x0000FF));

    OOODefault = new TGradientPanel(this);
    OOODefault->hide();
    // White and silver lettering needs a dark ground: the panel's own light grey would swallow it.
    OOODefault->SetColor(platform::TColor(0x503C28));
    OOODefault->SetColor2(platform::TColor(0));
    auto* layout = new QVBoxLayout(OOODefault);
    auto* label1 = new QLabel(QStringLiteral("OUT OF ORDER"), OOODefault);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setFont(QFont(QStringLiteral("Arial"), 64, QFont::Bold));
    label1->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    label1->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto* label2 = new QLabel(
        QStringLiteral("We apologise but this system is not working.\r\nAn engineer has been called."), OOODefault);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setFont(QFont(QStringLiteral("Times New Roman"), 21, QFont::Bold));
    label2->setStyleSheet(QStringLiteral("color: silver; background: transparent"));
    label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(label1, 1);
    layout->addWidget(label2, 1);

    ShowWelcomeScreenTimerTrigger = new QTimer(this);
    ShowWelcomeScreenTimerTrigger->setInterval(5);
    ShowWelcomeScreenTimerTrigger->setSingleShot(true);
    connect(ShowWelcomeScreenTimerTrigger, &QTimer::timeout, this, [this] { ShowWelcomeScreenTimerTriggerTimer(); });
    masterJumpTimer_ = new QTimer(this);
    masterJumpTimer_->setSingleShot(true);
    connect(masterJumpTimer_, &QTimer::timeout, this, [this] { CarryOutMasterJump(); });
    OOORestartTimer = new QTimer(this);
    OOORestartTimer->setSingleShot(true);
    connect(OOORestartTimer, &QTimer::timeout, this, [this] { RestartPlayer(); });
}

TMainControl::~TMainControl()
{
    // The form's destruction: watchdog, shell, helpers, plug-in cache and script, each on its own.
    ending_ = true;
    Quietly([&] {
        if (watchdog_) {
            watchdog_->Disarm();
            watchdog_->Stop();
        }
        watchdog_.reset();
    });
    if (host_)
        host_->SetDatabaseWait(nullptr);
    tAppSettings* settings = AppSettings();
    Quietly([&] {
        if (settings && !settings->PreviewMode) {
            ShowStartButton(true);
            EnableTaskbar();
            ShowTaskbar();
        }
    });
    Quietly([&] { cursor_.reset(); });
    Quietly([&] { SetInteractive(false); });
    Quietly([&] { FreePageForm(stillThere_); });
    Quietly([&] { FreePageForm(page_); });
    Quietly([&] { AskHelpersToQuit(Handle()); });
    Quietly([&] { FlushPluginCache(settings ? settings->LogRoutines() : tPlayerLog()); });
    script_.reset();
    Quietly([&] { AskHelpersToQuit(Handle()); });
    Quietly([&] {
        ReadRssTokensFrom(nullptr);
        rssFeedSource_.reset();
        // A thread that does not end within its time (a helper that holds its answers, a list of
        // feeds far too long) is left to end with the process: the player's stop never waits on
        // it without end.
        if (rssCache_ && !rssCache_->Stop(tRSSCacheSystem::kStopWaitMs)) {
            Log(0, QStringLiteral("The feed cache did not end within %1 s of the stop: the player ends without it")
                       .arg(tRSSCacheSystem::kStopWaitMs / 1000));
            static_cast<void>(rssCache_.release());
        }
        rssCache_.reset();
    });
    Quietly([&] { StopHelpers(); });
    SetActionHandlers(nullptr, nullptr);
    SetChannelScriptHandler(nullptr);
    SetPluginCommandHandler({});
}

win::HWND TMainControl::Handle() const
{
    return window_ ? window_->Handle() : 0;
}

tAppSettings* TMainControl::Settings() const
{
    return AppSettings();
}

tVorlaneSession* TMainControl::Session() const
{
    return host_ ? host_->Session() : nullptr;
}

tVorlaneProject* TMainControl::Project() const
{
    return host_ ? host_->Project() : nullptr;
}

// Before the settings exist (the form's creation, the splash's first steps) a line waits for the
// log rather than be lost.
void TMainControl::Log(int code, const QString& text)
{
    if (tAppSettings* s = Settings())
        s->Log(code, text);
    else
        tAppSettings::KeepStartupLine(code, text);
}

void TMainControl::LogInfo(int code, const QString& text)
{
    if (tAppSettings* s = Settings())
        s->LogVerbose(code, text);
    else
        tAppSettings::KeepStartupLine(code, QStringLiteral("DEBUG: ") + text, 1);
}

void TMainControl::LogDebug(int code, const QString& text)
{
    if (tAppSettings* s = Settings())
        s->LogDebug(code, text);
    else
        tAppSettings::KeepStartupLine(code, QStringLiteral("DEBUG: ") + text, 3);
}

void TMainControl::LogProfile(const QString& label, quint32 startTick)
{
    if (tAppSettings* s = Settings())
        s->LogTiming(label, startTick);
}

void TMainControl::RegisterMessages()
{
    msgPageTransition_ = win::RegisterWindowMessage(QStringLiteral("PAGE_TRANSITION_ACTIVE"));
    msgRemoteViewer_ = win::RegisterWindowMessage(QStringLiteral("REMOTE_VIEWER_SESSIONACTIVE"));
    msgOutOfOrder_ = win::RegisterWindowMessage(QStringLiteral("PHOTOBOOTH_OUTOFORDER"));
    msgNotOutOfOrder_ = win::RegisterWindowMessage(QStringLiteral("NOT_OUTOFORDER"));
    msgPlayerPage_ = win::RegisterWindowMessage(QStringLiteral("VORLANE_PLAYER_PAGE"));
    msgPageMonitor_ = win::RegisterWindowMessage(QStringLiteral("VorlanePageMonitor"));
}

void TMainControl::ResetState()
{
    interactive_ = true;
    firstInteractiveCall_ = true;
    reloadPending_ = quitWhenNotInteractive_ = scriptChangePending_ = false;
    lastCommand_ = -1;
    script_.reset();
    toolbox_.reset();
    page_.reset();
    stillThere_.reset();
    FreeOOOScreen();
    PutAside();
    outOfOrder_ = false;
}

void TMainControl::Broadcast(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message)
        Quietly([&] { win::PostMessage(win::HWND_BROADCAST, message, wParam, lParam); });
}

void TMainControl::PostToSelf(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (Handle())
        win::PostMessage(Handle(), message, wParam, lParam);
}

void TMainControl::SendPreviewUp()
{
    if (request_.waitingWindow)
        Quietly([&] { win::SendMessageTimeout(request_.waitingWindow, kMsgPreviewUp, 0, 0, 0, 2000, nullptr); });
}

void TMainControl::InstallLanguageHooks()
{
    // Through the player's language, which replaces a plain one at its first use.
    SetActionHandlers(
        [this](const QString& pageId) {
            const QString code = pageId.trimmed();
            if (!code.isEmpty() && Settings())
                Settings()->QueueBarcode(code, false);
        },
        // "$$_quitif[" ends the page, "$$_timeoutif[" asks whether someone is still there.
        [this](bool timeout) { PostToSelf(timeout ? kMsgStillThere : kMsgPageFinished); });
    SetChannelScriptHandler([this](const QByteArray& name) {
        languageScript_ = QString::fromUtf8(name);
        Log(999, languageScript_.isEmpty() ? QStringLiteral("Script changed back to default")
                                           : QStringLiteral("Script changed to ") + languageScript_);
        scriptChangePending_ = true;
        if (Settings())
            Settings()->SaveScriptPosition(0);
        PostToSelf(kMsgPageFinished);
    });
}

bool TMainControl::FormCreate()
{
    setWindowTitle(QString::fromLatin1(kControlCaption));
    window_ = std::make_unique<win::MessageWindow>(
        QStringLiteral("TMainControl"), QString::fromLatin1(kControlCaption), true,
        [this](win::HWND hwnd, win::UINT msg, win::WPARAM w, win::LPARAM l) { return WndProc(hwnd, msg, w, l); });
    InstallLanguageHooks();
    settingsOnly_ = HasSwitch(QStringLiteral("SHOWCONFIG"));
    // Escape anywhere in the player opens the engineer screen (or ends the player with NoEscape).
    // Inside the engineer screen Escape belongs to its prompt and form, which it cancels: it must
    // not queue the screen again behind them. The settings-only run is that form alone: Escape
    // there cancels the dialog it is pressed in, never opens the screen of a player that does not
    // play.
    escapeHook_ = std::make_unique<platform::KeyboardHook>([this](int key) {
        if (key == win::VK_ESCAPE && !engineerOpen_ && !settingsOnly_)
            PostToSelf(kMsgEscapeKey, engineerOpenings_, kEscapeFromKeyboard);
    });
    if (ProbeVMR9())
        Log(999, QStringLiteral("VMR9 Renderer Available"));
    else if (ProbeVMR7())
        Log(999, QStringLiteral("VMR7 Renderer Available"));
    else
        Log(999, QStringLiteral("Warning: No VMR renderer available"));
    RegisterMessages();
    ResetState();
    Broadcast(msgNotOutOfOrder_, 0, 0);
    localSync_ = std::make_unique<TVorlaneLocalSync>(Handle());
    Quietly([&] { localSync_->Announce(); });
    mouseMonitor_ = std::make_unique<tMouseMonitor>([this] { SendPageCommand(QStringLiteral("CLEAR"), QString()); });
    SetPluginCommandHandler(
        [this](std::int32_t media, tVorlaneMediaFile* loading, const QString& name, const QString& value) {
            RunPluginCommand(CommandTarget(), media, loading, name, value,
                             [this](const QString& line) { AddToolboxLine(line); });
        });

    if (settingsOnly_) {
        // The settings load their project from the database, as a start-up does.
        tAppSettings* settings = CreateAppSettings(nullptr, nullptr, std::make_unique<tPlayerHost>());
        host_ = dynamic_cast<tPlayerHost*>(&settings->Host());
        const QStringList args = tAppSettings::CommandLine();
        bool ok = false;
        const quint32 waiting = args.value(2).toUInt(&ok);
        if (ok)
            Quietly([&] { win::SendMessageTimeout(waiting, kMsgPreviewUp, 0, 0, 0, 2000, nullptr); });
        AppSettings()->ShowEngineerScreen();
        return false;
    }
    if (!RunSplash())
        return false;
    // Asked to end while the first page was being made: the main loop must not start.
    if (EndRequested(&exitCode_))
        return false;
    Quietly([&] { localSync_->FindPlayers(nullptr, true); });
    QTimer::singleShot(1, this, [this] { BackOfZOrderTimer(); });
    return true;
}

std::unique_ptr<TTools> MakeControlPreviewToolbox(const tAppSettings& settings, win::HWND control)
{
    auto toolbox = std::make_unique<TTools>();
    // One second of preview is one minute of script time.
    toolbox->Timer1->setInterval(1000);
    toolbox->SetFakeClockVisible(true);
    toolbox->SetModes(false, settings.ScriptPreviewMode, settings.ProjectPreviewMode);
    toolbox->OnClose = [control] { win::PostMessage(control, win::WM_CLOSE, 0, 0); };
    toolbox->OnSkip = [control] { win::PostMessage(control, kMsgPageFinished, 0, 0); };
    // wParam 1: the script starts again from its beginning.
    toolbox->OnRestart = [control] { win::PostMessage(control, kMsgPageFinished, 1, 0); };
    if (settings.ProjectPreviewMode)
        toolbox->setWindowTitle(QStringLiteral("Vorlane Project Preview"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        toolbox->move(area.right() - 20 - toolbox->width(), area.top() + 20);
    }
    return toolbox;
}

bool TMainControl::RunSplash()
{
    tAppSettings* s = Settings();
    const bool preview = s && (s->ScriptPreviewMode || s->ProjectPreviewMode);
    auto splash = std::make_unique<TfrmSplash>(*splashSteps_, IsSilentStart(), HasSwitch(QStringLiteral("SAFEMODE")));
    splash_ = splash.get();
    if (preview) {
        toolbox_ = MakeControlPreviewToolbox(*s, Handle());
        toolbox_->show();
        SendPreviewUp();
    }
    // The splash stays until the first page has drawn: between the two nothing would cover the
    // screen.
    splash->KeepAfterStart();
    const tSplashMachine::Result result = splash->RunModal();
    splash_ = nullptr;
    // A stop during the start-up ends the splash's loop before its sequence has finished: the
    // player ends as asked, neither failed nor out of order, and shows no page.
    if (EndRequested(&exitCode_)) {
        splash->hide();
        return false;
    }
    if (result == tSplashMachine::Result::Ok) {
        leavingSplash_ = std::move(splash);
        leavingSplash_->LeaveOverFirstFrame(
            [this](QWidget* window) {
                // A page, or the control form showing the out-of-order screen.
                return (window == this && outOfOrder_) || dynamic_cast<TVorlaneFrm*>(window) != nullptr;
            },
            kSplashHoldLimitMs, [this] {
                if (leavingSplash_)
                    leavingSplash_.release()->deleteLater();
                // The splash held the input while it was up: the page takes it now.
                if (page_)
                    Quietly([&] { platform::RaisePage(page_.get()); });
            });
    }
    splash.reset();
    switch (result) {
    case tSplashMachine::Result::Ok:
        // From the first page on, a silent server stops no page from playing.
        if (host_)
            host_->SetDatabaseWait([this] { PlayWhileDatabaseWaits(); });
        ShowWelcomeScreen();
        return true;
    case tSplashMachine::Result::Terminate:
        SayOnStandardError(QStringLiteral("Too many instances of Vorlane loaded, exiting."));
        exitCode_ = 0;
        return false;
    default:
        break;
    }
    SayOnStandardError(QStringLiteral("Start-up failed: ") +
                       (Settings() && !Settings()->StartupErrorText.isEmpty() ? Settings()->StartupErrorText
                                                                              : QStringLiteral("see the log")));
    if (preview) {
        if (toolbox_)
            toolbox_->hide();
        platform::MessageBox(nullptr,
                             QStringLiteral("An error occured as follows: ") + Settings()->StartupErrorText,
                             QStringLiteral("Vorlane"), platform::MB_OK | platform::MB_ICONWARNING);
    } else {
        EnterOutOfOrder();
    }
    return false;
}

void TMainControl::StartupFromSplash()
{
    tAppSettings* s = Settings();
    s->ControlWindow = Handle();
    if (host_)
        host_->OnBarcode = [s](const QString& code) { s->HandleBarcodeFromReader(code); };
    watchdog_ = std::make_unique<tPageShowDeathMonitor>(s->PageErrorTimeout, [s](int code, const QString& text) {
        s->Log(code, text);
    });
    s->BarcodesEnabled = false;
    s->BarcodeHandler = [this](const QString& code) { TriggerCallback(code); };
    // Nobody points at an unattended screen; a preview is watched by the editor's user.
    cursor_ = std::make_unique<tPlayerCursor>(!s->ShowCursor && !s->PreviewMode);
    s->Log(758, QStringLiteral("0"));
    SetInteractive(false);
    FreeOOOScreen();
    PutAside();
    s->SaveScriptPosition(0);
    LoadScript();
    if (ScriptHoldsNoLines())
        script_.reset();
    LoadPlayerVariablesIni();
    KeepFlashWarm();
    if (s->CacheVLNs)
        CachePlugins(s->LogRoutines());
}

void TMainControl::PlayWhileDatabaseWaits()
{
    struct Depth {
        int& n;
        explicit Depth(int& depth) : n(depth) { ++n; }
        ~Depth() { --n; }
    } depth(databaseWaits_);
    // Input stays queued: a click or a key would act on a page that may be about to change.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TMainControl::PutOffWhileDatabaseWaits(std::function<void()> again)
{
    if (!WaitingForDatabase())
        return false;
    QTimer::singleShot(kDatabaseWaitRetryMs, this, std::move(again));
    return true;
}

void TMainControl::BackOfZOrderTimer()
{
    Quietly([&] {
        lower();
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
        FitToDisplay(this);
        if (page_)
            platform::RaisePage(page_.get());
    });
}

void TMainControl::closeEvent(QCloseEvent* event)
{
    Quietly([&] { FreePageForm(page_); });
    event->accept();
    EndProcess(exitCode_);
}

namespace {

// The first end asked for: the program ends with its code, whatever is asked after it.
std::optional<int>& EndCode()
{
    static std::optional<int> code;
    return code;
}

}  // namespace

void TMainControl::EndProcess(int code)
{
    if (!EndCode())
        EndCode() = code;
    // Ends every event loop that runs now. A loop that a start-up step opens after this returns at
    // once; the main loop, which would run for ever, is not started (EndRequested).
    QCoreApplication::exit(*EndCode());
}

bool TMainControl::EndRequested(int* code)
{
    if (code && EndCode())
        *code = *EndCode();
    return EndCode().has_value();
}

void TMainControl::StartRssCache()
{
    if (rssCache_)
        return;
    // Where the helper keeps its feed list and cache: its program folder, which is this one when
    // the programs share a home, else the project's helpers folder it is started from.
    QStringList helperFolders{platform::ExeFolder()};
    if (Settings()->ProjectLoaded && !Settings()->Project.HelpersFolder.trimmed().isEmpty())
        helperFolders << platform::StoredFolderPath(Settings()->Project.HelpersFolder);
    rssCache_ = std::make_unique<tRSSCacheSystem>(helperFolders);
    rssFeedSource_ = std::make_unique<tCacheFeedSource>(*rssCache_);
    ReadRssTokensFrom(rssFeedSource_.get());
}

void TMainControl::SetInteractive(bool on)
{
    if (on == interactive_ && !firstInteractiveCall_)
        return;
    if (on == interactive_) {
        firstInteractiveCall_ = false;
        return;
    }
    interactive_ = on;
    Broadcast(msgRemoteViewer_, on ? 1 : 0, on ? 1 : 0);
    if (on) {
        if (!firstInteractiveCall_)
            Log(820, QStringLiteral("Player Interactive Session Started"));
        interactiveSince_ = PlayerTickCount();
    } else if (!firstInteractiveCall_) {
        Log(821, QStringLiteral("Player Interactive Session Stopped"));
        Log(760, QString::number(PlayerTickCount() - interactiveSince_));
    }
    firstInteractiveCall_ = false;
}

void TMainControl::PutAside()
{
    // Out of the way, and out of the full-screen state a window manager would keep it in.
    Quietly([&] { platform::CoverArea(this, QRect(0, 0, 1, 1)); });
}

QRect TMainControl::GetDisplayRect()
{
    return PlayerDisplayRect(Settings());
}

void TMainControl::FitToDisplay(QWidget* form)
{
    if (form)
        Quietly([&] { platform::CoverArea(form, GetDisplayRect()); });
}

void TMainControl::KeepFlashWarm()
{
    // Ruffle takes seconds to start: a page with a movie shows its first frame at once when a
    // started page waits for it. Without movies in the project the page is freed.
    Quietly([&] {
        const tAppSettings* s = Settings();
        const QString ooo = Project() ? Project()->ooostr : QString();
        vln::flash::TShockwaveFlash::KeepWarmPage(ProjectUsesFlash(s->Project.MediaFolder, ooo));
    });
}

void TMainControl::RestartPlayer()
{
    OOORestartTimer->stop();
    if (outOfOrder_ && Settings())
        Log(999, QStringLiteral("Out of order for %1 s: restarting the player").arg(Settings()->OOORestart));
    if (::RestartPlayer(Settings() ? Settings()->NoRestart : true, [this](int c, const QString& t) { Log(c, t); })) {
        exitCode_ = 0;
        EndProcess(0);
        return;
    }
    // The new player did not start: this one keeps its screen, and one out of order tries again
    // after the same time.
    if (outOfOrder_ && Settings() && Settings()->OOORestart > 0) {
        OOORestartTimer->setInterval(Settings()->OOORestart * 1000);
        OOORestartTimer->start();
    }
}

void TMainControl::ShowEngineerCover()
{
    // The control form comes over the pages with its "Please Wait..." cover before they are
    // freed, and stays behind the prompt, the settings and the helpers' stop until the next page
    // is up: the desktop never shows through.
    FitToDisplay(this);
    pnlEngineerScreen->setGeometry(rect());
    BusyThing->setGeometry(0, pnlEngineerScreen->height() - 16, pnlEngineerScreen->width(), 16);
    pnlEngineerScreen->show();
    pnlEngineerScreen->raise();
    BusyThing->show();
    BusyThing->SetActive(true);
    show();
    platform::RaisePage(this);
    QElapsedTimer waited;
    waited.start();
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    QThread::msleep(1);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    RepaintEngineerCover();
}

void TMainControl::RepaintEngineerCover()
{
    // Drawn now, before a step that keeps the user-interface thread busy: where a closed dialog
    // stood, the display would keep its picture until then.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (isVisible())
        repaint();
}

void TMainControl::ShowEngineerScreen()
{
    tAppSettings* s = Settings();
    if (s->ScriptPreviewMode || s->ProjectPreviewMode) {
        close();
        return;
    }
    OOORestartTimer->stop();
    Log(480, QStringLiteral("Engineer screen shown"));
    languageScript_.clear();
    // Asked again while open (also while the cover is being shown, which serves waiting
    // messages): the cover is up already, under the prompt or the settings, which must stay in
    // front.
    if (engineerOpen_)
        return;
    engineerOpen_ = true;
    ++engineerOpenings_;
    // The pages are held from here to the page the screen shows when it closes: a page that ended
    // just now, a trigger or a message served while the cover comes up or the form is open would
    // otherwise start a page change under them, its watchdog counting the time the form is open.
    pagesHeld_ = true;
    ShowWelcomeScreenTimerTrigger->stop();
    ShowEngineerCover();
    SetInteractive(false);
    for (auto* form : {&page_, &stillThere_})
        Quietly([&] { FreePageForm(*form); });
    Quietly([&] { FlushPluginCache(s->LogRoutines()); });
    auto password = std::make_unique<TfrmPassword>(s->escpass, this);
    const auto handler = s->BarcodeHandler;
    s->BarcodeHandler = nullptr;
    BusyThing->SetActive(false);
    BusyThing->hide();
    bool allowed = true;
    if (s->escpassprotect)
        allowed = password->exec() == QDialog::Accepted;
    AskHelpersToQuit(Handle());
    if (allowed && s->escmode && !s->esccmd.trimmed().isEmpty()) {
        hide();
        const QStringList words = platform::SplitCommandLine(s->esccmd);
        if (!words.isEmpty())
            LaunchProgram(words.first(), words.mid(1), true, true);
        show();
        platform::RaisePage(this);
    } else if (allowed && !s->escmode) {
        s->ShowEngineerScreen();
    }
    // A stop while the prompt or the form was up (it closed them): the player ends now, with
    // nothing started again.
    if (EndRequested()) {
        s->BarcodeHandler = handler;
        engineerOpen_ = false;
        pagesHeld_ = false;
        return;
    }
    // The wait for the helpers to go is waiting too: the bar moves from here on.
    BusyThing->show();
    BusyThing->SetActive(true);
    RepaintEngineerCover();
    StopHelpers();
    if (s->CacheVLNs)
        CachePlugins(s->LogRoutines());
    AwaitRestartedFeedHelper(::StartHelpers(s->Project.HelpersFolder));
    tVorlaneProject* project = Project();
    const int transitionTime = project ? project->transtime : 0;
    if (project)
        project->transtime = 10;
    outOfOrder_ = false;
    FitToDisplay(this);
    LoadScript();
    KeepFlashWarm();
    if (ScriptHoldsNoLines())
        script_.reset();
    password.reset();
    LoadPlayerVariablesIni();
    lastCommand_ = -1;
    ForgetMasterJumps();
    // A next page asked for while the screen was open was dropped: this one follows it.
    ShowWelcomeScreenTimerTrigger->stop();
    pagesHeld_ = false;
    ShowWelcomeScreen();
    s->BarcodeHandler = handler;
    if (project)
        project->transtime = transitionTime;
    engineerOpen_ = false;
    pnlEngineerScreen->hide();
    BusyThing->SetActive(false);
    // The new page covers the screen now; without one (or out of order again) the control form
    // stays up.
    if (page_ && !outOfOrder_) {
        FreeOOOScreen();
        hide();
    }
}

void TMainControl::AwaitRestartedFeedHelper(int started)
{
    // A feed helper started again takes a moment to open its window. The page that follows at
    // once asks for it to fill its feed texts, and would log that it is not running while it is
    // only starting; the page waits for it instead, up to a limit, as the start-up does.
    if (started <= 0)
        return;
    const QString folder = platform::IncludeTrailingSlash(platform::NativePath(Settings()->Project.HelpersFolder));
    if (!QFileInfo(folder + QStringLiteral("Feedorn")).isExecutable())
        return;
    QElapsedTimer waited;
    waited.start();
    while (!tRSSInterface::HelperRunning() && waited.elapsed() < kFeedHelperStartMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    if (!tRSSInterface::HelperRunning())
        Log(988, QStringLiteral("WARNING: the feed helper did not start within %1 ms.").arg(kFeedHelperStartMs));
}
