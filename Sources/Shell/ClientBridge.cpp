/*
 * Passes calls between the player and the game client, in both directions. The host's calls go
 * down through the client table, with input and frames held back by the pause flag. Requests from
 * the game come back up through the callbacks and native handlers that the start call installs,
 * and are handed on to the Game Center, cloud, URL and movie code. Answers return to the game as
 * events addressed to a model and a handler by name. The flags, the backing size and the movie
 * handler are plain file-level variables without a lock; only the log output has one.
 */
#include "Shell/ClientBridge.h"

#include "Shell/ClientLayer.h"
#include "Shell/CloudStore.h"
#include "Shell/GameCenterController.h"
#include "Shell/OpenURL.h"
#include "Shell/WakeUpWWAN.h"

#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

bool paused = false;
bool presentingFrames = true;
int backingWidth = 320;
int backingHeight = 480;
ClientBridgeMovieHandler movieHandler = nullptr;
void* movieHandlerData = nullptr;

const ClientLayer& Client() { return ClientLayer::Current(); }

// Checks the count and type before a handler reads the string member, since the arguments come
// from the game. A null string still passes here; TextOf turns it into an empty one.
bool HasOneStringArgument(unsigned char count, const K7ZClientNativeVariable* arguments)
{
    return arguments != nullptr && count == 1 && arguments[0].type == K7ZClientNativeVariable::kTypeString;
}

const char* TextOf(const K7ZClientNativeVariable& argument)
{
    return argument.value.string != nullptr ? argument.value.string : "";
}

// Numbers cross to the game as floats, which hold every integer exactly only up to 16777216 in
// magnitude.
K7ZClientNativeVariable Number(int value)
{
    K7ZClientNativeVariable variable;
    variable.type = K7ZClientNativeVariable::kTypeNumber;
    variable.value.number = static_cast<float>(value);
    return variable;
}

// Keeps the caller's pointer and copies nothing, so the text must stay alive until the event has
// been sent.
K7ZClientNativeVariable Text(const char* text)
{
    K7ZClientNativeVariable variable;
    variable.type = K7ZClientNativeVariable::kTypeString;
    variable.value.string = text != nullptr ? text : "";
    return variable;
}

// The senders pass arguments that live on their own stack, so the pointer is good only for the
// duration of this call.
void Send(const char* model, const char* handler, int count = 0, const K7ZClientNativeVariable* arguments = nullptr)
{
    Client().SendEvent(model, handler, count, arguments);
}

// Registered with the client by address, so it has to be an object that outlives the start call
// rather than a local.
const K7ZClientFunction engineEventFunction = {"onEngineEvent", ClientBridge_OnEngineEvent};

} // namespace

// The run loop is captured before the client is initialised, and so even when that fails. The
// cache folder is handed over only once the client is up. Returns 0 on failure, 1 on success; the
// first argument is ignored.
int ClientBridge_Init(const char*, const char* documentsFolder, const char* cacheFolder)
{
    WakeUpWWAN_CaptureRunLoop();
    if (Client().Init(documentsFolder) == 0)
        return 0;
    Client().SetCacheFolder(cacheFolder);
    return 1;
}

void ClientBridge_SetBackingSize(int width, int height)
{
    backingWidth = width;
    backingHeight = height;
}

// Uses the backing size as it stands now: a size stored later does not reach the client from here.
// The callbacks are set before the packs are loaded, so they are already in place while loading
// runs; the native handlers and the client function follow it. The result is 1 whatever the client
// calls do, so a pack failure has to be read from ClientBridge_GetPackLoadError.
int ClientBridge_Start(const char* startupPackURI, const char* mainPackURI, void* view)
{
    const ClientLayer& client = Client();
    client.SetViewRotation(0);
    client.SetViewport(view, 0, 0, backingWidth, backingHeight);
    client.SetFullscreen(0);
    client.SetMode(1);
    client.SetOpenURLCallback(ClientBridge_OpenURLCallback, nullptr);
    client.SetNetworkWakeUpCallback(WakeUpWWAN, nullptr);
    client.SetPlayOverlayMovieCallback(ClientBridge_PlayOverlayMovieCallback, nullptr);
    client.SetStopOverlayMovieCallback(ClientBridge_StopOverlayMovieCallback, nullptr);
    // One function serves all three log channels; it drops the category, so the lines look alike
    // on standard error.
    client.SetLogCallbacks(ClientBridge_LogCallback, ClientBridge_LogCallback, ClientBridge_LogCallback);
    client.LoadPacks(startupPackURI, mainPackURI, nullptr);
    client.InstallNativeHandler("ios_gamecenter", "onLogin", ClientBridge_OnLogin, nullptr);
    client.InstallNativeHandler("ios_gamecenter", "onShowGC", ClientBridge_OnShowGC, nullptr);
    client.InstallNativeHandler("ios_gamecenter", "onReportAchievement", ClientBridge_OnReportAchievement, nullptr);
    client.InstallNativeHandler("ios_iCloud", "onGetContent", ClientBridge_OnGetContent, nullptr);
    client.InstallNativeHandler("ios_iCloud", "onSetContent", ClientBridge_OnSetContent, nullptr);
    client.RegisterClientFunction(engineEventFunction.name, &engineEventFunction);
    return 1;
}

