#pragma once
// The tool panel's "Item" panel: what every display item has, whatever its kind: its name,
// position, size, lock and click action, with "Full Screen" and "Original Size".
#include "editor/designer/toolpanel/ContentPanel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TItemPanel : public tContentPanel {
public:
    explicit TItemPanel(TCtrlPanel& panel);

    void FillFromItem(tDisplayItem& item) override;
    // Whether a scanned code goes into the click target: it has the focus and the focused item's
    // click action is "Jump to Page".
    bool JumpTargetTakesScans() const;
    // The Name field shows a name the panel gave the item itself, without writing it again.
    void ShowName(const QString& name);

    // The handlers, for the controls and for tests.
    void ItemNameExit();
    void btnFullScreenClick();
    void Button5Click();
    void PickPageClick();
    // The item clipboard: copies of the selected items in list order; paste appends copies, selected,
    // named apart from the page's items, moved by one grid step unless keepPositions.
    void CopyItems();
    void PasteItems(bool keepPositions);
    static constexpr int kMaxDisplayItems = 2147483647;

    QLineEdit* ItemName = nullptr;
    QSpinBox* X = nullptr;
    QSpinBox* Y = nullptr;
    QSpinBox* W = nullptr;
    QSpinBox* H = nullptr;
    QCheckBox* cbxItemLocked = nullptr;
    QComboBox* onClicktype = nullptr;
    QLineEdit* OnClickText = nullptr;
    QPushButton* PickPage = nullptr;
    QPushButton* btnFullScreen = nullptr;
    QPushButton* Button5 = nullptr;

private:
    QSpinBox* AddSpin(int minimum, int maximum);
    void EnableClickTarget();
    void StorePosition(QSpinBox* spin, bool now);
};
