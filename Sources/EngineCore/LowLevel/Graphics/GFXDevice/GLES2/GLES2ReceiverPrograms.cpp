/*
 * Writes the GLSL ES sources of the shadow receiver programs from two tables of forms, one text
 * per row. Vertex and Fragment build all the texts of their table on their first call, through
 * VertexText or FragmentText, and from then on only search by number. The two halves meet by name:
 * vEyePos, vEyeNormal and vTexCoord0 to vTexCoord3 must be spelled and typed alike in both
 * writers. A fragment program links only with a vertex form that has at least its maps, and the
 * normal when it uses the light.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2ReceiverPrograms.h"

#include <string>

namespace Corvane::EngineCore {

namespace {

constexpr char kComponents[] = "xyzw";

// One vertex program. The influences index kComponents and the components of aWeight and aMatrix,
// so they must not exceed four.
struct VertexForm {
    u32 number;
    u32 maps;
    u32 influences; // 0: not skinned
    bool normal;
};

// 10 to 17: one to four maps, odd numbers with the normal; 18 to 25: skinned, one map.
constexpr VertexForm kVertexForms[] = {
    {10, 1, 0, false}, {11, 1, 0, true}, {12, 2, 0, false}, {13, 2, 0, true}, {14, 3, 0, false}, {15, 3, 0, true},
    {16, 4, 0, false}, {17, 4, 0, true}, {18, 1, 1, false}, {19, 1, 2, false}, {20, 1, 3, false}, {21, 1, 4, false},
    {22, 1, 1, true},  {23, 1, 2, true}, {24, 1, 3, true},  {25, 1, 4, true},
};

// Writes a matrix product as one dot per row: Dots("uVPModelViewRow", "p", 3) gives
// vec3(dot(uVPModelViewRow0, p), dot(uVPModelViewRow1, p), dot(uVPModelViewRow2, p)). The position
// p is a vec4 and takes whole rows; a normal is a vec3, so its rows are cut to .xyz or the dot
// would not compile. The test is on the name "p", so renaming that shader variable breaks the
// three-row case.
std::string Dots(const char* row, const std::string& of, u32 rows)
{
    std::string text = rows == 3 ? "vec3(" : "vec4(";
    for (u32 r = 0; r < rows; ++r) {
        text += std::string(r ? ", " : "") + "dot(" + row + std::to_string(r) + (rows == 3 && of != "p" ? ".xyz" : "") +
                ", " + of + ")";
    }
    return text + ")";
}

std::string VertexText(const VertexForm& form)
{
    std::string t = "attribute highp vec4 aPosition;\n";
    if (form.normal)
        t += "attribute mediump vec3 aNormal;\n";
    // At three rows per bone the 54 vectors hold 18 bones, so the indices in aMatrix run from 0 to
    // 17.
    if (form.influences > 0)
        t += "attribute mediump vec4 aWeight;\nattribute mediump vec4 aMatrix;\n"
             "uniform highp vec4 uVPSkinMatrices[54];\n";
    for (u32 r = 0; r < 4; ++r)
        t += "uniform highp vec4 uVPModelViewProjRow" + std::to_string(r) + ";\n";
    for (u32 r = 0; r < 3; ++r)
        t += "uniform highp vec4 uVPModelViewRow" + std::to_string(r) + ";\n";
    if (form.normal)
        for (u32 r = 0; r < 3; ++r)
            t += "uniform highp vec4 uVPModelViewITRow" + std::to_string(r) + ";\n";
    for (u32 m = 0; m < form.maps; ++m)
        for (u32 r = 0; r < 4; ++r)
            t += "uniform highp vec4 uVPTexGen" + std::to_string(m) + "Row" + std::to_string(r) + ";\n";
    t += "varying highp vec3 vEyePos;\n";
    if (form.normal)
        t += "varying mediump vec3 vEyeNormal;\n";
    for (u32 m = 0; m < form.maps; ++m)
        t += "varying highp vec4 vTexCoord" + std::to_string(m) + ";\n";
    t += "void main()\n{\n";
    if (form.influences == 0) {
        t += "    highp vec4 p = aPosition;\n";
        if (form.normal)
            t += "    mediump vec3 n = aNormal;\n";
    } else {
        // Each influence adds its weighted bone transform (three rows per bone); one influence
        // takes its bone whole.
        t += "    highp vec4 p = vec4(0.0, 0.0, 0.0, aPosition.w);\n";
        if (form.normal)
            t += "    mediump vec3 n = vec3(0.0);\n";
        t += "    int bone;\n";
        for (u32 i = 0; i < form.influences; ++i) {
            const char c = kComponents[i];
            const std::string weight = form.influences == 1 ? "" : std::string(" * aWeight.") + c;
            // The attribute holds a bone number, not a row: bone 5 starts at row 15 and uses rows
            // 15, 16 and 17.
            t += std::string("    bone = int(aMatrix.") + c + " * 3.0);\n";
            // Only xyz is summed; w keeps the value from aPosition. The weights are not normalised
            // here, so with two or more influences those used must add up to one.
            t += "    p.xyz += vec3(dot(uVPSkinMatrices[bone], aPosition), dot(uVPSkinMatrices[bone + 1], aPosition),\n"
                 "                  dot(uVPSkinMatrices[bone + 2], aPosition))" + weight + ";\n";
            if (form.normal)
                t += "    n += vec3(dot(uVPSkinMatrices[bone].xyz, aNormal), dot(uVPSkinMatrices[bone + 1].xyz, aNormal),\n"
                     "              dot(uVPSkinMatrices[bone + 2].xyz, aNormal))" + weight + ";\n";
        }
    }
    t += "    gl_Position = " + Dots("uVPModelViewProjRow", "p", 4) + ";\n";
    t += "    vEyePos = " + Dots("uVPModelViewRow", "p", 3) + ";\n";
    if (form.normal)
        t += "    vEyeNormal = " + Dots("uVPModelViewITRow", "n", 3) + ";\n";
    // The temporary name string lives until the end of the statement, so the pointer given to Dots
    // stays valid while it is read.
    for (u32 m = 0; m < form.maps; ++m)
        t += "    vTexCoord" + std::to_string(m) + " = " + Dots(("uVPTexGen" + std::to_string(m) + "Row").c_str(), "p", 4) +
             ";\n";
    return t + "}\n";
}

// One fragment program: packed selects the four-byte depth, fade the fading with distance, light
// the normal term.
struct FragmentForm {
    u32 number;
    u32 maps;
    u32 samples;
    bool packed;
    bool fade;
    bool light;
};

// The rows are in no numeric order, since the number is only a search key. Rows with several maps
// all have one sample and the fade, and need both: the split test reads vEyePos, which is declared
// only with the fade, and uFPCustom2 cannot hold the fade values and the filter width at once.
constexpr FragmentForm kFragmentForms[] = {
    {13, 1, 1, false, true, false}, {15, 2, 1, false, true, false}, {18, 3, 1, false, true, false},
    {21, 4, 1, false, true, false}, {24, 1, 1, false, true, true},  {26, 2, 1, false, true, true},
    {29, 3, 1, false, true, true},  {32, 4, 1, false, true, true},  {47, 1, 4, false, true, false},
    {48, 1, 8, false, true, false}, {49, 1, 4, false, true, true},  {50, 1, 8, false, true, true},
    {67, 1, 1, true, true, false},  {69, 1, 4, true, true, false},  {70, 1, 8, true, true, false},
    {68, 1, 1, true, true, true},   {71, 1, 4, true, true, true},   {72, 1, 8, true, true, true},
    {81, 1, 1, false, false, false}, {83, 1, 4, false, false, false}, {84, 1, 8, false, false, false},
    {82, 1, 1, false, false, true}, {85, 1, 4, false, false, true}, {86, 1, 8, false, false, true},
    {87, 1, 1, true, false, false}, {89, 1, 4, true, false, false}, {90, 1, 8, true, false, false},
    {88, 1, 1, true, false, true},  {91, 1, 4, true, false, true},  {92, 1, 8, true, false, true},
};

// Sample offsets in units of uFPCustom2.x, the filter width in map units (.y holds another value): a square of four, or that square and its cross.
constexpr const char* kOffsets[8] = {"vec2(-0.5, -0.5)", "vec2(0.5, -0.5)", "vec2(-0.5, 0.5)", "vec2(0.5, 0.5)",
                                     "vec2(-1.0, 0.0)",  "vec2(1.0, 0.0)",  "vec2(0.0, -1.0)", "vec2(0.0, 1.0)"};

std::string FragmentText(const FragmentForm& form)
{
    std::string t = "precision mediump float;\n";
    for (u32 m = 0; m < form.maps; ++m)
        t += "uniform highp sampler2D uFPTexture" + std::to_string(m) + ";\n";
    // One map: fade and bias in uFPCustom1, filter steps from uFPCustom2. Several maps: the
    // maps' split distances in uFPCustom1, fade and bias in uFPCustom2.
    const bool splits = form.maps > 1;
    const std::string fadeRegister = splits ? "uFPCustom2" : "uFPCustom1";
    t += "uniform mediump vec4 uFPCustom0;\nuniform highp vec4 uFPCustom1;\n";
    if (form.samples > 1 || splits)
        t += "uniform highp vec4 uFPCustom2;\n";
    if (form.light)
        t += "uniform mediump vec4 uFPLight0Dir;\n";
    if (form.fade)
        t += "varying highp vec3 vEyePos;\n";
    if (form.light)
        t += "varying mediump vec3 vEyeNormal;\n";
    for (u32 m = 0; m < form.maps; ++m)
        t += "varying highp vec4 vTexCoord" + std::to_string(m) + ";\n";
    // The stored depth: the red channel, or four bytes of one value.
    t += "highp float Depth(highp sampler2D map, highp vec2 at)\n{\n";
    // Each channel counts 1/255 of the one before it; 65025 and 16581375 are 255 squared and
    // cubed. A texel of (0.5, 0.5, 0, 0) gives 0.5 + 0.5 / 255, about 0.50196.
    if (form.packed)
        t += "    return dot(texture2D(map, at), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));\n}\n";
    else
        t += "    return texture2D(map, at).r;\n}\n";
    // 1 where the pixel is lit: not deeper than the stored depth, less the bias (.w of the fade
    // register). Outside its map a pixel is lit.
    t += "float Lit(highp sampler2D map, highp vec4 coordinate)\n{\n"
         "    highp vec3 c = coordinate.xyz / coordinate.w;\n"
         "    if (c.x < 0.0 || c.x > 1.0 || c.y < 0.0 || c.y > 1.0)\n"
         "        return 1.0;\n"
         "    highp float z = c.z - " + fadeRegister + ".w;\n";
    // step(z, d) is 1 when d >= z. With a stored depth of 0.5, a pixel at 0.505 and a bias of
    // 0.01, z is 0.495 and the pixel is lit; without the bias it would be shadowed.
    if (form.samples == 1) {
        t += "    return step(z, Depth(map, c.xy));\n}\n";
    } else {
        t += "    float lit = 0.0;\n";
        // Each sample is compared first and the results are averaged, since averaging depths would
        // give no soft edge: three of four samples lit give 0.75. Four samples use the first four
        // offsets, eight use the whole array, and a new count needs its own factor below.
        for (u32 s = 0; s < form.samples; ++s)
            t += std::string("    lit += step(z, Depth(map, c.xy + ") + kOffsets[s] + " * uFPCustom2.xx));\n";
        t += "    return lit * " + std::string(form.samples == 4 ? "0.25" : "0.125") + ";\n}\n";
    }
    t += "void main()\n{\n    float lit = Lit(uFPTexture0, vTexCoord0);\n";
    // Each map covers the depths up to its split distance: a pixel beyond split m - 1 reads map m.
    if (splits)
        t += "    highp float depth = -vEyePos.z;\n";
    // The tests are separate ifs and the last true one wins, so the splits must ascend from .x on.
    // With four maps split at 10, 30 and 60, a depth of 40 reads map 1, then map 2 replaces it.
    // Beyond the last split the last map stays in use.
    for (u32 m = 1; m < form.maps; ++m)
        t += std::string("    if (depth > uFPCustom1.") + kComponents[m - 1] + ")\n        lit = Lit(uFPTexture" +
             std::to_string(m) + ", vTexCoord" + std::to_string(m) + ");\n";
    // A surface turned away from the light gets 0 and is fully shaded whatever the map says.
    // Interpolation shortens the normal, hence the normalize; the light direction is used at the
    // length it is given.
    if (form.light)
        t += "    lit *= clamp(dot(normalize(vEyeNormal), uFPLight0Dir.xyz), 0.0, 1.0);\n";
    // The eye looks down -z, so -vEyePos.z is the distance. The shade fades from distance .x over
    // a length of 1 / .y: with .x = 50 and .y = 0.1 it is halved at 55 and gone from 60 on.
    if (form.fade)
        t += "    float shade = (1.0 - lit) * (1.0 - clamp((-vEyePos.z - " + fadeRegister + ".x) * " + fadeRegister +
             ".y, 0.0, 1.0));\n";
    else
        t += "    float shade = 1.0 - lit;\n";
    // An unshaded pixel is white with alpha 0. Otherwise the colour runs from opaque white to
    // uFPCustom0: with opaque black there, a shade of 0.25 gives 0.75 grey with alpha 1.
    t += "    gl_FragColor = shade <= 0.0 ? vec4(1.0, 1.0, 1.0, 0.0) : mix(vec4(1.0), uFPCustom0, shade);\n}\n";
    return t;
}

// Owns the texts, with text[i] belonging to forms[i]. Find relies on that shared index.
template <typename Form, std::size_t N>
struct Texts {
    std::string text[N];
    Texts(const Form (&forms)[N], std::string (*write)(const Form&))
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = write(forms[i]);
    }
};

template <typename Form, std::size_t N>
const char* Find(const Form (&forms)[N], const Texts<Form, N>& texts, u64 number)
{
    for (std::size_t i = 0; i < N; ++i)
        if (forms[i].number == number)
            return texts.text[i].c_str();
    return "";
}

} // namespace

const char* GLES2ReceiverPrograms::Vertex(u64 number)
{
    // Built once, even when several threads make the first call, and not changed afterwards, so
    // the returned pointers stay valid and callers must not free them.
    static const Texts<VertexForm, std::size(kVertexForms)> texts(kVertexForms, VertexText);
    return Find(kVertexForms, texts, number);
}

const char* GLES2ReceiverPrograms::Fragment(u64 number)
{
    static const Texts<FragmentForm, std::size(kFragmentForms)> texts(kFragmentForms, FragmentText);
    return Find(kFragmentForms, texts, number);
}

} // namespace Corvane::EngineCore
