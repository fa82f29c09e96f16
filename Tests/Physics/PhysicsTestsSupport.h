#pragma once

// A scene with its physics world, objects made by a real factory, and helpers that give them
// rigid bodies or collision meshes.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <initializer_list>
#include <vector>

namespace PhysicsTestsSupport {

using namespace Corvane::EngineCore;

constexpr f32 kStep = 1.0f / 60.0f;

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = new ObjectFactory();
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        world = scene->GetDynamicsManager();
    }
    void TearDown() override
    {
        for (Object* object : objects) {
            object->SetScene(nullptr);
            object->Release();
        }
        for (GFXMesh* mesh : meshes)
            mesh->Release();
        scene->Release();
        delete factory;
    }

    // An object in the scene at a place.
    Object* NewObject(u32 kinds, const Vector3& at = {})
    {
        Object* object = factory->CreateObject(kinds, 0);
        object->GetTransform().SetTranslation(at, kParentSpace);
        object->Update(true);
        object->SetScene(scene);
        objects.push_back(object);
        return object;
    }

    static DYNController* Body(Object* object)
    {
        return static_cast<DYNController*>(object->GetController(ObjectControllerType::kIndexDynamics));
    }

    // A sphere (radius 0.5) that moves under the simulation.
    DYNController* NewSphere(const Vector3& at, bool gravity = true)
    {
        Object* object = NewObject(0, at);
        EXPECT_TRUE(object->CreateDYNController());
        DYNController* body = Body(object);
        body->CreateSphereBody(0.5f);
        body->EnableDynamics(true);
        body->EnableCollisions(true);
        body->EnableGravity(gravity);
        return body;
    }

    // One frame the way the scene runs it: physics, then the objects' own update.
    void Frame(f32 dt)
    {
        world->Update(dt);
        for (Object* object : objects)
            object->Update(false);
    }

    // A mesh of one subset from positions and triangle indices (no index buffer when empty).
    GFXMesh* NewMesh(std::initializer_list<Vector3> positions, std::initializer_list<u32> triangleIndices,
                     u32 primitiveKind = GFXMeshSubset::kPrimitiveTriangleList)
    {
        auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
        meshes.push_back(mesh);
        GFXMeshSubset* subset = mesh->AddSubset();
        subset->SetPrimitiveType(primitiveKind);
        GFXVertexBuffer* vertices = GFXVertexBuffer::Create(5, GFXVertexBuffer::kUsageStatic, 0, u32(positions.size()));
        u32 i = 0;
        for (const Vector3& p : positions)
            vertices->SetPosition(i++, p);
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (triangleIndices.size() > 0) {
            GFXIndexBuffer* indices = GFXIndexBuffer::Create(4, GFXIndexBuffer::kUsageStatic, 0, u32(triangleIndices.size()));
            i = 0;
            for (u32 index : triangleIndices)
                indices->SetIndex(i++, index);
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
        return mesh;
    }

    // A square floor of half size h in the plane y = 0 (two triangles facing up).
    GFXMesh* NewFloorMesh(f32 h)
    {
        return NewMesh({{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}, {0, 2, 1, 0, 3, 2});
    }

    // An object with a shape showing the mesh and a collider, outside the scene until entered.
    Object* NewColliderObject(GFXMesh* mesh, const Vector3& at = {}, bool enter = true)
    {
        Object* object = factory->CreateObject(ObjectType::kShape | ObjectType::kCollider, 0);
        object->GetTransform().SetTranslation(at, kParentSpace);
        object->Update(true);
        static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape))->CreateMeshInstance(mesh);
        if (enter)
            object->SetScene(scene);
        objects.push_back(object);
        return object;
    }

    static ObjectColliderAttributes* Collider(Object* object)
    {
        return static_cast<ObjectColliderAttributes*>(object->GetAttributes(ObjectType::kCollider));
    }

    ObjectFactory* factory = nullptr;
    Scene* scene = nullptr;
    SceneDynamicsManager* world = nullptr;
    std::vector<Object*> objects;
    std::vector<GFXMesh*> meshes;
};

} // namespace PhysicsTestsSupport
