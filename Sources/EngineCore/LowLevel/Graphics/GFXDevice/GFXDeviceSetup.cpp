// GFXDevice: the draw inputs turned into the desired state of the current context before each
// draw: matrices, raster states, culling, blending with alpha test and depth, fog, the
// fixed-function material colours and the lights of the pass.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDraw.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Corvane::EngineCore {

using namespace GFXDeviceDraw;
using Context = GFXDeviceContext;
using S = GFXDeviceContext::State;

namespace {

// SetA leaves SetState its default fourth argument, SetB passes true. Emissive, ambient, diffuse,
// specular, shininess and the slope-scale flag go through SetB wherever this file sets them, so a
// new write of one of these belongs on SetB too.
void SetA(Context& c, u32 S::*field, u32 value, u32 bit) { c.SetState(field, value, bit); }
void SetB(Context& c, u32 S::*field, u32 value, u32 bit) { c.SetState(field, value, bit, true); }

// e + a * ambient / 255 per channel, each product truncated and capped.
u32 AddAmbient(u32 emissive, u32 ambient, u32 sceneAmbient)
{
    // The low byte is summed like the colour bytes. With emissive 200, ambient 128 and scene
    // ambient 128, the product is 64.25, cut to 64, and the sum 264 is held at 255; without that
    // cap the carry would spill into the neighbouring channel.
    u32 result = 0;
    for (u32 i = 0; i < 4; ++i) {
        f32 product = static_cast<f32>(Channel(ambient, i)) * static_cast<f32>(Channel(sceneAmbient, i)) / 255.0f;
        i32 p = static_cast<i32>(product);
        p = p < 0 ? 0 : (p > 255 ? 255 : p);
        u32 sum = Channel(emissive, i) + static_cast<u32>(p);
        sum = sum > 255 ? 255 : sum;
        result |= sum << (24 - 8 * i);
    }
    return result;
}

// Doubles the upper three bytes and keeps the low one. From 128 up a channel saturates, so
// 0x4080C0FF becomes 0x80FFFFFF.
u32 DoubleRGB(u32 color)
{
    u32 result = color & 0xFF;
    for (u32 i = 0; i < 3; ++i) {
        const u32 c = Channel(color, i);
        result |= (c >= 128 ? 255 : c * 2) << (24 - 8 * i);
    }
    return result;
}

} // namespace

// SetupBlending has to run before SetupMaterialColors, which reads the effective diffuse and
// specular colours computed there. Without a current context each step returns true and changes
// nothing, so the result does not tell whether a state was set.
bool GFXDevice::SetupContextStates()
{
    SetupMatrices();
    SetupRasterStates();
    SetupCulling();
    SetupBlending();
    SetupFog();
    SetupMaterialColors();
    SetupLights();
    return true;
}

bool GFXDevice::SetupMatrices()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    c->mProjection = inputs.mProjection;
    // With a projection whose only non-zero entry of these three is m[5], this mirrors the picture
    // vertically. Mirroring also reverses the winding of the triangles, and SetupCulling makes up
    // for it by negating its determinant under the same flag; the two must stay in step.
    if (bTargetFlipped) {
        c->mProjection.m[4] = -c->mProjection.m[4];
        c->mProjection.m[5] = -c->mProjection.m[5];
        c->mProjection.m[6] = -c->mProjection.m[6];
    }
    c->mView = inputs.mView;
    c->mWorld = inputs.mWorld;
    return true;
}

