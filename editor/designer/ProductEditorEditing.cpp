// Editing on the design surface: selection by click and rubber band, moving one item or a group,
// resizing by the handles with the axis and aspect locks, drawing new items, guides from the
// rulers, snapping to guides and to the grid, and the context menu.
#include "editor/designer/ProductEditor.h"

#include "core/controls/items/WindowRegion.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/items/TextEffects.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/library/EditorSettings.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/gui/OpenUrl.h"

#include <QApplication>
#include <QUrl>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Swaps edges so that left <= right and top <= bottom.
void NormalizeEdges(int& l, int& t, int& r, int& b)
{
    // A drag may run up or left of its start: edges 100, 80, 40, 30 come out as 40, 30, 100, 80.
    // Each axis is put in order on its own.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
}

QRect EdgesToRect(int l, int t, int r, int b)
{
    // The right and bottom edges are exclusive here: edges 10 and 30 give a width of 20, so
    // QRect::right() answers 29, not 30.
    return QRect(l, t, r - l, b - t);
}

bool ContainsInclusive(const QRect& r, int x, int y)
{
    // QRect::right() and bottom() name the last pixel inside, so a 9 x 9 handle takes the pointer
    // from 4 pixels before its centre to 4 pixels after it.
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
}

// The grid line nearest a coordinate, within int's range at its ends.
int OnGrid(int value, int grid)
{
    // Half a grid step is added before the division cuts off the rest. With a grid of 16, 23
    // becomes 39 / 16 = 2 and gives 32, while 7 becomes 15 / 16 = 0 and gives 0.
    return int(std::clamp<qint64>((qint64(value) + grid / 2) / grid * grid, INT_MIN, INT_MAX));
}

}  // namespace

// Moves x and y in place, each axis on its own. Guides are tried first and the grid takes an axis
// that no guide took, so a guide within reach wins even over a nearer grid line. The optional
// flags tell the caller which axis was taken; the result is true if either was.
bool TProductEditor::SnapPoint(int& x, int& y, bool* snappedX, bool* snappedY) const
{
    bool sx = false, sy = false;
    // Guides pull only while they are also shown; the grid below follows the same rule, so nothing
    // snaps to a line the user can't see.
    if (Page && toolPanel_->btnSnapToGuides->isChecked() && toolPanel_->btnShowGuides->isChecked()) {
        for (int i = 0; i < Page->guides.Count(); ++i) {
            const tGuide* g = Page->guides.GetGuide(i);
            // The position is read as an unsigned 16-bit number, the form in which RulerMouseUp
            // stores it, so 40000 stays 40000.
            const int p = int(quint16(g->Position));
            // A guide with Flag 0 is a vertical line and holds an x; any other Flag means a
            // horizontal line, which holds a y.
            if (!g->Flag) {
                // The first guide of the list within 5 pixels wins, not the nearest. The
                // difference is taken in 64 bits because x may stand near the ends of int's range.
                if (!sx && std::abs(qint64(x) - p) <= 5) {
                    x = p;
                    sx = true;
                }
            } else if (!sy && std::abs(qint64(y) - p) <= 5) {
                y = p;
                sy = true;
            }
        }
    }
    if (toolPanel_->btnsnapgrid->isChecked() && toolPanel_->btnShowGrid->isChecked()) {
        const tEditorSettings& settings = EditorSettings();
        // A step below 5 counts as 16, as in RebuildGridRegions; the two must agree, or items
        // would snap beside the dots that are drawn.
        const int gx = settings.gridsizex < 5 ? 16 : settings.gridsizex;
        const int gy = settings.gridsizey < 5 ? 16 : settings.gridsizey;
        if (!sx) {
            x = OnGrid(x, gx);
            // With the grid on, an axis counts as snapped even if its value did not change.
            // MoveSingle relies on this: it then does not try the item's far edge.
            sx = true;
        }
        if (!sy) {
            y = OnGrid(y, gy);
            sy = true;
        }
    }
    if (snappedX)
        *snappedX = sx;
    if (snappedY)
        *snappedY = sy;
    return sx || sy;
}

// Gives the index of a selected item and the part under the point: 0 to 7 for a handle in
// HandleRect's numbering, 8 for the body. A miss is {-1, 8}, so callers must test the index, not
// the part.
std::pair<int, int> TProductEditor::HitTestSelected(int x, int y) const
{
    if (!Page)
        return {-1, 8};
    // Runs from the last item down because later items lie on top. Within one item the handles
    // come before the body, since their inner halves overlap it; the body of a higher selected
    // item still hides the handles of a lower one.
    for (int i = Page->ItemCount() - 1; i >= 0; --i) {
        const tDisplayItem& item = *Page->GetItem(i);
        if (!item.selected)
            continue;
        for (int handle = 0; handle < 8; ++handle)
            if (ContainsInclusive(HandleRect(item, handle), x, y))
                return {i, handle};
        // The far edges are added in 64 bits, as a corner near int's limit plus the size would
        // overflow. Both edges count: x 10 with width 100 takes 10 to 110.
        if (x >= item.x && x <= qint64(item.x) + item.w && y >= item.y && y <= qint64(item.y) + item.h)
            return {i, 8};
    }
    return {-1, 8};
}

