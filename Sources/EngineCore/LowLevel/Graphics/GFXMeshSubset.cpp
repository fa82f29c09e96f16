/*
 * Holds one drawable piece of a mesh: its counted vertex, index and tangent buffers, coarser index
 * lists, joint keys, culling tree and unindexed copies of its vertices. Load and CopyFrom first
 * empty the subset, then refill it through the setters, so iFlags follows the parts that are
 * really held. Those flags matter beyond bookkeeping, because Save lays out its record by them and
 * Load decides by the stored ones what to read next. Level of detail and joint memory is charged
 * to a budget share before the lists grow and is given back when they are emptied.
 */
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXScratchArray.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// This marker and the version below head the empty vertex record that Save writes by hand when the
// subset has no vertex buffer.
constexpr u32 kRecordMarker = 0xFFFFFFFFu;
constexpr u8 kVertexRecordVersion = 3;
// Smallest LOD entry: the threshold and an index record of count 0 without marker.
constexpr u32 kMinLODEntryBytes = 4 + 5;
// What a level of detail holds beside its buffer's data, against the game budget: its entry,
// with the list's spare room and the old list while it moves (three entries at most), and the
// buffer object the entry keeps alive (an empty one charges nothing by itself).
constexpr u64 kHeldPerLOD = 3 * sizeof(GFXMeshSubset::GFXLODInfo) + sizeof(GFXIndexBuffer);
// Bounds a stored joint count by the bytes left before memory is reserved: a count of 1000 needs
// at least 4000 bytes in the section.
constexpr u32 kMinJointEntryBytes = 4;
// The culling tree and the expanded buffers are not part of the record, so their bits are masked
// out both when writing and when reading. A loaded bit would otherwise claim data that was not
// built.
constexpr u32 kStoredFlagsMask = ~(GFXMeshSubset::kFlagHasCullingTree | GFXMeshSubset::kFlagHasExpandedBuffers);

// Points a slot at another buffer and moves the slot's counted reference with it. The new
// reference is taken before the old one is released, so a buffer reachable only through the old
// one stays alive. The caller keeps its own reference and must still drop it.
template <typename Buffer>
void Assign(Buffer*& slot, Buffer* value)
{
    if (value == slot)
        return;
    if (value != nullptr)
        value->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = value;
}

// Gives up the slot's reference and clears the slot, so dropping it a second time does nothing.
template <typename Buffer>
void Drop(Buffer*& slot)
{
    if (slot != nullptr)
        slot->Release();
    slot = nullptr;
}

// A subset whose indices name vertices it does not have would make every consumer read past
// the vertex data, so such records are refused when they load.
bool IndicesBelow(GFXIndexBuffer* buffer, u32 vertexCount)
{
    // An absent or empty index list names no vertex and passes, even when the vertex count is 0.
    if (buffer == nullptr || buffer->GetIndexCount() == 0)
        return true;
    for (u32 i = 0; i < buffer->GetIndexCount(); ++i)
        if (buffer->GetIndex(i) >= vertexCount)
            return false;
    return true;
}

// Returns a reference that the caller owns, or null when the buffer could not be made or its
// record could not be read. After handing it to a setter, which takes a reference of its own, the
// caller drops this one.
GFXIndexBuffer* LoadIndexBuffer(File& file)
{
    GFXIndexBuffer* buffer = GFXIndexBuffer::Allocate();
    if (buffer != nullptr && !buffer->Load(file))
        Drop(buffer);
    return buffer;
}

GFXVertexBuffer* LoadVertexBuffer(File& file)
{
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    if (buffer != nullptr && !buffer->Load(file))
        Drop(buffer);
    return buffer;
}

