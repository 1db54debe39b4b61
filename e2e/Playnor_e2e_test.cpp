// The real player, started offscreen as its own process against a real database server: what it
// shows is read back from its log ("New page visible" 951 at debug level, proof of play 751 as
// each page goes), its exit code and the messages it sends to a waiting window of this process.
#include "e2e/PlaynorRig.h"
#include "e2e/WaitingWindow.h"
#include "core/plugins/PluginParams.h"

#include "platform/settings/IniFile.h"
#include "platform/process/Process.h"
#include "platform/process/Services.h"
#include "platform/win/MessageBus.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WindowTable.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/env/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>
#include <csignal>

namespace {

using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;
using playnor_rig::tWaitingWindow;

const QString kTitleKey = QStringLiteral("TITLE-SCREEN-BARCODE-CODE1234567899012345678990");

// Presses OK (1) or Cancel (2) of the player's engineer settings form once it is up, as a
// dialog's button is pressed from outside: WM_COMMAND with the button's id.
bool AnswerEngineerSettings(int button, int timeoutMs = 20000)
{
    win::HWND form = 0;
    if (!tPlaynorRig::WaitFor([&] { return (form = win::FindWindow(QStringLiteral("TfrmEngineer"), QStringLiteral("Vorlane Settings"))) != 0; },
                              timeoutMs))
        return false;
    return win::PostMessage(form, 0x0111, win::WPARAM(button), 0);
}

// A text-file item showing the media folder's file.
std::unique_ptr<tDisplayItem> TextFileItem(const QString& file)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itTextFile);
    item->SetMediaFileName(file);
    item->x = 50;
    item->y = 200;
    item->w = 700;
    item->h = 100;
    item->depth = 2;
    return item;
}

class PlaynorE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.UseRunSettings();
    }
    // The players ran from elsewhere: nothing of the project may appear there.
    void TearDown() override
    {
        rig.StopPlayers();
        EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
    }

    // A project of three pages of one second; the main script plays A and then a sub-script of B and C.
    int MakeScriptProject(const std::function<void(tVorlaneProject&)>& setup = {})
    {
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"), setup);
        EXPECT_GT(project, 0);
        EXPECT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
        EXPECT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1), 0);
        EXPECT_GT(rig.MakePage(project, QStringLiteral("C"), 0xFF0000, 1), 0);
        EXPECT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A Ssub.vls")));
        EXPECT_TRUE(rig.WriteScript(QStringLiteral("sub.vls"), QStringLiteral("B C")));
        return project;
    }

    bool Shown(const QString& what, int timeoutMs)
    {
        return tPlaynorRig::WaitFor([&] { return rig.PagesShown().join(u' ').contains(what); }, timeoutMs);
    }
    bool Logged(int code, const QString& text, int timeoutMs)
    {
        return tPlaynorRig::WaitFor(
            [&] {
                for (const QString& t : rig.Texts(code))
                    if (t.contains(text))
                        return true;
                return false;
            },
            timeoutMs);
    }
    QString LogDump() const { return rig.LogDump(); }
    // Scans the code on the network trigger until the player logs it: a scan that reaches the
    // trigger while the player reloads its settings (and opens its trigger anew) is lost, as a
    // real scanner's would be, and the operator scans again.
    bool ScanUntilLogged(quint16 trigger, const QByteArray& code, int timeoutMs)
    {
        const QString line = QStringLiteral("Barcode %1 Scanned").arg(QString::fromLatin1(code));
        return tPlaynorRig::WaitFor(
            [&] {
                SendTrigger(trigger, code);
                return Logged(458, line, 1500);
            },
            timeoutMs);
    }

    // The settings of a TCP/IP trigger on a free loopback port; answers the port (0: none free).
    quint16 UseTcpTrigger()
    {
        const quint16 port = FreePort();
        rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");
        rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(port);
        return port;
    }

    tPlaynorRig rig;
};

TEST_F(PlaynorE2E, ScriptPagesPlayInTheScriptsOrderAndEachLeavesAProofOfPlay)
{
    MakeScriptProject();
    // A memory limit far above what the player holds (a sanitizer build holds twice as much),
    // though below the address space it reserves.
    rig.settings[QStringLiteral("MaxMem")] = QStringLiteral("1000");
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    ASSERT_TRUE(Shown(QStringLiteral("A B C A"), 9000)) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(156).isEmpty()) << LogDump().toStdString();
    EXPECT_TRUE(rig.PagesShown().join(u' ').startsWith(QStringLiteral("A B C A"))) << LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesPlayed().size() >= 3; }, 3000)) << LogDump().toStdString();
    EXPECT_EQ(rig.PagesPlayed().mid(0, 3), (QStringList{"A", "B", "C"}));
    // Each page stayed up for its display time of one second (the page timer ticks every 250 ms).
    for (const QString& text : rig.Texts(751)) {
        const int shownMs = text.section(QChar(250), 1).toInt();
        EXPECT_GE(shownMs, 950) << text.toStdString();
        // Not held far past it; a loaded machine runs the page's 250 ms timer late.
        EXPECT_LT(shownMs, 1000 + 1500 * tPlaynorRig::kLoadAllowance) << text.toStdString();
    }
    EXPECT_TRUE(rig.Texts(970).join(u'\n').contains(QStringLiteral("Loading script main.vls"))) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, UnknownPagesShowTheProjectsReplacement)
{
    // Start-up mode 1 with a page that does not exist; the project replaces unknown pages by "SORRY".
    const int project = rig.MakeProject(1, QStringLiteral("GONE"), [](tVorlaneProject& p) {
        p.nopagemode = 1;
        p.nopagestr = QStringLiteral("SORRY");
        p.pagenotfoundtime = 30;
    });
    ASSERT_GT(rig.MakePage(project, QStringLiteral("SORRY"), 0x808080, 30), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 30), 0);
    const quint16 trigger = FreePort();
    ASSERT_NE(trigger, 0);
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");  // TCP/IP
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    ASSERT_TRUE(Logged(950, QStringLiteral("GONE is unknown (startup page)"), 6000)) << LogDump().toStdString();
    ASSERT_TRUE(Logged(951, QStringLiteral("Page Name=Page SORRY Barcode=") + kTitleKey, 3000)) << LogDump().toStdString();

    // A known code shows its page, an unknown one the replacement again.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return SendTrigger(trigger, "B"); }, 3000));
    ASSERT_TRUE(Logged(755, QStringLiteral("B"), 3000)) << LogDump().toStdString();
    ASSERT_TRUE(Shown(QStringLiteral("B"), 3000)) << LogDump().toStdString();
    QThread::msleep(250);  // the reader takes no second scan within 200 ms
    ASSERT_TRUE(SendTrigger(trigger, "NOPE"));
    ASSERT_TRUE(Logged(754, QStringLiteral("NOPE"), 3000)) << LogDump().toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() == 3; }, 3000)) << LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown(), (QStringList{kTitleKey, "B", kTitleKey}));
    // The page that a trigger replaced has been played; the built-in replacement never counts.
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesPlayed() == QStringList{"B"}; }, 2000))
        << LogDump().toStdString();
}

