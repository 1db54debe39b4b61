#pragma once
// The page designer's companion window: the tool bar (selection and insertion tools, z-order,
// undo, delete, preview, view toggles, save and cancel) and the binding through which the designer
// and the panel keep one page in step. The panel edits the page object the designer shows and
// tells the designer through its events and window messages to the designer's window. Its six
// content panels are tabs of PageControl or float in small windows of their own; the arrangement
// is kept in the editor settings file.
#include "editor/designer/toolpanel/ToolbarButton.h"
#include "editor/designer/toolpanel/common/DesignerMessages.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class TColourButton;
class QLabel;
class QTabWidget;
class QTimer;
class tContentPanel;
class tDisplayItem;
class tMyCustomDocForm;
class tSerialBarcodeReader;
class tVorlaneProduct;
class tVorlaneProject;
class tVorlaneSession;
class tMediaCache;
class tRSSInterface;
class TPagePanel;
class TDragDockObjectEx_AlphaBlend;
class TVorlaneButtonAnimationManager;
namespace platform {
class tKeptPlace;
}

class TCtrlPanel : public QWidget {
public:
    explicit TCtrlPanel(QWidget* parent = nullptr);
    ~TCtrlPanel() override;

    // References handed over by the designer; none is owned.
    tVorlaneProduct* EditedPage = nullptr;
    tVorlaneSession* Session = nullptr;
    tVorlaneProject* Project = nullptr;
    tMediaCache* MediaCache = nullptr;
    tRSSInterface* FeedClient = nullptr;
    tSerialBarcodeReader* BarcodeReader = nullptr;
    win::HWND DesignerWindow = 0;

    // Index of the item the item panels edit; -1 none.
    int FocusedItem = -1;
    // 0 pointer, 1 text box, 2 media, plug-in or shape.
    int ActiveTool() const;
    // Busy flag: 1 while the panel fills itself and while the designer closes it.
    int Tag = 0;
    // Whether the change handlers must leave the page alone: while the panel is busy (Tag 1) or
    // hidden because another program is in front. Every change handler does nothing then.
    bool Busy() const { return Tag == 1 || hiddenWhileInactive_; }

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
    TPagePanel* PagePanel() const;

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
    // Tells the designer (posted) to estimate the play time again and renew the captions.
    void PlayTimeChanged();
    // Runs a handler of the panel: a failure inside it is logged and shown, never lost.
    void RunGuarded(const char* what, const std::function<void()>& handler);
    // Joins a colour button of a content panel to the shared user colours (the editor settings'
    // "customcols"): the drop-down window and the colour dialog offer them, and what the dialog ends
    // with is kept for every colour button. The panel is suspended while the dialog is open.
    void JoinColourButton(TColourButton* button);
    // Copies the button's user colours into the shared list; not while the panel fills itself.
    void KeepUserColours(TColourButton& button);
    // Keeps the panel suspended while it lives (a modal dialog of the panel); resumes it only when it
    // was not suspended before.
    class tSuspension {
    public:
        explicit tSuspension(TCtrlPanel& panel) : panel_(panel), mine_(!panel.Suspended()) { panel.SuspendPanels(); }
        ~tSuspension()
        {
            if (mine_)
                panel_.ResumePanels();
        }
        tSuspension(const tSuspension&) = delete;
        tSuspension& operator=(const tSuspension&) = delete;

    private:
        TCtrlPanel& panel_;
        bool mine_;
    };
    // The project's media folder with a trailing "/", empty when there is none.
    QString MediaFolder() const;

    // Tool bar buttons, by the names the designer and the tests know them.
    TToolbarButton* B1 = nullptr;         // pointer tool
    TToolbarButton* B2 = nullptr;         // text box tool
    TToolbarButton* B3 = nullptr;         // add media tool
    TToolbarButton* BVLN = nullptr;       // add plug-in tool
    TToolbarButton* BAddShape = nullptr;  // add shape tool
    TToolbarButton* Tofront = nullptr;
    TToolbarButton* Toback = nullptr;
    TToolbarButton* UnDo = nullptr;
    TToolbarButton* B4 = nullptr;  // delete
    TToolbarButton* Preview = nullptr;
    TToolbarButton* btnToggleRulers = nullptr;
    TToolbarButton* btnShowGuides = nullptr;
    TToolbarButton* btnShowGrid = nullptr;
    TToolbarButton* btnsnapgrid = nullptr;
    TToolbarButton* btnSnapToGuides = nullptr;
    TToolbarButton* OkSave = nullptr;
    TToolbarButton* CancelQuit = nullptr;
    // The two heading pictures; a double-click on either docks every floating panel.
    // The one animation manager of the tool bar's buttons.
    TVorlaneButtonAnimationManager* ButtonAnimation() const { return buttonAnimation_; }
    QLabel* imgHead = nullptr;
    QLabel* imgButtons = nullptr;
    QWidget* pnlCtrls = nullptr;

    // Called by the designer.
    void FillFromItem();
    // Fills the Page panel from the page again, as when the page was replaced (a layout, an undo).
    void FillFromPage();
    // What the Page panel writes into the page when it closes, now: the designer's OK saves the
    // page with it rather than have it written after the save.
    void WritePageFields();
    // Layout fitting: counts the selection and fits every panel and the tool panel to what shows.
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
    // The focused item was renamed by the panel: the Item panel's Name field follows, so that typing
    // there goes on from the new name.
    void ShowFocusedItemName();
    void TabSheet4Show();
    // The Layers list shows the page's items as they are now: the designer calls it after every
    // change of the items, whichever command made it.
    void LayersFollowPage();
    void RebuildFocusedItem();
    void EditFocusedItem();
    // The focused item's external source, and the page's feed controls, each after making sure the
    // project's feed helper runs.
    void btnSourcePickClick();
    void btnExtClick();
    // suspend(true) and suspend(false) around a dialog, for units that take such a function.
    std::function<void(bool)> SuspensionHook();
    void ClickCropEditor();
    // The Cropping panel's "Cropping not available for selection" over it for an item it cannot crop.
    void ShowCroppingSupport(const tDisplayItem* item);
    // Whether an in-place repaint waits for its time.
    bool RepaintPending() const;
    // Runs a pending in-place repaint now.
    void FlushTriggerRepaint();
    // Selects a tool as a click on its button does.
    void ClickTool(TToolbarButton* tool);

