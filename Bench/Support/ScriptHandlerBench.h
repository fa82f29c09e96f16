#pragma once

// What the script benchmarks share: a current game whose one user runs a model "Bench" with one
// handler compiled from Lua source, and Debian's Lua 5.1 running the reference source, both
// timed in processor time of this thread. Header-only: each benchmark program includes it.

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

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

} // namespace ScriptHandlerBench
