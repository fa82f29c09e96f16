#include "EngineCore/LowLevel/Core/Array.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Corvane::EngineCore;

namespace {

bool FailEverything(u32, MemoryTag)
{
    return true;
}

template <typename T, MemoryTag tag>
std::vector<T> Items(const Array<T, tag>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

Array<int> Filled(u32 n)
{
    Array<int> array;
    for (u32 i = 0; i < n; ++i)
        array.Add(int(i));
    return array;
}

TEST(Array, GrowthSteps)
{
    struct Case {
        u32 from;
        u32 extra;
        u32 to;
    };
    for (const Case& c : {Case{0, 0, 4}, Case{512, 0, 1024}, Case{1023, 0, 2046}, Case{1024, 0, 2048},
                          Case{2048, 0, 4096}, Case{10, 5, 15}}) {
        Array<u8> array;
        if (c.from > 0) {
            ASSERT_TRUE(array.Grow(c.from));
        }
        EXPECT_EQ(array.GetCapacity(), c.from);
        ASSERT_TRUE(array.Grow(c.extra));
        EXPECT_EQ(array.GetCapacity(), c.to) << c.from << " + " << c.extra;
        EXPECT_EQ(array.GetCount(), 0u);
    }
    Array<int> one;
    std::vector<u32> capacities;
    for (int i = 0; i < 40; ++i) {
        one.Add(i);
        if (capacities.empty() || capacities.back() != one.GetCapacity())
            capacities.push_back(one.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<u32>{4, 8, 16, 32, 64}));
}

TEST(Array, FailedGrowthLeavesTheArrayIntact)
{
    Array<int> array = Filled(4);
    const int* items = array.GetItems();
    Memory::SetFailureInjector(FailEverything);
    EXPECT_EQ(array.Add(9), kInvalidIndex);
    EXPECT_EQ(array.AddEmpty(1, true), kInvalidIndex);
    EXPECT_FALSE(array.InsertAt(0, 9));
    EXPECT_FALSE(array.InsertEmptyAt(2));
    EXPECT_FALSE(array.Grow(100));
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(array.GetItems(), items);
    EXPECT_EQ(array.GetCapacity(), 4u);
    EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(array.Grow(0xFFFFFFFFu)) << "a size that overflows is refused";
}

TEST(Array, InsertAndRemove)
{
    Array<int> array = Filled(5);
    EXPECT_TRUE(array.InsertAt(0, 10));
    EXPECT_TRUE(array.InsertAt(6, 11));
    EXPECT_TRUE(array.InsertAt(3, 12));
    EXPECT_FALSE(array.InsertAt(100, 13)) << "an index above the count is refused";
    EXPECT_EQ(Items(array), (std::vector<int>{10, 0, 1, 12, 2, 3, 4, 11}));
    array.RemoveAt(array.GetCount());
    array.RemoveAt(6, 3);
    EXPECT_EQ(array.GetCount(), 8u) << "ranges past the end change nothing";
    array.RemoveAt(0);
    array.RemoveAt(2, 3);
    EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 4, 11}));
    EXPECT_EQ(array.AddEmpty(2, true), 4u);
    EXPECT_EQ(array[4], 0);
    EXPECT_EQ(array.GetCount(), 6u);
}

TEST(Array, AddingAnElementOfTheArrayItselfSurvivesGrowth)
{
    Array<String> names;
    names.Add(String("first name, long enough"));
    for (int i = 0; i < 3; ++i)
        names.Add(names[0]);
    ASSERT_EQ(names.GetCapacity(), 4u);
    names.Add(names[3]);
    names.InsertAt(0, names[4]);
    EXPECT_EQ(names.GetCount(), 6u);
    for (const String& name : names)
        EXPECT_EQ(name, "first name, long enough");
}

TEST(Array, FreeExtraCopyAppendAndAddIfNotPresent)
{
    Array<int> empty;
    empty.Grow(8);
    empty.FreeExtra();
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_EQ(empty.GetItems(), nullptr);

    Array<int> full = Filled(4);
    const int* items = full.GetItems();
    full.FreeExtra();
    EXPECT_EQ(full.GetItems(), items);
    full.Add(4);
    full.FreeExtra();
    EXPECT_EQ(full.GetCapacity(), 5u);

    Array<int> five = Filled(5);
    ASSERT_EQ(five.GetCapacity(), 8u);
    Array<int> three = Filled(3);
    EXPECT_EQ(five.Append(three), 5u);
    EXPECT_EQ(five.GetCapacity(), 13u);
    EXPECT_EQ(Items(five), (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2}));
    five.Append(five);
    EXPECT_EQ(five.GetCount(), 16u);
    EXPECT_EQ(five[15], 2);

    Array<int> copy;
    copy.Copy(three);
    copy.Copy(copy);
    EXPECT_EQ(Items(copy), (std::vector<int>{0, 1, 2}));

    EXPECT_FALSE(copy.AddIfNotPresent(1));
    EXPECT_TRUE(copy.AddIfNotPresent(7));
    EXPECT_EQ(Items(copy), (std::vector<int>{0, 1, 2, 7}));
}

TEST(Array, StorageIsReleasedWithItsSize)
{
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetTotalMemoryUsed();
    {
        Array<u64, MemoryCategory::Misc> array;
        for (u64 i = 0; i < 100; ++i)
            array.Add(i);
        EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes + 128 * 8 + 8);
        array.RemoveAll(false, true);
        EXPECT_EQ(array.GetCapacity(), 128u);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes);
}

} // namespace
