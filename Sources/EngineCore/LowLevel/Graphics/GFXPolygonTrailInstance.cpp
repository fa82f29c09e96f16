#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kBoundsSamples = 16;

void Extend(Box& box, const Vector3& p)
{
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

} // namespace

GFXPolygonTrailInstance::~GFXPolygonTrailInstance()
{
    SetPolygonTrail(nullptr);
    FreePoints();
}

void GFXPolygonTrailInstance::SetPolygonTrail(GFXPolygonTrail* trail)
{
    if (trail == pPolygonTrail)
        return;
    if (trail != nullptr)
        trail->AddRef();
    if (pPolygonTrail != nullptr)
        pPolygonTrail->Release();
    pPolygonTrail = trail;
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
    fOpacity = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

void GFXPolygonTrailInstance::FreePoints()
{
    if (aPoints != nullptr)
        Memory::Free(aPoints, u32(iCapacity) * sizeof(Point));
    aPoints = nullptr;
    iCapacity = iCount = iHead = 0;
}

Vector3 GFXPolygonTrailInstance::AnchorInWorld(const Vector3& anchor) const
{
    Vector3 v = anchor;
    if (pTransform != nullptr)
        pTransform->LocalToGlobal(v, true, true, true, true);
    return v;
}

void GFXPolygonTrailInstance::Reset()
{
    fPointAccumulator = 0.0f;
    iCount = 0;
    iHead = 0;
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
        aPoints = static_cast<Point*>(CORVANE_ALLOC(u32(wanted) * sizeof(Point), MemoryCategory::Trails));
        if (aPoints != nullptr) {
            iCapacity = wanted;
            Reset();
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
    while (iCount != 0 && aPoints[iHead].fAge > life) {
        iHead = static_cast<u16>((iHead + 1u) % iCapacity);
        --iCount;
    }
    if (iCount == 0)
        return false;
    Point& newest = aPoints[(iHead + iCount - 1u) % iCapacity];
    if (!paused && newest.iBreak == 0) {
        newest.vPoint0 = AnchorInWorld(vAnchor0);
        newest.vPoint1 = AnchorInWorld(vAnchor1);
    }
    UpdateBounds(dt);
    return true;
}

void GFXPolygonTrailInstance::AddPoint(f32 dt)
{
    fPointAccumulator += dt;
    if (!(fPointAccumulator > pPolygonTrail->fPointInterval))
        return;
    fPointAccumulator = 0.0f;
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
    point.vPoint0 = AnchorInWorld(vAnchor0);
    point.vPoint1 = AnchorInWorld(vAnchor1);
}

void GFXPolygonTrailInstance::UpdateBounds(f32 smoothing)
{
    if (iCount == 0) {
        const Vector3 a = AnchorInWorld(vAnchor0);
        oBounds = Box{a, a};
        Extend(oBounds, AnchorInWorld(vAnchor1));
        return;
    }
    const Point& oldest = aPoints[iHead];
    Box box{oldest.vPoint0, oldest.vPoint0};
    for (u32 i = 0; i < kBoundsSamples; ++i) {
        // With fewer than three points the sampling formula would step past the newest one.
        u32 k = iCount < 3 ? iCount - 1u : static_cast<u32>(Math::RandomFloat() * f32(iCount - 2)) + 1u;
        k = std::min<u32>(k, iCount - 1u);
        const Point& point = aPoints[(iHead + k) % iCapacity];
        Extend(box, point.vPoint0);
        Extend(box, point.vPoint1);
    }
    auto shrink = [smoothing](f32 old, f32 now, bool isMin) {
        const bool shrinking = isMin ? now > old : now < old;
        return shrinking ? old + smoothing * (now - old) : now;
    };
    oBounds.min = {shrink(oBounds.min.x, box.min.x, true), shrink(oBounds.min.y, box.min.y, true),
                   shrink(oBounds.min.z, box.min.z, true)};
    oBounds.max = {shrink(oBounds.max.x, box.max.x, false), shrink(oBounds.max.y, box.max.y, false),
                   shrink(oBounds.max.z, box.max.z, false)};
}

bool GFXPolygonTrailInstance::Load(File& file)
{
    Resource* found = GFXTexturedResource::ReadInstanceRecord(file, ResourceType::PolygonTrail, [this](File& record) {
        return record.ReadVector3(vAnchor0) && record.ReadVector3(vAnchor1);
    });
    if (found == nullptr)
        return false;
    SetPolygonTrail(static_cast<GFXPolygonTrail*>(found));
    found->Release();
    return true;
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
