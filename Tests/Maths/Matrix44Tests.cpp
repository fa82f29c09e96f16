/*
 * Checks the engine's 4x4 matrix against glm and against values worked out by hand. General,
 * Affine and SampleMatrices build the shared inputs, and ToGlm and FromGlm carry matrices across
 * so that results compare element by element. Products, inversion and point transforms run over
 * those samples, while projections, facing bases and decomposition use fixed cases with chosen
 * edge inputs. Matrices are read in column form: the right-hand factor of a product acts first,
 * and an engine quaternion matches glm's matrix of its conjugate. A tolerance of zero marks
 * results that must come out exact.
 */
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"

#include "MathsTestHelpers.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

using namespace Corvane::EngineCore;
using namespace Corvane::EngineCore::Testing;

namespace {

// Fills all sixteen elements from a sine, so elements 3, 7 and 11 are not zero and w takes part in
// products and projection. Adding 3 at indices 0, 5, 10 and 15 keeps the diagonal between 1 and 5,
// while the rest stay between -2 and 2. A seed always gives the same matrix.
Matrix44 General(float seed)
{
    Matrix44 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = std::sin(seed * 3.1f + i * 1.7f) * 2.0f + (i % 5 == 0 ? 3.0f : 0.0f);
    return m;
}

// In column form CreateTransfo scales first, then shears, rotates and translates;
// ObjectMatrixAndItsInverse checks that order against glm.
Matrix44 Affine(const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& shear)
{
    Matrix44 m;
    m.CreateTransfo(t, r, s, shear);
    return m;
}

std::vector<Matrix44> SampleMatrices()
{
    // Identity, two matrices with a projective part, one scaled without shear and one sheared
    // without scale. All must be invertible, because the inversion test asserts success on each.
    return {Matrix44(), General(0.3f), General(1.9f),
            Affine({1, -2, 3}, AxisAngle({1, 2, 3}, 0.8f), {2, 0.5f, 1.5f}, {0, 0, 0}),
            Affine({-4, 0.5f, 2}, AxisAngle({0, 1, 0}, -2.1f), {1, 1, 1}, {0.3f, -0.2f, 0.5f})};
}

// Shear in column form: x' = x + shear.x*y + shear.y*z, y' = y + shear.z*z.
glm::mat4 GlmShear(const Vector3& shear)
{
    // glm indexes the column first, so h[2][0] is the share of z that goes into x. A shear of
    // (0.3, -0.2, 0.5) takes (0, 0, 1) to (-0.2, 0.5, 1).
    glm::mat4 h(1.0f);
    h[1][0] = shear.x;
    h[2][0] = shear.y;
    h[2][1] = shear.z;
    return h;
}

} // namespace

TEST(Matrix44, MultiplyIsTheColumnFormProductOfGlm)
{
    for (const Matrix44& a : SampleMatrices()) {
        for (const Matrix44& b : SampleMatrices()) {
            const glm::mat4 expected = ToGlm(a) * ToGlm(b);
            ExpectMatrixNear(Matrix44::Multiply(a, b), FromGlm(expected), 1e-4f);
        }
        // With the identity on either side, each sum keeps one term multiplied by 1, so no
        // rounding is allowed.
        ExpectMatrixNear(Matrix44::Multiply(a, Matrix44()), a, 0.0f);
        ExpectMatrixNear(Matrix44::Multiply(Matrix44(), a), a, 0.0f);
    }
}

TEST(Matrix44, MultiplyAppliesTheSecondMatrixFirst)
{
    Matrix44 view, translation;
    view.SetRotationTranslation({0, 0, -10}, AxisAngle({0, 1, 0}, 1.5707964f));
    translation.SetTranslation({1, 2, 3});
    const Vector3 p(0.5f, -1, 2);
    // The product moves p to (1.5, 1, 5) before the view sees it. With the factors swapped, the
    // offset would be added after the turn.
    ExpectVectorNear(Matrix44::Multiply(view, translation).TransformPoint(p), view.TransformPoint(p + Vector3(1, 2, 3)),
                     1e-5f);
}

