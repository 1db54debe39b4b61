/*
 * Shows a delayed icon and caption over the design-surface item under the pointer. ShowItem
 * chooses the icon picture first, then hands the item's rectangle and text to ShowAt, which places
 * both controls and arms one shared timer; Reveal makes them visible when it fires. Hide and
 * Reveal both stop that timer, so no old delay survives either call. The surface owns the two
 * controls as children and may delete them first, so the methods that use them check their
 * QPointers for null.
 */
#include "editor/designer/VorlaneInfoOverlay.h"

#include "core/controls/forms/MiniIcons.h"
#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/model/items/DisplayItem.h"
#include "editor/library/plugins/VLNMenu.h"

#include <QFont>
#include <QPainter>

// The item type decides first; the media kind is asked only when the type is none of the three
// text types.
int ItemIconIndex(const tDisplayItem& item)
{
    switch (item.GetItemType()) {
    case itText:
        return 0;
    case itTextFile:
    case itTextSource:
        return 1;
    default:
        break;
    }
    switch (item.GetMediaKind()) {
    case 1:   // picture
    case 9:   // animated GIF
        return 2;
    case 2:
        return 3;
    case 3:   // video
    case 10:  // FLV
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 7;
    case 7:
        return 8;
    case 8:
        return 10;
    default:
        return 9;
    }
}

// A blank name is dropped, but any other name keeps its own spaces: " Clip " with clip.mpg gives "
// Clip  [clip.mpg]".
QString ItemOverlayText(const tDisplayItem& item)
{
    QString text = item.name.trimmed().isEmpty() ? QString() : item.name;
    if (item.GetItemType() == itMedia) {
        const QString file = item.GetMediaFileName();
        if (!file.trimmed().isEmpty())
            text += QStringLiteral(" [") + file + u']';
    }
    return text;
}

// The image list is kept by pointer and read again by ShowListIcon, so it must stay alive as long
// as icons are shown from it.
tInfoOverlay::tInfoOverlay(const TImageList* imageList, QWidget* surface) : imageList_(imageList)
{
    auto* label = new tTransparentOverlayLabel(surface);
    tTextEffects effects;
    effects.outlineOn = true;
    effects.outlineWidth = 2;
    effects.outlineColour = 0;
    label->SetTextEffects(effects, QString());
    label->SetAlignment(tTransparentOverlayLabel::AlignRightText);
    label->SetLayout(tTransparentOverlayLabel::LayoutBottom);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    font.setBold(true);
    label->setFont(font);
    label->SetFontColour(0xFFFFFF);
    // The pointer passes through to the surface, which decides what it is over.
    label->setEnabled(false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    label_ = label;

    auto* icon = new tTransparentImagePanel(surface, nullptr, false, false);
    if (imageList_)
        icon->resize(imageList_->Width, imageList_->Height);
    icon->setEnabled(false);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->hide();
    icon_ = icon;

    // Precise: a coarse timer may fire a few percent early.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kDelayMs);
    timer_.setSingleShot(false);
    // The lambda holds a bare this, which works because the timer is a member and dies with the
    // overlay. The timer repeats, so Reveal has to stop it.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Reveal(); });
}

// If the surface was destroyed first, both QPointers are already null and the deletes do nothing.
tInfoOverlay::~tInfoOverlay()
{
    timer_.stop();
    delete label_.data();
    delete icon_.data();
}

tTransparentOverlayLabel* tInfoOverlay::Label() const
{
    return static_cast<tTransparentOverlayLabel*>(label_.data());
}

tTransparentImagePanel* tInfoOverlay::IconPanel() const
{
    return static_cast<tTransparentImagePanel*>(icon_.data());
}

void tInfoOverlay::ShowAt(int left, int top, int right, int bottom, bool start, const QString& text)
{
    tTransparentOverlayLabel* label = Label();
    tTransparentImagePanel* icon = IconPanel();
    if (!label || !icon)
        return;
    // The controls themselves remember the last place, so no copy of the rectangle is kept. For
    // edges 10, 20, 210, 120 the label is 200 wide at y 100.
    const bool unchanged = icon->x() == left && icon->y() == top && label->width() == right - left &&
                           label->y() == bottom - kStripHeight && label->Text() == text;
    if (!unchanged || !start)
        Hide();
    icon->move(left, top);
    label->setGeometry(left, bottom - kStripHeight, right - left, kStripHeight);
    SetText(text);
    // Arming a delay that runs already leaves it running, so resting on one item shows it once.
    if (!start)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}

// The icon is stretched to the square whatever its proportions; a null icon leaves the square
// plain white.
void tInfoOverlay::ShowIconHandle(const QImage& icon)
{
    tTransparentImagePanel* panel = IconPanel();
    if (!panel)
        return;
    QImage bitmap(kIconSize, kIconSize, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    if (!icon.isNull()) {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, kIconSize, kIconSize), icon);
    }
    panel->resize(kIconSize, kIconSize);
    panel->SetGraphic(bitmap);
}

void tInfoOverlay::ShowListIcon(int index)
{
    tTransparentImagePanel* panel = IconPanel();
    if (!panel || !imageList_ || index < 0 || index >= imageList_->Count())
        return;
    QImage bitmap(imageList_->Width, imageList_->Height, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        // The inner block ends the painter before the bitmap is handed to the panel.
        QPainter painter(&bitmap);
        painter.drawPixmap(0, 0, imageList_->Images.at(index));
    }
    panel->resize(bitmap.size());
    panel->SetGraphic(bitmap);
}

void tInfoOverlay::SetText(const QString& text)
{
    if (tTransparentOverlayLabel* label = Label())
        label->SetText(text);
}

void tInfoOverlay::Hide()
{
    timer_.stop();
    if (label_)
        label_->hide();
    if (icon_)
        icon_->hide();
}

void tInfoOverlay::Reveal()
{
    timer_.stop();
    if (label_)
        label_->show();
    if (icon_)
        icon_->show();
}

void tInfoOverlay::BringToFront()
{
    if (icon_)
        icon_->raise();
    if (label_)
        label_->raise();
}

void tInfoOverlay::ShowItem(const tDisplayItem& item)
{
    if (item.IsPlugin()) {
        const QString file = item.GetMediaFileName();
        // The placeholder has to be in the list before the search, or a plug-in that is not
        // installed would have no icon to find.
        AddUnknownPluginInfo(file);
        const int found = FindPluginInfo(file);
        if (found >= 0)
            if (const TVLNInfo* info = PluginInfoAt(found))
                ShowIconHandle(info->IconHandle);
    } else {
        ShowListIcon(ItemIconIndex(item));
    }
    ShowAt(item.x, item.y, item.x + item.w, item.y + item.h, true, ItemOverlayText(item));
}
