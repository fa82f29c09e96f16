#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

class File;
class GFXPolygonTrail;
class Transform;

// Stand-in for one running polygon trail until trails land: its trail, its two anchors in
// the owner object and its record. It samples nothing, so it never has points.
class GFXPolygonTrailInstance {
public:
    GFXPolygonTrailInstance() = default;
    ~GFXPolygonTrailInstance();
    GFXPolygonTrailInstance(const GFXPolygonTrailInstance&) = delete;
    GFXPolygonTrailInstance& operator=(const GFXPolygonTrailInstance&) = delete;

    void SetPolygonTrail(GFXPolygonTrail* trail);
    GFXPolygonTrail* GetPolygonTrail() const { return polygonTrail; }
    void SetOwnerTransform(const Transform* transform) { ownerTransform = transform; }
    const Transform* GetOwnerTransform() const { return ownerTransform; }

    bool Load(File& file);
    bool Save(File& file) const;
    bool CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const;
    // True when the trail changed.
    bool Update(f32 step);
    void Reset();

    u32 GetPointCount() const { return 0; }
    const Box& GetTrailBox() const { return trailBox; }

    Vector3 anchors[2];

private:
    GFXPolygonTrail* polygonTrail = nullptr;
    const Transform* ownerTransform = nullptr;
    Box trailBox;
};

} // namespace Corvane::EngineCore
