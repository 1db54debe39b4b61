/*
 * Runs the page designer's window: input becomes changes to Page's items, and the surface is
 * redrawn from them. Control arrives as Qt events, as callbacks from toolPanel_, and as messages
 * to window_, which WndProc sorts out. An edit takes its undo copy first, then changes the items,
 * then refreshes the surface and the tool panel. Selection is a flag in the items, while the
 * focused and active items are indexes, which go stale when items are sorted or deleted. Page,
 * Project and the clients have to be set before the first show, because FormShow hands them on.
 * Closing takes two passes: CloseDesigner confirms and queues a close, then closeEvent ends
 * ShowModal's loop.
 */
#include "editor/designer/ProductEditor.h"

#include "core/controls/forms/MiniIcons.h"
#include "core/controls/items/TransparentImagePanel.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/base/TextConversions.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/DesignerFeedSource.h"
#include "editor/designer/VorlaneInfoOverlay.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/media/MediaImport.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/PluginRequests.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/win/MessageBus.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WidgetWindows.h"
#include "player/page/form/PageFeedSources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

// A newer designer overwrites this, so the destructor clears it only while it still points to the
// designer being destroyed.
TProductEditor* currentDesigner = nullptr;

// The hover information as the designer asks for it.
class tInfoOverlayAdapter : public tDesignerOverlay {
public:
    // The icon list is handed over by address; it is a function-level static, so it outlives the
    // overlays that use it.
    tInfoOverlayAdapter(TProductEditor& designer, QWidget* surface) : designer_(designer), overlay_(&ItemIcons(), surface) {}
    void Hide() override { overlay_.Hide(); }
    void ShowFor(int index, QPoint) override
    {
        // An index of -1, a designer without a page and an index without an item all give null
        // here and hide the overlay, so no outdated information stays up.
        const tDisplayItem* item = index >= 0 && designer_.Page ? designer_.Page->GetItem(index) : nullptr;
        if (item)
            overlay_.ShowItem(*item);
        else
            overlay_.Hide();
    }
    void Raise() override { overlay_.BringToFront(); }

private:
    // The item icons, loaded once for every designer.
    static const TImageList& ItemIcons()
    {
        static TImageList icons = [] {
            TImageList list;
            LoadMiniIcons(list, 0);
            return list;
        }();
        return icons;
    }

    // Held by reference, so the adapter must go before the designer does; the destructor resets
    // overlay_ early for that.
    TProductEditor& designer_;
    tInfoOverlay overlay_;
};

}  // namespace

tDesignerOverlay::~tDesignerOverlay() = default;

TProductEditor* CurrentProductEditor()
{
    return currentDesigner;
}

