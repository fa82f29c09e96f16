/*
 * Gives scripts scalar maths, easing, curves, ray tests and vector arithmetic on f32 values. Each
 * function reads its arguments by position, counted from 1, and returns the count of results it
 * pushed, mostly through PushNumber, PushVector or PushMiss. A vector is three numbers in a row,
 * so a second vector starts at position 4. Scripts see angles in degrees, converted on the way in
 * or out. No values are kept here between calls; the random functions draw on Math.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"
#include "EngineCore/LowLevel/Core/Maths/Ray3.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(math, CORVANE_SCRIPT_PACKAGE_MATH)

constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kRadiansToDegrees = 57.29578f;
// Random treats a smaller span, and Mod a smaller divisor, as zero.
constexpr f32 kEpsilon = 1e-6f;

// Truncation toward zero to a signed 32-bit integer: NaN gives 0, the range's ends saturate.
i32 TruncateToInt(f32 value)
{
    // NaN is the one value that does not equal itself.
    if (!(value == value))
        return 0;
    // As an f32 this constant is 2147483648, so the test catches each float too large for the
    // cast; the next one below, 2147483520, fits.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

f32 Number(const ScriptFrame& frame, u32 position) { return frame.ReadNumber(position); }

Vector3 ReadVector(const ScriptFrame& frame, u32 first)
{
    return {Number(frame, first), Number(frame, first + 1), Number(frame, first + 2)};
}

int PushNumber(ScriptFrame& frame, f32 value)
{
    frame.PushNumber(value);
    return 1;
}

int PushVector(ScriptFrame& frame, const Vector3& v)
{
    frame.PushNumber(v.x);
    frame.PushNumber(v.y);
    frame.PushNumber(v.z);
    return 3;
}

// Pushes as many results as PushVector, so a script can unpack three values and test the first for
// nil.
int PushMiss(ScriptFrame& frame)
{
    frame.PushNil();
    frame.PushNil();
    frame.PushNil();
    return 3;
}

// fmax goes first and returns its other operand for NaN, so a NaN factor becomes 0.
f32 Factor(f32 value) { return std::fmin(std::fmax(value, 0.0f), 1.0f); }

f32 Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 Scaled(const Vector3& v, f32 k) { return {v.x * k, v.y * k, v.z * k}; }

Vector3 Normalized(const Vector3& v)
{
    const f32 length = Length(v);
    // A zero vector comes back as zero instead of being divided by its length.
    return Scaled(v, length > 0.0f ? 1.0f / length : 0.0f);
}

// The ray segment of the first seven arguments: start and start + direction x length.
Ray3 ReadRay(const ScriptFrame& frame)
{
    const Vector3 start = ReadVector(frame, 1);
    const Vector3 direction = ReadVector(frame, 4);
    const f32 length = Number(frame, 7);
    // The direction is used as given: a direction of length 2 with length 10 makes a segment of 20
    // units.
    return {start, {start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length}};
}

int PushHit(ScriptFrame& frame, const Ray3& ray, bool hit, f32 squaredDistance)
{
    if (!hit)
        return PushMiss(frame);
    // The direction is worked out again from the segment at unit length, since the script's own
    // may have any length. From the origin towards (0, 0, 10), a squared distance of 9 gives (0,
    // 0, 3).
    const Vector3 along = Normalized({ray.end.x - ray.start.x, ray.end.y - ray.start.y, ray.end.z - ray.start.z});
    const f32 distance = std::sqrt(squaredDistance);
    return PushVector(frame, {ray.start.x + along.x * distance, ray.start.y + along.y * distance,
                              ray.start.z + along.z * distance});
}

f32 Square(f32 x) { return x * x; }
// Odd powers keep the sign of x, and the curves that pass in t - 1 or u - 2 rely on it.
f32 Cube(f32 x) { return x * x * x; }
f32 Fourth(f32 x) { return Square(Square(x)); }
f32 Fifth(f32 x) { return Fourth(x) * x; }

} // namespace

AIScriptAPI_Math::AIScriptAPI_Math() : ScriptTablePackage("math", mathRows) {}

AIScriptAPI_Math& AIScriptAPI_Math::GetInstance()
{
    static AIScriptAPI_Math package;
    return package;
}

// Each kind bends t into a fraction e, and the last line maps e onto the way from source to
// destination. Kinds 1 to 21 come in groups of three: slow start, slow end, then both. Kind 0 and
// unknown kinds keep e = t, which is linear.
f32 AIScriptAPI_Math::Ease(f32 source, f32 destination, f32 factor, i32 kind)
{
    const f32 t = Factor(factor);
    const f32 d = destination - source;
    // Runs from 0 to 2, so the two-sided curves switch halves at u = 1, the middle of the way.
    const f32 u = 2.0f * t;
    f32 e = t;
    switch (kind) {
    case 1: e = t * t; break;
    case 2: e = t * (2.0f - t); break;
    // t = 0.25 gives u = 0.5 and e = 0.125; t = 0.75 gives u = 1.5 and e = 0.875, the mirror
    // image.
    case 3: e = u < 1.0f ? 0.5f * u * u : -0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f); break;
    case 4: e = Cube(t); break;
    // Shifting by 1 turns the slow start into a slow end: t = 0.5 gives -0.125 + 1 = 0.875.
    case 5: e = Cube(t - 1.0f) + 1.0f; break;
    case 6: e = u < 1.0f ? 0.5f * Cube(u) : 0.5f * (Cube(u - 2.0f) + 2.0f); break;
    case 7: e = Fourth(t); break;
    // An even power loses the sign, so the curve is flipped by the outer minus: t = 0.5 gives 1 -
    // 0.0625 = 0.9375.
    case 8: e = -(Fourth(t - 1.0f) - 1.0f); break;
    case 9: e = u < 1.0f ? 0.5f * Fourth(u) : -0.5f * (Fourth(u - 2.0f) - 2.0f); break;
    case 10: e = Fifth(t); break;
    case 11: e = Fifth(t - 1.0f) + 1.0f; break;
    case 12: e = u < 1.0f ? 0.5f * Fifth(u) : 0.5f * (Fifth(u - 2.0f) + 2.0f); break;
    // Counts back from the destination over a quarter turn, which equals e = 1 - cos, and so skips
    // the shared last line.
    case 13: return destination - d * std::cos(t * 1.5707964f);
    case 14: e = std::sin(t * 1.5707964f); break;
    case 15: e = -0.5f * (std::cos(t * 3.1415927f) - 1.0f); break;
    // A power of two does not reach 0: at t = 0 this gives 1/1024, and at t = 1 exactly 1.
    case 16: e = std::exp2(10.0f * (t - 1.0f)); break;
    case 17: e = 1.0f - std::exp2(-10.0f * t); break;
    case 18: e = u < 1.0f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 0.5f * (2.0f - std::exp2(10.0f - 20.0f * t)); break;
    // The circular curves need t within 0 to 1, as Factor ensures; beyond it the root's argument
    // would be negative and the result NaN.
    case 19: e = -(std::sqrt(1.0f - t * t) - 1.0f); break;
    case 20: e = std::sqrt(1.0f - Square(t - 1.0f)); break;
    case 21:
        e = u < 1.0f ? -0.5f * (std::sqrt(1.0f - u * u) - 1.0f) : 0.5f * (std::sqrt(1.0f - Square(u - 2.0f)) + 1.0f);
        break;
    default: break;
    }
    return source + d * e;
}

// Drops the fraction, then picks the nearer of the powers on either side, the lower one on a tie:
// 6 gives 4 and 7 gives 8.
u32 AIScriptAPI_Math::RoundToPowerOfTwo(f32 value)
{
    constexpr u32 kHighest = 0x80000000u;
    u32 n = 0;
    // This constant is 2 to the 32nd as an f32, so whatever passes on to the cast fits in a u32.
    if (value >= 4294967295.0f)
        n = 0xFFFFFFFFu;
    else if (value > 0.0f)
        n = static_cast<u32>(value);
    // Must come before the loop: above this value upper would shift out to 0 and the loop would
    // not end.
    if (n > kHighest)
        return kHighest; // no larger power of two to compare with
    // n - 1 flips the lowest set bit and those under it, so the & is 0 only when one bit was set:
    // 8 & 7 is 0, 6 & 5 is 4.
    if (n != 0 && (n & (n - 1)) == 0)
        return n;
    u32 upper = 2;
    // Ends with n between lower and upper, since exact powers have already returned.
    while (upper < n)
        upper <<= 1;
    const u32 lower = upper >> 1;
    return n - lower > upper - n ? upper : lower;
}

int AIScriptAPI_Math::Clamp(ScriptFrame& frame)
{
    // The upper bound is applied last and wins when the bounds cross: 5 with bounds 8 and 2 gives
    // 2. A NaN value takes the lower bound.
    return PushNumber(frame, std::fmin(std::fmax(Number(frame, 1), Number(frame, 2)), Number(frame, 3)));
}

int AIScriptAPI_Math::Interpolate(ScriptFrame& frame)
{
    // The fourth argument is optional, and without it the blend is linear. A fraction is dropped,
    // so 2.9 selects kind 2.
    const i32 kind = frame.GetArgumentCount() >= 4 ? TruncateToInt(Number(frame, 4)) : 0;
    return PushNumber(frame, Ease(Number(frame, 1), Number(frame, 2), Number(frame, 3), kind));
}

int AIScriptAPI_Math::Sin(ScriptFrame& frame) { return PushNumber(frame, std::sin(Number(frame, 1) * kDegreesToRadians)); }
int AIScriptAPI_Math::Cos(ScriptFrame& frame) { return PushNumber(frame, std::cos(Number(frame, 1) * kDegreesToRadians)); }
int AIScriptAPI_Math::Tan(ScriptFrame& frame) { return PushNumber(frame, std::tan(Number(frame, 1) * kDegreesToRadians)); }
// Asin gives -90 to 90 and Acos 0 to 180; an argument outside -1 to 1 gives NaN.
int AIScriptAPI_Math::Asin(ScriptFrame& frame) { return PushNumber(frame, std::asin(Number(frame, 1)) * kRadiansToDegrees); }
int AIScriptAPI_Math::Acos(ScriptFrame& frame) { return PushNumber(frame, std::acos(Number(frame, 1)) * kRadiansToDegrees); }
int AIScriptAPI_Math::Atan(ScriptFrame& frame) { return PushNumber(frame, std::atan(Number(frame, 1)) * kRadiansToDegrees); }

int AIScriptAPI_Math::Atan2(ScriptFrame& frame)
{
    // The first argument is y and the second x, which keeps the quadrant: 1 and -1 give 135.
    return PushNumber(frame, std::atan2(Number(frame, 1), Number(frame, 2)) * kRadiansToDegrees);
}

int AIScriptAPI_Math::Min(ScriptFrame& frame) { return PushNumber(frame, std::fmin(Number(frame, 1), Number(frame, 2))); }
int AIScriptAPI_Math::Max(ScriptFrame& frame) { return PushNumber(frame, std::fmax(Number(frame, 1), Number(frame, 2))); }
int AIScriptAPI_Math::Sqrt(ScriptFrame& frame) { return PushNumber(frame, std::sqrt(Number(frame, 1))); }

int AIScriptAPI_Math::ResetRandomSeed(ScriptFrame& frame)
{
    // Goes through a signed integer, so seed -1 becomes 4294967295 and 1.2 and 1.9 are the same
    // seed.
    Math::SetRandomSeed(static_cast<u32>(TruncateToInt(Number(frame, 1))));
    return 0;
}

int AIScriptAPI_Math::Random(ScriptFrame& frame)
{
    const f32 low = Number(frame, 1);
    const f32 span = Number(frame, 2) - low;
    // The negated test also catches a NaN span. This path draws no random number. Otherwise the
    // span may be negative, so the bounds can come in either order.
    if (!(std::fabs(span) >= kEpsilon))
        return PushNumber(frame, low);
    return PushNumber(frame, low + span * Math::RandomFloat());
}

int AIScriptAPI_Math::GaussianRandom(ScriptFrame& frame)
{
    return PushNumber(frame, Math::GaussianRandom(Number(frame, 1), Number(frame, 2)));
}

int AIScriptAPI_Math::Pow(ScriptFrame& frame) { return PushNumber(frame, std::pow(Number(frame, 1), Number(frame, 2))); }
int AIScriptAPI_Math::Floor(ScriptFrame& frame) { return PushNumber(frame, std::floor(Number(frame, 1))); }
int AIScriptAPI_Math::Ceil(ScriptFrame& frame) { return PushNumber(frame, std::ceil(Number(frame, 1))); }

int AIScriptAPI_Math::Trunc(ScriptFrame& frame)
{
    const f32 value = Number(frame, 1);
    const u32 decimals = frame.ReadIndex(2);
    const bool positive = value >= 0.0f;
    // Floor for positive and ceil for negative values both move toward zero: 2.7 gives 2 and -2.7
    // gives -2.
    if (decimals == 0)
        return PushNumber(frame, positive ? std::floor(value) : std::ceil(value));
    // Moves the wanted decimals in front of the point, cuts, and moves them back: 3.14159 with 2
    // decimals goes 314.159, 314, 3.14.
    const f32 scale = std::pow(10.0f, static_cast<f32>(decimals));
    const f32 scaled = value * scale;
    return PushNumber(frame, (positive ? std::floor(scaled) : std::ceil(scaled)) / scale);
}

int AIScriptAPI_Math::RoundToNearestInteger(ScriptFrame& frame)
{
    const f32 value = Number(frame, 1);
    const f32 below = std::floor(value);
    // An exact half goes down: 2.5 gives 2, 2.6 gives 3 and -2.5 gives -3.
    return PushNumber(frame, value - below > 0.5f ? below + 1.0f : below);
}

int AIScriptAPI_Math::RoundToNearestPowerOfTwo(ScriptFrame& frame)
{
    // A power of two is exact in an f32, so the conversion loses nothing.
    return PushNumber(frame, static_cast<f32>(RoundToPowerOfTwo(Number(frame, 1))));
}

int AIScriptAPI_Math::Abs(ScriptFrame& frame) { return PushNumber(frame, std::fabs(Number(frame, 1))); }

int AIScriptAPI_Math::Mod(ScriptFrame& frame)
{
    const f32 divisor = Number(frame, 2);
    // fmod keeps the sign of the first argument: -7 and 3 give -1. A divisor near zero, or NaN,
    // gives 0.
    return PushNumber(frame, std::fabs(divisor) >= kEpsilon ? std::fmod(Number(frame, 1), divisor) : 0.0f);
}

int AIScriptAPI_Math::Log(ScriptFrame& frame)
{
    const f32 value = Number(frame, 1);
    // Negatives are raised to 0, so they give minus infinity as 0 does, not NaN.
    return PushNumber(frame, std::log(value <= 0.0f ? 0.0f : value));
}

int AIScriptAPI_Math::Log10(ScriptFrame& frame)
{
    const f32 value = Number(frame, 1);
    return PushNumber(frame, std::log10(value <= 0.0f ? 0.0f : value));
}

int AIScriptAPI_Math::EvaluateBSpline(ScriptFrame& frame)
{
    const f32 p0 = Number(frame, 1), p1 = Number(frame, 2), p2 = Number(frame, 3), p3 = Number(frame, 4);
    const f32 t = Factor(Number(frame, 5));
    constexpr f32 kSixth = 1.0f / 6.0f;
    // The coefficients of a cubic in t, for a curve that is pulled toward its points without
    // having to meet them: 0, 6, 0, 0 at t = 0 gives 24 / 6 = 4.
    const f32 c0 = (p0 + 4.0f * p1 + p2) * kSixth;
    const f32 c1 = 3.0f * (p2 - p0) * kSixth;
    const f32 c2 = 3.0f * (p0 - 2.0f * p1 + p2) * kSixth;
    const f32 c3 = (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * kSixth;
    // Nested form of c0 + c1 t + c2 t² + c3 t³, which needs no separate powers.
    return PushNumber(frame, c0 + t * (c1 + t * (c2 + t * c3)));
}

int AIScriptAPI_Math::EvaluateBezier(ScriptFrame& frame)
{
    const f32 p0 = Number(frame, 1), p1 = Number(frame, 2), p2 = Number(frame, 3), p3 = Number(frame, 4);
    const f32 t = Factor(Number(frame, 5));
    // At t = 0 the result is p0, and at t = 1 the terms add up to p3; p1 and p2 only shape the way
    // between.
    const f32 c1 = 3.0f * (p1 - p0);
    const f32 c2 = 3.0f * (p0 - 2.0f * p1 + p2);
    const f32 c3 = -p0 + 3.0f * p1 - 3.0f * p2 + p3;
    return PushNumber(frame, p0 + t * (c1 + t * (c2 + t * c3)));
}

int AIScriptAPI_Math::EvaluateCatmullRom(ScriptFrame& frame)
{
    const f32 p0 = Number(frame, 1), p1 = Number(frame, 2), p2 = Number(frame, 3), p3 = Number(frame, 4);
    const f32 t = Factor(Number(frame, 5));
    // The coefficients are doubled and halved again in the return. The curve runs from p1 at t = 0
    // to p2 at t = 1, with p0 and p3 setting the slopes.
    const f32 c0 = 2.0f * p1;
    const f32 c1 = p2 - p0;
    const f32 c2 = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
    const f32 c3 = -p0 + 3.0f * p1 - 3.0f * p2 + p3;
    return PushNumber(frame, 0.5f * (c0 + t * (c1 + t * (c2 + t * c3))));
}

int AIScriptAPI_Math::ComputeRayPlaneIntersection(ScriptFrame& frame)
{
    const Ray3 ray = ReadRay(frame);
    Plane plane(Number(frame, 8), Number(frame, 9), Number(frame, 10), Number(frame, 11));
    // Done before the test so that a script may give the plane's four numbers at any scale.
    plane.Normalize();
    f32 squaredDistance = 0.0f;
    const bool hit = ray.IntersectPlane(plane, squaredDistance, false);
    return PushHit(frame, ray, hit, squaredDistance);
}

int AIScriptAPI_Math::ComputeRaySphereIntersection(ScriptFrame& frame)
{
    const Ray3 ray = ReadRay(frame);
    Sphere sphere;
    sphere.center = ReadVector(frame, 8);
    sphere.radius = Number(frame, 11);
    f32 squaredDistance = 0.0f;
    const bool hit = ray.IntersectSphere(sphere, squaredDistance);
    return PushHit(frame, ray, hit, squaredDistance);
}

int AIScriptAPI_Math::ComputeRayAABoxIntersection(ScriptFrame& frame)
{
    const Ray3 ray = ReadRay(frame);
    // The two vectors take arguments 8 to 10 and 11 to 13, so this call reads 13 numbers.
    const Box box{ReadVector(frame, 8), ReadVector(frame, 11)};
    f32 squaredDistance = 0.0f;
    const bool hit = ray.IntersectBox(box, squaredDistance);
    return PushHit(frame, ray, hit, squaredDistance);
}

int AIScriptAPI_Math::VectorAdd(ScriptFrame& frame)
{
    const Vector3 a = ReadVector(frame, 1), b = ReadVector(frame, 4);
    return PushVector(frame, {a.x + b.x, a.y + b.y, a.z + b.z});
}

int AIScriptAPI_Math::VectorSubtract(ScriptFrame& frame)
{
    const Vector3 a = ReadVector(frame, 1), b = ReadVector(frame, 4);
    return PushVector(frame, {a.x - b.x, a.y - b.y, a.z - b.z});
}

int AIScriptAPI_Math::VectorDotProduct(ScriptFrame& frame)
{
    const Vector3 a = ReadVector(frame, 1), b = ReadVector(frame, 4);
    return PushNumber(frame, a.x * b.x + a.y * b.y + a.z * b.z);
}

int AIScriptAPI_Math::VectorCrossProduct(ScriptFrame& frame)
{
    const Vector3 a = ReadVector(frame, 1), b = ReadVector(frame, 4);
    // Swapping the arguments flips the sign: x (1, 0, 0) with y (0, 1, 0) gives z (0, 0, 1).
    return PushVector(frame, {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
}

int AIScriptAPI_Math::VectorNormalize(ScriptFrame& frame) { return PushVector(frame, Normalized(ReadVector(frame, 1))); }

int AIScriptAPI_Math::VectorLength(ScriptFrame& frame) { return PushNumber(frame, Length(ReadVector(frame, 1))); }

int AIScriptAPI_Math::VectorScale(ScriptFrame& frame)
{
    return PushVector(frame, Scaled(ReadVector(frame, 1), Number(frame, 4)));
}

int AIScriptAPI_Math::VectorInterpolate(ScriptFrame& frame)
{
    const Vector3 a = ReadVector(frame, 1), b = ReadVector(frame, 4);
    // Not clamped, unlike the factor of Interpolate: 1.5 between 0 and 10 gives 15.
    const f32 k = Number(frame, 7);
    return PushVector(frame, {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k});
}

int AIScriptAPI_Math::VectorReflect(ScriptFrame& frame)
{
    const Vector3 a = ReadVector(frame, 1), n = ReadVector(frame, 4);
    // Takes n to be of unit length, as it is not normalized here. (1, -1, 0) against (0, 1, 0) has
    // twice = -2 and gives (1, 1, 0).
    const f32 twice = 2.0f * (a.x * n.x + a.y * n.y + a.z * n.z);
    return PushVector(frame, {a.x - twice * n.x, a.y - twice * n.y, a.z - twice * n.z});
}

int AIScriptAPI_Math::VectorSetLength(ScriptFrame& frame)
{
    // A zero vector has no direction and stays zero whatever the length; a negative length turns
    // the vector round.
    return PushVector(frame, Scaled(Normalized(ReadVector(frame, 1)), Number(frame, 4)));
}

} // namespace Corvane::EngineCore
