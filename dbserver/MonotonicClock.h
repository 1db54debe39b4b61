#pragma once
#include <QtGlobal>

#include <chrono>

namespace dbserver {

// Milliseconds of a clock that only moves forward: every time-out of the server is measured on it.
inline qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The same clock in microseconds, for what follows the pace of a single client.
inline qint64 MonotonicUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace dbserver
