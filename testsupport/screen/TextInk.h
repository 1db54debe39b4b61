#pragma once
// The drawn size of light text on a dark ground, so that what a form draws can be checked
// against the font's own measure rather than against another drawing.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <cmath>

namespace testsupport {

// The bounding box of the pixels inside within whose every channel is at least level (the
// letters' light core; faint edges and grid dots stay out).
inline QRect LightInk(const QImage& shot, const QRect& within, int level = 200)
{
    QRect box;
    const QRect area = within & shot.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(shot.pixel(x, y));
            if (c.red() >= level && c.green() >= level && c.blue() >= level)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The height the font's metrics give the text's ink, for a font of family at points on a
// screen of the application's resolution.
inline int InkHeight(const QString& family, int points, const QString& text)
{
    QFont font(family);
    font.setPointSize(points);
    return QFontMetrics(font).tightBoundingRect(text).height();
}

// The height of a capital H of the font's family at that many pixels, from the font's own outline
// of the letter: what the ink of a capital measures on a screen, independent of how the programs
// turn points into pixels.
inline double CapitalInkHeight(const QFont& family, double pixels)
{
    QFont font(family);
    font.setPixelSize(int(std::lround(pixels)));
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("H"));
    return glyphs.isEmpty() ? 0 : raw.boundingRect(glyphs.first()).height();
}

}  // namespace testsupport
