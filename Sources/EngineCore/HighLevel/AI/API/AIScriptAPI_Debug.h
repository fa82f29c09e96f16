#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The debug package: memory and last-frame graphics counters, the lists of shader programs
// that warm the program cache, dumps of the loaded resources and models, and two hidden
// switches (destroying every program, the occlusion volumes display).
class AIScriptAPI_Debug final : public ScriptTablePackage {
public:
    static constexpr u32 kDisplayFilterOcclusionVolumes = 1;

    AIScriptAPI_Debug();

    static AIScriptAPI_Debug& GetInstance();

    static int DrawLine(ScriptFrame& frame);
    static int GetTotalMemoryUsed(ScriptFrame& frame);
    static int GetGraphicMemoryUsed(ScriptFrame& frame);
    static int GetLastFrameTotalDrawCalls(ScriptFrame& frame);
    static int GetLastFrameTotalTriangles(ScriptFrame& frame);
    static int GetLastFrameTotalVertices(ScriptFrame& frame);
    static int GetLastFrameTotalCompiledShaders(ScriptFrame& frame);
    static int GetLastFrameTotalLinkedShaders(ScriptFrame& frame);
    static int GetLastFrameTotalShaderCompileTime(ScriptFrame& frame);
    static int GetLastFrameTotalShaderLinkTime(ScriptFrame& frame);
    static int GetFailedToCompileShaderList(ScriptFrame& frame);
    static int GetCompiledShaderList(ScriptFrame& frame);
    static int GetEstimatedShaderVariations(ScriptFrame& frame);
    static int CompileShaderList(ScriptFrame& frame);
    static int DumpLoadedResources(ScriptFrame& frame);
    static int DumpLoadedModels(ScriptFrame& frame);
    static int DestroyAllShaders(ScriptFrame& frame);
    static int SetDisplayFilter(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
