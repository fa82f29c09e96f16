/*
 * Supplies the source text of numbered special shader programs to the ES 2.0 back end. The GLSL
 * sources are string constants assembled from shared macros and listed in two tables of numbers; a
 * lookup asks the shadow-receiver programs first and then searches the table. Programs kept as ARB
 * assembly are returned by separate switch-based methods. An empty string means that there is no
 * text of that kind for the number, while a null from the fragment text lookup means the program
 * is refused. The code keeps no changing state, so lookups may come in any order.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2ReceiverPrograms.h"

namespace Corvane::EngineCore {

namespace {

// The clip position from the model-view-projection rows, as every special vertex program
// computes it.
#define CORVANE_VP_HEAD                                                                                          \
    "attribute highp vec4 aPosition;\n"                                                                         \
    "uniform highp vec4 uVPModelViewProjRow0;\n"                                                                \
    "uniform highp vec4 uVPModelViewProjRow1;\n"                                                                \
    "uniform highp vec4 uVPModelViewProjRow2;\n"                                                                \
    "uniform highp vec4 uVPModelViewProjRow3;\n"
// The uniforms hold the rows of the matrix, so each clip coordinate is one dot product with the
// position. This is a statement for the body of main and needs the declarations of
// CORVANE_VP_HEAD.
#define CORVANE_VP_POSITION                                                                                      \
    "    gl_Position = vec4(dot(uVPModelViewProjRow0, aPosition), dot(uVPModelViewProjRow1, aPosition),\n"       \
    "                       dot(uVPModelViewProjRow2, aPosition), dot(uVPModelViewProjRow3, aPosition));\n"

const char kVegetationSway[] = CORVANE_VP_HEAD
    "attribute lowp vec4 aColor;\n"
    "attribute mediump vec2 aTexCoord0;\n"
    "uniform mediump vec4 uVPCustom0;\n"
    "uniform mediump vec4 uVPCustom1;\n"
    "uniform mediump vec4 uVPCustom2;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec2 vTexCoord0;\n"
    "varying float vFogCoord;\n"
    "void main()\n"
    "{\n"
    "    highp vec3 a = fract((aPosition.xyz + uVPCustom0.x) * 0.159154 + 0.5) * 6.283184 - 3.141592;\n"
    "    highp vec3 a2 = a * a;\n"
    "    highp vec3 s = a + a * a2 * (uVPCustom1.y + a2 * (uVPCustom1.z + a2 * uVPCustom1.w));\n"
    "    highp vec3 c = uVPCustom1.x + a2 * (uVPCustom2.x + a2 * (uVPCustom2.y + a2 * (uVPCustom2.z + a2 * uVPCustom2.w)));\n"
    "    highp float u = aTexCoord0.x;\n"
    "    highp float d = (c.x * s.z * u + s.x * c.z * (uVPCustom1.x - u)) * aTexCoord0.y;\n"
    "    highp vec4 p = vec4(aPosition.xyz + d * uVPCustom0.y, aPosition.w);\n"
    "    gl_Position = vec4(dot(uVPModelViewProjRow0, p), dot(uVPModelViewProjRow1, p), dot(uVPModelViewProjRow2, p),\n"
    "                       dot(uVPModelViewProjRow3, p));\n"
    "    vColor = aColor;\n"
    "    vTexCoord0 = aTexCoord0;\n"
    "    vFogCoord = gl_Position.w;\n"
    "}\n";

// Spreads seven coordinates along one axis around the scaled texture coordinate, with uVPCustom0
// x, y and z as the near, middle and far distance. With distances 0.01, 0.02 and 0.03 and a centre
// of 0.5 they run from 0.47 to 0.53, and vTexCoord3 is the centre. Doing this per vertex leaves
// the fragment program with coordinates it can use unchanged. kSevenTaps depends on this order for
// its weights.
#define CORVANE_SEVEN_TAPS(AXIS)                                                                                 \
    CORVANE_VP_HEAD                                                                                             \
    "attribute mediump vec2 aTexCoord0;\n"                                                                      \
    "uniform mediump vec4 uVPCustom0;\n"                                                                        \
    "uniform mediump vec4 uVPCustom1;\n"                                                                        \
    "varying highp vec2 vTexCoord0;\n"                                                                          \
    "varying highp vec2 vTexCoord1;\n"                                                                          \
    "varying highp vec2 vTexCoord2;\n"                                                                          \
    "varying highp vec2 vTexCoord3;\n"                                                                          \
    "varying highp vec2 vTexCoord4;\n"                                                                          \
    "varying highp vec2 vTexCoord5;\n"                                                                          \
    "varying highp vec2 vTexCoord6;\n"                                                                          \
    "void main()\n"                                                                                             \
    "{\n" CORVANE_VP_POSITION                                                                                   \
    "    highp vec2 uv = aTexCoord0 * uVPCustom1.xy;\n"                                                         \
    "    highp vec2 axis = " AXIS ";\n"                                                                         \
    "    vTexCoord0 = uv - axis * uVPCustom0.z;\n"                                                              \
    "    vTexCoord1 = uv - axis * uVPCustom0.y;\n"                                                              \
    "    vTexCoord2 = uv - axis * uVPCustom0.x;\n"                                                              \
    "    vTexCoord3 = uv;\n"                                                                                    \
    "    vTexCoord4 = uv + axis * uVPCustom0.x;\n"                                                              \
    "    vTexCoord5 = uv + axis * uVPCustom0.y;\n"                                                              \
    "    vTexCoord6 = uv + axis * uVPCustom0.z;\n"                                                              \
    "}\n"

// Offsets along u only. Running this and the vertical variant as two passes takes 7 + 7 texture
// reads per pixel, where a single 7 by 7 pass would take 49.
const char kBlurX[] = CORVANE_SEVEN_TAPS("vec2(1.0, 0.0)");
// The same seven taps along v; the distances in uVPCustom0 are then fractions of the texture
// height, not its width.
const char kBlurY[] = CORVANE_SEVEN_TAPS("vec2(0.0, 1.0)");

// Hands colour and texture coordinate on unchanged. ES 2.0 refuses to link a fragment program that
// reads a varying its vertex program does not declare, so this one suits programs that read vColor
// and vTexCoord0, such as kModulate.
const char kPassThrough[] = CORVANE_VP_HEAD
    "attribute lowp vec4 aColor;\n"
    "attribute mediump vec2 aTexCoord0;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vColor = aColor;\n"
    "    vTexCoord0 = aTexCoord0;\n"
    "}\n";

// Adds what kSoftParticle needs: the clip position in vTexCoord1 and the view-space z in
// vTexCoord2.x. The division by w is left to the fragment program, because a quotient formed per
// vertex would not interpolate correctly in perspective.
const char kPassThroughDepth[] = CORVANE_VP_HEAD
    "attribute lowp vec4 aColor;\n"
    "attribute mediump vec2 aTexCoord0;\n"
    "uniform highp vec4 uVPModelViewRow2;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec2 vTexCoord0;\n"
    "varying highp vec4 vTexCoord1;\n"
    "varying highp vec2 vTexCoord2;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vColor = aColor;\n"
    "    vTexCoord0 = aTexCoord0;\n"
    "    vTexCoord1 = gl_Position;\n"
    "    vTexCoord2 = vec2(dot(uVPModelViewRow2, aPosition), 0.0);\n"
    "}\n";

const char kEmissiveScaled[] = CORVANE_VP_HEAD
    "attribute mediump vec2 aTexCoord0;\n"
    "uniform mediump vec4 uVPEmissive;\n"
    "uniform mediump vec4 uVPCustom0;\n"
    "uniform mediump vec4 uVPCustom1;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vColor = uVPEmissive;\n"
    "    vTexCoord0 = aTexCoord0 * uVPCustom1.xy + uVPCustom0.xy;\n"
    "}\n";

// Derives two coordinate sets from the one in the mesh, each with its own offset and scale:
// uVPCustom0 and 1 for the first, uVPCustom2 and 3 for the second. That lets a two-texture program
// read differently sized images on the same quad.
const char kEmissiveScaledTwice[] = CORVANE_VP_HEAD
    "attribute mediump vec2 aTexCoord0;\n"
    "uniform mediump vec4 uVPEmissive;\n"
    "uniform mediump vec4 uVPCustom0;\n"
    "uniform mediump vec4 uVPCustom1;\n"
    "uniform mediump vec4 uVPCustom2;\n"
    "uniform mediump vec4 uVPCustom3;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec2 vTexCoord0;\n"
    "varying highp vec2 vTexCoord1;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vColor = uVPEmissive;\n"
    "    vTexCoord0 = aTexCoord0 * uVPCustom1.xy + uVPCustom0.xy;\n"
    "    vTexCoord1 = aTexCoord0 * uVPCustom3.xy + uVPCustom2.xy;\n"
    "}\n";

// Passes nothing on, so it links only with a fragment program that reads no varying, such as
// kBlack.
const char kPositionOnly[] = CORVANE_VP_HEAD "void main()\n{\n" CORVANE_VP_POSITION "}\n";

// For untextured geometry with a colour per vertex; it matches kVertexColor and kVertexColor2x.
const char kPositionColor[] = CORVANE_VP_HEAD
    "attribute lowp vec4 aColor;\n"
    "varying lowp vec4 vColor;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vColor = aColor;\n"
    "}\n";

// Writes no vColor, so it goes with programs that read just the texture coordinate. A scale of 1
// and an offset of 0 must be set in the uniforms to use the mesh coordinates as they are. The
// table lists it under both 53 and 58.
const char kEffectDefault[] = CORVANE_VP_HEAD
    "attribute mediump vec2 aTexCoord0;\n"
    "uniform mediump vec4 uVPCustom0;\n"
    "uniform mediump vec4 uVPCustom1;\n"
    "varying highp vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vTexCoord0 = aTexCoord0 * uVPCustom1.xy + uVPCustom0.xy;\n"
    "}\n";

// Gives one colour to the whole draw through the same varying as kPositionColor, so either can
// stand before a fragment program that reads only vColor.
const char kEmissiveOnly[] = CORVANE_VP_HEAD
    "uniform mediump vec4 uVPEmissive;\n"
    "varying lowp vec4 vColor;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vColor = uVPEmissive;\n"
    "}\n";

// Four copies of the coordinate, each moved by its own uniform. PLAIN_DECLARATION lands before
// main and PLAIN at the end of its body, so a fifth varying needs both arguments, and an empty
// literal leaves it out.
#define CORVANE_FOUR_TAPS(PLAIN_DECLARATION, PLAIN)                                                              \
    CORVANE_VP_HEAD                                                                                             \
    "attribute mediump vec2 aTexCoord0;\n"                                                                      \
    "uniform mediump vec4 uVPCustom0;\n"                                                                        \
    "uniform mediump vec4 uVPCustom1;\n"                                                                        \
    "uniform mediump vec4 uVPCustom2;\n"                                                                        \
    "uniform mediump vec4 uVPCustom3;\n"                                                                        \
    "varying highp vec2 vTexCoord0;\n"                                                                          \
    "varying highp vec2 vTexCoord1;\n"                                                                          \
    "varying highp vec2 vTexCoord2;\n"                                                                          \
    "varying highp vec2 vTexCoord3;\n" PLAIN_DECLARATION                                                        \
    "void main()\n"                                                                                             \
    "{\n" CORVANE_VP_POSITION                                                                                   \
    "    vTexCoord0 = aTexCoord0 + uVPCustom0.xy;\n"                                                            \
    "    vTexCoord1 = aTexCoord0 + uVPCustom1.xy;\n"                                                            \
    "    vTexCoord2 = aTexCoord0 + uVPCustom2.xy;\n"                                                            \
    "    vTexCoord3 = aTexCoord0 + uVPCustom3.xy;\n" PLAIN "}\n"

// Has just the four moved coordinates, which is what kMean and kMeanBright read.
const char kDownsample[] = CORVANE_FOUR_TAPS("", "");
// Also passes the unmoved coordinate as vTexCoord4, which kMeanBrightMax needs for its second
// texture.
const char kDownsamplePlain[] =
    CORVANE_FOUR_TAPS("varying highp vec2 vTexCoord4;\n", "    vTexCoord4 = aTexCoord0;\n");

// Extends kEmissiveScaledTwice by a third pair, with uVPCustom4 as offset and uVPCustom5 as scale,
// so one coordinate set can address three images.
const char kThreeScaled[] = CORVANE_VP_HEAD
    "attribute mediump vec2 aTexCoord0;\n"
    "uniform mediump vec4 uVPEmissive;\n"
    "uniform mediump vec4 uVPCustom0;\n"
    "uniform mediump vec4 uVPCustom1;\n"
    "uniform mediump vec4 uVPCustom2;\n"
    "uniform mediump vec4 uVPCustom3;\n"
    "uniform mediump vec4 uVPCustom4;\n"
    "uniform mediump vec4 uVPCustom5;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec2 vTexCoord0;\n"
    "varying highp vec2 vTexCoord1;\n"
    "varying highp vec2 vTexCoord2;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vColor = uVPEmissive;\n"
    "    vTexCoord0 = aTexCoord0 * uVPCustom1.xy + uVPCustom0.xy;\n"
    "    vTexCoord1 = aTexCoord0 * uVPCustom3.xy + uVPCustom2.xy;\n"
    "    vTexCoord2 = aTexCoord0 * uVPCustom5.xy + uVPCustom4.xy;\n"
    "}\n";

// Assembly-only vertex programs (translated before compiling).
const char kBoxCoordinatesText[] = "!!ARBvp1.0\n"
                                   "ATTRIB aPosition = vertex.position;\n"
                                   "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                                   "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                                   "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                                   "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
                                   "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
                                   "PARAM uVPCustom0 = program.local[0];\n"
                                   "PARAM uVPCustom1 = program.local[1];\n"
                                   "PARAM uVPCustom2 = program.local[2];\n"
                                   "OUTPUT vTexCoord0 = result.texcoord[0];\n"
                                   "OUTPUT vTexCoord1 = result.texcoord[1];\n"
                                   "OUTPUT vTexCoord2 = result.texcoord[2];\n"
                                   "TEMP rPos;\n"
                                   "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"
                                   "DP4 result.position.y, uVPModelViewProjRow1, aPosition;\n"
                                   "DP4 result.position.z, uVPModelViewProjRow2, aPosition;\n"
                                   "DP4 result.position.w, uVPModelViewProjRow3, aPosition;\n"
                                   "MAD rPos, aTexCoord0.xyxy, uVPCustom1, uVPCustom0;\n"
                                   "MOV vTexCoord0, rPos;\n"
                                   "SUB vTexCoord1, rPos, uVPCustom2;\n"
                                   "ADD vTexCoord2, rPos, uVPCustom2;\n"
                                   "END";

// Scales the texture coordinate about the centre uVPCustom0 with three different factors and moves
// each result by uVPCustom1. With both at 0.5, a coordinate of 1.0 and a factor of 0.98 give 0.99.
// The three outputs are what kChannelsText reads for red, green and blue, so unequal factors pull
// the channels apart towards the edges.
const char kChromaticText[] = "!!ARBvp1.0\n"
                              "ATTRIB aPosition = vertex.position;\n"
                              "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                              "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                              "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                              "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
                              "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
                              "PARAM uVPCustom0 = program.local[0];\n"
                              "PARAM uVPCustom1 = program.local[1];\n"
                              "PARAM uVPCustom2 = program.local[2];\n"
                              "PARAM uVPCustom3 = program.local[3];\n"
                              "PARAM uVPCustom4 = program.local[4];\n"
                              "OUTPUT vTexCoord0 = result.texcoord[0];\n"
                              "OUTPUT vTexCoord1 = result.texcoord[1];\n"
                              "OUTPUT vTexCoord2 = result.texcoord[2];\n"
                              "TEMP rTmp0;\n"
                              "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"
                              "DP4 result.position.y, uVPModelViewProjRow1, aPosition;\n"
                              "DP4 result.position.z, uVPModelViewProjRow2, aPosition;\n"
                              "DP4 result.position.w, uVPModelViewProjRow3, aPosition;\n"
                              "SUB rTmp0, aTexCoord0.xyxy, uVPCustom0;\n"
                              "MAD vTexCoord0, rTmp0, uVPCustom2, uVPCustom1;\n"
                              "MAD vTexCoord1, rTmp0, uVPCustom3, uVPCustom1;\n"
                              "MAD vTexCoord2, rTmp0, uVPCustom4, uVPCustom1;\n"
                              "END";

// Fragment programs.
#define CORVANE_FP_ONE_TEXTURE                                                                                   \
    "precision mediump float;\n"                                                                                \
    "uniform lowp sampler2D uFPTexture0;\n"                                                                     \
    "varying highp vec2 vTexCoord0;\n"
// Builds on the one-texture macro, so the precision line appears once and stays ahead of the
// declarations that rely on it. The vertex program has to write vTexCoord1 as well.
#define CORVANE_FP_TWO_TEXTURES                                                                                  \
    CORVANE_FP_ONE_TEXTURE                                                                                      \
    "uniform lowp sampler2D uFPTexture1;\n"                                                                     \
    "varying highp vec2 vTexCoord1;\n"
// Some programs read only one of the two. GL may then report no location for the other, and the
// constant upload passes over a negative location.
#define CORVANE_FP_CUSTOM01                                                                                      \
    "uniform mediump vec4 uFPCustom0;\n"                                                                        \
    "uniform mediump vec4 uFPCustom1;\n"
// Low precision is enough for colours, since lowp covers at least -2 to 2. The matching vertex
// programs declare vColor with the same type.
#define CORVANE_FP_COLOR "varying lowp vec4 vColor;\n"
// Declares the local t, so it has to stand inside main ahead of the lines that use it. Because t
// has the default mediump precision, the arithmetic that follows is not limited to the lowp range
// of the sampler.
#define CORVANE_FP_SAMPLE "    vec4 t = texture2D(uFPTexture0, vTexCoord0);\n"

// Writes one weighted sum of the channels to red, green and blue. With weights 0.3, 0.6 and 0.1, a
// texel of (1, 0, 0) becomes a grey of 0.3; weights that sum to 1 keep white at 1. The texture's
// alpha is replaced by uFPCustom0.a.
const char kDotColor[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_CUSTOM01
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    gl_FragColor = vec4(vec3(dot(t.rgb, uFPCustom0.rgb)), uFPCustom0.a);\n}\n";
// The fixed weights are the usual luma weights and sum to 1, so white takes exactly the tint
// uFPCustom0.rgb, and pure green 0.587 of it.
const char kMonochrome[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_CUSTOM01
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    gl_FragColor = vec4(dot(t.rgb, vec3(0.299, 0.587, 0.114)) * uFPCustom0.rgb, uFPCustom0.a);\n}\n";
// Pushes the colour away from the pivot uFPCustom0 by the extra gain uFPCustom1. With a pivot of
// 0.5 and a gain of 0.5, 0.7 becomes 0.8 and 0.3 becomes 0.2, while 0.5 stays. A gain of 0 changes
// nothing, and alpha is always 1.
const char kContrast[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_CUSTOM01
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    gl_FragColor = vec4((t + (t - uFPCustom0) * uFPCustom1).rgb, 1.0);\n}\n";
// Weights the taps symmetrically from the outside in: w, z, y, the centre x, then y, z, w. The
// brightness is kept when x + 2 * (y + z + w) is 1. The order relies on vTexCoord0 and vTexCoord6
// being the outermost taps, as CORVANE_SEVEN_TAPS writes them.
const char kSevenTaps[] = "precision mediump float;\n"
                          "uniform lowp sampler2D uFPTexture0;\n" CORVANE_FP_CUSTOM01
                          "varying highp vec2 vTexCoord0;\n"
                          "varying highp vec2 vTexCoord1;\n"
                          "varying highp vec2 vTexCoord2;\n"
                          "varying highp vec2 vTexCoord3;\n"
                          "varying highp vec2 vTexCoord4;\n"
                          "varying highp vec2 vTexCoord5;\n"
                          "varying highp vec2 vTexCoord6;\n"
                          "void main()\n{\n"
                          "    vec3 sum = texture2D(uFPTexture0, vTexCoord0).rgb * uFPCustom0.w\n"
                          "             + texture2D(uFPTexture0, vTexCoord1).rgb * uFPCustom0.z\n"
                          "             + texture2D(uFPTexture0, vTexCoord2).rgb * uFPCustom0.y\n"
                          "             + texture2D(uFPTexture0, vTexCoord3).rgb * uFPCustom0.x\n"
                          "             + texture2D(uFPTexture0, vTexCoord4).rgb * uFPCustom0.y\n"
                          "             + texture2D(uFPTexture0, vTexCoord5).rgb * uFPCustom0.z\n"
                          "             + texture2D(uFPTexture0, vTexCoord6).rgb * uFPCustom0.w;\n"
                          "    gl_FragColor = vec4(sum, uFPCustom1.w);\n}\n";
// Copies the colour but gives the whole picture the alpha uFPCustom0.w, so blending can fade it
// evenly whatever alpha the texture holds.
const char kTextureAlpha[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_CUSTOM01
    "void main()\n{\n" CORVANE_FP_SAMPLE "    gl_FragColor = vec4(t.rgb, uFPCustom0.w);\n}\n";
// First mixes the grey value and the colour by uFPCustom1.w, where 0 is grey, 1 the original and
// more than 1 oversaturated. Then each channel is compared on its own with uFPCustom0.x: at a
// threshold of 0.8, (0.9, 0.7, 0.8) becomes (0.9, 0, 0.8). Channels that pass keep their full
// value, without the threshold taken off.
const char kBrightPass[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_CUSTOM01
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    vec3 c = mix(vec3(dot(t.rgb, uFPCustom1.rgb)), t.rgb, uFPCustom1.w);\n"
    "    gl_FragColor = vec4(c * step(uFPCustom0.x, c), uFPCustom0.w);\n}\n";
// Adds the second image over the first with a factor per channel: 0.6 plus 0.5 times 0.4 gives
// 0.8. Sums above 1 are cut off when written to a normalised colour buffer.
const char kAddScaled[] = CORVANE_FP_TWO_TEXTURES CORVANE_FP_CUSTOM01
    "void main()\n{\n"
    "    vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "    vec4 t1 = texture2D(uFPTexture1, vTexCoord1);\n"
    "    gl_FragColor = vec4(t0.rgb + uFPCustom0.rgb * t1.rgb, uFPCustom0.a);\n}\n";
// Bends the lookup by the first two channels of the second texture. A scale of 2 and a bias of -1
// in uFPCustom1.xy turn a stored 0.75 into 0.5, which a strength uFPCustom0.z of 0.02 makes a
// shift of 0.01. A strength of 0 gives the undistorted picture.
const char kDistortion[] = CORVANE_FP_TWO_TEXTURES CORVANE_FP_CUSTOM01
    "void main()\n{\n"
    "    vec4 t1 = texture2D(uFPTexture1, vTexCoord1);\n"
    "    gl_FragColor = texture2D(uFPTexture0, vTexCoord0 + uFPCustom0.z * (t1.xy * uFPCustom1.x + uFPCustom1.y));\n}\n";
// The factor 2 makes a vertex colour of 0.5 neutral, so vertex colours can brighten the texture as
// well as darken it. Alpha is multiplied without the factor.
const char kModulate2x[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_COLOR
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    gl_FragColor = vec4(t.rgb * vColor.rgb * 2.0, t.a * vColor.a);\n}\n";
// Reads no texture and no texture coordinate, so the vertex program only has to supply vColor.
const char kVertexColor[] = "precision mediump float;\n" CORVANE_FP_COLOR "void main()\n{\n    gl_FragColor = vColor;\n}\n";
// Doubles the colour as kModulate2x does, but without a texture; the last factor of 1.0 keeps
// alpha as it was.
const char kVertexColor2x[] = "precision mediump float;\n" CORVANE_FP_COLOR
    "void main()\n{\n    gl_FragColor = vColor * vec4(2.0, 2.0, 2.0, 1.0);\n}\n";
// Reads neither varyings nor uniforms, so it links with whichever vertex program is used, and what
// remains of the draw is depth and coverage.
const char kBlack[] = "precision mediump float;\nvoid main()\n{\n    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
// Plain product of texture and vertex colour, alpha included; white vertices show the texture
// unchanged. Two table numbers, 44 and 65, share it.
const char kModulate[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_COLOR
    "void main()\n{\n" CORVANE_FP_SAMPLE "    gl_FragColor = t * vColor;\n}\n";
// Fades towards white as alpha falls, which suits blending that multiplies with the target, where
// white means no change. With a texel and a vertex colour of 0.5 the doubled product is 0.5, and
// at an alpha of 0.5 the result is 0.75.
const char kModulate2xOverWhite[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_COLOR
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    float a = t.a * vColor.a;\n"
    "    gl_FragColor = vec4(mix(vec3(1.0), t.rgb * vColor.rgb * 2.0, a), a);\n}\n";
// Shows the texture with its own alpha; nothing from the vertex colour or the constants enters.
const char kTexture[] = CORVANE_FP_ONE_TEXTURE "void main()\n{\n    gl_FragColor = texture2D(uFPTexture0, vTexCoord0);\n}\n";
// Raises each channel to its own exponent: 0.25 with an exponent of 0.5 becomes 0.5. The exponents
// must be above zero, since GLSL leaves pow undefined for a base of 0 otherwise. Alpha is not
// changed.
const char kGamma[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_CUSTOM01
    "void main()\n{\n" CORVANE_FP_SAMPLE "    gl_FragColor = vec4(pow(t.rgb, uFPCustom0.rgb), t.a);\n}\n";
// Blends from the original colour to a tinted grey by uFPCustom0.w: 0 leaves the picture alone and
// 1 gives what kMonochrome produces with the same tint, except that alpha here is fixed at 1.
const char kDesaturate[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_CUSTOM01
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    vec3 tint = dot(t.rgb, vec3(0.299, 0.587, 0.114)) * uFPCustom0.rgb;\n"
    "    gl_FragColor = vec4(mix(t.rgb, tint, uFPCustom0.w), 1.0);\n}\n";
// Mixes towards the first texture by uFPCustom0.w. The 0.001 taken from the second texture is
// about a quarter of an 8-bit step, which is 1/255 or 0.0039, and it tips the rounding downwards:
// if the result is used as the second texture again, remains of old images fade further instead of
// sticking at one value.
const char kBlendWithPrevious[] = CORVANE_FP_TWO_TEXTURES CORVANE_FP_CUSTOM01
    "void main()\n{\n"
    "    vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "    vec4 t1 = texture2D(uFPTexture1, vTexCoord1);\n"
    "    gl_FragColor = vec4(mix(t1.rgb - 0.001, t0.rgb, uFPCustom0.w), 1.0);\n}\n";
// Each image has its own factor; a cross-fade needs x and y to sum to 1, for example 0.25 and
// 0.75.
const char kWeightedSum[] = CORVANE_FP_TWO_TEXTURES CORVANE_FP_CUSTOM01
    "void main()\n{\n"
    "    vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "    vec4 t1 = texture2D(uFPTexture1, vTexCoord1);\n"
    "    gl_FragColor = vec4(t0.rgb * uFPCustom0.x + t1.rgb * uFPCustom0.y, 1.0);\n}\n";
// Declares the four coordinates that CORVANE_FOUR_TAPS writes, together with the constants the
// bright variants use. The names and types must match on both sides or the program will not link.
#define CORVANE_FP_FOUR_TAPS                                                                                     \
    "precision mediump float;\n"                                                                                \
    "uniform lowp sampler2D uFPTexture0;\n" CORVANE_FP_CUSTOM01                                                 \
    "varying highp vec2 vTexCoord0;\n"                                                                          \
    "varying highp vec2 vTexCoord1;\n"                                                                          \
    "varying highp vec2 vTexCoord2;\n"                                                                          \
    "varying highp vec2 vTexCoord3;\n"
// Defines the local variable mean, which CORVANE_FP_BRIGHT reads, so this macro has to come first
// in main. Each tap counts a quarter, alpha included.
#define CORVANE_FP_MEAN                                                                                          \
    "    vec4 mean = 0.25 * (texture2D(uFPTexture0, vTexCoord0) + texture2D(uFPTexture0, vTexCoord1) +\n"        \
    "                        texture2D(uFPTexture0, vTexCoord2) + texture2D(uFPTexture0, vTexCoord3));\n"
// The same test as in kBrightPass, applied to the mean and not to a single texel. Averaging first
// means that one isolated bright texel counts only a quarter and may miss the threshold.
#define CORVANE_FP_BRIGHT                                                                                        \
    "    vec3 c = mix(vec3(dot(mean.rgb, uFPCustom1.rgb)), mean.rgb, uFPCustom1.w);\n"                         \
    "    vec3 bright = c * step(uFPCustom0.x, c);\n"
// Reduces an image by averaging four taps per output pixel, with no threshold; it belongs with a
// vertex program that writes vTexCoord0 to vTexCoord3.
const char kMean[] = CORVANE_FP_FOUR_TAPS "void main()\n{\n" CORVANE_FP_MEAN "    gl_FragColor = mean;\n}\n";
// Keeps the larger of the new bright part and the second texture faded by uFPCustom0.w. If the
// result is fed back as that texture, a highlight of 1.0 with a factor of 0.9 falls to 0.9 and
// then 0.81, leaving a trail. It needs the fifth coordinate of kDownsamplePlain.
const char kMeanBrightMax[] = CORVANE_FP_FOUR_TAPS
    "uniform lowp sampler2D uFPTexture1;\n"
    "varying highp vec2 vTexCoord4;\n"
    "void main()\n{\n" CORVANE_FP_MEAN CORVANE_FP_BRIGHT
    "    gl_FragColor = vec4(max(bright, texture2D(uFPTexture1, vTexCoord4).rgb * uFPCustom0.w), 1.0);\n}\n";
// Keeps only the bright part of the averaged image, with no trail from earlier frames, so four
// coordinates are enough.
const char kMeanBright[] = CORVANE_FP_FOUR_TAPS
    "void main()\n{\n" CORVANE_FP_MEAN CORVANE_FP_BRIGHT "    gl_FragColor = vec4(bright, 1.0);\n}\n";
// ES 2.0 has no fixed alpha test, so the program discards by itself. Only alphas strictly above
// uFPAlphaParams.x pass: at a reference of 0.5 a texel of exactly 0.5 is dropped, and at 0 fully
// transparent texels still go. The texture's alpha is tested before the vertex alpha is multiplied
// in. The context can feed the reference from its alpha-test state through the first fragment
// register.
const char kAlphaTested[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_COLOR
    "uniform lowp vec4 uFPAlphaParams;\n"
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    if (t.a <= uFPAlphaParams.x)\n        discard;\n"
    "    gl_FragColor = t * vColor;\n}\n";
// The texture acts as a mask: only its alpha is used, and the colour is the doubled vertex colour.
// That suits images whose shape is in the alpha channel.
const char kColor2xTextureAlpha[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_COLOR
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    gl_FragColor = vec4(vColor.rgb * 2.0, t.a * vColor.a);\n}\n";
// The masked vertex colour fades to white as alpha falls, as in kModulate2xOverWhite but without
// the texture's colour. A vertex colour of 0.25 at an alpha of 0.25 gives 0.875.
const char kColor2xOverWhite[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_COLOR
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    float a = t.a * vColor.a;\n"
    "    gl_FragColor = vec4(mix(vec3(1.0), vColor.rgb * 2.0, a), a);\n}\n";
// Multiplies the inverted images and inverts the result, so two values of 0.5 give 0.75 and,
// unlike with plain addition, the sum does not pass 1. uFPCustom0.x scales the second image; at 0
// the first is shown unchanged.
const char kScreen[] = CORVANE_FP_TWO_TEXTURES CORVANE_FP_CUSTOM01
    "void main()\n{\n"
    "    vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "    vec4 t1 = texture2D(uFPTexture1, vTexCoord1);\n"
    "    gl_FragColor = vec4(1.0 - (1.0 - t0.rgb) * (1.0 - t1.rgb * uFPCustom0.x), 1.0);\n}\n";

// Shifts the lookup by waves with the frequency uFPCustom0.xy, phase z and strength w. The fade is
// 1 in the middle, 0.5 at 0.25 and 0 at the borders, so the shift dies out there and the picture
// edge stays put. The min keeps the fade from going negative for coordinates outside 0 to 1.
const char kWave[] = CORVANE_FP_ONE_TEXTURE
    "uniform highp vec4 uFPCustom0;\n"
    "void main()\n{\n"
    "    highp vec2 uv = vTexCoord0;\n"
    "    highp vec2 a = uv * uFPCustom0.xy + uFPCustom0.z;\n"
    "    highp vec2 fade = 1.0 - min(abs(2.0 * uv - 1.0), 1.0);\n"
    "    highp vec2 offset = vec2(cos(a.x) + sin(a.y), sin(a.x) + cos(a.y)) * fade * uFPCustom0.w;\n"
    "    gl_FragColor = texture2D(uFPTexture0, uv + offset);\n}\n";
// The linear depth of a depth sample from (1/n, (n-f)/(n f), 1/(f-n)).
#define CORVANE_FP_LINEAR_DEPTH(CONSTANTS)                                                                       \
    "highp float LinearDepth(highp vec2 at)\n{\n"                                                                \
    "    highp float z = texture2D(uFPTexture0, at).r;\n"                                                        \
    "    return 1.0 / (z * " CONSTANTS ".y + " CONSTANTS ".x) * " CONSTANTS ".z;\n}\n"
// Compares the depth of a pixel with four neighbours, two along uFPCustom3.xy and two along
// uFPCustom5.xy. On an even slope the differences cancel. With a centre at 10 and neighbours at
// 10, 10, 10 and 8 the sum is 2, which passes a threshold of 0.1 times the depth. Scaling the
// threshold by depth keeps distant surfaces from being outlined throughout. The outline fades from
// the distance uFPCustom2.x on and is gone 1 / uFPCustom2.y later.
const char kDepthOutline[] = "precision mediump float;\n"
    "uniform highp sampler2D uFPTexture0;\n"
    "uniform highp vec4 uFPCustom0;\n"
    "uniform mediump vec4 uFPCustom1;\n"
    "uniform highp vec4 uFPCustom2;\n"
    "uniform highp vec4 uFPCustom3;\n"
    "uniform highp vec4 uFPCustom5;\n"
    "varying highp vec2 vTexCoord0;\n" CORVANE_FP_LINEAR_DEPTH("uFPCustom0")
    "void main()\n{\n"
    "    highp float dC = LinearDepth(vTexCoord0);\n"
    "    highp float dA = 4.0 * dC - LinearDepth(vTexCoord0 + uFPCustom3.xy) - LinearDepth(vTexCoord0 - uFPCustom3.xy)\n"
    "                   - LinearDepth(vTexCoord0 + uFPCustom5.xy) - LinearDepth(vTexCoord0 - uFPCustom5.xy);\n"
    "    float alpha = uFPCustom1.a * (1.0 - clamp((dC - uFPCustom2.x) * uFPCustom2.y, 0.0, 1.0));\n"
    "    gl_FragColor = vec4(uFPCustom1.rgb, dA >= dC * uFPCustom2.w ? alpha : 0.0);\n}\n";
// Fades a particle where it comes close to the scene behind it. The clip position is divided by w
// and mapped to 0..1 to find the pixel in the depth texture. The view-space z is negative in front
// of the camera, so adding it to the scene distance gives the gap: 10 and -9.5 leave 0.5, and a
// factor of 1 halves the alpha. A particle behind the scene gets 0. It needs the varyings of
// kPassThroughDepth.
const char kSoftParticle[] = CORVANE_FP_ONE_TEXTURE CORVANE_FP_COLOR
    "uniform highp sampler2D uFPTexture1;\n"
    "uniform highp vec4 uFPCustom3;\n"
    "uniform highp vec4 uFPCustom4;\n"
    "varying highp vec4 vTexCoord1;\n"
    "varying highp vec2 vTexCoord2;\n"
    "void main()\n{\n" CORVANE_FP_SAMPLE
    "    highp vec2 screen = vTexCoord1.xy / vTexCoord1.w * 0.5 + 0.5;\n"
    "    highp float z = texture2D(uFPTexture1, screen).r;\n"
    "    highp float scene = 1.0 / (z * uFPCustom3.y + uFPCustom3.x);\n"
    "    float soft = clamp(uFPCustom4.x * (scene + vTexCoord2.x), 0.0, 1.0);\n"
    "    gl_FragColor = vec4(t.rgb * vColor.rgb, t.a * vColor.a * soft);\n}\n";
// Combines the bright pass of a single texel with the fading second texture, as kMeanBrightMax
// does for a mean of four. The second image has its own coordinate, vTexCoord1.
const char kBrightPassPersistent[] = CORVANE_FP_TWO_TEXTURES CORVANE_FP_CUSTOM01
    "void main()\n{\n"
    "    vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "    vec3 c = mix(vec3(dot(t0.rgb, uFPCustom1.rgb)), t0.rgb, uFPCustom1.w);\n"
    "    vec3 bright = c * step(uFPCustom0.x, c);\n"
    "    gl_FragColor = vec4(max(bright, texture2D(uFPTexture1, vTexCoord1).rgb * uFPCustom0.w), 1.0);\n}\n";
// Scales the distance from the centre uFPCustom1.xy by a polynomial in the squared radius, with
// coefficients from uFPCustom0.x upwards. With (1, 0.22, 0, 0) and a squared radius of 0.5 the
// factor is 1.11, so points are read further out towards the rim. Lookups outside the rectangle
// from uFPCustom2.xy to uFPCustom3.xy give black, which keeps neighbouring parts of the texture
// out. Alpha is 0 in both cases.
const char kLensDistortion[] = CORVANE_FP_ONE_TEXTURE
    "uniform highp vec4 uFPCustom0;\n"
    "uniform highp vec4 uFPCustom1;\n"
    "uniform highp vec4 uFPCustom2;\n"
    "uniform highp vec4 uFPCustom3;\n"
    "uniform highp vec4 uFPCustom4;\n"
    "uniform highp vec4 uFPCustom5;\n"
    "void main()\n{\n"
    "    highp vec2 theta = (vTexCoord0 - uFPCustom1.xy) * uFPCustom5.xy;\n"
    "    highp float r2 = dot(theta, theta);\n"
    "    highp float k = ((r2 * uFPCustom0.w + uFPCustom0.z) * r2 + uFPCustom0.y) * r2 + uFPCustom0.x;\n"
    "    highp vec2 tc = theta * uFPCustom4.xy * k + uFPCustom1.xy;\n"
    "    bool inside = all(greaterThanEqual(tc, uFPCustom2.xy)) && all(lessThanEqual(tc, uFPCustom3.xy));\n"
    "    gl_FragColor = vec4(inside ? texture2D(uFPTexture0, tc).rgb : vec3(0.0), 0.0);\n}\n";

// The ocean surface. Reflection and refraction coordinates are projected through the rows of
// uVPTexGen0 and uVPTexGen1; the normal-map and foam-map coordinates are the world position
// scaled by the tilings of uVPCustom1 and scrolled by uVPCustom2 and uVPCustom3; uVPCustom5 holds
// the mesh's own translation, uVPCustom0 the eye and 2 / amplitude (the foam rises with the crest
// height), uVPCustom4 the fog values: height level, height density, minus the distance start and
// whether the two fogs take their minimum.
const char kOceanVertex[] = CORVANE_VP_HEAD
    "attribute mediump vec3 aNormal;\n"
    "uniform highp vec4 uVPTexGen0Row0;\n"
    "uniform highp vec4 uVPTexGen0Row1;\n"
    "uniform highp vec4 uVPTexGen0Row2;\n"
    "uniform highp vec4 uVPTexGen0Row3;\n"
    "uniform highp vec4 uVPTexGen1Row0;\n"
    "uniform highp vec4 uVPTexGen1Row1;\n"
    "uniform highp vec4 uVPTexGen1Row2;\n"
    "uniform highp vec4 uVPTexGen1Row3;\n"
    "uniform highp vec4 uVPCustom0;\n"
    "uniform highp vec4 uVPCustom1;\n"
    "uniform highp vec4 uVPCustom2;\n"
    "uniform highp vec4 uVPCustom3;\n"
    "uniform highp vec4 uVPCustom4;\n"
    "uniform highp vec4 uVPCustom5;\n"
    "varying highp vec4 vTexCoord0;\n"
    "varying highp vec4 vTexCoord1;\n"
    "varying highp vec2 vTexCoord2;\n"
    "varying highp vec2 vTexCoord3;\n"
    "varying highp vec3 vPosition;\n"
    "varying mediump vec3 vNormal;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp float vFogCoord;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vTexCoord0 = vec4(dot(uVPTexGen0Row0, aPosition), dot(uVPTexGen0Row1, aPosition),\n"
    "                      dot(uVPTexGen0Row2, aPosition), dot(uVPTexGen0Row3, aPosition));\n"
    "    vTexCoord1 = vec4(dot(uVPTexGen1Row0, aPosition), dot(uVPTexGen1Row1, aPosition),\n"
    "                      dot(uVPTexGen1Row2, aPosition), dot(uVPTexGen1Row3, aPosition));\n"
    "    highp vec3 world = aPosition.xyz + uVPCustom5.xyz;\n"
    "    vTexCoord2 = world.xz * uVPCustom1.x + uVPCustom2.xy;\n"
    "    vTexCoord3 = world.xz * uVPCustom1.y + uVPCustom3.xy;\n"
    "    vPosition = world;\n"
    "    vNormal = aNormal;\n"
    "    vColor = vec4(1.0, 1.0, 1.0, clamp(aPosition.y * uVPCustom0.w, 0.0, 1.0));\n"
    "    highp float height = max((uVPCustom4.x - world.y) * uVPCustom4.y, 0.0);\n"
    "    highp float distance = max(length(uVPCustom0.xyz - world) + uVPCustom4.z, 0.0);\n"
    "    vFogCoord = uVPCustom4.w > 0.5 ? min(height, distance) : max(height, distance);\n"
    "}\n";
// Ambient occlusion: the image coordinate, the view ray of the pixel through the inverse
// projection rows uVPCustom3 to uVPCustom6, two more coordinates scaled by uVPCustom2.xy and .zw,
// and the emissive colour.
const char kAmbientOcclusionVertex[] = CORVANE_VP_HEAD
    "attribute mediump vec2 aTexCoord0;\n"
    "uniform mediump vec4 uVPEmissive;\n"
    "uniform mediump vec4 uVPCustom0;\n"
    "uniform mediump vec4 uVPCustom1;\n"
    "uniform mediump vec4 uVPCustom2;\n"
    "uniform highp vec4 uVPCustom3;\n"
    "uniform highp vec4 uVPCustom4;\n"
    "uniform highp vec4 uVPCustom5;\n"
    "uniform highp vec4 uVPCustom6;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp vec2 vTexCoord0;\n"
    "varying highp vec4 vTexCoord1;\n"
    "varying highp vec2 vTexCoord2;\n"
    "varying highp vec2 vTexCoord3;\n"
    "void main()\n"
    "{\n" CORVANE_VP_POSITION
    "    vTexCoord0 = aTexCoord0 * uVPCustom1.xy + uVPCustom0.xy;\n"
    "    highp vec4 ndc = vec4(aTexCoord0 * 2.0 - 1.0, 1.0, 1.0);\n"
    "    vTexCoord1 = vec4(dot(uVPCustom3, ndc), dot(uVPCustom4, ndc), dot(uVPCustom5, ndc), dot(uVPCustom6, ndc));\n"
    "    vTexCoord2 = aTexCoord0 * uVPCustom2.xy;\n"
    "    vTexCoord3 = aTexCoord0 * uVPCustom2.zw;\n"
    "    vColor = uVPEmissive;\n"
    "}\n";
// The ocean surface: the normal map (stage 0) bent by the mesh normal, the reflection (stage 2)
// mixed with the surface colour by distance, the refraction (stage 3), a fresnel mix of the
// two, the foam (stage 1) by its alpha and the crest height, and exponential fog (uFPCustom8:
// colour, density times log2 e).
const char kOcean[] = "precision mediump float;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "uniform lowp sampler2D uFPTexture1;\n"
    "uniform lowp sampler2D uFPTexture2;\n"
    "uniform lowp sampler2D uFPTexture3;\n"
    "uniform highp vec4 uFPCustom0;\n"
    "uniform mediump vec4 uFPCustom1;\n"
    "uniform highp vec4 uFPCustom2;\n"
    "uniform mediump vec4 uFPCustom3;\n"
    "uniform highp vec4 uFPCustom8;\n"
    "varying highp vec4 vTexCoord0;\n"
    "varying highp vec4 vTexCoord1;\n"
    "varying highp vec2 vTexCoord2;\n"
    "varying highp vec2 vTexCoord3;\n"
    "varying highp vec3 vPosition;\n"
    "varying mediump vec3 vNormal;\n"
    "varying lowp vec4 vColor;\n"
    "varying highp float vFogCoord;\n"
    "void main()\n{\n"
    "    vec3 n = normalize(texture2D(uFPTexture0, vTexCoord2).xzy * 2.0 - 1.0 + vNormal);\n"
    "    highp vec3 toEye = uFPCustom0.xyz - vPosition;\n"
    "    highp float distance = max(length(toEye), 1e-4);\n"
    "    vec3 v = toEye / distance;\n"
    "    vec4 reflection = texture2D(uFPTexture2, vTexCoord0.xy / vTexCoord0.w + n.xz * uFPCustom3.x);\n"
    "    float sky = clamp(1.0 / max(uFPCustom2.z * distance, 1e-4) + uFPCustom1.w, 0.0, 1.0);\n"
    "    reflection = mix(vec4(uFPCustom1.rgb, 1.0), reflection, sky);\n"
    "    vec4 refraction = texture2D(uFPTexture3, vTexCoord1.xy / vTexCoord1.w + n.xz * uFPCustom3.y);\n"
    "    float fresnel = clamp(pow(1.0 - abs(dot(n, v)), uFPCustom2.x) + uFPCustom2.y, 0.0, 1.0);\n"
    "    vec4 foam = texture2D(uFPTexture1, vTexCoord3);\n"
    "    vec3 color = mix(mix(refraction, reflection, fresnel).rgb, foam.rgb, foam.a * vColor.a);\n"
    "    highp float fog = clamp(exp2(-uFPCustom8.w * vFogCoord), 0.0, 1.0);\n"
    "    gl_FragColor = vec4(mix(uFPCustom8.rgb, color, fog), 1.0);\n}\n";

// Projector-light receivers: the projected map, nothing behind or outside the projector, the
// distance fade of the receivers and a falloff with the distance to the light (uFPCustom2:
// position, inverse range); the second adds the light's diffuse term.
#define CORVANE_FP_PROJECTOR(DECLARATIONS, TERM)                                                                 \
    "precision mediump float;\n"                                                                                 \
    "uniform lowp sampler2D uFPTexture0;\n"                                                                      \
    "uniform mediump vec4 uFPCustom0;\n"                                                                         \
    "uniform highp vec4 uFPCustom1;\n"                                                                           \
    "uniform highp vec4 uFPCustom2;\n"                                                                           \
    "varying highp vec3 vEyePos;\n"                                                                              \
    "varying highp vec4 vTexCoord0;\n" DECLARATIONS                                                             \
    "void main()\n{\n"                                                                                           \
    "    if (vTexCoord0.w <= 0.0)\n        discard;\n"                                                           \
    "    highp vec2 c = vTexCoord0.xy / vTexCoord0.w;\n"                                                         \
    "    if (c.x < 0.0 || c.x > 1.0 || c.y < 0.0 || c.y > 1.0)\n        discard;\n"                              \
    "    vec4 t = texture2D(uFPTexture0, c);\n"                                                                  \
    "    float fade = 1.0 - clamp((-vEyePos.z - uFPCustom1.x) * uFPCustom1.y, 0.0, 1.0);\n"                      \
    "    highp vec3 toLight = uFPCustom2.xyz - vEyePos;\n"                                                       \
    "    float falloff = clamp(1.0 - length(toLight) * uFPCustom2.w, 0.0, 1.0)" TERM ";\n"                      \
    "    gl_FragColor = vec4(t.rgb * uFPCustom0.rgb * fade * falloff, t.a);\n}\n"
// Both arguments are empty, so surfaces are lit regardless of their orientation. With an inverse
// range of 0.1, a point 5 units from the light gets a falloff of 0.5, and from 10 units on it gets
// none.
const char kProjectorReceiver[] = CORVANE_FP_PROJECTOR("", "");
// The extra term begins with a multiplication sign because the macro places it directly behind the
// falloff expression. Surfaces turned away from the light get 0 by the clamp. The vertex program
// must also write vEyeNormal, in the same space as vEyePos.
const char kProjectorReceiverLit[] = CORVANE_FP_PROJECTOR(
    "varying mediump vec3 vEyeNormal;\n", " * clamp(dot(normalize(vEyeNormal), normalize(toLight)), 0.0, 1.0)");

// Depth of field: the blurred image's alpha grows with the distance before the near range and
// past the focus (the view distance from the depth texture and uFPCustom3).
const char kDepthOfFieldText[] = "!!ARBfp1.0\n"
                                 "PARAM uFPCustom0 = program.local[0];\n"
                                 "PARAM uFPCustom1 = program.local[1];\n"
                                 "PARAM uFPCustom3 = program.local[3];\n"
                                 "TEMP rOut0;\n"
                                 "TEMP rTmp0;\n"
                                 "TEMP rTmp1;\n"
                                 "TEX rOut0, fragment.texcoord[0], texture[0], 2D;\n"
                                 "TEX rTmp0, fragment.texcoord[0], texture[1], 2D;\n"
                                 "MAD rTmp1.x, rTmp0.x, uFPCustom3.y, uFPCustom3.x;\n"
                                 "RCP rTmp1.x, rTmp1.x;\n"
                                 "MUL rTmp1.x, rTmp1.x, uFPCustom3.z;\n"
                                 "MUL_SAT rTmp1.y, rTmp1.x, uFPCustom0.x;\n"
                                 "SUB_SAT rTmp1.z, rTmp1.x, uFPCustom1.y;\n"
                                 "SUB rTmp1.y, uFPCustom1.z, rTmp1.y;\n"
                                 "MAD_SAT rTmp1.w, rTmp1.z, uFPCustom1.x, rTmp1.y;\n"
                                 "MUL rOut0.w, rTmp1.w, uFPCustom0.w;\n"
                                 "MOV result.color, rOut0;\n"
                                 "END";

// The linear depth in four bytes: d = 1 / (z * c0.y + c0.x) scaled, spread over the channels by
// (1, 255, 65025, 16581375) with each channel's carry taken out.
const char kPackDepthText[] = "!!ARBfp1.0\n"
                              "PARAM uFPCustom0 = program.local[0];\n"
                              "PARAM uFPCustom1 = program.local[1];\n"
                              "PARAM uFPCustom2 = program.local[2];\n"
                              "TEMP rOut0;\n"
                              "TEMP rTmp0;\n"
                              "TEMP rTmp1;\n"
                              "TEX rTmp0, fragment.texcoord[0], texture[0], 2D;\n"
                              "MAD rTmp1.x, rTmp0.x, uFPCustom0.z, uFPCustom0.w;\n"
                              "MAD rTmp1.x, rTmp1.x, uFPCustom0.y, uFPCustom0.x;\n"
                              "RCP rTmp1.x, rTmp1.x;\n"
                              "MUL rTmp0, rTmp1.x, uFPCustom1;\n"
                              "FRC rTmp0, rTmp0;\n"
                              "MUL rTmp1, rTmp0.yzww, uFPCustom2;\n"
                              "SUB rOut0, rTmp0, rTmp1;\n"
                              "MOV result.color, rOut0;\n"
                              "END";

// Three taps, one from each of three textures, along x (offsets .xy, .yy, .zy of uFPCustom0)
// or along y (.wx, .ww, .wz), weighted by uFPCustom1 x, y, x; alpha is the step of the
// weighted sum's dot with uFPCustom2.x at uFPCustom2.y, times uFPCustom1.w, and the colour
// uFPCustom2.z less that step.
#define CORVANE_THREE_TAPS_TEXT(FIRST, MIDDLE, LAST)                                                             \
    "!!ARBfp1.0\n"                                                                                               \
    "PARAM uFPCustom0 = program.local[0];\n"                                                                     \
    "PARAM uFPCustom1 = program.local[1];\n"                                                                     \
    "PARAM uFPCustom2 = program.local[2];\n"                                                                     \
    "TEMP rOut0;\n"                                                                                              \
    "TEMP rTmp0;\n"                                                                                              \
    "TEMP rTmp1;\n"                                                                                              \
    "TEMP rTmp2;\n"                                                                                              \
    "ADD rTmp0.xy, fragment.texcoord[0], uFPCustom0." FIRST ";\n"                                                \
    "TEX rTmp1, rTmp0, texture[0], 2D;\n"                                                                        \
    "MUL rTmp2, rTmp1, uFPCustom1.x;\n"                                                                          \
    "ADD rTmp0.xy, fragment.texcoord[0], uFPCustom0." MIDDLE ";\n"                                               \
    "TEX rTmp1, rTmp0, texture[1], 2D;\n"                                                                        \
    "MAD rTmp2, rTmp1, uFPCustom1.y, rTmp2;\n"                                                                   \
    "ADD rTmp0.xy, fragment.texcoord[0], uFPCustom0." LAST ";\n"                                                 \
    "TEX rTmp1, rTmp0, texture[2], 2D;\n"                                                                        \
    "MAD rTmp2, rTmp1, uFPCustom1.x, rTmp2;\n"                                                                   \
    "DP3 rTmp0.x, rTmp2, uFPCustom2.xxxx;\n"                                                                     \
    "SGE rTmp0.y, rTmp0.x, uFPCustom2.y;\n"                                                                      \
    "MUL rOut0.w, rTmp0.y, uFPCustom1.w;\n"                                                                      \
    "SUB rOut0.xyz, uFPCustom2.z, rTmp0.y;\n"                                                                    \
    "MOV result.color, rOut0;\n"                                                                                 \
    "END"
// ARB swizzles have one or four letters, so the last two merely fill up; the .xy write mask uses
// the first two. The horizontal offset goes through x, y and z while the vertical one stays at
// uFPCustom0.y.
const char kThreeTapsAcrossText[] = CORVANE_THREE_TAPS_TEXT("xyyy", "yyyy", "zyyy");
// Here the horizontal offset stays at uFPCustom0.w and the vertical one goes through x, w and z.
// Thus w is the centre of this variant, where y is the centre of the other.
const char kThreeTapsDownText[] = CORVANE_THREE_TAPS_TEXT("wxww", "wwww", "wzww");

// Reads one texture three times and keeps a different channel from each read: red at the first
// coordinate, green at the second, blue at the third. If the three coordinates are equal the
// picture is unchanged. Alpha comes from uFPCustom0.w, not from the texture.
const char kChannelsText[] = "!!ARBfp1.0\n"
                             "PARAM uFPCustom0 = program.local[0];\n"
                             "TEMP rOut0;\n"
                             "TEMP rTmp0;\n"
                             "TEX rTmp0, fragment.texcoord[0], texture[0], 2D;\n"
                             "MOV rOut0.x, rTmp0.x;\n"
                             "TEX rTmp0, fragment.texcoord[1], texture[0], 2D;\n"
                             "MOV rOut0.y, rTmp0.y;\n"
                             "TEX rTmp0, fragment.texcoord[2], texture[0], 2D;\n"
                             "MOV rOut0.z, rTmp0.z;\n"
                             "MOV rOut0.w, uFPCustom0.w;\n"
                             "MOV result.color, rOut0;\n"
                             "END";

// Ties a program number to its source. The strings are constants of this translation unit, so a
// pointer from a table stays valid for the whole run and must not be freed.
struct Entry {
    // Several numbers may share one text, but a number should occur once per table, since the
    // search stops at the first match.
    u32 number;
    // Must not be null or empty, because an empty text is how the lookup reports that nothing was
    // found.
    const char* text;
};

// The order is free, as the later entries 3 and 55 show. Numbers 54 and 63 are not listed because
// they exist as assembly and come from GetSpecialVertexProgramText. An entry above 62 also needs
// the limit in GetSpecialVertexProgramGLSL raised, or the lookup will not reach it.
const Entry kVertexGLSL[] = {
    {0, kVegetationSway}, {1, kBlurX},       {2, kBlurY},           {5, kPassThrough},    {6, kPassThroughDepth},
    {7, kEmissiveScaled}, {8, kEmissiveScaledTwice}, {9, kPositionOnly}, {52, kPositionColor},
    {53, kEffectDefault}, {58, kEffectDefault}, {59, kEmissiveOnly},  {60, kDownsample},  {61, kDownsamplePlain},
    {62, kThreeScaled},   {3, kOceanVertex}, {55, kAmbientOcclusionVertex},
};

// Numbers count separately from the vertex table, so 7 is a different program in each. Gaps such
// as 4, 5 and 9 are served as assembly by GetSpecialFragmentProgramText. The highest number is
// 103, which is also the limit passed by GetSpecialFragmentProgramGLSL; a higher entry has to
// raise both.
const Entry kFragmentGLSL[] = {
    {0, kDotColor},        {1, kMonochrome},   {2, kContrast},   {3, kSevenTaps},     {6, kTextureAlpha},
    {7, kBrightPass},      {8, kAddScaled},    {12, kDistortion}, {40, kModulate2x},  {41, kVertexColor},
    {42, kVertexColor2x},  {43, kBlack},       {44, kModulate},  {55, kModulate2xOverWhite}, {60, kTexture},
    {61, kGamma},          {65, kModulate},    {66, kDesaturate}, {93, kBlendWithPrevious}, {94, kWeightedSum},
    {95, kMean},           {96, kMeanBrightMax}, {97, kMeanBright}, {98, kAlphaTested}, {99, kColor2xTextureAlpha},
    {100, kColor2xOverWhite}, {103, kScreen}, {11, kWave}, {37, kDepthOutline}, {38, kOcean}, {45, kSoftParticle},
    {80, kBrightPassPersistent}, {101, kLensDistortion}, {14, kProjectorReceiver}, {25, kProjectorReceiverLit},
};

// The source of a numbered program no higher than `last`: a shadow receiver's first, else the
// table's entry, else none.
template <size_t N>
const char* FindGLSL(u64 number, u64 last, const char* (*receiver)(u64), const Entry (&table)[N])
{
    // The limit comes before the receiver lookup, so numbers above it are not passed on. It also
    // stops keys with variant bits: 0x1000A is 65546, far above 103, and gets the empty text.
    if (number > last)
        return "";
    // A receiver source takes precedence, so a table entry with the same number would be hidden by
    // it. The function has to return a string, since the next line reads its first character
    // without a null test.
    const char* text = receiver(number);
    if (text[0] != '\0')
        return text;
    // A linear search is enough for a few dozen entries. The table size is deduced from the
    // argument, so adding an entry needs no count, and the 32-bit numbers are widened for the
    // comparison so a large key cannot match by truncation.
    for (const Entry& entry : table)
        if (entry.number == number)
            return entry.text;
    // Numbers within the limit but without an entry end here; vertex number 4, for instance, does
    // unless the receiver programs supply it.
    return "";
}

} // namespace

const char* GFXDevice::GetSpecialVertexProgramGLSL(u64 number)
{
    // 62 is the highest number in kVertexGLSL. The receiver function and the table are both given
    // for the vertex stage, so a number cannot bring back a fragment source from this table.
    return FindGLSL(number, 62, &GLES2ReceiverPrograms::Vertex, kVertexGLSL);
}

const char* GFXDevice::GetSpecialFragmentProgramGLSL(u64 key)
{
    // The whole 64-bit key is compared, not only its low part, so a key with upper bits set does
    // not fall back to the plain program of the same number.
    return FindGLSL(key, 103, &GLES2ReceiverPrograms::Fragment, kFragmentGLSL);
}

const char* GFXDevice::GetSpecialVertexProgramText(u64 number)
{
    // Only two vertex programs exist as assembly. For the others the empty text says that there is
    // none here, which differs from the refusal by null in the fragment lookup.
    switch (number) {
    case 54: return kBoxCoordinatesText;
    case 63: return kChromaticText;
    default: return "";
    }
}

const char* GFXDevice::GetSpecialFragmentProgramText(u64 key)
{
    // Rectangle textures, volume textures and the assembly program limits are all missing on
    // this back end: every text that needs them, and every rectangle variant, is refused.
    if ((key >> 16) != 0)
        return (key == 0x1000A || key == 0x2000A) ? "" : nullptr;
    // From here on the upper bits are zero and the key is a plain program number.
    switch (key) {
    // Null marks these programs as refused on this back end. The default below returns an empty
    // text, which merely says that there is no assembly source, so the two results must not be
    // merged.
    case 22: case 23: case 33: case 34: case 35: case 59: case 73: case 74: case 75: case 77: case 78:
        return nullptr;
    // Both directions come from the same macro and differ in the swizzles that pick the offsets
    // from uFPCustom0.
    case 4: return kThreeTapsAcrossText;
    case 5: return kThreeTapsDownText;
    case 9: return kDepthOfFieldText;
    case 76: return kPackDepthText;
    // The GLSL table holds kLensDistortion under this number. This text is neither null nor empty,
    // so a caller that tests for those two sees the program as present.
    case 101: return "END";
    // Belongs with the vertex text 63, which writes the three coordinates read here.
    case 102: return kChannelsText;
    default: return "";
    }
}

// No hand-written generic sources are held: generation gives the same colour for every key.
const char* GFXDevice::GetGenericVertexProgramGLSL(u64) { return ""; }
// The key has no name because it does not affect the answer; the empty text has the same meaning
// as in the special lookups, that no source is held.
const char* GFXDevice::GetGenericFragmentProgramGLSL(u64) { return ""; }

} // namespace Corvane::EngineCore
