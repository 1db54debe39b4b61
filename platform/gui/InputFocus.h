#pragma once
// Whether the keyboard's focus still lies with this program as the window system sees it. A window
// manager that moves a window by its title bar takes the keyboard for as long as the move lasts:
// the toolkit then reports the program inactive, though no other program has come to the front.

namespace platform {

// True when the display's input focus is one of this program's windows. False off X, when the
// display cannot be asked, and when the focus is elsewhere.
bool InputFocusIsOurs();

}  // namespace platform
