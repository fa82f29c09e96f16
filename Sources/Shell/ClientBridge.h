#pragma once

#include "ClientCore/Engine/ClientAPI.h"

// The player's thin layer over the client API (through ClientLayer::Current): the calls it
// makes at start-up and each tick, the input it forwards (dropped while paused), the events it
// sends to the game's glue AI models, and what the engine calls back (log, URLs, network
// wake-up, overlay movies, the native handlers of the glue and the "onEngineEvent" client
// function). It keeps the pause and present-frames flags.

int ClientBridge_Init(const char* libraryFolder, const char* documentsFolder, const char* cacheFolder);
// The view is what the engine draws through (null: the engine runs without graphics); the
// viewport is the backing size last stored (320 x 480 until a framebuffer stores one).
int ClientBridge_Start(const char* startupPackURI, const char* mainPackURI, void* view);
void ClientBridge_SetBackingSize(int width, int height);
unsigned ClientBridge_RunOneFrame();
void ClientBridge_SetPaused(bool paused);
bool ClientBridge_IsPaused();
bool ClientBridge_IsPresentingFrames();
unsigned ClientBridge_GetGameFrameCount();
bool ClientBridge_HasGameEnded();
const char* ClientBridge_GetPackLoadError();
void ClientBridge_Shutdown();
// Back to the initial flags (not paused, presenting) and no overlay movie handler: for tests.
void ClientBridge_ResetState();

void ClientBridge_OnMouseMove(float x, float y);
void ClientBridge_OnMouseButtonDown();
void ClientBridge_OnMouseButtonUp();
// A release always goes through, so that no key stays down across a pause.
void ClientBridge_OnKeyboardKey(unsigned char key, bool down);
void ClientBridge_OnAccelerometer(float x, float y, float z);
void ClientBridge_OnTouchEvent(const K7ZClientTouch contacts[5]);
bool ClientBridge_IsMultiTouchEnabled();
bool ClientBridge_IsVirtualKeyboardNeeded();
void* ClientBridge_GetFocusedEditComponent();
const char* ClientBridge_GetFocusedEditText();
void ClientBridge_SetFocusedEditText(const char* text);
void ClientBridge_ValidateFocusedEdit();
void ClientBridge_OnOverlayMovieStopped();

void ClientBridge_SendLoginResult(int authenticated);
void ClientBridge_SendGameCenterFinished();
void ClientBridge_SendReportAchievementResult(int reported, const char* identifier);
void ClientBridge_SendCloudContent(const char* text);
void ClientBridge_SendGamepadConnected();
void ClientBridge_SendGamepadDisconnected();
void ClientBridge_SendButtonPressed(const char* name);
void ClientBridge_SendButtonReleased(const char* name);

// The engine's callbacks.
int ClientBridge_OpenURLCallback(const char* url, void* userData);
bool ClientBridge_PlayOverlayMovieCallback(const char* url, void* userData);
void ClientBridge_StopOverlayMovieCallback(void* userData);
void ClientBridge_LogCallback(unsigned category, const char* text);
// Who plays overlay movies: returns 1 when the movie started. None: every request answers 0.
using ClientBridgeMovieHandler = int (*)(const char* name, void* userData);
void ClientBridge_SetOverlayMovieHandler(ClientBridgeMovieHandler handler, void* userData);

// One line to standard error; worker threads may log, so writes are serialised.
void ClientBridge_Log(const char* text);
// A line that a game's request causes (a cloud read, an achievement listed): written only when
// the game's log budget admits it, so that a game asking in a loop loses lines, not disk.
void ClientBridge_GameLog(const char* text);

// The client function that scripts reach by name: (1, boolean) switches presenting frames.
unsigned ClientBridge_OnEngineEvent(unsigned argumentCount, const K7ZClientNativeVariable* arguments,
                                    K7ZClientNativeVariable* results);
// The five native handlers of the glue models.
void ClientBridge_OnLogin(unsigned char count, K7ZClientNativeVariable* arguments, void* userData);
void ClientBridge_OnShowGC(unsigned char count, K7ZClientNativeVariable* arguments, void* userData);
void ClientBridge_OnReportAchievement(unsigned char count, K7ZClientNativeVariable* arguments, void* userData);
void ClientBridge_OnGetContent(unsigned char count, K7ZClientNativeVariable* arguments, void* userData);
void ClientBridge_OnSetContent(unsigned char count, K7ZClientNativeVariable* arguments, void* userData);
