// The math package's bodies on plain values: easing curves, rounding, random sequences,
// cubic curves, ray tests and vectors, against values worked out by hand.
#include "MathAndStringFrame.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"

#include <gtest/gtest.h>

using namespace MathAndStringFrame;
using M = Corvane::EngineCore::AIScriptAPI_Math;

namespace {

// A result that is not a number becomes NAN rather than being skipped, so the list keeps the
// body's result count and the size check in ExpectVector still means something.
std::vector<f32> Numbers(Body body, std::vector<Value> arguments)
{
    std::vector<f32> numbers;
    for (const Value& result : Call(body, std::move(arguments)))
        numbers.push_back(result.kind == ScriptFrame::kNumber ? result.number : NAN);
    return numbers;
}

// The ray tests report a miss as three nils. The size check also turns away an empty list, which
// the loop alone would pass.
bool AllNil(const std::vector<Value>& results)
{
    for (const Value& result : results)
        if (result.kind != ScriptFrame::kNil)
            return false;
    return results.size() == 3;
}

void ExpectVector(const std::vector<f32>& got, f32 x, f32 y, f32 z, const char* what)
{
    // The assertion leaves this helper at once when the count is wrong, so the indexing below
    // stays within the list. The calling test itself goes on.
    ASSERT_EQ(got.size(), 3u) << what;
    EXPECT_NEAR(got[0], x, 1e-4f) << what;
    EXPECT_NEAR(got[1], y, 1e-4f) << what;
    EXPECT_NEAR(got[2], z, 1e-4f) << what;
}

// Every curve at 0, 0.5 and 1 from 0 to 1.
TEST(MathPackage, EveryEasingCurveAtItsEndsAndMiddle)
{
    struct Curve {
        int kind;
        f32 atStart, atMiddle, atEnd;
    };
    // After linear kind 0 the kinds come in threes: ease in, ease out, and both. At the middle,
    // the powers give 0.5^2 = 0.25 for kind 1, 0.5^3 = 0.125 for kind 4, and so on to 0.5^5 for
    // kind 10; the ease-out twin is one minus that. Kind 13 is 1 - cos 45 degrees and kind 19 is 1
    // - sqrt(0.75). Kinds 16 to 18 are exponential and do not quite reach their ends: 2^-10 =
    // 1/1024 remains, halved to 1/2048 when both ends are eased.
    const Curve curves[] = {
        {0, 0.0f, 0.5f, 1.0f},          {1, 0.0f, 0.25f, 1.0f},         {2, 0.0f, 0.75f, 1.0f},
        {3, 0.0f, 0.5f, 1.0f},          {4, 0.0f, 0.125f, 1.0f},        {5, 0.0f, 0.875f, 1.0f},
        {6, 0.0f, 0.5f, 1.0f},          {7, 0.0f, 0.0625f, 1.0f},       {8, 0.0f, 0.9375f, 1.0f},
        {9, 0.0f, 0.5f, 1.0f},          {10, 0.0f, 0.03125f, 1.0f},     {11, 0.0f, 0.96875f, 1.0f},
        {12, 0.0f, 0.5f, 1.0f},         {13, 0.0f, 0.29289323f, 1.0f},  {14, 0.0f, 0.70710677f, 1.0f},
        {15, 0.0f, 0.5f, 1.0f},         {16, 1.0f / 1024, 0.03125f, 1.0f},
        {17, 0.0f, 0.96875f, 1.0f - 1.0f / 1024},                       {18, 1.0f / 2048, 0.5f, 1.0f - 1.0f / 2048},
        {19, 0.0f, 0.13397461f, 1.0f},  {20, 0.0f, 0.8660254f, 1.0f},   {21, 0.0f, 0.5f, 1.0f},
    };
    for (const Curve& c : curves) {
        const f32 kind = static_cast<f32>(c.kind);
        EXPECT_FLOAT_EQ(Number(&M::Interpolate, {N(0), N(1), N(0), N(kind)}), c.atStart) << c.kind;
        EXPECT_FLOAT_EQ(Number(&M::Interpolate, {N(0), N(1), N(0.5f), N(kind)}), c.atMiddle) << c.kind;
        EXPECT_FLOAT_EQ(Number(&M::Interpolate, {N(0), N(1), N(1), N(kind)}), c.atEnd) << c.kind;
        // With equal ends the result must be exactly 7, hence EXPECT_EQ and not the tolerant
        // comparison; any rounding in the curve would show.
        EXPECT_EQ(Number(&M::Interpolate, {N(7), N(7), N(0.3f), N(kind)}), 7.0f) << c.kind << ": no span";
    }
}

TEST(MathPackage, InterpolationArguments)
{
    struct Case {
        std::vector<Value> arguments;
        f32 expected;
    };
    // The arguments are start, end, factor and kind. The kind is truncated, so 2.9 selects kind 2,
    // which gives 0.75 at the middle, and 0.7 selects linear kind 0. A kind of 21.5 selects 21,
    // whose first half at 0.25 is (1 - sqrt(1 - 0.5^2)) / 2. In the last row the span is 32 and
    // kind 10 gives 1/32 at the middle, so the result is 10 + 1 = 11.
    const Case cases[] = {
        {{N(10), N(20), N(0.5f)}, 15.0f},              // three arguments: linear
        {{N(10), N(20), N(2), N(1)}, 20.0f},           // factor clamped
        {{N(10), N(20), N(-1), N(1)}, 10.0f},
        {{N(10), N(20), N(NAN), N(1)}, 10.0f},         // NaN factor reads as 0
        {{N(0), N(1), N(0.5f), N(99)}, 0.5f},          // unknown kinds are linear
        {{N(0), N(1), N(0.5f), N(22)}, 0.5f},
        {{N(0), N(1), N(0.5f), N(-3)}, 0.5f},
        {{N(0), N(1), N(0.5f), N(0.7f)}, 0.5f},
        {{N(0), N(1), N(0.5f), N(1e30f)}, 0.5f},       // saturates, no out-of-range cast
        {{N(0), N(1), N(0.5f), N(2.9f)}, 0.75f},       // truncated: kEaseOutQuad
        {{N(0), N(1), N(0.25f), N(21.5f)}, (1.0f - std::sqrt(0.75f)) / 2.0f},
        {{N(10), N(42), N(0.5f), N(10)}, 11.0f},       // src + d/32
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Number(&M::Interpolate, c.arguments), c.expected);
}

TEST(MathPackage, PowerOfTwoRounding)
{
    // Ties go to the lower power: 3 gives 2, 6 gives 4 and 12 gives 8, while 7 and 13 go up. 1.9
    // gives 1 although 2 is nearer, because the fraction does not count. Anything below 1, and
    // NaN, gives 2. The largest result is 2^31.
    const std::pair<f32, f32> cases[] = {
        {0.0f, 2.0f},   {-5.0f, 2.0f},  {NAN, 2.0f},    {0.5f, 2.0f},   {1.0f, 1.0f},   {1.9f, 1.0f},
        {2.0f, 2.0f},   {3.0f, 2.0f},   {5.0f, 4.0f},   {6.0f, 4.0f},   {7.0f, 8.0f},   {12.0f, 8.0f},
        {13.0f, 16.0f}, {100.0f, 128.0f},
        {2147483648.0f, 2147483648.0f}, // 2^31 itself
        {3e9f, 2147483648.0f},          // above 2^31: there is no larger 32-bit power
        {4294967296.0f, 2147483648.0f}, {1e30f, 2147483648.0f}, {INFINITY, 2147483648.0f},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Number(&M::RoundToNearestPowerOfTwo, {N(value)}), expected) << value;
}

TEST(MathPackage, ScalarFunctions)
{
    struct Case {
        Body body;
        std::vector<Value> arguments;
        f32 expected;
        const char* what;
    };
    // Trunc cuts toward zero at the given decimal, so -1.27 becomes -1.2. RoundToNearestInteger
    // sends a half toward minus infinity: 2.5 gives 2 and -2.5 gives -3. Mod takes the sign of the
    // dividend and gives 0 for a zero divisor. Clamp applies its maximum last, so 5 with minimum
    // 10 and maximum 0 ends at 0. Angles are in degrees both ways. The logarithms give minus
    // infinity for zero and for negative input, where the C functions would give NaN for the
    // latter.
    const Case cases[] = {
        {&M::Trunc, {N(-1.27f), N(1)}, -1.2f, "trunc -1.27, 1"},
        {&M::Trunc, {N(1.27f), N(1)}, 1.2f, "trunc 1.27, 1"},
        {&M::Trunc, {N(-3.99f), N(0)}, -3.0f, "trunc -3.99, 0"},
        {&M::Trunc, {N(2.5f), N(-1)}, 2.0f, "negative decimals read as 0"},
        {&M::Trunc, {N(3.14159f), N(2)}, 3.14f, "trunc 3.14159, 2"},
        {&M::RoundToNearestInteger, {N(2.5f)}, 2.0f, "halves go down"},
        {&M::RoundToNearestInteger, {N(-2.5f)}, -3.0f, "halves go down"},
        {&M::RoundToNearestInteger, {N(0.51f)}, 1.0f, "0.51"},
        {&M::RoundToNearestInteger, {N(-0.5f)}, -1.0f, "-0.5"},
        {&M::Mod, {N(7), N(0)}, 0.0f, "mod by 0"},
        {&M::Mod, {N(-7), N(3)}, -1.0f, "mod -7, 3"},
        {&M::Mod, {N(7), N(-3)}, 1.0f, "mod 7, -3"},
        {&M::Log, {N(0)}, -INFINITY, "log 0"},
        {&M::Log, {N(-1)}, -INFINITY, "log -1"},
        {&M::Log10, {N(1000)}, 3.0f, "log10 1000"},
        {&M::Log10, {N(-5)}, -INFINITY, "log10 -5"},
        {&M::Clamp, {N(5), N(10), N(0)}, 0.0f, "min above max gives max"},
        {&M::Clamp, {N(NAN), N(1), N(2)}, 1.0f, "a NaN operand yields the other"},
        {&M::Min, {N(NAN), N(3)}, 3.0f, "min NaN"},
        {&M::Max, {N(2), N(3)}, 3.0f, "max"},
        {&M::Sin, {N(90)}, 1.0f, "sin 90"},
        {&M::Cos, {N(180)}, -1.0f, "cos 180"},
        {&M::Atan2, {N(1), N(0)}, 90.0f, "atan2 1, 0"},
        {&M::Atan2, {N(0), N(-1)}, 180.0f, "atan2 0, -1"},
        {&M::Asin, {N(1)}, 90.0f, "asin 1"},
        {&M::Abs, {N(-0.0f)}, 0.0f, "abs"},
        {&M::Pow, {N(2), N(10)}, 1024.0f, "pow"},
        {&M::Floor, {N(-1.5f)}, -2.0f, "floor"},
        {&M::Ceil, {N(-1.5f)}, -1.0f, "ceil"},
        {&M::Sqrt, {S("16")}, 4.0f, "a numeric text is a number"},
        {&M::Sqrt, {B(true)}, 0.0f, "anything else reads as 0"},
        {&M::Sqrt, {}, 0.0f, "a missing argument reads as 0"},
    };
    // The tolerant comparison accepts equal infinities, so the logarithm rows work here. NaN
    // equals nothing, so results that must be NaN are checked separately below.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Number(c.body, c.arguments), c.expected) << c.what;
    // Input outside the domain is passed through as NaN here. Log turns negative numbers into
    // minus infinity but still lets a NaN argument come out as NaN.
    EXPECT_TRUE(std::isnan(Number(&M::Acos, {N(2)})));
    EXPECT_TRUE(std::isnan(Number(&M::Sqrt, {N(-1)})));
    EXPECT_TRUE(std::isnan(Number(&M::Log, {N(NAN)})));
}

TEST(MathPackage, RandomSequences)
{
    // The generator state belongs to the Math class and is shared with the bodies, so an unchanged
    // seed shows that no number was drawn. The second span is about 4.8e-7, the distance between
    // neighbouring floats near 5.
    const u32 before = Math::GetRandomSeed();
    EXPECT_EQ(Number(&M::Random, {N(5), N(5)}), 5.0f);
    EXPECT_EQ(Number(&M::Random, {N(5), N(5.0000005f)}), 5.0f);
    EXPECT_EQ(Math::GetRandomSeed(), before) << "a span below 1e-6 draws nothing";

    // The same seed must replay the same five draws bit for bit, hence the exact comparison. Both
    // bounds are allowed as results.
    Call(&M::ResetRandomSeed, {N(42)});
    std::vector<f32> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Number(&M::Random, {N(-3), N(3)}));
    Call(&M::ResetRandomSeed, {N(42)});
    for (int i = 0; i < 5; ++i) {
        const f32 again = Number(&M::Random, {N(-3), N(3)});
        EXPECT_EQ(again, first[static_cast<size_t>(i)]);
        EXPECT_GE(again, -3.0f);
        EXPECT_LE(again, 3.0f);
    }
    // One draw after each reset is enough to compare the two seeds, since the draw depends on the
    // state that the reset left.
    Call(&M::ResetRandomSeed, {N(0)});
    const f32 fromZero = Number(&M::Random, {N(0), N(1)});
    Call(&M::ResetRandomSeed, {N(1)});
    EXPECT_EQ(Number(&M::Random, {N(0), N(1)}), fromZero) << "a seed of 0 is a seed of 1";
    // This reset and the next need only return; the seed of -1 replaces their state before
    // anything is drawn.
    Call(&M::ResetRandomSeed, {N(1e30f)}); // saturates
    Call(&M::ResetRandomSeed, {N(NAN)});
    // A negative seed used to leave a negative state, whose draws all fell outside the span.
    Call(&M::ResetRandomSeed, {N(-1)});
    // The assertion stops at the first draw outside the span, so a bad state gives one message
    // with its draw number instead of a hundred.
    for (int i = 0; i < 100; ++i) {
        const f32 value = Number(&M::Random, {N(0), N(1)});
        ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << "draw " << i << ": " << value;
    }

