/*
 * Keeps a notebook of three item pages, fills the page that suits the focused item's type and
 * gives those pages a common route back to the item. Filling comes in through FillFromItem and the
 * edit command through EditFocusedItem, which picks a dialog by item type and media kind. Writers
 * ask ItemForChange for the item first and give up on null. Dialogs run inside Suspended, so that
 * the tool panel is out of the way until they return.
 */
#include "editor/designer/toolpanel/media/MediaPanel.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/dialogs/frmMediaPreview.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/common/FittingStack.h"
#include "editor/designer/toolpanel/media/MediaFilePage.h"
#include "editor/designer/toolpanel/media/ShapePage.h"
#include "editor/designer/toolpanel/media/TextPage.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/plugins/VLNMenu.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/SystemColors.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

TMediaPanel::TMediaPanel(TCtrlPanel& panel) : tContentPanel(panel, QStringLiteral("Media"))
{
    // Plug-in items show their plug-in's name, icon and description.
    ScanPluginFolder();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Page = new tFittingStack(this);
    layout->addWidget(Page);
    TextPage = new TTextPage(panel, *this);
    MediaFilePage = new TMediaFilePage(panel, *this);
    ShapePage = new TShapePage(panel, *this);
    // EditorPageName returns these object names, so renaming one changes what its callers compare
    // against.
    TextPage->setObjectName(QStringLiteral("Text"));
    MediaFilePage->setObjectName(QStringLiteral("Media File"));
    ShapePage->setObjectName(QStringLiteral("Shape"));
    for (QWidget* page : {static_cast<QWidget*>(TextPage), static_cast<QWidget*>(MediaFilePage), static_cast<QWidget*>(ShapePage)})
        Page->addWidget(page);
}

void TMediaPanel::ShowEditorPage(QWidget* page)
{
    Page->setCurrentWidget(page);
}

QString TMediaPanel::EditorPageName() const
{
    return Page->currentWidget()->objectName();
}

// A shape fills two pages, because its file and mask fields sit on the media file page. The loop
// and source part runs for text items too, between the two halves of the text page.
void TMediaPanel::FillFromItem(tDisplayItem& item)
{
    const int kind = item.GetItemType();
    const bool text = kind == itText || kind == itTextFile || kind == itTextSource;
    if (text)
        TextPage->FillSource(item);
    else if (item.IsShape()) {
        MediaFilePage->FillFileAndMask(item);
        ShapePage->Fill(item);
    }
    else
        MediaFilePage->Fill(item);
    MediaFilePage->FillLoopAndSource(item);
    if (text)
        TextPage->FillFormat(item);
}

// With a snapshot the decision is left to BeginItemChange; without one the busy test is made here.
// Callers must check for null in both cases.
tDisplayItem* TMediaPanel::ItemForChange(bool undoSnapshot)
{
    if (undoSnapshot)
        return panel_.BeginItemChange();
    return panel_.Busy() ? nullptr : panel_.FocusedDisplayItem();
}

void TMediaPanel::RepaintAtOnce()
{
    panel_.RepaintInPlace();
    panel_.TriggerRepaintTimer();
}

void TMediaPanel::ItemsChangedAndRebuild()
{
    panel_.ItemsChangedNow();
    panel_.RebuildFocusedItem();
}

QString TMediaPanel::MediaFolder() const
{
    return panel_.MediaFolder();
}

void TMediaPanel::Suspended(const std::function<void()>& dialog)
{
    // Dialogs opened from within a dialog find the panel already hidden.
    TCtrlPanel::tSuspension suspended(panel_);
    // The guard lives until this function returns, so the suspension also ends when the dialog is
    // cancelled.
    dialog();
}

bool TMediaPanel::ChooseMedia(const QString& caption, const QString& extensions, QString& chosen)
{
    bool ok = false;
    Suspended([&] {
        TMediaSelector selector(&panel_);
        ok = selector.ExecuteInFolder(MediaFolder(), caption, false, false, extensions);
        // The name is copied out on cancel as well, so only the return value tells whether it may
        // be used.
        chosen = selector.ChosenFile;
    });
    return ok;
}

void TMediaPanel::EditFocusedItem()
{
    tDisplayItem* item = panel_.FocusedDisplayItem();
    if (panel_.Busy() || !item)
        return;
    Suspended([&] {
        switch (item->GetItemType()) {
        case itText: TextPage->btnUsebigClick(); return;
        case itTextFile: TextPage->TextFileClick(); return;
        case itTextSource: TextPage->SourcePickClick(); return;
        default: break;
        }
        const int kind = item->GetMediaKind();
        // The media kind is tested before the external source, so items of kind 6, 8 or 9 never
        // reach the source picker. The returns above leave only the lambda, and the suspension
        // still ends normally.
        if (kind == 6)
            MediaFilePage->ConfClick();
        else if (kind == 8 || kind == 9)
            platform::MessageBox(&panel_, QStringLiteral("This type of media cannot be configured in this way"),
                                 QStringLiteral("Media Error"), platform::MB_OK | platform::MB_ICONINFORMATION);
        else if (item->IsRSSMedia())
            MediaFilePage->MediaSourcePickClick();
        else
            EditMediaSettings(*item);
    });
}

void TMediaPanel::SetFieldEnabled(QWidget* field, bool enabled)
{
    field->setEnabled(enabled);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, platform::ToQColor(enabled ? platform::clWindow : platform::clBtnFace));
    field->setPalette(pal);
}

void TMediaPanel::EditMediaSettings(tDisplayItem& item)
{
    // The dialog works on copies, so a cancel leaves the item as it was.
    QString name = item.GetMediaFileName();
    tMediaSettings settings = item.GetMediaSettings();
    TfrmMediaPreview preview(&panel_);
    if (!preview.Execute(MediaFolder(), name, true, settings))
        return;
    // The undo copy holds the settings as they were; a new file name is stored, with its own undo
    // copy, by the file name field's handler.
    tDisplayItem* changed = ItemForChange(true);
    if (!changed)
        return;
    changed->SetMediaSettings(settings);
    // QLineEdit emits no change signal when given the text it already has, so an unchanged name
    // needs the explicit rebuild.
    if (MediaFilePage->FName2->text() != name)
        MediaFilePage->FName2->setText(name);
    else
        panel_.RebuildFocusedItem();
}