// Connections that are opened and left silent (a port scan, a client that hangs) take no
// scanner's place for good: the page of a code sent on a new connection still comes.
TEST_F(PlaynorE2E, ACodeReachesTheScreenWhileTwentySilentClientsHoldConnections)
{
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 60), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 60), 0);
    const quint16 trigger = FreePort();
    ASSERT_NE(trigger, 0);
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");  // TCP/IP
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 8000)) << LogDump().toStdString();

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 20; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), trigger);
        ASSERT_TRUE(socket->waitForConnected(2000)) << "silent client " << i;
        silent.push_back(std::move(socket));
    }
    // The player takes them all in (each on its turn of its event loop) before the scanner comes.
    QThread::msleep(500);
    ASSERT_TRUE(SendTrigger(trigger, "B"));
    EXPECT_TRUE(Logged(755, QStringLiteral("B"), 3000)) << LogDump().toStdString();
    EXPECT_TRUE(Shown(QStringLiteral("A B"), 3000)) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, ALostDatabaseIsRestartedThroughItsServiceAndPlayGoesOn)
{
    MakeScriptProject();
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 6000)) << LogDump().toStdString();

    // The server registered itself as the database service, so the player can bring it back.
    rig.server.Kill();
    ASSERT_TRUE(Logged(30, QStringLiteral("Requesting Restart of Database Service"), 6000)) << LogDump().toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor(
        [] { return tVorlaneSession(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString()).GetSQLSession(); },
        30000));
    const int shownBefore = int(rig.PagesShown().size());
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= shownBefore + 2; }, 15000))
        << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(759).isEmpty()) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, ADatabaseThatStaysDownPutsThePlayerOutOfOrderUntilARelaunchFindsItBack)
{
    MakeScriptProject();
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("2");
    rig.settings[QStringLiteral("NoRestart")] = QStringLiteral("0");
    // Any form of the switch counts: the relaunch must not add a second one.
    const qint64 first = rig.Start({QStringLiteral("/silentstart")});
    ASSERT_NE(first, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 6000)) << LogDump().toStdString();

    // The server dies and its service cannot start it again.
    const quint16 port = rig.server.Port();
    rig.server.Kill();
    ASSERT_TRUE(platform::RegisterService(QStringLiteral("VlnDB"), testsupport::BinFolder() + QStringLiteral("/no-such-server"), {}));
    ASSERT_TRUE(Logged(759, QStringLiteral("Out of order"), 10000)) << LogDump().toStdString();
    const int shownBefore = int(rig.PagesShown().size());

    // Back before the out-of-order restart: the relaunched player (-SILENTSTART kept) plays again.
    ASSERT_TRUE(rig.server.Start(port));
    EXPECT_EQ(tPlaynorRig::WaitExit(first, 6000), 0) << LogDump().toStdString();
    ASSERT_TRUE(Logged(988, QStringLiteral("Showing welcome screen"), 8000)) << LogDump().toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() > shownBefore; }, 6000))
        << LogDump().toStdString();
    const QList<qint64> relaunched = rig.RunningPlayers();
    ASSERT_EQ(relaunched.size(), 1);
    for (const platform::ProcessEntry& p : platform::ListProcesses()) {
        if (p.pid == relaunched.first()) {
            EXPECT_EQ(p.arguments.mid(1), QStringList{QStringLiteral("/silentstart")});
        }
    }
    EXPECT_GE(rig.Texts(758).size(), 2) << LogDump().toStdString();  // start-up "0", then the minutes out of order
}

// A player that cannot start itself again (its program gone, say, in the middle of an update)
// keeps its out-of-order screen and tries again after OOORestart, rather than ending and leaving
// the screen to the desktop.
TEST_F(PlaynorE2E, APlayerThatCannotStartItselfAgainKeepsRunningOutOfOrder)
{
    MakeScriptProject();
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("1");
    rig.settings[QStringLiteral("NoRestart")] = QStringLiteral("0");
    rig.WriteSettings();
    // A copy of the player, removed once it runs.
    const QString copy = testsupport::MakeTempFolder(QStringLiteral("playnor-copy")) + QStringLiteral("/Playnor");
    ASSERT_TRUE(QFile::copy(rig.PlayerProgram(), copy));
    platform::StartInfo info;
    info.program = copy;
    info.arguments = {QStringLiteral("-SILENTSTART")};
    info.workingFolder = rig.home;
    info.extraEnvironment = rig.PlayerEnvironment();
    const qint64 pid = platform::StartProcess(info);
    ASSERT_NE(pid, 0);
    rig.started.push_back(pid);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 6000)) << LogDump().toStdString();
    ASSERT_TRUE(QFile::remove(copy));

    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 12, 0, 0));
    ASSERT_TRUE(Logged(759, QStringLiteral("Out of order"), 3000)) << LogDump().toStdString();
    const auto failedTries = [&] { return rig.Texts(0).filter(QStringLiteral("could not start itself again")).size(); };
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return failedTries() >= 2; }, 8000)) << LogDump().toStdString();
    EXPECT_TRUE(platform::IsProcessRunning(pid)) << LogDump().toStdString();
    EXPECT_EQ(rig.RunningPlayers(), QList<qint64>{pid});
}