TEST(Matrix44, InvertMatchesGlmAndRefusesSingularMatrices)
{
    for (const Matrix44& source : SampleMatrices()) {
        Matrix44 inverse;
        ASSERT_TRUE(inverse.SetInverse(source));
        // The inverse elements get a looser bound against glm than the product below, which tests
        // the property callers depend on.
        ExpectMatrixNear(inverse, FromGlm(glm::inverse(ToGlm(source))), 1e-3f);
        ExpectMatrixNear(Matrix44::Multiply(source, inverse), Matrix44(), 1e-4f);
    }
    Matrix44 zero;
    for (float& value : zero.m)
        value = 0.0f;
    // Elimination only stops at an exact zero pivot, which a zero column gives.
    Matrix44 zeroColumn = General(0.7f);
    // Elements 2, 6, 10 and 14 become zero, so no row can supply a pivot for that column.
    for (int row = 0; row < 4; ++row)
        zeroColumn.m[4 * row + 2] = 0.0f;
    for (const Matrix44& singular : {zero, zeroColumn}) {
        // Invert works in place, so a copy is needed to show that a refused inversion leaves the
        // matrix as it was.
        Matrix44 m = singular;
        EXPECT_FALSE(m.Invert());
        ExpectMatrixNear(m, singular, 0.0f);
    }
}

TEST(Matrix44, PointAndVectorTransformsMatchGlm)
{
    const Vector3 p(1.5f, -2, 0.25f);
    for (const Matrix44& m : SampleMatrices()) {
        // w = 1 lets the translation act on the point, and w = 0 removes it for the direction.
        const glm::vec4 point = ToGlm(m) * glm::vec4(ToGlm(p), 1.0f);
        const glm::vec4 direction = ToGlm(m) * glm::vec4(ToGlm(p), 0.0f);
        ExpectNearGlm(m.TransformPoint(p), glm::vec3(point), 1e-4f);
        ExpectNearGlm(m.TransformVector(p), glm::vec3(direction), 1e-4f);
        // Only ProjectPoint divides by w; TransformPoint above returns x, y and z undivided even
        // for the projective samples.
        ExpectNearGlm(m.ProjectPoint(p), glm::vec3(point) / point.w, 1e-3f);
    }
}

TEST(Matrix44, ProjectPointLeavesZeroWUndivided)
{
    Matrix44 m;
    // With this frustum (2, 3, 0) maps to about (2, 3, -2.22) with w' = 0. Dividing would give
    // infinities, so the undivided point is the expected result.
    m.SetFrustum(-1, 1, -1, 1, 1, 10);
    // z = 0 gives w' = -z = 0.
    const Vector3 p(2, 3, 0);
    ExpectVectorNear(m.ProjectPoint(p), m.TransformPoint(p), 0.0f);
}

TEST(Matrix44, StridedTransformsReadAndWriteAtTheirStrides)
{
    Matrix44 m = Affine({1, 2, 3}, AxisAngle({0, 0, 1}, 0.5f), {2, 2, 2}, {0, 0, 0});
    // u sits in front of each position, so input and output strides differ. A loop that stepped by
    // sizeof(Vector3) through the input would read u values as coordinates.
    struct Vertex {
        float u;
        Vector3 position;
    } vertices[3] = {{9, {1, 0, 0}}, {9, {0, 1, 0}}, {9, {0, 0, 1}}};
    Vector3 points[3], vectors[3];
    m.TransformPoints(3, &vertices[0].position, sizeof(Vertex), points, sizeof(Vector3));
    m.TransformVectors(3, &vertices[0].position, sizeof(Vertex), vectors, sizeof(Vector3));
    for (int i = 0; i < 3; ++i) {
        // Zero tolerance: the batch calls must agree exactly with the single ones. The check on u
        // shows that the source vertices were not written.
        ExpectVectorNear(points[i], m.TransformPoint(vertices[i].position), 0.0f);
        ExpectVectorNear(vectors[i], m.TransformVector(vertices[i].position), 0.0f);
        EXPECT_EQ(vertices[i].u, 9.0f);
    }
}

