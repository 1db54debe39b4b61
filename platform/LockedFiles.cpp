/*
 * Takes advisory locks on shared files and replaces whole files by rename. Both writers put their
 * bytes in a temporary file beside the target, set its modes and then rename it over the target.
 * When writing or renaming fails, the temporary file is removed and the target keeps its old
 * content. The writers take no lock themselves: a caller that reads a file, changes it and writes
 * it back must hold a FileLock around all three steps.
 */
#include "platform/LockedFiles.h"

#include "platform/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const QString& path, Mode mode)
{
    // Close-on-exec matters for the lock too: a program started meanwhile would otherwise inherit
    // the descriptor and keep the lock after this object is gone.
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

bool ReplaceFileContents(const QString& path, const QByteArray& data, bool syncToDisk)
{
    const QByteArray target = QFile::encodeName(path);
    // mkostemp fills in the six X in place, so temp afterwards holds the real name for the rename
    // or unlink. Lying beside the target keeps it on the same file system, which rename needs.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data.constData(), data.size()) && (!syncToDisk || ::fdatasync(fd) == 0);
    // Keep the modes someone gave the file (a shared machine root may be group-writable).
    struct stat old {};
    ::fchmod(fd, ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0600);
    ::close(fd);
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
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
    const QByteArray name = QFile::encodeName(target);
    QByteArray temp = name + ".XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (!WriteAll(out, buffer, got)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // mkostemp made the file 0600, so the source's modes are set before the rename makes the copy
    // visible under its final name.
    ok = ok && ::fchmod(out, from.st_mode & 07777) == 0;
    // A deferred write error (a full disk on a network file system) shows only at close.
    ok = ::close(out) == 0 && ok;
    if (!ok || ::rename(temp.constData(), name.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool RenameOver(const QString& from, const QString& to, bool syncToDisk)
{
    const QByteArray source = QFile::encodeName(from);
    if (syncToDisk) {
        const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Flushed before the rename, or a crash could leave the new name on data that had not
        // reached the disk.
        const bool synced = ::fdatasync(fd) == 0;
        ::close(fd);
        if (!synced)
            return false;
    }
    return ::rename(source.constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace platform
