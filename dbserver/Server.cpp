#include "dbserver/Server.h"

#include "dbserver/Connection.h"
#include "dbserver/ServerLog.h"
#include "platform/WriteAll.h"

#include <QDir>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

namespace dbserver {

namespace {

// A connected socket read through a buffer, so that the many small items of the protocol
// cost one system call per arrival rather than one each.
class SocketTransport : public Transport {
public:
    explicit SocketTransport(int fd) : fd_(fd) {}

    bool Read(char* data, qsizetype size) override
    {
        while (size > 0) {
            if (pos_ == end_ && !Fill())
                return false;
            const qsizetype n = qMin(size, end_ - pos_);
            std::memcpy(data, buffer_ + pos_, static_cast<size_t>(n));
            pos_ += n;
            data += n;
            size -= n;
        }
        return true;
    }

    bool Write(const char* data, qsizetype size) override
    {
        if (writeTimeoutMs_ <= 0)
            return platform::SendAll(fd_, data, size);
        // The client must take more of the reply within the time-out, so a large reply to a slow
        // link goes through while one nobody reads is given up.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
        while (size > 0) {
            const ssize_t n = ::send(fd_, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                data += n;
                size -= n;
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                return false;
        }
        return true;
    }

    void SetReadTimeout(int ms) override { timeoutMs_ = ms; }
    void SetWriteTimeout(int ms) override { writeTimeoutMs_ = ms; }

    bool PeerGone() override
    {
        // The protocol has the client wait for each reply, so a hang-up is all it can send now.
        pollfd p{fd_, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

private:
    bool Fill()
    {
        for (;;) {
            if (timeoutMs_ > 0) {
                pollfd p{fd_, POLLIN, 0};
                const int r = ::poll(&p, 1, timeoutMs_);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    return false;
            }
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            pos_ = 0;
            end_ = n;
            return true;
        }
    }

    int fd_;
    int timeoutMs_ = 0;
    int writeTimeoutMs_ = 0;
    char buffer_[65536];
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
};

}  // namespace

struct Server::Client {
    // The socket is closed by the connection's own thread as it ends; others may only shut it
    // down, and only while it is open, so a number reused by a later connection is never touched.
    std::mutex fdLock;
    int fd = -1;
    QString peer;
    QString address;
    qint64 acceptedAt = 0;  // order of arrival
    ConnectionActivity activity;
    std::atomic<bool> done{false};
    std::thread thread;

    void Shutdown(int how)
    {
        std::lock_guard<std::mutex> guard(fdLock);
        if (fd >= 0)
            ::shutdown(fd, how);
    }
    void CloseSocket()
    {
        std::lock_guard<std::mutex> guard(fdLock);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool WaitingForLogIn() const
    {
        const int state = activity.login;
        return !done && (state == ConnectionActivity::kWaiting || state == ConnectionActivity::kChecking);
    }
};

Server::Server(const ServerSettings& settings, ServerLog& log)
    : settings_(settings), log_(log), replyBudget_(settings.maxReplyMemory)
{
}

Server::~Server()
{
    Stop();
}

bool Server::Start(QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        log_.Write(why);
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        return false;
    };
    QDir().mkpath(settings_.dataFolder);
    // Each connection holds its socket and a few database files open: take every descriptor the
    // system allows, and no more connections than they carry.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        const rlim_t perConnection = 4, reserved = 64;
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > reserved) {
            const rlim_t fit = (files.rlim_cur - reserved) / perConnection;
            if (fit < rlim_t(settings_.maxConnections) + rlim_t(settings_.maxLoginsWaiting)) {
                // A tenth of what fits for clients still logging in, the rest for logged-in ones.
                settings_.maxLoginsWaiting = qMax(1, qMin(settings_.maxLoginsWaiting, static_cast<int>(fit / 10)));
                settings_.maxLoginsWaitingPerAddress =
                    qMin(settings_.maxLoginsWaitingPerAddress, settings_.maxLoginsWaiting);
                settings_.maxConnections = qMax(1, static_cast<int>(fit) - settings_.maxLoginsWaiting);
                log_.Write(QStringLiteral("At most %1 connections: the descriptor limit is %2")
                               .arg(settings_.maxConnections)
                               .arg(qulonglong(files.rlim_cur)));
            }
        }
    }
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
    if (::listen(listenFd_, 256) != 0)
        return fail(QStringLiteral("Cannot listen: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    log_.Write(QStringLiteral("Listening on %1:%2, data in %3").arg(settings_.listenAddress).arg(port_).arg(settings_.dataFolder));
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void Server::AcceptLoop()
{
    qint64 arrivals = 0;
    while (!stopping_) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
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
        ReapFinished();
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        client->address = QString::fromLatin1(text);
        client->peer = QStringLiteral("%1:%2").arg(client->address).arg(ntohs(peer.sin_port));
        client->acceptedAt = ++arrivals;
        client->activity.admit = [this, c = client.get()] { return Admit(*c); };
        if (!MakeRoomForLogIn(client->address)) {
            log_.Refusal(QStringLiteral("too many connections waiting to log in, refused"),
                         client->peer + QStringLiteral(": too many connections waiting to log in, refused"));
            const QByteArray why = "Vorlane Database Engine: too many connections waiting to log in, try again later\n";
            ::send(fd, why.constData(), static_cast<size_t>(why.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(clientsLock_);
            clients_.push_back(client);
        }
        log_.Debug(QStringLiteral("%1: connected").arg(client->peer));
        try {
            client->thread = std::thread([this, client] {
                {
                    SocketTransport transport(client->fd);
                    Connection connection(transport, settings_, log_, client->peer, &throttle_, &client->activity,
                                          &replyBudget_);
                    connection.Run();
                }
                client->CloseSocket();
                client->done = true;
            });
        } catch (const std::system_error&) {
            // No thread to be had (a system limit): this client is refused, the server goes on.
            log_.Refusal(QStringLiteral("no thread for the connection, refused"),
                         QStringLiteral("%1: no thread for the connection, refused").arg(client->peer));
            client->CloseSocket();
            client->done = true;
        }
    }
}

bool Server::MakeRoomForLogIn(const QString& address)
{
    std::lock_guard<std::mutex> guard(clientsLock_);
    int waiting = 0, fromAddress = 0;
    for (const auto& c : clients_) {
        if (!c->WaitingForLogIn())
            continue;
        ++waiting;
        if (c->address == address)
            ++fromAddress;
    }
    // One address has a share of its own; past it, that address's own slowest client goes.
    if (fromAddress >= settings_.maxLoginsWaitingPerAddress)
        return DropLongestWaitingLocked(&address);
    if (waiting >= settings_.maxLoginsWaiting)
        return DropLongestWaitingLocked(nullptr);
    return true;
}

bool Server::DropLongestWaitingLocked(const QString* address)
{
    for (;;) {
        std::shared_ptr<Client> oldest;
        for (const auto& c : clients_) {
            if (c->done || c->activity.login != ConnectionActivity::kWaiting || (address && c->address != *address))
                continue;
            if (!oldest || c->acceptedAt < oldest->acceptedAt)
                oldest = c;
        }
        if (!oldest)
            return false;
        // Claimed only while it still waits for its bytes: one that has sent them all is
        // answered as usual.
        int expected = ConnectionActivity::kWaiting;
        if (oldest->activity.login.compare_exchange_strong(expected, ConnectionActivity::kDropped)) {
            // Reading ends, writing does not: the connection tells its client why it goes.
            oldest->Shutdown(SHUT_RD);
            return true;
        }
    }
}

bool Server::Admit(Client& client)
{
    std::lock_guard<std::mutex> guard(clientsLock_);
    int loggedIn = 0;
    for (const auto& c : clients_) {
        if (!c->done && c->activity.login == ConnectionActivity::kLoggedIn &&
            c->activity.idleSince != ConnectionActivity::kClosing)
            ++loggedIn;
    }
    if (loggedIn >= settings_.maxConnections && !CloseLongestIdleLocked())
        return false;
    // Counted from now on, under the lock, so two log-ins at once cannot both take the last place.
    client.activity.login = ConnectionActivity::kLoggedIn;
    return true;
}

bool Server::CloseLongestIdleLocked()
{
    for (;;) {
        std::shared_ptr<Client> oldest;
        qint64 oldestSince = 0;
        for (const auto& c : clients_) {
            const qint64 since = c->activity.idleSince;
            if (c->done || since < 0 || c->activity.inTransaction)
                continue;
            if (!oldest || since < oldestSince) {
                oldest = c;
                oldestSince = since;
            }
        }
        if (!oldest)
            return false;
        // Claimed only while it still waits: a connection that has just received a statement
        // runs it and is not closed under it.
        qint64 expected = oldestSince;
        if (oldest->activity.idleSince.compare_exchange_strong(expected, ConnectionActivity::kClosing)) {
            log_.Refusal(QStringLiteral("closed to make room for a new client"),
                         QStringLiteral("%1: closed to make room for a new client").arg(oldest->peer));
            oldest->Shutdown(SHUT_RDWR);
            return true;
        }
    }
}

void Server::ReapFinished()
{
    std::list<std::shared_ptr<Client>> finished;
    {
        std::lock_guard<std::mutex> guard(clientsLock_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if ((*it)->done) {
                finished.push_back(*it);
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        if (c->thread.joinable())
            c->thread.join();
    }
}

void Server::Stop()
{
    if (listenFd_ < 0)
        return;
    stopping_ = true;
    throttle_.Shutdown();
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::list<std::shared_ptr<Client>> all;
    {
        std::lock_guard<std::mutex> guard(clientsLock_);
        all.swap(clients_);
    }
    // Running statements end at their next step, waits for locks at once.
    for (auto& c : all) {
        c->activity.stop = true;
        c->Shutdown(SHUT_RDWR);
    }
    for (auto& c : all) {
        if (c->thread.joinable())
            c->thread.join();
    }
    log_.Write(QStringLiteral("Stopped"));
    log_.Flush();
}

}  // namespace dbserver
