/*
 * Keeps a mesh's subsets, bounds and skeleton together and moves them to and from its file. Load
 * opens the file and hands it to LoadFromFile, which reads the bounds, appends the subsets one by
 * one and attaches the skeleton last, because SetSkeleton resolves joints only on the subsets
 * present at that moment. Save writes the same fields in the same order and trusts
 * kFlagHasSkeleton to tell whether a skeleton name follows. The bounds are joined from the
 * subsets, either from their vertices or from the boxes they already hold.
 */
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

// An inside-out box starts each join, so the first subset's box replaces it: the smaller of
// 9999999 and -1 is -1, the larger of -9999999 and 1 is 1. This works for coordinates smaller than
// the start value.
constexpr f32 kBoxStart = 9999999.0f;
// A radius that never culls, for boxes set without their vertices.
constexpr f32 kEnclosingRadius = 17320506.0f;
// Smallest subset record: flags, primitive type and an old empty vertex record.
constexpr u32 kMinSubsetBytes = 4 + 4 + 6;
// The last LoadFromFile on this thread failed with a line of its own (a refusal or a quit): the
// file is then not called malformed.
thread_local bool loadFailureReported = false;

} // namespace

Resource* GFXMesh::Create()
{
    GFXMesh* mesh = CORVANE_NEW(GFXMesh, MemoryCategory::Meshes);
    if (mesh == nullptr)
        Log::Error(0, "Not enough memory to allocate mesh.");
    return mesh;
}

GFXMesh::GFXMesh() : Resource(ResourceType::Mesh)
{
    flags |= kFlagCanBeSaved;
}

u64 GFXMesh::GetRuntimeRecordBytes()
{
    // A temporary name: "<Temporary resource> #" and up to 10 digits; a list entry with as much
    // again of room; a block's header.
    constexpr u64 kBlockHeader = 16;
    // 33 bytes: 22 characters of fixed text, 10 digits for a number as large as 4294967295, and
    // one for the terminating zero.
    constexpr u64 kTemporaryName = 22 + 10 + 1;
    return sizeof(GFXMesh) + kBlockHeader + kTemporaryName + kBlockHeader + 2 * sizeof(Resource*);
}

GFXMesh::~GFXMesh()
{
    LockModified(true);
    RemoveAllSubsets();
    SetSkeleton(nullptr);
    LockModified(false);
}

void GFXMesh::Release()
{
    ReleaseReference(this);
}

GFXMeshSubset* GFXMesh::AddSubset()
{
    GFXMeshSubset* subset = CORVANE_NEW(GFXMeshSubset, MemoryCategory::Meshes);
    // The record is taken before the subset enters the list, so a failure of either step frees the
    // subset, leaves the list without it and gives the caller null.
    if (subset != nullptr && (!subset->TakeRecord() || subsets.Add(subset) == kInvalidIndex)) {
        Memory::Free(subset, true);
        subset = nullptr;
    }
    return subset;
}

void GFXMesh::RemoveSubset(u32 index)
{
    if (index >= subsets.GetCount())
        return;
    Memory::Free(subsets[index], true);
    subsets.RemoveAt(index);
}

void GFXMesh::RemoveAllSubsets()
{
    for (GFXMeshSubset* subset : subsets)
        Memory::Free(subset, true);
    subsets.RemoveAll(true, true);
}

