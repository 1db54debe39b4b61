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

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// An X server that answers the first connection as a server with one screen does and refuses
// every later one: the display that the player's check finds, and that is gone by the time the
// application makes its own connection a moment later.
class tOneConnectionDisplay {
public:
    // Takes a display number of 800 to 899 that no server of this machine holds; false when none is
    // free or the socket cannot be made.
    bool Start()
    {
        for (int number = 899; number >= 800; --number) {
            socketPath_ = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            lockPath_ = QStringLiteral("/tmp/.X%1-lock").arg(number);
            if (QFileInfo::exists(socketPath_) || QFileInfo::exists(lockPath_))
                continue;
            QFile lock(lockPath_);
            if (!lock.open(QIODevice::NewOnly | QIODevice::WriteOnly))
                continue;
            lock.write(QByteArray::number(::getpid()).rightJustified(10) + '\n');
            lock.close();
            display_ = QStringLiteral(":%1").arg(number);
            break;
        }
        if (display_.isEmpty())
            return false;
        QDir().mkpath(QStringLiteral("/tmp/.X11-unix"));
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath_);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            return false;
        serving_ = std::thread([this] { Serve(); });
        return true;
    }
    ~tOneConnectionDisplay()
    {
        stop_ = true;
        if (serving_.joinable())
            serving_.join();
        if (listener_ >= 0)
            ::close(listener_);
        QFile::remove(socketPath_);
        QFile::remove(lockPath_);
    }
    const QString& Display() const { return display_; }
    int Connections() const { return connections_; }

private:
    // A successful setup reply (little-endian, as the client's first byte asks): no vendor, no
    // pixmap formats, one screen of 1024 x 768 with no depths.
    static QByteArray SetupReply()
    {
        QByteArray body;
        const auto put = [&body](quint64 value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                body.append(char((value >> (8 * i)) & 0xFF));
        };
        put(0, 4), put(0x00200000, 4), put(0x001FFFFF, 4), put(0, 4);  // release, id base and mask, motion buffer
        put(0, 2), put(0xFFFF, 2), put(1, 1), put(0, 1);                 // vendor, request length, screens, formats
        put(0, 1), put(0, 1), put(32, 1), put(32, 1), put(8, 1), put(255, 1), put(0, 4);
        put(0x100, 4), put(0x20, 4), put(0xFFFFFF, 4), put(0, 4), put(0, 4);  // root, colour map, white, black, masks
        put(1024, 2), put(768, 2), put(270, 2), put(203, 2), put(1, 2), put(1, 2);
        put(0x21, 4), put(0, 1), put(0, 1), put(24, 1), put(0, 1);      // visual, backing, save-unders, depth, depths
        QByteArray reply;
        reply.append(char(1)).append(char(0)).append(char(11)).append(char(0)).append(char(0)).append(char(0));
        reply.append(char((body.size() / 4) & 0xFF)).append(char((body.size() / 4) >> 8));
        return reply + body;
    }
    void Serve()
    {
        int first = -1;
        while (!stop_) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {first, POLLIN, 0}};
            if (::poll(fds, first >= 0 ? 2 : 1, 50) <= 0)
                continue;
            if (first >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
                char bytes[512];
                if (::read(first, bytes, sizeof bytes) <= 0) {
                    ::close(first);
                    first = -2;  // answered and gone: no second
                }
            }
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                if (++connections_ == 1) {
                    // The client's request comes first; the reply follows it.
                    pollfd request{client, POLLIN, 0};
                    char bytes[512];
                    if (::poll(&request, 1, 5000) > 0 && ::read(client, bytes, sizeof bytes) > 0) {
                        const QByteArray reply = SetupReply();
                        if (::write(client, reply.constData(), size_t(reply.size())) == reply.size()) {
                            first = client;
                            continue;
                        }
                    }
                }
                ::close(client);
            }
        }
        if (first >= 0)
            ::close(first);
    }

    QString display_, socketPath_, lockPath_;
    int listener_ = -1;
    std::thread serving_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
};

// The display answers the player's check and refuses the application's own connection right
// after: the player ends as for a display that cannot be opened (its line and exit code 4), not
// by the toolkit's abort.
TEST(PlaynorWithoutDisplay, ADisplayThatRefusesTheApplicationAfterTheCheckEndsThePlayerAsOneThatCannotBeOpened)
{
    tOneConnectionDisplay display;
    if (!display.Start())
        GTEST_SKIP() << "no display number of 800 to 899 is free here";
    tPlaynorRig rig;
    rig.display = display.Display();
    int status = -1;
    const QString said = rig.RunToEnd({QStringLiteral("-SILENTSTART")}, 30000 * tPlaynorRig::kLoadAllowance, status);
    ASSERT_NE(status, -1) << "the player did not end by itself (an abort is no end of its own)\n" << said.toStdString();
    EXPECT_GE(display.Connections(), 2) << "the player made no connection of its own after the check";
    EXPECT_EQ(status, 4) << said.toStdString();
    ExpectToldAndEnded(rig, status, rig.display);
    const QStringList told = ReadLogFiles(rig.home).lines.filter(QStringLiteral("The display \"%1\" cannot be opened (").arg(rig.display));
    EXPECT_EQ(told.size(), 1) << rig.LogDump().toStdString();
}

}  // namespace
