// Node meshes: a grid of heights sampled from the chunks over the node's box, with skirts
// hanging from the edges of inner nodes so that cracks between levels of detail stay hidden.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Position, normal and one texture coordinate.
constexpr u8 kNodeVertexFormat = 1;
// How far skirts hang below the edge.
constexpr f32 kSkirtDrop = 10.0f;

ResourceFactory* Factory()
{
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
}

ObjectShapeAttributes* ShapeOf(Object* object)
{
    return object != nullptr ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr;
}

} // namespace

bool TerrainChunkTree::CreateMaterial()
{
    if (material != nullptr)
        return true;
    ResourceFactory* factory = Factory();
    material = factory != nullptr ? static_cast<GFXMaterial*>(factory->CreateTemporaryResource(ResourceType::Material))
                                  : nullptr;
    if (material == nullptr)
        return false;
    material->SetCastsShadows(true);
    material->SetReceivesShadows(true);
    material->SetStaticLighting(true);
    material->SetStaticLightingMode(3);
    return true;
}

u32 TerrainChunkTree::GetNodeMeshResolution() const
{
    if (terrain == nullptr)
        return 0;
    const u32 r = terrain->GetChunkMeshResolution();
    return r == 0 ? 1 : (r > kMaxNodeMeshResolution ? kMaxNodeMeshResolution : r);
}

GFXMesh* TerrainChunkTree::GetNodeMesh(u32 index) const
{
    if (index >= nodes.GetCount())
        return nullptr;
    const ObjectShapeAttributes* shape = ShapeOf(nodes[index]->object);
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

void TerrainChunkTree::ReleaseNodeMesh(u32 index)
{
    if (index >= nodes.GetCount())
        return;
    Node& node = *nodes[index];
    if (ObjectShapeAttributes* shape = ShapeOf(node.object))
        if (GFXMeshInstance* instance = shape->GetMeshInstance())
            instance->SetMesh(nullptr);
    node.flags |= kNodeFlagMeshNeeded;
}

void TerrainChunkTree::KeepMesh(u32 index, GFXMesh* mesh)
{
    if (mesh == nullptr)
        return;
    KeptMesh oldest;
    if (keptMeshes.GetCount() == kKeepRingSize && keptMeshes.PopFront(oldest) && oldest.mesh != nullptr)
        oldest.mesh->Release();
    mesh->AddRef();
    keptMeshes.PushBack(KeptMesh{index, mesh});
}

GFXMesh* TerrainChunkTree::FindKeptMesh(u32 index) const
{
    for (u32 k = 0; k < keptMeshes.GetCount(); ++k)
        if (keptMeshes.GetAt(k).node == index)
            return keptMeshes.GetAt(k).mesh;
    return nullptr;
}

bool TerrainChunkTree::BuildNodeMesh(u32 index)
{
    if (index >= nodes.GetCount() || (nodes[index]->flags & kNodeFlagMeshNeeded) == 0)
        return true;
    Node& node = *nodes[index];
    GFXMesh* mesh = FindKeptMesh(index);
    if (mesh != nullptr) {
        mesh->AddRef();
    } else {
        ResourceFactory* factory = terrain != nullptr ? Factory() : nullptr;
        mesh = factory != nullptr ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh)) : nullptr;
        if (mesh == nullptr) {
            node.flags &= ~kNodeFlagMeshNeeded;
            return true;
        }
        KeepMesh(index, mesh);
        FillNodeMesh(index, *mesh);
    }
    ShowNodeMesh(node, mesh);
    mesh->Release();
    node.flags &= ~kNodeFlagMeshNeeded;
    return true;
}

// The mesh goes onto the node object's shape, its subset drawn with the tree's material.
void TerrainChunkTree::ShowNodeMesh(Node& node, GFXMesh* mesh)
{
    if (node.object == nullptr)
        return;
    if (ObjectShapeAttributes* shape = ShapeOf(node.object)) {
        GFXMeshInstance* instance = shape->GetMeshInstance();
        if (instance != nullptr)
            instance->SetMesh(mesh);
        else if (shape->CreateMeshInstance(mesh))
            instance = shape->GetMeshInstance();
        if (instance != nullptr) {
            CreateMaterial();
            instance->SetSubsetMaterial(0, material);
            instance->SetOptions(instance->GetOptions() | GFXMeshInstance::kOptionDynamicOccluder);
        }
    }
    node.object->Update(true);
}