    // The second argument bounds the distance from the centre: with 10 and 2 each draw has to stay
    // within 8 to 12, without the unbounded tails of a true normal distribution.
    for (int i = 0; i < 100; ++i) {
        const f32 bell = Number(&M::GaussianRandom, {N(10), N(2)});
        EXPECT_GE(bell, 8.0f);
        EXPECT_LE(bell, 12.0f);
    }
}

TEST(MathPackage, CubicCurves)
{
    // Evenly spaced control values make the Bezier curve a straight line, so 0.5 gives 1.5. A
    // parameter of 2 is clamped to 1 and gives the last control value.
    EXPECT_FLOAT_EQ(Number(&M::EvaluateBezier, {N(0), N(1), N(2), N(3), N(0.5f)}), 1.5f);
    EXPECT_FLOAT_EQ(Number(&M::EvaluateBezier, {N(0), N(1), N(2), N(3), N(2)}), 3.0f);
    // By the Bernstein weights at 0.25: 0.421875 * 1 + 0.140625 * 5 + 0.015625 * 3 = 1.171875.
    EXPECT_FLOAT_EQ(Number(&M::EvaluateBezier, {N(0), N(1), N(5), N(3), N(0.25f)}), 1.171875f);
    // Catmull-Rom runs from the second control value to the third, so 0 gives 1 and 1 gives 2. In
    // the third check only the third value is non-zero, which shows its weight of 9/16 at the
    // middle.
    EXPECT_FLOAT_EQ(Number(&M::EvaluateCatmullRom, {N(0), N(1), N(2), N(3), N(0)}), 1.0f);
    EXPECT_FLOAT_EQ(Number(&M::EvaluateCatmullRom, {N(0), N(1), N(2), N(3), N(1)}), 2.0f);
    EXPECT_FLOAT_EQ(Number(&M::EvaluateCatmullRom, {N(0), N(0), N(1), N(0), N(0.5f)}), 0.5625f);
    // The four B-spline weights sum to 1, so equal control values must give that same value at
    // every parameter.
    for (const f32 t : {0.0f, 0.3f, 1.0f})
        EXPECT_FLOAT_EQ(Number(&M::EvaluateBSpline, {N(1), N(1), N(1), N(1), N(t)}), 1.0f) << t;
    // A lone 6 in third place shows its weight: 1/6 at parameter 0 gives 1, and 4/6 at parameter 1
    // gives 4. A NaN parameter gives the same as 0.
    EXPECT_FLOAT_EQ(Number(&M::EvaluateBSpline, {N(0), N(0), N(6), N(0), N(0)}), 1.0f);
    EXPECT_FLOAT_EQ(Number(&M::EvaluateBSpline, {N(0), N(0), N(6), N(0), N(1)}), 4.0f);
    EXPECT_FLOAT_EQ(Number(&M::EvaluateBSpline, {N(0), N(0), N(6), N(0), N(NAN)}), 1.0f);
}

