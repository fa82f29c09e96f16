// The C API: stack, conversions, calls and errors, references, memory hooks, collector,
// coroutines driven from C and the debug interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

namespace {

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = lua50_open();
        lua50open_base(L);
        lua50open_string(L);
        lua50_settop(L, 0);
    }
    void TearDown() override {
        if (L) lua50_close(L);
    }
    void Run(const char* code) {
        ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=api"), 0) << lua50_tostring(L, -1);
        ASSERT_EQ(lua50_pcall(L, 0, LUA50_MULTRET, 0), 0) << lua50_tostring(L, -1);
    }
    lua50_State* L = nullptr;
};

TEST_F(ApiTest, StackManipulation) {
    for (int i = 1; i <= 5; i++) lua50_pushnumber(L, static_cast<lua50_Number>(i));
    lua50_insert(L, 2);     // 1 5 2 3 4
    lua50_remove(L, -2);    // 1 5 2 4
    lua50_pushvalue(L, 1);  // 1 5 2 4 1
    lua50_replace(L, 2);    // 1 1 2 4
    ASSERT_EQ(lua50_gettop(L), 4);
    std::string seen;
    for (int i = 1; i <= 4; i++) seen += lua50_tostring(L, i);
    EXPECT_EQ(seen, "1124");
    lua50_settop(L, 6);
    EXPECT_EQ(lua50_type(L, 6), LUA50_TNIL);
    EXPECT_EQ(lua50_type(L, 7), LUA50_TNONE);
    EXPECT_STREQ(lua50_typename(L, LUA50_TNONE), "no value");
    EXPECT_EQ(lua50_checkstack(L, 100), 1);
    EXPECT_EQ(lua50_checkstack(L, 3000), 0);
}

TEST_F(ApiTest, ConversionsFollowLua50) {
    lua50_pushnumber(L, 10);
    EXPECT_EQ(lua50_type(L, -1), LUA50_TNUMBER);
    EXPECT_STREQ(lua50_tostring(L, -1), "10");
    EXPECT_EQ(lua50_type(L, -1), LUA50_TSTRING) << "lua_tostring converts in place";
    struct Case {
        const char* text;
        bool isNumber;
        float value;
    };
    // Whatever C's strtod reads converts (hexadecimal, infinity), as long as only spaces follow.
    const Case cases[] = {{"  5  ", true, 5},     {"1e5", true, 1e5f},       {"-.5", true, -0.5f},
                          {"5.", true, 5},        {"0x10", true, 16},        {" 0X1a ", true, 26},
                          {"inf", true, INFINITY}, {"0x", false, 0},         {"0x1g", false, 0},
                          {"1e", false, 0},       {"", false, 0},            {" ", false, 0},
                          {"5x", false, 0},       {"1 2", false, 0}};
    for (const Case& c : cases) {
        lua50_pushstring(L, c.text);
        EXPECT_EQ(lua50_isnumber(L, -1), c.isNumber) << c.text;
        EXPECT_EQ(lua50_tonumber(L, -1), c.value) << c.text;
        lua50_pop(L, 1);
    }
    lua50_pushboolean(L, 0);
    EXPECT_EQ(lua50_toboolean(L, -1), 0);
    EXPECT_EQ(lua50_tostring(L, -1), nullptr);
    EXPECT_EQ(lua50_toboolean(L, 50), 0);
}

TEST_F(ApiTest, NextVisitsKeysInLua50Order) {
    lua50_newtable(L);
    for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        lua50_pushstring(L, k);
        lua50_pushboolean(L, 1);
        lua50_settable(L, 1);
    }
    std::string order;
    lua50_pushnil(L);
    while (lua50_next(L, 1)) {
        order += lua50_tostring(L, -2);
        lua50_pop(L, 1);
    }
    EXPECT_EQ(order, "acbedgfh");
}

TEST_F(ApiTest, PcallStatusesAndHandlers) {
    lua50_pushcfunction(L, [](lua50_State* S) {
        lua50_pushstring(S, "custom");
        return lua50_error(S);
    });
    EXPECT_EQ(lua50_pcall(L, 0, 0, 0), LUA50_ERRRUN);
    EXPECT_STREQ(lua50_tostring(L, -1), "custom");
    lua50_settop(L, 0);
    // A failing handler ends in LUA50_ERRERR.
    lua50_pushcfunction(L, [](lua50_State* S) { return lua50_error(S); });
    lua50_pushcfunction(L, [](lua50_State* S) { return lua50L_error(S, "first"); });
    EXPECT_EQ(lua50_pcall(L, 0, 0, 1), LUA50_ERRERR);
    EXPECT_STREQ(lua50_tostring(L, -1), "error in error handling");
    lua50_settop(L, 0);
    EXPECT_EQ(lua50L_loadbuffer(L, "x = = 1", 7, "=chunk"), LUA50_ERRSYNTAX);
    EXPECT_STREQ(lua50_tostring(L, -1), "chunk:1: unexpected symbol near `='");
    lua50_settop(L, 0);
    EXPECT_EQ(lua50L_loadfile(L, "/nonexistent/file.lua"), LUA50_ERRFILE);
    EXPECT_STREQ(lua50_tostring(L, -1), "cannot read /nonexistent/file.lua: No such file or directory");
    lua50_settop(L, 0);
    int value = 0;
    EXPECT_EQ(lua50_cpcall(L, [](lua50_State* S) {
        *static_cast<int*>(lua50_touserdata(S, 1)) = 7;
        return 0;
    }, &value), 0);
    EXPECT_EQ(value, 7);
}

TEST_F(ApiTest, ArgumentErrorsNameTheFunction) {
    lua50_register(L, "needsnumber", [](lua50_State* S) {
        lua50L_checknumber(S, 2);
        return 0;
    });
    const char* code = "local ok, m = pcall(function() needsnumber(1, {}) end) return m";
    Run(code);
    EXPECT_STREQ(lua50_tostring(L, -1), "api:1: bad argument #2 to `needsnumber' (number expected, got table)");
    lua50_settop(L, 0);
    Run("local t = {f = needsnumber} local ok, m = pcall(function() t:f() end) return m");
    EXPECT_STREQ(lua50_tostring(L, -1), "api:1: bad argument #1 to `f' (number expected, got no value)");
}

