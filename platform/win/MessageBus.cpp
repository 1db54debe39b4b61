/*
 * Carries window messages between threads and between processes, over one Unix socket per process.
 * Every window belongs to the thread that registered it, and a message from elsewhere goes into
 * that thread's ThreadQueue, which a Qt event or a waiting send then empties. A send to another
 * process travels as a frame to the owner's socket, where the Bus thread queues it; the window's
 * thread runs the procedure and writes the reply itself. While a thread waits for an answer it
 * goes on serving messages sent to it, so two threads that send to each other do not block.
 * Bus::Start must succeed before other processes can reach this one; sends inside the process need
 * only the window's registration.
 */
#include "platform/win/MessageBus.h"

#include "platform/files/Paths.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/SharedFile.h"
#include "platform/win/WindowTable.h"

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <QFile>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace win {

namespace detail {

// The one way into a window's procedure; nothing a procedure throws may reach the event loop.
struct Dispatcher {
    static LRESULT Call(MessageWindow* window, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        try {
            return window->WndProc(msg, wParam, lParam);
        } catch (...) {
            // The send still counts as carried out: the sender gets a successful reply whose
            // result is 0.
            return 0;
        }
    }
};

}  // namespace detail

namespace {

// The send and post functions below write this only when they fail, so after a success it still
// holds an older error.
thread_local DWORD tlsLastError = ERROR_SUCCESS;
// What this thread's message loop does after each posted message it dispatched.
thread_local std::function<void(HWND, UINT, WPARAM, LPARAM)> tlsAfterDispatch;
// How long a waiting sender, or a thread that just answered another process, keeps looking for
// the next frame before it sleeps.
constexpr int kSpinMicros = 30;
constexpr int kLingerMicros = 30;
// Age in milliseconds at which a waiting message marks its thread as hung; one value for the whole
// process.
std::atomic<int> hungThresholdMs{5000};

// The steady clock keeps deadlines and message ages right when the wall clock is set. Values mean
// something only within this process and are not put into frames.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds left until deadline (-1: none) for poll().
int remainingMs(qint64 deadline)
{
    // Any negative deadline means wait without end, which poll() expresses as -1.
    if (deadline < 0)
        return -1;
    const qint64 left = deadline - nowMs();
    // A passed deadline gives 0, which callers read as timed out. The cap keeps a long wait inside
    // the int that poll() takes.
    return left <= 0 ? 0 : int(std::min<qint64>(left, 1 << 30));
}

// ---------------------------------------------------------------------------------------------
// Wire frames: a fixed header and, for WM_COPYDATA, the bytes of the block.

enum FrameKind : uint32_t { kPost = 1, kSend = 2, kReply = 3 };
// The first two go with requests, kFlagFailed with replies.
enum FrameFlag : uint32_t { kFlagCopyData = 1, kFlagAbortIfHung = 2, kFlagFailed = 4 };

// Sent as raw memory, which works because both ends run on one machine and share its byte order.
// Both processes must agree on the layout, so a changed field breaks talk with a process built
// before the change.
struct FrameHeader {
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t hwnd = 0;
    uint32_t msg = 0;
    uint64_t id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;  // dwData for WM_COPYDATA
    int64_t result = 0;
    uint32_t error = 0;
    // Bytes that follow this header; a frame is 56 + dataLen bytes long.
    uint32_t dataLen = 0;
};
// Four 4-byte fields, four 8-byte fields and two more of 4 bytes: 16 + 32 + 8 = 56, with no
// padding between them.
static_assert(sizeof(FrameHeader) == 56, "frame header layout");

// Larger blocks are refused before anything is allocated for them.
constexpr uint32_t kMaxFrameData = 256u << 20;

// A fresh Reply is a failure for a missing window; dispatchSent relies on that when the window
// went away while its message was queued.
struct Reply {
    bool ok = false;
    DWORD error = ERROR_INVALID_WINDOW_HANDLE;
    LRESULT result = 0;
};

Reply failure(DWORD error)
{
    Reply r;
    r.error = error;
    return r;
}

// Owns the descriptor and closes it with the last reference. A queued SentItem holds one, so the
// number cannot be reused for another socket while a reply is still due on it.
struct Connection {
    explicit Connection(int f) : fd(f) {}
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    std::mutex writeMutex;  // replies to one connection come from several threads
    QByteArray in;          // read, not yet parsed
    // Once set, nothing more is written here. On accepted connections writeMutex guards it, since
    // window threads set it as well as the bus thread.
    bool broken = false;
    // Only on connections this process opened, each used by one thread:
    std::unordered_map<uint64_t, Reply> replies;
    std::set<uint64_t> abandoned;  // timed out; their late replies are dropped
};

// Writes header and data as one run of bytes, waiting for room until the deadline. After false,
// part of a frame may be out, so the caller has to give the connection up. Callers that share a
// connection hold its writeMutex, or frames would mix.
bool writeAll(int fd, const FrameHeader& header, const void* data, size_t len, qint64 deadline)
{
    const char* parts[2] = {reinterpret_cast<const char*>(&header), static_cast<const char*>(data)};
    size_t sizes[2] = {sizeof header, len};
    int part = 0;
    size_t offset = 0;
    while (part < 2) {
        // Steps past a finished part, and past an empty one: with len 0 the data pointer is not
        // used, so it may be null.
        if (sizes[part] == offset) {
            ++part;
            offset = 0;
            continue;
        }
        iovec iov[2];
        int count = 0;
        for (int p = part; p < 2; ++p) {
            const size_t skip = p == part ? offset : 0;
            if (sizes[p] > skip)
                iov[count++] = iovec{const_cast<char*>(parts[p]) + skip, sizes[p] - skip};
        }
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = count;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process. MSG_DONTWAIT leaves the waiting to poll() below, where the deadline counts.
        const ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            pollfd p{fd, POLLOUT, 0};
            const int wait = remainingMs(deadline);
            if (wait == 0 || ::poll(&p, 1, wait) == 0)
                return false;
            continue;
        }
        size_t written = size_t(n);
        // Spreads a short write over the two parts. With a 56-byte header and 100 bytes of data, a
        // write of 80 finishes the header and leaves part 1 at offset 24, so 76 bytes remain.
        while (written > 0 && part < 2) {
            const size_t take = std::min(written, sizes[part] - offset);
            offset += take;
            written -= take;
            if (offset == sizes[part]) {
                ++part;
                offset = 0;
            }
        }
    }
    return true;
}

// Appends what the socket holds; false at the end of the stream or on an error.
bool readAvailable(Connection& c)
{
    constexpr qsizetype kChunk = 256 * 1024;
    for (;;) {
        const qsizetype old = c.in.size();
        // Makes room for a full chunk first; the size is cut back to what really came, also when
        // nothing did.
        c.in.resize(old + kChunk);
        const ssize_t n = ::recv(c.fd, c.in.data() + old, kChunk, MSG_DONTWAIT);
        if (n > 0) {
            c.in.resize(old + n);
            // A short read means the socket is most likely empty; if more came meanwhile, the
            // caller's next poll() reports it.
            if (n < kChunk)
                return true;
            continue;
        }
        c.in.resize(old);
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Hands every complete frame to onFrame; false when the stream cannot be a stream of frames.
template <typename F>
bool parseFrames(Connection& c, F&& onFrame)
{
    qsizetype pos = 0;
    bool ok = true;
    while (c.in.size() - pos >= qsizetype(sizeof(FrameHeader))) {
        FrameHeader h;
        std::memcpy(&h, c.in.constData() + pos, sizeof h);
        // Checked before waiting for the block, so a header with an absurd length ends the stream
        // instead of making the buffer grow towards it.
        if (h.dataLen > kMaxFrameData || h.kind < kPost || h.kind > kReply) {
            ok = false;
            break;
        }
        // The rest of this frame has not come yet; its start stays in c.in for the next call. With
        // 200 bytes read and a first dataLen of 100, one frame of 156 is handed on and 44 bytes
        // stay.
        if (c.in.size() - pos - qsizetype(sizeof h) < qsizetype(h.dataLen))
            break;
        QByteArray data = c.in.mid(pos + sizeof h, h.dataLen);
        pos += sizeof h + h.dataLen;
        onFrame(h, std::move(data));
    }
    c.in.remove(0, pos);
    return ok;
}

// Called from the bus thread for refusals and from window threads for answers; the lock keeps each
// reply in one piece.
void writeReply(const std::shared_ptr<Connection>& conn, uint64_t id, const Reply& r)
{
    FrameHeader h;
    h.kind = kReply;
    h.flags = r.ok ? 0u : uint32_t(kFlagFailed);
    h.id = id;
    h.result = r.result;
    h.error = r.error;
    std::lock_guard lock(conn->writeMutex);
    // An asker that stopped reading must not hold this thread for ever.
    if (!conn->broken && !writeAll(conn->fd, h, nullptr, 0, nowMs() + 5000)) {
        // Part of the reply may be out, so the stream is lost. The shutdown also wakes the bus
        // thread's poll(), which then drops the connection.
        conn->broken = true;
        ::shutdown(conn->fd, SHUT_RDWR);
    }
}

// ---------------------------------------------------------------------------------------------
// Per-thread queues: what other threads and processes hand to the windows of one thread.

struct Completion;

// A message whose sender waits. sendOne sets local and handleFrame sets remote, never both, and
// that decides which way the answer goes back.
struct SentItem {
    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool copyData = false;
    ULONG_PTR dwData = 0;
    // The item's own copy of the WM_COPYDATA block, so it outlives the sender's wait.
    QByteArray data;
    std::shared_ptr<Completion> local;
    std::shared_ptr<Connection> remote;
    // The sender's request number, returned with the reply so that it can be matched.
    uint64_t id = 0;
    qint64 enqueued = 0;
};

struct PostedItem {
    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    qint64 enqueued = 0;
};

class ThreadQueue;

// Where a sender in this process finds its answer. Both sides share it, so a receiver that
// finishes after the sender timed out still writes to live memory; waiter likewise keeps the
// sender's queue alive for Signal.
struct Completion {
    std::atomic<bool> done{false};
    Reply reply;
    std::shared_ptr<ThreadQueue> waiter;
};

// Registered on first use and the same for all queues; the static's initialisation runs once even
// when threads race to it.
int drainEventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

// The inbox of one thread. Any thread may push; Drain and ServeSent run only in the owning thread,
// because they call window procedures. It is shared, so it can outlive its thread while a window
// entry or a Completion still refers to it.
class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    void PushSent(SentItem item);
    void PushPosted(const PostedItem& item);
    bool IsHung();
    // Everything waiting: sent messages first, then the posted ones that were there at the start.
    void Drain();
    // Sent messages only, as a thread does while it waits. True when it ran any.
    bool ServeSent();
    void Signal();
    void ClearSignal();
    void DetachPump();

    const int efd;
    // How many waits are under way in this thread. They nest: a procedure served during a send may
    // itself send, which makes it 2.
    std::atomic<int> waitDepth{0};

private:
    void scheduleLocked();
    void dispatchSent(SentItem& item);

    std::mutex m_mutex;
    std::deque<SentItem> m_sent;
    std::atomic<size_t> m_sentPending{0};  // m_sent.size(), readable without the lock
    std::deque<PostedItem> m_posted;
    // True while a drain event is on its way, so a burst of messages posts one event and not one
    // each.
    bool m_drainScheduled = false;
    // Null once the thread has ended; messages are then still queued but nothing is scheduled for
    // them.
    std::unique_ptr<QObject> m_pump;
};

// Lives in the queue's thread, so that Qt runs Drain there.
class Pump : public QObject {
public:
    explicit Pump(ThreadQueue* queue) : m_queue(queue) {}
    bool event(QEvent* e) override
    {
        if (e->type() != drainEventType())
            return QObject::event(e);
        m_queue->Drain();
        return true;
    }

private:
    ThreadQueue* m_queue;
};

// Its destructor runs as the thread ends, so the pump, a QObject, is destroyed in the thread it
// belongs to even if others still hold the queue.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (queue)
            queue->DetachPump();
    }
};
thread_local QueueHolder tlsQueue;

