/*
 * Pins down how the engine's memory counters move. The counters belong to the whole process, so a
 * test takes a baseline first and compares against it instead of expecting absolute values. Blocks
 * go through the raw, macro and typed calls, and a failure injector stands in for running out of
 * memory.
 */
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

// Returning true makes the allocation fail, whatever its size or tag.
bool FailEverything(u32, MemoryTag)
{
    return true;
}

struct Counted {
    static inline int destroyed = 0;
    int value = 7;
    ~Counted() { ++destroyed; }
};

TEST(Memory, AllocAndFreeWithTheSameSizeRestoreTheCounters)
{
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetTotalMemoryUsed();
    void* block = Memory::Alloc(100, MemoryCategory::Misc, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes + 100);
    Memory::Free(block, 100);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes);
}

TEST(Memory, ReleasingWithAnotherSizeLeavesTheByteCountOffByTheDifference)
{
    u32 bytes = Memory::GetTotalMemoryUsed();
    void* block = Memory::Alloc(64, MemoryCategory::Misc, __FILE__, __LINE__);
    // Free subtracts the size it is given, not the size allocated: 64 added and 60 taken away
    // leaves 4 bytes too many.
    Memory::Free(block, 60);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes + 4);
    // The opposite mismatch, 8 added and 12 removed, cancels those 4 bytes so the total ends where
    // it began.
    void* repair = Memory::Alloc(8, MemoryCategory::Misc, __FILE__, __LINE__);
    Memory::Free(repair, 12);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes);
}

TEST(Memory, AFailedAllocationLeavesTheCountersUnchanged)
{
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetTotalMemoryUsed();
    Memory::SetFailureInjector(FailEverything);
    void* block = CORVANE_ALLOC(32, MemoryCategory::Misc);
    // The injector stays installed until replaced, so it is removed before the checks; otherwise
    // later allocations would fail too.
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes);
}

TEST(Memory, TypedFreeDestroysOnRequestAndClearsThePointer)
{
    u32 blocks = Memory::GetAllocationCount();
    Counted* none = nullptr;
    Memory::Free(none, true);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    Counted::destroyed = 0;
    Counted* kept = CORVANE_NEW(Counted, MemoryCategory::Misc);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->value, 7);
    // With false the block is released but the destructor does not run; the caller's pointer is
    // still set to null.
    Memory::Free(kept, false);
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(Counted::destroyed, 0);

    Counted* destroyed = CORVANE_NEW(Counted, MemoryCategory::Misc);
    Memory::Free(destroyed, true);
    EXPECT_EQ(destroyed, nullptr);
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(Memory, GraphicMemoryIgnoresTheCategory)
{
    u32 before = Memory::GetGraphicMemoryUsed();
    Memory::AddGraphicMemory(MemoryCategory::Meshes, 4096);
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), before + 4096);
    Memory::RemoveGraphicMemory(MemoryCategory::Textures, 4096);
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), before);
}

TEST(Memory, CategoryNames)
{
    EXPECT_EQ(MemoryCategory::GetName(0), nullptr);
    EXPECT_STREQ(MemoryCategory::GetName(1), "Debug0");
    EXPECT_STREQ(MemoryCategory::GetName(MemoryCategory::AI), "AI");
    EXPECT_STREQ(MemoryCategory::GetName(MemoryCategory::Strings), "Strings");
    // Valid indices run from 1 to 35; the neighbours 0 and 36 give null.
    EXPECT_STREQ(MemoryCategory::GetName(35), "Buffers");
    EXPECT_EQ(MemoryCategory::GetName(36), nullptr);
}

} // namespace
