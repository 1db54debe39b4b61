#pragma once
// Who holds the keyboard focus of the display, as far as it tells a program's own windows from
// another program's.

namespace platform {

// Whether the display's keyboard focus is with a window of another program. Never while the
// keyboard is on one of this program's windows (a window manager moving one of them holds it so);
// else, under a window manager, the window it calls active decides, and elsewhere the window that
// holds the focus. False while nobody holds it (the window manager has ended or keeps the focus
// itself, the focus fell back to the screen). True where the display cannot be asked (off X),
// where the application's own state is all there is to go by.
bool FocusWithAnotherProgram();

}  // namespace platform
