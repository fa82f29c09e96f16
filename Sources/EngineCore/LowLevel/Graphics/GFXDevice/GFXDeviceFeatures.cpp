// GFXDevice: the feature bytes each pass computes for its vertex and fragment stages, and the
// programmable back end's program for them.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDraw.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

using namespace GFXDeviceDraw;
using Context = GFXDeviceContext;

namespace {

// Turns the inputs of the current draw into two byte arrays, one for the vertex stage and one for
// the fragment stage, and packs them into the keys of a linked program. The vertex bytes come
// first, because the fragment pass reads aVertexFeatures[10] as well as bVertexColors, which
// SetupVertexStreams decides. SelectPrograms then copies both arrays into state structs, adds the
// eye position where the pair needs it and passes two keys to SelectLinkedProgram. It recomputes
// nothing, so both arrays must already describe the draw in hand.
constexpr u32 kMaxHardwareSkinMatrices = 18;

// Lights at the front of a point list (flag 0x200).
u8 LeadingFlagged(const Array<GFXDevice::GFXLight*>& list)
{
    // The count stops at the first light without the flag, so flagged lights have to stand at the
    // front of the list: flags set, set, clear, set give 2.
    u8 n = 0;
    while (n < list.GetCount() && (list[n]->iFlags & 0x200) != 0)
        ++n;
    return n;
}

bool HasColorAttribute(const GFXVertexBuffer* buffer)
{
    return buffer != nullptr && buffer->HasAttribute(GFXVertexBuffer::kColor);
}

} // namespace

