#include "platform/AllocatorSettings.h"

#include <malloc.h>

#include <mutex>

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

}  // namespace platform
