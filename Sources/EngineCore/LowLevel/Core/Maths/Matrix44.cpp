/*
 * Builds, inverts and takes apart the 4x4 transforms declared in the header, with points as row
 * vectors. Object matrices go through ObjectFactors, which turns a quaternion and scale into
 * rotation rows and reciprocals, and Decompose reads the same factors back out. The projection
 * setters write the sixteen floats directly, with the sub-rectangle and shifted views reduced to a
 * SetFrustum call. View space looks down negative Z, so the perspective forms put -1 in m[11] to
 * make w' equal to -z.
 */
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"

#include "EngineCore/LowLevel/Core/Maths/ObjectFactors.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Copying the bytes lets the caller's vertex data sit at any alignment and have any declared type.
Vector3 Load(const void* source)
{
    Vector3 v;
    std::memcpy(&v, source, sizeof v);
    return v;
}

void Store(void* target, const Vector3& v)
{
    std::memcpy(target, &v, sizeof v);
}

} // namespace

void Matrix44::SetZero()
{
    for (f32& value : m)
        value = 0.0f;
}

// All work happens in the local array a, and m is written only after the last step, which is what
// leaves the matrix unchanged on failure.
bool Matrix44::Invert()
{
    // Gauss-Jordan elimination on [M | I] with partial pivoting.
    f32 a[4][8];
    for (u32 row = 0; row < 4; ++row) {
        for (u32 column = 0; column < 4; ++column) {
            a[row][column] = m[4 * row + column];
            a[row][column + 4] = row == column ? 1.0f : 0.0f;
        }
    }
    for (u32 step = 0; step < 4; ++step) {
        // Choosing the row with the largest entry in this column keeps the divisor as big as
        // possible, which limits rounding error and avoids a zero pivot where a row swap can cure
        // it.
        u32 pivot = step;
        for (u32 row = step + 1; row < 4; ++row) {
            if (std::fabs(a[row][step]) > std::fabs(a[pivot][step]))
                pivot = row;
        }
        // Only an exact zero counts as singular; a nearly singular matrix still yields an inverse,
        // possibly with very large values.
        if (a[pivot][step] == 0.0f)
            return false;
        if (pivot != step) {
            for (u32 column = 0; column < 8; ++column)
                std::swap(a[pivot][column], a[step][column]);
        }
        const f32 inverse = 1.0f / a[step][step];
        for (u32 column = 0; column < 8; ++column)
            a[step][column] *= inverse;
        // Clears the column in the rows above as well as below, so the left half ends as the
        // identity and no back substitution is needed.
        for (u32 row = 0; row < 4; ++row) {
            const f32 factor = a[row][step];
            if (row == step || factor == 0.0f)
                continue;
            for (u32 column = 0; column < 8; ++column)
                a[row][column] -= factor * a[step][column];
        }
    }
    for (u32 row = 0; row < 4; ++row) {
        for (u32 column = 0; column < 4; ++column)
            m[4 * row + column] = a[row][column + 4];
    }
    return true;
}

// On failure this matrix is left as a copy of source, because the assignment comes before Invert;
// SetObliqueClipping relies on that.
bool Matrix44::SetInverse(const Matrix44& source)
{
    *this = source;
    return Invert();
}

Vector3 Matrix44::ProjectPoint(const Vector3& p) const
{
    const Vector3 result = TransformPoint(p);
    // The fourth column gives w'. It is 1 for an affine matrix, so the division then changes
    // nothing.
    const f32 w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w == 0.0f)
        return result;
    return {result.x / w, result.y / w, result.z / w};
}

// Strides are in bytes, so positions can be picked out of interleaved vertices. Each point is read
// whole before its result is stored, so source and target may be the same buffer with equal
// strides.
void Matrix44::TransformPoints(u32 count, const void* source, u32 sourceStride, void* target, u32 targetStride) const
{
    const u8* from = static_cast<const u8*>(source);
    u8* to = static_cast<u8*>(target);
    for (u32 i = 0; i < count; ++i, from += sourceStride, to += targetStride)
        Store(to, TransformPoint(Load(from)));
}