// The order matters: window_ comes first because the tool panel is given its handle, and the
// surface comes before the overlay that is laid on it. Page and Project are not known yet, so
// whatever depends on them waits for FormShow.
TProductEditor::TProductEditor(QWidget* parent) : tVorlaneFrm(parent)
{
    setWindowFlag(Qt::Window, true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Vorlane Page Designer - "));

    // The designer opens on the monitor it was last closed on; a monitor that is gone counts round.
    const QList<QScreen*> screens = QGuiApplication::screens();
    tEditorSettings& settings = EditorSettings();
    if (!screens.isEmpty()) {
        // The remainder keeps the sign in C++, hence the correction below. With two screens a
        // stored 3 gives 1, and a stored -1 stays -1 and then becomes 1.
        int n = settings.PageEditorScreenNumber % int(screens.size());
        if (n < 0)
            n += int(screens.size());
        settings.PageEditorScreenNumber = n;
        // Maximised, so that a window manager puts the frame, title bar and all, inside the work
        // area; without one the window covers the work area as placed. Maximised anew when a
        // window manager that restarts leaves it under its task bar.
        platform::tKeptPlace::Of(this).Maximise(screens[n]);
    }
    currentDesigner = this;

    window_ = std::make_unique<win::MessageWindow>(
        QStringLiteral("TProductEditor"), windowTitle(), true,
        [this](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) { return WndProc(msg, wParam, lParam); });
    // Undone in the destructor with the same handle.
    win::BindWidget(window_->Handle(), this);

    BuildSurface();

    // Single-shot on purpose: MoveTickerTimer starts it again after its own work, so a slow redraw
    // delays the next step instead of letting ticks pile up.
    moveTicker_ = new QTimer(this);
    moveTicker_->setInterval(100);
    moveTicker_->setSingleShot(true);
    connect(moveTicker_, &QTimer::timeout, this, [this] { MoveTickerTimer(); });

    popup_ = new QMenu(this);
    // toolPanel_ is read when the menu closes, not when this is connected, so it may be created
    // afterwards.
    connect(popup_, &QMenu::aboutToHide, this, [this] { toolPanel_->TabSheet4Show(); });

    toolPanel_ = new TCtrlPanel(this);
    toolPanel_->OnItemsChanged = [this] { RefreshSurface(false); };
    toolPanel_->OnBackgroundChanged = [this] { LoadBackground(); };
    toolPanel_->OnPageReplaced = [this] { ResetEditing(); };
    toolPanel_->OnBringToFront = [this] { BringSelectedToFront(); };
    toolPanel_->OnSendToBack = [this] { SendSelectedToBack(); };
    toolPanel_->OnDeleteItems = [this] { DeleteClick(); };
    toolPanel_->OnPreviewFinished = [this] { DeselectAll(true); };
    toolPanel_->DesignerWindow = window_->Handle();
    toolPanel_->FocusedItem = -1;
    SetOverlay(std::make_unique<tInfoOverlayAdapter>(*this, SurfaceWidget()));
    PluginCommandAnsi = &DesignerPluginCommandAnsi;
    PluginCommandWide = &DesignerPluginCommand;
    // From here on the plug-in callbacks and feed queries answer for this designer. Media
    // snapshots for previews follow later, when FormShow registers it as the shown one.
    SetCurrentDesigner(this);
    qApp->installEventFilter(this);
}

TProductEditor::~TProductEditor()
{
    // Comes first: the filter sees the whole application's events, and those raised by the
    // teardown below must not reach a half-destroyed designer.
    qApp->removeEventFilter(this);
    if (PageDesignerHandle == Handle())
        PageDesignerHandle = 0;
    if (currentDesigner == this)
        currentDesigner = nullptr;
    // When a newer designer has registered itself, its registration stays. Whatever still points
    // to this designer is cleared by the base class destructor.
    if (CurrentDesigner() == this) {
        SetCurrentDesigner(nullptr);
        SetShownDesigner(nullptr);
    }
    overlay_.reset();
    // The monitor the designer was on is where the next one opens.
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The contains check keeps an index of -1 out of the settings.
    if (QScreen* here = screen(); here && screens.contains(here))
        EditorSettings().PageEditorScreenNumber = int(screens.indexOf(here));
    // Deleted by hand, because Qt would delete it as a child only after this class's members are
    // gone, and its callbacks use them.
    if (toolPanel_) {
        toolPanel_->Tag = 1;
        toolPanel_->close();
        delete toolPanel_;
        toolPanel_ = nullptr;
    }
    // The page is not deleted here, so its items have to let go of their on-screen controls now.
    FreeItemControls(false);
    undoPage_.reset();
    if (window_)
        win::UnbindWidget(window_->Handle());
}

// Made at first use and again when FeedClient has been exchanged, so a returned pointer holds good
// only until then. Without a client the answer is null, which makes QueryFeedCache answer empty.
tClientFeedSource* TProductEditor::FeedSource()
{
    if (!FeedClient)
        return nullptr;
    if (!feedSource_ || &feedSource_->Client() != FeedClient)
        feedSource_ = std::make_unique<tDesignerFeedSource>(*FeedClient, [this] {
            // Worked out at the time of the call, so a Project set after the feed source was made
            // still counts.
            return ProjectFolderPath(Project ? Project->helpers : CurrentHelpersFolder);
        });
    return feedSource_.get();
}

win::HWND TProductEditor::Handle() const
{
    return window_ ? window_->Handle() : 0;
}

void TProductEditor::SetOverlay(std::unique_ptr<tDesignerOverlay> overlay)
{
    overlay_ = std::move(overlay);
}

// WMShowFeedHelper calls this around its wait. Qt passes the disabled state on to child widgets
// but not to child windows, so the Toolbox needs its own call.
void TProductEditor::SetEditingEnabled(bool enabled)
{
    setEnabled(enabled);
    if (toolPanel_)
        toolPanel_->setEnabled(enabled);
}

void TProductEditor::HideOverlay()
{
    if (overlay_)
        overlay_->Hide();
}

QString TProductEditor::MediaFolder() const
{
    return Project ? ProjectFolderPath(Project->media) : QString();
}

// Needed before the items are overwritten or the designer goes. The flag is handed on to
// FreeMediaControls inverted.
void TProductEditor::FreeItemControls(bool stop)
{
    if (!Page)
        return;
    for (auto& item : Page->items) {
        item->control.reset();
        // Cleared together with the control: PluginHostOf falls back to the panel when there is no
        // control and would otherwise follow a leftover pointer.
        item->panel = nullptr;
    }
    FreeMediaControls(!stop);
}

// Blocks in an event loop of its own until closeEvent quits it. The call to show() reaches
// FormShow through showEvent, so the designer's inputs must be in place beforehand. The result is
// OK only when CloseDesigner accepted it, which includes a successful save where SaveChanges is
// set; anything else counts as Cancel.
int TProductEditor::ShowModal()
{
    modalResult_ = 0;
    show();
    raise();
    // The Toolbox and the floating panels stay above the designer that was just raised.
    toolPanel_->RaiseWindows();
    // The caller steps aside once the designer is on screen, and not before its show has ended:
    // a caller that is modal (the page list) blocks every window shown while it is visible, and
    // hiding it lifts that block only from top-level windows already shown and blocked. Hidden
    // from within the designer's show event, it left the surface and the rulers (native child
    // windows, shown before the designer's own window) blocked for good: the design surface
    // ignored the mouse while the keyboard still reached the designer.
    if (CallerWindow) {
        // Sent rather than posted, so the caller has dealt with it before the designer asks for
        // the focus. The handle is then zeroed so that a later ShowModal does not send it again.
        win::SendMessage(CallerWindow, kCallerHideMessage, 0, 0);
        CallerWindow = 0;
    }
    activateWindow();
    setFocus();
    QEventLoop loop;
    modalLoop_ = &loop;
    // A designer already closed by now has had its closeEvent, and nothing would be left to quit
    // the loop.
    if (isVisible())
        loop.exec();
    modalLoop_ = nullptr;
    return modalResult_ == kModalOk ? kModalOk : kModalCancel;
}

// Qt sends a show event again whenever a hidden window returns; shown_ keeps the set-up to the
// first one.
void TProductEditor::showEvent(QShowEvent* event)
{
    tVorlaneFrm::showEvent(event);
    if (!shown_)
        FormShow();
}

// Hands the designer's inputs to the tool panel before that is shown. Registering as the shown
// designer comes before the background is loaded, so that plug-in previews can already resolve
// their media through this designer's snapshot cache.
void TProductEditor::FormShow()
{
    shown_ = true;
    SetShownDesigner(this);
    toolPanel_->Project = Project;
    toolPanel_->MediaCache = MediaCache;
    toolPanel_->FeedClient = FeedClient;
    // What plug-in requests read of the page being designed.
    if (Page)
        CurrentProjectId = Page->project;
    if (Project) {
        CurrentProjectGuid = Project->guid;
        CurrentMediaFolder = ProjectFolderPath(Project->media);
    }
    toolPanel_->EditedPage = Page;
    toolPanel_->Session = Session;
    toolPanel_->BarcodeReader = BarcodeReader;
    DeselectAll(true);
    if (QScreen* first = QGuiApplication::primaryScreen()) {
        const QRect area = first->availableGeometry();
        toolPanel_->adjustSize();
        // QRect::right() is the last pixel inside the area, hence the + 1. On an area 1920 wide
        // starting at 0, a panel 300 wide goes to 1919 + 1 - 300 - 20 = 1600 and leaves 20 pixels
        // free on its right.
        toolPanel_->move(area.right() + 1 - toolPanel_->width() - 20, area.top() + 30);
    }
    toolPanel_->show();
    PageDesignerHandle = Handle();
    RebuildGridRegions();
    const tEditorSettings& settings = EditorSettings();
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    auto colour = [](qint32 value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); };
    for (auto [layer, value] : {std::pair{selections_, settings.gridcol}, std::pair{guides_, settings.guidecol},
                                std::pair{hvGuideAdd_, settings.guidecol}}) {
        QPalette p = layer->palette();
        p.setColor(QPalette::Window, colour(value));
        layer->setPalette(p);
    }
    ViewOptionsChanged();
    LoadBackground();
    // The page as shown, with what the panels' first fill settled, is what a change differs from.
    KeepOpenedPage();
    // Posted, so the play time, which may need a length from the media cache for several items, is
    // estimated after the show has finished.
    Post(kUpdateTitleMessage, 1);
}