// Looks at every item, selected or not, and at bodies alone, without handles. The highest index
// wins, which matches the order in which RefreshSurfaceOnce raises the controls.
int TProductEditor::ItemAt(int x, int y) const
{
    if (!Page)
        return -1;
    for (int i = Page->ItemCount() - 1; i >= 0; --i) {
        const tDisplayItem& item = *Page->GetItem(i);
        if (x >= item.x && x <= qint64(item.x) + item.w && y >= item.y && y <= qint64(item.y) + item.h)
            return i;
    }
    return -1;
}

// Turns the surface's mouse events into the FormMouse calls and swallows them by returning true.
// Other events, and mouse events outside the surface, go on to the base class.
bool TProductEditor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    if (!mouse || !surface_)
        return tVorlaneFrm::eventFilter(watched, event);
    auto* e = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (watched != surface_) {
        // Windows inside an item (a plug-in's own) do not take the mouse: it goes to the surface,
        // at the surface's coordinates.
        if (widget && !widget->isWindow() && surface_->isAncestorOf(widget) && widget != surface_) {
            // sendEvent delivers before it returns, so an event on the stack is enough. The
            // position is worked out from the global one, because the child's own coordinates mean
            // nothing to the surface.
            QMouseEvent moved(type, surface_->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->button(),
                              e->buttons(), e->modifiers());
            QCoreApplication::sendEvent(surface_, &moved);
            return true;
        }
        return tVorlaneFrm::eventFilter(watched, event);
    }
    const QPoint at = e->position().toPoint();
    switch (type) {
    case QEvent::MouseButtonPress:
        FormMouseDown(e->button(), e->modifiers(), at, false);
        return true;
    case QEvent::MouseButtonDblClick:
        FormMouseDown(e->button(), e->modifiers(), at, true);
        return true;
    case QEvent::MouseMove:
        FormMouseMove(e->buttons(), e->modifiers(), at);
        return true;
    case QEvent::MouseButtonRelease:
        FormMouseUp(e->button(), e->modifiers(), at);
        return true;
    default:
        return false;
    }
}

// The pointer's position is not passed on: which item is edited is left to the panel's focused
// item.
void TProductEditor::FormDblClick()
{
    toolPanel_->EditFocusedItem();
}

// Decides what a press begins: an editor, a guide drag, the context menu, a group or single drag,
// or a band. It leaves that choice in draggedGuide_, groupDrag_, singleDrag_, activeItem_ and
// bandActive_, which FormMouseMove and FormMouseUp then read.
void TProductEditor::FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at, bool doubleClick)
{
    if (busy_ || !Page)
        return;
    if (doubleClick) {
        FormDblClick();
        return;
    }
    toolPanel_->FlushTriggerRepaint();
    HideOverlay();
    // An axis lock lasts for one drag; clearing it here lets the next drag choose its own axis.
    lockX_ = lockY_ = false;
    const int tool = toolPanel_->ActiveTool();
    // With the selection tool a visible guide takes the press before any item under it does.
    if (tool == 0 && toolPanel_->btnShowGuides->isChecked()) {
        const int near = Page->guides.FindGuideNear(at.x(), at.y());
        if (near >= 0) {
            // Must be set before the two calls below: RulerMouseDown then skips the limit on new
            // guides, and RebuildGuidesRegion leaves this line out while hvGuideAdd_ stands in for
            // it.
            draggedGuide_ = near;
            const bool horizontal = Page->guides.GetGuide(near)->Flag != 0;
            RulerMouseDown(horizontal, at);
            RebuildGuidesRegion();
            return;
        }
    }
    const Qt::KeyboardModifiers held = HeldModifiers(modifiers);
    int hit = -1, part = 8;
    if (tool != 0 && button != Qt::RightButton) {
        // Insertion tools draw; nothing is hit-tested.
    } else if (button == Qt::RightButton) {
        // The menu's target is the topmost item at the pointer, selected or not; a right click on
        // empty space leaves the selection empty.
        std::vector<bool> was;
        // HitTestSelected sees selected items alone, so for a moment all of them are marked, which
        // also makes every handle count as a target. Both ways out of this branch go through
        // DeselectAll.
        for (auto& item : Page->items) {
            was.push_back(item->selected);
            item->selected = true;
        }
        std::tie(hit, part) = HitTestSelected(at.x(), at.y());
        if (hit < 0) {
            DeselectAll(true);
            OpenPopup(at, false);
            return;
        }
        DeselectAll(false);
        Page->GetItem(hit)->selected = true;
        activeItem_ = hit;
        // The menu outlives this call: popup() returns at once, and activeItem_ is put back to -1
        // while the menu is still open. OpenPopup takes its item from this field.
        menuItemIndex_ = hit;
        toolPanel_->ClickTool(toolPanel_->B1);
        toolPanel_->ShowSelectionState(TCtrlPanel::ssOne, 1);
        if (toolPanel_->FocusedItem != hit) {
            toolPanel_->FocusedItem = hit;
            toolPanel_->FillFromItem();
        }
        toolPanel_->ShowMediaTab();
        RefreshSurface(false);
        OpenPopup(at, true);
        activeItem_ = -1;
        return;
    } else {
        std::tie(hit, part) = HitTestSelected(at.x(), at.y());
        // A body counts as hit only if nothing lies above it at that point; otherwise the press
        // falls through to the band, and a plain click picks the upper item on release. Handles
        // are exempt, so a covered handle can still be grabbed.
        if (part == 8 && hit >= 0) {
            const int top = ItemAt(at.x(), at.y());
            if (top != hit)
                hit = -1;
        }
        // A button other than left or right, pressed off the selection without Control, just
        // clears the selection.
        if (hit < 0 && button != Qt::LeftButton && !(held & Qt::ControlModifier)) {
            DeselectAll(true);
            return;
        }
        if (hit >= 0) {
            int selected = 0;
            for (auto& item : Page->items)
                selected += item->selected ? 1 : 0;
            activeItem_ = hit;
            grabbedHandle_ = part;
            // Several selected items move together by the body, but a handle resizes just the one
            // item it belongs to, however many are selected.
            if (part == 8 && selected > 1)
                StartGroupDrag(at);
            else
                StartSingleDrag(at, hit, part);
            return;
        }
    }
    // Reached by a press that hit nothing and by the insertion tools; only the left button opens a
    // band.
    bandActive_ = button == Qt::LeftButton;
    if (button == Qt::LeftButton) {
        int x = at.x(), y = at.y();
        SnapPoint(x, y);
        // The snapped press point is the band's anchor. FormMouseMove changes just the right and
        // bottom edges, so left and top hold the anchor until the release puts the edges in order.
        editLeft_ = editRight_ = x;
        editTop_ = editBottom_ = y;
        nudgeTicks_ = 0;
        activeItem_ = -1;
        SetGrowBoxStyle(tool == 0);
        SetGrowBoxRect(QRect(x, y, 1, 1));
        growBox_->show();
        growBox_->raise();
        setCursor(Qt::SizeFDiagCursor);
    }
}

