#pragma once
#include <QImage>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <functional>

class QFont;

// Margins cut off a source picture (pixels of the source) and whether they apply (crop on when
// the fifth word is not 0).
struct tCropRecord {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t cropOn = 0;
};

// Asked while a region is built: (current row, total rows, more than 250 ms passed); false gives up.
using tRegionProgress = std::function<bool(int row, int total, bool slow)>;

// A picture as a shape image of width x height (RGB32) and the colour that marks its outside.
// PNG files with a transparent colour give that colour as keyColour; PNG files with alpha give a
// black-and-white mask (half-transparent pixels by mode: 0 opaque, 1 alternate rows, 2 a
// checkerboard) and black as keyColour; PNG files without transparency give a null image. Other
// pictures are drawn over keyColour, which is kept; JPEG noise within 2 of it becomes it.
QImage LoadShapeImage(const QString& fileName, int halfTransparencyMode, int width, int height,
                      const tCropRecord* crop, uint32_t& keyColour);

// The region of every pixel whose colour (low 24 bits, as a colour value) is not keyColour,
// built from one-pixel-high runs. Empty when there is none or when progress gives up.
QRegion BitmapToRegion(const QImage& bitmap, uint32_t keyColour, const tRegionProgress& progress = {});

// Blends a picture with alpha onto destination with its top left at (x, y), clipped; the
// destination's own alpha is left alone.
void AlphaBlendBitmap(const QImage& source, QImage& destination, int x, int y);

// Antialiased or plain glyph edges for the font.
void SetFontSmoothing(QFont& font, bool antialiased);

// A text file in UTF-16 (either order, by its mark), UTF-8 with a mark, else the system's ANSI
// code page: UTF-8 when the bytes are valid UTF-8, else Windows-1252 (see AnsiBytesToWide). The mark is never part of the text. Only a regular file of at most
// kMaxTextFileBytes is read (see platform/files/RegularFile.h); any other gives "", with the reason
// in error when one is given.
QString LoadTextFileWide(const QString& fileName, QString* error = nullptr);

// Saves the picture as a JPEG of at most maxWidth x maxHeight (each side on its own; a maximum
// below 1 keeps the picture's size), making the folder. False when no whole picture was written
// (a full disk): the file then holds what it held before, never an empty or cut picture.
bool SaveGraphicAsJpeg(const QImage& graphic, const QString& fileName, int maxWidth, int maxHeight);

// The file's size, 0 when it is not found.
int64_t GetFileSize64(const QString& fileName);
// Deletes the file when its size is 0.
void DeleteEmptyFile(const QString& fileName);
