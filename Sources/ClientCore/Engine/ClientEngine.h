#pragma once

#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {
class Game;
class Kernel;
class GFXDevice;
} // namespace Corvane::EngineCore

namespace Corvane::ClientCore {

class ClientOptions;
class GameManager;
class CacheManager;
class NetworkManager;

// The driver between the host's client API and the kernel: it starts the kernel and the
// client services, loads the start-up and main packs, creates their games, configures the
// devices from the options, runs one step of its frame state machine per host tick, publishes
// the options to a settings screen and reads them back, and tears everything down in order.
class ClientEngine {
public:
    using u8 = EngineCore::u8;
    using i32 = EngineCore::i32;
    using u32 = EngineCore::u32;
    using String = EngineCore::String;

    enum State : u32 {
        kStateIdle = 0,
        kStateWaitingForStartupPack = 1,
        kStateStartupGameRunning = 2,
        kStateWaitingForMainPack = 3,
        kStateApplyingEnvironment = 4,
        kStateMainGameRunning = 5,
    };

    using PlayOverlayMovieFunction = bool (*)(const char* url, void* userData);
    using StopOverlayMovieFunction = void (*)(void* userData);

    static constexpr const char* kEngineVersion = "2.2.0.6";
    static constexpr const char* kLogFileName = "K7ZClient.log";
    static constexpr i32 kFailedRenderLimit = 4;
    // Log categories of the client layer.
    static constexpr u32 kLogPacks = 102;
    static constexpr u32 kLogStartup = 110;
    static constexpr u32 kLogApplication = 113;
    static constexpr u32 kLogGraphics = 114;
    // Game options the network manager follows.
    static constexpr u32 kGameOptionNetworkStreams = 10;
    static constexpr u32 kGameOptionNetworkStreamsUseBrowser = 26;
    static constexpr u32 kGameOptionNetworkSocketTimeout = 56;
    static constexpr u32 kGameOptionNetworkHTTPRedirectionEnabled = 73;

    explicit ClientEngine(const char* homeFolder);
    ~ClientEngine();
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    bool Init();
    u32 RunOneFrame();
    bool Start();
    bool LoadPack(const String& url);
    bool Stop(bool save);
    void RequestQuit();
    // A launch a game asks for (system.launch): its names are the game's, and a pack or a
    // configuration outside its reach is refused (false, one log line). The launch the player
    // gave its start-up game (SetStartupLaunch) stays the player's own.
    static bool LaunchPack(const String& mainPackURL, const String& configuration, void* engine);
    // Plays the main pack next, with the configuration ("none", inline "<Env>" text or a URI).
    bool Launch(const String& mainPackURL, const String& configuration, EngineCore::Origin origin);
    void SetStartupLaunch(const String& mainPackURL, const String& configuration);
    static void OnGameOptionChanged(EngineCore::Game* game, u32 option, u32 value, void* engine);
    static void OnGameQuit(EngineCore::Game* game, void* engine);

    void SetFullscreen(bool on);
    void SetViewRotation(u32 rotation);
    void SetViewport(void* view, i32 left, i32 top, i32 right, i32 bottom);
    void SetMode(u32 value) { mode = value; }
    u32 GetMode() const { return mode; }

    void SetPlayOverlayMovieCallback(PlayOverlayMovieFunction function, void* userData);
    void SetStopOverlayMovieCallback(StopOverlayMovieFunction function, void* userData);

    // Local packs are read in place (complete when their file exists); packs named by an
    // http or https URL are fetched into the file cache and read there.
    // Status of a pack: 1 ready, below 1 on its way, kPackStatusFailed when its download failed.
    static constexpr float kPackStatusFailed = -2.0f;
    // Both apply the launch rule (GamePaths::IsLaunchable) for the origin of the name: a game's
    // local pack outside its reach is failed (status) or has no path; a game's URL is checked
    // when its download is asked for, and fetched under the address rule.
    static float GetPackStatus(const String& url, EngineCore::Origin origin);
    static String GetLocalPackPath(const String& url, EngineCore::Origin origin);
    static u32 GetPackDataOffset(const String& url);

