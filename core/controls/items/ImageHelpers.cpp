/*
 * Turns picture files into shape images whose outside has a key colour, turns such images into
 * regions, and adds small picture, font and file helpers. LoadShapeImage() hands PNG files to
 * LoadPngShape(), where ClassifyPng() chooses between a key colour and a black-and-white mask;
 * other pictures are drawn over the caller's key. The image and the keyColour that comes back
 * belong together when passed on to BitmapToRegion(). Stretching takes the nearest pixel, because
 * a blended pixel would no longer equal the key.
 */
#include "core/controls/items/ImageHelpers.h"

#include "platform/files/RegularFile.h"
#include "platform/imaging/ColorRef.h"
#include "platform/imaging/Jpeg.h"
#include "text/CodePageTranslation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <vector>

namespace {

// The source rectangle of a picture under the crop record.
QRect CropRect(const QSize& size, const tCropRecord* crop)
{
    if (!crop || crop->cropOn == 0)
        return QRect(QPoint(0, 0), size);
    // Margins are in source pixels: a 100 x 80 picture with left 10, right 20, top 5 and bottom 5
    // gives a 70 x 70 rectangle at (10, 5).
    return QRect(crop->left, crop->top, size.width() - crop->left - crop->right,
                 size.height() - crop->top - crop->bottom);
}

// Plain (nearest pixel) stretching of the source rectangle over the whole target.
void StretchInto(QImage& target, const QImage& source, const QRect& sourceRect)
{
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target.rect(), source, sourceRect);
}

// A new QImage has undefined content, so the fill also settles the pixels that later painting does
// not touch.
QImage FilledImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

enum class PngTransparency { None, SingleColour, Alpha };

// PNG keeps "one transparent colour" (a tRNS chunk on a grey, RGB or palette picture whose palette
// is only fully transparent or opaque) apart from an alpha channel; Qt's reader does not say which,
// so the file's own chunks tell.
PngTransparency ClassifyPng(const QByteArray& data, const QImage& image, QRgb& transparentColour)
{
    // The signature and the header chunk together take 33 bytes, with the colour type at byte 25.
    if (data.size() < 33)
        return PngTransparency::None;
    const int colourType = uchar(data[25]);
    // Grey or RGB with an alpha channel counts as Alpha even if every pixel is opaque.
    if (colourType == 4 || colourType == 6)
        return PngTransparency::Alpha;
    // A plain byte search. A chance match in other data still ends as None below when no palette
    // entry or pixel is clear.
    if (!data.contains("tRNS"))
        return PngTransparency::None;
    if (colourType == 3 && image.format() == QImage::Format_Indexed8) {
        int clearEntries = 0;
        for (QRgb entry : image.colorTable()) {
            const int a = qAlpha(entry);
            if (a != 0 && a != 255)
                return PngTransparency::Alpha;
            if (a == 0) {
                ++clearEntries;
                transparentColour = qRgb(qRed(entry), qGreen(entry), qBlue(entry));
            }
        }
        // One key can stand for one clear entry only. Several clear entries may differ in colour,
        // so they are handled through the mask, like real alpha.
        return clearEntries == 1 ? PngTransparency::SingleColour
             : clearEntries == 0 ? PngTransparency::None : PngTransparency::Alpha;
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // In a grey or RGB picture the tRNS chunk names a single colour, so the first clear pixel
    // found is enough to learn it.
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) == 0) {
                transparentColour = line[x] | 0xFF000000;
                return PngTransparency::SingleColour;
            }
    }
    return PngTransparency::None;
}

// Writes keyColour only on the two paths that return a picture; with a null result the caller's
// value is unchanged.
QImage LoadPngShape(const QString& fileName, int mode, int width, int height, const tCropRecord* crop,
                    uint32_t& keyColour)
{
    QByteArray data;
    if (!platform::ReadRegularFile(fileName, platform::kMaxPictureFileBytes, data))
        return QImage();
    QImage image;
    if (!image.loadFromData(data, "PNG"))
        return QImage();
    QRgb transparent = 0;
    const PngTransparency kind = ClassifyPng(data, image, transparent);
    if (kind == PngTransparency::None)
        return QImage();
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRect source = CropRect(argb.size(), crop);
    if (kind == PngTransparency::SingleColour) {
        // Transparent pixels take the transparent colour exactly, so the key finds them again.
        QImage opaque = FilledImage(argb.width(), argb.height(), transparent);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(opaque.scanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(in[x]) != 0)
                    out[x] = in[x] | 0xFF000000;
        }
        QImage result = FilledImage(width, height, transparent);
        StretchInto(result, opaque, source);
        keyColour = platform::RgbToColorRef(transparent);
        return result;
    }
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), half = qRgb(128, 128, 128);
    QImage mask(argb.width(), argb.height(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(in[x]);
            // Alpha up to 117 is outside, 118 to 137 is half-transparent and anything above is
            // opaque. Alpha 128 therefore becomes grey in modes 1 and 2 but white in mode 0.
            out[x] = a <= 117 ? black : a <= 137 ? (mode != 0 ? half : white) : white;
        }
    }
    keyColour = 0;
    QImage result = FilledImage(width, height, white);
    StretchInto(result, mask, source);
    // The pattern is laid after stretching so that it follows target pixels instead of being
    // scaled. Nearest-pixel stretching creates no new greys, so each grey found here was put there
    // by the mask.
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if ((line[x] | 0xFF000000) != half)
                continue;
            // Mode 2 clears pixels whose row and column differ in parity: (0, 1) and (1, 0) go,
            // (0, 0) and (1, 1) stay. Otherwise the odd rows are cleared; mode 0 has no grey
            // pixels left to reach this.
            const bool clear = mode == 2 ? (y % 2) != (x % 2) : (y % 2) == 1;
            line[x] = clear ? black : white;
        }
    }
    return result;
}

}  // namespace