// Creates the queue on a thread's first use.
std::shared_ptr<ThreadQueue> currentQueue()
{
    if (!tlsQueue.queue)
        tlsQueue.queue = std::make_shared<ThreadQueue>();
    return tlsQueue.queue;
}

// The pump belongs to the thread that runs this constructor, and Qt delivers its events there. A
// queue therefore has to be built by the thread it is for.
ThreadQueue::ThreadQueue() : efd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_pump(std::make_unique<Pump>(this)) {}

ThreadQueue::~ThreadQueue()
{
    if (efd >= 0)
        ::close(efd);
}

void ThreadQueue::DetachPump()
{
    // Declared outside the locked block, so the pump is destroyed after the lock is released.
    std::unique_ptr<QObject> pump;
    {
        std::lock_guard lock(m_mutex);
        pump = std::move(m_pump);
    }
}

// Adds to the event counter, which makes efd readable. A write refused because the counter is full
// loses nothing, since efd is readable already.
void ThreadQueue::Signal()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(efd, &one, sizeof one);
}

// One read resets the counter, however many signals it gathered. Callers must look at the queue
// and their answer again afterwards.
void ThreadQueue::ClearSignal()
{
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(efd, &value, sizeof value);
}

// The caller holds m_mutex, which guards both fields tested here. Qt takes ownership of the event.
void ThreadQueue::scheduleLocked()
{
    if (m_drainScheduled || !m_pump)
        return;
    m_drainScheduled = true;
    QCoreApplication::postEvent(m_pump.get(), new QEvent(QEvent::Type(drainEventType())));
}

