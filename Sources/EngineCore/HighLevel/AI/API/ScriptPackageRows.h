#pragma once

// The checked-in table of script package rows. Each package lists its rows through one
// macro; ScriptPackageTable.h turns a list into the package's constant tables, and the
// native SDK header is generated from the same lists.
//
// FUNCTION(group, name, body, returns, arguments, note, hidden, description)
// CONSTANT(group, name, type, number, text, hidden, description): type 1 number, 2 text.
// description: for a function, one line of what it does, with units, ranges and the result on
// failure where they matter (every public function has one); for a constant, what the group of
// constants it starts is for (empty on the group's other constants).
// group: Public, Hidden or Deprecated.
// Packages whose bodies are not written yet list their constants only.

// The ai package: the functions the glue of every AI model calls. Departures from the native
// mirror: none (the package has no public rows).
#define CORVANE_SCRIPT_PACKAGE_AI(FUNCTION, CONSTANT)                                              \
    FUNCTION(Hidden, "setget", AIScriptAPI_AI::SetGet, "", "", "", true, "")                           \
    FUNCTION(Hidden, "getLinkedObject", AIScriptAPI_AI::GetLinkedObject, "", "", "", true, "")         \
    FUNCTION(Hidden, "getLinkedUser", AIScriptAPI_AI::GetLinkedUser, "", "", "", true, "")             \
    FUNCTION(Hidden, "sendStateChange", AIScriptAPI_AI::SendStateChange, "", "", "", true, "")         \
    FUNCTION(Hidden, "postStateChange", AIScriptAPI_AI::PostStateChange, "", "", "", true, "")         \
    FUNCTION(Hidden, "sendEvent", AIScriptAPI_AI::SendEvent, "", "", "", true, "")                     \
    FUNCTION(Hidden, "postEvent", AIScriptAPI_AI::PostEvent, "", "", "", true, "")                     \
    FUNCTION(Hidden, "callNativePluginFunction", AIScriptAPI_AI::CallNativePluginFunction, "", "", "", true, "") \
    FUNCTION(Deprecated, "setBaseVariable", AIScriptAPI_AI::SetGet, "", "", "", true, "")              \
    FUNCTION(Deprecated, "changeState", AIScriptAPI_AI::SendStateChange, "", "", "", true, "")

// The application package: the game, its users and the current user's scene, AI models,
// cameras, viewport, environment, resources, frame time, options, life cycle, overlay movies
// and audio listener. Departures from the native mirror: createRuntimeScene,
// destroyRuntimeScene, getDataProfileName and saveCurrentUserScreen have no native;
// setAudioListenerObject writes its boolean natively too.
#define CORVANE_SCRIPT_PACKAGE_APPLICATION(FUNCTION, CONSTANT)                                     \
    FUNCTION(Public, "getName", AIScriptAPI_Application::GetName, "sName", "", "", false, "The game's name; \"\" without a game.")          \
    FUNCTION(Public, "getUniqueIdentifier", AIScriptAPI_Application::GetUniqueIdentifier, "sIdentifier", "", "", false, "The game's unique identifier text; \"\" without a game.") \
    FUNCTION(Public, "getPackDirectory", AIScriptAPI_Application::GetPackDirectory, "sDirectory", "", "", false, "The folder of the pack the game was started from; \"\" without one.") \
    FUNCTION(Public, "flushAIEvents", AIScriptAPI_Application::FlushAIEvents, "", "", "", false, "Delivers every queued AI event and state change now instead of at the end of the frame.")   \
    FUNCTION(Public, "getUserCount", AIScriptAPI_Application::GetUserCount, "nCount", "", "", false, "The number of users of the game, local and remote; 0 without a game.") \
    FUNCTION(Public, "getUserAt", AIScriptAPI_Application::GetUserAt, "hUser", "nIndex", "", false, "The user at an index (0 to getUserCount - 1, by ascending user ID); nil past the last.") \
    FUNCTION(Public, "getUser", AIScriptAPI_Application::GetUser, "hUser", "nID", "", false, "The user with that ID; nil when there is none.")       \
    FUNCTION(Public, "createUser", AIScriptAPI_Application::CreateUser, "hUser", "", "", false, "Creates a new local user with the first free ID and gives it; nil when it cannot be made.")    \
    FUNCTION(Public, "destroyUser", AIScriptAPI_Application::DestroyUser, "", "hUser", "", false, "Destroys a local user other than the current one; a remote or the current user is left as it is.")  \
    FUNCTION(Public, "getDefaultUser", AIScriptAPI_Application::GetCurrentUser, "hUser", "", "", false, "The current user (the same as getCurrentUser); nil without a game.") \
    FUNCTION(Public, "getCurrentUser", AIScriptAPI_Application::GetCurrentUser, "hUser", "", "", false, "The current user, the one the player's view and input belong to; nil without a game.") \
    FUNCTION(Public, "createRuntimeScene", AIScriptAPI_Application::CreateRuntimeScene, "bOK", "sName, sLoadName", "", false, "Creates a scene named sName at run time, empty or filled from the scene file sLoadName when one is given; it is dropped when the game stops; false when it cannot be made.") \
    FUNCTION(Public, "destroyRuntimeScene", AIScriptAPI_Application::DestroyRuntimeScene, "", "sName", "", false, "Destroys a scene made by createRuntimeScene.") \
    FUNCTION(Public, "getCurrentUserScene", AIScriptAPI_Application::GetCurrentUserScene, "hScene", "", "", false, "The current user's scene; nil while the user is in no scene.") \
    FUNCTION(Public, "getCurrentUserSceneName", AIScriptAPI_Application::GetCurrentUserSceneName, "sName", "", "", false, "The name of the current user's scene; \"\" while the user is in no scene.") \
    FUNCTION(Public, "setCurrentUserScene", AIScriptAPI_Application::SetCurrentUserScene, "bOK", "sName, sStreamingURL", "", false, "Takes the current user into the scene named sName of the game (a `scene` line of its `.game` file), leaving the scene it was in; false when the game has no scene of that name or it cannot be loaded.") \
    FUNCTION(Public, "getCurrentUserSceneTaggedObject", AIScriptAPI_Application::GetCurrentUserSceneTaggedObject, "hObject", "sObjectTag", "", false, "The object of the current user's scene that carries that tag (exact, case-sensitive), as a scene file's `object` line names it; nil when there is none.") \
    FUNCTION(Public, "startCurrentUserScenePreloading", AIScriptAPI_Application::StartCurrentUserScenePreloading, "bOK", "sName, tAdditionalModelsNames, nMaxFilesPerFrame", "", false, "Starts loading the files of a scene (and of the listed models) in the background, at most nMaxFilesPerFrame files a frame; false when it cannot start.") \
    FUNCTION(Public, "getCurrentUserScenePreloadingStatus", AIScriptAPI_Application::GetCurrentUserScenePreloadingStatus, "nStatus", "", "", false, "How far the current user's scene preloading is, from 0 to 1 (1 once loaded); -1 when none runs.") \
    FUNCTION(Public, "getCurrentUserAIVariable", AIScriptAPI_Application::GetCurrentUserAIVariable, "vValue", "sAIModel, sVariable", "", false, "The value of the member variable sVariable of the current user's AI model sAIModel; nil when the model or variable does not exist.") \
    FUNCTION(Public, "setCurrentUserAIVariable", AIScriptAPI_Application::SetCurrentUserAIVariable, "bOK", "sAIModel, sVariable, vValue", "", false, "Sets the member variable sVariable of the current user's AI model sAIModel; false when the model or variable does not exist or the value does not suit its type.") \
    FUNCTION(Public, "getCurrentUserAIState", AIScriptAPI_Application::GetCurrentUserAIState, "sState", "sAIModel", "", false, "The name of the state the current user's AI model sAIModel is in; \"\" when it is in none or has no such model.") \
    FUNCTION(Public, "getCurrentUserMainCamera", AIScriptAPI_Application::GetCurrentUserMainCamera, "hObject", "", "", false, "The current user's own camera object; nil when it has none.") \
    FUNCTION(Public, "getCurrentUserActiveCamera", AIScriptAPI_Application::GetCurrentUserActiveCamera, "hObject", "", "", false, "The camera the current user sees through: the one set with setCurrentUserActiveCamera, else its own camera; nil when it has neither.") \
    FUNCTION(Public, "setCurrentUserActiveCamera", AIScriptAPI_Application::SetCurrentUserActiveCamera, "", "hCamera", "", false, "Makes a camera object the current user's view; a handle that is not a camera changes nothing.") \
    FUNCTION(Public, "resetCurrentUserActiveCamera", AIScriptAPI_Application::ResetCurrentUserActiveCamera, "", "", "", false, "Makes the current user see through its own camera again.") \
    FUNCTION(Public, "getCurrentUserViewportAspectRatio", AIScriptAPI_Application::GetCurrentUserViewportAspectRatio, "nValue", "", "", false, "The width of the current user's view divided by its height; 1 without a game.") \
    FUNCTION(Public, "getCurrentUserViewportWidth", AIScriptAPI_Application::GetCurrentUserViewportWidth, "nValue", "", "", false, "The width of the current user's view in pixels; 0 without a game.") \
    FUNCTION(Public, "getCurrentUserViewportHeight", AIScriptAPI_Application::GetCurrentUserViewportHeight, "nValue", "", "", false, "The height of the current user's view in pixels; 0 without a game.") \
    FUNCTION(Public, "saveCurrentUserViewportToTexture", AIScriptAPI_Application::SaveCurrentUserViewportToTexture, "bOK", "sTextureName, nWidth, nHeight", "", false, "Captures the current user's view into a texture of the cache named sTextureName, nWidth by nHeight pixels; false without a game or for a name that is not a plain cache name.") \
    FUNCTION(Public, "playOverlayExternalMovie", AIScriptAPI_Application::PlayOverlayExternalMovie, "bOK", "sPath", "", false, "Plays a movie file or URL over the whole screen; false when it cannot play (a file outside the player's folders answers as a missing one).") \
    FUNCTION(Public, "playOverlayMovie", AIScriptAPI_Application::PlayOverlayMovie, "bOK", "sName", "", false, "Plays a movie of the game's pack (Resources/Movies/NAME.ogg) over the whole screen; false when it cannot play.") \
    FUNCTION(Public, "stopOverlayMovie", AIScriptAPI_Application::StopOverlayMovie, "", "", "", false, "Stops the movie played over the screen.") \
    FUNCTION(Public, "isOverlayMoviePlaying", AIScriptAPI_Application::IsOverlayMoviePlaying, "bYes", "", "", false, "True while a movie plays over the screen.") \
    FUNCTION(Public, "setAudioListenerObject", AIScriptAPI_Application::SetAudioListenerObject, "", "hObject", "", false, "Makes the object the ear of 3D sounds; an invalid handle makes the current user's camera the ear again.") \
    FUNCTION(Public, "getAudioListenerObject", AIScriptAPI_Application::GetAudioListenerObject, "hObject", "", "", false, "The object set as the ear of 3D sounds; nil when none is set (the camera is the ear).") \
    FUNCTION(Public, "getCurrentUserEnvironmentVariableCount", AIScriptAPI_Application::GetCurrentUserEnvironmentVariableCount, "nCount", "", "", false, "The number of variables of the current user's environment; 0 without a game.") \
    FUNCTION(Public, "getCurrentUserEnvironmentVariableNameAt", AIScriptAPI_Application::GetCurrentUserEnvironmentVariableNameAt, "sName", "nIndex", "", false, "The name of the current user's environment variable at an index (0 to the count - 1, shorter names first); \"\" past the last.") \
    FUNCTION(Public, "setCurrentUserEnvironmentVariable", AIScriptAPI_Application::SetCurrentUserEnvironmentVariable, "", "sName, Value", "", false, "Sets a variable of the current user's environment (a number, string, boolean or table); it is kept across runs once saveCurrentUserEnvironment has written it.") \
    FUNCTION(Public, "getCurrentUserEnvironmentVariable", AIScriptAPI_Application::GetCurrentUserEnvironmentVariable, "vValue", "sName", "", false, "The value of a variable of the current user's environment (a number, string or boolean); nil for a name that no variable has, for example before a save was ever loaded.") \
    FUNCTION(Public, "unsetCurrentUserEnvironmentVariable", AIScriptAPI_Application::UnsetCurrentUserEnvironmentVariable, "", "sName", "", false, "Removes a variable of the current user's environment; a name with \"*\" removes every variable it matches.") \
    FUNCTION(Public, "clearCurrentUserEnvironment", AIScriptAPI_Application::ClearCurrentUserEnvironment, "", "", "", false, "Removes every variable of the current user's environment; its name, title and description stay.") \
    FUNCTION(Public, "saveCurrentUserEnvironment", AIScriptAPI_Application::SaveCurrentUserEnvironment, "bOK", "", "", false, "Writes the current user's environment under its name (setCurrentUserEnvironmentName) to Saves/NAME.sts in the player's home folder, or to the server set with setCurrentUserEnvironmentURL; false when it cannot be written.") \
    FUNCTION(Public, "setCurrentUserEnvironmentName", AIScriptAPI_Application::SetCurrentUserEnvironmentName, "", "sName", "", false, "Names the current user's environment: the save that saveCurrentUserEnvironment writes (a plain file name, no folder).") \
    FUNCTION(Public, "getCurrentUserEnvironmentName", AIScriptAPI_Application::GetCurrentUserEnvironmentName, "sName", "", "", false, "The name of the current user's environment; \"\" when it has none.") \
    FUNCTION(Public, "setCurrentUserEnvironmentTitle", AIScriptAPI_Application::SetCurrentUserEnvironmentTitle, "", "sTitle", "", false, "Sets the title stored with the current user's environment.") \
    FUNCTION(Public, "setCurrentUserEnvironmentDescription", AIScriptAPI_Application::SetCurrentUserEnvironmentDescription, "", "sDescription", "", false, "Sets the description stored with the current user's environment.") \
    FUNCTION(Public, "loadCurrentUserEnvironment", AIScriptAPI_Application::LoadCurrentUserEnvironment, "bOK", "sName", "", false, "Reads the save sName (Saves/sName.sts in the player's home folder, or from the environment server) into the current user's environment, and names the environment so; false when it cannot; a first run without a save logs a warning and loads nothing.") \
    FUNCTION(Public, "getCurrentUserEnvironmentVariableStatus", AIScriptAPI_Application::GetCurrentUserEnvironmentVariableStatus, "nStatus", "sName", "", false, "Whether a variable of the current user's environment is ready (kStatusReady), loading or saving; kStatusNone for a name that no variable has.") \
    FUNCTION(Public, "saveCurrentUserEnvironmentVariable", AIScriptAPI_Application::SaveCurrentUserEnvironmentVariable, "", "sName", "", false, "Saves only the variable sName into the current user's environment save.") \
    FUNCTION(Public, "loadCurrentUserEnvironmentVariable", AIScriptAPI_Application::LoadCurrentUserEnvironmentVariable, "", "sName", "", false, "Loads only the variable sName from the current user's environment save.") \
    FUNCTION(Public, "setCurrentUserEnvironmentURL", AIScriptAPI_Application::SetCurrentUserEnvironmentURL, "", "sURL", "", false, "Sets the server the current user's environment is saved to and loaded from (http or https; a loopback or link-local address is refused unless the player allows local URLs); \"\" saves locally again.") \
    FUNCTION(Public, "getCurrentUserEnvironmentURL", AIScriptAPI_Application::GetCurrentUserEnvironmentURL, "sURL", "", "", false, "The server set with setCurrentUserEnvironmentURL; \"\" when saves are local.") \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageDevice", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageDevice, "bOK", "", "", false, "Whether the storage device for saves is there; always true on this platform (saves go to the player's home folder).") \
    FUNCTION(Public, "closeCurrentUserEnvironmentLocalStorageDevice", AIScriptAPI_Application::CloseCurrentUserEnvironmentLocalStorageDevice, "", "", "", false, "Releases the storage device for saves; does nothing on this platform.") \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageSpace", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageSpace, "bOK", "", "", false, "Whether there is room on the storage device for a save; always true on this platform.") \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageWriteAccess", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageWriteAccess, "bOK", "", "", false, "Whether saves may be written; always true on this platform (a failed write shows in saveCurrentUserEnvironment's result).") \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageExistence", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageExistence, "bOK", "", "", false, "Whether the save storage exists; always true on this platform.") \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageValidity", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageValidity, "bOK", "", "", false, "Whether the save storage is usable; always true on this platform.") \
    FUNCTION(Public, "forceModelToStayLoaded", AIScriptAPI_Application::ForceModelToStayLoaded, "", "sModelName, bForce", "", false, "Keeps a model (bForce true) in memory even while nothing uses it, or lets it go again (false).") \
    FUNCTION(Public, "forceResourceToStayLoaded", AIScriptAPI_Application::ForceResourceToStayLoaded, "", "sResourceName, kResourceType, bForce", "", false, "Keeps a resource of the given type (kResourceType…) in memory even while nothing uses it, or lets it go again.") \
    FUNCTION(Public, "isModelLoaded", AIScriptAPI_Application::IsModelLoaded, "bLoaded", "sModelName", "", false, "Whether a model of that name is in memory; loads nothing.") \
    FUNCTION(Public, "isResourceLoaded", AIScriptAPI_Application::IsResourceLoaded, "bLoaded", "sResourceName, kResourceType", "", false, "Whether a resource of that name and type is in memory; loads nothing.") \
    FUNCTION(Public, "isModelReferenced", AIScriptAPI_Application::IsModelReferenced, "bReferenced", "sModelName", "", false, "Whether the game file lists a model of that name or the game's packs hold its file; loads nothing.") \
    FUNCTION(Public, "isResourceReferenced", AIScriptAPI_Application::IsResourceReferenced, "bReferenced", "sResourceName, kResourceType", "", false, "Whether the game file lists a resource of that name and type (kResourceType…) or the game's packs hold its file; loads nothing.") \
    FUNCTION(Public, "getResourceProperty", AIScriptAPI_Application::GetResourceProperty, "...", "sResourceName, kResourceType, kProperty", "", false, "The width (kPropertyWidth) or height (kPropertyHeight) in pixels of the texture resource of that name (kResourceTypeTexture only); nil for another type or property, or when it is not found.") \
    FUNCTION(Public, "getLoadedResourceCount", AIScriptAPI_Application::GetLoadedResourceCount, "nCount", "kResourceType", "", false, "The number of resources of type kResourceType now in memory; 0 for an unknown type.") \
    FUNCTION(Public, "getLoadedModelCount", AIScriptAPI_Application::GetLoadedModelCount, "nCount", "", "", false, "The number of models now in memory.") \
    FUNCTION(Public, "getLastFrameTime", AIScriptAPI_Application::GetLastFrameTime, "nTime", "", "", false, "The duration of the last frame in seconds; 0 without a game.") \
    FUNCTION(Public, "getAverageFrameTime", AIScriptAPI_Application::GetAverageFrameTime, "nTime", "", "", false, "The average frame duration over the last frames, in seconds; 0 without a game.") \
    FUNCTION(Public, "setMinFrameTime", AIScriptAPI_Application::SetMinFrameTime, "", "nTime", "", false, "The shortest frame time in seconds that updates use (at least 0.0001, at most 1 as for the longest): shorter frames count as this long, and the frame waits out the difference.") \
    FUNCTION(Public, "setMaxFrameTime", AIScriptAPI_Application::SetMaxFrameTime, "", "nTime", "", false, "The longest frame time in seconds that updates use (at most 1): longer frames count as this long.") \
    FUNCTION(Public, "getTotalFrameTime", AIScriptAPI_Application::GetTotalFrameTime, "nTime", "", "", false, "Seconds of game time since the game started or resetTotalFrameTime; 0 without a game.") \
    FUNCTION(Public, "resetTotalFrameTime", AIScriptAPI_Application::ResetTotalFrameTime, "", "nInitialTime", "", false, "Sets the total frame time to nInitialTime seconds (at least 0).") \
    FUNCTION(Public, "resetAverageFrameTime", AIScriptAPI_Application::ResetAverageFrameTime, "", "nSampleCount", "", false, "Restarts the average frame time over nSampleCount frames (3 to 64).") \
    FUNCTION(Public, "getFrameTimeFactor", AIScriptAPI_Application::GetFrameTimeFactor, "nFactor", "", "", false, "The factor game time runs at (1 is real time); 1 without a game.") \
    FUNCTION(Public, "setFrameTimeFactor", AIScriptAPI_Application::SetFrameTimeFactor, "", "nFactor", "", false, "Makes game time run faster or slower than real time (1 is real time, 0 stops it; at least 0).") \
    FUNCTION(Public, "setUseAverageFrameTime", AIScriptAPI_Application::SetUseAverageFrameTime, "", "bUse", "", false, "Whether updates use the average frame time instead of the last one, for smoother motion.") \
    FUNCTION(Public, "getUseAverageFrameTime", AIScriptAPI_Application::GetUseAverageFrameTime, "bUse", "", "", false, "Whether updates use the average frame time; false without a game.") \
    FUNCTION(Public, "getDataProfileName", AIScriptAPI_Application::GetDataProfileName, "sDataProfileName", "", "", false, "The kernel's current data profile name (\"\" when empty).") \
    FUNCTION(Public, "setOption", AIScriptAPI_Application::SetOption, "", "kOption, nValue", "", false, "Sets a player option (kOption…) to a value.") \
    FUNCTION(Public, "getOption", AIScriptAPI_Application::GetOption, "nValue", "kOption", "", false, "The value of a player option (kOption…).") \
    FUNCTION(Public, "restart", AIScriptAPI_Application::Restart, "", "[sDataProfileName]", "", false, "Stops the game and starts it again at the next frame, with another data profile when one is named.") \
    FUNCTION(Public, "quit", AIScriptAPI_Application::Quit, "", "", "", false, "Ends the game at the next frame; the player then exits.") \
    FUNCTION(Public, "isPluginRegistered", AIScriptAPI_Application::IsPluginRegistered, "bYes", "sPluginName", "", false, "Whether a native plug-in of that name was loaded for the game.") \
    FUNCTION(Deprecated, "getCurrentUserMainObject", AIScriptAPI_Application::GetCurrentUserMainObject, "hObject", "", "", false, "") \
    FUNCTION(Deprecated, "removeCurrentUserEnvironmentVariable", AIScriptAPI_Application::RemoveCurrentUserEnvironmentVariable, "", "sName", "", false, "") \
    FUNCTION(Deprecated, "saveCurrentUserScreen", AIScriptAPI_Application::SaveCurrentUserScreen, "", "sFileName, nWidth, nHeight", "", false, "") \
    FUNCTION(Deprecated, "registerNativePlugin", AIScriptAPI_Application::RegisterNativePlugin, "bOK", "sFilePath", "", false, "") \
    CONSTANT(Public, "kStatusReady", 1, 0.0f, nullptr, false, "Status of a variable of the current user's environment, as getCurrentUserEnvironmentVariableStatus gives it") \
    CONSTANT(Public, "kStatusNone", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusLoading", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusSaving", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kDistantEnvironmentSendMethodXML", 1, 0.0f, nullptr, false, "How an environment is sent to the server set with setCurrentUserEnvironmentURL") \
    CONSTANT(Public, "kDistantEnvironmentSendMethodPOST", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionFullscreen", 1, 0.0f, nullptr, false, "Player options read and set with getOption and setOption") \
    CONSTANT(Public, "kOptionTexturesQuality", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsQuality", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionSwapInterval", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionBloomFilterQuality", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionTerrainsQuality", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionNetworkStreams", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionShadersQuality", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionViewportRotation", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionAutomaticVirtualKeyboard", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionFullscreenWidth", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionFullscreenHeight", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsBufferCount", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsBufferSize", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlur", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsPCFSampleCount", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsConstantSampling", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionHardwareOcclusion", 1, 21.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionAudioMasterVolume", 1, 22.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionTexturesAnisotropyLevel", 1, 23.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionTexturesMipmapBias", 1, 24.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionRenderingEnabled", 1, 25.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionNetworkStreamsUseBrowser", 1, 26.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionMaxEventBouncesPerFrame", 1, 27.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionPrioritizeEventBounces", 1, 28.0f, nullptr, false, "") \
    CONSTANT(Hidden, "kOptionDumpShaders", 1, 29.0f, nullptr, true, "") \
    CONSTANT(Public, "kOptionStereoscopic3DMode", 1, 30.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DSeparation", 1, 31.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DConvergence", 1, 32.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionMaxLightmapSize", 1, 33.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionUseSoftParticles", 1, 34.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionUseAntialiasingFilter", 1, 35.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsDepthBias", 1, 36.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlurPassCount", 1, 37.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU", 1, 38.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV", 1, 39.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionUseAutomaticRuntimeBatching", 1, 40.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionUseSlopeScaleDepthBias", 1, 41.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionCheckCachedPackFilesIntegrity", 1, 42.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicLightingMaxVertexLightsPerPass", 1, 43.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDynamicLightingMaxPixelLightsPerPass", 1, 44.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionUseLowResolutionParticles", 1, 45.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionUseOffscreenRendering", 1, 46.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionOffscreenRenderingBufferWidth", 1, 47.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionOffscreenRenderingBufferHeight", 1, 48.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionOffscreenRenderingBlitToScreen", 1, 49.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionMaxDynamicFontSize", 1, 50.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionParticlesRotationEnabled", 1, 51.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionHomeButtonMenuAllowed", 1, 52.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionMaxJoypadsAllowed", 1, 53.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionNativeStringPoolSize", 1, 54.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionAudioSpatializationEnabled", 1, 55.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionNetworkSocketTimeout", 1, 56.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionDistantEnvironmentSendMethod", 1, 57.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionMeshSkinningMaxJointsPerVertex", 1, 59.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionParticlesEnabled", 1, 60.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionBakeAnimations", 1, 61.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionMaxParticlesPerEmitter", 1, 62.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient0", 1, 63.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient1", 1, 64.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient2", 1, 65.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient3", 1, 66.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionScaleX", 1, 67.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionScaleY", 1, 68.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCenterOffsetX", 1, 69.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCenterOffsetY", 1, 70.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionNetworkHTTPRedirectionEnabled", 1, 73.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionOffscreenRenderingRetainedBacking", 1, 74.0f, nullptr, false, "") \
    CONSTANT(Public, "kOptionOffscreenRenderingAntialiasingSampleCount", 1, 76.0f, nullptr, false, "") \
    CONSTANT(Public, "kStereoscopic3DModeNone", 1, 0.0f, nullptr, false, "Stereoscopic display modes") \
    CONSTANT(Public, "kStereoscopic3DModeSideBySide", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kStereoscopic3DModeOverUnder", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kStereoscopic3DModeRowInterleaved", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kStereoscopic3DModeColumnInterleaved", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kStereoscopic3DModeSideBySideNoStretch", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kStereoscopic3DModeOverUnderNoStretch", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeTexture", 1, 1.0f, nullptr, false, "Resource types, for getResourceProperty and the functions that name a resource's type") \
    CONSTANT(Public, "kResourceTypeMesh", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeMaterial", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeFont", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeXML", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeAIModel", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeAnimBank", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeParticle", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeMovie", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeTextureClip", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeSoundBank", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeHUD", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypeTrail", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kResourceTypePixelMap", 1, 24.0f, nullptr, false, "") \
    CONSTANT(Public, "kPropertyWidth", 1, 1.0f, nullptr, false, "Properties of a resource, for getResourceProperty (sizes in pixels)") \
    CONSTANT(Public, "kPropertyHeight", 1, 2.0f, nullptr, false, "")

// The log package: writing to the engine log and switching it on or off.
#define CORVANE_SCRIPT_PACKAGE_LOG(FUNCTION, CONSTANT)                                             \
    FUNCTION(Public, "message", AIScriptAPI_Log::Message, "", "...", "", false, "Writes its arguments, joined as text, to the player's log as a message.")                    \
    FUNCTION(Public, "warning", AIScriptAPI_Log::Warning, "", "...", "", false, "Writes its arguments, joined as text, to the player's log as a warning.")                    \
    FUNCTION(Public, "error", AIScriptAPI_Log::Error, "", "...", "", false, "Writes its arguments, joined as text, to the player's log as an error.")                        \
    FUNCTION(Public, "enable", AIScriptAPI_Log::Enable, "", "bEnable", "", false, "Turns the whole log on or off (on at start).")                  \
    FUNCTION(Public, "isEnabled", AIScriptAPI_Log::IsEnabled, "bEnabled", "", "", false, "Whether the log is on.")

// The animation package: the blend layers, object channel and clips of an object's animation
// controller. Departures from the native mirror: none (changeClip, deprecated, has no native).
#define CORVANE_SCRIPT_PACKAGE_ANIMATION(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setCurrentClip", AIScriptAPI_Animation::SetCurrentClip, "", "hObject, nBlendLayer, nClipIndex", "", false, "Plays clip nClipIndex of the object's animation bank on blend layer nBlendLayer (0 to 7) from its first key frame; the clip already playing is not restarted. An object without animation or a layer past 7 changes nothing.") \
    FUNCTION(Public, "getCurrentClip", AIScriptAPI_Animation::GetCurrentClip, "nClipIndex", "hObject, nBlendLayer", "", false, "The index of the clip on blend layer nBlendLayer (0 to 7); 0 for an object without animation or a layer past 7.") \
    FUNCTION(Public, "setPlaybackSpeed", AIScriptAPI_Animation::SetPlaybackSpeed, "", "hObject, nBlendLayer, nSpeed", "", false, "Sets how fast the layer's cursor moves, in key frames per second (not clamped; 0 holds the cursor, a negative speed runs it backwards).") \
    FUNCTION(Public, "getPlaybackSpeed", AIScriptAPI_Animation::GetPlaybackSpeed, "nSpeed", "hObject, nBlendLayer", "", false, "The layer's speed in key frames per second; 0 for an object without animation or a layer past 7.") \
    FUNCTION(Public, "setPlaybackLevel", AIScriptAPI_Animation::SetPlaybackLevel, "", "hObject, nBlendLayer, nLevel, nFadeTime", "", false, "Sets the layer's blend weight, clamped to 0 to 1, reached over nFadeTime seconds (0 or omitted: at once).") \
    FUNCTION(Public, "getPlaybackLevel", AIScriptAPI_Animation::GetPlaybackLevel, "nLevel", "hObject, nBlendLayer", "", false, "The layer's current blend weight, 0 to 1 (during a fade: the value reached so far, not the target); 0 for an object without animation.") \
    FUNCTION(Public, "setPlaybackKeyFrameBegin", AIScriptAPI_Animation::SetPlaybackKeyFrameBegin, "", "hObject, nBlendLayer, nKeyFrame", "", false, "Sets the first key frame the layer plays from (loops restart there); a cursor before it moves up to it.") \
    FUNCTION(Public, "getPlaybackKeyFrameBegin", AIScriptAPI_Animation::GetPlaybackKeyFrameBegin, "nKeyFrame", "hObject, nBlendLayer", "", false, "The first key frame of the layer's playback range; 0 for an object without animation or a layer past 7.") \
    FUNCTION(Public, "setPlaybackKeyFrameEnd", AIScriptAPI_Animation::SetPlaybackKeyFrameEnd, "", "hObject, nBlendLayer, nKeyFrame", "", false, "Sets the last key frame the layer plays to; a cursor past it moves back to it.") \
    FUNCTION(Public, "getPlaybackKeyFrameEnd", AIScriptAPI_Animation::GetPlaybackKeyFrameEnd, "nKeyFrame", "hObject, nBlendLayer", "", false, "The last key frame of the layer's playback range; 0 for an object without animation or a layer past 7.") \
    FUNCTION(Public, "setPlaybackMode", AIScriptAPI_Animation::SetPlaybackMode, "", "hObject, nBlendLayer, kMode", "", false, "Sets how the layer plays its range: a kPlaybackMode constant (once, once reversed, loop, loop reversed, loop mirrored); any other number holds the cursor still.") \
    FUNCTION(Public, "getPlaybackMode", AIScriptAPI_Animation::GetPlaybackMode, "kMode", "hObject, nBlendLayer", "", false, "The layer's kPlaybackMode value; 0 (kPlaybackModeOnce) for an object without animation or a layer past 7.") \
    FUNCTION(Public, "setPlaybackBlendMode", AIScriptAPI_Animation::SetPlaybackBlendMode, "", "hObject, nBlendLayer, kBlendMode", "", false, "Sets how the layer mixes with the layers under it: kPlaybackBlendModeDefault or kPlaybackBlendModeAdditive.") \
    FUNCTION(Public, "getPlaybackBlendMode", AIScriptAPI_Animation::GetPlaybackBlendMode, "kBlendMode", "hObject, nBlendLayer", "", false, "The layer's kPlaybackBlendMode value; 0 (default) for an object without animation or a layer past 7.") \
    FUNCTION(Public, "setPlaybackCursor", AIScriptAPI_Animation::SetPlaybackCursor, "", "hObject, nBlendLayer, nCursor", "", false, "Moves the layer's cursor to key frame nCursor (fractions allowed, not clamped to the playback range) and lets a finished one-shot play again.") \
    FUNCTION(Public, "getPlaybackCursor", AIScriptAPI_Animation::GetPlaybackCursor, "nValue", "hObject, nBlendLayer", "", false, "The layer's cursor in key frames (fractional); 0 for an object without animation or a layer past 7.") \
    FUNCTION(Public, "matchPlaybackCursor", AIScriptAPI_Animation::MatchPlaybackCursor, "", "hObject, nBlendLayer, nOtherBlendLayer", "", false, "Moves the cursor of layer nBlendLayer to where layer nOtherBlendLayer's cursor is, to keep two clips in step; nothing when either layer is outside 0 to 7.") \
    FUNCTION(Public, "setSkeletonScale", AIScriptAPI_Animation::SetSkeletonScale, "", "hObject, nBlendLayer, nScale", "", false, "Sets the factor the layer multiplies its joints' animated translations by, for a skeleton of another size (1 = as animated).") \
    FUNCTION(Public, "getSkeletonScale", AIScriptAPI_Animation::GetSkeletonScale, "nScale", "hObject, nBlendLayer", "", false, "The layer's skeleton scale factor; 1 for an object without animation or a layer past 7.") \
    FUNCTION(Public, "setPlaybackIgnoreNotAnimatedChannels", AIScriptAPI_Animation::SetPlaybackIgnoreNotAnimatedChannels, "", "hObject, nBlendLayer, bIgnore", "", false, "true (the default): the layer leaves out the joints its clip does not animate, so other layers drive them; false puts them in at their rest pose.") \
    FUNCTION(Public, "getPlaybackIgnoreNotAnimatedChannels", AIScriptAPI_Animation::GetPlaybackIgnoreNotAnimatedChannels, "bIgnore", "hObject, nBlendLayer", "", false, "Whether the layer leaves out the joints its clip does not animate; false for an object without animation.") \
    FUNCTION(Public, "setPlaybackIgnoreIfCursorOutOfRange", AIScriptAPI_Animation::SetPlaybackIgnoreIfCursorOutOfRange, "", "hObject, nBlendLayer, bIgnore", "", false, "true: a one-shot layer (kPlaybackModeOnce or OnceReversed) that has reached the end of its range drops out of the blend instead of holding its last pose (on by default).") \
    FUNCTION(Public, "getPlaybackIgnoreIfCursorOutOfRange", AIScriptAPI_Animation::GetPlaybackIgnoreIfCursorOutOfRange, "bIgnore", "hObject, nBlendLayer", "", false, "Whether the layer drops out of the blend once a one-shot playback has ended; false for an object without animation.") \
    FUNCTION(Public, "setObjectChannel", AIScriptAPI_Animation::SetObjectChannel, "", "hObject, sChannel", "", false, "Names the clip channel whose tracks move the object itself (root motion); \"\" for none. Takes effect at the next update.") \
    FUNCTION(Public, "setObjectChannelUseTrack", AIScriptAPI_Animation::SetObjectChannelUseTrack, "", "hObject, kTrackType, bUse", "", false, "Whether the object channel's track of type kTrackType (translation, rotation or scale) moves the object; another type changes nothing.") \
    FUNCTION(Public, "getObjectChannelUseTrack", AIScriptAPI_Animation::GetObjectChannelUseTrack, "bUse", "hObject, kTrackType", "", false, "Whether the object channel's track of type kTrackType moves the object (on by default); false for another type or an object without animation.") \
    FUNCTION(Public, "setObjectChannelUseTrackIncrementalUpdates", AIScriptAPI_Animation::SetObjectChannelUseTrackIncrementalUpdates, "", "hObject, kTrackType, bUse", "", false, "kTrackTypeTranslation only: true applies the object channel's translation as a step each frame added to the object's position (loops keep walking) instead of setting it.") \
    FUNCTION(Public, "getObjectChannelUseTrackIncrementalUpdates", AIScriptAPI_Animation::GetObjectChannelUseTrackIncrementalUpdates, "bUse", "hObject, kTrackType", "", false, "Whether the object channel's translation is applied as steps; false for a type other than kTrackTypeTranslation.") \
    FUNCTION(Public, "setObjectChannelUseTrackFullPlaybackLevels", AIScriptAPI_Animation::SetObjectChannelUseTrackFullPlaybackLevels, "", "hObject, kTrackType, bUse", "", false, "kTrackTypeTranslation only: true moves the object by the object channel's full translation whatever the layers' blend levels.") \
    FUNCTION(Public, "getObjectChannelUseTrackFullPlaybackLevels", AIScriptAPI_Animation::GetObjectChannelUseTrackFullPlaybackLevels, "bUse", "hObject, kTrackType", "", false, "Whether the object channel's translation ignores the layers' levels; false for a type other than kTrackTypeTranslation.") \
    FUNCTION(Public, "setPlaybackIgnoreJointsScaleTracks", AIScriptAPI_Animation::SetPlaybackIgnoreJointsScaleTracks, "", "hObject, bIgnore", "", false, "true: the joints' scale tracks are left out of every layer's blend, so joints keep their own scale.") \
    FUNCTION(Public, "getPlaybackIgnoreJointsScaleTracks", AIScriptAPI_Animation::GetPlaybackIgnoreJointsScaleTracks, "bIgnore", "hObject", "", false, "Whether the joints' scale tracks are left out of the blend; false for an object without animation.") \
    FUNCTION(Public, "enablePlayback", AIScriptAPI_Animation::EnablePlayback, "", "hObject, bEnable", "", false, "Turns the object's animation on or off (on at start); while off, no layer advances or blends and the pose stays as it is.") \
    FUNCTION(Public, "getClipKeyFrameRangeMin", AIScriptAPI_Animation::GetClipKeyFrameRangeMin, "nKeyFrame", "hObject, nClipIndex", "", false, "The first key frame of clip nClipIndex of the object's animation bank; 0 when the bank has no such clip.") \
    FUNCTION(Public, "getClipKeyFrameRangeMax", AIScriptAPI_Animation::GetClipKeyFrameRangeMax, "nKeyFrame", "hObject, nClipIndex", "", false, "The last key frame of clip nClipIndex of the object's animation bank; 0 when the bank has no such clip.") \
    FUNCTION(Public, "getClipChannelCount", AIScriptAPI_Animation::GetClipChannelCount, "nClipCount", "hObject, nClipIndex", "", false, "The number of channels (animated joints or nodes) of clip nClipIndex; 0 when the bank has no such clip.") \
    FUNCTION(Public, "getClipChannelName", AIScriptAPI_Animation::GetClipChannelName, "sName", "hObject, nClipIndex, nChannelIndex", "", false, "The name of the clip's channel at nChannelIndex (0 to getClipChannelCount - 1, in the clip's sorted order, not the file's); \"\" past the last or for a missing clip.") \
    FUNCTION(Public, "getClipChannelHasTrack", AIScriptAPI_Animation::GetClipChannelHasTrack, "bYes", "hObject, nClipIndex, nChannelIndex, kTrackType", "", false, "Whether the clip's channel at nChannelIndex has a track of type kTrackType; false past the last channel or for a missing clip.") \
    FUNCTION(Public, "getClipName", AIScriptAPI_Animation::GetClipName, "sName", "hObject, nClipIndex", "", false, "The resource name of clip nClipIndex of the object's animation bank; \"\" when the bank has no such clip.") \
    FUNCTION(Deprecated, "changeClip", AIScriptAPI_Animation::SetCurrentClip, "", "hObject, nBlendLayer, nClipIndex", "", true, "") \
    CONSTANT(Public, "kPlaybackModeOnce", 1, 0.0f, nullptr, false, "Playback modes of an animation clip on a blend layer, for setPlaybackMode") \
    CONSTANT(Public, "kPlaybackModeOnceReversed", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kPlaybackModeLoop", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kPlaybackModeLoopReversed", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kPlaybackModeLoopMirrored", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kPlaybackBlendModeDefault", 1, 0.0f, nullptr, false, "How a blend layer mixes with those under it, for setPlaybackBlendMode") \
    CONSTANT(Public, "kPlaybackBlendModeAdditive", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kTrackTypeTranslation", 1, 1.0f, nullptr, false, "Kinds of animation track of a clip channel, for the object-channel and getClipChannelHasTrack functions") \
    CONSTANT(Public, "kTrackTypeRotation", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kTrackTypeScale", 1, 3.0f, nullptr, false, "")

// The cache package: downloads into the client's file cache. Departures from the native mirror:
// getFileHTTPHeader has no native; readFileContent and writeFileContent are native only (raw
// plug-in memory), written as native functions beside the bodies.
#define CORVANE_SCRIPT_PACKAGE_CACHE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "addFile", AIScriptAPI_Cache::AddFile, "", "sFileName, sFileURI, sOptionalHeader", "", false, "Starts downloading sFileURI into the cache under the name sFileName (\"name.ext\"), sending sOptionalHeader as an extra HTTP header when given; follow it with getFileStatus. A name without \".ext\" is refused with a log line.") \
    FUNCTION(Public, "addStreamFile", AIScriptAPI_Cache::AddStreamFile, "", "sFileName, sFileURI", "", false, "Like addFile without a header, but an \".ogg\" movie is streamed (playable while it arrives); any other file downloads as with addFile.") \
    FUNCTION(Public, "getFileStatus", AIScriptAPI_Cache::GetFileStatus, "nStatus", "sFileName", "", false, "How far the file's download is: 0 to 0.99 while it arrives, 1 when complete, -1 when the cache has no such file or it failed (or there is no cache, or the name is bad), -2 after a transfer error.") \
    FUNCTION(Public, "pauseFileReceiving", AIScriptAPI_Cache::PauseFileReceiving, "", "sFileName", "", false, "Pauses the file's download; resumeFileReceiving goes on with it.") \
    FUNCTION(Public, "resumeFileReceiving", AIScriptAPI_Cache::ResumeFileReceiving, "", "sFileName", "", false, "Goes on with a download paused by pauseFileReceiving.") \
    FUNCTION(Public, "cancelFileReceiving", AIScriptAPI_Cache::CancelFileReceiving, "", "sFileName", "", false, "Stops the file's download and removes what arrived; a file already complete (status 1) stays in the cache.") \
    FUNCTION(Public, "sendFile", AIScriptAPI_Cache::SendFile, "bOK", "sFileName, sFileURI", "", false, "Asks the cache to upload the cached file to sFileURI; false when there is no cache, the name is bad or the upload cannot start. Follow it with getFileSendStatus.") \
    FUNCTION(Public, "getFileSendStatus", AIScriptAPI_Cache::GetFileSendStatus, "nStatus", "sFileName", "", false, "How far the file's upload is, as the cache reports it (1 when done); -1 without a cache or for a bad name.") \
    FUNCTION(Public, "removeFile", AIScriptAPI_Cache::RemoveFile, "", "sFileName", "", false, "Deletes the file from the cache; nothing without a cache or for a bad name.") \
    FUNCTION(Public, "empty", AIScriptAPI_Cache::Empty, "", "", "", false, "Deletes every file from the cache.") \
    FUNCTION(Public, "getFileProperty", AIScriptAPI_Cache::GetFileProperty, "...", "sFileName, kProperty", "", false, "A property of a cached file: kPropertySize its size in bytes, kPropertyWidth or kPropertyHeight the pixel size of a \".tga\", \".jpg\", \".dds\" or \".ddz\" image; nil when the file or property cannot be read.") \
    FUNCTION(Public, "getFileContentAsString", AIScriptAPI_Cache::GetFileContentAsString, "sContent", "sFileName", "", false, "The whole content of a cached file (or one the game's packs hold under that name) as text; \"\" when it cannot be opened.") \
    FUNCTION(Public, "getFileHTTPHeader", AIScriptAPI_Cache::GetFileHTTPHeader, "sHTTPHeader", "sFileName", "", false, "The HTTP header received with the file's download; \"\" without a cache or for a bad name.") \
    CONSTANT(Public, "kPropertyWidth", 1, 1.0f, nullptr, false, "Properties of a cached file, for getFileProperty: image width and height in pixels, size in bytes") \
    CONSTANT(Public, "kPropertyHeight", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kPropertySize", 1, 6.0f, nullptr, false, "")

// The camera package: projection, frustum tests, render map and post-effect settings of an
// object's camera attribute. Departures from the native mirror: the four chromatic aberration
// functions have no native.
#define CORVANE_SCRIPT_PACKAGE_CAMERA(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setFieldOfView", AIScriptAPI_Camera::SetFieldOfView, "", "hObject, nAngle", "", false, "Sets the camera's field of view, in degrees. An object without a camera changes nothing.") \
    FUNCTION(Public, "getFieldOfView", AIScriptAPI_Camera::GetFieldOfView, "nAngle", "hObject", "", false, "The camera's field of view in degrees; 0 for an object without a camera.") \
    FUNCTION(Public, "setMinViewDistance", AIScriptAPI_Camera::SetMinViewDistance, "", "hObject, nDistance", "", false, "Sets the near clipping distance in scene units (default 0.1; not checked). An object without a camera changes nothing.") \
    FUNCTION(Public, "getMinViewDistance", AIScriptAPI_Camera::GetMinViewDistance, "nDistance", "hObject", "", false, "The near clipping distance in scene units; 0 for an object without a camera.") \
    FUNCTION(Public, "setMaxViewDistance", AIScriptAPI_Camera::SetMaxViewDistance, "", "hObject, nDistance", "", false, "Sets the far clipping distance in scene units (default 1000; not checked). An object without a camera changes nothing.") \
    FUNCTION(Public, "getMaxViewDistance", AIScriptAPI_Camera::GetMaxViewDistance, "nDistance", "hObject", "", false, "The far clipping distance in scene units; 0 for an object without a camera.") \
    FUNCTION(Public, "projectPoint", AIScriptAPI_Camera::ProjectPoint, "x, y, z", "hObject, x, y, z", "", false, "The screen position of world point (x, y, z): x and y from -1 to 1 across the view (y up), z from -1 (near) to 1 (far), beyond those when off screen; 0, 0, 0 for an object without a camera.") \
    FUNCTION(Public, "unprojectPoint", AIScriptAPI_Camera::UnprojectPoint, "x, y, z", "hObject, x, y, z", "", false, "The world point at screen position (x, y) and depth z (-1 near, 1 far), the inverse of projectPoint; 0, 0, 0 for an object without a camera.") \
    FUNCTION(Public, "isPointInFrustum", AIScriptAPI_Camera::IsPointInFrustum, "bInFrustum", "hObject, x, y, z", "", false, "Whether world point (x, y, z) lies inside the camera's view volume (on its edge counts as inside); false for an object without a camera.") \
    FUNCTION(Public, "isSphereInFrustum", AIScriptAPI_Camera::IsSphereInFrustum, "bInFrustum", "hObject, x, y, z, nRadius", "", false, "Whether any part of the sphere at (x, y, z) of radius nRadius lies inside the camera's view volume; false for an object without a camera.") \
    FUNCTION(Public, "setFrustumMargins", AIScriptAPI_Camera::SetFrustumMargins, "", "hObject, nLeft, nRight, nTop, nBottom", "", false, "Widens the view volume that the frustum tests and culling use by a distance in scene units on each side (0 or negative: no margin); takes effect when the camera next moves or changes.") \
    FUNCTION(Public, "setRenderMap", AIScriptAPI_Camera::SetRenderMap, "", "hObject, sRenderMap", "", false, "Makes the camera draw into the render map resource of that name instead of the screen; nil or \"\" draws to the screen again; a name not found changes nothing.") \
    FUNCTION(Public, "getRenderMapName", AIScriptAPI_Camera::GetRenderMapName, "sRenderMap", "hObject", "", false, "The name of the render map the camera draws into; \"\" when it draws to the screen or for an object without a camera.") \
    FUNCTION(Public, "setAspectRatioScale", AIScriptAPI_Camera::SetAspectRatioScale, "", "hObject, nValue", "", false, "Sets a factor on the width-to-height ratio of the camera's projection (1 = the screen's; not checked), to stretch or squeeze the view. An object without a camera changes nothing.") \
    FUNCTION(Public, "getAspectRatioScale", AIScriptAPI_Camera::GetAspectRatioScale, "nValue", "hObject", "", false, "The factor on the camera's width-to-height ratio; 1 for an object without a camera.") \
    FUNCTION(Public, "setMotionBlurFactor", AIScriptAPI_Camera::SetMotionBlurFactor, "", "hObject, nValue", "", false, "Sets the strength of the camera's motion blur, 0 (off, the default) to 1; clamped.") \
    FUNCTION(Public, "getMotionBlurFactor", AIScriptAPI_Camera::GetMotionBlurFactor, "nValue", "hObject", "", false, "The camera's motion blur strength, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setVelocityBlurFactor", AIScriptAPI_Camera::SetVelocityBlurFactor, "", "hObject, nValue", "", false, "Sets the strength of the camera's velocity blur, 0 (off, the default) to 1; clamped.") \
    FUNCTION(Public, "getVelocityBlurFactor", AIScriptAPI_Camera::GetVelocityBlurFactor, "nValue", "hObject", "", false, "The camera's velocity blur strength, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setDepthBlurFactor", AIScriptAPI_Camera::SetDepthBlurFactor, "", "hObject, nValue", "", false, "Sets the strength of the camera's depth-of-field blur, 0 (off, the default) to 1; clamped.") \
    FUNCTION(Public, "getDepthBlurFactor", AIScriptAPI_Camera::GetDepthBlurFactor, "nValue", "hObject", "", false, "The camera's depth blur strength, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setDepthBlurFocusRangeMin", AIScriptAPI_Camera::SetDepthBlurFocusRangeMin, "", "hObject, nValue", "", false, "Sets the near end of the sharp range of the depth blur, a distance from the camera (default 0; a negative one becomes 0).") \
    FUNCTION(Public, "getDepthBlurFocusRangeMin", AIScriptAPI_Camera::GetDepthBlurFocusRangeMin, "nValue", "hObject", "", false, "The near end of the depth blur's sharp range; 0 for an object without a camera.") \
    FUNCTION(Public, "setDepthBlurFocusRangeMax", AIScriptAPI_Camera::SetDepthBlurFocusRangeMax, "", "hObject, nValue", "", false, "Sets the far end of the sharp range of the depth blur, a distance from the camera (default 9999; a negative one becomes 0; not checked against the near end).") \
    FUNCTION(Public, "getDepthBlurFocusRangeMax", AIScriptAPI_Camera::GetDepthBlurFocusRangeMax, "nValue", "hObject", "", false, "The far end of the depth blur's sharp range; 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionFactor", AIScriptAPI_Camera::SetDistortionFactor, "", "hObject, nValue", "", false, "Sets the strength of the camera's screen wave distortion, 0 (off, the default) to 1; clamped.") \
    FUNCTION(Public, "getDistortionFactor", AIScriptAPI_Camera::GetDistortionFactor, "nValue", "hObject", "", false, "The strength of the screen wave distortion, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionAmplitude", AIScriptAPI_Camera::SetDistortionAmplitude, "", "hObject, nValue", "", false, "Sets how far the wave distortion moves the picture, 0 to 1 (default 0.01); clamped.") \
    FUNCTION(Public, "getDistortionAmplitude", AIScriptAPI_Camera::GetDistortionAmplitude, "nValue", "hObject", "", false, "The wave distortion's amplitude, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionFrequency", AIScriptAPI_Camera::SetDistortionFrequency, "", "hObject, nValue", "", false, "Sets how fast the wave distortion moves (default 0.15; not checked).") \
    FUNCTION(Public, "getDistortionFrequency", AIScriptAPI_Camera::GetDistortionFrequency, "nValue", "hObject", "", false, "The wave distortion's frequency; 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionTiling", AIScriptAPI_Camera::SetDistortionTiling, "", "hObject, nValue", "", false, "Sets how many times the wave pattern repeats across the screen (default 1; not checked).") \
    FUNCTION(Public, "getDistortionTiling", AIScriptAPI_Camera::GetDistortionTiling, "nValue", "hObject", "", false, "The wave distortion's tiling; 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionMapFactor", AIScriptAPI_Camera::SetDistortionMapFactor, "", "hObject, nValue", "", false, "Sets the strength of the distortion by the map of setDistortionMap, 0 (off, the default) to 1; clamped.") \
    FUNCTION(Public, "getDistortionMapFactor", AIScriptAPI_Camera::GetDistortionMapFactor, "nValue", "hObject", "", false, "The strength of the map distortion, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionMapAmplitude", AIScriptAPI_Camera::SetDistortionMapAmplitude, "", "hObject, nValue", "", false, "Sets how far the distortion map moves the picture, 0 to 1 (default 0.01); clamped.") \
    FUNCTION(Public, "getDistortionMapAmplitude", AIScriptAPI_Camera::GetDistortionMapAmplitude, "nValue", "hObject", "", false, "The distortion map's amplitude, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionMapUVOffset", AIScriptAPI_Camera::SetDistortionMapUVOffset, "", "hObject, u, v", "", false, "Sets the offset of the distortion map's texture coordinates, u and v each clamped to -64 to 64 (default 0, 0).") \
    FUNCTION(Public, "getDistortionMapUVOffset", AIScriptAPI_Camera::GetDistortionMapUVOffset, "u, v", "hObject", "", false, "The distortion map's texture coordinate offset u, v; 0, 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionMapUVScale", AIScriptAPI_Camera::SetDistortionMapUVScale, "", "hObject, u, v", "", false, "Sets the scale of the distortion map's texture coordinates (how often it repeats), u and v each clamped to 0 to 64 (default 1, 1).") \
    FUNCTION(Public, "getDistortionMapUVScale", AIScriptAPI_Camera::GetDistortionMapUVScale, "u, v", "hObject", "", false, "The distortion map's texture coordinate scale u, v; 0, 0 for an object without a camera.") \
    FUNCTION(Public, "setDistortionMapAddressingMode", AIScriptAPI_Camera::SetDistortionMapAddressingMode, "", "hObject, kAddressingModeU, kAddressingModeV", "", false, "Sets whether the distortion map repeats or is clamped at its edges along u and along v: kAddressingModeRepeat (the default) or kAddressingModeClamp each.") \
    FUNCTION(Public, "getDistortionMapAddressingMode", AIScriptAPI_Camera::GetDistortionMapAddressingMode, "kAddressingModeU, kAddressingModeV", "hObject", "", false, "The distortion map's kAddressingMode along u and along v; 0, 0 (repeat) for an object without a camera.") \
    FUNCTION(Public, "setDistortionMap", AIScriptAPI_Camera::SetDistortionMap, "", "hObject, sMapName, kMapType", "", false, "Sets the map that distorts the picture: a texture (kMapTypeTexture) or pixel map (kMapTypePixelMap) resource of that name; nil or \"\" removes it; a name not found or another kind changes nothing.") \
    FUNCTION(Public, "createDistortionMesh", AIScriptAPI_Camera::CreateDistortionMesh, "hMesh", "hObject", "", false, "Gives the camera a new, empty distortion mesh (replacing any it had) and returns its handle, to fill with the mesh package; nil for an object without a camera.") \
    FUNCTION(Public, "getDistortionMesh", AIScriptAPI_Camera::GetDistortionMesh, "hMesh", "hObject", "", false, "A handle to the camera's distortion mesh; nil when it has none or for an object without a camera.") \
    FUNCTION(Public, "enableDistortionMesh", AIScriptAPI_Camera::EnableDistortionMesh, "", "hObject, bEnable", "", false, "Turns the use of the camera's distortion mesh on (the default) or off.") \
    FUNCTION(Public, "setDistortionMeshClearFlag", AIScriptAPI_Camera::SetDistortionMeshClearFlag, "", "hObject, bClear", "", false, "true: the picture is cleared to the colour of setDistortionMeshClearColor before the distortion mesh is drawn (off by default).") \
    FUNCTION(Public, "setDistortionMeshClearColor", AIScriptAPI_Camera::SetDistortionMeshClearColor, "", "hObject, r, g, b", "", false, "Sets the colour the distortion mesh clears to, r, g, b each from 0 to 1 (default black).") \
    FUNCTION(Public, "setChromaticAberrationFactor", AIScriptAPI_Camera::SetChromaticAberrationFactor, "", "hObject, nValue", "", false, "Sets the strength of the camera's colour fringing effect, 0 (off, the default) to 1; clamped.") \
    FUNCTION(Public, "getChromaticAberrationFactor", AIScriptAPI_Camera::GetChromaticAberrationFactor, "nValue", "hObject", "", false, "The colour fringing strength, 0 to 1; 0 for an object without a camera.") \
    FUNCTION(Public, "setChromaticAberrationAmplitude", AIScriptAPI_Camera::SetChromaticAberrationAmplitude, "", "hObject, nValue", "", false, "Sets how far apart the colour fringes are (default 1; not checked).") \
    FUNCTION(Public, "getChromaticAberrationAmplitude", AIScriptAPI_Camera::GetChromaticAberrationAmplitude, "nValue", "hObject", "", false, "The colour fringing amplitude; 0 for an object without a camera.") \
    CONSTANT(Public, "kMapTypeUnknown", 1, 0.0f, nullptr, false, "Kinds of map that setDistortionMap takes (kMapTypeUnknown is refused)") \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kAddressingModeClamp", 1, 1.0f, nullptr, false, "How a distortion map is sampled past its edges, for setDistortionMapAddressingMode: clamped or repeated") \
    CONSTANT(Public, "kAddressingModeRepeat", 1, 0.0f, nullptr, false, "")

// The collider package: an object's static collision geometry. Departures from the native
// mirror: none.
#define CORVANE_SCRIPT_PACKAGE_COLLIDER(FUNCTION, CONSTANT) \
    FUNCTION(Public, "create", AIScriptAPI_Collider::Create, "bOK", "hObject", "", false, "Gives the object a collider, so that its geometry becomes static collision geometry for the scene's physics and rays; false when it already has one or the handle is no object.") \
    FUNCTION(Public, "destroy", AIScriptAPI_Collider::Destroy, "", "hObject", "", false, "Removes the object's collider; its geometry no longer collides. Nothing when it has none.") \
    FUNCTION(Public, "setAlwaysDisabled", AIScriptAPI_Collider::SetAlwaysDisabled, "", "hObject, bSet", "", false, "true switches the collider's geometry off until set back to false (then it follows setDisabledWhenObjectInactive). Nothing for an object without a collider.") \
    FUNCTION(Public, "isAlwaysDisabled", AIScriptAPI_Collider::IsAlwaysDisabled, "bYes", "hObject", "", false, "Whether the collider is switched off by setAlwaysDisabled; false for an object without a collider.") \
    FUNCTION(Public, "setDisabledWhenObjectInactive", AIScriptAPI_Collider::SetDisabledWhenObjectInactive, "", "hObject, bSet", "", false, "true switches the collider's geometry off while the object is inactive and on again when it is active. Nothing for an object without a collider.") \
    FUNCTION(Public, "isDisabledWhenObjectInactive", AIScriptAPI_Collider::IsDisabledWhenObjectInactive, "bYes", "hObject", "", false, "Whether the collider follows the object's active state; false for an object without a collider.")

// The debug package: counters, shader program lists, dumps. Departures from the native mirror:
// getGraphicMemoryUsed is the script's alone; setDisplayFilter is a hidden script function with a
// native; the hidden destroyAllShaders has no native; drawLine does nothing on both sides.
#define CORVANE_SCRIPT_PACKAGE_DEBUG(FUNCTION, CONSTANT) \
    FUNCTION(Public, "drawLine", AIScriptAPI_Debug::DrawLine, "", "x1, y1, z1, x2, y2, z2, r, g, b, a", "", false, "Meant to draw a debug line from (x1, y1, z1) to (x2, y2, z2) in colour r, g, b, a; does nothing in this player.") \
    FUNCTION(Public, "getTotalMemoryUsed", AIScriptAPI_Debug::GetTotalMemoryUsed, "nBytes", "", "", false, "The bytes the engine has allocated now.") \
    FUNCTION(Public, "getGraphicMemoryUsed", AIScriptAPI_Debug::GetGraphicMemoryUsed, "nBytes", "", "", false, "The bytes of graphics memory (textures, meshes and other device buffers) the engine counts as in use now.") \
    FUNCTION(Public, "getLastFrameTotalDrawCalls", AIScriptAPI_Debug::GetLastFrameTotalDrawCalls, "nCount", "", "", false, "The number of draw calls the last drawn frame made; 0 without a graphics device.") \
    FUNCTION(Public, "getLastFrameTotalTriangles", AIScriptAPI_Debug::GetLastFrameTotalTriangles, "nCount", "", "", false, "The number of triangles the last drawn frame drew; 0 without a graphics device.") \
    FUNCTION(Public, "getLastFrameTotalVertices", AIScriptAPI_Debug::GetLastFrameTotalVertices, "nCount", "", "", false, "The number of vertices the last drawn frame drew; 0 without a graphics device.") \
    FUNCTION(Public, "getLastFrameTotalCompiledShaders", AIScriptAPI_Debug::GetLastFrameTotalCompiledShaders, "nCount", "", "", false, "The number of shaders compiled during the last frame; 0 without a graphics device or on the fixed-function (GLES 1.1) device.") \
    FUNCTION(Public, "getLastFrameTotalLinkedShaders", AIScriptAPI_Debug::GetLastFrameTotalLinkedShaders, "nCount", "", "", false, "The number of shader programs linked during the last frame; 0 without a graphics device or on the fixed-function device.") \
    FUNCTION(Public, "getLastFrameTotalShaderCompileTime", AIScriptAPI_Debug::GetLastFrameTotalShaderCompileTime, "nTime", "", "", false, "The time spent compiling shaders during the last frame, in seconds; 0 without a graphics device.") \
    FUNCTION(Public, "getLastFrameTotalShaderLinkTime", AIScriptAPI_Debug::GetLastFrameTotalShaderLinkTime, "nTime", "", "", false, "The time spent linking shader programs during the last frame, in seconds; 0 without a graphics device.") \
    FUNCTION(Public, "getFailedToCompileShaderList", AIScriptAPI_Debug::GetFailedToCompileShaderList, "sList", "", "", false, "The space-separated names of the shader programs whose creation failed; \"\" when none failed or without a shader device.") \
    FUNCTION(Public, "getCompiledShaderList", AIScriptAPI_Debug::GetCompiledShaderList, "sList", "", "", false, "The space-separated names of the shader programs made so far, a list that compileShaderList takes to make them early; \"\" without a shader device.") \
    FUNCTION(Public, "getEstimatedShaderVariations", AIScriptAPI_Debug::GetEstimatedShaderVariations, "sList", "sList", "", false, "From a list as getCompiledShaderList gives, the list of every program combination those programs can form; \"\" without a shader device.") \
    FUNCTION(Public, "compileShaderList", AIScriptAPI_Debug::CompileShaderList, "", "sList", "", false, "Makes now the shader programs of a list as getCompiledShaderList gives (to avoid pauses when they are first needed); nothing without a shader device.") \
    FUNCTION(Public, "dumpLoadedResources", AIScriptAPI_Debug::DumpLoadedResources, "", "", "", false, "Writes every loaded resource, by type, with its reference count to the log.") \
    FUNCTION(Public, "dumpLoadedModels", AIScriptAPI_Debug::DumpLoadedModels, "", "", "", false, "Writes every loaded model with its reference count to the log.") \
    FUNCTION(Hidden, "destroyAllShaders", AIScriptAPI_Debug::DestroyAllShaders, "", "", "", true, "") \
    FUNCTION(Hidden, "setDisplayFilter", AIScriptAPI_Debug::SetDisplayFilter, "", "kFilter, bEnable", "", true, "") \
    CONSTANT(Hidden, "kDisplayFilterOcclusionVolumes", 1, 1.0f, nullptr, true, "")

// The dynamics package: rigid bodies, their settings, forces, velocities, contacts and joints.
// Departures from the native mirror: getAngularSpeedLimit and getLinearSpeedLimit have no native
// (their identifiers carry no function); the deprecated rows have none either.
#define CORVANE_SCRIPT_PACKAGE_DYNAMICS(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getBodyType", AIScriptAPI_Dynamics::GetBodyType, "kType", "hObject", "", false, "The kind of the object's body: kTypeSphere, kTypeBox, kTypeCapsule, or 4 for a composite; nil when it has none.") \
    FUNCTION(Public, "createSphereBody", AIScriptAPI_Dynamics::CreateSphereBody, "bOK", "hObject, nRadius", "", false, "Gives the object a sphere body of radius nRadius replacing another body and its joints. Call enableDynamics and enableCollisions to make it move and collide; false for a bad handle, or when the game's memory budget cannot hold the body (the object left as it was).") \
    FUNCTION(Public, "createBoxBody", AIScriptAPI_Dynamics::CreateBoxBody, "bOK", "hObject, nSx, nSy, nSz", "", false, "Gives the object a box body of size nSx, nSy, nSz along its axes, replacing another body and its joints. Call enableDynamics and enableCollisions to make it move and collide; false for a bad handle, or when the game's memory budget cannot hold the body (the object left as it was).") \
    FUNCTION(Public, "createCapsuleBody", AIScriptAPI_Dynamics::CreateCapsuleBody, "bOK", "hObject, nRadius, nLength, kAxis", "", false, "Gives the object a capsule body of radius nRadius and length nLength along axis kAxis (kAxisX, kAxisY or kAxisZ), replacing another body and its joints. Call enableDynamics and enableCollisions to make it move and collide; false for a bad handle, or when the game's memory budget cannot hold the body (the object left as it was).") \
    FUNCTION(Public, "createCompositeBody", AIScriptAPI_Dynamics::CreateCompositeBody, "bOK", "hObject", "", false, "Starts a body made of several shapes: add them with the addCompositeBody functions, then call finalizeCompositeBody. Replaces another body and its joints; false for a bad handle, or when the game's memory budget cannot hold the body (the object left as it was).") \
    FUNCTION(Public, "addCompositeBodySphereGeometry", AIScriptAPI_Dynamics::AddCompositeBodySphereGeometry, "bOK", "hObject, nRadius, nOx, nOy, nOz", "", false, "Adds a sphere of radius nRadius at offset (nOx, nOy, nOz) from the object's origin to a composite body being built; false when the body is not a composite, already holds the most shapes allowed, or the game's memory budget cannot hold the shape.") \
    FUNCTION(Public, "addCompositeBodyBoxGeometry", AIScriptAPI_Dynamics::AddCompositeBodyBoxGeometry, "bOK", "hObject, nSx, nSy, nSz, nOx, nOy, nOz", "", false, "Adds a box of size nSx, nSy, nSz at offset (nOx, nOy, nOz) to a composite body being built; false when the body is not a composite, already holds the most shapes allowed, or the game's memory budget cannot hold the shape.") \
    FUNCTION(Public, "addCompositeBodyCapsuleGeometry", AIScriptAPI_Dynamics::AddCompositeBodyCapsuleGeometry, "bOK", "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "", false, "Adds a capsule of radius nRadius and length nLength along kAxis at offset (nOx, nOy, nOz) to a composite body being built; false when the body is not a composite, already holds the most shapes allowed, or the game's memory budget cannot hold the shape.") \
    FUNCTION(Public, "finalizeCompositeBody", AIScriptAPI_Dynamics::FinalizeCompositeBody, "bOK", "hObject", "", false, "Builds the composite body from the shapes added; false when it is no composite or has no shape yet.") \
    FUNCTION(Public, "destroyBody", AIScriptAPI_Dynamics::DestroyBody, "", "hObject", "", false, "Removes the object's body, its joints and all its dynamics settings. Nothing for an object without a body.") \
    FUNCTION(Public, "setOffset", AIScriptAPI_Dynamics::SetOffset, "", "hObject, x, y, z", "", false, "Moves the body relative to the object's origin, along the object's axes (default 0, 0, 0). Nothing for an object without a body.") \
    FUNCTION(Public, "getOffset", AIScriptAPI_Dynamics::GetOffset, "x, y, z", "hObject", "", false, "The body's offset from the object's origin; 0, 0, 0 for an object without a body.") \
    FUNCTION(Public, "setMass", AIScriptAPI_Dynamics::SetMass, "", "hObject, nMass", "", false, "Sets the body's mass (default 75; a negative one becomes 0) and makes it dynamic again; the largest number (3.4028235e38) makes it kinematic instead, keeping its mass.") \
    FUNCTION(Public, "getMass", AIScriptAPI_Dynamics::GetMass, "nMass", "hObject", "", false, "The body's mass; 0 for an object without a body.") \
    FUNCTION(Public, "setKinematic", AIScriptAPI_Dynamics::SetKinematic, "", "hObject, bKinematic", "", false, "true makes the body kinematic: forces, gravity and collisions no longer move it while it still pushes other bodies; false makes it dynamic again.") \
    FUNCTION(Public, "isKinematic", AIScriptAPI_Dynamics::IsKinematic, "bKinematic", "hObject", "", false, "Whether the body is kinematic; false for an object without a body.") \
    FUNCTION(Public, "setFriction", AIScriptAPI_Dynamics::SetFriction, "", "hObject, nCoef", "", false, "Sets the body's friction coefficient (default 1; a negative one becomes 0); two touching bodies use the smaller of their two.") \
    FUNCTION(Public, "getFriction", AIScriptAPI_Dynamics::GetFriction, "nFriction", "hObject", "", false, "The body's friction coefficient; 0 for an object without a body.") \
    FUNCTION(Public, "setBounce", AIScriptAPI_Dynamics::SetBounce, "", "hObject, nCoef", "", false, "Sets how much the body bounces, 0 (none, the default) to 1; a negative one becomes 0. Two touching bodies use the larger of their two.") \
    FUNCTION(Public, "getBounce", AIScriptAPI_Dynamics::GetBounce, "nBounce", "hObject", "", false, "The body's bounce; 0 for an object without a body.") \
    FUNCTION(Public, "setBounceThreshold", AIScriptAPI_Dynamics::SetBounceThreshold, "", "hObject, nThreshold", "", false, "Sets the impact speed below which the body does not bounce (default 0; a negative one becomes 0).") \
    FUNCTION(Public, "getBounceThreshold", AIScriptAPI_Dynamics::GetBounceThreshold, "nThreshold", "hObject", "", false, "The body's bounce threshold speed; 0 for an object without a body.") \
    FUNCTION(Public, "setLinearDamping", AIScriptAPI_Dynamics::SetLinearDamping, "", "hObject, nCoef", "", false, "Sets how fast the body's motion slows by itself on all three axes, a fraction of its speed per second (default 0.01; a negative one becomes 0). Nothing for an object without a body.") \
    FUNCTION(Public, "setLinearDampingEx", AIScriptAPI_Dynamics::SetLinearDampingEx, "", "hObject, x, y, z", "", false, "Sets the body's linear damping per world axis x, y, z (each a fraction of speed per second; negative becomes 0). Nothing for an object without a body.") \
    FUNCTION(Public, "getLinearDamping", AIScriptAPI_Dynamics::GetLinearDamping, "x, y, z", "hObject", "", false, "The body's linear damping on x, y, z; 0, 0, 0 for an object without a body.") \
    FUNCTION(Public, "setAngularDamping", AIScriptAPI_Dynamics::SetAngularDamping, "", "hObject, nCoef", "", false, "Sets how fast the body's spin slows by itself on all three axes (default 0.01; a negative one becomes 0). Nothing for an object without a body.") \
    FUNCTION(Public, "setAngularDampingEx", AIScriptAPI_Dynamics::SetAngularDampingEx, "", "hObject, x, y, z", "", false, "Sets the body's angular damping per axis x, y, z (negative becomes 0). Nothing for an object without a body.") \
    FUNCTION(Public, "getAngularDamping", AIScriptAPI_Dynamics::GetAngularDamping, "x, y, z", "hObject", "", false, "The body's angular damping on x, y, z; 0, 0, 0 for an object without a body.") \
    FUNCTION(Public, "addForce", AIScriptAPI_Dynamics::AddForce, "", "hObject, x, y, z, kSpace", "", false, "Pushes the body with force (x, y, z) during the next physics step only (add it every frame for a lasting force). Axes of kSpace: object.kGlobalSpace, kParentSpace or kLocalSpace. Nothing for an object without a body.") \
    FUNCTION(Public, "addTorque", AIScriptAPI_Dynamics::AddTorque, "", "hObject, x, y, z, kSpace", "", false, "Turns the body with torque (x, y, z) during the next physics step only (add it every frame for a lasting torque). Axes of kSpace: object.kGlobalSpace, kParentSpace or kLocalSpace. Nothing for an object without a body.") \
    FUNCTION(Public, "addLinearImpulse", AIScriptAPI_Dynamics::AddLinearImpulse, "", "hObject, x, y, z, kSpace", "", false, "Changes the body's momentum at once by (x, y, z), as for a hit or a jump (mass times speed). Axes of kSpace: object.kGlobalSpace, kParentSpace or kLocalSpace. Nothing for an object without a body.") \
    FUNCTION(Public, "addAngularImpulse", AIScriptAPI_Dynamics::AddAngularImpulse, "", "hObject, x, y, z, kSpace", "", false, "Changes the body's angular momentum at once by (x, y, z). Axes of kSpace: object.kGlobalSpace, kParentSpace or kLocalSpace. Nothing for an object without a body.") \
    FUNCTION(Public, "getAngularVelocity", AIScriptAPI_Dynamics::GetAngularVelocity, "vx, vy, vz", "hObject, kSpace", "", false, "The body's spin about each axis in radians per second (not degrees), along the axes of kSpace; 0, 0, 0 for an object without a body.") \
    FUNCTION(Public, "setAngularVelocity", AIScriptAPI_Dynamics::SetAngularVelocity, "", "hObject, x, y, z, kSpace", "", false, "Sets the body's spin about each axis in radians per second (not degrees), from the next physics step. Axes of kSpace: object.kGlobalSpace, kParentSpace or kLocalSpace. Nothing for an object without a body.") \
    FUNCTION(Public, "setAngularSpeedLimit", AIScriptAPI_Dynamics::SetAngularSpeedLimit, "", "hObject, nLimit", "", false, "Sets the fastest the body may spin, in radians per second (default 999; a negative one becomes 0). Nothing for an object without a body.") \
    FUNCTION(Public, "getAngularSpeedLimit", AIScriptAPI_Dynamics::GetAngularSpeedLimit, "nLimit", "hObject", "", false, "The body's angular speed limit in radians per second; 999 for an object without a body.") \
    FUNCTION(Public, "getLinearVelocity", AIScriptAPI_Dynamics::GetLinearVelocity, "vx, vy, vz", "hObject, kSpace", "", false, "The body's velocity in scene units per second, along the axes of kSpace; 0, 0, 0 for an object without a body.") \
    FUNCTION(Public, "setLinearVelocity", AIScriptAPI_Dynamics::SetLinearVelocity, "", "hObject, x, y, z, kSpace", "", false, "Sets the body's velocity in scene units per second, from the next physics step. Axes of kSpace: object.kGlobalSpace, kParentSpace or kLocalSpace. Nothing for an object without a body.") \
    FUNCTION(Public, "getLinearSpeed", AIScriptAPI_Dynamics::GetLinearSpeed, "nSpeed", "hObject", "", false, "The body's speed in scene units per second; 0 for an object without a body.") \
    FUNCTION(Public, "setLinearSpeedLimit", AIScriptAPI_Dynamics::SetLinearSpeedLimit, "", "hObject, nLimit", "", false, "Sets the fastest the body may move, in scene units per second (default 9999; a negative one becomes 0). Nothing for an object without a body.") \
    FUNCTION(Public, "getLinearSpeedLimit", AIScriptAPI_Dynamics::GetLinearSpeedLimit, "nLimit", "hObject", "", false, "The body's speed limit in scene units per second; 9999 for an object without a body.") \
    FUNCTION(Public, "setGuardBox", AIScriptAPI_Dynamics::SetGuardBox, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", false, "Sets the world-space box the body is kept inside while enableGuardBox is on (default -9999 to 9999 on each axis); a body reaching a side stops moving across it.") \
    FUNCTION(Public, "enableDynamics", AIScriptAPI_Dynamics::EnableDynamics, "", "hObject, bEnable", "", false, "Turns the body's simulation on or off (off for a new body): while off it moves only with its object's transform.") \
    FUNCTION(Public, "enableCollisions", AIScriptAPI_Dynamics::EnableCollisions, "", "hObject, bEnable", "", false, "Turns the body's collisions with other bodies and colliders on or off (off for a new body).") \
    FUNCTION(Public, "enableRotations", AIScriptAPI_Dynamics::EnableRotations, "", "hObject, bEnable", "", false, "Lets forces and collisions turn the body (on for a new body); off keeps its orientation as it is.") \
    FUNCTION(Public, "enableGuardBox", AIScriptAPI_Dynamics::EnableGuardBox, "", "hObject, bEnable", "", false, "Keeps the body inside the box of setGuardBox, or not (off for a new body).") \
    FUNCTION(Public, "enableGravity", AIScriptAPI_Dynamics::EnableGravity, "", "hObject, bEnable", "", false, "Turns the scene's gravity on the body on or off (on for a new body).") \
    FUNCTION(Public, "enableAutoIdle", AIScriptAPI_Dynamics::EnableAutoIdle, "", "hObject, bEnable", "", false, "Lets the body fall asleep by itself after resting for a while (see setAutoIdleTime), which saves work; off for a new body.") \
    FUNCTION(Public, "setCollisionCategoryBit", AIScriptAPI_Dynamics::SetCollisionCategoryBit, "", "hObject, nBit, bValue", "", false, "Puts the body in collision category nBit (0 to 15) or takes it out of it (a new body is in category 0 only). Two bodies collide when either one's mask holds a category of the other.") \
    FUNCTION(Public, "getCollisionCategoryBit", AIScriptAPI_Dynamics::GetCollisionCategoryBit, "bValue", "hObject, nBit", "", false, "Whether the body is in collision category nBit (0 to 15); false for a higher bit or an object without a body.") \
    FUNCTION(Public, "setCollisionMaskBit", AIScriptAPI_Dynamics::SetCollisionMaskBit, "", "hObject, nBit, bValue", "", false, "Makes the body collide with bodies of category nBit (0 to 15), or not (a new body's mask has category 0 only).") \
    FUNCTION(Public, "getCollisionMaskBit", AIScriptAPI_Dynamics::GetCollisionMaskBit, "bValue", "hObject, nBit", "", false, "Whether the body's mask has category nBit (0 to 15); false for a higher bit or an object without a body.") \
    FUNCTION(Public, "setAutoIdleLinearThreshold", AIScriptAPI_Dynamics::SetAutoIdleLinearThreshold, "", "hObject, nThreshold", "", false, "Sets the speed below which the body counts as resting for auto-idle (default 0.01). Nothing for an object without a body.") \
    FUNCTION(Public, "setAutoIdleAngularThreshold", AIScriptAPI_Dynamics::SetAutoIdleAngularThreshold, "", "hObject, nThreshold", "", false, "Sets the spin below which the body counts as resting for auto-idle (default 0.01). Nothing for an object without a body.") \
    FUNCTION(Public, "setAutoIdleTime", AIScriptAPI_Dynamics::SetAutoIdleTime, "", "hObject, nTime", "", false, "Sets how long, in seconds, the body must rest before auto-idle puts it to sleep (default 0.1). Nothing for an object without a body.") \
    FUNCTION(Public, "setIdle", AIScriptAPI_Dynamics::SetIdle, "", "hObject, bIdle", "", false, "Puts the body to sleep (true) or wakes it (false); a force or impulse also wakes it. Nothing for an object without a body.") \
    FUNCTION(Public, "isIdle", AIScriptAPI_Dynamics::IsIdle, "bIdle", "hObject", "", false, "Whether the body is asleep; true for an object without a body.") \
    FUNCTION(Public, "getLastCollisionTime", AIScriptAPI_Dynamics::GetLastCollisionTime, "nTime", "hObject", "", false, "Seconds since the body last touched something; 0 for an object without a body.") \
    FUNCTION(Public, "getLastCollisionContactCount", AIScriptAPI_Dynamics::GetLastCollisionContactCount, "nCount", "hObject", "", false, "The number of contact points the body had in the last physics step; 0 for an object without a body.") \
    FUNCTION(Public, "getLastCollisionContactPositionAt", AIScriptAPI_Dynamics::GetLastCollisionContactPositionAt, "x, y, z", "hObject, nContact", "", false, "The world position of contact nContact (0 to getLastCollisionContactCount - 1); nil, nil, nil past the last.") \
    FUNCTION(Public, "getLastCollisionContactNormalAt", AIScriptAPI_Dynamics::GetLastCollisionContactNormalAt, "x, y, z", "hObject, nContact", "", false, "The normal of contact nContact, pointing from the other body into this one; nil, nil, nil past the last.") \
    FUNCTION(Public, "getLastCollisionContactObjectAt", AIScriptAPI_Dynamics::GetLastCollisionContactObjectAt, "hObject", "hObject, nContact", "", false, "The object the body touched at contact nContact; nil when it was no object or past the last contact.") \
    FUNCTION(Public, "createBallJoint", AIScriptAPI_Dynamics::CreateBallJoint, "bOK", "hObject, hOtherObject, sJointName", "", false, "Joins the object's body to hOtherObject's body (or to the world when it has none) by a ball joint named sJointName, turning freely about its anchor (at first the object's position); false when the object has no body or the name is taken.") \
    FUNCTION(Public, "createSliderJoint", AIScriptAPI_Dynamics::CreateSliderJoint, "bOK", "hObject, hOtherObject, sJointName", "", false, "Joins the object's body to hOtherObject (or the world when nil) by a slider joint named sJointName, moving only along an axis towards the other object; false when the object has no body or the name is taken.") \
    FUNCTION(Public, "createHingeJoint", AIScriptAPI_Dynamics::CreateHingeJoint, "bOK", "hObject, hOtherObject, sJointName", "", false, "Joins the object's body to hOtherObject (or the world when nil) by a hinge joint named sJointName, turning about one axis (world Y at first) through its anchor; false when the object has no body or the name is taken.") \
    FUNCTION(Public, "createHinge2Joint", AIScriptAPI_Dynamics::CreateHinge2Joint, "bOK", "hObject, hOtherObject, sJointName", "", false, "Joins the object's body to hOtherObject's body by a hinge2 (wheel) joint named sJointName: axis 1 steers and springs, axis 2 turns the wheel; false unless both objects have a body, or when the name is taken.") \
    FUNCTION(Public, "createUniversalJoint", AIScriptAPI_Dynamics::CreateUniversalJoint, "bOK", "hObject, hOtherObject, sJointName", "", false, "Joins the object's body to hOtherObject (or the world when nil) by a universal joint named sJointName, turning about two axes; false when the object has no body or the name is taken.") \
    FUNCTION(Public, "destroyJoint", AIScriptAPI_Dynamics::DestroyJoint, "", "hObject, sJointName", "", false, "Removes the object's joint named sJointName; nothing when it has none of that name.") \
    FUNCTION(Public, "setBallJointAnchor", AIScriptAPI_Dynamics::SetBallJointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the point the ball joint turns about, in the space kSpace (it then moves with the object). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setSliderJointAxis", AIScriptAPI_Dynamics::SetSliderJointAxis, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the direction the slider joint moves along, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitMin", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitMin, "", "hObject, sJointName, nDistance", "", false, "Sets how far the slider may move back along its axis, in scene units (no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitMax", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitMax, "", "hObject, sJointName, nDistance", "", false, "Sets how far the slider may move forward along its axis, in scene units (no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitERP", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitERP, "", "hObject, sJointName, nValue", "", false, "Sets how firmly the slider's limits push back, 0 to 1 (default 0.5; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitCFM", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitCFM, "", "hObject, sJointName, nValue", "", false, "Sets how soft the slider's limits are, 0 (hard) to 1 (default 0.01; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitBounce", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitBounce, "", "hObject, sJointName, nValue", "", false, "Sets how much the slider bounces off its limits, 0 (none, the default) to 1; clamped. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHingeJointAnchor", AIScriptAPI_Dynamics::SetHingeJointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the point the hinge turns about, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHingeJointAxis", AIScriptAPI_Dynamics::SetHingeJointAxis, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the axis the hinge turns about, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHingeJointAxisAngleLimitMin", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitMin, "", "hObject, sJointName, nAngle", "", false, "Sets the lowest angle the hinge may reach, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHingeJointAxisAngleLimitMax", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitMax, "", "hObject, sJointName, nAngle", "", false, "Sets the highest angle the hinge may reach, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHingeJointAxisAngleLimitERP", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitERP, "", "hObject, sJointName, nValue", "", false, "Sets how firmly the hinge's angle limits push back, 0 to 1 (default 0.5; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHingeJointAxisAngleLimitCFM", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitCFM, "", "hObject, sJointName, nValue", "", false, "Sets how soft the hinge's angle limits are, 0 (hard) to 1 (default 0.01; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAnchor", AIScriptAPI_Dynamics::SetHinge2JointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the point the hinge2 joint turns about (the wheel's centre), in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis1", AIScriptAPI_Dynamics::SetHinge2JointAxis1, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the hinge2 joint's steering and suspension axis, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis2", AIScriptAPI_Dynamics::SetHinge2JointAxis2, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the hinge2 joint's wheel axis, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitMin", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMin, "", "hObject, sJointName, nAngle", "", false, "Sets the lowest steering angle of the hinge2 joint, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitMax", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMax, "", "hObject, sJointName, nAngle", "", false, "Sets the highest steering angle of the hinge2 joint, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitERP", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitERP, "", "hObject, sJointName, nValue", "", false, "Sets how firmly the hinge2 joint's steering limits push back, 0 to 1 (default 0.5; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitCFM", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitCFM, "", "hObject, sJointName, nValue", "", false, "Sets how soft the hinge2 joint's steering limits are, 0 (hard) to 1 (default 0.01; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis2MotorSpeedLimit", AIScriptAPI_Dynamics::SetHinge2JointAxis2MotorSpeedLimit, "", "hObject, sJointName, nSpeed", "", false, "Sets the speed the hinge2 joint's wheel motor drives towards, in degrees per second (default 0). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis2MotorAcceleration", AIScriptAPI_Dynamics::SetHinge2JointAxis2MotorAcceleration, "", "hObject, sJointName, nPower", "", false, "Sets the most torque the wheel motor may use to reach its speed (0, the default, turns it off), scaled by the speed's degrees-to-radians factor. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis1SuspensionERP", AIScriptAPI_Dynamics::SetHinge2JointAxis1SuspensionERP, "", "hObject, sJointName, nValue", "", false, "Sets how firmly the hinge2 joint's suspension springs back, 0 to 1 (default 0.5; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setHinge2JointAxis1SuspensionCFM", AIScriptAPI_Dynamics::SetHinge2JointAxis1SuspensionCFM, "", "hObject, sJointName, nValue", "", false, "Sets how soft the hinge2 joint's suspension is, 0 (rigid, the default) to 1; clamped. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAnchor", AIScriptAPI_Dynamics::SetUniversalJointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the point the universal joint turns about, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis1", AIScriptAPI_Dynamics::SetUniversalJointAxis1, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the universal joint's first axis, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis2", AIScriptAPI_Dynamics::SetUniversalJointAxis2, "", "hObject, sJointName, x, y, z, kSpace", "", false, "Sets the universal joint's second axis, in the space kSpace. Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitMin", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitMin, "", "hObject, sJointName, nAngle", "", false, "Sets the lowest angle about the universal joint's first axis, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitMax", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitMax, "", "hObject, sJointName, nAngle", "", false, "Sets the highest angle about the universal joint's first axis, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitERP", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitERP, "", "hObject, sJointName, nValue", "", false, "Sets how firmly the limits of the universal joint's first axis push back, 0 to 1 (default 0.5; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitCFM", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitCFM, "", "hObject, sJointName, nValue", "", false, "Sets how soft the limits of the universal joint's first axis are, 0 (hard) to 1 (default 0.01; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitMin", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitMin, "", "hObject, sJointName, nAngle", "", false, "Sets the lowest angle about the universal joint's second axis, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitMax", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitMax, "", "hObject, sJointName, nAngle", "", false, "Sets the highest angle about the universal joint's second axis, in degrees (-180 to 180; no limit at first). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitERP", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitERP, "", "hObject, sJointName, nValue", "", false, "Sets how firmly the limits of the universal joint's second axis push back, 0 to 1 (default 0.5; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitCFM", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitCFM, "", "hObject, sJointName, nValue", "", false, "Sets how soft the limits of the universal joint's second axis are, 0 (hard) to 1 (default 0.01; clamped). Nothing when the object has no joint of that name and kind.") \
    FUNCTION(Deprecated, "setCenterOfGravityOffset", AIScriptAPI_Dynamics::SetCenterOfGravityOffset, "", "hObject, x, y, z", "", true, "") \
    FUNCTION(Deprecated, "getCenterOfGravityOffset", AIScriptAPI_Dynamics::GetCenterOfGravityOffset, "x, y, z", "hObject", "", true, "") \
    FUNCTION(Deprecated, "addPonctualForce", AIScriptAPI_Dynamics::AddLinearImpulse, "", "", "", true, "") \
    FUNCTION(Deprecated, "addConstantForce", AIScriptAPI_Dynamics::AddForce, "", "", "", true, "") \
    FUNCTION(Deprecated, "addPonctualTorque", AIScriptAPI_Dynamics::AddAngularImpulse, "", "", "", true, "") \
    FUNCTION(Deprecated, "addConstantTorque", AIScriptAPI_Dynamics::AddTorque, "", "", "", true, "") \
    FUNCTION(Deprecated, "setSoftness", AIScriptAPI_Dynamics::SetSoftness, "", "hObject, nCoef", "", true, "") \
    FUNCTION(Deprecated, "getSoftness", AIScriptAPI_Dynamics::GetSoftness, "nSoftness", "hObject", "", true, "") \
    FUNCTION(Deprecated, "setHinge2JointAxis1AngleMin", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMin, "", "hObject, sJointName, nAngle", "", true, "") \
    FUNCTION(Deprecated, "setHinge2JointAxis1AngleMax", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMax, "", "hObject, sJointName, nAngle", "", true, "") \
    CONSTANT(Public, "kTypeSphere", 1, 1.0f, nullptr, false, "Kinds of body, as getBodyType gives them (a composite body is 4 and has no constant)") \
    CONSTANT(Public, "kTypeBox", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeCapsule", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kAxisX", 1, 0.0f, nullptr, false, "The long axis of a capsule body or capsule shape, along the object's axes") \
    CONSTANT(Public, "kAxisY", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kAxisZ", 1, 2.0f, nullptr, false, "")

// The group package: the children of a group object. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_GROUP(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getSubObjectCount", AIScriptAPI_Group::GetSubObjectCount, "nCount", "hObject", "", false, "The number of children of the object (a group: an object made a parent in its scene or by object.setParent); 0 for an object without children or a bad handle.") \
    FUNCTION(Public, "getSubObjectAt", AIScriptAPI_Group::GetSubObjectAt, "hObject", "hObject, nIndex", "", false, "The object's child at nIndex (0 to getSubObjectCount - 1); nil past the last, for an object without children or a bad handle.")

// The hashtable package: maps from texts to script values by handle. Departures from the native
// mirror: none.
#define CORVANE_SCRIPT_PACKAGE_HASHTABLE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "isEmpty", AIScriptAPI_HashTable::IsEmpty, "bYes", "hHashTable", "", false, "Whether the hashtable has no key; true for an invalid handle.") \
    FUNCTION(Public, "getSize", AIScriptAPI_HashTable::GetSize, "nSize", "hHashTable", "", false, "The number of keys of the hashtable; 0 for an invalid handle.") \
    FUNCTION(Public, "get", AIScriptAPI_HashTable::Get, "vElement", "hHashTable, sKey", "", false, "The value stored under a key; nil when the key is absent.") \
    FUNCTION(Public, "getAt", AIScriptAPI_HashTable::GetAt, "vElement", "hHashTable, nIndex", "", false, "The value at a position (0 to the size - 1) in the keys' sorted order; nil past the last.") \
    FUNCTION(Public, "getIndex", AIScriptAPI_HashTable::GetIndex, "nIndex", "hHashTable, sKey", "", false, "The position of a key in the sorted order (from 0); -1 when it is absent.") \
    FUNCTION(Public, "getKeyAt", AIScriptAPI_HashTable::GetKeyAt, "sKey", "hHashTable, nIndex", "", false, "The key at a position (0 to the size - 1) in sorted order; \"\" past the last.") \
    FUNCTION(Public, "set", AIScriptAPI_HashTable::Set, "", "hHashTable, sKey, vValue", "", false, "Replaces the value of a key that is present; an absent key is not added (use add).") \
    FUNCTION(Public, "empty", AIScriptAPI_HashTable::Empty, "", "hHashTable", "", false, "Removes every key.") \
    FUNCTION(Public, "add", AIScriptAPI_HashTable::Add, "", "hHashTable, sKey, vValue", "", false, "Adds a key with its value; a key already present keeps its old value (use set).") \
    FUNCTION(Public, "remove", AIScriptAPI_HashTable::Remove, "", "hHashTable, sKey", "", false, "Removes a key and its value; nothing when it is absent.") \
    FUNCTION(Public, "contains", AIScriptAPI_HashTable::Contains, "bYes", "hHashTable, sKey", "", false, "Whether sKey is present; false for an invalid handle.") \
    FUNCTION(Public, "newInstance", AIScriptAPI_HashTable::NewInstance, "hHashTable", "", "", false, "A new empty hashtable; nil when the memory cannot be had.") \
    FUNCTION(Public, "copy", AIScriptAPI_HashTable::Copy, "", "hHashTable, hHashTableToCopy", "", false, "Makes hHashTable a copy of hHashTableToCopy.")

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDLists.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDMedia.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDTexts.h"

// The hud package's component-type rows: texts of labels, edits, checks, buttons and lists,
// edits, checks and buttons, movies, render and pixel maps, progress bars, lists and sliders.
// Departures from the native mirror: setMoviePlaybackProgress, the pixel-map UV functions and
// getListItemIconAt have no native; setRenderMap, setListItemsBackgroundImage and
// setListItemsBackgroundImageSelected push nothing on either side; addListColumn answers
// 4294967296 on a bad handle.
#define CORVANE_SCRIPT_PACKAGE_HUD_CONTROLS(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setLabelText", AIScriptAPI_HUDTexts::SetText, "", "hComponent, sText", "", false, "Sets the text a label shows (drawn only with a font: its own or the user's default).") \
    FUNCTION(Public, "getLabelText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false, "The text a label shows; \"\" for an invalid handle.") \
    FUNCTION(Public, "setLabelTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nTextHeight", "", false, "Sets the height of a label's text lines, in percent of the component's height (default 50).") \
    FUNCTION(Public, "getLabelTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false, "The height of a label's text lines, in percent of the component's height; 0 for an invalid handle.") \
    FUNCTION(Public, "setLabelTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the letters of a label's text, in percent (default 5).") \
    FUNCTION(Public, "getLabelTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false, "The extra space between the letters of a label's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setLabelTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the lines of a label's text, in percent (default 5).") \
    FUNCTION(Public, "getLabelTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false, "The extra space between the lines of a label's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setLabelTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false, "Aligns a label's text horizontally and vertically (hud.kAlign…; kAlignCenter by default).") \
    FUNCTION(Public, "getLabelTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false, "The horizontal and vertical alignment of a label's text (hud.kAlign…).") \
    FUNCTION(Public, "setLabelTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false, "Spaces a label's letters by their own widths (hud.kCaseVariable, the default) or gives every letter the same width, like a typewriter (hud.kCaseFixed).") \
    FUNCTION(Public, "getLabelTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false, "Whether a label's letters are spaced by their own widths (hud.kCaseVariable) or all alike (hud.kCaseFixed); 0 for an invalid handle.") \
    FUNCTION(Public, "setLabelTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false, "Reads a label's text as ASCII (hud.kEncodingASCII, the default) or UTF-8 (hud.kEncodingUTF8).") \
    FUNCTION(Public, "getLabelTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false, "How a label's text is read (hud.kEncoding…).") \
    FUNCTION(Public, "setLabelTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false, "Draws a label's text left to right (the default) or right to left (hud.kDirection…).") \
    FUNCTION(Public, "getLabelTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false, "The direction a label's text is drawn in (hud.kDirection…).") \
    FUNCTION(Public, "setLabelTextDisplayRange", AIScriptAPI_HUDTexts::SetTextDisplayRange, "", "hComponent, nRangeMin, nRangeMax", "", false, "Shows only the characters of a label's text from nRangeMin up to, not including, nRangeMax (counted from 0).") \
    FUNCTION(Public, "getLabelTextDisplayRange", AIScriptAPI_HUDTexts::GetTextDisplayRange, "nRangeMin, nRangeMax", "hComponent", "", false, "The first and the end of the characters of a label's text that are shown (0 and 65535 by default).") \
    FUNCTION(Public, "setLabelFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false, "Draws a label's text with the pack's font NAME (Resources/Fonts/NAME.fnt) instead of the user's default font; \"\" goes back to the default (true); false, the font unchanged, when no font of that name is found.") \
    FUNCTION(Public, "getLabelFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false, "The name of a label's own font; \"\" when it draws with the user's default font.") \
    FUNCTION(Public, "enableLabelTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false, "Whether a label's text is drawn with smoothed edges.") \
    FUNCTION(Public, "isLabelTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false, "Whether a label's text is drawn with smoothed edges; false for an invalid handle.") \
    FUNCTION(Public, "getLabelTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false, "The number of lines a label's text takes once wrapped to the component's width; 0 for an invalid handle.") \
    FUNCTION(Public, "setEditText", AIScriptAPI_HUDTexts::SetEditText, "", "hComponent, sText", "", false, "Sets the text an edit box shows (drawn only with a font: its own or the user's default), cut to setEditTextMaxLength bytes; the cursor goes to its end.") \
    FUNCTION(Public, "getEditText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false, "The text an edit box shows; \"\" for an invalid handle.") \
    FUNCTION(Public, "setEditTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nHeight", "", false, "Sets the height of an edit box's text lines, in percent of the component's height (default 50).") \
    FUNCTION(Public, "getEditTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false, "The height of an edit box's text lines, in percent of the component's height; 0 for an invalid handle.") \
    FUNCTION(Public, "setEditTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the letters of an edit box's text, in percent (default 5).") \
    FUNCTION(Public, "getEditTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false, "The extra space between the letters of an edit box's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setEditTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the lines of an edit box's text, in percent (default 5).") \
    FUNCTION(Public, "getEditTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false, "The extra space between the lines of an edit box's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setEditTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false, "Aligns an edit box's text horizontally and vertically (hud.kAlign…; kAlignCenter by default).") \
    FUNCTION(Public, "getEditTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false, "The horizontal and vertical alignment of an edit box's text (hud.kAlign…).") \
    FUNCTION(Public, "setEditTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false, "Spaces an edit box's letters by their own widths (hud.kCaseVariable, the default) or gives every letter the same width, like a typewriter (hud.kCaseFixed).") \
    FUNCTION(Public, "getEditTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false, "Whether an edit box's letters are spaced by their own widths (hud.kCaseVariable) or all alike (hud.kCaseFixed); 0 for an invalid handle.") \
    FUNCTION(Public, "setEditTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false, "Reads an edit box's text as ASCII (hud.kEncodingASCII, the default) or UTF-8 (hud.kEncodingUTF8).") \
    FUNCTION(Public, "getEditTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false, "How an edit box's text is read (hud.kEncoding…).") \
    FUNCTION(Public, "setEditTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false, "Draws an edit box's text left to right (the default) or right to left (hud.kDirection…).") \
    FUNCTION(Public, "getEditTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false, "The direction an edit box's text is drawn in (hud.kDirection…).") \
    FUNCTION(Public, "setEditTextDisplayRange", AIScriptAPI_HUDTexts::SetTextDisplayRange, "", "hComponent, nRangeMin, nRangeMax", "", false, "Shows only the characters of an edit box's text from nRangeMin up to, not including, nRangeMax (counted from 0).") \
    FUNCTION(Public, "getEditTextDisplayRange", AIScriptAPI_HUDTexts::GetTextDisplayRange, "nRangeMin, nRangeMax", "hComponent", "", false, "The first and the end of the characters of an edit box's text that are shown (0 and 65535 by default).") \
    FUNCTION(Public, "setEditFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false, "Draws an edit box's text with the pack's font NAME (Resources/Fonts/NAME.fnt) instead of the user's default font; \"\" goes back to the default (true); false, the font unchanged, when no font of that name is found.") \
    FUNCTION(Public, "getEditFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false, "The name of an edit box's own font; \"\" when it draws with the user's default font.") \
    FUNCTION(Public, "enableEditTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false, "Whether an edit box's text is drawn with smoothed edges.") \
    FUNCTION(Public, "isEditTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false, "Whether an edit box's text is drawn with smoothed edges; false for an invalid handle.") \
    FUNCTION(Public, "getEditTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false, "The number of lines an edit box's text takes once wrapped to the component's width; 0 for an invalid handle.") \
    FUNCTION(Public, "setEditTextMaxLength", AIScriptAPI_HUDTexts::SetEditTextMaxLength, "", "hComponent, nLength", "", false, "Sets how many bytes of text an edit box takes, by typing or setEditText (1024 by default); the current text is not shortened.") \
    FUNCTION(Public, "getEditTextMaxLength", AIScriptAPI_HUDTexts::GetEditTextMaxLength, "nLength", "hComponent", "", false, "How many bytes of text an edit box takes; 0 for an invalid handle.") \
    FUNCTION(Public, "setEditOnChangedAction", AIScriptAPI_HUDTexts::SetButtonOnClickedAction, "", "hComponent, hAction", "", false, "Sets the HUD action run each time the text of an edit box changes; nil or an invalid action leaves the current one.") \
    FUNCTION(Public, "setEditSecure", AIScriptAPI_HUDTexts::SetEditSecure, "", "hComponent, bSecure", "", false, "Whether an edit box shows one asterisk per byte instead of its text, for passwords.") \
    FUNCTION(Public, "isEditSecure", AIScriptAPI_HUDTexts::GetCheckState, "bSecure", "hComponent", "", false, "Whether an edit box hides its text; false for an invalid handle.") \
    FUNCTION(Public, "setEditCursorPosition", AIScriptAPI_HUDTexts::SetEditCursorPosition, "", "hComponent, nPosition", "", false, "Puts the text cursor of an edit box before the character at an index (from 0; UTF-8 characters count as one when the encoding is UTF-8); past the end or negative: at the end. Other kinds of component are left as they are.") \
    FUNCTION(Public, "getEditCursorPosition", AIScriptAPI_HUDTexts::GetEditCursorPosition, "nPosition", "hComponent", "", false, "The index of the character the text cursor of an edit box stands before (the text's length when at the end); 0 for another kind of component or an invalid handle.") \
    FUNCTION(Public, "getEditTextBeforeCursor", AIScriptAPI_HUDTexts::GetEditTextBeforeCursor, "sText", "hComponent", "", false, "The text of an edit box before its cursor; \"\" when the cursor is at the end of the text (where setEditText and typing leave it: read getEditText there), for an empty text or for another kind of component.") \
    FUNCTION(Public, "getEditTextAfterCursor", AIScriptAPI_HUDTexts::GetEditTextAfterCursor, "sText", "hComponent", "", false, "The text of an edit box from its cursor to the end; \"\" when the cursor is at the end, for an empty text or for another kind of component.") \
    FUNCTION(Public, "setCheckText", AIScriptAPI_HUDTexts::SetText, "", "hComponent, sText", "", false, "Sets the text a check box shows (drawn only with a font: its own or the user's default).") \
    FUNCTION(Public, "getCheckText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false, "The text a check box shows; \"\" for an invalid handle.") \
    FUNCTION(Public, "setCheckTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nTextHeight", "", false, "Sets the height of a check box's text lines, in percent of the component's height (default 50).") \
    FUNCTION(Public, "getCheckTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false, "The height of a check box's text lines, in percent of the component's height; 0 for an invalid handle.") \
    FUNCTION(Public, "setCheckTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the letters of a check box's text, in percent (default 5).") \
    FUNCTION(Public, "getCheckTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false, "The extra space between the letters of a check box's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setCheckTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the lines of a check box's text, in percent (default 5).") \
    FUNCTION(Public, "getCheckTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false, "The extra space between the lines of a check box's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setCheckTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false, "Aligns a check box's text horizontally and vertically (hud.kAlign…; kAlignCenter by default).") \
    FUNCTION(Public, "getCheckTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false, "The horizontal and vertical alignment of a check box's text (hud.kAlign…).") \
    FUNCTION(Public, "setCheckTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false, "Spaces a check box's letters by their own widths (hud.kCaseVariable, the default) or gives every letter the same width, like a typewriter (hud.kCaseFixed).") \
    FUNCTION(Public, "getCheckTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false, "Whether a check box's letters are spaced by their own widths (hud.kCaseVariable) or all alike (hud.kCaseFixed); 0 for an invalid handle.") \
    FUNCTION(Public, "setCheckTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false, "Reads a check box's text as ASCII (hud.kEncodingASCII, the default) or UTF-8 (hud.kEncodingUTF8).") \
    FUNCTION(Public, "getCheckTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false, "How a check box's text is read (hud.kEncoding…).") \
    FUNCTION(Public, "setCheckTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false, "Draws a check box's text left to right (the default) or right to left (hud.kDirection…).") \
    FUNCTION(Public, "getCheckTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false, "The direction a check box's text is drawn in (hud.kDirection…).") \
    FUNCTION(Public, "setCheckFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false, "Draws a check box's text with the pack's font NAME (Resources/Fonts/NAME.fnt) instead of the user's default font; \"\" goes back to the default (true); false, the font unchanged, when no font of that name is found.") \
    FUNCTION(Public, "getCheckFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false, "The name of a check box's own font; \"\" when it draws with the user's default font.") \
    FUNCTION(Public, "enableCheckTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false, "Whether a check box's text is drawn with smoothed edges.") \
    FUNCTION(Public, "isCheckTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false, "Whether a check box's text is drawn with smoothed edges; false for an invalid handle.") \
    FUNCTION(Public, "getCheckTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false, "The number of lines a check box's text takes once wrapped to the component's width; 0 for an invalid handle.") \
    FUNCTION(Public, "setCheckIcons", AIScriptAPI_HUDTexts::SetCheckIcons, "bOK", "hComponent, sCheckedIconName, sUncheckedIconName", "", false, "Sets the images a check box shows when checked and unchecked (Resources/Textures/NAME.png, …; \"\" removes one); true when at least one image was found, a name not found keeping its image.") \
    FUNCTION(Public, "setCheckOnCheckedAction", AIScriptAPI_HUDTexts::SetButtonOnClickAction, "", "hComponent, hAction", "", false, "Sets the HUD action run when the user checks the check box; nil or an invalid action leaves the current one.") \
    FUNCTION(Public, "setCheckOnUncheckedAction", AIScriptAPI_HUDTexts::SetButtonOnClickedAction, "", "hComponent, hAction", "", false, "Sets the HUD action run when the user unchecks the check box; nil or an invalid action leaves the current one.") \
    FUNCTION(Public, "getCheckState", AIScriptAPI_HUDTexts::GetCheckState, "bChecked", "hComponent", "", false, "Whether the check box is checked; false for an invalid handle.") \
    FUNCTION(Public, "setCheckState", AIScriptAPI_HUDTexts::SetCheckState, "", "hComponent, bChecked", "", false, "Checks or unchecks the check box without running its actions.") \
    FUNCTION(Public, "setButtonText", AIScriptAPI_HUDTexts::SetText, "", "hComponent, sText", "", false, "Sets the text a button shows (drawn only with a font: its own or the user's default).") \
    FUNCTION(Public, "getButtonText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false, "The text a button shows; \"\" for an invalid handle.") \
    FUNCTION(Public, "setButtonTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nTextHeight", "", false, "Sets the height of a button's text lines, in percent of the component's height (default 50).") \
    FUNCTION(Public, "getButtonTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false, "The height of a button's text lines, in percent of the component's height; 0 for an invalid handle.") \
    FUNCTION(Public, "setButtonTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the letters of a button's text, in percent (default 5).") \
    FUNCTION(Public, "getButtonTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false, "The extra space between the letters of a button's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setButtonTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the lines of a button's text, in percent (default 5).") \
    FUNCTION(Public, "getButtonTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false, "The extra space between the lines of a button's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setButtonTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false, "Aligns a button's text horizontally and vertically (hud.kAlign…; kAlignCenter by default).") \
    FUNCTION(Public, "getButtonTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false, "The horizontal and vertical alignment of a button's text (hud.kAlign…).") \
    FUNCTION(Public, "setButtonTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false, "Spaces a button's letters by their own widths (hud.kCaseVariable, the default) or gives every letter the same width, like a typewriter (hud.kCaseFixed).") \
    FUNCTION(Public, "getButtonTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false, "Whether a button's letters are spaced by their own widths (hud.kCaseVariable) or all alike (hud.kCaseFixed); 0 for an invalid handle.") \
    FUNCTION(Public, "setButtonTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false, "Reads a button's text as ASCII (hud.kEncodingASCII, the default) or UTF-8 (hud.kEncodingUTF8).") \
    FUNCTION(Public, "getButtonTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false, "How a button's text is read (hud.kEncoding…).") \
    FUNCTION(Public, "setButtonTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false, "Draws a button's text left to right (the default) or right to left (hud.kDirection…).") \
    FUNCTION(Public, "getButtonTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false, "The direction a button's text is drawn in (hud.kDirection…).") \
    FUNCTION(Public, "setButtonFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false, "Draws a button's text with the pack's font NAME (Resources/Fonts/NAME.fnt) instead of the user's default font; \"\" goes back to the default (true); false, the font unchanged, when no font of that name is found.") \
    FUNCTION(Public, "getButtonFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false, "The name of a button's own font; \"\" when it draws with the user's default font.") \
    FUNCTION(Public, "enableButtonTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false, "Whether a button's text is drawn with smoothed edges.") \
    FUNCTION(Public, "isButtonTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false, "Whether a button's text is drawn with smoothed edges; false for an invalid handle.") \
    FUNCTION(Public, "getButtonTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false, "The number of lines a button's text takes once wrapped to the component's width; 0 for an invalid handle.") \
    FUNCTION(Public, "setButtonOnClickAction", AIScriptAPI_HUDTexts::SetButtonOnClickAction, "", "hComponent, hAction", "", false, "Sets the HUD action run when the user presses the button; nil or an invalid action leaves the current one.") \
    FUNCTION(Public, "setButtonOnClickedAction", AIScriptAPI_HUDTexts::SetButtonOnClickedAction, "", "hComponent, hAction", "", false, "Sets the HUD action run when the user releases the button over it (a full click); nil or an invalid action leaves the current one.") \
    FUNCTION(Public, "getButtonOnClickAction", AIScriptAPI_HUDTexts::GetButtonOnClickAction, "hAction", "hComponent", "", false, "The HUD action a press on the button runs; nil when it has none.") \
    FUNCTION(Public, "getButtonOnClickedAction", AIScriptAPI_HUDTexts::GetButtonOnClickedAction, "hAction", "hComponent", "", false, "The HUD action a click on the button runs; nil when it has none.") \
    FUNCTION(Public, "setMovieClip", AIScriptAPI_HUDMedia::SetMovieClip, "bOK", "hComponent, sMovieName", "", false, "Shows in the component the movie of the game's pack (Resources/Movies/NAME.ogg), replacing its movie; \"\" removes it (true). false, and no movie left, when it cannot be opened. Start it with playMovie.") \
    FUNCTION(Public, "setMovieExternalClip", AIScriptAPI_HUDMedia::SetMovieExternalClip, "bOK", "hComponent, sMoviePath", "", false, "Shows in the component the movie file at sMoviePath (a path or file URL the player may read), replacing its movie; false, and no movie left, when it cannot be opened. Start it with playMovie.") \
    FUNCTION(Public, "getMovieBufferingProgress", AIScriptAPI_HUDMedia::GetMovieBufferingProgress, "nProgress", "hComponent", "", false, "How much of a movie component's movie is loaded, 0 to 255 (255 = all); 0 for a component without a movie.") \
    FUNCTION(Public, "setMoviePlaybackProgress", AIScriptAPI_HUDMedia::SetMoviePlaybackProgress, "", "hComponent, nProgress", "", false, "Moves a movie component's movie to a point of its length, 0 (start) to 255 (end).") \
    FUNCTION(Public, "getMoviePlaybackProgress", AIScriptAPI_HUDMedia::GetMoviePlaybackProgress, "nProgress", "hComponent", "", false, "How far a movie component's movie has played, 0 (start) to 255 (end); 0 for a component without a movie.") \
    FUNCTION(Public, "getMoviePlaybackCursor", AIScriptAPI_HUDMedia::GetMoviePlaybackCursor, "nCursor", "hComponent", "", false, "How far a movie component's movie has played, in milliseconds; 0 for a component without a movie.") \
    FUNCTION(Public, "setMovieTransparentColor", AIScriptAPI_HUDMedia::SetMovieTransparentColor, "", "hComponent, nRed, nGreen, nBlue, nTolerance", "", false, "Makes the movie's pixels transparent where their colour lies within nTolerance (0 to 255) of nRed, nGreen, nBlue (each 0 to 255, as in the movie); a negative tolerance turns this off.") \
    FUNCTION(Public, "playMovie", AIScriptAPI_HUDMedia::PlayMovie, "", "hComponent", "", false, "Starts or resumes the movie of a movie component; nothing for a component without a movie.") \
    FUNCTION(Public, "pauseMovie", AIScriptAPI_HUDMedia::PauseMovie, "", "hComponent", "", false, "Pauses the movie of a movie component where it is; playMovie resumes it.") \
    FUNCTION(Public, "stopMovie", AIScriptAPI_HUDMedia::StopMovie, "", "hComponent", "", false, "Stops the movie of a movie component and goes back to its start.") \
    FUNCTION(Public, "setRenderMap", AIScriptAPI_HUDMedia::SetRenderMap, "bOK", "hComponent, sRenderMap", "", false, "Shows in the component what a camera draws into the render map resource of that name; \"\" or nil removes it; a name not found changes nothing. Returns nothing (the bOK result is always nil).") \
    FUNCTION(Public, "getRenderMapName", AIScriptAPI_HUDMedia::GetRenderMapName, "sRenderMap", "hComponent", "", false, "The name of the render map the component shows; \"\" when it shows none or for an invalid handle.") \
    FUNCTION(Public, "setPixelMap", AIScriptAPI_HUDMedia::SetPixelMap, "bOK", "hComponent, sPixelMap|hPixelMap", "", false, "Shows in the component a pixel map, named (Resources/PixelMaps/NAME.pmp) or by handle; true when set, nil removes it (true), \"\" removes it (false), a name or handle not found changes nothing (false).") \
    FUNCTION(Public, "getPixelMapName", AIScriptAPI_HUDMedia::GetPixelMapName, "sPixelMap", "hComponent", "", false, "The name of the pixel map the component shows; \"\" when it shows none or for an invalid handle.") \
    FUNCTION(Public, "getPixelMap", AIScriptAPI_HUDMedia::GetPixelMap, "hPixelMap", "hComponent", "", false, "A handle to the pixel map the component shows, to draw in with the pixelmap package; nil when it shows none.") \
    FUNCTION(Public, "setPixelMapUVOffset", AIScriptAPI_HUDMedia::SetPixelMapUVOffset, "", "hComponent, nOffsetU, nOffsetV", "", false, "Shifts the pixel map's texture coordinates shown in the component by nOffsetU, nOffsetV (fractions of the map; default 0, 0).") \
    FUNCTION(Public, "getPixelMapUVOffset", AIScriptAPI_HUDMedia::GetPixelMapUVOffset, "nOffsetU, nOffsetV", "hComponent", "", false, "The texture coordinate offset of the component's pixel map, U then V; 1, 1 for an invalid handle.") \
    FUNCTION(Public, "setPixelMapUVScale", AIScriptAPI_HUDMedia::SetPixelMapUVScale, "", "hComponent, nScaleU, nScaleV", "", false, "Scales the pixel map's texture coordinates shown in the component (1, 1 = the whole map once, the default; 2 repeats it twice).") \
    FUNCTION(Public, "getPixelMapUVScale", AIScriptAPI_HUDMedia::GetPixelMapUVScale, "nScaleU, nScaleV", "hComponent", "", false, "The texture coordinate scale of the component's pixel map, U then V; 1, 1 for an invalid handle.") \
    FUNCTION(Public, "setProgressValue", AIScriptAPI_HUDMedia::SetProgressValue, "", "hComponent, nValue", "", false, "Fills a progress bar to nValue, 0 (empty) to 255 (full); only the low 8 bits count (256 is 0). Other kinds of component are left as they are.") \
    FUNCTION(Public, "getProgressValue", AIScriptAPI_HUDMedia::GetProgressValue, "nValue", "hComponent", "", false, "How full a progress bar is, 0 to 255; 0 for an invalid handle.") \
    FUNCTION(Public, "setProgressType", AIScriptAPI_HUDMedia::SetProgressType, "", "hComponent, kType", "", false, "Sets the direction a progress bar fills in: a hud.kProgressType constant (left to right, the default, right to left, bottom to top, top to bottom). Other kinds are left as they are.") \
    FUNCTION(Public, "getProgressType", AIScriptAPI_HUDMedia::GetProgressType, "kType", "hComponent", "", false, "The hud.kProgressType direction of a progress bar (a slider gives its hud.kSliderType); 0 for an invalid handle.") \
    FUNCTION(Public, "getListItemCount", AIScriptAPI_HUDLists::GetListItemCount, "nCount", "hComponent", "", false, "The number of items (rows) of a list; 0 for an invalid handle.") \
    FUNCTION(Public, "addListItem", AIScriptAPI_HUDLists::AddListItem, "nIndex", "hComponent, sText", "", false, "Adds an item (row) at the end of a list with sText in its first column and gives its index (from 0); nil when it cannot be added or for an invalid handle.") \
    FUNCTION(Public, "removeListItemAt", AIScriptAPI_HUDLists::RemoveListItemAt, "", "hComponent, nItem", "", false, "Removes the list's item at nItem (0 to getListItemCount - 1), destroying the components placed in its cells; later items move up. Past the last: nothing.") \
    FUNCTION(Public, "removeListAllItems", AIScriptAPI_HUDLists::RemoveListAllItems, "", "hComponent", "", false, "Removes every item of a list, destroying the components placed in their cells, and scrolls back to the top.") \
    FUNCTION(Public, "selectListItemAt", AIScriptAPI_HUDLists::SelectListItemAt, "", "hComponent, nItem, bSelect", "", false, "Selects (true) or deselects the list's item at nItem; in single-selection mode selecting one deselects the others. An item whose selection is disabled cannot be selected; past the last or negative: nothing. Runs no action.") \
    FUNCTION(Public, "selectListAllItems", AIScriptAPI_HUDLists::SelectListAllItems, "", "hComponent, bSelect", "", false, "Selects (true) or deselects every item of a list (in single-selection mode, only the last selectable one ends selected).") \
    FUNCTION(Public, "enableListItemSelectionAt", AIScriptAPI_HUDLists::EnableListItemSelectionAt, "", "hComponent, nItem, bEnable", "", false, "Lets the user select the list's item at nItem, or not (false also deselects it).") \
    FUNCTION(Public, "getListItemTextAt", AIScriptAPI_HUDLists::GetListItemTextAt, "sText", "hComponent, nItem, nColumn", "", false, "The text of the list's cell at item nItem, column nColumn (both from 0); \"\" when there is no such item or cell.") \
    FUNCTION(Public, "setListItemTextAt", AIScriptAPI_HUDLists::SetListItemTextAt, "", "hComponent, nItem, nColumn, sText", "", false, "Sets the text of the list's cell at item nItem, column nColumn (both from 0); nothing when there is no such item.") \
    FUNCTION(Public, "getListItemIconAt", AIScriptAPI_HUDLists::GetListItemIconAt, "sIcon", "hComponent, nItem, nColumn", "", false, "The name of the image in the list's cell at item nItem, column nColumn; \"\" when the cell has none or does not exist.") \
    FUNCTION(Public, "setListItemIconAt", AIScriptAPI_HUDLists::SetListItemIconAt, "bOK", "hComponent, nItem, nColumn, sIcon", "", false, "Shows an image (Resources/Textures/NAME.png, …) in the list's cell at item nItem, column nColumn; true when set; \"\" removes the image (false); false when the item or the image is not found.") \
    FUNCTION(Public, "setListItemChildAt", AIScriptAPI_HUDLists::SetListItemChildAt, "bOK", "hComponent, nItem, nColumn, hChild", "", false, "Places a HUD component in the list's cell at item nItem, column nColumn (nil empties the cell; the component it held is taken out, not destroyed); false when there is no such item.") \
    FUNCTION(Public, "getListColumnCount", AIScriptAPI_HUDLists::GetListColumnCount, "nCount", "hComponent", "", false, "The number of columns added to a list with addListColumn; 0 for an invalid handle.") \
    FUNCTION(Public, "addListColumn", AIScriptAPI_HUDLists::AddListColumn, "nIndex", "hComponent", "", false, "Adds a column to a list (full width, text centred) and gives its index (from 0); 4294967296 for an invalid handle.") \
    FUNCTION(Public, "setListColumnTextAlignmentAt", AIScriptAPI_HUDLists::SetListColumnTextAlignmentAt, "", "hComponent, nColumn, kHAlignment, kVAlignment", "", false, "Aligns the text of the list's column nColumn horizontally and vertically (hud.kAlign…); nothing for a column past the last.") \
    FUNCTION(Public, "setListColumnWidthAt", AIScriptAPI_HUDLists::SetListColumnWidthAt, "", "hComponent, nColumn, nWidth", "", false, "Sets the width of the list's column nColumn, in percent of the list's width (default 100); nothing for a column past the last.") \
    FUNCTION(Public, "getListColumnWidthAt", AIScriptAPI_HUDLists::GetListColumnWidthAt, "nWidth", "hComponent, nColumn", "", false, "The width of the list's column nColumn, in percent of the list's width; 0 for a column past the last or an invalid handle.") \
    FUNCTION(Public, "enableListSelection", AIScriptAPI_HUDLists::EnableListSelection, "", "hComponent, bEnable", "", false, "Lets the user select items of a list by clicking, or not (false also deselects every item).") \
    FUNCTION(Public, "enableListSingleSelection", AIScriptAPI_HUDLists::EnableListSingleSelection, "", "hComponent, bEnable", "", false, "true: at most one item of the list is selected at a time (off by default: several can be); the current selection is kept.") \
    FUNCTION(Public, "enableListSingleSelectionToggling", AIScriptAPI_HUDLists::EnableListSingleSelectionToggling, "", "hComponent, bEnable", "", false, "In single-selection mode, lets a click on the selected item deselect it (on by default) or not.") \
    FUNCTION(Public, "getListSelectedItemCount", AIScriptAPI_HUDLists::GetListSelectedItemCount, "nCount", "hComponent", "", false, "The number of selected items of a list; 0 for an invalid handle.") \
    FUNCTION(Public, "getListSelectedItemAt", AIScriptAPI_HUDLists::GetListSelectedItemAt, "nItem", "hComponent, nIndex", "", false, "The item index of the nIndex-th selected item of a list (both from 0, in item order); -1 when fewer items are selected, 0 for an invalid handle.") \
    FUNCTION(Public, "setListOnSelectionChangedAction", AIScriptAPI_HUDLists::SetListOnSelectionChangedAction, "", "hComponent, hAction", "", false, "Sets the HUD action run when the user changes the list's selection by a click; nil removes it.") \
    FUNCTION(Public, "setListItemsHeight", AIScriptAPI_HUDLists::SetListItemsHeight, "", "hComponent, nHeight", "", false, "Sets the height of each item (row) of a list, in percent of the list's height (default 12.5).") \
    FUNCTION(Public, "getListItemsHeight", AIScriptAPI_HUDLists::GetListItemsHeight, "nHeight", "hComponent", "", false, "The height of a list's items, in percent of the list's height; 0 for an invalid handle.") \
    FUNCTION(Public, "setListItemsBackgroundImage", AIScriptAPI_HUDLists::SetListItemsBackgroundImage, "bOK", "hComponent, sImage", "", false, "Sets the image drawn behind each item of a list (Resources/Textures/NAME.png, …); \"\" removes it; a name not found changes nothing. Returns nothing (the bOK result is always nil).") \
    FUNCTION(Public, "getListItemsBackgroundImageName", AIScriptAPI_HUDLists::GetListItemsBackgroundImageName, "sImage", "hComponent", "", false, "The name of the image behind a list's items; \"\" when there is none or for an invalid handle.") \
    FUNCTION(Public, "setListItemsBackgroundColor", AIScriptAPI_HUDLists::SetListItemsBackgroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour behind both the odd and the even items of a list (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255).") \
    FUNCTION(Public, "setListItemsBackgroundColorOdd", AIScriptAPI_HUDLists::SetListItemsBackgroundColorOdd, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour behind the odd items of a list (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255; default 68, 68, 68, 204).") \
    FUNCTION(Public, "getListItemsBackgroundColorOdd", AIScriptAPI_HUDLists::GetListItemsBackgroundColorOdd, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false, "The colour behind a list's odd items: red, green, blue, opacity, 0 to 255; 0, 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setListItemsBackgroundColorEven", AIScriptAPI_HUDLists::SetListItemsBackgroundColorEven, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour behind the even items of a list (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255; default 68, 68, 68, 204).") \
    FUNCTION(Public, "getListItemsBackgroundColorEven", AIScriptAPI_HUDLists::GetListItemsBackgroundColorEven, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false, "The colour behind a list's even items: red, green, blue, opacity, 0 to 255; 0, 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setListItemsBackgroundImageSelected", AIScriptAPI_HUDLists::SetListItemsBackgroundImageSelected, "bOK", "hComponent, sImage", "", false, "Sets the image drawn behind a list's selected items (Resources/Textures/NAME.png, …); \"\" removes it; a name not found changes nothing. Returns nothing (the bOK result is always nil).") \
    FUNCTION(Public, "getListItemsBackgroundImageSelectedName", AIScriptAPI_HUDLists::GetListItemsBackgroundImageSelectedName, "sImage", "hComponent", "", false, "The name of the image behind a list's selected items; \"\" when there is none or for an invalid handle.") \
    FUNCTION(Public, "setListItemsBackgroundColorSelected", AIScriptAPI_HUDLists::SetListItemsBackgroundColorSelected, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour behind a list's selected items (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255; default 68, 68, 68, 255).") \
    FUNCTION(Public, "getListItemsBackgroundColorSelected", AIScriptAPI_HUDLists::GetListItemsBackgroundColorSelected, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false, "The colour behind a list's selected items: red, green, blue, opacity, 0 to 255; 0, 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setListItemsForegroundColorSelected", AIScriptAPI_HUDLists::SetListItemsForegroundColorSelected, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the text colour of a list's selected items (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255; default 255, 255, 0, 255).") \
    FUNCTION(Public, "getListItemsForegroundColorSelected", AIScriptAPI_HUDLists::GetListItemsForegroundColorSelected, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false, "The text colour of a list's selected items: red, green, blue, opacity, 0 to 255; 0, 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setListTextLeftMargin", AIScriptAPI_HUDLists::SetListTextLeftMargin, "", "hComponent, nMargin", "", false, "Sets the space left of the text in each cell of a list, in percent of the column's width (default 0).") \
    FUNCTION(Public, "getListTextLeftMargin", AIScriptAPI_HUDLists::GetListTextLeftMargin, "nMargin", "hComponent", "", false, "The space left of the text in a list's cells, in percent of the column's width; 0 for an invalid handle.") \
    FUNCTION(Public, "setListTextRightMargin", AIScriptAPI_HUDLists::SetListTextRightMargin, "", "hComponent, nMargin", "", false, "Sets the space right of the text in each cell of a list, in percent of the column's width (default 0).") \
    FUNCTION(Public, "getListTextRightMargin", AIScriptAPI_HUDLists::GetListTextRightMargin, "nMargin", "hComponent", "", false, "The space right of the text in a list's cells, in percent of the column's width; 0 for an invalid handle.") \
    FUNCTION(Public, "setListTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nHeight", "", false, "Sets the height of a list's text lines, in percent of the component's height (default 50).") \
    FUNCTION(Public, "getListTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nHeight", "hComponent", "", false, "The height of a list's text lines, in percent of the component's height; 0 for an invalid handle.") \
    FUNCTION(Public, "setListTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the letters of a list's text, in percent (default 5).") \
    FUNCTION(Public, "getListTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false, "The extra space between the letters of a list's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setListTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false, "Sets the extra space between the lines of a list's text, in percent (default 5).") \
    FUNCTION(Public, "getListTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false, "The extra space between the lines of a list's text, in percent; 0 for an invalid handle.") \
    FUNCTION(Public, "setListTextFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFont", "", false, "Draws a list's texts with the pack's font NAME (Resources/Fonts/NAME.fnt) instead of the user's default font; \"\" goes back to the default (true); false, the font unchanged, when no font of that name is found.") \
    FUNCTION(Public, "getListTextFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFont", "hComponent", "", false, "The name of a list's own font; \"\" when it draws with the user's default font.") \
    FUNCTION(Public, "setListTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false, "Spaces a list's letters by their own widths (hud.kCaseVariable, the default) or gives every letter the same width, like a typewriter (hud.kCaseFixed).") \
    FUNCTION(Public, "getListTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false, "Whether a list's letters are spaced by their own widths (hud.kCaseVariable) or all alike (hud.kCaseFixed); 0 for an invalid handle.") \
    FUNCTION(Public, "setListTextEncoding", AIScriptAPI_HUDTexts::SetListTextEncoding, "", "hComponent, kEncoding", "", false, "Reads a list's text as ASCII (hud.kEncodingASCII, the default) or UTF-8 (hud.kEncodingUTF8).") \
    FUNCTION(Public, "getListTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false, "How a list's text is read (hud.kEncoding…).") \
    FUNCTION(Public, "setListTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false, "Draws a list's text left to right (the default) or right to left (hud.kDirection…).") \
    FUNCTION(Public, "getListTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false, "The direction a list's text is drawn in (hud.kDirection…).") \
    FUNCTION(Public, "enableListTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false, "Whether a list's text is drawn with smoothed edges.") \
    FUNCTION(Public, "isListTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false, "Whether a list's text is drawn with smoothed edges; false for an invalid handle.") \
    FUNCTION(Public, "enableListSmoothScrolling", AIScriptAPI_HUDLists::EnableListSmoothScrolling, "", "hComponent, bEnable", "", false, "true: the list glides to a new scroll position instead of jumping there (off by default).") \
    FUNCTION(Public, "enableListFingerScrolling", AIScriptAPI_HUDLists::EnableListFingerScrolling, "", "hComponent, bEnable", "", false, "true: the user scrolls the list by dragging it with a finger or the mouse, and it goes on gliding after a flick (off by default).") \
    FUNCTION(Public, "enableListMouseWheelHandling", AIScriptAPI_HUDLists::EnableListMouseWheelHandling, "", "hComponent, bEnable", "", false, "true: the mouse wheel scrolls the list while the pointer is over it (off by default).") \
    FUNCTION(Public, "setListFingerScrollingInertia", AIScriptAPI_HUDLists::SetListFingerScrollingInertia, "", "hComponent, nInertia", "", false, "Sets how long, in seconds, the list goes on gliding after a finger flick, 0 (stops at once, the default) to 9999; clamped.") \
    FUNCTION(Public, "getListFingerScrollingInertia", AIScriptAPI_HUDLists::GetListFingerScrollingInertia, "nInertia", "hComponent", "", false, "The list's finger scrolling inertia in seconds; 0 for an invalid handle.") \
    FUNCTION(Public, "setListVerticalScrollPos", AIScriptAPI_HUDLists::SetListVerticalScrollPos, "", "hComponent, nValue", "", false, "Scrolls the list to a position in percent, 0 (top) to 100 (bottom); clamped. Nothing moves when all items fit.") \
    FUNCTION(Public, "getListVerticalScrollPos", AIScriptAPI_HUDLists::GetListVerticalScrollPos, "nValue", "hComponent", "", false, "The list's scroll position in percent, 0 (top) to 100 (bottom); 0 when all items fit or for an invalid handle.") \
    FUNCTION(Public, "setListVerticalScrollBarWidth", AIScriptAPI_HUDLists::SetListVerticalScrollBarWidth, "", "hComponent, nWidth", "", false, "Sets the width of the list's scroll bar, in percent of the list's width (default 5).") \
    FUNCTION(Public, "setListVerticalScrollBarArrowHeight", AIScriptAPI_HUDLists::SetListVerticalScrollBarArrowHeight, "", "hComponent, nHeight", "", false, "Sets the height of the scroll bar's arrows, in percent of the list's height (default 5).") \
    FUNCTION(Public, "setListScrollBarBackgroundColor", AIScriptAPI_HUDLists::SetListScrollBarBackgroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour of the list's scroll bar track (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255; default 0, 0, 0, 255).") \
    FUNCTION(Public, "setListScrollBarForegroundColor", AIScriptAPI_HUDLists::SetListScrollBarForegroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour of the list's scroll bar thumb (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255; default 102, 102, 102, 255).") \
    FUNCTION(Public, "setListScrollBarArrowColor", AIScriptAPI_HUDLists::SetListScrollBarArrowColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour of the list's scroll bar arrows (red, green, blue 0 to 255 where 128 is full intensity, opacity 0 to 255; default 85, 85, 85, 255).") \
    FUNCTION(Public, "setListScrollBarBackgroundImages", AIScriptAPI_HUDLists::SetListScrollBarBackgroundImages, "bOK", "hComponent, sTop, sMiddle, sBottom", "", false, "Sets the top, middle and bottom images of the list's scroll bar track (Resources/Textures/NAME.png, …; \"\" removes one); true when at least one was set or removed.") \
    FUNCTION(Public, "setListScrollBarForegroundImages", AIScriptAPI_HUDLists::SetListScrollBarForegroundImages, "bOK", "hComponent, sTop, sMiddle, sBottom", "", false, "Sets the top, middle and bottom images of the list's scroll bar thumb (\"\" removes one); true when at least one was set or removed.") \
    FUNCTION(Public, "setListScrollBarArrowImages", AIScriptAPI_HUDLists::SetListScrollBarArrowImages, "bOK", "hComponent, sTop, sBottom", "", false, "Sets the images of the list's up and down scroll arrows (\"\" removes one); true when at least one was set or removed.") \
    FUNCTION(Public, "setSliderType", AIScriptAPI_HUDMedia::SetSliderType, "", "hComponent, kType", "", false, "Sets the direction a slider runs in: a hud.kSliderType constant (left to right, the default, right to left, bottom to top, top to bottom). Other kinds are left as they are.") \
    FUNCTION(Public, "getSliderType", AIScriptAPI_HUDMedia::GetSliderType, "kType", "hComponent", "", false, "The hud.kSliderType direction of a slider; 0 for another kind of component.") \
    FUNCTION(Public, "setSliderRange", AIScriptAPI_HUDMedia::SetSliderRange, "", "hComponent, nRangeMin, nRangeMax", "", false, "Sets the values of a slider's two ends, whole numbers from -32768 to 32767 (default 0 and 255); the current value is not moved into the new range.") \
    FUNCTION(Public, "getSliderRange", AIScriptAPI_HUDMedia::GetSliderRange, "nRangeMin, nRangeMax", "hComponent", "", false, "The values of a slider's two ends; nil, nil for another kind of component.") \
    FUNCTION(Public, "setSliderValue", AIScriptAPI_HUDMedia::SetSliderValue, "", "hComponent, nValue", "", false, "Moves a slider to nValue, a whole number limited to its range; runs no action.") \
    FUNCTION(Public, "getSliderValue", AIScriptAPI_HUDMedia::GetSliderValue, "nValue", "hComponent", "", false, "A slider's value (set by the user's drag or setSliderValue); 0 for another kind of component.") \
    FUNCTION(Public, "setSliderThumbImage", AIScriptAPI_HUDMedia::SetSliderThumbImage, "bOK", "hComponent, sImageName", "", false, "Sets the image of a slider's thumb (Resources/Textures/NAME.png, …); \"\" removes it (true); false when not found or for another kind of component.") \
    FUNCTION(Public, "setSliderOnChangedAction", AIScriptAPI_HUDMedia::SetSliderOnChangedAction, "", "hComponent, hAction", "", false, "Sets the HUD action run when the user drags a slider to a new value; nil removes it.")

// The hud package (first rows: tree, common component properties, sounds, actions and timers).
// Departures from the native mirror: getComponentUser and isComponentEqualTo have no native;
// isActionRunning and isActionPaused give no result at all without a local user, natively too.
#define CORVANE_SCRIPT_PACKAGE_HUD(FUNCTION, CONSTANT) \
    FUNCTION(Public, "newTemplateInstance", AIScriptAPI_HUD::NewTemplateInstance, "bOK", "hUser, sTemplate, sPrefix", "", false, "Makes the user's components, actions and timers of a HUD template, their tags prefixed with sPrefix; false when the template is not found.") \
    FUNCTION(Public, "destroyTemplateInstance", AIScriptAPI_HUD::DestroyTemplateInstance, "", "hUser, sPrefix", "", false, "Destroys what newTemplateInstance made under that prefix.") \
    FUNCTION(Public, "newComponent", AIScriptAPI_HUD::NewComponent, "hComponent", "hUser, kType, sOptionalTag", "", false, "Makes a HUD component of a kind (hud.kComponentType…) for the user, with an optional tag that getComponent finds it by; nil when it cannot be made or the user has too many.") \
    FUNCTION(Public, "newAction", AIScriptAPI_HUD::NewAction, "hAction", "hUser, sOptionalTag", "", false, "Makes an empty HUD action for the user, with an optional tag that callAction names; nil when it cannot be made.") \
    FUNCTION(Public, "newTimer", AIScriptAPI_HUD::NewTimer, "hTimer", "hUser, sOptionalTag", "", false, "Makes a HUD timer for the user, with an optional tag; nil when it cannot be made.") \
    FUNCTION(Public, "destroyComponent", AIScriptAPI_HUD::DestroyComponent, "", "hComponent", "", false, "Destroys a HUD component and the components it contains.") \
    FUNCTION(Public, "destroyAction", AIScriptAPI_HUD::DestroyAction, "", "hAction", "", false, "Destroys a HUD action.") \
    FUNCTION(Public, "destroyTimer", AIScriptAPI_HUD::DestroyTimer, "", "hTimer", "", false, "Destroys a HUD timer.") \
    FUNCTION(Public, "getComponentCount", AIScriptAPI_HUD::GetComponentCount, "nCount", "hUser", "", false, "The number of the user's HUD components; 0 for an invalid handle.") \
    FUNCTION(Public, "getActionCount", AIScriptAPI_HUD::GetActionCount, "nCount", "hUser", "", false, "The number of the user's HUD actions; 0 for an invalid handle.") \
    FUNCTION(Public, "getTimerCount", AIScriptAPI_HUD::GetTimerCount, "nCount", "hUser", "", false, "The number of the user's HUD timers; 0 for an invalid handle.") \
    FUNCTION(Public, "getComponentAt", AIScriptAPI_HUD::GetComponentAt, "hComponent", "hUser, nIndex", "", false, "The user's HUD component at an index (0 to the count - 1); nil past the last.") \
    FUNCTION(Public, "getActionAt", AIScriptAPI_HUD::GetActionAt, "hAction", "hUser, nIndex", "", false, "The user's HUD action at an index (0 to the count - 1); nil past the last.") \
    FUNCTION(Public, "getTimerAt", AIScriptAPI_HUD::GetTimerAt, "hTimer", "hUser, nIndex", "", false, "The user's HUD timer at an index (0 to the count - 1); nil past the last.") \
    FUNCTION(Public, "setDefaultFont", AIScriptAPI_HUD::SetDefaultFont, "bOK", "hUser, sFont", "", false, "Draws every HUD text of the user that has no font of its own with the pack's font NAME (Resources/Fonts/NAME.fnt, made by demo_font_builder); false, the default unchanged, when no font of that name is found.") \
    FUNCTION(Public, "getDefaultFontName", AIScriptAPI_HUD::GetDefaultFontName, "sFont", "hUser", "", false, "The name of the user's default HUD font; \"\" when it has none.") \
    FUNCTION(Public, "setDefaultTextShadowColor", AIScriptAPI_HUD::SetDefaultTextShadowColor, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour of the shadow under the user's HUD texts (red, green, blue 0 to 255 where 128 is full intensity; opacity 0 to 255, 0 for no shadow).") \
    FUNCTION(Public, "getDefaultTextShadowColor", AIScriptAPI_HUD::GetDefaultTextShadowColor, "nRed, nGreen, nBlue, nAlpha", "hUser", "", false, "The colour of the shadow under the user's HUD texts: red, green, blue and opacity, 0 to 255.") \
    FUNCTION(Public, "getComponent", AIScriptAPI_HUD::GetComponent, "hComponent", "hUser, sTag", "", false, "The user's HUD component with that tag; nil when there is none.") \
    FUNCTION(Public, "getAction", AIScriptAPI_HUD::GetAction, "hAction", "hUser, sTag", "", false, "The user's HUD action with that tag; nil when there is none.") \
    FUNCTION(Public, "getTimer", AIScriptAPI_HUD::GetTimer, "hTimer", "hUser, sTag", "", false, "The user's HUD timer with that tag; nil when there is none.") \
    FUNCTION(Public, "setFocus", AIScriptAPI_HUD::SetFocus, "bOK", "hComponent", "", false, "Gives a component (an edit box) the keyboard; false when it cannot take it.") \
    FUNCTION(Public, "killFocus", AIScriptAPI_HUD::KillFocus, "bOK", "hUser", "", false, "Takes the keyboard from the user's focused component; false when none had it.") \
    FUNCTION(Public, "setSoundBank", AIScriptAPI_HUD::SetSoundBank, "bOK", "hUser, sSoundBank", "", false, "Sets the sound bank the user's HUD plays sounds from (Resources/SoundBanks/NAME.snb); false, unchanged, when it is not found.") \
    FUNCTION(Public, "getSoundBankName", AIScriptAPI_HUD::GetSoundBankName, "sSoundBank", "hUser", "", false, "The name of the user's HUD sound bank; \"\" when it has none.") \
    FUNCTION(Public, "playSound", AIScriptAPI_HUD::PlaySound, "", "hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0", "", false, "Plays the sound at nSoundIndex (from 0) of the user's HUD sound bank at nVolume, 0 to 255 (full; clamped), looping when bLoop is true, fading in over nFadeTime milliseconds.") \
    FUNCTION(Public, "pauseSound", AIScriptAPI_HUD::PauseSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", false, "Pauses a sound of the user's HUD sound bank, fading out over nFadeTime milliseconds.") \
    FUNCTION(Public, "resumeSound", AIScriptAPI_HUD::ResumeSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", false, "Resumes a paused sound of the user's HUD sound bank, fading in over nFadeTime milliseconds.") \
    FUNCTION(Public, "stopSound", AIScriptAPI_HUD::StopSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", false, "Stops a sound of the user's HUD sound bank, fading out over nFadeTime milliseconds.") \
    FUNCTION(Public, "stopAllSounds", AIScriptAPI_HUD::StopAllSounds, "", "hUser, nFadeTime = 0", "", false, "Stops every sound of the user's HUD, fading out over nFadeTime milliseconds.") \
    FUNCTION(Public, "setSoundVolume", AIScriptAPI_HUD::SetSoundVolume, "", "hUser, nSoundIndex, nVolume, nFadeTime = 0", "", false, "Sets the volume of a sound of the user's HUD to nVolume, 0 to 255 (full; clamped), at once (nFadeTime is not used).") \
    FUNCTION(Public, "getSoundPlaybackProgress", AIScriptAPI_HUD::GetSoundPlaybackProgress, "nProgress", "hUser, nSoundIndex", "", false, "How far a sound of the user's HUD sound bank has played, 0 (start) to 255 (end); 0 when it is not playing or for an invalid handle.") \
    FUNCTION(Public, "isSoundPlaying", AIScriptAPI_HUD::IsSoundPlaying, "bPlaying", "hUser, nSoundIndex", "", false, "Whether a sound of the user's HUD sound bank plays; false for an invalid handle.") \
    FUNCTION(Public, "isSoundPaused", AIScriptAPI_HUD::IsSoundPaused, "bPaused", "hUser, nSoundIndex", "", false, "Whether a sound of the user's HUD sound bank is paused; false for an invalid handle.") \
    FUNCTION(Public, "getSoundName", AIScriptAPI_HUD::GetSoundName, "sName", "hUser, nSoundIndex", "", false, "The name of the sound at nSoundIndex of the user's HUD sound bank; \"\" when there is none.") \
    FUNCTION(Public, "setCursorVisible", AIScriptAPI_HUD::SetCursorVisible, "", "hUser, bVisible", "", false, "Shows or hides the mouse cursor.") \
    FUNCTION(Public, "setCursorPosition", AIScriptAPI_HUD::SetCursorPosition, "", "hUser, nPosX, nPosY", "", false, "Moves the mouse cursor, in percent of the screen (0, 0 bottom left; 100, 100 top right).") \
    FUNCTION(Public, "getCursorPosition", AIScriptAPI_HUD::GetCursorPosition, "nPosX, nPosY", "hUser", "", false, "Where the mouse cursor is, in percent of the screen (0, 0 bottom left); 50, 50 for an invalid handle.") \
    FUNCTION(Public, "forceCursorShape", AIScriptAPI_HUD::ForceCursorShape, "", "hUser, kCursorShape", "", false, "Shows the mouse cursor in a shape (hud.kCursorShape…) whatever lies under it; kCursorShapeNone lets components choose again.") \
    FUNCTION(Public, "getComponentType", AIScriptAPI_HUD::GetComponentType, "kType", "hComponent", "", false, "The kind of a component (hud.kComponentType…); nil for an invalid handle.") \
    FUNCTION(Public, "getComponentUser", AIScriptAPI_HUD::GetComponentUser, "hUser", "hComponent", "", false, "The user a component belongs to; nil for an invalid handle.") \
    FUNCTION(Public, "isComponentEqualTo", AIScriptAPI_HUD::IsComponentEqualTo, "bYes", "hComponent, hOtherComponent", "", false, "Whether two handles name the same component.") \
    FUNCTION(Public, "setComponentZOrder", AIScriptAPI_HUD::SetComponentZOrder, "", "hComponent, nZOrder", "", false, "Sets which of the components drawn in the same place is on top: the higher number (0 to 255).") \
    FUNCTION(Public, "getComponentZOrder", AIScriptAPI_HUD::GetComponentZOrder, "nZOrder", "hComponent", "", false, "The component's drawing order (0 to 255); nil for an invalid handle.") \
    FUNCTION(Public, "setComponentContainer", AIScriptAPI_HUD::SetComponentContainer, "bOK", "hComponent, hContainer", "", false, "Puts the component inside a container component (its position and size are then in percent of the container); nil as the container makes it a top component again; false when it cannot.") \
    FUNCTION(Public, "getComponentContainer", AIScriptAPI_HUD::GetComponentContainer, "hContainer", "hComponent", "", false, "The container the component lies in; nil for a top component.") \
    FUNCTION(Public, "setComponentOrigin", AIScriptAPI_HUD::SetComponentOrigin, "", "hComponent, kOrigin", "", false, "Sets which point of the component its position places (hud.kOrigin…; its centre by default).") \
    FUNCTION(Public, "getComponentOrigin", AIScriptAPI_HUD::GetComponentOrigin, "kOrigin", "hComponent", "", false, "Which point of the component its position places (hud.kOrigin…).") \
    FUNCTION(Public, "setComponentOffscreenOutput", AIScriptAPI_HUD::SetComponentOffscreenOutput, "bOK", "hComponent, sRenderMap", "", false, "Draws a top component (one not inside a container) and what it contains into the render map of that name instead of the screen; \"\" puts it back on the screen; false for a component inside a container or when nothing changes.") \
    FUNCTION(Public, "setComponentPosition", AIScriptAPI_HUD::SetComponentPosition, "", "hComponent, nPosX, nPosY", "", false, "Places the component at x, y in percent of the screen or of its container (0, 0 bottom left, 100, 100 top right); its centre lies there unless setComponentOrigin says another point.") \
    FUNCTION(Public, "getComponentPosition", AIScriptAPI_HUD::GetComponentPosition, "nPosX, nPosY", "hComponent", "", false, "Where the component is placed, in percent of the screen or its container (0, 0 bottom left).") \
    FUNCTION(Public, "setComponentSize", AIScriptAPI_HUD::SetComponentSize, "", "hComponent, nSizeX, nSizeY", "", false, "Sets the component's width and height in percent of the screen (or of its container).") \
    FUNCTION(Public, "getComponentSize", AIScriptAPI_HUD::GetComponentSize, "nSizeX, nSizeY", "hComponent", "", false, "The component's width and height in percent of the screen or its container; 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setComponentRotation", AIScriptAPI_HUD::SetComponentRotation, "", "hComponent, nAngle", "", false, "Turns the component about its centre, by an angle in degrees.") \
    FUNCTION(Public, "getComponentRotation", AIScriptAPI_HUD::GetComponentRotation, "nAngle", "hComponent", "", false, "The component's rotation in degrees; 0 for an invalid handle.") \
    FUNCTION(Public, "setComponentOpacity", AIScriptAPI_HUD::SetComponentOpacity, "", "hComponent, nOpacity", "", false, "Sets the component's opacity, from 0 (invisible) to 255 (opaque), applied to all it draws.") \
    FUNCTION(Public, "getComponentOpacity", AIScriptAPI_HUD::GetComponentOpacity, "nOpacity", "hComponent", "", false, "The component's opacity, 0 to 255; 0 for an invalid handle.") \
    FUNCTION(Public, "setComponentVisible", AIScriptAPI_HUD::SetComponentVisible, "", "hComponent, bVisible", "", false, "Shows or hides the component and what it contains.") \
    FUNCTION(Public, "setComponentActive", AIScriptAPI_HUD::SetComponentActive, "", "hComponent, bActive", "", false, "Whether the component answers the mouse and keyboard (an inactive one is still drawn).") \
    FUNCTION(Public, "setComponentBackgroundImage", AIScriptAPI_HUD::SetComponentBackgroundImage, "bOK", "hComponent, sImageName", "", false, "Fills the component with the pack's texture NAME (Resources/Textures/NAME.png, .jpg or .tga); \"\" removes the image; false, unchanged, when it is not found.") \
    FUNCTION(Public, "getComponentBackgroundImageName", AIScriptAPI_HUD::GetComponentBackgroundImageName, "sImageName", "hComponent", "", false, "The name of the component's background image; \"\" when it has none.") \
    FUNCTION(Public, "setComponentBackgroundColor", AIScriptAPI_HUD::SetComponentBackgroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour the component is filled with: red, green, blue from 0 to 255 where 128 is full intensity (255 shows as 128), and opacity from 0 to 255.") \
    FUNCTION(Public, "getComponentBackgroundColor", AIScriptAPI_HUD::GetComponentBackgroundColor, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false, "The component's fill colour: red, green, blue and opacity, 0 to 255 (128 is full intensity for a colour).") \
    FUNCTION(Public, "setComponentForegroundColor", AIScriptAPI_HUD::SetComponentForegroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour of the component's text, slider thumb or progress bar: red, green, blue from 0 to 255 where 128 is full intensity, and opacity from 0 to 255.") \
    FUNCTION(Public, "getComponentForegroundColor", AIScriptAPI_HUD::GetComponentForegroundColor, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false, "The component's foreground colour: red, green, blue and opacity, 0 to 255 (128 is full intensity for a colour).") \
    FUNCTION(Public, "setComponentBorderColor", AIScriptAPI_HUD::SetComponentBorderColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false, "Sets the colour of the component's border: red, green, blue from 0 to 255 where 128 is full intensity, and opacity from 0 to 255 (0 for no border).") \
    FUNCTION(Public, "getComponentBorderColor", AIScriptAPI_HUD::GetComponentBorderColor, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false, "The component's border colour: red, green, blue and opacity, 0 to 255.") \
    FUNCTION(Public, "setComponentFillMode", AIScriptAPI_HUD::SetComponentFillMode, "", "hComponent, kFillMode", "", false, "Sets how the background is filled: one colour or a gradient (hud.kFillMode…).") \
    FUNCTION(Public, "getComponentFillMode", AIScriptAPI_HUD::GetComponentFillMode, "kFillMode", "hComponent", "", false, "How the component's background is filled (hud.kFillMode…).") \
    FUNCTION(Public, "setComponentBlendMode", AIScriptAPI_HUD::SetComponentBlendMode, "", "hComponent, kBlendMode", "", false, "Sets how the component is blended with what lies under it (hud.kBlendMode…).") \
    FUNCTION(Public, "getComponentBlendMode", AIScriptAPI_HUD::GetComponentBlendMode, "kBlendMode", "hComponent", "", false, "How the component is blended with what lies under it (hud.kBlendMode…).") \
    FUNCTION(Public, "setComponentShapeType", AIScriptAPI_HUD::SetComponentShapeType, "", "hComponent, kShapeType", "", false, "Sets the component's shape: rectangle, rounded rectangle or ellipse (hud.kShapeType…).") \
    FUNCTION(Public, "getComponentShapeType", AIScriptAPI_HUD::GetComponentShapeType, "kShapeType", "hComponent", "", false, "The component's shape (hud.kShapeType…).") \
    FUNCTION(Public, "setComponentShapeRoundRectangleCornerRadius", AIScriptAPI_HUD::SetComponentShapeRoundRectangleCornerRadius, "", "hComponent, nRadius", "", false, "Sets the corner radius of a rounded-rectangle component, in whole percent of its size (0 to 100; more is 100).") \
    FUNCTION(Public, "getComponentShapeRoundRectangleCornerRadius", AIScriptAPI_HUD::GetComponentShapeRoundRectangleCornerRadius, "nRadius", "hComponent", "", false, "The corner radius of a rounded-rectangle component, in percent of its size.") \
    FUNCTION(Public, "setComponentShapeEllipseMinAngle", AIScriptAPI_HUD::SetComponentShapeEllipseMinAngle, "", "hComponent, nAngle", "", false, "Sets the angle in degrees where an ellipse component's drawn part starts (0 to draw it whole).") \
    FUNCTION(Public, "getComponentShapeEllipseMinAngle", AIScriptAPI_HUD::GetComponentShapeEllipseMinAngle, "nAngle", "hComponent", "", false, "The angle in degrees where an ellipse component's drawn part starts; 0 for an invalid handle.") \
    FUNCTION(Public, "setComponentShapeEllipseMaxAngle", AIScriptAPI_HUD::SetComponentShapeEllipseMaxAngle, "", "hComponent, nAngle", "", false, "Sets the angle in degrees where an ellipse component's drawn part ends (360 to draw it whole).") \
    FUNCTION(Public, "getComponentShapeEllipseMaxAngle", AIScriptAPI_HUD::GetComponentShapeEllipseMaxAngle, "nAngle", "hComponent", "", false, "The angle in degrees where an ellipse component's drawn part ends; 360 for an invalid handle.") \
    FUNCTION(Public, "setComponentOpacityWaveModifier", AIScriptAPI_HUD::SetComponentOpacityWaveModifier, "", "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", "", false, "Makes the component's opacity vary over time along a wave (hud.kWaveType…) of base, amplitude, phase and frequency (in hertz).") \
    FUNCTION(Public, "setComponentAspectInvariant", AIScriptAPI_HUD::SetComponentAspectInvariant, "", "hComponent, bInvariant", "", false, "Whether the component keeps its shape on screens of other proportions (its width follows its height).") \
    FUNCTION(Public, "isComponentAspectInvariant", AIScriptAPI_HUD::IsComponentAspectInvariant, "bInvariant", "hComponent", "", false, "Whether the component keeps its shape on screens of other proportions.") \
    FUNCTION(Public, "setComponentIgnoredByMouse", AIScriptAPI_HUD::SetComponentIgnoredByMouse, "", "hComponent, bIgnored", "", false, "Whether the mouse goes through the component to what lies under it.") \
    FUNCTION(Public, "isComponentIgnoredByMouse", AIScriptAPI_HUD::IsComponentIgnoredByMouse, "bIgnored", "hComponent", "", false, "Whether the mouse goes through the component.") \
    FUNCTION(Public, "setComponentAdjustedToNearestPixels", AIScriptAPI_HUD::SetComponentAdjustedToNearestPixels, "", "hComponent, bAdjusted", "", false, "Whether the component's edges are moved to whole pixels, for sharp images.") \
    FUNCTION(Public, "addComponentEventHandler", AIScriptAPI_HUD::AddComponentEventHandler, "", "hComponent, kEventType, hAction", "", false, "Runs a HUD action when an event (hud.kEventType…: the mouse enters, leaves, presses, …) happens on the component.") \
    FUNCTION(Public, "removeComponentEventHandler", AIScriptAPI_HUD::RemoveComponentEventHandler, "", "hComponent, kEventType", "", false, "Stops running an action on that event of the component.") \
    FUNCTION(Public, "getComponentScreenSpaceCenter", AIScriptAPI_HUD::GetComponentScreenSpaceCenter, "x, y", "hComponent", "", false, "Where the component's centre is on the screen, in percent (0, 0 bottom left; 100, 100 top right), turned and placed as drawn; nil, nil for an invalid handle.") \
    FUNCTION(Public, "getComponentScreenSpaceBottomLeftCorner", AIScriptAPI_HUD::GetComponentScreenSpaceBottomLeftCorner, "x, y", "hComponent", "", false, "Where the component's bottom left corner is on the screen, in percent (0, 0 bottom left; 100, 100 top right), turned and placed as drawn; nil, nil for an invalid handle.") \
    FUNCTION(Public, "getComponentScreenSpaceTopLeftCorner", AIScriptAPI_HUD::GetComponentScreenSpaceTopLeftCorner, "x, y", "hComponent", "", false, "Where the component's top left corner is on the screen, in percent (0, 0 bottom left; 100, 100 top right), turned and placed as drawn; nil, nil for an invalid handle.") \
    FUNCTION(Public, "getComponentScreenSpaceBottomRightCorner", AIScriptAPI_HUD::GetComponentScreenSpaceBottomRightCorner, "x, y", "hComponent", "", false, "Where the component's bottom right corner is on the screen, in percent (0, 0 bottom left; 100, 100 top right), turned and placed as drawn; nil, nil for an invalid handle.") \
    FUNCTION(Public, "getComponentScreenSpaceTopRightCorner", AIScriptAPI_HUD::GetComponentScreenSpaceTopRightCorner, "x, y", "hComponent", "", false, "Where the component's top right corner is on the screen, in percent (0, 0 bottom left; 100, 100 top right), turned and placed as drawn; nil, nil for an invalid handle.") \
    FUNCTION(Public, "matchComponentScreenSpaceCenter", AIScriptAPI_HUD::MatchComponentScreenSpaceCenter, "", "hComponent, hOtherComponent", "", false, "Moves the component so that its centre lies on the other component's centre.") \
    FUNCTION(Public, "matchComponentScreenSpaceBottomLeftCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceBottomLeftCorner, "", "hComponent, hOtherComponent", "", false, "Moves the component so that its bottom left corner lies on the other's.") \
    FUNCTION(Public, "matchComponentScreenSpaceTopLeftCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceTopLeftCorner, "", "hComponent, hOtherComponent", "", false, "Moves the component so that its top left corner lies on the other's.") \
    FUNCTION(Public, "matchComponentScreenSpaceBottomRightCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceBottomRightCorner, "", "hComponent, hOtherComponent", "", false, "Moves the component so that its bottom right corner lies on the other's.") \
    FUNCTION(Public, "matchComponentScreenSpaceTopRightCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceTopRightCorner, "", "hComponent, hOtherComponent", "", false, "Moves the component so that its top right corner lies on the other's.") \
    FUNCTION(Public, "setComponentBackgroundImageUVOffset", AIScriptAPI_HUD::SetComponentBackgroundImageUVOffset, "", "hComponent, nOffsetU, nOffsetV", "", false, "Shifts the component's background image by nOffsetU, nOffsetV, in fractions of the image (default 0, 0).") \
    FUNCTION(Public, "getComponentBackgroundImageUVOffset", AIScriptAPI_HUD::GetComponentBackgroundImageUVOffset, "nOffsetU, nOffsetV", "hComponent", "", false, "The shift of the component's background image, U then V, in fractions of the image; 1, 1 for an invalid handle.") \
    FUNCTION(Public, "setComponentBackgroundImageUVScale", AIScriptAPI_HUD::SetComponentBackgroundImageUVScale, "", "hComponent, nScaleU, nScaleV", "", false, "Scales the component's background image coordinates (1, 1 = the image once, the default; 2 repeats it twice with kAddressingModeRepeat).") \
    FUNCTION(Public, "getComponentBackgroundImageUVScale", AIScriptAPI_HUD::GetComponentBackgroundImageUVScale, "nScaleU, nScaleV", "hComponent", "", false, "The scale of the component's background image coordinates, U then V; 1, 1 for an invalid handle.") \
    FUNCTION(Public, "setComponentBackgroundImageAddressingMode", AIScriptAPI_HUD::SetComponentBackgroundImageAddressingMode, "", "hComponent, kAddressingModeU, kAddressingModeV", "", false, "Sets whether the background image repeats or is clamped at its edges along U and along V: hud.kAddressingModeRepeat or kAddressingModeClamp (the default) each.") \
    FUNCTION(Public, "getComponentBackgroundImageAddressingMode", AIScriptAPI_HUD::GetComponentBackgroundImageAddressingMode, "kAddressingModeU, kAddressingModeV", "hComponent", "", false, "The hud.kAddressingMode of the background image along U and along V; 1, 1 (clamp) for an invalid handle.") \
    FUNCTION(Public, "setComponentBackgroundImageFilteringMode", AIScriptAPI_HUD::SetComponentBackgroundImageFilteringMode, "", "hComponent, kFilteringMode", "", false, "Sets how the background image is smoothed when scaled: hud.kFilteringModeBilinearNoMipmaps (the default) or kFilteringModeNearestNoMipmaps (sharp pixels).") \
    FUNCTION(Public, "getComponentBackgroundImageFilteringMode", AIScriptAPI_HUD::GetComponentBackgroundImageFilteringMode, "kFilteringMode", "hComponent", "", false, "The hud.kFilteringMode of the component's background image; 4 (bilinear) for an invalid handle.") \
    FUNCTION(Public, "isComponentVisible", AIScriptAPI_HUD::IsComponentVisible, "bVisible", "hComponent", "", false, "Whether the component is shown; false for an invalid handle.") \
    FUNCTION(Public, "isComponentActive", AIScriptAPI_HUD::IsComponentActive, "bActive", "hComponent", "", false, "Whether the component answers the mouse and keyboard; false for an invalid handle.") \
    FUNCTION(Public, "getComponentTag", AIScriptAPI_HUD::GetComponentTag, "sTag", "hComponent", "", false, "The tag a component was made with; nil for an untagged component.") \
    FUNCTION(Public, "getActionTag", AIScriptAPI_HUD::GetActionTag, "sTag", "hAction", "", false, "The tag an action was made with; nil for an untagged action.") \
    FUNCTION(Public, "getTimerTag", AIScriptAPI_HUD::GetTimerTag, "sTag", "hTimer", "", false, "The tag a timer was made with; nil for an untagged timer.") \
    FUNCTION(Public, "enableOffscreenOutput", AIScriptAPI_HUD::EnableOffscreenOutput, "bOK", "hUser, sRenderMap, bEnabled", "", false, "Turns drawing into the render map of that name (as named to setComponentOffscreenOutput) on or off for the user's HUD; false when no component draws into it.") \
    FUNCTION(Public, "getContainerChildCount", AIScriptAPI_HUD::GetContainerChildCount, "nCount", "hComponent", "", false, "The number of components inside a container; 0 for an invalid handle.") \
    FUNCTION(Public, "getContainerChildAt", AIScriptAPI_HUD::GetContainerChildAt, "hComponent", "hComponent, nIndex", "", false, "The component at an index (from 0) inside a container; nil past the last.") \
    FUNCTION(Public, "setContainerClipChildren", AIScriptAPI_HUD::SetContainerClipChildren, "", "hComponent, bClip", "", false, "Whether the parts of the components inside a container that lie outside it are cut off.") \
    FUNCTION(Public, "getContainerClipChildren", AIScriptAPI_HUD::GetContainerClipChildren, "bClip", "hComponent", "", false, "Whether a container cuts off what lies outside it.") \
    FUNCTION(Public, "beginActionCommand", AIScriptAPI_HUD::BeginActionCommand, "", "hAction, kCommandType", "", false, "Starts a new command (hud.kCommandType…) at the end of a HUD action; its arguments follow with pushActionCommandArgument, then endActionCommand.") \
    FUNCTION(Public, "pushActionCommandArgument", AIScriptAPI_HUD::PushActionCommandArgument, "", "hAction, vArgument", "", false, "Gives the command being built its next argument: a number, string, boolean or handle.") \
    FUNCTION(Public, "pushActionCommandRuntimeArgument", AIScriptAPI_HUD::PushActionCommandRuntimeArgument, "", "hAction, kRuntimeArgument", "", false, "Gives the command being built an argument taken when it runs (hud.kRuntimeValue…: the current user, a call argument, …).") \
    FUNCTION(Public, "endActionCommand", AIScriptAPI_HUD::EndActionCommand, "", "hAction", "", false, "Ends the command being built of a HUD action.") \
    FUNCTION(Public, "setTimerOnTickAction", AIScriptAPI_HUD::SetTimerOnTickAction, "", "hTimer, hAction", "", false, "Sets the action a HUD timer calls each time its interval has passed.") \
    FUNCTION(Public, "setTimerTickTime", AIScriptAPI_HUD::SetTimerTickTime, "", "hTimer, nTime", "", false, "Sets a HUD timer's interval in seconds.") \
    FUNCTION(Public, "startTimer", AIScriptAPI_HUD::StartTimer, "", "hTimer", "", false, "Starts a HUD timer (from zero unless it was paused).") \
    FUNCTION(Public, "stopTimer", AIScriptAPI_HUD::StopTimer, "", "hTimer", "", false, "Stops a HUD timer.") \
    FUNCTION(Public, "callAction", AIScriptAPI_HUD::CallAction, "bOK", "hUser, sActionTag, ...", "", false, "Runs the user's HUD action with that tag, with up to four arguments its commands can take; false, with a log line, when there is no such action.") \
    FUNCTION(Public, "stopAction", AIScriptAPI_HUD::StopAction, "", "hUser, sActionTag", "", false, "Stops the user's running HUD action with that tag.") \
    FUNCTION(Public, "pauseAction", AIScriptAPI_HUD::PauseAction, "", "hUser, sActionTag", "", false, "Pauses the user's running HUD action with that tag.") \
    FUNCTION(Public, "resumeAction", AIScriptAPI_HUD::ResumeAction, "", "hUser, sActionTag", "", false, "Resumes the user's paused HUD action with that tag.") \
    FUNCTION(Public, "finishAction", AIScriptAPI_HUD::FinishAction, "", "hUser, sActionTag", "", false, "Runs the rest of the user's HUD action with that tag at once.") \
    FUNCTION(Public, "isActionRunning", AIScriptAPI_HUD::IsActionRunning, "bRunning", "hUser, sActionTag", "", false, "Whether the user's HUD action with that tag runs; false when there is none.") \
    FUNCTION(Public, "isActionPaused", AIScriptAPI_HUD::IsActionPaused, "bPaused", "hUser, sActionTag", "", false, "Whether the user's HUD action with that tag is paused; false when there is none.") \
    FUNCTION(Public, "stopAllActions", AIScriptAPI_HUD::StopAllActions, "", "hUser", "", false, "Stops every running HUD action of the user.") \
    FUNCTION(Public, "pauseAllActions", AIScriptAPI_HUD::PauseAllActions, "", "hUser", "", false, "Pauses every running HUD action of the user.") \
    FUNCTION(Public, "resumeAllActions", AIScriptAPI_HUD::ResumeAllActions, "", "hUser", "", false, "Resumes every paused HUD action of the user.") \
    FUNCTION(Public, "finishAllActions", AIScriptAPI_HUD::FinishAllActions, "", "hUser", "", false, "Runs the rest of every running HUD action of the user at once.") \
    FUNCTION(Public, "getUnderCursorComponent", AIScriptAPI_HUD::GetUnderCursorComponent, "hComponent", "hUser", "", false, "The user's component under the mouse cursor; nil when there is none.") \
    FUNCTION(Public, "getUnderCursorListItem", AIScriptAPI_HUD::GetUnderCursorListItem, "nIndex", "hUser", "", false, "The index (from 0) of the list item under the mouse cursor; nil when the cursor is not over a list's item.") \
    FUNCTION(Public, "getFocusedComponent", AIScriptAPI_HUD::GetFocusedComponent, "hComponent", "hUser", "", false, "The user's component that has the keyboard; nil when there is none.") \
    FUNCTION(Public, "enterModalMode", AIScriptAPI_HUD::EnterModalMode, "bOK", "hComponent", "", false, "Lets only this component and what it contains answer the mouse and keyboard, until leaveModalMode; false when it cannot.") \
    FUNCTION(Public, "leaveModalMode", AIScriptAPI_HUD::LeaveModalMode, "", "hComponent", "", false, "Lets every component answer the mouse and keyboard again.") \
    FUNCTION(Public, "getComponentAtPoint", AIScriptAPI_HUD::GetComponentAtPoint, "hComponent", "hUser, nPointX, nPointY", "", false, "The user's top component at a point given in percent of the screen; nil when there is none.") \
    FUNCTION(Hidden, "setInitialAction", AIScriptAPI_HUD::SetInitialAction, "", "hUser, hAction", "", true, "") \
    FUNCTION(Hidden, "setLabelIcon", AIScriptAPI_HUD::SetLabelIcon, "bOK", "hComponent, sIconName", "", true, "") \
    FUNCTION(Hidden, "setMovieOnStopAction", AIScriptAPI_HUD::SetMovieOnStopAction, "", "hComponent, hAction", "", true, "") \
    FUNCTION(Hidden, "getListItemChildAt", AIScriptAPI_HUD::GetListItemChildAt, "hChild", "hComponent, nItem, nColumn", "", true, "") \
    FUNCTION(Hidden, "setListIconsHeight", AIScriptAPI_HUD::SetListIconsHeight, "", "hComponent, nHeight", "", true, "") \
    FUNCTION(Hidden, "removeListColumnAt", AIScriptAPI_HUD::RemoveListColumnAt, "", "hComponent, nColumn", "", true, "") \
    FUNCTION(Deprecated, "checkValidity", AIScriptAPI_HUD::CheckValidity, "bOK", "hUser", "", true, "") \
    FUNCTION(Deprecated, "setDefaultOnClickAction", AIScriptAPI_HUD::SetDefaultOnClickAction, "", "", "Deprecated", true, "") \
    FUNCTION(Deprecated, "setDefaultOnClickedAction", AIScriptAPI_HUD::SetDefaultOnClickedAction, "", "", "Deprecated", true, "") \
    FUNCTION(Deprecated, "setDefaultOnKeyUpAction", AIScriptAPI_HUD::DoNothing, "", "", "Deprecated", true, "") \
    FUNCTION(Deprecated, "setDefaultOnKeyDownAction", AIScriptAPI_HUD::DoNothing, "", "", "Deprecated", true, "") \
    FUNCTION(Deprecated, "setDefaultHilightedBackgroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultHilightedForegroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultHilightedBorderColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultFocusedBackgroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultFocusedForegroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultFocusedBorderColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultClickedBackgroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultClickedForegroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setDefaultClickedBorderColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true, "") \
    FUNCTION(Deprecated, "setComponentPositionUnits", AIScriptAPI_HUD::DoNothing, "", "", "Not already available", true, "") \
    FUNCTION(Deprecated, "setComponentSizeUnits", AIScriptAPI_HUD::DoNothing, "", "", "Not already available", true, "") \
    CONSTANT(Public, "kComponentTypeContainer", 1, 1.0f, nullptr, false, "Kinds of HUD component, for newComponent") \
    CONSTANT(Public, "kComponentTypeButton", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeList", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeLabel", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypePicture", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeEdit", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeMovie", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeProgress", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeSlider", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeRenderMap", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypePixelMap", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kComponentTypeCheck", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kAddressingModeClamp", 1, 1.0f, nullptr, false, "Texture addressing of a component's background image: clamp or repeat") \
    CONSTANT(Public, "kAddressingModeRepeat", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kFilteringModeNearestNoMipmaps", 1, 3.0f, nullptr, false, "Texture filtering of a component's image") \
    CONSTANT(Public, "kFilteringModeBilinearNoMipmaps", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kEventTypeMouseEnter", 1, 5.0f, nullptr, false, "HUD events that start an action") \
    CONSTANT(Public, "kEventTypeMouseLeave", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kEventTypeGainFocus", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kEventTypeLooseFocus", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCallAction", 1, 2.0f, nullptr, false, "Commands of a HUD action, for beginActionCommand") \
    CONSTANT(Public, "kCommandTypeSetVisible", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetActive", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetFocus", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetPosition", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetSize", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetOpacity", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolatePosition", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateSize", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateOpacity", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSleep", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetCursorVisible", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeStartTimer", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypePauseTimer", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeStopTimer", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetCursorPosition", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypePlayMovie", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypePauseMovie", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeStopMovie", 1, 21.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateProgressValue", 1, 22.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSendEventToUser", 1, 23.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeStopAction", 1, 24.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypePlaySound", 1, 25.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetBackgroundColor", 1, 26.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetForegroundColor", 1, 27.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetBorderColor", 1, 28.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetLabelText", 1, 29.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetBackgroundImage", 1, 30.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateBackgroundColor", 1, 31.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateForegroundColor", 1, 32.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateBorderColor", 1, 33.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetButtonText", 1, 34.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetEditText", 1, 35.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeEnterModalMode", 1, 36.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeLeaveModalMode", 1, 37.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetCheckText", 1, 38.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetCheckState", 1, 39.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceCenter", 1, 40.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceBottomLeftCorner", 1, 41.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceTopLeftCorner", 1, 42.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceBottomRightCorner", 1, 43.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceTopRightCorner", 1, 44.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateWidth", 1, 45.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateHeight", 1, 46.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetWidth", 1, 47.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetHeight", 1, 48.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceWidth", 1, 49.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceHeight", 1, 50.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCopyEditTextToRegister", 1, 51.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCopyTagToRegister", 1, 52.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCopyCheckStateToRegister", 1, 53.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCopyListItemTextToRegister", 1, 54.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCopyListLastSelectedItemToRegister", 1, 55.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCopyProgressValueToRegister", 1, 56.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeCopySliderValueToRegister", 1, 57.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetRotation", 1, 58.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateRotation", 1, 59.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetBackgroundImageUVOffset", 1, 60.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeSetBackgroundImageUVScale", 1, 61.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeStopSound", 1, 62.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypePauseSound", 1, 63.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeResumeSound", 1, 64.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypePlaySoundLoop", 1, 65.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeRotate", 1, 66.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeRestart", 1, 67.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeFinishAction", 1, 68.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateBackgroundImageUVOffset", 1, 69.0f, nullptr, false, "") \
    CONSTANT(Public, "kCommandTypeInterpolateBackgroundImageUVScale", 1, 70.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeLinear", 1, 1.0f, nullptr, false, "Interpolation curves of HUD action commands that move or fade a component") \
    CONSTANT(Public, "kInterpolatorTypePower2", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypePower3", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypePower4", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeRoot2", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeRoot3", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeRoot4", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeSpring1", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeSpring2", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeSpring3", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeSpring4", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeSpring5", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kInterpolatorTypeSpring6", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueCurrentUserMainCamera", 1, 6.0f, nullptr, false, "Values a HUD action command takes when it runs, for pushActionCommandRuntimeArgument") \
    CONSTANT(Public, "kRuntimeValueCallArgument0", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueCallArgument1", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueCallArgument2", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueCallArgument3", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueCurrentUser", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueRegister0", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueRegister1", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueRegister2", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kRuntimeValueRegister3", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kFillModeSolid", 1, 0.0f, nullptr, false, "Fill modes of a component's background") \
    CONSTANT(Public, "kBlendModeDefault", 1, 0.0f, nullptr, false, "Blend modes of a component with what lies under it") \
    CONSTANT(Public, "kBlendModeModulate", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kBlendModeAdd", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kShapeTypeRectangle", 1, 0.0f, nullptr, false, "Shapes of a component, for setComponentShapeType") \
    CONSTANT(Public, "kShapeTypeRoundRectangle", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kShapeTypeEllipsoid", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyUp", 1, 0.0f, nullptr, false, "Keys a HUD action or edit box reacts to") \
    CONSTANT(Public, "kKeyDown", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyRight", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyLeft", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kAlignCenter", 1, 0.0f, nullptr, false, "Text alignment in a component, horizontal then vertical") \
    CONSTANT(Public, "kAlignLeft", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kAlignRight", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kAlignJustify", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kAlignTop", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kCaseVariable", 1, 0.0f, nullptr, false, "Letter spacing of a text: each letter its own width or all the same width, for the set…TextCase functions") \
    CONSTANT(Public, "kCaseFixed", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kEncodingASCII", 1, 0.0f, nullptr, false, "Text encoding: ASCII or UTF-8, for the set…TextEncoding functions") \
    CONSTANT(Public, "kEncodingUTF8", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kDirectionLeftToRight", 1, 0.0f, nullptr, false, "Text direction, for the set…TextDirection functions") \
    CONSTANT(Public, "kDirectionRightToLeft", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginCenter", 1, 0.0f, nullptr, false, "Which point of a component its position places, for setComponentOrigin") \
    CONSTANT(Public, "kOriginLeft", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginRight", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginTop", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginBottom", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginTopLeft", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginTopRight", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginBottomLeft", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kOriginBottomRight", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kProgressTypeLeftToRight", 1, 0.0f, nullptr, false, "Directions in which a progress bar fills") \
    CONSTANT(Public, "kProgressTypeRightToLeft", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kProgressTypeBottomToTop", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kProgressTypeTopToBottom", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kSliderTypeLeftToRight", 1, 0.0f, nullptr, false, "Directions of a slider") \
    CONSTANT(Public, "kSliderTypeRightToLeft", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kSliderTypeBottomToTop", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kSliderTypeTopToBottom", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kWaveTypeConstant", 1, 0.0f, nullptr, false, "Wave forms of a HUD action command that varies a value") \
    CONSTANT(Public, "kWaveTypeSinus", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kWaveTypeTriangle", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kWaveTypeSquare", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kWaveTypeSawtooth", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kWaveTypeSawtoothInv", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kWaveTypeSinusNoise", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kCursorShapeNone", 1, 1.0f, nullptr, false, "Shapes of the mouse cursor") \
    CONSTANT(Public, "kCursorShapeDefault", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kCursorShapeHandPointing", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kCursorShapeWaiting", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kCursorShapeCross", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kCursorShapeIBeam", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Hidden, "kFillModeHorizontalGradient", 1, 1.0f, nullptr, true, "") \
    CONSTANT(Hidden, "kFillModeVerticalGradient", 1, 2.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeKeyUp", 1, 1.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeKeyDown", 1, 2.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeKeyRight", 1, 3.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeKeyLeft", 1, 4.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCommandTypeSetViewMode", 1, 1.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCommandTypeSendMetaEvent", 1, 3.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCommandTypeSendMetaEventToObject", 1, 3.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCommandTypeSendEventToObject", 1, 3.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCommandTypeSendMetaEventToUser", 1, 23.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedZoneObject", 1, 1.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedZoneID", 1, 2.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedScreenPointX", 1, 3.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedScreenPointY", 1, 4.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kRuntimeValueCurrentUserMainObject", 1, 5.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kRuntimeValueCurrentCursorScreenPointX", 1, 11.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kRuntimeValueCurrentCursorScreenPointY", 1, 12.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kUnitTypePercents", 1, 0.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kUnitTypePixels", 1, 1.0f, nullptr, true, "") \
    CORVANE_SCRIPT_PACKAGE_HUD_CONTROLS(FUNCTION, CONSTANT)

// The input package. Departures from the native mirror: bindEvent (deprecated) has none.
#define CORVANE_SCRIPT_PACKAGE_INPUT(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setJoypadVibrationsMagnitude", AIScriptAPI_Input::SetJoypadVibrationsMagnitude, "", "hUser, nJoypad, nMagnitude", "", false, "Sets the vibration of game controller nJoypad (from 0), from 0 (none) to 1 (clamped); nothing for a remote user or a controller that is not there.") \
    FUNCTION(Public, "getJoypadType", AIScriptAPI_Input::GetJoypadType, "kType", "hUser, nJoypad", "", false, "The kind of a game controller (input.kJoypadType…); 0 when there is none.") \
    FUNCTION(Public, "isJoypadExtensionAttached", AIScriptAPI_Input::IsJoypadExtensionAttached, "bYes", "hUser, nJoypad", "", false, "Whether an extension is plugged into a game controller; false when there is none.") \
    FUNCTION(Public, "getJoypadBatteryLevel", AIScriptAPI_Input::GetJoypadBatteryLevel, "nLevel", "hUser, nJoypad", "", false, "A game controller's battery level, from 0 to 1; 0 when unknown.") \
    FUNCTION(Public, "enableJoypadMotionSensors", AIScriptAPI_Input::EnableJoypadMotionSensors, "", "hUser, nJoypad, bEnable", "", false, "Turns on or off the motion sensors (accelerometer) of game controller nJoypad (from 0), whose readings reach onJoypadMove; nothing for a remote user or a controller without them.") \
    FUNCTION(Public, "enableJoypadIRMotionSensors", AIScriptAPI_Input::EnableJoypadIRMotionSensors, "", "hUser, nJoypad, bEnable", "", false, "Turns on or off the infrared pointer of game controller nJoypad (from 0), whose readings reach onJoypadIRMove and onJoypadIRPointerMove; nothing for a controller without one.") \
    FUNCTION(Public, "enableMultiTouch", AIScriptAPI_Input::EnableMultiTouch, "bOK", "hUser, bEnable", "", false, "Turns multi-touch on or off for the user: when on, fingers raise onTouchSequenceBegin, onTouchSequenceChange and onTouchSequenceEnd instead of mouse handlers; false for an invalid handle.") \
    FUNCTION(Public, "enableVirtualMouse", AIScriptAPI_Input::EnableVirtualMouse, "bOK", "hUser, bEnable", "", false, "Turns on or off a mouse pointer that the game moves itself with setVirtualMousePosition.") \
    FUNCTION(Public, "setVirtualMousePosition", AIScriptAPI_Input::SetVirtualMousePosition, "", "hUser, x, y", "", false, "Moves the game's own mouse pointer to x, y, in the units the mouse handlers receive.") \
    FUNCTION(Public, "setVirtualMouseButtonDown", AIScriptAPI_Input::SetVirtualMouseButtonDown, "", "hUser, nButton, bDown", "", false, "Presses or releases a button of the game's own mouse pointer.") \
    FUNCTION(Public, "scanDevices", AIScriptAPI_Input::ScanDevices, "", "", "", false, "Looks for game controllers plugged in since the start.") \
    FUNCTION(Deprecated, "bindEvent", AIScriptAPI_Input::BindEvent, "", "hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel", "", true, "") \
    CONSTANT(Public, "kJoypadTypeNone", 1, 0.0f, nullptr, false, "Kinds of game controller, as getJoypadType gives them") \
    CONSTANT(Public, "kJoypadTypeStandard", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadTypeWiimote", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadTypePhone", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadTypePSP", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadTypePS3", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadTypeXbox360", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteA", 1, 0.0f, nullptr, false, "Buttons of game controllers, as the joypad button handlers receive them") \
    CONSTANT(Public, "kJoypadButtonWiimoteB", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteOne", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteTwo", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteMinus", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteHome", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimotePlus", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteUp", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteDown", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteLeft", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteRight", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteZ", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonWiimoteC", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPCross", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPCircle", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPTriangle", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPSquare", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPL", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPR", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPUp", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPDown", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPLeft", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPRight", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPSelect", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPSPStart", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Cross", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Circle", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Triangle", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Square", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3L1", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3R1", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Up", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Down", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Left", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Right", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Select", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3Start", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3L2", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3R2", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3L3", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonPS3R3", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360A", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360B", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360Y", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360X", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360LShoulder", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360RShoulder", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360Up", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360Down", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360Left", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360Right", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360Back", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360Start", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360LTrigger", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360RTrigger", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360LThumb", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kJoypadButtonXbox360RThumb", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyA", 1, 0.0f, nullptr, false, "Key codes of the keyboard, as onKeyboardKeyDown and onKeyboardKeyUp receive them") \
    CONSTANT(Public, "kKeyB", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyC", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyD", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyE", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyG", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyH", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyI", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyJ", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyK", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyL", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyM", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyN", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyO", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyP", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyQ", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyR", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyS", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyT", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyU", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyV", 1, 21.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyW", 1, 22.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyX", 1, 23.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyY", 1, 24.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyZ", 1, 25.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF1", 1, 44.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF2", 1, 45.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF3", 1, 46.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF4", 1, 47.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF5", 1, 48.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF6", 1, 49.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF7", 1, 50.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF8", 1, 51.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF9", 1, 52.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF10", 1, 53.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF11", 1, 54.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyF12", 1, 55.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey0", 1, 56.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey1", 1, 57.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey2", 1, 58.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey3", 1, 59.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey4", 1, 60.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey5", 1, 61.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey6", 1, 62.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey7", 1, 63.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey8", 1, 64.0f, nullptr, false, "") \
    CONSTANT(Public, "kKey9", 1, 65.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyUp", 1, 30.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyDown", 1, 31.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyRight", 1, 32.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyLeft", 1, 33.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeySpace", 1, 36.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyReturn", 1, 35.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyEscape", 1, 34.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyTab", 1, 43.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyLControl", 1, 26.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyRControl", 1, 27.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyLShift", 1, 28.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyRShift", 1, 29.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyLAlt", 1, 112.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyRAlt", 1, 113.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyPageUp", 1, 37.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyPageDown", 1, 38.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyHome", 1, 39.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyEnd", 1, 40.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyInsert", 1, 41.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyDelete", 1, 42.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyBackspace", 1, 76.0f, nullptr, false, "") \
    CONSTANT(Public, "kKeyMenu", 1, 115.0f, nullptr, false, "") \
    CONSTANT(Deprecated, "kJoypadTypeIPhone", 1, 3.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnMouseMove", 1, 0.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnMouseButtonDown", 1, 1.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnMouseButtonUp", 1, 2.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnKeyboardKeyDown", 1, 4.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnKeyboardKeyUp", 1, 5.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnJoypadStickMove", 1, 6.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnJoypadButtonDown", 1, 7.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kEventTypeOnJoypadButtonUp", 1, 8.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCurrentUserMainCamera", 1, 0.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCurrentUserMainObject", 1, 1.0f, nullptr, true, "") \
    CONSTANT(Deprecated, "kCurrentUser", 1, 255.0f, nullptr, true, "")

// The light package: an object's light attribute. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_LIGHT(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getType", AIScriptAPI_Light::GetType, "kType", "hObject", "", false, "The light's type, light.kTypePoint or light.kTypeDirectional; nil for an invalid handle or an object without a light.") \
    FUNCTION(Public, "isDynamic", AIScriptAPI_Light::IsDynamic, "bYes", "hObject", "", false, "True when the light is dynamic; false for an invalid handle or an object without a light.") \
    FUNCTION(Public, "setDynamic", AIScriptAPI_Light::SetDynamic, "", "hObject, bDynamic", "", false, "Makes the light dynamic or not; an invalid handle or an object without a light changes nothing.") \
    FUNCTION(Public, "isActive", AIScriptAPI_Light::IsActive, "bYes", "hObject", "", false, "True when the light is on; false for an invalid handle or an object without a light.") \
    FUNCTION(Public, "setActive", AIScriptAPI_Light::SetActive, "", "hObject, bActive", "", false, "Switches the light on or off; an invalid handle or an object without a light changes nothing.") \
    FUNCTION(Public, "setColor", AIScriptAPI_Light::SetColor, "", "hObject, nRed, nGreen, nBlue", "", false, "Sets the light's colour, each channel from 0 to 1 (values outside are clamped); an object without a light changes nothing.") \
    FUNCTION(Public, "getColor", AIScriptAPI_Light::GetColor, "r, g, b", "hObject", "", false, "The light's red, green and blue, each from 0 to 1; 0, 0, 0 for an invalid handle or an object without a light.") \
    FUNCTION(Public, "setClipMaskBit", AIScriptAPI_Light::SetClipMaskBit, "", "hObject, nBit, bValue", "", false, "Sets or clears bit nBit (0 to 15) of the light's clip mask; bits 16 to 31 change nothing and nBit wraps modulo 32.") \
    FUNCTION(Public, "getClipMaskBit", AIScriptAPI_Light::GetClipMaskBit, "bValue", "hObject, nBit", "", false, "Bit nBit (0 to 15, modulo 32) of the light's clip mask; false for bits 16 to 31 or an object without a light.") \
    FUNCTION(Public, "setDynamicShadowsViewSpaceClipRectangle", AIScriptAPI_Light::SetDynamicShadowsViewSpaceClipRectangle, "", "hObject, nMinX, nMinY, nMaxX, nMaxY", "", false, "Limits the light's dynamic shadows to a view-space rectangle (-1 to 1 on each axis covers the view); stored as given, unchecked.") \
    FUNCTION(Public, "getDynamicShadowsViewSpaceClipRectangle", AIScriptAPI_Light::GetDynamicShadowsViewSpaceClipRectangle, "nMinX, nMinY, nMaxX, nMaxY", "hObject", "", false, "The rectangle that limits the light's dynamic shadows, in view space; -1, -1, 1, 1 (the whole view) by default or without a light.") \
    CONSTANT(Public, "kTypePoint", 1, 1.0f, nullptr, false, "Light types (light.getType): a point light or a directional light.") \
    CONSTANT(Public, "kTypeDirectional", 1, 2.0f, nullptr, false, "")

// The math package: single-precision scalars, easing, random numbers, cubic curves, rays and
// vectors. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_MATH(FUNCTION, CONSTANT) \
    FUNCTION(Public, "clamp", AIScriptAPI_Math::Clamp, "nResult", "nNumber, nMin, nMax", "", false, "nNumber limited to the range nMin to nMax.") \
    FUNCTION(Public, "interpolate", AIScriptAPI_Math::Interpolate, "nResult", "nSrc, nDst, nFactor, kEase", "", false, "The value a fraction nFactor (0 to 1) of the way from nSrc to nDst, along the easing curve kEase (math.kEase…, kEaseNone for a straight line).") \
    FUNCTION(Public, "sin", AIScriptAPI_Math::Sin, "nResult", "nAngle", "", false, "The sine of an angle in degrees (math.sin ( 90 ) is 1).") \
    FUNCTION(Public, "cos", AIScriptAPI_Math::Cos, "nResult", "nAngle", "", false, "The cosine of an angle in degrees.") \
    FUNCTION(Public, "tan", AIScriptAPI_Math::Tan, "nResult", "nAngle", "", false, "The tangent of an angle in degrees.") \
    FUNCTION(Public, "asin", AIScriptAPI_Math::Asin, "nResult", "nValue", "", false, "The angle in degrees whose sine is nValue (-1 to 1; NaN outside).") \
    FUNCTION(Public, "acos", AIScriptAPI_Math::Acos, "nResult", "nValue", "", false, "The angle in degrees whose cosine is nValue (-1 to 1; NaN outside).") \
    FUNCTION(Public, "atan", AIScriptAPI_Math::Atan, "nResult", "nValue", "", false, "The angle in degrees whose tangent is nValue.") \
    FUNCTION(Public, "atan2", AIScriptAPI_Math::Atan2, "nResult", "nValue1, nValue2", "", false, "The angle in degrees of the point (x nValue2, y nValue1), from -180 to 180.") \
    FUNCTION(Public, "min", AIScriptAPI_Math::Min, "nResult", "nValue1, nValue2", "", false, "The smaller of two numbers.") \
    FUNCTION(Public, "max", AIScriptAPI_Math::Max, "nResult", "nValue1, nValue2", "", false, "The larger of two numbers.") \
    FUNCTION(Public, "sqrt", AIScriptAPI_Math::Sqrt, "nResult", "nValue", "", false, "The square root; NaN for a negative number.") \
    FUNCTION(Public, "resetRandomSeed", AIScriptAPI_Math::ResetRandomSeed, "", "nValue", "", false, "Restarts random's sequence from a seed (a whole number; 0 counts as 1), so that it repeats.") \
    FUNCTION(Public, "random", AIScriptAPI_Math::Random, "nValue", "nMin, nMax", "", false, "A random number from nMin to nMax; nMin when the two are equal.") \
    FUNCTION(Public, "gaussianRandom", AIScriptAPI_Math::GaussianRandom, "nValue", "nCenter, nRadius", "", false, "A random number from nCenter - nRadius to nCenter + nRadius, more often near nCenter.") \
    FUNCTION(Public, "pow", AIScriptAPI_Math::Pow, "nResult", "nValue, nPower", "", false, "nValue raised to the power nPower.") \
    FUNCTION(Public, "floor", AIScriptAPI_Math::Floor, "nResult", "nValue", "", false, "The largest whole number not above nValue.") \
    FUNCTION(Public, "trunc", AIScriptAPI_Math::Trunc, "nResult", "nValue, nDecimals", "", false, "nValue cut toward zero to nDecimals decimals (0 for a whole number).") \
    FUNCTION(Public, "roundToNearestInteger", AIScriptAPI_Math::RoundToNearestInteger, "nResult", "nValue", "", false, "The nearest whole number; a half goes down (2.5 gives 2, -2.5 gives -3).") \
    FUNCTION(Public, "roundToNearestPowerOfTwo", AIScriptAPI_Math::RoundToNearestPowerOfTwo, "nResult", "nValue", "", false, "The power of two nearest nValue (1, 2, 4, 8, …).") \
    FUNCTION(Public, "ceil", AIScriptAPI_Math::Ceil, "nResult", "nValue", "", false, "The smallest whole number not below nValue.") \
    FUNCTION(Public, "abs", AIScriptAPI_Math::Abs, "nResult", "nValue", "", false, "The number without its sign.") \
    FUNCTION(Public, "mod", AIScriptAPI_Math::Mod, "nResult", "nValue1, nValue2", "", false, "The remainder of nValue1 divided by nValue2, with the sign of nValue1; 0 when nValue2 is 0 (below 0.000001 in size).") \
    FUNCTION(Public, "log", AIScriptAPI_Math::Log, "nResult", "nValue", "", false, "The natural logarithm; minus infinity for 0 or less.") \
    FUNCTION(Public, "log10", AIScriptAPI_Math::Log10, "nResult", "nValue", "", false, "The decimal logarithm; minus infinity for 0 or less.") \
    FUNCTION(Public, "evaluateBSpline", AIScriptAPI_Math::EvaluateBSpline, "nResult", "nValue1, nValue2, nValue3, nValue4, nFactor", "", false, "The uniform cubic B-spline of four control values at nFactor (0 to 1).") \
    FUNCTION(Public, "evaluateBezier", AIScriptAPI_Math::EvaluateBezier, "nResult", "nValue1, nValue2, nValue3, nValue4, nFactor", "", false, "The cubic Bézier curve of four control values at nFactor (0 to 1).") \
    FUNCTION(Public, "evaluateCatmullRom", AIScriptAPI_Math::EvaluateCatmullRom, "nResult", "nValue1, nValue2, nValue3, nValue4, nFactor", "", false, "The Catmull-Rom curve through nValue2 (nFactor 0) and nValue3 (nFactor 1), shaped by the outer two.") \
    FUNCTION(Public, "computeRayPlaneIntersection", AIScriptAPI_Math::ComputeRayPlaneIntersection, "x, y, z", "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nPlaneA, nPlaneB, nPlaneC, nPlaneD", "", false, "Where a ray (start, direction, length) meets the plane a x + b y + c z + d = 0; three nils when it does not within its length.") \
    FUNCTION(Public, "computeRaySphereIntersection", AIScriptAPI_Math::ComputeRaySphereIntersection, "x, y, z", "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSphereX, nSphereY, nSphereZ, nSphereR", "", false, "Where a ray (start, direction, length) first meets a sphere (centre, radius); three nils when it does not.") \
    FUNCTION(Public, "computeRayAABoxIntersection", AIScriptAPI_Math::ComputeRayAABoxIntersection, "x, y, z", "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ", "", false, "Where a ray (start, direction, length) enters an axis-aligned box (minimum and maximum corners); three nils when it does not.") \
    FUNCTION(Public, "vectorAdd", AIScriptAPI_Math::VectorAdd, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false, "The sum of two vectors.") \
    FUNCTION(Public, "vectorSubtract", AIScriptAPI_Math::VectorSubtract, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false, "The first vector minus the second.") \
    FUNCTION(Public, "vectorDotProduct", AIScriptAPI_Math::VectorDotProduct, "nResult", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false, "The dot product of two vectors.") \
    FUNCTION(Public, "vectorCrossProduct", AIScriptAPI_Math::VectorCrossProduct, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false, "The cross product of two vectors.") \
    FUNCTION(Public, "vectorNormalize", AIScriptAPI_Math::VectorNormalize, "x, y, z", "nV1x, nV1y, nV1z", "", false, "The vector scaled to length 1; (0, 0, 0) for a zero vector.") \
    FUNCTION(Public, "vectorLength", AIScriptAPI_Math::VectorLength, "nResult", "nV1x, nV1y, nV1z", "", false, "The length of a vector.") \
    FUNCTION(Public, "vectorScale", AIScriptAPI_Math::VectorScale, "x, y, z", "nV1x, nV1y, nV1z, nScale", "", false, "The vector multiplied by nScale.") \
    FUNCTION(Public, "vectorInterpolate", AIScriptAPI_Math::VectorInterpolate, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor", "", false, "The vector a fraction nFactor of the way from the first to the second (not limited to 0 to 1).") \
    FUNCTION(Public, "vectorReflect", AIScriptAPI_Math::VectorReflect, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false, "The first vector reflected about the second, which should have length 1.") \
    FUNCTION(Public, "vectorSetLength", AIScriptAPI_Math::VectorSetLength, "x, y, z", "nV1x, nV1y, nV1z, nLength", "", false, "The vector scaled to length nLength; (0, 0, 0) for a zero vector.") \
    CONSTANT(Public, "kInfinity", 1, 3.40282347e+38f, nullptr, false, "The largest finite number") \
    CONSTANT(Public, "kEpsilon", 1, 9.99999997e-07f, nullptr, false, "The smallest difference the package treats as non-zero (0.000001)") \
    CONSTANT(Public, "kPi", 1, 3.14159274f, nullptr, false, "Pi, for computations in radians") \
    CONSTANT(Public, "kEaseNone", 1, 0.0f, nullptr, false, "Easing curves of interpolate") \
    CONSTANT(Public, "kEaseInQuad", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseOutQuad", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInOutQuad", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInCubic", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseOutCubic", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInOutCubic", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInQuart", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseOutQuart", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInOutQuart", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInQuint", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseOutQuint", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInOutQuint", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInSine", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseOutSine", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInOutSine", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInExpo", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseOutExpo", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInOutExpo", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInCirc", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseOutCirc", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kEaseInOutCirc", 1, 21.0f, nullptr, false, "")

// The mesh package. Departures from the native mirror: the native-only setSubsetVertexPositions,
// setSubsetVertexNormals and setSubsetVertexTexCoords have no script twin.
#define CORVANE_SCRIPT_PACKAGE_MESH(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getSubsetCount", AIScriptAPI_Mesh::GetSubsetCount, "nCount", "hMesh", "", false, "The number of subsets of the mesh; 0 for an invalid handle.") \
    FUNCTION(Public, "getSubsetVertexCount", AIScriptAPI_Mesh::GetSubsetVertexCount, "nCount", "hMesh, nSubset", "", false, "The number of vertices of the subset's vertex buffer; 0 without a mesh, subset (nSubset from 0) or vertex buffer.") \
    FUNCTION(Public, "getSubsetIndexCount", AIScriptAPI_Mesh::GetSubsetIndexCount, "nCount", "hMesh, nSubset, nLOD", "", false, "The number of indices of the subset's index buffer nLOD (0 the main one, k the LOD k); 0 when there is no such buffer.") \
    FUNCTION(Public, "getSubsetLODCount", AIScriptAPI_Mesh::GetSubsetLODCount, "nCount", "hMesh, nSubset", "", false, "The number of index buffers of the subset counting the main one (main plus LODs); 0 when it has no main index buffer.") \
    FUNCTION(Public, "addSubset", AIScriptAPI_Mesh::AddSubset, "bOK", "hMesh", "", false, "Appends an empty subset to the mesh; false for an invalid handle or when it cannot be allocated.") \
    FUNCTION(Public, "removeSubset", AIScriptAPI_Mesh::RemoveSubset, "", "hMesh, nSubset", "", false, "Removes subset nSubset; the later subsets move down one index.") \
    FUNCTION(Public, "createSubsetVertexBuffer", AIScriptAPI_Mesh::CreateSubsetVertexBuffer, "bOK", "hMesh, nSubset, nVertexCount", "", false, "Gives the subset a new static vertex buffer of nVertexCount zeroed vertices (position, normal, one texture coordinate set), replacing the old one; false on failure.") \
    FUNCTION(Public, "resizeSubsetVertexBuffer", AIScriptAPI_Mesh::ResizeSubsetVertexBuffer, "bOK", "hMesh, nSubset, nVertexCount", "", false, "Resizes the subset's vertex buffer to nVertexCount vertices, keeping the first ones; false when the subset has no vertex buffer.") \
    FUNCTION(Public, "destroySubsetVertexBuffer", AIScriptAPI_Mesh::DestroySubsetVertexBuffer, "", "hMesh, nSubset", "", false, "Removes the subset's vertex buffer.") \
    FUNCTION(Public, "createSubsetIndexBuffer", AIScriptAPI_Mesh::CreateSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, nIndexCount, b32bpi, nLODThreshold", "", false, "Creates index buffer nLOD (0 the main one, an existing LOD or the next one) of nIndexCount zero indices, 32-bit when b32bpi is true, else 16-bit; a LOD is used beyond the distance threshold nLODThreshold (default 1/(nLOD+1)); false for a nLOD past the next one.") \
    FUNCTION(Public, "resizeSubsetIndexBuffer", AIScriptAPI_Mesh::ResizeSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, nIndexCount", "", false, "Resizes index buffer nLOD to nIndexCount indices, keeping the first ones; false when there is no such buffer.") \
    FUNCTION(Public, "destroySubsetIndexBuffer", AIScriptAPI_Mesh::DestroySubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", false, "Removes index buffer nLOD: 0 removes the main one, a LOD's entry stays, empty.") \
    FUNCTION(Public, "destroySubsetIndexBuffers", AIScriptAPI_Mesh::DestroySubsetIndexBuffers, "", "hMesh, nSubset, bRebuildVertexBuffer", "", false, "Removes all the subset's index buffers; with bRebuildVertexBuffer true the vertices are first unrolled so the subset draws the same triangles without indices.") \
    FUNCTION(Public, "lockSubsetVertexBuffer", AIScriptAPI_Mesh::LockSubsetVertexBuffer, "bOK", "hMesh, nSubset, kLockMode", "", false, "Locks the subset's vertex buffer for the vertex getters and setters (kLockMode one of mesh.kLockMode*); false without a vertex buffer or when it has no vertices.") \
    FUNCTION(Public, "unlockSubsetVertexBuffer", AIScriptAPI_Mesh::UnlockSubsetVertexBuffer, "", "hMesh, nSubset", "", false, "Unlocks the subset's vertex buffer, sending the changes to the graphics device unless it was locked read-only.") \
    FUNCTION(Public, "lockSubsetIndexBuffer", AIScriptAPI_Mesh::LockSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, kLockMode", "", false, "Locks index buffer nLOD for the index getters and setters (kLockMode one of mesh.kLockMode*); false when there is no such buffer or it has no indices.") \
    FUNCTION(Public, "unlockSubsetIndexBuffer", AIScriptAPI_Mesh::UnlockSubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", false, "Unlocks index buffer nLOD, sending the changes to the graphics device unless it was locked read-only.") \
    FUNCTION(Public, "setSubsetVertexBufferDynamic", AIScriptAPI_Mesh::SetSubsetVertexBufferDynamic, "", "hMesh, nSubset, bDynamic", "", false, "Marks the subset's vertex buffer dynamic (changed often) or static.") \
    FUNCTION(Public, "isSubsetVertexBufferDynamic", AIScriptAPI_Mesh::IsSubsetVertexBufferDynamic, "bDynamic", "hMesh, nSubset", "", false, "True when the subset's vertex buffer is dynamic; false without one.") \
    FUNCTION(Public, "setSubsetIndexBufferDynamic", AIScriptAPI_Mesh::SetSubsetIndexBufferDynamic, "", "hMesh, nSubset, nLOD, bDynamic", "", false, "Marks index buffer nLOD dynamic (changed often) or static.") \
    FUNCTION(Public, "isSubsetIndexBufferDynamic", AIScriptAPI_Mesh::IsSubsetIndexBufferDynamic, "bDynamic", "hMesh, nSubset, nLOD", "", false, "True when index buffer nLOD is dynamic; false when there is no such buffer.") \
    FUNCTION(Public, "setSubsetVertexPosition", AIScriptAPI_Mesh::SetSubsetVertexPosition, "", "hMesh, nSubset, nVertex, x, y, z", "", false, "Writes the position of vertex nVertex (from 0) of the locked vertex buffer; writes nothing without a lock or past the last vertex.") \
    FUNCTION(Public, "getSubsetVertexPosition", AIScriptAPI_Mesh::GetSubsetVertexPosition, "x, y, z", "hMesh, nSubset, nVertex", "", false, "The position of vertex nVertex of the locked vertex buffer; nil, nil, nil without a lock or past the last vertex.") \
    FUNCTION(Public, "setSubsetVertexNormal", AIScriptAPI_Mesh::SetSubsetVertexNormal, "", "hMesh, nSubset, nVertex, i, j, k", "", false, "Writes the normal of vertex nVertex of the locked vertex buffer (not normalised); writes nothing without a lock or past the last vertex.") \
    FUNCTION(Public, "getSubsetVertexNormal", AIScriptAPI_Mesh::GetSubsetVertexNormal, "i, j, k", "hMesh, nSubset, nVertex", "", false, "The normal of vertex nVertex of the locked vertex buffer; nil, nil, nil without a lock, past the last vertex or when the format has no normals.") \
    FUNCTION(Public, "setSubsetVertexTexCoord", AIScriptAPI_Mesh::SetSubsetVertexTexCoord, "", "hMesh, nSubset, nVertex, nSet, u, v", "", false, "Writes texture coordinates u, v of set nSet (0 to 2) of vertex nVertex of the locked vertex buffer; nothing without a lock, past the last vertex or for a set the format lacks.") \
    FUNCTION(Public, "getSubsetVertexTexCoord", AIScriptAPI_Mesh::GetSubsetVertexTexCoord, "u, v", "hMesh, nSubset, nVertex, nSet", "", false, "Texture coordinates u, v of set nSet (0 to 2) of vertex nVertex of the locked vertex buffer; nil, nil without a lock, past the last vertex or for a set the format lacks.") \
    FUNCTION(Public, "setSubsetIndexValue", AIScriptAPI_Mesh::SetSubsetIndexValue, "", "hMesh, nSubset, nLOD, nIndex, nValue", "", false, "Writes index nIndex (from 0) of locked index buffer nLOD (a 16-bit buffer keeps the low 16 bits); nothing without a lock or past the last index.") \
    FUNCTION(Public, "getSubsetIndexValue", AIScriptAPI_Mesh::GetSubsetIndexValue, "nValue", "hMesh, nSubset, nLOD, nIndex", "", false, "Index nIndex of locked index buffer nLOD; nil without a mesh, subset, buffer or lock, or past the last index.") \
    FUNCTION(Public, "setSubsetValidIndexCount", AIScriptAPI_Mesh::SetSubsetValidIndexCount, "", "hMesh, nSubset, nLOD, nIndexCount", "", false, "Sets how many indices of buffer nLOD are drawn, at most its index count.") \
    FUNCTION(Public, "getSubsetValidIndexCount", AIScriptAPI_Mesh::GetSubsetValidIndexCount, "nIndexCount", "hMesh, nSubset, nLOD", "", false, "How many indices of buffer nLOD are drawn; 0 when there is no such buffer.") \
    FUNCTION(Public, "setSubsetBoundingBox", AIScriptAPI_Mesh::SetSubsetBoundingBox, "", "hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax", "", false, "Sets the subset's bounding box (corners as given, not reordered); the mesh's box becomes the union of its subsets' boxes.") \
    FUNCTION(Public, "computeSubsetVertexNormals", AIScriptAPI_Mesh::ComputeSubsetVertexNormals, "", "hMesh, nSubset, nAngle", "", false, "Recomputes the subset's normals: nAngle in degrees is the largest angle between faces that are smoothed (0 flat, 179 or more fully smooth).") \
    FUNCTION(Public, "computeSubsetVertexTangents", AIScriptAPI_Mesh::ComputeSubsetVertexTangents, "", "hMesh, nSubset", "", false, "Computes per-vertex tangents of the subset from its triangles (for normal maps).") \
    FUNCTION(Public, "updateBoundingVolumes", AIScriptAPI_Mesh::UpdateBoundingVolumes, "", "hMesh", "", false, "Recomputes the mesh's bounding box and sphere from its subsets and vertices.") \
    FUNCTION(Public, "morphSubsetVertexPositions", AIScriptAPI_Mesh::MorphSubsetVertexPositions, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", false, "Sets the subset's positions to base + nFactor (0 to 1, clamped) x (target - base) of two other subsets; nothing unless all three handles are valid meshes with those subsets.") \
    FUNCTION(Public, "morphSubsetVertexPositionsAbsolute", AIScriptAPI_Mesh::MorphSubsetVertexPositionsAbsolute, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nMaxDistance", "", false, "Moves each base position towards the target's by at most nMaxDistance (scene units) into the subset; 0 copies the base positions.") \
    FUNCTION(Public, "morphSubsetVertexNormals", AIScriptAPI_Mesh::MorphSubsetVertexNormals, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", false, "Sets the subset's normals to a blend of base and target by nFactor (0 to 1, clamped), not renormalised.") \
    FUNCTION(Public, "morphSubsetVertexTangents", AIScriptAPI_Mesh::MorphSubsetVertexTangents, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", false, "Sets the subset's tangents to a blend of base and target by nFactor (0 to 1, clamped), when all three subsets have tangents.") \
    FUNCTION(Public, "sortSubsetIndexBuffersFromAxis", AIScriptAPI_Mesh::SortSubsetIndexBuffersFromAxis, "", "hMesh, nSubset, nAxisX, nAxisY, nAxisZ", "", false, "Reorders the triangles of the subset's main index buffer along an axis (for example back to front for transparency).") \
    FUNCTION(Public, "getResourceHandle", AIScriptAPI_Mesh::GetResourceHandle, "hMesh", "sName", "", false, "The handle of the mesh named sName when it is already loaded (the name as given, not completed); nil otherwise: it never loads a mesh.") \
    CONSTANT(Public, "kLockModeRead", 1, 1.0f, nullptr, false, "Lock modes of mesh.lockSubsetVertexBuffer and mesh.lockSubsetIndexBuffer: read, write or both.") \
    CONSTANT(Public, "kLockModeWrite", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kLockModeReadWrite", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Deprecated, "kLockReadWrite", 1, 3.0f, nullptr, true, "")

// The microphone package. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_MICROPHONE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setRate", AIScriptAPI_Microphone::SetRate, "", "nRate", "", false, "Sets the capture rate in Hz, rounded down to 5000, 8000, 11025, 22050 or 44100; ignored without a microphone.") \
    FUNCTION(Public, "enable", AIScriptAPI_Microphone::Enable, "bOK", "bEnable", "", false, "Turns the microphone capture on or off (off also stops a recording); false when the device cannot.") \
    FUNCTION(Public, "getActivityLevel", AIScriptAPI_Microphone::GetActivityLevel, "nLevel", "", "", false, "The peak level of the last captured sound, from 0 to 1; 0 without a sound device.") \
    FUNCTION(Public, "enableSpectrumAnalyzer", AIScriptAPI_Microphone::EnableSpectrumAnalyzer, "bOK", "bEnable", "", false, "Turns the microphone's spectrum analyzer on or off; false when the device cannot.") \
    FUNCTION(Public, "setSpectrumWidth", AIScriptAPI_Microphone::SetSpectrumWidth, "", "nWidth", "", false, "Sets the number of spectrum bands, moved to the nearest power of two (0 gives 2, at most 256).") \
    FUNCTION(Public, "getSpectrumWidth", AIScriptAPI_Microphone::GetSpectrumWidth, "nWidth", "", "", false, "The number of spectrum bands; 0 without a sound device.") \
    FUNCTION(Public, "getSpectrumLevels", AIScriptAPI_Microphone::GetSpectrumLevels, "bOK", "tSpectrum", "", false, "Appends one level per band (0 to 1) to the end of the table tSpectrum, not emptying it first; false, the table unchanged, while the analyzer is off or for a handle that is no table.") \
    FUNCTION(Public, "setRecordingQuality", AIScriptAPI_Microphone::SetRecordingQuality, "", "nQuality", "", false, "Sets the quality of recordings, from 0 to 1 (clamped).") \
    FUNCTION(Public, "startRecordingAsMusic", AIScriptAPI_Microphone::StartRecordingAsMusic, "bOK", "sMusicName", "", false, "Records the microphone into the music NAME of the client's cache (a plain name, no folder); false while recording or diffusing, for a bad name or without a microphone.") \
    FUNCTION(Public, "stopRecording", AIScriptAPI_Microphone::StopRecording, "", "", "", false, "Ends the recording and writes its file, or ends the diffusion.") \
    FUNCTION(Public, "startDiffusion", AIScriptAPI_Microphone::StartDiffusion, "bOK", "", "", false, "Streams the microphone to the users of the diffusion list; false while recording or diffusing, or without a microphone.") \
    FUNCTION(Public, "stopDiffusion", AIScriptAPI_Microphone::StopDiffusion, "", "", "", false, "Ends the diffusion (or a recording, writing its file), the same as stopRecording.") \
    FUNCTION(Public, "addUserToDiffusionList", AIScriptAPI_Microphone::AddUserToDiffusionList, "bOK", "nUserID", "", false, "Adds a user ID to the current user's diffusion list (no duplicates); false without a game.") \
    FUNCTION(Public, "removeUserFromDiffusionList", AIScriptAPI_Microphone::RemoveUserFromDiffusionList, "", "nUserID", "", false, "Removes a user ID from the current user's diffusion list.") \
    FUNCTION(Public, "isUserInDiffusionList", AIScriptAPI_Microphone::IsUserInDiffusionList, "bYes", "nUserID", "", false, "True when the current user's diffusion list holds that user ID; false without a game.") \
    FUNCTION(Public, "emptyDiffusionList", AIScriptAPI_Microphone::EmptyDiffusionList, "", "", "", false, "Removes every user ID from the current user's diffusion list.") \
    FUNCTION(Public, "getDiffusionListUserCount", AIScriptAPI_Microphone::GetDiffusionListUserCount, "nCount", "", "", false, "The number of user IDs in the current user's diffusion list; 0 without a game.") \
    FUNCTION(Public, "getDiffusionListUserIDAt", AIScriptAPI_Microphone::GetDiffusionListUserIDAt, "nUserID", "nIndex", "", false, "The user ID at an index (0 to the count - 1) of the current user's diffusion list; nil past the last.")

// The music package. Departures from the native mirror: the hidden enableSpectrumAnalyzer and
// getSpectrumLevel have none.
#define CORVANE_SCRIPT_PACKAGE_MUSIC(FUNCTION, CONSTANT) \
    FUNCTION(Public, "play", AIScriptAPI_Music::Play, "", "hScene, nMusicIndex, nFadeTime, nInitialProgress", "", false, "Plays the music at nMusicIndex of the scene's music table (a scene file's `music INDEX NAME` line), fading in over nFadeTime seconds while the previous one fades out, from nInitialProgress (0 to 1) of its length.") \
    FUNCTION(Public, "pause", AIScriptAPI_Music::Pause, "", "hScene, nFadeTime", "", false, "Pauses the scene's music at once (nFadeTime is not used).") \
    FUNCTION(Public, "resume", AIScriptAPI_Music::Resume, "", "hScene, nFadeTime", "", false, "Resumes the scene's paused music at once (nFadeTime is not used).") \
    FUNCTION(Public, "stop", AIScriptAPI_Music::Stop, "", "hScene, nFadeTime", "", false, "Fades the scene's music out over nFadeTime seconds.") \
    FUNCTION(Public, "setVolume", AIScriptAPI_Music::SetVolume, "", "hScene, nVolume, nFadeTime", "", false, "Moves the scene's music volume to nVolume (0 to 1) over nFadeTime seconds.") \
    FUNCTION(Public, "getPlaybackProgress", AIScriptAPI_Music::GetPlaybackProgress, "nValue", "hScene", "", false, "How far the scene's music has played, from 0 to 1; 0 when none plays.") \
    FUNCTION(Public, "playAdditional", AIScriptAPI_Music::PlayAdditional, "bOK", "hScene, nMusicName, nFadeTime", "", false, "Plays the music Resources/Musics/NAME.mus of the pack by its name, fading over nFadeTime seconds; an empty name fades the music out; false, the music playing on, for a name no music has.") \
    FUNCTION(Hidden, "enableSpectrumAnalyzer", AIScriptAPI_Music::EnableSpectrumAnalyzer, "", "hScene, bEnable", "", true, "") \
    FUNCTION(Hidden, "getSpectrumLevel", AIScriptAPI_Music::GetSpectrumLevel, "nValue", "hScene, nFrequency", "", true, "")

// The navigation package: an object's navigation controller and the nodes of a scene's graph.
// Departures from the native mirror: none. Known quirk kept on both sides, as games rely on it:
// isNodeInUse answers true for a node no controller holds and false for one an object stands on.
#define CORVANE_SCRIPT_PACKAGE_NAVIGATION(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setTargetNode", AIScriptAPI_Navigation::SetTargetNode, "bOK", "hObject, hNode", "", false, "Sends the object along a path to node hNode (a node index, as getNode gives); false when the node is in another area of the navigation mesh or the object has no navigation controller.") \
    FUNCTION(Public, "setAcceleration", AIScriptAPI_Navigation::SetAcceleration, "", "hObject, nAccel", "", false, "Sets the object's navigation acceleration (scene units per second squared; stored as given).") \
    FUNCTION(Public, "getAcceleration", AIScriptAPI_Navigation::GetAcceleration, "nAccel", "hObject", "", false, "The object's navigation acceleration (1 by default); 0 without a navigation controller.") \
    FUNCTION(Public, "setSpeedLimit", AIScriptAPI_Navigation::SetSpeedLimit, "", "hObject, nLimit", "", false, "Sets the object's top navigation speed in scene units per second (negative gives 0; 10 by default).") \
    FUNCTION(Public, "getSpeedLimit", AIScriptAPI_Navigation::GetSpeedLimit, "nLimit", "hObject", "", false, "The object's top navigation speed in scene units per second; 0 without a navigation controller.") \
    FUNCTION(Public, "setHeightOffset", AIScriptAPI_Navigation::SetHeightOffset, "", "hObject, nHeight", "", false, "Sets how high above the nodes the object moves, in scene units; the object moves by the change at once.") \
    FUNCTION(Public, "getHeightOffset", AIScriptAPI_Navigation::GetHeightOffset, "nHeight", "hObject", "", false, "How high above the nodes the object moves, in scene units; 0 without a navigation controller.") \
    FUNCTION(Public, "setWaitTimeout", AIScriptAPI_Navigation::SetWaitTimeout, "", "hObject, nTimeout", "", false, "Sets how many seconds the object waits for an occupied next node before it drops its path (1 by default).") \
    FUNCTION(Public, "getWaitTimeout", AIScriptAPI_Navigation::GetWaitTimeout, "nTimeout", "hObject", "", false, "How many seconds the object waits for an occupied next node; 0 without a navigation controller.") \
    FUNCTION(Public, "getNode", AIScriptAPI_Navigation::GetNode, "hNode", "hObject", "", false, "The index of the node the object is on; nil when it is on none or has no navigation controller.") \
    FUNCTION(Public, "getTargetNode", AIScriptAPI_Navigation::GetTargetNode, "hNode", "hObject", "", false, "The index of the node the object is heading for; nil when it has none or no navigation controller.") \
    FUNCTION(Public, "getTargetNodeDistance", AIScriptAPI_Navigation::GetTargetNodeDistance, "nDistance", "hObject", "", false, "The object's distance to its target node, in scene units; 0 without a navigation controller.") \
    FUNCTION(Public, "getSpeed", AIScriptAPI_Navigation::GetSpeed, "nSpeed", "hObject", "", false, "The object's navigation speed, in scene units per second; 0 without a navigation controller.") \
    FUNCTION(Public, "getVelocity", AIScriptAPI_Navigation::GetVelocity, "vx, vy, vz", "hObject", "", false, "The object's navigation velocity in scene units per second, global axes; 0, 0, 0 without a navigation controller.") \
    FUNCTION(Public, "setRandomTargetNode", AIScriptAPI_Navigation::SetRandomTargetNode, "bOK", "hObject", "", false, "Sends the object to a random node of its area; false when none is found or the object has no navigation controller or scene.") \
    FUNCTION(Public, "setNearestTargetNode", AIScriptAPI_Navigation::SetNearestTargetNode, "bOK", "hObject, hOtherObject", "", false, "Sends the object to the node of its area nearest to hOtherObject; false when none is found or either object is missing.") \
    FUNCTION(Public, "setNearestNode", AIScriptAPI_Navigation::SetNearestNode, "bOK", "hObject, hOtherObject", "", false, "Places the object on the enabled node nearest to hOtherObject, giving it a navigation controller when it has none, and clears its path; a nil hOtherObject takes it off the mesh (true); false when no node is found or the object is in no scene.") \
    FUNCTION(Public, "setPathMaxLength", AIScriptAPI_Navigation::SetPathMaxLength, "", "hObject, nMaxLength", "", false, "Sets the longest path the object follows, as a length in scene units, and trims its current path to it.") \
    FUNCTION(Public, "getPathMaxLength", AIScriptAPI_Navigation::GetPathMaxLength, "nMaxLength", "hObject", "", false, "The longest path the object follows, in scene units; 3.4028235e38 (no limit) by default or without a navigation controller.") \
    FUNCTION(Public, "getPathNodeCount", AIScriptAPI_Navigation::GetPathNodeCount, "nCount", "hObject", "", false, "The number of nodes of the object's current path; 0 without a navigation controller.") \
    FUNCTION(Public, "getPathNodeAt", AIScriptAPI_Navigation::GetPathNodeAt, "hNode", "hObject, nIndex", "", false, "The node index at position nIndex (0 to the count - 1) of the object's path; nil past the last.") \
    FUNCTION(Public, "enableNodesInBox", AIScriptAPI_Navigation::EnableNodesInBox, "", "hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ, bEnable", "", false, "Enables or disables every node of the scene's navigation mesh inside a box given by two opposite corners (in any order), in scene units.") \
    FUNCTION(Public, "enableNode", AIScriptAPI_Navigation::EnableNode, "", "hScene, hNode, bEnable", "", false, "Enables or disables a node of the scene's navigation mesh; objects never path through a disabled node; a node index past the last changes nothing.") \
    FUNCTION(Public, "getNodeTranslation", AIScriptAPI_Navigation::GetNodeTranslation, "x, y, z", "hScene, hNode", "", false, "The position of a node of the scene's navigation mesh; nil, nil, nil for an invalid scene or node.") \
    FUNCTION(Public, "isNodeOnBorder", AIScriptAPI_Navigation::IsNodeOnBorder, "bYes", "hScene, hNode", "", false, "True when the node lies on the border of the scene's navigation mesh; false for an invalid scene or node.") \
    FUNCTION(Public, "isNodeEnabled", AIScriptAPI_Navigation::IsNodeEnabled, "bYes", "hScene, hNode", "", false, "True when the node is enabled; false when disabled or for an invalid scene or node.") \
    FUNCTION(Public, "isNodeInUse", AIScriptAPI_Navigation::IsNodeInUse, "bYes", "hScene, hNode", "", false, "Despite its name, true for a free node and false for a node a navigating object stands on (kept as games rely on it); false for an invalid scene or node.")

// The network package: servers of the kernel's table and the client's network requests.
// Departures from the native mirror: none (authenticate is deprecated for scripts).
#define CORVANE_SCRIPT_PACKAGE_NETWORK(FUNCTION, CONSTANT) \
    FUNCTION(Public, "disconnect", AIScriptAPI_Network::Disconnect, "", "", "", false, "Disconnects from the network; the network status becomes network.kStatusNone.") \
    FUNCTION(Public, "getStatus", AIScriptAPI_Network::GetStatus, "nStatus", "", "", false, "The network status: network.kStatusNone, kStatusPending, kStatusAuthenticated or kStatusSearchFinished.") \
    FUNCTION(Public, "getServerCount", AIScriptAPI_Network::GetServerCount, "nCount", "", "", false, "The number of servers known (found by searchForServers or named by setCurrentServer).") \
    FUNCTION(Public, "getServerNameAt", AIScriptAPI_Network::GetServerNameAt, "sName", "nIndex", "", false, "The name of known server nIndex (0 to the count - 1); \"\" past the last.") \
    FUNCTION(Public, "setCurrentServer", AIScriptAPI_Network::SetCurrentServer, "", "sName", "", false, "Connects to the server of that name, adding it to the known servers; the server's status is pending until the connection answers; \"\" leaves the current server. A name is a host name of at most 253 bytes, maybe followed by \":\" and a port; a longer one changes nothing and logs a warning, and a new name past the game's memory budget changes nothing.") \
    FUNCTION(Public, "getCurrentServer", AIScriptAPI_Network::GetCurrentServer, "hServer", "", "", false, "The current server; nil when there is none.") \
    FUNCTION(Public, "createServer", AIScriptAPI_Network::CreateServer, "", "nPort", "", false, "Starts a local server on port nPort (network.kDefaultServerPort is 5354); the network status becomes pending.") \
    FUNCTION(Public, "searchForServers", AIScriptAPI_Network::SearchForServers, "", "nPort", "", false, "Searches the local network for servers on port nPort; the servers found join the known servers (getServerCount).") \
    FUNCTION(Deprecated, "authenticate", AIScriptAPI_Network::Authenticate, "", "sURL, sLogin, sPassword", "", false, "") \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false, "Network status (network.getStatus): none, pending, authenticated or search finished.") \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusAuthenticated", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusSearchFinished", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kDefaultServerPort", 1, 5354.0f, nullptr, false, "The default port of network.createServer and network.searchForServers.") \
    CONSTANT(Public, "kBluetoothServerPort", 1, 0.0f, nullptr, false, "The port of a peer session")

// The object package: identity, hierarchy, visibility, transforms, AI models and events of
// scene objects. Departures from the native mirror: the hidden rotateAroundTo and the deprecated
// interpolateTranslation and interpolateRotation have no native; the natives acquirePointer,
// getHandleFromPointer and releasePointer have no script twin.
#define CORVANE_SCRIPT_PACKAGE_OBJECT(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getHashCode", AIScriptAPI_Object::GetHashCode, "sHashCode", "hObject", "", false, "The object's ID as 8 lowercase hexadecimal digits, unique while the game runs; \"00000000\" for an invalid handle.") \
    FUNCTION(Public, "isEqualTo", AIScriptAPI_Object::IsEqualTo, "bYes", "hObject, hOtherObject", "", false, "True when both handles name the same object (two nil or invalid handles count as equal).") \
    FUNCTION(Public, "isKindOf", AIScriptAPI_Object::IsKindOf, "bYes", "hObject, kType", "", false, "Whether the object has an attribute of a kind (object.kType…: camera, light, shape, sensor, …).") \
    FUNCTION(Public, "hasController", AIScriptAPI_Object::HasController, "bYes", "hObject, kControllerType", "", false, "True when the object has a controller of that kind (object.kControllerType…; kControllerTypeAny: any); false for another value or an invalid handle.") \
    FUNCTION(Public, "getScene", AIScriptAPI_Object::GetScene, "hScene", "hObject", "", false, "The scene the object lies in; nil when it lies in none.") \
    FUNCTION(Public, "getParent", AIScriptAPI_Object::GetParent, "hObject", "hObject", "", false, "The object's parent; nil for an object without one.") \
    FUNCTION(Public, "setParent", AIScriptAPI_Object::SetParent, "", "hObject, hParent, bKeepGlobalTransform", "", false, "Makes hParent the object's parent (nil: none), keeping its place in the scene when bKeepGlobalTransform is true, else its place relative to the parent.") \
    FUNCTION(Public, "getModelName", AIScriptAPI_Object::GetModelName, "sName", "hObject", "", false, "The name of the model the object was made from; \"\" when it has none.") \
    FUNCTION(Public, "getChildCount", AIScriptAPI_Object::GetChildCount, "nCount", "hObject", "", false, "The number of the object's children; 0 for an invalid handle.") \
    FUNCTION(Public, "getChildAt", AIScriptAPI_Object::GetChildAt, "hObject", "hObject, nIndex", "", false, "The object's child at an index (from 0); nil past the last.") \
    FUNCTION(Public, "enableDistanceClipping", AIScriptAPI_Object::EnableDistanceClipping, "", "hObject, bEnable", "", false, "Makes the object fade in when the camera comes within its in distance and fade out beyond its out distance (setDistanceClippingThresholds), or stops it.") \
    FUNCTION(Public, "setDistanceClippingThresholds", AIScriptAPI_Object::SetDistanceClippingThresholds, "", "hObject, nInDistance, nOutDistance", "", false, "Sets the camera distances, in scene units, within which the object fades in (nInDistance) and beyond which it fades out (nOutDistance); stored unchecked.") \
    FUNCTION(Public, "setDistanceClippingFadeTime", AIScriptAPI_Object::SetDistanceClippingFadeTime, "", "hObject, nTime", "", false, "Sets how long, in seconds, the object's distance clipping fade takes; 0 shows and hides it at once.") \
    FUNCTION(Public, "enableDistanceActivation", AIScriptAPI_Object::EnableDistanceActivation, "", "hObject, bEnable", "", false, "Makes the object active only while the camera is near (setDistanceActivationThresholds), or stops it.") \
    FUNCTION(Public, "setDistanceActivationThresholds", AIScriptAPI_Object::SetDistanceActivationThresholds, "", "hObject, nInDistance, nOutDistance", "", false, "Sets the camera distances, in scene units, below which an inactive object becomes active (nInDistance) and from which an active one becomes inactive (nOutDistance).") \
    FUNCTION(Public, "enableFrustumActivation", AIScriptAPI_Object::EnableFrustumActivation, "", "hObject, bEnable", "", false, "Makes the object active only while it lies within the camera's view, or stops it.") \
    FUNCTION(Public, "enableZoneActivation", AIScriptAPI_Object::EnableZoneActivation, "", "hObject, bEnable", "", false, "Makes the object active only while it lies within an enabled activation zone of its scene (scene.createActivationZone), or stops it.") \
    FUNCTION(Public, "setCanBeReflected", AIScriptAPI_Object::SetCanBeReflected, "", "hObject, bCan", "", false, "Lets the object show in reflections, or not.") \
    FUNCTION(Public, "setCanBeRefracted", AIScriptAPI_Object::SetCanBeRefracted, "", "hObject, bCan", "", false, "Lets the object show through refractions, or not.") \
    FUNCTION(Public, "setCanBeOccluded", AIScriptAPI_Object::SetCanBeOccluded, "", "hObject, bCan", "", false, "Lets occluders hide the object, or not.") \
    FUNCTION(Public, "canBeReflected", AIScriptAPI_Object::CanBeReflected, "bCan", "hObject", "", false, "True when the object and all its ancestors may show in reflections; false for an invalid handle.") \
    FUNCTION(Public, "canBeRefracted", AIScriptAPI_Object::CanBeRefracted, "bCan", "hObject", "", false, "True when the object and all its ancestors may show through refractions; false for an invalid handle.") \
    FUNCTION(Public, "canBeOccluded", AIScriptAPI_Object::CanBeOccluded, "bCan", "hObject", "", false, "True when occluders may hide the object (its own setting; ancestors are not consulted); false for an invalid handle.") \
    FUNCTION(Public, "sendEvent", AIScriptAPI_Object::SendEvent, "", "hObject, sAIModelName, sEventName, ...", "", false, "Calls the handler sEventName of the object's AI model sAIModelName with the arguments that follow, once the running handler has returned.") \
    FUNCTION(Public, "sendEventImmediate", AIScriptAPI_Object::SendEventImmediate, "...", "hObject, sAIModelName, sEventName, ...", "", false, "Calls the handler sEventName of the object's AI model sAIModelName at once and gives its results.") \
    FUNCTION(Public, "postEvent", AIScriptAPI_Object::PostEvent, "", "hObject, nDelay, sAIModelName, sEventName, ...", "", false, "Calls the handler sEventName of the object's AI model sAIModelName after nDelay seconds.") \
    FUNCTION(Public, "setTransformOption", AIScriptAPI_Object::SetTransformOption, "bOK", "hObject, kTransformOption, bEnable", "", false, "Sets what the object takes from its parent's transform (object.kTransformOption…); false, nothing changed, for a change that breaks the chain (scale needs rotation, rotation needs translation) or an unknown option.") \
    FUNCTION(Public, "getTransformOption", AIScriptAPI_Object::GetTransformOption, "bEnabled", "hObject, kTransformOption", "", false, "True when the object takes that part of its parent's transform (object.kTransformOption…); false for an unknown option or an invalid handle.") \
    FUNCTION(Public, "bindTransformToParentSkeletonJoint", AIScriptAPI_Object::BindTransformToParentSkeletonJoint, "bOK", "hObject, sJointName", "", false, "Makes the object follow the joint sJointName of its parent's skinned shape; false when it has no such parent or the skeleton has no such joint.") \
    FUNCTION(Public, "unbindTransformFromParentSkeletonJoint", AIScriptAPI_Object::UnbindTransformFromParentSkeletonJoint, "", "hObject", "", false, "Makes the object follow its parent again rather than a joint of its skeleton.") \
    FUNCTION(Public, "getTranslation", AIScriptAPI_Object::GetTranslation, "x, y, z", "hObject, kSpace", "", false, "The object's position in a space (object.kGlobalSpace, kParentSpace or kLocalSpace), in scene units; three zeros for an invalid handle.") \
    FUNCTION(Public, "getRotation", AIScriptAPI_Object::GetRotation, "x, y, z", "hObject, kSpace", "", false, "The object's rotation in a space, as angles in degrees about x, y and z.") \
    FUNCTION(Public, "getRotationQuaternion", AIScriptAPI_Object::GetRotationQuaternion, "x, y, z, w", "hObject, kSpace", "", false, "The object's rotation in a space, as a quaternion x, y, z, w.") \
    FUNCTION(Public, "getScale", AIScriptAPI_Object::GetScale, "x, y, z", "hObject", "", false, "The object's scale along its x, y and z axes (1 is its own size).") \
    FUNCTION(Public, "getDirection", AIScriptAPI_Object::GetDirection, "x, y, z", "hObject, kSpace", "", false, "The direction the object faces in a space, as a vector of length 1.") \
    FUNCTION(Public, "getXAxis", AIScriptAPI_Object::GetXAxis, "x, y, z", "hObject, kSpace", "", false, "The object's x axis in a space, as a vector of length 1.") \
    FUNCTION(Public, "getYAxis", AIScriptAPI_Object::GetYAxis, "x, y, z", "hObject, kSpace", "", false, "The object's y axis (its up) in a space, as a vector of length 1.") \
    FUNCTION(Public, "getZAxis", AIScriptAPI_Object::GetZAxis, "x, y, z", "hObject, kSpace", "", false, "The object's z axis in a space, as a vector of length 1.") \
    FUNCTION(Public, "resetTranslation", AIScriptAPI_Object::ResetTranslation, "", "hObject, kSpace", "", false, "Moves the object to the origin of a space.") \
    FUNCTION(Public, "matchTranslation", AIScriptAPI_Object::MatchTranslation, "", "hObject, hOtherObject, kSpace", "", false, "Moves the object to where the other object is.") \
    FUNCTION(Public, "setTranslation", AIScriptAPI_Object::SetTranslation, "", "hObject, nTx, nTy, nTz, kSpace", "", false, "Moves the object to a position in a space (object.kGlobalSpace, kParentSpace or kLocalSpace), in scene units.") \
    FUNCTION(Public, "translate", AIScriptAPI_Object::Translate, "", "hObject, nTx, nTy, nTz, kSpace", "", false, "Moves the object by an offset in a space, in scene units.") \
    FUNCTION(Public, "translateTo", AIScriptAPI_Object::TranslateTo, "", "hObject, nTx, nTy, nTz, kSpace, nFactor", "", false, "Moves the object a fraction nFactor (0 to 1) of the way to a position in a space; called every frame, it glides there.") \
    FUNCTION(Public, "resetRotation", AIScriptAPI_Object::ResetRotation, "", "hObject, kSpace", "", false, "Turns the object back to no rotation in a space.") \
    FUNCTION(Public, "matchRotation", AIScriptAPI_Object::MatchRotation, "", "hObject, hOtherObject, kSpace", "", false, "Turns the object to the other object's rotation.") \
    FUNCTION(Public, "setRotation", AIScriptAPI_Object::SetRotation, "", "hObject, nRx, nRy, nRz, kSpace", "", false, "Sets the object's rotation in a space, as angles in degrees about x, y and z.") \
    FUNCTION(Public, "setRotationYPR", AIScriptAPI_Object::SetRotationYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", false, "Sets the object's rotation in a space from yaw, pitch and roll angles in degrees.") \
    FUNCTION(Public, "setRotationAxisAngle", AIScriptAPI_Object::SetRotationAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", false, "Sets the object's rotation in a space to an angle in degrees about an axis.") \
    FUNCTION(Public, "setRotationQuaternion", AIScriptAPI_Object::SetRotationQuaternion, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", false, "Sets the object's rotation in a space from a quaternion x, y, z, w.") \
    FUNCTION(Public, "rotate", AIScriptAPI_Object::Rotate, "", "hObject, nRx, nRy, nRz, kSpace", "", false, "Turns the object further by angles in degrees about x, y and z of a space.") \
    FUNCTION(Public, "rotateYPR", AIScriptAPI_Object::RotateYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", false, "Turns the object further by yaw, pitch and roll angles in degrees.") \
    FUNCTION(Public, "rotateAxisAngle", AIScriptAPI_Object::RotateAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", false, "Turns the object further by an angle in degrees about an axis of a space.") \
    FUNCTION(Public, "rotateQuaternion", AIScriptAPI_Object::RotateQuaternion, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", false, "Turns the object further by a quaternion x, y, z, w.") \
    FUNCTION(Public, "rotateTo", AIScriptAPI_Object::RotateTo, "", "hObject, nRx, nRy, nRz, kSpace, nFactor", "", false, "Turns the object a fraction nFactor (0 to 1) of the way to a rotation given as angles in degrees; called every frame, it turns there smoothly.") \
    FUNCTION(Public, "rotateToYPR", AIScriptAPI_Object::RotateToYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor", "", false, "Turns the object a fraction nFactor (0 to 1) of the way to a rotation given as yaw, pitch and roll in degrees.") \
    FUNCTION(Public, "rotateToAxisAngle", AIScriptAPI_Object::RotateToAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor", "", false, "Turns the object a fraction nFactor (0 to 1) of the way to an angle in degrees about an axis.") \
    FUNCTION(Public, "rotateToQuaternion", AIScriptAPI_Object::RotateToQuaternion, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace, nFactor", "", false, "Turns the object a fraction nFactor (0 to 1) of the way to a rotation given as a quaternion.") \
    FUNCTION(Public, "rotateAround", AIScriptAPI_Object::RotateAround, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace", "", false, "Turns the object about a point of a space by angles in degrees about x, y and z, moving it around that point.") \
    FUNCTION(Public, "lookAt", AIScriptAPI_Object::LookAt, "", "hObject, nPx, nPy, nPz, kSpace, nFactor", "", false, "Turns the object to face a point of a space (y up), a fraction nFactor (0 to 1) of the way; 1 turns it at once.") \
    FUNCTION(Public, "lookAtWithUp", AIScriptAPI_Object::LookAtWithUp, "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor", "", false, "Turns the object to face a point with its up along a vector, a fraction nFactor (0 to 1) of the way.") \
    FUNCTION(Public, "setUniformScale", AIScriptAPI_Object::SetUniformScale, "", "hObject, nScale", "", false, "Scales the object by the same factor on every axis (1 is its own size).") \
    FUNCTION(Public, "setScale", AIScriptAPI_Object::SetScale, "", "hObject, nSx, nSy, nSz", "", false, "Scales the object along its x, y and z axes (1 is its own size).") \
    FUNCTION(Public, "setVisible", AIScriptAPI_Object::SetVisible, "", "hObject, bVisible", "", false, "Shows or hides the object.") \
    FUNCTION(Public, "isVisible", AIScriptAPI_Object::IsVisible, "bVisible", "hObject", "", false, "Whether the object is shown; false for an invalid handle.") \
    FUNCTION(Public, "isActive", AIScriptAPI_Object::IsActive, "bActive", "hObject", "", false, "Whether the object takes part in the scene's update; false for an invalid handle.") \
    FUNCTION(Public, "forceInactive", AIScriptAPI_Object::ForceInactive, "", "hObject, bForce, bRecursive", "", false, "Makes the object inactive (bForce true) or lets it be active again, with its children too when bRecursive is true.") \
    FUNCTION(Public, "getDistanceToObject", AIScriptAPI_Object::GetDistanceToObject, "nDistance", "hObject, hOtherObject", "", false, "The distance between the two objects' positions, in scene units; nil when either handle is invalid.") \
    FUNCTION(Public, "getBoundingSphereRadius", AIScriptAPI_Object::GetBoundingSphereRadius, "nRadius", "hObject", "", false, "The radius of a sphere around the object, in scene units.") \
    FUNCTION(Public, "getBoundingSphereCenter", AIScriptAPI_Object::GetBoundingSphereCenter, "x, y, z", "hObject", "", false, "The centre of a sphere around the object, in the scene.") \
    FUNCTION(Public, "getBoundingBoxMin", AIScriptAPI_Object::GetBoundingBoxMin, "x, y, z", "hObject", "", false, "The smallest corner of a box around the object, in the scene.") \
    FUNCTION(Public, "getBoundingBoxMax", AIScriptAPI_Object::GetBoundingBoxMax, "x, y, z", "hObject", "", false, "The largest corner of a box around the object, in the scene.") \
    FUNCTION(Public, "addAIModel", AIScriptAPI_Object::AddAIModel, "bOK", "hObject, sAIModel", "", false, "Starts an AI model (built with demo_model_builder into the pack) on the object; false when it cannot.") \
    FUNCTION(Public, "removeAIModel", AIScriptAPI_Object::RemoveAIModel, "", "hObject, sAIModel", "", false, "Stops and removes an AI model the object runs.") \
    FUNCTION(Public, "enableAIModel", AIScriptAPI_Object::EnableAIModel, "", "hObject, sAIModel, bEnable", "", false, "Pauses (false) or resumes (true) an AI model the object runs: a paused one gets no frames or events.") \
    FUNCTION(Public, "getAIModelCount", AIScriptAPI_Object::GetAIModelCount, "nCount", "hObject", "", false, "The number of AI models the object runs; 0 for an invalid handle.") \
    FUNCTION(Public, "getAIModelNameAt", AIScriptAPI_Object::GetAIModelNameAt, "sName", "hObject, nIndex", "", false, "The name of the AI model at an index (from 0) that the object runs; \"\" past the last.") \
    FUNCTION(Public, "hasAIModel", AIScriptAPI_Object::HasAIModel, "bYes", "hObject, sAIModel", "", false, "Whether the object runs an AI model of that name.") \
    FUNCTION(Public, "hasAIEventHandler", AIScriptAPI_Object::HasAIEventHandler, "bYes", "hObject, sAIModel, sHandler", "", false, "Whether the object's AI model sAIModel has a handler named sHandler.") \
    FUNCTION(Public, "getAIState", AIScriptAPI_Object::GetAIState, "sState", "hObject, sAIModel", "", false, "The name of the state the object's AI model sAIModel is in; \"\" when it is in none.") \
    FUNCTION(Public, "setReceivesCustomAIEventsWhenInactive", AIScriptAPI_Object::SetReceivesCustomAIEventsWhenInactive, "", "hObject, bReceives", "", false, "Lets the object's AI models receive sendEvent and postEvent events while the object is inactive, or not.") \
    FUNCTION(Public, "getReceivesCustomAIEventsWhenInactive", AIScriptAPI_Object::GetReceivesCustomAIEventsWhenInactive, "bReceives", "hObject", "", false, "True when the object's AI models receive events while it is inactive; false for an invalid handle.") \
    FUNCTION(Public, "setSoundBank", AIScriptAPI_Object::SetSoundBank, "bOK", "hObject, sSoundBank", "", false, "Gives the object the sound bank NAME of the pack (Resources/SoundBanks/NAME.snb), whose sounds sound.play plays; false when it is not found.") \
    FUNCTION(Public, "setAnimBank", AIScriptAPI_Object::SetAnimBank, "bOK", "hObject, sAnimBank", "", false, "Gives the object the animation bank NAME of the pack; false when it is not found.") \
    FUNCTION(Public, "transformVector", AIScriptAPI_Object::TransformVector, "x, y, z", "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace", "", false, "A direction given in one space (kSrcSpace) expressed in another (kDstSpace), turned but not moved.") \
    FUNCTION(Public, "transformPoint", AIScriptAPI_Object::TransformPoint, "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace", "", false, "A point given in one space (kSrcSpace) expressed in another (kDstSpace).") \
    FUNCTION(Hidden, "rotateAroundTo", AIScriptAPI_Object::RotateAroundTo, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor", "", true, "") \
    FUNCTION(Deprecated, "getAIVariable", AIScriptAPI_Object::GetAIVariable, "vValue", "hObject, sAIModel, sVariable", "", false, "") \
    FUNCTION(Deprecated, "setAIVariable", AIScriptAPI_Object::SetAIVariable, "bOK", "hObject, sAIModel, sVariable, vValue", "", false, "") \
    FUNCTION(Deprecated, "interpolateTranslation", AIScriptAPI_Object::InterpolateTranslation, "", "", "Deprecated : do not use", false, "") \
    FUNCTION(Deprecated, "interpolateRotation", AIScriptAPI_Object::InterpolateRotation, "", "", "Deprecated : do not use", false, "") \
    CONSTANT(Public, "kGlobalSpace", 1, 0.0f, nullptr, false, "Spaces in which positions, rotations and scales are given: the scene's (global), the parent's or the object's own (local)") \
    CONSTANT(Public, "kParentSpace", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kLocalSpace", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeDummy", 1, 0.0f, nullptr, false, "Kinds of object attribute, for isKindOf") \
    CONSTANT(Public, "kTypeCamera", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeGroup", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeLight", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeSfx", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeShape", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeSensor", 1, 32.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeOccluder", 1, 64.0f, nullptr, true, "") \
    CONSTANT(Public, "kTypeCollider", 1, 128.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeReflector", 1, 256.0f, nullptr, false, "") \
    CONSTANT(Public, "kTypeProjector", 1, 512.0f, nullptr, false, "") \
    CONSTANT(Public, "kControllerTypeAny", 1, 0.0f, nullptr, false, "Kinds of controller of an object") \
    CONSTANT(Public, "kControllerTypeAI", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kControllerTypeAnimation", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kControllerTypeDynamics", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kControllerTypeNavigation", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kControllerTypeSound", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kTransformOptionInheritsParentTranslation", 1, 0.0f, nullptr, false, "What an object takes from its parent's transform, for setTransformOption") \
    CONSTANT(Public, "kTransformOptionInheritsParentRotation", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kTransformOptionInheritsParentScale", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kTransformOptionTranslationAffectedByParentRotation", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kTransformOptionTranslationAffectedByParentScale", 1, 4.0f, nullptr, false, "")

// The pixel map package. Departures from the native mirror: clear and the hidden setPixelFormat
// have none; the natives setPixels and getPixels have no script twin (AIScriptAPI_PixelMap).
#define CORVANE_SCRIPT_PACKAGE_PIXELMAP(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getWidth", AIScriptAPI_PixelMap::GetWidth, "nWidth", "hPixelMap", "", false, "The pixel map's width in pixels; nil for an invalid handle.") \
    FUNCTION(Public, "getHeight", AIScriptAPI_PixelMap::GetHeight, "nHeight", "hPixelMap", "", false, "The pixel map's height in pixels; nil for an invalid handle.") \
    FUNCTION(Public, "resize", AIScriptAPI_PixelMap::Resize, "bOK", "hPixelMap, nWidth, nHeight", "", false, "Resizes the pixel map and clears it, to powers of two (at least 8, at most the device's texture limit, within the game's pixel-map budget); false for other sizes; a size with one side equal to the current one changes nothing and answers true.") \
    FUNCTION(Public, "lock", AIScriptAPI_PixelMap::Lock, "bOK", "hPixelMap", "", false, "Locks the pixel map so that the drawing functions, setPixel and clear can write it; false when its texture is not ready.") \
    FUNCTION(Public, "unlock", AIScriptAPI_PixelMap::Unlock, "", "hPixelMap", "", false, "Unlocks the pixel map, sending what was drawn to its texture.") \
    FUNCTION(Public, "setPixel", AIScriptAPI_PixelMap::SetPixel, "", "hPixelMap, x, y, r, g, b, a", "", false, "Writes pixel (x, y) (from 0, 0 at the top left) with r, g, b, a from 0 to 255, unblended; nothing unless locked or outside the map.") \
    FUNCTION(Public, "getPixel", AIScriptAPI_PixelMap::GetPixel, "r, g, b, a", "hPixelMap, x, y", "", false, "The r, g, b, a (0 to 255) of pixel (x, y), locked or not; four nils outside the map or for an invalid handle.") \
    FUNCTION(Public, "createBrushFromTexture", AIScriptAPI_PixelMap::CreateBrushFromTexture, "bOK", "hPixelMap, sBrush, sTexture", "", false, "Makes the brush sBrush (replacing one of that name) from the texture file sTexture of the pack; false when the texture cannot be read.") \
    FUNCTION(Public, "createBrushFromRectangle", AIScriptAPI_PixelMap::CreateBrushFromRectangle, "bOK", "hPixelMap, sBrush, x1, y1, x2, y2", "", false, "Makes the brush sBrush (replacing one of that name) from the map's pixels between two corners, both included; false for an empty name or rectangle.") \
    FUNCTION(Public, "destroyBrush", AIScriptAPI_PixelMap::DestroyBrush, "", "hPixelMap, sBrush", "", false, "Removes the brush of that name; nothing when there is none.") \
    FUNCTION(Public, "getBrushCount", AIScriptAPI_PixelMap::GetBrushCount, "nCount", "hPixelMap", "", false, "The number of brushes of the pixel map; 0 for an invalid handle.") \
    FUNCTION(Public, "getBrushOrigin", AIScriptAPI_PixelMap::GetBrushOrigin, "x, y", "hPixelMap, sBrush", "", false, "The brush pixel placed on the drawing point, x, y from its top left; nil, nil when there is no such brush.") \
    FUNCTION(Public, "setBrushOrigin", AIScriptAPI_PixelMap::SetBrushOrigin, "", "hPixelMap, sBrush, x, y", "", false, "Sets which brush pixel (from its top left, limited to the brush) lands on the drawing point; nothing when there is no such brush.") \
    FUNCTION(Public, "getBrushWidth", AIScriptAPI_PixelMap::GetBrushWidth, "nWidth", "hPixelMap, sBrush", "", false, "The brush's width in pixels; nil when there is no such brush.") \
    FUNCTION(Public, "getBrushHeight", AIScriptAPI_PixelMap::GetBrushHeight, "nHeight", "hPixelMap, sBrush", "", false, "The brush's height in pixels; nil when there is no such brush.") \
    FUNCTION(Public, "setPenColor", AIScriptAPI_PixelMap::SetPenColor, "", "hPixelMap, r, g, b, a", "", false, "Sets the colour of lines and outlines, r, g, b, a from 0 to 255; a brush pen is tinted by it (white leaves it unchanged).") \
    FUNCTION(Public, "setFillColor", AIScriptAPI_PixelMap::SetFillColor, "", "hPixelMap, r, g, b, a", "", false, "Sets the colour that fills rectangles, r, g, b, a from 0 to 255; a fill brush is tinted by it.") \
    FUNCTION(Public, "setPenBrush", AIScriptAPI_PixelMap::SetPenBrush, "", "hPixelMap, sBrush", "", false, "Names the brush that the pen stamps in pixelmap.kPenModeBrush; a name no brush has draws nothing.") \
    FUNCTION(Public, "setFillBrush", AIScriptAPI_PixelMap::SetFillBrush, "", "hPixelMap, sBrush", "", false, "Names the brush repeated across rectangles in pixelmap.kFillModeBrush; a name no brush has fills nothing.") \
    FUNCTION(Public, "setPenMode", AIScriptAPI_PixelMap::SetPenMode, "", "hPixelMap, kPenMode", "", false, "Sets how points, lines and outlines are drawn: pixelmap.kPenModeNone, kPenModeSolid or kPenModeBrush.") \
    FUNCTION(Public, "setFillMode", AIScriptAPI_PixelMap::SetFillMode, "", "hPixelMap, kFillMode", "", false, "Sets how rectangles are filled: pixelmap.kFillModeNone, kFillModeSolid or kFillModeBrush.") \
    FUNCTION(Public, "setBlendMode", AIScriptAPI_PixelMap::SetBlendMode, "", "hPixelMap, kBlendMode", "", false, "Sets how drawn pixels combine with the map's: pixelmap.kBlendModeDecal (mixed by their alpha) or kBlendModeReplace.") \
    FUNCTION(Public, "clear", AIScriptAPI_PixelMap::Clear, "", "hPixelMap, r, g, b, a", "", false, "Sets every pixel to r, g, b, a (0 to 255), unblended; nothing unless locked.") \
    FUNCTION(Public, "drawPoint", AIScriptAPI_PixelMap::DrawPoint, "", "hPixelMap, x, y", "", false, "Draws a point at (x, y) with the pen; nothing unless locked.") \
    FUNCTION(Public, "drawLine", AIScriptAPI_PixelMap::DrawLine, "", "hPixelMap, x1, y1, x2, y2", "", false, "Draws a line between two points, both included, with the pen; nothing unless locked.") \
    FUNCTION(Public, "drawRectangle", AIScriptAPI_PixelMap::DrawRectangle, "", "hPixelMap, x1, y1, x2, y2", "", false, "Fills the rectangle between two corners with the fill, then outlines it with the pen; nothing unless locked.") \
    FUNCTION(Public, "saveToTexture", AIScriptAPI_PixelMap::SaveToTexture, "bOK", "hPixelMap, sName", "", false, "Writes the pixel map into the client's cache as a texture: NAME.tga for a name without extension, or a name ending in .tga or .jpg; false for another extension or when it cannot be written.") \
    FUNCTION(Public, "getResourceHandle", AIScriptAPI_PixelMap::GetResourceHandle, "hPixelMap", "sName", "", false, "The handle of the pixel map of that exact name when it is already loaded; nil otherwise: it never loads one.") \
    FUNCTION(Public, "newInstance", AIScriptAPI_PixelMap::NewInstance, "hPixelMap", "", "", false, "Makes a new empty pixel map, 0 by 0, or nWidth by nHeight (powers of two) when given; it lives until the handler's call ends; nil when it cannot be made.") \
    FUNCTION(Hidden, "setPixelFormat", AIScriptAPI_PixelMap::SetPixelFormat, "bOK", "hPixelMap, kPixelFormat", "", true, "") \
    CONSTANT(Public, "kPenModeNone", 1, 0.0f, nullptr, false, "Pen modes (pixelmap.setPenMode): draw nothing, the pen colour, or the pen brush.") \
    CONSTANT(Public, "kPenModeSolid", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kPenModeBrush", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kFillModeNone", 1, 0.0f, nullptr, false, "Fill modes (pixelmap.setFillMode): fill nothing, the fill colour, or the fill brush.") \
    CONSTANT(Public, "kFillModeSolid", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kFillModeBrush", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kBlendModeDecal", 1, 0.0f, nullptr, false, "Blend modes (pixelmap.setBlendMode): mix by the drawn colour's alpha, or replace.") \
    CONSTANT(Public, "kBlendModeReplace", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Hidden, "kPixelFormatR8G8B8A8", 1, 3.0f, nullptr, true, "") \
    CONSTANT(Hidden, "kPixelFormatB8G8R8A8", 1, 5.0f, nullptr, true, "")

// The projector package: colour, opacity, frustum, clip mask and projected map of an object's
// projector attribute. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_PROJECTOR(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setColor", AIScriptAPI_Projector::SetColor, "", "hObject, nRed, nGreen, nBlue", "", false, "Sets the projector's colour, each channel from 0 to 1 (clamped), keeping its opacity; an object without a projector changes nothing.") \
    FUNCTION(Public, "getColor", AIScriptAPI_Projector::GetColor, "r, g, b", "hObject", "", false, "The projector's red, green and blue, each from 0 to 1; 0, 0, 0 without a projector.") \
    FUNCTION(Public, "setOpacity", AIScriptAPI_Projector::SetOpacity, "", "hObject, nOpacity", "", false, "Sets the projector's opacity, from 0 (invisible) to 1 (clamped).") \
    FUNCTION(Public, "getOpacity", AIScriptAPI_Projector::GetOpacity, "nOpacity", "hObject", "", false, "The projector's opacity, from 0 to 1; 0 without a projector.") \
    FUNCTION(Public, "setFieldOfView", AIScriptAPI_Projector::SetFieldOfView, "", "hObject, nAngle", "", false, "Sets the projector's field of view in degrees (30 by default; limited to 0.06 to 360).") \
    FUNCTION(Public, "getFieldOfView", AIScriptAPI_Projector::GetFieldOfView, "nAngle", "hObject", "", false, "The projector's field of view in degrees; 0 without a projector.") \
    FUNCTION(Public, "setMinClipDistance", AIScriptAPI_Projector::SetMinClipDistance, "", "hObject, nDistance", "", false, "Sets the distance from the projector, in scene units, before which nothing is projected on (at least 0.001; 0.1 by default).") \
    FUNCTION(Public, "getMinClipDistance", AIScriptAPI_Projector::GetMinClipDistance, "nDistance", "hObject", "", false, "The distance before which nothing is projected on, in scene units; 0 without a projector.") \
    FUNCTION(Public, "setMaxClipDistance", AIScriptAPI_Projector::SetMaxClipDistance, "", "hObject, nDistance", "", false, "Sets the distance from the projector, in scene units, beyond which nothing is projected on (50 by default).") \
    FUNCTION(Public, "getMaxClipDistance", AIScriptAPI_Projector::GetMaxClipDistance, "nDistance", "hObject", "", false, "The distance beyond which nothing is projected on, in scene units; 0 without a projector.") \
    FUNCTION(Public, "setMap", AIScriptAPI_Projector::SetMap, "", "hObject, kMapName, sMapType", "", false, "Projects the resource named by the second argument, of the kind given by the third (projector.kMapType…); an empty name removes the map, a name not found keeps the old one.") \
    FUNCTION(Public, "playMapMovie", AIScriptAPI_Projector::PlayMapMovie, "", "hObject", "", false, "Plays or resumes the projected movie; nothing when the map is not a movie.") \
    FUNCTION(Public, "pauseMapMovie", AIScriptAPI_Projector::PauseMapMovie, "", "hObject", "", false, "Pauses the projected movie; nothing when the map is not a movie.") \
    FUNCTION(Public, "stopMapMovie", AIScriptAPI_Projector::StopMapMovie, "", "hObject", "", false, "Stops the projected movie and rewinds it; nothing when the map is not a movie.") \
    FUNCTION(Public, "setClipMaskBit", AIScriptAPI_Projector::SetClipMaskBit, "", "hObject, nBit, bValue", "", false, "Sets or clears bit nBit (0 to 15) of the mask that selects what the projector projects on; bits 16 to 31 change nothing and nBit wraps modulo 32.") \
    FUNCTION(Public, "getClipMaskBit", AIScriptAPI_Projector::GetClipMaskBit, "bValue", "hObject, nBit", "", false, "Bit nBit (0 to 15, modulo 32) of the projector's clip mask; false for bits 16 to 31 or without a projector.") \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false, "Kinds of map a projector casts (projector.setMap): texture, texture clip, render map, pixel map, movie.") \
    CONSTANT(Public, "kMapTypeTextureClip", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypeRenderMap", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypeMovie", 1, 4.0f, nullptr, false, "")

// The scene package. Departures from the native mirror: the slot-indexed background map
// functions (setBackgroundMap and its five siblings), setSoundReverbPreset,
// setSoundReverbLevel and launchRay have no native; the native setRuntimeObjectTag runs
// setObjectTag's body under a second id.
#define CORVANE_SCRIPT_PACKAGE_SCENE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getName", AIScriptAPI_Scene::GetName, "sName", "hScene", "", false, "The scene's name; \"\" when there is no scene or the name is empty.") \
    FUNCTION(Public, "getUserCount", AIScriptAPI_Scene::GetUserCount, "nCount", "hScene", "", false, "The number of users in the scene; 0 for an invalid handle.") \
    FUNCTION(Public, "getUserAt", AIScriptAPI_Scene::GetUserAt, "hUser", "hScene, nIndex", "", false, "The user at an index (0 to getUserCount - 1) of the users in the scene; nil past the last.") \
    FUNCTION(Public, "sendEventToAllUsers", AIScriptAPI_Scene::SendEventToAllUsers, "", "hScene, sAIModel, sEvent, ...", "", false, "Calls the handler sEvent of the AI model sAIModel of every user in the scene, with the arguments that follow.") \
    FUNCTION(Public, "sendEventToAllObjects", AIScriptAPI_Scene::SendEventToAllObjects, "", "hScene, sAIModel, sEvent, ...", "", false, "Calls the handler sEvent of the AI model sAIModel of every object of the scene that runs it, with the arguments that follow.") \
    FUNCTION(Public, "getTaggedObjectCount", AIScriptAPI_Scene::GetTaggedObjectCount, "nCount", "hScene", "", false, "The number of tagged objects of the scene; 0 for an invalid handle.") \
    FUNCTION(Public, "getTaggedObjectAt", AIScriptAPI_Scene::GetTaggedObjectAt, "hObject", "hScene, nIndex", "", false, "The tagged object at an index (0 to getTaggedObjectCount - 1); nil past the last.") \
    FUNCTION(Public, "getTaggedObjectTagAt", AIScriptAPI_Scene::GetTaggedObjectTagAt, "sTag", "hScene, nIndex", "", false, "The tag of the tagged object at an index (0 to getTaggedObjectCount - 1); \"\" past the last.") \
    FUNCTION(Public, "getTaggedObject", AIScriptAPI_Scene::GetTaggedObject, "hObject", "hScene, sTag", "", false, "The object of the scene that carries that tag (exact, case-sensitive); nil when there is none.") \
    FUNCTION(Public, "getObjectTag", AIScriptAPI_Scene::GetObjectTag, "sTag", "hScene, hObject", "", false, "The tag of hObject when hObject belongs to hScene and has a tag there; \"\" otherwise.") \
    FUNCTION(Public, "setObjectTag", AIScriptAPI_Scene::SetObjectTag, "bOK", "hScene, hObject, sTag", "", false, "Tags an object of the scene (replacing its tag), or removes its tag with \"\"; false when another object holds the tag (logged) or the object is in another scene.") \
    FUNCTION(Public, "createRuntimeObject", AIScriptAPI_Scene::CreateRuntimeObject, "hObject", "hScene, sModel", "", false, "Makes an object of the scene from the model sModel of the pack (an empty name makes an empty object) and gives it; nil when the model is not found.") \
    FUNCTION(Public, "destroyRuntimeObject", AIScriptAPI_Scene::DestroyRuntimeObject, "", "hScene, hObject", "", false, "Destroys an object made by createRuntimeObject, with its children, at the end of the frame (its handles work until then); other objects are left as they are.") \
    FUNCTION(Public, "combineRuntimeObjectsGroup", AIScriptAPI_Scene::CombineRuntimeObjectsGroup, "hObject", "hScene, hGroupObject", "", false, "Makes a new runtime object whose one mesh merges the meshes of hGroupObject's children (which stay as they are); nil when it cannot.") \
    FUNCTION(Public, "setBackgroundColor", AIScriptAPI_Scene::SetBackgroundColor, "", "hScene, r, g, b", "", false, "Sets the colour drawn behind the scene, each channel from 0 to 1 (clamped), keeping its opacity.") \
    FUNCTION(Public, "getBackgroundColor", AIScriptAPI_Scene::GetBackgroundColor, "r, g, b", "hScene", "", false, "The colour drawn behind the scene, each channel from 0 to 1; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setBackgroundOpacity", AIScriptAPI_Scene::SetBackgroundOpacity, "", "hScene, nOpacity", "", false, "Sets the opacity of the scene's background colour, from 0 to 1 (clamped).") \
    FUNCTION(Public, "getBackgroundOpacity", AIScriptAPI_Scene::GetBackgroundOpacity, "nOpacity", "hScene", "", false, "The opacity of the scene's background colour, from 0 to 1; 1 for an invalid handle.") \
    FUNCTION(Public, "setBackgroundMap", AIScriptAPI_Scene::SetBackgroundMap, "", "hScene, nSlot, hResource | (sMapName, kMapType)", "", false, "Sets background map slot nSlot (0 to 7) to a resource handle or to the texture of that name; \"\" or nil clears the slot; a fourth argument is read as a resource type number, not a map kind (texture 1, the default); a name not found keeps the slot.") \
    FUNCTION(Public, "setBackgroundMapOpacity", AIScriptAPI_Scene::SetBackgroundMapOpacity, "", "hScene, nSlot, nOpacity", "", false, "Sets the opacity of background map slot nSlot (0 to 7), from 0 to 1.") \
    FUNCTION(Public, "setBackgroundMapUVOffset", AIScriptAPI_Scene::SetBackgroundMapUVOffset, "", "hScene, nSlot, nOffsetU, nOffsetV", "", false, "Shifts background map slot nSlot (0 to 7) by u, v in texture units (1 is the whole map).") \
    FUNCTION(Public, "setBackgroundMapUVScale", AIScriptAPI_Scene::SetBackgroundMapUVScale, "", "hScene, nSlot, nScaleU, nScaleV", "", false, "Scales background map slot nSlot (0 to 7) by u, v (1, 1 by default).") \
    FUNCTION(Public, "setBackgroundMapAddressingMode", AIScriptAPI_Scene::SetBackgroundMapAddressingMode, "", "hScene, nSlot, kAddressingModeU, kAddressingModeV", "", false, "Sets how background map slot nSlot repeats along u and v: scene.kAddressingModeRepeat or kAddressingModeClamp (the default).") \
    FUNCTION(Public, "setBackgroundMapFilteringMode", AIScriptAPI_Scene::SetBackgroundMapFilteringMode, "", "hScene, nSlot, kFilteringMode", "", false, "Sets the texture filtering of background map slot nSlot: scene.kFilteringModeNearest, kFilteringModeBilinear (the default) or kFilteringModeTrilinear.") \
    FUNCTION(Public, "setSkyBoxColor", AIScriptAPI_Scene::SetSkyBoxColor, "", "hScene, r, g, b", "", false, "Sets the colour the sky box is tinted with, each channel from 0 to 1 (clamped).") \
    FUNCTION(Public, "getSkyBoxColor", AIScriptAPI_Scene::GetSkyBoxColor, "r, g, b", "hScene", "", false, "The sky box's colour, each channel from 0 to 1; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setSkyBoxFaceMap", AIScriptAPI_Scene::SetSkyBoxFaceMap, "", "hScene, kFace, sMapName", "", false, "Sets the texture of a sky box face (scene.kSkyBoxFace…); \"\" or a name not found clears the face.") \
    FUNCTION(Public, "setAmbientColor", AIScriptAPI_Scene::SetAmbientColor, "", "hScene, r, g, b", "", false, "Sets the light every object of the scene receives from all sides, each channel from 0 to 1 (clamped).") \
    FUNCTION(Public, "getAmbientColor", AIScriptAPI_Scene::GetAmbientColor, "r, g, b", "hScene", "", false, "The scene's ambient light colour, each channel from 0 to 1; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setShadowAmbientColor", AIScriptAPI_Scene::SetShadowAmbientColor, "", "hScene, r, g, b", "", false, "Sets the colour of the light left in dynamic shadows, each channel from 0 to 1 (clamped).") \
    FUNCTION(Public, "getShadowAmbientColor", AIScriptAPI_Scene::GetShadowAmbientColor, "r, g, b", "hScene", "", false, "The scene's shadow ambient colour, each channel from 0 to 1; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setFogDensity", AIScriptAPI_Scene::SetFogDensity, "", "hScene, nDensity", "", false, "Sets the density of the scene's fog (0, the default, is no fog).") \
    FUNCTION(Public, "getFogDensity", AIScriptAPI_Scene::GetFogDensity, "nDensity", "hScene", "", false, "The density of the scene's fog; 0 for an invalid handle.") \
    FUNCTION(Public, "setFogColor", AIScriptAPI_Scene::SetFogColor, "", "hScene, r, g, b", "", false, "Sets the colour of the scene's fog, each channel from 0 to 1 (clamped).") \
    FUNCTION(Public, "getFogColor", AIScriptAPI_Scene::GetFogColor, "r, g, b", "hScene", "", false, "The colour of the scene's fog, each channel from 0 to 1; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setDistanceFogStart", AIScriptAPI_Scene::SetDistanceFogStart, "", "hScene, nStart", "", false, "Sets the distance from the camera, in scene units, where the fog starts.") \
    FUNCTION(Public, "getDistanceFogStart", AIScriptAPI_Scene::GetDistanceFogStart, "nStart", "hScene", "", false, "The distance from the camera where the fog starts, in scene units; 0 for an invalid handle.") \
    FUNCTION(Public, "setHeightFogLevel", AIScriptAPI_Scene::SetHeightFogLevel, "", "hScene, nLevel", "", false, "Sets the height, in scene units, below which the height fog lies.") \
    FUNCTION(Public, "getHeightFogLevel", AIScriptAPI_Scene::GetHeightFogLevel, "nLevel", "hScene", "", false, "The height below which the height fog lies, in scene units; 0 for an invalid handle.") \
    FUNCTION(Public, "setHeightFogDensityFactor", AIScriptAPI_Scene::SetHeightFogDensityFactor, "", "hScene, nFactor", "", false, "Sets the factor applied to the fog density for the height fog (1 by default).") \
    FUNCTION(Public, "getHeightFogDensityFactor", AIScriptAPI_Scene::GetHeightFogDensityFactor, "nFactor", "hScene", "", false, "The height fog density factor; 0 for an invalid handle.") \
    FUNCTION(Public, "createOcean", AIScriptAPI_Scene::CreateOcean, "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling", "", false, "Gives the scene an animated ocean (replacing its ocean) of nGridSize vertices a side (a power of two below 65536), nUnitSize scene units apart, waves repeated nWavesTiling times; false, with no ocean left, for another grid size.") \
    FUNCTION(Public, "destroyOcean", AIScriptAPI_Scene::DestroyOcean, "", "hScene", "", false, "Removes the scene's ocean and its foam map; its other settings stay for a later createOcean.") \
    FUNCTION(Public, "setOceanWavesAmplitude", AIScriptAPI_Scene::SetOceanWavesAmplitude, "", "hScene, nAmplitude", "", false, "Sets the height of the ocean's waves (2 by default); 0 flattens the ocean at once.") \
    FUNCTION(Public, "getOceanWavesAmplitude", AIScriptAPI_Scene::GetOceanWavesAmplitude, "nAmplitude", "hScene", "", false, "The height of the ocean's waves; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanWavesMeanHeight", AIScriptAPI_Scene::SetOceanWavesMeanHeight, "", "hScene, nHeight", "", false, "Sets the height of the ocean's surface at rest, in scene units (0 by default).") \
    FUNCTION(Public, "getOceanWavesMeanHeight", AIScriptAPI_Scene::GetOceanWavesMeanHeight, "nHeight", "hScene", "", false, "The height of the ocean's surface at rest, in scene units; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanWavesFrequency", AIScriptAPI_Scene::SetOceanWavesFrequency, "", "hScene, nFrequency", "", false, "Sets how fast the ocean's waves move (0.2 by default).") \
    FUNCTION(Public, "getOceanWavesFrequency", AIScriptAPI_Scene::GetOceanWavesFrequency, "nFrequency", "hScene", "", false, "How fast the ocean's waves move; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanUnderwaterFogDensity", AIScriptAPI_Scene::SetOceanUnderwaterFogDensity, "", "hScene, nDensity", "", false, "Sets the density of the fog seen below the ocean's surface (0.05 by default).") \
    FUNCTION(Public, "getOceanUnderwaterFogDensity", AIScriptAPI_Scene::GetOceanUnderwaterFogDensity, "nDensity", "hScene", "", false, "The density of the underwater fog; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanUnderwaterFogColor", AIScriptAPI_Scene::SetOceanUnderwaterFogColor, "", "hScene, r, g, b", "", false, "Sets the colour of the fog seen below the ocean's surface, each channel from 0 to 1 (clamped).") \
    FUNCTION(Public, "getOceanUnderwaterFogColor", AIScriptAPI_Scene::GetOceanUnderwaterFogColor, "r, g, b", "hScene", "", false, "The colour of the underwater fog, each channel from 0 to 1; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanSurfaceColor", AIScriptAPI_Scene::SetOceanSurfaceColor, "", "hScene, r, g, b", "", false, "Sets the colour of the ocean's surface, each channel from 0 to 1 (clamped); nothing while the scene has no ocean.") \
    FUNCTION(Public, "getOceanSurfaceColor", AIScriptAPI_Scene::GetOceanSurfaceColor, "r, g, b", "hScene", "", false, "The colour of the ocean's surface, each channel from 0 to 1; 0, 0, 0 while the scene has no ocean.") \
    FUNCTION(Public, "setOceanSurfaceColorFactor", AIScriptAPI_Scene::SetOceanSurfaceColorFactor, "", "hScene, nFactor", "", false, "Sets how much the surface colour tints the ocean, from 0 to 1 (clamped); nothing while the scene has no ocean.") \
    FUNCTION(Public, "getOceanSurfaceColorFactor", AIScriptAPI_Scene::GetOceanSurfaceColorFactor, "nFactor", "hScene", "", false, "How much the surface colour tints the ocean, from 0 to 1; 0 while the scene has no ocean.") \
    FUNCTION(Public, "setOceanSurfaceColorMaxDistance", AIScriptAPI_Scene::SetOceanSurfaceColorMaxDistance, "", "hScene, nDistance", "", false, "Sets the distance, in scene units, up to which the surface colour applies; nothing while the scene has no ocean.") \
    FUNCTION(Public, "getOceanSurfaceColorMaxDistance", AIScriptAPI_Scene::GetOceanSurfaceColorMaxDistance, "nDistance", "hScene", "", false, "The distance up to which the surface colour applies, in scene units; 0 while the scene has no ocean.") \
    FUNCTION(Public, "getOceanHeight", AIScriptAPI_Scene::GetOceanHeight, "nHeight", "hScene, x, z", "", false, "The height of the ocean's surface at x, z (global, scene units); the mean height outside the ocean's square; 0 while the scene has no ocean.") \
    FUNCTION(Public, "getOceanNormal", AIScriptAPI_Scene::GetOceanNormal, "i, j, k", "hScene, x, z", "", false, "The normal of the ocean's surface at x, z (not normalised); 0, 1, 0 outside the ocean or while the scene has none.") \
    FUNCTION(Public, "setOceanFoamMap", AIScriptAPI_Scene::SetOceanFoamMap, "", "hScene, sMapName", "", false, "Sets the texture of the ocean's foam; \"\" or a name not found removes it.") \
    FUNCTION(Public, "setOceanFoamMapTiling", AIScriptAPI_Scene::SetOceanFoamMapTiling, "", "hScene, nValue", "", false, "Sets how many times the foam texture repeats per scene unit (0.25 by default).") \
    FUNCTION(Public, "getOceanFoamMapTiling", AIScriptAPI_Scene::GetOceanFoamMapTiling, "nValue", "hScene", "", false, "The tiling of the ocean's foam texture; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanNormalMapTiling", AIScriptAPI_Scene::SetOceanNormalMapTiling, "", "hScene, nValue", "", false, "Sets how many times the ocean's normal map repeats per scene unit (0.05 by default).") \
    FUNCTION(Public, "getOceanNormalMapTiling", AIScriptAPI_Scene::GetOceanNormalMapTiling, "nValue", "hScene", "", false, "The tiling of the ocean's normal map; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanReflectionNoiseScale", AIScriptAPI_Scene::SetOceanReflectionNoiseScale, "", "hScene, nScale", "", false, "Sets how much the waves distort the ocean's reflection (0.1 by default).") \
    FUNCTION(Public, "getOceanReflectionNoiseScale", AIScriptAPI_Scene::GetOceanReflectionNoiseScale, "nScale", "hScene", "", false, "How much the waves distort the ocean's reflection; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanRefractionNoiseScale", AIScriptAPI_Scene::SetOceanRefractionNoiseScale, "", "hScene, nScale", "", false, "Sets how much the waves distort what is seen through the ocean (0.1 by default).") \
    FUNCTION(Public, "getOceanRefractionNoiseScale", AIScriptAPI_Scene::GetOceanRefractionNoiseScale, "nScale", "hScene", "", false, "How much the waves distort what is seen through the ocean; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanFresnelPower", AIScriptAPI_Scene::SetOceanFresnelPower, "", "hScene, nPower", "", false, "Sets the fresnel power of the ocean: how sharply reflection gives way to transparency as the view steepens (8 by default).") \
    FUNCTION(Public, "getOceanFresnelPower", AIScriptAPI_Scene::GetOceanFresnelPower, "nPower", "hScene", "", false, "The ocean's fresnel power; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanFresnelBias", AIScriptAPI_Scene::SetOceanFresnelBias, "", "hScene, nBias", "", false, "Sets the least reflection the ocean shows, even seen from above (0.1 by default).") \
    FUNCTION(Public, "getOceanFresnelBias", AIScriptAPI_Scene::GetOceanFresnelBias, "nBias", "hScene", "", false, "The ocean's fresnel bias; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanReflectorBias", AIScriptAPI_Scene::SetOceanReflectorBias, "", "hScene, nBias", "", false, "Sets the height offset of the plane the ocean reflects in (0 by default).") \
    FUNCTION(Public, "getOceanReflectorBias", AIScriptAPI_Scene::GetOceanReflectorBias, "nBias", "hScene", "", false, "The ocean's reflector bias; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanDepthAttenuationFactor", AIScriptAPI_Scene::SetOceanDepthAttenuationFactor, "", "hScene, nFactor", "", false, "Sets how fast the ocean hides what lies below as the water deepens, 0 to 32 (clamped; 0 by default).") \
    FUNCTION(Public, "getOceanDepthAttenuationFactor", AIScriptAPI_Scene::GetOceanDepthAttenuationFactor, "nFactor", "hScene", "", false, "The ocean's depth attenuation factor; 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanReflectedObjectsMaxSurfaceDistance", AIScriptAPI_Scene::SetOceanReflectedObjectsMaxSurfaceDistance, "", "hScene, nDistance", "", false, "Sets how far from the surface, in scene units, objects are still reflected by the ocean (9999 by default).") \
    FUNCTION(Public, "getOceanReflectedObjectsMaxSurfaceDistance", AIScriptAPI_Scene::GetOceanReflectedObjectsMaxSurfaceDistance, "nDistance", "hScene", "", false, "How far from the surface objects are reflected, in scene units; 9999 for an invalid handle.") \
    FUNCTION(Public, "setOceanFoamMapScrollingSpeed", AIScriptAPI_Scene::SetOceanFoamMapScrollingSpeed, "", "hScene, x, z", "", false, "Sets how fast the foam texture scrolls along x and z.") \
    FUNCTION(Public, "getOceanFoamMapScrollingSpeed", AIScriptAPI_Scene::GetOceanFoamMapScrollingSpeed, "x, z", "hScene", "", false, "How fast the foam texture scrolls along x and z; 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanNormalMapScrollingSpeed", AIScriptAPI_Scene::SetOceanNormalMapScrollingSpeed, "", "hScene, x, z", "", false, "Sets how fast the ocean's normal map scrolls along x and z.") \
    FUNCTION(Public, "getOceanNormalMapScrollingSpeed", AIScriptAPI_Scene::GetOceanNormalMapScrollingSpeed, "x, z", "hScene", "", false, "How fast the ocean's normal map scrolls along x and z; 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setOceanUseFramebufferAsRefractionMap", AIScriptAPI_Scene::SetOceanUseFramebufferAsRefractionMap, "", "hScene, bUse", "", false, "Makes the ocean show what lies below from the already drawn frame instead of a render map of its own, or not.") \
    FUNCTION(Public, "getOceanUseFramebufferAsRefractionMap", AIScriptAPI_Scene::GetOceanUseFramebufferAsRefractionMap, "bUse", "hScene", "", false, "True when the ocean takes what lies below from the drawn frame; false for an invalid handle.") \
    FUNCTION(Public, "setColorLevels", AIScriptAPI_Scene::SetColorLevels, "", "hScene, r, g, b, nFactor", "", false, "Sets the colour levels of the scene's picture, r, g, b from 0 to 2 (1 unchanged), applied by nFactor from 0 (off, the default) to 1.") \
    FUNCTION(Public, "getColorLevels", AIScriptAPI_Scene::GetColorLevels, "r, g, b, nFactor", "hScene", "", false, "The colour levels r, g, b (0 to 2) and their factor (0 to 1); zeros for an invalid handle.") \
    FUNCTION(Public, "setColorSaturation", AIScriptAPI_Scene::SetColorSaturation, "", "hScene, r, g, b, nFactor", "", false, "Sets the colour saturation of the scene's picture, r, g, b from 0 to 1, applied by nFactor from 0 (off, the default) to 1.") \
    FUNCTION(Public, "getColorSaturation", AIScriptAPI_Scene::GetColorSaturation, "r, g, b, nFactor", "hScene", "", false, "The colour saturation r, g, b and its factor, all 0 to 1; zeros for an invalid handle.") \
    FUNCTION(Public, "setColorContrast", AIScriptAPI_Scene::SetColorContrast, "", "hScene, nContrast", "", false, "Sets the contrast of the scene's picture, -1 to 100 (clamped; 0 unchanged).") \
    FUNCTION(Public, "getColorContrast", AIScriptAPI_Scene::GetColorContrast, "nContrast", "hScene", "", false, "The contrast of the scene's picture; 0 for an invalid handle.") \
    FUNCTION(Public, "setMonochromeFilter", AIScriptAPI_Scene::SetMonochromeFilter, "", "hScene, r, g, b, nFactor", "", false, "Turns the scene's picture towards one colour r, g, b (0 to 1) by nFactor, from 0 (off, the default) to 1.") \
    FUNCTION(Public, "getMonochromeFilter", AIScriptAPI_Scene::GetMonochromeFilter, "r, g, b, nFactor", "hScene", "", false, "The monochrome filter's colour r, g, b and its factor, all 0 to 1; zeros for an invalid handle.") \
    FUNCTION(Public, "setGammaCorrection", AIScriptAPI_Scene::SetGammaCorrection, "", "hScene, nGamma", "", false, "Sets the gamma of the scene's picture, 0 to 100 (clamped; 1 unchanged).") \
    FUNCTION(Public, "getGammaCorrection", AIScriptAPI_Scene::GetGammaCorrection, "nGamma", "hScene", "", false, "The gamma of the scene's picture; 0 for an invalid handle.") \
    FUNCTION(Public, "setBloomIntensity", AIScriptAPI_Scene::SetBloomIntensity, "", "hScene, nIntensity", "", false, "Sets the strength of the glow around bright areas, 0 (off, the default) to 3 (clamped).") \
    FUNCTION(Public, "getBloomIntensity", AIScriptAPI_Scene::GetBloomIntensity, "nIntensity", "hScene", "", false, "The bloom intensity, 0 to 3; 0 for an invalid handle.") \
    FUNCTION(Public, "setBloomThreshold", AIScriptAPI_Scene::SetBloomThreshold, "", "hScene, nThreshold", "", false, "Sets the brightness above which areas glow, 0 to 1 (clamped; 0.7 by default).") \
    FUNCTION(Public, "getBloomThreshold", AIScriptAPI_Scene::GetBloomThreshold, "nThreshold", "hScene", "", false, "The bloom threshold, 0 to 1; 0 for an invalid handle.") \
    FUNCTION(Public, "setBloomColoring", AIScriptAPI_Scene::SetBloomColoring, "", "hScene, nColoring", "", false, "Sets how much the glow keeps the colour of what glows, 0 to 1 (clamped; 0.5 by default).") \
    FUNCTION(Public, "getBloomColoring", AIScriptAPI_Scene::GetBloomColoring, "nColoring", "hScene", "", false, "The bloom coloring, 0 to 1; 0 for an invalid handle.") \
    FUNCTION(Public, "setBloomMotionBlurFactor", AIScriptAPI_Scene::SetBloomMotionBlurFactor, "", "hScene, nFactor", "", false, "Sets how much the glow trails behind moving bright areas, 0 to 1 (clamped; 0.25 by default).") \
    FUNCTION(Public, "getBloomMotionBlurFactor", AIScriptAPI_Scene::GetBloomMotionBlurFactor, "nFactor", "hScene", "", false, "The bloom motion blur factor, 0 to 1; 0 for an invalid handle.") \
    FUNCTION(Public, "setAmbientOcclusionIntensity", AIScriptAPI_Scene::SetAmbientOcclusionIntensity, "", "hScene, nIntensity", "", false, "Sets the strength of the darkening of creases and corners, 0 (off, the default) to 8 (clamped).") \
    FUNCTION(Public, "getAmbientOcclusionIntensity", AIScriptAPI_Scene::GetAmbientOcclusionIntensity, "nIntensity", "hScene", "", false, "The ambient occlusion intensity, 0 to 8; 0 for an invalid handle.") \
    FUNCTION(Public, "setAmbientOcclusionDistance", AIScriptAPI_Scene::SetAmbientOcclusionDistance, "", "hScene, nDistance", "", false, "Sets how far, in scene units, surfaces darken each other, 0 to 100 (clamped; 0.75 by default).") \
    FUNCTION(Public, "getAmbientOcclusionDistance", AIScriptAPI_Scene::GetAmbientOcclusionDistance, "nDistance", "hScene", "", false, "The ambient occlusion distance, in scene units; 0 for an invalid handle.") \
    FUNCTION(Public, "setAmbientOcclusionSampleCount", AIScriptAPI_Scene::SetAmbientOcclusionSampleCount, "", "hScene, nSampleCount", "", false, "Sets the quality of ambient occlusion: 8, 16 (the default), 24 or 32 samples, the given number rounded to one of them.") \
    FUNCTION(Public, "getAmbientOcclusionSampleCount", AIScriptAPI_Scene::GetAmbientOcclusionSampleCount, "nSampleCount", "hScene", "", false, "The ambient occlusion sample count, 8, 16, 24 or 32; 0 for an invalid handle.") \
    FUNCTION(Public, "setAmbientOcclusionDepthBias", AIScriptAPI_Scene::SetAmbientOcclusionDepthBias, "", "hScene, nDepthBias", "", false, "Sets the depth difference below which surfaces do not darken each other, 0 to 1 (clamped; 0.01 by default).") \
    FUNCTION(Public, "getAmbientOcclusionDepthBias", AIScriptAPI_Scene::GetAmbientOcclusionDepthBias, "nDepthBias", "hScene", "", false, "The ambient occlusion depth bias, 0 to 1; 0 for an invalid handle.") \
    FUNCTION(Public, "setAmbientOcclusionColor", AIScriptAPI_Scene::SetAmbientOcclusionColor, "", "hScene, r, g, b", "", false, "Sets the colour creases and corners darken towards, each channel 0 to 1 (clamped; black by default).") \
    FUNCTION(Public, "getAmbientOcclusionColor", AIScriptAPI_Scene::GetAmbientOcclusionColor, "r, g, b", "hScene", "", false, "The ambient occlusion colour, each channel 0 to 1; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setColorGradingIntensity", AIScriptAPI_Scene::SetColorGradingIntensity, "", "hScene, nIntensity", "", false, "Sets how much the colour grading texture recolours the picture, 0 (off, the default) to 1 (clamped).") \
    FUNCTION(Public, "getColorGradingIntensity", AIScriptAPI_Scene::GetColorGradingIntensity, "nIntensity", "hScene", "", false, "The colour grading intensity, 0 to 1; 0 for an invalid handle.") \
    FUNCTION(Public, "setColorGradingFilteringMode", AIScriptAPI_Scene::SetColorGradingFilteringMode, "", "hScene, kFilteringMode", "", false, "Sets the filtering of the colour grading texture (scene.kFilteringMode…; bilinear by default).") \
    FUNCTION(Public, "getColorGradingFilteringMode", AIScriptAPI_Scene::GetColorGradingFilteringMode, "kFilteringMode", "hScene", "", false, "The filtering of the colour grading texture (scene.kFilteringMode…); 0 for an invalid handle.") \
    FUNCTION(Public, "setColorGradingTexture", AIScriptAPI_Scene::SetColorGradingTexture, "", "hScene, sTexture", "", false, "Fades to the volume texture of that name as the colour lookup over the fade time; \"\" fades the grading out; a name not found changes nothing; a flat texture is refused with a logged error.") \
    FUNCTION(Public, "setColorGradingFadeTime", AIScriptAPI_Scene::SetColorGradingFadeTime, "", "hScene, nFadeTime", "", false, "Sets how many seconds a change of colour grading texture takes, 0 to 8 (clamped; 1 by default).") \
    FUNCTION(Public, "getColorGradingFadeTime", AIScriptAPI_Scene::GetColorGradingFadeTime, "nFadeTime", "hScene", "", false, "How many seconds a change of colour grading texture takes; 0 for an invalid handle.") \
    FUNCTION(Public, "getObjectCount", AIScriptAPI_Scene::GetObjectCount, "nCount", "hScene", "", false, "The number of objects of the scene; 0 for an invalid handle.") \
    FUNCTION(Public, "getObjectAt", AIScriptAPI_Scene::GetObjectAt, "hObject", "hScene, nIndex", "", false, "The object at an index (0 to getObjectCount - 1, by ascending object ID); nil past the last.") \
    FUNCTION(Public, "getFirstHitCollider", AIScriptAPI_Scene::GetFirstHitCollider, "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false, "The first collider object a ray hits (global position, direction of any length, length in scene units), its distance and the hit surface's ID; nil, 0, 0 when nothing is hit.") \
    FUNCTION(Public, "getFirstHitColliderEx", AIScriptAPI_Scene::GetFirstHitColliderEx, "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false, "As getFirstHitCollider, plus the hit point x, y, z and the surface normal i, j, k; nil and eight zeros when nothing is hit.") \
    FUNCTION(Public, "getFirstHitColliderWithID", AIScriptAPI_Scene::GetFirstHitColliderWithID, "hHitColliderObject, nHitColliderDist", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", false, "The first collider object a ray hits on a surface of ID nSurfaceID (0 to 255), and its distance; nil, 0 when nothing is hit.") \
    FUNCTION(Public, "getFirstHitColliderWithIDEx", AIScriptAPI_Scene::GetFirstHitColliderWithIDEx, "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", false, "As getFirstHitColliderWithID, plus the hit point x, y, z and the surface normal i, j, k; nil and seven zeros when nothing is hit.") \
    FUNCTION(Public, "getFirstHitSensor", AIScriptAPI_Scene::GetFirstHitSensor, "hHitSensorObject, nHitSensorDist, nHitSensorID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false, "The object of the first active sensor a ray hits (global position, direction, length in scene units), its distance and the sensor's ID; nil, 0, 0 when nothing is hit.") \
    FUNCTION(Public, "getFirstHitSensorWithID", AIScriptAPI_Scene::GetFirstHitSensorWithID, "hHitSensorObject, nHitSensorDist", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID", "", false, "The object of the first active sensor of ID nSensorID a ray hits, and its distance; nil, 0 when nothing is hit.") \
    FUNCTION(Public, "getFirstHitSensorWithIDInRange", AIScriptAPI_Scene::GetFirstHitSensorWithIDInRange, "hHitSensorObject, nHitSensorDist, nHitSensorID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, nMaxSensorID", "", false, "The object of the first active sensor with an ID from nMinSensorID to nMaxSensorID (both included) a ray hits, its distance and the sensor's ID; nil, 0, 0 when nothing is hit.") \
    FUNCTION(Public, "getFirstHitTerrainChunk", AIScriptAPI_Scene::GetFirstHitTerrainChunk, "nHitChunk, nHitChunkDist, nHitChunkSurfaceID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false, "The index of the first terrain chunk a ray hits, its distance and 0; nil, 0, 0 when nothing is hit.") \
    FUNCTION(Public, "getTerrainHeight", AIScriptAPI_Scene::GetTerrainHeight, "nHeight", "hScene, x, z", "", false, "The height of the scene's terrain at x, z (global, scene units); nil outside the terrain or without one.") \
    FUNCTION(Public, "getTerrainNormal", AIScriptAPI_Scene::GetTerrainNormal, "i, j, k", "hScene, x, z", "", false, "The normal of the scene's terrain at x, z; 0, 1, 0 outside the terrain or without one.") \
    FUNCTION(Public, "getTerrainStatus", AIScriptAPI_Scene::GetTerrainStatus, "nStatus", "hScene", "", false, "How far the terrain has loaded what it needs, from 0 to 1 (1 when nothing is pending); -1 without a terrain.") \
    FUNCTION(Public, "setTerrainTextureFilteringMode", AIScriptAPI_Scene::SetTerrainTextureFilteringMode, "", "hScene, kFilteringMode", "", false, "Sets the texture filtering of the scene's terrain (scene.kFilteringMode…).") \
    FUNCTION(Public, "setTerrainLODSwitchThreshold", AIScriptAPI_Scene::SetTerrainLODSwitchThreshold, "", "hScene, nThreshold", "", false, "Sets the threshold at which the terrain switches between its levels of detail.") \
    FUNCTION(Public, "setTerrainVegetationLayerMaxVisibleInstances", AIScriptAPI_Scene::SetTerrainVegetationLayerMaxVisibleInstances, "", "hScene, nLayer, nCount", "", false, "Sets how many plants of vegetation layer nLayer (from 0) are drawn at most; a layer past the last changes nothing.") \
    FUNCTION(Public, "setTerrainVegetationLayerVisible", AIScriptAPI_Scene::SetTerrainVegetationLayerVisible, "", "hScene, nLayer, bVisible", "", false, "Shows or hides vegetation layer nLayer (from 0); a layer past the last changes nothing.") \
    FUNCTION(Public, "setTerrainVegetationLayerTextureFilteringMode", AIScriptAPI_Scene::SetTerrainVegetationLayerTextureFilteringMode, "", "hScene, nLayer, kFilteringMode", "", false, "Sets the texture filtering of vegetation layer nLayer (scene.kFilteringMode…); a layer past the last changes nothing.") \
    FUNCTION(Public, "getTerrainVegetationLayerCount", AIScriptAPI_Scene::GetTerrainVegetationLayerCount, "nCount", "hScene", "", false, "The number of vegetation layers of the scene's terrain; 0 without a terrain.") \
    FUNCTION(Public, "setDynamicsTimeStep", AIScriptAPI_Scene::SetDynamicsTimeStep, "", "hScene, nTimeStep", "", false, "Sets the fixed step of the scene's physics, in seconds (1/60 by default; 0.00001 or less stops the simulation).") \
    FUNCTION(Public, "getDynamicsTimeStep", AIScriptAPI_Scene::GetDynamicsTimeStep, "nTimeStep", "hScene", "", false, "The fixed step of the scene's physics, in seconds; 0.008333334 for an invalid handle.") \
    FUNCTION(Public, "setDynamicsIterationsPerStep", AIScriptAPI_Scene::SetDynamicsIterationsPerStep, "", "hScene, nIterations", "", false, "Sets how many solver iterations the physics runs per step, 1 to 100 (clamped; 10 by default).") \
    FUNCTION(Public, "getDynamicsIterationsPerStep", AIScriptAPI_Scene::GetDynamicsIterationsPerStep, "nIterations", "hScene", "", false, "The physics solver iterations per step; 10 for an invalid handle.") \
    FUNCTION(Public, "setDynamicsGravity", AIScriptAPI_Scene::SetDynamicsGravity, "", "hScene, x, y, z", "", false, "Sets the gravity of the scene's physics, in scene units per second squared (0, -9.81, 0 by default).") \
    FUNCTION(Public, "getDynamicsGravity", AIScriptAPI_Scene::GetDynamicsGravity, "x, y, z", "hScene", "", false, "The gravity of the scene's physics; 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "setDynamicsFrameTimeFactor", AIScriptAPI_Scene::SetDynamicsFrameTimeFactor, "", "hScene, nFactor", "", false, "Sets the factor applied to the frame time of the scene's physics: 0 freezes it, 1 is normal speed, above 1 faster.") \
    FUNCTION(Public, "getDynamicsFrameTimeFactor", AIScriptAPI_Scene::GetDynamicsFrameTimeFactor, "nFactor", "hScene", "", false, "The physics frame time factor; 1 for an invalid handle.") \
    FUNCTION(Public, "setAnimationsFrameTimeFactor", AIScriptAPI_Scene::SetAnimationsFrameTimeFactor, "", "hScene, nFactor", "", false, "Sets the factor applied to the frame time of the scene's animations: 0 freezes them, 1 is normal speed.") \
    FUNCTION(Public, "getAnimationsFrameTimeFactor", AIScriptAPI_Scene::GetAnimationsFrameTimeFactor, "nFactor", "hScene", "", false, "The animations frame time factor; 1 for an invalid handle.") \
    FUNCTION(Public, "setParticlesFrameTimeFactor", AIScriptAPI_Scene::SetParticlesFrameTimeFactor, "", "hScene, nFactor", "", false, "Sets the factor applied to the frame time of the scene's particles: 0 freezes them, 1 is normal speed.") \
    FUNCTION(Public, "getParticlesFrameTimeFactor", AIScriptAPI_Scene::GetParticlesFrameTimeFactor, "nFactor", "hScene", "", false, "The particles frame time factor; 1 for an invalid handle.") \
    FUNCTION(Public, "setTrailsFrameTimeFactor", AIScriptAPI_Scene::SetTrailsFrameTimeFactor, "", "hScene, nFactor", "", false, "Sets the factor applied to the frame time of the scene's polygon trails: 0 freezes them, 1 is normal speed.") \
    FUNCTION(Public, "getTrailsFrameTimeFactor", AIScriptAPI_Scene::GetTrailsFrameTimeFactor, "nFactor", "hScene", "", false, "The trails frame time factor; 1 for an invalid handle.") \
    FUNCTION(Public, "setPaused", AIScriptAPI_Scene::SetPaused, "", "hScene, bPaused", "", false, "Pauses the scene (no update; AI events sent to it wait) or resumes it.") \
    FUNCTION(Public, "isPaused", AIScriptAPI_Scene::IsPaused, "bPaused", "hScene", "", false, "True while the scene is paused; false for an invalid handle.") \
    FUNCTION(Public, "setPerPixelLightingMinScreenSize", AIScriptAPI_Scene::SetPerPixelLightingMinScreenSize, "", "hScene, nSize", "", false, "Sets the screen size, as a fraction of the screen, below which objects are lit per vertex rather than per pixel (0.03 by default).") \
    FUNCTION(Public, "getPerPixelLightingMinScreenSize", AIScriptAPI_Scene::GetPerPixelLightingMinScreenSize, "nSize", "hScene", "", false, "The screen size below which objects are lit per vertex; 0 for an invalid handle.") \
    FUNCTION(Public, "setNormalMappingMinScreenSize", AIScriptAPI_Scene::SetNormalMappingMinScreenSize, "", "hScene, nSize", "", false, "Sets the screen size, as a fraction of the screen, below which objects are drawn without normal maps (0.03 by default).") \
    FUNCTION(Public, "getNormalMappingMinScreenSize", AIScriptAPI_Scene::GetNormalMappingMinScreenSize, "nSize", "hScene", "", false, "The screen size below which normal maps are dropped; 0 for an invalid handle.") \
    FUNCTION(Public, "setNormalMappingFadeScreenSize", AIScriptAPI_Scene::SetNormalMappingFadeScreenSize, "", "hScene, nSize", "", false, "Sets the screen size, as a fraction of the screen, below which normal maps start to fade out (0.05 by default).") \
    FUNCTION(Public, "getNormalMappingFadeScreenSize", AIScriptAPI_Scene::GetNormalMappingFadeScreenSize, "nSize", "hScene", "", false, "The screen size below which normal maps fade out; 0 for an invalid handle.") \
    FUNCTION(Public, "setSpecularLightingMinScreenSize", AIScriptAPI_Scene::SetSpecularLightingMinScreenSize, "", "hScene, nSize", "", false, "Sets the screen size, as a fraction of the screen, below which objects are drawn without specular light (0.02 by default).") \
    FUNCTION(Public, "getSpecularLightingMinScreenSize", AIScriptAPI_Scene::GetSpecularLightingMinScreenSize, "nSize", "hScene", "", false, "The screen size below which specular light is dropped; 0 for an invalid handle.") \
    FUNCTION(Public, "setSpecularLightingFadeScreenSize", AIScriptAPI_Scene::SetSpecularLightingFadeScreenSize, "", "hScene, nSize", "", false, "Sets the screen size, as a fraction of the screen, below which specular light starts to fade out (0.05 by default).") \
    FUNCTION(Public, "getSpecularLightingFadeScreenSize", AIScriptAPI_Scene::GetSpecularLightingFadeScreenSize, "nSize", "hScene", "", false, "The screen size below which specular light fades out; 0 for an invalid handle.") \
    FUNCTION(Public, "setDynamicShadowsFadeDistance", AIScriptAPI_Scene::SetDynamicShadowsFadeDistance, "", "hScene, nDistance", "", false, "Sets the distance from the camera, in scene units, from which dynamic shadows fade out (900 by default).") \
    FUNCTION(Public, "getDynamicShadowsFadeDistance", AIScriptAPI_Scene::GetDynamicShadowsFadeDistance, "nDistance", "hScene", "", false, "The distance from which dynamic shadows fade out, in scene units; 9999 for an invalid handle.") \
    FUNCTION(Public, "setDynamicShadowsMaxDistance", AIScriptAPI_Scene::SetDynamicShadowsMaxDistance, "", "hScene, nDistance", "", false, "Sets the distance from the camera, in scene units, beyond which no dynamic shadows are drawn (1000 by default).") \
    FUNCTION(Public, "getDynamicShadowsMaxDistance", AIScriptAPI_Scene::GetDynamicShadowsMaxDistance, "nDistance", "hScene", "", false, "The distance beyond which no dynamic shadows are drawn, in scene units; 9999 for an invalid handle.") \
    FUNCTION(Public, "setPotentiallyOccludedObjectMaxSize", AIScriptAPI_Scene::SetPotentiallyOccludedObjectMaxSize, "", "hScene, nSize", "", false, "Sets the size, in scene units, above which objects are not tested for being hidden by others (9999 by default).") \
    FUNCTION(Public, "getPotentiallyOccludedObjectMaxSize", AIScriptAPI_Scene::GetPotentiallyOccludedObjectMaxSize, "nSize", "hScene, ", "", false, "The size above which objects are not tested for occlusion, in scene units; 9999 for an invalid handle.") \
    FUNCTION(Public, "setSoundReverbPreset", AIScriptAPI_Scene::SetSoundReverbPreset, "bOK", "hScene, kReverbPreset", "", false, "Sets the scene's sound reverb (sound.kReverbPreset…); false, the previous one kept, when the sound device refuses it or for an invalid handle.") \
    FUNCTION(Public, "setSoundReverbLevel", AIScriptAPI_Scene::SetSoundReverbLevel, "", "hScene, nLevel", "", false, "Sets the level of the scene's sound reverb.") \
    FUNCTION(Public, "createActivationZone", AIScriptAPI_Scene::CreateActivationZone, "bOK", "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", false, "Adds an enabled activation zone named sName, a box from the min to the max corner (global, scene units, not reordered); false when a zone has that name.") \
    FUNCTION(Public, "setActivationZoneExtents", AIScriptAPI_Scene::SetActivationZoneExtents, "", "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", false, "Moves the corners of the activation zone sName (exact case); nothing when no zone has that name.") \
    FUNCTION(Public, "enableActivationZone", AIScriptAPI_Scene::EnableActivationZone, "", "hScene, sName, bEnable", "", false, "Enables or disables the activation zone sName; objects with zone activation are active only within an enabled zone.") \
    FUNCTION(Public, "isActivationZoneEnabled", AIScriptAPI_Scene::IsActivationZoneEnabled, "bEnabled", "hScene, sName", "", false, "True when the activation zone sName is enabled; false when there is no such zone.") \
    FUNCTION(Public, "destroyActivationZone", AIScriptAPI_Scene::DestroyActivationZone, "", "hScene, sName", "", false, "Removes the activation zone sName.") \
    FUNCTION(Public, "destroyAllActivationZones", AIScriptAPI_Scene::DestroyAllActivationZones, "", "hScene", "", false, "Removes every activation zone of the scene.") \
    FUNCTION(Public, "getActivationZoneCount", AIScriptAPI_Scene::GetActivationZoneCount, "nCount", "hScene", "", false, "The number of activation zones of the scene; 0 for an invalid handle.") \
    FUNCTION(Public, "getActivationZoneNameAt", AIScriptAPI_Scene::GetActivationZoneNameAt, "sName", "hScene, nIndex", "", false, "The name of activation zone nIndex (0 to the count - 1; shorter names first); nil past the last.") \
    FUNCTION(Public, "sectorize", AIScriptAPI_Scene::Sectorize, "", "hScene", "", false, "Rebuilds the scene's sectors (the spatial tree that speeds drawing and queries) from its objects as they are now, and logs it.") \
    FUNCTION(Deprecated, "setRuntimeObjectTag", AIScriptAPI_Scene::SetObjectTag, "bOK", "hScene, hObject, sTag", "", false, "") \
    FUNCTION(Deprecated, "launchRay", AIScriptAPI_Scene::LaunchRay, "bHit, x, y, z, i, j, k, d", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false, "") \
    FUNCTION(Deprecated, "setBackgroundTexture", AIScriptAPI_Scene::SetBackgroundTexture, "", "hScene, sTexture", "", false, "") \
    FUNCTION(Deprecated, "setBackgroundTextureUVOffset", AIScriptAPI_Scene::SetBackgroundTextureUVOffset, "", "hScene, nOffsetU, nOffsetV", "", false, "") \
    FUNCTION(Deprecated, "setBackgroundTextureUVScale", AIScriptAPI_Scene::SetBackgroundTextureUVScale, "", "hScene, nScaleU, nScaleV", "", false, "") \
    FUNCTION(Deprecated, "setBackgroundTextureAddressingMode", AIScriptAPI_Scene::SetBackgroundTextureAddressingMode, "", "hScene, kAddressingModeU, kAddressingModeV", "", false, "") \
    FUNCTION(Deprecated, "setBackgroundTextureFilteringMode", AIScriptAPI_Scene::SetBackgroundTextureFilteringMode, "", "hScene, kFilteringMode", "", false, "") \
    FUNCTION(Deprecated, "setBackgroundPixelMap", AIScriptAPI_Scene::SetBackgroundPixelMap, "", "hScene, sPixelMap|hPixelMap", "", false, "") \
    CONSTANT(Public, "kAddressingModeClamp", 1, 1.0f, nullptr, false, "Texture addressing of the scene's background maps (scene.setBackgroundMapAddressingMode): clamp or repeat.") \
    CONSTANT(Public, "kAddressingModeRepeat", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kFilteringModeNearest", 1, 0.0f, nullptr, false, "Texture filtering of the scene's background maps, colour grading, terrain and vegetation: nearest, bilinear or trilinear.") \
    CONSTANT(Public, "kFilteringModeBilinear", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kFilteringModeTrilinear", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kSkyBoxFaceFront", 1, 0.0f, nullptr, false, "Faces of the sky box (scene.setSkyBoxFaceMap).") \
    CONSTANT(Public, "kSkyBoxFaceRight", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kSkyBoxFaceBack", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kSkyBoxFaceLeft", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kSkyBoxFaceTop", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kSkyBoxFaceBottom", 1, 5.0f, nullptr, false, "")

// The sensor package: an object's sensors. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_SENSOR(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getCount", AIScriptAPI_Sensor::GetCount, "nCount", "hObject", "", false, "The number of the object's sensors; 0 for an invalid handle or an object without sensors.") \
    FUNCTION(Public, "setActiveAt", AIScriptAPI_Sensor::SetActiveAt, "", "hObject, nIndex, bActive", "", false, "Switches sensor nIndex (from 0) on or off; an index past the last changes nothing.") \
    FUNCTION(Public, "isActiveAt", AIScriptAPI_Sensor::IsActiveAt, "bActive", "hObject, nIndex", "", false, "True when sensor nIndex is on; false past the last or without sensors.") \
    FUNCTION(Public, "setAllActive", AIScriptAPI_Sensor::SetAllActive, "", "hObject, bActive", "", false, "Switches every sensor of the object on or off.") \
    FUNCTION(Public, "removeAll", AIScriptAPI_Sensor::RemoveAll, "", "hObject", "", false, "Removes every sensor of the object (it is no longer of kind object.kTypeSensor).") \
    FUNCTION(Public, "removeAt", AIScriptAPI_Sensor::RemoveAt, "", "hObject, nIndex", "", false, "Removes sensor nIndex; later sensors move down one index; removing the last one leaves the object without sensor attribute.") \
    FUNCTION(Public, "add", AIScriptAPI_Sensor::Add, "bOK", "hObject, kShapeType", "", false, "Adds a sensor of shape sensor.kShapeTypeSphere or kShapeTypeBox (on, ID 0, a sphere of radius 1 or an empty box at the object's origin, category and mask bit 0 set) at index getCount - 1; false for an invalid handle.") \
    FUNCTION(Public, "getIDAt", AIScriptAPI_Sensor::GetIDAt, "nID", "hObject, nIndex", "", false, "The ID (0 to 255) of sensor nIndex, which the sensor events pass; nil past the last.") \
    FUNCTION(Public, "setIDAt", AIScriptAPI_Sensor::SetIDAt, "", "hObject, nIndex, nID", "", false, "Sets the ID of sensor nIndex, 0 to 255 (only the low 8 bits are kept).") \
    FUNCTION(Public, "getShapeTypeAt", AIScriptAPI_Sensor::GetShapeTypeAt, "kShapeType", "hObject, nIndex", "", false, "The shape of sensor nIndex, sensor.kShapeTypeSphere or kShapeTypeBox; nil past the last.") \
    FUNCTION(Public, "setSphereCenterAt", AIScriptAPI_Sensor::SetSphereCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Moves the sphere of sensor nIndex to a point given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace), stored in the object's local space.") \
    FUNCTION(Public, "setSphereRadiusAt", AIScriptAPI_Sensor::SetSphereRadiusAt, "", "hObject, nIndex, nRadius", "", false, "Sets the sphere radius of sensor nIndex in the object's local units (its scale applies), unchecked.") \
    FUNCTION(Public, "getSphereCenterAt", AIScriptAPI_Sensor::GetSphereCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", false, "The centre of the sphere of sensor nIndex in a space; nil, nil, nil past the last.") \
    FUNCTION(Public, "getSphereRadiusAt", AIScriptAPI_Sensor::GetSphereRadiusAt, "nRadius", "hObject, nIndex", "", false, "The sphere radius of sensor nIndex in the object's local units (not scaled); nil past the last.") \
    FUNCTION(Public, "setBoxCenterAt", AIScriptAPI_Sensor::SetBoxCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Moves the box of sensor nIndex, keeping its size, so that its centre is a point given in a space.") \
    FUNCTION(Public, "setBoxSizeAt", AIScriptAPI_Sensor::SetBoxSizeAt, "", "hObject, nIndex, sx, sy, sz", "", false, "Sets the size of the box of sensor nIndex along x, y and z in the object's local units, keeping its centre.") \
    FUNCTION(Public, "getBoxCenterAt", AIScriptAPI_Sensor::GetBoxCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", false, "The centre of the box of sensor nIndex in a space; nil, nil, nil past the last.") \
    FUNCTION(Public, "getBoxSizeAt", AIScriptAPI_Sensor::GetBoxSizeAt, "sx, sy, sz", "hObject, nIndex", "", false, "The size of the box of sensor nIndex along x, y and z in the object's local units; nil, nil, nil past the last.") \
    FUNCTION(Public, "setCategoryBitAt", AIScriptAPI_Sensor::SetCategoryBitAt, "", "hObject, nIndex, nBit, bValue", "", false, "Sets or clears category bit nBit (0 to 15) of sensor nIndex; two sensors detect each other when each one's mask shares a bit with the other's category.") \
    FUNCTION(Public, "getCategoryBitAt", AIScriptAPI_Sensor::GetCategoryBitAt, "bValue", "hObject, nIndex, nBit", "", false, "Category bit nBit (0 to 15) of sensor nIndex; false for bits 16 to 31 or past the last sensor.") \
    FUNCTION(Public, "setMaskBitAt", AIScriptAPI_Sensor::SetMaskBitAt, "", "hObject, nIndex, nBit, bValue", "", false, "Sets or clears mask bit nBit (0 to 15) of sensor nIndex: the categories of sensors it detects.") \
    FUNCTION(Public, "getMaskBitAt", AIScriptAPI_Sensor::GetMaskBitAt, "bValue", "hObject, nIndex, nBit", "", false, "Mask bit nBit (0 to 15) of sensor nIndex; false for bits 16 to 31 or past the last sensor.") \
    CONSTANT(Public, "kShapeTypeBox", 1, 2.0f, nullptr, false, "Shapes of a sensor (sensor.add, sensor.getShapeTypeAt).") \
    CONSTANT(Public, "kShapeTypeSphere", 1, 1.0f, nullptr, false, "")

// The server and session packages: the current server and session of the kernel's table.
// Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_SERVER(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getStatus", AIScriptAPI_Server::GetStatus, "nStatus", "hServer", "", false, "The status of the connection to the server: server.kStatusNone, kStatusPending or kStatusConnected; kStatusNone for a server that is not the current one.") \
    FUNCTION(Public, "getName", AIScriptAPI_Server::GetName, "sName", "hServer", "", false, "The server's name; \"\" for a server that is not the current one.") \
    FUNCTION(Public, "getCurrentPingDelay", AIScriptAPI_Server::GetCurrentPingDelay, "nDelay", "hServer", "", false, "The last round trip to the server, in seconds; 0 for a server that is not the current one.") \
    FUNCTION(Public, "getAveragePingDelay", AIScriptAPI_Server::GetAveragePingDelay, "nDelay", "hServer", "", false, "The running average of the round trips to the server, in seconds; 0 for a server that is not the current one.") \
    FUNCTION(Public, "getSessionCount", AIScriptAPI_Server::GetSessionCount, "nCount", "hServer", "", false, "The number of sessions of the server; 0 for a server that is not the current one.") \
    FUNCTION(Public, "getSessionNameAt", AIScriptAPI_Server::GetSessionNameAt, "sName", "hServer, nIndex", "", false, "The name of the server's session nIndex (0 to the count - 1); \"\" past the last or for a server that is not the current one.") \
    FUNCTION(Public, "getSessionUserCountAt", AIScriptAPI_Server::GetSessionUserCountAt, "nCount", "hServer, nIndex", "", false, "The number of users in the server's session nIndex; 0 past the last or for a server that is not the current one.") \
    FUNCTION(Public, "setCurrentSession", AIScriptAPI_Server::SetCurrentSession, "", "hServer, sName", "", false, "Joins the server's session of that name, creating it when it does not exist; the session's status is pending until the server answers; a server that is not the current one logs a warning and changes nothing. A name longer than a multiplayer frame carries (1,048,567 bytes) logs a warning and changes nothing; so does a new name past the game's memory budget, with the budget's line.") \
    FUNCTION(Public, "getCurrentSession", AIScriptAPI_Server::GetCurrentSession, "hSession", "hServer", "", false, "The session joined on the server; nil when there is none or the server is not the current one.") \
    FUNCTION(Hidden, "sendEvent", AIScriptAPI_Server::SendEvent, "", "hServer, sAIModel, sEvent, ...", "", true, "") \
    CONSTANT(Public, "kStatusConnected", 1, 2.0f, nullptr, false, "Status of the connection to a server (server.getStatus).") \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false, "")

#define CORVANE_SCRIPT_PACKAGE_SESSION(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getStatus", AIScriptAPI_Session::GetStatus, "nStatus", "hSession", "", false, "The status of the session: session.kStatusNone, kStatusPending or kStatusConnected; kStatusNone for a session that is not the current one.") \
    FUNCTION(Public, "getName", AIScriptAPI_Session::GetName, "sName", "hSession", "", false, "The session's name; \"\" for a session that is not the current one.") \
    CONSTANT(Public, "kStatusConnected", 1, 2.0f, nullptr, false, "Status of a multiplayer session (session.getStatus).") \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false, "")

// The sfx package: an object's particle emitters, particle fields and polygon trails.
// Departures from the native mirror: the rows at 63 and 64 carry the turbulence removals under the
// vortex removals' names, so scripts (which bind a name's first row) reach only the vortex
// removals, while the natives removeParticleTurbulenceField and removeAllParticleTurbulenceFields
// run the turbulence removals (kNativeSecondNamesake); the three deprecated rows have no native.
#define CORVANE_SCRIPT_PACKAGE_SFX(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getParticleEmitterCount", AIScriptAPI_Sfx::GetParticleEmitterCount, "nCount", "hObject", "", false, "The number of the object's particle emitters; 0 for an invalid handle or an object without the sfx attribute.") \
    FUNCTION(Public, "startParticleEmitterAt", AIScriptAPI_Sfx::StartParticleEmitterAt, "", "hObject, nIndex", "", false, "Starts emitter nIndex (from 0), or resumes it after a pause; an index past the last changes nothing.") \
    FUNCTION(Public, "startAllParticleEmitters", AIScriptAPI_Sfx::StartAllParticleEmitters, "", "hObject", "", false, "Starts or resumes every particle emitter of the object.") \
    FUNCTION(Public, "stopParticleEmitterAt", AIScriptAPI_Sfx::StopParticleEmitterAt, "", "hObject, nIndex", "", false, "Stops emitter nIndex and removes its living particles.") \
    FUNCTION(Public, "stopAllParticleEmitters", AIScriptAPI_Sfx::StopAllParticleEmitters, "", "hObject", "", false, "Stops every particle emitter of the object and removes their living particles.") \
    FUNCTION(Public, "pauseParticleEmitterAt", AIScriptAPI_Sfx::PauseParticleEmitterAt, "", "hObject, nIndex", "", false, "Pauses emitter nIndex: it emits nothing until started again.") \
    FUNCTION(Public, "pauseAllParticleEmitters", AIScriptAPI_Sfx::PauseAllParticleEmitters, "", "hObject", "", false, "Pauses every particle emitter of the object.") \
    FUNCTION(Public, "setParticleEmitterTranslationAt", AIScriptAPI_Sfx::SetParticleEmitterTranslationAt, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Places emitter nIndex at a point given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace), kept relative to the object.") \
    FUNCTION(Public, "setParticleEmitterRotationAt", AIScriptAPI_Sfx::SetParticleEmitterRotationAt, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Turns emitter nIndex to angles in degrees about x, y and z, given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace).") \
    FUNCTION(Public, "setParticleEmitterUniformScaleAt", AIScriptAPI_Sfx::SetParticleEmitterUniformScaleAt, "", "hObject, nIndex, nScale", "", false, "Sets the scale of emitter nIndex (1 its own size; negative gives 0).") \
    FUNCTION(Public, "setParticleEmitterGenerationRateAt", AIScriptAPI_Sfx::SetParticleEmitterGenerationRateAt, "", "hObject, nIndex, nRate", "", false, "Sets how many of its particles emitter nIndex emits, from 0 (none) to 1 (all, the default; clamped).") \
    FUNCTION(Public, "setParticleEmitterLifeTimeFactorAt", AIScriptAPI_Sfx::SetParticleEmitterLifeTimeFactorAt, "", "hObject, nIndex, nFactor", "", false, "Multiplies the life time of the particles of emitter nIndex (1 by default; at least 0.0001).") \
    FUNCTION(Public, "setParticleEmitterInitialSpeedFactorAt", AIScriptAPI_Sfx::SetParticleEmitterInitialSpeedFactorAt, "", "hObject, nIndex, nFactor", "", false, "Multiplies the initial speed of the particles of emitter nIndex (1 by default; negative gives 0).") \
    FUNCTION(Public, "setParticleEmitterInitialCountFactorAt", AIScriptAPI_Sfx::SetParticleEmitterInitialCountFactorAt, "", "hObject, nIndex, nFactor", "", false, "Multiplies the number of particles emitter nIndex emits at start (1 by default; negative gives 0).") \
    FUNCTION(Public, "setParticleEmitterMaxCountLimitAt", AIScriptAPI_Sfx::SetParticleEmitterMaxCountLimitAt, "", "hObject, nIndex, nLimit", "", false, "Sets the most particles emitter nIndex keeps alive at once, 0 to 65535 (8192 by default; only the low 16 bits are kept).") \
    FUNCTION(Public, "getParticleEmitterUniformScaleAt", AIScriptAPI_Sfx::GetParticleEmitterUniformScaleAt, "nScale", "hObject, nIndex", "", false, "The scale of emitter nIndex; 1 past the last emitter or without the sfx attribute.") \
    FUNCTION(Public, "getParticleEmitterGenerationRateAt", AIScriptAPI_Sfx::GetParticleEmitterGenerationRateAt, "nRate", "hObject, nIndex", "", false, "The generation rate of emitter nIndex, from 0 to 1; 1 past the last emitter.") \
    FUNCTION(Public, "getParticleEmitterLifeTimeFactorAt", AIScriptAPI_Sfx::GetParticleEmitterLifeTimeFactorAt, "nFactor", "hObject, nIndex", "", false, "The life time factor of emitter nIndex; 1 past the last emitter.") \
    FUNCTION(Public, "getParticleEmitterInitialSpeedFactorAt", AIScriptAPI_Sfx::GetParticleEmitterInitialSpeedFactorAt, "nFactor", "hObject, nIndex", "", false, "The initial speed factor of emitter nIndex; 1 past the last emitter.") \
    FUNCTION(Public, "getParticleEmitterInitialCountFactorAt", AIScriptAPI_Sfx::GetParticleEmitterInitialCountFactorAt, "nFactor", "hObject, nIndex", "", false, "The initial count factor of emitter nIndex; 1 past the last emitter.") \
    FUNCTION(Public, "getParticleEmitterMaxCountLimitAt", AIScriptAPI_Sfx::GetParticleEmitterMaxCountLimitAt, "nLimit", "hObject, nIndex", "", false, "The most particles emitter nIndex keeps alive at once; 1 past the last emitter.") \
    FUNCTION(Public, "getParticleEmitterAliveParticleCountAt", AIScriptAPI_Sfx::GetParticleEmitterAliveParticleCountAt, "nCount", "hObject, nIndex", "", false, "The number of living particles of emitter nIndex; 0 past the last emitter.") \
    FUNCTION(Public, "getParticleEmitterAliveParticlePositionAt", AIScriptAPI_Sfx::GetParticleEmitterAliveParticlePositionAt, "x, y, z", "hObject, nIndex, nParticle", "", false, "The position of living particle nParticle (0 to the alive count - 1) of emitter nIndex, in the space the emitter simulates in; nil, nil, nil past the last.") \
    FUNCTION(Public, "getParticleEmitterAliveParticleSizeAt", AIScriptAPI_Sfx::GetParticleEmitterAliveParticleSizeAt, "nSize", "hObject, nIndex, nParticle", "", false, "The size of living particle nParticle (0 to the alive count - 1) of emitter nIndex; nil past the last.") \
    FUNCTION(Public, "setParticleEmitterOpacityAt", AIScriptAPI_Sfx::SetParticleEmitterOpacityAt, "", "hObject, nIndex, nOpacity", "", false, "Sets the opacity of emitter nIndex's particles, from 0 (invisible) to 1 (clamped).") \
    FUNCTION(Public, "getParticleEmitterOpacityAt", AIScriptAPI_Sfx::GetParticleEmitterOpacityAt, "nOpacity", "hObject, nIndex", "", false, "The opacity of emitter nIndex, from 0 to 1; 1 past the last emitter.") \
    FUNCTION(Public, "getParticleEmitterNameAt", AIScriptAPI_Sfx::GetParticleEmitterNameAt, "sName", "hObject, nIndex", "", false, "The name of the particle system emitter nIndex runs; \"\" past the last emitter.") \
    FUNCTION(Public, "setParticleEmitterKillBoxAt", AIScriptAPI_Sfx::SetParticleEmitterKillBoxAt, "", "hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax", "", false, "Sets the box, in the object's local space, outside which particles of emitter nIndex die while its kill box is used (setParticleEmitterUseKillBoxAt).") \
    FUNCTION(Public, "getParticleEmitterKillBoxAt", AIScriptAPI_Sfx::GetParticleEmitterKillBoxAt, "xmin, ymin, zmin, xmax, ymax, zmax", "hObject, nIndex", "", false, "The kill box of emitter nIndex, minimum then maximum corner; -9999, -9999, -9999, 9999, 9999, 9999 (the default) past the last emitter.") \
    FUNCTION(Public, "setParticleEmitterUseKillBoxAt", AIScriptAPI_Sfx::SetParticleEmitterUseKillBoxAt, "", "hObject, nIndex, bUse", "", false, "Makes particles of emitter nIndex die outside its kill box, or not.") \
    FUNCTION(Public, "getParticleEmitterUseKillBoxAt", AIScriptAPI_Sfx::GetParticleEmitterUseKillBoxAt, "bUse", "hObject, nIndex", "", false, "True when emitter nIndex uses its kill box; false past the last emitter.") \
    FUNCTION(Public, "setParticleEmitterUseCustomForce", AIScriptAPI_Sfx::SetParticleEmitterUseCustomForce, "", "hObject, nIndex, bUse", "", false, "Makes emitter nIndex apply its custom force (setParticleEmitterCustomForce) to its particles, or not.") \
    FUNCTION(Public, "getParticleEmitterUseCustomForce", AIScriptAPI_Sfx::GetParticleEmitterUseCustomForce, "bUse", "hObject, nIndex", "", false, "True when emitter nIndex applies its custom force; false past the last emitter.") \
    FUNCTION(Public, "setParticleEmitterCustomForce", AIScriptAPI_Sfx::SetParticleEmitterCustomForce, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Sets the force applied to the particles of emitter nIndex, a vector given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace).") \
    FUNCTION(Public, "getParticleEmitterCustomForce", AIScriptAPI_Sfx::GetParticleEmitterCustomForce, "x, y, z", "hObject, nIndex", "", false, "The custom force of emitter nIndex in the object's local space; 0, 0, 0 past the last emitter.") \
    FUNCTION(Public, "addParticleAttractorField", AIScriptAPI_Sfx::AddParticleAttractorField, "bOK", "hObject, kShapeType", "", false, "Adds an attractor field of a shape (sfx.kShapeTypePoint; other shapes do nothing) acting on all the object's emitters, at index count - 1; false when it cannot be added.") \
    FUNCTION(Public, "removeParticleAttractorField", AIScriptAPI_Sfx::RemoveParticleAttractorField, "", "hObject, nIndex", "", false, "Removes attractor field nIndex (from 0); later fields move down one index.") \
    FUNCTION(Public, "removeAllParticleAttractorFields", AIScriptAPI_Sfx::RemoveAllParticleAttractorFields, "", "hObject", "", false, "Removes every attractor field of the object.") \
    FUNCTION(Public, "getParticleAttractorFieldCount", AIScriptAPI_Sfx::GetParticleAttractorFieldCount, "nCount", "hObject", "", false, "The number of the object's attractor fields; 0 without the sfx attribute.") \
    FUNCTION(Public, "getParticleAttractorFieldShapeType", AIScriptAPI_Sfx::GetParticleAttractorFieldShapeType, "kShapeType", "hObject, nIndex", "", false, "The shape of attractor field nIndex (sfx.kShapeTypePoint); nil past the last.") \
    FUNCTION(Public, "setParticleAttractorFieldStrength", AIScriptAPI_Sfx::SetParticleAttractorFieldStrength, "", "hObject, nIndex, nStrength", "", false, "Sets how strongly attractor field nIndex pulls particles towards its point (1 by default; negative pushes them away).") \
    FUNCTION(Public, "getParticleAttractorFieldStrength", AIScriptAPI_Sfx::GetParticleAttractorFieldStrength, "nStrength", "hObject, nIndex", "", false, "The strength of attractor field nIndex; nil past the last.") \
    FUNCTION(Public, "setParticleAttractorFieldPointPosition", AIScriptAPI_Sfx::SetParticleAttractorFieldPointPosition, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Places the point of attractor field nIndex, given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace).") \
    FUNCTION(Public, "getParticleAttractorFieldPointPosition", AIScriptAPI_Sfx::GetParticleAttractorFieldPointPosition, "x, y, z", "hObject, nIndex, kSpace", "", false, "The point of attractor field nIndex in a space; nil, nil, nil past the last.") \
    FUNCTION(Public, "addParticleVortexField", AIScriptAPI_Sfx::AddParticleVortexField, "bOK", "hObject", "", false, "Adds a vortex field, turning particles about the object's y axis, acting on all its emitters; false when it cannot be added.") \
    FUNCTION(Public, "removeParticleVortexField", AIScriptAPI_Sfx::RemoveParticleVortexField, "", "hObject, nIndex", "", false, "Removes vortex field nIndex (from 0); later fields move down one index.") \
    FUNCTION(Public, "removeAllParticleVortexFields", AIScriptAPI_Sfx::RemoveAllParticleVortexFields, "", "hObject", "", false, "Removes every vortex field of the object.") \
    FUNCTION(Public, "setParticleVortexFieldStrength", AIScriptAPI_Sfx::SetParticleVortexFieldStrength, "", "hObject, nIndex, nStrength", "", false, "Sets the overall strength of vortex field nIndex (1 by default).") \
    FUNCTION(Public, "getParticleVortexFieldStrength", AIScriptAPI_Sfx::GetParticleVortexFieldStrength, "nStrength", "hObject, nIndex", "", false, "The strength of vortex field nIndex; nil past the last.") \
    FUNCTION(Public, "setParticleVortexFieldOrbitalSpeed", AIScriptAPI_Sfx::SetParticleVortexFieldOrbitalSpeed, "", "hObject, nIndex, nSpeed", "", false, "Sets how fast vortex field nIndex turns particles about its axis (1 by default).") \
    FUNCTION(Public, "getParticleVortexFieldOrbitalSpeed", AIScriptAPI_Sfx::GetParticleVortexFieldOrbitalSpeed, "nSpeed", "hObject, nIndex", "", false, "The orbital speed of vortex field nIndex; nil past the last.") \
    FUNCTION(Public, "setParticleVortexFieldOrbitalSpeedDamping", AIScriptAPI_Sfx::SetParticleVortexFieldOrbitalSpeedDamping, "", "hObject, nIndex, nValue", "", false, "Sets how fast the orbital speed of vortex field nIndex weakens with distance, 0 to 1 (clamped; 0.05 by default).") \
    FUNCTION(Public, "getParticleVortexFieldOrbitalSpeedDamping", AIScriptAPI_Sfx::GetParticleVortexFieldOrbitalSpeedDamping, "nValue", "hObject, nIndex", "", false, "The orbital speed damping of vortex field nIndex, 0 to 1; nil past the last.") \
    FUNCTION(Public, "setParticleVortexFieldRadialPull", AIScriptAPI_Sfx::SetParticleVortexFieldRadialPull, "", "hObject, nIndex, nValue", "", false, "Sets how strongly vortex field nIndex pulls particles towards its axis (1 by default).") \
    FUNCTION(Public, "getParticleVortexFieldRadialPull", AIScriptAPI_Sfx::GetParticleVortexFieldRadialPull, "nValue", "hObject, nIndex", "", false, "The radial pull of vortex field nIndex; nil past the last.") \
    FUNCTION(Public, "setParticleVortexFieldRadialPullDamping", AIScriptAPI_Sfx::SetParticleVortexFieldRadialPullDamping, "", "hObject, nIndex, nValue", "", false, "Sets how fast the radial pull of vortex field nIndex weakens with distance, 0 to 1 (clamped; 0.05 by default).") \
    FUNCTION(Public, "getParticleVortexFieldRadialPullDamping", AIScriptAPI_Sfx::GetParticleVortexFieldRadialPullDamping, "nValue", "hObject, nIndex", "", false, "The radial pull damping of vortex field nIndex, 0 to 1; nil past the last.") \
    FUNCTION(Public, "setParticleVortexFieldAxialDrop", AIScriptAPI_Sfx::SetParticleVortexFieldAxialDrop, "", "hObject, nIndex, nValue", "", false, "Sets how strongly vortex field nIndex moves particles along its axis (1 by default).") \
    FUNCTION(Public, "getParticleVortexFieldAxialDrop", AIScriptAPI_Sfx::GetParticleVortexFieldAxialDrop, "nValue", "hObject, nIndex", "", false, "The axial drop of vortex field nIndex; nil past the last.") \
    FUNCTION(Public, "setParticleVortexFieldAxialDropDamping", AIScriptAPI_Sfx::SetParticleVortexFieldAxialDropDamping, "", "hObject, nIndex, nValue", "", false, "Sets how fast the axial drop of vortex field nIndex weakens with distance, 0 to 1 (clamped; 0.05 by default).") \
    FUNCTION(Public, "getParticleVortexFieldAxialDropDamping", AIScriptAPI_Sfx::GetParticleVortexFieldAxialDropDamping, "nValue", "hObject, nIndex", "", false, "The axial drop damping of vortex field nIndex, 0 to 1; nil past the last.") \
    FUNCTION(Public, "setParticleVortexFieldPosition", AIScriptAPI_Sfx::SetParticleVortexFieldPosition, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Places the centre of vortex field nIndex, given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace).") \
    FUNCTION(Public, "addParticleTurbulenceField", AIScriptAPI_Sfx::AddParticleTurbulenceField, "bOK", "hObject", "", false, "Adds a turbulence field, shaking particles with noise, acting on all the object's emitters; false when it cannot be added.") \
    FUNCTION(Public, "removeParticleVortexField", AIScriptAPI_Sfx::RemoveParticleTurbulenceField, "", "hObject, nIndex", "", false, "This second row of the name removes a turbulence field, but scripts reach the first row: the name removes a vortex field.") \
    FUNCTION(Public, "removeAllParticleVortexFields", AIScriptAPI_Sfx::RemoveAllParticleTurbulenceFields, "", "hObject", "", false, "This second row of the name removes every turbulence field, but scripts reach the first row: the name removes the vortex fields.") \
    FUNCTION(Public, "setParticleTurbulenceFieldStrength", AIScriptAPI_Sfx::SetParticleTurbulenceFieldStrength, "", "hObject, nIndex, nStrength", "", false, "Sets how strongly turbulence field nIndex shakes particles (1 by default).") \
    FUNCTION(Public, "getParticleTurbulenceFieldStrength", AIScriptAPI_Sfx::GetParticleTurbulenceFieldStrength, "nStrength", "hObject, nIndex", "", false, "The strength of turbulence field nIndex; nil past the last.") \
    FUNCTION(Public, "setParticleTurbulenceFieldFrequency", AIScriptAPI_Sfx::SetParticleTurbulenceFieldFrequency, "", "hObject, nIndex, nFrequency", "", false, "Sets the noise frequency of turbulence field nIndex: higher values give finer turbulence (1 by default; at least 0.000001).") \
    FUNCTION(Public, "getParticleTurbulenceFieldFrequency", AIScriptAPI_Sfx::GetParticleTurbulenceFieldFrequency, "nFrequency", "hObject, nIndex", "", false, "The noise frequency of turbulence field nIndex; nil past the last.") \
    FUNCTION(Public, "getTrailCount", AIScriptAPI_Sfx::GetTrailCount, "nCount", "hObject", "", false, "The number of the object's polygon trails; 0 without the sfx attribute.") \
    FUNCTION(Public, "setTrailAnchor0At", AIScriptAPI_Sfx::SetTrailAnchor0At, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Places the first of the two points between which trail nIndex is drawn, given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace).") \
    FUNCTION(Public, "setTrailAnchor1At", AIScriptAPI_Sfx::SetTrailAnchor1At, "", "hObject, nIndex, x, y, z, kSpace", "", false, "Places the second of the two points between which trail nIndex is drawn, given in a space.") \
    FUNCTION(Public, "setTrailOpacityAt", AIScriptAPI_Sfx::SetTrailOpacityAt, "", "hObject, nIndex, nOpacity", "", false, "Sets the opacity of trail nIndex, from 0 (invisible) to 1 (clamped).") \
    FUNCTION(Public, "getTrailOpacityAt", AIScriptAPI_Sfx::GetTrailOpacityAt, "nOpacity", "hObject, nIndex", "", false, "The opacity of trail nIndex, from 0 to 1; 1 past the last trail or without the sfx attribute.") \
    FUNCTION(Public, "startTrailAt", AIScriptAPI_Sfx::StartTrailAt, "", "hObject, nIndex", "", false, "Starts trail nIndex again after a pause or stop; a pause leaves a gap.") \
    FUNCTION(Public, "pauseTrailAt", AIScriptAPI_Sfx::PauseTrailAt, "", "hObject, nIndex", "", false, "Pauses trail nIndex: it adds no points and restarts as a new strip.") \
    FUNCTION(Public, "stopTrailAt", AIScriptAPI_Sfx::StopTrailAt, "", "hObject, nIndex", "", false, "Stops trail nIndex and clears it.") \
    FUNCTION(Public, "startAllTrails", AIScriptAPI_Sfx::StartAllTrails, "", "hObject", "", false, "Starts every trail of the object.") \
    FUNCTION(Public, "pauseAllTrails", AIScriptAPI_Sfx::PauseAllTrails, "", "hObject", "", false, "Pauses every trail of the object.") \
    FUNCTION(Public, "stopAllTrails", AIScriptAPI_Sfx::StopAllTrails, "", "hObject", "", false, "Stops and clears every trail of the object.") \
    FUNCTION(Deprecated, "setParticleEmitterPositionAt", AIScriptAPI_Sfx::SetParticleEmitterPositionAt, "", "hObject, nIndex, x, y, z", "", true, "") \
    FUNCTION(Deprecated, "setParticleEmitterOrientationAt", AIScriptAPI_Sfx::SetParticleEmitterOrientationAt, "", "hObject, nIndex, x, y, z", "", true, "") \
    FUNCTION(Deprecated, "playParticleEmitterAt", AIScriptAPI_Sfx::StartParticleEmitterAt, "", "hObject, nIndex", "", true, "") \
    CONSTANT(Public, "kShapeTypePoint", 1, 0.0f, nullptr, false, "Shapes of a particle attractor field (sfx.addParticleAttractorField): a point.")

// The shape package's material overrides, maps, UV transforms, map movies, skeleton and curves (bodies in
// AIScriptAPI_ShapeMaterials, AIScriptAPI_ShapeSkeleton and AIScriptAPI_ShapeCurves). Departures from
// the native mirror: the ten deprecated rows have no native.
#define CORVANE_SCRIPT_PACKAGE_SHAPE_MATERIALS(FUNCTION, CONSTANT) \
    FUNCTION(Public, "overrideMeshSubsetMaterialEmissive", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEmissive, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false, "Overrides, for this object only, the emissive colour of subset nSubsetIndex's material: channels 0 to 1, nFactor from 0 (the material's own, override off) to 1 (the given colour).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialAmbient", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialAmbient, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false, "Overrides, for this object only, the ambient colour of subset nSubsetIndex's material: channels 0 to 1, nFactor 0 (off) to 1 (full).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialDiffuse", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialDiffuse, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false, "Overrides, for this object only, the diffuse colour of subset nSubsetIndex's material: channels 0 to 1, nFactor 0 (off) to 1 (full).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialSpecular", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialSpecular, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false, "Overrides, for this object only, the specular colour of subset nSubsetIndex's material: channels 0 to 1, nFactor 0 (off) to 1 (full).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialFresnel", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialFresnel, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor", "", false, "Overrides, for this object only, the fresnel colour and intensity of subset nSubsetIndex's material, all 0 to 1, blended by nFactor (0 to 1).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialShininess", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialShininess, "", "hObject, nSubsetIndex, nShininess, nFactor", "", false, "Overrides, for this object only, the shininess of subset nSubsetIndex's material, 0 to 1, blended by nFactor (0 to 1).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialOpacity", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialOpacity, "", "hObject, nSubsetIndex, nOpacity, nFactor", "", false, "Overrides, for this object only, the opacity of subset nSubsetIndex's material, 0 to 1, blended by nFactor (0 off, 1 full).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialOpacityThreshold", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialOpacityThreshold, "", "hObject, nSubsetIndex, nOpacity, nFactor", "", false, "Overrides, for this object only, the opacity below which subset nSubsetIndex's pixels are not drawn, 0 to 1, blended by nFactor (0 off, 1 full).") \
    FUNCTION(Public, "overrideMeshSubsetMaterialEffectIntensity", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEffectIntensity, "", "hObject, nSubsetIndex, nIntensity, nFactor", "", false, "Overrides, for this object only, the intensity of subset nSubsetIndex's effect maps, 0 to 1, blended by nFactor (0 to 1).") \
    FUNCTION(Public, "getMeshSubsetMaterialEmissiveOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEmissiveOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false, "The emissive override of subset nSubsetIndex, red, green, blue and factor from 0 to 1; 0, 0, 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialAmbientOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialAmbientOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false, "The ambient override of subset nSubsetIndex, red, green, blue and factor from 0 to 1; 0, 0, 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialDiffuseOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialDiffuseOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false, "The diffuse override of subset nSubsetIndex, red, green, blue and factor from 0 to 1; 0, 0, 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialSpecularOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialSpecularOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false, "The specular override of subset nSubsetIndex, red, green, blue and factor from 0 to 1; 0, 0, 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialFresnelOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialFresnelOverride, "nRed, nGreen, nBlue, nIntensity, nFactor", "hObject, nSubsetIndex", "", false, "The fresnel override of subset nSubsetIndex, red, green, blue, intensity and factor from 0 to 1; five zeros when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialShininessOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialShininessOverride, "nShininess, nFactor", "hObject, nSubsetIndex", "", false, "The shininess override of subset nSubsetIndex and its factor, 0 to 1; 0, 0 when none was set; 1, 0 for an object without a mesh.") \
    FUNCTION(Public, "getMeshSubsetMaterialOpacityOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialOpacityOverride, "nOpacity, nFactor", "hObject, nSubsetIndex", "", false, "The opacity override of subset nSubsetIndex and its factor, 0 to 1; 1, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialOpacityThresholdOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialOpacityThresholdOverride, "nThreshold, nFactor", "hObject, nSubsetIndex", "", false, "The opacity threshold override of subset nSubsetIndex and its factor, 0 to 1; 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectIntensityOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectIntensityOverride, "nIntensity, nFactor", "hObject, nSubsetIndex", "", false, "The effect intensity override of subset nSubsetIndex and its factor, 0 to 1; 1, 0 when none was set.") \
    FUNCTION(Public, "overrideMeshMaterialEmissive", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialEmissive, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false, "overrideMeshSubsetMaterialEmissive on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshMaterialAmbient", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialAmbient, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false, "overrideMeshSubsetMaterialAmbient on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshMaterialDiffuse", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialDiffuse, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false, "overrideMeshSubsetMaterialDiffuse on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshMaterialSpecular", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialSpecular, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false, "overrideMeshSubsetMaterialSpecular on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshMaterialFresnel", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialFresnel, "", "hObject, nRed, nGreen, nBlue, nIntensity, nFactor", "", false, "overrideMeshSubsetMaterialFresnel on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshSubsetMaterialEffectMap0", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEffectMap0, "", "hObject, nSubsetIndex, hResource | (sMapName, kMapType)", "", false, "Replaces, for this object only, effect map 0 of subset nSubsetIndex by a map resource handle, or by the map of that name and kind (shape.kMapType…; a texture when the kind is left out); \"\" removes the override; a name not found changes nothing.") \
    FUNCTION(Public, "overrideMeshMaterialEffectMap0", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialEffectMap0, "", "hObject, hResource | (sMapName, kMapType)", "", false, "overrideMeshSubsetMaterialEffectMap0 on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshSubsetMaterialEffectMap1", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEffectMap1, "", "hObject, nSubsetIndex, sMapName, kMapType", "", false, "Replaces, for this object only, effect map 1 of subset nSubsetIndex by the map of that name and kind (shape.kMapType…; a texture when the kind is left out); \"\" or nil removes the override.") \
    FUNCTION(Public, "overrideMeshMaterialEffectMap1", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialEffectMap1, "", "hObject, sMapName, kMapType", "", false, "overrideMeshSubsetMaterialEffectMap1 on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshSubsetMaterialNormalMap", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialNormalMap, "", "hObject, nSubsetIndex, sMapName, kMapType", "", false, "Replaces, for this object only, the normal map of subset nSubsetIndex by the map of that name and kind (shape.kMapType…; a texture when the kind is left out); \"\" or nil removes the override.") \
    FUNCTION(Public, "overrideMeshMaterialNormalMap", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialNormalMap, "", "hObject, sMapName, kMapType", "", false, "overrideMeshSubsetMaterialNormalMap on every subset of the object's mesh.") \
    FUNCTION(Public, "overrideMeshSubsetMaterialSpecularMap", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialSpecularMap, "", "hObject, nSubsetIndex, sMapName, kMapType", "", false, "Replaces, for this object only, the specular map of subset nSubsetIndex by the map of that name and kind (shape.kMapType…; a texture when the kind is left out); \"\" or nil removes the override.") \
    FUNCTION(Public, "overrideMeshMaterialSpecularMap", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialSpecularMap, "", "hObject, sMapName, kMapType", "", false, "overrideMeshSubsetMaterialSpecularMap on every subset of the object's mesh.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0Override", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0Override, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name and kind (shape.kMapType…) of the map overriding effect map 0 of subset nSubsetIndex; \"\", 0 when none.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1Override", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1Override, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name of the map overriding effect map 1 of subset nSubsetIndex, without its kind (one result); \"\" when none.") \
    FUNCTION(Public, "getMeshSubsetMaterialNormalMapOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialNormalMapOverride, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name of the map overriding the normal map of subset nSubsetIndex, without its kind (one result); \"\" when none.") \
    FUNCTION(Public, "getMeshSubsetMaterialSpecularMapOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialSpecularMapOverride, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name of the map overriding the specular map of subset nSubsetIndex, without its kind (one result); \"\" when none.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name and kind (shape.kMapType…) of effect map 0 of subset nSubsetIndex's own material, overrides aside; \"\", 0 when it has none.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name and kind (shape.kMapType…) of effect map 1 of subset nSubsetIndex's own material; \"\", 0 when it has none.") \
    FUNCTION(Public, "getMeshSubsetMaterialNormalMap", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialNormalMap, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name and kind (shape.kMapType…) of the normal map of subset nSubsetIndex's own material; \"\", 0 when it has none.") \
    FUNCTION(Public, "getMeshSubsetMaterialSpecularMap", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialSpecularMap, "sMapName, kMapType", "hObject, nSubsetIndex", "", false, "The name and kind (shape.kMapType…) of the specular map of subset nSubsetIndex's own material; \"\", 0 when it has none.") \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0AdditionalUVOffset", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0AdditionalUVOffset, "", "hObject, nSubsetIndex, u, v", "", false, "Shifts effect map 0 of subset nSubsetIndex by u, v in texture units (1 is the whole map), on top of the material's own.") \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0AdditionalUVScale", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0AdditionalUVScale, "", "hObject, nSubsetIndex, u, v", "", false, "Scales effect map 0 of subset nSubsetIndex by u, v, on top of the material's own (1, 1: unchanged).") \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0AdditionalUVRotation", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0AdditionalUVRotation, "", "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", false, "Turns effect map 0 of subset nSubsetIndex by nAngle degrees about the texture point nCenterU, nCenterV.") \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap1AdditionalUVOffset", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap1AdditionalUVOffset, "", "hObject, nSubsetIndex, u, v", "", false, "Shifts effect map 1 of subset nSubsetIndex by u, v in texture units (1 is the whole map).") \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap1AdditionalUVScale", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap1AdditionalUVScale, "", "hObject, nSubsetIndex, u, v", "", false, "Scales effect map 1 of subset nSubsetIndex by u, v (1, 1: unchanged).") \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap1AdditionalUVRotation", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap1AdditionalUVRotation, "", "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", false, "Turns effect map 1 of subset nSubsetIndex by nAngle degrees about the texture point nCenterU, nCenterV.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0AdditionalUVOffset", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0AdditionalUVOffset, "u, v", "hObject, nSubsetIndex", "", false, "The additional UV offset of effect map 0 of subset nSubsetIndex; 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0AdditionalUVScale", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0AdditionalUVScale, "u, v", "hObject, nSubsetIndex", "", false, "The additional UV scale of effect map 0 of subset nSubsetIndex; 1, 1 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0AdditionalUVRotation", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0AdditionalUVRotation, "nCenterU, nCenterV, nAngle", "hObject, nSubsetIndex", "", false, "The additional UV rotation of effect map 0 of subset nSubsetIndex: centre u, v and angle in degrees; 0, 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1AdditionalUVOffset", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1AdditionalUVOffset, "u, v", "hObject, nSubsetIndex", "", false, "The additional UV offset of effect map 1 of subset nSubsetIndex; 0, 0 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1AdditionalUVScale", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1AdditionalUVScale, "u, v", "hObject, nSubsetIndex", "", false, "The additional UV scale of effect map 1 of subset nSubsetIndex; 1, 1 when none was set.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1AdditionalUVRotation", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1AdditionalUVRotation, "nCenterU, nCenterV, nAngle", "hObject, nSubsetIndex", "", false, "The additional UV rotation of effect map 1 of subset nSubsetIndex: centre u, v and angle in degrees; 0, 0, 0 when none was set.") \
    FUNCTION(Public, "playMeshSubsetMaterialEffectMap0Movie", AIScriptAPI_ShapeMaterials::PlayMeshSubsetMaterialEffectMap0Movie, "", "hObject, nSubsetIndex", "", false, "Plays or resumes the movie shown in effect map 0 of subset nSubsetIndex (the override's, else the material's); nothing when it shows none.") \
    FUNCTION(Public, "pauseMeshSubsetMaterialEffectMap0Movie", AIScriptAPI_ShapeMaterials::PauseMeshSubsetMaterialEffectMap0Movie, "", "hObject, nSubsetIndex", "", false, "Pauses the movie shown in effect map 0 of subset nSubsetIndex; it pauses wherever that movie is shown.") \
    FUNCTION(Public, "stopMeshSubsetMaterialEffectMap0Movie", AIScriptAPI_ShapeMaterials::StopMeshSubsetMaterialEffectMap0Movie, "", "hObject, nSubsetIndex", "", false, "Stops the movie shown in effect map 0 of subset nSubsetIndex and rewinds it.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0MovieBufferingProgress", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0MovieBufferingProgress, "nProgress", "hObject, nSubsetIndex", "", false, "How much of the movie in effect map 0 of subset nSubsetIndex is loaded, from 0 to 1; -1 when it shows no movie.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0MoviePlaybackProgress", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress, "nProgress", "hObject, nSubsetIndex", "", false, "How far the movie in effect map 0 of subset nSubsetIndex has played, from 0 to 1; -1 when it shows no movie.") \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor, "nCursor", "hObject, nSubsetIndex", "", false, "The play position of the movie in effect map 0 of subset nSubsetIndex, in seconds; -1 when it shows no movie.") \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0MovieTransparentColor", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0MovieTransparentColor, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance", "", false, "Makes a colour of the movie in effect map 0 transparent: red, green, blue and nTolerance from 0 to 1; a negative nTolerance turns it off.") \
    FUNCTION(Public, "getSkeletonName", AIScriptAPI_ShapeSkeleton::GetSkeletonName, "sName", "hObject", "", false, "The name of the skeleton of the object's mesh; \"\" without a mesh or skeleton.") \
    FUNCTION(Public, "getSkeletonJointCount", AIScriptAPI_ShapeSkeleton::GetSkeletonJointCount, "nCount", "hObject", "", false, "The number of joints of the object's skeleton; 0 without one.") \
    FUNCTION(Public, "getSkeletonJointNameAt", AIScriptAPI_ShapeSkeleton::GetSkeletonJointNameAt, "sName", "hObject, iJointIndex", "", false, "The name of joint iJointIndex (0 to the count - 1; joints are listed by a hash of their names, not in file order); \"\" out of range.") \
    FUNCTION(Public, "overrideSkeletonJointTranslation", AIScriptAPI_ShapeSkeleton::OverrideSkeletonJointTranslation, "", "hObject, sJointName, tx, ty, tz, kSpace, nFactor", "", false, "Moves the joint sJointName (exact case) to a position given in a space (object.kGlobalSpace, kParentSpace or kLocalSpace), blended with the animation by nFactor (0: animation only, 1: this position).") \
    FUNCTION(Public, "overrideSkeletonJointRotation", AIScriptAPI_ShapeSkeleton::OverrideSkeletonJointRotation, "", "hObject, sJointName, rx, ry, rz, kSpace, nFactor", "", false, "Turns the joint sJointName to angles in degrees about x, y and z of a space, blended with the animation by nFactor (0 to 1).") \
    FUNCTION(Public, "overrideSkeletonJointRotationQuaternion", AIScriptAPI_ShapeSkeleton::OverrideSkeletonJointRotationQuaternion, "", "hObject, sJointName, qx, qy, qz, qw, kSpace, nFactor", "", false, "Turns the joint sJointName to a quaternion x, y, z, w given in a space, blended with the animation by nFactor (0 to 1).") \
    FUNCTION(Public, "setSkeletonJointCustomScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointCustomScale, "", "hObject, sJointName, sx, sy, sz", "", false, "Scales the joint sJointName along x, y and z (1, 1, 1: unchanged), on top of its animation.") \
    FUNCTION(Public, "getSkeletonJointTranslation", AIScriptAPI_ShapeSkeleton::GetSkeletonJointTranslation, "x, y, z", "hObject, sJointName, kSpace", "", false, "The current position of the joint sJointName in a space; nil, nil, nil when the object has no such joint.") \
    FUNCTION(Public, "getSkeletonJointRotation", AIScriptAPI_ShapeSkeleton::GetSkeletonJointRotation, "x, y, z", "hObject, sJointName, kSpace", "", false, "The current rotation of the joint sJointName in a space, as angles in degrees about x, y and z; nil, nil, nil when the object has no such joint.") \
    FUNCTION(Public, "getSkeletonJointXAxis", AIScriptAPI_ShapeSkeleton::GetSkeletonJointXAxis, "x, y, z", "hObject, sJointName, kSpace", "", false, "The x axis of the joint sJointName in a space, as a vector of length 1; nil, nil, nil when there is no such joint.") \
    FUNCTION(Public, "getSkeletonJointYAxis", AIScriptAPI_ShapeSkeleton::GetSkeletonJointYAxis, "x, y, z", "hObject, sJointName, kSpace", "", false, "The y axis of the joint sJointName in a space, as a vector of length 1; nil, nil, nil when there is no such joint.") \
    FUNCTION(Public, "getSkeletonJointZAxis", AIScriptAPI_ShapeSkeleton::GetSkeletonJointZAxis, "x, y, z", "hObject, sJointName, kSpace", "", false, "The z axis of the joint sJointName in a space, as a vector of length 1; nil, nil, nil when there is no such joint.") \
    FUNCTION(Public, "getSkeletonJointParentJointName", AIScriptAPI_ShapeSkeleton::GetSkeletonJointParentJointName, "sParent", "hObject, sJointName", "", false, "The name of the parent joint of sJointName; \"\" for a root joint or when there is no such joint.") \
    FUNCTION(Public, "setSkeletonJointInheritsParentUniformScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointInheritsParentUniformScale, "", "hObject, sJointName, bInherits", "", false, "Makes the joint sJointName take its parent joint's scale too, or not.") \
    FUNCTION(Public, "addSkeletonCloneModifier", AIScriptAPI_ShapeSkeleton::AddSkeletonCloneModifier, "", "hObject, hMasterObject", "Call this function to link the transformations of the skeleton attached to the object with the ones of the specified master object.", false, "Makes the object's skeleton follow the pose of hMasterObject's skeleton, joint by joint of the same name; nothing unless both are skinned shapes.") \
    FUNCTION(Public, "addCurve", AIScriptAPI_ShapeCurves::AddCurve, "bOK", "hObject, kCurveType", "", false, "Adds a curve of a kind (shape.kCurveType…) to the object, making it a shape when needed; its index is getCurveCount - 1; false for an invalid handle.") \
    FUNCTION(Public, "removeCurve", AIScriptAPI_ShapeCurves::RemoveCurve, "", "hObject, nCurveIndex", "", false, "Removes curve nCurveIndex (from 0); later curves move down one index; an index past the last changes nothing.") \
    FUNCTION(Public, "getCurveCount", AIScriptAPI_ShapeCurves::GetCurveCount, "nCount", "hObject", "", false, "The number of the object's curves; 0 without any.") \
    FUNCTION(Public, "addCurvePoint", AIScriptAPI_ShapeCurves::AddCurvePoint, "", "hObject, nCurveIndex, x, y, z", "", false, "Appends a point, in the object's local space, to curve nCurveIndex.") \
    FUNCTION(Public, "removeCurvePoint", AIScriptAPI_ShapeCurves::RemoveCurvePoint, "", "hObject, nCurveIndex, nPointIndex", "", false, "Removes point nPointIndex (from 0) of curve nCurveIndex; later points move down one index.") \
    FUNCTION(Public, "getCurvePointCount", AIScriptAPI_ShapeCurves::GetCurvePointCount, "nCount", "hObject, nCurveIndex", "", false, "The number of points of curve nCurveIndex; 0 past the last curve.") \
    FUNCTION(Public, "getCurvePoint", AIScriptAPI_ShapeCurves::GetCurvePoint, "x, y, z", "hObject, nCurveIndex, nPointIndex", "", false, "Point nPointIndex of curve nCurveIndex, in the object's local space; 0, 0, 0 past the last.") \
    FUNCTION(Public, "setCurvePoint", AIScriptAPI_ShapeCurves::SetCurvePoint, "", "hObject, nCurveIndex, nPointIndex, x, y, z", "", false, "Moves point nPointIndex of curve nCurveIndex, in the object's local space; an index past the last changes nothing.") \
    FUNCTION(Public, "setCurveStartColor", AIScriptAPI_ShapeCurves::SetCurveStartColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", false, "Sets the colour at the start of curve nCurveIndex, each channel from 0 to 1 (clamped), keeping its opacity; the colour fades to the end colour along the curve.") \
    FUNCTION(Public, "setCurveEndColor", AIScriptAPI_ShapeCurves::SetCurveEndColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", false, "Sets the colour at the end of curve nCurveIndex, each channel from 0 to 1 (clamped), keeping its opacity.") \
    FUNCTION(Public, "setCurveStartOpacity", AIScriptAPI_ShapeCurves::SetCurveStartOpacity, "", "hObject, nCurveIndex, nOpacity", "", false, "Sets the opacity at the start of curve nCurveIndex, from 0 to 1 (clamped).") \
    FUNCTION(Public, "setCurveEndOpacity", AIScriptAPI_ShapeCurves::SetCurveEndOpacity, "", "hObject, nCurveIndex, nOpacity", "", false, "Sets the opacity at the end of curve nCurveIndex, from 0 to 1 (clamped).") \
    FUNCTION(Public, "getCurveStartColor", AIScriptAPI_ShapeCurves::GetCurveStartColor, "r, g, b", "hObject, nCurveIndex", "", false, "The red, green and blue at the start of curve nCurveIndex, 0 to 1 (no opacity); 0, 0, 0 past the last curve.") \
    FUNCTION(Public, "getCurveEndColor", AIScriptAPI_ShapeCurves::GetCurveEndColor, "r, g, b", "hObject, nCurveIndex", "", false, "The red, green and blue at the end of curve nCurveIndex, 0 to 1 (no opacity); 0, 0, 0 past the last curve.") \
    FUNCTION(Public, "evaluateCurve", AIScriptAPI_ShapeCurves::EvaluateCurve, "x, y, z, r, g, b, a", "hObject, nCurveIndex, nFactor", "", false, "The point and colour (r, g, b, a from 0 to 1) at a fraction nFactor (0 to 1, clamped) of the length of curve nCurveIndex, in the object's local space; seven zeros past the last curve.") \
    FUNCTION(Public, "getCurveLength", AIScriptAPI_ShapeCurves::GetCurveLength, "nLength", "hObject, nCurveIndex", "", false, "The length of curve nCurveIndex in the object's local units; 0 for fewer than two points or past the last curve.") \
    FUNCTION(Deprecated, "setSkeletonJointTranslation", AIScriptAPI_ShapeSkeleton::SetSkeletonJointTranslation, "", "hObject, sJointName, tx, ty, tz", "", true, "") \
    FUNCTION(Deprecated, "setSkeletonJointRotation", AIScriptAPI_ShapeSkeleton::SetSkeletonJointRotation, "", "hObject, sJointName, rx, ry, rz", "", true, "") \
    FUNCTION(Deprecated, "setSkeletonJointUniformScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointUniformScale, "", "hObject, sJointName, nScale", "", true, "") \
    FUNCTION(Deprecated, "setSkeletonJointScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointCustomScale, "", "hObject, sJointName, sx, sy, sz", "", true, "") \
    FUNCTION(Deprecated, "setMeshSubsetAdditionalEmissive", AIScriptAPI_ShapeMaterials::SetMeshSubsetAdditionalEmissive, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", true, "") \
    FUNCTION(Deprecated, "setMeshSubsetAdditionalAmbient", AIScriptAPI_ShapeMaterials::SetMeshSubsetAdditionalAmbient, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", true, "") \
    FUNCTION(Deprecated, "setMeshSubsetAdditionalDiffuse", AIScriptAPI_ShapeMaterials::SetMeshSubsetAdditionalDiffuse, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", true, "") \
    FUNCTION(Deprecated, "setMeshAdditionalEmissive", AIScriptAPI_ShapeMaterials::SetMeshAdditionalEmissive, "", "hObject, nRed, nGreen, nBlue", "", true, "") \
    FUNCTION(Deprecated, "setMeshAdditionalAmbient", AIScriptAPI_ShapeMaterials::SetMeshAdditionalAmbient, "", "hObject, nRed, nGreen, nBlue", "", true, "") \
    FUNCTION(Deprecated, "setMeshAdditionalDiffuse", AIScriptAPI_ShapeMaterials::SetMeshAdditionalDiffuse, "", "hObject, nRed, nGreen, nBlue", "", true, "")

// The shape package. Departures from the native mirror: the native-only setMeshSubsetVertexColors
// has no script twin.
#define CORVANE_SCRIPT_PACKAGE_SHAPE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setMeshOpacity", AIScriptAPI_Shape::SetMeshOpacity, "", "hObject, nOpacity", "", false, "Sets the opacity of the object's mesh, from 0 (invisible) to 1 (opaque; clamped).") \
    FUNCTION(Public, "getMeshOpacity", AIScriptAPI_Shape::GetMeshOpacity, "nOpacity", "hObject", "", false, "The opacity of the object's mesh, from 0 to 1; 0 for an object without a mesh.") \
    FUNCTION(Public, "getMeshSubsetCount", AIScriptAPI_Shape::GetMeshSubsetCount, "nCount", "hObject", "", false, "The number of subsets of the object's mesh; 0 for an object without a mesh.") \
    FUNCTION(Public, "setMeshSubsetMaterial", AIScriptAPI_Shape::SetMeshSubsetMaterial, "", "hObject, nSubsetIndex, sMaterialName", "", false, "Gives subset nSubsetIndex (from 0) of this object's mesh the material of that name; \"\" removes the object's own material; a name not found keeps the old one.") \
    FUNCTION(Public, "getMeshSubsetMaterialName", AIScriptAPI_Shape::GetMeshSubsetMaterialName, "sMaterialName", "hObject, nSubsetIndex", "", false, "The name of the material subset nSubsetIndex of this object uses (with its folder); \"\" when it has none of its own or without a mesh.") \
    FUNCTION(Public, "setMeshMaterial", AIScriptAPI_Shape::SetMeshMaterial, "", "hObject, sMaterialName", "", false, "Gives every subset of this object's mesh the material of that name; \"\" removes the object's own materials; a name not found changes nothing.") \
    FUNCTION(Public, "compareMeshSubsetMaterial", AIScriptAPI_Shape::CompareMeshSubsetMaterial, "bEqual", "hObject, nSubsetIndex, sMaterialName", "", false, "True when subset nSubsetIndex uses the material of exactly that name (case-sensitive, folder included); false otherwise or without a mesh.") \
    FUNCTION(Public, "enableMeshFrustumCulling", AIScriptAPI_Shape::EnableMeshFrustumCulling, "", "hObject, bEnable", "", false, "Culls the mesh's triangles outside the view subset by subset (not for skinned meshes or subsets of 65535 vertices or more), or stops it.") \
    FUNCTION(Public, "setMeshLightMaskBit", AIScriptAPI_Shape::SetMeshLightMaskBit, "", "hObject, nBit, bValue", "", false, "Sets or clears bit nBit (0 to 15) of the mesh's light mask, which selects the lights that light it; bits 16 and up change nothing.") \
    FUNCTION(Public, "getMeshLightMaskBit", AIScriptAPI_Shape::GetMeshLightMaskBit, "bValue", "hObject, nBit", "", false, "Bit nBit (0 to 15) of the mesh's light mask; false for bits 16 and up or without a mesh.") \
    FUNCTION(Public, "setMeshProjectorMaskBit", AIScriptAPI_Shape::SetMeshProjectorMaskBit, "", "hObject, nBit, bValue", "", false, "Sets or clears bit nBit (0 to 15) of the mesh's projector mask, which selects the projectors that project on it; bits 16 and up change nothing.") \
    FUNCTION(Public, "getMeshProjectorMaskBit", AIScriptAPI_Shape::GetMeshProjectorMaskBit, "bValue", "hObject, nBit", "", false, "Bit nBit (0 to 15) of the mesh's projector mask; false for bits 16 and up or without a mesh.") \
    FUNCTION(Public, "setMeshOption", AIScriptAPI_Shape::SetMeshOption, "", "hObject, kOption, bEnable", "", false, "Turns mesh options on or off (shape.kMeshOption…, several may be added together).") \
    FUNCTION(Public, "getMeshOption", AIScriptAPI_Shape::GetMeshOption, "bEnabled", "hObject, kOption", "", false, "True when any of the given mesh options (shape.kMeshOption…) is on; false without a mesh.") \
    FUNCTION(Public, "getMeshSubsetVertexColorCount", AIScriptAPI_Shape::GetMeshSubsetVertexColorCount, "nCount", "hObject, nSubset", "", false, "The number of vertices of subset nSubset's vertex colour buffer; 0 without one.") \
    FUNCTION(Public, "createMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::CreateMeshSubsetVertexColorBuffer, "bOK", "hObject, nSubset", "", false, "Gives subset nSubset this object's own vertex colours, one per vertex, all 0 at first (an existing buffer is resized, keeping its colours); false for a subset past the last.") \
    FUNCTION(Public, "destroyMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::DestroyMeshSubsetVertexColorBuffer, "", "hObject, nSubset", "", false, "Removes subset nSubset's vertex colour buffer.") \
    FUNCTION(Public, "lockMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::LockMeshSubsetVertexColorBuffer, "bOK", "hObject, nSubset, kLockMode", "", false, "Locks subset nSubset's vertex colour buffer for reading and writing colours (kLockMode one of shape.kLockMode…); false without a buffer or for an empty one.") \
    FUNCTION(Public, "unlockMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::UnlockMeshSubsetVertexColorBuffer, "", "hObject, nSubset", "", false, "Unlocks subset nSubset's vertex colour buffer, sending the colours to the graphics device unless it was locked read-only.") \
    FUNCTION(Public, "setMeshSubsetVertexColor", AIScriptAPI_Shape::SetMeshSubsetVertexColor, "", "hObject, nSubset, nVertex, r, g, b, a", "", false, "Writes the colour of vertex nVertex of subset nSubset's locked colour buffer, r, g, b, a from 0 to 255; nothing without a lock or past the last vertex.") \
    FUNCTION(Public, "getMeshSubsetVertexColor", AIScriptAPI_Shape::GetMeshSubsetVertexColor, "r, g, b, a", "hObject, nSubset, nVertex", "", false, "The colour of vertex nVertex of subset nSubset's locked colour buffer, r, g, b, a from 0 to 255; four nils without a buffer or lock, or past the last vertex.") \
    FUNCTION(Public, "setMeshSubsetVertexColorBufferDynamic", AIScriptAPI_Shape::SetMeshSubsetVertexColorBufferDynamic, "", "hObject, nSubset, bDynamic", "", false, "Marks subset nSubset's vertex colour buffer dynamic (changed often) or static.") \
    FUNCTION(Public, "isMeshSubsetVertexColorBufferDynamic", AIScriptAPI_Shape::IsMeshSubsetVertexColorBufferDynamic, "bDynamic", "hObject, nSubset", "", false, "True when subset nSubset's vertex colour buffer is dynamic; false without one.") \
    FUNCTION(Public, "computeMeshSubsetVertexColors", AIScriptAPI_Shape::ComputeMeshSubsetVertexColors, "bOK", "hObject, nSubset", "", false, "Computes the static lighting of the object's scene into subset nSubset's vertex colour buffer; false without a buffer or scene.") \
    FUNCTION(Public, "getMeshName", AIScriptAPI_Shape::GetMeshName, "sName", "hObject", "", false, "The name of the object's mesh; \"\" without a mesh.") \
    FUNCTION(Public, "getMeshTriangleCount", AIScriptAPI_Shape::GetMeshTriangleCount, "nCount", "hObject", "", false, "The number of triangles of the object's mesh, over all its subsets; 0 without a mesh.") \
    FUNCTION(Public, "getMeshVertexCount", AIScriptAPI_Shape::GetMeshVertexCount, "nCount", "hObject", "", false, "The number of vertices of the object's mesh, over all its subsets; 0 without a mesh.") \
    FUNCTION(Public, "createRuntimeMesh", AIScriptAPI_Shape::CreateRuntimeMesh, "hMesh", "hObject, bCloneExisting", "", false, "Gives the object a new mesh of its own, empty or (bCloneExisting true) a copy of its current one, for the mesh package to edit; makes the object a shape when needed; nil on failure.") \
    FUNCTION(Public, "getMesh", AIScriptAPI_Shape::GetMesh, "hMesh", "hObject", "", false, "The handle of the object's mesh, for the mesh package; nil without a mesh.") \
    FUNCTION(Public, "setMesh", AIScriptAPI_Shape::SetMesh, "bOK", "hObject, hMesh", "", false, "Makes the object show the mesh hMesh, making it a shape when needed (materials and colours of this object stay); a nil hMesh removes its mesh; false for an invalid object, or for nil on an object that is no shape.") \
    CONSTANT(Public, "kCurveTypePolyLine", 1, 0.0f, nullptr, false, "Kinds of curve of a shape (shape.addCurve): straight lines between the points, or smooth curves through or near them.") \
    CONSTANT(Public, "kCurveTypeBSpline", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kCurveTypeBezier", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kCurveTypeCatmullRom", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypeUnknown", 1, 0.0f, nullptr, false, "Kinds of material map (the kMapType argument and result of the shape map overrides and queries).") \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypeTextureClip", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypeRenderMap", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kMapTypeMovie", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kMeshOptionDynamicOccluder", 1, 1.0f, nullptr, false, "Options of a shape's mesh (shape.setMeshOption), bits that may be added together.") \
    CONSTANT(Public, "kMeshOptionStaticOccluder", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kMeshOptionIgnoreShadowsWhenOccluded", 1, 32.0f, nullptr, false, "") \
    CONSTANT(Public, "kMeshOptionIgnoreShadowsWhenOutOfFrustum", 1, 64.0f, nullptr, false, "") \
    CONSTANT(Public, "kLockModeRead", 1, 1.0f, nullptr, false, "Lock modes of a shape's vertex colour buffer (shape.lockMeshSubsetVertexColorBuffer): read, write or both.") \
    CONSTANT(Public, "kLockModeWrite", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kLockModeReadWrite", 1, 3.0f, nullptr, false, "") \
    CORVANE_SCRIPT_PACKAGE_SHAPE_MATERIALS(FUNCTION, CONSTANT)

// The sound package. Departures from the native mirror: enableDopplerEffect, isDopplerEffectEnabled
// and playSound have none.
#define CORVANE_SCRIPT_PACKAGE_SOUND(FUNCTION, CONSTANT) \
    FUNCTION(Public, "play", AIScriptAPI_Sound::Play, "", "hObject, nSoundIndex, nVolume, bLoop, nPriority", "", false, "Plays the sound at nSoundIndex of the object's sound bank (the index in the scene file's `sound` line, from 0) at nVolume (0 to 1), looping when bLoop is true; when every channel is busy, it takes the place of a sound played with no higher nPriority.") \
    FUNCTION(Public, "pause", AIScriptAPI_Sound::Pause, "", "hObject, nSoundIndex", "", false, "Pauses a sound of the object's bank.") \
    FUNCTION(Public, "resume", AIScriptAPI_Sound::Resume, "", "hObject, nSoundIndex", "", false, "Resumes a paused sound of the object's bank.") \
    FUNCTION(Public, "stop", AIScriptAPI_Sound::Stop, "", "hObject, nSoundIndex", "", false, "Stops a sound of the object's bank.") \
    FUNCTION(Public, "setVolume", AIScriptAPI_Sound::SetVolume, "", "hObject, nSoundIndex, nVolume", "", false, "Sets the volume of a playing sound of the object's bank (0 to 1).") \
    FUNCTION(Public, "setPitch", AIScriptAPI_Sound::SetPitch, "", "hObject, nSoundIndex, nPitch", "", false, "Sets the pitch factor of a sound of the object's bank (1 is the sound's own pitch, 2 an octave up).") \
    FUNCTION(Public, "isPlaying", AIScriptAPI_Sound::IsPlaying, "bPlaying", "hObject, nSoundIndex", "", false, "Whether a sound of the object's bank is playing; false for an invalid handle or index.") \
    FUNCTION(Public, "isPaused", AIScriptAPI_Sound::IsPaused, "bPaused", "hObject, nSoundIndex", "", false, "Whether a sound of the object's bank is paused; false for an invalid handle or index.") \
    FUNCTION(Public, "getPlaybackProgress", AIScriptAPI_Sound::GetPlaybackProgress, "nValue", "hObject, nSoundIndex", "", false, "How far a sound of the object's bank has played, from 0 to 1; 0 when it does not play.") \
    FUNCTION(Public, "setPlaybackProgress", AIScriptAPI_Sound::SetPlaybackProgress, "", "hObject, nSoundIndex, nValue", "", false, "Moves a playing sound of the object's bank to a point of its length, from 0 to 1.") \
    FUNCTION(Public, "getName", AIScriptAPI_Sound::GetName, "sName", "hObject, nSoundIndex", "", false, "The name of the sound at nSoundIndex of the object's bank; \"\" when there is none.") \
    FUNCTION(Public, "enableSpatialization", AIScriptAPI_Sound::EnableSpatialization, "", "hObject, bEnable", "", false, "Whether the object's sounds come from its place in the scene (3D), or sound alike everywhere.") \
    FUNCTION(Public, "isSpatializationEnabled", AIScriptAPI_Sound::IsSpatializationEnabled, "bYes", "hObject", "", false, "Whether the object's sounds are 3D; false for an invalid handle.") \
    FUNCTION(Public, "setSpatializationRolloffFactor", AIScriptAPI_Sound::SetSpatializationRolloffFactor, "", "hObject, nFactor", "", false, "How fast the object's 3D sounds fade with distance (0: not at all; 1 is the usual).") \
    FUNCTION(Public, "getSpatializationRolloffFactor", AIScriptAPI_Sound::GetSpatializationRolloffFactor, "nFactor", "hObject", "", false, "How fast the object's 3D sounds fade with distance; 0 for an invalid handle.") \
    FUNCTION(Public, "setSpatializationReferenceDistance", AIScriptAPI_Sound::SetSpatializationReferenceDistance, "", "hObject, nDistance", "", false, "The distance in scene units within which the object's 3D sounds play at full volume.") \
    FUNCTION(Public, "getSpatializationReferenceDistance", AIScriptAPI_Sound::GetSpatializationReferenceDistance, "nDistance", "hObject", "", false, "The distance within which the object's 3D sounds play at full volume; 0 for an invalid handle.") \
    FUNCTION(Public, "getSpatializationGain", AIScriptAPI_Sound::GetSpatializationGain, "nGain", "hObject", "", false, "The volume factor the object's 3D sounds have now, from its distance to the listener (0 to 1).") \
    FUNCTION(Public, "enableDopplerEffect", AIScriptAPI_Sound::EnableDopplerEffect, "", "hObject, bEnable", "", false, "Whether the object's 3D sounds change pitch as it moves toward or away from the listener.") \
    FUNCTION(Public, "isDopplerEffectEnabled", AIScriptAPI_Sound::IsDopplerEffectEnabled, "bYes", "hObject", "", false, "Whether the Doppler effect applies to the object's sounds; false for an invalid handle.") \
    FUNCTION(Public, "playSound", AIScriptAPI_Sound::PlaySound, "", "hObject, nSoundIndex", "Deprecated...", true, "") \
    CONSTANT(Public, "kReverbPresetNone", 1, 0.0f, nullptr, false, "Reverb presets") \
    CONSTANT(Public, "kReverbPresetGeneric", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetPaddedCell", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetRoom", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetBathRoom", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetLivingRoom", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetStoneRoom", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetAuditorium", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetConcertHall", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetCave", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetArena", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetHangar", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetCarpetedHallway", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetHallway", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetStoneCorridor", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetAlley", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetForest", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetCity", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetMountains", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetQuarry", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetPlain", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetParkingLot", 1, 21.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetSewerPipe", 1, 22.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetUnderwater", 1, 23.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetDrugged", 1, 24.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetDizzy", 1, 25.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetPsychotic", 1, 26.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetSmallRoom", 1, 27.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetMediumRoom", 1, 28.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetLargeRoom", 1, 29.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetMediumHall", 1, 30.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetLargeHall", 1, 31.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetPlate", 1, 32.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetMediumChamber", 1, 33.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetLargeChamber", 1, 34.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetCathedral", 1, 35.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetLargeRoom2", 1, 36.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetMediumHall2", 1, 37.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetMediumHall3", 1, 38.0f, nullptr, false, "") \
    CONSTANT(Public, "kReverbPresetLargeHall2", 1, 39.0f, nullptr, false, "")

// The string package; the hidden rows are Lua's own string functions, scripts only. Departures
// from the native mirror: startsWith and endsWith have none; the rest behave alike (getByte's
// bytes are signed and toNumber reads the same hexadecimal forms on both sides).
#define CORVANE_SCRIPT_PACKAGE_STRING(FUNCTION, CONSTANT) \
    FUNCTION(Public, "isEmpty", AIScriptAPI_String::IsEmpty, "bEmpty", "sString", "", false, "True for a missing text or \"\".") \
    FUNCTION(Public, "getLength", AIScriptAPI_String::GetLength, "nLength", "sString", "", false, "The length of the text in bytes (a UTF-8 character of several bytes counts several).") \
    FUNCTION(Public, "getByte", AIScriptAPI_String::GetByte, "nByte", "sString, nIndex", "", false, "The byte at nIndex (from 0) as a number from -128 to 127 (a byte 255 reads -1); -1 past the end.") \
    FUNCTION(Public, "format", AIScriptAPI_String::Format, "sString", "sFormat, ...", "", false, "The text sFormat with each % directive (%d, %s, %f, %x, …, as C's printf) replaced by the next argument.") \
    FUNCTION(Public, "replace", AIScriptAPI_String::Replace, "sString", "sString, sPattern0, sPattern1", "", false, "The text with every occurrence of the plain text sPattern0 replaced by sPattern1.") \
    FUNCTION(Public, "contains", AIScriptAPI_String::Contains, "bYes", "sString, sPattern", "", false, "Whether the plain text sPattern occurs in sString.") \
    FUNCTION(Public, "findFirst", AIScriptAPI_String::FindFirst, "nIndex", "sString, sPattern, nStartIndex", "", false, "The index (from 0) of the first occurrence of the plain text sPattern at or after nStartIndex, case-sensitive; -1 when there is none or sPattern is empty.") \
    FUNCTION(Public, "findFirstMatching", AIScriptAPI_String::FindFirstMatching, "nIndex, nLength", "sString, sPattern, nStartIndex", "", false, "The index (from 0) and length of the first match of the Lua pattern sPattern at or after nStartIndex; -1 and 0 when there is none.") \
    FUNCTION(Public, "explode", AIScriptAPI_String::Explode, "bOK", "sString, tResult, sDelimiter", "", false, "Appends the pieces of sString between the occurrences of sDelimiter to the table tResult; false when sDelimiter does not occur.") \
    FUNCTION(Public, "lower", AIScriptAPI_String::Lower, "sString", "sString", "", false, "The text with its ASCII capitals made small.") \
    FUNCTION(Public, "upper", AIScriptAPI_String::Upper, "sString", "sString", "", false, "The text with its ASCII small letters made capital.") \
    FUNCTION(Public, "toNumber", AIScriptAPI_String::ToNumber, "nNumber", "sString", "", false, "The number the text spells; nil when it spells none.") \
    FUNCTION(Public, "getSubString", AIScriptAPI_String::GetSubString, "sString", "sString, nStart, nLength", "", false, "nLength bytes of the text from the byte nStart (from 0; a negative start counts from the end); \"\" when nothing is left.") \
    FUNCTION(Public, "crc32", AIScriptAPI_String::Crc32, "sString", "sString", "", false, "The CRC-32 of the text, as 8 lowercase hexadecimal digits.") \
    FUNCTION(Public, "md5", AIScriptAPI_String::MD5, "sString", "sString", "", false, "The MD5 digest of the text, as 32 lowercase hexadecimal digits.") \
    FUNCTION(Public, "sha1", AIScriptAPI_String::SHA1, "sString", "sString", "", false, "The SHA-1 digest of the text, as 40 lowercase hexadecimal digits.") \
    FUNCTION(Public, "hmacsha1", AIScriptAPI_String::HMACSHA1, "sString", "sString, sKey", "", false, "The HMAC-SHA1 of sString under the key sKey, as 40 lowercase hexadecimal digits.") \
    FUNCTION(Public, "reverse", AIScriptAPI_String::Reverse, "sString", "sString", "", false, "The text's bytes in reverse order.") \
    FUNCTION(Public, "compare", AIScriptAPI_String::Compare, "nResult", "sString, sOtherString", "", false, "0 when the texts are equal, a negative number when sString sorts first, a positive one otherwise (byte by byte).") \
    FUNCTION(Public, "encodeHTML", AIScriptAPI_String::EncodeHTML, "sString", "sString", "", false, "The text with the characters HTML reserves written as character references.") \
    FUNCTION(Public, "decodeHTML", AIScriptAPI_String::DecodeHTML, "sString", "sString", "", false, "The text with HTML character references replaced by their characters.") \
    FUNCTION(Public, "encodeURL", AIScriptAPI_String::EncodeURL, "sString", "sString", "", false, "The text encoded for a URL's query: a space becomes \"+\", any byte other than a letter or digit becomes \"%\" and two hexadecimal digits.") \
    FUNCTION(Public, "decodeURL", AIScriptAPI_String::DecodeURL, "sString", "sString", "", false, "The text of a URL's query decoded: \"+\" becomes a space, \"%\" and two hexadecimal digits that byte.") \
    FUNCTION(Public, "encodeBase64", AIScriptAPI_String::EncodeBase64, "sString", "sString, bHexadecimal", "", false, "The Base64 text of the text's bytes (of the bytes its hexadecimal digits spell when bHexadecimal is true).") \
    FUNCTION(Public, "encodeUTF8", AIScriptAPI_String::EncodeUTF8, "sString", "sString, sFormat", "", false, "The text with each escape sFormat describes replaced by the UTF-8 bytes of its character.") \
    FUNCTION(Public, "startsWith", AIScriptAPI_String::StartsWith, "bYes", "sString, sPattern", "", false, "Whether sString begins with sPattern.") \
    FUNCTION(Public, "endsWith", AIScriptAPI_String::EndsWith, "bYes", "sString, sPattern", "", false, "Whether sString ends with sPattern.") \
    FUNCTION(Hidden, "len", AIScriptAPI_String::LuaLen, "", "", "", true, "") \
    FUNCTION(Hidden, "sub", AIScriptAPI_String::LuaSub, "", "", "", true, "") \
    FUNCTION(Hidden, "char", AIScriptAPI_String::LuaChar, "", "", "", true, "") \
    FUNCTION(Hidden, "rep", AIScriptAPI_String::LuaRep, "", "", "", true, "") \
    FUNCTION(Hidden, "byte", AIScriptAPI_String::LuaByte, "", "", "", true, "") \
    FUNCTION(Hidden, "dump", AIScriptAPI_String::LuaDump, "", "", "", true, "") \
    FUNCTION(Hidden, "find", AIScriptAPI_String::LuaFind, "", "", "", true, "") \
    FUNCTION(Hidden, "gfind", AIScriptAPI_String::LuaGFind, "", "", "", true, "") \
    FUNCTION(Hidden, "gsub", AIScriptAPI_String::LuaGSub, "", "", "", true, "")

// The system package: device and OS queries, client functions, clipboard, date and time,
// location, folders, listings, URLs and packs. Departures from the native mirror: none; the
// deprecated getLanguage has no native.
#define CORVANE_SCRIPT_PACKAGE_SYSTEM(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getOSType", AIScriptAPI_System::GetOSType, "kType", "", "", false, "The operating system (system.kOSType…): the Linux one on this player.") \
    FUNCTION(Public, "getOSVersion", AIScriptAPI_System::GetOSVersion, "nMajor, nMinor, nBugfix", "", "", false, "The kernel's version numbers major, minor and bugfix (as uname gives them; 0 for a missing part).") \
    FUNCTION(Public, "getOSVersionString", AIScriptAPI_System::GetOSVersionString, "sVersion", "", "", false, "The operating system's name as uname gives it (\"Linux\").") \
    FUNCTION(Public, "getOSLanguage", AIScriptAPI_System::GetOSLanguage, "kLanguage", "", "", false, "The user's language from the locale settings (LC_ALL, LC_MESSAGES, LANG), as a system.kLanguage… value; kLanguageUnknown when none is set or known.") \
    FUNCTION(Public, "getGPUModelDescription", AIScriptAPI_System::GetGPUModelDescription, "sModelDescription", "", "", false, "The graphics device's GPU model text (the renderer string it logged as \"GPU Device : %s\"); \"\" while the device is not initialised.") \
    FUNCTION(Public, "getGPUDriverDescription", AIScriptAPI_System::GetGPUDriverDescription, "sDriverDescription", "", "", false, "The device's driver text (\"GPU Driver : %s\"); \"\" while the device is not initialised.") \
    FUNCTION(Public, "getGPUCapability", AIScriptAPI_System::GetGPUCapability, "bSupport", "kCapability", "", false, "True when the graphics device supports a feature (system.kGPUCapability…); false for a value above 21 or before the device is ready.") \
    FUNCTION(Public, "getDeviceUniqueIdentifier", AIScriptAPI_System::GetDeviceUniqueIdentifier, "sIdentifier", "", "", false, "An identifier of this machine, 32 lowercase hexadecimal digits, the same on every run.") \
    FUNCTION(Public, "getDeviceModel", AIScriptAPI_System::GetDeviceModel, "sModel", "", "", false, "The machine's hardware name as uname gives it (for example \"x86_64\").") \
    FUNCTION(Public, "getDeviceName", AIScriptAPI_System::GetDeviceName, "sName", "", "", false, "The machine's network name (host name).") \
    FUNCTION(Public, "getSupportedScreenResolutionCount", AIScriptAPI_System::GetSupportedScreenResolutionCount, "nCount", "", "", false, "Number of display modes the graphics device lists (one, the current mode, on this platform).") \
    FUNCTION(Public, "getSupportedScreenResolutionAt", AIScriptAPI_System::GetSupportedScreenResolutionAt, "nWidth, nHeight", "nIndex", "", false, "The width and height in pixels of display mode nIndex (0 to the count - 1); nil, nil past the last.") \
    FUNCTION(Public, "getCurrentScreenResolution", AIScriptAPI_System::GetCurrentScreenResolution, "nWidth, nHeight", "", "", false, "The width and height in pixels of the current display mode; nil, nil when it cannot be read.") \
    FUNCTION(Public, "getCurrentScreenPixelAspectRatio", AIScriptAPI_System::GetCurrentScreenPixelAspectRatio, "nRatio", "", "", false, "The pixel aspect ratio the graphics device keeps for the current display.") \
    FUNCTION(Public, "getCurrentScreenPixelDensity", AIScriptAPI_System::GetCurrentScreenPixelDensity, "nDensity", "", "", false, "The pixel density the graphics device keeps for the current display.") \
    FUNCTION(Public, "getClientType", AIScriptAPI_System::GetClientType, "kType", "", "", false, "The kind of player (system.kClientType…): kClientTypeStandalone for this player.") \
    FUNCTION(Public, "callClientFunction", AIScriptAPI_System::CallClientFunction, "...", "sName, ...", "", false, "Calls the function sName that the host program registered, with up to 32 arguments (numbers, texts, booleans, handles; tables pass nil), and gives its results; none, with a logged warning, when no such function is registered.") \
    FUNCTION(Public, "setWakeLock", AIScriptAPI_System::SetWakeLock, "", "bSet", "", false, "Keeps the screen from sleeping (true) or lets it sleep again (false).") \
    FUNCTION(Public, "getClipboardText", AIScriptAPI_System::GetClipboardText, "sText", "", "", false, "The text on the clipboard; \"\" when it holds none.") \
    FUNCTION(Public, "setClipboardText", AIScriptAPI_System::SetClipboardText, "", "sText", "", false, "Puts a text on the clipboard; an empty text changes nothing.") \
    FUNCTION(Public, "getYear", AIScriptAPI_System::GetYear, "nYear", "", "", false, "The year of the local date (for example 2026).") \
    FUNCTION(Public, "getMonth", AIScriptAPI_System::GetMonth, "nMonth", "", "", false, "The month of the local date, 0 for January to 11 for December.") \
    FUNCTION(Public, "getDayOfMonth", AIScriptAPI_System::GetDayOfMonth, "nDayOfMonth", "", "", false, "Day of the month, 1 to 31.") \
    FUNCTION(Public, "getDayOfWeek", AIScriptAPI_System::GetDayOfWeek, "nDayOfWeek", "", "", false, "Day of the week, 0 for Sunday to 6 for Saturday.") \
    FUNCTION(Public, "getTimeOfDay", AIScriptAPI_System::GetTimeOfDay, "nTimeOfDay", "", "", false, "The local time of day in seconds since midnight (hour x 3600 + minute x 60 + second).") \
    FUNCTION(Public, "getUnixTimestampString", AIScriptAPI_System::GetUnixTimestampString, "sUnixTimestamp", "", "", false, "The current time in seconds since 1970-01-01 UTC, as a text.") \
    FUNCTION(Public, "areLocationUpdatesSupported", AIScriptAPI_System::AreLocationUpdatesSupported, "bYes", "", "", false, "True when the device can report its location (on this player, only when it is set up with a fixed location).") \
    FUNCTION(Public, "areLocationUpdatesEnabled", AIScriptAPI_System::AreLocationUpdatesEnabled, "bYes", "", "", false, "True while location updates are on.") \
    FUNCTION(Public, "enableLocationUpdates", AIScriptAPI_System::EnableLocationUpdates, "bOK", "bEnable", "", false, "Asks for location updates to start or stop and tells whether they are on afterwards; unchanged when the device cannot report a location.") \
    FUNCTION(Public, "getLastKnownLocation", AIScriptAPI_System::GetLastKnownLocation, "nLatitude, nLongitude, nAltitude", "", "", false, "The last known latitude and longitude in degrees and the altitude, while location updates are on; 0, 0, 0 otherwise.") \
    FUNCTION(Public, "areHeadingUpdatesSupported", AIScriptAPI_System::AreHeadingUpdatesSupported, "bYes", "", "", false, "True when the device can report its compass heading (on this player, only when its fixed location has a heading).") \
    FUNCTION(Public, "areHeadingUpdatesEnabled", AIScriptAPI_System::AreHeadingUpdatesEnabled, "bYes", "", "", false, "True while compass heading updates are on.") \
    FUNCTION(Public, "enableHeadingUpdates", AIScriptAPI_System::EnableHeadingUpdates, "bOK", "bEnable", "", false, "Asks for compass heading updates to start or stop and tells whether they are on afterwards.") \
    FUNCTION(Public, "getLastKnownHeading", AIScriptAPI_System::GetLastKnownHeading, "nHeading", "", "", false, "The last magnetic heading in degrees while heading updates are on; -1 otherwise.") \
    FUNCTION(Public, "getLastKnownTrueHeading", AIScriptAPI_System::GetLastKnownTrueHeading, "nHeading", "", "", false, "The last true (geographic) heading in degrees while heading updates are on; -1 otherwise.") \
    FUNCTION(Public, "hasPersistentStorageManager", AIScriptAPI_System::HasPersistentStorageManager, "bYes", "", "", false, "True when the device has a storage manager to open (false on this player).") \
    FUNCTION(Public, "openPersistentStorageManager", AIScriptAPI_System::OpenPersistentStorageManager, "bOK", "", "", false, "Opens the device's storage manager; false when there is none (always on this player).") \
    FUNCTION(Public, "openURL", AIScriptAPI_System::OpenURL, "", "sURL, sTarget", "Call this function to open an URL.", false, "Opens an http, https or mailto link with the desktop's program for it; other links are refused.") \
    FUNCTION(Public, "getHomeDirectory", AIScriptAPI_System::GetHomeDirectory, "sPath", "", "", false, "The user's home folder (HOME), with forward slashes; \"\" when it is not set.") \
    FUNCTION(Public, "getDocumentsDirectory", AIScriptAPI_System::GetDocumentsDirectory, "sPath", "", "", false, "The user's documents folder (the XDG setting, else HOME/Documents), with forward slashes; \"\" when unknown.") \
    FUNCTION(Public, "getPicturesDirectory", AIScriptAPI_System::GetPicturesDirectory, "sPath", "", "", false, "The user's pictures folder (the XDG setting, else HOME/Pictures), with forward slashes; \"\" when unknown.") \
    FUNCTION(Public, "findFiles", AIScriptAPI_System::FindFiles, "bFound", "tResult, sDirectory, sFilter", "", false, "Appends to the table tResult the names of the files of sDirectory matching sFilter (\"*\" matches any run of characters), in descending alphabetical order; false when none is found or the folder lies outside the player's folders (refused with a warning). A filter longer than a path (1,023 bytes) matches nothing (false, with a warning).") \
    FUNCTION(Public, "findDirectories", AIScriptAPI_System::FindDirectories, "bFound", "tResult, sDirectory", "", false, "Appends to the table tResult the names of the subfolders of sDirectory, in descending alphabetical order; false when there is none or the folder lies outside the player's folders.") \
    FUNCTION(Public, "getDirectoryFreeSpace", AIScriptAPI_System::GetDirectoryFreeSpace, "nSizeInKb", "sDirectory", "", false, "The free space of the disk holding sDirectory, in kilobytes; nil when it cannot be read (always on this player).") \
    FUNCTION(Public, "install", AIScriptAPI_System::Install, "", "sPackURI", "", false, "Asks the host program's cache to download and install a pack; nothing, with a logged warning, without one.") \
    FUNCTION(Public, "isInstalled", AIScriptAPI_System::IsInstalled, "bYes", "sPackURI", "", false, "True when the host program's cache reports the pack installed; false without a cache.") \
    FUNCTION(Public, "getInstallationStatus", AIScriptAPI_System::GetInstallationStatus, "nStatus", "sPackURI", "", false, "How far the pack's download has gone, as the host program's cache reports it (cache package status values); 0 without a cache.") \
    FUNCTION(Public, "launch", AIScriptAPI_System::Launch, "bOK", "sPackURI, sConfURI", "", false, "Starts another game from a pack (an http or https URL, or a file inside the player's folders) with its configuration; false when it cannot.") \
    FUNCTION(Hidden, "getClientConfigString", AIScriptAPI_System::GetClientConfigString, "sValue", "sName", "", true, "") \
    FUNCTION(Deprecated, "getLanguage", AIScriptAPI_System::GetOSLanguage, "kLanguage", "", "", false, "") \
    CONSTANT(Deprecated, "kOSTypeWindowsCE", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeWindows", 1, 1.0f, nullptr, false, "Operating systems, as system.getOSType gives them (this player answers kOSTypeLinux).") \
    CONSTANT(Public, "kOSTypeMac", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeLinux", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeXbox360", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeSymbian", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeIPhone", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeWii", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeAngstrom", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeAndroid", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypePSP", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypePalm", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypePS3", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeNaCl", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSType3DS", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeBada", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeBrew", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeWP7", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeFlash", 1, 21.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypePSVita", 1, 22.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeBlackBerry", 1, 23.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeWinRT", 1, 24.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeXboxOne", 1, 25.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypePS4", 1, 26.0f, nullptr, false, "") \
    CONSTANT(Public, "kOSTypeHTML5", 1, 27.0f, nullptr, false, "") \
    CONSTANT(Public, "kClientTypeStandalone", 1, 0.0f, nullptr, false, "Kinds of player, as system.getClientType gives them.") \
    CONSTANT(Public, "kClientTypeEmbedded", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kClientTypeEditor", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kClientTypeCloud", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageUnknown", 1, 0.0f, nullptr, false, "Languages, as system.getOSLanguage gives them.") \
    CONSTANT(Public, "kLanguageAlbanian", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageArabic", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageBulgarian", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageCatalan", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageSimplifiedChinese", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageCzech", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageDanish", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageDutch", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageEnglish", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageFinnish", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageFrench", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageGerman", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageGreek", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageHebrew", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageHungarian", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageIcelandic", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageItalian", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageJapanese", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageKorean", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageNorwegian", 1, 21.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguagePolish", 1, 22.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguagePortuguese", 1, 23.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageRomanian", 1, 25.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageRussian", 1, 26.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageSerboCroatian", 1, 27.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageSlovak", 1, 28.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageSpanish", 1, 29.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageSwedish", 1, 30.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageThai", 1, 31.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageTurkish", 1, 32.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageUrdu", 1, 33.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageTraditionalChinese", 1, 34.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageBrazilianPortuguese", 1, 35.0f, nullptr, false, "") \
    CONSTANT(Public, "kLanguageBritishEnglish", 1, 36.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityHardwareRenderingSupport", 1, 0.0f, nullptr, false, "Graphics features, for system.getGPUCapability.") \
    CONSTANT(Public, "kGPUCapabilityVertexShaderSupport", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityPixelShaderSupport", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityBloomFilterSupport", 1, 3.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityMonochromeFilterSupport", 1, 4.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityDynamicShadowsSupport", 1, 5.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityMotionBlurFilterSupport", 1, 6.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityDepthBlurFilterSupport", 1, 7.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityDistortionFilterSupport", 1, 8.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityHardwareOcclusionSupport", 1, 9.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityContrastFilterSupport", 1, 10.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityVelocityBlurFilterSupport", 1, 11.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityDistortionMapFilterSupport", 1, 12.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilitySoftParticlesSupport", 1, 13.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityAntialiasingFilterSupport", 1, 14.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityDistortionMeshFilterSupport", 1, 15.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityAnisotropicTextureFilteringSupport", 1, 16.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityOffscreenRenderingSupport", 1, 17.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityAmbientOcclusionFilterSupport", 1, 18.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityGammaFilterSupport", 1, 19.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityColorGradingFilterSupport", 1, 20.0f, nullptr, false, "") \
    CONSTANT(Public, "kGPUCapabilityChromaticAberrationFilterSupport", 1, 21.0f, nullptr, false, "")

// The table package: lists of script values by handle. Departure from the native mirror: getLast gives
// no result for an element that holds nothing, on both sides.
#define CORVANE_SCRIPT_PACKAGE_TABLE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "isEmpty", AIScriptAPI_Table::IsEmpty, "bYes", "hTable", "", false, "Whether the table has no element; true for an invalid handle.") \
    FUNCTION(Public, "getSize", AIScriptAPI_Table::GetSize, "nSize", "hTable", "", false, "The number of elements of the table; 0 for an invalid handle.") \
    FUNCTION(Public, "getAt", AIScriptAPI_Table::GetAt, "vElement", "hTable, nIndex", "", false, "The element at nIndex (from 0); nil past the last.") \
    FUNCTION(Public, "getLast", AIScriptAPI_Table::GetLast, "vElement", "hTable", "", false, "The last element; nil for an empty table.") \
    FUNCTION(Public, "getFirst", AIScriptAPI_Table::GetFirst, "vElement", "hTable", "", false, "The first element; nil for an empty table.") \
    FUNCTION(Public, "setAt", AIScriptAPI_Table::SetAt, "", "hTable, nIndex, vValue", "", false, "Replaces the element at nIndex (from 0); past the last nothing happens (the table does not grow).") \
    FUNCTION(Public, "empty", AIScriptAPI_Table::Empty, "", "hTable", "", false, "Removes every element.") \
    FUNCTION(Public, "add", AIScriptAPI_Table::Add, "", "hTable, vValue", "", false, "Appends a value (number, string, boolean, handle or nil) at the end.") \
    FUNCTION(Public, "removeAt", AIScriptAPI_Table::RemoveAt, "", "hTable, nIndex", "", false, "Removes the element at nIndex (from 0); the ones after it move down.") \
    FUNCTION(Public, "removeLast", AIScriptAPI_Table::RemoveLast, "", "hTable", "", false, "Removes the last element.") \
    FUNCTION(Public, "removeFirst", AIScriptAPI_Table::RemoveFirst, "", "hTable", "", false, "Removes the first element; the others move down.") \
    FUNCTION(Public, "insertAt", AIScriptAPI_Table::InsertAt, "", "hTable, nIndex, vValue", "", false, "Inserts a value before the element at nIndex (nIndex equal to the size appends).") \
    FUNCTION(Public, "contains", AIScriptAPI_Table::Contains, "bYes", "hTable, vValue", "", false, "Whether an element equals vValue.") \
    FUNCTION(Public, "shuffle", AIScriptAPI_Table::Shuffle, "", "hTable", "", false, "Puts the elements in a random order.") \
    FUNCTION(Public, "reverse", AIScriptAPI_Table::Reverse, "", "hTable", "", false, "Reverses the order of the elements.") \
    FUNCTION(Public, "swap", AIScriptAPI_Table::Swap, "", "hTable, nIndex0, nIndex1", "", false, "Exchanges the elements at two indexes (from 0).") \
    FUNCTION(Public, "reserve", AIScriptAPI_Table::Reserve, "bOK", "hTable, nCount", "", false, "Makes room for nCount more elements ahead of time; false when the memory cannot be had.") \
    FUNCTION(Public, "getRangeAt", AIScriptAPI_Table::GetRangeAt, "...", "hTable, nIndex, nCount", "", false, "The nCount elements from nIndex (from 0), as separate results; fewer when the table ends first, none past the last.") \
    FUNCTION(Public, "setRangeAt", AIScriptAPI_Table::SetRangeAt, "", "hTable, nIndex, ...", "", false, "Replaces the elements from nIndex with the values that follow, up to the last element.") \
    FUNCTION(Public, "newInstance", AIScriptAPI_Table::NewInstance, "hTable", "", "", false, "A new empty table; nil when the memory cannot be had.") \
    FUNCTION(Public, "copy", AIScriptAPI_Table::Copy, "", "hTable, hTableToCopy", "", false, "Makes hTable a copy of hTableToCopy.")

// The user package: any user through its handle. Departures from the native mirror: the
// deprecated getMainCamera and getMainObject and the hidden setDisplay, deleteEnvironment and
// getEnvironmentDeleteResult have no native; sendEventImmediate writes at most 32 of its
// handler's results natively.
#define CORVANE_SCRIPT_PACKAGE_USER(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getSceneName", AIScriptAPI_User::GetSceneName, "sName", "hUser", "", false, "The name of the scene the user is in (remote users too); \"\" when it is in none or for an invalid handle.") \
    FUNCTION(Public, "isLocal", AIScriptAPI_User::IsLocal, "bLocal", "hUser", "", false, "Whether the user plays on this player (not a remote user of a session).") \
    FUNCTION(Public, "getID", AIScriptAPI_User::GetID, "nID", "hUser", "", false, "The user's ID; 0 for an invalid handle.") \
    FUNCTION(Public, "sendEvent", AIScriptAPI_User::SendEvent, "", "hUser, sAIModel, sEvent, ...", "", false, "Calls the handler sEvent of the user's AI model sAIModel with the arguments that follow, once the running handler has returned.") \
    FUNCTION(Public, "sendEventImmediate", AIScriptAPI_User::SendEventImmediate, "...", "hUser, sAIModel, sEvent, ...", "", false, "Calls the handler sEvent of the user's AI model sAIModel at once and gives its results.") \
    FUNCTION(Public, "postEvent", AIScriptAPI_User::PostEvent, "", "hUser, nDelay, sAIModel, sEvent, ...", "", false, "Calls the handler sEvent of the user's AI model sAIModel after nDelay seconds.") \
    FUNCTION(Public, "getAIModelCount", AIScriptAPI_User::GetAIModelCount, "nCount", "hUser", "", false, "The number of AI models the user runs; 0 for a remote user or an invalid handle.") \
    FUNCTION(Public, "getAIModelNameAt", AIScriptAPI_User::GetAIModelNameAt, "sName", "hUser, nIndex", "", false, "The name (with its folder) of the user's AI model at an index (0 to getAIModelCount - 1); \"\" past the last or for a remote user.") \
    FUNCTION(Public, "hasAIModel", AIScriptAPI_User::HasAIModel, "bYes", "hUser, sAIModel", "", false, "True when the user runs an AI model of that name (without folder); false for a remote user.") \
    FUNCTION(Public, "hasAIEventHandler", AIScriptAPI_User::HasAIEventHandler, "bYes", "hUser, sAIModel, sHandler", "", false, "True when the user's AI model sAIModel has a handler named sHandler (exact case); false otherwise or for a remote user.") \
    FUNCTION(Public, "getAIState", AIScriptAPI_User::GetAIState, "sState", "hUser, sAIModel", "", false, "The name of the state the user's AI model sAIModel is in; \"\" when it is in none, has no such model or is remote.") \
    FUNCTION(Public, "addAIModel", AIScriptAPI_User::AddAIModel, "bOK", "hUser, sAIModel", "", false, "Starts an AI model of the pack on a local user (true also when it already runs it); false when the model cannot be loaded or for a remote user.") \
    FUNCTION(Public, "removeAIModel", AIScriptAPI_User::RemoveAIModel, "", "hUser, sAIModel", "", false, "Stops and removes the user's AI model of that name; a model whose handler is running is left as it is.") \
    FUNCTION(Public, "enableAIModel", AIScriptAPI_User::EnableAIModel, "", "hUser, sAIModel, bEnable", "", false, "Pauses (false) or resumes (true) the user's AI model sAIModel: a paused one gets no frames or events.") \
    FUNCTION(Public, "setLocalSoundSourceObject", AIScriptAPI_User::SetLocalSoundSourceObject, "", "hUser, hObject", "", false, "Makes the object the place the user's streamed voice is heard from; nil or an invalid object removes it.") \
    FUNCTION(Public, "getLocalSoundSourceObject", AIScriptAPI_User::GetLocalSoundSourceObject, "hObject", "hUser", "", false, "The object the user's streamed voice is heard from; nil when none is set.") \
    FUNCTION(Public, "setLocalSoundSourceRolloffFactor", AIScriptAPI_User::SetLocalSoundSourceRolloffFactor, "", "hUser, nFactor", "", false, "Sets how fast the user's voice fades with distance from its source object (1 by default; negative gives 0).") \
    FUNCTION(Public, "getLocalSoundSourceRolloffFactor", AIScriptAPI_User::GetLocalSoundSourceRolloffFactor, "nFactor", "hUser", "", false, "How fast the user's voice fades with distance; 0 for an invalid handle.") \
    FUNCTION(Public, "setLocalSoundSourceReferenceDistance", AIScriptAPI_User::SetLocalSoundSourceReferenceDistance, "", "hUser, nDistance", "", false, "Sets the distance from the source object, in scene units, within which the user's voice is heard at full volume (1 by default; negative gives 0).") \
    FUNCTION(Public, "getLocalSoundSourceReferenceDistance", AIScriptAPI_User::GetLocalSoundSourceReferenceDistance, "nDistance", "hUser", "", false, "The distance within which the user's voice is at full volume, in scene units; 0 for an invalid handle.") \
    FUNCTION(Public, "setViewport", AIScriptAPI_User::SetViewport, "bOK", "hUser, nLeft, nBottom, nWidth, nHeight", "", false, "Sets the part of the screen the user's view is drawn in, left, bottom, width and height as fractions of the screen (0, 0, 1, 1 by default); false for a negative width or height.") \
    FUNCTION(Public, "getViewport", AIScriptAPI_User::GetViewport, "nLeft, nBottom, nWidth, nHeight", "hUser", "", false, "The user's viewport, left, bottom, width and height as fractions of the screen; 0, 0, 0, 0 for an invalid handle.") \
    FUNCTION(Public, "getClearMode", AIScriptAPI_User::GetClearMode, "kClearMode", "hUser", "", false, "How the user's view is cleared before each frame (user.kClearMode…); 0 for an invalid handle.") \
    FUNCTION(Public, "setClearMode", AIScriptAPI_User::SetClearMode, "", "hUser, kClearMode", "", false, "Sets how the user's view is cleared before each frame: user.kClearModeDefault or kClearModeNothing.") \
    FUNCTION(Public, "isRenderingEnabled", AIScriptAPI_User::IsRenderingEnabled, "bEnabled", "hUser", "", false, "True when the user's view is drawn (the default); false for an invalid handle.") \
    FUNCTION(Public, "enableRendering", AIScriptAPI_User::EnableRendering, "", "hUser, bEnable", "", false, "Draws the user's view, or stops drawing it.") \
    FUNCTION(Public, "getRenderPriority", AIScriptAPI_User::GetRenderPriority, "nPriority", "hUser", "", false, "The user's render priority, 0 to 255 (127 by default); 0 for an invalid handle.") \
    FUNCTION(Public, "setRenderPriority", AIScriptAPI_User::SetRenderPriority, "", "hUser, nPriority", "", false, "Sets the order in which users' views are drawn, 0 to 255 (only the low 8 bits are kept; 127 by default).") \
    FUNCTION(Public, "getActiveCamera", AIScriptAPI_User::GetActiveCamera, "hCamera", "hUser", "", false, "The camera the user sees through: the one set with setActiveCamera, else its own camera; nil for a remote user.") \
    FUNCTION(Public, "setActiveCamera", AIScriptAPI_User::SetActiveCamera, "bOK", "hUser, hCamera", "", false, "Makes a camera object the user's view; false, nothing changed, for an object that is no camera or a remote user.") \
    FUNCTION(Public, "getScene", AIScriptAPI_User::GetScene, "hScene", "hUser", "", false, "The scene the user is in; nil when it is in none.") \
    FUNCTION(Public, "setScene", AIScriptAPI_User::SetScene, "hScene", "hUser, sSceneName", "", false, "Takes the user into the scene named sSceneName and gives that scene; nil when the game has no scene of that name.") \
    FUNCTION(Public, "startScenePreloading", AIScriptAPI_User::StartScenePreloading, "bOK", "hUser, sSceneName, tAdditionalModelsNames, nMaxFilesPerFrame", "", false, "Starts loading the scene sSceneName (and the models named in the table tAdditionalModelsNames) in the background, at most nMaxFilesPerFrame files a frame (1 to 255); false for an unknown scene or a remote user.") \
    FUNCTION(Public, "getScenePreloadingStatus", AIScriptAPI_User::GetScenePreloadingStatus, "nStatus", "hUser", "", false, "How far the user's scene preloading is, from 0 to 1 (1 once loaded); -1 when none runs or for a remote user.") \
    FUNCTION(Public, "clearEnvironment", AIScriptAPI_User::ClearEnvironment, "bOK", "hUser", "", false, "Removes every variable of the user's environment; false for a remote user.") \
    FUNCTION(Public, "saveEnvironment", AIScriptAPI_User::SaveEnvironment, "bOK", "hUser, bFailIfExists", "", false, "Writes the user's environment under its name (setEnvironmentName) to Saves/NAME.sts in the player's home folder; bFailIfExists has no effect; false when it cannot be written.") \
    FUNCTION(Public, "loadEnvironment", AIScriptAPI_User::LoadEnvironment, "bOK", "hUser, sName", "", false, "Names the user's environment sName and reads it from its save; false, with a logged warning, when it cannot be read (as on a first run, before any save).") \
    FUNCTION(Public, "getEnvironmentStatus", AIScriptAPI_User::GetEnvironmentStatus, "nStatus", "hUser", "", false, "What the user's environment is busy with: user.kStatusReady, kStatusLoading, kStatusSaving or 4 (deleting); kStatusNone for a remote user.") \
    FUNCTION(Public, "getEnvironmentSaveResult", AIScriptAPI_User::GetEnvironmentSaveResult, "nResult", "hUser", "", false, "The result of the user's last environment save: user.kResultSuccess, kResultError, or kResultNone before any.") \
    FUNCTION(Public, "getEnvironmentLoadResult", AIScriptAPI_User::GetEnvironmentLoadResult, "nResult", "hUser", "", false, "The result of the user's last environment load: user.kResultSuccess, kResultError, or kResultNone before any.") \
    FUNCTION(Public, "setEnvironmentName", AIScriptAPI_User::SetEnvironmentName, "bOK", "hUser, sName", "", false, "Names the user's environment: the save that saveEnvironment writes (a plain file name, no folder); false for a remote user.") \
    FUNCTION(Public, "getEnvironmentName", AIScriptAPI_User::GetEnvironmentName, "sName", "hUser", "", false, "The name of the user's environment; \"\" when it has none or for a remote user.") \
    FUNCTION(Public, "setEnvironmentTitle", AIScriptAPI_User::SetEnvironmentTitle, "bOK", "hUser, sTitle", "", false, "Sets the title stored with the user's environment; false for a remote user.") \
    FUNCTION(Public, "getEnvironmentTitle", AIScriptAPI_User::GetEnvironmentTitle, "sTitle", "hUser", "", false, "The title stored with the user's environment; \"\" for a remote user.") \
    FUNCTION(Public, "setEnvironmentDescription", AIScriptAPI_User::SetEnvironmentDescription, "bOK", "hUser, sDescription", "", false, "Sets the description stored with the user's environment; false for a remote user.") \
    FUNCTION(Public, "getEnvironmentDescription", AIScriptAPI_User::GetEnvironmentDescription, "sDescription", "hUser", "", false, "The description stored with the user's environment; \"\" for a remote user.") \
    FUNCTION(Public, "getEnvironmentVariableCount", AIScriptAPI_User::GetEnvironmentVariableCount, "nCount", "hUser", "", false, "The number of variables of the user's environment; 0 for a remote user.") \
    FUNCTION(Public, "getEnvironmentVariableNameAt", AIScriptAPI_User::GetEnvironmentVariableNameAt, "sName", "hUser, nIndex", "", false, "The name of the user's environment variable at an index (0 to the count - 1, shorter names first); \"\" past the last.") \
    FUNCTION(Public, "setEnvironmentVariable", AIScriptAPI_User::SetEnvironmentVariable, "bOK", "hUser, sName, Value", "", false, "Sets a variable of the user's environment (a number, string, boolean or table); false, with a logged warning, for another type.") \
    FUNCTION(Public, "getEnvironmentVariable", AIScriptAPI_User::GetEnvironmentVariable, "vValue", "hUser, sName", "", false, "The value of a variable of the user's environment (a number, string or boolean); nil for a name that no variable has.") \
    FUNCTION(Public, "unsetEnvironmentVariable", AIScriptAPI_User::UnsetEnvironmentVariable, "bOK", "hUser, sName", "", false, "Removes a variable of the user's environment; a name with \"*\" removes every variable it matches; true also when nothing matched.") \
    FUNCTION(Hidden, "setDisplay", AIScriptAPI_User::SetDisplay, "", "hUser, kDisplay", "", true, "") \
    FUNCTION(Hidden, "deleteEnvironment", AIScriptAPI_User::DeleteEnvironment, "bOK", "hUser, sName", "", true, "") \
    FUNCTION(Hidden, "getEnvironmentDeleteResult", AIScriptAPI_User::GetEnvironmentDeleteResult, "nResult", "hUser", "", true, "") \
    FUNCTION(Hidden, "saveEnvironmentVariable", AIScriptAPI_User::SaveEnvironmentVariable, "bOK", "hUser, sName", "", true, "") \
    FUNCTION(Hidden, "loadEnvironmentVariable", AIScriptAPI_User::LoadEnvironmentVariable, "bOK", "hUser, sName", "", true, "") \
    FUNCTION(Hidden, "getEnvironmentVariableStatus", AIScriptAPI_User::GetEnvironmentVariableStatus, "nStatus", "hUser, sName", "", true, "") \
    FUNCTION(Deprecated, "getAIVariable", AIScriptAPI_User::GetAIVariable, "vValue", "hUser, sAIModel, sVariable", "", false, "") \
    FUNCTION(Deprecated, "setAIVariable", AIScriptAPI_User::SetAIVariable, "bOK", "hUser, sAIModel, sVariable, vValue", "", false, "") \
    FUNCTION(Deprecated, "getMainCamera", AIScriptAPI_User::GetMainCamera, "", "", "", false, "") \
    FUNCTION(Deprecated, "getMainObject", AIScriptAPI_User::GetMainObject, "", "", "", false, "") \
    CONSTANT(Public, "kClearModeDefault", 1, 0.0f, nullptr, false, "How the user's view is cleared before a frame (user.setClearMode).") \
    CONSTANT(Public, "kClearModeNothing", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusSaving", 1, 3.0f, nullptr, false, "What the user's environment is busy with (user.getEnvironmentStatus).") \
    CONSTANT(Public, "kStatusLoading", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusReady", 1, 0.0f, nullptr, false, "") \
    CONSTANT(Public, "kStatusNone", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultNone", 1, 0.0f, nullptr, false, "Results of the user's last environment save or load (user.getEnvironmentSaveResult, getEnvironmentLoadResult).") \
    CONSTANT(Public, "kResultSuccess", 1, 1.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultSuccessNotOwner", 1, 2.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultError", 1, -1.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorNotSignedIn", 1, -2.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorNoStorageDevice", 1, -3.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorNotEnoughSpace", 1, -4.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorNotEnoughIndexNodes", 1, -9.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorAccessDenied", 1, -5.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorCorrupt", 1, -6.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorNotFound", 1, -7.0f, nullptr, false, "") \
    CONSTANT(Public, "kResultErrorAlreadyExists", 1, -8.0f, nullptr, false, "")

// The video package. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_VIDEO(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getCaptureDeviceCount", AIScriptAPI_Video::GetCaptureDeviceCount, "nCount", "", "", false, "The number of video capture devices (cameras); 0 without any.") \
    FUNCTION(Public, "getCaptureDeviceNameAt", AIScriptAPI_Video::GetCaptureDeviceNameAt, "sName", "nIndex", "", false, "The name of capture device nIndex (0 to the count - 1); \"\" past the last.") \
    FUNCTION(Public, "setActiveCaptureDevice", AIScriptAPI_Video::SetActiveCaptureDevice, "", "nIndex", "", false, "Chooses the capture device to use by its index; ignored while capturing.") \
    FUNCTION(Public, "startCaptureToPixelMap", AIScriptAPI_Video::StartCaptureToPixelMap, "bOK", "sPixelMapName", "", false, "Starts capturing the camera into the loaded pixel map of that exact name, for a HUD pixel map or a material to show; false when no pixel map has that name or the capture cannot start.") \
    FUNCTION(Public, "stopCapture", AIScriptAPI_Video::StopCapture, "", "", "", false, "Stops the capture.") \
    FUNCTION(Public, "getCaptureWidth", AIScriptAPI_Video::GetCaptureWidth, "nWidth", "", "", false, "The width in pixels of the captured frames while capturing; 0 otherwise.") \
    FUNCTION(Public, "getCaptureHeight", AIScriptAPI_Video::GetCaptureHeight, "nHeight", "", "", false, "The height in pixels of the captured frames while capturing; 0 otherwise.") \
    FUNCTION(Public, "getCaptureHorizontalFlip", AIScriptAPI_Video::GetCaptureHorizontalFlip, "bFlip", "", "", false, "True when the captured image is mirrored left to right.") \
    FUNCTION(Public, "setCaptureWidth", AIScriptAPI_Video::SetCaptureWidth, "", "nWidth", "", false, "Asks for a capture width in pixels, 0 to 1024 (clamped; 320 by default).") \
    FUNCTION(Public, "setCaptureHeight", AIScriptAPI_Video::SetCaptureHeight, "", "nHeight", "", false, "Asks for a capture height in pixels, 0 to 1024 (clamped; 240 by default).") \
    FUNCTION(Public, "setCaptureRate", AIScriptAPI_Video::SetCaptureRate, "", "nRate", "", false, "Asks for a capture rate in frames a second, 1 to 60 (clamped; 15 by default).") \
    FUNCTION(Public, "setCaptureHorizontalFlip", AIScriptAPI_Video::SetCaptureHorizontalFlip, "", "bFlip", "", false, "Mirrors the captured image left to right, or not.")

// The xml package: documents, elements and attributes by handle. Departures from the native
// mirror: toJSONString has no native.
#define CORVANE_SCRIPT_PACKAGE_XML(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getRootElement", AIScriptAPI_XML::GetRootElement, "hXMLElement", "hXML", "", false, "The document's first top-level element; nil when it has none or for an invalid handle.") \
    FUNCTION(Public, "getElementName", AIScriptAPI_XML::GetElementName, "sName", "hXMLElement", "", false, "The element's name (its tag); \"\" when empty or for an invalid handle.") \
    FUNCTION(Public, "getElementValue", AIScriptAPI_XML::GetElementValue, "sValue", "hXMLElement", "", false, "The element's text value; \"\" when it has none.") \
    FUNCTION(Public, "getElementChildCount", AIScriptAPI_XML::GetElementChildCount, "nCount", "hXMLElement", "", false, "The number of the element's child nodes (of every kind); 0 for an invalid handle.") \
    FUNCTION(Public, "getElementChildAt", AIScriptAPI_XML::GetElementChildAt, "hXMLElement", "hXMLElement, nChild", "", false, "The element's child node at an index (0 to getElementChildCount - 1); nil past the last.") \
    FUNCTION(Public, "getElementAttributeCount", AIScriptAPI_XML::GetElementAttributeCount, "nCount", "hXMLElement", "", false, "The number of the element's attributes; 0 for an invalid handle.") \
    FUNCTION(Public, "getElementAttributeAt", AIScriptAPI_XML::GetElementAttributeAt, "hXMLAttribute", "hXMLElement, nAttribute", "", false, "The element's attribute at an index (0 to getElementAttributeCount - 1); nil past the last.") \
    FUNCTION(Public, "getElementAttributeWithName", AIScriptAPI_XML::GetElementAttributeWithName, "hXMLAttribute", "hXMLElement, sName", "", false, "The element's first attribute of that exact (case-sensitive) name; nil when there is none.") \
    FUNCTION(Public, "getElementParent", AIScriptAPI_XML::GetElementParent, "hXMLElement", "hXMLElement", "", false, "The element's parent element; nil for a top-level element.") \
    FUNCTION(Public, "getElementFirstChild", AIScriptAPI_XML::GetElementFirstChild, "hXMLElement", "hXMLElement", "", false, "The element's first child node; nil when it has none.") \
    FUNCTION(Public, "getElementNextSibling", AIScriptAPI_XML::GetElementNextSibling, "hXMLElement", "hXMLElement", "", false, "The node after this one under the same parent; nil for the last.") \
    FUNCTION(Public, "getElementFirstChildWithName", AIScriptAPI_XML::GetElementFirstChildWithName, "hXMLElement", "hXMLElement, sName", "", false, "The element's first child of that exact (case-sensitive) name; nil when there is none.") \
    FUNCTION(Public, "getElementNextSiblingWithName", AIScriptAPI_XML::GetElementNextSiblingWithName, "hXMLElement", "hXMLElement, sName", "", false, "The next node after this one under the same parent with that exact name; nil when there is none.") \
    FUNCTION(Public, "getAttributeName", AIScriptAPI_XML::GetAttributeName, "sName", "hXMLAttribute", "", false, "The attribute's name; \"\" when empty or for an invalid handle.") \
    FUNCTION(Public, "getAttributeValue", AIScriptAPI_XML::GetAttributeValue, "sValue", "hXMLAttribute", "", false, "The attribute's value; \"\" when empty or for an invalid handle.") \
    FUNCTION(Public, "setElementName", AIScriptAPI_XML::SetElementName, "", "hXMLElement, sName", "", false, "Renames the element (nil or \"\" makes the name empty).") \
    FUNCTION(Public, "setElementValue", AIScriptAPI_XML::SetElementValue, "", "hXMLElement, sValue", "", false, "Sets the element's text value.") \
    FUNCTION(Public, "appendElementChild", AIScriptAPI_XML::AppendElementChild, "hXMLElement", "hXMLElement, sName, sValue", "", false, "Adds a new element sName, with the text sValue when given, as the element's last child and gives it; nil when the element holds a text value (it then takes no children).") \
    FUNCTION(Public, "insertElementChildAt", AIScriptAPI_XML::InsertElementChildAt, "hXMLElement", "hXMLElement, nIndex, sName, sValue", "", false, "Adds a new element sName (text sValue): index 0 puts it first, an index n of 1 or more puts it after child n (so at n + 1), past the last appends it; nil when the element holds a text value.") \
    FUNCTION(Public, "appendElementChildElement", AIScriptAPI_XML::AppendElementChildElement, "hXMLElement", "hXMLElement, hChild", "", false, "Adds a copy of the element hChild (of any document, with its subtree) as the element's last child and gives the copy; nil when refused or for an invalid handle.") \
    FUNCTION(Public, "insertElementChildElementAt", AIScriptAPI_XML::InsertElementChildElementAt, "hXMLElement", "hXMLElement, nIndex, hChild", "", false, "Adds a copy of the element hChild with the placement of insertElementChildAt (0 first, n after child n, past the last appended) and gives the copy; nil when refused.") \
    FUNCTION(Public, "removeElementChildAt", AIScriptAPI_XML::RemoveElementChildAt, "", "hXMLElement, nIndex", "", false, "Removes the element's child at an index (from 0) with its subtree; nothing past the last.") \
    FUNCTION(Public, "removeElementChild", AIScriptAPI_XML::RemoveElementChild, "", "hXMLElement, hChild", "", false, "Removes hChild with its subtree when it is a child of the element; nothing otherwise.") \
    FUNCTION(Public, "appendElementAttribute", AIScriptAPI_XML::AppendElementAttribute, "hXMLAttribute", "hXMLElement, sName, sValue", "", false, "Adds an attribute sName = sValue to the element (an attribute of the same name stays beside it) and gives it.") \
    FUNCTION(Public, "removeElementAttributeAt", AIScriptAPI_XML::RemoveElementAttributeAt, "", "hXMLElement, nIndex", "", false, "Removes and frees the attribute at nIndex; nothing out of range.") \
    FUNCTION(Public, "removeElementAttribute", AIScriptAPI_XML::RemoveElementAttribute, "", "hXMLElement, hAttribute", "", false, "Removes and frees that attribute when it belongs to the element.") \
    FUNCTION(Public, "setAttributeName", AIScriptAPI_XML::SetAttributeName, "", "hXMLAttribute, sName", "", false, "Renames the attribute.") \
    FUNCTION(Public, "setAttributeValue", AIScriptAPI_XML::SetAttributeValue, "", "hXMLAttribute, sValue", "", false, "Sets the attribute's value.") \
    FUNCTION(Public, "empty", AIScriptAPI_XML::Empty, "", "hXML", "", false, "Removes everything from the document, leaving one empty element \"xml\".") \
    FUNCTION(Public, "toString", AIScriptAPI_XML::ToString, "sValue", "hXMLElement", "", false, "The element and its subtree as XML text, indented with tabs, without leading or trailing blank space; \"\" for an invalid handle.") \
    FUNCTION(Public, "toJSONString", AIScriptAPI_XML::ToJSONString, "sValue", "hXMLElement", "", false, "The element and its subtree as JSON text (text values as \"#text\", attributes as \"@NAME\", repeated children as arrays); \"\" for an invalid handle.") \
    FUNCTION(Public, "createFromString", AIScriptAPI_XML::CreateFromString, "bOK", "hXML, sValue", "", false, "Replaces the document by the XML text sValue; false, the document emptied, when it does not parse; false, unchanged, for an empty text.") \
    FUNCTION(Public, "createFromResource", AIScriptAPI_XML::CreateFromResource, "bOK", "hXML, sName", "", false, "Replaces the document by the XML file sName of the pack; false when it is missing or does not parse.") \
    FUNCTION(Public, "send", AIScriptAPI_XML::Send, "bOK", "hXML, sURI", "", false, "Uploads the document's text to the URL sURI through the client's cache; false when the upload cannot start; follow it with getSendStatus.") \
    FUNCTION(Public, "receive", AIScriptAPI_XML::Receive, "bOK", "hXML, sURI, sOptionalHeader", "", false, "Starts downloading the document from the URL sURI (with the HTTP header text sOptionalHeader when given); false without a client cache; follow it with getReceiveStatus.") \
    FUNCTION(Public, "getSendStatus", AIScriptAPI_XML::GetSendStatus, "nStatus", "hXML", "", false, "How far the upload started by send is, as the client's cache reports it (1 when done, negative on failure); -1 before the document's first upload, for an invalid handle (a document made by newInstance is gone once its handler's call ends) or without a cache.") \
    FUNCTION(Public, "getReceiveStatus", AIScriptAPI_XML::GetReceiveStatus, "nStatus", "hXML", "", false, "How far receive is: 0 to 1 while downloading, 1 once the document is received and parsed, -3 when it did not parse (logged), other negative values on download failure.") \
    FUNCTION(Public, "newInstance", AIScriptAPI_XML::NewInstance, "hXML", "", "", false, "Makes a new document holding one empty element \"xml\"; it lives until the handler's call ends; nil when memory is short.") \
    FUNCTION(Public, "copy", AIScriptAPI_XML::Copy, "", "hXML, hXMLToCopy", "", false, "Replaces the document by a copy of the document hXMLToCopy; nothing when either handle is invalid.")

// Every package of the table: PACKAGE(scriptName, LIST).
#define CORVANE_SCRIPT_PACKAGES(PACKAGE) \
    PACKAGE(ai, CORVANE_SCRIPT_PACKAGE_AI) \
    PACKAGE(animation, CORVANE_SCRIPT_PACKAGE_ANIMATION) \
    PACKAGE(application, CORVANE_SCRIPT_PACKAGE_APPLICATION) \
    PACKAGE(cache, CORVANE_SCRIPT_PACKAGE_CACHE) \
    PACKAGE(camera, CORVANE_SCRIPT_PACKAGE_CAMERA) \
    PACKAGE(collider, CORVANE_SCRIPT_PACKAGE_COLLIDER) \
    PACKAGE(debug, CORVANE_SCRIPT_PACKAGE_DEBUG) \
    PACKAGE(dynamics, CORVANE_SCRIPT_PACKAGE_DYNAMICS) \
    PACKAGE(group, CORVANE_SCRIPT_PACKAGE_GROUP) \
    PACKAGE(hashtable, CORVANE_SCRIPT_PACKAGE_HASHTABLE) \
    PACKAGE(hud, CORVANE_SCRIPT_PACKAGE_HUD) \
    PACKAGE(input, CORVANE_SCRIPT_PACKAGE_INPUT) \
    PACKAGE(light, CORVANE_SCRIPT_PACKAGE_LIGHT) \
    PACKAGE(log, CORVANE_SCRIPT_PACKAGE_LOG) \
    PACKAGE(math, CORVANE_SCRIPT_PACKAGE_MATH) \
    PACKAGE(mesh, CORVANE_SCRIPT_PACKAGE_MESH) \
    PACKAGE(microphone, CORVANE_SCRIPT_PACKAGE_MICROPHONE) \
    PACKAGE(music, CORVANE_SCRIPT_PACKAGE_MUSIC) \
    PACKAGE(navigation, CORVANE_SCRIPT_PACKAGE_NAVIGATION) \
    PACKAGE(network, CORVANE_SCRIPT_PACKAGE_NETWORK) \
    PACKAGE(object, CORVANE_SCRIPT_PACKAGE_OBJECT) \
    PACKAGE(pixelmap, CORVANE_SCRIPT_PACKAGE_PIXELMAP) \
    PACKAGE(projector, CORVANE_SCRIPT_PACKAGE_PROJECTOR) \
    PACKAGE(scene, CORVANE_SCRIPT_PACKAGE_SCENE) \
    PACKAGE(sensor, CORVANE_SCRIPT_PACKAGE_SENSOR) \
    PACKAGE(server, CORVANE_SCRIPT_PACKAGE_SERVER) \
    PACKAGE(session, CORVANE_SCRIPT_PACKAGE_SESSION) \
    PACKAGE(sfx, CORVANE_SCRIPT_PACKAGE_SFX) \
    PACKAGE(shape, CORVANE_SCRIPT_PACKAGE_SHAPE) \
    PACKAGE(sound, CORVANE_SCRIPT_PACKAGE_SOUND) \
    PACKAGE(string, CORVANE_SCRIPT_PACKAGE_STRING) \
    PACKAGE(system, CORVANE_SCRIPT_PACKAGE_SYSTEM) \
    PACKAGE(table, CORVANE_SCRIPT_PACKAGE_TABLE) \
    PACKAGE(user, CORVANE_SCRIPT_PACKAGE_USER) \
    PACKAGE(video, CORVANE_SCRIPT_PACKAGE_VIDEO) \
    PACKAGE(xml, CORVANE_SCRIPT_PACKAGE_XML)