// Besides the bytes, this decides between the two skinning paths: bSkinnedDraw says that the
// vertices carry weights, bSkinning that the vertex program applies them. SetupVertexInputs and
// SetupVertexStreams branch on that pair, so this has to run before them.
bool GFXDevice::ComputeVertexFeatures()
{
    u8* f = aVertexFeatures;
    // Only bytes 0 to 18 are cleared. Bytes 20 to 23 and 28 to 31 hold the coordinate kinds and
    // matrix switches of the texture stages, which SelectPrograms reads, and they must survive
    // this call.
    for (u32 i = 0; i <= 18; ++i)
        f[i] = 0;
    const GFXVertexBuffer* vertices = inputs.pVertexBuffer;
    const GFXMaterial* material = inputs.pMaterial;
    const u32 d = inputs.aLights[6].GetCount(), p = inputs.aLights[7].GetCount(), q = inputs.aLights[8].GetCount();
    const bool lights = d + p + q != 0;

    const bool weights = vertices != nullptr && vertices->HasAttribute(GFXVertexBuffer::kJointWeights);
    const u32 matrices = inputs.aSkinningMatrices.GetCount();
    bSkinnedDraw = weights ? 1 : 0;
    // Each matrix takes three uniform vectors, and 32 more are kept for other constants. With the
    // full 18 matrices the sum is 3 * 18 + 32 = 86, so the device must offer at least 87 vectors;
    // otherwise the draw falls back to skinning on the CPU.
    bSkinning = weights && bUseVertexPrograms && matrices <= kMaxHardwareSkinMatrices &&
                        3 * matrices + 32 < iMaxVertexUniformVectors
                    ? 1
                    : 0;
    f[0] = bSkinning ? vertices->GetJointsPerVertex() : 0;

    const u32 flags = material != nullptr ? material->iFlags : 0;
    const u32 flags2 = material != nullptr ? material->iFlags2 : 0;
    const u8 mode = material != nullptr ? material->iTextureCombineMode : 0;
    const u8 staticMode = material != nullptr ? material->iStaticLightingMode : 0;
    const bool perPixel = bUseFragmentPrograms && (flags & 0x80000) != 0 && bPerPixelLighting;
    f[8] = lights && perPixel ? 1 : 0;
    // The lights are evaluated in one stage only. When the fragment program does it, these counts
    // stay 0 here and ComputeFragmentFeatures reports the lights instead.
    if (lights && !perPixel) {
        f[1] = static_cast<u8>(d);
        f[2] = static_cast<u8>(p);
        f[3] = static_cast<u8>(q);
    }
    if (lights && !f[8]) {
        f[4] = LeadingFlagged(inputs.aLights[7]);
        f[5] = LeadingFlagged(inputs.aLights[8]);
    }
    const bool colorAttribute = HasColorAttribute(inputs.pColorBuffer);
    f[6] = (flags & 0x800) != 0 && (staticMode == 1 || staticMode == 2 || staticMode == 4 || staticMode == 5) &&
                   !bAdditivePass && !bClampIndexCount && colorAttribute
               ? 1
               : 0;
    f[7] = ((flags2 & 0x20) != 0 || mode == 3) && colorAttribute ? 1 : 0;
    const bool map1 = material != nullptr && Map1Used(*this, *material);
    const bool mode10Map1 = mode == 10 && map1;
    if (inputs.pTangentBuffer != nullptr) {
        const bool normalMap = inputs.apMapOverrides[2] != nullptr || (flags & 0x100004) != 0;
        // Mirrors the intensity formula of ComputeFragmentFeatures, k * override + (1 - k). For
        // factors from 0 to 1 the result is zero only with a factor of 1 and an override of 0, and
        // then lighting needs no tangent frame.
        const bool normalActive = normalMap && (inputs.fNormalIntensityOverrideFactor < 1.0f ||
                                                inputs.fNormalIntensityOverride > 0.0f);
        f[9] = mode10Map1 || (d + p != 0 && f[8] && normalActive) ? 1 : 0;
    }
    const bool lightmapMode = ((staticMode == 3 || staticMode == 6) && !bAdditivePass) || staticMode == 2 ||
                              staticMode == 5 || staticMode == 7;
    // ComputeFragmentFeatures builds on this byte for both of its lightmap switches, so a
    // condition added here also turns the lightmap off in the fragment program. Modes 3 and 6 drop
    // out in the additive pass, while 2, 5 and 7 stay.
    f[10] = (flags & 0x800) != 0 && !bClampIndexCount && lightmapMode && inputs.pLightMapTexture != nullptr &&
                    inputs.pLightMapUVBuffer != nullptr && caps.iMaxTextureUnits >= 2
                ? 1
                : 0;
    if (inputs.bFogOn && inputs.fFogDensity > 0.0f) {
        f[11] = inputs.aFogKinds[1];
        f[12] = inputs.aFogKinds[0];
        // The minimum applies only when distance and height fog are both active; with one kind
        // alone the byte stays 0.
        f[13] = f[11] && f[12] ? inputs.aFogKinds[2] : 0;
        // The fragment program fogs by the coordinate that the vertex program writes: fog
        // without a kind is fog by distance there, or the pair would not link.
        if (bUseVertexPrograms && f[11] == 0 && f[12] == 0)
            f[11] = 1;
    }
    f[14] = vertices != nullptr && vertices->HasAttribute(GFXVertexBuffer::kTexCoord1) ? 1 : 0;
    // A set aRenderPassBytes[2] suppresses the eye position here, yet SelectPrograms can still
    // switch it on for projected coordinates or for fragment stages that read it.
    if (mode10Map1 || bClampIndexCount || (f[8] && p != 0))
        f[15] = inputs.aRenderPassBytes[2] ? 0 : 1;
    if ((flags & 0x40000000u) != 0 || (Channel(material != nullptr ? material->iFresnel : 0, 3) != 0 && !bAdditivePass) ||
        (bClampIndexCount && inputs.bShadowPass) || inputs.aRenderPassBytes[0])
        f[16] = 1;
    else
        f[16] = inputs.aRenderPassBytes[1];
    // Specular is computed per vertex only while f[8] is 0. With per-pixel lighting it moves to
    // fragment byte 15.
    f[17] = d + p != 0 && HasColor(iEffectiveSpecular) && !f[8] ? 1 : 0;
    f[18] = inputs.aRenderPassBytes[2];
    return true;
}

