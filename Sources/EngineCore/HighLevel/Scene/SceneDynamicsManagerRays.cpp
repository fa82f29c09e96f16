/*
 * Casts rays against the collider and terrain geometry and reports what they hit. The first-hit
 * queries lock the mutex of their table, let CastRay narrow a RayHit down to the nearest contact,
 * and copy the result out before unlocking, since it points to a record that may be freed
 * afterwards. Collider casts go through a flat list of boxes that is refilled when marked stale.
 * The particle query has its own ray and stops at the first contact it finds, which need not be
 * the nearest.
 */
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include "EngineCore/HighLevel/Dynamics/DYNConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <type_traits>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kShortestRay = 1e-6f;

// The kept collider boxes are filled by the collision library itself.
static_assert(std::is_same_v<dReal, double>);

// Bounds come as min and max per axis: x at 0 and 1, y at 2 and 3, z at 4 and 5. Boxes that merely
// touch overlap: [0, 2] and [2, 3] pass, as 2 > 2 is false.
bool BoxesOverlap(const dReal* a, const dReal* b)
{
    for (u32 axis = 0; axis < 3; ++axis)
        if (a[2 * axis] > b[2 * axis + 1] || b[2 * axis] > a[2 * axis + 1])
            return false;
    return true;
}

void AimRay(dGeomID ray, const Vector3& origin, const Vector3& direction, f32 length)
{
    dGeomRaySet(ray, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    dGeomRaySetLength(ray, length);
}

} // namespace

bool SceneDynamicsManager::IsColliderEnabled(const Object* owner)
{
    const auto* collider = owner != nullptr
                               ? dynamic_cast<const ObjectColliderAttributes*>(owner->GetAttributes(ObjectType::kCollider))
                               : nullptr;
    return collider != nullptr && collider->IsEnabled();
}

// The found flag tells a material whose surface ID is 0 from no material at all, as both return 0.
u8 SceneDynamicsManager::GetSurfaceID(const Object* owner, u32 subset, bool& found)
{
    found = false;
    const auto* shape = owner != nullptr && owner->HasKinds(ObjectType::kShape)
                            ? dynamic_cast<const ObjectShapeAttributes*>(owner->GetAttributes(ObjectType::kShape))
                            : nullptr;
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    const GFXMaterial* material = instance != nullptr ? instance->GetMaterial(subset) : nullptr;
    if (material == nullptr)
        return 0;
    found = true;
    return material->GetSurfaceID();
}

// Parks the ray at the origin with no length, so that it does not keep the last cast's aim.
void SceneDynamicsManager::ResetRay()
{
    AimRay(ray, Vector3(), Vector3(0.0f, 0.0f, 1.0f), 0.0f);
}

bool SceneDynamicsManager::TestRecord(const ODEStaticGeom& record, RayHit& best)
{
    dReal rayBox[6];
    dReal geomBox[6];
    dGeomGetAABB(ray, rayBox);
    dGeomGetAABB(record.geometry, geomBox);
    if (!BoxesOverlap(rayBox, geomBox))
        return false;
    // With room for one contact, the closest hit has to be asked for, or the one returned could be
    // a farther triangle. Culling is off, so triangles seen from behind count too.
    dGeomRaySetClosestHit(ray, 1);
    dGeomRaySetFirstContact(ray, 0);
    dGeomRaySetBackfaceCull(ray, 0);
    dContactGeom contact;
    // For a ray, depth is the distance from its start to the hit. The test is strict, so on a tie
    // the earlier record stays.
    if (dCollide(ray, record.geometry, 1, &contact, sizeof(dContactGeom)) <= 0 ||
        !(static_cast<f32>(contact.depth) < best.distance))
        return false;
    best.point = DYNConversion::ToVector3(contact.pos);
    best.normal = DYNConversion::ToVector3(contact.normal);
    best.distance = static_cast<f32>(contact.depth);
    best.record = &record;
    return true;
}

const SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::FindColliderRecord(dxGeom* geometry) const
{
    // Collider geometry carries its object; the object's collider lists its records.
    const auto* owner = static_cast<const Object*>(dGeomGetData(geometry));
    const auto* collider = owner != nullptr
                               ? dynamic_cast<const ObjectColliderAttributes*>(owner->GetAttributes(ObjectType::kCollider))
                               : nullptr;
    if (collider == nullptr)
        return nullptr;
    // The geometry is matched against the records the collider still lists, so one that was taken
    // off the list gives null. The caller must hold colliderMutex.
    for (u32 i = 0; i < collider->GetGeomKeyCount(); ++i) {
        const auto* record = FindColliderGeom(collider->GetGeomKeyAt(i));
        if (record != nullptr && record->geometry == geometry)
            return record;
    }
    return nullptr;
}

// Runs under the caller's colliderMutex. The entries point to records, so the list must not be
// used after a record is destroyed until it has been refilled.
void SceneDynamicsManager::RefreshColliderBoxes()
{
    colliderBoxes.RemoveAll(false, false);
    for (u32 i = 0; i < colliderGeoms.GetCount(); ++i) {
        const ODEStaticGeom* record = colliderGeoms.GetValueAt(i);
        // Disabled geometry is never a candidate, as in the space's own passes.
        if (!dGeomIsEnabled(record->geometry))
            continue;
        ColliderBox entry{};
        dGeomGetAABB(record->geometry, entry.bounds);
        entry.record = record;
        colliderBoxes.Add(entry);
    }
    colliderBoxesStale = false;
}

bool SceneDynamicsManager::CastRay(const Vector3& start, const Vector3& end, RayFilter filter, u8 surfaceID,
                                   RayHit& best)
{
    const Vector3 span = end - start;
    const f32 length = span.GetLength();
    // Too short a span has no usable direction, and dividing by its length would blow up. Written
    // with a negation, the test also turns away NaN.
    if (!(length > kShortestRay))
        return false;
    AimRay(ray, start, span * (1.0f / length), length);
    // Starting at the full length makes it the limit to beat. From (0, 0, 0) to (0, 0, 10) it is
    // 10; after a hit at 4, only something nearer than 4 replaces it.
    best.distance = length;
    if (filter == RayFilter::kTerrain) {
        for (u32 i = 0; i < terrainGeoms.GetCount(); ++i)
            TestRecord(*terrainGeoms.GetValueAt(i), best);
    } else {
        // A thousand geometries walked one by one cost more than every cast's own work: the
        // boxes come from one flat array, and only a box the ray's box meets is looked at.
        if (colliderBoxesStale)
            RefreshColliderBoxes();
        dReal rayBox[6];
        dGeomGetAABB(ray, rayBox);
        const bool withSurface = filter == RayFilter::kEnabledCollidersWithSurface;
        for (const ColliderBox& entry : colliderBoxes) {
            if (!BoxesOverlap(rayBox, entry.bounds))
                continue;
            const ODEStaticGeom& record = *entry.record;
            if (FindColliderRecord(record.geometry) != &record || !IsColliderEnabled(record.owner))
                continue;
            if (withSurface) {
                bool found = false;
                // Filtered before the ray test, so a nearer collider with another surface does not
                // hide a matching one behind it. Checking found keeps colliders without a material
                // from matching a surfaceID of 0.
                if (GetSurfaceID(record.owner, record.partIndex, found) != surfaceID || !found)
                    continue;
            }
            TestRecord(record, best);
        }
    }
    ResetRay();
    return best.record != nullptr;
}

