#pragma once

// Whole frames drawn by Renderer::Render over the kernel's OpenGL ES 2.0 device on the Mesa
// window: a scene built in code from boxes, lights and a camera.
#include "../GLES2/GoldenPNG.h"
#include "../GLES2/MesaContext.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace SceneFrameSupport {

using namespace Corvane::EngineCore;

constexpr u16 kFrameSize = 64;

// A box of half size h: 24 vertices (a normal per face), 36 indices, vertex format 1.
inline GFXMesh* BoxMesh(Vector3 h)
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 24);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 36);
    if (vertices->Lock(GFXVertexBuffer::kLockWrite) && indices->Lock(GFXIndexBuffer::kLockWrite)) {
        // Each face: its normal n and two axes u, v with u x v = n (counter-clockwise from outside).
        const Vector3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                     {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                     {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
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
    }
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    subset->SetBoundingBox(Box{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}});
    mesh->UpdateBoundingBoxFromSubsets(false);
    return mesh;
}

class SceneFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = GLES2TestSupport::MesaWindow();
        ASSERT_NE(window, nullptr);
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        GLES2Functions::Install(nullptr);
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kFrameSize, kFrameSize, 0, 1, 0, false, window, 0));
        ASSERT_EQ(device->GetDriverType(), GFXDevice::kDriverTypeGLES2);
        kernel->SetMainRenderTarget(device->GetCurrentRenderTarget());
        ASSERT_TRUE(device->BeginFrame());
        renderer = kernel->GetRenderer();
        ASSERT_NE(renderer, nullptr);
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        if (scene != nullptr)
            scene->Release();
        for (Object* object : objects)
            object->Release();
        for (GFXMaterial* m : materials)
            m->Release();
        kernel->SetMainRenderTarget(nullptr);
        if (device != nullptr) {
            device->ReleaseShadowMaps();
            device->DestroyLinkedPrograms();
            device->DestroyVertexPrograms();
            device->DestroyFragmentPrograms();
        }
        // The kernel frees the renderer and its device buffers before it stops the device.
        kernel->Shutdown();
        GFXDeviceContext::SetDriverType(0);
        GLES2Functions::Install(nullptr);
    }

    Object* Add(u32 kinds, const Vector3& at)
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(kinds, 0);
        EXPECT_NE(object, nullptr);
        objects.push_back(object);
        object->SetFlags(Object::kFlagVisible, true);
        // Switched on as the scene's update would switch it on.
        object->SetState(Object::kStateActive, true);
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        scene->AddObject(object);
        return object;
    }
    Object* AddBox(const Vector3& half, GFXMaterial* material, const Vector3& at, u32 extraKinds = 0)
    {
        Object* object = Add(ObjectType::kShape | extraKinds, at);
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        GFXMesh* mesh = BoxMesh(half);
        shape->CreateMeshInstance(mesh);
        mesh->Release();
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        return object;
    }
    GFXMaterial* Material(u32 diffuse)
    {
        auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        material->SetDynamicLighting(true);
        material->iDiffuse = diffuse;
        material->iAmbient = 0x606060FF;
        materials.push_back(material);
        return material;
    }
    Object* AddSun(const Vector3& at, u32 flags)
    {
        Object* sun = Add(ObjectType::kLight, at);
        auto* light = static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight));
        light->type = ObjectLightAttributes::kTypeDirectional;
        light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | flags;
        light->color = 0xFFF0D0FF;
        sun->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        return sun;
    }
    Object* AddCamera(const Vector3& at, const Vector3& target)
    {
        camera = Add(ObjectType::kCamera, at);
        camera->GetTransform().LookAt(target, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        scene->SetActiveCamera(camera);
        return camera;
    }
    void Settle()
    {
        for (Object* object : objects) {
            object->GetTransform().Update();
            object->ComputeBoundingVolumes();
        }
    }

    std::vector<u8> Frame()
    {
        EXPECT_TRUE(renderer->Render(scene, true));
        std::vector<u8> pixels(kFrameSize * kFrameSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(
            pixels.data(), u32(pixels.size()), 0, 0, kFrameSize, kFrameSize, GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }
    static const u8* Pixel(const std::vector<u8>& pixels, u32 x, u32 y) { return &pixels[(y * kFrameSize + x) * 4]; }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    std::vector<Object*> objects;
    std::vector<GFXMaterial*> materials;
};

} // namespace SceneFrameSupport
