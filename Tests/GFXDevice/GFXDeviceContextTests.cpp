// The render-state cache and its OpenGL ES 1.1 apply, checked call by call on the recording
// GL table.
#include "GFXDeviceTestSupport.h"

#include <GLES/gl.h>

using namespace Corvane::EngineCore;
using namespace GFXDeviceTestSupport;

namespace {

using Calls = std::vector<std::string>;
using State = GFXDeviceContext::State;

// The sixteen values of an identity matrix in the text form the recorder gives a matrix argument.
// An identity reads the same by rows and by columns, so these expectations say nothing about
// element order.
const std::string kIdentity = "{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}";

// Lists the five matrix calls that come with an apply even when no state is dirty, so a test that
// compares a whole call list has to include them.
Calls MatrixCalls()
{
    // The modelview matrix is built from two factors, one loaded and one multiplied on, so the
    // order of the last two calls matters. Each load sets its own matrix mode first, which is why
    // it does not matter that a textured stage leaves GL_TEXTURE selected.
    return {"glMatrixMode(GL_PROJECTION)", "glLoadMatrixf(" + kIdentity + ")", "glMatrixMode(GL_MODELVIEW)",
            "glLoadMatrixf(" + kIdentity + ")", "glMultMatrixf(" + kIdentity + ")"};
}

// Lists the colour and the two material colours that an apply sends without a dirty bit. The first
// apply after a reset has the emission call between them, so that test spells them out instead of
// using this list.
Calls MaterialCalls()
{
    // The x calls take 16.16 fixed point, where 65536 is 1.0: colour and ambient are zero here and
    // diffuse is full white.
    return {"glColor4x(0, 0, 0, 0)",
            "glMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT, {0, 0, 0, 0})",
            "glMaterialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, {65536, 65536, 65536, 65536})"};
}

// Joins the parts in the order given, so an expectation can be written in the order the apply
// sends its groups. An empty part adds nothing.
Calls Concat(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

using DeviceContextTest = RecordedDeviceTest;

} // namespace

// Compares the whole call list, so the order of the groups is pinned as well as their content:
// viewport and scissor, matrices, render states, material, then texture units.
TEST_F(DeviceContextTest, FirstApplyAfterResetSendsEveryState)
{
    Context().Reset();
    Context().Apply();
    Calls stages;
    // A reset makes the apply visit eight units here. None has a texture, so each is selected,
    // bound to 0 and switched off.
    for (int i = 0; i < 8; ++i) {
        stages.push_back("glActiveTexture(GL_TEXTURE" + std::to_string(i) + ")");
        stages.push_back("glBindTexture(GL_TEXTURE_2D, 0)");
        stages.push_back("glDisable(GL_TEXTURE_2D)");
    }
    // The apply ends on unit 0, whichever units it visited before.
    stages.push_back("glActiveTexture(GL_TEXTURE0)");
    // The values are the defaults a reset leaves. 4294967295 is a 32-bit mask with all bits set,
    // and in 16.16 fixed point the line width 65536 is 1.0 and the shininess 4194304 is 64.0.
    const Calls expected = Concat({
        {"glViewport(0, 0, 0, 0)", "glScissor(0, 0, 0, 0)", "glEnable(GL_SCISSOR_TEST)"},
        MatrixCalls(),
        {"glDisable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)", "glDisable(GL_ALPHA_TEST)",
         "glAlphaFuncx(GL_GREATER, 0)", "glDisable(GL_COLOR_MATERIAL)", "glColorMask(1, 1, 1, 1)",
         "glDisable(GL_CULL_FACE)", "glCullFace(GL_BACK)", "glDisable(GL_DEPTH_TEST)", "glDepthFunc(GL_LEQUAL)",
         "glDepthMask(0)", "glDisable(GL_FOG)", "glFogx(GL_FOG_DENSITY, 0)", "glFogxv(GL_FOG_COLOR, {0, 0, 0, 65536})",
         "glDisable(GL_LIGHTING)", "glDisable(GL_NORMALIZE)", "glDisable(GL_STENCIL_TEST)",
         "glStencilMask(4294967295)", "glStencilFunc(GL_ALWAYS, 0, 4294967295)",
         "glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP)", "glDisable(GL_POLYGON_OFFSET_FILL)", "glPolygonOffset(0, 0)",
         "glLineWidthx(65536)", "glDisable(GL_LINE_SMOOTH)", "glShadeModel(GL_FLAT)", "glColor4x(0, 0, 0, 0)",
         "glMaterialxv(GL_FRONT_AND_BACK, GL_EMISSION, {0, 0, 0, 0})",
         "glMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT, {0, 0, 0, 0})",
         "glMaterialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, {65536, 65536, 65536, 65536})",
         "glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, {0, 0, 0, 0})",
         "glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, 4194304)"},
        stages,
    });
    // TakeCalls empties the record as it returns it, so the comparison after the second apply sees
    // that apply alone.
    EXPECT_EQ(gl.TakeCalls(), expected);
    // The apply spends both dirty words and the stage count. That is what lets the next one skip
    // the render states and the texture units.
    EXPECT_EQ(Context().iDirtyStates, 0u);
    EXPECT_EQ(Context().iDirtyStates2, 0u);
    EXPECT_EQ(Context().iStageCount, 0u);

    // Nothing changed: only the matrices, the colour and the two material colours that are
    // always sent, and the unit switch back to 0.
    Context().Apply();
    EXPECT_EQ(gl.TakeCalls(), Concat({MatrixCalls(), MaterialCalls(), {"glActiveTexture(GL_TEXTURE0)"}}));
}

// A dirty bit, once set, stays until an apply even if the field returns to the value GL already
// holds. The cost is one redundant call, not a wrong state.
TEST_F(DeviceContextTest, AWriteBackToTheAppliedValueStillSendsIt)
{
    Context().Reset();
    Context().Apply();
    // The write of 1 differs from the applied 0 and sets the bit. The write of 0 that follows does
    // not take it back.
    Context().SetState(&State::bBlendEnabled, 1u, GFXDeviceContext::kDirtyBlendEnabled);
    Context().SetState(&State::bBlendEnabled, 0u, GFXDeviceContext::kDirtyBlendEnabled);
    // Equal to the applied value: no bit.
    Context().SetState(&State::iDepthFunc, 0x800u, GFXDeviceContext::kDirtyDepthFunc);
    EXPECT_EQ(Context().iDirtyStates, GFXDeviceContext::kDirtyBlendEnabled);
    // The first apply sent a glDisable(GL_BLEND) of its own, which has to be dropped or the count
    // below would be 2.
    gl.TakeCalls();
    Context().Apply();
    EXPECT_EQ(gl.CallsStartingWith("glDisable(GL_BLEND)").size(), 1u);
    EXPECT_TRUE(gl.CallsStartingWith("glDepthFunc").empty());
}

// A code with no GL counterpart leaves GL at its previous value. Its bit is cleared all the same,
// so later applies do not try it again.
TEST_F(DeviceContextTest, CodesOutsideTheTablesSendNothingAndLoseTheirBit)
{
    // The pointer to member lets one loop write four different fields, each with its own dirty bit
    // and the GL call that must not appear.
    struct Case {
        u32 State::*field;
        u32 value;
        u32 bit;
        const char* call;
    } cases[] = {
        {&State::iAlphaFunc, 0x10000, GFXDeviceContext::kDirtyAlphaFunc, "glAlphaFuncx"},
        {&State::iDepthFunc, 0x2000, GFXDeviceContext::kDirtyDepthFunc, "glDepthFunc"},
        {&State::iCullFace, 0x4000000, GFXDeviceContext::kDirtyCullFace, "glCullFace"},
        {&State::iShadeModel, 0x1000000, GFXDeviceContext::kDirtyShadeModel, "glShadeModel"},
    };
    for (const Case& c : cases) {
        // Starts each case from applied defaults, so the unknown code of the case before is gone
        // and only the field under test is dirty.
        Context().Reset();
        Context().Apply();
        // The apply after the reset sends all four functions once with valid values, so its calls
        // are dropped before looking for the bad code's call.
        gl.TakeCalls();
        Context().SetState(c.field, c.value, c.bit);
        Context().Apply();
        EXPECT_TRUE(gl.CallsStartingWith(c.call).empty()) << c.call;
        EXPECT_EQ(Context().iDirtyStates, 0u);
    }
}

// The same code can mean different factors on the two sides. 0x40 is GL_SRC_COLOR as destination
// but 0 as source, and 0x80 is GL_DST_COLOR as source but 0 as destination. OpenGL ES 1.1 does not
// accept those two colours on the opposite side.
TEST_F(DeviceContextTest, BlendAndStencilCodesMapToTheirGLValues)
{
    // Bare numbers in the expected text are factors the recorder prints without a name: 1 is
    // GL_ONE and 0 is GL_ZERO.
    struct Case {
        u32 src, dst;
        const char* call;
    } blends[] = {
        {0x20, 0x40, "glBlendFunc(1, GL_SRC_COLOR)"},
        {0x80, 0x400, "glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_COLOR)"},
        {0x40, 0x80, "glBlendFunc(0, 0)"},
    };
    for (const Case& c : blends) {
        Context().SetState(&State::iBlendSrc, c.src, GFXDeviceContext::kDirtyBlendSrc);
        Context().SetState(&State::iBlendDst, c.dst, GFXDeviceContext::kDirtyBlendDst);
        gl.TakeCalls();
        Context().Apply();
        // Both factors go out in one glBlendFunc although each has a dirty bit of its own.
        EXPECT_EQ(gl.CallsStartingWith("glBlendFunc"), Calls{c.call});
    }
    // Changes the function and two of the three operations. GL takes the operations together, so
    // the untouched third one is sent again with its default GL_KEEP.
    Context().SetState(&State::iStencilFunc, 0x4000u, GFXDeviceContext::kDirtyStencilFunc);
    Context().SetState(&State::iStencilFailOp, 0x800000u, GFXDeviceContext::kDirtyStencilFailOp);
    Context().SetState(&State::iStencilDepthFailOp, 0x100000u, GFXDeviceContext::kDirtyStencilDepthFailOp);
    gl.TakeCalls();
    Context().Apply();
    // The prefix would also catch glStencilMask. Its absence shows that a clean stencil field is
    // not sent along with the dirty ones.
    EXPECT_EQ(gl.CallsStartingWith("glStencil"),
              (Calls{"glStencilFunc(GL_NEVER, 0, 4294967295)", "glStencilOp(GL_INVERT, GL_REPLACE, GL_KEEP)"}));
}

// The second argument matters only when the current context really changes: 1 resets the context
// being left, 0 leaves states and GL alone.
TEST_F(DeviceContextTest, MakeCurrentResetsOnlyWhenAsked)
{
    GFXDeviceContext* main = &Context();
    // Already current: nothing happens, not even a reset.
    main->SetState(&State::bFogEnabled, 1u, GFXDeviceContext::kDirtyFogEnabled);
    // Taken after the fog write, so an unwanted reset or apply would show up either in this word
    // or in the desired fog value.
    const u32 dirty = main->iDirtyStates;
    EXPECT_TRUE(GFXDeviceContext::MakeCurrent(main, 1));
    EXPECT_EQ(main->iDirtyStates, dirty);
    EXPECT_EQ(main->desired.bFogEnabled, 1u);
    // GetCalls looks at the record without emptying it, unlike TakeCalls.
    EXPECT_TRUE(gl.GetCalls().empty());

    // Leaving with flag 1: the old context is reset, applied and flushed; none is current.
    EXPECT_TRUE(GFXDeviceContext::MakeCurrent(nullptr, 1));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    // The reset put fog back to its default, and the single glDisable(GL_FOG) below shows that the
    // default also reached GL before the context was left.
    EXPECT_EQ(main->desired.bFogEnabled, 0u);
    // The flush has to come last, so that the commands of the reset and the apply are submitted
    // before the context stops being current.
    EXPECT_EQ(gl.GetCalls().back(), "glFlush()");
    EXPECT_EQ(gl.CallsStartingWith("glDisable(GL_FOG)").size(), 1u);

    // Coming back with flag 0 neither resets nor applies.
    gl.TakeCalls();
    EXPECT_TRUE(GFXDeviceContext::MakeCurrent(main, 0));
    EXPECT_TRUE(gl.GetCalls().empty());
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), main);
}

