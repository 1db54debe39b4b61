#include "platform/process/CommandLine.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/WindowTable.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <functional>

using namespace platform;

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

bool listed(qint64 pid, ProcessEntry* found = nullptr)
{
    for (const ProcessEntry& e : ListProcesses())
        if (e.pid == pid) {
            if (found)
                *found = e;
            return true;
        }
    return false;
}

// Kills the child it names when the test ends early, so a failed test leaves no long sleeper behind.
struct ProcessTestEndsChild {
    qint64 pid;
    ~ProcessTestEndsChild()
    {
        if (pid > 0) {
            TerminateProcess(pid);
            WaitForProcess(pid, 5000, false);
        }
    }
};

}  // namespace

TEST(Process, StartsFromArgumentsInItsFolderAndReturnsTheExitCode)
{
    const QString folder = testsupport::MakeTempFolder("proc");
    StartInfo info;
    info.program = "sh";  // looked up in PATH
    // Arguments reach the program exactly as given: nothing expands them.
    info.arguments = {"-c", "printf '%s\\n' \"$PWD\" \"$SECRET\" \"$@\" > out.txt; exit 7", "sh",
                      "two words", "$(touch pwned)", "\"quoted\"", "*", ""};
    info.workingFolder = folder;
    info.extraEnvironment = {{"SECRET", "s3cret"}};
    const qint64 pid = StartProcess(info);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForProcess(pid, 5000, false), 7);
    EXPECT_EQ(readText(folder + "/out.txt"), folder + "\ns3cret\ntwo words\n$(touch pwned)\n\"quoted\"\n*\n\n");
    EXPECT_FALSE(QFile::exists(folder + "/pwned"));
    EXPECT_FALSE(IsProcessRunning(pid));
    EXPECT_EQ(WaitForProcess(pid, 0, false), 7);  // the code stays known after the end

    // A program started and never waited for is reaped as it ends (the test below), and its
    // code stays known.
    const qint64 quick = StartProcess("/bin/sh", {"-c", "exit 3"}, QString());
    ASSERT_GT(quick, 0);
    const qint64 next = StartProcess("/bin/true", {}, QString());
    EXPECT_EQ(WaitForProcess(quick, 5000, false), 3);
    EXPECT_EQ(WaitForProcess(next, 5000, false), 0);

    QFile plain(folder + "/not-executable");
    plain.open(QIODevice::WriteOnly);
    plain.close();
    const struct { const char *program, *folder; } failing[] = {
        {"/no/such/program", ""}, {"no-such-program-anywhere", ""}, {"/bin/true", "/no/such/folder"}, {"", ""},
    };
    for (const auto& f : failing)
        EXPECT_EQ(StartProcess(f.program, {}, f.folder), 0) << f.program << " in " << f.folder;
    EXPECT_EQ(StartProcess(folder + "/not-executable", {}, QString()), 0);
    EXPECT_FALSE(IsProcessRunning(0));
    EXPECT_FALSE(IsProcessRunning(-1));
}

TEST(Process, WaitsWhileEventsRunThenTerminateAndList)
{
    // The child must outlive the test by far, even on a starved machine: one that ended on its own
    // before the kill below would answer its own exit code instead of the kill's.
    const qint64 pid = StartProcess("/bin/sleep", {"600", "0.5"}, QString());
    ASSERT_GT(pid, 0);
    ProcessTestEndsChild endAtExit{pid};
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WaitForProcess(pid, 150, true), -1);
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_LT(clock.elapsed(), 20000);  // the limit, not the child's end (far later)
    EXPECT_TRUE(timerFired);  // the event loop ran during the wait
    EXPECT_TRUE(IsProcessRunning(pid));

    ProcessEntry e;
    ASSERT_TRUE(listed(pid, &e));
    EXPECT_EQ(e.exeName, "sleep");
    EXPECT_EQ(e.arguments, (QStringList{"/bin/sleep", "600", "0.5"}));
    EXPECT_EQ(e.commandLine, "/bin/sleep 600 0.5");
    ProcessEntry self;
    ASSERT_TRUE(listed(QCoreApplication::applicationPid(), &self));
    EXPECT_EQ(self.exeName, "platform_tests");
    EXPECT_FALSE(ProcessIdentity(pid).isEmpty());
    EXPECT_NE(ProcessIdentity(pid), ProcessIdentity(QCoreApplication::applicationPid()));

    EXPECT_TRUE(TerminateProcess(pid));
    endAtExit.pid = 0;
    EXPECT_EQ(WaitForProcess(pid, 5000, false), 128 + 9);
    EXPECT_FALSE(IsProcessRunning(pid));
    EXPECT_FALSE(listed(pid));
    EXPECT_TRUE(ProcessIdentity(pid).isEmpty());

    // A program that ignores the polite request is ended after the grace time.
    const QString folder = testsupport::MakeTempFolder("proc");
    const qint64 stubborn = StartProcess("/bin/sh", {"-c", "trap '' TERM; : > ready; exec sleep 30"}, folder);
    ASSERT_GT(stubborn, 0);
    clock.restart();
    while (!QFile::exists(folder + "/ready") && clock.elapsed() < 30000)  // the trap is set
        QThread::msleep(2);
    ASSERT_TRUE(QFile::exists(folder + "/ready"));
    clock.restart();
    EXPECT_TRUE(StopProcess(stubborn, 200));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_FALSE(IsProcessRunning(stubborn));
}

