/*
 * Builds, moves and frees the ODE triangle-mesh geometry for the mesh subsets of collider objects
 * and for terrain chunks. Collider triangles are copied, cleaned and hashed, and subsets whose
 * bytes match share one counted mesh; a terrain chunk builds its own from its height map. A record
 * then joins the geometry to its mesh and goes into colliderGeoms or terrainGeoms, changed under
 * colliderMutex or terrainMutex. Changes to collider geometry also mark the kept boxes stale. A
 * collider's record holds a reference on its owner, which whoever destroys the record has to
 * release.
 */
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Dynamics/DYNConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

using Vertices = Array<Vector3, MemoryCategory::Dynamics>;
using Indices = Array<u32, MemoryCategory::Dynamics>;
using MeshData = SceneDynamicsManager::ODEMeshData;

namespace {

constexpr f32 kNullArea = 1e-6f;
// What the game budget's refusal line calls a collider's triangles.
constexpr const char* kColliderWhat = "Collider geometry";

// The triangles of collider geometry of every scene by the CRC-32 of their bytes, so that
// identical ones are built once. Main thread only, as collider geometry is made and removed there.
IntegerHashTable<MeshData*, MemoryCategory::Dynamics> sharedMeshes;

ObjectColliderAttributes* ColliderOf(const Object* object)
{
    return object != nullptr ? dynamic_cast<ObjectColliderAttributes*>(object->GetAttributes(ObjectType::kCollider))
                             : nullptr;
}

// Follows object, shape, mesh instance and mesh, and gives null at the first missing link after
// the object. The object itself must not be null.
GFXMesh* ShapeMeshOf(const Object* object)
{
    auto* shape = dynamic_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

void PlaceGeom(dGeomID geom, const Object* owner)
{
    const Transform& transform = owner->GetTransform();
    const Vector3 t = transform.GetGlobalTranslation();
    dQuaternion q;
    DYNConversion::ToODE(transform.GetGlobalRotation(), q);
    dGeomSetPosition(geom, t.x, t.y, t.z);
    dGeomSetQuaternion(geom, q);
}

// Copies the subset's indices, or numbers the vertices when it has none. Triangles naming a
// vertex the buffer does not have are dropped: the collision library would read past the array.
void CollectIndices(const GFXMeshSubset& subset, u32 vertexCount, Indices& indices)
{
    const GFXIndexBuffer* buffer = subset.GetIndexBuffer();
    if (buffer == nullptr || buffer->GetIndexCount() == 0) {
        // Without indices the vertices are taken three by three: 7 vertices give 0 to 5 and vertex
        // 6 goes unused. Testing i + 2 also avoids a subtraction that would wrap for counts of 0
        // and 1.
        for (u32 i = 0; i + 2 < vertexCount; i += 3)
            for (u32 k = 0; k < 3; ++k)
                indices.Add(i + k);
        return;
    }
    // Two-byte indices keep just their low 16 bits, so anything GetIndex returns above them cannot
    // make a good index look out of range.
    const u32 mask = buffer->GetIndexSize() == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    u32 dropped = 0;
    for (u32 i = 0; i + 2 < buffer->GetIndexCount(); i += 3) {
        const u32 a = buffer->GetIndex(i) & mask, b = buffer->GetIndex(i + 1) & mask, c = buffer->GetIndex(i + 2) & mask;
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            ++dropped;
            continue;
        }
        indices.Add(a);
        indices.Add(b);
        indices.Add(c);
    }
    if (dropped > 0)
        Log::WarningF(LogCategory::None, "%u collision mesh triangle(s) name missing vertices : ignored.", dropped);
}

// Keeps the triangles of some area in their order, in one pass.
u32 RemoveNullAreaTriangles(const Vertices& vertices, Indices& indices)
{
    // Counts indices, not triangles. It never passes i, so writing at kept only overwrites corners
    // already read.
    u32 kept = 0;
    u32 i = 0;
    for (; i + 2 < indices.GetCount(); i += 3) {
        const Vector3 corners[3] = {vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]};
        if (Math::ComputePolygonArea(corners, 3) < kNullArea)
            continue;
        for (u32 k = 0; k < 3; ++k)
            indices[kept + k] = indices[i + k];
        kept += 3;
    }
    // For 12 indices whose second triangle is null, i ends at 12 and kept at 9: one triangle is
    // removed, and RemoveAt cuts the 3 indices from 9 on. An incomplete triangle at the end is cut
    // too, but not counted.
    const u32 removed = (i - kept) / 3;
    indices.RemoveAt(kept, indices.GetCount() - kept);
    return removed;
}