// Frames and scenes do not nest. A second begin, or an end without a begin, returns false and
// leaves the open state as it was, so the matching end still succeeds.
TEST_F(DeviceContextTest, FramesAndScenesOpenOnce)
{
    EXPECT_TRUE(Context().BeginFrame());
    // Opening a frame makes this one GL call: a light model ambient of 1.0 in red, green and blue
    // with alpha 0.
    EXPECT_EQ(gl.TakeCalls(), Calls{"glLightModelxv(GL_LIGHT_MODEL_AMBIENT, {65536, 65536, 65536, 0})"});
    EXPECT_FALSE(Context().BeginFrame());
    EXPECT_TRUE(Context().BeginScene());
    EXPECT_FALSE(Context().BeginScene());
    EXPECT_TRUE(Context().EndScene());
    EXPECT_FALSE(Context().EndScene());
    EXPECT_TRUE(Context().EndFrame());
    EXPECT_FALSE(Context().EndFrame());
    // Query 0 is refused and no query is left active.
    EXPECT_FALSE(Context().SetOcclusionQuery(0, nullptr, nullptr));
    EXPECT_EQ(Context().iOcclusionQuery, 0u);
}

// The two capability fields can differ, and the reset covers the larger: with 4 and 8 the next
// apply visits 8 units.
TEST_F(DeviceContextTest, ResetTakesTheLargerUnitCountOfTheDevice)
{
    device.GetCapabilities().iMaxTextureUnits = 4;
    device.GetCapabilities().iMaxTextureImageUnits = 8;
    Context().Reset();
    EXPECT_EQ(Context().iStageCount, 8u);
}

