#pragma once

#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Maths/Vector4.h"

namespace Corvane::EngineCore {

// Sixteen floats read as four rows. Points are row vectors multiplied on the left, so rows 0-2 of
// an affine matrix are the images of the X, Y and Z axes and m[12..14] is the translation. Read
// column by column, the same floats are the column-vector (OpenGL) form of the transform.
struct Matrix44 {
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void SetIdentity() { *this = Matrix44(); }
    Vector3 GetTranslation() const { return {m[12], m[13], m[14]}; }
    void SetTranslation(const Vector3& t)
    {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
    }
    Vector3 GetRow(u32 row) const { return {m[4 * row], m[4 * row + 1], m[4 * row + 2]}; }

    // In place; false (and unchanged) for a singular matrix.
    bool Invert();
    bool SetInverse(const Matrix44& source);
    // The transform that applies b first, then a (b*a in row form). Inline: it is the hot path
    // of every transform update.
    static Matrix44 Multiply(const Matrix44& a, const Matrix44& b)
    {
        // Row i of the result is row i of b carried through a: sum over k of b[i][k] * (row k of a).
        const Row a0 = LoadRow(a.m), a1 = LoadRow(a.m + 4), a2 = LoadRow(a.m + 8), a3 = LoadRow(a.m + 12);
        const f32* w = b.m;
        const Row rows[4] = {w[0] * a0 + w[1] * a1 + w[2] * a2 + w[3] * a3,
                             w[4] * a0 + w[5] * a1 + w[6] * a2 + w[7] * a3,
                             w[8] * a0 + w[9] * a1 + w[10] * a2 + w[11] * a3,
                             w[12] * a0 + w[13] * a1 + w[14] * a2 + w[15] * a3};
        Matrix44 result;
        __builtin_memcpy(result.m, rows, sizeof rows);
        return result;
    }

    Vector3 TransformPoint(const Vector3& p) const
    {
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    }
    Vector3 TransformVector(const Vector3& v) const
    {
        return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                v.x * m[2] + v.y * m[6] + v.z * m[10]};
    }
    // Full 4x4 transform of (p, 1) divided by w' (left undivided when w' is 0).
    Vector3 ProjectPoint(const Vector3& p) const;
    void TransformPoints(u32 count, const void* source, u32 sourceStride, void* target, u32 targetStride) const;
    void TransformVectors(u32 count, const void* source, u32 sourceStride, void* target, u32 targetStride) const;

    void SetRotationTranslation(const Vector3& t, const Quaternion& q);
    // Applies q before the existing 3x3 part; the translation is kept.
    void Rotate(const Quaternion& q);
    void CreateTransfo(const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& shear);
    void CreateTransfoInv(const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& shear);
    // Both of the above in one pass: this becomes the object matrix and inverse its inverse.
    void CreateTransfoAndInverse(const Vector3& t, const Quaternion& r, const Vector3& s, const Vector3& shear,
                                 Matrix44& inverse);
    bool Decompose(Vector3& t, Quaternion& r, Vector3& s, Vector3& shear) const;

    // Projections: depthZeroToOne selects clip depth 0..1, otherwise -1..1.
    void SetFrustum(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ);
    void SetPerspective(bool depthZeroToOne, f32 angleA, f32 angleB, f32 nearZ, f32 farZ);
    void SetPerspectiveSubRect(f32 angleA, f32 angleB, f32 nearZ, f32 farZ, f32 x0, f32 y0, f32 x1, f32 y1);
    void SetPerspectiveShifted(f32 angleA, f32 angleB, f32 nearZ, f32 farZ, f32 offset, f32 focus);
    void SetOrthographic(const Vector2& min, const Vector2& max, bool depthZeroToOne, f32 nearZ, f32 farZ);
    // Becomes the matrix that, applied after projection, moves its near plane onto plane.
    void SetObliqueClipping(const Matrix44& projection, const Vector4& plane, bool depthZeroToOne);

    void SetFacing(const Vector3& position, const Vector3& target, const Vector3& up, const Vector3& scale);
    void SetFacingAroundAxis(const Vector3& position, const Vector3& target, const Vector3& axis, const Vector3& scale);

private:
    typedef f32 Row __attribute__((vector_size(16)));
    static Row LoadRow(const f32* p)
    {
        Row row;
        __builtin_memcpy(&row, p, sizeof row);
        return row;
    }

    void SetRow(u32 row, const Vector3& v, f32 fourth)
    {
        m[4 * row] = v.x;
        m[4 * row + 1] = v.y;
        m[4 * row + 2] = v.z;
        m[4 * row + 3] = fourth;
    }
    void SetZero();
};

} // namespace Corvane::EngineCore
