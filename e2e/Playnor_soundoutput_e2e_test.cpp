// Programs that play media on a machine where a killed program left the JACK audio server's
// metadata folder in /dev/shm with its lock still taken (testsupport/tools/stalejack.sh): asking
// JACK for a client there waits for ever. A program that opens media still ends at once, and the
// real player plays a video page with its sound going into the fake output.
#include "e2e/PlaynorRig.h"

#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <ostream>

namespace {

using playnor_rig::tPlaynorRig;

constexpr int kSkipped = 77;
const QString kNoAnswer = QStringLiteral("Sound output jackaudiosink did not answer within");

QString StaleJack()
{
    return testsupport::SourceFolder() + QStringLiteral("/testsupport/tools/stalejack.sh");
}

// A program run through stalejack.sh, its output gathered as it comes.
struct tStaleRun {
    QProcess process;
    QString out;
    QString err;

    void Start(bool killedServer, const QString& program, const QStringList& arguments, const QString& workingFolder,
               const QMap<QString, QString>& environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingFolder);
        QStringList all;
        if (killedServer)
            all << QStringLiteral("-k");
        all << program << arguments;
        process.start(StaleJack(), all);
    }
    void Read()
    {
        out += QString::fromLocal8Bit(process.readAllStandardOutput());
        err += QString::fromLocal8Bit(process.readAllStandardError());
    }
    bool Ended()
    {
        Read();
        return process.state() == QProcess::NotRunning;
    }
    bool Skipped() { return Ended() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == kSkipped; }
    ~tStaleRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

struct tStaleCase {
    bool killedServer;  // what a killed JACK server leaves lies beside the folder: JACK is tried
    const char* name;
};

void PrintTo(const tStaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class StaleJackE2E : public ::testing::TestWithParam<tStaleCase> {};

// The media unit tests that never ended: the program opens a clip with its sound, plays it a
// moment and returns from main. Whether JACK is left out (no server) or tried and never answers,
// it ends at once after its work.
TEST_P(StaleJackE2E, AProgramThatOpensMediaEndsAtOnce)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("stalejack"));
    testsupport::TestMediaSpec spec;
    spec.seconds = 3;
    const QString clip = testsupport::MakeTestMedia(folder, QStringLiteral("clip.webm"), spec);
    ASSERT_FALSE(clip.isEmpty());
    tStaleRun run;
    run.Start(GetParam().killedServer, QCoreApplication::applicationDirPath() + QStringLiteral("/platformprobe"),
              {QStringLiteral("playmedia"), clip}, folder);
    ASSERT_TRUE(run.process.waitForStarted(10000));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return run.Ended() || run.out.contains(QStringLiteral("played")); }, 30000))
        << "the media never played\n" << run.err.toStdString();
    if (run.Skipped())
        GTEST_SKIP() << run.err.trimmed().toStdString();
    ASSERT_TRUE(run.out.contains(QStringLiteral("played"))) << run.err.toStdString();
    QElapsedTimer ending;
    ending.start();
    // A program that waits for the choice (or the warm-up) at its end never ends here.
    const bool ended = tPlaynorRig::WaitFor([&] { return run.Ended(); }, 2000);
    ASSERT_TRUE(ended) << "still running " << ending.elapsed() << " ms after its work\n" << run.err.toStdString();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.err.toStdString();
    // Without a server JACK is not asked at all; with one that does not answer, one line says so.
    EXPECT_EQ(run.err.count(kNoAnswer), GetParam().killedServer ? 1 : 0) << run.err.toStdString();
}

// A program that ends while the media's start is still under way in the background (its
// open fails at once: no such file) ends at once and cleanly: no plug-in is loaded while the
// libraries are taken down, which aborted one end in a few. Run often enough to see that.
TEST_P(StaleJackE2E, AProgramThatEndsWhileMediaStartEndsCleanly)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("stalejack"));
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        tStaleRun probe;
        probe.Start(GetParam().killedServer, QCoreApplication::applicationDirPath() + QStringLiteral("/platformprobe"),
                    {QStringLiteral("playmedia"), folder + QStringLiteral("/missing.webm")}, folder);
        ASSERT_TRUE(probe.process.waitForStarted(10000));
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return probe.Ended(); }, 2000)) << probe.err.toStdString();
        if (probe.Skipped())
            GTEST_SKIP() << probe.err.trimmed().toStdString();
        ASSERT_EQ(probe.process.exitStatus(), QProcess::NormalExit) << probe.err.toStdString();
        ASSERT_EQ(probe.process.exitCode(), 5) << probe.err.toStdString();
    }
}

// The player on a page like the demo's video page (a title, and the clip on the stage, the page
// ending when the clip has played): the clip plays at its pace with its sound in the fake output,
// the next page follows, and the player ends at once when told to.
TEST_P(StaleJackE2E, ThePlayerPlaysAVideoPageToItsEndAndEndsAtOnce)
{
    tPlaynorRig rig;
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    rig.UseRunSettings();
    testsupport::TestMediaSpec spec;
    spec.seconds = 4;
    ASSERT_FALSE(testsupport::MakeTestMedia(rig.home + QStringLiteral("/media"), QStringLiteral("clip.webm"), spec).isEmpty());
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("VIDEO"), 0x2a7fdb, 0,
                           [](tVorlaneProduct& page) {
                               auto clip = MediaItem(QStringLiteral("clip.webm"), 80, 160, 640, 360, 2);
                               clip->name = QStringLiteral("Video");
                               clip->loopCount = clip->initialLoopCount = 1;
                               page.AddItem(std::move(clip));
                           }),
              0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("AFTER"), 0x400000, 30), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("VIDEO AFTER")));
    rig.WriteSettings();

    tStaleRun run;
    run.Start(GetParam().killedServer, rig.PlayerProgram(), {QStringLiteral("-SILENTSTART")}, rig.workingFolder,
              rig.PlayerEnvironment());
    ASSERT_TRUE(run.process.waitForStarted(10000));
    rig.started.push_back(run.process.processId());
    QElapsedTimer video;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return run.Ended() || rig.PagesShown().contains(QStringLiteral("VIDEO")); }, 30000))
        << rig.LogDump().toStdString() << run.err.toStdString();
    if (run.Skipped())
        GTEST_SKIP() << run.err.trimmed().toStdString();
    video.start();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("AFTER")); }, 30000))
        << rig.LogDump().toStdString() << run.err.toStdString();
    // The fake output takes the sound at its pace: the page lasted about the clip's length, not
    // ending at once for a clip that could not play.
    EXPECT_GT(video.elapsed(), 3000) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(0).filter(QStringLiteral("Video: ")).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_EQ(run.err.count(kNoAnswer), GetParam().killedServer ? 1 : 0) << run.err.toStdString();
    // The operator reads it in the player's own log too.
    EXPECT_EQ(rig.Texts(0).filter(kNoAnswer).size(), GetParam().killedServer ? 1 : 0) << rig.LogDump().toStdString();

    QElapsedTimer ending;
    ending.start();
    run.process.terminate();
    const bool ended = tPlaynorRig::WaitFor([&] { return run.Ended(); }, 3000);
    EXPECT_TRUE(ended) << "still running " << ending.elapsed() << " ms after it was told to end";
    rig.started.clear();
}

INSTANTIATE_TEST_SUITE_P(Machines, StaleJackE2E,
                         ::testing::Values(tStaleCase{false, "NoJackServer"}, tStaleCase{true, "KilledJackServer"}),
                         [](const ::testing::TestParamInfo<tStaleCase>& info) { return std::string(info.param.name); });

}  // namespace