// Filters and wraps of a textured stage, with and without the device's capabilities.
TEST_F(DeviceContextTest, FiltersAndWrapsFollowTheCapabilities)
{
    // One wrap code goes to both axes. The first two cases differ only in the capabilities:
    // without mipmaps code 25 falls back from GL_LINEAR_MIPMAP_LINEAR to GL_LINEAR, and without
    // mirrored repeat code 20 falls back to GL_REPEAT.
    struct Case {
        u32 minFilter, magFilter, wrap;
        bool mipmaps, mirrored;
        Calls expected;
    } cases[] = {
        {25, 30, 20, true, true,
         {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT_OES)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT_OES)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)"}},
        {25, 30, 20, false, false,
         {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)"}},
        {27, 29, 22, true, true,
         {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)"}},
        // A minifying code outside the table sends the magnifying filter only; an unknown
        // magnifying code sends neither, and an unknown wrap nothing.
        {40, 29, 19, true, true,
         {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)"}},
        {23, 31, 18, true, true, {}},
    };
    GFXDevice::Capabilities& caps = device.GetCapabilities();
    // Anisotropy goes out through glTexParameteri too, as the combiner test below shows, and would
    // add a call to each list compared here.
    caps.bAnisotropy = 0;
    for (const Case& c : cases) {
        caps.bMipmaps = c.mipmaps;
        caps.bMirroredRepeat = c.mirrored;
        Context().Reset();
        // Filters and wraps are sent only for a stage with a texture, so some nonzero name is
        // needed. The texture itself passes no dirty bit.
        Context().SetStage(0, &GFXDeviceContext::Stage::iTexture, u64(5), 0u);
        Context().SetStage(0, &GFXDeviceContext::Stage::iMinFilter, c.minFilter, GFXDeviceContext::kStageMinFilter);
        Context().SetStage(0, &GFXDeviceContext::Stage::iMagFilter, c.magFilter, GFXDeviceContext::kStageMagFilter);
        Context().SetStage(0, &GFXDeviceContext::Stage::iWrapU, c.wrap, GFXDeviceContext::kStageWrapU);
        Context().SetStage(0, &GFXDeviceContext::Stage::iWrapV, c.wrap, GFXDeviceContext::kStageWrapV);
        gl.TakeCalls();
        Context().Apply();
        EXPECT_EQ(gl.CallsStartingWith("glTexParameteri"), c.expected) << c.minFilter << " " << c.magFilter;
    }
}

// The stage bits a reset set stay until the stage is textured: its first apply sends every
// combiner field, later ones only what changed.
TEST_F(DeviceContextTest, TexturedStageSendsItsCombinersOnceAndItsParametersEveryTime)
{
    // This apply sees no texture on stage 0, so it clears the render states but leaves the
    // combiner bits of the stage waiting.
    Context().Reset();
    Context().Apply();
    Context().SetStage(0, &GFXDeviceContext::Stage::iTexture, u64(7), 0u);
    // Colour operation 1 comes out as GL_MODULATE with an RGB scale of 2, and argument code 6 as
    // GL_PRIMARY_COLOR in the second source.
    Context().SetStage(0, &GFXDeviceContext::Stage::iColorOp, 1u, GFXDeviceContext::kStageColorOp);
    Context().SetStage(0, &GFXDeviceContext::Stage::iColorArg1, 6u, GFXDeviceContext::kStageColorArg1);
    Context().SetStage(0, &GFXDeviceContext::Stage::iAlphaOp, 1u, GFXDeviceContext::kStageAlphaOp);
    Context().SetStage(0, &GFXDeviceContext::Stage::fLodBias, 0.5f, GFXDeviceContext::kStageLodBias);
    // No dirty bit is passed, yet the colour reaches the texture environment. Its bytes are red,
    // green, blue, alpha: 0xFF becomes 65536 and 0x80 becomes 32896, which is 128/255 in 16.16.
    Context().SetState(&State::iConstantColor, 0xFF000080u, 0u);
    gl.TakeCalls();
    Context().Apply();
    // Only unit 0 is visited: the first apply spent the stage count, and the writes to stage 0
    // raised it just far enough to cover that stage. The unit is switched off after the bind and
    // on again once it is known to be textured.
    const Calls expected = Concat({
        MatrixCalls(), MaterialCalls(),
        {"glActiveTexture(GL_TEXTURE0)", "glBindTexture(GL_TEXTURE_2D, 7)", "glDisable(GL_TEXTURE_2D)",
         "glEnable(GL_TEXTURE_2D)", "glMatrixMode(GL_TEXTURE)", "glLoadIdentity()",
         "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)",
         "glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {65536, 0, 0, 32896})",
         "glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE)", "glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2)",
         "glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS)",
         "glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR)",
         "glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_PREVIOUS)", "glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS)",
         "glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PREVIOUS)",
         "glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_PREVIOUS)",
         "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
         "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
         "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
         "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
         "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1)",
         "glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, 0.5)", "glActiveTexture(GL_TEXTURE0)"},
    });
    EXPECT_EQ(gl.TakeCalls(), expected);
    // The alpha operation 1 maps to nothing but its bit is spent like the others.
    EXPECT_EQ(Context().aStages[0].iStageDirty & 0x79E, 0u);

    // The stage count is spent by the apply: a second apply touches no unit.
    Context().Apply();
    // The switch back to unit 0 is sent even when no stage was visited, so exactly one
    // glActiveTexture remains.
    EXPECT_EQ(gl.CallsStartingWith("glBindTexture"), Calls{});
    EXPECT_EQ(gl.CallsStartingWith("glActiveTexture"), Calls{"glActiveTexture(GL_TEXTURE0)"});
}

// Directional lights take the first units and point lights follow: two and three lights fill units
// 0 to 4, and units 5 to 7 are switched off.
TEST_F(DeviceContextTest, LightsFillTheUnitsInOrderAndSwitchOffTheRest)
{
    Context().Reset();
    Context().Apply();
    Context().SetState(&State::bLightingEnabled, 1u, GFXDeviceContext::kDirtyLightingEnabled);
    // Light colours are multiplied by this material diffuse, so a full red light arrives as
    // 0x80/255, or 32896 in 16.16.
    Context().SetState(&State::iDiffuse, 0x808080FFu, 0u);
    Context().aDirLights.Add({0xFF0000FF, 0.0f, 1.0f, 0.0f});
    Context().aDirLights.Add({0x00FF00FF, 1.0f, 0.0f, 0.0f});
    for (int i = 0; i < 3; ++i)
        Context().aPntLights.Add({0xFFFFFFFF, 1.0f, 2.0f, 3.0f, 0.5f});
    gl.TakeCalls();
    Context().Apply();
    const Calls lights = gl.CallsStartingWith("glLight");
    // Each light takes seven calls: three colours, a position and three attenuation factors. The
    // prefix leaves out the enable calls, which are checked separately below.
    ASSERT_EQ(lights.size(), 5u * 7u);
    // The first directional light. Its position has w = 0, which GL reads as a direction, and its
    // attenuation is the neutral 1, 0, 0.
    EXPECT_EQ(Calls(lights.begin(), lights.begin() + 7),
              (Calls{"glLightxv(GL_LIGHT0, GL_AMBIENT, {0, 0, 0, 0})", "glLightxv(GL_LIGHT0, GL_DIFFUSE, {32896, 0, 0, 0})",
                     "glLightxv(GL_LIGHT0, GL_SPECULAR, {65536, 65536, 65536, 0})",
                     "glLightxv(GL_LIGHT0, GL_POSITION, {0, 65536, 0, 0})",
                     "glLightx(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 65536)",
                     "glLightx(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0)",
                     "glLightx(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0)"}));
    // The last point light. Its position (1, 2, 3) has w = 1, which makes it a place, and its 0.5
    // is used for both the linear and the quadratic factor.
    EXPECT_EQ(Calls(lights.end() - 4, lights.end()),
              (Calls{"glLightxv(GL_LIGHT4, GL_POSITION, {65536, 131072, 196608, 65536})",
                     "glLightx(GL_LIGHT4, GL_CONSTANT_ATTENUATION, 65536)",
                     "glLightx(GL_LIGHT4, GL_LINEAR_ATTENUATION, 32768)",
                     "glLightx(GL_LIGHT4, GL_QUADRATIC_ATTENUATION, 32768)"}));
    // Collects the switches in call order. The text "(GL_LIGHT" also matches GL_LIGHTING, so the
    // master switch is part of the list, and the prefix test drops the glLight calls themselves.
    Calls switches;
    for (const std::string& call : gl.GetCalls())
        if (call.find("(GL_LIGHT") != std::string::npos && call.rfind("gl", 0) == 0 &&
            (call.rfind("glEnable", 0) == 0 || call.rfind("glDisable", 0) == 0))
            switches.push_back(call);
    EXPECT_EQ(switches, (Calls{"glEnable(GL_LIGHTING)", "glEnable(GL_LIGHT0)", "glEnable(GL_LIGHT1)",
                               "glEnable(GL_LIGHT2)", "glEnable(GL_LIGHT3)", "glEnable(GL_LIGHT4)",
                               "glDisable(GL_LIGHT5)", "glDisable(GL_LIGHT6)", "glDisable(GL_LIGHT7)"}));
}

// glClear obeys the write masks, so the clear has to set its own first. They differ from the
// desired ones, and the masks are left dirty so that the next apply puts the desired values back.
TEST_F(DeviceContextTest, ClearSendsMasksViewportAndColourThenLeavesTheMasksDirty)
{
    Context().Reset();
    Context().SetState(&State::iViewportWidth, 320, GFXDeviceContext::kDirtyViewportWidth, true);
    Context().SetState(&State::iViewportHeight, 480, GFXDeviceContext::kDirtyViewportHeight, true);
    Context().Apply();
    gl.TakeCalls();
    // The last four flags are the colour mask, giving glColorMask(1, 0, 1, 0). The colour is split
    // by bytes: 0x33/255 is 0.2, 0x66/255 is 0.4, 0x99/255 is 0.6 and 0xFF is 1.
    Context().Clear(true, true, true, 0x336699FF, true, false, true, false);
    // Depth writes are switched on although the desired state has them off, or the depth clear
    // would do nothing. 0x4500 combines the colour bit 0x4000, the stencil bit 0x400 and the depth
    // bit 0x100.
    EXPECT_EQ(gl.TakeCalls(),
              (Calls{"glColorMask(1, 0, 1, 0)", "glDepthMask(1)", "glStencilMask(4294967295)",
                     "glViewport(0, 0, 320, 480)", "glScissor(0, 0, 0, 0)", "glEnable(GL_SCISSOR_TEST)",
                     "glClearColor(0.2, 0.4, 0.6, 1)", "glClearDepthf(1)", "glClearStencil(0)", "glClear(0x4500)"}));
    EXPECT_EQ(Context().iDirtyStates, GFXDeviceContext::kDirtyColorWriteMask | GFXDeviceContext::kDirtyDepthWriteEnabled |
                                          GFXDeviceContext::kDirtyStencilWriteMask);
    // The next apply restores the desired masks.
    Context().Apply();
    EXPECT_EQ(gl.CallsStartingWith("glColorMask"), Calls{"glColorMask(1, 1, 1, 1)"});
    EXPECT_EQ(gl.CallsStartingWith("glDepthMask"), Calls{"glDepthMask(0)"});
}

// Which coordinate stream each textured stage reads, with and without a lightmap stream.
TEST_F(DeviceContextTest, StreamsBindTheLightmapCoordinatesToStageZero)
{
    // The contents do not matter, only the addresses. The 36 floats hold four vertices: 12 for
    // positions and 8 for each of the three coordinate sets.
    static const float vertexData[36] = {};
    const float* positions = vertexData;
    const float* uv0 = vertexData + 12;
    const float* uv1 = vertexData + 20;
    const float* lightmap = vertexData + 28;
    // Makes the recorder print pointers as offsets from this array, so the expected text does not
    // depend on where it lies in memory.
    gl.SetDataBase(vertexData);
    GFXDeviceContext::Streams& streams = Context().aStreams;
    const void* data[3] = {uv0, uv1, lightmap};
    const u32 ids[3] = {GFXDeviceContext::kStreamTexCoord0, GFXDeviceContext::kStreamTexCoord1,
                        GFXDeviceContext::kStreamLightMap};
    // Without a lightmap the third stage falls back to uv0. With one, stage 0 reads the lightmap
    // and the two ordinary sets each move up a stage.
    struct Case {
        bool withLightMap;
        Calls texCoords;
    } cases[] = {
        {false, {"uv0", "uv1", "uv0"}},
        {true, {"lightmap", "uv0", "uv1"}},
    };
    // Turns a printed pointer back into the name of its set. An unknown pointer is returned as it
    // is, so a failed comparison shows the address that was read.
    auto name = [&](const std::string& pointer) {
        const char* names[3] = {"uv0", "uv1", "lightmap"};
        for (int i = 0; i < 3; ++i)
            if (pointer == gl.FormatPointer(data[i]))
                return std::string(names[i]);
        return pointer;
    };
    for (const Case& c : cases) {
        // Drops the streams of the case before, so no stale pointer can stand in for one that this
        // case leaves out.
        streams = GFXDeviceContext::Streams{};
        streams.apStreamData[GFXDeviceContext::kStreamPosition] = positions;
        streams.aiStreamStride[GFXDeviceContext::kStreamPosition] = 12;
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && !c.withLightMap)
                continue;
            streams.apStreamData[ids[i]] = data[i];
            streams.aiStreamStride[ids[i]] = 8;
        }
        // Textures the first three stages and clears the other five. The fields are written
        // directly, without passing dirty bits.
        for (u32 stage = 0; stage < 8; ++stage)
            Context().aStages[stage].iTexture = stage < 3 ? 9 : 0;
        gl.TakeCalls();
        ASSERT_TRUE(Context().Draw(GL_TRIANGLES, 0, 3));
        Calls read;
        // The prefix is 34 characters long and the call ends in one bracket, so what is cut out is
        // the pointer alone.
        for (const std::string& call : gl.CallsStartingWith("glTexCoordPointer(2, GL_FLOAT, 8, "))
            read.push_back(name(call.substr(34, call.size() - 35)));
        EXPECT_EQ(read, c.texCoords) << c.withLightMap;
        // With a buffer bound, GL would take the pointers as offsets into it. Binding 0 first
        // makes them addresses in main memory.
        EXPECT_EQ(gl.GetCalls().front(), "glBindBuffer(GL_ARRAY_BUFFER, 0)");
        EXPECT_EQ(gl.GetCalls()[1], "glVertexPointer(3, GL_FLOAT, 12, data+0)");
        EXPECT_EQ(gl.CallsStartingWith("glDrawArrays"), Calls{"glDrawArrays(4, 0, 3)"});
        EXPECT_EQ(gl.GetCalls().back(), "glBindBuffer(GL_ARRAY_BUFFER, 0)");
        // One coordinate array is switched off for each of the three textured stages, so none
        // stays enabled for a later draw.
        EXPECT_EQ(gl.CallsStartingWith("glDisableClientState(GL_TEXTURE_COORD_ARRAY)").size(), 3u);
    }
}
