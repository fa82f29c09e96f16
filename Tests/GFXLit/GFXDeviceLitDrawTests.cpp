// The lit draw: blending, alpha test, depth and fog decisions, pass splitting by the light
// limits with its fall-back, programmable constants and feature bytes, and projector passes.
#include "GFXLitMaterialSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <algorithm>

using namespace GFXLitTestSupport;

namespace {

using LitDrawTest = MaterialDrawTest;
using Context = GFXDeviceContext;

// The calls before each draw call, one list per draw.
std::vector<Calls> Draws(const Calls& calls)
{
    // Begins with one open list. Each draw call is added to its list, closes it and opens another,
    // so a draw is the last entry of its own list.
    std::vector<Calls> draws(1);
    for (const std::string& call : calls) {
        draws.back().push_back(call);
        if (call.rfind("glDraw", 0) == 0)
            draws.emplace_back();
    }
    // The open list at the end holds calls that no draw followed. It is dropped, so a log without
    // draws gives no lists at all.
    draws.pop_back();
    return draws;
}

// Counts by prefix, so a short prefix also catches longer names that begin with it.
u32 Count(const Calls& calls, const std::string& prefix)
{
    return static_cast<u32>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

} // namespace

TEST_F(LitDrawTest, BlendingAlphaTestDepthAndFogFollowTheMaterialAndThePass)
{
    // prepare changes a fresh material and a reset device into the state of the case. Blend
    // factors and the alpha reference are compared just when blending or the alpha test is on,
    // since they have no effect otherwise.
    struct Case {
        const char* name;
        void (*prepare)(GFXDevice&, GFXMaterial&);
        u32 blend, source, destination, alphaTest;
        f32 reference;
        u32 depthWrite, depthFunc;
    };
    const u32 SA = Context::kBlendSrcAlpha, ISA = Context::kBlendInvSrcAlpha, ONE = Context::kBlendOne;
    const u32 LE = Context::kCompareLessEqual, ALWAYS = Context::kCompareAlways;
    // The depth rows differ in one point each: an additive pass stops depth writes, whereas an
    // additive material keeps them. Writing without testing is done with the compare function
    // "always", because OpenGL writes no depth while the depth test is disabled.
    const Case cases[] = {
        {"opaque", [](GFXDevice&, GFXMaterial&) {}, 0, 0, 0, 0, 0, 1, LE},
        {"opacity override", [](GFXDevice& d, GFXMaterial&) { d.inputs.fOpacityOverride = 0.5f, d.inputs.fOpacityOverrideFactor = 1; },
         1, SA, ISA, 0, 0, 1, LE},
        {"additive pass", [](GFXDevice& d, GFXMaterial&) { d.bAdditivePass = 1; }, 1, SA, ONE, 0, 0, 0, LE},
        {"additive material", [](GFXDevice&, GFXMaterial& m) { m.iFlags |= GFXMaterial::kFlagAdditiveBlending; }, 1,
         ONE, ONE, 0, 0, 1, LE},
        {"translucent with threshold", [](GFXDevice&, GFXMaterial& m) {
             // Opacity 128 is below 255 and makes the draw blend; the threshold becomes the alpha
             // reference, 51 / 255 = 0.2.
             m.iOpacity = 128, m.iOpacityThreshold = 51;
             m.SetOpacityThresholdEnabled(true);
         }, 1, SA, ISA, 1, 0.2f, 1, LE},
        {"writes without testing", [](GFXDevice&, GFXMaterial& m) { m.iFlags2 &= ~GFXMaterial::kFlag2DepthTest; }, 0, 0,
         0, 0, 0, 1, ALWAYS},
        {"blending not allowed", [](GFXDevice& d, GFXMaterial& m) { m.iOpacity = 10, d.SetSlot72Switch(false); }, 0, 0,
         0, 0, 0, 1, LE},
    };
    for (const Case& c : cases) {
        GFXMaterial* fresh = static_cast<GFXMaterial*>(GFXMaterial::Create());
        // The inputs own one reference to their material. The old one is given back and the
        // reference from Create moves in, so no extra AddRef is needed.
        device->inputs.pMaterial->Release();
        device->inputs.pMaterial = fresh;
        // The cases change the device as well as the material, so the overrides, the pass flag and
        // the switch go back to neutral before each one.
        device->inputs.fOpacityOverride = device->inputs.fOpacityOverrideFactor = 0.0f;
        device->bAdditivePass = 0;
        device->SetSlot72Switch(true);
        c.prepare(*device, *fresh);
        device->SetupBlending();
        const GFXDeviceContext::State& s = Context().desired;
        EXPECT_EQ(s.bBlendEnabled, c.blend) << c.name;
        if (c.blend) {
            EXPECT_EQ(s.iBlendSrc, c.source) << c.name;
            EXPECT_EQ(s.iBlendDst, c.destination) << c.name;
        }
        EXPECT_EQ(s.bAlphaTestEnabled, c.alphaTest) << c.name;
        if (c.alphaTest) {
            EXPECT_NEAR(s.fAlphaRef, c.reference, 1e-6f) << c.name;
        }
        EXPECT_EQ(s.bDepthWriteEnabled, c.depthWrite) << c.name;
        EXPECT_EQ(s.iDepthFunc, c.depthFunc) << c.name;
    }

    device->SetSlot72Switch(true);
    // A cut-out map with alpha: alpha test at 0, never blended on this back end.
    GFXTexture* cutout = MakeTexture(true);
    material->SetEffectMap0Texture(cutout);
    material->SetEffectMap0AlphaMode(GFXMaterial::kAlphaCutOut);
    // The inputs need a reference of their own beside the test's. It is taken before the old
    // material is released, so the order stays right even if both are the same object.
    material->AddRef();
    device->inputs.pMaterial->Release();
    device->inputs.pMaterial = material;
    device->SetupBlending();
    EXPECT_EQ(Context().desired.bAlphaTestEnabled, 1u);
    EXPECT_EQ(Context().desired.fAlphaRef, 0.0f);
    EXPECT_EQ(Context().desired.bBlendEnabled, 0u);
    // The same map with alpha mode 0 makes the draw translucent.
    material->SetEffectMap0AlphaMode(GFXMaterial::kAlphaModulate);
    device->SetupBlending();
    // The map's alpha now acts as opacity, which both flags record.
    EXPECT_EQ(device->bTranslucent, 1u);
    EXPECT_EQ(device->bMap0AlphaIsOpacity, 1u);
    cutout->Release();

    // Fog: black during an additive pass.
    device->inputs.bFogOn = 1;
    device->inputs.fFogDensity = 0.5f;
    // A colour other than black, so that the change in the additive pass can be seen. The first
    // pass has already laid the fog colour down; adding it again with each further pass would
    // brighten the surface.
    device->inputs.iFogColor = 0x336699FF;
    device->bAdditivePass = 0;
    device->SetupFog();
    EXPECT_EQ(Context().desired.iFogColor, 0x336699FFu);
    device->bAdditivePass = 1;
    device->SetupFog();
    EXPECT_EQ(Context().desired.iFogColor, 0x000000FFu);
    device->inputs.aFogKinds[0] = 1;
    device->SetupFog();
    EXPECT_EQ(Context().desired.bFogEnabled, 0u) << "fog kinds other than 0 need vertex programs";
}

// The lowest byte of the override is its weight: 0 keeps the material's diffuse colour, 255
// replaces it. The same byte is also the target for the alpha channel.
TEST_F(LitDrawTest, OverrideColoursBlendByTheirAlphaByte)
{
    material->iDiffuse = 0x204060FF;
    struct Case {
        u32 override, expected;
    };
    // Half way (alpha byte 128): each byte m + (o - m) * 128 / 255, truncated.
    const u32 half = u32(0x20 + (0xA0 - 0x20) * 128 / 255) << 24 | u32(0x40 + (0xC0 - 0x40) * 128 / 255) << 16 |
                     u32(0x60 + (0xE0 - 0x60) * 128 / 255) << 8 | u32(0xFF + (0x80 - 0xFF) * 128 / 255);
    const Case cases[] = {{0xFFFFFF00, 0x204060FF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x000000FF, 0x000000FF},
                          {0xA0C0E080, half}};
    for (const Case& c : cases) {
        device->inputs.iDiffuseOverride = c.override;
        device->SetupBlending();
        EXPECT_EQ(device->iEffectiveDiffuse, c.expected) << std::hex << c.override;
    }
}

namespace {

// A white light of kind 1 at (x, 0, 0). The flags choose the light set: 0x400 puts it into set 1
// in a test below.
GFXDevice::GFXLight Point(f32 x, u16 flags = 0) { return {1, flags, x, 0, 0, 0.1f, 0xFFFFFFFF}; }
GFXDevice::GFXLight Directional() { return {2, 0, 0, 0, 1, 0, 0xFFFFFFFF}; }

} // namespace

TEST_F(LitDrawTest, LightsAreSplitIntoPassesByTheVertexLimits)
{
    struct Case {
        const char* name;
        u32 directional, point;
        bool black;
        std::vector<u32> lightsPerPass;
    };
    // A pass takes up to three point lights, so four split into 3 and 1. Directional lights go
    // into the first pass beside them: 2 + 3 = 5, which leaves two point lights for the second.
    // With a black material or no lights, one unlit pass must still draw the surface.
    const Case cases[] = {
        {"four point lights", 0, 4, false, {3, 1}},
        {"two directional, five point", 2, 5, false, {5, 2}},
        {"black material", 0, 4, true, {0}},
        {"no lights", 0, 0, false, {0}},
    };
    for (const Case& c : cases) {
        std::vector<GFXDevice::GFXLight> lights;
        for (u32 i = 0; i < c.directional; ++i)
            lights.push_back(Directional());
        for (u32 i = 0; i < c.point; ++i)
            lights.push_back(Point(f32(i)));
        // Addresses are handed out after the vector is full; adding lights to it later could move
        // them and leave the device with dangling pointers.
        for (GFXDevice::GFXLight& light : lights)
            device->AddLight(&light);
        material->iDiffuse = c.black ? 0x000000FF : 0x7F7F7FFF;
        // Specular is black in each case, so the black diffuse colour leaves nothing for a light
        // to show.
        material->iSpecular = 0x000000FF;
        Context().Reset();
        gl.TakeCalls();
        EXPECT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.5f, 1.0f)) << c.name;
        const std::vector<Calls> draws = Draws(gl.TakeCalls());
        ASSERT_EQ(draws.size(), c.lightsPerPass.size()) << c.name;
        for (u32 pass = 0; pass < draws.size(); ++pass) {
            const Calls& d = draws[pass];
            // The prefix for the numbered lights also matches GL_LIGHTING, the general switch,
            // which is therefore counted separately and taken off.
            const u32 enabled = Count(d, "glEnable(GL_LIGHT") - Count(d, "glEnable(GL_LIGHTING");
            EXPECT_EQ(enabled, c.lightsPerPass[pass]) << c.name << ", pass " << pass;
            // The second pass adds light to a surface that is already there: it blends additively,
            // leaves the depth alone and is pulled towards the viewer. The bias of 0.5 passed to
            // the draw gives -0.5 - 1 = -1.5.
            if (pass == 1) {
                EXPECT_EQ(Count(d, "glBlendFunc(GL_SRC_ALPHA, 1)"), 1u) << c.name;
                EXPECT_EQ(Count(d, "glPolygonOffset(-1.5, -1.5)"), 1u) << c.name << ": depth bias -bias - 1";
                EXPECT_EQ(Count(d, "glDepthMask(0)"), 1u) << c.name;
            }
        }
        EXPECT_EQ(device->bAdditivePass, 0u);
        // The nine lists hold pointers into this case's vector, so they are emptied before it goes
        // out of scope.
        for (u32 list = 0; list < 9; ++list)
            device->inputs.aLights[list].RemoveAll(false, true);
    }
}

