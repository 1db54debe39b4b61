#pragma once
// Writes GIF89a files: one global palette, any number of frames, optional looping. Used to make
// animated pictures on the spot (the demo project's animations, test fixtures).
#include <QByteArray>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <vector>

namespace platform {

// One frame: palette indices row by row for its rectangle.
struct GifEncodeFrame {
    QRect rect;
    std::vector<uint8_t> indices;
    int delayCs = 10;          // hundredths of a second
    int disposal = 0;
    int transparentIndex = -1; // -1: no transparency
    bool interlaced = false;
};

// A GIF89a file with one global palette (padded to a power of two, at most 256 colours) and the
// given frames, LZW-coded as ordinary encoders do; loopCount >= 0 adds the looping extension
// (0 loops for ever).
QByteArray MakeGif(QSize screen, const std::vector<QRgb>& palette, const std::vector<GifEncodeFrame>& frames,
                   int loopCount = -1, int backgroundIndex = 0);

// A frame of one index everywhere.
GifEncodeFrame SolidGifFrame(QRect rect, uint8_t index, int delayCs = 10, int disposal = 0, int transparentIndex = -1);

}  // namespace platform