TEST_F(ApiTest, ReferencesStartAtThreeAndAreReused) {
    lua50_pushstring(L, "a");
    int first = lua50L_ref(L, LUA50_REGISTRYINDEX);
    lua50_pushstring(L, "b");
    int second = lua50L_ref(L, LUA50_REGISTRYINDEX);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 4);
    lua50_pushnil(L);
    EXPECT_EQ(lua50L_ref(L, LUA50_REGISTRYINDEX), LUA50_REFNIL);
    lua50L_unref(L, LUA50_REGISTRYINDEX, first);
    lua50_pushstring(L, "c");
    EXPECT_EQ(lua50L_ref(L, LUA50_REGISTRYINDEX), first);
    lua50_getref(L, second);
    EXPECT_STREQ(lua50_tostring(L, -1), "b");
}

// A host's table of references: r[tableRef][r[keyRef]] in one call, raw, and nil for
// anything that is missing or not a table.
TEST_F(ApiTest, RefMemberReadsATableMemberThroughATableOfReferences) {
    Run("members = setmetatable({ onHit = 'hit' }, { __index = function() return 'meta' end })");
    lua50_newtable(L);
    lua50_pushvalue(L, -1);
    int refs = lua50L_ref(L, LUA50_REGISTRYINDEX);
    lua50_pushstring(L, "members");
    lua50_gettable(L, LUA50_GLOBALSINDEX);
    int table = lua50L_ref(L, 1);
    lua50_pushstring(L, "onHit");
    int hit = lua50L_ref(L, 1);
    lua50_pushstring(L, "onMiss");
    int miss = lua50L_ref(L, 1);
    lua50_pushnumber(L, 5);
    int number = lua50L_ref(L, 1);
    lua50_settop(L, 0);

    struct Case {
        int refs, table, key;
        const char* expected;  // null: nil
    } cases[] = {
        {refs, table, hit, "hit"},
        {refs, table, miss, nullptr},      // raw: the __index metamethod is not asked
        {refs, number, hit, nullptr},      // not a table
        {refs, table, 999, nullptr},       // no such key reference
        {refs, 999, hit, nullptr},         // no such table reference
        {999, table, hit, nullptr},        // no such table of references
    };
    for (const Case& c : cases) {
        lua50_getrefmember(L, c.refs, c.table, c.key);
        EXPECT_EQ(lua50_gettop(L), 1);
        if (c.expected != nullptr) EXPECT_STREQ(lua50_tostring(L, -1), c.expected);
        else EXPECT_TRUE(lua50_isnil(L, -1)) << c.table << " " << c.key;
        lua50_settop(L, 0);
    }
}

TEST_F(ApiTest, UserdataMetatablesAndFinalizersOnClose) {
    static std::string order;
    order.clear();
    EXPECT_EQ(lua50L_newmetatable(L, "Thing"), 1);
    EXPECT_EQ(lua50L_newmetatable(L, "Thing"), 0);
    lua50_settop(L, 0);
    for (int i = 1; i <= 4; i++) {
        int* block = static_cast<int*>(lua50_newuserdata(L, sizeof(int)));
        *block = i;
        lua50L_getmetatable(L, "Thing");
        lua50_pushliteral(L, "__gc");
        lua50_pushcfunction(L, [](lua50_State* S) {
            order += std::to_string(*static_cast<int*>(lua50_touserdata(S, 1)));
            return 0;
        });
        lua50_rawset(L, -3);
        lua50_setmetatable(L, -2);
        EXPECT_NE(lua50L_checkudata(L, -1, "Thing"), nullptr);
        EXPECT_EQ(lua50L_checkudata(L, -1, "Other"), nullptr);
    }
    lua50_close(L);
    L = nullptr;
    EXPECT_EQ(order, "4321");
}

struct AllocationLog {
    long blocks = 0;
    long bytes = 0;
    bool sizesMatch = true;
    long failAfter = -1;
};
AllocationLog gAllocations;

void* CountingReallocate(void* block, size_t oldSize, size_t newSize) {
    if (gAllocations.failAfter == 0) return nullptr;
    if (gAllocations.failAfter > 0) gAllocations.failAfter--;
    if (block == nullptr) {
        gAllocations.blocks++;
        if (oldSize != 0) gAllocations.sizesMatch = false;
    }
    gAllocations.bytes += static_cast<long>(newSize) - static_cast<long>(block ? oldSize : 0);
    return realloc(block, newSize);
}

void CountingFree(void* block, size_t size) {
    gAllocations.blocks--;
    gAllocations.bytes -= static_cast<long>(size);
    free(block);
}

// A state whose every block goes through the counting hooks, with the base and string libraries.
lua50_State* OpenCountedState() {
    gAllocations = {};
    lua50_setallocator(CountingReallocate, CountingFree);
    lua50_State* L = lua50_open();
    if (L != nullptr) {
        lua50open_base(L);
        lua50open_string(L);
    }
    return L;
}

TEST(LuaMemoryHooks, EveryAllocationGoesThroughTheHooksWithMatchingSizes) {
    lua50_State* L = OpenCountedState();
    ASSERT_NE(L, nullptr);
    const char* code = "local t = {} for i = 1, 1000 do t[i] = {i, 'x' .. i} end collectgarbage() return string.rep('ab', 100)";
    ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=hooks"), 0);
    ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0);
    EXPECT_GT(gAllocations.blocks, 0);
    lua50_close(L);
    lua50_setallocator(nullptr, nullptr);
    EXPECT_EQ(gAllocations.blocks, 0);
    EXPECT_EQ(gAllocations.bytes, 0);
    EXPECT_TRUE(gAllocations.sizesMatch);
}

TEST(LuaMemoryHooks, FailedAllocationIsAMemoryErrorNotACrash) {
    gAllocations = {};
    lua50_setallocator(CountingReallocate, CountingFree);
    lua50_State* L = lua50_open();
    ASSERT_NE(L, nullptr);
    lua50open_base(L);
    const char* code = "local t = {} for i = 1, 100000 do t[i] = {} end";
    ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=oom"), 0);
    gAllocations.failAfter = 200;
    EXPECT_EQ(lua50_pcall(L, 0, 0, 0), LUA50_ERRMEM);
    EXPECT_STREQ(lua50_tostring(L, -1), "not enough memory");
    gAllocations.failAfter = -1;
    lua50_close(L);
    lua50_setallocator(nullptr, nullptr);
    EXPECT_EQ(gAllocations.bytes, 0);
}

