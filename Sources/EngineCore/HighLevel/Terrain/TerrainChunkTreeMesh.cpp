// Node meshes: a grid of heights sampled from the chunks over the node's box, with skirts
// hanging from the edges of inner nodes so that cracks between levels of detail stay hidden.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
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
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Position, normal and one texture coordinate.
constexpr u8 kNodeVertexFormat = 1;
// How far skirts hang below the edge.
constexpr f32 kSkirtDrop = 10.0f;

// Null while no kernel exists, so callers treat a missing kernel and a missing factory alike.
ResourceFactory* Factory()
{
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
}

// Accepts null, since a node may have no object. The cast relies on the kShape slot holding
// ObjectShapeAttributes.
ObjectShapeAttributes* ShapeOf(Object* object)
{
    return object != nullptr ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr;
}

} // namespace

// Creates the tree's one shared material on first need; later calls return at once. On failure the
// member stays null, so the next call tries again.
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

// Clamps the terrain's setting so that FillNodeMesh can divide by it and index its vertices with
// 16 bits. 0 becomes 1 and 300 becomes 253; at 253 an inner node has 254 * 254 + 4 * 254 = 65,532
// vertices.
u32 TerrainChunkTree::GetNodeMeshResolution() const
{
    if (terrain == nullptr)
        return 0;
    const u32 r = terrain->GetChunkMeshResolution();
    return r == 0 ? 1 : (r > kMaxNodeMeshResolution ? kMaxNodeMeshResolution : r);
}

// Follows node, object, shape and instance, and any missing link gives null. An index out of
// range, kNone included, gives null too.
GFXMesh* TerrainChunkTree::GetNodeMesh(u32 index) const
{
    if (index >= nodes.GetCount())
        return nullptr;
    const ObjectShapeAttributes* shape = ShapeOf(nodes[index]->object);
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

// Takes the mesh off the node's shape and flags the node so that BuildNodeMesh will serve it
// again. The keep ring is left alone: if the mesh is still in it, the next build reuses it instead
// of sampling the heights anew.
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

// The ring holds a reference of its own to each mesh in it. Once 92 are kept, the oldest entry is
// popped and released before the new one goes in. Age counts from the build, because finding a
// mesh in the ring does not move it.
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

// The returned mesh is borrowed from the ring: a caller that holds on to it must add a reference,
// as BuildNodeMesh does, because a later KeepMesh may release it.
GFXMesh* TerrainChunkTree::FindKeptMesh(u32 index) const
{
    for (u32 k = 0; k < keptMeshes.GetCount(); ++k)
        if (keptMeshes.GetAt(k).node == index)
            return keptMeshes.GetAt(k).mesh;
    return nullptr;
}

// Does nothing unless the node is flagged as needing a mesh. Otherwise it clears the released
// marks from the node upwards, stopping at the first ancestor without one or above a root, whose
// parent kNone fails the index test. It then takes the mesh from the ring or builds one, and shows
// it.
bool TerrainChunkTree::BuildNodeMesh(u32 index)
{
    if (index >= nodes.GetCount() || (nodes[index]->flags & kNodeFlagMeshNeeded) == 0)
        return true;
    Node& node = *nodes[index];
    // The node holds a mesh again: a later release must walk down to it.
    for (u32 up = index; up < nodes.GetCount() && nodes[up]->released; up = nodes[up]->parent)
        nodes[up]->released = false;
    GFXMesh* mesh = FindKeptMesh(index);
    if (mesh != nullptr) {
        // Matches the reference a newly created mesh comes with, so the single Release below
        // serves both branches.
        mesh->AddRef();
    } else {
        ResourceFactory* factory = terrain != nullptr ? Factory() : nullptr;
        mesh = factory != nullptr ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh)) : nullptr;
        if (mesh == nullptr) {
            // Clearing the flag without a mesh means the node is not tried again until something
            // such as ReleaseNodeMesh sets it.
            node.flags &= ~kNodeFlagMeshNeeded;
            return true;
        }
        KeepMesh(index, mesh);
        FillNodeMesh(index, *mesh);
    }
    ShowNodeMesh(node, mesh);
    // Ends this method's own reference; the ring keeps its own.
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
        // An existing instance only has its mesh swapped; a shape without one gets it created
        // around the mesh and then fetched.
        if (instance != nullptr)
            instance->SetMesh(mesh);
        else if (shape->CreateMeshInstance(mesh))
            instance = shape->GetMeshInstance();
        if (instance != nullptr) {
            CreateMaterial();
            instance->SetSubsetMaterial(0, material);
            // Or-ed in, so options already set on the instance survive.
            instance->SetOptions(instance->GetOptions() | GFXMeshInstance::kOptionDynamicOccluder);
        }
    }
    node.object->Update(true);
}

