// Screen-space drawing: the 2D group, rectangles, rounded rectangles and ellipses, the fade, the
// interlace stencil and the occlusion-query draw.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevicePassSteps.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

using C = GFXDeviceContext;
using S = GFXDeviceContext::State;
using T = GFXDeviceContext::Stage;

// DrawPrimitives receives these numbers through iPrimitiveType, so they must match the way it
// reads that field.
constexpr u32 kPrimitiveTriangles = 0;
constexpr u32 kPrimitiveTriangleFan = 2;
constexpr u32 kPrimitiveLines = 3;
constexpr u32 kPrimitiveLineStrip = 4;
constexpr f32 kPi2D = 3.14159265358979f;

using GFXDevicePass::ReleaseAndClear;

// A format number missing from this list counts as opaque. SetupShape2D then turns blending off
// for a filled shape in mode 0 with full colour alpha, so a new format that carries alpha has to
// be added here.
bool FormatHasAlpha(u8 format)
{
    switch (format) {
    case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21: case 26: case 27: case 28: case 30:
    case 31: case 33: case 36: case 37:
        return true;
    default:
        return false;
    }
}

Matrix44 Translation(f32 x, f32 y)
{
    Matrix44 m;
    m.SetTranslation({x, y, 0.0f});
    return m;
}

// Only the two diagonal entries for x and y are written; the rest relies on a default-constructed
// Matrix44 being the identity, as Rotation2D does when it returns one for no rotation.
Matrix44 Scaling(f32 x, f32 y)
{
    Matrix44 m;
    m.m[0] = x;
    m.m[5] = y;
    return m;
}

