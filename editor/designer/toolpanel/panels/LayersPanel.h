#pragma once
// The tool panel's "Layers" panel: the page's items in depth order, front-most first, each with its
// icon and name. Selecting rows selects items; a double-click opens the Media panel; dragging the
// selection or "Move Up" and "Move Down" change the depth order.
#include "editor/designer/toolpanel/ContentPanel.h"

#include <QListWidget>

class QMenu;
class TLayersPanel;

// The list of the Layers panel: rows drawn from the items themselves, with a drop indicator.
class tLayersList : public QListWidget {
public:
    explicit tLayersList(TLayersPanel& owner);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TLayersPanel& owner_;
};

class TLayersPanel : public tContentPanel {
public:
    explicit TLayersPanel(TCtrlPanel& panel);

    // Fills the list from the page: row r shows item (count - 1 - r).
    void TabSheet4Show();
    // Fills the list again when its rows no longer show the page's items as they are (another
    // number of items, another order, name or kind, another selection); a list that shows them
    // already keeps its scroll place and current row.
    void FollowPage();
    // The list's selection becomes the items' selected flags; the back-most selected item is focused.
    void DispItemsMouseUp();
    void DispItemsDblClick();
    // Drag and drop by list position (the row under pos; below the last row counts as one past it).
    void DispItemsDragOver(QPoint pos);
    void DispItemsDragDrop(QPoint pos);
    void DispItemsEndDrag();
    void MoveUp1Click();
    void MoveDown1Click();

    // The item icon index: typed text 0, text file and text source 1, media by kind 2 to 10.
    static int ItemIconIndex(const tDisplayItem& item);
    int DropIndicator() const { return dropIndicator_; }
    // The icon drawn for an item (the plug-in's own for plug-in items); null when none.
    QPixmap ItemIcon(const tDisplayItem& item) const;
    tDisplayItem* ItemOfRow(int row) const;

    tLayersList* DispItems = nullptr;
    QMenu* PopupMenu1 = nullptr;

private:
    int RowAt(QPoint pos) const;
    // A row's text: the item's icon index in decimal, then its name.
    static QString RowText(const tDisplayItem& item);
    // One step of the selected items towards the front or the back; selected neighbours move together.
    void StepSelection(bool towardsFront);
    // Gives every item the depth of its index, keeps the focus on the item it named, refills.
    void AfterReorder(const tDisplayItem* focused);
    const tDisplayItem* FocusedObject() const;

    int dropIndicator_ = -1;
    QList<QPixmap> icons_;
};
