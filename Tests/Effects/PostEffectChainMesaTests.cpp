// The render target's post-effect chain on OpenGL ES 2.0 (Mesa llvmpipe): a "scene" texture is
// drawn between UpdatePostEffects and ApplyPostEffects, and the window is read back.
#include "EffectsTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace EffectsTestSupport;

namespace {

class PostEffectChain : public MesaOffscreen {
protected:
    void SetUp() override
    {
        MesaOffscreen::SetUp();
        if (HasFatalFailure())
            return;
        for (u32 effect = 0; effect < kPostEffectCount; ++effect)
            ASSERT_FALSE(target->IsPostEffectEnabled(effect));
    }
    void TearDown() override
    {
        if (target != nullptr) {
            target->SetRetainedBacking(false, 0);
            target->EnableOffscreenRendering(false);
        }
        MesaOffscreen::TearDown();
    }

    // A texture of one colour, or of two: the left half one and the right half the other.
    GFXTexture* Scene(u32 left, u32 right)
    {
        std::vector<u8> texels;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x) {
                const u32 c = x < kSize / 2 ? left : right;
                texels.insert(texels.end(), {u8(c >> 24), u8(c >> 16), u8(c >> 8), u8(c)});
            }
        return Keep(MakeTexture(kSize, kSize, texels));
    }

    // One frame: the window cleared to windowColour, the chain's begin, the scene drawn over
    // whatever the begin bound, the chain.
    void Frame(GFXTexture* scene, u32 windowColour = 0x0000FFFF)
    {
        device->inputs.iClearColor = windowColour;
        ASSERT_TRUE(device->BeginScene(true, true, false));
        target->UpdatePostEffects();
        ASSERT_TRUE(device->BeginEffectPass());
        EXPECT_TRUE(device->DrawEffectTexture(scene, 0, false));
        device->EndEffectPass();
        target->ApplyOpaquePostEffects();
        target->ApplyPostEffects();
        device->EndScene();
    }

    u32 Pixel(u32 x, u32 y)
    {
        const std::vector<u8> pixels = Read();
        const u8* p = At(pixels, x, y);
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    }

    // Reads a render-to-texture framebuffer of the target (effect buffers, the backing ring).
    u32 PixelOf(u64 framebuffer, u32 x, u32 y)
    {
        EXPECT_TRUE(device->BeginRenderMapDrawing(framebuffer));
        const u32 pixel = Pixel(x, y);
        device->EndRenderMapDrawing(0);
        return pixel;
    }
    // Reads one of the two offscreen framebuffers.
    u32 PixelOfOffscreen(u32 index, u32 x, u32 y)
    {
        EXPECT_TRUE(device->BeginOffscreen(target->GetOffscreenFramebuffer(index)));
        const u32 pixel = Pixel(x, y);
        device->EndOffscreen(0);
        return pixel;
    }

    void Enable(u32 effect) { target->EnablePostEffect(effect, true); }
};