// Begins a move of all selected items. Just the outline layer moves during the drag; FormMouseUp
// changes the items themselves.
void TProductEditor::StartGroupDrag(QPoint at)
{
    groupDrag_ = true;
    grabX_ = at.x();
    grabY_ = at.y();
    nudgeTicks_ = 0;
    // The smallest x and y of the selected items make the group's corner, and that corner is what
    // snaps. The starting values are replaced because the caller comes here with at least two
    // items selected.
    groupLeft_ = INT_MAX;
    groupTop_ = INT_MAX;
    for (auto& item : Page->items)
        if (item->selected) {
            groupLeft_ = std::min(groupLeft_, item->x);
            groupTop_ = std::min(groupTop_, item->y);
        }
    // The group's outline is one layer of frames drawn a page's size down and right of the
    // layer's corner, so that moving the layer moves every frame at once.
    QRegion frames;
    int right = 10, bottom = 10;
    for (auto& item : Page->items) {
        if (!item->selected)
            continue;
        // The shift by a page's size keeps frames inside the layer even for items left of or above
        // the page. On a page 1920 wide an item at x 100 is drawn at 2020 in the layer, and the
        // layer stands at -1920, so the frame shows at 100.
        const QRect r = FarRect(*item).translated(Page->width, Page->height);
        frames += QRegion(r).subtracted(QRegion(r.adjusted(1, 1, -1, -1)));
        // QRect::right() is one less than the edge, hence the 1; the 10 is a margin beyond the
        // furthest frame.
        right = std::max(right, r.right() + 1 + 10);
        bottom = std::max(bottom, r.bottom() + 1 + 10);
    }
    dragEm_->setGeometry(-Page->width, -Page->height, right, bottom);
    // An empty mask would show the whole layer as a filled block, so without frames it stays
    // hidden.
    if (!frames.isEmpty()) {
        ApplyWindowRegion(*dragEm_, frames);
        dragEm_->show();
        dragEm_->raise();
    }
    // One move at the press point, with an offset of 0, applies the snap at once instead of at the
    // first real movement.
    FormMouseMove(Qt::LeftButton, Qt::NoModifier, at);
}

