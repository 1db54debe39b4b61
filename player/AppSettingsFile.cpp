// The settings file "vorlane.ini": its keys, the ranges of its numbers, and how it is read and
// written (part of tAppSettings, see AppSettings.h).
#include "player/AppSettings.h"

#include "core/net/sqlObjects.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/SettingSecret.h"
#include "platform/settings/SettingsProblems.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>

#include <algorithm>
#include <climits>

namespace {

// "oot" is written in one fixed form; the form of older files ("dd/mm/yyyy hh:nn:ss") is read too.
const QString kDateTimeForm = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QDateTime ReadDateTimeText(const QString& text)
{
    for (const QString& form : {kDateTimeForm, QStringLiteral("dd/MM/yyyy hh:mm:ss"), QStringLiteral("dd/MM/yyyy")}) {
        QDateTime when = QDateTime::fromString(text.trimmed(), form);
        if (when.isValid())
            return when;
    }
    return QDateTime();
}

// The settings file numbers the modes 0 keyboard, 1 serial, 2 TCP/IP, 3 none.
tTriggerMode TriggerModeFromFile(int value)
{
    return tTriggerMode(((value % 4) + 4 + 1) % 4);
}

int TriggerModeToFile(tTriggerMode mode)
{
    return (int(mode) + 3) % 4;
}

using S = tSettingsValues;
using Key = tAppSettings::Key;

bool IsField(const Key& key, int S::*member)
{
    const auto* held = std::get_if<int S::*>(&key.field);
    return held && *held == member;
}

// The values with which each numeric setting still means something. A hand-edited or damaged
// file may hold anything; a value outside its range is taken as the nearest end, so that, say,
// a negative error limit cannot put the player out of order after its first page.
struct NumericRange {
    int S::*field;
    int low;
    int high;
};
constexpr int kDayMs = 24 * 60 * 60 * 1000;
constexpr int kDaySeconds = 24 * 60 * 60;
constexpr int kLargestMB = 1 << 20;
const NumericRange kNumericRanges[] = {
    {&S::project, 0, INT_MAX},
    {&S::PageErrorTimeout, 100, kDayMs},
    {&S::BarcodeBlock, -1, kDayMs},  // below 0: a repeated barcode is never blocked
    {&S::SlipBehind, 0, 60000},
    {&S::SlipFor, 0, 60000},
    {&S::MaxPageErrorsInARow, 0, 1000000},
    {&S::OverrideLeft, -32768, 32767},
    {&S::OverrideTop, -32768, 32767},
    {&S::OverrideWidth, 0, 32767},
    {&S::OverrideHeight, 0, 32767},
    {&S::SmartSyncValue, 3, 1000},
    {&S::SmartAhead, 0, 60000},
    {&S::SyncPulse, 1, 3600},
    {&S::screen, 0, 255},
    {&S::MaxCacheMem, 0, kLargestMB},
    {&S::barcodeporttcp, 1, 65535},
    {&S::nettimeout, 1, 3600},
    {&S::MaxInstances, 1, 64},
    {&S::FlashQuality, 0, 3},
    {&S::dshowVMR, 0, 2},
    {&S::SyncPauseTime, 200, 60000},
    {&S::logginglevel, 0, 3},
    {&S::VolumeLeft, 0, 255},
    {&S::VolumeRight, 0, 255},
    {&S::Group, 0, INT_MAX},
    {&S::Mode, 0, 2},
    {&S::fastresize, 0, 2},
    {&S::OOORestart, 0, kDaySeconds},  // 0: no restart
    {&S::StartupDelay, 0, 3600},
    {&S::MaxMem, 0, kLargestMB},
};

int Clamped(int S::*field, int value)
{
    for (const NumericRange& r : kNumericRanges)
        if (r.field == field)
            return std::clamp(value, r.low, r.high);
    return value;
}

}  // namespace

// ---- the key tables ----

