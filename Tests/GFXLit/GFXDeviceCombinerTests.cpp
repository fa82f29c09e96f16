// The fixed-function combination of the twelve combine modes with their fall-backs, and the
// stage samplers and coordinates.
#include "GFXLitMaterialSupport.h"

#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/WaveModifier.h"

#include <sstream>

using namespace GFXLitTestSupport;

namespace {

using CombinerTest = MaterialDrawTest;

// An operation outside 0 to 5 prints as "?", so an unexpected value shows up as a text difference
// instead of reading past the table.
const char* OpName(u32 op)
{
    static const char* const kNames[6] = {"M", "M2", "A", "I", "R", "O"};
    return op < 6 ? kNames[op] : "?";
}

// Sources are numbered from 6, so 9 becomes index 3, "T". Numbers below 6 are tested first because
// the subtraction would wrap round.
const char* SourceName(u32 source)
{
    static const char* const kNames[6] = {"P", "V", "C", "T", "T0", "T1"};
    return source >= 6 && source <= 11 ? kNames[source - 6] : "?";
}

// Operation 3 takes three arguments, 4 takes one, 5 none, and the others two. Arguments beyond the
// count are left out of the text, so a stale value in an unused argument does not fail a case.
u32 ArgumentCount(u32 op) { return op == 3 ? 3 : (op == 4 ? 1 : (op == 5 ? 0 : 2)); }

} // namespace

// Turns the stages set up in the context into one line of text, so that a whole chain, its order,
// operations and arguments, is compared in one go.
class CombinerTable : public CombinerTest {
protected:
    // Stage by stage: which texture, colour operation (arguments) / alpha operation (arguments).
    std::string Describe()
    {
        std::ostringstream out;
        for (u32 i = 0; i < GFXDeviceContext::kMaxStages; ++i) {
            const GFXDeviceContext::Stage& s = Context().aStages[i];
            // Stages without a texture are passed over, not taken as the end of the chain, so a
            // gap between two stages does not show in the text.
            if (s.iTexture == 0)
                continue;
            const u64 t = s.iTexture;
            // Textures are told apart by their device handles; a handle that belongs to none of
            // the four known textures gives "?".
            const char* name = t == map0->GetDeviceHandle()       ? "0"
                               : t == map1->GetDeviceHandle()     ? "1"
                               : t == lightmap->GetDeviceHandle() ? "L"
                               : t == device->GetInternals().pWhiteTexture->GetDeviceHandle() ? "W"
                                                                                             : "?";
            out << (out.tellp() > 0 ? " " : "") << name << ":" << OpName(s.iColorOp);
            const u32 color[3] = {s.iColorArg0, s.iColorArg1, s.iColorArg2};
            // The bracket opens before the first argument and closes after the last one, so an
            // operation without arguments prints bare, as in "1:O/R(V)".
            for (u32 a = 0; a < ArgumentCount(s.iColorOp); ++a)
                out << (a == 0 ? "(" : ",") << SourceName(color[a]) << (a + 1 == ArgumentCount(s.iColorOp) ? ")" : "");
            out << "/" << OpName(s.iAlphaOp);
            const u32 alpha[2] = {s.iAlphaArg0, s.iAlphaArg1};
            for (u32 a = 0; a < ArgumentCount(s.iAlphaOp); ++a)
                out << (a == 0 ? "(" : ",") << SourceName(alpha[a]) << (a + 1 == ArgumentCount(s.iAlphaOp) ? ")" : "");
        }
        return out.str();
    }
};

