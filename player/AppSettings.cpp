/*
 * Runs the player's settings object: one process-wide instance that loads the settings and the
 * active project, writes the log, and passes volume, trigger and sound requests to a replaceable
 * host. CreateAppSettings puts the instance in its slot and then calls Create, which opens the log
 * before loading the settings so that problems can be told there. Scanned text goes through
 * HandleBarcode, which drops quick repeats, to BarcodeHandler. Script position and daily uptime
 * are kept in the registry and play counts in an ini file of their own, with dates taken from
 * UtcTime.
 */
#include "player/AppSettings.h"

#include "core/lang/AdvancedEvents.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/gui/MessageBox.h"
#include "platform/process/Process.h"
#include "platform/settings/Registry.h"
#include "platform/settings/SettingsProblems.h"
#include "platform/win/MulDiv.h"
#include "scripts/VorlaneScriptEngine.h"
#include "text/DatetimeCalc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const QString kPellomarKey = QStringLiteral("Software\\Quenlow\\Pellomar");

std::unique_ptr<tAppSettings>& InstanceSlot()
{
    static std::unique_ptr<tAppSettings> instance;
    return instance;
}

tAppSettings::ClockFn& ClockSlot()
{
    static tAppSettings::ClockFn clock;
    return clock;
}

}  // namespace

quint32 PlayerTickCount()
{
    return lang::LanguageEnvironment().TickCount();
}

namespace {

// The 8-byte start moment is a day count (days since 30 December 1899, the time as the fraction)
// of the UTC date and time.
double ToDays(const QDateTime& utc)
{
    return DateTimeToDays(utc.toUTC());
}

QDateTime FromDays(double days)
{
    // The bits come from the registry and may hold anything. 3.0e6 days is a little over 8,200
    // years either way; beyond that, or for NaN and infinity, the caller gets an invalid date to
    // test for.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    QDateTime when = DaysToDateTime(days);
    // Labels the date and time as UTC without shifting the clock reading, which matches ToDays,
    // where the UTC reading was stored.
    when.setTimeSpec(Qt::UTC);
    return when;
}

QString TriggerModeName(tTriggerMode mode)
{
    switch (mode) {
    case tTriggerMode::None: return QStringLiteral("None");
    case tTriggerMode::Keyboard: return QStringLiteral("Keyboard");
    case tTriggerMode::SerialPort: return QStringLiteral("Serial Port");
    case tTriggerMode::TcpIpPort: return QStringLiteral("TCP/IP Port");
    }
    return QString();
}

}  // namespace

// ---- the host's defaults ----

tAppSettingsHost::~tAppSettingsHost() = default;
tDebugWindow::~tDebugWindow() = default;
bool tAppSettingsHost::CheckDatabase(const QString&, const QString&, const QString&, QString&) { return true; }
void tAppSettingsHost::OpenSessions(const QString&, const QString&, const QString&) {}
void tAppSettingsHost::CloseSessions() {}
// With a host that overrides neither load, both fail and tAppSettings::LoadProject ends at its
// built-in project. The connection flag is left alone, so this failure does not count as a lost
// connection.
bool tAppSettingsHost::LoadProject(int, tActiveProject&, QString& reason, bool&)
{
    reason = QStringLiteral("No project store");
    return false;
}
bool tAppSettingsHost::LoadDefaultProject(tActiveProject&, QString& reason)
{
    reason = QStringLiteral("No project store");
    return false;
}
bool tAppSettingsHost::SaveProject(tActiveProject&) { return true; }
bool tAppSettingsHost::SetTriggerMode(tTriggerMode, int, const QString&) { return true; }
void tAppSettingsHost::EnableTrigger(bool) {}
void tAppSettingsHost::SetMasterVolume(int, int) {}
void tAppSettingsHost::DisableDesktopComposition() {}
void tAppSettingsHost::PostToControlWindow(quint32, quint32) {}
void tAppSettingsHost::PlaySoundAsync(const QString&) {}
QSize tAppSettingsHost::ScreenSize()
{
    // A process with only a QCoreApplication has no screens to ask; the empty size says so.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return QSize();
    return QGuiApplication::primaryScreen()->geometry().size();
}

