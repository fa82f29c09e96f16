// The shadow manager's settings, their log lines, and the light-space geometry of a shadow map.
#include "EffectsTestSupport.h"

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"

#include <cmath>

using namespace EffectsTestSupport;

namespace {

TEST(ShadowGeometry, ThreePlanesMeetInOnePoint)
{
    Vector3 point{7.0f, 7.0f, 7.0f};
    // x = 1, y = 2, z = 3.
    ASSERT_TRUE(Plane::ComputeIntersectionPoint({1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, point));
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FLOAT_EQ(point.y, 2.0f);
    EXPECT_FLOAT_EQ(point.z, 3.0f);
    // Slanted planes: x + y = 3, y - z = 0, z = 1 meet at (2, 1, 1).
    ASSERT_TRUE(Plane::ComputeIntersectionPoint({1, 1, 0, -3}, {0, 1, -1, 0}, {0, 0, 1, -1}, point));
    EXPECT_NEAR(point.x, 2.0f, 1e-6f);
    EXPECT_NEAR(point.y, 1.0f, 1e-6f);
    EXPECT_NEAR(point.z, 1.0f, 1e-6f);
    // Two parallel planes: no point, and the point is left as it was.
    point = {7.0f, 8.0f, 9.0f};
    EXPECT_FALSE(Plane::ComputeIntersectionPoint({1, 0, 0, -1}, {1, 0, 0, -2}, {0, 0, 1, -3}, point));
    EXPECT_FLOAT_EQ(point.x, 7.0f);
    EXPECT_FLOAT_EQ(point.z, 9.0f);
}

// The corners of a frustum cut at two depths, in the order the split set-up relies on.
TEST(ShadowGeometry, FrustumCornersAndCuts)
{
    // A box-shaped frustum looking down -z: |x| <= 1, |y| <= 2, z from -1 to -10.
    Frustum box;
    box.planes[Frustum::kRight] = {-1, 0, 0, 1};
    box.planes[Frustum::kLeft] = {1, 0, 0, 1};
    box.planes[Frustum::kBottom] = {0, 1, 0, 2};
    box.planes[Frustum::kTop] = {0, -1, 0, 2};
    box.planes[Frustum::kFar] = {0, 0, 1, 10};
    box.planes[Frustum::kNear] = {0, 0, -1, -1};
    const Frustum cut = RendererShadowManager::CutFrustum(box, {0, 0, 0}, {0, 0, -1}, 3.0f, 5.0f);
    Vector3 corners[8];
    ASSERT_TRUE(RendererShadowManager::ComputeCorners(cut, corners));
    const Vector3 expected[8] = {{-1, -2, -3}, {1, -2, -3}, {1, 2, -3}, {-1, 2, -3},
                                 {-1, -2, -5}, {1, -2, -5}, {1, 2, -5}, {-1, 2, -5}};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(corners[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(corners[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(corners[i].z, expected[i].z) << i;
    }
}

TEST(ShadowGeometry, ClipRectangleTurnsWithTheViewport)
{
    const f32 in[4] = {-1.0f, -1.0f, 0.0f, 1.0f};
    struct Case {
        i32 degrees;
        f32 out[4];
    };
    const Case cases[] = {
        {0, {-1, -1, 0, 1}},   {90, {-1, 0, 1, 1}},  {450, {-1, 0, 1, 1}},  {-270, {-1, 0, 1, 1}},
        {180, {0, -1, 1, 1}},  {-180, {0, -1, 1, 1}}, {270, {-1, -1, 1, 0}}, {-90, {-1, -1, 1, 0}},
        {45, {-1, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        f32 out[4];
        RendererShadowManager::RotateClipRectangle(c.degrees, in, out);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.degrees << " " << i;
    }
}

TEST(ShadowSettings, RequestedValuesAreKeptInRange)
{
    RendererShadowManager shadows;
    EXPECT_EQ(shadows.GetRequestedCascadeCount(), 3u);
    EXPECT_EQ(shadows.GetRequestedPCFSampleCount(), 4u);
    EXPECT_EQ(shadows.GetRequestedBufferSize(), 1024u);
    EXPECT_EQ(shadows.GetMaxDistance(), 1000.0f);
    EXPECT_EQ(shadows.GetFadeDistance(), 700.0f);
    struct Case {
        u32 value, cascades, pcf, size, passes, scale;
    };
    const Case cases[] = {
        {0, 1, 0, 128, 0, 0}, {1, 1, 0, 128, 1, 1}, {2, 2, 0, 128, 2, 2}, {3, 2, 0, 128, 3, 3},
        {5, 2, 4, 128, 5, 3}, {8, 2, 8, 128, 8, 3}, {9, 2, 8, 128, 8, 3}, {4096, 2, 8, 4096, 8, 3},
    };
    for (const Case& c : cases) {
        shadows.SetCascadeCount(c.value);
        shadows.SetPCFSampleCount(c.value);
        shadows.SetBufferSize(c.value);
        shadows.SetBlurPassCount(c.value);
        shadows.SetBlurDownScaleU(c.value);
        EXPECT_EQ(shadows.GetRequestedCascadeCount(), c.cascades) << c.value;
        EXPECT_EQ(shadows.GetRequestedPCFSampleCount(), c.pcf) << c.value;
        EXPECT_EQ(shadows.GetRequestedBufferSize(), c.size) << c.value;
        EXPECT_EQ(shadows.GetBlurPassCount(), c.passes) << c.value;
        EXPECT_EQ(shadows.GetBlurDownScaleU(), c.scale) << c.value;
    }
    // Without a renderer and device no settings pass can run.
    EXPECT_FALSE(shadows.ApplySettings());
    EXPECT_EQ(shadows.GetMaxPCFSampleCount(), 0u);
}

class ShadowSettingsES20 : public MesaDevice {};

TEST_F(ShadowSettingsES20, FirstFrameSwitchesToHardShadowsAndLogsEachChangeOnce)
{
    RendererShadowManager shadows;
    shadows.SetRenderer(kernel->GetRenderer());
    ASSERT_NE(shadows.GetRenderer(), nullptr);
    {
        LogLines log;
        ASSERT_TRUE(shadows.ApplySettings());
        EXPECT_EQ(log.Get(), (std::vector<std::string>{"M Switching to hard shadows",
                                                       "M Switching to 1024x1024 shadow buffers",
                                                       "M Switching to 1 shadow cascades", "M Switching to PCF4 shadows"}));
    }
    EXPECT_EQ(shadows.GetMaxPCFSampleCount(), 8u);
    EXPECT_EQ(shadows.GetAppliedCascadeCount(), 1u);
    EXPECT_FALSE(shadows.IsSoftApplied());
    struct Step {
        const char* name;
        void (*change)(RendererShadowManager&);
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {"nothing new", [](RendererShadowManager&) {}, {}},
        // Several cascades are requested: big buffers are held at 1024.
        {"4096 with 3 cascades", [](RendererShadowManager& s) { s.SetBufferSize(4096); }, {}},
        {"one cascade", [](RendererShadowManager& s) { s.SetCascadeCount(1); },
         {"M Switching to 4096x4096 shadow buffers"}},
        {"pcf 8", [](RendererShadowManager& s) { s.SetPCFSampleCount(8); }, {"M Switching to PCF8 shadows"}},
        {"pcf 0", [](RendererShadowManager& s) { s.SetPCFSampleCount(0); }, {"M Switching to PCF0 shadows"}},
        {"soft wanted again", [](RendererShadowManager& s) { s.SetScreenSpaceBlur(true); }, {}},
    };
    for (const Step& step : steps) {
        step.change(shadows);
        LogLines log;
        ASSERT_TRUE(shadows.ApplySettings());
        EXPECT_EQ(log.Get(), step.lines) << step.name;
    }
}

// Constant sampling: the projection is a square of side s and the light's view translation
// moves in whole steps of s / buffer size.
TEST_F(ShadowSettingsES20, ConstantSamplingSnapsToTexels)
{
    RendererShadowManager shadows;
    shadows.SetRenderer(kernel->GetRenderer());
    shadows.SetBufferSize(256);
    shadows.SetConstantSampling(true);
    ASSERT_TRUE(shadows.ApplySettings());
    RendererShadowManager::ShadowSource source;
    source.lightDirection = {0.0f, 0.0f, -1.0f};
    const Vector3 corners[8] = {{-1.3f, -1.1f, -1}, {1.3f, -1.1f, -1}, {1.3f, 1.1f, -1}, {-1.3f, 1.1f, -1},
                                {-5.3f, -4.1f, -9}, {5.3f, -4.1f, -9}, {5.3f, 4.1f, -9}, {-5.3f, 4.1f, -9}};
    for (u32 i = 0; i < 8; ++i)
        source.corners[0][i] = corners[i];
    const Box casters{{-3, -3, -8}, {3, 3, -2}};
    shadows.SetupSplitMatrices(source, 0, casters);
    const f32 s = std::max((corners[0] - corners[6]).GetLength(), (corners[4] - corners[6]).GetLength());
    const f32 step = s / 256.0f;
    for (u32 i = 12; i < 15; ++i) {
        const f32 steps = source.view[0].m[i] / step;
        EXPECT_NEAR(steps, std::round(steps), 1e-3f) << i;
    }
    // An orthographic projection of side s: x scale 2 / s.
    EXPECT_NEAR(source.projection[0].m[0], 2.0f / s, 1e-6f);
    EXPECT_NEAR(source.projection[0].m[5], 2.0f / s, 1e-6f);

    // Without constant sampling the rectangle is where the split and the casters overlap.
    shadows.SetConstantSampling(false);
    shadows.SetupSplitMatrices(source, 0, casters);
    EXPECT_NEAR(source.projection[0].m[0], 2.0f / 6.0f, 1e-5f);
    // The texture matrix maps the centre of the overlap to the middle of the map.
    const Vector3 middle = source.textureMatrix[0].ProjectPoint({0.0f, 0.0f, -5.0f});
    EXPECT_NEAR(middle.x, 0.5f, 1e-5f);
    EXPECT_NEAR(middle.y, 0.5f, 1e-5f);
}

} // namespace
