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

// Where one frame lies in its file and how it is drawn: what decoding it on its own takes.
struct GifFrameIndex {
    QRect rect;
    int delayMs = 0;
    int disposal = 0;
    int transparentIndex = -1;
    QRgb transparentColour = 0xFF000000;
    bool interlaced = false;
    int minCodeSize = 0;
    qsizetype paletteOffset = -1;  // its own colour table in the file; -1: the global one
    int paletteEntries = 0;
    qsizetype dataOffset = 0;      // its first image data sub-block
};

// A file's frames found without decoding them: an animation of thousands of frames is held as
// its file and this index, and each frame decoded when it is needed.
struct GifIndex {
    QSize screen;  // widened to hold every frame, as DecodeGif's
    QRgb backgroundColour = 0xFF000000;
    int loopCount = -1;
    std::vector<QRgb> globalPalette;
    std::vector<GifFrameIndex> frames;
};

// Finds the frames of a GIF file with the checks of DecodeGif; a frame's image data is only
// stepped over, so damage inside it shows when that frame is decoded.
bool IndexGif(const QByteArray& data, GifIndex& index, QString* errorText = nullptr);
// Decodes one frame of an indexed file (data must be the file that was indexed); false when its
// image data is damaged.
bool DecodeGifFrame(const QByteArray& data, const GifIndex& index, size_t frame, GifFrame& out);

}  // namespace platform