QImage LoadShapeImage(const QString& fileName, int halfTransparencyMode, int width, int height,
                      const tCropRecord* crop, uint32_t& keyColour)
{
    if (width < 1 || height < 1)
        return QImage();
    const QString upper = QFileInfo(fileName).suffix().toUpper();
    if (upper == QLatin1String("PNG"))
        return LoadPngShape(fileName, halfTransparencyMode, width, height, crop, keyColour);

    // The prefix is nine characters long and matches in any case: "resource:logo.bmp" becomes the
    // Qt resource path ":/logo.bmp".
    const QString path = fileName.left(9).toUpper() == QLatin1String("RESOURCE:")
                             ? QStringLiteral(":/") + fileName.mid(9) : fileName;
    const QImage picture = platform::LoadPicture(path);
    if (picture.isNull())
        return QImage();
    const QRgb key = platform::ColorRefToRgb(keyColour);
    // Fully transparent parts of the picture let this fill show through and so end up as outside.
    QImage own = FilledImage(picture.width(), picture.height(), key);
    {
        QPainter p(&own);
        p.drawImage(0, 0, picture);
    }
    QImage result = FilledImage(width, height, key);
    StretchInto(result, own, CropRect(own.size(), crop));
    // JPEG compression shifts flat colours slightly, so near matches are pulled back to the key.
    // All three channels must be within 2: for a key channel of 100, values 98 to 102 qualify and
    // 103 does not. Other formats must match exactly.
    if (upper == QLatin1String("JPG") || upper == QLatin1String("JPEG")) {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                if (std::abs(qRed(p) - qRed(key)) < 3 && std::abs(qGreen(p) - qGreen(key)) < 3
                    && std::abs(qBlue(p) - qBlue(key)) < 3)
                    line[x] = key;
            }
        }
    }
    return result;
}

QRegion BitmapToRegion(const QImage& bitmap, uint32_t keyColour, const tRegionProgress& progress)
{
    if (bitmap.isNull())
        return QRegion();
    QElapsedTimer clock;
    clock.start();
    const int height = bitmap.height();
    const int width = bitmap.width();
    // Asked once before the format conversion, so the caller can give up before that work; the
    // loop then reports row 0 again.
    if (progress && !progress(0, height, clock.elapsed() > 250))
        return QRegion();
    // Both accepted formats store 32-bit pixels in QRgb layout, which the scan reads directly. The
    // alpha byte is masked off in the key and in each pixel.
    const QImage image = bitmap.format() == QImage::Format_RGB32 || bitmap.format() == QImage::Format_ARGB32
                             ? bitmap : bitmap.convertToFormat(QImage::Format_RGB32);
    const QRgb key = platform::ColorRefToRgb(keyColour) & 0xFFFFFF;
    std::vector<QRect> rects;
    for (int y = 0; y < height; ++y) {
        if (progress && !progress(y, height, clock.elapsed() > 250))
            return QRegion();
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The first column of the open run, or -1 when none is open. In a row of five where only
        // columns 0 and 3 have the key colour, the runs are columns 1 to 2 and column 4.
        int start = -1;
        for (int x = 0; x < width; ++x) {
            const bool outside = (line[x] & 0xFFFFFF) == key;
            if (outside && start >= 0) {
                rects.emplace_back(start, y, x - start, 1);
                start = -1;
            } else if (!outside && start < 0) {
                start = x;
            }
        }
        // A run that reaches the right edge meets no key pixel to close it, so it is closed here.
        if (start >= 0)
            rects.emplace_back(start, y, width - start, 1);
    }
    // Reports completion; the answer is ignored because there is nothing left to give up.
    if (progress)
        progress(height, height, false);
    QRegion region;
    // setRects() requires rectangles sorted by row and then column, without overlap and with equal
    // heights within a band. The scan order and the one-pixel height provide this, so keep both
    // when changing the loop.
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

void AlphaBlendBitmap(const QImage& source, QImage& destination, int x, int y)
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    // Converts the caller's own image in place, so its format may differ afterwards.
    if (destination.format() != QImage::Format_RGB32 && destination.format() != QImage::Format_ARGB32)
        destination = destination.convertToFormat(QImage::Format_ARGB32);
    // Clipping makes negative positions work: a source 10 wide at x = -3 covers target columns 0
    // to 6 and is read from its column 3. Without any overlap the loops do not run.
    const QRect area = QRect(x, y, src.width(), src.height()) & destination.rect();
    for (int dy = area.top(); dy <= area.bottom(); ++dy) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(dy - y));
        auto* out = reinterpret_cast<QRgb*>(destination.scanLine(dy));
        for (int dx = area.left(); dx <= area.right(); ++dx) {
            const QRgb s = in[dx - x];
            const int a = qAlpha(s);
            if (a == 0)
                continue;
            const QRgb d = out[dx];
            // The weights add up to 255 and the shift divides by 256, rounding down: 200 at alpha
            // 128 over 100 gives 38300 >> 8 = 149.
            auto mix = [a](int sv, int dv) { return (sv * a + dv * (255 - a)) >> 8; };
            out[dx] = (d & 0xFF000000) | (uint32_t(mix(qRed(s), qRed(d))) << 16)
                    | (uint32_t(mix(qGreen(s), qGreen(d))) << 8) | uint32_t(mix(qBlue(s), qBlue(d)));
        }
    }
}

