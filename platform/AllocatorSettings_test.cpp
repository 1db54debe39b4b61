#include "platform/AllocatorSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// A full-screen picture's block, once freed, stays in the process as free pool memory for the
// next one instead of going back to the system (which would make the next picture land in
// memory never touched before).
TEST(AllocatorSettings, FreedFullScreenBlockStaysForReuse)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer serves every block from an allocator of its own";
#endif
    platform::LimitAllocatorPools();
    platform::KeepFreedLargeBlocks();
    constexpr size_t kPicture = 1920 * 1080 * 4;
    void* block = std::malloc(kPicture);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kPicture);
    std::free(block);
    const size_t kept = mallinfo2().fordblks;
    EXPECT_GE(kept, kPicture);
    // The next picture of the same size is served from what was kept.
    void* again = std::malloc(kPicture);
    ASSERT_NE(again, nullptr);
    EXPECT_LE(mallinfo2().fordblks + kPicture, kept + 64 * 1024);
    std::free(again);
}
