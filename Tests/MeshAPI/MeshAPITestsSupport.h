#pragma once

// The fixture game of the mesh and shape package tests: beside the probe and the native caller,
// a plug-in package "fixture" hands scripts handles to named scene objects: "shaped" (a shape
// whose mesh instance draws the mesh "Quad"), "bare" (a shape without mesh instance) and
// "plain" (no shape). "Quad" is one subset of 4 vertices (position, normal, texture
// coordinates) and 6 16-bit indices; scripts reach it with mesh.getResourceHandle('Quad').
#include "../CameraAPI/CameraAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <map>
#include <string>
#include <vector>

namespace MeshAPITestsSupport {

using namespace NativeAPITestsSupport;

// The plug-in package "fixture" of the camera tests hands out the objects by name here too.
using MeshObjectHandout = CameraAPITestsSupport::ObjectHandout;

// The names scripts use: s (shaped), b (bare), n (plain), m (the mesh Quad), u (the user).
inline const char* const kPrologue =
    "local s, b, n = fixture.object('shaped'), fixture.object('bare'), fixture.object('plain') "
    "local m = mesh.getResourceHandle('Quad') local u = application.getCurrentUser() ";

// Names every function and constant of the two packages, so that the runtime publishes them.
inline std::string MentionPackages()
{
    return "function Meshes.mention() return {application.getCurrentUser," +
           PackageNames({&AIScriptAPI_Mesh::GetInstance(), &AIScriptAPI_Shape::GetInstance()}, true) + "} end";
}

// A raw plug-in address as a native record.
inline Record Address(const void* pointer)
{
    Record record;
    record.type = Record::kTypeHandle;
    record.value.bits = reinterpret_cast<uintptr_t>(pointer);
    return record;
}

class MeshAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        ASSERT_TRUE(runtime->AddPlugin(&handout));
        ASSERT_NO_FATAL_FAILURE(AddRunModel(meshes, meshesInstance, "Meshes", MentionPackages()));
        factory = Kernel::GetInstance()->GetResourceFactory();
        ASSERT_NE(factory, nullptr);
        MakeWorld();
    }
    void TearDown() override
    {
        DropWorld();
        for (Resource* resource : resources)
            resource->Release();
        resources.clear();
        NativeAPIGameTest::TearDown();
    }

    // Fresh objects and a fresh Quad.
    void MakeWorld()
    {
        quad = static_cast<GFXMesh*>(factory->CreateNamedResource(ResourceType::Mesh, String("Quad"), String()));
        ASSERT_NE(quad, nullptr);
        KnownObjects()[quad] = "Quad";
        GFXMeshSubset* subset = quad->AddSubset();
        ASSERT_NE(subset, nullptr);
        GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXBuffer::kUsageStatic, 0, 4);
        GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXBuffer::kUsageStatic, 0, 6);
        ASSERT_NE(vertices, nullptr);
        ASSERT_NE(indices, nullptr);
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        vertices->Release();
        indices->Release();
        ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
        shaped = MeshObjectHandout::Keep("shaped", objects->CreateObject(ObjectType::kShape, 0));
        bare = MeshObjectHandout::Keep("bare", objects->CreateObject(ObjectType::kShape, 0));
        MeshObjectHandout::Keep("plain", objects->CreateObject(0, 0));
        ASSERT_TRUE(ShapeOf(shaped)->CreateMeshInstance(quad));
    }
    void DropWorld()
    {
        MeshObjectHandout::ReleaseAll();
        shaped = bare = nullptr;
        if (quad != nullptr) {
            KnownObjects().erase(quad);
            quad->Release();
            quad = nullptr;
        }
    }
    void RemakeWorld()
    {
        DropWorld();
        MakeWorld();
    }

    static ObjectShapeAttributes* ShapeOf(Object* object)
    {
        return static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    }
    GFXMeshInstance* InstanceOf(Object* object) const { return ShapeOf(object)->GetMeshInstance(); }
    GFXVertexBuffer* QuadVertices() const { return quad->GetSubsetAt(0)->GetVertexBuffer(); }

    // Lua code after the prologue, in one outermost call; the global out as text.
    std::string RunWith(const std::string& code)
    {
        return Run(std::string(kPrologue) + code, meshesInstance);
    }

    // A named resource that scripts can fetch; the fixture keeps it.
    Resource* AddResource(u32 type, const char* name)
    {
        return CameraAPITestsSupport::AddNamedResource(factory, resources, type, name);
    }

    ResourceFactory* factory = nullptr;
    GFXMesh* quad = nullptr;
    Object* shaped = nullptr;
    Object* bare = nullptr;
    std::vector<Resource*> resources;
    MeshObjectHandout handout;
    std::unique_ptr<ModelMaker> meshes;
    AIInstance* meshesInstance = nullptr;

};

} // namespace MeshAPITestsSupport