// A vertex buffer that is an exact copy of another (format, usage, count, data), or null.
GFXVertexBuffer* CloneVertices(const GFXVertexBuffer* source)
{
    // The copy is created at full size first; an empty source is already complete then, so no
    // vertices are copied for it.
    GFXVertexBuffer* copy = GFXVertexBuffer::Create(source->GetFormat(), source->GetUsage(), 0, source->GetVertexCount());
    if (copy != nullptr && source->GetVertexCount() != 0 &&
        !copy->CopyVertices(source, 0, 0, source->GetVertexCount()))
        Drop(copy);
    return copy;
}

} // namespace

GFXMeshSubset::~GFXMeshSubset()
{
    ReleaseAll();
}

// Empties every part but leaves iPrimitiveType and oBoundingBox as they are. The index and tangent
// buffers go through their setters so that their flag bits are cleared too.
void GFXMeshSubset::ReleaseAll()
{
    Drop(pVertexBuffer);
    SetIndexBuffer(nullptr);
    // Dropped directly rather than through ReleaseExpandedBuffers, which does nothing without the
    // flag: CopyFrom can leave buffers here whose flag is not set. For an unindexed subset these
    // slots may name the main buffers, but each slot holds its own reference, so the counts stay
    // balanced.
    Drop(pExpandedVertexBuffer);
    Drop(pExpandedTangentBuffer);
    iFlags &= ~kFlagHasExpandedBuffers;
    SetTangentBuffer(nullptr);
    RemoveAllLODs();
    RemoveAllJoints();
    DestroyCullingTree();
}

// Does not touch the expanded copy or the culling tree. BuildExpandedBuffers notices the change by
// content stamp on its next call; the tree stays as built until CreateCullingTree or
// DestroyCullingTree runs.
void GFXMeshSubset::SetVertexBuffer(GFXVertexBuffer* buffer)
{
    Assign(pVertexBuffer, buffer);
}

void GFXMeshSubset::SetIndexBuffer(GFXIndexBuffer* buffer)
{
    Assign(pIndexBuffer, buffer);
    // The bit mirrors the pointer. Save calls through pIndexBuffer on the strength of this bit
    // alone, so the index buffer must be changed only through this setter.
    iFlags = pIndexBuffer != nullptr ? (iFlags | kFlagIndexed) : (iFlags & ~kFlagIndexed);
}

void GFXMeshSubset::SetTangentBuffer(GFXVertexBuffer* buffer)
{
    Assign(pTangentBuffer, buffer);
    iFlags = pTangentBuffer != nullptr ? (iFlags | kFlagHasTangents) : (iFlags & ~kFlagHasTangents);
}

// Levels of detail ------------------------------------------------------------------------------

bool GFXMeshSubset::AddLOD(GFXIndexBuffer* buffer, f32 threshold)
{
    // The null test comes first so that a refused buffer charges nothing to the share.
    if (buffer == nullptr || !lodShare.Take(kHeldPerLOD, "Mesh level of detail"))
        return false;
    GFXLODInfo entry;
    entry.pIndexBuffer = buffer;
    entry.fThreshold = threshold;
    if (aLODs.Add(entry) == kInvalidIndex) {
        // The entry was not added, so exactly the charge taken for it is handed back and earlier
        // entries stay paid for.
        lodShare.ShrinkTo(lodShare.GetBytes() - kHeldPerLOD);
        return false;
    }
    // The reference is taken only once the entry is in the list, so the failure path above has
    // none to undo.
    buffer->AddRef();
    iFlags |= kFlagHasLODs;
    return true;
}

// Replaces an existing entry and ignores an index past the list. The threshold changes even when
// the buffer stays the same. The number of entries does not change, so neither does the budget
// charge.
void GFXMeshSubset::SetLOD(u32 index, GFXIndexBuffer* buffer, f32 threshold)
{
    if (index >= aLODs.GetCount())
        return;
    GFXLODInfo& entry = aLODs[index];
    entry.fThreshold = threshold;
    if (entry.pIndexBuffer == buffer)
        return;
    Assign(entry.pIndexBuffer, buffer);
    if (buffer != nullptr)
        iFlags |= kFlagHasLODs;
}

