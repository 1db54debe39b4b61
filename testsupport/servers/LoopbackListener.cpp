#include "testsupport/servers/LoopbackListener.h"

#include "platform/files/WriteAll.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

LoopbackListener::LoopbackListener(Handler handler) : handler_(std::move(handler))
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    accept_ = std::thread([this] {
        while (!stopping_) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (stopping_ || errno == EINVAL || errno == EBADF)
                    break;
                continue;
            }
            const int index = count_++;
            std::lock_guard<std::mutex> guard(lock_);
            workers_.emplace_back(c, std::thread([this, c, index] {
                handler_(c, index);
                ::shutdown(c, SHUT_RDWR);
            }));
        }
    });
}

LoopbackListener::~LoopbackListener()
{
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    accept_.join();
    ::close(fd_);
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& w : workers_) {
        ::shutdown(w.first, SHUT_RDWR);
        w.second.join();
        ::close(w.first);
    }
}

bool LoopbackListener::ReadExact(int fd, char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, static_cast<size_t>(size), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

QByteArray LoopbackListener::ReadUntil(int fd, char end, qsizetype max)
{
    QByteArray out;
    char c = 0;
    while (out.size() < max && ReadExact(fd, &c, 1)) {
        out.append(c);
        if (c == end)
            break;
    }
    return out;
}

bool LoopbackListener::WriteAll(int fd, const QByteArray& data)
{
    return platform::SendAll(fd, data.constData(), data.size());
}

}  // namespace testsupport
