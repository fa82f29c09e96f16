#pragma once

#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace Corvane::EngineCore {

// Growable array in one storage block. Elements are relocated by plain byte copies, so every
// element type must stay valid when its bytes move (String, nested Arrays and records of them do).
// The elements lie together somewhere in the block, with free slots before and after them:
// removing or inserting near the front moves the elements before the place, not the ones after,
// so a table used from its front as a queue, or filled at its front, costs amortised constant
// time a call, where moving the whole array each time would make a long run quadratic.
template <typename T, MemoryTag tag = MemoryCategory::None>
class Array {
    static_assert(alignof(T) <= StorageBlock::kHeaderSize, "storage blocks align elements on 8 bytes");

public:
    Array() = default;
    Array(const Array& other) { Copy(other); }
    Array(Array&& other) noexcept
        : items(other.items), count(other.count), capacity(other.capacity), front(other.front)
    {
        other.items = nullptr;
        other.count = other.capacity = other.front = 0;
    }
    ~Array() { RemoveAll(true, true); }

    Array& operator=(const Array& other)
    {
        Copy(other);
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            RemoveAll(true, true);
            items = other.items;
            count = other.count;
            capacity = other.capacity;
            front = other.front;
            other.items = nullptr;
            other.count = other.capacity = other.front = 0;
        }
        return *this;
    }

    u32 GetCount() const { return count; }
    // Every slot of the storage, free ones before the first element included: while the count
    // is below it, adding or inserting one element needs no new storage.
    u32 GetCapacity() const { return capacity; }
    bool IsEmpty() const { return count == 0; }
    T* GetItems() { return items; }
    const T* GetItems() const { return items; }
    T& operator[](u32 index) { return items[index]; }
    const T& operator[](u32 index) const { return items[index]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    // Grows by extra slots, or by the growth rule when extra is 0: 4 from empty, then doubling.
    // False (nothing changed) when the storage cannot grow.
    bool Grow(u32 extra)
    {
        u32 newCapacity = NextCapacity(extra);
        if (newCapacity <= capacity)
            return false;
        return Reallocate(newCapacity, 0);
    }

    // Room for one more element, by the growth rule: arrays filled one element at a time cost
    // linear time overall. False (nothing changed) when the storage cannot grow.
    bool MakeRoomForOne() { return count < capacity || Grow(0); }

    u32 Add(const T& element)
    {
        // With a free slot at the end nothing moves, so the element may lie in this array.
        if (RoomAfter() > 0) [[likely]] {
            new (items + count) T(element);
            return count++;
        }
        return AddMakingRoom(element);
    }

    u32 AddEmpty(u32 n, bool construct)
    {
        u32 first = count;
        // Run by run: room is made (by the rule of the ends) only when the end has none left, and
        // each run of free slots is filled in one pass.
        for (u32 added = 0; added < n;) {
            if (RoomAfter() == 0 && !MakeRoomAtEnd(false))
                return kInvalidIndex;
            const u32 run = RoomAfter() < n - added ? RoomAfter() : n - added;
            if constexpr (std::is_default_constructible_v<T>)
                if (construct)
                    for (u32 i = 0; i < run; ++i)
                        new (items + count + i) T();
            count += run;
            added += run;
        }
        return first;
    }

    bool AddIfNotPresent(const T& element)
    {
        for (u32 i = 0; i < count; ++i)
            if (items[i] == element)
                return false;
        Add(element);
        return true;
    }

    bool InsertAt(u32 index, const T& element)
    {
        if (index > count)
            return false;
        const u32 inside = IndexInside(&element);
        if (!OpenSlot(index))
            return false;
        if (inside != kInvalidIndex)
            new (items + index) T(items[inside >= index ? inside + 1 : inside]);
        else
            new (items + index) T(element);
        return true;
    }

    bool InsertEmptyAt(u32 index)
    {
        if (index > count || !OpenSlot(index))
            return false;
        new (items + index) T();
        return true;
    }

    void RemoveAt(u32 index)
    {
        if (index < count)
            RemoveAt(index, 1);
    }

    void RemoveAt(u32 index, u32 n)
    {
        if (index > count || n > count - index)
            return;
        for (u32 i = index; i < index + n; ++i)
            items[i].~T();
        // The shorter side closes the gap.
        const u32 after = count - index - n;
        if (index < after) {
            MoveBytes(items + n, items, index);
            items += n;
            front += n;
        } else {
            MoveBytes(items + index, items + index + n, after);
        }
        count -= n;
        if (count == 0)
            SlideTo(0);
    }

    // Removes every element whose flag is set (flags holds one per element) in one pass, the
    // others keeping their order: removing many one at a time moves the rest each time.
    // Returns how many were removed.
    u32 RemoveFlagged(const std::vector<bool>& flags)
    {
        if (flags.size() < count)
            return 0;
        u32 kept = 0;
        for (u32 i = 0; i < count; ++i) {
            if (flags[i]) {
                items[i].~T();
            } else {
                if (kept != i)
                    MoveBytes(items + kept, items + i, 1);
                ++kept;
            }
        }
        const u32 removed = count - kept;
        count = kept;
        if (count == 0)
            SlideTo(0);
        return removed;
    }

    void RemoveAll(bool freeStorage, bool destruct)
    {
        if (destruct)
            for (u32 i = 0; i < count; ++i)
                items[i].~T();
        count = 0;
        SlideTo(0);
        if (freeStorage) {
            StorageBlock::Release(items, sizeof(T));
            items = nullptr;
            capacity = 0;
        }
    }

    void FreeExtra()
    {
        if (count == 0)
            RemoveAll(true, false);
        else if (count < capacity)
            Reallocate(count, 0);
    }

    void Copy(const Array& other)
    {
        if (this == &other)
            return;
        RemoveAll(false, true);
        if (capacity < other.count)
            Grow(other.count - capacity);
        for (u32 i = 0; i < other.count; ++i)
            Add(other.items[i]);
    }

    u32 Append(const Array& other)
    {
        u32 before = count;
        u32 n = other.count;
        u64 wanted = u64(n) + 2 * u64(count);
        if (capacity < wanted && wanted <= StorageBlock::MaxCount(sizeof(T)))
            Grow(static_cast<u32>(wanted) - capacity);
        // Indexing other afresh each turn keeps appending an Array to itself sound.
        for (u32 i = 0; i < n; ++i)
            Add(other.items[i]);
        return before;
    }

private:
    static constexpr u32 kFirstCapacity = 4;

    // Add's slower half, kept out of line so that the common append inlines small.
    [[gnu::noinline]] u32 AddMakingRoom(const T& element)
    {
        const u32 inside = IndexInside(&element);
        if (!MakeRoomAtEnd(false))
            return kInvalidIndex;
        new (items + count) T(inside != kInvalidIndex ? items[inside] : element);
        return count++;
    }

    u32 NextCapacity(u32 extra) const
    {
        const u32 limit = StorageBlock::MaxCount(sizeof(T));
        if (extra > 0) {
            const u64 next = u64(capacity) + extra;
            return next > limit ? 0 : static_cast<u32>(next);
        }
        return Growth::NextCapacity(capacity, u64(capacity) + 1, limit, kFirstCapacity);
    }

    // New storage with the elements placed after newFront free slots.
    bool Reallocate(u32 newCapacity, u32 newFront)
    {
        if (newCapacity < count || newFront > newCapacity - count)
            return false;
        T* block = static_cast<T*>(StorageBlock::Allocate(newCapacity, sizeof(T), tag, __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        if (count > 0)
            std::memcpy(static_cast<void*>(block + newFront), static_cast<const void*>(items), count * sizeof(T));
        StorageBlock::Release(items - front, sizeof(T));
        items = block + newFront;
        front = newFront;
        capacity = newCapacity;
        return true;
    }

    // Moves the elements inside the storage so that newFront free slots lie before them.
    void SlideTo(u32 newFront)
    {
        T* block = items - front;
        MoveBytes(block + newFront, items, count);
        items = block + newFront;
        front = newFront;
    }

    u32 RoomBefore() const { return front; }
    u32 RoomAfter() const { return capacity - front - count; }

    // At least one free slot before the first element (atFront) or after the last; false, nothing
    // changed, when the storage is full and cannot grow. When that side has none, sliding the
    // elements costs count moves and is worth it when it gives the side a fair share of them;
    // otherwise the storage grows by the growth rule, all new room on that side. So a run of
    // calls at either end, or at both, or adding at one end while removing at the other, moves
    // each element a bounded number of times on average. The storage may then grow slightly
    // before it is full (by at most an eighth of the count), never when only one end is used.
    bool MakeRoomAtEnd(bool atFront)
    {
        if ((atFront ? RoomBefore() : RoomAfter()) > 0)
            return true;
        const u32 free = capacity - count;
        if (u64(free) * 8 < count || free == 0) {
            const u32 next = NextCapacity(0);
            if (next > capacity && Reallocate(next, atFront ? next - count : 0))
                return true;
        }
        if (free == 0)
            return false;
        SlideTo(atFront ? free - free / 2 : free / 2);
        return true;
    }

    // Leaves an unmade slot at index (count one more), moving the shorter side of the array;
    // false, nothing changed, when the storage is full and cannot grow. The room comes to the
    // shorter side by the rule of the ends: moving the longer side instead, whenever only it had
    // room, made inserts near a full end move nearly the whole array each time.
    bool OpenSlot(u32 index)
    {
        const bool moveHead = index < count - index;
        if (!MakeRoomAtEnd(moveHead))
            return false;
        if (moveHead) {
            --items;
            --front;
            MoveBytes(items, items + 1, index);
        } else {
            MoveBytes(items + index + 1, items + index, count - index);
        }
        ++count;
        return true;
    }

    static void MoveBytes(T* to, const T* from, u32 n)
    {
        if (n > 0)
            std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
    }

    // Index of the element when it lives in this Array's own storage: it must be re-read there
    // after the storage moves.
    u32 IndexInside(const T* element) const
    {
        auto address = reinterpret_cast<std::uintptr_t>(element);
        auto first = reinterpret_cast<std::uintptr_t>(items);
        if (count == 0 || address < first || address >= first + std::uintptr_t(count) * sizeof(T))
            return kInvalidIndex;
        return static_cast<u32>((address - first) / sizeof(T));
    }

    T* items = nullptr; // the first element; front slots after the start of the storage
    u32 count = 0;
    u32 capacity = 0;
    u32 front = 0;
};

} // namespace Corvane::EngineCore
