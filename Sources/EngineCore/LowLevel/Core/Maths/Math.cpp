/*
 * Supplies random numbers, periodic wave values and a few geometry routines as functions of Math.
 * Random calls go to two sequences held per thread, so they need no lock, but Init and the seed
 * setters affect the calling thread alone. The fast-maths flags are shared between threads; Init
 * fills them from a table of probes, and they read false until then. The wave, box and polygon
 * functions keep no state between calls.
 */
#include "EngineCore/LowLevel/Core/Maths/Math.h"

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/GaussianRandomSequence.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"
#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Core/Maths/WaveModifier.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace Corvane::EngineCore {

namespace {

thread_local RandomSequence tUniformSequence;
thread_local GaussianRandomSequence tGaussianSequence;

struct FastMathProbe {
    const char* message;
    bool (*isAvailable)();
};

// No fast-maths unit of the phone platforms exists on this one.
bool NoUnit()
{
    return false;
}

// Indexed by FastMathUnit, so the rows must follow the order of that enum.
const FastMathProbe kProbes[Math::kFastMathUnitCount] = {
    {"SSE Processor detected. Using fast math function", NoUnit},
    {"VFP Processor detected. Using fast math function", NoUnit},
    {"VFPU Processor detected. Using fast math function", NoUnit},
    {"NEON Processor detected. Using fast math function", NoUnit},
};

std::atomic<bool> gFastMathUnits[Math::kFastMathUnitCount];

u32 SeedFromClock()
{
    // Keeps 31 bits and replaces 0, so the seed lies between 1 and 0x7FFFFFFF. The clock usually
    // counts whole seconds, so two calls close together can return the same seed.
    const u32 seed = static_cast<u32>(std::time(nullptr)) & 0x7FFFFFFFu;
    return seed == 0 ? 1 : seed;
}

// f is the position within one period. The two sawtooth kinds span 0 to 1, while sinus, triangle
// and square swing between -1 and 1. An unknown kind gives 0, which leaves the wave at its base.
f32 WaveValue(u8 kind, f32 f)
{
    switch (kind) {
    case WaveModifier::kWaveTypeConstant:
        return 1.0f;
    case WaveModifier::kWaveTypeSinus:
        return std::sin(kTwoPi * f);
    case WaveModifier::kWaveTypeTriangle:
        // Rises from -1 at f = 0 to 1 at f = 0.5 and falls back again; 0.25 and 0.75 both give 0.
        return f < 0.5f ? 4.0f * f - 1.0f : 3.0f - 4.0f * f;
    case WaveModifier::kWaveTypeSquare:
        return f < 0.5f ? 1.0f : -1.0f;
    case WaveModifier::kWaveTypeSawtooth:
        return f;
    case WaveModifier::kWaveTypeSawtoothInv:
        return 1.0f - f;
    case WaveModifier::kWaveTypeSinusNoise:
        // The three sines make 1, 2 and 10 turns per period, so the product is about 0 at both
        // ends and periods join without a jump.
        return std::sin(6.2831855f * f) * std::sin(12.566371f * f) * std::sin(62.831856f * f);
    default:
        return 0.0f;
    }
}

// Projected half extent of box A on the cross axis A_i x B_j, and of box B, in the notation of
// the separating-axis test: the two other axes of each box, taken cyclically.
bool CrossAxisSeparates(const f32 t[3], const f32 r[3][3], const f32 absR[3][3], const Vector3& a, const Vector3& b,
                        u32 i, u32 j)
{
    const f32 ha[3] = {a.x, a.y, a.z};
    const f32 hb[3] = {b.x, b.y, b.z};
    const u32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    const u32 j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    // The centre offset projected on the cross axis, written in A's frame. The axis is not
    // normalised, as its length scales both sides alike. For exactly parallel edges both sides are
    // 0, and the strict comparison reports no separation.
    const f32 distance = std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
    const f32 extent = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j] + hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
    return distance > extent;
}

} // namespace

bool Math::Init()
{
    for (u32 unit = 0; unit < kFastMathUnitCount; ++unit) {
        const bool available = kProbes[unit].isAvailable();
        gFastMathUnits[unit].store(available);
        if (available)
            Log::Message(LogCategory::None, kProbes[unit].message);
    }
    SetRandomSeed(SeedFromClock());
    SetGaussianRandomSeed(SeedFromClock());
    // These draws are thrown away, so a caller's first uniform number on this thread is the ninth
    // after seeding. The Gaussian sequence is not advanced.
    for (u32 i = 0; i < 8; ++i)
        RandomInt();
    return true;
}

bool Math::IsFastMathUnitAvailable(FastMathUnit unit)
{
    // The range is tested first, so an invalid unit yields false instead of an access past the
    // array.
    return unit < kFastMathUnitCount && gFastMathUnits[unit].load();
}

// The reference is to the calling thread's own object: it must not be used from another thread or
// after this one ends.
RandomSequence& Math::GetRandomSequence()
{
    return tUniformSequence;
}

GaussianRandomSequence& Math::GetGaussianRandomSequence()
{
    return tGaussianSequence;
}

u32 Math::RandomInt()
{
    return tUniformSequence.NextInt();
}

