#include "editor/designer/toolpanel/CtrlPanel.h"

#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/common/ExternalSources.h"
#include "editor/designer/toolpanel/panels/CroppingPanel.h"
#include "editor/designer/toolpanel/DockForm.h"
#include "editor/designer/toolpanel/common/ItemClipboard.h"
#include "editor/designer/toolpanel/common/ItemNaming.h"
#include "editor/designer/toolpanel/panels/ItemPanel.h"
#include "editor/designer/toolpanel/panels/LayersPanel.h"
#include "editor/designer/toolpanel/media/MediaFilePage.h"
#include "editor/designer/toolpanel/media/MediaPanel.h"
#include "editor/designer/toolpanel/panels/PagePanel.h"
#include "editor/designer/toolpanel/common/PanelErrors.h"
#include "editor/designer/toolpanel/common/ToolbarIcons.h"
#include "core/controls/forms/VorlaneButton.h"

#include "editor/designer/controls/ColourButton.h"
#include "editor/designer/dialogs/DragDockVistaFix.h"

#include "core/controls/items/ItemControls.h"
#include "core/controls/items/TransparentShapes.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/preview/EditorLog.h"
#include "platform/gui/FocusOwner.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/SystemColors.h"
#include "platform/win/MessageBus.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
// The gap between the tool bar's buttons.
constexpr int kButtonSpacing = 2;
}  // namespace

TCtrlPanel::TCtrlPanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Toolbox"));
    KeepPlaceOf(this);
    place_ = &platform::tKeptPlace::Of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The panel is always exactly as large as what it shows (the layout fitting decides).
    column->setSizeConstraint(QLayout::SetFixedSize);
    BuildToolBar();
    column->addWidget(pnlCtrls);

    PageControl = new QTabWidget(this);
    PageControl->setDocumentMode(false);
    PageControl->setUsesScrollButtons(true);
    column->addWidget(PageControl);
    CreateContentPanels();
    for (tContentPanel* content : ContentPanels()) {
        content->Tag = PageControl->addTab(content, content->Caption);
    }
    // The panels that edit one item are covered by a notice while none or many are selected.
    pnlMediaPos->EnableSelectionNotices();
    pnlMedia->EnableSelectionNotices();
    pnlCropping->EnableSelectionNotices(true, QStringLiteral("Cropping not available for selection"));
    PageControl->tabBar()->installEventFilter(this);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { RunGuarded("tab change", [this] { EditPageChange(); }); });

    triggerRepaint_ = new QTimer(this);
    triggerRepaint_->setSingleShot(true);
    triggerRepaint_->setInterval(500);
    connect(triggerRepaint_, &QTimer::timeout, this, [this] { RunGuarded("repaint", [this] { TriggerRepaintTimer(); }); });
    delayedUpdate_ = new QTimer(this);
    delayedUpdate_->setSingleShot(true);
    delayedUpdate_->setInterval(500);
    connect(delayedUpdate_, &QTimer::timeout, this, [this] { RunGuarded("update", [this] { ItemsChangedNow(); }); });
    docMonitor_ = new QTimer(this);
    docMonitor_->setInterval(200);
    connect(docMonitor_, &QTimer::timeout, this, [this] { RunGuarded("dock monitor", [this] { tmrDocMonitorTimer(); }); });
    docMonitor_->start();
    // A small tool window's caption and its two frame borders.
    floatingCaptionHeight_ = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);

    LoadViewToggles();
    ConnectToolBar();
    AddPanelShortcuts(this);

    // Switching to another program hides the panel and its floating windows. A short wait lets a
    // focus move between two of our own windows pass; a platform without other programs (offscreen,
    // minimal) has nothing to switch to.
    const QString platformName = QGuiApplication::platformName();
    if (platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal")) {
        auto* settle = new QTimer(this);
        settle->setSingleShot(true);
        settle->setInterval(150);
        connect(settle, &QTimer::timeout, this,
                [this] { RunGuarded("activation", [this] { ApplicationStateChanged(QGuiApplication::applicationState()); }); });
        connect(qApp, &QGuiApplication::applicationStateChanged, settle, [settle] { settle->start(); });
    }
    if (parent)
        parent->installEventFilter(this);
}

TCtrlPanel::~TCtrlPanel()
{
    // The designer is being taken down: the person is told once it has gone.
    if (!SaveLayout())
        TellEditorSettingsNotSavedLater(lastLayoutError_);
    // The floating windows belong to the designer's window; their panels are ours to end.
    for (tMyCustomDocForm* form : floating_)
        delete form;
    floating_.clear();
}