// ---- the clock ----

void tAppSettings::SetClock(ClockFn clock)
{
    ClockSlot() = std::move(clock);
}

QDateTime tAppSettings::UtcTime()
{
    // An installed clock replaces the system time for everything that dates through here: log
    // lines, uptime and play counts. It may return local time, as the result is converted.
    return ClockSlot() ? ClockSlot()().toUTC() : UtcNow();
}

namespace {

tAppSettings::EngineerFormFn& EngineerFormSlot()
{
    static tAppSettings::EngineerFormFn form;
    return form;
}

}  // namespace

void tAppSettings::SetEngineerForm(EngineerFormFn form)
{
    EngineerFormSlot() = std::move(form);
}

// Returns false in script preview or when the new trigger mode could not be set. A form that was
// cancelled, or that was not installed, gives true and leaves the settings as they were.
bool tAppSettings::ShowEngineerScreen()
{
    if (ScriptPreviewMode)
        return false;
    bool result = true;
    if (EngineerFormSlot() && EngineerFormSlot()(*this)) {
        result = ApplyTriggerMode();
        // The engineer who pressed OK is at the screen: a save that failed is told there, not only
        // in the log, above whatever stays on top of the screen.
        QString error;
        if (!SaveSettings(&error))
            platform::MessageBox(nullptr,
                                 QStringLiteral("The settings could not be saved: the player uses them until it "
                                                "restarts, then the last saved ones.\n\n") + error,
                                 QStringLiteral("Vorlane Settings"),
                                 platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
        // Runs after the save, whether or not it worked.
        LoadSettings(false);
    }
    StartRemoteDebugging();
    return result;
}

std::unique_ptr<tLogFile> OpenPlayerLog()
{
    return std::make_unique<tLogFile>(platform::LogFolder(), QStringLiteral("vorlane"), 1024,
                                      true, false, false, [] { return tAppSettings::UtcTime(); });
}

// ---- the object ----

tAppSettings::tAppSettings(LogCallbackFn logCallback, std::unique_ptr<tAppSettingsHost> hostObject)
    : LogCallback(std::move(logCallback)), host(hostObject ? std::move(hostObject) : std::make_unique<tAppSettingsHost>()),
      context(std::make_unique<QObject>())
{
    barcodeTimer = new QTimer(context.get());
    barcodeTimer->setSingleShot(true);
    barcodeTimer->setInterval(1);
    QObject::connect(barcodeTimer, &QTimer::timeout, context.get(), [this] {
        // Runs from the event loop about a millisecond after QueueBarcode, so the code that queued
        // the barcode has returned before the handler acts on it.
        barcodeTimer->stop();
        // HandleBarcode has no parameter for the sound, so the flag carries the project's choice
        // for this one call and is cleared afterwards; scans from the reader then sound as usual.
        SuppressScanSound = !Project.ScanSoundOnPageChange;
        HandleBarcode(queuedBarcode, queuedBarcodeRepeatCheck);
        SuppressScanSound = false;
    });
    debugListener = new QTcpServer(context.get());
    // The context object is the receiver here and the parent of both the timer and the listener,
    // so deleting it cuts the connections and removes both.
    QObject::connect(debugListener, &QTcpServer::newConnection, context.get(), [this] { AcceptRemoteSession(); });
    // What the start-up said before these settings existed waits for their log, first.
    pending.swap(StartupLines());
    ProgramFolder = platform::ExeFolder();
    PlayCounts = std::make_unique<platform::IniFile>(ProgramFolder + QStringLiteral("camid.dat"));
}

tAppSettings::~tAppSettings()
{
    platform::SetSettingsProblemHandler(nullptr);
    FreeDebugWindow();
    // A destructor is noexcept by default: an exception from the host that left it would end the
    // process.
    try {
        host->EnableTrigger(false);
        host->CloseSessions();
    } catch (...) {
    }
    // The timer and listener callbacks capture this, so they must go before the members they use
    // are destroyed.
    context.reset();
}

QString tAppSettings::SettingsFileName() const
{
    return GetSettingsFileName();
}

void tAppSettings::Create()
{
    try {
        LogFile = OpenPlayerLog();
        // Each new log file starts with the location line, so a single file tells which
        // installation it came from.
        LogFile->SetNewFileCallback([this](tLogFile&) { WriteLocationLine(); }, this);
        // Settings files that cannot be read (this one's, the registry's) are told in the log
        // too, those found before it was open included.
        platform::SetSettingsProblemHandler([](const QString& text) {
            // Looks the instance up on each call instead of capturing this, and does nothing when
            // there is none.
            if (tAppSettings* settings = AppSettings())
                settings->Log(0, text);
        });
        Log(920, QStringLiteral("Creating External Trigger Session"));
        Log(920, QStringLiteral("Loading System Settings"));
        SilentStart = HasSwitch(QStringLiteral("SILENTSTART"));
        // A settings file named on the command line that is not taken must not pass unseen: the
        // player would run on other settings than the ones its starter chose.
        const QString refused = RefusedSettingsFileName();
        if (!refused.isEmpty())
            Log(0, QStringLiteral("The settings file \"%1\" given after /INIFILE= is refused: it may only name a file "
                                  "of the program folder; \"%2\" is used")
                       .arg(refused, SettingsFileName()));
        LoadSettings(true);
        // Applied after LoadSettings, so that this load cannot overwrite what the command line
        // asked for.
        if (HasSwitch(QStringLiteral("NOESCAPE")))
            NoEscape = true;
        if (HasSwitch(QStringLiteral("SHOWCURSOR")))
            ShowCursor = true;
        if (DisableAero)
            host->DisableDesktopComposition();
        WriteLocationLine();
        Log(920, QStringLiteral("Application Settings Loaded Sucessfully"));
        host->EnableTrigger(true);
    } catch (const std::exception& e) {
        // Turns logging on first, as the failure may have come before the settings that control it
        // were loaded.
        EnableLogging();
        Log(0, QStringLiteral("Exception during startup: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        EnableLogging();
        Log(0, QStringLiteral("Exception during startup: unknown error"));
    }
}

void tAppSettings::WriteLocationLine()
{
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(kPellomarKey)) {
        // A missing value counts as decommissioned, so only an explicit false lets the name and id
        // be shown. With the name "Lobby" and the id 12, Location becomes "Lobby - 12
        // (commissioned)".
        const bool decommed = registry.ValueExists(QStringLiteral("decommed")) ? registry.ReadBool(QStringLiteral("decommed")) : true;
        if (!decommed) {
            // The id is kept as a number or, by some tools, as its text.
            const QString id = registry.GetDataType(QStringLiteral("kioskid")) == platform::RegDataType::rdInteger
                                   ? QString::number(registry.ReadInteger(QStringLiteral("kioskid")))
                                   : registry.ReadString(QStringLiteral("kioskid"));
            Location = registry.ReadString(QStringLiteral("_KioskName")) + QStringLiteral(" - ") + id
                       + QStringLiteral(" (commissioned)");
        }
    }
    // A Location that was set earlier stays when the registry gives none; the placeholder only
    // fills an empty one.
    if (Location.isEmpty())
        Location = QStringLiteral("NOT SET");
    Log(308, Location);
}

// Picks the project id, loads that project through the host and falls back to the default project,
// then to a built-in one. Returns the id of the project that was loaded. When the connection is
// lost it returns 0 with ProjectLoaded false, and Project still holds the previous project.
int tAppSettings::LoadProject()
{
    ProjectLoaded = false;
    platform::IniFile ini(SettingsFileName());
    newprojectid = ini.ReadInteger(QStringLiteral("vlnupdate"), QStringLiteral("newprojectid"), 0);
    // A project waiting under vlnupdate goes before the active one under settings. With
    // newprojectid 7 and project 3, project 7 is loaded, 7 is stored as the active project and
    // newprojectid is set back to 0.
    int id = newprojectid;
    // A file that cannot be read just now names no project: the active one stays.
    const bool unread = ini.ReadFailed();
    if (id == 0)
        id = unread ? project : ini.ReadInteger(QStringLiteral("settings"), QStringLiteral("project"), 0);
    if (id != 0 && !unread) {
        project = id;
        // Both values are written as one update: the waiting id must not be cleared unless the
        // active one is stored with it.
        ini.BeginUpdate();
        ini.WriteInteger(QStringLiteral("settings"), QStringLiteral("project"), id);
        ini.WriteInteger(QStringLiteral("vlnupdate"), QStringLiteral("newprojectid"), 0);
        if (!ini.EndUpdate())
            Log(30, QStringLiteral("The active project could not be saved in the settings: ") + ini.LastError());
        newprojectid = 0;
    }

    Log(902, QStringLiteral("Loading project... (%1)").arg(id));
    tActiveProject loaded;
    QString reason;
    bool connectionLost = false;
    if (!host->LoadProject(id, loaded, reason, connectionLost)) {
        Log(902, QStringLiteral("Project %1 could not be located because: %2").arg(id).arg(reason));
        if (connectionLost) {
            host->PostToControlWindow(ControlWindow, 0x0400 + 12);
            return 0;
        }
        // A load that failed may have filled some fields already; starting from an empty project
        // keeps them out of the fallback.
        loaded = tActiveProject();
        if (!host->LoadDefaultProject(loaded, reason)) {
            loaded = tActiveProject();
            loaded.MediaFolder = ProgramFolder + QStringLiteral("media\\");
            loaded.ScriptsFolder = ProgramFolder + QStringLiteral("scripts\\");
            loaded.HelpersFolder = ProgramFolder + QStringLiteral("helpers\\");
            loaded.StartupMode = 0;
            loaded.ScanSound = ProgramFolder + QStringLiteral("gfx\\scan.wav");
            loaded.OutOfOrderFile = ProgramFolder + QStringLiteral("gfx\\ooo.jpg");
            loaded.NoPageMode = 0;
            loaded.NoPageValue = ProgramFolder + QStringLiteral("gfx\\scanagain.jpg");
            loaded.StillThereMode = 0;
            loaded.StillThereValue = ProgramFolder + QStringLiteral("gfx\\stillthere.jpg");
            loaded.PageNotFoundTime = 5;
            loaded.StillThereTime = 10;
            loaded.TransitionTime = 500;
            loaded.Name = QStringLiteral("Default Project");
            loaded.Guid = QStringLiteral("0-0-0-0-0-0-0-0-0-0-0-0-0");
            loaded.ScanSoundOnPageChange = false;
            host->SaveProject(loaded);
        }
    }
    // On the master of a local sync group the registry can replace the project's startup mode and
    // value, each on its own. This comes after the fallbacks, so it applies to the default project
    // too.
    if (LocalSyncEnabled && LocalSyncMaster) {
        platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly(kPellomarKey)) {
            if (registry.ValueExists(QStringLiteral("MasterSlaveStartupMode")))
                loaded.StartupMode = registry.ReadInteger(QStringLiteral("MasterSlaveStartupMode"));
            if (registry.ValueExists(QStringLiteral("MasterSlaveStartupValue")))
                loaded.StartupValue = registry.ReadString(QStringLiteral("MasterSlaveStartupValue"));
        }
    }
    // File names can then be appended directly: "D:\media" becomes "D:\media\", while a path that
    // already ends in either slash stays. An empty folder stays empty, since a lone backslash
    // would name a root.
    for (QString* folder : {&loaded.MediaFolder, &loaded.HelpersFolder, &loaded.ScriptsFolder})
        if (!folder->isEmpty() && !folder->endsWith(u'\\') && !folder->endsWith(u'/'))
            *folder += u'\\';
    // Project is replaced only here, once the new one is complete, so the early return above does
    // not leave it half changed.
    Project = loaded;
    ProjectLoaded = true;
    ProjectID = loaded.ID;
    return loaded.ID;
}

bool tAppSettings::ApplyTriggerMode()
{
    // Each mode has its own port setting; keyboard and none use no port and pass 0.
    const int port = TriggerMode == tTriggerMode::SerialPort ? barcodeport
                     : TriggerMode == tTriggerMode::TcpIpPort ? barcodeporttcp
                                                               : 0;
    if (host->SetTriggerMode(TriggerMode, port, barcodeaddresstcp.trimmed())) {
        if (TriggerMode != tTriggerMode::None)
            host->EnableTrigger(true);
        return true;
    }
    // The failure is left in ErrorHappened and LastError for the caller to show, and the trigger
    // is not enabled.
    ErrorHappened = true;
    LastError = QStringLiteral("Error connecting to external trigger");
    Log(50, QStringLiteral("Unable to change external trigger reader to ") + TriggerModeName(TriggerMode));
    return false;
}

namespace {

bool RemoteVolumeControl()
{
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    // Read from the registry on each call, so a change takes effect without a restart. If the key
    // cannot be opened, the player controls the volume itself.
    return registry.OpenKeyReadOnly(kPellomarKey) && registry.ReadBool(QStringLiteral("RemoteVolumeControlEnabled"));
}

}  // namespace

void tAppSettings::ApplyVolume()
{
    if (!RemoteVolumeControl())
        host->SetMasterVolume(VolumeLeft, VolumeRight);
}

void tAppSettings::MuteVolume()
{
    // Mutes the output but leaves VolumeLeft and VolumeRight as they are, so ApplyVolume brings
    // the old level back.
    if (!RemoteVolumeControl())
        host->SetMasterVolume(0, 0);
}

// The volume is kept as 0 to 255 and shown as a percentage: 51 reads as 20, and setting 20 percent
// stores 51 again.
int tAppSettings::GetVolumeLeftPercent() const { return win::MulDiv(VolumeLeft, 100, 255); }
int tAppSettings::GetVolumeRightPercent() const { return win::MulDiv(VolumeRight, 100, 255); }

void tAppSettings::SetVolumeLeftPercent(int percent)
{
    // The clamp keeps the stored value within 0 to 255: a request for 150 percent is taken as 100
    // and stores 255.
    VolumeLeft = win::MulDiv(std::clamp(percent, 0, 100), 255, 100);
    ApplyVolume();
}

void tAppSettings::SetVolumeRightPercent(int percent)
{
    VolumeRight = win::MulDiv(std::clamp(percent, 0, 100), 255, 100);
    ApplyVolume();
}

// ---- registry values ----

void tAppSettings::SaveScriptPosition(qint64 position)
{
    try {
        platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(kPellomarKey, true))
            return;
        // Players on different screens keep separate positions: screen 2 uses LastScriptPosLO2 and
        // LastScriptPosHI2, while screen 0 uses the names without a number. LoadScriptPosition
        // must build the same names.
        const QString suffix = screen > 0 ? QString::number(screen) : QString();
        // The registry integers hold 32 bits, so the position is split into halves. Position
        // 4294967301 is stored as HI 1 and LO 5.
        registry.WriteInteger(QStringLiteral("LastScriptPosLO") + suffix, int(quint32(quint64(position))));
        registry.WriteInteger(QStringLiteral("LastScriptPosHI") + suffix, int(quint32(quint64(position) >> 32)));
    } catch (...) {
    }
}

