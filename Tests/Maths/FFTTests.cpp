/*
 * Checks the forward and inverse Fourier transforms against FFTW and pins down how they treat odd,
 * empty or refused input. Forward tests wrap 16-bit samples in an FFTSampleIter, call Init with a
 * capacity and then Compute, which advances the iterator and leaves bins and output to be read.
 * Inverse tests follow the order Init, SetInput, Transform, Normalize, where Transform needs the
 * two before it. Tolerances against FFTW scale with the largest reference value and the logarithm
 * of the size, because rounding error builds up with the number of passes.
 */
#include "EngineCore/LowLevel/Core/Maths/FFTSampleIter.h"
#include "EngineCore/LowLevel/Core/Maths/FFTransform.h"
#include "EngineCore/LowLevel/Core/Maths/IFFTransform.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Two sines plus a scrambled term from -1000 to 1000 spread energy over the spectrum, and the
// signal is the same on each run. The sum stays within 12000 either way, so the cast to 16 bits
// cannot overflow. At i = 1 the scrambled term is 7919 % 2001 - 1000 = 916.
std::vector<i16> TestSignal(u32 n)
{
    std::vector<i16> samples(n);
    for (u32 i = 0; i < n; ++i)
        samples[i] = static_cast<i16>(8000 * std::sin(i * 0.31) + 3000 * std::cos(i * 1.7) + (i * 7919 % 2001) - 1000);
    return samples;
}

// The result is unscaled, so bin 0 is the plain sum of the samples. std::complex<float> has the
// same layout as fftwf_complex, which permits the casts.
std::vector<std::complex<float>> ReferenceForward(const std::vector<i16>& samples)
{
    const int n = static_cast<int>(samples.size());
    std::vector<std::complex<float>> in(n), out(n);
    for (int i = 0; i < n; ++i)
        in[i] = samples[i];
    // FFTW_ESTIMATE plans without touching the arrays. A measuring plan would overwrite the input,
    // which is already filled in here.
    fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(in.data()),
                                        reinterpret_cast<fftwf_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    return out;
}

// The iterator only points into the vector, so the samples must outlive it. byteLength counts
// bytes, two for each sample.
FFTSampleIter MonoIterator(const std::vector<i16>& samples)
{
    FFTSampleIter it;
    it.data = reinterpret_cast<const u8*>(samples.data());
    it.byteLength = static_cast<u32>(samples.size() * 2);
    it.bytesPerSample = 2;
    return it;
}

float LargestMagnitude(const std::vector<std::complex<float>>& values)
{
    float largest = 0;
    for (const auto& v : values)
        largest = std::max(largest, std::abs(v));
    return largest;
}

} // namespace

TEST(FFTransform, ForwardTransformMatchesFFTW)
{
    // 4096 uses every entry of the shared table; 16384 is finer than its step.
    for (u32 n : {2u, 8u, 256u, 4096u, 16384u}) {
        const std::vector<i16> samples = TestSignal(n);
        const auto reference = ReferenceForward(samples);
        // For n = 4096 the logarithm is 12, which allows 2.4e-5 of the largest bin. The added 1e-3
        // is a floor for small spectra.
        const float tolerance = LargestMagnitude(reference) * 2e-6f * std::log2(float(n)) + 1e-3f;
        FFTransform fft;
        ASSERT_TRUE(fft.Init(44100, n));
        FFTSampleIter it = MonoIterator(samples);
        ASSERT_TRUE(fft.Compute(it, true));
        EXPECT_EQ(fft.GetCount(), n);
        // Compute consumes the whole block and moves the byte position to its end.
        EXPECT_EQ(it.position, n * 2);
        for (u32 k = 0; k < n; ++k) {
            ASSERT_NEAR(fft.GetReal()[k], reference[k].real(), tolerance) << n << " bin " << k;
            ASSERT_NEAR(fft.GetImaginary()[k], reference[k].imag(), tolerance) << n << " bin " << k;
        }
        // With true as second argument the output holds scaled real parts, in the lower half only.
        // Bin 0 is doubled too, unlike in the magnitude output.
        for (u32 k = 0; k < n / 2; ++k)
            EXPECT_FLOAT_EQ(fft.GetOutput()[k], 2.0f * fft.GetReal()[k] / n);
        for (u32 k = n / 2; k < n; ++k)
            EXPECT_EQ(fft.GetOutput()[k], samples[k]); // the copied samples stay
    }
}

