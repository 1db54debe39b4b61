#include "platform/process/ProcessMemory.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QThread>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kBlock = 96 * kMiB;

// Reads one byte of every page, so that the whole mapping is resident. Not checked by the address
// sanitizer: its check of each read would touch the sanitizer's own record of that page, which is
// private memory of the process (an eighth of what is read).
__attribute__((no_sanitize("address"))) long TouchForReading(const char* data, qint64 size)
{
    long sum = 0;
    const long page = sysconf(_SC_PAGESIZE);
    for (qint64 at = 0; at < size; at += page)
        sum += static_cast<volatile const char*>(data)[at];
    return sum;
}

}  // namespace

TEST(ProcessMemory, MappedFilesDoNotCountAndAnonymousMemoryDoes)
{
    // A large file mapped shared and mapped private (as a library's pages are), all of it read:
    // resident in the process, but the system's to drop and share.
    const QString path = testsupport::MakeTempFolder(QStringLiteral("memory")) + QStringLiteral("/large.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray chunk(int(kMiB), '\x5a');
        for (qint64 i = 0; i < kBlock / kMiB; ++i)
            ASSERT_EQ(file.write(chunk), chunk.size());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 privateBefore = platform::PrivateMemoryBytes();
    const qint64 residentBefore = platform::ProcessStatusBytes("VmRSS");
    ASSERT_GT(privateBefore, 0);
    void* shared = mmap(nullptr, size_t(kBlock), PROT_READ, MAP_SHARED, file.handle(), 0);
    void* privateMap = mmap(nullptr, size_t(kBlock), PROT_READ, MAP_PRIVATE, file.handle(), 0);
    ASSERT_NE(shared, MAP_FAILED);
    ASSERT_NE(privateMap, MAP_FAILED);
    EXPECT_NE(TouchForReading(static_cast<const char*>(shared), kBlock) +
                  TouchForReading(static_cast<const char*>(privateMap), kBlock),
              -1);
    // The mappings really are resident: the resident size saw them.
    EXPECT_GT(platform::ProcessStatusBytes("VmRSS") - residentBefore, kBlock - 8 * kMiB);
    EXPECT_LT(platform::PrivateMemoryBytes() - privateBefore, 16 * kMiB);
    munmap(shared, size_t(kBlock));
    munmap(privateMap, size_t(kBlock));

    // Anonymous memory written to is the process's own, and the peak keeps it once freed.
    platform::PrivateMemoryPeak peak(20);
    const qint64 anonymousBefore = platform::PrivateMemoryBytes();
    void* anonymous = mmap(nullptr, size_t(kBlock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(anonymous, MAP_FAILED);
    std::memset(anonymous, 1, size_t(kBlock));
    EXPECT_GT(platform::PrivateMemoryBytes() - anonymousBefore, kBlock - 4 * kMiB);
    QThread::msleep(100);  // the sampler's own rounds see it too
    munmap(anonymous, size_t(kBlock));
    EXPECT_LT(platform::PrivateMemoryBytes() - anonymousBefore, 16 * kMiB);
    EXPECT_GT(peak.Peak() - anonymousBefore, kBlock - 4 * kMiB);

    // Another process's memory is read by its id; one that does not exist gives -1.
    EXPECT_GT(platform::PrivateMemoryBytes(qint64(getpid())), 0);
    EXPECT_EQ(platform::PrivateMemoryBytes(qint64(1) << 40), -1);
}
