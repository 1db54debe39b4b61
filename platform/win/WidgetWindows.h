#pragma once
// Windows that stand for widgets or for areas of the screen: a handle can be tied to a widget of
// this process (so that a plug-in given a parent window finds its Qt parent), and any handle of
// this process can carry its place on the screen (so that a point can move from one window's
// client coordinates to another's, from any thread).
#include "platform/win/WinTypes.h"

#include <QPoint>
#include <QRect>

class QWidget;

namespace win {

// Ties a handle to a widget. The place of the window follows the widget's while it is tied
// (kept up to date on the widget's own thread, readable from any thread).
void BindWidget(HWND hwnd, QWidget* widget);
// Unties it and forgets its place.
void UnbindWidget(HWND hwnd);
// The widget tied to the handle, null when none (or when it was destroyed). Use the widget only
// on the GUI thread.
QWidget* WidgetFromHandle(HWND hwnd);

// The window's client area in screen coordinates; an empty rectangle when none is known.
void SetWindowScreenRect(HWND hwnd, const QRect& rect);
QRect WindowScreenRect(HWND hwnd);
void ForgetWindowScreenRect(HWND hwnd);

// Client to screen and back; false (point unchanged) when the window's place is not known.
bool ClientToScreen(HWND hwnd, QPoint& point);
bool ScreenToClient(HWND hwnd, QPoint& point);

}  // namespace win
