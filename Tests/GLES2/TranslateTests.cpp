/*
 * Feeds ARB assembly programs through the device's TranslateProgram() and compares the GLSL ES
 * text that comes back. The input is either written by the device's own generic vertex program
 * writer or put together by hand, and the key passed alongside can change the result for the same
 * text. Some tests compare whole programs or their declarations, while the table test cuts out the
 * body of main() to check one statement at a time. A refused program is expected to give an empty
 * string and one logged warning.
 */
#include "GLES2TestSupport.h"

#include <gtest/gtest.h>

using namespace GLES2TestSupport;

namespace {

// The device lives for this call alone, so no translation can depend on an earlier one. The
// returned std::string owns its text and remains valid after the device is gone.
std::string Translate(u64 key, const std::string& text)
{
    auto device = MakeProgramDevice();
    return device->TranslateProgram(key, text.c_str());
}

// Returns what follows the first opening brace at a line's end, which is the one of main().
// Without a brace the result is empty, and that differs from the "}\n" of an empty body, so a
// refused program cannot pass for an ignored statement.
std::string Body(const std::string& source)
{
    const size_t start = source.find("{\n");
    return start == std::string::npos ? std::string() : source.substr(start + 2);
}

TEST(Translate, VertexKeyZero)
{
    auto device = MakeProgramDevice();
    // The same key goes to the writer and to the translator, because both take it into account.
    // Comparing the complete output also fixes the order of the declarations, the precision
    // qualifiers and the temporaries that are declared but not used by the body.
    const std::string glsl = device->TranslateProgram(0, device->WriteGenericVertexProgram(0, nullptr));
    EXPECT_EQ(glsl, "attribute highp vec4 aPosition;\n"
                    "attribute mediump vec4 aNormal;\n"
                    "attribute mediump vec2 aTexCoord0;\n"
                    "uniform highp vec4 uVPModelViewProjRow0;\n"
                    "uniform highp vec4 uVPModelViewProjRow1;\n"
                    "uniform highp vec4 uVPModelViewProjRow2;\n"
                    "uniform highp vec4 uVPModelViewProjRow3;\n"
                    "const vec4 uVPConstant0 = vec4( 3.0, 2.0, 1.0, 0.0 );\n"
                    "uniform mediump vec4 uVPEmissive;\n"
                    "varying lowp vec4 vColor;\n"
                    "varying highp vec2 vTexCoord0;\n"
                    "varying highp vec2 vTexCoord1;\n"
                    "varying highp vec2 vTexCoord2;\n"
                    "varying highp vec2 vTexCoord3;\n"
                    "void main()\n"
                    "{\n"
                    "vec4 rTmp1;\n"
                    "vec4 rTmp2;\n"
                    "vec4 rTmp3;\n"
                    "vec4 rTmp4;\n"
                    "highp vec4 rObjPos;\n"
                    "rObjPos = vec4(aPosition);\n"
                    "rTmp4 = vec4(aNormal);\n"
                    "rTmp1.x = float(dot(uVPModelViewProjRow0, rObjPos));\n"
                    "rTmp1.y = float(dot(uVPModelViewProjRow1, rObjPos));\n"
                    "rTmp1.z = float(dot(uVPModelViewProjRow2, rObjPos));\n"
                    "rTmp1.w = float(dot(uVPModelViewProjRow3, rObjPos));\n"
                    "gl_Position = vec4(rTmp1);\n"
                    "vColor = vec4(uVPEmissive);\n"
                    "vColor.w = float(uVPConstant0.z);\n"
                    "vTexCoord0.xy = vec2(aTexCoord0);\n"
                    "vTexCoord1.xy = vec2(aTexCoord0);\n"
                    "vTexCoord2.xy = vec2(aTexCoord0);\n"
                    "vTexCoord3.xy = vec2(aTexCoord0);\n"
                    "}\n");
}

TEST(Translate, SkinnedPaletteIsAFixedArray)
{
    auto device = MakeProgramDevice();
    const std::string text = device->WriteGenericVertexProgram(0x2, nullptr);
    // Checks the input before the output: the range 2..121 spans 120 registers, yet the GLSL array
    // below has 54 entries. If the writer stopped emitting this range, the size check would no
    // longer show that the two are independent.
    ASSERT_NE(text.find("program.local[2..121]"), std::string::npos);
    const std::string glsl = device->TranslateProgram(0x2, text.c_str());
    EXPECT_TRUE(HasLine(glsl, "uniform highp vec4 uVPSkinMatrices[54];"));
    EXPECT_TRUE(HasLine(glsl, "int a0;"));
    // The address register becomes a plain int, so its float source needs an explicit conversion.
    // The constant offset stays inside the index, as in a0+2 below.
    EXPECT_TRUE(HasLine(glsl, "a0 = int(rTmp1.y);"));
    EXPECT_TRUE(HasLine(glsl, "rTmp3.z = float(dot(uVPSkinMatrices[a0+2], aPosition));"));
}

TEST(Translate, StatementsOfTheTable)
{
    // One statement with its expected translation. The flag picks the program header, and the key
    // matters where the output depends on it: the same MOV to vTexCoord0 builds a vec2 under key 0
    // and a vec4 under 3 << 12.
    struct Case {
        bool fragment;
        u64 key;
        const char* statement;
        const char* glsl;  // null: nothing in the body
    };
    // Several rows hold operand orders that are easy to reverse. LRP a, b, c means a*b + (1-a)*c,
    // so it becomes mix(c, b, a); SGE a, b becomes step(b, a) because step takes the edge first.
    // MUL_SAT is capped at 1.0 from above, while SUB_SAT, whose result can be negative, is clamped
    // at both ends. The MAD row expects uFPConstant1.x and -uFPConstant1.w as the literals 2.0 and
    // -1.0, although the MOV row keeps the constant by name.
    const Case cases[] = {
        {true, 0, "MUL_SAT rOut0.xyz, rOut0, rTmp2;", "rOut0.xyz = vec3(min(vec3(rOut0) * vec3(rTmp2), 1.0));"},
        {true, 0, "TEX rOut0, rBaseUV, texture[1], 2D;", "rOut0 = texture2D(uFPTexture1, rBaseUV.xy);"},
        {true, 0, "TEX rTmp0.x, fragment.texcoord[2], texture[1], 2D;",
         "rTmp0.x = float(texture2D(uFPTexture1, vTexCoord2.xy));"},
        {true, 1u << 20, "TXP rOut0, fragment.texcoord[0], texture[0], 2D;",
         "rOut0 = texture2DProj(uFPTexture0, vTexCoord0);"},
        {true, 0, "DSC rOut0.w, uFPAlphaParams.x;", "if(rOut0.w<=uFPAlphaParams.x) discard;"},
        {true, 0, "KIL rTmp0.x;", "if(rTmp0.x<0.0) discard;"},
        {false, 0, "ARL a0.x, rTmp1.x;", "a0 = int(rTmp1.x);"},
        {false, 0, "MOV result.position, rTmp1;", "gl_Position = vec4(rTmp1);"},
        {false, 0, "MOV vTexCoord0, rTmp4;", "vTexCoord0 = vec2(rTmp4);"},
        {false, u64(3) << 12, "MOV vTexCoord0, rTmp4;", "vTexCoord0 = vec4(rTmp4);"},
        {false, 0, "MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;", "vFogCoord = float(max(rTmp1.x, uVPConstant0.w));"},
        {true, 0, "SLT t0.x, t0.x, fragment.texcoord[0].z;", "t0.x = float((t0.x<vTexCoord0.z)?1.0:0.0);"},
        {true, 0, "SGE t0.x, t0.x, fragment.texcoord[0].z;", "t0.x = float(step(vTexCoord0.z, t0.x));"},
        {true, 0, "MOV rOut0, uFPConstant1.wwww;", "rOut0 = vec4(uFPConstant1.wwww);"},
        {true, 0, "MAD rEyeSpaceNormal, rNormalMap, uFPConstant1.x, -uFPConstant1.w;",
         "rEyeSpaceNormal = vec3(vec3(rNormalMap) * vec3(2.0) + vec3(-1.0));"},
        {true, 0, "LRP rOut0.xyz, rTmp0.x, uFPFresnel, rOut0;",
         "rOut0.xyz = mix(vec3(rOut0), vec3(uFPFresnel), rTmp0.x);"},
        {true, 0, "SUB_SAT rOut0, rOut0, rTmp0;", "rOut0 = clamp(vec4(rOut0) - vec4(rTmp0), 0.0, 1.0);"},
        {true, 0, "RCP rEyeSpaceNormal.z, rEyeSpaceNormal.z;", "rEyeSpaceNormal.z = float(1.0 / rEyeSpaceNormal.z);"},
        {true, 0, "XPD rBitangent.xyz, rTangent,   rNormal;",
         "rBitangent.xyz = vec3(vec4(cross(vec3(rTangent), vec3(rNormal)), 0.0));"},
        {true, 0, "MOV result.color[1].rgb, rTmp0;", "gl_FragData[1].rgb = vec3(rTmp0);"},
        {true, 0, "EX2 rTmp0.x, -rTmp0.x;", "rTmp0.x = float(exp2(-rTmp0.x));"},
        // GLSL builds no vec4 from a vec3 alone: the encoded normal of the normal pass gets w = 1.
        {true, 0, "MOV result.color,    rEyeSpaceNormal;", "gl_FragColor = vec4(vec4(rEyeSpaceNormal, 1.0));"},
        {true, 0, "MOV rOut0.xyz, rEyeSpaceNormal;", "rOut0.xyz = vec3(rEyeSpaceNormal);"},
        {true, 0, "OPTION ARB_fog_exp;", nullptr},
        {true, 0, "FOO rOut0, rTmp0;", nullptr},
    };
    for (const Case& c : cases) {
        // The smallest program around the statement: a header, the statement and END. No PARAM or
        // TEMP lines are included, so the rows rely on the translator accepting undeclared names.
        const std::string text = std::string(c.fragment ? "!!ARBfp1.0\n" : "!!ARBvp1.0\n") + c.statement + "\nEND";
        const std::string body = Body(Translate(c.key, text));
        // A dropped statement leaves just the closing brace of main(). The loop continues after a
        // mismatch, and the streamed statement tells which row failed.
        EXPECT_EQ(body, c.glsl == nullptr ? std::string("}\n") : std::string(c.glsl) + "\n}\n") << c.statement;
    }
}

TEST(Translate, FragmentDeclarationsComeFromUse)
{
    // Texture unit 0 is sampled first as RECT and then as 2D, and unit 1 is skipped, as are
    // coordinate sets 0 and 2. This shows that samplers and varyings follow the TEX statements and
    // that the first use of a unit fixes its sampler type.
    const std::string glsl = Translate(0, "!!ARBfp1.0\n"
                                          "PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };\n"
                                          "PARAM  uFPAlphaParams  = program.local[0];\n"
                                          "PARAM  uFPLight3Color = program.local[9];\n"
                                          "PARAM  uFPLight13Color = program.local[19];\n"
                                          "TEMP rOut0;\n"
                                          "TEMP rBaseUV;\n"
                                          "TEMP rNormalMapHD;\n"
                                          "TEX rOut0, fragment.texcoord[1], texture[0], RECT;\n"
                                          "TEX rOut0, fragment.texcoord[1], texture[0], 2D;\n"
                                          "TEX rOut0, fragment.texcoord[3], texture[2], 2D;\n"
                                          "END");
    // Cut before main(), so this compares declarations only. The uniforms come from the PARAM
    // lines even though no statement reads them, and the two light colours differ in precision.
    EXPECT_EQ(glsl.substr(0, glsl.find("void main()")),
              "precision mediump float;\n"
              "const vec4 uFPConstant1 = vec4( 2.0, 0.5, 0.01, 1.0 );\n"
              "uniform lowp vec4 uFPAlphaParams;\n"
              "uniform lowp vec4 uFPLight3Color;\n"
              "uniform mediump vec4 uFPLight13Color;\n"
              "uniform lowp sampler2DRect uFPTexture0;\n"
              "uniform lowp sampler2D uFPTexture2;\n"
              "varying highp vec2 vTexCoord1;\n"
              "varying highp vec2 vTexCoord3;\n");
    // Temporaries are declared inside main(), beyond the part compared above. Their size depends
    // on the name: rBaseUV is a vec2, rNormalMapHD a vec4.
    EXPECT_TRUE(HasLine(glsl, "mediump vec2 rBaseUV;"));
    EXPECT_TRUE(HasLine(glsl, "mediump vec4 rNormalMapHD;"));
    EXPECT_TRUE(HasLine(glsl, "rOut0 = texture2DRect(uFPTexture0, vTexCoord1.xy);"));
}

TEST(Translate, TextBeyondTheLimitsFailsWithALogLine)
{
    const std::string longOperand(40, 'r');
    const std::string longStatement = "MOV rOut0, rTmp0" + std::string(260, ' ') + "x;";
    // One text for each limit: an operand of 40 characters, a statement of 278 characters that is
    // mostly spaces, and a MAD with four sources where the instruction takes three.
    const std::string cases[] = {
        "!!ARBfp1.0\nMOV rOut0, " + longOperand + ";\nEND",
        "!!ARBfp1.0\n" + longStatement + "\nEND",
        "!!ARBfp1.0\nMAD rOut0, rTmp0, rTmp1, rTmp2, rTmp3;\nEND",
    };
    for (const std::string& text : cases) {
        // Created anew in each round and before the translation, so the count of one belongs to
        // this text alone.
        WarningLog warnings;
        EXPECT_EQ(Translate(0x100, text), "") << text.substr(0, 40);
        // Must be an assertion, since the next check reads the first entry and an empty log has
        // none.
        ASSERT_EQ(warnings.Get().size(), 1u);
        EXPECT_NE(warnings.Get()[0].find("translator's limits"), std::string::npos);
    }

    // A program whose translation outgrows the buffer is refused rather than cut.
    std::string huge = "!!ARBfp1.0\n";
    // Each added statement is short and well formed, so only the total length can cause the
    // refusal. At 52 characters a line, the loop stops after 1346 statements, just past 70000
    // characters.
    while (huge.size() < 70000)
        huge += "MAD_SAT rOut0.xyz, rTmp0.x, uFPEffectParams, rOut0;\n";
    WarningLog warnings;
    EXPECT_EQ(Translate(0x100, huge + "END"), "");
    EXPECT_EQ(warnings.Get().size(), 1u);
}

} // namespace
