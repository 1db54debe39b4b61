// The blocking socket: SOCKS4/SOCKS4a through a small proxy on loopback, receive and send limits.
#include "core/net/MySockets.h"

#include "platform/settings/Registry.h"
#include "platform/win/Messages.h"
#include "text/ScrambleText.h"
#include "testsupport/servers/LoopbackListener.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <mutex>

using testsupport::LoopbackListener;

namespace {

// Gives the address in network byte order, which the address helpers and PeerAddress work in, so
// results can be compared without swapping bytes.
quint32 Address(const char* dotted)
{
    return ::inet_addr(dotted);
}

// A SOCKS4 proxy that records each request and answers with a fixed reply; when it grants the
// connection it echoes what it then receives.
struct TestProxy {
    // The handler reads one request in wire order: eight fixed bytes, the user id up to its NUL,
    // then a host name only in the SOCKS4a form. The listener is declared last, so the lock and
    // strings its handler uses exist before it starts and outlive it.
    explicit TestProxy(QByteArray replyBytes)
        : reply(std::move(replyBytes)),
          listener([this](int fd, int) {
              QByteArray head(8, '\0');
              if (!LoopbackListener::ReadExact(fd, head.data(), 8))
                  return;
              QByteArray user = LoopbackListener::ReadUntil(fd, '\0');
              QByteArray host;
              // An address of 0.0.0.x with x not zero is SOCKS4a's sign that a host name follows
              // the user id. Reading for a name in the plain form would block, since the client
              // sends nothing more before the reply.
              if (head.mid(4, 3) == QByteArray(3, '\0') && head.at(7) != 0)
                  host = LoopbackListener::ReadUntil(fd, '\0');
              {
                  // The request is recorded before the reply is written, so a test whose Connect
                  // has returned finds it complete.
                  std::lock_guard<std::mutex> g(lock);
                  request = head;
                  // Drops the terminating NUL that was read along with the text.
                  userId = user.chopped(1);
                  hostName = host.isEmpty() ? host : host.chopped(1);
              }
              LoopbackListener::WriteAll(fd, reply);
              // Only a full granting reply (0, 90) opens the echo. With other replies the handler
              // returns at once, which is how the one-byte reply becomes a hang-up. Echoing byte
              // by byte means no amount sent waits for more to arrive.
              if (reply.size() == 8 && reply.at(0) == 0 && reply.at(1) == 90) {
                  char c;
                  while (LoopbackListener::ReadExact(fd, &c, 1))
                      LoopbackListener::WriteAll(fd, QByteArray(1, c));
              }
          })
    {
    }
    QByteArray reply;
    std::mutex lock;
    QByteArray request, userId, hostName;
    LoopbackListener listener;
};

// Builds the eight-byte reply: first byte, result code, two zero port bytes and the address. The
// length of 6 is given because the literal begins with NULs and would otherwise count as empty.
QByteArray Reply(char first, char code)
{
    // Bytes 4 to 7 carry the address the proxy reports: 10.1.2.3.
    return QByteArray(1, first) + QByteArray(1, code) + QByteArray("\x00\x00\x0a\x01\x02\x03", 6);
}

// The proxy settings are shared by the whole process and stored in the registry, so a test that
// turns the proxy on would redirect later connects unless both places are put back.
class SocksTest : public ::testing::Test {
protected:
    // Must run before the socket's Connect. It stores the settings as well as changing them in
    // memory, and returns void because ASSERT_TRUE needs that.
    void UseProxy(quint16 port, const QString& server = QStringLiteral("127.0.0.1"))
    {
        tSocksProxySettings& s = SocksProxySettings();
        s.UseProxy = true;
        s.ProxyServer = server;
        s.ProxyPort = port;
        s.UserID = QStringLiteral("kiosk7");
        ASSERT_TRUE(WriteSocksProxySettings());
    }
    void TearDown() override
    {
        // Resets the copy in memory first, then writes it, so the stored settings go back to the
        // defaults too.
        SocksProxySettings() = tSocksProxySettings();
        WriteSocksProxySettings();
    }
};

}  // namespace

