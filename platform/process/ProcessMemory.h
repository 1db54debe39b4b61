#pragma once
// What a process costs in memory that is its own: its anonymous pages, resident or swapped out.
// Pages of mapped files (shared libraries, fonts, a video file read through the page cache) can be
// dropped and read again by the system at any time and are shared with every other process that
// maps them, so they do not count; neither does shared memory.
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

// The private memory of a process in bytes (this process when pid is 0); -1 when it cannot be read.
qint64 PrivateMemoryBytes(qint64 pid = 0);

// One memory field of a process's status ("VmRSS", "VmHWM", "RssAnon"...) in bytes (this process
// when pid is 0); -1 when it cannot be read.
qint64 ProcessStatusBytes(const char* field, qint64 pid = 0);

// The most private memory this process has held since the tracker was made: sampled on a thread of
// its own every intervalMs, and at every Peak() call.
class PrivateMemoryPeak {
public:
    explicit PrivateMemoryPeak(int intervalMs = 250);
    ~PrivateMemoryPeak();
    PrivateMemoryPeak(const PrivateMemoryPeak&) = delete;
    PrivateMemoryPeak& operator=(const PrivateMemoryPeak&) = delete;

    // The peak in bytes so far, this moment included; -1 when the memory could never be read.
    qint64 Peak();

private:
    void Sample();

    std::atomic<qint64> peak_{-1};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread sampler_;
};

}  // namespace platform
