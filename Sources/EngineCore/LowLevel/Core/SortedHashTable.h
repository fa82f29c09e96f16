#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/TieredArray.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace Corvane::EngineCore {

// Ascending order of integer and address keys (and of uint128 by high half, then low half).
template <typename K>
struct NumericKeyOrder {
    static bool Less(const K& a, const K& b) { return a < b; }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

// The searches shared by the sorted tables. Order gives Less and Equal; quickTestMinimum is the
// key count from which the insertion search first tests the two ends; stopOnEqual ends the
// binary search as soon as the middle key equals the one looked for.
template <typename K, typename Order, u32 quickTestMinimum, bool stopOnEqual>
struct SortedKeySearch {
    // Binary search: the last index whose key is not above the one looked for (0 when all are).
    // Keys is the small table's one run of keys or the tiered array itself.
    template <typename Keys>
    [[gnu::always_inline]] static u32 Bisect(const Keys& keys, u32 count, const K& key)
    {
        u32 lo = 0;
        u32 hi = count;
        while (hi != lo + 1) {
            u32 mid = lo + (hi - lo) / 2;
            if (stopOnEqual && Order::Equal(keys[mid], key))
                return mid;
            if (Order::Less(key, keys[mid]))
                hi = mid;
            else
                lo = mid;
        }
        return lo;
    }

    // Searches of a small table read its keys in one piece: a lookup asks no more than an
    // Array's did, the table's layout once. Always inlined, with the tiered search kept out of
    // line: as a call of its own, the small tables' search (the program caches each draw looks
    // up) paid a call and the tiered path's register saves on every lookup.
    template <MemoryTag tag>
    [[gnu::always_inline]] static bool Find(const TieredArray<K, tag>& keys, const K& key, u32& index)
    {
        if (const K* run = keys.GetSingleRun())
            return FindIn(run, keys.GetCount(), key, index);
        return FindTiered(keys, key, index);
    }

    // False when the key is present; otherwise true with the index at which it belongs.
    template <MemoryTag tag>
    static bool InsertionIndex(const TieredArray<K, tag>& keys, const K& key, u32& index)
    {
        if (const K* run = keys.GetSingleRun())
            return InsertionIndexIn(run, keys.GetCount(), key, index);
        return InsertionIndexIn(keys, keys.GetCount(), key, index);
    }

private:
    template <MemoryTag tag>
    [[gnu::noinline]] static bool FindTiered(const TieredArray<K, tag>& keys, const K& key, u32& index)
    {
        return FindIn(keys, keys.GetCount(), key, index);
    }

    template <typename Keys>
    [[gnu::always_inline]] static bool FindIn(const Keys& keys, u32 count, const K& key, u32& index)
    {
        if (count == 0)
            return false;
        u32 lo = Bisect(keys, count, key);
        if (!Order::Equal(keys[lo], key))
            return false;
        index = lo;
        return true;
    }

    template <typename Keys>
    static bool InsertionIndexIn(const Keys& keys, u32 count, const K& key, u32& index)
    {
        if (count == 0) {
            index = 0;
            return true;
        }
        u32 lo;
        if (count >= quickTestMinimum && Order::Less(key, keys[0]))
            lo = 0;
        else if (count >= quickTestMinimum && Order::Less(keys[count - 1], key))
            lo = count - 1;
        else
            lo = Bisect(keys, count, key);
        if (Order::Equal(keys[lo], key))
            return false;
        index = Order::Less(keys[lo], key) ? lo + 1 : lo;
        return true;
    }
};

// A HashTable whose keys are kept in ascending order and searched by bisection.
template <typename K, typename V, MemoryTag tag, typename Order, u32 quickTestMinimum, bool stopOnEqual>
class SortedHashTable : public HashTable<K, V, tag> {
    using Search = SortedKeySearch<K, Order, quickTestMinimum, stopOnEqual>;

public:
    SortedHashTable() = default;
    SortedHashTable(const SortedHashTable& other) : HashTable<K, V, tag>(other) {}
    SortedHashTable& operator=(const SortedHashTable& other)
    {
        this->Copy(other);
        return *this;
    }
    ~SortedHashTable() override = default;

    bool Add(const K& key, const V& value) override { return Insert(key, &value); }
    bool AddEmpty(const K& key) override { return Insert(key, nullptr); }

    bool SearchIndex(const K& key, u32& index) const override { return Search::Find(this->keys, key, index); }

    bool SearchInsertionIndex(const K& key, u32& index) const
    {
        return Search::InsertionIndex(this->keys, key, index);
    }

