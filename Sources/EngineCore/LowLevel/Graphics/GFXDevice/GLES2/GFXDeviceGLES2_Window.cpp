// The OpenGL ES 2.0 window: the main render target and its context over the ES 2.0 context that
// the application shell made current, and the release of both at shut-down.
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceWindow.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Corvane::EngineCore {

namespace {

constexpr u32 kRendering = 2;
constexpr u32 kGeneral = 0;

} // namespace

GFXRenderTarget* GFXDevice::CreateWindow_GLES2(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowOption)
{
    GFXRenderTarget* target = GFXDeviceWindow::Create(*this, GFXDeviceContext::kDriverGLES2, x, y, width, height,
                                                      fullScreen, windowOption, kRendering);
    if (target == nullptr)
        return nullptr;
    // The driver core is the process's OpenGL ES 2.0 library, bound once; a table a caller
    // installed (a recording layer) stays.
    if (GLES2Functions::Current() == nullptr) {
        const GLES2Functions* library = GLES2Library::GetFunctions();
        if (library != nullptr)
            GLES2Functions::Install(library);
        else
            Log::Warning(kRendering, "Could not initialize driver core");
    }
    Log::MessageF(kRendering, "Window created : %dx%d", width, height);
    return target;
}

bool GFXDevice::Shutdown_GLES2() { return GFXDeviceWindow::Release(*this, kGeneral); }

} // namespace Corvane::EngineCore
