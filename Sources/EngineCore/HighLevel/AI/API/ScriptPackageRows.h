#pragma once

// The checked-in table of script package rows. Each package lists its rows through one
// macro; ScriptPackageTable.h turns a list into the package's constant tables, and the
// native SDK header is generated from the same lists.
//
// FUNCTION(group, name, body, returns, arguments, note, hidden)
// CONSTANT(group, name, type, number, text, hidden)
// group: Public, Hidden or Deprecated.

// The ai package: the functions the glue of every AI model calls. Departures from the native
// mirror: none (the package has no public rows).
#define CORVANE_SCRIPT_PACKAGE_AI(FUNCTION, CONSTANT)                                              \
    FUNCTION(Hidden, "setget", AIScriptAPI_AI::SetGet, "", "", "", true)                           \
    FUNCTION(Hidden, "getLinkedObject", AIScriptAPI_AI::GetLinkedObject, "", "", "", true)         \
    FUNCTION(Hidden, "getLinkedUser", AIScriptAPI_AI::GetLinkedUser, "", "", "", true)             \
    FUNCTION(Hidden, "sendStateChange", AIScriptAPI_AI::SendStateChange, "", "", "", true)         \
    FUNCTION(Hidden, "postStateChange", AIScriptAPI_AI::PostStateChange, "", "", "", true)         \
    FUNCTION(Hidden, "sendEvent", AIScriptAPI_AI::SendEvent, "", "", "", true)                     \
    FUNCTION(Hidden, "postEvent", AIScriptAPI_AI::PostEvent, "", "", "", true)                     \
    FUNCTION(Hidden, "callNativePluginFunction", AIScriptAPI_AI::CallNativePluginFunction, "", "", "", true) \
    FUNCTION(Deprecated, "setBaseVariable", AIScriptAPI_AI::SetGet, "", "", "", true)              \
    FUNCTION(Deprecated, "changeState", AIScriptAPI_AI::SendStateChange, "", "", "", true)