// Runs the stage setup once per row, each row describing a driver (crossbar, offset, number of
// units) and a material, and checks both the mode that is finally used and the full chain. Rows
// that lack a unit or a capability must end in mode 1 instead of in half a chain.
TEST_F(CombinerTable, EveryModeChainsItsStagesOrFallsBackToModeOne)
{
    // A null stages entry takes the next text from generated. The two lists are tied by order
    // alone: a new row with null needs its text inserted at the matching place there.
    struct Case {
        u8 mode;
        bool lightmap, crossbar, offset;
        u32 units;
        u8 finalMode;
        const char* stages;
    };
    // The lightmap takes a stage of its own in front, and the map after it then starts from V in
    // place of P. That extra stage is why mode 2 fits two units without a lightmap but needs three
    // with one.
    const char* const mode1 = "0:M2(P,T)/M(C,T)";
    const char* const mode1Lightmap = "L:A(P,T)/R(P) 0:M2(V,T)/M(C,T)";
    const char* const tail = "M2(V,P)/M(V,C)";
    const std::string crossTail = std::string(" 1:") + tail;
    const std::string whiteTail = std::string(" W:") + tail;
    const Case cases[] = {
        {0, false, false, false, 3, 0, "W:M2(P,T)/M(C,T)"},
        {0, true, false, false, 3, 0, "L:A(P,T)/R(P) W:M2(V,T)/M(C,T)"},
        {1, false, false, false, 3, 1, mode1},
        {1, true, false, false, 3, 1, mode1Lightmap},
        {2, false, false, false, 2, 2, "0:M(P,T)/M(C,T) 1:M2(V,T)/R(V)"},
        {2, true, false, false, 2, 1, mode1Lightmap},
        {2, true, false, false, 3, 2, "L:A(P,T)/R(P) 0:M(V,T)/M(C,T) 1:M2(V,T)/R(V)"},
        {3, false, true, false, 2, 3, nullptr},
        {3, false, false, false, 3, 3, nullptr},
        // Mode 3 uses the vertex alpha: falling back to mode 1 keeps it.
        {3, false, false, false, 2, 1, "0:M2(P,T)/M(C,P)"},
        {3, true, true, false, 3, 1, "L:A(P,T)/R(P) 0:M2(V,T)/M(C,P)"},
        {4, false, true, false, 2, 4, nullptr},
        {4, false, false, false, 3, 4, nullptr},
        {4, true, true, false, 3, 1, mode1Lightmap},
        {5, false, false, true, 3, 5, "W:R(P)/R(C) 0:M2(V,T)/M(T,V) 1:O/R(V)"},
        {5, true, false, true, 3, 5, "L:A(P,T)/R(P) 0:M2(V,T)/M(T,V) 1:O/R(V)"},
        {5, false, false, false, 3, 1, mode1},
        {6, false, true, false, 2, 6, nullptr},
        {7, false, false, false, 3, 7, nullptr},
        {6, true, true, false, 3, 1, mode1Lightmap},
        {8, false, false, false, 2, 8, "0:M2(P,T)/M(C,T) 1:R(V)/M(V,T)"},
        {8, true, false, false, 2, 1, mode1Lightmap},
        {8, true, false, false, 3, 8, "L:A(P,T)/R(P) 0:M2(V,T)/M(C,T) 1:R(V)/M(V,T)"},
        {9, false, false, false, 2, 9, "0:M2(P,T)/M(C,T) 1:I(V,T,V)/M(V,T)"},
        {10, false, true, true, 4, 1, mode1},
        {11, false, true, true, 4, 1, mode1},
    };
    // The texts alternate between the two ways to mix the maps. With the crossbar, stage 0 reads
    // T0 and T1 together and two units are enough; without it, stage 0 passes the first map on,
    // stage 1 mixes in the second, and a white third stage carries the closing operation.
    const std::string generated[] = {
        "0:I(T0,T1,P)/R(T0)" + crossTail,
        "0:R(T)/R(T) 1:I(V,T,P)/R(V)" + whiteTail,
        "0:I(T1,T0,T1)/R(T0)" + crossTail,
        "0:R(T)/R(T) 1:I(T,V,T)/R(V)" + whiteTail,
        "0:A(T0,T1)/R(T0)" + crossTail,
        "0:R(T)/R(T) 1:A(T,V)/R(V)" + whiteTail,
    };
    u32 nextGenerated = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.lightmap ? " with lightmap" : "") +
                     (c.crossbar ? " crossbar" : "") + " units " + std::to_string(c.units));
        // Cleared before each case, because Describe lists each stage that has a texture: one left
        // from a longer chain would appear at the end of a shorter one.
        for (GFXDeviceContext::Stage& s : Context().aStages)
            s = GFXDeviceContext::Stage{};
        // The lightmap inputs of the previous case have been released at its end, so the pointers
        // are just dropped here, not released again.
        device->inputs.pLightMapUVBuffer = nullptr;
        device->inputs.pLightMapTexture = nullptr;
        material->SetStaticLighting(false);
        if (c.lightmap)
            UseLightmap();
        GFXDevice::Capabilities& caps = device->GetCapabilities();
        // The capabilities are written straight into the device, so one brought-up device can
        // stand for many drivers.
        caps.bCombineStages = caps.bCombineAdd = 1;
        caps.bTextureEnvCrossbar = c.crossbar;
        caps.bOffsetCombine = c.offset;
        caps.iMaxTextureUnits = c.units;
        material->SetTextureCombineMode(c.mode);
        // Mode 3 weighs the layers by the vertex alpha: it needs the colour stream.
        device->bVertexColors = c.mode == 3;
        ASSERT_TRUE(device->ComputeVertexFeatures());
        ASSERT_TRUE(device->SetupMaterialStages());
        // Byte 5 of the fragment features holds the mode left after any fall-back, so mode 5
        // without offset support reads 1 here.
        EXPECT_EQ(device->aFragmentFeatures[5], c.finalMode);
        const std::string expected = c.stages != nullptr ? c.stages : generated[nextGenerated++];
        EXPECT_EQ(Describe(), expected);
        // In both mode 5 chains the lightmap or the white texture is stage 0 and map 0 is stage 1,
        // which puts the offset map at stage 2.
        if (c.mode == 5 && c.finalMode == 5) {
            const f32* offset = Context().aStages[2].aOffsetMatrix;
            EXPECT_EQ(offset[0], 1.0f);
            EXPECT_EQ(offset[1], -1.0f);
        }
        // Gives back what UseLightmap put into the inputs. The pointers stay set until the next
        // case, or the lines after the loop, clear them.
        if (c.lightmap) {
            device->inputs.pLightMapUVBuffer->Release();
            device->inputs.pLightMapTexture->Release();
        }
        device->EndDraw();
        // Without this a case could pass its mode check on the value the case before it left
        // behind.
        device->aFragmentFeatures[5] = 0;
    }
    device->inputs.pLightMapUVBuffer = nullptr;
    device->inputs.pLightMapTexture = nullptr;
}

