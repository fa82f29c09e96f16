// Curves: evaluation by parameter and by arc length, lengths and the points' box.
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

Curve3 Make(u8 type, std::initializer_list<Vector3> points)
{
    Curve3 curve;
    curve.SetType(type);
    for (const Vector3& p : points)
        curve.AddPoint(p);
    return curve;
}

void ExpectNear(const Vector3& a, const Vector3& b, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(CurveTest, EvaluationByParameterAndByArcLength)
{
    const Vector3 p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0}, p3{3, 1, 0};
    struct Case {
        const char* name;
        u8 type;
        std::vector<Vector3> points;
        bool byArcLength;
        f32 t;
        Vector3 expected;
    };
    const std::vector<Vector3> seven = {p0, p1, p2, p3, {3, 3, 0}, {4, 3, 0}, {5, 5, 0}};
    const Case cases[] = {
        {"empty", 0, {}, false, 0.5f, {0, 0, 0}},
        {"one point", 3, {p2}, true, 0.9f, p2},
        {"two points, B-spline", 1, {p0, p3}, false, 0.25f, {0.75f, 0.25f, 0}},
        {"two points, by length", 2, {p0, p3}, true, 0.25f, {0.75f, 0.25f, 0}},
        {"polyline by length", 0, {p0, p1, p2}, true, 0.75f, {1, 0.5f, 0}},
        {"polyline by parameter", 0, {p0, p1, p2}, false, 0.75f, {1, 0.5f, 0}},
        {"t is clamped", 0, {p0, p1, p2}, false, 1.5f, p2},
        {"Catmull-Rom passes its points", 3, {p0, p1, p2, p3}, false, 1.0f / 3.0f, p1},
        {"Bezier ends on its last point", 2, {p0, p1, p2, p3}, false, 1.0f, p3},
        {"seven-point Bezier joins at point 3", 2, seven, false, 0.5f, p3},
        {"B-spline end", 1, {p0, p1, p2}, false, 1.0f, (p1 + p2 * 5.0f) * (1.0f / 6.0f)},
        {"B-spline start", 1, {p0, p1, p2}, false, 0.0f, p0},
        {"unknown types are polylines", 9, {p0, p1, p2}, false, 0.75f, {1, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curve3 curve;
        curve.SetType(c.type);
        for (const Vector3& p : c.points)
            curve.AddPoint(p);
        ExpectNear(curve.Evaluate(c.byArcLength, c.t), c.expected);
    }
}

TEST(CurveTest, ArcLengthsFollowTheCurveAndAreRebuiltAfterChanges)
{
    Curve3 polyline = Make(0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(polyline.GetLength(), 2.0f);
    EXPECT_EQ(Make(0, {{1, 2, 3}}).GetLength(), 0.0f);

    // A smooth curve measured along 31 chords a segment: a quarter circle-like Catmull-Rom arc
    // is longer than its chords and evaluating by length walks it at an even pace.
    Curve3 smooth = Make(3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const f32 length = smooth.GetLength();
    EXPECT_GT(length, 2.0f);
    EXPECT_EQ(smooth.GetPoint(0).samples.GetCount(), 31u);
    EXPECT_EQ(smooth.GetPoint(2).samples.GetCount(), 0u);
    EXPECT_FLOAT_EQ(smooth.GetPoint(0).samples[30], smooth.GetPoint(1).length);
    Vector3 previous = smooth.Evaluate(true, 0.0f);
    for (int i = 1; i <= 10; ++i) {
        const Vector3 current = smooth.Evaluate(true, f32(i) / 10.0f);
        EXPECT_NEAR((current - previous).GetLength(), length / 10.0f, length * 0.01f) << i;
        previous = current;
    }

    // Every change clears the valid flag, including a change of type and a removal that
    // removes nothing; the type's own way of measuring is used afterwards.
    smooth.SetType(0);
    EXPECT_EQ(smooth.GetFlags() & Curve3::kFlagLengthsValid, 0u);
    EXPECT_EQ(smooth.GetLength(), 2.0f);
    smooth.RemovePoint(5);
    EXPECT_EQ(smooth.GetPointCount(), 3u);
    EXPECT_EQ(smooth.GetFlags() & Curve3::kFlagLengthsValid, 0u);
    smooth.SetPoint(2, {1, 3, 0});
    EXPECT_EQ(smooth.GetLength(), 4.0f);
}

TEST(CurveTest, TheBoxHoldsThePointsAndTheColoursStartWhite)
{
    GFXCurve curve;
    EXPECT_EQ(curve.GetStartColor(), 0xFFFFFFFFu);
    EXPECT_EQ(curve.GetEndColor(), 0xFFFFFFFFu);
    curve.AddPoint({1, -2, 3});
    EXPECT_EQ(curve.GetBoundingBoxMin(), Vector3(1, -2, 3));
    curve.AddPoint({-1, 4, 0});
    curve.AddPoint({0, 0, 5});
    EXPECT_EQ(curve.GetBoundingBoxMin(), Vector3(-1, -2, 0));
    EXPECT_EQ(curve.GetBoundingBoxMax(), Vector3(1, 4, 5));
    curve.RemovePoint(1);
    EXPECT_EQ(curve.GetBoundingBoxMin(), Vector3(0, -2, 3));
    curve.RemovePoint(0);
    curve.RemovePoint(0);
    EXPECT_EQ(curve.GetBoundingBoxMax(), Vector3(0, 0, 0));
}
