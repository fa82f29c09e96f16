// Receivers of several shadow maps on OpenGL ES 2.0 (Mesa llvmpipe): each map covers the depths up
// to its split distance, and the fade and bias come from the register after the split values.
#include "EffectsTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace EffectsTestSupport;

namespace {

class ShadowSplits : public MesaDevice {};

// A quad over the whole target at eye depth 0, every pixel at light depth 0.5. Map 0 holds depth
// 0 (all in shadow), map 1 depth 1 (all lit).
TEST_F(ShadowSplits, EachMapCoversItsDepthsAndFadeComesAfterTheSplits)
{
    GFXTexture* dark = Keep(MakeTexture(4, 4, Fill(16, 0, 0, 0, 255)));
    GFXTexture* clear = Keep(MakeTexture(4, 4, Fill(16, 255, 255, 255, 255)));
    ASSERT_NE(dark, nullptr);
    ASSERT_NE(clear, nullptr);
    GFXVertexBuffer* quad = device->GetQuadBuffer(0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_NE(quad, nullptr);
    Matrix44 texture;
    for (f32& v : texture.m)
        v = 0.0f;
    texture.m[3] = 0.5f;
    texture.m[7] = 0.5f;
    texture.m[11] = 0.5f;
    texture.m[15] = 1.0f;
    struct Case {
        const char* name;
        f32 split, fadeStart, fadeEnd;
        bool shadowed;
    };
    const Case cases[] = {
        {"nearer than the split: map 0", 1.0f, 1000.0f, 2000.0f, true},
        {"beyond the split: map 1", -1.0f, 1000.0f, 2000.0f, false},
        // The fade register (not the split values) says the pixel lies past the fade end.
        {"faded out", 1.0f, -10.0f, -9.0f, false},
    };
    for (const Case& c : cases) {
        device->ReleaseShadowMaps();
        device->SetShadowMap(0, dark, true);
        device->SetShadowMap(1, clear, true);
        device->oShadowInputs.aTextureMatrices[0] = texture;
        device->oShadowInputs.aTextureMatrices[1] = texture;
        device->oShadowInputs.aSplits[0] = c.split;
        device->oShadowInputs.aSplits[1] = 100.0f;
        device->oShadowInputs.iShadowColor = 0x408020FF;
        device->oShadowInputs.iFilterLevel = 0;
        device->oShadowInputs.bLightTerm = 0;
        device->oShadowInputs.fFadeStart = c.fadeStart;
        device->oShadowInputs.fFadeEnd = c.fadeEnd;
        ASSERT_NO_FATAL_FAILURE(BeginWhiteFullTargetScene(device));
        device->SetVertexBuffer(quad);
        ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
        EXPECT_TRUE(device->DrawShadowReceiver(false, nullptr, nullptr, true, -1.0f, 0.0f));
        EXPECT_EQ(device->iLastReceiverProgram, 15u) << c.name;
        device->EndShadowReceiverPass();
        device->SetVertexBuffer(nullptr);
        device->EndScene();
        const std::vector<u8> pixels = Read();
        const u8* p = At(pixels, 32, 32);
        if (c.shadowed) {
            EXPECT_NEAR(p[0], 0x40, 1) << c.name;
            EXPECT_NEAR(p[1], 0x80, 1) << c.name;
        } else {
            EXPECT_EQ(p[0], 255) << c.name;
            EXPECT_EQ(p[1], 255) << c.name;
        }
    }
    device->ReleaseShadowMaps();
}

} // namespace
