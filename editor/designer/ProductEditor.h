#pragma once
// The page designer: one page laid out at its real pixel size on a design surface, one still
// control per display item (the same controls the player and the editor's previews build), with
// rulers, guides, grid dots, selection outlines and handles above them. Items are selected, moved,
// resized, stacked, deleted and added with the mouse and the keyboard; every change is preceded by
// a one-level undo copy of the whole page, and a second undo re-does. The designer edits the page
// in memory only: its caller saves the page when it closes with OK.
#include "core/plugins/PluginAbi.h"
#include "editor/designer/DesignerPluginCallbacks.h"
#include "editor/designer/toolpanel/common/DesignerMessages.h"
#include "editor/library/preview/VorlaneFrm.h"
#include "platform/win/WinTypes.h"

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QEventLoop;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class tCallbackPaintPanel;
class tDesignerFeedSource;
class tDisplayItem;
class QScrollBar;
struct tTextMovement;
class tMediaCache;
class tRSSInterface;
class tSerialBarcodeReader;
class tTransparentImagePanel;
class tVorlaneProduct;
class tVorlaneProject;
class tVorlaneSession;
class TCtrlPanel;
namespace win {
class MessageWindow;
}

// What the designer asks of the hover information overlay; the overlay itself is a unit of its
// own. The designer owns the overlay it is given.
class tDesignerOverlay {
public:
    virtual ~tDesignerOverlay();
    virtual void Hide() = 0;
    // Shows the information of item index at the pointer (page pixels); -1 hides.
    virtual void ShowFor(int index, QPoint pointer) = 0;
    // Brings the overlay's controls above the item controls.
    virtual void Raise() = 0;
};

class TProductEditor : public tVorlaneFrm, public tDesignerCallbackHost {
public:
    static constexpr win::UINT kUndoMessage = designer_messages::kUndo;
    static constexpr win::UINT kUpdateTitleMessage = designer_messages::kUpdateTitle;
    static constexpr win::UINT kGridChangedMessage = designer_messages::kPageSize;
    static constexpr win::UINT kViewOptionsMessage = designer_messages::kViewOptions;
    static constexpr win::UINT kCloseMessage = designer_messages::kClose;
    static constexpr win::UINT kShowFeedHelperMessage = win::WM_USER + 96;
    static constexpr win::UINT kCallerHideMessage = win::WM_USER + 292;
    static constexpr int kMaxGuides = 60;
    static constexpr int kRulerSize = 22;
    static constexpr int kModalOk = 1;
    static constexpr int kModalCancel = 2;

    explicit TProductEditor(QWidget* parent = nullptr);
    ~TProductEditor() override;

    // Calling protocol: set these, then ShowModal; the caller keeps ownership of all of them.
    tMediaCache* MediaCache = nullptr;
    tVorlaneProject* Project = nullptr;
    tVorlaneProduct* Page = nullptr;
    tVorlaneSession* Session = nullptr;
    tSerialBarcodeReader* BarcodeReader = nullptr;
    // The editor's client of the feed helper: the plug-ins' feed queries and the external-source
    // commands read through it. Null: the queries answer empty.
    tRSSInterface* FeedClient = nullptr;
    win::HWND CallerWindow = 0;
    QString ProjectKey;
    // Saves the page when the designer is to close with OK, while it is still open (designer:
    // the parent for its messages). False keeps the designer open with every change, so that the
    // person can try again or cancel; it says why itself. Empty: the caller saves after closing.
    std::function<bool(QWidget* designer)> SaveChanges;

    // Seams to units of their own: the feed's name for feed placeholders (without it the feed
    // client names it, and without a client the feed is named by its id), the answer to message 1120 (without it, the plug-in callbacks' answer
    // shows the feed helper's window), the "Change Media" command. Other empty functions do nothing.
    std::function<QString(int feedId)> FeedName;
    std::function<void(TProductEditor&)> ShowFeedHelper;
    void SetOverlay(std::unique_ptr<tDesignerOverlay> overlay);
    // The command callbacks plug-in items get in edit mode; the designer's own answers replace
    // the previews' when they are set.
    static inline VlnCommandCallbackA PluginCommandAnsi = nullptr;
    static inline VlnCommandCallbackW PluginCommandWide = nullptr;

