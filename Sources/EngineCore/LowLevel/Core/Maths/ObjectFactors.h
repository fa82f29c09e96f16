#pragma once

#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <cmath>

namespace Corvane::EngineCore {

// Internal to the maths (Matrix44 and Transform): what an object matrix (scale, shear, rotation,
// translation) and its inverse are made of, written into the 16 floats of a matrix. Inline, as
// every transform update builds both matrices.
struct ObjectFactors {
    // The rows of the rotation matrix.
    Vector3 axisX{1, 0, 0};
    Vector3 axisY{0, 1, 0};
    Vector3 axisZ{0, 0, 1};
    // Reciprocal scales, 0 for a scale below 1e-6.
    f32 ix = 1.0f, iy = 1.0f, iz = 1.0f;

    // Only the rotation of q (need not be unit).
    static ObjectFactors FromRotation(const Quaternion& q)
    {
        ObjectFactors factors;
        if (!q.IsIdentityRotation())
            factors.SetAxes(q, 2.0f / q.GetSquaredLength());
        return factors;
    }

    [[gnu::always_inline]] ObjectFactors(const Quaternion& q, const Vector3& s)
    {
        // The four divisions as one.
        typedef f32 Lanes __attribute__((vector_size(16)));
        const bool turns = !q.IsIdentityRotation();
        const Lanes numerators = {2.0f, 1.0f, 1.0f, 1.0f};
        const Lanes denominators = {turns ? q.GetSquaredLength() : 1.0f, s.x, s.y, s.z};
        const Lanes quotients = numerators / denominators;
        if (turns)
            SetAxes(q, quotients[0]);
        ix = std::fabs(s.x) < 1e-6f ? 0.0f : quotients[1];
        iy = std::fabs(s.y) < 1e-6f ? 0.0f : quotients[2];
        iz = std::fabs(s.z) < 1e-6f ? 0.0f : quotients[3];
    }

    // The object matrix: scale, then shear, then rotation, then translation. Shear couples Y
    // into X (x), Z into X (y) and Z into Y (z), as Transform::LocalToParent and
    // Matrix44::Decompose read it: the Z row takes the rotated Y axis before that one is sheared.
    [[gnu::always_inline]] void WriteMatrix(f32* m, const Vector3& t, const Vector3& s, const Vector3& shear) const
    {
        const f32 hx = SignificantShear(shear.x), hy = SignificantShear(shear.y), hz = SignificantShear(shear.z);
        Vector3 rowY = axisY, rowZ = axisZ;
        if (hx != 0.0f || hy != 0.0f || hz != 0.0f) {
            rowY = axisY + axisX * hx;
            rowZ = axisZ + axisX * hy + axisY * hz;
        }
        StoreRow(m, axisX * s.x);
        StoreRow(m + 4, rowY * s.y);
        StoreRow(m + 8, rowZ * s.z);
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
        m[15] = 1.0f;
    }

    // Its exact inverse: the inverse (transposed) rotation, then the inverse scale and shear.
    // Column j of the 3x3 part is the sum over k of (row k of the rotation) * U[k][j], with U rows
    // (ix, 0, 0), (-hx ix, iy, 0), ((hx hz - hy) ix, -hz iy, iz).
    [[gnu::always_inline]] void WriteInverse(f32* m, const Vector3& t, const Vector3& shear) const
    {
        const f32 hx = SignificantShear(shear.x), hy = SignificantShear(shear.y), hz = SignificantShear(shear.z);
        Vector3 column0 = axisX * ix, column1 = axisY * iy;
        if (hx != 0.0f || hy != 0.0f || hz != 0.0f) {
            column0 = axisX * ix + axisY * (-hx * ix) + axisZ * ((hx * hz - hy) * ix);
            column1 = axisY * iy + axisZ * (-hz * iy);
        }
        const Vector3 column2 = axisZ * iz;
        StoreColumn(m, column0, -t.Dot(column0));
        StoreColumn(m + 1, column1, -t.Dot(column1));
        StoreColumn(m + 2, column2, -t.Dot(column2));
        m[3] = m[7] = m[11] = 0.0f;
        m[15] = 1.0f;
    }

private:
    ObjectFactors() = default;

    // e = 2 / |q|^2.
    [[gnu::always_inline]] void SetAxes(const Quaternion& q, f32 e)
    {
        const f32 x = q.x, y = q.y, z = q.z, w = q.w;
        axisX = Vector3(1.0f - e * (y * y + z * z), e * (x * y - w * z), e * (x * z + w * y));
        axisY = Vector3(e * (x * y + w * z), 1.0f - e * (x * x + z * z), e * (y * z - w * x));
        axisZ = Vector3(e * (x * z - w * y), e * (y * z + w * x), 1.0f - e * (x * x + y * y));
    }

    // Shears below 1e-6 are left out of the object matrix.
    static f32 SignificantShear(f32 value) { return std::fabs(value) >= 1e-6f ? value : 0.0f; }

    // Element by element: copying whole Vector3 values through memory here stalls on store
    // forwarding.
    [[gnu::always_inline]] static void StoreRow(f32* row, const Vector3& v)
    {
        row[0] = v.x;
        row[1] = v.y;
        row[2] = v.z;
        row[3] = 0.0f;
    }

    [[gnu::always_inline]] static void StoreColumn(f32* column, const Vector3& v, f32 translation)
    {
        column[0] = v.x;
        column[4] = v.y;
        column[8] = v.z;
        column[12] = translation;
    }
};

} // namespace Corvane::EngineCore
