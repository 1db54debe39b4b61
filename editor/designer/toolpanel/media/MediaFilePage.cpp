/*
 * Builds the media file page of the tool panel, fills it from the focused item and writes the
 * user's edits back. Each new file name ends in StoreFileName: typing reaches it through the text
 * field's change signal, and the browse and plug-in dialogs only set that field. Most edit
 * handlers first ask the media panel for the item to change and drop the edit when there is none.
 * A stored edit is followed by a rebuild of the item where its picture depends on it. Dialogs run
 * inside Suspended, and afterwards the item is fetched again instead of being used from before.
 */
#include "editor/designer/toolpanel/media/MediaFilePage.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/designer/controls/ColourButton.h"
#include "editor/designer/dialogs/Colourpicker.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/common/DesignerMessages.h"
#include "editor/designer/toolpanel/common/FittingStack.h"
#include "editor/designer/toolpanel/common/ItemNaming.h"
#include "editor/designer/toolpanel/media/MediaPanel.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/plugins/VLNMenu.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/gui/SystemColors.h"
#include "platform/win/MessageBus.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every kind of media a media item can show, plug-ins included.
constexpr const char* kMediaFileExtensions =
    ".jpg|.bmp|.png|.mht|.divx|.flv|.m4v|.m2v|.tif|.tiff|.psd|.swf|.tga|.spl|.mfp|.mpg|.mpeg|.mpa|.mp4|.avi|.divx|"
    ".asx|.wma|.wmv|.asf|.gif|.mov|.qt|.flc|.fpx|.dv|.3gpp|.pict|.psd|.qtif|.qif|.qti|.tif|.tiff|.vln|.htm|.html|"
    ".xml|.wav|.mp3|.aiff|.au";

bool IsPluginFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".VLN"), Qt::CaseInsensitive);
}

// QFileInfo takes a backslash as a separator only on Windows, so both kinds are made alike first:
// "clips\clock.vln" gives "clock.vln". The work is done on a copy; the caller's name stays as it
// was.
QString BareFileName(const QString& name)
{
    return QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
}

// A loop count spin (0 loops forever) with its caption and the hint below, in a grid of its own on
// parent; the spin goes into spin.
QGridLayout* LoopGroup(QWidget* parent, const QString& caption, QSpinBox*& spin)
{
    auto* g = new QGridLayout(parent);
    g->setContentsMargins(0, 4, 0, 0);
    spin = new QSpinBox(parent);
    spin->setRange(0, 65535);
    auto* hint = new QLabel(QStringLiteral("Enter 0 to loop forever or the number of times to loop."), parent);
    hint->setWordWrap(true);
    g->addWidget(new QLabel(caption, parent), 0, 0);
    g->addWidget(spin, 0, 1);
    g->addWidget(hint, 1, 0, 1, 2);
    // Handed back so that a caller can add rows below: the two used here are 0 and 1, and the
    // Quicktime page puts its button in row 2.
    return g;
}

}  // namespace

