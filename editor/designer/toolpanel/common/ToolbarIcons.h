#pragma once
// The pictures of the tool panel: one small pictogram per tool bar button, named by the bitmap
// resource the button carries ("TOOLBAR_CURSOR", "TOOLBAR_UNDO"...), and the heading strips above
// the buttons. All are drawn here, at any size, so they stay sharp on every screen.
#include <QImage>
#include <QPixmap>
#include <QString>

// The four faces of a tool bar button of that size, top to bottom: normal, hot (the pointer over
// it), pressed or down, disabled, each with the named pictogram, centred or (beside a caption) at the
// left. The faces are opaque but for their rounded corners.
QImage ToolbarButtonFaces(const QString& resourceName, QSize size, bool pictogramAtLeft);
// "TOOLBAR_HEADING" (the panel's title strip) or "TOOLBAR_BUTTONS" (the strip over the buttons).
QPixmap ToolbarHeading(const QString& resourceName, int width);