// While paused neither the client's frame nor the Game Center flush runs, and the caller gets 1 as
// if a frame had been made.
unsigned ClientBridge_RunOneFrame()
{
    if (paused)
        return 1;
    const unsigned result = static_cast<unsigned>(Client().RunOneFrame());
    GameCenter_Flush();
    return result;
}

// Records the flag for the input and frame checks here, and also tells the client, which is told
// again even if the state has not changed.
void ClientBridge_SetPaused(bool on)
{
    paused = on;
    Client().Pause(on ? 1 : 0);
}

bool ClientBridge_IsPaused() { return paused; }
bool ClientBridge_IsPresentingFrames() { return presentingFrames; }
unsigned ClientBridge_GetGameFrameCount() { return Client().GetGameFrameCount(); }
bool ClientBridge_HasGameEnded() { return Client().HasGameEnded() != 0; }
const char* ClientBridge_GetPackLoadError() { return Client().GetPackLoadError(); }
void ClientBridge_Shutdown() { Client().Shutdown(); }

// Resets only the variables of this layer. The client is not called, so its own pause state and
// viewport stay as they were.
void ClientBridge_ResetState()
{
    paused = false;
    presentingFrames = true;
    backingWidth = 320;
    backingHeight = 480;
    movieHandler = nullptr;
    movieHandlerData = nullptr;
}

// Input is dropped, not queued, while paused.
void ClientBridge_OnMouseMove(float x, float y)
{
    if (!paused)
        Client().OnMouseMove(x, y);
}

void ClientBridge_OnMouseButtonDown()
{
    if (!paused)
        Client().OnMouseButtonDown();
}

void ClientBridge_OnMouseButtonUp()
{
    if (!paused)
        Client().OnMouseButtonUp();
}

void ClientBridge_OnKeyboardKey(unsigned char key, bool down)
{
    // Only a press during a pause is dropped. A key pressed before the pause and let go during it
    // still sends its release.
    if (!paused || !down)
        Client().OnKeyboardKey(key, down ? 1 : 0);
}

void ClientBridge_OnAccelerometer(float x, float y, float z)
{
    if (!paused)
        Client().OnAccelerometer(x, y, z);
}

void ClientBridge_OnTouchEvent(const K7ZClientTouch contacts[5])
{
    if (!paused)
        Client().OnTouchEvent(contacts);
}

bool ClientBridge_IsMultiTouchEnabled() { return Client().IsMultiTouchEnabled() != 0; }
bool ClientBridge_IsVirtualKeyboardNeeded() { return Client().IsVirtualKeyboardNeeded() != 0; }
void* ClientBridge_GetFocusedEditComponent() { return Client().GetFocusedEditComponent(); }

const char* ClientBridge_GetFocusedEditText()
{
    const char* text = Client().GetFocusedEditText();
    return text != nullptr ? text : "";
}

void ClientBridge_SetFocusedEditText(const char* text) { Client().SetFocusedEditText(text != nullptr ? text : ""); }
void ClientBridge_ValidateFocusedEdit() { Client().ValidateFocusedEdit(); }
void ClientBridge_OnOverlayMovieStopped() { Client().OnOverlayMovieStopped(); }

void ClientBridge_SendLoginResult(int authenticated)
{
    const K7ZClientNativeVariable argument = Number(authenticated);
    Send("ios_gamecenter", "onLoginResult", 1, &argument);
}

void ClientBridge_SendGameCenterFinished() { Send("ios_gamecenter", "onGCFinished"); }

