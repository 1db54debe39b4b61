#include "player/machine/VorlaneDeathMonitor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

// A monitor on a clock the test moves, whose "end of the process" is only noted.
struct Watchdog {
    std::atomic<quint32> now{0};
    std::atomic<int> exits{0};
    std::atomic<int> exitCode{-1};
    QStringList logged;
    std::mutex logLock;
    tPageShowDeathMonitor monitor;

    explicit Watchdog(int intervalMs = 60000)
        : monitor(
              30000,
              [this](int code, const QString& text) {
                  std::lock_guard l(logLock);
                  logged << QString::number(code) + " " + text;
              },
              [this] { return now.load(); },
              [this](int code) {
                  exitCode = code;
                  ++exits;
              },
              intervalMs)
    {
    }
};

TEST(PageShowDeathMonitor, FiresOnlyWhenArmedLongerThanTheTimeout)
{
    struct Case { quint32 armedAt; quint32 elapsed; bool fires; };
    const Case cases[] = {
        {1000, 30000, false},           // exactly the time-out
        {1000, 31000, true},            // a second more
        {0xFFFFF000u, 30000, false},    // the tick count wraps during the page change
        {0xFFFFF000u, 31000, true},
        {0xFFFFFFFFu, 1, false},
    };
    for (const Case& c : cases) {
        Watchdog w;
        w.now = c.armedAt;
        w.monitor.Arm();
        w.now = c.armedAt + c.elapsed;   // wraps as the system's tick would
        EXPECT_EQ(w.monitor.CheckTimeout(), c.fires) << c.armedAt << "+" << c.elapsed;
        EXPECT_EQ(w.exits.load(), c.fires ? 1 : 0);
        if (c.fires) {
            EXPECT_EQ(w.exitCode.load(), 0);
            EXPECT_EQ(w.logged, QStringList{"0 PageMonitor: Timeout"});
        }
    }
}

TEST(PageShowDeathMonitor, DisarmedOrRearmedInTimeNeverFires)
{
    Watchdog w;
    w.monitor.Arm();
    w.now = 100000;
    w.monitor.Disarm();
    EXPECT_FALSE(w.monitor.CheckTimeout());

    // Arming again before each long step starts the time-out afresh.
    w.monitor.Arm();
    w.now = 120000;
    w.monitor.Arm();
    w.now = 150000;
    EXPECT_FALSE(w.monitor.CheckTimeout());
    w.now = 150001;
    EXPECT_TRUE(w.monitor.CheckTimeout());
}

TEST(PageShowDeathMonitor, TheThreadEndsTheProcessOnceAndStopReturnsAtOnce)
{
    Watchdog w(5);
    w.monitor.Arm();
    w.now = 31000;
    QElapsedTimer t;
    t.start();
    while (w.exits == 0 && t.elapsed() < 2000)
        QThread::msleep(5);
    QThread::msleep(50);
    EXPECT_EQ(w.exits.load(), 1);   // the thread ended after firing

    Watchdog idle;   // waiting its full minute
    QThread::msleep(20);
    t.restart();
    idle.monitor.Stop();
    EXPECT_LT(t.elapsed(), 10000) << "the stop does not wait for the thread's minute to pass";
    EXPECT_FALSE(idle.monitor.Armed());
}

}  // namespace
