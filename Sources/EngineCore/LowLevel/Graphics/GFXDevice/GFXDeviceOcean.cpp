// GFXDevice: the ocean surface. With per-pixel shading the ocean's own programs blend the
// reflection and refraction maps by a fresnel term over the normal and foam maps; without it the
// mesh is drawn with the per-vertex colours the scene computed for it.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

using C = GFXDeviceContext;
using S = GFXDeviceContext::State;
using T = GFXDeviceContext::Stage;

constexpr u64 kOceanVertexProgram = 3;
constexpr u64 kOceanFragmentProgram = 38;
// The uniform slots the registers are bound to (the order of the programs' uniform tables).
constexpr u8 kTexGenSlot = 12;
constexpr u8 kVertexCustomSlot = 64;
constexpr u8 kFragmentCustomSlot = 5;
// Minification without mip levels, and linear between mip levels.
constexpr u32 kMinLinear = 26;
constexpr u32 kMinLinearMipmapLinear = 28;
constexpr u32 kMaxOceanAnisotropy = 16;

void VC(C& c, u32 n, f32 x, f32 y, f32 z, f32 w) { c.SetConstant(1, n, u8(kVertexCustomSlot + n - 8), x, y, z, w); }
void FC(C& c, u32 n, f32 x, f32 y, f32 z, f32 w) { c.SetConstant(2, n, u8(kFragmentCustomSlot + n), x, y, z, w); }

f32 Byte(u32 packed, u32 shift) { return f32((packed >> shift) & 0xFF) / 255.0f; }

void Stage(C& c, u32 stage, const GFXTexture* texture, u32 wrap, u32 minFilter, u32 anisotropy)
{
    T& s = c.aStages[stage];
    s.iTexture = texture->GetDeviceHandle();
    s.iTextureFlags = texture->GetTextureFlags();
    c.SetStage(stage, &T::iWrapU, wrap, C::kStageWrapU);
    c.SetStage(stage, &T::iWrapV, wrap, C::kStageWrapV);
    c.SetStage(stage, &T::iMinFilter, minFilter, C::kStageMinFilter);
    c.SetStage(stage, &T::iMagFilter, u32(C::kMagLinear), C::kStageMagFilter);
    c.SetStage(stage, &T::iMaxAnisotropy, anisotropy, C::kStageMaxAnisotropy);
    c.SetStage(stage, &T::iTexCoordSource, u32(C::kTexCoordVertex), C::kStageTexCoordSource);
    if (c.iStageCount < stage + 1)
        c.iStageCount = stage + 1;
}

u32 MipFilter(const GFXTexture* texture) { return texture->GetMipCount() >= 2 ? kMinLinearMipmapLinear : kMinLinear; }

} // namespace

u32 GFXDevice::SetupOceanStages(GFXTexture* reflection, GFXTexture* refraction, GFXTexture* normalMap,
                                GFXTexture* foamMap)
{
    C* c = GetCurrentContext();
    if (c == nullptr)
        return 0;
    const u32 anisotropy = caps.iMaxAnisotropy < kMaxOceanAnisotropy ? caps.iMaxAnisotropy : kMaxOceanAnisotropy;
    const u32 best = anisotropy > 1 ? anisotropy : 1;
    u32 stage = 0;
    if (normalMap != nullptr)
        Stage(*c, stage++, normalMap, C::kWrapRepeat, MipFilter(normalMap), best);
    GFXTexture* foam = foamMap != nullptr ? foamMap : internal.pWhiteTexture;
    if (foam != nullptr)
        Stage(*c, stage++, foam, C::kWrapRepeat, MipFilter(foam), 1);
    if (reflection != nullptr)
        Stage(*c, stage++, reflection, C::kWrapMirroredRepeat, kMinLinear, best);
    if (refraction != nullptr) {
        // No back end here makes rectangle textures: the refraction map always repeats mirrored.
        const bool rectangle = caps.bRectangleTextures && refraction->GetKind() == GFXTexture::kRenderTargetNoPixels;
        Stage(*c, stage++, refraction, rectangle ? u32(C::kWrapClamp) : u32(C::kWrapMirroredRepeat), kMinLinear,
              best);
    }
    for (u32 s = stage; s < C::kMaxStages; ++s)
        if (c->aStages[s].iTexture != 0) {
            c->aStages[s].iTexture = 0;
            c->aStages[s].iTextureFlags = 0;
        }
    return stage;
}

