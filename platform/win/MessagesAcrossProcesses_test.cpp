// Window messages between this test and real second processes (the test peer program).
#include "platform/win/Messages.h"

#include "platform/files/Paths.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/tools/PeerMessages.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace win;

namespace {

// One running peer program with its two windows.
class Peer {
public:
    // Starts the program and waits for its first output line, which carries both window handles.
    // If the start, the wait or the parse fails, the handles stay 0, so each test checks top
    // before using the peer.
    Peer(const QString& cls, const QString& caption)
    {
        m_process.start(testsupport::BinFolder() + "/vln_msgpeer", {QStringLiteral("serve"), cls, caption});
        // Generous bounds: a sanitizer build of the peer on a busy machine takes seconds to start.
        if (!m_process.waitForStarted(30000) || !m_process.waitForReadyRead(30000))
            return;
        // A line such as "HWND 12 13" splits into three words and gives top = 12 and inner = 13; a
        // line of another shape leaves both at 0.
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() == 3 && words[0] == "HWND") {
            top = words[1].toUInt();
            inner = words[2].toUInt();
        }
    }
    // Asks the peer to close through its own message queue first, so the normal end is exercised
    // as well. The kill covers a peer that has not ended within three seconds.
    ~Peer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        PostMessage(top, WM_CLOSE, 0, 0);
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    // SIGKILL gives the peer no chance to run cleanup code. The wait afterwards reaps the child,
    // so its process id no longer names a zombie when the test goes on.
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(3000);
    }
    qint64 pid() const { return m_process.processId(); }
    // Everything the peer wrote to its standard error so far.
    QByteArray errors()
    {
        // Reading drains the pipe, so the text is gathered in m_errors; a caller that counts lines
        // over several calls sees the earlier ones too.
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }

    HWND top = 0;
    HWND inner = 0;

private:
    QProcess m_process;
    QByteArray m_errors;
};

// The frame that travels between processes, as any program of the same user may write it.
struct RawFrame {
    uint32_t kind = 0;  // 1 post, 2 send, 3 reply
    uint32_t flags = 0; // 1 copy data, 4 failed
    uint32_t hwnd = 0;
    uint32_t msg = 0;
    uint64_t id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    int64_t result = 0;
    uint32_t error = 0;
    uint32_t dataLen = 0;
};
// Four 4-byte fields, four 8-byte fields and two 4-byte fields make 16 + 32 + 8 = 56 bytes with no
// padding, so the struct can be sent and received as raw bytes.
static_assert(sizeof(RawFrame) == 56);

// A connection to a peer's socket made by hand, bypassing every check of the sending side.
class RawClient {
public:
    explicit RawClient(qint64 pid)
    {
        const QByteArray path = QFile::encodeName(platform::DesktopFolder() + QStringLiteral("/%1.sock").arg(pid));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; addr was zeroed, so the path stays
        // NUL-terminated.
        std::memcpy(addr.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof addr.sun_path - 1));
        // Close-on-exec keeps the descriptor out of programs started while this client exists.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            // Makes ok() report the failure and keeps the destructor from closing the same
            // descriptor twice.
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // Header and data go out in one call, and a partial send counts as failure. MSG_NOSIGNAL turns
    // a peer that hung up into a false result instead of a SIGPIPE that would end the test
    // program.
    bool write(const RawFrame& frame, const QByteArray& data = {})
    {
        QByteArray bytes(reinterpret_cast<const char*>(&frame), sizeof frame);
        bytes += data;
        return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    // The next reply frame, or false when none comes in time or the peer hung up.
    bool readReply(RawFrame& reply, int timeoutMs)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // A stream socket may deliver the 56 bytes in pieces, so the loop gathers them. The time
        // limit covers the whole reply, not each piece.
        while (got.size() < qsizetype(sizeof reply)) {
            pollfd p{m_fd, POLLIN, 0};
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return false;
            char buffer[sizeof reply];
            // Asks only for the bytes still lacking, so the start of a following frame stays in
            // the socket for the next call.
            const ssize_t n = ::recv(m_fd, buffer, sizeof reply - got.size(), 0);
            if (n <= 0)
                return false;
            got.append(buffer, n);
        }
        std::memcpy(&reply, got.constData(), sizeof reply);
        return true;
    }

private:
    int m_fd = -1;
};

