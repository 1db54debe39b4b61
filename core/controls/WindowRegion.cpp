/*
 * Masks a widget; an empty region becomes one pixel outside it, so nothing shows.
 */
#include "core/controls/WindowRegion.h"

#include <QWidget>

void ApplyWindowRegion(QWidget& widget, const tWindowRegion& region)
{
    if (!region)
        widget.clearMask();
    else if (region->isEmpty())
        widget.setMask(QRegion(-2, -2, 1, 1));
    else
        widget.setMask(*region);
}
