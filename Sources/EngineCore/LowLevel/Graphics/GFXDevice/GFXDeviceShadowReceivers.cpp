// GFXDevice: the shadow receiver pass. Receivers are drawn again over the finished scene with a
// special program that compares their depth in light space with up to four shadow maps and
// darkens (multiplies) or brightens (adds to) the pixels in shadow.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevicePassSteps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

using C = GFXDeviceContext;
using S = GFXDeviceContext::State;
using T = GFXDeviceContext::Stage;

constexpr u32 kTexCoordGenerated = 36;
constexpr u32 kUnlitLightSlot = 15;

using GFXDevicePass::Bind;
using GFXDevicePass::FC;
using GFXDevicePass::Filter;
using GFXDevicePass::Wrap;

// A shadow map on its stage, clamped and read without filtering.
void ShadowMapSampler(C& c, u32 stage, const GFXTexture* map)
{
    Bind(c, stage, map);
    Wrap(c, stage, C::kWrapClamp2, C::kWrapClamp2);
    Filter(c, stage, C::kMinNoMipmap, C::kMagNearest);
}

void UnbindAbove(C& c, u32 stage)
{
    for (u32 s = stage + 1; s < C::kMaxStages; ++s)
        if (c.aStages[s].iTexture != 0)
            Bind(c, s, nullptr);
}

// How the registers of a receiver program are laid out.
enum class Layout { OneSingle, OnePoint, OnePCF4, OnePCF8, ManySingle, FourPCF4, FourPCF8 };

struct Choice {
    u32 fragment;
    u32 vertex;
    u32 skinnedBase;
    Layout layout;
};

} // namespace

void GFXDevice::SetShadowMap(u32 slot, GFXTexture* map, bool depthTexture)
{
    if (slot >= 4)
        return;
    if (map != nullptr)
        map->AddRef();
    if (oShadowInputs.apMaps[slot] != nullptr)
        oShadowInputs.apMaps[slot]->Release();
    oShadowInputs.apMaps[slot] = map;
    oShadowInputs.aMapIsDepth[slot] = map != nullptr && depthTexture ? 1 : 0;
}

void GFXDevice::ReleaseShadowMaps()
{
    for (u32 slot = 0; slot < 4; ++slot)
        SetShadowMap(slot, nullptr, false);
}

bool GFXDevice::BeginShadowReceiverPass(bool additive, const f32* clip)
{
    C* context = GetCurrentContext();
    if (context == nullptr)
        return true;
    C& c = *context;
    c.Reset();
    SetupViewport(clip, 1.0f);
    // The projection goes in as it is: this pass draws into the target the scene was drawn in.
    c.mProjection = inputs.mProjection;
    c.mView = inputs.mView;
    c.SetState(&S::iDepthBiasKind, 0x100u, C::kDirtyDepthBiasKind);
    c.SetState(&S::bDepthBiasEnabled, 1u, C::kDirtyDepthBiasEnabled);
    c.SetState(&S::fDepthBias, -1.0f, C::kDirtyDepthBias);
    c.SetState(&S::bCullEnabled, 1u, C::kDirtyCullEnabled);
    c.SetState(&S::bNormalizeEnabled, 0u, C::kDirtyNormalizeEnabled);
    c.SetState(&S::bLightingEnabled, 0u, C::kDirtyLightingEnabled);
    c.SetState(&S::bBlendEnabled, 1u, C::kDirtyBlendEnabled);
    c.SetState(&S::iBlendSrc, u32(additive ? C::kBlendOne : C::kBlendZero), C::kDirtyBlendSrc);
    c.SetState(&S::iBlendDst, u32(additive ? C::kBlendOne : C::kBlendSrcColor), C::kDirtyBlendDst);
    c.SetState(&S::bAlphaTestEnabled, 0u, C::kDirtyAlphaTestEnabled);
    c.SetState(&S::fAlphaRef, 0.0f, C::kDirtyAlphaRef);
    c.SetState(&S::bDepthWriteEnabled, 0u, C::kDirtyDepthWriteEnabled);
    c.SetState(&S::bFogEnabled, 1u, C::kDirtyFogEnabled);
    c.SetState(&S::iFogColor, inputs.iFogColor, C::kDirtyFogColor);
    c.SetState(&S::fFogDensity, inputs.fFogDensity, C::kDirtyFogDensity);
    c.SetState(&S::iShadeModel, u32(C::kShadeFlat), C::kDirtyShadeModel);
    c.SetState(&S::iColor, 0x000000FFu, 0u);
    for (u32 slot = 0; slot < 4 && oShadowInputs.apMaps[slot] != nullptr; ++slot) {
        if (oShadowInputs.aMapIsDepth[slot])
            SetupShadowDepthMapStage(slot, slot);
        else
            SetupShadowColorMapStage(slot, slot);
    }
    bShadowReceiverPassActive = 1;
    return true;
}

