#pragma once

// The checked-in table of script package rows. Each package lists its rows through one
// macro; ScriptPackageTable.h turns a list into the package's constant tables, and the
// native SDK header is generated from the same lists.
//
// FUNCTION(group, name, body, returns, arguments, note, hidden)
// CONSTANT(group, name, type, number, text, hidden): type 1 number, 2 text.
// group: Public, Hidden or Deprecated.
// Packages whose bodies are not written yet list their constants only.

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
// cameras, viewport, environment, resources, frame time, options, life cycle, overlay movies
// and audio listener. Departures from the native mirror: createRuntimeScene,
// destroyRuntimeScene, getDataProfileName and saveCurrentUserScreen have no native;
// setAudioListenerObject writes its boolean natively too.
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
    FUNCTION(Public, "getCurrentUserEnvironmentVariableCount", AIScriptAPI_Application::GetCurrentUserEnvironmentVariableCount, "nCount", "", "", false) \
    FUNCTION(Public, "getCurrentUserEnvironmentVariableNameAt", AIScriptAPI_Application::GetCurrentUserEnvironmentVariableNameAt, "sName", "nIndex", "", false) \
    FUNCTION(Public, "setCurrentUserEnvironmentVariable", AIScriptAPI_Application::SetCurrentUserEnvironmentVariable, "", "sName, Value", "", false) \
    FUNCTION(Public, "getCurrentUserEnvironmentVariable", AIScriptAPI_Application::GetCurrentUserEnvironmentVariable, "vValue", "sName", "", false) \
    FUNCTION(Public, "unsetCurrentUserEnvironmentVariable", AIScriptAPI_Application::UnsetCurrentUserEnvironmentVariable, "", "sName", "", false) \
    FUNCTION(Public, "clearCurrentUserEnvironment", AIScriptAPI_Application::ClearCurrentUserEnvironment, "", "", "", false) \
    FUNCTION(Public, "saveCurrentUserEnvironment", AIScriptAPI_Application::SaveCurrentUserEnvironment, "bOK", "", "", false) \
    FUNCTION(Public, "setCurrentUserEnvironmentName", AIScriptAPI_Application::SetCurrentUserEnvironmentName, "", "sName", "", false) \
    FUNCTION(Public, "getCurrentUserEnvironmentName", AIScriptAPI_Application::GetCurrentUserEnvironmentName, "sName", "", "", false) \
    FUNCTION(Public, "setCurrentUserEnvironmentTitle", AIScriptAPI_Application::SetCurrentUserEnvironmentTitle, "", "sTitle", "", false) \
    FUNCTION(Public, "setCurrentUserEnvironmentDescription", AIScriptAPI_Application::SetCurrentUserEnvironmentDescription, "", "sDescription", "", false) \
    FUNCTION(Public, "loadCurrentUserEnvironment", AIScriptAPI_Application::LoadCurrentUserEnvironment, "bOK", "sName", "", false) \
    FUNCTION(Public, "getCurrentUserEnvironmentVariableStatus", AIScriptAPI_Application::GetCurrentUserEnvironmentVariableStatus, "nStatus", "sName", "", false) \
    FUNCTION(Public, "saveCurrentUserEnvironmentVariable", AIScriptAPI_Application::SaveCurrentUserEnvironmentVariable, "", "sName", "", false) \
    FUNCTION(Public, "loadCurrentUserEnvironmentVariable", AIScriptAPI_Application::LoadCurrentUserEnvironmentVariable, "", "sName", "", false) \
    FUNCTION(Public, "setCurrentUserEnvironmentURL", AIScriptAPI_Application::SetCurrentUserEnvironmentURL, "", "sURL", "", false) \
    FUNCTION(Public, "getCurrentUserEnvironmentURL", AIScriptAPI_Application::GetCurrentUserEnvironmentURL, "sURL", "", "", false) \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageDevice", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageDevice, "bOK", "", "", false) \
    FUNCTION(Public, "closeCurrentUserEnvironmentLocalStorageDevice", AIScriptAPI_Application::CloseCurrentUserEnvironmentLocalStorageDevice, "", "", "", false) \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageSpace", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageSpace, "bOK", "", "", false) \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageWriteAccess", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageWriteAccess, "bOK", "", "", false) \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageExistence", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageExistence, "bOK", "", "", false) \
    FUNCTION(Public, "checkCurrentUserEnvironmentLocalStorageValidity", AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageValidity, "bOK", "", "", false) \
    FUNCTION(Public, "forceModelToStayLoaded", AIScriptAPI_Application::ForceModelToStayLoaded, "", "sModelName, bForce", "", false) \
    FUNCTION(Public, "forceResourceToStayLoaded", AIScriptAPI_Application::ForceResourceToStayLoaded, "", "sResourceName, kResourceType, bForce", "", false) \
    FUNCTION(Public, "isModelLoaded", AIScriptAPI_Application::IsModelLoaded, "bLoaded", "sModelName", "", false) \
    FUNCTION(Public, "isResourceLoaded", AIScriptAPI_Application::IsResourceLoaded, "bLoaded", "sResourceName, kResourceType", "", false) \
    FUNCTION(Public, "isModelReferenced", AIScriptAPI_Application::IsModelReferenced, "bReferenced", "sModelName", "", false) \
    FUNCTION(Public, "isResourceReferenced", AIScriptAPI_Application::IsResourceReferenced, "bReferenced", "sResourceName, kResourceType", "", false) \
    FUNCTION(Public, "getResourceProperty", AIScriptAPI_Application::GetResourceProperty, "...", "sResourceName, kResourceType, kProperty", "", false) \
    FUNCTION(Public, "getLoadedResourceCount", AIScriptAPI_Application::GetLoadedResourceCount, "nCount", "kResourceType", "", false) \
    FUNCTION(Public, "getLoadedModelCount", AIScriptAPI_Application::GetLoadedModelCount, "nCount", "", "", false) \
    FUNCTION(Public, "getLastFrameTime", AIScriptAPI_Application::GetLastFrameTime, "nTime", "", "", false) \
    FUNCTION(Public, "getAverageFrameTime", AIScriptAPI_Application::GetAverageFrameTime, "nTime", "", "", false) \
    FUNCTION(Public, "setMinFrameTime", AIScriptAPI_Application::SetMinFrameTime, "", "nTime", "", false) \
    FUNCTION(Public, "setMaxFrameTime", AIScriptAPI_Application::SetMaxFrameTime, "", "nTime", "", false) \
    FUNCTION(Public, "getTotalFrameTime", AIScriptAPI_Application::GetTotalFrameTime, "nTime", "", "", false) \
    FUNCTION(Public, "resetTotalFrameTime", AIScriptAPI_Application::ResetTotalFrameTime, "", "nInitialTime", "", false) \
    FUNCTION(Public, "resetAverageFrameTime", AIScriptAPI_Application::ResetAverageFrameTime, "", "nSampleCount", "", false) \
    FUNCTION(Public, "getFrameTimeFactor", AIScriptAPI_Application::GetFrameTimeFactor, "nFactor", "", "", false) \
    FUNCTION(Public, "setFrameTimeFactor", AIScriptAPI_Application::SetFrameTimeFactor, "", "nFactor", "", false) \
    FUNCTION(Public, "setUseAverageFrameTime", AIScriptAPI_Application::SetUseAverageFrameTime, "", "bUse", "", false) \
    FUNCTION(Public, "getUseAverageFrameTime", AIScriptAPI_Application::GetUseAverageFrameTime, "bUse", "", "", false) \
    FUNCTION(Public, "getDataProfileName", AIScriptAPI_Application::GetDataProfileName, "sDataProfileName", "", "", false) \
    FUNCTION(Public, "setOption", AIScriptAPI_Application::SetOption, "", "kOption, nValue", "", false) \
    FUNCTION(Public, "getOption", AIScriptAPI_Application::GetOption, "nValue", "kOption", "", false) \
    FUNCTION(Public, "restart", AIScriptAPI_Application::Restart, "", "[sDataProfileName]", "", false) \
    FUNCTION(Public, "quit", AIScriptAPI_Application::Quit, "", "", "", false) \
    FUNCTION(Public, "isPluginRegistered", AIScriptAPI_Application::IsPluginRegistered, "bYes", "sPluginName", "", false) \
    FUNCTION(Deprecated, "getCurrentUserMainObject", AIScriptAPI_Application::GetCurrentUserMainObject, "hObject", "", "", false) \
    FUNCTION(Deprecated, "removeCurrentUserEnvironmentVariable", AIScriptAPI_Application::RemoveCurrentUserEnvironmentVariable, "", "sName", "", false) \
    FUNCTION(Deprecated, "saveCurrentUserScreen", AIScriptAPI_Application::SaveCurrentUserScreen, "", "sFileName, nWidth, nHeight", "", false) \
    FUNCTION(Deprecated, "registerNativePlugin", AIScriptAPI_Application::RegisterNativePlugin, "bOK", "sFilePath", "", false) \
    CONSTANT(Public, "kStatusReady", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kStatusNone", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusLoading", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusSaving", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kDistantEnvironmentSendMethodXML", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kDistantEnvironmentSendMethodPOST", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kOptionFullscreen", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kOptionTexturesQuality", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsQuality", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kOptionSwapInterval", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kOptionBloomFilterQuality", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kOptionTerrainsQuality", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kOptionNetworkStreams", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kOptionShadersQuality", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kOptionViewportRotation", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kOptionAutomaticVirtualKeyboard", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kOptionFullscreenWidth", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kOptionFullscreenHeight", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsBufferCount", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsBufferSize", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlur", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsPCFSampleCount", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsConstantSampling", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kOptionHardwareOcclusion", 1, 21.0f, nullptr, false) \
    CONSTANT(Public, "kOptionAudioMasterVolume", 1, 22.0f, nullptr, false) \
    CONSTANT(Public, "kOptionTexturesAnisotropyLevel", 1, 23.0f, nullptr, false) \
    CONSTANT(Public, "kOptionTexturesMipmapBias", 1, 24.0f, nullptr, false) \
    CONSTANT(Public, "kOptionRenderingEnabled", 1, 25.0f, nullptr, false) \
    CONSTANT(Public, "kOptionNetworkStreamsUseBrowser", 1, 26.0f, nullptr, false) \
    CONSTANT(Public, "kOptionMaxEventBouncesPerFrame", 1, 27.0f, nullptr, false) \
    CONSTANT(Public, "kOptionPrioritizeEventBounces", 1, 28.0f, nullptr, false) \
    CONSTANT(Hidden, "kOptionDumpShaders", 1, 29.0f, nullptr, true) \
    CONSTANT(Public, "kOptionStereoscopic3DMode", 1, 30.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DSeparation", 1, 31.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DConvergence", 1, 32.0f, nullptr, false) \
    CONSTANT(Public, "kOptionMaxLightmapSize", 1, 33.0f, nullptr, false) \
    CONSTANT(Public, "kOptionUseSoftParticles", 1, 34.0f, nullptr, false) \
    CONSTANT(Public, "kOptionUseAntialiasingFilter", 1, 35.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsDepthBias", 1, 36.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlurPassCount", 1, 37.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU", 1, 38.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV", 1, 39.0f, nullptr, false) \
    CONSTANT(Public, "kOptionUseAutomaticRuntimeBatching", 1, 40.0f, nullptr, false) \
    CONSTANT(Public, "kOptionUseSlopeScaleDepthBias", 1, 41.0f, nullptr, false) \
    CONSTANT(Public, "kOptionCheckCachedPackFilesIntegrity", 1, 42.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicLightingMaxVertexLightsPerPass", 1, 43.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDynamicLightingMaxPixelLightsPerPass", 1, 44.0f, nullptr, false) \
    CONSTANT(Public, "kOptionUseLowResolutionParticles", 1, 45.0f, nullptr, false) \
    CONSTANT(Public, "kOptionUseOffscreenRendering", 1, 46.0f, nullptr, false) \
    CONSTANT(Public, "kOptionOffscreenRenderingBufferWidth", 1, 47.0f, nullptr, false) \
    CONSTANT(Public, "kOptionOffscreenRenderingBufferHeight", 1, 48.0f, nullptr, false) \
    CONSTANT(Public, "kOptionOffscreenRenderingBlitToScreen", 1, 49.0f, nullptr, false) \
    CONSTANT(Public, "kOptionMaxDynamicFontSize", 1, 50.0f, nullptr, false) \
    CONSTANT(Public, "kOptionParticlesRotationEnabled", 1, 51.0f, nullptr, false) \
    CONSTANT(Public, "kOptionHomeButtonMenuAllowed", 1, 52.0f, nullptr, false) \
    CONSTANT(Public, "kOptionMaxJoypadsAllowed", 1, 53.0f, nullptr, false) \
    CONSTANT(Public, "kOptionNativeStringPoolSize", 1, 54.0f, nullptr, false) \
    CONSTANT(Public, "kOptionAudioSpatializationEnabled", 1, 55.0f, nullptr, false) \
    CONSTANT(Public, "kOptionNetworkSocketTimeout", 1, 56.0f, nullptr, false) \
    CONSTANT(Public, "kOptionDistantEnvironmentSendMethod", 1, 57.0f, nullptr, false) \
    CONSTANT(Public, "kOptionMeshSkinningMaxJointsPerVertex", 1, 59.0f, nullptr, false) \
    CONSTANT(Public, "kOptionParticlesEnabled", 1, 60.0f, nullptr, false) \
    CONSTANT(Public, "kOptionBakeAnimations", 1, 61.0f, nullptr, false) \
    CONSTANT(Public, "kOptionMaxParticlesPerEmitter", 1, 62.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient0", 1, 63.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient1", 1, 64.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient2", 1, 65.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCoefficient3", 1, 66.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionScaleX", 1, 67.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionScaleY", 1, 68.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCenterOffsetX", 1, 69.0f, nullptr, false) \
    CONSTANT(Public, "kOptionStereoscopic3DDistortionCenterOffsetY", 1, 70.0f, nullptr, false) \
    CONSTANT(Public, "kOptionNetworkHTTPRedirectionEnabled", 1, 73.0f, nullptr, false) \
    CONSTANT(Public, "kOptionOffscreenRenderingRetainedBacking", 1, 74.0f, nullptr, false) \
    CONSTANT(Public, "kOptionOffscreenRenderingAntialiasingSampleCount", 1, 76.0f, nullptr, false) \
    CONSTANT(Public, "kStereoscopic3DModeNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kStereoscopic3DModeSideBySide", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStereoscopic3DModeOverUnder", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStereoscopic3DModeRowInterleaved", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kStereoscopic3DModeColumnInterleaved", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kStereoscopic3DModeSideBySideNoStretch", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kStereoscopic3DModeOverUnderNoStretch", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeTexture", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeMesh", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeMaterial", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeFont", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeXML", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeAIModel", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeAnimBank", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeParticle", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeMovie", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeTextureClip", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeSoundBank", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeHUD", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypeTrail", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kResourceTypePixelMap", 1, 24.0f, nullptr, false) \
    CONSTANT(Public, "kPropertyWidth", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kPropertyHeight", 1, 2.0f, nullptr, false)

