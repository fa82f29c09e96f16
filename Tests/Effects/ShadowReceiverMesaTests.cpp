// The shadow receiver pass on OpenGL ES 2.0 (Mesa llvmpipe): the receiver program chosen for
// the maps, filtering and light, the culling of mirrored objects, and a packed-depth receiver
// read back.
#include "EffectsTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>
#include <vector>

using namespace EffectsTestSupport;

namespace {

using C = GFXDeviceContext;

class ShadowReceivers : public MesaDevice {
protected:
    void SetUp() override
    {
        MesaDevice::SetUp();
        map = Keep(MakeTexture(4, 4, Fill(16, 255, 255, 255, 255)));
        ASSERT_NE(map, nullptr);
        quad = device->GetQuadBuffer(0.0f, 0.0f, 1.0f, 1.0f);
        ASSERT_NE(quad, nullptr);
        device->SetVertexBuffer(quad);
    }
    void TearDown() override
    {
        if (device != nullptr) {
            device->SetVertexBuffer(nullptr);
            device->inputs.aSkinningMatrices.RemoveAll(false, true);
        }
        for (GFXVertexBuffer* b : skinned)
            b->Release();
        MesaDevice::TearDown();
    }
    // A triangle whose vertices weigh joint 0 with the given number of influences.
    GFXVertexBuffer* Skinned(u8 influences)
    {
        GFXVertexBuffer* b = GFXVertexBuffer::Create(2, GFXVertexBuffer::kUsageStatic, 0, 3);
        if (b == nullptr)
            return nullptr;
        skinned.push_back(b);
        if (!b->Lock(GFXVertexBuffer::kLockWrite))
            return nullptr;
        const u8 weights[4] = {255, 0, 0, 0}, joints[4] = {0, 0, 0, 0};
        for (u32 v = 0; v < 3; ++v) {
            b->SetPosition(v, {f32(v & 1), f32(v >> 1), 0.0f});
            std::memcpy(b->GetAttribute(v, GFXVertexBuffer::kJointWeights), weights, 4);
            std::memcpy(b->GetAttribute(v, GFXVertexBuffer::kJointIndices), joints, 4);
        }
        b->Unlock();
        b->SetJointsPerVertex(influences);
        return b;
    }
    std::vector<GFXVertexBuffer*> skinned;
    void Maps(u32 count, bool depth)
    {
        device->ReleaseShadowMaps();
        for (u32 slot = 0; slot < count; ++slot)
            device->SetShadowMap(slot, map, depth);
    }
    GFXTexture* map = nullptr;
    GFXVertexBuffer* quad = nullptr;
};

TEST_F(ShadowReceivers, ProgramChoice)
{
    const GFXDevice::GFXLight sun{2, 0, 0.0f, -1.0f, 0.0f, 0.0f, 0xFFFFFFFF};
    const GFXDevice::GFXLight lamp{1, 0, 1.0f, 2.0f, 3.0f, 0.1f, 0xFFFFFFFF};
    struct Case {
        const char* name;
        u32 maps;
        bool depth;
        u8 level;
        f32 radius;
        bool lightTerm;
        const GFXDevice::GFXLight* directional;
        const GFXDevice::GFXLight* point;
        f32 range;
        bool fade;
        u8 skin;
        u64 fragment, vertex;
    };
    const Case cases[] = {
        // Four maps with a radius of 0 skip both filtered rows.
        {"4 maps level 8 radius 0", 4, true, 8, 0.0f, false, &sun, nullptr, -1, true, 0, 21, 16},
        {"4 maps level 8 radius 0 lit", 4, true, 8, 0.0f, true, &sun, nullptr, -1, true, 0, 32, 17},
        // The filtered four-map programs exist only as refused texts: the order falls through.
        {"4 maps level 8 radius 2", 4, true, 8, 2.0f, false, &sun, nullptr, -1, true, 0, 21, 16},
        {"3 maps", 3, true, 0, 0.0f, false, &sun, nullptr, -1, true, 0, 18, 14},
        {"2 maps lit", 2, true, 0, 0.0f, true, &sun, nullptr, -1, true, 0, 26, 13},
        // The filtered one-map rows need a directional light.
        {"point light level 8", 1, true, 8, 2.0f, false, nullptr, &lamp, 5.0f, true, 0, 14, 10},
        {"point light level 8 lit", 1, true, 8, 2.0f, true, nullptr, &lamp, 5.0f, true, 0, 25, 11},
        {"pcf8 depth fade", 1, true, 8, 2.0f, false, &sun, nullptr, -1, true, 0, 48, 10},
        {"pcf4 depth no fade lit", 1, true, 4, 2.0f, true, &sun, nullptr, -1, false, 0, 85, 11},
        {"pcf4 packed fade", 1, false, 4, 2.0f, false, &sun, nullptr, -1, true, 0, 69, 10},
        {"pcf8 packed no fade lit", 1, false, 8, 2.0f, true, &sun, nullptr, -1, false, 0, 92, 11},
        {"single depth fade", 1, true, 0, 2.0f, false, &sun, nullptr, -1, true, 0, 13, 10},
        {"single packed no fade", 1, false, 0, 0.0f, false, &sun, nullptr, -1, false, 0, 87, 10},
        {"single packed fade lit", 1, false, 0, 0.0f, true, &sun, nullptr, -1, true, 0, 68, 11},
        // A point light without range has no light vector: drawn without the light term.
        {"point light without range, light term", 1, true, 0, 0.0f, true, nullptr, &lamp, 0.0f, true, 0, 13, 10},
        // Skinned receivers: one map takes vertex 17 (or 21 lit) + influences; two maps would
        // need vertex 26 or above, which has no text, and are not drawn.
        {"skinned one map", 1, true, 0, 0.0f, false, &sun, nullptr, -1, true, 2, 13, 19},
        {"skinned one map lit", 1, true, 0, 0.0f, true, &sun, nullptr, -1, true, 1, 24, 22},
        {"skinned two maps", 2, true, 0, 0.0f, false, &sun, nullptr, -1, true, 1, 0, 0},
    };
    device->inputs.iClearColor = 0xFFFFFFFF;
    ASSERT_TRUE(device->BeginScene(true, true, false));
    Matrix44 pose;
    for (const Case& c : cases) {
        Maps(c.maps, c.depth);
        device->oShadowInputs.iFilterLevel = c.level;
        device->oShadowInputs.fFilterRadius = c.radius;
        device->oShadowInputs.bLightTerm = c.lightTerm ? 1 : 0;
        // Skinned or not is read from the receiver's own vertices and palette, whatever the
        // draw before left in the device.
        device->inputs.aSkinningMatrices.RemoveAll(false, true);
        if (c.skin != 0) {
            GFXVertexBuffer* vertices = Skinned(c.skin);
            ASSERT_NE(vertices, nullptr);
            device->SetVertexBuffer(vertices);
            device->inputs.aSkinningMatrices.Add(&pose);
        } else {
            device->SetVertexBuffer(quad);
        }
        device->bSkinning = c.skin != 0 ? 0 : 1;
        device->aVertexFeatures[0] = c.skin != 0 ? 0 : 3;
        ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
        const u32 draws = device->GetFrameStatistics().iDrawCalls;
        EXPECT_TRUE(device->DrawShadowReceiver(false, c.directional, c.point, c.fade, c.range, 0.0f));
        EXPECT_EQ(device->iLastReceiverProgram, c.fragment) << c.name;
        EXPECT_EQ(device->iLastReceiverVertexProgram, c.vertex) << c.name;
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, draws + (c.fragment != 0 ? 1 : 0)) << c.name;
        EXPECT_EQ(Context().iProgram, 0u) << "no program is left bound: " << c.name;
        EXPECT_TRUE(device->EndShadowReceiverPass());
    }
    device->EndScene();
}

