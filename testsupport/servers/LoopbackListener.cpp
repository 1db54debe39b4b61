/*
 * Accepts TCP connections on a loopback port in one background thread and hands them to the
 * handler, one thread per connection. StopAnswering and AnswerAgain halt and resume the accept
 * thread through paused_ and parked_ under pauseLock_, while lock_ guards the list of workers.
 * Descriptors stay in that list until the destructor, which ends the accept thread first and the
 * workers after it.
 */
#include "testsupport/servers/LoopbackListener.h"

#include "platform/files/WriteAll.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

LoopbackListener::LoopbackListener(Handler handler) : handler_(std::move(handler))
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, so the system picks a free one, which getsockname reads back below.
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
            {
                std::unique_lock<std::mutex> pause(pauseLock_);
                // Tells StopAnswering that no accept is under way; when not paused, the wait below
                // returns at once.
                parked_ = paused_;
                pauseChanged_.notify_all();
                pauseChanged_.wait(pause, [this] { return !paused_ || stopping_; });
                parked_ = false;
            }
            if (stopping_)
                break;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                // On Linux, shutting down the listening socket makes a blocked accept fail with
                // EINVAL.
                if (stopping_ || errno == EINVAL || errno == EBADF)
                    break;
                continue;
            }
            if (paused_) {
                // The connection that woke the thread to stop it.
                ::close(c);
                continue;
            }
            const int index = count_++;
            std::lock_guard<std::mutex> guard(lock_);
            // The thread shuts the connection down but leaves the descriptor open until the
            // destructor has joined it, so the number cannot come to name another socket
            // meanwhile.
            workers_.emplace_back(c, std::thread([this, c, index] {
                handler_(c, index);
                ::shutdown(c, SHUT_RDWR);
            }));
        }
    });
}

LoopbackListener::~LoopbackListener()
{
    {
        // Set under the lock, so that the accept thread cannot miss the notification between
        // testing its condition and going to sleep.
        std::lock_guard<std::mutex> pause(pauseLock_);
        stopping_ = true;
        for (const int f : fillers_)
            ::close(f);
        fillers_.clear();
    }
    pauseChanged_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    accept_.join();
    ::close(fd_);
    std::lock_guard<std::mutex> guard(lock_);
    // The accept thread has ended, so the list grows no more. The shutdown wakes a handler blocked
    // in recv; without it, join could hang.
    for (auto& w : workers_) {
        ::shutdown(w.first, SHUT_RDWR);
        w.second.join();
        ::close(w.first);
    }
}

int ConnectToLoopback(quint16 port, bool waitForEnd)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (waitForEnd ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && (waitForEnd || errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// A refused connect counts as complete too, since poll also reports errors; a timeout gives false.
bool Completes(int fd, int ms)
{
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

bool LoopbackListener::StopAnswering()
{
    std::unique_lock<std::mutex> pause(pauseLock_);
    if (paused_)
        return true;
    paused_ = true;
    // The accept thread may be waiting in accept: one connection wakes it to rest.
    const int waker = ConnectToLoopback(port_, false);
    const bool parked = pauseChanged_.wait_for(pause, std::chrono::seconds(10), [this] { return parked_; });
    if (waker >= 0)
        ::close(waker);
    if (!parked)
        return false;
    // The smallest queue the system keeps, filled until a connect is left without an answer.
    ::listen(fd_, 0);
    // A filler that connects within 500 ms has taken a place in the queue; the first that does not
    // shows the queue is full.
    for (int i = 0; i < 16; ++i) {
        const int f = ConnectToLoopback(port_, false);
        if (f < 0)
            return false;
        fillers_.push_back(f);
        if (!Completes(f, 500))
            return true;
    }
    return false;
}

void LoopbackListener::AnswerAgain()
{
    {
        std::lock_guard<std::mutex> pause(pauseLock_);
        for (const int f : fillers_)
            ::close(f);
        fillers_.clear();
        ::listen(fd_, 16);
        paused_ = false;
    }
    pauseChanged_.notify_all();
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

// Takes one byte per call, so nothing after end leaves the socket: from "ab\ncd" with '\n' it
// returns "ab\n". A result without end means max was reached or the connection ended.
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
