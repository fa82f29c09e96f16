/*
 * Turns a power-of-two block of PCM samples into a spectrum with a radix-2 FFT, done in place on
 * separate real and imaginary arrays. Init sets the capacity and must succeed with a nonzero size
 * before Compute can work. Compute copies the samples in, lets TransformInPlace run the passes and
 * undo the bit-reversed order, then scales the lower half of the bins into the output array. The
 * rotation factors come from one quarter-turn table shared by all instances, or from direct
 * evaluation when a transform is too long for the table's step.
 */
#include "EngineCore/LowLevel/Core/Maths/FFTransform.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Maths/FFTSampleIter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace Corvane::EngineCore {

namespace {

// cos and sin of i*pi/4096 for one quarter turn; the other quarters follow by symmetry.
constexpr u32 kQuarterSteps = 2048;
constexpr u32 kHalfTurnSteps = 2 * kQuarterSteps;
constexpr u32 kFullTurnSteps = 4 * kQuarterSteps;

struct TwiddleTable {
    f32 cosines[kQuarterSteps];
    f32 sines[kQuarterSteps];

    TwiddleTable()
    {
        for (u32 i = 0; i < kQuarterSteps; ++i) {
            const f64 angle = static_cast<f64>(i) * 3.14159265358979323846 / kHalfTurnSteps;
            cosines[i] = static_cast<f32>(std::cos(angle));
            sines[i] = static_cast<f32>(std::sin(angle));
        }
    }
};

const TwiddleTable& GetTwiddleTable()
{
    static const TwiddleTable table; // built once per process, thread-safe
    return table;
}

// cos and sin of 2*pi*k/n for 0 <= k < n/2.
void GetTwiddle(u32 k, u32 n, f32& c, f32& s)
{
    if (n > kFullTurnSteps) {
        // Finer than the table's step: exact values.
        const f64 angle = 2.0 * 3.14159265358979323846 * k / n;
        c = static_cast<f32>(std::cos(angle));
        s = static_cast<f32>(std::sin(angle));
        return;
    }
    const TwiddleTable& table = GetTwiddleTable();
    // k < n/2 keeps step below 4096, so both branches stay within the 2048 entries. With n = 8 and
    // k = 3, step is 3 * 1024 = 3072, which the second branch reads at index 1024: -sin and cos of
    // 45 degrees, the values for 135 degrees.
    const u32 step = k * (kFullTurnSteps / n);
    if (step < kQuarterSteps) {
        c = table.cosines[step];
        s = table.sines[step];
    } else {
        // Second quarter: angle = pi/2 + rest.
        c = -table.sines[step - kQuarterSteps];
        s = table.cosines[step - kQuarterSteps];
    }
}

u32 ReverseBits(u32 value, u32 bits)
{
    u32 result = 0;
    for (u32 i = 0; i < bits; ++i, value >>= 1)
        result = (result << 1) | (value & 1);
    return result;
}

// Magnitude through one Newton step of the reciprocal square root estimate.
f32 FastMagnitude(f32 squared)
{
    // An input of 0 causes no division by zero: the estimate is then large but finite, and the
    // result is about 5e-20 instead of exactly 0.
    u32 bits;
    std::memcpy(&bits, &squared, sizeof bits);
    const u32 estimateBits = 1597463172u - (bits >> 1);
    f32 estimate;
    std::memcpy(&estimate, &estimateBits, sizeof estimate);
    estimate = estimate * (1.5f - 0.5f * squared * estimate * estimate);
    return 1.0f / estimate;
}

f32* AllocateFloats(u32 count)
{
    return static_cast<f32*>(CORVANE_ALLOC(count * static_cast<u32>(sizeof(f32)), MemoryCategory::None));
}

void FreeFloats(f32*& block, u32 count)
{
    // The byte count is handed back with the block, so count must be the one it was allocated
    // with.
    if (block != nullptr)
        Memory::Free(block, count * static_cast<u32>(sizeof(f32)));
    block = nullptr;
}

} // namespace

FFTransform::FFTransform()
{
    GetTwiddleTable();
}

FFTransform::~FFTransform()
{
    Release();
}

void FFTransform::Release()
{
    FreeFloats(output, size);
    FreeFloats(real, size);
    FreeFloats(imaginary, size);
}