// Replaces whatever style strategy the font had before.
void SetFontSmoothing(QFont& font, bool antialiased)
{
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
}

QString LoadTextFileWide(const QString& fileName, QString* error)
{
    QByteArray bytes;
    if (!platform::ReadRegularFile(fileName, platform::kMaxTextFileBytes, bytes, error))
        return QString();
    // The length is checked first, so an empty file or one shorter than the mark is not read past
    // its end.
    auto startsWith = [&](std::initializer_list<uchar> mark) {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (uchar m : mark)
            if (uchar(bytes[i++]) != m)
                return false;
        return true;
    };
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) {
        const bool big = uchar(bytes[0]) == 0xFE;
        QByteArray body = bytes.mid(2);
        body.truncate(body.size() & ~qsizetype(1)); // an odd last byte is dropped
        QString text(body.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const uchar a = uchar(body[2 * i]), b = uchar(body[2 * i + 1]);
            // After FF FE the low byte comes first: 41 00 gives U+0041. After FE FF the same
            // letter is stored as 00 41.
            text[i] = QChar(big ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
        }
        return text;
    }
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return QString::fromUtf8(bytes.mid(3));
    // Without a mark the bytes are in the system's ANSI code page: UTF-8 here, Windows-1252 for a
    // file written on a Windows machine.
    return AnsiBytesToWide(bytes);
}

bool SaveGraphicAsJpeg(const QImage& graphic, const QString& fileName, int maxWidth, int maxHeight)
{
    if (graphic.isNull() || graphic.width() <= 0 || graphic.height() <= 0)
        return false;
    // One maximum below 1 lifts both limits: 0 x 100 keeps the full width and the full height.
    if (maxWidth < 1 || maxHeight < 1) {
        maxWidth = graphic.width();
        maxHeight = graphic.height();
    }
    // A 32-bit picture that keeps its size is written as it is: each copy of a large picture
    // costs more than the encoding.
    QImage own = graphic;
    // JPEG has no transparency, so pictures in other formats are flattened onto black.
    if (graphic.format() != QImage::Format_RGB32) {
        own = FilledImage(graphic.width(), graphic.height(), qRgb(0, 0, 0));
        QPainter p(&own);
        p.drawImage(0, 0, graphic);
    }
    // Each side is capped separately, so proportions can change: 800 x 600 limited to 400 x 600
    // becomes 400 x 600. Smaller pictures are not enlarged.
    const int w = std::min(maxWidth, graphic.width());
    const int h = std::min(maxHeight, graphic.height());
    QImage scaled = own;
    if (w != own.width() || h != own.height()) {
        scaled = FilledImage(w, h, qRgb(0, 0, 0));
        StretchInto(scaled, own, own.rect());
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return platform::WriteJpeg(scaled, fileName);
}

int64_t GetFileSize64(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() ? info.size() : 0;
}

void DeleteEmptyFile(const QString& fileName)
{
    // GetFileSize64() gives 0 for a missing file as well as an empty one, hence the separate
    // existence check.
    if (QFileInfo::exists(fileName) && GetFileSize64(fileName) == 0)
        QFile::remove(fileName);
}