// The application package: the game, its users and the current user's scene, AI models,
// cameras, viewport, overlay movies and audio listener.
#define CORVANE_SCRIPT_PACKAGE_APPLICATION(FUNCTION, CONSTANT)                                     \
    FUNCTION(Public, "getName", AIScriptAPI_Application::GetName, "sName", "", "", false)          \
    FUNCTION(Public, "getUniqueIdentifier", AIScriptAPI_Application::GetUniqueIdentifier, "sIdentifier", "", "", false) \
    FUNCTION(Public, "getPackDirectory", AIScriptAPI_Application::GetPackDirectory, "sDirectory", "", "", false) \
    FUNCTION(Public, "flushAIEvents", AIScriptAPI_Application::FlushAIEvents, "", "", "", false)   \
    FUNCTION(Public, "getUserCount", AIScriptAPI_Application::GetUserCount, "nCount", "", "", false) \
    FUNCTION(Public, "getUserAt", AIScriptAPI_Application::GetUserAt, "hUser", "nIndex", "", false) \
    FUNCTION(Public, "getUser", AIScriptAPI_Application::GetUser, "hUser", "nID", "", false)       \
    FUNCTION(Public, "createUser", AIScriptAPI_Application::CreateUser, "hUser", "", "", false)    \
    FUNCTION(Public, "destroyUser", AIScriptAPI_Application::DestroyUser, "", "hUser", "", false)  \
    FUNCTION(Public, "getDefaultUser", AIScriptAPI_Application::GetCurrentUser, "hUser", "", "", false) \
    FUNCTION(Public, "getCurrentUser", AIScriptAPI_Application::GetCurrentUser, "hUser", "", "", false) \
    FUNCTION(Public, "createRuntimeScene", AIScriptAPI_Application::CreateRuntimeScene, "bOK", "sName, sLoadName", "", false) \
    FUNCTION(Public, "destroyRuntimeScene", AIScriptAPI_Application::DestroyRuntimeScene, "", "sName", "", false) \
    FUNCTION(Public, "getCurrentUserScene", AIScriptAPI_Application::GetCurrentUserScene, "hScene", "", "", false) \
    FUNCTION(Public, "getCurrentUserSceneName", AIScriptAPI_Application::GetCurrentUserSceneName, "sName", "", "", false) \
    FUNCTION(Public, "setCurrentUserScene", AIScriptAPI_Application::SetCurrentUserScene, "bOK", "sName, sStreamingURL", "", false) \
    FUNCTION(Public, "getCurrentUserSceneTaggedObject", AIScriptAPI_Application::GetCurrentUserSceneTaggedObject, "hObject", "sObjectTag", "", false) \
    FUNCTION(Public, "startCurrentUserScenePreloading", AIScriptAPI_Application::StartCurrentUserScenePreloading, "bOK", "sName, tAdditionalModelsNames, nMaxFilesPerFrame", "", false) \
    FUNCTION(Public, "getCurrentUserScenePreloadingStatus", AIScriptAPI_Application::GetCurrentUserScenePreloadingStatus, "nStatus", "", "", false) \
    FUNCTION(Public, "getCurrentUserAIVariable", AIScriptAPI_Application::GetCurrentUserAIVariable, "vValue", "sAIModel, sVariable", "", false) \
    FUNCTION(Public, "setCurrentUserAIVariable", AIScriptAPI_Application::SetCurrentUserAIVariable, "bOK", "sAIModel, sVariable, vValue", "", false) \
    FUNCTION(Public, "getCurrentUserAIState", AIScriptAPI_Application::GetCurrentUserAIState, "sState", "sAIModel", "", false) \
    FUNCTION(Public, "getCurrentUserMainCamera", AIScriptAPI_Application::GetCurrentUserMainCamera, "hObject", "", "", false) \
    FUNCTION(Public, "getCurrentUserActiveCamera", AIScriptAPI_Application::GetCurrentUserActiveCamera, "hObject", "", "", false) \
    FUNCTION(Public, "setCurrentUserActiveCamera", AIScriptAPI_Application::SetCurrentUserActiveCamera, "", "hCamera", "", false) \
    FUNCTION(Public, "resetCurrentUserActiveCamera", AIScriptAPI_Application::ResetCurrentUserActiveCamera, "", "", "", false) \
    FUNCTION(Public, "getCurrentUserViewportAspectRatio", AIScriptAPI_Application::GetCurrentUserViewportAspectRatio, "nValue", "", "", false) \
    FUNCTION(Public, "getCurrentUserViewportWidth", AIScriptAPI_Application::GetCurrentUserViewportWidth, "nValue", "", "", false) \
    FUNCTION(Public, "getCurrentUserViewportHeight", AIScriptAPI_Application::GetCurrentUserViewportHeight, "nValue", "", "", false) \
    FUNCTION(Public, "saveCurrentUserViewportToTexture", AIScriptAPI_Application::SaveCurrentUserViewportToTexture, "bOK", "sTextureName, nWidth, nHeight", "", false) \
    FUNCTION(Public, "playOverlayExternalMovie", AIScriptAPI_Application::PlayOverlayExternalMovie, "bOK", "sPath", "", false) \
    FUNCTION(Public, "playOverlayMovie", AIScriptAPI_Application::PlayOverlayMovie, "bOK", "sName", "", false) \
    FUNCTION(Public, "stopOverlayMovie", AIScriptAPI_Application::StopOverlayMovie, "", "", "", false) \
    FUNCTION(Public, "isOverlayMoviePlaying", AIScriptAPI_Application::IsOverlayMoviePlaying, "bYes", "", "", false) \
    FUNCTION(Public, "setAudioListenerObject", AIScriptAPI_Application::SetAudioListenerObject, "", "hObject", "", false) \
    FUNCTION(Public, "getAudioListenerObject", AIScriptAPI_Application::GetAudioListenerObject, "hObject", "", "", false) \
    FUNCTION(Deprecated, "getCurrentUserMainObject", AIScriptAPI_Application::GetCurrentUserMainObject, "hObject", "", "", false) \
    FUNCTION(Deprecated, "removeCurrentUserEnvironmentVariable", AIScriptAPI_Application::RemoveCurrentUserEnvironmentVariable, "", "sName", "", false) \
    FUNCTION(Deprecated, "saveCurrentUserScreen", AIScriptAPI_Application::SaveCurrentUserScreen, "", "sFileName, nWidth, nHeight", "", false) \
    FUNCTION(Deprecated, "registerNativePlugin", AIScriptAPI_Application::RegisterNativePlugin, "bOK", "sFilePath", "", false)

// Every package of the table: PACKAGE(scriptName, LIST).
#define CORVANE_SCRIPT_PACKAGES(PACKAGE)                                                           \
    PACKAGE(ai, CORVANE_SCRIPT_PACKAGE_AI)                                                         \
    PACKAGE(application, CORVANE_SCRIPT_PACKAGE_APPLICATION)
