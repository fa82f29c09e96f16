#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIRuntime;
class MessageManager;
class ScriptFrame;

// Arguments of an event that the ai and user packages queue: one body for both, so that an
// event carries the same values whichever package sends it.
class ScriptEventArguments {
public:
    // The text at a position, empty when there is none.
    static void PushString(MessageManager& messages, const ScriptFrame& frame, u32 position);
    // Any argument: an unusable handle becomes nil, an unusable value is dropped.
    static void PushQueued(MessageManager& messages, const ScriptFrame& frame, const AIRuntime& runtime, u32 position);
};

} // namespace Corvane::EngineCore
