/*
 * Draws eight small box pictures, one per colour, once on the first request, and hands out shared
 * copies by number.
 */
#include "scripteditor/GroupIcons.h"

#include <QPainter>

#include <array>

namespace {

QImage DrawGroupBox(QColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offsets centre the one-pixel outline on whole pixel rows and columns, so
    // antialiasing does not smear the straight edges.
    const QRectF box(1.5, 3.5, 13, 11);
    p.setPen(QPen(colour.darker(170), 1));
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, colour.lighter(140));
    fill.setColorAt(1, colour);
    p.setBrush(fill);
    p.drawRoundedRect(box, 2, 2);
    // The lid.
    p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
    p.setBrush(colour.darker(120));
    p.drawRect(QRectF(6.5, 7.5, 3, 2));
    return image;
}

}  // namespace

QImage GroupIcon(int number)
{
    static const std::array<QImage, 8> icons = [] {
        const QColor colours[8] = {QColor(60, 110, 200), QColor(40, 160, 60), QColor(230, 190, 30), QColor(210, 50, 40),
                                   QColor(140, 70, 180), QColor(240, 130, 30), QColor(30, 170, 180), QColor(130, 130, 130)};
        std::array<QImage, 8> made;
        for (int i = 0; i < 8; ++i)
            made[i] = DrawGroupBox(colours[i]);
        return made;
    }();
    // A number outside 0 to 7, such as -1 or 8, gives a null image instead of reading past the
    // array.
    return number >= 0 && number < 8 ? icons[number] : QImage();
}
