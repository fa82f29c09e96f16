/*
 * Compares the ARB assembly text written for vertex and fragment keys with the expected lines.
 * Vertex and Fragment make a new device for each call and return the text, so nothing carries over
 * from one key to the next and no GL function table is installed. Two tests compare a whole
 * program; the others look for single lines or for a run of lines, where the order of instructions
 * matters. Spacing counts in the comparisons, since the lines are matched character by character.
 */
#include "GLES2TestSupport.h"

#include <gtest/gtest.h>

using namespace GLES2TestSupport;

namespace {

// Shifts a u64 because bit 31 of a plain int is its sign, which would spread into the upper half
// of the key.
u64 Bit(u32 n) { return u64(1) << n; }

// The palette pointer may be null. When given, it receives the number of skin matrices that fit,
// which depends on the uniform vectors passed in.
std::string Vertex(u64 key, u32 units = 8, u32 uniforms = 128, u16* palette = nullptr)
{
    auto device = MakeProgramDevice(units, uniforms);
    return device->WriteGenericVertexProgram(key, palette);
}

std::string Fragment(u64 key)
{
    auto device = MakeProgramDevice();
    return device->WriteGenericFragmentProgram(key);
}

// The lines of `text` from the first one equal to `first`, `count` of them.
std::vector<std::string> LinesFrom(const std::string& text, const std::string& first, size_t count)
{
    const std::vector<std::string> lines = Lines(text);
    // The whole line has to match, and the run is cut at the end of the text. If no line matches,
    // the empty result fails the comparison with the expected lines instead of reading past the
    // end.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first)
            return std::vector<std::string>(lines.begin() + i, lines.begin() + std::min(lines.size(), i + count));
    return {};
}

TEST(VertexProgramText, KeyZeroIsTheUnlitProgram)
{
    // With no texture generation set, the four outputs copy the same texture coordinate. Alpha
    // comes from uVPConstant0.z, which is 1.0, so the emissive colour's own alpha is overwritten.
    // There is no line break after END.
    EXPECT_EQ(Vertex(0), "!!ARBvp1.0\n"
                         "ATTRIB aPosition = vertex.position;\n"
                         "ATTRIB aNormal = vertex.normal;\n"
                         "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                         "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                         "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                         "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
                         "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
                         "PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };\n"
                         "PARAM uVPEmissive = state.material.emission;\n"
                         "OUTPUT vColor = result.color;\n"
                         "OUTPUT vTexCoord0 = result.texcoord[0];\n"
                         "OUTPUT vTexCoord1 = result.texcoord[1];\n"
                         "OUTPUT vTexCoord2 = result.texcoord[2];\n"
                         "OUTPUT vTexCoord3 = result.texcoord[3];\n"
                         "TEMP rTmp1;\n"
                         "TEMP rTmp2;\n"
                         "TEMP rTmp3;\n"
                         "TEMP rTmp4;\n"
                         "TEMP rObjPos;\n"
                         "MOV rObjPos, aPosition;\n"
                         "MOV rTmp4,   aNormal;\n"
                         "DP4 rTmp1.x, uVPModelViewProjRow0, rObjPos;\n"
                         "DP4 rTmp1.y, uVPModelViewProjRow1, rObjPos;\n"
                         "DP4 rTmp1.z, uVPModelViewProjRow2, rObjPos;\n"
                         "DP4 rTmp1.w, uVPModelViewProjRow3, rObjPos;\n"
                         "MOV result.position, rTmp1;\n"
                         "MOV vColor,   uVPEmissive;\n"
                         "MOV vColor.w, uVPConstant0.z;\n"
                         "MOV vTexCoord0.xy, aTexCoord0;\n"
                         "MOV vTexCoord1.xy, aTexCoord0;\n"
                         "MOV vTexCoord2.xy, aTexCoord0;\n"
                         "MOV vTexCoord3.xy, aTexCoord0;\n"
                         "END");
}

TEST(VertexProgramText, TwoUnitsWriteTwoStagesButLaterStagesStillNeedTheEyeSpace)
{
    // Stage 2 asks for a sphere map: not written, but the normal and eye position are computed.
    const std::string text = Vertex((u64(1) << 15) | (u64(1) << 17), 2);
    EXPECT_TRUE(HasLine(text, "OUTPUT vTexCoord1 = result.texcoord[1];"));
    EXPECT_FALSE(HasLine(text, "OUTPUT vTexCoord2 = result.texcoord[2];"));
    EXPECT_EQ(text.find("uVPTexMod2"), std::string::npos);
    EXPECT_TRUE(HasLine(text, "TEMP rEyePos;"));
    EXPECT_TRUE(HasLine(text, "NRM rTmp3.xyz, rTmp3.xyz;"));
    EXPECT_EQ(text.find("NRM rTmp4.xyz, rEyePos.xyz;"), std::string::npos);
}

TEST(VertexProgramText, SkinningBlendsInfluencesFromThePalette)
{
    u16 palette = 0;
    const std::string one = Vertex(0x1, 8, 128, &palette);
    // A matrix takes three rows: locals 2 to 121 are 120 rows, so 40 matrices fit. The program
    // multiplies the matrix index by uVPConstant0.x, 3.0, to get its first row, so index 5 uses
    // rows 15 to 17.
    EXPECT_EQ(palette, 40);
    EXPECT_TRUE(HasLine(one, "PARAM uVPSkinMatrices[] = { program.local[2..121] };"));
    EXPECT_EQ(LinesFrom(one, "ADDRESS  a0;", 8),
              (std::vector<std::string>{"ADDRESS  a0;", "MUL rTmp1, aMatrix, uVPConstant0.x;", "ARL a0.x, rTmp1.x;",
                                        "DP4 rObjPos.x, uVPSkinMatrices[a0.x+0], aPosition;",
                                        "DP4 rObjPos.y, uVPSkinMatrices[a0.x+1], aPosition;",
                                        "DP4 rObjPos.z, uVPSkinMatrices[a0.x+2], aPosition;",
                                        "MOV rObjPos.w, aPosition.w;", "MOV rTmp4.w, aNormal.w;"}));

    const std::string two = Vertex(0x2);
    // The first influence scales the position by its weight and the later ones add to it, so this
    // MUL must come before the MAD lines. Component w belongs to the fourth influence and must not
    // appear with two.
    EXPECT_TRUE(HasLine(two, "MUL rObjPos, rObjPos, aWeight.x;"));
    EXPECT_TRUE(HasLine(two, "ARL a0.x,       rTmp1.y;"));
    EXPECT_TRUE(HasLine(two, "MAD rObjPos,    rTmp3,      aWeight.y,   rObjPos;"));
    EXPECT_FALSE(HasLine(two, "MAD rObjPos,    rTmp3,    aWeight.w,     rObjPos;"));
    EXPECT_TRUE(HasLine(Vertex(0x4), "MAD rObjPos,    rTmp3,    aWeight.w,     rObjPos;"));
    // The three-bit field can hold up to 7, but four influences are the most that are blended.
    for (u64 extra : {5, 6, 7})
        EXPECT_EQ(Vertex(extra), Vertex(4)) << extra;

    // Too few uniform vectors left: no palette is declared.
    u16 none = 99;
    // Starting at 99 shows that 0 is really written. The text is still returned, and the cache
    // tests use this case to get a program that does not compile.
    EXPECT_EQ(Vertex(0x1, 8, 8, &none).find("uVPSkinMatrices[] ="), std::string::npos);
    EXPECT_EQ(none, 0);
}

TEST(VertexProgramText, EyePositionAndFogOutputs)
{
    const std::string both = Vertex(Bit(28) | Bit(31));
    // Bits 28 and 31 both need vEyePos, yet it may be declared just once. When both are set, bit
    // 31 decides what is written to it.
    size_t first = both.find("OUTPUT vEyePos");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(both.find("OUTPUT vEyePos", first + 1), std::string::npos);
    EXPECT_TRUE(HasLine(both, "MOV vEyePos, rTmp1;"));
    EXPECT_FALSE(HasLine(both, "MOV vEyePos, rEyePos;"));
    EXPECT_TRUE(HasLine(Vertex(Bit(28)), "MOV vEyePos, rEyePos;"));

    const std::string fogs = Vertex(Bit(24) | Bit(25));
    // Bit 24 gives (x - height) * y, held at 0 or above, and bit 25 gives w + z, with x, y and z
    // from uVPHeightFogParams. For parameters 10, 0.1, -5, height 4 and w 8 these are 0.6 and 3,
    // so MAX writes 3 and bit 30's MIN writes 0.6. The height must be read before rTmp1.y is
    // overwritten with the second value.
    EXPECT_EQ(LinesFrom(fogs, "DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;", 6),
              (std::vector<std::string>{"DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;",
                                        "SUB rTmp1.x, uVPHeightFogParams.x, rTmp1.y;",
                                        "MUL rTmp1.x, rTmp1.x, uVPHeightFogParams.y;",
                                        "MAX rTmp1.x, rTmp1.x, uVPConstant0.w;",
                                        "ADD rTmp1.y, rTmp1.w, uVPHeightFogParams.z;",
                                        "MAX vFogCoord.x, rTmp1.x, rTmp1.y;"}));
    const std::string minimum = Vertex(Bit(24) | Bit(25) | Bit(30));
    EXPECT_TRUE(HasLine(minimum, "MIN vFogCoord.x, rTmp1.x, rTmp1.y;"));
    EXPECT_TRUE(HasLine(Vertex(Bit(24)), "MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;"));
}

TEST(VertexProgramText, LightsAreNumberedInDeclarationOrderWithTheirFalloff)
{
    // One directional, one point (squared-linear), one without the normal term.
    const u64 key = (u64(1) << 3) | (u64(1) << 5) | (u64(1) << 32) | (u64(1) << 34);
    const std::string text = Vertex(key);
    EXPECT_TRUE(HasLine(text, "PARAM uVPLight0Dir = state.light[0].position;"));
    EXPECT_TRUE(HasLine(text, "PARAM uVPLight1Pos = state.light[1].position;"));
    EXPECT_TRUE(HasLine(text, "PARAM uVPLight2Pos = state.light[2].position;"));
    // The count at bit 34 gives light 1 the falloff 1 - rTmp2.w * uVPLight1Color.w: with 4 and 0.1
    // that is 0.6. Light 2 has no such count at bit 36 and keeps the plain product.
    EXPECT_TRUE(HasLine(text, "MAD rTmp2.z, -rTmp2.w, uVPLight1Color.w, uVPConstant0.z;"));
    EXPECT_TRUE(HasLine(text, "MUL rTmp2.z, rTmp2.w, uVPLight2Color.w;"));
    EXPECT_TRUE(HasLine(text, "MAD rTmp1, rTmp2.z, uVPLight2Color, rTmp1;"));
    EXPECT_TRUE(HasLine(text, "MOV vColor, rTmp1;"));
    // Per-pixel lighting: the counts do not light the vertex colour.
    EXPECT_EQ(Vertex(Bit(8) | (u64(1) << 3)).find("uVPLight0"), std::string::npos);
}

TEST(FragmentProgramText, KeyOneHundredIsWhiteTimesVertexColour)
{
    // The colour starts at uFPConstant1.w, 1.0, and is multiplied by the vertex colour. It is then
    // doubled by uFPConstant1.x, so a vertex colour of 0.5 comes out as 1.0. Alpha is scaled by
    // uFPAlphaParams.w and not doubled.
    EXPECT_EQ(Fragment(0x100), "!!ARBfp1.0\n"
                               "OPTION ARB_precision_hint_fastest;\n"
                               "PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };\n"
                               "PARAM  uFPAlphaParams  = program.local[0];\n"
                               "PARAM  uFPEffectParams = program.local[1];\n"
                               "TEMP rOut0;\n"
                               "TEMP rTmp0;\n"
                               "ATTRIB vColor = fragment.color;\n"
                               "MOV rOut0, uFPConstant1.w;\n"
                               "MUL rOut0.xyz, rOut0, vColor;\n"
                               "MUL rOut0.w, rOut0.w, uFPAlphaParams.w;\n"
                               "MUL rOut0.xyz, rOut0, uFPConstant1.x;\n"
                               "MOV result.color, rOut0;\n"
                               "END");
    // These modes sample no map, so the text is the same as for mode 0.
    for (u64 mode : {12, 40, 63})
        EXPECT_EQ(Fragment(0x100 | mode), Fragment(0x100)) << mode;
}

TEST(FragmentProgramText, UnitsFollowTheOrderOfTheMaps)
{
    // The lightmap takes unit 0 and texture coordinate 0, which moves the first effect map up to
    // unit 1 and coordinate 1.
    const std::string lightmapped = Fragment(0x101 | Bit(21));
    EXPECT_TRUE(HasLine(lightmapped, "TEX  rLightMap, fragment.texcoord[0], texture[0], 2D;"));
    EXPECT_TRUE(HasLine(lightmapped, "MOV rBaseUV, fragment.texcoord[1];"));
    EXPECT_TRUE(HasLine(lightmapped, "TEX  rOut0, rBaseUV, texture[1], 2D;"));
    EXPECT_TRUE(HasLine(lightmapped, "ADD_SAT rTmp0.xyz, vColor, rLightMap;"));

    // Lightmap, map 0, map 1, normal map, specular map, one directional pixel light.
    const std::string all = Fragment(0x102 | Bit(21) | Bit(15) | Bit(14) | Bit(17) | (u64(1) << 32));
    EXPECT_TRUE(HasLine(all, "TEX  rTmp0.xyz, fragment.texcoord[2], texture[2], 2D;"));
    EXPECT_TRUE(HasLine(all, "TEX rNormalMap, fragment.texcoord[3], texture[3], 2D;"));
    EXPECT_TRUE(HasLine(all, "TEX rSpecularMap, fragment.texcoord[4], texture[4], 2D;"));
    EXPECT_TRUE(HasLine(all, "MAD     rTmp2.xyz, rTmp0.z, rTmp1, rTmp2;"));
}

TEST(FragmentProgramText, PointLightsFollowTheDirectionalOnes)
{
    const std::string text = Fragment(0x101 | (u64(3) << 32) | (u64(1) << 35));
    // Three directional lights take numbers 0 to 2, so the point light is number 3. Its position
    // and colour use locals 14 and 15, straight after light 2's colour at 13.
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight2Color = program.local[13];"));
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight3Pos  = program.local[14];"));
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight3Color = program.local[15];"));
    EXPECT_TRUE(HasLine(text, "MUL_SAT rTmp4.w, rTmp4.w, uFPLight3Pos.w;"));

    // Squared-linear: clamped at the base level of the light sum.
    const std::string squared = Fragment(0x101 | (u64(1) << 35) | (u64(1) << 43));
    // The result can fall below zero: a product of 1.5 gives 1 - 1.5 = -0.5. The MAX that follows
    // raises it to uFPAlphaParams.z.
    EXPECT_TRUE(HasLine(squared, "MAD rTmp4.w, -rTmp4.w, uFPLight0Pos.w, uFPConstant1.w;"));
    EXPECT_TRUE(HasLine(squared, "MAX rTmp4.w, rTmp4.w, uFPAlphaParams.z;"));
}

TEST(FragmentProgramText, DepthPassSpreadsTheDepthOverFourChannels)
{
    // The first line maps a depth from -1..1 to 0..1, so 0.2 becomes 0.2 * 0.5 + 0.5 = 0.6. FRC
    // then keeps the fraction of each scaled copy, and the SUB takes away from a channel the share
    // held by the next one. Seven lines reach END, so nothing else may follow the depth.
    const std::vector<std::string> tail =
        LinesFrom(Fragment(0x100 | Bit(12)), "MAD rOut0.z, vEyePos.z, uFPConstant1.y, uFPConstant1.y;", 7);
    EXPECT_EQ(tail, (std::vector<std::string>{"MAD rOut0.z, vEyePos.z, uFPConstant1.y, uFPConstant1.y;",
                                              "MUL rOut0, uFPConstant2, rOut0.z;", "FRC rOut0, rOut0;",
                                              "MUL rTmp0, rOut0.yzww, uFPConstant3;", "SUB rOut0, rOut0, rTmp0;",
                                              "MOV result.color, rOut0;", "END"}));
}

} // namespace
