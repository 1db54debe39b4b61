#include "platform/machine/MultimediaTimer.h"

#include <gtest/gtest.h>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

long msSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Polls until pred holds; generous, so a loaded machine does not fail a test that waits on time.
template <typename Pred>
bool waitFor(Pred pred, int ms = 3000)
{
    const auto start = Clock::now();
    while (!pred()) {
        if (msSince(start) > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

}  // namespace

TEST(MultimediaTimer, PeriodicTicksOnItsOwnThreadUntilKilled)
{
    MultimediaTimer timer;
    std::atomic<int> ticks{0};
    std::atomic<bool> inside{false};
    std::thread::id tickThread;
    std::atomic<bool> sameThread{true};
    const auto start = Clock::now();
    ASSERT_TRUE(timer.Start(10, true, [&] {
        inside = true;
        if (ticks == 0)
            tickThread = std::this_thread::get_id();
        else if (tickThread != std::this_thread::get_id())
            sameThread = false;
        ++ticks;
        QThread::msleep(4);
        inside = false;
    }));
    EXPECT_TRUE(timer.IsActive());
    ASSERT_TRUE(waitFor([&] { return ticks >= 10; }));
    const long elapsed = msSince(start);
    // Ten-millisecond ticks that keep to their schedule: never more than one per period.
    EXPECT_LE(ticks, elapsed / 10 + 1);
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    timer.Kill();
    EXPECT_FALSE(inside);  // Kill waited for the running callback
    const int counted = ticks;
    EXPECT_NE(tickThread, std::this_thread::get_id());
    EXPECT_TRUE(sameThread);
    EXPECT_FALSE(timer.IsActive());
    QThread::msleep(40);
    EXPECT_EQ(ticks, counted);  // nothing after Kill
    EXPECT_FALSE(timer.Start(0, true, [] {}));
    EXPECT_FALSE(timer.Start(10, true, nullptr));
}

TEST(MultimediaTimer, OneShotAndKillOrDeleteFromTheCallback)
{
    MultimediaTimer once;
    std::atomic<int> fired{0};
    std::atomic<long> firedAt{0};
    const auto start = Clock::now();
    ASSERT_TRUE(once.Start(30, false, [&] {
        firedAt = msSince(start);
        ++fired;
    }));
    EXPECT_TRUE(waitFor([&] { return fired > 0; }));
    QThread::msleep(60);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(firedAt, 30);
    EXPECT_FALSE(once.IsActive());

    // A periodic timer that kills itself on its third tick.
    MultimediaTimer self;
    std::atomic<int> selfTicks{0};
    ASSERT_TRUE(self.Start(5, true, [&] {
        if (++selfTicks == 3)
            self.Kill();
    }));
    EXPECT_TRUE(waitFor([&] { return selfTicks >= 3; }));
    QThread::msleep(30);
    EXPECT_EQ(selfTicks, 3);
    EXPECT_FALSE(self.IsActive());

    // A timer deleted inside its own callback.
    auto owned = std::make_unique<MultimediaTimer>();
    std::atomic<bool> entered{false};
    std::atomic<bool> deleted{false};
    MultimediaTimer* raw = owned.get();
    ASSERT_TRUE(raw->Start(5, true, [&] {
        if (!entered.exchange(true)) {
            owned.reset();
            deleted = true;
        }
    }));
    EXPECT_TRUE(waitFor([&] { return deleted.load(); }));
    QThread::msleep(20);  // the thread, left to itself, ends without touching the deleted timer
    EXPECT_EQ(owned, nullptr);
}

TEST(MultimediaTimer, VerticalBlankPacedByTheRefreshRate)
{
    const double rate = ScreenRefreshRate();
    ASSERT_GE(rate, 1.0);
    const double frameMs = 1000.0 / rate;
    WaitForVerticalBlank();
    const auto start = Clock::now();
    for (int i = 0; i < 6; ++i)
        WaitForVerticalBlank();
    const long elapsed = msSince(start);
    EXPECT_GE(elapsed, long(5 * frameMs));  // the first may come late from a wake-up behind the grid
    EXPECT_LE(elapsed, long(12 * frameMs));  // not a whole frame lost on every call
    // Another thread gets the rate read on the GUI thread.
    double other = 0;
    std::thread([&] { other = ScreenRefreshRate(); }).join();
    EXPECT_EQ(other, rate);
}

// A chain is armed when its callback returns: whatever a call took, the next one starts no
// sooner than the delay after it, where a periodic timer would keep to its grid and come early.
TEST(MultimediaTimer, ChainStartsEachCallTheDelayAfterTheLastEnded)
{
    MultimediaTimer timer;
    std::atomic<int> calls{0};
    std::atomic<long> shortestGapUs{1000000};
    Clock::time_point lastEnd{};
    ASSERT_TRUE(timer.StartChain(3, [&] {
        const auto begin = Clock::now();
        if (calls > 0) {
            const long gap = long(std::chrono::duration_cast<std::chrono::microseconds>(begin - lastEnd).count());
            if (gap < shortestGapUs)
                shortestGapUs = gap;
        }
        // Calls of 1 and 4.5 ms in turn: a 3 ms grid would start some 1.5 ms after the last ended.
        std::this_thread::sleep_for(std::chrono::microseconds(calls % 2 ? 4500 : 1000));
        lastEnd = Clock::now();
        ++calls;
    }));
    ASSERT_TRUE(waitFor([&] { return calls >= 12; }));
    timer.Kill();
    const int after = calls;
    QThread::msleep(20);
    EXPECT_EQ(calls, after);
    EXPECT_FALSE(timer.IsActive());
    EXPECT_GE(shortestGapUs, 3000);
    EXPECT_FALSE(timer.StartChain(0, [] {}));
}