// Same walk as TransformPoints, but the translation row is left out, as suits directions.
void Matrix44::TransformVectors(u32 count, const void* source, u32 sourceStride, void* target, u32 targetStride) const
{
    const u8* from = static_cast<const u8*>(source);
    u8* to = static_cast<u8*>(target);
    for (u32 i = 0; i < count; ++i, from += sourceStride, to += targetStride)
        Store(to, TransformVector(Load(from)));
}

void Matrix44::SetRotationTranslation(const Vector3& t, const Quaternion& q)
{
    const ObjectFactors rotation = ObjectFactors::FromRotation(q);
    SetRow(0, rotation.axisX, 0.0f);
    SetRow(1, rotation.axisY, 0.0f);
    SetRow(2, rotation.axisZ, 0.0f);
    SetRow(3, t, 1.0f);
}

void Matrix44::Rotate(const Quaternion& q)
{
    if (q.IsIdentityRotation())
        return;
    const ObjectFactors r = ObjectFactors::FromRotation(q);
    const Vector3 old0 = GetRow(0), old1 = GetRow(1), old2 = GetRow(2);
    // Each new row is a rotated axis carried through the old 3x3 part, so it mixes all three old
    // rows; they must all be read before any is overwritten. The fourth column is not touched.
    const Vector3 rows[3] = {old0 * r.axisX.x + old1 * r.axisX.y + old2 * r.axisX.z,
                             old0 * r.axisY.x + old1 * r.axisY.y + old2 * r.axisY.z,
                             old0 * r.axisZ.x + old1 * r.axisZ.y + old2 * r.axisZ.z};
    for (u32 row = 0; row < 3; ++row) {
        m[4 * row] = rows[row].x;
        m[4 * row + 1] = rows[row].y;
        m[4 * row + 2] = rows[row].z;
    }
}

void Matrix44::CreateTransfo(const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& shear)
{
    ObjectFactors(r, s).WriteMatrix(m, t, s, shear);
}

// Scales below 1e-6 in magnitude have a reciprocal of 0 in ObjectFactors, so a flattened axis
// gives zeros here instead of infinities, and the result is then not a true inverse.
void Matrix44::CreateTransfoInv(const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& shear)
{
    ObjectFactors(r, s).WriteInverse(m, t, shear);
}

void Matrix44::CreateTransfoAndInverse(const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& shear,
                                       Matrix44& inverse)
{
    const ObjectFactors factors(r, s);
    factors.WriteMatrix(m, t, s, shear);
    factors.WriteInverse(inverse.m, t, shear);
}

// Gram-Schmidt on the three rows, undoing ObjectFactors::WriteMatrix: the lengths left after
// removing the overlap with earlier axes are the scales, and the overlaps are the shears. Returns
// false, with the outputs untouched, when m[15] is too close to zero to divide by.
bool Matrix44::Decompose(Vector3& t, Quaternion& r, Vector3& s, Vector3& shear) const
{
    if (std::fabs(m[15]) < 1e-6f)
        return false;
    const f32 inverseW = 1.0f / m[15];
    t = GetTranslation() * inverseW;
    Vector3 row0 = GetRow(0) * inverseW, row1 = GetRow(1) * inverseW, row2 = GetRow(2) * inverseW;

    s.x = row0.GetLength();
    row0.Normalize();
    // The overlap still contains the Y scale, because WriteMatrix scales the sheared row; it is
    // divided out once s.y is known. With row0 (1,0,0) and row1 (1,2,0) the overlap is 1, the
    // remainder (0,2,0) gives s.y = 2, and shear.x ends as 0.5.
    shear.x = row0.Dot(row1);
    row1 -= row0 * shear.x;
    s.y = row1.GetLength();
    row1.Normalize();
    shear.x /= s.y;
    shear.y = row0.Dot(row2);
    row2 -= row0 * shear.y;
    shear.z = row1.Dot(row2);
    row2 -= row1 * shear.z;
    s.z = row2.GetLength();
    row2.Normalize();
    shear.y /= s.z;
    shear.z /= s.z;

    // A negative triple product means the axes are mirrored, which no quaternion can express.
    // Negating all scales and axes together keeps their products, and so the matrix and shears,
    // the same. A mirror in X alone comes out as scale (-1,-1,-1) with a half turn about X.
    if (!(row0.Dot(row1.Cross(row2)) >= 0.0f)) {
        s = -s;
        row0 = -row0;
        row1 = -row1;
        row2 = -row2;
    }
    r.SetFromAxes(row0, row1, row2);
    return true;
}