// Begins moving or resizing one item. The edit edges become the working copy that MoveSingle
// changes and FormMouseUp writes back.
void TProductEditor::StartSingleDrag(QPoint at, int hit, int part)
{
    groupDrag_ = false;
    const tDisplayItem& item = *Page->GetItem(hit);
    editLeft_ = item.x;
    editTop_ = item.y;
    editRight_ = item.x + item.w;
    editBottom_ = item.y + item.h;
    // Offsets from the centre of the grabbed handle, or of the item for the body.
    const QRect r = part == 8 ? QRect(item.x, item.y, item.w, item.h) : HandleRect(item, part);
    // The body uses x + w so that half its size is the same (r0 - l0) / 2 that MoveSingle takes
    // off again. A handle's right() is 8 past its left, which puts the centre at 4, where
    // HandleRect has it.
    const int rl = r.left(), rt = r.top(), rr = part == 8 ? item.x + item.w : r.right(),
              rb = part == 8 ? item.y + item.h : r.bottom();
    // Keeps the item from jumping to the pointer. With x 100, width 51 and a press at 110 this is
    // 110 - 100 - 25 = -15, and MoveSingle gets back 110 + 15 - 25 = 100.
    grabX_ = at.x() - rl - (rr - rl) / 2;
    grabY_ = at.y() - rt - (rb - rt) / 2;
    nudgeTicks_ = 0;
    singleDrag_ = true;
    // Height over width at the start of the drag, kept for resizing with Control. An item without
    // width takes 0.5, which avoids a division by zero.
    aspectRatio_ = item.w <= 0 ? 0.5 : double(item.h) / double(item.w);
    SetGrowBoxStyle(false);
    SetGrowBoxRect(EdgesToRect(editLeft_, editTop_, std::max(editRight_, editLeft_ + 1), std::max(editBottom_, editTop_ + 1)));
    growBox_->show();
    growBox_->raise();
    FormMouseMove(Qt::LeftButton, Qt::NoModifier, at);
}

// Sends a move to the drag in progress: a guide first, then a group, a band or plain hovering, and
// last a single item. Snapping changes px and py, and the changed values become the ruler marks.
void TProductEditor::FormMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at)
{
    if (busy_ || !Page)
        return;
    if (draggedGuide_ >= 0) {
        RulerMouseMove(Page->guides.GetGuide(draggedGuide_) && Page->guides.GetGuide(draggedGuide_)->Flag != 0, at);
        return;
    }
    const Qt::KeyboardModifiers held = HeldModifiers(modifiers);
    int px = at.x(), py = at.y();
    const int tool = toolPanel_->ActiveTool();
    if (groupDrag_) {
        nudgeTicks_ = 0;
        const int dx = px - grabX_, dy = py - grabY_;
        // Shift picks the axis once the movement is clearly one way, by more than 3 pixels. With
        // dx 2 and dy 10, k is 8 and x is locked. The choice holds until the next press, even if
        // Shift is released.
        if ((held & Qt::ShiftModifier) && !lockX_ && !lockY_) {
            const int k = std::abs(dy) - std::abs(dx);
            lockY_ = k < -3;
            lockX_ = k > 3;
        }
        int cx = int(std::clamp<qint64>(qint64(groupLeft_) + dx, INT_MIN, INT_MAX));
        int cy = int(std::clamp<qint64>(qint64(groupTop_) + dy, INT_MIN, INT_MAX));
        SnapPoint(cx, cy);
        // The offset comes from the snapped corner, so every frame shifts by the same amount; a
        // locked axis gets 0 even if its coordinate snapped.
        const int ox = lockX_ ? 0 : cx - groupLeft_, oy = lockY_ ? 0 : cy - groupTop_;
        dragEm_->move(ox - Page->width, oy - Page->height);
        HideOverlay();
    } else if (tool != 0 || activeItem_ < 0 || !singleDrag_) {
        if (bandActive_) {
            SnapPoint(px, py);
            editRight_ = px;
            editBottom_ = py;
            // Only copies are put in order: swapping the fields themselves would lose the anchor
            // when the pointer passes it.
            int l = editLeft_, t = editTop_, r = editRight_, b = editBottom_;
            NormalizeEdges(l, t, r, b);
            SetGrowBoxRect(EdgesToRect(l, t, std::max(r, l + 1), std::max(b, t + 1)));
            HideOverlay();
        } else if (tool != 0) {
            surface_->setCursor(Qt::CrossCursor);
            HideOverlay();
        } else {
            const int guide = toolPanel_->btnShowGuides->isChecked() ? Page->guides.FindGuideNear(px, py) : -1;
            if (guide >= 0) {
                surface_->setCursor(Page->guides.GetGuide(guide)->Flag ? Qt::SplitVCursor : Qt::SplitHCursor);
            } else {
                const int f = ItemAt(px, py);
                const auto [hit, part] = HitTestSelected(px, py);
                // Indexed by the part that HitTestSelected returns: the handles in HandleRect's
                // order, row by row from the top left, then the body.
                static const Qt::CursorShape partCursors[9] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                               Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                                               Qt::SizeVerCursor,   Qt::SizeFDiagCursor, Qt::SizeAllCursor};
                // The pointer is on an item that is not selected, or on one lying above the
                // selected one. A press here would not start a drag, so the cursor stays an arrow,
                // in step with the test in FormMouseDown.
                if (part == 8 && f != hit) {
                    surface_->setCursor(Qt::ArrowCursor);
                    if (overlay_)
                        overlay_->ShowFor(f, at);
                } else if (hit < 0) {
                    surface_->setCursor(Qt::ArrowCursor);
                    HideOverlay();
                } else {
                    surface_->setCursor(partCursors[part]);
                    if (overlay_)
                        overlay_->ShowFor(hit, at);
                }
            }
        }
    } else {
        MoveSingle(held, at, px, py);
    }
    // PaintRuler draws its marks at these page coordinates, so during a snap they show the snapped
    // place and not the pointer's.
    pointerX_ = px;
    pointerY_ = py;
    Post(kUpdateTitleMessage, 0);
    (void)buttons;
}

