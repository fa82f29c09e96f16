/*
 * Gives a test a fresh current Game whose AIRuntime uses the fixture's own script API, and a way
 * to build an AIModel from Lua source. ModelMaker compiles each piece of source and attaches the
 * resulting Script to a handler, function or state of its model, which a test then hands to a
 * player. Log callbacks append to lists held in function-local statics, so those outlive a single
 * test and SetUp has to clear them. Global reads back what a script left in the Lua state.
 */
#pragma once

// A current game with its AI runtime, and AI models built in memory from Lua source.
#include "AIModelBuilder.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Lua50/lua50.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AIRuntimeTestsSupport {

using namespace Corvane::EngineCore;

// The log callbacks capture nothing, so they need a list they can reach without the fixture. Being
// inline, the function yields the same list in each source file that includes it.
inline std::vector<std::string>& Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

// An AI model held by the test, its pieces compiled under the names the loader gives them.
class ModelMaker {
public:
    // The name is set first because the script names built later include it.
    explicit ModelMaker(const char* name) : model(static_cast<AIModel*>(AIModel::Create()))
    {
        model->SetName(String(name));
    }
    ~ModelMaker() { model->Release(); }
    // A copy would release the same model a second time.
    ModelMaker(const ModelMaker&) = delete;
    ModelMaker& operator=(const ModelMaker&) = delete;

    // The entry is looked up by name after it is added, so nothing here depends on where the
    // container places it.
    ModelMaker& Handler(const char* name, const std::string& source, u8 flags = 0)
    {
        auto& handlers = model->GetHandlers();
        handlers.AddEmpty(String(name));
        u32 index = 0;
        handlers.SearchIndex(String(name), index);
        handlers.GetValueAt(index).flags = flags;
        Attach(handlers.GetValueAt(index).code, AIModel::GetHandlerScriptName(model->GetName(), String(name)), source);
        return *this;
    }
    ModelMaker& Function(const char* name, const std::string& source)
    {
        auto& functions = model->GetFunctions();
        functions.AddEmpty(String(name));
        u32 index = 0;
        functions.SearchIndex(String(name), index);
        Attach(functions.GetValueAt(index).code, AIModel::GetFunctionScriptName(model->GetName(), String(name)), source);
        return *this;
    }
    // A phase given as an empty string gets no script: State("Idle", "", "", "") makes a state
    // that has a name and no code.
    ModelMaker& State(const char* name, const std::string& onEnter, const std::string& onLoop,
                      const std::string& onLeave, u8 skipBits = 0)
    {
        auto& states = model->GetStates();
        states.AddEmpty(String(name));
        u32 index = 0;
        states.SearchIndex(String(name), index);
        AIState& state = states.GetValueAt(index);
        state.skipBits = skipBits;
        const String model_name = model->GetName();
        Attach(state.onEnter, AIModel::GetStateScriptName(model_name, String(name), "onEnter"), onEnter);
        Attach(state.onLoop, AIModel::GetStateScriptName(model_name, String(name), "onLoop"), onLoop);
        Attach(state.onLeave, AIModel::GetStateScriptName(model_name, String(name), "onLeave"), onLeave);
        return *this;
    }
    ModelMaker& Variable(const char* name, const AIVariable& value)
    {
        auto& templates = model->GetVariableTemplates();
        templates.AddEmpty(String(name));
        u32 index = 0;
        templates.SearchIndex(String(name), index);
        templates.GetValueAt(index).value = value;
        return *this;
    }
    ModelMaker& InitialState(const char* name)
    {
        model->SetInitialState(String(name));
        return *this;
    }

    // The pointer is borrowed and the maker's own reference goes with the maker.
    AIModel* Get() const { return model; }

private:
    // ASSERT_TRUE returns from this function alone: on a compile error the test is marked failed,
    // the reference stays unset and the caller's chain goes on.
    static void Attach(AIScriptReference& reference, const String& scriptName, const std::string& source)
    {
        if (source.empty())
            return;
        std::string chunk;
        std::string error;
        ASSERT_TRUE(Corvane::Tools::AIModelBuilder::CompileChunk(source, scriptName.GetBuffer(), chunk, &error))
            << error;
        auto* script = static_cast<Script*>(Script::Create());
        script->SetName(scriptName);
        script->GetCompiled().AddData(static_cast<u32>(chunk.size()), chunk.data());
        // Set comes before Release, so the script still exists when the reference takes it.
        reference.Set(script);
        script->Release();
    }

    AIModel* model;
};

// A current game whose runtime publishes the engine's packages; warnings are collected.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Warnings().clear();
        Errors().clear();
        Log::SetWarningCallback([](u32, const char* text) { Warnings().emplace_back(text); });
        Log::SetErrorCallback([](u32, const char* text) { Errors().emplace_back(text); });
        game = CORVANE_NEW(Game, MemoryCategory::None);
        Kernel::GetInstance()->SetCurrentGame(game);
        // From here the kernel's reference keeps the game alive, and the fixture's pointer is a
        // borrowed one.
        game->Release();
        runtime = game->GetAIRuntime();
        runtime->SetScriptAPI(&api);
    }
    void TearDown() override
    {
        // The game is let go while the log callbacks are still in place and while api, whose
        // address the runtime was given, still exists.
        Kernel::GetInstance()->SetCurrentGame(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }

    // A global of the Lua state as text ("nil" when it is not a string or number).
    std::string Global(const char* name) const
    {
        lua50_State* state = runtime->GetLuaState();
        lua50_getglobal(state, name);
        const char* text = lua50_tostring(state, -1);
        // The text is copied before the pop, since Lua may collect a string that has left the
        // stack.
        std::string value = text != nullptr ? text : "nil";
        lua50_pop(state, 1);
        return value;
    }

    AIScriptAPI api;
    Game* game = nullptr;
    AIRuntime* runtime = nullptr;
};

} // namespace AIRuntimeTestsSupport
