#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class SNDStream;

// The voice format players exchange: 4-bit ADPCM in blocks of up to 256 data bytes, each
// block led by a 4-byte header (0x55, step index, predictor as i16 little-endian). The sender
// lifts quiet spectral content to a running noise floor and applies a fixed gain first.
class SNDVoiceCodec {
public:
    static constexpr u8 kHeaderTag = 0x55;
    static constexpr u32 kHeaderSize = 4;
    static constexpr i32 kTargetGain = 43086;
    static constexpr u8 kMaxStepIndex = 88;

    static bool OpenEncoder(SNDStream& stream);
    static bool OpenDecoder(SNDStream& stream);
    static bool Encode(SNDStream& stream);
    static bool Decode(SNDStream& stream);

    // In-place complex FFT of n points stored as 2n interleaved floats; direction +1 forward
    // (kernel e^(+2πi·nk/N)), -1 inverse without the 1/N scaling. n is a power of two.
    static void FFT(f32* values, u32 n, i32 direction);

    // One sample through the coder (both directions share the state update).
    static u8 EncodeSample(i32 sample, i16& predictor, u8& index);
    static i16 DecodeCode(u8 code, i16& predictor, u8& index);

private:
    static bool EncodeLocked(SNDStream& stream);
    static void DecodeLocked(SNDStream& stream);
};

} // namespace Corvane::EngineCore