// Twelve is one past the last mode in the table above. The setup still reports success, binds no
// stage and logs one warning, which is compared letter by letter, so the spelling must match the
// device's text.
TEST_F(CombinerTable, ModeTwelveWarnsAndDrawsUntextured)
{
    WarningLog warnings;
    device->GetCapabilities().bCombineStages = 1;
    material->SetTextureCombineMode(12);
    ASSERT_TRUE(device->SetupMaterialStages());
    EXPECT_EQ(Describe(), "");
    EXPECT_EQ(warnings.Get(), (Calls{"FFP : Material texture combinaison not currently supported"}));
}

TEST_F(CombinerTable, TheConstantColourCarriesTheOpacity)
{
    device->fOpacity = 0.5f;
    ASSERT_TRUE(device->SetupFixedFunctionCombiners());
    EXPECT_EQ(Context().desired.iConstantColor, 127u) << "(0, 0, 0, 127)";
    device->fOpacity = 1.5f;
    ASSERT_TRUE(device->SetupFixedFunctionCombiners());
    EXPECT_EQ(Context().desired.iConstantColor, 255u);
}

// One stage multiplies two alpha arguments, but up to three factors can matter: the draw's
// opacity, the map's alpha and the vertex alpha. At opacity 1 the first can be dropped, so 6 and 9
// are enough; at 0.5 all three count, and a second stage on the white texture has to be bound.
TEST_F(CombinerTest, ModeOneTakesItsAlphaFromWhereTheVertexAlphaAndTheMapSay)
{
    struct Case {
        const char* name;
        bool vertexAlpha, mapAlphaIsOpacity;
        f32 opacity;
        u32 alphaArgs[2];
        bool whiteStage;
    };
    const Case cases[] = {
        {"no vertex alpha", false, false, 1.0f, {8, 9}, false},
        {"vertex alpha, map alpha not opacity", true, false, 1.0f, {8, 6}, false},
        {"vertex alpha, opaque draw", true, true, 1.0f, {6, 9}, false},
        {"vertex alpha, translucent draw", true, true, 0.5f, {8, 9}, true},
    };
    device->GetCapabilities().bCombineStages = 1;
    // Two units are the least that leave room for the extra white stage in the last case.
    device->GetCapabilities().iMaxTextureUnits = 2;
    material->SetTextureCombineMode(1);
    for (const Case& c : cases) {
        for (GFXDeviceContext::Stage& s : Context().aStages)
            s = GFXDeviceContext::Stage{};
        // The colour stream and the material's wish to use its alpha are switched together, so the
        // cases do not cover one without the other.
        device->bVertexColors = c.vertexAlpha;
        material->SetUseVertexAlpha(c.vertexAlpha);
        device->bMap0AlphaIsOpacity = c.mapAlphaIsOpacity;
        device->fOpacity = c.opacity;
        ASSERT_TRUE(device->SetupMaterialStages());
        EXPECT_EQ(Context().aStages[0].iAlphaArg0, c.alphaArgs[0]) << c.name;
        EXPECT_EQ(Context().aStages[0].iAlphaArg1, c.alphaArgs[1]) << c.name;
        EXPECT_EQ(Context().aStages[1].iTexture != 0, c.whiteStage) << c.name;
    }
}

