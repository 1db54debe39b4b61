/*
 * Drives services through their whole life with real processes: registered, started, polled until
 * a state is reached, stopped, and started again. The shell commands are chosen so that the test
 * can see what the service received and how it reacts to a stop. A separate probe program repeats
 * the query and the stop from outside, and one test edits the service's registry record directly.
 * States that take time are awaited with reaches, since a single query could come too early.
 */
#include "platform/Services.h"

#include "platform/Process.h"
#include "platform/Registry.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <thread>

using namespace platform;

namespace {

QString readArgsFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Polls until the service reports want or timeoutMs passes.
bool reaches(const QString& name, ServiceState want, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The state is asked at least once even with a timeout of 0, and again after each sleep before
    // the clock is looked at.
    while (Services::Query(name) != want) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

TEST(Services, StartedQueriedAndStopped)
{
    // The shell takes the argument after the script as $0, here the output file, and the rest as
    // "$@", which printf writes with a bar after each. exec then turns the shell into sleep under
    // the same process id, so the id checked below stays that of the service.
    const QString folder = testsupport::MakeTempFolder("svc");
    // The arguments split back exactly as registered, blanks and quotes included.
    ASSERT_TRUE(RegisterService("VlnTestSleeper", "/bin/sh",
                                {"-c", "printf '%s|' \"$@\" > \"$0\"; exec sleep 30", folder + "/args of.txt",
                                 "a b", "\"q\"", "back\\slash\\", ""}));
    EXPECT_EQ(Services::Query("VlnTestSleeper"), ServiceState::Stopped);
    EXPECT_EQ(Services::Query("vlntestsleeper"), ServiceState::Stopped);  // names match without case

    ASSERT_TRUE(Services::Start("VlnTestSleeper")) << Services::LastError().toStdString();
    const qint64 pid = Services::ProcessId("VlnTestSleeper");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(IsProcessRunning(pid));
    EXPECT_EQ(Services::Query("VlnTestSleeper"), ServiceState::StartPending);
    EXPECT_FALSE(Services::Start("VlnTestSleeper"));  // already running
    EXPECT_FALSE(Services::LastError().isEmpty());
    EXPECT_TRUE(reaches("VlnTestSleeper", ServiceState::Running, 3000));
    // Four arguments give four bars; the last argument is empty, so two bars meet at the end.
    EXPECT_EQ(readArgsFile(folder + "/args of.txt"), "a b|\"q\"|back\\slash\\||");

    ASSERT_TRUE(Services::Stop("VlnTestSleeper"));
    EXPECT_EQ(Services::Query("VlnTestSleeper"), ServiceState::Stopped);
    EXPECT_FALSE(IsProcessRunning(pid));
    EXPECT_EQ(Services::ProcessId("VlnTestSleeper"), 0);
    EXPECT_FALSE(Services::Stop("VlnTestSleeper"));  // not running

    // It can start again after a stop, and other programs query and stop it.
    ASSERT_TRUE(Services::Start("VlnTestSleeper"));
    const qint64 again = Services::ProcessId("VlnTestSleeper");
    EXPECT_NE(again, 0);
    EXPECT_TRUE(reaches("VlnTestSleeper", ServiceState::Running, 3000));
    const QString probe = QCoreApplication::applicationDirPath() + "/platformprobe";
    QProcess query;
    // The probe is a process of its own and cannot see this one's memory, so its answer has to
    // come from what the processes share.
    query.start(probe, {"svcquery", "vlntestsleeper"});
    ASSERT_TRUE(query.waitForFinished(10000));
    EXPECT_EQ(query.readAllStandardOutput(), "4");
    QProcess stop;
    stop.start(probe, {"svcstop", "VlnTestSleeper"});
    ASSERT_TRUE(stop.waitForFinished(10000));
    EXPECT_EQ(stop.exitCode(), 0);
    EXPECT_EQ(Services::Query("VlnTestSleeper"), ServiceState::Stopped);
    EXPECT_FALSE(IsProcessRunning(again));
}

TEST(Services, ReportsStopPendingEndsOnItsOwnAndUnknownNames)
{
    // A service that takes its time to stop reports stop-pending meanwhile.
    const QString ready = testsupport::MakeTempFolder("svc") + "/ready";
    // An ignored signal stays ignored across exec, so sleep does not react to TERM either. The
    // ready file is made only after the trap is set: a TERM sent earlier could end the shell at
    // once and StopPending might not be seen.
    ASSERT_TRUE(RegisterService("VlnTestStubborn", "/bin/sh", {"-c", "trap '' TERM; : > \"$0\"; exec sleep 30", ready}));
    ASSERT_TRUE(Services::Start("VlnTestStubborn"));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(ready) && clock.elapsed() < 5000)  // the trap is set
        QThread::msleep(2);
    bool stopped = false;
    // Stop blocks until it has an answer, so it runs on a second thread while this one watches for
    // StopPending. The flag is a plain bool and is therefore read only after join.
    std::thread stopper([&] { stopped = Services::Stop("VlnTestStubborn", 700); });
    EXPECT_TRUE(reaches("VlnTestStubborn", ServiceState::StopPending, 600));
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Services::Query("VlnTestStubborn"), ServiceState::Stopped);

    // A service whose process ends by itself is stopped.
    ASSERT_TRUE(RegisterService("VlnTestShort", "/bin/true", {}));
    ASSERT_TRUE(Services::Start("VlnTestShort"));
    EXPECT_TRUE(reaches("VlnTestShort", ServiceState::Stopped, 3000));

    // A recorded id that now belongs to another process is not the service.
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SYSTEM\\CurrentControlSet\\Services\\VlnTestShort", false));
    // This test's own process is certainly running, so a check that only asked whether the id is
    // alive would take the service for running.
    reg.WriteInteger("ProcessId", int(QCoreApplication::applicationPid()));
    EXPECT_EQ(Services::Query("VlnTestShort"), ServiceState::Stopped);
    EXPECT_EQ(Services::ProcessId("VlnTestShort"), 0);

    // A program that cannot run fails the start and leaves the service stopped.
    ASSERT_TRUE(RegisterService("VlnTestMissing", "/no/such/program", {"x"}));
    EXPECT_FALSE(Services::Start("VlnTestMissing"));
    EXPECT_EQ(Services::Query("VlnTestMissing"), ServiceState::Stopped);

    // None of these names is registered. The last one holds backslashes, which separate the keys
    // in a registry path such as the one opened above.
    for (const char* name : {"NoSuchService", "", "SYSTEM\\..\\x"}) {
        EXPECT_EQ(Services::Query(name), ServiceState::NotInstalled) << name;
        EXPECT_FALSE(Services::Start(name)) << name;
        EXPECT_FALSE(Services::Stop(name)) << name;
        EXPECT_FALSE(Services::LastError().isEmpty()) << name;
    }
    EXPECT_FALSE(RegisterService("", "/bin/true", {}));
    EXPECT_FALSE(RegisterService("Bad\\Name", "/bin/true", {}));
}
