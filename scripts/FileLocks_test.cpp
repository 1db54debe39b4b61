/*
 * Runs the lock functions against real marker files in temporary folders and judges them by the
 * marker's bytes, its hidden attribute and the holder argument, which changes only when a refusal
 * finds a name to report. Threads stand for editors racing in one process, a forked child for one
 * that is killed while it holds a lock.
 */
#include "scripts/FileLocks.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/FileAttributes.h"
#include "testsupport/env/TestEnv.h"

namespace {

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileLocks, TakeRefuseAndRelease)
{
    const QString file = testsupport::MakeTempFolder("locks") + "/main.vls";
    QString holder = "untouched";
    ASSERT_TRUE(TakeFileLock(file, u"Anna Lind"_qs, holder));
    EXPECT_EQ(holder, "untouched");
    EXPECT_EQ(ReadAll(file + ".lock"), "Anna Lind");  // no header and no line end
    EXPECT_TRUE(platform::IsFileHidden(file + ".lock"));
    // Dropping the four characters of ".vls" gives "mainother.lock", a name nothing creates.
    EXPECT_FALSE(platform::IsFileHidden(file.chopped(4) + "other.lock")) << "a file that is not there";

    EXPECT_FALSE(TakeFileLock(file, u"Bo"_qs, holder));
    EXPECT_EQ(holder, "Anna Lind");
    EXPECT_EQ(ReadAll(file + ".lock"), "Anna Lind");

    ReleaseFileLock(file);
    EXPECT_FALSE(QFile::exists(file + ".lock"));
    ASSERT_TRUE(TakeFileLock(file, QString(), holder));
    EXPECT_EQ(QString::fromUtf8(ReadAll(file + ".lock")), ProcessUserName());
    EXPECT_FALSE(ProcessUserName().isEmpty());
    ReleaseFileLock(file);

    QElapsedTimer t;
    t.start();
    ReleaseFileLock(file);  // nothing to release: returns without retrying for a second
    EXPECT_LT(t.elapsed(), 1000);
}

TEST(FileLocks, ExactlyOneOfManyRacingEditorsWins)
{
    const QString file = testsupport::MakeTempFolder("locks") + "/race.vls";
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> editors;
    for (int i = 0; i < 8; ++i)
        editors.emplace_back([&, i] {
            // The threads wait here until all eight exist, so their calls overlap instead of
            // running in start order.
            while (!go)
                std::this_thread::yield();
            QString current;
            if (TakeFileLock(file, QString::number(i), current))
                ++winners;
        });
    go = true;
    for (auto& t : editors)
        t.join();
    // The winner never releases, so a thread that arrives late is refused too and the count does
    // not hang on timing.
    EXPECT_EQ(winners.load(), 1);
}

TEST(FileLocks, ALockWhoseHolderIsGoneIsTakenOver)
{
    const QString folder = testsupport::MakeTempFolder("locks");
    // What a killed editor leaves: the lock file with its holder's name, held by nobody.
    const QString left = folder + "/left.vls";
    {
        QFile lock(left + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("Anna Lind");
    }
    QString holder;
    EXPECT_TRUE(TakeFileLock(left, u"Bo"_qs, holder));
    // A takeover must drop the old text: "Bo" written over "Anna Lind" without cutting it would
    // leave "Bona Lind".
    EXPECT_EQ(ReadAll(left + ".lock"), "Bo");
    EXPECT_TRUE(platform::IsFileHidden(left + ".lock"));
    // Taken over, it is held like any other.
    EXPECT_FALSE(TakeFileLock(left, u"Cara"_qs, holder));
    EXPECT_EQ(holder, "Bo");
    ReleaseFileLock(left);

    // A live editor in another process keeps its lock until that process ends, however it ends.
    const QString live = folder + "/live.vls";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QString ignored;
        const bool taken = TakeFileLock(live, u"Dana"_qs, ignored);
        const char answer = taken ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        // The child must not run on into the parent's checks. SIGKILL ends it with no chance to
        // clean up, so its lock file stays behind.
        for (;;)
            ::pause();
    }
    char answer = 0;
    // Blocks until the child has tried, so the refusal below is not tested before the lock exists.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, '1');
    EXPECT_FALSE(TakeFileLock(live, u"Bo"_qs, holder));
    EXPECT_EQ(holder, "Dana");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The child has been reaped, so its flock is gone although the file still names Dana.
    EXPECT_TRUE(TakeFileLock(live, u"Bo"_qs, holder));
    EXPECT_EQ(ReadAll(live + ".lock"), "Bo");
    ReleaseFileLock(live);
    EXPECT_FALSE(QFile::exists(live + ".lock"));
}

TEST(FileLocks, LockInAMissingFolderIsRefused)
{
    QString holder = "same";
    EXPECT_FALSE(TakeFileLock(testsupport::MakeTempFolder("locks") + "/no/such/x.vls", "me", holder));
    // With no lock to read, the argument keeps its text.
    EXPECT_EQ(holder, "same");
}

}  // namespace
