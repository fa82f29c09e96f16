// shadow-plane: a box casting the shadow of a directional light onto a receiving plane, drawn by
// the whole frame (gathering, opaque pass, shadow maps, receiver pass) on Mesa's OpenGL ES 2.0,
// with depth-texture maps and with depth packed into colour maps.
#include "EffectsTestSupport.h"
#include "SceneFrameSupport.h"

#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

#include <algorithm>
#include <ostream>
#include <string>

using namespace SceneFrameSupport;
using EffectsTestSupport::LogLines;

namespace {

constexpr u32 kCastsShadows = 0x2;

class ShadowPlane : public SceneFrame {
protected:
    // A grey plane that receives, a red box above it that casts, a sun from the upper left and
    // a camera above and in front.
    void Build(GFXTexture* crateMap = nullptr, Vector3 crateHalf = {0.5f, 0.5f, 0.5f})
    {
        GFXMaterial* ground = Material(0x808080FF);
        ground->SetReceivesShadows(true);
        GFXMaterial* crate = Material(0xD04030FF);
        crate->SetCastsShadows(true);
        crate->SetEffectMap0Texture(crateMap);
        AddBox({3.0f, 0.05f, 3.0f}, ground, {0.0f, -0.05f, 0.0f});
        AddBox(crateHalf, crate, {0.0f, 1.2f, 0.0f});
        sun = AddSun({-2.0f, 6.0f, 1.0f}, kCastsShadows);
        AddCamera({0.0f, 5.5f, 6.5f}, {0.0f, 0.3f, 0.0f});
        Settle();
    }
    Object* sun = nullptr;
};

TEST_F(ShadowPlane, TheFirstFrameSwitchesToHardPCF4ShadowsAndDarkensThePlane)
{
    Build();
    std::vector<u8> pixels;
    {
        LogLines log;
        pixels = Frame();
        const std::vector<std::string> expected = {"M Switching to hard shadows",
                                                   "M Switching to 1024x1024 shadow buffers",
                                                   "M Switching to 1 shadow cascades", "M Switching to PCF4 shadows",
                                                   "M Created depth shadow texture : 1024x1024"};
        std::vector<std::string> shadowLines;
        for (const std::string& line : log.Get())
            if (line.find("shadow") != std::string::npos)
                shadowLines.push_back(line);
        EXPECT_EQ(shadowLines, expected);
    }
    // One map, PCF4, a depth texture, no fade (the plane lies well inside 900 units), no light term.
    EXPECT_EQ(device->iLastReceiverProgram, 83u);
    // The shadow passes draw with the camera's depth range as fog range.
    auto* lens = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    EXPECT_EQ(device->inputs.fFogNear, lens->GetNearDistance());
    EXPECT_EQ(device->inputs.fFogFar, lens->GetFarDistance());
    // A second frame logs nothing new and draws the same picture.
    LogLines quiet;
    EXPECT_EQ(Frame(), pixels);
    EXPECT_TRUE(quiet.Get().empty());
}

// A white shadow colour, or no light that casts shadows, draws no receiver: the frame is the
// unshadowed picture.
TEST_F(ShadowPlane, NothingToShadowDrawsNoReceiver)
{
    Build();
    const std::vector<u8> shadowed = Frame();
    EXPECT_NE(device->iLastReceiverProgram, 0u);
    device->iLastReceiverProgram = 0;
    const u32 grey = scene->GetEnvironment().shadowAmbientColor;
    scene->GetEnvironment().shadowAmbientColor = 0xFFFFFF00;
    const std::vector<u8> white = Frame();
    EXPECT_EQ(device->iLastReceiverProgram, 0u);
    EXPECT_NE(white, shadowed);
    scene->GetEnvironment().shadowAmbientColor = grey;
    static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight))->flags &= ~kCastsShadows;
    EXPECT_EQ(Frame(), white);
    EXPECT_EQ(device->iLastReceiverProgram, 0u);
}