// Takes the triangles over into new library data, used once.
MeshData* NewMeshData(Vertices& vertices, Indices& indices)
{
    MeshData* mesh = CORVANE_NEW(MeshData, MemoryCategory::Dynamics);
    if (mesh == nullptr)
        return nullptr;
    // The arrays are moved in first because the library keeps pointers to their items, not copies.
    // They must not be resized while the mesh lives, and after a failure below the caller's
    // triangles are gone.
    mesh->vertices = static_cast<Vertices&&>(vertices);
    mesh->indices = static_cast<Indices&&>(indices);
    mesh->meshData = dGeomTriMeshDataCreate();
    if (mesh->meshData == nullptr) {
        Memory::Free(mesh, true);
        return nullptr;
    }
    dGeomTriMeshDataBuildSingle(mesh->meshData, mesh->vertices.GetItems(), sizeof(Vector3),
                                static_cast<int>(mesh->vertices.GetCount()), mesh->indices.GetItems(),
                                static_cast<int>(mesh->indices.GetCount()), 3 * sizeof(u32));
    mesh->useCount = 1;
    return mesh;
}

// Ends one use; the last frees the data, after every geometry that read it.
void ReleaseMeshData(MeshData* mesh)
{
    if (mesh == nullptr || --mesh->useCount > 0)
        return;
    // An unlisted mesh may have the same key as a listed one, so removing by key without this test
    // could drop another mesh's entry.
    if (mesh->listed) {
        sharedMeshes.Remove(mesh->key);
        if (sharedMeshes.GetCount() == 0)
            sharedMeshes.RemoveAll(true);
    }
    dGeomTriMeshDataDestroy(mesh->meshData);
    Memory::Free(mesh, true);
}

// The CRC of the vertex bytes is the start value for the index bytes, so the key depends on both
// arrays.
u32 ComputeMeshKey(const Vertices& vertices, const Indices& indices)
{
    const u32 key = Crc32::Compute(vertices.GetCount() * u32(sizeof(Vector3)), vertices.GetItems(), 0);
    return Crc32::Compute(indices.GetCount() * u32(sizeof(u32)), indices.GetItems(), key);
}

// The shared data of exactly these triangles, or null; the key only finds the candidate.
MeshData* FindIdenticalMesh(u32 key, const Vertices& vertices, const Indices& indices)
{
    MeshData* const* found = sharedMeshes.Find(key);
    const MeshData* mesh = found != nullptr ? *found : nullptr;
    // Counts are compared before bytes, which keeps memcmp inside both arrays. Different triangles
    // that happen to share the CRC give null, just like a missing key.
    if (mesh == nullptr || mesh->vertices.GetCount() != vertices.GetCount() ||
        mesh->indices.GetCount() != indices.GetCount() ||
        std::memcmp(mesh->vertices.GetItems(), vertices.GetItems(), vertices.GetCount() * sizeof(Vector3)) != 0 ||
        std::memcmp(mesh->indices.GetItems(), indices.GetItems(), indices.GetCount() * sizeof(u32)) != 0)
        return nullptr;
    return *found;
}

} // namespace

// Records --------------------------------------------------------------------------------------

