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
    // 0 becomes 1.
    void SetSeed(u32 seed) { state = seed == 0 ? 1 : static_cast<i32>(seed); }
    u32 GetSeed() const { return static_cast<u32>(state); }

private:
    i32 state = 1;
};

} // namespace Corvane::EngineCore
