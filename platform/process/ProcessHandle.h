#pragma once
// A process held by a descriptor of its own (a pidfd), taken while the process is known to be the
// one meant: what is sent through it reaches that process or none, never a later process that has
// taken its id once it ended. Where the kernel gives no pidfds, the process's identity (its start
// time) is kept instead and checked before each signal.
#include <QString>
#include <QtGlobal>

namespace platform {

class ProcessHandle {
public:
    ProcessHandle() = default;
    // Holds the process with that id now; empty when there is none (or pid is 0 or less).
    explicit ProcessHandle(qint64 pid);
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool IsValid() const { return pid_ > 0; }
    // The id the process had when it was taken (0 when empty).
    qint64 Pid() const { return pid_; }
    // The process held still runs.
    bool Running() const;
    // Sends the signal to the process held; false when it has ended, or the handle is empty.
    bool Signal(int signal) const;
    // Lets the process go.
    void Reset();

private:
    qint64 pid_ = 0;
    int fd_ = -1;       // the pidfd; -1 where the kernel gave none
    QString identity_;  // without a pidfd: the process's start, to tell a later process by
};

}  // namespace platform
