#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The microphone package: the sound device's capture, activity level, spectrum, recordings
// and diffusion, and the main user's diffusion list.
class AIScriptAPI_Microphone final : public ScriptTablePackage {
public:
    AIScriptAPI_Microphone();

    static AIScriptAPI_Microphone& GetInstance();

    // A spectrum width moved to the nearest power of two (ties to the smaller; 0 gives 2).
    static u32 SnapSpectrumWidth(u32 width);

    static int SetRate(ScriptFrame& frame);
    static int Enable(ScriptFrame& frame);
    static int GetActivityLevel(ScriptFrame& frame);
    static int EnableSpectrumAnalyzer(ScriptFrame& frame);
    static int SetSpectrumWidth(ScriptFrame& frame);
    static int GetSpectrumWidth(ScriptFrame& frame);
    static int GetSpectrumLevels(ScriptFrame& frame);
    static int SetRecordingQuality(ScriptFrame& frame);
    static int StartRecordingAsMusic(ScriptFrame& frame);
    static int StopRecording(ScriptFrame& frame);
    static int StartDiffusion(ScriptFrame& frame);
    static int StopDiffusion(ScriptFrame& frame);
    static int AddUserToDiffusionList(ScriptFrame& frame);
    static int RemoveUserFromDiffusionList(ScriptFrame& frame);
    static int IsUserInDiffusionList(ScriptFrame& frame);
    static int EmptyDiffusionList(ScriptFrame& frame);
    static int GetDiffusionListUserCount(ScriptFrame& frame);
    static int GetDiffusionListUserIDAt(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