TEST(Matrix44, RotationTranslationIsTheGlmMatrixOfTheConjugate)
{
    // The last case has a squared length of 0.3, so it passes only if SetRotationTranslation
    // removes the quaternion's length; otherwise the matrix would carry a scale.
    const Quaternion cases[] = {AxisAngle({1, 0, 0}, 0.4f), AxisAngle({1, -2, 0.5f}, 2.5f), {0.2f, 0.4f, -0.1f, 0.3f}};
    for (const Quaternion& q : cases) {
        Matrix44 m;
        m.SetRotationTranslation({1, 2, 3}, q);
        const glm::quat unit = glm::normalize(ToGlm(q));
        const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * glm::mat4_cast(glm::conjugate(unit));
        ExpectMatrixNear(m, FromGlm(expected), 1e-5f);
    }
    Matrix44 identity;
    // q and -q are the same rotation, so w = -1 must also give the exact identity.
    identity.SetRotationTranslation({0, 0, 0}, {0, 0, 0, -1});
    ExpectMatrixNear(identity, Matrix44(), 0.0f);
}

TEST(Matrix44, RotateTurnsBeforeTheExistingPart)
{
    const Quaternion q = AxisAngle({0, 1, 1}, 0.9f);
    Matrix44 rotation;
    rotation.SetRotationTranslation({0, 0, 0}, q);
    // Rotate multiplies on the right: a point is turned by q first and then goes through the
    // scale, shear, rotation and translation already there.
    for (const Matrix44& affine : {Affine({4, 5, 6}, AxisAngle({1, 0, 0}, 0.3f), {2, 3, 4}, {0.1f, 0, 0.2f}), Matrix44()}) {
        Matrix44 m = affine;
        m.Rotate(q);
        ExpectMatrixNear(m, Matrix44::Multiply(affine, rotation), 1e-5f);
    }
}

TEST(Matrix44, ObjectMatrixAndItsInverse)
{
    const Vector3 t(1, -2, 3), s(2, 0.5f, 1.5f), shear(0.3f, -0.2f, 0.5f);
    const Quaternion r = AxisAngle({1, 2, 3}, 0.8f);
    // Read from right to left: scale, shear, rotate, translate. r has unit length, so its
    // conjugate is its inverse.
    const glm::mat4 expected = glm::translate(glm::mat4(1.0f), ToGlm(t)) * glm::mat4_cast(glm::conjugate(ToGlm(r))) *
                               GlmShear(shear) * glm::scale(glm::mat4(1.0f), ToGlm(s));
    Matrix44 m, inverse;
    m.CreateTransfo(t, r, s, shear);
    inverse.CreateTransfoInv(t, r, s, shear);
    ExpectMatrixNear(m, FromGlm(expected), 1e-5f);
    // Both orders are checked because the inverse is built from the same parts on its own path,
    // not by inverting m.
    ExpectMatrixNear(Matrix44::Multiply(m, inverse), Matrix44(), 1e-5f);
    ExpectMatrixNear(Matrix44::Multiply(inverse, m), Matrix44(), 1e-5f);

    // A zero scale gives zero rows in the inverse instead of infinities.
    inverse.CreateTransfoInv(t, r, {0, 1, 1}, {0, 0, 0});
    for (float value : inverse.m)
        EXPECT_TRUE(std::isfinite(value));
}

TEST(Matrix44, DecomposeSplitsAnObjectMatrix)
{
    const Vector3 t(1, -2, 3), shear(0.3f, -0.2f, 0.5f);
    const Quaternion r = AxisAngle({1, 2, 3}, 0.8f);
    Vector3 outT, outS, outShear;
    Quaternion outR;
    ASSERT_TRUE(Affine(t, r, {2, 0.5f, 1.5f}, shear).Decompose(outT, outR, outS, outShear));
    ExpectVectorNear(outT, t, 1e-5f);
    ExpectSameRotation(outR, r, 1e-5f);
    ExpectVectorNear(outS, {2, 0.5f, 1.5f}, 1e-5f);
    ExpectVectorNear(outShear, shear, 1e-5f);

    // A mirrored matrix: every scale turns negative, with the axes R0, -R1, -R2.
    const Matrix44 mirrored = Affine(t, r, {-1, 1, 1}, {0, 0, 0});
    ASSERT_TRUE(mirrored.Decompose(outT, outR, outS, outShear));
    ExpectVectorNear(outS, {-1, -1, -1}, 1e-5f);
    Matrix44 rows;
    rows.SetRotationTranslation({0, 0, 0}, r);
    Quaternion expected;
    // Scale -1 times axis R0 gives the mirrored first row, and -1 times -R1 gives R1 back,
    // likewise for R2. Negating two axes keeps the basis right-handed, which a quaternion needs.
    expected.SetFromAxes(rows.GetRow(0), -rows.GetRow(1), -rows.GetRow(2));
    ExpectSameRotation(outR, expected, 1e-5f);

    Matrix44 projective = mirrored;
    // With element 15 at zero the matrix is no longer affine, and Decompose must refuse it. The
    // sevens put in outT show that a refusal leaves the translation output alone.
    projective.m[15] = 0.0f;
    outT = {7, 7, 7};
    EXPECT_FALSE(projective.Decompose(outT, outR, outS, outShear));
    ExpectVectorNear(outT, {7, 7, 7}, 0.0f);
}