TEST(FFTransform, MagnitudeOutput)
{
    const u32 n = 512;
    const std::vector<i16> samples = TestSignal(n);
    const auto reference = ReferenceForward(samples);
    FFTransform fft;
    // The capacity of 1024 is larger than the 512 samples; the scale must follow the block's
    // length, not the capacity.
    ASSERT_TRUE(fft.Init(11025, 1024));
    FFTSampleIter it = MonoIterator(samples);
    ASSERT_TRUE(fft.Compute(it, false));
    // One Newton step of the reciprocal square root estimate is good to about 0.2 %.
    EXPECT_NEAR(fft.GetOutput()[0], std::abs(reference[0]) / n, std::abs(reference[0]) / n * 2e-3f + 1e-3f);
    // A real signal splits each of these bins evenly with its mirror n - k, so the half spectrum
    // is doubled. Bin 0 has no mirror and is divided by n alone.
    for (u32 k = 1; k < n / 2; ++k) {
        const float expected = 2 * std::abs(reference[k]) / n;
        EXPECT_NEAR(fft.GetOutput()[k], expected, expected * 2e-3f + 1e-2f) << k;
    }
}

TEST(FFTransform, SampleFormats)
{
    // Read as signed bytes these are two frames, (1, -1) and (2, -2).
    const u8 stereo8[] = {0x01, 0xFF, 0x02, 0xFE};
    FFTSampleIter it;
    it.data = stereo8;
    it.byteLength = 4;
    it.bytesPerSample = 1;
    it.interleavedStereo = 1;
    EXPECT_EQ(it.GetSample(), 1);
    it.channel = 1;
    EXPECT_EQ(it.GetSample(), -1); // 0xFF is signed
    // position is a byte offset to a frame, and channel 1 adds one sample: byte 2 + 1 holds 0xFE,
    // which is -2.
    it.position = 2;
    EXPECT_EQ(it.GetSample(), -2);
    it.position = 3; // the second channel would lie past the block
    EXPECT_EQ(it.GetSample(), -1);

    const i16 stereo16[] = {1000, -2000};
    it.data = reinterpret_cast<const u8*>(stereo16);
    // byteLength, channel and interleavedStereo keep their values from above, so position 0 reads
    // the second 16-bit sample.
    it.bytesPerSample = 2;
    it.position = 0;
    EXPECT_EQ(it.GetSample(), -2000);
    // Three bytes per sample is not a supported width and gives the same -1 as a missing block.
    it.bytesPerSample = 3;
    EXPECT_EQ(it.GetSample(), -1);
    it.data = nullptr;
    EXPECT_EQ(it.GetSample(), -1);

    // Stereo halves the count and steps over the other channel.
    const i16 frames[] = {1, 100, 2, 200, 3, 300, 4, 400};
    FFTransform fft;
    // A capacity of 4 is enough for these eight values because it counts the samples of one
    // channel. bytesPerSample is left at its default, which has to be 2 for the sum below.
    ASSERT_TRUE(fft.Init(8000, 4));
    FFTSampleIter stereo;
    stereo.data = reinterpret_cast<const u8*>(frames);
    stereo.byteLength = sizeof frames;
    stereo.interleavedStereo = 1;
    stereo.channel = 1;
    ASSERT_TRUE(fft.Compute(stereo, true));
    EXPECT_EQ(fft.GetCount(), 4u);
    EXPECT_EQ(fft.GetReal()[0], 1000.0f); // sum of 100..400
    EXPECT_EQ(stereo.position, sizeof frames);
}

TEST(FFTransform, RefusesWhatItCannotTransform)
{
    FFTransform empty;
    std::vector<i16> samples = TestSignal(16);
    FFTSampleIter it = MonoIterator(samples);
    EXPECT_FALSE(empty.Compute(it, true)); // no arrays

    FFTransform fft;
    ASSERT_TRUE(fft.Init(8000, 8));
    std::vector<i16> eight = TestSignal(8);
    FFTSampleIter small = MonoIterator(eight);
    // This successful run fills the output, so the next check can tell that a refused call leaves
    // it alone.
    ASSERT_TRUE(fft.Compute(small, true));
    std::vector<float> before(fft.GetOutput(), fft.GetOutput() + 8);
    EXPECT_FALSE(fft.Compute(it, true)); // 16 samples for 8 places: nothing touched
    EXPECT_EQ(std::vector<float>(fft.GetOutput(), fft.GetOutput() + 8), before);
    EXPECT_EQ(it.position, 0u);

    std::vector<i16> six = TestSignal(6);
    // Six samples would fit the capacity of 8, so the refusal comes from the length not being a
    // power of two.
    FFTSampleIter notPowerOfTwo = MonoIterator(six);
    EXPECT_FALSE(fft.Compute(notPowerOfTwo, true));

    // An iterator without data is a success with no bins, and the count drops from the earlier 8
    // to 0.
    FFTSampleIter none;
    EXPECT_TRUE(fft.Compute(none, true));
    EXPECT_EQ(fft.GetCount(), 0u);

    // A capacity of 0 is accepted and leaves no arrays, after which Compute refuses samples again.
    EXPECT_TRUE(fft.Init(8000, 0));
    EXPECT_EQ(fft.GetOutput(), nullptr);
    EXPECT_FALSE(fft.Compute(it, true));
}

