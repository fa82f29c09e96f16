// Users, objects, tags, runtime objects and events of a scene, as scripts and plug-ins see them.
#include "SceneAPITestsSupport.h"

#include "EngineCore/Kernel/MessageManager.h"

using namespace SceneAPITestsSupport;

namespace {

TEST_F(SceneAPITest, ObjectsTagsAndUsersByIndex)
{
    EXPECT_EQ(Script("getName", ""), "'Arena'");
    EXPECT_EQ(Script("getUserCount", ""), "1");
    EXPECT_EQ(Script("getUserAt", "0"), "h3:user");
    EXPECT_EQ(Script("getUserAt", "1"), "nil");
    EXPECT_EQ(Script("getObjectCount", ""), "4");
    EXPECT_EQ(Script("getObjectAt", "-1"), Script("getObjectAt", "0"));
    EXPECT_EQ(Script("getObjectAt", "4"), "nil");

    // Tags are unique in a scene and listed shorter first.
    EXPECT_EQ(Script("setObjectTag", "scene.getObjectAt(s, 1), 'aa'"), "true");
    EXPECT_EQ(Script("setObjectTag", "scene.getObjectAt(s, 2), 'b'"), "true");
    Lines().clear();
    EXPECT_EQ(Script("setObjectTag", "scene.getObjectAt(s, 0), 'b'"), "false");
    EXPECT_EQ(Lines(), std::vector<std::string>{"Tag 'b' already in use"});
    EXPECT_EQ(Script("getTaggedObjectCount", ""), "2");
    EXPECT_EQ(Script("getTaggedObjectTagAt", "0"), "'b'");
    EXPECT_EQ(Script("getTaggedObjectTagAt", "2"), "''");
    EXPECT_EQ(Script("getTaggedObjectAt", "0"), Script("getObjectAt", "2"));
    EXPECT_EQ(Script("getTaggedObject", "'aa'"), Script("getObjectAt", "1"));
    EXPECT_EQ(Script("getObjectTag", "scene.getObjectAt(s, 2)"), "'b'");
    // The native's older name runs the same function.
    EXPECT_EQ(RunHere("return native.describe(native.call('scene.setRuntimeObjectTag', s, scene.getObjectAt(s, 2), ''))"),
              "true");
    EXPECT_EQ(Script("getObjectTag", "scene.getObjectAt(s, 2)"), "''");
    EXPECT_EQ(Script("setObjectTag", "scene.getObjectAt(s, 2), ''"), "true");
    EXPECT_EQ(Script("getTaggedObjectCount", ""), "1");

    // An object of another scene is not this scene's to tag.
    Scene* other = game->CreateScene(String("Other"), 0, String());
    Object* stranger = factory->CreateObject(0, 0);
    other->AddObject(stranger);
    stranger->Release();
    Record arguments[3];
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleScene, scene, false));
    arguments[1].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, stranger, false));
    arguments[2].SetString("x");
    Record result;
    ASSERT_EQ(NativeCaller::Lookup("scene.setObjectTag")(3, arguments, &result), 1u);
    EXPECT_EQ(Describe(result), "false");
    EXPECT_EQ(other->GetTagCount(), 0u);
}

TEST_F(SceneAPITest, HandlesResolveOnlyToTheirKinds)
{
    // A user handle where the scene goes, or a scene handle where an object goes, names nothing.
    EXPECT_EQ(RunHere("return native.describe(scene.getName(application.getCurrentUser()))"), "''");
    EXPECT_EQ(RunHere("return native.describe(native.call('scene.getObjectCount', application.getCurrentUser()))"), "0");
    EXPECT_EQ(Script("setObjectTag", "s, 'self'"), "false");
    EXPECT_EQ(Native("getObjectTag", "s"), "''");
}

TEST_F(SceneAPITest, RuntimeObjectsLiveUntilTheEndOfTheFrame)
{
    KnownObjects().clear();
    // Without a model: an empty visible object in the scene under a runtime ID.
    EXPECT_EQ(RunHere("local o = scene.createRuntimeObject(s, nil) out = o and object ~= nil return tostring(o ~= nil)"),
              "true");
    ASSERT_EQ(scene->GetObjectCount(), 5u);
    Object* created = scene->GetObjectAt(4);
    EXPECT_LT(static_cast<i32>(created->GetID()), 0);
    EXPECT_TRUE(created->HasFlags(Object::kFlagVisible));
    EXPECT_EQ(created->GetScene(), scene);

    // A model that cannot be loaded gives nil and adds nothing.
    EXPECT_EQ(Script("createRuntimeObject", "'Nowhere/Crate'"), "nil");
    EXPECT_EQ(Native("createRuntimeObject", "'Crate'"), "nil");
    EXPECT_EQ(scene->GetObjectCount(), 5u);

    // Destroyed at the end of the frame: until then it answers.
    RunHere("scene.destroyRuntimeObject(s, scene.getObjectAt(s, 4)) return nil");
    EXPECT_EQ(scene->GetObjectCount(), 5u);
    EXPECT_EQ(Script("getObjectCount", ""), "5");
    game->Update();
    EXPECT_EQ(scene->GetObjectCount(), 4u);

    // An object of the scene file is not a runtime object: nothing happens.
    RunHere("scene.destroyRuntimeObject(s, scene.getObjectAt(s, 0)) return nil");
    game->Update();
    EXPECT_EQ(scene->GetObjectCount(), 4u);
}

