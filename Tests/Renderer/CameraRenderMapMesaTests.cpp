// Cameras with render maps, drawn by Renderer::Render on Mesa's OpenGL ES 2.0 driver: straight
// into the map's framebuffer, or into the corner of the current target and copied; the map then
// shows on a mesh of the main view.
#include "../SceneSupport/MesaSceneFixture.h"
#include "GoldenPNG.h"
#include "MeshPassFixture.h"
#include "RenderMapTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <string>


using namespace Corvane::EngineCore;
using MeshPassFixture::kSize;
using RenderMapTestSupport::Extent;
using RenderMapTestSupport::ReadTexture;

namespace {

constexpr u32 kBackground = 0x302030FFu;

class CameraRenderMapMesa : public SceneSupport::MesaSceneFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartScene());
        scene->GetEnvironment().backgroundColor = kBackground;
    }
    void TearDown() override
    {
        if (device != nullptr)
            device->GetCapabilities() = caps;
        for (Resource* resource : kept)
            resource->Release();
        StopScene();
    }

    template <typename T>
    T* Keep(T* resource)
    {
        kept.push_back(resource);
        return resource;
    }

    Object* Add(u32 kind, const Vector3& at) { return AddObject(*scene, kind, at); }

    // A quad facing +z, `scale` times the fixture's quad (half size 0.12 x scale).
    Object* AddQuad(const Vector3& at, f32 scale, GFXMaterial* material)
    {
        GFXMesh* mesh = MeshPassFixture::QuadMesh(true);
        Object* object = AddMeshObject(*scene, mesh, material, at);
        mesh->Release();
        object->GetTransform().SetScale({scale, scale, 1.0f});
        object->GetTransform().Update();
        object->ComputeBoundingVolumes();
        return object;
    }

    // A camera looking down -z from `at`.
    Object* AddCamera(const Vector3& at, GFXRenderMap* map)
    {
        Object* camera = Add(ObjectType::kCamera, at);
        CameraOf(camera)->SetRenderMap(map);
        camera->GetTransform().Update();
        return camera;
    }
    static ObjectCameraAttributes* CameraOf(Object* camera)
    {
        return static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    }

    // An unlit material: its emissive colour counts twice, so 0x808080 shows a texture as it is.
    GFXMaterial* Material(u32 color, GFXTexture* texture = nullptr, GFXRenderMap* map = nullptr)
    {
        GFXMaterial* material = UnlitMaterial(color);
        if (texture != nullptr)
            material->SetEffectMap0Texture(texture);
        if (map != nullptr)
            material->SetEffectMap0RenderMap(map);
        return material;
    }

    GFXRenderMap* Map(u16 width, u16 height) { return Keep(RenderMapTestSupport::SizedMap("Eye", width, height)); }

    // 16 x 16 texels: red lower left, green lower right, blue upper left, yellow upper right, so
    // that a picture turned or mirrored on its way through the map shows.
    GFXTexture* Quadrants()
    {
        return RGBTexture(16, 16, [](u32 x, u32 y) {
            return y < 8 ? (x < 8 ? 0xE02020u : 0x20C020u) : (x < 8 ? 0x2040E0u : 0xE0E020u);
        });
    }

    // The subject the map cameras look at, far to the side of the main view: the quadrant quad
    // and a small white quad in front of its upper right corner.
    void AddSubject()
    {
        AddQuad({50.0f, 0.0f, 0.0f}, 4.0f, Material(0x808080FFu, Quadrants()));
        AddQuad({50.3f, 0.3f, 0.2f}, 0.8f, Material(0x808080FFu));
    }

    GFXDevice::Capabilities caps{};
    std::vector<Resource*> kept;
};

// camera-render-map: a camera with a 32 x 32 map looks at the quadrant quad; the main camera sees
// a framed screen whose material shows that map, upright and unmirrored.
TEST_F(CameraRenderMapMesa, TheMapOfACameraShowsOnAMeshOfTheMainView)
{
    GFXRenderMap* map = Map(32, 32);
    AddSubject();
    AddCamera({50.0f, 0.0f, 1.6f}, map);
    AddQuad({0.0f, 0.0f, 0.0f}, 4.5f, Material(0x808080FFu, nullptr, map));
    // A grey frame behind the screen, where the map's own background meets the scene's.
    AddQuad({0.0f, 0.0f, -0.05f}, 5.0f, Material(0x606060FFu));
    scene->SetActiveCamera(AddCamera({0.0f, 0.0f, 1.8f}, nullptr));

    const std::vector<u8> pixels = Frame();
    ASSERT_NE(map->GetTexture(), nullptr);
    EXPECT_EQ(map->GetTexture()->GetWidth(), 32u);
    EXPECT_NE(map->GetRenderTargetObject(), 0u);
    EXPECT_EQ(GLES2TestSupport::CompareGolden("camera-render-map", kSize, kSize, pixels), "");
}