// Queued for WndProc, so the work runs after the current handler has returned.
void TProductEditor::Post(win::UINT msg, win::WPARAM wParam)
{
    win::PostMessage(Handle(), msg, wParam, 0);
}

// The tool panel holds this window's handle and drives the designer through these messages. For
// undo, wParam 0 saves a copy and any other value restores it; for the title, 1 asks for a fresh
// estimate; for closing, 1 means OK and the rest Cancel.
win::LRESULT TProductEditor::WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg) {
    case kUndoMessage:
        if (wParam == 0)
            SaveUndoCopy();
        else
            RestoreUndoCopy();
        return 0;
    case kUpdateTitleMessage:
        UpdateTitle(wParam == 1);
        return 0;
    case kGridChangedMessage:
        RebuildGridRegions();
        RebuildGuidesRegion();
        return 0;
    case kViewOptionsMessage:
        ViewOptionsChanged();
        return 0;
    case kCloseMessage:
        CloseDesigner(wParam == 1 ? kModalOk : kModalCancel);
        return 0;
    case kShowFeedHelperMessage:
        // The answer of WMShowFeedHelper goes back to the sender: 1 when the helper's window was
        // shown and closed. A ShowFeedHelper handler, when set, takes its place and the sender
        // gets 0.
        if (!ShowFeedHelper)
            return WMShowFeedHelper(wParam);
        ShowFeedHelper(*this);
        return 0;
    default:
        return win::DefWindowProc(Handle(), msg, wParam, lParam);
    }
}