// Works out the edges for the grabbed part from the pointer, then applies the aspect or axis lock.
// The edges may cross, with l greater than r; the item then gets a negative size, which
// RefreshSurfaceOnce turns over.
void TProductEditor::MoveSingle(Qt::KeyboardModifiers held, QPoint at, int& px, int& py)
{
    // The edges as the previous move left them. The names below are references, so each assignment
    // changes the edit fields directly.
    const int l0 = editLeft_, t0 = editTop_, r0 = editRight_, b0 = editBottom_;
    int& l = editLeft_;
    int& t = editTop_;
    int& r = editRight_;
    int& b = editBottom_;
    px = at.x();
    py = at.y();
    // Where the pointer itself takes part in a snap (the side that an edge handle does not move),
    // it is snapped in place: the rulers' marks then show where the item's edges go.
    switch (grabbedHandle_) {
    case 0:
        t = py - grabY_;
        l = px - grabX_;
        SnapPoint(l, t);
        break;
    case 1:
        t = py - grabY_;
        SnapPoint(px, t);
        break;
    case 2:
        t = py - grabY_;
        r = px - grabX_;
        SnapPoint(r, t);
        break;
    case 3:
        l = px - grabX_;
        SnapPoint(l, py);
        break;
    case 4:
        r = px - grabX_;
        SnapPoint(r, py);
        break;
    case 5:
        b = py - grabY_;
        l = px - grabX_;
        SnapPoint(l, b);
        break;
    case 6:
        b = py - grabY_;
        SnapPoint(px, b);
        break;
    case 7:
        r = px - grabX_;
        b = py - grabY_;
        SnapPoint(r, b);
        break;
    default: {
        // The pointer less the grab offset is the item's centre; half the size leads back to the
        // corner. The size comes from the previous edges, so moving does not change it.
        l = px - grabX_ - (r0 - l0) / 2;
        t = py - grabY_ - (b0 - t0) / 2;
        bool sx = false, sy = false;
        SnapPoint(l, t, &sx, &sy);
        r = r0 + l - l0;
        // Example with a guide at 300 and an item from 100 to 150 dragged to 247: the left edge is
        // out of reach, the right edge comes to 297 and snaps to 300, and the lines below bring
        // the left edge to 250, so the width stays 50.
        b = b0 + t - t0;
        // An edge that did not snap at the corner may snap at the far side.
        if (!sx)
            SnapPoint(r, py);
        if (!sy)
            SnapPoint(px, b);
        l = r + l0 - r0;
        t = b + t0 - b0;
        break;
    }
    }
    // Control keeps the proportions and takes precedence over the axis locks. A move by the body
    // has nothing to correct and falls to the default.
    if (held & Qt::ControlModifier) {
        const double ratio = aspectRatio_;
        // An item without height keeps its width: no division by a ratio of 0.
        const double inverse = ratio != 0 ? 1.0 / ratio : 0.0;
        switch (grabbedHandle_) {
        case 0:
        case 2:
            // The bottom edge stays and the top follows the width: with a ratio of 0.5 and a width
            // of 300, the top lies 150 above the bottom.
            t = b - int(std::trunc(ratio * (r - l)));
            break;
        // The top and bottom handles set the height, so here the width follows from the inverse
        // ratio: the left edge moves for the top handle, the right edge for the bottom one.
        case 1:
            if (ratio != 0)
                l = r - int(std::trunc(inverse * (b - t)));
            break;
        case 6:
            if (ratio != 0)
                r = l + int(std::trunc(inverse * (b - t)));
            break;
        case 3:
        case 4:
        case 5:
        case 7:
            b = t + int(std::trunc(ratio * (r - l)));
            break;
        default:
            break;
        }
    } else {
        if ((held & Qt::ShiftModifier) && !lockX_ && !lockY_) {
            // Compares how far the edges went since the previous move, not since the press. A body
            // moved 5 right and 1 down gives 10 - 2 = 8 and locks y.
            const int k = std::abs(l - l0) + std::abs(r - r0) - std::abs(t - t0) - std::abs(b - b0);
            lockY_ = k > 3;
            lockX_ = k < -3;
        }
        // A locked axis goes back to its edges from before this move, so it stays where it was
        // when the lock began.
        if (lockX_) {
            l = l0;
            r = r0;
        }
        if (lockY_) {
            t = t0;
            b = b0;
        }
    }
    // Only the drawn frame is put in order. The fields keep their crossing, because the next move
    // must still know which edge is being dragged.
    int nl = l, nt = t, nr = r, nb = b;
    NormalizeEdges(nl, nt, nr, nb);
    SetGrowBoxRect(EdgesToRect(nl, nt, std::max(nr, nl + 1), std::max(nb, nt + 1)));
    HideOverlay();
}

