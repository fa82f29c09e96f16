/*
 * Declares the script-facing functions for a user, gathered in one package class built on
 * ScriptTablePackage. The functions are static, so the user to act on has to come in through the
 * call's arguments and not through the package object. Those that scripts call share one shape, a
 * ScriptFrame reference in and an int out, while the plug-in value pair takes counted AIVariable
 * arguments and a separate results pointer. The class declares no data members of its own.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/K7ZX/AIFunction.h"

namespace Corvane::EngineCore {

// A forward declaration is enough here because the frame is only passed by reference; code that
// reads from or writes to a frame needs the full definition.
class ScriptFrame;

// The user package: any user of the game through its handle (kind 3): identity, events to its
// AI models, those models, its scene and camera, its environment, its view and its local
// sound source. A local user plays on this machine; a remote one stands for another machine's.
class AIScriptAPI_User final : public ScriptTablePackage {
public:
    AIScriptAPI_User();

    // Hands out a reference, so callers do not own the package and must not delete it.
    static AIScriptAPI_User& GetInstance();

    // Being static, these have no hidden this parameter and convert to a plain int
    // (*)(ScriptFrame&) pointer. Changing one signature, or making one non-static, breaks that
    // common type.
    static int GetSceneName(ScriptFrame& frame);
    static int IsLocal(ScriptFrame& frame);
    static int GetID(ScriptFrame& frame);
    static int SendEvent(ScriptFrame& frame);
    static int SendEventImmediate(ScriptFrame& frame);
    static int PostEvent(ScriptFrame& frame);

    static int GetAIModelCount(ScriptFrame& frame);
    static int GetAIModelNameAt(ScriptFrame& frame);
    static int HasAIModel(ScriptFrame& frame);
    static int HasAIEventHandler(ScriptFrame& frame);
    static int GetAIState(ScriptFrame& frame);
    static int AddAIModel(ScriptFrame& frame);
    static int RemoveAIModel(ScriptFrame& frame);
    static int EnableAIModel(ScriptFrame& frame);
    static int GetAIVariable(ScriptFrame& frame);
    static int SetAIVariable(ScriptFrame& frame);

    static int GetActiveCamera(ScriptFrame& frame);
    static int SetActiveCamera(ScriptFrame& frame);
    static int GetMainCamera(ScriptFrame& frame);
    static int GetMainObject(ScriptFrame& frame);
    static int GetScene(ScriptFrame& frame);
    static int SetScene(ScriptFrame& frame);
    // Starting and asking for status are separate calls, so a script can begin preloading in one
    // call and query it in a later one.
    static int StartScenePreloading(ScriptFrame& frame);
    static int GetScenePreloadingStatus(ScriptFrame& frame);

    static int SetLocalSoundSourceObject(ScriptFrame& frame);
    static int GetLocalSoundSourceObject(ScriptFrame& frame);
    static int SetLocalSoundSourceRolloffFactor(ScriptFrame& frame);
    static int GetLocalSoundSourceRolloffFactor(ScriptFrame& frame);
    static int SetLocalSoundSourceReferenceDistance(ScriptFrame& frame);
    static int GetLocalSoundSourceReferenceDistance(ScriptFrame& frame);

    static int SetViewport(ScriptFrame& frame);
    static int GetViewport(ScriptFrame& frame);
    static int SetClearMode(ScriptFrame& frame);
    static int GetClearMode(ScriptFrame& frame);
    static int EnableRendering(ScriptFrame& frame);
    static int IsRenderingEnabled(ScriptFrame& frame);
    static int SetRenderPriority(ScriptFrame& frame);
    static int GetRenderPriority(ScriptFrame& frame);
    static int SetDisplay(ScriptFrame& frame);

    static int ClearEnvironment(ScriptFrame& frame);
    static int SaveEnvironment(ScriptFrame& frame);
    static int LoadEnvironment(ScriptFrame& frame);
    static int DeleteEnvironment(ScriptFrame& frame);
    static int GetEnvironmentStatus(ScriptFrame& frame);
    // Save, load and delete each have their own result getter, next to the general status above.
    static int GetEnvironmentSaveResult(ScriptFrame& frame);
    static int GetEnvironmentLoadResult(ScriptFrame& frame);
    static int GetEnvironmentDeleteResult(ScriptFrame& frame);
    static int SetEnvironmentName(ScriptFrame& frame);
    static int GetEnvironmentName(ScriptFrame& frame);
    static int SetEnvironmentTitle(ScriptFrame& frame);
    static int GetEnvironmentTitle(ScriptFrame& frame);
    static int SetEnvironmentDescription(ScriptFrame& frame);
    static int GetEnvironmentDescription(ScriptFrame& frame);
    static int GetEnvironmentVariableCount(ScriptFrame& frame);
    static int GetEnvironmentVariableNameAt(ScriptFrame& frame);
    static int SetEnvironmentVariable(ScriptFrame& frame);
    static int GetEnvironmentVariable(ScriptFrame& frame);
    static int UnsetEnvironmentVariable(ScriptFrame& frame);
    // Saving, loading and status also exist for a single variable, apart from the
    // whole-environment calls.
    static int SaveEnvironmentVariable(ScriptFrame& frame);
    static int LoadEnvironmentVariable(ScriptFrame& frame);
    static int GetEnvironmentVariableStatus(ScriptFrame& frame);

    // Native only: the user's plug-in number. A remote user keeps 0 and reads 0.
    static u32 SetPluginValue(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
    // Only the arguments carry a count; results is a bare pointer with no size, so the caller must
    // provide room for what is written. The differing signature keeps this pair from sharing a
    // function pointer type with the ScriptFrame functions.
    static u32 GetPluginValue(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
};

} // namespace Corvane::EngineCore
