#pragma once
// Windows that stay on top, kept on top across processes. A window manager keeps windows that ask
// to stay on top above the others; an X display without one (a kiosk's usual set-up) does not,
// so a program that shows or raises a window puts it over every other program's, including a
// show that must stay visible above the pages. Here a program's windows are stacked below every
// window of the display that asks to stay on top, as they are shown or raised, before they draw:
// the covered window is never seen covered.
#include <cstdint>

struct xcb_connection_t;

namespace win {

// From now on, each window of this application that is shown or raised (other than menus,
// tool tips and windows that stay on top themselves) goes below the lowest window of the display
// that stays on top. Does nothing off X or under a window manager. Call after the application
// object exists, on the GUI thread.
void KeepTopmostWindowsOnTop();

// Stacks the top-level window below the lowest mapped window of its screen that stays on top
// (has _NET_WM_STATE_ABOVE), when it lies above that window. True when it was moved. A window
// that stays on top itself, or one a window manager has framed, is left alone.
bool StackBelowTopmostWindows(xcb_connection_t* connection, std::uint32_t window);

}  // namespace win
