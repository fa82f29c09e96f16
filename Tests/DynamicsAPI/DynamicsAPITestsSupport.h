#pragma once

// The native API fixture game with a scene that simulates: objects the scripts reach through
// the "fixture" plug-in (fixture.object(n) hands out a new object handle, fixture.user(n) a
// handle of the user kind to the same object), an object with the sfx attribute carrying two
// emitters and a trail, and frames stepped between the handler calls.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace DynamicsAPITestsSupport {

using namespace NativeAPITestsSupport;

// Hands out handles to the fixture's objects from inside a handler.
class FixtureObjects final : public OnePackagePlugin {
public:
    static std::vector<Object*>& Objects()
    {
        static std::vector<Object*> objects;
        return objects;
    }

    K7ZX::AIEngineAPI* GetAIEngineAPI() override { return &table; }
    const char* GetName() const override { return "fixture"; }
    u32 GetFunctionCount() const override { return 2; }
    const K7ZX::AIFunction* GetFunctionAt(u32 index) const override { return index < 2 ? &functions[index] : nullptr; }

private:
    static u32 Hand(u32 kind, const Record* arguments, Record* results)
    {
        const u32 index = static_cast<u32>(arguments[0].value.number);
        Record::SetHandle(results[0], kind, index < Objects().size() ? Objects()[index] : nullptr);
        return 1;
    }
    static u32 ObjectHandle(u32, const Record* arguments, Record* results)
    {
        return Hand(AIRuntime::kHandleObject, arguments, results);
    }
    static u32 UserHandle(u32, const Record* arguments, Record* results)
    {
        return Hand(AIRuntime::kHandleUser, arguments, results);
    }

    static inline AINativeAPI table;
    const K7ZX::AIFunction functions[2] = {{"object", &ObjectHandle}, {"user", &UserHandle}};
};

class DynamicsAPITest : public NativeAPIGameTest {
protected:
    // Fixture objects by index.
    enum : u32 { kBody = 0, kOther = 1, kEffects = 2, kPlain = 3 };

    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        GFXParticleSystem::ParticlesEnabled = 1;
        ASSERT_TRUE(runtime->AddPlugin(&fixture));
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        world = scene->GetDynamicsManager();
        MakeObjects();
        ASSERT_NO_FATAL_FAILURE(AddRunModel(holder, holderInstance, "Holder", MentionPackages()));
    }

    // Names every function of the two packages, so that the runtime publishes them to the holder.
    static std::string MentionPackages()
    {
        std::string source = "function Holder.mention() return {";
        for (const ScriptAPIPackage* package : {static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Dynamics::GetInstance()),
                                                static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Sfx::GetInstance())})
            for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
                for (u32 i = 0; i < package->GetFunctionCount(group); ++i)
                    source += std::string(package->GetScriptName()) + "." + package->GetFunctionAt(group, i)->name + ",";
        return source + "} end";
    }
    void TearDown() override
    {
        DropObjects();
        scene->Release();
        NativeAPIGameTest::TearDown();
    }

    // body at the origin, other at (2, 0, 0), effects (sfx: two emitters, one trail) at
    // (10, 0, 0), plain at (0, 5, 0); none has a dynamics controller yet.
    void MakeObjects()
    {
        NewObject(0, {0, 0, 0}, "body");
        NewObject(0, {2, 0, 0}, "other");
        Object* effects = NewObject(ObjectType::kSfx, {10, 0, 0}, "effects");
        NewObject(0, {0, 5, 0}, "plain");
        auto* sfx = static_cast<ObjectSfxAttributes*>(effects->GetAttributes(ObjectType::kSfx));
        for (u32 i = 0; i < 2; ++i) {
            GFXParticleSystem* system = QuietSystem();
            sfx->CreateParticleSystemInstance(system);
            system->Release();
        }
        auto* trail = static_cast<GFXPolygonTrail*>(GFXPolygonTrail::Create());
        trail->iMaxPoints = 32;
        trail->fPointInterval = 0.1f;
        trail->fPointLife = 10.0f;
        trail->iFlags = GFXPolygonTrail::AutoStart;
        sfx->CreatePolygonTrailInstance(trail);
        trail->Release();
    }
    void DropObjects()
    {
        for (Object* object : FixtureObjects::Objects()) {
            object->SetScene(nullptr);
            object->Release();
        }
        FixtureObjects::Objects().clear();
    }
    // Fresh objects, as each side of a twin comparison needs.
    void ResetObjects()
    {
        DropObjects();
        MakeObjects();
    }

    Object* NewObject(u32 kinds, const Vector3& at, const char* name)
    {
        Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kinds, 0);
        object->GetTransform().SetTranslation(at, kParentSpace);
        object->Update(true);
        object->SetScene(scene);
        FixtureObjects::Objects().push_back(object);
        KnownObjects()[object] = name;
        return object;
    }

    // A system whose steps run on the main thread and that emits its burst of 128 particles at once.
    static GFXParticleSystem* QuietSystem()
    {
        auto* system = static_cast<GFXParticleSystem*>(GFXParticleSystem::Create());
        GFXParticleSystem::Settings& s = system->settings;
        s.iFlags = GFXParticleSystem::AutoStart | GFXParticleSystem::MainThreadSimulation;
        s.iInitialCount = 255;
        s.iEmissionRate = 0;
        s.fStartDelay = -0.0f;
        s.iSpeedVariance = s.iLifeTimeVariance = s.iWeightVariance = s.iSizeVariance = 0;
        s.iRotationSpeedVariance = s.iCustomForceVariance = 0;
        s.iSpeed = 0;
        s.iLifeTime = 255;
        return system;
    }

    Object* At(u32 index) const { return FixtureObjects::Objects()[index]; }
    static DYNController* Body(const Object* object)
    {
        return static_cast<DYNController*>(object->GetController(ObjectControllerType::kIndexDynamics));
    }
    ObjectSfxAttributes* Effects() const
    {
        return static_cast<ObjectSfxAttributes*>(At(kEffects)->GetAttributes(ObjectType::kSfx));
    }

    // One scene frame: the physics world, then the objects' own updates.
    void Frame(f32 dt = 1.0f / 60.0f)
    {
        world->Update(dt);
        for (Object* object : FixtureObjects::Objects())
            object->Update(false);
    }

    // Lua code run in one handler call with the fixture's objects bound as locals b, o, fx and p.
    std::string Script(const std::string& code)
    {
        return RunIn(holderInstance,
                     "local b, o, fx, p = fixture.object(0), fixture.object(1), fixture.object(2), fixture.object(3) ",
                     code);
    }

    FixtureObjects fixture;
    std::unique_ptr<ModelMaker> holder;
    AIInstance* holderInstance = nullptr;
    Scene* scene = nullptr;
    SceneDynamicsManager* world = nullptr;
};

} // namespace DynamicsAPITestsSupport
