// The real player asked to stop while it starts up, as a service manager's stop, a demo's time
// limit or Ctrl+C in a terminal do at whatever moment they come, and the version it names.
#include "e2e/FlashWebMedia.h"
#include "e2e/PlaynorRig.h"
#include "e2e/PlaynorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using playnor_rig::tPlaynorRig;

class PlaynorStartupStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.UseRunSettings();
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
            timeoutMs, 1);
    }

    tPlaynorRig rig;
};

}  // namespace

// The stops, on a virtual display as a signage screen starts: a project whose first page holds a
// Flash movie and a web page, so that the movie's warm page is made at the script's load and both
// pages are being built when the start-up ends in the first page. Players run side by side, each
// in a program folder of its own on the one database and project, so that the table of moments
// stays quick.
class PlaynorStartupStopOnScreen : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    PlaynorStartupStopOnScreen() : tPlaynorXvfbFixture(QSize(1024, 768)) {}
};

// A moment of the start-up: delayMs after the player logged the line, or with code 0 after the
// process took the stop signal for its own (before that a signal ends any program at once).
struct tStopMoment {
    int code;
    const char* text;
    int delayMs;
};

// One player at a time in a program folder of its own: the project's media and scripts are the
// first folder's; the helpers folder holds a helper of the lane's own name.
struct tStopLane {
    tPlaynorRig* folder = nullptr;
    std::unique_ptr<tPlaynorRig> ownFolder;
    std::unique_ptr<QProcess> player;
    const tStopMoment* moment = nullptr;
    enum class Step { Idle, AwaitLine, AwaitDelay, AwaitEnd } step = Step::Idle;
    QElapsedTimer clock;

    bool Reached(int code, const QString& text) const
    {
        if (code == 0)
            return CatchesStopSignal();
        return Logged(code, text);
    }
    bool CatchesStopSignal() const { return playnor_rig::CatchesStopSignal(player->processId()); }
    bool Logged(int code, const QString& text) const
    {
        for (const QString& t : folder->Texts(code))
            if (t.contains(text))
                return true;
        return false;
    }
};

