#include "core/controls/items/WindowRegion.h"

#include <QWidget>

namespace {

// The part of the widget that shows now, in its own coordinates.
QRegion Visible(const QWidget& widget)
{
    const QRegion mask = widget.mask();
    return mask.isEmpty() ? QRegion(widget.rect()) : mask & widget.rect();
}

// The widget paints the part (its own coordinates) again, and so do its children there: a widget
// asked to repaint leaves out what its opaque children cover.
void RepaintWithChildren(QWidget& widget, const QRegion& part)
{
    const QRegion within = part & widget.rect();
    if (within.isEmpty())
        return;
    widget.update(within);
    for (QObject* child : widget.children()) {
        auto* inner = qobject_cast<QWidget*>(child);
        if (inner && !inner->isWindow() && inner->isVisible())
            RepaintWithChildren(*inner, within.translated(-inner->pos()));
    }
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
    // Qt repaints only the parent where the region gave way, and the parent leaves out what a
    // child that paints every pixel of its own covers (a picture under the item, a page's
    // background picture under outlines drawn over the page): the old pixels would stay on
    // screen. The widgets beneath, and what lies in them, repaint that part themselves.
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
        RepaintWithChildren(*below, vacated.translated(-below->pos()));
    }
}