bool GFXDevice::SetupRasterStates()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    c->SetState(&S::fLineWidth, fLineWidth, Context::kDirtyLineWidth);
    // The overlay pass enables the bias even when its value is zero; other passes need a magnitude
    // of at least 1e-6.
    const bool use = bOverlayPass || std::fabs(fDepthBias) >= 1e-6f;
    SetA(*c, &S::iDepthBiasKind, bOverlayPass ? 0x200u : 0x100u, Context::kDirtyDepthBiasKind);
    SetA(*c, &S::bDepthBiasEnabled, use ? 1u : 0u, Context::kDirtyDepthBiasEnabled);
    if (use) {
        SetB(*c, &S::bSlopeScaleDepthBias, bUseSlopeScaleDepthBias, Context::kDirtySlopeScaleDepthBias);
        c->SetState(&S::fDepthBias, fDepthBias, Context::kDirtyDepthBias);
    } else {
        // Stores zero so that the bias of an earlier draw does not linger in the state. The
        // slope-scale flag keeps its last value while the bias is off.
        c->SetState(&S::fDepthBias, 0.0f, Context::kDirtyDepthBias);
    }
    return true;
}

bool GFXDevice::SetupCulling()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const GFXMaterial* material = inputs.pMaterial;
    // Material flag 0x80 turns culling off, but inverted culling overrides it: then one side is
    // still dropped.
    const bool twoSided = material != nullptr && (material->iFlags & 0x80) != 0 && !bInvertCulling;
    SetA(*c, &S::bCullEnabled, twoSided ? 0u : 1u, Context::kDirtyCullEnabled);
    const f32* m = inputs.mWorld.m;
    // Determinant of the upper 3x3 part of the world matrix; a negative one means the object is
    // mirrored and its winding reversed. Each further reversal toggles the culled side: a scale of
    // (-1, 1, 1) gives -1 and culls front faces, while on a flipped target the sign turns back and
    // back faces are culled.
    f32 d = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
            m[2] * (m[4] * m[9] - m[5] * m[8]);
    if (bTargetFlipped)
        d = -d;
    bool back = d >= 0.0f;
    if (bInvertCulling)
        back = !back;
    SetA(*c, &S::iCullFace, back ? u32(Context::kCullBack) : u32(Context::kCullFront), Context::kDirtyCullFace);
    bWorldScaled = std::fabs(d - 1.0f) >= 1e-6f ? 1 : 0;
    // Normals need normalising again only when fixed-function lighting works with a scaled world
    // matrix. A uniform scale of 2 gives a determinant of 8 and counts as scaled. The GLES driver
    // type also wants a non-zero DirectionalAndPointCount.
    u32 normalize = 0;
    if (!bUseVertexPrograms && bWorldScaled)
        normalize = iDriverType == kDriverTypeGLES ? (DirectionalAndPointCount(*this) != 0 ? 1 : 0) : 1;
    SetA(*c, &S::bNormalizeEnabled, normalize, Context::kDirtyNormalizeEnabled);
    return true;
}

