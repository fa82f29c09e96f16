/*
 * Holds 2- or 4-byte indices in main memory and supplies the hooks that create, fill and destroy
 * the matching device buffer. Bulk work locks a range, goes through the locked pointer or the
 * per-index accessors, and unlocks again, so each early return has to leave no lock behind.
 * Element count and width are plain fields that the storage calls depend on, which is why they are
 * set before allocating. Static buffers also track the smallest and largest index, recomputed from
 * the stored values. Loading, saving, narrowing to 16 bits and triangle reordering are all built
 * on these same steps.
 */
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXScratchArray.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// A record that starts with this word goes on with a version byte and then the count. With any
// other first word, that word is already the count, so Load accepts both layouts.
constexpr u32 kMarker = 0xFFFFFFFFu;
constexpr u8 kRecordVersion = 1;

const GFXBuffer::Texts kTexts = {0, "Not enough memory to allocate Index buffer data", "Locking an empty index buffer",
                                  "Locking a range outside the index buffer", "Index buffer"};

} // namespace

// The result has no storage yet: its counts are 0 and its index size is the default 4 until Create
// or Load fills them in.
GFXIndexBuffer* GFXIndexBuffer::Allocate()
{
    GFXIndexBuffer* buffer = CORVANE_NEW(GFXIndexBuffer, MemoryCategory::Meshes);
    if (buffer == nullptr)
        Log::Error(0, "Not enough memory to allocate index buffer");
    return buffer;
}