// Mode 2 would chain both effect maps, but without combine stages the second map is left out and
// stage 1 stays empty. Doubling survives, as it has a capability of its own.
TEST_F(CombinerTest, WithoutCombineStagesOnlyEffectMapZeroIsBound)
{
    GFXDevice::Capabilities& caps = device->GetCapabilities();
    caps.bCombineStages = 0;
    caps.bModulate2x = 1;
    material->SetTextureCombineMode(2);
    ASSERT_TRUE(device->SetupMaterialStages());
    EXPECT_EQ(Context().aStages[0].iTexture, map0->GetDeviceHandle());
    EXPECT_EQ(Context().aStages[0].iColorOp, u32(GFXDeviceContext::kOpModulate2x));
    EXPECT_EQ(Context().aStages[1].iTexture, 0u);
}

// Each row sets addressing and filtering on the material and expects the sampler values of stage
// 0. The fourth row has filtering 2 like the third, but a map with one level: the minifying filter
// changes from 28 to 26, so the result depends on the texture as well as on the material.
TEST_F(CombinerTest, StageSamplersFollowTheMaterialAndTheMipLevels)
{
    struct Case {
        u8 addressing, filtering;
        bool mipmaps;
        u32 wrap, minFilter, magFilter;
        f32 lodBias;
    };
    // The device's bias reaches the stage for filterings 0 to 2 on a map with mip levels.
    // Filterings 3 and 4, and a map with a single level, get 0 although 0.5 is set.
    device->SetLODBias(0.5f);
    const Case cases[] = {
        {0, 0, true, 19, 24, 29, 0.5f},  {1, 1, true, 21, 27, 30, 0.5f}, {2, 2, true, 20, 28, 30, 0.5f},
        {0, 2, false, 19, 26, 30, 0.0f}, {0, 3, true, 19, 23, 29, 0.0f}, {0, 4, true, 19, 26, 30, 0.0f},
    };
    GFXTexture* mipmapped = MakeTexture(false, 16, true);
    ASSERT_NE(mipmapped, nullptr);
    GFXTexture* single = MakeTexture(false, 16);
    ASSERT_NE(single, nullptr);
    // The rows rely on these level counts. If the helper made other textures, the filter checks
    // below would fail for the wrong reason.
    ASSERT_GE(mipmapped->GetMipCount(), 2u);
    ASSERT_EQ(single->GetMipCount(), 1u);
    for (const Case& c : cases) {
        material->SetEffectMap0Texture(c.mipmaps ? mipmapped : single);
        material->SetTextureAddressingMode(c.addressing);
        material->SetTextureFilteringMode(c.filtering);
        ASSERT_TRUE(device->SetupEffectMap0Stage(0));
        const GFXDeviceContext::Stage& s = Context().aStages[0];
        SCOPED_TRACE("addressing " + std::to_string(c.addressing) + " filtering " + std::to_string(c.filtering));
        EXPECT_EQ(s.iWrapU, c.wrap);
        EXPECT_EQ(s.iWrapV, c.wrap);
        EXPECT_EQ(s.iMinFilter, c.minFilter);
        EXPECT_EQ(s.fLodBias, c.lodBias);
        EXPECT_EQ(s.iMagFilter, c.magFilter);
    }
    mipmapped->Release();
    single->Release();
}

