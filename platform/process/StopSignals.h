#pragma once
#include <functional>

namespace platform {

// A polite request to stop: SIGTERM (as a service manager or "kill" sends) or SIGINT (Ctrl+C in
// a terminal). The handler runs on the thread of the application's event loop, where the program
// can end as by its own quit. A second request while the first is being served ends the process
// at once, the signal's usual effect. A later call replaces the handler. Called before the
// application object exists, it takes the signals at once and keeps a request until it is called
// again once the application exists, whose loop then serves it. False when the signals could not
// be taken.
bool OnStopSignal(std::function<void()> handler);

}  // namespace platform
