// The real player whose log folder is on a disk that fills up while it plays: it plays on, says
// once on standard error that its log cannot be written and why, and once there is room again it
// says so there too, and its log says how many lines were lost. The log folder is a small file
// system of the player's own (a mount namespace), so the test needs the right to make one.
#include "e2e/PlaynorRig.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

using playnor_rig::tPlaynorRig;

TEST(PlaynorFullLogDisk, AFullLogDiskIsToldOnceOnStandardErrorAndTheLogSaysWhatWasLostOnceThereIsRoom)
{
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "this machine does not let the test mount a file system of its own";
    tPlaynorRig rig;
    QString error;
    const int project = rig.StartScriptProject(error);
    ASSERT_GT(project, 0) << error.toStdString();
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x400000, 1), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x004000, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    const QString logs = rig.home + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString said = rig.home + QStringLiteral("/stderr.txt");
    // A disk of 256 KB for the logs, filled but for a few lines: it is full within the first pages.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=256k tmpfs \"$LOGS\" && "
        "head -c 258000 /dev/zero > \"$LOGS/filler\" 2>/dev/null; "
        "exec \"$@\" 2>\"$SAID\"");
    rig.WriteSettings();
    const qint64 pid = rig.StartThrough(
        {QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
         QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh")},
        {QStringLiteral("-SILENTSTART")}, {{QStringLiteral("LOGS"), logs}, {QStringLiteral("SAID"), said}});
    ASSERT_NE(pid, 0);
    // The player's own view of its log folder.
    const QString seen = QStringLiteral("/proc/%1/root").arg(pid) + logs;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return playnor_rig::ReadWholeFile(said).contains("cannot be written"); }, 30000))
        << playnor_rig::ReadWholeFile(said).constData();
    // It plays on meanwhile: pages change, their lines lost.
    tPlaynorRig::WaitFor([] { return false; }, 4000);
    ASSERT_TRUE(platform::IsProcessRunning(pid));
    ASSERT_TRUE(QFile::remove(seen + QStringLiteral("/filler")));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return playnor_rig::ReadWholeFile(said).contains("can be written again"); }, 30000))
        << playnor_rig::ReadWholeFile(said).constData();

    const QString text = QString::fromLocal8Bit(playnor_rig::ReadWholeFile(said));
    EXPECT_EQ(text.count(QStringLiteral("cannot be written")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No space left on device"))) << text.toStdString();
    auto playerLog = [&] {
        QByteArray all;
        for (const QString& name : QDir(seen).entryList({QStringLiteral("vorlane*.log")}, QDir::Files))
            all += playnor_rig::ReadWholeFile(seen + u'/' + name);
        return all;
    };
    const QByteArray log = playerLog();
    EXPECT_TRUE(log.contains("log line(s) could not be written since")) << log.constData();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return playerLog().count("New page visible") > log.count("New page visible"); },
                                     20000))
        << "the player logs its pages again";
    platform::StopProcess(pid, 5000);
}

}  // namespace
