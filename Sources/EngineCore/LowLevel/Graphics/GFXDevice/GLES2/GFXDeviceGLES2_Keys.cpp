/*
 * Packs vertex and fragment program state into 64-bit keys, and decides from a fragment key
 * whether the device can run that program. Every option has a fixed bit position, so equal packed
 * settings give equal keys. The fragment layout is also read by FragmentKey, the program text
 * writers and CanRunFragmentProgram, so moving a field means changing all of them together.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

namespace Corvane::EngineCore {

namespace {

// Each field is cut to its width: a byte out of range must not spill into its neighbours.
u64 Field(u8 value, u32 width, u32 shift) { return (static_cast<u64>(value) & ((u64(1) << width) - 1)) << shift; }

} // namespace

u64 GFXDevice::ComputeVertexProgramKey(const VertexProgramState& s) const
{
    // Zero is also the key of a state whose fields are all zero, so the result alone does not
    // prove that support is absent.
    if (!caps.bVertexProgramSupport)
        return 0;
    // Light counts get two bits here, so they must stay within 0 to 3: a 4 is masked to 0, not
    // clamped to 3.
    u64 key = Field(s.iSkinInfluences, 3, 0) | Field(s.iDirectionalLights, 2, 3) | Field(s.iPointLights, 2, 5) |
              Field(s.bColorToEmissive, 1, 7) | Field(s.bPerPixelLighting, 1, 8);
    for (u32 stage = 0; stage < 4; ++stage)
        key |= Field(s.aTexGen[stage], 2, 9 + 3 * stage) | Field(s.aTexMatrix[stage], 1, 11 + 3 * stage);
    key |= Field(s.bTangentFrame, 1, 21) | Field(s.bLightmapCoordinates, 1, 22) | Field(s.bVertexAlpha, 1, 23) |
           Field(s.bDistanceFog, 1, 24) | Field(s.bHeightFog, 1, 25) | Field(s.bSecondTexCoords, 1, 26) |
           Field(s.bSpecular, 1, 27) | Field(s.bEyePosition, 1, 28) | Field(s.bEyeNormal, 1, 29) |
           Field(s.bFogMinimum, 1, 30) | Field(s.bDepthOutput, 1, 31) | Field(s.iPointLightsNoNormal, 2, 32) |
           Field(s.iSquaredPointLights, 2, 34) | Field(s.iSquaredPointLightsNoNormal, 2, 36);
    return key;
}

u64 GFXDevice::ComputeFragmentProgramKey(const FragmentProgramState& s) const
{
    if (!caps.bFragmentProgramSupport)
        return 0;
    return Field(s.iCombineMode, 6, 0) | Field(s.bVertexAlpha, 1, 6) | Field(s.bRectangleMap0, 1, 7) |
           Field(s.bVertexColor, 1, 8) | Field(s.bFog, 1, 9) | Field(s.bAlphaMode3, 1, 10) |
           Field(s.bTwoTargets, 1, 11) | Field(s.bDepthPass, 1, 12) | Field(s.bNormalPass, 1, 13) |
           Field(s.bSpecularMap, 1, 14) | Field(s.bNormalMap, 1, 15) | Field(s.bSteppedLighting, 1, 16) |
           Field(s.bSpecular, 1, 17) | Field(s.bNormalMapOnSet0, 1, 18) | Field(s.bSpecularMapOnSet0, 1, 19) |
           Field(s.bProjectiveMap0, 1, 20) | Field(s.bAdditiveLightmap, 1, 21) |
           Field(s.bTwoChannelNormalMap, 1, 22) | Field(s.bAlphaMode2, 1, 23) | Field(s.aFresnel[0], 1, 24) |
           Field(s.aFresnel[1], 1, 25) | Field(s.aFresnel[2], 1, 26) | Field(s.aFresnel[3], 1, 27) |
           Field(s.bEffectMap1Attenuated, 1, 28) | Field(s.bNormalMapAttenuated, 1, 29) |
           Field(s.bAlphaTest, 1, 30) | Field(s.bProjectiveMap1, 1, 31) | Field(s.iDirectionalLights, 3, 32) |
           Field(s.iPointLights, 4, 35) | Field(s.iPointLightsNoNormal, 4, 39) |
           Field(s.iSquaredPointLights, 4, 43) | Field(s.iSquaredPointLightsNoNormal, 4, 47) |
           Field(s.bModulatingLightmap, 1, 51);
}

bool GFXDevice::CanRunFragmentProgram(u64 key) const
{
    const u64 mode = key & 0x3F;
    // Mode 0 samples no combine map, mode 1 one, and the others count as two.
    u32 units = mode == 0 ? 0 : (mode == 1 ? 1 : 2);
    units += (key >> 14) & 1;
    units += (key >> 15) & 1;
    // The two lightmap kinds share one texture, hence the OR. Mode 2 with normal map, specular map
    // and lightmap needs 2 + 1 + 1 + 1 = 5 units.
    units += ((key >> 21) & 1) | ((key >> 51) & 1);
    if (units > GetProgramTextureUnits())
        return false;
    // No ambient-occlusion support and no rectangle textures on this back end.
    if ((key >> 11) & 1)
        return false;
    if ((key >> 7) & 1)
        return false;
    return true;
}

// Caps the reported count at 8, so 16 units give 8 while 4 stay 4.
u32 GFXDevice::GetProgramTextureUnits() const { return caps.iMaxTextureUnits < 8 ? caps.iMaxTextureUnits : 8; }

u32 GFXDevice::GetProgramMaxVertexUniforms() const { return iMaxVertexUniformVectors; }

} // namespace Corvane::EngineCore
