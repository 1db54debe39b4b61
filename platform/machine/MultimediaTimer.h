#pragma once
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// A millisecond timer on a thread of its own, for work that must keep time while the GUI thread
// is busy: after delayMs it calls the callback on that thread, once or every delayMs until killed.
// Periodic ticks keep to the original schedule (no drift); ticks missed while a callback ran long
// are dropped rather than fired in a burst.
class MultimediaTimer {
public:
    using Callback = std::function<void()>;

    MultimediaTimer();
    ~MultimediaTimer();  // kills the timer
    MultimediaTimer(const MultimediaTimer&) = delete;
    MultimediaTimer& operator=(const MultimediaTimer&) = delete;

    // Starts the timer, killing a running one first; false for a delay of 0 or no callback.
    bool Start(unsigned delayMs, bool periodic, Callback callback);
    // A one-shot timer armed again each time its callback returns: every call comes delayMs after
    // the previous one ended, so a callback that waits for something (the display's blank) sets
    // the rhythm rather than a fixed grid that drifts against it.
    bool StartChain(unsigned delayMs, Callback callback);
    // Stops the timer. When it returns no callback runs any more (called from the callback
    // itself, the current call simply is the last).
    void Kill();
    bool IsActive() const;

private:
    enum class Mode { OneShot, Periodic, Chain };
    bool StartThread(unsigned delayMs, Mode mode, Callback callback);
    struct State;
    std::shared_ptr<State> current() const;

    mutable std::mutex lock_;  // guards state_: Kill may come from the timer's own thread
    std::shared_ptr<State> state_;
};

// The primary screen's refresh rate in Hz (60 when unknown). Read from the screen on the GUI
// thread; other threads get the last value read there.
double ScreenRefreshRate();

// Sleeps until the next vertical blank, paced by the screen's refresh rate.
void WaitForVerticalBlank();

}  // namespace platform
