#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

struct FFTSampleIter;

// The spectrum analyser: a forward radix-2 FFT of PCM samples (a power-of-two count).
class FFTransform {
public:
    FFTransform();
    ~FFTransform();
    FFTransform(const FFTransform&) = delete;
    FFTransform& operator=(const FFTransform&) = delete;

    // Stores the rate and allocates the three arrays of size floats (none for 0); false when
    // they cannot be allocated.
    bool Init(u32 sampleRate, u32 size);
    // Transforms the iterator's samples. realOutput keeps 2*Re(X[k])/n in the output, otherwise
    // the output holds the magnitudes. False when an array is missing, the iterator holds more
    // samples than size, or their count is not a power of two.
    bool Compute(FFTSampleIter& iterator, bool realOutput);

    u32 GetSampleRate() const { return sampleRate; }
    u32 GetCount() const { return count; }
    u32 GetSize() const { return size; }
    const f32* GetOutput() const { return output; }
    const f32* GetReal() const { return real; }
    const f32* GetImaginary() const { return imaginary; }

private:
    void Release();
    void TransformInPlace(u32 n);

    u32 sampleRate = 0;
    u32 count = 0;
    u32 size = 0;
    f32* output = nullptr;
    f32* real = nullptr;
    f32* imaginary = nullptr;
};

} // namespace Corvane::EngineCore
