#pragma once
// Which window stands over which, in one place, and the one way it is kept so on a display with
// or without a window manager.
//
// From the bottom up:
//
//   layer            windows                                          kept there by
//   Page             a page, the control form while it covers the     the full-screen state where it covers
//                    display (engineer's cover, out of order)         a whole screen (CoverArea); the page
//                                                                     raised last (RaisePage) is the current
//                                                                     page, which the layers above stand on
//   SeamlessOverlay  a slide show's overlay, another program's        transient for the page it is laid over
//                    window laid over a page's media area             (StandOver), on top, never focused
//   DebugWindow      the player's debug window                        transient for the current page, on top
//   PageControls     a preview's Toolbox, the start-up splash         transient for the current page, on top
//   PageDialog       the engineer form, the password prompt, a        transient for the current page (or
//                    message box, any dialog of the program with      their owner); they take the keys
//                    no owner shown while a page is up
//
// A window manager that follows the desktop's window rules keeps a focused full-screen window
// above windows that only ask to stay on top, and above its panels; it keeps a window that is
// transient for another above that one and in at least its layer, and the full-screen window in
// its layer while one of its transients has the focus. So the windows of the upper layers are
// made transient for the current page, again at every raise of a page (a page change brings a
// new window), and the window manager is asked to weigh them again. Without a window manager the
// windows that stay on top are kept above the others as they are shown or raised
// (TopmostWindows.h), which needs nothing of this.
#include <cstdint>

class QWidget;

namespace platform {

enum class tStackLayer { Page = 1, SeamlessOverlay, DebugWindow, PageControls, PageDialog };

// Gives the top-level window its layer, from its next showing on. Windows of the upper layers
// stay on top; a dialog of the program shown with no owner while a page is up is a PageDialog
// without being named.
void SetStackLayer(QWidget* window, tStackLayer layer);

// Raises a page (or the cover) and gives it the focus: it becomes the current page, and the
// windows of the upper layers stand on it.
void RaisePage(QWidget* page);

// The page the windows of the upper layers stand on now; null when none is up.
QWidget* CurrentPage();

// For a window of another program's page: the window (of this program) stands over the native
// window below, from the moment the window manager has taken that window in, and again whenever
// it is shown. 0 forgets it.
void StandOver(QWidget* window, std::uint32_t below);

}  // namespace platform
