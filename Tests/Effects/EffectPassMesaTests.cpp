// Full-screen effect passes on OpenGL ES 2.0 (Mesa llvmpipe), checked by reading the target back.
#include "EffectsTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace EffectsTestSupport;

namespace {

using C = GFXDeviceContext;

// Draws single effect passes into the small offscreen-style test target and compares either the
// pixels read back or the state the context was asked for with expected values. Picture tests
// mostly go through Run, which nests an effect bracket inside a scene, calls the pass, closes both
// in reverse order and then reads the target. Tests of the bracket or the blend state open those
// two by hand, because they must look while the bracket is still open. Textures handed to Keep are
// released by the base fixture's TearDown. The fixture near the end repeats the copy on a device
// without programs and does its own set-up and clean-up.
class EffectPasses : public MesaDevice {
protected:
    // Leaves a scene open, so the caller must end it. The colour is packed red first and alpha
    // last: 0x0000FFFF reads back as 0, 0, 255, 255. Returns void because ASSERT macros need that.
    void Clear(u32 color)
    {
        device->inputs.iClearColor = color;
        ASSERT_TRUE(device->BeginScene(true, true, false));
    }
    // One pass in its own bracket over a cleared target; the picture read back.
    std::vector<u8> Run(const std::function<bool()>& pass, u32 clear = 0x000000FF, bool* drawn = nullptr)
    {
        Clear(clear);
        EXPECT_TRUE(device->BeginEffectPass());
        const bool result = pass();
        // A caller that passes drawn judges the answer itself, which lets refused passes run
        // through here without failing. Otherwise false fails the test, but only as an EXPECT, so
        // the bracket and the scene are still closed below.
        if (drawn != nullptr)
            *drawn = result;
        else
            EXPECT_TRUE(result);
        EXPECT_TRUE(device->EndEffectPass());
        EXPECT_TRUE(device->EndScene());
        return Read();
    }
};

// Reads four bytes at p in the order red, green, blue, alpha. The tolerance of 1 absorbs rounding
// to 8 bits: an alpha of 0.25 is 63.75 of 255 and is expected as 64.
void ExpectPixel(const u8* p, u32 r, u32 g, u32 b, u32 a, const std::string& what)
{
    EXPECT_NEAR(p[0], r, 1) << what;
    EXPECT_NEAR(p[1], g, 1) << what;
    EXPECT_NEAR(p[2], b, 1) << what;
    EXPECT_NEAR(p[3], a, 1) << what;
}

TEST_F(EffectPasses, BracketMapsTheQuadOntoTheViewport)
{
    ASSERT_TRUE(device->BeginScene(true, true, false));
    ASSERT_TRUE(device->BeginEffectPass());
    EXPECT_EQ(device->bEffectPassActive, 1u);
    // A reference, not a copy, so it shows the projection BeginEffectPass has just set. Elements 0
    // and 5 scale x and y, 12 and 13 shift them.
    const Matrix44& p = device->inputs.mProjection;
    // The whole target: identity in x and y.
    EXPECT_FLOAT_EQ(p.m[0], 1.0f);
    EXPECT_FLOAT_EQ(p.m[5], 1.0f);
    EXPECT_FLOAT_EQ(p.m[12], 0.0f);
    EXPECT_FLOAT_EQ(p.m[13], 0.0f);
    EXPECT_TRUE(device->EndEffectPass());
    EXPECT_EQ(device->bEffectPassActive, 0u);
    // Closing the bracket must leave no vertex buffer and no program behind, or a later draw could
    // pick up the pass's own.
    EXPECT_EQ(device->inputs.pVertexBuffer, nullptr);
    EXPECT_EQ(Context().iProgram, 0u);
    EXPECT_TRUE(device->EndScene());
}

// A viewport over the right half of the target shows the right half of a target-sized texture.
TEST_F(EffectPasses, HalfViewportShowsTheRightHalfOfTheTexture)
{
    GFXTexture* halves = Keep(MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}));
    ASSERT_NE(halves, nullptr);
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    // Kept so the target gets its full viewport back before the scene ends.
    const GFXRenderTarget::Viewport whole = target->GetViewport();
    Clear(0x0000FFFF);
    // The viewport is in fractions of the target: x from 0.5 with width 0.5 is columns 32 to 63 of
    // 64. It is set after the clear, which has to reach the left half too, and before the bracket,
    // which takes its mapping from it.
    target->SetViewport({0.5f, 0.0f, 0.5f, 1.0f});
    ASSERT_TRUE(device->BeginEffectPass());
    EXPECT_TRUE(device->DrawEffectTexture(halves, 0, false));
    device->EndEffectPass();
    target->SetViewport(whole);
    device->EndScene();
    const std::vector<u8> pixels = Read();
    ExpectPixel(At(pixels, 16, 32), 0, 0, 255, 255, "left half untouched");
    // Column 36 tells the two possible mappings apart. Were the whole texture squeezed into the
    // viewport, this column would lie an eighth of the way across and show the red texel; at its
    // place in the full target it lies past the middle and shows green.
    ExpectPixel(At(pixels, 36, 32), 0, 255, 0, 255, "right half green");
    ExpectPixel(At(pixels, 60, 32), 0, 255, 0, 255, "right half green");
}