// The log package: writing to the engine log and switching it on or off.
#define CORVANE_SCRIPT_PACKAGE_LOG(FUNCTION, CONSTANT)                                             \
    FUNCTION(Public, "message", AIScriptAPI_Log::Message, "", "...", "", false)                    \
    FUNCTION(Public, "warning", AIScriptAPI_Log::Warning, "", "...", "", false)                    \
    FUNCTION(Public, "error", AIScriptAPI_Log::Error, "", "...", "", false)                        \
    FUNCTION(Public, "enable", AIScriptAPI_Log::Enable, "", "bEnable", "", false)                  \
    FUNCTION(Public, "isEnabled", AIScriptAPI_Log::IsEnabled, "bEnabled", "", "", false)

#define CORVANE_SCRIPT_PACKAGE_ANIMATION(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kPlaybackModeOnce", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kPlaybackModeOnceReversed", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kPlaybackModeLoop", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kPlaybackModeLoopReversed", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kPlaybackModeLoopMirrored", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kPlaybackBlendModeDefault", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kPlaybackBlendModeAdditive", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kTrackTypeTranslation", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kTrackTypeRotation", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kTrackTypeScale", 1, 3.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_CACHE(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kPropertyWidth", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kPropertyHeight", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kPropertySize", 1, 6.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_CAMERA(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kMapTypeUnknown", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kAddressingModeClamp", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kAddressingModeRepeat", 1, 0.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_COLLIDER(FUNCTION, CONSTANT)

