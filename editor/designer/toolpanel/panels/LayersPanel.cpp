/*
 * Shows the edited page's items as list rows in reverse index order and turns clicks, drags and
 * menu commands on those rows into changes of the page. The list widget passes its events to the
 * panel, which copies the row selection into the items' selected flags; moves then work from those
 * flags and not from the rows. Each move follows one order: undo snapshot, remember the focused
 * item by pointer, step the selection, then renumber the depths, refill the list and notify the
 * designer. Rows are thrown away on every refill, so nothing may hold on to them.
 */
#include "editor/designer/toolpanel/panels/LayersPanel.h"

#include "core/controls/forms/MiniIcons.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/common/PanelErrors.h"
#include "editor/library/plugins/VLNMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Leaves room for a 16 pixel icon with one pixel above and one below it.
constexpr int kLayerRowHeight = 18;

// Draws a row from its item rather than from the row's text.
class tLayerRowDelegate : public QStyledItemDelegate {
public:
    // The panel is the parent and so owns the delegate, as a view does not take ownership of one.
    // The reference therefore stays valid as long as the delegate lives.
    explicit tLayerRowDelegate(TLayersPanel& panel) : QStyledItemDelegate(&panel), panel_(panel) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kLayerRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // The painter is shared by all rows, so the pen set here has to be undone at the end.
        painter->save();
        painter->fillRect(r, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        // There is no item when no page is edited; the row then gets its background only, and a
        // drop line if one is due.
        if (const tDisplayItem* item = panel_.ItemOfRow(index.row())) {
            painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            // The name starts 22 pixels in, clear of the icon in pixels 2 to 17. The row's own
            // text is not drawn, since it begins with the icon index.
            painter->drawText(QRect(r.left() + 22, r.top(), r.width() - 22, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              item->name);
            // A rectangle made from two points includes both, so 2 to 17 is the same 16 pixels the
            // icon covers. The white ground keeps the icon's transparent parts from showing the
            // highlight colour.
            painter->fillRect(QRect(QPoint(r.left() + 2, r.top() + 1), QPoint(r.left() + 17, r.top() + 16)), Qt::white);
            const QPixmap icon = panel_.ItemIcon(*item);
            if (!icon.isNull())
                painter->drawPixmap(QRect(r.left() + 2, r.top() + 1, 16, 16), icon);
        }
        const int indicator = panel_.DropIndicator();
        const int rows = panel_.DispItems->count();
        painter->setPen(Qt::black);
        // An indicator of -1 equals no row and is below the row count, so neither branch draws.
        if (indicator == index.row()) {
            painter->drawLine(r.left(), r.top(), r.right(), r.top());
            painter->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        } else if (indicator >= rows && index.row() == rows - 1) {
            // One past the end has no row of its own to draw the line: with 3 rows, indicator 3
            // appears at the bottom of row 2.
            painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            painter->drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
        }
        painter->restore();
    }

private:
    TLayersPanel& panel_;
};

}  // namespace

tLayersList::tLayersList(TLayersPanel& owner) : QListWidget(&owner), owner_(owner)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // Holds because the delegate gives every row the same height; rows of different heights would
    // be laid out wrongly.
    setUniformItemSizes(true);
}

void tLayersList::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, because it may still change the selection on release, for example
    // when a click on one of several selected rows leaves only that one.
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        RunPanelHandler(this, "DispItemsMouseUp", [this] { owner_.DispItemsMouseUp(); });
}

void tLayersList::keyReleaseEvent(QKeyEvent* event)
{
    QListWidget::keyReleaseEvent(event);
    // The arrow keys and Space change the selection as well, so a released key copies it to the
    // items as the mouse does.
    RunPanelHandler(this, "DispItemsKeyUp", [this] { owner_.DispItemsMouseUp(); });
}

void tLayersList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    RunPanelHandler(this, "DispItemsDblClick", [this] { owner_.DispItemsDblClick(); });
}

