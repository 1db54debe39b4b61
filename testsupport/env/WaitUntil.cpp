#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace testsupport {

namespace {

// A guard watches what the thread that made it waits on; other threads' waits never call it,
// so what it reads (a QProcess of that thread) stays on its thread.
thread_local std::vector<tWaitGuard*> t_guards;
thread_local QString t_givenUp;

// How often the guards are asked: some read /proc, and an end is seen soon enough at this pace.
constexpr int kGuardPollMs = 100;

// Every guard is asked, so that each end is told as its guard tells it: a player that ends
// because its display's server died must not hide the display's end, which is a fault of the run.
QString EndedGuard()
{
    QString first;
    for (tWaitGuard* guard : t_guards) {
        const QString reason = guard->Ended();
        if (first.isEmpty())
            first = reason;
    }
    return first;
}

}  // namespace

tWaitGuard::tWaitGuard(std::function<QString()> ended, Tell tell) : ended_(std::move(ended)), tell_(tell)
{
    t_guards.push_back(this);
}

tWaitGuard::~tWaitGuard()
{
    t_guards.erase(std::remove(t_guards.begin(), t_guards.end(), this), t_guards.end());
}

QString tWaitGuard::Ended()
{
    if (reason_.isEmpty() && ended_) {
        reason_ = ended_();
        if (!reason_.isEmpty()) {
            // Said once, where it happened: in the test's failures when a test runs, and on the
            // output for anything else that waits (a benchmark).
            if (tell_ == Tell::Failure && ::testing::UnitTest::GetInstance()->current_test_info())
                ADD_FAILURE() << "a wait gave up: " << reason_.toStdString();
            else
                std::fprintf(stderr, "a wait gave up: %s\n", qPrintable(reason_));
        }
    }
    return reason_;
}

QString WaitGivenUp()
{
    return t_givenUp;
}

bool ProcessEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // pid (comm) state ...: the state follows the command's closing bracket.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z" || line.mid(close + 2, 1) == "X";
}

bool WaitUntil(const std::function<bool()>& done, int ms, int pollMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 nextLook = 0;
    for (;;) {
        // The guards are asked before done(): whatever a program did before it ended is seen by
        // done() first, so a wait for its last doing still succeeds.
        QString ended;
        if (!t_guards.empty() && clock.elapsed() >= nextLook) {
            ended = EndedGuard();
            nextLook = clock.elapsed() + kGuardPollMs;
        }
        if (done())
            return true;
        if (!ended.isEmpty()) {
            t_givenUp = ended;
            return false;
        }
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, std::max(pollMs, 10));
        QThread::msleep(ulong(pollMs));
    }
}

}  // namespace testsupport