// Colour passes on one known texel (200, 100, 50): luminance 124.2 of 255.
TEST_F(EffectPasses, ColourPassesOnKnownTexels)
{
    GFXTexture* t = Keep(MakeTexture(4, 4, Fill(16, 200, 100, 50, 255)));
    ASSERT_NE(t, nullptr);
    struct Case {
        const char* name;
        std::function<bool()> pass;
        u32 r, g, b, a;
    };
    // Kind 7 leaves blending off as the bracket set it: the pass's own alpha lands in the target.
    const Case cases[] = {
        {"copy", [&] { return device->DrawEffectTexture(t, 0, false); }, 200, 100, 50, 255},
        {"blur radius 0", [&] { return device->DrawEffectBlurHorizontal(t, 7, 0.25f, 0.0f); }, 200, 100, 50, 64},
        {"vertical blur radius 0", [&] { return device->DrawEffectBlurVertical(t, 7, 0.5f, 0.0f); }, 200, 100, 50, 128},
        {"gamma 0", [&] { return device->DrawEffectGamma(t, false, 0.0f); }, 255, 255, 255, 255},
        {"gamma 1", [&] { return device->DrawEffectGamma(t, false, 1.0f); }, 200, 100, 50, 255},
        {"monochrome", [&] { return device->DrawEffectMonochrome(t, 7, false, 1.0f, 1.0f, 0.5f, 0.25f); }, 124, 62, 31,
         255},
        {"desaturate", [&] { return device->DrawEffectDesaturate(t, false, 1.0f, 1.0f, 1.0f, 1.0f); }, 124, 124, 124,
         255},
        {"half desaturate", [&] { return device->DrawEffectDesaturate(t, false, 0.5f, 1.0f, 1.0f, 1.0f); }, 162, 112,
         87, 255},
        {"contrast 2", [&] { return device->DrawEffectContrast(t, 7, false, 2.0f); }, 255, 45, 0, 255},
        {"bright pass", [&] { return device->DrawEffectBrightPass(t, 7, false, 1.0f, 0.3f, 1.0f); }, 200, 100, 0, 255},
        {"bright pass grey", [&] { return device->DrawEffectBrightPass(t, 7, false, 1.0f, 0.3f, 0.0f); }, 124, 124,
         124, 255},
        {"colour fill", [&] { return device->DrawEffectColorFill(0x804020FF, 7, 2.0f); }, 255, 128, 64, 255},
        // The aberration program takes its alpha from a register the pass now writes.
        {"chromatic aberration", [&] { return device->DrawEffectChromaticAberration(t, 7, false, 0.5f, 0.0f); }, 200,
         100, 50, 128},
    };
    for (const Case& c : cases) {
        // Every case gets a freshly cleared frame, so no result depends on the row before.
        const std::vector<u8> pixels = Run(c.pass);
        ExpectPixel(At(pixels, 32, 32), c.r, c.g, c.b, c.a, c.name);
    }
}

