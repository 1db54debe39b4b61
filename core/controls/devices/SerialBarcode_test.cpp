#include "core/controls/devices/SerialBarcode.h"

#include "platform/gui/KeyboardHook.h"
#include "platform/settings/Registry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <arpa/inet.h>
#include <fcntl.h>
#include <termios.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// A reader whose repeat guard runs on a clock the test moves, collecting what reaches the main thread.
struct ReaderFixture : ::testing::Test {
    tSerialBarcodeReader reader;
    QStringList codes;
    std::atomic<quint32> now{1000};

    void SetUp() override
    {
        reader.SetTickSource([this] { return now.load(); });
        reader.OnBarcode = [this](tSerialBarcodeReader* sender, const QString& code) {
            EXPECT_EQ(sender, &reader);
            codes << code;
        };
    }

    // Handles main-thread events until count codes have arrived, or a time limit passes.
    bool WaitForCodes(int count, int limitMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (codes.size() < count && t.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return codes.size() >= count;
    }

    // Lets any late delivery show up (the reader polls its sources every 100 ms).
    void Settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 350) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }
};

struct KeyboardReader : ReaderFixture {
    QWindow window;

    void SetUp() override
    {
        ReaderFixture::SetUp();
        reader.SetMode(tSerialBarcodeReader::ModeKeyboard);
        reader.SetEnabled(true);
    }

    void Type(std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> keys)
    {
        for (const auto& [key, mods] : keys) {
            QKeyEvent press(QEvent::KeyPress, key, mods);
            QCoreApplication::sendEvent(&window, &press);
            QKeyEvent release(QEvent::KeyRelease, key, mods);
            QCoreApplication::sendEvent(&window, &release);
        }
    }
    void Type(const QList<int>& keys)
    {
        for (int k : keys)
            Type({{k, Qt::NoModifier}});
    }
};

TEST(BarcodeKeyTable, KeysGiveTheirCharactersAndOthersClearTheCode)
{
    struct Case { int vk; bool typingBefore; int expected; bool typingAfter; };   // expected -1: nothing
    const Case cases[] = {
        {win::VK_NUMPAD0 + 7, false, '7', true},
        {win::VK_ADD, false, '+', true},
        {win::VK_SEPARATOR, false, '_', true},
        {win::VK_SUBTRACT, false, '-', true},
        {win::VK_DECIMAL, false, '.', true},
        {win::VK_DIVIDE, false, '/', true},
        {'5', false, '5', true},
        {'Q', false, 'Q', true},
        {win::VK_SPACE, false, ' ', true},
        {win::VK_RETURN, true, 13, true},
        {win::VK_RETURN, false, -1, true},
        {win::VK_SHIFT, true, 1, false},
        {win::VK_CONTROL, true, 1, false},
        {win::VK_MULTIPLY, true, 1, false},
        {win::VK_OEM_OTHER, true, 1, false},
    };
    for (const Case& c : cases) {
        bool typing = c.typingBefore;
        const std::optional<QChar> got = BarcodeCharForKey(c.vk, typing);
        SCOPED_TRACE(c.vk);
        if (c.expected < 0)
            EXPECT_FALSE(got.has_value());
        else
            EXPECT_EQ(got.value_or(QChar(0xFFFF)).unicode(), c.expected);
        EXPECT_EQ(typing, c.typingAfter);
    }
}

TEST(BarcodeKeyTable, QtKeysMapToVirtualKeys)
{
    struct Case { int key; Qt::KeyboardModifiers mods; int vk; };
    const Case cases[] = {
        {Qt::Key_3, Qt::KeypadModifier, win::VK_NUMPAD0 + 3},
        {Qt::Key_3, Qt::NoModifier, '3'},
        {Qt::Key_Plus, Qt::KeypadModifier, win::VK_ADD},
        {Qt::Key_Comma, Qt::KeypadModifier, win::VK_SEPARATOR},
        {Qt::Key_Minus, Qt::KeypadModifier, win::VK_SUBTRACT},
        {Qt::Key_Period, Qt::KeypadModifier, win::VK_DECIMAL},
        {Qt::Key_Slash, Qt::KeypadModifier, win::VK_DIVIDE},
        {Qt::Key_Enter, Qt::KeypadModifier, win::VK_RETURN},
        {Qt::Key_Return, Qt::NoModifier, win::VK_RETURN},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_Shift, Qt::ShiftModifier, win::VK_SHIFT},
        {Qt::Key_Minus, Qt::NoModifier, win::VK_OEM_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::VirtualKeyFromQt(c.key, c.mods), c.vk) << c.key;
}

