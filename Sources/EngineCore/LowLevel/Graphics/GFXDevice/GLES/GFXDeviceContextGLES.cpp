// The OpenGL ES 1.1 steps of GFXDeviceContext: the apply that sends the changed state in its
// fixed order, the clear, and the vertex arrays of a draw.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESConstants.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLStateCodes.h"

namespace Corvane::EngineCore {

namespace {

using Context = GFXDeviceContext;
using namespace GLStateCodes;

// Widens an 8-bit channel to 16.16 fixed point, cutting off the fraction. The factor is a little
// over 65536 / 255, so 255 gives exactly 0x10000 (1.0) and 128 gives 32896; a plain 257 would stop
// at 65535, just short of 1.0.
GLfixed ChannelFixed(u32 color, u32 shift) { return static_cast<GLfixed>(((color >> shift) & 0xFF) * 257.00394f); }
// 16.16 fixed point, cut towards zero: 0.5 becomes 32768. Values from 32768 up, or below -32768,
// do not fit the 32-bit result.
GLfixed FloatFixed(f32 value) { return static_cast<GLfixed>(value * 65536.0f); }

// Colours are packed with red in the top byte, then green, blue and alpha. The alpha byte of
// `color` is ignored here in favour of the caller's fixed value: 0xFF800000 with alpha 0x10000
// gives 65536, 32896, 0, 65536.
void ColorFixed(u32 color, GLfixed alpha, GLfixed out[4])
{
    out[0] = ChannelFixed(color, 24);
    out[1] = ChannelFixed(color, 16);
    out[2] = ChannelFixed(color, 8);
    out[3] = alpha;
}

// 0 for codes that send nothing.
GLenum Source(u32 code)
{
    switch (code) {
    case Context::kSourcePrimary: return GL_PRIMARY_COLOR;
    case Context::kSourcePrevious: return GL_PREVIOUS;
    case Context::kSourceConstant: return GL_CONSTANT;
    case Context::kSourceTexture: return GL_TEXTURE;
    // These two name a given unit's texture, whereas GL_TEXTURE means the texture of the unit
    // whose combiner is being set.
    case Context::kSourceTexture0: return GL_TEXTURE0;
    case Context::kSourceTexture1: return GL_TEXTURE1;
    default: return 0;
    }
}

// Mirrored repeat falls back to plain repeat where the driver lacks it. An unknown code gives 0,
// and the caller then leaves the texture's wrap mode as it is.
GLenum Wrap(u32 code, bool mirroredRepeat)
{
    switch (code) {
    case Context::kWrapRepeat: return GL_REPEAT;
    case Context::kWrapMirroredRepeat: return mirroredRepeat ? GL_MIRRORED_REPEAT_OES : GL_REPEAT;
    case Context::kWrapClamp:
    case Context::kWrapClamp2: return GL_CLAMP_TO_EDGE;
    default: return 0;
    }
}

// The magnifying code chooses linear or nearest for both filters; the minifying code adds just the
// kind of mipmapping. Codes 24 and 27 therefore both give kind 1, which with a linear magnifier is
// GL_LINEAR_MIPMAP_NEAREST. An unknown magnifying code leaves both filters untouched, an unknown
// minifying code leaves the minifying one.
void SendFilters(const GLESFunctions& gl, const Context::Stage& stage, bool mipmaps)
{
    const bool linear = stage.iMagFilter == Context::kMagLinear;
    if (!linear && stage.iMagFilter != Context::kMagNearest)
        return;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    // Minifying codes come in two groups of three: no mipmap, nearest mipmap, linear between mipmaps.
    if (stage.iMinFilter < 23 || stage.iMinFilter > 28)
        return;
    static const GLint kLinear[3] = {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    static const GLint kNearest[3] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR};
    // Without mipmaps the kind is 0, the plain filter: a mipmap filter on a texture that lacks its
    // chain makes the texture incomplete for GL.
    const u32 kind = mipmaps ? (stage.iMinFilter - 23) % 3 : 0;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? kLinear[kind] : kNearest[kind]);
}

} // namespace