// Needs the results of earlier steps: aVertexFeatures[10] for the lightmap, bVertexColors from the
// stream set-up and the alpha test state of the current context. It also leaves the blended
// intensities in fEffectIntensity and fNormalIntensity.
bool GFXDevice::ComputeFragmentFeatures()
{
    u8* f = aFragmentFeatures;
    for (u32 i = 0; i < 44; ++i)
        f[i] = 0;
    fEffectIntensity = 1.0f;
    fNormalIntensity = 1.0f;
    const GFXMaterial* material = inputs.pMaterial;
    // Without a material the fragment program outputs the vertex colour alone: the other bytes
    // stay 0 and both intensities stay 1.
    if (material == nullptr) {
        f[6] = 1;
        return true;
    }
    const u32 d = inputs.aLights[6].GetCount(), p = inputs.aLights[7].GetCount(), q = inputs.aLights[8].GetCount();
    const bool lights = d + p + q != 0;
    const u32 flags = material->iFlags, flags2 = material->iFlags2;
    const u32 units = caps.iMaxTextureUnits;
    const bool perPixel = bUseFragmentPrograms && (flags & 0x80000) != 0 && bPerPixelLighting;
    const bool diffuseLit = lights && HasColor(iEffectiveDiffuse);
    const bool specularLit = d + p != 0 && HasColor(iEffectiveSpecular);
    // Stricter than vertex byte 8, which asks only for lights and the per-pixel switch. If the
    // effective diffuse and specular both have no colour, the fragment stage gets no lights
    // although the vertex stage is set for per-pixel lighting.
    const bool pixel = (diffuseLit || specularLit) && perPixel;
    const bool specularMap =
        (inputs.apMapOverrides[3] != nullptr || (flags & 0x200008) != 0) && specularLit && pixel && units > 2;
    const bool normalMap =
        (inputs.apMapOverrides[2] != nullptr || (flags & 0x100004) != 0) && units > 2 && pixel && inputs.pTangentBuffer != nullptr;
    const bool map0 = Map0Used(*this, *material);
    const bool map1 = Map1Used(*this, *material);
    const u32 alphaMode = (flags >> 28) & 3;
    // In alpha mode 2 without fragment programs the intensity stays at 1, whatever the material or
    // the override asks for.
    if (map1 && (alphaMode != 2 || bUseFragmentPrograms)) {
        f32 b = material->fEffectParams[0];
        if (inputs.fEffectIntensityOverrideFactor > 0.0f)
            b = Blend(b, inputs.fEffectIntensityOverride, inputs.fEffectIntensityOverrideFactor);
        fEffectIntensity = b;
    }
    if (inputs.fNormalIntensityOverrideFactor > 0.0f) {
        const f32 k = inputs.fNormalIntensityOverrideFactor;
        // Blends from full strength towards the override: a factor of 0.5 with an override of 0.4
        // gives 0.2 + 0.5 = 0.7.
        fNormalIntensity = k * inputs.fNormalIntensityOverride + (1.0f - k);
    }
    if (pixel) {
        f[0] = static_cast<u8>(d);
        f[1] = static_cast<u8>(p);
        f[2] = static_cast<u8>(q);
        f[3] = LeadingFlagged(inputs.aLights[7]);
        f[4] = LeadingFlagged(inputs.aLights[8]);
    }
    if (map0) {
        u8 mode = material->iTextureCombineMode;
        // Modes 2 to 11 need the second map and fall back to mode 1 without it. The tests below
        // then see the reduced value, so mode 3 survives only with both a second map and vertex
        // colours.
        if (mode >= 2 && mode <= 11 && !map1)
            mode = 1;
        if (mode == 3 && !bVertexColors)
            mode = 1;
        if (mode == 7 && bAdditivePass)
            mode = 1;
        f[5] = mode;
    }
    f[6] = 1;
    // Tests the material's own combine mode, not the reduced one in f[5], so vertex alpha still
    // applies after mode 3 has fallen back to 1.
    f[7] = bVertexColors && ((flags2 & 0x20) != 0 || material->iTextureCombineMode == 3) ? 1 : 0;
    f[8] = inputs.bFogOn && inputs.fFogDensity > 0.0f ? 1 : 0;
    if (Context* c = GetCurrentContext())
        f[9] = c->desired.bAlphaTestEnabled ? 1 : 0;
    const bool lightmapStages = aVertexFeatures[10] && inputs.pLightMapTexture != nullptr &&
                                inputs.pLightMapUVBuffer != nullptr && units >= 2;
    const u8 staticMode = material->iStaticLightingMode;
    // The two lightmap bytes exclude each other: modes 3 and 6 add the lightmap, and modes 2, 5
    // and 7 modulate with it.
    f[13] = lightmapStages && (staticMode == 3 || staticMode == 6) && !bAdditivePass ? 1 : 0;
    f[40] = lightmapStages && (staticMode == 2 || staticMode == 5 || staticMode == 7) ? 1 : 0;
    // The specular map is the one given up when texture units run short. With all five maps wanted
    // and four units, needed is 5 and f[10] becomes 0, while the others keep their bytes.
    const u32 needed = (specularMap ? 1u : 0u) + (f[13] || f[40] ? 1u : 0u) + (map0 ? 1u : 0u) + (map1 ? 1u : 0u) +
                       (normalMap ? 1u : 0u);
    f[10] = specularMap && units >= needed ? 1 : 0;
    f[11] = normalMap && fNormalIntensity > 0.0f ? 1 : 0;
    // The format is examined only when the material's flags call for a normal map; one that comes
    // from the override alone leaves f[12] at 0.
    if (f[11] && (flags & 0x100004) != 0) {
        const GFXTexture* own = material->GetNormalMapTexture();
        f[12] = own != nullptr && FormatHasAlpha(own->GetFormat()) ? 1 : 0;
    }
    f[14] = pixel && (flags & 0x10) != 0 ? 1 : 0;
    f[15] = specularLit && pixel ? 1 : 0;
    f[16] = normalMap && (flags & 0x800000) != 0 ? 1 : 0;
    f[17] = specularMap && (flags & 0x1000000) != 0 ? 1 : 0;
    f[18] = map0 && alphaMode == 2 ? 1 : 0;
    f[19] = (flags & 0x40000000u) != 0 ? 1 : 0;
    f[20] = Channel(iEffectiveFresnel, 3) != 0 && !bAdditivePass ? 1 : 0;
    f[21] = (flags & 0x80000000u) != 0 ? 1 : 0;
    // Intensities of 0.99 and above count as full, so 0.995 selects the program without
    // attenuation.
    f[23] = fEffectIntensity < 0.99f ? 1 : 0;
    f[24] = fNormalIntensity < 0.99f ? 1 : 0;
    const GFXMapModifier* m0 = material->GetEffectMap0Modifiers();
    const GFXMapModifier* m1 = material->GetEffectMap1Modifiers();
    f[25] = map0 && m0 != nullptr && m0->iTexCoordMode == 5 ? 1 : 0;
    f[26] = map1 && m1 != nullptr && m1->iTexCoordMode == 5 ? 1 : 0;
    f[27] = material->IsEffectMap0FromRenderTarget() && caps.bPixelRenderMaps ? 1 : 0;
    f[28] = map0 && alphaMode == 3 ? 1 : 0;
    f[29] = inputs.aRenderPassBytes[0];
    f[30] = inputs.aRenderPassBytes[1];
    f[31] = inputs.aRenderPassBytes[2];
    return true;
}

