#include "platform/AllocatorSettings.h"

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

void AllocateHeapWarmPieces(std::size_t bytes, std::vector<void*>& pieces, std::vector<std::size_t>& sizes)
{
    bytes = std::min(bytes, kHeapWarmMost);
    for (std::size_t done = 0; done < bytes; done += kHeapWarmPiece) {
        const std::size_t size = std::min(kHeapWarmPiece, bytes - done);
        void* piece = std::malloc(size);
        if (!piece)
            break;
        pieces.push_back(piece);
        sizes.push_back(size);
    }
}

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

// Maps the pieces and writes one byte in every memory page, a step at a time until stop is set.
void TouchHeapWarmPieces(const std::vector<void*>& pieces, const std::vector<std::size_t>& sizes,
                         const std::atomic<bool>* stop)
{
    constexpr std::size_t kStep = 2u * 1024 * 1024;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto* piece = static_cast<char*>(pieces[i]);
        for (std::size_t at = 0; at < sizes[i]; at += kStep) {
            if (stop && stop->load(std::memory_order_relaxed))
                return;
            const std::size_t size = std::min(kStep, sizes[i] - at);
            PopulateHeapWarmRange(piece + at, size);
            auto* step = static_cast<volatile char*>(piece + at);
            for (std::size_t page = 0; page < size; page += kHeapWarmPageSize)
                step[page] = 0;
        }
    }
}

void FreeHeapWarmPieces(std::vector<void*>& pieces)
{
    // From the top down, so that each piece joins the free memory above it.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
        std::free(*piece);
    pieces.clear();
}

}  // namespace

void PrefaultHeap(std::size_t bytes)
{
    std::vector<void*> pieces;
    std::vector<std::size_t> sizes;
    AllocateHeapWarmPieces(bytes, pieces, sizes);
    TouchHeapWarmPieces(pieces, sizes, nullptr);
    FreeHeapWarmPieces(pieces);
}

HeapWarmer::HeapWarmer(std::size_t bytes)
{
    AllocateHeapWarmPieces(bytes, pieces_, sizes_);
    try {
        toucher_ = std::thread([this] {
            TouchHeapWarmPieces(pieces_, sizes_, &stop_);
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

void HeapWarmer::Free()
{
    stop_ = true;
    if (toucher_.joinable())
        toucher_.join();
    FreeHeapWarmPieces(pieces_);
}

}  // namespace platform
