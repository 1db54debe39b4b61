/*
 * Runs a real settings object against a recording host, a controllable clock and settings files
 * written for each case, and checks what it loads, saves, logs and asks of the rest of the player.
 * The fixture builds each settings object through one helper, which routes its log callback into a
 * list and keeps a plain pointer to the host, so a test acts on the object and then reads the
 * list, the host, the files or the registry. Clock, command line, engineer form and problem
 * handler are set outside any one settings object, so they must be put back or they reach into the
 * next test. The remote debugging tests use real sockets on the same thread as the listener, so
 * they have to keep the event loop turning while they wait.
 */
#include "player/AppSettings.h"

#include "platform/settings/IniFile.h"
#include "platform/settings/SettingsProblems.h"
#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/ReadOnlyFolder.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "text/DatetimeCalc.h"

#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace {

// One call of the log callback. It holds no time, so tests that care when a line was stamped read
// the log file or the debug window instead.
struct LoggedLine {
    int code;
    QString text;
};

// Records what the settings ask of the other subsystems.
class RecordingHost : public tAppSettingsHost {
public:
    // Outcomes a test chooses before the host is handed to the fixture, because the database
    // check, the project load and the trigger change already happen while the settings are being
    // created.
    bool databaseOk = true;
    bool triggerOk = true;
    // Projects that can be loaded, by id. An id not in the map fails to load, so an empty map is
    // how a test gets a missing project.
    QMap<int, tActiveProject> projects;
    bool lostConnection = false;
    QList<tTriggerMode> modes;
    QList<QPair<int, int>> volumes;
    // Only the message number of each post is kept; the first argument is dropped.
    QList<quint32> posted;
    int savedProjects = 0;

    // The reason is filled in even when the check succeeds, so a log line with this text while
    // databaseOk is true would show that the caller took the reason without looking at the result.
    bool CheckDatabase(const QString&, const QString&, const QString&, QString& reason) override
    {
        reason = QStringLiteral("server gone");
        return databaseOk;
    }
    // The lost connection is reported independently of the lookup. With lostConnection set and no
    // project in the map the load both fails and says the connection is gone, which is the case a
    // missing project must be told apart from.
    bool LoadProject(int id, tActiveProject& project, QString& reason, bool& connectionLost) override
    {
        connectionLost = lostConnection;
        if (!projects.contains(id)) {
            reason = QStringLiteral("no such project");
            return false;
        }
        project = projects[id];
        return true;
    }
    // Counts the call and keeps a copy, so a test can look at the project exactly as it was at the
    // moment of saving, whatever the settings change in it later.
    bool SaveProject(tActiveProject& project) override
    {
        ++savedProjects;
        saved = project;
        return true;
    }
    tActiveProject saved;
    // The mode and address are recorded before the result is returned, so a refused change shows
    // up in the lists as well. Both lists grow together: the entry at one index of modes belongs
    // to the same index of addresses.
    bool SetTriggerMode(tTriggerMode mode, int, const QString& tcpAddress) override
    {
        modes << mode;
        addresses << tcpAddress;
        return triggerOk;
    }
    QStringList addresses;
    void SetMasterVolume(int left, int right) override { volumes << qMakePair(left, right); }
    void PostToControlWindow(quint32, quint32 message) override { posted << message; }
    // A fixed size makes the default window rectangle predictable: with no override in the file,
    // tests expect a width and right edge of 1920 and a bottom edge of 1080.
    QSize ScreenSize() override { return QSize(1920, 1080); }
};

// A debug window that keeps the lines it is given.
class LinesWindow : public tDebugWindow {
public:
    // The list belongs to the test and the window only refers to it. That is what lets a test go
    // on reading the lines after the window itself has been moved into the settings.
    explicit LinesWindow(QStringList& lines) : lines_(lines) {}
    void AddLogLine(const QString& line) override { lines_ << line; }
    void SetPageID(const QString&) override {}
    void SetTimeout(const QString&) override {}
    void ShowCancelEvents(bool) override {}
    void SetSkipTarget(std::function<void()>) override {}
    void LightRX() override {}
    void LightTX() override {}
    void ShowWindow() override {}

private:
    QStringList& lines_;
};

// Runs the event loop until done() or two seconds (or ms) have passed.
template <typename Fn>
void SpinUntil(Fn done, int ms = 2000)
{
    // Nothing is returned, so a timeout looks the same as success and the caller has to check its
    // condition again. The condition is asked before any event is handled, so one that already
    // holds costs no wait; one that is always false turns the call into a plain pause with events
    // still running.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

const QDateTime kNow(QDate(2026, 6, 15), QTime(10, 30, 0), Qt::UTC);

// A client of the remote debugging port has become the session (its first line has come), after
// the grace a newcomer is given; what came stays unread.
bool SessionStarted(QTcpSocket& client)
{
    // The listener runs on this same thread, so the wait on the client is kept to 10 ms at a time
    // and the event loop gets its turn in between; one long blocking wait would keep the grace
    // timer from firing. The first bytes are a sure sign, because StartRemoteSession greets a
    // socket only after making it the session and a newcomer is sent nothing before that.
    SpinUntil([&] { return client.bytesAvailable() > 0 || client.waitForReadyRead(10); },
              tAppSettings::kRemoteNewcomerGraceMs + 5000);
    return client.bytesAvailable() > 0;
}

// Gives each test a clock it can move, a bare command line and an empty registry key, and collects
// the log lines of every settings object it makes. The line list is not emptied between objects,
// so a test that counts lines or expects one to be absent clears it first.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads the fixture's member at each call, so assigning now moves time for
        // settings that already exist.
        tAppSettings::SetClock([this] { return now; });
        tAppSettings::SetCommandLine({QStringLiteral("Playnor")});
        // Script positions, daily page time, the player's name and the volume switch live under
        // this key. Left in place, values written by one test would decide the start-up of the
        // next.
        platform::Registry(platform::RootKey::HKEY_LOCAL_MACHINE).DeleteKey(QStringLiteral("\\Software\\Quenlow\\Pellomar"));
    }
    void TearDown() override
    {
        // The clock set above captures this fixture, which is about to be destroyed, so it has to
        // be replaced before anything asks for the time again.
        tAppSettings::SetClock({});
        tAppSettings::SetCommandLine({QStringLiteral("Playnor")});
    }

    // A settings object created as the player creates it, logging into lines.
    std::unique_ptr<tAppSettings> Make(std::unique_ptr<RecordingHost> h = nullptr)
    {
        // A test passes its own host only when it needs outcomes other than success.
        auto recording = h ? std::move(h) : std::make_unique<RecordingHost>();
        // The pointer is taken before the host is moved away and owns nothing, so it may be used
        // only while the settings that received the host live. A second call makes it point to the
        // new host.
        host = recording.get();
        auto settings = std::make_unique<tAppSettings>([this](int code, const QString& text) { lines.push_back({code, text}); },
                                                       std::move(recording));
        // The object is complete only after this second step. The host pointer is already set by
        // now, so calls made to the host during creation can be examined afterwards.
        settings->Create();
        return settings;
    }

    // Settings with remote debugging on a free port, and an engineer's session on it whose first
    // lines are in received; port is 0 when either did not come up.
    std::unique_ptr<tAppSettings> MakeDebugging(QTcpSocket& engineer, QByteArray& received, quint16& port)
    {
        // Port 0 asks the system for any free port, so tests do not collide with a port in use.
        // The price is that the number is known only after listening has begun and must be asked
        // for.
        WriteIni("[settings]\r\nUseRemoteDebugging=1\r\nRemoteDebuggingPort=0\r\n");
        auto settings = Make();
        port = settings->RemoteDebuggingListenPort();
        engineer.connectToHost(QHostAddress::LocalHost, port);
        // Reports failure through the port, because the fatal assertions of googletest can only be
        // used in functions that return nothing. The checks run in order and stop at the first
        // failure, so no connection wait is spent when nothing listens; callers assert that the
        // port is not 0.
        if (port == 0 || !engineer.waitForConnected(2000) || !SessionStarted(engineer))
            port = 0;
        received = engineer.readAll();
        return settings;
    }
    // Whether a session hears text (waiting a while), what it sent gathered in received.
    static bool Hears(QTcpSocket& session, QByteArray& received, const QByteArray& text)
    {
        // Text may arrive cut at any byte, so the search covers everything gathered so far and not
        // just the latest read. Text that was already in received counts as heard, so each call
        // should look for something not sent before.
        SpinUntil([&] {
            session.waitForReadyRead(10);
            received += session.readAll();
            return received.contains(text);
        });
        return received.contains(text);
    }

    QString IniPath(const QString& name = QStringLiteral("vorlane.ini")) const { return platform::ExeFolder() + name; }

    void WriteIni(const QString& text, const QString& name = QStringLiteral("vorlane.ini"))
    {
        QFile f(IniPath(name));
        // A fatal assertion leaves only this helper: the test is marked as failed but carries on
        // in its own body. The file object closes on return, so the text is on disk before the
        // settings read it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    bool Logged(int code, const QString& text) const
    {
        // Code and whole text must match exactly; neither the order nor the number of such lines
        // is checked. Tests that need exactly one line count for themselves.
        return std::any_of(lines.begin(), lines.end(), [&](const LoggedLine& l) { return l.code == code && l.text == text; });
    }

    QDateTime now = kNow;
    RecordingHost* host = nullptr;
    std::vector<LoggedLine> lines;
};