void ThreadQueue::PushSent(SentItem item)
{
    item.enqueued = nowMs();
    {
        std::lock_guard lock(m_mutex);
        m_sent.push_back(std::move(item));
        m_sentPending = m_sent.size();
        scheduleLocked();
    }
    // The event loop learns of it through the drain event; only a thread that waits in a send
    // watches the event counter. It raises waitDepth before it looks at the queue, so none is missed.
    if (waitDepth.load() > 0)
        Signal();
}

// No Signal here: a thread that waits in a send does not run posted messages, so waking it would
// be of no use.
void ThreadQueue::PushPosted(const PostedItem& item)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back(item);
    m_posted.back().enqueued = nowMs();
    scheduleLocked();
}

bool ThreadQueue::IsHung()
{
    std::lock_guard lock(m_mutex);
    const qint64 now = nowMs();
    const int limit = hungThresholdMs.load();
    // Queues are in order of arrival, so the front is the oldest. With a limit of 5000, a message
    // queued at 1000 counts as hung from 6001 on, not at 6000.
    if (!m_sent.empty() && now - m_sent.front().enqueued > limit)
        return true;
    // A thread waiting for an answer still serves sent messages, so its posted backlog proves nothing.
    return waitDepth.load() == 0 && !m_posted.empty() && now - m_posted.front().enqueued > limit;
}

struct LocalWindow {
    MessageWindow* window = nullptr;
    std::shared_ptr<ThreadQueue> queue;
};
bool lookupLocal(HWND hwnd, LocalWindow& out);