qint64 tAppSettings::LoadScriptPosition()
{
    try {
        platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(kPellomarKey))
            return 0;
        const QString suffix = screen > 0 ? QString::number(screen) : QString();
        const QString lo = QStringLiteral("LastScriptPosLO") + suffix;
        const QString hi = QStringLiteral("LastScriptPosHI") + suffix;
        // One half alone would give a wrong position, so the script then starts from 0.
        if (!registry.ValueExists(lo) || !registry.ValueExists(hi))
            return 0;
        // The halves come back as signed ints. The cast to quint32 before widening stops a low
        // half with its top bit set, such as -1 for 0xFFFFFFFF, from filling the high half with
        // ones.
        return qint64((quint64(quint32(registry.ReadInteger(hi))) << 32) | quint32(registry.ReadInteger(lo)));
    } catch (...) {
        return 0;
    }
}

// Adds to the uptime of the current UTC day. The first call on another date logs the finished
// day's total and starts a new count.
void tAppSettings::AddUptime(qint64 milliseconds)
{
    try {
        platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(kPellomarKey, true))
            return;
        qint64 count = quint32(registry.ReadInteger(QStringLiteral("LastUptimeTime")));
        // The start moment is a double whose 8 bytes are stored as two registry integers. They are
        // joined and copied with memcpy, because a numeric conversion would change the bits.
        const quint64 bits = (quint64(quint32(registry.ReadInteger(QStringLiteral("LastUpTimeHI")))) << 32)
                             | quint32(registry.ReadInteger(QStringLiteral("LastUpTimeLO")));
        double started = 0;
        std::memcpy(&started, &bits, sizeof started);
        if (!std::isfinite(started))
            started = 0;
        const QDateTime now = UtcTime();
        const QDateTime startMoment = FromDays(started);
        // The whole date decides: the same day of the year in another year is another day.
        if (!startMoment.isValid() || startMoment.date() != now.date()) {
            // A start moment of 0 means that no day was recorded yet, so there is no total to
            // report. Otherwise the line is dated one minute past midnight of the day it belongs
            // to, not of today.
            if (started > 1.0 && startMoment.isValid())
                LogAt(829, QString::number(count), QDateTime(startMoment.date(), QTime(0, 1), Qt::UTC));
            const double today = ToDays(now);
            quint64 newBits = 0;
            std::memcpy(&newBits, &today, sizeof newBits);
            registry.WriteInteger(QStringLiteral("LastUpTimeLO"), int(quint32(newBits)));
            registry.WriteInteger(QStringLiteral("LastUpTimeHI"), int(quint32(newBits >> 32)));
            // The milliseconds of this call count wholly towards the new day, even if part of them
            // passed before midnight.
            count = 0;
        }
        count += milliseconds;
        // A full day is 86,400,000 milliseconds, far below the 4,294,967,295 that fit in 32 bits.
        registry.WriteInteger(QStringLiteral("LastUptimeTime"), int(quint32(count)));
    } catch (...) {
    }
}

