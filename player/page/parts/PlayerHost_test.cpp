#include "player/page/parts/PlayerHost.h"

#include "platform/files/Paths.h"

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

TEST(PlayerHostTest, TheProgramsOwnPicturesAreNotNamesFromData)
{
    const QString program = platform::ExeFolder();
    const QString media = program + QStringLiteral("Projects/Demo/Media/");
    const struct {
        QString name;
        QString path;  // empty: refused
    } cases[] = {
        // The default project's out-of-order picture: the program folder and "gfx\ooo.jpg".
        {program + QStringLiteral("gfx\\ooo.jpg"), program + QStringLiteral("gfx/ooo.jpg")},
        {program + QStringLiteral("GFX/ooo.jpg"), program + QStringLiteral("gfx/ooo.jpg")},
        {QStringLiteral("closed.jpg"), media + QStringLiteral("closed.jpg")},
        {QStringLiteral(" pics\\closed.jpg "), media + QStringLiteral("pics/closed.jpg")},
        {program + QStringLiteral("gfx\\..\\vorlane.ini"), QString()},
        {program + QStringLiteral("vorlane.ini"), QString()},
        {QStringLiteral("/etc/passwd"), QString()},
        {QStringLiteral("..\\secret.jpg"), QString()},
        {QStringLiteral("  "), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramOrMediaFile(c.name, media, program), c.path) << c.name.toStdString();
}
