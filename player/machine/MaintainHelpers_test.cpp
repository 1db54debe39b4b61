#include "player/machine/MaintainHelpers.h"
#include "player/machine/ProcessList.h"

#include "platform/process/Process.h"
#include "platform/win/Messages.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace {

QString ProbePath()
{
    return QCoreApplication::applicationDirPath() + "/vln_helperprobe";
}

// Probe names of this test only: tests in other processes run probes too, and a probe of an
// earlier test of this process may still be on its way out.
int g_testNumber = 0;
QString N(const char* name)
{
    return QString::fromLatin1(name) + QString::number(QCoreApplication::applicationPid()) + u't' +
           QString::number(g_testNumber);
}

// A helpers folder holding copies of the probe program under the names given.
struct HelpersFolder : ::testing::Test {
    QString folder;
    QString elsewhere;
    QList<qint64> outsiders;   // started by the test itself, not by the player
    // The player's window that names it to the helpers it asks to quit.
    win::MessageWindow self{QStringLiteral("TVlnHelpersTest"), QString(), true,
                            [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) { return win::DefWindowProc(h, m, w, l); }};

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(ProbePath()).isExecutable()) << "vln_helperprobe not built";
        ++g_testNumber;
        // Folders of this test alone, so that nothing an earlier test left counts here.
        folder = testsupport::MakeTempFolder(QStringLiteral("helpers")) + u'/';
        elsewhere = testsupport::MakeTempFolder(QStringLiteral("elsewhere")) + u'/';
    }
    void TearDown() override
    {
        StopHelpers(0);
        for (qint64 pid : outsiders)
            platform::TerminateProcess(pid);
    }

    void Place(const QString& dir, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(ProbePath(), dir + name));
    }
    // Waits until the condition holds, for at most 30 s.
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (condition())
                return true;
            QThread::msleep(20);
        }
        return condition();
    }
    // Waits until count probes have reported ready in dir.
    bool WaitReady(const QString& dir, int count)
    {
        return WaitUntil([&] { return QDir(dir).entryList({"*.ready"}, QDir::Files).size() >= count; });
    }
    int RunningNamed(const QString& name)
    {
        int n = 0;
        for (const platform::ProcessEntry& e : platform::ListProcesses())
            n += e.exeName == name;
        return n;
    }
    // The process of that name, 0 when none (or several) run.
    qint64 PidNamed(const QString& name)
    {
        qint64 pid = 0;
        for (const platform::ProcessEntry& e : platform::ListProcesses())
            if (e.exeName == name)
                pid = pid == 0 ? e.pid : -1;
        return pid > 0 ? pid : 0;
    }
};

