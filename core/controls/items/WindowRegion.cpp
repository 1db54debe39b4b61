#include "core/controls/items/WindowRegion.h"

#include <QWidget>

namespace {

// The part of the widget that shows now, in its own coordinates.
QRegion Visible(const QWidget& widget)
{
    const QRegion mask = widget.mask();
    return mask.isEmpty() ? QRegion(widget.rect()) : mask & widget.rect();
}

}  // namespace

void ApplyWindowRegion(QWidget& widget, const tWindowRegion& region)
{
    const QRegion before = Visible(widget);
    if (!region)
        widget.clearMask();
    else if (region->isEmpty())
        widget.setMask(QRegion(-2, -2, 1, 1));
    else
        widget.setMask(*region);
    // Qt repaints only the parent where the region gave way, and a sibling that paints every pixel
    // of its own (a picture under the item) is left as it was: the old pixels would stay on
    // screen. The widgets beneath repaint that part themselves.
    QWidget* parent = widget.parentWidget();
    if (!parent || widget.isWindow() || !widget.isVisible())
        return;
    const QRegion vacated = (before - Visible(widget)).translated(widget.pos());
    if (vacated.isEmpty())
        return;
    for (QObject* child : parent->children()) {
        if (child == &widget)
            break;  // the ones after it lie above it
        auto* below = qobject_cast<QWidget*>(child);
        if (!below || below->isWindow() || !below->isVisible())
            continue;
        const QRegion part = vacated.translated(-below->pos()) & below->rect();
        if (!part.isEmpty())
            below->update(part);
    }
}
