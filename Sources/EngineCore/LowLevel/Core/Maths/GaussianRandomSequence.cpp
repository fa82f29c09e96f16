#include "EngineCore/LowLevel/Core/Maths/GaussianRandomSequence.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

u32 XorShift(u32 v)
{
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    return v;
}

f64 PairSum(u32 a, u32 b)
{
    return static_cast<f64>(static_cast<i32>(a + b));
}

} // namespace

f32 GaussianRandomSequence::Next(f32 center, f32 spread)
{
    const u32 s0 = state;
    const u32 s1 = XorShift(s0);
    const u32 s2 = XorShift(s1);
    const u32 s3 = XorShift(s2);
    state = s3;
    const f64 sum = PairSum(s0, s1) + PairSum(s1, s2) + PairSum(s2, s3);
    const f32 offset = static_cast<f32>(sum * (1.0 / 2147483647.0)) * spread * 0.33333334f;
    // Float rounding of the scaled sum may step one ulp past the spread: keep the stated bounds.
    const f32 limit = std::fabs(spread);
    return center + std::clamp(offset, -limit, limit);
}

} // namespace Corvane::EngineCore