void GFXMeshSubset::RemoveAllLODs()
{
    // The entries hold plain pointers to counted buffers, so the references must be released
    // before the list forgets them.
    for (GFXLODInfo& entry : aLODs)
        Drop(entry.pIndexBuffer);
    aLODs.RemoveAll(true, true);
    lodShare.Give();
    iFlags &= ~kFlagHasLODs;
}

// Entries are listed with falling thresholds: each smaller LOD value picks a coarser list.
GFXIndexBuffer* GFXMeshSubset::GetIndexBufferForLOD(f32 value) const
{
    GFXIndexBuffer* result = pIndexBuffer;
    if ((iFlags & kFlagHasLODs) == 0)
        return result;
    for (const GFXLODInfo& entry : aLODs) {
        // With thresholds 0.5 and 0.2, a value of 0.7 keeps the full index buffer, 0.3 takes the
        // first entry and 0.1 the second. A value equal to a threshold does not take that entry.
        // The negated test also stops on NaN, which yields the full buffer.
        if (!(value < entry.fThreshold))
            break;
        result = entry.pIndexBuffer;
    }
    return result;
}

// Joints ----------------------------------------------------------------------------------------

bool GFXMeshSubset::ReserveJoints(u32 count)
{
    // Counts against capacity, not against the joints present, and does not shrink. The test also
    // keeps the subtraction below from wrapping: asking for 10 with a capacity of 4 charges and
    // grows by 6.
    if (count <= aJoints.GetCapacity())
        return true;
    const u32 extra = count - aJoints.GetCapacity();
    if (!jointShare.Take(u64(extra) * sizeof(GFXJointInfo), "Mesh joints"))
        return false;
    if (!aJoints.Grow(extra)) {
        // Growing failed, so the share is set back to the capacity the list really has.
        jointShare.ShrinkTo(u64(aJoints.GetCapacity()) * sizeof(GFXJointInfo));
        return false;
    }
    return true;
}

// Appends a joint by key without looking for duplicates. Its iJointIndex keeps the default of
// GFXJointInfo until ResolveJoints finds the key in a skeleton.
void GFXMeshSubset::AddJoint(u32 key)
{
    GFXJointInfo entry;
    entry.iKey = key;
    if (aJoints.Add(entry) != kInvalidIndex)
        iFlags |= kFlagSkinned;
    // Past what was reserved the list grew by itself: the memory is held already.
    jointShare.Recount(u64(aJoints.GetCapacity()) * sizeof(GFXJointInfo));
}

// Every entry is resolved, however many there are.
void GFXMeshSubset::ResolveJoints(const GFXSkeleton* skeleton)
{
    if ((iFlags & kFlagSkinned) == 0 || skeleton == nullptr)
        return;
    for (GFXJointInfo& entry : aJoints) {
        const u32 index = skeleton->FindJointIndex(entry.iKey);
        // A key the skeleton does not know leaves the entry's earlier index in place.
        if (index != kInvalidIndex)
            entry.iJointIndex = index;
    }
}

void GFXMeshSubset::RemoveAllJoints()
{
    aJoints.RemoveAll(true, true);
    jointShare.Give();
    iFlags &= ~kFlagSkinned;
}

// Culling tree ----------------------------------------------------------------------------------

bool GFXMeshSubset::CreateCullingTree(u32 buildParameter)
{
    // An existing tree object is reused and built again; a new one is allocated only when there is
    // none.
    if (pCullingTree == nullptr && (pCullingTree = CORVANE_NEW(GFXCullingTree, MemoryCategory::Meshes)) == nullptr)
        return false;
    if (pCullingTree->Build(pVertexBuffer, pIndexBuffer, buildParameter)) {
        iFlags |= kFlagHasCullingTree;
        return true;
    }
    // A failed build removes the tree altogether, including one that had been built before, so the
    // flag and the pointer agree.
    DestroyCullingTree();
    return false;
}

