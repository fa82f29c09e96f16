#pragma once

#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/LowLevel/Core/String.h"

// The flat entry points through which a host starts, feeds, drives and stops the engine. Every
// one is a harmless no-op (0, null or "") while no engine exists, and all are called on the
// thread that runs the frames.

namespace Corvane::ClientCore {

// The 17-character key under which files of a URL are kept: the CRC-32 of each half of the
// text as eight lower-case hexadecimal digits, then "1".
EngineCore::String ComputeKeyString(const EngineCore::String& text);

} // namespace Corvane::ClientCore

extern "C" {

using K7ZClientNativeVariable = Corvane::EngineCore::K7ZX::AIVariable;
using K7ZClientFunction = Corvane::EngineCore::K7ZX::AIFunction;
using K7ZClientOpenURLFunction = int (*)(const char* url, void* userData);
using K7ZClientWakeUpFunction = int (*)(void* userData, int value);
using K7ZClientPlayMovieFunction = bool (*)(const char* url, void* userData);
using K7ZClientStopMovieFunction = void (*)(void* userData);
using K7ZClientLogFunction = void (*)(unsigned category, const char* text);
using K7ZClientNativeHandler = void (*)(unsigned char argumentCount, K7ZClientNativeVariable* arguments,
                                        void* userData);

// One touch contact: phase 1 began, 2 moved, 3 stationary, 4 ended, 5 cancelled; a contact is
// present when its tap count is above 0.
struct K7ZClientTouch {
    int phase;
    int tapCount;
    float x;
    float y;
};

// Longest URL and start-up description the client accepts, in characters.
inline constexpr unsigned kK7ZClientMaxURLLength = 1023;
inline constexpr unsigned kK7ZClientMaxStartupDescriptionLength = 2047;

int K7ZClient_Init(const char* homeFolder);
void K7ZClient_SetCacheFolder(const char* folder);
void K7ZClient_SetMode(int mode);
void K7ZClient_LoadPacks(const char* startupPackURL, const char* mainPackURL, const char* configurationURL);
void K7ZClient_Shutdown();

int K7ZClient_RunOneFrame();
void K7ZClient_Pause(int pause);
int K7ZClient_HasGameEnded();
// Why the last pack could not be loaded: "<pack file>: <what is wrong>", or "" when it loaded.
const char* K7ZClient_GetPackLoadError();
unsigned K7ZClient_GetGameFrameCount();

void K7ZClient_SetViewport(void* view, int left, int top, int right, int bottom);
void K7ZClient_SetFullscreen(int on);
void K7ZClient_SetViewRotation(int rotation);

void K7ZClient_SetOpenURLCallback(K7ZClientOpenURLFunction function, void* userData);
void K7ZClient_SetNetworkWakeUpCallback(K7ZClientWakeUpFunction function, void* userData);
void K7ZClient_SetPlayOverlayMovieCallback(K7ZClientPlayMovieFunction function, void* userData);
void K7ZClient_SetStopOverlayMovieCallback(K7ZClientStopMovieFunction function, void* userData);
void K7ZClient_OnOverlayMovieStopped();
void K7ZClient_SetLogCallbacks(K7ZClientLogFunction message, K7ZClientLogFunction warning,
                               K7ZClientLogFunction error);

int K7ZClient_InstallNativeHandler(const char* model, const char* handler, K7ZClientNativeHandler function,
                                   void* userData);
int K7ZClient_SendEvent(const char* model, const char* handler, int argumentCount,
                        const K7ZClientNativeVariable* arguments);
int K7ZClient_RegisterClientFunction(const char* name, const K7ZClientFunction* function);

int K7ZClient_IsVirtualKeyboardNeeded();
void* K7ZClient_GetFocusedEditComponent();
const char* K7ZClient_GetFocusedEditText();
void K7ZClient_SetFocusedEditText(const char* text);
void K7ZClient_ValidateFocusedEdit();

void K7ZClient_OnMouseMove(float x, float y);
void K7ZClient_OnMouseButtonDown();
void K7ZClient_OnMouseButtonUp();
// A key of the keyboard went down (1) or up (0); key is a kKey* code of the input package.
void K7ZClient_OnKeyboardKey(unsigned char key, int down);
void K7ZClient_OnAccelerometer(float x, float y, float z);
void K7ZClient_OnTouchEvent(const K7ZClientTouch contacts[5]);
int K7ZClient_IsMultiTouchEnabled();

} // extern "C"

namespace Corvane::ClientCore {
class ClientEngine;
// The engine behind the entry points, or null; for tests and the shell's diagnostics.
ClientEngine* GetClientEngine();
} // namespace Corvane::ClientCore
