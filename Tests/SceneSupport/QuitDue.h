#pragma once

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace QuitDue {

// A script call in progress and a quit request past its grace: waits for the request to be due,
// with a limit only a fault reaches. A request cannot be taken back: call it in a child process
// (ChildProcess::Run), and end the call with ScriptInterrupt::Leave.
inline void Make()
{
    using Corvane::EngineCore::ScriptInterrupt;
    ScriptInterrupt::Enter();
    ScriptInterrupt::Request();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ScriptInterrupt::Due() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(ScriptInterrupt::Due());
}

} // namespace QuitDue
