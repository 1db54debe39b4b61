#include "editor/library/pagelist/GroupIcons.h"

#include <QPainter>

namespace {

constexpr int kSize = 16;

const QColor kBoxColours[8] = {QColor(60, 110, 200), QColor(40, 160, 60),  QColor(230, 190, 30), QColor(210, 50, 40),
                               QColor(140, 70, 180), QColor(240, 130, 30), QColor(30, 170, 180), QColor(130, 130, 130)};

}  // namespace

QColor GroupColour(int number)
{
    return number >= 0 && number < 8 ? kBoxColours[number] : QColor();
}

QImage GroupIcon(int number)
{
    const QColor colour = GroupColour(number);
    if (!colour.isValid())
        return QImage();
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Drawn pixel-sharp, as bitmaps are: no edge pixel is half see-through.
    QPainter p(&image);
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    p.drawRect(1, 3, 13, 11);
    p.setBrush(colour.lighter(140));
    p.drawRect(1, 3, 13, 3);
    p.fillRect(6, 7, 3, 2, colour.darker(130));
    return image;
}

QImage GroupBoxPicture(int number, QRgb key)
{
    const QImage icon = GroupIcon(number);
    if (icon.isNull())
        return QImage();
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(key);
    QPainter(&image).drawImage(0, 0, icon);
    return image;
}