// Builds the vertex and index buffers for one node and hangs them on the mesh's subset 0, the one
// ShowNodeMesh gives the material to. The index must be valid and the terrain set, both of which
// BuildNodeMesh checks first. Returns false if the subset or a buffer cannot be had or locked.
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
    // Cells are whole units, rounded down. A node 1024 wide with r = 32 gets cells of 32 and half
    // = 512, so x runs from -512 to 512; a node narrower than r gets 0.
    const f32 cell = std::floor(std::fabs(node.box.max.x - node.box.min.x) / static_cast<f32>(r));
    if (cell == 0.0f && !cellSizeLogged) {
        cellSizeLogged = true;
        Log::WarningF(LogCategory::None,
                      "Terrain node %u is %g wide: its %u mesh cells round to a size of 0 and the mesh is flat", index,
                      double(std::fabs(node.box.max.x - node.box.min.x)), r);
    }
    const f32 half = cell * static_cast<f32>(r / 2);
    // Blocks cut to a grid whose side is not a power of two are not square: their rows are spaced
    // by the node's own depth, so that the mesh covers the node (the same as along x for a square).
    const f32 cellZ = std::floor(std::fabs(node.box.max.z - node.box.min.z) / static_cast<f32>(r));
    const f32 halfZ = cellZ * static_cast<f32>(r / 2);
    // Vertices are stored relative to this point in x and z, and it is added back only to look up
    // the chunks. Heights are written as sampled, without p.y.
    const Vector3 p = node.object != nullptr ? node.object->GetTransform().GetGlobalTranslation()
                                             : Vector3((node.box.min.x + node.box.max.x) * 0.5f, 0.0f,
                                                       (node.box.min.z + node.box.max.z) * 0.5f);
    const u32 gridVertices = u * u;
    // With r = 32, u is 33: 1089 grid vertices plus 132 for skirts, and 6144 grid indices plus 768
    // for skirts. A leaf has the grid part only.
    const u32 vertexCount = gridVertices + (inner ? 4 * u : 0);
    const u32 gridIndices = 6 * r * r;
    const u32 indexCount = gridIndices + (inner ? 24 * r : 0);

    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(kNodeVertexFormat, GFXVertexBuffer::kUsageStatic, 0, vertexCount);
    GFXIndexBuffer* indices = vertices != nullptr ? GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, indexCount)
                                                  : nullptr;
    // If only the index lock fails, the comma expression unlocks the vertices again, so the branch
    // below releases buffers that are no longer locked.
    const bool locked = indices != nullptr && vertices->Lock(GFXVertexBuffer::kLockWrite) &&
                        (indices->Lock(GFXIndexBuffer::kLockWrite) || (vertices->Unlock(), false));
    if (!locked) {
        if (vertices != nullptr)
            vertices->Release();
        if (indices != nullptr)
            indices->Release();
        return false;
    }

    // Written straight into the locked memory: position, normal and coordinates per vertex.
    u8* const out = vertices->GetLockedData();
    const u32 stride = vertices->GetStride();
    const u8 positionAt = vertices->GetAttributeOffset(GFXVertexBuffer::kPosition);
    const u8 normalAt = vertices->GetAttributeOffset(GFXVertexBuffer::kNormal);
    const u8 coordinatesAt = vertices->GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
    // Offsets come from the buffer, so the layout of the vertex format is not assumed here. The
    // u64 product keeps the byte offset from wrapping.
    const auto write = [&](u32 v, const f32 (&position)[3], const f32 (&normal)[3], const f32 (&coordinates)[2]) {
        u8* vertex = out + u64(v) * stride;
        std::memcpy(vertex + positionAt, position, sizeof position);
        std::memcpy(vertex + normalAt, normal, sizeof normal);
        std::memcpy(vertex + coordinatesAt, coordinates, sizeof coordinates);
    };
    // Stored normal components are scaled by 127, so 127 becomes about 1.
    constexpr f32 kNormalScale = 1.0f / 127.0f;
    const f32 inverse = 1.0f / static_cast<f32>(r);
    // Rows depend on z only and columns on x only: each is located once.
    struct Place {
        u32 cell;
        f32 t;
    };
    // r is at most 253, so its r + 1 rows fit this fixed array.
    Place rowsAt[kMaxNodeMeshResolution + 1];
    for (u32 a = 0; a <= r; ++a)
        LocateOnAxis(cellZ * static_cast<f32>(a) - halfZ + p.z, false, rowsAt[a].cell, rowsAt[a].t);
    for (u32 b = 0; b <= r; ++b) {
        const f32 x = cell * static_cast<f32>(b) - half;
        Place column{};
        LocateOnAxis(x + p.x, true, column.cell, column.t);
        // The chunk's map changes only where the row does.
        u32 lastRow = kNone;
        const TerrainGeometryMap* map = nullptr;
        u32 side = 0;
        u32 columnStep = 0;
        for (u32 a = 0; a <= r; ++a) {
            const f32 z = cellZ * static_cast<f32>(a) - halfZ;
            if (rowsAt[a].cell != lastRow) {
                lastRow = rowsAt[a].cell;
                const TerrainChunk* chunk = ChunkAtCell(column.cell, lastRow);
                map = chunk != nullptr ? &chunk->GetGeometryMap() : nullptr;
                side = map != nullptr ? map->GetSide() : 0;
                // A map without exactly side * side elements counts as absent, which keeps the
                // sample index below in range.
                if (map != nullptr && (side == 0 || map->GetElementCount() != side * side))
                    map = nullptr;
                columnStep = map != nullptr ? NearestStep(column.t, side) : 0;
            }
            // Samples along z are adjacent, and a step in x skips a whole side. With side 33 and
            // both t at 0.5, each step is 16 and the element is 16 + 33 * 16 = 544.
            const TerrainGeometryMap::Element* sample =
                map != nullptr ? &map->GetElementAt(NearestStep(rowsAt[a].t, side) + side * columnStep) : nullptr;
            // Without a sample the vertex lies at height 0 with a zero normal.
            const f32 position[3] = {x, sample != nullptr ? sample->height : 0.0f, z};
            const f32 normal[3] = {sample != nullptr ? sample->normal[0] * kNormalScale : 0.0f,
                                   sample != nullptr ? sample->normal[1] * kNormalScale : 0.0f,
                                   sample != nullptr ? sample->normal[2] * kNormalScale : 0.0f};
            // The first coordinate follows z and the second x, both from 0 to 1.
            const f32 coordinates[2] = {static_cast<f32>(a) * inverse, static_cast<f32>(b) * inverse};
            write(a + u * b, position, normal, coordinates);
        }
    }
    u16* const corners = reinterpret_cast<u16*>(indices->GetLockedData());
    for (u32 a = 0; a < r; ++a)
        for (u32 b = 0; b < r; ++b) {
            u16* cellCorners = corners + 6 * (r * a + b);
            // a steps along z and b along x. With r = 2 the first cell has corners 0, 1, 4 and 3,
            // giving triangles 0, 1, 4 and 4, 3, 0. Both wind the same way, with the cross product
            // of their sides pointing up.
            const u16 v00 = static_cast<u16>(a + u * b), v10 = static_cast<u16>(v00 + 1),
                      v11 = static_cast<u16>(v10 + u), v01 = static_cast<u16>(v00 + u);
            cellCorners[0] = v00, cellCorners[1] = v10, cellCorners[2] = v11;
            cellCorners[3] = v11, cellCorners[4] = v01, cellCorners[5] = v00;
        }

    if (inner) {
        // Edges z = -W, z = +W, x = -W, x = +W: the grid vertex k along each edge.
        const auto edgeVertex = [&](u32 edge, u32 k) {
            // With r = 2 the edges are 0, 3, 6, then 2, 5, 8, then 0, 1, 2, then 6, 7, 8.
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
                u8* skirt = out + u64(gridVertices + edge * u + k) * stride;
                // The whole vertex is copied, so the skirt shares the edge's normal and
                // coordinates, and only its height changes.
                std::memcpy(skirt, out + u64(edgeVertex(edge, k)) * stride, stride);
                f32 y = 0.0f;
                std::memcpy(&y, skirt + positionAt + sizeof(f32), sizeof y);
                // The drop stops at the bottom of the tree's bounds: with a floor of 20, an edge
                // at 50 hangs to 40 and one at 25 only to 20.
                y = y - kSkirtDrop > floorY ? y - kSkirtDrop : floorY;
                std::memcpy(skirt + positionAt + sizeof(f32), &y, sizeof y);
            }
        for (u32 edge = 0; edge < 4; ++edge)
            for (u32 k = 0; k < r; ++k) {
                const u16 g0 = static_cast<u16>(edgeVertex(edge, k)), g1 = static_cast<u16>(edgeVertex(edge, k + 1));
                const u16 s0 = static_cast<u16>(gridVertices + edge * u + k), s1 = static_cast<u16>(s0 + 1);
                // Skirt indices follow all grid indices, 6 * r per edge. The index limit set below
                // depends on this order to cut off the skirts alone.
                u16* quad = corners + gridIndices + edge * 6 * r + 6 * k;
                // k runs towards +x or +z on both edges of a pair, so opposite edges need opposite
                // corner orders for their skirts to face outwards.
                switch (edge) {
                case 0: quad[0] = g0, quad[1] = s1, quad[2] = s0, quad[3] = s1, quad[4] = g0, quad[5] = g1; break;
                case 1: quad[0] = g0, quad[1] = s0, quad[2] = s1, quad[3] = s1, quad[4] = g1, quad[5] = g0; break;
                case 2: quad[0] = g0, quad[1] = s0, quad[2] = s1, quad[3] = s1, quad[4] = g1, quad[5] = g0; break;
                default: quad[0] = g0, quad[1] = s1, quad[2] = s0, quad[3] = g1, quad[4] = s1, quad[5] = g0; break;
                }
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
    // Drops the references Create gave, as the failure branch above does.
    vertices->Release();
    indices->Release();
    return true;
}

} // namespace Corvane::EngineCore
