/*
 * Exercises the message layer inside one process: sending and posting on one thread and between
 * threads, the window table, the atoms, and who may use the desktop folder. The main thread's
 * windows get posted messages only while qWaitFor runs the event loop, but sent ones also while
 * that thread waits in a send. WindowThread supplies windows whose procedures run elsewhere. The
 * error code belongs to the thread and is read straight after the call that failed. The last two
 * tests change owners or modes in the file system, need root, and restore them before checking
 * results.
 */
#include "platform/win/Messages.h"

#include "platform/files/Paths.h"
#include "testsupport/screen/WindowThread.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace win;

namespace {

constexpr UINT kEcho = WM_USER + 1;
// The meaning is up to each test's procedure: in one it makes the receiver send back to the asker,
// in another it starts a run of 200 sends.
constexpr UINT kAskBack = WM_USER + 2;
constexpr UINT kSleep = WM_USER + 3;

using WindowThread = testsupport::WindowThread;

}  // namespace

TEST(MessagesInProcess, SendAnswersAndPostKeepsOrderOnOneThread)
{
    QList<WPARAM> posted;
    MessageWindow w(QStringLiteral("Same"), QStringLiteral("same"), true, [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == kEcho)
            return LRESULT(wp) * 2 + lp;
        if (msg == WM_USER + 9)
            posted.append(wp);
        return 0;
    });
    ASSERT_NE(w.Handle(), 0u);
    // The procedure runs inside the call, as no event loop has run yet: 20 * 2 + 2 = 42.
    EXPECT_EQ(SendMessage(w.Handle(), kEcho, 20, 2), 42);
    for (WPARAM i = 0; i < 50; ++i)
        ASSERT_TRUE(PostMessage(w.Handle(), WM_USER + 9, i, 0));
    EXPECT_TRUE(posted.isEmpty()) << "posted messages wait for the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() == 50; }, 2000));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(posted[i], WPARAM(i));

    // Failures say why.
    COPYDATASTRUCT cds;
    // Refused for its message number alone: a posted block could be gone before the receiver reads
    // it.
    EXPECT_FALSE(PostMessage(w.Handle(), WM_COPYDATA, 0, LPARAM(&cds)));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    EXPECT_EQ(SendMessage(0x7FFFFFF0, kEcho, 1, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // A WM_COPYDATA without a block is turned down before the procedure sees it, with an error of
    // its own although the window exists.
    EXPECT_EQ(SendMessage(w.Handle(), WM_COPYDATA, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The 7 must be overwritten: a failed timed send leaves 0 in the result.
    DWORD_PTR result = 7;
    EXPECT_EQ(SendMessageTimeout(0, kEcho, 0, 0, SMTO_ABORTIFHUNG, 100, &result), 0);
    EXPECT_EQ(result, 0u);
}

// A peer that posts the moment it finds a new window (as a test or a helper waiting for a
// dialog does) reaches it: the window is known to its own process before others can find it.
TEST(MessagesInProcess, APostTheMomentAWindowCanBeFoundIsDelivered)
{
    constexpr UINT kHello = WM_USER + 5;
    int missed = 0;
    // The race is narrow, so it is tried up to 150 times; the first lost message ends the loop.
    for (int round = 0; round < 150 && missed == 0; ++round) {
        // A new class name for each round keeps the look-up from matching a window of an earlier
        // one.
        const QString className = QStringLiteral("Fresh%1").arg(round);
        std::atomic<bool> stop{false};
        // Spins on the look-up from before the window exists, so that its post falls as close as
        // possible to the moment the window enters the table. The stop flag ends the thread if it
        // finds nothing.
        std::thread peer([&] {
            while (!stop.load()) {
                if (const HWND found = FindWindow(className, QString())) {
                    PostMessage(found, kHello, 0, 0);
                    return;
                }
            }
        });
        // A plain int is enough: the procedure runs on this thread, from the event loop inside
        // qWaitFor.
        int got = 0;
        {
            MessageWindow w(className, QStringLiteral("fresh"), true, [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
                got += msg == kHello;
                return 0;
            });
            // Must not be an ASSERT: returning here would destroy a thread that has not been
            // joined, which terminates the program.
            EXPECT_NE(w.Handle(), 0u);
            missed += !QTest::qWaitFor([&] { return got > 0; }, 1000);
        }
        stop = true;
        peer.join();
    }
    EXPECT_EQ(missed, 0) << "a post to a window found at once was lost";
}

TEST(MessagesInProcess, CrossThreadSendServesCallBackAndCopiesBlock)
{
    QByteArray received;
    MessageWindow mine(QStringLiteral("Main"), QStringLiteral("main"), true, [&](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
        if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            received = QByteArray(static_cast<const char*>(cds->lpData), cds->cbData);
            return 1;
        }
        return msg == kEcho ? 5 : 0;
    });
    WindowThread worker(QStringLiteral("WorkerClass"), QStringLiteral("worker"), [](HWND self, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == kAskBack) {
            // Answer by sending to the asker while it still waits, as the feed helper does.
            const QByteArray text("answer");
            COPYDATASTRUCT cds{11, DWORD(text.size()), const_cast<char*>(text.data())};
            // The asker's window answers 1 to the block and 5 to the echo, which makes the 6
            // expected below. Both sends reach a thread that is itself blocked in SendMessage.
            return SendMessage(HWND(wp), WM_COPYDATA, self, LPARAM(&cds)) + SendMessage(HWND(wp), kEcho, 0, 0);
        }
        if (msg == WM_COPYDATA)
            return reinterpret_cast<const COPYDATASTRUCT*>(lp)->cbData;
        if (msg == kSleep) {
            QThread::msleep(wp);
            return 1;
        }
        return 0;
    });
    // The main thread runs no event loop here; it answers the worker's two messages from within
    // this wait.
    EXPECT_EQ(SendMessage(worker.Handle(), kAskBack, mine.Handle(), 0), 6);
    EXPECT_EQ(received, QByteArray("answer"));

    QByteArray block(3000, 'x');
    COPYDATASTRUCT cds{1, DWORD(block.size()), block.data()};
    EXPECT_EQ(SendMessage(worker.Handle(), WM_COPYDATA, mine.Handle(), LPARAM(&cds)), 3000);

    // A busy receiver makes a timed send fail in time; the late answer harms nothing.
    const auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeout(worker.Handle(), kSleep, 400, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // The bound lies between the 100 ms limit and the 400 ms sleep, so waiting for the handler to
    // finish would fail it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
    // Sent while the worker is still asleep. The abandoned request will answer 1, so the 6 shows
    // that this call received its own answer.
    EXPECT_EQ(SendMessageTimeout(worker.Handle(), kAskBack, mine.Handle(), 0, SMTO_NORMAL, 5000, &result), 1);
    EXPECT_EQ(result, 6u);
}

TEST(MessagesInProcess, AbortIfHungGivesUpAtOnceOnAStuckThread)
{
    // Shortens the five seconds after which a waiting message marks its thread as hung, so the
    // test need not last that long.
    detail::SetHungThresholdMs(100);
    WindowThread worker(QStringLiteral("WorkerClass"), QStringLiteral("worker"), [](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == kSleep)
            QThread::msleep(wp);
        return 1;
    });
    PostMessage(worker.Handle(), kSleep, 700, 0);
    // Gives the worker time to take the first message and enter its sleep, so that the next one is
    // left waiting in the queue.
    QThread::msleep(50);
    PostMessage(worker.Handle(), WM_NULL, 0, 0);  // waits behind the sleep
    // The second message has now waited about 200 ms, beyond the threshold of 100, while the
    // worker still has some 450 ms of its 700 to sleep.
    QThread::msleep(200);
    const auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeout(worker.Handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result), 0);
    // Under 100 ms rules out both the 2000 ms limit and the end of the sleep as the reason for
    // returning.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // Without the flag the sender waits for the thread to come back.
    EXPECT_EQ(SendMessageTimeout(worker.Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result), 1);
}

