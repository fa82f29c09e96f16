#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXAttachedEffectInstance.h"

namespace Corvane::EngineCore {

class File;
class GFXPolygonTrail;

// One running polygon trail of an object: a ring of points, each holding the world positions
// of the object's two anchors when it was made. Points age out after the trail's point life;
// the newest point follows the anchors until the next one is made. Main thread only.
class GFXPolygonTrailInstance : public GFXAttachedEffectInstance {
public:
    enum Flag : u32 { Paused = 0x2, ResetRequested = 0x4 };

    struct Point {
        u8 iBreak;
        f32 fAge;
        Vector3 vPoint0;
        Vector3 vPoint1;
    };

    GFXPolygonTrailInstance() = default;
    ~GFXPolygonTrailInstance() override;

    void SetPolygonTrail(GFXPolygonTrail* trail);
    GFXPolygonTrail* GetPolygonTrail() const { return pPolygonTrail; }

    void Start();
    void Pause();
    void Stop();
    void SetOpacity(f32 value);
    // True while points are alive.
    bool Update(f32 dt);
    void Reset();

    bool Load(File& file);
    bool Save(File& file) const;
    bool CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const;

    u32 GetFlags() const { return iFlags; }
    u32 GetPointCount() const { return iCount; }
    u16 GetCapacity() const { return iCapacity; }
    u16 GetHead() const { return iHead; }
    const Point* GetPoints() const { return aPoints; }
    // The k-th live point, oldest first.
    const Point& GetPoint(u32 k) const { return aPoints[(iHead + k) % iCapacity]; }
    const Box& GetTrailBox() const { return oBounds; }

    Vector3 vAnchor0;
    Vector3 vAnchor1{0.0f, 0.0f, -1.0f};

private:
    void FreePoints();
    void AddPoint(f32 dt);
    void UpdateBounds(f32 smoothing);

    u32 iFlags = 0;
    GFXPolygonTrail* pPolygonTrail = nullptr;
    Point* aPoints = nullptr;
    // The game budget's share for the points.
    GameBudgetShare pointShare;
    u16 iCapacity = 0;
    u16 iCount = 0;
    u16 iHead = 0;
    f32 fPointAccumulator = 0.0f;
};

} // namespace Corvane::EngineCore
