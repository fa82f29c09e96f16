/*
 * Holds the engine's table of entry points and the one pointer that says which table the shell
 * calls through. Use moves that pointer and Current follows it, so a switch shows at the next call
 * of Current.
 */
#include "Shell/ClientLayer.h"

namespace {

// Entries are matched to the struct's members by position, so both lists must keep the same order:
// two neighbours with the same signature could be swapped without a compile error.
const ClientLayer engineLayer = {
    K7ZClient_Init,
    K7ZClient_SetCacheFolder,
    K7ZClient_SetMode,
    K7ZClient_LoadPacks,
    K7ZClient_Shutdown,
    K7ZClient_RunOneFrame,
    K7ZClient_Pause,
    K7ZClient_HasGameEnded,
    K7ZClient_GetPackLoadError,
    K7ZClient_GetGameFrameCount,
    K7ZClient_SetViewport,
    K7ZClient_SetFullscreen,
    K7ZClient_SetViewRotation,
    K7ZClient_SetOpenURLCallback,
    K7ZClient_SetNetworkWakeUpCallback,
    K7ZClient_SetPlayOverlayMovieCallback,
    K7ZClient_SetStopOverlayMovieCallback,
    K7ZClient_OnOverlayMovieStopped,
    K7ZClient_SetLogCallbacks,
    K7ZClient_InstallNativeHandler,
    K7ZClient_SendEvent,
    K7ZClient_RegisterClientFunction,
    K7ZClient_IsVirtualKeyboardNeeded,
    K7ZClient_GetFocusedEditComponent,
    K7ZClient_GetFocusedEditText,
    K7ZClient_SetFocusedEditText,
    K7ZClient_ValidateFocusedEdit,
    K7ZClient_OnMouseMove,
    K7ZClient_OnMouseButtonDown,
    K7ZClient_OnMouseButtonUp,
    K7ZClient_OnKeyboardKey,
    K7ZClient_OnAccelerometer,
    K7ZClient_OnTouchEvent,
    K7ZClient_IsMultiTouchEnabled,
};

const ClientLayer* current = &engineLayer;

} // namespace

const ClientLayer& ClientLayer::Engine() { return engineLayer; }
const ClientLayer& ClientLayer::Current() { return *current; }
void ClientLayer::Use(const ClientLayer* layer) { current = layer != nullptr ? layer : &engineLayer; }
