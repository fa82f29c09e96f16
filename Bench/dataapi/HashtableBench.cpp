// Hashtable lookups from a script beside a reference in the same process, printing
// `ratio NAME VALUE` (our best round / the reference's best round; processor time of this thread).
//   hashtable_get_1k_vs_lua51_rawget: 10^6 hashtable.get lookups over 1,000 string keys from a
//     Lua loop in one handler, against Debian's Lua 5.1 calling rawget on a table with the same keys.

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

constexpr int kLookups = 1000000;
constexpr int kRounds = 9;

// Each side makes its 1,000 keys and its map inside the timed round, then looks every key up
// a thousand times.
const char* const kHandlerSource =
    "function Bench.onLoop()\n"
    "  local keys = {}\n"
    "  local h = hashtable.newInstance()\n"
    "  for i = 1, 1000 do keys[i] = 'key' .. i hashtable.add(h, keys[i], i) end\n"
    "  local get = hashtable.get\n"
    "  for r = 1, 1000 do for k = 1, 1000 do get(h, keys[k]) end end\n"
    "end\n";

const char* const kReferenceSource =
    "local keys = {} local map = {}\n"
    "for i = 1, 1000 do keys[i] = 'key' .. i map[keys[i]] = i end\n"
    "local get = rawget\n"
    "for r = 1, 1000 do for k = 1, 1000 do get(map, keys[k]) end end\n";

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

// A current game with one user, whose model's handler prepares the map and runs the loop.
class Fixture {
public:
    Fixture()
    {
        Game* game = CORVANE_NEW(Game, MemoryCategory::None);
        Kernel::GetInstance()->SetCurrentGame(game);
        game->Release();
        game->GetAIRuntime()->SetScriptAPI(&api);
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

    double Round()
    {
        const double start = ThreadSeconds();
        instance->CallHandler("onLoop", 0, nullptr);
        return ThreadSeconds() - start;
    }

private:
    AIScriptAPI api;
    AIModel* model = nullptr;
    AIInstance* instance = nullptr;
};

double ReferenceRound()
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

void HashtableGetVersusLua51Rawget(benchmark::State& state)
{
    double ours = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        Fixture fixture;
        for (int round = 0; round < kRounds; ++round) {
            ours = std::min(ours, fixture.Round());
            reference = std::min(reference, ReferenceRound());
        }
    }
    state.counters["ours_ns_per_lookup"] = ours / kLookups * 1e9;
    state.counters["lua51_ns_per_lookup"] = reference / kLookups * 1e9;
    std::printf("ratio hashtable_get_1k_vs_lua51_rawget %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(HashtableGetVersusLua51Rawget)->Iterations(1)->Unit(benchmark::kMillisecond);
