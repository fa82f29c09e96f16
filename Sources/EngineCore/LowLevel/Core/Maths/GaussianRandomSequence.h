#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// The bell-shaped sequence: three 32-bit xorshift steps whose pair sums are added, giving a
// value in [center - spread, center + spread] that clusters around the centre.
class GaussianRandomSequence {
public:
    f32 Next(f32 center, f32 spread);
    // 0 becomes 1 (xorshift never leaves 0).
    void SetSeed(u32 seed) { state = seed == 0 ? 1 : seed; }
    u32 GetSeed() const { return state; }

private:
    u32 state = 61829450;
};

} // namespace Corvane::EngineCore
