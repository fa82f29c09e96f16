#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The session package: the current session's status and name, through a session handle that
// carries the session's ID.
class AIScriptAPI_Session final : public ScriptTablePackage {
public:
    AIScriptAPI_Session();

    static AIScriptAPI_Session& GetInstance();

    static int GetStatus(ScriptFrame& frame);
    static int GetName(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