// Ends whatever the press began and writes it to the page. Guides and group moves return early;
// bands, new items and single drags go on to AfterMouseUp.
void TProductEditor::FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at)
{
    if (busy_ || !Page)
        return;
    if (draggedGuide_ >= 0) {
        RulerMouseUp(Page->guides.GetGuide(draggedGuide_) && Page->guides.GetGuide(draggedGuide_)->Flag != 0, at);
        // RulerMouseUp returns early when its line is hidden and then leaves the index set;
        // clearing it here ends the drag in that case too.
        draggedGuide_ = -1;
        return;
    }
    // The press of the right button has already done all its work.
    if (button == Qt::RightButton)
        return;
    const Qt::KeyboardModifiers held = HeldModifiers(modifiers);
    if (groupDrag_) {
        // The copy must be taken before the first item changes, or undo would return to the moved
        // state.
        SaveUndoCopy();
        nudgeTicks_ = 0;
        dragEm_->hide();
        // The same sum and snap as in FormMouseMove, so the items land where the outline showed
        // them.
        int cx = int(std::clamp<qint64>(qint64(groupLeft_) + at.x() - grabX_, INT_MIN, INT_MAX));
        int cy = int(std::clamp<qint64>(qint64(groupTop_) + at.y() - grabY_, INT_MIN, INT_MAX));
        SnapPoint(cx, cy);
        const qint64 ox = lockX_ ? 0 : qint64(cx) - groupLeft_, oy = lockY_ ? 0 : qint64(cy) - groupTop_;
        for (auto& item : Page->items)
            if (item->selected) {
                StepWithin(item->x, ox);
                StepWithin(item->y, oy);
            }
        RefreshSurface(false);
        groupDrag_ = false;
        activeItem_ = -1;
        bandActive_ = false;
        return;
    }
    growBox_->hide();
    const int tool = toolPanel_->ActiveTool();
    if (tool != 0 || activeItem_ < 0) {
        // A band without width or height gets one pixel, so a new item has a size and the band can
        // touch something.
        if (editRight_ == editLeft_)
            editRight_ = editLeft_ + 1;
        if (editBottom_ == editTop_)
            editBottom_ = editTop_ + 1;
        NormalizeEdges(editLeft_, editTop_, editRight_, editBottom_);
        if (tool == 0) {
            int j = 0;
            const bool shift = held & Qt::ShiftModifier;
            const QRect band = EdgesToRect(editLeft_, editTop_, editRight_, editBottom_);
            // Less than 3 pixels both ways is a click, not a band. Without an open band the last
            // edit edges stand in for the pointer.
            if ((std::abs(band.width()) < 3 && std::abs(band.height()) < 3) || !bandActive_) {
                if (!shift)
                    DeselectAll(false);
                // A click selects the item under the pointer itself, not at the grid point the
                // press snapped to.
                const int b = ItemAt(bandActive_ ? at.x() : editLeft_, bandActive_ ? at.y() : editTop_);
                toolPanel_->FocusedItem = b;
                // Without Shift everything was just cleared, so the toggle selects; with Shift it
                // adds the item or takes it away and leaves the others alone.
                if (b >= 0)
                    Page->GetItem(b)->selected = !Page->GetItem(b)->selected;
                for (auto& item : Page->items)
                    j += item->selected ? 1 : 0;
            } else {
                for (int i = 0; i < Page->ItemCount(); ++i) {
                    tDisplayItem& item = *Page->GetItem(i);
                    // Touching is enough; the item need not lie wholly inside the band.
                    const bool touches = band.intersects(FarRect(item));
                    // With Shift the touched items flip and the rest keep their state; without it
                    // the band replaces the selection.
                    if (shift) {
                        if (touches)
                            item.selected = !item.selected;
                    } else {
                        item.selected = touches;
                    }
                    if (item.selected) {
                        ++j;
                        toolPanel_->FocusedItem = i;
                    }
                }
            }
            if (j > 0) {
                toolPanel_->ShowSelectionState(j == 1 ? TCtrlPanel::ssOne : TCtrlPanel::ssMany, j);
                toolPanel_->ShowMediaTab();
            } else {
                toolPanel_->ShowSelectionState(TCtrlPanel::ssNone, 0);
                toolPanel_->ShowPageTab();
            }
            // Only a single selection has a focused item. The loop above leaves the last one it
            // found, which is dropped here when there are several.
            if (j != 1)
                toolPanel_->FocusedItem = -1;
            toolPanel_->FillFromItem();
            toolPanel_->EditPageChange();
            RefreshSurface(false);
        } else if (bandActive_) {
            CreateItemFromTool();
        }
    } else if (singleDrag_) {
        SaveUndoCopy();
        tDisplayItem* item = Page->GetItem(activeItem_);
        if (item) {
            // An axis that was locked keeps its stored position and size. The size written here
            // may be negative after a crossing and is put right by the refresh below.
            if (!lockX_) {
                item->x = editLeft_;
                item->w = editRight_ - editLeft_;
            }
            if (!lockY_) {
                item->y = editTop_;
                item->h = editBottom_ - editTop_;
            }
        }
        activeItem_ = -1;
        RefreshSurface(false);
        singleDrag_ = false;
    }
    AfterMouseUp();
}

