/*
 * Accepts IPv4 connections and reads them byte by byte with poll, so that a thread without an
 * event loop can wait with a timeout. Accept hands out a bare descriptor, which the caller can
 * give to a TcpStream; the stream then closes it in its destructor. Interrupt is the one call
 * meant for another thread: it sets a flag and raises an eventfd that ReadByte polls beside the
 * socket.
 */
#include "platform/TcpListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

TcpListener::~TcpListener()
{
    Close();
}

bool TcpListener::Listen(const QString& address, quint16 port)
{
    Close();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &sa.sin_addr) != 1) {
        lastError_ = EINVAL;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 5) != 0) {
        lastError_ = errno;
        ::close(fd);
        return false;
    }
    // Stored only once bind and listen have both worked, so IsListening is not true for a
    // half-made socket.
    fd_ = fd;
    lastError_ = 0;
    return true;
}

int TcpListener::Accept(int timeoutMs)
{
    if (fd_ < 0)
        return -1;
    pollfd p{fd_, POLLIN, 0};
    // A timeout and a failed poll both give -1 and leave lastError_ as it was; only a failed
    // accept4 sets it.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return -1;
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0)
        lastError_ = errno;
    return c;
}

void TcpListener::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

quint16 TcpListener::Port() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

TcpStream::TcpStream(int handle) : fd_(handle), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TcpStream::~TcpStream()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (wake_ >= 0)
        ::close(wake_);
}

int TcpStream::ReadByte(int timeoutMs)
{
    if (fd_ < 0 || interrupted_)
        return Closed;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int r = ::poll(p, wake_ >= 0 ? 2 : 1, timeoutMs);
    if (r < 0)
        return errno == EINTR ? TimedOut : Failed;
    // The flag is looked at again because the poll may have been ended by Interrupt; this also
    // lets an interrupt win over a byte that is waiting.
    if (interrupted_)
        return Closed;
    if (r == 0)
        return TimedOut;
    unsigned char c = 0;
    // Readiness can be gone by now and the socket itself may be a blocking one, so the receive
    // must not wait; finding nothing counts as TimedOut.
    const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
    if (n == 1)
        return c;
    if (n == 0)
        return Closed;
    return (errno == EAGAIN || errno == EINTR) ? TimedOut : Failed;
}

bool TcpStream::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

void TcpStream::Interrupt()
{
    // The flag comes before the wake-up, so a reader that wakes finds it set. The eventfd is not
    // read back and stays readable.
    interrupted_ = true;
    if (wake_ >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    } else if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

}  // namespace platform