TEST(MathPackage, RayTests)
{
    // Ray from (0, 0, 0) along +z.
    ExpectVector(Numbers(&M::ComputeRayPlaneIntersection, {N(0), N(0), N(0), N(0), N(0), N(1), N(10), N(0), N(0), N(2), N(-10)}),
                 0, 0, 5, "plane normalised first");
    // The arguments are start, direction, length, then the plane's normal and offset. The plane 2z
    // - 10 = 0 lies at z = 5, which a length of 10 reaches and a length of 4 does not.
    EXPECT_TRUE(AllNil(Call(&M::ComputeRayPlaneIntersection,
                            {N(0), N(0), N(0), N(0), N(0), N(1), N(4), N(0), N(0), N(2), N(-10)})))
        << "the plane lies beyond the end";
    ExpectVector(Numbers(&M::ComputeRayPlaneIntersection, {N(0), N(10), N(0), N(0), N(-1), N(0), N(20), N(0), N(1), N(0), N(0)}),
                 0, 0, 0, "plane from above");
    // The plane is y = 0 and the start is at y = 10, so a ray pointing up would meet it only at a
    // negative distance.
    EXPECT_TRUE(AllNil(Call(&M::ComputeRayPlaneIntersection,
                            {N(0), N(10), N(0), N(0), N(1), N(0), N(20), N(0), N(1), N(0), N(0)})))
        << "the plane lies behind";
    EXPECT_TRUE(AllNil(Call(&M::ComputeRayPlaneIntersection,
                            {N(0), N(10), N(0), N(1), N(0), N(0), N(20), N(0), N(1), N(0), N(0)})))
        << "parallel";
    // A zero normal has no length to divide by when the plane is normalised, so it has to end as a
    // miss and not as NaN results.
    EXPECT_TRUE(AllNil(Call(&M::ComputeRayPlaneIntersection,
                            {N(0), N(10), N(0), N(0), N(-1), N(0), N(20), N(0), N(0), N(0), N(0)})))
        << "a zero normal meets nothing";

    // A direction of length 2 doubles the segment.
    ExpectVector(Numbers(&M::ComputeRaySphereIntersection, {N(0), N(0), N(0), N(2), N(0), N(0), N(10), N(15), N(0), N(0), N(1)}),
                 14, 0, 0, "sphere");
    ExpectVector(Numbers(&M::ComputeRaySphereIntersection, {N(1), N(2), N(3), N(1), N(0), N(0), N(1), N(1), N(2), N(3), N(5)}),
                 1, 2, 3, "a start inside the sphere is the hit");
    // With a unit direction the segment ends at x = 10, short of the sphere's near side at 15 - 1
    // = 14. Above, a direction of length 2 reaches 20 and hits.
    EXPECT_TRUE(AllNil(Call(&M::ComputeRaySphereIntersection,
                            {N(0), N(0), N(0), N(1), N(0), N(0), N(10), N(15), N(0), N(0), N(1)})))
        << "too short";

    // The last six arguments are the box's minimum and maximum corners. From x = -5 the ray enters
    // the unit box at x = 0, after 5 of its 10 units.
    ExpectVector(Numbers(&M::ComputeRayAABoxIntersection,
                         {N(-5), N(0.5f), N(0.5f), N(1), N(0), N(0), N(10), N(0), N(0), N(0), N(1), N(1), N(1)}),
                 0, 0.5f, 0.5f, "box entry");
    ExpectVector(Numbers(&M::ComputeRayAABoxIntersection,
                         {N(0.5f), N(0.5f), N(0.5f), N(1), N(0), N(0), N(10), N(0), N(0), N(0), N(1), N(1), N(1)}),
                 0.5f, 0.5f, 0.5f, "a start inside the box is the hit");
    // The ray runs along x at y = 3, outside the box's range of 0 to 1, so no length would make it
    // hit.
    EXPECT_TRUE(AllNil(Call(&M::ComputeRayAABoxIntersection,
                            {N(-5), N(3), N(0.5f), N(1), N(0), N(0), N(10), N(0), N(0), N(0), N(1), N(1), N(1)})))
        << "box missed";
}

