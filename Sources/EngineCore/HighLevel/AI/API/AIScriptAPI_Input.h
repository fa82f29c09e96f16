#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The input package: a local user's joypads, multi-touch and virtual mouse in the input
// device's context, and the deprecated event bindings of the main user's HUD tree.
class AIScriptAPI_Input final : public ScriptTablePackage {
public:
    AIScriptAPI_Input();

    static AIScriptAPI_Input& GetInstance();

    static int SetJoypadVibrationsMagnitude(ScriptFrame& frame);
    static int GetJoypadType(ScriptFrame& frame);
    static int IsJoypadExtensionAttached(ScriptFrame& frame);
    static int GetJoypadBatteryLevel(ScriptFrame& frame);
    static int EnableJoypadMotionSensors(ScriptFrame& frame);
    static int EnableJoypadIRMotionSensors(ScriptFrame& frame);
    static int EnableMultiTouch(ScriptFrame& frame);
    static int EnableVirtualMouse(ScriptFrame& frame);
    static int SetVirtualMousePosition(ScriptFrame& frame);
    static int SetVirtualMouseButtonDown(ScriptFrame& frame);
    static int ScanDevices(ScriptFrame& frame);
    static int BindEvent(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