// Walks the table of loaded keys and compares each field with a freshly constructed set of values,
// so a key added to the table is covered with no change here. Fields whose value comes from the
// host or the clock are left out of the comparison and checked by name further down.
TEST_F(AppSettingsTest, WithoutAFileEveryKeyTakesItsDefault)
{
    auto s = Make();
    const tSettingsValues defaults;
    for (const auto& key : tAppSettings::LoadedKeys()) {
        // Each key carries a pointer to its member in a variant, one alternative per field type.
        // The visitor is compiled once for each type, which is why the special cases below are
        // chosen with if constexpr.
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(defaults.*member)>;
                // The defaults object is const, so the plain type of the expression is a const
                // reference; without stripping both, none of the comparisons with QDateTime,
                // QString or int would match.
                if constexpr (std::is_same_v<T, QDateTime>) {
                    // A date-time defaults to the current moment, so it is compared with the test
                    // clock. Both sides are taken in UTC to keep the machine's time zone out of
                    // it.
                    EXPECT_EQ(((*s).*member).toUTC(), kNow) << key.name;
                } else if constexpr (std::is_same_v<T, QString>) {
                    // Location is the text shown when the player has no name, and is expected as
                    // NOT SET below.
                    if (std::strcmp(key.name, "Location") != 0) {
                        EXPECT_EQ((*s).*member, defaults.*member) << key.name;
                    }
                } else if constexpr (std::is_same_v<T, int>) {
                    // Width and Height come from the host's screen size when the file gives none.
                    if (std::strcmp(key.name, "Width") != 0 && std::strcmp(key.name, "Height") != 0) {
                        EXPECT_EQ((*s).*member, defaults.*member) << key.name;
                    }
                } else {
                    EXPECT_EQ((*s).*member, defaults.*member) << key.name;
                }
            },
            key.field);
    }
    EXPECT_EQ(s->mysqluser, QStringLiteral("root"));
    EXPECT_EQ(s->mysqlserver, QStringLiteral("localhost"));
    EXPECT_EQ(s->TriggerMode, tTriggerMode::None);
    EXPECT_EQ(s->OverrideWidth, 1920);
    EXPECT_EQ(s->OverrideRight, 1920);
    EXPECT_EQ(s->OverrideBottom, 1080);
    EXPECT_EQ(s->Location, QStringLiteral("NOT SET"));
    EXPECT_FALSE(s->UseRemoteDebugging);
    // RemoteDebuggingListenPort answers 0 while the listener is closed, which is where
    // StartRemoteDebugging leaves it when the setting is off.
    EXPECT_EQ(s->RemoteDebuggingListenPort(), 0);
    EXPECT_TRUE(Logged(308, QStringLiteral("NOT SET")));
    // Code 920 is not among the codes RouteLine holds back for later (0, 30, 50 and 902). This
    // line therefore proves that logging was already open when it was written, while an earlier
    // line with the same code is lost.
    EXPECT_TRUE(Logged(920, QStringLiteral("Application Settings Loaded Sucessfully")));
    // Lines before the first load are dropped.
    EXPECT_FALSE(Logged(920, QStringLiteral("Loading System Settings")));
}

// Loads one small file per case and looks at the converted result. It covers minimums, empty
// values, wrapped ports, the numbers of the trigger modes, names in another case and both date
// notations; the older notation puts the day before the month.
TEST_F(AppSettingsTest, ValuesAreReadClampedAndConverted)
{
    // Two ports are cut to 16 bits rather than limited: 70000 becomes 70000 - 65536 = 4464 and
    // 65539 becomes 3. The rectangle's far edges are sums: left 10 plus width 300 gives 310, top
    // 20 plus height 200 gives 220.
    const struct {
        QString ini;
        std::function<bool(const tAppSettings&)> check;
        const char* what;
    } cases[] = {
        {"[settings]\r\nSmartSyncValue=1\r\nSyncPauseTime=50\r\n",
         [](const tAppSettings& s) { return s.SmartSyncValue == 3 && s.SyncPauseTime == 200; }, "raised minimums"},
        {"[settings]\r\nSmartSyncValue=7\r\nSyncPauseTime=250\r\n",
         [](const tAppSettings& s) { return s.SmartSyncValue == 7 && s.SyncPauseTime == 250; }, "values above minimums"},
        {"[settings]\r\nmysqluser=\r\nmysqlpass=secret\r\n",
         [](const tAppSettings& s) { return s.mysqluser == "root" && s.mysqlpass == "secret"; }, "empty user"},
        {"[settings]\r\nRemoteDebuggingPort=70000\r\nbarcodeport=65539\r\n",
         [](const tAppSettings& s) { return s.RemoteDebuggingPort == 4464 && s.barcodeport == 3; }, "16-bit ports"},
        {"[settings]\r\nbarreader=0\r\n", [](const tAppSettings& s) { return s.TriggerMode == tTriggerMode::Keyboard; }, "keyboard"},
        {"[settings]\r\nbarreader=1\r\n", [](const tAppSettings& s) { return s.TriggerMode == tTriggerMode::SerialPort; }, "serial"},
        {"[settings]\r\nbarreader=2\r\n", [](const tAppSettings& s) { return s.TriggerMode == tTriggerMode::TcpIpPort; }, "tcp"},
        {"[SETTINGS]\r\nBARREADER=3\r\nScreen=2\r\n",
         [](const tAppSettings& s) { return s.TriggerMode == tTriggerMode::None && s.screen == 2; }, "case of names"},
        {"[override]\r\nEnabled=1\r\nLeft=10\r\nTop=20\r\nWidth=300\r\nHeight=200\r\n",
         [](const tAppSettings& s) {
             return s.WindowOverride && s.OverrideLeft == 10 && s.OverrideRight == 310 && s.OverrideBottom == 220;
         },
         "override rectangle"},
        {"[volume]\r\nleft=128\r\nright=0\r\n[netmode]\r\nGroup=4\r\nMute=1\r\n",
         [](const tAppSettings& s) { return s.VolumeLeft == 128 && s.VolumeRight == 0 && s.Group == 4 && s.Mute; }, "volume"},
        {"[settings]\r\noot=2025-01-02 03:04:05\r\n",
         [](const tAppSettings& s) { return s.oot == QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); }, "date-time"},
        {"[settings]\r\noot=02/01/2025 03:04:05\r\n",
         [](const tAppSettings& s) { return s.oot == QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); }, "older date-time"},
        {"[settings]\r\nNoEscape=1\r\nShowCursor=1\r\nMaxMem=64\r\nOOORestart=3\r\nNoRestart=0\r\n",
         [](const tAppSettings& s) { return s.NoEscape && s.ShowCursor && s.MaxMem == 64 && s.OOORestart == 3 && !s.NoRestart; },
         "start-only keys"},
    };
    for (const auto& c : cases) {
        WriteIni(c.ini);
        auto s = Make();
        EXPECT_TRUE(c.check(*s)) << c.what;
    }
}

// Gives each number a value outside its range and expects the nearest allowed one. Values inside a
// range, such as 7 page errors or a barcode block of -1, are included to show that they pass
// through unchanged.
TEST_F(AppSettingsTest, NumbersOutsideTheirMeaningAreBroughtToTheNearestEnd)
{
    // Not all ports are treated alike: barcodeporttcp=70000 stops at 65535 here, while the same
    // number for RemoteDebuggingPort wraps to 4464 in the test above. Changing one rule to match
    // the other would break one of the two tests.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        // A member pointer lets a single loop check different fields. It points into the base that
        // holds the plain values and is applied to the settings object derived from it.
        int tSettingsValues::*field;
        int expected;
    } cases[] = {
        {"settings", "MaxPageErrorsInARow", "-1", &tSettingsValues::MaxPageErrorsInARow, 0},
        {"settings", "MaxPageErrorsInARow", "7", &tSettingsValues::MaxPageErrorsInARow, 7},
        {"settings", "PageErrorTimeout", "0", &tSettingsValues::PageErrorTimeout, 100},
        {"settings", "PageErrorTimeout", "-30000", &tSettingsValues::PageErrorTimeout, 100},
        {"settings", "PageErrorTimeout", "2147483647", &tSettingsValues::PageErrorTimeout, 86400000},
        {"settings", "BarcodeBlock", "-1", &tSettingsValues::BarcodeBlock, -1},
        {"settings", "BarcodeBlock", "-2147483648", &tSettingsValues::BarcodeBlock, -1},
        {"settings", "SyncPulse", "0", &tSettingsValues::SyncPulse, 1},
        {"settings", "SmartSyncValue", "1", &tSettingsValues::SmartSyncValue, 3},
        {"settings", "SyncPauseTime", "50", &tSettingsValues::SyncPauseTime, 200},
        {"Settings", "screen", "-3", &tSettingsValues::screen, 0},
        {"settings", "nettimeout", "99999999", &tSettingsValues::nettimeout, 3600},
        {"settings", "MaxInstances", "0", &tSettingsValues::MaxInstances, 1},
        {"settings", "FlashQuality", "9", &tSettingsValues::FlashQuality, 3},
        {"settings", "dshowVMR", "-1", &tSettingsValues::dshowVMR, 0},
        {"settings", "logginglevel", "-1", &tSettingsValues::logginglevel, 0},
        {"settings", "fastresize", "5", &tSettingsValues::fastresize, 2},
        {"settings", "MaxCacheMem", "-25", &tSettingsValues::MaxCacheMem, 0},
        {"settings", "barcodeporttcp", "70000", &tSettingsValues::barcodeporttcp, 65535},
        {"volume", "left", "300", &tSettingsValues::VolumeLeft, 255},
        {"volume", "right", "-4", &tSettingsValues::VolumeRight, 0},
        {"netmode", "Mode", "7", &tSettingsValues::Mode, 2},
        {"override", "Left", "2147483647", &tSettingsValues::OverrideLeft, 32767},
        {"override", "Width", "-100", &tSettingsValues::OverrideWidth, 0},
        {"settings", "OOORestart", "-10", &tSettingsValues::OOORestart, 0},
        {"settings", "OOORestart", "999999999", &tSettingsValues::OOORestart, 86400},
        {"settings", "StartupDelay", "-1", &tSettingsValues::StartupDelay, 0},
        {"settings", "MaxMem", "-5", &tSettingsValues::MaxMem, 0},
    };
    for (const auto& c : cases) {
        // Several rows share a key and differ only in value, so both are put into the failure
        // message.
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        WriteIni(QStringLiteral("[%1]\r\n%2=%3\r\n").arg(c.section, c.key, c.value));
        auto s = Make();
        EXPECT_EQ((*s).*c.field, c.expected);
        // The rectangle follows from values already in range, so it never overflows.
        EXPECT_EQ(s->OverrideRight, s->OverrideLeft + s->OverrideWidth);
    }
}