// The handler receives the result first and the achievement's identifier second; a null identifier
// arrives as an empty string.
void ClientBridge_SendReportAchievementResult(int reported, const char* identifier)
{
    const K7ZClientNativeVariable arguments[2] = {Number(reported), Text(identifier)};
    Send("ios_gamecenter", "onReportAchievementResult", 2, arguments);
}

void ClientBridge_SendCloudContent(const char* text)
{
    const K7ZClientNativeVariable argument = Text(text);
    Send("ios_iCloud", "onContentReceived", 1, &argument);
}

void ClientBridge_SendGamepadConnected() { Send("ios_gamepadMode", "onConnect"); }
void ClientBridge_SendGamepadDisconnected() { Send("ios_gamepadMode", "onDisconnected"); }

void ClientBridge_SendButtonPressed(const char* name)
{
    const K7ZClientNativeVariable argument = Text(name);
    Send("ios_gamepadMode", "onPressButton", 1, &argument);
}

void ClientBridge_SendButtonReleased(const char* name)
{
    const K7ZClientNativeVariable argument = Text(name);
    Send("ios_gamepadMode", "onReleaseButton", 1, &argument);
}

int ClientBridge_OpenURLCallback(const char* url, void*) { return OpenURLInApplication(url); }

// Only an answer of exactly 1 counts as started; any other value, or having no handler, gives
// false.
bool ClientBridge_PlayOverlayMovieCallback(const char* url, void*)
{
    return movieHandler != nullptr && movieHandler(url, movieHandlerData) == 1;
}

void ClientBridge_StopOverlayMovieCallback(void*) {}

// The user data is kept as a bare pointer and given back on each movie request, so it must stay
// valid until another handler replaces it or the state is reset.
void ClientBridge_SetOverlayMovieHandler(ClientBridgeMovieHandler handler, void* userData)
{
    movieHandler = handler;
    movieHandlerData = userData;
}

void ClientBridge_LogCallback(unsigned, const char* text) { ClientBridge_Log(text); }

// The function-local mutex is created once, thread-safely, on the first call. Holding it over the
// whole print keeps lines from different threads from mixing. Null prints an empty line.
void ClientBridge_Log(const char* text)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
}

// The budget is asked for the length of the text without the newline that is added on output. A
// refused line is dropped, not kept for later.
void ClientBridge_GameLog(const char* text)
{
    const char* line = text != nullptr ? text : "";
    if (Corvane::EngineCore::LogBudget::Game().Admit(std::strlen(line)))
        ClientBridge_Log(line);
}

// Returns 0 in every case and leaves the results untouched, so a script cannot tell an accepted
// call from an ignored one.
unsigned ClientBridge_OnEngineEvent(unsigned argumentCount, const K7ZClientNativeVariable* arguments,
                                    K7ZClientNativeVariable*)
{
    if (argumentCount != 2 || arguments == nullptr)
        return 0;
    // The number truncated toward zero must be 1.
    const float selector = arguments[0].value.number;
    // 1.0 and 1.9 are accepted, 0.9 and 2.0 are not. Writing the range test as a negation also
    // turns away NaN, for which both comparisons are false.
    if (arguments[0].type != K7ZClientNativeVariable::kTypeNumber || !(selector >= 1.0f && selector < 2.0f))
        return 0;
    if (arguments[1].type != K7ZClientNativeVariable::kTypeBoolean)
        return 0;
    // Only stores the flag: ClientBridge_RunOneFrame does not look at it, so the game keeps
    // running and the host must ask ClientBridge_IsPresentingFrames before it presents.
    presentingFrames = arguments[1].value.boolean != 0;
    return 0;
}

void ClientBridge_OnLogin(unsigned char, K7ZClientNativeVariable*, void*) { GameCenter_Login(); }
void ClientBridge_OnShowGC(unsigned char, K7ZClientNativeVariable*, void*) { GameCenter_Show(); }

// A call with the wrong count or type is ignored without any event back to the game.
void ClientBridge_OnReportAchievement(unsigned char count, K7ZClientNativeVariable* arguments, void*)
{
    if (HasOneStringArgument(count, arguments))
        GameCenter_ReportAchievement(TextOf(arguments[0]));
}

void ClientBridge_OnGetContent(unsigned char, K7ZClientNativeVariable*, void*) { ICloud_GetContent(); }

// A null string goes on as empty text, so it reaches the store as a request to set empty content.
void ClientBridge_OnSetContent(unsigned char count, K7ZClientNativeVariable* arguments, void*)
{
    if (HasOneStringArgument(count, arguments))
        ICloud_SetContent(TextOf(arguments[0]));
}
