#include "platform/process/AllocatorSettings.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {

void LimitAllocatorPools()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 2); });
}

void KeepFreedLargeBlocks()
{
    // Blocks below 256 MB come from the pools rather than from a mapping of their own that a
    // free unmaps, and up to 1 GB free at the top of the heap stays with the process.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

namespace {

// In pieces well below the size from which blocks get mappings of their own, which a free would
// hand back at once; the pieces lie next to each other and join up again when freed.
constexpr std::size_t kHeapWarmPiece = 32u * 1024 * 1024;
constexpr std::size_t kHeapWarmMost = 512u * 1024 * 1024;
constexpr std::size_t kHeapWarmPageSize = 4096;

// Asks the kernel to map a range in one go. On some virtual machines that alone leaves the first
// write to each memory page still dear, but it halves what the writes cost afterwards.
void PopulateHeapWarmRange(char* from, std::size_t size)
{
#if defined(MADV_POPULATE_WRITE)
    const auto start = (reinterpret_cast<std::uintptr_t>(from) + kHeapWarmPageSize - 1) & ~(kHeapWarmPageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(from) + size) & ~(kHeapWarmPageSize - 1);
    if (start < end)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

HeapWarmer::HeapWarmer(std::size_t bytes)
{
    bytes = std::min(bytes, kHeapWarmMost);
    for (std::size_t done = 0; done < bytes; done += kHeapWarmPiece) {
        const std::size_t size = std::min(kHeapWarmPiece, bytes - done);
        void* block = std::malloc(size);
        if (!block)
            break;
        pieces_.push_back({block, size});
    }
    try {
        toucher_ = std::thread([this] {
            Touch();
            done_ = true;
        });
    } catch (...) {
        // Without a thread the blocks are simply freed untouched.
        done_ = true;
    }
}

HeapWarmer::~HeapWarmer()
{
    Free();
}

void HeapWarmer::Touch()
{
    // Maps the pieces and writes one byte in every memory page, a step at a time until stopped.
    constexpr std::size_t kStep = 2u * 1024 * 1024;
    for (const Piece& piece : pieces_) {
        auto* block = static_cast<char*>(piece.block);
        for (std::size_t at = 0; at < piece.size; at += kStep) {
            if (stop_.load(std::memory_order_relaxed))
                return;
            const std::size_t size = std::min(kStep, piece.size - at);
            PopulateHeapWarmRange(block + at, size);
            auto* step = static_cast<volatile char*>(block + at);
            for (std::size_t page = 0; page < size; page += kHeapWarmPageSize)
                step[page] = 0;
        }
    }
}

void HeapWarmer::Free()
{
    stop_ = true;
    if (toucher_.joinable())
        toucher_.join();
    // From the top down, so that each piece joins the free memory above it.
    for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece)
        std::free(piece->block);
    pieces_.clear();
}

}  // namespace platform
