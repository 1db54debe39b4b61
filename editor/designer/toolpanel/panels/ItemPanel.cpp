#include "editor/designer/toolpanel/panels/ItemPanel.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/common/ItemClipboard.h"
#include "editor/designer/toolpanel/common/ItemNaming.h"
#include "editor/library/EditorSettings.h"
#include "editor/designer/toolpanel/common/PanelErrors.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {

void SetSpin(QSpinBox* spin, int value)
{
    if (spin->value() != value)
        spin->setValue(value);
}

void SetEdit(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

}  // namespace

TItemPanel::TItemPanel(TCtrlPanel& panel) : tContentPanel(panel, QStringLiteral("Item"))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    int row = 0;
    ItemName = new QLineEdit(this);
    ItemName->setMaxLength(32);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), row, 0);
    grid->addWidget(ItemName, row++, 1, 1, 3);

    X = AddSpin(-32767, 32767);
    Y = AddSpin(-32767, 32767);
    W = AddSpin(0, 32767);
    H = AddSpin(0, 32767);
    grid->addWidget(new QLabel(QStringLiteral("X:"), this), row, 0);
    grid->addWidget(X, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y:"), this), row, 2);
    grid->addWidget(Y, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), this), row, 0);
    grid->addWidget(W, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), this), row, 2);
    grid->addWidget(H, row++, 3);

    btnFullScreen = new QPushButton(QStringLiteral("Full Screen"), this);
    Button5 = new QPushButton(QStringLiteral("Original Size"), this);
    grid->addWidget(btnFullScreen, row, 0, 1, 2);
    grid->addWidget(Button5, row++, 2, 1, 2);

    cbxItemLocked = new QCheckBox(QStringLiteral("Item Locked"), this);
    grid->addWidget(cbxItemLocked, row++, 0, 1, 4);

    onClicktype = new QComboBox(this);
    onClicktype->addItems({QStringLiteral("Disabled"), QStringLiteral("Jump to Page"), QStringLiteral("Timeout Page"),
                           QStringLiteral("Quit Page"), QStringLiteral("Return")});
    onClicktype->view()->setMinimumWidth(100);
    grid->addWidget(new QLabel(QStringLiteral("On Click:"), this), row, 0);
    grid->addWidget(onClicktype, row++, 1, 1, 3);
    OnClickText = new QLineEdit(this);
    PickPage = new QPushButton(QStringLiteral("..."), this);
    PickPage->setFixedWidth(32);
    auto* target = new QHBoxLayout;
    target->addWidget(OnClickText);
    target->addWidget(PickPage);
    grid->addLayout(target, row++, 1, 1, 3);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    EnableClickTarget();

    connect(ItemName, &QLineEdit::textChanged, this, [this](const QString& text) {
        RunPanelHandler(this, "ItemNameChange", [&] {
            if (tDisplayItem* item = panel_.BeginItemChange())
                item->name = text;
        });
    });
    connect(ItemName, &QLineEdit::editingFinished, this, [this] { RunPanelHandler(this, "ItemNameExit", [this] { ItemNameExit(); }); });
    for (QSpinBox* spin : {X, Y, W, H}) {
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            RunPanelHandler(this, "OnPositionChange", [&] { StorePosition(spin, false); });
        });
        // Leaving the spin and Enter in it both end the editing.
        connect(spin, &QSpinBox::editingFinished, this, [this, spin] {
            RunPanelHandler(this, "XExit", [&] { StorePosition(spin, true); });
        });
    }
    connect(cbxItemLocked, &QCheckBox::clicked, this, [this](bool locked) {
        RunPanelHandler(this, "cbxItemLockedClick", [&] {
            if (tDisplayItem* item = panel_.BeginItemChange())
                item->SetLocked(locked);
        });
    });
    connect(onClicktype, &QComboBox::currentIndexChanged, this, [this](int index) {
        RunPanelHandler(this, "onClicktypeChange", [&] {
            if (tDisplayItem* item = panel_.BeginItemChange())
                item->SetClickAction(index);
        });
        EnableClickTarget();
    });
    connect(OnClickText, &QLineEdit::textChanged, this, [this](const QString& text) {
        RunPanelHandler(this, "OnClickTextChange", [&] {
            if (tDisplayItem* item = panel_.BeginItemChange())
                item->SetClickTarget(text);
        });
    });
    connect(PickPage, &QPushButton::clicked, this, [this] { RunPanelHandler(this, "PickPageClick", [this] { PickPageClick(); }); });
    connect(btnFullScreen, &QPushButton::clicked, this,
            [this] { RunPanelHandler(this, "btnFullScreenClick", [this] { btnFullScreenClick(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { RunPanelHandler(this, "Button5Click", [this] { Button5Click(); }); });
}

QSpinBox* TItemPanel::AddSpin(int minimum, int maximum)
{
    auto* spin = new QSpinBox(this);
    spin->setRange(minimum, maximum);
    return spin;
}

void TItemPanel::FillFromItem(tDisplayItem& item)
{
    SetEdit(ItemName, item.name);
    SetSpin(X, item.x);
    SetSpin(Y, item.y);
    SetSpin(W, item.w);
    SetSpin(H, item.h);
    cbxItemLocked->setChecked(item.IsLocked());
    const int action = item.GetClickAction();
    onClicktype->setCurrentIndex(action >= 1 && action <= 4 ? action : 0);
    EnableClickTarget();
    SetEdit(OnClickText, item.GetClickTarget());
}

bool TItemPanel::JumpTargetTakesScans() const
{
    const tDisplayItem* item = panel_.FocusedDisplayItem();
    return item && OnClickText->hasFocus() && item->GetClickAction() == 1;
}

void TItemPanel::ShowName(const QString& name)
{
    const QSignalBlocker quiet(ItemName);
    SetEdit(ItemName, name);
}

void TItemPanel::EnableClickTarget()
{
    const bool on = onClicktype->currentIndex() == 1 && onClicktype->isEnabled();
    OnClickText->setEnabled(on);
    PickPage->setEnabled(on);
    // A disabled field takes the button face's colour, an enabled one the window's.
    QPalette palette = OnClickText->palette();
    palette.setColor(QPalette::Base, QPalette().color(on ? QPalette::Base : QPalette::Button));
    OnClickText->setPalette(palette);
}

void TItemPanel::StorePosition(QSpinBox* spin, bool now)
{
    tDisplayItem* item = panel_.BeginItemChange();
    if (!item)
        return;
    qint32& field = spin == X ? item->x : spin == Y ? item->y : spin == W ? item->w : item->h;
    field = spin->value();
    if (now)
        panel_.ItemsChangedNow();
    else
        panel_.StartDelayedUpdate();
}

void TItemPanel::ItemNameExit()
{
    tDisplayItem* item = panel_.FocusedDisplayItem();
    if (panel_.Busy() || !item || !panel_.EditedPage)
        return;
    const QString name = ItemName->text().trimmed();
    if (name.isEmpty())
        return;
    const tVorlaneProduct& page = *panel_.EditedPage;
    for (int i = 0; i < page.ItemCount(); ++i) {
        const tDisplayItem* other = page.GetItem(i);
        if (other != item && other->name.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            platform::MessageBox(this, QStringLiteral("Warning: This item name is already in use..."),
                                 QStringLiteral("Warning"), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
    }
}

void TItemPanel::btnFullScreenClick()
{
    if (panel_.Busy() || !panel_.FocusedDisplayItem() || !panel_.EditedPage)
        return;
    // Each spin writes its value through its own change handler.
    SetSpin(X, 0);
    SetSpin(Y, 0);
    SetSpin(W, panel_.EditedPage->width);
    SetSpin(H, panel_.EditedPage->height);
    panel_.ItemsChangedNow();
}

void TItemPanel::Button5Click()
{
    tDisplayItem* item = panel_.FocusedDisplayItem();
    if (panel_.Busy() || !item)
        return;
    auto tell = [this](const QString& text) {
        TCtrlPanel::tSuspension suspended(panel_);
        platform::MessageBox(this, text, QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONINFORMATION);
    };
    if (item->GetItemType() != itMedia || item->IsPlugin() || item->IsShape()) {
        tell(QStringLiteral("This type of media does not have an original size"));
        return;
    }
    const QString snapshot = panel_.MediaCache ? panel_.MediaCache->GetSnapshot(item->GetMediaFileName()) : QString();
    QSize size;
    if (!snapshot.isEmpty() && QFile::exists(snapshot)) {
        QImageReader reader(snapshot, "JPEG");
        size = reader.size();
        // A snapshot that cannot be read changes nothing and says nothing: it is made again later.
        if (!size.isValid())
            return;
    } else {
        const QString media = platform::ResolveFileName(panel_.MediaFolder(), item->GetMediaFileName());
        if (!media.isEmpty())
            size = QImageReader(media).size();
        if (!size.isValid()) {
            tell(QStringLiteral("Unable to extract the original size for this media item."));
            return;
        }
    }
    const tCrop crop = item->GetCrop();
    int w = size.width() - (crop.left + crop.right);
    int h = size.height() - (crop.top + crop.bottom);
    if (w <= 0)
        w = size.width();
    if (h <= 0)
        h = size.height();
    panel_.Tag = 1;
    item->w = w;
    item->h = h;
    SetSpin(W, w);
    SetSpin(H, h);
    panel_.Tag = 0;
    panel_.ItemsChangedNow();
}

void TItemPanel::PickPageClick()
{
    if (panel_.Busy() || !panel_.FocusedDisplayItem())
        return;
    TPageScriptPick picker;
    bool chosen = false;
    {
        TCtrlPanel::tSuspension suspended(panel_);
        chosen = picker.Execute(QString(), false, nullptr, false, panel_.Project ? panel_.Project->id : 0);
    }
    if (chosen)
        OnClickText->setText(picker.Name);
}

void TItemPanel::CopyItems()
{
    if (!panel_.EditedPage)
        return;
    std::vector<const tDisplayItem*> selected;
    for (int i = 0; i < panel_.EditedPage->ItemCount(); ++i)
        if (const tDisplayItem* item = panel_.EditedPage->GetItem(i); item->selected)
            selected.push_back(item);
    PutItemsOnClipboard(selected);
}

void TItemPanel::PasteItems(bool keepPositions)
{
    tVorlaneProduct* page = panel_.EditedPage;
    if (!page)
        return;
    std::vector<std::unique_ptr<tDisplayItem>> copies;
    QString error;
    if (!ItemsFromClipboard(copies, error)) {
        ReportPanelError(this, "PasteItems", QStringLiteral("The items cannot be pasted: ") + error);
        return;
    }
    if (copies.empty())
        return;
    panel_.TakeUndoSnapshot();
    for (int i = 0; i < page->ItemCount(); ++i)
        page->GetItem(i)->selected = false;
    const tEditorSettings& settings = EditorSettings();
    const int stepX = settings.gridsizex < 5 ? 16 : settings.gridsizex;
    const int stepY = settings.gridsizey < 5 ? 16 : settings.gridsizey;
    for (auto& copy : copies) {
        if (page->ItemCount() >= kMaxDisplayItems) {
            platform::MessageBox(this,
                                 QStringLiteral("This paste operation exceeds the maximum (") +
                                     QString::number(kMaxDisplayItems) + QStringLiteral(") number of display items"),
                                 QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONINFORMATION);
            break;
        }
        copy->selected = true;
        if (!keepPositions) {
            copy->x += stepX;
            copy->y += stepY;
        }
        copy->name = PastedItemName(*page, copy->name);
        // The copy keeps the depth of its original; in front of everything in the list, it must be
        // in front by depth too, or the next sort by depth (saving, bring to front) moves it back.
        qint32 front = 0;
        for (int i = 0; i < page->ItemCount(); ++i)
            front = std::max(front, page->GetItem(i)->depth + 1);
        copy->depth = front;
        page->AddItem(std::move(copy));
        panel_.FocusedItem = page->ItemCount() - 1;
    }
    panel_.ItemsChangedNow();
    panel_.FillFromItem();
}
