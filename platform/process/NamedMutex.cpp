#include "platform/process/NamedMutex.h"

#include "platform/files/Paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// The lock file of a name: any character outside a safe set is written as %XX of its UTF-8
// bytes, so no name can reach outside the desktop folder or collide with another name.
QString lockPath(const QString& name)
{
    QString bare = name;
    for (const QLatin1String prefix : {QLatin1String("Global\\"), QLatin1String("Local\\")})
        if (bare.startsWith(prefix))
            bare = bare.mid(prefix.size());
    QString file;
    for (const char c : bare.toUtf8()) {
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.')
            file += QLatin1Char(c);
        else
            file += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return DesktopFolder() + QStringLiteral("/mutex-") + file;
}

// Opens the lock file and tries to take it; -1 with held = true when someone else holds it.
int tryTake(const QString& name, bool& held)
{
    held = false;
    if (name.isEmpty())
        return -1;  // an unnamed mutex is nobody else's
    // O_CLOEXEC: a program we start must not inherit (and so keep) our hold on the name.
    const int fd = ::open(QFile::encodeName(lockPath(name)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        held = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

NamedMutex::NamedMutex(const QString& name) : name_(name)
{
    fd_ = tryTake(name, exists_);
}

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool NamedMutex::TryTake()
{
    if (IsOwner())
        return true;
    bool held = false;
    fd_ = tryTake(name_, held);
    return fd_ >= 0;
}

bool NamedMutex::Exists(const QString& name)
{
    bool held = false;
    const int fd = tryTake(name, held);
    if (fd >= 0)
        ::close(fd);
    return held;
}

}  // namespace platform