    // What the plug-in callbacks ask of the designer.
    tVorlaneProduct* DesignedPage() override { return Page; }
    // The feed source over FeedClient, which starts the project's feed helper again when it has
    // gone; null without a client.
    tClientFeedSource* FeedSource() override;
    tMediaCache* SnapshotCache() override { return MediaCache; }
    void SetEditingEnabled(bool enabled) override;

    // Shows the designer modally; kModalOk when it closed with OK, else kModalCancel.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    // The window plug-ins and the tool panel address.
    win::HWND Handle() const;

    TCtrlPanel* ToolPanel() const { return toolPanel_; }
    QWidget* SurfaceWidget() const;
    QWidget* SelectionsLayer() const { return selections_; }
    QWidget* GuidesLayer() const { return guides_; }
    QWidget* GrowBoxWidget() const { return growBox_; }
    QWidget* RulerTopWidget() const { return rulerTop_; }
    QWidget* RulerLeftWidget() const { return rulerLeft_; }
    tTransparentImagePanel* Background() const { return backgroundPanel_; }
    QMenu* PopupMenu() const { return popup_; }
    const QRegion& GridRegion() const { return gridRegion_; }
    const QRegion& OutlineRegion() const { return outlineRegion_; }
    const QRegion& GuidesRegion() const { return guidesRegion_; }
    QColor SurfaceColour() const;
    // Whether the page differs from the page as the designer first showed it (or, shown never, as
    // it was before its first undo copy): an undo copy is taken before every change, but not
    // every copy is followed by one, and an undo can take the page back to where it started.
    bool Modified() const;
    bool HasUndoCopy() const { return undoPage_ != nullptr; }
    int NameCounter() const { return nameCounter_; }
    QPoint Pointer() const { return QPoint(pointerX_, pointerY_); }
    bool Busy() const { return busy_; }

    // The surface.
    void RefreshSurface(bool force = false);
    QWidget* CreateItemControl(tVorlaneProduct& page, int index);
    void LoadBackground();
    void RebuildGridRegions();
    void RebuildGuidesRegion();
    void PaintSurfaceBackground(QPainter& canvas, int width, int height);
    bool ShowMaskProgress(int position, int maximum, bool show);
    void SetGrowBoxStyle(bool rubberBand);
    void Relayout();
    // The text a text item shows on the surface: its own text, the start of its file, or for a
    // feed text a placeholder saying which feed, story and field will show there.
    QString DesignerItemText(const tDisplayItem& item, const tTextMovement& movement);
    static QRect HandleRect(const tDisplayItem& item, int handle);
    // The item's rectangle with its edges no further out than far beyond any page, so that what is
    // drawn or tested of an item at the coordinate limits keeps its arithmetic within int.
    static QRect FarRect(const tDisplayItem& item);
    // Adds to a coordinate or size, stopping at the coordinate limits rather than wrapping round.
    static void StepWithin(qint32& value, qint64 by);

    // Commands.
    void SaveUndoCopy();
    void RestoreUndoCopy();
    int RenumberDepths();
    void BringToFrontClick();
    void SendToBackClick();
    void BringSelectedToFront();
    void SendSelectedToBack();
    void DeleteClick();
    void ResetEditing();
    void DeselectAll(bool refresh);
    void SelectAll(bool refresh);
    // Copies the files into the project's media folder and adds an item for each one there. A
    // different file of the same name is replaced only when the person agrees; a file that could
    // not be copied is reported and gets no item.
    void DropFiles(const QStringList& files);
    void RemakePreviewClick();
    void EditDefaultClick();
    int EstimatePlayTime();
    void UpdateTitle(bool estimate);
    // The name "Unnamed " + n not used by another item of the page; counter rises past used ones.
    QString NextUnnamedName(const tDisplayItem* except);

