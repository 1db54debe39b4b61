/*
 * Lets the user crop a picture by four margins, typed into spin boxes or dragged as a rectangle
 * with eight handles. The spin boxes hold the margins in picture pixels and are the one place they
 * are kept; the picture and crop rectangles are worked out from them, the zoom and the view size.
 * Execute loads the picture, fits it into the view, runs the dialog and hands the margins back on
 * OK. After a margin change RenderShadedPicture must rebuild the shaded copy and the rectangles
 * before the view is painted. Typing does this after a short pause, dragging at once.
 */
#include "editor/designer/dialogs/frmCropping.h"

#include "core/controls/items/TransparentImagePanel.h"
#include "core/model/items/DisplayItem.h"
#include "platform/imaging/GifDecoder.h"
#include "platform/imaging/Jpeg.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Half the side of a handle in view pixels. Painting and hit testing both use it, so the 8 by 8
// square that is seen is the one that reacts, at any zoom.
constexpr int kGripHalf = 4;
// Each spin box change starts this wait afresh, so shading, which walks over the whole picture,
// runs once after a burst of typing.
constexpr int kCropDelayMs = 200;

// Nearest integer, halves to even.
int RoundEven(double v)
{
    // Follows the current floating-point rounding mode, which by default sends 2.5 to 2 and 3.5 to
    // 4.
    return int(std::nearbyint(v));
}

// The first frame of a GIF as the file stores it, on its logical screen, with the transparent
// pixels in their own palette colour.
QImage FirstGifFrame(const QByteArray& data)
{
    // Only the first frame is decoded: an animation of thousands of frames costs one picture.
    platform::GifIndex gif;
    platform::GifFrame frame;
    // The order counts: the frame can be decoded only with a filled index. A failure gives a null
    // image, which LoadPicture turns into false.
    if (!platform::IndexGif(data, gif) || gif.screen.isEmpty() || !platform::DecodeGifFrame(data, gif, 0, frame))
        return {};
    QImage screen(gif.screen, QImage::Format_RGB32);
    // The first frame may cover only a part of the logical screen; the rest keeps this colour.
    screen.fill(gif.backgroundColour);
    QImage pixels = frame.image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        // The cast holds because the image was converted to 32 bits a pixel. Pixels that are not
        // transparent are made fully opaque, so drawing them replaces the background and does not
        // blend with it.
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] = qAlpha(line[x]) == 0 ? frame.transparentColour : (line[x] | 0xFF000000);
    }
    QPainter(&screen).drawImage(frame.rect.topLeft(), pixels);
    return screen;
}

QSpinBox* MarginSpin(QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    // The spin box itself clamps what is set, so a margin read from it is never negative.
    spin->setRange(0, 32767);
    // Reports every keystroke and not just the finished number; the timer gathers them.
    spin->setKeyboardTracking(true);
    return spin;
}

}  // namespace

