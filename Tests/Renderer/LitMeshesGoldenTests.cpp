// lit-meshes: a scene built in code (a ground, 30 batched crates, one of them mirrored, one
// blended, a directional and a point light) drawn by the renderer's frame on Mesa's OpenGL ES 2.0
// and OpenGL ES 1.1 drivers and compared with reviewed reference pictures.
#include "../GLES2/GoldenPNG.h"
#include "../SceneSupport/MesaSceneFixture.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Corvane::EngineCore;
using Corvane::Tools::SceneMeshes::BoxMesh;

constexpr u16 kSize = 64;

GFXTexture* Checker()
{
    std::vector<u8> rgb;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const bool a = ((x / 2) + (y / 2)) % 2 == 0;
            rgb.insert(rgb.end(), {u8(a ? 200 : 120), u8(a ? 150 : 90), u8(a ? 80 : 50)});
        }
    auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
    if (texture != nullptr && !texture->CreateRGB(8, 8, 1, GFXTexture::kPlain, 0, 0, rgb.data(), u32(rgb.size()),
                                                   GFXTexture::PackSource(1, 1))) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

class LitMeshesGolden : public SceneSupport::MesaSceneFixture<::testing::TestWithParam<u8>> {
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        // The scene is the test's own.
        ASSERT_NO_FATAL_FAILURE(StartScene({.gles = GetParam(), .mainRenderTarget = false, .scene = false}));
    }
    void TearDown() override
    {
        if (checker != nullptr)
            checker->Release();
        StopScene();
    }

    Object* Add(Scene& scene, u32 kinds, const Vector3& at) { return AddObject(scene, kinds, at); }
    void AddShape(Scene& scene, GFXMesh* mesh, GFXMaterial* material, const Vector3& at, Quaternion turn = {},
                  Vector3 scale = {1.0f, 1.0f, 1.0f})
    {
        Object* object = AddMeshObject(scene, mesh, material, at);
        object->GetTransform().SetRotation(turn, kGlobalSpace);
        object->GetTransform().SetScale(scale);
    }
    GFXMaterial* Material(u32 diffuse) { return LitMaterial(diffuse, 0x404040FF, checker); }

    // Ground, 6 x 5 crates (the one at row 1, column 2 mirrored, the one at row 3, column 4
    // blended), a warm sun from the upper left and a blue lamp above the right side.
    void Build(Scene& scene)
    {
        checker = Checker();
        ASSERT_NE(checker, nullptr);
        GFXMaterial* crate = Material(0xD0D0D0FF);
        GFXMaterial* glass = Material(0xA0C0FFFF);
        glass->iOpacity = 0x80;
        GFXMaterial* ground = Material(0x808080FF);
        GFXMesh* box = BoxMesh({0.3f, 0.3f, 0.3f});
        GFXMesh* floor = BoxMesh({4.0f, 0.05f, 3.5f});
        AddShape(scene, floor, ground, {0.0f, -0.05f, 0.0f});
        for (u32 row = 0; row < 5; ++row)
            for (u32 column = 0; column < 6; ++column) {
                const bool see = row == 3 && column == 4;
                Quaternion turn;
                turn.SetAxisAngle({0.0f, 1.0f, 0.0f}, 0.25f * f32(row * 6 + column));
                const Vector3 scale = row == 1 && column == 2 ? Vector3{-1.0f, 1.0f, 1.4f} : Vector3{1.0f, 1.0f, 1.0f};
                AddShape(scene, box, see ? glass : crate, {-2.5f + f32(column), 0.3f, -2.0f + f32(row)}, turn, scale);
            }
        box->Release();
        floor->Release();

        Object* sun = Add(scene, ObjectType::kLight, {-3.0f, 5.0f, 2.0f});
        auto* sunLight = static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight));
        sunLight->type = ObjectLightAttributes::kTypeDirectional;
        sunLight->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
        sunLight->color = 0xFFE0B0FF;
        sun->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        Object* lamp = Add(scene, ObjectType::kLight, {2.0f, 1.2f, 0.5f});
        auto* lampLight = static_cast<ObjectLightAttributes*>(lamp->GetAttributes(ObjectType::kLight));
        lampLight->type = ObjectLightAttributes::kTypePoint;
        lampLight->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
        lampLight->color = 0x4070FFFF;
        lampLight->rangeFactor = 3.0f;
        camera = Add(scene, ObjectType::kCamera, {0.0f, 5.5f, 6.5f});
        camera->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        scene.SetActiveCamera(camera);
        for (Object* object : objects) {
            object->GetTransform().Update();
            object->ComputeBoundingVolumes();
        }
    }

    // One frame of the scene through the renderer's frame, seen by the scene's camera from above
    // and in front of the crates: the frame gathers the view and runs every pass; the crates
    // come out of the two mesh passes.
    void Draw(Scene& scene)
    {
        scene.GetEnvironment().backgroundColor = 0x303040FF;
        scene.GetEnvironment().ambientColor = 0x404040FF;
        kernel->SetMainRenderTarget(device->GetCurrentRenderTarget());
        EXPECT_TRUE(renderer->Render(&scene, true));
        kernel->SetMainRenderTarget(nullptr);
    }

    std::vector<u8> Picture() { return ReadBack(); }

    GFXTexture* checker = nullptr;
};

TEST_P(LitMeshesGolden, CratesUnderTwoLights)
{
    Scene scene;
    Build(scene);
    const u32 before = device->GetFrameStatistics().iDrawCalls;
    Draw(scene);
    const std::vector<u8> pixels = Picture();
    EXPECT_EQ(renderer->GetDrawList(Renderer::kOpaqueMeshes).GetCount(), 30u);
    EXPECT_EQ(renderer->GetDrawList(Renderer::kBlendedMeshes).GetCount(), 1u);
    // The ground, the 29 opaque crates merged into one draw, the glass crate; on OpenGL ES 1.1
    // the glass, which writes depth, first gets its depth-only pass.
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, GetParam() == 2 ? 3u : 4u);
    const std::string name = GetParam() == 2 ? "lit-meshes" : "lit-meshes-es1";
    EXPECT_EQ(GLES2TestSupport::CompareGolden(name, kSize, kSize, pixels), "");
    for (Object* object : objects)
        scene.RemoveObject(object, false);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LitMeshesGolden, ::testing::Values(u8(2), u8(1)),
                         [](const ::testing::TestParamInfo<u8>& info) {
                             return info.param == 2 ? std::string("ES20") : std::string("ES11");
                         });

} // namespace
