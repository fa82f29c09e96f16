/*
 * Gives a host application a C interface to the client, built around one engine held in a
 * file-level pointer. K7ZClient_Init creates that engine and K7ZClient_Shutdown detaches and frees
 * it; the mode has to be set before packs are loaded, because loading chooses its route by it.
 * Frames, input, edit-field access and game queries then go through the engine, or through the
 * kernel's device and first game. Host callbacks are kept in a shared record, and small adapters
 * pass the network layer's calls on to them.
 */
#include "ClientCore/Engine/ClientAPI.h"

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "ClientCore/Engine/GameManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>

using namespace Corvane::EngineCore;
using Corvane::ClientCore::ClientEngine;
using Corvane::ClientCore::GameManager;
using Corvane::ClientCore::NetworkManager;

namespace {

// The one engine behind the C functions. Null before K7ZClient_Init and again from the start of
// the teardown in K7ZClient_Shutdown, so each use has to test it first.
ClientEngine* engine = nullptr;

// Each function is stored with the user data it must be called with. The adapters
// OpenURLThroughHost and WakeUpThroughHost read this record at call time, so a replaced callback
// takes effect without the adapter changing.
struct HostCallbacks {
    K7ZClientOpenURLFunction openURL = nullptr;
    void* openURLData = nullptr;
    K7ZClientWakeUpFunction wakeUp = nullptr;
    void* wakeUpData = nullptr;
};
HostCallbacks host;

// Option index handed to Game::GetOption; K7ZClient_IsVirtualKeyboardNeeded takes a non-zero value
// as on.
constexpr u32 kGameOptionAutomaticVirtualKeyboard = 13;

// The kernel instance can exist before it is initialized; both cases give null here, so callers
// need a single test.
Kernel* InitializedKernel()
{
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr && kernel->IsInitialized() ? kernel : nullptr;
}

// Asks the kernel's factory and does not look at `engine`. The count is tested before index 0 is
// read, so an empty factory gives null.
Game* FirstGame()
{
    Kernel* kernel = InitializedKernel();
    if (kernel == nullptr || kernel->GetGameFactory() == nullptr || kernel->GetGameFactory()->GetGameCount() == 0)
        return nullptr;
    return kernel->GetGameFactory()->GetGameAt(0);
}

// Null without an engine or an initialized kernel, which lets the input functions below drop
// events that arrive too early or too late.
INPDevice* InputDevice()
{
    Kernel* kernel = engine != nullptr ? InitializedKernel() : nullptr;
    return kernel != nullptr ? kernel->GetINPDevice() : nullptr;
}

// A URL without a scheme is a local file.
String WithScheme(const char* url)
{
    String text(url);
    if (text.FindFirst("://") == kInvalidIndex)
        text.InsertAt("file://", 0);
    return text;
}

// Makes a URL fit for element text in the start-up description. Each source character is looked at
// once and the output is never rescanned, so an ampersand that belongs to an inserted entity is
// not escaped again. The result can be much longer than the input: "a&b" grows from 3 to 7
// characters.
String EscapeXML(const String& text)
{
    String out;
    for (u32 i = 0; i < text.GetCharacterCount(); ++i) {
        char c = text[i];
        switch (c) {
        case '&': out.Append("&amp;"); break;
        case '<': out.Append("&lt;"); break;
        case '>': out.Append("&gt;"); break;
        case '"': out.Append("&quot;"); break;
        case '\'': out.Append("&apos;"); break;
        default: out.Append(c); break;
        }
    }
    return out;
}

bool IsTooLong(const String& url)
{
    if (url.GetCharacterCount() <= kK7ZClientMaxURLLength)
        return false;
    Log::ErrorF(LogCategory::None, "Pack URL refused: longer than %u characters", kK7ZClientMaxURLLength);
    return true;
}

// The configuration file beside a local main pack.
String ConfigurationPathBeside(const String& mainURL)
{
    u32 scheme = mainURL.FindFirst("://");
    String rest(mainURL.GetBuffer() + (scheme == kInvalidIndex ? 0 : scheme + 3));
    u32 separator = rest.FindLastOf("/\\");
    String path;
    if (separator == kInvalidIndex)
        path = "./";
    else
        path.AppendBytes(separator + 1, rest.GetBuffer());
    return path.Append(Corvane::ClientCore::ConfigFile::kFileName);
}

// Launches the main pack with no start-up pack in front of it. Both URLs are checked before the
// engine is touched, so a refused one leaves its options and start-up URL as they were.
void LoadMainPackDirectly(const char* mainURL, const char* configurationURL)
{
    String main = WithScheme(mainURL);
    // A null configuration is passed on as the bare word "none", which gets no scheme.
    String configuration = configurationURL != nullptr ? WithScheme(configurationURL) : String("none");
    if (IsTooLong(main) || IsTooLong(configuration))
        return;
    // Options come from the folder of the main pack and are loaded before Launch. An empty main
    // URL names no folder, so loading is skipped.
    if (engine->GetOptions() != nullptr && *mainURL != '\0')
        engine->GetOptions()->Load(ConfigurationPathBeside(main));
    engine->SetStartupPackURL(String());
    engine->Launch(main, configuration, Origin::Player);
}

// Records a start-up pack and, when a main pack is named too, the description and launch that go
// with it. Nothing is launched here. The start-up URL is used as given, without WithScheme.
void SetStartupPack(const char* startupURL, const char* mainURL, const char* configurationURL)
{
    String startup(startupURL);
    if (IsTooLong(startup))
        return;
    // With no main pack just the start-up URL is set; the engine's description and launch stay
    // untouched.
    if (mainURL == nullptr || *mainURL == '\0') {
        engine->SetStartupPackURL(startup);
        return;
    }
    String main = WithScheme(mainURL);
    String configuration = configurationURL != nullptr ? WithScheme(configurationURL) : String("none");
    if (IsTooLong(main) || IsTooLong(configuration))
        return;
    // The description carries the escaped URLs, while SetStartupLaunch below gets the plain ones.
    // Escaping them there as well would hand over different URLs.
    String description("<K7ZStartUp><VE i=\"0\" n=\"Startup\">");
    description.Append("<V t=\"2\" n=\"K7ZStartUpOptions.PackURI\">").Append(EscapeXML(main)).Append("</V>");
    description.Append("<V t=\"2\" n=\"K7ZStartUpOptions.ConfigURI\">").Append(EscapeXML(configuration));
    description.Append("</V></VE></K7ZStartUp>");
    // Checked on the finished text because escaping can lengthen URLs that passed IsTooLong. It
    // comes before the three setters, so a refusal never leaves the engine with only some of them
    // updated.
    if (description.GetCharacterCount() > kK7ZClientMaxStartupDescriptionLength) {
        Log::ErrorF(LogCategory::None, "Start-up description refused: longer than %u characters",
                    kK7ZClientMaxStartupDescriptionLength);
        return;
    }
    engine->SetStartupPackURL(startup);
    engine->SetStartupDescription(description);
    // The start-up game launches what the player named: that launch stays the player's own.
    engine->SetStartupLaunch(main, configuration);
}

// The host's callbacks behind the network layer's own signatures.
void OpenURLThroughHost(const char* url, const char*, void*)
{
    // The network layer's second argument is dropped, and its user data is ignored in favour of
    // the pointer kept in `host`.
    if (host.openURL != nullptr)
        host.openURL(url, host.openURLData);
}

bool WakeUpThroughHost(void*, i32 reason)
{
    // With no host callback the answer is true; otherwise any non-zero result from the host counts
    // as true.
    return host.wakeUp == nullptr || host.wakeUp(host.wakeUpData, reason) != 0;
}

// The focused edit fields of the engine's game, local users only.
template <typename Visit>
void ForEachFocusedEdit(Visit visit)
{
    // `visit` receives the user's HUD tree and focused field, and returns true to go on to the
    // next user or false to stop. Users without a HUD tree or a focused field are passed over
    // without ending the walk.
    Game* game = engine != nullptr ? engine->GetGame() : nullptr;
    if (game == nullptr)
        return;
    for (GamePlayer* user : game->GetLocalUsers()) {
        if (!user->IsLocal() || user->GetHUDTree() == nullptr)
            continue;
        HUDElement* field = user->GetHUDTree()->GetFocusedEditField();
        if (field != nullptr && !visit(*user->GetHUDTree(), field))
            return;
    }
}

} // namespace

