#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

struct Box;
struct Plane;
struct Sphere;

// A segment from start to end. The intersection tests report the squared distance from start to
// the hit, so callers compare hits without square roots.
struct Ray3 {
    Vector3 start;
    Vector3 end;

    bool IntersectSphere(const Sphere& sphere, f32& squaredDistance) const;
    bool IntersectPlane(const Plane& plane, f32& squaredDistance, bool cullBackFace) const;
    bool IntersectBox(const Box& box, f32& squaredDistance) const;
};

} // namespace Corvane::EngineCore
