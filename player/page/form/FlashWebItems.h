#pragma once
// The page's Flash movie (media kind 4) and web page (media kind 7) items.
#include "core/controls/flashweb/FlashWebControls.h"
#include "player/page/form/MediaItems.h"

#include <QString>

#include <functional>

class QImage;
class QWidget;
class tDisplayItem;

// Builds a Flash movie item: the movie plays inside the item's panel and talks to the page
// through its FSCommand and external calls; it is never counted (its commands end the page).
void BuildFlashItem(tDisplayItem& item, tMediaItemFrame& frame);
// Builds a web page item showing the local page file.
void BuildWebItem(tDisplayItem& item, tMediaItemFrame& frame);

// Whether the project may show Flash movies: its media folder holds a movie, or its out-of-order
// screen is one. The player keeps a Ruffle page warm only then.
bool ProjectUsesFlash(const QString& mediaFolder, const QString& outOfOrderFile);

// The longest a page waits for its Flash movies' first frames and its web pages' first
// drawing before it comes in: a warm Ruffle page draws within a few hundred milliseconds, a
// cold one takes seconds; a local web page draws within a few hundred milliseconds.
inline constexpr int kFirstFrameHoldMs = 3000;
// Waits (handling events, at most limitMs) until every Flash movie and every web page on the
// page, which is not on screen yet, has drawn its first frame; false when the limit was reached
// first, or when giveUp (asked between events) said the wait is no longer wanted.
bool WaitForItemFirstFrames(QWidget& page, int limitMs, const std::function<bool()>& giveUp = {});
// Draws the first frame of every Flash movie and web page on the page into picture, a grab of
// the page, where the item stands: the page's own grab has no picture of them while it is not on
// screen.
void PaintItemFirstFrames(QWidget& page, QImage& picture);
