/*
 * Exercises a fixed-size node pool through its allocate and free cycle. Nodes come out in rising
 * address order, a freed one is reused before untouched ones, and a used list keeps the newest at
 * its head. Pointers that are not the start of one of the pool's own nodes are refused.
 */
#include "EngineCore/LowLevel/Core/Pool.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

struct Item {
    int value = 5;
};

TEST(Pool, HandsOutNodesInAddressOrderUntilExhausted)
{
    Pool<Item> pool(3);
    Item* a = pool.Allocate();
    Item* b = pool.Allocate();
    Item* c = pool.Allocate();
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_FALSE(pool.HasFreeNode());
    EXPECT_EQ(pool.GetUsedCount(), 3u);
    EXPECT_EQ(&pool.GetUsedHead()->payload, c) << "most recently allocated first";
}

TEST(Pool, FreedNodeIsReconstructedAndHandedOutNext)
{
    Pool<Item> pool(4);
    Item* a = pool.Allocate();
    Item* b = pool.Allocate();
    b->value = 99;
    EXPECT_TRUE(pool.Free(b));
    EXPECT_EQ(pool.Allocate(), b);
    // The 99 written earlier is gone because the payload is constructed afresh, bringing back the
    // default of 5.
    EXPECT_EQ(b->value, 5);
    EXPECT_TRUE(pool.Free(a));
    EXPECT_EQ(pool.GetUsedCount(), 1u);
    EXPECT_EQ(&pool.GetUsedHead()->payload, b);
}

TEST(Pool, ForeignOrMisplacedPointersAreRefused)
{
    Pool<Item> pool(2);
    Pool<Item> other(2);
    Item* a = pool.Allocate();
    Item* foreign = other.Allocate();
    EXPECT_FALSE(pool.Free(foreign)) << "another pool's node";
    EXPECT_EQ(other.GetUsedCount(), 1u);
    EXPECT_FALSE(pool.Free(reinterpret_cast<Item*>(reinterpret_cast<char*>(a) + 4))) << "inside a node";
    EXPECT_TRUE(pool.Contains(a));
    EXPECT_TRUE(pool.Free(a));
    EXPECT_FALSE(pool.Free(a)) << "a pool with no used node takes nothing back";
    EXPECT_EQ(pool.GetUsedCount(), 0u);
}

TEST(Pool, WithoutStorageItHandsOutNothing)
{
    Memory::SetFailureInjector([](u32, MemoryTag) { return true; });
    Pool<Item> pool(16);
    // Storage is requested in the constructor, so the injector is needed only there. Allocate
    // still returns null afterwards, although memory is available again.
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(pool.GetNodeCount(), 0u);
    EXPECT_EQ(pool.Allocate(), nullptr);
}

} // namespace