f32 Math::RandomFloat()
{
    return tUniformSequence.NextFloat();
}

void Math::SetRandomSeed(u32 seed)
{
    tUniformSequence.SetSeed(seed);
}

u32 Math::GetRandomSeed()
{
    return tUniformSequence.GetSeed();
}

f32 Math::GaussianRandom(f32 center, f32 spread)
{
    return tGaussianSequence.Next(center, spread);
}

void Math::SetGaussianRandomSeed(u32 seed)
{
    tGaussianSequence.SetSeed(seed);
}

u32 Math::GetGaussianRandomSeed()
{
    return tGaussianSequence.GetSeed();
}

f32 Math::EvaluateWave(const WaveModifier& wave, f32 time)
{
    // Frequency 2, time 0.3 and phase 0.5 sum to 1.1, so f = 0.1. A triangle is -0.6 there, and
    // base 1 with amplitude 2 returns -0.2. A sum of 0 or more gives f in [0, 1), the range the
    // shapes are written for.
    const f32 f = std::fmod(wave.frequency * time + wave.phase, 1.0f);
    return wave.base + wave.amplitude * WaveValue(wave.kind, f);
}

bool Math::OrientedBoxesIntersect(const Vector3& halfExtentsA, const Vector3& centerA, const Vector3* axesA,
                                  const Vector3& halfExtentsB, const Vector3& centerB, const Vector3* axesB)
{
    // Separating-axis test: the boxes are apart if their projections are disjoint on one of 15
    // axes, the three face normals of each box and the nine cross products of their edges. Each
    // axes array must hold three mutually perpendicular unit vectors.
    const Vector3 offset = centerB - centerA;
    const f32 a[3] = {halfExtentsA.x, halfExtentsA.y, halfExtentsA.z};
    const f32 b[3] = {halfExtentsB.x, halfExtentsB.y, halfExtentsB.z};
    f32 t[3], r[3][3], absR[3][3];
    for (u32 i = 0; i < 3; ++i) {
        t[i] = offset.Dot(axesA[i]);
        for (u32 j = 0; j < 3; ++j) {
            r[i][j] = axesA[i].Dot(axesB[j]);
            absR[i][j] = std::fabs(r[i][j]);
        }
    }
    // Aligned boxes of half extent 1 with centres 3 apart along x are separated here, as 3 > 1 +
    // 1. At a distance of 2 they touch, and the strict comparison counts that as intersecting.
    for (u32 i = 0; i < 3; ++i) {
        if (std::fabs(t[i]) > a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2])
            return false;
    }
    // t is in A's frame, so column j of r turns it into the offset along B's axis j.
    for (u32 j = 0; j < 3; ++j) {
        const f32 distance = std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]);
        if (distance > a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j])
            return false;
    }
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) {
            if (CrossAxisSeparates(t, r, absR, halfExtentsA, halfExtentsB, i, j))
                return false;
        }
    }
    return true;
}

// Each edge adds its share to a vector perpendicular to the polygon, whose length is the area of a
// planar outline. Taking the length drops the sign, so the winding does not matter: a unit square
// in the xy plane sums to z = 1 or -1. One or two points give 0 because their edges cancel.
f32 Math::ComputePolygonArea(const Vector3* points, u32 count)
{
    if (points == nullptr || count == 0)
        return 0.0f;
    Vector3 normal;
    const Vector3* previous = &points[count - 1];
    for (u32 i = 0; i < count; previous = &points[i], ++i) {
        const Vector3& c = points[i];
        const Vector3& p = *previous;
        normal.x += (c.y - p.y) * (p.z + c.z) / 2.0f;
        normal.y += (c.x + p.x) * (c.z - p.z) / 2.0f;
        normal.z += (p.y + c.y) * (c.x - p.x) / 2.0f;
    }
    return normal.GetLength();
}

// One step of Sutherland-Hodgman clipping: keeps the part in front of the plane, in the same
// corner order, and returns false when nothing is left. out is emptied before in is read, so they
// must be different arrays.
bool Math::ClipPolygon(const Plane& plane, const Array<Vector3, MemoryCategory::None>& in,
                       Array<Vector3, MemoryCategory::None>& out)
{
    out.RemoveAll(false, true);
    const u32 count = in.GetCount();
    if (count == 0)
        return false;
    const Vector3 normal = plane.GetNormal();
    // A failed Add (storage that cannot grow) drops that corner and the pass goes on.
    for (u32 i = 0; i < count; ++i) {
        const Vector3& c = in[i];
        const Vector3& p = in[i == 0 ? count - 1 : i - 1];
        const f32 dc = plane.GetDistance(c);
        const f32 dp = plane.GetDistance(p);
        if (dc > 0.0f) {
            // The edge enters the front side, so its crossing point goes in before c. The divisor
            // equals dc - dp, which is above 0 here; dc = 1 and dp = -3 put the point a quarter of
            // the way from c to p.
            if (!(dp > 0.0f))
                out.Add(c + (p - c) * (dc / normal.Dot(c - p)));
            out.Add(c);
        } else if (dp > 0.0f) {
            out.Add(p + (c - p) * (dp / normal.Dot(p - c)));
        }
    }
    return out.GetCount() != 0;
}

} // namespace Corvane::EngineCore
