// The real player's network trigger against what is no scanner: clients that open secure
// connections to the trigger's port and loop web requests at it, and clients that stream bytes
// with no line end. None of it is a code, the log tells it within its bound, the
// player spends a small share of a processor on it, and a scanner's code still changes the page.
#include "e2e/PlaynorRig.h"

#include "core/net/OtherProtocol.h"

#include "testsupport/env/ProcessTable.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;

class PlaynorTriggerE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.UseRunSettings();
        trigger = FreePort();
        ASSERT_NE(trigger, 0);
        rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");   // TCP/IP
        rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    }
    void TearDown() override { rig.StopPlayers(); }

    bool Shown(const QString& key, int timeoutMs)
    {
        return tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(key); }, timeoutMs);
    }
    // Scans a code until its page is shown: a code that reaches the trigger while a page change
    // is under way is not taken, as a scanner's would not be.
    bool ScanUntilShown(const QByteArray& code)
    {
        return tPlaynorRig::WaitFor(
            [&] {
                SendTrigger(trigger, code);
                return tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QString::fromLatin1(code)); }, 1500);
            },
            30000);
    }
    // The trigger's refusals told so far, or since the last line with the text after.
    QStringList Refused(const QString& after = {}) const
    {
        QStringList refused;
        for (const auto& line : rig.Log()) {
            if (!after.isEmpty() && line.text == after)
                refused.clear();
            else if (line.code == 902 && line.text.startsWith(QLatin1String("External trigger: ")))
                refused << line.text;
        }
        return refused;
    }

    tPlaynorRig rig;
    quint16 trigger = 0;
};

// Clients that speak another protocol to the trigger's port, as a browser's wss:// WebSocket or
// https:// fetch does (a TLS handshake), are refused as no code. Then a client that opens a web
// request to the port again and again: its requests are told one by one up to the bound, then
// once that more came. A scanner's code still changes the page. (No page of the player reaches the
// port itself: the web page tests hold that.)
TEST_F(PlaynorTriggerE2E, SecureAndLoopingWebRequestsAreNoCodesAndAreToldWithinTheBound)
{
    const int project = rig.MakeProject(1, QStringLiteral("FIRST"));
    ASSERT_GT(project, 0);
    for (const char* key : {"FIRST", "LOOP", "AFTER"})
        ASSERT_GT(rig.MakePage(project, QString::fromLatin1(key), 0x400000, 120), 0);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(Shown(QStringLiteral("FIRST"), 30000)) << rig.LogDump().toStdString();

    const QString tls = QStringLiteral("External trigger: the client at 127.0.0.1 sent a TLS handshake (an https:// or wss:// "
                                       "connection), not a code; disconnected");
    for (int client = 0; client < 2; ++client)
        EXPECT_TRUE(playnor_rig::SendAsClient(trigger, playnor_rig::TlsClientHello())) << "the TLS client was not disconnected";
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Refused().count(tls) >= 2; }, 20000)) << rig.LogDump().toStdString();
    // Anything taken as a code would have been scanned (458) and shown or refused as a page.
    QThread::msleep(1000);
    EXPECT_TRUE(rig.Texts(458).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown(), QStringList{"FIRST"}) << rig.LogDump().toStdString();

    ASSERT_TRUE(ScanUntilShown("LOOP")) << rig.LogDump().toStdString();
    const QString more = QStringLiteral("External trigger: more clients refused, not logged one by one");
    const QByteArray request = "GET /loop HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n";
    for (int client = 0; client < 3 * tRefusalTally::kTold; ++client)
        playnor_rig::SendAsClient(trigger, request);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Refused(QStringLiteral("Barcode LOOP Scanned")).contains(more); }, 30000))
        << rig.LogDump().toStdString();
    const QStringList refused = Refused(QStringLiteral("Barcode LOOP Scanned"));
    EXPECT_EQ(refused.filter(QStringLiteral("sent \"GET /loop HTTP/1.1\", a web request, not a code")).size(),
              tRefusalTally::kTold)
        << refused.join(u'\n').toStdString();
    EXPECT_EQ(refused.count(more), 1) << refused.join(u'\n').toStdString();
    EXPECT_EQ(refused.size(), tRefusalTally::kTold + 1) << refused.join(u'\n').toStdString();
    EXPECT_EQ(rig.Texts(458).filter(QStringLiteral("LOOP")).size(), rig.Texts(458).size()) << rig.LogDump().toStdString();

    ASSERT_TRUE(ScanUntilShown("AFTER")) << rig.LogDump().toStdString();
}

