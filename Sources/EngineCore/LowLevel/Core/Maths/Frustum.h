#pragma once

#include "EngineCore/LowLevel/Core/Maths/Plane.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

struct Box;
struct Matrix44;

// Six planes whose normals point inward; inside is strictly in front of all six.
struct Frustum {
    enum PlaneIndex : u32 { kRight, kLeft, kBottom, kTop, kFar, kNear, kPlaneCount };
    enum Classification : u32 { kOutside = 0, kIntersecting = 1, kInside = 2 };

    Plane planes[kPlaneCount];

    void SetFromMatrix(const Matrix44& viewProjection);
    // The frustum of view first, then projection.
    void SetFromMatrices(const Matrix44& view, const Matrix44& projection);
    // Moves the planes by m; inverseOfM may be null (m is then inverted here).
    void Transform(const Matrix44& m, const Matrix44* inverseOfM);

    u32 ClassifyBox(const Box& box) const;
    // Conservative: may pass a box that lies outside near a corner of the frustum.
    bool IntersectsBox(const Box& box) const;
    // Conservative test of a segment swept by a radius.
    bool IntersectsCapsule(const Vector3& start, const Vector3& end, f32 radius) const;
};

} // namespace Corvane::EngineCore
