/*
 * Exercises the AI controller: adding, finding, removing, saving and copying instances of AI
 * models. Models come from ModelMaker, and the controllers live on the stack of each test. The
 * tests read the controller's public state, the bytes it writes to a File, the collected warnings
 * and the game budget. The budget is shared by the whole process, so the test that limits it
 * resets it before and after.
 */
#include "AIRuntimeTestsSupport.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <algorithm>

#include <memory>
#include <unistd.h>

using namespace Corvane::EngineCore;
using namespace AIRuntimeTestsSupport;

namespace {

using AIControllerTest = GameTest;

std::string TempPath(const char* name)
{
    // The process id keeps test processes that run at the same time from writing to one another's
    // files.
    return std::string(CORVANE_BINARY_DIR) + "/ai_controller_" + std::to_string(getpid()) + "_" + name + ".bin";
}

AIVariable Number(f32 value)
{
    AIVariable variable;
    variable.SetNumberValue(value);
    return variable;
}

// A model has at most one instance in a controller: a null model and a second add of the same
// model both give null, and the count stays 1.
TEST_F(AIControllerTest, OneInstancePerModel)
{
    ModelMaker robot("Robot");
    AIController controller;
    EXPECT_EQ(controller.AddAIModel(nullptr), nullptr);
    AIInstance* first = controller.AddAIModel(robot.Get());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(first->IsInitialized());
    EXPECT_EQ(controller.AddAIModel(robot.Get()), nullptr);
    EXPECT_EQ(controller.GetInstanceCount(), 1u);
    controller.RemoveAIInstance(0);
    EXPECT_EQ(controller.GetInstanceCount(), 0u);
}

// Every instance is held of the game budget from before it is made until it goes, whichever way
// it came (added or copied); past the budget the model does not run there, with the budget's
// line. The instance of a model is found by the model after others are removed.
TEST_F(AIControllerTest, InstancesAreHeldOfTheGameBudgetAndFoundByTheirModel)
{
    ModelMaker robot("Robot");
    ModelMaker pilot("Pilot");
    ModelMaker guard("Guard");
    // A refusal of an earlier test may have started the budget line's quiet period.
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    const u64 each = AIController::GetInstanceBytes();
    {
        // The inner block destroys both controllers before the last check, which expects the
        // budget back at its starting value.
        AIController controller;
        ASSERT_NE(controller.AddAIModel(robot.Get()), nullptr);
        ASSERT_NE(controller.AddAIModel(pilot.Get()), nullptr);
        EXPECT_EQ(GameBudget::GetUsed() - before, 2 * each);
        AIController copy;
        ASSERT_TRUE(copy.CopyFromController(&controller));
        // The copy pays for its own two instances, so two controllers of two instances hold 4 *
        // each.
        EXPECT_EQ(GameBudget::GetUsed() - before, 4 * each);

        controller.RemoveAIInstance(0);
        EXPECT_EQ(GameBudget::GetUsed() - before, 3 * each);
        EXPECT_EQ(controller.FindInstance(robot.Get()), nullptr);
        ASSERT_EQ(controller.GetInstanceCount(), 1u);
        EXPECT_EQ(controller.FindInstance(pilot.Get()), controller.GetInstanceAt(0));
        EXPECT_NE(controller.AddAIModel(robot.Get()), nullptr) << "a removed model may come back";
        // Removing index 0 moved the pilot from 1 to 0, so the robot that comes back is appended
        // at 1.
        EXPECT_EQ(controller.FindInstance(robot.Get()), controller.GetInstanceAt(1));

        // One byte less than another instance needs, so the next add is refused while the two
        // present stay.
        GameBudget::SetLimit(GameBudget::GetUsed() + each - 1);
        EXPECT_EQ(controller.AddAIModel(guard.Get()), nullptr);
        EXPECT_EQ(controller.FindInstance(guard.Get()), nullptr);
        EXPECT_EQ(controller.GetInstanceCount(), 2u);
        EXPECT_TRUE(std::any_of(Warnings().begin(), Warnings().end(),
                                [](const std::string& line) { return line.find("AI model of ") != std::string::npos; }));
        GameBudget::Reset();
    }
    EXPECT_EQ(GameBudget::GetUsed(), before) << "each controller gives back what its instances held";
}

TEST_F(AIControllerTest, RecordHoldsModelNamesAndInitialValues)
{
    ModelMaker robot("Robot");
    robot.Variable("speed", Number(1.0f)).Variable("armour", Number(2.0f));
    AIController controller;
    AIInstance* instance = controller.AddAIModel(robot.Get());
    instance->GetInitialValues().Add(String("speed"), Number(5.0f));

    File file;
    ASSERT_TRUE(file.OpenForSave(TempPath("record").c_str(), true));
    ASSERT_TRUE(controller.Save(file));
    // Section sizes leave out their own four bytes. The values section is 1 count byte, 4 + 5 for
    // the name, 1 type byte and 4 for the number: 15. The record is 2 + 9 + 4 + 15 = 30. The
    // number 5.0 is 0x40A00000, stored low byte first.
    const std::vector<u8> expected = {
        30, 0, 0, 0,                         // record section
        3, 1,                                // version, count
        5, 0, 0, 0, 'R', 'o', 'b', 'o', 't', // model name
        15, 0, 0, 0,                         // initial values section
        1, 5, 0, 0, 0, 's', 'p', 'e', 'e', 'd', 1, 0, 0, 0xA0, 0x40,
    };
    ASSERT_EQ(file.GetLength(), expected.size());
    EXPECT_EQ(std::vector<u8>(file.GetData(), file.GetData() + file.GetLength()), expected);

    // Loading values back: known names load, an unknown name ends the group.
    AIController copy;
    AIInstance* loaded = copy.AddAIModel(robot.Get());
    File values;
    ASSERT_TRUE(values.OpenForSave(TempPath("values").c_str(), true));
    values.WriteUInt8(2);
    values.WriteString(String("armour"));
    Number(8.0f).Save(values);
    values.WriteString(String("ghost"));
    Number(1.0f).Save(values);
    values.SetPosition(0);
    // The load answers false at "ghost", yet "armour", read before it, stays among the initial
    // values.
    EXPECT_FALSE(loaded->LoadInitialValues(values, 3));
    EXPECT_EQ(loaded->GetInitialValues().GetCount(), 1u);
    // Members take up initial values when the instance is initialised again, so 8.0 shows only
    // after this call.
    loaded->Reinitialize();
    EXPECT_EQ(loaded->FindMember("armour")->GetNumberValue(), 8.0f);
}

TEST_F(AIControllerTest, CountAboveOneByteIsCappedWithAWarning)
{
    // Declared before the controller, so the models are destroyed after it and its instances never
    // outlive them.
    std::vector<std::unique_ptr<ModelMaker>> models;
    AIController controller;
    for (int i = 0; i < 256; ++i) {
        models.push_back(std::make_unique<ModelMaker>(("M" + std::to_string(i)).c_str()));
        ASSERT_NE(controller.AddAIModel(models.back()->Get()), nullptr);
    }
    File file;
    ASSERT_TRUE(file.OpenForSave(TempPath("capped").c_str(), true));
    controller.Save(file);
    // Byte 5 is the count: four bytes of section size and one of version come before it.
    EXPECT_EQ(file.GetData()[5], 255);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "AI controller has 256 models: only the first 255 are saved");
    controller.RemoveAIInstance(0);
}

TEST_F(AIControllerTest, CopiesStartFreshWithTheSameInitialValues)
{
    ModelMaker a("A");
    ModelMaker b("B");
    a.Variable("speed", Number(1.0f));
    AIController source;
    AIInstance* first = source.AddAIModel(a.Get());
    first->GetInitialValues().Add(String("speed"), Number(6.0f));
    first->SetEnabled(false);
    source.AddAIModel(b.Get());

    AIController copy;
    EXPECT_TRUE(copy.CopyFrom(source));
    ASSERT_EQ(copy.GetInstanceCount(), 2u);
    EXPECT_EQ(copy.GetInstanceAt(0)->GetModel(), a.Get());
    // The source instance was disabled, but its copy starts enabled; the model and the initial
    // values are what carries over.
    EXPECT_TRUE(copy.GetInstanceAt(0)->IsEnabled());
    EXPECT_EQ(copy.GetInstanceAt(0)->GetInitialValues().GetCount(), 1u);
    // A null source answers false and still empties the two instances the copy held.
    EXPECT_FALSE(copy.CopyFromController(nullptr));
    EXPECT_EQ(copy.GetInstanceCount(), 0u);
}

} // namespace