const std::vector<Key>& tAppSettings::LoadedKeys()
{
    static const std::vector<Key> keys = {
        {"project", "settings", &S::project},
        {"LowQualityGifMode", "settings", &S::LowQualityGifMode},
        {"ResetScriptPosition", "settings", &S::ResetScriptPosition},
        {"PageErrorTimeout", "settings", &S::PageErrorTimeout},
        {"oot", "settings", &S::oot},
        {"wasooo", "settings", &S::wasooo},
        {"BarcodeBlock", "settings", &S::BarcodeBlock},
        {"TransQuality", "settings", &S::TransQuality},
        {"Percent50Allowed", "settings", &S::Percent50Allowed},
        {"SlipBehind", "settings", &S::SlipBehind},
        {"SlipFor", "settings", &S::SlipFor},
        {"DisableAero", "Settings", &S::DisableAero},
        {"MaxPageErrorsInARow", "settings", &S::MaxPageErrorsInARow},
        {"allscreens", "settings", &S::allscreens},
        {"Enabled", "override", &S::WindowOverride},
        {"Left", "override", &S::OverrideLeft},
        {"Top", "override", &S::OverrideTop},
        {"Width", "override", &S::OverrideWidth},
        {"Height", "override", &S::OverrideHeight},
        {"qtactivex", "settings", &S::qtactivex},
        {"UseRemoteDebugging", "settings", &S::UseRemoteDebugging},
        {"RemoteDebuggingPort", "settings", &S::RemoteDebuggingPort},
        {"RemoteDebuggingAddress", "settings", &S::RemoteDebuggingAddress},
        {"ShowCountdown", "settings", &S::ShowCountdown},
        {"LocalSyncEnabled", "settings", &S::LocalSyncEnabled},
        {"LocalSyncMaster", "settings", &S::LocalSyncMaster},
        {"SmartSync", "settings", &S::SmartSync},
        {"SmartSyncValue", "settings", &S::SmartSyncValue},
        {"SmartAhead", "settings", &S::SmartAhead},
        {"SyncPulse", "settings", &S::SyncPulse},
        {"screen", "Settings", &S::screen},
        {"Location", "Settings", &S::Location},
        {"mysqlserver", "settings", &S::mysqlserver},
        {"mysqluser", "settings", &S::mysqluser},
        {"mysqlpass", "settings", &S::mysqlpass},
        {"MaxCacheMem", "settings", &S::MaxCacheMem},
        {"escmode", "settings", &S::escmode},
        {"esccmd", "settings", &S::esccmd},
        {"barcodeport", "settings", &S::barcodeport},
        {"barcodeporttcp", "settings", &S::barcodeporttcp},
        {"barcodeaddresstcp", "settings", &S::barcodeaddresstcp},
        {"nettimeout", "settings", &S::nettimeout},
        {"MaxInstances", "settings", &S::MaxInstances},
        {"FlashQuality", "settings", &S::FlashQuality},
        {"AntiAliasedShapes", "settings", &S::AntiAliasedShapes},
        {"dshowVMR", "settings", &S::dshowVMR},
        {"Threadded", "settings", &S::Threadded},
        {"HighQualityTransitions", "settings", &S::HighQualityTransitions},
        {"AutoUpdateVariableText", "settings", &S::AutoUpdateVariableText},
        {"UseFastBlanking", "settings", &S::UseFastBlanking},
        {"SyncPauseTime", "settings", &S::SyncPauseTime},
        {"logginglevel", "settings", &S::logginglevel},
        {"UseVSYNC", "settings", &S::UseVSYNC},
        {"CacheVLNs", "settings", &S::CacheVLNs},
        {"escpass", "settings", &S::escpass},
        {"escpassprotect", "settings", &S::escpassprotect},
        {"CheckPageLen", "settings", &S::CheckPageLen},
        {"left", "volume", &S::VolumeLeft},
        {"right", "volume", &S::VolumeRight},
        {"Group", "netmode", &S::Group},
        {"Mode", "netmode", &S::Mode},
        {"Mute", "netmode", &S::Mute},
        {"fastresize", "settings", &S::fastresize},
        {"barreader", "settings", &S::TriggerMode},
    };
    return keys;
}

