#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// A 2D value: a point, a direction or an extent (left/bottom, right/top).
struct Vector2 {
    f32 x = 0.0f;
    f32 y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(f32 xValue, f32 yValue) : x(xValue), y(yValue) {}

    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(f32 s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }

    constexpr f32 Dot(const Vector2& o) const { return x * o.x + y * o.y; }
};

} // namespace Corvane::EngineCore
