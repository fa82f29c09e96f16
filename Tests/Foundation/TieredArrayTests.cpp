#include "EngineCore/LowLevel/Core/TieredArray.h"

#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Large enough that a block holds the fewest elements, so that a few thousand cross many blocks.
struct Wide {
    u32 id;
    char pad[252];
};
static_assert(TieredArray<Wide>::kBlock == 256);

Wide Make(u32 id)
{
    Wide wide{};
    wide.id = id;
    return wide;
}

template <typename T>
std::vector<u32> Ids(const TieredArray<T>& array)
{
    std::vector<u32> ids;
    for (const T& item : array)
        ids.push_back(item.id);
    return ids;
}

std::vector<u32> RunIds(const TieredArray<Wide>& array)
{
    std::vector<u32> ids;
    array.ForEachRun([&ids](const Wide* items, u32 n) {
        for (u32 i = 0; i < n; ++i)
            ids.push_back(items[i].id);
    });
    return ids;
}

// The elements read run by run from each place a walk may start at, as a walk that resumes
// after a change does: each run must hold the elements from its place on.
bool RunsFromEveryPlaceMatch(const TieredArray<Wide>& array, const std::vector<u32>& model)
{
    for (u32 start = 0; start < model.size(); start += 37) {
        u32 left = 0;
        const Wide* run = nullptr;
        for (u32 i = start; i < model.size(); ++i) {
            if (left == 0) {
                run = array.RunAt(i, left);
                if (left == 0 || left > model.size() - i)
                    return false;
            }
            if ((run++)->id != model[i])
                return false;
            --left;
        }
    }
    return true;
}

enum Where { kFront, kMiddle, kBack, kAnywhere };