u32 SceneDynamicsManager::GetSharedColliderMeshCount()
{
    // Counts distinct listed meshes, not geometries: ten colliders over the same triangles add 1,
    // and terrain chunk meshes add nothing.
    return sharedMeshes.GetCount();
}

// A geometry of the space over the mesh data, whose use passes to the record; null (the use
// still the caller's) when it cannot be made.
SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::BuildStaticGeom(Object* owner, u32 partIndex,
                                                                           ODEMeshData* mesh)
{
    ODEStaticGeom* record = CORVANE_NEW(ODEStaticGeom, MemoryCategory::Dynamics);
    if (record == nullptr)
        return nullptr;
    record->partIndex = partIndex;
    record->geometry = dCreateTriMesh(space, mesh->meshData, nullptr, nullptr, nullptr);
    if (record->geometry == nullptr) {
        Memory::Free(record, true);
        return nullptr;
    }
    record->mesh = mesh;
    record->owner = owner;
    // One reference per record keeps the owner alive while the geometry points to it. Terrain
    // records have no owner.
    if (owner != nullptr)
        owner->AddRef();
    return record;
}

// Leaves the owner's reference alone: callers release it themselves, so that the last release can
// wait until colliderMutex is unlocked. The record is freed here, so anything still wanted from it
// must be read before the call.
void SceneDynamicsManager::DestroyStaticGeom(ODEStaticGeom* record)
{
    // The geometry goes before the mesh data it reads.
    dGeomTriMeshClearTCCache(record->geometry);
    dGeomDestroy(record->geometry);
    ReleaseMeshData(record->mesh);
    Memory::Free(record, true);
}

// Collider geometry ------------------------------------------------------------------------------

