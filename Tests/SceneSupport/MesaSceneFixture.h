#pragma once

// Scenes built in code and drawn by Renderer::Render over the kernel's device on a Mesa window
// (OpenGL ES 2.0, or 1.1): the window, the kernel's device, a scene with or without a camera,
// objects, materials and textures the fixture releases, and the frame read back.
#include "../GLES2/GLES2TestSupport.h"
#include "../GLES2/MesaContext.h"
#include "SceneMeshes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace SceneSupport {

using namespace Corvane::EngineCore;
using Corvane::Tools::SceneMeshes::BoxMesh;

using GLES2TestSupport::SceneWindow;

// How a fixture starts: the OpenGL ES version, whether the device's window target becomes the
// kernel's main render target, and whether the fixture makes a scene, with a camera as its
// active camera.
struct SceneStart {
    u8 gles = 2;
    bool mainRenderTarget = true;
    bool scene = true;
    bool camera = false;
};

template <typename Base = ::testing::Test>
class MesaSceneFixture : public Base {
protected:
    static constexpr u16 kSceneSize = 64;

    // Call inside ASSERT_NO_FATAL_FAILURE: a step that fails fails the test fatally.
    void StartScene(const SceneStart& how = {})
    {
        window = SceneWindow(how.gles, kSceneSize, ownWindow);
        ASSERT_NE(window, nullptr);
        window->MakeCurrent();
        const u8 driver = how.gles == 2 ? GFXDevice::kDriverTypeGLES2 : GFXDevice::kDriverTypeGLES;
        ASSERT_NO_FATAL_FAILURE(GLES2TestSupport::StartKernelDevice(
            device, window, kSceneSize, {.driverType = driver, .mainRenderTarget = how.mainRenderTarget}));
        renderer = kernel->GetRenderer();
        ASSERT_NE(renderer, nullptr);
        if (!how.scene)
            return;
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        ASSERT_NE(scene, nullptr);
        if (how.camera) {
            // As a scene file leaves a camera: not marked visible, at the origin.
            camera = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
            ASSERT_NE(camera, nullptr);
            objects.push_back(camera);
            ASSERT_TRUE(scene->AddObject(camera));
            scene->SetActiveCamera(camera);
        }
    }

    // Releases what the fixture holds, objects out of the scene first, then stops the device.
    void StopScene()
    {
        if (renderer != nullptr)
            renderer->SetScene(nullptr);
        for (Object* object : objects) {
            if (scene != nullptr && object->GetScene() == scene)
                scene->RemoveObject(object, false);
            object->Release();
        }
        objects.clear();
        camera = nullptr;
        if (scene != nullptr)
            scene->Release();
        scene = nullptr;
        for (GFXTexture* texture : textures)
            texture->Release();
        textures.clear();
        for (GFXMaterial* material : materials)
            material->Release();
        materials.clear();
        if (device != nullptr) {
            device->ReleaseShadowMaps();
            device->ReleaseInputs();
        }
        GLES2TestSupport::StopKernelDevice(device);
        device = nullptr;
        renderer = nullptr;
        if (ownWindow != nullptr)
            GFXDeviceGLES_Window_EGL::Destroy(ownWindow);
        ownWindow = nullptr;
    }

    void TearDown() override { StopScene(); }

