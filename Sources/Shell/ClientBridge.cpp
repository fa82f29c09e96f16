#include "Shell/ClientBridge.h"

#include <cstdio>

namespace {

bool paused = false;
bool presentingFrames = true;

// Engine output goes to the terminal; the log file is the engine's own business.
void LogToStandardError(unsigned, const char* text) { std::fprintf(stderr, "%s\n", text); }

// This player opens no URL on the game's behalf: it reports the request and declines.
int OpenURLCallback(const char* url, void*)
{
    std::fprintf(stderr, "Open URL requested: %s\n", url != nullptr ? url : "");
    return 0;
}

// There is no cellular link to wake on this platform.
int WakeUpNetwork(void*, int) { return 0; }

// No movie player exists yet: an overlay movie ends as soon as it is asked for, so the game
// is told it did not start.
bool PlayOverlayMovieCallback(const char* url, void*)
{
    std::fprintf(stderr, "Overlay movie skipped: %s\n", url != nullptr ? url : "");
    return false;
}

void StopOverlayMovieCallback(void*) {}

bool HasOneStringArgument(unsigned char count, const K7ZClientNativeVariable* arguments)
{
    return arguments != nullptr && count == 1 && arguments[0].type == K7ZClientNativeVariable::kTypeString;
}

// The achievement service and the cloud store have no Linux counterpart yet: their handlers
// report the request so that a game's calls remain visible.
void ReportUnavailableService(const char* request, const char* text)
{
    std::fprintf(stderr, "%s: service not available on this platform%s%s\n", request, text != nullptr ? " " : "",
                 text != nullptr ? text : "");
}

void OnLogin(unsigned char, K7ZClientNativeVariable*, void*) { ReportUnavailableService("onLogin", nullptr); }
void OnShowGC(unsigned char, K7ZClientNativeVariable*, void*) { ReportUnavailableService("onShowGC", nullptr); }
void OnGetContent(unsigned char, K7ZClientNativeVariable*, void*)
{
    ReportUnavailableService("onGetContent", nullptr);
}

void OnReportAchievement(unsigned char count, K7ZClientNativeVariable* arguments, void*)
{
    if (!HasOneStringArgument(count, arguments))
        return;
    const char* text = arguments[0].value.string;
    ReportUnavailableService("onReportAchievement", text != nullptr ? text : "");
}

void OnSetContent(unsigned char count, K7ZClientNativeVariable* arguments, void*)
{
    if (!HasOneStringArgument(count, arguments))
        return;
    ReportUnavailableService("onSetContent", nullptr);
}

const K7ZClientFunction engineEventFunction = {"onEngineEvent", ClientBridge_OnEngineEvent};

} // namespace

int ClientBridge_Init(const char*, const char* documentsFolder, const char* cacheFolder)
{
    if (K7ZClient_Init(documentsFolder) == 0)
        return 0;
    K7ZClient_SetCacheFolder(cacheFolder);
    return 1;
}

int ClientBridge_Start(const char* startupPackURI, const char* mainPackURI, void* view, int viewWidth, int viewHeight)
{
    K7ZClient_SetViewRotation(0);
    K7ZClient_SetViewport(view, 0, 0, viewWidth, viewHeight);
    K7ZClient_SetFullscreen(0);
    K7ZClient_SetMode(1);
    K7ZClient_SetOpenURLCallback(OpenURLCallback, nullptr);
    K7ZClient_SetNetworkWakeUpCallback(WakeUpNetwork, nullptr);
    K7ZClient_SetPlayOverlayMovieCallback(PlayOverlayMovieCallback, nullptr);
    K7ZClient_SetStopOverlayMovieCallback(StopOverlayMovieCallback, nullptr);
    K7ZClient_SetLogCallbacks(LogToStandardError, LogToStandardError, LogToStandardError);
    K7ZClient_LoadPacks(startupPackURI, mainPackURI, nullptr);
    K7ZClient_InstallNativeHandler("ios_gamecenter", "onLogin", OnLogin, nullptr);
    K7ZClient_InstallNativeHandler("ios_gamecenter", "onShowGC", OnShowGC, nullptr);
    K7ZClient_InstallNativeHandler("ios_gamecenter", "onReportAchievement", OnReportAchievement, nullptr);
    K7ZClient_InstallNativeHandler("ios_iCloud", "onGetContent", OnGetContent, nullptr);
    K7ZClient_InstallNativeHandler("ios_iCloud", "onSetContent", OnSetContent, nullptr);
    K7ZClient_RegisterClientFunction(engineEventFunction.name, &engineEventFunction);
    return 1;
}

unsigned ClientBridge_RunOneFrame()
{
    if (paused)
        return 1;
    return static_cast<unsigned>(K7ZClient_RunOneFrame());
}

void ClientBridge_SetPaused(bool on)
{
    paused = on;
    K7ZClient_Pause(on ? 1 : 0);
}

bool ClientBridge_IsPaused() { return paused; }
bool ClientBridge_IsPresentingFrames() { return presentingFrames; }
unsigned ClientBridge_GetGameFrameCount() { return K7ZClient_GetGameFrameCount(); }
bool ClientBridge_HasGameEnded() { return K7ZClient_HasGameEnded() != 0; }
const char* ClientBridge_GetPackLoadError() { return K7ZClient_GetPackLoadError(); }
void ClientBridge_Shutdown() { K7ZClient_Shutdown(); }
void ClientBridge_OnOverlayMovieStopped() { K7ZClient_OnOverlayMovieStopped(); }

unsigned ClientBridge_OnEngineEvent(unsigned argumentCount, const K7ZClientNativeVariable* arguments,
                                    K7ZClientNativeVariable*)
{
    if (argumentCount != 2 || arguments == nullptr)
        return 0;
    // The number truncated toward zero must be 1.
    float selector = arguments[0].value.number;
    if (arguments[0].type != K7ZClientNativeVariable::kTypeNumber || !(selector >= 1.0f && selector < 2.0f))
        return 0;
    if (arguments[1].type != K7ZClientNativeVariable::kTypeBoolean)
        return 0;
    presentingFrames = arguments[1].value.boolean != 0;
    return 0;
}
