#pragma once
// The page's Flash movie (media kind 4) and web page (media kind 7) items.
#include "core/controls/flashweb/FlashWebControls.h"
#include "player/page/form/MediaItems.h"

#include <QString>

class QWidget;
class tDisplayItem;

// Builds a Flash movie item: the movie plays inside the item's panel and talks to the page
// through its FSCommand and external calls; it is never counted (its commands end the page).
void BuildFlashItem(tDisplayItem& item, tMediaItemFrame& frame);
// Builds a web page item showing the local page file.
void BuildWebItem(tDisplayItem& item, tMediaItemFrame& frame);

// The web page of an item's file name: under the media folder; an absolute name only when it
// lies inside it. Empty when refused.
QString WebItemPath(const QString& mediaFolder, const QString& fileName);

// Whether the project may show Flash movies: its media folder holds a movie, or its out-of-order
// screen is one. The player keeps a Ruffle page warm only then.
bool ProjectUsesFlash(const QString& mediaFolder, const QString& outOfOrderFile);
