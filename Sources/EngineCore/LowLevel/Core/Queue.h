#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <new>
#include <utility>

namespace Corvane::EngineCore {

// Ring of fixed capacity: a push into a full Queue is refused. Element k (0 = oldest) lies at
// (head + k) mod capacity.
template <typename T, MemoryTag tag = MemoryCategory::None>
class Queue {
public:
    explicit Queue(u32 capacity) { Allocate(capacity); }
    ~Queue()
    {
        Clear();
        StorageBlock::Release(items, sizeof(T));
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    bool PushBack(const T& element)
    {
        if (count == capacity)
            return false;
        new (items + (head + count) % capacity) T(element);
        ++count;
        return true;
    }

    // Removes the oldest element; false when empty.
    bool PopFront()
    {
        if (count == 0)
            return false;
        items[head].~T();
        Advance();
        return true;
    }

    // Removes the oldest element and hands it over; false (out untouched) when empty.
    bool PopFront(T& out)
    {
        if (count == 0)
            return false;
        out = std::move(items[head]);
        return PopFront();
    }

    T& GetAt(u32 k) { return items[(head + k) % capacity]; }
    const T& GetAt(u32 k) const { return items[(head + k) % capacity]; }
    u32 GetCount() const { return count; }
    u32 GetCapacity() const { return capacity; }

    void Clear()
    {
        for (u32 k = 0; k < count; ++k)
            GetAt(k).~T();
        count = 0;
        head = 0;
    }

    void SetCapacity(u32 n)
    {
        Clear();
        if (n == capacity)
            return;
        StorageBlock::Release(items, sizeof(T));
        items = nullptr;
        capacity = 0;
        Allocate(n);
    }

private:
    void Allocate(u32 n)
    {
        items = static_cast<T*>(StorageBlock::Allocate(n, sizeof(T), tag, __FILE__, __LINE__));
        capacity = items != nullptr ? n : 0;
    }

    void Advance()
    {
        head = (head + 1) % capacity;
        --count;
    }

    T* items = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    u32 head = 0;
};

} // namespace Corvane::EngineCore
