#include "platform/files/LockedFiles.h"

#include "platform/files/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <functional>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const QString& path, Mode mode)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    while (::flock(fd_, mode == Shared ? LOCK_SH : LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the lock
}

namespace {

// Writes a new file beside target through write, gives it mode and renames it over target only
// when all went well; otherwise the new file goes and target stays as it was. When closeMustSucceed,
// a failed mode change or close fails the whole, as a deferred write error (a full disk on a
// network file system) shows only at close.
bool WriteBesideAndRename(const QByteArray& target, const std::function<bool(int fd)>& write, mode_t mode,
                          bool closeMustSucceed)
{
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd);
    const bool modeSet = ::fchmod(fd, mode) == 0;
    const bool closed = ::close(fd) == 0;
    if (closeMustSucceed)
        ok = ok && modeSet && closed;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceFileContents(const QString& path, const QByteArray& data, bool syncToDisk)
{
    const QByteArray target = QFile::encodeName(path);
    // Keep the modes someone gave the file (a shared machine root may be group-writable).
    struct stat old {};
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    return WriteBesideAndRename(
        target,
        [&](int fd) { return WriteAll(fd, data.constData(), data.size()) && (!syncToDisk || ::fdatasync(fd) == 0); },
        mode, false);
}

bool CopyFileOver(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat from {};
    if (::fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) {
        ::close(in);
        return false;
    }
    const bool copied = WriteBesideAndRename(
        QFile::encodeName(target),
        [in](int out) {
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::read(in, buffer, sizeof buffer);
                if (got == 0)
                    return true;
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0 || !WriteAll(out, buffer, got))
                    return false;
            }
        },
        from.st_mode & 07777, true);
    ::close(in);
    return copied;
}

bool RenameOver(const QString& from, const QString& to, bool syncToDisk)
{
    const QByteArray source = QFile::encodeName(from);
    if (syncToDisk) {
        const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool synced = ::fdatasync(fd) == 0;
        ::close(fd);
        if (!synced)
            return false;
    }
    return ::rename(source.constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace platform