bool GFXDevice::SetupBlending()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const GFXMaterial* material = inputs.pMaterial;
    // Without a material the draw is opaque and follows the device's own depth switches. This path
    // leaves the effective colours untouched, which works because SetupMaterialColors does not
    // read them without a material.
    if (material == nullptr) {
        bTranslucent = 0;
        fOpacity = 1.0f;
        SetA(*c, &S::bBlendEnabled, 0, Context::kDirtyBlendEnabled);
        SetA(*c, &S::bAlphaTestEnabled, 0, Context::kDirtyAlphaTestEnabled);
        SetA(*c, &S::bDepthWriteEnabled, bDepthWrite, Context::kDirtyDepthWriteEnabled);
        SetA(*c, &S::bDepthTestEnabled, bDepthTest, Context::kDirtyDepthTestEnabled);
        SetA(*c, &S::iDepthFunc, Context::kCompareLessEqual, Context::kDirtyDepthFunc);
        return true;
    }
    const bool test = bDepthTest && (material->iFlags2 & 0x100) != 0;
    const bool write = bDepthWrite && (material->iFlags & 0x20) != 0 && !bAdditivePass;
    // OpenGL writes depth only while the depth test is enabled. A material that writes without
    // testing therefore gets the test switched on with a comparison that always passes: test false
    // and write true gives enabled with kCompareAlways.
    SetA(*c, &S::bDepthTestEnabled, test || write ? 1u : 0u, Context::kDirtyDepthTestEnabled);
    SetA(*c, &S::bDepthWriteEnabled, write ? 1u : 0u, Context::kDirtyDepthWriteEnabled);
    SetA(*c, &S::iDepthFunc, write && !test ? u32(Context::kCompareAlways) : u32(Context::kCompareLessEqual),
         Context::kDirtyDepthFunc);

    // Computed ahead of the return for disallowed blending, because SetupMaterialColors and the
    // programmable constants need these colours whether or not the draw blends.
    iEffectiveDiffuse = BlendColor(material->iDiffuse, inputs.iDiffuseOverride);
    iEffectiveSpecular = BlendColor(material->iSpecular, inputs.iSpecularOverride);
    iEffectiveFresnel = BlendColorFactor(material->iFresnel, inputs.iFresnelOverride, inputs.fFresnelOverrideFactor);

    if (!bBlendingAllowed) {
        SetA(*c, &S::bBlendEnabled, 0, Context::kDirtyBlendEnabled);
        SetA(*c, &S::bAlphaTestEnabled, 0, Context::kDirtyAlphaTestEnabled);
        return true;
    }
    // Bits 28 and 29 of the flags. Mode 0 lets the alpha of the first effect map act as opacity,
    // mode 1 makes it a cut-out, and 2 and 3 select neither here.
    const u32 alphaMode = (material->iFlags >> 28) & 3;
    bool mapHasAlpha = false;
    if (GFXTexture* map0 = EffectMap0TextureForAlpha(*this, *material))
        mapHasAlpha = FormatHasAlpha(map0->GetFormat());
    bMap0AlphaIsOpacity = mapHasAlpha && alphaMode == 0 ? 1 : 0;

    fOpacity = fOpacityScale *
               Blend(material->iOpacity * kByteScale, inputs.fOpacityOverride, inputs.fOpacityOverrideFactor);
    const u8 mode = material->iTextureCombineMode;
    // Any one of these makes the draw blend: opacity below 1, map alpha used as opacity, either
    // material flag, or combine modes 8 and 11.
    bTranslucent = fOpacity < 1.0f || bMap0AlphaIsOpacity || (material->iFlags & 0x40000000u) != 0 ||
                           (material->iFlags2 & 0x20) != 0 || mode == 8 || mode == 11
                       ? 1
                       : 0;
    f32 threshold = material->iOpacityThreshold * kByteScale;
    if (inputs.fAlphaThresholdOverrideFactor > 0.0f)
        threshold = Blend(threshold, inputs.fAlphaThresholdOverride, inputs.fAlphaThresholdOverrideFactor);
    const bool thresholdOn = (material->iFlags2 & 0x80) != 0;
    const bool additiveMaterial = (material->iFlags & 0x40) != 0;
    u32 blend = 0, source = 0, destination = 0, alphaTest = 0;
    f32 reference = 0.0f;
    if (bTranslucent || bAdditivePass) {
        blend = 1;
        source = Context::kBlendSrcAlpha;
        destination = additiveMaterial || bAdditivePass ? u32(Context::kBlendOne) : u32(Context::kBlendInvSrcAlpha);
        // The comparison is strictly greater, so a threshold of zero still drops pixels with alpha
        // 0. That matters when depth is written, as invisible pixels would otherwise hide what is
        // drawn behind them later; without depth writes a zero threshold is not worth a test.
        if (thresholdOn && (threshold >= 1e-6f || write)) {
            alphaTest = 1;
            reference = threshold;
        }
    } else if (additiveMaterial) {
        // An opaque additive material adds its full colour, without weighting by source alpha.
        blend = 1;
        source = destination = Context::kBlendOne;
    } else if (alphaMode == 1 && mapHasAlpha) {
        // Cut-out: pixels are kept or dropped by map alpha, and without a threshold only alpha 0
        // is dropped. Devices with neither fragment programs nor bAlphaTestCutouts blend by alpha
        // as well.
        alphaTest = 1;
        reference = thresholdOn ? threshold : 0.0f;
        if (!caps.bFragmentProgramSupport && !caps.bAlphaTestCutouts) {
            blend = 1;
            source = Context::kBlendSrcAlpha;
            destination = Context::kBlendInvSrcAlpha;
        }
    }
    SetA(*c, &S::bBlendEnabled, blend, Context::kDirtyBlendEnabled);
    // The factors have no effect while blending is off, so they are left alone then; the alpha
    // function and reference below follow the same rule.
    if (blend) {
        SetA(*c, &S::iBlendSrc, source, Context::kDirtyBlendSrc);
        SetA(*c, &S::iBlendDst, destination, Context::kDirtyBlendDst);
    }
    SetA(*c, &S::bAlphaTestEnabled, alphaTest, Context::kDirtyAlphaTestEnabled);
    if (alphaTest) {
        SetA(*c, &S::iAlphaFunc, Context::kCompareGreater, Context::kDirtyAlphaFunc);
        c->SetState(&S::fAlphaRef, reference, Context::kDirtyAlphaRef);
    }
    return true;
}

