#include "platform/files/WriteAll.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

template <typename WriteSome>
bool WriteAllThrough(const char* data, qsizetype size, WriteSome writeSome)
{
    while (size > 0) {
        const ssize_t n = writeSome(data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const char* data, qsizetype size)
{
    return WriteAllThrough(data, size, [fd](const char* p, size_t n) { return ::write(fd, p, n); });
}

bool SendAll(int fd, const char* data, qsizetype size)
{
    return WriteAllThrough(data, size, [fd](const char* p, size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

}  // namespace platform
