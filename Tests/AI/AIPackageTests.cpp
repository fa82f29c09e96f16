/*
 * Runs small Lua models against a live game and checks what their calls on variables, events,
 * states and owners leave behind. A test builds a model with ModelMaker, adds it to a controller,
 * calls a handler and reads the outcome mainly from Lua globals or from the instance. Variable
 * access takes effect within the call, while events and state changes wait for game->Update(), so
 * those tests look once before it and once after it.
 */
#include "AIRuntimeTestsSupport.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/MessageManager.h"

using namespace Corvane::EngineCore;
using namespace AIRuntimeTestsSupport;

namespace {

class AIPackageTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The base SetUp has to run first, because the player is created through the game member.
        user = game->CreatePlayer(3);
    }

    GamePlayer* user = nullptr;
};

TEST_F(AIPackageTest, SetGetWritesOnlyValuesThatSuitTheVariable)
{
    AIVariable number;
    number.SetNumberValue(2.0f);
    AIVariable text;
    text.SetStringValue(String("a"));
    AIVariable flag;
    flag.SetBooleanValue(true);
    ModelMaker robot("Robot");
    robot.Variable("n", number).Variable("s", text).Variable("b", flag);
    // The handler compiles the string it is given, runs it and stores the printed result in a
    // global, so one model can serve every row of the table below.
    robot.Handler("onSet", "function Robot.onSet(code) result = tostring(loadstring(code)()) end", AIHandler::kFlagCustom);
    AIInstance* instance = user->GetAIController().AddAIModel(robot.Get());

    // The rows share one instance and depend on their order. After '7' is converted and stored,
    // the next two rows expect 7 again, because a boolean or two values at once must leave the
    // variable as it was.
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return Robot.n()", "2"},
        {"return Robot.n('7')", "7"},
        {"return Robot.n(true)", "7"},
        {"return ai.setget('n', 1, 2)", "7"},
        {"return Robot.s(5)", "5"},
        {"return Robot.s({})", "5"},
        {"return Robot.b(nil)", "true"},
        {"return Robot.b(false)", "false"},
        {"return Robot.missing", "nil"},
        {"return ai.setget('missing', 1)", "nil"},
    };
    for (const Case& c : cases) {
        AIVariable code;
        code.SetStringValue(String(c.code));
        ASSERT_EQ(instance->CallHandler("onSet", 1, &code), 0u) << c.code;
        EXPECT_EQ(Global("result"), c.expected) << c.code;
    }
    // The native side must hold the converted number, not the string '7' that the script passed.
    EXPECT_EQ(instance->FindMember("n")->GetNumberValue(), 7.0f);
}

TEST_F(AIPackageTest, TableVariableCopiesTheSourceTable)
{
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    AIVariable other;
    other.SetType(AIVariable::kTypeTable);
    AIVariable element;
    element.SetNumberValue(4.0f);
    other.GetTableValue()->Add(element);
    ModelMaker robot("Robot");
    robot.Variable("mine", table).Variable("theirs", other);
    robot.Handler("onCopy", "function Robot.onCopy() Robot.mine(Robot.theirs()) end", AIHandler::kFlagCustom);
    AIInstance* instance = user->GetAIController().AddAIModel(robot.Get());
    EXPECT_EQ(instance->CallHandler("onCopy", 0, nullptr), 0u);
    AIVariable::Table* mine = instance->FindMember("mine")->GetTableValue();
    // One element must have arrived, and changing the source to 9 must still leave 4 here, which
    // proves that the two variables do not share a table.
    ASSERT_EQ(mine->GetCount(), 1u);
    (*instance->FindMember("theirs")->GetTableValue())[0].SetNumberValue(9.0f);
    EXPECT_EQ((*mine)[0].GetNumberValue(), 4.0f);
}

TEST_F(AIPackageTest, UserModelReceivesEventsOfEveryKindThroughTheMessageQueue)
{
    Object target;
    // The top bit is set, so this ID would turn negative as a signed 32-bit integer, and a float
    // would round it to 0x80000000. The object reaches onHit only if the ID is carried exactly.
    target.SetID(0x80000005u);
    game->RegisterObject(&target);
    ModelMaker robot("Robot");
    robot.Handler("onStart",
                  "function Robot.onStart(o) this.sendEvent('onHit', 1.5, 'two', true, o, nil, {}, this.getUser()) end",
                  AIHandler::kFlagCustom);
    robot.Handler("onHit",
                  "function Robot.onHit(n, s, b, o, z, u)\n"
                  "  trace = type(n)..n..','..type(s)..s..','..type(b)..tostring(b)..','..type(o)..','..type(z)..','..type(u)\n"
                  "end\n",
                  AIHandler::kFlagCustom);
    AIInstance* instance = user->GetAIController().AddAIModel(robot.Get());
    AIVariable argument;
    argument.SetObjectValue(0, 0x80000005u);
    EXPECT_EQ(instance->CallHandler("onStart", 1, &argument), 0u);
    // sendEvent only queues the event, so onHit has not run when onStart returns.
    EXPECT_EQ(Global("trace"), "nil");
    // The table is dropped and the user handle, not an object, arrives as nil.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Unsupported argument : please contact support (because it should be)",
                                                  "Unsupported handle argument type : only use object handles"}));
    game->Update();
    EXPECT_EQ(Global("trace"), "number1.5,stringtwo,booleantrue,userdata,nil,nil");
    // The target lives on this function's stack, so the game has to let go of it before the
    // function returns.
    game->UnregisterObject(&target);
}

TEST_F(AIPackageTest, StateChangesAreQueuedForTheOwner)
{
    ModelMaker robot("Robot");
    robot.State("run", "function Robot.run_onEnter() trace = 'run' end", "", "");
    robot.Handler("onGo", "function Robot.onGo() Robot.run() end", AIHandler::kFlagCustom);
    AIInstance* instance = user->GetAIController().AddAIModel(robot.Get());
    EXPECT_EQ(instance->CallHandler("onGo", 0, nullptr), 0u);
    // Robot.run() asks for the change without making it, so the instance is still in no state
    // until the queue is handled.
    EXPECT_EQ(instance->GetCurrentState(), AIInstance::kNoState);
    game->Update();
    EXPECT_EQ(Global("trace"), "run");
    // States are identified by index, and run is the only one, hence 0.
    EXPECT_EQ(instance->GetCurrentState(), 0u);
}

TEST_F(AIPackageTest, LinkedOwnerHandles)
{
    Object owner;
    owner.SetID(11);
    ASSERT_TRUE(owner.CreateAIController());
    auto* controller = static_cast<AIController*>(owner.GetController(ObjectControllerType::kIndexAI));
    ModelMaker robot("Robot");
    robot.Handler("onLook", "function Robot.onLook() trace = type(this.getObject()) .. type(this.getUser()) end",
                  AIHandler::kFlagCustom);
    AIInstance* onObject = controller->AddAIModel(robot.Get());
    AIInstance* onUser = user->GetAIController().AddAIModel(robot.Get());
    // The same model runs under both kinds of owner. The instance on an object gets a handle from
    // getObject and nil from getUser, and the instance on a user gets the reverse.
    EXPECT_EQ(onObject->CallHandler("onLook", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "userdatanil");
    EXPECT_EQ(onUser->CallHandler("onLook", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "niluserdata");
    // The controller is destroyed while its owner still exists, since the owner is a local that
    // ends with the test.
    owner.DestroyAIController();
}

} // namespace
