#pragma once
// Pages are laid out in screen pixels and their texts sized in points. Every program that shows a
// page must therefore draw one page pixel on one pixel of the screen, and turn points into pixels
// by the screen's dots per inch, so that the designer and the player show a text at the same
// height on the same screen. Qt's own scaling for high-resolution screens would instead enlarge
// the designer's page and shrink the player's fonts by the screen's scale factor.

namespace platform {

// Turns the toolkit's scaling off (unless the environment already decides it): fonts then take
// the screen's dots per inch directly. Call before the application object is created.
void UseScreenPixels();

}  // namespace platform
