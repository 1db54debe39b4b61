#include "platform/web/LocalFileRule.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A program folder with its settings, a media folder with a page, a picture, a sub-folder and
// links that lead out of it and back in, and a sibling whose name starts like the media folder's.
struct tFolders {
    tFolders()
    {
        home = testsupport::MakeTempFolder(QStringLiteral("filerule"));
        media = home + QStringLiteral("/media");
        QDir().mkpath(media + QStringLiteral("/sub"));
        QDir().mkpath(home + QStringLiteral("/media2"));
        Touch(home + QStringLiteral("/vorlane.ini"));
        Touch(home + QStringLiteral("/media2/x.png"));
        Touch(media + QStringLiteral("/page.html"));
        Touch(media + QStringLiteral("/pic.png"));
        Touch(media + QStringLiteral("/sub/deep.html"));
        QFile::link(home + QStringLiteral("/vorlane.ini"), media + QStringLiteral("/settings.txt"));
        QFile::link(home, media + QStringLiteral("/up"));
        QFile::link(media + QStringLiteral("/pic.png"), media + QStringLiteral("/sub/pic-link.png"));
        QFile::link(home + QStringLiteral("/gone"), media + QStringLiteral("/dangling"));
    }
    QString home;
    QString media;
};

QUrl File(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

TEST(LocalFileRule, APageReadsUnderItsMediaFolderAndNothingElse)
{
    tFolders f;
    const vln::web::LocalFileRule rule(f.media + QStringLiteral("/page.html"), f.media + u'/');
    EXPECT_EQ(rule.Folder(), f.media + u'/');
    const struct {
        QUrl url;
        bool allowed;
    } cases[] = {
        {File(f.media + QStringLiteral("/page.html")), true},
        {File(f.media + QStringLiteral("/pic.png")), true},
        {File(f.media + QStringLiteral("/sub/deep.html")), true},
        {File(f.media + QStringLiteral("/sub/pic-link.png")), true},   // a link that stays inside
        {File(f.media + QStringLiteral("/not-yet.css")), true},        // missing: the engine finds nothing
        {File(f.media), true},                                         // the folder's own listing
        {QUrl(QStringLiteral("https://example.org/a.js")), true},      // not a file: not this rule's
        {File(f.home + QStringLiteral("/vorlane.ini")), false},
        {File(QStringLiteral("/etc/passwd")), false},
        {QUrl(QStringLiteral("file://") + f.media + QStringLiteral("/../vorlane.ini")), false},
        {QUrl(QStringLiteral("file://") + f.media + QStringLiteral("/sub/%2e%2e/%2e%2e/vorlane.ini")), false},
        {File(f.media + QStringLiteral("/settings.txt")), false},       // a link to a file outside
        {File(f.media + QStringLiteral("/up/vorlane.ini")), false},     // through a linked folder
        {File(f.media + QStringLiteral("/up/media/pic.png")), true},    // ... that comes back in
        {File(f.media + QStringLiteral("/dangling")), false},           // a link to a missing name outside
        {File(f.home + QStringLiteral("/media2/x.png")), false},        // a sibling named alike
        {QUrl(QStringLiteral("file://otherhost") + f.media + QStringLiteral("/pic.png")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rule.Allows(c.url), c.allowed) << c.url.toString().toStdString();
}

TEST(LocalFileRule, APageOutsideTheFolderReadsItsOwnFolderAndNoFolderMeansNoFile)
{
    tFolders f;
    // A page stored by its full name elsewhere: its own folder, not the media folder.
    const vln::web::LocalFileRule elsewhere(f.home + QStringLiteral("/media2/page.html"), f.media);
    EXPECT_EQ(elsewhere.Folder(), f.home + QStringLiteral("/media2/"));
    EXPECT_TRUE(elsewhere.Allows(File(f.home + QStringLiteral("/media2/x.png"))));
    EXPECT_FALSE(elsewhere.Allows(File(f.media + QStringLiteral("/pic.png"))));
    // No folder given: the page's own, which a link to its parent's file leaves.
    const vln::web::LocalFileRule own(f.media + QStringLiteral("/sub/deep.html"), QString());
    EXPECT_TRUE(own.Allows(File(f.media + QStringLiteral("/sub/deep.html"))));
    EXPECT_FALSE(own.Allows(File(f.media + QStringLiteral("/sub/pic-link.png"))));
    EXPECT_FALSE(own.Allows(File(f.media + QStringLiteral("/pic.png"))));
    // A page named by an address reads no file at all.
    const vln::web::LocalFileRule none;
    EXPECT_FALSE(none.Allows(File(f.media + QStringLiteral("/pic.png"))));
    EXPECT_TRUE(none.Allows(QUrl(QStringLiteral("http://example.org/"))));
}

// A page played from a folder is served at its path under the folder; the paths its requests
// name lead to files under the folder, whatever they climb ("..", also encoded), and a name no
// file can have leads nowhere.
TEST(LocalFileRule, AddressPathsLeadToFilesUnderTheFolder)
{
    tFolders f;
    const vln::web::LocalFileRule rule(f.media + QStringLiteral("/sub/deep.html"), f.media);
    EXPECT_EQ(rule.PageUrlPath(), QStringLiteral("/sub/deep.html"));
    const struct {
        QString path;
        QString file;
    } cases[] = {
        {"/pic.png", f.media + "/pic.png"},
        {"/sub/../pic.png", f.media + "/pic.png"},
        {"/../../vorlane.ini", f.media + "/vorlane.ini"},
        {"//etc/passwd", f.media + "/etc/passwd"},
        {"sub/deep.html", f.media + "/sub/deep.html"},
        {"/pic.png" + QString(QChar(0)) + "/../x", QString()},
        {"/", QString()},
        {"/sub/..", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rule.FileAtUrlPath(c.path).toStdString(), c.file.toStdString()) << c.path.toStdString();
    // What a link does there is the rule's to say.
    EXPECT_FALSE(rule.Allows(QUrl::fromLocalFile(rule.FileAtUrlPath(QStringLiteral("/settings.txt")))));
    // Without a folder there is no such address.
    EXPECT_TRUE(vln::web::LocalFileRule().PageUrlPath().isEmpty());
    EXPECT_TRUE(vln::web::LocalFileRule().FileAtUrlPath(QStringLiteral("/pic.png")).isEmpty());
}

}  // namespace