TEST_F(EffectPasses, BlendKinds)
{
    ASSERT_TRUE(device->BeginScene(true, true, false));
    ASSERT_TRUE(device->BeginEffectPass());
    struct Case {
        u32 kind;
        f32 opacity;
        u32 enabled, source, destination;
    };
    // The rows share one bracket and their order matters, since the last one expects what its
    // predecessor set. Kinds 0 and 1 switch blending off only at full opacity; 0.999 already turns
    // it on. The factors are expected even where blending is off.
    const Case cases[] = {
        {0, 1.0f, 0, C::kBlendSrcAlpha, C::kBlendZero},  {0, 0.999f, 1, C::kBlendSrcAlpha, C::kBlendZero},
        {1, 1.0f, 0, C::kBlendSrcAlpha, C::kBlendInvSrcAlpha}, {1, 0.999f, 1, C::kBlendSrcAlpha, C::kBlendInvSrcAlpha},
        {2, 1.0f, 1, C::kBlendZero, C::kBlendSrcColor},  {3, 1.0f, 1, C::kBlendDstColor, C::kBlendSrcColor},
        {4, 1.0f, 1, C::kBlendSrcAlpha, C::kBlendOne},    {5, 1.0f, 1, C::kBlendOne, C::kBlendSrcAlpha},
        {6, 1.0f, 1, C::kBlendOne, C::kBlendOne},
        // Above 6 nothing changes: the state of the row before stays.
        {7, 0.5f, 1, C::kBlendOne, C::kBlendOne},
    };
    for (const Case& c : cases) {
        device->SetEffectBlendMode(c.kind, c.opacity);
        EXPECT_EQ(Context().desired.bBlendEnabled, c.enabled) << c.kind << " " << c.opacity;
        EXPECT_EQ(Context().desired.iBlendSrc, c.source) << c.kind;
        EXPECT_EQ(Context().desired.iBlendDst, c.destination) << c.kind;
    }
    // Closed here because Run below opens a scene and a bracket of its own.
    device->EndEffectPass();
    device->EndScene();

    // Kind 0 copies opaquely; kind 1 blends by the texture's alpha over the target.
    GFXTexture* half = Keep(MakeTexture(2, 2, Fill(4, 255, 0, 0, 128)));
    ASSERT_NE(half, nullptr);
    // Red stays 255 and alpha 128, which shows that blending was off: source alpha over zero would
    // have halved the red to 128.
    ExpectPixel(At(Run([&] { return device->DrawEffectTexture(half, 0, false); }), 32, 32), 255, 0, 0, 128, "kind 0");
    const std::vector<u8> blended = Run([&] { return device->DrawEffectTexture(half, 1, false); }, 0x0000FFFF);
    // Red is 255 * 128 / 255 = 128 and the blue of the clear keeps the remaining 127. The
    // tolerance is 2 here rather than 1.
    EXPECT_NEAR(At(blended, 32, 32)[0], 128, 2);
    EXPECT_NEAR(At(blended, 32, 32)[2], 127, 2);
}