TEST(Matrix44, ProjectionsMatchGlm)
{
    Matrix44 m;
    m.SetFrustum(-2, 3, -1, 1.5f, 0.5f, 100);
    ExpectMatrixNear(m, FromGlm(glm::frustumRH_NO(-2.0f, 3.0f, -1.0f, 1.5f, 0.5f, 100.0f)), 1e-6f);

    // B is the half angle of the vertical field; A / B the horizontal factor.
    const float a = 0.9f, b = 0.6f;
    m.SetPerspective(false, a, b, 0.5f, 100);
    // glm takes the full vertical angle, 2 * 0.6 = 1.2, and width over height, 0.6 / 0.9 = 0.667.
    // A larger first angle therefore narrows the view.
    ExpectMatrixNear(m, FromGlm(glm::perspectiveRH_NO(2 * b, b / a, 0.5f, 100.0f)), 1e-6f);
    m.SetPerspective(true, a, b, 0.5f, 100);
    ExpectMatrixNear(m, FromGlm(glm::perspectiveRH_ZO(2 * b, b / a, 0.5f, 100.0f)), 1e-6f);

    // The two corners are (left, bottom) and (right, top), while glm takes left, right, bottom,
    // top.
    m.SetOrthographic({-3, -1}, {5, 2}, false, 1, 50);
    ExpectMatrixNear(m, FromGlm(glm::orthoRH_NO(-3.0f, 5.0f, -1.0f, 2.0f, 1.0f, 50.0f)), 1e-6f);
    m.SetOrthographic({-3, -1}, {5, 2}, true, 1, 50);
    ExpectMatrixNear(m, FromGlm(glm::orthoRH_ZO(-3.0f, 5.0f, -1.0f, 2.0f, 1.0f, 50.0f)), 1e-6f);
}

TEST(Matrix44, DepthFlagSelectsTheClipDepthRange)
{
    struct Case {
        bool zeroToOne;
        float nearDepth, farDepth;
    } cases[] = {{true, 0, 1}, {false, -1, 1}};
    for (const Case& c : cases) {
        Matrix44 perspective, orthographic;
        perspective.SetPerspective(c.zeroToOne, 0.7f, 0.7f, 2, 40);
        orthographic.SetOrthographic({-1, -1}, {1, 1}, c.zeroToOne, 2, 40);
        for (const Matrix44& m : {perspective, orthographic}) {
            // The camera looks down -Z, so the near plane at 2 is z = -2 and the far plane at 40
            // is z = -40.
            EXPECT_NEAR(m.ProjectPoint({0.1f, 0.2f, -2}).z, c.nearDepth, 1e-5f);
            EXPECT_NEAR(m.ProjectPoint({0.1f, 0.2f, -40}).z, c.farDepth, 1e-5f);
        }
    }
}

