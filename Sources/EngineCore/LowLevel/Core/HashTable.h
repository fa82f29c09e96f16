#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/TieredArray.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <vector>

namespace Corvane::EngineCore {

// Keyed container made of a key array beside a value array: values[i] belongs to keys[i], and
// both always hold as many entries. Nothing is hashed; the base keeps insertion order and
// searches linearly, the sorted variants override adding and searching. Both arrays are tiered,
// so that the sorted variants' inserts in the middle of a large table move a bounded share of it.
template <typename K, typename V, MemoryTag tag = MemoryCategory::None>
class HashTable {
public:
    HashTable() = default;
    HashTable(const HashTable& other) { Copy(other); }
    virtual ~HashTable()
    {
        values.RemoveAll(true, true);
        keys.RemoveAll(true, true);
    }
    HashTable& operator=(const HashTable& other)
    {
        Copy(other);
        return *this;
    }

    virtual bool Add(const K& key, const V& value)
    {
        u32 index;
        if (SearchIndex(key, index))
            return false;
        return Append(key, &value);
    }

    virtual bool AddEmpty(const K& key)
    {
        u32 index;
        if (SearchIndex(key, index))
            return false;
        return Append(key, nullptr);
    }

    virtual bool Remove(const K& key)
    {
        u32 index;
        if (!SearchIndex(key, index))
            return false;
        RemoveAt(index);
        return true;
    }

    virtual void RemoveAt(u32 index)
    {
        keys.RemoveAt(index);
        values.RemoveAt(index);
    }

    // Removes the entries whose flag is set (one flag per entry) in one pass; the others keep
    // their order.
    virtual void RemoveFlagged(const std::vector<bool>& flags)
    {
        if (flags.size() < keys.GetCount())
            return;
        keys.RemoveFlagged(flags);
        values.RemoveFlagged(flags);
    }

    virtual void RemoveAll(bool freeStorage)
    {
        keys.RemoveAll(freeStorage, true);
        values.RemoveAll(freeStorage, true);
    }

    virtual bool Copy(const HashTable& other)
    {
        if (this == &other)
            return true;
        keys.Copy(other.keys);
        values.Copy(other.values);
        KeepInStep();
        return true;
    }

    virtual bool SearchIndex(const K& key, u32& index) const
    {
        for (u32 i = 0; i < keys.GetCount(); ++i) {
            if (keys[i] == key) {
                index = i;
                return true;
            }
        }
        return false;
    }

    u32 GetCount() const { return keys.GetCount(); }
    const K& GetKeyAt(u32 index) const { return keys[index]; }
    V& GetValueAt(u32 index) { return values[index]; }
    const V& GetValueAt(u32 index) const { return values[index]; }
    const TieredArray<K, tag>& GetKeys() const { return keys; }
    const TieredArray<V, tag>& GetValues() const { return values; }

    // The stored value of a key, or null when it is missing. Always inlined: hot callers (the
    // program caches a draw looks up) paid a call for it once the tables grew tiered storage.
    [[gnu::always_inline]] V* Find(const K& key)
    {
        u32 index;
        return SearchIndex(key, index) ? &values[index] : nullptr;
    }

protected:
    // Appends an entry (value null: a default value); both arrays grow or neither does.
    bool Append(const K& key, const V* value) { return InsertEntry(keys.GetCount(), key, value); }

    bool InsertEntry(u32 index, const K& key, const V* value)
    {
        if (!keys.InsertAt(index, key))
            return false;
        bool added = value != nullptr ? values.InsertAt(index, *value) : values.InsertEmptyAt(index);
        if (!added) {
            keys.RemoveAt(index);
            return false;
        }
        return true;
    }

    // A copy that ran out of memory part-way must not leave keys without values.
    void KeepInStep()
    {
        while (keys.GetCount() > values.GetCount())
            keys.RemoveAt(keys.GetCount() - 1);
        while (values.GetCount() > keys.GetCount())
            values.RemoveAt(values.GetCount() - 1);
    }

    TieredArray<K, tag> keys;
    TieredArray<V, tag> values;
};

} // namespace Corvane::EngineCore
