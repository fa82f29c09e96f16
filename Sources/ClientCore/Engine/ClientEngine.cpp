/*
 * Carries one engine from start-up to shutdown: it prepares the kernel and the game, network and
 * cache managers, then finds, mounts and configures packs so that a game can run. Launch records a
 * main pack and moves the state to waiting; LoadPack later does the work, using devices, OpenPack
 * and ConfigureGame in turn. The state field also decides how far a pack's address is trusted, so
 * it has to keep its waiting value while a pack loads. The game and the kernel reach back through
 * static callbacks that receive the engine as their user data. Init comes before the other steps,
 * because the kernel and options pointers are filled there.
 */
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Cache/CacheManager.h"

#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/System/System.h"

#include <csignal>
#include <cstring>
#include <sys/utsname.h>

namespace Corvane::ClientCore {

using namespace EngineCore;

namespace {

// Indices of game options, written by ConfigureGame and matched again in OnGameOptionChanged when
// the game changes them.
constexpr u32 kGameOptionFullscreen = 0;
constexpr u32 kGameOptionNetworkStreamsUseBrowser = 26;

// Null and empty text both give null, so callers need a single test for "nothing given". The block
// is strlen + 1 bytes long, for example 6 for "/home", and whoever frees it has to pass that same
// size.
char* CopyText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return nullptr;
    u32 size = static_cast<u32>(std::strlen(text)) + 1;
    auto* copy = static_cast<char*>(CORVANE_ALLOC(size, MemoryCategory::Misc));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

// The cache of the engine that reads its packs through it (one engine per process).
CacheManager* packCache = nullptr;

// Chooses between the two ways a pack is reached: through the cache when true, as a file read in
// place when false.
bool IsRemotePack(const String& url)
{
    return GamePaths::IsRemoteLaunch(url);
}

} // namespace

// Copies the folder name and nothing else; the kernel is not touched until Init. An empty name is
// kept as null, which makes SetupHomeFolder choose the platform's folder.
ClientEngine::ClientEngine(const char* home) : homeFolder(CopyText(home)) {}

// Takes things down in order of dependence: the game goes first, while the managers it is
// registered with still exist, then the managers, then the options, and the kernel after them.
// Each pointer is tested because Init may have ended early or skipped the services.
ClientEngine::~ClientEngine()
{
    RequestQuit();
    if (game != nullptr)
        Stop(false);
    // Done before the network manager is freed, since the cache was initialised with that manager.
    if (cacheManager != nullptr)
        cacheManager->Open(String());
    if (networkManager != nullptr)
        Memory::Free(networkManager, true);
    if (cacheManager != nullptr) {
        // GetPackStatus and its neighbours read the cache through this shared pointer, so it must
        // not outlive the cache. The comparison leaves it alone when it belongs to another engine.
        if (packCache == cacheManager)
            packCache = nullptr;
        Memory::Free(cacheManager, true);
    }
    if (gameManager != nullptr)
        Memory::Free(gameManager, true);
    if (options != nullptr) {
        // Needs the options for the path of the configuration file and a kernel that is still
        // initialised, so it has to come before both are gone.
        SaveVersion();
        Memory::Free(options, true);
    }
    mainPackURL.Empty();
    configuration.Empty();
    startupPackURL.Empty();
    startupDescription.Empty();
    if (kernel != nullptr && kernel->IsInitialized())
        kernel->Shutdown();
    // The size is computed again from the text and matches the allocation in CopyText as long as
    // the string has not changed length.
    if (homeFolder != nullptr)
        Memory::Free(homeFolder, static_cast<u32>(std::strlen(homeFolder)) + 1);
}

// Start-up ----------------------------------------------------------------------------------

String ClientEngine::GetPlatformHomeFolder()
{
    // Starts from the kernel's current data folder. After SetupHomeFolder has run, that is the
    // folder chosen there, which may be the host's.
    String folder(Kernel::GetInstance()->GetDataFolder());
    String config(folder);
    config.Append(ConfigFile::kFileName);
    if (!folder.IsEmpty() && System::FileExists(config))
        return folder;
    if (!folder.EndsWith("/"))
        folder.Append("/");
    return folder;
}

// The host's folder is used when one was given and the mode is not 0; otherwise the platform's
// folder is. A host folder gets a closing slash, so "/data/x" becomes "/data/x/", because file
// names are appended to it directly. The folder is created before the kernel is told about it.
void ClientEngine::SetupHomeFolder()
{
    String folder;
    if (homeFolder == nullptr || mode == 0) {
        folder = GetPlatformHomeFolder();
    } else {
        folder = homeFolder;
        if (!folder.EndsWith("/"))
            folder.Append("/");
    }
    System::CreateDirectoryRecursive(folder);
    kernel->SetDataFolder(folder);
}

// Fails when there is no kernel or the services cannot be made. Options that could not be
// allocated do not count as a failure, which is why the other methods test that pointer before
// using it.
bool ClientEngine::Init()
{
    kernel = Kernel::GetInstance();
    if (kernel == nullptr)
        return false;
    // The kernel is a shared instance that may already be running, so it is initialised only when
    // needed. This precedes SetupHomeFolder, which reads and replaces its data folder.
    if (!kernel->IsInitialized())
        kernel->Init(1);
    failedRenderFrames = 0;
    // Writing to a socket whose other end has closed raises SIGPIPE, which ends the process by
    // default. Once ignored, the write returns an error instead. The setting holds for the whole
    // process, the host included.
    std::signal(SIGPIPE, SIG_IGN);
    SetupHomeFolder();
    kernel->SetLaunchPackCallback(LaunchPack, this);

    options = CORVANE_NEW(ClientOptions, MemoryCategory::None);
    if (options != nullptr) {
        options->SetLogFilePath(String(kernel->GetDataFolder()).Append(kLogFileName));
        options->SetShowLog(true);
        options->Attach(this);
        options->Load(GetPlatformHomeFolder().Append(ConfigFile::kFileName));
    }
    // If a quit or stop was requested beforehand, no services are made and Init still succeeds.
    // The manager pointers then stay null.
    if (!quit && !gameStopped && !CreateServices())
        return false;
    SaveVersion();
    LogPlatformInformation();
    return true;
}

// Builds the managers in the order they need each other: the network manager takes the game
// manager, and the cache takes the network manager. On failure, whatever was already made stays in
// its field for the destructor to free.
bool ClientEngine::CreateServices()
{
    gameManager = CORVANE_NEW(GameManager, MemoryCategory::None);
    if (gameManager == nullptr)
        return false;
    networkManager = CORVANE_NEW(NetworkManager, MemoryCategory::None);
    cacheManager = CORVANE_NEW(CacheManager, MemoryCategory::None);
    if (networkManager == nullptr || cacheManager == nullptr)
        return false;
    networkManager->Init(kernel, gameManager);
    gameManager->SetNetworkManager(networkManager);
    networkManager->SetEngineMode(mode);
    cacheManager->Init(networkManager, kernel);
    cacheManager->Open(String());
    // The engine fetches and opens its own packs; status queries prepare nothing meanwhile.
    cacheManager->SetPrepareOnStatus(false);
    // Set last, so that the pack queries do not see a cache that is not yet initialised and
    // opened.
    packCache = cacheManager;
    return true;
}

// Writes the engine version to the configuration file, in mode 0 only. It runs at the end of Init
// and again from the destructor.
void ClientEngine::SaveVersion()
{
    if (mode != 0 || kernel == nullptr || !kernel->IsInitialized())
        return;
    ConfigFile file;
    String path = options != nullptr ? options->GetConfigFilePath() : String();
    file.Open(true, path);
    file.SetString("CurrentVersion", kEngineVersion);
    file.Save();
}

void ClientEngine::LogPlatformInformation()
{
    // Zeroed first, so that if uname fails the processor type is logged as an empty string and not
    // as stray memory.
    struct utsname system {};
    uname(&system);
    Log::MessageF(kLogStartup, "Processor %i :", 0);
    Log::MessageF(kLogStartup, "Processor Type : %s", system.machine);
    Log::MessageF(kLogStartup, "Processor Speed : %s", "unknown");
    // The conditional yields a temporary, which the reference keeps alive to the end of the
    // function. Without options a default DisplayMode is logged.
    const DisplayMode& display = options != nullptr ? options->GetDisplaySize() : DisplayMode{};
    Log::MessageF(kLogStartup, "Display Settings : %u x %u", display.width, display.height);
    Log::MessageF(kLogStartup, "OSVersion : %s", System::GetOSVersionString());
    Log::MessageF(kLogStartup, "Plugin Version release : %s", kEngineVersion);
}

// Loads nothing itself; it sets the state that says which pack is awaited. With no start-up pack
// the engine goes straight to waiting for the main one.
bool ClientEngine::Start()
{
    gameStopped = 0;
    startPending = 0;
    // The kernel's flag is the reverse of the mode: mode 1 clears it and mode 0 sets it. Other
    // modes leave it as it was.
    if (mode == 1)
        kernel->SetEmbeddedClient(0);
    else if (mode == 0)
        kernel->SetEmbeddedClient(1);
    if (startupPackURL.IsEmpty()) {
        Log::Message(kLogPacks, "No Loading Pack");
        state = kStateWaitingForMainPack;
        return true;
    }
    state = kStateWaitingForStartupPack;
    return true;
}

// The kernel's way in when a pack is to be launched. It works out on whose behalf the launch is
// made, since the address rule in Launch depends on that.
bool ClientEngine::LaunchPack(const String& mainPackURL, const String& configuration, void* engine)
{
    auto* self = static_cast<ClientEngine*>(engine);
    if (self == nullptr)
        return false;
    // Both address and configuration must match what SetStartupLaunch recorded; the same pack with
    // another configuration counts as the game's request. The emptiness test matters because two
    // empty addresses would otherwise match and pass as the player's.
    const bool playersOwn = !self->startupLaunchPackURL.IsEmpty() && mainPackURL == self->startupLaunchPackURL &&
                            configuration == self->startupLaunchConfiguration;
    return self->Launch(mainPackURL, configuration, playersOwn ? Origin::Player : Origin::Game);
}

bool ClientEngine::Launch(const String& url, const String& configurationURI, Origin origin)
{
    // Inline environment text and "none" name no place; a relative configuration name is
    // resolved against the pack's page when it is loaded, and checked there.
    const bool configurationIsPlace = !configurationURI.IsEmpty() && !(configurationURI == "none") &&
                                      !configurationURI.StartsWith("<Env>") &&
                                      (GamePaths::HasScheme(configurationURI) || configurationURI.StartsWith("/"));
    // Both addresses are tested before anything is stored, so a refused launch leaves the previous
    // pack, its origin and the state as they were. A configuration such as "level.xml", with
    // neither scheme nor leading slash, is not tested here.
    if (!GamePaths::IsLaunchable(origin, url) ||
        (configurationIsPlace && !GamePaths::IsLaunchable(origin, configurationURI)))
        return false;
    mainPackURL = url;
    mainPackOrigin = origin;
    if (configurationURI == "none")
        configuration.Empty();
    else
        configuration = configurationURI;
    state = kStateWaitingForMainPack;
    return true;
}

// Launches nothing; it only records the pair that LaunchPack compares with to recognise the
// player's own launch.
void ClientEngine::SetStartupLaunch(const String& url, const String& configurationURI)
{
    startupLaunchPackURL = url;
    startupLaunchConfiguration = configurationURI;
}

// The answer depends on the current state: the start-up pack counts as the player's, while a main
// pack has the origin given to Launch. Changing the state in the middle of a load would change
// which rule applies to the same address.
Origin ClientEngine::PackOrigin() const
{
    return state == kStateWaitingForStartupPack ? Origin::Player : mainPackOrigin;
}

// May be called before Init, when there is no kernel yet; Init then sees the flag and makes no
// services.
void ClientEngine::RequestQuit()
{
    quit = 1;
    if (kernel != nullptr)
        kernel->RequestShutdown();
}

bool ClientEngine::Stop(bool save)
{
    // The field is cleared first, so code that runs during the shutdown below finds no current
    // game. The local pointer keeps the reference until it is released.
    Game* stopped = game;
    game = nullptr;
    state = kStateIdle;
    if (gameManager != nullptr)
        gameManager->Stop(save);
    if (cacheManager != nullptr)
        cacheManager->SwitchTo(String());
    // The manager lets go of the game while it still exists, because it clears what it installed
    // on it.
    if (gameManager != nullptr)
        gameManager->SetGame(nullptr, String());
    if (stopped != nullptr) {
        // The overlay callbacks stay in place while the game stops and are removed before it is
        // released, as they carry this engine as their user data.
        if (stopped->IsRunning() || stopped->IsPaused()) {
            stopped->Stop();
            stopped->SetPlayOverlayMovieCallback(nullptr, nullptr);
            stopped->SetStopOverlayMovieCallback(nullptr, nullptr);
        }
        stopped->Release();
    }
    // The start-up pack's address is kept, so a later Start waits for that pack again.
    mainPackURL.Empty();
    configuration.Empty();
    return true;
}

// Packs ---------------------------------------------------------------------------------------

float ClientEngine::GetPackStatus(const String& url, Origin origin)
{
    if (packCache != nullptr && IsRemotePack(url)) {
        // The first question asks for the pack; later ones follow its download. A game's pack
        // is fetched under the address rule.
        if (packCache->FindEntry(url) == nullptr && packCache->GetFileStatus(url, false, origin) != 1.0f) {
            // Tested before AddFile, so a refused address is not requested. The failure value lets
            // the caller tell this from a download still in progress.
            if (!GamePaths::IsLaunchable(origin, url))
                return kPackStatusFailed;
            packCache->AddFile(origin, url, url, String(), String(), false, false);
        }
        return packCache->GetFileStatus(url, false, origin);
    }
    // A local file has no progress, so the result is 1 when it exists and 0 otherwise. An empty
    // path, from a refused address or a scheme not read in place, counts as absent.
    String path = GetLocalPackPath(url, origin);
    return !path.IsEmpty() && System::FileExists(path) ? 1.0f : 0.0f;
}

u32 ClientEngine::GetPackDataOffset(const String& url)
{
    // OpenPack starts reading a cached pack after the header length the cache reports. Local packs
    // are read from offset 0.
    return packCache != nullptr && IsRemotePack(url) ? packCache->GetFileHeaderLength(url) : 0;
}

String ClientEngine::GetLocalPackPath(const String& url, Origin origin)
{
    // A downloaded pack is the cache's own file; its URL went through the rule when it was asked.
    if (packCache != nullptr && IsRemotePack(url)) {
        String cached = packCache->GetCacheFilePath(url);
        System::NormalizeFilePath(cached);
        return cached;
    }
    // An empty result means the address was refused. GetPackStatus treats it as a missing file,
    // and FailLoad falls back to the address for its message.
    if (!GamePaths::IsLaunchable(origin, url))
        return String();
    String path(url);
    System::NormalizeFilePath(path);
    // Only local files are read in place; other schemes wait for the cache.
    if (path.FindFirst("://") != kInvalidIndex)
        path.Empty();
    return path;
}

// Opens one pack and hands it to the file manager. A pack that fails to open is freed here; one
// that opens is left with the file manager and is not freed by this class. The game found in it is
// reported through loadedGameName.
bool ClientEngine::OpenPack(const String& url, String& pluginFolder)
{
    String localPath = GetLocalPackPath(url, PackOrigin());
    PakFile* pack = CORVANE_NEW(PakFile, MemoryCategory::Cache);
    // The game file is looked up under the games folder, which the pack layer cuts off.
    String gamesFolder(kernel->GetGameFactory() != nullptr ? kernel->GetGameFactory()->GetGamesFolder() : String());
    if (gamesFolder.IsEmpty())
        gamesFolder = "Games/";
    String gameName(gamesFolder);
    // Without a folder (split parts) the plug-in step does not run: nothing is written relative
    // to the working folder.
    String* plugins = pluginFolder.IsEmpty() ? nullptr : &pluginFolder;
    if (pack == nullptr || !pack->Open(localPath, GetPackDataOffset(url), &gameName, "gam", plugins)) {
        Log::MessageF(kLogPacks, "%s failed to load", url.GetBuffer());
        if (pack != nullptr)
            Memory::Free(pack, true);
        return false;
    }
    Log::MessageF(kLogPacks, "%s loaded", url.GetBuffer());
    pack->SetMounted(true);
    kernel->GetFileManager()->AddPakFile(pack);
    // gameName went in holding just the folder, for example "Games/". If it comes back unchanged
    // the pack named no game, and the name found in an earlier pack is kept.
    if (!(gameName == gamesFolder))
        loadedGameName = gameName;
    return true;
}

// Mounts the numbered parts that belong to a main pack. The last three characters of the name are
// replaced by s01, s02 and so on up to s99, so "game.pak" leads to "game.s01". The first part that
// is not ready or does not open ends the search, so the numbering must have no gap.
void ClientEngine::MountSplitPacks(const String& url)
{
    String base(url);
    if (options != nullptr && !options->GetUpdatePath().IsEmpty()) {
        String directory;
        String name;
        GetLocalPackPath(url, PackOrigin()).SplitPath(directory, name, false);
        // With an update path set, the parts are sought there under the main pack's own file name,
        // not beside the pack.
        base.Assign(options->GetUpdatePath()).Append(name);
    }
    u32 characters = base.GetCharacterCount();
    // The counts are unsigned: with fewer than three characters the subtraction below would wrap
    // to a huge length.
    if (characters < 3)
        return;
    for (u32 i = 1; i < 100; ++i) {
        String suffix;
        suffix.Format(i < 10 ? "s0%u" : "s%u", i);
        String part;
        part.AppendBytes(characters - 3, base.GetBuffer()).Append(suffix);
        if (GetPackStatus(part, PackOrigin()) != 1.0f)
            return;
        String noPlugins;
        if (!OpenPack(part, noPlugins))
            return;
    }
}

// Always returns false, so LoadPack can record the reason, drop the game and leave in one
// statement. The text uses the local path when there is one and the address otherwise, as in
// "/packs/a.pak: the pack holds no game file".
bool ClientEngine::FailLoad(const String& url, const char* reason)
{
    String path = GetLocalPackPath(url, PackOrigin());
    packLoadError = path.IsEmpty() ? url : path;
    packLoadError.Append(": ");
    packLoadError.Append(reason);
    // Detached first: the manager clears what it installed on its game while that game lives.
    if (gameManager != nullptr)
        gameManager->SetGame(nullptr, String());
    if (game != nullptr) {
        game->Release();
        game = nullptr;
    }
    return false;
}

// The reason names the server's status line when a reply came, e.g. "HTTP/1.0 404 Not Found".
void ClientEngine::FailDownload(const String& url)
{
    packLoadError = url;
    packLoadError.Append(": it could not be downloaded");
    const String header = packCache != nullptr ? packCache->GetFileHTTPHeader(url) : String();
    // A 2xx reply that still failed was cut short or late: its status line would mislead.
    const u32 space = header.FindFirst(" ");
    // Looks at the first digit after the first space. In "HTTP/1.1 200 OK" the space is at index 8
    // and index 9 holds '2', so the line is left out; with "HTTP/1.0 404 Not Found" it is added in
    // brackets.
    const bool success = space != kInvalidIndex && space + 1 < header.GetCharacterCount() && header[space + 1] == '2';
    if (header.StartsWith("HTTP/") && !success) {
        // The reply holds more header lines; counting stops at the first line break, so only the
        // status line is quoted.
        u32 end = 0;
        while (end < header.GetCharacterCount() && header[end] != '\r' && header[end] != '\n')
            ++end;
        packLoadError.Append(" (");
        packLoadError.AppendBytes(end, header.GetBuffer());
        packLoadError.Append(")");
    }
    // The message is passed as an argument and not as the format, because an address may contain
    // percent signs.
    Log::ErrorF(kLogPacks, "%s", packLoadError.GetBuffer());
}

// Runs the whole load in one call: devices first, then the packs, then the game and its settings.
// The state must still be the waiting one, since it decides the pack's origin and whether this is
// the start-up pack. The state is not changed here, so moving on after success is up to the
// caller.
bool ClientEngine::LoadPack(const String& url)
{
    Log::MessageF(kLogPacks, "Loading %s", url.GetBuffer());
    packLoadError.Empty();
    if (networkManager != nullptr)
        networkManager->SetSourcePage(url);
    GFXDevice* device = kernel->GetGFXDevice();
    if (device == nullptr || !device->IsInitialized()) {
        // A failure ends the load if there is no device at all, or if its driver type is something
        // other than none.
        if (CreateGraphicsDevice()) {
            ApplyDisplaySettings();
        } else if (device == nullptr || device->GetDriverType() != GFXDevice::kDriverTypeNone) {
            Log::ErrorF(kLogGraphics, "%s[HTTP]VENDOR=%s", "Cannot create Graphics Device",
                        System::GetDisplayAdapterName());
            return FailLoad(url, "the graphics device could not be created");
        }
        // A run without graphics (no view to draw into) goes on: the game plays, nothing is drawn.
    } else {
        device->ReleaseInputs();
    }
    INPDevice* input = kernel->GetINPDevice();
    // The device initialises itself when it is made: the keyboard, the mouse and the joypads
    // are turned on whether or not it still had to be, or no pointer or key would reach the game.
    if (input != nullptr) {
        if (!input->IsInitialized())
            input->PlatformInit();
        input->PlatformEnableKeyboard(0);
        input->PlatformEnableMouse(0);
        input->PlatformEnableJoypads(0);
    }
    if (SNDDevice* sound = kernel->GetSNDDevice(); sound != nullptr)
        sound->Init();
    ApplySoundLevels();

    String localPath = GetLocalPackPath(url, PackOrigin());
    String pluginFolder(kernel->GetDataFolder());
    // Plug-ins normally go to the data folder. With external plug-ins, the pack's own folder is
    // used: "C:\packs\a.pak" gives "C:/packs/", and a bare "a.pak" gives "./".
    if (PakFile::GetExternalPlugins()) {
        String folder(localPath);
        folder.ReplaceChar('\\', '/');
        u32 slash = folder.FindLast("/");
        pluginFolder.Empty();
        if (slash == kInvalidIndex)
            pluginFolder = "./";
        else
            pluginFolder.AppendBytes(slash + 1, folder.GetBuffer());
    }
    // Cleared because OpenPack leaves the name alone when a pack holds no game; the previous
    // pack's game would otherwise be loaded again.
    loadedGameName.Empty();
    if (!OpenPack(url, pluginFolder))
        return FailLoad(url, "not a readable pack file (empty, truncated, corrupt or refused)");
    // Comes before the game is looked up, because a part that names a game replaces the name found
    // in the main pack.
    if (mode == 1)
        MountSplitPacks(url);

    game = loadedGameName.IsEmpty() ? nullptr : kernel->GetGameFactory()->GetGame(loadedGameName);
    if (game == nullptr) {
        Log::ErrorF(kLogApplication, "%s : %s", "Cannot load Application", loadedGameName.GetBuffer());
        if (loadedGameName.IsEmpty())
            return FailLoad(url, "the pack holds no game file");
        String reason("its game '");
        reason.Append(loadedGameName);
        reason.Append("' could not be loaded");
        return FailLoad(url, reason.GetBuffer());
    }
    if (!pluginFolder.IsEmpty())
        game->SetPluginsFolder(pluginFolder);
    // The host's folder is set as it was given, possibly without a closing slash. That is why the
    // send folder below adds one when needed.
    if (homeFolder != nullptr && mode != 0)
        kernel->SetDataFolder(homeFolder);
    ConfigureGame(localPath);
    // The start-up pack is registered under an empty address and a main pack under its own. The
    // cache is switched by the same rule below.
    gameManager->SetGame(game, state == kStateWaitingForStartupPack ? String() : url);
    if (cacheManager != nullptr) {
        // The cache now belongs to this pack's game; its later status queries prepare files.
        bool startup = state == kStateWaitingForStartupPack;
        cacheManager->SwitchTo(startup ? String() : url);
        cacheManager->SetPrepareOnStatus(!startup);
        // "file://" sends of this game land in a folder of its own under the home folder.
        String sendFolder;
        // The game's name becomes part of a path, so it has to be a plain file name; otherwise the
        // send folder stays empty. With data folder "/data" and game "Quest" the result is
        // "/data/Sent/Quest/".
        if (GamePaths::IsPlainFileName(loadedGameName)) {
            sendFolder.Assign(kernel->GetDataFolder());
            sendFolder.Append(sendFolder.EndsWith("/") ? "" : "/").Append("Sent/").Append(loadedGameName).Append("/");
        }
        cacheManager->SetLocalSendFolder(sendFolder);
    }
    if (options != nullptr)
        options->PassClientOptionsToKernel(String());
    return true;
}

void ClientEngine::ConfigureGame(const String& localPath)
{
    bool fullscreen = options != nullptr && options->IsEffectiveFullscreen();
    // Set before the change callback is installed, so these first values do not come back through
    // OnGameOptionChanged.
    game->SetOption(kGameOptionFullscreen, fullscreen ? 1 : 0, false);
    game->SetOption(kGameOptionNetworkStreamsUseBrowser, mode == 0 ? 1 : 0, false);
    game->SetOptionChangedCallback(OnGameOptionChanged, this);
    // The game set its socket time-out and redirection switch before the callback was there to
    // pass them on: values left by an earlier game must not outlive this one's.
    ForwardNetworkOption(kGameOptionNetworkSocketTimeout, game->GetOption(kGameOptionNetworkSocketTimeout));
    ForwardNetworkOption(kGameOptionNetworkHTTPRedirectionEnabled,
                         game->GetOption(kGameOptionNetworkHTTPRedirectionEnabled));
    game->SetPackFilePath(localPath);
    // The game gets the forwarder only if the host has a callback at this moment. A host that
    // replaces its callback later is heard at once, because the forwarder reads the field on each
    // call; one that sets its first callback later has to wait for the next pack.
    if (playOverlayMovie != nullptr)
        game->SetPlayOverlayMovieCallback(ForwardPlayOverlayMovie, this);
    else
        game->SetPlayOverlayMovieCallback(nullptr, nullptr);
    if (stopOverlayMovie != nullptr)
        game->SetStopOverlayMovieCallback(ForwardStopOverlayMovie, this);
    else
        game->SetStopOverlayMovieCallback(nullptr, nullptr);
    ApplyCacheSettings();
    game->SetQuitCallback(OnGameQuit, this);
}

// Devices -------------------------------------------------------------------------------------

// Without a view there is nothing to draw into: the top byte of the driver options then asks
// the device for the driver without graphics.
bool ClientEngine::CreateGraphicsDevice()
{
    GFXDevice* device = kernel->GetGFXDevice();
    if (device == nullptr)
        return false;
    u16 x = 0, y = 0, width = 0, height = 0;
    u8 taps = 0;
    bool postEffects = false;
    // Without options the driver without graphics is requested. With options this value is
    // replaced below, and the missing view is tested separately.
    u32 driverOptions = 0x1000000;
    if (options != nullptr) {
        const bool fullscreen = options->IsEffectiveFullscreen();
        // Fullscreen starts at the corner and takes the effective size; the viewport's offset and
        // size apply only in a window.
        x = fullscreen ? 0 : static_cast<u16>(options->GetViewportX());
        y = fullscreen ? 0 : static_cast<u16>(options->GetViewportY());
        width = static_cast<u16>(fullscreen ? options->GetEffectiveWidth() : options->GetViewportWidth());
        height = static_cast<u16>(fullscreen ? options->GetEffectiveHeight() : options->GetViewportHeight());
        const u32 aa = options->GetEffectiveAALevel();
        // Level 2 gives 2 samples, level 3 gives 4, and other levels turn smoothing off.
        taps = aa == 2 ? 2 : (aa == 3 ? 4 : 0);
        postEffects = options->GetEffectivePostRELevel() == 0;
        const u32 level = options->GetEffectiveRenderLevel();
        // Packs one flag into each of the low three bytes. Render level 0 without the experimental
        // renderer gives 0x100; if there is no view either, the top byte makes it 0x1000100. A
        // level above 1 sets neither of the two lower flags.
        driverOptions = u32(level == 1) | u32(level == 0) << 8 | u32(options->GetAllowExperimentalRenderer()) << 16;
    }
    if (view == nullptr)
        driverOptions |= 0x1000000;
    if (!device->Init(x, y, width, height, 0, 1, taps, postEffects, view, driverOptions))
        return false;
    // Done after Init has succeeded, so that the target handed to the kernel is the one of the
    // initialised device.
    kernel->SetMainRenderTarget(device->GetCurrentRenderTarget());
    if (options != nullptr)
        ApplyViewRotationToDevices();
    return true;
}

void ClientEngine::ApplyDisplaySettings()
{
    GFXDevice* device = kernel->GetGFXDevice();
    if (device == nullptr || !device->IsInitialized() || options == nullptr)
        return;
    ApplyViewRotationToDevices();
}

// Requires options, which its callers test first. The rotation is an index into the table, so 1
// turns the input device by -90 degrees; values of 4 and above leave the orientation unchanged.
void ClientEngine::ApplyViewRotationToDevices()
{
    static const i16 kDegrees[] = {0, -90, 180, 90};
    u32 rotation = options->GetViewRotation();
    INPDevice* input = kernel->GetINPDevice();
    if (rotation < 4 && input != nullptr)
        input->SetOrientation(0, kDegrees[rotation]);
}

// The sound device's volumes arrive with the sound subsystem; until then there is nothing to set.
void ClientEngine::ApplySoundLevels() {}

// The cache and network settings arrive with the network layer.
void ClientEngine::ApplyCacheSettings() {}

void ClientEngine::SetFullscreen(bool on)
{
    if (options != nullptr)
        options->SetFullscreen(on);
}

void ClientEngine::SetViewRotation(u32 rotation)
{
    if (options == nullptr)
        return;
    u32 previous = options->GetViewRotation();
    // Stored even when no device is ready; CreateGraphicsDevice applies it once the device exists.
    options->SetViewRotation(rotation);
    GFXDevice* device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    if (device != nullptr && device->IsInitialized() && previous != rotation)
        ApplyViewRotationToDevices();
}

void ClientEngine::SetViewport(void* newView, i32 left, i32 top, i32 right, i32 bottom)
{
    if (options == nullptr)
        return;
    // The host gives edges while the options keep a position and a size: left 10 and right 650
    // give a width of 640. The values are cut to 16 bits, so right and bottom must not be smaller
    // than left and top.
    options->SetViewport(static_cast<i16>(left), static_cast<i16>(top), static_cast<u16>(right - left),
                         static_cast<u16>(bottom - top));
    // The view is only remembered here; it is read when the graphics device is created.
    if (newView != view)
        view = newView;
}

// Game hooks -----------------------------------------------------------------------------------

void ClientEngine::ForwardNetworkOption(u32 option, u32 value)
{
    // There is no network manager when Init skipped the services, and the value is then dropped.
    if (networkManager == nullptr)
        return;
    if (option == kGameOptionNetworkStreams)
        networkManager->SetMaxHTTPStreams(static_cast<i32>(value));
    else if (option == kGameOptionNetworkStreamsUseBrowser)
        networkManager->SetHTTPUseBrowser(value != 0);
    else if (option == kGameOptionNetworkSocketTimeout)
        networkManager->SetSocketTimeout(static_cast<i32>(value));
    else if (option == kGameOptionNetworkHTTPRedirectionEnabled)
        networkManager->SetHTTPRedirectionEnabled(value != 0);
}

// Carries a change made by the game to the place that acts on it: display values to the client
// options, network values to the network manager. Options not listed have no effect on the client.
void ClientEngine::OnGameOptionChanged(Game*, u32 option, u32 value, void* engine)
{
    auto* self = static_cast<ClientEngine*>(engine);
    if (self == nullptr || self->options == nullptr)
        return;
    switch (option) {
    case kGameOptionFullscreen: self->SetFullscreen(value != 0); break;
    case 12: self->options->SetViewRotation(value); break;
    case 14: self->options->SetResWidth(static_cast<u16>(value)); break;
    case 15: self->options->SetResHeight(static_cast<u16>(value)); break;
    case kGameOptionNetworkStreams: self->ForwardNetworkOption(option, value); break;
    case kGameOptionNetworkStreamsUseBrowser: self->ForwardNetworkOption(option, value); break;
    case kGameOptionNetworkSocketTimeout: self->ForwardNetworkOption(option, value); break;
    case kGameOptionNetworkHTTPRedirectionEnabled: self->ForwardNetworkOption(option, value); break;
    default: break;
    }
}

void ClientEngine::OnGameQuit(Game*, void* engine)
{
    auto* self = static_cast<ClientEngine*>(engine);
    // Leaves fullscreen only when the main game quits. When the start-up pack's game ends, the
    // display mode stays as it is.
    if (self != nullptr && self->state == kStateMainGameRunning)
        self->SetFullscreen(false);
}

void ClientEngine::SetPlayOverlayMovieCallback(PlayOverlayMovieFunction function, void* userData)
{
    playOverlayMovie = function;
    playOverlayMovieData = userData;
}

void ClientEngine::SetStopOverlayMovieCallback(StopOverlayMovieFunction function, void* userData)
{
    stopOverlayMovie = function;
    stopOverlayMovieData = userData;
}

bool ClientEngine::ForwardPlayOverlayMovie(Game*, const String& path, void* engine)
{
    auto* self = static_cast<ClientEngine*>(engine);
    if (self == nullptr || self->playOverlayMovie == nullptr)
        return false;
    // The text belongs to the game's string and is only lent for the call, so a host that needs it
    // later must copy it. With no host callback the answer is false, meaning that no movie was
    // started.
    return self->playOverlayMovie(path.GetBuffer(), self->playOverlayMovieData);
}

void ClientEngine::ForwardStopOverlayMovie(Game*, void* engine)
{
    auto* self = static_cast<ClientEngine*>(engine);
    if (self != nullptr && self->stopOverlayMovie != nullptr)
        self->stopOverlayMovie(self->stopOverlayMovieData);
}

} // namespace Corvane::ClientCore
