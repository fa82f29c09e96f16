// Whole views drawn by Renderer::Render on OpenGL ES 2.0 (Mesa llvmpipe), read back and compared
// with reviewed reference pictures.
#include "GoldenPNG.h"
#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Corvane::EngineCore;

namespace {

constexpr u16 kSize = 64;

class RendererGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = GLES2TestSupport::MesaWindow();
        ASSERT_NO_FATAL_FAILURE(GLES2TestSupport::StartKernelDevice(device, window, kSize));
        renderer = kernel->GetRenderer();
        ASSERT_NE(renderer, nullptr);
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        camera = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(scene->AddObject(camera));
        scene->SetActiveCamera(camera);
    }
    void TearDown() override
    {
        if (scene != nullptr)
            scene->Release();
        if (camera != nullptr)
            camera->Release();
        for (GFXTexture* texture : textures)
            texture->Release();
        GLES2TestSupport::StopKernelDevice(device);
    }

    // A texture of 8 x 8 texels, each from the function of its column and row.
    template <typename F>
    GFXTexture* Texture(F texel)
    {
        std::vector<u8> rgb;
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x) {
                const u32 c = texel(x, y);
                rgb.insert(rgb.end(), {u8(c >> 16), u8(c >> 8), u8(c)});
            }
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        EXPECT_TRUE(texture->CreateRGB(8, 8, 1, GFXTexture::kPlain, 0, 0, rgb.data(), u32(rgb.size()),
                                       GFXTexture::PackSource(0, 1)));
        textures.push_back(texture);
        return texture;
    }

    std::vector<u8> Frame()
    {
        EXPECT_TRUE(renderer->Render(scene, true));
        std::vector<u8> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    std::vector<GFXTexture*> textures;
};

// A striped background layer behind a sky box with a checkered front face and a plain right
// face, seen by a camera turned 30 degrees to the left: where the left face is missing, the
// background shows.
TEST_F(RendererGolden, SkyBackground)
{
    scene->SetBackgroundMap(0, Texture([](u32, u32 y) { return y % 2 == 0 ? 0x3060A0u : 0x6090D0u; }));
    scene->SetSkyBoxFrontFaceMap(Texture([](u32 x, u32 y) { return (x / 2 + y / 2) % 2 == 0 ? 0xE08020u : 0x205020u; }));
    scene->SetSkyBoxRightFaceMap(Texture([](u32, u32) { return 0xC0C0C0u; }));
    Quaternion turn;
    turn.SetEulerAngles(0.0f, -0.5235988f, 0.0f);
    camera->GetTransform().SetRotation(turn, kGlobalSpace);
    camera->Update(true);
    const std::vector<u8> pixels = Frame();
    EXPECT_EQ(GLES2TestSupport::CompareGolden("sky-background", kSize, kSize, pixels), "");
}

TEST_F(RendererGolden, CameraRenderMap)
{
    GTEST_SKIP() << "needs Renderer::RenderCameraRenderMaps on the render-map API of branch h23t, not merged here";
}

TEST_F(RendererGolden, DemoFramesOneAndSixHundred)
{
    GTEST_SKIP() << "the demo's Yard scene has no meshes, lights, sky box or emitter yet: no reference to review";
}

} // namespace
