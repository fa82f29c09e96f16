#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// 2D gradient noise on a 256-cell lattice. The permutation and gradient tables are filled once
// per process from our own seeded generator, so every machine gets the same values; after
// that they are only read, by any thread.
class Noise {
public:
    static bool Init();
    // 0 at lattice points; 0 for non-finite coordinates.
    static f32 Evaluate2D(f32 x, f32 y);
    // Sum of octaves from scale down to 1, halving each time; at least one octave.
    static f32 EvaluateOctaves2D(f32 x, f32 y, f32 scale);
};

} // namespace Corvane::EngineCore