void SceneDynamicsManager::CreateSubsetGeom(Object* object, u32 subsetIndex)
{
    GFXMesh* mesh = ShapeMeshOf(object);
    const GFXMeshSubset* subset = mesh->GetSubsetAt(subsetIndex);
    if (subset == nullptr)
        return;
    if (subset->GetPrimitiveType() != GFXMeshSubset::kPrimitiveTriangleList) {
        Log::Warning(LogCategory::Debug, "Cannot build collision mesh from non triangle mesh primitives");
        return;
    }
    const GFXVertexBuffer* buffer = subset->GetVertexBuffer();
    if (buffer == nullptr || buffer->GetVertexCount() == 0 || !buffer->HasAttribute(GFXVertexBuffer::kPosition))
        return;
    // The copies are taken from the game budget before they are made, with the geometry's own
    // record: kept when no identical triangles are built yet, given back when they are.
    const u32 vertexCount = buffer->GetVertexCount();
    const GFXIndexBuffer* indexBuffer = subset->GetIndexBuffer();
    // Rounds down to whole triangles, the most that CollectIndices can add: 10 indices count as 9,
    // and 8 vertices without indices as 6.
    const u32 indexCount = indexBuffer != nullptr && indexBuffer->GetIndexCount() != 0
                               ? indexBuffer->GetIndexCount() / 3 * 3
                               : vertexCount / 3 * 3;
    // Holds what has been taken so far. The mesh and the record get their parts below, and what is
    // still here on return, early or not, goes back to the budget.
    GameBudgetShare work;
    if (!work.Take(u64(vertexCount) * sizeof(Vector3) + u64(indexCount) * sizeof(u32) + kHeldPerColliderGeom,
                   kColliderWhat))
        return;
    const Transform& transform = object->GetTransform();
    Vertices vertices;
    Indices indices;
    if (!vertices.Grow(vertexCount) || (indexCount != 0 && !indices.Grow(indexCount)))
        return;
    for (u32 i = 0; i < vertexCount; ++i) {
        Vector3 position = buffer->GetPosition(i);
        // Vertices are transformed before hashing, so two objects share a mesh when the results of
        // this call match byte for byte, whatever position and rotation PlaceGeom gives their
        // geometries.
        transform.LocalToGlobal(position, false, false, true, true);
        vertices.Add(position);
    }
    CollectIndices(*subset, vertices.GetCount(), indices);
    if ((subset->GetFlags() & GFXMeshSubset::kFlagValidTriangles) == 0)
        if (const u32 removed = RemoveNullAreaTriangles(vertices, indices); removed > 0)
            Log::WarningF(LogCategory::None, "%d null area polygon(s) detected in collision mesh '%s' : ignored.",
                          static_cast<int>(removed), mesh->GetName().GetBuffer());
    if (vertices.IsEmpty() || indices.IsEmpty())
        return;
    const u32 key = ComputeMeshKey(vertices, indices);
    MeshData* shared = FindIdenticalMesh(key, vertices, indices);
    if (shared != nullptr) {
        ++shared->useCount;
    } else {
        if (!work.Take(u64(indices.GetCount() / 3) * kHeldPerColliderTriangle, kColliderWhat))
            return;
        shared = NewMeshData(vertices, indices);
        if (shared == nullptr)
            return;
        // The mesh takes all but the record's part, which leaves exactly kHeldPerColliderGeom in
        // work. The two are split because a shared mesh can outlive the record it was first built
        // for.
        shared->held.TakeFrom(work, work.GetBytes() - kHeldPerColliderGeom);
        // When other triangles already hold this key, or the table cannot take the entry, the mesh
        // stays unlisted: it works as usual, but later subsets cannot share it.
        if (sharedMeshes.Find(key) == nullptr && sharedMeshes.Add(key, shared)) {
            shared->key = key;
            shared->listed = true;
        }
    }
    ODEStaticGeom* record = BuildStaticGeom(object, subsetIndex, shared);
    if (record == nullptr) {
        ReleaseMeshData(shared);
        return;
    }
    record->held.TakeFrom(work, kHeldPerColliderGeom);
    PlaceGeom(record->geometry, object);
    dGeomSetData(record->geometry, object);
    ObjectColliderAttributes* collider = ColliderOf(object);
    // New geometry takes the collider's current state.
    if (collider != nullptr && !collider->IsEnabled())
        dGeomDisable(record->geometry);
    // The record's address serves as key and value here, and the collider keeps it too as its geom
    // key, which is how later calls find the record.
    colliderGeoms.Add(record, record);
    colliderBoxesStale = true;
    if (collider != nullptr)
        collider->AddGeomKey(reinterpret_cast<unsigned long>(record));
}

void SceneDynamicsManager::CreateColliderGeoms(Object* object)
{
    if (object == nullptr || (object->GetKinds() & (ObjectType::kShape | ObjectType::kCollider)) !=
                                 (ObjectType::kShape | ObjectType::kCollider))
        return;
    GFXMesh* mesh = ShapeMeshOf(object);
    ObjectColliderAttributes* collider = ColliderOf(object);
    if (mesh == nullptr || collider == nullptr)
        return;
    // Old geometry goes first, so a second call does not double it. DestroyColliderGeoms locks
    // colliderMutex itself, which is why this comes before the lock below.
    if (collider->GetGeomKeyCount() > 0)
        DestroyColliderGeoms(object);
    if (space == nullptr)
        return;
    colliderMutex.Lock();
    // A mesh may have a hundred thousand subsets: a quit asked for stops here, with the geometry
    // made so far kept as any other (it goes with the object).
    for (u32 i = 0; i < mesh->GetSubsetCount() && !ScriptInterrupt::WorkDue(); ++i)
        CreateSubsetGeom(object, i);
    colliderMutex.Unlock();
}

