#include "editor/library/media/MediaImport.h"

#include "platform/files/LockedFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

bool SameBytes(const QString& a, const QString& b)
{
    QFile first(a), second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!first.atEnd()) {
        const QByteArray x = first.read(kChunk);
        if (x.isEmpty() || x != second.read(kChunk))
            return false;
    }
    return second.atEnd();
}

}  // namespace

tMediaArrival CompareWithTarget(const QString& source, const QString& target)
{
    const QFileInfo there(target);
    if (!there.exists())
        return tMediaArrival::New;
    if (QFileInfo(source).canonicalFilePath() == there.canonicalFilePath())
        return tMediaArrival::SameFile;
    return SameBytes(source, target) ? tMediaArrival::SameContent : tMediaArrival::Different;
}

bool CopyMediaFile(const QString& source, const QString& target, QString* why)
{
    const QFileInfo from(source);
    if (!from.isFile() || !from.isReadable()) {
        if (why)
            *why = QStringLiteral("The file could not be read.");
        return false;
    }
    errno = 0;
    if (platform::CopyFileOver(source, target))
        return true;
    if (why) {
        const int error = errno;
        *why = error != 0 ? qt_error_string(error) + u'.'
                          : QStringLiteral("The media folder could not be written.");
    }
    return false;
}
