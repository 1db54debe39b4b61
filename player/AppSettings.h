#pragma once
// The player's single settings object: the settings file "vorlane.ini", the player's registry
// values, the play counts of "camid.dat", the daily page time, the active project and the front
// door of all logging in the player. One concern per source: AppSettings.cpp (the object, the
// project, registry values, play counts, barcodes), AppSettingsFile.cpp (the settings file) and
// AppSettingsLog.cpp (logging and remote debugging); the command line's switches are in
// PlayerSwitches.h.

#include "core/net/OtherProtocol.h"
#include "player/DebugWindow.h"
#include "player/PlayerLog.h"
#include "player/PlayerSwitches.h"
#include "text/StdLogFiles.h"

#include <QDateTime>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QTimer;
class QTcpServer;
class QTcpSocket;

namespace platform {
class IniFile;
}

// The external trigger modes as the player keeps them (the settings file numbers them otherwise).
enum class tTriggerMode { None = 0, Keyboard = 1, SerialPort = 2, TcpIpPort = 3 };

// What the player needs to know of the active project.
struct tActiveProject {
    int ID = 0;
    QString Guid;
    QString Name;
    QString MediaFolder;    // each with a trailing "\"
    QString ScriptsFolder;
    QString HelpersFolder;
    int StartupMode = 0;
    QString StartupValue;
    QString ScanSound;
    bool ScanSoundOnPageChange = false;
    // The out-of-order picture and the replacements for unknown pages and "Are you still
    // there", with their display times in seconds, and the transition time in milliseconds.
    QString OutOfOrderFile;
    int NoPageMode = 0;
    QString NoPageValue;
    int StillThereMode = 0;
    QString StillThereValue;
    int PageNotFoundTime = 0;
    int StillThereTime = 0;
    int TransitionTime = 0;
};

// The parts of other subsystems the settings drive: the database, the project model, the
// external-trigger reader, the master volume and the desktop. The player's start-up installs the
// real ones; the defaults do nothing and succeed, so the settings work on their own in tests.
class tAppSettingsHost {
public:
    virtual ~tAppSettingsHost();
    // Checks (and installs when needed) the database; false with the reason on failure.
    virtual bool CheckDatabase(const QString& server, const QString& user, const QString& password, QString& reason);
    virtual void OpenSessions(const QString& server, const QString& user, const QString& password);
    virtual void CloseSessions();
    // Loads a project by id into project; false with the reason, and connectionLost set when the
    // database link was lost.
    virtual bool LoadProject(int id, tActiveProject& project, QString& reason, bool& connectionLost);
    // The session's default project; false when there is none.
    virtual bool LoadDefaultProject(tActiveProject& project, QString& reason);
    // Stores a new project (the default one made when none can be loaded); false on failure.
    virtual bool SaveProject(tActiveProject& project);
    // Switches the external-trigger reader (a TCP reader listens on tcpAddress); false when the
    // reader refuses the mode.
    virtual bool SetTriggerMode(tTriggerMode mode, int port, const QString& tcpAddress);
    virtual void EnableTrigger(bool enabled);
    virtual void SetMasterVolume(int left, int right);
    virtual void DisableDesktopComposition();
    // Posts a message to the control form's window.
    virtual void PostToControlWindow(quint32 windowHandle, quint32 message);
    // Plays a sound file once in the background (the file's path, as the file system names it).
    virtual void PlaySoundAsync(const QString& file);
    // The screen rectangle's size, for the window override defaults.
    virtual QSize ScreenSize();
};

