/*
 * Runs a modal dialog that samples colours from a picture. Execute loads the file, flattens it
 * onto white into bitmap_, sizes and places the window, then blocks in exec(). Meanwhile the
 * picture widget paints bitmap_ stretched and forwards pointer moves to PictureMouseMove, which
 * maps the place back to a bitmap pixel and keeps its colour in chosen_. A left press accepts the
 * dialog, and Execute then copies chosen_ to the caller.
 */
#include "editor/designer/dialogs/Colourpicker.h"

#include "core/controls/forms/DialogPlacement.h"

#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The picture, stretched over the whole window; the pointer's moves and presses go to the picker.
class tPickerPicture : public QWidget {
public:
    explicit tPickerPicture(TTransColorPicker* picker) : QWidget(picker), picker_(picker)
    {
        // Without tracking, moves would arrive only while a button is held, and no sample would
        // show before the click.
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(rect(), picker_->Bitmap());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        picker_->PictureMouseMove(at.x(), at.y());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            picker_->accept();
    }

private:
    TTransColorPicker* picker_;
};

}  // namespace

QCursor DropperCursor()
{
    // Drawn rather than loaded: a pipette pointing down to the left, its tip the hot spot.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath body;
        body.moveTo(1, 30);
        body.lineTo(3, 24);
        body.lineTo(17, 10);
        body.lineTo(21, 14);
        body.lineTo(7, 28);
        body.closeSubpath();
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(Qt::white);
        painter.drawPath(body);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(18, 3, 10, 10));
        painter.drawLine(QPointF(15, 9), QPointF(22, 16));
    }
    return QCursor(pixmap, 1, 30);
}

tPickerGeometry PickerGeometry(QSize picture, QSize screen)
{
    int width = picture.width();
    int height = picture.height();
    // A picture 4000 wide on a screen 1280 wide goes to 2000, then 1000, under the limit of 1180.
    // The test for more than 0 ends the loop on a screen narrower than 100, where the limit is
    // negative and 0 would still exceed it.
    while (width > screen.width() - 100 && width > 0) {
        width /= 2;
        height /= 2;
    }
    while (height > screen.height() - 100 && height > 0) {
        width /= 2;
        height /= 2;
    }
    width = std::max(width, 100);
    height = std::max(height, 50);
    tPickerGeometry g;
    g.client = QSize(width, height);
    g.minimum = QSize(std::max(width / 4, 100), std::max(height / 4, 80));
    g.maximum = picture;
    return g;
}

TTransColorPicker::TTransColorPicker(QWidget* owner)
    : QDialog(owner), img_(new tPickerPicture(this)), colOver_(new QFrame(this))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    const QCursor dropper = DropperCursor();
    setCursor(dropper);
    img_->setCursor(dropper);
    colOver_->setCursor(dropper);
    colOver_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    colOver_->setLineWidth(1);
    colOver_->setAutoFillBackground(true);
    colOver_->resize(20, 20);
    colOver_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(img_);
}

bool TTransColorPicker::Execute(const QString& caption, const QString& pictureFile, platform::COLORREF& colour)
{
    setWindowTitle(caption);
    QImageReader reader(pictureFile);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    bitmap_ = QImage(picture.size(), QImage::Format_RGB888);
    bitmap_.fill(Qt::white);
    {
        QPainter painter(&bitmap_);
        painter.drawImage(0, 0, picture);
    }
    // An accept before any pointer move hands the caller's own colour back.
    chosen_ = colour;

    QSize screen(1280, 1024);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->size();
    const tPickerGeometry g = PickerGeometry(bitmap_.size(), screen);
    // The limits never shut out the first size itself.
    setMinimumSize(g.minimum.boundedTo(g.client));
    // A 60 x 30 picture gets a 100 x 50 client but limits of 100 x 80 and 60 x 30; both become 100
    // x 50 here.
    setMaximumSize(g.maximum.expandedTo(g.client));
    resize(g.client);
    // Centred on the main form, and whole on its screen.
    PlaceDialog(this, poMainFormCenter);
    if (exec() != QDialog::Accepted)
        return false;
    colour = chosen_;
    return true;
}

void TTransColorPicker::PictureMouseMove(int x, int y)
{
    const int cw = img_->width();
    const int ch = img_->height();
    if (bitmap_.isNull() || cw <= 0 || ch <= 0)
        return;
    colOver_->show();
    colOver_->raise();
    // In a 1000 wide view of a 4000 wide bitmap, x 250 reads column 1000. The clamp covers places
    // outside the view, such as x equal to cw, which would read one past the last column.
    const int px = std::clamp(int(std::trunc(double(bitmap_.width()) * x / cw)), 0, bitmap_.width() - 1);
    const int py = std::clamp(int(std::trunc(double(bitmap_.height()) * y / ch)), 0, bitmap_.height() - 1);
    const QRgb rgb = bitmap_.pixel(px, py);
    chosen_ = platform::RgbToColorRef(rgb);
    QPalette palette = colOver_->palette();
    palette.setColor(QPalette::Window, QColor(rgb));
    colOver_->setPalette(palette);
    const int w = colOver_->width();
    // The 20 wide sample goes 32 right of the pointer while it fits: in a width of 400, x 300
    // gives 332, but x 350 gives 325, on the left.
    const int left = x + w + 32 < cw ? x + 32 : x - (w + 5);
    const int top = y - 32 < 0 ? y + 5 : y - 32;
    colOver_->move(img_->mapTo(this, QPoint(left, top)));
}

void TTransColorPicker::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // After a resize the old place shows a different pixel; the next move brings the sample back.
    colOver_->hide();
}