void GFXMeshSubset::DestroyCullingTree()
{
    if (pCullingTree != nullptr)
        Memory::Free(pCullingTree, true);
    pCullingTree = nullptr;
    iFlags &= ~kFlagHasCullingTree;
}

// Expanded buffers ------------------------------------------------------------------------------

void GFXMeshSubset::ReleaseExpandedBuffers()
{
    if ((iFlags & kFlagHasExpandedBuffers) == 0)
        return;
    // The stamps in aExpandedVertexFrom and aExpandedTangentFrom may stay: the next build consults
    // them only while an expanded buffer exists.
    Drop(pExpandedVertexBuffer);
    Drop(pExpandedTangentBuffer);
    iFlags &= ~kFlagHasExpandedBuffers;
}

// Makes copies of the vertices and tangents with one entry per index, so they can be drawn without
// an index buffer. It is cheap to call repeatedly, because copies whose sources have not changed
// are kept. On failure both copies are dropped and the flag is cleared.
bool GFXMeshSubset::BuildExpandedBuffers()
{
    // Without indices the vertices already lie one per corner, so the expanded slots simply share
    // the main buffers, each with its own reference.
    if (pIndexBuffer == nullptr) {
        Assign(pExpandedVertexBuffer, pVertexBuffer);
        Assign(pExpandedTangentBuffer, pTangentBuffer);
        iFlags |= kFlagHasExpandedBuffers;
        return true;
    }
    const u32 count = pIndexBuffer->GetIndexCount();
    const u64 indexStamp = pIndexBuffer->GetContentStamp();
    auto fail = [this] {
        Drop(pExpandedVertexBuffer);
        Drop(pExpandedTangentBuffer);
        iFlags &= ~kFlagHasExpandedBuffers;
        return false;
    };
    // Prepares the copy of one source: kept while it holds one vertex per index filled from the
    // same contents of the source and the indices, else made anew to be filled. Every draw of a
    // lightmapped instance asks: remaking it each time rebuilt a copy as large as the index list
    // per draw.
    auto prepare = [count, indexStamp](GFXVertexBuffer* source, GFXVertexBuffer*& expanded, const u64 (&from)[2],
                                       bool& fill) {
        fill = false;
        // A missing source is not an error here, since tangents are optional; a copy left from
        // earlier tangents is dropped.
        if (source == nullptr) {
            Drop(expanded);
            return true;
        }
        // The test against the source catches a slot still shared from a time without indices.
        // With 3 vertices and 3 indices in the order 0, 2, 1, the shared buffer has the right
        // count and format and old stamps may match, yet its order is wrong.
        if (expanded != nullptr && expanded != source && expanded->GetVertexCount() == count &&
            expanded->GetFormat() == source->GetFormat() && from[0] == source->GetContentStamp() &&
            from[1] == indexStamp)
            return true;
        Drop(expanded);
        expanded = GFXVertexBuffer::Create(source->GetFormat(), source->GetUsage(), 0, count);
        fill = true;
        return expanded != nullptr;
    };
    bool fillVertices = false, fillTangents = false;
    // A subset with indices but no vertices fails, while one without tangents passes.
    if (pVertexBuffer == nullptr || !prepare(pVertexBuffer, pExpandedVertexBuffer, aExpandedVertexFrom, fillVertices) ||
        !prepare(pTangentBuffer, pExpandedTangentBuffer, aExpandedTangentFrom, fillTangents))
        return fail();
    // Both copies are current, so the index buffer need not be locked at all.
    if (!fillVertices && !fillTangents) {
        iFlags |= kFlagHasExpandedBuffers;
        return true;
    }
    if (!pIndexBuffer->Lock(GFXIndexBuffer::kLockRead))
        return fail();
    auto fill = [this, count, indexStamp](GFXVertexBuffer* source, GFXVertexBuffer* expanded, u64 (&from)[2]) {
        // The stamps are cleared before any write, so a fill that fails does not leave the old
        // ones describing this buffer.
        from[0] = from[1] = 0;
        if (count != 0) {
            if (!expanded->Lock(GFXVertexBuffer::kLockWrite))
                return false;
            const u32 sourceCount = source->GetVertexCount();
            // The smaller stride is copied, so the copy neither reads past a source vertex nor
            // writes past an expanded one.
            const u32 stride =
                source->GetStride() < expanded->GetStride() ? source->GetStride() : expanded->GetStride();
            for (u32 i = 0; i < count; ++i) {
                // Indices 0, 1, 2, 2, 1, 3 over 4 vertices give 6 expanded vertices, the fourth a
                // copy of vertex 2. An index past the source is skipped, because reading it would
                // run beyond the source data; this also covers a tangent buffer shorter than the
                // vertices.
                const u32 index = pIndexBuffer->GetIndex(i);
                if (index < sourceCount)
                    std::memcpy(expanded->GetVertexData(i), source->GetData() + u64(index) * source->GetStride(),
                                stride);
            }
            expanded->Unlock();
        }
        // Recorded only after the fill is done. An empty index list gets here as well, so its
        // empty copy is kept on the next call.
        from[0] = source->GetContentStamp();
        from[1] = indexStamp;
        return true;
    };
    const bool filled = (!fillVertices || fill(pVertexBuffer, pExpandedVertexBuffer, aExpandedVertexFrom)) &&
                        (!fillTangents || fill(pTangentBuffer, pExpandedTangentBuffer, aExpandedTangentFrom));
    // Unlocked before the result is looked at, so a failed fill also leaves the index buffer
    // unlocked.
    pIndexBuffer->Unlock();
    if (!filled)
        return fail();
    iFlags |= kFlagHasExpandedBuffers;
    return true;
}