// A growth refused at any of its allocations (the node vector, the array) leaves the table whole:
// every key put before it is there once with its value, the refused key is absent, and the table
// goes on taking keys. Integer, string and other number keys, so that both parts grow.
TEST(LuaMemoryHooks, ARefusedTableGrowthLeavesTheTableWhole) {
    gAllocations = {};
    lua50_setallocator(CountingReallocate, CountingFree);
    lua50_State* L = lua50_open();
    ASSERT_NE(L, nullptr);
    lua50open_base(L);
    const char* setup =
        "function fill(t, n) for i = 1, n do t[i] = i t['s' .. i] = i t[i + 0.5] = i end end\n"
        "function check(t, n)\n"
        "  local c = 0 for k, v in pairs(t) do c = c + 1 assert(type(v) == 'number', tostring(k)) end\n"
        "  assert(c == 3 * n, 'pairs sees ' .. c)\n"
        "  for i = 1, n do assert(t[i] == i and t['s' .. i] == i and t[i + 0.5] == i) end\n"
        "end\n"
        "fill({}, 300)";  // the key strings exist from here on: the allocations below are the tables'
    ASSERT_EQ(lua50L_loadbuffer(L, setup, strlen(setup), "=setup"), 0);
    ASSERT_EQ(lua50_pcall(L, 0, 0, 0), 0) << lua50_tostring(L, -1);
    bool refusedAll = true;
    for (long failAt = 0; refusedAll; failAt++) {
        SCOPED_TRACE(failAt);
        const char* fresh = "t = {}";
        ASSERT_EQ(lua50L_loadbuffer(L, fresh, strlen(fresh), "=fresh"), 0);
        ASSERT_EQ(lua50_pcall(L, 0, 0, 0), 0);
        const char* grow = "fill(t, 300)";
        ASSERT_EQ(lua50L_loadbuffer(L, grow, strlen(grow), "=grow"), 0);
        gAllocations.failAfter = failAt;
        int status = lua50_pcall(L, 0, 0, 0);
        gAllocations.failAfter = -1;
        refusedAll = status != 0;
        if (refusedAll) {
            ASSERT_EQ(status, LUA50_ERRMEM) << lua50_tostring(L, -1);
            lua50_pop(L, 1);
        }
        const char* use = "for k, v in pairs(t) do assert(type(v) == 'number', tostring(k)) end\n"
                          "fill(t, 300) check(t, 300) fill(t, 400) check(t, 400)";
        ASSERT_EQ(lua50L_loadbuffer(L, use, strlen(use), "=use"), 0);
        ASSERT_EQ(lua50_pcall(L, 0, 0, 0), 0) << lua50_tostring(L, -1);
    }
    lua50_close(L);
    lua50_setallocator(nullptr, nullptr);
    EXPECT_EQ(gAllocations.blocks, 0);
    EXPECT_EQ(gAllocations.bytes, 0);
}

// An allocation refused at any point leaves the state's count of its heap where it was (what the
// hooks hold, to the kilobyte the count is read in) and every block freed with its own size: new
// tables with both parts, and a 2 MB text whose refusal would show in the count at once.
TEST(LuaMemoryHooks, ARefusedAllocationIsNotCounted) {
    const char* const programs[] = {
        "local list = {} for i = 1, 200 do list[i] = {i, i + 1, name = 'n'} end",
        "local s = string.rep('ab', 1048576) return string.len(s)",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        lua50_State* L = OpenCountedState();
        ASSERT_NE(L, nullptr);
        lua50_setgcthreshold(L, 1 << 20);  // no collection during the runs: the count moves only by them
        bool refused = true;
        for (long failAt = 0; refused; failAt++) {
            SCOPED_TRACE(failAt);
            ASSERT_EQ(lua50L_loadbuffer(L, program, strlen(program), "=refused"), 0);
            const long countBefore = lua50_getgccount(L);
            const long bytesBefore = gAllocations.bytes;
            gAllocations.failAfter = failAt;
            const int status = lua50_pcall(L, 0, 0, 0);
            gAllocations.failAfter = -1;
            refused = status != 0;
            if (refused) {
                ASSERT_EQ(status, LUA50_ERRMEM) << lua50_tostring(L, -1);
                lua50_pop(L, 1);
            }
            const long countGrowth = lua50_getgccount(L) - countBefore;
            const long bytesGrowth = (gAllocations.bytes - bytesBefore) >> 10;
            EXPECT_LE(std::abs(countGrowth - bytesGrowth), 1);
        }
        lua50_close(L);
        lua50_setallocator(nullptr, nullptr);
        EXPECT_EQ(gAllocations.blocks, 0);
        EXPECT_EQ(gAllocations.bytes, 0);
        EXPECT_TRUE(gAllocations.sizesMatch);
    }
}

// Counts collections: an unreachable userdata whose finalizer counts and leaves a new one, made
// outside the limit so that a full heap does not stop the count.
int gCollections = 0;
int gCounterMeta = 0;

void ArmCollectionCounter(lua50_State* L) {
    size_t limit = lua50_getmemorylimit(L);
    lua50_setmemorylimit(L, 0);
    lua50_newuserdata(L, 1);
    lua50_rawgeti(L, LUA50_REGISTRYINDEX, gCounterMeta);
    lua50_setmetatable(L, -2);
    lua50_pop(L, 1);
    lua50_setmemorylimit(L, limit);
    // The new counter must not start the next collection as its finalizer returns.
    int used = lua50_getgccount(L);
    if (used >= lua50_getgcthreshold(L)) lua50_setgcthreshold(L, used + 1);
}

lua50_State* OpenCountingCollections() {
    gCollections = 0;
    lua50_State* L = lua50_open();
    lua50open_base(L);
    lua50open_string(L);
    lua50_newtable(L);
    lua50_pushliteral(L, "__gc");
    lua50_pushcfunction(L, [](lua50_State* S) {
        gCollections++;
        ArmCollectionCounter(S);
        return 0;
    });
    lua50_rawset(L, -3);
    gCounterMeta = lua50L_ref(L, LUA50_REGISTRYINDEX);
    ArmCollectionCounter(L);
    return L;
}

