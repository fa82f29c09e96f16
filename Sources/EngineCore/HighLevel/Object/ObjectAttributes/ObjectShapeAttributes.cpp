/*
 * Holds an object's geometry, a mesh instance and a list of curves, and loads, saves, copies and
 * measures it. Two bits of the flags tell which of them are present; Save corrects them before
 * writing, because Load decides from the mesh bit whether instance data follows. The memory of
 * curves and instance is counted in budget shares that change as they come and go.
 * ComputeBoundingBox joins the local boxes, places the result with the owner's transform and
 * stores a box and a sphere, so the bounds getters return the values of its last run.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <algorithm>
#include <cfloat>

namespace Corvane::EngineCore {

namespace {

// Records older than this always hold mesh instance data and no flags byte.
constexpr u8 kFlagsVersion = 29;

void Unite(Box& box, const Box& other)
{
    box.min = {std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z)};
    box.max = {std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z)};
}

bool IsZeroBox(const Box& box)
{
    return box.min.IsZero() && box.max.IsZero();
}

} // namespace

ObjectShapeAttributes::~ObjectShapeAttributes()
{
    DestroyMeshInstance();
    curves.RemoveAll(true, true);
}

// Mesh instance and curves ----------------------------------------------------------------------

bool ObjectShapeAttributes::CreateMeshInstance(GFXMesh* mesh)
{
    // The old instance goes first, so a failed allocation leaves the flag clear. This also empties
    // instanceShare: bytes for the new instance have to be handed to HoldMeshInstanceBytes after
    // this method, not before.
    DestroyMeshInstance();
    meshInstance = CORVANE_NEW(GFXMeshInstance, MemoryCategory::Meshes);
    if (meshInstance == nullptr)
        return false;
    meshInstance->SetMesh(mesh);
    flags |= kFlagHasMeshInstance;
    return true;
}

void ObjectShapeAttributes::DestroyMeshInstance()
{
    Memory::Free(meshInstance, true);
    instanceShare.Give();
    flags &= ~kFlagHasMeshInstance;
}

namespace {
// The allocator's header of a block; the first block of an array holds 4 elements.
constexpr u64 kShapeBlockHeader = 16;
constexpr u64 kShapeFirstListCapacity = 4;
} // namespace

u64 ObjectShapeAttributes::GetAttributeBytes()
{
    return sizeof(ObjectShapeAttributes) + kShapeBlockHeader;
}

// The part per subset is six pointers and two u64 values: 64 bytes where a pointer takes 8, so
// three subsets add 192 bytes to the fixed part.
u64 ObjectShapeAttributes::GetMeshInstanceBytes(u32 subsets)
{
    return sizeof(GFXMeshInstance) + kShapeBlockHeader + u64(subsets) * kInstanceBytesPerSubset;
}

// The first curve takes the room of the list's first block too, held while the block is.
GFXCurve* ObjectShapeAttributes::AddCurve()
{
    // The first curve is charged four curve sizes plus 16 bytes, the next one a single curve size.
    // Testing the capacity and not the count keeps an emptied list that still has its block from
    // being charged for it twice.
    const u64 room = curves.GetCapacity() == 0 ? (kShapeFirstListCapacity - 1) * sizeof(GFXCurve) + kShapeBlockHeader : 0;
    if (!curveShare.Take(sizeof(GFXCurve) + room, "Curve"))
        return nullptr;
    const u32 index = curves.AddEmpty(1, true);
    if (index == kInvalidIndex) {
        // The list could not grow, so exactly what was taken above goes back, the room included.
        curveShare.ShrinkTo(curveShare.GetBytes() - sizeof(GFXCurve) - room);
        return nullptr;
    }
    flags |= kFlagHasCurves;
    return &curves[index];
}

void ObjectShapeAttributes::RemoveCurveAt(u32 index)
{
    if (index < curves.GetCount()) {
        curves.RemoveAt(index);
        // Only the curve's own size is given back, so the first block's room stays counted even
        // after the last curve goes. The curves flag also stays set until Save finds the list
        // empty.
        curveShare.ShrinkTo(curveShare.GetBytes() - sizeof(GFXCurve));
    }
}

// A null source counts as success and changes nothing. An instance already held is reused, and
// with it its budget share; otherwise one without a mesh is made for CopyFrom to fill.
bool ObjectShapeAttributes::CopyMeshInstanceFrom(const GFXMeshInstance* source)
{
    if (source == nullptr)
        return true;
    if (meshInstance == nullptr && !CreateMeshInstance(nullptr))
        return false;
    return meshInstance->CopyFrom(source);
}

void ObjectShapeAttributes::Reset()
{
    if (meshInstance != nullptr && meshInstance->GetSkinningData() != nullptr)
        meshInstance->GetSkinningData()->ResetToBindPose();
}

// Binds a child's transform to a joint (named by its key) of this shape's skinned mesh, so that
// every recomputation of the skinning data places the child on the joint.
bool ObjectShapeAttributes::BindTransformToJoint(i32 joint, Transform* transform, bool attach)
{
    // Each step passes null on, so a missing instance, skinning or skeleton ends in kInvalidIndex
    // just as an unknown joint key does, and one test covers them all.
    GFXSkinningData* skinning = meshInstance != nullptr ? meshInstance->GetSkinningData() : nullptr;
    const GFXSkeleton* skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    const u32 index = skeleton != nullptr ? skeleton->FindJointIndex(u32(joint)) : kInvalidIndex;
    if (index == kInvalidIndex)
        return false;
    return attach ? skinning->AttachTransform(index, transform) : skinning->DetachTransform(index, transform);
}

// Record -----------------------------------------------------------------------------------------

bool ObjectShapeAttributes::Load(File& file, u8 version)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    // An empty section is a valid record: the load succeeds and leaves the flags and any mesh
    // instance as they were.
    if (file.GetCurrentSectionSize() == 0) {
        file.EndReadSection();
        return true;
    }
    if (version < kFlagsVersion) {
        // Only the two content bits are rewritten. Flags of 0x5 become 0x3: the curves bit drops,
        // the mesh bit is set and the lowest bit stays.
        flags = static_cast<u8>((flags & ~(kFlagHasMeshInstance | kFlagHasCurves)) | kFlagHasMeshInstance);
    } else if (!file.ReadUInt8(flags)) {
        file.EndReadSection();
        return false;
    }
    bool loaded = true;
    if ((flags & kFlagHasMeshInstance) != 0) {
        loaded = CreateMeshInstance(nullptr) && meshInstance->Load(file, version);
        if (!loaded) {
            // A partly read instance is dropped together with its flag, so that a later Save does
            // not write it.
            DestroyMeshInstance();
            Log::Warning(LogCategory::LoadSave, "Could not load mesh instance data");
        }
    }
    file.EndReadSection();
    return loaded;
}

bool ObjectShapeAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    // The bits are only cleared here, never set. A curves bit that is stored therefore promises no
    // curve data to the reader.
    if (meshInstance == nullptr)
        flags &= ~kFlagHasMeshInstance;
    if (curves.IsEmpty())
        flags &= ~kFlagHasCurves;
    file.WriteUInt8(flags);
    bool saved = true;
    if ((flags & kFlagHasMeshInstance) != 0 && !meshInstance->Save(file)) {
        Log::Warning(LogCategory::LoadSave, "Could not save mesh instance data");
        saved = false;
    }
    file.EndWriteSection();
    return saved;
}

bool ObjectShapeAttributes::CopyFrom(const Object& source)
{
    // A source without shape attributes succeeds and leaves this shape unchanged.
    const auto* other = static_cast<const ObjectShapeAttributes*>(source.GetAttributes(ObjectType::kShape));
    return other == nullptr || CopyMeshInstanceFrom(other->meshInstance);
}

// The skeleton stand-in carries no resource name yet, so skeletons are not listed.
bool ObjectShapeAttributes::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool)
{
    // The mesh also gives the subset count for the loop below, so without one no materials are
    // listed either.
    if (meshInstance == nullptr || meshInstance->GetMesh() == nullptr)
        return false;
    const GFXMesh* mesh = meshInstance->GetMesh();
    bool added = ObjectResourceLookup::AddReference(type, mesh, resources, filter);
    for (u32 i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMaterial* material = meshInstance->GetMaterial(i);
        if (material == nullptr)
            continue;
        // With |= the call runs even when added is already true; a short-circuiting || would skip
        // the remaining references.
        added |= ObjectResourceLookup::AddReference(type, material, resources, filter);
        added |= material->SearchReferencedResources(type, resources, filter);
    }
    return added;
}

// Bounds -----------------------------------------------------------------------------------------

bool ObjectShapeAttributes::ComputeLocalBox(Box& local) const
{
    const GFXMesh* mesh = meshInstance != nullptr ? meshInstance->GetMesh() : nullptr;
    // An inside-out box is the neutral start for Unite: the first curve's box replaces it whole.
    // With neither mesh nor curves it stays inside out, and the false result tells the caller not
    // to use it.
    local.min = {FLT_MAX, FLT_MAX, FLT_MAX};
    local.max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (mesh != nullptr) {
        local = mesh->GetBoundingBox();
        const GFXSkinningData* skinning = meshInstance->GetSkinningData();
        // An all-zero skinning box is left out because it would pull the origin into the result: a
        // mesh reaching from 5 to 6 on x would grow to 0 to 6.
        if (skinning != nullptr && !IsZeroBox(skinning->GetBoundingBox()))
            Unite(local, skinning->GetBoundingBox());
    }
    for (const GFXCurve& curve : curves)
        Unite(local, curve.GetBoundingBox());
    return mesh != nullptr || !curves.IsEmpty();
}

void ObjectShapeAttributes::StoreBounds(const Box& box)
{
    boundingBox = box;
    sphereCenter = box.GetCenter();
    // Half the diagonal puts the box's corners on the sphere: a box of 2 by 2 by 1 has a diagonal
    // of 3 and so a radius of 1.5.
    sphereRadius = (box.max - box.min).GetLength() * 0.5f;
}

bool ObjectShapeAttributes::ComputeBoundingBox(Box& box)
{
    Box local;
    if (!ComputeLocalBox(local)) {
        // The stored bounds are replaced here too, so the getters do not keep those of geometry
        // that has gone.
        box = Box();
        StoreBounds(box);
        return false;
    }
    const Transform& transform = GetOwner()->GetTransform();
    for (u32 corner = 0; corner < 8; ++corner) {
        // Each bit of the number picks min or max on one axis: corner 5, binary 101, is max x, min
        // y, max z. All eight are needed, since under a rotation any of them can become the
        // outermost.
        Vector3 point((corner & 1) != 0 ? local.max.x : local.min.x, (corner & 2) != 0 ? local.max.y : local.min.y,
                      (corner & 4) != 0 ? local.max.z : local.min.z);
        transform.LocalToGlobal(point, true, true, true, true);
        if (corner == 0)
            box.min = box.max = point;
        else
            Unite(box, Box{point, point});
    }
    if (meshInstance != nullptr && meshInstance->GetMesh() != nullptr && meshInstance->IsBillboard()) {
        // Any orientation of the billboard must fit: a cube of the box's diagonal.
        const Vector3 center = box.GetCenter();
        // A box of 2 by 2 by 1 gives 1.5 here and so a cube of side 3. StoreBounds then measures
        // the cube, which makes the stored radius about 2.6.
        const f32 half = (box.max - box.min).GetLength() * 0.5f;
        box.min = center - Vector3(half, half, half);
        box.max = center + Vector3(half, half, half);
    }
    StoreBounds(box);
    return true;
}

} // namespace Corvane::EngineCore
