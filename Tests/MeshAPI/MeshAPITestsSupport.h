#pragma once

// The fixture game of the mesh and shape package tests: beside the probe and the native caller,
// a plug-in package "fixture" hands scripts handles to named scene objects: "shaped" (a shape
// whose mesh instance draws the mesh "Quad"), "bare" (a shape without mesh instance) and
// "plain" (no shape). "Quad" is one subset of 4 vertices (position, normal, texture
// coordinates) and 6 16-bit indices; scripts reach it with mesh.getResourceHandle('Quad').
#include "../NativeAPI/NativeAPITestsSupport.h"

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

// The plug-in package "fixture": object(name) gives a new handle to the object of that name,
// nil for a name it does not know.
class MeshObjectHandout final : public K7ZX::Plugin, public K7ZX::PluginPackage {
public:
    u32 GetSDKVersion() const override { return 0x1090009; }
    u32 GetAIPackageCount() const override { return 1; }
    K7ZX::PluginPackage* GetAIPackageAt(u32 index) override { return index == 0 ? this : nullptr; }
    void OnEngineEvent(u32, void*, void*) override {}

    const char* GetName() const override { return "fixture"; }
    u32 GetFunctionCount() const override { return 1; }
    u32 GetConstantCount() const override { return 0; }
    const K7ZX::AIFunction* GetFunctionAt(u32 index) const override { return index == 0 ? &function : nullptr; }
    const K7ZX::AIConstant* GetConstantAt(u32) const override { return nullptr; }

    static std::map<std::string, Object*>& Objects()
    {
        static std::map<std::string, Object*> objects;
        return objects;
    }

private:
    static u32 HandOut(u32 count, const Record* arguments, Record* results)
    {
        const char* name = count > 0 ? arguments[0].ToString() : nullptr;
        auto found = name != nullptr ? Objects().find(name) : Objects().end();
        AIRuntime* runtime = Kernel::GetInstance()->GetCurrentGame()->FindAIRuntime();
        if (found == Objects().end() || runtime == nullptr)
            results[0].SetNil();
        else
            results[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, found->second, false));
        return 1;
    }

    const K7ZX::AIFunction function = {"object", &HandOut};
};

// The names scripts use: s (shaped), b (bare), n (plain), m (the mesh Quad), u (the user).
inline const char* const kPrologue =
    "local s, b, n = fixture.object('shaped'), fixture.object('bare'), fixture.object('plain') "
    "local m = mesh.getResourceHandle('Quad') local u = application.getCurrentUser() ";

// Names every function and constant of the two packages, so that the runtime publishes them.
inline std::string MentionPackages()
{
    std::string source = "function Meshes.mention() return {application.getCurrentUser,";
    for (const ScriptAPIPackage* package : {static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Mesh::GetInstance()),
                                            static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Shape::GetInstance())})
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group) {
            for (u32 i = 0; i < package->GetFunctionCount(group); ++i)
                source += std::string(package->GetScriptName()) + "." + package->GetFunctionAt(group, i)->name + ",";
            for (u32 i = 0; i < package->GetConstantCount(group); ++i)
                source += std::string(package->GetScriptName()) + "." + package->GetConstantAt(group, i)->name + ",";
        }
    return source + "} end";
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
        meshes = std::make_unique<ModelMaker>("Meshes");
        meshes->Handler("onRun", "function Meshes.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        meshes->Function("mention", MentionPackages());
        meshesInstance = user->GetAIController().AddAIModel(meshes->Get());
        ASSERT_NE(meshesInstance, nullptr);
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
        shaped = Keep("shaped", objects->CreateObject(ObjectType::kShape, 0));
        bare = Keep("bare", objects->CreateObject(ObjectType::kShape, 0));
        Keep("plain", objects->CreateObject(0, 0));
        ASSERT_TRUE(ShapeOf(shaped)->CreateMeshInstance(quad));
    }
    void DropWorld()
    {
        for (auto& [name, object] : MeshObjectHandout::Objects())
            object->Release();
        MeshObjectHandout::Objects().clear();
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
        AIVariable argument;
        argument.SetStringValue(String((std::string(kPrologue) + code).c_str()));
        EXPECT_EQ(meshesInstance->CallHandler("onRun", 1, &argument), 0u) << code;
        return Global("out");
    }

    // A named resource that scripts can fetch; the fixture keeps it.
    Resource* AddResource(u32 type, const char* name)
    {
        Resource* resource = factory->CreateNamedResource(type, String(name), String());
        EXPECT_NE(resource, nullptr) << name;
        if (resource != nullptr) {
            resources.push_back(resource);
            KnownObjects()[resource] = name;
        }
        return resource;
    }

    ResourceFactory* factory = nullptr;
    GFXMesh* quad = nullptr;
    Object* shaped = nullptr;
    Object* bare = nullptr;
    std::vector<Resource*> resources;
    MeshObjectHandout handout;
    std::unique_ptr<ModelMaker> meshes;
    AIInstance* meshesInstance = nullptr;

private:
    Object* Keep(const char* name, Object* object)
    {
        EXPECT_NE(object, nullptr) << name;
        MeshObjectHandout::Objects()[name] = object;
        KnownObjects()[object] = name;
        return object;
    }
};

} // namespace MeshAPITestsSupport
