#include "platform/files/SaveFile.h"

#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/ReadOnlyFolder.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <sys/stat.h>

namespace {

QByteArray SavedBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

unsigned SavedMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// A new file gets the usual modes, an old one keeps its own, and a link keeps pointing at the file
// that now holds the new content.
TEST(SaveFile, ReplacesTheFileWholeKeepingItsModesAndLinks)
{
    const QString dir = testsupport::MakeTempFolder("save") + "/";
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(platform::SaveFile(dir + "new.txt", "fresh"));
    EXPECT_EQ(SavedBytes(dir + "new.txt"), "fresh");
    EXPECT_EQ(SavedMode(dir + "new.txt"), 0666u & ~unsigned(mask));

    ::chmod(QFile::encodeName(dir + "new.txt").constData(), 0640);
    ASSERT_TRUE(platform::SaveFile(dir + "new.txt", "second"));
    EXPECT_EQ(SavedMode(dir + "new.txt"), 0640u);

    ASSERT_TRUE(QFile::link(dir + "new.txt", dir + "link.txt"));
    ASSERT_TRUE(platform::SaveFile(dir + "link.txt", "through the link"));
    EXPECT_TRUE(QFileInfo(dir + "link.txt").isSymLink());
    EXPECT_EQ(SavedBytes(dir + "new.txt"), "through the link");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{"link.txt", "new.txt"}));
}

// Saves that cannot be made: the old file stays as it was, nothing is left beside it, and the error
// names the file.
TEST(SaveFile, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    const QByteArray big(256 * 1024, 'n');
    const struct {
        const char* name;
        bool fullDisk;
        bool readOnlyFolder;
        bool folderInTheWay;
        bool readOnlyFile = false;
    } cases[] = {{"full disk", true, false, false},
                 {"read-only folder", false, true, false},
                 {"full disk in a read-only folder", true, true, false},
                 {"a folder of that name", false, false, true},
                 {"a read-only file", false, false, false, true}};
    for (const auto& c : cases) {
        const QString dir = testsupport::MakeTempFolder("savefail") + "/";
        const QString path = dir + "settings.ini";
        if (c.folderInTheWay)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(platform::SaveFile(path, "old content"));
        QString error;
        {
            std::optional<testsupport::ReadOnlyFolder> readOnly;
            if (c.readOnlyFolder)
                readOnly.emplace(dir);
            // A writable folder: only the file's own mode stands in the way.
            std::optional<testsupport::FileModesBind> binds;
            if (c.readOnlyFile) {
                ::chmod(QFile::encodeName(path).constData(), 0444);
                binds.emplace();
            }
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(64 * 1024);
            EXPECT_FALSE(platform::SaveFile(path, big, &error)) << c.name;
        }
        EXPECT_TRUE(error.contains(path)) << c.name << ": " << error.toStdString();
        if (!c.folderInTheWay) {
            EXPECT_EQ(SavedBytes(path), "old content") << c.name;
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"settings.ini"})
            << c.name;
    }
}