// Setting the skeleton already held does nothing, not even resolving joints again. Subsets added
// later need the skeleton dropped and set anew, as CopyFrom does.
void GFXMesh::SetSkeleton(GFXSkeleton* value)
{
    if (value == skeleton)
        return;
    // The new reference is taken before the old one is given back, so nothing the old skeleton's
    // release sets off can take the new one away.
    if (value != nullptr)
        value->AddRef();
    if (skeleton != nullptr)
        skeleton->Release();
    skeleton = value;
    if (skeleton == nullptr) {
        meshFlags &= ~kFlagHasSkeleton;
        return;
    }
    meshFlags |= kFlagHasSkeleton;
    // The warning changes nothing in the mesh: a skinned subset with 18 joints passes quietly, one
    // with 19 is reported.
    for (u32 i = 0; i < subsets.GetCount(); ++i) {
        GFXMeshSubset* subset = subsets[i];
        subset->ResolveJoints(skeleton);
        // Every entry counts: a count taken in 8 bits would hide 256 joints and more.
        if ((subset->GetFlags() & GFXMeshSubset::kFlagSkinned) != 0 &&
            subset->GetJointCount() > kMaxGPUSkinningJoints)
            Log::WarningF(LogCategory::Rendering,
                          "Detected %d skeleton joints for subset %d of mesh '%s', skinning will be performed on the CPU",
                          int(subset->GetJointCount()), int(i), name.GetBuffer());
    }
}

// Bounding volumes ------------------------------------------------------------------------------

