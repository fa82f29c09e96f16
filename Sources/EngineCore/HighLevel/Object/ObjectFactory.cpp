/*
 * Hands out objects from a fixed pool of slots, and from the general allocator once no slot is
 * free. Each slot is linked into either the free or the used list; creating and destroying move it
 * between their heads. An object's address alone tells where it came from, which is how
 * DestroyObject picks the way to release it. The copy and model variants build on CreateObject and
 * then copy their source into the result.
 */
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdint>
#include <new>

namespace Corvane::EngineCore {

// The links serve whichever list the slot is in. The object is stored inside the slot, so a pooled
// object keeps its address for as long as the pool exists.
struct ObjectFactory::Slot {
    Slot* next = nullptr;
    Slot* previous = nullptr;
    Object object;
};

namespace {

// Lets GetInstance find a factory while the kernel has none to give.
ObjectFactory* lastConstructed = nullptr;

constexpr u32 kDumpCategory = 1;
constexpr const char* kDumpRule = "========================";

} // namespace

ObjectFactory::ObjectFactory()
{
    ServiceTrace::Record("ObjectFactory::ObjectFactory");
    void* block = CORVANE_ALLOC(u32(sizeof(Slot) * kPoolCapacity), MemoryCategory::Objects);
    // Without the block the free list stays empty, and CreateObject then allocates each object
    // singly.
    if (block != nullptr) {
        slots = static_cast<Slot*>(block);
        for (u32 i = 0; i < kPoolCapacity; ++i)
            new (slots + i) Slot();
        for (u32 i = 0; i < kPoolCapacity; ++i) {
            slots[i].next = i + 1 < kPoolCapacity ? &slots[i + 1] : nullptr;
            slots[i].previous = i > 0 ? &slots[i - 1] : nullptr;
        }
        freeHead = slots;
        capacity = kPoolCapacity;
    }
    lastConstructed = this;
}

ObjectFactory::~ObjectFactory()
{
    ServiceTrace::Record("ObjectFactory::~ObjectFactory");
    // Objects still alive may release one another while they go: nothing returns to the pool now.
    destroying = true;
    if (slots != nullptr) {
        // Free slots hold constructed objects too, so the destructor runs for the whole pool and
        // not just for the used list.
        for (u32 i = 0; i < kPoolCapacity; ++i)
            slots[i].~Slot();
        Memory::Free(slots, u32(sizeof(Slot) * kPoolCapacity));
        slots = nullptr;
    }
    if (lastConstructed == this)
        lastConstructed = nullptr;
}

ObjectFactory* ObjectFactory::GetInstance()
{
    ObjectFactory* kernelFactory = Kernel::GetInstance()->GetObjectFactory();
    return kernelFactory != nullptr ? kernelFactory : lastConstructed;
}

bool ObjectFactory::IsInPool(const Object* object) const
{
    if (slots == nullptr || object == nullptr)
        return false;
    // The addresses are compared as integers because C++ leaves the order of pointers into
    // different allocations unspecified. The end is exclusive.
    const auto address = reinterpret_cast<uintptr_t>(object);
    const auto first = reinterpret_cast<uintptr_t>(slots);
    const auto end = reinterpret_cast<uintptr_t>(slots + kPoolCapacity);
    return address >= first && address < end;
}

u32 ObjectFactory::GetSlotIndex(const Object* object) const
{
    if (!IsInPool(object))
        return kInvalidIndex;
    const auto offset = reinterpret_cast<uintptr_t>(object) - reinterpret_cast<uintptr_t>(slots);
    // The object lies behind the slot's links, so the division has to round down. With slots of
    // 200 bytes and the object 16 bytes in, the object of slot 3 is at 616, and 616 / 200 gives 3.
    return u32(offset / sizeof(Slot));
}

// The caller must have checked that freeHead is not null. The slot goes to the front of the used
// list, so Dump shows the latest taken first.
Object* ObjectFactory::TakeFreeSlot()
{
    Slot* slot = freeHead;
    freeHead = slot->next;
    if (freeHead != nullptr)
        freeHead->previous = nullptr;
    slot->previous = nullptr;
    slot->next = usedHead;
    if (usedHead != nullptr)
        usedHead->previous = slot;
    usedHead = slot;
    ++usedCount;
    return &slot->object;
}

void ObjectFactory::ReturnSlot(Slot* slot)
{
    // A slot without a previous one is taken to be the head of the used list, so only slots in use
    // may be passed in.
    if (slot->previous != nullptr)
        slot->previous->next = slot->next;
    else
        usedHead = slot->next;
    if (slot->next != nullptr)
        slot->next->previous = slot->previous;
    slot->previous = nullptr;
    slot->next = freeHead;
    if (freeHead != nullptr)
        freeHead->previous = slot;
    freeHead = slot;
    // Lists and count are settled before the destructor below runs, because it may release other
    // objects and so enter this method again.
    --usedCount;
    // A free slot always holds a freshly constructed object.
    slot->object.~Object();
    new (&slot->object) Object();
}

Object* ObjectFactory::CreateObject(u32 kinds, u32 id)
{
    Object* object = freeHead != nullptr ? TakeFreeSlot() : CORVANE_NEW(Object, MemoryCategory::Objects);
    if (object == nullptr)
        return nullptr;
    object->CreateAttributes(kinds, true);
    // An id of 0 means that no ids are assigned.
    if (id != 0)
        RecursivelyAssignID(object, id);
    return object;
}

Object* ObjectFactory::CreateObjectCopy(const Object* source, u32 id)
{
    if (source == nullptr)
        return nullptr;
    Object* object = CreateObject(source->GetKinds(), id);
    if (object != nullptr)
        object->CopyFrom(*source, true);
    return object;
}

Object* ObjectFactory::CreateObjectFromModel(ObjectModel* model, u32 id)
{
    Object* object = CreateObject(0, id);
    // A null model is no error: the caller gets an object without any kinds, as it does when the
    // model has no template.
    if (object == nullptr || model == nullptr)
        return object;
    if (const Object* prototype = model->GetTemplate(); prototype != nullptr)
        object->CopyFrom(*prototype, true);
    return object;
}

void ObjectFactory::DestroyObject(Object* object)
{
    if (object == nullptr)
        return;
    if (IsInPool(object)) {
        // With no slot in use a pool address cannot be a live object: never free it as one.
        if (usedCount != 0 && !destroying)
            ReturnSlot(&slots[GetSlotIndex(object)]);
        return;
    }
    Memory::Free(object, true);
}

// Numbers the object first, then each child's whole subtree in turn, and returns the next unused
// id. Starting at 10, a root whose first of two children has a child of its own gives 10 to the
// root, 11 and 12 to that branch, 13 to the second child, and returns 14.
u32 ObjectFactory::RecursivelyAssignID(Object* object, u32 id)
{
    if (object == nullptr)
        return id;
    object->SetID(id);
    u32 next = id + 1;
    const u32 count = object->GetGroupChildCount();
    for (u32 i = 0; i < count; ++i)
        next = RecursivelyAssignID(object->GetGroupChildAt(i), next);
    return next;
}

void ObjectFactory::Dump()
{
    ServiceTrace::Record("ObjectFactory::Dump");
    Log::Message(kDumpCategory, kDumpRule);
    Log::Message(kDumpCategory, "Dumping Object Factory :");
    Log::Message(kDumpCategory, kDumpRule);
    // Count and list cover the pool only; objects allocated singly appear in neither.
    Log::MessageF(kDumpCategory, "%d Objects :", int(usedCount));
    for (const Slot* slot = usedHead; slot != nullptr; slot = slot->next)
        Log::MessageF(kDumpCategory, "    -> '%s' (%d)", "", int(slot->object.GetRefCount()));
    Log::Message(kDumpCategory, kDumpRule);
}

} // namespace Corvane::EngineCore
