#include "platform/process/ProcessHandle.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child of this test that waits for a signal; its id.
pid_t StartSleeper()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;)
            ::pause();
    }
    return pid;
}

// Whether the child ended by that signal (reaps it); false when it still runs after a while.
bool EndedBy(pid_t pid, int signal)
{
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFSIGNALED(status) && WTERMSIG(status) == signal;
        ::usleep(10000);
    }
    return false;
}

TEST(ProcessHandle, ReachesTheProcessItHoldsAndNothingOnceThatHasEnded)
{
    EXPECT_FALSE(platform::ProcessHandle().IsValid());
    EXPECT_FALSE(platform::ProcessHandle(0).Signal(SIGKILL));

    const pid_t sleeper = StartSleeper();
    ASSERT_GT(sleeper, 0);
    platform::ProcessHandle handle(sleeper);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.Pid(), sleeper);
    EXPECT_TRUE(handle.Running());
    // Moved, it is the same hold.
    platform::ProcessHandle moved = std::move(handle);
    EXPECT_FALSE(handle.IsValid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(moved.Signal(SIGTERM));
    EXPECT_TRUE(EndedBy(sleeper, SIGTERM));
    EXPECT_FALSE(moved.Running());
    EXPECT_FALSE(moved.Signal(SIGKILL));
    // A process that is gone cannot be taken.
    EXPECT_FALSE(platform::ProcessHandle(sleeper).IsValid());
}

// What the helper below reports as its exit code.
enum ReuseOutcome { kSpared = 0, kSignalledTheNewcomer = 1, kIdNotReused = 2, kNoNamespace = 3 };

// In a process-id namespace of its own, where nothing else takes ids: a process is held, ends
// and is reaped, the namespace's next id is set back so that a new process gets the same id, and
// the handle is used on it.
int ReuseInOwnNamespace()
{
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWPID) != 0)
        return kNoNamespace;
    const pid_t init = ::fork();
    if (init < 0)
        return kNoNamespace;
    if (init == 0) {
        const pid_t first = StartSleeper();
        platform::ProcessHandle handle(first);
        if (first <= 0 || !handle.IsValid())
            ::_exit(kNoNamespace);
        ::kill(first, SIGKILL);
        if (!EndedBy(first, SIGKILL))
            ::_exit(kNoNamespace);
        const int last = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
        char text[16];
        const int length = ::snprintf(text, sizeof text, "%d", int(first) - 1);
        if (last < 0 || ::write(last, text, size_t(length)) != length)
            ::_exit(kNoNamespace);
        ::close(last);
        const pid_t second = StartSleeper();
        if (second != first) {
            ::kill(second, SIGKILL);
            ::_exit(kIdNotReused);
        }
        const bool signalled = handle.Signal(SIGTERM) || handle.Running();
        const bool alive = ::waitpid(second, nullptr, WNOHANG) == 0;
        ::kill(second, SIGKILL);
        ::_exit(signalled || !alive ? kSignalledTheNewcomer : kSpared);
    }
    int status = 0;
    if (::waitpid(init, &status, 0) != init || !WIFEXITED(status))
        return kNoNamespace;
    return WEXITSTATUS(status);
}

TEST(ProcessHandle, NeverReachesALaterProcessThatTookTheSameId)
{
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0)
        ::_exit(ReuseInOwnNamespace());
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status));
    const int outcome = WEXITSTATUS(status);
    if (outcome == kNoNamespace)
        GTEST_SKIP() << "no process-id namespace of our own here";
    ASSERT_NE(outcome, kIdNotReused);
    EXPECT_EQ(outcome, kSpared) << "the handle signalled the later process that took its id";
}

}  // namespace
