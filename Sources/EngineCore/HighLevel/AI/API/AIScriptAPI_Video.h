#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The video package: the kernel's camera list, the active camera, the capture size, rate and
// mirroring, and capture into a named pixel map.
class AIScriptAPI_Video final : public ScriptTablePackage {
public:
    AIScriptAPI_Video();

    static AIScriptAPI_Video& GetInstance();

    static int GetCaptureDeviceCount(ScriptFrame& frame);
    static int GetCaptureDeviceNameAt(ScriptFrame& frame);
    static int SetActiveCaptureDevice(ScriptFrame& frame);
    static int StartCaptureToPixelMap(ScriptFrame& frame);
    static int StopCapture(ScriptFrame& frame);
    static int GetCaptureWidth(ScriptFrame& frame);
    static int GetCaptureHeight(ScriptFrame& frame);
    static int GetCaptureHorizontalFlip(ScriptFrame& frame);
    static int SetCaptureWidth(ScriptFrame& frame);
    static int SetCaptureHeight(ScriptFrame& frame);
    static int SetCaptureRate(ScriptFrame& frame);
    static int SetCaptureHorizontalFlip(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
