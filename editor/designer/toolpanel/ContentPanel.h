#pragma once
// One of the tool panel's six content panels (Page, Item, Media, Layers, Layouts, Cropping). A panel
// fills its controls from the page or the focused item while the tool panel is busy (Tag 1), so that
// filling never writes back, and writes the user's changes through the tool panel's change pattern:
// BeginPageChange or BeginItemChange (guards and undo snapshot), the model's accessors, then one of the
// repaint means (RepaintInPlace, StartDelayedUpdate, RebuildFocusedItem, ItemsChangedNow).
#include <QString>
#include <QWidget>

class TCtrlPanel;
class tDisplayItem;

class tContentPanel : public QWidget {
public:
    // caption is the panel's tab text and its floating window's title.
    tContentPanel(TCtrlPanel& panel, const QString& caption);

    const QString Caption;

    // Copies the page's values into the controls; called when the page is shown or replaced.
    virtual void FillFromPage() {}
    // Copies the focused item's values into the controls; runs with the tool panel's Tag at 1.
    virtual void FillFromItem(tDisplayItem& item) { (void)item; }
    // The selection changed: state 0 none, 1 one, 2 many, with the number of selected items.
    virtual void ShowSelectionState(int state, int count) { (void)state, (void)count; }

protected:
    TCtrlPanel& panel_;
};
