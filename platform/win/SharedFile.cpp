#include "platform/win/SharedFile.h"

#include "platform/Paths.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::detail {

namespace {

class FileLock {
public:
    FileLock(const QString& path, int how)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, how) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}  // namespace

bool DesktopIsPrivate(const QString& folder)
{
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

SharedFile::SharedFile(const QString& name) : m_name(name) {}

bool SharedFile::Edit(const std::function<bool(QByteArray&)>& edit) const
{
    const QString folder = platform::DesktopFolder();
    if (!DesktopIsPrivate(folder))
        return false;
    const QString path = folder + "/" + m_name;
    FileLock lock(path + ".lock", LOCK_EX);
    if (!lock.ok())
        return false;
    QByteArray data = readAll(path);
    if (!edit(data))
        return true;
    // Written beside and renamed over: readers see the old table or the new one, never half.
    // Nothing is synced to disk: the desktop's state does not outlive the session.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done != data.size() || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool SharedFile::Read(QByteArray& out) const
{
    const QString folder = platform::DesktopFolder();
    if (!DesktopIsPrivate(folder))
        return false;
    const QString path = folder + "/" + m_name;
    FileLock lock(path + ".lock", LOCK_SH);
    if (!lock.ok())
        return false;
    out = readAll(path);
    return true;
}

}  // namespace win::detail
