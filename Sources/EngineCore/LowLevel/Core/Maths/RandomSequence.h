#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// The uniform sequence: Park-Miller minimal standard (multiplier 16807, modulus 2^31 - 1).
// A plain value: each user (the main thread's Math functions, a worker thread) owns its own.
class RandomSequence {
public:
    // Advances and returns the new state.
    u32 NextInt();
    // The new state times 2^-31.
    f32 NextFloat();
    // The seed is taken modulo 2^31 - 1, and 0 becomes 1: every state the recurrence can leave
    // lies in 1 .. 2^31 - 2, and any other (a negative one, or its fixed point 2^31 - 1) would give
    // floats above 1 or the same value forever.
    void SetSeed(u32 seed)
    {
        const u32 reduced = seed % 2147483647u;
        state = reduced == 0 ? 1 : static_cast<i32>(reduced);
    }
    u32 GetSeed() const { return static_cast<u32>(state); }

private:
    i32 state = 1;
};

} // namespace Corvane::EngineCore
