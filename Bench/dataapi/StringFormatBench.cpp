// The string package's formatter from a Lua loop beside Debian's Lua 5.1 running the same loop
// in the same process, printing `ratio NAME VALUE` (our best round / the reference's best round;
// processor time of this thread).
//   string_format_vs_lua51_format: 10^6 string.format ("%5.1f|%-3d|%x|%s", 3.14159, 7, 255, "ok")
//     calls in one handler, against Lua 5.1's string.format with the same format and values.

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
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

namespace {

constexpr int kCalls = 1000000;
constexpr int kRounds = 7;
const char* const kHandlerSource = "function Bench.onLoop()\n  for i = 1, 1000000 do "
                                   "string.format('%5.1f|%-3d|%x|%s', 3.14159, 7, 255, 'ok') end\nend\n";
const char* const kReferenceSource =
    "for i = 1, 1000000 do string.format('%5.1f|%-3d|%x|%s', 3.14159, 7, 255, 'ok') end\n";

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

private:
    AIScriptAPI api;
    AIRuntime* runtime = nullptr;
    AIModel* model = nullptr;
    AIInstance* instance = nullptr;
};

double ReferenceScriptRound()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadbuffer(L, kReferenceSource, std::strlen(kReferenceSource), "=bench");
    const double start = ThreadSeconds();
    lua_pcall(L, 0, 0, 0);
    const double seconds = ThreadSeconds() - start;
    lua_close(L);
    return seconds;
}

void StringFormatVersusLua51Format(benchmark::State& state)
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
    std::printf("ratio string_format_vs_lua51_format %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(StringFormatVersusLua51Format)->Iterations(1)->Unit(benchmark::kMillisecond);
