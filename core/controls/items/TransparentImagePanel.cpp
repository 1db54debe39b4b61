#include "core/controls/items/TransparentImagePanel.h"

#include "platform/imaging/Jpeg.h"

#include <QPaintEvent>
#include <QPainter>

tTransparentImagePanel::tTransparentImagePanel(QWidget* owner, std::unique_ptr<QImage> picture, bool paintOnErase,
                                               bool buffered)
    : QWidget(owner),
      picture_(picture ? std::move(picture) : std::make_unique<QImage>()),
      paintOnErase_(paintOnErase)
{
    // Every pixel is painted by the panel, so Qt never clears it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    if (buffered)
        backBuffer_ = std::make_unique<QImage>();
}

tTransparentImagePanel::~tTransparentImagePanel() = default;

void tTransparentImagePanel::SetGraphic(const QImage& graphic)
{
    *picture_ = graphic.convertToFormat(QImage::Format_RGB32);
    stretch_ = true;
    update();
}

void tTransparentImagePanel::SetGraphicCentred(const QImage& graphic)
{
    SetGraphic(graphic);
    stretch_ = false;
    update();
}

void tTransparentImagePanel::LoadFromFile(const QString& fileName)
{
    stretch_ = true;
    const QImage loaded = platform::LoadPicture(fileName);
    *picture_ = loaded.isNull() ? QImage() : loaded.convertToFormat(QImage::Format_RGB32);
    update();
}

void tTransparentImagePanel::SetCropping(const tCropRecord& crop)
{
    crop_ = crop;
    repaint();
}

void tTransparentImagePanel::PaintPicture(QPainter& p, const QSize& client) const
{
    const QImage& pic = *picture_;
    const QRect all(QPoint(0, 0), client);
    if (pic.width() <= 0 || pic.height() <= 0) {
        p.fillRect(all, Qt::black);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (stretch_) {
        // A picture of exactly the panel's size is drawn as it is, crop or not.
        if (pic.size() == client) {
            p.drawImage(0, 0, pic);
        } else {
            const QRect source(crop_.left, crop_.top, pic.width() - crop_.left - crop_.right,
                               pic.height() - crop_.top - crop_.bottom);
            p.drawImage(all, pic, source);
        }
        return;
    }
    const int w = client.width(), h = client.height();
    const int x = w / 2 - pic.width() / 2;
    const int y = h / 2 - pic.height() / 2;
    const QRect placed(x, y, pic.width(), pic.height());
    for (const QRect& band : QRegion(all) - QRegion(placed))
        p.fillRect(band, Qt::black);
    p.setPen(QColor(192, 192, 192));
    p.drawLine(0, 0, w, h);
    p.drawLine(w, 0, 0, h);
    p.drawImage(x, y, pic);
}

void tTransparentImagePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (backBuffer_ && picture_->width() > 0 && picture_->height() > 0 && stretch_) {
        if (backBuffer_->size() != size())
            *backBuffer_ = QImage(size(), QImage::Format_RGB32);
        {
            QPainter b(backBuffer_.get());
            PaintPicture(b, size());
        }
        p.drawImage(0, 0, *backBuffer_);
        return;
    }
    PaintPicture(p, size());
}

tCallbackPaintPanel::tCallbackPaintPanel(QWidget* owner) : QWidget(owner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void tCallbackPaintPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The owner's drawing must never take the event loop down with it.
    try {
        if (erase_)
            erase_(p, width(), height());
        if (paint_)
            paint_(p, width(), height());
    } catch (...) {
    }
}
