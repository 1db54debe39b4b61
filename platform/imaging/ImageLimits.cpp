#include "platform/imaging/ImageLimits.h"

#include <QImageReader>

namespace platform {

bool FitsImageLimit(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * 4;
    const int limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 || bytes <= qint64(limitMb) * 1024 * 1024;
}

}  // namespace platform