void tLayersList::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag from another program has no source widget and is refused here as well.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void tLayersList::dragMoveEvent(QDragMoveEvent* event)
{
    // Only rows of this list are dropped here.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The base class is not called, so the only position mark is the panel's own indicator.
    owner_.DispItemsDragOver(event->position().toPoint());
}

void tLayersList::dragLeaveEvent(QDragLeaveEvent* event)
{
    QListWidget::dragLeaveEvent(event);
    owner_.DispItemsEndDrag();
}

void tLayersList::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // A copy action: the view must not remove the dragged rows itself; the refill rebuilds them.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QPoint at = event->position().toPoint();
    RunPanelHandler(this, "DispItemsDragDrop", [&] { owner_.DispItemsDragDrop(at); });
}

void tLayersList::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once and the chosen action arrives later as a signal, so this handler
    // does not block.
    owner_.PopupMenu1->popup(event->globalPos());
}

TLayersPanel::TLayersPanel(TCtrlPanel& panel) : tContentPanel(panel, QStringLiteral("Layers"))
{
    TImageList list;
    LoadMiniIcons(list, 0);
    // Keeps the pixmaps beyond the local image list. ItemIconIndex gives positions in this list.
    icons_ = list.Images;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel(QStringLiteral("Media in Depth Order:"), this));
    DispItems = new tLayersList(*this);
    DispItems->setItemDelegate(new tLayerRowDelegate(*this));
    layout->addWidget(DispItems);

    // The menu is not tied to the list: the Item panel's click target field opens it too. Its
    // commands therefore work on the page's selection and not on the widget under the mouse.
    PopupMenu1 = new QMenu(this);
    QAction* up = PopupMenu1->addAction(QStringLiteral("Move Up"));
    QAction* down = PopupMenu1->addAction(QStringLiteral("Move Down"));
    PopupMenu1->addSeparator();
    QAction* del = PopupMenu1->addAction(QStringLiteral("Delete"));
    del->setShortcut(QKeySequence::Delete);
    // Del in the list deletes as the menu entry does.
    del->setShortcutContext(Qt::WidgetShortcut);
    // With a widget shortcut the key works only in a focused widget that holds the action itself;
    // being in the menu is not enough.
    DispItems->addAction(del);
    connect(up, &QAction::triggered, this, [this] { RunPanelHandler(this, "MoveUp1Click", [this] { MoveUp1Click(); }); });
    connect(down, &QAction::triggered, this,
            [this] { RunPanelHandler(this, "MoveDown1Click", [this] { MoveDown1Click(); }); });
    connect(del, &QAction::triggered, this, [this] {
        if (panel_.OnDeleteItems)
            RunPanelHandler(this, "B4Click", [this] { panel_.OnDeleteItems(); });
    });
}

int TLayersPanel::ItemIconIndex(const tDisplayItem& item)
{
    // The item type is settled first, and only what is not text is told apart by its media kind.
    switch (item.GetItemType()) {
    case itText: return 0;
    case itTextFile:
    case itTextSource: return 1;
    default: break;
    }
    // Kinds 1 and 9 share an icon, as do 3 and 10. Kind 8 goes to 10 because 9 is the icon for
    // every kind not listed.
    switch (item.GetMediaKind()) {
    case 1:
    case 9: return 2;
    case 2: return 3;
    case 3:
    case 10: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 10;
    default: return 9;
    }
}

QPixmap TLayersPanel::ItemIcon(const tDisplayItem& item) const
{
    const int index = ItemIconIndex(item);
    if (index != 7)
        return icons_.value(index);
    // A plug-in shows its own icon; one that is not installed the placeholder's.
    const QString file = QFileInfo(item.GetMediaFileName()).fileName();
    // Has to come before the lookup, so that a plug-in that is not installed has an entry to be
    // found. Drawing a row can thus add to the plug-in list.
    AddUnknownPluginInfo(file);
    const TVLNInfo* info = PluginInfoAt(FindPluginInfo(file));
    return info && !info->IconHandle.isNull() ? QPixmap::fromImage(info->IconHandle) : QPixmap();
}