TEST(MessagesInProcess, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    // Atomic because both worker threads add to it while the main thread reads it.
    std::atomic<int> counter{0};
    // Each, when asked, sends 200 messages to the other while the other does the same.
    auto pinger = [&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == kAskBack) {
            int good = 0;
            // While one thread waits for an answer it must serve the other's echo, or both would
            // block. The echo sends nothing itself, so the calls do not nest without end.
            for (int i = 0; i < 200; ++i)
                good += SendMessage(HWND(wp), kEcho, i, 0) == 2 * i;
            counter += good;
        }
        return msg == kEcho ? LRESULT(wp) * 2 : 0;
    };
    WindowThread a(QStringLiteral("WorkerClass"), QStringLiteral("a"), pinger);
    WindowThread b(QStringLiteral("WorkerClass"), QStringLiteral("b"), pinger);
    PostMessage(a.Handle(), kAskBack, b.Handle(), 0);
    PostMessage(b.Handle(), kAskBack, a.Handle(), 0);
    // Each side adds its 200 right answers once, at the end of its run; a total below 400 means a
    // wrong answer or a run that has not finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter == 400; }, 10000)) << counter;
}

TEST(WindowTable, FindEnumerateAndRenameWindows)
{
    // The order of creation matters: a later window lies above an earlier one, and both the
    // look-up and the enumeration go from the top down.
    MessageWindow first(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"), true);
    MessageWindow second(QStringLiteral("TMainControl"), QStringLiteral("Other"), true);
    MessageWindow inner(QStringLiteral("Inner"), QStringLiteral("Hidden"), false);
    MessageWindow empty(QStringLiteral("Blank"), QStringLiteral(""), true);

    // A null string matches anything, while an empty caption matches only a window whose caption
    // is empty. Names are compared without regard to case.
    struct Case {
        QString cls;
        QString caption;
        HWND want;
    } cases[] = {
        {QStringLiteral("TMainControl"), QString(), second.Handle()},  // the topmost of its class
        {QStringLiteral("tmaincontrol"), QStringLiteral("vorlane control screen"), first.Handle()},
        {QString(), QStringLiteral("Vorlane Control Screen"), first.Handle()},
        {QStringLiteral("TMainControl"), QStringLiteral("Hidden"), 0},
        {QStringLiteral("Inner"), QString(), 0},  // not top-level
        {QString(), QStringLiteral(""), empty.Handle()},
        {QStringLiteral("Missing"), QString(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWindow(c.cls, c.caption), c.want) << c.cls.toStdString() << " / " << c.caption.toStdString();

    QList<HWND> order;
    // Returning true asks for the next window. The inner window is absent from the expected list
    // because only top-level ones are enumerated.
    EnumWindows([&](HWND h) {
        order.append(h);
        return true;
    });
    EXPECT_EQ(order, (QList<HWND>{empty.Handle(), second.Handle(), first.Handle()}));

    EXPECT_TRUE(SetWindowText(second.Handle(), QStringLiteral("Renamed")));
    EXPECT_EQ(second.Caption(), QStringLiteral("Renamed"));
    EXPECT_EQ(GetClassName(inner.Handle()), QStringLiteral("Inner"));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(first.Handle(), &pid), 0u);
    EXPECT_EQ(pid, DWORD(::getpid()));

    // The handle outlives its window, to show that the destructor takes the window out of both the
    // table and the message delivery.
    HWND gone = 0;
    {
        MessageWindow brief(QStringLiteral("Brief"), QStringLiteral("brief"), true);
        gone = brief.Handle();
        EXPECT_TRUE(IsWindow(gone));
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(FindWindow(QStringLiteral("Brief"), QString()), 0u);
    EXPECT_EQ(SendMessage(gone, kEcho, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Atoms, ReferenceCountedCaseInsensitiveNames)
{
    const ATOM a = GlobalAddAtom(QStringLiteral("Feed Text"));
    ASSERT_GE(a, 0xC000);
    // Adds a second reference to the same atom, so two deletes are needed below. The spelling of
    // the first add is the one that is kept.
    EXPECT_EQ(GlobalAddAtom(QStringLiteral("FEED TEXT")), a);
    EXPECT_EQ(GlobalFindAtom(QStringLiteral("feed text")), a);
    EXPECT_EQ(GlobalGetAtomName(a), QStringLiteral("Feed Text"));
    const ATOM b = GlobalAddAtom(QStringLiteral("Another"));
    EXPECT_NE(b, a);

    // A successful delete returns 0, and a failed one returns the atom it was given.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom(QStringLiteral("Feed Text")), a) << "one reference is left";
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom(QStringLiteral("Feed Text")), 0);
    EXPECT_EQ(GlobalGetAtomName(a), QString());
    EXPECT_EQ(GlobalDeleteAtom(a), a) << "deleting a freed atom fails";
    EXPECT_EQ(GlobalGetAtomName(b), QStringLiteral("Another"));

    // Names of the form "#n" stand for the number itself, from 1 up to 0xBFFF, and find the same
    // value without being added. The longest name accepted has 255 characters.
    struct Case {
        QString name;
        ATOM want;
    } cases[] = {
        {QStringLiteral("#123"), 123},
        {QStringLiteral("#0"), 0},
        {QStringLiteral("#49152"), 0},  // 0xC000 is beyond the integer atoms
        {QString(), 0},
        {QString(256, 'x'), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalAddAtom(c.name), c.want) << c.name.toStdString();
        EXPECT_EQ(GlobalFindAtom(c.name), c.want) << c.name.toStdString();
    }
    EXPECT_EQ(GlobalGetAtomName(123), QStringLiteral("#123"));
    EXPECT_NE(GlobalAddAtom(QString(255, 'y')), 0);
}

TEST(Atoms, RegisteredMessagesAreStableAndDistinct)
{
    const UINT quit = RegisterWindowMessage(QStringLiteral("FEEDORN_QUIT"));
    // Registered messages lie from 0xC000 to 0xFFFF, clear of the WM_USER numbers used in these
    // tests; 0 reports failure.
    EXPECT_GE(quit, 0xC000u);
    EXPECT_LE(quit, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("feedorn_quit")), quit);
    EXPECT_NE(RegisterWindowMessage(QStringLiteral("FEEDORN_SHOW")), quit);
    EXPECT_EQ(RegisterWindowMessage(QString()), 0u);
}

TEST(DesktopAccess, OnlyTheSameUserIsServed)
{
    EXPECT_TRUE(detail::IsSameUser(::geteuid()));
    EXPECT_FALSE(detail::IsSameUser(::geteuid() + 1));
    int pair[2];
    // Both ends belong to this process, so the credentials read from either are its own.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(detail::PeerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    // When the credentials cannot be read, the answer is no, so a failed look-up does not let a
    // connection in.
    EXPECT_FALSE(detail::PeerIsSameUser(-1));

    QDir desktop(platform::DesktopFolder());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(desktop.path()).constData(), &st), 0);
    // The mask drops the file type bits; 0700 leaves the folder open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A process of another user that gets as far as the socket is still turned away.
TEST(DesktopAccess, ConnectionFromAnotherUserIsClosed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    // Creating a window starts the bus, and with it the socket that the probes connect to.
    MessageWindow w(QStringLiteral("Guarded"), QStringLiteral("guarded"), true);
    ASSERT_NE(w.Handle(), 0u);
    const QByteArray folder = QFile::encodeName(platform::DesktopFolder());
    const QByteArray path = folder + "/" + QByteArray::number(::getpid()) + ".sock";
    // Open the way on the file system so that only the credential check stands.
    const QByteArray parent = QFile::encodeName(QFileInfo(platform::DesktopFolder()).absolutePath());
    // Keeps the parent's mode so that it can be put back. Reaching the socket takes search
    // permission on both folders, which 0711 gives, and write permission on the socket file.
    struct stat parentStat {};
    ::stat(parent.constData(), &parentStat);
    ::chmod(parent.constData(), 0711);
    ::chmod(folder.constData(), 0711);
    ::chmod(path.constData(), 0666);
    // Runs one connection attempt in a child process and returns its exit code: 10 or 11 when the
    // setup failed, otherwise whether the connection was closed. This thread sits in waitpid
    // meanwhile, so the closing has to come from another thread.
    auto probe = [&](bool otherUser) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Giving up root cannot be undone, which is one reason for the child; _exit leaves it
            // without running the test program's own cleanup.
            if (otherUser && ::setuid(65534) != 0)
                ::_exit(10);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.constData(), path.size());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                ::_exit(11);
            // 300000 microseconds are 300 ms. When they run out, recv returns -1, whereas a
            // connection closed by the other end gives 0.
            timeval tv{0, 300000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char c;
            const ssize_t n = ::recv(fd, &c, 1, 0);
            ::_exit(n == 0 ? 0 : 1);  // 0: closed by the server, 1: still open after 300 ms
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const int stranger = probe(true);
    // The control case: with the same file modes, a process of the same user must still be
    // connected after the wait, so the stranger was turned away for its user and not for some
    // other reason.
    const int same = probe(false);
    ::chmod(path.constData(), 0600);
    ::chmod(folder.constData(), 0700);
    ::chmod(parent.constData(), parentStat.st_mode & 07777);
    EXPECT_EQ(stranger, 0);
    EXPECT_EQ(same, 1);
}

// A desktop folder that another user made (say, planted under /tmp first) is neither served on
// nor read from.
TEST(DesktopAccess, DesktopOfAnotherUserIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the folder to another user";
    const QByteArray folder = QFile::encodeName(platform::DesktopFolder());
    ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
    MessageWindow w(QStringLiteral("Planted"), QStringLiteral("planted"), true);
    // The three results are only stored here and checked once the folder has its owner back, so a
    // failed check does not leave it in foreign hands for later tests.
    const HWND handle = w.Handle();
    const ATOM atom = GlobalAddAtom(QStringLiteral("planted"));
    const UINT message = RegisterWindowMessage(QStringLiteral("planted"));
    ::chown(folder.constData(), ::geteuid(), ::getegid());
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(atom, 0);
    EXPECT_EQ(message, 0u);
}
