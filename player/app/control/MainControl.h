#pragma once
// The player's control form: a black 1 x 1 window behind the pages that runs the start-up, chooses
// every next page, changes pages, and holds the out-of-order state, restarts and the engineer screen.
// One concern per source: MainControl.cpp (creation, start-up, restart, engineer screen),
// ControlMessages.cpp (the messages it answers), MainControlPageChoice.cpp (the next page),
// MainControlPageChange.cpp (the page change) and MainControlOutOfOrder.cpp.
#include "player/app/choice/NextPageChoice.h"
#include "player/app/choice/PageChangeScope.h"
#include "player/app/startup/RunMode.h"

#include "platform/win/WinTypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {
class HeapWarmer;
class PrivateMemoryPeak;
}
namespace vln::flash {
class TShockwaveFlash;
}

class QLabel;
class QTimer;
class TGradientPanel;
class TWindowsWaitingGradient;
class TVorlaneFrm;
class TTools;
class tControlSplashSteps;
class tAppSettings;
class tFlatternedScript;
class tFlatScriptEnvironment;
class tPageShowDeathMonitor;
class tMouseMonitor;
class tPlayerCursor;
class tPageFeedSource;
class tRSSCacheSystem;
class tPlayerHost;
class tVorlaneProduct;
class tVorlaneProject;
class tVorlaneSession;
class TVorlaneLocalSync;
struct tPageFormHost;
namespace win {
class MessageWindow;
}
namespace platform {
class KeyboardHook;
}

// Messages the control form answers.
inline constexpr win::UINT kMsgOutOfOrder = 0x0400 + 12;     // 1036
inline constexpr win::UINT kMsgPreviewUp = 0x0400 + 20;      // 1044
inline constexpr win::UINT kMsgPageFinished = 0x0400 + 100;  // 1124
inline constexpr win::UINT kMsgStillThere = 0x0400 + 101;    // 1125
inline constexpr win::UINT kMsgReplayBarcode = 0x0400 + 102; // 1126
inline constexpr win::UINT kMsgEngineerScreen = 0x0400 + 200; // 1224
inline constexpr win::UINT kMsgPluginRightClick = 0x0400 + 2;  // 1026, a right click in a plug-in's window
inline constexpr win::UINT kMsgEscapeKey = 0x0400 + 3;       // 1027
// The lParam of an Escape that this program's keyboard hook saw (its wParam: the engineer screens
// opened by then); plug-ins and other programs send the message with 0.
inline constexpr win::LPARAM kEscapeFromKeyboard = 0x4B4559;
inline constexpr win::UINT kMsgNoEffect105 = 0x0400 + 105;   // 1129
inline constexpr win::UINT kMsgSaveScriptPosition = 0x0400 + 107;  // 1131
inline constexpr win::UINT kMsgControlCommand = 0x0400 + 108;      // 1132
inline constexpr win::UINT kMsgReloadOrQuit = 0x0400 + 302;        // 1326
inline constexpr win::UINT kMsgMouseActivity = 0x0400 + 332;       // 1356
inline constexpr win::UINT kMsgNoEffect400 = 0x0400 + 400;         // 1424
inline constexpr win::UINT kMsgMouseMonitoring = 0x0400 + 402;     // 1426

// A page form's link to the program-wide settings: its log, barcode queue, daily page time and
// the debug window.
tPageFormHost SettingsPageFormHost();
// The Toolbox of a script or project preview, commanding the control window: Close ends the
// preview, Skip Page shows the next page and Restart starts the script again.
std::unique_ptr<TTools> MakeControlPreviewToolbox(const tAppSettings& settings, win::HWND control);

class TMainControl : public QWidget, private tPageChoiceWorld, private tPageChangeEffects {
public:
    explicit TMainControl(const tRunRequest& request, QWidget* parent = nullptr);
    ~TMainControl() override;

    // The form creation: start-up through the splash and the first page. False when the program
    // must end without showing the control form (failed start-up, configuration-only run).
    bool FormCreate();

    win::HWND Handle() const;
    tAppSettings* Settings() const;
    tVorlaneProject* Project() const;
    TVorlaneFrm* PageOnScreen() const { return page_.get(); }
    bool OutOfOrder() const { return outOfOrder_; }
    bool EngineerScreenOpen() const { return engineerOpen_; }
    // Whether the page change in progress is to end at once: the process is ending, or the
    // engineer screen was asked for and waits for the change to end. Its waits give up then.
    bool ChangeCutShort() const { return engineerAsked_ || EndRequested(); }
    // The exit code the program ends with once the control form closes.
    int ExitCode() const { return exitCode_; }

    void ShowWelcomeScreen();
    // How long a page waits for a feed helper started again just before it.
    static constexpr int kFeedHelperStartMs = 5000;
    // Waits for the feed helper's window when started helpers include it.
    void AwaitRestartedFeedHelper(int started);
    bool LoadScript();
    // Whether the script loaded gives no lines at all (a file that is missing, empty or unreadable).
    bool ScriptHoldsNoLines() const;
    void ShowUnknownPage();
    void WMStillThere();
    void ShowTriggeredPage(const QString& code, bool replay);
    void TriggerCallback(const QString& code);
    void SetInteractive(bool on);
    bool HasMissingMedia(const tVorlaneProduct& page);
    QRect GetDisplayRect();
    // The form over the player's display (in the full-screen state where that is a whole screen).
    void FitToDisplay(QWidget* form);
    // The control form out of the way, as it stands while the pages cover the display.
    void PutAside();

