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

// The animation package: the blend layers, object channel and clips of an object's animation
// controller. Departures from the native mirror: none (changeClip, deprecated, has no native).
#define CORVANE_SCRIPT_PACKAGE_ANIMATION(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setCurrentClip", AIScriptAPI_Animation::SetCurrentClip, "", "hObject, nBlendLayer, nClipIndex", "", false) \
    FUNCTION(Public, "getCurrentClip", AIScriptAPI_Animation::GetCurrentClip, "nClipIndex", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackSpeed", AIScriptAPI_Animation::SetPlaybackSpeed, "", "hObject, nBlendLayer, nSpeed", "", false) \
    FUNCTION(Public, "getPlaybackSpeed", AIScriptAPI_Animation::GetPlaybackSpeed, "nSpeed", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackLevel", AIScriptAPI_Animation::SetPlaybackLevel, "", "hObject, nBlendLayer, nLevel, nFadeTime", "", false) \
    FUNCTION(Public, "getPlaybackLevel", AIScriptAPI_Animation::GetPlaybackLevel, "nLevel", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackKeyFrameBegin", AIScriptAPI_Animation::SetPlaybackKeyFrameBegin, "", "hObject, nBlendLayer, nKeyFrame", "", false) \
    FUNCTION(Public, "getPlaybackKeyFrameBegin", AIScriptAPI_Animation::GetPlaybackKeyFrameBegin, "nKeyFrame", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackKeyFrameEnd", AIScriptAPI_Animation::SetPlaybackKeyFrameEnd, "", "hObject, nBlendLayer, nKeyFrame", "", false) \
    FUNCTION(Public, "getPlaybackKeyFrameEnd", AIScriptAPI_Animation::GetPlaybackKeyFrameEnd, "nKeyFrame", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackMode", AIScriptAPI_Animation::SetPlaybackMode, "", "hObject, nBlendLayer, kMode", "", false) \
    FUNCTION(Public, "getPlaybackMode", AIScriptAPI_Animation::GetPlaybackMode, "kMode", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackBlendMode", AIScriptAPI_Animation::SetPlaybackBlendMode, "", "hObject, nBlendLayer, kBlendMode", "", false) \
    FUNCTION(Public, "getPlaybackBlendMode", AIScriptAPI_Animation::GetPlaybackBlendMode, "kBlendMode", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackCursor", AIScriptAPI_Animation::SetPlaybackCursor, "", "hObject, nBlendLayer, nCursor", "", false) \
    FUNCTION(Public, "getPlaybackCursor", AIScriptAPI_Animation::GetPlaybackCursor, "nValue", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "matchPlaybackCursor", AIScriptAPI_Animation::MatchPlaybackCursor, "", "hObject, nBlendLayer, nOtherBlendLayer", "", false) \
    FUNCTION(Public, "setSkeletonScale", AIScriptAPI_Animation::SetSkeletonScale, "", "hObject, nBlendLayer, nScale", "", false) \
    FUNCTION(Public, "getSkeletonScale", AIScriptAPI_Animation::GetSkeletonScale, "nScale", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackIgnoreNotAnimatedChannels", AIScriptAPI_Animation::SetPlaybackIgnoreNotAnimatedChannels, "", "hObject, nBlendLayer, bIgnore", "", false) \
    FUNCTION(Public, "getPlaybackIgnoreNotAnimatedChannels", AIScriptAPI_Animation::GetPlaybackIgnoreNotAnimatedChannels, "bIgnore", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setPlaybackIgnoreIfCursorOutOfRange", AIScriptAPI_Animation::SetPlaybackIgnoreIfCursorOutOfRange, "", "hObject, nBlendLayer, bIgnore", "", false) \
    FUNCTION(Public, "getPlaybackIgnoreIfCursorOutOfRange", AIScriptAPI_Animation::GetPlaybackIgnoreIfCursorOutOfRange, "bIgnore", "hObject, nBlendLayer", "", false) \
    FUNCTION(Public, "setObjectChannel", AIScriptAPI_Animation::SetObjectChannel, "", "hObject, sChannel", "", false) \
    FUNCTION(Public, "setObjectChannelUseTrack", AIScriptAPI_Animation::SetObjectChannelUseTrack, "", "hObject, kTrackType, bUse", "", false) \
    FUNCTION(Public, "getObjectChannelUseTrack", AIScriptAPI_Animation::GetObjectChannelUseTrack, "bUse", "hObject, kTrackType", "", false) \
    FUNCTION(Public, "setObjectChannelUseTrackIncrementalUpdates", AIScriptAPI_Animation::SetObjectChannelUseTrackIncrementalUpdates, "", "hObject, kTrackType, bUse", "", false) \
    FUNCTION(Public, "getObjectChannelUseTrackIncrementalUpdates", AIScriptAPI_Animation::GetObjectChannelUseTrackIncrementalUpdates, "bUse", "hObject, kTrackType", "", false) \
    FUNCTION(Public, "setObjectChannelUseTrackFullPlaybackLevels", AIScriptAPI_Animation::SetObjectChannelUseTrackFullPlaybackLevels, "", "hObject, kTrackType, bUse", "", false) \
    FUNCTION(Public, "getObjectChannelUseTrackFullPlaybackLevels", AIScriptAPI_Animation::GetObjectChannelUseTrackFullPlaybackLevels, "bUse", "hObject, kTrackType", "", false) \
    FUNCTION(Public, "setPlaybackIgnoreJointsScaleTracks", AIScriptAPI_Animation::SetPlaybackIgnoreJointsScaleTracks, "", "hObject, bIgnore", "", false) \
    FUNCTION(Public, "getPlaybackIgnoreJointsScaleTracks", AIScriptAPI_Animation::GetPlaybackIgnoreJointsScaleTracks, "bIgnore", "hObject", "", false) \
    FUNCTION(Public, "enablePlayback", AIScriptAPI_Animation::EnablePlayback, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "getClipKeyFrameRangeMin", AIScriptAPI_Animation::GetClipKeyFrameRangeMin, "nKeyFrame", "hObject, nClipIndex", "", false) \
    FUNCTION(Public, "getClipKeyFrameRangeMax", AIScriptAPI_Animation::GetClipKeyFrameRangeMax, "nKeyFrame", "hObject, nClipIndex", "", false) \
    FUNCTION(Public, "getClipChannelCount", AIScriptAPI_Animation::GetClipChannelCount, "nClipCount", "hObject, nClipIndex", "", false) \
    FUNCTION(Public, "getClipChannelName", AIScriptAPI_Animation::GetClipChannelName, "sName", "hObject, nClipIndex, nChannelIndex", "", false) \
    FUNCTION(Public, "getClipChannelHasTrack", AIScriptAPI_Animation::GetClipChannelHasTrack, "bYes", "hObject, nClipIndex, nChannelIndex, kTrackType", "", false) \
    FUNCTION(Public, "getClipName", AIScriptAPI_Animation::GetClipName, "sName", "hObject, nClipIndex", "", false) \
    FUNCTION(Deprecated, "changeClip", AIScriptAPI_Animation::SetCurrentClip, "", "hObject, nBlendLayer, nClipIndex", "", true) \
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

// The cache package: downloads into the client's file cache. Departures from the native mirror:
// getFileHTTPHeader has no native; readFileContent and writeFileContent are native only (raw
// plug-in memory), written as native functions beside the bodies.
#define CORVANE_SCRIPT_PACKAGE_CACHE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "addFile", AIScriptAPI_Cache::AddFile, "", "sFileName, sFileURI, sOptionalHeader", "", false) \
    FUNCTION(Public, "addStreamFile", AIScriptAPI_Cache::AddStreamFile, "", "sFileName, sFileURI", "", false) \
    FUNCTION(Public, "getFileStatus", AIScriptAPI_Cache::GetFileStatus, "nStatus", "sFileName", "", false) \
    FUNCTION(Public, "pauseFileReceiving", AIScriptAPI_Cache::PauseFileReceiving, "", "sFileName", "", false) \
    FUNCTION(Public, "resumeFileReceiving", AIScriptAPI_Cache::ResumeFileReceiving, "", "sFileName", "", false) \
    FUNCTION(Public, "cancelFileReceiving", AIScriptAPI_Cache::CancelFileReceiving, "", "sFileName", "", false) \
    FUNCTION(Public, "sendFile", AIScriptAPI_Cache::SendFile, "bOK", "sFileName, sFileURI", "", false) \
    FUNCTION(Public, "getFileSendStatus", AIScriptAPI_Cache::GetFileSendStatus, "nStatus", "sFileName", "", false) \
    FUNCTION(Public, "removeFile", AIScriptAPI_Cache::RemoveFile, "", "sFileName", "", false) \
    FUNCTION(Public, "empty", AIScriptAPI_Cache::Empty, "", "", "", false) \
    FUNCTION(Public, "getFileProperty", AIScriptAPI_Cache::GetFileProperty, "...", "sFileName, kProperty", "", false) \
    FUNCTION(Public, "getFileContentAsString", AIScriptAPI_Cache::GetFileContentAsString, "sContent", "sFileName", "", false) \
    FUNCTION(Public, "getFileHTTPHeader", AIScriptAPI_Cache::GetFileHTTPHeader, "sHTTPHeader", "sFileName", "", false) \
    CONSTANT(Public, "kPropertyWidth", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kPropertyHeight", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kPropertySize", 1, 6.0f, nullptr, false)

// The camera package: projection, frustum tests, render map and post-effect settings of an
// object's camera attribute. Departures from the native mirror: the four chromatic aberration
// functions have no native.
#define CORVANE_SCRIPT_PACKAGE_CAMERA(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setFieldOfView", AIScriptAPI_Camera::SetFieldOfView, "", "hObject, nAngle", "", false) \
    FUNCTION(Public, "getFieldOfView", AIScriptAPI_Camera::GetFieldOfView, "nAngle", "hObject", "", false) \
    FUNCTION(Public, "setMinViewDistance", AIScriptAPI_Camera::SetMinViewDistance, "", "hObject, nDistance", "", false) \
    FUNCTION(Public, "getMinViewDistance", AIScriptAPI_Camera::GetMinViewDistance, "nDistance", "hObject", "", false) \
    FUNCTION(Public, "setMaxViewDistance", AIScriptAPI_Camera::SetMaxViewDistance, "", "hObject, nDistance", "", false) \
    FUNCTION(Public, "getMaxViewDistance", AIScriptAPI_Camera::GetMaxViewDistance, "nDistance", "hObject", "", false) \
    FUNCTION(Public, "projectPoint", AIScriptAPI_Camera::ProjectPoint, "x, y, z", "hObject, x, y, z", "", false) \
    FUNCTION(Public, "unprojectPoint", AIScriptAPI_Camera::UnprojectPoint, "x, y, z", "hObject, x, y, z", "", false) \
    FUNCTION(Public, "isPointInFrustum", AIScriptAPI_Camera::IsPointInFrustum, "bInFrustum", "hObject, x, y, z", "", false) \
    FUNCTION(Public, "isSphereInFrustum", AIScriptAPI_Camera::IsSphereInFrustum, "bInFrustum", "hObject, x, y, z, nRadius", "", false) \
    FUNCTION(Public, "setFrustumMargins", AIScriptAPI_Camera::SetFrustumMargins, "", "hObject, nLeft, nRight, nTop, nBottom", "", false) \
    FUNCTION(Public, "setRenderMap", AIScriptAPI_Camera::SetRenderMap, "", "hObject, sRenderMap", "", false) \
    FUNCTION(Public, "getRenderMapName", AIScriptAPI_Camera::GetRenderMapName, "sRenderMap", "hObject", "", false) \
    FUNCTION(Public, "setAspectRatioScale", AIScriptAPI_Camera::SetAspectRatioScale, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getAspectRatioScale", AIScriptAPI_Camera::GetAspectRatioScale, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setMotionBlurFactor", AIScriptAPI_Camera::SetMotionBlurFactor, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getMotionBlurFactor", AIScriptAPI_Camera::GetMotionBlurFactor, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setVelocityBlurFactor", AIScriptAPI_Camera::SetVelocityBlurFactor, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getVelocityBlurFactor", AIScriptAPI_Camera::GetVelocityBlurFactor, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDepthBlurFactor", AIScriptAPI_Camera::SetDepthBlurFactor, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDepthBlurFactor", AIScriptAPI_Camera::GetDepthBlurFactor, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDepthBlurFocusRangeMin", AIScriptAPI_Camera::SetDepthBlurFocusRangeMin, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDepthBlurFocusRangeMin", AIScriptAPI_Camera::GetDepthBlurFocusRangeMin, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDepthBlurFocusRangeMax", AIScriptAPI_Camera::SetDepthBlurFocusRangeMax, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDepthBlurFocusRangeMax", AIScriptAPI_Camera::GetDepthBlurFocusRangeMax, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDistortionFactor", AIScriptAPI_Camera::SetDistortionFactor, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDistortionFactor", AIScriptAPI_Camera::GetDistortionFactor, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDistortionAmplitude", AIScriptAPI_Camera::SetDistortionAmplitude, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDistortionAmplitude", AIScriptAPI_Camera::GetDistortionAmplitude, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDistortionFrequency", AIScriptAPI_Camera::SetDistortionFrequency, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDistortionFrequency", AIScriptAPI_Camera::GetDistortionFrequency, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDistortionTiling", AIScriptAPI_Camera::SetDistortionTiling, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDistortionTiling", AIScriptAPI_Camera::GetDistortionTiling, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDistortionMapFactor", AIScriptAPI_Camera::SetDistortionMapFactor, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDistortionMapFactor", AIScriptAPI_Camera::GetDistortionMapFactor, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDistortionMapAmplitude", AIScriptAPI_Camera::SetDistortionMapAmplitude, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getDistortionMapAmplitude", AIScriptAPI_Camera::GetDistortionMapAmplitude, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setDistortionMapUVOffset", AIScriptAPI_Camera::SetDistortionMapUVOffset, "", "hObject, u, v", "", false) \
    FUNCTION(Public, "getDistortionMapUVOffset", AIScriptAPI_Camera::GetDistortionMapUVOffset, "u, v", "hObject", "", false) \
    FUNCTION(Public, "setDistortionMapUVScale", AIScriptAPI_Camera::SetDistortionMapUVScale, "", "hObject, u, v", "", false) \
    FUNCTION(Public, "getDistortionMapUVScale", AIScriptAPI_Camera::GetDistortionMapUVScale, "u, v", "hObject", "", false) \
    FUNCTION(Public, "setDistortionMapAddressingMode", AIScriptAPI_Camera::SetDistortionMapAddressingMode, "", "hObject, kAddressingModeU, kAddressingModeV", "", false) \
    FUNCTION(Public, "getDistortionMapAddressingMode", AIScriptAPI_Camera::GetDistortionMapAddressingMode, "kAddressingModeU, kAddressingModeV", "hObject", "", false) \
    FUNCTION(Public, "setDistortionMap", AIScriptAPI_Camera::SetDistortionMap, "", "hObject, sMapName, kMapType", "", false) \
    FUNCTION(Public, "createDistortionMesh", AIScriptAPI_Camera::CreateDistortionMesh, "hMesh", "hObject", "", false) \
    FUNCTION(Public, "getDistortionMesh", AIScriptAPI_Camera::GetDistortionMesh, "hMesh", "hObject", "", false) \
    FUNCTION(Public, "enableDistortionMesh", AIScriptAPI_Camera::EnableDistortionMesh, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "setDistortionMeshClearFlag", AIScriptAPI_Camera::SetDistortionMeshClearFlag, "", "hObject, bClear", "", false) \
    FUNCTION(Public, "setDistortionMeshClearColor", AIScriptAPI_Camera::SetDistortionMeshClearColor, "", "hObject, r, g, b", "", false) \
    FUNCTION(Public, "setChromaticAberrationFactor", AIScriptAPI_Camera::SetChromaticAberrationFactor, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getChromaticAberrationFactor", AIScriptAPI_Camera::GetChromaticAberrationFactor, "nValue", "hObject", "", false) \
    FUNCTION(Public, "setChromaticAberrationAmplitude", AIScriptAPI_Camera::SetChromaticAberrationAmplitude, "", "hObject, nValue", "", false) \
    FUNCTION(Public, "getChromaticAberrationAmplitude", AIScriptAPI_Camera::GetChromaticAberrationAmplitude, "nValue", "hObject", "", false) \
    CONSTANT(Public, "kMapTypeUnknown", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kAddressingModeClamp", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kAddressingModeRepeat", 1, 0.0f, nullptr, false)

// The collider package: an object's static collision geometry. Departures from the native
// mirror: none.
#define CORVANE_SCRIPT_PACKAGE_COLLIDER(FUNCTION, CONSTANT) \
    FUNCTION(Public, "create", AIScriptAPI_Collider::Create, "bOK", "hObject", "", false) \
    FUNCTION(Public, "destroy", AIScriptAPI_Collider::Destroy, "", "hObject", "", false) \
    FUNCTION(Public, "setAlwaysDisabled", AIScriptAPI_Collider::SetAlwaysDisabled, "", "hObject, bSet", "", false) \
    FUNCTION(Public, "isAlwaysDisabled", AIScriptAPI_Collider::IsAlwaysDisabled, "bYes", "hObject", "", false) \
    FUNCTION(Public, "setDisabledWhenObjectInactive", AIScriptAPI_Collider::SetDisabledWhenObjectInactive, "", "hObject, bSet", "", false) \
    FUNCTION(Public, "isDisabledWhenObjectInactive", AIScriptAPI_Collider::IsDisabledWhenObjectInactive, "bYes", "hObject", "", false)

// The debug package: counters, shader program lists, dumps. Departures from the native mirror:
// getGraphicMemoryUsed is the script's alone; setDisplayFilter is a hidden script function with a
// native; the hidden destroyAllShaders has no native; drawLine does nothing on both sides.
#define CORVANE_SCRIPT_PACKAGE_DEBUG(FUNCTION, CONSTANT) \
    FUNCTION(Public, "drawLine", AIScriptAPI_Debug::DrawLine, "", "x1, y1, z1, x2, y2, z2, r, g, b, a", "", false) \
    FUNCTION(Public, "getTotalMemoryUsed", AIScriptAPI_Debug::GetTotalMemoryUsed, "nBytes", "", "", false) \
    FUNCTION(Public, "getGraphicMemoryUsed", AIScriptAPI_Debug::GetGraphicMemoryUsed, "nBytes", "", "", false) \
    FUNCTION(Public, "getLastFrameTotalDrawCalls", AIScriptAPI_Debug::GetLastFrameTotalDrawCalls, "nCount", "", "", false) \
    FUNCTION(Public, "getLastFrameTotalTriangles", AIScriptAPI_Debug::GetLastFrameTotalTriangles, "nCount", "", "", false) \
    FUNCTION(Public, "getLastFrameTotalVertices", AIScriptAPI_Debug::GetLastFrameTotalVertices, "nCount", "", "", false) \
    FUNCTION(Public, "getLastFrameTotalCompiledShaders", AIScriptAPI_Debug::GetLastFrameTotalCompiledShaders, "nCount", "", "", false) \
    FUNCTION(Public, "getLastFrameTotalLinkedShaders", AIScriptAPI_Debug::GetLastFrameTotalLinkedShaders, "nCount", "", "", false) \
    FUNCTION(Public, "getLastFrameTotalShaderCompileTime", AIScriptAPI_Debug::GetLastFrameTotalShaderCompileTime, "nTime", "", "", false) \
    FUNCTION(Public, "getLastFrameTotalShaderLinkTime", AIScriptAPI_Debug::GetLastFrameTotalShaderLinkTime, "nTime", "", "", false) \
    FUNCTION(Public, "getFailedToCompileShaderList", AIScriptAPI_Debug::GetFailedToCompileShaderList, "sList", "", "", false) \
    FUNCTION(Public, "getCompiledShaderList", AIScriptAPI_Debug::GetCompiledShaderList, "sList", "", "", false) \
    FUNCTION(Public, "getEstimatedShaderVariations", AIScriptAPI_Debug::GetEstimatedShaderVariations, "sList", "sList", "", false) \
    FUNCTION(Public, "compileShaderList", AIScriptAPI_Debug::CompileShaderList, "", "sList", "", false) \
    FUNCTION(Public, "dumpLoadedResources", AIScriptAPI_Debug::DumpLoadedResources, "", "", "", false) \
    FUNCTION(Public, "dumpLoadedModels", AIScriptAPI_Debug::DumpLoadedModels, "", "", "", false) \
    FUNCTION(Hidden, "destroyAllShaders", AIScriptAPI_Debug::DestroyAllShaders, "", "", "", true) \
    FUNCTION(Hidden, "setDisplayFilter", AIScriptAPI_Debug::SetDisplayFilter, "", "kFilter, bEnable", "", true) \
    CONSTANT(Hidden, "kDisplayFilterOcclusionVolumes", 1, 1.0f, nullptr, true)

// The dynamics package: rigid bodies, their settings, forces, velocities, contacts and joints.
// Departures from the native mirror: getAngularSpeedLimit and getLinearSpeedLimit have no native
// (their identifiers carry no function); the deprecated rows have none either.
#define CORVANE_SCRIPT_PACKAGE_DYNAMICS(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getBodyType", AIScriptAPI_Dynamics::GetBodyType, "kType", "hObject", "", false) \
    FUNCTION(Public, "createSphereBody", AIScriptAPI_Dynamics::CreateSphereBody, "bOK", "hObject, nRadius", "", false) \
    FUNCTION(Public, "createBoxBody", AIScriptAPI_Dynamics::CreateBoxBody, "bOK", "hObject, nSx, nSy, nSz", "", false) \
    FUNCTION(Public, "createCapsuleBody", AIScriptAPI_Dynamics::CreateCapsuleBody, "bOK", "hObject, nRadius, nLength, kAxis", "", false) \
    FUNCTION(Public, "createCompositeBody", AIScriptAPI_Dynamics::CreateCompositeBody, "bOK", "hObject", "", false) \
    FUNCTION(Public, "addCompositeBodySphereGeometry", AIScriptAPI_Dynamics::AddCompositeBodySphereGeometry, "bOK", "hObject, nRadius, nOx, nOy, nOz", "", false) \
    FUNCTION(Public, "addCompositeBodyBoxGeometry", AIScriptAPI_Dynamics::AddCompositeBodyBoxGeometry, "bOK", "hObject, nSx, nSy, nSz, nOx, nOy, nOz", "", false) \
    FUNCTION(Public, "addCompositeBodyCapsuleGeometry", AIScriptAPI_Dynamics::AddCompositeBodyCapsuleGeometry, "bOK", "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "", false) \
    FUNCTION(Public, "finalizeCompositeBody", AIScriptAPI_Dynamics::FinalizeCompositeBody, "bOK", "hObject", "", false) \
    FUNCTION(Public, "destroyBody", AIScriptAPI_Dynamics::DestroyBody, "", "hObject", "", false) \
    FUNCTION(Public, "setOffset", AIScriptAPI_Dynamics::SetOffset, "", "hObject, x, y, z", "", false) \
    FUNCTION(Public, "getOffset", AIScriptAPI_Dynamics::GetOffset, "x, y, z", "hObject", "", false) \
    FUNCTION(Public, "setMass", AIScriptAPI_Dynamics::SetMass, "", "hObject, nMass", "", false) \
    FUNCTION(Public, "getMass", AIScriptAPI_Dynamics::GetMass, "nMass", "hObject", "", false) \
    FUNCTION(Public, "setKinematic", AIScriptAPI_Dynamics::SetKinematic, "", "hObject, bKinematic", "", false) \
    FUNCTION(Public, "isKinematic", AIScriptAPI_Dynamics::IsKinematic, "bKinematic", "hObject", "", false) \
    FUNCTION(Public, "setFriction", AIScriptAPI_Dynamics::SetFriction, "", "hObject, nCoef", "", false) \
    FUNCTION(Public, "getFriction", AIScriptAPI_Dynamics::GetFriction, "nFriction", "hObject", "", false) \
    FUNCTION(Public, "setBounce", AIScriptAPI_Dynamics::SetBounce, "", "hObject, nCoef", "", false) \
    FUNCTION(Public, "getBounce", AIScriptAPI_Dynamics::GetBounce, "nBounce", "hObject", "", false) \
    FUNCTION(Public, "setBounceThreshold", AIScriptAPI_Dynamics::SetBounceThreshold, "", "hObject, nThreshold", "", false) \
    FUNCTION(Public, "getBounceThreshold", AIScriptAPI_Dynamics::GetBounceThreshold, "nThreshold", "hObject", "", false) \
    FUNCTION(Public, "setLinearDamping", AIScriptAPI_Dynamics::SetLinearDamping, "", "hObject, nCoef", "", false) \
    FUNCTION(Public, "setLinearDampingEx", AIScriptAPI_Dynamics::SetLinearDampingEx, "", "hObject, x, y, z", "", false) \
    FUNCTION(Public, "getLinearDamping", AIScriptAPI_Dynamics::GetLinearDamping, "x, y, z", "hObject", "", false) \
    FUNCTION(Public, "setAngularDamping", AIScriptAPI_Dynamics::SetAngularDamping, "", "hObject, nCoef", "", false) \
    FUNCTION(Public, "setAngularDampingEx", AIScriptAPI_Dynamics::SetAngularDampingEx, "", "hObject, x, y, z", "", false) \
    FUNCTION(Public, "getAngularDamping", AIScriptAPI_Dynamics::GetAngularDamping, "x, y, z", "hObject", "", false) \
    FUNCTION(Public, "addForce", AIScriptAPI_Dynamics::AddForce, "", "hObject, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "addTorque", AIScriptAPI_Dynamics::AddTorque, "", "hObject, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "addLinearImpulse", AIScriptAPI_Dynamics::AddLinearImpulse, "", "hObject, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "addAngularImpulse", AIScriptAPI_Dynamics::AddAngularImpulse, "", "hObject, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "getAngularVelocity", AIScriptAPI_Dynamics::GetAngularVelocity, "vx, vy, vz", "hObject, kSpace", "", false) \
    FUNCTION(Public, "setAngularVelocity", AIScriptAPI_Dynamics::SetAngularVelocity, "", "hObject, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setAngularSpeedLimit", AIScriptAPI_Dynamics::SetAngularSpeedLimit, "", "hObject, nLimit", "", false) \
    FUNCTION(Public, "getAngularSpeedLimit", AIScriptAPI_Dynamics::GetAngularSpeedLimit, "nLimit", "hObject", "", false) \
    FUNCTION(Public, "getLinearVelocity", AIScriptAPI_Dynamics::GetLinearVelocity, "vx, vy, vz", "hObject, kSpace", "", false) \
    FUNCTION(Public, "setLinearVelocity", AIScriptAPI_Dynamics::SetLinearVelocity, "", "hObject, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "getLinearSpeed", AIScriptAPI_Dynamics::GetLinearSpeed, "nSpeed", "hObject", "", false) \
    FUNCTION(Public, "setLinearSpeedLimit", AIScriptAPI_Dynamics::SetLinearSpeedLimit, "", "hObject, nLimit", "", false) \
    FUNCTION(Public, "getLinearSpeedLimit", AIScriptAPI_Dynamics::GetLinearSpeedLimit, "nLimit", "hObject", "", false) \
    FUNCTION(Public, "setGuardBox", AIScriptAPI_Dynamics::SetGuardBox, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", false) \
    FUNCTION(Public, "enableDynamics", AIScriptAPI_Dynamics::EnableDynamics, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "enableCollisions", AIScriptAPI_Dynamics::EnableCollisions, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "enableRotations", AIScriptAPI_Dynamics::EnableRotations, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "enableGuardBox", AIScriptAPI_Dynamics::EnableGuardBox, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "enableGravity", AIScriptAPI_Dynamics::EnableGravity, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "enableAutoIdle", AIScriptAPI_Dynamics::EnableAutoIdle, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "setCollisionCategoryBit", AIScriptAPI_Dynamics::SetCollisionCategoryBit, "", "hObject, nBit, bValue", "", false) \
    FUNCTION(Public, "getCollisionCategoryBit", AIScriptAPI_Dynamics::GetCollisionCategoryBit, "bValue", "hObject, nBit", "", false) \
    FUNCTION(Public, "setCollisionMaskBit", AIScriptAPI_Dynamics::SetCollisionMaskBit, "", "hObject, nBit, bValue", "", false) \
    FUNCTION(Public, "getCollisionMaskBit", AIScriptAPI_Dynamics::GetCollisionMaskBit, "bValue", "hObject, nBit", "", false) \
    FUNCTION(Public, "setAutoIdleLinearThreshold", AIScriptAPI_Dynamics::SetAutoIdleLinearThreshold, "", "hObject, nThreshold", "", false) \
    FUNCTION(Public, "setAutoIdleAngularThreshold", AIScriptAPI_Dynamics::SetAutoIdleAngularThreshold, "", "hObject, nThreshold", "", false) \
    FUNCTION(Public, "setAutoIdleTime", AIScriptAPI_Dynamics::SetAutoIdleTime, "", "hObject, nTime", "", false) \
    FUNCTION(Public, "setIdle", AIScriptAPI_Dynamics::SetIdle, "", "hObject, bIdle", "", false) \
    FUNCTION(Public, "isIdle", AIScriptAPI_Dynamics::IsIdle, "bIdle", "hObject", "", false) \
    FUNCTION(Public, "getLastCollisionTime", AIScriptAPI_Dynamics::GetLastCollisionTime, "nTime", "hObject", "", false) \
    FUNCTION(Public, "getLastCollisionContactCount", AIScriptAPI_Dynamics::GetLastCollisionContactCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getLastCollisionContactPositionAt", AIScriptAPI_Dynamics::GetLastCollisionContactPositionAt, "x, y, z", "hObject, nContact", "", false) \
    FUNCTION(Public, "getLastCollisionContactNormalAt", AIScriptAPI_Dynamics::GetLastCollisionContactNormalAt, "x, y, z", "hObject, nContact", "", false) \
    FUNCTION(Public, "getLastCollisionContactObjectAt", AIScriptAPI_Dynamics::GetLastCollisionContactObjectAt, "hObject", "hObject, nContact", "", false) \
    FUNCTION(Public, "createBallJoint", AIScriptAPI_Dynamics::CreateBallJoint, "bOK", "hObject, hOtherObject, sJointName", "", false) \
    FUNCTION(Public, "createSliderJoint", AIScriptAPI_Dynamics::CreateSliderJoint, "bOK", "hObject, hOtherObject, sJointName", "", false) \
    FUNCTION(Public, "createHingeJoint", AIScriptAPI_Dynamics::CreateHingeJoint, "bOK", "hObject, hOtherObject, sJointName", "", false) \
    FUNCTION(Public, "createHinge2Joint", AIScriptAPI_Dynamics::CreateHinge2Joint, "bOK", "hObject, hOtherObject, sJointName", "", false) \
    FUNCTION(Public, "createUniversalJoint", AIScriptAPI_Dynamics::CreateUniversalJoint, "bOK", "hObject, hOtherObject, sJointName", "", false) \
    FUNCTION(Public, "destroyJoint", AIScriptAPI_Dynamics::DestroyJoint, "", "hObject, sJointName", "", false) \
    FUNCTION(Public, "setBallJointAnchor", AIScriptAPI_Dynamics::SetBallJointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setSliderJointAxis", AIScriptAPI_Dynamics::SetSliderJointAxis, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitMin", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitMin, "", "hObject, sJointName, nDistance", "", false) \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitMax", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitMax, "", "hObject, sJointName, nDistance", "", false) \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitERP", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitERP, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitCFM", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitCFM, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setSliderJointAxisExtensionLimitBounce", AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitBounce, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setHingeJointAnchor", AIScriptAPI_Dynamics::SetHingeJointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setHingeJointAxis", AIScriptAPI_Dynamics::SetHingeJointAxis, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setHingeJointAxisAngleLimitMin", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitMin, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setHingeJointAxisAngleLimitMax", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitMax, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setHingeJointAxisAngleLimitERP", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitERP, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setHingeJointAxisAngleLimitCFM", AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitCFM, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setHinge2JointAnchor", AIScriptAPI_Dynamics::SetHinge2JointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setHinge2JointAxis1", AIScriptAPI_Dynamics::SetHinge2JointAxis1, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setHinge2JointAxis2", AIScriptAPI_Dynamics::SetHinge2JointAxis2, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitMin", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMin, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitMax", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMax, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitERP", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitERP, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setHinge2JointAxis1AngleLimitCFM", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitCFM, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setHinge2JointAxis2MotorSpeedLimit", AIScriptAPI_Dynamics::SetHinge2JointAxis2MotorSpeedLimit, "", "hObject, sJointName, nSpeed", "", false) \
    FUNCTION(Public, "setHinge2JointAxis2MotorAcceleration", AIScriptAPI_Dynamics::SetHinge2JointAxis2MotorAcceleration, "", "hObject, sJointName, nPower", "", false) \
    FUNCTION(Public, "setHinge2JointAxis1SuspensionERP", AIScriptAPI_Dynamics::SetHinge2JointAxis1SuspensionERP, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setHinge2JointAxis1SuspensionCFM", AIScriptAPI_Dynamics::SetHinge2JointAxis1SuspensionCFM, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setUniversalJointAnchor", AIScriptAPI_Dynamics::SetUniversalJointAnchor, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setUniversalJointAxis1", AIScriptAPI_Dynamics::SetUniversalJointAxis1, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setUniversalJointAxis2", AIScriptAPI_Dynamics::SetUniversalJointAxis2, "", "hObject, sJointName, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitMin", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitMin, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitMax", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitMax, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitERP", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitERP, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setUniversalJointAxis1AngleLimitCFM", AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitCFM, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitMin", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitMin, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitMax", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitMax, "", "hObject, sJointName, nAngle", "", false) \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitERP", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitERP, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Public, "setUniversalJointAxis2AngleLimitCFM", AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitCFM, "", "hObject, sJointName, nValue", "", false) \
    FUNCTION(Deprecated, "setCenterOfGravityOffset", AIScriptAPI_Dynamics::SetCenterOfGravityOffset, "", "hObject, x, y, z", "", true) \
    FUNCTION(Deprecated, "getCenterOfGravityOffset", AIScriptAPI_Dynamics::GetCenterOfGravityOffset, "x, y, z", "hObject", "", true) \
    FUNCTION(Deprecated, "addPonctualForce", AIScriptAPI_Dynamics::AddLinearImpulse, "", "", "", true) \
    FUNCTION(Deprecated, "addConstantForce", AIScriptAPI_Dynamics::AddForce, "", "", "", true) \
    FUNCTION(Deprecated, "addPonctualTorque", AIScriptAPI_Dynamics::AddAngularImpulse, "", "", "", true) \
    FUNCTION(Deprecated, "addConstantTorque", AIScriptAPI_Dynamics::AddTorque, "", "", "", true) \
    FUNCTION(Deprecated, "setSoftness", AIScriptAPI_Dynamics::SetSoftness, "", "hObject, nCoef", "", true) \
    FUNCTION(Deprecated, "getSoftness", AIScriptAPI_Dynamics::GetSoftness, "nSoftness", "hObject", "", true) \
    FUNCTION(Deprecated, "setHinge2JointAxis1AngleMin", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMin, "", "hObject, sJointName, nAngle", "", true) \
    FUNCTION(Deprecated, "setHinge2JointAxis1AngleMax", AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMax, "", "hObject, sJointName, nAngle", "", true) \
    CONSTANT(Public, "kTypeSphere", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kTypeBox", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kTypeCapsule", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kAxisX", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kAxisY", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kAxisZ", 1, 2.0f, nullptr, false)

// The group package: the children of a group object. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_GROUP(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getSubObjectCount", AIScriptAPI_Group::GetSubObjectCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getSubObjectAt", AIScriptAPI_Group::GetSubObjectAt, "hObject", "hObject, nIndex", "", false)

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
    FUNCTION(Public, "setLabelText", AIScriptAPI_HUDTexts::SetText, "", "hComponent, sText", "", false) \
    FUNCTION(Public, "getLabelText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nTextHeight", "", false) \
    FUNCTION(Public, "getLabelTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getLabelTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getLabelTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false) \
    FUNCTION(Public, "getLabelTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false) \
    FUNCTION(Public, "getLabelTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false) \
    FUNCTION(Public, "getLabelTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false) \
    FUNCTION(Public, "getLabelTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false) \
    FUNCTION(Public, "setLabelTextDisplayRange", AIScriptAPI_HUDTexts::SetTextDisplayRange, "", "hComponent, nRangeMin, nRangeMax", "", false) \
    FUNCTION(Public, "getLabelTextDisplayRange", AIScriptAPI_HUDTexts::GetTextDisplayRange, "nRangeMin, nRangeMax", "hComponent", "", false) \
    FUNCTION(Public, "setLabelFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false) \
    FUNCTION(Public, "getLabelFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false) \
    FUNCTION(Public, "enableLabelTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "isLabelTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false) \
    FUNCTION(Public, "getLabelTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "setEditText", AIScriptAPI_HUDTexts::SetEditText, "", "hComponent, sText", "", false) \
    FUNCTION(Public, "getEditText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nHeight", "", false) \
    FUNCTION(Public, "getEditTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getEditTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getEditTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false) \
    FUNCTION(Public, "getEditTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false) \
    FUNCTION(Public, "getEditTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false) \
    FUNCTION(Public, "getEditTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false) \
    FUNCTION(Public, "getEditTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextDisplayRange", AIScriptAPI_HUDTexts::SetTextDisplayRange, "", "hComponent, nRangeMin, nRangeMax", "", false) \
    FUNCTION(Public, "getEditTextDisplayRange", AIScriptAPI_HUDTexts::GetTextDisplayRange, "nRangeMin, nRangeMax", "hComponent", "", false) \
    FUNCTION(Public, "setEditFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false) \
    FUNCTION(Public, "getEditFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false) \
    FUNCTION(Public, "enableEditTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "isEditTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false) \
    FUNCTION(Public, "getEditTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "setEditTextMaxLength", AIScriptAPI_HUDTexts::SetEditTextMaxLength, "", "hComponent, nLength", "", false) \
    FUNCTION(Public, "getEditTextMaxLength", AIScriptAPI_HUDTexts::GetEditTextMaxLength, "nLength", "hComponent", "", false) \
    FUNCTION(Public, "setEditOnChangedAction", AIScriptAPI_HUDTexts::SetButtonOnClickedAction, "", "hComponent, hAction", "", false) \
    FUNCTION(Public, "setEditSecure", AIScriptAPI_HUDTexts::SetEditSecure, "", "hComponent, bSecure", "", false) \
    FUNCTION(Public, "isEditSecure", AIScriptAPI_HUDTexts::GetCheckState, "bSecure", "hComponent", "", false) \
    FUNCTION(Public, "setEditCursorPosition", AIScriptAPI_HUDTexts::SetEditCursorPosition, "", "hComponent, nPosition", "", false) \
    FUNCTION(Public, "getEditCursorPosition", AIScriptAPI_HUDTexts::GetEditCursorPosition, "nPosition", "hComponent", "", false) \
    FUNCTION(Public, "getEditTextBeforeCursor", AIScriptAPI_HUDTexts::GetEditTextBeforeCursor, "sText", "hComponent", "", false) \
    FUNCTION(Public, "getEditTextAfterCursor", AIScriptAPI_HUDTexts::GetEditTextAfterCursor, "sText", "hComponent", "", false) \
    FUNCTION(Public, "setCheckText", AIScriptAPI_HUDTexts::SetText, "", "hComponent, sText", "", false) \
    FUNCTION(Public, "getCheckText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false) \
    FUNCTION(Public, "setCheckTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nTextHeight", "", false) \
    FUNCTION(Public, "getCheckTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false) \
    FUNCTION(Public, "setCheckTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getCheckTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setCheckTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getCheckTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setCheckTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false) \
    FUNCTION(Public, "getCheckTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false) \
    FUNCTION(Public, "setCheckTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false) \
    FUNCTION(Public, "getCheckTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false) \
    FUNCTION(Public, "setCheckTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false) \
    FUNCTION(Public, "getCheckTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false) \
    FUNCTION(Public, "setCheckTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false) \
    FUNCTION(Public, "getCheckTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false) \
    FUNCTION(Public, "setCheckFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false) \
    FUNCTION(Public, "getCheckFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false) \
    FUNCTION(Public, "enableCheckTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "isCheckTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false) \
    FUNCTION(Public, "getCheckTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "setCheckIcons", AIScriptAPI_HUDTexts::SetCheckIcons, "bOK", "hComponent, sCheckedIconName, sUncheckedIconName", "", false) \
    FUNCTION(Public, "setCheckOnCheckedAction", AIScriptAPI_HUDTexts::SetButtonOnClickAction, "", "hComponent, hAction", "", false) \
    FUNCTION(Public, "setCheckOnUncheckedAction", AIScriptAPI_HUDTexts::SetButtonOnClickedAction, "", "hComponent, hAction", "", false) \
    FUNCTION(Public, "getCheckState", AIScriptAPI_HUDTexts::GetCheckState, "bChecked", "hComponent", "", false) \
    FUNCTION(Public, "setCheckState", AIScriptAPI_HUDTexts::SetCheckState, "", "hComponent, bChecked", "", false) \
    FUNCTION(Public, "setButtonText", AIScriptAPI_HUDTexts::SetText, "", "hComponent, sText", "", false) \
    FUNCTION(Public, "getButtonText", AIScriptAPI_HUDTexts::GetText, "sText", "hComponent", "", false) \
    FUNCTION(Public, "setButtonTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nTextHeight", "", false) \
    FUNCTION(Public, "getButtonTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nTextHeight", "hComponent", "", false) \
    FUNCTION(Public, "setButtonTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getButtonTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setButtonTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getButtonTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setButtonTextAlignment", AIScriptAPI_HUDTexts::SetTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", false) \
    FUNCTION(Public, "getButtonTextAlignment", AIScriptAPI_HUDTexts::GetTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", false) \
    FUNCTION(Public, "setButtonTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false) \
    FUNCTION(Public, "getButtonTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false) \
    FUNCTION(Public, "setButtonTextEncoding", AIScriptAPI_HUDTexts::SetTextEncoding, "", "hComponent, kEncoding", "", false) \
    FUNCTION(Public, "getButtonTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false) \
    FUNCTION(Public, "setButtonTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false) \
    FUNCTION(Public, "getButtonTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false) \
    FUNCTION(Public, "setButtonFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFontName", "", false) \
    FUNCTION(Public, "getButtonFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFontName", "hComponent", "", false) \
    FUNCTION(Public, "enableButtonTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "isButtonTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false) \
    FUNCTION(Public, "getButtonTextTotalLineCount", AIScriptAPI_HUDTexts::GetTextTotalLineCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "setButtonOnClickAction", AIScriptAPI_HUDTexts::SetButtonOnClickAction, "", "hComponent, hAction", "", false) \
    FUNCTION(Public, "setButtonOnClickedAction", AIScriptAPI_HUDTexts::SetButtonOnClickedAction, "", "hComponent, hAction", "", false) \
    FUNCTION(Public, "getButtonOnClickAction", AIScriptAPI_HUDTexts::GetButtonOnClickAction, "hAction", "hComponent", "", false) \
    FUNCTION(Public, "getButtonOnClickedAction", AIScriptAPI_HUDTexts::GetButtonOnClickedAction, "hAction", "hComponent", "", false) \
    FUNCTION(Public, "setMovieClip", AIScriptAPI_HUDMedia::SetMovieClip, "bOK", "hComponent, sMovieName", "", false) \
    FUNCTION(Public, "setMovieExternalClip", AIScriptAPI_HUDMedia::SetMovieExternalClip, "bOK", "hComponent, sMoviePath", "", false) \
    FUNCTION(Public, "getMovieBufferingProgress", AIScriptAPI_HUDMedia::GetMovieBufferingProgress, "nProgress", "hComponent", "", false) \
    FUNCTION(Public, "setMoviePlaybackProgress", AIScriptAPI_HUDMedia::SetMoviePlaybackProgress, "", "hComponent, nProgress", "", false) \
    FUNCTION(Public, "getMoviePlaybackProgress", AIScriptAPI_HUDMedia::GetMoviePlaybackProgress, "nProgress", "hComponent", "", false) \
    FUNCTION(Public, "getMoviePlaybackCursor", AIScriptAPI_HUDMedia::GetMoviePlaybackCursor, "nCursor", "hComponent", "", false) \
    FUNCTION(Public, "setMovieTransparentColor", AIScriptAPI_HUDMedia::SetMovieTransparentColor, "", "hComponent, nRed, nGreen, nBlue, nTolerance", "", false) \
    FUNCTION(Public, "playMovie", AIScriptAPI_HUDMedia::PlayMovie, "", "hComponent", "", false) \
    FUNCTION(Public, "pauseMovie", AIScriptAPI_HUDMedia::PauseMovie, "", "hComponent", "", false) \
    FUNCTION(Public, "stopMovie", AIScriptAPI_HUDMedia::StopMovie, "", "hComponent", "", false) \
    FUNCTION(Public, "setRenderMap", AIScriptAPI_HUDMedia::SetRenderMap, "bOK", "hComponent, sRenderMap", "", false) \
    FUNCTION(Public, "getRenderMapName", AIScriptAPI_HUDMedia::GetRenderMapName, "sRenderMap", "hComponent", "", false) \
    FUNCTION(Public, "setPixelMap", AIScriptAPI_HUDMedia::SetPixelMap, "bOK", "hComponent, sPixelMap|hPixelMap", "", false) \
    FUNCTION(Public, "getPixelMapName", AIScriptAPI_HUDMedia::GetPixelMapName, "sPixelMap", "hComponent", "", false) \
    FUNCTION(Public, "getPixelMap", AIScriptAPI_HUDMedia::GetPixelMap, "hPixelMap", "hComponent", "", false) \
    FUNCTION(Public, "setPixelMapUVOffset", AIScriptAPI_HUDMedia::SetPixelMapUVOffset, "", "hComponent, nOffsetU, nOffsetV", "", false) \
    FUNCTION(Public, "getPixelMapUVOffset", AIScriptAPI_HUDMedia::GetPixelMapUVOffset, "nOffsetU, nOffsetV", "hComponent", "", false) \
    FUNCTION(Public, "setPixelMapUVScale", AIScriptAPI_HUDMedia::SetPixelMapUVScale, "", "hComponent, nScaleU, nScaleV", "", false) \
    FUNCTION(Public, "getPixelMapUVScale", AIScriptAPI_HUDMedia::GetPixelMapUVScale, "nScaleU, nScaleV", "hComponent", "", false) \
    FUNCTION(Public, "setProgressValue", AIScriptAPI_HUDMedia::SetProgressValue, "", "hComponent, nValue", "", false) \
    FUNCTION(Public, "getProgressValue", AIScriptAPI_HUDMedia::GetProgressValue, "nValue", "hComponent", "", false) \
    FUNCTION(Public, "setProgressType", AIScriptAPI_HUDMedia::SetProgressType, "", "hComponent, kType", "", false) \
    FUNCTION(Public, "getProgressType", AIScriptAPI_HUDMedia::GetProgressType, "kType", "hComponent", "", false) \
    FUNCTION(Public, "getListItemCount", AIScriptAPI_HUDLists::GetListItemCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "addListItem", AIScriptAPI_HUDLists::AddListItem, "nIndex", "hComponent, sText", "", false) \
    FUNCTION(Public, "removeListItemAt", AIScriptAPI_HUDLists::RemoveListItemAt, "", "hComponent, nItem", "", false) \
    FUNCTION(Public, "removeListAllItems", AIScriptAPI_HUDLists::RemoveListAllItems, "", "hComponent", "", false) \
    FUNCTION(Public, "selectListItemAt", AIScriptAPI_HUDLists::SelectListItemAt, "", "hComponent, nItem, bSelect", "", false) \
    FUNCTION(Public, "selectListAllItems", AIScriptAPI_HUDLists::SelectListAllItems, "", "hComponent, bSelect", "", false) \
    FUNCTION(Public, "enableListItemSelectionAt", AIScriptAPI_HUDLists::EnableListItemSelectionAt, "", "hComponent, nItem, bEnable", "", false) \
    FUNCTION(Public, "getListItemTextAt", AIScriptAPI_HUDLists::GetListItemTextAt, "sText", "hComponent, nItem, nColumn", "", false) \
    FUNCTION(Public, "setListItemTextAt", AIScriptAPI_HUDLists::SetListItemTextAt, "", "hComponent, nItem, nColumn, sText", "", false) \
    FUNCTION(Public, "getListItemIconAt", AIScriptAPI_HUDLists::GetListItemIconAt, "sIcon", "hComponent, nItem, nColumn", "", false) \
    FUNCTION(Public, "setListItemIconAt", AIScriptAPI_HUDLists::SetListItemIconAt, "bOK", "hComponent, nItem, nColumn, sIcon", "", false) \
    FUNCTION(Public, "setListItemChildAt", AIScriptAPI_HUDLists::SetListItemChildAt, "bOK", "hComponent, nItem, nColumn, hChild", "", false) \
    FUNCTION(Public, "getListColumnCount", AIScriptAPI_HUDLists::GetListColumnCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "addListColumn", AIScriptAPI_HUDLists::AddListColumn, "nIndex", "hComponent", "", false) \
    FUNCTION(Public, "setListColumnTextAlignmentAt", AIScriptAPI_HUDLists::SetListColumnTextAlignmentAt, "", "hComponent, nColumn, kHAlignment, kVAlignment", "", false) \
    FUNCTION(Public, "setListColumnWidthAt", AIScriptAPI_HUDLists::SetListColumnWidthAt, "", "hComponent, nColumn, nWidth", "", false) \
    FUNCTION(Public, "getListColumnWidthAt", AIScriptAPI_HUDLists::GetListColumnWidthAt, "nWidth", "hComponent, nColumn", "", false) \
    FUNCTION(Public, "enableListSelection", AIScriptAPI_HUDLists::EnableListSelection, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "enableListSingleSelection", AIScriptAPI_HUDLists::EnableListSingleSelection, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "enableListSingleSelectionToggling", AIScriptAPI_HUDLists::EnableListSingleSelectionToggling, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "getListSelectedItemCount", AIScriptAPI_HUDLists::GetListSelectedItemCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "getListSelectedItemAt", AIScriptAPI_HUDLists::GetListSelectedItemAt, "nItem", "hComponent, nIndex", "", false) \
    FUNCTION(Public, "setListOnSelectionChangedAction", AIScriptAPI_HUDLists::SetListOnSelectionChangedAction, "", "hComponent, hAction", "", false) \
    FUNCTION(Public, "setListItemsHeight", AIScriptAPI_HUDLists::SetListItemsHeight, "", "hComponent, nHeight", "", false) \
    FUNCTION(Public, "getListItemsHeight", AIScriptAPI_HUDLists::GetListItemsHeight, "nHeight", "hComponent", "", false) \
    FUNCTION(Public, "setListItemsBackgroundImage", AIScriptAPI_HUDLists::SetListItemsBackgroundImage, "bOK", "hComponent, sImage", "", false) \
    FUNCTION(Public, "getListItemsBackgroundImageName", AIScriptAPI_HUDLists::GetListItemsBackgroundImageName, "sImage", "hComponent", "", false) \
    FUNCTION(Public, "setListItemsBackgroundColor", AIScriptAPI_HUDLists::SetListItemsBackgroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "setListItemsBackgroundColorOdd", AIScriptAPI_HUDLists::SetListItemsBackgroundColorOdd, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getListItemsBackgroundColorOdd", AIScriptAPI_HUDLists::GetListItemsBackgroundColorOdd, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false) \
    FUNCTION(Public, "setListItemsBackgroundColorEven", AIScriptAPI_HUDLists::SetListItemsBackgroundColorEven, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getListItemsBackgroundColorEven", AIScriptAPI_HUDLists::GetListItemsBackgroundColorEven, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false) \
    FUNCTION(Public, "setListItemsBackgroundImageSelected", AIScriptAPI_HUDLists::SetListItemsBackgroundImageSelected, "bOK", "hComponent, sImage", "", false) \
    FUNCTION(Public, "getListItemsBackgroundImageSelectedName", AIScriptAPI_HUDLists::GetListItemsBackgroundImageSelectedName, "sImage", "hComponent", "", false) \
    FUNCTION(Public, "setListItemsBackgroundColorSelected", AIScriptAPI_HUDLists::SetListItemsBackgroundColorSelected, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getListItemsBackgroundColorSelected", AIScriptAPI_HUDLists::GetListItemsBackgroundColorSelected, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false) \
    FUNCTION(Public, "setListItemsForegroundColorSelected", AIScriptAPI_HUDLists::SetListItemsForegroundColorSelected, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getListItemsForegroundColorSelected", AIScriptAPI_HUDLists::GetListItemsForegroundColorSelected, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false) \
    FUNCTION(Public, "setListTextLeftMargin", AIScriptAPI_HUDLists::SetListTextLeftMargin, "", "hComponent, nMargin", "", false) \
    FUNCTION(Public, "getListTextLeftMargin", AIScriptAPI_HUDLists::GetListTextLeftMargin, "nMargin", "hComponent", "", false) \
    FUNCTION(Public, "setListTextRightMargin", AIScriptAPI_HUDLists::SetListTextRightMargin, "", "hComponent, nMargin", "", false) \
    FUNCTION(Public, "getListTextRightMargin", AIScriptAPI_HUDLists::GetListTextRightMargin, "nMargin", "hComponent", "", false) \
    FUNCTION(Public, "setListTextHeight", AIScriptAPI_HUDTexts::SetTextHeight, "", "hComponent, nHeight", "", false) \
    FUNCTION(Public, "getListTextHeight", AIScriptAPI_HUDTexts::GetTextHeight, "nHeight", "hComponent", "", false) \
    FUNCTION(Public, "setListTextLetterSpacing", AIScriptAPI_HUDTexts::SetTextLetterSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getListTextLetterSpacing", AIScriptAPI_HUDTexts::GetTextLetterSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setListTextLineSpacing", AIScriptAPI_HUDTexts::SetTextLineSpacing, "", "hComponent, nSpacing", "", false) \
    FUNCTION(Public, "getListTextLineSpacing", AIScriptAPI_HUDTexts::GetTextLineSpacing, "nSpacing", "hComponent", "", false) \
    FUNCTION(Public, "setListTextFont", AIScriptAPI_HUDTexts::SetTextFont, "bOK", "hComponent, sFont", "", false) \
    FUNCTION(Public, "getListTextFontName", AIScriptAPI_HUDTexts::GetTextFontName, "sFont", "hComponent", "", false) \
    FUNCTION(Public, "setListTextCase", AIScriptAPI_HUDTexts::SetTextCase, "", "hComponent, kCase", "", false) \
    FUNCTION(Public, "getListTextCase", AIScriptAPI_HUDTexts::GetTextCase, "kCase", "hComponent", "", false) \
    FUNCTION(Public, "setListTextEncoding", AIScriptAPI_HUDTexts::SetListTextEncoding, "", "hComponent, kEncoding", "", false) \
    FUNCTION(Public, "getListTextEncoding", AIScriptAPI_HUDTexts::GetTextEncoding, "kEncoding", "hComponent", "", false) \
    FUNCTION(Public, "setListTextDirection", AIScriptAPI_HUDTexts::SetTextDirection, "", "hComponent, kDirection", "", false) \
    FUNCTION(Public, "getListTextDirection", AIScriptAPI_HUDTexts::GetTextDirection, "kDirection", "hComponent", "", false) \
    FUNCTION(Public, "enableListTextAntialiasing", AIScriptAPI_HUDTexts::EnableTextAntialiasing, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "isListTextAntialiasingEnabled", AIScriptAPI_HUDTexts::IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", false) \
    FUNCTION(Public, "enableListSmoothScrolling", AIScriptAPI_HUDLists::EnableListSmoothScrolling, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "enableListFingerScrolling", AIScriptAPI_HUDLists::EnableListFingerScrolling, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "enableListMouseWheelHandling", AIScriptAPI_HUDLists::EnableListMouseWheelHandling, "", "hComponent, bEnable", "", false) \
    FUNCTION(Public, "setListFingerScrollingInertia", AIScriptAPI_HUDLists::SetListFingerScrollingInertia, "", "hComponent, nInertia", "", false) \
    FUNCTION(Public, "getListFingerScrollingInertia", AIScriptAPI_HUDLists::GetListFingerScrollingInertia, "nInertia", "hComponent", "", false) \
    FUNCTION(Public, "setListVerticalScrollPos", AIScriptAPI_HUDLists::SetListVerticalScrollPos, "", "hComponent, nValue", "", false) \
    FUNCTION(Public, "getListVerticalScrollPos", AIScriptAPI_HUDLists::GetListVerticalScrollPos, "nValue", "hComponent", "", false) \
    FUNCTION(Public, "setListVerticalScrollBarWidth", AIScriptAPI_HUDLists::SetListVerticalScrollBarWidth, "", "hComponent, nWidth", "", false) \
    FUNCTION(Public, "setListVerticalScrollBarArrowHeight", AIScriptAPI_HUDLists::SetListVerticalScrollBarArrowHeight, "", "hComponent, nHeight", "", false) \
    FUNCTION(Public, "setListScrollBarBackgroundColor", AIScriptAPI_HUDLists::SetListScrollBarBackgroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "setListScrollBarForegroundColor", AIScriptAPI_HUDLists::SetListScrollBarForegroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "setListScrollBarArrowColor", AIScriptAPI_HUDLists::SetListScrollBarArrowColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "setListScrollBarBackgroundImages", AIScriptAPI_HUDLists::SetListScrollBarBackgroundImages, "bOK", "hComponent, sTop, sMiddle, sBottom", "", false) \
    FUNCTION(Public, "setListScrollBarForegroundImages", AIScriptAPI_HUDLists::SetListScrollBarForegroundImages, "bOK", "hComponent, sTop, sMiddle, sBottom", "", false) \
    FUNCTION(Public, "setListScrollBarArrowImages", AIScriptAPI_HUDLists::SetListScrollBarArrowImages, "bOK", "hComponent, sTop, sBottom", "", false) \
    FUNCTION(Public, "setSliderType", AIScriptAPI_HUDMedia::SetSliderType, "", "hComponent, kType", "", false) \
    FUNCTION(Public, "getSliderType", AIScriptAPI_HUDMedia::GetSliderType, "kType", "hComponent", "", false) \
    FUNCTION(Public, "setSliderRange", AIScriptAPI_HUDMedia::SetSliderRange, "", "hComponent, nRangeMin, nRangeMax", "", false) \
    FUNCTION(Public, "getSliderRange", AIScriptAPI_HUDMedia::GetSliderRange, "nRangeMin, nRangeMax", "hComponent", "", false) \
    FUNCTION(Public, "setSliderValue", AIScriptAPI_HUDMedia::SetSliderValue, "", "hComponent, nValue", "", false) \
    FUNCTION(Public, "getSliderValue", AIScriptAPI_HUDMedia::GetSliderValue, "nValue", "hComponent", "", false) \
    FUNCTION(Public, "setSliderThumbImage", AIScriptAPI_HUDMedia::SetSliderThumbImage, "bOK", "hComponent, sImageName", "", false) \
    FUNCTION(Public, "setSliderOnChangedAction", AIScriptAPI_HUDMedia::SetSliderOnChangedAction, "", "hComponent, hAction", "", false)

// The hud package (first rows: tree, common component properties, sounds, actions and timers).
// Departures from the native mirror: getComponentUser and isComponentEqualTo have no native;
// isActionRunning and isActionPaused give no result at all without a local user, natively too.
#define CORVANE_SCRIPT_PACKAGE_HUD(FUNCTION, CONSTANT) \
    FUNCTION(Public, "newTemplateInstance", AIScriptAPI_HUD::NewTemplateInstance, "bOK", "hUser, sTemplate, sPrefix", "", false) \
    FUNCTION(Public, "destroyTemplateInstance", AIScriptAPI_HUD::DestroyTemplateInstance, "", "hUser, sPrefix", "", false) \
    FUNCTION(Public, "newComponent", AIScriptAPI_HUD::NewComponent, "hComponent", "hUser, kType, sOptionalTag", "", false) \
    FUNCTION(Public, "newAction", AIScriptAPI_HUD::NewAction, "hAction", "hUser, sOptionalTag", "", false) \
    FUNCTION(Public, "newTimer", AIScriptAPI_HUD::NewTimer, "hTimer", "hUser, sOptionalTag", "", false) \
    FUNCTION(Public, "destroyComponent", AIScriptAPI_HUD::DestroyComponent, "", "hComponent", "", false) \
    FUNCTION(Public, "destroyAction", AIScriptAPI_HUD::DestroyAction, "", "hAction", "", false) \
    FUNCTION(Public, "destroyTimer", AIScriptAPI_HUD::DestroyTimer, "", "hTimer", "", false) \
    FUNCTION(Public, "getComponentCount", AIScriptAPI_HUD::GetComponentCount, "nCount", "hUser", "", false) \
    FUNCTION(Public, "getActionCount", AIScriptAPI_HUD::GetActionCount, "nCount", "hUser", "", false) \
    FUNCTION(Public, "getTimerCount", AIScriptAPI_HUD::GetTimerCount, "nCount", "hUser", "", false) \
    FUNCTION(Public, "getComponentAt", AIScriptAPI_HUD::GetComponentAt, "hComponent", "hUser, nIndex", "", false) \
    FUNCTION(Public, "getActionAt", AIScriptAPI_HUD::GetActionAt, "hAction", "hUser, nIndex", "", false) \
    FUNCTION(Public, "getTimerAt", AIScriptAPI_HUD::GetTimerAt, "hTimer", "hUser, nIndex", "", false) \
    FUNCTION(Public, "setDefaultFont", AIScriptAPI_HUD::SetDefaultFont, "bOK", "hUser, sFont", "", false) \
    FUNCTION(Public, "getDefaultFontName", AIScriptAPI_HUD::GetDefaultFontName, "sFont", "hUser", "", false) \
    FUNCTION(Public, "setDefaultTextShadowColor", AIScriptAPI_HUD::SetDefaultTextShadowColor, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getDefaultTextShadowColor", AIScriptAPI_HUD::GetDefaultTextShadowColor, "nRed, nGreen, nBlue, nAlpha", "hUser", "", false) \
    FUNCTION(Public, "getComponent", AIScriptAPI_HUD::GetComponent, "hComponent", "hUser, sTag", "", false) \
    FUNCTION(Public, "getAction", AIScriptAPI_HUD::GetAction, "hAction", "hUser, sTag", "", false) \
    FUNCTION(Public, "getTimer", AIScriptAPI_HUD::GetTimer, "hTimer", "hUser, sTag", "", false) \
    FUNCTION(Public, "setFocus", AIScriptAPI_HUD::SetFocus, "bOK", "hComponent", "", false) \
    FUNCTION(Public, "killFocus", AIScriptAPI_HUD::KillFocus, "bOK", "hUser", "", false) \
    FUNCTION(Public, "setSoundBank", AIScriptAPI_HUD::SetSoundBank, "bOK", "hUser, sSoundBank", "", false) \
    FUNCTION(Public, "getSoundBankName", AIScriptAPI_HUD::GetSoundBankName, "sSoundBank", "hUser", "", false) \
    FUNCTION(Public, "playSound", AIScriptAPI_HUD::PlaySound, "", "hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0", "", false) \
    FUNCTION(Public, "pauseSound", AIScriptAPI_HUD::PauseSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", false) \
    FUNCTION(Public, "resumeSound", AIScriptAPI_HUD::ResumeSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", false) \
    FUNCTION(Public, "stopSound", AIScriptAPI_HUD::StopSound, "", "hUser, nSoundIndex, nFadeTime = 0", "", false) \
    FUNCTION(Public, "stopAllSounds", AIScriptAPI_HUD::StopAllSounds, "", "hUser, nFadeTime = 0", "", false) \
    FUNCTION(Public, "setSoundVolume", AIScriptAPI_HUD::SetSoundVolume, "", "hUser, nSoundIndex, nVolume, nFadeTime = 0", "", false) \
    FUNCTION(Public, "getSoundPlaybackProgress", AIScriptAPI_HUD::GetSoundPlaybackProgress, "nProgress", "hUser, nSoundIndex", "", false) \
    FUNCTION(Public, "isSoundPlaying", AIScriptAPI_HUD::IsSoundPlaying, "bPlaying", "hUser, nSoundIndex", "", false) \
    FUNCTION(Public, "isSoundPaused", AIScriptAPI_HUD::IsSoundPaused, "bPaused", "hUser, nSoundIndex", "", false) \
    FUNCTION(Public, "getSoundName", AIScriptAPI_HUD::GetSoundName, "sName", "hUser, nSoundIndex", "", false) \
    FUNCTION(Public, "setCursorVisible", AIScriptAPI_HUD::SetCursorVisible, "", "hUser, bVisible", "", false) \
    FUNCTION(Public, "setCursorPosition", AIScriptAPI_HUD::SetCursorPosition, "", "hUser, nPosX, nPosY", "", false) \
    FUNCTION(Public, "getCursorPosition", AIScriptAPI_HUD::GetCursorPosition, "nPosX, nPosY", "hUser", "", false) \
    FUNCTION(Public, "forceCursorShape", AIScriptAPI_HUD::ForceCursorShape, "", "hUser, kCursorShape", "", false) \
    FUNCTION(Public, "getComponentType", AIScriptAPI_HUD::GetComponentType, "kType", "hComponent", "", false) \
    FUNCTION(Public, "getComponentUser", AIScriptAPI_HUD::GetComponentUser, "hUser", "hComponent", "", false) \
    FUNCTION(Public, "isComponentEqualTo", AIScriptAPI_HUD::IsComponentEqualTo, "bYes", "hComponent, hOtherComponent", "", false) \
    FUNCTION(Public, "setComponentZOrder", AIScriptAPI_HUD::SetComponentZOrder, "", "hComponent, nZOrder", "", false) \
    FUNCTION(Public, "getComponentZOrder", AIScriptAPI_HUD::GetComponentZOrder, "nZOrder", "hComponent", "", false) \
    FUNCTION(Public, "setComponentContainer", AIScriptAPI_HUD::SetComponentContainer, "bOK", "hComponent, hContainer", "", false) \
    FUNCTION(Public, "getComponentContainer", AIScriptAPI_HUD::GetComponentContainer, "hContainer", "hComponent", "", false) \
    FUNCTION(Public, "setComponentOrigin", AIScriptAPI_HUD::SetComponentOrigin, "", "hComponent, kOrigin", "", false) \
    FUNCTION(Public, "getComponentOrigin", AIScriptAPI_HUD::GetComponentOrigin, "kOrigin", "hComponent", "", false) \
    FUNCTION(Public, "setComponentOffscreenOutput", AIScriptAPI_HUD::SetComponentOffscreenOutput, "bOK", "hComponent, sRenderMap", "", false) \
    FUNCTION(Public, "setComponentPosition", AIScriptAPI_HUD::SetComponentPosition, "", "hComponent, nPosX, nPosY", "", false) \
    FUNCTION(Public, "getComponentPosition", AIScriptAPI_HUD::GetComponentPosition, "nPosX, nPosY", "hComponent", "", false) \
    FUNCTION(Public, "setComponentSize", AIScriptAPI_HUD::SetComponentSize, "", "hComponent, nSizeX, nSizeY", "", false) \
    FUNCTION(Public, "getComponentSize", AIScriptAPI_HUD::GetComponentSize, "nSizeX, nSizeY", "hComponent", "", false) \
    FUNCTION(Public, "setComponentRotation", AIScriptAPI_HUD::SetComponentRotation, "", "hComponent, nAngle", "", false) \
    FUNCTION(Public, "getComponentRotation", AIScriptAPI_HUD::GetComponentRotation, "nAngle", "hComponent", "", false) \
    FUNCTION(Public, "setComponentOpacity", AIScriptAPI_HUD::SetComponentOpacity, "", "hComponent, nOpacity", "", false) \
    FUNCTION(Public, "getComponentOpacity", AIScriptAPI_HUD::GetComponentOpacity, "nOpacity", "hComponent", "", false) \
    FUNCTION(Public, "setComponentVisible", AIScriptAPI_HUD::SetComponentVisible, "", "hComponent, bVisible", "", false) \
    FUNCTION(Public, "setComponentActive", AIScriptAPI_HUD::SetComponentActive, "", "hComponent, bActive", "", false) \
    FUNCTION(Public, "setComponentBackgroundImage", AIScriptAPI_HUD::SetComponentBackgroundImage, "bOK", "hComponent, sImageName", "", false) \
    FUNCTION(Public, "getComponentBackgroundImageName", AIScriptAPI_HUD::GetComponentBackgroundImageName, "sImageName", "hComponent", "", false) \
    FUNCTION(Public, "setComponentBackgroundColor", AIScriptAPI_HUD::SetComponentBackgroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getComponentBackgroundColor", AIScriptAPI_HUD::GetComponentBackgroundColor, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false) \
    FUNCTION(Public, "setComponentForegroundColor", AIScriptAPI_HUD::SetComponentForegroundColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getComponentForegroundColor", AIScriptAPI_HUD::GetComponentForegroundColor, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false) \
    FUNCTION(Public, "setComponentBorderColor", AIScriptAPI_HUD::SetComponentBorderColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", false) \
    FUNCTION(Public, "getComponentBorderColor", AIScriptAPI_HUD::GetComponentBorderColor, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", false) \
    FUNCTION(Public, "setComponentFillMode", AIScriptAPI_HUD::SetComponentFillMode, "", "hComponent, kFillMode", "", false) \
    FUNCTION(Public, "getComponentFillMode", AIScriptAPI_HUD::GetComponentFillMode, "kFillMode", "hComponent", "", false) \
    FUNCTION(Public, "setComponentBlendMode", AIScriptAPI_HUD::SetComponentBlendMode, "", "hComponent, kBlendMode", "", false) \
    FUNCTION(Public, "getComponentBlendMode", AIScriptAPI_HUD::GetComponentBlendMode, "kBlendMode", "hComponent", "", false) \
    FUNCTION(Public, "setComponentShapeType", AIScriptAPI_HUD::SetComponentShapeType, "", "hComponent, kShapeType", "", false) \
    FUNCTION(Public, "getComponentShapeType", AIScriptAPI_HUD::GetComponentShapeType, "kShapeType", "hComponent", "", false) \
    FUNCTION(Public, "setComponentShapeRoundRectangleCornerRadius", AIScriptAPI_HUD::SetComponentShapeRoundRectangleCornerRadius, "", "hComponent, nRadius", "", false) \
    FUNCTION(Public, "getComponentShapeRoundRectangleCornerRadius", AIScriptAPI_HUD::GetComponentShapeRoundRectangleCornerRadius, "nRadius", "hComponent", "", false) \
    FUNCTION(Public, "setComponentShapeEllipseMinAngle", AIScriptAPI_HUD::SetComponentShapeEllipseMinAngle, "", "hComponent, nAngle", "", false) \
    FUNCTION(Public, "getComponentShapeEllipseMinAngle", AIScriptAPI_HUD::GetComponentShapeEllipseMinAngle, "nAngle", "hComponent", "", false) \
    FUNCTION(Public, "setComponentShapeEllipseMaxAngle", AIScriptAPI_HUD::SetComponentShapeEllipseMaxAngle, "", "hComponent, nAngle", "", false) \
    FUNCTION(Public, "getComponentShapeEllipseMaxAngle", AIScriptAPI_HUD::GetComponentShapeEllipseMaxAngle, "nAngle", "hComponent", "", false) \
    FUNCTION(Public, "setComponentOpacityWaveModifier", AIScriptAPI_HUD::SetComponentOpacityWaveModifier, "", "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", "", false) \
    FUNCTION(Public, "setComponentAspectInvariant", AIScriptAPI_HUD::SetComponentAspectInvariant, "", "hComponent, bInvariant", "", false) \
    FUNCTION(Public, "isComponentAspectInvariant", AIScriptAPI_HUD::IsComponentAspectInvariant, "bInvariant", "hComponent", "", false) \
    FUNCTION(Public, "setComponentIgnoredByMouse", AIScriptAPI_HUD::SetComponentIgnoredByMouse, "", "hComponent, bIgnored", "", false) \
    FUNCTION(Public, "isComponentIgnoredByMouse", AIScriptAPI_HUD::IsComponentIgnoredByMouse, "bIgnored", "hComponent", "", false) \
    FUNCTION(Public, "setComponentAdjustedToNearestPixels", AIScriptAPI_HUD::SetComponentAdjustedToNearestPixels, "", "hComponent, bAdjusted", "", false) \
    FUNCTION(Public, "addComponentEventHandler", AIScriptAPI_HUD::AddComponentEventHandler, "", "hComponent, kEventType, hAction", "", false) \
    FUNCTION(Public, "removeComponentEventHandler", AIScriptAPI_HUD::RemoveComponentEventHandler, "", "hComponent, kEventType", "", false) \
    FUNCTION(Public, "getComponentScreenSpaceCenter", AIScriptAPI_HUD::GetComponentScreenSpaceCenter, "x, y", "hComponent", "", false) \
    FUNCTION(Public, "getComponentScreenSpaceBottomLeftCorner", AIScriptAPI_HUD::GetComponentScreenSpaceBottomLeftCorner, "x, y", "hComponent", "", false) \
    FUNCTION(Public, "getComponentScreenSpaceTopLeftCorner", AIScriptAPI_HUD::GetComponentScreenSpaceTopLeftCorner, "x, y", "hComponent", "", false) \
    FUNCTION(Public, "getComponentScreenSpaceBottomRightCorner", AIScriptAPI_HUD::GetComponentScreenSpaceBottomRightCorner, "x, y", "hComponent", "", false) \
    FUNCTION(Public, "getComponentScreenSpaceTopRightCorner", AIScriptAPI_HUD::GetComponentScreenSpaceTopRightCorner, "x, y", "hComponent", "", false) \
    FUNCTION(Public, "matchComponentScreenSpaceCenter", AIScriptAPI_HUD::MatchComponentScreenSpaceCenter, "", "hComponent, hOtherComponent", "", false) \
    FUNCTION(Public, "matchComponentScreenSpaceBottomLeftCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceBottomLeftCorner, "", "hComponent, hOtherComponent", "", false) \
    FUNCTION(Public, "matchComponentScreenSpaceTopLeftCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceTopLeftCorner, "", "hComponent, hOtherComponent", "", false) \
    FUNCTION(Public, "matchComponentScreenSpaceBottomRightCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceBottomRightCorner, "", "hComponent, hOtherComponent", "", false) \
    FUNCTION(Public, "matchComponentScreenSpaceTopRightCorner", AIScriptAPI_HUD::MatchComponentScreenSpaceTopRightCorner, "", "hComponent, hOtherComponent", "", false) \
    FUNCTION(Public, "setComponentBackgroundImageUVOffset", AIScriptAPI_HUD::SetComponentBackgroundImageUVOffset, "", "hComponent, nOffsetU, nOffsetV", "", false) \
    FUNCTION(Public, "getComponentBackgroundImageUVOffset", AIScriptAPI_HUD::GetComponentBackgroundImageUVOffset, "nOffsetU, nOffsetV", "hComponent", "", false) \
    FUNCTION(Public, "setComponentBackgroundImageUVScale", AIScriptAPI_HUD::SetComponentBackgroundImageUVScale, "", "hComponent, nScaleU, nScaleV", "", false) \
    FUNCTION(Public, "getComponentBackgroundImageUVScale", AIScriptAPI_HUD::GetComponentBackgroundImageUVScale, "nScaleU, nScaleV", "hComponent", "", false) \
    FUNCTION(Public, "setComponentBackgroundImageAddressingMode", AIScriptAPI_HUD::SetComponentBackgroundImageAddressingMode, "", "hComponent, kAddressingModeU, kAddressingModeV", "", false) \
    FUNCTION(Public, "getComponentBackgroundImageAddressingMode", AIScriptAPI_HUD::GetComponentBackgroundImageAddressingMode, "kAddressingModeU, kAddressingModeV", "hComponent", "", false) \
    FUNCTION(Public, "setComponentBackgroundImageFilteringMode", AIScriptAPI_HUD::SetComponentBackgroundImageFilteringMode, "", "hComponent, kFilteringMode", "", false) \
    FUNCTION(Public, "getComponentBackgroundImageFilteringMode", AIScriptAPI_HUD::GetComponentBackgroundImageFilteringMode, "kFilteringMode", "hComponent", "", false) \
    FUNCTION(Public, "isComponentVisible", AIScriptAPI_HUD::IsComponentVisible, "bVisible", "hComponent", "", false) \
    FUNCTION(Public, "isComponentActive", AIScriptAPI_HUD::IsComponentActive, "bActive", "hComponent", "", false) \
    FUNCTION(Public, "getComponentTag", AIScriptAPI_HUD::GetComponentTag, "sTag", "hComponent", "", false) \
    FUNCTION(Public, "getActionTag", AIScriptAPI_HUD::GetActionTag, "sTag", "hAction", "", false) \
    FUNCTION(Public, "getTimerTag", AIScriptAPI_HUD::GetTimerTag, "sTag", "hTimer", "", false) \
    FUNCTION(Public, "enableOffscreenOutput", AIScriptAPI_HUD::EnableOffscreenOutput, "bOK", "hUser, sRenderMap, bEnabled", "", false) \
    FUNCTION(Public, "getContainerChildCount", AIScriptAPI_HUD::GetContainerChildCount, "nCount", "hComponent", "", false) \
    FUNCTION(Public, "getContainerChildAt", AIScriptAPI_HUD::GetContainerChildAt, "hComponent", "hComponent, nIndex", "", false) \
    FUNCTION(Public, "setContainerClipChildren", AIScriptAPI_HUD::SetContainerClipChildren, "", "hComponent, bClip", "", false) \
    FUNCTION(Public, "getContainerClipChildren", AIScriptAPI_HUD::GetContainerClipChildren, "bClip", "hComponent", "", false) \
    FUNCTION(Public, "beginActionCommand", AIScriptAPI_HUD::BeginActionCommand, "", "hAction, kCommandType", "", false) \
    FUNCTION(Public, "pushActionCommandArgument", AIScriptAPI_HUD::PushActionCommandArgument, "", "hAction, vArgument", "", false) \
    FUNCTION(Public, "pushActionCommandRuntimeArgument", AIScriptAPI_HUD::PushActionCommandRuntimeArgument, "", "hAction, kRuntimeArgument", "", false) \
    FUNCTION(Public, "endActionCommand", AIScriptAPI_HUD::EndActionCommand, "", "hAction", "", false) \
    FUNCTION(Public, "setTimerOnTickAction", AIScriptAPI_HUD::SetTimerOnTickAction, "", "hTimer, hAction", "", false) \
    FUNCTION(Public, "setTimerTickTime", AIScriptAPI_HUD::SetTimerTickTime, "", "hTimer, nTime", "", false) \
    FUNCTION(Public, "startTimer", AIScriptAPI_HUD::StartTimer, "", "hTimer", "", false) \
    FUNCTION(Public, "stopTimer", AIScriptAPI_HUD::StopTimer, "", "hTimer", "", false) \
    FUNCTION(Public, "callAction", AIScriptAPI_HUD::CallAction, "bOK", "hUser, sActionTag, ...", "", false) \
    FUNCTION(Public, "stopAction", AIScriptAPI_HUD::StopAction, "", "hUser, sActionTag", "", false) \
    FUNCTION(Public, "pauseAction", AIScriptAPI_HUD::PauseAction, "", "hUser, sActionTag", "", false) \
    FUNCTION(Public, "resumeAction", AIScriptAPI_HUD::ResumeAction, "", "hUser, sActionTag", "", false) \
    FUNCTION(Public, "finishAction", AIScriptAPI_HUD::FinishAction, "", "hUser, sActionTag", "", false) \
    FUNCTION(Public, "isActionRunning", AIScriptAPI_HUD::IsActionRunning, "bRunning", "hUser, sActionTag", "", false) \
    FUNCTION(Public, "isActionPaused", AIScriptAPI_HUD::IsActionPaused, "bPaused", "hUser, sActionTag", "", false) \
    FUNCTION(Public, "stopAllActions", AIScriptAPI_HUD::StopAllActions, "", "hUser", "", false) \
    FUNCTION(Public, "pauseAllActions", AIScriptAPI_HUD::PauseAllActions, "", "hUser", "", false) \
    FUNCTION(Public, "resumeAllActions", AIScriptAPI_HUD::ResumeAllActions, "", "hUser", "", false) \
    FUNCTION(Public, "finishAllActions", AIScriptAPI_HUD::FinishAllActions, "", "hUser", "", false) \
    FUNCTION(Public, "getUnderCursorComponent", AIScriptAPI_HUD::GetUnderCursorComponent, "hComponent", "hUser", "", false) \
    FUNCTION(Public, "getUnderCursorListItem", AIScriptAPI_HUD::GetUnderCursorListItem, "nIndex", "hUser", "", false) \
    FUNCTION(Public, "getFocusedComponent", AIScriptAPI_HUD::GetFocusedComponent, "hComponent", "hUser", "", false) \
    FUNCTION(Public, "enterModalMode", AIScriptAPI_HUD::EnterModalMode, "bOK", "hComponent", "", false) \
    FUNCTION(Public, "leaveModalMode", AIScriptAPI_HUD::LeaveModalMode, "", "hComponent", "", false) \
    FUNCTION(Public, "getComponentAtPoint", AIScriptAPI_HUD::GetComponentAtPoint, "hComponent", "hUser, nPointX, nPointY", "", false) \
    FUNCTION(Hidden, "setInitialAction", AIScriptAPI_HUD::SetInitialAction, "", "hUser, hAction", "", true) \
    FUNCTION(Hidden, "setLabelIcon", AIScriptAPI_HUD::SetLabelIcon, "bOK", "hComponent, sIconName", "", true) \
    FUNCTION(Hidden, "setMovieOnStopAction", AIScriptAPI_HUD::SetMovieOnStopAction, "", "hComponent, hAction", "", true) \
    FUNCTION(Hidden, "getListItemChildAt", AIScriptAPI_HUD::GetListItemChildAt, "hChild", "hComponent, nItem, nColumn", "", true) \
    FUNCTION(Hidden, "setListIconsHeight", AIScriptAPI_HUD::SetListIconsHeight, "", "hComponent, nHeight", "", true) \
    FUNCTION(Hidden, "removeListColumnAt", AIScriptAPI_HUD::RemoveListColumnAt, "", "hComponent, nColumn", "", true) \
    FUNCTION(Deprecated, "checkValidity", AIScriptAPI_HUD::CheckValidity, "bOK", "hUser", "", true) \
    FUNCTION(Deprecated, "setDefaultOnClickAction", AIScriptAPI_HUD::SetDefaultOnClickAction, "", "", "Deprecated", true) \
    FUNCTION(Deprecated, "setDefaultOnClickedAction", AIScriptAPI_HUD::SetDefaultOnClickedAction, "", "", "Deprecated", true) \
    FUNCTION(Deprecated, "setDefaultOnKeyUpAction", AIScriptAPI_HUD::DoNothing, "", "", "Deprecated", true) \
    FUNCTION(Deprecated, "setDefaultOnKeyDownAction", AIScriptAPI_HUD::DoNothing, "", "", "Deprecated", true) \
    FUNCTION(Deprecated, "setDefaultHilightedBackgroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultHilightedForegroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultHilightedBorderColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultFocusedBackgroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultFocusedForegroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultFocusedBorderColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultClickedBackgroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultClickedForegroundColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setDefaultClickedBorderColor", AIScriptAPI_HUD::DoNothing, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", true) \
    FUNCTION(Deprecated, "setComponentPositionUnits", AIScriptAPI_HUD::DoNothing, "", "", "Not already available", true) \
    FUNCTION(Deprecated, "setComponentSizeUnits", AIScriptAPI_HUD::DoNothing, "", "", "Not already available", true) \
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
    CONSTANT(Deprecated, "kUnitTypePixels", 1, 1.0f, nullptr, true) \
    CORVANE_SCRIPT_PACKAGE_HUD_CONTROLS(FUNCTION, CONSTANT)

// The input package. Departures from the native mirror: bindEvent (deprecated) has none.
#define CORVANE_SCRIPT_PACKAGE_INPUT(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setJoypadVibrationsMagnitude", AIScriptAPI_Input::SetJoypadVibrationsMagnitude, "", "hUser, nJoypad, nMagnitude", "", false) \
    FUNCTION(Public, "getJoypadType", AIScriptAPI_Input::GetJoypadType, "kType", "hUser, nJoypad", "", false) \
    FUNCTION(Public, "isJoypadExtensionAttached", AIScriptAPI_Input::IsJoypadExtensionAttached, "bYes", "hUser, nJoypad", "", false) \
    FUNCTION(Public, "getJoypadBatteryLevel", AIScriptAPI_Input::GetJoypadBatteryLevel, "nLevel", "hUser, nJoypad", "", false) \
    FUNCTION(Public, "enableJoypadMotionSensors", AIScriptAPI_Input::EnableJoypadMotionSensors, "", "hUser, nJoypad, bEnable", "", false) \
    FUNCTION(Public, "enableJoypadIRMotionSensors", AIScriptAPI_Input::EnableJoypadIRMotionSensors, "", "hUser, nJoypad, bEnable", "", false) \
    FUNCTION(Public, "enableMultiTouch", AIScriptAPI_Input::EnableMultiTouch, "bOK", "hUser, bEnable", "", false) \
    FUNCTION(Public, "enableVirtualMouse", AIScriptAPI_Input::EnableVirtualMouse, "bOK", "hUser, bEnable", "", false) \
    FUNCTION(Public, "setVirtualMousePosition", AIScriptAPI_Input::SetVirtualMousePosition, "", "hUser, x, y", "", false) \
    FUNCTION(Public, "setVirtualMouseButtonDown", AIScriptAPI_Input::SetVirtualMouseButtonDown, "", "hUser, nButton, bDown", "", false) \
    FUNCTION(Public, "scanDevices", AIScriptAPI_Input::ScanDevices, "", "", "", false) \
    FUNCTION(Deprecated, "bindEvent", AIScriptAPI_Input::BindEvent, "", "hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel", "", true) \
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

// The light package: an object's light attribute. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_LIGHT(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getType", AIScriptAPI_Light::GetType, "kType", "hObject", "", false) \
    FUNCTION(Public, "isDynamic", AIScriptAPI_Light::IsDynamic, "bYes", "hObject", "", false) \
    FUNCTION(Public, "setDynamic", AIScriptAPI_Light::SetDynamic, "", "hObject, bDynamic", "", false) \
    FUNCTION(Public, "isActive", AIScriptAPI_Light::IsActive, "bYes", "hObject", "", false) \
    FUNCTION(Public, "setActive", AIScriptAPI_Light::SetActive, "", "hObject, bActive", "", false) \
    FUNCTION(Public, "setColor", AIScriptAPI_Light::SetColor, "", "hObject, nRed, nGreen, nBlue", "", false) \
    FUNCTION(Public, "getColor", AIScriptAPI_Light::GetColor, "r, g, b", "hObject", "", false) \
    FUNCTION(Public, "setClipMaskBit", AIScriptAPI_Light::SetClipMaskBit, "", "hObject, nBit, bValue", "", false) \
    FUNCTION(Public, "getClipMaskBit", AIScriptAPI_Light::GetClipMaskBit, "bValue", "hObject, nBit", "", false) \
    FUNCTION(Public, "setDynamicShadowsViewSpaceClipRectangle", AIScriptAPI_Light::SetDynamicShadowsViewSpaceClipRectangle, "", "hObject, nMinX, nMinY, nMaxX, nMaxY", "", false) \
    FUNCTION(Public, "getDynamicShadowsViewSpaceClipRectangle", AIScriptAPI_Light::GetDynamicShadowsViewSpaceClipRectangle, "nMinX, nMinY, nMaxX, nMaxY", "hObject", "", false) \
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

// The mesh package. Departures from the native mirror: the native-only setSubsetVertexPositions,
// setSubsetVertexNormals and setSubsetVertexTexCoords have no script twin.
#define CORVANE_SCRIPT_PACKAGE_MESH(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getSubsetCount", AIScriptAPI_Mesh::GetSubsetCount, "nCount", "hMesh", "", false) \
    FUNCTION(Public, "getSubsetVertexCount", AIScriptAPI_Mesh::GetSubsetVertexCount, "nCount", "hMesh, nSubset", "", false) \
    FUNCTION(Public, "getSubsetIndexCount", AIScriptAPI_Mesh::GetSubsetIndexCount, "nCount", "hMesh, nSubset, nLOD", "", false) \
    FUNCTION(Public, "getSubsetLODCount", AIScriptAPI_Mesh::GetSubsetLODCount, "nCount", "hMesh, nSubset", "", false) \
    FUNCTION(Public, "addSubset", AIScriptAPI_Mesh::AddSubset, "bOK", "hMesh", "", false) \
    FUNCTION(Public, "removeSubset", AIScriptAPI_Mesh::RemoveSubset, "", "hMesh, nSubset", "", false) \
    FUNCTION(Public, "createSubsetVertexBuffer", AIScriptAPI_Mesh::CreateSubsetVertexBuffer, "bOK", "hMesh, nSubset, nVertexCount", "", false) \
    FUNCTION(Public, "resizeSubsetVertexBuffer", AIScriptAPI_Mesh::ResizeSubsetVertexBuffer, "bOK", "hMesh, nSubset, nVertexCount", "", false) \
    FUNCTION(Public, "destroySubsetVertexBuffer", AIScriptAPI_Mesh::DestroySubsetVertexBuffer, "", "hMesh, nSubset", "", false) \
    FUNCTION(Public, "createSubsetIndexBuffer", AIScriptAPI_Mesh::CreateSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, nIndexCount, b32bpi, nLODThreshold", "", false) \
    FUNCTION(Public, "resizeSubsetIndexBuffer", AIScriptAPI_Mesh::ResizeSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, nIndexCount", "", false) \
    FUNCTION(Public, "destroySubsetIndexBuffer", AIScriptAPI_Mesh::DestroySubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", false) \
    FUNCTION(Public, "destroySubsetIndexBuffers", AIScriptAPI_Mesh::DestroySubsetIndexBuffers, "", "hMesh, nSubset, bRebuildVertexBuffer", "", false) \
    FUNCTION(Public, "lockSubsetVertexBuffer", AIScriptAPI_Mesh::LockSubsetVertexBuffer, "bOK", "hMesh, nSubset, kLockMode", "", false) \
    FUNCTION(Public, "unlockSubsetVertexBuffer", AIScriptAPI_Mesh::UnlockSubsetVertexBuffer, "", "hMesh, nSubset", "", false) \
    FUNCTION(Public, "lockSubsetIndexBuffer", AIScriptAPI_Mesh::LockSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, kLockMode", "", false) \
    FUNCTION(Public, "unlockSubsetIndexBuffer", AIScriptAPI_Mesh::UnlockSubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", false) \
    FUNCTION(Public, "setSubsetVertexBufferDynamic", AIScriptAPI_Mesh::SetSubsetVertexBufferDynamic, "", "hMesh, nSubset, bDynamic", "", false) \
    FUNCTION(Public, "isSubsetVertexBufferDynamic", AIScriptAPI_Mesh::IsSubsetVertexBufferDynamic, "bDynamic", "hMesh, nSubset", "", false) \
    FUNCTION(Public, "setSubsetIndexBufferDynamic", AIScriptAPI_Mesh::SetSubsetIndexBufferDynamic, "", "hMesh, nSubset, nLOD, bDynamic", "", false) \
    FUNCTION(Public, "isSubsetIndexBufferDynamic", AIScriptAPI_Mesh::IsSubsetIndexBufferDynamic, "bDynamic", "hMesh, nSubset, nLOD", "", false) \
    FUNCTION(Public, "setSubsetVertexPosition", AIScriptAPI_Mesh::SetSubsetVertexPosition, "", "hMesh, nSubset, nVertex, x, y, z", "", false) \
    FUNCTION(Public, "getSubsetVertexPosition", AIScriptAPI_Mesh::GetSubsetVertexPosition, "x, y, z", "hMesh, nSubset, nVertex", "", false) \
    FUNCTION(Public, "setSubsetVertexNormal", AIScriptAPI_Mesh::SetSubsetVertexNormal, "", "hMesh, nSubset, nVertex, i, j, k", "", false) \
    FUNCTION(Public, "getSubsetVertexNormal", AIScriptAPI_Mesh::GetSubsetVertexNormal, "i, j, k", "hMesh, nSubset, nVertex", "", false) \
    FUNCTION(Public, "setSubsetVertexTexCoord", AIScriptAPI_Mesh::SetSubsetVertexTexCoord, "", "hMesh, nSubset, nVertex, nSet, u, v", "", false) \
    FUNCTION(Public, "getSubsetVertexTexCoord", AIScriptAPI_Mesh::GetSubsetVertexTexCoord, "u, v", "hMesh, nSubset, nVertex, nSet", "", false) \
    FUNCTION(Public, "setSubsetIndexValue", AIScriptAPI_Mesh::SetSubsetIndexValue, "", "hMesh, nSubset, nLOD, nIndex, nValue", "", false) \
    FUNCTION(Public, "getSubsetIndexValue", AIScriptAPI_Mesh::GetSubsetIndexValue, "nValue", "hMesh, nSubset, nLOD, nIndex", "", false) \
    FUNCTION(Public, "setSubsetValidIndexCount", AIScriptAPI_Mesh::SetSubsetValidIndexCount, "", "hMesh, nSubset, nLOD, nIndexCount", "", false) \
    FUNCTION(Public, "getSubsetValidIndexCount", AIScriptAPI_Mesh::GetSubsetValidIndexCount, "nIndexCount", "hMesh, nSubset, nLOD", "", false) \
    FUNCTION(Public, "setSubsetBoundingBox", AIScriptAPI_Mesh::SetSubsetBoundingBox, "", "hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax", "", false) \
    FUNCTION(Public, "computeSubsetVertexNormals", AIScriptAPI_Mesh::ComputeSubsetVertexNormals, "", "hMesh, nSubset, nAngle", "", false) \
    FUNCTION(Public, "computeSubsetVertexTangents", AIScriptAPI_Mesh::ComputeSubsetVertexTangents, "", "hMesh, nSubset", "", false) \
    FUNCTION(Public, "updateBoundingVolumes", AIScriptAPI_Mesh::UpdateBoundingVolumes, "", "hMesh", "", false) \
    FUNCTION(Public, "morphSubsetVertexPositions", AIScriptAPI_Mesh::MorphSubsetVertexPositions, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", false) \
    FUNCTION(Public, "morphSubsetVertexPositionsAbsolute", AIScriptAPI_Mesh::MorphSubsetVertexPositionsAbsolute, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nMaxDistance", "", false) \
    FUNCTION(Public, "morphSubsetVertexNormals", AIScriptAPI_Mesh::MorphSubsetVertexNormals, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", false) \
    FUNCTION(Public, "morphSubsetVertexTangents", AIScriptAPI_Mesh::MorphSubsetVertexTangents, "", "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", false) \
    FUNCTION(Public, "sortSubsetIndexBuffersFromAxis", AIScriptAPI_Mesh::SortSubsetIndexBuffersFromAxis, "", "hMesh, nSubset, nAxisX, nAxisY, nAxisZ", "", false) \
    FUNCTION(Public, "getResourceHandle", AIScriptAPI_Mesh::GetResourceHandle, "hMesh", "sName", "", false) \
    CONSTANT(Public, "kLockModeRead", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kLockModeWrite", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kLockModeReadWrite", 1, 3.0f, nullptr, false) \
    CONSTANT(Deprecated, "kLockReadWrite", 1, 3.0f, nullptr, true)

// The microphone package. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_MICROPHONE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setRate", AIScriptAPI_Microphone::SetRate, "", "nRate", "", false) \
    FUNCTION(Public, "enable", AIScriptAPI_Microphone::Enable, "bOK", "bEnable", "", false) \
    FUNCTION(Public, "getActivityLevel", AIScriptAPI_Microphone::GetActivityLevel, "nLevel", "", "", false) \
    FUNCTION(Public, "enableSpectrumAnalyzer", AIScriptAPI_Microphone::EnableSpectrumAnalyzer, "bOK", "bEnable", "", false) \
    FUNCTION(Public, "setSpectrumWidth", AIScriptAPI_Microphone::SetSpectrumWidth, "", "nWidth", "", false) \
    FUNCTION(Public, "getSpectrumWidth", AIScriptAPI_Microphone::GetSpectrumWidth, "nWidth", "", "", false) \
    FUNCTION(Public, "getSpectrumLevels", AIScriptAPI_Microphone::GetSpectrumLevels, "bOK", "tSpectrum", "", false) \
    FUNCTION(Public, "setRecordingQuality", AIScriptAPI_Microphone::SetRecordingQuality, "", "nQuality", "", false) \
    FUNCTION(Public, "startRecordingAsMusic", AIScriptAPI_Microphone::StartRecordingAsMusic, "bOK", "sMusicName", "", false) \
    FUNCTION(Public, "stopRecording", AIScriptAPI_Microphone::StopRecording, "", "", "", false) \
    FUNCTION(Public, "startDiffusion", AIScriptAPI_Microphone::StartDiffusion, "bOK", "", "", false) \
    FUNCTION(Public, "stopDiffusion", AIScriptAPI_Microphone::StopDiffusion, "", "", "", false) \
    FUNCTION(Public, "addUserToDiffusionList", AIScriptAPI_Microphone::AddUserToDiffusionList, "bOK", "nUserID", "", false) \
    FUNCTION(Public, "removeUserFromDiffusionList", AIScriptAPI_Microphone::RemoveUserFromDiffusionList, "", "nUserID", "", false) \
    FUNCTION(Public, "isUserInDiffusionList", AIScriptAPI_Microphone::IsUserInDiffusionList, "bYes", "nUserID", "", false) \
    FUNCTION(Public, "emptyDiffusionList", AIScriptAPI_Microphone::EmptyDiffusionList, "", "", "", false) \
    FUNCTION(Public, "getDiffusionListUserCount", AIScriptAPI_Microphone::GetDiffusionListUserCount, "nCount", "", "", false) \
    FUNCTION(Public, "getDiffusionListUserIDAt", AIScriptAPI_Microphone::GetDiffusionListUserIDAt, "nUserID", "nIndex", "", false)

// The music package. Departures from the native mirror: the hidden enableSpectrumAnalyzer and
// getSpectrumLevel have none.
#define CORVANE_SCRIPT_PACKAGE_MUSIC(FUNCTION, CONSTANT) \
    FUNCTION(Public, "play", AIScriptAPI_Music::Play, "", "hScene, nMusicIndex, nFadeTime, nInitialProgress", "", false) \
    FUNCTION(Public, "pause", AIScriptAPI_Music::Pause, "", "hScene, nFadeTime", "", false) \
    FUNCTION(Public, "resume", AIScriptAPI_Music::Resume, "", "hScene, nFadeTime", "", false) \
    FUNCTION(Public, "stop", AIScriptAPI_Music::Stop, "", "hScene, nFadeTime", "", false) \
    FUNCTION(Public, "setVolume", AIScriptAPI_Music::SetVolume, "", "hScene, nVolume, nFadeTime", "", false) \
    FUNCTION(Public, "getPlaybackProgress", AIScriptAPI_Music::GetPlaybackProgress, "nValue", "hScene", "", false) \
    FUNCTION(Public, "playAdditional", AIScriptAPI_Music::PlayAdditional, "bOK", "hScene, nMusicName, nFadeTime", "", false) \
    FUNCTION(Hidden, "enableSpectrumAnalyzer", AIScriptAPI_Music::EnableSpectrumAnalyzer, "", "hScene, bEnable", "", true) \
    FUNCTION(Hidden, "getSpectrumLevel", AIScriptAPI_Music::GetSpectrumLevel, "nValue", "hScene, nFrequency", "", true)

// The navigation package: an object's navigation controller and the nodes of a scene's graph.
// Departures from the native mirror: none. Known quirk kept on both sides, as games rely on it:
// isNodeInUse answers true for a node no controller holds and false for one an object stands on.
#define CORVANE_SCRIPT_PACKAGE_NAVIGATION(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setTargetNode", AIScriptAPI_Navigation::SetTargetNode, "bOK", "hObject, hNode", "", false) \
    FUNCTION(Public, "setAcceleration", AIScriptAPI_Navigation::SetAcceleration, "", "hObject, nAccel", "", false) \
    FUNCTION(Public, "getAcceleration", AIScriptAPI_Navigation::GetAcceleration, "nAccel", "hObject", "", false) \
    FUNCTION(Public, "setSpeedLimit", AIScriptAPI_Navigation::SetSpeedLimit, "", "hObject, nLimit", "", false) \
    FUNCTION(Public, "getSpeedLimit", AIScriptAPI_Navigation::GetSpeedLimit, "nLimit", "hObject", "", false) \
    FUNCTION(Public, "setHeightOffset", AIScriptAPI_Navigation::SetHeightOffset, "", "hObject, nHeight", "", false) \
    FUNCTION(Public, "getHeightOffset", AIScriptAPI_Navigation::GetHeightOffset, "nHeight", "hObject", "", false) \
    FUNCTION(Public, "setWaitTimeout", AIScriptAPI_Navigation::SetWaitTimeout, "", "hObject, nTimeout", "", false) \
    FUNCTION(Public, "getWaitTimeout", AIScriptAPI_Navigation::GetWaitTimeout, "nTimeout", "hObject", "", false) \
    FUNCTION(Public, "getNode", AIScriptAPI_Navigation::GetNode, "hNode", "hObject", "", false) \
    FUNCTION(Public, "getTargetNode", AIScriptAPI_Navigation::GetTargetNode, "hNode", "hObject", "", false) \
    FUNCTION(Public, "getTargetNodeDistance", AIScriptAPI_Navigation::GetTargetNodeDistance, "nDistance", "hObject", "", false) \
    FUNCTION(Public, "getSpeed", AIScriptAPI_Navigation::GetSpeed, "nSpeed", "hObject", "", false) \
    FUNCTION(Public, "getVelocity", AIScriptAPI_Navigation::GetVelocity, "vx, vy, vz", "hObject", "", false) \
    FUNCTION(Public, "setRandomTargetNode", AIScriptAPI_Navigation::SetRandomTargetNode, "bOK", "hObject", "", false) \
    FUNCTION(Public, "setNearestTargetNode", AIScriptAPI_Navigation::SetNearestTargetNode, "bOK", "hObject, hOtherObject", "", false) \
    FUNCTION(Public, "setNearestNode", AIScriptAPI_Navigation::SetNearestNode, "bOK", "hObject, hOtherObject", "", false) \
    FUNCTION(Public, "setPathMaxLength", AIScriptAPI_Navigation::SetPathMaxLength, "", "hObject, nMaxLength", "", false) \
    FUNCTION(Public, "getPathMaxLength", AIScriptAPI_Navigation::GetPathMaxLength, "nMaxLength", "hObject", "", false) \
    FUNCTION(Public, "getPathNodeCount", AIScriptAPI_Navigation::GetPathNodeCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getPathNodeAt", AIScriptAPI_Navigation::GetPathNodeAt, "hNode", "hObject, nIndex", "", false) \
    FUNCTION(Public, "enableNodesInBox", AIScriptAPI_Navigation::EnableNodesInBox, "", "hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ, bEnable", "", false) \
    FUNCTION(Public, "enableNode", AIScriptAPI_Navigation::EnableNode, "", "hScene, hNode, bEnable", "", false) \
    FUNCTION(Public, "getNodeTranslation", AIScriptAPI_Navigation::GetNodeTranslation, "x, y, z", "hScene, hNode", "", false) \
    FUNCTION(Public, "isNodeOnBorder", AIScriptAPI_Navigation::IsNodeOnBorder, "bYes", "hScene, hNode", "", false) \
    FUNCTION(Public, "isNodeEnabled", AIScriptAPI_Navigation::IsNodeEnabled, "bYes", "hScene, hNode", "", false) \
    FUNCTION(Public, "isNodeInUse", AIScriptAPI_Navigation::IsNodeInUse, "bYes", "hScene, hNode", "", false)

// The network package: servers of the kernel's table and the client's network requests.
// Departures from the native mirror: none (authenticate is deprecated for scripts).
#define CORVANE_SCRIPT_PACKAGE_NETWORK(FUNCTION, CONSTANT) \
    FUNCTION(Public, "disconnect", AIScriptAPI_Network::Disconnect, "", "", "", false) \
    FUNCTION(Public, "getStatus", AIScriptAPI_Network::GetStatus, "nStatus", "", "", false) \
    FUNCTION(Public, "getServerCount", AIScriptAPI_Network::GetServerCount, "nCount", "", "", false) \
    FUNCTION(Public, "getServerNameAt", AIScriptAPI_Network::GetServerNameAt, "sName", "nIndex", "", false) \
    FUNCTION(Public, "setCurrentServer", AIScriptAPI_Network::SetCurrentServer, "", "sName", "", false) \
    FUNCTION(Public, "getCurrentServer", AIScriptAPI_Network::GetCurrentServer, "hServer", "", "", false) \
    FUNCTION(Public, "createServer", AIScriptAPI_Network::CreateServer, "", "nPort", "", false) \
    FUNCTION(Public, "searchForServers", AIScriptAPI_Network::SearchForServers, "", "nPort", "", false) \
    FUNCTION(Deprecated, "authenticate", AIScriptAPI_Network::Authenticate, "", "sURL, sLogin, sPassword", "", false) \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false) \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusAuthenticated", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusSearchFinished", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kDefaultServerPort", 1, 5354.0f, nullptr, false) \
    CONSTANT(Public, "kBluetoothServerPort", 1, 0.0f, nullptr, false)

// The object package: identity, hierarchy, visibility, transforms, AI models and events of
// scene objects. Departures from the native mirror: the hidden rotateAroundTo and the deprecated
// interpolateTranslation and interpolateRotation have no native; the natives acquirePointer,
// getHandleFromPointer and releasePointer have no script twin.
#define CORVANE_SCRIPT_PACKAGE_OBJECT(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getHashCode", AIScriptAPI_Object::GetHashCode, "sHashCode", "hObject", "", false) \
    FUNCTION(Public, "isEqualTo", AIScriptAPI_Object::IsEqualTo, "bYes", "hObject, hOtherObject", "", false) \
    FUNCTION(Public, "isKindOf", AIScriptAPI_Object::IsKindOf, "bYes", "hObject, kType", "", false) \
    FUNCTION(Public, "hasController", AIScriptAPI_Object::HasController, "bYes", "hObject, kControllerType", "", false) \
    FUNCTION(Public, "getScene", AIScriptAPI_Object::GetScene, "hScene", "hObject", "", false) \
    FUNCTION(Public, "getParent", AIScriptAPI_Object::GetParent, "hObject", "hObject", "", false) \
    FUNCTION(Public, "setParent", AIScriptAPI_Object::SetParent, "", "hObject, hParent, bKeepGlobalTransform", "", false) \
    FUNCTION(Public, "getModelName", AIScriptAPI_Object::GetModelName, "sName", "hObject", "", false) \
    FUNCTION(Public, "getChildCount", AIScriptAPI_Object::GetChildCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getChildAt", AIScriptAPI_Object::GetChildAt, "hObject", "hObject, nIndex", "", false) \
    FUNCTION(Public, "enableDistanceClipping", AIScriptAPI_Object::EnableDistanceClipping, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "setDistanceClippingThresholds", AIScriptAPI_Object::SetDistanceClippingThresholds, "", "hObject, nInDistance, nOutDistance", "", false) \
    FUNCTION(Public, "setDistanceClippingFadeTime", AIScriptAPI_Object::SetDistanceClippingFadeTime, "", "hObject, nTime", "", false) \
    FUNCTION(Public, "enableDistanceActivation", AIScriptAPI_Object::EnableDistanceActivation, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "setDistanceActivationThresholds", AIScriptAPI_Object::SetDistanceActivationThresholds, "", "hObject, nInDistance, nOutDistance", "", false) \
    FUNCTION(Public, "enableFrustumActivation", AIScriptAPI_Object::EnableFrustumActivation, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "enableZoneActivation", AIScriptAPI_Object::EnableZoneActivation, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "setCanBeReflected", AIScriptAPI_Object::SetCanBeReflected, "", "hObject, bCan", "", false) \
    FUNCTION(Public, "setCanBeRefracted", AIScriptAPI_Object::SetCanBeRefracted, "", "hObject, bCan", "", false) \
    FUNCTION(Public, "setCanBeOccluded", AIScriptAPI_Object::SetCanBeOccluded, "", "hObject, bCan", "", false) \
    FUNCTION(Public, "canBeReflected", AIScriptAPI_Object::CanBeReflected, "bCan", "hObject", "", false) \
    FUNCTION(Public, "canBeRefracted", AIScriptAPI_Object::CanBeRefracted, "bCan", "hObject", "", false) \
    FUNCTION(Public, "canBeOccluded", AIScriptAPI_Object::CanBeOccluded, "bCan", "hObject", "", false) \
    FUNCTION(Public, "sendEvent", AIScriptAPI_Object::SendEvent, "", "hObject, sAIModelName, sEventName, ...", "", false) \
    FUNCTION(Public, "sendEventImmediate", AIScriptAPI_Object::SendEventImmediate, "...", "hObject, sAIModelName, sEventName, ...", "", false) \
    FUNCTION(Public, "postEvent", AIScriptAPI_Object::PostEvent, "", "hObject, nDelay, sAIModelName, sEventName, ...", "", false) \
    FUNCTION(Public, "setTransformOption", AIScriptAPI_Object::SetTransformOption, "bOK", "hObject, kTransformOption, bEnable", "", false) \
    FUNCTION(Public, "getTransformOption", AIScriptAPI_Object::GetTransformOption, "bEnabled", "hObject, kTransformOption", "", false) \
    FUNCTION(Public, "bindTransformToParentSkeletonJoint", AIScriptAPI_Object::BindTransformToParentSkeletonJoint, "bOK", "hObject, sJointName", "", false) \
    FUNCTION(Public, "unbindTransformFromParentSkeletonJoint", AIScriptAPI_Object::UnbindTransformFromParentSkeletonJoint, "", "hObject", "", false) \
    FUNCTION(Public, "getTranslation", AIScriptAPI_Object::GetTranslation, "x, y, z", "hObject, kSpace", "", false) \
    FUNCTION(Public, "getRotation", AIScriptAPI_Object::GetRotation, "x, y, z", "hObject, kSpace", "", false) \
    FUNCTION(Public, "getRotationQuaternion", AIScriptAPI_Object::GetRotationQuaternion, "x, y, z, w", "hObject, kSpace", "", false) \
    FUNCTION(Public, "getScale", AIScriptAPI_Object::GetScale, "x, y, z", "hObject", "", false) \
    FUNCTION(Public, "getDirection", AIScriptAPI_Object::GetDirection, "x, y, z", "hObject, kSpace", "", false) \
    FUNCTION(Public, "getXAxis", AIScriptAPI_Object::GetXAxis, "x, y, z", "hObject, kSpace", "", false) \
    FUNCTION(Public, "getYAxis", AIScriptAPI_Object::GetYAxis, "x, y, z", "hObject, kSpace", "", false) \
    FUNCTION(Public, "getZAxis", AIScriptAPI_Object::GetZAxis, "x, y, z", "hObject, kSpace", "", false) \
    FUNCTION(Public, "resetTranslation", AIScriptAPI_Object::ResetTranslation, "", "hObject, kSpace", "", false) \
    FUNCTION(Public, "matchTranslation", AIScriptAPI_Object::MatchTranslation, "", "hObject, hOtherObject, kSpace", "", false) \
    FUNCTION(Public, "setTranslation", AIScriptAPI_Object::SetTranslation, "", "hObject, nTx, nTy, nTz, kSpace", "", false) \
    FUNCTION(Public, "translate", AIScriptAPI_Object::Translate, "", "hObject, nTx, nTy, nTz, kSpace", "", false) \
    FUNCTION(Public, "translateTo", AIScriptAPI_Object::TranslateTo, "", "hObject, nTx, nTy, nTz, kSpace, nFactor", "", false) \
    FUNCTION(Public, "resetRotation", AIScriptAPI_Object::ResetRotation, "", "hObject, kSpace", "", false) \
    FUNCTION(Public, "matchRotation", AIScriptAPI_Object::MatchRotation, "", "hObject, hOtherObject, kSpace", "", false) \
    FUNCTION(Public, "setRotation", AIScriptAPI_Object::SetRotation, "", "hObject, nRx, nRy, nRz, kSpace", "", false) \
    FUNCTION(Public, "setRotationYPR", AIScriptAPI_Object::SetRotationYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", false) \
    FUNCTION(Public, "setRotationAxisAngle", AIScriptAPI_Object::SetRotationAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", false) \
    FUNCTION(Public, "setRotationQuaternion", AIScriptAPI_Object::SetRotationQuaternion, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", false) \
    FUNCTION(Public, "rotate", AIScriptAPI_Object::Rotate, "", "hObject, nRx, nRy, nRz, kSpace", "", false) \
    FUNCTION(Public, "rotateYPR", AIScriptAPI_Object::RotateYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", false) \
    FUNCTION(Public, "rotateAxisAngle", AIScriptAPI_Object::RotateAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", false) \
    FUNCTION(Public, "rotateQuaternion", AIScriptAPI_Object::RotateQuaternion, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", false) \
    FUNCTION(Public, "rotateTo", AIScriptAPI_Object::RotateTo, "", "hObject, nRx, nRy, nRz, kSpace, nFactor", "", false) \
    FUNCTION(Public, "rotateToYPR", AIScriptAPI_Object::RotateToYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor", "", false) \
    FUNCTION(Public, "rotateToAxisAngle", AIScriptAPI_Object::RotateToAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor", "", false) \
    FUNCTION(Public, "rotateToQuaternion", AIScriptAPI_Object::RotateToQuaternion, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace, nFactor", "", false) \
    FUNCTION(Public, "rotateAround", AIScriptAPI_Object::RotateAround, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace", "", false) \
    FUNCTION(Public, "lookAt", AIScriptAPI_Object::LookAt, "", "hObject, nPx, nPy, nPz, kSpace, nFactor", "", false) \
    FUNCTION(Public, "lookAtWithUp", AIScriptAPI_Object::LookAtWithUp, "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor", "", false) \
    FUNCTION(Public, "setUniformScale", AIScriptAPI_Object::SetUniformScale, "", "hObject, nScale", "", false) \
    FUNCTION(Public, "setScale", AIScriptAPI_Object::SetScale, "", "hObject, nSx, nSy, nSz", "", false) \
    FUNCTION(Public, "setVisible", AIScriptAPI_Object::SetVisible, "", "hObject, bVisible", "", false) \
    FUNCTION(Public, "isVisible", AIScriptAPI_Object::IsVisible, "bVisible", "hObject", "", false) \
    FUNCTION(Public, "isActive", AIScriptAPI_Object::IsActive, "bActive", "hObject", "", false) \
    FUNCTION(Public, "forceInactive", AIScriptAPI_Object::ForceInactive, "", "hObject, bForce, bRecursive", "", false) \
    FUNCTION(Public, "getDistanceToObject", AIScriptAPI_Object::GetDistanceToObject, "nDistance", "hObject, hOtherObject", "", false) \
    FUNCTION(Public, "getBoundingSphereRadius", AIScriptAPI_Object::GetBoundingSphereRadius, "nRadius", "hObject", "", false) \
    FUNCTION(Public, "getBoundingSphereCenter", AIScriptAPI_Object::GetBoundingSphereCenter, "x, y, z", "hObject", "", false) \
    FUNCTION(Public, "getBoundingBoxMin", AIScriptAPI_Object::GetBoundingBoxMin, "x, y, z", "hObject", "", false) \
    FUNCTION(Public, "getBoundingBoxMax", AIScriptAPI_Object::GetBoundingBoxMax, "x, y, z", "hObject", "", false) \
    FUNCTION(Public, "addAIModel", AIScriptAPI_Object::AddAIModel, "bOK", "hObject, sAIModel", "", false) \
    FUNCTION(Public, "removeAIModel", AIScriptAPI_Object::RemoveAIModel, "", "hObject, sAIModel", "", false) \
    FUNCTION(Public, "enableAIModel", AIScriptAPI_Object::EnableAIModel, "", "hObject, sAIModel, bEnable", "", false) \
    FUNCTION(Public, "getAIModelCount", AIScriptAPI_Object::GetAIModelCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getAIModelNameAt", AIScriptAPI_Object::GetAIModelNameAt, "sName", "hObject, nIndex", "", false) \
    FUNCTION(Public, "hasAIModel", AIScriptAPI_Object::HasAIModel, "bYes", "hObject, sAIModel", "", false) \
    FUNCTION(Public, "hasAIEventHandler", AIScriptAPI_Object::HasAIEventHandler, "bYes", "hObject, sAIModel, sHandler", "", false) \
    FUNCTION(Public, "getAIState", AIScriptAPI_Object::GetAIState, "sState", "hObject, sAIModel", "", false) \
    FUNCTION(Public, "setReceivesCustomAIEventsWhenInactive", AIScriptAPI_Object::SetReceivesCustomAIEventsWhenInactive, "", "hObject, bReceives", "", false) \
    FUNCTION(Public, "getReceivesCustomAIEventsWhenInactive", AIScriptAPI_Object::GetReceivesCustomAIEventsWhenInactive, "bReceives", "hObject", "", false) \
    FUNCTION(Public, "setSoundBank", AIScriptAPI_Object::SetSoundBank, "bOK", "hObject, sSoundBank", "", false) \
    FUNCTION(Public, "setAnimBank", AIScriptAPI_Object::SetAnimBank, "bOK", "hObject, sAnimBank", "", false) \
    FUNCTION(Public, "transformVector", AIScriptAPI_Object::TransformVector, "x, y, z", "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace", "", false) \
    FUNCTION(Public, "transformPoint", AIScriptAPI_Object::TransformPoint, "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace", "", false) \
    FUNCTION(Hidden, "rotateAroundTo", AIScriptAPI_Object::RotateAroundTo, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor", "", true) \
    FUNCTION(Deprecated, "getAIVariable", AIScriptAPI_Object::GetAIVariable, "vValue", "hObject, sAIModel, sVariable", "", false) \
    FUNCTION(Deprecated, "setAIVariable", AIScriptAPI_Object::SetAIVariable, "bOK", "hObject, sAIModel, sVariable, vValue", "", false) \
    FUNCTION(Deprecated, "interpolateTranslation", AIScriptAPI_Object::InterpolateTranslation, "", "", "Deprecated : do not use", false) \
    FUNCTION(Deprecated, "interpolateRotation", AIScriptAPI_Object::InterpolateRotation, "", "", "Deprecated : do not use", false) \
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
    CONSTANT(Public, "kTypeOccluder", 1, 64.0f, nullptr, true) \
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

// The pixel map package. Departures from the native mirror: clear and the hidden setPixelFormat
// have none; the natives setPixels and getPixels have no script twin (AIScriptAPI_PixelMap).
#define CORVANE_SCRIPT_PACKAGE_PIXELMAP(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getWidth", AIScriptAPI_PixelMap::GetWidth, "nWidth", "hPixelMap", "", false) \
    FUNCTION(Public, "getHeight", AIScriptAPI_PixelMap::GetHeight, "nHeight", "hPixelMap", "", false) \
    FUNCTION(Public, "resize", AIScriptAPI_PixelMap::Resize, "bOK", "hPixelMap, nWidth, nHeight", "", false) \
    FUNCTION(Public, "lock", AIScriptAPI_PixelMap::Lock, "bOK", "hPixelMap", "", false) \
    FUNCTION(Public, "unlock", AIScriptAPI_PixelMap::Unlock, "", "hPixelMap", "", false) \
    FUNCTION(Public, "setPixel", AIScriptAPI_PixelMap::SetPixel, "", "hPixelMap, x, y, r, g, b, a", "", false) \
    FUNCTION(Public, "getPixel", AIScriptAPI_PixelMap::GetPixel, "r, g, b, a", "hPixelMap, x, y", "", false) \
    FUNCTION(Public, "createBrushFromTexture", AIScriptAPI_PixelMap::CreateBrushFromTexture, "bOK", "hPixelMap, sBrush, sTexture", "", false) \
    FUNCTION(Public, "createBrushFromRectangle", AIScriptAPI_PixelMap::CreateBrushFromRectangle, "bOK", "hPixelMap, sBrush, x1, y1, x2, y2", "", false) \
    FUNCTION(Public, "destroyBrush", AIScriptAPI_PixelMap::DestroyBrush, "", "hPixelMap, sBrush", "", false) \
    FUNCTION(Public, "getBrushCount", AIScriptAPI_PixelMap::GetBrushCount, "nCount", "hPixelMap", "", false) \
    FUNCTION(Public, "getBrushOrigin", AIScriptAPI_PixelMap::GetBrushOrigin, "x, y", "hPixelMap, sBrush", "", false) \
    FUNCTION(Public, "setBrushOrigin", AIScriptAPI_PixelMap::SetBrushOrigin, "", "hPixelMap, sBrush, x, y", "", false) \
    FUNCTION(Public, "getBrushWidth", AIScriptAPI_PixelMap::GetBrushWidth, "nWidth", "hPixelMap, sBrush", "", false) \
    FUNCTION(Public, "getBrushHeight", AIScriptAPI_PixelMap::GetBrushHeight, "nHeight", "hPixelMap, sBrush", "", false) \
    FUNCTION(Public, "setPenColor", AIScriptAPI_PixelMap::SetPenColor, "", "hPixelMap, r, g, b, a", "", false) \
    FUNCTION(Public, "setFillColor", AIScriptAPI_PixelMap::SetFillColor, "", "hPixelMap, r, g, b, a", "", false) \
    FUNCTION(Public, "setPenBrush", AIScriptAPI_PixelMap::SetPenBrush, "", "hPixelMap, sBrush", "", false) \
    FUNCTION(Public, "setFillBrush", AIScriptAPI_PixelMap::SetFillBrush, "", "hPixelMap, sBrush", "", false) \
    FUNCTION(Public, "setPenMode", AIScriptAPI_PixelMap::SetPenMode, "", "hPixelMap, kPenMode", "", false) \
    FUNCTION(Public, "setFillMode", AIScriptAPI_PixelMap::SetFillMode, "", "hPixelMap, kFillMode", "", false) \
    FUNCTION(Public, "setBlendMode", AIScriptAPI_PixelMap::SetBlendMode, "", "hPixelMap, kBlendMode", "", false) \
    FUNCTION(Public, "clear", AIScriptAPI_PixelMap::Clear, "", "hPixelMap, r, g, b, a", "", false) \
    FUNCTION(Public, "drawPoint", AIScriptAPI_PixelMap::DrawPoint, "", "hPixelMap, x, y", "", false) \
    FUNCTION(Public, "drawLine", AIScriptAPI_PixelMap::DrawLine, "", "hPixelMap, x1, y1, x2, y2", "", false) \
    FUNCTION(Public, "drawRectangle", AIScriptAPI_PixelMap::DrawRectangle, "", "hPixelMap, x1, y1, x2, y2", "", false) \
    FUNCTION(Public, "saveToTexture", AIScriptAPI_PixelMap::SaveToTexture, "bOK", "hPixelMap, sName", "", false) \
    FUNCTION(Public, "getResourceHandle", AIScriptAPI_PixelMap::GetResourceHandle, "hPixelMap", "sName", "", false) \
    FUNCTION(Public, "newInstance", AIScriptAPI_PixelMap::NewInstance, "hPixelMap", "", "", false) \
    FUNCTION(Hidden, "setPixelFormat", AIScriptAPI_PixelMap::SetPixelFormat, "bOK", "hPixelMap, kPixelFormat", "", true) \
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

// The projector package: colour, opacity, frustum, clip mask and projected map of an object's
// projector attribute. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_PROJECTOR(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setColor", AIScriptAPI_Projector::SetColor, "", "hObject, nRed, nGreen, nBlue", "", false) \
    FUNCTION(Public, "getColor", AIScriptAPI_Projector::GetColor, "r, g, b", "hObject", "", false) \
    FUNCTION(Public, "setOpacity", AIScriptAPI_Projector::SetOpacity, "", "hObject, nOpacity", "", false) \
    FUNCTION(Public, "getOpacity", AIScriptAPI_Projector::GetOpacity, "nOpacity", "hObject", "", false) \
    FUNCTION(Public, "setFieldOfView", AIScriptAPI_Projector::SetFieldOfView, "", "hObject, nAngle", "", false) \
    FUNCTION(Public, "getFieldOfView", AIScriptAPI_Projector::GetFieldOfView, "nAngle", "hObject", "", false) \
    FUNCTION(Public, "setMinClipDistance", AIScriptAPI_Projector::SetMinClipDistance, "", "hObject, nDistance", "", false) \
    FUNCTION(Public, "getMinClipDistance", AIScriptAPI_Projector::GetMinClipDistance, "nDistance", "hObject", "", false) \
    FUNCTION(Public, "setMaxClipDistance", AIScriptAPI_Projector::SetMaxClipDistance, "", "hObject, nDistance", "", false) \
    FUNCTION(Public, "getMaxClipDistance", AIScriptAPI_Projector::GetMaxClipDistance, "nDistance", "hObject", "", false) \
    FUNCTION(Public, "setMap", AIScriptAPI_Projector::SetMap, "", "hObject, kMapName, sMapType", "", false) \
    FUNCTION(Public, "playMapMovie", AIScriptAPI_Projector::PlayMapMovie, "", "hObject", "", false) \
    FUNCTION(Public, "pauseMapMovie", AIScriptAPI_Projector::PauseMapMovie, "", "hObject", "", false) \
    FUNCTION(Public, "stopMapMovie", AIScriptAPI_Projector::StopMapMovie, "", "hObject", "", false) \
    FUNCTION(Public, "setClipMaskBit", AIScriptAPI_Projector::SetClipMaskBit, "", "hObject, nBit, bValue", "", false) \
    FUNCTION(Public, "getClipMaskBit", AIScriptAPI_Projector::GetClipMaskBit, "bValue", "hObject, nBit", "", false) \
    CONSTANT(Public, "kMapTypeTexture", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeTextureClip", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeRenderMap", 1, 3.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypePixelMap", 1, 5.0f, nullptr, false) \
    CONSTANT(Public, "kMapTypeMovie", 1, 4.0f, nullptr, false)

// The scene package. Departures from the native mirror: the slot-indexed background map
// functions (setBackgroundMap and its five siblings), setSoundReverbPreset,
// setSoundReverbLevel and launchRay have no native; the native setRuntimeObjectTag runs
// setObjectTag's body under a second id.
#define CORVANE_SCRIPT_PACKAGE_SCENE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getName", AIScriptAPI_Scene::GetName, "sName", "hScene", "", false) \
    FUNCTION(Public, "getUserCount", AIScriptAPI_Scene::GetUserCount, "nCount", "hScene", "", false) \
    FUNCTION(Public, "getUserAt", AIScriptAPI_Scene::GetUserAt, "hUser", "hScene, nIndex", "", false) \
    FUNCTION(Public, "sendEventToAllUsers", AIScriptAPI_Scene::SendEventToAllUsers, "", "hScene, sAIModel, sEvent, ...", "", false) \
    FUNCTION(Public, "sendEventToAllObjects", AIScriptAPI_Scene::SendEventToAllObjects, "", "hScene, sAIModel, sEvent, ...", "", false) \
    FUNCTION(Public, "getTaggedObjectCount", AIScriptAPI_Scene::GetTaggedObjectCount, "nCount", "hScene", "", false) \
    FUNCTION(Public, "getTaggedObjectAt", AIScriptAPI_Scene::GetTaggedObjectAt, "hObject", "hScene, nIndex", "", false) \
    FUNCTION(Public, "getTaggedObjectTagAt", AIScriptAPI_Scene::GetTaggedObjectTagAt, "sTag", "hScene, nIndex", "", false) \
    FUNCTION(Public, "getTaggedObject", AIScriptAPI_Scene::GetTaggedObject, "hObject", "hScene, sTag", "", false) \
    FUNCTION(Public, "getObjectTag", AIScriptAPI_Scene::GetObjectTag, "sTag", "hScene, hObject", "", false) \
    FUNCTION(Public, "setObjectTag", AIScriptAPI_Scene::SetObjectTag, "bOK", "hScene, hObject, sTag", "", false) \
    FUNCTION(Public, "createRuntimeObject", AIScriptAPI_Scene::CreateRuntimeObject, "hObject", "hScene, sModel", "", false) \
    FUNCTION(Public, "destroyRuntimeObject", AIScriptAPI_Scene::DestroyRuntimeObject, "", "hScene, hObject", "", false) \
    FUNCTION(Public, "combineRuntimeObjectsGroup", AIScriptAPI_Scene::CombineRuntimeObjectsGroup, "hObject", "hScene, hGroupObject", "", false) \
    FUNCTION(Public, "setBackgroundColor", AIScriptAPI_Scene::SetBackgroundColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getBackgroundColor", AIScriptAPI_Scene::GetBackgroundColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setBackgroundOpacity", AIScriptAPI_Scene::SetBackgroundOpacity, "", "hScene, nOpacity", "", false) \
    FUNCTION(Public, "getBackgroundOpacity", AIScriptAPI_Scene::GetBackgroundOpacity, "nOpacity", "hScene", "", false) \
    FUNCTION(Public, "setBackgroundMap", AIScriptAPI_Scene::SetBackgroundMap, "", "hScene, nSlot, hResource | (sMapName, kMapType)", "", false) \
    FUNCTION(Public, "setBackgroundMapOpacity", AIScriptAPI_Scene::SetBackgroundMapOpacity, "", "hScene, nSlot, nOpacity", "", false) \
    FUNCTION(Public, "setBackgroundMapUVOffset", AIScriptAPI_Scene::SetBackgroundMapUVOffset, "", "hScene, nSlot, nOffsetU, nOffsetV", "", false) \
    FUNCTION(Public, "setBackgroundMapUVScale", AIScriptAPI_Scene::SetBackgroundMapUVScale, "", "hScene, nSlot, nScaleU, nScaleV", "", false) \
    FUNCTION(Public, "setBackgroundMapAddressingMode", AIScriptAPI_Scene::SetBackgroundMapAddressingMode, "", "hScene, nSlot, kAddressingModeU, kAddressingModeV", "", false) \
    FUNCTION(Public, "setBackgroundMapFilteringMode", AIScriptAPI_Scene::SetBackgroundMapFilteringMode, "", "hScene, nSlot, kFilteringMode", "", false) \
    FUNCTION(Public, "setSkyBoxColor", AIScriptAPI_Scene::SetSkyBoxColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getSkyBoxColor", AIScriptAPI_Scene::GetSkyBoxColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setSkyBoxFaceMap", AIScriptAPI_Scene::SetSkyBoxFaceMap, "", "hScene, kFace, sMapName", "", false) \
    FUNCTION(Public, "setAmbientColor", AIScriptAPI_Scene::SetAmbientColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getAmbientColor", AIScriptAPI_Scene::GetAmbientColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setShadowAmbientColor", AIScriptAPI_Scene::SetShadowAmbientColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getShadowAmbientColor", AIScriptAPI_Scene::GetShadowAmbientColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setFogDensity", AIScriptAPI_Scene::SetFogDensity, "", "hScene, nDensity", "", false) \
    FUNCTION(Public, "getFogDensity", AIScriptAPI_Scene::GetFogDensity, "nDensity", "hScene", "", false) \
    FUNCTION(Public, "setFogColor", AIScriptAPI_Scene::SetFogColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getFogColor", AIScriptAPI_Scene::GetFogColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setDistanceFogStart", AIScriptAPI_Scene::SetDistanceFogStart, "", "hScene, nStart", "", false) \
    FUNCTION(Public, "getDistanceFogStart", AIScriptAPI_Scene::GetDistanceFogStart, "nStart", "hScene", "", false) \
    FUNCTION(Public, "setHeightFogLevel", AIScriptAPI_Scene::SetHeightFogLevel, "", "hScene, nLevel", "", false) \
    FUNCTION(Public, "getHeightFogLevel", AIScriptAPI_Scene::GetHeightFogLevel, "nLevel", "hScene", "", false) \
    FUNCTION(Public, "setHeightFogDensityFactor", AIScriptAPI_Scene::SetHeightFogDensityFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getHeightFogDensityFactor", AIScriptAPI_Scene::GetHeightFogDensityFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "createOcean", AIScriptAPI_Scene::CreateOcean, "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling", "", false) \
    FUNCTION(Public, "destroyOcean", AIScriptAPI_Scene::DestroyOcean, "", "hScene", "", false) \
    FUNCTION(Public, "setOceanWavesAmplitude", AIScriptAPI_Scene::SetOceanWavesAmplitude, "", "hScene, nAmplitude", "", false) \
    FUNCTION(Public, "getOceanWavesAmplitude", AIScriptAPI_Scene::GetOceanWavesAmplitude, "nAmplitude", "hScene", "", false) \
    FUNCTION(Public, "setOceanWavesMeanHeight", AIScriptAPI_Scene::SetOceanWavesMeanHeight, "", "hScene, nHeight", "", false) \
    FUNCTION(Public, "getOceanWavesMeanHeight", AIScriptAPI_Scene::GetOceanWavesMeanHeight, "nHeight", "hScene", "", false) \
    FUNCTION(Public, "setOceanWavesFrequency", AIScriptAPI_Scene::SetOceanWavesFrequency, "", "hScene, nFrequency", "", false) \
    FUNCTION(Public, "getOceanWavesFrequency", AIScriptAPI_Scene::GetOceanWavesFrequency, "nFrequency", "hScene", "", false) \
    FUNCTION(Public, "setOceanUnderwaterFogDensity", AIScriptAPI_Scene::SetOceanUnderwaterFogDensity, "", "hScene, nDensity", "", false) \
    FUNCTION(Public, "getOceanUnderwaterFogDensity", AIScriptAPI_Scene::GetOceanUnderwaterFogDensity, "nDensity", "hScene", "", false) \
    FUNCTION(Public, "setOceanUnderwaterFogColor", AIScriptAPI_Scene::SetOceanUnderwaterFogColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getOceanUnderwaterFogColor", AIScriptAPI_Scene::GetOceanUnderwaterFogColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setOceanSurfaceColor", AIScriptAPI_Scene::SetOceanSurfaceColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getOceanSurfaceColor", AIScriptAPI_Scene::GetOceanSurfaceColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setOceanSurfaceColorFactor", AIScriptAPI_Scene::SetOceanSurfaceColorFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getOceanSurfaceColorFactor", AIScriptAPI_Scene::GetOceanSurfaceColorFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "setOceanSurfaceColorMaxDistance", AIScriptAPI_Scene::SetOceanSurfaceColorMaxDistance, "", "hScene, nDistance", "", false) \
    FUNCTION(Public, "getOceanSurfaceColorMaxDistance", AIScriptAPI_Scene::GetOceanSurfaceColorMaxDistance, "nDistance", "hScene", "", false) \
    FUNCTION(Public, "getOceanHeight", AIScriptAPI_Scene::GetOceanHeight, "nHeight", "hScene, x, z", "", false) \
    FUNCTION(Public, "getOceanNormal", AIScriptAPI_Scene::GetOceanNormal, "i, j, k", "hScene, x, z", "", false) \
    FUNCTION(Public, "setOceanFoamMap", AIScriptAPI_Scene::SetOceanFoamMap, "", "hScene, sMapName", "", false) \
    FUNCTION(Public, "setOceanFoamMapTiling", AIScriptAPI_Scene::SetOceanFoamMapTiling, "", "hScene, nValue", "", false) \
    FUNCTION(Public, "getOceanFoamMapTiling", AIScriptAPI_Scene::GetOceanFoamMapTiling, "nValue", "hScene", "", false) \
    FUNCTION(Public, "setOceanNormalMapTiling", AIScriptAPI_Scene::SetOceanNormalMapTiling, "", "hScene, nValue", "", false) \
    FUNCTION(Public, "getOceanNormalMapTiling", AIScriptAPI_Scene::GetOceanNormalMapTiling, "nValue", "hScene", "", false) \
    FUNCTION(Public, "setOceanReflectionNoiseScale", AIScriptAPI_Scene::SetOceanReflectionNoiseScale, "", "hScene, nScale", "", false) \
    FUNCTION(Public, "getOceanReflectionNoiseScale", AIScriptAPI_Scene::GetOceanReflectionNoiseScale, "nScale", "hScene", "", false) \
    FUNCTION(Public, "setOceanRefractionNoiseScale", AIScriptAPI_Scene::SetOceanRefractionNoiseScale, "", "hScene, nScale", "", false) \
    FUNCTION(Public, "getOceanRefractionNoiseScale", AIScriptAPI_Scene::GetOceanRefractionNoiseScale, "nScale", "hScene", "", false) \
    FUNCTION(Public, "setOceanFresnelPower", AIScriptAPI_Scene::SetOceanFresnelPower, "", "hScene, nPower", "", false) \
    FUNCTION(Public, "getOceanFresnelPower", AIScriptAPI_Scene::GetOceanFresnelPower, "nPower", "hScene", "", false) \
    FUNCTION(Public, "setOceanFresnelBias", AIScriptAPI_Scene::SetOceanFresnelBias, "", "hScene, nBias", "", false) \
    FUNCTION(Public, "getOceanFresnelBias", AIScriptAPI_Scene::GetOceanFresnelBias, "nBias", "hScene", "", false) \
    FUNCTION(Public, "setOceanReflectorBias", AIScriptAPI_Scene::SetOceanReflectorBias, "", "hScene, nBias", "", false) \
    FUNCTION(Public, "getOceanReflectorBias", AIScriptAPI_Scene::GetOceanReflectorBias, "nBias", "hScene", "", false) \
    FUNCTION(Public, "setOceanDepthAttenuationFactor", AIScriptAPI_Scene::SetOceanDepthAttenuationFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getOceanDepthAttenuationFactor", AIScriptAPI_Scene::GetOceanDepthAttenuationFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "setOceanReflectedObjectsMaxSurfaceDistance", AIScriptAPI_Scene::SetOceanReflectedObjectsMaxSurfaceDistance, "", "hScene, nDistance", "", false) \
    FUNCTION(Public, "getOceanReflectedObjectsMaxSurfaceDistance", AIScriptAPI_Scene::GetOceanReflectedObjectsMaxSurfaceDistance, "nDistance", "hScene", "", false) \
    FUNCTION(Public, "setOceanFoamMapScrollingSpeed", AIScriptAPI_Scene::SetOceanFoamMapScrollingSpeed, "", "hScene, x, z", "", false) \
    FUNCTION(Public, "getOceanFoamMapScrollingSpeed", AIScriptAPI_Scene::GetOceanFoamMapScrollingSpeed, "x, z", "hScene", "", false) \
    FUNCTION(Public, "setOceanNormalMapScrollingSpeed", AIScriptAPI_Scene::SetOceanNormalMapScrollingSpeed, "", "hScene, x, z", "", false) \
    FUNCTION(Public, "getOceanNormalMapScrollingSpeed", AIScriptAPI_Scene::GetOceanNormalMapScrollingSpeed, "x, z", "hScene", "", false) \
    FUNCTION(Public, "setOceanUseFramebufferAsRefractionMap", AIScriptAPI_Scene::SetOceanUseFramebufferAsRefractionMap, "", "hScene, bUse", "", false) \
    FUNCTION(Public, "getOceanUseFramebufferAsRefractionMap", AIScriptAPI_Scene::GetOceanUseFramebufferAsRefractionMap, "bUse", "hScene", "", false) \
    FUNCTION(Public, "setColorLevels", AIScriptAPI_Scene::SetColorLevels, "", "hScene, r, g, b, nFactor", "", false) \
    FUNCTION(Public, "getColorLevels", AIScriptAPI_Scene::GetColorLevels, "r, g, b, nFactor", "hScene", "", false) \
    FUNCTION(Public, "setColorSaturation", AIScriptAPI_Scene::SetColorSaturation, "", "hScene, r, g, b, nFactor", "", false) \
    FUNCTION(Public, "getColorSaturation", AIScriptAPI_Scene::GetColorSaturation, "r, g, b, nFactor", "hScene", "", false) \
    FUNCTION(Public, "setColorContrast", AIScriptAPI_Scene::SetColorContrast, "", "hScene, nContrast", "", false) \
    FUNCTION(Public, "getColorContrast", AIScriptAPI_Scene::GetColorContrast, "nContrast", "hScene", "", false) \
    FUNCTION(Public, "setMonochromeFilter", AIScriptAPI_Scene::SetMonochromeFilter, "", "hScene, r, g, b, nFactor", "", false) \
    FUNCTION(Public, "getMonochromeFilter", AIScriptAPI_Scene::GetMonochromeFilter, "r, g, b, nFactor", "hScene", "", false) \
    FUNCTION(Public, "setGammaCorrection", AIScriptAPI_Scene::SetGammaCorrection, "", "hScene, nGamma", "", false) \
    FUNCTION(Public, "getGammaCorrection", AIScriptAPI_Scene::GetGammaCorrection, "nGamma", "hScene", "", false) \
    FUNCTION(Public, "setBloomIntensity", AIScriptAPI_Scene::SetBloomIntensity, "", "hScene, nIntensity", "", false) \
    FUNCTION(Public, "getBloomIntensity", AIScriptAPI_Scene::GetBloomIntensity, "nIntensity", "hScene", "", false) \
    FUNCTION(Public, "setBloomThreshold", AIScriptAPI_Scene::SetBloomThreshold, "", "hScene, nThreshold", "", false) \
    FUNCTION(Public, "getBloomThreshold", AIScriptAPI_Scene::GetBloomThreshold, "nThreshold", "hScene", "", false) \
    FUNCTION(Public, "setBloomColoring", AIScriptAPI_Scene::SetBloomColoring, "", "hScene, nColoring", "", false) \
    FUNCTION(Public, "getBloomColoring", AIScriptAPI_Scene::GetBloomColoring, "nColoring", "hScene", "", false) \
    FUNCTION(Public, "setBloomMotionBlurFactor", AIScriptAPI_Scene::SetBloomMotionBlurFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getBloomMotionBlurFactor", AIScriptAPI_Scene::GetBloomMotionBlurFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "setAmbientOcclusionIntensity", AIScriptAPI_Scene::SetAmbientOcclusionIntensity, "", "hScene, nIntensity", "", false) \
    FUNCTION(Public, "getAmbientOcclusionIntensity", AIScriptAPI_Scene::GetAmbientOcclusionIntensity, "nIntensity", "hScene", "", false) \
    FUNCTION(Public, "setAmbientOcclusionDistance", AIScriptAPI_Scene::SetAmbientOcclusionDistance, "", "hScene, nDistance", "", false) \
    FUNCTION(Public, "getAmbientOcclusionDistance", AIScriptAPI_Scene::GetAmbientOcclusionDistance, "nDistance", "hScene", "", false) \
    FUNCTION(Public, "setAmbientOcclusionSampleCount", AIScriptAPI_Scene::SetAmbientOcclusionSampleCount, "", "hScene, nSampleCount", "", false) \
    FUNCTION(Public, "getAmbientOcclusionSampleCount", AIScriptAPI_Scene::GetAmbientOcclusionSampleCount, "nSampleCount", "hScene", "", false) \
    FUNCTION(Public, "setAmbientOcclusionDepthBias", AIScriptAPI_Scene::SetAmbientOcclusionDepthBias, "", "hScene, nDepthBias", "", false) \
    FUNCTION(Public, "getAmbientOcclusionDepthBias", AIScriptAPI_Scene::GetAmbientOcclusionDepthBias, "nDepthBias", "hScene", "", false) \
    FUNCTION(Public, "setAmbientOcclusionColor", AIScriptAPI_Scene::SetAmbientOcclusionColor, "", "hScene, r, g, b", "", false) \
    FUNCTION(Public, "getAmbientOcclusionColor", AIScriptAPI_Scene::GetAmbientOcclusionColor, "r, g, b", "hScene", "", false) \
    FUNCTION(Public, "setColorGradingIntensity", AIScriptAPI_Scene::SetColorGradingIntensity, "", "hScene, nIntensity", "", false) \
    FUNCTION(Public, "getColorGradingIntensity", AIScriptAPI_Scene::GetColorGradingIntensity, "nIntensity", "hScene", "", false) \
    FUNCTION(Public, "setColorGradingFilteringMode", AIScriptAPI_Scene::SetColorGradingFilteringMode, "", "hScene, kFilteringMode", "", false) \
    FUNCTION(Public, "getColorGradingFilteringMode", AIScriptAPI_Scene::GetColorGradingFilteringMode, "kFilteringMode", "hScene", "", false) \
    FUNCTION(Public, "setColorGradingTexture", AIScriptAPI_Scene::SetColorGradingTexture, "", "hScene, sTexture", "", false) \
    FUNCTION(Public, "setColorGradingFadeTime", AIScriptAPI_Scene::SetColorGradingFadeTime, "", "hScene, nFadeTime", "", false) \
    FUNCTION(Public, "getColorGradingFadeTime", AIScriptAPI_Scene::GetColorGradingFadeTime, "nFadeTime", "hScene", "", false) \
    FUNCTION(Public, "getObjectCount", AIScriptAPI_Scene::GetObjectCount, "nCount", "hScene", "", false) \
    FUNCTION(Public, "getObjectAt", AIScriptAPI_Scene::GetObjectAt, "hObject", "hScene, nIndex", "", false) \
    FUNCTION(Public, "getFirstHitCollider", AIScriptAPI_Scene::GetFirstHitCollider, "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false) \
    FUNCTION(Public, "getFirstHitColliderEx", AIScriptAPI_Scene::GetFirstHitColliderEx, "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false) \
    FUNCTION(Public, "getFirstHitColliderWithID", AIScriptAPI_Scene::GetFirstHitColliderWithID, "hHitColliderObject, nHitColliderDist", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", false) \
    FUNCTION(Public, "getFirstHitColliderWithIDEx", AIScriptAPI_Scene::GetFirstHitColliderWithIDEx, "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", false) \
    FUNCTION(Public, "getFirstHitSensor", AIScriptAPI_Scene::GetFirstHitSensor, "hHitSensorObject, nHitSensorDist, nHitSensorID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false) \
    FUNCTION(Public, "getFirstHitSensorWithID", AIScriptAPI_Scene::GetFirstHitSensorWithID, "hHitSensorObject, nHitSensorDist", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID", "", false) \
    FUNCTION(Public, "getFirstHitSensorWithIDInRange", AIScriptAPI_Scene::GetFirstHitSensorWithIDInRange, "hHitSensorObject, nHitSensorDist, nHitSensorID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, nMaxSensorID", "", false) \
    FUNCTION(Public, "getFirstHitTerrainChunk", AIScriptAPI_Scene::GetFirstHitTerrainChunk, "nHitChunk, nHitChunkDist, nHitChunkSurfaceID", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false) \
    FUNCTION(Public, "getTerrainHeight", AIScriptAPI_Scene::GetTerrainHeight, "nHeight", "hScene, x, z", "", false) \
    FUNCTION(Public, "getTerrainNormal", AIScriptAPI_Scene::GetTerrainNormal, "i, j, k", "hScene, x, z", "", false) \
    FUNCTION(Public, "getTerrainStatus", AIScriptAPI_Scene::GetTerrainStatus, "nStatus", "hScene", "", false) \
    FUNCTION(Public, "setTerrainTextureFilteringMode", AIScriptAPI_Scene::SetTerrainTextureFilteringMode, "", "hScene, kFilteringMode", "", false) \
    FUNCTION(Public, "setTerrainLODSwitchThreshold", AIScriptAPI_Scene::SetTerrainLODSwitchThreshold, "", "hScene, nThreshold", "", false) \
    FUNCTION(Public, "setTerrainVegetationLayerMaxVisibleInstances", AIScriptAPI_Scene::SetTerrainVegetationLayerMaxVisibleInstances, "", "hScene, nLayer, nCount", "", false) \
    FUNCTION(Public, "setTerrainVegetationLayerVisible", AIScriptAPI_Scene::SetTerrainVegetationLayerVisible, "", "hScene, nLayer, bVisible", "", false) \
    FUNCTION(Public, "setTerrainVegetationLayerTextureFilteringMode", AIScriptAPI_Scene::SetTerrainVegetationLayerTextureFilteringMode, "", "hScene, nLayer, kFilteringMode", "", false) \
    FUNCTION(Public, "getTerrainVegetationLayerCount", AIScriptAPI_Scene::GetTerrainVegetationLayerCount, "nCount", "hScene", "", false) \
    FUNCTION(Public, "setDynamicsTimeStep", AIScriptAPI_Scene::SetDynamicsTimeStep, "", "hScene, nTimeStep", "", false) \
    FUNCTION(Public, "getDynamicsTimeStep", AIScriptAPI_Scene::GetDynamicsTimeStep, "nTimeStep", "hScene", "", false) \
    FUNCTION(Public, "setDynamicsIterationsPerStep", AIScriptAPI_Scene::SetDynamicsIterationsPerStep, "", "hScene, nIterations", "", false) \
    FUNCTION(Public, "getDynamicsIterationsPerStep", AIScriptAPI_Scene::GetDynamicsIterationsPerStep, "nIterations", "hScene", "", false) \
    FUNCTION(Public, "setDynamicsGravity", AIScriptAPI_Scene::SetDynamicsGravity, "", "hScene, x, y, z", "", false) \
    FUNCTION(Public, "getDynamicsGravity", AIScriptAPI_Scene::GetDynamicsGravity, "x, y, z", "hScene", "", false) \
    FUNCTION(Public, "setDynamicsFrameTimeFactor", AIScriptAPI_Scene::SetDynamicsFrameTimeFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getDynamicsFrameTimeFactor", AIScriptAPI_Scene::GetDynamicsFrameTimeFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "setAnimationsFrameTimeFactor", AIScriptAPI_Scene::SetAnimationsFrameTimeFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getAnimationsFrameTimeFactor", AIScriptAPI_Scene::GetAnimationsFrameTimeFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "setParticlesFrameTimeFactor", AIScriptAPI_Scene::SetParticlesFrameTimeFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getParticlesFrameTimeFactor", AIScriptAPI_Scene::GetParticlesFrameTimeFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "setTrailsFrameTimeFactor", AIScriptAPI_Scene::SetTrailsFrameTimeFactor, "", "hScene, nFactor", "", false) \
    FUNCTION(Public, "getTrailsFrameTimeFactor", AIScriptAPI_Scene::GetTrailsFrameTimeFactor, "nFactor", "hScene", "", false) \
    FUNCTION(Public, "setPaused", AIScriptAPI_Scene::SetPaused, "", "hScene, bPaused", "", false) \
    FUNCTION(Public, "isPaused", AIScriptAPI_Scene::IsPaused, "bPaused", "hScene", "", false) \
    FUNCTION(Public, "setPerPixelLightingMinScreenSize", AIScriptAPI_Scene::SetPerPixelLightingMinScreenSize, "", "hScene, nSize", "", false) \
    FUNCTION(Public, "getPerPixelLightingMinScreenSize", AIScriptAPI_Scene::GetPerPixelLightingMinScreenSize, "nSize", "hScene", "", false) \
    FUNCTION(Public, "setNormalMappingMinScreenSize", AIScriptAPI_Scene::SetNormalMappingMinScreenSize, "", "hScene, nSize", "", false) \
    FUNCTION(Public, "getNormalMappingMinScreenSize", AIScriptAPI_Scene::GetNormalMappingMinScreenSize, "nSize", "hScene", "", false) \
    FUNCTION(Public, "setNormalMappingFadeScreenSize", AIScriptAPI_Scene::SetNormalMappingFadeScreenSize, "", "hScene, nSize", "", false) \
    FUNCTION(Public, "getNormalMappingFadeScreenSize", AIScriptAPI_Scene::GetNormalMappingFadeScreenSize, "nSize", "hScene", "", false) \
    FUNCTION(Public, "setSpecularLightingMinScreenSize", AIScriptAPI_Scene::SetSpecularLightingMinScreenSize, "", "hScene, nSize", "", false) \
    FUNCTION(Public, "getSpecularLightingMinScreenSize", AIScriptAPI_Scene::GetSpecularLightingMinScreenSize, "nSize", "hScene", "", false) \
    FUNCTION(Public, "setSpecularLightingFadeScreenSize", AIScriptAPI_Scene::SetSpecularLightingFadeScreenSize, "", "hScene, nSize", "", false) \
    FUNCTION(Public, "getSpecularLightingFadeScreenSize", AIScriptAPI_Scene::GetSpecularLightingFadeScreenSize, "nSize", "hScene", "", false) \
    FUNCTION(Public, "setDynamicShadowsFadeDistance", AIScriptAPI_Scene::SetDynamicShadowsFadeDistance, "", "hScene, nDistance", "", false) \
    FUNCTION(Public, "getDynamicShadowsFadeDistance", AIScriptAPI_Scene::GetDynamicShadowsFadeDistance, "nDistance", "hScene", "", false) \
    FUNCTION(Public, "setDynamicShadowsMaxDistance", AIScriptAPI_Scene::SetDynamicShadowsMaxDistance, "", "hScene, nDistance", "", false) \
    FUNCTION(Public, "getDynamicShadowsMaxDistance", AIScriptAPI_Scene::GetDynamicShadowsMaxDistance, "nDistance", "hScene", "", false) \
    FUNCTION(Public, "setPotentiallyOccludedObjectMaxSize", AIScriptAPI_Scene::SetPotentiallyOccludedObjectMaxSize, "", "hScene, nSize", "", false) \
    FUNCTION(Public, "getPotentiallyOccludedObjectMaxSize", AIScriptAPI_Scene::GetPotentiallyOccludedObjectMaxSize, "nSize", "hScene, ", "", false) \
    FUNCTION(Public, "setSoundReverbPreset", AIScriptAPI_Scene::SetSoundReverbPreset, "bOK", "hScene, kReverbPreset", "", false) \
    FUNCTION(Public, "setSoundReverbLevel", AIScriptAPI_Scene::SetSoundReverbLevel, "", "hScene, nLevel", "", false) \
    FUNCTION(Public, "createActivationZone", AIScriptAPI_Scene::CreateActivationZone, "bOK", "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", false) \
    FUNCTION(Public, "setActivationZoneExtents", AIScriptAPI_Scene::SetActivationZoneExtents, "", "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", false) \
    FUNCTION(Public, "enableActivationZone", AIScriptAPI_Scene::EnableActivationZone, "", "hScene, sName, bEnable", "", false) \
    FUNCTION(Public, "isActivationZoneEnabled", AIScriptAPI_Scene::IsActivationZoneEnabled, "bEnabled", "hScene, sName", "", false) \
    FUNCTION(Public, "destroyActivationZone", AIScriptAPI_Scene::DestroyActivationZone, "", "hScene, sName", "", false) \
    FUNCTION(Public, "destroyAllActivationZones", AIScriptAPI_Scene::DestroyAllActivationZones, "", "hScene", "", false) \
    FUNCTION(Public, "getActivationZoneCount", AIScriptAPI_Scene::GetActivationZoneCount, "nCount", "hScene", "", false) \
    FUNCTION(Public, "getActivationZoneNameAt", AIScriptAPI_Scene::GetActivationZoneNameAt, "sName", "hScene, nIndex", "", false) \
    FUNCTION(Public, "sectorize", AIScriptAPI_Scene::Sectorize, "", "hScene", "", false) \
    FUNCTION(Deprecated, "setRuntimeObjectTag", AIScriptAPI_Scene::SetObjectTag, "bOK", "hScene, hObject, sTag", "", false) \
    FUNCTION(Deprecated, "launchRay", AIScriptAPI_Scene::LaunchRay, "bHit, x, y, z, i, j, k, d", "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", false) \
    FUNCTION(Deprecated, "setBackgroundTexture", AIScriptAPI_Scene::SetBackgroundTexture, "", "hScene, sTexture", "", false) \
    FUNCTION(Deprecated, "setBackgroundTextureUVOffset", AIScriptAPI_Scene::SetBackgroundTextureUVOffset, "", "hScene, nOffsetU, nOffsetV", "", false) \
    FUNCTION(Deprecated, "setBackgroundTextureUVScale", AIScriptAPI_Scene::SetBackgroundTextureUVScale, "", "hScene, nScaleU, nScaleV", "", false) \
    FUNCTION(Deprecated, "setBackgroundTextureAddressingMode", AIScriptAPI_Scene::SetBackgroundTextureAddressingMode, "", "hScene, kAddressingModeU, kAddressingModeV", "", false) \
    FUNCTION(Deprecated, "setBackgroundTextureFilteringMode", AIScriptAPI_Scene::SetBackgroundTextureFilteringMode, "", "hScene, kFilteringMode", "", false) \
    FUNCTION(Deprecated, "setBackgroundPixelMap", AIScriptAPI_Scene::SetBackgroundPixelMap, "", "hScene, sPixelMap|hPixelMap", "", false) \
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

// The sensor package: an object's sensors. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_SENSOR(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getCount", AIScriptAPI_Sensor::GetCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "setActiveAt", AIScriptAPI_Sensor::SetActiveAt, "", "hObject, nIndex, bActive", "", false) \
    FUNCTION(Public, "isActiveAt", AIScriptAPI_Sensor::IsActiveAt, "bActive", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setAllActive", AIScriptAPI_Sensor::SetAllActive, "", "hObject, bActive", "", false) \
    FUNCTION(Public, "removeAll", AIScriptAPI_Sensor::RemoveAll, "", "hObject", "", false) \
    FUNCTION(Public, "removeAt", AIScriptAPI_Sensor::RemoveAt, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "add", AIScriptAPI_Sensor::Add, "bOK", "hObject, kShapeType", "", false) \
    FUNCTION(Public, "getIDAt", AIScriptAPI_Sensor::GetIDAt, "nID", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setIDAt", AIScriptAPI_Sensor::SetIDAt, "", "hObject, nIndex, nID", "", false) \
    FUNCTION(Public, "getShapeTypeAt", AIScriptAPI_Sensor::GetShapeTypeAt, "kShapeType", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setSphereCenterAt", AIScriptAPI_Sensor::SetSphereCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setSphereRadiusAt", AIScriptAPI_Sensor::SetSphereRadiusAt, "", "hObject, nIndex, nRadius", "", false) \
    FUNCTION(Public, "getSphereCenterAt", AIScriptAPI_Sensor::GetSphereCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", false) \
    FUNCTION(Public, "getSphereRadiusAt", AIScriptAPI_Sensor::GetSphereRadiusAt, "nRadius", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setBoxCenterAt", AIScriptAPI_Sensor::SetBoxCenterAt, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setBoxSizeAt", AIScriptAPI_Sensor::SetBoxSizeAt, "", "hObject, nIndex, sx, sy, sz", "", false) \
    FUNCTION(Public, "getBoxCenterAt", AIScriptAPI_Sensor::GetBoxCenterAt, "x, y, z", "hObject, nIndex, kSpace", "", false) \
    FUNCTION(Public, "getBoxSizeAt", AIScriptAPI_Sensor::GetBoxSizeAt, "sx, sy, sz", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setCategoryBitAt", AIScriptAPI_Sensor::SetCategoryBitAt, "", "hObject, nIndex, nBit, bValue", "", false) \
    FUNCTION(Public, "getCategoryBitAt", AIScriptAPI_Sensor::GetCategoryBitAt, "bValue", "hObject, nIndex, nBit", "", false) \
    FUNCTION(Public, "setMaskBitAt", AIScriptAPI_Sensor::SetMaskBitAt, "", "hObject, nIndex, nBit, bValue", "", false) \
    FUNCTION(Public, "getMaskBitAt", AIScriptAPI_Sensor::GetMaskBitAt, "bValue", "hObject, nIndex, nBit", "", false) \
    CONSTANT(Public, "kShapeTypeBox", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kShapeTypeSphere", 1, 1.0f, nullptr, false)

// The server and session packages: the current server and session of the kernel's table.
// Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_SERVER(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getStatus", AIScriptAPI_Server::GetStatus, "nStatus", "hServer", "", false) \
    FUNCTION(Public, "getName", AIScriptAPI_Server::GetName, "sName", "hServer", "", false) \
    FUNCTION(Public, "getCurrentPingDelay", AIScriptAPI_Server::GetCurrentPingDelay, "nDelay", "hServer", "", false) \
    FUNCTION(Public, "getAveragePingDelay", AIScriptAPI_Server::GetAveragePingDelay, "nDelay", "hServer", "", false) \
    FUNCTION(Public, "getSessionCount", AIScriptAPI_Server::GetSessionCount, "nCount", "hServer", "", false) \
    FUNCTION(Public, "getSessionNameAt", AIScriptAPI_Server::GetSessionNameAt, "sName", "hServer, nIndex", "", false) \
    FUNCTION(Public, "getSessionUserCountAt", AIScriptAPI_Server::GetSessionUserCountAt, "nCount", "hServer, nIndex", "", false) \
    FUNCTION(Public, "setCurrentSession", AIScriptAPI_Server::SetCurrentSession, "", "hServer, sName", "", false) \
    FUNCTION(Public, "getCurrentSession", AIScriptAPI_Server::GetCurrentSession, "hSession", "hServer", "", false) \
    FUNCTION(Hidden, "sendEvent", AIScriptAPI_Server::SendEvent, "", "hServer, sAIModel, sEvent, ...", "", true) \
    CONSTANT(Public, "kStatusConnected", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false)

#define CORVANE_SCRIPT_PACKAGE_SESSION(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getStatus", AIScriptAPI_Session::GetStatus, "nStatus", "hSession", "", false) \
    FUNCTION(Public, "getName", AIScriptAPI_Session::GetName, "sName", "hSession", "", false) \
    CONSTANT(Public, "kStatusConnected", 1, 2.0f, nullptr, false) \
    CONSTANT(Public, "kStatusPending", 1, 1.0f, nullptr, false) \
    CONSTANT(Public, "kStatusNone", 1, 0.0f, nullptr, false)

// The sfx package: an object's particle emitters, particle fields and polygon trails.
// Departures from the native mirror: the rows at 63 and 64 carry the turbulence removals under the
// vortex removals' names, so scripts (which bind a name's first row) reach only the vortex
// removals, while the natives removeParticleTurbulenceField and removeAllParticleTurbulenceFields
// run the turbulence removals (kNativeSecondNamesake); the three deprecated rows have no native.
#define CORVANE_SCRIPT_PACKAGE_SFX(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getParticleEmitterCount", AIScriptAPI_Sfx::GetParticleEmitterCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "startParticleEmitterAt", AIScriptAPI_Sfx::StartParticleEmitterAt, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "startAllParticleEmitters", AIScriptAPI_Sfx::StartAllParticleEmitters, "", "hObject", "", false) \
    FUNCTION(Public, "stopParticleEmitterAt", AIScriptAPI_Sfx::StopParticleEmitterAt, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "stopAllParticleEmitters", AIScriptAPI_Sfx::StopAllParticleEmitters, "", "hObject", "", false) \
    FUNCTION(Public, "pauseParticleEmitterAt", AIScriptAPI_Sfx::PauseParticleEmitterAt, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "pauseAllParticleEmitters", AIScriptAPI_Sfx::PauseAllParticleEmitters, "", "hObject", "", false) \
    FUNCTION(Public, "setParticleEmitterTranslationAt", AIScriptAPI_Sfx::SetParticleEmitterTranslationAt, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setParticleEmitterRotationAt", AIScriptAPI_Sfx::SetParticleEmitterRotationAt, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setParticleEmitterUniformScaleAt", AIScriptAPI_Sfx::SetParticleEmitterUniformScaleAt, "", "hObject, nIndex, nScale", "", false) \
    FUNCTION(Public, "setParticleEmitterGenerationRateAt", AIScriptAPI_Sfx::SetParticleEmitterGenerationRateAt, "", "hObject, nIndex, nRate", "", false) \
    FUNCTION(Public, "setParticleEmitterLifeTimeFactorAt", AIScriptAPI_Sfx::SetParticleEmitterLifeTimeFactorAt, "", "hObject, nIndex, nFactor", "", false) \
    FUNCTION(Public, "setParticleEmitterInitialSpeedFactorAt", AIScriptAPI_Sfx::SetParticleEmitterInitialSpeedFactorAt, "", "hObject, nIndex, nFactor", "", false) \
    FUNCTION(Public, "setParticleEmitterInitialCountFactorAt", AIScriptAPI_Sfx::SetParticleEmitterInitialCountFactorAt, "", "hObject, nIndex, nFactor", "", false) \
    FUNCTION(Public, "setParticleEmitterMaxCountLimitAt", AIScriptAPI_Sfx::SetParticleEmitterMaxCountLimitAt, "", "hObject, nIndex, nLimit", "", false) \
    FUNCTION(Public, "getParticleEmitterUniformScaleAt", AIScriptAPI_Sfx::GetParticleEmitterUniformScaleAt, "nScale", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterGenerationRateAt", AIScriptAPI_Sfx::GetParticleEmitterGenerationRateAt, "nRate", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterLifeTimeFactorAt", AIScriptAPI_Sfx::GetParticleEmitterLifeTimeFactorAt, "nFactor", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterInitialSpeedFactorAt", AIScriptAPI_Sfx::GetParticleEmitterInitialSpeedFactorAt, "nFactor", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterInitialCountFactorAt", AIScriptAPI_Sfx::GetParticleEmitterInitialCountFactorAt, "nFactor", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterMaxCountLimitAt", AIScriptAPI_Sfx::GetParticleEmitterMaxCountLimitAt, "nLimit", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterAliveParticleCountAt", AIScriptAPI_Sfx::GetParticleEmitterAliveParticleCountAt, "nCount", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterAliveParticlePositionAt", AIScriptAPI_Sfx::GetParticleEmitterAliveParticlePositionAt, "x, y, z", "hObject, nIndex, nParticle", "", false) \
    FUNCTION(Public, "getParticleEmitterAliveParticleSizeAt", AIScriptAPI_Sfx::GetParticleEmitterAliveParticleSizeAt, "nSize", "hObject, nIndex, nParticle", "", false) \
    FUNCTION(Public, "setParticleEmitterOpacityAt", AIScriptAPI_Sfx::SetParticleEmitterOpacityAt, "", "hObject, nIndex, nOpacity", "", false) \
    FUNCTION(Public, "getParticleEmitterOpacityAt", AIScriptAPI_Sfx::GetParticleEmitterOpacityAt, "nOpacity", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getParticleEmitterNameAt", AIScriptAPI_Sfx::GetParticleEmitterNameAt, "sName", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleEmitterKillBoxAt", AIScriptAPI_Sfx::SetParticleEmitterKillBoxAt, "", "hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax", "", false) \
    FUNCTION(Public, "getParticleEmitterKillBoxAt", AIScriptAPI_Sfx::GetParticleEmitterKillBoxAt, "xmin, ymin, zmin, xmax, ymax, zmax", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleEmitterUseKillBoxAt", AIScriptAPI_Sfx::SetParticleEmitterUseKillBoxAt, "", "hObject, nIndex, bUse", "", false) \
    FUNCTION(Public, "getParticleEmitterUseKillBoxAt", AIScriptAPI_Sfx::GetParticleEmitterUseKillBoxAt, "bUse", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleEmitterUseCustomForce", AIScriptAPI_Sfx::SetParticleEmitterUseCustomForce, "", "hObject, nIndex, bUse", "", false) \
    FUNCTION(Public, "getParticleEmitterUseCustomForce", AIScriptAPI_Sfx::GetParticleEmitterUseCustomForce, "bUse", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleEmitterCustomForce", AIScriptAPI_Sfx::SetParticleEmitterCustomForce, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "getParticleEmitterCustomForce", AIScriptAPI_Sfx::GetParticleEmitterCustomForce, "x, y, z", "hObject, nIndex", "", false) \
    FUNCTION(Public, "addParticleAttractorField", AIScriptAPI_Sfx::AddParticleAttractorField, "bOK", "hObject, kShapeType", "", false) \
    FUNCTION(Public, "removeParticleAttractorField", AIScriptAPI_Sfx::RemoveParticleAttractorField, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "removeAllParticleAttractorFields", AIScriptAPI_Sfx::RemoveAllParticleAttractorFields, "", "hObject", "", false) \
    FUNCTION(Public, "getParticleAttractorFieldCount", AIScriptAPI_Sfx::GetParticleAttractorFieldCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getParticleAttractorFieldShapeType", AIScriptAPI_Sfx::GetParticleAttractorFieldShapeType, "kShapeType", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleAttractorFieldStrength", AIScriptAPI_Sfx::SetParticleAttractorFieldStrength, "", "hObject, nIndex, nStrength", "", false) \
    FUNCTION(Public, "getParticleAttractorFieldStrength", AIScriptAPI_Sfx::GetParticleAttractorFieldStrength, "nStrength", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleAttractorFieldPointPosition", AIScriptAPI_Sfx::SetParticleAttractorFieldPointPosition, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "getParticleAttractorFieldPointPosition", AIScriptAPI_Sfx::GetParticleAttractorFieldPointPosition, "x, y, z", "hObject, nIndex, kSpace", "", false) \
    FUNCTION(Public, "addParticleVortexField", AIScriptAPI_Sfx::AddParticleVortexField, "bOK", "hObject", "", false) \
    FUNCTION(Public, "removeParticleVortexField", AIScriptAPI_Sfx::RemoveParticleVortexField, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "removeAllParticleVortexFields", AIScriptAPI_Sfx::RemoveAllParticleVortexFields, "", "hObject", "", false) \
    FUNCTION(Public, "setParticleVortexFieldStrength", AIScriptAPI_Sfx::SetParticleVortexFieldStrength, "", "hObject, nIndex, nStrength", "", false) \
    FUNCTION(Public, "getParticleVortexFieldStrength", AIScriptAPI_Sfx::GetParticleVortexFieldStrength, "nStrength", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleVortexFieldOrbitalSpeed", AIScriptAPI_Sfx::SetParticleVortexFieldOrbitalSpeed, "", "hObject, nIndex, nSpeed", "", false) \
    FUNCTION(Public, "getParticleVortexFieldOrbitalSpeed", AIScriptAPI_Sfx::GetParticleVortexFieldOrbitalSpeed, "nSpeed", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleVortexFieldOrbitalSpeedDamping", AIScriptAPI_Sfx::SetParticleVortexFieldOrbitalSpeedDamping, "", "hObject, nIndex, nValue", "", false) \
    FUNCTION(Public, "getParticleVortexFieldOrbitalSpeedDamping", AIScriptAPI_Sfx::GetParticleVortexFieldOrbitalSpeedDamping, "nValue", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleVortexFieldRadialPull", AIScriptAPI_Sfx::SetParticleVortexFieldRadialPull, "", "hObject, nIndex, nValue", "", false) \
    FUNCTION(Public, "getParticleVortexFieldRadialPull", AIScriptAPI_Sfx::GetParticleVortexFieldRadialPull, "nValue", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleVortexFieldRadialPullDamping", AIScriptAPI_Sfx::SetParticleVortexFieldRadialPullDamping, "", "hObject, nIndex, nValue", "", false) \
    FUNCTION(Public, "getParticleVortexFieldRadialPullDamping", AIScriptAPI_Sfx::GetParticleVortexFieldRadialPullDamping, "nValue", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleVortexFieldAxialDrop", AIScriptAPI_Sfx::SetParticleVortexFieldAxialDrop, "", "hObject, nIndex, nValue", "", false) \
    FUNCTION(Public, "getParticleVortexFieldAxialDrop", AIScriptAPI_Sfx::GetParticleVortexFieldAxialDrop, "nValue", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleVortexFieldAxialDropDamping", AIScriptAPI_Sfx::SetParticleVortexFieldAxialDropDamping, "", "hObject, nIndex, nValue", "", false) \
    FUNCTION(Public, "getParticleVortexFieldAxialDropDamping", AIScriptAPI_Sfx::GetParticleVortexFieldAxialDropDamping, "nValue", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleVortexFieldPosition", AIScriptAPI_Sfx::SetParticleVortexFieldPosition, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "addParticleTurbulenceField", AIScriptAPI_Sfx::AddParticleTurbulenceField, "bOK", "hObject", "", false) \
    FUNCTION(Public, "removeParticleVortexField", AIScriptAPI_Sfx::RemoveParticleTurbulenceField, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "removeAllParticleVortexFields", AIScriptAPI_Sfx::RemoveAllParticleTurbulenceFields, "", "hObject", "", false) \
    FUNCTION(Public, "setParticleTurbulenceFieldStrength", AIScriptAPI_Sfx::SetParticleTurbulenceFieldStrength, "", "hObject, nIndex, nStrength", "", false) \
    FUNCTION(Public, "getParticleTurbulenceFieldStrength", AIScriptAPI_Sfx::GetParticleTurbulenceFieldStrength, "nStrength", "hObject, nIndex", "", false) \
    FUNCTION(Public, "setParticleTurbulenceFieldFrequency", AIScriptAPI_Sfx::SetParticleTurbulenceFieldFrequency, "", "hObject, nIndex, nFrequency", "", false) \
    FUNCTION(Public, "getParticleTurbulenceFieldFrequency", AIScriptAPI_Sfx::GetParticleTurbulenceFieldFrequency, "nFrequency", "hObject, nIndex", "", false) \
    FUNCTION(Public, "getTrailCount", AIScriptAPI_Sfx::GetTrailCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "setTrailAnchor0At", AIScriptAPI_Sfx::SetTrailAnchor0At, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setTrailAnchor1At", AIScriptAPI_Sfx::SetTrailAnchor1At, "", "hObject, nIndex, x, y, z, kSpace", "", false) \
    FUNCTION(Public, "setTrailOpacityAt", AIScriptAPI_Sfx::SetTrailOpacityAt, "", "hObject, nIndex, nOpacity", "", false) \
    FUNCTION(Public, "getTrailOpacityAt", AIScriptAPI_Sfx::GetTrailOpacityAt, "nOpacity", "hObject, nIndex", "", false) \
    FUNCTION(Public, "startTrailAt", AIScriptAPI_Sfx::StartTrailAt, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "pauseTrailAt", AIScriptAPI_Sfx::PauseTrailAt, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "stopTrailAt", AIScriptAPI_Sfx::StopTrailAt, "", "hObject, nIndex", "", false) \
    FUNCTION(Public, "startAllTrails", AIScriptAPI_Sfx::StartAllTrails, "", "hObject", "", false) \
    FUNCTION(Public, "pauseAllTrails", AIScriptAPI_Sfx::PauseAllTrails, "", "hObject", "", false) \
    FUNCTION(Public, "stopAllTrails", AIScriptAPI_Sfx::StopAllTrails, "", "hObject", "", false) \
    FUNCTION(Deprecated, "setParticleEmitterPositionAt", AIScriptAPI_Sfx::SetParticleEmitterPositionAt, "", "hObject, nIndex, x, y, z", "", true) \
    FUNCTION(Deprecated, "setParticleEmitterOrientationAt", AIScriptAPI_Sfx::SetParticleEmitterOrientationAt, "", "hObject, nIndex, x, y, z", "", true) \
    FUNCTION(Deprecated, "playParticleEmitterAt", AIScriptAPI_Sfx::StartParticleEmitterAt, "", "hObject, nIndex", "", true) \
    CONSTANT(Public, "kShapeTypePoint", 1, 0.0f, nullptr, false)

// The shape package's material overrides, maps, UV transforms, map movies, skeleton and curves (bodies in
// AIScriptAPI_ShapeMaterials, AIScriptAPI_ShapeSkeleton and AIScriptAPI_ShapeCurves). Departures from
// the native mirror: the ten deprecated rows have no native.
#define CORVANE_SCRIPT_PACKAGE_SHAPE_MATERIALS(FUNCTION, CONSTANT) \
    FUNCTION(Public, "overrideMeshSubsetMaterialEmissive", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEmissive, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialAmbient", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialAmbient, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialDiffuse", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialDiffuse, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialSpecular", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialSpecular, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialFresnel", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialFresnel, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialShininess", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialShininess, "", "hObject, nSubsetIndex, nShininess, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialOpacity", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialOpacity, "", "hObject, nSubsetIndex, nOpacity, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialOpacityThreshold", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialOpacityThreshold, "", "hObject, nSubsetIndex, nOpacity, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialEffectIntensity", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEffectIntensity, "", "hObject, nSubsetIndex, nIntensity, nFactor", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEmissiveOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEmissiveOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialAmbientOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialAmbientOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialDiffuseOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialDiffuseOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialSpecularOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialSpecularOverride, "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialFresnelOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialFresnelOverride, "nRed, nGreen, nBlue, nIntensity, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialShininessOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialShininessOverride, "nShininess, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialOpacityOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialOpacityOverride, "nOpacity, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialOpacityThresholdOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialOpacityThresholdOverride, "nThreshold, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectIntensityOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectIntensityOverride, "nIntensity, nFactor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "overrideMeshMaterialEmissive", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialEmissive, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshMaterialAmbient", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialAmbient, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshMaterialDiffuse", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialDiffuse, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshMaterialSpecular", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialSpecular, "", "hObject, nRed, nGreen, nBlue, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshMaterialFresnel", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialFresnel, "", "hObject, nRed, nGreen, nBlue, nIntensity, nFactor", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialEffectMap0", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEffectMap0, "", "hObject, nSubsetIndex, hResource | (sMapName, kMapType)", "", false) \
    FUNCTION(Public, "overrideMeshMaterialEffectMap0", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialEffectMap0, "", "hObject, hResource | (sMapName, kMapType)", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialEffectMap1", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialEffectMap1, "", "hObject, nSubsetIndex, sMapName, kMapType", "", false) \
    FUNCTION(Public, "overrideMeshMaterialEffectMap1", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialEffectMap1, "", "hObject, sMapName, kMapType", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialNormalMap", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialNormalMap, "", "hObject, nSubsetIndex, sMapName, kMapType", "", false) \
    FUNCTION(Public, "overrideMeshMaterialNormalMap", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialNormalMap, "", "hObject, sMapName, kMapType", "", false) \
    FUNCTION(Public, "overrideMeshSubsetMaterialSpecularMap", AIScriptAPI_ShapeMaterials::OverrideMeshSubsetMaterialSpecularMap, "", "hObject, nSubsetIndex, sMapName, kMapType", "", false) \
    FUNCTION(Public, "overrideMeshMaterialSpecularMap", AIScriptAPI_ShapeMaterials::OverrideMeshMaterialSpecularMap, "", "hObject, sMapName, kMapType", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0Override", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0Override, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1Override", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1Override, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialNormalMapOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialNormalMapOverride, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialSpecularMapOverride", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialSpecularMapOverride, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialNormalMap", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialNormalMap, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialSpecularMap", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialSpecularMap, "sMapName, kMapType", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0AdditionalUVOffset", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0AdditionalUVOffset, "", "hObject, nSubsetIndex, u, v", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0AdditionalUVScale", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0AdditionalUVScale, "", "hObject, nSubsetIndex, u, v", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0AdditionalUVRotation", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0AdditionalUVRotation, "", "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap1AdditionalUVOffset", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap1AdditionalUVOffset, "", "hObject, nSubsetIndex, u, v", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap1AdditionalUVScale", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap1AdditionalUVScale, "", "hObject, nSubsetIndex, u, v", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap1AdditionalUVRotation", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap1AdditionalUVRotation, "", "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0AdditionalUVOffset", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0AdditionalUVOffset, "u, v", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0AdditionalUVScale", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0AdditionalUVScale, "u, v", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0AdditionalUVRotation", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0AdditionalUVRotation, "nCenterU, nCenterV, nAngle", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1AdditionalUVOffset", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1AdditionalUVOffset, "u, v", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1AdditionalUVScale", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1AdditionalUVScale, "u, v", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap1AdditionalUVRotation", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap1AdditionalUVRotation, "nCenterU, nCenterV, nAngle", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "playMeshSubsetMaterialEffectMap0Movie", AIScriptAPI_ShapeMaterials::PlayMeshSubsetMaterialEffectMap0Movie, "", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "pauseMeshSubsetMaterialEffectMap0Movie", AIScriptAPI_ShapeMaterials::PauseMeshSubsetMaterialEffectMap0Movie, "", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "stopMeshSubsetMaterialEffectMap0Movie", AIScriptAPI_ShapeMaterials::StopMeshSubsetMaterialEffectMap0Movie, "", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0MovieBufferingProgress", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0MovieBufferingProgress, "nProgress", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0MoviePlaybackProgress", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress, "nProgress", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", AIScriptAPI_ShapeMaterials::GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor, "nCursor", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterialEffectMap0MovieTransparentColor", AIScriptAPI_ShapeMaterials::SetMeshSubsetMaterialEffectMap0MovieTransparentColor, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance", "", false) \
    FUNCTION(Public, "getSkeletonName", AIScriptAPI_ShapeSkeleton::GetSkeletonName, "sName", "hObject", "", false) \
    FUNCTION(Public, "getSkeletonJointCount", AIScriptAPI_ShapeSkeleton::GetSkeletonJointCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getSkeletonJointNameAt", AIScriptAPI_ShapeSkeleton::GetSkeletonJointNameAt, "sName", "hObject, iJointIndex", "", false) \
    FUNCTION(Public, "overrideSkeletonJointTranslation", AIScriptAPI_ShapeSkeleton::OverrideSkeletonJointTranslation, "", "hObject, sJointName, tx, ty, tz, kSpace, nFactor", "", false) \
    FUNCTION(Public, "overrideSkeletonJointRotation", AIScriptAPI_ShapeSkeleton::OverrideSkeletonJointRotation, "", "hObject, sJointName, rx, ry, rz, kSpace, nFactor", "", false) \
    FUNCTION(Public, "overrideSkeletonJointRotationQuaternion", AIScriptAPI_ShapeSkeleton::OverrideSkeletonJointRotationQuaternion, "", "hObject, sJointName, qx, qy, qz, qw, kSpace, nFactor", "", false) \
    FUNCTION(Public, "setSkeletonJointCustomScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointCustomScale, "", "hObject, sJointName, sx, sy, sz", "", false) \
    FUNCTION(Public, "getSkeletonJointTranslation", AIScriptAPI_ShapeSkeleton::GetSkeletonJointTranslation, "x, y, z", "hObject, sJointName, kSpace", "", false) \
    FUNCTION(Public, "getSkeletonJointRotation", AIScriptAPI_ShapeSkeleton::GetSkeletonJointRotation, "x, y, z", "hObject, sJointName, kSpace", "", false) \
    FUNCTION(Public, "getSkeletonJointXAxis", AIScriptAPI_ShapeSkeleton::GetSkeletonJointXAxis, "x, y, z", "hObject, sJointName, kSpace", "", false) \
    FUNCTION(Public, "getSkeletonJointYAxis", AIScriptAPI_ShapeSkeleton::GetSkeletonJointYAxis, "x, y, z", "hObject, sJointName, kSpace", "", false) \
    FUNCTION(Public, "getSkeletonJointZAxis", AIScriptAPI_ShapeSkeleton::GetSkeletonJointZAxis, "x, y, z", "hObject, sJointName, kSpace", "", false) \
    FUNCTION(Public, "getSkeletonJointParentJointName", AIScriptAPI_ShapeSkeleton::GetSkeletonJointParentJointName, "sParent", "hObject, sJointName", "", false) \
    FUNCTION(Public, "setSkeletonJointInheritsParentUniformScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointInheritsParentUniformScale, "", "hObject, sJointName, bInherits", "", false) \
    FUNCTION(Public, "addSkeletonCloneModifier", AIScriptAPI_ShapeSkeleton::AddSkeletonCloneModifier, "", "hObject, hMasterObject", "Call this function to link the transformations of the skeleton attached to the object with the ones of the specified master object.", false) \
    FUNCTION(Public, "addCurve", AIScriptAPI_ShapeCurves::AddCurve, "bOK", "hObject, kCurveType", "", false) \
    FUNCTION(Public, "removeCurve", AIScriptAPI_ShapeCurves::RemoveCurve, "", "hObject, nCurveIndex", "", false) \
    FUNCTION(Public, "getCurveCount", AIScriptAPI_ShapeCurves::GetCurveCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "addCurvePoint", AIScriptAPI_ShapeCurves::AddCurvePoint, "", "hObject, nCurveIndex, x, y, z", "", false) \
    FUNCTION(Public, "removeCurvePoint", AIScriptAPI_ShapeCurves::RemoveCurvePoint, "", "hObject, nCurveIndex, nPointIndex", "", false) \
    FUNCTION(Public, "getCurvePointCount", AIScriptAPI_ShapeCurves::GetCurvePointCount, "nCount", "hObject, nCurveIndex", "", false) \
    FUNCTION(Public, "getCurvePoint", AIScriptAPI_ShapeCurves::GetCurvePoint, "x, y, z", "hObject, nCurveIndex, nPointIndex", "", false) \
    FUNCTION(Public, "setCurvePoint", AIScriptAPI_ShapeCurves::SetCurvePoint, "", "hObject, nCurveIndex, nPointIndex, x, y, z", "", false) \
    FUNCTION(Public, "setCurveStartColor", AIScriptAPI_ShapeCurves::SetCurveStartColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", false) \
    FUNCTION(Public, "setCurveEndColor", AIScriptAPI_ShapeCurves::SetCurveEndColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", false) \
    FUNCTION(Public, "setCurveStartOpacity", AIScriptAPI_ShapeCurves::SetCurveStartOpacity, "", "hObject, nCurveIndex, nOpacity", "", false) \
    FUNCTION(Public, "setCurveEndOpacity", AIScriptAPI_ShapeCurves::SetCurveEndOpacity, "", "hObject, nCurveIndex, nOpacity", "", false) \
    FUNCTION(Public, "getCurveStartColor", AIScriptAPI_ShapeCurves::GetCurveStartColor, "r, g, b", "hObject, nCurveIndex", "", false) \
    FUNCTION(Public, "getCurveEndColor", AIScriptAPI_ShapeCurves::GetCurveEndColor, "r, g, b", "hObject, nCurveIndex", "", false) \
    FUNCTION(Public, "evaluateCurve", AIScriptAPI_ShapeCurves::EvaluateCurve, "x, y, z, r, g, b, a", "hObject, nCurveIndex, nFactor", "", false) \
    FUNCTION(Public, "getCurveLength", AIScriptAPI_ShapeCurves::GetCurveLength, "nLength", "hObject, nCurveIndex", "", false) \
    FUNCTION(Deprecated, "setSkeletonJointTranslation", AIScriptAPI_ShapeSkeleton::SetSkeletonJointTranslation, "", "hObject, sJointName, tx, ty, tz", "", true) \
    FUNCTION(Deprecated, "setSkeletonJointRotation", AIScriptAPI_ShapeSkeleton::SetSkeletonJointRotation, "", "hObject, sJointName, rx, ry, rz", "", true) \
    FUNCTION(Deprecated, "setSkeletonJointUniformScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointUniformScale, "", "hObject, sJointName, nScale", "", true) \
    FUNCTION(Deprecated, "setSkeletonJointScale", AIScriptAPI_ShapeSkeleton::SetSkeletonJointCustomScale, "", "hObject, sJointName, sx, sy, sz", "", true) \
    FUNCTION(Deprecated, "setMeshSubsetAdditionalEmissive", AIScriptAPI_ShapeMaterials::SetMeshSubsetAdditionalEmissive, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", true) \
    FUNCTION(Deprecated, "setMeshSubsetAdditionalAmbient", AIScriptAPI_ShapeMaterials::SetMeshSubsetAdditionalAmbient, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", true) \
    FUNCTION(Deprecated, "setMeshSubsetAdditionalDiffuse", AIScriptAPI_ShapeMaterials::SetMeshSubsetAdditionalDiffuse, "", "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", true) \
    FUNCTION(Deprecated, "setMeshAdditionalEmissive", AIScriptAPI_ShapeMaterials::SetMeshAdditionalEmissive, "", "hObject, nRed, nGreen, nBlue", "", true) \
    FUNCTION(Deprecated, "setMeshAdditionalAmbient", AIScriptAPI_ShapeMaterials::SetMeshAdditionalAmbient, "", "hObject, nRed, nGreen, nBlue", "", true) \
    FUNCTION(Deprecated, "setMeshAdditionalDiffuse", AIScriptAPI_ShapeMaterials::SetMeshAdditionalDiffuse, "", "hObject, nRed, nGreen, nBlue", "", true)

// The shape package. Departures from the native mirror: the native-only setMeshSubsetVertexColors
// has no script twin.
#define CORVANE_SCRIPT_PACKAGE_SHAPE(FUNCTION, CONSTANT) \
    FUNCTION(Public, "setMeshOpacity", AIScriptAPI_Shape::SetMeshOpacity, "", "hObject, nOpacity", "", false) \
    FUNCTION(Public, "getMeshOpacity", AIScriptAPI_Shape::GetMeshOpacity, "nOpacity", "hObject", "", false) \
    FUNCTION(Public, "getMeshSubsetCount", AIScriptAPI_Shape::GetMeshSubsetCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "setMeshSubsetMaterial", AIScriptAPI_Shape::SetMeshSubsetMaterial, "", "hObject, nSubsetIndex, sMaterialName", "", false) \
    FUNCTION(Public, "getMeshSubsetMaterialName", AIScriptAPI_Shape::GetMeshSubsetMaterialName, "sMaterialName", "hObject, nSubsetIndex", "", false) \
    FUNCTION(Public, "setMeshMaterial", AIScriptAPI_Shape::SetMeshMaterial, "", "hObject, sMaterialName", "", false) \
    FUNCTION(Public, "compareMeshSubsetMaterial", AIScriptAPI_Shape::CompareMeshSubsetMaterial, "bEqual", "hObject, nSubsetIndex, sMaterialName", "", false) \
    FUNCTION(Public, "enableMeshFrustumCulling", AIScriptAPI_Shape::EnableMeshFrustumCulling, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "setMeshLightMaskBit", AIScriptAPI_Shape::SetMeshLightMaskBit, "", "hObject, nBit, bValue", "", false) \
    FUNCTION(Public, "getMeshLightMaskBit", AIScriptAPI_Shape::GetMeshLightMaskBit, "bValue", "hObject, nBit", "", false) \
    FUNCTION(Public, "setMeshProjectorMaskBit", AIScriptAPI_Shape::SetMeshProjectorMaskBit, "", "hObject, nBit, bValue", "", false) \
    FUNCTION(Public, "getMeshProjectorMaskBit", AIScriptAPI_Shape::GetMeshProjectorMaskBit, "bValue", "hObject, nBit", "", false) \
    FUNCTION(Public, "setMeshOption", AIScriptAPI_Shape::SetMeshOption, "", "hObject, kOption, bEnable", "", false) \
    FUNCTION(Public, "getMeshOption", AIScriptAPI_Shape::GetMeshOption, "bEnabled", "hObject, kOption", "", false) \
    FUNCTION(Public, "getMeshSubsetVertexColorCount", AIScriptAPI_Shape::GetMeshSubsetVertexColorCount, "nCount", "hObject, nSubset", "", false) \
    FUNCTION(Public, "createMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::CreateMeshSubsetVertexColorBuffer, "bOK", "hObject, nSubset", "", false) \
    FUNCTION(Public, "destroyMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::DestroyMeshSubsetVertexColorBuffer, "", "hObject, nSubset", "", false) \
    FUNCTION(Public, "lockMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::LockMeshSubsetVertexColorBuffer, "bOK", "hObject, nSubset, kLockMode", "", false) \
    FUNCTION(Public, "unlockMeshSubsetVertexColorBuffer", AIScriptAPI_Shape::UnlockMeshSubsetVertexColorBuffer, "", "hObject, nSubset", "", false) \
    FUNCTION(Public, "setMeshSubsetVertexColor", AIScriptAPI_Shape::SetMeshSubsetVertexColor, "", "hObject, nSubset, nVertex, r, g, b, a", "", false) \
    FUNCTION(Public, "getMeshSubsetVertexColor", AIScriptAPI_Shape::GetMeshSubsetVertexColor, "r, g, b, a", "hObject, nSubset, nVertex", "", false) \
    FUNCTION(Public, "setMeshSubsetVertexColorBufferDynamic", AIScriptAPI_Shape::SetMeshSubsetVertexColorBufferDynamic, "", "hObject, nSubset, bDynamic", "", false) \
    FUNCTION(Public, "isMeshSubsetVertexColorBufferDynamic", AIScriptAPI_Shape::IsMeshSubsetVertexColorBufferDynamic, "bDynamic", "hObject, nSubset", "", false) \
    FUNCTION(Public, "computeMeshSubsetVertexColors", AIScriptAPI_Shape::ComputeMeshSubsetVertexColors, "bOK", "hObject, nSubset", "", false) \
    FUNCTION(Public, "getMeshName", AIScriptAPI_Shape::GetMeshName, "sName", "hObject", "", false) \
    FUNCTION(Public, "getMeshTriangleCount", AIScriptAPI_Shape::GetMeshTriangleCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "getMeshVertexCount", AIScriptAPI_Shape::GetMeshVertexCount, "nCount", "hObject", "", false) \
    FUNCTION(Public, "createRuntimeMesh", AIScriptAPI_Shape::CreateRuntimeMesh, "hMesh", "hObject, bCloneExisting", "", false) \
    FUNCTION(Public, "getMesh", AIScriptAPI_Shape::GetMesh, "hMesh", "hObject", "", false) \
    FUNCTION(Public, "setMesh", AIScriptAPI_Shape::SetMesh, "bOK", "hObject, hMesh", "", false) \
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
    CONSTANT(Public, "kLockModeReadWrite", 1, 3.0f, nullptr, false) \
    CORVANE_SCRIPT_PACKAGE_SHAPE_MATERIALS(FUNCTION, CONSTANT)

// The sound package. Departures from the native mirror: enableDopplerEffect, isDopplerEffectEnabled
// and playSound have none.
#define CORVANE_SCRIPT_PACKAGE_SOUND(FUNCTION, CONSTANT) \
    FUNCTION(Public, "play", AIScriptAPI_Sound::Play, "", "hObject, nSoundIndex, nVolume, bLoop, nPriority", "", false) \
    FUNCTION(Public, "pause", AIScriptAPI_Sound::Pause, "", "hObject, nSoundIndex", "", false) \
    FUNCTION(Public, "resume", AIScriptAPI_Sound::Resume, "", "hObject, nSoundIndex", "", false) \
    FUNCTION(Public, "stop", AIScriptAPI_Sound::Stop, "", "hObject, nSoundIndex", "", false) \
    FUNCTION(Public, "setVolume", AIScriptAPI_Sound::SetVolume, "", "hObject, nSoundIndex, nVolume", "", false) \
    FUNCTION(Public, "setPitch", AIScriptAPI_Sound::SetPitch, "", "hObject, nSoundIndex, nPitch", "", false) \
    FUNCTION(Public, "isPlaying", AIScriptAPI_Sound::IsPlaying, "bPlaying", "hObject, nSoundIndex", "", false) \
    FUNCTION(Public, "isPaused", AIScriptAPI_Sound::IsPaused, "bPaused", "hObject, nSoundIndex", "", false) \
    FUNCTION(Public, "getPlaybackProgress", AIScriptAPI_Sound::GetPlaybackProgress, "nValue", "hObject, nSoundIndex", "", false) \
    FUNCTION(Public, "setPlaybackProgress", AIScriptAPI_Sound::SetPlaybackProgress, "", "hObject, nSoundIndex, nValue", "", false) \
    FUNCTION(Public, "getName", AIScriptAPI_Sound::GetName, "sName", "hObject, nSoundIndex", "", false) \
    FUNCTION(Public, "enableSpatialization", AIScriptAPI_Sound::EnableSpatialization, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "isSpatializationEnabled", AIScriptAPI_Sound::IsSpatializationEnabled, "bYes", "hObject", "", false) \
    FUNCTION(Public, "setSpatializationRolloffFactor", AIScriptAPI_Sound::SetSpatializationRolloffFactor, "", "hObject, nFactor", "", false) \
    FUNCTION(Public, "getSpatializationRolloffFactor", AIScriptAPI_Sound::GetSpatializationRolloffFactor, "nFactor", "hObject", "", false) \
    FUNCTION(Public, "setSpatializationReferenceDistance", AIScriptAPI_Sound::SetSpatializationReferenceDistance, "", "hObject, nDistance", "", false) \
    FUNCTION(Public, "getSpatializationReferenceDistance", AIScriptAPI_Sound::GetSpatializationReferenceDistance, "nDistance", "hObject", "", false) \
    FUNCTION(Public, "getSpatializationGain", AIScriptAPI_Sound::GetSpatializationGain, "nGain", "hObject", "", false) \
    FUNCTION(Public, "enableDopplerEffect", AIScriptAPI_Sound::EnableDopplerEffect, "", "hObject, bEnable", "", false) \
    FUNCTION(Public, "isDopplerEffectEnabled", AIScriptAPI_Sound::IsDopplerEffectEnabled, "bYes", "hObject", "", false) \
    FUNCTION(Public, "playSound", AIScriptAPI_Sound::PlaySound, "", "hObject, nSoundIndex", "Deprecated...", true) \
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

// The system package: device and OS queries, client functions, clipboard, date and time,
// location, folders, listings, URLs and packs. Departures from the native mirror: none; the
// deprecated getLanguage has no native.
#define CORVANE_SCRIPT_PACKAGE_SYSTEM(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getOSType", AIScriptAPI_System::GetOSType, "kType", "", "", false) \
    FUNCTION(Public, "getOSVersion", AIScriptAPI_System::GetOSVersion, "nMajor, nMinor, nBugfix", "", "", false) \
    FUNCTION(Public, "getOSVersionString", AIScriptAPI_System::GetOSVersionString, "sVersion", "", "", false) \
    FUNCTION(Public, "getOSLanguage", AIScriptAPI_System::GetOSLanguage, "kLanguage", "", "", false) \
    FUNCTION(Public, "getGPUModelDescription", AIScriptAPI_System::GetGPUModelDescription, "sModelDescription", "", "", false) \
    FUNCTION(Public, "getGPUDriverDescription", AIScriptAPI_System::GetGPUDriverDescription, "sDriverDescription", "", "", false) \
    FUNCTION(Public, "getGPUCapability", AIScriptAPI_System::GetGPUCapability, "bSupport", "kCapability", "", false) \
    FUNCTION(Public, "getDeviceUniqueIdentifier", AIScriptAPI_System::GetDeviceUniqueIdentifier, "sIdentifier", "", "", false) \
    FUNCTION(Public, "getDeviceModel", AIScriptAPI_System::GetDeviceModel, "sModel", "", "", false) \
    FUNCTION(Public, "getDeviceName", AIScriptAPI_System::GetDeviceName, "sName", "", "", false) \
    FUNCTION(Public, "getSupportedScreenResolutionCount", AIScriptAPI_System::GetSupportedScreenResolutionCount, "nCount", "", "", false) \
    FUNCTION(Public, "getSupportedScreenResolutionAt", AIScriptAPI_System::GetSupportedScreenResolutionAt, "nWidth, nHeight", "nIndex", "", false) \
    FUNCTION(Public, "getCurrentScreenResolution", AIScriptAPI_System::GetCurrentScreenResolution, "nWidth, nHeight", "", "", false) \
    FUNCTION(Public, "getCurrentScreenPixelAspectRatio", AIScriptAPI_System::GetCurrentScreenPixelAspectRatio, "nRatio", "", "", false) \
    FUNCTION(Public, "getCurrentScreenPixelDensity", AIScriptAPI_System::GetCurrentScreenPixelDensity, "nDensity", "", "", false) \
    FUNCTION(Public, "getClientType", AIScriptAPI_System::GetClientType, "kType", "", "", false) \
    FUNCTION(Public, "callClientFunction", AIScriptAPI_System::CallClientFunction, "...", "sName, ...", "", false) \
    FUNCTION(Public, "setWakeLock", AIScriptAPI_System::SetWakeLock, "", "bSet", "", false) \
    FUNCTION(Public, "getClipboardText", AIScriptAPI_System::GetClipboardText, "sText", "", "", false) \
    FUNCTION(Public, "setClipboardText", AIScriptAPI_System::SetClipboardText, "", "sText", "", false) \
    FUNCTION(Public, "getYear", AIScriptAPI_System::GetYear, "nYear", "", "", false) \
    FUNCTION(Public, "getMonth", AIScriptAPI_System::GetMonth, "nMonth", "", "", false) \
    FUNCTION(Public, "getDayOfMonth", AIScriptAPI_System::GetDayOfMonth, "nDayOfMonth", "", "", false) \
    FUNCTION(Public, "getDayOfWeek", AIScriptAPI_System::GetDayOfWeek, "nDayOfWeek", "", "", false) \
    FUNCTION(Public, "getTimeOfDay", AIScriptAPI_System::GetTimeOfDay, "nTimeOfDay", "", "", false) \
    FUNCTION(Public, "getUnixTimestampString", AIScriptAPI_System::GetUnixTimestampString, "sUnixTimestamp", "", "", false) \
    FUNCTION(Public, "areLocationUpdatesSupported", AIScriptAPI_System::AreLocationUpdatesSupported, "bYes", "", "", false) \
    FUNCTION(Public, "areLocationUpdatesEnabled", AIScriptAPI_System::AreLocationUpdatesEnabled, "bYes", "", "", false) \
    FUNCTION(Public, "enableLocationUpdates", AIScriptAPI_System::EnableLocationUpdates, "bOK", "bEnable", "", false) \
    FUNCTION(Public, "getLastKnownLocation", AIScriptAPI_System::GetLastKnownLocation, "nLatitude, nLongitude, nAltitude", "", "", false) \
    FUNCTION(Public, "areHeadingUpdatesSupported", AIScriptAPI_System::AreHeadingUpdatesSupported, "bYes", "", "", false) \
    FUNCTION(Public, "areHeadingUpdatesEnabled", AIScriptAPI_System::AreHeadingUpdatesEnabled, "bYes", "", "", false) \
    FUNCTION(Public, "enableHeadingUpdates", AIScriptAPI_System::EnableHeadingUpdates, "bOK", "bEnable", "", false) \
    FUNCTION(Public, "getLastKnownHeading", AIScriptAPI_System::GetLastKnownHeading, "nHeading", "", "", false) \
    FUNCTION(Public, "getLastKnownTrueHeading", AIScriptAPI_System::GetLastKnownTrueHeading, "nHeading", "", "", false) \
    FUNCTION(Public, "hasPersistentStorageManager", AIScriptAPI_System::HasPersistentStorageManager, "bYes", "", "", false) \
    FUNCTION(Public, "openPersistentStorageManager", AIScriptAPI_System::OpenPersistentStorageManager, "bOK", "", "", false) \
    FUNCTION(Public, "openURL", AIScriptAPI_System::OpenURL, "", "sURL, sTarget", "Call this function to open an URL.", false) \
    FUNCTION(Public, "getHomeDirectory", AIScriptAPI_System::GetHomeDirectory, "sPath", "", "", false) \
    FUNCTION(Public, "getDocumentsDirectory", AIScriptAPI_System::GetDocumentsDirectory, "sPath", "", "", false) \
    FUNCTION(Public, "getPicturesDirectory", AIScriptAPI_System::GetPicturesDirectory, "sPath", "", "", false) \
    FUNCTION(Public, "findFiles", AIScriptAPI_System::FindFiles, "bFound", "tResult, sDirectory, sFilter", "", false) \
    FUNCTION(Public, "findDirectories", AIScriptAPI_System::FindDirectories, "bFound", "tResult, sDirectory", "", false) \
    FUNCTION(Public, "getDirectoryFreeSpace", AIScriptAPI_System::GetDirectoryFreeSpace, "nSizeInKb", "sDirectory", "", false) \
    FUNCTION(Public, "install", AIScriptAPI_System::Install, "", "sPackURI", "", false) \
    FUNCTION(Public, "isInstalled", AIScriptAPI_System::IsInstalled, "bYes", "sPackURI", "", false) \
    FUNCTION(Public, "getInstallationStatus", AIScriptAPI_System::GetInstallationStatus, "nStatus", "sPackURI", "", false) \
    FUNCTION(Public, "launch", AIScriptAPI_System::Launch, "bOK", "sPackURI, sConfURI", "", false) \
    FUNCTION(Hidden, "getClientConfigString", AIScriptAPI_System::GetClientConfigString, "sValue", "sName", "", true) \
    FUNCTION(Deprecated, "getLanguage", AIScriptAPI_System::GetOSLanguage, "kLanguage", "", "", false) \
    CONSTANT(Deprecated, "kOSTypeWindowsCE", 1, 0.0f, nullptr, false) \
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

// The video package. Departures from the native mirror: none.
#define CORVANE_SCRIPT_PACKAGE_VIDEO(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getCaptureDeviceCount", AIScriptAPI_Video::GetCaptureDeviceCount, "nCount", "", "", false) \
    FUNCTION(Public, "getCaptureDeviceNameAt", AIScriptAPI_Video::GetCaptureDeviceNameAt, "sName", "nIndex", "", false) \
    FUNCTION(Public, "setActiveCaptureDevice", AIScriptAPI_Video::SetActiveCaptureDevice, "", "nIndex", "", false) \
    FUNCTION(Public, "startCaptureToPixelMap", AIScriptAPI_Video::StartCaptureToPixelMap, "bOK", "sPixelMapName", "", false) \
    FUNCTION(Public, "stopCapture", AIScriptAPI_Video::StopCapture, "", "", "", false) \
    FUNCTION(Public, "getCaptureWidth", AIScriptAPI_Video::GetCaptureWidth, "nWidth", "", "", false) \
    FUNCTION(Public, "getCaptureHeight", AIScriptAPI_Video::GetCaptureHeight, "nHeight", "", "", false) \
    FUNCTION(Public, "getCaptureHorizontalFlip", AIScriptAPI_Video::GetCaptureHorizontalFlip, "bFlip", "", "", false) \
    FUNCTION(Public, "setCaptureWidth", AIScriptAPI_Video::SetCaptureWidth, "", "nWidth", "", false) \
    FUNCTION(Public, "setCaptureHeight", AIScriptAPI_Video::SetCaptureHeight, "", "nHeight", "", false) \
    FUNCTION(Public, "setCaptureRate", AIScriptAPI_Video::SetCaptureRate, "", "nRate", "", false) \
    FUNCTION(Public, "setCaptureHorizontalFlip", AIScriptAPI_Video::SetCaptureHorizontalFlip, "", "bFlip", "", false)

// The xml package: documents, elements and attributes by handle. Departures from the native
// mirror: toJSONString has no native.
#define CORVANE_SCRIPT_PACKAGE_XML(FUNCTION, CONSTANT) \
    FUNCTION(Public, "getRootElement", AIScriptAPI_XML::GetRootElement, "hXMLElement", "hXML", "", false) \
    FUNCTION(Public, "getElementName", AIScriptAPI_XML::GetElementName, "sName", "hXMLElement", "", false) \
    FUNCTION(Public, "getElementValue", AIScriptAPI_XML::GetElementValue, "sValue", "hXMLElement", "", false) \
    FUNCTION(Public, "getElementChildCount", AIScriptAPI_XML::GetElementChildCount, "nCount", "hXMLElement", "", false) \
    FUNCTION(Public, "getElementChildAt", AIScriptAPI_XML::GetElementChildAt, "hXMLElement", "hXMLElement, nChild", "", false) \
    FUNCTION(Public, "getElementAttributeCount", AIScriptAPI_XML::GetElementAttributeCount, "nCount", "hXMLElement", "", false) \
    FUNCTION(Public, "getElementAttributeAt", AIScriptAPI_XML::GetElementAttributeAt, "hXMLAttribute", "hXMLElement, nAttribute", "", false) \
    FUNCTION(Public, "getElementAttributeWithName", AIScriptAPI_XML::GetElementAttributeWithName, "hXMLAttribute", "hXMLElement, sName", "", false) \
    FUNCTION(Public, "getElementParent", AIScriptAPI_XML::GetElementParent, "hXMLElement", "hXMLElement", "", false) \
    FUNCTION(Public, "getElementFirstChild", AIScriptAPI_XML::GetElementFirstChild, "hXMLElement", "hXMLElement", "", false) \
    FUNCTION(Public, "getElementNextSibling", AIScriptAPI_XML::GetElementNextSibling, "hXMLElement", "hXMLElement", "", false) \
    FUNCTION(Public, "getElementFirstChildWithName", AIScriptAPI_XML::GetElementFirstChildWithName, "hXMLElement", "hXMLElement, sName", "", false) \
    FUNCTION(Public, "getElementNextSiblingWithName", AIScriptAPI_XML::GetElementNextSiblingWithName, "hXMLElement", "hXMLElement, sName", "", false) \
    FUNCTION(Public, "getAttributeName", AIScriptAPI_XML::GetAttributeName, "sName", "hXMLAttribute", "", false) \
    FUNCTION(Public, "getAttributeValue", AIScriptAPI_XML::GetAttributeValue, "sValue", "hXMLAttribute", "", false) \
    FUNCTION(Public, "setElementName", AIScriptAPI_XML::SetElementName, "", "hXMLElement, sName", "", false) \
    FUNCTION(Public, "setElementValue", AIScriptAPI_XML::SetElementValue, "", "hXMLElement, sValue", "", false) \
    FUNCTION(Public, "appendElementChild", AIScriptAPI_XML::AppendElementChild, "hXMLElement", "hXMLElement, sName, sValue", "", false) \
    FUNCTION(Public, "insertElementChildAt", AIScriptAPI_XML::InsertElementChildAt, "hXMLElement", "hXMLElement, nIndex, sName, sValue", "", false) \
    FUNCTION(Public, "appendElementChildElement", AIScriptAPI_XML::AppendElementChildElement, "hXMLElement", "hXMLElement, hChild", "", false) \
    FUNCTION(Public, "insertElementChildElementAt", AIScriptAPI_XML::InsertElementChildElementAt, "hXMLElement", "hXMLElement, nIndex, hChild", "", false) \
    FUNCTION(Public, "removeElementChildAt", AIScriptAPI_XML::RemoveElementChildAt, "", "hXMLElement, nIndex", "", false) \
    FUNCTION(Public, "removeElementChild", AIScriptAPI_XML::RemoveElementChild, "", "hXMLElement, hChild", "", false) \
    FUNCTION(Public, "appendElementAttribute", AIScriptAPI_XML::AppendElementAttribute, "hXMLAttribute", "hXMLElement, sName, sValue", "", false) \
    FUNCTION(Public, "removeElementAttributeAt", AIScriptAPI_XML::RemoveElementAttributeAt, "", "hXMLElement, nIndex", "", false) \
    FUNCTION(Public, "removeElementAttribute", AIScriptAPI_XML::RemoveElementAttribute, "", "hXMLElement, hAttribute", "", false) \
    FUNCTION(Public, "setAttributeName", AIScriptAPI_XML::SetAttributeName, "", "hXMLAttribute, sName", "", false) \
    FUNCTION(Public, "setAttributeValue", AIScriptAPI_XML::SetAttributeValue, "", "hXMLAttribute, sValue", "", false) \
    FUNCTION(Public, "empty", AIScriptAPI_XML::Empty, "", "hXML", "", false) \
    FUNCTION(Public, "toString", AIScriptAPI_XML::ToString, "sValue", "hXMLElement", "", false) \
    FUNCTION(Public, "toJSONString", AIScriptAPI_XML::ToJSONString, "sValue", "hXMLElement", "", false) \
    FUNCTION(Public, "createFromString", AIScriptAPI_XML::CreateFromString, "bOK", "hXML, sValue", "", false) \
    FUNCTION(Public, "createFromResource", AIScriptAPI_XML::CreateFromResource, "bOK", "hXML, sName", "", false) \
    FUNCTION(Public, "send", AIScriptAPI_XML::Send, "bOK", "hXML, sURI", "", false) \
    FUNCTION(Public, "receive", AIScriptAPI_XML::Receive, "bOK", "hXML, sURI, sOptionalHeader", "", false) \
    FUNCTION(Public, "getSendStatus", AIScriptAPI_XML::GetSendStatus, "nStatus", "hXML", "", false) \
    FUNCTION(Public, "getReceiveStatus", AIScriptAPI_XML::GetReceiveStatus, "nStatus", "hXML", "", false) \
    FUNCTION(Public, "newInstance", AIScriptAPI_XML::NewInstance, "hXML", "", "", false) \
    FUNCTION(Public, "copy", AIScriptAPI_XML::Copy, "", "hXML, hXMLToCopy", "", false)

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
