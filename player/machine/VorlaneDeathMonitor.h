#pragma once
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends the player when a page change stays armed longer than the page error time-out, so that
// an outside watchdog starts it again instead of leaving a frozen screen.
class tPageShowDeathMonitor {
public:
    using TickSource = std::function<quint32()>;          // milliseconds, wrapping at 32 bits
    using ExitHook = std::function<void(int exitCode)>;
    using LogHook = std::function<void(int code, const QString& text)>;

    // Starts the thread at once. The defaults: the system's tick, ending the process at once,
    // and one look every 1000 ms.
    explicit tPageShowDeathMonitor(int timeoutMs, LogHook log = {}, TickSource tick = {}, ExitHook exit = {},
                                   int intervalMs = 1000);
    ~tPageShowDeathMonitor();
    tPageShowDeathMonitor(const tPageShowDeathMonitor&) = delete;
    tPageShowDeathMonitor& operator=(const tPageShowDeathMonitor&) = delete;

    void Arm();
    void Disarm();
    // Disarms and ends the thread, returning as soon as it has ended.
    void Stop();

    bool Armed() const;
    int Timeout() const { return timeout_; }

    // One look: when armed for longer than the time-out, logs, calls the exit hook and answers
    // true (the thread then ends).
    bool CheckTimeout();

private:
    void Execute();

    const int timeout_;
    const int interval_;
    LogHook log_;
    TickSource tick_;
    ExitHook exit_;

    // The flag and the arming time are written by the user-interface thread and read here;
    // one lock keeps the pair consistent.
    mutable std::mutex lock_;
    bool armed_ = false;
    quint32 armTick_ = 0;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread thread_;
};
