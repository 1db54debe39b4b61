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

    bool Write(const char* data, qsizetype size) override { return platform::SendAll(fd_, data, size); }

    void SetReadTimeout(int ms) override { timeoutMs_ = ms; }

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
    char buffer_[65536];
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
};

}  // namespace

struct Server::Client {
    int fd = -1;
    QString peer;
    ConnectionActivity activity;
    std::atomic<bool> done{false};
    std::thread thread;
};

Server::Server(const ServerSettings& settings, ServerLog& log) : settings_(settings), log_(log) {}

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
            if (fit < rlim_t(settings_.maxConnections)) {
                settings_.maxConnections = qMax(1, static_cast<int>(fit));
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
        client->peer = QStringLiteral("%1:%2").arg(QString::fromLatin1(text)).arg(ntohs(peer.sin_port));
        bool full = false;
        {
            std::lock_guard<std::mutex> guard(clientsLock_);
            full = static_cast<int>(clients_.size()) >= settings_.maxConnections;
        }
        if (full && !CloseLongestIdle()) {
            log_.Write(QStringLiteral("%1: too many connections, refused").arg(client->peer));
            ::close(fd);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(clientsLock_);
            clients_.push_back(client);
        }
        log_.Write(QStringLiteral("%1: connected").arg(client->peer));
        try {
            client->thread = std::thread([this, client] {
                {
                    SocketTransport transport(client->fd);
                    Connection connection(transport, settings_, log_, client->peer, &throttle_, &client->activity);
                    connection.Run();
                }
                ::shutdown(client->fd, SHUT_RDWR);
                client->done = true;
            });
        } catch (const std::system_error&) {
            // No thread to be had (a system limit): this client is refused, the server goes on.
            log_.Write(QStringLiteral("%1: no thread for the connection, refused").arg(client->peer));
            ::shutdown(client->fd, SHUT_RDWR);
            client->done = true;
        }
    }
}

bool Server::CloseLongestIdle()
{
    std::lock_guard<std::mutex> guard(clientsLock_);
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
            log_.Write(QStringLiteral("%1: closed to make room for a new client").arg(oldest->peer));
            ::shutdown(oldest->fd, SHUT_RDWR);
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
        ::close(c->fd);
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
    for (auto& c : all)
        ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : all) {
        if (c->thread.joinable())
            c->thread.join();
        ::close(c->fd);
    }
    log_.Write(QStringLiteral("Stopped"));
}

}  // namespace dbserver
