#pragma once
#include <QByteArray>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <vector>

namespace testsupport {

// One frame of a synthetic GIF: palette indices row by row for its rectangle.
struct GifTestFrame {
    QRect rect;
    std::vector<uint8_t> indices;
    int delayCs = 10;          // hundredths of a second
    int disposal = 0;
    int transparentIndex = -1; // -1: no transparency
    bool interlaced = false;
};

// A GIF89a file with one global palette (padded to a power of two) and the given frames,
// LZW-coded as ordinary encoders do; loopCount >= 0 adds the looping extension.
QByteArray MakeGif(QSize screen, const std::vector<QRgb>& palette, const std::vector<GifTestFrame>& frames,
                   int loopCount = -1, int backgroundIndex = 0);

// A frame of one index everywhere.
GifTestFrame SolidFrame(QRect rect, uint8_t index, int delayCs = 10, int disposal = 0, int transparentIndex = -1);

}  // namespace testsupport
