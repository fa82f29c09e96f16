// The ocean's draw on OpenGL ES 2.0 (Mesa llvmpipe): the device's stages, programs and registers,
// the renderer's pass set-up, and whole views compared with reviewed reference pictures.
#include "../SceneSupport/MesaSceneFixture.h"
#include "../WaitSupport.h"
#include "GoldenPNG.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Corvane::EngineCore;

namespace {

constexpr u16 kSize = 64;
using C = GFXDeviceContext;

class OceanDrawMesa : public SceneSupport::MesaSceneFixture<> {
protected:
    // The fixed-function device (OpenGL ES 1.1) instead of the programmable one.
    virtual bool FixedFunction() const { return false; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartScene({.gles = u8(FixedFunction() ? 1 : 2), .camera = true}));
    }
    void TearDown() override
    {
        if (scene != nullptr)
            Idle();
        StopScene();
    }

    // Turns the device's two per-pixel shading switches on or off.
    void SetShaded(bool on)
    {
        device->bUseVertexPrograms = on ? 1 : 0;
        device->bUseFragmentPrograms = on ? 1 : 0;
        ASSERT_EQ(Scene::IsOceanShaded(), on);
    }

    void Idle()
    {
        WaitSupport::Until([&] { return scene->GetOcean().busy.load() == 0; });
    }

    // An RGBA texture of side texels, each from the function of its column and row.
    template <typename F>
    GFXTexture* Texture(u32 side, F texel)
    {
        return MesaSceneFixture::Texture(side, side, texel);
    }

    // The camera at the position, pitched down by the angle (radians).
    void Look(const Vector3& position, f32 pitch)
    {
        camera->GetTransform().SetTranslation(position, kGlobalSpace);
        Quaternion turn;
        turn.SetEulerAngles(pitch, 0.0f, 0.0f);
        camera->GetTransform().SetRotation(turn, kGlobalSpace);
        camera->Update(true);
    }

    // An ocean of side n with its surface placed under the camera for the ocean's own time: the
    // update advances nothing (zero frame time), and the updater's next field is the same one.
    void MakeOcean(u32 n)
    {
        ASSERT_TRUE(scene->CreateOcean(n, 1.0f, 16.0f));
        scene->UpdateOcean(0.0f);
        Idle();
    }

    ObjectReflectorAttributes* Reflector()
    {
        Object* object = scene->GetOcean().object;
        if (object == nullptr)
            return nullptr;
        return static_cast<ObjectReflectorAttributes*>(object->GetAttributes(ObjectType::kReflector));
    }

    // The draw of the device alone, without geometry: nothing reaches the GPU, so the stages
    // and registers it set are still in the context afterwards.
    void DrawWithoutGeometry(GFXTexture* reflection, GFXTexture* refraction, GFXTexture* normal, GFXTexture* foam,
                             f32 amplitude = 2.0f)
    {
        const f32 normalScroll[2] = {0.25f, -0.5f};
        const f32 foamScroll[2] = {1.5f, 2.0f};
        device->DrawOcean(0x405060FF, 0xFF80407F, reflection, refraction, normal, 0.0f, 1.0f, 101.0f, 0.05f, 0.25f,
                          amplitude, 0.125f, normalScroll, foam, foamScroll, 0.375f, 8.0f, 0.1f, 1000.0f, true);
    }

    C& Context() { return *device->GetCurrentContext(); }
    const f32* Vertex(u32 r) { return Context().aConstants[r]; }
    const f32* Fragment(u32 r) { return Context().aConstants2[r]; }
    std::string VertexName(u32 r) { return GFXDevice::GetVertexUniformNames()[Context().aConstantSlots[r]]; }
    std::string FragmentName(u32 r) { return GFXDevice::GetFragmentUniformNames()[Context().aConstantSlots2[r]]; }
};

u64 Handle(const GFXTexture* texture) { return texture != nullptr ? texture->GetDeviceHandle() : 0; }

