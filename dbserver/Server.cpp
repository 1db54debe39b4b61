#include "dbserver/Server.h"

#include "dbserver/Connection.h"
#include "dbserver/MonotonicClock.h"
#include "dbserver/ServerLog.h"

#include <QDir>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <list>
#include <system_error>

namespace dbserver {

namespace {

// What every SQLite handle together may keep in memory (page caches first give way).
const qint64 kSqliteSoftHeapLimit = 256LL * 1024 * 1024;
// A client logging in promptly sends its log-in within this time of its greeting: until then it
// is never dropped to make room for another.
const int kLoginGraceMs = 250;
const int kReadChunk = 65536;
// A client that sends its next statement within this time of each reply, several times running,
// is in a tight loop: the thread that served it waits for it in a read on its socket alone, for
// this long as the system counts a socket's receive time-out (at least one tick of its clock).
const qint64 kLingerUs = 250;
const int kQuickToLinger = 3;
// What a thread reads into before a client's bytes are added to its input.
thread_local char t_chunk[kReadChunk];

// Descriptors the process has open now; -1 when they cannot be listed.
qint64 OpenDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    qint64 n = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++n;
    }
    ::closedir(dir);
    return n - 1;  // the listing's own
}

}  // namespace

struct Server::Client {
    // Why the server ends a connection that its own thread then closes.
    enum End : int { kNone, kLoginTimeout, kMakeRoom, kWriteTimeout };
    // A logged-in connection between statements is idle; the housekeeper may claim an idle one
    // that outstayed the idle time-out (kIdle -> kClosingIdle) unless a thread serving it came first.
    enum Use : int { kIdle, kBusy, kClosingIdle };

    // The socket is closed only by the thread that owns the client; others may only shut it
    // down, and only while it is open, so a number reused by a later connection is never touched.
    std::mutex fdLock;
    int fd = -1;
    QString peer;
    QString address;
    qint64 acceptedMs = 0;
    ConnectionActivity activity;
    std::unique_ptr<Connection> connection;
    QByteArray in;
    qsizetype inPos = 0;
    QByteArray out;
    qsizetype outPos = 0;
    std::atomic<int> end{kNone};
    std::atomic<int> use{kBusy};
    std::atomic<qint64> activeMs{0};        // when its last statement was answered
    std::atomic<qint64> writeWaitMs{0};     // since when a reply waits for the client to take it; 0: none
    qint64 repliedUs = 0;                   // when its last reply left (by its owner)
    int quickFollowUps = 0;                 // statements in a row that came within kLingerUs of a reply
    bool counted = false;                   // holds a logged-in place
    bool waiting = false;                   // in the list of log-ins waiting (under the clients' lock)
    std::list<Client*>::iterator waitingAt;

    void Shutdown(int how)
    {
        std::lock_guard<std::mutex> guard(fdLock);
        if (fd >= 0)
            ::shutdown(fd, how);
    }
};

Server::Server(const ServerSettings& settings, ServerLog& log)
    : settings_(settings), log_(log), replyBudget_(settings.maxReplyMemory),
      statementBudget_(settings.maxStatementMemory)
{
}

Server::~Server()
{
    Stop();
}

void Server::ApplyDescriptorLimit()
{
    // Every descriptor the system allows, and no more places than they carry.
    rlimit files{};
    qint64 limit = 0;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur != RLIM_INFINITY)
            limit = qint64(files.rlim_cur);
    }
    descriptorLimit_ = limit;
    FitPlacesToDescriptors(settings_, limit);
    log_.Write(QStringLiteral("At most %1 connections, and %2 logging in (%3 from one address); descriptor limit %4")
                   .arg(settings_.maxConnections)
                   .arg(settings_.maxLoginsWaiting)
                   .arg(settings_.maxLoginsWaitingPerAddress)
                   .arg(limit > 0 ? QString::number(limit) : QStringLiteral("none")));
}

