// The design surface of the page designer: the item controls, the background, the outline, grid
// and guide layers, the rulers and the layout with scrolling.
#include "editor/designer/ProductEditor.h"

#include "editor/designer/DesignerFeedSource.h"

#include "core/controls/items/ItemControls.h"
#include "core/controls/items/PictureFitting.h"
#include "core/controls/media/TransparentAnimatedGIF.h"
#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/controls/items/TransparentShapes.h"
#include "core/controls/items/WindowRegion.h"
#include "core/controls/items/ImageHelpers.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/preview/PreviewDisplayItem.h"
#include "platform/files/Paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QLabel>

#include <algorithm>
#include <climits>

namespace {

// Items may stand anywhere in int's range, and their far edges past it. What is drawn of them (an
// outline, a handle) is placed no further out than this, far beyond any page, so that its
// arithmetic stays within int.
constexpr qint64 kFarOut = qint64(1) << 29;
// Limits a coordinate to 2^29 either way. Two such values differ by at most 2^30, so widths and
// the few pixels added for handles still fit in int.
int Far(qint64 coordinate) { return int(std::clamp(coordinate, -kFarOut, kFarOut)); }

// A widget its owner paints, and whose mouse its owner handles: the rulers and the layers.
class tDesignPaintBox : public QWidget {
public:
    using tPaint = std::function<void(QPainter&)>;
    using tMouse = std::function<void(QMouseEvent*)>;
    // Callbacks that are not set are skipped, so a box may have a paint function and no mouse
    // functions, as the grow box does.
    explicit tDesignPaintBox(QWidget* parent) : QWidget(parent) {}
    tPaint paint;
    tMouse press, move, release;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (paint) {
            QPainter p(this);
            paint(p);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (press)
            press(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (move)
            move(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (release)
            release(e);
    }
};

// Makes a hidden layer filled with one colour. Its mask, set with ApplyWindowRegion, decides which
// pixels show, so lines and frames are regions of the layer and not painted strokes. The mouse
// passes through, and the parent owns it.
QWidget* DesignLayer(QWidget* parent, const QColor& colour)
{
    auto* layer = new QWidget(parent);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setAutoFillBackground(true);
    QPalette p = layer->palette();
    p.setColor(QPalette::Window, colour);
    layer->setPalette(p);
    layer->hide();
    return layer;
}

// A one-pixel frame of the rectangle.
QRegion FrameRegion(const QRect& r)
{
    // Takes the inside out of the rectangle: 10 x 10 loses its inner 8 x 8. One that is 1 or 2
    // pixels wide has no inside and stays whole.
    return QRegion(r).subtracted(QRegion(r.adjusted(1, 1, -1, -1)));
}

QImage WordsPicture(int w, int h, const QString& words)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter | Qt::TextWordWrap, words);
    return picture;
}

}  // namespace

// The pictures are made on the first call and then shared. They can't be made at program start,
// since drawing text in Qt needs the application object.
QImage TProductEditor::Placeholder(bool notFound) const
{
    static const QImage noPreview = WordsPicture(111, 37, QStringLiteral("Preview not Available"));
    static const QImage mediaNotFound = WordsPicture(102, 40, QStringLiteral("Media Not Found"));
    return notFound ? mediaNotFound : noPreview;
}

QWidget* TProductEditor::SurfaceWidget() const
{
    return surface_;
}

QColor TProductEditor::SurfaceColour() const
{
    return surfaceColour_;
}

