#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIRuntime;
class AIVariable;
class ScriptFrame;

// Reads and writes an AI member variable from script values: the variable keeps its declared
// type and takes a value only when it fits that type.
class ScriptVariableAccess {
public:
    // Pushes the value; tables, hashtables, XML and objects as new handles to the variable's own data.
    static void Push(ScriptFrame& frame, AIRuntime& runtime, AIVariable& variable);
    // Whether the argument at position fitted the variable's type and was written.
    static bool Write(const ScriptFrame& frame, u32 position, AIRuntime& runtime, AIVariable& variable);
};

} // namespace Corvane::EngineCore