TEST_F(PlaynorE2E, ControlMessagesShowStillThereOpenTheEngineerScreenAndPutThePlayerOutOfOrder)
{
    const int project = MakeScriptProject([](tVorlaneProject& p) {
        p.stilltheremode = 1;
        p.stilltherestr = QStringLiteral("STILL");
    });
    ASSERT_GT(rig.MakePage(project, QStringLiteral("STILL"), 0xFFFFFF, 1), 0);
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("1");
    rig.settings[QStringLiteral("NoRestart")] = QStringLiteral("1");
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 6000)) << LogDump().toStdString();
    const win::HWND control = win::FindWindow(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"));
    ASSERT_NE(control, 0u);

    // "Are you still there": the project's page comes up over the paused page on screen, and the
    // script goes on when it ends.
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 101, 0, 0));
    ASSERT_TRUE(Logged(999, QStringLiteral("Paused main page. Showing Are you still there screen"), 3000))
        << LogDump().toStdString();
    ASSERT_TRUE(Logged(715, QStringLiteral("STILL"), 3000)) << LogDump().toStdString();
    ASSERT_TRUE(Shown(QStringLiteral("A B"), 4000)) << LogDump().toStdString();

    // The engineer screen suspends the pages and starts them again when it closes.
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 200, 0, 0));
    ASSERT_TRUE(Logged(480, QStringLiteral("Engineer screen shown"), 3000)) << LogDump().toStdString();
    ASSERT_TRUE(AnswerEngineerSettings(2)) << LogDump().toStdString();
    const int shown = int(rig.PagesShown().size());
    // Bounded but generous: on a loaded machine the suspended script takes seconds to start again,
    // and a page that came after the check would be counted after the fault below.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() > shown; }, 20000)) << LogDump().toStdString();

    // Out of order on request; without a restart allowed the player ends itself after OOORestart.
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 12, 0, 0));
    ASSERT_TRUE(Logged(759, QStringLiteral("Out of order"), 3000)) << LogDump().toStdString();
    const int shownAtFault = int(rig.PagesShown().size());
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 4000), 0) << LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown().size(), shownAtFault);
    EXPECT_TRUE(rig.RunningPlayers().isEmpty());
    // The log says why the player went: out of order, and no new player for NoRestart.
    QStringList lastLines;
    for (const playnor_rig::LogLine& line : rig.Log())
        if (line.code == 999 || line.code == 306)
            lastLines << QString::number(line.code) + u' ' + line.text;
    const qsizetype outOfOrder = lastLines.indexOf(QStringLiteral("999 Out of order for 1 s: restarting the player"));
    const qsizetype noRestart = lastLines.indexOf(QStringLiteral("999 Exiting without starting a new player (NoRestart is set)"));
    const qsizetype closed = lastLines.indexOf(QStringLiteral("306 LogFile Destroy Method Called. Shutting down log file"));
    EXPECT_GE(outOfOrder, 0) << LogDump().toStdString();
    EXPECT_GT(noRestart, outOfOrder) << LogDump().toStdString();
    EXPECT_GT(closed, noRestart) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, EscapeEndsAPlayerStartedWithNoEscape)
{
    MakeScriptProject();
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART"), QStringLiteral("-NOESCAPE")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 6000)) << LogDump().toStdString();
    const win::HWND control = win::FindWindow(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"));
    ASSERT_NE(control, 0u);
    // The key reader's escape message: with NoEscape the player ends instead of opening the engineer screen.
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 3, 0, 0));
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 4000), 0) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(480).isEmpty()) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, EscapeOpensTheEngineerSettingsAndOkSavesThem)
{
    MakeScriptProject();
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 6000)) << LogDump().toStdString();
    const win::HWND control = win::FindWindow(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"));
    ASSERT_NE(control, 0u);
    QFile settingsFile(rig.home + QStringLiteral("/vorlane.ini"));
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settingsFile.readAll().contains("HighQualityTransitions"));
    settingsFile.close();
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 3, 0, 0));
    ASSERT_TRUE(Logged(480, QStringLiteral("Engineer screen shown"), 3000)) << LogDump().toStdString();
    ASSERT_TRUE(AnswerEngineerSettings(1)) << LogDump().toStdString();
    // The settings were saved and reloaded, and the pages play on.
    const int shown = int(rig.PagesShown().size());
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() > shown; }, 5000)) << LogDump().toStdString();
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settingsFile.readAll().contains("HighQualityTransitions=1"));
    EXPECT_TRUE(platform::IsProcessRunning(pid));
}

TEST_F(PlaynorE2E, SafeModeOpensTheEngineerSettingsWhenTheTriggerFails)
{
    MakeScriptProject();
    // The trigger's port is taken, so the reader cannot listen on it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");  // TCP/IP
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(taken.serverPort());
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART"), QStringLiteral("-SAFEMODE")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(AnswerEngineerSettings(1)) << LogDump().toStdString();
    EXPECT_TRUE(Logged(902, QStringLiteral("Error connecting to external trigger..."), 10000)) << LogDump().toStdString();
    QFile settingsFile(rig.home + QStringLiteral("/vorlane.ini"));
    EXPECT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            if (!settingsFile.open(QIODevice::ReadOnly))
                return false;
            const bool saved = settingsFile.readAll().contains("HighQualityTransitions=1");
            settingsFile.close();
            return saved;
        },
        5000));
    rig.StopPlayers();
}

TEST_F(PlaynorE2E, APageChangeThatHangsIsEndedByTheWatchdog)
{
    // A plug-in item whose media never arrive holds the page change where it loads them, on the
    // page's own thread, as a stream that stopped answering does.
    const QString plugin = QStringLiteral("TestPluginWidget.vln");
    QDir().mkpath(rig.home + QStringLiteral("/vln"));
    ASSERT_TRUE(QFile::copy(testsupport::TestPluginFolder() + u'/' + plugin, rig.home + QStringLiteral("/vln/") + plugin));
    const int project = rig.MakeProject(1, QStringLiteral("HANG"));
    ASSERT_GT(rig.MakePage(project, QStringLiteral("HANG"), 0, 30, [&](tVorlaneProduct& page) {
        auto item = MediaItem(plugin, 0, 0, 200, 200, 2);
        item->SetPluginParams(EncodePluginParams("HANG"));
        page.AddItem(std::move(item));
    }), 0);
    rig.settings[QStringLiteral("PageErrorTimeout")] = QStringLiteral("300");
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);

    // Time-out plus at most one second of the watchdog's wait, plus the start-up.
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 8000), 0) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(0).contains(QStringLiteral("PageMonitor: Timeout"))) << LogDump().toStdString();
    EXPECT_TRUE(rig.PagesShown().isEmpty()) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, PreviewsAnswerTheirWaitingWindow)
{
    const int project = MakeScriptProject();
    const int pageRow = rig.MakePage(project, QStringLiteral("P"), 0x00FFFF, 1);
    ASSERT_GT(pageRow, 0);
    const QString media = rig.home + QStringLiteral("/media");
    const struct {
        const char* what;
        QStringList arguments;  // the waiting window's handle is added at the end
        QString firstPage;      // empty: a page preview, which logs no page change
    } cases[] = {
        {"page preview", {"PREVIEW", QString::number(pageRow), media}, {}},
        {"sign-off preview", {"PREVIEW2", QString::number(pageRow), media}, {}},
        {"script preview", {"SCRIPTPREVIEW", QString::number(project), "sub.vls"}, "B"},
        {"project preview", {"PROJECT", QString::number(project)}, "A"},
        // A project id that is no number asks for no project: the one of the settings file plays.
        {"project preview without a project id", {"PROJECT", "abc"}, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tWaitingWindow waiting;
        const qint64 pid = rig.Start(c.arguments + QStringList{waiting.Handle()});
        ASSERT_NE(pid, 0);
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return waiting.answers > 0; }, 6000)) << LogDump().toStdString();
        EXPECT_TRUE(platform::IsProcessRunning(pid));
        if (!c.firstPage.isEmpty()) {
            EXPECT_TRUE(Shown(c.firstPage, 5000)) << LogDump().toStdString();
            // The engineer screen's key closes a preview of a script or project.
            const win::HWND control = win::FindWindow(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"));
            ASSERT_NE(control, 0u);
            ASSERT_TRUE(win::PostMessage(control, 0x0400 + 200, 0, 0));
            EXPECT_EQ(tPlaynorRig::WaitExit(pid, 4000), 0) << LogDump().toStdString();
            EXPECT_TRUE(rig.Texts(480).isEmpty());
        }
        rig.StopPlayers();
        QDir(rig.home + QStringLiteral("/logs")).removeRecursively();
    }
    EXPECT_TRUE(rig.MessageBoxes().isEmpty()) << rig.MessageBoxes().toStdString();
}

