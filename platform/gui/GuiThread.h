#pragma once

#include <functional>

namespace platform {

// Runs work on the GUI thread: at once when called there, otherwise queued there without
// waiting, since the GUI thread may itself be waiting for the caller. Without an application
// nothing runs.
void PostToGuiThread(std::function<void()> work);

}  // namespace platform
