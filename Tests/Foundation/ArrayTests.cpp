/*
 * Checks Array against plain standard containers: the same calls go to both, and the elements,
 * their order and often the capacity are then compared. The small tests pin exact capacities and
 * return values; the later ones run scripted and random mixtures, then count how often long runs
 * move the storage. The tests share the failure injector and the allocation totals of Memory, so a
 * test that sets the injector has to clear it again, and the last test compares totals only with
 * values it read at its own start.
 */
#include "EngineCore/LowLevel/Core/Array.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Stands in for the allocator's failure decision: returning true makes the request fail, whatever
// its size or tag.
bool FailEverything(u32, MemoryTag)
{
    return true;
}

// Copies through begin and end, so a comparison of the result checks the iterators and the count
// along with the order.
template <typename T, MemoryTag tag>
std::vector<T> Items(const Array<T, tag>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Fills through Add, so the capacity follows the growth steps: Filled(4) ends with a full block of
// 4, Filled(5) with room for 8. Several tests below depend on which of the two they get.
Array<int> Filled(u32 n)
{
    Array<int> array;
    for (u32 i = 0; i < n; ++i)
        array.Add(int(i));
    return array;
}

TEST(Array, GrowthSteps)
{
    // The capacity before, the argument given to Grow, and the capacity expected after.
    struct Case {
        u32 from;
        u32 extra;
        u32 to;
    };
    // An extra of 0 leaves the step to the array: 4 from nothing, otherwise double, as in 1023 to
    // 2046. A given extra is added exactly, as in 10 + 5 = 15.
    for (const Case& c : {Case{0, 0, 4}, Case{512, 0, 1024}, Case{1023, 0, 2046}, Case{1024, 0, 2048},
                          Case{2048, 0, 4096}, Case{10, 5, 15}}) {
        Array<u8> array;
        // Grow(0) on the empty array would already take the first step to 4, so a start of 0 must
        // skip this call.
        if (c.from > 0) {
            ASSERT_TRUE(array.Grow(c.from));
        }
        EXPECT_EQ(array.GetCapacity(), c.from);
        ASSERT_TRUE(array.Grow(c.extra));
        EXPECT_EQ(array.GetCapacity(), c.to) << c.from << " + " << c.extra;
        EXPECT_EQ(array.GetCount(), 0u);
    }
    // The same steps seen through Add: the 33rd element no longer fits in 32 and brings the last
    // capacity, 64.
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
    // Four elements fill the block of 4 exactly, so every call under the injector needs new
    // storage and has to fail.
    Array<int> array = Filled(4);
    const int* items = array.GetItems();
    Memory::SetFailureInjector(FailEverything);
    EXPECT_EQ(array.Add(9), kInvalidIndex);
    EXPECT_EQ(array.AddEmpty(1, true), kInvalidIndex);
    EXPECT_FALSE(array.InsertAt(0, 9));
    EXPECT_FALSE(array.InsertEmptyAt(2));
    EXPECT_FALSE(array.Grow(100));
    // The injector applies to every later allocation in the process, so it is cleared before
    // anything else needs memory.
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(array.GetItems(), items);
    EXPECT_EQ(array.GetCapacity(), 4u);
    EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 2, 3}));
    // The injector is gone by now, so this refusal comes from the size itself: 4 + 0xFFFFFFFF
    // wraps to 3 in 32 bits.
    EXPECT_FALSE(array.Grow(0xFFFFFFFFu)) << "a size that overflows is refused";
}

TEST(Array, InsertAndRemove)
{
    Array<int> array = Filled(5);
    EXPECT_TRUE(array.InsertAt(0, 10));
    // The count is 6 here, and an index equal to the count is allowed: it appends.
    EXPECT_TRUE(array.InsertAt(6, 11));
    EXPECT_TRUE(array.InsertAt(3, 12));
    EXPECT_FALSE(array.InsertAt(100, 13)) << "an index above the count is refused";
    EXPECT_EQ(Items(array), (std::vector<int>{10, 0, 1, 12, 2, 3, 4, 11}));
    // Both calls are refused whole rather than clipped: index 8 equals the count, and 6 + 3 = 9
    // runs one past it.
    array.RemoveAt(array.GetCount());
    array.RemoveAt(6, 3);
    EXPECT_EQ(array.GetCount(), 8u) << "ranges past the end change nothing";
    array.RemoveAt(0);
    // After the front element is gone the array is 0, 1, 12, 2, 3, 4, 11, so this takes out 12, 2
    // and 3.
    array.RemoveAt(2, 3);
    EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 4, 11}));
    // The result is the index of the first new element, which is the old count.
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
    // The next Add must find the block full, or it would not grow while its argument still refers
    // into the old block.
    ASSERT_EQ(names.GetCapacity(), 4u);
    names.Add(names[3]);
    // There is room for this one, but the argument is an element of the array whose place can
    // shift while the front is opened.
    names.InsertAt(0, names[4]);
    EXPECT_EQ(names.GetCount(), 6u);
    for (const String& name : names)
        EXPECT_EQ(name, "first name, long enough");
}

