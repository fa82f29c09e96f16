#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The collider package: an object's static collision geometry and the two options that
// switch it off.
class AIScriptAPI_Collider final : public ScriptTablePackage {
public:
    AIScriptAPI_Collider();

    static AIScriptAPI_Collider& GetInstance();

    static int Create(ScriptFrame& frame);
    static int Destroy(ScriptFrame& frame);
    static int SetAlwaysDisabled(ScriptFrame& frame);
    static int IsAlwaysDisabled(ScriptFrame& frame);
    static int SetDisabledWhenObjectInactive(ScriptFrame& frame);
    static int IsDisabledWhenObjectInactive(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
