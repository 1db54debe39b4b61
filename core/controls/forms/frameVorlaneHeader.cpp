/*
 * Composes the dialog header into an off-screen image and copies that image to the widget when it
 * paints. Changes of caption, style or size all lead to Render(), which redraws the whole buffer
 * and schedules a repaint, so paintEvent() does no layout of its own.
 */
#include "core/controls/forms/frameVorlaneHeader.h"

#include "core/controls/forms/BitmapResources.h"

#include <QLabel>
#include <QPainter>

using namespace platform;

TframeVorlane::TframeVorlane(QWidget* owner, int headerStyle)
    : QWidget(owner), imgMoo_(new QLabel(this))
{
    resize(443, 50);
    setFixedHeight(50);
    setAutoFillBackground(false);
    // Qt no longer clears the background, so paintEvent() must cover every pixel; the buffer does,
    // being rendered at the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    left_ = LoadBitmapResource(QStringLiteral("HEADER_LEFT"));
    middle_ = LoadBitmapResource(QStringLiteral("HEADER_MIDDLE"));
    SetStyle(headerStyle);
    imgMoo_->setGeometry(0, 0, left_.width(), height());
}

void TframeVorlane::SetCaption(const QString& text)
{
    caption_ = text;
    Render();
}

void TframeVorlane::SetStyle(int style)
{
    // Style 2 keeps the current right piece and picture; TVorlaneForm hides the header for it.
    if (style == 2)
        return;
    right_ = LoadBitmapResource(style == 1 ? QStringLiteral("HEADERCORVALOGO") : QStringLiteral("HEADER_RIGHT"));
    Render();
    imgMoo_->setGeometry(0, 0, left_.width(), height());
}

void TframeVorlane::resizeEvent(QResizeEvent*)
{
    FrameResize();
}

void TframeVorlane::FrameResize()
{
    Render();
}

void TframeVorlane::Render()
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    buffer_ = QImage(w, h, QImage::Format_RGB32);
    buffer_.fill(ToQColor(backgroundColor_));
    QPainter p(&buffer_);
    int middleStart;
    // With w 300, left 200 and right 150, the left piece starts at -50 and ends at 150, where the
    // right one begins, leaving no width for the middle.
    if (w < left_.width() + right_.width()) {
        // Too narrow for both: the right piece stays whole and the left one slides out to the left.
        p.drawImage(w - left_.width() - right_.width(), 0, left_);
        middleStart = std::max(w - right_.width(), -left_.width());
    } else {
        p.drawImage(0, 0, left_);
        middleStart = left_.width();
    }
    const int middleEnd = buffer_.width() - right_.width();
    p.drawImage(middleEnd, 0, right_);
    if (middleEnd >= middleStart && !middle_.isNull())
        p.drawImage(QRect(middleStart, 0, middleEnd - middleStart, middle_.height()), middle_);

    QFont font(QStringLiteral("Arial"), 16, QFont::Bold);
    p.setFont(font);
    const QRect textRect(leftMargin_, 0, w - rightMargin_ - leftMargin_, h);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // The shadow goes first, so that the caption covers it where they overlap.
    p.setPen(ToQColor(shadowColor_));
    p.drawText(textRect.translated(2, 2), flags, caption_);
    p.setPen(ToQColor(textColor_));
    p.drawText(textRect, flags, caption_);
    p.fillRect(0, h - 1, w, 1, Qt::black);
    p.end();
    update();
}

void TframeVorlane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}