Matrix44 GFXDevice::ComputeOceanTexGen(bool flipY) const
{
    // Object, view, projection, then clip coordinates to texture coordinates, then the viewport.
    Matrix44 toTexture;
    toTexture.m[0] = 0.5f;
    toTexture.m[5] = flipY ? -0.5f : 0.5f;
    toTexture.m[12] = 0.5f;
    toTexture.m[13] = 0.5f;
    GFXRenderTarget::Viewport ratios;
    if (pCurrentRenderTarget != nullptr)
        ratios = pCurrentRenderTarget->GetViewport();
    Matrix44 viewport;
    viewport.m[0] = ratios.width;
    viewport.m[5] = ratios.height;
    viewport.m[12] = ratios.x;
    viewport.m[13] = ratios.y;
    const Matrix44 clip = Matrix44::Multiply(inputs.mProjection, Matrix44::Multiply(inputs.mView, inputs.mWorld));
    return Matrix44::Multiply(viewport, Matrix44::Multiply(toTexture, clip));
}

f32 GFXDevice::OceanAmplitudeScale(f32 amplitude)
{
    if (!(std::fabs(amplitude * 0.5f) >= 1e-6f))
        return 0.001f;
    const f32 scale = 2.0f / amplitude;
    return scale < 0.001f ? 0.001f : scale;
}

