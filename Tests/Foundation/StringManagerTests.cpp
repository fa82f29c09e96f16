/*
 * Checks how a string manager serves blocks: lengths up to 256 come from pools of fixed node
 * sizes, while longer ones, failed pool creation and calls from other threads lead to heap blocks
 * with a header. The tests watch this through GetPoolCount, the Memory counters and a failure
 * injector that sees the requested sizes. The injector is global state, so each test that sets it
 * resets it to nullptr before going on. Free needs the length used for Alloc, or one of the same
 * class, and clears the caller's pointer.
 */
#include "EngineCore/LowLevel/Core/StringManager.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Refuses every request, whatever its size or tag; an injector returns true to make an allocation
// fail.
bool FailEverything(u32, MemoryTag)
{
    return true;
}

// Each test builds its own manager on the test's thread, which thereby owns its pools.
TEST(StringManager, SizeClassesAndTheHeapPath)
{
    StringManager manager;
    struct Case {
        u32 length;
        u32 poolClassProbe;
    };
    // The lengths sit on both sides of the class limits: 16 still fits class 16, while 17 moves to
    // class 32. The count stays 1 for 0, 1 and 16 because a pool outlives the release of its last
    // node.
    for (const Case& c : {Case{0, 16}, Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{64, 64}, Case{65, 128},
                          Case{256, 256}}) {
        char* block = manager.Alloc(c.length);
        ASSERT_NE(block, nullptr) << c.length;
        EXPECT_EQ(manager.GetPoolCount(c.poolClassProbe), 1u) << c.length;
        // A length of 0 is served from class 16 but Free ignores 0, so that block is handed back
        // with length 1.
        manager.Free(c.length == 0 ? 1 : c.length, block);
        EXPECT_EQ(block, nullptr);
    }
    // The counts are taken after the pools exist, so the difference below comes from the large
    // block alone.
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetTotalMemoryUsed();
    char* large = manager.Alloc(257);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(StorageBlock::GetCount(large), 257u) << "heap blocks record their length in the header";
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    // The heap block costs its 257 bytes plus an 8-byte header.
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes + 257 + 8);
    std::memset(large, 'x', 257);
    manager.Free(257, large);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), bytes);
}

// Filled by RecordSize and cleared before each measured Alloc, so sizes from one class cannot
// satisfy the check of the next.
std::vector<u32> requestedSizes;

bool RecordSize(u32 size, MemoryTag tag)
{
    // Other tags are left out, and returning false lets the allocation go through, so this
    // injector observes without changing anything.
    if (tag == MemoryCategory::Strings)
        requestedSizes.push_back(size);
    return false;
}

TEST(StringManager, EachClassTakesItsNodeBlockInOneRequest)
{
    StringManager manager;
    struct Case {
        u32 length;
        u32 bytes;
    };
    // Each node takes its class size plus 16 bytes, and the whole block adds an 8-byte header:
    // class 16 asks for 8192 * 32 + 8 = 262152 bytes. The larger classes hold fewer nodes.
    for (const Case& c : {Case{16, 8192 * 32 + 8}, Case{32, 8192 * 48 + 8}, Case{64, 4096 * 80 + 8},
                          Case{128, 2048 * 144 + 8}, Case{256, 1024 * 272 + 8}}) {
        requestedSizes.clear();
        Memory::SetFailureInjector(RecordSize);
        char* block = manager.Alloc(c.length);
        Memory::SetFailureInjector(nullptr);
        EXPECT_NE(std::find(requestedSizes.begin(), requestedSizes.end(), c.bytes), requestedSizes.end())
            << c.length;
        manager.Free(c.length, block);
    }
}

TEST(StringManager, AFullPoolAddsAnotherAndFreedNodesAreReusedFirst)
{
    StringManager manager;
    std::vector<char*> blocks;
    // Length 10 falls in class 16, whose pool holds 8192 nodes, so this fills the first pool
    // exactly and the next Alloc needs a second.
    for (u32 i = 0; i < 8192; ++i)
        blocks.push_back(manager.Alloc(10));
    EXPECT_EQ(manager.GetPoolCount(16), 1u);
    char* second = manager.Alloc(16);
    EXPECT_EQ(manager.GetPoolCount(16), 2u);

    // Free sets blocks[100] to null, so the address is saved first for the comparison.
    char* freed = blocks[100];
    manager.Free(10, blocks[100]);
    EXPECT_EQ(manager.Alloc(5), freed) << "the first pool with a free node serves";
    blocks[100] = freed;

    manager.Free(16, second);
    for (char*& block : blocks)
        manager.Free(10, block);
}

// Each manager finds its own pools: a manager that filled several pools and is gone leaves
// nothing another manager's frees could be sent to.
TEST(StringManager, EachManagerFindsOnlyItsOwnPools)
{
    {
        StringManager filled;
        std::vector<char*> blocks;
        // Three full pools of 8192 nodes each.
        for (u32 i = 0; i < 3 * 8192; ++i)
            blocks.push_back(filled.Alloc(10));
        EXPECT_EQ(filled.GetPoolCount(16), 3u);
        for (char*& block : blocks)
            filled.Free(10, block);
    }
    StringManager manager;
    std::vector<char*> blocks;
    // One block more than a pool holds, so the last one, blocks[8192], is the single node taken
    // from the second pool.
    for (u32 i = 0; i < 8193; ++i)
        blocks.push_back(manager.Alloc(10));
    EXPECT_EQ(manager.GetPoolCount(16), 2u);
    char* freed = blocks[8192];
    manager.Free(10, blocks[8192]);
    EXPECT_EQ(blocks[8192], nullptr);
    EXPECT_EQ(manager.Alloc(10), freed) << "the freed node went back to this manager's second pool";
    blocks[8192] = freed;
    for (char*& block : blocks)
        manager.Free(10, block);
}

