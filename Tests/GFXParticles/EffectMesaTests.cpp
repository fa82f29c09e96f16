// The particle, trail and vegetation passes on Mesa's OpenGL ES 1.1 driver, read back and compared
// with reviewed reference pictures and with the colours of single pixels.
#include "../GFXDevice/GoldenImage.h"
#include "../GFXDevice/ES11KernelDevice.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace Corvane::EngineCore;
using Particle = GFXParticleSystemInstance::Particle;

namespace {

constexpr u16 kSize = 64;

class EffectMesa : public ES11KernelDevice::Fixture<kSize> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
        device->inputs.iClearColor = 0x000000FF;
        ASSERT_TRUE(device->BeginScene(true, true, false));
        Matrix44 projection;
        projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
        device->inputs.mProjection = projection;
        device->SetViewMatrix(Matrix44(), nullptr);
        device->SetWorldMatrix(Matrix44(), nullptr);
    }
    GoldenImage::Picture Read()
    {
        EXPECT_TRUE(device->EndScene());
        GoldenImage::Picture picture;
        picture.width = picture.height = kSize;
        picture.rgba.resize(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(picture.rgba.data(), u32(picture.rgba.size()), 0, 0,
                                                                 kSize, kSize, GFXRenderTarget::kPixelsRGBA));
        return picture;
    }

    // The pixel at x, y counted from the bottom left, as R<<24 | G<<16 | B<<8 | A.
    static u32 At(const GoldenImage::Picture& picture, u32 x, u32 y)
    {
        const u8* p = &picture.rgba[(y * kSize + x) * 4];
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    }

    static Particle Make(Vector3 position, f32 size, u32 color, Vector3 velocity = {}, f32 age = 0.0f)
    {
        Particle p{};
        p.vPosition = position;
        p.fSize = size;
        p.iColor = color;
        p.vVelocity = velocity;
        p.fAge = age;
        p.iLife = 100;
        return p;
    }

    bool Draw(const std::vector<Particle>& particles, GFXTexture* texture = nullptr, f32 aspect = 1.0f,
              const Vector3* axis = nullptr, bool velocity = false, bool stretched = false, u8 columns = 1,
              u8 rows = 1, f32 opacity = 1.0f)
    {
        return device->DrawParticleSystem(particles.data(), u32(particles.size()), texture, false, false, false,
                                          axis != nullptr, opacity, 8.0f, 0.5f, 1.0f, aspect, axis, false, velocity,
                                          stretched, columns, rows, false);
    }
};

GFXTexture* Tiles()
{
    // 2 x 2 tiles of 4 x 4 texels: red, green in the bottom row; blue, white in the top row.
    std::vector<u8> rgb;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const bool right = x >= 4, top = y >= 4;
            const u8 r = u8(!top || right ? (right && !top ? 0 : 255) : 0);
            const u8 g = u8(top ? (right ? 255 : 0) : (right ? 255 : 0));
            const u8 b = u8(top ? 255 : 0);
            rgb.insert(rgb.end(), {r, g, b});
        }
    auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
    if (!texture->CreateRGB(8, 8, 1, GFXTexture::kPlain, 0, 0, rgb.data(), u32(rgb.size()), GFXTexture::PackSource(1, 1))) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

} // namespace

TEST_F(EffectMesa, BillboardsStretchedAndAlignedParticles)
{
    ASSERT_TRUE(device->BeginParticles(nullptr, false, 0.1f, 100.0f));
    // Camera-facing: a red square of half-size 0.15 at the top left, a half-height one beside it.
    EXPECT_TRUE(Draw({Make({-0.6f, 0.6f, 0}, 0.15f, 0xFF0000FFu)}));
    EXPECT_TRUE(Draw({Make({0.0f, 0.6f, 0}, 0.15f, 0x00FF00FFu)}, nullptr, 2.0f));
    // Stretched along its velocity: 20 units a second, stretch at most 8 → 8 × 0.02 along x.
    EXPECT_TRUE(Draw({Make({0.0f, -0.2f, 0}, 0.02f, 0x0000FFFFu, {20, 0, 0})}, nullptr, 1.0f, nullptr, true, true));
    // Aligned to the x axis: the quad lies in the y-z plane and the camera sees only an edge.
    const Vector3 axis(1, 0, 0);
    EXPECT_TRUE(Draw({Make({0.6f, 0.6f, 0}, 0.15f, 0xFFFF00FFu)}, nullptr, 1.0f, &axis));
    // Half opacity halves the alpha that blending uses.
    EXPECT_TRUE(Draw({Make({-0.6f, -0.6f, 0}, 0.15f, 0xFFFFFFFFu)}, nullptr, 1.0f, nullptr, false, false, 1, 1, 0.5f));
    EXPECT_TRUE(device->EndParticles());
    const GoldenImage::Picture picture = Read();
    EXPECT_EQ(GoldenImage::Compare("particles_billboards", picture), "");
    EXPECT_EQ(At(picture, 12, 51), 0xFF0000FFu);
    EXPECT_EQ(At(picture, 32, 51) >> 8, 0x00FF00u);
    EXPECT_EQ(At(picture, 32, 56), 0x000000FFu) << "aspect 2 halves the height";
    EXPECT_EQ(At(picture, 36, 25) >> 8, 0x0000FFu) << "stretched eight times along x";
    EXPECT_EQ(At(picture, 51, 51), 0x000000FFu) << "an axis-aligned quad seen edge-on";
    const u32 half = At(picture, 12, 12);
    EXPECT_NEAR(f32(half >> 24), 128.0f, 2.0f);
}

