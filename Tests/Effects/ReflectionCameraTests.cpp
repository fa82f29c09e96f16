// The camera of a reflection pass: the viewer mirrored in the reflector's plane.
#include "EngineCore/HighLevel/Rendering/RendererReflectionUpdater.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

void ExpectVector(const Vector3& v, f32 x, f32 y, f32 z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-6f) << what;
    EXPECT_NEAR(v.y, y, 1e-6f) << what;
    EXPECT_NEAR(v.z, z, 1e-6f) << what;
}

// A water plane at height 1 (y = 1, normal up) and a viewer at height 3 looking down at 45 degrees.
TEST(ReflectionCamera, MirroredInTheWaterPlane)
{
    const Plane water(0.0f, 1.0f, 0.0f, -1.0f);
    const f32 h = 0.70710678f;
    const RendererReflectionUpdater::Placement viewer{{2.0f, 3.0f, 5.0f}, {1, 0, 0}, {0, h, -h}, {0, h, h}};
    const RendererReflectionUpdater::Placement mirrored = RendererReflectionUpdater::Mirror(water, viewer);
    ExpectVector(mirrored.position, 2.0f, -1.0f, 5.0f, "position below the water");
    ExpectVector(mirrored.x, 1.0f, 0.0f, 0.0f, "x kept");
    // The reflected y axis is turned over so that the frame stays right-handed: it still
    // points up on screen while the camera looks up from below.
    ExpectVector(mirrored.y, 0.0f, h, h, "y");
    ExpectVector(mirrored.z, 0.0f, -h, h, "z reflected");
    const Vector3 cross = mirrored.x.Cross(mirrored.y);
    ExpectVector(cross, mirrored.z.x, mirrored.z.y, mirrored.z.z, "right-handed");
}

TEST(ReflectionCamera, OnlyAViewerInFrontDrawsThePasses)
{
    const Plane water(0.0f, 1.0f, 0.0f, -1.0f);
    EXPECT_TRUE(RendererReflectionUpdater::InFront(water, {0.0f, 1.5f, 0.0f}));
    // On the plane (and within its tolerance) or below: no pass.
    EXPECT_FALSE(RendererReflectionUpdater::InFront(water, {7.0f, 1.0f, -3.0f}));
    EXPECT_FALSE(RendererReflectionUpdater::InFront(water, {0.0f, 1.0f + 5e-7f, 0.0f}));
    EXPECT_FALSE(RendererReflectionUpdater::InFront(water, {0.0f, 0.0f, 0.0f}));
}

} // namespace