// ---- play counts ----

int tAppSettings::ReadPlayCount(const QString& lineID)
{
    // Ids shorter than 10 characters are not counted: they read as 0 and leave no section in the
    // file.
    if (!PlayCounts || lineID.size() < 10)
        return 0;
    const int count = PlayCounts->ReadInteger(lineID, QStringLiteral("count"), 0);
    // Reading a count also renews its last use, so PrunePlayCounts keeps lines that are still
    // looked at, not only those that are played.
    PlayCountsSaved(PlayCounts->WriteInteger(lineID, QStringLiteral("lastuse"), int(DateTimeToDosDate(UtcTime()))));
    return count;
}

int tAppSettings::IncrementPlayCount(const QString& lineID)
{
    if (!PlayCounts || lineID.size() < 10)
        return 0;
    const int count = PlayCounts->ReadInteger(lineID, QStringLiteral("count"), 0) + 1;
    // Groups the count and its date into one update, so PlayCountsSaved judges a single result.
    // The new count is returned even when it could not be saved.
    PlayCounts->BeginUpdate();
    PlayCounts->WriteInteger(lineID, QStringLiteral("count"), count);
    PlayCounts->WriteInteger(lineID, QStringLiteral("lastuse"), int(DateTimeToDosDate(UtcTime())));
    PlayCountsSaved(PlayCounts->EndUpdate());
    return count;
}

