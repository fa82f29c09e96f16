#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// Two-dimensional inverse FFT (radix 2, no 1/N^2 scaling) of an N x N grid of complex values,
// with the spectrum centred on the grid. The result is the real part buffer.
class IFFTransform {
public:
    IFFTransform() = default;
    ~IFFTransform();
    IFFTransform(const IFFTransform&) = delete;
    IFFTransform& operator=(const IFFTransform&) = delete;

    // n must be a power of two; frees the old buffers and allocates the new ones.
    bool Init(i32 n);
    // N x N complex values, each a (real, imaginary) pair of floats, row after row; not owned.
    bool SetInput(const f32* complexValues);
    // False before Init or without input.
    bool Transform();
    // Maps the real parts into [0, 1]; range 0 uses the largest magnitude seen so far.
    bool Normalize(f32 range);

    i32 GetSize() const { return size; }
    f32 GetPeak() const { return peak; }
    const f32* GetReal() const { return real; }
    const f32* GetImaginary() const { return imaginary; }

private:
    void Release();
    void CopyInputBitReversed();
    void RunPasses();
    void Transpose();

    const f32* input = nullptr;
    f32* real = nullptr;
    f32* imaginary = nullptr;
    // One block: the twiddle factors of every pass from the half-angle recurrence (n - 1
    // (cos, sin) pairs, room for n) followed by the n-entry bit-reversal table.
    void* tables = nullptr;
    const f32* twiddles = nullptr;
    const u32* reversed = nullptr;
    i32 size = -1;
    f32 peak = -1.0f;
};

} // namespace Corvane::EngineCore