TEST(Process, ChildrenThatNobodyWaitsForAreReapedAsTheyEndAndKeepTheirExitCodes)
{
    // One that ends at once, one a little later (the reaper is asleep by then), one ended by a
    // signal. Nothing of this process asks about them until each is gone from /proc: no zombie
    // of ours stays behind.
    const QString folder = testsupport::MakeTempFolder("reap");
    const struct {
        QStringList arguments;
        int code;
    } cases[] = {
        {{"-c", "exit 3"}, 3},
        {{"-c", "sleep 0.3; exit 4"}, 4},
        {{"-c", "kill -TERM $$"}, 128 + 15},
    };
    QList<qint64> pids;
    for (const auto& c : cases) {
        pids << StartProcess("/bin/sh", c.arguments, folder);
        ASSERT_GT(pids.back(), 0);
    }
    const auto gone = [](qint64 pid) { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); };
    QElapsedTimer clock;
    clock.start();
    while (!std::all_of(pids.begin(), pids.end(), gone) && clock.elapsed() < 30000)
        QThread::msleep(20);
    for (int i = 0; i < pids.size(); ++i) {
        SCOPED_TRACE(cases[i].arguments.join(u' ').toStdString());
        EXPECT_TRUE(gone(pids[i])) << readText(QStringLiteral("/proc/%1/stat").arg(pids[i])).toStdString();
        // The code is kept for a caller that asks later.
        EXPECT_EQ(WaitForProcess(pids[i], 5000, false), cases[i].code);
    }
}

TEST(Process, StoppingTheChildrenAsksAllAndEndsThoseThatStayAfterTheGrace)
{
    // One that ends when asked, one that ignores the request; a program not started here is left,
    // and so is one let go (a helper that others still use).
    const QString folder = testsupport::MakeTempFolder("stopall");
    const qint64 polite = StartProcess("/bin/sleep", {"30"}, folder);
    const qint64 stubborn = StartProcess("/bin/sh", {"-c", "trap '' TERM; : > ready; exec sleep 30"}, folder);
    const qint64 shared = StartProcess("/bin/sleep", {"30"}, folder);
    ProcessTestEndsChild endPolite{polite}, endStubborn{stubborn}, endShared{shared};
    ASSERT_GT(polite, 0);
    ASSERT_GT(stubborn, 0);
    ASSERT_GT(shared, 0);
    LetChildRun(shared);
    QProcess stranger;
    stranger.start("/bin/sleep", {"30"});
    ASSERT_TRUE(stranger.waitForStarted(5000));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(folder + "/ready") && clock.elapsed() < 30000)  // the trap is set
        QThread::msleep(2);
    ASSERT_TRUE(QFile::exists(folder + "/ready"));
    clock.restart();
    StopChildProcesses(300);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(WaitForProcess(polite, 0, false), 128 + 15);
    EXPECT_EQ(WaitForProcess(stubborn, 0, false), 128 + 9);
    EXPECT_TRUE(IsProcessRunning(shared));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished(5000);
}