// Copying and sizes -----------------------------------------------------------------------------

bool GFXMeshSubset::CopyFrom(const GFXMeshSubset* source)
{
    if (source == nullptr)
        return false;
    // Must come before ReleaseAll, which would otherwise destroy the very data to be copied.
    if (source == this)
        return true;
    ReleaseAll();
    // The index and tangent bits are left out because the setters below set them again for the
    // buffers that were copied. Levels of detail and the culling tree are not copied, so their
    // bits must not be either; the expanded bit is decided at the end.
    iFlags = source->iFlags & ~(kFlagHasLODs | kFlagHasCullingTree | kFlagIndexed | kFlagHasTangents |
                                kFlagHasExpandedBuffers);
    iPrimitiveType = source->iPrimitiveType;
    oBoundingBox = source->oBoundingBox;
    // Reserves for all joints at once, so the adds below fit in memory already charged. Whole
    // entries are copied, including joint indices already resolved.
    if (!ReserveJoints(source->aJoints.GetCount()))
        return false;
    for (const GFXJointInfo& entry : source->aJoints)
        aJoints.Add(entry);
    if (const GFXIndexBuffer* from = source->pIndexBuffer) {
        GFXIndexBuffer* copy = GFXIndexBuffer::Create(from->GetIndexSize(), from->GetUsage(), 0, from->GetIndexCount());
        if (copy != nullptr && from->GetIndexCount() != 0 && !copy->CopyIndices(from, 0, 0, from->GetIndexCount()))
            Drop(copy);
        SetIndexBuffer(copy);
        // The setter took its own reference, so the one from creation is given up here.
        Drop(copy);
    }
    if (source->pVertexBuffer != nullptr) {
        GFXVertexBuffer* copy = CloneVertices(source->pVertexBuffer);
        SetVertexBuffer(copy);
        Drop(copy);
    }
    if (source->pTangentBuffer != nullptr) {
        GFXVertexBuffer* copy = CloneVertices(source->pTangentBuffer);
        SetTangentBuffer(copy);
        Drop(copy);
    }
    // Keeps the sharing of the source: where its expanded slot is its own main buffer, this
    // subset's slot shares this subset's main buffer instead of holding a second clone. Otherwise
    // the slot takes over the clone's reference directly, which works because ReleaseAll left it
    // null.
    auto copyExpanded = [](GFXVertexBuffer* from, GFXVertexBuffer* sourceMain, GFXVertexBuffer* ownMain,
                           GFXVertexBuffer*& slot) {
        if (from == nullptr)
            return;
        if (from == sourceMain) {
            Assign(slot, ownMain);
            return;
        }
        slot = CloneVertices(from);
    };
    copyExpanded(source->pExpandedVertexBuffer, source->pVertexBuffer, pVertexBuffer, pExpandedVertexBuffer);
    copyExpanded(source->pExpandedTangentBuffer, source->pTangentBuffer, pTangentBuffer, pExpandedTangentBuffer);
    if (pExpandedVertexBuffer != nullptr || pExpandedTangentBuffer != nullptr)
        iFlags |= source->iFlags & kFlagHasExpandedBuffers;
    return true;
}

