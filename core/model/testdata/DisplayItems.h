#pragma once
// Display items as tests put them on pages.
#include "core/model/items/DisplayItem.h"

#include <QRect>
#include <QString>

#include <memory>

// An item that shows a file of the media folder (picture, video, web page...) at a place.
inline std::unique_ptr<tDisplayItem> MediaItem(const QString& file, int x, int y, int w, int h, int depth)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(file);
    item->x = x;
    item->y = y;
    item->w = w;
    item->h = h;
    item->depth = depth;
    return item;
}

inline std::unique_ptr<tDisplayItem> MediaItem(const QString& file, const QRect& at, int depth)
{
    return MediaItem(file, at.x(), at.y(), at.width(), at.height(), depth);
}

// A typed text at a place, in the default font.
inline std::unique_ptr<tDisplayItem> TextItem(const QString& text, const QRect& at, const QString& name)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itText);
    item->SetText(text);
    item->name = name;
    item->x = at.x();
    item->y = at.y();
    item->w = at.width();
    item->h = at.height();
    return item;
}

// A text of a feed's first story title (the feed by its id) at a place.
inline std::unique_ptr<tDisplayItem> FeedTextItem(quint16 feedId, const QRect& at, const QString& name)
{
    auto item = TextItem(QString(), at, name);
    item->SetItemType(itTextSource);
    item->SetExternalSource(tExternalSource{1, feedId, 0, 0});
    return item;
}
