#pragma once

#include "EngineCore/K7ZX/AIFunction.h"

struct lua50_State;

namespace Corvane::EngineCore {

class ScriptFrame;

// One function row of a script package. The body is written once against the neutral
// argument frame; implementation is its adapter over the Lua stack, the host function that
// the runtime registers with Lua, and native its adapter over native records.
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
    // The body's adapter over native records, instantiated beside the body so that the
    // compiler can fold the two together; null for rows without a native twin.
    K7ZX::NativeAPIFunction native = nullptr;
};

} // namespace Corvane::EngineCore