void TProductEditor::CloseDesigner(int result)
{
    // A second OK while the first one's save asks or reports, or once it has saved, saves nothing.
    if (saving_ || (closeConfirmed_ && modalResult_ == kModalOk))
        return;
    // The Page panel's last field values go into the page before it is saved, never after.
    if (result == kModalOk)
        toolPanel_->WritePageFields();
    // SaveChanges may run dialogs, during which another close message can arrive; saving_ turns
    // that one away. The suspension of the panels lasts to the end of this block, the failed save
    // included.
    if (result == kModalOk && SaveChanges) {
        saving_ = true;
        const TCtrlPanel::tSuspension suspended(*toolPanel_);
        const bool saved = SaveChanges(this);
        saving_ = false;
        if (!saved) {
            // A failed save leaves closeConfirmed_ as it was and queues no close, so the designer
            // stays open and OK can be tried again.
            modalResult_ = 0;
            return;
        }
    }
    closeConfirmed_ = true;
    modalResult_ = result;
    // Closing runs after this message's handler, never inside a close already under way.
    QTimer::singleShot(0, this, [this] { close(); });
}

// A refused close leaves the window and ShowModal's loop running. An accepted one hides the window
// before the loop quits, so the caller regains control with the designer off the screen.
void TProductEditor::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    hide();
    if (modalLoop_)
        modalLoop_->quit();
}

