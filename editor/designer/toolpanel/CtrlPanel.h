#pragma once
// The page designer's companion window: the tool bar (selection and insertion tools, z-order,
// undo, delete, preview, view toggles, save and cancel) and the binding through which the designer
// and the panel keep one page in step. The panel edits the page object the designer shows and
// tells the designer through its events and window messages to the designer's window.
#include "editor/designer/toolpanel/DesignerMessages.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QToolButton;
class QButtonGroup;
class QTabWidget;
class QTimer;
class tContentPanel;
class tDisplayItem;
class tVorlaneProduct;
class tVorlaneProject;
class tVorlaneSession;
class tMediaCache;

class TCtrlPanel : public QWidget {
public:
    explicit TCtrlPanel(QWidget* parent = nullptr);
    ~TCtrlPanel() override;

    // References handed over by the designer; none is owned.
    tVorlaneProduct* EditedPage = nullptr;
    tVorlaneSession* Session = nullptr;
    tVorlaneProject* Project = nullptr;
    tMediaCache* MediaCache = nullptr;
    win::HWND DesignerWindow = 0;

    // Index of the item the item panels edit; -1 none.
    int FocusedItem = -1;
    // 0 pointer, 1 text box, 2 media, plug-in or shape.
    int ActiveTool() const;
    // Busy flag: 1 while the panel fills itself or while the designer closes it.
    int Tag = 0;

    // Events: methods of the designer.
    std::function<void()> OnItemsChanged, OnBackgroundChanged, OnPageReplaced, OnBringToFront, OnSendToBack,
        OnDeleteItems, OnPreviewFinished;

    // The six content panels, owned by the panel (docked in PageControl or floating).
    tContentPanel* pnlPage = nullptr;
    tContentPanel* pnlMediaPos = nullptr;  // the "Item" panel
    tContentPanel* pnlMedia = nullptr;
    tContentPanel* pnlLayers = nullptr;
    tContentPanel* pnlLayouts = nullptr;
    tContentPanel* pnlCropping = nullptr;
    QList<tContentPanel*> ContentPanels() const;
    QTabWidget* PageControl = nullptr;

    // The change pattern of every content panel's handlers. BeginPageChange is false while the panel is
    // busy (Tag 1); otherwise it has the designer take an undo snapshot and is true. BeginItemChange
    // also needs a focused item and gives it, or null.
    bool BeginPageChange();
    tDisplayItem* BeginItemChange();
    // The focused item, or null.
    tDisplayItem* FocusedDisplayItem() const;
    // Has the designer take an undo snapshot (synchronously).
    void TakeUndoSnapshot();
    // Repaint means: in place after 500 ms (restarting the wait), the whole items after 500 ms, the
    // focused item made anew, or the whole items at once.
    void RepaintInPlace();
    void TriggerRepaintTimer();
    void StartDelayedUpdate();
    void ItemsChangedNow();
    // Whether a refill is suppressed while the panel itself has the designer rebuild one item.
    bool RefillSuppressed() const { return refillSuppressed_; }

    // Tool bar buttons, by the names the designer and the tests know them.
    QToolButton* B1 = nullptr;         // pointer tool
    QToolButton* B2 = nullptr;         // text box tool
    QToolButton* B3 = nullptr;         // add media tool
    QToolButton* BVLN = nullptr;       // add plug-in tool
    QToolButton* BAddShape = nullptr;  // add shape tool
    QToolButton* Tofront = nullptr;
    QToolButton* Toback = nullptr;
    QToolButton* UnDo = nullptr;
    QToolButton* B4 = nullptr;  // delete
    QToolButton* Preview = nullptr;
    QToolButton* btnToggleRulers = nullptr;
    QToolButton* btnShowGuides = nullptr;
    QToolButton* btnShowGrid = nullptr;
    QToolButton* btnsnapgrid = nullptr;
    QToolButton* btnSnapToGuides = nullptr;
    QToolButton* OkSave = nullptr;
    QToolButton* CancelQuit = nullptr;

    // Called by the designer.
    void FillFromItem();
    void EditPageChange();
    enum tSelectionState { ssNone = 0, ssOne = 1, ssMany = 2 };
    void ShowSelectionState(tSelectionState state, int count);
    tSelectionState SelectionState() const { return selectionState_; }
    int SelectionCount() const { return selectionCount_; }
    void ShowMediaTab();
    void ShowPageTab();
    void SuspendPanels();
    void ResumePanels();
    bool Suspended() const { return suspended_; }
    void ToggleGuides();
    void ToggleRulers();
    void ToggleGrid();
    void ToggleSnapToGuides();
    void ToggleSnapToGrid();
    bool ItemClipboardEmpty() const;
    void CutItems();
    void CopyItems();
    void PasteItems(bool keepPositions);
    // The default name of the focused item by its kind ("Image 3"); empty when none.
    QString DefaultItemName() const;
    void TabSheet4Show();
    void RebuildFocusedItem();
    void EditFocusedItem();
    void ClickCropEditor();
    // Runs a pending in-place repaint now.
    void FlushTriggerRepaint();
    // Selects a tool as a click on its button does.
    void ClickTool(QToolButton* tool);

    // What the designer's tests read of the panel's state.
    int FillCount() const { return fillCount_; }

private:
    void CreateContentPanels();
    QToolButton* AddButton(const QString& text, const QString& hint, bool checkable);
    void PostToDesigner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

    QButtonGroup* tools_ = nullptr;
    tSelectionState selectionState_ = ssNone;
    int selectionCount_ = 0;
    bool suspended_ = false;
    int fillCount_ = 0;
    bool refillSuppressed_ = false;
    QTimer* triggerRepaint_ = nullptr;
    QTimer* delayedUpdate_ = nullptr;
    int triggerRepaintItem_ = -1;
};
