#pragma once

// A scene for the object package: a parent chain A > B > C, a group G with two members, a
// scaled and turned object T, a loose object D that carries the Recorder model (its handlers
// record their arguments and return values), all tagged by their letters in the current
// user's scene. Lua code runs in the Holder model, where O('A') gives a handle to A.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/MessageManager.h"

#include <map>
#include <string>
#include <vector>

namespace ObjectAPITestsSupport {

using namespace NativeAPITestsSupport;

// Names every object function and constant (and the two the tests need to find objects), so that the
// runtime publishes them to a model.
inline std::string MentionObjectPackage(const char* model)
{
    std::string source = std::string("function ") + model + ".mention() return {";
    const ScriptAPIPackage& package = AIScriptAPI_Object::GetInstance();
    for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
        for (u32 i = 0; i < package.GetFunctionCount(group); ++i)
            source += std::string("object.") + package.GetFunctionAt(group, i)->name + ",";
    for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
        for (u32 i = 0; i < package.GetConstantCount(group); ++i)
            source += std::string("object.") + package.GetConstantAt(group, i)->name + ",";
    return source + "application.getCurrentUserSceneTaggedObject,application.setCurrentUserScene,application.getCurrentUser,math.floor} end";
}

class ObjectTest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddRunModel(holder, holderInstance, "Holder", MentionObjectPackage("Holder")));

        recorder = std::make_unique<ModelMaker>("Folder/Recorder");
        recorder->Handler("onPing", R"(function Recorder.onPing(...)
            local s = ''
            for i = 1, arg.n do
                local v = arg[i]
                if type(v) == 'userdata' then v = 'obj:' .. object.getHashCode(v) else v = tostring(v) end
                s = s .. v .. ';'
            end
            seen = (seen or '') .. '[' .. s .. ']'
            return 'pong', arg.n, true
        end)", AIHandler::kFlagCustom);
        recorder->Handler("onRemoveSelf", "function Recorder.onRemoveSelf(o) object.removeAIModel(o, 'Recorder') end",
                          AIHandler::kFlagCustom);
        recorder->Function("mention", MentionObjectPackage("Recorder"));
        AIVariable number, text, flag, thing;
        number.SetNumberValue(5.0f);
        text.SetStringValue(String("a"));
        flag.SetBooleanValue(false);
        thing.SetType(AIVariable::kTypeObject);
        recorder->Variable("count", number).Variable("label", text).Variable("flag", flag).Variable("target", thing);
        recorder->State("Idle", "", "", "").InitialState("Idle");

        std::filesystem::create_directories(folder + "Scenes");
        scene = game->CreateScene(String("Arena"), 0, String());
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->Save(String()));
        RunHere("application.setCurrentUserScene('Arena')");
        for (const char* tag : {"A", "B", "C", "G", "G1", "G2", "T", "D"})
            Make(tag);
        Parent("B", "A");
        Parent("C", "B");
        Parent("G1", "G");
        Parent("G2", "G");
        objects["T"]->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
        Quaternion turn;
        turn.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 0.5f);
        objects["T"]->GetTransform().SetRotation(turn, kParentSpace);
        Object* d = objects["D"];
        ASSERT_TRUE(d->CreateAIController());
        recorderInstance = static_cast<AIController*>(d->GetController(0))->AddAIModel(recorder->Get());
        ASSERT_NE(recorderInstance, nullptr);
        RunHere("return nil"); // the holder registers on its first call
    }
    void TearDown() override
    {
        for (auto& [tag, object] : objects)
            object->Release();
        objects.clear();
        NativeAPIGameTest::TearDown();
    }

    void Make(const char* tag)
    {
        Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(ObjectType::kDummy, 0);
        ASSERT_TRUE(scene->AddObject(object));
        scene->SetObjectTag(tag, object->GetID());
        objects[tag] = object;
        KnownObjects()[object] = tag;
    }

    void Parent(const char* child, const char* parent)
    {
        Object* group = objects[parent];
        if (!group->HasKinds(ObjectType::kGroup)) {
            ASSERT_TRUE(group->CreateAttributes(ObjectType::kGroup, true));
        }
        ASSERT_TRUE(static_cast<ObjectGroupAttributes*>(group->GetAttributes(ObjectType::kGroup))
                        ->AddChild(objects[child], false, -1));
    }

    // Runs code in the holder; O(tag) names an object of the scene. The global out as text.
    std::string RunHere(const std::string& code)
    {
        return RunIn(holderInstance, "local function O(t) return application.getCurrentUserSceneTaggedObject(t) end ",
                     code);
    }

    // The described results of a script call and of the same call through the native table.
    std::string Script(const std::string& call, const std::string& arguments)
    {
        return RunHere("return native.describe(object." + call + "(" + arguments + "))");
    }
    std::string Native(const std::string& call, const std::string& arguments)
    {
        return RunHere("return native.describe(native.call('object." + call + "'" +
                       (arguments.empty() ? "" : ", " + arguments) + "))");
    }

    std::unique_ptr<ModelMaker> holder;
    std::unique_ptr<ModelMaker> recorder;
    AIInstance* holderInstance = nullptr;
    AIInstance* recorderInstance = nullptr;
    Scene* scene = nullptr;
    std::map<std::string, Object*> objects;
};

} // namespace ObjectAPITestsSupport
