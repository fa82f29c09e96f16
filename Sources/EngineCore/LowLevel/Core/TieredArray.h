#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace Corvane::EngineCore {

// Indexed sequence whose inserts and removals anywhere cost O(B + n/B) element moves, where an
// Array moves every element after the place: a sorted table filled in its middle would cost n²
// in all. Up to B elements it is one Array (small tables, most of them, cost what an Array costs
// and grow by its rule). Past B it is a row of blocks of B slots, all full but the last, each a
// ring: an insert shifts the shorter side inside its own block and then carries one element from
// the back of each later block to the front of the next. Index access stays O(1).
// Elements are relocated by byte copies, as Array relocates them. Running out of memory answers
// false and leaves the elements as they were.
template <typename T, MemoryTag tag = MemoryCategory::None>
class TieredArray {
    // Blocks of about 64 KB: big enough that carrying through a million entries is a few hundred
    // steps, small enough that shifting inside one stays cheap.
    static constexpr u32 ComputeShift()
    {
        u32 shift = 8;
        while (shift < 14 && (u64(sizeof(T)) << (shift + 1)) <= 65536)
            ++shift;
        return shift;
    }

public:
    static constexpr u32 kBlockShift = ComputeShift();
    static constexpr u32 kBlock = 1u << kBlockShift;

    TieredArray() = default;
    TieredArray(const TieredArray& other) { Copy(other); }
    TieredArray(TieredArray&& other) noexcept
        : flat(static_cast<Array<T, tag>&&>(other.flat)), tiers(static_cast<Array<Tier, tag>&&>(other.tiers)),
          count(other.count), offset(other.offset)
    {
        other.count = other.offset = 0;
    }
    ~TieredArray() { RemoveAll(true, true); }

    TieredArray& operator=(const TieredArray& other)
    {
        Copy(other);
        return *this;
    }
    TieredArray& operator=(TieredArray&& other) noexcept
    {
        if (this != &other) {
            RemoveAll(true, true);
            flat = static_cast<Array<T, tag>&&>(other.flat);
            tiers = static_cast<Array<Tier, tag>&&>(other.tiers);
            count = other.count;
            offset = other.offset;
            other.count = other.offset = 0;
        }
        return *this;
    }

    u32 GetCount() const { return count; }
    bool IsEmpty() const { return count == 0; }
    // Slots held: while the count is below it, one more element needs no new storage.
    u32 GetCapacity() const { return IsFlat() ? flat.GetCapacity() : tiers.GetCount() * kBlock; }

    // The elements in one piece while the array is small (null past that, or when empty).
    const T* GetSingleRun() const { return IsFlat() ? flat.GetItems() : nullptr; }

    // The element at index (below the count) and, in length, how many from it on lie together:
    // a walk reads those straight and asks again past them.
    const T* RunAt(u32 index, u32& length) const
    {
        if (IsFlat()) {
            length = count - index;
            return flat.GetItems() + index;
        }
        const u32 at = index + offset;
        const Tier& tier = tiers[at >> kBlockShift];
        const u32 inBlock = at & kMask;
        const u32 slot = (tier.head + inBlock) & kMask;
        const u32 inArray = count - index;
        const u32 inRing = kBlock - (inBlock > slot ? inBlock : slot);
        length = inArray < inRing ? inArray : inRing;
        return tier.items + slot;
    }

    // Always inlined: a table's value read after a search (a draw's program look-up) otherwise
    // paid a call per element.
    [[gnu::always_inline]] T& operator[](u32 index) { return IsFlat() ? flat[index] : Slot(index); }
    [[gnu::always_inline]] const T& operator[](u32 index) const
    {
        return IsFlat() ? flat[index] : const_cast<TieredArray*>(this)->Slot(index);
    }

