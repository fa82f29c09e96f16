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
// per segment of a smooth curve, kept until the points or the type change.
class Curve3 {
public:
    enum Type : u8 { kTypePolyLine = 0, kTypeBSpline = 1, kTypeBezier = 2, kTypeCatmullRom = 3 };
    static constexpr u8 kFlagLengthsValid = 0x1;
    static constexpr u32 kSamplesPerSegment = 31;

    struct Point {
        Vector3 position;
        f32 length = 0.0f;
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
    void ComputeLengths();
    void UpdateBoundingBox();

private:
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
};

} // namespace Corvane::EngineCore
