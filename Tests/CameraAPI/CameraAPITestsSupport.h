#pragma once

// The fixture game of the camera, projector and animation package tests: beside the probe and
// the native caller, a plug-in package "fixture" hands scripts handles to named scene objects
// (a camera, a projector, an object with an animation controller and bank, a plain object),
// and a render target without a window gives the device a size to project for.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/HighLevel/Animation/AnimTrack.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <map>
#include <string>
#include <vector>

namespace CameraAPITestsSupport {

using namespace NativeAPITestsSupport;

// The plug-in package "fixture": object(name) gives a new handle to the scene object of that
// name, nil for a name it does not know.
class ObjectHandout final : public OnePackagePlugin {
public:
    const char* GetName() const override { return "fixture"; }
    u32 GetFunctionCount() const override { return 1; }
    const K7ZX::AIFunction* GetFunctionAt(u32 index) const override { return index == 0 ? &function : nullptr; }

    static std::map<std::string, Object*>& Objects()
    {
        static std::map<std::string, Object*> objects;
        return objects;
    }
    // Hands `object` out under `name` and names it in described results.
    static Object* Keep(const char* name, Object* object)
    {
        EXPECT_NE(object, nullptr) << name;
        Objects()[name] = object;
        KnownObjects()[object] = name;
        return object;
    }
    // Releases every object handed out; none is handed out after.
    static void ReleaseAll()
    {
        for (auto& [name, object] : Objects())
            object->Release();
        Objects().clear();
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

// A named resource that scripts can fetch, kept in `resources`; a `known` one is named in
// described results.
inline Resource* AddNamedResource(ResourceFactory* factory, std::vector<Resource*>& resources, u32 type,
                                  const char* name, bool known = true)
{
    Resource* resource = factory->CreateNamedResource(type, String(name), String());
    EXPECT_NE(resource, nullptr) << name;
    if (resource != nullptr) {
        resources.push_back(resource);
        if (known)
            KnownObjects()[resource] = name;
    }
    return resource;
}

// The objects scripts reach as c (camera), p (projector), a (animated), n (plain) and u (the
// current user, which is no object).
inline const char* const kPrologue =
    "local c, p, a, n = fixture.object('camera'), fixture.object('projector'), fixture.object('animated'), "
    "fixture.object('plain') local u = application.getCurrentUser() ";

// Names every function and constant of the three packages (script-only and deprecated rows
// too), so that the runtime publishes them to the model that runs the tests' code.
inline std::string MentionPackages()
{
    return "function World.mention() return {application.getCurrentUser," +
           PackageNames({&AIScriptAPI_Animation::GetInstance(), &AIScriptAPI_Camera::GetInstance(),
                         &AIScriptAPI_Projector::GetInstance()},
                        true) +
           "} end";
}

class WorldAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        ASSERT_TRUE(runtime->AddPlugin(&handout));
        ASSERT_NO_FATAL_FAILURE(AddRunModel(world, worldInstance, "World", MentionPackages()));
        factory = Kernel::GetInstance()->GetResourceFactory();
        ASSERT_NE(factory, nullptr);
        bank = static_cast<AnimBank*>(factory->CreateTemporaryResource(ResourceType::AnimBank));
        ASSERT_NE(bank, nullptr);
        // Clip 0 "Walk": frames 0 to 10, two channels; clip 3 "Run": frames 4 to 20.
        AnimClip* walk = AddClip(0, "Walk", 0, 10);
        AddTrack(walk, "Hips", AnimTrackType::kTrackTypeRotation, 0);
        AddClip(3, "Run", 4, 20);
        MakeObjects();
    }
    void TearDown() override
    {
        DropObjects();
        StopRenderTarget();
        for (AnimClip* clip : clips)
            clip->Release();
        clips.clear();
        if (bank != nullptr)
            bank->Release();
        for (Resource* resource : resources)
            resource->Release();
        resources.clear();
        NativeAPIGameTest::TearDown();
    }

