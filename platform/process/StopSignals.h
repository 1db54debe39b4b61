#pragma once
#include <functional>

namespace platform {

// A polite request to stop: SIGTERM (as a service manager or "kill" sends) or SIGINT (Ctrl+C in
// a terminal). The handler runs on the thread of the application's event loop, where the program
// can end as by its own quit. A second request while the first is being served ends the process
// at once, the signal's usual effect. Call after the application object exists; a later call
// replaces the handler. False when the signals could not be taken.
bool OnStopSignal(std::function<void()> handler);

}  // namespace platform
