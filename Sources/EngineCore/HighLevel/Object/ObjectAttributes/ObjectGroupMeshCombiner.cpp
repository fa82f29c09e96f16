#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupMeshCombiner.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXScratchArray.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kForbiddenKinds = ObjectType::kCamera | ObjectType::kGroup | ObjectType::kLight | ObjectType::kSfx |
                                ObjectType::kReflector | ObjectType::kProjector;
// The AI, animation, navigation, dynamics and sound controller bits.
constexpr u32 kControllerFlags = 0x40 | 0x80 | 0x100 | 0x200 | 0x400;
constexpr f32 kEpsilon = 0.000001f;

const ObjectShapeAttributes* ShapeOf(const Object* object)
{
    return static_cast<const ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
}

f32 Determinant3(const Matrix44& m)
{
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

// What one target subset will hold once every child is merged. The first child subset placed
// there fixes its vertex format, whether it has indices (and of which size) and its material.
struct PlannedSubset {
    u8 format = 0;
    u8 indexSize = 0;
    GFXMaterial* material = nullptr;
    u64 vertexCount = 0;
    u64 indexCount = 0;
};

void CopySensors(const Object& child, const Matrix44& toGroup, Object& target)
{
    const auto* sensors = static_cast<const ObjectSensorAttributes*>(child.GetAttributes(ObjectType::kSensor));
    auto* targetSensors = static_cast<ObjectSensorAttributes*>(target.GetAttributes(ObjectType::kSensor));
    for (u32 i = 0; sensors != nullptr && targetSensors != nullptr && i < sensors->GetSensorCount(); ++i) {
        u32 index = 0;
        targetSensors->AddSensorFrom(index, child, i, &toGroup);
    }
}

// A group of many children takes a while to merge: a quit ends it, and the combining fails.
bool QuitDue()
{
    if (!ScriptInterrupt::WorkDue())
        return false;
    Log::Warning(LogCategory::Game, "Group combining stopped: the player is quitting");
    return true;
}

// The key and sizes of one child subset, in the order of the merge.
struct ChildSubset {
    u8 format = 0;
    u8 indexSize = 0;
    bool indexed = false;
    GFXMaterial* material = nullptr;
    u32 vertexCount = 0;
    u32 indexCount = 0;
};

bool SameKey(const ChildSubset& a, const ChildSubset& b)
{
    return a.format == b.format && a.indexed == b.indexed && a.material == b.material;
}

bool KeyBefore(const ChildSubset& a, const ChildSubset& b)
{
    if (a.format != b.format)
        return a.format < b.format;
    if (a.indexed != b.indexed)
        return b.indexed;
    return std::less<const GFXMaterial*>()(a.material, b.material);
}

// Room left in a target subset for a child subset's vertices: one joins while its vertices
// number fewer.
u32 RoomLeft(u64 vertexCount)
{
    return vertexCount < ObjectGroupMeshCombiner::kMaxSubsetVertices
               ? u32(ObjectGroupMeshCombiner::kMaxSubsetVertices - vertexCount)
               : 0;
}

// The first target subset of one key that a child subset can join: the most room left in each
// half of every range of target subsets (a tree over them, the leaves in the order they opened),
// so that a child finds it in steps logarithmic in them. Scanning every target subset opened
// before made a group of children that each open their own quadratic in them.
class FirstFit {
public:
    bool Reset(u32 most)
    {
        leaves = 1;
        while (leaves < most)
            leaves *= 2;
        room.RemoveAll(false, false);
        if (!AddScratch(room, 2 * leaves, false))
            return false;
        // No leaf has room before its target subset opens.
        std::fill(room.begin(), room.end(), 0u);
        return true;
    }
    // The first leaf with more room than `vertices`, or kInvalidIndex.
    u32 Find(u32 vertices) const
    {
        if (room[1] <= vertices)
            return kInvalidIndex;
        u32 node = 1;
        while (node < leaves)
            node = room[2 * node] > vertices ? 2 * node : 2 * node + 1;
        return node - leaves;
    }
    void Set(u32 leaf, u32 left)
    {
        u32 node = leaf + leaves;
        room[node] = left;
        for (node /= 2; node >= 1; node /= 2)
            room[node] = std::max(room[2 * node], room[2 * node + 1]);
    }

private:
    Array<u32> room;
    u32 leaves = 1;
};

// Places every child subset, in the order of the merge, in a target subset (places), and sums
// what each target subset will hold (planned). A child subset joins the first target subset,
// in the order they were opened, of its vertex format, its having indices or not and its
// material, that stays below kMaxSubsetVertices with it; with none it opens a new one. False
// when the quit comes first or the lists cannot grow.
bool PlanSubsets(const Object& group, Array<PlannedSubset>& planned, Array<u32>& places)
{
    Array<ChildSubset> items;
    // Most children have one subset: the list is sized once, not copied as it doubles.
    if (!items.Grow(group.GetGroupChildCount()))
        return false;
    for (u32 i = 0; i < group.GetGroupChildCount(); ++i) {
        if (QuitDue())
            return false;
        const GFXMeshInstance& childInstance = *ShapeOf(group.GetGroupChildAt(i))->GetMeshInstance();
        const GFXMesh& childMesh = *childInstance.GetMesh();
        for (u32 j = 0; j < childMesh.GetSubsetCount(); ++j) {
            const GFXMeshSubset& source = *childMesh.GetSubsetAt(j);
            const GFXIndexBuffer* indices = source.GetIndexBuffer();
            ChildSubset item;
            item.format = source.GetVertexBuffer()->GetFormat();
            item.indexed = indices != nullptr;
            item.indexSize = indices != nullptr ? indices->GetIndexSize() : 0;
            item.material = childInstance.GetMaterial(j);
            item.vertexCount = source.GetVertexBuffer()->GetVertexCount();
            item.indexCount = indices != nullptr ? indices->GetIndexCount() : 0;
            if (items.Add(item) == kInvalidIndex)
                return false;
        }
    }
    const u32 count = items.GetCount();
    // The child subsets grouped by key, each group in the order of the merge.
    Array<u32> byKey, binOf;
    if (count != 0 && (!AddScratch(byKey, count, false) || !AddScratch(binOf, count, false)))
        return false;
    for (u32 i = 0; i < count; ++i)
        byKey[i] = i;
    std::sort(byKey.begin(), byKey.end(), [&](u32 a, u32 b) {
        return KeyBefore(items[a], items[b]) || (SameKey(items[a], items[b]) && a < b);
    });
    // First fit within each key; bins numbered by key, then in the order they opened.
    FirstFit fit;
    // At most one target subset per child subset: the lists are sized once.
    Array<u64> binVertices;
    if (count != 0 && !binVertices.Grow(count))
        return false;
    for (u32 start = 0; start < count;) {
        u32 end = start + 1;
        while (end < count && SameKey(items[byKey[end]], items[byKey[start]]))
            ++end;
        if (!fit.Reset(end - start))
            return false;
        const u32 firstBin = binVertices.GetCount();
        for (u32 k = start; k < end; ++k) {
            const ChildSubset& item = items[byKey[k]];
            u32 leaf = fit.Find(item.vertexCount);
            if (leaf == kInvalidIndex) {
                leaf = binVertices.GetCount() - firstBin;
                if (binVertices.Add(0) == kInvalidIndex)
                    return false;
            }
            u64& held = binVertices[firstBin + leaf];
            held += item.vertexCount;
            fit.Set(leaf, RoomLeft(held));
            binOf[byKey[k]] = firstBin + leaf;
        }
        start = end;
    }
    // Target subsets numbered in the order they opened across keys, as the merge meets them.
    Array<u32> placeOf;
    if (!binVertices.IsEmpty() && !AddScratch(placeOf, binVertices.GetCount(), false))
        return false;
    std::fill(placeOf.begin(), placeOf.end(), kInvalidIndex);
    if (count != 0 && (!places.Grow(count) || !planned.Grow(binVertices.GetCount())))
        return false;
    for (u32 i = 0; i < count; ++i) {
        const ChildSubset& item = items[i];
        u32& place = placeOf[binOf[i]];
        if (place == kInvalidIndex) {
            PlannedSubset opened;
            opened.format = item.format;
            opened.indexSize = item.indexSize;
            opened.material = item.material;
            if ((place = planned.Add(opened)) == kInvalidIndex)
                return false;
        }
        planned[place].vertexCount += item.vertexCount;
        planned[place].indexCount += item.indexCount;
        if (places.Add(place) == kInvalidIndex)
            return false;
    }
    return true;
}

// What the target subsets' buffers take of the game budget once made (GFXBuffer::AllocateData:
// twice the data and a record each), summed before any is made.
u64 PlannedBufferBytes(const Array<PlannedSubset>& planned)
{
    u64 total = 0;
    for (const PlannedSubset& plan : planned) {
        // Past 32 bits a subset is refused anyway (CreateTargetSubsets); the sum stays far from
        // wrapping: at most 2^32 subsets of below 2^32 elements of at most 255 bytes.
        const u64 vertices = std::min<u64>(plan.vertexCount, 0xFFFFFFFFu);
        total += 2 * vertices * GFXVertexBuffer::GetFormatStride(plan.format) + GFXBuffer::kHeldPerBuffer;
        if (plan.indexSize != 0)
            total += 2 * std::min<u64>(plan.indexCount, 0xFFFFFFFFu) * plan.indexSize + GFXBuffer::kHeldPerBuffer;
    }
    return total;
}

// Makes the target subsets with buffers of their final sizes, so that each child's merge only
// writes into them: growing them child by child copied everything merged so far every time.
bool CreateTargetSubsets(GFXMesh& mesh, GFXMeshInstance& instance, const Array<PlannedSubset>& planned)
{
    for (u32 i = 0; i < planned.GetCount(); ++i) {
        const PlannedSubset& plan = planned[i];
        if (plan.vertexCount > 0xFFFFFFFFu || plan.indexCount > 0xFFFFFFFFu)
            return false;
        GFXMeshSubset* subset = mesh.AddSubset();
        if (subset == nullptr)
            return false;
        GFXVertexBuffer* vertices =
            GFXVertexBuffer::Create(plan.format, GFXVertexBuffer::kUsageCPUOnly, 0, u32(plan.vertexCount));
        if (vertices == nullptr)
            return false;
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (plan.indexSize != 0) {
            GFXIndexBuffer* indices =
                GFXIndexBuffer::Create(plan.indexSize, GFXIndexBuffer::kUsageCPUOnly, 0, u32(plan.indexCount));
            if (indices == nullptr)
                return false;
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
        instance.SetSubsetMaterial(i, plan.material);
    }
    return true;
}

// Writes the source subset's vertices (moved by the matrix) from the vertex base on and its
// indices (offset by the vertex base) from the index base on; a mirroring matrix swaps each new
// triangle's first and third corner to keep its front.
void AppendSubset(GFXMeshSubset& target, const GFXMeshSubset& source, const Matrix44& m, u32 base, u32 indexBase)
{
    const GFXVertexBuffer& from = *source.GetVertexBuffer();
    GFXVertexBuffer& to = *target.GetVertexBuffer();
    const u32 count = from.GetVertexCount();
    const f32 determinant = Determinant3(m);
    const bool renormalise = std::fabs(determinant - 1.0f) >= kEpsilon;
    if (count == 0 || !to.CopyVertices(&from, 0, base, count))
        return;
    for (u32 i = 0; i < count; ++i) {
        if (to.HasAttribute(GFXVertexBuffer::kPosition))
            to.SetPosition(base + i, m.TransformPoint(from.GetPosition(i)));
        if (to.HasAttribute(GFXVertexBuffer::kNormal)) {
            Vector3 normal = m.TransformVector(from.GetNormal(i));
            if (renormalise)
                normal.Normalize();
            to.SetNormal(base + i, normal);
        }
    }
    const bool mirrored = determinant < 0.0f;
    const GFXIndexBuffer* fromIndices = source.GetIndexBuffer();
    if (fromIndices == nullptr) {
        for (u32 t = 0; mirrored && t + 2 < count; t += 3)
            std::swap_ranges(to.GetVertexData(base + t), to.GetVertexData(base + t) + to.GetStride(),
                             to.GetVertexData(base + t + 2));
        return;
    }
    GFXIndexBuffer& toIndices = *target.GetIndexBuffer();
    const u32 indexCount = fromIndices->GetIndexCount();
    for (u32 i = 0; i < indexCount; ++i)
        toIndices.SetIndex(indexBase + i, fromIndices->GetIndex(i) + base);
    for (u32 t = 0; mirrored && t + 2 < indexCount; t += 3) {
        const u32 first = toIndices.GetIndex(indexBase + t);
        toIndices.SetIndex(indexBase + t, toIndices.GetIndex(indexBase + t + 2));
        toIndices.SetIndex(indexBase + t + 2, first);
    }
}

} // namespace

bool ObjectGroupMeshCombiner::CanMergeChild(const Object* child)
{
    if (child == nullptr || !child->HasKinds(ObjectType::kShape) || child->HasKinds(kForbiddenKinds) ||
        child->HasFlags(kControllerFlags))
        return false;
    const ObjectShapeAttributes* shape = ShapeOf(child);
    const GFXMeshInstance* instance = shape->GetMeshInstance();
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr || shape->GetCurveCount() > 0 || (mesh->GetMeshFlags() & GFXMesh::kFlagHasSkeleton) != 0)
        return false;
    for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
        if (mesh->GetSubsetAt(i)->GetVertexBuffer() == nullptr)
            return false;
    return true;
}