// The two files differ in their screen number, 1 against 5, so the screen alone tells which one
// was read. Switches are accepted with a dash or a slash and in any case, but a bare word is not a
// switch.
TEST_F(AppSettingsTest, CommandLineSwitches)
{
    WriteIni("[settings]\r\nscreen=1\r\nMaxInstances=1\r\n");
    WriteIni("[settings]\r\nscreen=5\r\n", QStringLiteral("other.ini"));
    // The file name has to be the argument after /INIFILE=; written in the same argument it has no
    // effect and screen stays 1. With both sync switches given the player is the master, and
    // either one lifts MaxInstances from the file's 1 to 2.
    const struct {
        QStringList args;
        std::function<bool(const tAppSettings&)> check;
        const char* what;
    } cases[] = {
        {{"-noescape", "/ShowCursor"}, [](const tAppSettings& s) { return s.NoEscape && s.ShowCursor; }, "switches"},
        {{"/MONITOR=3"}, [](const tAppSettings& s) { return s.screen == 3; }, "monitor"},
        {{"/monitor=x"}, [](const tAppSettings& s) { return s.screen == 1; }, "monitor not a number"},
        {{"/INIFILE=", "other.ini"}, [](const tAppSettings& s) { return s.screen == 5; }, "ini file in next argument"},
        {{"/INIFILE=other.ini"}, [](const tAppSettings& s) { return s.screen == 1; }, "ini file in same argument"},
        {{"/INIFILE=", "../outside.ini"}, [](const tAppSettings& s) { return s.screen == 1; }, "ini file outside"},
        {{"/localmaster", "/localslave"},
         [](const tAppSettings& s) { return s.LocalSyncEnabled && s.LocalSyncMaster && s.MaxInstances == 2; }, "master"},
        {{"-LOCALSLAVE"},
         [](const tAppSettings& s) { return s.LocalSyncEnabled && !s.LocalSyncMaster && s.MaxInstances == 2; }, "slave"},
        {{"/SILENTSTART"}, [](const tAppSettings& s) { return s.SilentStart; }, "silent"},
        {{"SILENTSTART"}, [](const tAppSettings& s) { return !s.SilentStart; }, "a word without a slash"},
    };
    for (const auto& c : cases) {
        // The first argument is the place of the program's name, so the switches under test start
        // at the second.
        tAppSettings::SetCommandLine(QStringList{"Playnor"} + c.args);
        auto s = Make();
        EXPECT_TRUE(c.check(*s)) << c.what;
    }
}

