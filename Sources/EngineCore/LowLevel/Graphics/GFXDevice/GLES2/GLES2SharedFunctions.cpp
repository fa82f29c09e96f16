#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2SharedFunctions.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <mutex>

namespace Corvane::EngineCore {

namespace {

void Fill(GLESFunctions& shared, const GLES2Functions& gl)
{
    shared = GLESFunctions{};
    shared.ActiveTexture = gl.ActiveTexture;
    shared.BindBuffer = gl.BindBuffer;
    shared.BindTexture = gl.BindTexture;
    shared.BlendFunc = gl.BlendFunc;
    shared.BufferData = gl.BufferData;
    shared.BufferSubData = gl.BufferSubData;
    shared.Clear = gl.Clear;
    shared.ClearColor = gl.ClearColor;
    shared.ClearDepthf = gl.ClearDepthf;
    shared.ClearStencil = gl.ClearStencil;
    shared.ColorMask = gl.ColorMask;
    shared.CompressedTexImage2D = gl.CompressedTexImage2D;
    shared.CopyTexImage2D = gl.CopyTexImage2D;
    shared.CopyTexSubImage2D = gl.CopyTexSubImage2D;
    shared.CullFace = gl.CullFace;
    shared.DeleteBuffers = gl.DeleteBuffers;
    shared.DeleteTextures = gl.DeleteTextures;
    shared.DepthFunc = gl.DepthFunc;
    shared.DepthMask = gl.DepthMask;
    shared.Disable = gl.Disable;
    shared.DrawArrays = gl.DrawArrays;
    shared.DrawElements = gl.DrawElements;
    shared.Enable = gl.Enable;
    shared.Finish = gl.Finish;
    shared.Flush = gl.Flush;
    shared.GenBuffers = gl.GenBuffers;
    shared.GenTextures = gl.GenTextures;
    shared.GetFloatv = gl.GetFloatv;
    shared.GetIntegerv = gl.GetIntegerv;
    shared.GetString = gl.GetString;
    shared.PixelStorei = gl.PixelStorei;
    shared.PolygonOffset = gl.PolygonOffset;
    shared.ReadPixels = gl.ReadPixels;
    shared.Scissor = gl.Scissor;
    shared.StencilFunc = gl.StencilFunc;
    shared.StencilMask = gl.StencilMask;
    shared.StencilOp = gl.StencilOp;
    shared.TexImage2D = gl.TexImage2D;
    shared.TexParameteri = gl.TexParameteri;
    shared.TexSubImage2D = gl.TexSubImage2D;
    shared.Viewport = gl.Viewport;
    shared.BindFramebufferOES = gl.BindFramebuffer;
    shared.BindRenderbufferOES = gl.BindRenderbuffer;
    shared.CheckFramebufferStatusOES = gl.CheckFramebufferStatus;
    shared.DeleteFramebuffersOES = gl.DeleteFramebuffers;
    shared.DeleteRenderbuffersOES = gl.DeleteRenderbuffers;
    shared.FramebufferRenderbufferOES = gl.FramebufferRenderbuffer;
    shared.FramebufferTexture2DOES = gl.FramebufferTexture2D;
    shared.GenFramebuffersOES = gl.GenFramebuffers;
    shared.GenRenderbuffersOES = gl.GenRenderbuffers;
    shared.RenderbufferStorageOES = gl.RenderbufferStorage;
}

} // namespace

const GLESFunctions* GLES2SharedFunctions::Over(const GLES2Functions* table)
{
    if (table == nullptr)
        return nullptr;
    // One table per installed 2.0 table; the installed table changes only when a window is made
    // or a test installs its own.
    static std::mutex mutex;
    static const GLES2Functions* source = nullptr;
    static GLESFunctions shared;
    std::lock_guard<std::mutex> lock(mutex);
    if (source != table) {
        Fill(shared, *table);
        source = table;
    }
    return &shared;
}

const GLESFunctions* GLES2SharedFunctions::Current()
{
    if (GFXDeviceContext::GetDriverType() == GFXDeviceContext::kDriverGLES2)
        return Over(GLES2Functions::Current());
    return GLESFunctions::Current();
}

} // namespace Corvane::EngineCore
