#pragma once
// Whether the windowing platform the program runs on can make a window translucent. Asking one
// that cannot (no screen at all, say) only earns a warning on standard error each time.
namespace platform {

bool WindowOpacitySupported();

}  // namespace platform
