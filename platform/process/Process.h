#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace platform {

// How to start a program. It always starts from the argument vector, never through a shell, so
// no argument can change what runs. extraEnvironment is added to (or overrides) this program's
// environment; it is how a secret reaches a child without showing on its command line.
struct StartInfo {
    QString program;            // a path, or a bare name looked up in PATH
    QStringList arguments;
    QString workingFolder;      // empty: this program's current folder
    QMap<QString, QString> extraEnvironment;
    bool newSession = false;    // detach from our session (services outlive their starter's terminal)
};

// The child gets standard input, output and error only: no other descriptor of this program
// (sockets of its web engine, its log, its message windows) reaches it.
// The process id of the started program, 0 when it could not start (missing, not executable,
// working folder missing).
qint64 StartProcess(const StartInfo& info);
qint64 StartProcess(const QString& program, const QStringList& arguments, const QString& workingFolder);

// Waits until the process ends or timeoutMs passes (negative: no limit). With pumpEvents this
// thread's Qt events keep being handled meanwhile. The exit code of a program we started
// (128 + the signal number when a signal ended it); 0 for another program's process, whose
// code we cannot learn; -1 when it still runs at the time-out.
int WaitForProcess(qint64 pid, int timeoutMs, bool pumpEvents);

bool IsProcessRunning(qint64 pid);

// Ends the process at once, as the system's process termination does (no chance to clean up).
bool TerminateProcess(qint64 pid);
// Asks the process to end (SIGTERM), and ends it at once if it still runs after graceMs.
bool StopProcess(qint64 pid, int graceMs);

// Stops every program this process started that still runs: all are asked at once (SIGTERM), and
// those still running after graceMs are ended at once. Those let go (LetChildRun) are left alone.
void StopChildProcesses(int graceMs);
// Leaves a program this process started out of StopChildProcesses: one that other programs share
// and still use, which is to outlive its starter.
void LetChildRun(qint64 pid);

// Ends this process at once with that exit code, for a program whose work is done and whose files
// are closed: the standard streams are flushed and the process leaves the desktop (its windows and
// its message socket), but no destructor of what is still alive runs. The windowing system, a web
// engine and the program's statics are left for the system to take down, which it does at once,
// where taking them down piece by piece keeps the process alive for a third of a second and more.
[[noreturn]] void EndProcessNow(int code);

struct ProcessEntry {
    qint64 pid = 0;
    QString exeName;       // file name of the executable ("Playnor")
    QString exePath;       // full path when readable, else empty
    QStringList arguments; // argv, program first
    QString commandLine;   // the arguments joined, quoted where needed
};

// The processes running now (zombies left out), read from /proc.
QList<ProcessEntry> ListProcesses();

// True when the process is this user's and runs on this program's desktop (the same desktop
// folder), as a Windows session's own process list would show it.
bool InThisSession(qint64 pid);

// Marks every descriptor of this process above standard error close-on-exec, for a program that a
// library starts on our behalf (a URL opener, QProcess): nothing of ours reaches it. Safe between
// fork and exec.
void KeepDescriptorsFromChildren();

// The process that started this one (as the system tells it: a process whose starter has ended
// belongs to the system's first process); 0 when the process does not exist.
qint64 ParentProcessId(qint64 pid);

// A token that tells this process from a later one that reuses its id: the boot and the
// process's start time; empty when the process does not exist.
QString ProcessIdentity(qint64 pid);

}  // namespace platform