// The values of the settings file, each initialised to its default. A field has the name of its
// key where C++ allows.
struct tSettingsValues {
    int project = 0;
    int newprojectid = 0;
    bool LowQualityGifMode = true;
    bool ResetScriptPosition = false;
    int PageErrorTimeout = 30000;
    QDateTime oot;
    bool wasooo = false;
    int BarcodeBlock = 3000;
    bool TransQuality = false;
    bool Percent50Allowed = true;
    int SlipBehind = 200;
    int SlipFor = 200;
    bool DisableAero = true;
    int MaxPageErrorsInARow = 100;
    bool allscreens = false;
    int OverrideWidth = 0;
    int OverrideHeight = 0;
    bool qtactivex = true;
    bool UseRemoteDebugging = false;
    int RemoteDebuggingPort = 9000;
    // The address the remote debugging listener binds to: this machine only unless set otherwise.
    QString RemoteDebuggingAddress = QStringLiteral("127.0.0.1");
    // The address the TCP trigger listens on: every local address, as a scanner on the network
    // needs; "127.0.0.1" keeps it to this machine.
    QString barcodeaddresstcp = QStringLiteral("0.0.0.0");
    bool ShowCountdown = false;
    bool LocalSyncEnabled = false;
    bool LocalSyncMaster = false;
    bool SmartSync = true;
    int SmartSyncValue = 4;
    int SmartAhead = 500;
    int SyncPulse = 1;
    int screen = 0;
    QString Location;
    QString mysqlserver = QStringLiteral("localhost");
    QString mysqluser = QStringLiteral("root");
    QString mysqlpass;  // a secret: never logged, masked on screen
    int MaxCacheMem = 25;
    bool escmode = false;
    QString esccmd;
    int barcodeport = 1;
    int barcodeporttcp = 19620;
    int nettimeout = 6;
    int MaxInstances = 1;
    int FlashQuality = 1;
    bool AntiAliasedShapes = true;
    int dshowVMR = 0;
    bool Threadded = true;
    bool HighQualityTransitions = true;
    bool AutoUpdateVariableText = true;
    bool UseFastBlanking = false;
    int SyncPauseTime = 300;
    int logginglevel = 0;
    bool UseVSYNC = false;
    bool CacheVLNs = true;
    QString escpass;  // a secret: never logged, masked on screen
    bool escpassprotect = false;
    bool CheckPageLen = false;
    int VolumeLeft = 255;   // key "left" of section "volume"
    int VolumeRight = 255;  // key "right" of section "volume"
    int Group = 1;
    int Mode = 0;
    bool Mute = false;
    int fastresize = 1;
    tTriggerMode TriggerMode = tTriggerMode::None;  // key "barreader"
    // Section "override": WindowOverride is "Enabled"; Right and Bottom follow from Width and Height.
    bool WindowOverride = false;
    int OverrideLeft = 0, OverrideTop = 0, OverrideRight = 0, OverrideBottom = 0;
    bool NoEscape = false;
    bool ShowCursor = false;
    int OOORestart = 10;
    bool NoRestart = true;
    int StartupDelay = 0;
    int MaxMem = 500;

};

class tAppSettings : public tSettingsValues {
public:
    using LogCallbackFn = std::function<void(int code, const QString& text)>;
    using BarcodeHandlerFn = std::function<void(const QString& text)>;
    using ClockFn = std::function<QDateTime()>;

    tAppSettings(LogCallbackFn logCallback, std::unique_ptr<tAppSettingsHost> host = nullptr);
    ~tAppSettings();
    tAppSettings(const tAppSettings&) = delete;
    tAppSettings& operator=(const tAppSettings&) = delete;

    // The creation steps: log file, settings, location line. Exceptions end here as code 0.
    void Create();
    void LoadSettings(bool atCreation);
    // Writes the settings file in one replace; false (logged, and the reason in error when given)
    // when it could not be written, which then keeps what it held.
    bool SaveSettings(QString* error = nullptr);
    int LoadProject();
    bool ApplyTriggerMode();
    void ApplyVolume();
    void MuteVolume();
    int GetVolumeLeftPercent() const;
    int GetVolumeRightPercent() const;
    void SetVolumeLeftPercent(int percent);
    void SetVolumeRightPercent(int percent);

    void SaveScriptPosition(qint64 position);
    qint64 LoadScriptPosition();
    void AddUptime(qint64 milliseconds);

    int ReadPlayCount(const QString& lineID);
    int IncrementPlayCount(const QString& lineID);
    void PrunePlayCounts();

    void Log(int code, const QString& text);
    void LogAt(int code, const QString& text, const QDateTime& utc);
    void LogDebug(int code, const QString& text);
    void LogVerbose(int code, const QString& text);
    void LogTiming(const QString& label, quint32 startTick);
    // These four routines for the services that take a player log (they write through this object).
    tPlayerLog LogRoutines();
    bool LoggingEnabled() const { return loggingEnabled; }