u32 GFXMeshSubset::GetGraphicMemorySize() const
{
    // Summed in 64 bits and clamped at the end, so a huge subset reports the largest u32 instead
    // of wrapping to a small size. For example, 1000 indices of 2 bytes and 400 vertices of 32
    // bytes give 14800. Expanded buffers are not counted.
    u64 bytes = 0;
    if (pIndexBuffer != nullptr)
        bytes += u64(pIndexBuffer->GetIndexCount()) * pIndexBuffer->GetIndexSize();
    if (pVertexBuffer != nullptr)
        bytes += u64(pVertexBuffer->GetVertexCount()) * pVertexBuffer->GetStride();
    if (pTangentBuffer != nullptr)
        bytes += u64(pTangentBuffer->GetVertexCount()) * pTangentBuffer->GetStride();
    if ((iFlags & kFlagHasLODs) != 0)
        for (const GFXLODInfo& entry : aLODs)
            if (entry.pIndexBuffer != nullptr)
                bytes += u64(entry.pIndexBuffer->GetIndexCount()) * entry.pIndexBuffer->GetIndexSize();
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(bytes);
}

// Record ----------------------------------------------------------------------------------------

bool GFXMeshSubset::Load(File& file, u8 version)
{
    ReleaseAll();
    u32 flagsRead = 0;
    if (!file.ReadUInt32(flagsRead) || !file.ReadUInt32(iPrimitiveType))
        return false;
    // The bits that announce a part are cleared here and come back as each part is stored. From
    // here on flagsRead, not iFlags, tells which parts the record contains.
    iFlags = flagsRead & kStoredFlagsMask & ~(kFlagIndexed | kFlagHasTangents | kFlagHasLODs | kFlagSkinned);
    // Every part read from here on must succeed: skipping a broken record would misread the
    // rest of the file.
    pVertexBuffer = LoadVertexBuffer(file);
    if (pVertexBuffer == nullptr)
        return false;
    const u32 vertexCount = pVertexBuffer->GetVertexCount();
    if ((flagsRead & kFlagIndexed) != 0) {
        GFXIndexBuffer* indices = LoadIndexBuffer(file);
        if (indices == nullptr)
            return false;
        // The setter adds its own reference, so the loaded one is dropped at once and the later
        // failure paths have nothing to release.
        SetIndexBuffer(indices);
        Drop(indices);
        if (!IndicesBelow(pIndexBuffer, vertexCount)) {
            Log::WarningF(LogCategory::LoadSave, "Mesh subset index past its %u vertices", vertexCount);
            return false;
        }
    }
    if (version > 7 && (flagsRead & kFlagHasTangents) != 0) {
        GFXVertexBuffer* tangents = LoadVertexBuffer(file);
        if (tangents == nullptr)
            return false;
        SetTangentBuffer(tangents);
        Drop(tangents);
    }
    // Version 1 has a string at this point. It is read only to move past it, and its value is not
    // used.
    if (version == 1) {
        String legacyName;
        if (!file.ReadString(legacyName))
            return false;
    }
    if ((flagsRead & kFlagHasLODs) != 0) {
        u32 count = 0;
        // A count that could not fit in the rest of the section is refused before the loop: 3
        // entries need at least 27 bytes. The product is taken in 64 bits so that a large count
        // cannot wrap and pass.
        if (!file.ReadUInt32(count) || u64(count) * kMinLODEntryBytes > file.GetBytesLeftInSection())
            return false;
        for (u32 i = 0; i < count; ++i) {
            f32 threshold = 0.0f;
            if (!file.ReadFloat(threshold))
                return false;
            GFXIndexBuffer* lod = LoadIndexBuffer(file);
            if (lod == nullptr)
                return false;
            const bool inside = IndicesBelow(lod, vertexCount);
            // A level without indices is read but not stored, and that is no failure. One with an
            // index out of range is not added and ends the load below, after the local reference
            // has been dropped.
            const bool added = !inside || lod->GetIndexCount() == 0 || AddLOD(lod, threshold);
            Drop(lod);
            if (!inside) {
                Log::WarningF(LogCategory::LoadSave, "Mesh subset index past its %u vertices", vertexCount);
                return false;
            }
            if (!added)
                return false;
        }
    }
    if (version > 5 && (flagsRead & kFlagSkinned) != 0) {
        u32 count = 0;
        if (!file.ReadUInt32(count) || u64(count) * kMinJointEntryBytes > file.GetBytesLeftInSection())
            return false;
        if (!ReserveJoints(count))
            return false;
        for (u32 i = 0; i < count; ++i) {
            u32 key = 0;
            // Versions from 7 on store the key itself. Version 6 stores the joint's name, from
            // which the same kind of key is computed.
            if (version > 6) {
                if (!file.ReadUInt32(key))
                    return false;
            } else {
                String jointName;
                if (!file.ReadString(jointName))
                    return false;
                key = GFXSkeleton::ComputeJointKey(jointName);
            }
            AddJoint(key);
        }
        // Also marks a record that announced joints but listed none; Save clears the bit again
        // while the list is empty.
        iFlags |= kFlagSkinned;
    }
    // Records up to version 8 have no box and leave oBoundingBox as it was.
    if (version > 8 && !(file.ReadVector3(oBoundingBox.min) && file.ReadVector3(oBoundingBox.max)))
        return false;
    // A tangent stream must hold one tangent per vertex in the tangent layout.
    if (pTangentBuffer != nullptr &&
        (pTangentBuffer->GetVertexCount() != vertexCount || !pTangentBuffer->HasAttribute(GFXVertexBuffer::kTangent)))
        SetTangentBuffer(nullptr);
    return true;
}