// Depth runs from -1 at nearZ to 1 at farZ. With near 1 and far 3, m[10] is -2 and m[14] is -3: z
// = -1 gives -1/1 and z = -3 gives 3/3.
void Matrix44::SetFrustum(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ)
{
    SetZero();
    m[0] = 2.0f * nearZ / (right - left);
    m[5] = 2.0f * nearZ / (top - bottom);
    m[8] = (left + right) / (right - left);
    m[9] = (bottom + top) / (top - bottom);
    m[10] = -(farZ + nearZ) / (farZ - nearZ);
    m[11] = -1.0f;
    m[14] = -2.0f * nearZ * farZ / (farZ - nearZ);
}

// angleB is the half angle whose tangent sets the vertical extent; the width is angleB/angleA
// times the height. With near 1 and far 3 the 0..1 form has m[10] = m[14] = -1.5, giving 0/1 at z
// = -1 and 3/3 at z = -3.
void Matrix44::SetPerspective(bool depthZeroToOne, f32 angleA, f32 angleB, f32 nearZ, f32 farZ)
{
    SetZero();
    const f32 tangent = std::tan(angleB);
    m[0] = (angleA / angleB) / tangent;
    m[5] = 1.0f / tangent;
    m[11] = -1.0f;
    if (depthZeroToOne) {
        m[10] = -farZ / (farZ - nearZ);
        m[14] = -nearZ * farZ / (farZ - nearZ);
    } else {
        m[10] = -(nearZ + farZ) / (farZ - nearZ);
        m[14] = -2.0f * nearZ * farZ / (farZ - nearZ);
    }
}

// The rectangle is given in fractions of the full view, where (0,0)-(1,1) is all of it: 2x - 1
// maps 0..1 to -1..1 times the half extent on the near plane. x0 = 0.5 and x1 = 1 therefore select
// the right half.
void Matrix44::SetPerspectiveSubRect(f32 angleA, f32 angleB, f32 nearZ, f32 farZ, f32 x0, f32 y0, f32 x1, f32 y1)
{
    const f32 h = nearZ * std::tan(angleB);
    const f32 k = angleB / angleA;
    SetFrustum(k * h * (2.0f * x0 - 1.0f), k * h * (2.0f * x1 - 1.0f), h * (2.0f * y0 - 1.0f), h * (2.0f * y1 - 1.0f),
               nearZ, farZ);
}

void Matrix44::SetPerspectiveShifted(f32 angleA, f32 angleB, f32 nearZ, f32 farZ, f32 offset, f32 focus)
{
    const f32 h = nearZ * std::tan(angleB);
    const f32 k = angleB / angleA;
    // Scales the sideways shift down to the near plane so that it amounts to offset at distance
    // focus: near 1, focus 10 and offset 0.5 move the window by 0.05. A focus nearer than the near
    // plane applies the offset unscaled.
    const f32 g = focus < nearZ ? 1.0f : nearZ / focus;
    SetFrustum(-k * h - g * offset, k * h - g * offset, -h, h, nearZ, farZ);
}