// A settings file named on the command line that is refused is told, with the file used instead.
TEST_F(AppSettingsTest, ARefusedSettingsFileNameIsToldWithTheFileUsed)
{
    // The second case has blanks around the name, and the message is expected to show it without
    // them. The last two cases prove that an accepted name, and a name in the wrong place, cause
    // no message.
    const struct {
        QStringList args;
        QString refused;  // empty: nothing is refused
    } cases[] = {
        {{"/INIFILE=", "../outside.ini"}, "../outside.ini"},
        {{"/inifile=", " /etc/vorlane.ini "}, "/etc/vorlane.ini"},
        {{"/INIFILE=", "other.ini"}, ""},
        {{"/INIFILE=other.ini"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        tAppSettings::SetCommandLine(QStringList{"Playnor"} + c.args);
        // The lines of earlier cases would otherwise be counted again, since the fixture's list
        // lives through the whole loop.
        lines.clear();
        auto s = Make();
        const QString told = QStringLiteral("The settings file \"%1\" given after /INIFILE= is refused: it may only "
                                            "name a file of the program folder; \"%2\" is used")
                                 .arg(c.refused, IniPath());
        EXPECT_EQ(Logged(0, told), !c.refused.isEmpty());
        // Counts every line that mentions the switch, whatever its wording, so a message given
        // twice or a second one phrased differently fails as well.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const LoggedLine& l) { return l.text.contains("/INIFILE="); }),
                  c.refused.isEmpty() ? 0 : 1);
    }
}

// The engineer's OK while the settings file cannot be read (no access for a moment, as chmod 000
// gives an ordinary user): the save is refused and the file untouched, and the reload after it
// keeps the running values rather than the defaults, so the next OK, once the file can be read
// again, writes them and not the defaults.
TEST_F(AppSettingsTest, AReloadThatCannotReadTheFileKeepsTheValuesLastRead)
{
    // All these values differ from the built-in ones, so a reload that fell back to the defaults
    // would show in each of them.
    const QByteArray original = "[settings]\r\nmysqlserver=db.local:3307\r\nbarreader=2\r\nnettimeout=20\r\n"
                                "project=7\r\nMaxMem=300\r\n";
    WriteIni(QString::fromUtf8(original));
    auto h = std::make_unique<RecordingHost>();
    // Without this entry the load of project 7 would end in the default project, and the later
    // check that the active project stays would prove nothing.
    h->projects[7].Name = QStringLiteral("Seven");
    auto s = Make(std::move(h));
    ASSERT_EQ(s->TriggerMode, tTriggerMode::TcpIpPort);
    // The form does nothing but answer true, which counts as the engineer's OK. ShowEngineerScreen
    // then goes on to save and reload without any window.
    tAppSettings::SetEngineerForm([](tAppSettings&) { return true; });
    testsupport::MessageBoxAnswerer answers;
    QStringList problems;
    // From here on problems are delivered at once into this list, so the checks below look there
    // and not in the log lines.
    platform::SetSettingsProblemHandler([&](const QString& text) { problems << text; }, platform::SettingsProblemDelivery::AtOnce);
    // The handler refers to a local list. Resetting it in a destructor covers the early returns of
    // the ASSERT macros too, and because this object is declared after the list it is destroyed
    // before it.
    struct HandlerReset {
        ~HandlerReset() { platform::SetSettingsProblemHandler(nullptr); }
    } reset;
    problems.clear();
    const QByteArray path = QFile::encodeName(IniPath());
    QFile f(IniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The comparison uses what is on disk after the start and not the text written at the top, so
    // it judges only what the refused save does to the file.
    const QByteArray before = f.readAll();
    f.close();
    {
        testsupport::FileModesBind binds;
        ASSERT_EQ(::chmod(path.constData(), 0), 0);
        // Cleared after the start, so that the last entry checked below can only come from the
        // reload.
        host->modes.clear();
        s->ShowEngineerScreen();
        // The mode is restored before anything else happens, as the checks that follow have to
        // read the same file.
        ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    }
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_TRUE(answers.Asked()[0].text.startsWith(QStringLiteral("The settings could not be saved")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "the file is untouched";
    f.close();
    EXPECT_EQ(s->mysqlserver, QStringLiteral("db.local:3307"));
    EXPECT_EQ(s->nettimeout, 20);
    EXPECT_EQ(s->TriggerMode, tTriggerMode::TcpIpPort);
    EXPECT_EQ(s->project, 7);
    EXPECT_EQ(s->Project.Name, QStringLiteral("Seven")) << "the active project stays";
    // Has to be a fatal check, since taking the last element of an empty list is undefined.
    ASSERT_FALSE(host->modes.isEmpty());
    EXPECT_EQ(host->modes.back(), tTriggerMode::TcpIpPort) << "the network trigger keeps answering";
    // Told once, with its cause, as what the player does: it keeps what it runs on; nothing says
    // that the defaults are used. (The player's log takes these lines; see the end-to-end test.)
    const QString told = QStringLiteral("The settings file \"%1\" could not be read (").arg(IniPath());
    // Matches on the beginning of the message, up to the opening bracket, because the cause inside
    // the brackets is the system's own wording. The end of the message is checked separately.
    const QStringList toldLines = problems.filter(told);
    ASSERT_EQ(toldLines.size(), 1) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(toldLines[0].endsWith(QStringLiteral("); the settings last read are kept"))) << toldLines[0].toStdString();
    EXPECT_TRUE(problems.filter(QStringLiteral("built-in defaults are used")).isEmpty()) << problems.join(u'\n').toStdString();

    // Readable again: the next OK writes the values the player runs on.
    s->ShowEngineerScreen();
    // Each read passes a default that differs from the expected value, so a key missing from the
    // file fails the test instead of matching by chance.
    platform::IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("settings", "mysqlserver", ""), QStringLiteral("db.local:3307"));
    EXPECT_EQ(ini.ReadInteger("settings", "barreader", 0), 2);
    EXPECT_EQ(ini.ReadInteger("settings", "nettimeout", 0), 20);
    EXPECT_EQ(ini.ReadInteger("settings", "MaxMem", 0), 300);
    // The form is kept outside the settings object, so it has to be removed for later tests.
    tAppSettings::SetEngineerForm({});
}

// A settings file replaced by something that holds no settings is set aside by the next save;
// the new file gets every value the player runs on, those a save does not otherwise write too,
// so that the next start finds them and not the defaults.
TEST_F(AppSettingsTest, AFileSetAsideGetsBackTheKeysASaveDoesNotWrite)
{
    // Mixes keys that an ordinary save writes with ones it leaves alone, such as MaxMem and
    // PageErrorTimeout. Only the second kind would be lost if the new file were filled by the
    // normal list of saved keys.
    WriteIni("[settings]\r\nMaxMem=300\r\nNoRestart=0\r\nbarcodeaddresstcp=127.0.0.1\r\nPageErrorTimeout=4000\r\n"
             "esccmd=restart-kiosk\r\nnettimeout=15\r\n[override]\r\nEnabled=1\r\nWidth=640\r\n");
    tAppSettings::SetCommandLine({"Playnor", "/NOESCAPE"});
    auto s = Make();
    ASSERT_TRUE(s->NoEscape);
    {
        // The file is overwritten while the settings are running, so from here on the values exist
        // only in memory.
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(testsupport::NoiseBytes(2048));
    }
    tAppSettings::SetEngineerForm([](tAppSettings&) { return true; });
    testsupport::MessageBoxAnswerer answers;
    s->ShowEngineerScreen();
    tAppSettings::SetEngineerForm({});
    EXPECT_TRUE(answers.Asked().isEmpty());
    // The foreign content is kept under a new name and not deleted, and no question is put to the
    // engineer.
    EXPECT_TRUE(QFile::exists(IniPath("vorlane.ini.unreadable")));
    EXPECT_EQ(s->MaxMem, 300);
    EXPECT_EQ(s->barcodeaddresstcp, QStringLiteral("127.0.0.1"));

    // The switch is taken away again, so that NoEscape in the second object could come only from
    // the file. This is how the test sees whether a setting made by a switch was written by
    // mistake.
    tAppSettings::SetCommandLine({"Playnor"});
    auto again = Make();
    EXPECT_EQ(again->MaxMem, 300);
    EXPECT_FALSE(again->NoRestart);
    EXPECT_EQ(again->barcodeaddresstcp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(again->PageErrorTimeout, 4000);
    EXPECT_EQ(again->esccmd, QStringLiteral("restart-kiosk"));
    EXPECT_EQ(again->nettimeout, 15);
    EXPECT_TRUE(again->WindowOverride);
    EXPECT_EQ(again->OverrideWidth, 640);
    EXPECT_FALSE(again->NoEscape) << "a switch of one run is not written as a setting";
    const QString text = QString::fromUtf8([&] {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // The original file gave a width but no height. The height therefore stayed at its default,
    // and only keys that differ from theirs may be added to the new file.
    EXPECT_FALSE(text.contains(QStringLiteral("Height="))) << "a key at its default is not added";
}

// Texts with quotes or blanks at their ends come back as they were at the next start.
TEST_F(AppSettingsTest, TextsWithOuterQuotesOrBlanksComeBackAsTheyWere)
{
    // The lone quote is the narrowest case: a reader that strips a pair of outer quotes must not
    // take one character for both the opening and the closing one. The first text begins with a
    // quote but does not end with one, so nothing may be stripped from it either.
    const QStringList texts = {"\"Main\" hall", "\"Main hall\"", "'Lobby'", " padded ", "\"", "plain"};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Each round starts from an empty section, so a value left by the previous text cannot
        // make this one pass.
        WriteIni("[settings]\r\n");
        {
            auto s = Make();
            s->Location = text;
            s->mysqluser = text;
            ASSERT_TRUE(s->SaveSettings());
        }
        auto again = Make();
        EXPECT_EQ(again->Location, text);
        EXPECT_EQ(again->mysqluser, text);
    }
}

// Checks which keys a save touches and in what order. Lines it does not own, here a comment and an
// unknown key, must survive, and so must a known key that is loaded but not saved.
TEST_F(AppSettingsTest, SaveWritesTheSavedKeysInOrderThroughATemporaryFile)
{
    WriteIni("; kept\r\n[settings]\r\nPageErrorTimeout=1234\r\nUnknownKey=x\r\n");
    auto s = Make();
    s->mysqlpass = QStringLiteral("pw");
    s->TriggerMode = tTriggerMode::TcpIpPort;
    s->VolumeLeft = 17;
    // A leap day one or two seconds short of midnight shows any shift by time zone or loss of
    // seconds in the round trip.
    s->oot = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
    // Memory now says 99 and the file 1234. The file's value has to win in the second object,
    // because this key is read at start-up and not written by an ordinary save.
    s->PageErrorTimeout = 99;  // not saved
    s->SaveSettings();
    // The text is first written beside the real file; after a successful save nothing of that step
    // may be left behind.
    EXPECT_FALSE(QFile::exists(IniPath("vorlane.ini.tmp")));

    QFile f(IniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("PageErrorTimeout=1234")));
    EXPECT_TRUE(text.contains(QStringLiteral("UnknownKey=x")));
    EXPECT_TRUE(text.contains(QStringLiteral("; kept")));
    qsizetype last = -1;
    for (const auto& key : tAppSettings::SavedKeys()) {
        // The name has to begin a line, or a key could be found inside a longer name that ends the
        // same way. A missing key gives -1 and stops the test at the next line.
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("(^|\\n)%1=").arg(key.name)));
        ASSERT_GE(at, 0) << key.name;
        // These five belong to the sections volume and netmode, so their place in the file says
        // nothing about the order within settings. They are still required to be present.
        if (std::strcmp(key.name, "left") != 0 && std::strcmp(key.name, "right") != 0 && std::strcmp(key.name, "Group") != 0
            && std::strcmp(key.name, "Mode") != 0 && std::strcmp(key.name, "Mute") != 0) {
            EXPECT_GT(at, last) << key.name;  // the keys of section settings keep the save order
            last = at;
        }
    }
    // Pins the number of saved keys. Adding or removing one has to be matched here, which makes a
    // change to the file's content a deliberate step.
    EXPECT_EQ(tAppSettings::SavedKeys().size(), 51u);

    // What was saved loads back.
    auto again = Make();
    EXPECT_EQ(again->mysqlpass, QStringLiteral("pw"));
    EXPECT_EQ(again->TriggerMode, tTriggerMode::TcpIpPort);
    EXPECT_EQ(again->VolumeLeft, 17);
    EXPECT_EQ(again->oot, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(again->PageErrorTimeout, 1234);
}

// A save that cannot be written (a full disk, a folder where no file can be made beside the
// settings) leaves the old file whole and says so in the log.
TEST_F(AppSettingsTest, FailedSaveKeepsTheOldFileAndPreviewSavesNothing)
{
    // This text is 22 bytes long, counting both line ends. The limit set below is 8 more, 30 in
    // all, which has no room for the full list of saved keys, so the write fails part of the way
    // through.
    const QByteArray original = "[settings]\r\nscreen=4\r\n";
    QFile f(IniPath());
    for (const bool fullDisk : {true, false}) {
        WriteIni(QString::fromUtf8(original));
        auto s = Make();
        // The changed value is what would betray a save that got through, as the file must still
        // say 4.
        s->screen = 9;
        lines.clear();
        {
            // Only one of the two obstacles is put in place per round. Both are undone at the end
            // of the block, before the file is read back and the next round writes it anew.
            std::optional<testsupport::ReadOnlyFolder> readOnly;
            std::optional<testsupport::FileSizeLimit> limit;
            if (fullDisk)
                limit.emplace(rlim_t(original.size() + 8));
            else
                readOnly.emplace(platform::ExeFolder());
            s->SaveSettings();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), original) << fullDisk;
        f.close();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LoggedLine& l) {
            // Code 30 and the path are required but not the cause, which differs between a full
            // disk and a folder without write access.
            return l.code == 30 && l.text.startsWith(QStringLiteral("The settings could not be saved: "))
                && l.text.contains(IniPath());
        })) << fullDisk;
    }
    auto s = Make();
    s->screen = 9;

    // Nothing stands in the way of this save any more. The file stays as it was only because
    // preview mode makes SaveSettings leave it alone.
    s->ScriptPreviewMode = true;
    s->SaveSettings();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
}

