#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The application package: the running game as a whole, its users, the scene the current
// user is in, that user's AI models, cameras and viewport, overlay movies and the audio
// listener. The current user is the user whose ID is the game's main user ID.
class AIScriptAPI_Application final : public ScriptTablePackage {
public:
    AIScriptAPI_Application();

    static AIScriptAPI_Application& GetInstance();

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

    static int CreateRuntimeScene(ScriptFrame& frame);
    static int DestroyRuntimeScene(ScriptFrame& frame);
    static int GetCurrentUserScene(ScriptFrame& frame);
    static int GetCurrentUserSceneName(ScriptFrame& frame);
    static int SetCurrentUserScene(ScriptFrame& frame);
    static int GetCurrentUserSceneTaggedObject(ScriptFrame& frame);
    static int StartCurrentUserScenePreloading(ScriptFrame& frame);
    static int GetCurrentUserScenePreloadingStatus(ScriptFrame& frame);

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

    static int GetCurrentUserMainObject(ScriptFrame& frame);
    static int RemoveCurrentUserEnvironmentVariable(ScriptFrame& frame);
    static int SaveCurrentUserScreen(ScriptFrame& frame);
    static int RegisterNativePlugin(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