bool GFXMeshSubset::Save(File& file)
{
    // The flags written below tell the reader which parts follow, so bits for empty lists are
    // cleared first.
    if (aJoints.IsEmpty())
        iFlags &= ~kFlagSkinned;
    if (aLODs.IsEmpty())
        iFlags &= ~kFlagHasLODs;
    // Must run before the flags are written, since its result is one of the stored bits.
    ComputeValidTrianglesFlag();
    // Once a write fails, written stays false and the later parts are skipped by short circuit.
    bool written = file.WriteUInt32(iFlags & kStoredFlagsMask) && file.WriteUInt32(iPrimitiveType);
    // A subset without vertices still stores an empty record: the reader expects one always.
    if (pVertexBuffer != nullptr)
        written = written && pVertexBuffer->Save(file);
    else
        written = written && file.WriteUInt32(kRecordMarker) && file.WriteUInt8(kVertexRecordVersion) &&
                  file.WriteUInt32(0) && file.WriteUInt8(0) && file.WriteUInt8(0);
    if ((iFlags & kFlagIndexed) != 0)
        written = written && pIndexBuffer->Save(file);
    if ((iFlags & kFlagHasTangents) != 0)
        written = written && pTangentBuffer->Save(file);
    if ((iFlags & kFlagHasLODs) != 0) {
        written = written && file.WriteUInt32(aLODs.GetCount());
        for (u32 i = 0; i < aLODs.GetCount() && written; ++i)
            written = file.WriteFloat(aLODs[i].fThreshold) && aLODs[i].pIndexBuffer->Save(file);
    }
    // Only keys are stored, in the form Load reads from version 7 on; joint indices have to be
    // resolved again after loading.
    if ((iFlags & kFlagSkinned) != 0) {
        written = written && file.WriteUInt32(aJoints.GetCount());
        for (u32 i = 0; i < aJoints.GetCount() && written; ++i)
            written = file.WriteUInt32(aJoints[i].iKey);
    }
    return written && file.WriteVector3(oBoundingBox.min) && file.WriteVector3(oBoundingBox.max);
}