bool FFTransform::Init(u32 rate, u32 newSize)
{
    // The old blocks go first, while size still holds the count they were allocated with.
    Release();
    sampleRate = rate;
    size = newSize;
    count = 0;
    if (newSize == 0)
        return true;
    if (newSize > 0xFFFFFFFFu / sizeof(f32)) {
        Log::ErrorF(LogCategory::Sound, "FFTransform: %u samples do not fit in memory", newSize);
        size = 0;
        return false;
    }
    output = AllocateFloats(newSize);
    real = AllocateFloats(newSize);
    imaginary = AllocateFloats(newSize);
    if (output == nullptr || real == nullptr || imaginary == nullptr) {
        Log::ErrorF(LogCategory::Sound, "FFTransform: cannot allocate %u samples", newSize);
        // Frees whichever blocks were obtained, using newSize as their count, so size may be
        // cleared only afterwards.
        Release();
        size = 0;
        return false;
    }
    return true;
}

// Reads from the iterator's current position and leaves it behind the last frame, so another run
// over the same block needs position set back first. A failed check returns before the iterator,
// count or arrays change. An empty iterator succeeds with count 0, provided the arrays exist.
bool FFTransform::Compute(FFTSampleIter& iterator, bool realOutput)
{
    if (output == nullptr || real == nullptr || imaginary == nullptr)
        return false;
    u32 n = 0;
    if (iterator.data != nullptr && iterator.byteLength >= 1 && iterator.bytesPerSample != 0) {
        // 4096 bytes of 16-bit stereo are 2048 samples, hence 1024 frames to transform.
        n = iterator.byteLength / iterator.bytesPerSample;
        if (iterator.interleavedStereo)
            n /= 2;
    }
    if (n > size)
        return false;
    if (n != 0 && !std::has_single_bit(n)) {
        Log::ErrorF(LogCategory::Sound, "FFTransform: %u samples is not a power of two", n);
        return false;
    }
    count = n;
    for (u32 i = 0; i < n; ++i) {
        const f32 sample = iterator.GetSample();
        real[i] = sample;
        // The spectrum later overwrites just the first n/2 entries, so with realOutput the upper
        // half keeps the raw samples.
        if (realOutput)
            output[i] = sample;
        imaginary[i] = 0.0f;
        iterator.position += iterator.bytesPerSample;
        if (iterator.interleavedStereo)
            iterator.position += iterator.bytesPerSample;
    }
    TransformInPlace(n);
    // A real tone is split between bins k and n - k: a cosine of amplitude A has magnitude A * n/2
    // in bin k, and 2/n brings back A. Bin 0 has no such partner, so the magnitude output uses 1/n
    // there.
    const f32 scale = n != 0 ? 2.0f / static_cast<f32>(n) : 0.0f;
    for (u32 k = 0; k < n / 2; ++k) {
        if (realOutput)
            output[k] = scale * real[k];
        else
            output[k] = FastMagnitude(real[k] * real[k] + imaginary[k] * imaginary[k]) * (k == 0 ? scale * 0.5f : scale);
    }
    return true;
}

void FFTransform::TransformInPlace(u32 n)
{
    if (n < 2)
        return;
    // Decimation in frequency: natural order in, bit-reversed order out.
    for (u32 span = n / 2; span >= 1; span /= 2) {
        for (u32 k = 0; k < span; ++k) {
            f32 c, s;
            GetTwiddle(k, 2 * span, c, s);
            // The factor depends on k alone, so it is fetched once for all blocks of 2 * span
            // values. For n = 8 and span 2, k = 1 pairs 1 with 3 and 5 with 7.
            for (u32 a = k; a < n; a += 2 * span) {
                const u32 b = a + span;
                // The differences must be taken before the sums overwrite element a.
                const f32 dr = real[a] - real[b], di = imaginary[a] - imaginary[b];
                real[a] += real[b];
                imaginary[a] += imaginary[b];
                // (dr + i di) * (c - i s): the forward transform's e^(-i angle).
                real[b] = dr * c + di * s;
                imaginary[b] = di * c - dr * s;
            }
        }
    }
    const u32 bits = static_cast<u32>(std::countr_zero(n));
    for (u32 i = 0; i < n; ++i) {
        const u32 j = ReverseBits(i, bits);
        // Each pair is swapped once, as a second swap would undo the first. With 3 bits, 1 trades
        // with 4 and 3 with 6, while 0, 2, 5 and 7 stay.
        if (j > i) {
            std::swap(real[i], real[j]);
            std::swap(imaginary[i], imaginary[j]);
        }
    }
}

} // namespace Corvane::EngineCore