// Sends `desired` to GL, most of it guarded by the two words of dirty bits, which are read here
// but not cleared. Matrices, current colour and the ambient and diffuse material go out on each
// call. Lights and stages come last. The context must be current, since each call goes through the
// current function table.
void GFXDeviceContext::ApplyGLES()
{
    // ApplyStagesGLES reads the device's capabilities through this pointer without a check of its
    // own.
    if (pDevice == nullptr)
        return;
    const GLESFunctions& gl = *GLESFunctions::Current();
    const State& s = desired;
    const u32 a = iDirtyStates;
    const u32 b = iDirtyStates2;
    GLfixed v[4];

    if (b & kDirtyViewport)
        gl.Viewport(s.iViewportX, s.iViewportY, s.iViewportWidth, s.iViewportHeight);
    if (b & kDirtyScissor) {
        gl.Scissor(s.iScissorX, s.iScissorY, s.iScissorWidth, s.iScissorHeight);
        // The test is switched on together with the rectangle, and nothing in this method switches
        // it off again.
        gl.Enable(GL_SCISSOR_TEST);
    }
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(mProjection.m);
    gl.MatrixMode(GL_MODELVIEW);
    // GL multiplies on the right, so loading the view and then multiplying by the world gives view
    // * world: a vertex passes through the world matrix first. The lights sent later depend on
    // this matrix being in place.
    gl.LoadMatrixf(mView.m);
    gl.MultMatrixf(mWorld.m);

    if (a & kDirtyBlendEnabled)
        EnableIf(gl, GL_BLEND, s.bBlendEnabled);
    // GL takes both factors in one call, so a change of either sends the pair.
    if (a & (kDirtyBlendSrc | kDirtyBlendDst))
        gl.BlendFunc(BlendSource(s.iBlendSrc), BlendDestination(s.iBlendDst));
    if (a & kDirtyAlphaTestEnabled)
        EnableIf(gl, GL_ALPHA_TEST, s.bAlphaTestEnabled);
    // Function and reference also travel together. Other compare codes send nothing, and GL keeps
    // the function and reference it had.
    if ((a & (kDirtyAlphaFunc | kDirtyAlphaRef)) && (s.iAlphaFunc == kCompareGreater || s.iAlphaFunc == kCompareLessEqual))
        gl.AlphaFuncx(s.iAlphaFunc == kCompareGreater ? GL_GREATER : GL_LEQUAL, FloatFixed(s.fAlphaRef));
    if (a & kDirtyColorMaterial)
        EnableIf(gl, GL_COLOR_MATERIAL, s.bColorMaterial);
    // Bits 0 to 3 stand for red, green, blue and alpha: a mask of 7 writes the colour and leaves
    // the stored alpha alone.
    if (a & kDirtyColorWriteMask)
        gl.ColorMask(s.iColorWriteMask & 1, (s.iColorWriteMask >> 1) & 1, (s.iColorWriteMask >> 2) & 1,
                     (s.iColorWriteMask >> 3) & 1);
    if (a & kDirtyCullEnabled)
        EnableIf(gl, GL_CULL_FACE, s.bCullEnabled);
    if ((a & kDirtyCullFace) && (s.iCullFace == kCullBack || s.iCullFace == kCullFront))
        gl.CullFace(s.iCullFace == kCullBack ? GL_BACK : GL_FRONT);
    if (a & kDirtyDepthTestEnabled)
        EnableIf(gl, GL_DEPTH_TEST, s.bDepthTestEnabled);
    if (a & kDirtyDepthFunc) {
        switch (s.iDepthFunc) {
        case kCompareLessEqual: gl.DepthFunc(GL_LEQUAL); break;
        case kCompareGreater: gl.DepthFunc(GL_GREATER); break;
        case kCompareNever: gl.DepthFunc(GL_NEVER); break;
        case kCompareAlways: gl.DepthFunc(GL_ALWAYS); break;
        default: break;
        }
    }
    if (a & kDirtyDepthWriteEnabled)
        gl.DepthMask(s.bDepthWriteEnabled != 0);
    if (a & kDirtyFogEnabled)
        EnableIf(gl, GL_FOG, s.bFogEnabled);
    if (a & kDirtyFogDensity)
        gl.Fogx(GL_FOG_DENSITY, FloatFixed(s.fFogDensity));
    if (a & kDirtyFogColor) {
        ColorFixed(s.iFogColor, 0x10000, v);
        gl.Fogxv(GL_FOG_COLOR, v);
    }
    if (a & kDirtyLightingEnabled)
        EnableIf(gl, GL_LIGHTING, s.bLightingEnabled);
    if (a & kDirtyNormalizeEnabled)
        EnableIf(gl, GL_NORMALIZE, s.bNormalizeEnabled);
    SendStencil(gl, s, a);
    SendDepthBias(gl, s, a);
    if (a & kDirtyLineWidth)
        gl.LineWidthx(FloatFixed(s.fLineWidth));
    if (b & kDirtyLineSmooth)
        EnableIf(gl, GL_LINE_SMOOTH, s.bLineSmooth);
    if ((a & kDirtyShadeModel) && (s.iShadeModel == kShadeSmooth || s.iShadeModel == kShadeFlat))
        gl.ShadeModel(s.iShadeModel == kShadeSmooth ? GL_SMOOTH : GL_FLAT);

    // Sent without a dirty check: GL leaves the current colour undefined after a draw that used a
    // colour array, so the last value sent cannot be relied on.
    gl.Color4x(ChannelFixed(s.iColor, 24), ChannelFixed(s.iColor, 16), ChannelFixed(s.iColor, 8),
               ChannelFixed(s.iColor, 0));
    if (b & kDirtyEmissive) {
        ColorFixed(s.iEmissive, 0, v);
        gl.Materialxv(GL_FRONT_AND_BACK, GL_EMISSION, v);
    }
    ColorFixed(s.iAmbient, 0, v);
    gl.Materialxv(GL_FRONT_AND_BACK, GL_AMBIENT, v);
    // The diffuse material stays white because ApplyLightsGLES multiplies the state's diffuse
    // colour into each light's colour instead; setting it here as well would apply it twice.
    const GLfixed white[4] = {0x10000, 0x10000, 0x10000, 0x10000};
    gl.Materialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    if (b & kDirtySpecular) {
        ColorFixed(s.iSpecular, 0, v);
        gl.Materialxv(GL_FRONT_AND_BACK, GL_SPECULAR, v);
    }
    // Whole number to 16.16 fixed point: 32 becomes 0x200000.
    if (b & kDirtyShininess)
        gl.Materialx(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfixed>(s.iShininess << 16));

    if (s.bLightingEnabled)
        ApplyLightsGLES();
    ApplyStagesGLES();
}