    // A visible object of the kinds at the place, added to the scene; the fixture keeps it.
    // `active` switches it on before it is added, as the scene's update would.
    Object* AddObject(Scene& to, u32 kinds, const Vector3& at, bool active = false)
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(kinds, 0);
        EXPECT_NE(object, nullptr);
        if (object == nullptr)
            return nullptr;
        objects.push_back(object);
        object->SetFlags(Object::kFlagVisible, true);
        if (active)
            object->SetState(Object::kStateActive, true);
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        to.AddObject(object);
        return object;
    }
    // A shape object showing the mesh (which keeps its own reference) with the material.
    Object* AddMeshObject(Scene& to, GFXMesh* mesh, GFXMaterial* material, const Vector3& at, u32 extraKinds = 0)
    {
        Object* object = AddObject(to, ObjectType::kShape | extraKinds, at);
        if (object == nullptr)
            return nullptr;
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        shape->CreateMeshInstance(mesh);
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        return object;
    }

    // A material the fixture keeps: lit by the dynamic lights with the diffuse and ambient
    // colours and the texture (may be null) as its colour map.
    GFXMaterial* LitMaterial(u32 diffuse, u32 ambient, GFXTexture* texture = nullptr)
    {
        auto* material = KeepMaterial(static_cast<GFXMaterial*>(GFXMaterial::Create()));
        if (texture != nullptr)
            material->SetEffectMap0Texture(texture);
        material->SetDynamicLighting(true);
        material->iDiffuse = diffuse;
        material->iAmbient = ambient;
        return material;
    }
    // An unlit material the fixture keeps: its emissive colour alone, ambient and diffuse black.
    GFXMaterial* UnlitMaterial(u32 emissive)
    {
        auto* material = KeepMaterial(static_cast<GFXMaterial*>(GFXMaterial::Create()));
        material->iEmissive = emissive;
        material->iAmbient = 0x000000FF;
        material->iDiffuse = 0x000000FF;
        return material;
    }
    GFXMaterial* KeepMaterial(GFXMaterial* material)
    {
        EXPECT_NE(material, nullptr);
        materials.push_back(material);
        return material;
    }

    // An RGBA texture the fixture keeps, each texel 0xRRGGBBAA from the function of its column
    // and row.
    GFXTexture* Texture(u32 width, u32 height, const std::function<u32(u32, u32)>& texel)
    {
        return KeepTexture(width, height, texel, true);
    }
    // An RGB texture the fixture keeps, each texel 0xRRGGBB from the function of its column and row.
    GFXTexture* RGBTexture(u32 width, u32 height, const std::function<u32(u32, u32)>& texel)
    {
        return KeepTexture(width, height, texel, false);
    }
    GFXTexture* KeepTexture(u32 width, u32 height, const std::function<u32(u32, u32)>& texel, bool alpha)
    {
        std::vector<u8> bytes;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const u32 c = texel(x, y);
                if (alpha)
                    bytes.insert(bytes.end(), {u8(c >> 24), u8(c >> 16), u8(c >> 8), u8(c)});
                else
                    bytes.insert(bytes.end(), {u8(c >> 16), u8(c >> 8), u8(c)});
            }
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        const bool made = alpha ? texture->CreateRGBA(u16(width), u16(height), 1, GFXTexture::kPlain, 0, 0, bytes.data(),
                                                      u32(bytes.size()), GFXTexture::PackSource(0, 1))
                                : texture->CreateRGB(u16(width), u16(height), 1, GFXTexture::kPlain, 0, 0, bytes.data(),
                                                     u32(bytes.size()), GFXTexture::PackSource(0, 1));
        EXPECT_TRUE(made);
        textures.push_back(texture);
        return texture;
    }

    // The current render target's kSceneSize x kSceneSize pixels, RGBA, bottom row first.
    std::vector<u8> ReadBack()
    {
        std::vector<u8> pixels(kSceneSize * kSceneSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSceneSize,
                                                                 kSceneSize, GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }
    // The fixture's scene drawn by the renderer's frame, then read back.
    std::vector<u8> Frame()
    {
        EXPECT_TRUE(renderer->Render(scene, true));
        return ReadBack();
    }
    static const u8* Pixel(const std::vector<u8>& pixels, u32 x, u32 y) { return &pixels[(y * kSceneSize + x) * 4]; }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDeviceGLES_Window_EGL* ownWindow = nullptr;
    GFXDevice* device = nullptr;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    std::vector<Object*> objects;
    std::vector<GFXMaterial*> materials;
    std::vector<GFXTexture*> textures;
};

} // namespace SceneSupport
