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

// The stop of a program whose close is the end of its main loop (the editors, the feed helper):
// a request runs beforeQuit (the program's log line), leaves every event loop as a quit does, and
// stops the programs this one started and still runs (a polite request first, then at once after
// a few seconds), so that nothing of the program outlives it. Installed by the program's set-up.
bool QuitOnStopSignal(std::function<void()> beforeQuit);

// True once a stop request was served by QuitOnStopSignal: a main loop that starts after it (the
// request came during a dialog of the start-up) would forget the quit and run for ever.
bool StopSignalTaken();

}  // namespace platform