    // Calls visit(const T* items, u32 n) over runs of consecutive elements that lie together, in
    // order: one run while the array is small, at most two a block past that.
    template <typename Visit>
    void ForEachRun(Visit&& visit) const
    {
        if (IsFlat()) {
            if (count > 0)
                visit(static_cast<const T*>(flat.GetItems()), count);
            return;
        }
        const u64 end = u64(offset) + count;
        for (u32 b = 0; b < tiers.GetCount(); ++b) {
            const Tier& tier = tiers[b];
            const u32 lo = b == 0 ? offset : 0;
            const u64 left = end - (u64(b) << kBlockShift);
            const u32 hi = left < kBlock ? static_cast<u32>(left) : kBlock;
            if (hi <= lo)
                continue;
            const u32 start = (tier.head + lo) & kMask;
            const u32 n = hi - lo;
            const u32 first = n < kBlock - start ? n : kBlock - start;
            visit(static_cast<const T*>(tier.items + start), first);
            if (n > first)
                visit(static_cast<const T*>(tier.items), n - first);
        }
    }

    template <typename Owner, typename Element>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Element*;
        using reference = Element&;

        Iterator() = default;
        Iterator(Owner* owner, u32 index) : owner(owner), index(index) {}
        reference operator*() const { return (*owner)[index]; }
        pointer operator->() const { return &(*owner)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++index;
            return before;
        }
        bool operator==(const Iterator& other) const { return index == other.index; }
        bool operator!=(const Iterator& other) const { return index != other.index; }

    private:
        Owner* owner = nullptr;
        u32 index = 0;
    };
    using iterator = Iterator<TieredArray, T>;
    using const_iterator = Iterator<const TieredArray, const T>;

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, count); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count); }

    // Room for extra more elements ahead of time, as far as the one block of a small array goes
    // (blocks past it come as they fill). False when that block cannot grow.
    bool Grow(u32 extra)
    {
        if (!IsFlat() || u64(flat.GetCapacity()) + extra > kBlock)
            return true;
        return flat.Grow(extra);
    }

    // Index of the element added at the end, or kInvalidIndex (nothing changed).
    u32 Add(const T& element)
    {
        if (IsFlat() && count < kBlock) {
            const u32 index = flat.Add(element);
            if (index != kInvalidIndex)
                ++count;
            return index;
        }
        return InsertAt(count, element) ? count - 1 : kInvalidIndex;
    }

    bool InsertAt(u32 index, const T& element)
    {
        if (index > count)
            return false;
        if (IsFlat() && count < kBlock) {
            if (!flat.InsertAt(index, element))
                return false;
            ++count;
            return true;
        }
        // The element may lie in this array: copied out before anything moves.
        alignas(T) unsigned char made[sizeof(T)];
        T* copy = new (made) T(element);
        T* slot = OpenTieredSlot(index);
        if (slot == nullptr) {
            copy->~T();
            return false;
        }
        std::memcpy(static_cast<void*>(slot), static_cast<const void*>(made), sizeof(T));
        return true;
    }

    bool InsertEmptyAt(u32 index)
    {
        if (index > count)
            return false;
        if (IsFlat() && count < kBlock) {
            if (!flat.InsertEmptyAt(index))
                return false;
            ++count;
            return true;
        }
        T* slot = OpenTieredSlot(index);
        if (slot == nullptr)
            return false;
        new (slot) T();
        return true;
    }

    // Adds n slots at the end whose elements are not made (the caller places them, as bytes);
    // all or none: false, nothing changed, when memory runs out.
    bool AddUnmade(u32 n)
    {
        if (n == 0)
            return true;
        if (IsFlat() && u64(count) + n <= kBlock) {
            if (u64(flat.GetCapacity()) < u64(count) + n && !flat.Grow(count + n - flat.GetCapacity()))
                return false;
            flat.AddEmpty(n, false);
            count += n;
            return true;
        }
        if (IsFlat() && !MakeTiered())
            return false;
        const u64 wanted = u64(count) + n;
        const u64 blocks = (wanted + offset + kBlock - 1) >> kBlockShift;
        if (wanted > 0xFFFFFFFFull || blocks > 0xFFFFFFFFull / kBlock)
            return false;
        const u32 before = tiers.GetCount();
        while (tiers.GetCount() < blocks) {
            if (!AddBlock(false)) {
                while (tiers.GetCount() > before)
                    DropLastBlock();
                return false;
            }
        }
        count = static_cast<u32>(wanted);
        return true;
    }

    void RemoveAt(u32 index)
    {
        if (index >= count)
            return;
        if (IsFlat()) {
            flat.RemoveAt(index);
            --count;
            return;
        }
        Slot(index).~T();
        CloseTieredSlot(index);
    }

    // Removes the last n elements.
    void RemoveLast(u32 n)
    {
        if (n > count)
            n = count;
        if (IsFlat()) {
            flat.RemoveAt(count - n, n);
            count -= n;
            return;
        }
        for (u32 i = count - n; i < count; ++i)
            Slot(i).~T();
        count -= n;
        Trim();
    }

    // Removes every element whose flag is set (one flag per element) in one pass, the others
    // keeping their order. Returns how many were removed.
    u32 RemoveFlagged(const std::vector<bool>& flags)
    {
        if (flags.size() < count)
            return 0;
        if (IsFlat()) {
            const u32 removed = flat.RemoveFlagged(flags);
            count -= removed;
            return removed;
        }
        u32 kept = 0;
        for (u32 i = 0; i < count; ++i) {
            T& item = Slot(i);
            if (flags[i]) {
                item.~T();
            } else {
                if (kept != i)
                    std::memcpy(static_cast<void*>(&Slot(kept)), static_cast<const void*>(&item), sizeof(T));
                ++kept;
            }
        }
        const u32 removed = count - kept;
        count = kept;
        Trim();
        return removed;
    }

    void RemoveAll(bool freeStorage, bool destruct)
    {
        if (!IsFlat()) {
            if (destruct)
                for (u32 i = 0; i < count; ++i)
                    Slot(i).~T();
            while (!tiers.IsEmpty())
                DropLastBlock();
            tiers.RemoveAll(true, false);
            count = 0;
        }
        flat.RemoveAll(freeStorage, destruct);
        count = 0;
    }

    // A copy of the other's elements; one that runs out of memory part-way keeps the first ones.
    void Copy(const TieredArray& other)
    {
        if (this == &other)
            return;
        RemoveAll(false, true);
        if (other.IsFlat()) {
            flat.Copy(other.flat);
            count = flat.GetCount();
            return;
        }
        for (u32 i = 0; i < other.count; ++i)
            if (Add(other[i]) == kInvalidIndex)
                return;
    }

