#pragma once
// The process-wide settings of the memory allocator, kept in one place. Memory the process has
// never touched costs far more to fill than memory it reuses (on some virtual machines ten times
// more), and a program that builds and frees full-screen pictures page after page pays that on
// every page unless freed memory is taken again.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform {

// Few allocator pools for the threads: a thread that comes and goes (a media pipeline's streaming
// threads) otherwise gets a pool of its own, and what it allocates lands in untouched memory.
// Safe to call more than once and from any thread.
void LimitAllocatorPools();

// Keeps freed large blocks (full-screen pictures, frame buffers) in the process for reuse
// instead of handing them back to the system at once: the next page's pictures land in memory
// already touched. The process keeps up to its largest working set resident. Call once at
// the start of the program, before any thread exists.
void KeepFreedLargeBlocks();

// The bytes the program's blocks hold now, in all pools.
std::size_t HeapInUse();

// Touches that much pool memory once and frees it again, so that the blocks allocated next (up
// to that much in all) land in memory already touched. Worth it only once freed large blocks are
// kept; called on the main thread it warms the main thread's pool.
void PrefaultHeap(std::size_t bytes);

// PrefaultHeap on a thread of its own, so that the calling thread goes on meanwhile: the blocks
// come from the calling thread's pool at once, and are touched by the other thread. Freeing them
// stops the touching where it is; what was touched up to there is then free memory ready for
// reuse. Free it before the work it was warmed for.
class HeapWarmer {
public:
    explicit HeapWarmer(std::size_t bytes);
    ~HeapWarmer();
    HeapWarmer(const HeapWarmer&) = delete;
    HeapWarmer& operator=(const HeapWarmer&) = delete;

    // Every block touched (or the touching stopped by a Free).
    bool Done() const { return done_.load(); }
    // Stops the touching, waits for the thread and frees the blocks; safe to call again.
    void Free();

private:
    std::vector<void*> pieces_;
    std::vector<std::size_t> sizes_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread toucher_;
};

}  // namespace platform