    u32 GetState() const { return state; }
    const String& GetMainPackURL() const { return mainPackURL; }
    const String& GetConfiguration() const { return configuration; }
    const String& GetStartupPackURL() const { return startupPackURL; }
    void SetStartupPackURL(const String& url) { startupPackURL = url; }
    const String& GetStartupDescription() const { return startupDescription; }
    void SetStartupDescription(const String& text) { startupDescription = text; }
    EngineCore::Game* GetGame() const { return game; }
    GameManager* GetGameManager() const { return gameManager; }
    NetworkManager* GetNetworkManager() const { return networkManager; }
    CacheManager* GetCacheManager() const { return cacheManager; }
    ClientOptions* GetOptions() const { return options; }
    const char* GetHomeFolder() const { return homeFolder; }
    bool IsQuitRequested() const { return quit != 0; }
    bool IsGameStopped() const { return gameStopped != 0; }
    i32 GetFailedRenderFrames() const { return failedRenderFrames; }
    // Why the last pack load failed, as one line naming the pack; empty after a successful load.
    const String& GetPackLoadError() const { return packLoadError; }

    // The platform's home folder and the options file path derived from the data folder.
    static String GetPlatformHomeFolder();

private:
    void SetupHomeFolder();
    bool CreateServices();
    void SaveVersion();
    void LogPlatformInformation();
    bool CreateGraphicsDevice();
    void ApplyDisplaySettings();
    void ApplyViewRotationToDevices();
    void ApplySoundLevels();
    void ApplyCacheSettings();
    void ForwardNetworkOption(u32 option, u32 value);
    // Opens and mounts one pack; the plug-ins folder given becomes the folder where the pack's
    // plug-ins were written out (or are expected), or empty when the pack holds none.
    bool OpenPack(const String& url, String& pluginFolder);
    void MountSplitPacks(const String& url);
    void ConfigureGame(const String& url);
    void ReleaseGame();
    bool FailLoad(const String& url, const char* reason);
    void FailDownload(const String& url);

    u32 StepWaitingForStartupPack();
    u32 StepWaitingForMainPack();
    u32 StepApplyingEnvironment();
    u32 StepRunning();
    void PublishOptions();
    void ReadBackOptions();
    u32 CountFailedRender();
    // Whose names the pack being loaded came from: the start-up pack is the player's, the main
    // pack is whoever launched it.
    EngineCore::Origin PackOrigin() const;

    static bool ForwardPlayOverlayMovie(EngineCore::Game* game, const String& path, void* engine);
    static void ForwardStopOverlayMovie(EngineCore::Game* game, void* engine);

    u32 state = kStateIdle;
    String mainPackURL;
    String configuration;
    EngineCore::Origin mainPackOrigin = EngineCore::Origin::Player;
    // The launch the player handed its start-up game: that game launching it is the player's.
    String startupLaunchPackURL;
    String startupLaunchConfiguration;
    EngineCore::Kernel* kernel = nullptr;
    EngineCore::Game* game = nullptr;
    GameManager* gameManager = nullptr;
    NetworkManager* networkManager = nullptr;
    CacheManager* cacheManager = nullptr;
    ClientOptions* options = nullptr;
    void* view = nullptr;
    String startupPackURL;
    String startupDescription;
    String loadedGameName;
    String packLoadError;
    char* homeFolder = nullptr;
    u8 quit = 0;
    u8 gameStopped = 0;
    u8 startPending = 1;
    u32 mode = 1;
    i32 failedRenderFrames = 0;
    // Set once the lowered render level is written, so that later failed frames do not
    // rewrite the configuration file every frame.
    u8 failsafeWritten = 0;
    PlayOverlayMovieFunction playOverlayMovie = nullptr;
    void* playOverlayMovieData = nullptr;
    StopOverlayMovieFunction stopOverlayMovie = nullptr;
    void* stopOverlayMovieData = nullptr;
};

} // namespace Corvane::ClientCore
