#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupMeshCombiner.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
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

// The first target subset the child subset can join, or a new one.
GFXMeshSubset* ChooseSubset(GFXMesh& mesh, GFXMeshInstance& instance, const GFXMeshSubset& source,
                            const GFXMaterial* material, u32& targetIndex)
{
    const GFXVertexBuffer* vertices = source.GetVertexBuffer();
    for (u32 i = 0; i < mesh.GetSubsetCount(); ++i) {
        GFXMeshSubset* candidate = mesh.GetSubsetAt(i);
        const GFXVertexBuffer* present = candidate->GetVertexBuffer();
        if (present->GetFormat() != vertices->GetFormat() ||
            (candidate->GetIndexBuffer() != nullptr) != (source.GetIndexBuffer() != nullptr) ||
            instance.GetMaterial(i) != material ||
            present->GetVertexCount() + vertices->GetVertexCount() >= ObjectGroupMeshCombiner::kMaxSubsetVertices)
            continue;
        targetIndex = i;
        return candidate;
    }
    targetIndex = mesh.GetSubsetCount();
    return mesh.AddSubset();
}

bool GrowBuffers(GFXMeshSubset& target, const GFXMeshSubset& source)
{
    const GFXVertexBuffer* vertices = source.GetVertexBuffer();
    if (target.GetVertexBuffer() == nullptr) {
        GFXVertexBuffer* created = GFXVertexBuffer::Create(vertices->GetFormat(), GFXVertexBuffer::kUsageCPUOnly, 0, 0);
        if (created == nullptr)
            return false;
        target.SetVertexBuffer(created);
        created->Release();
    }
    const GFXIndexBuffer* indices = source.GetIndexBuffer();
    if (indices != nullptr && target.GetIndexBuffer() == nullptr) {
        GFXIndexBuffer* created = GFXIndexBuffer::Create(indices->GetIndexSize(), GFXIndexBuffer::kUsageCPUOnly, 0, 0);
        if (created == nullptr)
            return false;
        target.SetIndexBuffer(created);
        created->Release();
    }
    GFXVertexBuffer* targetVertices = target.GetVertexBuffer();
    if (!targetVertices->Resize(targetVertices->GetVertexCount() + vertices->GetVertexCount()))
        return false;
    GFXIndexBuffer* targetIndices = target.GetIndexBuffer();
    return indices == nullptr || targetIndices->Resize(targetIndices->GetIndexCount() + indices->GetIndexCount());
}

// Appends the source subset's vertices (moved by the matrix) and indices (offset by the vertex
// base); a mirroring matrix swaps each new triangle's first and third corner to keep its front.
void AppendSubset(GFXMeshSubset& target, const GFXMeshSubset& source, const Matrix44& m)
{
    const GFXVertexBuffer& from = *source.GetVertexBuffer();
    GFXVertexBuffer& to = *target.GetVertexBuffer();
    const u32 count = from.GetVertexCount();
    const u32 base = to.GetVertexCount() - count;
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
    const u32 indexBase = toIndices.GetIndexCount() - indexCount;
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

void ObjectGroupMeshCombiner::MergeChild(const Object& child, const Matrix44& toGroup, Object& target,
                                         GFXMeshInstance& instance)
{
    if (const auto* sensors = static_cast<const ObjectSensorAttributes*>(child.GetAttributes(ObjectType::kSensor))) {
        auto* targetSensors = static_cast<ObjectSensorAttributes*>(target.GetAttributes(ObjectType::kSensor));
        for (u32 i = 0; targetSensors != nullptr && i < sensors->GetSensorCount(); ++i) {
            u32 index = 0;
            targetSensors->AddSensorFrom(index, child, i, &toGroup);
        }
    }
    const GFXMeshInstance& childInstance = *ShapeOf(&child)->GetMeshInstance();
    const GFXMesh& childMesh = *childInstance.GetMesh();
    GFXMesh& mesh = *instance.GetMesh();
    for (u32 j = 0; j < childMesh.GetSubsetCount(); ++j) {
        const GFXMeshSubset& source = *childMesh.GetSubsetAt(j);
        GFXMaterial* material = childInstance.GetMaterial(j);
        u32 targetIndex = 0;
        GFXMeshSubset* subset = ChooseSubset(mesh, instance, source, material, targetIndex);
        if (subset == nullptr || !GrowBuffers(*subset, source))
            continue;
        instance.SetSubsetMaterial(targetIndex, material);
        AppendSubset(*subset, source, toGroup);
    }
}

bool ObjectGroupMeshCombiner::Combine(Object& group, Object* target, const String& meshName, bool temporaryMesh)
{
    if (!CanCombine(group, target, meshName, temporaryMesh))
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
    const Matrix44& groupInverse = group.GetTransform().GetInverseGlobalMatrix();
    for (u32 i = 0; i < group.GetGroupChildCount(); ++i) {
        const Object& child = *group.GetGroupChildAt(i);
        const Matrix44 toGroup = Matrix44::Multiply(groupInverse, child.GetTransform().GetGlobalMatrix());
        MergeChild(child, toGroup, *target, *shape->GetMeshInstance());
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
