#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Single-precision float, the engine's only real type.
using f32 = float;
using f64 = double;

inline constexpr f32 kPi = 3.14159265f;
inline constexpr f32 kTwoPi = 6.2831855f;
inline constexpr f32 kHalfPi = 1.5707964f;
// The largest finite float, used as "no hit" distance.
inline constexpr f32 kMaxFloat = 3.4028235e38f;

} // namespace Corvane::EngineCore
