#pragma once

#include "ClientCore/Engine/ClientAPI.h"

// The player's thin layer over the client API: the calls it makes at start-up and each tick,
// and what the engine calls back (log, URLs, overlay movies, native handlers, the
// "onEngineEvent" client function). It keeps the pause and present-frames flags.

int ClientBridge_Init(const char* libraryFolder, const char* documentsFolder, const char* cacheFolder);
// The view is the window the engine draws into (null: the engine runs without graphics).
int ClientBridge_Start(const char* startupPackURI, const char* mainPackURI, void* view, int viewWidth, int viewHeight);
unsigned ClientBridge_RunOneFrame();
void ClientBridge_SetPaused(bool paused);
bool ClientBridge_IsPaused();
bool ClientBridge_IsPresentingFrames();
unsigned ClientBridge_GetGameFrameCount();
bool ClientBridge_HasGameEnded();
const char* ClientBridge_GetPackLoadError();
void ClientBridge_Shutdown();
void ClientBridge_OnOverlayMovieStopped();

// The client function that scripts reach by name: (1, boolean) switches presenting frames.
unsigned ClientBridge_OnEngineEvent(unsigned argumentCount, const K7ZClientNativeVariable* arguments,
                                    K7ZClientNativeVariable* results);
