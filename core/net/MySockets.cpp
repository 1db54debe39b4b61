#include "core/net/MySockets.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

QString IPAddressToText(quint32 address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

bool IsDottedAddress(const QString& text)
{
    in_addr a{};
    return text.size() > 1 && ::inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
}

bool ResolveHostAddress(const QString& host, quint32& address)
{
    const QString name = host.trimmed();
    address = 0;
    if (name.isEmpty())
        return false;
    in_addr a{};
    if (IsDottedAddress(name) && ::inet_pton(AF_INET, name.toLatin1().constData(), &a) == 1) {
        address = a.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

QString GetLocalHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

quint32 GetLocalIPAddress()
{
    quint32 address = 0;
    ResolveHostAddress(GetLocalHostName(), address);
    return address;
}

tMySocket::tMySocket(bool asynchronous, int timeoutSeconds)
{
    timeout_ = timeoutSeconds;
    // Events delivered as window messages are not offered yet: an asynchronous socket works in
    // the blocking mode, so its owner still connects, sends and receives (its waits do not pump).
    asynchronous_ = asynchronous;
    if (!OpenHandle())
        return;
    state_ = Created;
    lastError_ = 0;
}

tMySocket::~tMySocket()
{
    Close();
}

std::unique_ptr<tMySocket> tMySocket::CreateFromHandle(int handle, bool asynchronous, int timeoutSeconds)
{
    std::unique_ptr<tMySocket> s(new tMySocket());
    s->handle_ = handle;
    s->timeout_ = timeoutSeconds;
    s->asynchronous_ = asynchronous;
    s->state_ = IsConnected;
    return s;
}

bool tMySocket::OpenHandle()
{
    handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle_ < 0) {
        lastError_ = errno;
        handle_ = -1;
        return false;
    }
    return true;
}

void tMySocket::Close()
{
    if (handle_ >= 0) {
        ::shutdown(handle_, SHUT_RDWR);
        ::close(handle_);
        handle_ = -1;
    }
    readAhead_.clear();
    readPos_ = 0;
    state_ = Closed;
}

bool tMySocket::Recreate()
{
    timedOut_ = false;
    Close();
    if (!OpenHandle())
        return false;
    state_ = Created;
    return true;
}

bool tMySocket::Listen(quint16, bool, bool)
{
    // Accepted connections are handed over through a notify window, which blocking sockets lack.
    lastError_ = kSocketNoNotifyWindow;
    return false;
}

void tMySocket::SetNagle(bool enabled)
{
    if (handle_ < 0)
        return;
    const int noDelay = enabled ? 0 : 1;
    ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

quint32 tMySocket::PeerAddress() const
{
    if (proxy_.UseProxy && targetAddress_ != 0)
        return targetAddress_;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (handle_ < 0 || ::getpeername(handle_, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return 0;
    return peer.sin_addr.s_addr;
}

bool tMySocket::ConnectTo(quint32 address, quint16 port)
{
    if (handle_ < 0 && !Recreate())
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    int rc;
    do {
        rc = ::connect(handle_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        lastError_ = errno;
        return false;
    }
    state_ = IsConnected;
    lastError_ = 0;
    return true;
}

bool tMySocket::Connect(quint16 port, const QString& host)
{
    targetAddress_ = 0;
    targetHost_ = host;
    targetPort_ = port;
    if (!neverUseProxy_) {
        ReadSocksProxySettings();
        proxy_ = SocksProxySettings();
    } else {
        proxy_ = tSocksProxySettings();
        proxy_.UseProxy = false;
    }
    quint32 address = 0;
    const bool resolved = ResolveHostAddress(host, address);
    if (proxy_.UseProxy && resolved && !IsPublicAddress(address))
        proxy_.UseProxy = false;

    if (proxy_.UseProxy) {
        quint32 proxyAddress = 0;
        if (!ResolveHostAddress(proxy_.ProxyServer, proxyAddress)) {
            lastError_ = kSocketHostNotFound;
            return false;
        }
        if (!ConnectTo(proxyAddress, proxy_.ProxyPort))
            return false;
        if (!SocksConnect())
            return false;
        state_ = IsConnected;
        return true;
    }
    if (!resolved) {
        lastError_ = kSocketHostNotFound;
        return false;
    }
    return ConnectTo(address, port);
}

bool tMySocket::WaitConnected()
{
    return Connected();
}

bool tMySocket::SocksConnect()
{
    if (!proxy_.UseProxy)
        return true;
    targetAddress_ = 0;
    quint32 address = 0;
    const bool resolved = ResolveHostAddress(targetHost_, address);

    QByteArray request(8, '\0');
    request[0] = 4;
    request[1] = 1;
    request[2] = static_cast<char>(targetPort_ >> 8);
    request[3] = static_cast<char>(targetPort_ & 0xFF);
    if (resolved) {
        std::memcpy(request.data() + 4, &address, 4);
        targetAddress_ = address;
    } else {
        // SOCKS4a: an address of 0.0.0.x asks the proxy to resolve the name sent after the user id.
        request[7] = 16;
    }
    QByteArray tail = proxy_.UserID.left(255).toLatin1();
    tail.append('\0');
    if (!resolved) {
        tail.append(targetHost_.trimmed().toUtf8());
        tail.append('\0');
    }
    char reply[8] = {};
    const bool exchanged = SendBuffer(request.constData(), request.size()) && SendBuffer(tail.constData(), tail.size()) &&
                           ReceiveBuffer(reply, 8);
    if (!exchanged || reply[0] != 0) {
        Close();
        lastError_ = kSocksFailed;
        return false;
    }
    switch (static_cast<unsigned char>(reply[1])) {
    case 90:
        std::memcpy(&targetAddress_, reply + 4, 4);
        return true;
    case 91:
        lastError_ = kSocksRequestRefused;
        break;
    case 93:
        lastError_ = kSocksUserIdRejected;
        break;
    default:
        lastError_ = kSocksFailed;
        break;
    }
    Close();
    return false;
}

bool tMySocket::Connected()
{
    if (state_ != IsConnected || handle_ < 0)
        return false;
    if (readPos_ < readAhead_.size())
        return true;
    pollfd p{handle_, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno != EINTR) {
        Close();
        return false;
    }
    if (r > 0) {
        char peek[8];
        const ssize_t n = ::recv(handle_, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Close();
            return false;
        }
    }
    return true;
}

bool tMySocket::WaitFor(short events, int ms)
{
    pollfd p{handle_, events, 0};
    const int r = ::poll(&p, 1, ms);
    return r > 0;
}

bool tMySocket::SendBuffer(const void* data, qint64 length)
{
    if (OnSendProgress)
        OnSendProgress(length);
    const char* p = static_cast<const char*>(data);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (length > 0) {
        if (handle_ < 0) {
            lastError_ = EBADF;
            return false;
        }
        const ssize_t n = ::send(handle_, p, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                lastError_ = errno;
                return false;
            }
            // Waiting in slices keeps the time-out in force even against a peer that never reads.
            if (!WaitFor(POLLOUT, 1000) && timeout_ > 0 && sinceProgress.elapsed() > qint64(timeout_) * 1000) {
                Close();
                return false;
            }
            continue;
        }
        p += n;
        length -= n;
        sinceProgress.restart();
    }
    return true;
}

bool tMySocket::ReceiveBuffer(void* buffer, qint64 length)
{
    if (OnReceiveProgress)
        OnReceiveProgress(length);
    char* out = static_cast<char*>(buffer);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (length > 0) {
        if (readPos_ < readAhead_.size()) {
            const qint64 n = qMin<qint64>(length, readAhead_.size() - readPos_);
            std::memcpy(out, readAhead_.constData() + readPos_, static_cast<size_t>(n));
            readPos_ += n;
            out += n;
            length -= n;
            if (readPos_ == readAhead_.size()) {
                readAhead_.clear();
                readPos_ = 0;
            }
            continue;
        }
        if (handle_ < 0) {
            lastError_ = EBADF;
            return false;
        }
        if (!WaitFor(POLLIN, 1000)) {
            if (timeout_ > 0 && sinceProgress.elapsed() > qint64(timeout_) * 1000) {
                Close();
                timedOut_ = true;
                return false;
            }
            continue;
        }
        // Large reads go straight to the caller; small ones fetch what is there in one go.
        const bool direct = length >= 65536;
        if (!direct)
            readAhead_.resize(65536);
        char* target = direct ? out : readAhead_.data();
        const size_t want = direct ? static_cast<size_t>(length) : 65536;
        const ssize_t n = ::recv(handle_, target, want, MSG_DONTWAIT);
        if (n < 0) {
            if (!direct)
                readAhead_.clear();
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            lastError_ = errno;
            return false;
        }
        if (n == 0) {
            Close();
            lastError_ = kSocketPeerClosed;
            return false;
        }
        sinceProgress.restart();
        if (direct) {
            out += n;
            length -= n;
        } else {
            readAhead_.resize(n);
            readPos_ = 0;
        }
    }
    return true;
}