TEST(StringManager, FailingToCreateAPoolFallsBackToTheHeap)
{
    StringManager manager;
    // The pool for class 32 needs 8192 * 48 + 8 = 393224 bytes and is refused, while a heap block
    // for 20 characters stays far below the limit.
    Memory::SetFailureInjector([](u32 size, MemoryTag) { return size > 100000; });
    char* block = manager.Alloc(20);
    Memory::SetFailureInjector(nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(manager.GetPoolCount(32), 0u);
    EXPECT_EQ(StorageBlock::GetCount(block), 20u);
    // The length alone would point to class 32, but this block came from the heap, so Free has to
    // tell the two apart.
    manager.Free(20, block);

    Memory::SetFailureInjector(FailEverything);
    EXPECT_EQ(manager.Alloc(20), nullptr) << "no pool and no heap";
    EXPECT_EQ(manager.Alloc(300), nullptr);
    Memory::SetFailureInjector(nullptr);
}

TEST(StringManager, OtherThreadsTakeHeapBlocksTheOwnerCanRelease)
{
    StringManager manager;
    char* block = nullptr;
    // The worker did not build the manager and so does not own its pools; join makes its write to
    // block visible here.
    std::thread worker([&] { block = manager.Alloc(10); });
    worker.join();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(StorageBlock::GetCount(block), 10u);
    EXPECT_EQ(manager.GetPoolCount(16), 0u);
    // Counted after the worker has ended, so that the drop by one is the released block.
    u32 blocks = Memory::GetAllocationCount();
    manager.Free(10, block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks - 1);
}

TEST(StringManager, PoolBlocksReleasedByAnotherThreadReturnToTheirPool)
{
    StringManager manager;
    std::vector<char*> blocks;
    for (u32 i = 0; i < 1000; ++i) {
        blocks.push_back(manager.Alloc(24));
        std::memset(blocks.back(), 'a', 24);
    }
    // The pointers are cleared through the references, which the loop after join checks.
    std::thread worker([&] {
        for (char*& block : blocks)
            manager.Free(24, block);
    });
    worker.join();
    for (char* block : blocks)
        EXPECT_EQ(block, nullptr);

    // The owner takes them back on its next call; the pool then serves 8,192 without growing.
    std::vector<char*> again;
    // Were the 1000 nodes not returned, 7192 would be left in the pool and this loop would need a
    // second one.
    for (u32 i = 0; i < 8192; ++i)
        again.push_back(manager.Alloc(24));
    EXPECT_EQ(manager.GetPoolCount(32), 1u);
    for (char*& block : again)
        manager.Free(24, block);
}

TEST(StringManager, ConcurrentWorkersAndOwnerKeepThePoolsIntact)
{
    StringManager manager;
    std::vector<char*> shared;
    // Lengths 1 to 256 spread the blocks over all five classes; the worker repeats the same
    // formula to free each with its own length.
    for (u32 i = 0; i < 4000; ++i)
        shared.push_back(manager.Alloc(1 + i % 256));
    std::thread worker([&] {
        for (u32 i = 0; i < shared.size(); ++i)
            manager.Free(1 + i % 256, shared[i]);
        for (u32 i = 0; i < 2000; ++i) {
            // Lengths here reach 300, so the worker also asks for blocks longer than any pool
            // class.
            char* own = manager.Alloc(1 + i % 300);
            manager.Free(1 + i % 300, own);
        }
    });
    // The owner allocates and frees while the worker hands nodes back. It does not touch shared
    // meanwhile, so the manager is what both threads contend for. Nothing is compared: damage
    // would show as a crash or a sanitizer report.
    for (u32 i = 0; i < 20000; ++i) {
        char* block = manager.Alloc(1 + i % 256);
        block[0] = 'x';
        manager.Free(1 + i % 256, block);
    }
    worker.join();
}

TEST(StringManager, FreeIgnoresNullAndZeroLength)
{
    StringManager manager;
    char* none = nullptr;
    manager.Free(10, none);
    char* block = manager.Alloc(8);
    char* kept = block;
    // With length 0 the block is not released and the pointer is not cleared, so the block is
    // still valid for the real Free below.
    manager.Free(0, block);
    EXPECT_EQ(block, kept);
    manager.Free(8, block);
    char* zero = manager.Alloc(0);
    EXPECT_NE(zero, nullptr) << "the owner serves a length of 0 from class 16";
    manager.Free(1, zero);
    // A non-null start value, so that nullptr afterwards proves the worker stored the result of
    // Alloc.
    char* fromWorker = reinterpret_cast<char*>(1);
    std::thread worker([&] { fromWorker = manager.Alloc(0); });
    worker.join();
    EXPECT_EQ(fromWorker, nullptr) << "other threads get no heap block for a length of 0";
}

} // namespace
