#pragma once
// Keeping the display on while pages play. The player calls it on every tick of a page: on an X
// display it counts as activity, so neither the X screen saver nor the monitor's power saving
// (DPMS) blanks the screen, and a screen already blanked comes back. Off X (off screen, other
// platforms) it does nothing.

namespace platform {

// Tells the system that the display is needed now. Never fails; errors are ignored.
void KeepDisplayAwake();

}  // namespace platform