void GFXDevice::SetupShadowDepthMapStage(u32 slot, u32 stage)
{
    C* c = GetCurrentContext();
    if (c == nullptr || slot >= 4 || stage >= C::kMaxStages)
        return;
    ShadowMapSampler(*c, stage, oShadowInputs.apMaps[slot]);
    c->SetStage(stage, &T::iMaxAnisotropy, 1u, C::kStageMaxAnisotropy);
    c->aStages[stage].iReserved = ~0u;
    // No back end here compares depth in the sampler: the program does.
    UnbindAbove(*c, stage);
}

void GFXDevice::SetupShadowColorMapStage(u32 slot, u32 stage)
{
    C* c = GetCurrentContext();
    if (c == nullptr || slot >= 4 || stage >= C::kMaxStages)
        return;
    ShadowMapSampler(*c, stage, oShadowInputs.apMaps[slot]);
    c->SetStage(stage, &T::iTexCoordSource, kTexCoordGenerated, C::kStageTexCoordSource);
    c->SetStage(stage, &T::iColorOp, u32(C::kOpReplace), C::kStageColorOp);
    c->SetStage(stage, &T::iColorArg0, u32(C::kSourceTexture), C::kStageColorArg0);
    c->SetStage(stage, &T::iAlphaOp, u32(C::kOpReplace), C::kStageAlphaOp);
    c->SetStage(stage, &T::iAlphaArg0, u32(C::kSourcePrimary), C::kStageAlphaArg0);
    // Stages above the one just set lose what they held (those below are the other maps).
    UnbindAbove(*c, stage);
}

