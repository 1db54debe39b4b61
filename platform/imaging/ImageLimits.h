#pragma once
#include <QSize>
#include <QString>

namespace platform {

// Whether a picture of this size (32 bits a pixel) may be allocated: the same limit Qt's readers
// apply, so a damaged or hostile file cannot make any of our decoders exhaust the memory.
bool FitsImageLimit(QSize size);

// Why a picture of this size is not decoded, for a reader of a log: "too large to decode: 30000 x
// 30000 pixels would take 3433 MB, more than the 256 MB a picture may take".
QString TooLargeToDecode(QSize size);

}  // namespace platform