std::string Hex(u32 v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Red, green and blue each within 2 of the expected ones (alpha is left out: blending passes
// write the window's alpha too).
::testing::AssertionResult Near(u32 actual, u32 expected)
{
    for (u32 shift = 8; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2)
            return ::testing::AssertionFailure() << Hex(actual) << " is not " << Hex(expected);
    return ::testing::AssertionSuccess();
}

// Contrast 0.25 maps t to t + (t - 0.5) / 4; the scene texel (0.8, 0.4, 0.2) becomes
// (0.875, 0.375, 0.125).
constexpr u32 kSceneTexel = 0xCC6633FF;
constexpr u32 kContrasted = 0xDF6020FF;

// Contrast alone without offscreen rendering: the scene is drawn into colour buffer 0, which
// the pass reads as it is. A copy of the window (blue) would give another colour.
TEST_F(PostEffectChain, ContrastAloneReadsTheSceneWithoutACopy)
{
    GFXTexture* scene = Scene(kSceneTexel, kSceneTexel);
    Enable(kPostEffectContrast);
    target->SetPostEffectParameter(49, 0.25f);
    device->inputs.iClearColor = 0x0000FFFF;
    ASSERT_TRUE(device->BeginScene(true, true, false));
    target->UpdatePostEffects();
    EXPECT_NE(target->GetStateFlags() & GFXRenderTarget::kStateSceneInFirstFramebuffer, 0u);
    EXPECT_NE(device->pOffscreenColor, nullptr) << "colour buffer 0 is bound for the scene";
    device->EndScene();
    target->ApplyPostEffects();

    Frame(scene);
    EXPECT_TRUE(Near(Pixel(10, 10), kContrasted));
    EXPECT_TRUE(Near(Pixel(50, 50), kContrasted));
    EXPECT_EQ(device->pOffscreenColor, nullptr) << "the window is bound after the chain";

    // A second effect reading the scene takes the copy path: the window holds the scene.
    Enable(kPostEffectGamma);
    target->SetPostEffectParameter(67, 1.0f);
    ASSERT_TRUE(device->BeginScene(true, true, false));
    target->UpdatePostEffects();
    EXPECT_EQ(target->GetStateFlags() & GFXRenderTarget::kStateSceneInFirstFramebuffer, 0u);
    EXPECT_EQ(device->pOffscreenColor, nullptr);
    device->EndScene();
    target->ApplyPostEffects();
    Frame(scene);
    EXPECT_TRUE(Near(Pixel(10, 10), kContrasted));
}

// Offscreen rendering with blit: Contrast draws into the other offscreen framebuffer and
// Gamma, the final effect, reads it and draws into the window. Gamma 2 takes square roots:
// gamma after contrast gives (0.935, 0.612, 0.354); the other order would give (0.993, 0.665,
// 0.434).
TEST_F(PostEffectChain, ContrastAndGammaWithBlitEndInTheWindow)
{
    GFXTexture* scene = Scene(kSceneTexel, kSceneTexel);
    target->SetBlitToScreen(true);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    Enable(kPostEffectContrast);
    Enable(kPostEffectGamma);
    target->SetPostEffectParameter(49, 0.25f);
    target->SetPostEffectParameter(67, 2.0f);
    Frame(scene);
    EXPECT_TRUE(target->IsBlitEffective());
    EXPECT_FALSE(target->IsRetainedBackingEffective());
    EXPECT_TRUE(Near(Pixel(32, 32), 0xEE9C5AFF));
    // Contrast drew into offscreen framebuffer 1, Gamma read it: the index is back at 0.
    EXPECT_EQ(target->GetPingPongIndex(), 0u);
    EXPECT_TRUE(Near(PixelOfOffscreen(1, 32, 32), kContrasted));

    // Without blit the picture never reaches the window.
    target->SetBlitToScreen(false);
    Frame(scene, 0x00FF00FF);
    EXPECT_TRUE(Near(Pixel(32, 32), 0x00FF00FF));
}

// Retained backing: no effect is final; each frame goes to the window and into the ring.
TEST_F(PostEffectChain, RetainedBackingCopiesEachFrameIntoTheRing)
{
    target->SetBlitToScreen(true);
    target->SetRetainedBacking(true, 2);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    Enable(kPostEffectContrast);
    target->SetPostEffectParameter(49, 0.25f);

    Frame(Scene(kSceneTexel, kSceneTexel));
    EXPECT_TRUE(target->IsRetainedBackingEffective());
    ASSERT_EQ(target->GetBackingBuffersCreated(), 2u);
    EXPECT_TRUE(Near(Pixel(32, 32), kContrasted));
    EXPECT_TRUE(Near(PixelOf(target->GetBackingFramebuffer(0), 32, 32), kContrasted));
    target->AdvanceBacking();
    EXPECT_EQ(target->GetCurrentBackingIndex(), 0u);

    // Mid grey stays mid grey under contrast; it lands in the next buffer of the ring.
    Frame(Scene(0x808080FF, 0x808080FF));
    EXPECT_TRUE(Near(PixelOf(target->GetBackingFramebuffer(1), 32, 32), 0x808080FF));
    EXPECT_TRUE(Near(PixelOf(target->GetBackingFramebuffer(0), 32, 32), kContrasted)) << "the earlier frame kept";
    target->AdvanceBacking();
    EXPECT_EQ(target->GetCurrentBackingIndex(), 1u);
    EXPECT_NE(target->GetBackingTexture(), nullptr);
}

// Bloom of a uniform (0.8) scene, threshold 0.5: the quarter buffer keeps 0.5 x 0.8 + 0.25 x
// 0.8 = 0.6, added with intensity 0.25: 0.95. Without blur iterations the composite still
// runs; each iteration is four more draws.
TEST_F(PostEffectChain, BloomWithoutIterationsStillComposites)
{
    GFXTexture* scene = Scene(0xCCCCCCFF, 0xCCCCCCFF);
    Enable(kPostEffectBloom);
    const f32 settings[6] = {0.25f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (u32 i = 0; i < 6; ++i)
        target->SetPostEffectParameter(i, settings[i]);
    u32 draws[2] = {};
    for (u32 iterations = 0; iterations < 2; ++iterations) {
        target->SetPostEffectParameter(2, f32(iterations));
        const u32 before = device->GetFrameStatistics().iDrawCalls;
        Frame(scene);
        draws[iterations] = device->GetFrameStatistics().iDrawCalls - before;
        EXPECT_TRUE(Near(Pixel(32, 32), 0xF2F2F2FF)) << iterations;
    }
    EXPECT_EQ(draws[1], draws[0] + 4);
    // A count that is not a positive number runs no iteration.
    for (f32 count : {-3.0f, std::nanf("")}) {
        target->SetPostEffectParameter(2, count);
        const u32 before = device->GetFrameStatistics().iDrawCalls;
        Frame(scene);
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, draws[0]) << count;
    }
    // The quarter buffer holds this frame's bloom for the next one.
    EXPECT_TRUE(Near(PixelOf(target->GetQuarterBufferFramebuffer(), 8, 8), 0x999999FF));

    // Offscreen, bloom as the final effect draws the same picture into the window.
    target->SetBlitToScreen(true);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    target->SetPostEffectParameter(2, 0.0f);
    Frame(scene);
    EXPECT_TRUE(Near(Pixel(32, 32), 0xF2F2F2FF));
}

// Motion blur mixes last frame's picture in by p14; a frame without history uses alpha 0, as
// does the first frame after the effect was off.
TEST_F(PostEffectChain, FirstMotionBlurFrameDrawsItsHistoryAtAlphaZero)
{
    GFXTexture* red = Scene(0xFF0000FF, 0xFF0000FF);
    GFXTexture* blue = Scene(0x0000FFFF, 0x0000FFFF);
    for (bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "window");
        target->SetBlitToScreen(true);
        ASSERT_EQ(target->EnableOffscreenRendering(offscreen), offscreen);
        target->EnablePostEffect(kPostEffectMotionBlur, false);
        Frame(red, 0x00FF00FF);
        Enable(kPostEffectMotionBlur);
        target->SetPostEffectParameter(14, 0.5f);
        Frame(red, 0x00FF00FF);
        EXPECT_TRUE(Near(Pixel(32, 32), 0xFF0000FF));
        Frame(blue, 0x00FF00FF);
        EXPECT_TRUE(Near(Pixel(32, 32), 0x800080FF));
        target->EnablePostEffect(kPostEffectMotionBlur, false);
        Frame(red, 0x00FF00FF);
        Enable(kPostEffectMotionBlur);
        Frame(blue, 0x00FF00FF);
        EXPECT_TRUE(Near(Pixel(32, 32), 0x0000FFFF)) << "history dropped while the effect was off";
    }
}

// On OpenGL ES the depth copies are refused: the depth-based effects leave the picture alone.
TEST_F(PostEffectChain, DepthEffectsDrawNothingOnOpenGLES)
{
    GFXTexture* scene = Scene(kSceneTexel, 0x336699FF);
    Enable(kPostEffectVelocityBlur);
    target->SetPostEffectParameter(52, 1.0f);
    EXPECT_TRUE(target->IsPostEffectEnabled(kPostEffectVelocityBlur));
    EXPECT_FALSE(target->IsPostEffectSupported(kPostEffectDepthBlur));
    EXPECT_FALSE(target->IsPostEffectSupported(kPostEffectAmbientOcclusion));
    EXPECT_FALSE(target->IsPostEffectSupported(kPostEffectDepthOutline));
    const u32 before = device->GetFrameStatistics().iDrawCalls;
    Frame(scene);
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, 1u) << "the scene only";
    EXPECT_TRUE(Near(Pixel(10, 32), kSceneTexel));
    EXPECT_TRUE(Near(Pixel(50, 32), 0x336699FF));
    EXPECT_FALSE(target->IsAmbientOcclusionReady());
}