// Makes the surface, its layers, the rulers and the scroll bars once. The layers are children of
// the surface and scroll with it; the rulers and bars are children of the form and stay in place.
void TProductEditor::BuildSurface()
{
    surface_ = new tCallbackPaintPanel(this);
    surface_->SetPaintCallback([this](QPainter& canvas, int width, int height) { PaintSurfaceBackground(canvas, width, height); });
    // Without tracking, Qt sends moves only while a button is down, and the hover cursors in
    // FormMouseMove would not work.
    surface_->setMouseTracking(true);

    auto* top = new tDesignPaintBox(this);
    top->setAutoFillBackground(true);
    top->setPalette(QPalette(Qt::white));
    top->paint = [this](QPainter& p) { PaintRuler(true, p); };
    rulerTop_ = top;
    auto* left = new tDesignPaintBox(this);
    left->setAutoFillBackground(true);
    left->setPalette(QPalette(Qt::white));
    left->paint = [this](QPainter& p) { PaintRuler(false, p); };
    rulerLeft_ = left;
    for (auto [box, isTop] : {std::pair{top, true}, std::pair{left, false}}) {
        // A plain copy for the lambdas: before C++20 a structured binding such as isTop could not
        // be captured.
        const bool horizontal = isTop;
        // Going through global coordinates takes the scroll position into account. A point on the
        // top ruler gets a negative y when the page is not scrolled, which RulerMouseUp reads as
        // putting the guide back.
        auto toSurface = [this](QMouseEvent* e) { return surface_->mapFromGlobal(e->globalPosition().toPoint()); };
        box->press = [this, horizontal, toSurface](QMouseEvent* e) {
            if (e->button() == Qt::LeftButton)
                RulerMouseDown(horizontal, toSurface(e));
        };
        box->move = [this, horizontal, toSurface](QMouseEvent* e) { RulerMouseMove(horizontal, toSurface(e)); };
        box->release = [this, horizontal, toSurface](QMouseEvent* e) {
            if (e->button() == Qt::LeftButton)
                RulerMouseUp(horizontal, toSurface(e));
        };
    }

    const tEditorSettings& settings = EditorSettings();
    // Colours are stored with red in the lowest byte, then green, then blue: 255 is pure red.
    auto colour = [](qint32 value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); };
    backgroundPanel_ = new tTransparentImagePanel(surface_, nullptr, false, true);
    backgroundPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    backgroundPanel_->hide();
    selections_ = DesignLayer(surface_, colour(settings.gridcol));
    guides_ = DesignLayer(surface_, colour(settings.guidecol));
    hvGuideAdd_ = DesignLayer(surface_, colour(settings.guidecol));
    dragEm_ = DesignLayer(surface_, Qt::white);

    auto* grow = new tDesignPaintBox(surface_);
    grow->setAttribute(Qt::WA_TransparentForMouseEvents);
    grow->paint = [this](QPainter& p) {
        if (growBoxRubberBand_) {
            p.setPen(QPen(Qt::red, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
        } else {
            // The frame of an item being dragged borrows the outline layer's colour from its
            // palette, so the two match.
            const QColor c = selections_->palette().color(QPalette::Window);
            p.setPen(QPen(c, 1, Qt::DotLine));
            p.setBrush(QBrush(c, Qt::DiagCrossPattern));
        }
        // A one-pixel pen draws one pixel further right and down than the rectangle's size, so
        // without the -1 two sides would fall outside the widget.
        p.drawRect(growBox_->rect().adjusted(0, 0, -1, -1));
    };
    growBox_ = grow;
    growBox_->hide();

    busyPanel_ = new QWidget(surface_);
    busyPanel_->resize(367, 68);
    busyPanel_->setAutoFillBackground(true);
    busyPanel_->setPalette(QPalette(Qt::black));
    // The selector names the object, so the red border goes to the panel alone and not to the
    // label and bar inside it.
    busyPanel_->setStyleSheet(QStringLiteral("QWidget#busy{border:2px solid red;}"));
    busyPanel_->setObjectName(QStringLiteral("busy"));
    auto* words = new QLabel(QStringLiteral("Processing Mask, Please Wait..."), busyPanel_);
    QFont heavy(QStringLiteral("Arial Black"));
    heavy.setPixelSize(16);
    words->setFont(heavy);
    words->setStyleSheet(QStringLiteral("color:white;"));
    words->setGeometry(8, 6, 351, 26);
    progress_ = new QProgressBar(busyPanel_);
    progress_->setGeometry(8, 38, 351, 20);
    progress_->setTextVisible(false);
    busyPanel_->hide();

    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    hbar_->hide();
    vbar_->hide();
    // Scrolling has no code of its own: a new value runs the layout again, which places the
    // surface by the bars' values.
    connect(hbar_, &QScrollBar::valueChanged, this, [this] { Relayout(); });
    connect(vbar_, &QScrollBar::valueChanged, this, [this] { Relayout(); });
    // Gives the box its frame mask before it is first shown.
    SetGrowBoxRect(QRect(0, 0, 10, 10));
}

void TProductEditor::resizeEvent(QResizeEvent* event)
{
    tVorlaneFrm::resizeEvent(event);
    Relayout();
}

// Works out which bars are needed, sizes the bars, layers and surface, and puts the rulers on top.
// Runs on a resize and on each scroll step.
void TProductEditor::Relayout()
{
    if (!Page || !surface_)
        return;
    // isHidden() tells whether the rulers were switched off; isVisible() would also be false as
    // long as the form itself is not shown.
    const bool rulers = !rulerTop_->isHidden();
    const int rulerW = rulers ? kRulerSize : 0;
    const int rulerH = rulers ? kRulerSize : 0;
    // Scroll bars show when the page and its ruler do not fit.
    const bool hNeeded = Page->width + rulerW > width();
    // The horizontal bar takes height from the page, so it is decided first and its height is
    // taken off here.
    const bool vNeeded = Page->height + rulerH > height() - (hNeeded ? hbar_->sizeHint().height() : 0);
    const int barW = vNeeded ? vbar_->sizeHint().width() : 0;
    const int barH = hNeeded ? hbar_->sizeHint().height() : 0;
    const int clientW = width() - barW, clientH = height() - barH;
    hbar_->setVisible(hNeeded);
    vbar_->setVisible(vNeeded);
    hbar_->setGeometry(0, clientH, clientW, barH);
    vbar_->setGeometry(clientW, 0, barW, clientH);
    // The range is what does not fit: a page 1920 wide in a client width of 1000, without rulers,
    // scrolls from 0 to 920. Shrinking it may lower the value and call this method again through
    // valueChanged; the value is read further down, after that.
    hbar_->setRange(0, std::max(0, Page->width + rulerW - clientW));
    vbar_->setRange(0, std::max(0, Page->height + rulerH - clientH));
    hbar_->setPageStep(clientW);
    vbar_->setPageStep(clientH);
    // The surface is never smaller than the visible area, so that the border colour fills the room
    // round a small page.
    const int w = std::max(Page->width, clientW), h = std::max(Page->height, clientH);
    selections_->setGeometry(0, 0, w, h);
    guides_->setGeometry(0, 0, w, h);
    // Must follow the resizing of guides_, since the length of each line is taken from the layer's
    // size.
    RebuildGuidesRegion();
    surface_->setGeometry(rulerW - (hNeeded ? hbar_->value() : 0), rulerH - (vNeeded ? vbar_->value() : 0), w, h);
    rulerTop_->setGeometry(0, 0, clientW, kRulerSize);
    rulerLeft_->setGeometry(0, kRulerSize, kRulerSize, clientH - kRulerSize);
    // The surface slides under the rulers when it scrolls, so they have to lie above it.
    rulerTop_->raise();
    rulerLeft_->raise();
}

// Fills the page with its colour and the rest with the border colour. Without a page both sizes
// are 0 and the border colour covers everything.
void TProductEditor::PaintSurfaceBackground(QPainter& canvas, int width, int height)
{
    const qint32 border = EditorSettings().bordercol;
    const QColor borderColour(border & 0xFF, (border >> 8) & 0xFF, (border >> 16) & 0xFF);
    const int pw = Page ? Page->width : 0, ph = Page ? Page->height : 0;
    // A QRect made from two points includes both, hence the -1. This strip right of the page has
    // the full height; the one below ends at the page's right edge, so they don't overlap.
    canvas.fillRect(QRect(QPoint(pw, 0), QPoint(width - 1, height - 1)), borderColour);
    canvas.fillRect(QRect(QPoint(0, ph), QPoint(pw - 1, height - 1)), borderColour);
    canvas.fillRect(QRect(0, 0, pw, ph), surfaceColour_);
}

// The background is either text beginning with "colour:" and a number, or the name of a medium
// whose cached snapshot is shown.
void TProductEditor::LoadBackground()
{
    if (!Page)
        return;
    const QString background = Page->background;
    if (background.left(7) == QLatin1String("colour:")) {
        backgroundPanel_->hide();
        // Drops the old picture, which would otherwise be kept in memory behind the plain colour.
        backgroundPanel_->SetGraphic(QImage());
        backgroundPanel_->move(0, 0);
        const QString value = background.mid(7).trimmed();
        bool ok = false;
        // A leading $ means hexadecimal, so "$FF" and "255" are the same red. The number is read
        // in 64 bits and then cut to 32, so that a negative one works too: -1 becomes FFFFFFFF and
        // gives white.
        const qint64 number =
            value.startsWith(u'$') ? value.mid(1).toLongLong(&ok, 16) : value.toLongLong(&ok, 10);
        // A value that is not a number leaves the page its default colour.
        const quint32 c = ok ? quint32(number) : 0;
        surfaceColour_ = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        surface_->update();
        return;
    }
    const QString snapshot = MediaCache && !background.trimmed().isEmpty() ? MediaCache->GetSnapshot(background) : QString();
    backgroundPanel_->hide();
    backgroundPanel_->setGeometry(0, 0, Page->width, Page->height);
    // Without a snapshot on disk the panel stays hidden, as set above.
    if (!snapshot.isEmpty() && QFileInfo::exists(snapshot)) {
        backgroundPanel_->LoadFromFile(snapshot);
        backgroundPanel_->show();
        // A newly shown picture must go beneath the item controls, or it would cover them.
        backgroundPanel_->lower();
        surfaceColour_ = Qt::black;
    }
    surface_->update();
}

// Rebuilds the grid dots and the dash pattern from the page's size and the settings, then forces a
// refresh that puts them into the outline. It has to run again when the page's size or the grid
// steps change.
void TProductEditor::RebuildGridRegions()
{
    if (!Page)
        return;
    const tEditorSettings& settings = EditorSettings();
    const int gx = settings.gridsizex < 5 ? 16 : settings.gridsizex;
    const int gy = settings.gridsizey < 5 ? 16 : settings.gridsizey;
    // Built row by row from rectangles already in band order: one pass, however many dots.
    QList<QRect> dots;
    // The count includes the line at the far edge: a page 160 wide with a step of 16 has columns 0
    // to 10, so 11 dots in a row.
    for (int r = 0; r <= Page->height / gy; ++r)
        for (int c = 0; c <= Page->width / gx; ++c)
            dots.append(QRect(gx * c, gy * r, 1, 1));
    gridRegion_ = QRegion();
    gridRegion_.setRects(dots.constData(), int(dots.size()));
    QScreen* first = QGuiApplication::primaryScreen();
    // The dashes reach as far as the larger of the screen and the page; there may be no screen,
    // and then the page alone counts.
    const int m = std::max(first ? first->geometry().width() : 0, Page->width);
    const int n = std::max(first ? first->geometry().height() : 0, Page->height);
    QList<QRect> dashes;
    // Dashes of 8 pixels with gaps of 8.
    for (int i = 0; i <= m / 16; ++i)
        dashes.append(QRect(16 * i, 0, 8, 1));
    QRegion across;
    across.setRects(dashes.constData(), int(dashes.size()));
    dashes.clear();
    for (int i = 0; i <= n / 16; ++i)
        dashes.append(QRect(0, 16 * i, 1, 8));
    QRegion down;
    down.setRects(dashes.constData(), int(dashes.size()));
    // One row of dashes along the top and one column down the left side. RefreshSurfaceOnce cuts
    // both to an item's size and shifts them to its edges, which spares building dashes for each
    // item.
    dashRegion_ = across.united(down);
    RefreshSurface(true);
    backgroundPanel_->resize(Page->width, Page->height);
    update();
    backgroundPanel_->update();
}

// Turns the page's guides into the mask of the guide layer. It must run after each change to the
// guides, to draggedGuide_ or to the layer's size.
void TProductEditor::RebuildGuidesRegion()
{
    if (!Page)
        return;
    QRegion region;
    for (int i = 0; i < Page->guides.Count(); ++i) {
        // The guide being dragged is shown by hvGuideAdd_; drawn here as well it would appear
        // twice.
        if (i == draggedGuide_)
            continue;
        const tGuide* g = Page->guides.GetGuide(i);
        const int p = int(quint16(g->Position));
        region += g->Flag ? QRect(0, p, guides_->width(), 1) : QRect(p, 0, 1, guides_->height());
    }
    guidesRegion_ = region;
    // An empty mask would show the whole layer: a layer without lines hides instead.
    if (region.isEmpty()) {
        guides_->hide();
    } else {
        ApplyWindowRegion(*guides_, region);
        // The layout may run before the tool panel exists, so the pointer is tested first.
        guides_->setVisible(toolPanel_ && toolPanel_->btnShowGuides->isChecked());
    }
}

// Numbers the eight handles row by row: 0 to 2 along the top, 3 and 4 at the sides, 5 to 7 along
// the bottom. The hit test, the cursor table and MoveSingle depend on this order.
QRect TProductEditor::HandleRect(const tDisplayItem& item, int handle)
{
    const qint64 x = item.x, y = item.y, w = item.w, h = item.h;
    qint64 cx = 0, cy = 0;
    switch (handle) {
    case 0: cx = x; cy = y; break;
    // The middle of an edge is rounded down: x 10 and width 101 put the centre at 60.
    case 1: cx = x + w / 2; cy = y; break;
    case 2: cx = x + w; cy = y; break;
    case 3: cx = x; cy = y + h / 2; break;
    case 4: cx = x + w; cy = y + h / 2; break;
    case 5: cx = x; cy = y + h; break;
    case 6: cx = x + w / 2; cy = y + h; break;
    case 7: cx = x + w; cy = y + h; break;
    // For any other number the rectangle ends before it begins, so no point can hit it.
    default: return QRect(QPoint(-20, -20), QPoint(-21, -21));
    }
    // Both edges belong to the hit rectangle: 9 x 9 pixels round the centre.
    return QRect(Far(cx) - 4, Far(cy) - 4, 9, 9);
}

// Adds in 64 bits and stops at int's ends: 10 added to INT_MAX - 3 gives INT_MAX instead of
// wrapping to a negative place.
void TProductEditor::StepWithin(qint32& value, qint64 by)
{
    value = qint32(std::clamp<qint64>(qint64(value) + by, INT_MIN, INT_MAX));
}

// Both edges are limited first and the size is their difference. An item wholly beyond the limit
// thus gets a width of 0 there, while one near the page keeps its real rectangle.
QRect TProductEditor::FarRect(const tDisplayItem& item)
{
    const int x = Far(item.x), y = Far(item.y);
    return QRect(x, y, Far(qint64(item.x) + item.w) - x, Far(qint64(item.y) + item.h) - y);
}

// Brings the surface into line with the page. Without force a hidden form is skipped.
void TProductEditor::RefreshSurface(bool force)
{
    if (!Page || (!force && !isVisible()))
        return;
    // A plug-in may open a dialog while its control is made, and the dialog's event loop runs
    // timers and messages that refresh or change the page again. A refresh asked for meanwhile runs
    // once the running one ends; a running one that finds the page changed under it starts over.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        // Cleared before the pass, not after it, so that a request arriving during the pass is
        // kept and leads to another one.
        refreshAgain_ = false;
        RefreshSurfaceOnce();
    } while (refreshAgain_ && Page);
    refreshing_ = false;
}

