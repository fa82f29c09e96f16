#include "EngineCore/HighLevel/Scripting/ScriptMemory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Corvane::EngineCore;

namespace {

struct ScriptMemoryInstalled : ::testing::Test {
    void SetUp() override { ScriptMemory::Initialize(); }
    void TearDown() override { ScriptMemory::Shutdown(); }
};

TEST_F(ScriptMemoryInstalled, ReallocateKeepsContentAndUsesThePools)
{
    char* block = static_cast<char*>(ScriptMemory::Reallocate(nullptr, 0, 10));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789", 10);
    block = static_cast<char*>(ScriptMemory::Reallocate(block, 10, 300));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    block = static_cast<char*>(ScriptMemory::Reallocate(block, 300, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123", 4), 0);
    ScriptMemory::Free(block, 4);
    EXPECT_EQ(ScriptMemory::GetUsageRatio(), 0.0f);
}

void RunOrFail(lua50_State* L, const std::string& script)
{
    ASSERT_EQ(lua50L_loadbuffer(L, script.data(), script.size(), "=test"), 0) << lua50_tostring(L, -1);
    ASSERT_EQ(lua50_pcall(L, 0, 0, 0), 0) << lua50_tostring(L, -1);
}

// A state counts what its blocks hold, pool nodes and links included, not the sizes it asked
// for: a list of small tables under a limit takes no more of the heap than the limit, and what
// gcinfo shows for such a list is what the pools took for it. The slack is a part-filled pool of
// each size class.
TEST_F(ScriptMemoryInstalled, TheStateCountsWhatItsSmallBlocksHold)
{
    // Under the collector's stress mode every allocation collects the whole growing list: the
    // fills would take hours, and what is checked here is the count, not the collector.
    if (const char* stress = std::getenv("CORVANE_LUA_STRESS"); stress != nullptr && std::strstr(stress, "gc") != nullptr)
        GTEST_SKIP() << "the collector's stress mode collects at every allocation";
    constexpr long long kSlack = 2 << 20;
    constexpr long long kLimitRoom = 4 << 20;
    lua50_State* L = lua50_open();
    ASSERT_NE(L, nullptr);
    lua50open_base(L);
    const char* fill = "for i = 1, 10000000 do KEEP = { KEEP, i } end";
    ASSERT_EQ(lua50L_loadbuffer(L, fill, std::strlen(fill), "=fill"), 0);
    const long long heapBefore = Memory::GetTotalMemoryUsed();
    lua50_setmemorylimit(L, (size_t(lua50_getgccount(L)) << 10) + kLimitRoom);
    ASSERT_EQ(lua50_pcall(L, 0, 0, 0), LUA50_ERRMEM);
    EXPECT_STREQ(lua50_tostring(L, -1), "not enough memory");
    lua50_pop(L, 1);
    EXPECT_LE(Memory::GetTotalMemoryUsed() - heapBefore, kLimitRoom + kSlack);
    lua50_close(L);

    // Far more tables than the nodes freed above: most of them take new pools.
    L = lua50_open();
    ASSERT_NE(L, nullptr);
    lua50open_base(L);
    const long long heap = Memory::GetTotalMemoryUsed();
    const long long counted = static_cast<long long>(lua50_getgccount(L)) << 10;
    RunOrFail(L, "for i = 1, 200000 do KEEP = { KEEP, i } end");
    const long long heapGrowth = Memory::GetTotalMemoryUsed() - heap;
    const long long countedGrowth = (static_cast<long long>(lua50_getgccount(L)) << 10) - counted;
    EXPECT_GE(countedGrowth + kSlack, heapGrowth) << countedGrowth << " counted";
    lua50_close(L);
}

// The pools find a block's size class from the length given back, so every release must name
// the size the block was made with: a running state must give back exactly what it took.
long long outstandingBytes = 0;

void* CountingReallocate(void* block, size_t oldSize, size_t newSize)
{
    void* fresh = ScriptMemory::Reallocate(block, oldSize, newSize);
    if (fresh != nullptr)
        outstandingBytes += static_cast<long long>(newSize) - (block != nullptr ? static_cast<long long>(oldSize) : 0);
    return fresh;
}

void CountingFree(void* block, size_t size)
{
    if (block != nullptr)
        outstandingBytes -= static_cast<long long>(size);
    ScriptMemory::Free(block, size);
}

TEST(ScriptMemory, LuaRunsOnThePoolsAndGivesBackWhatItTook)
{
    lua50_setallocator(&CountingReallocate, &CountingFree);
    outstandingBytes = 0;
    lua50_State* L = lua50_open();
    ASSERT_NE(L, nullptr);
    lua50open_base(L);
    const char* script =
        "local t = {} for i = 1, 2000 do t[i] = 'item' .. i end\n"
        "local s = '' for i = 1, 2000, 400 do s = s .. t[i] end\n"
        "result = s collectgarbage()";
    ASSERT_EQ(lua50L_loadbuffer(L, script, std::strlen(script), "=test"), 0) << lua50_tostring(L, -1);
    ASSERT_EQ(lua50_pcall(L, 0, 0, 0), 0) << lua50_tostring(L, -1);
    lua50_getglobal(L, "result");
    EXPECT_STREQ(lua50_tostring(L, -1), "item1item401item801item1201item1601");
    EXPECT_GT(outstandingBytes, 0);
    lua50_close(L);
    EXPECT_EQ(outstandingBytes, 0);
    lua50_setallocator(nullptr, nullptr);
}

} // namespace