// The asking side's window: keeps the last WM_COPYDATA block and counts broadcasts.
struct Asker {
    // The procedure captures this, so an Asker has to stay where it was built; its MessageWindow
    // member, which cannot be copied, sees to that.
    Asker(const QString& cls = QStringLiteral("Asker"), bool topLevel = true)
        : window(cls, QStringLiteral("asker"), topLevel, [this](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
              if (msg == WM_COPYDATA) {
                  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
                  code = cds->dwData;
                  // The block is copied because the pointer in a WM_COPYDATA message is only good
                  // until the procedure returns.
                  bytes = QByteArray(static_cast<const char*>(cds->lpData), qsizetype(cds->cbData));
                  return 1;
              }
              if (msg == peer::kEcho)
                  return LRESULT(wp) * 2 + lp;
              if (msg == peer::kBump)
                  ++bumps;
              if (msg == peer::kPingDone)
                  pings.append(lp);
              return 0;
          })
    {
    }
    MessageWindow window;
    ULONG_PTR code = 0;
    QByteArray bytes;
    int bumps = 0;
    QList<LPARAM> pings;
};

}  // namespace

TEST(MessagesAcrossProcesses, PostedOrderKeptAndSentMessagesAnswered)
{
    Peer peer(QStringLiteral("PeerClass"), QStringLiteral("Peer One"));
    ASSERT_NE(peer.top, 0u);
    // The peer is expected to answer wParam * 2 + lParam, as Asker does for the same message: 20 *
    // 2 + 2 = 42.
    EXPECT_EQ(SendMessage(peer.top, peer::kEcho, 20, 2), 42);
    EXPECT_EQ(SendMessage(peer.top, peer::kEcho, 0, -5), -5) << "a negative answer crosses intact";
    constexpr int kCount = 500;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(PostMessage(peer.top, peer::kRecord, WPARAM(i), 0));
    // Sent messages overtake posted ones, so ask until the last posted one has arrived.
    LRESULT seen = 0;
    // Waiting through qWaitFor repeats the question until the count reaches 500. A negative answer
    // also ends the wait, so that the comparison below fails at once instead of after five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (seen = SendMessage(peer.top, peer::kReport, 0, 0)) == kCount || seen < 0; }, 5000));
    EXPECT_EQ(seen, kCount);
}

