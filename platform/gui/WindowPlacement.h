#pragma once
// Where a top-level window's client area goes on the screen, stated so that a window manager keeps
// it there. A position given to a window that has no native window yet reaches the window manager
// without the mark of a place chosen by the program: some window managers then place the window
// themselves, others take the corner for their frame's, and the client lands a title bar lower.

#include <QMargins>
#include <QRect>

class QWidget;

namespace platform {

// Sets the window's geometry to client (its client area, frame left out) and gives its native
// window, created when it has none yet, the same geometry, so that the window manager is told the
// place was chosen and that it is the client's. Only the widget's geometry for a child widget.
void PlaceClientArea(QWidget* window, const QRect& client);

// The work area (a screen less the panels and task bars that a window manager keeps clear of
// windows, _NET_WORKAREA) of the screen that holds the middle of outer, else of the screen it
// overlaps most, else of the primary screen.
QRect WorkAreaAt(const QRect& outer);

// outer moved by the least so that it lies whole inside work; a side longer than work's keeps its
// top or left edge on work's.
QRect WholeIn(QRect outer, const QRect& work);

// The frame a window manager puts round the window: the one it states once it has framed it;
// before that, the one it gave another of the program's framed windows of the same kind (a tool
// window's frame differs from a dialog's), else the window's owner's, else room for the title bar
// and borders of any common window manager. None without a window manager, nor for a frameless
// window.
QMargins ExpectedFrame(const QWidget* window);

// Sets a frameless top-level window over area. Where area is a whole screen the window takes the
// full-screen state that window managers honour, which keeps it above their panels and task bars;
// elsewhere (a part of a screen, several screens, a window put out of the way) it leaves that
// state. Without a window manager the geometry alone covers the area.
void CoverArea(QWidget* window, const QRect& area);

}  // namespace platform
