#include "platform/gui/GuiThread.h"

#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// On the GUI thread the work runs before the call returns; from a worker the call returns at
// once (the GUI thread here is not serving events, as when it waits for that worker) and the
// work runs later, on the GUI thread.
TEST(GuiThreadTest, RunsAtOnceOnTheGuiThreadAndQueuesFromAWorker)
{
    bool ranHere = false;
    platform::PostToGuiThread([&] { ranHere = true; });
    EXPECT_TRUE(ranHere);

    std::atomic<QThread*> ranOn{nullptr};
    auto worker = std::async(std::launch::async, [&] { platform::PostToGuiThread([&] { ranOn = QThread::currentThread(); }); });
    const bool returned = worker.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the worker waited for the GUI thread";
    EXPECT_EQ(ranOn.load(), nullptr);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ranOn.load() != nullptr; }, 10000));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
    worker.wait();
}