// SIGTERM at every moment of the start-up, from the process's first instants through the
// script's load (in short steps: the movie's warm page is being made), the helpers, the first
// page's build and its first screen: the player ends with exit code 0, never by a signal, a log it
// opened ends with its closing lines, it does not enter out of order, and the web engine is not
// left with pages when it goes (its own warning on standard error, the forerunner of a crash).
TEST_F(PlaynorStartupStopOnScreen, AStopAtAnyMomentOfTheStartUpEndsThePlayerWithExitZeroAndItsClosingLines)
{
    ASSERT_TRUE(QFileInfo::exists(testsupport::BinFolder() + QStringLiteral("/ruffle/ruffle.js")))
        << "Ruffle is not in the program folder";
    rig.settings[QStringLiteral("DisableAero")] = QStringLiteral("0");
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_TRUE(playnor_rig::WriteStageMovieAndWebPage(rig.home + QStringLiteral("/media")));
    ASSERT_GT(rig.MakePage(project, QStringLiteral("F"), 0x0000FF, 3,
                           [](tVorlaneProduct& page) {
                               page.transin = 1;
                               page.transtime = 1500;
                               page.AddItem(MediaItem(QStringLiteral("stage.swf"), QRect(50, 200, 400, 225), 2));
                               page.AddItem(MediaItem(QStringLiteral("green.html"), QRect(450, 200, 300, 225), 3));
                           }),
              0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 3), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("F B")));

    static const tStopMoment moments[] = {
        {0, "", 0},      {0, "", 100},    {0, "", 300},
        {308, "Vorlane, Version ", 0},
        {970, "Loading script", 0},      {970, "Loading script", 50},   {970, "Loading script", 100},
        {970, "Loading script", 150},    {970, "Loading script", 200},  {970, "Loading script", 300},
        {970, "Loading script", 400},    {970, "Loading script", 500},  {970, "Loading script", 650},
        {970, "Loading script", 800},    {970, "Loading script", 1000},
        {902, "helper(s) sucessfully initialized", 0},
        {999, "Page Change Step 1", 0},  {999, "Page Change Step 1", 150}, {999, "Page Change Step 1", 500},
        {999, "Page Change Step 10: NormalPlay", 0},
        {951, "New page visible", 0},    {951, "New page visible", 500},
    };
    constexpr int kLanes = 3;
    std::vector<tStopLane> lanes(kLanes);
    for (int i = 0; i < kLanes; ++i) {
        tStopLane& lane = lanes[std::size_t(i)];
        if (i == 0) {
            lane.folder = &rig;
        } else {
            lane.ownFolder = std::make_unique<tPlaynorRig>();
            lane.folder = lane.ownFolder.get();
            lane.folder->settings = rig.settings;
            lane.folder->display = rig.display;
            for (const char* shared : {"media", "scripts"}) {
                const QString at = lane.folder->home + u'/' + QLatin1String(shared);
                ASSERT_TRUE(QDir(at).removeRecursively());
                ASSERT_TRUE(QFile::link(rig.home + u'/' + QLatin1String(shared), at));
            }
        }
        ASSERT_TRUE(QDir().mkpath(lane.folder->home + QStringLiteral("/helpers")));
    }

    std::size_t next = 0;
    int run = 0;
    QStringList failures;
    auto start = [&](tStopLane& lane) {
        lane.moment = &moments[next++];
        const QString helpers = lane.folder->home + QStringLiteral("/helpers/");
        QDir(lane.folder->home + QStringLiteral("/logs")).removeRecursively();
        for (const QString& name : QDir(helpers).entryList(QDir::Files))
            QFile::remove(helpers + name);
        // A helper of this run's own name: a player does not start one whose name a process carries.
        const QString helper = QStringLiteral("Helper%1r%2").arg(QCoreApplication::applicationPid()).arg(run++);
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/vln_helperprobe"), helpers + helper);
        lane.folder->WriteSettings();
        lane.player = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QMap<QString, QString> extra = lane.folder->PlayerEnvironment();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            environment.insert(it.key(), it.value());
        lane.player->setProcessEnvironment(environment);
        lane.player->setWorkingDirectory(lane.folder->workingFolder);
        // With the splash, its fades and its sound, as an unattended player starts.
        lane.player->start(lane.folder->PlayerProgram(), {});
        lane.clock.start();
        lane.step = tStopLane::Step::AwaitLine;
    };
    auto momentText = [](const tStopMoment& m) {
        return m.code == 0 ? QStringLiteral("%1 ms after the stop signal was taken").arg(m.delayMs)
                           : QStringLiteral("%1 ms after %2 \"%3\"").arg(m.delayMs).arg(m.code).arg(QLatin1String(m.text));
    };
    auto finish = [&](tStopLane& lane) {
        const QString moment = momentText(*lane.moment);
        const QString error = QString::fromLocal8Bit(lane.player->readAllStandardError());
        const tPlaynorRig& f = *lane.folder;
        QString fault;
        if (lane.player->exitStatus() != QProcess::NormalExit)
            fault = QStringLiteral("ended by a signal");
        else if (lane.player->exitCode() != 0)
            fault = QStringLiteral("exit code %1").arg(lane.player->exitCode());
        else if (!f.Texts(305).isEmpty() && !f.Texts(306).contains(QStringLiteral("LogFile Destroy Method Called. Shutting down log file")))
            fault = QStringLiteral("its log was not closed");
        else if (!f.Texts(759).isEmpty() || !f.Texts(307).isEmpty())
            fault = QStringLiteral("it went out of order");
        else if (error.contains(QLatin1String("still not deleted")))
            fault = QStringLiteral("web pages outlived the web engine's profile");
        if (!fault.isEmpty()) {
            QString log;
            for (const playnor_rig::LogLine& line : f.Log())
                log += QString::number(line.code) + u' ' + line.text + u'\n';
            failures << QStringLiteral("stop %1: %2\n%3standard error:\n%4").arg(moment, fault, log, error.right(2000));
        }
        lane.player.reset();
        lane.step = tStopLane::Step::Idle;
    };

    const qint64 lineLimitMs = 60000LL * tPlaynorRig::kLoadAllowance;
    const qint64 endLimitMs = 30000LL * tPlaynorRig::kLoadAllowance;
    for (;;) {
        bool busy = false;
        for (tStopLane& lane : lanes) {
            switch (lane.step) {
            case tStopLane::Step::Idle:
                if (next < std::size(moments))
                    start(lane);
                break;
            case tStopLane::Step::AwaitLine:
                if (lane.Reached(lane.moment->code, QString::fromLatin1(lane.moment->text))) {
                    lane.clock.restart();
                    lane.step = tStopLane::Step::AwaitDelay;
                } else if (lane.player->state() == QProcess::NotRunning || lane.clock.elapsed() > lineLimitMs) {
                    failures << QStringLiteral("no %1 line").arg(momentText(*lane.moment)) + u'\n' + lane.folder->LogDump();
                    lane.player->kill();
                    lane.player->waitForFinished(5000);
                    lane.player.reset();
                    lane.step = tStopLane::Step::Idle;
                }
                break;
            case tStopLane::Step::AwaitDelay:
                if (lane.clock.elapsed() >= lane.moment->delayMs) {
                    ASSERT_EQ(::kill(pid_t(lane.player->processId()), SIGTERM), 0) << momentText(*lane.moment).toStdString();
                    lane.clock.restart();
                    lane.step = tStopLane::Step::AwaitEnd;
                }
                break;
            case tStopLane::Step::AwaitEnd:
                if (lane.player->state() == QProcess::NotRunning) {
                    finish(lane);
                } else if (lane.clock.elapsed() > endLimitMs) {
                    failures << QStringLiteral("stop %1: still running after %2 ms\n").arg(momentText(*lane.moment)).arg(endLimitMs)
                                    + tPlaynorRig::ThreadStacks(lane.player->processId());
                    lane.player->kill();
                    lane.player->waitForFinished(5000);
                    lane.player.reset();
                    lane.step = tStopLane::Step::Idle;
                }
                break;
            }
            busy = busy || lane.step != tStopLane::Step::Idle;
        }
        if (!busy && next >= std::size(moments))
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("\n----\n")).toStdString();
}

// One version, the build's: what "--version" prints (no display needed), the version section other
// programs read from the file, and the log's header.
TEST_F(PlaynorStartupStop, TheBuildsVersionIsWhatTheProgramSaysAndCarries)
{
    const QString version = testsupport::BuildVersion();
    ASSERT_FALSE(version.isEmpty());

    QProcess asked;
    asked.setProcessEnvironment(QProcessEnvironment());
    asked.start(rig.PlayerProgram(), {QStringLiteral("--version")});
    ASSERT_TRUE(asked.waitForFinished(10000 * tPlaynorRig::kLoadAllowance));
    EXPECT_EQ(asked.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(asked.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(asked.readAllStandardOutput()), QStringLiteral("Playnor %1\n").arg(version));

    QFile program(rig.PlayerProgram());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_TRUE(program.readAll().contains(("FileVersion=" + version + "\n").toUtf8()));

    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 60), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Logged(308, QStringLiteral("Vorlane, Version "), 20000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(305).first().endsWith(QStringLiteral("[Playnor|V%1]").arg(version))) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(308).contains(QStringLiteral("Vorlane, Version %1 Starting up....").arg(version)))
        << rig.LogDump().toStdString();
}
