/*
 * Computes repeatable 2D gradient noise from a shuffled index table and a table of unit gradients.
 * Every evaluation first passes through Init, whose once-flag makes one thread fill the tables
 * while others wait. Evaluate2D then finds the lattice cell, hashes its four corners to gradients
 * and blends their contributions, and EvaluateOctaves2D sums that at several scales.
 */
#include "EngineCore/LowLevel/Core/Maths/Noise.h"

#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"

#include <cmath>
#include <mutex>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kTableSize = 4096;
// The tables repeat after kTableSize entries, so a permutation value of up to 4095 plus a cell
// number of up to 255 can index them without wrapping.
constexpr u32 kTableEntries = kTableSize + kTableSize + 2;
// The lattice covers [-4096, +inf) without negative cells; large offsets keep that true.
constexpr f32 kOffset = 4096.0f;

struct NoiseTables {
    i32 permutation[kTableEntries];
    Vector2 gradients[kTableEntries];
};

NoiseTables gTables;
std::once_flag gTablesFilled;

void FillTables()
{
    RandomSequence random; // seed 1: the same tables everywhere
    for (u32 i = 0; i < kTableSize; ++i) {
        gTables.permutation[i] = static_cast<i32>(i);
        // Six numbers are drawn per entry though two are used. The count is part of the sequence:
        // changing it would change every later gradient, the shuffle and so all noise values.
        u32 draws[6];
        for (u32& draw : draws)
            draw = random.NextInt();
        Vector2 g(static_cast<f32>(static_cast<i32>(draws[1] % 8192) - 4096) * (1.0f / 4096.0f),
                  static_cast<f32>(static_cast<i32>(draws[2] % 8192) - 4096) * (1.0f / 4096.0f));
        // The small term keeps the division finite when both components are 0, leaving a zero
        // gradient.
        gTables.gradients[i] = g * (1.0f / std::sqrt(g.x * g.x + g.y * g.y + 1e-10f));
    }
    // Swapping entries keeps each index present exactly once, whatever the draws are.
    for (u32 i = 0; i < kTableSize; ++i) {
        const u32 other = random.NextInt() % kTableSize;
        const i32 kept = gTables.permutation[i];
        gTables.permutation[i] = gTables.permutation[other];
        gTables.permutation[other] = kept;
    }
    for (u32 i = 0; i < kTableSize + 2; ++i) {
        gTables.permutation[kTableSize + i] = gTables.permutation[i];
        gTables.gradients[kTableSize + i] = gTables.gradients[i];
    }
}

// Splits a lattice coordinate into its cell (mod 256) and the fraction within it.
bool SplitCoordinate(f32 value, u32& cell, f32& fraction)
{
    if (!std::isfinite(value))
        return false;
    // kOffset is a multiple of 256, so it does not alter the cell: x = 2.25 arrives as 4098.25 and
    // gives cell 2 with fraction 0.25.
    const f32 whole = std::trunc(value);
    fraction = value - whole;
    // Beyond the i32 range the cell only matters modulo 256, which fmod keeps exactly.
    const f32 reduced = std::fabs(whole) < 2147483648.0f ? whole : std::fmod(whole, 256.0f);
    cell = static_cast<u32>(static_cast<i32>(reduced)) & 255u;
    return true;
}

f32 Lerp(f32 t, f32 p, f32 q)
{
    return (1.0f - t) * p + t * q;
}

f32 Ease(f32 f)
{
    return f * f * (3.0f - 2.0f * f);
}

} // namespace

bool Noise::Init()
{
    std::call_once(gTablesFilled, FillTables);
    return true;
}

f32 Noise::Evaluate2D(f32 x, f32 y)
{
    Init();
    u32 bx0, by0;
    f32 fx, fy;
    if (!SplitCoordinate(x + kOffset, bx0, fx) || !SplitCoordinate(y + kOffset, by0, fy))
        return 0.0f;
    const u32 bx1 = (bx0 + 1) & 255u, by1 = (by0 + 1) & 255u;
    const i32* perm = gTables.permutation;
    const Vector2* grad = gTables.gradients;
    const i32 i = perm[bx0], j = perm[bx1];
    // The corner hash takes the permuted x cell plus the y cell through the permutation again, so
    // neighbouring corners get unrelated gradients.
    const Vector2& g00 = grad[perm[i + by0]];
    const Vector2& g10 = grad[perm[j + by0]];
    const Vector2& g01 = grad[perm[i + by1]];
    const Vector2& g11 = grad[perm[j + by1]];
    // The easing curve has zero slope at 0 and 1, which hides the cell borders; the dot products
    // below still use the unsmoothed fractions.
    const f32 sx = Ease(fx), sy = Ease(fy);
    const f32 a = Lerp(sx, g00.Dot({fx, fy}), g10.Dot({fx - 1.0f, fy}));
    const f32 b = Lerp(sx, g01.Dot({fx, fy - 1.0f}), g11.Dot({fx - 1.0f, fy - 1.0f}));
    return Lerp(sy, a, b);
}

f32 Noise::EvaluateOctaves2D(f32 x, f32 y, f32 scale)
{
    f32 sum = 0.0f;
    // An infinite scale would never halve below 1: it gets one octave like any other.
    do {
        // Dividing by the scale gives finer octaves less weight. Scale 4 sums octaves 4, 2 and 1
        // with weights 1/4, 1/2 and 1; scale 0.5 runs once with weight 2.
        sum += Evaluate2D(scale * x, scale * y) / scale;
        scale *= 0.5f;
    } while (scale >= 1.0f && std::isfinite(scale));
    return sum;
}

} // namespace Corvane::EngineCore
