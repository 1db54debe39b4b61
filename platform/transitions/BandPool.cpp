#include "platform/transitions/BandPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

// More bands than threads, so that a thread that is held up by something else leaves its
// share to the others rather than holding up the frame.
constexpr int kBandsPerThread = 8;

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

struct BandJob
{
    BandPool::BandFunction band;
    void* context;
    int rows;
    int bands;
    std::atomic<int> next{0};

    // Draws bands until none is left to take.
    void Work()
    {
        for (int b = next.fetch_add(1, std::memory_order_relaxed); b < bands; b = next.fetch_add(1, std::memory_order_relaxed)) {
            const int first = int(int64_t(rows) * b / bands);
            const int end = int(int64_t(rows) * (b + 1) / bands);
            band(context, first, end);
        }
    }
};

class BandThreads
{
public:
    static BandThreads& Instance()
    {
        static BandThreads pool;
        return pool;
    }

    int Threads() const { return m_threads; }

    void Run(int rows, int bands, BandPool::BandFunction band, void* context)
    {
        // One frame at a time; a second caller meanwhile draws on its own thread.
        std::unique_lock frame(m_frameMutex, std::try_to_lock);
        if (!frame.owns_lock() || !Started()) {
            band(context, 0, rows);
            return;
        }
        BandJob job{band, context, rows, bands};
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
        job.Work();
        // The job lives on this stack: wait for the threads that took part in it to leave it.
        // A thread that wakes only after this finds no job and goes back to sleep.
        std::unique_lock lock(m_mutex);
        m_left.wait(lock, [&] { return m_working == 0; });
        m_job = nullptr;
    }

private:
    BandThreads() : m_threads(std::max(2, UsableCores())) {}

    ~BandThreads()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers)
            t.join();
    }

    // The threads start with the first frame, so a program that draws no transition has none.
    bool Started()
    {
        if (!m_workers.empty())
            return true;
        try {
            for (int i = 1; i < m_threads; ++i)
                m_workers.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            // no threads to be had: whatever started serves, or the caller draws alone
        }
        return !m_workers.empty();
    }

    void Serve()
    {
        uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
            BandJob* job = m_job;
            if (!job)
                continue;
            ++m_working;
            lock.unlock();
            job->Work();
            lock.lock();
            if (--m_working == 0)
                m_left.notify_one();
        }
    }

    const int m_threads;
    std::vector<std::thread> m_workers;
    std::mutex m_frameMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_left;
    BandJob* m_job = nullptr;
    uint64_t m_generation = 0;
    int m_working = 0;
    bool m_stop = false;
};

}  // namespace

int BandPool::Threads()
{
    return BandThreads::Instance().Threads();
}

void BandPool::Run(int rows, int minRows, BandFunction band, void* context)
{
    if (rows <= 0)
        return;
    BandThreads& pool = BandThreads::Instance();
    const int bands = std::min(rows / std::max(1, minRows), pool.Threads() * kBandsPerThread);
    if (bands < 2) {
        band(context, 0, rows);
        return;
    }
    pool.Run(rows, bands, band, context);
}

}  // namespace platform