    // The page change: the caller keeps the page, the page form gets a copy.
    void ShowProduct(tVorlaneProduct* page, bool triggered, bool resume, bool scheduled);
    void EnterOutOfOrder();
    void ShowEngineerScreen();
    // The engineer screen asked for (a message, Escape): it opens now, or after the page change
    // that runs.
    void AskForEngineerScreen();
    void RestartPlayer();

    // The routine behind the trigger timer, and the timer itself (tests drive both).
    void ShowWelcomeScreenTimerTriggerTimer();
    QTimer* ShowWelcomeScreenTimerTrigger = nullptr;
    QTimer* OOORestartTimer = nullptr;
    TGradientPanel* OOODefault = nullptr;
    TGradientPanel* pnlEngineerScreen = nullptr;

    // Ends the process: the event loop is asked to quit with this code. Asked during the start-up
    // (a stop signal, a quit message, a restart), before the main loop runs, the request is kept:
    // the start-up ends at its next step and the main loop never starts.
    static void EndProcess(int code);
    // Whether the end was asked for, with the code asked for.
    static bool EndRequested(int* code = nullptr);

    // The slave side of local sync: a page key from the local master.
    void SlaveJump(const QString& key, win::LPARAM lParam, qint64 masterTime, const QString& source, bool local);
    TVorlaneLocalSync* LocalSync() const { return localSync_.get(); }
    bool MouseMonitoring() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // start-up
    bool RunSplash();
    void StartupFromSplash();
    void RegisterMessages();
    void ResetState();
    void BackOfZOrderTimer();
    win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    friend class tControlSplashSteps;
    void Log(int code, const QString& text) override;
    void LogInfo(int code, const QString& text) override;

    // tPageChoiceWorld
    bool NextScriptPage() override;
    bool LoadPageByKey(const QString& key) override;
    bool UnknownPageFallback() override;
    bool ConnectionLost() override;
    QString LostServer() override;
    void AddToolboxLine(const QString& text) override;

    // tPageChangeEffects
    void BroadcastTransition(bool active) override;
    void SetHighPriority(bool high) override;
    void ArmWatchdog() override;
    void DisarmWatchdog() override;

