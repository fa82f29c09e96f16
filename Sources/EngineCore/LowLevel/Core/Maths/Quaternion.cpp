/*
 * Converts quaternions to and from axes, angles and a packed form of three 16-bit integers, and
 * turns vectors by them. The conversions share the convention of Turn, conj(q)*v*q, so the axes
 * SetFromAxes takes are the turned X, Y and Z. Compress and Decompress must be given the same
 * mode, because the packed values do not record it.
 */
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kCompressScale = 32767.0f;
// Just under the square root of 2. Beside a larger component, no other component of a unit
// quaternion exceeds 1/sqrt(2), so this stretches the kept three over nearly the full 16-bit
// range.
constexpr f32 kSmallestThreeScale = 1.41421f;
constexpr f32 kMode0Unscale = 3.0518509e-05f;
// Undoes both factors at once: 1 / (32767 * 1.41421).
constexpr f32 kMode1Unscale = 2.15799e-05f;

// The rebuilt component: sqrt(D) when comfortably positive, else D itself (never NaN).
f32 RebuildComponent(f32 d)
{
    return d > 1e-6f ? std::sqrt(d) : d;
}

// trunc(value * 32767) of the value clamped to [-1, 1]; unit quaternions never reach the clamp,
// which only keeps the conversion defined for other input (NaN packs as 0).
i16 Quantise(f32 value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<i16>(static_cast<i32>(std::clamp(value, -1.0f, 1.0f) * kCompressScale));
}

// Index of the component left out by the smallest-three packing: 0 x, 1 y, 2 z, 3 w.
u32 LargestComponentIndex(const Quaternion& q)
{
    // Ties fall through to a later test and still pick a component of the greatest magnitude; x
    // wins a tie with y.
    const f32 ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z), aw = std::fabs(q.w);
    if (aw > ax && aw > ay && aw > az)
        return 3;
    if (az > ax && az > ay)
        return 2;
    return ax < ay ? 1 : 0;
}

} // namespace

void Quaternion::Normalize()
{
    // A zero quaternion stays zero instead of being divided by its length.
    const f32 length = std::sqrt(GetSquaredLength());
    *this = *this * (length > 0.0f ? 1.0f / length : 0.0f);
}

Vector3 Quaternion::Turn(const Vector3& v) const
{
    // conj(q)*v*q = (w^2 - u.u) v + 2 (u.v) u + 2 w (v x u), with u the vector part.
    const Vector3 u(x, y, z);
    return v * (w * w - u.Dot(u)) + u * (2.0f * u.Dot(v)) + v.Cross(u) * (2.0f * w);
}

Vector3 Quaternion::TurnBack(const Vector3& v) const
{
    // The conjugate reverses the turn for a unit quaternion; for others, both directions also
    // scale by the squared length.
    return GetConjugate().Turn(v);
}

void Quaternion::SetFromAxes(const Vector3& axisX, const Vector3& axisY, const Vector3& axisZ)
{
    // m[i][j]: component i of axis j.
    const f32 m[3][3] = {{axisX.x, axisY.x, axisZ.x}, {axisX.y, axisY.y, axisZ.y}, {axisX.z, axisY.z, axisZ.z}};
    const f32 trace = m[0][0] + m[1][1] + m[2][2];
    // For a pure rotation the trace is 4w^2 - 1, so a positive one means |w| is above 0.5 and safe
    // to divide by. The identity has trace 3, giving s = 2 and w = 1.
    if (trace > 0.0f) {
        const f32 s = std::sqrt(trace + 1.0f);
        const f32 h = 0.5f / s;
        w = s * 0.5f;
        x = h * (m[1][2] - m[2][1]);
        y = h * (m[2][0] - m[0][2]);
        z = h * (m[0][1] - m[1][0]);
        return;
    }
    // With w small, the largest diagonal entry marks the largest of x, y and z, which becomes the
    // divisor instead. A half turn about Y has diagonal (-1,1,-1), so i = 1, s = 2 and y = 1.
    u32 i = m[0][0] < m[1][1] ? 1 : 0;
    if (m[2][2] > m[i][i])
        i = 2;
    // j and k follow i in cyclic order; any other order would flip the sign of w.
    const u32 j = (i + 1) % 3;
    const u32 k = (j + 1) % 3;
    const f32 s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
    const f32 h = 0.5f / s;
    f32* components[3] = {&x, &y, &z};
    *components[i] = s * 0.5f;
    w = h * (m[j][k] - m[k][j]);
    *components[j] = h * (m[i][j] + m[j][i]);
    *components[k] = h * (m[i][k] + m[k][i]);
}

void Quaternion::SetAxisAngle(const Vector3& axis, f32 radians)
{
    const f32 d = axis.GetSquaredLength();
    // This is a squared length, so axes shorter than about 0.001 are treated as having no
    // direction.
    if (d <= 1e-6f) {
        *this = Quaternion();
        return;
    }
    f32 s = std::sin(radians * 0.5f);
    // Dividing the sine by the length normalises the axis; the square root is skipped when it is
    // already unit.
    if (std::fabs(d - 1.0f) >= 1e-6f)
        s /= std::sqrt(d);
    *this = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}