TEST_F(EffectPasses, RectangleCopyScissors)
{
    GFXTexture* red = Keep(MakeTexture(2, 2, Fill(4, 255, 0, 0, 255)));
    ASSERT_NE(red, nullptr);
    struct Case {
        f32 x0, y0, x1, y1;
        i32 x, y, width, height;
    };
    // Corners run from -1 to 1 and become pixels by (v + 1) / 2 * 64: -0.5 gives 16 and 0.5 gives
    // 48, hence 32 wide. In the swapped row the width would be 16 - 48 = -32 and is held at 0.
    const Case cases[] = {
        {-0.5f, -0.5f, 0.5f, 0.5f, 16, 16, 32, 32},
        {0.0f, -1.0f, 1.0f, 0.0f, 32, 0, 32, 32},
        // Beyond -1..1: clamped to the whole viewport.
        {-3.0f, -2.0f, 2.0f, 5.0f, 0, 0, 64, 64},
        // Corners swapped: an empty rectangle, not a huge one.
        {0.5f, 0.5f, -0.5f, -0.5f, 48, 48, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<u8> pixels = Run([&] {
            const bool drawn = device->DrawEffectTextureRect(red, false, c.x0, c.y0, c.x1, c.y1);
            // Checked inside the pass, before the end of the bracket or the scene can change the
            // scissor.
            EXPECT_EQ(Context().desired.iScissorX, c.x) << c.x0;
            EXPECT_EQ(Context().desired.iScissorY, c.y) << c.x0;
            EXPECT_EQ(Context().desired.iScissorWidth, c.width) << c.x0;
            EXPECT_EQ(Context().desired.iScissorHeight, c.height) << c.x0;
            return drawn;
        });
        // Only the 32-pixel rectangles have both an inside and an outside. Corner + 16 is the
        // centre; corner + 40 is 8 pixels past the far edge and wraps at 64, so from 32 it lands
        // on column 8, still outside.
        if (c.width == 32) {
            EXPECT_EQ(At(pixels, u32(c.x + 16), u32(c.y + 16))[0], 255) << "inside";
            EXPECT_EQ(At(pixels, u32((c.x + 40) % 64), u32((c.y + 40) % 64))[0], 0) << "outside";
        }
    }
}

// What OpenGL ES 2.0 lacks (program 10, the depth-aware blur's limits, texture rectangles,
// volume textures, the ambient-occlusion texts) makes these passes answer false and draw nothing.
TEST_F(EffectPasses, RefusedOnThisBackEnd)
{
    GFXTexture* t = Keep(MakeTexture(4, 4, Fill(16, 10, 20, 30, 255)));
    GFXTexture* depth = Keep(MakeTexture(4, 4, Fill(16, 128, 0, 0, 255)));
    GFXTexture* odd = Keep(MakeTexture(3, 3, Fill(9, 10, 20, 30, 255)));
    ASSERT_TRUE(t != nullptr && depth != nullptr && odd != nullptr);
    // The rectangle cases further down rely on this flag; without it they would exercise an
    // ordinary texture.
    ASSERT_EQ(odd->GetTextureFlags() & 1, 1u);
    const Matrix44 identity;
    const f32 parameters[6] = {1, 1, 1, 0, 1, 1};
    const f32 k[4] = {1, 0, 0, 0};
    struct Case {
        const char* name;
        std::function<bool()> pass;
    };
    const Case refused[] = {
        {"motion blur", [&] { return device->DrawEffectMotionBlur(t, 0, depth, identity, identity, 1.0f); }},
        {"depth blur h", [&] { return device->DrawEffectDepthBlurHorizontal(t, 0, depth, 1, 2, 0, 1, 1); }},
        {"depth blur v", [&] { return device->DrawEffectDepthBlurVertical(t, 0, depth, 1, 2, 0, 1, 1); }},
        {"ambient occlusion", [&] { return device->DrawEffectAmbientOcclusion(0, 0, 8, depth, t, identity, 1, parameters); }},
        {"occlusion count", [&] { return device->DrawEffectAmbientOcclusion(0, 0, 12, depth, t, identity, 1, parameters); }},
        {"grading flat lookup", [&] { return device->DrawEffectColorGrading(t, depth, nullptr, 0, 1, 1); }},
        {"grading no lookup", [&] { return device->DrawEffectColorGrading(t, nullptr, nullptr, 0, 1, 1); }},
        {"null texture", [&] { return device->DrawEffectTexture(nullptr, 0, false); }},
        {"null second", [&] { return device->DrawEffectAdd(t, 0, nullptr, false, 1, 1); }},
        {"lens null", [&] { return device->DrawEffectLensDistortion(nullptr, {0.25f, 0.5f}, {0.25f, 0.5f}, {1, 1}, {1, 1}, k); }},
    };
    for (const Case& c : refused) {
        // Taken before the pass, because an answer of false alone would not show that nothing was
        // drawn.
        const u32 draws = device->GetFrameStatistics().iDrawCalls;
        // Starts as the wrong answer, so the check below passes only if Run stored the pass's own
        // result.
        bool drawn = true;
        Run(c.pass, 0x000000FF, &drawn);
        EXPECT_FALSE(drawn) << c.name;
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, draws) << c.name;
    }
    // Without a depth texture the depth-aware blur is the plain one.
    bool drawn = false;
    Run([&] { return device->DrawEffectDepthBlurHorizontal(t, 0, nullptr, 1, 2, 0, 1, 1); }, 0x000000FF, &drawn);
    EXPECT_TRUE(drawn);

    // A non-power-of-two texture is normalised on a device with such textures; on one without,
    // every rectangle variant is refused.
    Run([&] { return device->DrawEffectBlurHorizontal(odd, 0, 1.0f, 1.0f); }, 0x000000FF, &drawn);
    EXPECT_TRUE(drawn);
    // Changed on the live device after the texture was made, so the same texture that was just
    // accepted must now be refused. It is put back before TearDown.
    device->caps.bNPOT = 0;
    // In the add only the second texture is a rectangle, which must be enough for a refusal.
    for (const Case& c : {Case{"rect copy", [&] { return device->DrawEffectTexture(odd, 0, false); }},
                          Case{"rect blur", [&] { return device->DrawEffectBlurHorizontal(odd, 0, 1.0f, 1.0f); }},
                          Case{"rect add", [&] { return device->DrawEffectAdd(t, 0, odd, false, 1, 1); }}}) {
        Run(c.pass, 0x000000FF, &drawn);
        EXPECT_FALSE(drawn) << c.name;
    }
    device->caps.bNPOT = 1;
}

