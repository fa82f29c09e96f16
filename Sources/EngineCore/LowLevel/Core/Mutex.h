#pragma once

#include <pthread.h>

namespace Corvane::EngineCore {

// A plain (non-recursive) POSIX mutex: a thread must not lock a Mutex it already holds.
class Mutex
{
public:
    Mutex();
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // False only when another holder has the mutex.
    bool TryLock();

private:
    friend class Thread;

    pthread_mutex_t mutex;
};

} // namespace Corvane::EngineCore
