#include "EngineCore/LowLevel/Core/Maths/Ray3.h"

#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

struct SlabRange {
    f32 tmin = 0.0f;
    f32 tmax = kMaxFloat;

    // Clips the range by the half-space q*t >= r; false when the range becomes empty.
    bool Clip(f32 q, f32 r)
    {
        if (q > 0.0f) {
            const f32 t = r / q;
            if (t > tmax)
                return false;
            if (t > tmin)
                tmin = t;
        } else if (q < 0.0f) {
            const f32 t = r / q;
            if (t < tmin)
                return false;
            if (t < tmax)
                tmax = t;
        } else if (r > 0.0f) {
            return false;
        }
        return true;
    }

    bool ClipAxis(f32 direction, f32 offset, f32 halfExtent)
    {
        return Clip(direction, -offset - halfExtent) && Clip(-direction, offset - halfExtent);
    }
};

} // namespace

bool Ray3::IntersectSphere(const Sphere& sphere, f32& squaredDistance) const
{
    const Vector3 direction = end - start;
    const f32 length = direction.GetLength();
    const Vector3 unit = direction * (length > 0.0f ? 1.0f / length : 0.0f);
    const Vector3 toCenter = sphere.center - start;
    const f32 e = toCenter.GetSquaredLength();
    const f32 radiusSquared = sphere.radius * sphere.radius;
    if (e < radiusSquared) {
        squaredDistance = 0.0f;
        return true;
    }
    const f32 p = toCenter.Dot(unit);
    const f32 q = p * p + radiusSquared - e;
    if (p >= 0.0f && q > 0.0f) {
        const f32 t = p - std::sqrt(q);
        squaredDistance = t * t;
        return squaredDistance <= length * length;
    }
    squaredDistance = kMaxFloat;
    return false;
}

bool Ray3::IntersectPlane(const Plane& plane, f32& squaredDistance, bool cullBackFace) const
{
    const Vector3 direction = end - start;
    const Vector3 normal = plane.GetNormal();
    const f32 k = normal.Dot(direction);
    if (std::fabs(k) < 1e-10f || (cullBackFace && k > 1e-10f))
        return false;
    const f32 t = -(normal.Dot(start) + plane.d) / k;
    if (!(t > -1e-10f))
        return false;
    squaredDistance = (direction * t).GetSquaredLength();
    return squaredDistance <= direction.GetSquaredLength();
}

bool Ray3::IntersectBox(const Box& box, f32& squaredDistance) const
{
    // Flat boxes keep a minimal thickness so that they can still be hit.
    const Vector3 half(std::max(1e-6f, std::fabs(box.max.x - box.min.x) / 2.0f),
                       std::max(1e-6f, std::fabs(box.max.y - box.min.y) / 2.0f),
                       std::max(1e-6f, std::fabs(box.max.z - box.min.z) / 2.0f));
    const Vector3 offset = start - box.GetCenter();
    const Vector3 direction = end - start;
    SlabRange range;
    if (!range.ClipAxis(direction.x, offset.x, half.x) || !range.ClipAxis(direction.y, offset.y, half.y) ||
        !range.ClipAxis(direction.z, offset.z, half.z))
        return false;
    if (range.tmin == 0.0f && range.tmax == kMaxFloat)
        return false;
    const f32 lengthSquared = direction.GetSquaredLength();
    squaredDistance = lengthSquared * range.tmin * range.tmin;
    return squaredDistance <= lengthSquared;
}

} // namespace Corvane::EngineCore
