#pragma once

// What the script benchmarks share: a current game whose one user runs a model "Bench" with one
// handler compiled from Lua source, and Debian's Lua 5.1 running the reference source, both
// timed in processor time of this thread. Header-only: each benchmark program includes it.

#include "BenchClock.h"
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

namespace ScriptHandlerBench {

using namespace Corvane::EngineCore;

using BenchClock::ThreadSeconds;

inline int AppendChunk(lua50_State*, const void* bytes, size_t size, void* data)
{
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// A current game with one user, whose model "Bench" has the one handler the source defines.
class HandlerGame {
public:
    HandlerGame(const char* handler, const char* source, u32 userID = 0) : handler(handler)
    {
        auto* game = CORVANE_NEW(Corvane::EngineCore::Game, MemoryCategory::None);
        Kernel::GetInstance()->SetCurrentGame(game);
        game->Release();
        runtime = game->GetAIRuntime();
        runtime->SetScriptAPI(&api);
        model = static_cast<AIModel*>(AIModel::Create());
        model->SetName(String("Bench"));
        model->GetHandlers().AddEmpty(String(handler));
        const String scriptName = AIModel::GetHandlerScriptName(model->GetName(), String(handler));
        std::string chunk;
        lua50_State* compiler = lua50_open();
        lua50L_loadbuffer(compiler, source, std::strlen(source), scriptName.GetBuffer());
        lua50_dump(compiler, AppendChunk, &chunk);
        lua50_close(compiler);
        auto* script = static_cast<Script*>(Script::Create());
        script->SetName(scriptName);
        script->GetCompiled().AddData(static_cast<u32>(chunk.size()), chunk.data());
        model->GetHandlers().GetValueAt(0).code.Set(script);
        model->GetHandlers().GetValueAt(0).flags = AIHandler::kFlagCustom;
        script->Release();
        instance = game->CreatePlayer(userID)->GetAIController().AddAIModel(model);
    }
    ~HandlerGame()
    {
        Kernel::GetInstance()->SetCurrentGame(nullptr);
        model->Release();
    }
    HandlerGame(const HandlerGame&) = delete;
    HandlerGame& operator=(const HandlerGame&) = delete;

    // One call of the handler without arguments.
    double Round()
    {
        const double start = ThreadSeconds();
        instance->CallHandler(handler, 0, nullptr);
        return ThreadSeconds() - start;
    }

    AIRuntime* GetRuntime() const { return runtime; }
    AIInstance* GetInstance() const { return instance; }

private:
    const char* handler;
    AIScriptAPI api;
    AIRuntime* runtime = nullptr;
    AIModel* model = nullptr;
    AIInstance* instance = nullptr;
};

// The reference source run once by Lua 5.1 in a fresh state; prepare may register functions.
inline double ReferenceRound(const char* source, void (*prepare)(lua_State*) = nullptr)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (prepare != nullptr) {
        prepare(L);
        lua_settop(L, 0);
    }
    luaL_loadbuffer(L, source, std::strlen(source), "=bench");
    const double start = ThreadSeconds();
    lua_pcall(L, 0, 0, 0);
    const double seconds = ThreadSeconds() - start;
    lua_close(L);
    return seconds;
}

// The fastest of `rounds` handler calls and of as many reference rounds, taken in turn so that
// other work on the machine weighs on both alike; a fresh game for each benchmark iteration.
template <class State>
void BestRounds(State& state, const char* handler, const char* handlerSource, int rounds, const char* referenceSource,
                void (*prepare)(lua_State*), double& ours, double& reference)
{
    ours = 1e9;
    reference = 1e9;
    for (auto _ : state) {
        HandlerGame game(handler, handlerSource);
        for (int round = 0; round < rounds; ++round) {
            ours = std::min(ours, game.Round());
            reference = std::min(reference, ReferenceRound(referenceSource, prepare));
        }
    }
}

// The two sides' times per operation as counters ours_ns_per_UNIT and lua51_ns_per_UNIT, and the
// ratio line.
template <class State>
void ReportRatio(State& state, double ours, double reference, double operations, const char* unit, const char* ratioName)
{
    state.counters[std::string("ours_ns_per_") + unit] = ours / operations * 1e9;
    state.counters[std::string("lua51_ns_per_") + unit] = reference / operations * 1e9;
    std::printf("ratio %s %.3f\n", ratioName, ours / reference);
}

} // namespace ScriptHandlerBench
