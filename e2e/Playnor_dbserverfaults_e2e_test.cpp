// The real player against a real vlndb that fails it. A server that stops answering (stopped by a
// signal, as a hung server or a machine under a debugger is), with the player on a virtual X
// display: the page on screen plays on while the player waits for the server, the wait ends at the
// network time-out with the lost-database line, and once the server answers again pages are shown
// again (skipped where no Xvfb is installed). A server that refuses the player: the player asks
// for the database service again, and no second server is started beside the one running. A
// server that drips its replies or floods them without end: the player gives up within the network
// time-out, or at the reply's size bound, with a lost-database line that names the server and why.
// A server gone as a machine switched off (its connection ends, its port answers no SYN): the
// page plays on while the player's reconnect waits, which gives up at the network time-out with
// the same line, and the player finds its pages again once the server answers; a player whose
// server never answers from the start says so at the time-out and ends.
#include "e2e/PlaynorXvfbFixture.h"

#include "core/model/items/DisplayItem.h"
#include "testsupport/servers/SqlProxy.h"
#include "testsupport/env/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QScopeGuard>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>

namespace {

using playnor_rig::tPlaynorRig;

const QRect kMovingAt(0, 300, 1920, 200);
const int kNetTimeoutSeconds = 4;

std::unique_ptr<tDisplayItem> MovingText()
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itText);
    item->SetFileName(QStringLiteral("TEXT:\"Arial\",60,b,16777215:the page plays on"));
    tTextMovement movement;
    movement.crawlOn = true;
    movement.direction = 0;
    movement.speed = 2500;  // 250 pixels a second
    movement.wrap = true;
    item->SetTextMovement(movement);
    item->x = kMovingAt.x();
    item->y = kMovingAt.y();
    item->w = kMovingAt.width();
    item->h = kMovingAt.height();
    item->depth = 2;
    return item;
}

// How the server falls silent: stopped by a signal (its connection stays, nothing comes over it),
// or gone as a machine switched off (the connection ends, the player's reconnect is never answered).
enum class Silence { Stopped, Gone };

void PrintTo(Silence silence, std::ostream* out)
{
    *out << (silence == Silence::Gone ? "gone" : "stopped");
}

class PlaynorStalledServer : public playnor_rig::tPlaynorXvfbFixture<::testing::TestWithParam<Silence>> {};

TEST_P(PlaynorStalledServer, ThePagePlaysOnWhileTheServerIsSilentAndTheLossIsLoggedWithinTheTimeOut)
{
    const bool gone = GetParam() == Silence::Gone;
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    // One page of two seconds: each of its ends asks the server for the next.
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x402000, 2,
                           [](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               page.AddItem(MovingText());
                           }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    rig.settings[QStringLiteral("nettimeout")] = QString::number(kNetTimeoutSeconds);
    std::optional<testsupport::SqlProxy> proxy;
    if (gone) {
        proxy.emplace(rig.server.Port());
        rig.settings[QStringLiteral("mysqlserver")] = QStringLiteral("127.0.0.1:%1").arg(proxy->Port());
    }
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 2; }, 20000)) << LogDump().toStdString();

    const qint64 server = rig.server.ProcessId();
    ASSERT_GT(server, 0);
    const auto choices = [&] {
        return rig.Texts(999).filter(QStringLiteral("ShowWelcomeScreen Entered")).size();
    };
    if (gone) {
        // Just after a page was shown, so that the player is between statements when it goes.
        const qsizetype shown = rig.PagesShown().size();
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() > shown; }, 20000, 20));
    }
    const qsizetype choicesBefore = choices();
    if (gone)
        ASSERT_TRUE(proxy->SetMode(testsupport::SqlProxy::Mode::Gone));
    else
        ASSERT_EQ(::kill(pid_t(server), SIGSTOP), 0);
    auto resume = qScopeGuard([&] {
        if (!gone)
            ::kill(pid_t(server), SIGCONT);
    });
    const qsizetype lostBefore = rig.Texts(30).size();

    // From the moment the player asks the silent server for the next page until it gives up:
    // the screen, a few times a second.
    QElapsedTimer clock;
    clock.start();
    qint64 waitBegan = -1, lostAt = -1;
    QImage last;
    int grabs = 0, changes = 0;
    tPlaynorRig::WaitFor(
        [&] {
            if (waitBegan < 0 && choices() > choicesBefore)
                waitBegan = clock.elapsed();
            if (rig.Texts(30).size() > lostBefore) {
                lostAt = clock.elapsed();
                return true;
            }
            if (waitBegan >= 0) {
                const QImage grab = display.Screen().copy(kMovingAt);
                if (!last.isNull() && grab != last)
                    ++changes;
                last = grab;
                ++grabs;
            }
            return false;
        },
        8000, 200);  // 40 s with the load allowance
    ASSERT_GE(waitBegan, 0) << "the player never asked for the next page\n" << LogDump().toStdString();
    // The wait ends at the network time-out; a loaded machine may add a few seconds, not minutes.
    EXPECT_GE(lostAt, 0) << "no lost-database line within 40 s\n" << LogDump().toStdString();
    EXPECT_LE(lostAt - waitBegan, (kNetTimeoutSeconds + 10) * 1000) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(30).value(lostBefore).contains(QStringLiteral("Error communicating with database")))
        << LogDump().toStdString();
    // The moving text went on moving meanwhile: most grabs show it elsewhere than the one before.
    EXPECT_GE(grabs, 4);
    EXPECT_GE(changes, grabs / 2) << changes << " of " << grabs << " grabs changed\n" << LogDump().toStdString();

    // The server answers again: the player finds its page again, as after any lost database.
    const auto shownA = [&] { return rig.PagesShown().count(QStringLiteral("A")); };
    const qsizetype shownBefore = shownA();
    resume.dismiss();
    if (gone)
        ASSERT_TRUE(proxy->SetMode(testsupport::SqlProxy::Mode::Pass));
    else
        ASSERT_EQ(::kill(pid_t(server), SIGCONT), 0);
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return shownA() > shownBefore; }, 30000)) << LogDump().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, PlaynorStalledServer, ::testing::Values(Silence::Stopped, Silence::Gone),
                         [](const ::testing::TestParamInfo<Silence>& info) {
                             return std::string(info.param == Silence::Gone ? "Gone" : "Stopped");
                         });