tDisplayItem* TLayersPanel::ItemOfRow(int row) const
{
    const tVorlaneProduct* page = panel_.EditedPage;
    // With 4 items, row 0 is item 3, the front, and row 3 is item 0, the back.
    return page && row >= 0 ? page->GetItem(page->ItemCount() - 1 - row) : nullptr;
}

QString TLayersPanel::RowText(const tDisplayItem& item)
{
    // The index is part of the text so that FollowPage notices a changed kind even when the name
    // stays the same: "0Logo" differs from "2Logo".
    return QString::number(ItemIconIndex(item)) + item.name;
}

void TLayersPanel::TabSheet4Show()
{
    // Keeps the list from sending selection signals while its rows are only being rebuilt.
    const QSignalBlocker quiet(DispItems);
    DispItems->clear();
    dropIndicator_ = -1;
    const tVorlaneProduct* page = panel_.EditedPage;
    if (!page)
        return;
    for (int row = 0; row < page->ItemCount(); ++row) {
        const tDisplayItem* item = ItemOfRow(row);
        auto* entry = new QListWidgetItem(RowText(*item), DispItems);
        // The entry must already be in the list at this point, because the selection is held by
        // the view and not by the entry.
        entry->setSelected(item->selected);
    }
}

void TLayersPanel::FollowPage()
{
    const tVorlaneProduct* page = panel_.EditedPage;
    const int count = page ? page->ItemCount() : 0;
    // Equal counts are a precondition of the loop, which would otherwise ask for rows that do not
    // exist.
    bool same = DispItems->count() == count;
    for (int row = 0; same && row < count; ++row) {
        const tDisplayItem* item = ItemOfRow(row);
        const QListWidgetItem* entry = DispItems->item(row);
        same = entry->text() == RowText(*item) && entry->isSelected() == item->selected;
    }
    if (same)
        return;
    // Refilled where the person had scrolled to.
    const int scrolled = DispItems->verticalScrollBar()->value();
    TabSheet4Show();
    // A value beyond the end of a now shorter list is limited to the scroll bar's range.
    DispItems->verticalScrollBar()->setValue(scrolled);
}

void TLayersPanel::DispItemsMouseUp()
{
    tVorlaneProduct* page = panel_.EditedPage;
    if (!page)
        return;
    // Each selected row overwrites this and the rows run from front to back, so the last one wins.
    // With rows C, B, A and C and A selected it is 2 first and then 0.
    panel_.FocusedItem = -1;
    int selected = 0;
    for (int row = 0; row < DispItems->count() && row < page->ItemCount(); ++row) {
        tDisplayItem* item = ItemOfRow(row);
        item->selected = DispItems->item(row)->isSelected();
        if (item->selected) {
            ++selected;
            panel_.FocusedItem = page->ItemCount() - 1 - row;
        }
    }
    panel_.ShowSelectionState(selected == 0   ? TCtrlPanel::ssNone
                              : selected == 1 ? TCtrlPanel::ssOne
                                              : TCtrlPanel::ssMany,
                              selected);
    if (selected == 1)
        panel_.FillFromItem();
    if (panel_.OnItemsChanged)
        panel_.OnItemsChanged();
}

void TLayersPanel::DispItemsDblClick()
{
    // A double-click on the empty space below the rows can leave nothing selected, and then there
    // is nothing to open.
    if (DispItems->selectedItems().isEmpty())
        return;
    panel_.ShowMediaTab();
    panel_.EditPageChange();
}

int TLayersPanel::RowAt(QPoint pos) const
{
    const int row = DispItems->indexAt(pos).row();
    return row >= 0 ? row : DispItems->count();
}

void TLayersPanel::DispItemsDragOver(QPoint pos)
{
    const int row = RowAt(pos);
    // Mouse moves arrive far more often than the row changes, so the list is repainted only for a
    // new row. The whole viewport is updated because the old line has to vanish as well.
    if (row != dropIndicator_) {
        dropIndicator_ = row;
        DispItems->viewport()->update();
    }
}