bool TProductEditor::FormCloseQuery()
{
    // Asks when changes would be lost, and also when the close did not come through CloseDesigner,
    // as with the title bar's button, even if the page is unchanged. An OK that has saved passes
    // straight through.
    if ((modalResult_ != kModalOk && Modified()) || !closeConfirmed_) {
        toolPanel_->SuspendPanels();
        if (!closeAsked_) {
            const int answer = platform::MessageBox(this, QStringLiteral("Do you want to save changes you have made to this page?"),
                                                    QStringLiteral("Vorlane Page Designer"),
                                                    platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
            // Anything but Yes or No, a dismissed box included, keeps the designer open.
            if (answer != platform::IDYES && answer != platform::IDNO) {
                toolPanel_->ResumePanels();
                modalResult_ = 0;
                return false;
            }
            // Reset so that, once the posted messages have run, it tells whether this very answer
            // led to a confirmed close.
            closeConfirmed_ = false;
            (answer == platform::IDYES ? toolPanel_->OkSave : toolPanel_->CancelQuit)->click();
            closeAsked_ = true;
            // The panel's answer is a posted message: take it now, so that a Yes whose page-ID
            // question was cancelled leaves the designer usable and the question askable again.
            QCoreApplication::sendPostedEvents();
            if (!closeConfirmed_) {
                closeAsked_ = false;
                toolPanel_->ResumePanels();
                modalResult_ = 0;
                return false;
            }
            // This close is refused although the answer is settled: CloseDesigner has queued
            // another, which arrives with closeAsked_ set and passes without a second question.
            return false;
        }
        modalResult_ = closeConfirmed_ ? modalResult_ : 0;
    }
    return closeConfirmed_;
}

// The tool panel's toggle buttons hold the view options, so they must be switched before
// kViewOptionsMessage is sent.
void TProductEditor::ViewOptionsChanged()
{
    rulerTop_->setVisible(toolPanel_->btnToggleRulers->isChecked());
    rulerLeft_->setVisible(toolPanel_->btnToggleRulers->isChecked());
    guides_->setVisible(toolPanel_->btnShowGuides->isChecked() && !guidesRegion_.isEmpty());
    RebuildGuidesRegion();
    RefreshSurface(false);
    Relayout();
}

// ---- undo

void TProductEditor::SaveUndoCopy()
{
    if (!Page)
        return;
    // Makes sure the copy that Modified compares with exists before the first change.
    KeepOpenedPage();
    // There is a single undo step: the new copy replaces the previous one.
    undoPage_.reset(Page->CopyTo(nullptr));
}

// Later calls keep the first copy, so changes are measured from the page as opened and not from
// the last undo step.
void TProductEditor::KeepOpenedPage()
{
    if (Page && !openedPage_)
        openedPage_.reset(Page->CopyTo(nullptr));
}

// Compares contents instead of keeping a flag, so an edit that was undone no longer counts as a
// change. Before the opened copy exists the answer is false.
bool TProductEditor::Modified() const
{
    return Page && openedPage_ && !Page->SameContentAs(*openedPage_);
}

// Swaps the page and the undo copy through a temporary, so a second undo acts as a redo: with B on
// screen and A kept, the first call shows A and keeps B, the next one shows B again.
void TProductEditor::RestoreUndoCopy()
{
    if (!undoPage_ || !Page)
        return;
    // Before the copying below, while the items that own the controls are still there.
    FreeItemControls(true);
    const int oldWidth = Page->width, oldHeight = Page->height;
    std::unique_ptr<tVorlaneProduct> temporary(Page->CopyTo(nullptr));
    // Copies into the existing page object, so the pointers to it held elsewhere, such as the tool
    // panel's EditedPage, stay valid.
    undoPage_->CopyTo(Page);
    temporary->CopyTo(undoPage_.get());
    temporary.reset();
    LoadBackground();
    DeselectAll(true);
    toolPanel_->FillFromItem();
    // The Page panel shows the restored page too, or its fields would hold the undone values and
    // write them back when the panel closes.
    toolPanel_->FillFromPage();
    toolPanel_->TabSheet4Show();
    toolPanel_->EditPageChange();
    if (Page->width != oldWidth || Page->height != oldHeight)
        RebuildGridRegions();
}

// ---- z-order, delete, selection

int TProductEditor::RenumberDepths()
{
    if (!Page)
        return 0;
    // After the sort an item's index is its rank, so depths of 4, -1 and 7 become 1, 0 and 2,
    // without gaps or duplicates.
    Page->SortItemsByDepth();
    for (int i = 0; i < Page->ItemCount(); ++i)
        Page->GetItem(i)->depth = i;
    // The count is also the first free depth, which DropFiles gives to a new item.
    return Page->ItemCount();
}

// Acts on the item the menu was opened for, not on the selection. The item is fetched before the
// depths are renumbered, since the sort may move it to another index.
void TProductEditor::BringToFrontClick()
{
    SaveUndoCopy();
    tDisplayItem* item = Page ? Page->GetItem(menuItemIndex_) : nullptr;
    if (!item)
        return;
    // One above the highest depth, given that depths run from 0 without gaps: of three items it
    // gets 3, sorts last and is renumbered to 2.
    item->depth = Page->ItemCount();
    RenumberDepths();
    toolPanel_->TabSheet4Show();
    RefreshSurface(false);
}

void TProductEditor::SendToBackClick()
{
    SaveUndoCopy();
    tDisplayItem* item = Page ? Page->GetItem(menuItemIndex_) : nullptr;
    if (!item)
        return;
    // Lies below the lowest depth of 0, so the item sorts first and the others move up by one.
    item->depth = -1;
    RenumberDepths();
    toolPanel_->TabSheet4Show();
    RefreshSurface(false);
}

// The selected items move above (or below) all others and keep their own order among themselves.
void TProductEditor::RestackSelected(bool toFront)
{
    SaveUndoCopy();
    if (!Page)
        return;
    // The loop below uses the index as the depth, so the items must be in depth order first.
    Page->SortItemsByDepth();
    const int count = Page->ItemCount();
    for (int i = 0; i < count; ++i) {
        tDisplayItem* item = Page->GetItem(i);
        if (item->selected) {
            // Of five items with 1 and 3 selected, moving to the front gives them 6 and 8 against
            // 0, 2 and 4 for the others; moving to the back gives -14 and -12. Either way both end
            // up beyond the rest and 1 stays below 3.
            item->depth = toFront ? i + count : i - count - 10;
            toolPanel_->FocusedItem = toFront ? count - 1 : 0;
        } else {
            item->depth = i;
        }
    }
    RenumberDepths();
    RefreshSurface(false);
}

void TProductEditor::BringSelectedToFront()
{
    RestackSelected(true);
}

void TProductEditor::SendSelectedToBack()
{
    RestackSelected(false);
}

// The undo copy is taken while the items still exist. Afterwards all stored indexes are dropped,
// because those of the remaining items may have shifted.
void TProductEditor::DeleteClick()
{
    SaveUndoCopy();
    toolPanel_->FocusedItem = -1;
    // Backwards, so that a deletion does not shift the items still to be looked at.
    if (Page)
        for (int i = Page->ItemCount() - 1; i >= 0; --i)
            if (Page->GetItem(i)->selected)
                Page->DeleteItem(i);
    bandActive_ = false;
    nudgeTicks_ = 0;
    nameCounter_ = 0;
    activeItem_ = -1;
    menuItemIndex_ = -1;
    singleDrag_ = false;
    toolPanel_->ShowSelectionState(TCtrlPanel::ssNone, 0);
    toolPanel_->EditPageChange();
    toolPanel_->TabSheet4Show();
    // A deleted item may have been the longest one, so the play time is estimated anew.
    Post(kUpdateTitleMessage, 1);
    RefreshSurface(false);
}

// Runs when the tool panel has put another page in place: indexes and a half-finished drag belong
// to the former items. No undo copy is taken here.
void TProductEditor::ResetEditing()
{
    bandActive_ = false;
    nudgeTicks_ = 0;
    toolPanel_->FocusedItem = -1;
    nameCounter_ = 0;
    activeItem_ = -1;
    menuItemIndex_ = -1;
    singleDrag_ = false;
    LoadBackground();
    RefreshSurface(false);
}

// Callers that change more before redrawing pass false, as DropFiles does for its final selection.
void TProductEditor::DeselectAll(bool refresh)
{
    if (Page)
        for (auto& item : Page->items)
            item->selected = false;
    if (refresh)
        RefreshSurface(false);
}

void TProductEditor::SelectAll(bool refresh)
{
    if (Page)
        for (auto& item : Page->items)
            item->selected = true;
    if (refresh)
        RefreshSurface(false);
}

// Compares without regard to case or outer spaces: with "Unnamed 0" and " unnamed 1 " present the
// result is "Unnamed 2". The counter rises once for each item holding the tried name, so two items
// named "Unnamed 0" lead straight to 2 and numbers may be skipped. It keeps its value between
// calls until a deletion or page change resets it. Page must not be null, and an item passed as
// except does not clash with itself.
QString TProductEditor::NextUnnamedName(const tDisplayItem* except)
{
    QString name;
    bool matched = true;
    while (matched) {
        name = QStringLiteral("Unnamed ") + QString::number(nameCounter_);
        matched = false;
        for (const auto& other : Page->items)
            if (other.get() != except && other->name.trimmed().toUpper() == name.toUpper()) {
                ++nameCounter_;
                matched = true;
            }
    }
    return name;
}

// ---- dropped files

void TProductEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // Web addresses pass here too; dropEvent keeps the local files and leaves the drop unaccepted
    // if there are none.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TProductEditor::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    DropFiles(files);
}

