#pragma once

// A fixture game with a scene to script against: a light of each type, an object with three
// sensors, a group with two children, a plain object, and a navigating object on a graph of
// nine nodes in two areas. A model mentions every function of the world packages, and the
// plug-in package "fixture" hands out handles to the scene and its objects by name, so that one
// Lua expression runs as a script call and, through the caller plug-in, as a native call.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

#include <map>
#include <string>
#include <vector>

namespace WorldAPITestsSupport {

using namespace NativeAPITestsSupport;

// The plug-in package "fixture": object(name) and scene() give new handles.
class FixtureHandles final : public OnePackagePlugin {
public:
    const char* GetName() const override { return "fixture"; }
    u32 GetFunctionCount() const override { return 2; }
    const K7ZX::AIFunction* GetFunctionAt(u32 index) const override { return index < 2 ? &functions[index] : nullptr; }

    static std::map<std::string, Object*>& Objects()
    {
        static std::map<std::string, Object*> objects;
        return objects;
    }
    static Scene*& CurrentScene()
    {
        static Scene* scene = nullptr;
        return scene;
    }

private:
    static u32 GetObject(u32 count, const Record* arguments, Record* results)
    {
        const char* name = count > 0 ? arguments[0].ToString() : nullptr;
        auto found = name != nullptr ? Objects().find(name) : Objects().end();
        if (found == Objects().end())
            results[0].SetNil();
        else
            Record::SetHandle(results[0], AIRuntime::kHandleObject, found->second);
        return 1;
    }
    static u32 GetScene(u32, const Record*, Record* results)
    {
        Record::SetHandle(results[0], AIRuntime::kHandleScene, CurrentScene());
        return 1;
    }

    const K7ZX::AIFunction functions[2] = {{"object", &GetObject}, {"scene", &GetScene}};
};

// The packages the fixture model mentions, so that the runtime publishes every row of them.
inline std::vector<const ScriptAPIPackage*> WorldPackages()
{
    return {&AIScriptAPI_Collider::GetInstance(), &AIScriptAPI_Debug::GetInstance(), &AIScriptAPI_Group::GetInstance(),
            &AIScriptAPI_Light::GetInstance(),    &AIScriptAPI_Navigation::GetInstance(),
            &AIScriptAPI_Sensor::GetInstance()};
}

inline std::string MentionWorldPackages()
{
    return "function World.mention() return {math.resetRandomSeed, " + PackageNames(WorldPackages(), false) +
           "} end";
}

class WorldAPIGameTest : public NativeAPIGameTest {
protected:
    // The graph: area A, a 3 x 2 grid two units apart at z 0 and 2 (nodes of x 0, 2, 4), and
    // area B, a row of three at z 40.
    static constexpr f32 kCell = 2.0f;

    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        ASSERT_TRUE(runtime->AddPlugin(&fixture));
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        FixtureHandles::CurrentScene() = scene;
        KnownObjects()[scene] = "scene";
        BuildGraph();

        ObjectLightAttributes* point = Light(Make("point", ObjectType::kLight));
        point->type = ObjectLightAttributes::kTypePoint;
        Make("directional", ObjectType::kLight);
        Object* sensors = Make("sensors", ObjectType::kSensor);
        auto* list = static_cast<ObjectSensorAttributes*>(sensors->GetAttributes(ObjectType::kSensor));
        for (u32 i = 0; i < 3; ++i) {
            u32 index = 0;
            list->AddSensor(index);
        }
        list->SetSensorShapeTypeAt(1, ObjectSensorAttributes::kShapeBox);
        list->SetSensorBoxAt(1, Box{Vector3(-1, -1, -1), Vector3(1, 1, 1)});
        list->SetSensorIDAt(2, 7);
        Make("plain", 0);
        Object* group = Make("group", ObjectType::kGroup);
        auto* children = static_cast<ObjectGroupAttributes*>(group->GetAttributes(ObjectType::kGroup));
        for (const char* name : {"first", "second"}) {
            Object* child = Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, 0);
            children->AddChild(child, false, -1);
            child->Release();
            FixtureHandles::Objects()[name] = child;
            KnownObjects()[child] = name;
        }
        Object* walker = Make("walker", 0);
        ASSERT_TRUE(walker->CreateNAVController());
        Nav("walker")->SetCurrentNode(static_cast<i32>(NodeAt(0, 0)));

        ASSERT_NO_FATAL_FAILURE(AddRunModel(world, worldInstance, "World", MentionWorldPackages()));
        RunHere("return nil"); // the model registers on its first call
    }
    void TearDown() override
    {
        FixtureHandles::Objects().clear();
        FixtureHandles::CurrentScene() = nullptr;
        if (scene != nullptr)
            scene->Release();
        scene = nullptr;
        NativeAPIGameTest::TearDown();
    }

    Object* Make(const char* name, u32 kinds)
    {
        Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kinds, 0);
        EXPECT_TRUE(scene->AddObject(object, true));
        object->Release(); // the scene holds it
        FixtureHandles::Objects()[name] = object;
        KnownObjects()[object] = name;
        return object;
    }
    static Object* Get(const char* name) { return FixtureHandles::Objects().at(name); }
    static ObjectLightAttributes* Light(Object* object)
    {
        return static_cast<ObjectLightAttributes*>(object->GetAttributes(ObjectType::kLight));
    }
    static NAVController* Nav(const char* name)
    {
        return static_cast<NAVController*>(Get(name)->GetController(ObjectControllerType::kIndexNavigation));
    }
    SceneNavigationManager& Graph() { return *scene->GetNavigationManager(); }

    void BuildGraph()
    {
        SceneNavigationManager& graph = Graph();
        graph.SetCellSize(kCell);
        graph.SetMinimumClusterSize(1);
        for (f32 x : {0.0f, 2.0f, 4.0f}) {
            graph.AddNode(Vector3(x, 0, 0), 0);
            graph.AddNode(Vector3(x, 0, 2), 0);
            graph.AddNode(Vector3(x, 0, 40), 0);
        }
        graph.RebuildMesh();
    }
    // The node at a grid point, kInvalidIndex when there is none.
    u32 NodeAt(f32 x, f32 z)
    {
        for (u32 i = 0; i < Graph().GetNodeCount(); ++i)
            if (Graph().GetNode(i).position.x == x && Graph().GetNode(i).position.z == z)
                return i;
        return kInvalidIndex;
    }

    // Runs Lua code in the world model's handler; the global out as text. o(name) and s() are
    // the fixture's handles.
    std::string RunHere(const std::string& code)
    {
        return RunIn(worldInstance, "local o, s = fixture.object, fixture.scene ", code);
    }
    // The described results of a call.
    std::string Call(const std::string& call) { return RunHere("return native.describe(" + call + ")"); }

    FixtureHandles fixture;
    Scene* scene = nullptr;
    std::unique_ptr<ModelMaker> world;
    AIInstance* worldInstance = nullptr;
};

} // namespace WorldAPITestsSupport
