// Calls an AI handler with three number arguments through the runtime (running-instance push,
// outermost call, argument conversion, protected call, handle release) beside Debian's Lua 5.1
// calling an equivalent function with lua_pcall, and prints `ratio NAME VALUE`. Rounds of the
// two alternate and the best round of each counts, so both see the same machine load.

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

constexpr int kCalls = 100000;
constexpr int kRounds = 21;
const char* const kHandlerSource = "function Bench.onAdd(a, b, c)\n  total = a + b + c\nend\n";
const char* const kReferenceSource = "function onAdd(a, b, c)\n  total = a + b + c\nend\n";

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

Script* CompileHandler(const String& scriptName)
{
    std::string chunk;
    lua50_State* compiler = lua50_open();
    lua50L_loadbuffer(compiler, kHandlerSource, std::strlen(kHandlerSource), scriptName.GetBuffer());
    lua50_dump(compiler, AppendChunk, &chunk);
    lua50_close(compiler);
    auto* script = static_cast<Script*>(Script::Create());
    script->SetName(scriptName);
    script->GetCompiled().AddData(static_cast<u32>(chunk.size()), chunk.data());
    return script;
}

// A current game whose user runs a model with the handler.
class OurSide {
public:
    OurSide()
    {
        Game* game = CORVANE_NEW(Game, MemoryCategory::None);
        Kernel::GetInstance()->SetCurrentGame(game);
        game->Release();
        game->GetAIRuntime()->SetScriptAPI(&api);
        model = static_cast<AIModel*>(AIModel::Create());
        model->SetName(String("Bench"));
        model->GetHandlers().AddEmpty(String("onAdd"));
        Script* script = CompileHandler(AIModel::GetHandlerScriptName(model->GetName(), String("onAdd")));
        model->GetHandlers().GetValueAt(0).code.Set(script);
        model->GetHandlers().GetValueAt(0).flags = AIHandler::kFlagCustom;
        script->Release();
        instance = game->CreatePlayer(1)->GetAIController().AddAIModel(model);
        arguments[0].SetNumberValue(1.0f);
        arguments[1].SetNumberValue(2.0f);
        arguments[2].SetNumberValue(3.0f);
        instance->CallHandler("onAdd", 3, arguments);
    }
    ~OurSide()
    {
        Kernel::GetInstance()->SetCurrentGame(nullptr);
        model->Release();
    }

    double Round()
    {
        double start = ThreadSeconds();
        for (int i = 0; i < kCalls; ++i)
            instance->CallHandler("onAdd", 3, arguments);
        return ThreadSeconds() - start;
    }

private:
    AIScriptAPI api;
    AIModel* model = nullptr;
    AIInstance* instance = nullptr;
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
