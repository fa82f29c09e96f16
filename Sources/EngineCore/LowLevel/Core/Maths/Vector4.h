/*
 * Plain float arithmetic on four components, with w treated like the other three in every
 * operation, so nothing here divides by it.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// A 4-component value: clip-plane coefficients, homogeneous points, four-component keys.
struct Vector4 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 0.0f;

    // Leaves w at 0, so a homogeneous point needs its w of 1 set explicitly.
    constexpr Vector4() = default;
    constexpr Vector4(f32 xValue, f32 yValue, f32 zValue, f32 wValue) : x(xValue), y(yValue), z(zValue), w(wValue) {}

    constexpr Vector4 operator+(const Vector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator*(f32 s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    // Plane (0,1,0,-2) with point (5,3,0,1) gives 3 - 2 = 1.
    constexpr f32 Dot(const Vector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};

} // namespace Corvane::EngineCore