// A pass the device refuses (colour grading needs volume textures) must not lose the scene
// that was drawn into colour buffer 0 instead of the window.
TEST_F(PostEffectChain, ARefusedPassKeepsTheScene)
{
    GFXTexture* scene = Scene(kSceneTexel, 0x336699FF);
    GFXTexture* lookup = Scene(0x808080FF, 0x808080FF);
    Enable(kPostEffectColorGrading);
    target->SetPostEffectParameter(68, 1.0f);
    target->SetColorGradingTextures(lookup, nullptr);
    for (bool offscreen : {false, true}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "window");
        target->SetBlitToScreen(true);
        ASSERT_EQ(target->EnableOffscreenRendering(offscreen), offscreen);
        Frame(scene);
        EXPECT_TRUE(Near(Pixel(10, 32), kSceneTexel));
        EXPECT_TRUE(Near(Pixel(50, 32), 0x336699FF));
    }
    target->SetColorGradingTextures(nullptr, nullptr);
}

// The final effect is chosen before the chain runs; when it then draws nothing (here: a
// distortion mesh without subsets), the picture still reaches the window.
TEST_F(PostEffectChain, AFinalEffectThatDoesNotRunStillDeliversThePicture)
{
    GFXTexture* scene = Scene(kSceneTexel, 0x336699FF);
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    ASSERT_NE(mesh, nullptr);
    target->SetDistortionMesh(mesh);
    mesh->Release();
    target->SetBlitToScreen(true);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    Enable(kPostEffectDistortionMesh);
    Frame(scene);
    ASSERT_EQ(device->pOffscreenColor, nullptr) << "the window is bound after the chain";
    EXPECT_TRUE(Near(Pixel(10, 32), kSceneTexel));
    EXPECT_TRUE(Near(Pixel(50, 32), 0x336699FF));
    target->SetDistortionMesh(nullptr);
}

// Colour fills drawn while the scene still lies in colour buffer 0 land there, so the effect
// that reads it later keeps them: saturation adds (0.2, 0, 0) to 0.4 grey, contrast then maps
// (0.6, 0.4, 0.4) to (0.625, 0.375, 0.375); without the fill it would be 0.375 grey.
TEST_F(PostEffectChain, ColourFillsBeforeTheOnlyReaderAreKept)
{
    GFXTexture* scene = Scene(0x666666FF, 0x666666FF);
    Enable(kPostEffectColorSaturation);
    Enable(kPostEffectContrast);
    const f32 saturation[4] = {1.0f, 0.2f, 0.0f, 0.0f};
    for (u32 i = 0; i < 4; ++i)
        target->SetPostEffectParameter(10 + i, saturation[i]);
    target->SetPostEffectParameter(49, 0.25f);
    Frame(scene);
    EXPECT_TRUE(Near(Pixel(32, 32), 0x9F6060FF));
}

} // namespace