#define CORVANE_SCRIPT_PACKAGE_DEBUG(FUNCTION, CONSTANT) \
    CONSTANT(Hidden, "kDisplayFilterOcclusionVolumes", 1, 1.0f, nullptr, true)

#define CORVANE_SCRIPT_PACKAGE_DYNAMICS(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kTypeSphere", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kTypeBox", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kTypeCapsule", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kAxisX", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kAxisY", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kAxisZ", 1, 2.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_GROUP(FUNCTION, CONSTANT)

// The hashtable package: maps from texts to script values by handle. Departures from the native
// mirror: none.
#define CORVANE_SCRIPT_PACKAGE_HASHTABLE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "isEmpty", AIScriptAPI_HashTable::IsEmpty, "bYes", "hHashTable", "", false) \
    FUNCTION(Public, "getSize", AIScriptAPI_HashTable::GetSize, "nSize", "hHashTable", "", false) \
    FUNCTION(Public, "get", AIScriptAPI_HashTable::Get, "vElement", "hHashTable, sKey", "", false) \
    FUNCTION(Public, "getAt", AIScriptAPI_HashTable::GetAt, "vElement", "hHashTable, nIndex", "", false) \
    FUNCTION(Public, "getIndex", AIScriptAPI_HashTable::GetIndex, "nIndex", "hHashTable, sKey", "", false) \
    FUNCTION(Public, "getKeyAt", AIScriptAPI_HashTable::GetKeyAt, "sKey", "hHashTable, nIndex", "", false) \
    FUNCTION(Public, "set", AIScriptAPI_HashTable::Set, "", "hHashTable, sKey, vValue", "", false) \
    FUNCTION(Public, "empty", AIScriptAPI_HashTable::Empty, "", "hHashTable", "", false) \
    FUNCTION(Public, "add", AIScriptAPI_HashTable::Add, "", "hHashTable, sKey, vValue", "", false) \
    FUNCTION(Public, "remove", AIScriptAPI_HashTable::Remove, "", "hHashTable, sKey", "", false) \
    FUNCTION(Public, "contains", AIScriptAPI_HashTable::Contains, "bYes", "hHashTable, sKey", "", false) \
    FUNCTION(Public, "newInstance", AIScriptAPI_HashTable::NewInstance, "hHashTable", "", "", false) \
    FUNCTION(Public, "copy", AIScriptAPI_HashTable::Copy, "", "hHashTable, hHashTableToCopy", "", false)

#define CORVANE_SCRIPT_PACKAGE_HUD(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kComponentTypeContainer", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeButton", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeList", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeLabel", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypePicture", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeEdit", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeMovie", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeProgress", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeSlider", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeRenderMap", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypePixelMap", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kComponentTypeCheck", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kAddressingModeClamp", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kAddressingModeRepeat", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kFilteringModeNearestNoMipmaps", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kFilteringModeBilinearNoMipmaps", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kEventTypeMouseEnter", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kEventTypeMouseLeave", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kEventTypeGainFocus", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kEventTypeLooseFocus", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCallAction", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetVisible", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetActive", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetFocus", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetPosition", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetSize", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetOpacity", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolatePosition", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateSize", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateOpacity", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSleep", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetCursorVisible", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeStartTimer", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypePauseTimer", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeStopTimer", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetCursorPosition", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypePlayMovie", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypePauseMovie", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeStopMovie", 1, 21.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateProgressValue", 1, 22.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSendEventToUser", 1, 23.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeStopAction", 1, 24.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypePlaySound", 1, 25.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetBackgroundColor", 1, 26.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetForegroundColor", 1, 27.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetBorderColor", 1, 28.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetLabelText", 1, 29.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetBackgroundImage", 1, 30.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateBackgroundColor", 1, 31.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateForegroundColor", 1, 32.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateBorderColor", 1, 33.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetButtonText", 1, 34.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetEditText", 1, 35.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeEnterModalMode", 1, 36.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeLeaveModalMode", 1, 37.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetCheckText", 1, 38.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetCheckState", 1, 39.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceCenter", 1, 40.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceBottomLeftCorner", 1, 41.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceTopLeftCorner", 1, 42.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceBottomRightCorner", 1, 43.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceTopRightCorner", 1, 44.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateWidth", 1, 45.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateHeight", 1, 46.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetWidth", 1, 47.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetHeight", 1, 48.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceWidth", 1, 49.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeMatchScreenSpaceHeight", 1, 50.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCopyEditTextToRegister", 1, 51.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCopyTagToRegister", 1, 52.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCopyCheckStateToRegister", 1, 53.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCopyListItemTextToRegister", 1, 54.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCopyListLastSelectedItemToRegister", 1, 55.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCopyProgressValueToRegister", 1, 56.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeCopySliderValueToRegister", 1, 57.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetRotation", 1, 58.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateRotation", 1, 59.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetBackgroundImageUVOffset", 1, 60.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeSetBackgroundImageUVScale", 1, 61.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeStopSound", 1, 62.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypePauseSound", 1, 63.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeResumeSound", 1, 64.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypePlaySoundLoop", 1, 65.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeRotate", 1, 66.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeRestart", 1, 67.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeFinishAction", 1, 68.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateBackgroundImageUVOffset", 1, 69.0f, nullptr, false) \
    CONSTANT(Public, "kCommandTypeInterpolateBackgroundImageUVScale", 1, 70.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeLinear", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypePower2", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypePower3", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypePower4", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeRoot2", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeRoot3", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeRoot4", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeSpring1", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeSpring2", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeSpring3", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeSpring4", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeSpring5", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kInterpolatorTypeSpring6", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueCurrentUserMainCamera", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueCallArgument0", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueCallArgument1", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueCallArgument2", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueCallArgument3", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueCurrentUser", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueRegister0", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueRegister1", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueRegister2", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kRuntimeValueRegister3", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kFillModeSolid", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kBlendModeDefault", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kBlendModeModulate", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kBlendModeAdd", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kShapeTypeRectangle", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kShapeTypeRoundRectangle", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kShapeTypeEllipsoid", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kKeyUp", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kKeyDown", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kKeyRight", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kKeyLeft", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kAlignCenter", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kAlignLeft", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kAlignRight", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kAlignJustify", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kAlignTop", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kCaseVariable", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kCaseFixed", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kEncodingASCII", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kEncodingUTF8", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kDirectionLeftToRight", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kDirectionRightToLeft", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kOriginCenter", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kOriginLeft", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kOriginRight", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kOriginTop", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kOriginBottom", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kOriginTopLeft", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kOriginTopRight", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kOriginBottomLeft", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kOriginBottomRight", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kProgressTypeLeftToRight", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kProgressTypeRightToLeft", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kProgressTypeBottomToTop", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kProgressTypeTopToBottom", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kSliderTypeLeftToRight", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kSliderTypeRightToLeft", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kSliderTypeBottomToTop", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kSliderTypeTopToBottom", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kWaveTypeConstant", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kWaveTypeSinus", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kWaveTypeTriangle", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kWaveTypeSquare", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kWaveTypeSawtooth", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kWaveTypeSawtoothInv", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kWaveTypeSinusNoise", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kCursorShapeNone", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kCursorShapeDefault", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kCursorShapeHandPointing", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kCursorShapeWaiting", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kCursorShapeCross", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kCursorShapeIBeam", 1, 7.0f, nullptr, false) \
    CONSTANT(Hidden, "kFillModeHorizontalGradient", 1, 1.0f, nullptr, true) \
    CONSTANT(Hidden, "kFillModeVerticalGradient", 1, 2.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeKeyUp", 1, 1.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeKeyDown", 1, 2.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeKeyRight", 1, 3.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeKeyLeft", 1, 4.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCommandTypeSetViewMode", 1, 1.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCommandTypeSendMetaEvent", 1, 3.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCommandTypeSendMetaEventToObject", 1, 3.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCommandTypeSendEventToObject", 1, 3.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCommandTypeSendMetaEventToUser", 1, 23.0f, nullptr, true) \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedZoneObject", 1, 1.0f, nullptr, true) \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedZoneID", 1, 2.0f, nullptr, true) \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedScreenPointX", 1, 3.0f, nullptr, true) \
    CONSTANT(Deprecated, "kRuntimeValueLastClickedScreenPointY", 1, 4.0f, nullptr, true) \
    CONSTANT(Deprecated, "kRuntimeValueCurrentUserMainObject", 1, 5.0f, nullptr, true) \
    CONSTANT(Deprecated, "kRuntimeValueCurrentCursorScreenPointX", 1, 11.0f, nullptr, true) \
    CONSTANT(Deprecated, "kRuntimeValueCurrentCursorScreenPointY", 1, 12.0f, nullptr, true) \
    CONSTANT(Deprecated, "kUnitTypePercents", 1, 0.0f, nullptr, true) \
    CONSTANT(Deprecated, "kUnitTypePixels", 1, 1.0f, nullptr, true)