// The maps go to consecutive stages in their fixed order; a missing map takes no stage, and a
// missing foam map is replaced by the device's default texture.
TEST_F(OceanDrawMesa, MapsTakeConsecutiveStages)
{
    // A normal map with its smaller levels down to 1 x 1.
    auto* normal = static_cast<GFXTexture*>(GFXTexture::Create());
    textures.push_back(normal);
    const std::vector<u8> levels((64 + 16 + 4 + 1) * 4, 0x80);
    ASSERT_TRUE(normal->CreateRGBA(8, 8, 1, GFXTexture::kPlain, 0, 0, levels.data(), u32(levels.size()),
                                   GFXTexture::PackSource(0, 4)));
    ASSERT_EQ(normal->GetMipCount(), 4);
    GFXTexture* foam = Texture(4, [](u32, u32) { return 0xFFFFFF40u; });
    GFXTexture* reflection = Texture(4, [](u32, u32) { return 0x0000FFFFu; });
    GFXTexture* refraction = Texture(4, [](u32, u32) { return 0x00FF00FFu; });
    GFXTexture* white = device->GetInternals().pWhiteTexture;
    ASSERT_NE(white, nullptr);
    device->caps.iMaxAnisotropy = 32;

    struct Case {
        const char* name;
        GFXTexture *normal, *foam, *reflection, *refraction;
        std::vector<GFXTexture*> stages;
    };
    const Case cases[] = {
        {"all four", normal, foam, reflection, refraction, {normal, foam, reflection, refraction}},
        {"no refraction map", normal, foam, reflection, nullptr, {normal, foam, reflection}},
        {"no foam map", normal, nullptr, reflection, refraction, {normal, white, reflection, refraction}},
        {"no normal map", nullptr, foam, reflection, nullptr, {foam, reflection}},
        {"no maps at all", nullptr, nullptr, nullptr, nullptr, {white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawWithoutGeometry(c.reflection, c.refraction, c.normal, c.foam);
        for (u32 s = 0; s < C::kMaxStages; ++s) {
            SCOPED_TRACE(s);
            const C::Stage& stage = Context().aStages[s];
            if (s >= c.stages.size()) {
                EXPECT_EQ(stage.iTexture, 0u);
                continue;
            }
            const GFXTexture* texture = c.stages[s];
            EXPECT_EQ(stage.iTexture, Handle(texture));
            EXPECT_EQ(stage.iMagFilter, u32(C::kMagLinear));
            if (texture == c.reflection || texture == c.refraction) {
                EXPECT_EQ(stage.iWrapU, u32(C::kWrapMirroredRepeat));
                EXPECT_EQ(stage.iMinFilter, 26u);
                EXPECT_EQ(stage.iMaxAnisotropy, 16u);
            } else {
                EXPECT_EQ(stage.iWrapV, u32(C::kWrapRepeat));
                EXPECT_EQ(stage.iMinFilter, texture == normal ? 28u : 26u);
                EXPECT_EQ(stage.iMaxAnisotropy, texture == normal ? 16u : 1u);
            }
        }
    }
}

// The registers of programs 3 and 38 with their uniforms, and 2 / amplitude kept at 0.001 or
// above.
TEST_F(OceanDrawMesa, ProgramsTakeTheirRegisters)
{
    GFXTexture* normal = Texture(4, [](u32, u32) { return 0x8080FFFFu; });
    Matrix44 inverseView;
    inverseView.SetTranslation(Vector3(3.0f, 4.0f, 5.0f));
    device->GetInputs().mView2 = inverseView;
    device->GetInputs().iFogColor = 0x336699FF;
    device->GetInputs().fFogDensity = 0.5f;
    device->GetInputs().aFogParams[0] = 2.0f;
    device->GetInputs().aFogParams[1] = 0.25f;
    device->GetInputs().aFogParams[2] = 10.0f;
    GFXMaterial* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
    material->SetFog(true);
    device->GetInputs().pMaterial = material;

    DrawWithoutGeometry(nullptr, nullptr, normal, nullptr);
    ASSERT_EQ(device->iOceanProgramsUsed, 1);
    const char* names[8] = {"uVPTexGen0Row0", "uVPTexGen0Row1", "uVPTexGen0Row2", "uVPTexGen0Row3",
                            "uVPTexGen1Row0", "uVPTexGen1Row1", "uVPTexGen1Row2", "uVPTexGen1Row3"};
    for (u32 r = 0; r < 8; ++r)
        EXPECT_EQ(VertexName(r), names[r]);
    for (u32 r = 8; r <= 12; ++r)
        EXPECT_EQ(VertexName(r), "uVPCustom" + std::to_string(r - 8));
    for (u32 r : {0u, 1u, 2u, 3u, 4u, 8u})
        EXPECT_EQ(FragmentName(r), "uFPCustom" + std::to_string(r));

    auto expect4 = [](const f32* v, f32 x, f32 y, f32 z, f32 w) {
        EXPECT_FLOAT_EQ(v[0], x);
        EXPECT_FLOAT_EQ(v[1], y);
        EXPECT_FLOAT_EQ(v[2], z);
        EXPECT_FLOAT_EQ(v[3], w);
    };
    expect4(Vertex(8), 3.0f, 4.0f, 5.0f, 1.0f);
    expect4(Vertex(9), 0.05f, 0.25f, 0.0f, 1.0f);
    expect4(Vertex(10), -0.25f, 0.5f, 0.0f, 0.0f);
    expect4(Vertex(11), -1.5f, -2.0f, 0.0f, 0.0f);
    expect4(Fragment(0), 3.0f, 4.0f, 5.0f, 1.0f);
    expect4(Fragment(1), 1.0f, 128.0f / 255.0f, 64.0f / 255.0f, 1.0f - 127.0f / 255.0f);
    expect4(Fragment(2), 8.0f, 0.1f, 1000.0f, 1.0f);
    expect4(Fragment(3), 0.125f, 0.375f, 0.0f, 1.0f);
    expect4(Fragment(4), 1.0f, -100.0f / 101.0f, 0.01f, 9999.0f);
    expect4(Fragment(8), 0.2f, 0.4f, 0.6f, 0.5f * 1.442695f);

    // The fog values follow the three switch bytes.
    struct Fog {
        u8 kinds[3];
        f32 y, z, w;
    };
    const Fog fogs[] = {
        {{0, 0, 0}, 0.0f, -99999.0f, 0.0f},
        {{1, 0, 0}, 0.25f, -99999.0f, 0.0f},
        {{0, 1, 0}, 0.0f, -10.0f, 0.0f},
        {{1, 1, 1}, 0.25f, -10.0f, 1.0f},
    };
    for (const Fog& f : fogs) {
        std::memcpy(device->GetInputs().aFogKinds, f.kinds, 3);
        DrawWithoutGeometry(nullptr, nullptr, normal, nullptr);
        expect4(Vertex(12), 2.0f, f.y, f.z, f.w);
    }

    // 2 / amplitude, with 0.001 for a flat ocean and as the floor.
    const f32 amplitudes[][2] = {{2.0f, 1.0f}, {0.5f, 4.0f}, {0.0f, 0.001f}, {1e-7f, 0.001f},
                                 {4000.0f, 0.001f}, {-2.0f, 0.001f}};
    for (const auto& a : amplitudes) {
        SCOPED_TRACE(a[0]);
        DrawWithoutGeometry(nullptr, nullptr, normal, nullptr, a[0]);
        EXPECT_FLOAT_EQ(Vertex(8)[3], a[1]);
    }

    // Without the material's fog flag the fog density is 0.
    material->SetFog(false);
    DrawWithoutGeometry(nullptr, nullptr, normal, nullptr);
    EXPECT_EQ(Fragment(8)[3], 0.0f);
    device->GetInputs().pMaterial = nullptr;
    material->Release();
}

// The projected coordinates: object, view and projection carried to 0..1 of the viewport, the
// reflection's turned over.
TEST_F(OceanDrawMesa, ProjectedCoordinatesFollowTheViewport)
{
    device->GetCurrentRenderTarget()->SetViewport({0.5f, 0.0f, 0.5f, 1.0f});
    const Matrix44 reflect = device->ComputeOceanTexGen(true);
    const Matrix44 refract = device->ComputeOceanTexGen(false);
    const Vector3 p = reflect.TransformPoint(Vector3(0.5f, 0.5f, 0.0f));
    const Vector3 q = refract.TransformPoint(Vector3(0.5f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(p.x, 0.875f);
    EXPECT_FLOAT_EQ(p.y, 0.25f);
    EXPECT_FLOAT_EQ(q.x, 0.875f);
    EXPECT_FLOAT_EQ(q.y, 0.75f);
    device->GetCurrentRenderTarget()->SetViewport({0.0f, 0.0f, 1.0f, 1.0f});
}

// Without per-pixel shading the first stage maps the reflection onto the screen and mixes it
// with the vertex colour by the vertex alpha; without a reflection the default texture stands in.
// No other stage is drawn (a foam map on screen coordinates would show as still squares), and no
// ocean program is used.
TEST_F(OceanDrawMesa, WithoutShadingTheVertexColoursDraw)
{
    SetShaded(false);
    GFXTexture* foam = Texture(4, [](u32, u32) { return 0xFFFFFFFFu; });
    GFXTexture* reflection = Texture(4, [](u32, u32) { return 0x0000FFFFu; });
    GFXTexture* normal = Texture(4, [](u32, u32) { return 0x8080FFFFu; });
    GFXTexture* white = device->GetInternals().pWhiteTexture;
    struct Case {
        const char* name;
        GFXTexture *reflection, *normal, *foam, *stage0;
    };
    const Case cases[] = {
        {"reflection and foam", reflection, nullptr, foam, reflection},
        {"all maps", reflection, normal, foam, reflection},
        {"foam only", nullptr, nullptr, foam, white},
        {"no maps", nullptr, nullptr, nullptr, white},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DrawWithoutGeometry(k.reflection, reflection, k.normal, k.foam);
        EXPECT_EQ(device->iOceanProgramsUsed, 0);
        const C::Stage& stage = Context().aStages[0];
        EXPECT_EQ(stage.iTexture, Handle(k.stage0));
        EXPECT_EQ(stage.iTexCoordSource, 36u);
        const u32 combine[6] = {stage.iColorOp, stage.iColorArg0, stage.iColorArg1, stage.iColorArg2, stage.iAlphaOp,
                                stage.iAlphaArg0};
        const u32 expected[6] = {3, 9, 6, 6, 4, 6};
        for (u32 i = 0; i < 6; ++i)
            EXPECT_EQ(combine[i], expected[i]) << i;
        for (u32 s = 1; s < C::kMaxStages; ++s)
            EXPECT_EQ(Context().aStages[s].iTexture, 0u) << s;
    }
}

// The renderer's pass: nothing in reflection or refraction passes; the ocean material and the fog
// switches as the view's switches and the ocean's fog flag give them.
TEST_F(OceanDrawMesa, PassSetsTheMaterialAndFogAndSkipsMirrorPasses)
{
    MakeOcean(8);
    renderer->SetScene(scene);
    scene->GetEnvironment().fogDensity = 0.02f;
    const u32 before = device->GetFrameStatistics().iDrawCalls;
    renderer->SetReflectionPass(true);
    renderer->DrawOcean(camera, false);
    renderer->SetReflectionPass(false);
    renderer->SetRefractionPass(true);
    renderer->DrawOcean(camera, false);
    renderer->SetRefractionPass(false);
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, before);
    renderer->DrawOcean(camera, true);
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, before + 1);

    const GFXMaterial* material = renderer->GetHelperMaterial(2);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->iTextureCombineMode, 0);
    EXPECT_EQ(material->iEmissive, 0x000000FFu);
    EXPECT_EQ(material->iAmbient, 0x000000FFu);
    EXPECT_EQ(material->iDiffuse, 0x808080FFu);
    EXPECT_EQ(material->iSpecular, 0x808080FFu);
    EXPECT_NE(material->iFlags & 0x800, 0u);
    EXPECT_NE(material->iFlags & GFXMaterial::kFlagDepthWrite, 0u);
    EXPECT_EQ(material->iStaticLightingMode, 1);
    EXPECT_EQ(material->iFlags & 0x30000000u, 0x30000000u);

    struct Case {
        u16 oceanFlags;
        f32 density;
        u8 switches[3];
        u8 fogOn;
        u8 kinds[3];
        bool materialFog;
    };
    const Case cases[] = {
        {0, 0.02f, {1, 0, 0}, 0, {0, 1, 0}, false},
        {1, 0.0f, {1, 0, 0}, 1, {0, 1, 0}, false},
        {1, 0.02f, {1, 0, 0}, 1, {0, 1, 0}, true},
        {1, 0.02f, {0, 0, 1}, 0, {0, 0, 0}, true},
        {1, 0.02f, {0, 1, 1}, 1, {1, 0, 0}, true},
        {1, 0.02f, {1, 1, 1}, 1, {1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oceanFlags << " " << c.density << " " << int(c.switches[0])
                                        << int(c.switches[1]) << int(c.switches[2]));
        scene->GetOcean().flags = c.oceanFlags;
        scene->GetEnvironment().fogDensity = c.density;
        for (u32 i = 0; i < 3; ++i)
            renderer->SetFogSwitch(i, c.switches[i] != 0);
        renderer->DrawOcean(camera, true);
        const GFXDevice::InputDatas& in = device->GetInputs();
        EXPECT_EQ(in.bFogOn, c.fogOn);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(in.aFogKinds[i], c.kinds[i]) << i;
        EXPECT_EQ((material->iFlags & GFXMaterial::kFlagFog) != 0, c.materialFog);
    }
    renderer->SetScene(nullptr);
}

// The reflector's maps have the ocean's desired size, and are drawn at it.
TEST_F(OceanDrawMesa, MapsAreDrawnAtTheirSize)
{
    Look(Vector3(0.0f, 4.0f, 0.0f), 0.3f);
    MakeOcean(8);
    ObjectReflectorAttributes* reflector = Reflector();
    ASSERT_NE(reflector, nullptr);
    for (GFXRenderMap* map : {reflector->GetReflectionRenderMap(), reflector->GetRefractionRenderMap()}) {
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetWidth(), 512);
        EXPECT_EQ(map->GetHeight(), 512);
    }
    Frame();
    for (GFXRenderMap* map : {reflector->GetReflectionRenderMap(), reflector->GetRefractionRenderMap()}) {
        ASSERT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetTexture()->GetWidth(), 512u);
        EXPECT_EQ(map->GetTexture()->GetHeight(), 512u);
    }
    // The frame-buffer switch takes the refraction map away, and giving it back makes one of the
    // same size.
    scene->SetOceanUseFramebufferAsRefractionMap(true);
    EXPECT_EQ(reflector->GetRefractionRenderMap(), nullptr);
    scene->SetOceanUseFramebufferAsRefractionMap(false);
    ASSERT_NE(reflector->GetRefractionRenderMap(), nullptr);
    EXPECT_EQ(reflector->GetRefractionRenderMap()->GetWidth(), 512);
}