void TCtrlPanel::BuildToolBar()
{
    pnlCtrls = new QWidget(this);
    auto* grid = new QGridLayout(pnlCtrls);
    grid->setContentsMargins(4, 0, 4, 4);
    grid->setHorizontalSpacing(kButtonSpacing);
    grid->setVerticalSpacing(kButtonSpacing);
    imgHead = new QLabel(pnlCtrls);
    imgButtons = new QLabel(pnlCtrls);
    for (QLabel* heading : {imgHead, imgButtons}) {
        heading->setToolTip(QStringLiteral("Double-Click here to re-dock all tabs"));
        // Drawn wider than the panel can be and shown from the left, never stretched.
        heading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        heading->installEventFilter(this);
    }
    imgHead->setPixmap(ToolbarHeading(QStringLiteral("TOOLBAR_HEADING"), 1200));
    imgHead->setFixedHeight(20);
    imgButtons->setPixmap(ToolbarHeading(QStringLiteral("TOOLBAR_BUTTONS"), 1200));
    imgButtons->setFixedHeight(4);
    grid->addWidget(imgHead, 0, 0, 1, 5);
    grid->addWidget(imgButtons, 1, 0, 1, 5);

    // The buttons fade in under the pointer and out after it, all driven by one manager; the
    // tool bar does not sweep light across them.
    buttonAnimation_ = new TVorlaneButtonAnimationManager(pnlCtrls);
    buttonAnimation_->FadeTime = 250;
    buttonAnimation_->FadeOutTime = 500;
    buttonAnimation_->MaxAlphaValue = 192;
    buttonAnimation_->FlashEnabled = false;
    buttonAnimation_->FlashInterval = 10000;
    buttonAnimation_->FlashSpeed = 500;
    using K = TToolbarButton::Kind;
    B1 = AddButton(QStringLiteral("TOOLBAR_CURSOR"), QStringLiteral("Pointer Tool - Use this to select items on your page"), K::Tool);
    B2 = AddButton(QStringLiteral("TOOLBAR_ADDTEXT"), QStringLiteral("Text Box Tool"), K::Tool);
    B3 = AddButton(QStringLiteral("TOOLBAR_ADDPIC"), QStringLiteral("Add Media Tool"), K::Tool);
    BVLN = AddButton(QStringLiteral("TOOLBAR_ADDVLN"), QStringLiteral("Add VLN Plugin Tool"), K::Tool);
    BAddShape = AddButton(QStringLiteral("TOOLBAR_ADDSHAPE"), QStringLiteral("Add Shape Tool"), K::Tool);
    Tofront = AddButton(QStringLiteral("TOOLBAR_FRONT"), QStringLiteral("Bring to Front"), K::Command);
    Toback = AddButton(QStringLiteral("TOOLBAR_BACK"), QStringLiteral("Send to Back"), K::Command);
    UnDo = AddButton(QStringLiteral("TOOLBAR_UNDO"), QStringLiteral("Undo Last Action"), K::Command);
    B4 = AddButton(QStringLiteral("TOOLBAR_DELETEITEM"), QStringLiteral("Delete Selected Items"), K::Command);
    Preview = AddButton(QStringLiteral("TOOLBAR_PREVIEW"), QStringLiteral("Preview This Page"), K::Command);
    btnToggleRulers = AddButton(QStringLiteral("TOOLBAR_RULERS"), QStringLiteral("Toggle Rulers"), K::Toggle);
    btnShowGuides = AddButton(QStringLiteral("TOOLBAR_GUIDES"), QStringLiteral("Toggle Guides"), K::Toggle);
    btnShowGrid = AddButton(QStringLiteral("TOOLBAR_GRID"), QStringLiteral("Toggle Grid"), K::Toggle);
    btnsnapgrid = AddButton(QStringLiteral("TOOLBAR_SNAPGRID"), QStringLiteral("Toggle Snap to Grid"), K::Toggle);
    btnSnapToGuides = AddButton(QStringLiteral("TOOLBAR_SNAPGUIDES"), QStringLiteral("Toggle Snap to Guides"), K::Toggle);
    OkSave = AddButton(QStringLiteral("TOOLBAR_BTNSAVE"), QString(), K::Command, QStringLiteral("OK"));
    CancelQuit = AddButton(QStringLiteral("TOOLBAR_BTNCANCEL"), QString(), K::Command, QStringLiteral("Cancel"));
    // The tools are one group, one down at a time; each view toggle is a group of its own.
    int group = 1;
    for (TToolbarButton* tool : {B1, B2, B3, BVLN, BAddShape})
        tool->SetGroupIndex(group);
    for (TToolbarButton* toggle : {btnToggleRulers, btnShowGuides, btnShowGrid, btnsnapgrid, btnSnapToGuides})
        toggle->SetGroupIndex(++group);
    B1->setChecked(true);
    // Rows by purpose: tools, arranging and the page, view toggles, then closing.
    const QList<QList<TToolbarButton*>> rows{{B1, B2, B3, BVLN, BAddShape},
                                             {Tofront, Toback, UnDo, B4, Preview},
                                             {btnToggleRulers, btnShowGuides, btnShowGrid, btnsnapgrid, btnSnapToGuides}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->addWidget(rows[r][c], r + 2, c);
    auto* closing = new QHBoxLayout;
    closing->setSpacing(kButtonSpacing);
    closing->addWidget(OkSave);
    closing->addWidget(CancelQuit);
    grid->addLayout(closing, 5, 0, 1, 5);
}

void TCtrlPanel::ConnectToolBar()
{
    auto guarded = [this](TToolbarButton* button, const char* what, std::function<void()> action) {
        connect(button, &TVorlaneButton::clicked, this, [this, what, action] { RunGuarded(what, action); });
    };
    guarded(Tofront, "Bring to Front", [this] {
        if (OnBringToFront)
            OnBringToFront();
    });
    guarded(Toback, "Send to Back", [this] {
        if (OnSendToBack)
            OnSendToBack();
    });
    guarded(B4, "Delete", [this] {
        if (OnDeleteItems)
            OnDeleteItems();
    });
    guarded(UnDo, "Undo", [this] { PostToDesigner(designer_messages::kUndo, 1, 1); });
    for (TToolbarButton* toggle : {btnToggleRulers, btnShowGuides, btnShowGrid})
        guarded(toggle, "view toggle", [this] { PostToDesigner(designer_messages::kViewOptions, 0, 0); });
    guarded(OkSave, "OK", [this] { OkSaveClick(); });
    guarded(CancelQuit, "Cancel", [this] { CancelQuitClick(); });
    guarded(Preview, "Preview", [this] { PreviewClick(); });
}

void TCtrlPanel::AddPanelShortcuts(QWidget* window)
{
    // The panel previews these keys in every window of its own, docked or floating.
    auto* preview = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12), window);
    connect(preview, &QShortcut::activated, this, [this] { Preview->click(); });
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), window);
    connect(undo, &QShortcut::activated, this, [this] { UnDo->click(); });
}