// Adds one media item per file that could be brought into the media folder and leaves out the
// others. Past the first check there is no early return, so the suspended panels and the wait
// cursor are restored even when nothing was added.
void TProductEditor::DropFiles(const QStringList& files)
{
    if (!Page)
        return;
    toolPanel_->SuspendPanels();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DeselectAll(true);
    const QString media = MediaFolder();
    int added = 0;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName().trimmed();
        if (name.isEmpty() || !BringDroppedFile(file, media))
            continue;
        // The undo copy comes before the first change; a drop that adds nothing changes nothing.
        if (added == 0)
            SaveUndoCopy();
        auto item = std::make_unique<tDisplayItem>();
        item->depth = RenumberDepths();
        item->SetItemType(itMedia);
        item->SetMediaFileName(name);
        item->x = item->y = 0;
        // The size is settled in three steps: the project's product size, the page's own size if
        // either measure is not positive, and finally the snapshot's pixel size when it can be
        // read.
        item->w = Project ? Project->productwidth : Page->width;
        item->h = Project ? Project->productheight : Page->height;
        if (item->w <= 0 || item->h <= 0) {
            item->w = Page->width;
            item->h = Page->height;
        }
        const QString snapshot = MediaCache ? MediaCache->GetSnapshot(name) : QString();
        if (!snapshot.isEmpty()) {
            // Asks for the dimensions without decoding the whole picture; an unreadable file gives
            // an invalid size and the earlier choice stands.
            const QSize size = QImageReader(snapshot).size();
            if (size.isValid()) {
                item->w = size.width();
                item->h = size.height();
            }
        }
        item->name = NextUnnamedName(item.get());
        Page->AddItem(std::move(item));
        ++added;
    }
    if (added > 0) {
        DeselectAll(false);
        // Of several dropped files, the last one added ends up selected and focused.
        Page->GetItem(Page->ItemCount() - 1)->selected = true;
        FocusNewItem();
    }
    toolPanel_->ResumePanels();
    QApplication::restoreOverrideCursor();
}

