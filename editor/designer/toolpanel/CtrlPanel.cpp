#include "editor/designer/toolpanel/CtrlPanel.h"

#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/MediaPanel.h"

#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "editor/library/EditorSettings.h"
#include "platform/win/MessageBus.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

TCtrlPanel::TCtrlPanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Toolbox"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    tools_ = new QButtonGroup(this);
    tools_->setExclusive(true);
    B1 = AddButton(QStringLiteral("Pointer"), QStringLiteral("Pointer Tool - Use this to select items on your page"), true);
    B2 = AddButton(QStringLiteral("Text"), QStringLiteral("Text Box Tool"), true);
    B3 = AddButton(QStringLiteral("Media"), QStringLiteral("Add Media Tool"), true);
    BVLN = AddButton(QStringLiteral("Plug-in"), QStringLiteral("Add VLN Plugin Tool"), true);
    BAddShape = AddButton(QStringLiteral("Shape"), QStringLiteral("Add Shape Tool"), true);
    for (QToolButton* b : {B1, B2, B3, BVLN, BAddShape})
        tools_->addButton(b);
    B1->setChecked(true);
    Tofront = AddButton(QStringLiteral("Front"), QStringLiteral("Bring to Front"), false);
    Toback = AddButton(QStringLiteral("Back"), QStringLiteral("Send to Back"), false);
    UnDo = AddButton(QStringLiteral("Undo"), QStringLiteral("Undo Last Action"), false);
    B4 = AddButton(QStringLiteral("Delete"), QStringLiteral("Delete Selected Items"), false);
    Preview = AddButton(QStringLiteral("Preview"), QStringLiteral("Preview This Page"), false);
    btnToggleRulers = AddButton(QStringLiteral("Rulers"), QStringLiteral("Toggle Rulers"), true);
    btnShowGuides = AddButton(QStringLiteral("Guides"), QStringLiteral("Toggle Guides"), true);
    btnShowGrid = AddButton(QStringLiteral("Grid"), QStringLiteral("Toggle Grid"), true);
    btnsnapgrid = AddButton(QStringLiteral("Snap Grid"), QStringLiteral("Toggle Snap to Grid"), true);
    btnSnapToGuides = AddButton(QStringLiteral("Snap Guides"), QStringLiteral("Toggle Snap to Guides"), true);
    OkSave = AddButton(QStringLiteral("OK"), QStringLiteral("Save the page and close the designer"), false);
    CancelQuit = AddButton(QStringLiteral("Cancel"), QStringLiteral("Close the designer without saving"), false);
    const QList<QToolButton*> all{B1,     B2,      B3,   BVLN,    BAddShape,       Tofront,       Toback,
                                  UnDo,   B4,      Preview, btnToggleRulers, btnShowGuides, btnShowGrid,
                                  btnsnapgrid, btnSnapToGuides, OkSave, CancelQuit};
    for (int i = 0; i < all.size(); ++i)
        grid->addWidget(all[i], i / 5, i % 5);

    PageControl = new QTabWidget(this);
    grid->addWidget(PageControl, (all.size() + 4) / 5, 0, 1, 5);
    CreateContentPanels();
    for (tContentPanel* content : ContentPanels())
        PageControl->addTab(content, content->Caption);

    triggerRepaint_ = new QTimer(this);
    triggerRepaint_->setSingleShot(true);
    triggerRepaint_->setInterval(500);
    connect(triggerRepaint_, &QTimer::timeout, this, [this] { TriggerRepaintTimer(); });
    delayedUpdate_ = new QTimer(this);
    delayedUpdate_->setSingleShot(true);
    delayedUpdate_->setInterval(500);
    connect(delayedUpdate_, &QTimer::timeout, this, [this] { ItemsChangedNow(); });

    const tEditorSettings& settings = EditorSettings();
    btnToggleRulers->setChecked(settings.showrulers);
    btnShowGuides->setChecked(settings.showguides);
    btnShowGrid->setChecked(settings.showgrid);
    btnsnapgrid->setChecked(settings.snapgrid);
    btnSnapToGuides->setChecked(settings.snapguides);

    connect(Tofront, &QToolButton::clicked, this, [this] {
        if (OnBringToFront)
            OnBringToFront();
    });
    connect(Toback, &QToolButton::clicked, this, [this] {
        if (OnSendToBack)
            OnSendToBack();
    });
    connect(B4, &QToolButton::clicked, this, [this] {
        if (OnDeleteItems)
            OnDeleteItems();
    });
    connect(UnDo, &QToolButton::clicked, this, [this] { PostToDesigner(designer_messages::kUndo, 1, 1); });
    for (QToolButton* toggle : {btnToggleRulers, btnShowGuides, btnShowGrid})
        connect(toggle, &QToolButton::clicked, this, [this] { PostToDesigner(designer_messages::kViewOptions, 0, 0); });
    connect(OkSave, &QToolButton::clicked, this, [this] { PostToDesigner(designer_messages::kClose, 1, 1); });
    connect(CancelQuit, &QToolButton::clicked, this, [this] { PostToDesigner(designer_messages::kClose, 0, 0); });
}

