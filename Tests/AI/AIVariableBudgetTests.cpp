// What script values count against the game budget: their records and texts, charged as they
// are made and given back exactly as they go, and texts refused past the limit.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Corvane::EngineCore;

namespace {

constexpr u64 kRecord = sizeof(AIVariable);

AIVariable Text(const std::string& value)
{
    AIVariable variable;
    variable.SetStringValue(String(value.c_str()));
    return variable;
}

class AIVariableBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameBudget::Reset();
        base = GameBudget::GetUsed();
    }
    void TearDown() override
    {
        EXPECT_EQ(GameBudget::GetUsed(), base) << "values that went kept part of the budget";
        GameBudget::Reset();
    }
    u64 Held() const { return GameBudget::GetUsed() - base; }

    u64 base = 0;
};

TEST_F(AIVariableBudget, AValueHoldsItsRecordAndTextWhateverWasBefore)
{
    struct Step {
        const char* what;
        std::function<void(AIVariable&)> apply;
        u64 held;
    };
    AIVariable other = Text("0123456789");
    const Step steps[] = {
        {"a text", [](AIVariable& v) { v.SetStringValue(String("abc")); }, kRecord + 4},
        {"a longer text", [](AIVariable& v) { v.SetStringValue(String("abcdefgh")); }, kRecord + 9},
        {"a shorter text", [](AIVariable& v) { v.SetStringValue(String("ab")); }, kRecord + 3},
        {"the empty text", [](AIVariable& v) { v.SetStringValue(String()); }, kRecord},
        {"a number", [](AIVariable& v) { v.SetNumberValue(2.0f); }, kRecord},
        {"a copy of a text", [&other](AIVariable& v) { v = other; }, kRecord + 11},
        {"a table of three texts",
         [&other](AIVariable& v) {
             const AIVariable elements[] = {other, other, other};
             v.SetTableValue(elements, 3);
         },
         4 * kRecord + 3 * 11},
        {"its own elements again",
         [](AIVariable& v) { v.SetTableValue(v.GetTableValue()->GetItems(), 2); },
         3 * kRecord + 2 * 11},
        {"nil", [](AIVariable& v) { v.SetType(AIVariable::kTypeNil); }, 0},
    };
    const u64 otherHeld = Held();
    AIVariable value;
    for (const Step& step : steps) {
        step.apply(value);
        EXPECT_EQ(Held() - otherHeld, step.held) << step.what;
    }
}

TEST_F(AIVariableBudget, TablesThatGrowAndShrinkGiveBackEveryElement)
{
    {
        AIVariable table;
        ASSERT_TRUE(table.SetType(AIVariable::kTypeTable));
        // Enough elements for the storage to move several times.
        for (int i = 0; i < 3000; ++i) {
            const u32 index = table.GetTableValue()->AddEmpty(1, true);
            ASSERT_NE(index, kInvalidIndex);
            (*table.GetTableValue())[index].SetStringValue(String(std::to_string(i).c_str()));
        }
        AIVariable copy = table;
        table.GetTableValue()->RemoveAt(10, 1000);
        EXPECT_GT(Held(), 0u);
    }
    EXPECT_EQ(Held(), 0u);
}

TEST_F(AIVariableBudget, ATextPastTheLimitLeavesTheStringEmptyAndCountsNothing)
{
    AIVariable value = Text("kept");
    GameBudget::SetLimit(GameBudget::GetUsed() + 50);
    EXPECT_FALSE(value.SetStringValue(String(std::string(100, 'x').c_str())));
    EXPECT_EQ(value.GetType(), AIVariable::kTypeString);
    EXPECT_TRUE(value.GetStringValue().IsEmpty());
    EXPECT_EQ(Held(), kRecord) << "the old text is given back, the refused one never counted";
    EXPECT_TRUE(value.SetStringValue(String(std::string(40, 'y').c_str())));
    EXPECT_EQ(Held(), kRecord + 41);
}

} // namespace