void SceneDynamicsManager::DestroyColliderGeoms(Object* object)
{
    ObjectColliderAttributes* collider = object != nullptr && object->HasKinds(ObjectType::kCollider)
                                             ? ColliderOf(object)
                                             : nullptr;
    if (collider == nullptr)
        return;
    // The releases in the loop could otherwise drop the last reference and free the object while
    // its collider is still being read. This extra one is given back after the unlock.
    object->AddRef();
    colliderMutex.Lock();
    while (collider->GetGeomKeyCount() > 0) {
        const unsigned long key = collider->GetGeomKeyAt(0);
        u32 index = 0;
        if (colliderGeoms.SearchIndex(reinterpret_cast<const void*>(key), index)) {
            DestroyStaticGeom(colliderGeoms.GetValueAt(index));
            colliderGeoms.RemoveAt(index);
            colliderBoxesStale = true;
        }
        collider->RemoveGeomKey(key);
        object->Release();
    }
    colliderMutex.Unlock();
    object->Release();
}

void SceneDynamicsManager::DestroyRemainingColliderGeoms()
{
    // The scene normally removes its objects (and so their geometry) first; whatever is left is
    // freed here so no record or reference outlives the world.
    Array<Object*, MemoryCategory::Dynamics> owners;
    colliderMutex.Lock();
    while (colliderGeoms.GetCount() > 0) {
        ODEStaticGeom* record = colliderGeoms.GetValueAt(0);
        colliderGeoms.RemoveAt(0);
        colliderBoxesStale = true;
        if (ObjectColliderAttributes* collider = ColliderOf(record->owner); collider != nullptr)
            collider->RemoveGeomKey(reinterpret_cast<unsigned long>(record));
        // One entry per record: an object with three geometries left is listed three times and
        // released three times. The releases wait until colliderMutex is unlocked.
        if (record->owner != nullptr)
            owners.Add(record->owner);
        DestroyStaticGeom(record);
    }
    colliderMutex.Unlock();
    for (Object* owner : owners)
        owner->Release();
}

// Takes no lock: callers here hold colliderMutex for as long as they use the record. The key is
// looked up as an address and not followed, so one that is no longer in the table gives null.
const SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::FindColliderGeom(unsigned long key) const
{
    u32 index = 0;
    return colliderGeoms.SearchIndex(reinterpret_cast<const void*>(key), index) ? colliderGeoms.GetValueAt(index)
                                                                                 : nullptr;
}

// Moves the geometry without rebuilding its triangles, so whatever LocalToGlobal put into the
// vertices stays as it was until CreateColliderGeoms runs again.
void SceneDynamicsManager::UpdateColliderGeomTransform(unsigned long key)
{
    colliderMutex.Lock();
    if (const ODEStaticGeom* record = FindColliderGeom(key); record != nullptr && record->owner != nullptr) {
        PlaceGeom(record->geometry, record->owner);
        colliderBoxesStale = true;
    }
    colliderMutex.Unlock();
}

void SceneDynamicsManager::EnableColliderGeom(unsigned long key, bool enabled)
{
    colliderMutex.Lock();
    if (const ODEStaticGeom* record = FindColliderGeom(key); record != nullptr) {
        enabled ? dGeomEnable(record->geometry) : dGeomDisable(record->geometry);
        // Needed here as well, because RefreshColliderBoxes leaves disabled geometry out of its
        // list.
        colliderBoxesStale = true;
    }
    colliderMutex.Unlock();
}

// Terrain chunk geometry -------------------------------------------------------------------------

