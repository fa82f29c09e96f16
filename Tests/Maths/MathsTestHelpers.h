/*
 * Converts between the engine's maths types and glm's and compares results within a tolerance, so
 * that tests can use glm as a reference. Matrices pass through float by float with no transposing.
 * The comparisons use EXPECT, so one wrong component does not hide the others.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace Corvane::EngineCore::Testing {

// Our 16 floats read column by column are the column-vector matrix glm works with.
inline glm::mat4 ToGlm(const Matrix44& m)
{
    glm::mat4 result;
    // The copy takes its size from the member array, so m must remain an array of 16 floats and
    // not become a pointer.
    std::memcpy(&result[0][0], m.m, sizeof m.m);
    return result;
}

inline Matrix44 FromGlm(const glm::mat4& g)
{
    Matrix44 result;
    std::memcpy(result.m, &g[0][0], sizeof result.m);
    return result;
}

inline glm::quat ToGlm(const Quaternion& q)
{
    // This glm constructor takes w first, while the engine's fields are listed with w last.
    return glm::quat(q.w, q.x, q.y, q.z);
}

inline glm::vec3 ToGlm(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

inline void ExpectMatrixNear(const Matrix44& actual, const Matrix44& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

inline void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectNearGlm(const Vector3& actual, const glm::vec3& expected, float tolerance)
{
    ExpectVectorNear(actual, Vector3(expected.x, expected.y, expected.z), tolerance);
}

// q and -q are the same orientation.
inline void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    // A negative dot product means the two have opposite signs: for w = -1 against w = 1 it is -1,
    // and flipping makes them equal.
    const float sign = actual.Dot(expected) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, tolerance);
    EXPECT_NEAR(actual.y * sign, expected.y, tolerance);
    EXPECT_NEAR(actual.z * sign, expected.z, tolerance);
    EXPECT_NEAR(actual.w * sign, expected.w, tolerance);
}

inline Quaternion AxisAngle(const Vector3& axis, float radians)
{
    Quaternion q;
    q.SetAxisAngle(axis, radians);
    return q;
}

} // namespace Corvane::EngineCore::Testing