TEST(MessagesAcrossProcesses, CopyDataBytesIntactAndAnsweredBeforeReturn)
{
    Peer peer(QStringLiteral("PeerClass"), QStringLiteral("Peer One"));
    ASSERT_NE(peer.top, 0u);
    Asker asker;
    QByteArray megabyte(1 << 20, Qt::Uninitialized);
    // Fills the block with a pattern in which lost or shifted bytes show up. Byte 1 is 7919 >> 3 =
    // 989, cut to its low eight bits, 0xDD. The product exceeds 32 bits near the end of the block,
    // and unsigned arithmetic wraps there by definition.
    for (int i = 0; i < megabyte.size(); ++i)
        megabyte[i] = char((quint32(i) * 7919u) >> 3);
    // An empty block, a single NUL byte that string handling would lose, and 1 MiB, which is far
    // larger than a frame header.
    const QByteArray cases[] = {QByteArray(), QByteArray("\0", 1), megabyte};
    for (const QByteArray& block : cases) {
        // Without this, the empty block would pass even if nothing came back, because bytes would
        // already be empty or left over from the round before.
        asker.bytes = "stale";
        // The code differs for each block: sizes 0, 1 and 1048576 give 10, 11 and 16, so a code
        // kept from an earlier round is noticed.
        COPYDATASTRUCT cds{ULONG_PTR(block.size() % 97 + 10), DWORD(block.size()), const_cast<char*>(block.constData())};
        // The peer sends the block back to the asker's window before its answer comes.
        DWORD_PTR result = 0;
        EXPECT_EQ(SendMessageTimeout(peer.top, WM_COPYDATA, asker.window.Handle(), LPARAM(&cds), SMTO_NORMAL, 5000, &result), 1);
        // The answer is the size plus one, so even the empty block gives 1, which differs from the
        // 0 that result started with.
        EXPECT_EQ(result, DWORD_PTR(block.size() + 1));
        EXPECT_EQ(asker.code, cds.dwData);
        EXPECT_EQ(asker.bytes.size(), block.size());
        EXPECT_TRUE(asker.bytes == block) << "block of " << block.size() << " bytes";
    }
    // A send made inside the peer's handler to the waiting asker is answered too.
    DWORD_PTR result = 0;
    // No event loop runs here: the asker's window can answer the peer only because this thread
    // serves sent messages while it waits for its own answer.
    EXPECT_EQ(SendMessageTimeout(peer.top, peer::kCallBack, asker.window.Handle(), 21, SMTO_NORMAL, 5000, &result), 1);
    EXPECT_EQ(result, 43u);
}

TEST(MessagesAcrossProcesses, ProgramsSendingToEachOtherNeverDeadlock)
{
    Peer a(QStringLiteral("PeerA"), QStringLiteral("A"));
    Peer b(QStringLiteral("PeerB"), QStringLiteral("B"));
    ASSERT_NE(a.top, 0u);
    ASSERT_NE(b.top, 0u);
    Asker asker;
    constexpr LPARAM kCount = 300;
    // lParam carries two values: the number of pings in the upper 32 bits and the handle to report
    // to in the lower 32. This works because handles fit in 32 bits and LPARAM has 64.
    PostMessage(a.top, peer::kPingStart, b.top, (kCount << 32) | asker.window.Handle());
    PostMessage(b.top, peer::kPingStart, a.top, (kCount << 32) | asker.window.Handle());
    // This process joins in, sending to both while they send to each other.
    int good = 0;
    // Even rounds go to b and odd ones to a. Each answer must be twice its own i, so an answer
    // matched to the wrong request is not counted as good.
    for (int i = 0; i < 100; ++i)
        good += SendMessage(i % 2 ? a.top : b.top, peer::kEcho, i, 0) == 2 * i;
    EXPECT_EQ(good, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asker.pings.size() == 2; }, 10000));
    // Both reports carry 300, so the order in which the two peers finish does not matter.
    EXPECT_EQ(asker.pings, (QList<LPARAM>{kCount, kCount}));
}