TEST_F(PlaynorE2E, RunModesEndAtOnceOnBadNumbersAndProjectPreviewsReportABadStartup)
{
    const int project = rig.MakeProject(1, QStringLiteral("MISSING"));
    const int pageRow = rig.MakePage(project, QStringLiteral("P"), 0x00FFFF, 1);
    ASSERT_GT(pageRow, 0);
    tWaitingWindow waiting;
    const QString media = rig.home + QStringLiteral("/media");
    const QString id = QString::number(project);
    const QString page = QString::number(pageRow);
    const QList<QStringList> bad = {
        {"PREVIEW", page, media, "abc"},
        {"PREVIEW2", "x1", media, waiting.Handle()},
        {"PROJECT", id, "12x"},
        {"SCRIPTPREVIEW", id, "main.vls", ""},
        {"SCRIPTPREVIEW", "p", "main.vls", waiting.Handle()},
    };
    for (const QStringList& arguments : bad) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const qint64 pid = rig.Start(arguments);
        ASSERT_NE(pid, 0);
        EXPECT_EQ(tPlaynorRig::WaitExit(pid, 3000), 1);
    }
    EXPECT_EQ(waiting.answers, 0);
    EXPECT_TRUE(rig.PagesShown().isEmpty());

    // The configuration-only run tells its waiting window it is up, shows the engineer settings
    // and ends without a page: Cancel saves nothing, OK writes the settings file in full
    // (and the preview below starts on what it wrote).
    QFile settingsFile(rig.home + QStringLiteral("/vorlane.ini"));
    auto settingsText = [&] {
        settingsFile.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(settingsFile.readAll());
        settingsFile.close();
        return text;
    };
    qint64 config = rig.Start({QStringLiteral("-SHOWCONFIG"), waiting.Handle()});
    ASSERT_NE(config, 0);
    ASSERT_TRUE(AnswerEngineerSettings(2)) << LogDump().toStdString();
    EXPECT_EQ(tPlaynorRig::WaitExit(config, 5000), 0);
    EXPECT_EQ(waiting.answers, 1);
    // The configuration run reads the project from the database, as the form shows it.
    EXPECT_TRUE(rig.Texts(902).contains(QStringLiteral("Loading project... (%1)").arg(project))) << LogDump().toStdString();
    EXPECT_FALSE(rig.Texts(902).join(u'\n').contains(QStringLiteral("could not be located"))) << LogDump().toStdString();
    // Only a save writes every saved key; the start-up's own load writes just the project.
    EXPECT_FALSE(settingsText().contains(QStringLiteral("HighQualityTransitions"))) << settingsText().toStdString();
    config = rig.Start({QStringLiteral("/SHOWCONFIG"), waiting.Handle()});
    ASSERT_NE(config, 0);
    ASSERT_TRUE(AnswerEngineerSettings(1)) << LogDump().toStdString();
    EXPECT_EQ(tPlaynorRig::WaitExit(config, 8000), 0);
    EXPECT_EQ(waiting.answers, 2);
    const QString saved = settingsText();
    EXPECT_TRUE(saved.contains(QStringLiteral("HighQualityTransitions=1"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("barreader="))) << saved.toStdString();
    EXPECT_TRUE(rig.PagesShown().isEmpty());

    // A project preview whose start-up page is missing says so and ends without a page.
    const qint64 pid = rig.Start({QStringLiteral("PROJECT"), id, waiting.Handle()});
    ASSERT_NE(pid, 0);
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 5000), 0);
    EXPECT_EQ(rig.MessageBoxes(),
              QStringLiteral("Preview Project Error|Your project is configured to play a page on startup.  "
                             "The page you have selected could not be found.\n"));
    // The player's log keeps the box, and the answer it got.
    EXPECT_TRUE(rig.Texts(0).contains(QStringLiteral("Message box \"Preview Project Error\": Your project is configured to "
                                                     "play a page on startup.  The page you have selected could not be "
                                                     "found. (answer: OK)")))
        << LogDump().toStdString();
    EXPECT_TRUE(rig.PagesShown().isEmpty());
}

TEST_F(PlaynorE2E, AnUnknownFirstWordStartsTheUnattendedPlayer)
{
    MakeScriptProject();
    ASSERT_NE(rig.Start({QStringLiteral("SOMETHING"), QStringLiteral("-SILENTSTART")}), 0);
    EXPECT_TRUE(Shown(QStringLiteral("A B"), 6000)) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, TextFilesEventScriptsAndTheLanguagesQuitAndTimeOutRunInThePlayer)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"), [](tVorlaneProject& p) {
        p.stilltheremode = 1;
        p.stilltherestr = QStringLiteral("STILL");
    });
    QFile news(rig.home + QStringLiteral("/media/news.txt"));
    ASSERT_TRUE(news.open(QIODevice::WriteOnly));
    news.write("Fresh news from a file");
    news.close();
    // T shows the text file and, once its time has run out, changes the channel script.
    ASSERT_GT(rig.MakePage(project, QStringLiteral("T"), 0x800000, 1, [](tVorlaneProduct& page) {
        page.AddItem(TextFileItem(QStringLiteral("news.txt")));
        page.timeoutEvents.SetText(QStringLiteral("$$_channelscript=other.vls"));
    }), 0);
    // Q ends itself at once; W asks whether someone is still there.
    ASSERT_GT(rig.MakePage(project, QStringLiteral("Q"), 0x008000, 30, [](tVorlaneProduct& page) {
        page.entryEvents.SetText(QStringLiteral("$$done=$$_quitif[1]"));
    }), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("W"), 0x000080, 30, [](tVorlaneProduct& page) {
        page.entryEvents.SetText(QStringLiteral("$$ask=$$_timeoutif[2 > 1]"));
    }), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("STILL"), 0xFFFFFF, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("T")));
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("other.vls"), QStringLiteral("Q W")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    ASSERT_TRUE(Logged(715, QStringLiteral("Fresh news from a file"), 6000)) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(906).contains(QStringLiteral("news.txt"))) << LogDump().toStdString();
    ASSERT_TRUE(Logged(999, QStringLiteral("Script changed to other.vls"), 5000)) << LogDump().toStdString();
    ASSERT_TRUE(Shown(QStringLiteral("Q W"), 6000)) << LogDump().toStdString();
    ASSERT_TRUE(Logged(999, QStringLiteral("Paused main page. Showing Are you still there screen"), 4000))
        << LogDump().toStdString();
    ASSERT_TRUE(Logged(715, QStringLiteral("STILL"), 3000)) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(756).isEmpty()) << LogDump().toStdString();
    // Q ended at once instead of after its 30 seconds.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesPlayed().contains(QStringLiteral("Q")); }, 3000))
        << LogDump().toStdString();
    for (const QString& text : rig.Texts(751)) {
        if (text.section(QChar(250), 0, 0) == QLatin1String("Q")) {
            EXPECT_LT(text.section(QChar(250), 1).toInt(), 5000) << text.toStdString();
        }
    }
}