bool ObjectGroupMeshCombiner::CanCombine(const Object& group, const Object* target, const String& meshName,
                                         bool temporaryMesh)
{
    if (target == nullptr)
        return false;
    if (temporaryMesh ? (target->GetID() & Object::kRuntimeIDBit) == 0 : meshName.IsEmpty())
        return false;
    if (group.GetKinds() != ObjectType::kGroup || group.GetGroupChildCount() == 0)
        return false;
    u32 colliders = 0;
    for (u32 i = 0; i < group.GetGroupChildCount(); ++i) {
        const Object* child = group.GetGroupChildAt(i);
        if (!CanMergeChild(child))
            return false;
        colliders += child->HasKinds(ObjectType::kCollider) ? 1 : 0;
    }
    return colliders == 0 || colliders == group.GetGroupChildCount();
}

// The data profile takes no part in naming resources, so the target's scene is not asked.
GFXMesh* ObjectGroupMeshCombiner::CreateMesh(const String& meshName, bool temporaryMesh)
{
    ResourceFactory* factory = Resource::GetFactory();
    if (factory == nullptr)
        return nullptr;
    Resource* mesh = temporaryMesh ? factory->CreateTemporaryResource(ResourceType::Mesh)
                                   : factory->CreateNamedResource(ResourceType::Mesh, meshName, String());
    return static_cast<GFXMesh*>(mesh);
}

