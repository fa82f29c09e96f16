/*
 * Checks the engine's quaternion against glm, against the rotation matrix and against hand-built
 * values. The components and the product match glm's, but Turn computes conj(q) * v * q, so a
 * vector turns the opposite way and a * b applies a first. kSamples feeds the product, turning,
 * axes and compression tests; QX, QY and QZ build the expected Euler products. The rest covers the
 * two compressed forms and inputs such as zero length, NaN and values out of range.
 */
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"

#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "MathsTestHelpers.h"

#include <cmath>

using namespace Corvane::EngineCore;
using namespace Corvane::EngineCore::Testing;

namespace {

// Order matters: the turn test takes entries 1 and 2 by index as its pair of general rotations.
const Quaternion kSamples[] = {
    {0, 0, 0, 1},
    AxisAngle({1, 2, 3}, 0.8f),
    AxisAngle({-1, 0.5f, 0.2f}, 2.9f),
    AxisAngle({1, 0, 0}, 3.14159265f), // half turns exercise every branch of SetFromAxes
    AxisAngle({0, 1, 0}, 3.14159265f),
    AxisAngle({0, 0, 1}, 3.14159265f),
    AxisAngle({0.3f, -0.9f, 0.1f}, -1.2f),
};

// The sine and cosine of the half angle are written out here and in QY and QZ, so the Euler
// expectations do not depend on AxisAngle.
Quaternion QX(float a)
{
    return {std::sin(a / 2), 0, 0, std::cos(a / 2)};
}
Quaternion QY(float a)
{
    return {0, std::sin(a / 2), 0, std::cos(a / 2)};
}
Quaternion QZ(float a)
{
    return {0, 0, std::sin(a / 2), std::cos(a / 2)};
}

} // namespace

TEST(Quaternion, ProductIsTheHamiltonProductOfGlm)
{
    for (const Quaternion& a : kSamples) {
        for (const Quaternion& b : kSamples) {
            // Components are compared one by one, so a product with every sign flipped fails even
            // though it is the same rotation.
            const glm::quat expected = ToGlm(a) * ToGlm(b);
            const Quaternion actual = a * b;
            EXPECT_NEAR(actual.x, expected.x, 1e-6f);
            EXPECT_NEAR(actual.y, expected.y, 1e-6f);
            EXPECT_NEAR(actual.z, expected.z, 1e-6f);
            EXPECT_NEAR(actual.w, expected.w, 1e-6f);
        }
    }
}

TEST(Quaternion, TurnIsConjugateTimesVectorTimesQuaternion)
{
    const Vector3 v(0.5f, -2, 1.25f);
    for (const Quaternion& q : kSamples) {
        // Same as the row vector through the rotation matrix, and as glm turning by the conjugate.
        Matrix44 m;
        m.SetRotationTranslation({0, 0, 0}, q);
        ExpectVectorNear(q.Turn(v), m.TransformVector(v), 1e-5f);
        ExpectNearGlm(q.Turn(v), glm::conjugate(ToGlm(q)) * ToGlm(v), 1e-5f);
        ExpectVectorNear(q.TurnBack(q.Turn(v)), v, 1e-5f);
    }
    // a*b turns by a first, then by b.
    const Quaternion a = kSamples[1], b = kSamples[2];
    // conj(a*b) * v * (a*b) equals conj(b) * (conj(a) * v * a) * b, which puts a innermost.
    ExpectVectorNear((a * b).Turn(v), b.Turn(a.Turn(v)), 1e-5f);
    // A non-unit quaternion scales by its squared length, exactly as the product would.
    ExpectVectorNear((a * 2.0f).Turn(v), a.Turn(v) * 4.0f, 1e-4f);
}

TEST(Quaternion, AxisAngle)
{
    // Turns by -angle in the right-handed sense: +90 degrees about Z takes X to -Y.
    ExpectVectorNear(AxisAngle({0, 0, 1}, 1.5707964f).Turn({1, 0, 0}), {0, -1, 0}, 1e-6f);
    // An axis of length 2 gives the same rotation as a unit axis, so its length does not scale the
    // angle.
    ExpectSameRotation(AxisAngle({0, 0, 2}, 1.0f), AxisAngle({0, 0, 1}, 1.0f), 1e-7f);
    const glm::quat expected = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    // The stored components equal glm's; the opposite sense seen above comes from how Turn applies
    // them.
    ExpectSameRotation(AxisAngle({1, 2, 3}, 0.7f), {expected.x, expected.y, expected.z, expected.w}, 1e-6f);
    EXPECT_EQ(AxisAngle({0, 0, 0}, 1.0f), Quaternion(0, 0, 0, 1));
    // An axis of length 0.0005 counts as zero and gives the identity, since it is too short to
    // define a direction.
    EXPECT_EQ(AxisAngle({0, 0.0005f, 0}, 1.0f), Quaternion(0, 0, 0, 1));
}

TEST(Quaternion, FromAxesInvertsTheRotationMatrix)
{
    for (const Quaternion& q : kSamples) {
        Matrix44 m;
        m.SetRotationTranslation({0, 0, 0}, q);
        Quaternion back;
        // The rows of the matrix are the turned axes, so feeding them back must recover q up to
        // its sign.
        back.SetFromAxes(m.GetRow(0), m.GetRow(1), m.GetRow(2));
        ExpectSameRotation(back, q, 1e-5f);
    }
}

