// Reading an object's placement from a script beside a reference in the same process, printing
// `ratio NAME VALUE` (our best round / the reference's best round; processor time of this thread).
//   object_get_translation_vs_lua51_cfunction: 10^6 object.getTranslation (h, object.kGlobalSpace)
//     calls from a Lua loop in one handler, against Debian's Lua 5.1 looping over a C function
//     that pushes three numbers read from a struct.

#include "../Support/ScriptHandlerBench.h"

#include "EngineCore/HighLevel/Object/Object.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kCalls = 1000000;
constexpr int kRounds = 9;

const char* const kHandlerSource =
    "function Bench.onLoop()\n"
    "  local h = benchObject()\n"
    "  local get = object.getTranslation\n"
    "  local space = object.kGlobalSpace\n"
    "  for i = 1, 1000000 do get(h, space) end\n"
    "end\n";

const char* const kReferenceSource =
    "local get = getTranslation\n"
    "local h = 1\n"
    "for i = 1, 1000000 do get(h, 0) end\n";

struct Placement {
    float x, y, z;
};
Placement referencePlacement{1.0f, 2.0f, 3.0f};

int ReferenceGetTranslation(lua_State* L)
{
    lua_pushnumber(L, referencePlacement.x);
    lua_pushnumber(L, referencePlacement.y);
    lua_pushnumber(L, referencePlacement.z);
    return 3;
}

void RegisterReference(lua_State* L) { lua_register(L, "getTranslation", ReferenceGetTranslation); }

Corvane::EngineCore::Object* benchObject = nullptr;

// A handle to the bench object, made inside the call as scripts get theirs.
int PushBenchObject(lua50_State* L)
{
    using namespace Corvane::EngineCore;
    AIRuntime* runtime = Kernel::GetInstance()->GetCurrentGame()->FindAIRuntime();
    const u32 handle = runtime->CreateHandle(AIRuntime::kHandleObject, benchObject, false);
    lua50_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));
    return 1;
}

void ObjectGetTranslationVersusLua51CFunction(benchmark::State& state)
{
    using namespace Corvane::EngineCore;
    Object object;
    object.GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    benchObject = &object;
    double ours = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        ScriptHandlerBench::HandlerGame game("onLoop", kHandlerSource);
        lua50_register(game.GetRuntime()->GetLuaState(), "benchObject", PushBenchObject);
        for (int round = 0; round < kRounds; ++round) {
            ours = std::min(ours, game.Round());
            reference = std::min(reference, ScriptHandlerBench::ReferenceRound(kReferenceSource, RegisterReference));
        }
    }
    benchObject = nullptr;
    state.counters["ours_ns_per_call"] = ours / kCalls * 1e9;
    state.counters["lua51_ns_per_call"] = reference / kCalls * 1e9;
    std::printf("ratio object_get_translation_vs_lua51_cfunction %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(ObjectGetTranslationVersusLua51CFunction)->Iterations(1)->Unit(benchmark::kMillisecond);
