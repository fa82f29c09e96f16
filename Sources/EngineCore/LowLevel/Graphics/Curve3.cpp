/*
 * Evaluates a list of points as a curve and measures its length only when asked. Edits just record
 * what went stale: a moved point joins a short list, while a new type or point count drops every
 * measure. A request for a length, or for a position by arc length, first brings the segments up
 * to date. A distance then goes through ParameterAtLength to become a parameter counted in
 * segments, which EvaluateAt turns into a position. The box has a stale flag of its own.
 */
#include "EngineCore/LowLevel/Graphics/Curve3.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

f32 Clamp01(f32 value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

Vector3 Cubic(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, f32 f)
{
    return a + (b + c * f + d * (f * f)) * f;
}

} // namespace

Curve3::Curve3(const Curve3& other)
    : type(other.type), flags(other.flags), boxStale(other.boxStale), boxMin(other.boxMin), boxMax(other.boxMax),
      points(other.points), segmentsMeasured(other.segmentsMeasured), movedCount(other.movedCount),
      totalLength(other.totalLength)
{
    std::copy(other.moved, other.moved + kMaxMovedPoints, moved);
    pointShare.Add(u64(points.GetCount()) * kPointBytes);
}

Curve3& Curve3::operator=(const Curve3& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    flags = other.flags;
    boxStale = other.boxStale;
    boxMin = other.boxMin;
    boxMax = other.boxMax;
    points = other.points;
    segmentsMeasured = other.segmentsMeasured;
    movedCount = other.movedCount;
    std::copy(other.moved, other.moved + kMaxMovedPoints, moved);
    totalLength = other.totalLength;
    pointShare.Recount(u64(points.GetCount()) * kPointBytes);
    return *this;
}

void Curve3::SetType(u8 value)
{
    type = value;
    // Smooth and polyline curves measure differently: the lengths belong to the old type.
    ForgetSegments();
}

// Every segment is measured again when next asked: a change of type, or of the point count,
// which moves every smooth segment's samples.
void Curve3::ForgetSegments()
{
    flags &= ~kFlagLengthsValid;
    segmentsMeasured = false;
    movedCount = 0;
}

// Lists a moved point so that only the segments near it are measured again. Nothing is listed
// while the whole curve awaits measuring, a point moved twice takes one slot, and a seventeenth
// distinct point gives up the list for a whole measure.
void Curve3::NoteMoved(u32 index)
{
    flags &= ~kFlagLengthsValid;
    if (!segmentsMeasured)
        return;
    for (u32 i = 0; i < movedCount; ++i)
        if (moved[i] == index)
            return;
    if (movedCount == kMaxMovedPoints)
        segmentsMeasured = false;
    else
        moved[movedCount++] = index;
}

bool Curve3::AddPoint(const Vector3& position)
{
    if (!pointShare.Take(kPointBytes, "Curve point"))
        return false;
    Point point;
    point.position = position;
    if (points.Add(point) == kInvalidIndex) {
        pointShare.ShrinkTo(pointShare.GetBytes() - kPointBytes);
        return false;
    }
    if (boxStale) {
        // Measured when next asked, this point with the others.
    } else if (points.GetCount() == 1) {
        // The first point replaces the box: extending the default one would keep the origin inside
        // it.
        boxMin = position;
        boxMax = position;
    } else {
        boxMin = {std::min(boxMin.x, position.x), std::min(boxMin.y, position.y), std::min(boxMin.z, position.z)};
        boxMax = {std::max(boxMax.x, position.x), std::max(boxMax.y, position.y), std::max(boxMax.z, position.z)};
    }
    ForgetSegments();
    return true;
}

void Curve3::SetPoint(u32 index, const Vector3& position)
{
    flags &= ~kFlagLengthsValid;
    if (index < points.GetCount()) {
        points[index].position = position;
        NoteMoved(index);
    }
    boxStale = true;
}

void Curve3::RemovePoint(u32 index)
{
    // Only an index that names a point gives back a charge, so the share stays the point count
    // times kPointBytes.
    if (index < points.GetCount())
        pointShare.ShrinkTo(pointShare.GetBytes() - kPointBytes);
    points.RemoveAt(index);
    boxStale = true;
    ForgetSegments();
}

void Curve3::UpdateBoundingBox() { MeasureBox(); }

void Curve3::MeasureBoxIfStale() const
{
    if (boxStale)
        MeasureBox();
}

void Curve3::MeasureBox() const
{
    boxStale = false;
    if (points.IsEmpty()) {
        boxMin = boxMax = {0.0f, 0.0f, 0.0f};
        return;
    }
    boxMin = boxMax = points[0].position;
    for (const Point& point : points) {
        const Vector3& p = point.position;
        boxMin = {std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z)};
        boxMax = {std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z)};
    }
}