TEST(PlaynorRefusedByItsServer, TheServiceRestartItAsksForStartsNoSecondServerBesideTheRunningOne)
{
    // A server that turns the player away (as one whose files cannot be written does, in a
    // program folder made read-only): the player restarts the database service.
    tPlaynorRig rig;
    QString error;
    ASSERT_GT(rig.StartScriptProject(error), 0) << error.toStdString();
    rig.settings[QStringLiteral("mysqluser")] = QStringLiteral("nobody");
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);
    // The line names the server that turned the player away.
    const QString refused = QStringLiteral("Error connecting to database. (127.0.0.1:%1: ").arg(rig.server.Port());
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.Texts(30).filter(refused).isEmpty(); }, 20000))
        << rig.LogDump().toStdString();
    tPlaynorRig::WaitExit(player, 10000);
    // The server that runs was seen: none was started with the player's program folder (where a
    // second one would have made its settings and its log), and the first one serves on.
    const QStringList made = QDir(rig.home).entryList({QStringLiteral("vlndb*")}, QDir::Files) +
                             QDir(rig.home + QStringLiteral("/logs")).entryList({QStringLiteral("vlndb*")}, QDir::Files);
    EXPECT_TRUE(made.isEmpty()) << made.join(u' ').toStdString();
    EXPECT_TRUE(rig.RunningHere(QStringLiteral("vlndb")).isEmpty());
    EXPECT_TRUE(rig.server.Running());
}

TEST(PlaynorServerNeverAnswering, AtStartTheConnectEndsAtTheTimeOutAndThePlayerSaysSo)
{
    // The server's address is a machine that is off: no answer to the player's connect at all.
    tPlaynorRig rig;
    QString error;
    ASSERT_GT(rig.StartScriptProject(error), 0) << error.toStdString();
    testsupport::LoopbackListener off([](int, int) {});
    ASSERT_TRUE(off.StopAnswering());
    rig.settings[QStringLiteral("mysqlserver")] = QStringLiteral("127.0.0.1:%1").arg(off.Port());
    rig.settings[QStringLiteral("nettimeout")] = QStringLiteral("4");
    QElapsedTimer clock;
    clock.start();
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);
    // Each line about the database names the server and, where the player tried it, what it found.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(off.Port());
    const QString notResponding = server + QStringLiteral(": Database server not responding");
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] { return rig.Texts(30).contains(QStringLiteral("Error connecting to database. (%1)").arg(notResponding)); },
        20000, 100))
        << "after " << clock.elapsed() << " ms\n" << rig.LogDump().toStdString();
    // The time-out and what a loaded machine adds to a start; the system's retries take minutes.
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_LT(clock.elapsed(), 40000) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(30).contains(
        QStringLiteral("Error checking database: Database server not responding (%1)").arg(server)))
        << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(30).contains(
        QStringLiteral("Error connecting to database, sending service restart signal and quitting. (%1)").arg(notResponding)))
        << rig.LogDump().toStdString();
    EXPECT_GE(tPlaynorRig::WaitExit(player, 10000), 0) << "the player ends after telling it";
}