// A text file written on a Windows machine, in its code page and without a byte-order mark,
// shows its accented letters, curly quotes and euro sign, as does one in UTF-8.
TEST_F(PlaynorE2E, TextFilesInWindows1252OrUtf8ShowEveryCharacter)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    const QString shown = QStringLiteral(u"Caf\u00E9 \u201CMen\u00FC\u201D \u20AC 5");
    const struct {
        const char* key;
        const char* file;
        QByteArray bytes;
    } files[] = {{"W", "menu-1252.txt", QByteArray("Caf\xE9 \x93Men\xFC\x94 \x80 5")},
                 {"U", "menu-utf8.txt", shown.toUtf8()}};
    for (const auto& f : files) {
        QFile file(rig.home + QStringLiteral("/media/") + QLatin1String(f.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(f.bytes) == f.bytes.size());
        file.close();
        ASSERT_GT(rig.MakePage(project, QLatin1String(f.key), 0x800000, 1,
                               [&](tVorlaneProduct& page) { page.AddItem(TextFileItem(QLatin1String(f.file))); }),
                  0);
    }
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("W U")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(Shown(QStringLiteral("W U"), 10000)) << LogDump().toStdString();
    // Each page's text lines name what its text items show: its key and the file's text.
    const QStringList texts = rig.Texts(715);
    EXPECT_TRUE(texts.contains(shown)) << LogDump().toStdString();
    for (const QString& text : texts)
        EXPECT_TRUE(text == shown || text == QLatin1String("W") || text == QLatin1String("U")) << text.toStdString();
}

TEST_F(PlaynorE2E, APlayerWithoutAProjectMakesTheDefaultProjectAndItsUnknownPageStaysFiveSeconds)
{
    // Nothing in the database, no project in the settings.
    const quint16 trigger = FreePort();
    ASSERT_NE(trigger, 0);
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");  // TCP/IP
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() == 1; }, 6000)) << LogDump().toStdString();

    auto row = [&]() -> QMap<QString, QString> {
        tSQLSession* sql = rig.session->GetSQLSession();
        const auto r = sql ? sql->Query(QStringLiteral("select * from projects where guid=\"0-0-0-0-0-0-0-0-0-0-0-0-0\"")) : nullptr;
        QMap<QString, QString> fields;
        if (!r || r->RowCount() != 1)
            return fields;
        r->SetRow(0);
        for (const char* name : {"name", "ooostr", "nopagemode", "nopagestr", "stilltheremode", "stilltherestr",
                                 "pagenotfoundtime", "stilltheretime", "transtime", "scansound"})
            fields[QString::fromLatin1(name)] = r->FieldByName(QString::fromLatin1(name));
        return fields;
    };
    const QMap<QString, QString> made = row();
    ASSERT_FALSE(made.isEmpty()) << LogDump().toStdString();
    const QString program = rig.home + u'/';
    EXPECT_EQ(made["name"], QStringLiteral("Default Project"));
    EXPECT_EQ(made["ooostr"], program + QStringLiteral("gfx\\ooo.jpg"));
    EXPECT_EQ(made["nopagemode"], QStringLiteral("0"));
    EXPECT_EQ(made["nopagestr"], program + QStringLiteral("gfx\\scanagain.jpg"));
    EXPECT_EQ(made["stilltheremode"], QStringLiteral("0"));
    EXPECT_EQ(made["stilltherestr"], program + QStringLiteral("gfx\\stillthere.jpg"));
    EXPECT_EQ(made["pagenotfoundtime"], QStringLiteral("5"));
    EXPECT_EQ(made["stilltheretime"], QStringLiteral("10"));
    EXPECT_EQ(made["transtime"], QStringLiteral("500"));
    EXPECT_EQ(made["scansound"], program + QStringLiteral("gfx\\scan.wav"));

    // An unknown code shows the replacement page for the project's five seconds.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return SendTrigger(trigger, "NOPE"); }, 3000));
    ASSERT_TRUE(Logged(754, QStringLiteral("NOPE"), 3000)) << LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() == 2; }, 3000)) << LogDump().toStdString();
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() == 3; }, 9000)) << LogDump().toStdString();
    EXPECT_GE(shown.elapsed(), 3500) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, APoliteStopEndsThePlayerAsItsOwnQuitAndHelpersGetTheirTimeToGo)
{
    MakeScriptProject();
    const QString helpers = rig.home + QStringLiteral("/helpers/");
    ASSERT_TRUE(QDir().mkpath(helpers));
    auto count = [&](const char* kind) {
        return QDir(helpers).entryList({QStringLiteral("*.") + QLatin1String(kind)}, QDir::Files).size();
    };
    QString helper;
    for (int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop);
        for (const QString& name : QDir(helpers).entryList({QStringLiteral("*.ready"), QStringLiteral("*.quit")}, QDir::Files))
            QFile::remove(helpers + name);
        // This helper takes half a second to obey the quit broadcast. A player does not start a
        // helper whose name a running process carries, so the name is this run's alone: another
        // test program's probe, or this one's previous helper still on its way out, is not it.
        if (!helper.isEmpty()) {
            ASSERT_TRUE(QFile::remove(helpers + helper));
        }
        helper = QStringLiteral("SlowHelper%1s%2").arg(QCoreApplication::applicationPid()).arg(stop);
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/vln_helperprobe"), helpers + helper));
        QDir(rig.home + QStringLiteral("/logs")).removeRecursively();
        const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
        ASSERT_NE(pid, 0);
        ASSERT_TRUE(Shown(QStringLiteral("A"), 20000)) << LogDump().toStdString();
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return count("ready") == 1; }, 15000)) << LogDump().toStdString();
        if (stop == SIGTERM) {
            // The engineer screen asks the helpers to quit, gives them their time, and starts them again.
            const win::HWND control = win::FindWindow(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"));
            ASSERT_NE(control, 0u);
            ASSERT_TRUE(win::PostMessage(control, 0x0400 + 200, 0, 0));
            ASSERT_TRUE(AnswerEngineerSettings(2)) << LogDump().toStdString();
            ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return count("ready") == 2; }, 10000)) << LogDump().toStdString();
            EXPECT_EQ(count("quit"), 1) << "the first helper went by itself";
            ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 2; }, 5000)) << LogDump().toStdString();
        }
        ASSERT_EQ(::kill(pid_t(pid), stop), 0);
        // The stop gives the helpers up to 5 s and then frees the pages: bounded like every other wait.
        EXPECT_EQ(tPlaynorRig::WaitExit(pid, 10000), 0) << LogDump().toStdString();
        // The page on screen at the stop left its proof of play (read after the exit: a page may
        // still have changed while the signal was on its way), and the log was closed as at the
        // player's own end.
        const QStringList played = rig.PagesPlayed();
        ASSERT_FALSE(played.isEmpty()) << LogDump().toStdString();
        EXPECT_EQ(played.last(), rig.PagesShown().value(rig.PagesShown().size() - 1)) << LogDump().toStdString();
        EXPECT_TRUE(rig.Texts(306).contains(QStringLiteral("LogFile Destroy Method Called. Shutting down log file")))
            << LogDump().toStdString();
        EXPECT_EQ(count("quit"), count("ready")) << "every helper quit by itself";
    }
}

