#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable128.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable64.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/PointerHashTable.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

template <typename Table>
auto Keys(const Table& table)
{
    std::vector<std::decay_t<decltype(table.GetKeyAt(0))>> keys;
    for (u32 i = 0; i < table.GetCount(); ++i)
        keys.push_back(table.GetKeyAt(i));
    return keys;
}

TEST(HashTable, BaseKeepsInsertionOrderAndFirstValue)
{
    HashTable<int, int> table;
    u32 index = 77;
    EXPECT_FALSE(table.SearchIndex(3, index));
    EXPECT_EQ(index, 77u);
    EXPECT_TRUE(table.Add(3, 30));
    EXPECT_TRUE(table.Add(1, 10));
    EXPECT_TRUE(table.AddEmpty(2));
    EXPECT_FALSE(table.Add(3, 99));
    EXPECT_EQ(Keys(table), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(*table.Find(3), 30);
    EXPECT_EQ(*table.Find(2), 0);
    EXPECT_FALSE(table.Remove(9));
    table.RemoveAt(3);
    EXPECT_EQ(table.GetCount(), 3u);
    EXPECT_TRUE(table.Remove(1));
    EXPECT_EQ(Keys(table), (std::vector<int>{3, 2}));
    EXPECT_EQ(table.GetValueAt(1), 0);

    HashTable<int, int> copy;
    copy = table;
    EXPECT_TRUE(copy.Copy(copy));
    EXPECT_EQ(Keys(copy), (std::vector<int>{3, 2}));
    copy.RemoveAll(true);
    EXPECT_EQ(copy.GetCount(), 0u);
}

TEST(HashTable, IntegerKeysSortUnsigned)
{
    IntegerHashTable<int> table;
    for (u32 key : {5u, 0xFFFFFFFFu, 0u, 7u})
        EXPECT_TRUE(table.Add(key, int(key & 0xFF)));
    EXPECT_EQ(Keys(table), (std::vector<u32>{0, 5, 7, 0xFFFFFFFFu}));
    EXPECT_FALSE(table.Add(7, 1));
    u32 index = 0;
    ASSERT_TRUE(table.SearchIndex(7, index));
    EXPECT_EQ(table.GetValueAt(index), 7);
    EXPECT_FALSE(table.SearchIndex(6, index));
    ASSERT_TRUE(table.SearchInsertionIndex(6, index));
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(table.Remove(5)) << "Remove reaches the sorted search";
    EXPECT_EQ(Keys(table), (std::vector<u32>{0, 7, 0xFFFFFFFFu}));
}

// A batch lands where one-at-a-time adding puts it: new keys in order with empty values, each
// key once, and the values already there kept with their keys (they move to make room).
TEST(HashTable, ABatchOfKeysMergesIntoTheSortedOrder)
{
    std::mt19937 random(7);
    for (u32 existing : {0u, 1u, 5u, 300u}) {
        IntegerHashTable<String> batched;
        IntegerHashTable<String> single;
        for (u32 i = 0; i < existing; ++i) {
            const u32 key = random() % 1000;
            const String value(std::to_string(key).c_str());
            batched.Add(key, value);
            single.Add(key, value);
        }
        // Keys below, between, equal to and above those present, some twice.
        std::vector<u32> batch;
        for (u32 i = 0; i < 400; ++i)
            batch.push_back(random() % 1200);
        batch.push_back(batch.front());
        ASSERT_TRUE(batched.AddEmptyBatch(batch.data(), static_cast<u32>(batch.size())));
        for (u32 key : batch)
            single.AddEmpty(key);
        ASSERT_EQ(Keys(batched), Keys(single)) << existing << " keys before";
        for (u32 i = 0; i < single.GetCount(); ++i)
            EXPECT_TRUE(batched.GetValueAt(i) == single.GetValueAt(i)) << "key " << single.GetKeyAt(i);
    }
    IntegerHashTable<String> table;
    EXPECT_TRUE(table.AddEmptyBatch(nullptr, 0));
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(HashTable, SortedTablesAgreeWithASortedReference)
{
    IntegerHashTable64<u64> table;
    std::vector<u64> reference;
    std::mt19937_64 random(1234);
    for (int i = 0; i < 2000; ++i) {
        u64 key = random() % 500;
        bool fresh = std::find(reference.begin(), reference.end(), key) == reference.end();
        EXPECT_EQ(table.Add(key, key * 2), fresh);
        if (fresh)
            reference.push_back(key);
        if (i % 7 == 0) {
            u64 gone = random() % 500;
            bool present = std::find(reference.begin(), reference.end(), gone) != reference.end();
            EXPECT_EQ(table.Remove(gone), present);
            std::erase(reference, gone);
        }
    }
    std::sort(reference.begin(), reference.end());
    EXPECT_EQ(Keys(table), reference);
    for (u32 i = 0; i < table.GetCount(); ++i)
        EXPECT_EQ(table.GetValueAt(i), table.GetKeyAt(i) * 2);
}

// Whatever order keys are added and removed in (from the front, as descending keys and removals
// of the first key come, from the back, from both ends, at random), a sorted table holds its
// keys in key order, each with its own value.
TEST(HashTable, SortedTablesKeepKeyOrderWhateverOrderKeysComeAndGoIn)
{
    constexpr int kKeys = 3000;
    auto name = [](int i) { return "k" + std::to_string(i); }; // lengths 2 to 5: length orders first
    std::vector<int> ascending(kKeys);
    for (int i = 0; i < kKeys; ++i)
        ascending[i] = i;
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> bothEnds;
    for (int lo = 0, hi = kKeys - 1; lo <= hi; ++lo, --hi) {
        bothEnds.push_back(lo);
        if (hi != lo)
            bothEnds.push_back(hi);
    }
    std::vector<int> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    // Removals name positions in the table as it is then: the first, the last, the middle.
    enum Removal { kNone, kFirst, kLast, kMiddle };
    struct Case {
        const char* name;
        const std::vector<int>& adds;
        Removal removal;
    };
    const Case cases[] = {
        {"ascending", ascending, kNone},       {"descending", descending, kNone},
        {"both ends", bothEnds, kNone},        {"shuffled", shuffled, kNone},
        {"descending, first removed", descending, kFirst}, {"ascending, first removed", ascending, kFirst},
        {"both ends, last removed", bothEnds, kLast},      {"shuffled, middle removed", shuffled, kMiddle},
    };
    auto keyOrder = [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    };
    for (const Case& c : cases) {
        StringHashTable<int> strings;
        IntegerHashTable<u64> integers;
        std::vector<std::string> expectedNames;
        std::vector<u32> expectedKeys;
        for (int key : c.adds) {
            ASSERT_TRUE(strings.Add(String(name(key).c_str()), key)) << c.name;
            ASSERT_TRUE(integers.Add(u32(key), u64(key) * 3)) << c.name;
            EXPECT_FALSE(strings.Add(String(name(key).c_str()), -1)) << c.name << ": a key is added once";
            expectedNames.push_back(name(key));
            expectedKeys.push_back(u32(key));
        }
        std::sort(expectedNames.begin(), expectedNames.end(), keyOrder);
        std::sort(expectedKeys.begin(), expectedKeys.end());
        // Removing two thirds of the keys, one at a time.
        for (int n = 0; c.removal != kNone && n < 2 * kKeys / 3; ++n) {
            const u32 count = strings.GetCount();
            const u32 at = c.removal == kFirst ? 0 : c.removal == kLast ? count - 1 : count / 2;
            ASSERT_TRUE(strings.Remove(strings.GetKeyAt(at))) << c.name;
            ASSERT_TRUE(integers.Remove(integers.GetKeyAt(at))) << c.name;
            expectedNames.erase(expectedNames.begin() + at);
            expectedKeys.erase(expectedKeys.begin() + at);
        }
        std::vector<std::string> names;
        for (u32 i = 0; i < strings.GetCount(); ++i) {
            names.push_back(strings.GetKeyAt(i).GetBuffer());
            EXPECT_EQ(name(strings.GetValueAt(i)), names.back()) << c.name;
        }
        EXPECT_EQ(names, expectedNames) << c.name;
        EXPECT_EQ(Keys(integers), expectedKeys) << c.name;
        for (u32 i = 0; i < integers.GetCount(); ++i)
            EXPECT_EQ(integers.GetValueAt(i), u64(integers.GetKeyAt(i)) * 3) << c.name;
        u32 index = 0;
        for (u32 i = 0; i < expectedKeys.size(); i += 97) {
            ASSERT_TRUE(strings.SearchIndex(String(expectedNames[i].c_str()), index)) << c.name;
            EXPECT_EQ(index, i) << c.name;
        }
    }
}

// Keys that come in descending order go in at the front, and removing the first key takes from
// the front: a long run of either moves the table only now and then (amortised constant time a
// key), not at every key as moving everything after the place does. An entry keeps its address
// unless the whole table moved; the run counts the keys after which the previous first entry's
// key or value had moved.
TEST(HashTable, DescendingKeysAndRemovalsOfTheFirstMoveTheTableRarely)
{
    constexpr u32 kKeys = 20000;
    IntegerHashTable<u64> table;
    u32 moved = 0;
    for (u32 key = kKeys; key > 0; --key) {
        const bool first = table.GetCount() == 0;
        const u32* keyBefore = first ? nullptr : &table.GetKeys()[0];
        const u64* valueBefore = first ? nullptr : &table.GetValueAt(0);
        ASSERT_TRUE(table.Add(key, u64(key) * 3));
        if (!first && (&table.GetKeys()[1] != keyBefore || &table.GetValueAt(1) != valueBefore))
            ++moved;
    }
    EXPECT_LE(moved, kKeys / 64) << "adding descending keys";
    moved = 0;
    for (u32 key = 1; key < kKeys; ++key) {
        const u32* keyBefore = &table.GetKeys()[1];
        const u64* valueBefore = &table.GetValueAt(1);
        ASSERT_TRUE(table.Remove(key));
        if (&table.GetKeys()[0] != keyBefore || &table.GetValueAt(0) != valueBefore)
            ++moved;
    }
    EXPECT_LE(moved, kKeys / 64) << "removing the first key";
    ASSERT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(table.GetKeyAt(0), kKeys);
    EXPECT_EQ(table.GetValueAt(0), u64(kKeys) * 3);
}

TEST(HashTable, Uint128KeysOrderByHighThenLow)
{
    IntegerHashTable128<int> table;
    EXPECT_TRUE(table.Add(uint128{0, 1}, 1));
    EXPECT_TRUE(table.Add(uint128{0xFFFFFFFFFFFFFFFFull, 0}, 2));
    EXPECT_TRUE(table.Add(uint128{3, 0}, 3));
    EXPECT_EQ(table.GetValueAt(0), 3);
    EXPECT_EQ(table.GetValueAt(1), 2);
    EXPECT_EQ(table.GetValueAt(2), 1);
    u32 index = 0;
    EXPECT_FALSE(table.SearchInsertionIndex(uint128{3, 0}, index));
    EXPECT_TRUE(table.SearchInsertionIndex(uint128{4, 0}, index));
    EXPECT_EQ(index, 1u);
}

TEST(HashTable, FailedGrowthKeepsKeysAndValuesInStep)
{
    IntegerHashTable<u64> table;
    for (u32 i = 0; i < 4; ++i)
        table.Add(i * 10, i);
    // The key array may still grow; the value array may not.
    Memory::SetFailureInjector([](u32 size, MemoryTag) { return size == 8 * 8 + 8; });
    EXPECT_FALSE(table.Add(15, 99));
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(table.GetKeys().GetCount(), table.GetValues().GetCount());
    EXPECT_EQ(Keys(table), (std::vector<u32>{0, 10, 20, 30}));
}

// Records appended in any order are sorted once, each value moving with its key and equal keys
// keeping the order they came in; a repeated key is reported.
TEST(HashTable, AppendedEntriesSortOnceWithTheirValues)
{
    IntegerHashTable<std::vector<int>> table;
    const std::vector<std::pair<u32, int>> records = {{5, 50}, {1, 10}, {9, 90}, {3, 30}, {1, 11}, {7, 70}};
    for (const auto& [key, value] : records) {
        ASSERT_TRUE(table.AppendUnsorted(key));
        table.GetValueAt(table.GetCount() - 1).assign(3, value);
    }
    u32 repeated = 0;
    EXPECT_FALSE(table.SortAppended(repeated));
    EXPECT_EQ(repeated, 1u);
    EXPECT_EQ(Keys(table), (std::vector<u32>{1, 1, 3, 5, 7, 9}));
    std::vector<int> firsts;
    for (u32 i = 0; i < table.GetCount(); ++i) {
        EXPECT_EQ(table.GetValueAt(i).size(), 3u);
        firsts.push_back(table.GetValueAt(i).front());
    }
    EXPECT_EQ(firsts, (std::vector<int>{10, 11, 30, 50, 70, 90}));

    IntegerHashTable<int> distinct;
    for (u32 key : {4u, 2u, 8u, 6u})
        ASSERT_TRUE(distinct.AppendUnsorted(key));
    EXPECT_TRUE(distinct.SortAppended(repeated));
    u32 index = 0;
    EXPECT_TRUE(distinct.SearchIndex(6, index));
    EXPECT_EQ(index, 2u);
}

TEST(HashTable, PointerKeysSortByAddress)
{
    int cells[4] = {};
    PointerHashTable<int> table;
    EXPECT_TRUE(table.Add(&cells[2], 2));
    EXPECT_TRUE(table.Add(&cells[0], 0));
    EXPECT_TRUE(table.Add(&cells[3], 3));
    EXPECT_TRUE(table.Add(&cells[1], 1));
    EXPECT_FALSE(table.Add(&cells[1], 9));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(table.GetValueAt(i), int(i));
    EXPECT_TRUE(table.Remove(&cells[0]));
    EXPECT_FALSE(table.Remove(&cells[0]));
    u32 index = 0;
    ASSERT_TRUE(table.SearchIndex(&cells[3], index));
    EXPECT_EQ(index, 2u);
}

} // namespace
