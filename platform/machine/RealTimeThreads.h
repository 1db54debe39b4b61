#pragma once
// For threads that keep the display's time while the machine is busy: the lowest real-time
// priority, and a lock that lends its holder the priority of a real-time thread waiting for it.
#include <pthread.h>

namespace platform {

// Gives the calling thread the lowest real-time priority where the system grants it (the right
// to real-time priority): a busy machine then delays its wake-ups far less, and any other
// real-time thread (sound) still comes first. Also wakes it within microseconds of its
// deadlines (no timer slack). Such a thread must always sleep to a later deadline, so that it
// can never hold a processor. False when the priority was refused; the thread keeps its own.
bool UseLowestRealTimePriority();

// A mutex with priority inheritance: while a real-time thread waits for it, the thread that holds
// it runs at that priority, so a GUI thread that took it and was then put aside by the machine's
// other work is not what holds the real-time thread up. Lockable as std::mutex.
class PriorityInheritMutex {
public:
    PriorityInheritMutex();
    ~PriorityInheritMutex();
    PriorityInheritMutex(const PriorityInheritMutex&) = delete;
    PriorityInheritMutex& operator=(const PriorityInheritMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

}  // namespace platform