// Runs in the queue's thread without m_mutex, so the procedure may send and post freely. The
// window is looked up now and not at queueing time, as it may have gone since.
void ThreadQueue::dispatchSent(SentItem& item)
{
    Reply r;
    LocalWindow lw;
    if (lookupLocal(item.hwnd, lw) && lw.window) {
        r.ok = true;
        r.error = ERROR_SUCCESS;
        if (item.copyData) {
            // Lives on this stack frame, so the pointer given to the procedure is valid only until
            // it returns.
            COPYDATASTRUCT cds;
            cds.dwData = item.dwData;
            cds.cbData = DWORD(item.data.size());
            cds.lpData = item.data.isEmpty() ? nullptr : item.data.data();
            r.result = detail::Dispatcher::Call(lw.window, WM_COPYDATA, item.wParam, LPARAM(&cds));
        } else {
            r.result = detail::Dispatcher::Call(lw.window, item.msg, item.wParam, item.lParam);
        }
    }
    if (item.local) {
        item.local->reply = r;
        // The reply is written first; the release store pairs with the acquire load in waitLocal,
        // so a sender that sees done also sees the whole reply. The signal comes last, to wake it.
        item.local->done.store(true, std::memory_order_release);
        item.local->waiter->Signal();
    } else if (item.remote) {
        writeReply(item.remote, item.id, r);
    }
}

bool ThreadQueue::ServeSent()
{
    bool served = false;
    // Takes one item at a time and runs it unlocked, so messages that arrive during a procedure
    // are served in the same call.
    for (;;) {
        SentItem item;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty())
                return served;
            item = std::move(m_sent.front());
            m_sent.pop_front();
            m_sentPending = m_sent.size();
        }
        dispatchSent(item);
        served = true;
    }
}

