/*
 * Checks the geometric queries: frustum planes and culling, segments against spheres, planes and
 * boxes, overlap of oriented boxes, and polygon area and clipping. Expected values are either
 * worked out by hand from simple shapes or reached by a second route, such as a frustum moved by a
 * matrix against one built from matrices, or corner projections against the box overlap test. The
 * segment tests share one pattern: a table of cases and a distance preset to -1, so that an output
 * the call left alone can be told from a written one.
 */
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"
#include "EngineCore/LowLevel/Core/Maths/Ray3.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"
#include "MathsTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Corvane::EngineCore;
using namespace Corvane::EngineCore::Testing;

namespace {

// View volume of x, y in [-1, 1] and z in [-10, -1]: its planes are exact.
Frustum UnitOrthoFrustum()
{
    // The camera looks down negative z, so the distances 1 and 10 become z = -1 and z = -10.
    Matrix44 projection;
    projection.SetOrthographic({-1, -1}, {1, 1}, false, 1, 10);
    Frustum frustum;
    frustum.SetFromMatrix(projection);
    return frustum;
}

} // namespace

TEST(Frustum, PlanesComeFromTheMatrixColumnsInOrder)
{
    const Frustum f = UnitOrthoFrustum();
    // The order is right, left, bottom, top, far, near. Normals point inwards, so a point is
    // inside where ax + by + cz + d is positive: the first plane gives 1 - x, which is positive
    // for x below 1.
    const Plane expected[] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 10}, {0, 0, -1, -1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(f.planes[i].a, expected[i].a, 1e-6f) << i;
        EXPECT_NEAR(f.planes[i].b, expected[i].b, 1e-6f) << i;
        EXPECT_NEAR(f.planes[i].c, expected[i].c, 1e-6f) << i;
        EXPECT_NEAR(f.planes[i].d, expected[i].d, 1e-6f) << i;
    }
    // Perspective planes are normalised.
    Matrix44 projection;
    projection.SetPerspective(true, 0.8f, 0.6f, 1, 100);
    Frustum perspective;
    perspective.SetFromMatrix(projection);
    // With unit normals the plane equation gives a true distance, which can be compared with a
    // radius.
    for (const Plane& p : perspective.planes)
        EXPECT_NEAR(p.GetNormal().GetLength(), 1.0f, 1e-6f);
}

TEST(Frustum, ClassifiesBoxes)
{
    const Frustum f = UnitOrthoFrustum();
    // A corner lying on a plane counts as behind it. The box from x = 1 to 2 has 1 - x of at most
    // 0 and is outside; the one from 0.5 to 1 has corners at 0.5 and at 0, so it intersects but is
    // not inside.
    struct Case {
        Box box;
        u32 classification;
    } cases[] = {
        {{{-0.5f, -0.5f, -5}, {0.5f, 0.5f, -4}}, Frustum::kInside},
        {{{-0.5f, -0.5f, -2}, {0.5f, 0.5f, 0}}, Frustum::kIntersecting}, // straddles the near plane
        {{{-0.5f, -0.5f, 1}, {0.5f, 0.5f, 2}}, Frustum::kOutside},        // behind the camera
        {{{1, -0.5f, -5}, {2, 0.5f, -4}}, Frustum::kOutside},              // touches the right plane with a face
        {{{0.5f, -0.5f, -5}, {1, 0.5f, -4}}, Frustum::kIntersecting},      // face on the plane from inside
        {{{-5, -5, -20}, {5, 5, 5}}, Frustum::kIntersecting},              // contains the frustum
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.ClassifyBox(c.box), c.classification);
        // The yes-or-no test must agree with the classification, with inside and intersecting both
        // counting as a hit.
        EXPECT_EQ(f.IntersectsBox(c.box), c.classification != Frustum::kOutside);
    }
}

TEST(Frustum, IntersectsCapsuleUnlessBothEndsAreBeyondTheRadius)
{
    const Frustum f = UnitOrthoFrustum();
    EXPECT_TRUE(f.IntersectsCapsule({0, 0, -5}, {0, 0, -6}, 0.1f));
    // Both ends lie 0.5 beyond the plane x = 1, which a radius of 0.6 reaches. In the next case
    // the ends are 0.5 and 0.8 beyond it, both more than 0.4.
    EXPECT_TRUE(f.IntersectsCapsule({1.5f, 0, -5}, {1.5f, 0, -6}, 0.6f)); // within the radius of the right plane
    EXPECT_FALSE(f.IntersectsCapsule({1.5f, 0, -5}, {1.8f, 0, -6}, 0.4f));
    // Each end is outside, but beyond different planes, so no single plane has both ends behind it
    // and the capsule is kept.
    EXPECT_TRUE(f.IntersectsCapsule({-3, 0, -5}, {3, 0, -5}, 0.0f)); // crosses the whole volume
}

