#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Object;
class ObjectModel;

// The only maker and recycler of objects. A pool of 1,024 pre-constructed objects keeps
// creation free of allocations; when it is exhausted objects are single allocations.
// Freed slots are reused last in, first out, and hold a freshly constructed object.
class ObjectFactory {
public:
    static constexpr u32 kPoolCapacity = 1024;

    ObjectFactory();
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory&) = delete;
    // The kernel's factory, or without one the factory constructed last (tools and tests).
    static ObjectFactory* GetInstance();
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    Object* CreateObject(u32 kinds, u32 id);
    Object* CreateObjectCopy(const Object* source, u32 id);
    Object* CreateObjectFromModel(ObjectModel* model, u32 id);
    // Called by Object::Release when the count reaches zero.
    void DestroyObject(Object* object);
    // Numbers the object and its group children depth first; returns the next ID.
    u32 RecursivelyAssignID(Object* object, u32 id);
    void Dump();

    u32 GetUsedCount() const { return usedCount; }
    u32 GetCapacity() const { return capacity; }
    // The pool slot of an object, or kInvalidIndex for a fallback object.
    u32 GetSlotIndex(const Object* object) const;

private:
    struct Slot;

    bool IsInPool(const Object* object) const;
    Object* TakeFreeSlot();
    void ReturnSlot(Slot* slot);

    Slot* slots = nullptr;
    Slot* usedHead = nullptr;
    Slot* freeHead = nullptr;
    u32 capacity = 0;
    u32 usedCount = 0;
    bool destroying = false;
};

} // namespace Corvane::EngineCore