namespace Corvane::ClientCore {

// Builds a 17-character key from two CRC-32 values in hexadecimal and a final "1". The text is cut
// in half, the second part taking the odd character: 5 characters are hashed as 2 and 3. A single
// character fills only the first value, and an empty text leaves both at zero. The same text gives
// the same key, but different texts can collide.
String ComputeKeyString(const String& text)
{
    u32 n = text.GetCharacterCount();
    u32 a = 0;
    u32 b = 0;
    if (n == 1) {
        a = Crc32::Compute(1, text.GetBuffer(), 0);
    } else if (n >= 2) {
        a = Crc32::Compute(n / 2, text.GetBuffer(), 0);
        b = Crc32::Compute(n - n / 2, text.GetBuffer() + n / 2, 0);
    }
    String key;
    key.Format("%.8x%.8x1", a, b);
    return key;
}

// Can return null: before K7ZClient_Init, and for code that runs while K7ZClient_Shutdown is
// freeing the engine.
ClientEngine* GetClientEngine() { return engine; }

} // namespace Corvane::ClientCore

extern "C" {

int K7ZClient_Init(const char* homeFolder)
{
    // A repeated call keeps the existing engine, ignores the new `homeFolder` and reports success.
    if (engine != nullptr)
        return 1;
    engine = CORVANE_NEW(ClientEngine, MemoryCategory::None, homeFolder);
    if (engine == nullptr)
        return 0;
    return engine->Init() ? 1 : 0;
}

void K7ZClient_SetCacheFolder(const char* folder)
{
    if (engine != nullptr && engine->GetCacheManager() != nullptr)
        engine->GetCacheManager()->SetFolderOverride(String(folder != nullptr ? folder : ""));
}

void K7ZClient_SetMode(int mode)
{
    if (engine == nullptr)
        return;
    // The mode is given to the engine and to its network manager, which each receive their own
    // value. K7ZClient_LoadPacks reads the engine's, so set it before loading.
    engine->SetMode(static_cast<u32>(mode));
    if (engine->GetNetworkManager() != nullptr)
        engine->GetNetworkManager()->SetEngineMode(static_cast<u32>(mode));
}

void K7ZClient_LoadPacks(const char* startupPackURL, const char* mainPackURL, const char* configurationURL)
{
    if (engine == nullptr)
        return;
    // Null and empty both mean no start-up pack. Without one, only mode 1 loads anything, and then
    // only if a main pack pointer is given; with one, the mode makes no difference here.
    bool noStartup = startupPackURL == nullptr || *startupPackURL == '\0';
    if (engine->GetMode() == 1 && noStartup) {
        if (mainPackURL != nullptr)
            LoadMainPackDirectly(mainPackURL, configurationURL);
        return;
    }
    if (!noStartup)
        SetStartupPack(startupPackURL, mainPackURL, configurationURL);
}

void K7ZClient_Shutdown()
{
    if (engine == nullptr)
        return;
    Log::Enable(1);
    // The pointer is cleared before teardown, so a call that tests `engine` and comes back in from
    // a callback finds none instead of a half-destroyed one. `host` is reset last, which keeps the
    // host's callbacks reachable until the engine is gone.
    ClientEngine* ending = engine;
    engine = nullptr;
    ending->RequestQuit();
    Memory::Free(ending, true);
    host = HostCallbacks();
}

int K7ZClient_RunOneFrame() { return engine != nullptr ? static_cast<int>(engine->RunOneFrame()) : 0; }

void K7ZClient_Pause(int pause)
{
    Game* game = FirstGame();
    if (game == nullptr)
        return;
    // Acts only on a change of state, so repeating a call does not pause or resume twice. Values
    // other than 0 and 1 are ignored.
    if (pause == 1 && !game->IsPaused())
        game->Pause();
    else if (pause == 0 && game->IsPaused())
        game->Resume();
}

int K7ZClient_HasGameEnded()
{
    if (engine == nullptr)
        return 0;
    if (engine->IsQuitRequested() || engine->IsGameStopped())
        return 1;
    Game* game = FirstGame();
    // A paused game has not ended, and neither has one that does not exist yet: a host polling
    // during loading gets 0.
    return game != nullptr && !game->IsRunning() && !game->IsPaused() ? 1 : 0;
}

const char* K7ZClient_GetPackLoadError()
{
    return engine != nullptr ? engine->GetPackLoadError().GetBuffer() : "";
}

unsigned K7ZClient_GetGameFrameCount()
{
    Game* game = engine != nullptr ? FirstGame() : nullptr;
    // 0 is also the answer when there is no engine or no game.
    return game != nullptr ? game->GetFrameCounter() : 0;
}

void K7ZClient_SetViewport(void* view, int left, int top, int right, int bottom)
{
    if (engine != nullptr)
        engine->SetViewport(view, left, top, right, bottom);
}

void K7ZClient_SetFullscreen(int on)
{
    if (engine != nullptr)
        engine->SetFullscreen(on != 0);
}

void K7ZClient_SetViewRotation(int rotation)
{
    if (engine != nullptr)
        engine->SetViewRotation(static_cast<u32>(rotation));
}

void K7ZClient_SetOpenURLCallback(K7ZClientOpenURLFunction function, void* userData)
{
    if (engine == nullptr)
        return;
    // The record is filled before the adapter is registered, so the first call through it already
    // finds the host's function. A null function registers null in place of the adapter.
    host.openURL = function;
    host.openURLData = userData;
    NetworkManager* network = engine->GetNetworkManager();
    if (network != nullptr && network->GetHTTPConnectionManager() != nullptr)
        network->GetHTTPConnectionManager()->SetOpenURLCallback(function != nullptr ? OpenURLThroughHost : nullptr,
                                                                nullptr);
}

void K7ZClient_SetNetworkWakeUpCallback(K7ZClientWakeUpFunction function, void* userData)
{
    if (engine == nullptr)
        return;
    host.wakeUp = function;
    host.wakeUpData = userData;
    if (engine->GetNetworkManager() != nullptr)
        engine->GetNetworkManager()->SetNetworkWakeUpCallback(function != nullptr ? WakeUpThroughHost : nullptr,
                                                              nullptr);
}

void K7ZClient_SetPlayOverlayMovieCallback(K7ZClientPlayMovieFunction function, void* userData)
{
    if (engine != nullptr)
        engine->SetPlayOverlayMovieCallback(function, userData);
}

void K7ZClient_SetStopOverlayMovieCallback(K7ZClientStopMovieFunction function, void* userData)
{
    if (engine != nullptr)
        engine->SetStopOverlayMovieCallback(function, userData);
}

void K7ZClient_OnOverlayMovieStopped()
{
    Game* game = engine != nullptr ? FirstGame() : nullptr;
    if (game != nullptr)
        game->StopOverlayMovie();
}

void K7ZClient_SetLogCallbacks(K7ZClientLogFunction message, K7ZClientLogFunction warning, K7ZClientLogFunction error)
{
    if (engine == nullptr)
        return;
    Log::SetMessageCallback(message);
    Log::SetWarningCallback(warning);
    Log::SetErrorCallback(error);
}

int K7ZClient_InstallNativeHandler(const char* model, const char* handler, K7ZClientNativeHandler function,
                                   void* userData)
{
    GameManager* manager = engine != nullptr ? engine->GetGameManager() : nullptr;
    if (manager == nullptr)
        return 0;
    return manager->InstallNativeHandler(model, handler, function, userData) ? 1 : 0;
}

int K7ZClient_SendEvent(const char* model, const char* handler, int argumentCount,
                        const K7ZClientNativeVariable* arguments)
{
    GameManager* manager = engine != nullptr ? engine->GetGameManager() : nullptr;
    // A negative count is refused before the cast below, which would turn -1 into 4294967295
    // arguments.
    if (manager == nullptr || manager->GetGame() == nullptr || argumentCount < 0)
        return 0;
    Game* game = manager->GetGame();
    // The event is sent for the game's main user.
    return manager->SendEvent(game->GetMainUserID(), model, handler, static_cast<u32>(argumentCount), arguments) ? 1
                                                                                                                : 0;
}

int K7ZClient_RegisterClientFunction(const char* name, const K7ZClientFunction* function)
{
    Kernel* kernel = engine != nullptr ? InitializedKernel() : nullptr;
    if (kernel == nullptr || name == nullptr || *name == '\0' || function == nullptr)
        return 0;
    return kernel->RegisterClientFunction(name, function) ? 1 : 0;
}

int K7ZClient_IsVirtualKeyboardNeeded()
{
    if (engine == nullptr || engine->GetGameManager() == nullptr || engine->GetGame() == nullptr)
        return 0;
    bool focused = false;
    // One focused field is enough, so returning false ends the walk at the first.
    ForEachFocusedEdit([&](HUDTree&, HUDElement*) {
        focused = true;
        return false;
    });
    Game* first = FirstGame();
    // The focus comes from the engine's game, the option from the kernel's first game; both must
    // agree before the answer is 1.
    return focused && first != nullptr && first->GetOption(kGameOptionAutomaticVirtualKeyboard) != 0 ? 1 : 0;
}

void* K7ZClient_GetFocusedEditComponent()
{
    HUDElement* found = nullptr;
    ForEachFocusedEdit([&](HUDTree&, HUDElement* field) {
        found = field;
        return false;
    });
    return found;
}

const char* K7ZClient_GetFocusedEditText()
{
    const char* text = "";
    ForEachFocusedEdit([&](HUDTree&, HUDElement* field) {
        text = HUDTree::GetEditText(field);
        return false;
    });
    // Covers a field whose text is null; with no focused field the initial empty string is
    // returned. The host never gets null.
    return text != nullptr ? text : "";
}

void K7ZClient_SetFocusedEditText(const char* text)
{
    ForEachFocusedEdit([&](HUDTree&, HUDElement* field) {
        // Returning true carries on through the remaining users, so every focused local field gets
        // the text, whereas K7ZClient_GetFocusedEditText reads just the first. Null clears the
        // field.
        HUDTree::SetEditText(field, text != nullptr ? text : "");
        return true;
    });
}

void K7ZClient_ValidateFocusedEdit()
{
    ForEachFocusedEdit([&](HUDTree& tree, HUDElement*) {
        // Takes the focus away in each local user's tree that has a focused field, and leaves the
        // text alone.
        tree.ClearFocus();
        return true;
    });
}

void K7ZClient_OnMouseMove(float x, float y)
{
    INPDevice* input = InputDevice();
    const f32 position[2] = {x, y};
    if (input != nullptr)
        input->PushMouseMove(0, position);
}

void K7ZClient_OnMouseButtonDown()
{
    INPDevice* input = InputDevice();
    if (input != nullptr)
        input->PushMouseButton(0, 0, true);
}

void K7ZClient_OnMouseButtonUp()
{
    INPDevice* input = InputDevice();
    if (input != nullptr)
        input->PushMouseButton(0, 0, false);
}

void K7ZClient_OnKeyboardKey(unsigned char key, int down)
{
    INPDevice* input = InputDevice();
    if (input != nullptr)
        input->PushKey(0, key, down != 0);
}

void K7ZClient_OnAccelerometer(float x, float y, float z)
{
    INPDevice* input = InputDevice();
    const f32 motion[3] = {x, y, z};
    if (input != nullptr)
        input->SetJoypadMotion(0, 0, 0, motion);
}

// The array parameter is really a pointer, hence the null test; the caller must supply five
// elements, as all are read.
void K7ZClient_OnTouchEvent(const K7ZClientTouch contacts[5])
{
    INPDevice* input = InputDevice();
    if (input == nullptr || contacts == nullptr)
        return;
    // Active contacts are packed into the lowest slots in array order. With contacts 1 and 3
    // active, they go to slots 0 and 1, so a slot number is not a contact index.
    u32 slot = 0;
    for (u32 i = 0; i < 5; ++i) {
        if (contacts[i].tapCount <= 0)
            continue;
        const f32 position[2] = {contacts[i].x, contacts[i].y};
        input->SetTouch(0, slot++, static_cast<u8>(contacts[i].phase), static_cast<u8>(contacts[i].tapCount),
                        position);
    }
    // The slots left over are overwritten with zeros on every call; otherwise a lifted finger
    // would keep its last state.
    const f32 origin[2] = {0.0f, 0.0f};
    for (; slot < 5; ++slot)
        input->SetTouch(0, slot, 0, 0, origin);
}

int K7ZClient_IsMultiTouchEnabled()
{
    INPDevice* input = engine != nullptr ? InputDevice() : nullptr;
    return input != nullptr && input->IsMultiTouchEnabled(0) ? 1 : 0;
}

} // extern "C"