namespace {

// The chunk grid: n x n vertices on whole-number cells around the chunk's origin, column k
// and row r taking sample (r, k) of the chunk's geometry map.
bool BuildChunkMesh(const TerrainChunk& chunk, Vertices& vertices, Indices& indices)
{
    const TerrainGeometryMap& map = chunk.GetGeometryMap();
    const u32 n = map.GetSide();
    if (n < 2 || map.GetElementCount() != n * n)
        return false;
    // A box 10 wide with n = 5 gives 10 / 4 = 2.5, floored to a cell of 2; half is 2 * 2 = 4, so x
    // runs -4, -2, 0, 2, 4. Only the box's x extent is read, and the same cell serves z.
    const f32 cell = std::floor(std::fabs(chunk.GetBox().max.x - chunk.GetBox().min.x) / static_cast<f32>(n - 1));
    const f32 half = static_cast<f32>((n - 1) >> 1) * cell;
    for (u32 r = 0; r < n; ++r)
        for (u32 k = 0; k < n; ++k) {
            const f32 x = std::trunc(cell * static_cast<f32>(k) - half);
            const f32 z = std::trunc(cell * static_cast<f32>(r) - half);
            // The map is read by column (n * k + r) while the vertices are stored by row (r * n +
            // k). Changing one order without the other would swap the ground's x and z.
            if (vertices.Add({x, map.GetElementAt(n * k + r).height, z}) == kInvalidIndex)
                return false;
        }
    for (u32 r = 0; r + 1 < n; ++r)
        for (u32 k = 0; k + 1 < n; ++k) {
            const u32 v = r * n + k;
            // Splits the cell along the diagonal from v to v + n + 1, with both halves wound the
            // same way, facing up. With n = 3 the first cell gives 0, 4, 1 and 4, 0, 3.
            const u32 corners[6] = {v, v + n + 1, v + 1, v + n + 1, v, v + n};
            for (u32 corner : corners)
                if (indices.Add(corner) == kInvalidIndex)
                    return false;
        }
    return true;
}

} // namespace

void SceneDynamicsManager::CreateTerrainChunkGeom(u32 chunk)
{
    Terrain* terrain = scene != nullptr ? scene->GetTerrain() : nullptr;
    if (terrain == nullptr || (terrain->GetFlags() & Terrain::kFlagChunkCollisions) == 0 ||
        chunk >= terrain->GetChunkCount())
        return;
    // Replaces any geometry the chunk has. The call locks terrainMutex itself and therefore comes
    // before the lock below.
    DestroyTerrainChunkGeom(chunk);
    if (space == nullptr)
        return;
    terrainMutex.Lock();
    const TerrainChunk& source = *terrain->GetChunkAt(chunk);
    Vertices vertices;
    Indices indices;
    // A chunk's mesh is not entered in sharedMeshes, so its single use passes to the record and
    // ends with it, or is ended below when no record can be made.
    MeshData* mesh = BuildChunkMesh(source, vertices, indices) && !indices.IsEmpty() ? NewMeshData(vertices, indices)
                                                                                     : nullptr;
    if (mesh != nullptr) {
        if (ODEStaticGeom* record = BuildStaticGeom(nullptr, chunk, mesh); record != nullptr) {
            const Vector3 p = source.GetPosition();
            dGeomSetPosition(record->geometry, p.x, p.y, p.z);
            if (!terrainGeoms.Add(chunk, record))
                DestroyStaticGeom(record);
        } else {
            ReleaseMeshData(mesh);
        }
    }
    terrainMutex.Unlock();
}

void SceneDynamicsManager::DestroyTerrainChunkGeom(u32 chunk)
{
    terrainMutex.Lock();
    u32 index = 0;
    if (terrainGeoms.SearchIndex(chunk, index)) {
        DestroyStaticGeom(terrainGeoms.GetValueAt(index));
        terrainGeoms.RemoveAt(index);
    }
    terrainMutex.Unlock();
}

// The lock is taken chunk by chunk inside CreateTerrainChunkGeom, so other threads can get
// terrainMutex between two chunks.
void SceneDynamicsManager::RebuildTerrainChunkGeoms()
{
    Terrain* terrain = scene != nullptr ? scene->GetTerrain() : nullptr;
    if (world == nullptr || space == nullptr || terrain == nullptr)
        return;
    for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
        CreateTerrainChunkGeom(i);
}

// Takes no lock, and the record it gives is freed when its chunk is rebuilt or destroyed.
const SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::FindTerrainChunkGeom(u32 chunk) const
{
    u32 index = 0;
    return terrainGeoms.SearchIndex(chunk, index) ? terrainGeoms.GetValueAt(index) : nullptr;
}

} // namespace Corvane::EngineCore
