// Storage changes of a subset that keep what it draws: sequential indices, welding and
// compaction, expansion to one vertex per index, and the sort of its triangles along an axis.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXScratchArray.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

struct KeyedItem {
    f32 key;
    u32 item;
};

// Ascending keys, equal keys by item: the result never depends on how ties are sorted.
void SortByKey(Array<KeyedItem, MemoryCategory::Meshes>& records)
{
    std::sort(records.begin(), records.end(), [](const KeyedItem& a, const KeyedItem& b) {
        return a.key < b.key || (a.key == b.key && a.item < b.item);
    });
}

// Vertices that end up referenced through one representative. Each class is a linked list so
// that redirecting every reference of one representative to another is a splice.
class Representatives {
public:
    bool Init(u32 count)
    {
        if (!AddScratch(rep, count, false) || !AddScratch(head, count, false) ||
            !AddScratch(tail, count, false) || !AddScratch(next, count, false))
            return false;
        for (u32 v = 0; v < count; ++v) {
            rep[v] = head[v] = tail[v] = v;
            next[v] = kInvalidIndex;
        }
        return true;
    }
    // Every vertex referenced through q is referenced through p from now on.
    void Redirect(u32 q, u32 p)
    {
        if (q == p || head[q] == kInvalidIndex)
            return;
        for (u32 w = head[q]; w != kInvalidIndex; w = next[w])
            rep[w] = p;
        if (head[p] == kInvalidIndex) {
            head[p] = head[q];
        } else {
            next[tail[p]] = head[q];
        }
        tail[p] = tail[q];
        head[q] = tail[q] = kInvalidIndex;
    }
    u32 Of(u32 v) const { return rep[v]; }

private:
    Array<u32, MemoryCategory::Meshes> rep, head, tail, next;
};

void RenumberIndices(GFXIndexBuffer* buffer, const Array<u32, MemoryCategory::Meshes>& newNumber,
                     const Representatives* reps)
{
    if (buffer == nullptr || buffer->GetIndexCount() == 0 || !buffer->Lock(GFXIndexBuffer::kLockReadWrite))
        return;
    for (u32 i = 0; i < buffer->GetIndexCount(); ++i) {
        const u32 value = buffer->GetIndex(i);
        if (value < newNumber.GetCount())
            buffer->SetIndex(i, newNumber[reps != nullptr ? reps->Of(value) : value]);
    }
    buffer->Unlock();
}

} // namespace

bool GFXMeshSubset::CreateSequentialIndexBuffer()
{
    if (pIndexBuffer != nullptr)
        return true;
    const u32 count = pVertexBuffer != nullptr ? pVertexBuffer->GetVertexCount() : 0;
    if (count == 0)
        return false;
    GFXIndexBuffer* buffer = GFXIndexBuffer::Create(count < 65536 ? 2 : 4, GFXIndexBuffer::kUsageStatic, 0, count);
    if (buffer == nullptr)
        return false;
    if (buffer->Lock(GFXIndexBuffer::kLockWrite)) {
        for (u32 i = 0; i < count; ++i)
            buffer->SetIndex(i, i);
        buffer->Unlock();
    }
    SetIndexBuffer(buffer);
    buffer->Release();
    return true;
}

// Equal vertices are found through their sorted distances from the box corner (a 0.002-wide
// window) rather than by comparing all pairs. Every reference to a duplicate is redirected,
// whatever the index list holds: the shortcut that treats a list as long as the vertex list as
// the sequential one would split groups again when a later duplicate redirects back.
bool GFXMeshSubset::Optimize()
{
    if (pIndexBuffer == nullptr)
        return false;
    const u32 indexCount = pIndexBuffer->GetIndexCount();
    const u32 vertexCount = pVertexBuffer != nullptr ? pVertexBuffer->GetVertexCount() : 0;
    if (indexCount >= 3 && vertexCount != 0 && pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition)) {
        ComputeBoundingBox();
        Array<KeyedItem, MemoryCategory::Meshes> records;
        Array<u32, MemoryCategory::Meshes> newNumber;
        Representatives reps;
        bool inside = true;
        for (u32 i = 0; i < indexCount && inside; ++i)
            inside = pIndexBuffer->GetIndex(i) < vertexCount;
        if (inside && AddScratch(records, vertexCount, false) &&
            AddScratch(newNumber, vertexCount, false) && reps.Init(vertexCount) &&
            pVertexBuffer->Lock(GFXVertexBuffer::kLockReadWrite)) {
            for (u32 v = 0; v < vertexCount; ++v)
                records[v] = {(pVertexBuffer->GetPosition(v) - oBoundingBox.min).GetLength(), v};
            SortByKey(records);
            for (u32 p = 0; p + 1 < vertexCount; ++p) {
                const f32 key = (pVertexBuffer->GetPosition(p) - oBoundingBox.min).GetLength();
                const KeyedItem* first = std::lower_bound(records.begin(), records.end(), key - 0.001f,
                                                          [](const KeyedItem& r, f32 k) { return r.key < k; });
                for (const KeyedItem* r = first; r != records.end() && r->key < key + 0.001f; ++r)
                    if (pVertexBuffer->Compare(p, r->item))
                        reps.Redirect(r->item, p);
            }
            // Used vertices in ascending order take the numbers 0, 1, ...; the others go.
            Array<u8, MemoryCategory::Meshes> used;
            if (AddScratch(used, vertexCount, false)) {
                std::memset(used.GetItems(), 0, vertexCount);
                for (u32 i = 0; i < indexCount; ++i)
                    used[reps.Of(pIndexBuffer->GetIndex(i))] = 1;
                for (const GFXLODInfo& entry : aLODs)
                    for (u32 i = 0; i < entry.pIndexBuffer->GetIndexCount(); ++i)
                        if (entry.pIndexBuffer->GetIndex(i) < vertexCount)
                            used[reps.Of(entry.pIndexBuffer->GetIndex(i))] = 1;
                u32 usedCount = 0;
                for (u32 v = 0; v < vertexCount; ++v) {
                    newNumber[v] = usedCount;
                    if (used[v] != 0) {
                        if (usedCount != v && !pVertexBuffer->Compare(usedCount, v))
                            std::memmove(pVertexBuffer->GetVertexData(usedCount), pVertexBuffer->GetVertexData(v),
                                         pVertexBuffer->GetStride());
                        ++usedCount;
                    }
                }
                pVertexBuffer->Unlock();
                RenumberIndices(pIndexBuffer, newNumber, &reps);
                // Level-of-detail lists name the same vertices and follow the renumbering.
                for (GFXLODInfo& entry : aLODs)
                    RenumberIndices(entry.pIndexBuffer, newNumber, &reps);
                if (usedCount != vertexCount)
                    pVertexBuffer->Resize(usedCount);
            } else {
                pVertexBuffer->Unlock();
            }
        }
    }
    pIndexBuffer->Optimize(iPrimitiveType == kPrimitiveTriangleList);
    return true;
}

