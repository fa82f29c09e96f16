// Scripts and chunks that once made the virtual machine write past its stack or read freed
// memory: each must now run to its plain result under the sanitizers, with the state's memory
// limit set as the engine sets it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"
#include "LuaChunkBuilder.h"

namespace {

using namespace Lua50;
using Lua50Test::ChunkBuilder;
using Lua50Test::ChunkFunction;

std::string Names(const char* prefix, int count) {
    std::string names;
    for (int k = 0; k < count; ++k) names += (k ? ", " : "") + std::string(prefix) + std::to_string(k);
    return names;
}

// `for` with 60 names over a host generator, which guarantees the results only its own frame.
std::string ManyNamesOverHostGenerator() {
    return "local n = 0\nfor " + Names("v", 60) + " in next, {7} do n = n + v1 + (v59 or 0) end\nreturn n";
}

// A finalizer run by the collection that makes room for a concatenation grows the stack deeply
// (the stack moves) and drops the strings it can reach.
const char* kConcatUnderFinalizer = R"(
local big = string.rep("x", 1000000)
local keep = string.rep("z", 10)
local function deep(n) if n > 0 then local r = deep(n - 1) return r end return 0 end
local p = newproxy(true)
getmetatable(p).__gc = function() deep(300) keep = nil end
p = nil
local s = "a" .. big .. "b"
return string.len(s) - 1000000 .. string.sub(s, 1, 1) .. string.sub(s, -1)
)";

// A finalizer that collects while another waits for its own turn.
const char* kFinalizerThatCollects = R"(
local a = newproxy(true)
getmetatable(a).__gc = function() collectgarbage() end
local b = newproxy(true)
getmetatable(b).__gc = function() collectgarbage() end
a, b = nil, nil
collectgarbage()
return "done"
)";

// A generator that never ends grows a chain until the memory limit stops it, two protected calls
// deep: a collection starts close to the limit while weak tables are alive, and the frames of
// both callers must still be roots of the collections after it.
const char* kChainToTheLimitUnderProtectedCalls = R"(
pcall(function()
  pcall(function()
    local t
    for a, b in function() t = {t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16} return 1 end do end
  end)
end)
return "done"
)";

// A `__newindex` chain through a table whose own `__newindex` is itself, on to a function: the
// insert into that table rehashes it while the walk stands on its metamethod field.
const char* kNewindexChainThroughATableItRehashes = R"(
local got
local M = {}
M.__newindex = M
setmetatable(M, {__newindex = function(t, k, v) got = (t == M and "M" or type(t)) .. " " .. k .. " " .. v end})
setmetatable({}, M).foo = 1
return got
)";

// An argument error names the host function by the global that holds it, and nothing else
// holds that name (the script keeps no copy of it). The position the message starts with is
// pushed first, and that push collects: the finalizer of a proxy dropped just before the call
// removes the global and collects again, freeing the name's key. The collection is made to
// fall there by a threshold just above the heap, filled by table stores.
const char* kArgumentErrorWhoseGlobalNameIsCollected = R"(
local f = tonumber
tonumber = nil
_G["zq_" .. string.rep("n", 60)] = f
local p = newproxy(true)
getmetatable(p).__gc = function()
  for k, v in pairs(_G) do if v == f then _G[k] = nil end end
  collectgarbage()
end
collectgarbage()
local t = {}
local limit = gcinfo() + 1
collectgarbage(limit)
local i = 0
while gcinfo() < limit do i = i + 1; t[i] = i end
p = nil
local ok, e = pcall(f, "10", 99)
return (string.gsub(e, "zq_" .. string.rep("n", 60), "NAME"))
)";

// A finalizer that leaves a new finalized object behind and enough garbage to start the next
// collection when it returns: each collection runs the next one from inside the last, which
// must end at the C call limit, not run the C stack out. The limit's error is a finalizer's,
// dropped where that finalizer runs, so the outermost collection returns.
const char* kFinalizerThatRenewsItself = R"(
local p = newproxy(true)
getmetatable(p).__gc = function(u)
  newproxy(u)
  local kb, threshold = gcinfo()
  local t = {}
  for i = 1, (threshold - kb + 1) * 64 do t[i] = i end
end
p = nil
local ok, message = pcall(collectgarbage)
if ok or string.find(message, "C stack overflow", 1, true) then return "stopped" end
return message
)";

ChunkFunction Frame(int maxStack) {
    ChunkFunction f;
    f.source = "=test";
    f.maxStack = maxStack;
    return f;
}

// TFORLOOP asks for 245 results of `next` at the top of a 250-register frame.
ChunkFunction ManyResultsChunk() {
    ChunkFunction f = Frame(250);
    f.constants = {{4, 0, "next"}, {4, 0, "done"}};
    f.code = {CreateABx(OP_GETGLOBAL, 0, 0),  CreateABC(OP_NEWTABLE, 1, 0, 0),
              CreateAsBx(OP_JMP, 0, 0),       CreateABC(OP_TFORLOOP, 0, 0, 244),
              CreateAsBx(OP_JMP, 0, -2),      CreateABx(OP_LOADK, 0, 1),
              CreateABC(OP_RETURN, 0, 2, 0)};
    return f;
}

