#include "platform/files/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString Reason(int error)
{
    return qt_error_string(error);
}

// What a name that is not a regular file is, for the reader of the log.
QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a file");
}

// Whether the name leads to a regular file, by its entry alone; else why not.
bool NamesRegularFile(const QString& fileName, struct stat& st, QString& error)
{
    if (fileName.isEmpty()) {
        error = QStringLiteral("no file name");
        return false;
    }
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) {
        error = Reason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("not a regular file: ") + KindOf(st.st_mode);
        return false;
    }
    return true;
}

class OpenFile {
public:
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Opens the name when it is a regular file. The name is looked at before it is opened, so that
    // no device is ever opened (opening some does something), and the open file is looked at
    // again, in case the name was changed in between; without waiting, so a pipe put there meanwhile
    // answers at once.
    bool Open(const QString& fileName, QString& error)
    {
        struct stat named {};
        if (!NamesRegularFile(fileName, named, error))
            return false;
        const QByteArray native = QFile::encodeName(fileName);
        do
            fd_ = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            error = Reason(errno);
            return false;
        }
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) {
            error = Reason(errno);
            return false;
        }
        if (!S_ISREG(opened.st_mode)) {
            error = QStringLiteral("not a regular file: ") + KindOf(opened.st_mode);
            return false;
        }
        size_ = opened.st_size;
        return true;
    }

    qint64 Size() const { return size_; }
    // Hands the open file over: the caller closes it from now on.
    int Release() { return std::exchange(fd_, -1); }

    // Up to count bytes from the start; fewer when the file ends (or was cut) before.
    bool Read(qint64 count, QByteArray& bytes, QString& error)
    {
        bytes.resize(qsizetype(count));
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = ::read(fd_, bytes.data() + done, size_t(count - done));
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n < 0) {
                error = Reason(errno);
                bytes.clear();
                return false;
            }
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(qsizetype(done));
        return true;
    }

private:
    int fd_ = -1;
    qint64 size_ = 0;
};

// The program's own files (":/..."), which pictures of data may name: they live in the program.
bool IsResourceName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String(":/"));
}

}  // namespace

bool IsRegularFile(const QString& fileName, QString* error)
{
    QString reason;
    struct stat st {};
    const bool ok = NamesRegularFile(fileName, st, reason);
    if (!ok && error)
        *error = reason;
    return ok;
}

bool ReadRegularFile(const QString& fileName, qint64 limit, QByteArray& bytes, QString* error)
{
    bytes.clear();
    QString reason;
    if (IsResourceName(fileName)) {
        QFile resource(fileName);
        const bool ok = resource.open(QIODevice::ReadOnly) && resource.size() <= limit;
        if (ok)
            bytes = resource.readAll();
        else if (error)
            *error = QStringLiteral("no such picture of the program");
        return ok;
    }
    OpenFile file;
    bool ok = file.Open(fileName, reason);
    if (ok && file.Size() > limit) {
        reason = QStringLiteral("%1 bytes, more than the %2 a file of its kind may have").arg(file.Size()).arg(limit);
        ok = false;
    }
    ok = ok && file.Read(file.Size(), bytes, reason);
    if (!ok && error)
        *error = reason;
    return ok;
}

bool OpenRegularFile(const QString& fileName, QFile& file, QString* error)
{
    QString reason;
    OpenFile opened;
    bool ok = opened.Open(fileName, reason);
    if (ok) {
        const int fd = opened.Release();
        ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        if (!ok) {
            reason = file.errorString();
            ::close(fd);
        }
    }
    if (!ok && error)
        *error = reason;
    return ok;
}

bool ReadRegularFileHead(const QString& fileName, qint64 count, QByteArray& bytes, QString* error)
{
    bytes.clear();
    QString reason;
    OpenFile file;
    const bool ok = file.Open(fileName, reason) && file.Read(std::min(count, file.Size()), bytes, reason);
    if (!ok && error)
        *error = reason;
    return ok;
}

}  // namespace platform