// Follows a start-up where nearly everything fails: the database check, the trigger change, and a
// new project waiting in the file. The errors arise before logging is open, so they reach the log
// only because RouteLine keeps their codes and EnableLogging writes them afterwards.
TEST_F(AppSettingsTest, ProjectChoiceAndStartupErrorsReachTheLog)
{
    // Two project numbers compete, and the one under newprojectid is expected to win.
    WriteIni("[settings]\r\nproject=3\r\nmysqlserver=db.local:3399\r\n[vlnupdate]\r\nnewprojectid=12\r\n");
    auto h = std::make_unique<RecordingHost>();
    h->databaseOk = false;
    h->triggerOk = false;
    tActiveProject twelve;
    twelve.ID = 12;
    // Given without a closing backslash, so the check below shows that loading adds one.
    twelve.ScriptsFolder = QStringLiteral("C:\\p\\scripts");
    h->projects[12] = twelve;
    auto s = Make(std::move(h));
    EXPECT_EQ(s->ProjectID, 12);
    EXPECT_EQ(s->Project.ScriptsFolder, QStringLiteral("C:\\p\\scripts\\"));
    platform::IniFile ini(IniPath());
    // The new number has moved to the ordinary key, and its own key is set to 0 so that the next
    // start does not apply it again. The default of -1 in the second read tells a stored 0 from a
    // key that is gone.
    EXPECT_EQ(ini.ReadInteger("settings", "project", 0), 12);
    EXPECT_EQ(ini.ReadInteger("vlnupdate", "newprojectid", -1), 0);
    // These happen before logging begins, yet are written.
    EXPECT_TRUE(Logged(902, QStringLiteral("Checking database...")));
    // The line names the server it could not check.
    EXPECT_TRUE(Logged(30, QStringLiteral("Error checking database: server gone (db.local:3399)")));
    EXPECT_TRUE(Logged(902, QStringLiteral("Loading project... (12)")));
    EXPECT_TRUE(Logged(50, QStringLiteral("Unable to change external trigger reader to None")));
    EXPECT_TRUE(s->ErrorHappened);
    // The file pads the code to three digits, so 30 appears as 030 between the bars. Requiring
    // exactly one match also shows that a kept line is not written a second time when logging
    // opens.
    const QStringList fileLines = s->RecentLogLines();
    EXPECT_TRUE(fileLines.filter(QStringLiteral("|030|Error checking database: server gone (db.local:3399)|")).size() == 1);
}

// A network trigger is for scanners elsewhere on the network: it listens on every address unless
// the settings file keeps it to this machine.
TEST_F(AppSettingsTest, TheTcpTriggerListensOnEveryAddressUnlessTheSettingsNarrowIt)
{
    // No address is given, so the one recorded by the host is the built-in default.
    WriteIni("[settings]\r\nbarreader=2\r\nbarcodeporttcp=19621\r\n");
    auto s = Make();
    ASSERT_EQ(s->TriggerMode, tTriggerMode::TcpIpPort);
    EXPECT_EQ(host->addresses.last(), QStringLiteral("0.0.0.0"));
    // The blanks around the address must be gone by the time it reaches the host.
    WriteIni("[settings]\r\nbarreader=2\r\nbarcodeaddresstcp= 127.0.0.1 \r\n");
    // Reloads the same object instead of making a new one, so the host's list holds the earlier
    // address too and only its last entry counts.
    s->LoadSettings(false);
    EXPECT_EQ(host->addresses.last(), QStringLiteral("127.0.0.1"));
}

// Two failures that look alike are kept apart. A project the server does not know is replaced by a
// default one, which is saved; with a lost connection the project may well still exist, so nothing
// is saved and the control window is sent a message instead.
TEST_F(AppSettingsTest, MissingProjectFallsBackOrReportsALostConnection)
{
    WriteIni("[settings]\r\nproject=7\r\n");
    {
        auto s = Make();
        EXPECT_TRUE(Logged(902, QStringLiteral("Project 7 could not be located because: no such project")));
        EXPECT_EQ(s->Project.Name, QStringLiteral("Default Project"));
        EXPECT_EQ(s->Project.Guid, QStringLiteral("0-0-0-0-0-0-0-0-0-0-0-0-0"));
        EXPECT_EQ(s->Project.MediaFolder, platform::ExeFolder() + QStringLiteral("media\\"));
        EXPECT_EQ(host->savedProjects, 1);
        // The project made in its place carries every default, so its unknown and still-there
        // pages stay up for their times.
        const tActiveProject& made = host->saved;
        // The remaining paths are all built from the program folder, so the expected texts are
        // made the same way and do not depend on where the test runs.
        const QString program = platform::ExeFolder();
        EXPECT_EQ(made.Guid, QStringLiteral("0-0-0-0-0-0-0-0-0-0-0-0-0"));
        EXPECT_EQ(made.ScanSound, program + QStringLiteral("gfx\\scan.wav"));
        EXPECT_EQ(made.OutOfOrderFile, program + QStringLiteral("gfx\\ooo.jpg"));
        EXPECT_EQ(made.NoPageMode, 0);
        EXPECT_EQ(made.NoPageValue, program + QStringLiteral("gfx\\scanagain.jpg"));
        EXPECT_EQ(made.StillThereMode, 0);
        EXPECT_EQ(made.StillThereValue, program + QStringLiteral("gfx\\stillthere.jpg"));
        EXPECT_EQ(made.PageNotFoundTime, 5);
        EXPECT_EQ(made.StillThereTime, 10);
        EXPECT_EQ(made.TransitionTime, 500);
        EXPECT_FALSE(made.ScanSoundOnPageChange);
    }
    // This creation replaces the host, so the counts checked below start from zero and hold
    // nothing of the first half.
    auto h = std::make_unique<RecordingHost>();
    h->lostConnection = true;
    auto s = Make(std::move(h));
    EXPECT_EQ(host->posted, QList<quint32>{0x0400 + 12});
    EXPECT_EQ(host->savedProjects, 0);
}

// A position is stored as two 32-bit halves, each under a name ending in the screen's number, so
// screens do not overwrite each other.
TEST_F(AppSettingsTest, ScriptPositionKeepsSixtyFourBitsPerScreen)
{
    auto s = Make();
    EXPECT_EQ(s->LoadScriptPosition(), 0);
    // Chosen for the joining of the halves. 0xFFFFFFFF has a low half that reads as -1 when signed
    // and would spill ones into the high half; 0x123456789A splits into 0x12 and 0x3456789A; -5
    // needs the sign carried by the high half.
    const qint64 values[] = {0, 1, 0xFFFFFFFFLL, 0x123456789ALL, -5};
    for (int screen : {0, 2}) {
        s->screen = screen;
        for (qint64 v : values) {
            s->SaveScriptPosition(v);
            EXPECT_EQ(s->LoadScriptPosition(), v) << screen << " " << v;
        }
    }
    // Each screen has its own position.
    s->screen = 0;
    s->SaveScriptPosition(7);
    s->screen = 2;
    s->SaveScriptPosition(9);
    s->screen = 0;
    EXPECT_EQ(s->LoadScriptPosition(), 7);
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Pellomar")));
    // Looks at the low half of screen 2 under its real name, since reading through the same object
    // that wrote it would not notice a renamed value.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("LastScriptPosLO2")), 9);
}

// Time adds up silently within a day: 1000 and 500 give 1500 with no log line. The first call on
// another date logs the old total and starts again from the new amount.
TEST_F(AppSettingsTest, DailyPageTimeRollsOverOnANewDate)
{
    auto s = Make();
    lines.clear();
    s->AddUptime(1000);
    s->AddUptime(500);
    EXPECT_TRUE(lines.empty());
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Pellomar")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("LastUptimeTime")), 1500);
    // The 8-byte start moment is days since 30 December 1899.
    const quint64 bits = (quint64(quint32(reg.ReadInteger("LastUpTimeHI"))) << 32) | quint32(reg.ReadInteger("LastUpTimeLO"));
    double days = 0;
    // The bits are already a floating-point number, so they are copied as they are; a cast would
    // convert the large integer by value instead. The fraction checked next is the time of day:
    // 10.5 hours of 24 is 0.4375.
    std::memcpy(&days, &bits, 8);
    EXPECT_NEAR(days, 46188.4375, 1e-6);

    now = kNow.addDays(1);
    s->AddUptime(200);
    std::erase_if(lines, [](const LoggedLine& l) { return l.code != 829; });  // the new day's log file adds its own
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("1500"));
    // The line carries the date of the day it sums up and one minute past midnight, although it is
    // written the day after. That needs the route that takes a given time, LogAt, and not the
    // plain one that stamps the current moment.
    EXPECT_TRUE(s->RecentLogLines().contains(QStringLiteral("260615|000100|829|1500|")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("LastUptimeTime")), 200);

    // The same day of the year one year on is another day.
    lines.clear();
    // Guards against comparing only day and month. The 200 from the day before last year's end of
    // the test is logged as a finished day, not added to.
    now = kNow.addDays(1).addYears(1);
    s->AddUptime(1);
    std::erase_if(lines, [](const LoggedLine& l) { return l.code != 829; });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("200"));
}