TEST_F(HelpersFolder, StartsItsProgramsOnceAndStopsThoseThatIgnoreTheBroadcast)
{
    Place(folder, N("HelperOne"));
    Place(folder, N("HelperStubborn"));
    QFile text(folder + "readme.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    QDir(folder).mkdir("sub");
    ASSERT_TRUE(QFile::link(ProbePath(), folder + N("LinkedHelper")));

    EXPECT_EQ(StartHelpers(folder), 2);
    ASSERT_TRUE(WaitReady(folder, 2));
    EXPECT_EQ(StartedHelperNames(), (QStringList{N("HelperOne"), N("HelperStubborn")}));
    EXPECT_EQ(RunningNamed(N("LinkedHelper")), 0);

    // Already running: nothing starts a second time.
    EXPECT_EQ(StartHelpers(folder), 0);
    const qint64 obedient = PidNamed(N("HelperOne"));
    ASSERT_GT(obedient, 0);

    AskHelpersToQuit(self.Handle());
    // The obedient one goes by itself, however long a loaded machine takes to run it. Its name
    // leaves the process list a little before the process has ended, so the wait is on the process.
    EXPECT_TRUE(WaitUntil([&] { return !platform::IsProcessRunning(obedient); }));
    EXPECT_EQ(StopHelpers(0), 1);   // only the stubborn one needed force
    EXPECT_EQ(RunningNamed(N("HelperOne")), 0);
    EXPECT_EQ(RunningNamed(N("HelperStubborn")), 0);
    EXPECT_TRUE(StartedHelperNames().isEmpty());
    EXPECT_EQ(StopHelpers(0), 0);
}

TEST_F(HelpersFolder, AHelperThatReportsOnItsWayOutIsAnsweredWhileThePlayerWaitsForIt)
{
    // The player's window that a helper logs through, on this thread as the player's is.
    QList<qint64> reported;
    win::MessageWindow listener(QStringLiteral("TVlnHelperListener"), QString(), true,
                                [&](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
                                    if (msg == win::WM_USER + 1)
                                        reported << qint64(wParam);
                                    return win::DefWindowProc(hwnd, msg, wParam, lParam);
                                });
    Place(folder, N("HelperReports"));
    ASSERT_EQ(StartHelpers(folder), 1);
    ASSERT_TRUE(WaitReady(folder, 1));
    const qint64 helper = PidNamed(N("HelperReports"));
    ASSERT_GT(helper, 0);

    AskHelpersToQuit(self.Handle());
    QElapsedTimer clock;
    clock.start();
    // It quits by itself once answered: nobody is ended by force, and the wait is short.
    EXPECT_EQ(StopHelpers(5000), 0);
    EXPECT_LT(clock.elapsed(), 4500) << "well before the 5 s after which helpers are ended by force";
    EXPECT_EQ(reported, QList<qint64>{helper});
    EXPECT_FALSE(platform::IsProcessRunning(helper));
}

TEST_F(HelpersFolder, ProcessesOfTheSameNameThatThePlayerDidNotStartAreLeftAlone)
{
    // One copy already runs from elsewhere: not started again, not remembered, never ended.
    Place(elsewhere, N("HelperStubbornTwin"));
    outsiders << platform::StartProcess(elsewhere + N("HelperStubbornTwin"), {}, elsewhere);
    ASSERT_TRUE(WaitReady(elsewhere, 1));
    Place(folder, N("HelperStubbornTwin"));
    Place(folder, N("HelperStubborn"));
    EXPECT_EQ(StartHelpers(folder), 1);
    ASSERT_TRUE(WaitReady(folder, 1));
    EXPECT_EQ(StartedHelperNames(), QStringList{N("HelperStubborn")});

    // A second process of a remembered name: only the one this player started is ended.
    QDir(elsewhere).remove(N("HelperStubbornTwin"));
    Place(elsewhere, N("HelperStubborn"));
    outsiders << platform::StartProcess(elsewhere + N("HelperStubborn"), {}, elsewhere);
    ASSERT_TRUE(WaitReady(elsewhere, 2));
    EXPECT_EQ(RunningNamed(N("HelperStubborn")), 2);

    EXPECT_EQ(StopHelpers(100), 1);
    EXPECT_EQ(RunningNamed(N("HelperStubborn")), 1);
    EXPECT_TRUE(platform::IsProcessRunning(outsiders[1]));
    EXPECT_TRUE(platform::IsProcessRunning(outsiders[0]));
}

TEST_F(HelpersFolder, AHelperOnAnotherDesktopDoesNotKeepThisPlayersFromStarting)
{
    // The same program serves the players of another desktop of this user (another session).
    Place(elsewhere, N("HelperStubbornOther"));
    platform::StartInfo info;
    info.program = elsewhere + N("HelperStubbornOther");
    info.workingFolder = elsewhere;
    info.extraEnvironment.insert(QStringLiteral("VORLANE_DESKTOP"), testsupport::MakeTempFolder(QStringLiteral("desk")));
    outsiders << platform::StartProcess(info);
    ASSERT_GT(outsiders.last(), 0);
    ASSERT_TRUE(WaitReady(elsewhere, 1));

    Place(folder, N("HelperStubbornOther"));
    EXPECT_EQ(StartHelpers(folder), 1);
    ASSERT_TRUE(WaitReady(folder, 1));
    EXPECT_EQ(StartedHelperNames(), QStringList{N("HelperStubbornOther")});
    EXPECT_EQ(RunningNamed(N("HelperStubbornOther")), 2);
    // Only this player's own copy is ended.
    EXPECT_EQ(StopHelpers(100), 1);
    EXPECT_TRUE(platform::IsProcessRunning(outsiders[0]));
}

TEST_F(HelpersFolder, AHelperThatEndedIsNotConfusedWithAnotherProcessOfItsName)
{
    Place(folder, N("HelperStubborn"));
    ASSERT_EQ(StartHelpers(folder), 1);
    ASSERT_TRUE(WaitReady(folder, 1));
    tProcessList running;
    const int ours = running.IndexOfName(N("HelperStubborn"));
    ASSERT_GE(ours, 0);
    ASSERT_TRUE(TerminateProcessById(running.Get(ours)->ProcessID));

    Place(elsewhere, N("HelperStubborn"));
    outsiders << platform::StartProcess(elsewhere + N("HelperStubborn"), {}, elsewhere);
    ASSERT_TRUE(WaitReady(elsewhere, 1));
    EXPECT_EQ(StopHelpers(100), 0);
    EXPECT_TRUE(platform::IsProcessRunning(outsiders[0]));
}

// What another program started is not this player's to end, even when it obeys the quit; what
// this player started is asked, a helper of its folder and any other program of its own (a slide
// show's overlay) alike, each once, and told which program asks.
TEST_F(HelpersFolder, OnlyWhatThisPlayerStartedIsAskedToQuit)
{
    Place(folder, N("HelperOne"));
    Place(elsewhere, N("HelperOther"));
    Place(elsewhere, N("HelperChild"));
    ASSERT_EQ(StartHelpers(folder), 1);
    // Started by another program (a shell that ends at once), as another player starts its own.
    ASSERT_GT(platform::StartProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("./%1 &").arg(N("HelperOther"))},
                                     elsewhere),
              0);
    const qint64 child = platform::StartProcess(elsewhere + N("HelperChild"), {}, elsewhere);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitReady(folder, 1));
    ASSERT_TRUE(WaitReady(elsewhere, 2));
    const qint64 ours = PidNamed(N("HelperOne"));
    const qint64 other = PidNamed(N("HelperOther"));
    ASSERT_GT(ours, 0);
    ASSERT_GT(other, 0);
    outsiders << other;

    EXPECT_TRUE(AskHelpersToQuit(self.Handle()).isEmpty());
    EXPECT_TRUE(AskHelpersToQuit(self.Handle()).isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return !platform::IsProcessRunning(ours) && !platform::IsProcessRunning(child); }));
    const auto asked = [](const QString& dir, const QString& name, qint64 pid) {
        QFile file(dir + QStringLiteral("%1.%2.asked").arg(name).arg(pid));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    const QString named = QString::number(self.Handle()) + u'\n';
    EXPECT_EQ(asked(folder, N("HelperOne"), ours), named);
    EXPECT_EQ(asked(elsewhere, N("HelperChild"), child), named);
    EXPECT_EQ(StopHelpers(0), 0);
    EXPECT_TRUE(platform::IsProcessRunning(other)) << "another program's helper was ended";
    EXPECT_EQ(asked(elsewhere, N("HelperOther"), other), QString());
}