// Addressing 0 asks for repeat, as the last check shows, yet a map taken from the render target
// has to come out clamped. A missing ordinary map is replaced by the white texture instead of
// leaving the stage empty.
TEST_F(CombinerTest, TheRenderTargetMapIsClampedAndMissingMapsBindWhite)
{
    material->SetEffectMap0Texture(nullptr);
    material->SetEffectMap0FromRenderTarget(true);
    material->SetTextureAddressingMode(0);
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    EXPECT_EQ(Context().aStages[0].iWrapU, u32(GFXDeviceContext::kWrapClamp));
    material->SetEffectMap0FromRenderTarget(false);
    material->SetEffectMap1Texture(nullptr);
    ASSERT_TRUE(device->SetupEffectMap1Stage(1));
    EXPECT_EQ(Context().aStages[1].iTexture, device->GetInternals().pWhiteTexture->GetDeviceHandle());
    EXPECT_EQ(Context().aStages[1].iWrapU, u32(GFXDeviceContext::kWrapRepeat));
}

TEST_F(CombinerTest, TextureCoordinatesComeFromPlanesAndAnimatedMatrices)
{
    // The modifiers do not exist until they are created, and the reference on the next line needs
    // them.
    ASSERT_TRUE(material->CreateEffectMap0Modifiers());
    GFXMapModifier& modifier = *material->GetEffectMap0Modifiers();
    // Neutral inputs and no animation: no texture matrix.
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    EXPECT_EQ(Context().aStages[0].bTextureMatrix, 0u);

    // A constant U-scale wave still makes a matrix.
    modifier.iAnimatedMask = GFXMapModifier::kAnimatedScaleU;
    modifier.oScaleU.kind = WaveModifier::kWaveTypeConstant;
    modifier.oScaleU.base = 2.0f;
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    EXPECT_EQ(Context().aStages[0].bTextureMatrix, 1u);
    EXPECT_EQ(device->aVertexFeatures[28], 1u);
    // The expected scale is evaluated at the device's own time, so the check holds whatever that
    // time is.
    EXPECT_EQ(Context().aStages[0].mTextureMatrix.m[0], Math::EvaluateWave(modifier.oScaleU, device->fTime));

    // A rotation about the centre keeps the centre in place.
    modifier.iAnimatedMask = 0;
    // The first two numbers are the centre, the third is the angle.
    device->inputs.aMapRotations[0] = {0.5f, 0.5f, 1.0f};
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    const Matrix44& m = Context().aStages[0].mTextureMatrix;
    // Puts the point (0.5, 0.5) through the matrix: u is 0.5 * m[0] + 0.5 * m[4] + m[12], v the
    // same one element further on. The translation in m[12] and m[13] has to undo the shift the
    // turn gives the centre; sine and cosine round, hence the tolerance.
    EXPECT_NEAR(0.5f * m.m[0] + 0.5f * m.m[4] + m.m[12], 0.5f, 1e-6f);
    EXPECT_NEAR(0.5f * m.m[1] + 0.5f * m.m[5] + m.m[13], 0.5f, 1e-6f);
    // Neutral again, so that the plane checks below see the effect of the coordinate mode alone.
    device->inputs.aMapRotations[0] = {0.0f, 0.0f, 0.0f};

    // World planes onto XY: object positions are carried by the world matrix first.
    modifier.iTexCoordMode = GFXMapModifier::kTexCoordWorldXY;
    device->inputs.mWorld.SetTranslation({3.0f, 4.0f, 5.0f});
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    const f32* planes = Context().aStages[0].mTexGenPlanes;
    EXPECT_EQ(Context().aStages[0].iTexCoordSource, 35u);
    EXPECT_EQ(device->aVertexFeatures[20], 2u);
    // u = x + 3 for an object point (x, y, z, 1).
    EXPECT_EQ(planes[0], 1.0f);
    // Each plane has four numbers, the last being the offset. The object's origin (0, 0, 0, 1)
    // thus gets u = 3 and v = 4; the z translation of 5 has no part in an XY mapping.
    EXPECT_EQ(planes[3], 3.0f);
    EXPECT_EQ(planes[7], 4.0f);
    modifier.iTexCoordMode = GFXMapModifier::kTexCoordSecondSet;
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    // The second coordinate set replaces the planes, so the source and vertex feature byte 20 must
    // both change from the values checked above.
    EXPECT_EQ(Context().aStages[0].iTexCoordSource, 32u);
    EXPECT_EQ(device->aVertexFeatures[20], 1u);
}
