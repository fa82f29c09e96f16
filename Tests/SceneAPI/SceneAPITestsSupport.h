/*
 * Surrounds the current user with a small hand-built scene before each test and runs Lua text in
 * it, calling a scene function either directly or by its native name. After the base set-up, SetUp
 * swaps the texture and mesh creators, then adds the holder model, the scene, its objects and the
 * terrain, and starts recording warnings last. A test's text goes through RunHere to the holder's
 * onRun handler, and the result comes back in the Lua global out. TearDown stops the recording,
 * drops the mesh references and puts the stock creators back.
 */
#pragma once

// The fixture game of the scene package: the current user stands in a scene with a collider
// floor, two stacked box colliders, a sensor and a small terrain; a holder model names every
// scene function, runs Lua code and calls natives through the caller plug-in.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <vector>

namespace SceneAPITestsSupport {

using namespace NativeAPITestsSupport;

// A texture that loads without a file; a name starting with "Volume" gives a volume texture.
class NamedTexture : public GFXTexture {
public:
    static Resource* Create() { return CORVANE_NEW(NamedTexture, MemoryCategory::Textures); }
    bool Load() override
    {
        // The base result is ignored: the name alone decides success.
        GFXTexture::Load();
        if (GetName().FindFirst("Volume") == 0)
            SetDepth(4);
        // "Missing" counts anywhere in the name, while "Volume" counts only at its start.
        // "VolumeMissing" would get depth 4 and still report failure.
        return GetName().FindFirst("Missing") == kInvalidIndex;
    }
};

// A mesh that loads without a file: a resource that is no map.
class NamedMesh : public GFXMesh {
public:
    static Resource* Create() { return CORVANE_NEW(NamedMesh, MemoryCategory::Meshes); }
    bool Load() override { return true; }
};

// The Lua function lists the functions as values and calls none of them. The two application
// functions are added by hand because the package list covers only the scene package.
inline std::string MentionScenePackage()
{
    return "function Holder.mention() return {application.getCurrentUserScene, application.getCurrentUser, " +
           PackageNames({&AIScriptAPI_Scene::GetInstance()}, false) + "} end";
}

class SceneAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        // The creators are replaced before any test code runs, so a map name such as 'Sky' passed
        // from Lua can load with no file behind it.
        ResourceFactory::SetCreator(ResourceType::Texture, &NamedTexture::Create);
        ResourceFactory::SetCreator(ResourceType::Mesh, &NamedMesh::Create);
        holder = std::make_unique<ModelMaker>("Holder");
        // loadstring compiles the text and its first return value lands in out. The assignment
        // comes after the text has run, so text that sets out itself must also return it, or out
        // ends up nil.
        holder->Handler("onRun", "function Holder.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        // Pings are appended, so arguments 5 and 6 give "user:5;user:6;" unless the global pings
        // is set to nil in between.
        holder->Handler("onPing", "function Holder.onPing(a) pings = (pings or '') .. 'user:' .. tostring(a) .. ';' end", AIHandler::kFlagCustom);
        holder->Function("mention", MentionScenePackage());
        holderInstance = user->GetAIController().AddAIModel(holder->Get());
        ASSERT_NE(holderInstance, nullptr);

        scene = game->CreateScene(String("Arena"), 0, String());
        ASSERT_NE(scene, nullptr);
        // The scene is built in code, not read from a file, so its loaded flag is set by hand
        // before the user enters it.
        scene->SetFlags(Scene::kFlagLoaded, true);
        user->SetScene(scene);
        KnownObjects()[scene] = "scene";
        factory = Kernel::GetInstance()->GetObjectFactory();
        // Tests address objects by index and expect a count of 4, so adding another object here
        // shifts what they see. The boxes stack without gaps: the floor's top is at y 0, lower
        // spans 0 to 2 and upper 2 to 4. A ray going down from y 10 at x and z 0.5 meets upper
        // first, after 6 units.
        floor = AddCollider("floor", Box{{-10, -1, -10}, {10, 0, 10}});
        lower = AddCollider("lower", Box{{-1, 0, -1}, {1, 2, 1}});
        upper = AddCollider("upper", Box{{-1, 2, -1}, {1, 4, 1}});
        sensor = AddSensor("sensor", {20, 1, 0}, 3);
        // The upper box's surface carries ID 5.
        auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
        material->SetSurfaceID(5);
        // Subset 0 is the only one AddCollider makes. The material is set on this object's mesh
        // instance, and the creation reference is dropped right after.
        static_cast<ObjectShapeAttributes*>(upper->GetAttributes(ObjectType::kShape))->GetMeshInstance()->SetSubsetMaterial(0, material);
        material->Release();
        BuildTerrain();
        RunHere("return nil"); // the model registers on its first call
        Log::SetWarningCallback([](u32, const char* text) { Lines().emplace_back(text); });
        Lines().clear();
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        // Each AddCollider call left one creation reference here. TearDown also runs when an
        // assertion cut SetUp short, so the list may hold fewer than three meshes.
        for (GFXMesh* mesh : meshes)
            mesh->Release();
        // Creators are set for the whole process, so tests that run later would otherwise get the
        // file-less classes.
        ResourceFactory::SetCreator(ResourceType::Texture, &GFXTexture::Create);
        ResourceFactory::SetCreator(ResourceType::Mesh, &GFXMesh::Create);
        NativeAPIGameTest::TearDown();
    }

