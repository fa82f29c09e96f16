#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// A periodic modifier: base + amplitude * wave(frequency * time + phase).
struct WaveModifier {
    enum Kind : u8 {
        kWaveTypeConstant = 0,
        kWaveTypeSinus = 1,
        kWaveTypeTriangle = 2,
        kWaveTypeSquare = 3,
        kWaveTypeSawtooth = 4,
        kWaveTypeSawtoothInv = 5,
        kWaveTypeSinusNoise = 6,
    };

    u8 kind = kWaveTypeConstant;
    f32 base = 0.0f;
    f32 amplitude = 0.0f;
    f32 phase = 0.0f;     // in periods
    f32 frequency = 0.0f; // periods per second
};

} // namespace Corvane::EngineCore
