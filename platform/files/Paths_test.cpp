#include "platform/files/Paths.h"

#include "testsupport/env/ElsewhereFolder.h"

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

// Stored folders and files are read from the program folder whatever the working directory is; a
// full name stays; names of another system's drives and shares mean nothing here.
TEST(Paths, StoredNamesLieInTheProgramFolderUnlessAbsolute)
{
    const QString home = ExeFolder();
    ASSERT_TRUE(QDir(home).mkpath("Demo/Media"));
    testsupport::tElsewhereFolder elsewhere;
    ASSERT_TRUE(QDir(elsewhere.Path()).mkpath("demo/media"));  // a same-named folder where the program was started
    const struct { const char* stored; QString path; } cases[] = {
        {"demo\\media\\", home + "Demo/Media/"},  // stored as the demo stores it, matched without case
        {" demo/media ", home + "Demo/Media/"},
        {"new\\folder", home + "new/folder/"},
        {"/srv/signs/media", "/srv/signs/media/"},
        {"\\srv\\signs\\", "/srv/signs/"},
        {"C:\\Media\\", ""}, {"\\\\server\\share\\", ""}, {"  ", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredFolderPath(QString::fromUtf8(c.stored)), c.path) << c.stored;
    EXPECT_EQ(StoredPath("demo\\media\\intro.swf"), home + "Demo/Media/intro.swf");
    EXPECT_EQ(StoredPath("/srv/signs/intro.swf"), "/srv/signs/intro.swf");
    EXPECT_EQ(StoredPath("C:\\intro.swf"), QString());
    EXPECT_TRUE(elsewhere.Entries() == QStringList({"demo", "demo/media"}));
}

// A file that data names under a root: a full name as a person picked it stays, any other stays
// inside its root.
TEST(Paths, ResolveFileNameTakesFullNamesAsTheyAreAndKeepsOthersUnderTheRoot)
{
    testsupport::tElsewhereFolder elsewhere;
    const struct { const char* root; const char* name; const char* path; } cases[] = {
        {"/srv/media/", "pic.jpg", "/srv/media/pic.jpg"},
        {"/srv/media/", "sub\\pic.jpg", "/srv/media/sub/pic.jpg"},
        {"/srv/media/", "/home/sign/intro.swf", "/home/sign/intro.swf"},
        {"/srv/media/", "\\home\\sign\\intro.swf", "/home/sign/intro.swf"},
        {"/srv/media/", " /home/sign/../sign/a.png ", "/home/sign/a.png"},
        {"", "/home/sign/intro.swf", "/home/sign/intro.swf"},
        {"/srv/media/", "..\\vorlane.ini", ""},
        {"/srv/media/", "C:\\gfx\\ooo.jpg", ""},
        {"/srv/media/", "\\\\server\\x.jpg", ""},
        {"", "pic.jpg", ""},  // no root: never the working directory
        {"/srv/media/", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveFileName(QString::fromUtf8(c.root), QString::fromUtf8(c.name)), QString::fromUtf8(c.path))
            << c.root << " " << c.name;
    EXPECT_TRUE(elsewhere.Entries().isEmpty());
}

// The one rule for a name that data stores for a file, as a reader of files from disk and as a
// consumer that also takes addresses see it; a refused name is named in log lines as stored, with
// why.
TEST(Paths, StoredFileNamesFollowOneRuleForFilesAndAddresses)
{
    testsupport::tElsewhereFolder elsewhere;
    const struct {
        const char* name;
        const char* file;   // ResolveFileName
        const char* media;  // ResolveMediaName
        const char* why;    // TriedFileName of a refused name
    } cases[] = {
        {"pic.jpg", "/srv/media/pic.jpg", "/srv/media/pic.jpg", ""},
        {"sub\\pic.jpg", "/srv/media/sub/pic.jpg", "/srv/media/sub/pic.jpg", ""},
        {"foo:bar.jpg", "/srv/media/foo:bar.jpg", "/srv/media/foo:bar.jpg", ""},
        {"..\\vorlane.ini", "", "", "outside its folder"},
        {"sub/../../x.jpg", "", "", "outside its folder"},
        {"/home/sign/pic.jpg", "/home/sign/pic.jpg", "/home/sign/pic.jpg", ""},
        {"\\home\\sign\\pic.jpg", "/home/sign/pic.jpg", "/home/sign/pic.jpg", ""},
        {"C:\\gfx\\pic.jpg", "", "", "a drive or share of another system"},
        {"c://gfx/pic.jpg", "", "", "a drive or share of another system"},
        {"\\\\server\\share\\pic.jpg", "", "", "a drive or share of another system"},
        {"http://host/clip.avi", "", "http://host/clip.avi", "an address, not a file"},
        {" https://host:8080/a%20b.mp4?x=1 ", "", "https://host:8080/a%20b.mp4?x=1", "an address, not a file"},
        {"HTTP://HOST/CLIP.AVI", "", "HTTP://HOST/CLIP.AVI", "an address, not a file"},
        {"file:///srv/pic.png", "", "file:///srv/pic.png", "an address, not a file"},
        {"rtsp://cam/1", "", "rtsp://cam/1", "an address, not a file"},
        {"", "", "", "no name"},
        {"   ", "", "", "no name"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ResolveFileName("/srv/media/", name), QString::fromUtf8(c.file)) << c.name;
        EXPECT_EQ(ResolveMediaName("/srv/media/", name), QString::fromUtf8(c.media)) << c.name;
        EXPECT_EQ(IsAddressName(name), QString::fromUtf8(c.why) == "an address, not a file") << c.name;
        const QString tried = TriedFileName("/srv/media/", name);
        if (*c.file)
            EXPECT_EQ(tried, QString::fromUtf8(c.file)) << c.name;
        else
            EXPECT_EQ(tried, name + " (" + QString::fromUtf8(c.why) + u')') << c.name;
    }
    // Where addresses are taken, the log names the address as it was tried.
    EXPECT_EQ(TriedFileName("/srv/media/", " http://host/clip.avi", true), "http://host/clip.avi");
    EXPECT_EQ(TriedFileName("", "pic.jpg"), "pic.jpg (no folder to look in)");
    EXPECT_TRUE(elsewhere.Entries().isEmpty());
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

TEST(Paths, AChooserOpensWhereTheNameLiesElseInTheFallbackElseInTheProgramFolder)
{
    // Started from a folder that holds everything asked for by a relative name: none of it counts.
    testsupport::tElsewhereFolder elsewhere;
    QTemporaryDir root;
    const QString media = root.path() + "/media";
    ASSERT_TRUE(QDir().mkpath(media + "/pics"));
    ASSERT_TRUE(QDir(elsewhere.Path()).mkpath("media/pics"));
    QFile there(media + "/pics/there.jpg");
    ASSERT_TRUE(there.open(QIODevice::WriteOnly));
    there.close();
    const struct {
        QString named;
        bool namesFolder;
        QString fallback;
        QString opens;
    } cases[] = {
        {media + "/pics/ooo.jpg", false, QString(), media + "/pics"},   // the file need not exist
        {media + "/pics/there.jpg", false, media, media + "/pics/there.jpg"},  // one that does is chosen
        {media + "/pics//there.jpg", true, media, media},               // not a folder
        {media + "/pics", true, QString(), media + "/pics"},
        {media + "/gone/ooo.jpg", false, media, media},                 // its folder is missing
        {media + "/gone", true, media, media},
        {QString(), false, media, media},
        {QString(), true, media + "/", media},
        {media + "/gone/ooo.jpg", false, root.path() + "/none", ExeFolder()},
        {QString(), false, QString(), ExeFolder()},
        {"media/pics/ooo.jpg", false, "media", ExeFolder()},          // relative: never the working folder
        {"media/pics", true, QString(), ExeFolder()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.named + " | " + c.fallback).toStdString());
        EXPECT_EQ(ChooserFolder(c.named, c.namesFolder, c.fallback), c.opens);
    }
}