// Counts are kept in a file of their own, one section per identity, with the count and the time of
// last use. An identity needs at least the ten characters used here; with nine, both reading and
// counting give 0 and no section is created.
TEST_F(AppSettingsTest, PlayCountsInCamidDat)
{
    auto s = Make();
    const QString id = QStringLiteral("ABCDEFGHIJ");
    EXPECT_EQ(s->ReadPlayCount(id), 0);
    EXPECT_EQ(s->IncrementPlayCount(id), 1);
    EXPECT_EQ(s->IncrementPlayCount(id), 2);
    EXPECT_EQ(s->ReadPlayCount(id), 2);
    // An identity of nine characters has no count.
    EXPECT_EQ(s->IncrementPlayCount(QStringLiteral("ABCDEFGHI")), 0);
    EXPECT_EQ(s->ReadPlayCount(QStringLiteral("ABCDEFGHI")), 0);

    platform::IniFile file(platform::ExeFolder() + QStringLiteral("camid.dat"));
    EXPECT_EQ(file.ReadInteger(id, "count", 0), 2);
    // The DOS format stores seconds in steps of two. The test clock stands at second 0, so the
    // time survives unchanged; an odd second would not compare equal.
    EXPECT_EQ(DosDateToDateTime(quint32(file.ReadInteger(id, "lastuse", 0))), kNow);
    EXPECT_FALSE(file.SectionExists(QStringLiteral("ABCDEFGHI")));

    // Pruning: older than six months goes, a missing "lastuse" counts as today.
    file.WriteInteger("OLDLINE0001", "count", 5);
    // One day beyond the limit here and one day inside it below, which fixes the border at six
    // months without depending on what happens exactly on it.
    file.WriteInteger("OLDLINE0001", "lastuse", int(DateTimeToDosDate(kNow.addMonths(-6).addDays(-1))));
    file.WriteInteger("EDGELINE001", "count", 5);
    file.WriteInteger("EDGELINE001", "lastuse", int(DateTimeToDosDate(kNow.addMonths(-6).addDays(1))));
    file.WriteInteger("NOUSE000001", "count", 5);
    s->PrunePlayCounts();
    EXPECT_FALSE(file.SectionExists("OLDLINE0001"));
    EXPECT_TRUE(file.SectionExists("EDGELINE001"));
    EXPECT_TRUE(file.SectionExists("NOUSE000001"));
    EXPECT_TRUE(file.SectionExists(id));
}

// Each level adds one kind of line: verbose from 1, timing from 2, debug from 3. Below their
// level, verbose and debug lines go only to a remote session, and with none connected they vanish;
// timing lines are not even sent there.
TEST_F(AppSettingsTest, LogLevelsRouteDebugAndProfileLines)
{
    auto s = Make();
    QStringList window;
    s->SetDebugWindow(std::make_unique<LinesWindow>(window));
    const struct {
        int level;
        bool verbose, timing, debug;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, false}, {3, true, true, true}};
    for (const auto& c : cases) {
        s->logginglevel = c.level;
        lines.clear();
        s->LogVerbose(5, QStringLiteral("v"));
        s->LogTiming(QStringLiteral("load"), PlayerTickCount());
        s->LogDebug(6, QStringLiteral("d"));
        EXPECT_EQ(Logged(5, QStringLiteral("DEBUG: v")), c.verbose) << c.level;
        // The time taken is whatever the machine took: a loaded one takes a millisecond or more.
        const bool timed = std::any_of(lines.begin(), lines.end(), [](const LoggedLine& l) {
            return l.code == 999 && l.text.startsWith(QStringLiteral("PROFILE: load: ")) && l.text.endsWith(QStringLiteral(" ms"));
        });
        EXPECT_EQ(timed, c.timing) << c.level;
        EXPECT_EQ(Logged(6, QStringLiteral("DEBUG: d")), c.debug) << c.level;
    }
    // The debug call comes last in the last round, so its line ends the list. The window shows the
    // code without padding, unlike the log file and the remote session.
    EXPECT_EQ(window.last(), QStringLiteral("10:30:00.000 6 DEBUG: d"));
}

// The page watchdog logs from its own thread, while the user-interface thread may hang: its line
// reaches the file at once, and what shows lines on screen or sends them away gets it on the
// user-interface thread only.
TEST_F(AppSettingsTest, ALineFromAnotherThreadIsWrittenAtOnceAndShownOnTheSettingsThread)
{
    WriteIni("[settings]\r\nUseRemoteDebugging=1\r\nRemoteDebuggingPort=0\r\n");
    auto s = Make();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, s->RemoteDebuggingListenPort());
    ASSERT_TRUE(client.waitForConnected(2000));
    ASSERT_TRUE(SessionStarted(client));
    // Takes the greeting out of the buffer, so that the final comparison can demand exactly one
    // line and nothing else.
    client.readAll();
    QStringList window;
    std::vector<std::thread::id> windowThreads;
    // The debug window notes the thread each line reaches it on.
    class ThreadNotingWindow : public LinesWindow {
    public:
        ThreadNotingWindow(QStringList& lines, std::vector<std::thread::id>& threads)
            : LinesWindow(lines), threads_(threads)
        {
        }
        void AddLogLine(const QString& line) override
        {
            // Only the thread is noted here; the text is kept by the base class, so both lists
            // grow by one entry per line.
            threads_.push_back(std::this_thread::get_id());
            LinesWindow::AddLogLine(line);
        }

    private:
        std::vector<std::thread::id>& threads_;
    };
    s->SetDebugWindow(std::make_unique<ThreadNotingWindow>(window, windowThreads));
    lines.clear();

    // Log finds itself on a foreign thread, writes the file straight away and queues the rest for
    // the settings' thread.
    std::thread watchdog([&] { s->Log(0, QStringLiteral("PageMonitor: Timeout")); });
    // No event loop runs between this join and the checks that follow, so the queued part is
    // certain to be still waiting. Processing events here would make the checks for an empty
    // window meaningless.
    watchdog.join();
    EXPECT_TRUE(s->RecentLogLines().contains(QStringLiteral("260615|103000|000|PageMonitor: Timeout|")));
    EXPECT_TRUE(window.isEmpty()) << "the debug window was written from the watchdog's thread";
    EXPECT_TRUE(lines.empty()) << "the start-up's status was written from the watchdog's thread";

    // Running the loop delivers the queued part. The client is asked only after the window has its
    // line, which ShowLine serves first.
    SpinUntil([&] { return !window.isEmpty() && client.waitForReadyRead(10); });
    // Comparing the whole list shows that the line arrived once, although it travelled in two
    // parts: the file must not be written, nor the window told, a second time.
    EXPECT_EQ(window, QStringList{QStringLiteral("10:30:00.000 0 PageMonitor: Timeout")});
    EXPECT_EQ(windowThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_TRUE(Logged(0, QStringLiteral("PageMonitor: Timeout")));
    // Codes below 999 are sent in the first colour, whatever the text. The code is padded to three
    // places, which with the separating blank gives three blanks before the 0.
    EXPECT_EQ(client.readAll(), QByteArray("\x1b[1;37m10:30:00.000   0 PageMonitor: Timeout\r\n"));
}

// Registry values overrule the settings in two places: a switch takes the volume out of the
// player's hands, and a local sync master takes its start-up from there instead of from the
// project.
TEST_F(AppSettingsTest, RegistryDecidesVolumeAndAMastersStartup)
{
    WriteIni("[settings]\r\nproject=5\r\n[volume]\r\nleft=200\r\nright=100\r\n");
    auto h = std::make_unique<RecordingHost>();
    tActiveProject five;
    five.ID = 5;
    five.StartupMode = 1;
    five.StartupValue = QStringLiteral("own");
    h->projects[5] = five;
    auto s = Make(std::move(h));
    EXPECT_EQ(host->volumes, (QList<QPair<int, int>>{{200, 100}}));
    // Volumes run to 255 and are shown in percent: 200 is about 78.4 and reads 78, 100 is about
    // 39.2 and reads 39. In the other direction 50 percent comes out as 128, and the left side
    // keeps its 200.
    EXPECT_EQ(s->GetVolumeLeftPercent(), 78);
    EXPECT_EQ(s->GetVolumeRightPercent(), 39);
    s->SetVolumeRightPercent(50);
    EXPECT_EQ(host->volumes.last(), qMakePair(200, 128));
    s->MuteVolume();
    EXPECT_EQ(host->volumes.last(), qMakePair(0, 0));
    EXPECT_EQ(s->Project.StartupValue, QStringLiteral("own"));

    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quenlow\\Pellomar"), true));
    reg.WriteBool(QStringLiteral("RemoteVolumeControlEnabled"), true);
    reg.WriteInteger(QStringLiteral("MasterSlaveStartupMode"), 3);
    reg.WriteString(QStringLiteral("MasterSlaveStartupValue"), QStringLiteral("1234"));
    // Emptied so that the next check proves a negative: with the switch on, neither applying nor
    // muting may reach the host.
    host->volumes.clear();
    s->ApplyVolume();
    s->MuteVolume();
    EXPECT_TRUE(host->volumes.isEmpty());
    // Only a local sync master takes the start-up from the registry.
    s->LoadProject();
    EXPECT_EQ(s->Project.StartupMode, 1);
    // Both flags are set together, as being master counts only while local sync is on. The same
    // call a few lines up, without them, kept the project's own mode 1.
    s->LocalSyncEnabled = s->LocalSyncMaster = true;
    s->LoadProject();
    EXPECT_EQ(s->Project.StartupMode, 3);
    EXPECT_EQ(s->Project.StartupValue, QStringLiteral("1234"));
}

