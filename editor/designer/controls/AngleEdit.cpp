/*
 * Draws a dial with a needle beside a spin box, both showing one angle in whole degrees. The spin
 * box holds the value: the mouse handlers turn a position into an angle and set it there, and its
 * change signal leads to ValueChange, which repaints the dial and, outside a drag or with
 * AngleTracking on, queues OnChange. A press inside the dial starts a drag and the release ends
 * it; dragging_ also picks the needle colour.
 */
#include "editor/designer/controls/AngleEdit.h"

#include "core/controls/forms/GradientPanel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <numbers>

using platform::TColor;

namespace {

// Halves go to the even neighbour, as the rest of the editor rounds.
int RoundEven(double value)
{
    return int(std::nearbyint(value));
}

}  // namespace

TAngleEdit::TAngleEdit(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    spin_ = new QSpinBox(this);
    spin_->setRange(0, 359);
    spin_->setFixedWidth(kSpinWidth);
    if (auto* edit = spin_->findChild<QLineEdit*>())
        edit->setMaxLength(3);
    spin_->setCursor(Qt::ArrowCursor);
    connect(spin_, &QSpinBox::valueChanged, this, [this] { ValueChange(); });
    resize(150, 60);
    // The resize event of a widget not yet shown comes only later, so the spin box is placed here
    // too.
    LayoutSpin();
}

int TAngleEdit::Angle() const
{
    return spin_->value();
}

// The spin box clamps to 0..359, so 400 becomes 359. A changed value runs ValueChange, so an angle
// set from code is reported too.
void TAngleEdit::SetAngle(int angle)
{
    spin_->setValue(angle);
}

void TAngleEdit::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TAngleEdit::SetBevel(tBevel bevel)
{
    bevel_ = bevel;
    update();
}

void TAngleEdit::SetColour(TColor& field, TColor colour)
{
    field = colour;
    update();
}

void TAngleEdit::SetFaceColor(TColor colour)
{
    SetColour(faceColor_, colour);
}

void TAngleEdit::SetFaceOutlineColor(TColor colour)
{
    SetColour(faceOutlineColor_, colour);
}

void TAngleEdit::SetNeedleColor(TColor colour)
{
    SetColour(needleColor_, colour);
}

void TAngleEdit::SetActiveNeedleColor(TColor colour)
{
    SetColour(activeNeedleColor_, colour);
}

// Centres the dial in the width left of the spin box, less 30 pixels. At the default height of 60
// the bottom is 58 and the centre lies at y 29; a very narrow widget gives a negative x.
QPoint TAngleEdit::DialCentre() const
{
    const int right = width() - spin_->width() - 30;
    const int bottom = height() - 2;
    return QPoint(right / 2, bottom / 2);
}

int TAngleEdit::DialRadius() const
{
    const QPoint c = DialCentre();
    return std::min(c.x(), c.y());
}

std::optional<int> TAngleEdit::AngleAt(QPointF at) const
{
    const QPoint c = DialCentre();
    const double dx = at.x() - c.x();
    const double dy = at.y() - c.y();
    if (dx == 0)
        return std::nullopt;
    // The y axis points down, so angles grow clockwise from the right. For dx 10 and dy -10 atan2
    // gives -45, which the loop turns into 315.
    int a = RoundEven(std::atan2(dy, dx) * 180 / std::numbers::pi);
    while (a < 0)
        a += 360;
    return a % 360;
}

void TAngleEdit::SetAngleFrom(QPointF at)
{
    const std::optional<int> a = AngleAt(at);
    if (a && *a != spin_->value())
        spin_->setValue(*a);  // runs the value change
}

void TAngleEdit::ValueChange()
{
    update();
    if (!dragging_ || AngleTracking)
        PostChange();
}

// With this as the context object, a queued call is dropped if the widget is destroyed before it
// runs.
void TAngleEdit::PostChange()
{
    // Reported from the event loop, never from inside the handler that made the change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnChange)
                OnChange(*this);
        },
        Qt::QueuedConnection);
}

void TAngleEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    const QPoint c = DialCentre();
    const double dx = at.x() - c.x(), dy = at.y() - c.y();
    if (RoundEven(std::sqrt(dx * dx + dy * dy)) > DialRadius())
        return;
    // The flag is set before the angle so that the resulting change is treated as part of the
    // drag. ValueChange then runs even if the angle stayed, to repaint the needle in its active
    // colour.
    dragging_ = true;
    dragStartAngle_ = Angle();
    SetAngleFrom(at);
    ValueChange();
}

void TAngleEdit::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (dragging_) {
        // A drag goes on outside the dial; the distance matters only for the press and the hover
        // cursor.
        SetAngleFrom(at);
        return;
    }
    const QPoint c = DialCentre();
    const double dx = at.x() - c.x(), dy = at.y() - c.y();
    setCursor(RoundEven(std::sqrt(dx * dx + dy * dy)) <= DialRadius() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TAngleEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    SetAngleFrom(event->position());
    // Cleared before ValueChange, which would otherwise report nothing with AngleTracking off.
    dragging_ = false;
    if (Angle() != dragStartAngle_)
        PostChange();
    ValueChange();
}

void TAngleEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutSpin();
}

void TAngleEdit::LayoutSpin()
{
    spin_->move(width() - spin_->width() - spin_->y(), spin_->y());
    spin_->move(spin_->x(), height() / 2 - spin_->height() / 2);
    update();
}

void TAngleEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = width(), h = height();
    if (bevel_ == tBevel::Lowered || bevel_ == tBevel::Raised) {
        const QColor dark = platform::ToQColor(platform::clBtnShadow);
        const QColor light = platform::ToQColor(platform::clBtnHighlight);
        const QColor topLeft = bevel_ == tBevel::Lowered ? dark : light;
        const QColor bottomRight = bevel_ == tBevel::Lowered ? light : dark;
        p.setPen(topLeft);
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(0, 0, 0, h - 1);
        p.setPen(bottomRight);
        p.drawLine(0, h - 1, w - 1, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
    }
    const QPoint c = DialCentre();
    const int r = DialRadius();
    // The radii step inward: with r 29 the face is 26 and the needle 21. In a tiny widget they
    // fall to zero or below, and the checks then skip drawing them.
    const int face = r - 3;
    if (face > 0) {
        GradientFillElliptical(p, c.x() - face, c.y() - face, 2 * face, 2 * face, faceColor_,
                               BlendColors(faceOutlineColor_, platform::clBtnFace, 128));
    }
    QPen pen(platform::ToQColor(faceOutlineColor_), 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    if (face > 0)
        p.drawEllipse(c, face, face);
    const double a = Angle() * std::numbers::pi / 180;
    const int needle = r - 8;
    pen.setColor(platform::ToQColor(dragging_ ? activeNeedleColor_ : needleColor_));
    p.setPen(pen);
    // A positive sine goes down the screen, matching AngleAt: at 90 degrees the needle ends
    // straight below the centre.
    if (needle > 0)
        p.drawLine(c, QPoint(c.x() + RoundEven(needle * std::cos(a)), c.y() + RoundEven(needle * std::sin(a))));
    pen.setColor(platform::ToQColor(faceOutlineColor_));
    p.setPen(pen);
    p.drawEllipse(c, 3, 3);
    if (!caption_.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, 2, w, h - 2), Qt::AlignRight | Qt::AlignTop, caption_);
    }
}