// Builds all the widgets first and connects them last, so nothing set during construction can run
// a handler. The page is made without a parent and has to be given one, or be deleted, by whoever
// creates it.
TMediaFilePage::TMediaFilePage(TCtrlPanel& panel, TMediaPanel& media) : QWidget(nullptr), panel_(panel), media_(media)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(3);
    // Counts the rows of the outer grid; it is raised with the last widget of each row, so a new
    // row can be put in without renumbering the others.
    int row = 0;
    auto dots = [](QWidget* parent) {
        auto* b = new QToolButton(parent);
        b->setText(QStringLiteral("..."));
        return b;
    };
    mediaFile = new QRadioButton(QStringLiteral("Media:"), this);
    FName2 = new QLineEdit(this);
    btnGetFile = dots(this);
    grid->addWidget(mediaFile, row, 0);
    grid->addWidget(FName2, row, 1);
    grid->addWidget(btnGetFile, row++, 2);
    mediaSource = new QRadioButton(QStringLiteral("External Source"), this);
    btnMediaRSS = dots(this);
    grid->addWidget(mediaSource, row, 0, 1, 2);
    grid->addWidget(btnMediaRSS, row++, 2);
    auto* sources = new QButtonGroup(this);
    sources->addButton(mediaFile);
    sources->addButton(mediaSource);

    pnlVLN = new QWidget(this);
    auto* vg = new QGridLayout(pnlVLN);
    vg->setContentsMargins(0, 4, 0, 4);
    auto* vlnLabel = new QLabel(QStringLiteral("VLN:"), pnlVLN);
    // The name is what eventFilter recognises the label by. A QLabel has no double-click signal,
    // hence the filter.
    vlnLabel->setObjectName(QStringLiteral("lblVLN"));
    vlnLabel->installEventFilter(this);
    imgVLN = new QLabel(pnlVLN);
    imgVLN->setFixedSize(32, 32);
    lblVLNName = new QLabel(pnlVLN);
    QFont bold = lblVLNName->font();
    bold.setBold(true);
    lblVLNName->setFont(bold);
    lblVLNVersion = new QLabel(pnlVLN);
    lblVLNDescription = new QLabel(pnlVLN);
    lblVLNDescription->setWordWrap(true);
    // The link's target is only a placeholder; the address opened is the ManualUrl of the plug-in
    // shown at the time of the click.
    lnkManual = new QLabel(QStringLiteral("<a href=\"manual\">Download Manual</a>"), pnlVLN);
    Button4 = new QPushButton(QStringLiteral("Change VLN..."), pnlVLN);
    vg->addWidget(vlnLabel, 0, 0, Qt::AlignTop);
    vg->addWidget(imgVLN, 0, 1, 2, 1, Qt::AlignTop);
    vg->addWidget(lblVLNName, 0, 2);
    vg->addWidget(lblVLNVersion, 1, 2);
    vg->addWidget(lblVLNDescription, 2, 0, 1, 3);
    vg->addWidget(lnkManual, 3, 0, 1, 2);
    vg->addWidget(Button4, 3, 2, Qt::AlignRight);
    vg->setColumnStretch(2, 1);
    grid->addWidget(pnlVLN, row++, 0, 1, 3);

    MediaType = new tFittingStack(this);
    NormalMedia = new QWidget(MediaType);
    NormalMedia->setObjectName(QStringLiteral("Normal Media"));
    auto* ng = new QGridLayout(NormalMedia);
    ng->setContentsMargins(0, 4, 0, 0);
    ng->addWidget(new QLabel(QStringLiteral("Mask Media From Image:"), NormalMedia), 0, 0, 1, 4);
    CropFilename = new QLineEdit(NormalMedia);
    SpeedButton6 = dots(NormalMedia);
    ng->addWidget(new QLabel(QStringLiteral("File:"), NormalMedia), 1, 0);
    ng->addWidget(CropFilename, 1, 1, 1, 2);
    ng->addWidget(SpeedButton6, 1, 3);
    transColor = new TColourButton(NormalMedia);
    Pic = new QPushButton(QStringLiteral("Pick..."), NormalMedia);
    AutoTrans = new QLabel(NormalMedia);
    ng->addWidget(new QLabel(QStringLiteral("Transparency:"), NormalMedia), 2, 0);
    ng->addWidget(transColor, 2, 1);
    ng->addWidget(Pic, 2, 2);
    ng->addWidget(AutoTrans, 2, 1, 1, 2);
    // Caption, spin and hint sit in a widget of their own so that they can be hidden together for
    // media other than kind 3.
    LoopBot = new QWidget(NormalMedia);
    LoopGroup(LoopBot, QStringLiteral("Video Loop Count:"), LoopAVI);
    ng->addWidget(LoopBot, 3, 0, 1, 4);
    Button3 = new QPushButton(QStringLiteral("Media Options..."), NormalMedia);
    ng->addWidget(Button3, 4, 0, 1, 4, Qt::AlignRight);
    ng->setColumnStretch(1, 1);
    ng->setRowStretch(5, 1);
    VorlaneMedia = new QWidget(MediaType);
    VorlaneMedia->setObjectName(QStringLiteral("Vorlane Media"));
    auto* vm = new QVBoxLayout(VorlaneMedia);
    vm->setContentsMargins(0, 4, 0, 0);
    Conf = new QPushButton(QStringLiteral("Configure VLN..."), VorlaneMedia);
    vm->addWidget(Conf, 0, Qt::AlignRight);
    vm->addStretch(1);
    QuicktimeOptions = new QWidget(MediaType);
    QuicktimeOptions->setObjectName(QStringLiteral("Quicktime Options"));
    QGridLayout* qg = LoopGroup(QuicktimeOptions, QStringLiteral("Times to loop media:"), LoopMOV);
    btnEditOpt = new QPushButton(QStringLiteral("Media Options..."), QuicktimeOptions);
    qg->addWidget(btnEditOpt, 2, 0, 1, 2, Qt::AlignRight);
    qg->setRowStretch(3, 1);
    for (QWidget* page : {NormalMedia, VorlaneMedia, QuicktimeOptions})
        MediaType->addWidget(page);
    grid->addWidget(MediaType, row++, 0, 1, 3);
    // By now row is one past the last row used; that empty row takes the spare height and keeps
    // the controls at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    panel_.JoinColourButton(transColor);
    transColor->OnColourChange = [this](TColourButton&) { transColorChange(); };
    // clicked comes only from a click, not from setChecked, so FillLoopAndSource can set the two
    // buttons without storing anything in the item.
    connect(mediaFile, &QRadioButton::clicked, this, [this] { mediaSourceClick(); });
    connect(mediaSource, &QRadioButton::clicked, this, [this] { mediaSourceClick(); });
    // textChanged also comes from setText, and the file and plug-in dialogs rely on that to have
    // their choice stored. Filling the page raises it too.
    connect(FName2, &QLineEdit::textChanged, this, [this] { FNameChange(FName2->text()); });
    connect(btnGetFile, &QToolButton::clicked, this, [this] { btnGetFileClick(); });
    connect(btnMediaRSS, &QToolButton::clicked, this, [this] { MediaSourcePickClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Conf, &QPushButton::clicked, this, [this] { ConfClick(); });
    // valueChanged comes for values set in code as well, so filling the page or matching one spin
    // to the other runs LoopChange again.
    connect(LoopAVI, &QSpinBox::valueChanged, this, [this] { LoopChange(LoopAVI); });
    connect(LoopMOV, &QSpinBox::valueChanged, this, [this] { LoopChange(LoopMOV); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(CropFilename, &QLineEdit::textChanged, this, [this] { CropFilenameChange(); });
    connect(Pic, &QPushButton::clicked, this, [this] { PicClick(); });
    for (QPushButton* b : {Button3, btnEditOpt})
        connect(b, &QPushButton::clicked, this, [this] { panel_.EditFocusedItem(); });
    connect(lnkManual, &QLabel::linkActivated, this, [this] { OpenPluginUrl(ManualUrl); });
}

bool TMediaFilePage::eventFilter(QObject* watched, QEvent* event)
{
    // The page filters the events of one label only; the name check keeps others out should more
    // be added. Returning true ends the handling of the double click here.
    if (event->type() == QEvent::MouseButtonDblClick && watched->objectName() == QLatin1String("lblVLN")) {
        Button4Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMediaFilePage::ShowPlugin(const QString& file)
{
    // Must come before the lookup, which would otherwise miss a plug-in that is not in the list
    // yet.
    AddUnknownPluginInfo(file);
    const TVLNInfo* info = PluginInfoAt(FindPluginInfo(file));
    // Without an entry the labels keep what they showed before.
    if (!info)
        return;
    imgVLN->setPixmap(QPixmap::fromImage(info->IconHandle.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    lblVLNName->setText(info->DisplayName);
    lblVLNVersion->setText(info->VersionText);
    lblVLNDescription->setText(info->Description);
    lblVLNDescription->setToolTip(info->LongDescription);
    ManualUrl = info->ManualUrl;
    // An address of one character counts as none, and the link is hidden.
    lnkManual->setVisible(ManualUrl.size() > 1);
}

void TMediaFilePage::Fill(tDisplayItem& item)
{
    media_.ShowEditorPage(this);
    pnlVLN->setVisible(item.IsPlugin());
    if (item.IsPlugin())
        ShowPlugin(BareFileName(item.GetMediaFileName()));
    // Must come before the mask and colour are set further down, because it clears both. They stay
    // cleared for plug-ins and for the Quicktime page.
    FillFileAndMask(item);
    const int kind = item.GetMediaKind();
    if (item.IsPlugin())
        MediaType->setCurrentWidget(VorlaneMedia);
    else if (kind == 2 || kind == 5 || kind == 9)
        MediaType->setCurrentWidget(QuicktimeOptions);
    else {
        MediaType->setCurrentWidget(NormalMedia);
        const QString mask = item.GetClipParams();
        // Writing a text that is already there would still move the cursor to the end and drop the
        // field's undo history while the user is typing.
        if (CropFilename->text() != mask)
            CropFilename->setText(mask);
        transColor->SetColour(platform::COLORREF(item.GetClipNumber()));
        // The loop count is offered on this page for kind 3 only; kinds 2, 5 and 9 have it on the
        // Quicktime page.
        LoopBot->setVisible(kind == 3);
    }
}

void TMediaFilePage::FillFileAndMask(tDisplayItem& item)
{
    const QString file = item.GetMediaFileName();
    if (FName2->text() != file)
        FName2->setText(file);
    // If there was a mask, this runs CropFilenameChange, which puts "Automatic" in place of the
    // colour controls.
    CropFilename->clear();
    transColor->SetColour(0);
    panel_.ShowCroppingSupport(&item);
}

void TMediaFilePage::FillLoopAndSource(tDisplayItem& item)
{
    // Both spins show the same count, whichever of them is on the visible page, so switching pages
    // never shows a stale number.
    for (QSpinBox* spin : {LoopAVI, LoopMOV})
        if (spin->value() != item.loopCount)
            spin->setValue(item.loopCount);
    const bool external = item.IsRSSMedia();
    SetSourceEnabling(external);
    mediaFile->setChecked(!external);
    mediaSource->setChecked(external);
}

// The file name with its button and the external source's button exclude each other: exactly one
// side can be used at a time.
void TMediaFilePage::SetSourceEnabling(bool external)
{
    TMediaPanel::SetFieldEnabled(FName2, !external);
    btnGetFile->setEnabled(!external);
    btnMediaRSS->setEnabled(external);
}

void TMediaFilePage::ShowMediaTypeFor(const QString& fileName)
{
    // The kind is taken from the name alone, not from the item as in Fill, so the options below
    // follow the text as it is typed.
    const int kind = MediaKindOfFile(fileName);
    if (kind == 6)
        MediaType->setCurrentWidget(VorlaneMedia);
    else if (kind == 2 || kind == 5)
        MediaType->setCurrentWidget(QuicktimeOptions);
    else {
        MediaType->setCurrentWidget(NormalMedia);
        LoopBot->setVisible(kind == 3);
    }
}

void TMediaFilePage::mediaSourceClick()
{
    tDisplayItem* item = media_.ItemForChange(true);
    if (!item)
        return;
    // Set before the name is stored, because StoreFileName rebuilds the item and the rebuild has
    // to see the new kind of source.
    item->SetRSSMedia(mediaSource->isChecked());
    SetSourceEnabling(mediaSource->isChecked());
    // The name is unchanged as a rule, so a plug-in keeps its settings; the call is made for the
    // steps that follow a change, from the cropping support to the rebuild.
    StoreFileName(*item, FName2->text());
}

void TMediaFilePage::FNameChange(const QString& text)
{
    if (tDisplayItem* item = media_.ItemForChange(true))
        StoreFileName(*item, text);
}

void TMediaFilePage::StoreFileName(tDisplayItem& item, const QString& text)
{
    // Read before the new name replaces it, since both are needed to decide about the settings.
    // Each keystroke counts as a change: taking the last letter off "clock.vln" already clears
    // them.
    const QString current = item.GetMediaFileName();
    // A plug-in's settings mean nothing to another plug-in or to other media.
    if (text != current && (IsPluginFileName(text) || IsPluginFileName(current)))
        item.SetPluginParams(QString());
    item.SetMediaFileName(text);
    ShowMediaTypeFor(FName2->text());
    panel_.ShowCroppingSupport(&item);
    // Comes after the file name is set, because the default name depends on the kind that the file
    // gives the item. "Unnamed 3" with a .png becomes "Image 1" if that is free; a name the user
    // chose is left alone.
    if (panel_.EditedPage && IsPlaceholderItemName(item.name)) {
        // A kind without a word keeps its placeholder rather than losing every name.
        const QString name = DefaultItemName(*panel_.EditedPage, item);
        if (!name.isEmpty()) {
            item.name = name;
            panel_.ShowFocusedItemName();
        }
    }
    // Follows all the changes to the item, so that one rebuild covers the file, the settings and
    // the name.
    panel_.RebuildFocusedItem();
    if (panel_.DesignerWindow)
        win::PostMessage(panel_.DesignerWindow, designer_messages::kUpdateTitle, 1, 1);
    panel_.EditPageChange();
    panel_.TabSheet4Show();
}

void TMediaFilePage::btnGetFileClick()
{
    // Without a focused item there is nothing to give a file to, so the dialog is not opened at
    // all.
    if (!panel_.FocusedDisplayItem())
        return;
    TMediaSelector selector(&panel_);
    bool ok = false;
    media_.Suspended([&] {
        ok = selector.Execute({QStringLiteral("Media Root=") + media_.MediaFolder()}, QStringLiteral("Please select a media file"),
                              true, QString::fromLatin1(kMediaFileExtensions));
    });
    if (!ok)
        return;
    const QString chosen = selector.ChosenFile;
    // Fetched after the dialog has closed; the check before it does not vouch for the item now.
    tDisplayItem* item = panel_.FocusedDisplayItem();
    if (item && !IsPluginFileName(chosen) && selector.AutoSizeRequested) {
        QImage picture;
        // A cached snapshot is preferred, which also gives a size for media that QImage cannot
        // read, such as a video. Otherwise the file itself is loaded from the media folder.
        const QString snapshot = panel_.MediaCache ? panel_.MediaCache->GetSnapshot(chosen) : QString();
        if (!snapshot.isEmpty() && QFileInfo::exists(snapshot))
            picture.load(snapshot, "JPEG");
        else if (const QString path = platform::ResolveFileName(media_.MediaFolder(), chosen); !path.isEmpty())
            picture.load(path);
        // When neither could be loaded the item keeps its size, and only the file name changes.
        if (!picture.isNull()) {
            // Tag is 1 just while the two values are written and is put back before the change is
            // announced.
            panel_.Tag = 1;
            item->w = picture.width();
            item->h = picture.height();
            panel_.Tag = 0;
            panel_.ItemsChangedNow();
        }
    }
    // Stores the choice through FNameChange, and comes last so that the rebuild it causes already
    // uses the new size. Choosing the file already shown raises no signal and stores nothing.
    FName2->setText(chosen);
}

void TMediaFilePage::Button4Click()
{
    // Goes in as the present choice and comes back as the new one, so it is used only when the
    // dialog reports success.
    QString file = FName2->text();
    bool ok = false;
    media_.Suspended([&] { ok = ChoosePlugin(file, media_.MediaFolder()); });
    if (ok)
        FName2->setText(file);
    // Also done after a cancel, so the page shows the item again either way.
    panel_.FillFromItem();
}

void TMediaFilePage::ConfClick()
{
    if (panel_.Busy())
        return;
    // Gives the plug-in host of the item focused at that moment, or null when there is no item, no
    // control, or a control of another type.
    auto focusedHost = [this] {
        tDisplayItem* item = panel_.FocusedDisplayItem();
        return item ? dynamic_cast<tVorlaneMediaFile*>(item->control.get()) : nullptr;
    };
    // Asked before the undo copy is made, so an item without a plug-in leaves no undo step behind.
    if (!focusedHost())
        return;
    // Requests the plug-in makes while its settings are open are answered from the project's media.
    CurrentMediaFolder = media_.MediaFolder();
    // Taken before the settings open, so that undo goes back to the settings as they were.
    panel_.TakeUndoSnapshot();
    // Fetched again instead of keeping the pointer from the check above, so that it belongs to the
    // item focused after the snapshot.
    tVorlaneMediaFile* host = focusedHost();
    if (!host)
        return;
    bool configured = false;
    media_.Suspended([&] { configured = host->Configure(); });
    tDisplayItem* item = panel_.FocusedDisplayItem();
    if (configured && item) {
        // The settings are read from the host before the rebuild, which works from what the item
        // stores.
        item->SetPluginParams(host->GetParams());
        panel_.RebuildFocusedItem();
    }
    else if (!configured)
        media_.Suspended([&] {
            platform::MessageBox(&panel_, QStringLiteral("No configuration available for media format"), QStringLiteral("Error"),
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        });
}

void TMediaFilePage::LoopChange(QSpinBox* from)
{
    tDisplayItem* item = media_.ItemForChange(true);
    if (!item)
        return;
    // Setting the other spin below raises its own change signal while Tag is 1. Even if that call
    // runs through, it goes no further: after a 3 in LoopAVI, LoopMOV gets 3 and finds LoopAVI
    // already at 3, which raises no signal.
    panel_.Tag = 1;
    item->loopCount = from->value();
    // Both counts are set, so the item's initial count does not keep the earlier value.
    item->initialLoopCount = from->value();
    (from == LoopAVI ? LoopMOV : LoopAVI)->setValue(from->value());
    panel_.Tag = 0;
    if (panel_.DesignerWindow)
        win::PostMessage(panel_.DesignerWindow, designer_messages::kUpdateTitle, 1, 1);
}

void TMediaFilePage::SpeedButton6Click()
{
    QString chosen;
    // Setting the field is enough: its change signal runs CropFilenameChange, which stores the
    // mask. After a cancel nothing is touched.
    if (media_.ChooseMedia(QStringLiteral("Please select \"cut-out\" graphic mask"), QStringLiteral(".jpg|.bmp|.png"), chosen))
        CropFilename->setText(chosen);
}

void TMediaFilePage::CropFilenameChange()
{
    const QString mask = CropFilename->text();
    // A PNG mask carries its own transparency: no colour to pick.
    const bool pickable = !mask.trimmed().isEmpty() && !mask.toUpper().endsWith(QLatin1String(".PNG"));
    // The controls are set before the item is asked for, so they match the field even when there
    // is no item to change. "mask.bmp" allows a colour; "mask.PNG" and a blank name show
    // "Automatic".
    Pic->setEnabled(pickable);
    transColor->setEnabled(pickable);
    AutoTrans->setText(pickable ? QString() : QStringLiteral("Automatic"));
    // It shares the row's cells with the colour and "Pick...": shown empty, it would take their
    // clicks.
    AutoTrans->setVisible(!pickable);
    transColor->setVisible(pickable);
    Pic->setVisible(pickable);
    tDisplayItem* item = media_.ItemForChange(true);
    if (!item)
        return;
    // Stored as typed; only the test above trims the name.
    item->SetClipParams(mask);
    panel_.RebuildFocusedItem();
}

void TMediaFilePage::PicClick()
{
    const QString mask = CropFilename->text();
    // The mask as the page names it: a full name as it is, any other inside the media folder.
    const QString path = platform::ResolveFileName(media_.MediaFolder(), mask);
    // The picker needs a picture to pick from, so a missing file ends the command without a
    // message.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    tDisplayItem* focused = panel_.FocusedDisplayItem();
    // The picker starts from the item's present colour, or from 0 without an item, and writes its
    // choice into the same variable.
    platform::COLORREF colour = focused ? platform::COLORREF(focused->GetClipNumber()) : 0;
    bool ok = false;
    media_.Suspended([&] {
        // Owned by the designer's window, the main form it opens centred on.
        TTransColorPicker picker(panel_.parentWidget() ? panel_.parentWidget() : &panel_);
        ok = picker.Execute(QStringLiteral("Select the transparent colour"), path, colour);
    });
    if (!ok)
        return;
    // Asked for only once a colour has been chosen, so a cancelled picker changes nothing.
    tDisplayItem* item = media_.ItemForChange(true);
    if (!item)
        return;
    item->SetClipNumber(int(colour));
    transColor->SetColour(colour);
    panel_.RebuildFocusedItem();
}

void TMediaFilePage::transColorChange()
{
    // Done before the item is asked for, so the user's colours are kept even when no item takes
    // the new one.
    panel_.KeepUserColours(*transColor);
    tDisplayItem* item = media_.ItemForChange(false);
    if (!item)
        return;
    item->SetClipNumber(int(transColor->Colour()));
    panel_.RebuildFocusedItem();
}

void TMediaFilePage::MediaSourcePickClick()
{
    // The source dialog belongs to the panel as a whole; this page only passes the click on.
    panel_.btnSourcePickClick();
}
