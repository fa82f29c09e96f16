#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The ai package: what an AI instance's glue functions call about the running instance itself
// (its variables, owner, events and state changes) and native plug-in functions.
class AIScriptAPI_AI final : public ScriptTablePackage {
public:
    AIScriptAPI_AI();

    static AIScriptAPI_AI& GetInstance();

    static int SetGet(ScriptFrame& frame);
    static int GetLinkedObject(ScriptFrame& frame);
    static int GetLinkedUser(ScriptFrame& frame);
    static int SendStateChange(ScriptFrame& frame);
    static int PostStateChange(ScriptFrame& frame);
    static int SendEvent(ScriptFrame& frame);
    static int PostEvent(ScriptFrame& frame);
    static int CallNativePluginFunction(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
