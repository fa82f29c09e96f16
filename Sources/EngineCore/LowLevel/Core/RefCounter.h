#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>

namespace Corvane::EngineCore {

// Reference-counted base: the creator holds the first reference. Each derived class implements
// Release, which destroys the object and gives its memory back when the last reference goes
// (see ReleaseReference).
class RefCounter {
public:
    RefCounter() = default;
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    virtual void Release() = 0;
    virtual ~RefCounter() = default;

    RefCounter* AddRef()
    {
        refCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    u32 GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

protected:
    // Drops one reference; true when it was the last one and the caller must destroy the object.
    bool DropReference() { return refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    // The usual Release of a class created with Memory::New: destroys and frees the object at
    // the last reference.
    template <typename Derived>
    static void ReleaseReference(Derived* object)
    {
        if (object->DropReference())
            Memory::Free(object, true);
    }

private:
    // Atomic: the graphics and resource objects may be held from more than one thread.
    std::atomic<u32> refCount{1};
};

} // namespace Corvane::EngineCore