TToolbarButton* TCtrlPanel::AddButton(const QString& resource, const QString& hint, TToolbarButton::Kind kind,
                                      const QString& caption)
{
    auto* b = new TToolbarButton(pnlCtrls, resource, hint, kind, caption);
    b->SetAnimationManager(buttonAnimation_);
    return b;
}

void TCtrlPanel::PostToDesigner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (DesignerWindow)
        win::PostMessage(DesignerWindow, message, wParam, lParam);
}

void TCtrlPanel::PlayTimeChanged()
{
    PostToDesigner(designer_messages::kUpdateTitle, 1, 1);
}

void TCtrlPanel::RunGuarded(const char* what, const std::function<void()>& handler)
{
    RunPanelHandler(this, what, handler);
}

void TCtrlPanel::JoinColourButton(TColourButton* button)
{
    button->OnLoadUserColours = [](TColourButton& b) { b.UserColours = EditorSettings().customcols; };
    // Colours added in the dialog are kept even when the button's own colour stays the same.
    button->OnKeepUserColours = [this](TColourButton& b) { KeepUserColours(b); };
    button->OnDialog = SuspensionHook();
}

void TCtrlPanel::KeepUserColours(TColourButton& button)
{
    // Filling sets colours without the user's colours loaded: nothing to keep then.
    if (Busy() || button.UserColours.isEmpty())
        return;
    EditorSettings().customcols = button.UserColours;
}

QString TCtrlPanel::MediaFolder() const
{
    return Project ? ProjectFolderPath(Project->media) : QString();
}

