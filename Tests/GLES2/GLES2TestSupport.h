#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "../GFXDevice/TestLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Corvane::EngineCore {
class GFXDeviceGLES_Window_EGL;
}

namespace GLES2TestSupport {

using namespace Corvane::EngineCore;

// A device as the OpenGL ES 2.0 start-up leaves it for the program writers: both program
// capabilities, eight texture units, 128 vertex uniform vectors.
inline std::unique_ptr<GFXDevice> MakeProgramDevice(u32 units = 8, u32 vertexUniforms = 128)
{
    auto device = std::make_unique<GFXDevice>();
    device->caps.bVertexProgramSupport = 1;
    device->caps.bFragmentProgramSupport = 1;
    device->caps.iMaxTextureUnits = units;
    device->iMaxVertexUniformVectors = vertexUniforms;
    return device;
}

// How a test wants the kernel's device: the driver the window must give (OpenGL ES 2.0 over
// MesaWindow(), 1.1 over a window of client version 1), whether the device's window target
// becomes the kernel's main render target, and whether a frame is begun.
struct KernelDeviceStart {
    u8 driverType = GFXDevice::kDriverTypeGLES2;
    bool mainRenderTarget = true;
    bool beginFrame = true;
};

// Restarts the kernel and starts its graphics device over `window` at size x size as `how`
// asks. `device` is the kernel's device as soon as there is one, so that StopKernelDevice
// tears down a half-made start too. A step that fails fails the test fatally: call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void StartKernelDevice(GFXDevice*& device, GFXDeviceGLES_Window_EGL* window, u16 size,
                              const KernelDeviceStart& how = {})
{
    ASSERT_NE(window, nullptr);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Shutdown();
    ASSERT_TRUE(kernel->Init(1));
    // The window creation of the device binds the ES 2.0 library afresh.
    GLES2Functions::Install(nullptr);
    device = kernel->GetGFXDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Init(0, 0, size, size, 0, 1, 0, false, window, 0));
    ASSERT_EQ(device->GetDriverType(), how.driverType);
    if (how.mainRenderTarget)
        kernel->SetMainRenderTarget(device->GetCurrentRenderTarget());
    if (how.beginFrame) {
        ASSERT_TRUE(device->BeginFrame());
    }
}

// The tear-down that matches StartKernelDevice, after the test has released what it holds: the
// device's programs go, then the kernel shuts down, freeing the renderer and its device buffers
// before it stops the device; no driver type or ES 2.0 table is left for the next test.
inline void StopKernelDevice(GFXDevice* device)
{
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetMainRenderTarget(nullptr);
    if (device != nullptr) {
        device->DestroyLinkedPrograms();
        device->DestroyVertexPrograms();
        device->DestroyFragmentPrograms();
    }
    kernel->Shutdown();
    GFXDeviceContext::SetDriverType(0);
    GLES2Functions::Install(nullptr);
}

// A size x size texture of RGB or RGBA bytes made with the pack source; null when the device
// refuses it.
inline GFXTexture* SquareTexture(u32 size, const std::vector<u8>& texels, bool alpha, u64 packSource)
{
    auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
    if (texture == nullptr)
        return nullptr;
    const bool made = alpha ? texture->CreateRGBA(u16(size), u16(size), 1, GFXTexture::kPlain, 0, 0, texels.data(),
                                                  u32(texels.size()), packSource)
                            : texture->CreateRGB(u16(size), u16(size), 1, GFXTexture::kPlain, 0, 0, texels.data(),
                                                 u32(texels.size()), packSource);
    if (!made) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

// 8 x 8 RGB texels: orange and light-blue squares, two texels each.
inline std::vector<u8> CheckerRGB()
{
    std::vector<u8> rgb;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const bool a = ((x / 2) + (y / 2)) % 2 == 0;
            rgb.insert(rgb.end(), {u8(a ? 230 : 120), u8(a ? 140 : 180), u8(a ? 40 : 230)});
        }
    return rgb;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline bool HasLine(const std::string& text, const std::string& line)
{
    for (const std::string& l : Lines(text))
        if (l == line)
            return true;
    return false;
}

inline std::string KeyText(u64 key)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%08x%08x", static_cast<u32>(key >> 32), static_cast<u32>(key));
    return text;
}

// Collects warnings while it lives.
using WarningLog = WarningLogOnly;

} // namespace GLES2TestSupport