#define CORVANE_SCRIPT_PACKAGE_INPUT(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kJoypadTypeNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadTypeStandard", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadTypeWiimote", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadTypePhone", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadTypePSP", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadTypePS3", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadTypeXbox360", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteA", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteB", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteOne", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteTwo", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteMinus", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteHome", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimotePlus", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteUp", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteDown", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteLeft", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteRight", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteZ", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonWiimoteC", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPCross", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPCircle", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPTriangle", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPSquare", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPL", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPR", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPUp", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPDown", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPLeft", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPRight", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPSelect", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPSPStart", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Cross", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Circle", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Triangle", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Square", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3L1", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3R1", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Up", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Down", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Left", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Right", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Select", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3Start", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3L2", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3R2", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3L3", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonPS3R3", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360A", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360B", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360Y", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360X", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360LShoulder", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360RShoulder", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360Up", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360Down", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360Left", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360Right", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360Back", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360Start", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360LTrigger", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360RTrigger", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360LThumb", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kJoypadButtonXbox360RThumb", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kKeyA", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kKeyB", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kKeyC", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kKeyD", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kKeyE", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kKeyG", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kKeyH", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kKeyI", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kKeyJ", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kKeyK", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kKeyL", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kKeyM", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kKeyN", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kKeyO", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kKeyP", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kKeyQ", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kKeyR", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kKeyS", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kKeyT", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kKeyU", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kKeyV", 1, 21.0f, nullptr, false) \
    CONSTANT(Public, "kKeyW", 1, 22.0f, nullptr, false) \
    CONSTANT(Public, "kKeyX", 1, 23.0f, nullptr, false) \
    CONSTANT(Public, "kKeyY", 1, 24.0f, nullptr, false) \
    CONSTANT(Public, "kKeyZ", 1, 25.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF1", 1, 44.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF2", 1, 45.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF3", 1, 46.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF4", 1, 47.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF5", 1, 48.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF6", 1, 49.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF7", 1, 50.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF8", 1, 51.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF9", 1, 52.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF10", 1, 53.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF11", 1, 54.0f, nullptr, false) \
    CONSTANT(Public, "kKeyF12", 1, 55.0f, nullptr, false) \
    CONSTANT(Public, "kKey0", 1, 56.0f, nullptr, false) \
    CONSTANT(Public, "kKey1", 1, 57.0f, nullptr, false) \
    CONSTANT(Public, "kKey2", 1, 58.0f, nullptr, false) \
    CONSTANT(Public, "kKey3", 1, 59.0f, nullptr, false) \
    CONSTANT(Public, "kKey4", 1, 60.0f, nullptr, false) \
    CONSTANT(Public, "kKey5", 1, 61.0f, nullptr, false) \
    CONSTANT(Public, "kKey6", 1, 62.0f, nullptr, false) \
    CONSTANT(Public, "kKey7", 1, 63.0f, nullptr, false) \
    CONSTANT(Public, "kKey8", 1, 64.0f, nullptr, false) \
    CONSTANT(Public, "kKey9", 1, 65.0f, nullptr, false) \
    CONSTANT(Public, "kKeyUp", 1, 30.0f, nullptr, false) \
    CONSTANT(Public, "kKeyDown", 1, 31.0f, nullptr, false) \
    CONSTANT(Public, "kKeyRight", 1, 32.0f, nullptr, false) \
    CONSTANT(Public, "kKeyLeft", 1, 33.0f, nullptr, false) \
    CONSTANT(Public, "kKeySpace", 1, 36.0f, nullptr, false) \
    CONSTANT(Public, "kKeyReturn", 1, 35.0f, nullptr, false) \
    CONSTANT(Public, "kKeyEscape", 1, 34.0f, nullptr, false) \
    CONSTANT(Public, "kKeyTab", 1, 43.0f, nullptr, false) \
    CONSTANT(Public, "kKeyLControl", 1, 26.0f, nullptr, false) \
    CONSTANT(Public, "kKeyRControl", 1, 27.0f, nullptr, false) \
    CONSTANT(Public, "kKeyLShift", 1, 28.0f, nullptr, false) \
    CONSTANT(Public, "kKeyRShift", 1, 29.0f, nullptr, false) \
    CONSTANT(Public, "kKeyLAlt", 1, 112.0f, nullptr, false) \
    CONSTANT(Public, "kKeyRAlt", 1, 113.0f, nullptr, false) \
    CONSTANT(Public, "kKeyPageUp", 1, 37.0f, nullptr, false) \
    CONSTANT(Public, "kKeyPageDown", 1, 38.0f, nullptr, false) \
    CONSTANT(Public, "kKeyHome", 1, 39.0f, nullptr, false) \
    CONSTANT(Public, "kKeyEnd", 1, 40.0f, nullptr, false) \
    CONSTANT(Public, "kKeyInsert", 1, 41.0f, nullptr, false) \
    CONSTANT(Public, "kKeyDelete", 1, 42.0f, nullptr, false) \
    CONSTANT(Public, "kKeyBackspace", 1, 76.0f, nullptr, false) \
    CONSTANT(Public, "kKeyMenu", 1, 115.0f, nullptr, false) \
    CONSTANT(Deprecated, "kJoypadTypeIPhone", 1, 3.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnMouseMove", 1, 0.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnMouseButtonDown", 1, 1.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnMouseButtonUp", 1, 2.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnKeyboardKeyDown", 1, 4.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnKeyboardKeyUp", 1, 5.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnJoypadStickMove", 1, 6.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnJoypadButtonDown", 1, 7.0f, nullptr, true) \
    CONSTANT(Deprecated, "kEventTypeOnJoypadButtonUp", 1, 8.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCurrentUserMainCamera", 1, 0.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCurrentUserMainObject", 1, 1.0f, nullptr, true) \
    CONSTANT(Deprecated, "kCurrentUser", 1, 255.0f, nullptr, true)

#define CORVANE_SCRIPT_PACKAGE_LIGHT(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kTypePoint", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kTypeDirectional", 1, 2.0f, nullptr, false)