bool Server::Start(QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        log_.Write(why);
        for (int* fd : {&listenFd_, &epollFd_, &wakeFd_}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        return false;
    };
    QDir().mkpath(settings_.dataFolder);
    ApplyDescriptorLimit();
    // Handles are shared by all clients and their caches give way first, so SQLite's memory has
    // one bound for the whole server, however many clients there are.
    sqlite3_soft_heap_limit64(kSqliteSoftHeapLimit);
    pool_ = std::make_unique<DatabasePool>(settings_);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(settings_.port);
    if (::inet_pton(AF_INET, settings_.listenAddress.toLatin1().constData(), &addr.sin_addr) != 1)
        return fail(QStringLiteral("Invalid listen address %1").arg(settings_.listenAddress));
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return fail(QStringLiteral("Cannot make a socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail(QStringLiteral("Cannot listen on %1:%2: %3")
                        .arg(settings_.listenAddress)
                        .arg(settings_.port)
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::listen(listenFd_, 4096) != 0)
        return fail(QStringLiteral("Cannot listen: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epollFd_ < 0 || wakeFd_ < 0)
        return fail(QStringLiteral("Cannot wait for sockets: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.ptr = nullptr;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    log_.Write(QStringLiteral("Listening on %1:%2, data in %3").arg(settings_.listenAddress).arg(port_).arg(settings_.dataFolder));
    if (!IsLoopbackAddress(settings_.listenAddress)) {
        QStringList open;
        for (auto it = settings_.accounts.constBegin(); it != settings_.accounts.constEnd(); ++it)
            if (it.value().isEmpty())
                open << QStringLiteral("\"%1\"").arg(QString::fromUtf8(it.key()));
        if (!open.isEmpty())
            log_.Write(QStringLiteral("Listening on %1, which other hosts may reach: the account%2 %3 without a password "
                                      "%4 served to this machine (127.0.0.0/8) only; a log-in from elsewhere is refused "
                                      "until a password is set (vlndb --set-password <user>)")
                           .arg(settings_.listenAddress, open.size() > 1 ? QStringLiteral("s") : QString(),
                                open.join(QStringLiteral(", ")), open.size() > 1 ? QStringLiteral("are") : QStringLiteral("is")));
    }
    baseWorkers_ = 2;
    busyWorkersCap_ = qMax(baseWorkers_, static_cast<int>(std::thread::hardware_concurrency()));
    for (int i = 0; i < baseWorkers_; ++i)
        GrowPool();
    housekeeper_ = std::thread([this] { HousekeepingLoop(); });
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

int Server::WorkerCount()
{
    std::lock_guard<std::mutex> guard(workersLock_);
    return workers_;
}

void Server::GrowPool()
{
    std::lock_guard<std::mutex> guard(workersLock_);
    if (stopping_ || workers_ >= maxWorkers_)
        return;
    try {
        std::thread([this] { WorkerLoop(); }).detach();
        ++workers_;
    } catch (const std::system_error&) {
        // No thread to be had (a system limit): the threads there are go on serving.
    }
}

void Server::AcceptLoop()
{
    while (!stopping_) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // Blocking, so that a thread may wait in a read for a client in a tight loop (bounded by
        // the receive time-out); every other read and send on it does not wait.
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_)
                break;
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors or similar: wait a little rather than spin.
            ::usleep(10000);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const timeval linger{0, kLingerUs};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof linger);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        client->address = QString::fromLatin1(text);
        client->peer = QStringLiteral("%1:%2").arg(client->address).arg(ntohs(peer.sin_port));
        client->acceptedMs = MonotonicMs();
        client->activity.admit = [this, c = client.get()] { return Admit(*c); };
        client->connection = std::make_unique<Connection>(settings_, log_, *pool_, client->peer, &throttle_,
                                                          &client->activity, &replyBudget_, fd, &statementBudget_);
        QByteArray refusal;
        {
            std::lock_guard<std::mutex> guard(clientsLock_);
            if (loggedIn_ >= settings_.maxConnections || !DescriptorFreeLocked()) {
                refusal = "Vorlane Database Engine: too many connections (" +
                          QByteArray::number(settings_.maxConnections) + "), try again later\n";
                log_.Refusal(QStringLiteral("too many connections, refused"),
                             client->peer + QStringLiteral(": too many connections, refused"));
            } else {
                TrimLoginsWaitingLocked(&client->address, client->acceptedMs, true);
                // Past three shares (a flood faster than the grace), the longest waiting goes at once.
                if (int(waiting_.size()) >= 3 * settings_.maxLoginsWaiting) {
                    for (Client* oldest : waiting_) {
                        if (DropLocked(*oldest, Client::kMakeRoom))
                            break;
                    }
                }
                clients_.emplace(client.get(), client);
                client->waitingAt = waiting_.insert(waiting_.end(), client.get());
                client->waiting = true;
                ++waitingFrom_[client->address];
            }
        }
        if (!refusal.isEmpty()) {
            ::send(fd, refusal.constData(), static_cast<size_t>(refusal.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            client->connection.reset();
            ::close(fd);
            continue;
        }
        log_.Debug(QStringLiteral("%1: connected").arg(client->peer));
        // The greeting fits any fresh socket's buffer: it leaves at once, and the client's first
        // bytes wake a worker.
        const QByteArray greeting = GreetingText();
        ::send(fd, greeting.constData(), static_cast<size_t>(greeting.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.ptr = client.get();
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0)
            Close(*client);
    }
}

void Server::TrimLoginsWaitingLocked(const QString* address, qint64 nowMs, bool onArrival)
{
    // On arrival one more is about to join, so a full share already makes room.
    const int extra = onArrival ? 1 : 0;
    auto dropOldest = [&](const QString* from) {
        for (Client* c : waiting_) {
            if (nowMs - c->acceptedMs < kLoginGraceMs)
                return false;  // the rest are younger still
            if ((!from || c->address == *from) && DropLocked(*c, Client::kMakeRoom))
                return true;
        }
        return false;
    };
    auto countFrom = [&](const QString& from) {
        const auto found = waitingFrom_.find(from);
        return found == waitingFrom_.end() ? 0 : found->second;
    };
    QStringList over;
    if (address) {
        over << *address;
    } else {
        for (const auto& entry : waitingFrom_) {
            if (entry.second > settings_.maxLoginsWaitingPerAddress)
                over << entry.first;
        }
    }
    for (const QString& from : over) {
        while (countFrom(from) + extra > settings_.maxLoginsWaitingPerAddress && dropOldest(&from)) {
        }
    }
    while (int(waiting_.size()) + extra > settings_.maxLoginsWaiting && dropOldest(nullptr)) {
    }
}

bool Server::DropLocked(Client& client, int why)
{
    // Claimed only while it still waits for its bytes: one that has sent them all is answered
    // as usual.
    int expected = ConnectionActivity::kWaiting;
    if (!client.activity.login.compare_exchange_strong(expected, ConnectionActivity::kDropped))
        return false;
    client.end = why;
    LeaveWaitingLocked(client);
    // Reading ends, writing does not: the thread that wakes tells the client why it goes.
    client.Shutdown(why == Client::kMakeRoom ? SHUT_RD : SHUT_RDWR);
    return true;
}

void Server::LeaveWaitingLocked(Client& client)
{
    if (!client.waiting)
        return;
    client.waiting = false;
    waiting_.erase(client.waitingAt);
    auto from = waitingFrom_.find(client.address);
    if (from != waitingFrom_.end() && --from->second <= 0)
        waitingFrom_.erase(from);
}

bool Server::Admit(Client& client)
{
    std::lock_guard<std::mutex> guard(clientsLock_);
    LeaveWaitingLocked(client);
    if (loggedIn_ >= settings_.maxConnections)
        return false;
    // Counted from now on, under the lock, so two log-ins at once cannot both take the last place.
    ++loggedIn_;
    client.counted = true;
    return true;
}

bool Server::DescriptorFreeLocked() const
{
    if (descriptorLimit_ <= 0)
        return true;
    // Database files as counted by their handles, or as last seen if that was more.
    const qint64 others = qMax<qint64>(otherDescriptors_, pool_->DescriptorsHeld());
    return qint64(clients_.size()) + 1 + others + kServerOwnDescriptors <= descriptorLimit_;
}

void Server::WorkerLoop()
{
    // Threads beyond the first few were added while all were busy: they leave once idle a while.
    const int kRetireAfterMs = 2000;
    for (;;) {
        epoll_event ev{};
        ++idleWorkers_;
        const int n = ::epoll_wait(epollFd_, &ev, 1, kRetireAfterMs);
        --idleWorkers_;
        if (n < 0 && errno != EINTR)
            break;
        if (n == 0) {
            std::lock_guard<std::mutex> guard(workersLock_);
            if (workers_ > baseWorkers_ && !stopping_) {
                --workers_;
                return;
            }
            continue;
        }
        if (n < 0)
            continue;
        if (!ev.data.ptr) {
            if (stopping_)
                break;
            continue;
        }
        // The last waiting thread took this client: up to one thread per core, another waits
        // for the rest meanwhile (beyond that the housekeeper decides).
        if (idleWorkers_ == 0 && WorkerCount() < busyWorkersCap_)
            GrowPool();
        ++serving_;
        Client& client = *static_cast<Client*>(ev.data.ptr);
        // A client in a tight loop may keep its thread for many statements: each one counts as
        // served, so that the pool grows for statements that run long, not for such a client.
        bool read = false;
        while (Serve(client, !read) && AwaitNext(client, read))
            ++served_;
        ++served_;
        --serving_;
    }
    std::lock_guard<std::mutex> guard(workersLock_);
    --workers_;
    workersChanged_.notify_all();
}

bool Server::Serve(Client& client, bool read)
{
    Connection& connection = *client.connection;
    if (client.use.exchange(Client::kBusy) == Client::kClosingIdle) {
        log_.Write(QStringLiteral("%1: idle for %2 s, connection closed").arg(client.peer).arg(settings_.idleTimeoutMs / 1000));
        Close(client);
        return false;
    }
    if (client.repliedUs > 0 && MonotonicUs() - client.repliedUs <= kLingerUs)
        ++client.quickFollowUps;
    else
        client.quickFollowUps = 0;
    auto dropped = [&] {
        if (client.activity.login != ConnectionActivity::kDropped)
            return false;
        if (client.end == Client::kLoginTimeout) {
            // Dropped without a word: a client that stalls is not reading either.
            log_.Refusal(QStringLiteral("no log-in in time, connection dropped"),
                         QStringLiteral("%1: no log-in in time, connection dropped").arg(client.peer));
        } else {
            client.out += connection.TurnAway(QStringLiteral("log-in not completed, dropped to make room"),
                                              "Too many connections waiting to log in");
            Flush(client);
        }
        Close(client);
        return true;
    };
    if (dropped())
        return false;
    if (client.end == Client::kWriteTimeout || (client.outPos < client.out.size() && !Flush(client))) {
        Close(client, true);
        return false;
    }
    if (client.outPos < client.out.size()) {
        Arm(client, true);
        return false;
    }
    char* const chunk = t_chunk;
    bool ended = false;
    // Whatever the socket holds now, in as few reads as it takes; false when nothing was there.
    auto readAll = [&] {
        bool got = false;
        for (;;) {
            const ssize_t n = ::recv(client.fd, chunk, kReadChunk, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return got;
            if (n <= 0) {
                ended = true;
                return got;
            }
            got = true;
            client.in.append(chunk, n);
            if (n < kReadChunk)
                return got;
            // A large block: its length bounds what is kept (Take refuses one past the limit), and
            // its share of the statement memory is settled before more of it is read.
            if (!connection.LoggedIn() && client.in.size() > 65536)
                return got;
            if (connection.HoldsBack(client.in, client.inPos))
                return got;
        }
    };
    if (read)
        readAll();
    for (;;) {
        const Connection::Next next = connection.Take(client.in, client.inPos, client.out);
        if (dropped())
            return false;
        if (next == Connection::Next::Delay) {
            Schedule(client, MonotonicMs() + connection.RefusalDelayMs());
            return false;
        }
        if (next == Connection::Next::Close) {
            Flush(client);
            Close(client);
            return false;
        }
        if (client.out.size() > client.outPos) {
            if (!Flush(client)) {
                Close(client, true);
                return false;
            }
            if (client.outPos < client.out.size()) {
                Arm(client, true);
                return false;
            }
            client.repliedUs = MonotonicUs();
        }
        // Another whole block already here is answered without waiting for the socket again.
        if (!connection.HasWholeBlock(client.in, client.inPos))
            break;
    }
    if (client.inPos >= client.in.size()) {
        client.in.clear();
        client.inPos = 0;
    } else if (client.inPos > 0) {
        client.in.remove(0, client.inPos);
        client.inPos = 0;
    }
    // The room a large statement needed goes with it.
    if (client.in.capacity() > 4 * kReadChunk && client.in.size() < client.in.capacity() / 4)
        client.in.squeeze();
    if (ended || stopping_) {
        Close(client);
        return false;
    }
    client.activeMs = MonotonicMs();
    client.use = Client::kIdle;
    return true;
}

bool Server::AwaitNext(Client& client, bool& read)
{
    // A client in a tight loop sends its next statement as soon as it has its reply. Its thread
    // then waits a moment in a read on that socket alone and answers it without the event loop:
    // a read and a send per statement, as a thread per client would make, and no other thread
    // woken to take the client over. Only while another thread waits in the event loop for every
    // other client.
    read = false;
    if (client.quickFollowUps >= kQuickToLinger && idleWorkers_ > 0 && !stopping_) {
        const ssize_t n = ::recv(client.fd, t_chunk, kReadChunk, 0);
        if (n > 0) {
            client.in.append(t_chunk, n);
            read = n < kReadChunk;  // else more may wait
            return true;
        }
        // An end or an error: Serve finds it in its own read.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return true;
        client.quickFollowUps = 0;
    }
    Arm(client, false);
    return false;
}

bool Server::Flush(Client& client)
{
    while (client.outPos < client.out.size()) {
        const ssize_t n = ::send(client.fd, client.out.constData() + client.outPos,
                                 static_cast<size_t>(client.out.size() - client.outPos), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            client.outPos += n;
            client.writeWaitMs = 0;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client must take more of the reply within the time-out, so a large reply to a
            // slow link goes through while one nobody reads is given up.
            qint64 expected = 0;
            client.writeWaitMs.compare_exchange_strong(expected, MonotonicMs());
            return true;
        }
        return false;
    }
    client.out.clear();
    client.outPos = 0;
    client.writeWaitMs = 0;
    if (client.connection)
        client.connection->ReplySent();
    return true;
}

void Server::Arm(Client& client, bool forWriting)
{
    epoll_event ev{};
    ev.events = (forWriting ? EPOLLOUT : EPOLLIN | EPOLLRDHUP) | EPOLLONESHOT;
    ev.data.ptr = &client;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, client.fd, &ev) != 0)
        Close(client);
}

void Server::Close(Client& client, bool writeFailed)
{
    if (writeFailed && client.writeWaitMs > 0 &&
        MonotonicMs() - client.writeWaitMs >= settings_.writeTimeoutMs)
        log_.Write(QStringLiteral("%1: reply not taken within %2 s, connection closed")
                       .arg(client.peer)
                       .arg(settings_.writeTimeoutMs / 1000));
    // Rolls back what the client left open, then the socket goes.
    client.connection.reset();
    {
        std::lock_guard<std::mutex> guard(client.fdLock);
        if (client.fd >= 0)
            ::close(client.fd);
        client.fd = -1;
    }
    ClientPtr keep;
    {
        std::lock_guard<std::mutex> guard(clientsLock_);
        LeaveWaitingLocked(client);
        if (client.counted)
            --loggedIn_;
        client.counted = false;
        auto found = clients_.find(&client);
        if (found != clients_.end()) {
            keep = found->second;  // freed below, outside the lock
            clients_.erase(found);
        }
    }
    clientsChanged_.notify_all();
}

void Server::Schedule(Client& client, qint64 dueMs)
{
    {
        std::lock_guard<std::mutex> guard(clientsLock_);
        LeaveWaitingLocked(client);
        auto found = clients_.find(&client);
        if (found != clients_.end())
            delayed_.emplace(dueMs, found->second);
    }
    housekeeping_.notify_all();
}

void Server::HousekeepingLoop()
{
    qint64 lastSweep = 0;
    qint64 lastServed = -1;
    std::unique_lock<std::mutex> guard(clientsLock_);
    while (!stopping_) {
        const qint64 now = MonotonicMs();
        // Wrong passwords answered after their delay (no one else serves these clients meanwhile).
        while (!delayed_.empty() && delayed_.begin()->first <= now) {
            ClientPtr client = delayed_.begin()->second;
            delayed_.erase(delayed_.begin());
            guard.unlock();
            client->out += client->connection->Refusal();
            Flush(*client);
            Close(*client);
            guard.lock();
        }
        // Log-ins not completed in time, and shares of clients logging in kept.
        while (!waiting_.empty() && now - waiting_.front()->acceptedMs >= settings_.loginTimeoutMs) {
            Client* oldest = waiting_.front();
            if (!DropLocked(*oldest, Client::kLoginTimeout))
                LeaveWaitingLocked(*oldest);  // checking its password: leaves the list itself
        }
        TrimLoginsWaitingLocked(nullptr, now, false);
        if (now - lastSweep >= 1000) {
            lastSweep = now;
            for (auto& entry : clients_) {
                Client& c = *entry.second;
                if (c.writeWaitMs > 0 && now - c.writeWaitMs >= settings_.writeTimeoutMs) {
                    c.end = Client::kWriteTimeout;
                    c.Shutdown(SHUT_RDWR);
                    continue;
                }
                int idle = Client::kIdle;
                if (settings_.idleTimeoutMs > 0 && c.counted && now - c.activeMs >= settings_.idleTimeoutMs &&
                    c.use.compare_exchange_strong(idle, Client::kClosingIdle))
                    c.Shutdown(SHUT_RDWR);
            }
            guard.unlock();
            pool_->EndIdleReads(1000);
            const qint64 open = descriptorLimit_ > 0 ? OpenDescriptors() : -1;
            guard.lock();
            if (open >= 0)
                otherDescriptors_ = qMax<qint64>(0, open - qint64(clients_.size()));
        }
        // Every thread is busy: one more serves the others, up to one per core while they keep
        // finishing statements, and beyond that only while none finished anything since the
        // last look (statements that run long, or wait for a lock).
        const qint64 served = served_;
        if (idleWorkers_ == 0 && serving_ > 0 && (WorkerCount() < busyWorkersCap_ || served == lastServed))
            GrowPool();
        lastServed = served;
        qint64 wait = 50;
        if (!delayed_.empty())
            wait = qBound<qint64>(0, delayed_.begin()->first - MonotonicMs(), wait);
        housekeeping_.wait_for(guard, std::chrono::milliseconds(wait));
    }
}

void Server::Stop()
{
    if (listenFd_ < 0)
        return;
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    housekeeping_.notify_all();
    if (housekeeper_.joinable())
        housekeeper_.join();
    // Running statements end at their next step, waits for locks at once; each client's own
    // thread then rolls back what it left open and closes it.
    std::vector<ClientPtr> delayed;
    {
        std::unique_lock<std::mutex> guard(clientsLock_);
        for (auto& entry : delayed_)
            delayed.push_back(entry.second);
        delayed_.clear();
        for (auto& entry : clients_) {
            entry.second->activity.stop = true;
            entry.second->Shutdown(SHUT_RDWR);
        }
        clientsChanged_.wait_for(guard, std::chrono::seconds(4),
                                 [&] { return clients_.size() <= delayed.size(); });
    }
    const quint64 one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
        // The event is non-blocking and its count cannot overflow from one write.
    }
    {
        std::unique_lock<std::mutex> guard(workersLock_);
        workersChanged_.wait(guard, [&] { return workers_ == 0; });
    }
    // What is left (refusals still waiting out their delay) ends here.
    std::vector<ClientPtr> rest;
    {
        std::lock_guard<std::mutex> guard(clientsLock_);
        for (auto& entry : clients_)
            rest.push_back(entry.second);
    }
    for (auto& c : rest)
        Close(*c);
    rest.clear();
    pool_.reset();
    ::close(epollFd_);
    ::close(wakeFd_);
    epollFd_ = wakeFd_ = -1;
    log_.Write(QStringLiteral("Stopped"));
    log_.Flush();
}

}  // namespace dbserver