bool Curve3::IsPolyline() const
{
    // Has to agree with EvaluateAt, whose default branch draws types above 3 as straight lines;
    // otherwise lengths would be measured on another shape.
    return type == kTypePolyLine || type > kTypeCatmullRom;
}

// The segment from point index to the next; a smooth one along 31 chords, each sample's length
// kept from the segment's start.
void Curve3::MeasureSegment(u32 index)
{
    Point& point = points[index];
    if (IsPolyline()) {
        point.samples.RemoveAll(true, true);
        point.segmentLength = (points[index + 1].position - point.position).GetLength();
        return;
    }
    const f32 last = f32(points.GetCount() - 1);
    const f32 start = f32(index);
    // Evaluate takes 0 to 1 over the whole curve, so segment positions are divided by the count
    // less one: of 5 points, the end of segment 2 is 3 / 4 = 0.75. Passing false keeps it from
    // asking for the lengths being measured here.
    Vector3 previous = Evaluate(false, start / last);
    point.samples.RemoveAll(false, true);
    point.samples.Grow(kSamplesPerSegment);
    f32 d = 0.0f;
    for (u32 j = 1; j <= kSamplesPerSegment; ++j) {
        const f32 u = start + f32(j) * (1.0f / f32(kSamplesPerSegment));
        const Vector3 current = Evaluate(false, u / last);
        d += (current - previous).GetLength();
        previous = current;
        point.samples.Add(d);
    }
    point.segmentLength = d;
}

void Curve3::ComputeLengths()
{
    const u32 n = points.GetCount();
    for (u32 i = 0; i + 1 < n; ++i)
        MeasureSegment(i);
    if (n > 0) {
        points[n - 1].samples.RemoveAll(true, true);
        points[n - 1].segmentLength = 0.0f;
    }
    segmentsMeasured = true;
    movedCount = 0;
    SumLengths();
}

// A smooth segment's samples read the four points around it (a Bezier group's, up to three
// before), and a sample's parameter may round into the neighbouring segment: the segments from
// four before a moved point to three after it are the ones whose measure can change.
void Curve3::MeasureSegmentsIfStale()
{
    const u32 n = points.GetCount();
    const u32 before = IsPolyline() ? 1 : 4;
    const u32 after = IsPolyline() ? 0 : 3;
    // Past this many, measuring the whole curve costs less.
    if (segmentsMeasured && u64(movedCount) * (before + after + 1) >= n)
        segmentsMeasured = false;
    if (!segmentsMeasured) {
        ComputeLengths();
        return;
    }
    for (u32 m = 0; m < movedCount; ++m) {
        // With 100 points and point 10 moved, a smooth curve measures segments 6 to 13, a polyline
        // 9 and 10. The cap at n - 1 leaves out the last point, which starts no segment.
        const u32 first = moved[m] > before ? moved[m] - before : 0;
        const u32 end = std::min(moved[m] + after + 1, n - 1);
        for (u32 i = first; i < end; ++i) {
            // The stored length leaves the total before the new one enters, so a segment near two
            // moved points may be measured twice without being counted twice. The lengths from the
            // start stay stale until SumLengths.
            totalLength -= points[i].segmentLength;
            MeasureSegment(i);
            totalLength += points[i].segmentLength;
        }
    }
    movedCount = 0;
}

// The lengths from the start, and the total summed anew, so that no error of the changes made
// one segment at a time is carried on.
void Curve3::SumLengths()
{
    double sum = 0.0;
    const u32 n = points.GetCount();
    for (u32 i = 0; i < n; ++i) {
        points[i].length = f32(sum);
        if (i + 1 < n)
            sum += points[i].segmentLength;
    }
    totalLength = sum;
    flags |= kFlagLengthsValid;
}

f32 Curve3::GetLength()
{
    if (points.GetCount() < 2)
        return 0.0f;
    MeasureSegmentsIfStale();
    return f32(totalLength);
}

