/*
 * Builds six planes from a combined view and projection matrix, moves them by a matrix, and tests
 * boxes and capsules against them. Each test takes one plane at a time and rejects the shape as
 * soon as it lies wholly behind one. The planes set from a matrix are normalised, which the
 * capsule's radius comparison and the move in Transform both depend on.
 */
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"

#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"

namespace Corvane::EngineCore {

namespace {

// A clip limit such as -w < x is the same as w + x > 0, so adding the x column to the w column
// gives the left plane and subtracting it gives the right one.
Plane Combine(const f32* m, u32 column, f32 sign)
{
    return Plane(m[3] + sign * m[column], m[7] + sign * m[4 + column], m[11] + sign * m[8 + column],
                 m[15] + sign * m[12 + column]);
}

// How many of the box's eight corners lie strictly in front of the plane.
u32 CountCornersInFront(const Plane& plane, const Box& box)
{
    u32 inFront = 0;
    for (u32 corner = 0; corner < 8; ++corner) {
        const Vector3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                        (corner & 4) ? box.max.z : box.min.z);
        if (plane.GetDistance(p) > 0.0f)
            ++inFront;
    }
    return inFront;
}

} // namespace

void Frustum::SetFromMatrix(const Matrix44& viewProjection)
{
    const f32* m = viewProjection.m;
    planes[kRight] = Combine(m, 0, -1.0f);
    planes[kLeft] = Combine(m, 0, 1.0f);
    planes[kBottom] = Combine(m, 1, 1.0f);
    planes[kTop] = Combine(m, 1, -1.0f);
    planes[kFar] = Combine(m, 2, -1.0f);
    planes[kNear] = Combine(m, 2, 1.0f);
    for (Plane& plane : planes)
        plane.Normalize();
}

void Frustum::SetFromMatrices(const Matrix44& view, const Matrix44& projection)
{
    SetFromMatrix(Matrix44::Multiply(projection, view));
}

void Frustum::Transform(const Matrix44& m, const Matrix44* inverseOfM)
{
    Matrix44 inverse;
    if (inverseOfM != nullptr)
        inverse = *inverseOfM;
    else
        inverse.SetInverse(m); // a singular m is used as it is
    // Normals move by the inverse transposed.
    Matrix44 normalMatrix;
    for (u32 row = 0; row < 4; ++row) {
        for (u32 column = 0; column < 4; ++column)
            normalMatrix.m[4 * row + column] = inverse.m[4 * column + row];
    }
    for (Plane& plane : planes) {
        const Vector3 normal = plane.GetNormal();
        // With a unit normal this is the plane's point nearest the origin. Under a scale by 2,
        // normal (1, 0, 0) with d = -2 has the point (2, 0, 0), which moves to (4, 0, 0), so the
        // new d is -4.
        const Vector3 point = normal * -plane.d;
        const Vector3 newNormal = normalMatrix.TransformVector(normal).GetNormalized();
        const Vector3 newPoint = m.ProjectPoint(point);
        plane = Plane(newNormal.x, newNormal.y, newNormal.z, -newPoint.Dot(newNormal));
    }
}

u32 Frustum::ClassifyBox(const Box& box) const
{
    bool inside = true;
    for (const Plane& plane : planes) {
        const u32 inFront = CountCornersInFront(plane, box);
        if (inFront == 0)
            return kOutside;
        // A plane that cuts the box does not settle the answer, since a later one may still have
        // all eight corners behind it.
        if (inFront != 8)
            inside = false;
    }
    return inside ? kInside : kIntersecting;
}

bool Frustum::IntersectsBox(const Box& box) const
{
    for (const Plane& plane : planes) {
        if (CountCornersInFront(plane, box) == 0)
            return false;
    }
    return true;
}

bool Frustum::IntersectsCapsule(const Vector3& start, const Vector3& end, f32 radius) const
{
    for (const Plane& plane : planes) {
        // With radius 1, ends at -2 and -3 are rejected. Ends at 2 and 3 satisfy the product test
        // as well, so the signed comparisons are still needed.
        const f32 d1 = plane.GetDistance(start);
        const f32 d2 = plane.GetDistance(end);
        // Cheap reject first: both ends far behind means their product exceeds radius squared.
        if (radius * radius < d1 * d2 && d1 < -radius && d2 < -radius)
            return false;
    }
    return true;
}

} // namespace Corvane::EngineCore
