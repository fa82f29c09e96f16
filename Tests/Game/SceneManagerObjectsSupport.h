/*
 * Starts each test from a freshly initialised kernel with an empty scene and tears both down
 * afterwards. Shape objects are built through the kernel's object factory, given a mesh with the
 * wanted box, added to the scene and also recorded in a list. That list holds the references the
 * fixture must give back, so teardown releases the objects first, then the scene, and shuts the
 * kernel down last.
 */
#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <vector>

// A started kernel and one scene to which tests add shape objects with meshes of given boxes.
namespace SceneManagerObjectsSupport {

using namespace Corvane::EngineCore;

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        // GetInstance hands back a shared kernel, so state left by an earlier test is dropped
        // before Init.
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        for (Object* object : objects)
            object->Release();
        objects.clear();
        // Still null when an assertion in SetUp stopped it early, since gtest runs TearDown even
        // then.
        if (scene != nullptr)
            scene->Release();
        kernel->Shutdown();
    }

    // A shape object whose mesh has the box (the object stands at the origin).
    Object* AddShape(const Box& box, u32 subsets = 1)
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(ObjectType::kShape, 0);
        auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
        mesh->SetBoundingBox(box);
        for (u32 i = 0; i < subsets; ++i)
            mesh->AddSubset();
        Shape(object)->CreateMeshInstance(mesh);
        // Gives up the reference from Create once the mesh instance has been made; the local
        // pointer is not used after this.
        mesh->Release();
        scene->AddObject(object);
        // Comes after the box is set and the mesh attached, because the object's volumes derive
        // from them.
        object->ComputeBoundingVolumes();
        objects.push_back(object);
        return object;
    }
    static ObjectShapeAttributes* Shape(Object* object)
    {
        return static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    }
    static GFXMeshInstance* Instance(Object* object) { return Shape(object)->GetMeshInstance(); }
    // Gives subset 0 lightmap coordinates and a material lit by a lightmap, so that they are kept.
    static void GiveLightmapCoordinates(GFXMeshInstance* instance)
    {
        GFXVertexBuffer* uvs = GFXVertexBuffer::Create(GFXMeshInstance::kLightmapUVBufferFormat,
                                                       GFXVertexBuffer::kUsageStatic, 0, 1);
        instance->SetSubsetLightmapUVBuffer(0, uvs);
        uvs->Release();
        auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        material->SetStaticLighting(true);
        material->SetStaticLightingMode(3);
        instance->SetSubsetMaterial(0, material);
        material->Release();
    }

    Kernel* kernel = nullptr;
    Scene* scene = nullptr;
    // Objects from AddShape, each released once in TearDown; a test must not release them itself.
    std::vector<Object*> objects;
};

} // namespace SceneManagerObjectsSupport
