#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// Reads signed PCM samples (8 or 16-bit, mono or interleaved stereo) from a byte block.
struct FFTSampleIter {
    u32 channel = 0; // 1 reads the second channel of interleaved stereo
    const u8* data = nullptr;
    u32 byteLength = 0;
    u32 bytesPerSample = 2;
    u8 interleavedStereo = 0;
    u32 position = 0; // byte offset of the next frame

    // The sample at the current position; -1 without data, for another sample size, or when the
    // sample would lie past the end of the block.
    i16 GetSample() const;
};

} // namespace Corvane::EngineCore