// A set without lights has to report false once another set has been drawn, or it would repeat the
// surface for nothing. With a light in each set there are two draws, although both lights would
// fit into one pass.
TEST_F(LitDrawTest, LightSetOneOnlyAddsLight)
{
    GFXDevice::GFXLight first = Point(0), second = Point(1, 0x400);
    device->AddLight(&first);
    EXPECT_FALSE(device->DrawLightPasses(&Context(), 1, true, 0.0f)) << "an empty set after a drawn one";
    device->AddLight(&second);
    gl.TakeCalls();
    ASSERT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f));
    const std::vector<Calls> draws = Draws(gl.TakeCalls());
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Count(draws[1], "glBlendFunc(GL_SRC_ALPHA, 1)"), 1u) << "set 1 draws additively";
}

namespace {

u32 gFailingPasses = 0;
u32 gChecks = 0;

// The program of an additive pass with a single point light cannot be made.
bool NoLonePointLightPass(GFXDevice& device, u64, u64)
{
    ++gChecks;
    const bool made = !(device.bAdditivePass && device.aVertexFeatures[2] == 1);
    gFailingPasses += made ? 0 : 1;
    return made;
}

} // namespace

TEST_F(LitDrawTest, AFailedPassLowersTheLimitBeforeAnyPassIsDrawn)
{
    WarningLog warnings;
    // Vertex programs are switched on so that the hook is asked.
    device->bUseVertexPrograms = 1;
    device->iMaxVertexUniformVectors = 256;
    device->SetLinkedProgramHook(&NoLonePointLightPass);
    GFXDevice::GFXLight lights[4] = {Point(0), Point(1), Point(2), Point(3)};
    // Four lights, three per pass: the first pass (three lights) can be drawn, the second (one)
    // cannot. Drawing the first before finding that out would draw it again at every lower
    // limit, adding its light each time; the split is settled first instead.
    for (GFXDevice::GFXLight& light : lights)
        device->AddLight(&light);
    gl.TakeCalls();
    ASSERT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f));
    const std::vector<Calls> draws = Draws(gl.TakeCalls());
    EXPECT_EQ(draws.size(), 2u) << "two passes of two lights, each drawn once";
    // Shows that the hook did refuse something; without a refusal the test would prove nothing
    // about falling back.
    EXPECT_GT(gFailingPasses, 0u);
    // Point lights are capped at three a pass, so limits 5, 4 and 3 all still split four lights
    // into 3 and 1, and the lone light fails each time. Limit 2 gives 2 and 2, which can be made.
    EXPECT_EQ(warnings.Get(), (Calls{"Falling back to max 5 vertex light(s) per pass",
                                       "Falling back to max 4 vertex light(s) per pass",
                                       "Falling back to max 3 vertex light(s) per pass",
                                       "Falling back to max 2 vertex light(s) per pass"}));
    EXPECT_EQ(device->GetVertexLightsPerPass(), 2u) << "the lowered limit stays";
    // Each light is counted once; the splits that were tried and given up add nothing.
    EXPECT_EQ(device->GetFrameStatistics().iLightsDrawn, 4u);
}