bool GFXDevice::DrawOcean(u32 underwaterFogColor, u32 surfaceColor, GFXTexture* reflection, GFXTexture* refraction,
                          GFXTexture* normalMap, f32 depthAttenuation, f32 nearClip, f32 farClip, f32 normalMapTiling,
                          f32 foamMapTiling, f32 wavesAmplitude, f32 reflectionNoiseScale, const f32 normalScroll[2],
                          GFXTexture* foamMap, const f32 foamScroll[2], f32 refractionNoiseScale, f32 fresnelPower,
                          f32 fresnelBias, f32 surfaceColorMaxDistance, bool shadowMode1)
{
    (void)underwaterFogColor;
    iOceanProgramsUsed = 0;
    C* context = GetCurrentContext();
    if (context == nullptr)
        return true;
    C& c = *context;
    c.Reset();
    iShadowMode = shadowMode1 ? 1 : 0;
    bAdditivePass = 0;
    fDepthBias = 0.0f;
    SetupViewport(nullptr, 1.0f);
    SetupContextStates();
    SetupVertexStreams();

    c.SetState(&S::bBlendEnabled, 0u, C::kDirtyBlendEnabled);
    c.SetState(&S::iBlendSrc, u32(C::kBlendSrcAlpha), C::kDirtyBlendSrc);
    c.SetState(&S::iBlendDst, u32(C::kBlendInvSrcAlpha), C::kDirtyBlendDst);
    c.SetState(&S::bDepthTestEnabled, 1u, C::kDirtyDepthTestEnabled);
    c.SetState(&S::bDepthWriteEnabled, 1u, C::kDirtyDepthWriteEnabled);
    c.SetState(&S::iDepthFunc, u32(C::kCompareLessEqual), C::kDirtyDepthFunc);
    c.SetState(&S::bCullEnabled, 0u, C::kDirtyCullEnabled);

    SetupOceanStages(reflection, refraction, normalMap, foamMap);

    const bool shaded = bUseVertexPrograms && bUseFragmentPrograms;
    const bool programs = shaded && CreateSpecialVertexProgram(kOceanVertexProgram) &&
                          CreateSpecialFragmentProgram(kOceanFragmentProgram) &&
                          (!bLinkedProgramCache || LinkSpecialProgram(kOceanVertexProgram, kOceanFragmentProgram)) &&
                          UseSpecialProgram(kOceanVertexProgram, kOceanFragmentProgram);
    if (programs) {
        iOceanProgramsUsed = 1;
        const Matrix44 reflect = ComputeOceanTexGen(true);
        const Matrix44 refract = ComputeOceanTexGen(false);
        // Transposed: register row i is column i of the product. Rows of both maps interleave
        // in the slots as the uniform table orders them (stage first, then row).
        for (u32 row = 0; row < 4; ++row) {
            c.SetConstant(1, row, u8(kTexGenSlot + 4 * row), reflect.m[row], reflect.m[4 + row], reflect.m[8 + row],
                          reflect.m[12 + row]);
            c.SetConstant(1, 4 + row, u8(kTexGenSlot + 4 * row + 1), refract.m[row], refract.m[4 + row],
                          refract.m[8 + row], refract.m[12 + row]);
        }
        const Matrix44& inverseView = inputs.mView2;
        const f32 w = inverseView.m[15] != 0.0f ? inverseView.m[15] : 1.0f;
        const Vector3 eye{inverseView.m[12] / w, inverseView.m[13] / w, inverseView.m[14] / w};
        VC(c, 8, eye.x, eye.y, eye.z, OceanAmplitudeScale(wavesAmplitude));
        VC(c, 9, normalMapTiling, foamMapTiling, 0.0f, 1.0f);
        VC(c, 10, -normalScroll[0], -normalScroll[1], 0.0f, 0.0f);
        VC(c, 11, -foamScroll[0], -foamScroll[1], 0.0f, 0.0f);
        VC(c, 12, inputs.aFogParams[0], inputs.aFogKinds[0] ? inputs.aFogParams[1] : 0.0f,
           inputs.aFogKinds[1] ? -inputs.aFogParams[2] : -99999.0f, inputs.aFogKinds[2] ? 1.0f : 0.0f);
        // The ocean's own translation, so that the program works in world space like the
        // camera position of the fragment registers.
        VC(c, 13, inputs.mWorld.m[12], inputs.mWorld.m[13], inputs.mWorld.m[14], 1.0f);

        FC(c, 0, eye.x, eye.y, eye.z, 1.0f);
        FC(c, 1, Byte(surfaceColor, 24), Byte(surfaceColor, 16), Byte(surfaceColor, 8),
           1.0f - Byte(surfaceColor, 0));
        FC(c, 2, fresnelPower, fresnelBias, surfaceColorMaxDistance, 1.0f);
        FC(c, 3, reflectionNoiseScale, refractionNoiseScale, 0.0f, 1.0f);
        const f32 n = nearClip, f = farClip;
        const f32 nf = n * f;
        FC(c, 4, n != 0.0f ? 1.0f / n : 0.0f, nf != 0.0f ? (n - f) / nf : 0.0f, f != n ? 1.0f / (f - n) : 0.0f,
           depthAttenuation > 1e-6f ? 1.0f / depthAttenuation : 9999.0f);
        const GFXMaterial* material = inputs.pMaterial;
        const bool fog = material != nullptr && (material->iFlags & GFXMaterial::kFlagFog) != 0;
        FC(c, 8, Byte(inputs.iFogColor, 24), Byte(inputs.iFogColor, 16), Byte(inputs.iFogColor, 8),
           fog ? inputs.fFogDensity * 1.442695f : 0.0f);
    } else {
        ResetPrograms();
        // Without the ocean programs the water is the reflection laid on through the screen
        // mapping below (turned over, as the programs turn their reflection coordinates), mixed
        // with the vertex colour by the vertex alpha (fresnel and distance). Normal and foam
        // maps need the programs: a foam map on screen coordinates would show as large still
        // squares that do not move with the water. Without a reflection the default texture
        // stands in, the vertex alpha then mixing towards white.
        GFXTexture* mirror = reflection != nullptr ? reflection : internal.pWhiteTexture;
        for (u32 s = 0; s < C::kMaxStages; ++s) {
            c.aStages[s].iTexture = 0;
            c.aStages[s].iTextureFlags = 0;
        }
        // Plain filtering: a device without texture-coordinate generation lays the map on by the
        // mesh's own coordinates, whose steep slopes towards the horizon make anisotropic
        // filtering cost many times the draw.
        if (mirror != nullptr)
            Stage(c, 0, mirror, C::kWrapMirroredRepeat, kMinLinear, 1);
        GFXMapModifier screen{};
        screen.iTexCoordMode = GFXMapModifier::kTexCoordScreen;
        SetupStageTexCoords(&screen, Vector2(0.0f, 1.0f), Vector2(1.0f, -1.0f), Vector3(0.0f, 0.0f, 0.0f), 0);
        c.SetStage(0, &T::iColorOp, u32(C::kOpInterpolate), C::kStageColorOp);
        c.SetStage(0, &T::iColorArg0, u32(C::kSourceTexture), C::kStageColorArg0);
        c.SetStage(0, &T::iColorArg1, u32(C::kSourcePrimary), C::kStageColorArg1);
        c.SetStage(0, &T::iColorArg2, u32(C::kSourcePrimary), C::kStageColorArg2);
        c.SetStage(0, &T::iAlphaOp, u32(C::kOpReplace), C::kStageAlphaOp);
        c.SetStage(0, &T::iAlphaArg0, u32(C::kSourcePrimary), C::kStageAlphaArg0);
        // The vertex alpha only weighs the mix: the sea stays opaque in the frame (and in its
        // screenshots), as the ocean programs write an alpha of 1.
        c.SetState(&S::iColorWriteMask, c.desired.iColorWriteMask & 7u, C::kDirtyColorWriteMask);
        // The programmable back end draws the vertex colours through a generic program.
        if (iDriverType == kDriverTypeGLES2) {
            ComputeVertexFeatures();
            ComputeFragmentFeatures();
            SelectPrograms();
        }
    }
    iPrimitiveType = 0;
    DrawPrimitives();
    ResetPrograms();
    return true;
}

} // namespace Corvane::EngineCore
