#pragma once
#include <QRegion>

#include <optional>

class QWidget;

// The part of a control's rectangle that shows: std::nullopt for the whole rectangle, otherwise
// exactly the region, so an empty region shows nothing and lets the page through everywhere.
using tWindowRegion = std::optional<QRegion>;

// Gives the widget the region as its mask. Qt reads an empty mask as "no mask", so an empty
// region becomes a mask that lies wholly outside the widget.
void ApplyWindowRegion(QWidget& widget, const tWindowRegion& region);