TEST(Array, FreeExtraCopyAppendAndAddIfNotPresent)
{
    Array<int> empty;
    empty.Grow(8);
    // With no elements the block is given up altogether instead of being cut to a smaller one.
    empty.FreeExtra();
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_EQ(empty.GetItems(), nullptr);

    Array<int> full = Filled(4);
    const int* items = full.GetItems();
    // Nothing is spare in a full block, so it must stay at the same address.
    full.FreeExtra();
    EXPECT_EQ(full.GetItems(), items);
    // This Add grows the block from 4 to 8, and trimming then cuts it to the five elements held.
    full.Add(4);
    full.FreeExtra();
    EXPECT_EQ(full.GetCapacity(), 5u);

    Array<int> five = Filled(5);
    ASSERT_EQ(five.GetCapacity(), 8u);
    Array<int> three = Filled(3);
    // Returns the index of the first appended element. The capacity goes from 8 to 13 although 5 +
    // 3 elements would have fitted.
    EXPECT_EQ(five.Append(three), 5u);
    EXPECT_EQ(five.GetCapacity(), 13u);
    EXPECT_EQ(Items(five), (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2}));
    // The source is the array being extended, so its count has to be taken before it changes:
    // eight elements are copied, and element 15 is the old element 7.
    five.Append(five);
    EXPECT_EQ(five.GetCount(), 16u);
    EXPECT_EQ(five[15], 2);

    Array<int> copy;
    copy.Copy(three);
    // Copying an array onto itself must not clear it first.
    copy.Copy(copy);
    EXPECT_EQ(Items(copy), (std::vector<int>{0, 1, 2}));

    EXPECT_FALSE(copy.AddIfNotPresent(1));
    EXPECT_TRUE(copy.AddIfNotPresent(7));
    EXPECT_EQ(Items(copy), (std::vector<int>{0, 1, 2, 7}));
}