TEST(MathPackage, Vectors)
{
    ExpectVector(Numbers(&M::VectorAdd, {N(1), N(2), N(3), N(4), N(5), N(6)}), 5, 7, 9, "add");
    ExpectVector(Numbers(&M::VectorSubtract, {N(1), N(2), N(3), N(4), N(5), N(6)}), -3, -3, -3, "subtract");
    EXPECT_EQ(Number(&M::VectorDotProduct, {N(1), N(2), N(3), N(4), N(5), N(6)}), 32.0f);
    ExpectVector(Numbers(&M::VectorCrossProduct, {N(1), N(0), N(0), N(0), N(1), N(0)}), 0, 0, 1, "cross");
    // A zero vector has no direction; dividing by its length would give NaN, so it must come back
    // unchanged.
    ExpectVector(Numbers(&M::VectorNormalize, {N(0), N(0), N(0)}), 0, 0, 0, "zero stays zero");
    ExpectVector(Numbers(&M::VectorNormalize, {N(0), N(3), N(4)}), 0, 0.6f, 0.8f, "normalize");
    EXPECT_EQ(Number(&M::VectorLength, {N(0), N(3), N(4)}), 5.0f);
    ExpectVector(Numbers(&M::VectorScale, {N(1), N(-2), N(3), N(2)}), 2, -4, 6, "scale");
    // The factor is not clamped here, unlike in Interpolate: a factor of 2 gives 1 + 1 * 2, 1 + 2
    // * 2 and 1 + 3 * 2.
    ExpectVector(Numbers(&M::VectorInterpolate, {N(1), N(1), N(1), N(2), N(3), N(4), N(2)}), 3, 5, 7, "extrapolates");
    // Reflection is v - 2(v.n)n: the dot product of (1, -1, 0) with the normal (0, 1, 0) is -1, so
    // 2 is added to y.
    ExpectVector(Numbers(&M::VectorReflect, {N(1), N(-1), N(0), N(0), N(1), N(0)}), 1, 1, 0, "reflect");
    // The vector has length 5, so a length of 10 doubles each component.
    ExpectVector(Numbers(&M::VectorSetLength, {N(3), N(4), N(0), N(10)}), 6, 8, 0, "set length");
    ExpectVector(Numbers(&M::VectorSetLength, {N(0), N(0), N(0), N(5)}), 0, 0, 0, "zero stays zero");
}

} // namespace