    void StartRemoteDebugging();
    // The port the remote debugging listener got (0 when it is not listening).
    quint16 RemoteDebuggingListenPort() const;
    // A web page can make a browser connect to the remote debugging port (a WebSocket, a fetch,
    // plain or over TLS), and any program can connect to it: a newcomer becomes the session, and
    // so ends the one before it, only once it has stayed connected this long sending nothing but
    // what a terminal sends (telnet's negotiation, typed keys; core/net/OtherProtocol.h). Any
    // other is refused and logged; the first kToldRemoteRefusals refusals in a row are logged
    // one by one. At most kMaxRemoteNewcomers wait at once; the one waiting longest gives its
    // place to the next.
    static constexpr int kRemoteNewcomerGraceMs = 2000;
    static constexpr int kToldRemoteRefusals = tRefusalTally::kTold;
    static constexpr int kMaxRemoteNewcomers = 8;

    void HandleBarcode(const QString& text, bool repeatCheck);
    void HandleBarcodeFromReader(const QString& text);
    void QueueBarcode(const QString& text, bool repeatCheck);
    // The project's scan sound as a path of this file system; empty when the project has none.
    QString ScanSoundFile() const;

    QStringList RecentLogLines() const;
    QString SettingsFileName() const;

    // The engineer settings form: false in script preview (nothing is shown) and when OK was
    // chosen but the trigger mode could not be applied, else true. On OK the settings are saved
    // and reloaded.
    bool ShowEngineerScreen();
    // The form lives in a library above this one; the program installs it. It copies the settings
    // in, shows itself modally and copies them back on OK, answering whether OK was chosen.
    using EngineerFormFn = std::function<bool(tAppSettings& settings)>;
    static void SetEngineerForm(EngineerFormFn form);
    tAppSettingsHost& Host() { return *host; }

    // ---- fields that are not settings keys ----
    QString ProgramFolder;  // with a trailing "/"
    QString LastBarcode;
    quint32 LastBarcodeTick = 0;
    LogCallbackFn LogCallback;
    bool BarcodesEnabled = true;
    bool SuppressScanSound = false;
    tActiveProject Project;
    bool ProjectLoaded = false;
    std::unique_ptr<platform::IniFile> PlayCounts;
    std::unique_ptr<tLogFile> LogFile;
    quint32 ControlWindow = 0;
    bool StartupError = false;
    QString StartupErrorText;
    BarcodeHandlerFn BarcodeHandler;
    int ProjectID = 0;
    bool SilentStart = false;
    bool ScriptPreviewMode = false;
    bool PreviewMode = false;
    bool ProjectPreviewMode = false;
    quint32 PreviewHandle = 0;
    bool ShowDebugWindow = false;
    // The open debug window; null while none is open.
    tDebugWindow* DebugWindow() const { return debugWindow.get(); }
    // Takes the window over (a window already open is freed).
    void SetDebugWindow(std::unique_ptr<tDebugWindow> window);
    void FreeDebugWindow();
    // The error flag and last error text of the variable language ("_errorhappened", "_lasterror").
    bool ErrorHappened = false;
    QString LastError;

    // One key of the settings file and the field that holds it.
    struct Key {
        const char* name;
        const char* section;
        std::variant<bool tSettingsValues::*, int tSettingsValues::*, QString tSettingsValues::*, QDateTime tSettingsValues::*,
                     tTriggerMode tSettingsValues::*>
            field;
    };
    // The keys read by every load, in the order they are read.
    static const std::vector<Key>& LoadedKeys();
    // The keys written by SaveSettings, in the order they are written.
    static const std::vector<Key>& SavedKeys();
    // The keys read only when the settings are loaded at creation.
    static const std::vector<Key>& StartOnlyKeys();
    // The keys that a save writes only into a file that lacks them (see SaveSettings).
    static const std::vector<Key>& UnsavedKeys();
    // A key's value as the settings file writes it (before any quoting).
    static QString KeyText(const tSettingsValues& values, const Key& key);
    // Names of settings whose values are secrets.
    static bool IsSecretKey(const QString& name);

