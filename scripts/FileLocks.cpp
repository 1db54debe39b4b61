#include "scripts/FileLocks.h"

#include "platform/files/FileAttributes.h"
#include "platform/files/WriteAll.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString LockName(const QString& file)
{
    return file + QStringLiteral(".lock");
}

// The locks this process holds: each lock file stays open, with an exclusive flock on it, for as
// long as it is held. The kernel drops the flock when the process ends in any way, so a lock
// file that nobody holds a flock on was left by an editor that is gone.
std::mutex& HeldMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QByteArray, int>& Held()
{
    static std::map<QByteArray, int> held;
    return held;
}

void Keep(const QByteArray& name, int fd)
{
    std::lock_guard guard(HeldMutex());
    auto& held = Held();
    if (auto it = held.find(name); it != held.end())
        ::close(it->second);
    held[name] = fd;
}

QString ReadHolder(int fd)
{
    QByteArray text;
    char buffer[512];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            break;
        text.append(buffer, n);
        at += n;
        if (text.size() > 64 * 1024)
            break;
    }
    return QString::fromUtf8(text);
}

bool SameFile(int fd, const QByteArray& name)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(name.constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

// A new lock file at name, already flocked and holding text when it appears there: it is made
// under a name of its own and linked into place, which fails when a lock file exists. 1 taken,
// 0 exists, -1 the folder refuses.
int CreateLock(const QByteArray& name, const QByteArray& text)
{
    const QByteArray temp = name + '.' + QByteArray::number(::getpid()) + '.'
                            + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".new";
    const int fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? 0 : -1;
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Hidden, so that the editor's unlock command can tell its own lock files from others.
    platform::SetFileHidden(fd);
    // The name is a courtesy to whoever finds the file taken; the lock holds without it.
    platform::WriteAll(fd, text.constData(), text.size());
    const int linked = ::link(temp.constData(), name.constData());
    const int linkError = errno;
    ::unlink(temp.constData());
    if (linked == 0) {
        Keep(name, fd);
        return 1;
    }
    ::close(fd);
    if (linkError == EEXIST)
        return 0;
    // A file system without hard links: create-new is atomic there too.
    const int direct = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (direct < 0)
        return errno == EEXIST ? 0 : -1;
    ::flock(direct, LOCK_EX | LOCK_NB);
    platform::SetFileHidden(direct);
    platform::WriteAll(direct, text.constData(), text.size());
    Keep(name, direct);
    return 1;
}

}  // namespace

QString ProcessUserName()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

bool TakeFileLock(const QString& file, const QString& holder, QString& currentHolder)
{
    const QByteArray name = QFile::encodeName(LockName(file));
    const QByteArray text = (holder.isEmpty() ? ProcessUserName() : holder).toUtf8();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int created = CreateLock(name, text);
        if (created != 0)
            return created > 0;
        int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;  // released meanwhile: try again
            return false;
        }
        currentHolder = ReadHolder(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Held by a live editor (or a file system that keeps no flocks, where a lock cannot be
            // told from a stale one and counts as held).
            ::close(fd);
            return false;
        }
        // Nobody holds it: the editor that took it ended without releasing it. It is taken over,
        // unless it was released and made anew meanwhile.
        if (!SameFile(fd, name) || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            continue;
        }
        platform::WriteAll(fd, text.constData(), text.size());
        platform::SetFileHidden(fd);
        Keep(name, fd);
        return true;
    }
    return false;
}

void ReleaseFileLock(const QString& file)
{
    const QByteArray name = QFile::encodeName(LockName(file));
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (::unlink(name.constData()) == 0 || errno == ENOENT)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard guard(HeldMutex());
    auto& held = Held();
    if (auto it = held.find(name); it != held.end()) {
        ::close(it->second);
        held.erase(it);
    }
}