TEST_F(AppSettingsTest, LocationLineOfACommissionedPlayer)
{
    // The values have to be in place before the settings are made, because the location line is
    // put together and logged during creation.
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quenlow\\Pellomar"), true));
    reg.WriteBool(QStringLiteral("decommed"), false);
    reg.WriteString(QStringLiteral("_KioskName"), QStringLiteral("Lobby"));
    reg.WriteInteger(QStringLiteral("kioskid"), 42);
    auto s = Make();
    EXPECT_EQ(s->Location, QStringLiteral("Lobby - 42 (commissioned)"));
    EXPECT_TRUE(Logged(308, QStringLiteral("Lobby - 42 (commissioned)")));
}

// A block time of 3000 holds back the second scan of the same code, while 0 and -1 both let it
// through.
TEST_F(AppSettingsTest, RepeatedBarcodesAreBlockedWithinTheBlockTime)
{
    auto s = Make();
    QStringList handled;
    s->BarcodeHandler = [&](const QString& text) { handled << text; };
    const struct {
        int block;
        bool secondBlocked;
    } cases[] = {{3000, true}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        s->BarcodeBlock = c.block;
        // The last code is forgotten for every case, otherwise the first scan of a round could
        // already count as a repeat of the round before.
        s->LastBarcode.clear();
        handled.clear();
        lines.clear();
        s->HandleBarcodeFromReader(QStringLiteral("123"));
        s->HandleBarcodeFromReader(QStringLiteral("123"));
        EXPECT_EQ(handled.size(), c.secondBlocked ? 1 : 2) << c.block;
        EXPECT_EQ(Logged(458, QStringLiteral("Barcode 123 Scanned - blocked, scanned too recently")), c.secondBlocked);
    }
    // Without the repeat check nothing is blocked; a queued code arrives from the timer.
    s->BarcodeBlock = 3000;
    handled.clear();
    // The false turns the repeat check off, so the code passes although it equals the last one
    // scanned. It is handled later from a timer, hence the wait.
    s->QueueBarcode(QStringLiteral("123"), false);
    SpinUntil([&] { return !handled.isEmpty(); });
    EXPECT_EQ(handled, QStringList{QStringLiteral("123")});
}

// Covers who can reach the port and how lines look on the engineer's terminal: time, padded code,
// colour by kind, and outside text escaped so that only the leading colour sequence is live.
TEST_F(AppSettingsTest, RemoteDebuggingListensOnLoopbackAndColoursLines)
{
    WriteIni("[settings]\r\nUseRemoteDebugging=1\r\nRemoteDebuggingPort=0\r\n");
    auto s = Make();
    const quint16 port = s->RemoteDebuggingListenPort();
    ASSERT_NE(port, 0);
    // Only this machine can reach it unless a setting names another address.
    QTcpSocket outside;
    const auto addresses = QNetworkInterface::allAddresses();
    // Tries each IPv4 address of this machine other than loopback and expects no connection. On a
    // machine without such an address the loop has nothing to try.
    for (const QHostAddress& a : addresses) {
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        outside.connectToHost(a, port);
        EXPECT_FALSE(outside.waitForConnected(300)) << a.toString().toStdString();
        outside.abort();
    }
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(2000));
    ASSERT_TRUE(SessionStarted(client));
    s->Log(5, QStringLiteral("plain"));
    s->Log(999, QStringLiteral("an error here"));
    // This line is sent whatever the logging level: from 3 on it goes through the log, below that
    // straight to the session, with the same prefix either way.
    s->LogDebug(999, QStringLiteral("hidden"));
    s->Log(999, QStringLiteral("note"));
    // Texts from outside come escaped as the log file writes them, whether logged or only sent.
    s->Log(458, QStringLiteral("Barcode AB\x1b[2J\x1b]0;X\x07|\tCD\r\nfake Scanned"));
    s->LogDebug(999, QStringLiteral("code \x1b]0;X\x07"));
    QByteArray got;
    // Waits for the greeting and the six lines above, for at most 100 rounds of 20 ms. It also
    // stops if fewer arrive, which the size check after it catches before any index is used.
    for (int i = 0; i < 100 && got.count('\n') < 7; ++i) {
        client.waitForReadyRead(20);
        got += client.readAll();
    }
    const QList<QByteArray> received = got.split('\n');
    ASSERT_GE(received.size(), 7);
    EXPECT_TRUE(received[0].contains("New Remote Debug Session Started [127.0.0.1]"));
    EXPECT_EQ(received[1], QByteArray("\x1b[1;37m10:30:00.000   5 plain\r"));
    // The word is found in any case, as SendRemoteLine compares the text in capitals. An error
    // wins over the debug colour because it is tested first.
    EXPECT_EQ(received[2], QByteArray("\x1b[1;31m10:30:00.000 999 an error here\r"));
    EXPECT_EQ(received[3], QByteArray("\x1b[1;30m10:30:00.000 999 DEBUG: hidden\r"));
    EXPECT_EQ(received[4], QByteArray("\x1b[0;34m10:30:00.000 999 note\r"));
    // Escape, bell, bar, carriage return and line feed arrive as percent codes, while the tab
    // stays. Because the line break is escaped too, the faked second line remains part of this
    // one.
    EXPECT_EQ(received[5], QByteArray("\x1b[1;37m10:30:00.000 458 Barcode AB%1B[2J%1B]0;X%07%7C\tCD%0D%0Afake Scanned\r"));
    EXPECT_EQ(received[6], QByteArray("\x1b[1;30m10:30:00.000 999 DEBUG: code %1B]0;X%07\r"));
}

// A web page can make a browser connect to the debugging port and send its request there: such
// a client is refused and logged, and the engineer's session goes on; past a run of refusals the
// log says once that more came. A client that stays and says nothing is an engineer's: it takes
// over the session after its grace.
TEST_F(AppSettingsTest, AWebRequestToTheDebuggingPortIsRefusedAndTheSessionGoesOn)
{
    QTcpSocket engineer;
    QByteArray received;
    quint16 port = 0;
    auto s = MakeDebugging(engineer, received, port);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(received.contains("New Remote Debug Session Started [127.0.0.1]")) << received.constData();

    // A request is known by its first line, and a client may also begin with a header line, so the
    // third entry has no request line at all.
    const QByteArray requests[] = {
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:9000\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
        "POST /x HTTP/1.1\r\nHost: 127.0.0.1:9000\r\nContent-Length: 0\r\n\r\n",
        // Its request line split over two writes, and a header line first.
        "Origin: null\r\n",
    };
    // Five more than are told one by one. The first of the extra ones brings the single summary
    // line and the other four are silent. The tally starts afresh here, because StartRemoteSession
    // reset it when the engineer's session began.
    constexpr int kClients = tAppSettings::kToldRemoteRefusals + 5;
    for (int i = 0; i < kClients; ++i) {
        const QByteArray& request = requests[i % 3];
        QTcpSocket newcomer;
        newcomer.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(newcomer.waitForConnected(2000));
        // The first five bytes, for instance "GET /", arrive alone and could still be something a
        // person types. The pause lets the listener read them, so the verdict has to come from a
        // judge that remembers earlier pieces.
        newcomer.write(request.left(5));
        newcomer.flush();
        SpinUntil([] { return false; }, 20);
        newcomer.write(request.mid(5));
        newcomer.flush();
        // Each client is gone before the next one connects, so none is pushed out by the limit on
        // waiting newcomers, which would end its connection without a log line.
        SpinUntil([&] { return newcomer.state() == QAbstractSocket::UnconnectedState; }, 5000);
        EXPECT_EQ(newcomer.state(), QAbstractSocket::UnconnectedState) << i;
        EXPECT_TRUE(newcomer.readAll().isEmpty()) << "a refused client is sent nothing";
    }
    // Long enough for any of them to have been taken for a session.
    SpinUntil([] { return false; }, tAppSettings::kRemoteNewcomerGraceMs + 500);
    const QString refused = QStringLiteral("Remote debugging: the client at 127.0.0.1 sent \"%1\", a web request, not a debug "
                                           "session; disconnected");
    EXPECT_TRUE(Logged(999, refused.arg(QStringLiteral("GET / HTTP/1.1"))));
    EXPECT_TRUE(Logged(999, refused.arg(QStringLiteral("POST /x HTTP/1.1"))));
    EXPECT_TRUE(Logged(999, refused.arg(QStringLiteral("Origin: null"))));
    const auto count = [this](const QString& start) {
        return std::count_if(lines.begin(), lines.end(), [&](const LoggedLine& l) { return l.code == 999 && l.text.startsWith(start); });
    };
    // An exact count, so a refusal told twice fails here just as one left out does.
    EXPECT_EQ(count(QStringLiteral("Remote debugging: the client at ")), tAppSettings::kToldRemoteRefusals);
    EXPECT_EQ(count(QStringLiteral("Remote debugging: more clients refused, not logged one by one")), 1);

    s->Log(5, QStringLiteral("still here"));
    EXPECT_TRUE(Hears(engineer, received, "still here")) << received.constData();
    EXPECT_FALSE(received.contains("detaching")) << received.constData();
    EXPECT_EQ(engineer.state(), QAbstractSocket::ConnectedState);

    // An engineer's terminal says nothing: after its grace it is the session.
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(next.waitForConnected(2000));
    ASSERT_TRUE(SessionStarted(next));
    EXPECT_TRUE(next.readAll().contains("New Remote Debug Session Started [127.0.0.1]"));
    // The old session is told of its end and then aborted. What had reached its socket before the
    // connection closed can still be read afterwards, which is why the text is fetched only now.
    SpinUntil([&] { return engineer.state() == QAbstractSocket::UnconnectedState; });
    received += engineer.readAll();
    EXPECT_TRUE(received.contains("Old remote debug session detaching [127.0.0.1]")) << received.constData();
    EXPECT_EQ(engineer.state(), QAbstractSocket::UnconnectedState);
}

