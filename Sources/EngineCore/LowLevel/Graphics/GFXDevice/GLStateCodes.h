#pragma once

// The GL names of the context's blend and stencil codes, the same on both OpenGL ES back ends
// (1.1 and 2.0 give these names the same values), and the state both send alike through
// their function tables. Included after the back end's GL header.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

#ifndef GL_ONE_MINUS_SRC_COLOR
#error "include the OpenGL ES header of the back end first"
#endif

namespace Corvane::EngineCore::GLStateCodes {

inline GLenum BlendSource(u32 code)
{
    switch (code) {
    case GFXDeviceContext::kBlendOne: return GL_ONE;
    case GFXDeviceContext::kBlendDstColor: return GL_DST_COLOR;
    case GFXDeviceContext::kBlendSrcAlpha: return GL_SRC_ALPHA;
    case GFXDeviceContext::kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ZERO;
    }
}

inline GLenum BlendDestination(u32 code)
{
    switch (code) {
    case GFXDeviceContext::kBlendOne: return GL_ONE;
    case GFXDeviceContext::kBlendSrcColor: return GL_SRC_COLOR;
    case GFXDeviceContext::kBlendSrcAlpha: return GL_SRC_ALPHA;
    case GFXDeviceContext::kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case GFXDeviceContext::kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ZERO;
    }
}

// Each code keeps its own comparison (not-equal and greater-or-equal are not swapped).
inline GLenum StencilFunction(u32 code)
{
    switch (code) {
    case GFXDeviceContext::kCompareLessEqual: return GL_LEQUAL;
    case GFXDeviceContext::kCompareGreater: return GL_GREATER;
    case GFXDeviceContext::kCompareNotEqual: return GL_NOTEQUAL;
    case GFXDeviceContext::kCompareNever: return GL_NEVER;
    case GFXDeviceContext::kCompareAlways: return GL_ALWAYS;
    case GFXDeviceContext::kCompareEqual: return GL_EQUAL;
    case GFXDeviceContext::kCompareGreaterEqual: return GL_GEQUAL;
    default: return GL_LESS;
    }
}

inline GLenum StencilOperation(u32 code)
{
    switch (code) {
    case GFXDeviceContext::kStencilZero: return GL_ZERO;
    case GFXDeviceContext::kStencilReplace: return GL_REPLACE;
    case GFXDeviceContext::kStencilIncrement: return GL_INCR;
    case GFXDeviceContext::kStencilDecrement: return GL_DECR;
    case GFXDeviceContext::kStencilInvert: return GL_INVERT;
    default: return GL_KEEP;
    }
}

template <typename Table>
void EnableIf(const Table& gl, GLenum capability, u32 on)
{
    if (on)
        gl.Enable(capability);
    else
        gl.Disable(capability);
}

// The stencil test's changed parts (`dirty` holds the context's first set of dirty flags).
template <typename Table>
void SendStencil(const Table& gl, const GFXDeviceContext::State& s, u32 dirty)
{
    using Context = GFXDeviceContext;
    if (dirty & Context::kDirtyStencilEnabled)
        EnableIf(gl, GL_STENCIL_TEST, s.bStencilEnabled);
    if (dirty & Context::kDirtyStencilWriteMask)
        gl.StencilMask(s.iStencilWriteMask);
    if (dirty & (Context::kDirtyStencilFunc | Context::kDirtyStencilRef | Context::kDirtyStencilMask))
        gl.StencilFunc(StencilFunction(s.iStencilFunc), static_cast<GLint>(s.iStencilRef), s.iStencilMask);
    if (dirty & (Context::kDirtyStencilFailOp | Context::kDirtyStencilPassOp | Context::kDirtyStencilDepthFailOp))
        gl.StencilOp(StencilOperation(s.iStencilFailOp), StencilOperation(s.iStencilDepthFailOp),
                     StencilOperation(s.iStencilPassOp));
}

// The depth bias's changed parts: the same bias for the slope and the constant.
template <typename Table>
void SendDepthBias(const Table& gl, const GFXDeviceContext::State& s, u32 dirty)
{
    if (dirty & GFXDeviceContext::kDirtyDepthBiasEnabled)
        EnableIf(gl, GL_POLYGON_OFFSET_FILL, s.bDepthBiasEnabled);
    if (dirty & GFXDeviceContext::kDirtyDepthBias)
        gl.PolygonOffset(s.fDepthBias, s.fDepthBias);
}

} // namespace Corvane::EngineCore::GLStateCodes