    // Filling from records in any order: each is appended (key order is not kept, so no search
    // may run in between), then SortAppended puts the table in key order once, in n log n where
    // inserting each in its place would move the table n times.
    bool AppendUnsorted(const K& key) { return this->Append(key, nullptr); }

    // Key order again, equal keys in the order they came. False when a key is repeated; `repeated`
    // is then the smallest such key (the table is sorted all the same).
    bool SortAppended(K& repeated)
    {
        const u32 count = this->keys.GetCount();
        const auto& keys = this->keys;
        bool inOrder = true;
        for (u32 i = 1; i < count && inOrder; ++i)
            inOrder = Order::Less(keys[i - 1], keys[i]);
        if (!inOrder) {
            std::vector<u32> order(count);
            for (u32 i = 0; i < count; ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&keys](u32 a, u32 b) { return Order::Less(keys[a], keys[b]); });
            Permute(this->keys, order);
            Permute(this->values, order);
        }
        for (u32 i = 1; i < count; ++i)
            if (Order::Equal(this->keys[i - 1], this->keys[i])) {
                repeated = this->keys[i];
                return false;
            }
        return true;
    }

    // Adds every key of a batch that is missing, each with a default value, in one merge: time
    // n log n in the batch and linear in the table, where adding them one at a time moves every
    // later entry per key. False, with the table as it was, when memory runs out.
    bool AddEmptyBatch(const K* batch, u32 n)
    {
        std::vector<K> fresh;
        fresh.reserve(n);
        u32 index;
        for (u32 i = 0; i < n; ++i) {
            if (!SearchIndex(batch[i], index))
                fresh.push_back(batch[i]);
        }
        auto less = [](const K& a, const K& b) { return Order::Less(a, b); };
        std::sort(fresh.begin(), fresh.end(), less);
        fresh.erase(std::unique(fresh.begin(), fresh.end(), [](const K& a, const K& b) { return Order::Equal(a, b); }),
                    fresh.end());
        if (fresh.empty())
            return true;
        const u32 added = static_cast<u32>(fresh.size());
        auto& keyArray = this->keys;
        auto& valueArray = this->values;
        const u32 old = keyArray.GetCount();
        if (!keyArray.AddUnmade(added))
            return false;
        if (!valueArray.AddUnmade(added)) {
            for (u32 i = old; i < old + added; ++i)
                new (&keyArray[i]) K();
            keyArray.RemoveLast(added);
            return false;
        }
        // From the back: an entry moves only to a slot at or after its own, which is free. Entries
        // move as bytes, as the arrays move them.
        u32 i = old;
        u32 j = added;
        for (u32 w = old + added; j > 0 && w-- > 0;) {
            if (i > 0 && Order::Less(fresh[j - 1], keyArray[i - 1])) {
                --i;
                MoveEntry(&keyArray[w], &keyArray[i]);
                MoveEntry(&valueArray[w], &valueArray[i]);
            } else {
                --j;
                new (&keyArray[w]) K(fresh[j]);
                new (&valueArray[w]) V();
            }
        }
        return true;
    }

private:
    template <typename T>
    static void MoveEntry(T* to, const T* from)
    {
        std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T));
    }

    // items[i] = old items[order[i]], following each cycle once. Entries move as bytes, as the
    // arrays move them.
    template <typename Items>
    static void Permute(Items& items, const std::vector<u32>& order)
    {
        using T = std::remove_reference_t<decltype(items[0])>;
        std::vector<bool> placed(order.size(), false);
        alignas(T) unsigned char held[sizeof(T)];
        for (u32 start = 0; start < order.size(); ++start) {
            if (placed[start] || order[start] == start)
                continue;
            std::memcpy(static_cast<void*>(held), static_cast<const void*>(&items[start]), sizeof(T));
            u32 at = start;
            for (;;) {
                placed[at] = true;
                const u32 from = order[at];
                if (from == start) {
                    std::memcpy(static_cast<void*>(&items[at]), static_cast<const void*>(held), sizeof(T));
                    break;
                }
                std::memcpy(static_cast<void*>(&items[at]), static_cast<const void*>(&items[from]), sizeof(T));
                at = from;
            }
        }
    }

    bool Insert(const K& key, const V* value)
    {
        u32 index;
        if (!SearchInsertionIndex(key, index))
            return false;
        // Running out of memory also answers false; the two arrays stay in step either way.
        return this->InsertEntry(index, key, value);
    }
};

} // namespace Corvane::EngineCore
