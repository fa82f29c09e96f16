#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <cmath>

namespace Corvane::EngineCore {

// The points p with a*p.x + b*p.y + c*p.z + d = 0; (a, b, c) is the normal and a point with a
// positive sum is in front.
struct Plane {
    f32 a = 0.0f;
    f32 b = 0.0f;
    f32 c = 0.0f;
    f32 d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(f32 aValue, f32 bValue, f32 cValue, f32 dValue) : a(aValue), b(bValue), c(cValue), d(dValue) {}

    constexpr Vector3 GetNormal() const { return {a, b, c}; }
    // Signed distance for a unit normal (the plain plane equation otherwise).
    constexpr f32 GetDistance(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }

    // Scales all four coefficients to a unit normal, unless it already is one (within 1e-6);
    // a zero normal makes the whole plane zero.
    void Normalize()
    {
        const f32 squared = a * a + b * b + c * c;
        if (std::fabs(squared - 1.0f) < 1e-6f)
            return;
        const f32 length = std::sqrt(squared);
        const f32 factor = length > 0.0f ? 1.0f / length : 0.0f;
        a *= factor;
        b *= factor;
        c *= factor;
        d *= factor;
    }

    // The point shared by three planes; false, leaving the point as it was, when two of them
    // are parallel or the three meet in a line (|n1 . (n2 x n3)| below 1e-6).
    static bool ComputeIntersectionPoint(const Plane& p1, const Plane& p2, const Plane& p3, Vector3& point)
    {
        const Vector3 n1 = p1.GetNormal(), n2 = p2.GetNormal(), n3 = p3.GetNormal();
        const Vector3 c23 = n2.Cross(n3);
        const f32 denominator = n1.Dot(c23);
        if (std::fabs(denominator) < 1e-6f)
            return false;
        const Vector3 sum = c23 * p1.d + n3.Cross(n1) * p2.d + n1.Cross(n2) * p3.d;
        point = {-sum.x / denominator, -sum.y / denominator, -sum.z / denominator};
        return true;
    }
};

} // namespace Corvane::EngineCore