TEST_F(PlaynorE2E, TheInstanceLimitCountsOnlyThePlayersOfThisDesktop)
{
    MakeScriptProject();
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("1");
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 8000)) << LogDump().toStdString();

    // A player of this user on another desktop (its own program folder) is not counted ...
    const QString elsewhere = testsupport::MakeTempFolder(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::copy(rig.home + QStringLiteral("/vorlane.ini"), elsewhere + QStringLiteral("/vorlane.ini")));
    const qint64 other = rig.Start({QStringLiteral("-SILENTSTART")},
                                   {{QStringLiteral("VORLANE_HOME"), elsewhere},
                                    {QStringLiteral("VORLANE_DESKTOP"), elsewhere + QStringLiteral("/desktop")}});
    ASSERT_NE(other, 0);
    auto otherShown = [&] {
        for (const auto& line : tPlaynorRig::LogIn(elsewhere))
            if (line.code == 951)
                return true;
        return false;
    };
    EXPECT_TRUE(tPlaynorRig::WaitFor(otherShown, 8000));
    EXPECT_TRUE(platform::IsProcessRunning(other));

    // ... but a second player on this desktop is one too many, and says so where it was started.
    int code = -1;
    // A sanitizer build's player takes that much longer to start, and to check its memory as it ends.
    const QString said = rig.RunToEnd({QStringLiteral("-SILENTSTART")}, 10000 * testsupport::kSanitizerSlowdown, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains(QStringLiteral("Too many instances of Vorlane loaded, exiting."))) << said.toStdString();
    EXPECT_TRUE(rig.Texts(902).contains(QStringLiteral("Too many instances of Vorlane loaded, exiting.")));
    for (const auto& line : tPlaynorRig::LogIn(elsewhere))
        EXPECT_FALSE(line.text.contains(QStringLiteral("Too many instances"))) << line.text.toStdString();
}

TEST_F(PlaynorE2E, APageWhosePictureIsRefusedIsSkippedAndThePageAfterItStillPlays)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    {
        QFile broken(rig.home + QStringLiteral("/media/broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    }
    // Pages that come in with a transition: the page change waits for it, handling messages.
    const auto fade = [](tVorlaneProduct& page) {
        page.transin = 1;
        page.transtime = 600;
    };
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1, fade), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1,
                           [&](tVorlaneProduct& page) {
                               fade(page);
                               page.AddItem(MediaItem(QStringLiteral("broken.png"), 0, 0, 200, 200, 2));
                           }),
              0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("C"), 0xFF0000, 1, fade), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B C")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // Five rounds: each time B fails to build, is logged and skipped, and C comes next.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(885).size() >= 5 && rig.PagesShown().size() >= 10; }, 30000))
        << LogDump().toStdString();
    const QStringList shown = rig.PagesShown().mid(0, 10);
    EXPECT_EQ(shown.join(u' ').toStdString(), "A C A C A C A C A C") << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).first().contains(QStringLiteral("-B-Page B - "))) << LogDump().toStdString();
}

TEST_F(PlaynorE2E, PlayersStartedTogetherLeaveExactlyOnePlaying)
{
    MakeScriptProject();
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("1");
    // With a helper, as a project with feeds: a player that ends waits for its helpers to go.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    // All start at once: each is still starting when the others look for players.
    QList<qint64> players;
    for (int i = 0; i < 3; ++i) {
        players << rig.Start({QStringLiteral("-SILENTSTART")});
        ASSERT_NE(players.last(), 0);
    }
    auto running = [&] {
        QList<qint64> left;
        for (qint64 pid : players)
            if (platform::IsProcessRunning(pid))
                left << pid;
        return left;
    };
    // Those that were too many end by themselves, saying so; one plays on.
    const QString tooMany = QStringLiteral("Too many instances of Vorlane loaded, exiting.");
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(902).count(tooMany) >= 2 && running().size() <= 1; }, 20000))
        << LogDump().toStdString();
    const QList<qint64> left = running();
    ASSERT_EQ(left.size(), 1) << LogDump().toStdString();
    for (qint64 pid : players) {
        if (pid != left.first()) {
            EXPECT_EQ(tPlaynorRig::WaitExit(pid, 5000), 0);
        }
    }
    const int shownBefore = rig.PagesShown().size();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= shownBefore + 3; }, 10000))
        << LogDump().toStdString();
    EXPECT_TRUE(platform::IsProcessRunning(left.first())) << LogDump().toStdString();
    EXPECT_EQ(rig.Texts(902).count(tooMany), 2) << LogDump().toStdString();
    // Ended as a service stop ends it, the player takes its helper with it: none is left to
    // stand in for the helpers of the tests after this one.
    ::kill(pid_t(left.first()), SIGTERM);
    EXPECT_EQ(tPlaynorRig::WaitExit(left.first(), 15000), 0);
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.RunningHere(QStringLiteral("Feedorn")).isEmpty(); }, 10000));
    for (qint64 helper : rig.RunningHere(QStringLiteral("Feedorn")))
        platform::StopProcess(helper, 2000);
}

TEST_F(PlaynorE2E, APlayerStartedBesideAPlayingOneEndsAndLeavesItsScriptWhereItWas)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    const QStringList order = {"A", "B", "C", "D", "E"};
    for (const QString& key : order)
        ASSERT_GT(rig.MakePage(project, key, 0x0000FF, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), order.join(u' ')));
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("1");
    const qint64 first = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(first, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A B"), 10000)) << LogDump().toStdString();

    int code = -1;
    const QString said = rig.RunToEnd({QStringLiteral("-SILENTSTART")}, 20000 * testsupport::kSanitizerSlowdown, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains(QStringLiteral("Too many instances of Vorlane loaded, exiting."))) << said.toStdString();

    // The first plays on in its script's order: the second reset nothing of its place in it.
    const int shownBefore = rig.PagesShown().size();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= shownBefore + 4; }, 15000))
        << LogDump().toStdString();
    EXPECT_TRUE(platform::IsProcessRunning(first));
    const QStringList shown = rig.PagesShown();
    for (int i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], order[i % order.size()]) << "page " << i << " of " << shown.join(u' ').toStdString();
}

TEST(PlaynorStartup, APlayerThatCannotReachItsDatabaseSaysSoOnStandardError)
{
    // No server at all: the port is free and nothing registered the database service here.
    tPlaynorRig rig;
    rig.settings[QStringLiteral("mysqlserver")] = QStringLiteral("127.0.0.1:%1").arg(FreePort());
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    int code = -1;
    const QString said = rig.RunToEnd({QStringLiteral("-SILENTSTART")}, 20000, code);
    EXPECT_NE(code, -1) << "the player ended by itself";
    EXPECT_TRUE(said.contains(QStringLiteral("Error connecting to database"))) << said.toStdString();
}

}  // namespace

