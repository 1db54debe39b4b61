#include "platform/files/SaveFile.h"

#include "platform/files/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString SaveFailure(const QString& path, int error)
{
    const QString reason = error ? QString::fromLocal8Bit(std::strerror(error))
                                 : QStringLiteral("the file took no more data");
    return QStringLiteral("Cannot save %1: %2").arg(path, reason);
}

// The file a save replaces: a symbolic link keeps pointing at the file it names, which gets the
// new content, as an editor saving through a link would do.
QString SaveTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

// A new file beside target under a name nobody else uses; its bits are 0666 (or 0600) less the
// umask, as any new file of the program's would get.
int OpenBeside(const QByteArray& target, bool ownerOnly, QByteArray& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + ".~" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void SyncFolderOf(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool SaveFileThrough(const QString& path, const std::function<bool(int fd)>& write, QString* error,
                     const SaveOptions& options)
{
    const QString resolved = SaveTarget(path);
    const QByteArray target = QFile::encodeName(resolved);
    int failure = 0;
    const auto fail = [&](int code) {
        if (error)
            *error = SaveFailure(resolved, code);
        return false;
    };
    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        return fail(EISDIR);
    // A file someone made read-only is not replaced behind their back, as writing it in place
    // would not be allowed either. (Opening it to write, without truncating, asks the same rights
    // a write would need; a pipe or device is never asked.)
    if (existed && S_ISREG(old.st_mode)) {
        const int probe = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return fail(errno);
        ::close(probe);
    }
    QByteArray temp;
    const int fd = OpenBeside(target, options.ownerOnly, temp);
    if (fd < 0)
        return fail(errno);
    errno = 0;
    bool ok = write(fd);
    if (!ok)
        failure = errno;
    // Keep the modes someone gave the file (a shared settings file may be group-writable).
    const int mode = options.mode >= 0 ? options.mode : existed ? int(old.st_mode & 07777) : -1;
    if (ok && mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
        ok = false;
        failure = errno;
    }
    if (ok && options.syncToDisk && ::fdatasync(fd) != 0) {
        ok = false;
        failure = errno;
    }
    // A write error that the file system defers (a full disk on a network share) shows only here.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return fail(failure);
    }
    if (options.syncToDisk)
        SyncFolderOf(target);
    return true;
}

bool SaveFile(const QString& path, const QByteArray& data, QString* error, const SaveOptions& options)
{
    return SaveFileThrough(
        path, [&data](int fd) { return WriteAll(fd, data.constData(), data.size()); }, error, options);
}

}  // namespace platform
