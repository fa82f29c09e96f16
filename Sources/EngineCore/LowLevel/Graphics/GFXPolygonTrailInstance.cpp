/*
 * Runs one polygon trail as a ring of points: iHead is the oldest, iCount says how many are alive
 * and iCapacity how many fit. Control calls such as Pause and Stop only change flags, marks and
 * counts; Update does the work on its next call. There it sizes the ring, serves a pending reset,
 * adds a point, ages and expires points, pins the newest to the anchors and refreshes the box, in
 * that order.
 */
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace PolygonTrailInstanceDetail {

constexpr u32 kBoundsSamples = 16;

} // namespace PolygonTrailInstanceDetail

GFXPolygonTrailInstance::~GFXPolygonTrailInstance()
{
    SetPolygonTrail(nullptr);
    FreePoints();
}

void GFXPolygonTrailInstance::SetPolygonTrail(GFXPolygonTrail* trail)
{
    if (!HoldReference(pPolygonTrail, trail))
        return;
    // A trail without AutoStart begins paused and empty until Start is called. With AutoStart the
    // flags are left as they are, so an earlier pause stays in force.
    if (trail != nullptr && !trail->Has(GFXPolygonTrail::AutoStart)) {
        iFlags |= Paused | ResetRequested;
        iCount = 0;
    }
}

void GFXPolygonTrailInstance::Start()
{
    iFlags &= ~u32(Paused);
}

void GFXPolygonTrailInstance::Pause()
{
    iFlags |= Paused;
    // The break mark stops Update from moving this point again: after Start it stays where the
    // pause left it, and the next point begins at the anchors' new place.
    if (iCount != 0 && iCapacity != 0)
        aPoints[(iHead + iCount - 1) % iCapacity].iBreak = 1;
}

void GFXPolygonTrailInstance::Stop()
{
    iFlags |= Paused | ResetRequested;
    iCount = 0;
}

void GFXPolygonTrailInstance::SetOpacity(f32 value)
{
    // Written so that NaN fails the comparison and becomes 0.
    fOpacity = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

void GFXPolygonTrailInstance::FreePoints()
{
    // The size must come from iCapacity before it is cleared below.
    if (aPoints != nullptr)
        Memory::Free(aPoints, u32(iCapacity) * sizeof(Point));
    aPoints = nullptr;
    pointShare.Give();
    iCapacity = iCount = iHead = 0;
}

void GFXPolygonTrailInstance::Reset()
{
    fPointAccumulator = 0.0f;
    iCount = 0;
    iHead = 0;
    // With iCount already 0 this takes the empty branch of UpdateBounds, which puts the box on the
    // anchors at once.
    UpdateBounds(1.0f);
    iFlags &= ~u32(ResetRequested);
}

bool GFXPolygonTrailInstance::Update(f32 dt)
{
    if (pPolygonTrail == nullptr) {
        FreePoints();
        return false;
    }
    const u16 wanted = pPolygonTrail->iMaxPoints;
    if (iCapacity != wanted || aPoints == nullptr) {
        FreePoints();
        // A trail of no points keeps none: the ring arithmetic never runs on an empty ring.
        if (wanted == 0)
            return false;
        // Refused past the game budget: this trail stays empty, its object goes on.
        const u32 bytes = u32(wanted) * sizeof(Point);
        if (!pointShare.Take(bytes, "Polygon trail"))
            return false;
        aPoints = static_cast<Point*>(CORVANE_ALLOC(bytes, MemoryCategory::Trails));
        if (aPoints != nullptr) {
            iCapacity = wanted;
            Reset();
        } else {
            pointShare.Give();
        }
        return iCount != 0;
    }
    if ((iFlags & ResetRequested) != 0) {
        Reset();
        return iCount != 0;
    }
    const bool paused = (iFlags & Paused) != 0;
    if (!paused)
        AddPoint(dt);
    if (iCount == 0)
        return false;
    for (u32 k = 0; k < iCount; ++k)
        aPoints[(iHead + k) % iCapacity].fAge += dt;
    const f32 life = pPolygonTrail->fPointLife;
    // Points sit in the order they were made and all age by the same dt, so the scan can stop at
    // the first one young enough.
    while (iCount != 0 && aPoints[iHead].fAge > life) {
        iHead = static_cast<u16>((iHead + 1u) % iCapacity);
        --iCount;
    }
    if (iCount == 0)
        return false;
    Point& newest = aPoints[(iHead + iCount - 1u) % iCapacity];
    if (!paused && newest.iBreak == 0) {
        newest.vPoint0 = OwnerToWorld(vAnchor0);
        newest.vPoint1 = OwnerToWorld(vAnchor1);
    }
    UpdateBounds(dt);
    return true;
}

void GFXPolygonTrailInstance::AddPoint(f32 dt)
{
    fPointAccumulator += dt;
    // At most one point is made per call and the remainder is dropped: with an interval of 0.1, a
    // dt of 0.25 makes one point, not two.
    if (!(fPointAccumulator > pPolygonTrail->fPointInterval))
        return;
    fPointAccumulator = 0.0f;
    // Taken before iHead moves. With capacity 32, head 5 and 32 points, the index is 37 % 32 = 5:
    // the oldest point is overwritten and the head becomes 6.
    const u32 index = (u32(iCount) + iHead) % iCapacity;
    if (u32(iCount) + 1u > iCapacity) {
        iHead = static_cast<u16>((iHead + 1u) % iCapacity);
        iCount = iCapacity;
    } else {
        ++iCount;
    }
    Point& point = aPoints[index];
    point.iBreak = 0;
    point.fAge = 0.0f;
    point.vPoint0 = OwnerToWorld(vAnchor0);
    point.vPoint1 = OwnerToWorld(vAnchor1);
}

void GFXPolygonTrailInstance::UpdateBounds(f32 smoothing)
{
    if (iCount == 0) {
        const Vector3 a = OwnerToWorld(vAnchor0);
        oBounds = Box{a, a};
        Extend(oBounds, OwnerToWorld(vAnchor1));
        return;
    }
    const Point& oldest = aPoints[iHead];
    Box box{oldest.vPoint0, oldest.vPoint0};
    // The number of samples is fixed, so the cost does not grow with the trail's length.
    for (u32 i = 0; i < PolygonTrailInstanceDetail::kBoundsSamples; ++i) {
        const Point& point = aPoints[(iHead + BoundsSampleIndex(iCount)) % iCapacity];
        Extend(box, point.vPoint0);
        Extend(box, point.vPoint1);
    }
    SmoothBounds(box, smoothing);
}

bool GFXPolygonTrailInstance::Load(File& file)
{
    return ReadRecord<GFXPolygonTrail>(
        file, ResourceType::PolygonTrail,
        [this](File& record) { return record.ReadVector3(vAnchor0) && record.ReadVector3(vAnchor1); },
        [this](GFXPolygonTrail* trail) { SetPolygonTrail(trail); });
}

bool GFXPolygonTrailInstance::Save(File& file) const
{
    return GFXTexturedResource::WriteInstanceRecord(file, pPolygonTrail, [this](File& record) {
        record.WriteVector3(vAnchor0);
        record.WriteVector3(vAnchor1);
    });
}

bool GFXPolygonTrailInstance::CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const
{
    return pPolygonTrail != nullptr && pPolygonTrail->CollectResources(type, list, recursive);
}

} // namespace Corvane::EngineCore