const std::vector<Key>& tAppSettings::SavedKeys()
{
    static const std::vector<Key> keys = [] {
        const char* const order[] = {
            "OOORestart", "LowQualityGifMode", "wasooo", "oot", "fastresize", "BarcodeBlock", "screen",
            "barcodeport", "Location", "DisableAero", "Percent50Allowed", "nettimeout", "mysqlserver",
            "mysqluser", "mysqlpass", "SmartSync", "SmartSyncValue", "SyncPulse", "SmartAhead", "TransQuality",
            "AntiAliasedShapes", "project", "SlipBehind", "SlipFor", "allscreens", "left", "right", "dshowVMR",
            "Group", "Mode", "Mute", "UseVSYNC", "CacheVLNs", "escpass", "escpassprotect", "MaxCacheMem",
            "MaxPageErrorsInARow", "UseRemoteDebugging", "RemoteDebuggingPort", "LocalSyncEnabled",
            "LocalSyncMaster", "barcodeporttcp", "qtactivex", "FlashQuality", "Threadded",
            "HighQualityTransitions", "AutoUpdateVariableText", "UseFastBlanking", "SyncPauseTime",
            "logginglevel", "barreader"};
        std::vector<Key> saved;
        for (const char* name : order) {
            for (const auto* keys : {&StartOnlyKeys(), &LoadedKeys()})
                for (const Key& key : *keys)
                    if (std::strcmp(key.name, name) == 0)
                        saved.push_back(key);
        }
        return saved;
    }();
    return keys;
}

const std::vector<Key>& tAppSettings::StartOnlyKeys()
{
    static const std::vector<Key> keys = {
        {"NoEscape", "settings", &S::NoEscape},     {"ShowCursor", "settings", &S::ShowCursor},
        {"OOORestart", "settings", &S::OOORestart}, {"NoRestart", "settings", &S::NoRestart},
        {"StartupDelay", "settings", &S::StartupDelay}, {"MaxMem", "settings", &S::MaxMem},
    };
    return keys;
}

const std::vector<Key>& tAppSettings::UnsavedKeys()
{
    static const std::vector<Key> keys = [] {
        std::vector<Key> unsaved;
        for (const auto* list : {&StartOnlyKeys(), &LoadedKeys()})
            for (const Key& key : *list)
                if (std::none_of(SavedKeys().begin(), SavedKeys().end(),
                                 [&](const Key& saved) { return saved.field == key.field; }))
                    unsaved.push_back(key);
        return unsaved;
    }();
    return keys;
}

bool tAppSettings::IsSecretKey(const QString& name)
{
    return name.compare(QLatin1String("mysqlpass"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("escpass"), Qt::CaseInsensitive) == 0;
}

namespace {

// The local sync switches make one player of two on the machine.
int MaxInstancesWithSwitches(int configured)
{
    const int n = Clamped(&S::MaxInstances, configured);
    return HasSwitch(QStringLiteral("localmaster")) || HasSwitch(QStringLiteral("localslave")) ? std::max(n, 2) : n;
}

}  // namespace

int ConfiguredMaxInstances()
{
    static const tSettingsValues defaults;
    platform::IniFile ini(GetSettingsFileName());
    return MaxInstancesWithSwitches(
        ini.ReadInteger(QStringLiteral("settings"), QStringLiteral("MaxInstances"), defaults.MaxInstances));
}

void tAppSettings::ReadKey(platform::IniFile& ini, const Key& key)
{
    const QString name = QString::fromLatin1(key.name);
    const QString section = QString::fromLatin1(key.section);
    static const tSettingsValues defaults;
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(this->*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                this->*member = ini.ReadBool(section, name, defaults.*member);
            } else if constexpr (std::is_same_v<T, int>) {
                this->*member = ini.ReadInteger(section, name, defaults.*member);
            } else if constexpr (std::is_same_v<T, QString>) {
                // The location's default is the location already known.
                const QString def = member == &S::Location ? Location : defaults.*member;
                if (IsSecretKey(name)) {
                    QString error;
                    this->*member = platform::ReadSecretSetting(ini, section, name, def, error);
                    if (!error.isEmpty())
                        Log(0, QStringLiteral("Setting \"%1\" could not be read: %2").arg(name, error));
                } else {
                    this->*member = ini.ReadString(section, name, def);
                }
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                const QDateTime when = ReadDateTimeText(ini.ReadString(section, name, QString()));
                this->*member = when.isValid() ? when : UtcTime().toLocalTime();
            } else {
                this->*member = TriggerModeFromFile(ini.ReadInteger(section, name, 3));
            }
        },
        key.field);
}

