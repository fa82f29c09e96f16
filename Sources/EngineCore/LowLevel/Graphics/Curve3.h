#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A 3D curve through a list of points, evaluated as a polyline, a uniform cubic B-spline, a
// chain of cubic Bézier segments (groups of four points sharing their ends) or a Catmull-Rom
// spline, by curve parameter or by arc length. Arc lengths are measured along chords: 31 samples
// per segment of a smooth curve, kept until the points or the type change. A moved point has
// only the segments near it measured again when a length is next asked (a script that moves one
// point of a long curve and asks its length each time would otherwise measure the whole curve).
class Curve3 {
public:
    enum Type : u8 { kTypePolyLine = 0, kTypeBSpline = 1, kTypeBezier = 2, kTypeCatmullRom = 3 };
    static constexpr u8 kFlagLengthsValid = 0x1;
    static constexpr u32 kSamplesPerSegment = 31;

    struct Point {
        Vector3 position;
        // The arc length from the curve's start to this point, while the lengths are valid.
        f32 length = 0.0f;
        // The arc length of the segment from this point to the next, and for a smooth curve the
        // length along that segment at each of its samples, from the segment's start.
        f32 segmentLength = 0.0f;
        Array<f32, MemoryCategory::Meshes> samples;
    };

    Curve3() = default;
    // A copy holds its own points: they count as the original's do (a copy cannot refuse).
    Curve3(const Curve3& other);
    Curve3& operator=(const Curve3& other);

    u8 GetType() const { return type; }
    // Types above 3 evaluate and measure as a polyline.
    void SetType(u8 value);
    u8 GetFlags() const { return flags; }
    // What a point holds of the game budget: its record and the samples a measure keeps for it.
    static constexpr u64 kPointBytes = sizeof(Point) + kSamplesPerSegment * sizeof(f32);
    // False, nothing added, when the point does not fit the game budget.
    bool AddPoint(const Vector3& position);
    // The index must be below the point count.
    void SetPoint(u32 index, const Vector3& position);
    // An index at or beyond the count removes nothing.
    void RemovePoint(u32 index);
    u32 GetPointCount() const { return points.GetCount(); }
    const Point& GetPoint(u32 index) const { return points[index]; }
    // The box is measured again when asked after a point moved or went, not on every change:
    // a script moving every point of a long curve would measure it once per point.
    const Vector3& GetBoundingBoxMin() const
    {
        MeasureBoxIfStale();
        return boxMin;
    }
    const Vector3& GetBoundingBoxMax() const
    {
        MeasureBoxIfStale();
        return boxMax;
    }
    Box GetBoundingBox() const
    {
        MeasureBoxIfStale();
        return Box{boxMin, boxMax};
    }

    // t runs from 0 to 1 over the whole curve (clamped).
    Vector3 Evaluate(bool byArcLength, f32 t);
    f32 GetLength();
    // Measures every segment again.
    void ComputeLengths();
    void UpdateBoundingBox();

private:
    // Points moved since the last measure whose segments are measured again when a length is
    // asked; past this many, the whole curve is.
    static constexpr u32 kMaxMovedPoints = 16;

    bool IsPolyline() const;
    void ForgetSegments();
    void NoteMoved(u32 index);
    void MeasureSegment(u32 index);
    void MeasureSegmentsIfStale();
    void SumLengths();
    f32 ParameterAtLength(f32 length) const;
    Vector3 EvaluateAt(f32 s) const;
    void MeasureBoxIfStale() const;
    void MeasureBox() const;

    u8 type = kTypePolyLine;
    u8 flags = 0;
    mutable bool boxStale = false;
    mutable Vector3 boxMin{0.0f, 0.0f, 0.0f};
    mutable Vector3 boxMax{0.0f, 0.0f, 0.0f};
    Array<Point, MemoryCategory::Meshes> points;
    GameBudgetShare pointShare;
    // Each segment's length and samples are measured, but for those near the moved points.
    bool segmentsMeasured = false;
    u32 movedCount = 0;
    u32 moved[kMaxMovedPoints] = {};
    // The segments' lengths added up, kept in double precision as single segments change so that
    // the small errors of many changes stay far below a float's; summed anew from the segments
    // whenever the lengths from the start are made.
    double totalLength = 0.0;
};

} // namespace Corvane::EngineCore
