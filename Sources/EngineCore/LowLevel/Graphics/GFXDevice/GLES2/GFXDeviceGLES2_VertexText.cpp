/*
 * Builds the text of an ARB-style vertex program from the bits of a 64-bit key. VertexKey decodes
 * the key, PaletteMatrices works out how many bone matrices fit in the remaining uniforms, and the
 * Write functions append declarations and instructions to one GLES2TextWriter. These functions are
 * coupled through registers of the generated program: rObjPos carries the object-space position,
 * rTmp3 the eye-space normal, and rTmp1 first the clip position and later the summed colour. The
 * order of the calls in WriteGenericVertexProgram is therefore part of the program's meaning.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2TextWriter.h"

namespace Corvane::EngineCore {

namespace {

bool Bit(u64 key, u32 bit) { return ((key >> bit) & 1) != 0; }

// What a vertex key asks for, read once.
struct VertexKey {
    // The light counts are two bits each, so 0 to 3 per group. squaredPoint and squaredNoNormal
    // add no lights: they say how many at the start of their group use the squared falloff.
    u32 skin, dir, point, pointNoNormal, squaredPoint, squaredNoNormal;
    bool perPixel, lit, eye, normal, fog;
    u32 texGen[4];
    bool texMatrix[4];
    u32 stages;

    VertexKey(u64 key, u32 units)
    {
        // Three bits can hold up to 7, but weights and indices have four components, so 5 to 7
        // become 4; a larger count would run past "xyzw" in WriteSkinning.
        skin = static_cast<u32>(key & 7);
        if (skin > 4)
            skin = 4;
        dir = (key >> 3) & 3;
        point = (key >> 5) & 3;
        pointNoNormal = (key >> 32) & 3;
        squaredPoint = (key >> 34) & 3;
        squaredNoNormal = (key >> 36) & 3;
        perPixel = Bit(key, 8);
        // With bit 8 set the lights still count in dir and point, but no per-vertex lighting is
        // declared, budgeted or written.
        lit = dir + point + pointNoNormal > 0 && !perPixel;
        bool sphere = false, eyeLinear = false;
        for (u32 i = 0; i < 4; ++i) {
            // Each stage takes three bits from bit 9 on: stage 2 has its mode in bits 15 and 16
            // and its matrix flag in bit 17. Mode 0 passes a coordinate through, 1 is a sphere
            // map, 2 is object linear and 3 is eye linear.
            texGen[i] = (key >> (9 + 3 * i)) & 3;
            texMatrix[i] = Bit(key, 11 + 3 * i);
            sphere |= texGen[i] == 1;
            eyeLinear |= texGen[i] == 3;
        }
        stages = units < 4 ? units : 4;
        // Bit 21 belongs here because the tangent path multiplies by the model-view rows, and
        // those are declared only when eye is set.
        eye = sphere || eyeLinear || point > 0 || pointNoNormal > 0 || Bit(key, 21) || Bit(key, 28);
        // pointNoNormal is left out because those lights add colour by distance alone.
        normal = sphere || dir > 0 || point > 0 || Bit(key, 8) || Bit(key, 29);
        fog = Bit(key, 24) || Bit(key, 25);
    }
};

const char kComponents[] = "xyzw";

// Picks the attribute a stage reads when it generates no coordinate. With bits 22 and 26 both set,
// stages 0, 1, 2 and 3 read aLmpCoord, aTexCoord0, aTexCoord1 and aTexCoord0; with bit 26 alone,
// stage 1 reads aTexCoord1 and the others aTexCoord0.
const char* Source(u64 key, u32 stage)
{
    if (Bit(key, 22) && stage == 0)
        return "aLmpCoord";
    if (Bit(key, 26) && ((!Bit(key, 22) && stage == 1) || (Bit(key, 22) && stage == 2)))
        return "aTexCoord1";
    return "aTexCoord0";
}

// Subtracts each parameter WriteDeclarations will declare from the uniform limit and divides the
// rest by three rows per matrix. The conditions here must mirror the ones there: a parameter added
// only there would make the palette too large for the limit.
u32 PaletteMatrices(u64 key, const VertexKey& k, u32 maxUniforms)
{
    if (k.skin == 0)
        return 0;
    // Signed and wide, so that a small limit goes below zero and meets the test for fewer than 3
    // instead of wrapping to a huge count.
    i64 remaining = maxUniforms;
    remaining -= k.eye ? 4 : 0;
    remaining -= k.normal ? 3 : 0;
    // Four rows of the combined matrix and uVPConstant0, plus uVPModelMatrixRow1 when height fog
    // is on.
    remaining -= Bit(key, 25) ? 6 : 5;
    remaining -= k.fog ? 1 : 0;
    for (u32 i = 0; i < k.stages; ++i)
        remaining -= (k.texGen[i] == 3 ? 4 : (k.texGen[i] == 2 ? 2 : 0)) + (k.texMatrix[i] ? 2 : 0);
    remaining -= 1;
    if (k.lit) {
        remaining -= Bit(key, 27) ? 2 : 0;
        remaining -= k.dir * (Bit(key, 27) ? 3 : 2);
        remaining -= 2 * (k.point + k.pointNoNormal);
    }
    if (remaining < 3)
        return 0;
    // With a limit of 96 and nothing optional enabled, 96 - 5 - 1 leaves 90 rows, so 30 matrices.
    // The cap of 64 applies from 192 free rows upwards.
    const i64 count = remaining / 3;
    return static_cast<u32>(count < 64 ? count : 64);
}

// Declares the inputs, parameters, outputs and temporaries that the later functions name, under
// the same key conditions. A condition changed here has to change where the name is used, and for
// a parameter in PaletteMatrices too.
void WriteDeclarations(GLES2TextWriter& w, u64 key, const VertexKey& k, u32 palette)
{
    w.Line("!!ARBvp1.0");
    w.Line("ATTRIB aPosition = vertex.position;");
    w.Line("ATTRIB aNormal = vertex.normal;");
    // The light map coordinate takes the first texture coordinate array when present and pushes
    // the other sets up by one.
    if (Bit(key, 22)) {
        w.Line("ATTRIB aTexCoord0 = vertex.texcoord[1];");
        w.Line("ATTRIB aLmpCoord = vertex.texcoord[0];");
    } else {
        w.Line("ATTRIB aTexCoord0 = vertex.texcoord[0];");
    }
    if (Bit(key, 26))
        w.Line(Bit(key, 22) ? "ATTRIB aTexCoord1 = vertex.texcoord[2];" : "ATTRIB aTexCoord1 = vertex.texcoord[1];");
    if (Bit(key, 7) || Bit(key, 23))
        w.Line("ATTRIB aColor = vertex.color;");
    if (k.skin) {
        w.Line("ATTRIB aWeight = vertex.attrib[1];");
        w.Line("ATTRIB aMatrix = vertex.attrib[5];");
    }
    if (Bit(key, 21))
        w.Line("ATTRIB aTangent = vertex.attrib[6];");
    if (k.eye)
        for (u32 r = 0; r < 4; ++r)
            w.LineF("PARAM uVPModelViewRow%u = state.matrix.modelview.row[%u];", r, r);
    if (k.normal)
        for (u32 r = 0; r < 3; ++r)
            w.LineF("PARAM uVPModelViewITRow%u = state.matrix.modelview.invtrans.row[%u];", r, r);
    for (u32 r = 0; r < 4; ++r)
        w.LineF("PARAM uVPModelViewProjRow%u = state.matrix.mvp.row[%u];", r, r);
    w.Line("PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };");
    if (Bit(key, 25))
        w.Line("PARAM uVPModelMatrixRow1 = program.local[0];");
    if (k.fog)
        w.Line("PARAM uVPHeightFogParams = program.local[1];");
    for (u32 i = 0; i < k.stages; ++i) {
        if (k.texGen[i] == 3) {
            const char* rows[4] = {"s", "t", "r", "q"};
            for (u32 r = 0; r < 4; ++r)
                w.LineF("PARAM uVPTexGen%uRow%u = state.texgen[%u].eye.%s ;", i, r, i, rows[r]);
        } else if (k.texGen[i] == 2) {
            w.LineF("PARAM uVPTexGen%uRow0 = state.texgen[%u].object.s ;", i, i);
            w.LineF("PARAM uVPTexGen%uRow1 = state.texgen[%u].object.t ;", i, i);
        }
        if (k.texMatrix[i]) {
            w.LineF("PARAM uVPTexMod%uRow0 = state.matrix.texture[%u].row[0] ;", i, i);
            w.LineF("PARAM uVPTexMod%uRow1 = state.matrix.texture[%u].row[1] ;", i, i);
        }
    }
    w.Line("PARAM uVPEmissive = state.material.emission;");
    if (k.lit) {
        if (Bit(key, 27)) {
            w.Line("PARAM uVPShininess = state.material.shininess;");
            w.Line("PARAM uVPSpecular = state.material.specular;");
        }
        for (u32 i = 0; i < k.dir; ++i) {
            w.LineF("PARAM uVPLight%uDir = state.light[%u].position;", i, i);
            w.LineF("PARAM uVPLight%uColor = state.light[%u].diffuse;", i, i);
            if (Bit(key, 27))
                w.LineF("PARAM uVPLight%uHalf = state.light[%u].half;", i, i);
        }
        // Light numbers run on across the groups: directional first, then point, then those
        // without a normal. WriteLights computes the same indices, so both must keep this order.
        for (u32 i = k.dir; i < k.dir + k.point + k.pointNoNormal; ++i) {
            w.LineF("PARAM uVPLight%uPos = state.light[%u].position;", i, i);
            w.LineF("PARAM uVPLight%uColor = state.light[%u].diffuse;", i, i);
        }
    }
    // Locals 0 and 1 belong to height and fog parameters, so the palette starts at 2. For 30
    // matrices the range is 2 to 91, which is 90 rows.
    if (k.skin && palette >= 1)
        w.LineF("PARAM uVPSkinMatrices[] = { program.local[2..%u] };", 3 * palette + 1);
    w.Line("OUTPUT vColor = result.color;");
    if (k.fog)
        w.Line("OUTPUT vFogCoord = result.fogcoord;");
    if (Bit(key, 21)) {
        w.Line("OUTPUT vNormal    = result.texcoord[4];");
        w.Line("OUTPUT vTangent   = result.texcoord[6];");
    } else if (Bit(key, 8) || Bit(key, 29)) {
        w.Line("OUTPUT vNormal =  result.texcoord[4];");
    }
    // There are at most four stages, so these use result coordinates 0 to 3 and leave 4, 6 and 7
    // to the normal, tangent and eye position.
    for (u32 i = 0; i < k.stages; ++i)
        w.LineF("OUTPUT vTexCoord%u = result.texcoord[%u];", i, i);
    if (Bit(key, 28) || Bit(key, 31))
        w.Line("OUTPUT vEyePos = result.texcoord[7];");
    for (u32 i = 1; i <= 4; ++i)
        w.LineF("TEMP rTmp%u;", i);
    w.Line("TEMP rObjPos;");
    if (Bit(key, 21))
        w.Line("TEMP rTmp5;");
    if (k.eye)
        w.Line("TEMP rEyePos;");
    if (Bit(key, 27) && !k.perPixel && k.point > 0)
        w.Line("TEMP rHalf;");
}

// Blends position, normal and tangent over the bones into rObjPos, rTmp4 and rTmp5, the registers
// the unskinned path fills by plain moves. The first bone writes them and later bones add to them
// through rTmp3, which is free until the eye-space normal is computed.
void WriteSkinning(GLES2TextWriter& w, u64 key, const VertexKey& k)
{
    const bool normal = k.normal || Bit(key, 21);
    w.Line("ADDRESS  a0;");
    // A matrix takes three rows, so bone index 5 becomes row offset 15 and the accesses read rows
    // 15, 16 and 17. rTmp1 must keep these offsets until the last bone is done.
    w.Line("MUL rTmp1, aMatrix, uVPConstant0.x;");
    for (u32 n = 0; n < k.skin; ++n) {
        const char c = kComponents[n];
        if (n == 0) {
            w.Line("ARL a0.x, rTmp1.x;");
            for (u32 r = 0; r < 3; ++r)
                w.LineF("DP4 rObjPos.%c, uVPSkinMatrices[a0.x+%u], aPosition;", kComponents[r], r);
            // A single bone is taken at full weight, so its weight attribute is not applied.
            if (k.skin > 1)
                w.Line("MUL rObjPos, rObjPos, aWeight.x;");
            if (normal) {
                for (u32 r = 0; r < 3; ++r)
                    w.LineF("DP3 rTmp4.%c,    uVPSkinMatrices[a0.x+%u], aNormal;", kComponents[r], r);
                if (k.skin > 1)
                    w.Line("MUL rTmp4.xyz, rTmp4, aWeight.x;");
            }
            if (Bit(key, 21)) {
                for (u32 r = 0; r < 3; ++r)
                    w.LineF("DP3 rTmp5.%c,    uVPSkinMatrices[a0.x+%u], aTangent;", kComponents[r], r);
                if (k.skin > 1)
                    w.Line("MUL rTmp5.xyz,  rTmp5,                   aWeight.x;");
            }
            continue;
        }
        w.LineF("ARL a0.x,       rTmp1.%c;", c);
        for (u32 r = 0; r < 3; ++r)
            w.LineF("DP4 rTmp3.%c,    uVPSkinMatrices[a0.x+%u], aPosition;", kComponents[r], r);
        if (c == 'w')
            w.Line("MAD rObjPos,    rTmp3,    aWeight.w,     rObjPos;");
        else
            w.LineF("MAD rObjPos,    rTmp3,      aWeight.%c,   rObjPos;", c);
        if (normal) {
            for (u32 r = 0; r < 3; ++r)
                w.LineF("DP3 rTmp3.%c,    uVPSkinMatrices[a0.x+%u], aNormal;", kComponents[r], r);
            w.LineF("MAD rTmp4.xyz,  rTmp3,      aWeight.%c,   rTmp4;", c);
        }
        if (Bit(key, 21)) {
            for (u32 r = 0; r < 3; ++r)
                w.LineF("DP3 rTmp3.%c,    uVPSkinMatrices[a0.x+%u],   aTangent;", kComponents[r], r);
            w.LineF("MAD rTmp5.xyz,  rTmp3,      aWeight.%c,     rTmp5;", c);
        }
    }
    // The row products fill only x, y and z, while the blending also writes w, so w is restored
    // from the attribute at the end.
    w.Line("MOV rObjPos.w, aPosition.w;");
    w.Line("MOV rTmp4.w, aNormal.w;");
}

// Expects the clip position in rTmp1 and reads its w as the distance. It overwrites rTmp1.x and,
// for height fog, rTmp1.y, so the position must already be in its output. Height fog is (x -
// height) * y of uVPHeightFogParams, clamped at 0: with x = 10, y = 0.5 and height 4 it gives 3.
void WriteFog(GLES2TextWriter& w, u64 key)
{
    const bool distance = Bit(key, 24), height = Bit(key, 25);
    if (distance && !height) {
        w.Line("ADD rTmp1.x,     rTmp1.w, uVPHeightFogParams.z;");
        w.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
    } else if (height && !distance) {
        w.Line("DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;");
        w.Line("SUB rTmp1.x,     uVPHeightFogParams.x, rTmp1.y;");
        w.Line("MUL rTmp1.x,     rTmp1.x, uVPHeightFogParams.y;");
        w.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
    } else if (height && distance) {
        w.Line("DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;");
        w.Line("SUB rTmp1.x, uVPHeightFogParams.x, rTmp1.y;");
        w.Line("MUL rTmp1.x, rTmp1.x, uVPHeightFogParams.y;");
        w.Line("MAX rTmp1.x, rTmp1.x, uVPConstant0.w;");
        w.Line("ADD rTmp1.y, rTmp1.w, uVPHeightFogParams.z;");
        // The larger term needs no second clamp, since rTmp1.x is already at least 0. For the
        // smaller one both must be clamped, or a negative distance term would win.
        if (!Bit(key, 30)) {
            w.Line("MAX vFogCoord.x, rTmp1.x, rTmp1.y;");
        } else {
            w.Line("MAX rTmp1.y,     rTmp1.y, uVPConstant0.w;");
            w.Line("MIN vFogCoord.x, rTmp1.x, rTmp1.y;");
        }
    }
}

// Turns the distance in rTmp2.w into an attenuation in rTmp2.z, with the light colour's w as the
// scale. If distance times scale is 0.5, the squared form gives (1 - 0.5)^2 = 0.25 and the other
// gives 1 - 0.5^2 = 0.75.
void WriteFalloff(GLES2TextWriter& w, u32 light, bool squared)
{
    if (squared) {
        w.LineF("MAD rTmp2.z, -rTmp2.w, uVPLight%uColor.w, uVPConstant0.z;", light);
        // Clamping has to come before squaring: a scaled distance of 3 gives -2, which would
        // square to 4 and light the vertex again.
        w.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
        w.Line("MUL rTmp2.z, rTmp2.z, rTmp2.z;");
    } else {
        w.LineF("MUL rTmp2.z, rTmp2.w, uVPLight%uColor.w;", light);
        w.Line("MAD rTmp2.z, -rTmp2.z, rTmp2.z, uVPConstant0.z;");
        w.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
    }
}

// Adds each light to the colour in rTmp1, using the normal in rTmp3 and, for point lights,
// rEyePos. rTmp2 and rTmp4 are scratch, so nothing that must survive may be in them.
void WriteLights(GLES2TextWriter& w, u64 key, const VertexKey& k)
{
    const bool specular = Bit(key, 27);
    for (u32 i = 0; i < k.dir; ++i) {
        if (!specular) {
            w.LineF("DP3 rTmp4.w, rTmp3, uVPLight%uDir;", i);
            w.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
            w.LineF("MAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;", i);
        } else {
            w.LineF("DP3 rTmp4.y, rTmp3, uVPLight%uDir;", i);
            w.LineF("DP3 rTmp4.z, rTmp3, uVPLight%uHalf;", i);
            w.Line("MAX rTmp4,   rTmp4, uVPConstant0.w;");
            w.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
            w.LineF("MUL rTmp2, rTmp4.y, uVPLight%uColor;", i);
            w.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
            w.Line("ADD rTmp1, rTmp1, rTmp4;");
        }
    }
    for (u32 j = 0; j < k.point; ++j) {
        const u32 light = k.dir + j;
        w.LineF("SUB rTmp4, uVPLight%uPos, rEyePos;", light);
        w.Line("DP3 rTmp2.w, rTmp4,   rTmp4;");
        // The reciprocal root normalises the light direction first; its reciprocal then gives back
        // the plain distance that WriteFalloff expects.
        w.Line("RSQ rTmp2.w, rTmp2.w;");
        w.Line("MUL rTmp4, rTmp4, rTmp2.w;");
        w.Line("RCP rTmp2.w, rTmp2.w;");
        WriteFalloff(w, light, j < k.squaredPoint);
        if (!specular) {
            w.Line("DP3 rTmp4.w, rTmp3, rTmp4;");
            w.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
            w.Line("MUL rTmp4, rTmp4, rTmp2.z;");
            w.LineF("MAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;", light);
        } else {
            // The eye sits at the origin of eye space, so subtracting the normalised position adds
            // the direction towards the viewer. Normalising that sum gives the half vector.
            w.Line("NRM rHalf.xyz, rEyePos.xyz;");
            w.Line("SUB rHalf.xyz, rTmp4, rHalf;");
            w.Line("NRM rHalf.xyz, rHalf.xyz;");
            w.Line("DP3 rTmp4.y, rTmp3, rTmp4;");
            w.Line("DP3 rTmp4.z, rTmp3, rHalf;");
            w.Line("MAX rTmp4, rTmp4, uVPConstant0.w;");
            w.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
            w.Line("MUL rTmp4, rTmp4, rTmp2.z;");
            w.LineF("MUL rTmp2, rTmp4.y, uVPLight%uColor;", light);
            w.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
            w.Line("ADD rTmp1, rTmp1, rTmp4;");
        }
    }
    for (u32 j = 0; j < k.pointNoNormal; ++j) {
        const u32 light = k.dir + k.point + j;
        w.LineF("SUB rTmp4, uVPLight%uPos, rEyePos;", light);
        w.Line("DP3 rTmp2.w, rTmp4,   rTmp4;");
        w.Line("RSQ rTmp2.w, rTmp2.w;");
        w.Line("RCP rTmp2.w, rTmp2.w;");
        WriteFalloff(w, light, j < k.squaredNoNormal);
        w.LineF("MAD rTmp1, rTmp2.z, uVPLight%uColor, rTmp1;", light);
    }
}

// Starts from the emissive colour, plus the vertex colour with bit 7, and sets alpha last because
// the light sums also write w. Alpha is the vertex alpha with bit 23 and otherwise 1.
void WriteColor(GLES2TextWriter& w, u64 key, const VertexKey& k)
{
    if (k.dir + k.point + k.pointNoNormal == 0) {
        if (Bit(key, 29))
            w.Line("MOV vNormal, rTmp3;");
        w.Line(Bit(key, 7) ? "ADD vColor, uVPEmissive, aColor;" : "MOV vColor,   uVPEmissive;");
        w.Line(Bit(key, 23) ? "MOV vColor.w, aColor.w;" : "MOV vColor.w, uVPConstant0.z;");
        return;
    }
    w.Line(Bit(key, 7) ? "ADD rTmp1, uVPEmissive, aColor;" : "MOV rTmp1, uVPEmissive;");
    if (k.lit)
        WriteLights(w, key, k);
    w.Line(Bit(key, 23) ? "MOV rTmp1.w, aColor.w;" : "MOV rTmp1.w, uVPConstant0.z;");
    w.Line("MOV vColor, rTmp1;");
}

// Writes one output per stage. The sphere map still needs the normal in rTmp3 and the position in
// rEyePos, so the lighting code must leave both intact.
void WriteTexCoords(GLES2TextWriter& w, u64 key, const VertexKey& k)
{
    for (u32 i = 0; i < k.stages; ++i) {
        const u32 gen = k.texGen[i];
        if (gen == 0) {
            const char* source = Source(key, i);
            if (k.texMatrix[i]) {
                w.LineF("DP4 vTexCoord%u.x, %s, uVPTexMod%uRow0;", i, source, i);
                w.LineF("DP4 vTexCoord%u.y, %s, uVPTexMod%uRow1;", i, source, i);
            } else {
                w.LineF("MOV vTexCoord%u.xy, %s;", i, source);
            }
            continue;
        }
        if (gen == 1) {
            // Reflects the eye direction about the normal, adds 1 to z, and maps x and y to 0.5 +
            // 0.5 * component / length. A vertex straight ahead at (0, 0, -1) with normal (0, 0,
            // 1) reflects to (0, 0, 1) and lands on the centre, (0.5, 0.5).
            w.Line("NRM rTmp4.xyz, rEyePos.xyz;");
            w.Line("DP3 rTmp4.w, -rTmp4, rTmp3 ;");
            w.Line("MUL rTmp4.w, rTmp4.w, uVPConstant0.y;");
            w.Line("MAD rTmp4,   rTmp4.w, rTmp3, rTmp4;");
            w.Line("ADD rTmp4,   rTmp4, uVPConstant0.wwzw;");
            w.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
            w.Line("RSQ rTmp4.w, rTmp4.w;");
            w.Line("RCP rTmp2,    uVPConstant0.y;");
            w.Line("MUL rTmp4.xy, rTmp4, rTmp2;");
            w.Line("MAD rTmp4.xy, rTmp4.w, rTmp4, rTmp2;");
            w.Line("MOV rTmp4.zw, uVPConstant0.wzwz;");
        } else if (gen == 2) {
            // Presets (0, 0, 0, 1), since only the x and y planes are evaluated.
            w.Line("MOV rTmp4, uVPConstant0.wwwz;");
            w.LineF("DP4 rTmp4.x, rObjPos, uVPTexGen%uRow0;", i);
            w.LineF("DP4 rTmp4.y, rObjPos, uVPTexGen%uRow1;", i);
        } else {
            for (u32 r = 0; r < 4; ++r)
                w.LineF("DP4 rTmp4.%c, rEyePos, uVPTexGen%uRow%u;", kComponents[r], i, r);
        }
        w.LineF("MOV vTexCoord%u, rTmp4;", i);
        if (k.texMatrix[i]) {
            // Reads rTmp4 again because an ARB vertex program cannot read its outputs. Only x and
            // y are replaced; z and w keep the generated values.
            w.LineF("DP4 vTexCoord%u.x, rTmp4, uVPTexMod%uRow0;", i, i);
            w.LineF("DP4 vTexCoord%u.y, rTmp4, uVPTexMod%uRow1;", i, i);
        }
    }
}

} // namespace

// Writes the whole program for a key into aProgramText and returns the writer's text. paletteSize
// may be null; otherwise it receives the number of bone matrices, at most 64 and 0 for a key
// without skinning.
const char* GFXDevice::WriteGenericVertexProgram(u64 key, u16* paletteSize)
{
    const VertexKey k(key, GetProgramTextureUnits());
    const u32 palette = PaletteMatrices(key, k, GetProgramMaxVertexUniforms());
    if (paletteSize != nullptr)
        *paletteSize = static_cast<u16>(palette);
    GLES2TextWriter w(aProgramText, kProgramTextSize);
    WriteDeclarations(w, key, k, palette);

    if (k.skin == 0) {
        w.Line("MOV rObjPos, aPosition;");
        w.Line("MOV rTmp4,   aNormal;");
        if (Bit(key, 21))
            w.Line("MOV rTmp5, aTangent;");
    } else {
        WriteSkinning(w, key, k);
    }
    for (u32 r = 0; r < 4; ++r)
        w.LineF("DP4 rTmp1.%c, uVPModelViewProjRow%u, rObjPos;", kComponents[r], r);
    // Bit 31 puts the clip position in vEyePos and takes precedence over bit 28, which asks for
    // the eye-space position.
    if (Bit(key, 31))
        w.Line("MOV vEyePos, rTmp1;");
    if (k.eye) {
        for (u32 r = 0; r < 4; ++r)
            w.LineF("DP4 rEyePos.%c, uVPModelViewRow%u, rObjPos;", kComponents[r], r);
        if (Bit(key, 28) && !Bit(key, 31))
            w.Line("MOV vEyePos, rEyePos;");
    }
    if (k.normal) {
        for (u32 r = 0; r < 3; ++r)
            w.LineF("DP3 rTmp3.%c, uVPModelViewITRow%u, rTmp4;", kComponents[r], r);
        w.Line("NRM rTmp3.xyz, rTmp3.xyz;");
    }
    // The position has to go out here, because WriteFog and WriteColor both reuse rTmp1.
    w.Line("MOV result.position, rTmp1;");
    WriteFog(w, key);
    // The normal and tangent must be sent before WriteColor, whose lighting code overwrites rTmp4.
    if (Bit(key, 21)) {
        for (u32 r = 0; r < 3; ++r)
            w.LineF("DP3 vNormal.%c, uVPModelViewRow%u, rTmp4;", kComponents[r], r);
        for (u32 r = 0; r < 3; ++r)
            w.LineF("DP3 vTangent.%c, uVPModelViewRow%u, rTmp5;", kComponents[r], r);
        w.Line("MOV vTangent.w, aTangent.w;");
    } else if (Bit(key, 8) || Bit(key, 29)) {
        w.Line("MOV vNormal, rTmp3;");
    }
    WriteColor(w, key, k);
    WriteTexCoords(w, key, k);
    w.Append("END");
    return w.Text();
}

} // namespace Corvane::EngineCore