QString tAppSettings::KeyText(const tSettingsValues& values, const Key& key)
{
    return std::visit(
        [&](auto member) -> QString {
            using T = std::remove_cvref_t<decltype(values.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                return values.*member ? QStringLiteral("1") : QStringLiteral("0");
            else if constexpr (std::is_same_v<T, int>)
                return QString::number(values.*member);
            else if constexpr (std::is_same_v<T, QString>)
                return values.*member;
            else if constexpr (std::is_same_v<T, QDateTime>)
                return (values.*member).toString(kDateTimeForm);
            else
                return QString::number(TriggerModeToFile(values.*member));
        },
        key.field);
}

void tAppSettings::WriteKey(platform::IniFile& ini, const Key& key, const tSettingsValues& values)
{
    const QString name = QString::fromLatin1(key.name);
    const QString section = QString::fromLatin1(key.section);
    if (IsSecretKey(name)) {
        // A password that cannot be sealed is left as the file held it, never written plain.
        QString error;
        if (!platform::WriteSecretSetting(ini, section, name, values.*std::get<QString S::*>(key.field), error))
            Log(0, QStringLiteral("Setting \"%1\" was not saved: %2").arg(name, error));
        return;
    }
    // A text that starts or ends with a quote or a blank would lose them when read back: it is
    // written quoted, as the reader takes one pair of quotes off.
    ini.WriteString(section, name, platform::IniValueText(KeyText(values, key)));
}

void tAppSettings::ReadLoadedKeys(platform::IniFile& ini, bool atCreation)
{
    const QSize screenSize = host->ScreenSize();
    for (const Key& key : LoadedKeys()) {
        if (IsField(key, &S::OverrideWidth)) {
            OverrideWidth = ini.ReadInteger(QStringLiteral("override"), QStringLiteral("Width"), screenSize.width());
            continue;
        }
        if (IsField(key, &S::OverrideHeight)) {
            OverrideHeight = ini.ReadInteger(QStringLiteral("override"), QStringLiteral("Height"), screenSize.height());
            continue;
        }
        ReadKey(ini, key);
    }
    for (const NumericRange& r : kNumericRanges)
        this->*r.field = std::clamp(this->*r.field, r.low, r.high);
    OverrideRight = OverrideLeft + OverrideWidth;
    OverrideBottom = OverrideTop + OverrideHeight;
    RemoteDebuggingPort &= 0xFFFF;
    barcodeport &= 0xFFFF;
    if (mysqluser.isEmpty())
        mysqluser = QStringLiteral("root");
    if (RemoteDebuggingAddress.trimmed().isEmpty())
        RemoteDebuggingAddress = QStringLiteral("127.0.0.1");
    if (barcodeaddresstcp.trimmed().isEmpty())
        barcodeaddresstcp = QStringLiteral("0.0.0.0");

    // The switches of the command line come after this, and the start-only keys were read at
    // creation only (a switch may have changed them since).
    const tSettingsValues before = readValues_;
    readValues_ = *this;
    if (!atCreation)
        for (const Key& key : StartOnlyKeys())
            std::visit([&](auto member) { readValues_.*member = before.*member; }, key.field);
}

void tAppSettings::LoadSettings(bool atCreation)
{
    ProjectLoaded = false;
    host->CloseSessions();

    platform::IniFile ini(SettingsFileName());
    // The whole load reads one look at the file.
    ini.BeginUpdate();
    // A file that is there but gives nothing (no access for a moment, no descriptor free, content
    // that is no settings) says nothing about the settings: a reload keeps the values last read,
    // rather than taking the defaults, which the next save would then write over the file.
    // The file's problem is told once, with its cause, by the reader of settings files, which a
    // load that read the file tells that the player keeps what it last read (below).
    const bool keep = !atCreation && ini.ReadFailed();
    const QString settings = QStringLiteral("settings");
    if (atCreation) {
        NoEscape = ini.ReadBool(settings, QStringLiteral("NoEscape"), false);
        ShowCursor = ini.ReadBool(settings, QStringLiteral("ShowCursor"), false);
        OOORestart = Clamped(&S::OOORestart, ini.ReadInteger(settings, QStringLiteral("OOORestart"), 10));
        NoRestart = ini.ReadBool(settings, QStringLiteral("NoRestart"), true);
        StartupDelay = Clamped(&S::StartupDelay, ini.ReadInteger(settings, QStringLiteral("StartupDelay"), 0));
        if (!SilentStart) {
            if (StartupDelay > 0) {
                // Waits while still answering messages, as the splash screen must stay alive.
                QDeadlineTimer until(qint64(StartupDelay) * 1000);
                while (!until.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        }
        MaxMem = Clamped(&S::MaxMem, ini.ReadInteger(settings, QStringLiteral("MaxMem"), 500));
    }

    if (!keep)
        ReadLoadedKeys(ini, atCreation);
    // Once the file has been read, a look that cannot read it leaves the player on what it runs
    // on: that, not the defaults, is what its problems are told with from then on.
    if (!ini.ReadFailed())
        platform::KeepLastReadSettingsOf(SettingsFileName());
    ini.EndUpdate();

    MaxInstances = MaxInstancesWithSwitches(MaxInstances);
    if (HasSwitch(QStringLiteral("localmaster"))) {
        LocalSyncEnabled = true;
        LocalSyncMaster = true;
        LogDebugKept(999, QStringLiteral("Local Master Enabled"));
    } else if (HasSwitch(QStringLiteral("localslave"))) {
        LocalSyncEnabled = true;
        LocalSyncMaster = false;
        LogDebugKept(999, QStringLiteral("Local Slave Enabled"));
    }
    const int monitor = GetMonitorSwitch();
    if (monitor >= 0)
        screen = monitor;

    // Every statement of the player gives a silent server the network time-out, no longer.
    tSQLSession::SetDefaultReceiveTimeout(nettimeout);
    if (atCreation) {
        Log(902, QStringLiteral("Checking database..."));
        QString reason;
        if (!host->CheckDatabase(mysqlserver, mysqluser, mysqlpass, reason))
            Log(30, DatabaseLine(QStringLiteral("Error checking database: ") + reason, ServerAddressName(mysqlserver)));
    }
    host->OpenSessions(mysqlserver, mysqluser, mysqlpass);
    LoadProject();
    ApplyTriggerMode();
    ApplyVolume();
    EnableLogging();
    StartRemoteDebugging();
}

bool tAppSettings::SaveSettings(QString* error)
{
    if (ScriptPreviewMode)
        return true;
    // Every key goes to disk in one write of the whole file, beside it and renamed over it: a
    // crash or a full disk in the middle of a save leaves the old file whole, and the log says
    // when the settings could not be saved.
    platform::IniFile ini(SettingsFileName());
    ini.BeginUpdate();
    for (const Key& key : SavedKeys())
        WriteKey(ini, key, *this);
    // The keys the player only reads are the file's to keep; a file that has lost them (a new
    // one, after one that held no settings was set aside) gets them back as they were last read,
    // so that the next start does not fall back to defaults for them.
    tSettingsValues defaults;
    const QSize screenSize = host->ScreenSize();
    defaults.OverrideWidth = screenSize.width();
    defaults.OverrideHeight = screenSize.height();
    for (const Key& key : UnsavedKeys()) {
        const QString section = QString::fromLatin1(key.section);
        const QString name = QString::fromLatin1(key.name);
        if (!ini.ValueExists(section, name) && KeyText(readValues_, key) != KeyText(defaults, key))
            WriteKey(ini, key, readValues_);
    }
    const bool saved = ini.EndUpdate();
    if (!saved) {
        Log(30, QStringLiteral("The settings could not be saved: ") + ini.LastError());
        if (error)
            *error = ini.LastError();
    }
    ApplyTriggerMode();
    return saved;
}

