/*
 * Holds a process through a pidfd, or through its start identity when no pidfd can be had. The
 * constructor settles which of the two applies, and Running and Signal tell them apart by fd_.
 * pid_ is set last, so a handle that found no process stays empty and both calls answer false.
 */
#include "platform/process/ProcessHandle.h"

#include "platform/process/Process.h"

#include <utility>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

int OpenPidFd(qint64 pid)
{
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

ProcessHandle::ProcessHandle(qint64 pid)
{
    if (pid <= 0)
        return;
    fd_ = OpenPidFd(pid);
    if (fd_ < 0) {
        if (errno == ESRCH)
            return;
        identity_ = ProcessIdentity(pid);
        if (identity_.isEmpty())
            return;
    }
    pid_ = pid;
}

ProcessHandle::~ProcessHandle()
{
    Reset();
}

// The source is left with fd_ at -1, so its destructor does not close the descriptor handed over.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), fd_(std::exchange(other.fd_, -1)), identity_(std::move(other.identity_))
{
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        Reset();
        pid_ = std::exchange(other.pid_, 0);
        fd_ = std::exchange(other.fd_, -1);
        identity_ = std::move(other.identity_);
    }
    return *this;
}

void ProcessHandle::Reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pid_ = 0;
    identity_.clear();
}

bool ProcessHandle::Running() const
{
    if (pid_ <= 0)
        return false;
    if (fd_ >= 0) {
        // A pidfd reads as ready once its process has ended.
        pollfd p{fd_, POLLIN, 0};
        // With a zero time-out poll returns at once: 0 means nothing is ready, so the process
        // still runs; 1 means it has ended.
        return ::poll(&p, 1, 0) == 0;
    }
    // An ended process gives an empty identity, which never equals the non-empty one kept.
    return ProcessIdentity(pid_) == identity_;
}

bool ProcessHandle::Signal(int signal) const
{
    if (pid_ <= 0)
        return false;
    if (fd_ >= 0) {
#ifdef SYS_pidfd_send_signal
        return ::syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0;
#else
        return false;
#endif
    }
    return Running() && ::kill(pid_t(pid_), signal) == 0;
}

}  // namespace platform