// Fills the eight light slots that OpenGL ES 1.1 guarantees, directional lights first, then point
// lights, and switches the rest off. `n` is the next free slot and runs on through all three
// loops: with 6 directional and 4 point lights, the last two point lights are dropped.
void GFXDeviceContext::ApplyLightsGLES()
{
    const GLESFunctions& gl = *GLESFunctions::Current();
    const State& s = desired;
    const GLfixed black[4] = {0, 0, 0, 0};
    const GLfixed specular[4] = {0x10000, 0x10000, 0x10000, 0};
    u32 n = 0;
    // Multiplies the light's colour by the state's diffuse colour, channel by channel, with red,
    // green and blue at shifts 24, 16 and 8. The product of two 16.16 numbers has 32 fraction
    // bits, hence the shift by 16, and 1.0 * 1.0 is already 2^32, hence the 64-bit step. A full
    // light channel with a diffuse of 0x80 gives 65536 * 32896 >> 16 = 32896.
    auto lightColor = [&](u32 color, GLfixed out[4]) {
        for (u32 c = 0; c < 3; ++c) {
            const u32 shift = 24 - 8 * c;
            out[c] = static_cast<GLfixed>((i64(ChannelFixed(color, shift)) * ChannelFixed(s.iDiffuse, shift)) >> 16);
        }
        out[3] = 0;
    };
    auto common = [&](GLenum light, u32 color) {
        GLfixed v[4];
        gl.Enable(light);
        // The lights bring no ambient part of their own, and their specular part is white whatever
        // the light's colour.
        gl.Lightxv(light, GL_AMBIENT, black);
        lightColor(color, v);
        gl.Lightxv(light, GL_DIFFUSE, v);
        gl.Lightxv(light, GL_SPECULAR, specular);
    };
    for (u32 i = 0; i < aDirLights.GetCount() && n < 8; ++i, ++n) {
        const DirLight& l = aDirLights[i];
        const GLenum light = GL_LIGHT0 + n;
        common(light, l.iColor);
        // A fourth component of 0 makes GL take x, y, z as the direction towards the light; the
        // point lights below pass 1.0, which makes it a place. GL transforms the vector by the
        // modelview matrix at the time of the call, so the matrix must be loaded before.
        const GLfixed position[4] = {FloatFixed(l.x), FloatFixed(l.y), FloatFixed(l.z), 0};
        gl.Lightxv(light, GL_POSITION, position);
        // The slot may have served a point light in an earlier draw, so its attenuation is put
        // back to constant 1.
        gl.Lightx(light, GL_CONSTANT_ATTENUATION, 0x10000);
        gl.Lightx(light, GL_LINEAR_ATTENUATION, 0);
        gl.Lightx(light, GL_QUADRATIC_ATTENUATION, 0);
    }
    for (u32 i = 0; i < aPntLights.GetCount() && n < 8; ++i, ++n) {
        const PntLight& l = aPntLights[i];
        const GLenum light = GL_LIGHT0 + n;
        common(light, l.iColor);
        const GLfixed position[4] = {FloatFixed(l.x), FloatFixed(l.y), FloatFixed(l.z), 0x10000};
        gl.Lightxv(light, GL_POSITION, position);
        gl.Lightx(light, GL_CONSTANT_ATTENUATION, 0x10000);
        // One factor serves the linear and the quadratic term, so intensity falls as 1 / (1 + a*d
        // + a*d*d): with a = 0.5 at distance 2 it is 1 / (1 + 1 + 2) = 0.25.
        gl.Lightx(light, GL_LINEAR_ATTENUATION, FloatFixed(l.fAttenuation));
        gl.Lightx(light, GL_QUADRATIC_ATTENUATION, FloatFixed(l.fAttenuation));
    }
    // Lights stay enabled in GL from draw to draw, so a draw with fewer lights than the last must
    // switch off the surplus.
    for (; n < 8; ++n)
        gl.Disable(GL_LIGHT0 + n);
}

