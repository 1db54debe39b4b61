#include "platform/process/Process.h"

#include "platform/process/CommandLine.h"
#include "platform/files/Paths.h"
#include "platform/win/MessageBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// Programs this process started, and the exit codes of those already reaped.
// Never destroyed: the reaper thread may still wake for a child that ends while the program's
// statics are being torn down, and must not touch freed maps.
std::mutex& g_childrenLock = *new std::mutex;
std::map<qint64, bool>& g_children = *new std::map<qint64, bool>;  // pid -> still to be reaped
std::set<qint64>& g_letRun = *new std::set<qint64>;  // children that StopChildProcesses leaves alone
std::map<qint64, int>& g_exitCodes = *new std::map<qint64, int>;

int codeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reaps one child of ours if it ended; true when it has (now or before). g_childrenLock is held.
bool reapLocked(qint64 pid)
{
    if (g_exitCodes.count(pid))
        return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
    if (r == pid_t(pid)) {
        g_exitCodes[pid] = codeOf(status);
        return true;
    }
    if (r < 0 && errno == ECHILD) {  // reaped elsewhere: its code is lost
        g_exitCodes[pid] = 0;
        return true;
    }
    return false;
}

// Reaps every ended child, so programs started and never waited for leave no zombies behind.
void reapAllLocked()
{
    for (const auto& [pid, unused] : g_children)
        reapLocked(pid);
}

// For a child of ours: reaps it when it ended. True when it has ended (now or before).
bool childEnded(qint64 pid, bool& isChild)
{
    std::lock_guard g(g_childrenLock);
    isChild = g_children.count(pid) > 0;
    if (!isChild)
        return false;
    if (!reapLocked(pid))
        return false;
    if (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        // Our child is gone and its id already belongs to another process: that one is
        // what the caller now asks about.
        g_children.erase(pid);
        g_exitCodes.erase(pid);
        isChild = false;
        return false;
    }
    return true;
}

QByteArray readProc(qint64 pid, const char* entry)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The fields of /proc/<pid>/stat after the command name (state is the first).
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).split(' ');
}

// A program that starts a helper and never waits for it (the feed helper, a helper's settings
// window) must not keep it as a zombie once it ends: one thread of ours reaps every child of ours
// as it ends. It sleeps in poll() on a pidfd per child, so an idle program never wakes for it;
// where the kernel has no pidfds it looks twice a second while a child of ours is unreaped.
// Only our own children are waited for, by their ids, so children that Qt or a library starts
// are left to their owners.
std::map<qint64, int>& g_pidFds = *new std::map<qint64, int>;  // pid -> pidfd, -1 when the kernel gave none; under g_childrenLock
int g_reaperWake = -1;          // eventfd that tells the reaper of a new child

void reaperLoop()
{
    std::vector<pollfd> fds;
    for (;;) {
        bool blind = false;
        fds.clear();
        {
            std::lock_guard g(g_childrenLock);
            reapAllLocked();
            // The pidfds of children that ended are closed here only, so the poll below never
            // watches a number that was closed and reused meanwhile.
            for (auto it = g_pidFds.begin(); it != g_pidFds.end();) {
                if (!g_children.count(it->first) || g_exitCodes.count(it->first)) {
                    if (it->second >= 0)
                        ::close(it->second);
                    it = g_pidFds.erase(it);
                    continue;
                }
                if (it->second >= 0)
                    fds.push_back({it->second, POLLIN, 0});
                else
                    blind = true;
                ++it;
            }
        }
        fds.push_back({g_reaperWake, POLLIN, 0});
        const int r = ::poll(fds.data(), nfds_t(fds.size()), blind ? 500 : -1);
        if (r < 0 && errno != EINTR)
            ::usleep(100000);  // not expected; never spin
        if (fds.back().revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(g_reaperWake, &count, sizeof count);
        }
    }
}