// A sky box above the ocean: programs 3 and 38 with the reflected sky, the refraction's
// underwater colour, a foam map and distance fog.
TEST_F(OceanDrawMesa, OceanMatchesItsReference)
{
    GFXTexture* stripes = Texture(8, [](u32 x, u32) { return x % 4 < 2 ? 0xE08020FFu : 0x3060C0FFu; });
    GFXTexture* plain = Texture(8, [](u32, u32) { return 0x80B0E0FFu; });
    scene->SetSkyBoxFrontFaceMap(stripes);
    scene->SetSkyBoxTopFaceMap(plain);
    scene->SetSkyBoxBackFaceMap(plain);
    scene->SetSkyBoxLeftFaceMap(plain);
    scene->SetSkyBoxRightFaceMap(plain);
    scene->GetEnvironment().fogDensity = 0.02f;
    scene->GetEnvironment().fogColor = 0xC0C8D0FF;
    Look(Vector3(0.0f, 3.0f, 0.0f), 0.25f);
    MakeOcean(32);
    scene->GetOcean().flags |= SceneOcean::kFlagFog;
    scene->SetOceanFoamMap(Texture(8, [](u32 x, u32 y) { return (x + y) % 3 == 0 ? 0xFFFFFFFFu : 0xFFFFFF00u; }));
    const std::vector<u8> pixels = Frame();
    EXPECT_EQ(device->iOceanProgramsUsed, 1);
    EXPECT_EQ(GLES2TestSupport::CompareGolden("ocean", kSize, kSize, pixels), "");
}