void RunOrFail(lua50_State* L, const char* code) {
    ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=chunk"), 0);
    ASSERT_EQ(lua50_pcall(L, 0, 0, 0), 0) << lua50_tostring(L, -1);
}

// A heap of live objects at its limit, and the host pushing names outside any protected call
// (never refused, as an AI model's registration does): a full collection that freed nothing is
// not run again for each push, only once the heap has grown by a step.
TEST(LuaMemoryHooks, TheHostsPushesAtTheLimitCollectOncePerStepOfGrowth) {
    lua50_State* L = OpenCountingCollections();
    RunOrFail(L, "keep = {} for i = 1, 3000 do keep[i] = 'live ' .. i end collectgarbage()");
    lua50_setmemorylimit(L, static_cast<size_t>(lua50_getgccount(L)) << 10);
    int before = gCollections;
    constexpr int kPushes = 5000;
    lua50_newtable(L);
    for (int i = 1; i <= kPushes; i++) {
        char name[32];
        snprintf(name, sizeof(name), "member %d", i);
        lua50_pushstring(L, name);
        lua50_rawseti(L, -2, i);
    }
    EXPECT_LT(gCollections - before, 100);
    EXPECT_GT(lua50_getgccount(L), static_cast<int>(lua50_getmemorylimit(L) >> 10));
    lua50_close(L);
}

// What the limit would refuse still gets its collection first, even right after one that freed
// nothing: a script that drops a table makes room for a string it could not hold before, and a
// string past the room left after collecting is refused as before.
TEST(LuaMemoryHooks, ARefusalComesOnlyAfterACollection) {
    lua50_State* L = lua50_open();
    lua50open_base(L);
    lua50open_string(L);
    RunOrFail(L, "keep = {} for i = 1, 2000 do keep[i] = 'live ' .. i end\n"
                 "junk = {} for i = 1, 2000 do junk[i] = 'junk ' .. i end\n"
                 "big = string.rep('y', 20000) collectgarbage()");
    lua50_setmemorylimit(L, (static_cast<size_t>(lua50_getgccount(L)) + 2) << 10);
    lua50_setgcthreshold(L, 0);  // a collection that frees nothing, at the limit
    RunOrFail(L, "junk = nil local s = big .. 'z' assert(string.len(s) == 20001)");
    const char* tooBig = "local s = big .. big .. big .. big .. big .. big .. big .. big .. big .. big";
    ASSERT_EQ(lua50L_loadbuffer(L, tooBig, strlen(tooBig), "=tooBig"), 0);
    EXPECT_EQ(lua50_pcall(L, 0, 0, 0), LUA50_ERRMEM);
    EXPECT_STREQ(lua50_tostring(L, -1), "not enough memory");
    lua50_close(L);
}

// Blocks 8 bytes past a 16-byte boundary, as the player's script memory gives them.
void* OffsetReallocate(void* block, size_t oldSize, size_t newSize) {
    char* fresh = static_cast<char*>(malloc(newSize + 8));
    if (fresh == nullptr) return nullptr;
    if (block != nullptr) {
        memcpy(fresh + 8, block, std::min(oldSize, newSize));
        free(static_cast<char*>(block) - 8);
    }
    return fresh + 8;
}

void OffsetFree(void* block, size_t) { free(static_cast<char*>(block) - 8); }

// Userdata, the script's proxies among them, live in such blocks (the sanitizer checks every
// access to them), and a host's doubles and pointers in their payload are aligned.
TEST(LuaMemoryHooks, UserdataLiveInBlocksAlignedToEightBytes) {
    lua50_setallocator(OffsetReallocate, OffsetFree);
    lua50_State* L = lua50_open();
    ASSERT_NE(L, nullptr);
    lua50open_base(L);
    const char* code = "local p = newproxy(true) getmetatable(p).__gc = function(u) finalized = type(u) end\n"
                       "local q = newproxy(p) p, q = nil, nil collectgarbage() return finalized";
    ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=aligned"), 0);
    ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0) << lua50_tostring(L, -1);
    EXPECT_STREQ(lua50_tostring(L, -1), "userdata");
    auto* payload = static_cast<double*>(lua50_newuserdata(L, 2 * sizeof(double)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(payload) % alignof(double), 0u);
    payload[0] = 1.5;
    payload[1] = 2.5;
    EXPECT_EQ(payload[0] + payload[1], 4.0);
    lua50_close(L);
    lua50_setallocator(nullptr, nullptr);
}

TEST_F(ApiTest, CollectorThresholdFollowsUsage) {
    lua50_setgcthreshold(L, 0);
    int count = lua50_getgccount(L);
    EXPECT_GE(lua50_getgcthreshold(L), 2 * count) << "threshold is twice the memory in use";
    EXPECT_LE(lua50_getgcthreshold(L), 2 * count + 1);
    lua50_setgcthreshold(L, -1);
    EXPECT_GT(lua50_getgcthreshold(L), count);
}

TEST_F(ApiTest, CoroutinesFromC) {
    Run("function gen(a) local b = coroutine.yield(a * 2) return b + 1 end");
    lua50_State* co = lua50_newthread(L);
    lua50_getglobal(co, "gen");
    lua50_pushnumber(co, 5);
    ASSERT_EQ(lua50_resume(co, 1), 0);
    ASSERT_EQ(lua50_gettop(co), 1);
    EXPECT_EQ(lua50_tonumber(co, 1), 10);
    lua50_pop(co, 1);
    lua50_pushnumber(co, 41);
    ASSERT_EQ(lua50_resume(co, 1), 0);
    EXPECT_EQ(lua50_tonumber(co, -1), 42);
    lua50_pop(co, 1);
    EXPECT_EQ(lua50_resume(co, 0), LUA50_ERRRUN);
    EXPECT_STREQ(lua50_tostring(co, -1), "cannot resume dead coroutine");
    // A C function as the body cannot yield.
    lua50_State* cfn = lua50_newthread(L);
    lua50_pushcfunction(cfn, [](lua50_State* S) { return lua50_yield(S, 0); });
    EXPECT_EQ(lua50_resume(cfn, 0), LUA50_ERRRUN);
    EXPECT_STREQ(lua50_tostring(cfn, -1), "cannot yield a C function");
}