bool GFXDevice::DrawShadowReceiver(bool caster, const GFXLight* directional, const GFXLight* point, bool fade,
                                   f32 range, f32 bias)
{
    iLastReceiverProgram = iLastReceiverVertexProgram = 0;
    C* context = GetCurrentContext();
    if (context == nullptr)
        return true;
    C& c = *context;
    const ShadowReceiverInputs& in = oShadowInputs;
    c.mWorld = inputs.mWorld;
    u32 n = 0;
    for (; n < 4 && in.apMaps[n] != nullptr; ++n) {
        c.SetStage(n, &T::iTexCoordSource, kTexCoordGenerated, C::kStageTexCoordSource);
        T& stage = c.aStages[n];
        for (u32 i = 0; i < 16; ++i)
            stage.mTexGenPlanes[i] = in.aTextureMatrices[n].m[i];
        stage.mTextureMatrix = in.aTextureMatrices[n];
        stage.iStageDirty |= C::kStageTextureMatrix;
        aVertexFeatures[20 + n] = 3;
    }
    if (n == 0)
        return true;

    // A mirrored object (negative determinant) turns its faces inside out.
    const f32* m = inputs.mWorld.m;
    const f32 determinant = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                            m[2] * (m[4] * m[9] - m[5] * m[8]);
    c.SetState(&S::iCullFace, u32(determinant >= 0.0f ? C::kCullBack : C::kCullFront), C::kDirtyCullFace);

    // Whether the receiver is skinned, and with how many influences, is read from its own
    // vertices and palette: the flags of the draw before were reset with its programs.
    ComputeVertexFeatures();
    SetupVertexInputs();

    const bool depthMap = in.aMapIsDepth[0] != 0;
    const f32 width = f32(in.apMaps[0]->GetWidth());
    const f32 w = width > 0.0f ? 1.0f / width : 0.0f;
    const f32 K = in.fFilterRadius * w;
    const bool filtered = K > 1e-10f;
    const bool pointLight = point != nullptr && range > 0.0f;
    // The light term needs the light's direction: without a directional record (a point light
    // without range) the receiver is drawn without it rather than with a stale vector.
    const bool light = in.bLightTerm != 0 && (directional != nullptr || pointLight);
    const auto pick = [light](u32 without, u32 with) { return light ? with : without; };

    Choice choices[4];
    u32 count = 0;
    if (n == 4) {
        if (filtered && in.iFilterLevel == 8)
            choices[count++] = {pick(23, 34), pick(16, 17), pick(41, 45), Layout::FourPCF8};
        if (filtered && in.iFilterLevel >= 4)
            choices[count++] = {pick(22, 33), pick(16, 17), pick(41, 45), Layout::FourPCF4};
        choices[count++] = {pick(21, 32), pick(16, 17), pick(41, 45), Layout::ManySingle};
    } else if (n == 3) {
        choices[count++] = {pick(18, 29), pick(14, 15), pick(33, 37), Layout::ManySingle};
    } else if (n == 2) {
        choices[count++] = {pick(15, 26), pick(12, 13), pick(25, 29), Layout::ManySingle};
    } else {
        const u32 v = pick(10, 11), vs = pick(17, 21);
        if (directional != nullptr && filtered && in.iFilterLevel == 8) {
            const u32 h = fade ? (depthMap ? pick(48, 50) : pick(70, 72)) : (depthMap ? pick(84, 86) : pick(90, 92));
            choices[count++] = {h, v, vs, Layout::OnePCF8};
        }
        if (directional != nullptr && filtered && in.iFilterLevel >= 4) {
            const u32 h = fade ? (depthMap ? pick(47, 49) : pick(69, 71)) : (depthMap ? pick(83, 85) : pick(89, 91));
            choices[count++] = {h, v, vs, Layout::OnePCF4};
        }
        if (pointLight)
            choices[count++] = {pick(14, 25), v, vs, Layout::OnePoint};
        const u32 h = fade ? (depthMap ? pick(13, 24) : pick(67, 68)) : (depthMap ? pick(81, 82) : pick(87, 88));
        choices[count++] = {h, v, vs, Layout::OneSingle};
    }

    const Choice* chosen = nullptr;
    if (!caster && caps.bFragmentProgramSupport)
        for (u32 i = 0; i < count && chosen == nullptr; ++i)
            if (CreateSpecialFragmentProgram(choices[i].fragment))
                chosen = &choices[i];
    // Without a receiver program the stale program of the context would draw: skip the draw.
    if (chosen == nullptr) {
        ResetPrograms();
        return true;
    }
    const u32 influences = aVertexFeatures[0] >= 1 && aVertexFeatures[0] <= 4 ? aVertexFeatures[0] : 1;
    const u64 vertex = bSkinning ? u64(chosen->skinnedBase) + influences : chosen->vertex;

    const f32 J = 1.0f / std::max(0.001f, in.fFadeEnd - in.fFadeStart);
    const bool gles2Class = iDriverType == 3 || iDriverType == 4 || iDriverType == 5 || iDriverType == 8 ||
                            iDriverType == 9;
    const f32 k = gles2Class ? K : 1.0f, mm = gles2Class ? -K : -1.0f, l = gles2Class ? 2.0f * K : 2.0f;
    const u32 color = in.iShadowColor;
    FC(c, 0, f32(color >> 24) / 255.0f, f32((color >> 16) & 0xFF) / 255.0f, f32((color >> 8) & 0xFF) / 255.0f, 1.0f);
    // Every layout fills the registers from 1 up: the cascade splits when there are several
    // maps, the fade, then its own; the light's direction follows in the next free register
    // (the point layout has none).
    const Layout layout = chosen->layout;
    const bool many = layout == Layout::ManySingle || layout == Layout::FourPCF4 || layout == Layout::FourPCF8;
    u32 next = 1;
    if (many)
        FC(c, next++, in.aSplits[0], in.aSplits[1], in.aSplits[2], in.aSplits[3]);
    FC(c, next++, in.fFadeStart, J, 0.0f, bias);
    switch (layout) {
    case Layout::OneSingle:
    case Layout::ManySingle:
        FC(c, next++, 1.0f, many ? 0.0f : 0.001f, 0.1f, -0.5f);
        break;
    case Layout::OnePoint:
        FC(c, next++, point->x, point->y, point->z, range);
        FC(c, next++, 1.0f, 0.00005f, 0.1f, -0.5f);
        break;
    case Layout::OnePCF4:
    case Layout::OnePCF8:
    case Layout::FourPCF4:
    case Layout::FourPCF8:
        FC(c, next++, K, 2.0f, -1.0f, w);
        FC(c, next++, k, k, 0.0f, 0.0f);
        FC(c, next++, mm, k, 0.0f, 0.0f);
        if (layout == Layout::OnePCF8 || layout == Layout::FourPCF8) {
            FC(c, next++, l, 0.0f, 0.0f, 0.0f);
            FC(c, next++, 0.0f, l, 0.0f, 0.0f);
        }
        break;
    }
    const u32 lightRegister = layout == Layout::OnePoint ? 0 : next;
    if (light && directional != nullptr && lightRegister != 0)
        c.SetConstant(2, lightRegister, kUnlitLightSlot, -directional->x, -directional->y, -directional->z, 0.0f);

    if (!CreateSpecialVertexProgram(vertex) || !UseSpecialProgram(vertex, chosen->fragment)) {
        ResetPrograms();
        return true;
    }
    iLastReceiverProgram = chosen->fragment;
    iLastReceiverVertexProgram = vertex;
    DrawPrimitives();
    ResetPrograms();
    return true;
}

bool GFXDevice::EndShadowReceiverPass()
{
    bShadowReceiverPassActive = 0;
    return true;
}

} // namespace Corvane::EngineCore
