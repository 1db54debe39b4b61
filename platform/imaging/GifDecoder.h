#pragma once
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <vector>

namespace platform {

// What a frame asks to be done with its area before the next frame is drawn.
enum class GifDisposal { None = 0, Keep = 1, RestoreBackground = 2, RestorePrevious = 3 };

// One frame as stored in the file, not composited: its own rectangle on the logical screen,
// its pixels (ARGB32; the transparent index has alpha 0) and its timing and disposal.
struct GifFrame {
    QRect rect;
    QImage image;
    int delayMs = 0;  // as stored: hundredths of a second times ten
    int disposal = 0; // raw disposal value (0 to 7)
    bool hasTransparency = false;
    QRgb transparentColour = 0xFF000000; // the palette entry of the transparent index, opaque
};

struct GifPicture {
    QSize screen;
    QRgb backgroundColour = 0xFF000000;
    int loopCount = -1; // from the looping extension: 0 forever, -1 when the file has none
    std::vector<GifFrame> frames;
};

// Decodes a GIF87a or GIF89a file into its raw frames. Every length and index read from the file
// is checked; a damaged file gives false with errorText set. A file truncated after at least one
// whole frame keeps the frames read so far, as viewers show them.
bool DecodeGif(const QByteArray& data, GifPicture& picture, QString* errorText = nullptr);

}  // namespace platform
