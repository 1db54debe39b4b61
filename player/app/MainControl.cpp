/*
 * Runs the player from the splash to the exit: it decides which page comes next, builds a form for
 * it and swaps that for the form on screen. Page ends, commands and queries arrive as window
 * messages; a finished page starts a short timer, whose handler settles pending reloads, chooses a
 * page and hands it to ShowProduct(). Triggered pages reach ShowProduct() directly. These paths
 * share outOfOrder_, notFromSchedule_ and the pending flags, which can hold back or redirect a
 * change. The message window has to exist before anything is posted, and the settings before a
 * page is chosen.
 */
#include "player/page/MediaItems.h"
#include "player/app/MainControl.h"

#include "player/page/PageFeedSources.h"
#include "player/feeds/RSSCachingEngine.h"

#include "player/AppSettings.h"
#include "player/app/ControlMessages.h"
#include "player/FlatternedScript.h"
#include "player/machine/KioskModes.h"
#include "player/machine/MaintainHelpers.h"
#include "player/page/PageMonitorLength.h"
#include "player/debug/PasswordForm.h"
#include "player/machine/PlayerCursor.h"
#include "player/page/PlayerHost.h"
#include "player/PlayerLog.h"
#include "player/app/PlayerRestart.h"
#include "player/PlayerVariables.h"
#include "player/page/PluginItem.h"
#include "player/app/ScriptChoice.h"
#include "player/app/SplashMachine.h"
#include "player/app/SplashScreen.h"
#include "player/debug/Toolbox.h"
#include "text/StdLogFiles.h"
#include "platform/flash/ShockwaveFlash.h"
#include "player/page/FlashWebItems.h"
#include "player/page/VLNCaching.h"
#include "player/machine/MouseMonitor.h"
#include "player/machine/VorlaneDeathMonitor.h"
#include "player/page/VorlaneForm.h"

#include "core/controls/GradientPanel.h"
#include "core/controls/WindowsWaitingGradient.h"
#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "core/model/VorlaneProject.h"
#include "core/model/WinSvcHelper.h"
#include "core/model/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/AllocatorSettings.h"
#include "platform/CommandLine.h"
#include "platform/KeyboardHook.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/ProcessMemory.h"
#include "platform/Registry.h"
#include "platform/TickCount.h"
#include "platform/win/Messages.h"
#include "text/VorlaneLocalSync.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

constexpr const char* kControlCaption = "Vorlane Control Screen";
// The longest the splash waits for the first page to draw.
constexpr int kSplashHoldLimitMs = 20000;

// Runs a step whose failure must not stop the caller.
template <class F>
void Quietly(F&& step)
{
    // Swallows exceptions of every type. A throw skips the rest of this one step, so work that
    // must happen regardless belongs in a call of its own or after it.
    try {
        step();
    } catch (...) {
    }
}

quint32 Ticks()
{
    // A time started with this clock has to be ended with it. The lengths of shown pages use
    // platform::TickCount() at both ends instead.
    return PlayerTickCount();
}

// A start-up that ends the player is told on standard error too, for whoever started it from a
// terminal; the log says the same.
void SayOnStandardError(const QString& text)
{
    std::fprintf(stderr, "Vorlane: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Deletes "*.log" files of the folder last written more than 90 days ago; answers how many.
int DeleteOldLogFiles(const QString& folder)
{
    int deleted = 0;
    // Both sides of the comparison are in UTC, so a change to or from summer time does not shift
    // the limit. A file written 91 days ago goes and one written 89 days ago stays. Subfolders are
    // not searched, and a file that cannot be removed is not counted.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-90);
    QDirIterator it(folder, {QStringLiteral("*.log")}, QDir::Files);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.lastModified().toUTC() < limit && QFile::remove(info.filePath()))
            ++deleted;
    }
    return deleted;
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
        // Borrowed from the settings, which own the host. If the settings were kept with a host of
        // another type the cast gives null, and Session() and Project() then answer null as well.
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
        // Goes on handling events until the time is up, so the splash can still draw. The 20 ms
        // limits one round of event handling; a slow handler can make the wait longer than asked.
        // Zero or less returns at once.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void Log(int code, const QString& text) override { f.Log(code, text); }
    void LogInfo(int code, const QString& text) override { f.LogInfo(code, text); }
    bool LocalSyncEnabled() override { return f.Settings()->LocalSyncEnabled; }
    bool LocalSyncMaster() override { return f.Settings()->LocalSyncMaster; }
    int StartHelpers() override
    {
        tAppSettings* s = f.Settings();
        // Without a loaded project or a helpers folder nothing is started and the count is 0.
        return s->ProjectLoaded && !s->Project.HelpersFolder.isEmpty() ? ::StartHelpers(s->Project.HelpersFolder) : 0;
    }
    void StartRssCache() override { f.StartRssCache(); }
    int CountPlayerInstances() override { return ::CountPlayerInstances(); }
    int MaxInstances() override { return f.Settings()->MaxInstances; }
    void SetPreviewMode() override { f.Settings()->PreviewMode = true; }
    void StopBusy() override {}

private:
    TMainControl& f;
};

// Pages of the script come from the page model of the active project.
namespace {

// Carries a page model through the script, which sees only its id and duration. Take() moves the
// model out and leaves the pointer null, so the other methods must not be called after it.
class tProductScriptPage : public tScriptPage {
public:
    explicit tProductScriptPage(std::unique_ptr<tVorlaneProduct> page) : page_(std::move(page)) {}
    QString PageID() const override { return page_->pageId; }
    int32_t Duration() const override { return page_->time; }
    void SetDuration(int32_t seconds) override { page_->time = seconds; }
    std::unique_ptr<tVorlaneProduct> Take() { return std::move(page_); }

private:
    std::unique_ptr<tVorlaneProduct> page_;
};

// Gives the script its pages, the connection state and the toolbox through callbacks. They are
// called without a test, so each must be set, and those passed by LoadScript() capture the control
// form, so this object must not outlive it. Whether plays are counted is fixed at construction.
class tPlayerScriptEnvironment : public tFlatScriptEnvironment {
public:
    explicit tPlayerScriptEnvironment(std::function<std::unique_ptr<tVorlaneProduct>(const QString&)> load,
                                      std::function<bool()> lost, std::function<void(const QString&)> toolbox,
                                      bool countPlays)
        : load_(std::move(load)), lost_(std::move(lost)), toolbox_(std::move(toolbox)), countPlays_(countPlays)
    {
    }
    std::unique_ptr<tScriptPage> LoadPage(const QString& pageId) override
    {
        auto page = load_(pageId);
        if (!page)
            return nullptr;
        return std::make_unique<tProductScriptPage>(std::move(page));
    }
    bool ConnectionLost() override { return lost_(); }
    void RestartDatabaseService() override { ::RestartDatabaseService(); }
    void ToolboxLine(const QString& text) override { toolbox_(text); }
    bool CountPlays() override { return countPlays_; }

private:
    std::function<std::unique_ptr<tVorlaneProduct>(const QString&)> load_;
    std::function<bool()> lost_;
    std::function<void(const QString&)> toolbox_;
    bool countPlays_;
};

}  // namespace

// ---- creation ----