    // Editing.
    bool SnapPoint(int& x, int& y, bool* snappedX = nullptr, bool* snappedY = nullptr) const;
    // (item index, part 0-7 handle or 8 body) of the last selected item the point hits; (-1, 8).
    std::pair<int, int> HitTestSelected(int x, int y) const;
    int ItemAt(int x, int y) const;
    void FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at, bool doubleClick);
    void FormMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
    void FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);
    void FormDblClick();
    void MoveTickerTimer();
    void RulerMouseDown(bool top, QPoint at);
    void RulerMouseMove(bool top, QPoint at);
    void RulerMouseUp(bool top, QPoint at);
    int DraggedGuide() const { return draggedGuide_; }
    QWidget* GuideLine() const { return hvGuideAdd_; }
    int MenuItemIndex() const { return menuItemIndex_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshSurfaceOnce();
    win::LRESULT WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    void FormShow();
    // Keeps a copy of the page as it is now, unless one is kept already; Modified compares with it.
    void KeepOpenedPage();
    void RestackSelected(bool toFront);
    // The last item, just added and selected, becomes the focused item, with the pointer tool.
    void FocusNewItem();
    void BuildSurface();
    void SetGrowBoxRect(const QRect& rect);
    bool FormCloseQuery();
    void CloseDesigner(int result);
    void Post(win::UINT msg, win::WPARAM wParam);
    void ViewOptionsChanged();
    void PaintRuler(bool top, QPainter& painter);
    void FreeItemControls(bool stop);
    void OpenPopup(QPoint at, bool onItem);
    void AfterMouseUp();
    void CreateItemFromTool();
    void HideOverlay();
    Qt::KeyboardModifiers HeldModifiers(Qt::KeyboardModifiers fromEvent) const;
    QImage Placeholder(bool notFound) const;
    void StartGroupDrag(QPoint at);
    void StartSingleDrag(QPoint at, int hit, int part);
    void MoveSingle(Qt::KeyboardModifiers modifiers, QPoint at, int& px, int& py);
    QString MediaFolder() const;
    // Puts a dropped file into the media folder (asking before it replaces a different file);
    // true when the folder then holds it.
    bool BringDroppedFile(const QString& file, const QString& mediaFolder);

    std::unique_ptr<win::MessageWindow> window_;
    TCtrlPanel* toolPanel_ = nullptr;
    tCallbackPaintPanel* surface_ = nullptr;
    QWidget* rulerTop_ = nullptr;
    QWidget* rulerLeft_ = nullptr;
    QWidget* selections_ = nullptr;
    QWidget* guides_ = nullptr;
    QWidget* hvGuideAdd_ = nullptr;
    QWidget* dragEm_ = nullptr;
    QWidget* growBox_ = nullptr;
    QWidget* busyPanel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QMenu* popup_ = nullptr;
    QTimer* moveTicker_ = nullptr;
    tTransparentImagePanel* backgroundPanel_ = nullptr;
    std::unique_ptr<tDesignerOverlay> overlay_;
    std::unique_ptr<tVorlaneProduct> undoPage_;
    std::unique_ptr<tDesignerFeedSource> feedSource_;  // over FeedClient, made when first asked
    QEventLoop* modalLoop_ = nullptr;

    bool bandActive_ = false;
    bool closeAsked_ = false;
    int editLeft_ = 0, editTop_ = 0, editRight_ = 0, editBottom_ = 0;
    int nudgeTicks_ = 0;
    int nameCounter_ = 1;
    int grabbedHandle_ = 8;
    int activeItem_ = -1;
    int grabX_ = 0, grabY_ = 0;
    int menuItemIndex_ = -1;
    bool singleDrag_ = false, groupDrag_ = false;
    int nudgeDX_ = 0, nudgeDY_ = 0;
    bool lockX_ = false, lockY_ = false;
    bool closeConfirmed_ = false;
    bool saving_ = false;
    bool busy_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    QRegion gridRegion_, dashRegion_, outlineRegion_, guidesRegion_;
    int pointerX_ = 0, pointerY_ = 0;
    int draggedGuide_ = -1;
    int groupLeft_ = 0, groupTop_ = 0;
    bool shown_ = false;
    std::unique_ptr<tVorlaneProduct> openedPage_;  // the page as it was before any change
    double aspectRatio_ = 0.5;
    int modalResult_ = 0;
    Qt::KeyboardModifiers keyModifiers_;
    QColor surfaceColour_ = Qt::black;
    bool growBoxRubberBand_ = true;
    bool guideTop_ = false;
    int guidePosition_ = 0;
    int rulerMarkX_ = 0, rulerMarkY_ = 0;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
};

// The designer that is open now (plug-in callbacks reach it through this); null when none.
TProductEditor* CurrentProductEditor();
