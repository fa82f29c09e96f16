#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The music package: a scene's background music through its sound manager, by index among
// the scene's musics or by resource name, with cross-fades, pause, volume and progress.
class AIScriptAPI_Music final : public ScriptTablePackage {
public:
    AIScriptAPI_Music();

    static AIScriptAPI_Music& GetInstance();

    static int Play(ScriptFrame& frame);
    static int Pause(ScriptFrame& frame);
    static int Resume(ScriptFrame& frame);
    static int Stop(ScriptFrame& frame);
    static int SetVolume(ScriptFrame& frame);
    static int GetPlaybackProgress(ScriptFrame& frame);
    static int PlayAdditional(ScriptFrame& frame);
    static int EnableSpectrumAnalyzer(ScriptFrame& frame);
    static int GetSpectrumLevel(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