// Visits the first iStageCount stages and sends each one's texture, matrix, combiner and sampling
// settings to its unit. The count goes back to 0 at the end, so a later apply visits no stage
// unless the count has been raised or kDirtyStageCount is set.
void GFXDeviceContext::ApplyStagesGLES()
{
    const GLESFunctions& gl = *GLESFunctions::Current();
    const GFXDevice::Capabilities& caps = pDevice->GetCapabilities();
    if (iDirtyStates2 & kDirtyStageCount)
        iStageCount = caps.iMaxTextureUnits < kMaxStages ? caps.iMaxTextureUnits : kMaxStages;
    for (u32 i = 0; i < iStageCount; ++i) {
        Stage& stage = aStages[i];
        gl.ActiveTexture(GL_TEXTURE0 + i);
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(stage.iTexture));
        // The unit is switched off first and on again just for a stage with a texture. A stage
        // without one is left here with its dirty bits still set, so its settings go out once it
        // is visited with a texture.
        gl.Disable(GL_TEXTURE_2D);
        if (stage.iTexture == 0)
            continue;
        gl.Enable(GL_TEXTURE_2D);
        if (stage.iStageDirty & kStageTextureMatrix) {
            // The matrix belongs to the active unit. The mode is left at GL_TEXTURE, which does no
            // harm because ApplyGLES chooses a mode before each of its own loads.
            gl.MatrixMode(GL_TEXTURE);
            if (stage.bTextureMatrix)
                gl.LoadMatrixf(stage.mTextureMatrix.m);
            else
                gl.LoadIdentity();
        }
        // GL heeds the combiner operations and arguments only in this mode.
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        GLfixed color[4];
        ColorFixed(desired.iConstantColor, ChannelFixed(desired.iConstantColor, 0), color);
        gl.TexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
        SendCombinersGLES(stage);
        const bool mirrored = caps.bMirroredRepeat != 0;
        // Wrap modes and filters are kept by the bound texture object, not by the unit, so they
        // are sent at each visit: a texture bound since may carry other values.
        if (GLenum wrap = Wrap(stage.iWrapU, mirrored))
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
        if (GLenum wrap = Wrap(stage.iWrapV, mirrored))
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
        SendFilters(gl, stage, caps.bMipmaps != 0);
        if (caps.bAnisotropy)
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLint>(stage.iMaxAnisotropy));
        if (caps.bLodBias && (stage.iStageDirty & kStageLodBias)) {
            // The bias belongs to the unit, so one send per change is enough. Where the driver
            // lacks it the bit simply stays set.
            stage.iStageDirty &= ~kStageLodBias;
            gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, stage.fLodBias);
        }
    }
    // The constant colour belongs to the state, not to a stage: units left untouched above
    // still get a new one.
    if (desired.iConstantColor != applied.iConstantColor) {
        const u32 units = caps.iMaxTextureUnits < kMaxStages ? caps.iMaxTextureUnits : kMaxStages;
        GLfixed color[4];
        ColorFixed(desired.iConstantColor, ChannelFixed(desired.iConstantColor, 0), color);
        // Units below iStageCount had their colour in the loop above. Those without a texture can
        // be passed over, since a visit with a texture sends the colour anyway.
        for (u32 i = iStageCount; i < units; ++i) {
            if (aStages[i].iTexture == 0)
                continue;
            gl.ActiveTexture(GL_TEXTURE0 + i);
            gl.TexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
        }
    }
    gl.ActiveTexture(GL_TEXTURE0);
    iStageCount = 0;
}

