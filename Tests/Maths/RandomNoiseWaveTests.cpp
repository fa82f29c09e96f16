#include "EngineCore/LowLevel/Core/Maths/GaussianRandomSequence.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/Noise.h"
#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Core/Maths/WaveModifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace Corvane::EngineCore;

TEST(Random, ParkMillerSequenceFromItsSeed)
{
    Math::SetRandomSeed(0); // becomes 1
    EXPECT_EQ(Math::GetRandomSeed(), 1u);
    EXPECT_EQ(Math::RandomInt(), 16807u);
    EXPECT_EQ(Math::RandomInt(), 282475249u);
    EXPECT_EQ(Math::RandomInt(), 1622650073u);

    // Seeds the recurrence could never reach (its fixed point 2^31 - 1, and those read as negative
    // states) are taken modulo 2^31 - 1, so every draw stays in (0, 1] and the sequence moves.
    const struct {
        u32 seed;
        u32 state;
    } seeds[] = {{2147483647u, 1u}, {0xFFFFFFFFu, 1u}, {0x80000000u, 1u}, {0xFFFFFFF0u, 2147483633u}};
    for (const auto& s : seeds) {
        Math::SetRandomSeed(s.seed);
        EXPECT_EQ(Math::GetRandomSeed(), s.state) << s.seed;
        const u32 first = Math::RandomInt();
        EXPECT_NE(Math::RandomInt(), first) << s.seed;
        for (int i = 0; i < 1000; ++i) {
            const f32 value = Math::RandomFloat();
            ASSERT_TRUE(value > 0.0f && value <= 1.0f) << s.seed << " draw " << i << ": " << value;
        }
    }
}

TEST(Random, SavedSeedsReplayTheSameDraws)
{
    ASSERT_TRUE(Math::Init());
    for (auto unit : {Math::kSSE, Math::kVFP, Math::kVFPU, Math::kNEON})
        EXPECT_FALSE(Math::IsFastMathUnitAvailable(unit)); // none on this platform
    const u32 uniformSeed = Math::GetRandomSeed(), bellSeed = Math::GetGaussianRandomSeed();
    std::vector<float> first;
    for (int i = 0; i < 50; ++i) {
        first.push_back(Math::RandomFloat());
        first.push_back(Math::GaussianRandom(3, 2));
    }
    Math::SetRandomSeed(uniformSeed);
    Math::SetGaussianRandomSeed(bellSeed);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Math::RandomFloat(), first[2 * i]);
        EXPECT_EQ(Math::GaussianRandom(3, 2), first[2 * i + 1]);
    }
}

TEST(Random, EveryThreadOwnsItsSequences)
{
    Math::SetRandomSeed(1);
    u32 workerFirst = 0;
    std::thread worker([&workerFirst]() {
        Math::SetRandomSeed(99);
        workerFirst = Math::RandomInt();
    });
    worker.join();
    EXPECT_EQ(Math::RandomInt(), 16807u); // untouched by the worker's reseeding
    RandomSequence own;
    own.SetSeed(99);
    EXPECT_EQ(own.NextInt(), workerFirst);
}

TEST(Random, GaussianStaysWithinTheSpreadAndClustersAtTheCentre)
{
    GaussianRandomSequence bell;
    bell.SetSeed(0);
    EXPECT_EQ(bell.GetSeed(), 1u);
    EXPECT_EQ(bell.Next(5, 0), 5.0f);
    int near = 0;
    for (int i = 0; i < 20000; ++i) {
        const float value = bell.Next(10, 4);
        ASSERT_GE(value, 6.0f);
        ASSERT_LE(value, 14.0f);
        near += std::fabs(value - 10) < 2;
    }
    // The sum of three uniform pair sums puts far more than half within half the spread.
    EXPECT_GT(near, 15000);
}