TEST_F(LitDrawTest, ProgrammableConstantsCarryTheMaterialAndThePixelLights)
{
    device->bUseFragmentPrograms = 1;
    device->bPerPixelLighting = 1;
    device->GetCapabilities().iMaxTextureUnits = 4;
    material->SetDynamicLighting(true);
    material->iShininess = 0;
    material->iDiffuse = 0x7F7F7FFF;
    material->iSpecular = 0x336699FF;
    GFXDevice::GFXLight directional = Directional(), a = Point(1), b = Point(2);
    // Per-pixel lights are put straight into lists 6 and 7, one directional and two point lights,
    // without going through AddLight.
    device->inputs.aLights[6].Add(&directional);
    device->inputs.aLights[7].Add(&a);
    device->inputs.aLights[7].Add(&b);
    ASSERT_TRUE(device->SetupContextStates());
    EXPECT_EQ(Context().desired.bLightingEnabled, 0u) << "per-pixel lighting leaves fixed-function lighting off";
    ASSERT_TRUE(device->SetupMaterialStages());
    const GFXDeviceContext& bank = Context();
    struct Slot {
        u32 slot;
        u8 id;
    };
    // Pairs a constant slot with the id expected in it. The ids of the last two pairs lie four
    // apart, 22 and 21, then 26 and 25, one pair for each point light.
    const Slot slots[] = {{0, 2}, {1, 0}, {2, 1}, {3, 3}, {5, 15}, {6, 16}, {7, 17}, {8, 22}, {9, 21}, {10, 26}, {11, 25}};
    for (const Slot& s : slots) {
        EXPECT_EQ(bank.aConstantSlots2[s.slot], s.id) << "slot " << s.slot;
        // A slot must also be marked dirty, or its new value would not be known as one to send.
        EXPECT_NE(bank.aConstant2DirtyBits[0] & (1u << s.slot), 0u) << "slot " << s.slot;
    }
    EXPECT_EQ(bank.iConstant2Min, 0);
    // The end is one past the last slot used, so slots 0 to 11 give the range 0 to 12.
    EXPECT_EQ(bank.iConstant2End, 12);
    EXPECT_EQ(bank.aConstants2[3][3], 1.0f) << "shininess 0 gives exponent 1";
    // The constant is material times light, each a byte: 127 * 255 / (255 * 255), about 0.498.
    EXPECT_NEAR(bank.aConstants2[7][0], 127.0f * 255.0f / 65025.0f, 1e-6f);
    EXPECT_NEAR(bank.aConstants2[3][0], 0x33 / 255.0f, 1e-6f);
    EXPECT_EQ(device->aFragmentFeatures[1], 2u) << "the fragment stage carries the point lights";
    EXPECT_EQ(device->aFragmentFeatures[0], 1u);
}