// The fast sine of the rounded corners: a parabola with one correction step.
f32 FastSin(f32 x)
{
    // One turn at most is folded back, so the valid input runs from -pi to 3 pi. The rounded
    // corners stay inside it: their angles go from 0 to 2 pi, and FastCos adds a quarter turn,
    // reaching 2.5 pi.
    if (x > kPi2D)
        x -= 2.0f * kPi2D;
    // The parabola is exact at 0, pi/2 and pi, and the next line corrects the values between. For
    // x = pi/6, y is 0.6667 - 0.1111 = 0.5556, and the correction adds 0.225 * (0.3086 - 0.5556) =
    // -0.0556, giving 0.5.
    const f32 y = (4.0f / kPi2D) * x - (4.0f / (kPi2D * kPi2D)) * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

// Uses cos(x) = sin(x + pi/2), so the largest x it accepts is a quarter turn lower than FastSin's.
f32 FastCos(f32 x)
{
    return FastSin(x + kPi2D * 0.5f);
}

// The bounds may come in either order. A mirrored texture needs this: offsetU 1 with scaleU -1
// gives a window from uL = 1 to uR = 0, and a plain clamp would force every coordinate to one end.
f32 ClampTo(f32 v, f32 a, f32 b)
{
    const f32 lo = std::min(a, b), hi = std::max(a, b);
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// The 2D group ----------------------------------------------------------------------------------

bool GFXDevice::Begin2D(u32 flags, f32 aspectFactor)
{
    // Opens the group that the shape methods draw in: they rely on the projection, vertex buffer,
    // streams and states set here. A false result means bIn2DGroup was not set by this call, and
    // the caller should neither draw nor call End2D, as DrawFade shows.
    GFXDeviceContext* context = GetCurrentContext();
    if (context == nullptr)
        return false;
    context->Reset();
    // The shapes append their vertices to this one buffer. The largest shape here takes 240
    // vertices, so 4,096 leaves room for many shapes before LockHelper2D starts again at the
    // front.
    if (!ReserveHelperBuffer(kHelper2D, 4096))
        return false;
    EmptyLightLists();
    inputs.mView.SetIdentity();
    // Shape coordinates run from -1 to 1 on both axes whatever the viewport size, which is why one
    // pixel is 2 divided by the viewport size in the outline code.
    inputs.mProjection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -1.0f, 1.0f);
    // Bit 0 of flags leaves the projection unrotated. Otherwise it is turned by iScreenRotation,
    // and a value other than -90, 90 or 180 counts as no rotation.
    if ((flags & 1) == 0) {
        f32 angle = 0.0f;
        if (iScreenRotation == -90)
            angle = -kPi2D * 0.5f;
        else if (iScreenRotation == 180)
            angle = kPi2D;
        else if (iScreenRotation == 90)
            angle = kPi2D * 0.5f;
        if (angle != 0.0f) {
            Quaternion q;
            q.SetEulerAngles(0.0f, 0.0f, angle);
            inputs.mProjection.Rotate(q);
        }
    }
    ReleaseAndClear(inputs.pIndexBuffer);
    GFXVertexBuffer* helper = GetHelperBuffer(kHelper2D);
    // The new reference is taken before the old one is dropped. If the helper buffer is already
    // bound, releasing first could destroy it while it is about to be bound again.
    helper->AddRef();
    ReleaseAndClear(inputs.pVertexBuffer);
    inputs.pVertexBuffer = helper;
    ReleaseAndClear(inputs.pColorBuffer);
    ReleaseAndClear(inputs.pTangentBuffer);
    SetupViewport(nullptr, aspectFactor);
    SetupContextStates();
    SetupVertexStreams();

    C& c = *context;
    // Shapes cover each other in call order: depth test and depth writes are both off, and culling
    // is off so that mirrored or clockwise shapes still appear.
    c.SetState(&S::iShadeModel, u32(C::kShadeSmooth), C::kDirtyShadeModel);
    c.SetState(&S::bAlphaTestEnabled, 0u, C::kDirtyAlphaTestEnabled);
    c.SetState(&S::fAlphaRef, 0.0f, C::kDirtyAlphaRef);
    c.SetState(&S::iColorWriteMask, 15u, C::kDirtyColorWriteMask);
    c.SetState(&S::bDepthTestEnabled, 0u, C::kDirtyDepthTestEnabled);
    c.SetState(&S::bDepthWriteEnabled, 0u, C::kDirtyDepthWriteEnabled);
    c.SetState(&S::iDepthFunc, u32(C::kCompareLessEqual), C::kDirtyDepthFunc);
    c.SetState(&S::bLightingEnabled, 0u, C::kDirtyLightingEnabled);
    c.SetState(&S::bBlendEnabled, 1u, C::kDirtyBlendEnabled);
    c.SetState(&S::iBlendSrc, u32(C::kBlendSrcAlpha), C::kDirtyBlendSrc);
    c.SetState(&S::iBlendDst, u32(C::kBlendInvSrcAlpha), C::kDirtyBlendDst);
    c.SetState(&S::bCullEnabled, 0u, C::kDirtyCullEnabled);
    c.SetState(&S::bFogEnabled, 0u, C::kDirtyFogEnabled);
    c.SetState(&S::bColorMaterial, 0u, C::kDirtyColorMaterial);
    c.SetState(&S::bNormalizeEnabled, 0u, C::kDirtyNormalizeEnabled);
    c.SetState(&S::bDepthBiasEnabled, 0u, C::kDirtyDepthBiasEnabled);
    c.SetState(&S::bLineSmooth, 1u, C::kDirtyLineSmooth, true);
    c.SetState(&S::fLineWidth, 1.0f, C::kDirtyLineWidth);

    if (caps.bFixedFunction && caps.bCombineStages) {
        // Colour is texture times constant times two, while alpha is multiplied only once. A
        // constant channel of 128 therefore leaves the texture's colour about unchanged, and
        // larger values brighten it.
        c.SetStage(0, &T::iColorOp, u32(C::kOpModulate2x), C::kStageColorOp);
        c.SetStage(0, &T::iColorArg0, u32(C::kSourceTexture), C::kStageColorArg0);
        c.SetStage(0, &T::iColorArg1, u32(C::kSourceConstant), C::kStageColorArg1);
        c.SetStage(0, &T::iAlphaOp, u32(C::kOpModulate), C::kStageAlphaOp);
        c.SetStage(0, &T::iAlphaArg0, u32(C::kSourceTexture), C::kStageAlphaArg0);
        c.SetStage(0, &T::iAlphaArg1, u32(C::kSourceConstant), C::kStageAlphaArg1);
        // Textures still bound to the higher stages would otherwise be combined into the 2D
        // shapes. SetBlend2D may later bind stage 1 again for blend mode 1.
        for (u32 stage = 1; stage < C::kMaxStages; ++stage)
            if (c.aStages[stage].iTexture != 0)
                c.SetStage(stage, &T::iTexture, u64(0), 0u);
    } else if (caps.bFixedFunction) {
        if (caps.bModulate2x)
            c.SetStage(0, &T::iColorOp, u32(C::kOpModulate2x), C::kStageColorOp);
    } else if (!CreateSpecialVertexProgram(7) || !CreateSpecialFragmentProgram(40) ||
               !CreateSpecialFragmentProgram(99) || !CreateSpecialFragmentProgram(55)) {
        return false;
    }
    // Wrap and filter set here are only starting values, since SetupShape2D sets them again for
    // each shape. The texture matrix and coordinate source are not touched again by the shapes, so
    // they must be right from here on.
    c.SetStage(0, &T::iWrapU, u32(C::kWrapClamp), C::kStageWrapU);
    c.SetStage(0, &T::iWrapV, u32(C::kWrapClamp), C::kStageWrapV);
    c.SetStage(0, &T::iMinFilter, 26u, C::kStageMinFilter);
    c.SetStage(0, &T::iMagFilter, u32(C::kMagLinear), C::kStageMagFilter);
    c.SetStage(0, &T::bTextureMatrix, 0u, C::kStageTextureMatrix);
    c.SetStage(0, &T::iTexCoordSource, u32(C::kTexCoordVertex), C::kStageTexCoordSource);
    // Set last, after every step that can fail.
    bIn2DGroup = 1;
    return true;
}

bool GFXDevice::End2D()
{
    // Closes what Begin2D opened. Line smoothing is switched off first, while the context is at
    // hand; the releases and EndDraw run even when there is no current context.
    if (GFXDeviceContext* context = GetCurrentContext())
        context->SetState(&S::bLineSmooth, 0u, C::kDirtyLineSmooth, true);
    ReleaseAndClear(inputs.pIndexBuffer);
    ReleaseAndClear(inputs.pVertexBuffer);
    ReleaseAndClear(inputs.pColorBuffer);
    ReleaseAndClear(inputs.pMaterial);
    EndDraw();
    bIn2DGroup = 0;
    return true;
}

// Shared steps of the 2D shapes ------------------------------------------------------------------

Matrix44 GFXDevice::Rotation2D(f32 cx, f32 cy, f32 rotation) const
{
    // Angles are in radians. Below this threshold the identity is returned, and the same threshold
    // decides in DrawRectangle and DrawEllipse whether a cached shape may be used, so the two
    // tests should stay equal.
    if (std::fabs(rotation) < 1e-6f)
        return Matrix44();
    // The aspect ratio divides x on the way in and multiplies it on the way out. With a ratio of
    // 0.5, a point 0.2 beside the centre becomes 0.4, a quarter turn puts it 0.4 above or below,
    // and both distances cover the same number of pixels. A ratio of 0 is replaced by 1 to avoid
    // the division by zero.
    const f32 aspect = fAspectRatio != 0.0f ? fAspectRatio : 1.0f;
    Quaternion q;
    q.SetEulerAngles(0.0f, 0.0f, rotation);
    Matrix44 rotate;
    rotate.Rotate(q);
    // Turned in square space: x is brought to the height's scale, turned and brought back.
    Matrix44 world = Translation(-cx, -cy);
    // Each new step is the left operand, so the matrices take effect in the order written: move
    // the centre to the origin, square the space, turn, undo the scale, move back. Swapping
    // operands would turn the shape about the wrong point.
    world = Matrix44::Multiply(Scaling(1.0f / aspect, 1.0f), world);
    world = Matrix44::Multiply(rotate, world);
    world = Matrix44::Multiply(Scaling(aspect, 1.0f), world);
    return Matrix44::Multiply(Translation(cx, cy), world);
}

// Fixed-function devices without combine stages get the colour doubled here instead of by the
// stage set-up in Begin2D. The three channels in bits 8 to 31 are doubled and capped, so 64
// becomes 128 and 200 becomes 255; alpha, in the low byte, passes unchanged.
u32 GFXDevice::Color2D(u32 color) const
{
    if (!caps.bFixedFunction || caps.bCombineStages)
        return color;
    u32 out = color & 0xFF;
    for (u32 shift = 8; shift < 32; shift += 8) {
        const u32 doubled = ((color >> shift) & 0xFF) * 2;
        out |= (doubled > 255 ? 255 : doubled) << shift;
    }
    return out;
}

void GFXDevice::SetBlend2D(u8 blendMode)
{
    // The context is used without a null check here and in SetupShape2D and SetColors2D, so the
    // public draw methods have to test for it before they call them.
    C& c = *GetCurrentContext();
    c.SetState(&S::bBlendEnabled, 1u, C::kDirtyBlendEnabled);
    // The defaults are ordinary alpha blending. Mode 1 multiplies the frame by the shape's colour
    // (0 * source + frame * source), and mode 2 adds the colour weighted by alpha. Other values
    // fall back to the defaults.
    u32 src = C::kBlendSrcAlpha, dst = C::kBlendInvSrcAlpha;
    if (blendMode == 1)
        src = C::kBlendZero, dst = C::kBlendSrcColor;
    else if (blendMode == 2)
        dst = C::kBlendOne;
    c.SetState(&S::iBlendSrc, src, C::kDirtyBlendSrc);
    c.SetState(&S::iBlendDst, dst, C::kDirtyBlendDst);
    if (!caps.bCombineStages)
        return;
    if (blendMode == 1 && internal.pWhiteTexture != nullptr) {
        // Transparent texels leave the frame as it is: the result is pulled to white as alpha falls.
        c.SetStage(1, &T::iTexture, u64(internal.pWhiteTexture->GetDeviceHandle()), 0u);
        c.SetStage(1, &T::iColorOp, u32(C::kOpInterpolate), C::kStageColorOp);
        c.SetStage(1, &T::iColorArg0, u32(C::kSourcePrevious), C::kStageColorArg0);
        c.SetStage(1, &T::iColorArg1, u32(C::kSourceTexture), C::kStageColorArg1);
        c.SetStage(1, &T::iColorArg2, u32(C::kSourcePrevious), C::kStageColorArg2);
        c.SetStage(1, &T::iAlphaOp, u32(C::kOpReplace), C::kStageAlphaOp);
        c.SetStage(1, &T::iAlphaArg0, u32(C::kSourcePrevious), C::kStageAlphaArg0);
    } else if (c.aStages[1].iTexture != 0) {
        c.SetStage(1, &T::iTexture, u64(0), 0u);
    }
}

bool GFXDevice::SetupShape2D(bool filled, u32 color, u8 blendMode, GFXTexture* texture, bool clampU, bool clampV,
                             u8 filteringMode, u64 fragmentProgram)
{
    // Called before vertices are locked, because its result can still stop the shape: false means
    // that the shader programs could not be selected. State already changed stays changed, as the
    // next shape sets its own.
    C& c = *GetCurrentContext();
    // Without a texture the white one stands in, so that texture times colour gives the plain
    // colour and one stage set-up serves both cases.
    GFXTexture* bound = texture != nullptr ? texture : internal.pWhiteTexture;
    c.SetStage(0, &T::iTexture, u64(bound != nullptr ? bound->GetDeviceHandle() : 0), 0u);
    c.SetStage(0, &T::iTextureFlags, u8(bound != nullptr ? bound->GetTextureFlags() : 0), 0u);
    c.SetStage(0, &T::iWrapU, u32(clampU ? C::kWrapClamp : C::kWrapRepeat), C::kStageWrapU);
    c.SetStage(0, &T::iWrapV, u32(clampV ? C::kWrapClamp : C::kWrapRepeat), C::kStageWrapV);
    c.SetStage(0, &T::iMinFilter, u32(filteringMode == 3 ? C::kMinNoMipmap : 26u), C::kStageMinFilter);
    c.SetStage(0, &T::iMagFilter, u32(filteringMode == 3 ? C::kMagNearest : C::kMagLinear), C::kStageMagFilter);
    const u8 alpha = color & 0xFF;
    // Blending is skipped only when nothing could show through: mode 0, filled, alpha 255 and no
    // texture with an alpha format. Colour 0xFF0000FF qualifies, while 0xFF000080 has alpha 128
    // and is blended. Outlines are blended in every case.
    const bool blended = blendMode != 0 || !filled || alpha < 255 ||
                         (texture != nullptr && FormatHasAlpha(texture->GetFormat()));
    if (blended) {
        SetBlend2D(blendMode);
    } else {
        c.SetState(&S::bBlendEnabled, 0u, C::kDirtyBlendEnabled);
        c.SetState(&S::bAlphaTestEnabled, 0u, C::kDirtyAlphaTestEnabled);
    }
    if (!caps.bFixedFunction) {
        // Blend mode 1 uses the fragment program 15 numbers higher. For 40 that is 55, which
        // Begin2D has already created along with 40.
        if (!UseSpecialProgram(7, blendMode == 1 ? fragmentProgram + 15 : fragmentProgram))
            return false;
        // The program's texture offset and scale: the vertices carry the final coordinates.
        c.SetConstant(1, 64, 64, 0.0f, 0.0f, 0.0f, 0.0f);
        c.SetConstant(1, 65, 65, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    // The doubling for simple devices happens after the alpha test above, which reads the caller's
    // colour; Color2D leaves alpha alone, so both agree.
    SetColors2D(Color2D(color));
    return true;
}

void GFXDevice::SetColors2D(u32 packed)
{
    C& c = *GetCurrentContext();
    // The same colour goes to all three places it can be read from: the current colour, the
    // emissive colour and the constant that stage 0 multiplies with. Setting only one would leave
    // a device that reads another with the previous shape's colour.
    c.SetState(&S::iColor, packed, 0u);
    c.SetState(&S::iEmissive, packed, C::kDirtyEmissive, true);
    c.SetState(&S::iConstantColor, packed, 0u);
}

bool GFXDevice::LockHelper2D(u32 count, bool append, u32& start)
{
    // On success the buffer stays locked until DrawHelper2D, so the caller must fill exactly count
    // vertices from start and then call it. On failure nothing is locked, and the drawing methods
    // skip the shape yet still return true.
    HelperBuffer& helper = internal.aHelperBuffers[kHelper2D];
    if (helper.pBuffer == nullptr || count == 0 || count > helper.pBuffer->GetVertexCount())
        return false;
    // New vertices go behind the last shape's while they fit. With 4,096 vertices and iEnd at
    // 4,000, 95 more are appended, but 96 reach the limit and writing restarts at 0. The sum is
    // 64-bit so that it cannot wrap around.
    const bool fits = append && u64(helper.iEnd) + count < helper.pBuffer->GetVertexCount();
    start = fits ? helper.iEnd : 0;
    // The last argument differs between appending (2) and starting over (1); it has to follow
    // fits, because only a restart may overwrite vertices of earlier draws.
    return helper.pBuffer->Lock(GFXVertexBuffer::kLockWrite, start, count, fits ? 2 : 1);
}

bool GFXDevice::DrawHelper2D(u32 start, u32 count, u32 primitive)
{
    HelperBuffer& helper = internal.aHelperBuffers[kHelper2D];
    // Unlocking comes before the draw, and iFirst and iEnd are recorded before it too. iEnd is
    // also where the next LockHelper2D call appends.
    helper.pBuffer->Unlock();
    helper.iFirst = start;
    helper.iEnd = start + count;
    iPrimitiveType = primitive;
    DrawPrimitives();
    return true;
}

// A cached unit quad or disc, scaled onto the shape; the 2D helper buffer is current again after.
bool GFXDevice::DrawCachedShape(GFXVertexBuffer* shape, u32 count, u32 primitive, f32 left, f32 bottom, f32 width,
                                f32 height)
{
    // The extra reference keeps the cached buffer alive through the draw. The helper's own
    // reference is left untouched in previous, so putting that pointer back needs no AddRef.
    shape->AddRef();
    GFXVertexBuffer* previous = inputs.pVertexBuffer;
    inputs.pVertexBuffer = shape;
    SetupVertexStreams();
    // Scale first, then move: the unit shape's corner at 0 lands on left and bottom, and its
    // corner at 1 on right and top. This replaces any rotation in mWorld, so callers come here
    // only with unrotated shapes.
    inputs.mWorld = Matrix44::Multiply(Translation(left, bottom), Scaling(width, height));
    SetupMatrices();
    iPrimitiveType = primitive;
    iDrawCountLimit = count;
    DrawPrimitives();
    // The limit applies to this draw alone; left in place, it would also be seen by the next shape
    // drawn from the helper buffer.
    iDrawCountLimit = 0;
    inputs.pVertexBuffer = previous;
    shape->Release();
    // The streams must be set up again after the buffer pointer is restored, or the next shape
    // would write to the helper buffer and still draw from the cached one.
    SetupVertexStreams();
    return true;
}

// Rectangles ------------------------------------------------------------------------------------

bool GFXDevice::DrawRectangle(const Vector2& minimum, const Vector2& maximum, bool filled, u32 color, u8 blendMode,
                              GFXTexture* texture, bool clampU, f32 rotation, f32 cutLeft, f32 cutRight, f32 cutTop,
                              f32 cutBottom, f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV, bool clampV,
                              u8 filteringMode)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (context == nullptr)
        return true;
    // Draws from a cached quad where possible and otherwise writes the corners to the helper
    // buffer. A false result comes only from SetupShape2D; with no context, or no room for the
    // vertices, the rectangle is skipped and true is returned.
    const f32 left = minimum.x, bottom = minimum.y, right = maximum.x, top = maximum.y;
    inputs.mWorld = Rotation2D((left + right) * 0.5f, (bottom + top) * 0.5f, rotation);
    const bool npot = texture != nullptr && (texture->GetTextureFlags() & 1) != 0 && !caps.bNPOT;
    GFXVertexBuffer* quad = nullptr;
    // The cached quad is neither turned nor cropped and holds no texel-scaled coordinates, so each
    // of those cases takes the slower path below. So does an outline on a device without line
    // strips, and a null result from GetQuadBuffer.
    if (std::fabs(rotation) < 1e-6f && cutLeft < 1e-6f && cutRight < 1e-6f && cutTop < 1e-6f && cutBottom < 1e-6f &&
        !npot && (filled || caps.bLineStrips))
        quad = GetQuadBuffer(offsetU, offsetV, scaleU, scaleV);
    if (!SetupShape2D(filled, color, blendMode, texture, clampU, clampV, filteringMode, npot ? 65576 : 40))
        return false;

    if (quad != nullptr) {
        // A filled quad is four fan corners or six triangle corners; the outline needs five
        // points, because a line strip closes only if it returns to its first corner.
        const u32 count = filled ? (caps.bTriangleFans ? 4 : 6) : 5;
        const u32 primitive =
            filled ? (caps.bTriangleFans ? kPrimitiveTriangleFan : kPrimitiveTriangles) : kPrimitiveLineStrip;
        return DrawCachedShape(quad, count, primitive, left, bottom, right - left, top - bottom);
    }

    // mWorld was set above, and the cached path uploads its own matrices, so this call is needed
    // only from here on.
    SetupMatrices();
    const u32 n = filled ? (caps.bTriangleFans ? 4 : 6) : (caps.bLineStrips ? 5 : 24);
    u32 start = 0;
    if (!LockHelper2D(n, true, start))
        return true;
    GFXVertexBuffer& vb = *internal.aHelperBuffers[kHelper2D].pBuffer;
    const f32 w = right - left, h = top - bottom;
    // Cuts are fractions of the full size and crop the texture along with the shape instead of
    // squeezing it. From -1 to 1 with cutLeft 0.25, xL is -1 + 2 * 0.25 = -0.5, and uL moves to a
    // quarter of scaleU past offsetU.
    const f32 xL = left + w * cutLeft, xR = right - w * cutRight, yB = bottom + h * cutBottom, yT = top - h * cutTop;
    f32 uL = offsetU + cutLeft * scaleU, uR = offsetU + (1.0f - cutRight) * scaleU;
    f32 vB = offsetV + cutBottom * scaleV, vT = offsetV + (1.0f - cutTop) * scaleV;
    if (npot) {
        // These textures are addressed in texels instead of 0 to 1: on one 640 wide, a coordinate
        // of 0.5 becomes 320. SetupShape2D was given a different fragment program for this case.
        uL *= f32(texture->GetWidth()), uR *= f32(texture->GetWidth());
        vB *= f32(texture->GetHeight()), vT *= f32(texture->GetHeight());
    }
    u32 v = start;
    auto put = [&](f32 x, f32 y, f32 u, f32 t) {
        vb.SetPosition(v, {x, y, 0.0f});
        vb.SetTexCoord(v, {u, t});
        ++v;
    };
    auto point = [&](f32 x, f32 y) { vb.SetPosition(v++, {x, y, 0.0f}); };
    u32 primitive;
    if (filled) {
        put(xL, yB, uL, vB), put(xR, yB, uR, vB), put(xR, yT, uR, vT), put(xL, yT, uL, vT);
        // Without fans the fourth corner already begins the second triangle; these two vertices
        // complete it along the diagonal from lower left to upper right.
        if (!caps.bTriangleFans)
            put(xL, yB, uL, vB), put(xR, yT, uR, vT);
        primitive = caps.bTriangleFans ? kPrimitiveTriangleFan : kPrimitiveTriangles;
    } else if (caps.bLineStrips) {
        point(xL, yB), point(xR, yB), point(xR, yT), point(xL, yT), point(xL, yB);
        primitive = kPrimitiveLineStrip;
    } else {
        // The -1 to 1 range is two units wide, so p and q are one pixel: 2 / 1,280 = 0.0015625 for
        // a viewport 1,280 wide. The table lays a band of that width around the rectangle as four
        // sides of two triangles, 24 vertices in all.
        const f32 p = 2.0f * fInvViewportWidth, q = 2.0f * fInvViewportHeight;
        const f32 frame[24][2] = {
            {xL, yB}, {xL - p, yB - q}, {xR + p, yB - q}, {xL, yB}, {xR + p, yB - q}, {xR, yB},
            {xR, yB}, {xR + p, yB - q}, {xR + p, yT + q}, {xR, yB}, {xR + p, yT + q}, {xR, yT},
            {xR, yT}, {xR + p, yT + q}, {xL - p, yT + q}, {xR, yT}, {xL - p, yT + q}, {xL, yT},
            {xL, yT}, {xL - p, yT + q}, {xL - p, yB - q}, {xL, yT}, {xL - p, yB - q}, {xL, yB},
        };
        for (const auto& corner : frame)
            point(corner[0], corner[1]);
        primitive = kPrimitiveTriangles;
    }
    return DrawHelper2D(start, n, primitive);
}

// Rounded rectangles and ellipses -----------------------------------------------------------------

bool GFXDevice::DrawShapePoints(const Shape2D& shape, const f32 (*points)[4], u32 count, bool filled)
{
    // Points clamp into the cut box and their texture coordinates into the texture window.
    const bool append = caps.bTriangleFans != 0;
    u32 start = 0;
    // A filled shape is drawn as a fan, so its first point must be the centre. An outline strip
    // does not close itself, so the caller repeats the first point at the end if it wants a closed
    // line.
    if (!LockHelper2D(count, append, start))
        return true;
    GFXVertexBuffer& vb = *internal.aHelperBuffers[kHelper2D].pBuffer;
    for (u32 i = 0; i < count; ++i) {
        // Cropping works by clamping: points beyond a cut edge slide onto it, which flattens the
        // outline there and keeps the vertex count fixed.
        vb.SetPosition(start + i, {ClampTo(points[i][0], shape.xL, shape.xR), ClampTo(points[i][1], shape.yB, shape.yT),
                                   0.0f});
        if (shape.textured)
            vb.SetTexCoord(start + i,
                           {ClampTo(points[i][2], shape.uL, shape.uR), ClampTo(points[i][3], shape.vB, shape.vT)});
    }
    u32 primitive = kPrimitiveTriangleFan;
    if (!filled)
        primitive = caps.bLineStrips ? kPrimitiveLineStrip : kPrimitiveTriangles;
    return DrawHelper2D(start, count, primitive);
}

GFXDevice::Shape2D GFXDevice::MakeShape2D(const Vector2& minimum, const Vector2& maximum, GFXTexture* texture,
                                          f32 cutLeft, f32 cutRight, f32 cutTop, f32 cutBottom, f32 offsetU,
                                          f32 offsetV, f32 scaleU, f32 scaleV) const
{
    Shape2D s;
    const f32 w = maximum.x - minimum.x, h = maximum.y - minimum.y;
    s.xL = minimum.x + w * cutLeft, s.xR = maximum.x - w * cutRight;
    s.yB = minimum.y + h * cutBottom, s.yT = maximum.y - h * cutTop;
    s.uL = offsetU + cutLeft * scaleU, s.uR = offsetU + (1.0f - cutRight) * scaleU;
    s.vB = offsetV + cutBottom * scaleV, s.vT = offsetV + (1.0f - cutTop) * scaleV;
    if (texture != nullptr && (texture->GetTextureFlags() & 1) != 0) {
        s.uL *= f32(texture->GetWidth()), s.uR *= f32(texture->GetWidth());
        s.vB *= f32(texture->GetHeight()), s.vT *= f32(texture->GetHeight());
    }
    return s;
}

bool GFXDevice::DrawRoundRectangle(const Vector2& minimum, const Vector2& maximum, bool filled, u32 color,
                                   u8 blendMode, GFXTexture* texture, bool clampU, f32 rotation, f32 cutLeft,
                                   f32 cutRight, f32 cutTop, f32 cutBottom, f32 offsetU, f32 offsetV, f32 scaleU,
                                   f32 scaleV, bool clampV, u8 filteringMode, f32 radius)
{
    if (GetCurrentContext() == nullptr)
        return true;
    const f32 left = minimum.x, bottom = minimum.y, right = maximum.x, top = maximum.y;
    const f32 width = right - left, height = top - bottom;
    // A rectangle with no extent, or with its corners swapped, is skipped here; the texture
    // coordinates further down divide by width and height.
    if (width < 1e-6f || height < 1e-6f)
        return true;
    inputs.mWorld = Rotation2D((left + right) * 0.5f, (bottom + top) * 0.5f, rotation);
    const bool npot = texture != nullptr && (texture->GetTextureFlags() & 1) != 0;
    if (!SetupShape2D(filled, color, blendMode, texture, clampU, clampV, filteringMode, npot ? 65576 : 40))
        return false;
    SetupMatrices();
    const f32 aspect = fAspectRatio;
    // The radius is limited, then shrunk with both axes together so the corners keep their
    // proportions. With aspect 0.75, width 2, height 0.4 and radius 0.5, ry starts at 0.3 and rx
    // at 0.225; ry exceeds half the height, so both are scaled by 2/3 to 0.2 and 0.15.
    f32 ry = std::min(std::min(radius, width), aspect * height);
    f32 rx = aspect * ry;
    if (rx > width * 0.5f) {
        const f32 k = (width * 0.5f) / rx;
        rx *= k, ry *= k;
    }
    if (ry > height * 0.5f) {
        const f32 k = (height * 0.5f) / ry;
        rx *= k, ry *= k;
    }
    Shape2D shape = MakeShape2D(minimum, maximum, texture, cutLeft, cutRight, cutTop, cutBottom, offsetU, offsetV,
                                scaleU, scaleV);
    shape.textured = true;
    // The centres go counter-clockwise from the upper right, so corner n starts at n quarter
    // turns. Changing their order would cross the outline.
    const f32 centres[4][2] = {{right - rx, top - ry}, {left + rx, top - ry}, {left + rx, bottom + ry},
                               {right - rx, bottom + ry}};
    // A sixteenth of pi: eight steps make the quarter turn of one corner, which gives nine points
    // with both ends included. The straight sides appear between the last point of one corner and
    // the first of the next.
    constexpr f32 kStep = 0.19634955f;
    auto texU = [&](f32 x) { return offsetU + ((x - left) / width) * scaleU; };
    auto texV = [&](f32 y) { return offsetV + ((y - bottom) / height) * scaleV; };
    f32 arc[37][4];
    for (u32 corner = 0; corner < 4; ++corner)
        for (u32 k = 0; k < 9; ++k) {
            const f32 angle = f32(corner) * kPi2D * 0.5f + f32(k) * kStep;
            const f32 x = centres[corner][0] + rx * FastCos(angle), y = centres[corner][1] + ry * FastSin(angle);
            arc[corner * 9 + k][0] = x, arc[corner * 9 + k][1] = y;
            arc[corner * 9 + k][2] = texU(x), arc[corner * 9 + k][3] = texV(y);
        }
    // The 37th point repeats the start of the first corner, computed directly, so the outline
    // closes without depending on the approximated sine.
    arc[36][0] = right, arc[36][1] = top - ry, arc[36][2] = texU(right), arc[36][3] = texV(top - ry);
    if (filled) {
        // The centre plus the 37 outline points make 38. The copy treats both arrays as one run of
        // floats, four to a point.
        f32 fan[38][4];
        fan[0][0] = (left + right) * 0.5f, fan[0][1] = (bottom + top) * 0.5f;
        fan[0][2] = offsetU + scaleU * 0.5f, fan[0][3] = offsetV + scaleV * 0.5f;
        std::copy(&arc[0][0], &arc[0][0] + 37 * 4, &fan[1][0]);
        return DrawShapePoints(shape, fan, 38, true);
    }
    if (caps.bLineStrips)
        return DrawShapePoints(shape, arc, 37, false);
    // A band one pixel wide outside the outline, two triangles a step.
    const f32 ox = rx + 2.0f * fInvViewportWidth, oy = ry + 2.0f * fInvViewportHeight;
    Shape2D outer = shape;
    // The outer limits lie one pixel beyond the cut box, so the band keeps its width along a
    // cropped edge too; with the inner limits it would collapse to nothing there.
    outer.xL -= 2.0f * fInvViewportWidth, outer.xR += 2.0f * fInvViewportWidth;
    outer.yB -= 2.0f * fInvViewportHeight, outer.yT += 2.0f * fInvViewportHeight;
    outer.textured = false;
    // Four corners with nine steps and one straight side each, at six vertices a step: 4 * 10 * 6
    // = 240. The lock and the draw below use the same number.
    f32 band[240][4] = {};
    u32 n = 0;
    auto quadStep = [&](const f32* innerPrev, const f32* outerPrev, const f32* innerCur, const f32* outerCur) {
        const f32* order[6] = {innerPrev, outerPrev, outerCur, innerPrev, outerCur, innerCur};
        for (const f32* p : order)
            band[n][0] = p[0], band[n][1] = p[1], ++n;
    };
    f32 outerArc[36][2];
    for (u32 corner = 0; corner < 4; ++corner)
        for (u32 k = 0; k < 9; ++k) {
            const f32 angle = f32(corner) * kPi2D * 0.5f + f32(k) * kStep;
            outerArc[corner * 9 + k][0] = ClampTo(centres[corner][0] + ox * FastCos(angle), outer.xL, outer.xR);
            outerArc[corner * 9 + k][1] = ClampTo(centres[corner][1] + oy * FastSin(angle), outer.yB, outer.yT);
        }
    f32 inner[36][2];
    for (u32 i = 0; i < 36; ++i)
        inner[i][0] = ClampTo(arc[i][0], shape.xL, shape.xR), inner[i][1] = ClampTo(arc[i][1], shape.yB, shape.yT);
    for (u32 corner = 0; corner < 4; ++corner) {
        const u32 first = corner * 9;
        for (u32 k = 0; k < 9; ++k) {
            // The first step of a corner joins a point to itself and yields triangles without
            // area, which keeps every corner at the same count.
            const u32 prev = first + (k == 0 ? 0 : k - 1), cur = first + k;
            quadStep(inner[prev], outerArc[prev], inner[cur], outerArc[cur]);
        }
        // The straight side leads to the next corner's first point; after the last corner, (27 +
        // 9) % 36 returns to point 0 and closes the band.
        const u32 last = first + 8, next = (first + 9) % 36;
        quadStep(inner[last], outerArc[last], inner[next], outerArc[next]);
    }
    u32 start = 0;
    if (!LockHelper2D(240, caps.bTriangleFans != 0, start))
        return true;
    GFXVertexBuffer& vb = *internal.aHelperBuffers[kHelper2D].pBuffer;
    for (u32 i = 0; i < 240; ++i)
        vb.SetPosition(start + i, {band[i][0], band[i][1], 0.0f});
    return DrawHelper2D(start, 240, kPrimitiveTriangles);
}

bool GFXDevice::DrawEllipse(const Vector2& minimum, const Vector2& maximum, bool filled, u32 color, u8 blendMode,
                            GFXTexture* texture, bool clampU, f32 rotation, f32 cutLeft, f32 cutRight, f32 cutTop,
                            f32 cutBottom, f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV, bool clampV,
                            u8 filteringMode, f32 minAngle, f32 maxAngle)
{
    if (GetCurrentContext() == nullptr)
        return true;
    const f32 left = minimum.x, bottom = minimum.y, right = maximum.x, top = maximum.y;
    const f32 cx = (left + right) * 0.5f, cy = (bottom + top) * 0.5f;
    const f32 rx = (right - left) * 0.5f, ry = (top - bottom) * 0.5f;
    // The arc is always split into 32 steps, so 33 points, whatever its length.
    const f32 step = (maxAngle - minAngle) / 32.0f;
    const bool whole = std::fabs(maxAngle - minAngle - 2.0f * kPi2D) < 1e-6f;
    inputs.mWorld = Rotation2D(cx, cy, rotation);
    const bool npot = texture != nullptr && (texture->GetTextureFlags() & 1) != 0;
    if (!SetupShape2D(filled, color, blendMode, texture, clampU, clampV, filteringMode, npot ? 65576 : 40))
        return false;
    const bool uncut = cutLeft < 1e-6f && cutRight < 1e-6f && cutTop < 1e-6f && cutBottom < 1e-6f;
    // The cached disc stands for a full, filled, uncut and unrotated ellipse starting at angle 0.
    // Everything else, and a null result from GetDiscBuffer, is computed point by point below.
    if (std::fabs(rotation) < 1e-6f && uncut && std::fabs(minAngle) < 1e-6f &&
        std::fabs(maxAngle - 2.0f * kPi2D) < 1e-6f && filled && (!npot || caps.bNPOT)) {
        if (GFXVertexBuffer* disc = GetDiscBuffer(32, offsetU, offsetV, scaleU, scaleV))
            return DrawCachedShape(disc, 34, kPrimitiveTriangleFan, left, bottom, right - left, top - bottom);
    }
    SetupMatrices();
    Shape2D shape = MakeShape2D(minimum, maximum, texture, cutLeft, cutRight, cutTop, cutBottom, offsetU, offsetV,
                                scaleU, scaleV);
    shape.textured = true;
    f32 rim[34][4];
    for (u32 i = 0; i <= 32; ++i) {
        const f32 angle = minAngle + f32(i) * step;
        // The standard functions are used because the caller chooses the angles, and FastSin folds
        // back only a single turn.
        const f32 c = std::cos(angle), s = std::sin(angle);
        rim[i][0] = cx + rx * c, rim[i][1] = cy + ry * s;
        rim[i][2] = offsetU + (0.5f + 0.5f * c) * scaleU, rim[i][3] = offsetV + (0.5f + 0.5f * s) * scaleV;
    }
    if (filled) {
        // Centre plus 33 rim points. For a partial arc this gives a pie slice, whereas the outline
        // paths below draw the arc alone, without the two radii.
        f32 fan[34][4];
        fan[0][0] = cx, fan[0][1] = cy, fan[0][2] = offsetU + scaleU * 0.5f, fan[0][3] = offsetV + scaleV * 0.5f;
        std::copy(&rim[0][0], &rim[0][0] + 33 * 4, &fan[1][0]);
        return DrawShapePoints(shape, fan, 34, true);
    }
    if (caps.bLineStrips) {
        // A whole ellipse closes exactly on its start at angle 0.
        rim[33][0] = right, rim[33][1] = cy, rim[33][2] = offsetU + scaleU, rim[33][3] = offsetV + scaleV * 0.5f;
        return DrawShapePoints(shape, rim, whole ? 34 : 33, false);
    }
    const f32 ox = rx + 2.0f * fInvViewportWidth, oy = ry + 2.0f * fInvViewportHeight;
    const f32 bxL = shape.xL - 2.0f * fInvViewportWidth, bxR = shape.xR + 2.0f * fInvViewportWidth;
    const f32 byB = shape.yB - 2.0f * fInvViewportHeight, byT = shape.yT + 2.0f * fInvViewportHeight;
    u32 start = 0;
    // 33 steps of six vertices make 198. Step 0 joins the first point to itself and so has no
    // area; the other 32 cover the arc.
    if (!LockHelper2D(198, caps.bTriangleFans != 0, start))
        return true;
    GFXVertexBuffer& vb = *internal.aHelperBuffers[kHelper2D].pBuffer;
    u32 v = start;
    for (u32 i = 0; i < 33; ++i) {
        const u32 prev = i == 0 ? 0 : i - 1;
        auto innerAt = [&](u32 k) {
            return Vector3{ClampTo(rim[k][0], shape.xL, shape.xR), ClampTo(rim[k][1], shape.yB, shape.yT), 0.0f};
        };
        auto outerAt = [&](u32 k) {
            const f32 angle = minAngle + f32(k) * step;
            return Vector3{ClampTo(cx + ox * std::cos(angle), bxL, bxR), ClampTo(cy + oy * std::sin(angle), byB, byT),
                           0.0f};
        };
        const Vector3 order[6] = {innerAt(prev), outerAt(prev), outerAt(i), innerAt(prev), outerAt(i), innerAt(i)};
        for (const Vector3& p : order)
            vb.SetPosition(v++, p);
    }
    return DrawHelper2D(start, 198, kPrimitiveTriangles);
}

// Fade, interlace stencil, occlusion queries -------------------------------------------------------

bool GFXDevice::DrawFade(u32 color, f32 opacity)
{
    // A group that could not be opened means no fade, yet the caller still gets true. This method
    // opens and closes its own group, so it must not be called inside another one.
    if (!Begin2D(0, 1.0f))
        return true;
    u32 faded = 0;
    // The channels are halved because fixed-function drawing doubles them again: 255 becomes 127
    // and is shown as 254. The low byte of color is ignored, as opacity supplies the alpha.
    for (u32 shift = 8; shift < 32; shift += 8)
        faded |= (((color >> shift) & 0xFF) / 2) << shift;
    // Opacity is held to 0 to 1 so the product fits in a byte; 0.5 gives 127. At 1 the alpha is
    // 255, and SetupShape2D draws the rectangle without blending.
    const f32 a = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    faded |= static_cast<u32>(a * 255.0f) & 0xFF;
    DrawRectangle({-1.0f, -1.0f}, {1.0f, 1.0f}, true, faded, 0, nullptr, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                  0.0f, 1.0f, 1.0f, true, 4);
    End2D();
    return true;
}

bool GFXDevice::BuildInterlaceStencil(bool rows)
{
    // Marks every other row or column in the stencil buffer of the current render target. It
    // resets the context, replaces the bound buffers and leaves bIn2DGroup at 0, so it must not
    // run between Begin2D and End2D.
    GFXDeviceContext* context = GetCurrentContext();
    if (pCurrentRenderTarget == nullptr || context == nullptr || !ReserveHelperBuffer(kHelper2D, 4096))
        return false;
    context->Reset();
    SetupViewport();
    inputs.mWorld.SetIdentity();
    inputs.mView.SetIdentity();
    const f32 width = f32(iPixelViewportWidth), height = f32(iPixelViewportHeight);
    // Here one unit is one pixel, unlike the -1 to 1 space of the 2D group, so line positions can
    // be given as row or column numbers.
    inputs.mProjection.SetOrthographic({0.0f, 0.0f}, {width, height}, false, -1.0f, 1.0f);
    SetupMatrices();
    ReleaseAndClear(inputs.pIndexBuffer);
    ReleaseAndClear(inputs.pColorBuffer);
    ReleaseAndClear(inputs.pTangentBuffer);
    GFXVertexBuffer* helper = GetHelperBuffer(kHelper2D);
    helper->AddRef();
    ReleaseAndClear(inputs.pVertexBuffer);
    inputs.pVertexBuffer = helper;
    SetupVertexStreams();
    C& c = *context;
    // Colour and depth stay untouched; only the stencil is written.
    c.SetState(&S::iColorWriteMask, 0u, C::kDirtyColorWriteMask);
    c.SetState(&S::bDepthTestEnabled, 0u, C::kDirtyDepthTestEnabled);
    c.SetState(&S::bDepthWriteEnabled, 0u, C::kDirtyDepthWriteEnabled);
    c.SetState(&S::bStencilEnabled, 1u, C::kDirtyStencilEnabled);
    c.SetState(&S::iStencilWriteMask, 0xFFFFFFFFu, C::kDirtyStencilWriteMask);
    // The test never passes, so each fragment takes the fail operation, which inverts the stored
    // value. Pixels under a line flip from 0 to all ones, and drawing the same lines again would
    // flip them back.
    c.SetState(&S::iStencilFunc, u32(C::kCompareNever), C::kDirtyStencilFunc);
    c.SetState(&S::iStencilRef, 1u, C::kDirtyStencilRef);
    c.SetState(&S::iStencilMask, 1u, C::kDirtyStencilMask);
    c.SetState(&S::iStencilFailOp, u32(C::kStencilInvert), C::kDirtyStencilFailOp);
    c.SetState(&S::iStencilDepthFailOp, u32(C::kStencilKeep), C::kDirtyStencilDepthFailOp);
    c.SetState(&S::iStencilPassOp, u32(C::kStencilKeep), C::kDirtyStencilPassOp);
    if (!caps.bFixedFunction && !UseSpecialProgram(9, 43))
        return false;
    const u32 lines = rows ? iPixelViewportHeight : iPixelViewportWidth;
    // There are lines / 2 lines of two vertices each, so an odd size is rounded down: 1,080 and
    // 1,081 rows both give 540 lines and 1,080 vertices.
    const u32 vertices = lines & ~1u;
    // Each line is two vertices: the buffer must hold as many as the viewport has lines, which
    // a large viewport can take beyond the group's usual 4,096.
    if (vertices > 0 && !ReserveHelperBuffer(kHelper2D, vertices))
        return false;
    HelperBuffer& ring = internal.aHelperBuffers[kHelper2D];
    // Same append-or-restart rule as in LockHelper2D, with the lock's last argument following
    // start.
    const u32 start = u64(ring.iEnd) + vertices < ring.pBuffer->GetVertexCount() ? ring.iEnd : 0;
    // With fewer than two rows or columns there is nothing to draw; the clean-up below still runs
    // and the result is true.
    if (lines > 1 && ring.pBuffer->Lock(GFXVertexBuffer::kLockWrite, start, vertices, start != 0 ? 2 : 1)) {
        for (u32 i = 0; i < lines / 2; ++i) {
            const f32 at = f32(2 * i);
            ring.pBuffer->SetPosition(start + 2 * i, rows ? Vector3{0.0f, at, 0.0f} : Vector3{at, 0.0f, 0.0f});
            ring.pBuffer->SetPosition(start + 2 * i + 1, rows ? Vector3{width, at, 0.0f} : Vector3{at, height, 0.0f});
        }
        ring.pBuffer->Unlock();
        ring.iFirst = start;
        ring.iEnd = start + vertices;
        iPrimitiveType = kPrimitiveLines;
        // The flag is raised for this one draw because Begin2D was not used, and cleared straight
        // afterwards.
        bIn2DGroup = 1;
        DrawPrimitives();
        bIn2DGroup = 0;
    }
    ReleaseAndClear(inputs.pMaterial);
    ReleaseAndClear(inputs.pVertexBuffer);
    ReleaseAndClear(inputs.pColorBuffer);
    ReleaseAndClear(inputs.pIndexBuffer);
    EndDraw();
    return true;
}

bool GFXDevice::DrawOcclusionQueryGeometry(u32 query, void* object, void* slot)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (context == nullptr || query == 0)
        return false;
    // The query is attached only around this one draw. The draw's result is kept in a variable so
    // that the query is detached on failure as well; otherwise later draws would go on carrying
    // it.
    context->SetOcclusionQuery(query, object, slot);
    // Both world matrices are the identity, so the bound geometry is drawn at the coordinates it
    // is stored with, and any earlier transform is lost.
    inputs.mWorld.SetIdentity();
    inputs.mWorld2.SetIdentity();
    const bool drawn = DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f);
    context->ClearOcclusionQuery();
    return drawn;
}

} // namespace Corvane::EngineCore