// With no receiver program (here: the caster flag) nothing is drawn through a stale program.
TEST_F(ShadowReceivers, NoProgramNoDraw)
{
    Maps(1, true);
    ASSERT_TRUE(device->BeginScene(true, true, false));
    ASSERT_TRUE(device->BeginEffectPass());
    GFXTexture* t = Keep(MakeTexture(2, 2, Fill(4, 1, 2, 3, 255)));
    ASSERT_TRUE(device->DrawEffectTexture(t, 0, false));
    device->EndEffectPass();
    device->SetVertexBuffer(quad);
    ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
    const u32 draws = device->GetFrameStatistics().iDrawCalls;
    EXPECT_TRUE(device->DrawShadowReceiver(true, nullptr, nullptr, false, -1.0f, 0.0f));
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, draws);
    EXPECT_EQ(device->iLastReceiverProgram, 0u);
    // No map bound: nothing to do.
    device->ReleaseShadowMaps();
    EXPECT_TRUE(device->DrawShadowReceiver(false, nullptr, nullptr, false, -1.0f, 0.0f));
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, draws);
    device->EndShadowReceiverPass();
    device->EndScene();
}

// Each bound map keeps its own stage, packed colour maps as well as depth maps: setting up a
// later slot unbinds only the stages above it.
TEST_F(ShadowReceivers, EveryMapKeepsItsStage)
{
    GFXTexture* other = Keep(MakeTexture(4, 4, Fill(16, 0, 0, 0, 255)));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(device->BeginScene(true, true, false));
    for (bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "depth maps" : "packed maps");
        device->ReleaseShadowMaps();
        for (u32 slot = 0; slot < 4; ++slot)
            device->SetShadowMap(slot, slot % 2 == 0 ? map : other, depth);
        ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
        for (u32 slot = 0; slot < 4; ++slot)
            EXPECT_EQ(Context().aStages[slot].iTexture, (slot % 2 == 0 ? map : other)->GetDeviceHandle()) << slot;
        for (u32 stage = 4; stage < C::kMaxStages; ++stage)
            EXPECT_EQ(Context().aStages[stage].iTexture, 0u) << stage;
        EXPECT_TRUE(device->EndShadowReceiverPass());
    }
    device->EndScene();
}