TEST_F(EffectMesa, AtlasFramesAndAGridWithoutColumns)
{
    GFXTexture* tiles = Tiles();
    ASSERT_NE(tiles, nullptr);
    ASSERT_TRUE(device->BeginParticles(nullptr, false, 0.1f, 100.0f));
    // Frame rate 1 over 4 frames: age a gives frame 4a. Frame 0 is the top-left tile.
    std::vector<Particle> particles;
    const f32 x[4] = {-0.6f, -0.2f, 0.2f, 0.6f};
    for (u32 k = 0; k < 4; ++k)
        particles.push_back(Make({x[k], 0.0f, 0}, 0.15f, 0xFFFFFFFFu, {}, f32(k) * 0.25f));
    EXPECT_TRUE(Draw(particles, tiles, 1.0f, nullptr, false, false, 2, 2));
    // A grid of 0 columns is drawn as one tile, whatever the age.
    EXPECT_TRUE(Draw({Make({0.0f, -0.6f, 0}, 0.15f, 0xFFFFFFFFu, {}, 7.0f)}, tiles, 1.0f, nullptr, false, false, 0, 3));
    EXPECT_TRUE(device->EndParticles());
    const GoldenImage::Picture picture = Read();
    EXPECT_EQ(GoldenImage::Compare("particles_atlas", picture), "");
    const u32 expected[4] = {0x0000FFFFu, 0xFFFFFFFFu, 0xFF0000FFu, 0x00FF00FFu};
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(At(picture, u32((x[k] + 1.0f) * 32.0f), 32), expected[k]) << k;
    tiles->Release();
}

TEST_F(EffectMesa, ATrailWithABreakIsTwoStrips)
{
    auto* trail = static_cast<GFXPolygonTrail*>(GFXPolygonTrail::Create());
    trail->iMaxPoints = 2000;
    trail->fPointInterval = 0.01f;
    trail->fPointLife = 100.0f;
    trail->iFlags = GFXPolygonTrail::AutoStart;
    trail->aColors[0] = trail->aColors[1] = trail->aColors[2] = 0xFFFFFFFFu;
    trail->fEndWidth = 1.0f;
    GFXPolygonTrailInstance instance;
    instance.SetPolygonTrail(trail);
    instance.Update(0.0f);
    // A horizontal ribbon from x -0.8 to 0.8, broken in the middle by a pause.
    for (u32 i = 0; i <= 8; ++i) {
        const f32 x = -0.8f + 0.2f * f32(i);
        if (i == 5)
            instance.Start();
        instance.vAnchor0 = {x, -0.1f, 0};
        instance.vAnchor1 = {x, 0.1f, 0};
        instance.Update(0.02f);
        if (i == 3)
            instance.Pause();
    }
    ASSERT_EQ(instance.GetPointCount(), 8u);
    ASSERT_TRUE(device->BeginPolygonTrails());
    EXPECT_TRUE(device->DrawPolygonTrail(&instance, 1.0f));
    EXPECT_TRUE(device->EndPolygonTrails());
    const GoldenImage::Picture picture = Read();
    EXPECT_EQ(GoldenImage::Compare("trail_with_break", picture), "");
    // Each point's colour is the sum of two truncated shares: white comes out as 253 or 254.
    EXPECT_GT(At(picture, 12, 32) >> 24, 250u);
    EXPECT_GT(At(picture, 45, 32) >> 24, 250u);
    EXPECT_EQ(At(picture, 32, 32), 0x000000FFu) << "no band joins the two strips";

    // More points than the slot holds: the newest 1,023 are drawn and nothing overruns.
    instance.Start();
    for (u32 i = 0; i < 1500; ++i)
        instance.Update(0.02f);
    EXPECT_GT(instance.GetPointCount(), 1023u);
    device->BeginScene(true, true, false);
    ASSERT_TRUE(device->BeginPolygonTrails());
    EXPECT_TRUE(device->DrawPolygonTrail(&instance, 1.0f));
    EXPECT_TRUE(device->EndPolygonTrails());
    trail->Release();
}

TEST_F(EffectMesa, SwayingVegetationQuads)
{
    GFXTexture* tiles = Tiles();
    ASSERT_NE(tiles, nullptr);
    std::vector<GFXDevice::VegetationItem> items;
    for (u32 i = 0; i < 400; ++i) {
        GFXDevice::VegetationItem item;
        const f32 x = -0.9f + 0.2f * f32(i % 10), y = -0.9f + 0.45f * f32((i / 10) % 4);
        item.mTransform.m[0] = 0.15f, item.mTransform.m[5] = 0.3f;
        item.mTransform.m[12] = x, item.mTransform.m[13] = y;
        item.iColor = 0xFFFFFFFFu;
        items.push_back(item);
    }
    ASSERT_TRUE(device->BeginVegetation());
    EXPECT_TRUE(device->DrawVegetationQuads(items.data(), u32(items.size()), tiles, 3, 0.5f, 0.05f, 0.0f));
    EXPECT_TRUE(device->EndVegetation());
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, 3u) << "170, 170 and 60 quads";
    const GoldenImage::Picture picture = Read();
    EXPECT_EQ(GoldenImage::Compare("vegetation_sway", picture), "");
    tiles->Release();
}