// Inserts and removals anywhere, at the front above all, leave the same elements in the same
// order as a plain sequence does, whatever room the storage keeps on either side; Strings check
// that elements survive being moved as bytes, and inserting an element of the array itself.
TEST(Array, InsertsAndRemovalsAnywhereKeepTheOrderOfAPlainSequence)
{
    enum Kind { kAdd, kInsert, kInsertEmpty, kInsertOwn, kRemove, kRemoveRange, kRemoveAll, kFreeExtra };
    // Steps that need no position leave both numbers 0.
    struct Step {
        Kind kind;
        u32 index;  // for kInsertOwn: the index of the element copied; for kRemoveRange: the count
        u32 second; // kInsertOwn: where it goes; kRemoveRange: where the range starts
    };
    struct Case {
        const char* name;
        u32 start;
        std::vector<Step> steps;
    };
    // Indices refer to the state after the steps before. In "own element to the front", seven
    // elements become six, then eight after two front inserts; element 3 is then copied to index
    // 8, which is the end, and that copy goes to index 1.
    const Case cases[] = {
        {"front removals then adds", 6, {{kRemove, 0, 0}, {kRemove, 0, 0}, {kAdd, 0, 0}, {kAdd, 0, 0}, {kAdd, 0, 0}}},
        {"front inserts past growth", 3, {{kInsert, 0, 0}, {kInsert, 0, 0}, {kInsert, 0, 0}, {kInsert, 0, 0}, {kInsert, 0, 0}, {kInsert, 0, 0}}},
        {"front then middle", 8, {{kRemove, 0, 0}, {kInsert, 2, 0}, {kInsert, 6, 0}, {kInsertEmpty, 1, 0}, {kRemove, 3, 0}}},
        {"own element to the front", 7, {{kRemove, 0, 0}, {kInsertOwn, 5, 0}, {kInsertOwn, 0, 0}, {kInsertOwn, 3, 8}, {kInsertOwn, 8, 1}}},
        {"ranges near either end", 12, {{kRemoveRange, 3, 1}, {kRemoveRange, 2, 6}, {kInsert, 0, 0}, {kRemoveRange, 4, 0}}},
        {"emptied from the front", 5, {{kRemoveRange, 2, 0}, {kRemove, 0, 0}, {kRemove, 0, 0}, {kRemove, 0, 0}, {kAdd, 0, 0}, {kInsert, 0, 0}}},
        {"cleared and refilled", 9, {{kRemove, 0, 0}, {kRemoveAll, 0, 0}, {kInsert, 0, 0}, {kAdd, 0, 0}, {kInsert, 1, 0}}},
        {"trimmed after front removals", 9, {{kRemove, 0, 0}, {kRemove, 0, 0}, {kFreeExtra, 0, 0}, {kInsert, 0, 0}, {kAdd, 0, 0}}},
    };
    for (const Case& c : cases) {
        Array<String> array;
        std::vector<std::string> expected;
        int made = 0;
        // Numbers each text, so two elements never look alike and a swapped or repeated one shows
        // up in the comparison.
        auto next = [&made] { return "element number " + std::to_string(made++); };
        for (u32 i = 0; i < c.start; ++i) {
            expected.push_back(next());
            array.Add(String(expected.back().c_str()));
        }
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case kAdd: expected.push_back(next()); array.Add(String(expected.back().c_str())); break;
            case kInsert: {
                const std::string text = next();
                expected.insert(expected.begin() + step.index, text);
                ASSERT_TRUE(array.InsertAt(step.index, String(text.c_str()))) << c.name;
                break;
            }
            case kInsertEmpty:
                expected.insert(expected.begin() + step.index, "");
                ASSERT_TRUE(array.InsertEmptyAt(step.index)) << c.name;
                break;
            case kInsertOwn: {
                const std::string text = expected[step.index];
                expected.insert(expected.begin() + step.second, text);
                // The argument refers into the array's own storage, so InsertAt has to keep the
                // value intact while it shifts or reallocates the elements.
                ASSERT_TRUE(array.InsertAt(step.second, array[step.index])) << c.name;
                break;
            }
            case kRemove:
                expected.erase(expected.begin() + step.index);
                array.RemoveAt(step.index);
                break;
            case kRemoveRange:
                expected.erase(expected.begin() + step.second, expected.begin() + step.second + step.index);
                array.RemoveAt(step.second, step.index);
                break;
            case kRemoveAll:
                expected.clear();
                // These arguments drop the elements but keep the capacity, so the next insert
                // works in an emptied block.
                array.RemoveAll(false, true);
                break;
            case kFreeExtra:
                array.FreeExtra();
                // Trimming has to give back the room left in front by removals as well as the room
                // behind.
                EXPECT_EQ(array.GetCapacity(), array.GetCount()) << c.name;
                break;
            }
        }
        std::vector<std::string> items;
        // An empty String is compared by its length alone, without reading its buffer; this is how
        // the elements made by InsertEmptyAt are checked.
        for (const String& text : array)
            items.push_back(text.GetLength() == 0 ? "" : text.GetBuffer());
        EXPECT_EQ(items, expected) << c.name;
        EXPECT_LE(array.GetCount(), array.GetCapacity()) << c.name;
    }

    // Any mixture, against the same reference.
    std::mt19937 random(99);
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    Array<int> array;
    std::vector<int> expected;
    for (int i = 0; i < 20000; ++i) {
        const u32 count = array.GetCount();
        // A quarter of the steps pick any index up to and including the count; the others go to
        // the front or the end with equal chance.
        const u32 where = random() % 4 == 0 ? random() % (count + 1) : (random() % 2 ? 0 : count);
        if (random() % 5 < 3) {
            ASSERT_TRUE(array.InsertAt(where, i));
            expected.insert(expected.begin() + where, i);
        } else if (where < count) {
            // RemoveAt refuses a range past the end and erasing one from the vector is undefined,
            // so the length is clipped. At an index equal to the count nothing can be removed, and
            // the step is skipped.
            const u32 n = std::min<u32>(1 + random() % 3, count - where);
            array.RemoveAt(where, n);
            expected.erase(expected.begin() + where, expected.begin() + where + n);
        }
    }
    EXPECT_EQ(Items(array), expected);
}