    // Fresh objects with their creation values.
    void MakeObjects()
    {
        ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
        camera = ObjectHandout::Keep("camera", objects->CreateObject(ObjectType::kCamera, 0));
        projector = ObjectHandout::Keep("projector", objects->CreateObject(ObjectType::kProjector, 0));
        animated = ObjectHandout::Keep("animated", objects->CreateObject(0, 0));
        ObjectHandout::Keep("plain", objects->CreateObject(0, 0));
        ASSERT_TRUE(animated->CreateAnimController());
        controller = static_cast<AnimController*>(animated->GetController(ObjectControllerType::kIndexAnimation));
        // The bank's first clip gives layer 0 its range (0 to 10, cursor 0); the other layers keep
        // their creation values.
        controller->SetAnimBank(bank);
    }
    void DropObjects()
    {
        ObjectHandout::ReleaseAll();
        KnownObjects().clear();
        camera = projector = animated = nullptr;
        controller = nullptr;
    }
    void RemakeObjects()
    {
        DropObjects();
        MakeObjects();
    }

    ObjectCameraAttributes& CameraOf() const
    {
        return *static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    }
    ObjectProjectorAttributes& ProjectorOf() const
    {
        return *static_cast<ObjectProjectorAttributes*>(projector->GetAttributes(ObjectType::kProjector));
    }

    // Lua code after the prologue, in one outermost call; the global out as text.
    std::string RunWith(const std::string& code)
    {
        return Run(std::string(kPrologue) + code, worldInstance);
    }

    // A named resource that scripts can fetch; the fixture keeps it.
    Resource* AddResource(u32 type, const char* name) { return AddNamedResource(factory, resources, type, name); }

    // The device draws on a target of width x height without a window.
    void StartRenderTarget(u16 width, u16 height, i16 rotation)
    {
        GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
        ASSERT_NE(device, nullptr);
        auto* target = CORVANE_NEW(GFXRenderTarget, MemoryCategory::None);
        ASSERT_NE(target, nullptr);
        auto* context = CORVANE_NEW(GFXDeviceContext, MemoryCategory::None);
        context->pDevice = device;
        context->iWidth = width;
        context->iHeight = height;
        target->SetContext(context);
        device->SetCurrentRenderTarget(target);
        target->Release();
        device->SetViewportRotation(rotation);
    }
    void StopRenderTarget()
    {
        if (GFXDevice* device = Kernel::GetInstance()->GetGFXDevice()) {
            device->SetCurrentRenderTarget(nullptr);
            device->SetViewportRotation(0);
        }
    }

    AnimClip* AddClip(u32 index, const char* name, u32 first, u32 last)
    {
        auto* clip = static_cast<AnimClip*>(factory->CreateNamedResource(ResourceType::AnimClip, String(name), String()));
        EXPECT_NE(clip, nullptr);
        clips.push_back(clip);
        AddTrack(clip, "Filler", AnimTrackType::kTrackTypeTranslation, first);
        AddTrack(clip, "Filler", AnimTrackType::kTrackTypeTranslation, last);
        clip->ComputeKeyFrameRange();
        bank->SetClip(index, clip);
        return clip;
    }
    static void AddTrack(AnimClip* clip, const char* name, u32 type, u32 frame)
    {
        const u32 key = Crc32::ComputeString(name, 0);
        clip->AddChannel(key, String(name));
        AnimChannel* channel = clip->FindChannel(key);
        if (channel->AddTrack(type))
            channel->GetTrack(type)->GetCurve().SetKeyType(type == AnimTrackType::kTrackTypeRotation
                                                              ? AnimCurve::kKeyTypeQuaternion
                                                              : AnimCurve::kKeyTypeVector3);
        if (type == AnimTrackType::kTrackTypeRotation)
            channel->GetTrack(type)->GetCurve().AddKey(frame, Quaternion());
        else
            channel->GetTrack(type)->GetCurve().AddKey(frame, Vector3());
    }

    Object* camera = nullptr;
    Object* projector = nullptr;
    Object* animated = nullptr;
    AnimController* controller = nullptr;
    ResourceFactory* factory = nullptr;
    AnimBank* bank = nullptr;
    std::vector<AnimClip*> clips;
    std::vector<Resource*> resources;
    ObjectHandout handout;
    std::unique_ptr<ModelMaker> world;
    AIInstance* worldInstance = nullptr;

};

} // namespace CameraAPITestsSupport