// Three routes must lead to the same world-space planes: building them from view and projection,
// and moving the projection's own planes by the camera matrix, with or without its inverse
// supplied.
TEST(Frustum, MatricesAndTransformAgree)
{
    Matrix44 projection, camera, view;
    projection.SetPerspective(false, 0.9f, 0.6f, 1, 50);
    camera.CreateTransfo({3, -1, 7}, AxisAngle({0.2f, 1, 0}, 0.7f), {1, 1, 1}, {0, 0, 0});
    view.SetInverse(camera);

    Frustum fromMatrices, moved, movedWithInverse;
    fromMatrices.SetFromMatrices(view, projection);
    moved.SetFromMatrix(projection);
    movedWithInverse = moved;
    moved.Transform(camera, nullptr);
    movedWithInverse.Transform(camera, &view);
    for (int i = 0; i < 6; ++i) {
        for (const Frustum* f : {&moved, &movedWithInverse}) {
            EXPECT_NEAR(f->planes[i].a, fromMatrices.planes[i].a, 1e-4f) << i;
            EXPECT_NEAR(f->planes[i].b, fromMatrices.planes[i].b, 1e-4f) << i;
            EXPECT_NEAR(f->planes[i].c, fromMatrices.planes[i].c, 1e-4f) << i;
            // d takes in the camera's position and the distance of the plane, so its rounding
            // error is larger than that of the unit normal and it gets a wider tolerance.
            EXPECT_NEAR(f->planes[i].d, fromMatrices.planes[i].d, 1e-3f) << i;
        }
    }
    // A point in front of the camera is inside; one behind it is not.
    const Vector3 ahead = camera.TransformPoint({0, 0, -10}), behind = camera.TransformPoint({0, 0, 10});
    EXPECT_EQ(fromMatrices.ClassifyBox({ahead - Vector3(0.1f, 0.1f, 0.1f), ahead + Vector3(0.1f, 0.1f, 0.1f)}),
              Frustum::kInside);
    // A box whose two corners coincide tests a single point.
    EXPECT_EQ(fromMatrices.ClassifyBox({behind, behind}), Frustum::kOutside);
}

TEST(Ray3, SegmentAgainstSphere)
{
    const Sphere sphere{{0, 0, -10}, 2};
    // A ray holds its start and its end point, not a direction. The squared distance runs from the
    // start to the entry point: the sphere's surface is at z = -8, giving 64. It is also written
    // when the segment stops short, so only the return value tells a hit. A start inside gives 0,
    // and a line that misses gives the largest float.
    struct Case {
        Ray3 ray;
        bool hit;
        float squaredDistance;
    } cases[] = {
        {{{0, 0, 0}, {0, 0, -20}}, true, 64},                                // straight through
        {{{0, 0, 0}, {0, 0, -5}}, false, 64},                                // ends before: distance on the line
        {{{0, 0, -10.5f}, {0, 0, 10}}, true, 0},                             // starts inside, points away
        {{{0, 0, 0}, {0, 0, 10}}, false, std::numeric_limits<float>::max()}, // points away from outside
        {{{3, 0, 0}, {3, 0, -20}}, false, std::numeric_limits<float>::max()}, // passes beside
        {{{0, 0, 0}, {0, 0, 0}}, false, std::numeric_limits<float>::max()},   // zero length outside
    };
    for (const Case& c : cases) {
        float squaredDistance = -1;
        EXPECT_EQ(c.ray.IntersectSphere(sphere, squaredDistance), c.hit);
        EXPECT_FLOAT_EQ(squaredDistance, c.squaredDistance);
    }
}

TEST(Ray3, SegmentAgainstPlane)
{
    const Plane floor(0, 1, 0, 0); // y = 0, facing up
    // The distance is left alone when the ray is parallel, culled or pointing away, but is written
    // when the segment merely ends too early. Culling rejects a ray that travels along the plane's
    // normal, here upwards.
    struct Case {
        Ray3 ray;
        bool cullBackFace;
        bool hit;
        float squaredDistance; // -1: untouched
    } cases[] = {
        {{{0, 5, 0}, {0, -5, 0}}, true, true, 25},
        {{{0, 5, 0}, {0, 1, 0}}, false, false, 25},  // ends above the plane: distance on the line
        {{{0, -5, 0}, {0, 5, 0}}, true, false, -1},  // back face culled
        {{{0, -5, 0}, {0, 5, 0}}, false, true, 25},
        {{{0, 5, 0}, {3, 5, 0}}, false, false, -1},  // parallel
        {{{0, 5, 0}, {0, 10, 0}}, false, false, -1}, // plane behind the start
    };
    for (const Case& c : cases) {
        float squaredDistance = -1;
        EXPECT_EQ(c.ray.IntersectPlane(floor, squaredDistance, c.cullBackFace), c.hit);
        EXPECT_FLOAT_EQ(squaredDistance, c.squaredDistance);
    }
}

