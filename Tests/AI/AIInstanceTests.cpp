/*
 * Checks the order in which an AI instance runs its handlers and states, and when its members take
 * their values. The Lua pieces made by Tracer append their names to one global string, so a test
 * reads the whole order of calls from "trace". The fixture gives an object an AI controller and
 * registers it with the game; a test then adds a model and drives it through updates, direct calls
 * or state changes.
 */
#include "AIRuntimeTestsSupport.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

using namespace Corvane::EngineCore;
using namespace AIRuntimeTestsSupport;

namespace {

// Each piece appends its name to the global "trace".
std::string Tracer(const char* member, const char* name)
{
    // The "or" part lets the first piece append to a global that is still nil.
    return std::string("function Robot.") + member + "()\ntrace = (trace or \"\") .. \"" + name + ";\"\nend\n";
}

class AIInstanceTest : public GameTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the game used below is its work; TearDown undoes the
        // steps in the opposite order.
        GameTest::SetUp();
        object.SetID(7);
        ASSERT_TRUE(object.CreateAIController());
        controller = static_cast<AIController*>(object.GetController(ObjectControllerType::kIndexAI));
        game->RegisterObject(&object);
    }
    void TearDown() override
    {
        game->UnregisterObject(&object);
        object.DestroyAIController();
        GameTest::TearDown();
    }

    Object object;
    // Belongs to the object and goes with DestroyAIController; tests must not delete it.
    AIController* controller = nullptr;
};

TEST_F(AIInstanceTest, ObjectModelInitialisesThenRunsFrameAndStateLoop)
{
    ModelMaker robot("Robot");
    robot.Handler("onInit", Tracer("onInit", "onInit"))
        .Handler("onActivate", Tracer("onActivate", "onActivate"))
        .Handler("onEnterFrame", Tracer("onEnterFrame", "onEnterFrame"))
        .State("walk", Tracer("walk_onEnter", "walk_onEnter"), Tracer("walk_onLoop", "walk_onLoop"), "")
        .InitialState("walk");
    ASSERT_NE(controller->AddAIModel(robot.Get()), nullptr);

    // The first update only initialises: onInit, onActivate, then entry into the initial state.
    // Frame handlers and the state loop start with the second update, onEnterFrame before onLoop.
    object.UpdateControllers(nullptr, 0.02f);
    EXPECT_EQ(Global("trace"), "onInit;onActivate;walk_onEnter;");
    object.UpdateControllers(nullptr, 0.02f);
    object.UpdateControllers(nullptr, 0.02f);
    EXPECT_EQ(Global("trace"), "onInit;onActivate;walk_onEnter;onEnterFrame;walk_onLoop;onEnterFrame;walk_onLoop;");
    EXPECT_EQ(AIInstance::GetRunningInstance(), nullptr);
    EXPECT_EQ(runtime->GetRegisteredAIModelCount(), 1u);
}

