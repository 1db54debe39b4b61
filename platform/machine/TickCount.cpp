/*
 * Cuts the monotonic clock's milliseconds to 32 bits, wrapping after about 49.7 days.
 */
#include "platform/machine/TickCount.h"

#include <ctime>

namespace platform {

quint32 TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint32(quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u);
}

}  // namespace platform