// The math package: single-precision scalars, easing, random numbers, cubic curves, rays and
// vectors. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_MATH(FUNCTION, CONSTANT) \
    FUNCTION(Public, "clamp", AIScriptAPI_Math::Clamp, "nResult", "nNumber, nMin, nMax", "", false) \
    FUNCTION(Public, "interpolate", AIScriptAPI_Math::Interpolate, "nResult", "nSrc, nDst, nFactor, kEase", "", false) \
    FUNCTION(Public, "sin", AIScriptAPI_Math::Sin, "nResult", "nAngle", "", false) \
    FUNCTION(Public, "cos", AIScriptAPI_Math::Cos, "nResult", "nAngle", "", false) \
    FUNCTION(Public, "tan", AIScriptAPI_Math::Tan, "nResult", "nAngle", "", false) \
    FUNCTION(Public, "asin", AIScriptAPI_Math::Asin, "nResult", "nValue", "", false) \
    FUNCTION(Public, "acos", AIScriptAPI_Math::Acos, "nResult", "nValue", "", false) \
    FUNCTION(Public, "atan", AIScriptAPI_Math::Atan, "nResult", "nValue", "", false) \
    FUNCTION(Public, "atan2", AIScriptAPI_Math::Atan2, "nResult", "nValue1, nValue2", "", false) \
    FUNCTION(Public, "min", AIScriptAPI_Math::Min, "nResult", "nValue1, nValue2", "", false) \
    FUNCTION(Public, "max", AIScriptAPI_Math::Max, "nResult", "nValue1, nValue2", "", false) \
    FUNCTION(Public, "sqrt", AIScriptAPI_Math::Sqrt, "nResult", "nValue", "", false) \
    FUNCTION(Public, "resetRandomSeed", AIScriptAPI_Math::ResetRandomSeed, "", "nValue", "", false) \
    FUNCTION(Public, "random", AIScriptAPI_Math::Random, "nValue", "nMin, nMax", "", false) \
    FUNCTION(Public, "gaussianRandom", AIScriptAPI_Math::GaussianRandom, "nValue", "nCenter, nRadius", "", false) \
    FUNCTION(Public, "pow", AIScriptAPI_Math::Pow, "nResult", "nValue, nPower", "", false) \
    FUNCTION(Public, "floor", AIScriptAPI_Math::Floor, "nResult", "nValue", "", false) \
    FUNCTION(Public, "trunc", AIScriptAPI_Math::Trunc, "nResult", "nValue, nDecimals", "", false) \
    FUNCTION(Public, "roundToNearestInteger", AIScriptAPI_Math::RoundToNearestInteger, "nResult", "nValue", "", false) \
    FUNCTION(Public, "roundToNearestPowerOfTwo", AIScriptAPI_Math::RoundToNearestPowerOfTwo, "nResult", "nValue", "", false) \
    FUNCTION(Public, "ceil", AIScriptAPI_Math::Ceil, "nResult", "nValue", "", false) \
    FUNCTION(Public, "abs", AIScriptAPI_Math::Abs, "nResult", "nValue", "", false) \
    FUNCTION(Public, "mod", AIScriptAPI_Math::Mod, "nResult", "nValue1, nValue2", "", false) \
    FUNCTION(Public, "log", AIScriptAPI_Math::Log, "nResult", "nValue", "", false) \
    FUNCTION(Public, "log10", AIScriptAPI_Math::Log10, "nResult", "nValue", "", false) \
    FUNCTION(Public, "evaluateBSpline", AIScriptAPI_Math::EvaluateBSpline, "nResult", "nValue1, nValue2, nValue3, nValue4, nFactor", "", false) \
    FUNCTION(Public, "evaluateBezier", AIScriptAPI_Math::EvaluateBezier, "nResult", "nValue1, nValue2, nValue3, nValue4, nFactor", "", false) \
    FUNCTION(Public, "evaluateCatmullRom", AIScriptAPI_Math::EvaluateCatmullRom, "nResult", "nValue1, nValue2, nValue3, nValue4, nFactor", "", false) \
    FUNCTION(Public, "computeRayPlaneIntersection", AIScriptAPI_Math::ComputeRayPlaneIntersection, "x, y, z", "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nPlaneA, nPlaneB, nPlaneC, nPlaneD", "", false) \
    FUNCTION(Public, "computeRaySphereIntersection", AIScriptAPI_Math::ComputeRaySphereIntersection, "x, y, z", "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSphereX, nSphereY, nSphereZ, nSphereR", "", false) \
    FUNCTION(Public, "computeRayAABoxIntersection", AIScriptAPI_Math::ComputeRayAABoxIntersection, "x, y, z", "nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ", "", false) \
    FUNCTION(Public, "vectorAdd", AIScriptAPI_Math::VectorAdd, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false) \
    FUNCTION(Public, "vectorSubtract", AIScriptAPI_Math::VectorSubtract, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false) \
    FUNCTION(Public, "vectorDotProduct", AIScriptAPI_Math::VectorDotProduct, "nResult", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false) \
    FUNCTION(Public, "vectorCrossProduct", AIScriptAPI_Math::VectorCrossProduct, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false) \
    FUNCTION(Public, "vectorNormalize", AIScriptAPI_Math::VectorNormalize, "x, y, z", "nV1x, nV1y, nV1z", "", false) \
    FUNCTION(Public, "vectorLength", AIScriptAPI_Math::VectorLength, "nResult", "nV1x, nV1y, nV1z", "", false) \
    FUNCTION(Public, "vectorScale", AIScriptAPI_Math::VectorScale, "x, y, z", "nV1x, nV1y, nV1z, nScale", "", false) \
    FUNCTION(Public, "vectorInterpolate", AIScriptAPI_Math::VectorInterpolate, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z, nFactor", "", false) \
    FUNCTION(Public, "vectorReflect", AIScriptAPI_Math::VectorReflect, "x, y, z", "nV1x, nV1y, nV1z, nV2x, nV2y, nV2z", "", false) \
    FUNCTION(Public, "vectorSetLength", AIScriptAPI_Math::VectorSetLength, "x, y, z", "nV1x, nV1y, nV1z, nLength", "", false) \
    CONSTANT(Public, "kInfinity", 1, 3.40282347e+38f, nullptr, false) \
    CONSTANT(Public, "kEpsilon", 1, 9.99999997e-07f, nullptr, false) \
    CONSTANT(Public, "kPi", 1, 3.14159274f, nullptr, false) \
    CONSTANT(Public, "kEaseNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInQuad", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kEaseOutQuad", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInOutQuad", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInCubic", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kEaseOutCubic", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInOutCubic", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInQuart", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kEaseOutQuart", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInOutQuart", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInQuint", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kEaseOutQuint", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInOutQuint", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInSine", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kEaseOutSine", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInOutSine", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInExpo", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kEaseOutExpo", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInOutExpo", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInCirc", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kEaseOutCirc", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kEaseInOutCirc", 1, 21.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_MESH(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kLockModeRead", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kLockModeWrite", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kLockModeReadWrite", 1, 3.0f, nullptr, false) \
    CONSTANT(Deprecated, "kLockReadWrite", 1, 3.0f, nullptr, true)

#define CORVANE_SCRIPT_PACKAGE_MICROPHONE(FUNCTION, CONSTANT)

#define CORVANE_SCRIPT_PACKAGE_MUSIC(FUNCTION, CONSTANT)

#define CORVANE_SCRIPT_PACKAGE_NAVIGATION(FUNCTION, CONSTANT)