// One pass: puts sizes in order, builds the outline, makes missing controls, places all controls
// and restores the stacking. It may stop halfway when the page changes under it, and
// RefreshSurface then runs it again.
void TProductEditor::RefreshSurfaceOnce()
{
    QRegion items;
    for (auto& item : Page->items) {
        tDisplayItem& it = *item;
        // A resize past the opposite edge leaves a negative size. An item at x 100 with width -30
        // becomes x 70 with width 30, the same area; the code below needs sizes of 0 or more.
        if (it.w < 0) {
            it.x += it.w;
            it.w = -it.w;
        }
        if (it.h < 0) {
            it.y += it.h;
            it.h = -it.h;
        }
        const QRect far = FarRect(it);
        const int x = far.x(), y = far.y(), w = far.width(), h = far.height();
        if (it.selected) {
            // A selected item has a solid frame. Its far lines stand at x + w and y + h, the last
            // pixels that ItemAt still counts as part of the item.
            items += QRect(x, y, 1, h);
            items += QRect(x, y, w, 1);
            items += QRect(x + w, y, 1, h);
            items += QRect(x, y + h, w, 1);
            // Drawn handles cover the centre less 4 to plus 3 in each direction.
            for (int handle = 0; handle < 8; ++handle)
                items += HandleRect(it, handle).adjusted(0, 0, -1, -1);
        } else {
            // An unselected item has a dashed frame, cut to its size from the shared pattern.
            const QRegion across = QRegion(0, 0, w, 1).intersected(dashRegion_);
            const QRegion down = QRegion(0, 0, 1, h).intersected(dashRegion_);
            items += across.translated(x, y);
            items += across.translated(x, y + h);
            items += down.translated(x, y);
            items += down.translated(x + w, y);
        }
    }
    // Without the grid one pixel at the corner stays in the region, so it is not empty; an empty
    // mask would show the whole layer.
    const QRegion base = toolPanel_->btnShowGrid->isChecked() ? gridRegion_ : QRegion(0, 0, 1, 1);
    outlineRegion_ = base.united(items);

    const QString media = MediaFolder();
    for (int i = 0; i < Page->ItemCount(); ++i) {
        tDisplayItem& it = *Page->GetItem(i);
        const int kind = it.GetItemType() == itMedia ? (it.GetMediaKind() & 0x7F) : 0;
        tCropRecord crop;
        // Other kinds keep the default crop record, the same choice that CreateItemControl makes.
        if (kind != 0 && kind != 2 && kind != 6 && kind != 8) {
            const tCrop c = it.GetCrop();
            crop = tCropRecord{c.left, c.top, c.right, c.bottom, c.applyToMask ? 1 : 0};
        }
        auto* control = qobject_cast<QWidget*>(it.control.get());
        bool isNew = false;
        if (!control) {
            const bool selected = it.selected;
            // The page and the item's address are noted before the control is made, so they can be
            // compared afterwards without touching an item that may no longer exist.
            tVorlaneProduct* page = Page;
            tDisplayItem* const made = &it;
            control = CreateItemControl(*Page, i);
            if (Page != page || i >= Page->ItemCount() || Page->GetItem(i) != made) {
                // The page changed while the control was made: the item may be gone.
                delete control;
                refreshAgain_ = true;
                return;
            }
            // Puts back the selection mark from before the control was made, in case making it
            // changed that.
            it.selected = selected;
            // Some items have no control, such as media without a file name; they are tried again
            // at each refresh.
            if (!control)
                continue;
            it.control.reset(control);
            // The control and its children let the mouse through, so that clicks reach the
            // surface, where selecting and dragging are handled.
            control->setAttribute(Qt::WA_TransparentForMouseEvents);
            for (QWidget* child : control->findChildren<QWidget*>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            isNew = true;
        }
        // A picture panel is re-cropped only when the item's crop changed.
        const QVariant cropKey = QVariantList{crop.left, crop.top, crop.right, crop.bottom, crop.cropOn};
        // The key is kept on the control itself. CreateItemControl sets it too for a snapshot, so
        // a new panel is not cropped a second time here.
        if (auto* panel = dynamic_cast<tTransparentImagePanel*>(control); panel && control->property("designCrop") != cropKey) {
            panel->SetCropping(crop);
            control->setProperty("designCrop", cropKey);
        }
        // Compared before the control gets its new size, since afterwards the two would be equal.
        const bool resized = control->width() != it.w || control->height() != it.h;
        // A control keeps its item's size; one whose far edge would pass int's range (Qt adds the
        // size to the corner before it takes the 1 off) stands a little further in, which is far
        // off the page all the same.
        control->setGeometry(int(std::clamp<qint64>(it.x, qint64(INT_MIN) + 1, qint64(INT_MAX) - it.w)),
                             int(std::clamp<qint64>(it.y, qint64(INT_MIN) + 1, qint64(INT_MAX) - it.h)), it.w, it.h);
        // Raising the controls one after another in list order puts the last item on top, the
        // order that ItemAt and HitTestSelected assume.
        control->raise();
        if (auto* plugin = dynamic_cast<tVorlaneMediaFile*>(control))
            it.SetPluginParams(plugin->GetParams());
        // The cut-out mask belongs to a size, so it is made again when an existing panel was
        // resized. A new panel already got its mask in CreateItemControl.
        if ((!isNew && resized) && dynamic_cast<tTransparentImagePanel*>(control) && !it.GetClipParams().isEmpty() &&
            (kind == 1 || kind == 3 || kind == 4 || kind == 7 || kind == 10))
            ApplyCutOutMask(*control, it.GetClipParams(), uint32_t(it.GetClipNumber()), media, &crop, 1,
                            [this](int row, int total, bool) { return ShowMaskProgress(row, total, true); });
        // The progress calls set busy_, and the mouse handlers ignore everything while it is set;
        // this call clears it and hides the panel.
        if (busy_)
            ShowMaskProgress(0, 0, false);
    }
    backgroundPanel_->move(0, 0);
    backgroundPanel_->lower();
    // The outline's old frames and handles give way to what lies beneath them, the background
    // picture and the items included.
    ApplyWindowRegion(*selections_, outlineRegion_);
    if (overlay_)
        overlay_->Raise();
    // From here on the order of the raises is the stacking: the outline above the items, then the
    // guides, the grow box, the group outline, and the busy panel on top.
    selections_->raise();
    selections_->show();
    toolPanel_->FillFromItem();
    // Every change of the items ends in this refresh: the Layers list follows from here.
    toolPanel_->LayersFollowPage();
    hvGuideAdd_->raise();
    guides_->raise();
    growBox_->raise();
    dragEm_->raise();
    busyPanel_->raise();
}

// Makes the widget that shows one item, as a child of surface_, or returns null if there is
// nothing to show. It does not store the widget in the item; that is left to the caller.
QWidget* TProductEditor::CreateItemControl(tVorlaneProduct& page, int index)
{
    tDisplayItem* item = page.GetItem(index);
    if (!item)
        return nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor back on each of the many ways out, so no return needs its own
    // call.
    struct tRestoreCursor {
        ~tRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QString media = MediaFolder();
    // An item without size still gets a control of at least one pixel.
    const QRect placed(item->x, item->y, std::max(item->w, 1), std::max(item->h, 1));
    const int type = item->GetItemType();
    if (type == itText || type == itTextFile || type == itTextSource) {
        // The label the player and the previews show, at one page pixel per pixel.
        const tItemTextFormat format = ReadItemTextFormat(*item, 1.0);
        tTransparentOverlayLabel* label = MakeItemLabel(surface_, format, placed.size(), media);
        label->hide();
        label->move(placed.topLeft());
        const tTextMovement movement = item->GetTextMovement();
        // Text crawling in a direction below 2 runs as one line, so it must not wrap.
        // DesignerItemText gives unbroken filler for the same directions.
        label->SetWordWrap(!(movement.crawlOn && movement.direction < 2));
        label->SetText(DesignerItemText(*item, movement));
        label->show();
        return label;
    }
    if (type != itMedia)
        return nullptr;
    const QString name = item->GetMediaFileName();
    // Sets the place but no size; RefreshSurfaceOnce gives a new control the item's size
    // afterwards.
    auto picturePanel = [&](const QImage& picture) {
        auto* panel = new tTransparentImagePanel(surface_, nullptr, false, true);
        panel->move(placed.topLeft());
        panel->SetGraphicCentred(picture);
        panel->show();
        return panel;
    };
    // Backslashes are turned into slashes first, because Qt takes a backslash as a separator on
    // Windows only. Without this the suffix and file name could be read wrongly elsewhere.
    if (QFileInfo(QString(name).replace(u'\\', u'/')).suffix().compare(QLatin1String("vln"), Qt::CaseInsensitive) == 0 ||
        item->IsPlugin()) {
        auto* panel = new tVorlaneMediaFile(surface_, false);
        panel->move(placed.topLeft());
        panel->resize(placed.size());
        // Plug-ins are code: they load only from the program's own folder.
        const QString path =
            platform::NativePath(platform::ExeFolder() + QStringLiteral("vln/") + QFileInfo(QString(name).replace(u'\\', u'/')).fileName());
        QCoreApplication::processEvents();
        // A plug-in that throws while loading leaves its panel in place without content. The panel
        // is still returned, so the next refresh finds a control and does not load the plug-in
        // again.
        try {
            panel->LoadPlugin(true, path, item->GetPluginParams(), PluginCommandAnsi ? PluginCommandAnsi : &PluginAnsiCommand,
                              PluginCommandWide ? PluginCommandWide : &PluginWideCommand,
                              &PluginChooseMedia, media, true, false);
        } catch (...) {
        }
        panel->show();
        return panel;
    }
    if (item->IsShape()) {
        tTransparentShape* shape = MakeItemShape(surface_, *item, placed, 1.0, false);
        shape->show();
        return shape;
    }
    if (item->IsRSSMedia())
        return picturePanel(Placeholder(false));
    if (name.trimmed().isEmpty())
        return nullptr;
    // The file the player shows: a full name as it is, any other in the media folder.
    const QString path = platform::ResolveFileName(media, name);
    // A name containing "$$" is let through even if no such file exists; it may still find a
    // snapshot below.
    if ((path.isEmpty() || !QFileInfo::exists(path)) && !name.contains(QLatin1String("$$")))
        return picturePanel(Placeholder(true));
    const int kind = item->GetMediaKind() & 0x7F;
    tCropRecord crop;
    if (kind != 0 && kind != 2 && kind != 6 && kind != 8) {
        const tCrop c = item->GetCrop();
        crop = tCropRecord{c.left, c.top, c.right, c.bottom, c.applyToMask ? 1 : 0};
    }
    if (kind == 9) {
        auto* gif = new tTransparentAnimatedGIF(surface_, 0, false, &crop);
        gif->hide();
        gif->setGeometry(placed);
        if (!path.isEmpty() && gif->LoadFromFile(path)) {
            gif->SetAnimating(false);
            // An animated picture stands still in the designer, at its middle frame: frame 5 of
            // 10.
            gif->ShowFrame(gif->FrameCount() / 2);
            gif->show();
            return gif;
        }
        // The failed control must go before the placeholder takes its place, or it would remain as
        // a hidden child of the surface.
        delete gif;
        return picturePanel(Placeholder(false));
    }
    const QString snapshot = MediaCache ? MediaCache->GetSnapshot(name) : QString();
    // The designer shows a cached snapshot, not the medium itself; without one the placeholder for
    // a missing preview stands in.
    if (snapshot.isEmpty() || !QFileInfo::exists(snapshot))
        return picturePanel(Placeholder(false));
    auto* panel = new tTransparentImagePanel(surface_, nullptr, false, true);
    panel->hide();
    panel->setGeometry(placed);
    panel->LoadFromFile(snapshot);
    // The same kinds that RefreshSurfaceOnce masks again after a resize; the two lists must stay
    // equal.
    if ((kind == 1 || kind == 3 || kind == 4 || kind == 7 || kind == 10) && !item->GetClipParams().isEmpty())
        ApplyCutOutMask(*panel, item->GetClipParams(), uint32_t(item->GetClipNumber()), media, &crop, 1,
                        [this](int row, int total, bool) { return ShowMaskProgress(row, total, true); });
    // Building the mask may have set busy_ through the progress calls. Left set, it would keep the
    // mouse handlers from working.
    if (busy_)
        ShowMaskProgress(0, 0, false);
    panel->SetCropping(crop);
    // Notes the crop just applied, so that RefreshSurfaceOnce finds no difference and does not
    // crop again.
    panel->setProperty("designCrop", QVariantList{crop.left, crop.top, crop.right, crop.bottom, crop.cropOn});
    panel->show();
    return panel;
}

// Called for each step of building a mask, and once with show false at the end. While it shows,
// busy_ makes the mouse handlers ignore input. The result is true in every case, so a mask is not
// broken off from here.
bool TProductEditor::ShowMaskProgress(int position, int maximum, bool show)
{
    busy_ = show;
    // The maximum goes first: QProgressBar ignores a value outside its present range.
    progress_->setMaximum(maximum);
    progress_->setValue(position);
    if (Page)
        busyPanel_->move(Page->width / 2 - busyPanel_->width() / 2, Page->height / 2 - busyPanel_->height() / 2);
    busyPanel_->setVisible(show);
    if (show) {
        busyPanel_->raise();
        // The GUI thread is busy building the mask: the panel is drawn at once.
        busyPanel_->repaint();
    }
    return true;
}

void TProductEditor::SetGrowBoxStyle(bool rubberBand)
{
    growBoxRubberBand_ = rubberBand;
    growBox_->update();
}

void TProductEditor::SetGrowBoxRect(const QRect& rect)
{
    growBox_->setGeometry(rect);
    // The mask is in the box's own coordinates, so it starts at 0, 0, and it must be made again
    // for each new size. Only the one-pixel frame stays visible.
    ApplyWindowRegion(*growBox_, FrameRegion(QRect(QPoint(0, 0), rect.size())));
    growBox_->update();
}

// Draws one ruler: the pointer's mark, the base line, the ticks and the numbers. Size is the
// ruler's thickness and length its extent along the page.
void TProductEditor::PaintRuler(bool top, QPainter& p)
{
    QWidget* ruler = top ? rulerTop_ : rulerLeft_;
    QFont small(QStringLiteral("Small Fonts"));
    small.setPixelSize(9);
    p.setFont(small);
    const int size = top ? ruler->height() : ruler->width();
    const int length = top ? ruler->width() : ruler->height();
    // The ruler counts page pixels from the page's left or top edge wherever it has scrolled to.
    const int origin = top ? surface_->x() : surface_->y() - kRulerSize;
    p.setPen(Qt::gray);
    if (top)
        p.drawLine(origin + pointerX_, 0, origin + pointerX_, size);
    else
        p.drawLine(0, origin + pointerY_, size, origin + pointerY_);
    p.setPen(Qt::black);
    if (top)
        p.drawLine(0, size - 1, length, size - 1);
    else
        p.drawLine(size - 1, 0, size - 1, length);
    const int textHeight = p.fontMetrics().height();
    // The count starts at the page's edge, so ticks scrolled out of sight come out negative and
    // are skipped. With the page scrolled by 100, the tick for 100 stands at 0.
    for (int n = 0; n + origin < length; n += 5) {
        const int at = n + origin;
        if (at < 0)
            continue;
        // Ticks stand every 5 pixels, longer at 25 and longest at 50. On a ruler 24 thick they are
        // 6, 12 and 14 pixels long.
        int tick = size / 4;
        if (n % 50 == 0)
            tick = size * 2 / 3 - 2;
        else if (n % 25 == 0)
            tick = size / 2;
        if (top) {
            p.drawLine(at, size - 1, at, size - 1 - tick);
            if (n % 50 == 0)
                p.drawText(at - 2 + 3, textHeight - 2, QString::number(n));
        } else {
            p.drawLine(size - 1, at, size - 1 - tick, at);
            if (n % 50 == 0) {
                const QString digits = QString::number(n);
                int y = at - 2;
                // The side ruler is too narrow for whole numbers, so the digits stand one below
                // the other: 150 is written as 1, 5 and 0 downwards.
                for (QChar d : digits) {
                    p.drawText(0, y + textHeight - 2, QString(d));
                    y += textHeight - 2;
                }
            }
        }
    }
}

// Gives the text a label shows in the designer: real text for a text item, the start of the file
// for a text file, and filler for a feed.
QString TProductEditor::DesignerItemText(const tDisplayItem& item, const tTextMovement& movement)
{
    static const QString filler =
        QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore.");
    switch (item.GetItemType()) {
    case itText:
        return item.GetText();
    case itTextFile: {
        const QString media = MediaFolder();
        const QString path = platform::ResolveFileName(media, item.GetMediaFileName());
        // A missing file gives an empty text, so the label still shows the file's name.
        const QString text = path.isEmpty() || !QFileInfo::exists(path) ? QString() : LoadTextFileWide(path);
        return QStringLiteral("File: ") + item.GetMediaFileName() + QStringLiteral(" as follows: ") + text.left(128) +
               QStringLiteral("...");
    }
    case itTextSource: {
        const tExternalSource source = item.GetExternalSource();
        // Named by the feed client when there is one; only without one by the feed's id.
        const bool named = FeedName || FeedSource();
        QString text = !named ? QStringLiteral("RSS Feed ID: ") + QString::number(source.feedId)
                       : FeedName ? QStringLiteral("RSS Feed: ") + FeedName(source.feedId)
                                  : QStringLiteral("RSS Feed: ") + feedSource_->SurfaceFeedName(source.feedId);
        text += QStringLiteral(" - Showing ");
        // The surface shows where the stories will go, never a real story.
        const QString n = QString::number(qint64(source.storySelector) + 1);
        // Crawling text shows all stories, so the option below does not matter. Directions below 2
        // get one line; the others get four paragraphs with blank lines between them.
        if (movement.crawlOn) {
            text += QStringLiteral(" All Stories - ");
            if (movement.direction < 2)
                text += filler;
            else
                text += filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\n") + filler;
            return text;
        }
        switch (source.option) {
        case 0: return text + QStringLiteral("Story Title (") + n + QStringLiteral(") - Lorem ipsum dolor sit amet");
        case 1: return text + QStringLiteral("Story Content (") + n + QStringLiteral(") - ") + filler;
        case 2: return text + QStringLiteral("Media Description (") + n + QStringLiteral(") - ") + filler;
        case 4: return text + QStringLiteral("Story URL (") + n + QStringLiteral(") http://www.example.com/news/story.html");
        case 5: return text + QStringLiteral("Story Published Date (") + n + u')';
        case 6: return text + QStringLiteral("Story Published Time (") + n + u')';
        case 7: return text + QStringLiteral("Story Published Date & Time (") + n + u')';
        // An option without a case of its own ends after the word "Showing".
        default: return text;
        }
    }
    default:
        return {};
    }
}