TEST_F(ApiTest, ClosingWithSuspendedCoroutinesFreesEverything) {
    // LeakSanitizer checks the rest when the test program ends.
    Run("keep = {} for i = 1, 3 do local co = coroutine.wrap(function() local v = {i} "
        "keep[i] = function() return v end coroutine.yield() end) co() keep[i + 10] = co end");
}

TEST_F(ApiTest, DumpRefusesFunctionsItCannotWrite) {
    auto writer = [](lua50_State*, const void*, size_t, void*) { return 1; };
    lua50_pushcfunction(L, [](lua50_State*) { return 0; });
    EXPECT_EQ(lua50_dump(L, writer, nullptr), 0);
    Run("local u = 1 return function() return u end");
    EXPECT_EQ(lua50_dump(L, writer, nullptr), 0);
    Run("return function() return 1 end");
    EXPECT_EQ(lua50_dump(L, writer, nullptr), 1);
}

TEST_F(ApiTest, DebugInterfaceReportsFramesLinesAndNames) {
    static std::vector<int> lines;
    lines.clear();
    lua50_register(L, "where", [](lua50_State* S) {
        lua50_Debug ar;
        EXPECT_EQ(lua50_getstack(S, 1, &ar), 1);
        lua50_getinfo(S, "Sln", &ar);
        lua50_pushfstring(S, "%s %s %d %s", ar.short_src, ar.what, ar.currentline, ar.name ? ar.name : "?");
        return 1;
    });
    Run("local function inner() return where() end\nreturn inner()");
    EXPECT_STREQ(lua50_tostring(L, -1), "api Lua 1 ?");
    lua50_settop(L, 0);
    lua50_sethook(L, [](lua50_State*, lua50_Debug* ar) { lines.push_back(ar->currentline); }, LUA50_MASKLINE, 0);
    Run("local a = 1\nlocal b = 2\nlocal c = a + b");
    lua50_sethook(L, nullptr, 0, 0);
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3}));
}

// A host stops a script stuck in a loop that calls nothing by setting a count hook from
// another thread; every kind of loop must notice it. A loop that ends before the host thread has
// set its hook (a loaded machine may not run that thread in time) shows nothing, and is run again.
TEST(LuaHooks, CountHookSetFromAnotherThreadStopsALoopWithoutCalls) {
    static std::atomic<bool> started;
    static std::atomic<bool> hooked;
    static std::atomic<bool> endedUnhooked;
    const char* loops[] = {
        "started() local n = 0 while n < 16000000 do n = n + 1 end return ended()",
        "started() local n = 0 repeat n = n + 1 until n >= 16000000 return ended()",
        "started() for i = 1, 16000000 do end return ended()",
        "started() local n = 0 while true do n = n + 1 if n >= 16000000 then break end end return ended()",
    };
    for (const char* loop : loops) {
        SCOPED_TRACE(loop);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        for (;;) {
            lua50_State* L = lua50_open();
            started = false;
            hooked = false;
            endedUnhooked = false;
            lua50_register(L, "started", [](lua50_State*) {
                started = true;
                return 0;
            });
            lua50_register(L, "ended", [](lua50_State* S) {
                endedUnhooked = !hooked;
                lua50_pushstring(S, "finished");
                return 1;
            });
            ASSERT_EQ(lua50L_loadbuffer(L, loop, strlen(loop), "=loop"), 0);
            std::thread host([L] {
                while (!started) std::this_thread::yield();
                // Well after `started` has returned: the loop itself must see the hook.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                lua50_sethook(L, [](lua50_State* S, lua50_Debug*) { lua50L_error(S, "stopped"); }, LUA50_MASKCOUNT, 100);
                hooked = true;
            });
            int status = lua50_pcall(L, 0, 1, 0);
            host.join();
            if (status == 0 && endedUnhooked && std::chrono::steady_clock::now() < end) {
                lua50_close(L);
                continue;
            }
            EXPECT_NE(status, 0);
            EXPECT_NE(std::string(lua50_tostring(L, -1)).find("stopped"), std::string::npos) << lua50_tostring(L, -1);
            lua50_close(L);
            break;
        }
    }
}

TEST_F(ApiTest, UpvaluesAndLocalsThroughTheDebugApi) {
    Run("local hidden = 'secret' return function() return hidden end");
    EXPECT_STREQ(lua50_getupvalue(L, 1, 1), "hidden");
    EXPECT_STREQ(lua50_tostring(L, -1), "secret");
    lua50_pop(L, 1);
    lua50_pushstring(L, "changed");
    EXPECT_STREQ(lua50_setupvalue(L, 1, 1), "hidden");
    ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua50_tostring(L, -1), "changed");
    EXPECT_EQ(lua50_getupvalue(L, -1, 1), nullptr);
}

}  // namespace