// Lists the vertex index of each corner in drawing order, which for a subset without indices is 0,
// 1, 2 and so on. Returns false when the list cannot be sized, the index buffer cannot be locked,
// or an index lies past the vertices.
bool GFXMeshSubset::CollectCorners(Array<u32, MemoryCategory::Meshes>& corners) const
{
    corners.RemoveAll(false, true);
    const u32 vertexCount = pVertexBuffer != nullptr ? pVertexBuffer->GetVertexCount() : 0;
    if (pIndexBuffer == nullptr) {
        // With no vertices there is nothing to add, so a false result counts as a failure only
        // when vertices exist.
        if (!AddScratch(corners, vertexCount, false) && vertexCount != 0)
            return false;
        for (u32 i = 0; i < vertexCount; ++i)
            corners[i] = i;
        return true;
    }
    const u32 count = pIndexBuffer->GetIndexCount();
    if (count == 0)
        return true;
    if (!AddScratch(corners, count, false) || !pIndexBuffer->Lock(GFXIndexBuffer::kLockRead))
        return false;
    bool inside = true;
    for (u32 i = 0; i < count; ++i) {
        corners[i] = pIndexBuffer->GetIndex(i);
        // A bad index does not end the loop: the list is filled to the end and the lock is
        // released before the result is returned.
        inside = inside && corners[i] < vertexCount;
    }
    pIndexBuffer->Unlock();
    return inside;
}

void GFXMeshSubset::ComputeValidTrianglesFlag()
{
    // The bit starts out set and is cleared on a finding against it, so a subset without vertices
    // or positions keeps it.
    iFlags |= kFlagValidTriangles;
    if (pVertexBuffer == nullptr || !pVertexBuffer->HasAttribute(GFXVertexBuffer::kPosition) ||
        pVertexBuffer->GetVertexCount() == 0)
        return;
    Array<u32, MemoryCategory::Meshes> corners;
    if (!CollectCorners(corners)) {
        // Corners that name missing vertices count as invalid, and leaving here keeps GetPosition
        // below from being asked for them.
        iFlags &= ~kFlagValidTriangles;
        return;
    }
    if (!pVertexBuffer->Lock(GFXVertexBuffer::kLockRead))
        return;
    // One or two corners left over at the end are ignored: 7 corners are read as triangles
    // starting at 0 and 3.
    for (u32 t = 0; t + 3 <= corners.GetCount(); t += 3) {
        const Vector3 points[3] = {pVertexBuffer->GetPosition(corners[t]), pVertexBuffer->GetPosition(corners[t + 1]),
                                   pVertexBuffer->GetPosition(corners[t + 2])};
        // An area of 0.0000005 clears the bit, while 0.00005 passes. One such triangle settles the
        // answer, and break rather than return lets the unlock below run.
        if (Math::ComputePolygonArea(points, 3) < 0.000001f) {
            iFlags &= ~kFlagValidTriangles;
            break;
        }
    }
    pVertexBuffer->Unlock();
}

} // namespace Corvane::EngineCore
