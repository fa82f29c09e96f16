#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>

namespace Corvane::EngineCore {

Resource* GFXMesh::Create()
{
    return CORVANE_NEW(GFXMesh, MemoryCategory::Meshes);
}

GFXMesh::GFXMesh() : GFXStandInResource(ResourceType::Mesh) {}

GFXMesh::~GFXMesh()
{
    SetSkeleton(nullptr);
    for (GFXMeshSubset* subset : subsets)
        Memory::Free(subset, true);
}

GFXMeshSubset* GFXMesh::AddSubset()
{
    GFXMeshSubset* subset = CORVANE_NEW(GFXMeshSubset, MemoryCategory::Meshes);
    if (subset != nullptr && subsets.Add(subset) == kInvalidIndex)
        Memory::Free(subset, true);
    return subset;
}

void GFXMesh::ComputeBoundingVolumes(bool /*keepUnmodified*/)
{
    bool first = true;
    for (const GFXMeshSubset* subset : subsets) {
        const GFXVertexBuffer* buffer = subset->GetVertexBuffer();
        if (buffer == nullptr || !buffer->HasAttribute(GFXVertexBuffer::kPosition))
            continue;
        for (u32 i = 0; i < buffer->GetVertexCount(); ++i) {
            const Vector3 p = buffer->GetPosition(i);
            if (first) {
                boundingBox.min = boundingBox.max = p;
                first = false;
                continue;
            }
            boundingBox.min = {std::min(boundingBox.min.x, p.x), std::min(boundingBox.min.y, p.y),
                               std::min(boundingBox.min.z, p.z)};
            boundingBox.max = {std::max(boundingBox.max.x, p.x), std::max(boundingBox.max.y, p.y),
                               std::max(boundingBox.max.z, p.z)};
        }
    }
}

void GFXMesh::Release()
{
    ReleaseReference(this);
}

void GFXMesh::SetSkeleton(GFXSkeleton* value)
{
    if (value == skeleton)
        return;
    if (skeleton != nullptr)
        skeleton->Release();
    skeleton = value;
    if (skeleton != nullptr)
        skeleton->AddRef();
    if (skeleton != nullptr)
        meshFlags |= kFlagHasSkeleton;
    else
        meshFlags &= ~kFlagHasSkeleton;
}

} // namespace Corvane::EngineCore