TEST_F(LitDrawTest, FeatureBytesFollowTheMaterialAndThePass)
{
    device->bUseVertexPrograms = device->bUseFragmentPrograms = 1;
    device->iMaxVertexUniformVectors = 256;
    // Mode 4 mixes two maps. With the second missing, the feature byte has to fall back to 1.
    material->SetTextureCombineMode(4);
    material->SetEffectMap1Texture(nullptr);
    device->ComputeFragmentFeatures();
    EXPECT_EQ(device->aFragmentFeatures[5], 1u) << "mode 4 without effect map 1";

    material->SetEffectMap1Texture(map1);
    material->SetTextureCombineMode(7);
    material->iFresnel = 0x10101080;
    device->iEffectiveFresnel = material->iFresnel;
    device->ComputeFragmentFeatures();
    EXPECT_EQ(device->aFragmentFeatures[5], 7u);
    EXPECT_EQ(device->aFragmentFeatures[20], 1u);
    // Extra passes add to what is already drawn, so mode 7 and the Fresnel part, which feature
    // byte 20 switches on, are left to the first pass.
    device->bAdditivePass = 1;
    device->ComputeFragmentFeatures();
    EXPECT_EQ(device->aFragmentFeatures[5], 1u) << "an additive pass turns mode 7 into 1";
    EXPECT_EQ(device->aFragmentFeatures[20], 0u);
    device->bAdditivePass = 0;

    // Joint weights: 18 matrices are skinned in the vertex program (constant slots 2 to 55,
    // ids 72 to 125), 19 on the CPU.
    GFXVertexBuffer* skinned = GFXVertexBuffer::Create(2, GFXVertexBuffer::kUsageStatic, 0, 3);
    device->SetVertexBuffer(skinned);
    skinned->Release();
    // Sized for all 19 at once, because the device's list keeps pointers to the elements.
    std::vector<Matrix44> matrices(19);
    for (u32 i = 0; i < 18; ++i)
        device->inputs.aSkinningMatrices.Add(&matrices[i]);
    device->SetupGeometry();
    EXPECT_EQ(device->bSkinning, 1u);
    EXPECT_EQ(Context().aConstantSlots[2], 72u);
    // Each matrix takes three constants: 18 * 3 = 54 slots, from 2 to 55, and ids from 72 to 72 +
    // 53 = 125. The end is again one past the last slot.
    EXPECT_EQ(Context().aConstantSlots[55], 125u);
    EXPECT_EQ(Context().iConstantEnd, 56);
    device->EndDraw();
    device->inputs.aSkinningMatrices.Add(&matrices[18]);
    device->SetupGeometry();
    // The two flags part here: the draw is still a skinned one, but the vertex program no longer
    // does the work.
    EXPECT_EQ(device->bSkinnedDraw, 1u);
    EXPECT_EQ(device->bSkinning, 0u) << "19 matrices are skinned on the CPU";
    device->EndDraw();
    // Empties the list before the local matrices it points to are destroyed.
    device->inputs.aSkinningMatrices.RemoveAll(false, true);
}