namespace {

TEST_F(ApiTest, RequireSearchesLua50PathOnceAndCachesTheResult) {
    std::string dir = testing::TempDir() + "lua50-require-" + std::to_string(getpid());
    ASSERT_TRUE(std::filesystem::create_directories(dir) || std::filesystem::exists(dir));
    FILE* f = fopen((dir + "/mod.lua").c_str(), "w");
    fputs("loads = (loads or 0) + 1 return {name = _REQUIREDNAME}", f);
    fclose(f);
    f = fopen((dir + "/broken.lua").c_str(), "w");
    fputs("x = = 1", f);
    fclose(f);
    lua50_pushstring(L, (dir + "/?.lua;" + dir + "/?/init.lua").c_str());
    lua50_setglobal(L, "LUA50_PATH");
    Run("local a = require('mod') local b = require('mod') return a.name, a == b, loads");
    EXPECT_STREQ(lua50_tostring(L, 1), "mod");
    EXPECT_TRUE(lua50_toboolean(L, 2));
    EXPECT_EQ(lua50_tonumber(L, 3), 1);
    lua50_settop(L, 0);
    Run("local ok, m = pcall(require, 'broken') return m");
    EXPECT_EQ(std::string(lua50_tostring(L, -1)),
              "error loading package `broken' (" + dir + "/broken.lua:1: unexpected symbol near `=')");
    std::filesystem::remove_all(dir);
}

// A host's reader decides what loadfile, dofile and require read: a name it does not give fails
// as a missing file does, standard input is not read, and require tries the host's path only.
TEST_F(ApiTest, AFileReaderIsTheOnlyWayToAFile) {
    struct Files {
        std::vector<std::string> asked;
    } files;
    lua50_setfilereader(
        L,
        [](lua50_State* S, const char* name, void* ud) {
            static_cast<Files*>(ud)->asked.push_back(name);
            const std::string text = name;
            if (text == "given.lua") lua50_pushstring(S, "return 'given'");
            else if (text == "lib/m.lua") lua50_pushstring(S, "return {name = _REQUIREDNAME}");
            else if (text == "bad.lua") lua50_pushstring(S, "x = = 1");
            else return 0;
            return 1;
        },
        &files, "lib/?.lua;lib/?/init.lua");
    // A real file that the reader does not give is as missing as one that is not there.
    std::string real = testing::TempDir() + "lua50-reader-" + std::to_string(getpid()) + ".lua";
    FILE* f = fopen(real.c_str(), "w");
    fputs("return 'read past the reader'", f);
    fclose(f);
    struct Case {
        std::string code;
        std::string expected;
    };
    const Case cases[] = {
        {"return loadfile('given.lua')()", "given"},
        {"return dofile('given.lua')", "given"},
        {"local f, e = loadfile('" + real + "') return e", "cannot read " + real + ": No such file or directory"},
        {"local f, e = loadfile('/nonexistent/x.lua') return e", "cannot read /nonexistent/x.lua: No such file or directory"},
        {"local ok, e = pcall(dofile, '" + real + "') return e", "cannot read " + real + ": No such file or directory"},
        {"local f, e = loadfile() return e", "cannot read stdin: Permission denied"},
        {"local ok, e = pcall(dofile) return e", "cannot read stdin: Permission denied"},
        {"local f, e = loadfile('bad.lua') return e", "bad.lua:1: unexpected symbol near `='"},
        {"LUA50_PATH = '" + real + "' return require('m').name", "m"},
        {"local ok, e = pcall(require, 'gone') return e",
         "could not load package `gone' from path `lib/?.lua;lib/?/init.lua'"},
        // A name no file has is refused before the reader, with only its head in the message.
        {"local f, e = loadfile(string.rep('n', 1024)) return e",
         "cannot read " + std::string(LUA50_IDSIZE - 1, 'n') + "...: File name too long"},
        {"local ok, e = pcall(require, string.rep('n', 1024)) return e",
         "could not load package `" + std::string(LUA50_IDSIZE - 1, 'n') + "...': its name is longer than 1023 bytes"},
    };
    for (const Case& c : cases) {
        Run(c.code.c_str());
        EXPECT_EQ(std::string(lua50_tostring(L, -1) ? lua50_tostring(L, -1) : "(nil)"), c.expected) << c.code;
        lua50_settop(L, 0);
    }
    std::remove(real.c_str());
    // require asked for each name of the host's path in turn, and for nothing else.
    EXPECT_EQ(std::count(files.asked.begin(), files.asked.end(), "lib/gone.lua"), 1);
    EXPECT_EQ(std::count(files.asked.begin(), files.asked.end(), "lib/gone/init.lua"), 1);
    EXPECT_EQ(std::count(files.asked.begin(), files.asked.end(), real), 2);
    EXPECT_TRUE(std::none_of(files.asked.begin(), files.asked.end(),
                             [](const std::string& name) { return name.size() > LUA50_MAXREADERNAME; }));
    // Without a reader, files are opened directly again.
    lua50_setfilereader(L, nullptr, nullptr, nullptr);
    EXPECT_EQ(lua50L_loadfile(L, "/nonexistent/file.lua"), LUA50_ERRFILE);
}

}  // namespace