int TCtrlPanel::ActiveTool() const
{
    if (B2->isChecked())
        return 1;
    if (B3->isChecked() || BVLN->isChecked() || BAddShape->isChecked())
        return 2;
    return 0;
}

void TCtrlPanel::ClickTool(TToolbarButton* tool)
{
    tool->setChecked(true);
}

QList<tContentPanel*> TCtrlPanel::ContentPanels() const
{
    return {pnlPage, pnlMediaPos, pnlMedia, pnlLayers, pnlLayouts, pnlCropping};
}

TPagePanel* TCtrlPanel::PagePanel() const
{
    return dynamic_cast<TPagePanel*>(pnlPage);
}

// ---- first show and closing

void TCtrlPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownOnce_)
        RunGuarded("first show", [this] { FormShow(); });
}

void TCtrlPanel::FormShow()
{
    shownOnce_ = true;
    for (tContentPanel* content : ContentPanels())
        content->FillFromPage();
    ShowSelectionState(ssNone, 0);
    ClickTool(B1);
    FocusedItem = -1;
    {
        // The Media panel's mask check once, so that an empty mask field starts with "Automatic".
        const int oldTag = Tag;
        Tag = 1;
        static_cast<TMediaPanel*>(pnlMedia)->MediaFilePage->CropFilenameChange();
        Tag = oldTag;
    }
    RestoreLayout();
    if (PageControl->count() > 0)
        PageControl->setCurrentIndex(0);
    EditPageChange();
    PlaceOpeningWindowsClear();
    KeepWindowsInView();
    TabSheet4Show();
}

void TCtrlPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel is as high as its active tab needs: grown, it may no longer fit where it stands.
    KeepWindowsInView();
}

void TCtrlPanel::closeEvent(QCloseEvent* event)
{
    // Only the designer closes the panel, and it sets Tag first.
    if (Tag != 1) {
        event->ignore();
        return;
    }
    if (TPagePanel* page = PagePanel())
        page->FormClose();
    event->accept();
}

// ---- filling and repainting

void TCtrlPanel::FillFromItem()
{
    tDisplayItem* item = FocusedDisplayItem();
    if (refillSuppressed_ || !item)
        return;
    ++fillCount_;
    Tag = 1;
    struct tClearTag {
        int& tag;
        ~tClearTag() { tag = 0; }
    } clear{Tag};
    for (tContentPanel* content : ContentPanels())
        content->FillFromItem(*item);
    EditPageChange();
}

void TCtrlPanel::FillFromPage()
{
    const int oldTag = Tag;
    Tag = 1;
    pnlPage->FillFromPage();
    Tag = oldTag;
}

void TCtrlPanel::WritePageFields()
{
    if (TPagePanel* page = PagePanel())
        page->WriteFields();
}

tDisplayItem* TCtrlPanel::FocusedDisplayItem() const
{
    return EditedPage ? EditedPage->GetItem(FocusedItem) : nullptr;
}

void TCtrlPanel::TakeUndoSnapshot()
{
    if (DesignerWindow)
        win::SendMessage(DesignerWindow, designer_messages::kUndo, 0, 0);
}

bool TCtrlPanel::BeginPageChange()
{
    if (Busy() || !EditedPage)
        return false;
    TakeUndoSnapshot();
    return true;
}

tDisplayItem* TCtrlPanel::BeginItemChange()
{
    if (Busy() || !FocusedDisplayItem())
        return nullptr;
    TakeUndoSnapshot();
    // The snapshot may have replaced nothing, but look the item up again rather than trust a pointer
    // taken before the designer ran.
    return FocusedDisplayItem();
}

void TCtrlPanel::RepaintInPlace()
{
    triggerRepaintItem_ = FocusedItem;
    triggerRepaint_->start();
}

