#pragma once
#include <QString>

#include <functional>

namespace testsupport {

// Something the waits of a test lean on: the virtual display its programs draw on, or a program
// whose window, lines or doings a test waits for. While a guard stands, every wait of the thread
// that made it (WaitUntil, and the rigs' waits built on it) also ends as soon as ended() answers
// a reason: nothing the wait looks for can come any more, so the test fails there and then with
// that reason, instead of at its time limit with none. ended() answers an empty text while what
// it watches stands; its first reason is kept.
class tWaitGuard {
public:
    // How the end is told, once: as a failure of the running test (an end that is always a
    // fault), or only on the test's output beside the failure of the wait that gave up (an end
    // that a test may also have caused on purpose).
    enum class Tell { Failure, Output };
    explicit tWaitGuard(std::function<QString()> ended, Tell tell = Tell::Failure);
    ~tWaitGuard();
    tWaitGuard(const tWaitGuard&) = delete;
    tWaitGuard& operator=(const tWaitGuard&) = delete;

    // The reason once what it watches has ended, else empty.
    QString Ended();

private:
    std::function<QString()> ended_;
    Tell tell_;
    QString reason_;
};

// Why the last wait of this thread that gave up early did so; empty when none has.
QString WaitGivenUp();

// Whether the process has ended: gone, or a zombie that its parent has not reaped yet (so that
// the watch does not depend on the parent handling its events).
bool ProcessEnded(qint64 pid);

// Runs the event loop until done() holds or ms have passed; true when done() held. Gives up at
// once, false, when a guard of this thread reports its end (see tWaitGuard). pollMs: the pause
// between two looks.
bool WaitUntil(const std::function<bool()>& done, int ms, int pollMs = 5);

// A loaded machine (a whole test run beside other work, a sanitizer build) runs what the tests
// start several times slower than an idle one. Waits that end on their event are given this
// many times what an idle machine needs: a generous bound costs a passing test nothing.
inline constexpr int kLoadAllowance = 5;

// WaitUntil for ms as an idle machine needs them, stretched by the load allowance.
inline bool WaitUnderLoad(const std::function<bool()>& done, int idleMs)
{
    return WaitUntil(done, idleMs * kLoadAllowance);
}

}  // namespace testsupport
