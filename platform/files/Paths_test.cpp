#include "platform/files/Paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace platform;

TEST(Paths, ExeFolderFollowsVorlaneHome)
{
    const QString home = qEnvironmentVariable("VORLANE_HOME");
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(ExeFolder(), QDir::cleanPath(home) + "/");
}

TEST(Paths, NativePathMatchesComponentsWithoutCase)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("Media/Sub");
    QFile f(tmp.path() + "/Media/Sub/Picture.JPG");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(NativePath(tmp.path() + "\\media\\SUB\\picture.jpg"), tmp.path() + "/Media/Sub/Picture.JPG");
    // A missing tail keeps its own spelling after the last component found.
    EXPECT_EQ(NativePath(tmp.path() + "\\MEDIA\\New\\x.png"), tmp.path() + "/Media/New/x.png");
}

TEST(Paths, ResolveUnderRefusesEscapes)
{
    const struct { const char* name; bool ok; } cases[] = {
        {"pic.jpg", true}, {"sub\\pic.jpg", true}, {"sub/./pic.jpg", true},
        {"..\\secret", false}, {"sub/../../x", false}, {"/etc/passwd", false},
        {"\\\\server\\share", false}, {"C:\\Windows\\x", false}, {"c:x", false}, {"", false},
    };
    for (const auto& c : cases) {
        const QString r = ResolveUnder("/srv/media", QString::fromUtf8(c.name));
        EXPECT_EQ(!r.isEmpty(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(r.startsWith("/srv/media/")) << c.name;
        }
    }
}

// Every program logs into one folder: "logs", or a "Logs" an earlier version made, never both.
TEST(Paths, LogFolderIsOneFolderWhateverItsCase)
{
    const QByteArray savedHome = qgetenv("VORLANE_HOME");
    QTemporaryDir fresh, older;
    qputenv("VORLANE_HOME", fresh.path().toUtf8());
    EXPECT_EQ(LogFolder(), fresh.path() + "/logs/");
    ASSERT_TRUE(QDir(older.path()).mkdir("Logs"));
    qputenv("VORLANE_HOME", older.path().toUtf8());
    EXPECT_EQ(LogFolder(), older.path() + "/Logs/");
    qputenv("VORLANE_HOME", savedHome);
}
