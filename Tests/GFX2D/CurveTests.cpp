// Curves: evaluation by parameter and by arc length, lengths and the points' box.
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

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

// A long curve of every type whose points are moved, alone and several between two asks, at
// its ends and inside, more than the moved points kept, and once more after a length by arc:
// each length and each point by arc length is the one a curve made afresh with the same points
// gives.
TEST(CurveTest, LengthsAfterMovesAreThoseOfTheCurveMadeAfresh)
{
    constexpr u32 kPoints = 600;
    auto at = [](u32 i, f32 lift) { return Vector3{f32(i) * 0.5f, std::sin(f32(i) * 0.7f) + lift, std::cos(f32(i) * 0.3f)}; };
    const std::vector<std::vector<u32>> moves = {
        {0}, {kPoints - 1}, {300}, {1, 2, 3}, {kPoints - 2, 5, 400, 401, 150}, {300},
        {10, 40, 70, 100, 130, 160, 190, 220, 250, 280, 310, 340, 370, 400, 430, 460, 490, 520},
    };
    for (u8 type : {Curve3::kTypePolyLine, Curve3::kTypeBSpline, Curve3::kTypeBezier, Curve3::kTypeCatmullRom}) {
        Curve3 curve;
        curve.SetType(type);
        std::vector<Vector3> points;
        for (u32 i = 0; i < kPoints; ++i) {
            points.push_back(at(i, 0.0f));
            curve.AddPoint(points.back());
        }
        curve.GetLength();
        f32 lift = 1.0f;
        for (size_t round = 0; round < moves.size(); ++round) {
            for (u32 index : moves[round]) {
                points[index] = at(index, lift);
                curve.SetPoint(index, points[index]);
                lift += 0.25f;
            }
            Curve3 fresh;
            fresh.SetType(type);
            for (const Vector3& p : points)
                fresh.AddPoint(p);
            EXPECT_FLOAT_EQ(curve.GetLength(), fresh.GetLength()) << "type " << int(type) << ", round " << round;
            if (round % 2 == 1) {
                for (f32 t : {0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f})
                    EXPECT_EQ(curve.Evaluate(true, t), fresh.Evaluate(true, t)) << "type " << int(type) << ", t " << t;
            }
        }
    }
}

// A point of a long smooth curve moved again and again, the length asked after each move: only
// the segments near the point are measured again, not the whole curve each time.
TEST(CurveTest, ALengthAfterAMoveMeasuresOnlyTheSegmentsNearIt)
{
    const auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    Curve3 curve;
    curve.SetType(Curve3::kTypeBSpline);
    for (u32 i = 0; i < 20000; ++i)
        curve.AddPoint({0.0f, f32(i), f32(i) * 0.5f});
    const f32 length = curve.GetLength();
    const double start = processorSeconds();
    for (u32 i = 1; i <= 200; ++i) {
        curve.SetPoint(0, {0.0f, f32(i % 2), 0.0f});
        EXPECT_GT(curve.GetLength(), length * 0.99f);
    }
    // A fault limit, many times what measuring the moved point's segments takes under the sanitizers.
    EXPECT_LT(processorSeconds() - start, 1.0);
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