// Per column of the picture, the grey plane pixels: the shadow colour over the lit plane.
std::vector<u32> ShadowColumns(const std::vector<u8>& pixels)
{
    std::vector<u32> columns(kFrameSize, 0);
    for (u32 i = 0; i < pixels.size(); i += 4) {
        const u8* p = &pixels[i];
        columns[(i / 4) % kFrameSize] += p[0] > 90 && p[0] < 170 && p[0] == p[1] && p[0] == p[2] ? 1 : 0;
    }
    return columns;
}

// A textured caster whose colour map has alpha casts the shadow of its opaque texels only: the
// shadow of a plate whose map is transparent on one side loses the columns of that side, which
// the same plate with a map without alpha darkens.
TEST_F(ShadowPlane, AnAlphaMapCutsTheCastersShadow)
{
    std::vector<u8> half;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            half.insert(half.end(), {200, 200, 200, u8(x < 2 ? 255 : 0)});
    GFXTexture* cut = EffectsTestSupport::MakeTexture(4, 4, half);
    ASSERT_NE(cut, nullptr);
    Build(cut, {0.8f, 0.02f, 0.8f});
    cut->Release();
    const std::vector<u32> cutShadow = ShadowColumns(Frame());

    auto* shape = static_cast<ObjectShapeAttributes*>(objects[1]->GetAttributes(ObjectType::kShape));
    std::vector<u8> rgb(16 * 3, 200);
    auto* plain = static_cast<GFXTexture*>(GFXTexture::Create());
    ASSERT_TRUE(plain->CreateRGB(4, 4, 1, GFXTexture::kPlain, 0, 0, rgb.data(), u32(rgb.size()),
                                 GFXTexture::PackSource(0, 1)));
    shape->GetMeshInstance()->GetMaterial(0)->SetEffectMap0Texture(plain);
    plain->Release();
    const std::vector<u32> wholeShadow = ShadowColumns(Frame());
    u32 lost = 0;
    for (u32 x = 0; x < kFrameSize; ++x) {
        EXPECT_LE(cutShadow[x], wholeShadow[x] + 1) << x;
        lost += wholeShadow[x] > 0 && cutShadow[x] == 0 ? 1 : 0;
    }
    EXPECT_GE(lost, 3u);
}

struct Variant {
    const char* name;
    bool depthTextures;
    u32 pcf;
    u64 receiver;
};

// Failures name the variant rather than print its bytes.
void PrintTo(const Variant& v, std::ostream* out) { *out << v.name; }

class ShadowPlaneGolden : public ShadowPlane, public ::testing::WithParamInterface<Variant> {};

TEST_P(ShadowPlaneGolden, MatchesItsReference)
{
    const Variant& v = GetParam();
    // The device flag chooses depth textures or depth packed into colour maps.
    device->GetCapabilities().bDepthTexture = v.depthTextures ? 1 : 0;
    renderer->GetShadowManager().SetPCFSampleCount(v.pcf);
    Build();
    LogLines log;
    const std::vector<u8> pixels = Frame();
    const std::string created = v.depthTextures ? "M Created depth shadow texture : 1024x1024"
                                                : "M Created packed depth shadow texture : 1024x1024";
    EXPECT_NE(std::find(log.Get().begin(), log.Get().end(), created), log.Get().end());
    EXPECT_EQ(device->iLastReceiverProgram, v.receiver);
    EXPECT_EQ(GLES2TestSupport::CompareGolden(std::string("shadow-plane-") + v.name, kFrameSize, kFrameSize, pixels),
              "");
}

INSTANTIATE_TEST_SUITE_P(Maps, ShadowPlaneGolden,
                         ::testing::Values(Variant{"hard", true, 0, 81}, Variant{"pcf4", true, 4, 83},
                                           Variant{"pcf8", true, 8, 84}, Variant{"packed-hard", false, 0, 87},
                                           Variant{"packed-pcf4", false, 4, 89}, Variant{"packed-pcf8", false, 8, 90}),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
