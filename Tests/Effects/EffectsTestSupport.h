#pragma once

#include "../GLES2/GoldenPNG.h"
#include "../GLES2/GLES2TestSupport.h"
#include "../GLES2/MesaContext.h"
#include "../SceneSupport/CameraScene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EffectsTestSupport {

using namespace Corvane::EngineCore;

constexpr u16 kSize = 64;

// An RGBA texture of the given texels (bottom row first).
inline GFXTexture* MakeTexture(u32 width, u32 height, const std::vector<u8>& rgba)
{
    auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
    if (texture == nullptr)
        return nullptr;
    if (!texture->CreateRGBA(u16(width), u16(height), 1, GFXTexture::kPlain, 0, 0, rgba.data(), u32(rgba.size()),
                             GFXTexture::PackSource(0, 1))) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

inline std::vector<u8> Fill(u32 count, u8 r, u8 g, u8 b, u8 a)
{
    std::vector<u8> texels;
    for (u32 i = 0; i < count; ++i)
        texels.insert(texels.end(), {r, g, b, a});
    return texels;
}

// A frame begun on white with identity projection and view, the world matrix stretching the
// unit square 0..1 over the whole target. Call inside ASSERT_NO_FATAL_FAILURE.
inline void BeginWhiteFullTargetScene(GFXDevice* device)
{
    device->inputs.iClearColor = 0xFFFFFFFF;
    ASSERT_TRUE(device->BeginScene(true, true, false));
    device->inputs.mProjection.SetIdentity();
    device->inputs.mView.SetIdentity();
    Matrix44 world;
    world.m[0] = world.m[5] = 2.0f;
    world.m[12] = world.m[13] = -1.0f;
    device->inputs.mWorld = world;
}

// The kernel's OpenGL ES 2.0 device over the Mesa window, in a frame.
class MesaDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = GLES2TestSupport::MesaWindow();
        ASSERT_NO_FATAL_FAILURE(
            GLES2TestSupport::StartKernelDevice(device, window, kSize, {.mainRenderTarget = false}));
    }
    void TearDown() override
    {
        for (GFXTexture* t : textures)
            t->Release();
        if (device != nullptr)
            device->ReleaseShadowMaps();
        GLES2TestSupport::StopKernelDevice(device);
    }

    GFXTexture* Keep(GFXTexture* texture)
    {
        if (texture != nullptr)
            textures.push_back(texture);
        return texture;
    }

    GFXDeviceContext& Context() { return *device->GetCurrentContext(); }

    std::vector<u8> Read()
    {
        std::vector<u8> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }

    static const u8* At(const std::vector<u8>& pixels, u32 x, u32 y) { return &pixels[(y * kSize + x) * 4]; }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    std::vector<GFXTexture*> textures;
};

// The device's window target drawn offscreen: started without the post-effect set-up, the
// target learns its effects.
class MesaOffscreen : public MesaDevice {
protected:
    void SetUp() override
    {
        MesaDevice::SetUp();
        if (HasFatalFailure())
            return;
        target = device->GetCurrentRenderTarget();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->ResetOffscreen(true));
    }

    GFXRenderTarget* target = nullptr;
};

// The device's target as the kernel's main one (offscreen, its effects set up) and a scene seen
// by a camera of its own, for the renderer to draw.
class MesaCameraScene : public MesaOffscreen {
protected:
    void SetUp() override
    {
        MesaOffscreen::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(SceneSupport::StartCameraScene(target, renderer, scene, camera));
    }
    void TearDown() override
    {
        if (scene != nullptr)
            scene->Release();
        if (camera != nullptr)
            camera->Release();
        kernel->SetMainRenderTarget(nullptr);
        MesaOffscreen::TearDown();
    }

    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
};

// Collects log lines ("M text" for messages, "W text" for warnings) while it lives.
using LogLines = TestLogOf<true, true, false>;

} // namespace EffectsTestSupport
