#include "platform/process/StopSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <thread>

TEST(StopSignals, APoliteStopReachesTheEventLoopOnItsOwnThread)
{
    const std::thread::id loop = std::this_thread::get_id();
    int calls = 0;
    bool onLoopThread = false;
    ASSERT_TRUE(platform::OnStopSignal([&] {
        ++calls;
        onLoopThread = std::this_thread::get_id() == loop;
    }));
    // Sent from another thread, as the kernel may deliver it to any thread of the process.
    std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
    QElapsedTimer waited;
    waited.start();
    while (calls == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onLoopThread);
    // Taken again for the next request (the first one left the signal to its usual effect).
    ASSERT_TRUE(platform::OnStopSignal([&] { ++calls; }));
    ::kill(::getpid(), SIGINT);
    waited.restart();
    while (calls == 1 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(calls, 2);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}
