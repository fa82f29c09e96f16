/*
 * Plain float arithmetic on three components, done in place or on copies. The length functions
 * build on Dot, and normalisation scales by the reciprocal length.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

#include <cmath>

namespace Corvane::EngineCore {

// A 3D value: position, direction, scale, shear or colour.
struct Vector3 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(f32 xValue, f32 yValue, f32 zValue) : x(xValue), y(yValue), z(zValue) {}

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(f32 s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(f32 s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Exact comparison without tolerance: 0 equals -0, and a vector holding a NaN differs even
    // from itself.
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

    constexpr bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    constexpr f32 Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Order matters, since swapping the operands flips the sign: (1,0,0) cross (0,1,0) gives
    // (0,0,1). Parallel or zero operands give zero.
    constexpr Vector3 Cross(const Vector3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    // Component-wise product.
    constexpr Vector3 Scaled(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    // Avoids the square root, so it suits comparing lengths, as long as the other side is squared
    // too.
    constexpr f32 GetSquaredLength() const { return Dot(*this); }
    f32 GetLength() const { return std::sqrt(GetSquaredLength()); }

    // Multiplies by 1/length; a zero vector stays zero.
    Vector3 GetNormalized() const
    {
        const f32 length = GetLength();
        // (3,0,4) has length 5 and becomes about (0.6,0,0.8). Without the test a zero length would
        // divide by zero and fill the result with NaN.
        return *this * (length > 0.0f ? 1.0f / length : 0.0f);
    }
    void Normalize() { *this = GetNormalized(); }
};

} // namespace Corvane::EngineCore
