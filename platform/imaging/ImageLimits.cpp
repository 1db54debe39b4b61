#include "platform/imaging/ImageLimits.h"

#include <QImageReader>

namespace platform {

namespace {

qint64 LimitBytes()
{
    const int limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 ? 0 : qint64(limitMb) * 1024 * 1024;
}

}  // namespace

bool FitsImageLimit(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * 4;
    const qint64 limit = LimitBytes();
    return limit == 0 || bytes <= limit;
}

QString TooLargeToDecode(QSize size)
{
    const qint64 megabytes = (qint64(size.width()) * qint64(size.height()) * 4 + 1024 * 1024 - 1) / (1024 * 1024);
    return QStringLiteral("too large to decode: %1 x %2 pixels would take %3 MB, more than the %4 MB a picture may take")
        .arg(size.width())
        .arg(size.height())
        .arg(megabytes)
        .arg(LimitBytes() / (1024 * 1024));
}

}  // namespace platform