namespace AbortCases {

std::atomic<bool> started;
std::atomic<bool> requested;

// Stands in for the player's quit request: another thread spreads a count hook that aborts.
void AbortHook(lua50_State* S, lua50_Debug*) { lua50_abort(S, "quitting"); }

// Runs `code` on a fresh state whose function `started` is followed by an abort request; the
// run must come back with the abort (the whole program gives up if it never does).
void ExpectAbortEnds(const char* code) {
    SCOPED_TRACE(code);
    lua50_State* L = lua50_open();
    lua50open_base(L);
    lua50open_string(L);
    started = false;
    requested = false;
    // Returns once the request has been made.
    lua50_register(L, "started", [](lua50_State*) {
        started = true;
        while (!requested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=abort"), 0) << lua50_tostring(L, -1);
    std::atomic<bool> done{false};
    std::thread host([L, &done] {
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lua50_sethookall(L, AbortHook, LUA50_MASKCOUNT, 100);
        requested = true;
        // A deadline only a fault reaches, however slow the loaded machine.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            std::fprintf(stderr, "the abort did not end\n");
            std::_Exit(1);
        }
    });
    const int status = lua50_pcall(L, 0, 1, 0);
    done = true;
    host.join();
    EXPECT_EQ(status, LUA50_ERRABORT);
    EXPECT_STREQ(lua50_tostring(L, -1), "quitting");
    // Taken off again, the state runs as before: ordinary errors are caught.
    lua50_sethookall(L, nullptr, 0, 0);
    lua50_settop(L, 0);
    const char* after = "local ok, e = pcall(error, 'plain') return tostring(ok) .. ' ' .. e";
    ASSERT_EQ(lua50L_loadbuffer(L, after, strlen(after), "=after"), 0);
    ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0) << lua50_tostring(L, -1);
    EXPECT_STREQ(lua50_tostring(L, -1), "false plain");
    lua50_close(L);
}

}  // namespace AbortCases

// An abort goes through every pcall, xpcall and coroutine to the host's call, and reaches
// code that runs in coroutines made before or after it and in the string matcher.
TEST(LuaHooks, AnAbortEndsScriptCodeWhereverItRuns) {
    const char* codes[] = {
        "started() while true do pcall(function() while true do end end) end",
        "started() while true do xpcall(function() while true do end end, function(e) while true do end end) end",
        "local co = coroutine.create(function() started() while true do pcall(function() while true do end end) end end)\n"
        "while true do coroutine.resume(co) end",
        "started() while true do pcall(coroutine.wrap(function() while true do pcall(function() while true do end end) end end)) end",
        "local co = coroutine.create(function() coroutine.yield() while true do end end)\n"
        "coroutine.resume(co) started() coroutine.resume(co)",
        "started() coroutine.resume(coroutine.create(function() while true do pcall(function() while true do end end) end end))",
        "started() while true do pcall(string.find, string.rep('a', 3000), '.-.-.-.-.-.-.-.-.-.-b') end",
        "started() while true do pcall(string.gsub, string.rep('a', 3000), '.-.-.-.-.-.-.-.-.-.-b', 'x') end",
        "local p = newproxy(true) getmetatable(p).__gc = function() started() while true do end end\n"
        "p = nil collectgarbage()",
        "pcall(function() local p = newproxy(true) getmetatable(p).__gc = function() started() while true do end end\n"
        "p = nil collectgarbage() end) return 'went on'",
    };
    for (const char* code : codes) AbortCases::ExpectAbortEnds(code);
}

// A long compile runs the count hook as instructions do: a hook that only looks lets it finish,
// a hook's error ends it as loadstring's error, an abort ends the whole call; the state goes on
// as before afterwards. The hooks below act only while a C function (the compile's loadstring)
// runs, so that they stand for a request made during the compile.
TEST(LuaHooks, ACountHookReachesALongCompile) {
    static int looks;
    struct Case {
        const char* what;
        lua50_Hook hook;
        int status;
        const char* result;
    };
    const Case cases[] = {
        {"looks", [](lua50_State*, lua50_Debug*) { ++looks; }, 0, "function"},
        {"raises",
         [](lua50_State* S, lua50_Debug*) {
             lua50_Debug frame;
             if (lua50_getstack(S, 0, &frame) && lua50_getinfo(S, "S", &frame) && strcmp(frame.what, "C") == 0) {
                 ++looks;
                 lua50_pushstring(S, "hook said stop");
                 lua50_error(S);
             }
         },
         0, "hook said stop"},
        {"aborts",
         [](lua50_State* S, lua50_Debug*) {
             lua50_Debug frame;
             if (lua50_getstack(S, 0, &frame) && lua50_getinfo(S, "S", &frame) && strcmp(frame.what, "C") == 0) {
                 ++looks;
                 lua50_abort(S, "quitting");
             }
         },
         LUA50_ERRABORT, "quitting"},
    };
    std::string source;
    for (int i = 0; i < 100000; ++i) source += "a=a ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lua50_State* L = lua50_open();
        lua50open_base(L);
        lua50_pushlstring(L, source.data(), source.size());
        lua50_setglobal(L, "source");
        const char* code = "local f, e = loadstring(source) return f and type(f) or e";
        ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=compile"), 0);
        looks = 0;
        lua50_sethookall(L, c.hook, LUA50_MASKCOUNT, 1);
        EXPECT_EQ(lua50_pcall(L, 0, 1, 0), c.status);
        EXPECT_STREQ(lua50_tostring(L, -1), c.result);
        EXPECT_GT(looks, 0);
        lua50_sethookall(L, nullptr, 0, 0);
        lua50_settop(L, 0);
        const char* after = "return loadstring(source .. ' return a')()";
        ASSERT_EQ(lua50L_loadbuffer(L, after, strlen(after), "=after"), 0);
        ASSERT_EQ(lua50_pcall(L, 0, 1, 0), 0) << lua50_tostring(L, -1);
        EXPECT_TRUE(lua50_isnil(L, -1));
        lua50_close(L);
    }
}

// A finalizer's error goes nowhere, wherever its collection ran: in the script, in the host's
// own collection outside any protected call, at close. The other finalizers still run.
TEST_F(ApiTest, AFinalizerErrorIsDroppedWhereverItsCollectionRuns) {
    Run("finalized = 0\n"
        "function garbage(n) for i = 1, n do\n"
        "  local p = newproxy(true)\n"
        "  getmetatable(p).__gc = function() finalized = finalized + 1 error('boom') end\n"
        "end end\n"
        "garbage(2) collectgarbage() result = finalized .. ' went on'");
    lua50_getglobal(L, "result");
    EXPECT_STREQ(lua50_tostring(L, -1), "2 went on");
    lua50_settop(L, 0);
    Run("garbage(3)");
    lua50_setgcthreshold(L, 0);
    lua50_getglobal(L, "finalized");
    EXPECT_EQ(lua50_tonumber(L, -1), 5);
    lua50_settop(L, 0);
    Run("keep = {newproxy(true), newproxy(true)}\n"
        "for _, p in ipairs(keep) do getmetatable(p).__gc = function() print('finalized') error('boom') end end");
    testing::internal::CaptureStdout();
    lua50_close(L);
    L = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "finalized\nfinalized\n");
}

// A host function whose own protected call was aborted returns to the script (after another
// protected call that went well): the abort goes on from there, and the host's outermost call
// still gets it.
TEST_F(ApiTest, AnAbortGoesOnPastAHostFunctionThatReturns) {
    lua50_register(L, "host", [](lua50_State* S) {
        lua50_pushcfunction(S, [](lua50_State* T) { return lua50_abort(T, "stop"); });
        EXPECT_EQ(lua50_pcall(S, 0, 0, 0), LUA50_ERRABORT);
        EXPECT_STREQ(lua50_tostring(S, -1), "stop");
        lua50_getglobal(S, "harmless");
        EXPECT_EQ(lua50_pcall(S, 0, 0, 0), 0);
        return 0;
    });
    const char* code = "function harmless() local n = 1 end for i = 1, 100 do pcall(host) end";
    ASSERT_EQ(lua50L_loadbuffer(L, code, strlen(code), "=host"), 0);
    EXPECT_EQ(lua50_pcall(L, 0, 0, 0), LUA50_ERRABORT);
    EXPECT_STREQ(lua50_tostring(L, -1), "stop");
    lua50_settop(L, 0);
    Run("assert(not pcall(error, 'x'))");
}

// A compile's working data counts against what the state's limit leaves: a chunk whose compile
// cannot fit there is a memory error at once, even one (a long comment) that would leave little.
TEST_F(ApiTest, ACompileIsHeldToTheMemoryLimit) {
    const std::string comment = "--[[" + std::string((8 << 20) - 64, 'c') + "]] x = 1";
    lua50_pushlstring(L, comment.data(), comment.size());
    lua50_setglobal(L, "comment");
    std::string code;
    for (int i = 0; i < 2000000; ++i) code += "a=a ";
    lua50_pushlstring(L, code.data(), code.size());
    lua50_setglobal(L, "code");
    lua50_setmemorylimit(L, 28u << 20);
    Run("result = ''\n"
        "for _, source in ipairs({comment, code, 'x = 1'}) do\n"
        "  local f, e = loadstring(source) result = result .. (f and 'compiled' or e) .. ';'\n"
        "end");
    lua50_getglobal(L, "result");
    EXPECT_STREQ(lua50_tostring(L, -1), "not enough memory;not enough memory;compiled;");
}