bool SceneDynamicsManager::GetFirstHitCollider(Vector3 start, Vector3 end, Object*& hitObject, Vector3& point,
                                               Vector3& normal, f32& distance, u8& surfaceID)
{
    colliderMutex.Lock();
    RayHit best;
    const bool hit = ray != nullptr && colliderGeoms.GetCount() > 0 &&
                     CastRay(start, end, RayFilter::kEnabledColliders, 0, best);
    if (hit) {
        // The outputs are written on a hit and left as they were on a miss. The object is handed
        // out without a reference being added for the caller.
        hitObject = best.record->owner;
        point = best.point;
        normal = best.normal;
        distance = best.distance;
        bool found = false;
        surfaceID = GetSurfaceID(hitObject, best.record->partIndex, found);
    }
    colliderMutex.Unlock();
    return hit;
}

// Here surfaceID is an input that picks which colliders can be hit, where GetFirstHitCollider
// returns it.
bool SceneDynamicsManager::GetFirstHitColliderWithID(Vector3 start, Vector3 end, Object*& hitObject, Vector3& point,
                                                     Vector3& normal, f32& distance, u8 surfaceID)
{
    colliderMutex.Lock();
    RayHit best;
    const bool hit = ray != nullptr && colliderGeoms.GetCount() > 0 &&
                     CastRay(start, end, RayFilter::kEnabledCollidersWithSurface, surfaceID, best);
    if (hit) {
        hitObject = best.record->owner;
        point = best.point;
        normal = best.normal;
        distance = best.distance;
    }
    colliderMutex.Unlock();
    return hit;
}

bool SceneDynamicsManager::GetFirstHitTerrainChunk(Vector3 start, Vector3 end, u32& chunkIndex, Vector3& point,
                                                   Vector3& normal, f32& distance, u8& surfaceID)
{
    terrainMutex.Lock();
    RayHit best;
    const bool hit = ray != nullptr && terrainGeoms.GetCount() > 0 && CastRay(start, end, RayFilter::kTerrain, 0, best);
    if (hit) {
        // For terrain records partIndex is the chunk number given to CreateTerrainChunkGeom.
        chunkIndex = best.record->partIndex;
        point = best.point;
        normal = best.normal;
        distance = best.distance;
        surfaceID = 0;
    }
    terrainMutex.Unlock();
    return hit;
}

// Answers whether anything is in the way, and writes the normal on a hit only. The direction must
// have unit length for length to be a true distance. It walks colliderGeoms directly and leaves
// the kept boxes to CastRay.
bool SceneDynamicsManager::IntersectRayWithColliders(const Vector3& origin, const Vector3& unitDirection,
                                                     Vector3& normal, f32 length)
{
    // The calling thread needs the collision library's per-thread data.
    dAllocateODEDataForThread(dAllocateFlagCollisionData);
    colliderMutex.Lock();
    bool hit = false;
    if (particleRay != nullptr && colliderGeoms.GetCount() > 0) {
        AimRay(particleRay, origin, unitDirection, length);
        dGeomRaySetClosestHit(particleRay, 0);
        dGeomRaySetFirstContact(particleRay, 1);
        dGeomRaySetBackfaceCull(particleRay, 0);
        dReal rayBox[6];
        dGeomGetAABB(particleRay, rayBox);
        for (u32 i = 0; i < colliderGeoms.GetCount() && !hit; ++i) {
            const ODEStaticGeom& record = *colliderGeoms.GetValueAt(i);
            // The geometry's own flag follows the collider's enabled bit and, unlike the
            // attribute, is only written under the lock this thread holds.
            if (!dGeomIsEnabled(record.geometry))
                continue;
            dReal geomBox[6];
            dGeomGetAABB(record.geometry, geomBox);
            if (!BoxesOverlap(rayBox, geomBox))
                continue;
            dContactGeom contact;
            // The low bits ask for one contact, and CONTACTS_UNIMPORTANT lets the library return
            // whichever it finds first.
            if (dCollide(particleRay, record.geometry, 1 | CONTACTS_UNIMPORTANT, &contact, sizeof(dContactGeom)) > 0) {
                normal = DYNConversion::ToVector3(contact.normal);
                hit = true;
            }
        }
        AimRay(particleRay, Vector3(), Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    }
    colliderMutex.Unlock();
    return hit;
}

} // namespace Corvane::EngineCore