// Needs at least one point and lengths summed from the start. The search ends at the last point
// whose length is not above the one asked: with 0, 2 and 5, a length of 3 stops at point 1, and on
// a polyline gives 1 + 1 / 3. At or past the full length the last index is returned.
f32 Curve3::ParameterAtLength(f32 length) const
{
    const u32 n = points.GetCount();
    u32 lo = 0, hi = n;
    while (hi != lo + 1) {
        const u32 mid = (lo + hi) / 2;
        if (length < points[mid].length)
            hi = mid;
        else
            lo = mid;
    }
    const u32 a = lo;
    if (hi == n)
        return f32(a);
    const u32 b = a + 1;
    const Array<f32, MemoryCategory::Meshes>& samples = points[a].samples;
    const u32 m = samples.GetCount();
    // The samples run from the segment's start.
    const f32 within = length - points[a].length;
    if (m <= 2) {
        const f32 span = points[b].length - points[a].length;
        const f32 fraction = span < 1e-6f ? 0.0f : within / span;
        return f32(a) + fraction;
    }
    u32 klo = 0, khi = m;
    while (khi != klo + 1) {
        const u32 mid = (klo + khi) / 2;
        if (within < samples[mid])
            khi = mid;
        else
            klo = mid;
    }
    const u32 k = klo;
    if (k == m - 1)
        return f32(b);
    const f32 span = samples[k + 1] - samples[k];
    const f32 fraction = span < 1e-6f ? 0.0f : (within - samples[k]) / span;
    // No sample stands at the segment's start, so samples[k] lies (k + 1) / m along it: halfway
    // between samples[4] and samples[5] of 31 is 5.5 / 31.
    return f32(a) + (f32(k + 1) + fraction) / f32(m);
}

Vector3 Curve3::Evaluate(bool byArcLength, f32 t)
{
    const u32 n = points.GetCount();
    if (n == 0)
        return {0.0f, 0.0f, 0.0f};
    if (n == 1)
        return points[0].position;
    t = Clamp01(t);
    if (n == 2)
        return points[0].position + (points[1].position - points[0].position) * t;
    f32 s;
    if (byArcLength) {
        MeasureSegmentsIfStale();
        if ((flags & kFlagLengthsValid) == 0)
            SumLengths();
        s = ParameterAtLength(t * points[n - 1].length);
    } else {
        s = f32(n - 1) * t;
    }
    return EvaluateAt(s);
}

Vector3 Curve3::EvaluateAt(f32 s) const
{
    const u32 n = points.GetCount();
    u32 i = s > 0.0f ? static_cast<u32>(s) : 0;
    if (i > n - 1)
        i = n - 1;
    auto P = [this](u32 index) -> const Vector3& { return points[index].position; };
    const u32 j = std::min(i + 1, n - 1);
    switch (type) {
    case kTypeBSpline: {
        // Before the first point stands its neighbour mirrored through it, 2 P0 - P1, so the curve
        // starts on P0: at f = 0 the sum is 6 P0.
        const Vector3 p0 = i == 0 ? P(i) * 2.0f - P(j) : P(i - 1);
        const Vector3& p1 = P(i);
        const Vector3& p2 = P(j);
        const Vector3 p3 = j + 1 == n ? P(j) * 2.0f - P(i) : P(j + 1);
        const f32 f = Clamp01(s - f32(i));
        const Vector3 sum = Cubic(p0 + p1 * 4.0f + p2, p0 * -3.0f + p2 * 3.0f, p0 * 3.0f - p1 * 6.0f + p2 * 3.0f,
                                  -p0 + p1 * 3.0f - p2 * 3.0f + p3, f);
        return sum * (1.0f / 6.0f);
    }
    case kTypeBezier: {
        // Groups start at every third point: i = 4 gives k = 3 and points 3 to 6. Slots past the
        // end repeat the last point.
        const u32 k = 3 * (i / 3);
        Vector3 q[4];
        for (u32 c = 0; c < 4; ++c)
            q[c] = k + c < n ? P(k + c) : q[c > 0 ? c - 1 : 0];
        // A short last group runs over the segments it has: with 6 points and k = 3, d is 2, so f
        // reaches 1 at s = 5. On the last point alone d is 0 and the division is skipped.
        const u32 d = std::min(3u, (n - 1) - k);
        const f32 f = d == 0 ? 0.0f : Clamp01((s - f32(k)) / f32(d));
        return Cubic(q[0], q[0] * -3.0f + q[1] * 3.0f, q[0] * 3.0f - q[1] * 6.0f + q[2] * 3.0f,
                     -q[0] + q[1] * 3.0f - q[2] * 3.0f + q[3], f);
    }
    case kTypeCatmullRom: {
        if (i == j)
            return P(i);
        const Vector3& p1 = P(i);
        // A missing neighbour is replaced by the end point itself; the curve still passes through
        // p1 at f = 0 and p2 at f = 1.
        const Vector3& p0 = i == 0 ? p1 : P(i - 1);
        const Vector3& p2 = P(j);
        const Vector3& p3 = j + 1 == n ? p2 : P(j + 1);
        const f32 f = Clamp01(s - f32(i));
        const Vector3 sum = Cubic(p1 * 2.0f, -p0 + p2, p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3,
                                  -p0 + p1 * 3.0f - p2 * 3.0f + p3, f);
        return sum * 0.5f;
    }
    default:
        if (i == j)
            return P(i);
        return P(i) + (P(j) - P(i)) * (s - f32(i));
    }
}

} // namespace Corvane::EngineCore
