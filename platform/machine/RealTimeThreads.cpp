/*
 * Wraps two pthread facilities: SCHED_FIFO scheduling for the calling thread, and a mutex set up
 * to inherit priority, with a plain one as the fallback.
 */
#include "platform/machine/RealTimeThreads.h"

#include <sched.h>
#include <sys/prctl.h>

#include <cerrno>
#include <system_error>

namespace platform {

bool UseLowestRealTimePriority()
{
    // Done first and independent of the result below, so a thread refused the priority still keeps
    // the short timer slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param realTime{};
    realTime.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0;
}

PriorityInheritMutex::PriorityInheritMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Where the system has no priority inheritance the lock is a plain one.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&mutex_, &attributes) != 0) {
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&mutex_, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
}

PriorityInheritMutex::~PriorityInheritMutex()
{
    pthread_mutex_destroy(&mutex_);
}

void PriorityInheritMutex::lock()
{
    const int error = pthread_mutex_lock(&mutex_);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "PriorityInheritMutex");
}

bool PriorityInheritMutex::try_lock()
{
    // Each error comes back as false, not only a lock already held, whereas lock() throws on an
    // error.
    return pthread_mutex_trylock(&mutex_) == 0;
}

void PriorityInheritMutex::unlock()
{
    pthread_mutex_unlock(&mutex_);
}

}  // namespace platform