TEST(Random, GaussianFirstValueFromTheDefaultState)
{
    // 61829450 through three xorshift steps: the value is fixed by the algorithm alone.
    GaussianRandomSequence a, b;
    const float first = a.Next(0, 1);
    EXPECT_EQ(b.Next(0, 1), first);
    EXPECT_NE(a.GetSeed(), 61829450u);
    EXPECT_NE(a.Next(0, 1), first);
}

TEST(Noise, ValuesAreFixedAndZeroOnTheLattice)
{
    ASSERT_TRUE(Noise::Init());
    for (float x : {0.0f, 3.0f, -17.0f, 255.0f})
        EXPECT_EQ(Noise::Evaluate2D(x, 7.0f), 0.0f);
    // The tables come from our own generator seeded with 1, the same on every machine.
    // Recorded values: any change to the tables or the interpolation shows here.
    const float samples[][2] = {{0.5f, 0.5f}, {1.25f, -3.7f}, {100.3f, 42.9f}, {-5000.5f, 3.3f}};
    const float expected[] = {0.300726175f, 0.160090625f, -0.390107185f, 0.535653353f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(Noise::Evaluate2D(samples[i][0], samples[i][1]), expected[i]) << i;
    float largest = 0;
    for (int i = 0; i < 1000; ++i)
        largest = std::max(largest, std::fabs(Noise::Evaluate2D(i * 0.37f, i * 0.11f)));
    EXPECT_GT(largest, 0.1f);
    EXPECT_LT(largest, 1.0f);
}

TEST(Noise, OctavesAndNonFiniteInput)
{
    EXPECT_EQ(Noise::EvaluateOctaves2D(0.3f, 0.6f, 0.5f), Noise::Evaluate2D(0.15f, 0.3f) / 0.5f);
    EXPECT_FLOAT_EQ(Noise::EvaluateOctaves2D(0.3f, 0.6f, 4.0f),
                    Noise::Evaluate2D(1.2f, 2.4f) / 4 + Noise::Evaluate2D(0.6f, 1.2f) / 2 + Noise::Evaluate2D(0.3f, 0.6f));
    EXPECT_EQ(Noise::Evaluate2D(INFINITY, 1.0f), 0.0f);
    EXPECT_EQ(Noise::Evaluate2D(NAN, 1.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(Noise::Evaluate2D(3e9f, -3e9f)));
    EXPECT_EQ(Noise::EvaluateOctaves2D(0.3f, 0.6f, INFINITY), 0.0f); // one octave, no endless halving
}

TEST(Wave, EachKindOfWave)
{
    struct Case {
        u8 kind;
        float f; // frequency * time + phase
        float value;
    } cases[] = {
        {WaveModifier::kWaveTypeConstant, 0.3f, 1},
        {WaveModifier::kWaveTypeSinus, 0.25f, 1},
        {WaveModifier::kWaveTypeTriangle, 0.25f, 0},
        {WaveModifier::kWaveTypeTriangle, 0.75f, 0},
        {WaveModifier::kWaveTypeTriangle, 0.5f, 1},
        {WaveModifier::kWaveTypeSquare, 0.49f, 1},
        {WaveModifier::kWaveTypeSquare, 0.5f, -1},
        {WaveModifier::kWaveTypeSawtooth, 2.25f, 0.25f},
        {WaveModifier::kWaveTypeSawtooth, -0.25f, -0.25f}, // the remainder keeps the sign
        {WaveModifier::kWaveTypeSawtoothInv, 0.25f, 0.75f},
        {WaveModifier::kWaveTypeSinusNoise, 0.125f, std::sin(0.785398f) * std::sin(1.570796f) * std::sin(7.853982f)},
        {7, 0.3f, 0},
    };
    for (const Case& c : cases) {
        WaveModifier wave;
        wave.kind = c.kind;
        wave.base = 2;
        wave.amplitude = 3;
        wave.frequency = 0.5f;
        wave.phase = c.f - 1.0f; // at time 2 the argument is c.f
        EXPECT_NEAR(Math::EvaluateWave(wave, 2.0f), 2 + 3 * c.value, 1e-5f) << int(c.kind) << " at " << c.f;
    }
}
