// A script API function called from Lua and the same function called as a native, each beside
// a reference in the same process, printing `ratio NAME VALUE` (our best round / the
// reference's best round; processor time of this thread).
//   script_api_call_vs_lua51_cfunction: 10^6 application.getUserCount() calls from a Lua loop in
//     one handler, against Debian's Lua 5.1 looping over a C function that pushes one number.
//   native_api_call_vs_plain_function: 10^6 calls of its native through the engine table's slot,
//     against a plain function of the same signature writing the same count.

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/K7ZX/AINativeAPI.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

using namespace Corvane::EngineCore;
using Record = Corvane::EngineCore::K7ZX::AIVariable;

namespace {

constexpr int kCalls = 1000000;
constexpr int kRounds = 15;
// A native round lasts milliseconds: many rounds, so that the best of each side is a quiet one.
constexpr int kNativeRounds = 101;
const char* const kHandlerSource =
    "function Bench.onLoop()\n  for i = 1, 1000000 do application.getUserCount() end\nend\n";
const char* const kReferenceSource = "for i = 1, 1000000 do application.getUserCount() end\n";

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int AppendChunk(lua50_State*, const void* bytes, size_t size, void* data)
{
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// A current game with one user, whose model's handler runs the loop.
class Fixture {
public:
    Fixture()
    {
        Game* game = CORVANE_NEW(Game, MemoryCategory::None);
        Kernel::GetInstance()->SetCurrentGame(game);
        game->Release();
        runtime = game->GetAIRuntime();
        runtime->SetScriptAPI(&api);
        model = static_cast<AIModel*>(AIModel::Create());
        model->SetName(String("Bench"));
        model->GetHandlers().AddEmpty(String("onLoop"));
        const String scriptName = AIModel::GetHandlerScriptName(model->GetName(), String("onLoop"));
        std::string chunk;
        lua50_State* compiler = lua50_open();
        lua50L_loadbuffer(compiler, kHandlerSource, std::strlen(kHandlerSource), scriptName.GetBuffer());
        lua50_dump(compiler, AppendChunk, &chunk);
        lua50_close(compiler);
        auto* script = static_cast<Script*>(Script::Create());
        script->SetName(scriptName);
        script->GetCompiled().AddData(static_cast<u32>(chunk.size()), chunk.data());
        model->GetHandlers().GetValueAt(0).code.Set(script);
        model->GetHandlers().GetValueAt(0).flags = AIHandler::kFlagCustom;
        script->Release();
        instance = game->CreatePlayer(0)->GetAIController().AddAIModel(model);
        AINativeAPI::RegisterFunctions(&table);
        const NativeAPIRow* row = NativeAPITable::Find("application", "getUserCount");
        native = row != nullptr ? table.GetFunctionAt(row->slot) : nullptr;
    }
    ~Fixture()
    {
        Kernel::GetInstance()->SetCurrentGame(nullptr);
        model->Release();
    }

    double ScriptRound()
    {
        const double start = ThreadSeconds();
        instance->CallHandler("onLoop", 0, nullptr);
        return ThreadSeconds() - start;
    }

    // Inside one outermost call, as a plug-in's code runs.
    double NativeRound(K7ZX::NativeAPIFunction function, float& last)
    {
        Record result;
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
    AIScriptAPI api;
    AINativeAPI table;
    AIRuntime* runtime = nullptr;
    AIModel* model = nullptr;
    AIInstance* instance = nullptr;
};

int PushUserCount(lua_State* L)
{
    lua_pushnumber(L, 1.0);
    return 1;
}

double ReferenceScriptRound()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const luaL_Reg functions[] = {{"getUserCount", &PushUserCount}, {nullptr, nullptr}};
    luaL_register(L, "application", functions);
    lua_settop(L, 0);
    luaL_loadbuffer(L, kReferenceSource, std::strlen(kReferenceSource), "=bench");
    const double start = ThreadSeconds();
    lua_pcall(L, 0, 0, 0);
    const double seconds = ThreadSeconds() - start;
    lua_close(L);
    return seconds;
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
            reference = std::min(reference, ReferenceScriptRound());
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