TEST(Quaternion, EulerAnglesAndYawPitchRoll)
{
    Quaternion q;
    q.SetEulerAngles(0.3f, -0.7f, 1.1f);
    // As a turn, this goes about Y first, then Z, then X. The arguments are still passed as X, Y,
    // Z.
    ExpectSameRotation(q, QY(-0.7f) * QZ(1.1f) * QX(0.3f), 1e-6f);
    Vector3 angles;
    EXPECT_TRUE(q.GetEulerAngles(angles));
    ExpectVectorNear(angles, {0.3f, -0.7f, 1.1f}, 1e-5f);

    // At the pole only the sum of the X and Y angles survives.
    q.SetEulerAngles(0.2f, 0.5f, 1.5707964f);
    EXPECT_TRUE(q.GetEulerAngles(angles));
    ExpectVectorNear(angles, {0, 0.7f, 1.5707964f}, 1e-5f);
    q.SetEulerAngles(0.2f, 0.5f, -1.5707964f);
    EXPECT_TRUE(q.GetEulerAngles(angles));
    EXPECT_NEAR(angles.z, -1.5707964f, 1e-6f);
    EXPECT_EQ(angles.x, 0.0f);

    q.SetYawPitchRoll(0.4f, -0.3f, 1.2f);
    // The roll about Z acts first, then the pitch about X, then the yaw about Y.
    ExpectSameRotation(q, QZ(1.2f) * QX(-0.3f) * QY(0.4f), 1e-6f);
    q.SetYawPitchRoll(0.4f, 0, 0);
    EXPECT_EQ(q, QY(0.4f));
}

TEST(Quaternion, CompressionRoundTripsWithinItsPrecision)
{
    for (const Quaternion& sample : kSamples) {
        for (const Quaternion& q : {sample, -sample}) {
            i16 a, b, c;
            Quaternion back;
            // Form 0 stores x, y and z after flipping the sign so that w is not negative. On a
            // half turn, an error of 1/32767 in x near 1 can move the rebuilt w by about
            // sqrt(2/32767) = 0.008, hence the wide bound on w.
            q.Compress(a, b, c, 0);
            back.Decompress(a, b, c, 0);
            EXPECT_GE(back.w, 0.0f);
            const Quaternion positive = q.w < 0 ? -q : q;
            EXPECT_NEAR(back.x, positive.x, 1.0f / 32767);
            EXPECT_NEAR(back.y, positive.y, 1.0f / 32767);
            EXPECT_NEAR(back.z, positive.z, 1.0f / 32767);
            // w is rebuilt from the others: its error grows where w is small.
            EXPECT_NEAR(back.w, std::fabs(q.w), 0.01f);

            // Form 1 leaves out the largest component, at least 0.5 in size for a unit quaternion,
            // so rebuilding it stays accurate and the bound can be tight.
            q.Compress(a, b, c, 1);
            back.Decompress(a, b, c, 1);
            ExpectSameRotation(back, q, 1e-4f);
        }
    }
}

TEST(Quaternion, SmallestThreeStoresTheLeftOutIndex)
{
    struct Case {
        Quaternion q;
        int index;
    } cases[] = {
        {{0, 0, 0, 1}, 3}, {{0, 0, 0, -1}, 3}, {{1, 0, 0, 0}, 0}, {{0, -1, 0, 0}, 1}, {{0, 0, 1, 0}, 2},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0}, // ties leave out x
    };
    for (const Case& c : cases) {
        i16 a, b, cc;
        c.q.Compress(a, b, cc, 1);
        // The index lies in the lowest bits of the last two values, high bit first: leaving out z,
        // index 2, makes b odd and cc even.
        EXPECT_EQ(2 * (b & 1) + (cc & 1), c.index);
        Quaternion back;
        back.Decompress(a, b, cc, 1);
        ExpectSameRotation(back, c.q, 1e-4f);
    }
    Quaternion back;
    i16 a, b, c;
    // The left-out component comes back positive, so the negated identity returns as the plain
    // identity.
    Quaternion(0, 0, 0, -1).Compress(a, b, c, 1);
    back.Decompress(a, b, c, 1);
    EXPECT_EQ(back, Quaternion(0, 0, 0, 1));
}

TEST(Quaternion, CompressKeepsOutOfRangeInputDefined)
{
    i16 a, b, c;
    // Converting an out-of-range float or NaN to an integer is undefined in C++. The values must
    // be clamped first, and NaN must become 0.
    Quaternion(3.0f, -1e30f, NAN, 1).Compress(a, b, c, 0);
    EXPECT_EQ(a, 32767);
    EXPECT_EQ(b, -32767);
    EXPECT_EQ(c, 0);
}

TEST(Quaternion, DecompressKeepsANegativeRemainderInsteadOfNaN)
{
    Quaternion q;
    // x and y both decode to 1, leaving 1 - (1 + 1) = -1 for w, whose square root would be NaN.
    q.Decompress(32767, 32767, 0, 0);
    EXPECT_FLOAT_EQ(q.x, 1.0f);
    EXPECT_FLOAT_EQ(q.y, 1.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, -1.0f);
}

TEST(Quaternion, NormalizingZeroGivesZero)
{
    Quaternion q(0, 0, 0, 0);
    // Dividing by a zero length would give NaN, so zero stays zero. The second case has length 5:
    // 3/5 = 0.6 and 4/5 = 0.8.
    q.Normalize();
    EXPECT_EQ(q, Quaternion(0, 0, 0, 0));
    Vector3 v;
    EXPECT_EQ(v.GetNormalized(), Vector3(0, 0, 0));
    q = Quaternion(0, 3, 0, 4);
    q.Normalize();
    EXPECT_EQ(q, Quaternion(0, 0.6f, 0, 0.8f));
}