class OceanFallbackMesa : public OceanDrawMesa {
protected:
    bool FixedFunction() const override { return true; }
};

// The same view on the fixed-function device: no normal map, a mesh with vertex colours drawn
// through the first stage's screen mapping and combiners.
TEST_F(OceanFallbackMesa, FallbackMatchesItsReference)
{
    ASSERT_FALSE(Scene::IsOceanShaded());
    GFXTexture* plain = Texture(8, [](u32, u32) { return 0x80B0E0FFu; });
    scene->SetSkyBoxFrontFaceMap(plain);
    scene->SetSkyBoxTopFaceMap(plain);
    scene->SetSkyBoxBackFaceMap(plain);
    scene->SetSkyBoxLeftFaceMap(plain);
    scene->SetSkyBoxRightFaceMap(plain);
    Look(Vector3(0.0f, 3.0f, 0.0f), 0.25f);
    MakeOcean(32);
    ASSERT_EQ(scene->GetOcean().normalMap, nullptr);
    const std::vector<u8> pixels = Frame();
    EXPECT_EQ(device->iOceanProgramsUsed, 0);
    EXPECT_EQ(GLES2TestSupport::CompareGolden("ocean-fallback", kSize, kSize, pixels), "");
}

// The fixed-function sea reflects its sky and shows no foam map: with a red foam map, a green sky
// (red 0x20) and the underwater colour (red 0x40), no water pixel is redder than 0x40, and the
// reflected sky makes some of them clearly green. The vertex alpha that weighs the mix does not
// reach the frame: the sea is as opaque as the programs draw it.
TEST_F(OceanFallbackMesa, TheReflectionAndNotTheFoamColoursTheWater)
{
    GFXTexture* green = Texture(8, [](u32, u32) { return 0x20E040FFu; });
    scene->SetSkyBoxFrontFaceMap(green);
    scene->SetSkyBoxTopFaceMap(green);
    scene->SetSkyBoxBackFaceMap(green);
    scene->SetSkyBoxLeftFaceMap(green);
    scene->SetSkyBoxRightFaceMap(green);
    Look(Vector3(0.0f, 3.0f, 0.0f), 0.25f);
    MakeOcean(32);
    scene->SetOceanFoamMap(Texture(8, [](u32, u32) { return 0xFF0000FFu; }));
    const std::vector<u8> pixels = Frame();
    EXPECT_EQ(device->iOceanProgramsUsed, 0);
    // The first rows read back are the water's (the sky fills the others).
    u32 redder = 0, translucent = 0;
    u8 greenest = 0;
    for (u32 i = 0; i < kSize * kSize / 2; ++i) {
        redder += pixels[4 * i] > 0x40 ? 1 : 0;
        greenest = pixels[4 * i + 1] > greenest ? pixels[4 * i + 1] : greenest;
        translucent += pixels[4 * i + 3] != 0xFF ? 1 : 0;
    }
    EXPECT_EQ(redder, 0u);
    EXPECT_EQ(translucent, 0u);
    EXPECT_GE(greenest, 0x80);
}

} // namespace