void GFXMesh::ComputeBoundingVolumes(bool keepUnmodified)
{
    boundingSphere = Sphere();
    if (subsets.IsEmpty()) {
        boundingBox = Box();
        return;
    }
    boundingBox = {{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
    for (GFXMeshSubset* subset : subsets) {
        // Each subset refreshes its own box first, so the union is not built from old ones. Boxes
        // from -1 to 1 and from 0 to 3 on an axis join as -1 to 3.
        subset->ComputeBoundingBox();
        const Box& box = subset->GetBoundingBox();
        boundingBox.min = {std::min(boundingBox.min.x, box.min.x), std::min(boundingBox.min.y, box.min.y),
                           std::min(boundingBox.min.z, box.min.z)};
        boundingBox.max = {std::max(boundingBox.max.x, box.max.x), std::max(boundingBox.max.y, box.max.y),
                           std::max(boundingBox.max.z, box.max.z)};
    }
    // The radius starts at 0.01, so a mesh without readable positions, or with all of them at the
    // origin, still has a sphere of some size. The loop compares squares, hence the squared start
    // value.
    f32 squaredRadius = 0.01f * 0.01f;
    boundingSphere.radius = 0.01f;
    for (GFXMeshSubset* subset : subsets) {
        GFXVertexBuffer* buffer = subset->GetVertexBuffer();
        if (buffer == nullptr || !buffer->HasAttribute(GFXVertexBuffer::kPosition) ||
            !buffer->Lock(GFXVertexBuffer::kLockRead))
            continue;
        for (u32 v = 0; v < buffer->GetVertexCount(); ++v) {
            // A root is needed only when a farther vertex turns up: (3, 4, 0) gives 25, which
            // beats 0.0001 and makes the radius 5.
            const f32 d = buffer->GetPosition(v).GetSquaredLength();
            if (d > squaredRadius) {
                squaredRadius = d;
                boundingSphere.radius = std::sqrt(d);
            }
        }
        buffer->Unlock();
    }
    if (!keepUnmodified)
        SetModified(true, false);
}

// Joins the boxes the subsets hold at this moment, without recomputing them or reading a vertex.
void GFXMesh::UpdateBoundingBoxFromSubsets(bool keepUnmodified)
{
    boundingSphere = Sphere();
    if (subsets.IsEmpty()) {
        boundingBox = Box();
        return;
    }
    boundingBox = {{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
    for (const GFXMeshSubset* subset : subsets) {
        const Box& box = subset->GetBoundingBox();
        boundingBox.min = {std::min(boundingBox.min.x, box.min.x), std::min(boundingBox.min.y, box.min.y),
                           std::min(boundingBox.min.z, box.min.z)};
        boundingBox.max = {std::max(boundingBox.max.x, box.max.x), std::max(boundingBox.max.y, box.max.y),
                           std::max(boundingBox.max.z, box.max.z)};
    }
    // The distance of the farthest vertex is not measured here, so the radius reaches the corner
    // of a cube of half side 9999999: that number times the square root of 3 is about 17320506.
    boundingSphere.radius = kEnclosingRadius;
    if (!keepUnmodified)
        SetModified(true, false);
}

// Copies and sizes ------------------------------------------------------------------------------

bool GFXMesh::CopyFrom(const GFXMesh* source)
{
    if (source == nullptr)
        return false;
    // Copying a mesh onto itself must stop here, as the next step would free the very subsets to
    // be read.
    if (source == this)
        return true;
    RemoveAllSubsets();
    meshFlags = source->meshFlags;
    boundingSphere = source->boundingSphere;
    boundingBox = source->boundingBox;
    for (const GFXMeshSubset* from : source->subsets)
        if (GFXMeshSubset* subset = AddSubset())
            subset->CopyFrom(from);
    GFXSkeleton* wanted = source->skeleton;
    // The source holds a reference of its own, so dropping this mesh's one cannot free the
    // skeleton before it is set again.
    if (wanted == skeleton && wanted != nullptr) {
        // Same skeleton: the new subsets still need their joints resolved.
        SetSkeleton(nullptr);
    }
    SetSkeleton(wanted);
    // When neither mesh has a skeleton, SetSkeleton returns at once, so a bit that came with the
    // source's flags is cleared here.
    if (wanted == nullptr)
        meshFlags &= ~kFlagHasSkeleton;
    return true;
}

u32 GFXMesh::GetGraphicMemorySize() const
{
    // The sum is kept in 64 bits and capped at the end: two subsets of 3 GiB give 4294967295
    // instead of a wrapped, smaller number.
    u64 bytes = Resource::GetGraphicMemorySize();
    for (const GFXMeshSubset* subset : subsets)
        bytes += subset->GetGraphicMemorySize();
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(bytes);
}

// File ------------------------------------------------------------------------------------------

bool GFXMesh::Load()
{
    File file;
    if (!OpenFileForLoad(file))
        return false;
    // Remembered before the read: if the count has moved when LoadFromFile fails, a refusal came
    // in between and the malformed warning is held back.
    const u64 refusals = GameBudget::GetRefusalCount();
    const bool loaded = LoadFromFile(file);
    file.Close();
    // A read the game budget refused, or refused or cut short here, has had its one line, and
    // the file is not malformed.
    if (loaded || loadFailureReported)
        return loaded;
    if (GameBudget::GetRefusalCount() == refusals)
        Log::WarningF(LogCategory::LoadSave, "Malformed mesh file '%s'", name.GetBuffer());
    return loaded;
}

bool GFXMesh::LoadFromFile(File& file)
{
    // Reset on entry, so that a report left by an earlier mesh on this thread cannot silence this
    // one's warning.
    loadFailureReported = false;
    u8 version = 0;
    if (!ReadFileHeader(file, version, kNewestVersion) || !file.ReadUInt32(meshFlags))
        return false;
    boundingSphere = Sphere();
    boundingBox = Box();
    if (version > 2 && !(file.ReadVector3(boundingSphere.center) && file.ReadFloat(boundingSphere.radius)))
        return false;
    if (version > 8 && !(file.ReadVector3(boundingBox.min) && file.ReadVector3(boundingBox.max)))
        return false;
    // The product is taken in 64 bits. In 32 bits a count of 306783379 times 14 would wrap to 10
    // and pass the check.
    u32 count = 0;
    // The count is checked against the bytes left before any room is taken for it.
    if (!file.ReadUInt32(count) || u64(count) * kMinSubsetBytes > file.GetBytesLeftInSection())
        return false;
    const int quoted = LogBudget::LongQuoteLength(name.GetBuffer());
    if (count > ResourceLimits::kMaxMeshSubsets) {
        if (LogBudget::Game().Admit(u64(quoted) + 128))
            Log::WarningF(LogCategory::LoadSave, "Mesh '%.*s%s' refused: %u subsets, more than the %u a mesh may have",
                          quoted, name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()), count,
                          ResourceLimits::kMaxMeshSubsets);
        // Keeps Load quiet even when the log budget admitted no line above.
        loadFailureReported = true;
        Resource::NoteFailureReported();
        return false;
    }
    RemoveAllSubsets();
    if (count != 0 && !subsets.Grow(count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        // A scene's or a script's load may run long here: a quit asked for ends it.
        if (ScriptInterrupt::WorkDue()) {
            if (LogBudget::Game().Admit(u64(quoted) + 64))
                Log::WarningF(LogCategory::LoadSave, "Mesh '%.*s%s' not loaded: the player is quitting", quoted,
                              name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
            loadFailureReported = true;
            Resource::NoteFailureReported();
            return false;
        }
        // The subset joins the mesh before it reads its record, so after a failed read the mesh
        // still owns it and frees it with the others.
        GFXMeshSubset* subset = AddSubset();
        if (subset == nullptr || !subset->Load(file, version))
            return false;
    }
    if ((meshFlags & kFlagHasSkeleton) != 0) {
        String skeletonName;
        if (!file.ReadString(skeletonName))
            return false;
        // In the file the bit says that a name follows; in memory it promises a skeleton. It is
        // cleared until SetSkeleton sets it again, so a skeleton that is not found costs a warning
        // and not the whole load.
        meshFlags &= ~kFlagHasSkeleton;
        if (!skeletonName.IsEmpty()) {
            String fullName(Kernel::GetInstance()->GetResourceFolder());
            fullName.Append(skeletonName);
            ResourceFactory* factory = GetFactory();
            Resource* found = factory != nullptr ? factory->GetResource(ResourceType::Skeleton, fullName, String(), false)
                                                 : nullptr;
            if (found != nullptr) {
                SetSkeleton(static_cast<GFXSkeleton*>(found));
                // SetSkeleton took its own reference, so the one from the factory is given back.
                found->Release();
            } else {
                Log::Warning(LogCategory::LoadSave, "Could not load skeleton");
            }
        }
    }
    // Files up to version 8 hold no box. Computing needs the vertices, so it comes after the
    // subsets, and it also replaces the sphere that versions 3 to 8 stored.
    if (version <= 8)
        ComputeBoundingVolumes(false);
    if (subsets.IsEmpty()) {
        boundingSphere = Sphere();
        boundingBox = Box();
    }
    // Has the last word over the mark ComputeBoundingVolumes may have set: a version 9 file leaves
    // the mesh modified, a version 10 file does not.
    SetModified(version < kNewestVersion, false);
    return true;
}

bool GFXMesh::Reload()
{
    LockModified(true);
    RemoveAllSubsets();
    // Dropped before reading, because LoadFromFile clears the skeleton bit and SetSkeleton with
    // the same pointer would return without setting it or resolving the new subsets' joints.
    SetSkeleton(nullptr);
    LockModified(false);
    return Load() && OnReloaded();
}

bool GFXMesh::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    // The volumes stand ahead of the subsets in the file, so they are brought up to date before
    // the first field is written.
    ComputeBoundingVolumes(false);
    bool written = file.WriteUInt32(meshFlags) && file.WriteVector3(boundingSphere.center) &&
                   file.WriteFloat(boundingSphere.radius) && file.WriteVector3(boundingBox.min) &&
                   file.WriteVector3(boundingBox.max) && file.WriteUInt32(subsets.GetCount());
    for (u32 i = 0; i < subsets.GetCount() && written; ++i)
        written = subsets[i]->Save(file);
    if (written && (meshFlags & kFlagHasSkeleton) != 0)
        written = file.WriteString(skeleton->GetName());
    // Close stands first in the expression so that it runs after a failed write too.
    written = file.Close() && written;
    return OnSaveEnd(toExplicitPath, written) && written;
}

} // namespace Corvane::EngineCore