// The session only receives: a newcomer that sends what no terminal sends (a browser's TLS
// handshake, a proxy's header, an SSH client's greeting, binary bytes, a NUL, a character cut
// short) is refused and logged, and the engineer's session goes on. A terminal's telnet
// negotiation and typed keys are read and dropped: that newcomer becomes the session.
TEST_F(AppSettingsTest, WhatNoTerminalSendsIsRefusedAndATerminalsNegotiationAndKeysAreNot)
{
    QTcpSocket engineer;
    QByteArray received;
    quint16 port = 0;
    auto s = MakeDebugging(engineer, received, port);
    ASSERT_NE(port, 0);

    // The length is given explicitly because the bytes contain NULs, at which a conversion from a
    // plain literal would stop. The same holds for the other byte strings in this test that have a
    // number after them.
    QByteArray hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    for (int i = 0; i < 500; ++i)
        hello += char(i * 37);
    const struct {
        QByteArray sent;
        QString what;
    } newcomers[] = {
        {hello, "sent a TLS handshake (an https:// or wss:// connection)"},
        {"PROXY TCP4 192.0.2.1 127.0.0.1 56324 9000\r\n", "sent \"PROXY TCP4 192.0.2.1 127.0.0.1 56324 9000\", a proxy's header"},
        {QByteArray("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16), "sent a proxy's binary header"},
        {"SSH-2.0-OpenSSH_9.6\r\n", "sent \"SSH-2.0-OpenSSH_9.6\", an SSH client's greeting"},
        {QByteArray("\x8f\x12\xfe\x00\x41", 5), "sent \"?\", bytes that are not text"},
        {QByteArray("AB\0CD", 5), "sent \"AB?\", bytes that are not text"},
        // Told once the wait is over: the rest of the character could still have come.
        {"\xc3\xa9t\xc3", "sent \"??t?\", bytes that are not text"},
    };
    // With fewer places AcceptRemoteSession would drop the oldest newcomer to make room, and its
    // refusal would be missing from the log. The refusals also have to stay within the number told
    // one by one, as each is looked up by its own text.
    static_assert(std::size(newcomers) <= tAppSettings::kMaxRemoteNewcomers, "all wait at once");
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const auto& n : newcomers) {
        // Sockets can be neither copied nor moved, so the vector holds pointers and can grow.
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(clients.back()->waitForConnected(2000));
        clients.back()->write(n.sent);
        clients.back()->flush();
    }
    // Waits beyond the grace, because the cut-off character is judged only when the wait ends:
    // until then its remaining byte might still arrive. The others are refused as soon as they are
    // heard.
    SpinUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->state() == QAbstractSocket::UnconnectedState; });
        },
        tAppSettings::kRemoteNewcomerGraceMs + 5000);
    for (size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(clients[i]->state(), QAbstractSocket::UnconnectedState) << newcomers[i].what.toStdString();
        EXPECT_TRUE(Logged(999, QStringLiteral("Remote debugging: the client at 127.0.0.1 %1, not a debug session; disconnected")
                                    .arg(newcomers[i].what)))
            << newcomers[i].what.toStdString();
    }
    s->Log(5, QStringLiteral("still here"));
    EXPECT_TRUE(Hears(engineer, received, "still here")) << received.constData();
    EXPECT_FALSE(received.contains("detaching")) << received.constData();
    EXPECT_EQ(engineer.state(), QAbstractSocket::ConnectedState);

    // A telnet client: its negotiation (a window size holds NULs), then keys typed while it
    // waits (text, an arrow key, Backspace, Enter sent as CR NUL).
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(terminal.waitForConnected(2000));
    // Holds NUL bytes inside a negotiation, the same byte that gets a newcomer refused when it
    // comes in the middle of plain text. The judge therefore has to follow the protocol and not
    // just look for single bytes.
    terminal.write(QByteArray("\xff\xfd\x03\xff\xfb\x18\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 15));
    terminal.write(QByteArray("h\xc3\xa9\x1b[A\x7fls\r\0", 11));
    terminal.flush();
    ASSERT_TRUE(SessionStarted(terminal));
    EXPECT_TRUE(terminal.readAll().contains("New Remote Debug Session Started [127.0.0.1]"));
}

// Takes a password through its whole life: read plain from an old file, sealed by the first save,
// read back with its key, lost without the key, and kept as it was when the key file cannot be
// used.
TEST_F(AppSettingsTest, PasswordsAreReadPlainOrSealedAndSavedSealedOnly)
{
    // A file of an older player holds the passwords in plain text.
    WriteIni("[settings]\r\nmysqlpass=Hunter2Secret\r\nescpass=OtherSecret\r\n");
    auto s = Make();
    EXPECT_EQ(s->mysqlpass, QStringLiteral("Hunter2Secret"));
    EXPECT_EQ(s->escpass, QStringLiteral("OtherSecret"));
    s->SaveSettings();
    // Reads the file anew at each call, so the texts before and after a save can be compared.
    auto fileText = [this] {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString saved = fileText();
    EXPECT_FALSE(saved.contains(QStringLiteral("Hunter2Secret")));
    EXPECT_FALSE(saved.contains(QStringLiteral("OtherSecret")));
    EXPECT_TRUE(saved.contains(QStringLiteral("mysqlpass=vln1:"))) << saved.toStdString();
    EXPECT_TRUE(QFile::exists(IniPath("vorlane.key")));
    // A new object must get the password back from the sealed form alone, since the plain text has
    // just been shown to be gone from the file.
    EXPECT_EQ(Make()->mysqlpass, QStringLiteral("Hunter2Secret"));

    // Without its key a sealed password reads as empty, and the log says why, not what.
    lines.clear();
    ASSERT_TRUE(QFile::remove(IniPath("vorlane.key")));
    auto keyless = Make();
    EXPECT_TRUE(keyless->mysqlpass.isEmpty());
    EXPECT_TRUE(Logged(0, QStringLiteral("Setting \"mysqlpass\" could not be read: the password key file %1 is missing")
                                .arg(IniPath("vorlane.key"))))
        << (lines.empty() ? std::string() : lines.front().text.toStdString());

    // A key file that cannot be read keeps the old sealed value rather than write a new one plain.
    ASSERT_TRUE(QDir().mkpath(IniPath("vorlane.key")));
    // A folder now sits where the key file belongs, so it can be neither read nor created as a
    // file. The changed password therefore cannot be sealed, and writing it plain would be the
    // wrong way out.
    keyless->mysqlpass = QStringLiteral("ChangedSecret");
    keyless->SaveSettings();
    const QString kept = fileText();
    EXPECT_FALSE(kept.contains(QStringLiteral("ChangedSecret")));
    const QRegularExpression sealedLine(QStringLiteral("mysqlpass=(vln1:[^\r\n]+)"));
    // Compares the sealed text itself with the one of the first save. Equal text means the old
    // value was left in place and not sealed again or emptied.
    EXPECT_EQ(sealedLine.match(kept).captured(1), sealedLine.match(saved).captured(1));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LoggedLine& l) {
        return l.text.startsWith(QStringLiteral("Setting \"mysqlpass\" was not saved: "));
    }));
    // Every password in this test contains the word Secret, so one search covers the old, the
    // other and the changed one in all lines gathered since the list was cleared.
    for (const LoggedLine& l : lines)
        EXPECT_FALSE(l.text.contains(QStringLiteral("Secret"))) << l.text.toStdString();
    // The folder would otherwise stay in the program folder and keep later tests from making their
    // key file.
    QDir(IniPath("vorlane.key")).removeRecursively();
}

// Raises the level to 3 and lets the database check fail, so that debug lines and the error about
// the server are written too, then saves and reloads. The whole log file is searched, not only
// what reached the callback.
TEST_F(AppSettingsTest, PasswordsAreNeverLogged)
{
    WriteIni("[settings]\r\nmysqlpass=Hunter2Secret\r\nescpass=OtherSecret\r\nlogginglevel=3\r\n");
    auto h = std::make_unique<RecordingHost>();
    h->databaseOk = false;
    auto s = Make(std::move(h));
    s->SaveSettings();
    s->LoadSettings(false);
    const QString all = s->RecentLogLines().join(u'\n');
    EXPECT_FALSE(all.contains(QStringLiteral("Hunter2Secret")));
    EXPECT_FALSE(all.contains(QStringLiteral("OtherSecret")));
    // The name is compared without regard to case, as keys in the file are, but as a whole:
    // escpassprotect begins with a secret key's name and is not one itself.
    EXPECT_TRUE(tAppSettings::IsSecretKey(QStringLiteral("MySqlPass")));
    EXPECT_TRUE(tAppSettings::IsSecretKey(QStringLiteral("escpass")));
    EXPECT_FALSE(tAppSettings::IsSecretKey(QStringLiteral("escpassprotect")));
}

}  // namespace
