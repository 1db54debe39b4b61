#pragma once
// The tests' names for the platform's GIF writer.
#include "platform/imaging/GifWriter.h"

namespace testsupport {

using GifTestFrame = platform::GifEncodeFrame;
using platform::MakeGif;

inline GifTestFrame SolidFrame(QRect rect, uint8_t index, int delayCs = 10, int disposal = 0, int transparentIndex = -1)
{
    return platform::SolidGifFrame(rect, index, delayCs, disposal, transparentIndex);
}

}  // namespace testsupport