void Matrix44::SetOrthographic(const Vector2& min, const Vector2& max, bool depthZeroToOne, f32 nearZ, f32 farZ)
{
    const f32 dx = max.x - min.x, dy = max.y - min.y, dz = farZ - nearZ;
    // An empty range gets a reciprocal of 0, which collapses that axis to 0 instead of dividing by
    // zero. For x from 0 to 10, m[0] is 0.2 and m[12] is -1, so the ends land on -1 and 1.
    const f32 ix = std::fabs(dx) < 1e-6f ? 0.0f : 1.0f / dx;
    const f32 iy = std::fabs(dy) < 1e-6f ? 0.0f : 1.0f / dy;
    const f32 iz = std::fabs(dz) < 1e-6f ? 0.0f : 1.0f / dz;
    SetZero();
    m[0] = 2.0f * ix;
    m[5] = 2.0f * iy;
    m[12] = -(max.x + min.x) * ix;
    m[13] = -(max.y + min.y) * iy;
    m[15] = 1.0f;
    if (depthZeroToOne) {
        m[10] = -iz;
        m[14] = -nearZ * iz;
    } else {
        m[10] = -2.0f * iz;
        m[14] = -(nearZ + farZ) * iz;
    }
}

void Matrix44::SetObliqueClipping(const Matrix44& projection, const Vector4& plane, bool depthZeroToOne)
{
    Matrix44 inverse;
    inverse.SetInverse(projection); // a singular projection is used as it is
    const f32* p = inverse.m;
    // Rows of the transposed inverse are the columns of the inverse.
    Vector4 c;
    // Multiplying the plane by the inverse projection restates it in clip space, so that its dot
    // product with a clip-space point equals the original plane equation.
    c.x = plane.x * p[0] + plane.y * p[1] + plane.z * p[2] + plane.w * p[3];
    c.y = plane.x * p[4] + plane.y * p[5] + plane.z * p[6] + plane.w * p[7];
    c.z = plane.x * p[8] + plane.y * p[9] + plane.z * p[10] + plane.w * p[11];
    c.w = plane.x * p[12] + plane.y * p[13] + plane.z * p[14] + plane.w * p[15];

    SetIdentity();
    if (std::fabs(c.z) > 1e-6f)
        c = c * (1.0f / std::fabs(c.z));
    c.w -= 1.0f;
    if (!(c.z >= 0.0f))
        c = -c;
    if (depthZeroToOne && c.w < 0.0f)
        c.w += 1.0f;
    // Only the third column is replaced, so x, y and w pass through unchanged and just the depth
    // is recomputed.
    m[2] = c.x;
    m[6] = c.y;
    m[10] = c.z;
    m[14] = c.w;
}

// Local Z points from the target back to position, so negative Z faces the target. up should be of
// unit length and perpendicular to that line, since axisX is used just as the cross product gives
// it.
void Matrix44::SetFacing(const Vector3& position, const Vector3& target, const Vector3& up, const Vector3& scale)
{
    const Vector3 axisZ = (position - target).GetNormalized();
    const Vector3 axisX = up.Cross(axisZ);
    const Vector3 axisY = axisZ.Cross(axisX);
    SetRow(0, axisX * scale.x, 0.0f);
    SetRow(1, axisY * scale.y, 0.0f);
    SetRow(2, axisZ * scale.z, 0.0f);
    SetRow(3, position, 1.0f);
}

// The axis stays fixed as the Y row and only the turn about it follows the target. With axis
// (0,1,0) and position - target (0,5,3), X is (1,0,0) and Z is (0,0,1): the height difference
// drops out. The axis should be of unit length.
void Matrix44::SetFacingAroundAxis(const Vector3& position, const Vector3& target, const Vector3& axis,
                                   const Vector3& scale)
{
    const Vector3 axisX = axis.Cross(position - target).GetNormalized();
    const Vector3 axisZ = axisX.Cross(axis);
    SetRow(0, axisX * scale.x, 0.0f);
    SetRow(1, axis * scale.y, 0.0f);
    SetRow(2, axisZ * scale.z, 0.0f);
    SetRow(3, position, 1.0f);
}

} // namespace Corvane::EngineCore
