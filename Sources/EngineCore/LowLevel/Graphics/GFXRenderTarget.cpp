#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESConstants.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2SharedFunctions.h"

namespace Corvane::EngineCore {

GFXRenderTarget::~GFXRenderTarget() { SetContext(nullptr); }

void GFXRenderTarget::SetContext(GFXDeviceContext* value)
{
    if (context == value)
        return;
    if (context != nullptr)
        Memory::Free(context, true);
    context = value;
}

bool GFXRenderTarget::SetWindowSize(u16 width, u16 height)
{
    if (context == nullptr || (context->iWidth == width && context->iHeight == height))
        return false;
    context->iWidth = width;
    context->iHeight = height;
    return true;
}

bool GFXRenderTarget::ReadPixels(u8* destination, u32 destinationSize, u32 x, u32 y, u32 width, u32 height,
                                 u32 layout)
{
    const u8 driver = GFXDeviceContext::GetDriverType();
    const GLESFunctions* gl = GLES2SharedFunctions::Current();
    if (destination == nullptr || context == nullptr || gl == nullptr ||
        (driver != GFXDeviceContext::kDriverGLES && driver != GFXDeviceContext::kDriverGLES2))
        return false;
    if (x >= context->iWidth || y >= context->iHeight)
        return false;
    width = width < context->iWidth - x ? width : context->iWidth - x;
    height = height < context->iHeight - y ? height : context->iHeight - y;
    const u32 bytesPerPixel = layout == kPixelsRGB ? 3 : 4;
    if (u64(width) * height * bytesPerPixel > destinationSize)
        return false;
    GFXDeviceContext* previous = GFXDeviceContext::GetCurrent();
    GFXDeviceContext::MakeCurrent(context, 0);
    const GLenum format = layout == kPixelsBGRA ? GL_BGRA_EXT : (layout == kPixelsRGBA ? GL_RGBA : GL_RGB);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), format, GL_UNSIGNED_BYTE, destination);
    GFXDeviceContext::MakeCurrent(previous, 0);
    return true;
}

void GFXRenderTarget::ApplyAntialiasingFilter() { ServiceTrace::Record("GFXRenderTarget::ApplyAntialiasingFilter"); }

void GFXRenderTarget::Finish() { ServiceTrace::Record("GFXRenderTarget::Finish"); }

} // namespace Corvane::EngineCore
