/*
 * Declares the table of native functions through which scripts reach the running application, from
 * its users and their scenes to frame timing and loaded resources. The functions that take a
 * ScriptFrame are static and share one signature, so arguments and results have no route except
 * the frame. The class adds no data members of its own, so whatever a call changes has to be kept
 * elsewhere in the engine and outlasts the call. One last function departs from this pattern: it
 * takes an argument count and raw AIVariable arrays, so it cannot be used where a ScriptFrame
 * function is expected.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/K7ZX/AIFunction.h"

namespace Corvane::EngineCore {

// A forward declaration is enough here because the class only takes ScriptFrame by reference. Code
// that reads or writes a frame needs the full definition.
class ScriptFrame;

// The application package: the running game as a whole, its users, the scene the current
// user is in, that user's AI models, cameras and viewport, overlay movies and the audio
// listener. The current user is the user whose ID is the game's main user ID.
class AIScriptAPI_Application final : public ScriptTablePackage {
public:
    // The constructor is public, so the type itself does not stop a second instance from being
    // created; code that wants the shared package has to go through GetInstance.
    AIScriptAPI_Application();

    // Returns a reference, so callers have no null case to handle and do not own the object.
    static AIScriptAPI_Application& GetInstance();

    // Being static, these have no this pointer and convert to a plain int (*)(ScriptFrame&).
    // Changing the parameters or return type of one would stop it fitting wherever that common
    // pointer type is used. They are also not virtual, so their order here has no effect on the
    // object's layout.
    static int GetName(ScriptFrame& frame);
    static int GetUniqueIdentifier(ScriptFrame& frame);
    static int GetPackDirectory(ScriptFrame& frame);
    static int FlushAIEvents(ScriptFrame& frame);
    static int GetUserCount(ScriptFrame& frame);
    static int GetUserAt(ScriptFrame& frame);
    static int GetUser(ScriptFrame& frame);
    static int CreateUser(ScriptFrame& frame);
    static int DestroyUser(ScriptFrame& frame);
    static int GetCurrentUser(ScriptFrame& frame);

    // The functions with CurrentUser in their names take no separate user parameter. The user
    // follows from the game's main user ID, so the same call can concern a different user once
    // that ID changes.
    static int CreateRuntimeScene(ScriptFrame& frame);
    static int DestroyRuntimeScene(ScriptFrame& frame);
    static int GetCurrentUserScene(ScriptFrame& frame);
    static int GetCurrentUserSceneName(ScriptFrame& frame);
    static int SetCurrentUserScene(ScriptFrame& frame);
    static int GetCurrentUserSceneTaggedObject(ScriptFrame& frame);
    static int StartCurrentUserScenePreloading(ScriptFrame& frame);
    static int GetCurrentUserScenePreloadingStatus(ScriptFrame& frame);

    // These AI variables are a separate set of functions from the environment variables further
    // down, so a change to one group does not carry over to the other.
    static int GetCurrentUserAIVariable(ScriptFrame& frame);
    static int SetCurrentUserAIVariable(ScriptFrame& frame);
    static int GetCurrentUserAIState(ScriptFrame& frame);

    static int GetCurrentUserMainCamera(ScriptFrame& frame);
    static int GetCurrentUserActiveCamera(ScriptFrame& frame);
    static int SetCurrentUserActiveCamera(ScriptFrame& frame);
    static int ResetCurrentUserActiveCamera(ScriptFrame& frame);
    static int GetCurrentUserViewportAspectRatio(ScriptFrame& frame);
    static int GetCurrentUserViewportWidth(ScriptFrame& frame);
    static int GetCurrentUserViewportHeight(ScriptFrame& frame);
    static int SaveCurrentUserViewportToTexture(ScriptFrame& frame);

    static int PlayOverlayExternalMovie(ScriptFrame& frame);
    static int PlayOverlayMovie(ScriptFrame& frame);
    static int StopOverlayMovie(ScriptFrame& frame);
    static int IsOverlayMoviePlaying(ScriptFrame& frame);
    static int SetAudioListenerObject(ScriptFrame& frame);
    static int GetAudioListenerObject(ScriptFrame& frame);

    static int GetCurrentUserEnvironmentVariableCount(ScriptFrame& frame);
    static int GetCurrentUserEnvironmentVariableNameAt(ScriptFrame& frame);
    static int SetCurrentUserEnvironmentVariable(ScriptFrame& frame);
    static int GetCurrentUserEnvironmentVariable(ScriptFrame& frame);
    static int UnsetCurrentUserEnvironmentVariable(ScriptFrame& frame);
    static int ClearCurrentUserEnvironment(ScriptFrame& frame);
    static int SaveCurrentUserEnvironment(ScriptFrame& frame);
    static int SetCurrentUserEnvironmentName(ScriptFrame& frame);
    static int GetCurrentUserEnvironmentName(ScriptFrame& frame);
    static int SetCurrentUserEnvironmentTitle(ScriptFrame& frame);
    static int SetCurrentUserEnvironmentDescription(ScriptFrame& frame);
    static int LoadCurrentUserEnvironment(ScriptFrame& frame);
    static int GetCurrentUserEnvironmentVariableStatus(ScriptFrame& frame);
    static int SaveCurrentUserEnvironmentVariable(ScriptFrame& frame);
    static int LoadCurrentUserEnvironmentVariable(ScriptFrame& frame);
    static int SetCurrentUserEnvironmentURL(ScriptFrame& frame);
    static int GetCurrentUserEnvironmentURL(ScriptFrame& frame);
    static int CheckCurrentUserEnvironmentLocalStorageDevice(ScriptFrame& frame);
    static int CloseCurrentUserEnvironmentLocalStorageDevice(ScriptFrame& frame);
    static int CheckCurrentUserEnvironmentLocalStorageSpace(ScriptFrame& frame);
    static int CheckCurrentUserEnvironmentLocalStorageWriteAccess(ScriptFrame& frame);
    static int CheckCurrentUserEnvironmentLocalStorageExistence(ScriptFrame& frame);
    static int CheckCurrentUserEnvironmentLocalStorageValidity(ScriptFrame& frame);

    // Models and resources have parallel functions here, except GetResourceProperty, which has no
    // model counterpart. Being loaded and being referenced are separate queries, so the answer to
    // one should not be used in place of the other.
    static int ForceModelToStayLoaded(ScriptFrame& frame);
    static int ForceResourceToStayLoaded(ScriptFrame& frame);
    static int IsModelLoaded(ScriptFrame& frame);
    static int IsResourceLoaded(ScriptFrame& frame);
    static int IsModelReferenced(ScriptFrame& frame);
    static int IsResourceReferenced(ScriptFrame& frame);
    static int GetResourceProperty(ScriptFrame& frame);
    static int GetLoadedResourceCount(ScriptFrame& frame);
    static int GetLoadedModelCount(ScriptFrame& frame);

    // The timing setters have no member of this class to write to, so a limit, factor or averaging
    // choice belongs to the engine and not to the calling script's frame.
    static int GetLastFrameTime(ScriptFrame& frame);
    static int GetAverageFrameTime(ScriptFrame& frame);
    static int SetMinFrameTime(ScriptFrame& frame);
    static int SetMaxFrameTime(ScriptFrame& frame);
    static int GetTotalFrameTime(ScriptFrame& frame);
    static int ResetTotalFrameTime(ScriptFrame& frame);
    static int ResetAverageFrameTime(ScriptFrame& frame);
    static int GetFrameTimeFactor(ScriptFrame& frame);
    static int SetFrameTimeFactor(ScriptFrame& frame);
    static int SetUseAverageFrameTime(ScriptFrame& frame);
    static int GetUseAverageFrameTime(ScriptFrame& frame);

    static int GetDataProfileName(ScriptFrame& frame);
    static int SetOption(ScriptFrame& frame);
    static int GetOption(ScriptFrame& frame);
    static int Restart(ScriptFrame& frame);
    static int Quit(ScriptFrame& frame);
    static int IsPluginRegistered(ScriptFrame& frame);

    // RemoveCurrentUserEnvironmentVariable is a separate entry point from
    // UnsetCurrentUserEnvironmentVariable above, so neither can be dropped or redirected to the
    // other on the strength of the similar names.
    static int GetCurrentUserMainObject(ScriptFrame& frame);
    static int RemoveCurrentUserEnvironmentVariable(ScriptFrame& frame);
    static int SaveCurrentUserScreen(ScriptFrame& frame);
    static int RegisterNativePlugin(ScriptFrame& frame);

    // Native only: the device handle of the texture the current render target draws into
    // offscreen, as a raw address; no result unless both arguments are 0 and there is one.
    static u32 GetRenderTargetTextureHandle(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
};

} // namespace Corvane::EngineCore