namespace {

// Feed 3 "News" with stories News0.. (descriptions D0..) served by the local web server, and the
// real feed helper reading it: started with the program folder's feed list, and waited for until a
// client of this process sees every story.
class tNewsFeedHelper {
public:
    tNewsFeedHelper(const QString& home, int stories) : stories_(stories)
    {
        platform::IniFile ini(home + QStringLiteral("/RSSMediaList.ini"));
        ini.WriteInteger("item_0", "ID", 3);
        ini.WriteString("item_0", "Name", "News");
        ini.WriteString("item_0", "URL", server_.Url("/news.xml"));
        ini.WriteInteger("item_0", "Frequency", 600);
        QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>News</title>";
        for (int i = 0; i < stories; ++i)
            doc += "<item><title>News" + QByteArray::number(i) + "</title><description>D" + QByteArray::number(i)
                   + "</description></item>";
        doc += "</channel></rss>";
        server_.Serve("/news.xml", doc, "application/rss+xml");
        platform::StartInfo helper;
        helper.program = testsupport::BinFolder() + QStringLiteral("/Feedorn");
        helper.workingFolder = home;
        helper.extraEnvironment.insert(QStringLiteral("VORLANE_HOME"), home);
        pid_ = platform::StartProcess(helper);
    }
    ~tNewsFeedHelper()
    {
        if (pid_)
            platform::StopProcess(pid_, 3000);
    }
    tNewsFeedHelper(const tNewsFeedHelper&) = delete;
    tNewsFeedHelper& operator=(const tNewsFeedHelper&) = delete;

    // The helper runs and has read the served feed.
    bool Ready()
    {
        return pid_ && tPlaynorRig::WaitFor(
                           [this] {
                               tRSSInterface probe;
                               return probe.LoadFeeds(true) && probe.GetStoryCount(3) == stories_;
                           },
                           15000, 50);
    }
    int Downloads() const { return server_.Requests("/news.xml"); }

private:
    testsupport::HttpServer server_;
    int stories_;
    qint64 pid_ = 0;
};

std::unique_ptr<tDisplayItem> FeedItem(bool moving, int y)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itTextSource);
    tExternalSource source;
    source.feedId = 3;
    source.storySelector = 1;
    source.option = 0;
    item->SetExternalSource(source);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    item->SetTextFormat(font, 0xFFFFFF, 0, false, tTextEffects{}, 0);
    tTextMovement movement;
    movement.crawlOn = moving;
    movement.speed = 3000;
    movement.wrap = true;
    item->SetTextMovement(movement);
    item->x = 0;
    item->y = y;
    item->w = 800;
    item->h = 60;
    item->depth = moving ? 2 : 3;
    item->name = moving ? QStringLiteral("ticker") : QStringLiteral("headline");
    return item;
}

}  // namespace

TEST_F(PlaynorE2E, FeedTextsShowTheStoriesOfTheRunningFeedHelper)
{
    tNewsFeedHelper helper(rig.home, 3);
    ASSERT_TRUE(helper.Ready());
    EXPECT_GE(helper.Downloads(), 1);

    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    const int pageRow = rig.MakePage(project, QStringLiteral("N"), 0x400000, 3, [](tVorlaneProduct& page) {
        page.AddItem(FeedItem(true, 500));
        page.AddItem(FeedItem(false, 100));
    });
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("N")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    // The ticker carries every story; the still text the story it names.
    EXPECT_TRUE(Logged(715, QStringLiteral(" News0 - D0          News1 - D1          News2 - D2"), 15000)) << LogDump().toStdString();
    EXPECT_TRUE(Logged(715, QStringLiteral("News1"), 1000)) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << LogDump().toStdString();
    rig.StopPlayers();
    QDir(rig.home + QStringLiteral("/logs")).removeRecursively();

    // A page preview reads its feeds through a feed client of its own.
    tWaitingWindow waiting;
    ASSERT_NE(rig.Start({QStringLiteral("PREVIEW2"), QString::number(pageRow), rig.home + QStringLiteral("/media"),
                         waiting.Handle()}),
              0);
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return waiting.answers > 0; }, 10000)) << LogDump().toStdString();
    EXPECT_TRUE(Logged(715, QStringLiteral("News0 - D0"), 5000)) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << LogDump().toStdString();
    rig.StopPlayers();
}

// Other programs and the variable language ask the player's copy of the feeds: remote query 11
// answers the feed query language, and "$$_rss[" tokens expand from the same copy.
TEST_F(PlaynorE2E, FeedQueriesAndRssTokensAnswerFromThePlayersFeedCache)
{
    tNewsFeedHelper helper(rig.home, 3);
    ASSERT_TRUE(helper.Ready());
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    // A page without a ticker, so nothing moves the feed on while the test asks.
    ASSERT_GT(rig.MakePage(project, QStringLiteral("Q"), 0x400000, 60), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("Q")));
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Shown(QStringLiteral("Q"), 15000)) << LogDump().toStdString();
    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);
    // The cache reads the helper on its own thread: wait until it holds the feed.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return playnor_rig::AskAtom(control, 11, QStringLiteral("GET_TOTAL,3")) == "3"; },
                                     10000, 50));
    struct Case {
        const char* query;
        const char* answer;
    } cases[] = {
        {"TOTAL", "1"},
        {"get_id,0", "3"},
        {"GET_NAME,3", "News"},
        {"STORY_TITLE,3,1", "News1"},
        {"STORY_CONTENT,3,2", "D2"},
        {"STORY_TITLE,3,7", ""},
        {"STORY_TITLE,3", ""},
        {"STORIES,3", " News0 - D0          News1 - D1          News2 - D2          "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playnor_rig::AskAtom(control, 11, QString::fromLatin1(c.query)), QString::fromLatin1(c.answer)) << c.query;
    EXPECT_EQ(playnor_rig::AskAtom(control, 1, QStringLiteral("[$$_rss[3,2,title]|$$_rss[3,0,story]|$$_rss[4,0,title]]")),
              QStringLiteral("[News2|D0|]"));
    rig.StopPlayers();
}

namespace {

// Starts the player, with the settings as the rig last wrote them, as a user that file modes bind:
// under root, without the right to override them (root reads a file of mode 000 all the same).
// Answers the process id, 0 when it could not start; why says when this machine cannot do it.
qint64 StartBoundByFileModes(tPlaynorRig& rig, const QStringList& arguments, QString& why)
{
    QStringList wrapper;
    if (::geteuid() == 0) {
        wrapper = {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), QStringLiteral("--")};
        if (QProcess::execute(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral("true")}) != 0) {
            why = QStringLiteral("root here cannot give up overriding file modes (setpriv --bounding-set)");
            return 0;
        }
    }
    return rig.StartThrough(wrapper, arguments);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The settings file cannot be read for a moment (mode 000 to the player) when the engineer
