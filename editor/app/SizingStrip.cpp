#include "editor/app/SizingStrip.h"

#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

tSizingStrip::tSizingStrip(QWidget* window, Qt::Edge edge, QWidget* parent) : QWidget(parent), window_(window), edge_(edge)
{
    setCursor(Qt::SizeVerCursor);
}

QRect tSizingStrip::Sized(const QRect& start, int dy) const
{
    const int lowest = window_->minimumHeight(), highest = window_->maximumHeight();
    QRect r = start;
    if (edge_ == Qt::BottomEdge) {
        r.setHeight(std::clamp(start.height() + dy, lowest, highest));
    } else {
        // The bottom stays where it is.
        const int height = std::clamp(start.height() - dy, lowest, highest);
        r.setTop(start.bottom() + 1 - height);
    }
    return r;
}

void tSizingStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QWindow* handle = window_->windowHandle();
    if (handle && handle->startSystemResize(edge_))
        return;
    following_ = true;
    pressY_ = int(event->globalPosition().y());
    start_ = window_->geometry();
}

void tSizingStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!following_)
        return QWidget::mouseMoveEvent(event);
    window_->setGeometry(Sized(start_, int(event->globalPosition().y()) - pressY_));
}

void tSizingStrip::mouseReleaseEvent(QMouseEvent* event)
{
    following_ = false;
    QWidget::mouseReleaseEvent(event);
}