bool TProductEditor::BringDroppedFile(const QString& file, const QString& mediaFolder)
{
    return Brought(BringMediaFile(this, file, mediaFolder, QStringLiteral("dropped"), MediaCache));
}

// Expects the new item to be the last in the page and already selected; DropFiles sees to both.
void TProductEditor::FocusNewItem()
{
    toolPanel_->FocusedItem = Page->ItemCount() - 1;
    toolPanel_->ShowSelectionState(TCtrlPanel::ssOne, 1);
    toolPanel_->ShowMediaTab();
    toolPanel_->FillFromItem();
    toolPanel_->ClickTool(toolPanel_->B1);
    toolPanel_->EditPageChange();
    RefreshSurface(false);
}

void TProductEditor::RemakePreviewClick()
{
    tDisplayItem* item = Page ? Page->GetItem(toolPanel_->FocusedItem) : nullptr;
    if (!item || item->IsShape())
        return;
    // The cache makes a snapshot when it is missing, so the old one has to go before the rebuild
    // or it would simply be used again.
    if (item->GetItemType() == itMedia && MediaCache)
        MediaCache->DeleteSnapshot(item->GetMediaFileName());
    toolPanel_->RebuildFocusedItem();
    Post(kUpdateTitleMessage, 1);
}

// ---- captions

int TProductEditor::EstimatePlayTime()
{
    if (!Page)
        return 0;
    // A time set on the page overrides whatever its items would need.
    if (Page->time > 0)
        return Page->time;
    // The longest item decides, not the sum. Lengths are kept in 64 bits because a length times
    // its loop count may exceed an int; the result is capped at INT_MAX.
    qint64 longest = 0;
    for (const auto& item : Page->items) {
        if (item->GetItemType() != itMedia || item->loopCount <= 0)
            continue;
        const int kind = item->GetMediaKind() & 0x7F;
        const tMediaSettings settings = item->GetMediaSettings();
        qint64 length;
        // The cue points are compared as unsigned numbers, and a stop at or before the start falls
        // back to the full length. A start of 5000 and a stop of 12500 give 7500 / 1000 = 7, and
        // with 3 loops 21.
        if ((kind == 2 || kind == 3 || kind == 5) && settings.cuePointsOn &&
            quint32(settings.cueStop) > quint32(settings.cueStart))
            length = qint64((quint32(settings.cueStop) - quint32(settings.cueStart)) / 1000) * item->loopCount;
        else
            length = qint64(MediaCache ? MediaCache->GetPlayLength(item->GetMediaFileName()) : 0) * item->loopCount;
        longest = std::max(longest, length);
    }
    return int(std::min<qint64>(longest, INT_MAX));
}

void TProductEditor::UpdateTitle(bool estimate)
{
    if (!Page)
        return;
    // Kept in the page, so updates without an estimate reuse the last value instead of going
    // through the items again.
    if (estimate)
        Page->approxlength = EstimatePlayTime();
    const QString caption = QStringLiteral("Vorlane Page Designer - ") + (Project ? Project->name : QString()) +
                            QStringLiteral(" - [Estimated Play Time: ") + FormatDurationText(Page->approxlength) +
                            QStringLiteral("]");
    // The caption is published in the desktop's window table: only a change is written there,
    // not every pointer move.
    if (caption != windowTitle()) {
        setWindowTitle(caption);
        window_->SetCaption(caption);
    }
    toolPanel_->setWindowTitle(QStringLiteral("Toolbox [") + QString::number(pointerX_) + u',' +
                               QString::number(pointerY_) + u']');
    // Only the pointer's marks move: the strips of the old and the new mark are redrawn.
    if (rulerTop_->isVisible()) {
        // Pointer positions count from the surface's corner, so its offset turns them into ruler
        // positions. The left ruler's own zero lies kRulerSize further down, which is why that
        // much is subtracted below.
        const int origin = surface_->x();
        rulerTop_->update(QRect(origin + rulerMarkX_ - 1, 0, 3, rulerTop_->height()));
        rulerTop_->update(QRect(origin + pointerX_ - 1, 0, 3, rulerTop_->height()));
    }
    if (rulerLeft_->isVisible()) {
        const int origin = surface_->y() - kRulerSize;
        rulerLeft_->update(QRect(0, origin + rulerMarkY_ - 1, rulerLeft_->width(), 3));
        rulerLeft_->update(QRect(0, origin + pointerY_ - 1, rulerLeft_->width(), 3));
    }
    // Remembered so that the next call can redraw the strip where this mark was.
    rulerMarkX_ = pointerX_;
    rulerMarkY_ = pointerY_;
}

// ---- keyboard