TCtrlPanel::~TCtrlPanel()
{
    // The view toggles are the editor's preferences for the next designer.
    tEditorSettings& settings = EditorSettings();
    settings.showrulers = btnToggleRulers->isChecked();
    settings.showguides = btnShowGuides->isChecked();
    settings.showgrid = btnShowGrid->isChecked();
    settings.snapgrid = btnsnapgrid->isChecked();
    settings.snapguides = btnSnapToGuides->isChecked();
}

QToolButton* TCtrlPanel::AddButton(const QString& text, const QString& hint, bool checkable)
{
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(64);
    return b;
}

void TCtrlPanel::PostToDesigner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (DesignerWindow)
        win::PostMessage(DesignerWindow, message, wParam, lParam);
}

int TCtrlPanel::ActiveTool() const
{
    if (B2->isChecked())
        return 1;
    if (B3->isChecked() || BVLN->isChecked() || BAddShape->isChecked())
        return 2;
    return 0;
}

void TCtrlPanel::ClickTool(QToolButton* tool)
{
    tool->setChecked(true);
}

QList<tContentPanel*> TCtrlPanel::ContentPanels() const
{
    return {pnlPage, pnlMediaPos, pnlMedia, pnlLayers, pnlLayouts, pnlCropping};
}

void TCtrlPanel::FillFromItem()
{
    tDisplayItem* item = FocusedDisplayItem();
    if (refillSuppressed_ || !item)
        return;
    ++fillCount_;
    Tag = 1;
    for (tContentPanel* content : ContentPanels())
        content->FillFromItem(*item);
    EditPageChange();
    Tag = 0;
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
    if (Tag == 1 || !EditedPage)
        return false;
    TakeUndoSnapshot();
    return true;
}

tDisplayItem* TCtrlPanel::BeginItemChange()
{
    if (Tag == 1 || !FocusedDisplayItem())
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
    triggerRepaintItem_ = -1;
    if (!EditedPage || !EditedPage->GetItem(index))
        return;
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

void TCtrlPanel::EditPageChange() {}

void TCtrlPanel::ShowSelectionState(tSelectionState state, int count)
{
    selectionState_ = state;
    selectionCount_ = count;
}

void TCtrlPanel::ShowMediaTab() {}
void TCtrlPanel::ShowPageTab() {}

void TCtrlPanel::SuspendPanels()
{
    if (suspended_)
        return;
    suspended_ = true;
    hide();
}

void TCtrlPanel::ResumePanels()
{
    if (!suspended_)
        return;
    suspended_ = false;
    show();
}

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

// The item clipboard, the Layers list, item rebuilding, the media and crop editors come with the
// panel's content tabs; until then these do nothing.
bool TCtrlPanel::ItemClipboardEmpty() const
{
    return true;
}
void TCtrlPanel::CutItems() {}
void TCtrlPanel::CopyItems() {}
void TCtrlPanel::PasteItems(bool) {}
void TCtrlPanel::TabSheet4Show() {}
void TCtrlPanel::ClickCropEditor() {}
void TCtrlPanel::FlushTriggerRepaint()
{
    if (triggerRepaint_->isActive())
        TriggerRepaintTimer();
}

void TCtrlPanel::RebuildFocusedItem()
{
    tDisplayItem* item = FocusedDisplayItem();
    if (Tag == 1 || !item)
        return;
    // The designer makes the missing control anew; its refill of the panel would overwrite what the
    // user is typing, so it is suppressed meanwhile.
    refillSuppressed_ = true;
    item->control.reset();
    ItemsChangedNow();
    refillSuppressed_ = false;
}

void TCtrlPanel::EditFocusedItem()
{
    static_cast<TMediaPanel*>(pnlMedia)->EditFocusedItem();
}