void ThreadQueue::Drain()
{
    size_t postedBudget = 0;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before any procedure runs, so that a message pushed during this drain, even from
        // a nested event loop, can schedule the next one.
        m_drainScheduled = false;
        // Only posted messages already here are run in this turn. With 3 waiting, a procedure that
        // posts to itself on each call adds a fourth that waits for the next turn, so the event
        // loop still gets to other work.
        postedBudget = m_posted.size();
    }
    bool mayLinger = false;
    for (;;) {
        SentItem sent;
        PostedItem posted;
        bool isSent = false;
        bool linger = false;
        {
            std::lock_guard lock(m_mutex);
            // Looked at again before every posted message, so a sent one that arrives midway goes
            // ahead of the remaining posted ones.
            if (!m_sent.empty()) {
                sent = std::move(m_sent.front());
                m_sent.pop_front();
                m_sentPending = m_sent.size();
                isSent = true;
            } else if (postedBudget > 0 && !m_posted.empty()) {
                posted = m_posted.front();
                m_posted.pop_front();
                --postedBudget;
            } else if (mayLinger) {
                linger = true;
                // One look per answer: if nothing came, the next round ends the drain; another
                // remote request sets it again.
                mayLinger = false;
            } else {
                // What arrived meanwhile waits for the next turn of the event loop.
                if (!m_posted.empty())
                    scheduleLocked();
                return;
            }
        }
        if (isSent) {
            // A program that asks once often asks again at once: after answering another
            // process, look for its next request a few microseconds before going back to sleep.
            mayLinger = sent.remote != nullptr;
            dispatchSent(sent);
        } else if (linger) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLingerMicros);
            // Polls the atomic count rather than m_sent, so senders are not held up on the mutex.
            // A relaxed load will do, as the item itself is taken under the lock.
            while (m_sentPending.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        } else {
            LocalWindow lw;
            if (lookupLocal(posted.hwnd, lw) && lw.window) {
                detail::Dispatcher::Call(lw.window, posted.msg, posted.wParam, posted.lParam);
                // Runs for posted messages only, after the procedure, and its exceptions are
                // swallowed like those of a procedure.
                if (tlsAfterDispatch) {
                    try {
                        tlsAfterDispatch(posted.hwnd, posted.msg, posted.wParam, posted.lParam);
                    } catch (...) {
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The process's end of the desktop: its listening socket, the thread that reads every incoming
// connection, and the windows this process owns.

class Bus {
public:
    static Bus& Instance()
    {
        static Bus bus;
        return bus;
    }
    ~Bus();

    bool Start();
    // Stops serving the desktop: the socket goes, and the windows leave the table.
    void Leave();
    void Register(HWND hwnd, const LocalWindow& lw)
    {
        std::lock_guard lock(m_localMutex);
        m_local[hwnd] = lw;
    }
    void Unregister(HWND hwnd)
    {
        std::lock_guard lock(m_localMutex);
        m_local.erase(hwnd);
    }
    bool Lookup(HWND hwnd, LocalWindow& out)
    {
        std::lock_guard lock(m_localMutex);
        const auto it = m_local.find(hwnd);
        if (it == m_local.end())
            return false;
        // Copies the entry out, so the queue stays alive after the lock is released. The window
        // pointer carries no ownership.
        out = it->second;
        return true;
    }
    qint64 PidOf(HWND hwnd);
    // Called when a send or post fails to reach the owner, so the next try asks the window table
    // again.
    void Forget(HWND hwnd)
    {
        std::lock_guard lock(m_pidMutex);
        m_pids.erase(hwnd);
    }

private:
    Bus() = default;
    void run();
    void handleFrame(const std::shared_ptr<Connection>& conn, const FrameHeader& h, QByteArray data);

    std::mutex m_startMutex;
    // Stays true after a failed start and after Leave, so Start does its work once; later calls
    // just return m_ok.
    bool m_started = false;
    bool m_ok = false;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_io;
    QByteArray m_socketPath;

    std::mutex m_localMutex;
    // Windows of this process only. Any sending thread reads it, as does the bus thread.
    std::unordered_map<HWND, LocalWindow> m_local;
    std::mutex m_pidMutex;
    std::unordered_map<HWND, qint64> m_pids;
};

bool lookupLocal(HWND hwnd, LocalWindow& out)
{
    return Bus::Instance().Lookup(hwnd, out);
}

// For pid 1234 the name is 1234.sock in the desktop folder. Listener and caller both build it
// here, so the pid is all a sender needs.
QByteArray socketPathOf(qint64 pid)
{
    return QFile::encodeName(platform::DesktopFolder() + QStringLiteral("/%1.sock").arg(pid));
}

bool fillAddress(sockaddr_un& addr, const QByteArray& path)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Keeps room for the closing zero byte: with the 108 bytes Linux has here, 107 fit and 108 are
    // refused.
    if (path.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.constData(), path.size());
    return true;
}

bool Bus::Start()
{
    std::lock_guard lock(m_startMutex);
    if (m_started)
        return m_ok;
    m_started = true;
    if (!detail::DesktopIsPrivate(platform::DesktopFolder()))
        return false;
    m_socketPath = socketPathOf(::getpid());
    sockaddr_un addr;
    if (!fillAddress(addr, m_socketPath))
        return false;
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return false;
    ::unlink(m_socketPath.constData());  // left by an earlier process of this pid
    // The mode is set before listen(), so nobody can connect while the socket still has its
    // default permissions.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(m_socketPath.constData(), 0600) != 0 || ::listen(m_listenFd, 128) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because run() reads both descriptors without a lock.
    m_io = std::thread([this] { run(); });
    m_ok = true;
    return true;
}

// The thread has to be joined before m_io is destroyed, or the program would be terminated.
Bus::~Bus()
{
    Leave();
}

// Does nothing unless Start succeeded, and nothing the second time. m_local is left alone, so
// threads of this process can still reach each other's windows.
void Bus::Leave()
{
    std::lock_guard lock(m_startMutex);
    if (!m_ok)
        return;
    m_ok = false;
    m_stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    // The thread must have ended before the descriptors it polls are closed below.
    if (m_io.joinable())
        m_io.join();
    ::close(m_listenFd);
    ::close(m_wakeFd);
    ::unlink(m_socketPath.constData());
    WindowTable::RemoveProcess(::getpid());
}

void Bus::run()
{
    std::vector<std::shared_ptr<Connection>> conns;
    std::vector<pollfd> fds;
    while (!m_stopping) {
        fds.clear();
        fds.push_back(pollfd{m_wakeFd, POLLIN, 0});
        fds.push_back(pollfd{m_listenFd, POLLIN, 0});
        // Entries 0 and 1 are the wake and listen descriptors, so fds[i] belongs to conns[i - 2].
        for (const auto& c : conns)
            fds.push_back(pollfd{c->fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Nothing reads this descriptor empty, so poll() keeps returning at once until m_stopping
        // is seen.
        if (fds[0].revents)
            continue;  // woken to stop
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                if (!detail::PeerIsSameUser(fd)) {
                    ::close(fd);
                    continue;
                }
                // Goes to the end of conns and has no entry in fds until the next round, so the
                // index pairing below still holds.
                conns.push_back(std::make_shared<Connection>(fd));
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const std::shared_ptr<Connection> c = conns[i - 2];
            bool alive = readAvailable(*c);
            // Parsing comes first and alive second: frames that arrived just before the peer
            // closed are still handled.
            alive = parseFrames(*c, [&](const FrameHeader& h, QByteArray data) { handleFrame(c, h, std::move(data)); }) &&
                    alive;
            if (!alive) {
                std::lock_guard lock(c->writeMutex);
                c->broken = true;
                ::shutdown(c->fd, SHUT_RDWR);
            }
        }
        // Done after the loop, since erasing inside it would shift the indexes. It also removes
        // connections that writeReply gave up on; queued items may still hold references to them.
        std::erase_if(conns, [](const std::shared_ptr<Connection>& c) {
            std::lock_guard lock(c->writeMutex);
            return c->broken;
        });
    }
}

// A frame is taken only when its shape fits its message: the copy-data flag, and a block, go with
// WM_COPYDATA and nothing else, and WM_COPYDATA is only ever sent. Another process's lParam is an
// integer to this process; the block is the only thing a window procedure gets a pointer to.
const char* malformedFrame(const FrameHeader& h)
{
    const bool copyFlag = (h.flags & kFlagCopyData) != 0;
    if (h.kind == kPost && (copyFlag || h.msg == WM_COPYDATA))
        return "a posted WM_COPYDATA";
    if (h.kind == kPost && h.dataLen > 0)
        return "a posted message with a data block";
    if (h.kind == kSend && h.msg == WM_COPYDATA && !copyFlag)
        return "a sent WM_COPYDATA without its block";
    if (h.kind == kSend && h.msg != WM_COPYDATA && (copyFlag || h.dataLen > 0))
        return "a data block with a message other than WM_COPYDATA";
    return nullptr;
}

// Runs on the bus thread and only queues or refuses; the procedure itself runs in the window's
// thread.
void Bus::handleFrame(const std::shared_ptr<Connection>& conn, const FrameHeader& h, QByteArray data)
{
    if (const char* fault = malformedFrame(h)) {
        std::fprintf(stderr, "Message bus: dropped %s (message 0x%04X to window %u) from another process\n", fault,
                     unsigned(h.msg), unsigned(h.hwnd));
        // Only a sender waits for an answer; for a post the message is simply dropped.
        if (h.kind == kSend)
            writeReply(conn, h.id, failure(ERROR_INVALID_PARAMETER));
        return;
    }
    LocalWindow lw;
    const bool found = Lookup(h.hwnd, lw);
    if (h.kind == kPost) {
        // A post to an unknown window vanishes silently, as its sender has already gone on.
        if (found)
            lw.queue->PushPosted(PostedItem{h.hwnd, h.msg, WPARAM(h.wParam), LPARAM(h.lParam), 0});
        return;
    }
    // A reply has no place on an accepted connection and is ignored.
    if (h.kind != kSend)
        return;
    if (!found) {
        writeReply(conn, h.id, failure(ERROR_INVALID_WINDOW_HANDLE));
        return;
    }
    // Judged here in the receiver's process, because only it can see the queue.
    if ((h.flags & kFlagAbortIfHung) && lw.queue->IsHung()) {
        writeReply(conn, h.id, failure(ERROR_TIMEOUT));
        return;
    }
    SentItem item;
    item.hwnd = h.hwnd;
    item.msg = h.msg;
    item.wParam = WPARAM(h.wParam);
    item.lParam = LPARAM(h.lParam);
    item.copyData = (h.flags & kFlagCopyData) != 0;
    // For WM_COPYDATA the frame's lParam field carries dwData, not a pointer.
    item.dwData = ULONG_PTR(h.lParam);
    item.data = std::move(data);
    item.remote = conn;
    item.id = h.id;
    lw.queue->PushSent(std::move(item));
}

qint64 Bus::PidOf(HWND hwnd)
{
    {
        std::lock_guard lock(m_pidMutex);
        const auto it = m_pids.find(hwnd);
        if (it != m_pids.end())
            return it->second;
    }
    // Handles are never reused while their window lives, so the owner may be remembered.
    const auto entry = WindowTable::Find(hwnd);
    // A missing window is not remembered, so one that appears later is found.
    if (!entry)
        return 0;
    std::lock_guard lock(m_pidMutex);
    m_pids[hwnd] = entry->pid;
    return entry->pid;
}

// ---------------------------------------------------------------------------------------------
// Sending and posting.

// Connections this thread opened to other processes, by pid.
thread_local std::unordered_map<qint64, std::shared_ptr<Connection>> tlsConnections;
// Shared by all threads and only counts up, so a late reply cannot be taken for the answer to a
// newer request.
std::atomic<uint64_t> nextRequestId{1};

std::shared_ptr<Connection> connectionTo(qint64 pid)
{
    const auto it = tlsConnections.find(pid);
    if (it != tlsConnections.end()) {
        // A broken connection is replaced by a new one, so a single failure does not cut this
        // thread off from that process.
        if (!it->second->broken)
            return it->second;
        tlsConnections.erase(it);
    }
    sockaddr_un addr;
    if (!fillAddress(addr, socketPathOf(pid)))
        return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // Wrapped at once, so the early return below closes the descriptor. The socket still blocks
    // during connect() and is made non-blocking only afterwards.
    auto conn = std::make_shared<Connection>(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !detail::PeerIsSameUser(fd))
        return nullptr;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    tlsConnections[pid] = conn;
    return conn;
}

// The destructor lowers the count on every way out of a wait.
struct WaitScope {
    explicit WaitScope(ThreadQueue& q) : queue(q) { ++queue.waitDepth; }
    ~WaitScope() { --queue.waitDepth; }
    ThreadQueue& queue;
};

// Waits until done() holds or the deadline passes, answering meanwhile what is sent to this
// thread's windows; whether done() held.
template <typename Done>
bool serveSentUntil(qint64 deadline, Done done)
{
    const auto q = currentQueue();
    WaitScope scope(*q);
    for (;;) {
        if (done())
            return true;
        // After serving, done() is asked again before any sleep, since the answer may have come
        // meanwhile.
        if (q->ServeSent())
            continue;
        const int wait = remainingMs(deadline);
        if (wait == 0)
            return false;
        pollfd p{q->efd, POLLIN, 0};
        // Cleared before the next look at done() and the queue. A signal that arrives after the
        // clear stays readable, so the next poll() returns at once.
        if (::poll(&p, 1, wait) > 0)
            q->ClearSignal();
    }
}

// On a timeout the message is not withdrawn; the receiver may still run it, and its reply then
// goes unread.
Reply waitLocal(const std::shared_ptr<Completion>& c, qint64 deadline)
{
    if (serveSentUntil(deadline, [&] { return c->done.load(std::memory_order_acquire); }))
        return c->reply;
    return failure(ERROR_TIMEOUT);
}

Reply waitRemote(const std::shared_ptr<Connection>& conn, uint64_t id, qint64 deadline)
{
    const auto q = currentQueue();
    WaitScope scope(*q);
    bool spin = true;
    for (;;) {
        // The reply may have been stored by a nested wait. While request 7 waits, a served
        // procedure may send request 8 to the same process; that inner loop reads the reply to 7
        // and leaves it here.
        const auto it = conn->replies.find(id);
        if (it != conn->replies.end()) {
            const Reply r = it->second;
            conn->replies.erase(it);
            return r;
        }
        // Tested after the stored replies, so an answer that came just before the connection
        // closed still counts.
        if (conn->broken)
            return failure(ERROR_INVALID_WINDOW_HANDLE);
        if (q->ServeSent())
            continue;
        const int wait = remainingMs(deadline);
        if (wait == 0) {
            conn->abandoned.insert(id);
            return failure(ERROR_TIMEOUT);
        }
        pollfd p[2] = {{conn->fd, POLLIN, 0}, {q->efd, POLLIN, 0}};
        // A quick answer is usual; looking again for a few microseconds spares a sleep and a wake-up.
        int ready = 0;
        // Spins once per wait; after that the thread sleeps in poll().
        if (spin) {
            spin = false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicros);
            while ((ready = ::poll(p, 2, 0)) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        if (ready == 0)
            ready = ::poll(p, 2, wait);
        // Timeout or interruption: the loop works out the time left and decides at the top.
        if (ready <= 0)
            continue;
        if (p[1].revents)
            q->ClearSignal();
        if (!p[0].revents)
            continue;
        bool alive = readAvailable(*conn);
        alive = parseFrames(*conn,
                            [&](const FrameHeader& h, const QByteArray&) {
                                // Erasing the id drops a late reply once and forgets it, so the
                                // set does not keep ids that were answered.
                                if (h.kind != kReply || conn->abandoned.erase(h.id) > 0)
                                    return;
                                Reply r;
                                r.ok = (h.flags & kFlagFailed) == 0;
                                r.error = h.error;
                                r.result = LRESULT(h.result);
                                conn->replies[h.id] = r;
                            }) &&
                alive;
        if (!alive)
            conn->broken = true;
    }
}

// Takes one of three ways: a direct call for a window of this thread, the queue for another thread
// of this process, a frame for another process.
Reply sendOne(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, qint64 deadline)
{
    const COPYDATASTRUCT* cds = nullptr;
    if (msg == WM_COPYDATA) {
        cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // An empty block may have a null pointer, but a size without a pointer is refused. The
        // size limit is the one parseFrames enforces at the other end.
        if (!cds || (cds->cbData > 0 && !cds->lpData) || cds->cbData > kMaxFrameData)
            return failure(ERROR_INVALID_PARAMETER);
    }
    LocalWindow lw;
    if (lookupLocal(hwnd, lw)) {
        const auto self = currentQueue();
        // The procedure runs right here, ahead of anything queued. The deadline does not apply, as
        // nobody else could interrupt it.
        if (lw.queue == self) {
            Reply r;
            r.ok = true;
            r.error = ERROR_SUCCESS;
            r.result = detail::Dispatcher::Call(lw.window, msg, wParam, lParam);
            return r;
        }
        if ((flags & SMTO_ABORTIFHUNG) && lw.queue->IsHung())
            return failure(ERROR_TIMEOUT);
        // The block is copied: a sender that times out must not leave the receiver a dangling pointer.
        SentItem item;
        item.hwnd = hwnd;
        item.msg = msg;
        item.wParam = wParam;
        item.lParam = lParam;
        if (cds) {
            item.copyData = true;
            item.dwData = cds->dwData;
            item.data = QByteArray(static_cast<const char*>(cds->lpData), qsizetype(cds->cbData));
        }
        item.local = std::make_shared<Completion>();
        item.local->waiter = self;
        // Keeps a reference of its own, because item is moved into the queue on the next line.
        const auto completion = item.local;
        lw.queue->PushSent(std::move(item));
        return waitLocal(completion, deadline);
    }
    Bus& bus = Bus::Instance();
    const qint64 pid = bus.PidOf(hwnd);
    // A window that the table assigns to this process but that is not in m_local has gone.
    if (pid <= 0 || pid == ::getpid()) {
        bus.Forget(hwnd);
        return failure(ERROR_INVALID_WINDOW_HANDLE);
    }
    const auto conn = connectionTo(pid);
    if (!conn) {
        bus.Forget(hwnd);
        return failure(ERROR_INVALID_WINDOW_HANDLE);
    }
    FrameHeader h;
    h.kind = kSend;
    h.flags = (flags & SMTO_ABORTIFHUNG) ? uint32_t(kFlagAbortIfHung) : 0u;
    h.hwnd = hwnd;
    h.msg = msg;
    h.id = nextRequestId++;
    h.wParam = wParam;
    h.lParam = lParam;
    if (cds) {
        h.flags |= kFlagCopyData;
        // The sender's pointer means nothing in another process, so its place in the frame carries
        // dwData; the block follows the header.
        h.lParam = int64_t(cds->dwData);
        h.dataLen = cds->cbData;
    }
    if (!writeAll(conn->fd, h, cds ? cds->lpData : nullptr, h.dataLen, deadline)) {
        // Half a frame may have gone out; the peer must not wait for the rest.
        conn->broken = true;
        ::shutdown(conn->fd, SHUT_RDWR);
        // A write that failed with time left means the peer has gone, not that it was slow.
        return failure(deadline >= 0 && remainingMs(deadline) == 0 ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    }
    const Reply r = waitRemote(conn, h.id, deadline);
    if (!r.ok && r.error == ERROR_INVALID_WINDOW_HANDLE)
        bus.Forget(hwnd);
    return r;
}

// Collects the handles first, so the procedures called later cannot disturb the enumeration.
QList<HWND> topLevelWindows()
{
    QList<HWND> list;
    EnumWindows([&](HWND h) {
        list.append(h);
        return true;
    });
    return list;
}

Reply send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, qint64 deadline)
{
    if (hwnd == 0)
        return failure(ERROR_INVALID_WINDOW_HANDLE);
    if (hwnd != HWND_BROADCAST)
        return sendOne(hwnd, msg, wParam, lParam, flags, deadline);
    // All windows share one deadline: with 1000 ms, a first window that takes 700 leaves 300 for
    // the rest. Single results and failures are dropped, and the broadcast reports success.
    for (HWND h : topLevelWindows())
        sendOne(h, msg, wParam, lParam, flags, deadline);
    Reply r;
    r.ok = true;
    r.error = ERROR_SUCCESS;
    return r;
}

// True means queued here or written to the owner's socket; whether the window still exists over
// there is not known.
bool postOne(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LocalWindow lw;
    if (lookupLocal(hwnd, lw)) {
        lw.queue->PushPosted(PostedItem{hwnd, msg, wParam, lParam, 0});
        return true;
    }
    Bus& bus = Bus::Instance();
    const qint64 pid = bus.PidOf(hwnd);
    // Not local, yet owned by this pid, means the window has gone; connecting to our own socket
    // would not find it either.
    const auto conn = pid > 0 && pid != ::getpid() ? connectionTo(pid) : nullptr;
    if (!conn) {
        bus.Forget(hwnd);
        return false;
    }
    FrameHeader h;
    h.kind = kPost;
    h.hwnd = hwnd;
    h.msg = msg;
    h.wParam = wParam;
    h.lParam = lParam;
    // Posting does not wait for the window, but a full socket can hold the caller for up to 5
    // seconds.
    if (!writeAll(conn->fd, h, nullptr, 0, nowMs() + 5000)) {
        conn->broken = true;
        ::shutdown(conn->fd, SHUT_RDWR);
        return false;
    }
    return true;
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        // The block lives only as long as a sender waits; a posted message has no such sender.
        tlsLastError = ERROR_MESSAGE_SYNC_ONLY;
        return false;
    }
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : topLevelWindows())
            postOne(h, msg, wParam, lParam);
        return true;
    }
    if (hwnd == 0 || !postOne(hwnd, msg, wParam, lParam)) {
        tlsLastError = ERROR_INVALID_WINDOW_HANDLE;
        return false;
    }
    return true;
}

// Waits without a deadline. A 0 can be the procedure's own answer or a failure; here only a
// failure sets the last error.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const Reply r = send(hwnd, msg, wParam, lParam, SMTO_NORMAL, -1);
    if (!r.ok) {
        tlsLastError = r.error;
        return 0;
    }
    return r.result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           DWORD_PTR* result)
{
    const Reply r = send(hwnd, msg, wParam, lParam, flags, nowMs() + qint64(timeoutMs));
    // The procedure's answer goes through result, and is 0 on failure; the return value only says
    // whether the send succeeded.
    if (result)
        *result = r.ok ? DWORD_PTR(r.result) : 0;
    if (!r.ok) {
        tlsLastError = r.error;
        return 0;
    }
    return 1;
}

void LeaveDesktop()
{
    Bus::Instance().Leave();
}

void WaitServingSentMessages(int timeoutMs)
{
    // The condition never holds, so the full time is spent serving. Zero or a negative time serves
    // what is waiting and returns; posted messages stay queued.
    serveSentUntil(nowMs() + std::max(0, timeoutMs), [] { return false; });
}

void SetThreadMessageHook(std::function<void(HWND, UINT, WPARAM, LPARAM)> hook)
{
    // Applies to the calling thread only; an empty function removes the hook.
    tlsAfterDispatch = std::move(hook);
}

DWORD GetLastError()
{
    return tlsLastError;
}

void SetLastError(DWORD error)
{
    tlsLastError = error;
}

namespace detail {

bool StartBus()
{
    return Bus::Instance().Start();
}

void RegisterLocalWindow(HWND hwnd, MessageWindow* window)
{
    // Ties the window to the calling thread's queue, so it has to be called in the thread where
    // the procedure shall run.
    Bus::Instance().Register(hwnd, LocalWindow{window, currentQueue()});
}

void UnregisterLocalWindow(HWND hwnd)
{
    // Messages still queued for the window find no entry later: sent ones are answered with a
    // failure, posted ones are dropped.
    Bus::Instance().Unregister(hwnd);
}

bool IsSameUser(unsigned peerUid)
{
    return peerUid == ::geteuid();
}

// The kernel supplies these credentials, not the peer. If they cannot be read in full, the answer
// is false and the connection is refused.
bool PeerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return IsSameUser(cred.uid);
}

void SetHungThresholdMs(int ms)
{
    // For sends from other processes the receiver's value counts, because handleFrame asks IsHung
    // there.
    hungThresholdMs = ms;
}

}  // namespace detail

}  // namespace win