// Coordinate kinds: the stage set-ups write 0 vertex coordinates, 1 second set, 2 planes on the
// position, 3 projected planes; the programmable keys read 0 none, 1 sphere map, 2 object linear,
// 3 eye linear. Vertex and second-set coordinates need no generation (0), planes are object
// linear (2) and the screen projection is eye linear (3), which also makes the vertex program
// write the eye position that it reads.
bool GFXDevice::SelectPrograms()
{
    const u8* v = aVertexFeatures;
    VertexProgramState vs{};
    vs.iSkinInfluences = v[0];
    vs.iDirectionalLights = v[1];
    vs.iPointLights = v[2];
    vs.iPointLightsNoNormal = v[3];
    vs.iSquaredPointLights = v[4];
    vs.iSquaredPointLightsNoNormal = v[5];
    vs.bColorToEmissive = v[6];
    vs.bVertexAlpha = v[7];
    vs.bPerPixelLighting = v[8];
    vs.bTangentFrame = v[9];
    vs.bLightmapCoordinates = v[10];
    vs.bDistanceFog = v[11] != 0;
    vs.bHeightFog = v[12] != 0;
    vs.bFogMinimum = v[13] != 0;
    vs.bSecondTexCoords = v[14];
    vs.bEyePosition = v[15];
    vs.bEyeNormal = v[16];
    vs.bSpecular = v[17];
    vs.bDepthOutput = v[18];
    static const u8 kTexGen[4] = {0, 0, 2, 3};
    for (u32 stage = 0; stage < 4; ++stage) {
        // Kinds of 4 and above count as plain vertex coordinates, which keeps the table lookup in
        // range. Kind 3, for example, becomes eye linear and so also turns on the eye position.
        vs.aTexGen[stage] = v[20 + stage] < 4 ? kTexGen[v[20 + stage]] : 0;
        vs.aTexMatrix[stage] = v[28 + stage];
        if (vs.aTexGen[stage] == 3)
            vs.bEyePosition = 1;
    }
    const u8* f = aFragmentFeatures;
    FragmentProgramState fs{};
    fs.iDirectionalLights = f[0];
    fs.iPointLights = f[1];
    fs.iPointLightsNoNormal = f[2];
    fs.iSquaredPointLights = f[3];
    fs.iSquaredPointLightsNoNormal = f[4];
    fs.iCombineMode = f[5];
    fs.bVertexColor = f[6];
    fs.bVertexAlpha = f[7];
    fs.bFog = f[8];
    fs.bAlphaTest = f[9];
    fs.bSpecularMap = f[10];
    fs.bNormalMap = f[11];
    fs.bTwoChannelNormalMap = f[12];
    fs.bAdditiveLightmap = f[13];
    fs.bSteppedLighting = f[14];
    fs.bSpecular = f[15];
    fs.bNormalMapOnSet0 = f[16];
    fs.bSpecularMapOnSet0 = f[17];
    fs.bAlphaMode2 = f[18];
    for (u32 i = 0; i < 4; ++i)
        fs.aFresnel[i] = f[19 + i];
    fs.bEffectMap1Attenuated = f[23];
    fs.bNormalMapAttenuated = f[24];
    fs.bProjectiveMap0 = f[25];
    fs.bProjectiveMap1 = f[26];
    fs.bRectangleMap0 = f[27];
    fs.bAlphaMode3 = f[28];
    fs.bNormalPass = f[29];
    fs.bTwoTargets = f[30];
    fs.bDepthPass = f[31];
    fs.bModulatingLightmap = f[40];
    // Fragment stages that read the eye position or per-pixel lights need a vertex program that
    // writes it: never hand out a pair that cannot link.
    if (fs.iDirectionalLights || fs.iPointLights || fs.iPointLightsNoNormal || fs.bSpecular || fs.aFresnel[0] ||
        fs.aFresnel[1] || fs.aFresnel[2])
        vs.bEyePosition = 1;
    return SelectLinkedProgram(ComputeVertexProgramKey(vs), ComputeFragmentProgramKey(fs));
}

bool GFXDevice::SelectLinkedProgram(u64 vertexKey, u64 fragmentKey)
{
    // An installed hook takes over for every driver type, so the driver check below applies only
    // without one.
    if (pLinkedProgramHook != nullptr)
        return pLinkedProgramHook(*this, vertexKey, fragmentKey);
    if (iDriverType != kDriverTypeGLES2)
        return false;
    return UseGenericProgram(vertexKey, fragmentKey);
}

// Without vertex programs there is nothing to select and the step succeeds. Otherwise the feature
// arrays must be complete, since they are not computed here.
bool GFXDevice::SetupPrograms() { return bUseVertexPrograms ? SelectPrograms() : true; }

} // namespace Corvane::EngineCore
