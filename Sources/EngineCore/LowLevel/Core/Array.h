#pragma once

#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Corvane::EngineCore {

// Growable array in one storage block. Elements are relocated by plain byte copies, so every
// element type must stay valid when its bytes move (String, nested Arrays and records of them do).
template <typename T, MemoryTag tag = MemoryCategory::None>
class Array {
    static_assert(alignof(T) <= StorageBlock::kHeaderSize, "storage blocks align elements on 8 bytes");

public:
    Array() = default;
    Array(const Array& other) { Copy(other); }
    Array(Array&& other) noexcept : items(other.items), count(other.count), capacity(other.capacity)
    {
        other.items = nullptr;
        other.count = other.capacity = 0;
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
            other.items = nullptr;
            other.count = other.capacity = 0;
        }
        return *this;
    }

    u32 GetCount() const { return count; }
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
        return Reallocate(newCapacity);
    }

    // Room for one more element, by the growth rule: arrays filled one element at a time cost
    // linear time overall. False (nothing changed) when the storage cannot grow.
    bool MakeRoomForOne() { return count < capacity || Grow(0); }

    u32 Add(const T& element)
    {
        if (count == capacity) {
            u32 inside = IndexInside(&element);
            if (!Grow(0))
                return kInvalidIndex;
            new (items + count) T(inside != kInvalidIndex ? items[inside] : element);
        } else {
            new (items + count) T(element);
        }
        return count++;
    }

    u32 AddEmpty(u32 n, bool construct)
    {
        u32 first = count;
        for (u32 i = 0; i < n; ++i) {
            if (count == capacity && !Grow(0))
                return kInvalidIndex;
            if constexpr (std::is_default_constructible_v<T>)
                if (construct)
                    new (items + count) T();
            ++count;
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
        if (index == count)
            return Add(element) != kInvalidIndex;
        u32 inside = IndexInside(&element);
        if (count == capacity && !Grow(0))
            return false;
        OpenSlot(index);
        if (inside != kInvalidIndex)
            new (items + index) T(items[inside >= index ? inside + 1 : inside]);
        else
            new (items + index) T(element);
        ++count;
        return true;
    }

    bool InsertEmptyAt(u32 index)
    {
        if (index > count)
            return false;
        if (count == capacity && !Grow(0))
            return false;
        OpenSlot(index);
        new (items + index) T();
        ++count;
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
        MoveBytes(items + index, items + index + n, count - index - n);
        count -= n;
    }

    void RemoveAll(bool freeStorage, bool destruct)
    {
        if (destruct)
            for (u32 i = 0; i < count; ++i)
                items[i].~T();
        count = 0;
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
            Reallocate(count);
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

    u32 NextCapacity(u32 extra) const
    {
        const u32 limit = StorageBlock::MaxCount(sizeof(T));
        if (extra > 0) {
            const u64 next = u64(capacity) + extra;
            return next > limit ? 0 : static_cast<u32>(next);
        }
        return Growth::NextCapacity(capacity, u64(capacity) + 1, limit, kFirstCapacity);
    }

    bool Reallocate(u32 newCapacity)
    {
        T* block = static_cast<T*>(StorageBlock::Allocate(newCapacity, sizeof(T), tag, __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        if (count > 0)
            std::memcpy(static_cast<void*>(block), static_cast<const void*>(items), count * sizeof(T));
        StorageBlock::Release(items, sizeof(T));
        items = block;
        capacity = newCapacity;
        return true;
    }

    void OpenSlot(u32 index) { MoveBytes(items + index + 1, items + index, count - index); }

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

    T* items = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

} // namespace Corvane::EngineCore