// Of three engine events only onEnterFrame runs: a handler flagged custom or without code is
// passed over, even if it has a script as here.
TEST_F(AIInstanceTest, EngineEventsSkipCustomAndCodelessHandlers)
{
    ModelMaker robot("Robot");
    robot.Handler("onInit", Tracer("onInit", "onInit"), AIHandler::kFlagCustom)
        .Handler("onActivate", Tracer("onActivate", "onActivate"), AIHandler::kFlagNoCode)
        .Handler("onEnterFrame", Tracer("onEnterFrame", "onEnterFrame"));
    AIInstance* instance = controller->AddAIModel(robot.Get());
    ASSERT_NE(instance, nullptr);
    controller->Update();
    controller->Update();
    EXPECT_EQ(Global("trace"), "onEnterFrame;");
    // A direct call does not look at the flags.
    EXPECT_EQ(instance->CallHandler("onInit", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "onEnterFrame;onInit;");
}

TEST_F(AIInstanceTest, DisabledInstanceRunsNothing)
{
    ModelMaker robot("Robot");
    robot.Handler("onInit", Tracer("onInit", "onInit")).Handler("onHit", Tracer("onHit", "onHit"));
    AIInstance* instance = controller->AddAIModel(robot.Get());
    instance->SetEnabled(false);
    EXPECT_EQ(instance->CallHandler("onHit", 0, nullptr), AIInstance::kCallFailed);
    EXPECT_FALSE(instance->Update());
    EXPECT_FALSE(instance->IsInitialized());
    // "nil" means the global was never set, so no piece of Lua ran.
    EXPECT_EQ(Global("trace"), "nil");
    instance->SetEnabled(true);
    EXPECT_EQ(instance->CallHandler("missing", 0, nullptr), AIInstance::kCallFailed);
    EXPECT_EQ(instance->CallHandler("onHit", 0, nullptr), 0u);
    // No update took place after enabling: the direct calls themselves initialised the instance,
    // which is why onInit stands before onHit.
    EXPECT_EQ(Global("trace"), "onInit;onHit;");
}

// A change runs the old state's onLeave, then the new one's onEnter. Changing to the current state
// answers true and runs nothing, so "run+;" appears once. An unknown state name is refused.
TEST_F(AIInstanceTest, StateChangesRunLeaveThenEnterAndRespectFailures)
{
    ModelMaker robot("Robot");
    robot.State("idle", Tracer("idle_onEnter", "idle+"), "", "function Robot.idle_onLeave() error(\"stuck\") end")
        .State("run", Tracer("run_onEnter", "run+"), "", Tracer("run_onLeave", "run-"))
        .State("quiet", Tracer("quiet_onEnter", "quiet+"), "", "", AIState::kSkipOnEnter)
        .InitialState("run");
    AIInstance* instance = controller->AddAIModel(robot.Get());
    EXPECT_TRUE(instance->ChangeState("run"));
    EXPECT_EQ(Global("trace"), "run+;");
    EXPECT_TRUE(instance->ChangeState("run"));
    EXPECT_EQ(Global("trace"), "run+;");
    EXPECT_TRUE(instance->ChangeState("idle"));
    EXPECT_EQ(Global("trace"), "run+;run-;idle+;");
    // idle's onLeave fails: the change is refused and idle stays current.
    EXPECT_FALSE(instance->ChangeState("quiet"));
    EXPECT_EQ(robot.Get()->GetStates().GetKeyAt(instance->GetCurrentState()), String("idle"));
    EXPECT_FALSE(instance->ChangeState("nowhere"));
}

// The trace shows one full round, then run's onLeave before the second onInit: an instance never
// starts again while still inside its old state.
TEST_F(AIInstanceTest, ReinitialisedInstanceLeavesItsStateBeforeInit)
{
    ModelMaker robot("Robot");
    robot.Handler("onInit", Tracer("onInit", "onInit"))
        .State("run", Tracer("run_onEnter", "run+"), "", Tracer("run_onLeave", "run-"))
        .InitialState("run");
    AIInstance* instance = controller->AddAIModel(robot.Get());
    controller->Update();
    EXPECT_TRUE(controller->Reinitialize());
    controller->Update();
    EXPECT_EQ(Global("trace"), "onInit;run+;run-;onInit;run+;");
    (void)instance;
}

TEST_F(AIInstanceTest, MembersComeFromTemplatesOrInitialValues)
{
    AIVariable speed;
    speed.SetNumberValue(3.0f);
    AIVariable document;
    document.SetType(AIVariable::kTypeXML);
    ModelMaker robot("Robot");
    robot.Variable("speed", speed).Variable("doc", document);
    AIInstance* instance = controller->AddAIModel(robot.Get());
    EXPECT_EQ(instance->FindMember("speed")->GetNumberValue(), 3.0f);
    // An XML member has a root element even though its template was given no document text.
    EXPECT_NE(instance->FindMember("doc")->GetXMLValue()->GetDocument().GetRootElement(), nullptr);

    AIVariable faster;
    faster.SetNumberValue(9.0f);
    instance->GetInitialValues().Add(String("speed"), faster);
    // Adding an initial value does not touch a live member: speed stays 3 until Reinitialize, then
    // reads 9 in place of the template's value.
    EXPECT_EQ(instance->FindMember("speed")->GetNumberValue(), 3.0f);
    instance->Reinitialize();
    EXPECT_EQ(instance->FindMember("speed")->GetNumberValue(), 9.0f);
    EXPECT_EQ(instance->FindMember("nothing"), nullptr);
}

} // namespace
