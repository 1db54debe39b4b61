#include "platform/files/LockedFiles.h"

#include "testsupport/env/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

namespace {

QByteArray LockedFilesRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void LockedFilesWrite(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

TEST(CopyFileOver, ReplacesTheTargetOnlyWithAWholeCopy)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    const QByteArray big(256 * 1024, 'n');
    LockedFilesWrite(dir + "new.jpg", big);
    ::chmod(QFile::encodeName(dir + "new.jpg").constData(), 0640);

    // A fresh target and an old one both end up as the source, with its modes.
    for (const char* target : {"fresh.jpg", "old.jpg"}) {
        LockedFilesWrite(dir + "old.jpg", "old picture");
        EXPECT_TRUE(platform::CopyFileOver(dir + "new.jpg", dir + target)) << target;
        EXPECT_EQ(LockedFilesRead(dir + target), big) << target;
        struct stat st {};
        ::stat(QFile::encodeName(dir + target).constData(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << target;
    }

    // Copies that fail: the old target stays whole and nothing is left beside it.
    const struct {
        const char* source;
        bool fullDisk;
    } failures[] = {{"gone.jpg", false}, {"", false}, {"new.jpg", true}};
    for (const auto& c : failures) {
        LockedFilesWrite(dir + "old.jpg", "old picture");
        {
            // A file may not grow past 64 KiB meanwhile: a full disk for the 256 KiB copy.
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(64 * 1024);
            EXPECT_FALSE(platform::CopyFileOver(dir + c.source, dir + "old.jpg")) << c.source;
        }
        EXPECT_EQ(LockedFilesRead(dir + "old.jpg"), "old picture") << c.source;
        EXPECT_EQ(QDir(dir).entryList({"old.jpg*"}, QDir::Files | QDir::Hidden), QStringList{"old.jpg"}) << c.source;
    }
}
