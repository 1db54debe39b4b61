#include "scripts/FileLocks.h"

#include "platform/files/FileAttributes.h"
#include "platform/files/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {

QString LockName(const QString& file)
{
    return file + QStringLiteral(".lock");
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
    // Create-new is atomic in the file system: of two editors racing, exactly one gets here.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // Hidden, so that the editor's unlock command can tell its own lock files from others.
        platform::SetFileHidden(fd);
        const QByteArray text = (holder.isEmpty() ? ProcessUserName() : holder).toUtf8();
        // The name is a courtesy to whoever finds the file taken; the lock holds without it.
        platform::WriteAll(fd, text.constData(), text.size());
        ::close(fd);
        return true;
    }
    QFile existing(LockName(file));
    if (existing.open(QIODevice::ReadOnly))
        currentHolder = QString::fromUtf8(existing.readAll());
    return false;
}

void ReleaseFileLock(const QString& file)
{
    const QByteArray name = QFile::encodeName(LockName(file));
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (::unlink(name.constData()) == 0 || errno == ENOENT)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
