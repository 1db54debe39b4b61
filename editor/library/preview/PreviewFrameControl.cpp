/*
 * Fills, outlines and labels the widget using the name stored at construction.
 */
#include "editor/library/preview/PreviewFrameControl.h"

#include <QPainter>

tPreviewFrameControl::tPreviewFrameControl(QWidget* parent, const QString& kindName)
    : QWidget(parent), kindName_(kindName)
{
    // Qt skips erasing the background, so paintEvent must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void tPreviewFrameControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(32, 32, 32));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect(), Qt::AlignCenter, kindName_);
}
