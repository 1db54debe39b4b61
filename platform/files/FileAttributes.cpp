/*
 * Marks files hidden through an extended attribute holding the single character "1", and reports a
 * file hidden when its name begins with a dot or it carries that mark.
 */
#include "platform/files/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <sys/xattr.h>

namespace {

constexpr const char* kHiddenAttribute = "user.vorlane.hidden";

}  // namespace

namespace platform {

bool SetFileHidden(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return ::setxattr(name.constData(), kHiddenAttribute, "1", 1, 0) == 0;
}

bool SetFileHidden(int fd)
{
    return ::fsetxattr(fd, kHiddenAttribute, "1", 1, 0) == 0;
}

bool IsFileHidden(const QString& path)
{
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return true;
    const QByteArray name = QFile::encodeName(path);
    char value = 0;
    // With room for one byte, getxattr fails on a longer value, so only exactly "1" counts.
    return ::getxattr(name.constData(), kHiddenAttribute, &value, 1) == 1 && value == '1';
}

}  // namespace platform