void tAppSettings::PlayCountsSaved(bool saved)
{
    // Said once when the writes start failing (a full disk writes nothing a page), and again only
    // after they have worked in between.
    if (!saved && !playCountsUnsaved_)
        Log(30, QStringLiteral("Play counts could not be saved: ") + PlayCounts->LastError());
    playCountsUnsaved_ = !saved;
}

void tAppSettings::PrunePlayCounts()
{
    if (!PlayCounts)
        return;
    const QDateTime now = UtcTime();
    const QDateTime limit = now.addMonths(-6);
    PlayCounts->BeginUpdate();
    for (const QString& section : PlayCounts->ReadSections()) {
        // A section with no date, or with one that cannot be decoded, counts as used now and is
        // kept. Only a valid date more than six months back removes it.
        QDateTime lastUse = now;
        if (PlayCounts->ValueExists(section, QStringLiteral("lastuse"))) {
            const QDateTime stored = DosDateToDateTime(quint32(PlayCounts->ReadInteger(section, QStringLiteral("lastuse"), 0)));
            if (stored.isValid())
                lastUse = stored;
        }
        if (lastUse < limit)
            PlayCounts->EraseSection(section);
    }
    PlayCountsSaved(PlayCounts->EndUpdate());
}

// ---- barcodes ----