TEST_F(KeyboardReader, TypedCodeIsDeliveredOnceAndRepeatsAreGuardedFor200ms)
{
    const QList<int> scan{Qt::Key_1, Qt::Key_2, Qt::Key_A, Qt::Key_B, Qt::Key_Return};
    Type(scan);
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes, QStringList{"12AB"});

    now += 200;   // exactly the guard: still dropped
    Type(scan);
    Settle();
    EXPECT_EQ(codes.size(), 1);

    now += 1;
    Type(scan);
    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes, (QStringList{"12AB", "12AB"}));
}

TEST_F(KeyboardReader, RepeatGuardSurvivesTheTickCountWrapping)
{
    now = 0xFFFFFFF0u;
    Type({Qt::Key_7, Qt::Key_Return});
    ASSERT_TRUE(WaitForCodes(1));
    now = 50;   // 66 ms later, across the wrap
    Type({Qt::Key_7, Qt::Key_Return});
    Settle();
    EXPECT_EQ(codes.size(), 1);
}

TEST_F(KeyboardReader, ShiftClearsAndDisablingDropsWhatWasTyped)
{
    Type({{Qt::Key_9, Qt::NoModifier}, {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_C, Qt::ShiftModifier},
          {Qt::Key_4, Qt::KeypadModifier}, {Qt::Key_Enter, Qt::KeypadModifier}});
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes, QStringList{"C4"});

    now += 1000;
    reader.SetEnabled(false);
    Type({Qt::Key_5, Qt::Key_Return});
    Settle();
    EXPECT_EQ(codes.size(), 1);

    // A half-typed code does not survive enabling.
    Type({Qt::Key_6});
    reader.SetEnabled(true);
    Type({Qt::Key_8, Qt::Key_Return});
    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes.last(), "8");
}

TEST_F(KeyboardReader, KeysTypedIntoNestedWidgetsCountOnce)
{
    // An ignored key event travels from the focused widget up through its parents; each hop
    // passes the application's filters again, so only the window's own delivery may count.
    QWidget top;
    auto* inner = new QWidget(&top);
    inner->setFocusPolicy(Qt::StrongFocus);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    inner->setFocus();
    for (Qt::Key k : {Qt::Key_4, Qt::Key_2, Qt::Key_Return})
        QTest::keyClick(top.windowHandle(), k);
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes, QStringList{"42"});
}

TEST_F(KeyboardReader, KeysReachOnlyTheReaderInKeyboardMode)
{
    reader.SetMode(tSerialBarcodeReader::ModeNone);
    Type({Qt::Key_1, Qt::Key_Return});
    Settle();
    EXPECT_TRUE(codes.isEmpty());
}

// ---- TCP ----

int ConnectLocal(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct TcpReader : ReaderFixture {
    void SetUp() override
    {
        ReaderFixture::SetUp();
        reader.SetEnabled(true);
        reader.SetMode(tSerialBarcodeReader::ModeTcp);
        ASSERT_TRUE(reader.SetTcpPort(0));
        ASSERT_NE(reader.ListeningPort(), 0);
    }
};

// The local address that the kernel lists for a listening TCP port ("0100007F" for 127.0.0.1).
QByteArray ListeningAddressOf(quint16 port)
{
    QFile tcp("/proc/net/tcp");
    if (!tcp.open(QIODevice::ReadOnly))
        return {};
    const QByteArray suffix = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f[1].endsWith(suffix) && f[3] == "0A")
            return f[1].left(f[1].size() - suffix.size());
    }
    return {};
}

