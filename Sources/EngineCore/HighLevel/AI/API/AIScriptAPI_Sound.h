#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The sound package: the sounds of an object's sound bank played through its sound
// controller, their volume, pitch and progress, and the controller's spatialization with the
// distance gain heard at the game's listener.
class AIScriptAPI_Sound final : public ScriptTablePackage {
public:
    AIScriptAPI_Sound();

    static AIScriptAPI_Sound& GetInstance();

    static int Play(ScriptFrame& frame);
    static int Pause(ScriptFrame& frame);
    static int Resume(ScriptFrame& frame);
    static int Stop(ScriptFrame& frame);
    static int SetVolume(ScriptFrame& frame);
    static int SetPitch(ScriptFrame& frame);
    static int IsPlaying(ScriptFrame& frame);
    static int IsPaused(ScriptFrame& frame);
    static int GetPlaybackProgress(ScriptFrame& frame);
    static int SetPlaybackProgress(ScriptFrame& frame);
    static int GetName(ScriptFrame& frame);
    static int EnableSpatialization(ScriptFrame& frame);
    static int IsSpatializationEnabled(ScriptFrame& frame);
    static int SetSpatializationRolloffFactor(ScriptFrame& frame);
    static int GetSpatializationRolloffFactor(ScriptFrame& frame);
    static int SetSpatializationReferenceDistance(ScriptFrame& frame);
    static int GetSpatializationReferenceDistance(ScriptFrame& frame);
    static int GetSpatializationGain(ScriptFrame& frame);
    static int EnableDopplerEffect(ScriptFrame& frame);
    static int IsDopplerEffectEnabled(ScriptFrame& frame);
    static int PlaySound(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
