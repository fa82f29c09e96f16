#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

TEST(Growth, NextCapacityDoublesWithinItsBounds)
{
    constexpr u32 kLimit = StorageBlock::MaxCount(1);
    struct Case {
        u32 capacity;
        u64 needed;
        u32 limit;
        u32 minimum;
        u32 expected;
    };
    const Case cases[] = {
        {0, 1, kLimit, 0, 1},
        {0, 1, kLimit, 16, 16},
        {0, 40, kLimit, 16, 40},
        {10, 11, kLimit, 0, 20},
        {10, 50, kLimit, 0, 50},
        // Doubling would pass the limit: the limit, as long as what is needed fits in it.
        {0x80000000u, 0x80000001u, kLimit, 0, kLimit},
        {kLimit - 1, kLimit, kLimit, 0, kLimit},
        // What is needed is past the limit (or past any u32): refused.
        {kLimit, u64(kLimit) + 1, kLimit, 0, 0},
        {100, 0x1FFFFFFFFull, kLimit, 0, 0},
        {4, 5, 6, 0, 6},
        {4, 7, 6, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Growth::NextCapacity(c.capacity, c.needed, c.limit, c.minimum), c.expected)
            << c.capacity << " needing " << c.needed << " within " << c.limit << " from " << c.minimum;
}
