#pragma once
// When a window manager frames a top-level window: at its first show, and again when a window
// manager starts, or restarts, and takes over the windows already on the screen (each is let go to
// the root window and framed anew, and moved as that happens). A program that keeps its own places
// for its windows reads the moves of such a moment as the window manager's, never as the user's,
// and places its windows again once their frames are known.
#include <QMargins>

#include <functional>

class QWidget;

namespace platform {

// Calls onFramed on the GUI thread once the window's frame has changed (a window manager took the
// window, let it go, or gave it other frame extents) and then stayed as it is for a moment. One
// watch a window, a later call replaces it; it ends with the window. Nothing off X.
void WatchFraming(QWidget* window, std::function<void()> onFramed);

// True while the window's frame is changing: from a change until it has stayed as it is for that
// moment, and while a window that a window manager had framed stands unframed (the window manager
// ended or restarts). Only watched windows.
bool BeingFramed(const QWidget* window);

// True while a window manager runs on the application's display (it names itself on the root
// window, _NET_SUPPORTING_WM_CHECK), and so takes windows down, sets their states and frames them;
// false off X.
bool WindowManagerRunning();

// The frame round the window's client area as the window manager states it (_NET_FRAME_EXTENTS),
// else as the window system reports it; none without a window manager.
QMargins FrameExtents(const QWidget* window);

}  // namespace platform
