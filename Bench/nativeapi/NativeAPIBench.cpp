// A script API function called from Lua and the same function called as a native, each beside
// a reference in the same process, printing `ratio NAME VALUE` (our best round / the
// reference's best round; processor time of this thread).
//   script_api_call_vs_lua51_cfunction: 10^6 application.getUserCount() calls from a Lua loop in
//     one handler, against Debian's Lua 5.1 looping over a C function that pushes one number.
//   native_api_call_vs_plain_function: 10^6 calls of its native through the engine table's slot,
//     against a plain function of the same signature writing the same count.

#include "../Support/ScriptHandlerBench.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/K7ZX/AINativeAPI.h"
#include "EngineCore/K7ZX/AIVariable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace Corvane::EngineCore;
using ScriptHandlerBench::ThreadSeconds;
using Record = Corvane::EngineCore::K7ZX::AIVariable;

namespace {

constexpr int kCalls = 1000000;
constexpr int kRounds = 15;
// A native round lasts milliseconds: many rounds, so that the best of each side is a quiet one.
constexpr int kNativeRounds = 101;
const char* const kHandlerSource =
    "function Bench.onLoop()\n  for i = 1, 1000000 do application.getUserCount() end\nend\n";
const char* const kReferenceSource = "for i = 1, 1000000 do application.getUserCount() end\n";

// The benchmark game, and the native of application.getUserCount from the engine's own table.
class Fixture {
public:
    Fixture() : game("onLoop", kHandlerSource)
    {
        AINativeAPI::RegisterFunctions(&table);
        const NativeAPIRow* row = NativeAPITable::Find("application", "getUserCount");
        native = row != nullptr ? table.GetFunctionAt(row->slot) : nullptr;
    }

    double ScriptRound() { return game.Round(); }

    // Inside one outermost call, as a plug-in's code runs.
    double NativeRound(K7ZX::NativeAPIFunction function, float& last)
    {
        Record result;
        AIRuntime* runtime = game.GetRuntime();
        runtime->BeginOutermostCall();
        K7ZX::NativeAPIFunction volatile slot = function;
        const double start = ThreadSeconds();
        for (int i = 0; i < kCalls; ++i)
            slot(0, nullptr, &result);
        const double seconds = ThreadSeconds() - start;
        runtime->EndOutermostCall();
        last = result.value.number;
        return seconds;
    }

    K7ZX::NativeAPIFunction native = nullptr;

private:
    ScriptHandlerBench::HandlerGame game;
    AINativeAPI table;
};

int PushUserCount(lua_State* L)
{
    lua_pushnumber(L, 1.0);
    return 1;
}

void RegisterApplication(lua_State* L)
{
    const luaL_Reg functions[] = {{"getUserCount", &PushUserCount}, {nullptr, nullptr}};
    luaL_register(L, "application", functions);
}

// The reference native: the signature of every native, writing the count it is given.
volatile float referenceCount = 1.0f;

u32 PlainUserCount(u32, const Record*, Record* results)
{
    results[0].SetNumber(referenceCount);
    return 1;
}

void ScriptAPICallVersusLua51CFunction(benchmark::State& state)
{
    double ours = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        Fixture fixture;
        for (int round = 0; round < kRounds; ++round) {
            ours = std::min(ours, fixture.ScriptRound());
            reference = std::min(reference, ScriptHandlerBench::ReferenceRound(kReferenceSource, &RegisterApplication));
        }
    }
    state.counters["ours_ns_per_call"] = ours / kCalls * 1e9;
    state.counters["lua51_ns_per_call"] = reference / kCalls * 1e9;
    std::printf("ratio script_api_call_vs_lua51_cfunction %.3f\n", ours / reference);
}

void NativeAPICallVersusPlainFunction(benchmark::State& state)
{
    double ours = 1e9;
    double reference = 1e9;
    float ourCount = 0.0f;
    float referenceResult = 0.0f;
    for (auto _ : state) {
        Fixture fixture;
        if (fixture.native == nullptr) {
            state.SkipWithError("application.getUserCount has no native");
            return;
        }
        for (int round = 0; round < kNativeRounds; ++round) {
            ours = std::min(ours, fixture.NativeRound(fixture.native, ourCount));
            referenceCount = ourCount;
            reference = std::min(reference, fixture.NativeRound(&PlainUserCount, referenceResult));
        }
    }
    state.counters["ours_ns_per_call"] = ours / kCalls * 1e9;
    state.counters["plain_ns_per_call"] = reference / kCalls * 1e9;
    std::printf("ratio native_api_call_vs_plain_function %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(ScriptAPICallVersusLua51CFunction)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NativeAPICallVersusPlainFunction)->Iterations(1)->Unit(benchmark::kMillisecond);