void tAppSettings::HandleBarcodeFromReader(const QString& text)
{
    if (debugWindow)
        debugWindow->LightRX();
    // Scans from the reader get the repeat check, as a reader may report one code several times in
    // a row.
    HandleBarcode(text, true);
}

void tAppSettings::HandleBarcode(const QString& text, bool repeatCheck)
{
    const quint32 now = PlayerTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
    // is 32 ticks. A BarcodeBlock that is negative or 0 blocks nothing. A blocked scan does not
    // renew LastBarcodeTick, so the wait runs from the last accepted scan, and a different barcode
    // passes at once.
    if (repeatCheck && text == LastBarcode && BarcodeBlock >= 0 && now - LastBarcodeTick < quint32(BarcodeBlock)) {
        Log(458, QStringLiteral("Barcode ") + text + QStringLiteral(" Scanned - blocked, scanned too recently"));
        return;
    }
    LastBarcode = text;
    LastBarcodeTick = now;
    Log(458, QStringLiteral("Barcode ") + text + QStringLiteral(" Scanned"));
    // Without a handler, or with barcodes disabled, the scan is still logged and remembered for
    // the repeat check, but makes no sound.
    if (BarcodeHandler && BarcodesEnabled) {
        const QString sound = ScanSoundFile();
        if (!SuppressScanSound && !sound.isEmpty() && QFileInfo(sound).isFile())
            host->PlaySoundAsync(sound);
        BarcodeHandler(text);
    }
}

