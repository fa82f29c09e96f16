// Reference pictures of the post-effect chain on OpenGL ES 2.0 (Mesa llvmpipe): a small scene
// texture drawn and run through the chain, panels of 64 x 64 side by side. Alpha is stored
// opaque: it is not part of the picture on the screen.
#include "EffectsTestSupport.h"

#include <cmath>
#include <functional>

using namespace EffectsTestSupport;

namespace {

class PostEffectGolden : public MesaOffscreen {
protected:
    void SetUp() override
    {
        MesaOffscreen::SetUp();
        if (HasFatalFailure())
            return;
        scene = Keep(MakeTexture(kSize, kSize, SceneTexels(0)));
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        if (target != nullptr) {
            for (u32 effect = 0; effect < kPostEffectCount; ++effect)
                target->EnablePostEffect(effect, false);
            target->SetDistortionMapTexture(nullptr);
            target->EnableOffscreenRendering(false);
        }
        MesaOffscreen::TearDown();
    }

    // A gradient ground, a white square at the given x and a yellow disc over a blue stripe.
    static std::vector<u8> SceneTexels(u32 squareX)
    {
        std::vector<u8> texels;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x) {
                u8 r = u8(x * 2), g = u8(40 + y), b = u8(90 - y);
                const bool stripe = (x + y) % 24 < 4;
                const f32 dx = f32(x) - 44.0f, dy = f32(y) - 20.0f;
                if (stripe)
                    r = 20, g = 60, b = 220;
                if (dx * dx + dy * dy < 64.0f)
                    r = 250, g = 220, b = 40;
                if (x >= squareX + 6 && x < squareX + 18 && y >= 38 && y < 50)
                    r = g = b = 255;
                texels.insert(texels.end(), {r, g, b, 255});
            }
        return texels;
    }

    void Frame(GFXTexture* picture)
    {
        device->inputs.iClearColor = 0x000000FF;
        ASSERT_TRUE(device->BeginScene(true, true, false));
        target->UpdatePostEffects();
        ASSERT_TRUE(device->BeginEffectPass());
        EXPECT_TRUE(device->DrawEffectTexture(picture, 0, false));
        device->EndEffectPass();
        target->ApplyOpaquePostEffects();
        target->ApplyPostEffects();
        device->EndScene();
    }

    // The window as panel `index` of a picture `count` panels wide.
    void Panel(std::vector<u8>& picture, u32 index, u32 count)
    {
        const std::vector<u8> pixels = Read();
        picture.resize(size_t(kSize) * kSize * 4 * count);
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x)
                for (u32 c = 0; c < 4; ++c)
                    picture[(size_t(y) * kSize * count + index * kSize + x) * 4 + c] =
                        c == 3 ? 255 : pixels[(size_t(y) * kSize + x) * 4 + c];
    }

    void Set(u32 first, std::initializer_list<f32> values)
    {
        for (f32 v : values)
            target->SetPostEffectParameter(first++, v);
    }

    GFXTexture* scene = nullptr;
};

// Bloom of a white square moving 8 texels a frame, after four frames: without persistence
// (left) and with persistence 0.9 (right, the earlier places of the square still glow).
TEST_F(PostEffectGolden, Bloom)
{
    GFXTexture* frames[4];
    for (u32 i = 0; i < 4; ++i)
        frames[i] = Keep(MakeTexture(kSize, kSize, SceneTexels(i * 8)));
    std::vector<u8> picture;
    target->EnablePostEffect(kPostEffectBloom, true);
    const f32 persistence[2] = {0.0f, 0.9f};
    for (u32 panel = 0; panel < 2; ++panel) {
        // intensity, threshold, iterations, screen blend, colouring, persistence
        Set(0, {3.0f, 0.6f, 3.0f, 0.0f, 0.8f, persistence[panel]});
        target->EnablePostEffect(kPostEffectBloom, false);
        Frame(scene);
        target->EnablePostEffect(kPostEffectBloom, true);
        for (GFXTexture* frame : frames)
            Frame(frame);
        Panel(picture, panel, 2);
    }
    EXPECT_EQ(GLES2TestSupport::CompareGolden("bloom", kSize * 2, kSize, picture), "");
}

// Contrast, gamma, monochrome, distortion map and lens distortion one at a time, then all five
// in one chain with offscreen rendering (the lens distortion, last, draws into the window).
TEST_F(PostEffectGolden, PostStack)
{
    std::vector<u8> waves;
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
            waves.insert(waves.end(), {u8(128 + 100 * std::sin(6.2831853f * f32(y) / 16.0f)),
                                       u8(128 + 100 * std::cos(6.2831853f * f32(x) / 16.0f)), 0, 255});
    GFXTexture* distortion = Keep(MakeTexture(32, 32, waves));
    target->SetDistortionMapTexture(distortion);
    Set(49, {0.3f});
    Set(67, {2.2f});
    Set(15, {0.8f, 1.0f, 0.85f, 0.6f});
    Set(55, {1.0f, 0.04f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f});
    // coefficients, lens centre, screen centre, scale in, scale out
    Set(71, {1.0f, 0.1f, 0.02f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f, 1.0f, 0.5f, 0.25f});
    const u32 effects[5] = {kPostEffectContrast, kPostEffectGamma, kPostEffectMonochrome, kPostEffectDistortionMap,
                            kPostEffectLensDistortion};
    std::vector<u8> picture;
    for (u32 panel = 0; panel < 6; ++panel) {
        for (u32 k = 0; k < 5; ++k)
            target->EnablePostEffect(effects[k], panel == 5 || panel == k);
        if (panel == 5) {
            target->SetBlitToScreen(true);
            ASSERT_TRUE(target->EnableOffscreenRendering(true));
        }
        Frame(scene);
        Panel(picture, panel, 6);
    }
    EXPECT_EQ(GLES2TestSupport::CompareGolden("post-stack", kSize * 6, kSize, picture), "");
}

} // namespace
