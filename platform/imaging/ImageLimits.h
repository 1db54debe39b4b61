#pragma once
#include <QSize>

namespace platform {

// Whether a picture of this size (32 bits a pixel) may be allocated: the same limit Qt's readers
// apply, so a damaged or hostile file cannot make any of our decoders exhaust the memory.
bool FitsImageLimit(QSize size);

}  // namespace platform
