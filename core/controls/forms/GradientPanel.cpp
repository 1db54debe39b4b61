#include "core/controls/forms/GradientPanel.h"

#include "platform/win/MulDiv.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using namespace platform;

namespace {

int Red(uint32_t c) { return c & 0xFF; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return (c >> 16) & 0xFF; }

QColor Lerp(uint32_t c1, uint32_t c2, int step, int steps)
{
    // The system's gradient fill interpolates 16-bit channels (8-bit values shifted left by 8)
    // and keeps the high byte.
    auto ch = [&](int a, int b) { return ((a << 8) + ((b - a) << 8) * step / steps) >> 8; };
    return QColor(ch(Red(c1), Red(c2)), ch(Green(c1), Green(c2)), ch(Blue(c1), Blue(c2)));
}

void FillBands(QPainter& dc, int x, int y, int width, int height, TColor colour1, TColor colour2, bool vertical)
{
    if (width <= 0 || height <= 0)
        return;
    const uint32_t c1 = ColorToRGB(colour1), c2 = ColorToRGB(colour2);
    const int steps = vertical ? height : width;
    for (int i = 0; i < steps; ++i) {
        const QColor c = Lerp(c1, c2, i, steps);
        if (vertical)
            dc.fillRect(x, y + i, width, 1, c);
        else
            dc.fillRect(x + i, y, 1, height, c);
    }
}

}  // namespace

TColor BlendColors(TColor colour1, TColor colour2, int amount)
{
    const uint32_t c1 = ColorToRGB(colour1), c2 = ColorToRGB(colour2);
    auto ch = [&](int a, int b) { return win::MulDiv(a, 255 - amount, 255) + win::MulDiv(b, amount, 255); };
    return RGB(ch(Red(c1), Red(c2)), ch(Green(c1), Green(c2)), ch(Blue(c1), Blue(c2)));
}

void GradientFillVertical(QPainter& dc, int x, int y, int width, int height, TColor colour1, TColor colour2)
{
    FillBands(dc, x, y, width, height, colour1, colour2, true);
}

void GradientFillHorizontal(QPainter& dc, int x, int y, int width, int height, TColor colour1, TColor colour2)
{
    FillBands(dc, x, y, width, height, colour1, colour2, false);
}

void GradientFillElliptical(QPainter& dc, int x, int y, int width, int height, TColor centre, TColor rim)
{
    const int cx = x + width / 2, cy = y + height / 2;
    const int rx = width / 2, ry = height / 2;
    if (rx <= 0 || ry <= 0)
        return;
    // 90 rim points every 4 degrees, fractions cut off, shaded from the centre outwards.
    QPolygonF outline;
    for (int i = 1; i <= 90; ++i) {
        const double a = i * 4.0 * M_PI / 180.0;
        outline << QPointF(cx + std::trunc(std::cos(a) * rx), cy + std::trunc(std::sin(a) * ry));
    }
    QRadialGradient g(QPointF(0, 0), 1.0);
    g.setColorAt(0, ToQColor(centre));
    g.setColorAt(1, ToQColor(rim));
    dc.save();
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    dc.setClipPath(path, Qt::IntersectClip);
    dc.translate(cx, cy);
    dc.scale(rx, ry);
    dc.fillRect(QRectF(-1.0, -1.0, 2.0, 2.0), g);
    dc.restore();
}

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent)
{
    // The panel paints every pixel itself; nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::SetColor(TColor colour) { color_ = colour; update(); }
void TGradientPanel::SetColor2(TColor colour) { color2_ = colour; update(); }
void TGradientPanel::SetVertical(bool vertical) { vertical_ = vertical; update(); }
void TGradientPanel::SetCaption(const QString& caption) { caption_ = caption; update(); }
void TGradientPanel::SetAlignment(TAlignment alignment) { alignment_ = alignment; update(); }
void TGradientPanel::SetBevelOuter(TBevelCut cut) { bevelOuter_ = cut; update(); }
void TGradientPanel::SetBevelInner(TBevelCut cut) { bevelInner_ = cut; update(); }
void TGradientPanel::SetBevelWidth(int width) { bevelWidth_ = width; update(); }
void TGradientPanel::SetBorderWidth(int width) { borderWidth_ = width; update(); }

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        const QColor light = ToQColor(clBtnHighlight), dark = ToQColor(clBtnShadow);
        const QColor topLeft = cut == bvRaised ? light : dark;
        const QColor bottomRight = cut == bvRaised ? dark : light;
        for (int i = 0; i < bevelWidth_; ++i) {
            p.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
            p.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
            p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
            p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
            r.adjust(1, 1, -1, -1);
        }
    };
    bevel(bevelOuter_);
    if (borderWidth_ > 0) {
        const QColor c = ToQColor(color_);
        const QRect outer = r;
        r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
        QRegion frame = QRegion(outer).subtracted(QRegion(r));
        for (const QRect& part : frame)
            p.fillRect(part, c);
    }
    bevel(bevelInner_);
    if (vertical_)
        GradientFillVertical(p, r.x(), r.y(), r.width(), r.height(), color_, color2_);
    else
        GradientFillHorizontal(p, r.x(), r.y(), r.width(), r.height(), color_, color2_);
    if (!caption_.isEmpty()) {
        // One line, in a band of the height of "W" centred in what is left.
        const int lineHeight = QFontMetrics(font()).boundingRect(QStringLiteral("W")).height();
        QRect band(r.left(), r.top() + (r.height() - lineHeight) / 2, r.width(), lineHeight);
        int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;
        flags |= alignment_ == taLeftJustify ? Qt::AlignLeft : alignment_ == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(band, flags, caption_);
    }
}