bool TerrainChunkTree::FillNodeMesh(u32 index, GFXMesh& mesh)
{
    const Node& node = *nodes[index];
    GFXMeshSubset* subset = mesh.AddSubset();
    if (subset == nullptr)
        return false;
    const u32 fileResolution = terrain->GetChunkMeshResolution();
    const u32 r = GetNodeMeshResolution();
    if (r != fileResolution && !resolutionLogged) {
        resolutionLogged = true;
        Log::WarningF(LogCategory::LoadSave, "Terrain chunk mesh resolution %u is out of range: node meshes use %u",
                      fileResolution, r);
    }
    const u32 u = r + 1;
    const bool inner = !node.IsLeaf();
    const f32 cell = std::floor(std::fabs(node.box.max.x - node.box.min.x) / static_cast<f32>(r));
    if (cell == 0.0f && !cellSizeLogged) {
        cellSizeLogged = true;
        Log::WarningF(LogCategory::None,
                      "Terrain node %u is %g wide: its %u mesh cells round to a size of 0 and the mesh is flat", index,
                      double(std::fabs(node.box.max.x - node.box.min.x)), r);
    }
    const f32 half = cell * static_cast<f32>(r / 2);
    const Vector3 p = node.object != nullptr ? node.object->GetTransform().GetGlobalTranslation()
                                             : Vector3((node.box.min.x + node.box.max.x) * 0.5f, 0.0f,
                                                       (node.box.min.z + node.box.max.z) * 0.5f);
    const u32 gridVertices = u * u;
    const u32 vertexCount = gridVertices + (inner ? 4 * u : 0);
    const u32 gridIndices = 6 * r * r;
    const u32 indexCount = gridIndices + (inner ? 24 * r : 0);

    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(kNodeVertexFormat, GFXVertexBuffer::kUsageStatic, 0, vertexCount);
    GFXIndexBuffer* indices = vertices != nullptr ? GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, indexCount)
                                                  : nullptr;
    const bool locked = indices != nullptr && vertices->Lock(GFXVertexBuffer::kLockWrite) &&
                        (indices->Lock(GFXIndexBuffer::kLockWrite) || (vertices->Unlock(), false));
    if (!locked) {
        if (vertices != nullptr)
            vertices->Release();
        if (indices != nullptr)
            indices->Release();
        return false;
    }

    const f32 inverse = 1.0f / static_cast<f32>(r);
    for (u32 b = 0; b <= r; ++b)
        for (u32 a = 0; a <= r; ++a) {
            const u32 v = a + u * b;
            const f32 x = cell * static_cast<f32>(b) - half;
            const f32 z = cell * static_cast<f32>(a) - half;
            vertices->SetPosition(v, Vector3(x, GetHeightAt(false, x + p.x, z + p.z), z));
            vertices->SetNormal(v, GetNormalAt(false, x + p.x, z + p.z));
            vertices->SetTexCoord(v, Vector2(static_cast<f32>(a) * inverse, static_cast<f32>(b) * inverse));
        }
    for (u32 a = 0; a < r; ++a)
        for (u32 b = 0; b < r; ++b) {
            const u32 first = 6 * (r * a + b);
            const u32 v00 = a + u * b, v10 = v00 + 1, v11 = v10 + u, v01 = v00 + u;
            const u32 corners[6] = {v00, v10, v11, v11, v01, v00};
            for (u32 k = 0; k < 6; ++k)
                indices->SetIndex(first + k, corners[k]);
        }

    if (inner) {
        // Edges z = -W, z = +W, x = -W, x = +W: the grid vertex k along each edge.
        const auto edgeVertex = [&](u32 edge, u32 k) {
            switch (edge) {
            case 0: return u * k;
            case 1: return r + u * k;
            case 2: return k;
            default: return k + u * r;
            }
        };
        const f32 floorY = bounds.min.y;
        for (u32 edge = 0; edge < 4; ++edge)
            for (u32 k = 0; k <= r; ++k) {
                const u32 g = edgeVertex(edge, k);
                const u32 s = gridVertices + edge * u + k;
                const Vector3 top = vertices->GetPosition(g);
                const f32 y = top.y - kSkirtDrop;
                vertices->SetPosition(s, Vector3(top.x, y > floorY ? y : floorY, top.z));
                vertices->SetNormal(s, vertices->GetNormal(g));
                vertices->SetTexCoord(s, vertices->GetTexCoord(g));
            }
        for (u32 edge = 0; edge < 4; ++edge)
            for (u32 k = 0; k < r; ++k) {
                const u32 g0 = edgeVertex(edge, k), g1 = edgeVertex(edge, k + 1);
                const u32 s0 = gridVertices + edge * u + k, s1 = s0 + 1;
                u32 corners[6];
                switch (edge) {
                case 0: corners[0] = g0, corners[1] = s1, corners[2] = s0, corners[3] = s1, corners[4] = g0, corners[5] = g1; break;
                case 1: corners[0] = g0, corners[1] = s0, corners[2] = s1, corners[3] = s1, corners[4] = g1, corners[5] = g0; break;
                case 2: corners[0] = g0, corners[1] = s0, corners[2] = s1, corners[3] = s1, corners[4] = g1, corners[5] = g0; break;
                default: corners[0] = g0, corners[1] = s1, corners[2] = s0, corners[3] = g1, corners[4] = s1, corners[5] = g0; break;
                }
                const u32 first = gridIndices + edge * 6 * r + 6 * k;
                for (u32 c = 0; c < 6; ++c)
                    indices->SetIndex(first + c, corners[c]);
            }
    }
    vertices->Unlock();
    indices->Unlock();
    // Draws asking for reduced geometry leave the skirts out.
    if (inner)
        indices->SetIndexLimit(gridIndices);
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    mesh.ComputeBoundingVolumes(false);
    vertices->Release();
    indices->Release();
    return true;
}

} // namespace Corvane::EngineCore