TEST(Ray3, SegmentAgainstBox)
{
    const Box box{{-1, -1, -1}, {1, 1, 1}};
    const Box flat{{-1, 0, -1}, {1, 0, 1}};
    // The first ray enters at x = -1, four units from its start, hence 16. As with the plane, a
    // segment that ends too early still writes the distance, while a miss does not.
    struct Case {
        Ray3 ray;
        const Box* box;
        bool hit;
        float squaredDistance; // -1: untouched
    } cases[] = {
        {{{-5, 0, 0}, {5, 0, 0}}, &box, true, 16},
        {{{-5, 0, 0}, {-3, 0, 0}}, &box, false, 16}, // ends before the box
        {{{0, 0, 0}, {5, 0, 0}}, &box, true, 0},     // starts inside
        {{{-5, 3, 0}, {5, 3, 0}}, &box, false, -1},   // misses
        {{{0, 0, 0}, {0, 0, 0}}, &box, false, -1},    // zero length never hits
        {{{0, 5, 0}, {0, -5, 0}}, &flat, true, 25},   // a flat box keeps a minimal thickness
    };
    for (const Case& c : cases) {
        float squaredDistance = -1;
        EXPECT_EQ(c.ray.IntersectBox(*c.box, squaredDistance), c.hit);
        // The thickness given to the flat box moves its entry point slightly, so the comparison
        // allows a small absolute difference.
        EXPECT_NEAR(squaredDistance, c.squaredDistance, 1e-4f);
    }
}

namespace {

// half holds the extents from the centre along the three axes, which must be perpendicular unit
// vectors in world space.
struct OrientedBox {
    Vector3 half, center, axes[3];
};

OrientedBox MakeBox(const Vector3& half, const Vector3& center, const Quaternion& rotation)
{
    // The rows of the rotation matrix are the box's axes in world space. The translation stays
    // zero because the centre is kept separately.
    Matrix44 m;
    m.SetRotationTranslation({0, 0, 0}, rotation);
    return {half, center, {m.GetRow(0), m.GetRow(1), m.GetRow(2)}};
}

// Reference: project all corners on every candidate axis; the gap of the intervals (negative
// when they overlap) along the best separating axis.
float LargestGap(const OrientedBox& a, const OrientedBox& b)
{
    // The bits of corner choose the sign along each axis: corner 5, binary 101, is +x, -y, +z.
    auto interval = [](const OrientedBox& box, const Vector3& axis, float& low, float& high) {
        low = std::numeric_limits<float>::max();
        // The bounds start inverted, so the first corner sets both of them.
        high = -low;
        for (int corner = 0; corner < 8; ++corner) {
            Vector3 p = box.center;
            p += box.axes[0] * ((corner & 1) ? box.half.x : -box.half.x);
            p += box.axes[1] * ((corner & 2) ? box.half.y : -box.half.y);
            p += box.axes[2] * ((corner & 4) ? box.half.z : -box.half.z);
            low = std::min(low, p.Dot(axis));
            high = std::max(high, p.Dot(axis));
        }
    };
    // By the separating axis theorem these fifteen directions are enough for two boxes: three face
    // normals of each and the nine cross products of their edges.
    Vector3 axes[15];
    for (int i = 0; i < 3; ++i) {
        axes[i] = a.axes[i];
        axes[3 + i] = b.axes[i];
        for (int j = 0; j < 3; ++j)
            axes[6 + 3 * i + j] = a.axes[i].Cross(b.axes[j]);
    }
    float best = -std::numeric_limits<float>::max();
    for (const Vector3& axis : axes) {
        // Parallel edges have a cross product near zero, and normalising it would turn rounding
        // noise into an axis. The face normals already cover that case.
        if (axis.GetSquaredLength() < 1e-6f)
            continue;
        const Vector3 unit = axis.GetNormalized();
        float lowA, highA, lowB, highB;
        interval(a, unit, lowA, highA);
        interval(b, unit, lowB, highB);
        // One of the two differences is the gap, the other is far below zero. For intervals [-1,
        // 1] and [2.5, 4.5] they are 1.5 and -5.5. If both are negative, the boxes overlap on this
        // axis, and a positive result on one axis is enough to separate them.
        best = std::max(best, std::max(lowB - highA, lowA - highB));
    }
    return best;
}

bool Intersect(const OrientedBox& a, const OrientedBox& b)
{
    return Math::OrientedBoxesIntersect(a.half, a.center, a.axes, b.half, b.center, b.axes);
}

} // namespace

