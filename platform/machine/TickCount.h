#pragma once
#include <QtGlobal>

namespace platform {

// Milliseconds since the system started, wrapping at 32 bits like the system tick counts that
// time-outs are compared with (always as an unsigned difference).
quint32 TickCount();

}  // namespace platform
