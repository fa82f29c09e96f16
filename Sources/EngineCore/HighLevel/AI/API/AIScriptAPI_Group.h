#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The group package: the children of a group object.
class AIScriptAPI_Group final : public ScriptTablePackage {
public:
    AIScriptAPI_Group();

    static AIScriptAPI_Group& GetInstance();

    static int GetSubObjectCount(ScriptFrame& frame);
    static int GetSubObjectAt(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
