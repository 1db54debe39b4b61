#include "scripts/FileLocks.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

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
    ReleaseFileLock(file);  // nothing to release: returns at once
    EXPECT_LT(t.elapsed(), 100);
}

TEST(FileLocks, ExactlyOneOfManyRacingEditorsWins)
{
    const QString file = testsupport::MakeTempFolder("locks") + "/race.vls";
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> editors;
    for (int i = 0; i < 8; ++i)
        editors.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            QString current;
            if (TakeFileLock(file, QString::number(i), current))
                ++winners;
        });
    go = true;
    for (auto& t : editors)
        t.join();
    EXPECT_EQ(winners.load(), 1);
}

TEST(FileLocks, LockInAMissingFolderIsRefused)
{
    QString holder = "same";
    EXPECT_FALSE(TakeFileLock(testsupport::MakeTempFolder("locks") + "/no/such/x.vls", "me", holder));
    EXPECT_EQ(holder, "same");
}

}  // namespace
