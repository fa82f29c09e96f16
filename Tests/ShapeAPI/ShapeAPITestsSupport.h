#pragma once

// The fixture game of the shape package tests: objects handed to scripts by name through the
// "fixture" plug-in package (a shape whose mesh has three subsets, two skinned shapes sharing a
// skeleton, a shape without mesh instance and a plain object), named resources that scripts load
// as materials and maps, and a model that publishes the shape package to the code it runs.
#include "../CameraAPI/CameraAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <functional>
#include <string>
#include <vector>

namespace ShapeAPITestsSupport {

using namespace NativeAPITestsSupport;
using CameraAPITestsSupport::ObjectHandout;

// The objects scripts reach as s (shape with a mesh of three subsets), k (skinned), f (skinned,
// same skeleton), b (shape without mesh instance), n (no shape) and u (a user, no object).
inline const char* const kShapePrologue =
    "local s, k, f, b, n = fixture.object('shaped'), fixture.object('skinned'), fixture.object('follower'), "
    "fixture.object('bare'), fixture.object('plain') local u = application.getCurrentUser() ";

inline std::string MentionShapePackage()
{
    return "function Shapes.mention() return {application.getCurrentUser," +
           PackageNames({&AIScriptAPI_Shape::GetInstance()}, true) + "} end";
}

class ShapeAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        ASSERT_TRUE(runtime->AddPlugin(&handout));
        ASSERT_NO_FATAL_FAILURE(AddRunModel(shapes, shapesInstance, "Shapes", MentionShapePackage()));
        factory = Kernel::GetInstance()->GetResourceFactory();
        ASSERT_NE(factory, nullptr);
        wood = static_cast<GFXMaterial*>(AddResource(ResourceType::Material, "Wood"));
        wood->SetEmissive(0xC80A0AFFu);
        clip = static_cast<MOVMovie*>(AddResource(ResourceType::Movie, "Clip"));
        wood->SetEffectMap0Movie(clip);
        AddResource(ResourceType::Material, "Folder/Metal");
        AddResource(ResourceType::Texture, "Stone");
        AddResource(ResourceType::Texture, "5");
        AddResource(ResourceType::Texture, "Maps/Stone");
        wood->SetNormalMapTextureClip(static_cast<GFXTextureClip*>(AddResource(ResourceType::TextureClip, "Flames")));
        AddResource(ResourceType::RenderMap, "Mirror");
        AddResource(ResourceType::Movie, "Intro");
        AddResource(ResourceType::PixelMap, "Canvas");
        sound = AddResource(ResourceType::Sound, "Hum");
        skeleton = static_cast<GFXSkeleton*>(AddResource(ResourceType::Skeleton, "Body"));
        ASSERT_NE(skeleton, nullptr);
        const Vector3 one(1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(skeleton->AddJoint(String("Root"), Vector3(), Quaternion(), one));
        ASSERT_TRUE(skeleton->AddJoint(String("Spine"), Vector3(0.0f, 1.0f, 0.0f), Quaternion(), one,
                                       Crc32::ComputeString("Root", 0)));
        ASSERT_TRUE(skeleton->AddJoint(String("Head"), Vector3(0.0f, 1.0f, 0.0f), Quaternion(), one,
                                       Crc32::ComputeString("Spine", 0)));
        MakeObjects();
    }
    void TearDown() override
    {
        DropObjects();
        for (Resource* resource : resources)
            resource->Release();
        resources.clear();
        NativeAPIGameTest::TearDown();
    }

    // Fresh objects: s's mesh has three subsets, the first drawn with the material Wood (whose
    // effect map 0 is the movie Clip); k and f share a skeleton of Root, Spine (child of Root)
    // and Head (child of Spine), named Body. s also has a polyline through (0, 0, 0), (1, 0, 0) and
    // (1, 1, 0).
    void MakeObjects()
    {
        ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
        auto* crate = static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh));
        ASSERT_NE(crate, nullptr);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(crate->AddSubset(), nullptr);
        shaped = ObjectHandout::Keep("shaped", objects->CreateObject(ObjectType::kShape, 0));
        ASSERT_TRUE(ShapeOf(shaped).CreateMeshInstance(crate));
        crate->Release();
        Instance().SetSubsetMaterial(0, wood);
        GFXCurve* path = ShapeOf(shaped).AddCurve();
        ASSERT_NE(path, nullptr);
        for (const Vector3& point : {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f)})
            path->AddPoint(point);

        auto* body = static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh));
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->AddSubset(), nullptr);
        body->SetSkeleton(skeleton);
        skinned = ObjectHandout::Keep("skinned", objects->CreateObject(ObjectType::kShape, 0));
        follower = ObjectHandout::Keep("follower", objects->CreateObject(ObjectType::kShape, 0));
        ASSERT_TRUE(ShapeOf(skinned).CreateMeshInstance(body));
        ASSERT_TRUE(ShapeOf(follower).CreateMeshInstance(body));
        body->Release();
        ASSERT_NE(Skinning(skinned), nullptr);
        ObjectHandout::Keep("bare", objects->CreateObject(ObjectType::kShape, 0));
        ObjectHandout::Keep("plain", objects->CreateObject(0, 0));
    }
    void DropObjects()
    {
        ObjectHandout::ReleaseAll();
        shaped = skinned = follower = nullptr;
    }
    void RemakeObjects()
    {
        DropObjects();
        MakeObjects();
    }

    static ObjectShapeAttributes& ShapeOf(Object* object)
    {
        return *static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    }
    GFXMeshInstance& Instance() const { return *ShapeOf(shaped).GetMeshInstance(); }
    static GFXSkinningData* Skinning(Object* object) { return ShapeOf(object).GetMeshInstance()->GetSkinningData(); }

    // Lua code after the prologue, in one outermost call; the global out as text.
    std::string RunWith(const std::string& code)
    {
        return Run(std::string(kShapePrologue) + code, shapesInstance);
    }
    // The described results of one expression.
    std::string Describe(const std::string& expression) { return RunWith("return native.describe(" + expression + ")"); }

    // A named resource that scripts can fetch, left unnamed in described results.
    Resource* AddResource(u32 type, const char* name)
    {
        return CameraAPITestsSupport::AddNamedResource(factory, resources, type, name, false);
    }

    Object* shaped = nullptr;
    Object* skinned = nullptr;
    Object* follower = nullptr;
    GFXMaterial* wood = nullptr;
    GFXSkeleton* skeleton = nullptr;
    MOVMovie* clip = nullptr;
    Resource* sound = nullptr;
    ResourceFactory* factory = nullptr;
    std::vector<Resource*> resources;
    ObjectHandout handout;
    std::unique_ptr<ModelMaker> shapes;
    AIInstance* shapesInstance = nullptr;

};

} // namespace ShapeAPITestsSupport