// One memory field of the process's status ("VmHWM", the most it has held; "VmRSS", what it
// holds now), in MB (0 when it cannot be read).
qint64 StatusMegabytes(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

// Starts the process's peak of resident memory anew from what it holds now; false where the
// system does not allow it.
bool ResetResidentPeak(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

TEST(PlaynorServerGoneBad, AServerThatDripsFloodsOrNeverAnswersIsLostWithinItsBoundsAndNamed)
{
    struct Case {
        const char* name;
        testsupport::SqlProxy::Mode mode;
        int netTimeout;
    };
    // A flood is cut at the size bound long before the (here long) time-out would end it.
    const Case cases[] = {
        {"drip", testsupport::SqlProxy::Mode::Drip, 4},
        {"flood", testsupport::SqlProxy::Mode::Flood, 120},
        {"gone", testsupport::SqlProxy::Mode::Gone, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tPlaynorRig rig;
        QString error;
        const int project = rig.StartScriptProject(error);
        ASSERT_GT(project, 0) << error.toStdString();
        ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x402000, 2), 0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
        testsupport::SqlProxy proxy(rig.server.Port());
        const QString server = QStringLiteral("127.0.0.1:%1").arg(proxy.Port());
        rig.settings[QStringLiteral("mysqlserver")] = server;
        rig.settings[QStringLiteral("nettimeout")] = QString::number(c.netTimeout);
        // The player's memory limit as it ships (500 MB; more where the sanitizers' own memory counts).
        rig.settings[QStringLiteral("MaxMem")] = QString::number(testsupport::MemoryBound(500ll << 20) >> 20);
        const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
        ASSERT_NE(player, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 2; }, 20000)) << rig.LogDump().toStdString();

        // Just after a page was shown the player is between statements: a server gone now is met
        // by the next page's reconnect, not by a statement under way.
        const qsizetype shown = rig.PagesShown().size();
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() > shown; }, 20000, 20));
        const qsizetype lostBefore = rig.Texts(30).size();
        const qint64 residentBefore = StatusMegabytes(player, "VmRSS");
        const bool peakReset = ResetResidentPeak(player);
        ASSERT_TRUE(proxy.SetMode(c.mode));
        QElapsedTimer clock;
        clock.start();
        // The next page change meets the bad server: a drip ends at the time-out (4 s, plus what a
        // loaded machine adds), a flood at the bound, a connect never answered at the time-out; a
        // player without either waits for ever, or for the system's minutes of connect retries.
        const bool lost = tPlaynorRig::WaitFor([&] { return rig.Texts(30).size() > lostBefore; }, 12000, 100);
        ASSERT_TRUE(lost) << "no lost-database line in " << clock.elapsed() << " ms\n" << rig.LogDump().toStdString();
        // A page's reply dripped a byte a second would take minutes.
        EXPECT_LT(clock.elapsed(), 40000) << rig.LogDump().toStdString();
        if (c.mode == testsupport::SqlProxy::Mode::Gone) {
            // The connect itself waited for its time-out.
            EXPECT_GE(clock.elapsed(), (c.netTimeout - 1) * 1000) << rig.LogDump().toStdString();
        }
        std::cout << c.name << ": lost after " << clock.elapsed() << " ms: " << rig.Texts(30).value(lostBefore).toStdString() << "\n";
        const QString line = rig.Texts(30).value(lostBefore);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Error communicating with database - Requesting Restart of Database Service (") +
                                    server + QStringLiteral(": Lost connection to database.")))
            << line.toStdString();
        EXPECT_TRUE(platform::IsProcessRunning(player)) << rig.LogDump().toStdString();
        if (c.mode == testsupport::SqlProxy::Mode::Flood) {
            // Cut at the bound, not at the first rows: megabytes of them came first.
            EXPECT_GE(proxy.Flooded(), 16ll * 1024 * 1024);
            // What the player took for them stays far below its memory limit.
            const qint64 grew = StatusMegabytes(player, "VmHWM") - residentBefore;
            if (peakReset && residentBefore > 0) {
                EXPECT_LT(grew, testsupport::MemoryBound(150ll << 20) >> 20) << "grew by " << grew << " MB";
            }
            std::cout << "flooded " << (proxy.Flooded() >> 20) << " MB, the player grew by " << grew << " MB\n";
            // The next page change (a page of the server's, or the player's own while the server is
            // lost) checks the player's memory against its limit, which the flood left far away: a
            // player past it logs 156 and starts itself anew. A lost server may also take the
            // player out of order instead, as it is meant to; then no page changes.
            // Read in the log's order: on a loaded machine both may come before this test looks.
            ASSERT_TRUE(proxy.SetMode(testsupport::SqlProxy::Mode::Pass));
            auto changedAfterTheLoss = [&] {
                qsizetype losses = 0;
                bool past = false;
                for (const auto& line : rig.Log()) {
                    if (line.code == 30 && ++losses == lostBefore + 1)
                        past = true;
                    else if (past && (line.code == 951 || line.code == 759))
                        return true;
                }
                return false;
            };
            EXPECT_TRUE(tPlaynorRig::WaitFor(changedAfterTheLoss, 30000)) << rig.LogDump().toStdString();
            EXPECT_TRUE(rig.Texts(156).isEmpty()) << rig.Texts(156).join(u'\n').toStdString();
        }
        rig.StopAll();
    }
}

}  // namespace
