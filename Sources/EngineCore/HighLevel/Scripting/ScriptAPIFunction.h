#pragma once

struct lua50_State;

namespace Corvane::EngineCore {

class ScriptFrame;

// One function row of a script package. The body is written once against the neutral
// argument frame; implementation is its adapter over the Lua stack, the host function that
// the runtime registers with Lua.
struct ScriptAPIFunction {
    using Body = int (*)(ScriptFrame& frame);
    using Implementation = int (*)(lua50_State* state);

    const char* name;
    Implementation implementation;
    const char* returns;
    const char* arguments;
    const char* note;
    bool hidden;
    Body body;
};

} // namespace Corvane::EngineCore