namespace {

// Our inverse equals FFTW's backward transform with the real part of every odd cell negated.
void ExpectInverseMatchesFFTW(int n)
{
    // Cells are stored row by row, as fftwf_plan_dft_2d expects, so cell i is row * n + column.
    std::vector<std::complex<float>> input(n * n), reference(n * n);
    for (int i = 0; i < n * n; ++i)
        input[i] = {std::sin(i * 0.37f) * 3.0f + (i % 7), std::cos(i * 1.3f) - (i % 5) * 0.5f};
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, reinterpret_cast<fftwf_complex*>(input.data()),
                                        reinterpret_cast<fftwf_complex*>(reference.data()), FFTW_BACKWARD,
                                        FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);

    IFFTransform ifft;
    // An ASSERT here leaves only this helper, so the caller's loop still goes on to the next size.
    ASSERT_TRUE(ifft.Init(n));
    ASSERT_TRUE(ifft.SetInput(reinterpret_cast<const float*>(input.data())));
    ASSERT_TRUE(ifft.Transform());
    // For n = 1 the logarithm is 0 and only the fixed 1e-4 remains.
    const float tolerance = LargestMagnitude(reference) * 1e-5f * std::log2(float(n) * n) + 1e-4f;
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            const int i = row * n + column;
            // Odd means that row + column is odd: for n = 2, cells 1 and 2 are negated while 0 and
            // 3 are not.
            const float sign = ((row + column) & 1) ? -1.0f : 1.0f;
            ASSERT_NEAR(ifft.GetReal()[i], sign * reference[i].real(), tolerance) << n << " cell " << i;
            ASSERT_NEAR(ifft.GetImaginary()[i], reference[i].imag(), tolerance) << n << " cell " << i;
        }
    }
}

} // namespace

TEST(IFFTransform, InverseTransformMatchesFFTW)
{
    for (int n : {1, 2, 4, 16, 128})
        ExpectInverseMatchesFFTW(n);
}

TEST(IFFTransform, InitAndCallOrder)
{
    IFFTransform ifft;
    EXPECT_EQ(ifft.GetSize(), -1);
    EXPECT_EQ(ifft.GetPeak(), -1.0f);
    EXPECT_FALSE(ifft.Transform());
    EXPECT_FALSE(ifft.Normalize(1));
    // 12 is a multiple of four but no power of two; 1 << 20 is a power of two and is refused for
    // its size.
    for (int n : {0, -4, 3, 12, 1 << 20})
        EXPECT_FALSE(ifft.Init(n)) << n;
    EXPECT_FALSE(ifft.SetInput(nullptr));
    ASSERT_TRUE(ifft.Init(8));
    EXPECT_FALSE(ifft.Transform()); // no input yet
    ASSERT_TRUE(ifft.Init(4));      // re-initialising frees the old grid
    EXPECT_EQ(ifft.GetSize(), 4);
}

TEST(IFFTransform, NormalizeKeepsTheLargestPeak)
{
    std::vector<std::complex<float>> input(16 * 16);
    // Cell 17 is row 1, column 1. A single input cell of 2 makes a wave whose real part runs from
    // -2 to 2, so the peak is known.
    input[17] = {2.0f, 0};
    IFFTransform ifft;
    ASSERT_TRUE(ifft.Init(16));
    ASSERT_TRUE(ifft.SetInput(reinterpret_cast<const float*>(input.data())));
    ASSERT_TRUE(ifft.Transform());
    // A range of 0 selects the largest magnitude seen so far and maps [-peak, peak] onto [0, 1].
    ASSERT_TRUE(ifft.Normalize(0));
    EXPECT_FLOAT_EQ(ifft.GetPeak(), 2.0f);
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(ifft.GetReal()[i], 0.0f);
        EXPECT_LE(ifft.GetReal()[i], 1.0f);
    }
    // SetInput is not called again: Transform reads the caller's array anew each time, so that
    // array must stay alive and in place.
    input[17] = {0.5f, 0};
    ASSERT_TRUE(ifft.Transform());
    ASSERT_TRUE(ifft.Normalize(0));
    EXPECT_FLOAT_EQ(ifft.GetPeak(), 2.0f); // the peak only grows
    const float* heights = ifft.GetReal();
    // The peak is still 2, so the new maximum of 0.5 lands at 0.5 + 0.5 / (2 * 2) = 0.625.
    EXPECT_NEAR(*std::max_element(heights, heights + 256), 0.5f + 0.5f / 4, 1e-5f);

    // A given range maps [-range, range] onto [0, 1] and clamps the rest.
    ASSERT_TRUE(ifft.Transform());
    // Normalize rewrites the real grid in place, hence the fresh Transform before it. With range
    // 0.25 the extremes of 0.5 and -0.5 would map to 1.5 and -0.5, and are clamped to 1 and 0.
    ASSERT_TRUE(ifft.Normalize(0.25f));
    EXPECT_EQ(*std::max_element(heights, heights + 256), 1.0f);
    EXPECT_EQ(*std::min_element(heights, heights + 256), 0.0f);
}