void Quaternion::SetEulerAngles(f32 ax, f32 ay, f32 az)
{
    const f32 sa = std::sin(ax * 0.5f), ca = std::cos(ax * 0.5f);
    const f32 sb = std::sin(ay * 0.5f), cb = std::cos(ay * 0.5f);
    const f32 sc = std::sin(az * 0.5f), cc = std::cos(az * 0.5f);
    w = cb * cc * ca - sb * sc * sa;
    x = cb * cc * sa + sb * sc * ca;
    y = cb * sc * sa + sb * cc * ca;
    z = cb * sc * ca - sb * cc * sa;
}

bool Quaternion::GetEulerAngles(Vector3& angles) const
{
    // For a unit quaternion c is half the sine of the Z angle. Comparing it with e, the squared
    // length, makes the tests work for other lengths too.
    const f32 c = x * y + w * z;
    const f32 e = x * x + y * y + z * z + w * w;
    // Near a Z angle of 90 degrees the X and Y turns share one axis and only their sum can be
    // recovered, so X is set to 0 and Y takes it all. Near -90 degrees, Y takes their difference.
    // Beyond these tests the argument of asin stays within -1..1.
    if (c > 0.49999f * e) {
        angles = Vector3(0.0f, 2.0f * std::atan2(x, w), kHalfPi);
        return true;
    }
    if (c < -0.49999f * e) {
        angles = Vector3(0.0f, -2.0f * std::atan2(x, w), -kHalfPi);
        return true;
    }
    angles.x = std::atan2(2.0f * (w * x - y * z), w * w - x * x + y * y - z * z);
    angles.y = std::atan2(2.0f * (w * y - x * z), w * w + x * x - y * y - z * z);
    angles.z = std::asin(2.0f * c / e);
    return true;
}

void Quaternion::SetYawPitchRoll(f32 yaw, f32 pitch, f32 roll)
{
    *this = Quaternion(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f));
    // Pitch and roll are multiplied in from the left, in that order; negligible angles skip the
    // product.
    if (std::fabs(pitch) >= 1e-6f)
        *this = Quaternion(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)) * *this;
    if (std::fabs(roll) >= 1e-6f)
        *this = Quaternion(0.0f, 0.0f, std::sin(roll * 0.5f), std::cos(roll * 0.5f)) * *this;
}

void Quaternion::Compress(i16& a, i16& b, i16& c, u32 mode) const
{
    if (mode == 0) {
        // Negated with w < 0, so that the rebuilt w is never negative.
        const i16 sign = w < 0.0f ? -1 : 1;
        a = static_cast<i16>(sign * Quantise(x));
        b = static_cast<i16>(sign * Quantise(y));
        c = static_cast<i16>(sign * Quantise(z));
        return;
    }
    const f32 components[4] = {x, y, z, w};
    const u32 leftOut = LargestComponentIndex(*this);
    // Flipping the sign makes the left-out component positive, as Decompress rebuilds it from a
    // square root.
    const f32 factor = components[leftOut] < 0.0f ? -kSmallestThreeScale : kSmallestThreeScale;
    i16 kept[3];
    for (u32 source = 0, target = 0; source < 4; ++source) {
        if (source != leftOut)
            kept[target++] = Quantise(components[source] * factor);
    }
    a = kept[0];
    // The lowest bits of b and c carry the left-out index, at the cost of one step of precision:
    // leaving out z (2) stores 1 and 0, leaving out w (3) stores 1 and 1.
    b = static_cast<i16>((kept[1] & ~1) | static_cast<i16>(leftOut >> 1));
    c = static_cast<i16>((kept[2] & ~1) | static_cast<i16>(leftOut & 1));
}

void Quaternion::Decompress(i16 a, i16 b, i16 c, u32 mode)
{
    if (mode == 0) {
        x = a * kMode0Unscale;
        y = b * kMode0Unscale;
        z = c * kMode0Unscale;
        w = RebuildComponent(1.0f - x * x - y * y - z * z);
        return;
    }
    const u32 leftOut = 2u * static_cast<u32>(b & 1) + static_cast<u32>(c & 1);
    // The index bits are cleared before scaling so that they do not leak into the values.
    const f32 kept[3] = {a * kMode1Unscale, static_cast<i16>(b & ~1) * kMode1Unscale,
                         static_cast<i16>(c & ~1) * kMode1Unscale};
    f32* components[4] = {&x, &y, &z, &w};
    // Refills the components in the x, y, z, w order Compress used, skipping the left-out one,
    // which then follows from the unit length.
    for (u32 source = 0, target = 0; target < 4; ++target) {
        if (target != leftOut)
            *components[target] = kept[source++];
    }
    *components[leftOut] = RebuildComponent(1.0f - (kept[0] * kept[0] + kept[1] * kept[1] + kept[2] * kept[2]));
}

} // namespace Corvane::EngineCore
