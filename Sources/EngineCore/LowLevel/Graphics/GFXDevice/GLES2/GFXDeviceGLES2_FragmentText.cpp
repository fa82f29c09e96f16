/*
 * Builds the text of an ARBfp1.0 fragment program from a 64-bit key. The key is decoded once into
 * a FragmentKey, then the writers append declarations and instructions in a fixed order: head, map
 * combination, normal, lighting or plain modulation, finish. They communicate through register
 * names in the emitted text: rOut0 carries colour and alpha to the end, rEyeSpaceNormal the
 * normal, rLightMap the lightmap sample, while rTmp0 is scratch. A register must therefore be
 * declared under a condition that covers its later uses.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2TextWriter.h"

namespace Corvane::EngineCore {

namespace {

// The index must stay below 64, since shifting a u64 by its full width or more is undefined.
bool Bit(u64 key, u32 bit) { return ((key >> bit) & 1) != 0; }

// What a fragment key asks for, read once; the units are numbered as the maps are counted.
struct FragmentKey {
    // point counts lights that use the surface normal, pointNoNormal those that contribute by
    // distance alone. Each squared count says how many lights at the front of its group take the
    // squared falloff; it adds no lights.
    u32 mode, dir, point, pointNoNormal, squaredPoint, squaredNoNormal;
    bool lit, lightmap, baseUV, tangentFrame, fresnel, normal;
    const char* op0;
    const char* target0;
    const char* op1;
    // base is the unit of the first combine map, next the first unit left for the normal and
    // specular maps. With a lightmap and mode 2 the lightmap holds unit 0, base is 1 and next is
    // 3.
    u32 base, next;

    explicit FragmentKey(u64 key)
    {
        mode = static_cast<u32>(key & 0x3F);
        // The field can hold 0 to 63 but only modes up to 11 have code, so a larger value falls
        // back to mode 0, which samples no combine map.
        if (mode >= 12)
            mode = 0;
        dir = (key >> 32) & 7;
        point = (key >> 35) & 15;
        pointNoNormal = (key >> 39) & 15;
        squaredPoint = (key >> 43) & 15;
        squaredNoNormal = (key >> 47) & 15;
        lit = dir + point + pointNoNormal > 0;
        lightmap = Bit(key, 21) || Bit(key, 51);
        // rBaseUV is needed when a lightmap occupies coordinate set 0, and when modes 5 and 10
        // compute shifted coordinates.
        baseUV = lightmap || mode == 5 || mode == 10;
        tangentFrame = Bit(key, 15) || mode == 10;
        fresnel = ((key >> 24) & 0xF) != 0;
        normal = Bit(key, 11) || Bit(key, 13) || fresnel || mode == 10 || lit;
        op0 = Bit(key, 20) ? "TXP" : "TEX";
        target0 = Bit(key, 7) ? "RECT" : "2D";
        op1 = Bit(key, 31) ? "TXP" : "TEX";
        base = lightmap ? 1 : 0;
        next = mode == 0 ? base : (mode == 1 ? base + 1 : base + 2);
    }
};

void WriteHead(GLES2TextWriter& w, u64 key, const FragmentKey& k)
{
    // The ARB grammar wants the header and OPTION lines ahead of declarations and instructions, so
    // a new option belongs here.
    w.Line("!!ARBfp1.0");
    w.Line("OPTION ARB_precision_hint_fastest;");
    if (Bit(key, 11))
        w.Line("OPTION ARB_draw_buffers;");
    if (Bit(key, 29) || k.fresnel)
        w.Line("PARAM  uFPConstant0 = { 0.0, 0.0, 1.0, 0.0 };");
    // The components are picked singly later: x doubles colours and expands maps to -1..1, y packs
    // normals and depth, z is the lighting step threshold and the low end of the fresnel alpha, w
    // is one.
    w.Line("PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };");
    w.Line("PARAM  uFPAlphaParams  = program.local[0];");
    w.Line("PARAM  uFPEffectParams = program.local[1];");
    if (Bit(key, 9)) {
        w.Line("ATTRIB vFogCoord = fragment.fogcoord;");
        w.Line("PARAM uFPFogParams = program.local[2];");
    }
    w.Line("TEMP rOut0;");
    w.Line("TEMP rTmp0;");
    if (k.baseUV)
        w.Line("TEMP rBaseUV;");
    w.Line("ATTRIB vColor = fragment.color;");
    // Point lights, mode 10 and the depth output read vEyePos, so a new reader has to be added to
    // this condition. The normalised copy serves the half vector of specular point lights.
    if (k.point + k.pointNoNormal > 0 || k.mode == 10 || Bit(key, 12)) {
        w.Line("ATTRIB vEyePos = fragment.texcoord[7];");
        if (k.point > 0 && Bit(key, 17)) {
            w.Line("TEMP rNormalizedEyePos;");
            w.Line("NRM rNormalizedEyePos.xyz, vEyePos.xyz;");
        }
    }
    if (k.tangentFrame) {
        w.Line("TEMP   rNormal;");
        w.Line("TEMP   rBitangent;");
        w.Line("TEMP   rTangent;");
        w.Line("ATTRIB vNormal    = fragment.texcoord[4];");
        w.Line("ATTRIB vTangent   = fragment.texcoord[6];");
        w.Line("NRM rNormal.xyz,    vNormal.xyz;");
        w.Line("NRM rTangent.xyz,   vTangent.xyz;");
        w.Line("XPD rBitangent.xyz, rTangent,   rNormal;");
        // A vTangent.w of -1 flips the bitangent, which keeps the frame correct where texture
        // coordinates are mirrored.
        w.Line("MUL rBitangent.xyz, rBitangent, vTangent.w;");
    }
    if (k.dir + k.point > 0)
        w.Line("TEMP   rHalf;");
    if (k.lightmap) {
        w.Line("TEMP rLightMap;");
        w.Line("TEX  rLightMap, fragment.texcoord[0], texture[0], 2D;");
    }
    if (k.mode == 7)
        w.Line("TEMP rBurstMap;");
    if (k.mode == 9)
        w.Line("TEMP rOverlayMap;");
}

// The second map of the two-map modes: unit and coordinate set b + 1.
void SampleMap1(GLES2TextWriter& w, const FragmentKey& k, const char* destination)
{
    w.LineF("%s  %s, fragment.texcoord[%u], texture[%u], 2D;", k.op1, destination, k.base + 1, k.base + 1);
}

void WriteCombine(GLES2TextWriter& w, u64 key, const FragmentKey& k)
{
    const u32 b = k.base;
    if (k.mode == 5 || k.mode == 10) {
        if (k.mode == 10) {
            // Projects vEyePos onto the three frame axes, with the tangent term negated, to get
            // the direction along which the coordinates are shifted below.
            w.Line("DP3 rTmp0.x, rTangent,  -vEyePos;");
            w.Line("DP3 rTmp0.y, rBitangent, vEyePos;");
            w.Line("DP3 rTmp0.z, rNormal,    vEyePos;");
            w.Line("NRM rTmp0.xyz, rTmp0.xyz;");
            w.Line("MOV rTmp0.w,   uFPConstant1.w;");
        }
        // In these modes unit b holds the offset map and b + 1 the colour map, so op0 and target0
        // go with the second sample instead of the first.
        w.LineF("%s  rOut0, fragment.texcoord[%u], texture[%u], 2D;", k.op1, b, b);
        if (k.mode == 5) {
            // The swizzle yields (x - y, y - x, 0, 0), so a sample of (0.75, 0.25) gives (0.5,
            // -0.5) before scaling, and equal channels shift nothing. The zeros leave the z and w
            // coordinates untouched for a projective lookup.
            w.Line("SUB  rBaseUV, rOut0.xyzw, rOut0.yxzw;");
            w.LineF("MAD  rBaseUV, rBaseUV, uFPEffectParams.xyzz, fragment.texcoord[%u];", b + 1);
        } else {
            // Scales and biases the x channel into a height. A sample of 0.5 with parameters 0.04
            // and -0.02 gives 0, hence no shift.
            w.Line("MAD rOut0, rOut0.x, uFPEffectParams.x, uFPEffectParams.y;");
            w.LineF("MAD rBaseUV, rOut0, rTmp0, fragment.texcoord[%u];", b + 1);
        }
        w.LineF("%s  rOut0, rBaseUV, texture[%u], %s;", k.op0, b + 1, k.target0);
        return;
    }
    if (k.baseUV)
        w.LineF(k.mode == 7 ? "MOV  rBaseUV, fragment.texcoord[%u];" : "MOV rBaseUV, fragment.texcoord[%u];", b);
    if (k.mode == 0) {
        // Opaque white is neutral for the multiplications by light, vertex colour and lightmap
        // that follow.
        w.Line("MOV rOut0, uFPConstant1.w;");
        return;
    }
    if (k.baseUV)
        w.LineF("%s  rOut0, rBaseUV, texture[%u], %s;", k.op0, b, k.target0);
    else
        w.LineF("%s  rOut0, fragment.texcoord[%u], texture[%u], %s;", k.op0, b, b, k.target0);
    const bool alpha2 = Bit(key, 23), attenuated = Bit(key, 28);
    switch (k.mode) {
    case 2:
        SampleMap1(w, k, "rTmp0.xyz");
        // Both blends pull the second map towards white, which the multiply below leaves without
        // effect. A map value of 0.4 at weight 0.5 becomes 0.7, and weight 0 keeps the first map
        // unchanged.
        if (alpha2)
            w.Line("LRP rTmp0.xyz, rOut0.w, rTmp0, uFPConstant1.wwww;");
        if (attenuated)
            w.Line("LRP rTmp0.xyz, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;");
        w.Line("MUL  rOut0.xyz, rOut0, rTmp0;");
        break;
    case 3:
        SampleMap1(w, k, "rTmp0.xyz");
        // Here the first map is the neutral value: the weights pull the second map towards it
        // before vertex alpha chooses between them, 1 giving the first map and 0 the second.
        if (alpha2)
            w.Line("LRP rTmp0.xyz, rOut0.w, rTmp0, rOut0;");
        if (attenuated)
            w.Line("LRP rTmp0.xyz, uFPEffectParams.x, rTmp0, rOut0;");
        w.Line("LRP  rOut0.xyz, vColor.w, rOut0, rTmp0;");
        break;
    case 4:
        // All four channels are fetched because the second map's own alpha is the blend weight.
        SampleMap1(w, k, "rTmp0");
        if (alpha2)
            w.Line("MUL rTmp0.w, rOut0.w, rTmp0.w;");
        if (attenuated)
            w.Line("MUL rTmp0.w, uFPEffectParams.x, rTmp0.w;");
        w.Line("LRP  rOut0.xyz, rTmp0.w, rTmp0, rOut0;");
        break;
    case 6:
        SampleMap1(w, k, "rTmp0.xyz");
        if (alpha2 && attenuated) {
            // Scaling rOut0.w in place does not leak into the final alpha, because bit 23 makes
            // WriteFinish replace that channel.
            w.Line("MUL rOut0.w, rOut0.w, uFPEffectParams.x;");
            w.Line("MAD rOut0.xyz, rOut0.w, rTmp0, rOut0;");
        } else if (attenuated) {
            w.Line("MAD rOut0.xyz, rTmp0, uFPEffectParams.x, rOut0;");
        } else if (alpha2) {
            w.Line("MAD rOut0.xyz, rOut0.w, rTmp0, rOut0;");
        } else {
            w.Line("ADD rOut0.xyz, rTmp0, rOut0;");
        }
        break;
    case 7:
        // Only sampled here; WriteFinish adds it after lighting, so the lights do not darken it.
        SampleMap1(w, k, "rBurstMap");
        break;
    case 8:
        SampleMap1(w, k, "rTmp0");
        if (alpha2)
            w.Line("LRP rTmp0.w, rOut0.w, rTmp0, uFPConstant1.wwww;");
        if (attenuated)
            w.Line("LRP rTmp0.w, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;");
        w.Line("MUL  rOut0.w, rOut0.w, rTmp0.w;");
        break;
    case 9:
        SampleMap1(w, k, "rOverlayMap");
        // The alpha product is needed now because WriteFinish builds on it; the overlay colour
        // waits until the main colour has been lit and doubled.
        w.Line("MUL rOut0.w, rOut0.w, rOverlayMap.w;");
        break;
    case 11:
        SampleMap1(w, k, "rTmp0.x");
        if (alpha2)
            w.Line("LRP rTmp0.x, rOut0.w, rTmp0.x, uFPConstant1.wwww;");
        if (attenuated)
            w.Line("LRP rTmp0.x, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;");
        w.Line("MUL  rOut0.w, rOut0.w, rTmp0.x;");
        break;
    default:
        break;
    }
}

// A map read at unit `unit`: its own coordinate set, or set 0 (through rBaseUV when the base
// coordinates pass there).
void SampleExtraMap(GLES2TextWriter& w, const FragmentKey& k, bool onSet0, const char* destination, u32 unit)
{
    // Off set 0, the coordinate set has the same number as the unit. On set 0 the lookup also
    // shares op0 with the base map, so projective coordinates are divided alike.
    if (!onSet0)
        w.LineF("TEX %s, fragment.texcoord[%u], texture[%u], 2D;", destination, unit, unit);
    else if (k.baseUV)
        w.LineF("%s %s, rBaseUV, texture[%u], 2D;", k.op0, destination, unit);
    else
        w.LineF("%s %s, fragment.texcoord[0], texture[%u], 2D;", k.op0, destination, unit);
}

// Leaves a unit-length normal in rEyeSpaceNormal. k is not const because a sampled normal map uses
// up unit k.next, and WriteLighting must find the specular map on the one after it.
void WriteNormal(GLES2TextWriter& w, u64 key, FragmentKey& k)
{
    w.Line("TEMP rEyeSpaceNormal;");
    // Bit 15 alone is not enough: without a light that uses the normal, the map is not sampled and
    // no unit is consumed.
    if (k.dir + k.point > 0 && Bit(key, 15)) {
        const bool twoChannel = Bit(key, 22);
        w.Line(twoChannel ? "TEMP rNormalMapHD;" : "TEMP rNormalMap;");
        SampleExtraMap(w, k, Bit(key, 18), twoChannel ? "rNormalMapHD" : "rNormalMap", k.next);
        if (twoChannel) {
            // x comes from the w channel and y from the y channel, each expanded by 2v - 1; z is
            // rebuilt as sqrt(1 - x*x - y*y) through RSQ and RCP. Samples of 0.8 and 0.5 give x =
            // 0.6 and y = 0, then 0.64, 1.25 and finally z = 0.8.
            w.Line("MAD rEyeSpaceNormal, rNormalMapHD.wyzx, uFPConstant1.x, -uFPConstant1.w;");
            w.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.x, rEyeSpaceNormal.x, uFPConstant1.w;");
            w.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.y, rEyeSpaceNormal.y, rEyeSpaceNormal.z;");
            w.Line("RSQ rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
            w.Line("RCP rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
        } else {
            w.Line("MAD rEyeSpaceNormal, rNormalMap, uFPConstant1.x, -uFPConstant1.w;");
        }
        // Weight 1 keeps the mapped normal and weight 0 flattens it to (0, 0, 1).
        if (Bit(key, 29))
            w.Line("LRP rEyeSpaceNormal, uFPEffectParams.w, rEyeSpaceNormal, uFPConstant0;");
        ++k.next;
    } else {
        // WriteHead has already declared vNormal when there is a tangent frame, and declaring a
        // name twice is an error.
        if (!k.tangentFrame)
            w.Line("ATTRIB vNormal = fragment.texcoord[4];");
        w.Line("MOV rEyeSpaceNormal, vNormal;");
    }
    if (k.tangentFrame) {
        // Sums the axes weighted by z, y and x. The partial sum stays in rTmp0 because
        // rEyeSpaceNormal is read until the last line.
        w.Line("MUL rTmp0.xyz, rNormal, rEyeSpaceNormal.z;");
        w.Line("MAD rTmp0.xyz, rBitangent, rEyeSpaceNormal.y, rTmp0;");
        w.Line("MAD rEyeSpaceNormal.xyz, rTangent, rEyeSpaceNormal.x, rTmp0;");
    }
    w.Line("NRM rEyeSpaceNormal.xyz, rEyeSpaceNormal.xyz;");
    if (k.fresnel) {
        w.Line("TEMP rFresnelTerm;");
        // The term is (1 - z) squared with z clamped to 0..1: 0 for a normal facing the viewer,
        // 0.16 at z = 0.6, 1 at the silhouette.
        w.Line("DP3_SAT rFresnelTerm.x, rEyeSpaceNormal, uFPConstant0;");
        w.Line("SUB rFresnelTerm.x, uFPConstant1.w, rFresnelTerm.x;");
        w.Line("MUL rFresnelTerm.x, rFresnelTerm.x, rFresnelTerm.x;");
    }
}

// Adds one light to the sum in rTmp2. It expects the diffuse colour in rTmp1 and, if specular is
// set, the specular factor in rTmp0.z. Both registers may be overwritten, so nothing after the
// call can rely on them.
void Accumulate(GLES2TextWriter& w, u64 key, bool specular)
{
    if (!specular) {
        w.Line("ADD rTmp2.xyz, rTmp1, rTmp2;");
    } else if (!Bit(key, 14)) {
        w.Line("MAD     rTmp0.xyz, rTmp0.z, uFPSpecular, rTmp1;");
        w.Line("ADD     rTmp2.xyz, rTmp0, rTmp2;");
    } else {
        // With a specular map the diffuse sum is clamped to 1 first, so the highlight is added on
        // top of it. rTmp1 is free for reuse once it has been added.
        w.Line("ADD_SAT rTmp2.xyz, rTmp1, rTmp2;");
        w.Line("MUL     rTmp1.xyz, rSpecularMap, uFPSpecular;");
        w.Line("MAD     rTmp2.xyz, rTmp0.z, rTmp1, rTmp2;");
    }
}

void WriteLighting(GLES2TextWriter& w, u64 key, const FragmentKey& k)
{
    const bool specular = Bit(key, 17), stepped = Bit(key, 16);
    w.Line("TEMP   rTmp1;");
    w.Line("TEMP   rTmp2;");
    if (specular)
        w.Line("PARAM  uFPSpecular  = program.local[3];");
    if (k.point + k.pointNoNormal > 0)
        w.Line("TEMP   rTmp4;");
    if (Bit(key, 14)) {
        w.Line("TEMP rSpecularMap;");
        SampleExtraMap(w, k, Bit(key, 19), "rSpecularMap", k.next);
    }
    w.Line(Bit(key, 8) ? "MOV rTmp2.xyz, vColor;" : "MOV rTmp2.xyz, uFPAlphaParams.z;");
    for (u32 i = 0; i < k.dir; ++i) {
        // Each directional light owns three parameter slots from 5 on: direction, half vector,
        // colour. The half vector's slot stays reserved without specular, so the numbering does
        // not depend on bit 17.
        w.LineF("PARAM  uFPLight%uDir  = program.local[%u];", i, 5 + 3 * i);
        if (!specular) {
            w.LineF("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight%uDir;", i);
        } else {
            w.LineF("PARAM  uFPLight%uHalf = program.local[%u];", i, 6 + 3 * i);
            w.LineF("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight%uDir;", i);
            w.LineF("DP3_SAT rTmp0.z, rEyeSpaceNormal, uFPLight%uHalf;", i);
            w.Line("POW     rTmp0.z, rTmp0.z, uFPSpecular.w;");
        }
        if (stepped) {
            // Turns the factor into 0 or 1 at the 0.01 threshold, giving a hard edge in place of a
            // gradient.
            w.Line("SGE rTmp0.y, rTmp0.y, uFPConstant1.z;");
            if (specular)
                w.Line("SGE rTmp0.z, rTmp0.z, uFPConstant1.z;");
        }
        w.LineF("PARAM  uFPLight%uColor = program.local[%u];", i, 7 + 3 * i);
        w.LineF("MUL rTmp1, uFPLight%uColor, rTmp0.y;", i);
        Accumulate(w, key, specular);
    }
    for (u32 j = 0; j < k.point + k.pointNoNormal; ++j) {
        const u32 light = k.dir + j;
        const bool withNormal = j < k.point;
        // With 2 normal lights and 2 without, and one squared in each group, j = 0 and j = 2 take
        // the squared falloff, j = 1 and j = 3 the other.
        const bool squared = withNormal ? j < k.squaredPoint : j - k.point < k.squaredNoNormal;
        // Point lights follow the directional ones with two slots each, position then colour.
        // After 2 directional lights, j = 1 uses slots 13 and 14.
        w.LineF("PARAM  uFPLight%uPos  = program.local[%u];", light, 5 + 3 * k.dir + 2 * j);
        w.LineF("SUB rTmp4.xyz,   uFPLight%uPos, vEyePos;", light);
        w.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
        // rTmp4.w holds 1 / distance here, which the branch below uses to normalise the light
        // vector. The later RCP turns it into the distance, so it must come after that use.
        w.Line("RSQ rTmp4.w, rTmp4.w;");
        if (withNormal) {
            w.Line("MUL rTmp1, rTmp4, rTmp4.w;");
            if (specular) {
                w.Line("SUB rHalf.xyz, rTmp1, rNormalizedEyePos;");
                w.Line("NRM rHalf.xyz, rHalf.xyz;");
            }
            w.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;");
            if (specular) {
                w.Line("DP3_SAT rTmp0.z, rEyeSpaceNormal, rHalf;");
                w.Line("POW     rTmp0.z, rTmp0.z, uFPSpecular.w;");
            }
        }
        w.Line("RCP rTmp4.w, rTmp4.w;");
        if (squared) {
            // With uFPLight.w at 0.1 and a distance of 5, the squared form gives (1 - 0.5) squared
            // = 0.25 and the other 1 - 0.5 squared = 0.75. The MAX must precede the squaring, or a
            // negative value beyond the range would turn positive again.
            w.LineF("MAD rTmp4.w, -rTmp4.w, uFPLight%uPos.w, uFPConstant1.w;", light);
            w.Line("MAX rTmp4.w, rTmp4.w, uFPAlphaParams.z;");
            w.Line("MUL rTmp4.w, rTmp4.w, rTmp4.w;");
        } else {
            w.LineF("MUL_SAT rTmp4.w, rTmp4.w, uFPLight%uPos.w;", light);
            w.Line("MAD rTmp4.w, -rTmp4.w, rTmp4.w, uFPConstant1.w;");
        }
        if (withNormal) {
            w.Line("MUL rTmp0.y, rTmp0.y, rTmp4.w;");
            if (specular)
                w.Line("MUL rTmp0.z, rTmp0.z, rTmp4.w;");
        } else {
            w.Line("MOV rTmp0.y, rTmp4.w;");
        }
        if (stepped) {
            w.Line("SGE rTmp0.y, rTmp0.y, uFPConstant1.z;");
            if (withNormal && specular)
                w.Line("SGE rTmp0.z, rTmp0.z, uFPConstant1.z;");
        }
        w.LineF("PARAM  uFPLight%uColor = program.local[%u];", light, 6 + 3 * k.dir + 2 * j);
        w.LineF("MUL rTmp1, uFPLight%uColor, rTmp0.y;", light);
        // Lights without a normal never compute rTmp0.z, so their specular part has to be switched
        // off.
        Accumulate(w, key, specular && withNormal);
    }
    // The modulating lightmap wins if both bits are set. Both kinds act on the light sum before it
    // is clamped to 1.
    if (Bit(key, 51))
        w.Line("MUL rTmp2.xyz, rTmp2, rLightMap;");
    else if (Bit(key, 21))
        w.Line("ADD rTmp2.xyz, rTmp2, rLightMap;");
    w.Line("MIN     rTmp2.xyz, rTmp2, uFPConstant1.w;");
    w.Line("MUL_SAT rOut0.xyz, rOut0, rTmp2;");
}

void WriteModulation(GLES2TextWriter& w, u64 key)
{
    // The unlit path. An additive lightmap adds to the vertex colour only; with no vertex colour
    // to add to, either kind simply multiplies.
    if (Bit(key, 8)) {
        if (Bit(key, 51)) {
            w.Line("MUL rTmp0.xyz, vColor, rLightMap;");
            w.Line("MUL rOut0.xyz, rOut0, rTmp0;");
        } else if (Bit(key, 21)) {
            w.Line("ADD_SAT rTmp0.xyz, vColor, rLightMap;");
            w.Line("MUL rOut0.xyz, rOut0, rTmp0;");
        } else {
            w.Line("MUL rOut0.xyz, rOut0, vColor;");
        }
    } else if (Bit(key, 21) || Bit(key, 51)) {
        w.Line("MUL rOut0.xyz, rOut0, rLightMap;");
    }
}

void WriteFinish(GLES2TextWriter& w, u64 key, const FragmentKey& k)
{
    if (k.fresnel) {
        w.Line("PARAM uFPFresnel = program.local[4];");
        w.Line("MUL rTmp0.x, rFresnelTerm.x, uFPFresnel.w;");
        w.Line("LRP rOut0.xyz, rTmp0.x, uFPFresnel, rOut0;");
    }
    if (k.mode == 7) {
        if (!Bit(key, 23)) {
            w.Line(Bit(key, 28) ? "MAD_SAT rOut0.xyz, uFPEffectParams.x, rBurstMap, rOut0;"
                                : "ADD_SAT rOut0.xyz, rBurstMap, rOut0;");
        } else {
            if (Bit(key, 28))
                w.Line("MUL rOut0.w, rOut0.w, uFPEffectParams.x;");
            w.Line("MAD_SAT rOut0.xyz, rOut0.w, rBurstMap, rOut0;");
        }
    }
    // These modes drop the alpha gathered from the maps and start again from uFPAlphaParams.w.
    if (Bit(key, 10) || Bit(key, 23)) {
        // Bit 26 fades alpha to 0.01 towards the silhouette, bit 24 does the reverse and fades it
        // where the surface faces the viewer. Bit 26 is tested first and wins.
        if (Bit(key, 26))
            w.Line("LRP rOut0.w, rFresnelTerm.x, uFPConstant1.z, uFPAlphaParams.w;");
        else if (Bit(key, 24))
            w.Line("LRP rOut0.w, rFresnelTerm.x, uFPAlphaParams.w, uFPConstant1.z;");
        else
            w.Line("MOV rOut0.w, uFPAlphaParams.w;");
    } else {
        w.Line("MUL rOut0.w, rOut0.w, uFPAlphaParams.w;");
        if (Bit(key, 26))
            w.Line("LRP rOut0.w, rFresnelTerm.x, uFPConstant1.z, rOut0.w;");
        else if (Bit(key, 24))
            w.Line("LRP rOut0.w, rFresnelTerm.x, rOut0.w, uFPConstant1.z;");
    }
    if (Bit(key, 6))
        w.Line("MUL rOut0.w, rOut0.w, vColor.w;");
    if (Bit(key, 30))
        w.Line("DSC rOut0.w, uFPAlphaParams.x;");
    const bool fog = Bit(key, 9);
    if (k.mode == 9) {
        // Doubling comes before the overlay and fog blends, so neither of those colours is
        // doubled.
        w.Line("MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;");
        if (fog) {
            w.Line("LRP rOut0.xyz, rOut0.w, rOut0, rOverlayMap;");
            w.Line("MUL rTmp0.x, vFogCoord.x, uFPFogParams.w;");
            w.Line("EX2 rTmp0.x, -rTmp0.x;");
            w.Line("LRP rOut0.xyz, rTmp0.x, rOut0, uFPFogParams;");
        } else {
            w.Line("LRP  rOut0.xyz, rOut0.w, rOut0, rOverlayMap;");
        }
    } else if (fog) {
        w.Line("MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;");
        w.Line("MUL     rTmp0.x, vFogCoord.x, uFPFogParams.w;");
        // The weight is 2 to the power of -(coordinate * density): 1 at zero, leaving the colour
        // as it is, and 0.5 when the product is 1.
        w.Line("EX2     rTmp0.x, -rTmp0.x;");
        w.Line("LRP     rOut0.xyz, rTmp0.x, rOut0, uFPFogParams;");
    } else {
        w.Line("MUL rOut0.xyz, rOut0, uFPConstant1.x;");
    }
    if (Bit(key, 11) && Bit(key, 12)) {
        // Neither output: the pass writes no colour.
    } else if (Bit(key, 13)) {
        // Maps components from -1..1 to 0..1 so that a colour target can hold negative ones.
        w.Line("MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;");
        w.Line("MOV result.color,    rEyeSpaceNormal;");
    } else if (Bit(key, 11)) {
        w.Line("MOV result.color[0], rOut0;");
        w.Line("MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;");
        w.Line("MOV result.color[1], rEyeSpaceNormal;");
    } else if (Bit(key, 12)) {
        w.Line("PARAM uFPConstant2 = { 1.0, 255.0, 65025.0, 16581375.0 };");
        w.Line("PARAM uFPConstant3 = { 0.003921568627451, 0.003921568627451, 0.003921568627451, 0.0 };");
        // Spreads depth over four channels, each keeping what the next cannot. A value of 0.5
        // gives fractions of 0.5 throughout; subtracting the next channel / 255 leaves about 0.498
        // in the first three, and weighting by 1, 1/255 and so on restores 0.5. A value of exactly
        // 1 wraps to 0.
        w.Line("MAD rOut0.z, vEyePos.z, uFPConstant1.y, uFPConstant1.y;");
        w.Line("MUL rOut0, uFPConstant2, rOut0.z;");
        w.Line("FRC rOut0, rOut0;");
        w.Line("MUL rTmp0, rOut0.yzww, uFPConstant3;");
        w.Line("SUB rOut0, rOut0, rTmp0;");
        w.Line("MOV result.color, rOut0;");
    } else {
        w.Line("MOV result.color, rOut0;");
    }
}

} // namespace

const char* GFXDevice::WriteGenericFragmentProgram(u64 key)
{
    FragmentKey k(key);
    GLES2TextWriter w(aProgramText, kProgramTextSize);
    WriteHead(w, key, k);
    WriteCombine(w, key, k);
    // This has to run before WriteLighting, which reads the normal and the unit number it leaves
    // in k.next.
    if (k.normal)
        WriteNormal(w, key, k);
    if (k.lit)
        WriteLighting(w, key, k);
    else
        WriteModulation(w, key);
    WriteFinish(w, key, k);
    w.Append("END");
    return w.Text();
}

} // namespace Corvane::EngineCore