    // Static, so that the captureless lambda given to the log can reach it. The list therefore
    // outlives a test, which is why SetUp clears it.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    // Lua code run by the holder in one outermost call; the global out as text. The code sees
    // s, the user's scene handle.
    std::string RunHere(const std::string& code)
    {
        return RunIn(holderInstance, "local s = application.getCurrentUserScene() ", code);
    }

    // The described results of a call, as script and as native (through the caller plug-in).
    std::string Script(const std::string& function, const std::string& arguments)
    {
        // getUserAt with "0" becomes scene.getUserAt(s, 0). Empty arguments drop the comma too,
        // since Lua rejects "(s, )".
        return RunHere("return native.describe(scene." + function + "(s" + (arguments.empty() ? "" : ", ") + arguments + "))");
    }
    // Takes the native's name, which can differ from the script's: scene.setRuntimeObjectTag runs
    // the same function as setObjectTag.
    std::string Native(const std::string& function, const std::string& arguments)
    {
        return RunHere("return native.describe(native.call('scene." + function + "', s" +
                       (arguments.empty() ? "" : ", ") + arguments + "))");
    }

    // A box of that extent with a shape and a collider, in the scene.
    Object* AddCollider(const char* name, const Box& box)
    {
        const Vector3 a = box.min, b = box.max;
        auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
        meshes.push_back(mesh);
        GFXMeshSubset* subset = mesh->AddSubset();
        subset->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleList);
        GFXVertexBuffer* vertices = GFXVertexBuffer::Create(5, GFXVertexBuffer::kUsageStatic, 0, 8);
        // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, from the minimum when clear and
        // the maximum when set. For the floor, corner 3 is (10, 0, -10) and corner 4 is (-10, -1,
        // 10). The face table relies on this numbering.
        for (u32 i = 0; i < 8; ++i)
            vertices->SetPosition(i, Vector3((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z));
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        // Two outward triangles per face.
        const u32 faces[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                             2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
        // Six faces of two triangles need 36 indices. The order within a triangle sets its facing:
        // for 0, 2, 3 the cross product of the edges from corner 0 points to negative z, out of
        // the box.
        GFXIndexBuffer* indices = GFXIndexBuffer::Create(4, GFXIndexBuffer::kUsageStatic, 0, 36);
        for (u32 i = 0; i < 36; ++i)
            indices->SetIndex(i, faces[i]);
        subset->SetIndexBuffer(indices);
        indices->Release();
        Object* object = factory->CreateObject(ObjectType::kShape | ObjectType::kCollider, 0);
        static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape))->CreateMeshInstance(mesh);
        object->Update(true);
        EXPECT_TRUE(scene->AddObject(object));
        // The scene keeps its own reference, so the returned pointer is borrowed and good only
        // while the object stays in the scene.
        object->Release();
        KnownObjects()[object] = name;
        return object;
    }

    // Adds an object with one sphere sensor of radius 1. The sphere is centred on the object's
    // origin, so the transform alone places it: at (20, 1, 0) it spans y 0 to 2.
    Object* AddSensor(const char* name, const Vector3& at, u8 id)
    {
        Object* object = factory->CreateObject(ObjectType::kSensor, 0);
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        auto* sensors = static_cast<ObjectSensorAttributes*>(object->GetAttributes(ObjectType::kSensor));
        u32 index = 0;
        sensors->AddSensor(index);
        sensors->SetSensorIDAt(index, id);
        sensors->SetSensorShapeTypeAt(index, ObjectSensorAttributes::kShapeSphere);
        sensors->SetSensorSphereAt(index, Sphere{{0, 0, 0}, 1.0f});
        object->Update(true);
        EXPECT_TRUE(scene->AddObject(object));
        object->Release();
        KnownObjects()[object] = name;
        return object;
    }

    // One flat 8 x 8 chunk at height 1 from (100, 100) to (108, 108) with one vegetation layer.
    void BuildTerrain()
    {
        ASSERT_TRUE(scene->CreateTerrain());
        Terrain* terrain = scene->GetTerrain();
        terrain->SetFlags(Terrain::kFlagChunkCollisions);
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        TerrainChunk* chunk = terrain->GetChunkAt(index);
        // The box leaves room above and below the height of 1, and the object stands at the middle
        // of its x and z range, 104.
        chunk->SetBox(Box{{100, 0, 100}, {108, 2, 108}});
        chunk->GetObject()->GetTransform().SetTranslation({104, 0, 104}, kGlobalSpace);
        chunk->GetObject()->Update(true);
        ASSERT_TRUE(chunk->GetGeometryMap().SetSize(3));
        for (u8 iz = 0; iz < 3; ++iz)
            for (u8 ix = 0; ix < 3; ++ix)
                chunk->GetGeometryMap().SetHeight(iz, ix, 1.0f);
        // The order matters from here: heights are filled in before the bounds are computed, the
        // tree is built after that, and the collision geoms come last, from the finished chunk.
        terrain->ComputeBounds();
        ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
        u32 layer = 0;
        ASSERT_TRUE(terrain->AddVegetationLayer(layer));
        scene->GetDynamicsManager()->RebuildTerrainChunkGeoms();
    }

    std::unique_ptr<ModelMaker> holder;
    AIInstance* holderInstance = nullptr;
    Scene* scene = nullptr;
    ObjectFactory* factory = nullptr;
    // Borrowed pointers; the scene holds the references.
    Object* floor = nullptr;
    Object* lower = nullptr;
    Object* upper = nullptr;
    Object* sensor = nullptr;
    std::vector<GFXMesh*> meshes;
};

} // namespace SceneAPITestsSupport