TEST(OrientedBoxes, TouchingFacesIntersect)
{
    // The empty braces give a default Quaternion, which stands for no rotation here, so the box
    // spans -1 to 1 on each axis.
    const OrientedBox a = MakeBox({1, 1, 1}, {0, 0, 0}, {});
    EXPECT_TRUE(Intersect(a, MakeBox({1, 1, 1}, {2, 0, 0}, {})));
    EXPECT_FALSE(Intersect(a, MakeBox({1, 1, 1}, {2.0001f, 0, 0}, {})));
    // Turned 45 degrees, the corner reaches sqrt(2) along X.
    const Quaternion turned = AxisAngle({0, 0, 1}, 0.7853982f);
    // The limit is 1 + sqrt(2), about 2.414, so the centres at 2.4 and 2.45 lie on either side of
    // it.
    EXPECT_TRUE(Intersect(a, MakeBox({1, 1, 1}, {2.4f, 0, 0}, turned)));
    EXPECT_FALSE(Intersect(a, MakeBox({1, 1, 1}, {2.45f, 0, 0}, turned)));
}

TEST(OrientedBoxes, AgreeWithCornerProjectionsOnRandomPairs)
{
    // A fixed seed makes the sequence repeatable. The state wraps at 32 bits; its upper 24 bits
    // divided by 2^24 give a float from 0 up to but not including 1, with no rounding.
    u32 state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    int separated = 0, overlapping = 0;
    for (int i = 0; i < 2000; ++i) {
        const OrientedBox a = MakeBox({0.2f + next(), 0.2f + next(), 0.2f + next()}, {0, 0, 0},
                                      AxisAngle({next() - 0.5f, next() - 0.5f, next() - 0.5f}, next() * 6.0f));
        // Half extents run from 0.2 to 1.2 and the second centre lies within 2 of the origin on
        // each axis, a range that yields both overlapping and separate pairs.
        const OrientedBox b =
            MakeBox({0.2f + next(), 0.2f + next(), 0.2f + next()}, {next() * 4 - 2, next() * 4 - 2, next() * 4 - 2},
                    AxisAngle({next() - 0.5f, next() - 0.5f, next() - 0.5f}, next() * 6.0f));
        const float gap = LargestGap(a, b);
        // Pairs this close to touching could be decided either way by rounding, so they are not
        // compared.
        if (std::fabs(gap) < 1e-3f)
            continue;
        EXPECT_EQ(Intersect(a, b), gap < 0) << "pair " << i;
        // Swapping the boxes must not change the answer.
        EXPECT_EQ(Intersect(b, a), gap < 0) << "pair " << i;
        (gap < 0 ? overlapping : separated)++;
    }
    // These counts keep the test from passing with pairs of one kind only, or with nearly all
    // pairs skipped.
    EXPECT_GT(separated, 100);
    EXPECT_GT(overlapping, 100);
}

TEST(Polygon, AreaIsIndependentOfWinding)
{
    const Vector3 square[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const Vector3 reversed[] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}};
    const Vector3 collinear[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    // The edges from the first vertex are (-1, 2, 0) and (-1, 0, 3). Their cross product is (6, 3,
    // 2) with length 7, so the area is 3.5.
    const Vector3 tilted[] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(square, 4), 1.0f);
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(reversed, 4), 1.0f);
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(collinear, 3), 0.0f);
    EXPECT_FLOAT_EQ(Math::ComputePolygonArea(tilted, 3), 0.5f * (Vector3(-1, 2, 0).Cross(Vector3(-1, 0, 3))).GetLength());
    EXPECT_EQ(Math::ComputePolygonArea(square, 0), 0.0f);
}

TEST(Polygon, ClippingKeepsTheFrontSide)
{
    const Plane plane(1, 0, 0, 0); // keeps x > 0
    Array<Vector3> triangle, out;
    triangle.Add({-1, 0, 0});
    triangle.Add({1, 0, 0});
    triangle.Add({1, 2, 0});
    ASSERT_TRUE(Math::ClipPolygon(plane, triangle, out));
    // The first vertex is behind, so the two edges that meet there are cut at x = 0. The output
    // begins with the cut on the closing edge, from the last vertex to the first, which puts (0,
    // 1, 0) in front.
    const Vector3 expected[] = {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
    ASSERT_EQ(out.GetCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
        ExpectVectorNear(out[i], expected[i], 1e-6f);

    Array<Vector3> behind;
    behind.Add({-1, 0, 0});
    behind.Add({-2, 1, 0});
    behind.Add({0, 5, 0}); // on the plane counts as behind
    // out still holds the four points of the previous call, so this also shows that a fully
    // clipped polygon empties it.
    EXPECT_FALSE(Math::ClipPolygon(plane, behind, out));
    EXPECT_EQ(out.GetCount(), 0u);

    Array<Vector3> empty;
    // A leftover point shows that empty input clears the output as well.
    out.Add({9, 9, 9});
    EXPECT_FALSE(Math::ClipPolygon(plane, empty, out));
    EXPECT_EQ(out.GetCount(), 0u);
}
