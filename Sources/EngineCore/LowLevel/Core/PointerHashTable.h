/*
 * Keeps keys and values in two parallel arrays, so that index i of one belongs to index i of the
 * other. Lookups and insertions search the sorted keys, and the index found there serves both
 * arrays. An index holds only until the next insertion or removal, which can shift the entries
 * behind it.
 */
#pragma once

#include "EngineCore/LowLevel/Core/SortedHashTable.h"
#include "EngineCore/LowLevel/Core/TieredArray.h"

namespace Corvane::EngineCore {

// Values keyed by address, kept in ascending address order.
template <typename V, MemoryTag tag = MemoryCategory::None>
class PointerHashTable {
    struct AddressOrder {
        static bool Less(const void* a, const void* b)
        {
            // C++ leaves the order of pointers into unrelated objects unspecified, so the numeric
            // addresses are compared.
            return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
        }
        static bool Equal(const void* a, const void* b) { return a == b; }
    };
    using Search = SortedKeySearch<const void*, AddressOrder, 3, false>;

public:
    PointerHashTable() = default;
    PointerHashTable(const PointerHashTable&) = delete;
    PointerHashTable& operator=(const PointerHashTable&) = delete;
    virtual ~PointerHashTable()
    {
        values.RemoveAll(true, true);
        keys.RemoveAll(true, true);
    }

    bool Add(const void* key, const V& value)
    {
        u32 index;
        if (!Search::InsertionIndex(keys, key, index))
            return false;
        // The new key goes where it keeps the order: adding 0x20 to 0x10 and 0x30 gives index 1
        // and moves 0x30 to index 2.
        if (!keys.InsertAt(index, key))
            return false;
        // When the value cannot be stored its key is taken out again; left in, it would pair the
        // keys after it with the wrong values.
        if (!values.InsertAt(index, value)) {
            keys.RemoveAt(index);
            return false;
        }
        return true;
    }

    bool SearchIndex(const void* key, u32& index) const { return Search::Find(keys, key, index); }

    bool Remove(const void* key)
    {
        u32 index;
        if (!SearchIndex(key, index))
            return false;
        RemoveAt(index);
        return true;
    }

    void RemoveAt(u32 index)
    {
        keys.RemoveAt(index);
        values.RemoveAt(index);
    }

    void RemoveAll(bool freeStorage)
    {
        keys.RemoveAll(freeStorage, true);
        values.RemoveAll(freeStorage, true);
    }

    u32 GetCount() const { return keys.GetCount(); }
    const void* GetKeyAt(u32 index) const { return keys[index]; }
    V& GetValueAt(u32 index) { return values[index]; }
    const V& GetValueAt(u32 index) const { return values[index]; }

private:
    TieredArray<const void*, tag> keys;
    TieredArray<V, tag> values;
};

} // namespace Corvane::EngineCore
