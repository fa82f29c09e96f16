#pragma once

// The kernel's graphics device on Mesa's OpenGL ES 1.1 in a headless EGL window of its own,
// pinned to one rasteriser thread, with the window target left out of the kernel's main render
// target.
#include "../GLES2/GLES2TestSupport.h"
#include "../SceneSupport/PinnedMesa.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

#include <gtest/gtest.h>

namespace ES11KernelDevice {

using namespace Corvane::EngineCore;

// Pinned before any EGL display of the process is made.
inline const bool kPinnedDriver = PinnedMesa::Pin();

template <u16 Size>
class Fixture : public ::testing::Test {
protected:
    // A subclass that starts more calls this inside ASSERT_NO_FATAL_FAILURE.
    void SetUp() override
    {
        ASSERT_TRUE(kPinnedDriver);
        window = GFXDeviceGLES_Window_EGL::Create(Size, Size);
        ASSERT_NE(window, nullptr) << "Mesa's EGL with OpenGL ES 1.1 is needed";
        ASSERT_NO_FATAL_FAILURE(GLES2TestSupport::StartKernelDevice(
            device, window, Size, {.driverType = GFXDevice::kDriverTypeGLES, .mainRenderTarget = false}));
    }
    void TearDown() override
    {
        GLES2TestSupport::StopKernelDevice(device);
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
};

} // namespace ES11KernelDevice
