// lit-meshes: a scene built in code (a ground, 30 batched crates, one of them mirrored, one
// blended, a directional and a point light) drawn by the renderer's frame on Mesa's OpenGL ES 2.0
// and OpenGL ES 1.1 drivers and compared with reviewed reference pictures.
#include "../GLES2/GoldenPNG.h"
#include "../GLES2/GLES2TestSupport.h"
#include "../GLES2/MesaContext.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

constexpr u16 kSize = 64;

// A box of half size h: 24 vertices (a normal per face), 36 indices, vertex format 1.
GFXMesh* BoxMesh(Vector3 h)
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 24);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 36);
    if (!vertices->Lock(GFXVertexBuffer::kLockWrite) || !indices->Lock(GFXIndexBuffer::kLockWrite))
        return mesh;
    // Each face: its normal n and two axes u, v with u x v = n, so that the corners run
    // counter-clockwise seen from outside.
    const Vector3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                 {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                 {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (u32 f = 0; f < 6; ++f) {
        const Vector3& n = faces[f][0];
        const Vector3& u = faces[f][1];
        const Vector3& v = faces[f][2];
        for (u32 c = 0; c < 4; ++c) {
            const f32 a = corners[c][0], b = corners[c][1];
            vertices->SetPosition(4 * f + c, {h.x * (n.x + a * u.x + b * v.x), h.y * (n.y + a * u.y + b * v.y),
                                              h.z * (n.z + a * u.z + b * v.z)});
            vertices->SetNormal(4 * f + c, n);
            vertices->SetTexCoord(4 * f + c, {0.5f + 0.5f * a, 0.5f + 0.5f * b});
        }
        const u32 order[6] = {0, 1, 2, 0, 2, 3};
        for (u32 i = 0; i < 6; ++i)
            indices->SetIndex(6 * f + i, 4 * f + order[i]);
    }
    vertices->Unlock();
    indices->Unlock();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    subset->SetBoundingBox(Box{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}});
    mesh->UpdateBoundingBoxFromSubsets(false);
    return mesh;
}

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

class LitMeshesGolden : public ::testing::TestWithParam<u8> {
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        if (GetParam() == 2) {
            window = GLES2TestSupport::MesaWindow();
        } else {
            // The ES 2.0 version override must not reach the OpenGL ES 1.1 context.
            const char* saved = std::getenv("MESA_GLES_VERSION_OVERRIDE");
            const std::string restore = saved != nullptr ? saved : "";
            unsetenv("MESA_GLES_VERSION_OVERRIDE");
            ownWindow = GFXDeviceGLES_Window_EGL::Create(kSize, kSize, 1);
            if (!restore.empty())
                setenv("MESA_GLES_VERSION_OVERRIDE", restore.c_str(), 1);
            window = ownWindow;
        }
        ASSERT_NE(window, nullptr);
        window->MakeCurrent();
        const u8 driver = GetParam() == 2 ? GFXDevice::kDriverTypeGLES2 : GFXDevice::kDriverTypeGLES;
        ASSERT_NO_FATAL_FAILURE(GLES2TestSupport::StartKernelDevice(
            device, window, kSize, {.driverType = driver, .mainRenderTarget = false}));
        renderer = kernel->GetRenderer();
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override
    {
        for (Object* object : objects)
            object->Release();
        objects.clear();
        for (GFXMaterial* m : materials)
            m->Release();
        if (checker != nullptr)
            checker->Release();
        if (device != nullptr)
            device->ReleaseInputs();
        GLES2TestSupport::StopKernelDevice(device);
        if (ownWindow != nullptr)
            GFXDeviceGLES_Window_EGL::Destroy(ownWindow);
    }

    Object* Add(Scene& scene, u32 kinds, const Vector3& at)
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(kinds, 0);
        objects.push_back(object);
        object->SetFlags(Object::kFlagVisible, true);
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        scene.AddObject(object);
        return object;
    }
    void AddShape(Scene& scene, GFXMesh* mesh, GFXMaterial* material, const Vector3& at, Quaternion turn = {},
                  Vector3 scale = {1.0f, 1.0f, 1.0f})
    {
        Object* object = Add(scene, ObjectType::kShape, at);
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        shape->CreateMeshInstance(mesh);
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        object->GetTransform().SetRotation(turn, kGlobalSpace);
        object->GetTransform().SetScale(scale);
    }
    GFXMaterial* Material(u32 diffuse)
    {
        auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        material->SetEffectMap0Texture(checker);
        material->SetDynamicLighting(true);
        material->iDiffuse = diffuse;
        material->iAmbient = 0x404040FF;
        materials.push_back(material);
        return material;
    }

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

    std::vector<u8> Picture()
    {
        std::vector<u8> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDeviceGLES_Window_EGL* ownWindow = nullptr;
    GFXDevice* device = nullptr;
    Renderer* renderer = nullptr;
    GFXTexture* checker = nullptr;
    Object* camera = nullptr;
    std::vector<GFXMaterial*> materials;
    std::vector<Object*> objects;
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
