#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Runs the event loop until done() holds or ms have passed; true when done() held.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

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
