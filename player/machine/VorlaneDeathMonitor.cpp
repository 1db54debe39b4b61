#include "player/machine/VorlaneDeathMonitor.h"

#include "platform/machine/TickCount.h"

#include <chrono>
#include <unistd.h>

tPageShowDeathMonitor::tPageShowDeathMonitor(int timeoutMs, LogHook log, TickSource tick, ExitHook exit, int intervalMs)
    : timeout_(timeoutMs), interval_(intervalMs > 0 ? intervalMs : 1000), log_(std::move(log)),
      tick_(tick ? std::move(tick) : TickSource(&platform::TickCount)),
      // The user-interface thread is hung, so nothing may wait for it: no destructors, no
      // flushing through the event loop. The log line has already been written.
      exit_(exit ? std::move(exit) : ExitHook([](int code) { ::_exit(code); }))
{
    thread_ = std::thread([this] { Execute(); });
}

tPageShowDeathMonitor::~tPageShowDeathMonitor()
{
    Stop();
}

void tPageShowDeathMonitor::Arm()
{
    std::lock_guard l(lock_);
    armTick_ = tick_();
    armed_ = true;
}

void tPageShowDeathMonitor::Disarm()
{
    std::lock_guard l(lock_);
    armed_ = false;
}

bool tPageShowDeathMonitor::Armed() const
{
    std::lock_guard l(lock_);
    return armed_;
}

void tPageShowDeathMonitor::Stop()
{
    {
        std::lock_guard l(lock_);
        armed_ = false;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool tPageShowDeathMonitor::CheckTimeout()
{
    {
        std::lock_guard l(lock_);
        // Unsigned 32-bit difference: a tick count that wraps during the page change still
        // gives the true elapsed time.
        if (!armed_ || quint32(tick_() - armTick_) <= quint32(timeout_))
            return false;
    }
    try {
        if (log_)
            log_(0, QStringLiteral("PageMonitor: Timeout"));
    } catch (...) {
    }
    exit_(0);
    return true;
}

void tPageShowDeathMonitor::Execute()
{
    std::unique_lock l(lock_);
    while (!stopping_) {
        wake_.wait_for(l, std::chrono::milliseconds(interval_), [this] { return stopping_; });
        if (stopping_)
            break;
        l.unlock();
        const bool fired = CheckTimeout();
        l.lock();
        if (fired)
            break;
    }
}
