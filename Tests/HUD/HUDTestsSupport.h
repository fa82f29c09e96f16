#pragma once

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "../SceneSupport/CollectedLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace HUDTestsSupport {

using namespace Corvane::EngineCore;

using CollectedLog::Collect;
using CollectedLog::Lines;
using CollectedLog::Logged;

// Appends commands to an action: op(...) opens a command, the typed pushes add arguments, end()
// closes it.
struct Program {
    HUDAction* action;
    Program& op(u8 opcode)
    {
        action->BeginCommand(opcode);
        return *this;
    }
    Program& n(f32 value)
    {
        action->PushNumber(value);
        return *this;
    }
    Program& b(bool value)
    {
        action->PushBoolean(value);
        return *this;
    }
    Program& s(const char* text)
    {
        action->PushString(text);
        return *this;
    }
    Program& p(const void* pointer)
    {
        action->PushPointer(pointer);
        return *this;
    }
    Program& r(u8 code)
    {
        action->PushCommandRuntimeArgument(code);
        return *this;
    }
    Program& end()
    {
        action->EndCommand();
        return *this;
    }
};

// A kernel and one tree of the test's own; log lines are collected.
class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lines().clear();
        Log::SetMessageCallback(&Collect);
        Log::SetWarningCallback(&Collect);
        kernel = Kernel::GetInstance();
        kernel->Init(1);
        Lines().clear();
        tree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override
    {
        if (tree != nullptr)
            tree->Release();
        kernel->Shutdown();
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
    }

    Program Build(HUDAction* action) { return Program{action}; }

    // Runs one tree update of dt seconds.
    void Frame(f32 dt) { ASSERT_TRUE(tree->Update(dt)); }

    Kernel* kernel = nullptr;
    HUDTree* tree = nullptr;
};

// A render map that needs no file: any name gives one, so offscreen outputs can be named freely.
class NamedRenderMap : public Corvane::EngineCore::GFXRenderMap {
public:
    static Corvane::EngineCore::Resource* Create()
    {
        return CORVANE_NEW(NamedRenderMap, Corvane::EngineCore::MemoryCategory::Textures);
    }
    bool Load() override { return true; }
};

} // namespace HUDTestsSupport
