#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"

namespace Corvane::EngineCore {

namespace {
constexpr i32 kMultiplier = 16807;
constexpr i32 kModulus = 2147483647;
// Schrage's decomposition of the modulus: kModulus = kMultiplier * kQuotient + kRemainder.
constexpr i32 kQuotient = 127773;
constexpr i32 kRemainder = 2836;
} // namespace

u32 RandomSequence::NextInt()
{
    if (state > kQuotient) {
        const i32 high = state / kQuotient;
        const i32 low = state - high * kQuotient;
        const i32 t = kMultiplier * low - kRemainder * high;
        state = t > 0 ? t : t + kModulus;
    } else {
        // Small and negative states: the 64-bit product with a truncating (signed) remainder.
        state = static_cast<i32>((static_cast<i64>(kMultiplier) * state) % kModulus);
    }
    return static_cast<u32>(state);
}

f32 RandomSequence::NextFloat()
{
    return static_cast<f32>(NextInt()) * 4.656613e-10f;
}

} // namespace Corvane::EngineCore