// Garbage does not take a compile's room: a compile that the limit refuses gets a collection
// first, as an allocation does, and the chunk compiles when it fits then. One that cannot fit even
// so is still refused.
TEST_F(ApiTest, ACompileIsRefusedOnlyAfterACollection) {
    lua50_setmemorylimit(L, 16u << 20);
    Run("local source = 's = [[' .. string.rep('x', 1048576) .. ']]'\n"
        "local garbage = {} for i = 1, 10 do garbage[i] = string.rep('g', 1048576) .. i end garbage = nil\n"
        "local used = gcinfo()\n"
        "local f, e = loadstring(source)\n"
        "result = used .. ' ' .. (f and 'compiled' or e) .. ' ' .. gcinfo()\n"
        "f, e = loadstring(string.rep('a=a ', 1000000))\n"
        "result = result .. ' ' .. (f and 'compiled' or e)");
    lua50_getglobal(L, "result");
    int before = 0, after = 0;
    char compiled[32] = {}, refused[32] = {};
    ASSERT_EQ(std::sscanf(lua50_tostring(L, -1), "%d %31s %d %31[^\n]", &before, compiled, &after, refused), 4)
        << lua50_tostring(L, -1);
    EXPECT_GT(before, 12 << 10) << "the heap holds the garbage when the compile starts";
    EXPECT_STREQ(compiled, "compiled");
    EXPECT_LT(after, 8 << 10);
    EXPECT_STREQ(refused, "not enough memory");
}

// string.find of a text without pattern characters (or with the plain flag) gives the first
// place of the text at or after the start, as a search from every place in turn does.
TEST_F(ApiTest, PlainFindGivesTheFirstPlace) {
    const char letters[] = {'a', 'b', '\0'};
    auto all = [&](size_t maxLength) {
        std::vector<std::string> texts{""};
        for (size_t from = 0; from < texts.size(); ++from) {
            if (texts[from].size() == maxLength) continue;
            for (char c : letters) texts.push_back(texts[from] + c);
        }
        return texts;
    };
    const std::vector<std::string> subjects = all(5);
    const std::vector<std::string> patterns = all(3);
    for (const std::string& subject : subjects) {
        for (const std::string& pattern : patterns) {
            for (int init : {1, 2, 0, -2, 7}) {
                for (bool plain : {true, false}) {
                    long start = init < 0 ? static_cast<long>(subject.size()) + init + 1 : init;
                    start = std::min(std::max(start - 1, 0L), static_cast<long>(subject.size()));
                    const size_t expected = subject.find(pattern, static_cast<size_t>(start));
                    lua50_getglobal(L, "string");
                    lua50_pushstring(L, "find");
                    lua50_gettable(L, -2);
                    lua50_pushlstring(L, subject.data(), subject.size());
                    lua50_pushlstring(L, pattern.data(), pattern.size());
                    lua50_pushnumber(L, init);
                    if (plain) lua50_pushboolean(L, 1);
                    ASSERT_EQ(lua50_pcall(L, plain ? 4 : 3, 2, 0), 0) << lua50_tostring(L, -1);
                    const std::string trace = "'" + subject + "' '" + pattern + "' " + std::to_string(init);
                    if (expected == std::string::npos) {
                        EXPECT_TRUE(lua50_isnil(L, -2)) << trace;
                    } else {
                        EXPECT_EQ(lua50_tonumber(L, -2), static_cast<double>(expected + 1)) << trace;
                        EXPECT_EQ(lua50_tonumber(L, -1), static_cast<double>(expected + pattern.size())) << trace;
                    }
                    lua50_settop(L, 0);
                }
            }
        }
    }
    // Long runs of one letter before a difference, which a search that compares the whole
    // text at every place takes hours over.
    const auto begun = std::chrono::steady_clock::now();
    Run("local s, p = string.rep('a', 1000000), string.rep('a', 500000) .. 'b'\n"
        "assert(string.find(s, p, 1, true) == nil and string.find(s, p) == nil)\n"
        "assert(string.find(s .. 'b', p, 1, true) == 500001 and string.find(s .. 'b', p, 300000) == 500001)");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
}

// Past the state's memory limit an allocation is Lua's memory error, which pcall catches;
// garbage is collected before it counts, and the host's own pushes are never refused.
TEST_F(ApiTest, AMemoryLimitIsACatchableMemoryError) {
    lua50_setmemorylimit(L, 8u << 20);
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"local t = {} local ok, e = pcall(function() for i = 1, 100 do t[i] = string.rep('x', 1048576) .. i end end)\n"
         "return tostring(ok) .. ' ' .. e",
         "false not enough memory"},
        {"local ok, e = pcall(function() local s = 'ab' while true do s = s .. s end end) return tostring(ok) .. ' ' .. e",
         "false not enough memory"},
        {"local t = {} local ok, e = pcall(function() for i = 1, 1e7 do t[i] = i end end) return tostring(ok) .. ' ' .. e",
         "false not enough memory"},
        {"for i = 1, 40 do local s = string.rep('z', 1048576) .. i end return 'garbage collected'", "garbage collected"},
        // Close to the limit the collector still leaves room before its next run.
        {"local t = {} for i = 1, 58 do t[i] = string.rep('y', 131072) .. i end collectgarbage()\n"
         "local used, threshold = gcinfo() return used > 7168 and threshold > used and 'room' or used .. ' ' .. threshold",
         "room"},
        {"local s = 'ab' for i = 1, 19 do s = s .. s end return string.len(s) == 1048576 and 'built' or 'short'", "built"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        lua50_settop(L, 0);
        Run(c.code);
        EXPECT_STREQ(lua50_tostring(L, -1), c.result);
        EXPECT_LE(static_cast<size_t>(lua50_getgccount(L)) << 10, 8u << 20);
    }
    lua50_settop(L, 0);
    std::string big(16u << 20, 'h');
    lua50_pushlstring(L, big.data(), big.size());
    EXPECT_EQ(lua50_strlen(L, -1), big.size());
}
