#include "platform/win/SharedFile.h"

#include "platform/files/LockedFiles.h"
#include "platform/files/Paths.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace win::detail {

namespace {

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
    platform::FileLock lock(path + ".lock", platform::FileLock::Exclusive);
    if (!lock.IsLocked())
        return false;
    QByteArray data = readAll(path);
    if (!edit(data))
        return true;
    // Nothing is synced to disk: the desktop's state does not outlive the session.
    return platform::ReplaceFileContents(path, data, false);
}

bool SharedFile::Read(QByteArray& out) const
{
    const QString folder = platform::DesktopFolder();
    if (!DesktopIsPrivate(folder))
        return false;
    const QString path = folder + "/" + m_name;
    platform::FileLock lock(path + ".lock", platform::FileLock::Shared);
    if (!lock.IsLocked())
        return false;
    out = readAll(path);
    return true;
}

}  // namespace win::detail
