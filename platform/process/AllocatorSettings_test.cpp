#include "platform/process/AllocatorSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The process's resident memory in bytes.
size_t AllocatorTestResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// Fills that many pictures and expects them to have made the process hardly any bigger.
void AllocatorTestExpectPicturesInWarmMemory(size_t picture, size_t count)
{
    const size_t before = AllocatorTestResidentBytes();
    std::vector<void*> pictures;
    for (size_t i = 0; i < count; ++i) {
        pictures.push_back(std::malloc(picture));
        ASSERT_NE(pictures.back(), nullptr);
        std::memset(pictures.back(), 1, picture);
    }
    const size_t after = AllocatorTestResidentBytes();
    for (void* block : pictures)
        std::free(block);
    // Without the warming this would be all of them.
    EXPECT_LT(after - std::min(before, after), 2 * picture);
}

// The allocator set up as the player sets it up, with the picture size of a full-HD screen.
class AllocatorSettings : public ::testing::Test {
protected:
    static constexpr size_t kPicture = 1920 * 1080 * 4;

    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the address sanitizer serves every block from an allocator of its own";
#endif
        platform::LimitAllocatorPools();
        platform::KeepFreedLargeBlocks();
    }
};

}  // namespace

// A full-screen picture's block, once freed, stays in the process as free pool memory for the
// next one instead of going back to the system (which would make the next picture land in
// memory never touched before).
TEST_F(AllocatorSettings, FreedFullScreenBlockStaysForReuse)
{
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

// Warmed on a thread of its own, the heap holds the blocks while they are touched; once they are
// freed, the warmed memory counts as free pool memory, not as memory in use, and a page's worth
// of full-screen pictures lands in it without making the process much bigger. Freeing the warmer
// early, or twice, is safe.
TEST_F(AllocatorSettings, WarmerLeavesTouchedMemoryForTheNextPictures)
{
    constexpr size_t kPictures = 8;
    constexpr size_t kWarmed = kPictures * kPicture + 16 * 1024 * 1024;
    platform::HeapWarmer(kWarmed).Free();  // stopped at once
    const size_t inUse = platform::HeapInUse();
    {
        platform::HeapWarmer warmer(kWarmed);
        EXPECT_GE(platform::HeapInUse(), inUse + kPictures * kPicture);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!warmer.Done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(warmer.Done());
        warmer.Free();
        warmer.Free();
    }
    EXPECT_LT(platform::HeapInUse(), inUse + kPicture);
    EXPECT_GE(mallinfo2().fordblks, kPictures * kPicture);
    AllocatorTestExpectPicturesInWarmMemory(kPicture, kPictures);
}