// Without framebuffer objects the map is drawn into the lower-left corner of the target, at the
// surface size rounded down and capped by the desired size, then copied: the same picture as
// drawn straight into the map, with the map's own aspect (a square stays square, widened only by
// the camera's aspect scale), and the target's viewport, the camera's aspect scale and its eye
// offset are as they were.
TEST_F(CameraRenderMapMesa, TheCopyPathDrawsTheSamePictureAtTheSurfaceSize)
{
    struct Case {
        u16 desiredWidth, desiredHeight;
        u32 directWidth, directHeight, copyWidth, copyHeight;
    } cases[] = {
        {64, 32, 64, 32, 64, 32},
        {32, 64, 32, 64, 32, 64},
        {256, 256, 256, 256, 64, 64},
        {300, 40, 256, 32, 64, 40},
    };
    AddQuad({50.0f, 0.0f, 0.0f}, 2.0f, Material(0x707010FFu));
    Object* eye = AddCamera({50.0f, 0.0f, 1.6f}, nullptr);
    ObjectCameraAttributes* lens = CameraOf(eye);
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    caps = device->GetCapabilities();
    for (const Case& c : cases) {
        std::vector<u8> pictures[2];
        for (const bool copy : {false, true}) {
            GFXRenderMap* map = Map(c.desiredWidth, c.desiredHeight);
            lens->SetRenderMap(map);
            lens->SetAspectRatioScale(1.25f);
            lens->SetStereoEyeOffset(0.05f);
            device->GetCapabilities().bFramebufferObjects = copy ? 0 : caps.bFramebufferObjects;
            target->SetViewport({0.0f, 0.0f, 1.0f, 0.5f});
            EXPECT_TRUE(renderer->Render(scene, true));
            device->GetCapabilities() = caps;
            const GFXRenderTarget::Viewport viewport = target->GetViewport();
            EXPECT_EQ(viewport.height, 0.5f);
            EXPECT_EQ(viewport.width, 1.0f);
            EXPECT_EQ(lens->GetAspectRatioScale(), 1.25f);
            EXPECT_EQ(lens->eyeOffset, 0.05f);
            target->SetViewport({0.0f, 0.0f, 1.0f, 1.0f});
            const std::string what = std::to_string(c.desiredWidth) + "x" + std::to_string(c.desiredHeight) +
                                     (copy ? " copied" : " direct");
            ASSERT_NE(map->GetTexture(), nullptr);
            const u32 width = map->GetTexture()->GetWidth(), height = map->GetTexture()->GetHeight();
            EXPECT_EQ(width, copy ? c.copyWidth : c.directWidth) << what;
            EXPECT_EQ(height, copy ? c.copyHeight : c.directHeight) << what;
            EXPECT_EQ(map->GetRenderTargetObject() != 0, !copy) << what;
            pictures[copy] = ReadTexture(map->GetTexture());
            const std::array<int, 4> box = Extent(pictures[copy], width, height, kBackground);
            ASSERT_LE(box[0], box[2]) << what << ": nothing drawn into the map";
            const f32 wide = f32(box[2] - box[0] + 1) / 1.25f, high = f32(box[3] - box[1] + 1);
            EXPECT_NEAR(wide / high, 1.0f, 0.12f) << what << ": " << wide << " x " << high;
        }
        if (c.copyWidth == c.directWidth && c.copyHeight == c.directHeight) {
            EXPECT_TRUE(pictures[0] == pictures[1]) << c.desiredWidth << "x" << c.desiredHeight;
        }
    }
    lens->SetRenderMap(nullptr);
}

// Hidden cameras, or cameras under a hidden parent, leave their maps as they were.
TEST_F(CameraRenderMapMesa, HiddenCamerasDrawNothing)
{
    AddSubject();
    GFXRenderMap* hidden = Map(32, 32);
    GFXRenderMap* underHidden = Map(32, 32);
    Object* camera = AddCamera({50.0f, 0.0f, 1.6f}, hidden);
    camera->SetFlags(Object::kFlagVisible, false);
    Object* parent = Add(ObjectType::kDummy, {0.0f, 0.0f, 0.0f});
    parent->SetFlags(Object::kFlagVisible, false);
    Object* child = AddCamera({50.0f, 0.0f, 1.6f}, underHidden);
    child->SetParent(parent, true);
    EXPECT_TRUE(renderer->Render(scene, true));
    for (GFXRenderMap* map : {hidden, underHidden}) {
        ASSERT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetTexture()->GetWidth(), 0u);
        EXPECT_EQ(map->GetRenderTargetObject(), 0u);
    }
}

// A map the device or the game budget refuses at its size draws nothing, frame after frame: no
// copy at the surface's size stands in for it, and nothing of it is held.
TEST_F(CameraRenderMapMesa, MapsRefusedAtTheirSizeDrawNothing)
{
    AddSubject();
    caps = device->GetCapabilities();
    device->GetCapabilities().iMaxTextureSize = 256;
    GFXRenderMap* pastTheDevice = Map(512, 512);
    GFXRenderMap* pastTheBudget = Map(256, 256);
    AddCamera({50.0f, 0.0f, 1.6f}, pastTheDevice);
    AddCamera({50.0f, 0.0f, 1.6f}, pastTheBudget);
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    GameBudget::SetLimit(before + 256 * 256 * 4);
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_TRUE(renderer->Render(scene, true));
    for (GFXRenderMap* map : {pastTheDevice, pastTheBudget}) {
        ASSERT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetTexture()->GetWidth(), 0u) << map->GetWidth();
        EXPECT_EQ(map->GetRenderTargetObject(), 0u) << map->GetWidth();
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

} // namespace
