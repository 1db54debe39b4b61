// The real player and its X display: a display that goes away under a playing player (its X server
// killed), and a display that is not there when the player starts. Either way the player ends with
// a status that is not 0, so that its service starts it again, and says why in its log: one dated
// line naming the display, the log's closing line, and no second log file begun on the way out.
#include "e2e/PlaynorXvfbFixture.h"

#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>

namespace {

using playnor_rig::tPlaynorRig;

// What the player's log files hold, read as bytes: the files' names and every line as written.
struct tLogFiles {
    QStringList names;
    QStringList lines;
};

tLogFiles ReadLogFiles(const QString& home)
{
    tLogFiles files;
    const QDir logs(home + QStringLiteral("/logs"));
    files.names = logs.entryList({QStringLiteral("vorlane*.log")}, QDir::Files, QDir::Name);
    for (const QString& name : files.names) {
        QFile file(logs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : file.readAll().split('\n'))
            if (!raw.isEmpty())
                files.lines << QString::fromUtf8(raw);
    }
    return files;
}

// The checks both ends share: the player's own status (not a signal's), a line naming the display,
// every line of every file dated, the log closed, and the one file it began with.
void ExpectToldAndEnded(const tPlaynorRig& rig, int status, const QString& display)
{
    EXPECT_GT(status, 0) << "a service sees a clean end\n" << rig.LogDump().toStdString();
    EXPECT_LT(status, 128) << "ended by a signal\n" << rig.LogDump().toStdString();

    const tLogFiles log = ReadLogFiles(rig.home);
    EXPECT_EQ(log.names.size(), 1) << log.names.join(u' ').toStdString();
    // yymmdd|hhmmss|code|text| and CR LF, whoever wrote the line and when.
    static const QRegularExpression dated(QStringLiteral(R"(^\d{6}\|\d{6}\|\d{3}\|.*\|\r$)"));
    for (const QString& line : log.lines)
        EXPECT_TRUE(dated.match(line).hasMatch()) << "undated: " << line.toStdString();
    const QString all = log.lines.join(u'\n');
    EXPECT_FALSE(all.contains(QStringLiteral("missing previous"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("improper shutdown"))) << all.toStdString();
    const QStringList told = log.lines.filter(QStringLiteral("The display \"%1\"").arg(display));
    EXPECT_EQ(told.size(), 1) << all.toStdString();
    EXPECT_TRUE(log.lines.value(log.lines.size() - 1).contains(QStringLiteral("Shutting down log file")))
        << "the log was not closed\n" << all.toStdString();
}

class PlaynorDisplayLost : public playnor_rig::tPlaynorXvfbFixture<> {};

TEST_F(PlaynorDisplayLost, AServerKilledUnderThePlayerIsLoggedByNameAndEndsItWithAFailure)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x402000, 2), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 2; }, 30000)) << LogDump().toStdString();

    // Killed, as a crashing server is: the player's connection ends with no word from it.
    const QString name = display.Display();
    const qint64 server = display.ServerPid();
    ASSERT_GT(server, 0);
    display.Stop();  // no wait gives up for the display meant to go
    ASSERT_EQ(::kill(pid_t(server), 0), -1) << "the X server still runs";

    const int status = tPlaynorRig::WaitExit(player, 20000);
    ASSERT_NE(status, -1) << "the player runs on without its display\n" << LogDump().toStdString();
    ExpectToldAndEnded(rig, status, name);
}

TEST(PlaynorWithoutDisplay, ADisplayThatIsNotThereIsLoggedByNameAndEndsThePlayerWithAFailure)
{
    // A display number no X server of this machine holds (the tests' own displays lie above 1000
    // and hold their numbers with lock files): nothing answers there in this namespace either.
    tPlaynorRig rig;
    int number = 999;
    while (number > 900 && (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                            QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))))
        --number;
    rig.display = QStringLiteral(":%1").arg(number);
    int status = -1;
    const QString said = rig.RunToEnd({QStringLiteral("-SILENTSTART")}, 30000 * tPlaynorRig::kLoadAllowance, status);
    ASSERT_NE(status, -1) << "the player did not end\n" << said.toStdString();
    ExpectToldAndEnded(rig, status, rig.display);
    EXPECT_TRUE(said.contains(rig.display)) << said.toStdString();
}

}  // namespace