    // For tests and for the start-up: the command line the switches are read from, and the clock.
    static void SetCommandLine(const QStringList& arguments);
    static QStringList CommandLine();
    static void SetClock(ClockFn clock);
    static QDateTime UtcTime();
    // A line of the start-up written before the settings exist (the renderer probe, a splash
    // placed on no monitor): it waits with its time for the log, and is written when the log
    // opens at the first load when the logging level asks for it (0 every line, 1 small debug, 3
    // full debug). Debug lines come with their "DEBUG: " already.
    static void KeepStartupLine(int code, const QString& text, int level = 0);

private:
    void ReadKey(platform::IniFile& ini, const Key& key);
    // Every key of LoadedKeys, brought into range; notes them as the values last read.
    void ReadLoadedKeys(platform::IniFile& ini, bool atCreation);
    void WriteKey(platform::IniFile& ini, const Key& key, const tSettingsValues& values);
    void WriteLocationLine();
    void RouteLine(int code, const QString& text, const QDateTime* given);
    // Lines of the settings' own (user-interface) thread go everywhere at once; others are
    // written to the file at once and shown and sent from that thread.
    bool OnOwnThread() const;
    void RouteLineFromThread(int code, const QString& text, const QDateTime& utc, bool timeGiven);
    void ShowLine(int code, const QString& text, const QDateTime& utc, bool remote);
    void SendRemoteLine(int code, const QString& text);
    void AcceptRemoteSession();
    void HearRemoteNewcomer(QTcpSocket* socket);
    void RefuseRemoteNewcomer(QTcpSocket* socket, const tOtherProtocol& what);
    void StartRemoteSession(QTcpSocket* socket);
    void DropRemoteNewcomer(QTcpSocket* socket);
    void EnableLogging();
    // A debug line of the settings load, which runs before the log opens at the first load: it
    // waits for the log then, with its time, among the start-up's kept lines, rather than be lost.
    void LogDebugKept(int code, const QString& text);
    // Logs the first of a run of failed writes of the play counts.
    void PlayCountsSaved(bool saved);

    std::unique_ptr<tAppSettingsHost> host;
    // The values as the settings file gave them at the last load that could read it, before the
    // command line's switches: what a save writes for a key the file has lost.
    tSettingsValues readValues_;
    bool playCountsUnsaved_ = false;
    std::atomic<bool> loggingEnabled{false};
    struct PendingLine {
        int code;
        QString text;
        QDateTime utc;
        int level = 0;  // the logging level the line is written at
    };
    static std::vector<PendingLine>& StartupLines();
    std::vector<PendingLine> pending;
    std::unique_ptr<QObject> context;  // parent of the timer and sockets
    QTimer* barcodeTimer = nullptr;
    QString queuedBarcode;
    bool queuedBarcodeRepeatCheck = false;
    QTcpServer* debugListener = nullptr;
    QTcpSocket* debugSession = nullptr;
    struct RemoteNewcomer {
        QTcpSocket* socket = nullptr;
        QString peer;          // read at once: a closed connection names none
        tTerminalInput heard;  // what it sent so far, judged as it comes
    };
    std::vector<RemoteNewcomer> debugNewcomers;
    // The newcomer on that connection; debugNewcomers.end() when it is none.
    std::vector<RemoteNewcomer>::iterator FindRemoteNewcomer(const QTcpSocket* socket);
    tRefusalTally debugRefusals;  // newcomers refused since the last session started
    std::unique_ptr<tDebugWindow> debugWindow;
};

// The rectangle the player's pages cover: the window override when it is on, else the screen the
// settings name, or every screen together with "allscreens"; 1024 x 768 without a screen.
QRect PlayerDisplayRect(const tSettingsValues* settings);

// The process-wide settings object.
tAppSettings* AppSettings();
// Milliseconds since the system started, wrapping at 32 bits (the start tick of LogTiming).
quint32 PlayerTickCount();
// Creates and loads the process-wide instance unless it exists.
tAppSettings* CreateAppSettings(tAppSettings::LogCallbackFn logCallback, void* splash = nullptr,
                                std::unique_ptr<tAppSettingsHost> host = nullptr);
// Frees the process-wide instance (the program's end).
void FreeAppSettings();

// How many players this desktop may run at once: the settings file's "MaxInstances", at least
// 2 with the local sync switches. Read without the settings object, before anything is started.
int ConfiguredMaxInstances();
// The player's log file ("logs" beside the program), as the settings object opens it.
std::unique_ptr<tLogFile> OpenPlayerLog();
