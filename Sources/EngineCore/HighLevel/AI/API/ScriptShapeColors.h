#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Colour bytes of the shape package (material overrides, movie colour keys, curve colours):
// numbers from 0 to 1 become bytes and bytes read back as numbers.
struct ScriptShapeColors {
    static constexpr f32 kByteToUnit = 0.003921569f;

    // Times 255, truncated, limited to 0..255 over the whole number range; NaN gives 0.
    static u32 ChannelByte(f32 value)
    {
        const f32 scaled = value * 255.0f;
        if (!(scaled > 0.0f))
            return 0;
        return scaled >= 255.0f ? 255u : static_cast<u32>(scaled);
    }
    // Clamped to 0..1; NaN gives 0.
    static f32 Clamp01(f32 value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }
    // The byte of a packed colour R << 24 | G << 16 | B << 8 | A at a shift, as a number.
    static f32 UnitOf(u32 color, u32 shift) { return static_cast<f32>((color >> shift) & 0xFFu) * kByteToUnit; }
};

} // namespace Corvane::EngineCore