// A host function tail-called for one result, after which the frame goes on: the 1 MB string
// in R5 lies above that result and must stay a root while the concatenation collects.
ChunkFunction TailCallThenConcatChunk() {
    ChunkFunction f = Frame(8);
    f.constants = {{4, 0, "string"}, {4, 0, "rep"}, {4, 0, "x"}, {3, 1000000}, {4, 0, "y"}, {4, 0, "tostring"}};
    f.code = {CreateABx(OP_GETGLOBAL, 5, 0),
              CreateABC(OP_GETTABLE, 5, 5, MAXSTACK + 1),
              CreateABx(OP_LOADK, 6, 2),
              CreateABx(OP_LOADK, 7, 3),
              CreateABC(OP_CALL, 5, 3, 2),
              CreateABx(OP_LOADK, 4, 4),
              CreateABx(OP_GETGLOBAL, 1, 5),
              CreateABx(OP_LOADK, 2, 2),
              CreateABC(OP_TAILCALL, 1, 2, 2),
              CreateABC(OP_CONCAT, 3, 4, 5),
              CreateABC(OP_RETURN, 3, 2, 0)};
    return f;
}

std::string Chunk(ChunkFunction f) {
    f.lines.assign(f.code.size(), 1);
    return ChunkBuilder().Chunk(f);
}

// The source compiled to a chunk by our own compiler.
std::string Dumped(const char* source) {
    lua50_State* L = lua50_open();
    std::string chunk;
    if (lua50L_loadbuffer(L, source, strlen(source), "=test") == 0) {
        lua50_dump(L, [](lua50_State*, const void* p, size_t size, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
            return 1;
        }, &chunk);
    }
    lua50_close(L);
    return chunk;
}

// A script that loads the chunk from a string of its own and runs it.
std::string ThroughLoadstring(const std::string& chunk) {
    std::string literal;
    for (unsigned char c : chunk) literal += "\\" + std::to_string(c);
    return "return loadstring(\"" + literal + "\")()";
}

struct SafetyCase {
    const char* name;  // the row's test name
    std::string program;  // source text or a binary chunk
    std::string expected;
};

// Runs the program under a 3 MB limit and gives its one result as text (a long one by its
// length and first bytes), or its error.
std::string RunForResult(const std::string& program) {
    lua50_State* L = lua50_open();
    lua50open_base(L);
    lua50open_string(L);
    lua50_settop(L, 0);
    lua50_setmemorylimit(L, 3u << 20);
    std::string result;
    if (lua50L_loadbuffer(L, program.data(), program.size(), "=test") != 0 || lua50_pcall(L, 0, 1, 0) != 0) {
        result = std::string("error: ") + lua50_tostring(L, -1);
    } else {
        const char* text = lua50_tostring(L, -1);
        result = text ? text : lua50_typename(L, lua50_type(L, -1));
        if (result.size() > 64) result = std::to_string(result.size()) + " bytes: " + result.substr(0, 2);
    }
    lua50_close(L);
    return result;
}

const SafetyCase kCases[] = {
    {"ForManyNamesHostGenerator", ManyNamesOverHostGenerator(), "7"},
    {"ForMoreResultsThanTheFrameChunk", Chunk(ManyResultsChunk()), "done"},
    {"TailCallOfHostFunctionWithResultsChunk", Chunk(TailCallThenConcatChunk()), "1000001 bytes: yx"},
    {"TailCallOfHostFunctionWithResultsThroughLoadstring", ThroughLoadstring(Chunk(TailCallThenConcatChunk())),
     "1000001 bytes: yx"},
    {"ConcatWhoseCollectionRunsAFinalizer", kConcatUnderFinalizer, "2ab"},
    {"ConcatWhoseCollectionRunsAFinalizerChunk", Dumped(kConcatUnderFinalizer), "2ab"},
    {"FinalizerThatCollects", kFinalizerThatCollects, "done"},
    {"ChainToTheMemoryLimitUnderProtectedCalls", kChainToTheLimitUnderProtectedCalls, "done"},
    {"NewindexChainThroughATableItRehashes", kNewindexChainThroughATableItRehashes, "M foo 1"},
    {"ArgumentErrorWhoseGlobalNameIsCollected", kArgumentErrorWhoseGlobalNameIsCollected,
     "bad argument #2 to `NAME' (base out of range)"},
    {"FinalizerThatRenewsItself", kFinalizerThatRenewsItself, "stopped"},
};

class LuaMemorySafety : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(LuaMemorySafety, RunsToItsResult) { EXPECT_EQ(RunForResult(GetParam().program), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Programs, LuaMemorySafety, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SafetyCase>& info) { return info.param.name; });

}  // namespace
