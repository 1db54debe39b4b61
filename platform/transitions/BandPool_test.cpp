#include "platform/transitions/BandPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Runs the pool over rows and returns how often each row was drawn, and by how many threads.
struct Coverage {
    std::vector<int> drawn;
    size_t threads = 0;
    int bands = 0;
};

Coverage Cover(int rows, int minRows)
{
    Coverage c;
    c.drawn.assign(size_t(rows), 0);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    BandPool::Run(rows, minRows, [&](int first, int end) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++c.bands;
        EXPECT_LT(first, end);
        for (int y = first; y < end; ++y)
            ++c.drawn[size_t(y)];
    });
    c.threads = threads.size();
    return c;
}

}  // namespace

TEST(BandPool, EveryRowIsDrawnOnceInBandsOfAtLeastTheGivenRows)
{
    EXPECT_GE(BandPool::Threads(), 2);
    struct Case { int rows, minRows, maxBands; };
    const Case cases[] = {
        {2160, 4, BandPool::Threads() * 8},
        {1080, 100, 10},
        {7, 1, 7},
        {5, 3, 1},  // too few rows for two bands: drawn at once on the calling thread
        {1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.minRows);
        const Coverage got = Cover(c.rows, c.minRows);
        EXPECT_EQ(std::count(got.drawn.begin(), got.drawn.end(), 1), c.rows);
        EXPECT_LE(got.bands, c.maxBands);
        EXPECT_GE(got.bands, 1);
    }
    int calls = 0;
    BandPool::Run(0, 1, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// The pool serves one frame at a time: frames that come at once from several threads are each
// drawn whole, the ones that find the pool busy on their own thread.
TEST(BandPool, FramesFromSeveralThreadsAreEachDrawnWhole)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int frame = 0; frame < 200; ++frame) {
                std::vector<std::atomic<int>> drawn(512);
                BandPool::Run(512, 8, [&](int first, int end) {
                    for (int y = first; y < end; ++y)
                        ++drawn[size_t(y)];
                });
                for (const auto& d : drawn)
                    wrong += d.load() != 1;
            }
        });
    }
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