// Each case fills the array, then runs a mix of inserts and removals at the given places; the
// array must hold what a vector given the same operations holds, at every step.
TEST(TieredArray, AgreesWithAVectorOverOperationMixes)
{
    constexpr u32 B = TieredArray<Wide>::kBlock;
    struct Case {
        const char* name;
        u32 fill;        // appended first
        Where insertAt;  // where the mix inserts
        Where removeAt;  // where it removes
        u32 steps;
        u32 insertShare; // per 100 steps, the rest remove
    };
    const Case cases[] = {
        {"grow past several blocks at the front", 0, kFront, kFront, 6 * B, 100},
        {"grow past several blocks in the middle", 0, kMiddle, kMiddle, 6 * B, 100},
        {"grow past several blocks anywhere", 0, kAnywhere, kAnywhere, 6 * B, 100},
        {"queue: add at the back, take from the front", 3 * B, kBack, kFront, 8 * B, 50},
        {"queue: add at the front, take from the back", 3 * B, kFront, kBack, 8 * B, 50},
        {"middle churn across block boundaries", 4 * B + 7, kMiddle, kMiddle, 6 * B, 50},
        {"random churn", 5 * B / 2, kAnywhere, kAnywhere, 8 * B, 50},
        {"remove back to one block from the middle", 5 * B, kMiddle, kMiddle, 5 * B, 0},
        {"remove back to one block from anywhere", 5 * B, kAnywhere, kAnywhere, 5 * B, 0},
        {"remove to empty from the front", 3 * B + 1, kFront, kFront, 3 * B + 1, 0},
        {"around one full block", B - 2, kAnywhere, kAnywhere, 4 * B, 50},
        {"around half a block", B / 2 + 1, kMiddle, kAnywhere, 4 * B, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(12345);
        TieredArray<Wide> array;
        std::vector<u32> model;
        u32 next = 0;
        for (u32 i = 0; i < c.fill; ++i) {
            ASSERT_EQ(array.Add(Make(next)), i);
            model.push_back(next++);
        }
        auto place = [&](Where where, u32 size) -> u32 {
            switch (where) {
            case kFront: return 0;
            case kMiddle: return size / 2;
            case kBack: return size;
            default: return size == 0 ? 0 : random() % (size + 1);
            }
        };
        for (u32 step = 0; step < c.steps; ++step) {
            const u32 size = static_cast<u32>(model.size());
            if (random() % 100 < c.insertShare || size == 0) {
                const u32 at = place(c.insertAt, size);
                ASSERT_TRUE(array.InsertAt(at, Make(next)));
                model.insert(model.begin() + at, next++);
            } else {
                u32 at = place(c.removeAt, size);
                if (at == size)
                    --at;
                array.RemoveAt(at);
                model.erase(model.begin() + at);
            }
            ASSERT_EQ(array.GetCount(), model.size()) << "step " << step;
            if (step % 97 == 0 || step + 1 == c.steps) {
                ASSERT_EQ(Ids(array), model) << "step " << step;
                ASSERT_EQ(RunIds(array), model) << "step " << step;
                ASSERT_TRUE(RunsFromEveryPlaceMatch(array, model)) << "step " << step;
            }
        }
        for (u32 i = 0; i < model.size(); ++i)
            ASSERT_EQ(array[i].id, model[i]);
        if (model.size() <= B / 2) {
            EXPECT_LE(array.GetCapacity(), B) << "back in one block";
        }
    }
}

// Elements that own storage: inserting one that lives in the array itself, removing flagged
// ones, copying and clearing leave no element made twice or never unmade (the sanitiser sees
// leaks and double frees).
TEST(TieredArray, ElementsThatOwnStorageSurviveMovesCopiesAndRemovals)
{
    constexpr u32 B = TieredArray<String>::kBlock;
    TieredArray<String> array;
    std::vector<std::string> model;
    for (u32 i = 0; i < 2 * B + 10; ++i) {
        const std::string text = "entry number " + std::to_string(i) + " with some length to it";
        ASSERT_TRUE(array.InsertAt(array.GetCount() / 2, String(text.c_str())));
        model.insert(model.begin() + model.size() / 2, text);
    }
    // An element of the array itself, inserted before its own place.
    ASSERT_TRUE(array.InsertAt(3, array[B + 5]));
    model.insert(model.begin() + 3, model[B + 5]);
    ASSERT_TRUE(array.InsertAt(array.GetCount() - 2, array[1]));
    model.insert(model.end() - 2, model[1]);

    TieredArray<String> copy(array);
    std::vector<bool> flags(array.GetCount());
    std::vector<std::string> kept;
    for (u32 i = 0; i < flags.size(); ++i) {
        flags[i] = i % 3 != 0;
        if (!flags[i])
            kept.push_back(model[i]);
    }
    EXPECT_EQ(array.RemoveFlagged(flags), model.size() - kept.size());
    ASSERT_EQ(array.GetCount(), kept.size());
    for (u32 i = 0; i < kept.size(); ++i)
        ASSERT_STREQ(array[i].GetBuffer(), kept[i].c_str());
    ASSERT_EQ(copy.GetCount(), model.size());
    for (u32 i = 0; i < model.size(); ++i)
        ASSERT_STREQ(copy[i].GetBuffer(), model[i].c_str());

    TieredArray<String> moved(static_cast<TieredArray<String>&&>(copy));
    EXPECT_EQ(copy.GetCount(), 0u);
    EXPECT_EQ(moved.GetCount(), model.size());
    moved.RemoveLast(B + 3);
    EXPECT_EQ(moved.GetCount(), model.size() - B - 3);
    moved.RemoveAll(true, true);
    EXPECT_EQ(moved.GetCount(), 0u);
}

// A refused allocation answers false and leaves the elements as they were, at each place where
// the array needs new storage: the small array turning into blocks, a new last block, a new first
// block, and a batch of slots at the end.
TEST(TieredArray, OutOfMemoryLeavesTheElementsAsTheyWere)
{
    constexpr u32 B = TieredArray<Wide>::kBlock;
    auto failAll = [](u32, MemoryTag) { return true; };
    struct Case {
        const char* name;
        u32 fill;
        bool atFront;
    };
    const Case cases[] = {
        {"one full small block", B, false},
        {"full last block", 3 * B, false},
        {"full first block", 3 * B + 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TieredArray<Wide> array;
        std::vector<u32> model;
        for (u32 i = 0; i < c.fill; ++i) {
            array.Add(Make(i));
            model.push_back(i);
        }
        Memory::SetFailureInjector(failAll);
        const bool added = array.InsertAt(c.atFront ? 0 : array.GetCount() - (c.fill == B ? 1 : 0), Make(99999));
        const bool batch = array.AddUnmade(2 * B);
        Memory::SetFailureInjector(nullptr);
        EXPECT_FALSE(added);
        EXPECT_FALSE(batch);
        EXPECT_EQ(Ids(array), model);
    }
}

// Keys that sort into the middle of a sorted table many blocks long keep key order, and each is
// found with its own value.
TEST(TieredArray, SortedTableFilledInTheMiddleKeepsOrderAndFindsEveryKey)
{
    constexpr u32 kKeys = 5 * TieredArray<u32>::kBlock + 123;
    IntegerHashTable<u64> table;
    // From both ends inwards: each key lands between the low and the high keys added before it.
    std::vector<u32> order;
    for (u32 i = 0; i < kKeys; ++i)
        order.push_back(i % 2 == 0 ? i / 2 : kKeys - 1 - i / 2);
    for (u32 key : order)
        ASSERT_TRUE(table.Add(key * 2, u64(key) * 7));
    EXPECT_FALSE(table.Add(order[kKeys / 3] * 2, 0));
    ASSERT_EQ(table.GetCount(), kKeys);
    for (u32 i = 1; i < table.GetCount(); ++i)
        ASSERT_LT(table.GetKeyAt(i - 1), table.GetKeyAt(i));
    for (u32 key : order) {
        const u64* value = table.Find(key * 2);
        ASSERT_NE(value, nullptr);
        ASSERT_EQ(*value, u64(key) * 7);
        u32 index;
        ASSERT_TRUE(table.SearchInsertionIndex(key * 2 + 1, index));
        ASSERT_EQ(table.GetKeyAt(index - 1), key * 2);
    }
    // Half the keys removed from the middle out, the rest still in order and found.
    for (u32 i = 0; i < kKeys / 2; ++i)
        ASSERT_TRUE(table.Remove(order[i] * 2));
    for (u32 i = 1; i < table.GetCount(); ++i)
        ASSERT_LT(table.GetKeyAt(i - 1), table.GetKeyAt(i));
    for (u32 i = kKeys / 2; i < kKeys; ++i)
        ASSERT_NE(table.Find(order[i] * 2), nullptr);

    StringHashTable<u32> names;
    for (u32 i = 0; i < 3 * TieredArray<String>::kBlock; ++i) {
        const std::string name = "n" + std::to_string((i * 7919u) % 100000u + 100000u);
        ASSERT_TRUE(names.Add(String(name.c_str()), i));
    }
    for (u32 i = 1; i < names.GetCount(); ++i)
        ASSERT_TRUE(StringKeyOrder::Less(names.GetKeyAt(i - 1), names.GetKeyAt(i)));
}

} // namespace