// Processor time the process has used so far, in clock ticks.
qint64 TicksOf(qint64 pid)
{
    const auto table = testsupport::ReadProcessTable();
    const auto it = table.find(pid);
    return it == table.end() ? -1 : it->second.ticks;
}

// Clients that stream bytes with no line end, as fast as the loopback takes them, reconnecting
// whenever the player lets them go: the player spends a small share of a processor on them, tells
// their disconnections within the bound, and a scanner's code still changes the page.
TEST_F(PlaynorTriggerE2E, ClientsStreamingBytesWithNoLineEndCostThePlayerASmallShareOfAProcessor)
{
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 120), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 120), 0);
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);
    ASSERT_TRUE(Shown(QStringLiteral("A"), 30000)) << rig.LogDump().toStdString();
    // The trigger listens once a code is taken.
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            SendTrigger(trigger, "A");
            return tPlaynorRig::WaitFor([&] { return !rig.Texts(458).isEmpty(); }, 1500);
        },
        15000))
        << rig.LogDump().toStdString();

    const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));
    constexpr int kSeconds = 5;
    const qint64 idleStart = TicksOf(player);
    QThread::msleep(kSeconds * 1000);
    const qint64 idle = TicksOf(player) - idleStart;

    constexpr int kClients = 4;
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::atomic<int> connections{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            const QByteArray bytes(64 * 1024, 'Z');
            while (!stop) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in sa{};
                sa.sin_family = AF_INET;
                sa.sin_port = htons(trigger);
                sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const timeval limit{0, 200000};   // so that a stop is seen
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
                    ++connections;
                    while (!stop) {
                        const ssize_t n = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
                        if (n > 0)
                            sent += n;
                        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                            break;
                    }
                } else {
                    QThread::msleep(10);
                }
                ::close(fd);
            }
        });
    }
    const qint64 busyStart = TicksOf(player);
    QThread::msleep(kSeconds * 1000);
    const qint64 busy = TicksOf(player) - busyStart;
    stop = true;
    for (std::thread& t : clients)
        t.join();

    // A reader that takes every byte as it comes keeps a processor busy for each client; the bound
    // allows the player a quarter of one for all of them together, beside what it spent idle.
    const double idleShare = double(idle) / ticksPerSecond / kSeconds;
    const double busyShare = double(busy) / ticksPerSecond / kSeconds;
    EXPECT_LT(busyShare, idleShare + 0.25) << "idle " << idleShare << ", with " << kClients << " clients streaming "
                                           << busyShare << " of a processor; " << sent.load() << " bytes sent over "
                                           << connections.load() << " connections";
    // The player let the streaming clients go, many times over, and told the first of them.
    EXPECT_GT(connections.load(), tRefusalTally::kTold + kClients);
    const QStringList refused = Refused();
    EXPECT_EQ(refused.filter(QStringLiteral(", a line of more than 16384 bytes, not a code; disconnected")).size(),
              tRefusalTally::kTold)
        << refused.join(u'\n').toStdString();
    EXPECT_EQ(refused.size(), tRefusalTally::kTold + 1) << refused.join(u'\n').toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            SendTrigger(trigger, "B");
            return tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("B")); }, 1500);
        },
        15000))
        << rig.LogDump().toStdString();
}

}  // namespace