bool GFXDevice::SetupFog()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    // Any fog kind other than 0 needs vertex programs; without them such fog is switched off.
    const bool on = inputs.bFogOn && inputs.fFogDensity > 0.0f && (inputs.aFogKinds[0] == 0 || bUseVertexPrograms);
    SetA(*c, &S::bFogEnabled, on ? 1u : 0u, Context::kDirtyFogEnabled);
    if (on) {
        c->SetState(&S::fFogDensity, inputs.fFogDensity, Context::kDirtyFogDensity);
        // An additive pass fogs towards black, so distant light fades to nothing. With the real
        // fog colour each additive pass would add the fog to the picture again.
        SetA(*c, &S::iFogColor, bAdditivePass ? 0x000000FFu : inputs.iFogColor, Context::kDirtyFogColor);
    }
    return true;
}

bool GFXDevice::SetupMaterialColors()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const bool lit = LightCount(*this) != 0;
    const GFXMaterial* material = inputs.pMaterial;
    if (material == nullptr) {
        // Unlit geometry without a material is drawn flat in mid grey; lit geometry gets a white
        // diffuse and specular with black emissive and ambient.
        if (!lit) {
            SetA(*c, &S::iColor, 0x808080FFu, 0);
        } else {
            SetB(*c, &S::iEmissive, 0x000000FFu, Context::kDirtyEmissive);
            SetB(*c, &S::iAmbient, 0x000000FFu, 0);
            SetB(*c, &S::iDiffuse, 0xFFFFFFFFu, 0);
            SetB(*c, &S::iSpecular, 0xFFFFFFFFu, Context::kDirtySpecular);
            SetB(*c, &S::iShininess, 1, Context::kDirtyShininess);
        }
        SetA(*c, &S::iShadeModel, lit ? u32(Context::kShadeSmooth) : u32(Context::kShadeFlat), Context::kDirtyShadeModel);
        return true;
    }
    u32 emissive = BlendColor(material->iEmissive, inputs.iEmissiveOverride);
    u32 ambient = BlendColor(material->iAmbient, inputs.iAmbientOverride);
    if ((material->iFlags & 0x800) != 0) {
        const u8 mode = material->iStaticLightingMode;
        const bool colors = inputs.pColorBuffer != nullptr && (mode == 1 || mode == 2);
        const bool lightmap = mode == 3 && inputs.pLightMapUVBuffer != nullptr && inputs.pLightMapTexture != nullptr;
        // When vertex colours or a complete lightmap supply the static lighting, the constant
        // emissive and ambient parts are dropped so they do not come on top of it. Mode 3 needs
        // both the UV buffer and the texture; if one is absent the constants stay.
        if (colors || lightmap)
            emissive = ambient = 0;
    }
    u32 sum = AddAmbient(emissive, ambient, inputs.iAmbientColor);
    // The combiners normally double the colour with a modulate-2x operation. When no combine
    // stage, 2x mode or fragment program can do that, the input colours are doubled here instead,
    // saturating at 255.
    const bool doubled = !caps.bCombineStages && !caps.bModulate2x && !caps.bFragmentProgramSupport;
    if (doubled)
        sum = DoubleRGB(sum);
    SetB(*c, &S::iEmissive, sum, Context::kDirtyEmissive);
    if (lit) {
        const u32 diffuse = doubled ? DoubleRGB(iEffectiveDiffuse) : iEffectiveDiffuse;
        // Ambient is already folded into the emissive sum, so it goes in as zero to avoid counting
        // it twice.
        SetB(*c, &S::iAmbient, 0, 0);
        SetB(*c, &S::iDiffuse, diffuse, 0);
        SetB(*c, &S::iSpecular, iEffectiveSpecular, Context::kDirtySpecular);
        const f32 shininess = Blend(material->iShininess * kByteScale, inputs.fShininessOverride,
                                    inputs.fShininessOverrideFactor);
        // Truncated and held at 1 or more: a shininess of 0.5 gives 64, and 0.005 gives 0.64,
        // which is cut to 0 and raised to 1.
        const i32 exponent = static_cast<i32>(128.0f * shininess);
        SetB(*c, &S::iShininess, exponent > 1 ? u32(exponent) : 1u, Context::kDirtyShininess);
        SetA(*c, &S::iColor, diffuse, 0);
    } else {
        SetA(*c, &S::iColor, sum, 0);
    }
    SetA(*c, &S::iShadeModel, Context::kShadeSmooth, Context::kDirtyShadeModel);
    return true;
}