void TCtrlPanel::TriggerRepaintTimer()
{
    triggerRepaint_->stop();
    const int index = triggerRepaintItem_;
    tDisplayItem* item = EditedPage ? EditedPage->GetItem(index) : nullptr;
    if (!item) {
        triggerRepaintItem_ = -1;
        return;
    }
    QObject* control = item->control.get();
    if (!control) {
        // The designer makes the missing control.
        ItemsChangedNow();
        return;
    }
    const int type = item->GetItemType();
    if (auto* label = dynamic_cast<tTransparentOverlayLabel*>(control)) {
        if (type == itTextSource) {
            // A feed text's placeholder depends on more than the format: made anew.
            refillSuppressed_ = true;
            item->control.reset();
            ItemsChangedNow();
            refillSuppressed_ = false;
            return;
        }
        const tItemTextFormat format = ReadItemTextFormat(*item, 1.0);
        label->setFont(format.font);
        // A text file's label shows the start of the file, which the item's text is not.
        if (type != itTextFile && label->Text() != item->GetText())
            label->SetText(item->GetText());
        label->SetAlignment(uint8_t(format.hAlign));
        label->SetLayout(uint8_t(format.vAlign));
        label->SetRightToLeft(format.rightToLeft ? 1 : 0);
        label->SetFontColour(format.colour);
        label->SetTextEffects(format.effects, MediaFolder());
        label->update();
        return;
    }
    if (auto* shape = dynamic_cast<tTransparentShape*>(control)) {
        tShapeSettings settings;
        item->GetShape(settings);
        if (settings.kind == 8)
            shape->SetCustomPoints(item->GetCustomShape());
        shape->SetShapeSettings(settings);
        shape->update();
        return;
    }
    ItemsChangedNow();
}

void TCtrlPanel::StartDelayedUpdate()
{
    delayedUpdate_->start();
}

void TCtrlPanel::ItemsChangedNow()
{
    delayedUpdate_->stop();
    if (OnItemsChanged)
        OnItemsChanged();
}

bool TCtrlPanel::RepaintPending() const
{
    return triggerRepaint_->isActive();
}

void TCtrlPanel::FlushTriggerRepaint()
{
    if (triggerRepaint_->isActive())
        TriggerRepaintTimer();
}

void TCtrlPanel::RebuildFocusedItem()
{
    tDisplayItem* item = FocusedDisplayItem();
    if (Busy() || !item)
        return;
    // The designer makes the missing control anew; its refill of the panel would overwrite what the
    // user is typing, so it is suppressed meanwhile.
    refillSuppressed_ = true;
    struct tLift {
        bool& flag;
        ~tLift() { flag = false; }
    } lift{refillSuppressed_};
    item->control.reset();
    ItemsChangedNow();
}

// ---- selection

void TCtrlPanel::ShowSelectionState(tSelectionState state, int count)
{
    selectionState_ = state;
    selectionCount_ = count;
    for (tContentPanel* content : ContentPanels())
        content->ShowSelectionState(state, count);
}

void TCtrlPanel::BringPanelForward(tContentPanel* content)
{
    if (tMyCustomDocForm* form = FloatingWindow(content)) {
        if (form->isMinimized())
            form->showNormal();
        else
            form->show();
        form->raise();
        return;
    }
    if (PageControl->currentWidget() != content)
        PageControl->setCurrentWidget(content);
}

void TCtrlPanel::ShowMediaTab()
{
    BringPanelForward(pnlMedia);
}

void TCtrlPanel::ShowPageTab()
{
    BringPanelForward(pnlPage);
}

// ---- suspension and application switches

void TCtrlPanel::SuspendPanels()
{
    if (suspended_ || minimised_)
        return;
    suspended_ = true;
    docMonitor_->stop();
    for (tMyCustomDocForm* form : floating_)
        if (form->Content() && form->isVisible())
            form->hide();
    hide();
}

void TCtrlPanel::ResumePanels()
{
    if (!suspended_)
        return;
    suspended_ = false;
    for (tMyCustomDocForm* form : floating_)
        if (form->Content())
            form->show();
    show();
    RaiseWindows();
    docMonitor_->start();
}

void TCtrlPanel::ApplicationStateChanged(Qt::ApplicationState state)
{
    if (minimised_)
        return;
    if (state != Qt::ApplicationActive) {
        if (!isVisible())
            return;
        // Only another program in front hides them. A window manager moving one of our windows by
        // its title bar holds the keyboard and the program reads as inactive: hiding the windows
        // then would end the person's move. With nobody holding the focus (the window manager has
        // ended) they would stay hidden, OK and Cancel with them, until the person
        // happened to click the designer; they stay, raised again, since the windows the manager
        // let go of come back in its stacking order and the designer may lie over them.
        if (platform::FocusWithAnotherProgram()) {
            SuspendPanels();
            hiddenWhileInactive_ = true;
        } else {
            RaiseWindows();
        }
        return;
    }
    if (hiddenWhileInactive_) {
        hiddenWhileInactive_ = false;
        ResumePanels();
    }
}