// Hands a new child to the reaper, starting the reaper with the first. g_childrenLock is held.
void watchChildLocked(pid_t pid)
{
    static std::once_flag started;
    std::call_once(started, [] {
        g_reaperWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (g_reaperWake < 0)
            return;
        // Detached: it lives as long as the program, and ends with it.
        std::thread(reaperLoop).detach();
    });
    if (g_reaperWake < 0)
        return;  // no reaper: children are still reaped whenever a process call comes by
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int fd = -1;
#endif
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // An id reused before the reaper came round: the earlier child's pidfd goes.
    if (const auto old = g_pidFds.find(pid); old != g_pidFds.end() && old->second >= 0)
        ::close(old->second);
    g_pidFds[pid] = fd;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_reaperWake, &one, sizeof one);
}

bool isZombie(qint64 pid)
{
    const QList<QByteArray> f = statFields(pid);
    return !f.isEmpty() && (f[0] == "Z" || f[0] == "X");
}

}  // namespace

qint64 StartProcess(const StartInfo& info)
{
    if (info.program.isEmpty())
        return 0;
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(info.program));
    for (const QString& a : info.arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const QString name = QString::fromLocal8Bit(entry.left(entry.indexOf('=')));
        if (!info.extraEnvironment.contains(name))
            envStore.push_back(entry);
    }
    for (auto it = info.extraEnvironment.begin(); it != info.extraEnvironment.end(); ++it)
        envStore.push_back(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    const QByteArray cwd = QFile::encodeName(info.workingFolder);
    if (!cwd.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    // Descriptors that this program's libraries opened without close-on-exec (the web engine's
    // sockets among them) would keep them open in the child for as long as it runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with the ordinary signal set-up, whatever this program blocks or ignores.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (info.newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    int rc;
    {
        // Registered under the lock, so a waiter never misses a child that ends at once.
        std::lock_guard g(g_childrenLock);
        reapAllLocked();
        rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
        if (rc == 0) {
            g_children[pid] = true;
            g_exitCodes.erase(pid);
            watchChildLocked(pid);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? qint64(pid) : 0;
}

qint64 StartProcess(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    StartInfo info;
    info.program = program;
    info.arguments = arguments;
    info.workingFolder = workingFolder;
    return StartProcess(info);
}

bool IsProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    bool isChild = false;
    if (childEnded(pid, isChild))
        return false;
    if (isChild)
        return true;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    return !isZombie(pid);
}

int WaitForProcess(qint64 pid, int timeoutMs, bool pumpEvents)
{
    if (pid <= 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    int pause = 1;
    while (IsProcessRunning(pid)) {
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return -1;
        int wait = pause;
        if (timeoutMs >= 0)
            wait = int(std::min<qint64>(wait, std::max<qint64>(1, timeoutMs - clock.elapsed())));
        if (pumpEvents && QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(wait, &loop, &QEventLoop::quit);
            QElapsedTimer round;
            round.start();
            loop.exec();
            // A loop that returns at once (the program is quitting) must not make this a spin.
            if (round.elapsed() < wait)
                QThread::msleep(ulong(wait - round.elapsed()));
        } else {
            QThread::msleep(ulong(wait));
        }
        pause = std::min(pause * 2, 10);
    }
    std::lock_guard g(g_childrenLock);
    const auto it = g_exitCodes.find(pid);
    return it != g_exitCodes.end() ? it->second : 0;
}

bool TerminateProcess(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

bool StopProcess(qint64 pid, int graceMs)
{
    if (!IsProcessRunning(pid))
        return true;
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return false;
    if (WaitForProcess(pid, graceMs, false) != -1)
        return true;
    TerminateProcess(pid);
    return WaitForProcess(pid, 2000, false) != -1;
}

void LetChildRun(qint64 pid)
{
    std::lock_guard g(g_childrenLock);
    g_letRun.insert(pid);
}

void StopChildProcesses(int graceMs)
{
    std::vector<qint64> running;
    {
        std::lock_guard g(g_childrenLock);
        reapAllLocked();
        for (const auto& [pid, unused] : g_children)
            if (!g_exitCodes.count(pid) && !g_letRun.count(pid))
                running.push_back(pid);
    }
    for (const qint64 pid : running)
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    for (const qint64 pid : running) {
        const int left = int(std::max<qint64>(0, graceMs - clock.elapsed()));
        if (WaitForProcess(pid, left, false) == -1) {
            TerminateProcess(pid);
            WaitForProcess(pid, 2000, false);
        }
    }
}

void KeepDescriptorsFromChildren()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without close_range: each possible descriptor in turn (async-signal-safe calls only).
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

void EndProcessNow(int code)
{
    win::LeaveDesktop();
    std::fflush(nullptr);
    ::_exit(code);
}

QList<ProcessEntry> ListProcesses()
{
    {
        std::lock_guard g(g_childrenLock);
        reapAllLocked();
    }
    QList<ProcessEntry> out;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const QList<QByteArray> stat = statFields(pid);
        if (stat.isEmpty() || stat[0] == "Z" || stat[0] == "X")
            continue;  // gone, or ended and waiting to be reaped
        ProcessEntry e;
        e.pid = pid;
        QByteArray cmdline = readProc(pid, "cmdline");
        if (cmdline.endsWith('\0'))
            cmdline.chop(1);
        if (!cmdline.isEmpty())
            for (const QByteArray& a : cmdline.split('\0'))
                e.arguments << QString::fromLocal8Bit(a);
        e.commandLine = JoinCommandLine(e.arguments);
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        e.exePath = exe;
        if (!exe.isEmpty())
            e.exeName = QFileInfo(exe).fileName();
        else
            e.exeName = QString::fromLocal8Bit(readProc(pid, "comm").trimmed());
        out << e;
    }
    return out;
}

namespace {

// An absolute, resolved form of a folder, relative ones taken from the given working folder.
QString ComparableFolder(const QString& folder, const QString& workingFolder)
{
    const QString absolute = QDir(workingFolder).absoluteFilePath(folder);
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(absolute) : canonical;
}

}  // namespace

bool InThisSession(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return true;  // our own environment may have changed since the start; /proc shows the start's
    const uint uid = ::getuid();
    if (QFileInfo(QStringLiteral("/proc/%1").arg(pid)).ownerId() != uid)
        return false;
    // Another user's environment cannot be read; ours says which desktop the process is on.
    QByteArray environ = readProc(pid, "environ");
    if (environ.isEmpty())
        return false;
    QString vorlaneDesktop, runtimeDir;
    for (const QByteArray& entry : environ.split('\0')) {
        if (entry.startsWith("VORLANE_DESKTOP="))
            vorlaneDesktop = QFile::decodeName(entry.mid(16));
        else if (entry.startsWith("XDG_RUNTIME_DIR="))
            runtimeDir = QFile::decodeName(entry.mid(16));
    }
    const QString theirs = ComparableFolder(DesktopFolderFrom(vorlaneDesktop, runtimeDir, uid),
                                            QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)));
    return theirs == ComparableFolder(DesktopFolder(), QDir::currentPath());
}

qint64 ParentProcessId(qint64 pid)
{
    if (pid <= 0)
        return 0;
    // The field after the state.
    const QList<QByteArray> f = statFields(pid);
    return f.size() > 1 ? f[1].toLongLong() : 0;
}

QString ProcessIdentity(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QList<QByteArray> f = statFields(pid);
    if (f.size() < 20)
        return {};
    static const QByteArray boot = [] {
        QFile b(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return b.open(QIODevice::ReadOnly) ? b.readAll().trimmed() : QByteArray();
    }();
    // Field 22 of the stat line (start time in clock ticks since boot) is the 20th after the name.
    return QString::fromLatin1(boot + ':' + f[19]);
}

}  // namespace platform