    // The work of the player while a statement waits for a silent server: the page on screen
    // plays on (timers, painting, media), input waits; everything that would change the page,
    // start another statement or take the form down is held until the statement is over.
    void PlayWhileDatabaseWaits();
    bool WaitingForDatabase() const { return databaseWaits_ > 0; }
    // Asks again after a moment when a statement waits; true when it was put off.
    bool PutOffWhileDatabaseWaits(std::function<void()> again);
    void LogDebug(int code, const QString& text);
    void LogProfile(const QString& label, quint32 startTick);
    tVorlaneSession* Session() const;
    std::unique_ptr<tVorlaneProduct> LoadPage(const QString& key);
    std::unique_ptr<tVorlaneProduct> MakeFullScreenPage(const QString& title, const QString& key);
    std::unique_ptr<tVorlaneProduct> BuildUnknownPage();
    std::unique_ptr<tVorlaneProduct> BuildTitlePage(const tPageChoice& choice);
    std::unique_ptr<TVorlaneFrm> NewPageForm(tVorlaneProduct& page, bool triggered);
    tPageFormHost PageFormHost();
    void RemoveStillThere();
    void ShowStillThere(tVorlaneProduct& page);
    bool CheckResources();
    void BroadcastPageKey(const QString& key);
    void PruneLogs();
    void FreePageForm(std::unique_ptr<TVorlaneFrm>& form);
    void ShowOOOScreen();
    void BuildOOOScreen();
    void FreeOOOScreen();
    // Takes the page on screen down for the out-of-order screen (a failing step is tried once more).
    void KillPageForOutOfOrder();
    void KeepOutOfOrderOverNewPage();
    void KeepFlashWarm();
    // The engineer screen's "Please Wait..." cover over the whole display, drawn at once.
    void ShowEngineerCover();
    void RepaintEngineerCover();
    // Touches, once the first page is built, the memory the next page changes will build in.
    void WarmMemoryForNextChange(std::size_t pageBytes);
    void Broadcast(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    void PostToSelf(win::UINT message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);
    void SendPreviewUp();
    void InstallLanguageHooks();
    // Control messages from other programs.
    win::LRESULT WMCopyData(win::WPARAM sender, const win::COPYDATASTRUCT* block);
    win::LRESULT WMRemoteQuery(win::WPARAM query, win::LPARAM lParam);
    void WMControlCommand(win::WPARAM wParam, win::LPARAM lParam);
    void WMReloadOrQuit(win::WPARAM wParam, win::LPARAM lParam);
    void LeaveOutOfOrder();
    void QuitNow();
    // A command for the page on screen as a plug-in without a handle sends it.
    void SendPageCommand(const QString& command, const QString& arguments);
    TVorlaneFrm* CommandTarget() const;
    // The player's copy of the feeds, and the variable language's feed tokens reading it.
    void StartRssCache();
    // Shows the local master's jump held in masterJump_ once no page change runs.
    void CarryOutMasterJump();
    void ForgetMasterJumps();

    tRunRequest request_;
    std::unique_ptr<win::MessageWindow> window_;
    std::unique_ptr<platform::KeyboardHook> escapeHook_;
    std::unique_ptr<tPageChangeState> changeState_;
    std::unique_ptr<tControlSplashSteps> splashSteps_;
    // The player's copy of the feeds, read by every page; made while the player starts up.
    std::unique_ptr<tRSSCacheSystem> rssCache_;
    std::unique_ptr<tPageFeedSource> rssFeedSource_;
    std::unique_ptr<TVorlaneFrm> page_;
    std::unique_ptr<TVorlaneFrm> stillThere_;
    std::unique_ptr<tPageShowDeathMonitor> watchdog_;
    std::unique_ptr<tFlatternedScript> script_;
    std::unique_ptr<tFlatScriptEnvironment> scriptEnvironment_;
    std::unique_ptr<tVorlaneProduct> chosen_;
    std::unique_ptr<TTools> toolbox_;
    std::unique_ptr<tPlayerCursor> cursor_;
    std::unique_ptr<TVorlaneLocalSync> localSync_;
    std::unique_ptr<tMouseMonitor> mouseMonitor_;
    TVorlaneFrm* building_ = nullptr;  // the page form under construction during a page change
    bool feedsAwaited_ = false;
    // Whether the memory of the first page change after the start was warmed for the next one.
    bool heapWarmed_ = false;
    // Touches that memory meanwhile; freed when the next change begins.
    std::unique_ptr<platform::HeapWarmer> heapWarmer_;
    // The most memory of its own the player has held, for the memory limit.
    std::unique_ptr<platform::PrivateMemoryPeak> memoryPeak_;
    class TfrmSplash* splash_ = nullptr;
    // The splash after a good start, until the first page has drawn and it has faded out.
    std::unique_ptr<class TfrmSplash> leavingSplash_;
    TWindowsWaitingGradient* BusyThing = nullptr;
    QLabel* oooPicture_ = nullptr;
    vln::flash::TShockwaveFlash* oooMovie_ = nullptr;  // the out-of-order movie, a child
    tPlayerHost* host_ = nullptr;  // owned by the settings

    win::UINT msgPageTransition_ = 0, msgRemoteViewer_ = 0, msgOutOfOrder_ = 0, msgNotOutOfOrder_ = 0,
              msgPlayerPage_ = 0, msgPageMonitor_ = 0;
    QString currentPageKey_;
    QString lastBarcode_;
    QString lastMasterPageKey_;
    // A jump from the local master waiting for the page change in progress to end, and the timer
    // that tries it again meanwhile.
    QString masterJump_;
    QString masterJumpSource_;
    QTimer* masterJumpTimer_ = nullptr;
    static constexpr int kMasterJumpRetryMs = 20;
    // Set while a jump from the local master is being shown.
    bool showingMasterJump_ = false;
    QString languageScript_;
    bool outOfOrder_ = false;
    bool reloadPending_ = false;
    bool quitWhenNotInteractive_ = false;
    bool scriptChangePending_ = false;
    bool interactive_ = true;
    bool firstInteractiveCall_ = true;
    bool notFromSchedule_ = false;
    bool dynamicScript_ = false;
    bool pageShown_ = false;
    bool scheduledShown_ = false;
    bool engineerOpen_ = false;
    // How many times the engineer screen has opened.
    win::WPARAM engineerOpenings_ = 0;
    // The engineer screen was asked for during a page change: it opens once the change has ended,
    // on the page it brought, as between changes.
    bool engineerAsked_ = false;
    // Set while the engineer screen is open, up to the page it shows as it closes: no page change
    // begins meanwhile.
    bool pagesHeld_ = false;
    // Set once the form is being taken down: its window answers only what helpers still log.
    bool ending_ = false;
    // A run that shows the engineer settings only ("SHOWCONFIG"): nothing may start playing.
    bool settingsOnly_ = false;
    int databaseWaits_ = 0;  // depth of PlayWhileDatabaseWaits
    int lastCommand_ = -1;
    bool lastCommandInteractive_ = false;
    qint64 pageShownAt_ = 0;
    qint64 scheduledShownAt_ = 0;
    quint32 interactiveSince_ = 0;
    int errorPagesInARow_ = 0;
    // The wall clock when the player started, and how long it has run since by a clock nobody
    // sets: old logs are measured against them (OldLogFiles.h).
    QDateTime startedUtc_;
    QElapsedTimer running_;
    qint64 lastPruneMs_ = -1;  // running_ at the last pruning; -1: none yet
    int exitCode_ = 0;
};