// Sends the combiner settings whose dirty bits are set to the unit the caller has made active,
// then clears those bits.
void GFXDeviceContext::SendCombinersGLES(Stage& stage)
{
    const GLESFunctions& gl = *GLESFunctions::Current();
    if (stage.iStageDirty & kStageColorOp) {
        // The first two operations are both a modulate; the doubling one differs by the RGB scale
        // of 2, so 0.5 * 0.5 comes out as 0.5. The unit keeps its scale, which is why the other
        // operations set it back to 1.
        static const GLint kOps[5] = {GL_MODULATE, GL_MODULATE, GL_ADD, GL_INTERPOLATE, GL_REPLACE};
        if (stage.iColorOp < 5) {
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, kOps[stage.iColorOp]);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, stage.iColorOp == kOpModulate2x ? 2 : 1);
        }
    }
    const u32 colorArgs[3] = {stage.iColorArg0, stage.iColorArg1, stage.iColorArg2};
    const GLenum colorNames[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    // Shifting by k relies on the dirty bits of the three colour arguments being neighbours in
    // argument order; the alpha arguments below rely on the same.
    for (u32 k = 0; k < 3; ++k)
        if ((stage.iStageDirty & (kStageColorArg0 << k)) && Source(colorArgs[k]) != 0)
            gl.TexEnvi(GL_TEXTURE_ENV, colorNames[k], static_cast<GLint>(Source(colorArgs[k])));
    if (stage.iStageDirty & kStageAlphaOp) {
        // 0 is free to mean that nothing is sent, as none of the three GL values is 0.
        const GLint op = stage.iAlphaOp == kOpModulate ? GL_MODULATE
                         : stage.iAlphaOp == kOpAdd   ? GL_ADD
                         : stage.iAlphaOp == kOpReplace ? GL_REPLACE
                                                        : 0;
        if (op != 0)
            gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, op);
    }
    const u32 alphaArgs[3] = {stage.iAlphaArg0, stage.iAlphaArg1, stage.iAlphaArg2};
    const GLenum alphaNames[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    for (u32 k = 0; k < 3; ++k)
        if ((stage.iStageDirty & (kStageAlphaArg0 << k)) && Source(alphaArgs[k]) != 0)
            gl.TexEnvi(GL_TEXTURE_ENV, alphaNames[k], static_cast<GLint>(Source(alphaArgs[k])));
    // Each combiner bit is spent once handled, also when its code sends nothing.
    stage.iStageDirty &= ~(kStageColorOp | kStageColorArg0 | kStageColorArg1 | kStageColorArg2 | kStageAlphaOp |
                           kStageAlphaArg0 | kStageAlphaArg1 | kStageAlphaArg2);
}