TEST_F(TcpReader, LinesEndedByCrOrLfAreCodesAndEmptyLinesAreIgnored)
{
    EXPECT_EQ(reader.TcpBindAddress(), "127.0.0.1");
    EXPECT_EQ(ListeningAddressOf(reader.ListeningPort()), "0100007F");   // not reachable from outside
    const int fd = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "ABC\r\n", 5), 5);
    ASSERT_TRUE(WaitForCodes(1));
    now += 300;
    ASSERT_EQ(::write(fd, "\n\nX1\r", 5), 5);
    ASSERT_TRUE(WaitForCodes(2));
    now += 300;
    ASSERT_EQ(::write(fd, "Y2\n", 3), 3);
    ASSERT_TRUE(WaitForCodes(3));
    // A GS1 code with its group separators, and one of ISO/IEC 15434 with its record separators
    // and end of transmission, as scanners send them.
    const QByteArray gs1 = "]C101095011015300031714070410AB-123\x1d" "21XYZ";
    const QByteArray iso = "[)>\x1e" "06\x1d" "1PABC\x1e\x04";
    for (const QByteArray& code : {gs1, iso}) {
        now += 300;
        const QByteArray line = code + "\r\n";
        ASSERT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
        ASSERT_TRUE(WaitForCodes(int(codes.size()) + 1)) << code.constData();
    }
    Settle();
    EXPECT_EQ(codes, (QStringList{"ABC", "X1", "Y2", QString::fromLatin1(gs1), QString::fromLatin1(iso)}));
    ::close(fd);
}

TEST_F(TcpReader, CodesFromTwoClientsWithin200msAreGuardedAndDisablingDropsThem)
{
    const int a = ConnectLocal(reader.ListeningPort());
    const int b = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(::write(a, "111\n", 4), 4);
    ASSERT_TRUE(WaitForCodes(1));
    now += 150;
    ASSERT_EQ(::write(b, "222\n", 4), 4);
    Settle();
    EXPECT_EQ(codes, QStringList{"111"});

    now += 1000;
    reader.SetEnabled(false);
    ASSERT_EQ(::write(b, "333\n", 4), 4);
    Settle();
    EXPECT_EQ(codes.size(), 1);
    ::close(a);
    ::close(b);
}

// Sends bytes to the reader from the test's main thread, which also accepts the reader's
// connections: answers how many were sent before the connection broke or time ran out.
qsizetype SendWhileServing(int fd, const QByteArray& bytes, int limitMs = 10000)
{
    qsizetype sent = 0;
    QElapsedTimer writing;
    writing.start();
    while (sent < bytes.size() && writing.elapsed() < limitMs) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return sent;
}

// The reader listens for anyone on the network: what one client sends is bounded, and a client
// within the bounds is still served.
TEST_F(TcpReader, AnOverlongLineIsNoCodeAndTheNextLineIs)
{
    const int fd = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(fd, 0);
    const QByteArray flood = QByteArray(tSerialBarcodeReader::kMaxTcpCodeBytes + 1, 'Z') + "\n" +
                             QByteArray(tSerialBarcodeReader::kMaxTcpLineBytes - 10, 'Y') + "TAIL\nOK1\n";
    ASSERT_EQ(SendWhileServing(fd, flood), flood.size());
    ASSERT_TRUE(WaitForCodes(1));
    Settle();
    EXPECT_EQ(codes, QStringList{"OK1"}) << "the long lines, their tails included, are no codes";
    ::close(fd);
}

// Whether the reader has closed the connection from its side (waiting at most limitMs, handling
// the main thread's events meanwhile).
bool ClosedByReader(int fd, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        // Closed: an end (0), or a reset when the reader let go of bytes it had not read.
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    } while (waited.elapsed() < limitMs);
    return false;
}

