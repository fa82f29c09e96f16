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

// Room a table keeps past what its adds would have grown to (twice the count, and the first four
// slots) is held too: taken before a reserve grows the table, given back as values fill it,
// counted again when removals leave it empty, and given back with the table.
TEST_F(AIVariableBudget, ATablesRoomPastItsGrowthIsCountedUntilFilledOrGone)
{
    {
        AIVariable::Table table;
        struct Step {
            const char* what;
            std::function<void()> apply;
            u64 held;
        };
        const Step steps[] = {
            {"a reserve of 1,000", [&] { ASSERT_TRUE(table.ReserveRoom(1000, "Table room")); }, 996 * kRecord},
            {"300 numbers added",
             [&] {
                 for (int i = 0; i < 300; ++i)
                     table[table.AddEmpty(1, true)].SetNumberValue(1.0f);
                 table.CountSpare();
             },
             300 * kRecord + 400 * kRecord},
            {"500 numbers in all", [&] {
                 for (int i = 0; i < 200; ++i)
                     table[table.AddEmpty(1, true)].SetNumberValue(1.0f);
                 table.CountSpare();
             },
             500 * kRecord},
            {"a reserve within the room", [&] { ASSERT_TRUE(table.ReserveRoom(900, "Table room")); }, 500 * kRecord},
            {"emptied", [&] {
                 table.RemoveAll(false, true);
                 table.CountSpare();
             },
             996 * kRecord},
        };
        for (const Step& step : steps) {
            step.apply();
            EXPECT_EQ(Held(), step.held) << step.what;
        }
        // Past the limit nothing grows and nothing more is held.
        GameBudget::SetLimit(GameBudget::GetUsed() + 10 * kRecord);
        EXPECT_FALSE(table.ReserveRoom(100000, "Table room"));
        EXPECT_EQ(table.GetCapacity(), 1000u);
        EXPECT_EQ(Held(), 996 * kRecord);
        // A reserve of one more keeps doubling from a full table (its room is free).
        GameBudget::SetLimit(0);
        AIVariable::Table full;
        for (int i = 0; i < 64; ++i)
            full.AddEmpty(1, true);
        ASSERT_TRUE(full.ReserveRoom(65, "Table room"));
        EXPECT_EQ(full.GetCapacity(), 128u);
        EXPECT_EQ(full.GetSpareBytes(), 0u);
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