// GL's clear obeys the write masks and the scissor rectangle, so the masks of the chosen buffers
// are opened first. `applied` records what GL now holds, and the dirty bits make the next
// ApplyGLES put the desired masks back.
void GFXDeviceContext::ClearGLES(bool color, bool depth, bool stencil, u32 clearColor, bool red, bool green,
                                 bool blue, bool alpha)
{
    if (pDevice == nullptr)
        return;
    const GLESFunctions& gl = *GLESFunctions::Current();
    GLbitfield bits = 0;
    if (color) {
        gl.ColorMask(red, green, blue, alpha);
        // Same bit order as the state's mask: red and blue alone give 1 | 4 = 5.
        applied.iColorWriteMask = u32(red) | u32(green) << 1 | u32(blue) << 2 | u32(alpha) << 3;
        iDirtyStates |= kDirtyColorWriteMask;
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        gl.DepthMask(GL_TRUE);
        applied.bDepthWriteEnabled = 1;
        iDirtyStates |= kDirtyDepthWriteEnabled;
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        gl.StencilMask(0xFFFFFFFF);
        applied.iStencilWriteMask = 0xFFFFFFFF;
        iDirtyStates |= kDirtyStencilWriteMask;
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Both are sent just below, so the next apply need not repeat them.
    iDirtyStates2 &= ~(kDirtyViewport | kDirtyScissor);
    gl.Viewport(desired.iViewportX, desired.iViewportY, desired.iViewportWidth, desired.iViewportHeight);
    gl.Scissor(desired.iScissorX, desired.iScissorY, desired.iScissorWidth, desired.iScissorHeight);
    gl.Enable(GL_SCISSOR_TEST);
    // Red is again in the top byte: 0x80 in a channel clears to 128 / 255, about 0.502.
    gl.ClearColor(((clearColor >> 24) & 0xFF) / 255.0f, ((clearColor >> 16) & 0xFF) / 255.0f,
                  ((clearColor >> 8) & 0xFF) / 255.0f, (clearColor & 0xFF) / 255.0f);
    gl.ClearDepthf(1.0f);
    gl.ClearStencil(0);
    gl.Clear(bits);
}

// Stage i reads one coordinate stream; a lightmap stream moves the vertex coordinates along.
u32 GFXDeviceContext::TexCoordStreamGLES(u32 stage) const
{
    auto has = [&](u32 stream) { return aStreams.apStreamBuffer[stream] != nullptr || aStreams.apStreamData[stream] != nullptr; };
    const bool lightMap = has(kStreamLightMap);
    // With a lightmap stream, stages 0, 1 and 2 read the lightmap, first and second coordinates.
    // Without one, stage 0 reads the first, stage 1 the second and stage 2 the first again. A
    // missing second stream is replaced by the first.
    switch (stage) {
    case 0: return lightMap ? kStreamLightMap : kStreamTexCoord0;
    case 1: return !lightMap && has(kStreamTexCoord1) ? kStreamTexCoord1 : kStreamTexCoord0;
    case 2: return lightMap && has(kStreamTexCoord1) ? kStreamTexCoord1 : kStreamTexCoord0;
    default: return kStreamTexCoord0;
    }
}

// Counts the textured stages from 0 up to the first gap: textures on stages 0 and 2 give 1.
// Without a device the count is 0.
u32 GFXDeviceContext::TexCoordStageCountGLES() const
{
    const u32 units = pDevice != nullptr ? pDevice->GetCapabilities().iMaxTextureUnits : 0;
    const u32 limit = units < kMaxStages ? units : kMaxStages;
    u32 count = 0;
    while (count < limit && aStages[count].iTexture != 0)
        ++count;
    return count;
}

// The pointer of a stream (an offset into its bound buffer, or client memory), binding the
// buffer it comes from; null when the stream has neither.
const void* GFXDeviceContext::StreamPointerGLES(u32 stream, bool shifted) const
{
    const GLESFunctions& gl = *GLESFunctions::Current();
    // The base vertex offset is in bytes like the stream's own: offset 16 with a base of 96 starts
    // at byte 112.
    const uintptr_t offset = aStreams.aiStreamOffset[stream] + (shifted ? aStreams.iBaseVertexOffset : 0);
    if (const auto* record = static_cast<const GFXDevice::BufferRecord*>(aStreams.apStreamBuffer[stream])) {
        // GL's pointer calls remember the buffer bound at that moment and read their pointer as an
        // offset into it, so the caller must set its array right after this call, before asking
        // for another stream.
        gl.BindBuffer(GL_ARRAY_BUFFER, record->iName);
        return reinterpret_cast<const void*>(offset);
    }
    if (aStreams.apStreamData[stream] != nullptr) {
        // With a buffer still bound, GL would take the client address for an offset.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        return static_cast<const u8*>(aStreams.apStreamData[stream]) + offset;
    }
    return nullptr;
}

// Points GL's fixed arrays at the streams that are present and enables them; UnbindStreamsGLES
// undoes it after the draw.
void GFXDeviceContext::BindStreamsGLES()
{
    const GLESFunctions& gl = *GLESFunctions::Current();
    // One bit per stream tells whether the base vertex offset applies: 0x2 for normals, 0x4 for
    // colours, 1 << stream for coordinates. Positions take the offset whatever the bits say.
    const u16 shifted = aStreams.iStreamsShifted;
    // A stream in a device buffer at offset 0 has a null pointer: presence is what counts.
    auto has = [&](u32 stream) { return aStreams.apStreamBuffer[stream] != nullptr || aStreams.apStreamData[stream] != nullptr; };
    if (has(kStreamPosition)) {
        const void* p = StreamPointerGLES(kStreamPosition, true);
        gl.VertexPointer(3, GL_FLOAT, static_cast<GLsizei>(aStreams.aiStreamStride[kStreamPosition]), p);
        gl.EnableClientState(GL_VERTEX_ARRAY);
    }
    if (has(kStreamNormal)) {
        const void* p = StreamPointerGLES(kStreamNormal, (shifted & 0x2) != 0);
        gl.NormalPointer(GL_FLOAT, static_cast<GLsizei>(aStreams.aiStreamStride[kStreamNormal]), p);
        gl.EnableClientState(GL_NORMAL_ARRAY);
    }
    const u32 stages = TexCoordStageCountGLES();
    for (u32 i = 0; i < stages; ++i) {
        // The coordinate pointer and its enable belong to the client unit chosen here, so it comes
        // before both. Two stages may point at the same stream.
        gl.ClientActiveTexture(GL_TEXTURE0 + i);
        const u32 stream = TexCoordStreamGLES(i);
        if (has(stream)) {
            const void* p = StreamPointerGLES(stream, (shifted & (1u << stream)) != 0);
            gl.TexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(aStreams.aiStreamStride[stream]), p);
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    if (has(kStreamColor)) {
        const void* p = StreamPointerGLES(kStreamColor, (shifted & 0x4) != 0);
        // Four unsigned bytes per colour, which GL scales from 0..255 to 0..1.
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, static_cast<GLsizei>(aStreams.aiStreamStride[kStreamColor]), p);
        gl.EnableClientState(GL_COLOR_ARRAY);
    }
}

// Finds the arrays to switch off from the same streams and stage textures as BindStreamsGLES, so
// neither may change between the two calls. An array left enabled would be read by the next draw
// even if that draw lacks the stream.
void GFXDeviceContext::UnbindStreamsGLES()
{
    const GLESFunctions& gl = *GLESFunctions::Current();
    auto has = [&](u32 stream) { return aStreams.apStreamBuffer[stream] != nullptr || aStreams.apStreamData[stream] != nullptr; };
    if (has(kStreamPosition))
        gl.DisableClientState(GL_VERTEX_ARRAY);
    if (has(kStreamNormal))
        gl.DisableClientState(GL_NORMAL_ARRAY);
    const u32 stages = TexCoordStageCountGLES();
    for (u32 i = 0; i < stages; ++i) {
        gl.ClientActiveTexture(GL_TEXTURE0 + i);
        // Done without asking for the stream, as disabling an array that is already off has no
        // effect.
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (has(kStreamColor))
        gl.DisableClientState(GL_COLOR_ARRAY);
    // Leaves no buffer bound, so that client addresses given to GL later are read as addresses.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace Corvane::EngineCore