Qt::KeyboardModifiers TProductEditor::HeldModifiers(Qt::KeyboardModifiers fromEvent) const
{
    // A modifier counts as held when one of three sources says so: the event, the presses and
    // releases seen by this window, or the keyboard's present state.
    return fromEvent | keyModifiers_ | QGuiApplication::queryKeyboardModifiers();
}

void TProductEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        keyModifiers_ |= Qt::ShiftModifier;
    if (event->key() == Qt::Key_Control)
        keyModifiers_ |= Qt::ControlModifier;
    // While a nudge runs, further presses, the held key's repeats among them, are ignored; the
    // ticker does the moving. Shift and Ctrl are noted above this check, so Shift pressed during a
    // nudge still takes effect.
    if (busy_ || nudgeDX_ != 0 || nudgeDY_ != 0)
        return;
    nudgeDX_ = nudgeDY_ = nudgeTicks_ = 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int key = event->key();
    // Shift changes the character Qt reports, on a US keyboard ` into ~ and ; into :, so the
    // toggles below test both forms and this native code as well.
    const quint32 vk = event->nativeVirtualKey();
    if (ctrl) {
        if (key == Qt::Key_Z)
            toolPanel_->UnDo->click();
        else if (key == Qt::Key_F12)
            toolPanel_->Preview->click();
        else if (key == Qt::Key_X)
            toolPanel_->CutItems();
        else if (key == Qt::Key_C)
            toolPanel_->CopyItems();
        else if (key == Qt::Key_V)
            toolPanel_->PasteItems(shift);
        else if (key == Qt::Key_QuoteLeft || key == Qt::Key_AsciiTilde || vk == 192)
            shift ? toolPanel_->ToggleSnapToGrid() : toolPanel_->ToggleGrid();
        else if (key == Qt::Key_Semicolon || key == Qt::Key_Colon || vk == 186)
            shift ? toolPanel_->ToggleSnapToGuides() : toolPanel_->ToggleGuides();
        else if (key == Qt::Key_R)
            toolPanel_->ToggleRulers();
        // Combinations with Ctrl end here, so Ctrl with an arrow or Delete neither moves nor
        // deletes.
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        DeleteClick();
        return;
    case Qt::Key_Left:
        nudgeDX_ = -1;
        break;
    case Qt::Key_Up:
        nudgeDY_ = -1;
        break;
    case Qt::Key_Right:
        nudgeDX_ = 1;
        break;
    case Qt::Key_Down:
        nudgeDY_ = 1;
        break;
    default:
        return;
    }
    // One copy for the whole nudge, so a single undo takes back all its steps. The first step
    // follows at once, without waiting for the timer.
    SaveUndoCopy();
    MoveTickerTimer();
}

void TProductEditor::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        keyModifiers_ &= ~Qt::ShiftModifier;
    if (event->key() == Qt::Key_Control)
        keyModifiers_ &= ~Qt::ControlModifier;
    // A held key repeats as release and press pairs: only the real release ends a nudge.
    if (busy_ || event->isAutoRepeat())
        return;
    // With the direction back at zero, keyPressEvent accepts the next arrow key, and the step size
    // starts at one pixel again.
    moveTicker_->stop();
    nudgeDX_ = nudgeDY_ = 0;
    nudgeTicks_ = 0;
}

void TProductEditor::MoveTickerTimer()
{
    moveTicker_->stop();
    // The first tick moves, ticks 1 to 5 pause so that a short press gives a single step, and from
    // tick 6 on there is a step about every 100 ms.
    const bool moves = nudgeTicks_ == 0 || nudgeTicks_ > 5;
    // The step grows fourfold at ticks 15, 31, 47 and so on, before the move of that tick: a held
    // key goes from 1 to 4, 16 and then 64 pixels.
    if ((nudgeTicks_ & 15) == 15) {
        nudgeDX_ *= 4;
        nudgeDY_ *= 4;
    }
    ++nudgeTicks_;
    if (moves && Page) {
        const bool shift = HeldModifiers(Qt::NoModifier) & Qt::ShiftModifier;
        for (auto& item : Page->items) {
            if (!item->selected)
                continue;
            // Asked at every moving tick, so pressing Shift midway switches from moving the items
            // to resizing them.
            if (shift) {
                StepWithin(item->w, nudgeDX_);
                StepWithin(item->h, nudgeDY_);
            } else {
                StepWithin(item->x, nudgeDX_);
                StepWithin(item->y, nudgeDY_);
            }
        }
        RefreshSurface(false);
    }
    toolPanel_->FillFromItem();
    // Keeps the nudge going until keyReleaseEvent stops the timer.
    moveTicker_->start();
}