#define CORVANE_SCRIPT_PACKAGE_NETWORK(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusAuthenticated", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusSearchFinished", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kDefaultServerPort", 1, 5354.0f, nullptr, false) \
    CONSTANT(Public, "kBluetoothServerPort", 1, 0.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_OBJECT(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kGlobalSpace", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kParentSpace", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kLocalSpace", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kTypeDummy", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kTypeCamera", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kTypeGroup", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kTypeLight", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kTypeSfx", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kTypeShape", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kTypeSensor", 1, 32.0f, nullptr, false) \
    CONSTANT(Public, "kTypeOccluder", 1, 64.0f, nullptr, false) \
    CONSTANT(Public, "kTypeCollider", 1, 128.0f, nullptr, false) \
    CONSTANT(Public, "kTypeReflector", 1, 256.0f, nullptr, false) \
    CONSTANT(Public, "kTypeProjector", 1, 512.0f, nullptr, false) \
    CONSTANT(Public, "kControllerTypeAny", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kControllerTypeAI", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kControllerTypeAnimation", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kControllerTypeDynamics", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kControllerTypeNavigation", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kControllerTypeSound", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kTransformOptionInheritsParentTranslation", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kTransformOptionInheritsParentRotation", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kTransformOptionInheritsParentScale", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kTransformOptionTranslationAffectedByParentRotation", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kTransformOptionTranslationAffectedByParentScale", 1, 4.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_PIXELMAP(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kPenModeNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kPenModeSolid", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kPenModeBrush", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kFillModeNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kFillModeSolid", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kFillModeBrush", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kBlendModeDecal", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kBlendModeReplace", 1, 1.0f, nullptr, false) \
    CONSTANT(Hidden, "kPixelFormatR8G8B8A8", 1, 3.0f, nullptr, true) \
    CONSTANT(Hidden, "kPixelFormatB8G8R8A8", 1, 5.0f, nullptr, true)

#define CORVANE_SCRIPT_PACKAGE_PROJECTOR(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeTextureClip", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeRenderMap", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeMovie", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SCENE(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kAddressingModeClamp", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kAddressingModeRepeat", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kFilteringModeNearest", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kFilteringModeBilinear", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kFilteringModeTrilinear", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kSkyBoxFaceFront", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kSkyBoxFaceRight", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kSkyBoxFaceBack", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kSkyBoxFaceLeft", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kSkyBoxFaceTop", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kSkyBoxFaceBottom", 1, 5.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SENSOR(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kShapeTypeBox", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kShapeTypeSphere", 1, 1.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SERVER(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kStatusConnected", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SESSION(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kStatusConnected", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SFX(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kShapeTypePoint", 1, 0.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SHAPE(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kCurveTypePolyLine", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kCurveTypeBSpline", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kCurveTypeBezier", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kCurveTypeCatmullRom", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeUnknown", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeTextureClip", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeRenderMap", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeMovie", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kMeshOptionDynamicOccluder", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kMeshOptionStaticOccluder", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kMeshOptionIgnoreShadowsWhenOccluded", 1, 32.0f, nullptr, false) \
    CONSTANT(Public, "kMeshOptionIgnoreShadowsWhenOutOfFrustum", 1, 64.0f, nullptr, false) \
    CONSTANT(Public, "kLockModeRead", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kLockModeWrite", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kLockModeReadWrite", 1, 3.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SOUND(FUNCTION, CONSTANT) \
    CONSTANT(Public, "kReverbPresetNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetGeneric", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetPaddedCell", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetRoom", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetBathRoom", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetLivingRoom", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetStoneRoom", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetAuditorium", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetConcertHall", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetCave", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetArena", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetHangar", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetCarpetedHallway", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetHallway", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetStoneCorridor", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetAlley", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetForest", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetCity", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetMountains", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetQuarry", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetPlain", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetParkingLot", 1, 21.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetSewerPipe", 1, 22.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetUnderwater", 1, 23.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetDrugged", 1, 24.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetDizzy", 1, 25.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetPsychotic", 1, 26.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetSmallRoom", 1, 27.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetMediumRoom", 1, 28.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetLargeRoom", 1, 29.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetMediumHall", 1, 30.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetLargeHall", 1, 31.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetPlate", 1, 32.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetMediumChamber", 1, 33.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetLargeChamber", 1, 34.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetCathedral", 1, 35.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetLargeRoom2", 1, 36.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetMediumHall2", 1, 37.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetMediumHall3", 1, 38.0f, nullptr, false) \
    CONSTANT(Public, "kReverbPresetLargeHall2", 1, 39.0f, nullptr, false)

// The string package; the hidden rows are Lua's own string functions, scripts only. Departures
// from the native mirror: startsWith and endsWith have none; the rest behave alike (getByte's
// bytes are signed and toNumber reads the same hexadecimal forms on both sides).
#define CORVANE_SCRIPT_PACKAGE_STRING(FUNCTION, CONSTANT) \
    FUNCTION(Public, "isEmpty", AIScriptAPI_String::IsEmpty, "bEmpty", "sString", "", false) \
    FUNCTION(Public, "getLength", AIScriptAPI_String::GetLength, "nLength", "sString", "", false) \
    FUNCTION(Public, "getByte", AIScriptAPI_String::GetByte, "nByte", "sString, nIndex", "", false) \
    FUNCTION(Public, "format", AIScriptAPI_String::Format, "sString", "sFormat, ...", "", false) \
    FUNCTION(Public, "replace", AIScriptAPI_String::Replace, "sString", "sString, sPattern0, sPattern1", "", false) \
    FUNCTION(Public, "contains", AIScriptAPI_String::Contains, "bYes", "sString, sPattern", "", false) \
    FUNCTION(Public, "findFirst", AIScriptAPI_String::FindFirst, "nIndex", "sString, sPattern, nStartIndex", "", false) \
    FUNCTION(Public, "findFirstMatching", AIScriptAPI_String::FindFirstMatching, "nIndex, nLength", "sString, sPattern, nStartIndex", "", false) \
    FUNCTION(Public, "explode", AIScriptAPI_String::Explode, "bOK", "sString, tResult, sDelimiter", "", false) \
    FUNCTION(Public, "lower", AIScriptAPI_String::Lower, "sString", "sString", "", false) \
    FUNCTION(Public, "upper", AIScriptAPI_String::Upper, "sString", "sString", "", false) \
    FUNCTION(Public, "toNumber", AIScriptAPI_String::ToNumber, "nNumber", "sString", "", false) \
    FUNCTION(Public, "getSubString", AIScriptAPI_String::GetSubString, "sString", "sString, nStart, nLength", "", false) \
    FUNCTION(Public, "crc32", AIScriptAPI_String::Crc32, "sString", "sString", "", false) \
    FUNCTION(Public, "md5", AIScriptAPI_String::MD5, "sString", "sString", "", false) \
    FUNCTION(Public, "sha1", AIScriptAPI_String::SHA1, "sString", "sString", "", false) \
    FUNCTION(Public, "hmacsha1", AIScriptAPI_String::HMACSHA1, "sString", "sString, sKey", "", false) \
    FUNCTION(Public, "reverse", AIScriptAPI_String::Reverse, "sString", "sString", "", false) \
    FUNCTION(Public, "compare", AIScriptAPI_String::Compare, "nResult", "sString, sOtherString", "", false) \
    FUNCTION(Public, "encodeHTML", AIScriptAPI_String::EncodeHTML, "sString", "sString", "", false) \
    FUNCTION(Public, "decodeHTML", AIScriptAPI_String::DecodeHTML, "sString", "sString", "", false) \
    FUNCTION(Public, "encodeURL", AIScriptAPI_String::EncodeURL, "sString", "sString", "", false) \
    FUNCTION(Public, "decodeURL", AIScriptAPI_String::DecodeURL, "sString", "sString", "", false) \
    FUNCTION(Public, "encodeBase64", AIScriptAPI_String::EncodeBase64, "sString", "sString, bHexadecimal", "", false) \
    FUNCTION(Public, "encodeUTF8", AIScriptAPI_String::EncodeUTF8, "sString", "sString, sFormat", "", false) \
    FUNCTION(Public, "startsWith", AIScriptAPI_String::StartsWith, "bYes", "sString, sPattern", "", false) \
    FUNCTION(Public, "endsWith", AIScriptAPI_String::EndsWith, "bYes", "sString, sPattern", "", false) \
    FUNCTION(Hidden, "len", AIScriptAPI_String::LuaLen, "", "", "", true) \
    FUNCTION(Hidden, "sub", AIScriptAPI_String::LuaSub, "", "", "", true) \
    FUNCTION(Hidden, "char", AIScriptAPI_String::LuaChar, "", "", "", true) \
    FUNCTION(Hidden, "rep", AIScriptAPI_String::LuaRep, "", "", "", true) \
    FUNCTION(Hidden, "byte", AIScriptAPI_String::LuaByte, "", "", "", true) \
    FUNCTION(Hidden, "dump", AIScriptAPI_String::LuaDump, "", "", "", true) \
    FUNCTION(Hidden, "find", AIScriptAPI_String::LuaFind, "", "", "", true) \
    FUNCTION(Hidden, "gfind", AIScriptAPI_String::LuaGFind, "", "", "", true) \
    FUNCTION(Hidden, "gsub", AIScriptAPI_String::LuaGSub, "", "", "", true)

#define CORVANE_SCRIPT_PACKAGE_SYSTEM(FUNCTION, CONSTANT) \
    CONSTANT(Hidden, "kOSTypeWindowsCE", 1, 0.0f, nullptr, true) \
    CONSTANT(Public, "kOSTypeWindows", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeMac", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeLinux", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeXbox360", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeSymbian", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeIPhone", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeWii", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeAngstrom", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeAndroid", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypePSP", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypePalm", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypePS3", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeNaCl", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kOSType3DS", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeBada", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeBrew", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeWP7", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeFlash", 1, 21.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypePSVita", 1, 22.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeBlackBerry", 1, 23.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeWinRT", 1, 24.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeXboxOne", 1, 25.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypePS4", 1, 26.0f, nullptr, false) \
    CONSTANT(Public, "kOSTypeHTML5", 1, 27.0f, nullptr, false) \
    CONSTANT(Public, "kClientTypeStandalone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kClientTypeEmbedded", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kClientTypeEditor", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kClientTypeCloud", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageUnknown", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageAlbanian", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageArabic", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageBulgarian", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageCatalan", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageSimplifiedChinese", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageCzech", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageDanish", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageDutch", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageEnglish", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageFinnish", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageFrench", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageGerman", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageGreek", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageHebrew", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageHungarian", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageIcelandic", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageItalian", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageJapanese", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageKorean", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageNorwegian", 1, 21.0f, nullptr, false) \
    CONSTANT(Public, "kLanguagePolish", 1, 22.0f, nullptr, false) \
    CONSTANT(Public, "kLanguagePortuguese", 1, 23.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageRomanian", 1, 25.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageRussian", 1, 26.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageSerboCroatian", 1, 27.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageSlovak", 1, 28.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageSpanish", 1, 29.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageSwedish", 1, 30.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageThai", 1, 31.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageTurkish", 1, 32.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageUrdu", 1, 33.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageTraditionalChinese", 1, 34.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageBrazilianPortuguese", 1, 35.0f, nullptr, false) \
    CONSTANT(Public, "kLanguageBritishEnglish", 1, 36.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityHardwareRenderingSupport", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityVertexShaderSupport", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityPixelShaderSupport", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityBloomFilterSupport", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityMonochromeFilterSupport", 1, 4.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityDynamicShadowsSupport", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityMotionBlurFilterSupport", 1, 6.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityDepthBlurFilterSupport", 1, 7.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityDistortionFilterSupport", 1, 8.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityHardwareOcclusionSupport", 1, 9.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityContrastFilterSupport", 1, 10.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityVelocityBlurFilterSupport", 1, 11.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityDistortionMapFilterSupport", 1, 12.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilitySoftParticlesSupport", 1, 13.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityAntialiasingFilterSupport", 1, 14.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityDistortionMeshFilterSupport", 1, 15.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityAnisotropicTextureFilteringSupport", 1, 16.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityOffscreenRenderingSupport", 1, 17.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityAmbientOcclusionFilterSupport", 1, 18.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityGammaFilterSupport", 1, 19.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityColorGradingFilterSupport", 1, 20.0f, nullptr, false) \
    CONSTANT(Public, "kGPUCapabilityChromaticAberrationFilterSupport", 1, 21.0f, nullptr, false)

// The table package: lists of script values by handle. Departure from the native mirror: getLast gives
// no result for an element that holds nothing, on both sides.
#define CORVANE_SCRIPT_PACKAGE_TABLE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "isEmpty", AIScriptAPI_Table::IsEmpty, "bYes", "hTable", "", false) \
    FUNCTION(Public, "getSize", AIScriptAPI_Table::GetSize, "nSize", "hTable", "", false) \
    FUNCTION(Public, "getAt", AIScriptAPI_Table::GetAt, "vElement", "hTable, nIndex", "", false) \
    FUNCTION(Public, "getLast", AIScriptAPI_Table::GetLast, "vElement", "hTable", "", false) \
    FUNCTION(Public, "getFirst", AIScriptAPI_Table::GetFirst, "vElement", "hTable", "", false) \
    FUNCTION(Public, "setAt", AIScriptAPI_Table::SetAt, "", "hTable, nIndex, vValue", "", false) \
    FUNCTION(Public, "empty", AIScriptAPI_Table::Empty, "", "hTable", "", false) \
    FUNCTION(Public, "add", AIScriptAPI_Table::Add, "", "hTable, vValue", "", false) \
    FUNCTION(Public, "removeAt", AIScriptAPI_Table::RemoveAt, "", "hTable, nIndex", "", false) \
    FUNCTION(Public, "removeLast", AIScriptAPI_Table::RemoveLast, "", "hTable", "", false) \
    FUNCTION(Public, "removeFirst", AIScriptAPI_Table::RemoveFirst, "", "hTable", "", false) \
    FUNCTION(Public, "insertAt", AIScriptAPI_Table::InsertAt, "", "hTable, nIndex, vValue", "", false) \
    FUNCTION(Public, "contains", AIScriptAPI_Table::Contains, "bYes", "hTable, vValue", "", false) \
    FUNCTION(Public, "shuffle", AIScriptAPI_Table::Shuffle, "", "hTable", "", false) \
    FUNCTION(Public, "reverse", AIScriptAPI_Table::Reverse, "", "hTable", "", false) \
    FUNCTION(Public, "swap", AIScriptAPI_Table::Swap, "", "hTable, nIndex0, nIndex1", "", false) \
    FUNCTION(Public, "reserve", AIScriptAPI_Table::Reserve, "bOK", "hTable, nCount", "", false) \
    FUNCTION(Public, "getRangeAt", AIScriptAPI_Table::GetRangeAt, "...", "hTable, nIndex, nCount", "", false) \
    FUNCTION(Public, "setRangeAt", AIScriptAPI_Table::SetRangeAt, "", "hTable, nIndex, ...", "", false) \
    FUNCTION(Public, "newInstance", AIScriptAPI_Table::NewInstance, "hTable", "", "", false) \
    FUNCTION(Public, "copy", AIScriptAPI_Table::Copy, "", "hTable, hTableToCopy", "", false)

// The user package: any user through its handle. Departures from the native mirror: the
// deprecated getMainCamera and getMainObject and the hidden setDisplay, deleteEnvironment and
// getEnvironmentDeleteResult have no native; sendEventImmediate writes at most 32 of its
// handler's results natively.
#define CORVANE_SCRIPT_PACKAGE_USER(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getSceneName", AIScriptAPI_User::GetSceneName, "sName", "hUser", "", false) \
    FUNCTION(Public, "isLocal", AIScriptAPI_User::IsLocal, "bLocal", "hUser", "", false) \
    FUNCTION(Public, "getID", AIScriptAPI_User::GetID, "nID", "hUser", "", false) \
    FUNCTION(Public, "sendEvent", AIScriptAPI_User::SendEvent, "", "hUser, sAIModel, sEvent, ...", "", false) \
    FUNCTION(Public, "sendEventImmediate", AIScriptAPI_User::SendEventImmediate, "...", "hUser, sAIModel, sEvent, ...", "", false) \
    FUNCTION(Public, "postEvent", AIScriptAPI_User::PostEvent, "", "hUser, nDelay, sAIModel, sEvent, ...", "", false) \
    FUNCTION(Public, "getAIModelCount", AIScriptAPI_User::GetAIModelCount, "nCount", "hUser", "", false) \
    FUNCTION(Public, "getAIModelNameAt", AIScriptAPI_User::GetAIModelNameAt, "sName", "hUser, nIndex", "", false) \
    FUNCTION(Public, "hasAIModel", AIScriptAPI_User::HasAIModel, "bYes", "hUser, sAIModel", "", false) \
    FUNCTION(Public, "hasAIEventHandler", AIScriptAPI_User::HasAIEventHandler, "bYes", "hUser, sAIModel, sHandler", "", false) \
    FUNCTION(Public, "getAIState", AIScriptAPI_User::GetAIState, "sState", "hUser, sAIModel", "", false) \
    FUNCTION(Public, "addAIModel", AIScriptAPI_User::AddAIModel, "bOK", "hUser, sAIModel", "", false) \
    FUNCTION(Public, "removeAIModel", AIScriptAPI_User::RemoveAIModel, "", "hUser, sAIModel", "", false) \
    FUNCTION(Public, "enableAIModel", AIScriptAPI_User::EnableAIModel, "", "hUser, sAIModel, bEnable", "", false) \
    FUNCTION(Public, "setLocalSoundSourceObject", AIScriptAPI_User::SetLocalSoundSourceObject, "", "hUser, hObject", "", false) \
    FUNCTION(Public, "getLocalSoundSourceObject", AIScriptAPI_User::GetLocalSoundSourceObject, "hObject", "hUser", "", false) \
    FUNCTION(Public, "setLocalSoundSourceRolloffFactor", AIScriptAPI_User::SetLocalSoundSourceRolloffFactor, "", "hUser, nFactor", "", false) \
    FUNCTION(Public, "getLocalSoundSourceRolloffFactor", AIScriptAPI_User::GetLocalSoundSourceRolloffFactor, "nFactor", "hUser", "", false) \
    FUNCTION(Public, "setLocalSoundSourceReferenceDistance", AIScriptAPI_User::SetLocalSoundSourceReferenceDistance, "", "hUser, nDistance", "", false) \
    FUNCTION(Public, "getLocalSoundSourceReferenceDistance", AIScriptAPI_User::GetLocalSoundSourceReferenceDistance, "nDistance", "hUser", "", false) \
    FUNCTION(Public, "setViewport", AIScriptAPI_User::SetViewport, "bOK", "hUser, nLeft, nBottom, nWidth, nHeight", "", false) \
    FUNCTION(Public, "getViewport", AIScriptAPI_User::GetViewport, "nLeft, nBottom, nWidth, nHeight", "hUser", "", false) \
    FUNCTION(Public, "getClearMode", AIScriptAPI_User::GetClearMode, "kClearMode", "hUser", "", false) \
    FUNCTION(Public, "setClearMode", AIScriptAPI_User::SetClearMode, "", "hUser, kClearMode", "", false) \
    FUNCTION(Public, "isRenderingEnabled", AIScriptAPI_User::IsRenderingEnabled, "bEnabled", "hUser", "", false) \
    FUNCTION(Public, "enableRendering", AIScriptAPI_User::EnableRendering, "", "hUser, bEnable", "", false) \
    FUNCTION(Public, "getRenderPriority", AIScriptAPI_User::GetRenderPriority, "nPriority", "hUser", "", false) \
    FUNCTION(Public, "setRenderPriority", AIScriptAPI_User::SetRenderPriority, "", "hUser, nPriority", "", false) \
    FUNCTION(Public, "getActiveCamera", AIScriptAPI_User::GetActiveCamera, "hCamera", "hUser", "", false) \
    FUNCTION(Public, "setActiveCamera", AIScriptAPI_User::SetActiveCamera, "bOK", "hUser, hCamera", "", false) \
    FUNCTION(Public, "getScene", AIScriptAPI_User::GetScene, "hScene", "hUser", "", false) \
    FUNCTION(Public, "setScene", AIScriptAPI_User::SetScene, "hScene", "hUser, sSceneName", "", false) \
    FUNCTION(Public, "startScenePreloading", AIScriptAPI_User::StartScenePreloading, "bOK", "hUser, sSceneName, tAdditionalModelsNames, nMaxFilesPerFrame", "", false) \
    FUNCTION(Public, "getScenePreloadingStatus", AIScriptAPI_User::GetScenePreloadingStatus, "nStatus", "hUser", "", false) \
    FUNCTION(Public, "clearEnvironment", AIScriptAPI_User::ClearEnvironment, "bOK", "hUser", "", false) \
    FUNCTION(Public, "saveEnvironment", AIScriptAPI_User::SaveEnvironment, "bOK", "hUser, bFailIfExists", "", false) \
    FUNCTION(Public, "loadEnvironment", AIScriptAPI_User::LoadEnvironment, "bOK", "hUser, sName", "", false) \
    FUNCTION(Public, "getEnvironmentStatus", AIScriptAPI_User::GetEnvironmentStatus, "nStatus", "hUser", "", false) \
    FUNCTION(Public, "getEnvironmentSaveResult", AIScriptAPI_User::GetEnvironmentSaveResult, "nResult", "hUser", "", false) \
    FUNCTION(Public, "getEnvironmentLoadResult", AIScriptAPI_User::GetEnvironmentLoadResult, "nResult", "hUser", "", false) \
    FUNCTION(Public, "setEnvironmentName", AIScriptAPI_User::SetEnvironmentName, "bOK", "hUser, sName", "", false) \
    FUNCTION(Public, "getEnvironmentName", AIScriptAPI_User::GetEnvironmentName, "sName", "hUser", "", false) \
    FUNCTION(Public, "setEnvironmentTitle", AIScriptAPI_User::SetEnvironmentTitle, "bOK", "hUser, sTitle", "", false) \
    FUNCTION(Public, "getEnvironmentTitle", AIScriptAPI_User::GetEnvironmentTitle, "sTitle", "hUser", "", false) \
    FUNCTION(Public, "setEnvironmentDescription", AIScriptAPI_User::SetEnvironmentDescription, "bOK", "hUser, sDescription", "", false) \
    FUNCTION(Public, "getEnvironmentDescription", AIScriptAPI_User::GetEnvironmentDescription, "sDescription", "hUser", "", false) \
    FUNCTION(Public, "getEnvironmentVariableCount", AIScriptAPI_User::GetEnvironmentVariableCount, "nCount", "hUser", "", false) \
    FUNCTION(Public, "getEnvironmentVariableNameAt", AIScriptAPI_User::GetEnvironmentVariableNameAt, "sName", "hUser, nIndex", "", false) \
    FUNCTION(Public, "setEnvironmentVariable", AIScriptAPI_User::SetEnvironmentVariable, "bOK", "hUser, sName, Value", "", false) \
    FUNCTION(Public, "getEnvironmentVariable", AIScriptAPI_User::GetEnvironmentVariable, "vValue", "hUser, sName", "", false) \
    FUNCTION(Public, "unsetEnvironmentVariable", AIScriptAPI_User::UnsetEnvironmentVariable, "bOK", "hUser, sName", "", false) \
    FUNCTION(Hidden, "setDisplay", AIScriptAPI_User::SetDisplay, "", "hUser, kDisplay", "", true) \
    FUNCTION(Hidden, "deleteEnvironment", AIScriptAPI_User::DeleteEnvironment, "bOK", "hUser, sName", "", true) \
    FUNCTION(Hidden, "getEnvironmentDeleteResult", AIScriptAPI_User::GetEnvironmentDeleteResult, "nResult", "hUser", "", true) \
    FUNCTION(Hidden, "saveEnvironmentVariable", AIScriptAPI_User::SaveEnvironmentVariable, "bOK", "hUser, sName", "", true) \
    FUNCTION(Hidden, "loadEnvironmentVariable", AIScriptAPI_User::LoadEnvironmentVariable, "bOK", "hUser, sName", "", true) \
    FUNCTION(Hidden, "getEnvironmentVariableStatus", AIScriptAPI_User::GetEnvironmentVariableStatus, "nStatus", "hUser, sName", "", true) \
    FUNCTION(Deprecated, "getAIVariable", AIScriptAPI_User::GetAIVariable, "vValue", "hUser, sAIModel, sVariable", "", false) \
    FUNCTION(Deprecated, "setAIVariable", AIScriptAPI_User::SetAIVariable, "bOK", "hUser, sAIModel, sVariable, vValue", "", false) \
    FUNCTION(Deprecated, "getMainCamera", AIScriptAPI_User::GetMainCamera, "", "", "", false) \
    FUNCTION(Deprecated, "getMainObject", AIScriptAPI_User::GetMainObject, "", "", "", false) \
    CONSTANT(Public, "kClearModeDefault", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kClearModeNothing", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusSaving", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kStatusLoading", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusReady", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kStatusNone", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kResultNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kResultSuccess", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kResultSuccessNotOwner", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kResultError", 1, -1.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorNotSignedIn", 1, -2.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorNoStorageDevice", 1, -3.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorNotEnoughSpace", 1, -4.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorNotEnoughIndexNodes", 1, -9.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorAccessDenied", 1, -5.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorCorrupt", 1, -6.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorNotFound", 1, -7.0f, nullptr, false) \
    CONSTANT(Public, "kResultErrorAlreadyExists", 1, -8.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_VIDEO(FUNCTION, CONSTANT)

#define CORVANE_SCRIPT_PACKAGE_XML(FUNCTION, CONSTANT)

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
