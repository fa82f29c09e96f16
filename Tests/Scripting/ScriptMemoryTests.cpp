#include "EngineCore/HighLevel/Scripting/ScriptMemory.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

#include <gtest/gtest.h>

#include <cstring>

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