TEST_F(LitDrawTest, ProjectorPassesBlendByKindAndLeaveNoOverrides)
{
    device->GetCapabilities().bProjectorPasses = 1;
    device->bProjectorsEnabled = 1;
    device->inputs.mProjection.SetPerspective(false, 1.0f, 1.0f, 1.0f, 100.0f);
    GFXTexture* map = MakeTexture(false);
    Box behind{{-1, -1, 5}, {1, 1, 6}};
    // The two projectors differ in kind: 2 adds its light to the surface, 1 multiplies the surface
    // by the map's colour and can darken it. They are drawn in the order they were added.
    device->AddProjector(behind, Matrix44(), Matrix44(), 1, map, 0xFF000080, 2, 1.0f, 10.0f);
    device->AddProjector(behind, Matrix44(), Matrix44(), 1, map, 0x00FF00FF, 1, 1.0f, 10.0f);
    device->inputs.iFogColor = 0x336699FF;
    gl.TakeCalls();
    ASSERT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f));
    const std::vector<Calls> draws = Draws(gl.TakeCalls());
    ASSERT_EQ(draws.size(), 3u) << "the surface, then one pass per projector";
    EXPECT_EQ(Count(draws[1], "glBlendFunc(GL_SRC_ALPHA, 1)"), 1u);
    // Source factor 0 and destination factor source colour leave destination times source.
    EXPECT_EQ(Count(draws[2], "glBlendFunc(0, GL_SRC_COLOR)"), 1u);
    // A projector pass borrows the inputs for its own material, map, opacity and fog. All of them
    // must be back afterwards, or the next draw would use the projector's.
    EXPECT_EQ(device->inputs.pMaterial, material) << "the drawn material is back";
    EXPECT_EQ(device->inputs.apMapOverrides[0], nullptr);
    EXPECT_EQ(device->inputs.fOpacityOverrideFactor, 0.0f);
    EXPECT_EQ(device->inputs.iFogColor, 0x336699FFu);
    EXPECT_EQ(device->bAdditivePass, 0u);
    device->inputs.aProjectors.RemoveAll(false, true);
    map->Release();
}