// Closes a band, click or single drag. Were bandActive_ left set, the next move without a button
// would go on stretching the band.
void TProductEditor::AfterMouseUp()
{
    toolPanel_->FillFromItem();
    toolPanel_->TabSheet4Show();
    setCursor(Qt::ArrowCursor);
    bandActive_ = false;
}

// Makes an item from the edit edges, which FormMouseUp has already put in order, so the sizes
// below can't come out negative.
void TProductEditor::CreateItemFromTool()
{
    if (Page->ItemCount() >= INT_MAX) {
        platform::MessageBox(this, QStringLiteral("You are only allowed a maximum of 2147483647 display items"),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    SaveUndoCopy();
    DeselectAll(true);
    auto item = std::make_unique<tDisplayItem>();
    item->depth = RenumberDepths();
    const int tool = toolPanel_->ActiveTool();
    // Tool 2 makes a media item, which may become a plug-in or a shape by the button that is down;
    // any other insertion tool makes a text box.
    if (tool == 2) {
        item->SetItemType(itMedia);
        if (toolPanel_->BVLN->isChecked())
            item->SetPluginMode();
        else if (toolPanel_->BAddShape->isChecked())
            item->SetShapeMode();
    } else {
        item->SetItemType(itText);
        item->SetText(QStringLiteral("New Text Box"));
        QFont font;
        quint32 colour = 0;
        int hAlign = 0, vAlign = 0;
        bool rightToLeft = false;
        tTextEffects effects;
        // The format is read, changed in one field and written back whole, so the other settings
        // of a new text item stay as they were.
        item->GetTextFormat(font, colour, hAlign, rightToLeft, effects, vAlign);
        effects.pictureOn = true;
        item->SetTextFormat(font, colour, hAlign, rightToLeft, effects, vAlign);
    }
    item->x = editLeft_;
    item->y = editTop_;
    item->w = std::max(1, editRight_ - editLeft_);
    item->h = std::max(1, editBottom_ - editTop_);
    item->name = NextUnnamedName(item.get());
    item->selected = true;
    // The page owns the item from here and the local pointer is empty, so everything that needs
    // the item, its name included, is done before this line.
    Page->AddItem(std::move(item));
    ++nameCounter_;
    FocusNewItem();
}

// Builds the menu anew each time, with each entry enabled by the state at this moment. Over empty
// space item is null, which leaves Paste as the one entry that can be enabled.
void TProductEditor::OpenPopup(QPoint at, bool onItem)
{
    popup_->clear();
    const tDisplayItem* item = onItem && Page ? Page->GetItem(menuItemIndex_) : nullptr;
    // The top bit of the kind's low byte is masked off before comparing. Text items and empty
    // space count as kind 0.
    const int kind = item && item->GetItemType() == itMedia ? (item->GetMediaKind() & 0x7F) : 0;
    QString mediaPath;
    if (item && item->GetItemType() == itMedia && Project && !item->GetMediaFileName().trimmed().isEmpty())
        mediaPath = platform::ResolveFileName(MediaFolder(), item->GetMediaFileName());
    auto add = [&](const QString& caption, bool enabled, std::function<void()> action) {
        QAction* a = popup_->addAction(caption);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, this, std::move(action));
    };
    add(QStringLiteral("Media Config..."), item && (kind < 8 || kind == 10), [this] { toolPanel_->EditFocusedItem(); });
    // The same kinds are left out here as where RefreshSurfaceOnce and CreateItemControl read an
    // item's crop.
    add(QStringLiteral("Crop Editor..."), item && kind != 0 && kind != 2 && kind != 6 && kind != 8,
        [this] { toolPanel_->ClickCropEditor(); });
    add(QStringLiteral("&Edit Media in Default Editor..."), item && !mediaPath.isEmpty() && QFileInfo::exists(mediaPath),
        [this] { EditDefaultClick(); });
    popup_->addSeparator();
    add(QStringLiteral("Re-Make Preview Image"), item != nullptr, [this] { RemakePreviewClick(); });
    popup_->addSeparator();
    add(QStringLiteral("Send to Back"), item != nullptr, [this] { SendToBackClick(); });
    add(QStringLiteral("Bring to Front"), item != nullptr, [this] { BringToFrontClick(); });
    popup_->addSeparator();
    add(QStringLiteral("Cut"), item != nullptr, [this] { toolPanel_->CutItems(); });
    add(QStringLiteral("Copy"), item != nullptr, [this] { toolPanel_->CopyItems(); });
    add(QStringLiteral("Paste"), !toolPanel_->ItemClipboardEmpty(), [this] { toolPanel_->PasteItems(false); });
    popup_->addSeparator();
    add(QStringLiteral("Delete"), item != nullptr, [this] { DeleteClick(); });
    // The Layers list is refilled when the menu closes (connected at creation).
    popup_->popup(surface_->mapToGlobal(at));
}

// Goes by the focused item, not menuItemIndex_; a right click makes the two equal before the menu
// opens.
void TProductEditor::EditDefaultClick()
{
    tDisplayItem* item = Page ? Page->GetItem(toolPanel_->FocusedItem) : nullptr;
    if (!item)
        return;
    const QString path = platform::ResolveFileName(MediaFolder(), item->GetMediaFileName());
    if (path.isEmpty() || !platform::OpenUrl(QUrl::fromLocalFile(path))) {
        // The panels are suspended around the modal message, and each suspend needs the resume
        // after it.
        toolPanel_->SuspendPanels();
        platform::MessageBox(this, QStringLiteral("There is not application associted to edit this type of file"),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONINFORMATION);
        toolPanel_->ResumePanels();
    }
}

// ---- guides from the rulers

void TProductEditor::RulerMouseDown(bool top, QPoint at)
{
    // Hidden guides can't be added, but one already being dragged may go on.
    if (!Page || (!toolPanel_->btnShowGuides->isChecked() && draggedGuide_ < 0))
        return;
    // The limit concerns new guides only; moving an existing one does not raise the count.
    if (draggedGuide_ == -1 && Page->guides.Count() >= kMaxGuides) {
        platform::MessageBox(this, QStringLiteral("You have reached the maximum number of guides on a page at a time."),
                             QStringLiteral("Guide Limit Reached"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    guideTop_ = top;
    if (top)
        hvGuideAdd_->setGeometry(0, 0, surface_->width(), 1);
    else
        hvGuideAdd_->setGeometry(0, 0, 1, surface_->height());
    RulerMouseMove(top, at);
    hvGuideAdd_->show();
    hvGuideAdd_->raise();
}

// Moves the line of the guide being placed and notes its position for RulerMouseUp. The point is
// in the surface's coordinates, whether it came from a ruler or from the surface.
void TProductEditor::RulerMouseMove(bool top, QPoint at)
{
    if (!Page || !hvGuideAdd_->isVisible()) {
        if (Page && !hvGuideAdd_->isVisible() && draggedGuide_ < 0) {
            // Over a ruler the marks follow the pointer.
            pointerX_ = at.x();
            pointerY_ = at.y();
            Post(kUpdateTitleMessage, 0);
        }
        if (!hvGuideAdd_->isVisible() || !Page)
            return;
    }
    pointerX_ = at.x();
    pointerY_ = at.y();
    Post(kUpdateTitleMessage, 0);
    int p = top ? at.y() : at.x();
    if (toolPanel_->btnSnapToGuides->isChecked()) {
        // The line snaps to the edges of selected items, up to 5 pixels away. The first selected
        // item in reach wins, and its near edge is tried before its far one.
        for (auto& item : Page->items) {
            if (!item->selected)
                continue;
            const int near = top ? item->y : item->x;
            const int far = top ? item->y + item->h : item->x + item->w;
            if (std::abs(p - near) < 6) {
                p = near;
                break;
            }
            if (std::abs(p - far) < 6) {
                p = far;
                break;
            }
        }
    }
    if (top)
        hvGuideAdd_->move(0, p);
    else
        hvGuideAdd_->move(p, 0);
    guidePosition_ = p;
    surface_->setCursor(top ? Qt::SplitVCursor : Qt::SplitHCursor);
}

// Puts a dragged guide down, adds a new one or deletes one. A release without a line in progress
// does nothing.
void TProductEditor::RulerMouseUp(bool top, QPoint at)
{
    if (!Page || !hvGuideAdd_->isVisible())
        return;
    // Takes the position from the release point, so a press and release without a move between
    // them still gives a valid guidePosition_.
    RulerMouseMove(top, at);
    const int p = guidePosition_;
    if (p < 0) {
        // Back onto its ruler: a guide being moved goes; a new one is not made.
        if (draggedGuide_ >= 0)
            Page->guides.Delete(draggedGuide_);
    } else if (draggedGuide_ >= 0) {
        tGuide* g = Page->guides.GetGuide(draggedGuide_);
        g->Position = quint16(p);
        g->Flag = top ? 1 : 0;
    } else {
        Page->guides.Add(quint16(p), top ? 1 : 0);
    }
    // Must come before the rebuild, which leaves out the guide with this index; otherwise the
    // moved line would be missing from the layer.
    draggedGuide_ = -1;
    RebuildGuidesRegion();
    surface_->setCursor(Qt::ArrowCursor);
    hvGuideAdd_->hide();
}