    // The Page panel's commands (its own class does the work).
    void OkSaveClick();
    void CancelQuitClick();
    void PreviewClick();
    void BCodeChange();
    QString SuggestPageId();

    // The application's activation as the window system reports it; minimised is the designer's
    // window being minimised or restored.
    void ApplicationStateChanged(Qt::ApplicationState state);
    void ApplicationMinimised(bool minimised);
    bool ApplicationIsMinimised() const { return minimised_; }
    // Whether the panel is hidden because another program is in front.
    bool HiddenWhileInactive() const { return hiddenWhileInactive_; }

    // Docking. A floating panel lives in a small tool window owned by the designer's window.
    tMyCustomDocForm* FloatingWindow(tContentPanel* content) const;
    bool IsFloating(tContentPanel* content) const;
    // Floats the panel with its window's client area at rect (screen pixels).
    void FloatPanel(tContentPanel* content, const QRect& rect);
    // Docks the panel as the last tab.
    void DockPanel(tContentPanel* content);
    // End of a dock: tab indices and captions follow where the panel landed, then the fitting.
    void pnlPageEndDock(tContentPanel* content);
    // The dock monitor's pass: a floating panel whose window was closed docks again.
    void tmrDocMonitorTimer();
    // Double-click on a heading picture: every floating panel docks again.
    void imgHeadDblClick();
    void RestoreLayout();
    // False when the settings file could not be written; the reason is kept for the person.
    bool SaveLayout();
    // (x, y) when each corner of the 50 x 20 rectangle at it lies on a monitor, else the fallback.
    static QPoint KeepOnScreen(int x, int y, int fallbackX, int fallbackY);
    // The panel and every floating window whole in the work area, each from the place its user
    // chose, moved only when it would not stand whole there and then by the least: run whenever
    // one of them changes size, is framed anew or the work area changes.
    void KeepWindowsInView();
    // As the designer opens: the windows at their default places (their user has chosen none), and
    // those kept where this screen has no room for them whole, placed whole and clear of one another
    // and of the others.
    void PlaceOpeningWindowsClear();
    // The window's place kept as the panel's windows are: fitted together with the others.
    void KeepPlaceOf(QWidget* window);
    // The panel and its floating windows above the designer's window, as a window manager keeps
    // tool windows above the window they belong to.
    void RaiseWindows();
    // A floating window's frame above its client area: its caption and two frame borders.
    int FloatingCaptionHeight() const { return floatingCaptionHeight_; }
    QTimer* DockMonitor() const { return docMonitor_; }
    // The fitted height of each panel at the last fitting.
    int FittedHeightOf(const tContentPanel* content) const;

    // What the designer's tests read of the panel's state.
    int FillCount() const { return fillCount_; }
    bool ShownOnce() const { return shownOnce_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateContentPanels();
    void BuildToolBar();
    void ConnectToolBar();
    void FormShow();
    // The five view toggles take the editor settings' values.
    void LoadViewToggles();
    TToolbarButton* AddButton(const QString& resource, const QString& hint, TToolbarButton::Kind kind,
                              const QString& caption = QString());
    void PostToDesigner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    void FitPanelHeight(tContentPanel* content, int height);
    void BringPanelForward(tContentPanel* content);
    tMyCustomDocForm* WindowFor(tContentPanel* content);
    void AddPanelShortcuts(QWidget* window);
    bool TabBarEvent(QEvent* event);
    QRect FloatRectAt(tContentPanel* content, QPoint topLeft) const;

    // Fades the tool bar's buttons; owned by the tool bar.
    TVorlaneButtonAnimationManager* buttonAnimation_ = nullptr;
    tSelectionState selectionState_ = ssNone;
    int selectionCount_ = 0;
    bool suspended_ = false;
    bool minimised_ = false;
    // Hidden because another program came to the front. Kept apart from Tag, which every fill clears:
    // a fill while another program is in front (a delayed update) must not cost the way back.
    bool hiddenWhileInactive_ = false;
    bool shownOnce_ = false;
    bool restoringLayout_ = false;
    // The places chosen are known: the windows are kept in view from them from then on.
    bool layoutRestored_ = false;
    bool keepingInView_ = false;
    platform::tKeptPlace* place_ = nullptr;
    // The windows given their default places at the layout's restore, not yet placed clear.
    QList<QWidget*> atDefault_;
    QString lastLayoutError_;
    int fillCount_ = 0;
    bool refillSuppressed_ = false;
    QTimer* triggerRepaint_ = nullptr;
    QTimer* delayedUpdate_ = nullptr;
    QTimer* docMonitor_ = nullptr;
    int triggerRepaintItem_ = -1;
    int floatingCaptionHeight_ = 0;
    QList<tMyCustomDocForm*> floating_;  // one per content panel that ever floated
    // A tab being dragged out: its index and where the press was (screen pixels); -1 none.
    int dragTab_ = -1;
    QPoint dragFrom_;
    std::unique_ptr<TDragDockObjectEx_AlphaBlend> dragOutline_;
};