// The rotation texture comes from the engine's own sequence seeded with 1: the same texels
// every time, and the sequence goes on where it was.
TEST_F(EffectPasses, RotationTextureIsSeeded)
{
    u8 first[GFXDevice::kNoiseTexelBytes], second[GFXDevice::kNoiseTexelBytes];
    GFXDevice::BuildNoiseTexels(first);
    GFXDevice::BuildNoiseTexels(second);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    GFXTexture* rotation = device->GetRandomRotationTexture();
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->GetWidth(), 16u);
    // A second call hands out the same texture instead of building another. It is not given to
    // Keep, so this test never releases it.
    EXPECT_EQ(device->GetRandomRotationTexture(), rotation);
    for (u32 i = 0; i < 256; ++i) {
        // Bytes 0, 127 and 254 stand for -1, 0 and 1. Red and green together form a unit vector,
        // the cosine and sine of a rotation.
        const f32 x = (f32(first[4 * i]) - 127.0f) / 127.0f, y = (f32(first[4 * i + 1]) - 127.0f) / 127.0f;
        // One byte step is 1/127, about 0.008, in each channel, so 0.02 leaves room for rounding
        // in both.
        EXPECT_NEAR(std::sqrt(x * x + y * y), 1.0f, 0.02f) << i;
        EXPECT_EQ(first[4 * i + 2], 127u);
    }
}

// The kernel's OpenGL ES 1.1 device, which has no programs: the copies draw through the
// fixed-function stages.
class EffectPassesWithoutPrograms : public ::testing::Test {
protected:
    // A failed assertion here skips the test body but not TearDown, which therefore meets members
    // that may still be null.
    void SetUp() override
    {
        window = GLES2TestSupport::ES11Window(kSize);
        ASSERT_NE(window, nullptr);
        window->MakeCurrent();
        ASSERT_NO_FATAL_FAILURE(GLES2TestSupport::StartKernelDevice(
            device, window, kSize, {.driverType = GFXDevice::kDriverTypeGLES, .mainRenderTarget = false}));
    }
    void TearDown() override
    {
        // The texture goes first, while its device still exists, then the device, and last the
        // window it was started on.
        if (texture != nullptr)
            texture->Release();
        GLES2TestSupport::StopKernelDevice(device);
        if (window != nullptr)
            GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    // A member rather than a local, so it is released even when an assertion leaves the test
    // early.
    GFXTexture* texture = nullptr;
};

// The copy shows the texels, not the vertex colour, and leaves stage 0 reading the previous
// stage again.
TEST_F(EffectPassesWithoutPrograms, CopyShowsTheTexels)
{
    // On a device with programs the copy could take the other path and this test would prove
    // nothing about the fixed-function stages.
    ASSERT_FALSE(device->GetCapabilities().bFragmentProgramSupport);
    texture = MakeTexture(2, 1, {200, 30, 60, 255, 20, 180, 240, 255});
    ASSERT_NE(texture, nullptr);
    device->inputs.iClearColor = 0x000000FF;
    ASSERT_TRUE(device->BeginScene(true, true, false));
    ASSERT_TRUE(device->BeginEffectPass());
    EXPECT_TRUE(device->DrawEffectTexture(texture, 0, false));
    // Looked at before the bracket closes, so the draw itself must have restored the stage.
    const GFXDeviceContext::Stage& stage = device->GetCurrentContext()->aStages[0];
    EXPECT_EQ(stage.iColorArg0, u32(C::kSourcePrevious));
    EXPECT_EQ(stage.iAlphaArg0, u32(C::kSourcePrevious));
    EXPECT_TRUE(device->EndEffectPass());
    EXPECT_TRUE(device->EndScene());
    std::vector<u8> pixels(kSize * kSize * 4);
    ASSERT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                             GFXRenderTarget::kPixelsRGBA));
    // Rows near both edges and in the middle show that the quad covers the full height. Columns 8
    // and 56 lie well away from the texel border at column 32.
    for (u32 y : {2u, 32u, 61u}) {
        const u8* left = &pixels[(y * kSize + 8) * 4];
        const u8* right = &pixels[(y * kSize + 56) * 4];
        ExpectPixel(left, 200, 30, 60, 255, "left texel, row " + std::to_string(y));
        ExpectPixel(right, 20, 180, 240, 255, "right texel, row " + std::to_string(y));
    }
}

} // namespace
