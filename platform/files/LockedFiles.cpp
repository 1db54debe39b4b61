/*
 * Locks shared files with flock and replaces them whole, leaving the writing of the new content to
 * SaveFile and SaveFileThrough. CopyFileOver opens and checks the source first, so a bad source
 * fails before anything is written, and then passes the bytes on through a callback. RenameOver is
 * for a new file that has already been written.
 */
#include "platform/files/LockedFiles.h"

#include "platform/files/SaveFile.h"
#include "platform/files/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const QString& path, Mode mode)
{
    // An flock belongs to the open file, and each FileLock opens its own. Two on one path
    // therefore exclude each other within one process too, and a thread that holds an exclusive
    // one and asks for a second waits forever.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    while (::flock(fd_, mode == Shared ? LOCK_SH : LOCK_EX) != 0) {
        // Only an interrupting signal is worth another try; after other errors IsLocked answers
        // false, which the caller has to check.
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

bool ReplaceFileContents(const QString& path, const QByteArray& data, bool syncToDisk, QString* error)
{
    SaveOptions options;
    options.syncToDisk = syncToDisk;
    options.ownerOnly = true;
    return SaveFile(path, data, error, options);
}

bool CopyFileOver(const QString& source, const QString& target, QString* error)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(source, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat from {};
    if (::fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) {
        ::close(in);
        if (error)
            *error = QStringLiteral("Cannot read %1: not a file").arg(source);
        return false;
    }
    SaveOptions options;
    options.mode = int(from.st_mode & 07777);
    // The callback answers false for a failed read and a failed write alike. This flag tells them
    // apart, so that the message can name the source when the source was at fault.
    bool readFailed = false;
    const bool copied = SaveFileThrough(
        target,
        [in, &readFailed](int out) {
            char buffer[65536];
            for (;;) {
                // A file of 100000 bytes typically arrives as 65536, then 34464, then 0, which
                // ends the copy.
                const ssize_t got = ::read(in, buffer, sizeof buffer);
                if (got == 0)
                    return true;
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    readFailed = true;
                    return false;
                }
                if (!WriteAll(out, buffer, got))
                    return false;
            }
        },
        error, options);
    ::close(in);
    if (!copied && readFailed && error)
        *error = QStringLiteral("Cannot read %1").arg(source);
    return copied;
}

bool RenameOver(const QString& from, const QString& to, bool syncToDisk)
{
    const QByteArray source = QFile::encodeName(from);
    if (syncToDisk) {
        const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // The flush has to come before the rename; if it fails, the old file stays in place.
        const bool synced = ::fdatasync(fd) == 0;
        ::close(fd);
        if (!synced)
            return false;
    }
    return ::rename(source.constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace platform