bool GFXDevice::SetupLights()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const GFXMaterial* material = inputs.pMaterial;
    const bool perPixel = bUseFragmentPrograms && material != nullptr && (material->iFlags & 0x80000) != 0 &&
                          bPerPixelLighting;
    // Per-pixel lighting takes its lights from the constants set in SetupProgrammableMaterial, so
    // fixed-function lighting is off. The light lists of the context are left as they were on this
    // path.
    if (LightCount(*this) == 0 || perPixel) {
        SetA(*c, &S::bLightingEnabled, 0, Context::kDirtyLightingEnabled);
        return true;
    }
    SetA(*c, &S::bLightingEnabled, 1, Context::kDirtyLightingEnabled);
    c->aDirLights.RemoveAll(false, true);
    c->aPntLights.RemoveAll(false, true);
    const bool fixedFunction = iDriverType == kDriverTypeGLES;
    const Matrix44& inverseWorld = inputs.mWorld2;
    // List 6 holds directional lights, whose x, y, z are a direction; lists 7 and 8 hold point
    // lights, whose x, y, z are a position. For the GLES driver type both go through mWorld2,
    // treated here as the inverse world matrix, to reach object space. The direction is also
    // negated so that it points towards the light. Other driver types receive the values as
    // stored.
    for (const GFXLight* light : inputs.aLights[6]) {
        Vector3 direction{light->x, light->y, light->z};
        if (fixedFunction) {
            direction = inverseWorld.TransformVector(direction);
            direction = {-direction.x, -direction.y, -direction.z};
        }
        c->aDirLights.Add(Context::DirLight{light->iColor, direction.x, direction.y, direction.z});
    }
    for (u32 list = 7; list <= 8; ++list)
        for (const GFXLight* light : inputs.aLights[list]) {
            Vector3 position{light->x, light->y, light->z};
            if (fixedFunction)
                position = inverseWorld.TransformPoint(position);
            c->aPntLights.Add(Context::PntLight{light->iColor, position.x, position.y, position.z, light->fInvRange});
        }
    return true;
}

} // namespace Corvane::EngineCore
