#pragma once
// One of the tool panel's six content panels (Page, Item, Media, Layers, Layouts, Cropping). A panel
// fills its controls from the page or the focused item while the tool panel is busy (Tag 1), so that
// filling never writes back, and writes the user's changes through the tool panel's change pattern:
// BeginPageChange or BeginItemChange (guards and undo snapshot), the model's accessors, then one of the
// repaint means (RepaintInPlace, StartDelayedUpdate, RebuildFocusedItem, ItemsChangedNow).
#include <QString>
#include <QWidget>

class QLabel;
class TCtrlPanel;
class tDisplayItem;

class tContentPanel : public QWidget {
public:
    // caption is the panel's tab text and its floating window's title.
    tContentPanel(TCtrlPanel& panel, const QString& caption);

    const QString Caption;
    // The panel's tab index while it is docked, -1 while it floats.
    int Tag = -1;

    // Copies the page's values into the controls; called when the page is shown or replaced.
    virtual void FillFromPage() {}
    // Copies the focused item's values into the controls; runs with the tool panel's Tag at 1.
    virtual void FillFromItem(tDisplayItem& item) { (void)item; }
    // The height that shows the panel's visible controls. A covering notice needs only its own
    // labels; otherwise the panel's layout decides, which a panel with its own rule overrides.
    virtual int FittedHeight() const;
    // The height that shows the panel's controls with no notice covering them (one item selected).
    int UncoveredHeight() const;

    // Selection notices: the panels that edit one item are covered while none or many are
    // selected. withUnsupported adds a second notice of the panel's own (unsupportedText) that the
    // panel shows for a selection it cannot edit.
    void EnableSelectionNotices(bool withUnsupported = false, const QString& unsupportedText = QString());
    // state 0 none, 1 one, 2 many (the tool panel's selection states), count the selected items.
    // A panel with a notice of its own decides after this whether its kind of item is selected.
    virtual void ShowSelectionState(int state, int count);
    void SetSelectionNotSupported(bool on);
    bool NoticeShowing() const;
    bool NotSupportedShowing() const;
    // The text of the notice that covers the panel; empty while none does.
    QString NoticeText() const;
    QLabel* NoItemLabel() const { return noItem_; }
    QLabel* ManyLabel() const { return many_; }
    QLabel* NotSupportedLabel() const { return notSupported_; }

protected:
    TCtrlPanel& panel_;

private:
    QWidget* notice_ = nullptr;
    QLabel* noItem_ = nullptr;
    QLabel* many_ = nullptr;
    QWidget* unsupported_ = nullptr;
    QLabel* notSupported_ = nullptr;
};