private:
    static constexpr u32 kMask = kBlock - 1;

    struct Tier {
        T* items;
        u32 head; // slot of the block's first element
    };

    bool IsFlat() const { return tiers.IsEmpty(); }

    T& Slot(u32 index)
    {
        const u32 at = index + offset;
        const Tier& tier = tiers[at >> kBlockShift];
        return tier.items[(tier.head + (at & kMask)) & kMask];
    }

    static void MoveBytes(T* to, const T* from, u32 n)
    {
        if (n > 0)
            std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
    }

    // Moves the n elements of the ring from slot start one slot on, last first.
    static void ShiftUp(T* items, u32 start, u32 n)
    {
        while (n > 0) {
            const u32 last = (start + n - 1) & kMask;
            if (last == kMask) {
                MoveBytes(items, items + kMask, 1);
                --n;
                continue;
            }
            const u32 run = n < last + 1 ? n : last + 1;
            MoveBytes(items + last - run + 2, items + last - run + 1, run);
            n -= run;
        }
    }

    // Moves the n elements of the ring from slot start one slot back, first first.
    static void ShiftDown(T* items, u32 start, u32 n)
    {
        u32 done = 0;
        while (done < n) {
            const u32 from = (start + done) & kMask;
            if (from == 0) {
                MoveBytes(items + kMask, items, 1);
                ++done;
                continue;
            }
            const u32 run = n - done < kBlock - from ? n - done : kBlock - from;
            MoveBytes(items + from - 1, items + from, run);
            done += run;
        }
    }

    bool AddBlock(bool atFront)
    {
        T* items = static_cast<T*>(StorageBlock::Allocate(kBlock, sizeof(T), tag, __FILE__, __LINE__));
        if (items == nullptr)
            return false;
        const bool added = atFront ? tiers.InsertAt(0, Tier{items, 0}) : tiers.Add(Tier{items, 0}) != kInvalidIndex;
        if (!added) {
            StorageBlock::Release(items, sizeof(T));
            return false;
        }
        return true;
    }

    void DropLastBlock()
    {
        const u32 last = tiers.GetCount() - 1;
        StorageBlock::Release(tiers[last].items, sizeof(T));
        tiers.RemoveAt(last);
    }

    // Moves the one block's elements of a full small array into the first block.
    bool MakeTiered()
    {
        if (!AddBlock(false))
            return false;
        T* items = tiers[0].items;
        if (count > 0)
            std::memcpy(static_cast<void*>(items), static_cast<const void*>(flat.GetItems()), count * sizeof(T));
        flat.RemoveAll(true, false);
        offset = 0;
        return true;
    }

    // The ring slot of position at in block b (positions count from the block's start; those of
    // the first block before offset are free).
    T* At(u32 b, u32 at) { return tiers[b].items + ((tiers[b].head + at) & kMask); }

    // Leaves an unmade slot at index (count one more) and returns it; null, nothing changed, when
    // memory runs out. The side of the index with fewer elements moves: elements before it one
    // position towards the front (a new first block when the first is full), or elements after it
    // one position towards the back. A block wholly inside the moving range only turns its ring;
    // one element crosses into the neighbour block.
    T* OpenTieredSlot(u32 index)
    {
        if (count == 0xFFFFFFFFu)
            return nullptr;
        if (IsFlat() && !MakeTiered())
            return nullptr;
        if (index < count - index) {
            if (offset == 0) {
                if (!AddBlock(true))
                    return nullptr;
                offset = kBlock;
            }
            const u64 end = u64(offset) + count;
            const u32 q = index + offset - 1; // position of the new element
            const u32 bq = q >> kBlockShift;
            for (u32 k = 0; k < bq; ++k) {
                tiers[k].head = (tiers[k].head + 1) & kMask;
                MoveBytes(At(k, kMask), At(k + 1, 0), 1);
            }
            // In its block, the elements before the place move one position back, or the ring
            // turns back by one and the elements after it move one slot on, whichever are fewer.
            // Either way the block's first slot, free, takes part.
            Tier& tier = tiers[bq];
            const u32 start = bq == 0 ? offset : 1;
            const u32 rq = q & kMask;
            const u32 hi = bq == tiers.GetCount() - 1 ? static_cast<u32>(end - (u64(bq) << kBlockShift)) : kBlock;
            if (rq + 1 - start <= hi - rq - 1) {
                ShiftDown(tier.items, (tier.head + start) & kMask, rq + 1 - start);
            } else {
                ShiftUp(tier.items, (tier.head + rq + 1) & kMask, hi - rq - 1);
                tier.head = (tier.head + 1) & kMask;
            }
            --offset;
            ++count;
            return At(bq, rq);
        }
        const u64 end = u64(offset) + count;
        if (end == u64(tiers.GetCount()) * kBlock && !AddBlock(false))
            return nullptr;
        const u32 last = tiers.GetCount() - 1;
        const u32 p = index + offset;
        const u32 bp = p >> kBlockShift;
        for (u32 k = last; k > bp; --k) {
            tiers[k].head = (tiers[k].head - 1) & kMask;
            MoveBytes(At(k, 0), At(k - 1, kMask), 1);
        }
        // In its block, the elements after the place move one slot on, or those before it one
        // slot back and the ring turns on by one, whichever are fewer: the block's last position
        // is free either way.
        Tier& tier = tiers[bp];
        const u32 rp = p & kMask;
        const u32 lo = bp == 0 ? offset : 0;
        const u32 hi = bp == last ? static_cast<u32>(end - (u64(bp) << kBlockShift)) : kMask;
        if (hi - rp <= rp - lo) {
            ShiftUp(tier.items, (tier.head + rp) & kMask, hi - rp);
        } else {
            ShiftDown(tier.items, (tier.head + lo) & kMask, rp - lo);
            tier.head = (tier.head - 1) & kMask;
        }
        ++count;
        return At(bp, rp);
    }

    // Closes the slot at index, whose element is already unmade, moving the shorter side.
    void CloseTieredSlot(u32 index)
    {
        const u32 p = index + offset;
        const u32 bp = p >> kBlockShift;
        const u32 rp = p & kMask;
        const u32 last = tiers.GetCount() - 1;
        const u64 end = u64(offset) + count;
        const u32 hi = bp == last ? static_cast<u32>(end - (u64(bp) << kBlockShift)) : kBlock;
        Tier& tier = tiers[bp];
        if (index < count - 1 - index) {
            // The block's first position ends free: the elements before the place move one slot
            // on, or those after it one slot back and the ring turns back by one.
            const u32 start = bp == 0 ? offset : 0;
            if (rp - start <= hi - rp - 1) {
                ShiftUp(tier.items, (tier.head + start) & kMask, rp - start);
            } else {
                ShiftDown(tier.items, (tier.head + rp + 1) & kMask, hi - rp - 1);
                tier.head = (tier.head - 1) & kMask;
            }
            for (u32 k = bp; k-- > 0;) {
                MoveBytes(At(k + 1, 0), At(k, kMask), 1);
                tiers[k].head = (tiers[k].head - 1) & kMask;
            }
            ++offset;
            --count;
            if (offset == kBlock) {
                StorageBlock::Release(tiers[0].items, sizeof(T));
                tiers.RemoveAt(0);
                offset = 0;
            }
            Trim();
            return;
        }
        // The block's last position ends free (the first would do for the last block): the
        // elements after the place move one slot back, or those before it one slot on and the
        // ring turns on by one.
        const u32 lo = bp == 0 ? offset : 0;
        if ((lo == 0 || bp == last) && rp - lo < hi - rp - 1) {
            ShiftUp(tier.items, (tier.head + lo) & kMask, rp - lo);
            tier.head = (tier.head + 1) & kMask;
        } else {
            ShiftDown(tier.items, (tier.head + rp + 1) & kMask, hi - rp - 1);
        }
        for (u32 k = bp + 1; k <= last; ++k) {
            MoveBytes(At(k - 1, kMask), At(k, 0), 1);
            tiers[k].head = (tiers[k].head + 1) & kMask;
        }
        --count;
        Trim();
    }

    // Releases the blocks past the last element; a table down to half a block is one Array again
    // (not at a full block, so that adding and removing there does not move it back and forth).
    void Trim()
    {
        if (count == 0) {
            while (!tiers.IsEmpty())
                DropLastBlock();
            tiers.RemoveAll(true, false);
            offset = 0;
            return;
        }
        const u64 end = u64(offset) + count;
        while (tiers.GetCount() > 1 && end <= u64(tiers.GetCount() - 1) * kBlock)
            DropLastBlock();
        if (count > kBlock / 2)
            return;
        if (flat.GetCapacity() < count && !flat.Grow(count - flat.GetCapacity()))
            return; // stays in blocks
        T* to = flat.GetItems();
        ForEachRun([&to](const T* items, u32 n) {
            MoveBytes(to, items, n);
            to += n;
        });
        const u32 n = count;
        while (!tiers.IsEmpty())
            DropLastBlock();
        tiers.RemoveAll(true, false);
        offset = 0;
        flat.AddEmpty(n, false);
    }

    Array<T, tag> flat; // the elements while the array is small (no blocks)
    Array<Tier, tag> tiers;
    u32 count = 0;
    u32 offset = 0; // free positions at the start of the first block
};

} // namespace Corvane::EngineCore