void TLayersPanel::DispItemsEndDrag()
{
    dropIndicator_ = -1;
    DispItems->viewport()->update();
}

// FocusedItem is an index and goes stale as soon as items are swapped. Movers take this pointer
// before stepping and AfterReorder turns it back into an index.
const tDisplayItem* TLayersPanel::FocusedObject() const
{
    return panel_.FocusedDisplayItem();
}

void TLayersPanel::StepSelection(bool towardsFront)
{
    // The callers have made sure that a page is being edited.
    tVorlaneProduct& page = *panel_.EditedPage;
    const int count = page.ItemCount();
    // An item moves only past an unselected neighbour, so that selected items next to each other
    // move as one block and keep their order among themselves.
    if (towardsFront) {
        // The scan starts next to the front, so the leading item makes room for the one behind it.
        // With A and B selected in A B C, B passes C first and then A does, giving C A B. Scanning
        // from the back would skip A, whose neighbour B is still in the way, and tear the block
        // apart.
        for (int n = count - 2; n >= 0; --n)
            if (page.GetItem(n)->selected && !page.GetItem(n + 1)->selected)
                page.SwapItems(n, n + 1);
    } else {
        // The mirror image, from the back: with B and C selected in A B C, B passes A and then C
        // does, giving B C A.
        for (int n = 1; n < count; ++n)
            if (page.GetItem(n)->selected && !page.GetItem(n - 1)->selected)
                page.SwapItems(n - 1, n);
    }
}

void TLayersPanel::AfterReorder(const tDisplayItem* focused)
{
    tVorlaneProduct& page = *panel_.EditedPage;
    panel_.FocusedItem = -1;
    for (int i = 0; i < page.ItemCount(); ++i) {
        page.GetItem(i)->depth = i;
        // Compared by pointer, since the item may have a new index. With no focused item the index
        // stays -1.
        if (page.GetItem(i) == focused)
            panel_.FocusedItem = i;
    }
    dropIndicator_ = -1;
    TabSheet4Show();
    if (panel_.OnItemsChanged)
        panel_.OnItemsChanged();
}

void TLayersPanel::DispItemsDragDrop(QPoint pos)
{
    // An empty page must stop here, because the clamp below would get an upper limit of -1 under
    // its lower limit of 0.
    if (!panel_.EditedPage || panel_.EditedPage->ItemCount() == 0)
        return;
    panel_.TakeUndoSnapshot();
    tVorlaneProduct& page = *panel_.EditedPage;
    const int rows = page.ItemCount();
    const int target = std::clamp(RowAt(pos), 0, rows - 1);
    const tDisplayItem* focused = FocusedObject();
    // Ends as the last selected row, the back-most one, which is the row that is led to the
    // target. With B and C selected in A B C D the rows are D C B A, so b is 2; a drop on row 0
    // makes two steps. The first gives A D B C, and the second changes nothing as the block is
    // already in front.
    int b = -1;
    for (int row = 0; row < rows; ++row)
        if (ItemOfRow(row)->selected)
            b = row;
    if (b >= 0) {
        for (; b > target; --b)
            StepSelection(true);
        for (; b < target; ++b)
            StepSelection(false);
    }
    AfterReorder(focused);
}

void TLayersPanel::MoveUp1Click()
{
    if (!panel_.EditedPage)
        return;
    panel_.TakeUndoSnapshot();
    // Taken before the step, while the focused index still names the right item.
    const tDisplayItem* focused = FocusedObject();
    StepSelection(true);
    AfterReorder(focused);
}

void TLayersPanel::MoveDown1Click()
{
    if (!panel_.EditedPage)
        return;
    panel_.TakeUndoSnapshot();
    const tDisplayItem* focused = FocusedObject();
    StepSelection(false);
    AfterReorder(focused);
}
