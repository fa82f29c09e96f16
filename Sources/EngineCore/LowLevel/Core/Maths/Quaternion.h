#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

// An orientation (x, y, z, w), w the scalar part. Products are Hamilton products; q turns a
// vector v into conj(q)*v*q, so a*b turns by a first and then by b.
struct Quaternion {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(f32 xValue, f32 yValue, f32 zValue, f32 wValue) : x(xValue), y(yValue), z(zValue), w(wValue) {}

    // Hamilton product: (aw*bv + bw*av + av x bv, aw*bw - av.bv).
    constexpr Quaternion operator*(const Quaternion& b) const
    {
        return {w * b.x + b.w * x + (y * b.z - z * b.y), w * b.y + b.w * y + (z * b.x - x * b.z),
                w * b.z + b.w * z + (x * b.y - y * b.x), w * b.w - (x * b.x + y * b.y + z * b.z)};
    }
    constexpr Quaternion operator+(const Quaternion& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Quaternion operator*(f32 s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Quaternion operator-() const { return {-x, -y, -z, -w}; }
    constexpr bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    constexpr Quaternion GetConjugate() const { return {-x, -y, -z, w}; }
    constexpr f32 Dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    constexpr f32 GetSquaredLength() const { return Dot(*this); }
    // True for (0, 0, 0, +-1): the rotation that changes nothing.
    constexpr bool IsIdentityRotation() const { return x == 0.0f && y == 0.0f && z == 0.0f && (w == 1.0f || w == -1.0f); }

    // Multiplies by 1/length; a zero quaternion stays zero.
    void Normalize();

    // conj(q)*v*q, exact for any length of q (a non-unit q also scales by its squared length).
    Vector3 Turn(const Vector3& v) const;
    // q*v*conj(q): the opposite turn.
    Vector3 TurnBack(const Vector3& v) const;

    void SetFromAxes(const Vector3& axisX, const Vector3& axisY, const Vector3& axisZ);
    void SetAxisAngle(const Vector3& axis, f32 radians);
    void SetEulerAngles(f32 ax, f32 ay, f32 az);
    bool GetEulerAngles(Vector3& angles) const;
    void SetYawPitchRoll(f32 yaw, f32 pitch, f32 roll);

    // Packs a unit quaternion into three 16-bit values; mode 0 keeps x, y, z (w rebuilt
    // non-negative), mode 1 keeps the three smallest and stores the left-out index in the low
    // bits of b and c.
    void Compress(i16& a, i16& b, i16& c, u32 mode) const;
    void Decompress(i16 a, i16 b, i16 c, u32 mode);
};

} // namespace Corvane::EngineCore