// presses OK: the save is refused and the file left alone, and the player runs on with its
// settings, its network trigger answering, and the log says so once (never that the defaults are
// used). Readable again, the next OK writes the player's settings, not the defaults (nor a number
// the form could not show moved into its range); a location with quotes at both ends comes back whole at the next
// start, and a settings file named on the command line that is refused is told.
TEST_F(PlaynorE2E, ASettingsFileUnreadableForAMomentKeepsThePlayersSettings)
{
    MakeScriptProject();
    const quint16 trigger = UseTcpTrigger();
    ASSERT_NE(trigger, 0);
    rig.settings[QStringLiteral("nettimeout")] = QStringLiteral("20");
    // Below what the form's box can show (500): the engineer never touches it, so it stays.
    rig.settings[QStringLiteral("BarcodeBlock")] = QStringLiteral("0");
    // The location "Main" hall "East", quoted in the file as a profile reader takes one pair off.
    const QString location = QStringLiteral("\"Main\" hall \"East\"");
    rig.settings[QStringLiteral("Location")] = QStringLiteral("\"\"Main\" hall \"East\"\"");
    rig.WriteSettings();
    QString why;
    qint64 pid = StartBoundByFileModes(rig, {QStringLiteral("-SILENTSTART")}, why);
    if (pid == 0 && !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 15000)) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(308).contains(location)) << LogDump().toStdString();
    ASSERT_TRUE(ScanUntilLogged(trigger, "B", 15000)) << LogDump().toStdString();
    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);

    const QString ini = rig.home + QStringLiteral("/vorlane.ini");
    const QByteArray before = FileBytes(ini);
    const QByteArray path = QFile::encodeName(ini);
    ASSERT_EQ(::chmod(path.constData(), 0), 0);
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 3, 0, 0));
    ASSERT_TRUE(Logged(480, QStringLiteral("Engineer screen shown"), 15000)) << LogDump().toStdString();
    ASSERT_TRUE(AnswerEngineerSettings(1)) << LogDump().toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.MessageBoxes().contains(QStringLiteral("The settings could not be saved")); }, 15000))
        << rig.MessageBoxes().toStdString();
    // Told once, with its cause, as what the player does; no line says the defaults are used.
    EXPECT_TRUE(Logged(0, QStringLiteral("The settings file \"%1\" could not be read (Permission denied); the settings last read are kept").arg(ini), 15000))
        << LogDump().toStdString();
    EXPECT_FALSE(rig.Texts(0).join(u'\n').contains(QStringLiteral("built-in defaults are used"))) << LogDump().toStdString();
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    EXPECT_EQ(FileBytes(ini), before) << "the file was written while it could not be read";
    QThread::msleep(250);  // the reader takes no second scan within 200 ms
    EXPECT_TRUE(ScanUntilLogged(trigger, "C", 15000)) << "the network trigger stopped answering";

    // Readable again: the next OK writes what the player runs on.
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 3, 0, 0));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(480).filter(QStringLiteral("Engineer screen shown")).size() >= 2; }, 15000))
        << LogDump().toStdString();
    ASSERT_TRUE(AnswerEngineerSettings(1)) << LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return FileBytes(ini).contains("HighQualityTransitions="); }, 15000)) << LogDump().toStdString();
    const QString saved = QString::fromUtf8(FileBytes(ini));
    EXPECT_TRUE(saved.contains(QStringLiteral("mysqlserver=") + rig.settings[QStringLiteral("mysqlserver")] + QStringLiteral("\r\n"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("barreader=2\r\n"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("nettimeout=20\r\n"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("\r\nBarcodeBlock=0\r\n"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("Location=\"\"Main\" hall \"East\"\"\r\n"))) << saved.toStdString();
    QThread::msleep(250);
    EXPECT_TRUE(ScanUntilLogged(trigger, "A", 15000)) << LogDump().toStdString();

    // The next start reads the location as it was; a settings file outside the program folder
    // named on its command line is refused, and the log says so and which file is used.
    rig.StopPlayers();
    pid = StartBoundByFileModes(rig, {QStringLiteral("-SILENTSTART"), QStringLiteral("/INIFILE="), QStringLiteral("../vorlane.ini")}, why);
    ASSERT_NE(pid, 0);
    // The location line of the start (the name's quotes lost would show as Main" hall "East).
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(308).count(location) >= 2; }, 15000)) << LogDump().toStdString();
    EXPECT_TRUE(Logged(0,
                       QStringLiteral("The settings file \"../vorlane.ini\" given after /INIFILE= is refused: it may only name "
                                      "a file of the program folder; \"%1\" is used").arg(ini),
                       15000))
        << LogDump().toStdString();
    rig.StopPlayers();
}

// A settings file that comes to hold no settings while the player runs is set aside by the
// engineer's OK; the new file holds every setting the player runs on, those the engineer does not
// see too (the memory limit, restart handling, the trigger's listening address), not the defaults.
TEST_F(PlaynorE2E, ASettingsFileSetAsideByTheEngineersOkGetsEverySettingBack)
{
    MakeScriptProject();
    const quint16 trigger = UseTcpTrigger();
    ASSERT_NE(trigger, 0);
    rig.settings[QStringLiteral("barcodeaddresstcp")] = QStringLiteral("127.0.0.1");
    rig.settings[QStringLiteral("MaxMem")] = QStringLiteral("5000");
    rig.settings[QStringLiteral("NoRestart")] = QStringLiteral("0");
    rig.settings[QStringLiteral("PageErrorTimeout")] = QStringLiteral("45000");
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 6000)) << LogDump().toStdString();
    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);

    const QString ini = rig.home + QStringLiteral("/vorlane.ini");
    const QByteArray noise = testsupport::NoiseBytes(2048);
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(noise), noise.size());
    }
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 3, 0, 0));
    ASSERT_TRUE(Logged(480, QStringLiteral("Engineer screen shown"), 15000)) << LogDump().toStdString();
    ASSERT_TRUE(AnswerEngineerSettings(1)) << LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return FileBytes(ini).contains("HighQualityTransitions="); }, 15000)) << LogDump().toStdString();
    EXPECT_EQ(FileBytes(ini + QStringLiteral(".unreadable")), noise);
    const QString saved = QString::fromUtf8(FileBytes(ini));
    // MaxInstances as the player runs it: the rig's 100 brought into its range.
    for (const char* line : {"MaxMem=5000\r\n", "NoRestart=0\r\n", "barcodeaddresstcp=127.0.0.1\r\n", "PageErrorTimeout=45000\r\n",
                             "MaxInstances=64\r\n", "barreader=2\r\n"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(line))) << line << "\n" << saved.toStdString();
    EXPECT_TRUE(rig.MessageBoxes().isEmpty()) << rig.MessageBoxes().toStdString();
    EXPECT_TRUE(ScanUntilLogged(trigger, "B", 15000)) << LogDump().toStdString();
}
