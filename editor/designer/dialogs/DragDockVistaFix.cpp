/*
 * Creates a hidden, frameless window filled with one colour, which each DrawDragDockImage call
 * moves to the new rectangle and shows if needed.
 */
#include "editor/designer/dialogs/DragDockVistaFix.h"

#include "platform/gui/WindowOpacity.h"
#include "platform/imaging/ColorRef.h"

#include <QPalette>
#include <QWidget>

TDragDockObjectEx_AlphaBlend::TDragDockObjectEx_AlphaBlend() : outline_(std::make_unique<QWidget>())
{
    QWidget& outline = *outline_;
    outline.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    outline.setAttribute(Qt::WA_ShowWithoutActivating);
    outline.setAttribute(Qt::WA_TransparentForMouseEvents);
    outline.setAutoFillBackground(true);
    QPalette palette = outline.palette();
    palette.setColor(QPalette::Window, platform::ColorRefToQColor(kColour));
    outline.setPalette(palette);
    // 140 of 255 is an opacity of about 0.55; without support the rectangle stays opaque.
    if (platform::WindowOpacitySupported())
        outline.setWindowOpacity(kAlpha / 255.0);
}

// Defined here, where QWidget is complete: the header only declares it, and unique_ptr needs the
// whole type to delete it.
TDragDockObjectEx_AlphaBlend::~TDragDockObjectEx_AlphaBlend() = default;

void TDragDockObjectEx_AlphaBlend::DrawDragDockImage(const QRect& dockRect)
{
    outline_->setGeometry(dockRect);
    if (!outline_->isVisible())
        outline_->show();
}
