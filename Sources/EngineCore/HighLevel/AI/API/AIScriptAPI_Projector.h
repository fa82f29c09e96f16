#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The projector package: colour and opacity, field of view, clip distances and clip mask of an
// object's projector attribute, the map it projects (texture, texture clip, render map, movie
// or pixel map) and that map's movie. Every function takes an object handle first and acts
// only on an object with a projector attribute.
class AIScriptAPI_Projector final : public ScriptTablePackage {
public:
    AIScriptAPI_Projector();

    static AIScriptAPI_Projector& GetInstance();

    static int SetColor(ScriptFrame& frame);
    static int GetColor(ScriptFrame& frame);
    static int SetOpacity(ScriptFrame& frame);
    static int GetOpacity(ScriptFrame& frame);
    static int SetFieldOfView(ScriptFrame& frame);
    static int GetFieldOfView(ScriptFrame& frame);
    static int SetMinClipDistance(ScriptFrame& frame);
    static int GetMinClipDistance(ScriptFrame& frame);
    static int SetMaxClipDistance(ScriptFrame& frame);
    static int GetMaxClipDistance(ScriptFrame& frame);
    static int SetMap(ScriptFrame& frame);
    static int PlayMapMovie(ScriptFrame& frame);
    static int PauseMapMovie(ScriptFrame& frame);
    static int StopMapMovie(ScriptFrame& frame);
    static int SetClipMaskBit(ScriptFrame& frame);
    static int GetClipMaskBit(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