// Waits until count texts have come (handling the main thread's events), at most limitMs.
bool WaitForTexts(const QStringList& texts, qsizetype count, int limitMs = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (texts.size() < count && waited.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return texts.size() >= count;
}

// The first bytes of a browser's TLS handshake, as an https:// fetch or a wss:// WebSocket sends
// them: binary, with CR and LF among them.
QByteArray TlsClientHello()
{
    QByteArray hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    for (int i = 0; i < 500; ++i)
        hello += char(i * 37);
    return hello;
}

// A browser that a web page sends to the trigger's port, or a client of another protocol: what it
// sends is no code, nor anything after it (a request body of code lines), and it is disconnected
// at once and told, with its address (also when it has closed its end before the reader reads
// its line); a scanner on another connection is still heard.
TEST_F(TcpReader, AClientThatSpeaksAnotherProtocolIsDisconnectedAndNothingItSentIsACode)
{
    QStringList refused;
    reader.OnRefusedClient = [&](const QString& text) { refused << text; };
    const QString told = QStringLiteral("External trigger: the client at 127.0.0.1 %1, not a code; disconnected");
    const struct {
        QByteArray sent;
        QString what;
    } clients[] = {
        {"POST /B HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nB\r\n", "sent \"POST /B HTTP/1.1\", a web request"},
        {"GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "sent \"GET /chat HTTP/1.1\", a web request"},
        {TlsClientHello() + "B\r\n", "sent a TLS handshake (an https:// or wss:// connection)"},
        {"PROXY TCP4 192.0.2.1 127.0.0.1 56324 19620\r\nB\r\n",
         "sent \"PROXY TCP4 192.0.2.1 127.0.0.1 56324 19620\", a proxy's header"},
        {QByteArray("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c\x7f\x00\x00\x01\x7f\x00\x00\x01\x1f\x90\x23\x28", 28) + "B\r\n",
         "sent a proxy's binary header"},
        {"SSH-2.0-OpenSSH_9.6\r\nB\r\n", "sent \"SSH-2.0-OpenSSH_9.6\", an SSH client's greeting"},
    };
    QStringList expected;
    for (const auto& client : clients) {
        const int fd = ConnectLocal(reader.ListeningPort());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, client.sent.constData(), size_t(client.sent.size())), client.sent.size());
        EXPECT_TRUE(ClosedByReader(fd, 5000)) << client.what.toStdString();
        ::close(fd);
        expected << told.arg(client.what);
        now += 1000;
    }
    // A client that is gone by the time its line is read: its connection has no peer once shut.
    const int gone = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(gone, 0);
    ASSERT_EQ(::write(gone, "GET /gone HTTP/1.1\r\n", 20), 20);
    ::close(gone);
    expected << told.arg(QStringLiteral("sent \"GET /gone HTTP/1.1\", a web request"));
    WaitForTexts(refused, expected.size());
    Settle();
    EXPECT_TRUE(codes.isEmpty()) << codes.join(u'|').toStdString();
    EXPECT_EQ(refused, expected);

    const int scanner = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(scanner, 0);
    ASSERT_EQ(::write(scanner, "B\r\n", 3), 3);
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes, QStringList{"B"});
    ::close(scanner);
}

// A client that streams bytes with no line end sends no codes: it is disconnected once its line
// runs far past a code's bound, with one line.
TEST_F(TcpReader, AClientWhoseLineRunsFarPastTheBoundIsDisconnectedWithOneLine)
{
    QStringList refused;
    reader.OnRefusedClient = [&](const QString& text) { refused << text; };
    const int fd = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(fd, 0);
    // More than the bound, within what the system's buffers take.
    SendWhileServing(fd, QByteArray(4 * tSerialBarcodeReader::kMaxTcpLineBytes, 'Z'));
    EXPECT_TRUE(ClosedByReader(fd, 5000));
    ::close(fd);
    WaitForTexts(refused, 1);
    Settle();
    EXPECT_EQ(refused, QStringList{QStringLiteral("External trigger: the client at 127.0.0.1 sent \"%1...\", a line of more than "
                                                  "%2 bytes, not a code; disconnected")
                                       .arg(QString(80, u'Z'))
                                       .arg(tSerialBarcodeReader::kMaxTcpLineBytes)});
    EXPECT_TRUE(codes.isEmpty());
}

// A web page may loop its WebSockets at the port: the first refusals in a row are told one by
// one, then once that more came; after a scanner's code they are told again.
TEST_F(TcpReader, ARunOfRefusalsIsToldWithinItsBoundAndAgainAfterACode)
{
    QStringList refused;
    reader.OnRefusedClient = [&](const QString& text) { refused << text; };
    const auto knock = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const int fd = ConnectLocal(reader.ListeningPort());
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "GET / HTTP/1.1\r\n", 16), 16);
            EXPECT_TRUE(ClosedByReader(fd, 5000)) << i;
            ::close(fd);
        }
    };
    knock(tRefusalTally::kTold + 10);
    WaitForTexts(refused, tRefusalTally::kTold + 1);
    Settle();
    ASSERT_EQ(refused.size(), tRefusalTally::kTold + 1) << refused.join(u'\n').toStdString();
    EXPECT_EQ(refused.filter(QStringLiteral("sent \"GET / HTTP/1.1\", a web request")).size(), tRefusalTally::kTold);
    EXPECT_EQ(refused.last(), QStringLiteral("External trigger: more clients refused, not logged one by one"));

    const int scanner = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(scanner, 0);
    ASSERT_EQ(::write(scanner, "B\r\n", 3), 3);
    ASSERT_TRUE(WaitForCodes(1));
    ::close(scanner);
    refused.clear();
    knock(2);
    WaitForTexts(refused, 2);
    Settle();
    EXPECT_EQ(refused.size(), 2);
}

