#pragma once
// The pictures of the tool panel: one small pictogram per tool bar button, named by the bitmap
// resource the button carries ("TOOLBAR_CURSOR", "TOOLBAR_UNDO"...), and the heading strips above
// the buttons. All are drawn here, at any size, so they stay sharp on every screen.
#include <QIcon>
#include <QPixmap>
#include <QString>

// An empty icon for a name it does not know.
QIcon ToolbarIcon(const QString& resourceName, int size = 24);
// "TOOLBAR_HEADING" (the panel's title strip) or "TOOLBAR_BUTTONS" (the strip over the buttons).
QPixmap ToolbarHeading(const QString& resourceName, int width);