TEST(MessagesAcrossProcesses, TimedSendGivesUpAndTheConnectionStaysUsable)
{
    Peer peer(QStringLiteral("PeerClass"), QStringLiteral("Slow"));
    ASSERT_NE(peer.top, 0u);
    const auto start = std::chrono::steady_clock::now();
    // Starts at 99 to show that a failed call sets the result to 0 rather than leaving it alone.
    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeout(peer.top, peer::kSleep, 600, 0, SMTO_ABORTIFHUNG, 150, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    // The bound lies between the 150 ms limit and the 600 ms the peer is asked to sleep, so it
    // fails if the sender waits for the handler to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // The late answer to the abandoned request must not be taken for this one.
    EXPECT_EQ(SendMessageTimeout(peer.top, peer::kEcho, 4, 1, SMTO_NORMAL, 3000, &result), 1);
    EXPECT_EQ(result, 9u);
}

TEST(MessagesAcrossProcesses, RegisteredNamesAndAtomsAreShared)
{
    Peer peer(QStringLiteral("PeerClass"), QStringLiteral("Peer One"));
    ASSERT_NE(peer.top, 0u);
    // One name registered here first, one first by the peer (through the atom that carries it).
    const QString here = QStringLiteral("VORLANE_HELPER_QUIT");
    const UINT mine = RegisterWindowMessage(here);
    // A string pointer means nothing in another process, so the name travels as an atom. The
    // lower-case spelling also checks that registration ignores case.
    const ATOM carrier = GlobalAddAtom(here.toLower());
    EXPECT_EQ(UINT(SendMessage(peer.top, peer::kRegister, 0, carrier)), mine);
    GlobalDeleteAtom(carrier);
    const ATOM other = GlobalAddAtom(QStringLiteral("FEEDORN_ITEM_IMAGE_DESCR"));
    const UINT theirs = UINT(SendMessage(peer.top, peer::kRegister, 0, other));
    EXPECT_GE(theirs, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("FEEDORN_ITEM_IMAGE_DESCR")), theirs);
    EXPECT_NE(theirs, mine);
    GlobalDeleteAtom(other);

    // An atom made here is adopted by the peer, and lives until both let go.
    const QString name = QStringLiteral("Expanded text of the player");
    // The reference count goes 1 here, 2 when the peer adopts the atom, 1 after the delete here
    // and 0 after the peer's drop. The name can be found until that last step, and a second drop
    // then reports failure with 0.
    const ATOM a = GlobalAddAtom(name);
    EXPECT_EQ(ATOM(SendMessage(peer.top, peer::kAtomAdopt, 0, a)), a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom(name), a);
    EXPECT_EQ(SendMessage(peer.top, peer::kAtomDrop, 0, a), 1);
    EXPECT_EQ(GlobalFindAtom(name), 0);
    EXPECT_EQ(SendMessage(peer.top, peer::kAtomDrop, 0, a), 0);
}

TEST(MessagesAcrossProcesses, FindWindowAndBroadcastReachOtherPrograms)
{
    Peer peer(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"));
    ASSERT_NE(peer.top, 0u);
    Asker first(QStringLiteral("Local"));
    Asker second(QStringLiteral("Local"));
    Asker hidden(QStringLiteral("LocalInner"), false);

    // A null string matches anything, and when both are given one window must match both: "asker"
    // exists as a caption here, but on no TMainControl window.
    struct Case {
        QString cls;
        QString caption;
        HWND want;
    } cases[] = {
        {QStringLiteral("TMainControl"), QString(), peer.top},
        {QString(), QStringLiteral("Vorlane Control Screen"), peer.top},
        {QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"), peer.top},
        {QStringLiteral("TMainControl"), QStringLiteral("asker"), 0},
        {QStringLiteral("PeerInner"), QString(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWindow(c.cls, c.caption), c.want) << c.cls.toStdString() << " / " << c.caption.toStdString();
    // The inner window bears the same caption as the top one, so the caption look-up above also
    // shows that inner windows are passed over.
    EXPECT_EQ(GetWindowText(peer.inner), QStringLiteral("Vorlane Control Screen"));

    // One posted and one sent broadcast should give every top-level window two bumps. The posted
    // one needs the event loop, hence the waits that follow.
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, peer::kBump, 0, 0));
    SendMessage(HWND_BROADCAST, peer::kBump, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.bumps == 2 && second.bumps == 2; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SendMessage(peer.top, peer::kCounter, 0, 0) == 2; }, 3000));
    EXPECT_EQ(SendMessage(peer.top, peer::kCounter, 1, 0), 0) << "inner windows are not broadcast to";
    EXPECT_EQ(hidden.bumps, 0);
}