TEST_F(ShadowReceivers, MirroredObjectsCullFrontFaces)
{
    Maps(1, true);
    ASSERT_TRUE(device->BeginScene(true, true, false));
    ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
    Matrix44 world;
    device->inputs.mWorld = world;
    device->DrawShadowReceiver(false, nullptr, nullptr, false, -1.0f, 0.0f);
    EXPECT_EQ(Context().desired.iCullFace, u32(C::kCullBack));
    world.m[0] = -1.0f;
    device->inputs.mWorld = world;
    device->DrawShadowReceiver(false, nullptr, nullptr, false, -1.0f, 0.0f);
    EXPECT_EQ(Context().desired.iCullFace, u32(C::kCullFront));
    device->EndShadowReceiverPass();
    device->EndScene();
}

// A receiver quad over the whole target whose light-space depth runs from 0 on the left to 1 on
// the right, against a packed map holding 128/255: the right half is in shadow and is multiplied
// by the shadow colour; the lit half keeps the frame.
TEST_F(ShadowReceivers, PackedDepthReceiverDarkensWhatLiesBehind)
{
    GFXTexture* packed = Keep(MakeTexture(1, 1, {128, 0, 0, 0}));
    ASSERT_NE(packed, nullptr);
    device->ReleaseShadowMaps();
    device->SetShadowMap(0, packed, false);
    device->oShadowInputs.iShadowColor = 0x408020FF;
    device->oShadowInputs.iFilterLevel = 0;
    device->oShadowInputs.fFadeStart = 1000.0f;
    device->oShadowInputs.fFadeEnd = 2000.0f;
    // Rows of the transposed texture matrix: u = v = 0.5, depth = object x, w = 1.
    Matrix44 texture;
    for (f32& v : texture.m)
        v = 0.0f;
    texture.m[3] = 0.5f;
    texture.m[7] = 0.5f;
    texture.m[8] = 1.0f;
    texture.m[15] = 1.0f;
    device->oShadowInputs.aTextureMatrices[0] = texture;
    ASSERT_NO_FATAL_FAILURE(BeginWhiteFullTargetScene(device));
    ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
    EXPECT_TRUE(device->DrawShadowReceiver(false, nullptr, nullptr, false, -1.0f, 0.0f));
    EXPECT_EQ(device->iLastReceiverProgram, 87u);
    device->EndShadowReceiverPass();
    device->EndScene();
    const std::vector<u8> pixels = Read();
    const u8* lit = At(pixels, 16, 32);
    const u8* shadowed = At(pixels, 48, 32);
    EXPECT_EQ(lit[0], 255);
    EXPECT_EQ(lit[1], 255);
    EXPECT_NEAR(shadowed[0], 0x40, 1);
    EXPECT_NEAR(shadowed[1], 0x80, 1);
    EXPECT_NEAR(shadowed[2], 0x20, 1);
}

} // namespace