// Whole vertices are copied, whatever the layout, so that no attribute is lost.
void GFXMeshSubset::ConvertToNonIndexed()
{
    if (iPrimitiveType != kPrimitiveTriangleList || pVertexBuffer == nullptr || pVertexBuffer->GetVertexCount() == 0 ||
        pIndexBuffer == nullptr)
        return;
    const u32 count = pIndexBuffer->GetIndexCount();
    GFXVertexBuffer* expanded = GFXVertexBuffer::Create(pVertexBuffer->GetFormat(), pVertexBuffer->GetUsage(), 0, count);
    if (expanded == nullptr)
        return;
    if (count != 0 && expanded->Lock(GFXVertexBuffer::kLockWrite)) {
        if (pVertexBuffer->Lock(GFXVertexBuffer::kLockRead)) {
            if (pIndexBuffer->Lock(GFXIndexBuffer::kLockRead)) {
                const u32 stride = std::min(pVertexBuffer->GetStride(), expanded->GetStride());
                for (u32 i = 0; i < count; ++i) {
                    const u32 index = pIndexBuffer->GetIndex(i);
                    if (index < pVertexBuffer->GetVertexCount())
                        std::memcpy(expanded->GetVertexData(i), pVertexBuffer->GetVertexData(index), stride);
                }
                pIndexBuffer->Unlock();
            }
            pVertexBuffer->Unlock();
        }
        expanded->Unlock();
    }
    SetVertexBuffer(expanded);
    expanded->Release();
    SetIndexBuffer(nullptr);
    RemoveAllLODs();
    SetTangentBuffer(nullptr);
}

bool GFXMeshSubset::SortIndexBuffersFromAxis(const Vector3& axis)
{
    if (iPrimitiveType != kPrimitiveTriangleList || pVertexBuffer == nullptr || pVertexBuffer->GetVertexCount() == 0 ||
        pIndexBuffer == nullptr || !pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition))
        return false;
    const u32 vertexCount = pVertexBuffer->GetVertexCount();
    const u32 triangles = pIndexBuffer->GetIndexCount() / 3;
    Array<KeyedItem, MemoryCategory::Meshes> records;
    Array<u32, MemoryCategory::Meshes> values;
    if (triangles == 0 || !AddScratch(records, triangles, false) ||
        !AddScratch(values, triangles * 3, false))
        return false;
    if (!pIndexBuffer->Lock(GFXIndexBuffer::kLockReadWrite))
        return false;
    if (!pVertexBuffer->Lock(GFXVertexBuffer::kLockRead)) {
        pIndexBuffer->Unlock();
        return false;
    }
    for (u32 t = 0; t < triangles; ++t) {
        f32 key = 0.0f;
        for (u32 k = 0; k < 3; ++k) {
            const u32 index = values[3 * t + k] = pIndexBuffer->GetIndex(3 * t + k);
            const f32 d = index < vertexCount ? (pVertexBuffer->GetPosition(index) - oBoundingBox.min).Dot(axis) : 0.0f;
            key = k == 0 || d < key ? d : key;
        }
        records[t] = {key, t};
    }
    SortByKey(records);
    for (u32 j = 0; j < triangles; ++j)
        for (u32 k = 0; k < 3; ++k)
            pIndexBuffer->SetIndex(3 * j + k, values[3 * records[j].item + k]);
    pVertexBuffer->Unlock();
    pIndexBuffer->Unlock();
    return true;
}

} // namespace Corvane::EngineCore
