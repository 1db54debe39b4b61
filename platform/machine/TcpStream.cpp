/*
 * Polls the socket together with an eventfd, so that Interrupt can end a wait in Read or Pause.
 * The flag is set before the eventfd is raised and neither is reset, so an interrupted stream
 * stays so for later calls. When no eventfd could be made, Interrupt shuts the socket down to wake
 * the reader.
 */
#include "platform/machine/TcpStream.h"

#include "platform/files/WriteAll.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

TcpStream::TcpStream(int handle, bool ownsHandle)
    : fd_(handle), owns_(ownsHandle), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TcpStream::~TcpStream()
{
    if (owns_ && fd_ >= 0)
        ::close(fd_);
    if (wake_ >= 0)
        ::close(wake_);
}

int TcpStream::Read(char* buffer, int size, int timeoutMs)
{
    if (fd_ < 0 || interrupted_ || size <= 0)
        return Closed;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int r = ::poll(p, wake_ >= 0 ? 2 : 1, timeoutMs);
    if (r < 0)
        return errno == EINTR ? TimedOut : Failed;
    // Tested before the socket's result, so an interrupt wins over bytes that arrived at the same
    // moment; those stay unread.
    if (interrupted_)
        return Closed;
    if (r == 0)
        return TimedOut;
    // Poll's answer may no longer hold by now; MSG_DONTWAIT turns that into EAGAIN, reported as
    // TimedOut, where a plain recv could block.
    const ssize_t n = ::recv(fd_, buffer, size_t(size), MSG_DONTWAIT);
    if (n > 0)
        return int(n);
    if (n == 0)
        return Closed;
    return (errno == EAGAIN || errno == EINTR) ? TimedOut : Failed;
}

bool TcpStream::Pause(int ms)
{
    if (interrupted_)
        return false;
    if (wake_ < 0) {
        ::usleep(useconds_t(ms) * 1000);
        return !interrupted_;
    }
    pollfd p = {wake_, POLLIN, 0};
    ::poll(&p, 1, ms);
    return !interrupted_;
}

bool TcpStream::Write(const QByteArray& bytes)
{
    return SendAll(fd_, bytes.constData(), bytes.size());
}

void TcpStream::Shutdown()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void TcpStream::Interrupt()
{
    interrupted_ = true;
    if (wake_ >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    } else if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

}  // namespace platform