TEST(SocketAddresses, PublicPrivateAndDotted)
{
    struct Case {
        const char* address;
        bool isPublic;
    } cases[] = {{"127.0.0.1", false},   {"127.0.0.2", true},    {"10.200.1.1", false}, {"169.254.3.4", false},
                 {"172.16.0.1", false},  {"172.31.255.255", false}, {"172.32.0.1", true}, {"192.168.1.5", false},
                 {"192.169.0.1", true},  {"8.8.8.8", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsPublicAddress(Address(c.address)), c.isPublic) << c.address;
    EXPECT_TRUE(IsDottedAddress("10.0.0.1"));
    EXPECT_FALSE(IsDottedAddress("1"));
    EXPECT_FALSE(IsDottedAddress("host.name"));
    quint32 a = 0;
    // Blanks around the address are ignored.
    EXPECT_TRUE(ResolveHostAddress("  127.0.0.1 ", a));
    EXPECT_EQ(IPAddressToText(a), "127.0.0.1");
    // The .invalid domain is reserved and never resolves, so this fails without depending on a
    // real name.
    EXPECT_FALSE(ResolveHostAddress("no-such-host.invalid", a));
}

// Runs one exchange per reply and checks the resulting error code and state. The request must be
// the same each time, whatever the answer turns out to be.
TEST_F(SocksTest, RepliesOfTheProxyGiveTheirErrorCodes)
{
    // A reply counts as granted only with first byte 0 and code 90: code 90 after a first byte of
    // 4 still fails. The cut-off reply is expected as kSocksFailed, not as kSocketPeerClosed,
    // because it ends inside the exchange.
    struct Case {
        const char* name;
        QByteArray reply;
        bool ok;
        int error;
    } cases[] = {
        {"granted", Reply(0, 90), true, 0},
        {"refused", Reply(0, 91), false, kSocksRequestRefused},
        {"no identd", Reply(0, 92), false, kSocksFailed},
        {"user id mismatch", Reply(0, 93), false, kSocksUserIdRejected},
        {"unknown reply", Reply(0, 77), false, kSocksFailed},
        {"bad first byte", Reply(4, 90), false, kSocksFailed},
        {"short reply then hang-up", QByteArray("\x00", 1), false, kSocksFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProxy proxy(c.reply);
        UseProxy(proxy.listener.Port());
        tMySocket socket(false, 5);
        // A blocking Connect includes the exchange with the proxy, so its result already reflects
        // the reply.
        EXPECT_EQ(socket.Connect(8080, "93.184.216.34"), c.ok);
        EXPECT_EQ(socket.LastError(), c.error);
        {
            std::lock_guard<std::mutex> g(proxy.lock);
            EXPECT_EQ(proxy.request.toHex(), QByteArray("04011f905db8d822"));
            EXPECT_EQ(proxy.userId, "kiosk7");
            EXPECT_TRUE(proxy.hostName.isEmpty());
        }
        if (c.ok) {
            // A second request would go into the open tunnel and come back echoed, starting with 4
            // where a reply starts with 0.
            EXPECT_TRUE(socket.WaitConnected()) << "the exchange is not repeated";
            EXPECT_TRUE(socket.Connected());
            EXPECT_EQ(IPAddressToText(socket.TargetAddress()), "10.1.2.3");
            EXPECT_EQ(IPAddressToText(socket.PeerAddress()), "10.1.2.3");
            char echo[3] = {};
            ASSERT_TRUE(socket.SendBuffer("abc", 3));
            ASSERT_TRUE(socket.ReceiveBuffer(echo, 3));
            EXPECT_EQ(QByteArray(echo, 3), "abc");
        } else {
            EXPECT_EQ(socket.GetState(), tMySocket::Closed);
        }
    }
}

// The time-out has to cover the connect to the proxy itself, before any SOCKS byte is sent, in
// both kinds of socket.
TEST_F(SocksTest, AProxyThatNeverAnswersTheConnectIsGivenUpAtTheTimeOut)
{
    LoopbackListener off([](int, int) {});
    ASSERT_TRUE(off.StopAnswering());
    UseProxy(off.Port());
    for (const bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "asynchronous" : "blocking");
        tMySocket socket(asynchronous, 2);
        QElapsedTimer t;
        t.start();
        // The target stands only in the request to the proxy; nothing goes to it from here.
        EXPECT_FALSE(socket.Connect(8080, "93.184.216.34") && socket.WaitConnected());
        // Shows that the connect that timed out was the one to the proxy.
        EXPECT_TRUE(socket.UsesProxy());
        EXPECT_EQ(socket.LastError(), ETIMEDOUT);
        // The limit is 2 seconds; 50 ms are allowed for timer rounding below it, and ten seconds
        // above it for a busy machine.
        EXPECT_GE(t.elapsed(), 1950);
        EXPECT_LT(t.elapsed(), 12000);
    }
}

// A target name that cannot be resolved here is no error when a proxy is used: the name is passed
// on for the proxy to resolve.
TEST_F(SocksTest, UnresolvedNameGoesToTheProxy)
{
    TestProxy proxy(Reply(0, 90));
    UseProxy(proxy.listener.Port());
    tMySocket socket(false, 5);
    ASSERT_TRUE(socket.Connect(443, "no-such-host.invalid"));
    std::lock_guard<std::mutex> g(proxy.lock);
    EXPECT_EQ(proxy.request.toHex(), QByteArray("040101bb00000010"));
    EXPECT_EQ(proxy.userId, "kiosk7");
    EXPECT_EQ(proxy.hostName, "no-such-host.invalid");
}

TEST_F(SocksTest, LocalTargetsAndTheDatabaseClientBypassTheProxy)
{
    // This proxy refuses every request, so a connect that went through it by mistake would fail.
    TestProxy proxy(Reply(0, 91));
    LoopbackListener target([](int fd, int) { LoopbackListener::WriteAll(fd, "hi"); });
    UseProxy(proxy.listener.Port());
    // The loopback target is reached directly both with the flag off and with it set.
    for (bool never : {false, true}) {
        tMySocket socket(false, 5);
        socket.SetNeverUseProxy(never);
        ASSERT_TRUE(socket.Connect(target.Port(), "127.0.0.1"));
        EXPECT_FALSE(socket.UsesProxy());
        char hi[2];
        ASSERT_TRUE(socket.ReceiveBuffer(hi, 2));
    }
    // Neither connect even opened a connection to the proxy.
    EXPECT_EQ(proxy.listener.Connections(), 0);

    // Unlike a target's name, the proxy's own name has to be resolved here, so failing to do so
    // ends the connect with kSocketHostNotFound.
    UseProxy(proxy.listener.Port(), QStringLiteral("no-such-proxy.invalid"));
    tMySocket socket(false, 5);
    EXPECT_FALSE(socket.Connect(80, "93.184.216.34"));
    EXPECT_EQ(socket.LastError(), kSocketHostNotFound);
}

TEST_F(SocksTest, SettingsLiveInTheRegistryWithTheUserIdScrambled)
{
    ReadSocksProxySettings();
    EXPECT_FALSE(SocksProxySettings().UseProxy);
    EXPECT_EQ(SocksProxySettings().ProxyPort, 1080) << "a missing port reads as 1080";

    UseProxy(1234, QStringLiteral("proxy.example"));
    // Clears the copy in memory, so the values checked below can only have come from the registry.
    SocksProxySettings() = tSocksProxySettings();
    ReadSocksProxySettings();
    EXPECT_TRUE(SocksProxySettings().UseProxy);
    EXPECT_EQ(SocksProxySettings().ProxyServer, "proxy.example");
    EXPECT_EQ(SocksProxySettings().ProxyPort, 1234);
    EXPECT_EQ(SocksProxySettings().UserID, "kiosk7");

    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Quenlow\\SocketsProxy"));
    const QString stored = reg.ReadString("UserID");
    // The stored text must not contain the user id in the clear, yet must unscramble to it.
    EXPECT_FALSE(stored.contains("kiosk7"));
    EXPECT_EQ(UnscrambleText(stored), "kiosk7");
    // The key was opened for reading only, so it is closed and opened again before a value is
    // deleted.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\SocketsProxy", false));
    ASSERT_TRUE(reg.DeleteValue("Port"));
    ReadSocksProxySettings();
    // With the value gone the port falls back to 1080 and does not keep the 1234 read before.
    EXPECT_EQ(SocksProxySettings().ProxyPort, 1080);
}

TEST(MySocket, PeerCloseAndTimeOuts)
{
    // Sends one byte and returns, which closes the connection while the receive still waits for
    // three of its four bytes.
    LoopbackListener closing([](int fd, int) { LoopbackListener::WriteAll(fd, "x"); });
    // A time-out of 0 sets no limit, so the failure below can only come from the peer's close.
    tMySocket socket(false, 0);
    ASSERT_TRUE(socket.Connect(closing.Port(), "127.0.0.1"));
    char buf[4];
    EXPECT_FALSE(socket.ReceiveBuffer(buf, 4));
    EXPECT_EQ(socket.LastError(), kSocketPeerClosed);
    EXPECT_EQ(socket.GetState(), tMySocket::Closed);
    EXPECT_FALSE(socket.Connected());

    std::atomic<bool> release{false};
    LoopbackListener silent([&](int, int) {
        // Reads nothing and sends nothing until the test is done.
        while (!release)
            QThread::msleep(10);
    });
    tMySocket sender(false, 1);
    ASSERT_TRUE(sender.Connect(silent.Port(), "127.0.0.1"));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(sender.ReceiveBuffer(buf, 1));
    EXPECT_TRUE(sender.TimedOut());
    EXPECT_GE(t.elapsed(), 900);

    // The time-out closed the socket; Recreate makes it usable for another Connect and clears the
    // TimedOut mark.
    ASSERT_TRUE(sender.Recreate());
    EXPECT_FALSE(sender.TimedOut());
    ASSERT_TRUE(sender.Connect(silent.Port(), "127.0.0.1"));
    // 64 MiB is far more than the system's socket buffers hold, so with a peer that reads nothing
    // the send has to stall and run into its time-out.
    const QByteArray lots(64 * 1024 * 1024, 'd');
    t.restart();
    EXPECT_FALSE(sender.SendBuffer(lots.constData(), lots.size()));
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_EQ(sender.GetState(), tMySocket::Closed);
    // Lets the handlers end; they loop until this is set.
    release = true;
}

// Each case sets a time-out, a deadline or both, and the connect must end at the earlier one with
// the same error, mark and state in both kinds of socket.
TEST(MySocket, AConnectThatIsNeverAnsweredEndsAtTheTimeOutOrTheDeadline)
{
    LoopbackListener off([](int, int) {});
    ASSERT_TRUE(off.StopAnswering());
    struct Case {
        const char* name;
        bool asynchronous;
        int timeoutSeconds;
        int deadlineMs;  // 0: none
        bool waitHandler;
    };
    const Case cases[] = {
        {"blocking, time-out", false, 2, 0, false},
        {"blocking, deadline before the time-out", false, 60, 1500, false},
        {"blocking, with work for the waiting thread", false, 2, 0, true},
        {"asynchronous, time-out", true, 2, 0, false},
        {"asynchronous, deadline", true, 0, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tMySocket socket(c.asynchronous, c.timeoutSeconds);
        if (c.deadlineMs > 0)
            socket.SetDeadline(QDeadlineTimer(c.deadlineMs));
        int waits = 0;
        if (c.waitHandler)
            socket.SetWaitHandler([&] { ++waits; });
        // The limit expected to strike: with a 60 second time-out and a 1500 ms deadline it is
        // 1500 ms.
        const int limitMs = c.deadlineMs > 0 ? c.deadlineMs : c.timeoutSeconds * 1000;
        QElapsedTimer t;
        t.start();
        // An asynchronous Connect may return true while still in progress, and its failure then
        // shows in WaitConnected. A blocking one fails in Connect itself.
        const bool connected = socket.Connect(off.Port(), "127.0.0.1") && socket.WaitConnected();
        const qint64 took = t.elapsed();
        EXPECT_FALSE(connected);
        EXPECT_EQ(socket.LastError(), ETIMEDOUT);
        EXPECT_TRUE(socket.TimedOut());
        EXPECT_EQ(socket.GetState(), tMySocket::Closed);
        // Never before the limit; after it, what a loaded machine adds, far from the system's
        // own minutes of retries.
        EXPECT_GE(took, limitMs - 50);
        EXPECT_LT(took, limitMs + 10000);
        if (c.waitHandler) {
            // Twenty calls within 2 seconds mean slices of about 100 ms at most.
            EXPECT_GE(waits, 20) << "the waiting thread's work runs while the connect waits";
        }
    }

    // Answering again, the same blocking socket connects and its reads wait for the peer as before.
    off.AnswerAgain();
    // Answers only after 300 ms, so the read starts with nothing to take and has to wait.
    LoopbackListener later([](int fd, int) {
        QThread::msleep(300);
        LoopbackListener::WriteAll(fd, "late");
    });
    tMySocket socket(false, 5);
    ASSERT_TRUE(socket.Connect(later.Port(), "127.0.0.1"));
    char got[4];
    ASSERT_TRUE(socket.ReceiveBuffer(got, 4));
    EXPECT_EQ(QByteArray(got, 4), "late");
}

TEST(MySocket, ARefusedConnectFailsAtOnceWithTheSystemsReason)
{
    int port = 0;
    {
        // The listener lives only for this block; afterwards its port is known but nothing listens
        // there, and the system refuses the connect.
        LoopbackListener gone([](int, int) {});
        port = gone.Port();
    }
    for (const bool asynchronous : {false, true}) {
        // The time-out of 30 seconds is far above the 5 allowed below, so a refusal handled as a
        // time-out would show.
        tMySocket socket(asynchronous, 30);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(socket.Connect(quint16(port), "127.0.0.1") && socket.WaitConnected());
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_FALSE(socket.TimedOut());
        if (!asynchronous) {
            EXPECT_EQ(socket.LastError(), ECONNREFUSED);
        }
    }
}

// Accepted connections arrive through the notify window, which a blocking socket does not have, so
// Listen fails with that reason.
TEST(MySocket, OnlyAnAsynchronousSocketListens)
{
    tMySocket plain(false, 0);
    EXPECT_FALSE(plain.Listen(0, false, true));
    EXPECT_EQ(plain.LastError(), kSocketNoNotifyWindow);
}

namespace {

// Runs the thread's messages until the condition holds or a few seconds pass.
template <typename Condition>
bool PumpUntil(Condition done)
{
    // The short sleep keeps the loop from spinning when no messages are waiting. The condition is
    // tested once more at the end, so one that came true in the last pass still counts.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace

TEST(MySocket, AsynchronousListenConnectAndAccept)
{
    tMySocket listener(true, 5);
    std::vector<std::unique_ptr<tMySocket>> accepted;
    // The handler receives ownership of the accepted socket; it is moved into the vector to stay
    // open after the call.
    listener.OnAccept = [&](tMySocket* from, std::unique_ptr<tMySocket> socket) {
        EXPECT_EQ(from, &listener);
        accepted.push_back(std::move(socket));
    };
    // Port 0 lets the system choose a free port, which LocalPort then gives. The second argument
    // makes the accepted sockets asynchronous, as checked below.
    ASSERT_TRUE(listener.Listen(0, true, true));
    EXPECT_EQ(listener.GetState(), tMySocket::Listening);

    tMySocket client(true, 5);
    ASSERT_TRUE(client.Connect(listener.LocalPort(), "127.0.0.1"));
    ASSERT_TRUE(client.WaitConnected());
    EXPECT_EQ(client.GetState(), tMySocket::IsConnected);
    // A blocking connect on the listener's own thread does not deadlock: the system completes it
    // from the listen queue before the listener has accepted it.
    tMySocket second(false, 5);
    ASSERT_TRUE(second.Connect(listener.LocalPort(), "127.0.0.1"));
    ASSERT_TRUE(PumpUntil([&] { return accepted.size() == 2; })) << "connections arrive through the notify window";
    // One more round of messages, to show that no connection is delivered twice.
    QCoreApplication::processEvents();
    EXPECT_EQ(accepted.size(), 2u);
    ASSERT_TRUE(accepted[0]->Asynchronous());

    // The client connected first, so the first accepted socket is its other end.
    ASSERT_TRUE(accepted[0]->SendBuffer("hello", 5));
    char got[5];
    ASSERT_TRUE(client.ReceiveBuffer(got, 5));
    EXPECT_EQ(QByteArray(got, 5), "hello");
}

// The peer answers only after the posted message has been handled, and only this thread can handle
// it. ReceiveBuffer therefore succeeds only if it runs the thread's messages while it waits.
TEST(MySocket, AsynchronousWaitsKeepTheThreadsMessagesFlowing)
{
    std::atomic<bool> release{false};
    LoopbackListener late([&](int fd, int) {
        while (!release)
            QThread::msleep(5);
        LoopbackListener::WriteAll(fd, "ok");
    });
    // A plain bool will do, as the window's procedure runs on this thread; release is atomic
    // because the listener's handler reads it on another.
    bool handled = false;
    win::MessageWindow other(QStringLiteral("OtherWindow"), QString(), false,
                             [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
                                 if (msg == win::WM_USER + 5) {
                                     handled = true;
                                     release = true;  // the peer answers only once the message was seen
                                 }
                                 return 0;
                             });
    ASSERT_NE(other.Handle(), 0u);
    tMySocket socket(true, 5);
    ASSERT_TRUE(socket.Connect(late.Port(), "127.0.0.1"));
    ASSERT_TRUE(socket.WaitConnected());
    // Posted after WaitConnected, so that the connect's wait cannot handle it and leave the
    // receive untested.
    win::PostMessage(other.Handle(), win::WM_USER + 5, 0, 0);
    char ok[2];
    ASSERT_TRUE(socket.ReceiveBuffer(ok, 2));
    EXPECT_TRUE(handled);
    release = true;
}

// Here Connect returns before the proxy has answered, and the exchange is finished by the time
// WaitConnected returns true. A repeated request would be echoed and arrive ahead of "xyz".
TEST_F(SocksTest, AsynchronousConnectRunsTheExchangeOnceConnected)
{
    TestProxy proxy(Reply(0, 90));
    UseProxy(proxy.listener.Port());
    tMySocket socket(true, 5);
    ASSERT_TRUE(socket.Connect(8080, "93.184.216.34"));
    ASSERT_TRUE(socket.WaitConnected());
    EXPECT_EQ(IPAddressToText(socket.TargetAddress()), "10.1.2.3");
    ASSERT_TRUE(socket.SendBuffer("xyz", 3));
    char echo[3];
    ASSERT_TRUE(socket.ReceiveBuffer(echo, 3));
    EXPECT_EQ(QByteArray(echo, 3), "xyz") << "one exchange, then the tunnel";
}