TMainControl::TMainControl(const tRunRequest& request, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Window), request_(request)
{
    setObjectName(QStringLiteral("MainControl"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    // Keeps a reference to this form, which carries out the effects of a page change. The form
    // owns the object, so the reference stays valid for as long as it is used.
    changeState_ = std::make_unique<tPageChangeState>(static_cast<tPageChangeEffects&>(*this));
    memoryPeak_ = std::make_unique<platform::PrivateMemoryPeak>();
    splashSteps_ = std::make_unique<tControlSplashSteps>(*this);

    // The panels, labels and timers made from here on get the form or one of its panels as parent.
    // Qt deletes them with it, which is why the destructor does not mention them.
    pnlEngineerScreen = new TGradientPanel(this);
    pnlEngineerScreen->SetCaption(QStringLiteral("Please Wait..."));
    pnlEngineerScreen->setFont(QFont(QStringLiteral("Arial"), 27, QFont::Bold));
    pnlEngineerScreen->SetColor(platform::TColor(0xC0C0C0));
    pnlEngineerScreen->SetColor2(platform::TColor(0));
    pnlEngineerScreen->hide();
    BusyThing = new TWindowsWaitingGradient(pnlEngineerScreen);
    BusyThing->SetStartColor(platform::TColor(0));
    BusyThing->SetEndColor(platform::TColor(0x0000FF));

    OOODefault = new TGradientPanel(this);
    OOODefault->hide();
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
    // Page changes are asked for by starting this timer. Starting a running timer begins its
    // interval again, so several requests in quick succession end in one change. The first
    // interval is 5 ms; the handler raises it afterwards.
    ShowWelcomeScreenTimerTrigger->setInterval(5);
    ShowWelcomeScreenTimerTrigger->setSingleShot(true);
    connect(ShowWelcomeScreenTimerTrigger, &QTimer::timeout, this, [this] { ShowWelcomeScreenTimerTriggerTimer(); });
    // Has no interval yet: EnterOutOfOrder() sets it from the settings just before starting it.
    OOORestartTimer = new QTimer(this);
    OOORestartTimer->setSingleShot(true);
    connect(OOORestartTimer, &QTimer::timeout, this, [this] { RestartPlayer(); });
}

TMainControl::~TMainControl()
{
    // The form's destruction: watchdog, shell, helpers, plug-in cache and script, each on its own.
    Quietly([&] {
        if (watchdog_) {
            // The watchdog goes first, so that a slow step further down is not taken for a page
            // that hangs.
            watchdog_->Disarm();
            watchdog_->Stop();
        }
        watchdog_.reset();
    });
    tAppSettings* settings = AppSettings();
    Quietly([&] {
        // The settings are null when the start-up never got as far as making them. A preview
        // leaves the start button and taskbar as they are.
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
    Quietly([&] { BroadcastHelperQuit(); });
    Quietly([&] {
        tPlayerLog log;
        FlushPluginCache(log);
    });
    script_.reset();
    Quietly([&] { BroadcastHelperQuit(); });
    Quietly([&] {
        // The order matters: readers are detached from the feed source before it is freed, and the
        // source is freed before the cache it refers to.
        ReadRssTokensFrom(nullptr);
        rssFeedSource_.reset();
        rssCache_.reset();
    });
    Quietly([&] { StopHelpers(); });
    // These handlers were installed with lambdas that capture this form, so they must be gone
    // before the form is.
    SetActionHandlers(nullptr, nullptr);
    SetChannelScriptHandler(nullptr);
    SetPluginCommandHandler({});
}

win::HWND TMainControl::Handle() const
{
    // Answers 0 until FormCreate() has made the message window.
    return window_ ? window_->Handle() : 0;
}

tAppSettings* TMainControl::Settings() const
{
    return AppSettings();
}

tVorlaneSession* TMainControl::Session() const
{
    // The session and the project belong to the settings' host. Both are null until the start-up
    // has set host_, so callers have to test them.
    return host_ ? host_->Session() : nullptr;
}

tVorlaneProject* TMainControl::Project() const
{
    return host_ ? host_->Project() : nullptr;
}

void TMainControl::Log(int code, const QString& text)
{
    // Without settings the line is dropped, so logging is possible at any moment, also before the
    // start-up has made them and in the destructor.
    if (tAppSettings* s = Settings())
        s->Log(code, text);
}

void TMainControl::LogInfo(int code, const QString& text)
{
    if (tAppSettings* s = Settings())
        s->LogVerbose(code, text);
}

void TMainControl::LogDebug(int code, const QString& text)
{
    if (tAppSettings* s = Settings())
        s->LogDebug(code, text);
}

void TMainControl::LogProfile(const QString& label, quint32 startTick)
{
    if (tAppSettings* s = Settings())
        s->LogTiming(label, startTick);
}

void TMainControl::RegisterMessages()
{
    // A registered name gives the same message number to every program that registers it, so these
    // strings are the agreement with the programs listening and must keep their spelling. Until
    // this has run the numbers are not set up and nothing can be announced.
    msgPageTransition_ = win::RegisterWindowMessage(QStringLiteral("PAGE_TRANSITION_ACTIVE"));
    msgRemoteViewer_ = win::RegisterWindowMessage(QStringLiteral("REMOTE_VIEWER_SESSIONACTIVE"));
    msgOutOfOrder_ = win::RegisterWindowMessage(QStringLiteral("PHOTOBOOTH_OUTOFORDER"));
    msgNotOutOfOrder_ = win::RegisterWindowMessage(QStringLiteral("NOT_OUTOFORDER"));
    msgPlayerPage_ = win::RegisterWindowMessage(QStringLiteral("VORLANE_PLAYER_PAGE"));
    msgPageMonitor_ = win::RegisterWindowMessage(QStringLiteral("VorlanePageMonitor"));
}

void TMainControl::ResetState()
{
    // Starts out as interactive on purpose: the first SetInteractive(false) then counts as a
    // change and is announced to the other programs.
    interactive_ = true;
    firstInteractiveCall_ = true;
    reloadPending_ = quitWhenNotInteractive_ = scriptChangePending_ = false;
    // -1 stands for no command waiting. ShowUnknownPage() and EnterOutOfOrder() look at the last
    // command and set it back to -1.
    lastCommand_ = -1;
    script_.reset();
    toolbox_.reset();
    page_.reset();
    stillThere_.reset();
    FreeOOOScreen();
    // One pixel is enough for the form to exist without covering the screen. It is fitted to the
    // display later, when it serves as the background or shows the out-of-order screen.
    setGeometry(0, 0, 1, 1);
    outOfOrder_ = false;
}

void TMainControl::Broadcast(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // A number of 0 means the message was never registered and is skipped. Posting does not wait
    // for the receivers, so a hanging program cannot hold up the player.
    if (message)
        Quietly([&] { win::PostMessage(win::HWND_BROADCAST, message, wParam, lParam); });
}

void TMainControl::PostToSelf(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Posted, not called: the work runs after the current handler has returned. Before the window
    // exists the message is dropped, not kept for later.
    if (Handle())
        win::PostMessage(Handle(), message, wParam, lParam);
}

void TMainControl::SendPreviewUp()
{
    // Waits at most 2000 ms for the window that started the preview, so one that does not answer
    // only delays the start.
    if (request_.waitingWindow)
        Quietly([&] { win::SendMessageTimeout(request_.waitingWindow, kMsgPreviewUp, 0, 0, 0, 2000, nullptr); });
}

void TMainControl::InstallLanguageHooks()
{
    // Through the player's language, which replaces a plain one at its first use.
    SetActionHandlers(
        [this](const QString& pageId) {
            // A blank id is ignored. Anything else goes to the barcode queue like a scanned code,
            // so the page is not changed while the calling script is still running.
            const QString code = pageId.trimmed();
            if (!code.isEmpty() && Settings())
                Settings()->QueueBarcode(code, false);
        },
        // "$$_quitif[" ends the page, "$$_timeoutif[" asks whether someone is still there.
        [this](bool timeout) { PostToSelf(timeout ? kMsgStillThere : kMsgPageFinished); });
    SetChannelScriptHandler([this](const QByteArray& name) {
        // Only notes the name; the script is loaded by the next ShowWelcomeScreen(), after the
        // call that asked for it has returned. The saved position goes to 0 because it counted
        // within the previous script. An empty name leads back to the default script.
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
    // Made before the hooks and the local sync, which work through its handle. The window
    // procedure is bound to this form, so the form must outlive the window.
    window_ = std::make_unique<win::MessageWindow>(
        QStringLiteral("TMainControl"), QString::fromLatin1(kControlCaption), true,
        [this](win::HWND hwnd, win::UINT msg, win::WPARAM w, win::LPARAM l) { return WndProc(hwnd, msg, w, l); });
    InstallLanguageHooks();
    // Escape anywhere in the player opens the engineer screen (or ends the player with NoEscape).
    // Inside the engineer screen Escape belongs to its prompt and form, which it cancels: it must
    // not queue the screen again behind them.
    escapeHook_ = std::make_unique<platform::KeyboardHook>([this](int key) {
        if (key == win::VK_ESCAPE && !engineerOpen_)
            PostToSelf(kMsgEscapeKey);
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
    // The target page is asked for at each command and not captured, since the form on screen
    // changes while the handler stays installed.
    SetPluginCommandHandler(
        [this](std::int32_t media, tVorlaneMediaFile* loading, const QString& name, const QString& value) {
            RunPluginCommand(CommandTarget(), media, loading, name, value,
                             [this](const QString& line) { AddToolboxLine(line); });
        });

    if (HasSwitch(QStringLiteral("SHOWCONFIG"))) {
        // The settings load their project from the database, as a start-up does.
        tAppSettings* settings = CreateAppSettings(nullptr, nullptr, std::make_unique<tPlayerHost>());
        host_ = dynamic_cast<tPlayerHost*>(&settings->Host());
        const QStringList args = tAppSettings::CommandLine();
        bool ok = false;
        // The third word of the command line may be the handle of a window waiting for the player.
        // If it is absent or not a number, ok stays false and no message is sent.
        const quint32 waiting = args.value(2).toUInt(&ok);
        if (ok)
            Quietly([&] { win::SendMessageTimeout(waiting, kMsgPreviewUp, 0, 0, 0, 2000, nullptr); });
        AppSettings()->ShowEngineerScreen();
        return false;
    }
    if (!RunSplash())
        return false;
    Quietly([&] { localSync_->FindPlayers(nullptr, true); });
    // Deferred through the event loop, so that the reordering of the windows does not run inside
    // this method.
    QTimer::singleShot(1, this, [this] { BackOfZOrderTimer(); });
    return true;
}

// ---- splash ----

bool TMainControl::RunSplash()
{
    tAppSettings* s = Settings();
    // Without settings made beforehand the pointer is null here and the start is not a preview.
    // Because of this test, a true preview also proves that the settings exist further down.
    const bool preview = s && (s->ScriptPreviewMode || s->ProjectPreviewMode);
    auto splash = std::make_unique<TfrmSplash>(*splashSteps_, IsSilentStart(), HasSwitch(QStringLiteral("SAFEMODE")));
    // Borrowed while the splash runs, so that CreateSettingsAndLog() can write status lines to it.
    // It is cleared right after RunModal(), because the splash may be freed from then on.
    splash_ = splash.get();
    if (preview) {
        toolbox_ = std::make_unique<TTools>();
        toolbox_->Timer1->setInterval(1000);
        toolbox_->SetFakeClockVisible(true);
        toolbox_->SetModes(false, s->ScriptPreviewMode, s->ProjectPreviewMode);
        toolbox_->OnClose = [this] { PostToSelf(win::WM_CLOSE); };
        toolbox_->OnSkip = [this] { PostToSelf(kMsgPageFinished); };
        if (s->ProjectPreviewMode)
            toolbox_->setWindowTitle(QStringLiteral("Vorlane Project Preview"));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            // QRect::right() is the last column inside the screen: on a screen 1920 wide it is
            // 1919, so a toolbox 300 wide starts at 1599, with 20 free columns beside it.
            toolbox_->move(area.right() - 20 - toolbox_->width(), area.top() + 20);
        }
        toolbox_->show();
        SendPreviewUp();
    }
    // The splash stays until the first page has drawn: between the two nothing would cover the
    // screen.
    splash->KeepAfterStart();
    const tSplashMachine::Result result = splash->RunModal();
    splash_ = nullptr;
    if (result == tSplashMachine::Result::Ok) {
        leavingSplash_ = std::move(splash);
        leavingSplash_->LeaveOverFirstFrame(
            [this](QWidget* window) {
                // A page, or the control form showing the out-of-order screen.
                return (window == this && outOfOrder_) || dynamic_cast<TVorlaneFrm*>(window) != nullptr;
            },
            kSplashHoldLimitMs, [this] {
                // The callback may be running inside the splash's own code, so the splash is
                // handed to the event loop for deletion and not destroyed on the spot.
                if (leavingSplash_)
                    leavingSplash_.release()->deleteLater();
                // The splash held the input while it was up: the page takes it now.
                if (page_)
                    Quietly([&] { page_->activateWindow(); });
            });
    }
    // Already empty after Ok, where the splash was moved away. With the other results it leaves
    // the screen here, before the message box or the out-of-order screen comes up.
    splash.reset();
    switch (result) {
    case tSplashMachine::Result::Ok:
        // The first page is shown directly, without the timer, while the leaving splash still
        // covers the screen.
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
        // The settings can be used without a test here, as preview is only true when they existed
        // before the splash.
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
    // Called by the splash once the settings exist. From here on other parts can reach the control
    // form through the handle kept in the settings.
    s->ControlWindow = Handle();
    if (host_)
        host_->OnBarcode = [s](const QString& code) { s->HandleBarcodeFromReader(code); };
    watchdog_ = std::make_unique<tPageShowDeathMonitor>(s->PageErrorTimeout, [s](int code, const QString& text) {
        s->Log(code, text);
    });
    // Codes stay off until the first ShowProduct() turns them on again at its end, so a scan
    // during the start-up cannot ask for a page before there is anything to replace.
    s->BarcodesEnabled = false;
    s->BarcodeHandler = [this](const QString& code) { TriggerCallback(code); };
    // Nobody points at an unattended screen; a preview is watched by the editor's user.
    cursor_ = std::make_unique<tPlayerCursor>(!s->ShowCursor && !s->PreviewMode);
    // Code 758 carries the minutes spent out of order, which ShowWelcomeScreen() also writes; a
    // start reports zero.
    s->Log(758, QStringLiteral("0"));
    SetInteractive(false);
    FreeOOOScreen();
    setGeometry(0, 0, 1, 1);
    // Every start plays the script from its beginning. The position is cleared before loading, so
    // nothing left by an earlier run is used.
    s->SaveScriptPosition(0);
    LoadScript();
    // An empty script is treated like none: NextScriptPage() then answers false at once and the
    // choice moves on to the next source.
    if (script_ && script_->Count() == 0)
        script_.reset();
    LoadPlayerVariablesIni();
    KeepFlashWarm();
    if (s->CacheVLNs) {
        tPlayerLog log;
        log.Log = [s](int c, const QString& t) { s->Log(c, t); };
        CachePlugins(log);
    }
}

void TMainControl::BackOfZOrderTimer()
{
    Quietly([&] {
        lower();
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
        FitToDisplay(this);
        // Tested after the events have been handled, because they may have changed or ended the
        // page. Raising it again undoes whatever order the windows took while the control form was
        // being fitted.
        if (page_) {
            page_->raise();
            page_->activateWindow();
        }
    });
}

// ---- messages ----

win::LRESULT TMainControl::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // Nothing thrown by a handler may leave this callback. The error is logged and the player goes
    // out of order, except when it already is, since then the out-of-order screen itself may be
    // what failed.
    try {
        switch (msg) {
        case kMsgOutOfOrder:
            EnterOutOfOrder();
            return 0;
        case kMsgPageFinished:
            LogInfo(999, QStringLiteral("Page Finished Message Received."));
            // With wParam 1 the script also starts again from its first position.
            if (wParam == 1 && Settings())
                Settings()->SaveScriptPosition(0);
            // The change waits for the timer, so the page that sent the message is not freed while
            // its own code may still be running, and repeated messages become one change.
            ShowWelcomeScreenTimerTrigger->start();
            return 0;
        case kMsgStillThere:
            WMStillThere();
            return 0;
        case kMsgReplayBarcode:
            ShowTriggeredPage(lastBarcode_, true);
            return 0;
        case kMsgEngineerScreen:
            ShowEngineerScreen();
            return 0;
        case kMsgEscapeKey:
            if (Settings() && Settings()->NoEscape)
                EndProcess(0);
            else
                PostToSelf(kMsgEngineerScreen);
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

void TMainControl::closeEvent(QCloseEvent* event)
{
    // The page is freed before the loop is told to end. The exit code is the one an earlier step
    // left in exitCode_, so it has to be set before close() is called.
    Quietly([&] { FreePageForm(page_); });
    event->accept();
    EndProcess(exitCode_);
}

void TMainControl::EndProcess(int code)
{
    // Also asked before the message loop runs (during the start-up): the loop then ends at once.
    QCoreApplication::exit(code);
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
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
        // A variable set this way is marked "ExternalW", while one passed by atom is marked
        // "External".
        const auto [name, value] = SplitExternalAssignment(request.text, u'=');
        PlayerVariables().SetUserVariable(name, value, "ExternalW");
        return 0;
    }
    case tCopyDataRequest::Kind::ExpandText: {
        const QString expanded = lang::SubstituteVariables(request.text);
        // The answer goes to the window that asked, while it is still waiting. SendMessage()
        // returns only after the other side has handled it, so the buffer of the local string
        // stays valid; a posted message would outlive it. The size is in bytes without a
        // terminator: 5 characters give 10.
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
        // Only a slave with local sync switched on follows; a master, or a player without sync,
        // ignores the request.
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

// Answers questions from other programs by number. Texts travel as global atoms in both directions
// and the receiver deletes them: takeAtom() removes the one that came in, and the atoms answered
// to 1, 6 and 11 are left for the asker to remove. Unknown numbers answer 0.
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
        // The separator is a line break here, not "=", so a value may contain "=" freely:
        // "$$price", a line break and "a=5" set "price" to "a=5". Without a line break the name is
        // empty.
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
        // The record is sent, not posted, to the window given in lParam, so this local array lasts
        // until the receiver has finished with it.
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
        // The query was taken from its atom before this test, so the atom is deleted even when
        // there is no feed source to ask.
        return win::LRESULT(win::GlobalAddAtom(rssFeedSource_ ? FeedQueryAnswer(query, *rssFeedSource_) : QString()));
    }
    default:
        return 0;
    }
}

void TMainControl::LeaveOutOfOrder()
{
    tAppSettings* s = Settings();
    // The flag in the settings counts as well as the one in the form: it can still be set from
    // earlier, with the end of the fault not yet announced, although this form is not showing the
    // screen.
    if (!outOfOrder_ && !(s && s->wasooo))
        return;
    outOfOrder_ = false;
    OOORestartTimer->stop();
    FreeOOOScreen();
    if (OOODefault)
        OOODefault->hide();
    // The next page logs the minutes out of order and tells the others the player works again.
    if (s)
        s->wasooo = true;
    // Takes the form off the display again, after EnterOutOfOrder() had stretched it over the
    // whole area.
    setGeometry(0, 0, 1, 1);
}

void TMainControl::WMControlCommand(win::WPARAM wParam, win::LPARAM lParam)
{
    // Only the low byte is the command, so 0x0103 is command 3. The command is remembered because
    // the methods it leads to behave differently when someone at the screen (lParam 1) asked for
    // it.
    const int command = int(wParam & 0xFF);
    lastCommand_ = command;
    lastCommandInteractive_ = lParam == 1;
    // Any command other than 1 ends the out-of-order state first, because ShowWelcomeScreen(),
    // WMStillThere() and BuildUnknownPage() do nothing while it lasts.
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
    // Set for wParam 1 and cleared by any other value, so a quit request cancels a waiting reload.
    // The reload itself is done by the next ShowWelcomeScreen(), normally when the current page
    // ends. The branches below hurry it on where that could take too long: start-up mode 0, a page
    // without an end, an explicit request for now, or the out-of-order screen.
    reloadPending_ = wParam == 1;
    if (wParam == 1) {
        const tVorlaneProduct* onScreen = page_ ? page_->Product() : nullptr;
        if (s && s->Project.StartupMode == 0) {
            Log(950, QStringLiteral("Reload settings signal received."));
            LeaveOutOfOrder();
            PostToSelf(kMsgPageFinished);
            return;
        }
        // A negative time means the page does not end by itself, so waiting for its end would put
        // off the reload for good.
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
        // With a scheduled page on screen nobody is using the player and it can quit at once.
        // Otherwise the flag stays set, and ShowWelcomeScreen() quits when the schedule would
        // resume.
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
    // Set before close(), because closeEvent() ends the process with this value. The second
    // EndProcess() below covers a close() that failed.
    exitCode_ = 0;
    Quietly([&] { close(); });
    EndProcess(0);
}

// During a change page_ has already been emptied while the new form is being filled, so commands
// from plug-ins go to the form under construction. Between changes building_ is null, and with no
// page either the answer is null.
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

void TMainControl::StartRssCache()
{
    // May be called repeatedly: the splash asks for it, and so does each new page form, which can
    // then rely on the cache and the source being there.
    if (rssCache_)
        return;
    rssCache_ = std::make_unique<tRSSCacheSystem>();
    rssFeedSource_ = std::make_unique<tCacheFeedSource>(*rssCache_);
    ReadRssTokensFrom(rssFeedSource_.get());
}

void TMainControl::SlaveJump(const QString& key, win::LPARAM, qint64, const QString& source, bool)
{
    // A page someone asked for (a trigger, "Are you still there") keeps the screen until the
    // schedule resumes.
    if (notFromSchedule_ || stillThere_)
        return;
    // A master may repeat its key; only a change of key counts. The key is remembered before the
    // page is checked, so a page that is missing here is logged once and not at every repeat. A
    // reload and the engineer screen clear it.
    if (key == lastMasterPageKey_)
        return;
    lastMasterPageKey_ = key;
    // Loaded only to check that the page exists and has its media. The change is asked for by key
    // through the barcode queue.
    std::unique_ptr<tVorlaneProduct> page = LoadPage(key);
    if (!page) {
        Log(950, key + QStringLiteral(" does not exist (master/slave sync)"));
        return;
    }
    if (HasMissingMedia(*page)) {
        Log(950, QStringLiteral("Page ID ") + key + QStringLiteral(" contains missing media (master/slave sync)"));
        return;
    }
    if (tAppSettings* s = Settings())
        s->QueueBarcode(key, false);
    Log(971, QStringLiteral("From Local Master (") + source + QStringLiteral("): Jump to pageID: ") + key);
}

// ---- page choice ----

bool TMainControl::LoadScript()
{
    tAppSettings* s = Settings();
    tVorlaneProject* project = Project();
    script_.reset();
    dynamicScript_ = false;
    const QString scriptsFolder = s->Project.ScriptsFolder;
    // Made once and used again for later scripts, which keep a plain pointer to it. It must
    // therefore live longer than any script made here.
    if (!scriptEnvironment_) {
        scriptEnvironment_ = std::make_unique<tPlayerScriptEnvironment>(
            [this](const QString& key) { return LoadPage(key); }, [this] { return ConnectionLost(); },
            [this](const QString& text) { AddToolboxLine(text); },
            !(s->ScriptPreviewMode || s->ProjectPreviewMode));
    }
    script_ = std::make_unique<tFlatternedScript>(scriptsFolder, scriptEnvironment_.get());
    QString channel;
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    // If the key cannot be opened the channel stays empty, and the script is chosen without it.
    if (registry.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Vorlane")))
        channel = registry.ReadString(QStringLiteral("channel"));
    const tScriptChoice choice = ChooseScript(s->Project.StartupMode, s->Project.StartupValue, channel,
                                              languageScript_, scriptsFolder, s->ProgramFolder);
    // QFile::copy() does not overwrite, so a file of that name already in the scripts folder stays
    // as it is.
    if (choice.copyDynamicScript)
        QFile::copy(s->ProgramFolder + kDynamicScriptName, scriptsFolder + kDynamicScriptName);
    s->Project.StartupMode = choice.startupMode;
    s->Project.StartupValue = choice.startupText;
    // The settled choice is written to the settings above and to the project here, so that both
    // agree when the next page is chosen.
    if (project) {
        project->startmode = choice.startupMode;
        project->startstr = choice.startupText;
    }
    dynamicScript_ = choice.dynamic;
    if (!choice.playsScript) {
        script_.reset();
        return false;
    }
    Log(970, QStringLiteral("Loading script ") + choice.startupText + QStringLiteral(" from ") + choice.chosenName);
    bool loaded = LoadProjectScript(*script_, choice.finalName);
    // A language script that loads but holds no pages is no use; the script first chosen is then
    // loaded in its place, provided it is a different file.
    if (loaded && script_->Count() == 0 && !languageScript_.isEmpty() && choice.finalName != choice.chosenName)
        loaded = LoadProjectScript(*script_, choice.chosenName);
    // A failed load shows as a null script_, not in the result: true is answered whenever the
    // choice was to play a script.
    if (!loaded) {
        Log(970, QStringLiteral("Loading script failed. [") + choice.chosenName + QStringLiteral("]"));
        script_.reset();
    }
    s->PrunePlayCounts();
    return true;
}

std::unique_ptr<tVorlaneProduct> TMainControl::LoadPage(const QString& key)
{
    tVorlaneSession* session = Session();
    if (!session || key.isEmpty())
        return nullptr;
    tVorlaneProduct* page = session->LoadProductByKey(key, Settings()->Project.ID);
    if (!page)
        return nullptr;
    // Until this call the session holds the loaded page; afterwards the caller does, and may
    // change or free it.
    return session->TakeOver(page);
}

bool TMainControl::NextScriptPage()
{
    chosen_.reset();
    if (!script_)
        return false;
    // In a preview the toolbox clock replaces the real one, so schedules can be tried out for
    // another day or hour.
    const QDateTime now = toolbox_ ? toolbox_->FakeClock() : QDateTime::currentDateTime();
    const quint32 start = Ticks();
    // The position is read, passed to the script and saved again even when no page comes out, so
    // the next call goes on from where this one ended. It is kept in the settings, so it is not
    // lost when the script object is replaced.
    qint64 position = Settings()->LoadScriptPosition();
    std::unique_ptr<tScriptPage> page = script_->NextPageAt(position, now);
    Settings()->SaveScriptPosition(position);
    LogProfile(QStringLiteral("Page from Script (DB)"), start);
    // Gets the page model back out of the script's own page type. A null page fails the cast,
    // which leaves chosen_ empty and the answer false.
    if (auto* product = dynamic_cast<tProductScriptPage*>(page.get()))
        chosen_ = product->Take();
    return chosen_ != nullptr;
}

bool TMainControl::LoadPageByKey(const QString& key)
{
    chosen_ = LoadPage(key);
    if (!chosen_)
        return false;
    // The page's own duration is overridden: -1 keeps it on screen until something else asks for a
    // change.
    chosen_->time = -1;
    for (auto& item : chosen_->items)
        item->loopCount = 0;
    return true;
}

bool TMainControl::ConnectionLost()
{
    tVorlaneSession* session = Session();
    // No session at all counts as a lost connection, so callers need only this one test.
    return !session || session->HasLostConnection() || !session->Connected();
}

void TMainControl::AddToolboxLine(const QString& text)
{
    if (toolbox_)
        toolbox_->AddLine(text);
}

std::unique_ptr<tVorlaneProduct> TMainControl::MakeFullScreenPage(const QString& title, const QString& key)
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    const QRect rect = GetDisplayRect();
    page->id = 0;
    page->title = title;
    page->pageId = key;
    // The design size is the display size, so items placed on this page need no scaling between
    // page and form.
    page->width = rect.width();
    page->height = rect.height();
    page->transin = 1;
    return page;
}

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

std::unique_ptr<tVorlaneProduct> TMainControl::BuildUnknownPage()
{
    tVorlaneProject* project = Project();
    // Null means that no page should be shown: the project wants none, or the player is out of
    // order.
    if (!project || project->nopagemode == 2 || outOfOrder_)
        return nullptr;
    std::unique_ptr<tVorlaneProduct> page;
    // In mode 1 the text is a page id. If that page cannot be loaded, the same text is tried below
    // as a media file name, and a plain notice is shown when no such file exists.
    if (project->nopagemode == 1) {
        page = LoadPage(project->nopagestr);
        if (!page)
            Log(950, project->nopagestr + QStringLiteral(" is unknown (unknown page override PageID)"));
    }
    if (!page) {
        // With the database gone the page may well exist, so "Page Not Found" is not claimed and
        // the caller gets null.
        if (ConnectionLost())
            return nullptr;
        page = MakeFullScreenPage(QStringLiteral("Unknown Product Screen"), QString());
        const QString file = project->nopagestr.trimmed();
        const bool exists = FileInFolder(Settings()->Project.MediaFolder, file);
        page->AddItem(FullScreenItem(exists ? file : QStringLiteral("TEXT:\"Arial\",12,rg,16777215:Page Not Found"),
                                     page->width, page->height));
    }
    // Time and key are set last, also over those of a page loaded from the project, so the rest of
    // the player knows it by the title key and not by its own id.
    page->time = project->pagenotfoundtime;
    page->pageId = QString::fromLatin1(kTitlePageKey);
    return page;
}

bool TMainControl::UnknownPageFallback()
{
    chosen_ = BuildUnknownPage();
    return chosen_ != nullptr;
}

std::unique_ptr<tVorlaneProduct> TMainControl::BuildTitlePage(const tPageChoice& choice)
{
    tAppSettings* s = Settings();
    auto page = MakeFullScreenPage(QStringLiteral("Title Screen"), QString::fromLatin1(kTitlePageKey));
    // A plain notice for 30 seconds, after which the choice is made again. The start-up settings
    // are left alone.
    if (choice.source == tPageSource::NothingNotice) {
        page->AddItem(FullScreenItem(QStringLiteral("TEXT:\"Arial\",8,brg,128:Nothing could be found to play."),
                                     page->width, page->height));
        page->time = 30;
        return page;
    }
    // Without an entry effect ShowProduct() skips the transition wait, even though it replaces a
    // transition time as short as this one by the project's.
    page->transin = 0;
    page->transtime = 1;
    // Copied before the settings are cleared below, because the text is still needed to look for a
    // file when the logo is not there.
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
            // The logo leaves the lowest 40 rows to the moving notice: on a display 1080 high the
            // logo is 1040 high and the notice starts at row 1040.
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
    // The start-up text is looked for in the media folder, then in the program folder, and after
    // that the intro movie is tried. If none is there the item gets an empty file name.
    if (!logoPlaced) {
        QString file;
        if (FileInFolder(s->Project.MediaFolder, startup))
            file = startup;
        else if (FileInFolder(s->ProgramFolder, startup))
            file = platform::ResolveUnder(s->ProgramFolder, startup);
        else if (QFileInfo::exists(s->ProgramFolder + QStringLiteral("gfx/intro.swf")))
            file = s->ProgramFolder + QStringLiteral("gfx/intro.swf");
        page->AddItem(FullScreenItem(file, page->width, page->height));
    }
    // While the database service restarts the page is blank and lasts 3 seconds. Otherwise it
    // stays until something asks for a change.
    if (choice.restartDatabase) {
        page->time = 3;
        page->ClearItems();
    } else {
        page->time = -1;
    }
    for (auto& item : page->items)
        item->loopCount = 0;
    // Comes last, so a start-up mode above 0 gives 30 seconds whichever time was set above. After
    // the start-up was cleared the mode is 0 and this does not apply.
    if (s->Project.StartupMode > 0)
        page->time = 30;
    return page;
}

// Puts the next scheduled page on screen. A waiting quit is dealt with first, since it makes the
// rest pointless, then a reload, which loads the script as well, and otherwise a change of script
// alone. Only then is a page chosen, so the choice uses the new settings. The settings have to
// exist.
void TMainControl::ShowWelcomeScreen()
{
    if (outOfOrder_)
        return;
    tAppSettings* s = Settings();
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
        BroadcastHelperQuit();
        LogDebug(999, QStringLiteral("Reloading Project Settings"));
        // The project is loaded before the helpers and the script, because both are taken from
        // folders it names. Helpers were asked to quit above; those still running are closed by
        // StopHelpers() before the new ones start.
        s->LoadProject();
        LogDebug(999, QStringLiteral("Restarting Helpers"));
        const int closed = StopHelpers();
        if (closed > 0)
            Log(988, QStringLiteral("WARNING: %1 helper(s) were forced to close.").arg(closed));
        const int started = ::StartHelpers(s->Project.HelpersFolder);
        if (started > 0)
            Log(988, QStringLiteral("%1 new helper(s) started.").arg(started));
        LoadPlayerVariablesIni();
        // Forgotten so that a master repeating its last key is followed again under the new
        // settings.
        lastMasterPageKey_.clear();
        LoadScript();
        reloadPending_ = scriptChangePending_ = false;
    } else if (scriptChangePending_) {
        LoadScript();
        scriptChangePending_ = false;
    }
    // Still set only if the last page was not a scheduled one, as this method clears it after
    // showing its own. If one triggered page followed another, the time counts from the last of
    // them.
    if (pageShown_) {
        Log(753, QString::number(platform::TickCount() - pageShownAt_));
        pageShown_ = false;
    }
    if (s->wasooo) {
        Log(988, QStringLiteral("Showing welcome screen"));
        // Whole minutes, rounded down: 150 seconds give 2. Without a valid starting time 0 is
        // logged.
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
    // The choice calls back into this form, and the methods it uses leave their page in chosen_.
    // Clearing it first keeps an old page from being taken for the answer.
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
    // ShowProduct() builds its form from a copy, so this page can be freed when the method ends.
    ShowProduct(page.get(), false, false, true);
    // Posted, so that the blank page is up before the out-of-order screen replaces it and this
    // method has finished.
    if (choice.restartDatabase)
        PostToSelf(kMsgOutOfOrder);
    // From now on the time on screen is counted for a scheduled page, which the next ShowProduct()
    // logs under 752. Clearing pageShown_ keeps the same page from being logged under 753 too.
    scheduledShown_ = true;
    scheduledShownAt_ = platform::TickCount();
    pageShown_ = false;
}

void TMainControl::ShowWelcomeScreenTimerTriggerTimer()
{
    ShowWelcomeScreenTimerTrigger->stop();
    LogDebug(999, QStringLiteral("ShowWelcomeScreen called"));
    // Called from a timer, where an exception must not escape into Qt's event loop. It is logged,
    // and the page on screen stays if the change had not yet taken it over.
    try {
        ShowWelcomeScreen();
    } catch (...) {
        Log(0, QStringLiteral("Application Exception: ") + ExceptionText(std::current_exception()));
    }
    LogDebug(999, QStringLiteral("ShowWelcomeScreen interval=50"));
    // After the first firing, later requests are gathered over 50 ms in place of 5.
    ShowWelcomeScreenTimerTrigger->setInterval(50);
}

void TMainControl::ShowUnknownPage()
{
    auto page = BuildUnknownPage();
    if (!page)
        return;
    // When someone at the screen asked for this page by command 3 it does not time out.
    if (lastCommand_ == 3 && lastCommandInteractive_)
        page->time = -1;
    lastCommand_ = -1;
    ShowProduct(page.get(), false, false, false);
}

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
    // In mode 1 the text names a page. If that fails it is tried as a media file name, and if
    // there is no such file either, the current page simply ends without a question.
    if (project->stilltheremode == 1) {
        page = LoadPage(project->stilltherestr);
        if (!page)
            Log(950, project->stilltherestr + QStringLiteral(" is unknown (are you still there PageID)"));
    }
    if (!page) {
        const QString file = project->stilltherestr.trimmed();
        if (!FileInFolder(Settings()->Project.MediaFolder, file)) {
            PostToSelf(kMsgPageFinished);
            return;
        }
        page = MakeFullScreenPage(QStringLiteral("Are you still there screen"), QString());
        page->AddItem(FullScreenItem(file, page->width, page->height));
    }
    page->time = project->stilltheretime;
    // This key is what makes ShowProduct() lay the page over the current one instead of replacing
    // it, also when the page came from the project with an id of its own.
    page->pageId = QString::fromLatin1(kStillHerePageKey);
    ShowProduct(page.get(), false, false, false);
}

void TMainControl::ShowTriggeredPage(const QString& code, bool replay)
{
    if (outOfOrder_)
        return;
    // Turned on before the page is looked up, so an unknown code starts an interactive session
    // too.
    SetInteractive(true);
    if (replay && page_ && page_->Product()) {
        Log(757, code);
        // Works on a copy, because ShowProduct() may free the form that owns the original while it
        // is still reading the page it was given.
        auto copy = std::make_unique<tVorlaneProduct>(nullptr);
        page_->Product()->CopyTo(copy.get());
        try {
            // Resuming only happens while the "Are you still there" screen lies over the page.
            // Without it the same call builds the page anew.
            ShowProduct(copy.get(), true, true, false);
        } catch (...) {
            ShowUnknownPage();
        }
        return;
    }
    // Kept for the replay message, which passes it back in. A replay without a page on screen also
    // comes through here and loads the page by this code.
    lastBarcode_ = code;
    auto page = LoadPage(code);
    if (page) {
        Log(755, code);
        try {
            ShowProduct(page.get(), true, false, false);
        } catch (...) {
            ShowUnknownPage();
        }
    } else {
        ShowUnknownPage();
        Log(754, code);
    }
}

void TMainControl::TriggerCallback(const QString& code)
{
    ShowTriggeredPage(code, false);
}

void TMainControl::SetInteractive(bool on)
{
    // Repeated calls are silent. After ResetState() the form counts as interactive with the first
    // call still to come, so a first call with false is broadcast but writes no session lines,
    // there having been no session. A first call with true only clears the flag.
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
        interactiveSince_ = Ticks();
    } else if (!firstInteractiveCall_) {
        Log(821, QStringLiteral("Player Interactive Session Stopped"));
        // The length of the session in milliseconds, counted from the moment it was switched on.
        Log(760, QString::number(Ticks() - interactiveSince_));
    }
    firstInteractiveCall_ = false;
}

bool TMainControl::HasMissingMedia(const tVorlaneProduct& page)
{
    const QString media = Settings()->Project.MediaFolder;
    auto missing = [&](const QString& name) { return !FileInFolder(media, name); };
    const QString background = page.background.trimmed();
    // A background may also be a plain colour written with this prefix, which needs no file.
    if (!background.isEmpty() && !background.startsWith(QLatin1String("colour:"), Qt::CaseInsensitive)) {
        const QString expanded = lang::SubstituteVariables(background);
        if (!expanded.isEmpty() && missing(expanded))
            return true;
    }
    for (const auto& item : page.items) {
        const int kind = item->GetItemType();
        if (kind != 1 && kind != 2)
            continue;
        const QString name = item->GetMediaFileName();
        if (name.isEmpty())
            continue;
        // Names can contain variables, so they are expanded before the test. One that expands to
        // nothing is not counted as missing.
        const QString expanded = lang::SubstituteVariables(name);
        if (expanded.isEmpty())
            continue;
        if (expanded.endsWith(QLatin1String(".vln"), Qt::CaseInsensitive)) {
            // Plug-ins may be installed with the program, so one counts as missing only when
            // neither the program's folder nor the media folder has it.
            if (!FileInFolder(Settings()->ProgramFolder + QStringLiteral("vln"), name) && missing(name))
                return true;
        } else if (missing(expanded)) {
            return true;
        }
    }
    return false;
}

QRect TMainControl::GetDisplayRect()
{
    tAppSettings* s = Settings();
    QRect rect(0, 0, 1024, 768);
    // Right and bottom are given as the first column and row outside the window, while a QRect
    // made from two points includes both. Left 0 and right 1920 therefore give columns 0 to 1919,
    // a width of 1920.
    if (s && s->WindowOverride)
        return QRect(QPoint(s->OverrideLeft, s->OverrideTop), QPoint(s->OverrideRight - 1, s->OverrideBottom - 1));
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return rect;
    if (!s || !s->allscreens) {
        // A screen number beyond those connected wraps round: 3 with two screens gives index 1.
        // The remainder of a negative number is zero or negative, so it ends up at the first
        // screen.
        int index = s ? s->screen % int(screens.size()) : 0;
        if (index < 0)
            index = 0;
        return screens[index]->geometry();
    }
    rect = screens.first()->geometry();
    for (QScreen* screen : screens)
        rect = rect.united(screen->geometry());
    return rect;
}

void TMainControl::FitToDisplay(QWidget* form)
{
    if (form)
        Quietly([&] { form->setGeometry(GetDisplayRect()); });
}

// ---- page change ----

void TMainControl::BroadcastTransition(bool active)
{
    Broadcast(msgPageTransition_, active ? 1 : 0, win::LPARAM(Ticks()));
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
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Whole hours are compared: after 86399 seconds the result is 23 and nothing happens, after
    // 86400 it is 24 and the folders are searched again. The first call has no valid time and
    // always searches.
    if (lastPrune_.isValid() && lastPrune_.secsTo(now) / 3600 <= 23)
        return;
    tAppSettings* s = Settings();
    // The name is appended directly, so the folder settings must end with a separator, as other
    // paths in this form also assume.
    int total = DeleteOldLogFiles(s->ProgramFolder + QStringLiteral("logs"));
    if (!s->Project.HelpersFolder.isEmpty())
        total += DeleteOldLogFiles(s->Project.HelpersFolder + QStringLiteral("logs"));
    if (total > 0)
        Log(999, QStringLiteral("Deleted %1 log file(s) over 90 days old").arg(total));
    // Noted only at the end, so a search that threw is tried again at the next page change.
    lastPrune_ = now;
}

bool TMainControl::CheckResources()
{
    tAppSettings* s = Settings();
    // A limit below 20 switches the check off.
    if (s->MaxMem >= 20) {
        // The peak of the memory that is the player's own (what the system would have to find
        // room for), not of what it has resident: mapped libraries and files are shared and can
        // be dropped and read again at any time.
        const qint64 bytes = memoryPeak_ ? memoryPeak_->Peak() : -1;
        const long mb = bytes < 0 ? -1 : std::lround(double(bytes) / 1024.0 / 1024.0);
        // The size is rounded to whole megabytes and reaching the limit is enough: with 300
        // allowed, 299.6 counts as 300 and restarts the player. An unknown size is -1 and passes.
        // After false the caller has to give up the change, as the process is ending.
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
    // A slave does not announce its pages; it shows what the master announced.
    tAppSettings* s = Settings();
    if (s->LocalSyncEnabled && !s->LocalSyncMaster)
        return;
    if (key.isEmpty() || !msgPlayerPage_)
        return;
    Quietly([&] {
        // Adding a name that already exists raises its use count. One use is given back first, so
        // the count does not climb each time the same page is shown.
        if (const win::ATOM old = win::GlobalFindAtom(key))
            win::GlobalDeleteAtom(old);
        const win::ATOM atom = win::GlobalAddAtom(key);
        // The message is posted and read later by others, so the atom is left in place for them.
        win::PostMessage(win::HWND_BROADCAST, msgPlayerPage_, 0, win::LPARAM(atom));
    });
}

// The part of the host that needs nothing but the settings. They are looked up at each call and
// not captured, so the callbacks do nothing, or answer an empty text, when there are none.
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
    return host;
}

tPageFormHost TMainControl::PageFormHost()
{
    tPageFormHost host = SettingsPageFormHost();
    const win::HWND control = Handle();
    host.PostToControl = [control](quint32 message) { win::PostMessage(control, message, 0, 0); };
    // The counter belongs to the control form and is shared by successive page forms, so a run of
    // faulty pages can be counted across changes. The page forms must not outlive this form.
    host.ErrorPagesInARow = &errorPagesInARow_;
    host.CloseControl = [control] { win::PostMessage(control, win::WM_CLOSE, 0, 0); };
    host.ToolsLine = [this](const QString& line) { AddToolboxLine(line); };
    host.AnswerFeedQuery = [this](const QString& query) {
        return rssFeedSource_ ? FeedQueryAnswer(query, *rssFeedSource_) : QString();
    };
    host.MessageToControl = [control](bool send, quint32 message, quintptr wParam, qintptr lParam) {
        // Sending waits for the control form to finish the message; posting returns at once.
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
    // Makes sure that the cache and the feed source exist, as both are used below without a test.
    StartRssCache();
    if (!feedsAwaited_) {
        // The first page may show feed texts: give the helper a moment to be read.
        feedsAwaited_ = true;
        rssCache_->WaitForFeeds();
    }
    form->SetFeedSource(rssFeedSource_.get());
    FitToDisplay(form.get());
    // The form gets a page of its own. The caller keeps the one passed in, and later changes to
    // either do not reach the other.
    auto copy = std::make_unique<tVorlaneProduct>(nullptr);
    page.CopyTo(copy.get());
    form->SetProduct(std::move(copy));
    if (Project())
        form->SetStillHereMode(Project()->stilltheremode);
    return form;
}

// Takes the owning pointer by reference and leaves it null. The form is marked as closing before
// its media stop, and stopping and killing are guarded separately, so the form is freed even if
// both throw. A null pointer does nothing.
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
    // At most one such screen exists. Asking again frees the earlier one before building the next.
    RemoveStillThere();
    if (page_) {
        LogInfo(999, QStringLiteral("Pausing media on main page"));
        // The page stays alive underneath, only paused, so that a replay can resume it where it
        // was.
        page_->PauseTheMedia(false);
        LogInfo(999, QStringLiteral("Paused main page. Showing Are you still there screen"));
    }
    stillThere_ = NewPageForm(page, false);
    stillThere_->raise();
    stillThere_->ShowPage();
    stillThere_->SetRunning(true);
    stillThere_->SetInputEnabled(true);
}

// Carries out one page change in one of three ways: it lays the "Are you still there" screen over
// the page, resumes the paused page beneath that screen, or builds a new form and retires the old
// one. The caller keeps the page, though some of its fields are changed here. An exception is
// passed on after the barcodes and the change state have been put back.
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
    const quint32 totalStart = Ticks();
    std::unique_ptr<TVorlaneFrm> building;
    // Times under 5 ms count as not set and are replaced by the project's transition time.
    if (page->transtime < 5 && Project())
        page->transtime = Project()->transtime;

    // Every way out from here on runs this block once. The local form is still set only when a
    // change failed before handing it over, and the unfinished form is then freed here.
    auto exitLines = [&] {
        building_ = nullptr;
        LogDebug(999, QStringLiteral("Exited ShowPage()"));
        LogProfile(QStringLiteral("ShowProduct Total"), totalStart);
        if (building) {
            Log(999, QStringLiteral("WARNING: Screen0<>NIL"));
            building.reset();
            Log(999, QStringLiteral("WARNING: Screen0 Freed OK"));
        }
        // A page that could not load is followed by the next one through the usual timer. The
        // form's own error timer is stopped first, so the same fault does not ask for a change
        // twice.
        if (page_ && (page_->LoadErrorSeenAtShow() || page_->ErrorCloseNOW->isActive())) {
            page_->ErrorCloseNOW->stop();
            LogInfo(999, QStringLiteral("Page loading error, triggering next page"));
            ShowWelcomeScreenTimerTrigger->start();
        }
    };
    // Events are handled while a transition runs, so another change can be asked for in the middle
    // of this one. It is turned away here, as is any change while the player is out of order.
    if (!scope.MayBegin() || outOfOrder_) {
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
            // Turned on again at each way out after the change has begun; a path that forgot this
            // would leave the player deaf to triggers.
            s->BarcodesEnabled = true;
            exitLines();
            return;
        }
        // Listeners get the length found in wParam, and in lParam 1 if there is one; a result of
        // zero or less is sent as 0 and 0.
        if (s->CheckPageLen && msgPageMonitor_) {
            const int length = FindMaxPageLength(*page, s->Project.MediaFolder,
                                                 [this](int code, const QString& text) { Log(code, text); });
            Broadcast(msgPageMonitor_, length > 0 ? length : 0, length > 0 ? 1 : 0);
        }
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
        // There is something to resume only while the "Are you still there" screen lies over a
        // paused page.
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
        // Set after the leaving scripts have run, so those still see the old page's id and name,
        // and before the entry events, which see the new ones.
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
            // The entry events run before the form is built, so variables they set are already in
            // place when the items are made.
            Quietly([&] { PlayerVariables().Run(page->entryEvents, "On Entry"); });
            LogDebug(999, QStringLiteral("Page Change Step 7a"));
            // Measured only for the first page built; the difference after ShowPage() tells how
            // much memory a page takes.
            const std::size_t heapBeforePage = heapWarmed_ ? 0 : platform::HeapInUse();
            building = NewPageForm(*page, triggered);
            building_ = building.get();
            page->countdownTicks = s->nettimeout * 1000 / 250;
            LogDebug(999, QStringLiteral("Page Change Step 8"));
            const QString stopText = QStringLiteral("Stopping media on previous page (Page ID=%1 Page Name=%2 Display Time=%3)")
                                         .arg(page->id)
                                         .arg(page->title)
                                         .arg(page->time);
            // The new form keeps this text until it is replaced in its turn. It is logged then, as
            // the words about the previous page.
            building->SetStopText(stopText);
            LogDebug(999, QStringLiteral("Page Change Step 9"));
            // From here until the end of the change page_ is null and the old form belongs to this
            // local pointer, so plug-in commands go to the form being built.
            std::unique_ptr<TVorlaneFrm> old = std::move(page_);
            if (old) {
                old->SetClosing(true);
                LogInfo(999, old->StopText());
                LogDebug(999, QStringLiteral("Stopping Previous Page, showing new screen"));
                // With fast blanking the old page is only paused, since the new form takes it over
                // below. Otherwise its media are stopped now.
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
            const quint32 loadStart = Ticks();
            LogProfile(QStringLiteral("PageLoad Step 1"), loadStart);
            // The mute setting silences scheduled pages only. A page someone asked for gets the
            // normal volume.
            if (s->Mute) {
                if (scheduled)
                    s->MuteVolume();
                else
                    s->ApplyVolume();
            }
            notFromSchedule_ = !scheduled;
            LogDebug(999, QStringLiteral("Page Change Step 10: NormalPlay"));
            // The transition wait counts from here: building and preparing the page are part of it.
            QElapsedTimer sinceShow;
            sinceShow.start();
            // The transition starts from the page on screen.
            if (old && page->transin > 0 && page->transtime > 0)
                Quietly([&] {
                    // The picture has to be taken while the old form is still held here: the next
                    // step may give the form away. If grabbing fails, the page comes up without
                    // it.
                    building->SetOldPicture(old->grab().toImage());
                    building->SetTransitionHost(old.get());
                });
            // After this move the old form lives and ends with the new one. The pointer here is
            // null, so the check of the old page further down is skipped.
            if (old && s->UseFastBlanking)
                building->SetPreviousPage(std::move(old));
            ArmWatchdog();
            building->ShowPage();
            FitToDisplay(building.get());
            building->raise();
            building->activateWindow();
            LogProfile(QStringLiteral("PageLoad Step 2"), loadStart);
            if (!heapWarmed_) {
                heapWarmed_ = true;
                // Both values are unsigned, so the difference is taken only when the heap has
                // grown; otherwise the page counts as 0 bytes.
                const std::size_t heapAfterPage = platform::HeapInUse();
                WarmMemoryForNextChange(heapAfterPage > heapBeforePage ? heapAfterPage - heapBeforePage : 0);
            }
            // Armed again after the building and in each round of the wait below, so the
            // watchdog's time runs for one stage and not for the whole change.
            ArmWatchdog();
            if (page->transin > 0 && page->transtime > 0) {
                // The wait handles events as they come rather than sleeping between rounds, so the
                // transition's frame timer keeps the display's pace; the tick wakes it at least
                // every 10 ms.
                QTimer tick;
                tick.start(10);
                // The time is counted from before the page was built: with a transition of 1000 ms
                // and 400 ms of building, about 700 ms of waiting remain until 1100.
                while (sinceShow.elapsed() < page->transtime + 100) {
                    ArmWatchdog();
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                }
            }
            // A transition drawn in the old page's window ends with the new page on screen before
            // that window may go.
            Quietly([&] { building->CompleteHostedTransition(1000, [this] { ArmWatchdog(); }); });
            // Removed only now, so the question covers the old page until the new one is on
            // screen.
            RemoveStillThere();
            if (!building->LoadError())
                LogDebug(951, QStringLiteral("New page visible (Page ID=%1 Page Name=%2 Barcode=%3 Display Time=%4)")
                                  .arg(page->id)
                                  .arg(page->title, page->pageId)
                                  .arg(page->time));
            // Running and input are turned on last, so nobody can operate a page whose transition
            // is still going on.
            building->SetRunning(true);
            building->SetInputEnabled(true);
            if (old)
                TVorlaneFrm::CheckForOldPageErrors(old);
            LogDebug(999, QStringLiteral("Page Change Step 10: NormalPlay Ok"));
            // Hands the finished form over. The local pointer is then null, so the closing block
            // finds nothing to clean up.
            page_ = std::move(building);
            building_ = nullptr;
            LogProfile(QStringLiteral("PageLoad Step 3"), loadStart);
        }
        LogInfo(999, QStringLiteral("Show Page Complete"));
        scope.Finish();
        s->BarcodesEnabled = true;
    } catch (...) {
        // The state is put back before the exception goes on, so a caller can show another page
        // from its own handler.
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
    // Ten frames of four bytes a pixel: for 1920 by 1080 that is 10 x 8294400 = 82944000 bytes, on
    // top of the size of the page.
    constexpr std::size_t kTransitionFrames = 10;
    const std::size_t bytes =
        pageBytes + kTransitionFrames * std::size_t(display.width()) * std::size_t(display.height()) * 4;
    heapWarmer_ = std::make_unique<platform::HeapWarmer>(bytes);
}

// ---- faults ----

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

void TMainControl::FreeOOOScreen()
{
    if (OOODefault)
        OOODefault->hide();
    // The pointers are set to null after deleting, so this can be called when nothing was built,
    // or twice in a row.
    delete oooPicture_;
    oooPicture_ = nullptr;
    delete oooMovie_;
    oooMovie_ = nullptr;
}

// Makes either a movie or a picture, hidden. When no file is named, found or readable, both
// pointers stay null and ShowOOOScreen() falls back to the built-in panel.
void TMainControl::BuildOOOScreen()
{
    FreeOOOScreen();
    try {
        const QString file = Project() ? Project()->ooostr.trimmed() : QString();
        if (file.isEmpty())
            return;
        // The default project's picture is the program's own, in its "gfx" folder.
        const QString path = ProgramOrMediaFile(file, Settings()->Project.MediaFolder, Settings()->ProgramFolder);
        if (file.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive)) {
            // A looping movie stretched over the whole form, stopped until it is shown.
            if (path.isEmpty())
                return;
            oooMovie_ = new vln::flash::TShockwaveFlash(this);
            oooMovie_->hide();
            oooMovie_->setGeometry(rect());
            oooMovie_->Quality = Settings()->FlashQuality;
            oooMovie_->ScaleMode = 2;
            oooMovie_->Menu = false;
            oooMovie_->Loop = true;
            oooMovie_->SetPlaying(false);
            // A movie that cannot be set is deleted, so that the panel is shown and not an empty
            // movie window.
            if (oooMovie_->Movie() != path && !oooMovie_->SetMovie(path)) {
                delete oooMovie_;
                oooMovie_ = nullptr;
            }
            return;
        }
        QImage image;
        if (path.isEmpty() || !image.load(path))
            return;
        oooPicture_ = new QLabel(this);
        oooPicture_->setScaledContents(true);
        oooPicture_->setPixmap(QPixmap::fromImage(image));
        oooPicture_->setGeometry(rect());
        oooPicture_->hide();
    } catch (...) {
        FreeOOOScreen();
    }
}

void TMainControl::ShowOOOScreen()
{
    // Built afresh each time, so a file changed by a reload is picked up.
    BuildOOOScreen();
    if (oooMovie_) {
        oooMovie_->setGeometry(rect());
        oooMovie_->show();
        oooMovie_->raise();
        oooMovie_->Play();
        OOODefault->hide();
    } else if (oooPicture_) {
        oooPicture_->setGeometry(rect());
        oooPicture_->show();
        oooPicture_->raise();
        OOODefault->hide();
    } else {
        OOODefault->setGeometry(rect());
        OOODefault->show();
        OOODefault->raise();
    }
    show();
    raise();
}

void TMainControl::EnterOutOfOrder()
{
    tAppSettings* s = Settings();
    // Set before anything else: ShowProduct() and ShowWelcomeScreen() do nothing while it is set,
    // so no page can come up while the current one is being stopped.
    outOfOrder_ = true;
    if (s)
        s->BarcodesEnabled = false;
    FitToDisplay(this);
    SetInteractive(false);
    Log(759, QStringLiteral("Out of order"));
    Log(2, QStringLiteral("Out of order"));
    // Restarts the player after the given seconds (60 become 60000 ms), unless someone at the
    // screen asked for this state, which then lasts until it is ended. The last command is cleared
    // only after this test.
    if (s && s->OOORestart > 0 && !(lastCommand_ == 1 && lastCommandInteractive_)) {
        OOORestartTimer->setInterval(s->OOORestart * 1000);
        OOORestartTimer->start();
    }
    lastCommand_ = -1;
    // Entering again while already out of order keeps the first time, so the minutes logged later
    // cover the whole fault, and the other programs are told once.
    if (s && !s->wasooo) {
        s->oot = QDateTime::currentDateTime();
        s->wasooo = true;
        s->SaveSettings();
        Broadcast(msgOutOfOrder_, 0, 0);
    }
    if (page_) {
        // If stopping the page throws, it is tried once more. After a second failure the form is
        // freed below without a clean stop.
        for (int attempt = 0; attempt < 2 && page_; ++attempt) {
            try {
                page_->SetClosing(true);
                page_->StopMedia(true, true);
                page_->KillPage();
                page_.reset();
            } catch (...) {
            }
        }
        page_.reset();
    }
    ShowOOOScreen();
}

void TMainControl::RestartPlayer()
{
    OOORestartTimer->stop();
    // Without settings no restart is allowed. The code that comes back becomes the exit code of
    // the process.
    const int code = ::RestartPlayer(Settings() ? Settings()->NoRestart : true,
                                     [this](int c, const QString& t) { Log(c, t); });
    exitCode_ = code;
    EndProcess(code);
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
    // Returns to the default script, so a script chosen by a page does not survive a visit to this
    // screen.
    languageScript_.clear();
    pnlEngineerScreen->setGeometry(rect());
    BusyThing->setGeometry(0, pnlEngineerScreen->height() - 16, pnlEngineerScreen->width(), 16);
    pnlEngineerScreen->show();
    pnlEngineerScreen->raise();
    BusyThing->SetActive(true);
    // Lets the waiting panel be drawn before the slow steps below block the event loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    if (engineerOpen_)
        return;
    engineerOpen_ = true;
    SetInteractive(false);
    for (auto* form : {&page_, &stillThere_})
        Quietly([&] { FreePageForm(*form); });
    Quietly([&] {
        tPlayerLog log;
        FlushPluginCache(log);
    });
    auto password = std::make_unique<TfrmPassword>(s->escpass, this);
    // Taken away while the prompt and the settings are open, so a scanned code cannot bring up a
    // page behind them. It is put back only after the next page has been shown.
    const auto handler = s->BarcodeHandler;
    s->BarcodeHandler = nullptr;
    BusyThing->SetActive(false);
    bool allowed = true;
    if (s->escpassprotect)
        allowed = password->exec() == QDialog::Accepted;
    BroadcastHelperQuit();
    // Depending on the mode, either the given command runs while this form is hidden, or the
    // settings screen opens. A refused password, or a command mode without a command, does
    // neither, and the player carries on with the steps below.
    if (allowed && s->escmode && !s->esccmd.trimmed().isEmpty()) {
        hide();
        const QStringList words = platform::SplitCommandLine(s->esccmd);
        if (!words.isEmpty())
            LaunchProgram(words.first(), words.mid(1), true, true);
        show();
    } else if (allowed && !s->escmode) {
        s->ShowEngineerScreen();
    }
    StopHelpers();
    BusyThing->SetActive(true);
    if (s->CacheVLNs) {
        tPlayerLog log;
        CachePlugins(log);
    }
    ::StartHelpers(s->Project.HelpersFolder);
    tVorlaneProject* project = Project();
    // Shortens the transition to 10 ms for pages without a time of their own, so the player comes
    // back quickly. The project's value is restored after the page is shown.
    const int transitionTime = project ? project->transtime : 0;
    if (project)
        project->transtime = 10;
    // Cleared before ShowWelcomeScreen(), which would otherwise return without showing anything.
    outOfOrder_ = false;
    FitToDisplay(this);
    LoadScript();
    KeepFlashWarm();
    if (script_ && script_->Count() == 0)
        script_.reset();
    password.reset();
    LoadPlayerVariablesIni();
    lastCommand_ = -1;
    lastMasterPageKey_.clear();
    ShowWelcomeScreen();
    s->BarcodeHandler = handler;
    if (project)
        project->transtime = transitionTime;
    engineerOpen_ = false;
    pnlEngineerScreen->hide();
    BusyThing->SetActive(false);
}