void TCtrlPanel::ApplicationMinimised(bool minimised)
{
    if (minimised) {
        minimised_ = true;
        return;
    }
    minimised_ = false;
    ApplicationStateChanged(Qt::ApplicationActive);
}

// ---- view toggles

void TCtrlPanel::ToggleGuides()
{
    btnShowGuides->click();
}

void TCtrlPanel::ToggleRulers()
{
    btnToggleRulers->click();
}

void TCtrlPanel::ToggleGrid()
{
    btnShowGrid->click();
}

void TCtrlPanel::ToggleSnapToGuides()
{
    btnSnapToGuides->setChecked(!btnSnapToGuides->isChecked());
}

void TCtrlPanel::ToggleSnapToGrid()
{
    btnsnapgrid->setChecked(!btnsnapgrid->isChecked());
}

// ---- the Page panel's commands

void TCtrlPanel::OkSaveClick()
{
    if (TPagePanel* page = PagePanel())
        page->OkSaveClick();
}

void TCtrlPanel::CancelQuitClick()
{
    PostToDesigner(designer_messages::kClose, 0, 0);
}

void TCtrlPanel::PreviewClick()
{
    if (TPagePanel* page = PagePanel())
        page->PreviewClick();
}

void TCtrlPanel::BCodeChange()
{
    if (TPagePanel* page = PagePanel())
        page->BCodeChange();
}

QString TCtrlPanel::SuggestPageId()
{
    TPagePanel* page = PagePanel();
    return page ? page->SuggestPageId() : QString();
}

bool TCtrlPanel::ItemClipboardEmpty() const
{
    return ::ItemClipboardEmpty();
}
void TCtrlPanel::CutItems()
{
    CopyItems();
    if (OnDeleteItems)
        OnDeleteItems();
}
void TCtrlPanel::CopyItems()
{
    static_cast<TItemPanel*>(pnlMediaPos)->CopyItems();
}
void TCtrlPanel::PasteItems(bool keepPositions)
{
    static_cast<TItemPanel*>(pnlMediaPos)->PasteItems(keepPositions);
}
QString TCtrlPanel::DefaultItemName() const
{
    const tDisplayItem* item = FocusedDisplayItem();
    return item ? ::DefaultItemName(*EditedPage, *item) : QString();
}
void TCtrlPanel::ShowFocusedItemName()
{
    if (const tDisplayItem* item = FocusedDisplayItem())
        static_cast<TItemPanel*>(pnlMediaPos)->ShowName(item->name);
}
void TCtrlPanel::TabSheet4Show()
{
    static_cast<TLayersPanel*>(pnlLayers)->TabSheet4Show();
}
void TCtrlPanel::LayersFollowPage()
{
    static_cast<TLayersPanel*>(pnlLayers)->FollowPage();
}
void TCtrlPanel::ClickCropEditor()
{
    static_cast<TCroppingPanel*>(pnlCropping)->btnCropEditorClick();
}
void TCtrlPanel::ShowCroppingSupport(const tDisplayItem* item)
{
    static_cast<TCroppingPanel*>(pnlCropping)->ShowSupport(item);
}
void TCtrlPanel::EditFocusedItem()
{
    static_cast<TMediaPanel*>(pnlMedia)->EditFocusedItem();
}

std::function<void(bool)> TCtrlPanel::SuspensionHook()
{
    // Suspends as a scope does, so that a panel already suspended by its caller stays so.
    auto held = std::make_shared<std::unique_ptr<tSuspension>>();
    return [this, held](bool on) {
        if (on)
            *held = std::make_unique<tSuspension>(*this);
        else
            held->reset();
    };
}

void TCtrlPanel::btnSourcePickClick()
{
    tDisplayItem* item = FocusedDisplayItem();
    if (Busy() || !item || !Project || !FeedClient)
        return;
    tExternalSourceHooks hooks;
    hooks.suspend = SuspensionHook();
    if (!EditItemExternalSource(*Project, item, *FeedClient, this, hooks))
        return;
    ItemsChangedNow();
    RebuildFocusedItem();
}

void TCtrlPanel::btnExtClick()
{
    if (Busy() || !EditedPage || !Project || !FeedClient)
        return;
    tExternalSourceHooks hooks;
    hooks.suspend = SuspensionHook();
    hooks.undoSnapshot = [this] { TakeUndoSnapshot(); };
    EditPageFeedControls(*Project, *EditedPage, *FeedClient, this, hooks);
}
