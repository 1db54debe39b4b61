#include "core/controls/forms/MiniIcons.h"

#include "core/controls/forms/BitmapResources.h"

#include <QPainter>

void LoadCategoryIcons(TImageList& list)
{
    list.Width = 16;
    list.Height = 16;
    const QImage strip = LoadBitmapResource(QStringLiteral("CATEGORY_ICONS"));
    for (int i = 0; i < 32; ++i) {
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::black);
        QPainter p(&icon);
        p.drawImage(-16 * i, 0, strip);
        p.end();
        list.Add(QPixmap::fromImage(icon));
    }
}

QString MiniIconCodes(int set)
{
    switch (set) {
    case 0: return QStringLiteral("776435B1A9C");
    case 1: return QStringLiteral("1213456718ABC9");
    case 2: return QStringLiteral("1XY3456718ABC9");
    case 3: return QStringLiteral("1XY");
    default: return {};
    }
}

void LoadMiniIcons(TImageList& list, int set)
{
    list.Clear();
    list.Width = 16;
    list.Height = 16;
    list.Masked = false;
    for (const QChar c : MiniIconCodes(set)) {
        // Each picture over white: the list has no mask.
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::white);
        QPainter p(&icon);
        p.drawImage(0, 0, LoadBitmapResource(QStringLiteral("MINIICON_") + c));
        p.end();
        list.Add(QPixmap::fromImage(icon));
    }
}
