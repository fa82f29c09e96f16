#pragma once

// What the device benchmarks on Mesa share: an OpenGL ES 2.0 window on the software rasteriser
// with one thread, and a device on it: a bare one set up to build its own programs, or the
// kernel's own. Header-only: each benchmark program includes it.

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include <cstdlib>

namespace GLES2BenchDevice {

using namespace Corvane::EngineCore;

// Mesa's software rasteriser, one thread, and no log output.
inline void UseSoftwareGLES2()
{
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LP_NUM_THREADS", "1", 1);
    Log::Enable(0);
}

// A 64 × 64 window, with the library's functions installed and the device's program settings
// made; false when there is no window or no library, and the device is then left as it was.
inline bool Open(GFXDeviceGLES_Window_EGL*& window, GFXDevice& device)
{
    UseSoftwareGLES2();
    window = GFXDeviceGLES_Window_EGL::Create(64, 64, 2);
    const GLES2Functions* gl = GLES2Library::GetFunctions();
    if (window == nullptr || gl == nullptr)
        return false;
    GLES2Functions::Install(gl);
    device.iDriverType = GFXDevice::kDriverTypeGLES2;
    device.caps.bVertexProgramSupport = device.caps.bFragmentProgramSupport = 1;
    device.caps.iMaxTextureUnits = 8;
    device.iMaxVertexUniformVectors = 128;
    device.bUseVertexPrograms = device.bUseFragmentPrograms = 1;
    return true;
}

// A window of that size, the kernel started, and the kernel's device started on the window as
// an OpenGL ES 2.0 device; false at the first step that fails. device is set before it starts.
inline bool OpenKernelDevice(Kernel& kernel, GFXDeviceGLES_Window_EGL*& window, GFXDevice*& device, u16 width,
                             u16 height)
{
    UseSoftwareGLES2();
    window = GFXDeviceGLES_Window_EGL::Create(width, height, 2);
    if (window == nullptr || !kernel.Init(1))
        return false;
    GLES2Functions::Install(nullptr);
    device = kernel.GetGFXDevice();
    return device->Init(0, 0, width, height, 0, 1, 0, false, window, 0) &&
           device->GetDriverType() == GFXDevice::kDriverTypeGLES2;
}

} // namespace GLES2BenchDevice