TEST(MessagesAcrossProcesses, KilledProgramsWindowsAreGone)
{
    auto peer = std::make_unique<Peer>(QStringLiteral("Doomed"), QStringLiteral("doomed"));
    ASSERT_NE(peer->top, 0u);
    const HWND top = peer->top;
    const QString socket = platform::DesktopFolder() + QStringLiteral("/%1.sock").arg(peer->pid());
    // Exchanges a message before the kill, so the later failures come from the peer's death and
    // not from a peer that could not be reached to begin with.
    EXPECT_EQ(SendMessage(top, peer::kEcho, 1, 0), 2);
    EXPECT_TRUE(QFile::exists(socket));
    peer->kill();

    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(peer->inner));
    EXPECT_EQ(FindWindow(QStringLiteral("Doomed"), QString()), 0u);
    // The killed peer could not remove its own socket file, so its disappearance shows that the
    // survivors clean up after it.
    EXPECT_FALSE(QFile::exists(socket));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessage(top, peer::kEcho, 1, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessage(top, peer::kEcho, 1, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(MessagesAcrossProcesses, FramesWhoseShapeDoesNotFitTheirMessageAreDropped)
{
    Peer peer(QStringLiteral("PeerClass"), QStringLiteral("Target"));
    ASSERT_NE(peer.top, 0u);
    RawClient raw(peer.pid());
    ASSERT_TRUE(raw.ok());
    // lParam of each is what a careless receiver would take for a COPYDATASTRUCT pointer.
    constexpr int64_t kBogusPointer = 0x4141414141;
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
        uint32_t msg;
        QByteArray data;
    } cases[] = {
        {"sent WM_COPYDATA without the copy-data flag", 2, 0, WM_COPYDATA, {}},
        {"sent WM_COPYDATA without the flag but with bytes", 2, 0, WM_COPYDATA, "abcd"},
        {"copy-data flag on another message", 2, 1, peer::kEcho, "abcd"},
        {"bytes on another message", 2, 0, peer::kEcho, "abcd"},
        {"posted WM_COPYDATA with the flag", 1, 1, WM_COPYDATA, "abcd"},
        {"posted WM_COPYDATA without the flag", 1, 0, WM_COPYDATA, {}},
    };
    uint64_t id = 1000;
    int dropped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawFrame frame;
        frame.kind = c.kind;
        frame.flags = c.flags;
        frame.hwnd = peer.top;
        frame.msg = c.msg;
        frame.id = ++id;
        frame.lParam = kBogusPointer;
        frame.dataLen = uint32_t(c.data.size());
        ASSERT_TRUE(raw.write(frame, c.data));
        // Only a send is answered. For the posted cases the peer's error output is the one sign
        // that the frame was refused.
        if (c.kind == 2) {
            RawFrame reply;
            ASSERT_TRUE(raw.readReply(reply, 5000)) << "the peer answers a dropped send instead of crashing";
            EXPECT_EQ(reply.kind, 3u);
            EXPECT_EQ(reply.id, frame.id);
            EXPECT_EQ(reply.flags & 4u, 4u) << "refused, not delivered";
            EXPECT_EQ(reply.error, ERROR_INVALID_PARAMETER);
        }
        ++dropped;
        // Still alive and serving: a well-formed message through the ordinary path.
        EXPECT_EQ(SendMessageTimeout(peer.top, peer::kEcho, 20, 2, SMTO_NORMAL, 5000, nullptr), 1);
        // The count must match exactly: one line for each refused frame so far, and none for the
        // well-formed echo in between.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.errors().count("Message bus: dropped") == dropped; }, 5000))
            << peer.errors().toStdString();
    }
    // The raw connection itself may still carry a well-formed frame.
    RawFrame echo;
    echo.kind = 2;
    echo.hwnd = peer.top;
    echo.msg = peer::kEcho;
    echo.id = ++id;
    echo.wParam = 4;
    echo.lParam = 1;
    ASSERT_TRUE(raw.write(echo));
    RawFrame reply;
    ASSERT_TRUE(raw.readReply(reply, 5000));
    EXPECT_EQ(reply.flags & 4u, 0u);
    EXPECT_EQ(reply.result, 9);
}
