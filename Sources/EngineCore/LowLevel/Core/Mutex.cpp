/*
 * Forwards to one pthread mutex with default attributes; of the result codes only the busy one
 * from TryLock is looked at.
 */
#include "EngineCore/LowLevel/Core/Mutex.h"

#include <cerrno>

namespace Corvane::EngineCore {

Mutex::Mutex()
{
    pthread_mutex_init(&mutex, nullptr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mutex);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&mutex) != EBUSY;
}

} // namespace Corvane::EngineCore