// The widgets are made without a parent and get one when their layout is attached to a widget,
// which then owns them.
TfrmCropping::TfrmCropping(QWidget* owner)
    : TVorlaneForm(owner),
      view_(new tCallbackPaintPanel(nullptr)),
      hBar_(new QScrollBar(Qt::Horizontal)),
      vBar_(new QScrollBar(Qt::Vertical)),
      spLeft_(MarginSpin(nullptr)),
      spTop_(MarginSpin(nullptr)),
      spRight_(MarginSpin(nullptr)),
      spBottom_(MarginSpin(nullptr)),
      timUpdate_(new QTimer(this)),
      zoomIn_(new QPushButton(QStringLiteral("Zoom in"))),
      zoomOut_(new QPushButton(QStringLiteral("Zoom out"))),
      zoom100_(new QPushButton(QStringLiteral("Zoom 100%"))),
      ok_(new QPushButton(QStringLiteral("&Ok"))),
      cancel_(new QPushButton(QStringLiteral("&Cancel")))
{
    setWindowTitle(QStringLiteral("Media Crop Editor"));
    SetHeaderCaption(QStringLiteral("Media Crop Editor"));
    SetPosition(poMainFormCenter);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto* sbox = new QWidget(Body());
    sbox->setObjectName(QStringLiteral("SBox1"));
    auto* grid = new QGridLayout(sbox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(view_, 0, 0);
    grid->addWidget(vBar_, 0, 1);
    grid->addWidget(hBar_, 1, 0);
    // Without tracking, moves would arrive only with a button held, and the cursor could not
    // change over the handles.
    view_->setMouseTracking(true);
    view_->installEventFilter(this);
    view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view_->SetPaintCallback([this](QPainter& canvas, int w, int h) { PaintView(canvas, w, h); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(zoomIn_);
    bar->addWidget(zoomOut_);
    bar->addWidget(zoom100_);
    bar->addSpacing(12);
    const std::pair<const char*, QSpinBox*> margins[] = {
        {"Left Edge:", spLeft_}, {"Top Edge:", spTop_}, {"Right Edge:", spRight_}, {"Bottom Edge:", spBottom_}};
    for (const auto& [caption, spin] : margins) {
        auto* label = new QLabel(QString::fromLatin1(caption));
        label->setBuddy(spin);
        bar->addWidget(label);
        bar->addWidget(spin);
        // Starting a running timer restarts it. While SetMargins writes, muted_ keeps the timer
        // out, because its callers render themselves.
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            if (!muted_)
                timUpdate_->start();
        });
    }
    bar->addStretch(1);
    bar->addWidget(ok_);
    bar->addWidget(cancel_);
    ok_->setDefault(true);

    auto* column = new QVBoxLayout(Body());
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(sbox, 1);
    column->addLayout(bar);

    timUpdate_->setInterval(kCropDelayMs);
    timUpdate_->setSingleShot(false);
    connect(timUpdate_, &QTimer::timeout, this, [this] {
        // The timer repeats, so it has to be stopped here or the picture would be shaded again
        // every 200 ms.
        timUpdate_->stop();
        RenderShadedPicture();
        view_->update();
    });
    connect(hBar_, &QScrollBar::valueChanged, view_, qOverload<>(&QWidget::update));
    connect(vBar_, &QScrollBar::valueChanged, view_, qOverload<>(&QWidget::update));
    connect(zoomIn_, &QPushButton::clicked, this, &TfrmCropping::ZoomIn);
    connect(zoomOut_, &QPushButton::clicked, this, &TfrmCropping::ZoomOut);
    connect(zoom100_, &QPushButton::clicked, this, &TfrmCropping::Zoom100);
    connect(ok_, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
    SetCancelButton(cancel_);
    resize(800, 600);
}

TfrmCropping::~TfrmCropping() = default;

bool TfrmCropping::LoadPicture(const QString& pictureFile)
{
    QFile file(pictureFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The kind is told by the content and not by the file extension; peek leaves the read position
    // alone.
    const QByteArray head = file.peek(6);
    file.close();
    QImage image;
    if (head.startsWith("GIF8"))
        image = FirstGifFrame(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    else
        image = platform::LoadPicture(pictureFile);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return false;
    // Drawn onto an opaque bitmap: a picture's transparent parts show as black.
    picture_ = QImage(image.size(), QImage::Format_RGB32);
    picture_.fill(Qt::black);
    QPainter(&picture_).drawImage(0, 0, image);
    // Shares its pixels with picture_ until one of them is written to.
    work_ = picture_;
    return true;
}

// Runs before the dialog is shown. The layouts are activated first because the zoom depends on the
// view's final size.
void TfrmCropping::Prepare(const tCrop& crop)
{
    SetMargins(crop.left, crop.top, crop.right, crop.bottom);
    // The view gets its size from the form's layout before anything is shown.
    if (layout())
        layout()->activate();
    if (Body()->layout())
        Body()->layout()->activate();
    const QSize view = view_->size();
    // A smaller picture stays at 1.0 and is not enlarged. With a view of 780 by 500, a picture of
    // 1600 by 1200 first gets 0.4875 for its width; that makes it 585 high, too much, so 500 /
    // 1200 applies and it shows as 667 by 500.
    zoom_ = 1.0;
    if (picture_.width() >= view.width() && picture_.width() > 0)
        zoom_ = double(view.width()) / picture_.width();
    // The whole picture fits the view at the start: its height too.
    if (RoundEven(picture_.height() * zoom_) > view.height() && picture_.height() > 0)
        zoom_ = double(view.height()) / picture_.height();
    ViewResized();
    RenderShadedPicture();
}

// Writes to crop only after OK; a picture that cannot be loaded and a cancelled dialog both leave
// it as it was.
bool TfrmCropping::Execute(const QString& pictureFile, tCrop& crop)
{
    if (!LoadPicture(pictureFile))
        return false;
    Prepare(crop);
    if (ShowModal() != mrOk)
        return false;
    crop.left = spLeft_->value();
    crop.top = spTop_->value();
    crop.right = spRight_->value();
    crop.bottom = spBottom_->value();
    return true;
}

void TfrmCropping::SetMargins(int left, int top, int right, int bottom)
{
    // The earlier state is put back, not simply false, so a call made while already muted does not
    // end the muting.
    const bool was = muted_;
    muted_ = true;
    spLeft_->setValue(left);
    spTop_->setValue(top);
    spRight_->setValue(right);
    spBottom_->setValue(bottom);
    muted_ = was;
}

// Both rectangles are in zoomed pixels before scrolling. With a view 800 wide and a picture of
// 1000 at zoom 0.5, the picture starts at 400 - 250 = 150. Margins of 100 left and 200 right put
// the crop from 200 to 550.
void TfrmCropping::UpdateGeometry()
{
    const int zw = RoundEven(picture_.width() * zoom_);
    const int zh = RoundEven(picture_.height() * zoom_);
    // A picture larger than the view starts at 0, and the scroll bars do the moving.
    const int left = std::max(0, view_->width() / 2 - zw / 2);
    const int top = std::max(0, view_->height() / 2 - zh / 2);
    pictureRect_ = QRect(left, top, zw, zh);
    const int cl = left + RoundEven(spLeft_->value() * zoom_);
    const int ct = top + RoundEven(spTop_->value() * zoom_);
    const int cr = left + zw - RoundEven(spRight_->value() * zoom_);
    const int cb = top + zh - RoundEven(spBottom_->value() * zoom_);
    cropRect_ = QRect(cl, ct, cr - cl, cb - ct);
}

void TfrmCropping::RenderShadedPicture()
{
    UpdateGeometry();
    // Starts from the untouched picture each time, otherwise the shading would add up with every
    // change. Writing through scanLine detaches the copy, so picture_ keeps its pixels.
    work_ = picture_.convertToFormat(QImage::Format_RGB32);
    const int w = work_.width();
    const int h = work_.height();
    const int left = spLeft_->value();
    const int top = spTop_->value();
    const int right = spRight_->value();
    const int bottom = spBottom_->value();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(work_.scanLine(y));
        const bool rowOut = y < top || y >= h - bottom;
        for (int x = 0; x < w; ++x) {
            if (!rowOut && x >= left && x < w - right)
                continue;
            const QRgb c = line[x];
            // Moves each channel halfway to white: 0 becomes 127, 100 becomes 177, and 255 stays.
            line[x] = qRgb((qRed(c) + 255) >> 1, (qGreen(c) + 255) >> 1, (qBlue(c) + 255) >> 1);
        }
    }
}

QPoint TfrmCropping::ScrollOffset() const
{
    return QPoint(hBar_->value(), vBar_->value());
}

// The handles are numbered row by row without the centre: 0 to 2 along the top, 3 and 4 at the
// sides, 5 to 7 along the bottom. The number must be in 0 to 7, as it indexes the tables; the
// result is in view coordinates.
QPoint TfrmCropping::GripAnchor(int grip) const
{
    const int l = cropRect_.left();
    const int t = cropRect_.top();
    // Left plus width, because QRect::right() is one less.
    const int r = cropRect_.left() + cropRect_.width();
    const int b = cropRect_.top() + cropRect_.height();
    const int mx = l + ((r - l) >> 1);
    const int my = t + ((b - t) >> 1);
    static constexpr int kColumn[8] = {0, 1, 2, 0, 2, 0, 1, 2};
    static constexpr int kRow[8] = {0, 0, 0, 1, 1, 2, 2, 2};
    const int xs[3] = {l, mx, r};
    const int ys[3] = {t, my, b};
    return QPoint(xs[kColumn[grip]], ys[kRow[grip]]) - ScrollOffset();
}

int TfrmCropping::GripAt(QPoint at) const
{
    // The handles come before the rectangle, since they overlap its edges and could not be grabbed
    // otherwise. Where handles overlap each other, the lower number wins.
    for (int grip = 0; grip < 8; ++grip) {
        const QPoint a = GripAnchor(grip);
        if (QRect(a.x() - kGripHalf, a.y() - kGripHalf, 2 * kGripHalf, 2 * kGripHalf).contains(at))
            return grip;
    }
    if (cropRect_.translated(-ScrollOffset()).contains(at))
        return kGripWhole;
    return kGripNone;
}

// The first eight cursors follow the numbering of GripAnchor and the ninth is for moving the
// whole; any other value gives the view its normal cursor back.
void TfrmCropping::ShowGripCursor(int grip)
{
    static constexpr Qt::CursorShape kCursors[9] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                    Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                                    Qt::SizeVerCursor,   Qt::SizeFDiagCursor, Qt::SizeAllCursor};
    if (grip < 0 || grip > 8)
        view_->unsetCursor();
    else
        view_->setCursor(kCursors[grip]);
}

void TfrmCropping::ViewMouseDown(QPoint at)
{
    const int grip = GripAt(at);
    if (grip == kGripNone)
        return;
    grip_ = grip;
    pressedAt_ = at;
    // The margins at the press are kept, as every move is reckoned from them. Rounding therefore
    // does not add up, and returning to the start point restores the old values.
    pressed_[0] = spLeft_->value();
    pressed_[1] = spTop_->value();
    pressed_[2] = spRight_->value();
    pressed_[3] = spBottom_->value();
    ShowGripCursor(grip);
}

void TfrmCropping::ViewMouseMove(QPoint at)
{
    // Keeps a move that arrives during another one from running inside it.
    if (moving_)
        return;
    moving_ = true;
    if (grip_ == kGripNone) {
        ShowGripCursor(GripAt(at));
        moving_ = false;
        return;
    }
    // Turns view pixels into picture pixels: at zoom 0.5, dragging by 30 changes a margin by 60.
    int dx = RoundEven((at.x() - pressedAt_.x()) / zoom_);
    int dy = RoundEven((at.y() - pressedAt_.y()) / zoom_);
    const int w = picture_.width();
    const int h = picture_.height();
    int left = spLeft_->value();
    int top = spTop_->value();
    int right = spRight_->value();
    int bottom = spBottom_->value();
    const int g = grip_;
    if (g == kGripWhole) {
        // The rectangle keeps its size and stops at the picture's edges.
        dx = std::clamp(dx, -pressed_[0], std::max(-pressed_[0], pressed_[2]));
        // What one margin gains the opposite one loses. With 10 at the top and 30 at the bottom,
        // dy is held to -10 to 30. The max keeps the upper limit from falling below the lower one,
        // which std::clamp requires.
        dy = std::clamp(dy, -pressed_[1], std::max(-pressed_[1], pressed_[3]));
        left = pressed_[0] + dx;
        top = pressed_[1] + dy;
        right = pressed_[2] - dx;
        bottom = pressed_[3] - dy;
    } else {
        // The corner handles 0, 2, 5 and 7 appear in one horizontal and one vertical group, so
        // they move two margins. In a picture 100 wide with 20 cut at the right, left stops at 79,
        // which leaves one column.
        if (g == 0 || g == 3 || g == 5) {
            left = std::max(0, pressed_[0] + dx);
            if (left >= w - right - 1)
                left = w - right - 1;
        }
        // The same picture with 30 cut at the left: from 69 on, right is set to 68.
        if (g == 2 || g == 4 || g == 7) {
            right = std::max(0, pressed_[2] - dx);
            if (left >= w - right - 1)
                right = w - left - 2;
        }
        if (g == 0 || g == 1 || g == 2) {
            top = std::max(0, pressed_[1] + dy);
            if (top >= h - bottom - 1)
                top = h - bottom - 1;
        }
        if (g == 5 || g == 6 || g == 7) {
            bottom = std::max(0, pressed_[3] - dy);
            if (top >= h - bottom - 1)
                bottom = h - top - 2;
        }
    }
    SetMargins(left, top, right, bottom);
    RenderShadedPicture();
    // repaint draws at once, whereas update would wait for the event loop; so the rectangle keeps
    // up with the mouse.
    view_->repaint();
    moving_ = false;
}

void TfrmCropping::ViewMouseUp(QPoint at)
{
    if (grip_ == kGripNone)
        return;
    // Takes in the release point while the grip is still set; without one, the move would only
    // change the cursor.
    ViewMouseMove(at);
    grip_ = kGripNone;
    RenderShadedPicture();
    view_->repaint();
}

// Zooming needs no new shading: the shaded copy is in picture pixels and is scaled when painted.
void TfrmCropping::ZoomIn()
{
    zoom_ *= 2;
    ViewResized();
}

void TfrmCropping::ZoomOut()
{
    zoom_ = std::max(kMinZoom, zoom_ / 2);
    ViewResized();
}

void TfrmCropping::Zoom100()
{
    zoom_ = 1.0;
    ViewResized();
}

// Needed after each change of zoom or view size. A zoomed width of 1000 in a view of 800 gives a
// scroll range of 0 to 200, a page step of 200 and a single step of 50.
void TfrmCropping::ViewResized()
{
    const int zw = RoundEven(picture_.width() * zoom_);
    const int zh = RoundEven(picture_.height() * zoom_);
    const std::pair<QScrollBar*, std::pair<int, int>> bars[] = {{hBar_, {zw, view_->width()}},
                                                                {vBar_, {zh, view_->height()}}};
    for (const auto& [bar, sizes] : bars) {
        const auto [zoomed, viewSize] = sizes;
        if (zoomed > viewSize) {
            bar->setPageStep(viewSize >> 2);
            // Keeps the arrows working in a view of less than 16 pixels, where the shift gives 0.
            bar->setSingleStep(std::max(1, viewSize >> 4));
            bar->setRange(0, zoomed - viewSize);
            bar->setEnabled(true);
        } else {
            // A picture that fits must not stay scrolled, as ScrollOffset reads the bar even when
            // it is disabled.
            bar->setRange(0, 0);
            bar->setValue(0);
            bar->setEnabled(false);
        }
    }
    UpdateGeometry();
    view_->update();
}

void TfrmCropping::PaintView(QPainter& canvas, int width, int height)
{
    // Made anew only when the size differs, and at least 1 by 1, because a painter cannot work on
    // a null image.
    if (backBuffer_.size() != QSize(width, height))
        backBuffer_ = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    backBuffer_.fill(palette().color(QPalette::Button));
    {
        // The block ends this painter before the buffer is drawn to the canvas, so the view
        // receives the finished picture in one step.
        QPainter p(&backBuffer_);
        const QPoint scroll = ScrollOffset();
        if (!work_.isNull())
            p.drawImage(pictureRect_.translated(-scroll), work_);
        const QRect crop = cropRect_.translated(-scroll);
        // White combined by XOR inverts what lies beneath, so the frame is white on black and
        // black on white.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 0));
        p.setBrush(Qt::NoBrush);
        // An outline drawn by a pen reaches one pixel beyond the width and height; the adjustment
        // keeps it inside the crop.
        p.drawRect(crop.adjusted(0, 0, -1, -1));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (int grip = 0; grip < 8; ++grip) {
            const QPoint a = GripAnchor(grip);
            p.fillRect(QRect(a.x() - kGripHalf, a.y() - kGripHalf, 2 * kGripHalf, 2 * kGripHalf), Qt::white);
        }
    }
    canvas.drawImage(0, 0, backBuffer_);
}

// Mouse events of the view end here, those of other buttons without effect. A resize is passed on
// after the scroll bars and rectangles have been renewed, so the view still handles it too.
bool TfrmCropping::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                ViewMouseDown(e->position().toPoint());
            return true;
        }
        case QEvent::MouseMove:
            ViewMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                ViewMouseUp(e->position().toPoint());
            return true;
        }
        case QEvent::Resize:
            ViewResized();
            break;
        default:
            break;
        }
    }
    return TVorlaneForm::eventFilter(watched, event);
}
