#include "platform/machine/MultimediaTimer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/prctl.h>

namespace platform {

using Clock = std::chrono::steady_clock;

// Shared by the object and its thread, so a timer deleted from inside its own callback leaves
// the thread valid state to finish with.
struct MultimediaTimer::State {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool active = false;
    std::thread thread;
};

MultimediaTimer::MultimediaTimer() = default;

MultimediaTimer::~MultimediaTimer()
{
    Kill();
}

bool MultimediaTimer::Start(unsigned delayMs, bool periodic, Callback callback)
{
    return StartThread(delayMs, periodic ? Mode::Periodic : Mode::OneShot, std::move(callback));
}

bool MultimediaTimer::StartChain(unsigned delayMs, Callback callback)
{
    return StartThread(delayMs, Mode::Chain, std::move(callback));
}

bool MultimediaTimer::StartThread(unsigned delayMs, Mode mode, Callback callback)
{
    if (delayMs == 0 || !callback)
        return false;
    Kill();
    auto state = std::make_shared<State>();
    state->active = true;
    const auto period = std::chrono::milliseconds(delayMs);
    std::unique_lock lk(state->lock);  // the thread waits until its handle is stored
    state->thread = std::thread([state, period, mode, callback = std::move(callback)] {
        // Wake-ups within microseconds of the time asked: the default slack of the kernel's
        // timers would add its own jitter to every tick.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        std::unique_lock lk(state->lock);
        auto next = Clock::now() + period;
        while (!state->stop) {
            if (state->wake.wait_until(lk, next, [&] { return state->stop; }))
                break;
            lk.unlock();
            callback();
            lk.lock();
            if (mode == Mode::OneShot)
                break;
            if (mode == Mode::Chain) {
                next = Clock::now() + period;
                continue;
            }
            next += period;
            const auto now = Clock::now();
            if (next <= now)  // fell behind: skip the ticks already missed
                next += ((now - next) / period + 1) * period;
        }
        state->active = false;
    });
    {
        std::lock_guard g(lock_);
        state_ = state;
    }
    return true;
}

std::shared_ptr<MultimediaTimer::State> MultimediaTimer::current() const
{
    std::lock_guard g(lock_);
    return state_;
}

void MultimediaTimer::Kill()
{
    std::shared_ptr<State> state;
    {
        std::lock_guard g(lock_);
        state = std::move(state_);
    }
    if (!state)
        return;
    {
        std::lock_guard g(state->lock);
        state->stop = true;
    }
    state->wake.notify_all();
    if (state->thread.get_id() == std::this_thread::get_id())
        state->thread.detach();  // called from the callback: the thread ends when it returns
    else if (state->thread.joinable())
        state->thread.join();
}

bool MultimediaTimer::IsActive() const
{
    const std::shared_ptr<State> state = current();
    if (!state)
        return false;
    std::lock_guard g(state->lock);
    return state->active && !state->stop;
}

double ScreenRefreshRate()
{
    static std::atomic<double> cached{0.0};
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const double rate = screen->refreshRate();
            if (rate >= 1.0)
                cached = rate;
        }
    }
    const double rate = cached;
    return rate >= 1.0 ? rate : 60.0;
}

void WaitForVerticalBlank()
{
    // Blanks fall on a fixed grid of the monotonic clock, so callers in a loop run at the
    // refresh rate however long their own work takes within one frame.
    const auto frame = std::chrono::nanoseconds(qint64(1e9 / ScreenRefreshRate()));
    const auto now = Clock::now().time_since_epoch();
    const auto next = (now / frame + 1) * frame;
    std::this_thread::sleep_until(Clock::time_point(std::chrono::duration_cast<Clock::duration>(next)));
}

}  // namespace platform
