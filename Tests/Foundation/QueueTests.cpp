/*
 * Covers a bounded first-in, first-out queue whose slots are reused in a ring. Pushing to a full
 * queue and popping from an empty one report false instead of growing or failing hard.
 */
#include "EngineCore/LowLevel/Core/Queue.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

TEST(Queue, FullQueueRefusesAndPopFreesTheOldestSlot)
{
    Queue<int> queue(4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(queue.PushBack(i));
    EXPECT_FALSE(queue.PushBack(5));
    EXPECT_EQ(queue.GetCount(), 4u);
    int oldest = 0;
    EXPECT_TRUE(queue.PopFront(oldest));
    EXPECT_EQ(oldest, 1);
    EXPECT_TRUE(queue.PushBack(6));
    // Values 1 to 4 fill slots 0 to 3. Popping 1 moves the front to slot 1, and 6 wraps into slot
    // 0, one element before the front.
    EXPECT_EQ(&queue.GetAt(3), &queue.GetAt(0) - 1) << "the push took the slot the pop freed";
    const int expected[] = {2, 3, 4, 6};
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(queue.GetAt(k), expected[k]);
}

TEST(Queue, ClearSetCapacityAndEmptyPops)
{
    Queue<String> queue(2);
    EXPECT_FALSE(queue.PopFront());
    queue.PushBack(String("a text long enough for a block"));
    queue.PushBack(String("b"));
    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_TRUE(queue.PushBack(String("c")));
    // Changing the capacity drops the queued "c", so the count falls to 0.
    queue.SetCapacity(3);
    EXPECT_EQ(queue.GetCapacity(), 3u);
    EXPECT_EQ(queue.GetCount(), 0u);
    String out("keep");
    // A refused pop must leave the output argument untouched.
    EXPECT_FALSE(queue.PopFront(out));
    EXPECT_EQ(out, "keep");
}

TEST(Queue, WithoutStorageEveryPushIsRefused)
{
    Memory::SetFailureInjector([](u32, MemoryTag) { return true; });
    Queue<int> queue(8);
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(queue.GetCapacity(), 0u);
    EXPECT_FALSE(queue.PushBack(1));
    EXPECT_FALSE(queue.PopFront());
}

} // namespace
