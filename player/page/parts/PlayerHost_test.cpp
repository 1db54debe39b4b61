#include "player/page/parts/PlayerHost.h"

#include "platform/files/Paths.h"
#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(PlayerHostTest, ServerAddressSplitsAPortOnlyWhenItIsOne)
{
    struct Case {
        const char* server;
        const char* host;
        quint16 port;
    } cases[] = {
        {"localhost", "localhost", 3307},
        {"127.0.0.1:4406", "127.0.0.1", 4406},
        {" db.example:3307 ", "db.example", 3307},
        {"db:notaport", "db:notaport", 3307},
        {"db:70000", "db:70000", 3307},   // out of range: the text stays a host name
        {"::1", "::1", 3307},             // two colons: an address, not host:port
    };
    for (const Case& c : cases) {
        quint16 port = 3307;
        EXPECT_EQ(SplitServerAddress(QString::fromLatin1(c.server), &port), QString::fromLatin1(c.host)) << c.server;
        EXPECT_EQ(port, c.port) << c.server;
    }
}

TEST(PlayerHostTest, ProjectFoldersLieBesideTheProgramUnlessAbsolute)
{
    const QString home = platform::ExeFolder();
    EXPECT_EQ(ProjectFolderPath(QStringLiteral("Projects\\Demo\\Media\\")), home + QStringLiteral("Projects/Demo/Media/"));
    EXPECT_EQ(ProjectFolderPath(QStringLiteral("/srv/media")), QStringLiteral("/srv/media/"));
    EXPECT_EQ(ProjectFolderPath(QStringLiteral("  ")), QString());
}

// The graphics a project names (start-up, no page, still there, out of order) are stored as the
// forms' "..." buttons pick them, with their full names, and as names of the media folder.
TEST(PlayerHostTest, AProjectsFilesAreFullNamesOrNamesOfTheMediaFolder)
{
    const QString program = platform::ExeFolder();
    const QString media = program + QStringLiteral("Projects/Demo/Media/");
    const QString elsewhere = testsupport::MakeTempFolder(QStringLiteral("picked")) + u'/';
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("pics")) && QDir().mkpath(program + QStringLiteral("gfx")));
    for (const QString& file : {media + QStringLiteral("closed.jpg"), media + QStringLiteral("pics/Closed.JPG"),
                                program + QStringLiteral("gfx/ooo.jpg"), elsewhere + QStringLiteral("intro.swf"),
                                program + QStringLiteral("vorlane.ini")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    const struct {
        QString name;
        bool exists;
    } cases[] = {
        {program + QStringLiteral("gfx\\ooo.jpg"), true},  // the default project's, program folder in front
        {elsewhere + QStringLiteral("intro.swf"), true},    // picked with the engineer form's "..."
        {QStringLiteral("closed.jpg"), true},
        {QStringLiteral(" pics\\closed.jpg "), true},
        {elsewhere + QStringLiteral("missing.swf"), false},
        {QStringLiteral("..\\..\\..\\vorlane.ini"), false},  // a relative name stays in the media folder
        {QStringLiteral("C:\\gfx\\ooo.jpg"), false},
        {QStringLiteral("  "), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaFileExists(media, c.name), c.exists) << c.name.toStdString();
}