QString tAppSettings::ScanSoundFile() const
{
    // A picked sound is stored as picked; a name stored without a folder root lies in the program
    // folder, wherever the player was started from.
    return platform::StoredPath(Project.ScanSound);
}

void tAppSettings::QueueBarcode(const QString& text, bool repeatCheck)
{
    // There is one slot: a barcode queued before the timer fires replaces the one waiting and
    // restarts the wait.
    queuedBarcode = text;
    queuedBarcodeRepeatCheck = repeatCheck;
    barcodeTimer->start();
}

// ---- the display rectangle ----

QRect PlayerDisplayRect(const tSettingsValues* s)
{
    if (s && s->WindowOverride)
        return QRect(QPoint(s->OverrideLeft, s->OverrideTop), QPoint(s->OverrideRight - 1, s->OverrideBottom - 1));
    const QRect fallback(0, 0, 1024, 768);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fallback;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return fallback;
    if (!s || !s->allscreens) {
        // A screen number beyond those connected wraps round: number 3 with two screens gives
        // index 1. The remainder of a negative number can be negative, so it is raised to 0.
        int index = s ? s->screen % int(screens.size()) : 0;
        if (index < 0)
            index = 0;
        return screens[index]->geometry();
    }
    QRect rect = screens.first()->geometry();
    // Grows the rectangle until it encloses all screens; with screens of different heights it also
    // covers areas that no screen shows.
    for (QScreen* screen : screens)
        rect = rect.united(screen->geometry());
    return rect;
}

// ---- the process-wide instance ----

tAppSettings* AppSettings()
{
    return InstanceSlot().get();
}

tAppSettings* CreateAppSettings(tAppSettings::LogCallbackFn logCallback, void*, std::unique_ptr<tAppSettingsHost> host)
{
    auto& slot = InstanceSlot();
    // Only the first call builds the instance; later calls return it and their arguments have no
    // effect.
    if (!slot) {
        slot = std::make_unique<tAppSettings>(std::move(logCallback), std::move(host));
        // Called once the slot is filled, because the problem handler that Create installs finds
        // the settings through AppSettings.
        slot->Create();
    }
    return slot.get();
}

void FreeAppSettings()
{
    // Pointers from AppSettings are invalid after this; a later CreateAppSettings builds a new
    // instance.
    InstanceSlot().reset();
}