TEST(Process, AChildGetsTheStandardStreamsAndNoOtherDescriptorOfOurs)
{
    const QString folder = testsupport::MakeTempFolder("fds");
    // A descriptor of ours that a library left inheritable, as the web engine leaves its sockets.
    QFile held(folder + "/held.txt");
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    const int fd = held.handle();
    ::fcntl(fd, F_SETFD, 0);
    const QString listing = folder + "/fds.txt";
    const struct {
        const char* how;
        std::function<bool()> run;
    } starts[] = {
        {"StartProcess",
         [&] {
             const qint64 pid = StartProcess("/bin/sh", {"-c", "ls -l /proc/$$/fd > fds.txt"}, folder);
             return pid > 0 && WaitForProcess(pid, 10000, false) == 0;
         }},
        // What a library starts with QProcess after the descriptors are kept from children.
        {"QProcess",
         [&] {
             QProcess p;
             p.setWorkingDirectory(folder);
             p.setChildProcessModifier([] { KeepDescriptorsFromChildren(); });
             p.start("/bin/sh", {"-c", "ls -l /proc/$$/fd > fds.txt"});
             return p.waitForFinished(10000) && p.exitCode() == 0;
         }},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.how);
        QFile::remove(listing);
        ASSERT_TRUE(start.run());
        // The child's descriptors with what they point at: its standard streams, never our file.
        const QString fds = readText(listing);
        for (const char* standard : {" 0 -> ", " 1 -> ", " 2 -> "})
            EXPECT_TRUE(fds.contains(QLatin1String(standard))) << fds.toStdString();
        EXPECT_FALSE(fds.contains("held.txt")) << fds.toStdString();
    }
}

TEST(Process, OnlyThisUsersProcessesOfThisDesktopAreInTheSession)
{
    const QString folder = testsupport::MakeTempFolder("session");
    const QString desktop = platform::DesktopFolder();
    const struct {
        const char* what;
        QMap<QString, QString> environment;
        QString workingFolder;
        bool inSession;
    } cases[] = {
        {"a program started here", {}, QString(), true},
        {"the same desktop named from another folder", {{"VORLANE_DESKTOP", "../" + QFileInfo(desktop).fileName()}},
         QFileInfo(desktop).absolutePath() + "/" + QFileInfo(folder).fileName(), true},
        {"another desktop of this user", {{"VORLANE_DESKTOP", folder + "/other-desktop"}}, QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString working = c.workingFolder;
        if (!working.isEmpty())
            QDir().mkpath(working);
        StartInfo info;
        info.program = "/bin/sleep";
        info.arguments = {"30"};
        info.workingFolder = working;
        info.extraEnvironment = c.environment;
        const qint64 pid = StartProcess(info);
        ASSERT_GT(pid, 0);
        // The environment is the one the program was started with once it runs sleep.
        QElapsedTimer clock;
        clock.start();
        while (!readText(QString("/proc/%1/cmdline").arg(pid)).startsWith("/bin/sleep") && clock.elapsed() < 5000)
            QThread::msleep(2);
        EXPECT_EQ(InThisSession(pid), c.inSession);
        TerminateProcess(pid);
        WaitForProcess(pid, 5000, false);
        if (!working.isEmpty())
            QDir(working).removeRecursively();
    }
    EXPECT_TRUE(InThisSession(QCoreApplication::applicationPid()));
    EXPECT_FALSE(InThisSession(0));
    EXPECT_FALSE(InThisSession(-1));
}

TEST(Process, EndingAtOnceFlushesItsOutputAndLeavesTheDesktop)
{
    // The window's caption is this test's own, so that nothing else on the desktop matches it.
    const QString caption = QStringLiteral("end now %1").arg(QCoreApplication::applicationPid());
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + "/platformprobe", {"endnow", caption});
    ASSERT_TRUE(probe.waitForStarted(10000));
    const qint64 pid = probe.processId();
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 3);
    EXPECT_EQ(probe.readAllStandardOutput(), QByteArray("done\n"));
    EXPECT_FALSE(QFile::exists(DesktopFolder() + QStringLiteral("/%1.sock").arg(pid)));
    EXPECT_EQ(win::FindWindow(QStringLiteral("TVlnEndProbe"), caption), 0u);
}

TEST(CommandLine, SplitsWhatItJoins)
{
    const QStringList lists[] = {
        {"/usr/bin/vlndb", "--port", "3307"},
        {"C:\\Program Files\\x.exe", "a b", "", "tab\there"},
        {"quote\"inside", "\\\"", "ends with backslash\\", "two\\\\", "\\\\server\\share\\"},
        {"\"", "\"\"", "a\"\"b", "new\nline"},
    };
    for (const QStringList& args : lists)
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << JoinCommandLine(args).toStdString();

    const struct { const char* line; QStringList want; } parsed[] = {
        {"  a   b\t c ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" -k", {"C:\\Program Files\\x.exe", "-k"}},
        {"a\\\\b \"c\\\\\" d\\\"e", {"a\\\\b", "c\\", "d\"e"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"say\" hi \"there", {"say hi there"}},
        {"", {}},
    };
    for (const auto& p : parsed)
        EXPECT_EQ(SplitCommandLine(p.line), p.want) << p.line;
}
