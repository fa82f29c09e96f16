#pragma once

#include "ClientCore/Engine/ClientAPI.h"

// The client API calls the shell makes, as one table of entry points. The shell reaches the
// engine only through the table in use: the engine's own entry points, or a stand-in that
// records the calls.
struct ClientLayer {
    decltype(&K7ZClient_Init) Init;
    decltype(&K7ZClient_SetCacheFolder) SetCacheFolder;
    decltype(&K7ZClient_SetMode) SetMode;
    decltype(&K7ZClient_LoadPacks) LoadPacks;
    decltype(&K7ZClient_Shutdown) Shutdown;
    decltype(&K7ZClient_RunOneFrame) RunOneFrame;
    decltype(&K7ZClient_Pause) Pause;
    decltype(&K7ZClient_HasGameEnded) HasGameEnded;
    decltype(&K7ZClient_GetPackLoadError) GetPackLoadError;
    decltype(&K7ZClient_GetGameFrameCount) GetGameFrameCount;
    decltype(&K7ZClient_SetViewport) SetViewport;
    decltype(&K7ZClient_SetFullscreen) SetFullscreen;
    decltype(&K7ZClient_SetViewRotation) SetViewRotation;
    decltype(&K7ZClient_SetOpenURLCallback) SetOpenURLCallback;
    decltype(&K7ZClient_SetNetworkWakeUpCallback) SetNetworkWakeUpCallback;
    decltype(&K7ZClient_SetPlayOverlayMovieCallback) SetPlayOverlayMovieCallback;
    decltype(&K7ZClient_SetStopOverlayMovieCallback) SetStopOverlayMovieCallback;
    decltype(&K7ZClient_OnOverlayMovieStopped) OnOverlayMovieStopped;
    decltype(&K7ZClient_SetLogCallbacks) SetLogCallbacks;
    decltype(&K7ZClient_InstallNativeHandler) InstallNativeHandler;
    decltype(&K7ZClient_SendEvent) SendEvent;
    decltype(&K7ZClient_RegisterClientFunction) RegisterClientFunction;
    decltype(&K7ZClient_IsVirtualKeyboardNeeded) IsVirtualKeyboardNeeded;
    decltype(&K7ZClient_GetFocusedEditComponent) GetFocusedEditComponent;
    decltype(&K7ZClient_GetFocusedEditText) GetFocusedEditText;
    decltype(&K7ZClient_SetFocusedEditText) SetFocusedEditText;
    decltype(&K7ZClient_ValidateFocusedEdit) ValidateFocusedEdit;
    decltype(&K7ZClient_OnMouseMove) OnMouseMove;
    decltype(&K7ZClient_OnMouseButtonDown) OnMouseButtonDown;
    decltype(&K7ZClient_OnMouseButtonUp) OnMouseButtonUp;
    decltype(&K7ZClient_OnKeyboardKey) OnKeyboardKey;
    decltype(&K7ZClient_OnAccelerometer) OnAccelerometer;
    decltype(&K7ZClient_OnTouchEvent) OnTouchEvent;
    decltype(&K7ZClient_IsMultiTouchEnabled) IsMultiTouchEnabled;

    // The engine's own entry points.
    static const ClientLayer& Engine();
    // The table in use (the engine's until Use is called).
    static const ClientLayer& Current();
    // Switches tables; null goes back to the engine's. The table must outlive its use.
    static void Use(const ClientLayer* layer);
};