// A helper that another program still uses stays when this player is done with it: it is
// theirs from then on, neither waited for nor ended, and the player says which it left.
TEST_F(HelpersFolder, AHelperThatOtherProgramsStillUseStaysForThem)
{
    Place(folder, N("HelperShared"));
    Place(folder, N("HelperOne"));
    ASSERT_EQ(StartHelpers(folder), 2);
    ASSERT_TRUE(WaitReady(folder, 2));
    const qint64 shared = PidNamed(N("HelperShared"));
    ASSERT_GT(shared, 0);
    outsiders << shared;

    EXPECT_EQ(AskHelpersToQuit(self.Handle()), QStringList{N("HelperShared")});
    EXPECT_EQ(StartedHelperNames(), QStringList{N("HelperOne")});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(StopHelpers(5000), 0);
    EXPECT_LT(clock.elapsed(), 4500) << "the player waited for the helper it left to the others";
    EXPECT_TRUE(platform::IsProcessRunning(shared));
    // Running, it is not started a second time.
    EXPECT_EQ(StartHelpers(folder), 1);
}

TEST_F(HelpersFolder, AnEmptyOrMissingFolderStartsNothing)
{
    EXPECT_EQ(StartHelpers(folder), 0);
    EXPECT_EQ(StartHelpers(folder + "missing/"), 0);
    EXPECT_EQ(StartHelpers(""), 0);
    EXPECT_TRUE(StartedHelperNames().isEmpty());
}

TEST(TerminateProcessById, EndsARunningProcessAndAnswersFalseForNone)
{
    const qint64 pid = platform::StartProcess("/bin/sleep", {"30"}, QString());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(TerminateProcessById(pid));
    EXPECT_FALSE(platform::IsProcessRunning(pid));
    EXPECT_FALSE(TerminateProcessById(pid));
}

TEST(ProcessList, FindsProcessesByNameInAnyCaseWithTheirTopWindow)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    win::MessageWindow lower("TVlnProcessListTest", "lower");
    win::MessageWindow upper("TVlnProcessListTest", "upper");
    win::MessageWindow child("TVlnProcessListTest", "child", false);

    tProcessList list;
    // Other test processes of this program may come first in the snapshot.
    const int i = list.IndexOfName(exe.toLower());
    ASSERT_GE(i, 0);
    EXPECT_EQ(list.IndexOfName(exe.toUpper()), i);
    EXPECT_EQ(list.Get(i)->FileName, exe.toUpper());
    tProcess* p = nullptr;
    for (int k = 0; k < list.Count(); ++k)
        if (list.Get(k)->ProcessID == self)
            p = list.Get(k);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FileName, exe.toUpper());
    EXPECT_EQ(p->ProcessID, self);
    EXPECT_EQ(p->Window, upper.Handle());

    EXPECT_EQ(list.IndexOfName("no-such-program-here"), -1);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(list.Count()), nullptr);
}

}  // namespace
