#pragma once
// Placing and hiding the picture of a playing medium, and the set of standard converters a
// pipeline gets before it opens a file.
#include <QRect>

class QWidget;

namespace platform {

class MediaEngine;

// The engine's pipeline converts every picture to the screen's format by itself, so there is no
// converter to add; kept so that every player opens its media the same way.
void AddStandardDirectShowFilters(MediaEngine& engine);
// Hides the medium's picture; nothing happens to a medium without one.
void HideGraphVideoWindow(MediaEngine& engine);
// Shows the medium's picture inside owner over rect. False when the medium has no picture.
// Input over the picture goes to drain, or to owner when no drain is given.
bool PlaceGraphVideoWindow(MediaEngine& engine, QWidget* owner, const QRect& rect, QWidget* drain = nullptr);

}  // namespace platform