// One client costs a small share of a processor whatever it sends: here lines without end, as
// fast as the machine's loopback takes them, for two seconds.
TEST_F(TcpReader, AClientSendingAsFastAsItCanCostsASmallShareOfAProcessor)
{
    const int fd = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(fd, 0);
    // Accepted by the main thread's event loop.
    Settle();
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::thread sender([&] {
        QByteArray lines;
        for (int i = 0; i < 4096; ++i)
            lines += "X\n";
        while (!stop) {
            const ssize_t n = ::send(fd, lines.constData(), size_t(lines.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
    });
    const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = cpu();
    while (wall.elapsed() < 2000)
        QThread::msleep(50);
    const qint64 used = cpu() - cpuBefore;
    const qint64 elapsed = wall.elapsed();
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    EXPECT_GT(sent.load(), 0);
    // A reader taking every byte as it comes keeps a processor busy; its share is a few percent.
    EXPECT_LT(used, elapsed / 4) << used << " ms of processor time in " << elapsed << " ms; " << sent.load() << " bytes sent";
    Settle();
    EXPECT_EQ(codes.size(), 1) << "one code, the rest within the repeat guard";
}

// Clients that connect and say nothing never keep a scanner out: a full house makes room for a
// newcomer by closing the client silent longest, and one silent for minutes is closed anyway.
TEST_F(TcpReader, ClientsThatSaySomethingKeepTheirPlacesAndTheLongestSilentGivesItsPlaceToANewcomer)
{
    const int talker = ConnectLocal(reader.ListeningPort());
    ASSERT_GE(talker, 0);
    std::vector<int> silent;
    for (int i = 0; i < tSerialBarcodeReader::kMaxTcpClients + 4; ++i) {
        now += 1000;   // each connects a second after the one before
        silent.push_back(ConnectLocal(reader.ListeningPort()));
        ASSERT_GE(silent.back(), 0);
        // Accepted on the main thread, one after the other.
        for (int k = 0; k < 4; ++k)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (i == 6) {
            // The first client speaks up: though it came first, it is no longer the one silent
            // longest.
            now += 500;
            ASSERT_EQ(::write(talker, "T1\n", 3), 3);
            ASSERT_TRUE(WaitForCodes(1));
        }
    }
    // Five clients came beyond the sixteen places: the five silent longest have left.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ClosedByReader(silent[size_t(i)], 5000)) << "silent client " << i;
    for (size_t i = 5; i < silent.size(); ++i)
        EXPECT_FALSE(ClosedByReader(silent[i], 0)) << "silent client " << i;
    now += 300;
    ASSERT_EQ(::write(talker, "T2\n", 3), 3);
    ASSERT_TRUE(WaitForCodes(2));
    // The newest is served as well.
    now += 300;
    ASSERT_EQ(::write(silent.back(), "NEW\n", 4), 4);
    ASSERT_TRUE(WaitForCodes(3));
    EXPECT_EQ(codes, (QStringList{"T1", "T2", "NEW"}));

    // Minutes of silence: the silent clients are closed, the one that spoke lately is not.
    now += tSerialBarcodeReader::kTcpSilenceLimitMs - 500;
    ASSERT_EQ(::write(talker, "T3\n", 3), 3);
    ASSERT_TRUE(WaitForCodes(4));
    now += 1000;
    // Each client looks at its silence once a second.
    for (size_t i = 5; i < silent.size(); ++i)
        EXPECT_TRUE(ClosedByReader(silent[i], 5000)) << "silent client " << i;
    EXPECT_FALSE(ClosedByReader(talker, 1500)) << "a client silent for a second only was closed";
    for (int fd : silent)
        ::close(fd);
    ::close(talker);
}

TEST_F(TcpReader, DestroyingTheReaderEndsConnectedClientsPromptly)
{
    auto other = std::make_unique<tSerialBarcodeReader>();
    other->SetMode(tSerialBarcodeReader::ModeTcp);
    ASSERT_TRUE(other->SetTcpPort(0));
    const int fd = ConnectLocal(other->ListeningPort());
    ASSERT_GE(fd, 0);
    QElapsedTimer accepted;   // connections are accepted by the main thread's event loop
    accepted.start();
    while (accepted.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    QElapsedTimer t;
    t.start();
    other.reset();
    // A reader that waited for its clients to go would wait for ever.
    EXPECT_LT(t.elapsed(), 10000);
    ::close(fd);
}

TEST(BarcodeTcp, ListenFailsOutsideTcpModeAndOnABadBindAddress)
{
    tSerialBarcodeReader reader;
    EXPECT_FALSE(reader.SetTcpPort(0));   // mode 0
    reader.SetMode(tSerialBarcodeReader::ModeTcp);
    for (const char* address : {"not-an-address", "192.0.2.7"}) {
        reader.SetTcpBindAddress(address);
        EXPECT_FALSE(reader.SetTcpPort(0)) << address;
        EXPECT_EQ(reader.ListeningPort(), 0);
    }
    reader.SetTcpBindAddress("0.0.0.0");   // a setting may open it to every address
    EXPECT_TRUE(reader.SetTcpPort(0));
    EXPECT_EQ(ListeningAddressOf(reader.ListeningPort()), "00000000");
    reader.SetTcpBindAddress("");
    EXPECT_EQ(reader.TcpBindAddress(), "127.0.0.1");
    EXPECT_TRUE(reader.SetTcpPort(0));
}

// ---- serial port ----

TEST(SerialPortNames, NamesMapToDevicesAndTheSettingOverridesThem)
{
    struct Case { const char* name; const char* device; };
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"}, {"com3:", "/dev/ttyS2"}, {"\\\\.\\COM12", "/dev/ttyS11"},
        {"COM0", ""}, {"LPT1", ""}, {"COM", ""}, {"/dev/ttyS0", ""}, {"COM1:x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SerialDeviceFor(c.name), c.device) << c.name;

    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\SerialPorts", true));
    reg.WriteString("COM3", "/dev/ttyUSB0");
    EXPECT_EQ(platform::SerialDeviceFor("\\\\.\\com3"), "/dev/ttyUSB0");
    EXPECT_EQ(platform::SerialDeviceFor("COM4"), "/dev/ttyS3");
}

struct SerialReader : ReaderFixture {
    int master = -1;

    void SetUp() override
    {
        ReaderFixture::SetUp();
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\SerialPorts", true));
        reg.WriteString("COM7", QString::fromLocal8Bit(::ptsname(master)));
        reg.WriteString("COM8", "/nonexistent/tty");
    }
    void TearDown() override
    {
        if (master >= 0)
            ::close(master);
    }
};

TEST_F(SerialReader, BytesFromThePortAreCollectedIntoCodes)
{
    reader.SetEnabled(true);
    EXPECT_FALSE(reader.SetComPort(7));   // not in serial mode yet: stored only
    reader.SetMode(tSerialBarcodeReader::ModeSerial);
    ASSERT_EQ(reader.ComPort(), 7);

    // CR ends a code, byte 1 clears what came before it, a zero byte ends a code too.
    const QByteArray bytes("9876\r", 5);
    ASSERT_EQ(::write(master, bytes.constData(), bytes.size()), bytes.size());
    ASSERT_TRUE(WaitForCodes(1));
    now += 500;
    const QByteArray more("XX\x01" "42\0", 6);
    ASSERT_EQ(::write(master, more.constData(), more.size()), more.size());
    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes, (QStringList{"9876", "42"}));
}

TEST_F(SerialReader, APortThatCannotOpenAnswersFalse)
{
    reader.SetMode(tSerialBarcodeReader::ModeSerial);
    EXPECT_FALSE(reader.SetComPort(8));
    EXPECT_TRUE(reader.SetComPort(7));
    EXPECT_FALSE(reader.SetComPort(8));   // the previous port is closed first
}

TEST(SerialPortLine, OpensRaw9600Baud8N1)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\SerialPorts", true));
    reg.WriteString("COM2", QString::fromLocal8Bit(::ptsname(master)));

    platform::SerialPort port;
    ASSERT_TRUE(port.Open("COM2"));
    termios t{};
    const int fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(0));
    ::close(fd);

    // Bytes pass unchanged both ways (no CR/LF translation).
    ASSERT_EQ(::write(master, "\r\n\x7f", 3), 3);
    EXPECT_EQ(port.ReadByte(500), 13);
    EXPECT_EQ(port.ReadByte(500), 10);
    EXPECT_EQ(port.ReadByte(500), 0x7f);
    EXPECT_EQ(port.ReadByte(10), -1);
    ASSERT_TRUE(port.Write("ok\r"));
    char back[3] = {};
    ASSERT_EQ(::read(master, back, 3), 3);
    EXPECT_EQ(QByteArray(back, 3), QByteArray("ok\r"));
    ::close(master);
}

}  // namespace
