#pragma once
// Who holds the keyboard focus of the display, as far as it tells a program's own windows from
// another program's.

namespace platform {

// Whether the display's keyboard focus is with a window of another program: under a window manager
// the window it calls active, else the window that holds the focus. False while nobody holds it (the
// window manager has ended or keeps the focus itself, the focus fell back to the screen) or one of
// this program's windows does. True where the display cannot be asked (off X), where the
// application's own state is all there is to go by.
bool FocusWithAnotherProgram();

}  // namespace platform