// The model's folder completes a bare name; with no running model (a plug-in's own event) the
// name is used as it is.
TEST_F(SceneAPITest, ModelNamesCompleteFromTheRunningModelOnly)
{
    ModelMaker vehicle("Vehicles/Car");
    vehicle.Handler("onRun", "function Car.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
    vehicle.Function("mention", "function Car.mention() return {application.getCurrentUserScene, scene.createRuntimeObject} end");
    AIInstance* car = user->GetAIController().AddAIModel(vehicle.Get());
    ASSERT_NE(car, nullptr);
    Lines().clear();
    Messages().clear();
    AIVariable argument;
    argument.SetStringValue(String("out = scene.createRuntimeObject(application.getCurrentUserScene(), 'Wheel')"));
    car->CallHandler("onRun", 1, &argument);
    argument.SetStringValue(String("out = scene.createRuntimeObject(application.getCurrentUserScene(), 'Props/Wheel')"));
    car->CallHandler("onRun", 1, &argument);

    ASSERT_EQ(AIInstance::GetRunningInstance(), nullptr);
    K7ZX::NativeAPIFunction create = NativeCaller::Lookup("scene.createRuntimeObject");
    ASSERT_NE(create, nullptr);
    Record arguments[2];
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleScene, scene, false));
    arguments[1].SetString("Wheel");
    Record result;
    EXPECT_EQ(create(2, arguments, &result), 1u);
    EXPECT_EQ(result.type, Record::kTypeNil);
    std::vector<std::string> asked;
    for (const std::string& line : Lines())
        if (line.find("Wheel") != std::string::npos)
            asked.push_back(line);
    for (const std::string& line : Messages())
        if (line.find("Wheel") != std::string::npos)
            asked.push_back(line);
    ASSERT_EQ(asked.size(), 3u) << ::testing::PrintToString(asked);
    EXPECT_NE(asked[0].find("Vehicles/Wheel"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("Props/Wheel"), std::string::npos) << asked[1];
    EXPECT_EQ(asked[2].find("/"), std::string::npos) << asked[2];
}

class SceneEvents : public SceneAPITest {
protected:
    void SetUp() override
    {
        SceneAPITest::SetUp();
        // Two models on the lower box, one on the upper: only Crate handles onPing.
        crate.Handler("onPing", "function Crate.onPing(a, b, c) pings = (pings or '') .. 'crate:' .. tostring(a) .. "
                                "',' .. tostring(b) .. ',' .. tostring(c) .. ';' end",
                      AIHandler::kFlagCustom);
        crate.Function("mention", MentionScenePackage());
        mute.Handler("onOther", "function Mute.onOther() end", AIHandler::kFlagCustom);
        for (Object* object : {lower, upper}) {
            ASSERT_TRUE(object->CreateAIController());
            auto* controller = static_cast<AIController*>(object->GetController(ObjectControllerType::kIndexAI));
            ASSERT_NE(controller->AddAIModel(crate.Get()), nullptr);
            if (object == lower) {
                ASSERT_NE(controller->AddAIModel(mute.Get()), nullptr);
            }
        }
    }

    // Queues with the code, then delivers; the pings the handlers saw.
    std::string Deliver(const std::string& code)
    {
        RunHere("pings = nil " + code + " return nil");
        game->GetMessageManager()->FlushMessages();
        return Global("pings");
    }

    ModelMaker crate{"Crate"};
    ModelMaker mute{"Mute"};
};

TEST_F(SceneEvents, ToAllObjectsByModelOrByHandler)
{
    EXPECT_EQ(Deliver("scene.sendEventToAllObjects(s, '*', 'onPing', 1, 'two', true)"),
              "crate:1,two,true;crate:1,two,true;");
    // A named model queues for every instance of it; "**" and "" are names, not the wildcard.
    EXPECT_EQ(Deliver("scene.sendEventToAllObjects(s, 'Crate', 'onPing', nil)"), "crate:nil,nil,nil;crate:nil,nil,nil;");
    EXPECT_EQ(Deliver("scene.sendEventToAllObjects(s, '**', 'onPing')"), "nil");
    EXPECT_EQ(Deliver("native.call('scene.sendEventToAllObjects', s, '*', 'onPing', 2)"), "crate:2,nil,nil;crate:2,nil,nil;");
    // A scene handle as an argument is left out with a warning, the others keep their order.
    Lines().clear();
    EXPECT_EQ(Deliver("scene.sendEventToAllObjects(s, 'Crate', 'onPing', s, 3)"), "crate:3,nil,nil;crate:3,nil,nil;");
    EXPECT_EQ(Lines(), std::vector<std::string>(2, "Unsupported handle argument type : only use object handles"));
}

TEST_F(SceneEvents, ToAllUsersPresent)
{
    EXPECT_EQ(Deliver("scene.sendEventToAllUsers(s, 'Holder', 'onPing', 5)"), "user:5;");
    EXPECT_EQ(Deliver("native.call('scene.sendEventToAllUsers', s, 'Some/Folder/Holder', 'onPing', 6)"), "user:6;");
    // A model name that is neither text nor a number still queues, with no model name: no
    // handler runs and nothing fails.
    EXPECT_EQ(Deliver("scene.sendEventToAllUsers(s, true, 'onPing', 7)"), "nil");
    EXPECT_EQ(Deliver("native.call('scene.sendEventToAllUsers', s, {}, 'onPing', 7)"), "nil");
    EXPECT_EQ(Deliver("scene.sendEventToAllObjects(s, false, 'onPing', 7)"), "nil");
    user->SetScene(nullptr);
    EXPECT_EQ(Deliver("scene.sendEventToAllUsers(s, 'Holder', 'onPing', 8)"), "nil");
}

} // namespace