// A long run of calls at the ends of a large array (as a script table used as a queue, or filled
// at its front) moves the whole array only now and then, not at every call: each call costs
// amortised constant time, where moving everything behind the front made a run quadratic. An
// element that stays in the array keeps its address unless the whole array moved; the run counts
// the calls after which the middle element had moved, and checks the result.
TEST(Array, CallsAtTheEndsMoveTheWholeArrayRarely)
{
    constexpr u32 kCalls = 20000;
    struct Case {
        const char* name;
        u32 start; // elements at first, in a full storage: no room on either side
        int shift; // where the middle element is after one call, relative to before
        // Applies one call, or one pair of calls, to the array and to the deque that serves as
        // reference; the last argument is the value to insert.
        std::function<void(Array<u64>&, std::deque<u64>&, u64)> call;
    };
    const Case cases[] = {
        {"add at the back, remove at the front", 4096, -1,
         [](Array<u64>& a, std::deque<u64>& e, u64 v) {
             a.Add(v);
             e.push_back(v);
             a.RemoveAt(0);
             e.pop_front();
         }},
        {"insert at the front, remove at the back", 4096, 1,
         [](Array<u64>& a, std::deque<u64>& e, u64 v) {
             a.InsertAt(0, v);
             e.push_front(v);
             a.RemoveAt(a.GetCount() - 1);
             e.pop_back();
         }},
        {"insert at the front", 4096, 1,
         [](Array<u64>& a, std::deque<u64>& e, u64 v) {
             a.InsertAt(0, v);
             e.push_front(v);
         }},
        {"insert empty at the front", 4096, 1,
         [](Array<u64>& a, std::deque<u64>& e, u64) {
             a.InsertEmptyAt(0);
             e.push_front(0);
         }},
        {"remove at the front", kCalls + 64, -1,
         [](Array<u64>& a, std::deque<u64>& e, u64) {
             // Starting with kCalls + 64 elements leaves 64 after the run, so there is still a
             // middle element to follow.
             a.RemoveAt(0);
             e.pop_front();
         }},
        {"remove two at the front", 2 * kCalls + 64, -2,
         [](Array<u64>& a, std::deque<u64>& e, u64) {
             a.RemoveAt(0, 2);
             e.pop_front();
             e.pop_front();
         }},
        // Sorted tables loaded in nearly ascending key order: the room the front removals leave
        // must not make each insert near the back move the whole front instead.
        {"remove at the front, insert before the last", 4096, -1,
         [](Array<u64>& a, std::deque<u64>& e, u64 v) {
             a.RemoveAt(0);
             e.pop_front();
             // The count is read after the removal, so count - 1 is the index of the last element
             // and the new one lands just before it.
             a.InsertAt(a.GetCount() - 1, v);
             e.insert(e.end() - 1, v);
         }},
        {"insert at both ends in turn", 4096, 1,
         [](Array<u64>& a, std::deque<u64>& e, u64 v) {
             a.InsertAt(0, v);
             e.push_front(v);
             // Uses v + 1, which stays distinct because the values handed out are two apart.
             a.Add(v + 1);
             e.push_back(v + 1);
         }},
    };
    for (const Case& c : cases) {
        Array<u64> array;
        // An explicit Grow from empty is exact, so the adds below fill the block to the last place
        // and the first call that needs room finds none.
        ASSERT_TRUE(array.Grow(c.start));
        std::deque<u64> expected;
        for (u64 i = 0; i < c.start; ++i) {
            array.Add(i);
            expected.push_back(i);
        }
        u32 moved = 0;
        for (u32 call = 0; call < kCalls; ++call) {
            const u32 middle = array.GetCount() / 2;
            // Kept only to compare addresses; it may point into a released block after the call
            // and must not be read.
            const u64* before = &array[middle];
            c.call(array, expected, 1000000 + 2 * u64(call));
            // The signed sum lets the shift be negative: with 4096 elements the middle is 2048,
            // and after a removal at the front that element is at 2047.
            const u32 after = u32(int(middle) + c.shift);
            if (&array[after] != before)
                ++moved;
        }
        // Allows 312 moves in 20000 calls, far fewer than one for each call but enough for growth
        // and for occasional recentring.
        EXPECT_LE(moved, kCalls / 64) << c.name;
        EXPECT_EQ(Items(array), std::vector<u64>(expected.begin(), expected.end())) << c.name;
    }
}

TEST(Array, StorageIsReleasedWithItsSize)
{
    // Other live allocations are part of these totals, so they serve as a baseline instead of
    // expecting zero.
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetTotalMemoryUsed();
    {
        Array<u64, MemoryCategory::Misc> array;
        for (u64 i = 0; i < 100; ++i)
            array.Add(i);
        // A hundred adds end at a capacity of 128, so the block counts 128 * 8 bytes for the
        // elements and 8 more on top.
        EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes + 128 * 8 + 8);
        array.RemoveAll(false, true);
        EXPECT_EQ(array.GetCapacity(), 128u);
    }
    // The array has left its scope, so both totals must be back at the baseline, the extra 8 bytes
    // included.
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes);
}

} // namespace
