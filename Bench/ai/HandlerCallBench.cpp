// Calls an AI handler with three number arguments through the runtime (running-instance push,
// outermost call, argument conversion, protected call, handle release) beside Debian's Lua 5.1
// calling an equivalent function with lua_pcall, and prints `ratio NAME VALUE`. Rounds of the
// two alternate and the best round of each counts, so both see the same machine load.

#include "../Support/ScriptHandlerBench.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace Corvane::EngineCore;
using ScriptHandlerBench::ThreadSeconds;

namespace {

constexpr int kCalls = 100000;
constexpr int kRounds = 21;
const char* const kHandlerSource = "function Bench.onAdd(a, b, c)\n  total = a + b + c\nend\n";
const char* const kReferenceSource = "function onAdd(a, b, c)\n  total = a + b + c\nend\n";

// A current game whose user runs a model with the handler.
class OurSide {
public:
    OurSide() : game("onAdd", kHandlerSource, 1)
    {
        arguments[0].SetNumberValue(1.0f);
        arguments[1].SetNumberValue(2.0f);
        arguments[2].SetNumberValue(3.0f);
        game.GetInstance()->CallHandler("onAdd", 3, arguments);
    }

    double Round()
    {
        AIInstance* instance = game.GetInstance();
        double start = ThreadSeconds();
        for (int i = 0; i < kCalls; ++i)
            instance->CallHandler("onAdd", 3, arguments);
        return ThreadSeconds() - start;
    }

private:
    ScriptHandlerBench::HandlerGame game;
    AIVariable arguments[3];
};

class ReferenceSide {
public:
    ReferenceSide() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        luaL_loadbuffer(L, kReferenceSource, std::strlen(kReferenceSource), "=bench");
        lua_pcall(L, 0, 0, 0);
    }
    ~ReferenceSide() { lua_close(L); }

    double Round()
    {
        double start = ThreadSeconds();
        for (int i = 0; i < kCalls; ++i) {
            lua_getfield(L, LUA_GLOBALSINDEX, "onAdd");
            lua_pushnumber(L, 1.0);
            lua_pushnumber(L, 2.0);
            lua_pushnumber(L, 3.0);
            lua_pcall(L, 3, LUA_MULTRET, 0);
            lua_settop(L, 0);
        }
        return ThreadSeconds() - start;
    }

private:
    lua_State* L;
};

void HandlerCallVersusLua51Pcall(benchmark::State& state)
{
    double ours = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        OurSide ourSide;
        ReferenceSide referenceSide;
        for (int round = 0; round < kRounds; ++round) {
            ours = std::min(ours, ourSide.Round());
            reference = std::min(reference, referenceSide.Round());
        }
    }
    state.counters["ours_ns_per_call"] = ours / kCalls * 1e9;
    state.counters["lua51_ns_per_call"] = reference / kCalls * 1e9;
    std::printf("ratio handler_call_vs_lua51_pcall %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(HandlerCallVersusLua51Pcall)->Iterations(1)->Unit(benchmark::kMillisecond);