namespace {

struct ScissorSeen {
    i32 x, y, w, h;
    u8 additive;
};
std::vector<ScissorSeen> gScissors;

bool RecordScissor(GFXDevice& device, u64, u64)
{
    // The hook is also asked while the split into passes is being checked. Those calls are
    // skipped, so one entry is recorded for each pass really drawn.
    if (!device.bCheckingPass) {
        const GFXDeviceContext::State& s = device.GetCurrentContext()->desired;
        gScissors.push_back({s.iScissorX, s.iScissorY, s.iScissorWidth, s.iScissorHeight, device.bAdditivePass});
    }
    return true;
}

} // namespace

TEST_F(LitDrawTest, PixelLitAdditivePassesAreScissoredToTheLightsReach)
{
    device->bUseVertexPrograms = device->bUseFragmentPrograms = 1;
    device->bPerPixelLighting = 1;
    device->iMaxVertexUniformVectors = 256;
    material->SetDynamicLighting(true);
    device->SetLinkedProgramHook(&RecordScissor);
    // The sides lie at 1 for a near distance of 1, so x = z and y = z are the edges of the view.
    // This makes the sizes below easy to work out.
    device->inputs.mProjection.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    struct Case {
        const char* name;
        f32 z;
        bool whole;
    };
    const Case cases[] = {{"in front", -10.0f, false}, {"behind the eye", 5.0f, true}};
    for (const Case& c : cases) {
        // Thirteen point lights with twelve a pass: the second pass holds the last one alone.
        std::vector<GFXDevice::GFXLight> lights(13, GFXDevice::GFXLight{1, 0, 0, 0, -50.0f, 1.0f, 0xFFFFFFFF});
        // The last light is alone in the second pass, so its position decides that pass's scissor
        // while the other twelve stay far away.
        lights[12].z = c.z;
        for (GFXDevice::GFXLight& light : lights)
            device->AddLight(&light);
        // The record is global and would otherwise still hold the previous case's passes.
        gScissors.clear();
        ASSERT_TRUE(device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f)) << c.name;
        ASSERT_EQ(gScissors.size(), 2u) << c.name;
        EXPECT_EQ(gScissors[0].w, 640) << c.name << ": the first pass writes the whole surface";
        EXPECT_EQ(gScissors[1].additive, 1u);
        // A light behind the eye has no usable outline on the screen, so the pass falls back to
        // the whole surface instead of a wrong rectangle.
        if (c.whole) {
            EXPECT_EQ(gScissors[1].w, 640) << c.name;
            EXPECT_EQ(gScissors[1].h, 480) << c.name;
        } else {
            // At distance 10 a reach of 1 covers about a tenth of the half width, 32 of 320 pixels
            // to each side. That is some 64 to 71 pixels, well under 100. The light lies on the
            // view axis, so the rectangle is centred on (320, 240).
            EXPECT_LT(gScissors[1].w, 100) << c.name;
            EXPECT_NEAR(gScissors[1].x + gScissors[1].w / 2.0, 320.0, 2.0) << c.name;
            EXPECT_NEAR(gScissors[1].y + gScissors[1].h / 2.0, 240.0, 2.0) << c.name;
        }
        EXPECT_EQ(Context().desired.iScissorWidth, 640) << "the scissor is restored after the draw";
        // The lights live in this case's vector, so the lists are emptied before the next case
        // builds its own.
        for (u32 list = 0; list < 9; ++list)
            device->inputs.aLights[list].RemoveAll(false, true);
    }
}
