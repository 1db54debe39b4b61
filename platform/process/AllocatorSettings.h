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

// Takes that much pool memory (from the calling thread's pool, at once) and touches it on a
// thread of its own, so that the calling thread goes on meanwhile. Freeing it stops the touching
// where it is; what was touched up to there is then free memory ready for reuse, so the blocks
// allocated next land in memory already touched. Worth it only once freed large blocks are kept.
// Free it before the work it was warmed for.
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
    void Touch();

    struct Piece {
        void* block;
        std::size_t size;
    };
    std::vector<Piece> pieces_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread toucher_;
};

}  // namespace platform