bool ObjectGroupMeshCombiner::Combine(Object& group, Object* target, const String& meshName, bool temporaryMesh)
{
    if (!CanCombine(group, target, meshName, temporaryMesh))
        return false;
    // The plan gives every buffer's size: a merge the game budget cannot hold is refused here,
    // whole, before anything is made (making buffers until one was refused took a second for a
    // group of 100,000 children). The buffers made below draw on this reservation.
    Array<PlannedSubset> planned;
    Array<u32> places;
    if (!PlanSubsets(group, planned, places))
        return false;
    GameBudgetReservation reservation(PlannedBufferBytes(planned), "Combined group mesh");
    if (!reservation)
        return false;
    group.Update(true);
    GFXMesh* mesh = CreateMesh(meshName, temporaryMesh);
    if (mesh == nullptr)
        return false;
    target->CreateAttributes(ObjectType::kShape, false);
    auto* shape = static_cast<ObjectShapeAttributes*>(target->GetAttributes(ObjectType::kShape));
    if (shape == nullptr || !shape->CreateMeshInstance(mesh)) {
        mesh->Release();
        return false;
    }
    bool anySensors = false;
    bool allColliders = true;
    for (u32 i = 0; i < group.GetGroupChildCount(); ++i) {
        anySensors |= group.GetGroupChildAt(i)->HasKinds(ObjectType::kSensor);
        allColliders &= group.GetGroupChildAt(i)->HasKinds(ObjectType::kCollider);
    }
    if (anySensors)
        target->CreateAttributes(ObjectType::kSensor, false);
    GFXMeshInstance& instance = *shape->GetMeshInstance();
    if (!CreateTargetSubsets(*mesh, instance, planned)) {
        mesh->Release();
        return false;
    }
    // Where the next child subset's vertices and indices go in each target subset.
    Array<PlannedSubset> filled(planned);
    for (PlannedSubset& plan : filled)
        plan.vertexCount = plan.indexCount = 0;
    const Matrix44& groupInverse = group.GetTransform().GetInverseGlobalMatrix();
    u32 placed = 0;
    for (u32 i = 0; i < group.GetGroupChildCount(); ++i) {
        if (QuitDue()) {
            mesh->Release();
            return false;
        }
        const Object& child = *group.GetGroupChildAt(i);
        const Matrix44 toGroup = Matrix44::Multiply(groupInverse, child.GetTransform().GetGlobalMatrix());
        CopySensors(child, toGroup, *target);
        const GFXMesh& childMesh = *ShapeOf(&child)->GetMeshInstance()->GetMesh();
        for (u32 j = 0; j < childMesh.GetSubsetCount(); ++j) {
            const GFXMeshSubset& source = *childMesh.GetSubsetAt(j);
            const u32 place = places[placed++];
            PlannedSubset& at = filled[place];
            AppendSubset(*mesh->GetSubsetAt(place), source, toGroup, u32(at.vertexCount), u32(at.indexCount));
            at.vertexCount += source.GetVertexBuffer()->GetVertexCount();
            if (source.GetIndexBuffer() != nullptr)
                at.indexCount += source.GetIndexBuffer()->GetIndexCount();
        }
    }
    for (u32 i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset* subset = mesh->GetSubsetAt(i);
        subset->GetVertexBuffer()->SetUsage(GFXVertexBuffer::kUsageStatic);
        if (subset->GetIndexBuffer() != nullptr)
            subset->GetIndexBuffer()->SetUsage(GFXVertexBuffer::kUsageStatic);
    }
    if (allColliders)
        target->CreateAttributes(ObjectType::kCollider, false);
    mesh->ComputeBoundingVolumes(false);
    Transform& placement = target->GetTransform();
    const Transform& groupPlacement = group.GetTransform();
    placement.SetTranslation(groupPlacement.GetTranslation(), kParentSpace);
    placement.SetRotation(groupPlacement.GetRotation(), kParentSpace);
    placement.SetScale(groupPlacement.GetScale());
    placement.Invalidate();
    target->Update(true);
    mesh->Release();
    return true;
}

} // namespace Corvane::EngineCore
