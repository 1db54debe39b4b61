// A clock set forward under a running program, for tests of what a program does when the system's
// clock jumps: loaded into the program under test (LD_PRELOAD=libvln_clockjump.so), it adds a
// number of seconds to the wall clock (CLOCK_REALTIME, gettimeofday, time) once the file named by
// VLN_CLOCKJUMP_FILE exists and holds that number. The steady clocks run on untouched, as they do
// when someone sets the system's clock; so do the times the system stamps files with, as they do
// after a jump for files written before it. The file is looked at most every 100 ms.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime RealClockGetTime()
{
    static const auto real = reinterpret_cast<ClockGetTime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

std::atomic<long long> g_offsetSeconds{0};
std::atomic<long long> g_nextLookNs{0};

long long SteadyNs()
{
    timespec ts{};
    RealClockGetTime()(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The offset the file holds now (read with plain system calls: this runs inside the clock).
long long OffsetSeconds()
{
    const char* path = std::getenv("VLN_CLOCKJUMP_FILE");
    if (!path)
        return 0;
    const long long now = SteadyNs();
    long long next = g_nextLookNs.load();
    if (now < next || !g_nextLookNs.compare_exchange_strong(next, now + 100000000LL))
        return g_offsetSeconds.load();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return g_offsetSeconds.load();
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0)
        g_offsetSeconds = std::strtoll(text, nullptr, 10);
    return g_offsetSeconds.load();
}

bool IsWallClock(clockid_t clock)
{
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int clock_gettime(clockid_t clock, timespec* ts) noexcept
{
    const int result = RealClockGetTime()(clock, ts);
    if (result == 0 && IsWallClock(clock))
        ts->tv_sec += OffsetSeconds();
    return result;
}

__attribute__((visibility("default"))) int gettimeofday(timeval* tv, void*) noexcept
{
    timespec ts{};
    const int result = clock_gettime(CLOCK_REALTIME, &ts);
    if (result == 0) {
        tv->tv_sec = ts.tv_sec;
        tv->tv_usec = ts.tv_nsec / 1000;
    }
    return result;
}

__attribute__((visibility("default"))) time_t time(time_t* out) noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out)
        *out = ts.tv_sec;
    return ts.tv_sec;
}

}  // extern "C"