GFXIndexBuffer* GFXIndexBuffer::Create(u8 indexSize, u8 usage, u32 deviceHint, u32 count)
{
    if (indexSize != 2 && indexSize != 4)
        return nullptr;
    GFXIndexBuffer* buffer = Allocate();
    if (buffer == nullptr)
        return nullptr;
    // AllocateData takes no arguments and the element size and count are exposed through virtual
    // getters, so these fields must be set before it is called.
    buffer->indexSize = indexSize;
    buffer->usage = usage;
    buffer->deviceHint = deviceHint;
    // All three counts start equal; SetDrawIndexCount and SetIndexLimit later clamp theirs to
    // indexCount.
    buffer->indexCount = buffer->drawIndexCount = buffer->indexLimit = count;
    if (!buffer->AllocateData()) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

GFXIndexBuffer::GFXIndexBuffer() : GFXBuffer(kTexts)
{
    // Registration dereferences the kernel without a test, so a Kernel must exist before any index
    // buffer is constructed, and still exist when it is destroyed.
    Kernel::GetInstance()->AddIndexBuffer(this);
}

GFXIndexBuffer::~GFXIndexBuffer()
{
    // Runs here rather than being left to the base destructor, because by then virtual calls no
    // longer reach this class's DestroyOnDevice.
    DestroyData();
    Kernel::GetInstance()->RemoveIndexBuffer(this);
}

// Reads from the start of the whole buffer, not of the locked range. The position is widened to 64
// bits because 0x40000000 * 4 would wrap to 0 in 32 bits.
u32 GFXIndexBuffer::GetIndex(u32 position) const
{
    if (indexSize == 2) {
        u16 value;
        std::memcpy(&value, data + u64(position) * 2, 2);
        return value;
    }
    u32 value;
    std::memcpy(&value, data + u64(position) * 4, 4);
    return value;
}

// In a 16-bit buffer the upper half of the value is dropped, so 65537 is stored as 1; callers
// check the range first where that matters, as Optimize does.
void GFXIndexBuffer::SetIndex(u32 position, u32 value)
{
    if (indexSize == 2) {
        const u16 narrow = u16(value);
        std::memcpy(data + u64(position) * 2, &narrow, 2);
    } else {
        std::memcpy(data + u64(position) * 4, &value, 4);
    }
}

void GFXIndexBuffer::ComputeIndexRange()
{
    if (data == nullptr)
        return;
    // One pass over the stored values, read in their own width.
    const auto range = [this](auto value) {
        // Starting from the opposite extremes lets the first value replace both: 5, 2, 9 gives 2
        // and 9. With no indices the range stays inverted, low above high.
        u32 low = 0xFFFFFFFFu, high = 0;
        for (u32 i = 0; i < indexCount; ++i) {
            std::memcpy(&value, data + u64(i) * sizeof value, sizeof value);
            low = value < low ? value : low;
            high = value > high ? value : high;
        }
        minIndex = low;
        maxIndex = high;
    };
    if (indexSize == 2)
        range(u16(0));
    else
        range(u32(0));
}

// Static buffers keep the range of their values; dynamic ones give the widest.
void GFXIndexBuffer::OnUsageChanging(u8 newUsage)
{
    // Writes to a dynamic buffer do not rescan it, so its range must cover whatever may be written
    // later.
    if (newUsage == kUsageDynamic) {
        minIndex = 0;
        maxIndex = 0xFFFFFFFFu;
    } else {
        ComputeIndexRange();
    }
}

void GFXIndexBuffer::OnDataWritten()
{
    if (usage == kUsageStatic)
        ComputeIndexRange();
}

bool GFXIndexBuffer::CreateOnDevice(GFXDevice& device)
{
    return device.CreateIndexBuffer(&deviceBuffer, GetByteSize(), usage, indexSize, deviceHint);
}

void GFXIndexBuffer::DestroyOnDevice(GFXDevice& device)
{
    device.DestroyIndexBuffer(&deviceBuffer);
}

void GFXIndexBuffer::UploadOnDevice(GFXDevice& device)
{
    // Only the range of the current lock is sent, so the lock fields must still describe it when
    // this runs.
    device.UpdateIndexBuffer(deviceBuffer, lockOffset, lockSize, lockedData, lockDiscard != 0);
}

// Copies raw bytes when both widths match and no offset is given; otherwise each index is
// converted on its own. Both buffers are locked for the duration, the source first.
bool GFXIndexBuffer::CopyIndices(const GFXIndexBuffer* source, u32 sourceFirst, u32 destinationFirst, u32 count,
                                 const i32* offset)
{
    // Locking changes the source's lock state, hence the cast; its indices are only read.
    GFXIndexBuffer* from = const_cast<GFXIndexBuffer*>(source);
    if (from == nullptr || !from->Lock(kLockRead, sourceFirst, count))
        return false;
    if (!Lock(kLockWrite, destinationFirst, count)) {
        // The source is already locked here and would stay so if this path just returned.
        from->Unlock();
        return false;
    }
    const u32 copied = count != 0 ? count : from->indexCount;
    if (offset == nullptr && from->indexSize == indexSize) {
        std::memcpy(lockedData, from->lockedData, u64(copied) * indexSize);
    } else {
        // Adding the offset as unsigned wraps to the right result for negative values: 12 with an
        // offset of -10 becomes 12 + 0xFFFFFFF6 = 2.
        const i32 delta = offset != nullptr ? *offset : 0;
        for (u32 i = 0; i < copied; ++i)
            SetIndex(destinationFirst + i, from->GetIndex(sourceFirst + i) + u32(delta));
    }
    from->Unlock();
    Unlock();
    return true;
}

// Narrowing comes first and is skipped if a single value exceeds 65535. Reordering then works on
// whichever width the buffer ended up with, and its outcome replaces that of the narrowing.
bool GFXIndexBuffer::Optimize(bool reorder)
{
    if (indexCount == 0)
        return false;
    bool result = false;
    if (indexSize == 4 && Lock(kLockRead)) {
        // The narrowed values need a home of their own, because the 4-byte storage is destroyed
        // before the 2-byte storage exists.
        u16* narrow = static_cast<u16*>(CORVANE_ALLOC(indexCount * 2, MemoryCategory::Meshes));
        bool fits = narrow != nullptr;
        for (u32 i = 0; i < indexCount && fits; ++i) {
            const u32 value = GetIndex(i);
            fits = value < 65536;
            narrow[i] = u16(value);
        }
        Unlock();
        if (fits) {
            // The old storage goes while indexSize still says 4, and the new one is allocated
            // after it says 2.
            DestroyData();
            indexSize = 2;
            fits = AllocateData() && Lock(kLockWrite);
            if (fits) {
                std::memcpy(lockedData, narrow, indexCount * 2);
                Unlock();
            }
        }
        if (narrow != nullptr)
            Memory::Free(narrow, indexCount * 2);
        result = fits;
    }
    if (reorder && Lock(kLockReadWrite)) {
        result = ReorderForVertexCache();
        Unlock();
    }
    return result;
}

// Tipsify: fans around a vertex emit its remaining triangles, the next fanning vertex is the
// neighbour that is still in a 16-entry cache and has the fewest triangles left, dead ends fall
// back to recently used vertices and then to the next unused vertex in input order. Linear in
// the triangle count: per-vertex adjacency with prefix offsets, byte live counts, a bounded
// dead-end ring. A vertex in more than 255 corners makes it give up with the buffer unchanged.
bool GFXIndexBuffer::ReorderForVertexCache()
{
    constexpr u32 kCacheSize = 16;
    constexpr u32 kDeadEndSlots = 128;
    // One or two indices beyond the last whole triangle stay where they are: with 7 indices, two
    // triangles are reordered and index 6 is untouched.
    const u32 triangles = indexCount / 3;
    if (triangles == 0)
        return true;
    Array<u32, MemoryCategory::Meshes> indices;
    if (!AddScratch(indices, triangles * 3, false))
        return false;
    u32 largest = 0;
    for (u32 i = 0; i < triangles * 3; ++i) {
        indices[i] = GetIndex(i);
        largest = indices[i] > largest ? indices[i] : largest;
    }
    // Computed in 64 bits, since a largest index of 0xFFFFFFFF plus 1 would wrap to 0.
    const u64 vertexCount = u64(largest) + 1;
    Array<u8, MemoryCategory::Meshes> live, emitted;
    Array<u32, MemoryCategory::Meshes> offsets, adjacency, stamps, order;
    if (vertexCount > 0xFFFFFFFEu || !AddScratch(live, u32(vertexCount), false) ||
        !AddScratch(offsets, u32(vertexCount) + 1, false) ||
        !AddScratch(stamps, u32(vertexCount), false) ||
        !AddScratch(adjacency, triangles * 3, false) ||
        !AddScratch(emitted, triangles, false) || !AddScratch(order, triangles, false))
        return false;
    const u32 n = u32(vertexCount);
    std::memset(offsets.GetItems(), 0, (u64(n) + 1) * sizeof(u32));
    // Corners are counted one slot ahead so that the sums below turn the counts into start
    // positions. Counts 2, 1, 3 are held as 0, 2, 1, 3 and become 0, 2, 3, 6, so vertex 1 owns
    // adjacency entry 2 alone.
    for (u32 i = 0; i < triangles * 3; ++i)
        if (++offsets[indices[i] + 1] > 255)
            return false;
    for (u32 v = 0; v < n; ++v) {
        // The count has to be taken before the next line turns this slot into a running sum.
        live[v] = u8(offsets[v + 1]);
        offsets[v + 1] += offsets[v];
    }
    // Adjacency, filled with a running cursor per vertex (stamps doubles as that cursor).
    std::memcpy(stamps.GetItems(), offsets.GetItems(), u64(n) * sizeof(u32));
    for (u32 t = 0; t < triangles; ++t)
        for (u32 k = 0; k < 3; ++k)
            adjacency[stamps[indices[3 * t + k]]++] = t;
    std::memset(stamps.GetItems(), 0, u64(n) * sizeof(u32));
    std::memset(emitted.GetItems(), 0, triangles);

    u32 deadEnd[kDeadEndSlots];
    u32 deadEndTop = 0, deadEndSize = 0;
    // A vertex has at most 255 corners, and each triangle emitted around it adds three candidates.
    u32 candidates[3 * 255];
    // Starting at 17 makes a stamp of 0 more than 16 ticks old, so every vertex begins outside the
    // cache.
    u32 time = kCacheSize + 1;
    u32 cursor = 0, emittedCount = 0;
    i64 fan = 0;
    while (fan >= 0) {
        u32 candidateCount = 0;
        const u32 f = u32(fan);
        for (u32 a = offsets[f]; a < offsets[f + 1]; ++a) {
            const u32 t = adjacency[a];
            if (emitted[t] != 0)
                continue;
            emitted[t] = 1;
            order[emittedCount++] = t;
            for (u32 k = 0; k < 3; ++k) {
                const u32 v = indices[3 * t + k];
                deadEnd[deadEndTop] = v;
                deadEndTop = (deadEndTop + 1) % kDeadEndSlots;
                // Once the ring is full, new entries overwrite the oldest ones and the size stays
                // at 127.
                deadEndSize = deadEndSize + 1 < kDeadEndSlots ? deadEndSize + 1 : kDeadEndSlots - 1;
                candidates[candidateCount++] = v;
                --live[v];
                // Time advances only on a cache miss, so a vertex's age is the number of vertices
                // loaded since it entered.
                if (time - stamps[v] > kCacheSize)
                    stamps[v] = time++;
            }
        }
        fan = -1;
        i64 best = -1;
        for (u32 c = 0; c < candidateCount; ++c) {
            const u32 v = candidates[c];
            if (live[v] == 0)
                continue;
            i64 priority = 0;
            // Each remaining triangle can load two more vertices, so only a vertex that would
            // outlast its own fan gets its age as priority. Age 6 with 4 triangles gives 14 and
            // scores 6; age 10 with 4 gives 18 and scores 0.
            if (time - stamps[v] + 2 * u32(live[v]) <= kCacheSize)
                priority = time - stamps[v];
            if (priority > best) {
                best = priority;
                fan = v;
            }
        }
        // Pops the most recent entries first and discards those with no triangles left.
        while (fan < 0 && deadEndSize > 0) {
            deadEndTop = (deadEndTop + kDeadEndSlots - 1) % kDeadEndSlots;
            --deadEndSize;
            if (live[deadEnd[deadEndTop]] != 0)
                fan = deadEnd[deadEndTop];
        }
        // The cursor never moves back, because live counts only fall and a skipped vertex cannot
        // become usable again.
        while (fan < 0 && cursor < n) {
            if (live[cursor] != 0)
                fan = cursor;
            else
                ++cursor;
        }
    }
    // Reads come from the private copy, so overwriting the buffer cannot disturb triangles still
    // to be placed.
    for (u32 j = 0; j < triangles; ++j)
        for (u32 k = 0; k < 3; ++k)
            SetIndex(3 * j + k, indices[3 * order[j] + k]);
    return true;
}

// The old contents are dropped before anything is read, so a record that is refused leaves an
// empty buffer rather than the previous one.
bool GFXIndexBuffer::Load(File& file)
{
    DestroyData();
    indexCount = drawIndexCount = indexLimit = 0;
    u32 first = 0;
    u8 version = 0, size = 0;
    if (!file.ReadUInt32(first))
        return false;
    if (first == kMarker && !(file.ReadUInt8(version) && file.ReadUInt32(first)))
        return false;
    if (!file.ReadUInt8(size))
        return false;
    // Only 2- and 4-byte indices exist; any other size would misread everything after it.
    if (size != 2 && size != 4) {
        Log::WarningF(3, "Index buffer record with index size %u", size);
        return false;
    }
    // The product is taken in 64 bits and checked before allocating, so a damaged count cannot ask
    // for more memory than the section has data.
    if (u64(first) * size > file.GetBytesLeftInSection()) {
        Log::Warning(3, "Index buffer record longer than its data");
        return false;
    }
    indexSize = size;
    indexCount = drawIndexCount = indexLimit = first;
    // An empty record is valid and needs no storage.
    if (first == 0)
        return true;
    if (!AllocateData()) {
        indexCount = drawIndexCount = indexLimit = 0;
        return false;
    }
    if (!Lock(kLockWrite)) {
        Log::Warning(3, "Could not lock index buffer data while attempting to load it");
        return false;
    }
    const bool read = file.ReadData(lockedData, 1, GetByteSize());
    Unlock();
    if (!read) {
        // Partly read indices are discarded, and the counts return to 0 to match the missing
        // storage.
        DestroyData();
        indexCount = drawIndexCount = indexLimit = 0;
    }
    return read;
}

bool GFXIndexBuffer::Save(File& file)
{
    // An empty buffer is not locked, yet still gets its record: marker, version, count and index
    // size, 10 bytes in all. Three 16-bit indices would make it 16.
    if (indexCount != 0 && !Lock(kLockRead)) {
        Log::Warning(3, "Could not lock index buffer data while attempting to save it");
        return false;
    }
    const bool written = file.WriteUInt32(kMarker) && file.WriteUInt8(kRecordVersion) &&
                         file.WriteUInt32(indexCount) && file.WriteUInt8(indexSize) &&
                         (indexCount == 0 || file.WriteData(data, 1, GetByteSize()));
    Unlock();
    return written;
}

} // namespace Corvane::EngineCore