TEST(Matrix44, PerspectiveVariantsBuildOnTheFrustum)
{
    Matrix44 full, sub, perspective, shifted, frustum;
    // The rectangle is given as fractions of the window, so 0, 0, 1, 1 must reproduce the plain
    // perspective.
    full.SetPerspectiveSubRect(0.9f, 0.6f, 0.5f, 100, 0, 0, 1, 1);
    perspective.SetPerspective(false, 0.9f, 0.6f, 0.5f, 100);
    ExpectMatrixNear(full, perspective, 1e-6f);

    const float h = 0.5f * std::tan(0.6f), k = 0.6f / 0.9f;
    // Across, 0.25 to 0.75 of a window from -k*h to k*h is -0.5*k*h to 0.5*k*h. Upward, 0.5 to 1
    // of -h to h is 0 to h.
    sub.SetPerspectiveSubRect(0.9f, 0.6f, 0.5f, 100, 0.25f, 0.5f, 0.75f, 1);
    frustum.SetFrustum(-0.5f * k * h, 0.5f * k * h, 0, h, 0.5f, 100);
    ExpectMatrixNear(sub, frustum, 1e-6f);

    // A focus beyond the near plane scales the shift by near / focus.
    shifted.SetPerspectiveShifted(0.9f, 0.6f, 0.5f, 100, 0.2f, 2);
    // The shift is 0.2 * 0.5 / 2 = 0.05, subtracted from both sides, so the window slides without
    // changing its width.
    frustum.SetFrustum(-k * h - 0.05f, k * h - 0.05f, -h, h, 0.5f, 100);
    ExpectMatrixNear(shifted, frustum, 1e-6f);
    shifted.SetPerspectiveShifted(0.9f, 0.6f, 0.5f, 100, 0.2f, 0.1f);
    // The focus of 0.1 lies before the near plane at 0.5, so the shift stays at 0.2 instead of
    // growing to 0.2 * 0.5 / 0.1 = 1.
    frustum.SetFrustum(-k * h - 0.2f, k * h - 0.2f, -h, h, 0.5f, 100);
    ExpectMatrixNear(shifted, frustum, 1e-6f);
}

TEST(Matrix44, DegenerateOrthographicExtentGivesZeroInsteadOfDivision)
{
    Matrix44 m;
    // Left equals right and near equals far, so the x and depth factors become zero. The y extent
    // is still valid and keeps its factor, 2 / (1 - -1) = 1.
    m.SetOrthographic({2, -1}, {2, 1}, false, 5, 5);
    EXPECT_EQ(m.m[0], 0.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[10], 0.0f);
    EXPECT_EQ(m.m[5], 1.0f);
}

TEST(Matrix44, ObliqueClippingPutsTheNearPlaneOnThePlane)
{
    // The plane z = -3 + 0.5 y in view space, facing away from the camera.
    const Vector4 plane(0, 0.5f, -1, -3);
    // Each point satisfies 0.5*y - z - 3 = 0; for (1, 2, -2) that is 1 + 2 - 3.
    const Vector3 onPlane[] = {{0, 0, -3}, {1, 2, -2}, {-2, -1, -3.5f}};
    struct Case {
        bool zeroToOne;
        float nearDepth;
    } cases[] = {{false, -1}, {true, 0}};
    for (const Case& c : cases) {
        Matrix44 projection, oblique;
        projection.SetPerspective(c.zeroToOne, 0.8f, 0.8f, 1, 100);
        oblique.SetObliqueClipping(projection, plane, c.zeroToOne);
        // The oblique matrix is a correction applied after the projection, so it has to be the
        // left factor.
        const Matrix44 combined = Matrix44::Multiply(oblique, projection);
        for (const Vector3& p : onPlane)
            EXPECT_NEAR(combined.ProjectPoint(p).z, c.nearDepth, 1e-4f);
        // x and y are untouched.
        EXPECT_NEAR(combined.ProjectPoint({1, 2, -5}).x, projection.ProjectPoint({1, 2, -5}).x, 1e-6f);
    }
}

TEST(Matrix44, FacingBases)
{
    Matrix44 m;
    // Z points from the target to the position and has unit length. The up vector's length of 2
    // stays in the first two rows, on top of the scales 1 and 2, which gives lengths 2 and 4.
    m.SetFacing({0, 0, 5}, {0, 0, 0}, {0, 2, 0}, {1, 2, 3});
    ExpectVectorNear(m.GetRow(0), {2, 0, 0}, 1e-6f); // up x Z, not normalised
    ExpectVectorNear(m.GetRow(1), {0, 4, 0}, 1e-6f);
    ExpectVectorNear(m.GetRow(2), {0, 0, 3}, 1e-6f);
    ExpectVectorNear(m.GetTranslation(), {0, 0, 5}, 0.0f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    m.SetFacingAroundAxis({3, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 1});
    // Z is (1, 0, 0), from the target toward the position, and X is axis x Z = (0, 1, 0) x (1, 0,
    // 0) = (0, 0, -1).
    ExpectVectorNear(m.GetRow(0), {0, 0, -1}, 1e-6f);
    ExpectVectorNear(m.GetRow(1), {0, 1, 0}, 1e-6f);
    ExpectVectorNear(m.GetRow(2), {1, 0, 0}, 1e-6f);
    ExpectVectorNear(m.GetTranslation(), {3, 0, 0}, 0.0f);
}
