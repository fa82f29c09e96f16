#pragma once

#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <pthread.h>

namespace Corvane::EngineCore {

namespace K7ZX {
struct AIFunction;
}

class AINativeAPI;
class AIScriptAPI;
class Buffer;
class FileManager;
class GFXDevice;
class GFXIndexBuffer;
class GFXParticleSystemUpdater;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class Game;
class GameFactory;
class INPDevice;
class Localization;
class LocationState;
class MOVPlayer;
class ObjectFactory;
class ObjectModelFactory;
class Renderer;
class ResourceFactory;
class SNDDevice;
class Scene;
class SceneFactory;
class SceneOceanUpdater;
class Timer;
class VIDDevice;

// The engine's single process-wide object: it creates every engine service, drives the
// frame and tears the services down, and holds the state that many parts read through it
// (data folders, profiles, the resource-folder stack, the current game and scene, the main
// render target, the client's options, functions and callbacks). All of it is used on the
// main thread; worker threads only read the data folders, which are set before any request.
class Kernel {
public:
    struct SessionInfos {
        String name;
        u32 userCount = 0;
    };
    struct ServerInfos {
        String name;
        IntegerHashTable<SessionInfos> sessions;
    };
    // Servers and sessions the client network layer knows, and the network status.
    struct ServerTable {
        static constexpr u32 kStatusNone = 0;
        static constexpr u32 kStatusPending = 1;
        static constexpr u32 kStatusAuthenticated = 2;
        static constexpr u32 kStatusSearchFinished = 3;
        // The server and session statuses: none, pending, then connected.
        static constexpr u32 kStatusConnected = 2;
        // A server's name is a host and maybe a port ("host" or "host:port"): a host name as long
        // as DNS allows, then at most ":65535".
        static constexpr u32 kMaxHostNameLength = 253;
        static constexpr u32 kMaxServerNameLength = kMaxHostNameLength + 6;
        // A session's name travels in the EnterSession frame beside the application id, its
        // length and its NUL: the frame's payload limit (1 MiB) less those 9 bytes.
        static constexpr u32 kMaxSessionNameLength = (1u << 20) - 9;
        // What each entry a script adds costs beside its name's bytes.
        static constexpr u64 kHeldPerServer = sizeof(u32) + sizeof(ServerInfos);
        static constexpr u64 kHeldPerSession = sizeof(u32) + sizeof(SessionInfos);

        IntegerHashTable<ServerInfos> servers;
        u32 networkStatus = kStatusNone;
        // The server and session a script chose (ids are CRC-32 values of their names), their
        // statuses (none, pending, connected) and the delays measured on that server.
        u32 currentServerId = 0;
        u32 serverStatus = kStatusNone;
        float currentPingDelay = 0.0f;
        float averagePingDelay = 0.0f;
        u32 currentSessionId = 0;
        u32 sessionStatus = kStatusNone;
        String environmentServerURL;
        // That URL's bytes, taken before a script's URL is copied (Game::SetCurrentUserEnvironmentURL).
        GameBudgetShare environmentURLShare;
        // The servers and sessions scripts named (network.setCurrentServer,
        // server.setCurrentSession): each entry's record and name, taken before it is added,
        // given back when the table is emptied. What the network found counts in the client's
        // network environment.
        GameBudgetShare namedShare;
    };

    // The client callbacks: the user data is passed back as the last argument of every call.
    using CacheAddFileCallback = void (*)(const String& path, const String& uri, const String& header, bool streamed,
                                          void* userData);
    using CacheGetFileStatusCallback = float (*)(const String& pathOrURI, void* userData);
    using CachePauseFileReceivingCallback = void (*)(const String& path, void* userData);
    using CacheResumeFileReceivingCallback = void (*)(const String& path, void* userData);
    using CacheGetFileSendStatusCallback = float (*)(const String& path, void* userData);
    using CacheGetFileHTTPHeaderCallback = String (*)(const String& path, void* userData);
    using CacheWriteFileCallback = bool (*)(const String& path, const Buffer& data, void* userData);
    using CacheRemoveFileCallback = bool (*)(const String& path, void* userData);
    using CacheTakeKeptFileCallback = bool (*)(const String& path, Array<Buffer*>& chunks, u32& skip,
                                               GameBudgetShare& share, void* userData);
    using CacheSendFileCallback = bool (*)(const String& path, const String& uri, void* userData);
    using CacheEmptyCallback = void (*)(void* userData);
    using LaunchPackCallback = bool (*)(const String& packURI, const String& configurationURI, void* userData);
    using OpenURLCallback = bool (*)(const String& url, const String& target, void* userData);
    using NetworkCreateServerCallback = void (*)(u32 port, void* userData);
    using NetworkSearchForServersCallback = void (*)(u32 port, void* userData);
    using NetworkAuthenticateCallback = void (*)(const String& url, const String& login, const String& password,
                                                 void* userData);
    using NetworkDisconnectCallback = void (*)(void* userData);
    using LongOperationHook = void (*)();
    using DisplayFilterHook = bool (*)(u8 displayIndex, void* userData);

    // Properties of Kernel::CacheGetFileProperty (the cache script package's values).
    static constexpr u32 kPropertyWidth = 1;
    static constexpr u32 kPropertyHeight = 2;
    static constexpr u32 kPropertySize = 6;

    // The cache's temporary folder: names in it are cache paths already.
    static constexpr const char* kCacheTemporaryFolder = "Corvane@@Cache@@Temp";

    Kernel();
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    static Kernel* GetInstance();

    // Start-up, frame and shutdown.
    bool Init(u32 clientType);
    bool Update();
    void Render();
    void Shutdown();
    void RequestShutdown() { shutdownRequested = 1; }
    bool IsInitialized() const { return initialized != 0; }
    bool IsShutdownRequested() const { return shutdownRequested != 0; }
    bool HasRenderFailed() const { return renderFailed != 0; }
    Renderer* GetRenderer();
    // How long Shutdown waits for resources that a worker still decodes.
    void SetShutdownWaitLimit(u32 milliseconds) { shutdownWaitLimit = milliseconds; }

    u32 GetClientType() const { return clientType; }
    u32 GetEmbeddedClient() const { return embeddedClient; }
    void SetEmbeddedClient(u32 value) { embeddedClient = value; }
    u32 GetDefaultHeaderVariant() const { return defaultHeaderVariant; }
    pthread_t GetMainThreadID() const { return mainThreadID; }

    // Services.
    Timer* GetTimer() const { return timer; }
    ObjectFactory* GetObjectFactory() const { return objectFactory; }
    ObjectModelFactory* GetObjectModelFactory() const { return objectModelFactory; }
    ResourceFactory* GetResourceFactory() const { return resourceFactory; }
    SceneFactory* GetSceneFactory() const { return sceneFactory; }
    GameFactory* GetGameFactory() const { return gameFactory; }
    AIScriptAPI* GetScriptAPI() const { return scriptAPI; }
    AINativeAPI* GetNativeAPI() const { return nativeAPI; }
    GFXDevice* GetGFXDevice() const { return gfxDevice; }
    INPDevice* GetINPDevice() const { return inpDevice; }
    SNDDevice* GetSNDDevice() const { return sndDevice; }
    MOVPlayer* GetMOVPlayer() const { return movPlayer; }
    VIDDevice* GetVIDDevice() const { return vidDevice; }
    GFXParticleSystemUpdater* GetParticleUpdater() const { return particleUpdater; }
    SceneOceanUpdater* GetOceanUpdater() const { return oceanUpdater; }
    FileManager* GetFileManager() const { return fileManager; }
    LocationState* GetLocationState() const { return locationState; }
    Localization* GetLocalization() const { return localization; }
    ServerTable* GetServerTable() const { return serverTable; }

    // Folders and profiles.
    void SetDataFolder(const String& folder);
    const String& GetDataFolder() const { return dataFolder; }
    const String& GetSecondDataFolder() const { return secondDataFolder; }
    String& GetDataProfileName();
    void SetOverrideDataProfileName(const String& name) { overrideDataProfileName = name; }
    void SetCurrentDataProfileName(const String& name) { currentDataProfileName = name; }
    const String& GetCurrentDataProfileName() const { return currentDataProfileName; }
    void PushResourceFolder(const String& folder);
    void PopResourceFolder();
    String& GetResourceFolder();

    // Current objects.
    void SetCurrentScene(Scene* scene);
    Scene* GetCurrentScene() const { return currentScene; }
    // Holds one reference on the game while it is current; null clears it.
    void SetCurrentGame(Game* game);
    Game* GetCurrentGame() const { return currentGame; }
    void SetLastFailedScript(RefCounter* script);
    RefCounter* GetLastFailedScript() const { return lastFailedScript; }
    // Holds one reference on the target.
    void SetMainRenderTarget(GFXRenderTarget* target);
    GFXRenderTarget* GetMainRenderTarget() const { return mainRenderTarget; }

    // Registries of live graphics objects.
    // Buffers and textures keep their place in their registry: many of them join and leave in
    // linear time overall. The order of a registry is of no meaning.
    void AddVertexBuffer(GFXVertexBuffer* buffer);
    void AddIndexBuffer(GFXIndexBuffer* buffer);
    void AddTexture(GFXTexture* texture);
    void RemoveVertexBuffer(GFXVertexBuffer* buffer);
    void RemoveIndexBuffer(GFXIndexBuffer* buffer);
    void RemoveTexture(GFXTexture* texture);
    u32 GetVertexBufferCount() const { return vertexBuffers.GetCount(); }
    u32 GetIndexBufferCount() const { return indexBuffers.GetCount(); }
    u32 GetTextureCount() const { return textures.GetCount(); }

    void NotifyDataCorruption() {}

    // Client options and functions.
    void SetClientOption(const String& name, const String& value);
    const String* GetClientOption(const String& name) { return clientOptions.Find(name); }
    bool RegisterClientFunction(const String& name, const K7ZX::AIFunction* function);
    const K7ZX::AIFunction* GetClientFunction(const String& name);

    // Client callbacks.
    void SetCacheAddFileCallback(CacheAddFileCallback function, void* userData);
    void SetCacheGetFileStatusCallback(CacheGetFileStatusCallback function, void* userData);
    void SetCachePauseFileReceivingCallback(CachePauseFileReceivingCallback function, void* userData);
    void SetCacheResumeFileReceivingCallback(CacheResumeFileReceivingCallback function, void* userData);
    void SetCacheGetFileSendStatusCallback(CacheGetFileSendStatusCallback function, void* userData);
    void SetCacheGetFileHTTPHeaderCallback(CacheGetFileHTTPHeaderCallback function, void* userData);
    void SetCacheWriteFileCallback(CacheWriteFileCallback function, void* userData);
    void SetCacheRemoveFileCallback(CacheRemoveFileCallback function, void* userData);
    void SetCacheTakeKeptFileCallback(CacheTakeKeptFileCallback function, void* userData);
    void SetCacheSendFileCallback(CacheSendFileCallback function, void* userData);
    void SetCacheEmptyCallback(CacheEmptyCallback function, void* userData);
    void SetLaunchPackCallback(LaunchPackCallback function, void* userData);
    void SetOpenURLCallback(OpenURLCallback function, void* userData);
    void SetNetworkCreateServerCallback(NetworkCreateServerCallback function, void* userData);
    void SetNetworkSearchForServersCallback(NetworkSearchForServersCallback function, void* userData);
    void SetNetworkAuthenticateCallback(NetworkAuthenticateCallback function, void* userData);
    void SetNetworkDisconnectCallback(NetworkDisconnectCallback function, void* userData);
    void SetLongOperationHook(LongOperationHook hook) { longOperationHook = hook; }
    void SetDisplayFilterHook(DisplayFilterHook hook, void* userData);

    // Cache operations on cache file names of the form "name.ext".
    static String BuildCacheFilePath(const String& fileName);
    void CacheAddFile(const String& fileName, const String& uri, const String& header, bool streamed);
    float CacheGetFileStatus(const String& fileName);
    void CachePauseFileReceiving(const String& fileName);
    void CacheResumeFileReceiving(const String& fileName);
    void CacheCancelFileReceiving(const String& fileName);
    float CacheGetFileSendStatus(const String& fileName);
    String CacheGetFileHTTPHeader(const String& fileName);
    bool CacheWriteFile(const String& fileName, const Buffer& data);
    bool CacheRemoveFile(const String& fileName);
    // Takes the bytes of a finished download kept whole in memory out of the cache, without
    // copying them: the blocks that hold them (given to the caller, who deletes them), how many
    // bytes lead the first one before the content, and the game budget's share that holds them.
    // False, nothing taken, for any other file.
    bool CacheTakeKeptFile(const String& fileName, Array<Buffer*>& chunks, u32& skip, GameBudgetShare& share);
    bool CacheSendFile(const String& fileName, const String& uri);
    void CacheEmpty();
    static bool CacheGetFileProperty(const String& fileName, u32 property, float& out);

    // Packs.
    void InstallPack(const String& uri);
    bool IsPackInstalled(const String& uri);
    float GetPackInstallationStatus(const String& uri);
    bool LaunchPack(const String& uri, const String& configurationUri);

    // URL and network.
    bool OpenURL(const String& url, const String& target);
    void NetworkAuthenticate(const String& url, const String& login, const String& password);
    void NetworkCreateServer(u32 port);
    void NetworkSearchForServers(u32 port);
    void NetworkDisconnect();

    void CallLongOperationHook();

private:
    template <typename Function>
    struct Callback {
        Function function = nullptr;
        void* userData = nullptr;
    };

    // For the registered kinds, which keep their slot in the registry (`registrySlot`).
    template <typename T>
    static void JoinRegistry(Array<T*>& registry, T* item);
    template <typename T>
    static void LeaveRegistry(Array<T*>& registry, T* item);

    // Start-up and shutdown steps.
    void StartFoundation();
    void CreateServices();
    void WaitForAsyncLoads();
    void StopDevices();
    void DeleteServices();
    void ClearFolders();
    void StopFoundation();
    bool UpdateGames();

    // Drawing steps.
    void RenderGame(Game& game, Renderer& renderer);
    void RenderUsers(Game& game, Renderer& renderer);
    void RenderWithoutUsers(Game& game, Renderer& renderer);
    bool IsUserDrawn(u8 displayIndex) const;
    void RecoverFromFailedRender(Renderer& renderer);

    static bool HasCacheFileNameFormat(const String& fileName);
    static void WarnInvalidCacheFileName(const String& fileName);

    u8 initialized = 0;
    u8 shutdownRequested = 0;
    u32 clientType = 1;
    u32 embeddedClient = 0;
    u32 defaultHeaderVariant = 3;
    pthread_t mainThreadID;

    Timer* timer = nullptr;
    ObjectFactory* objectFactory = nullptr;
    ObjectModelFactory* objectModelFactory = nullptr;
    ResourceFactory* resourceFactory = nullptr;
    SceneFactory* sceneFactory = nullptr;
    GameFactory* gameFactory = nullptr;
    AIScriptAPI* scriptAPI = nullptr;
    AINativeAPI* nativeAPI = nullptr;

    String dataFolder;
    String secondDataFolder;
    String overrideDataProfileName;
    String currentDataProfileName;
    Array<String> resourceFolders;
    String emptyFolder;

    GFXDevice* gfxDevice = nullptr;
    INPDevice* inpDevice = nullptr;
    SNDDevice* sndDevice = nullptr;
    MOVPlayer* movPlayer = nullptr;
    VIDDevice* vidDevice = nullptr;
    GFXParticleSystemUpdater* particleUpdater = nullptr;
    SceneOceanUpdater* oceanUpdater = nullptr;
    Game* currentGame = nullptr;
    Scene* currentScene = nullptr;
    Renderer* renderer = nullptr;
    GFXRenderTarget* mainRenderTarget = nullptr;
    FileManager* fileManager = nullptr;
    Localization* localization = nullptr;
    ServerTable* serverTable = nullptr;
    LocationState* locationState = nullptr;
    RefCounter* lastFailedScript = nullptr;

    Callback<CacheAddFileCallback> cacheAddFile;
    Callback<CacheGetFileStatusCallback> cacheGetFileStatus;
    Callback<CachePauseFileReceivingCallback> cachePauseFileReceiving;
    Callback<CacheResumeFileReceivingCallback> cacheResumeFileReceiving;
    Callback<CacheGetFileSendStatusCallback> cacheGetFileSendStatus;
    Callback<CacheGetFileHTTPHeaderCallback> cacheGetFileHTTPHeader;
    Callback<CacheWriteFileCallback> cacheWriteFile;
    Callback<CacheRemoveFileCallback> cacheRemoveFile;
    Callback<CacheTakeKeptFileCallback> cacheTakeKeptFile;
    Callback<CacheSendFileCallback> cacheSendFile;
    Callback<CacheEmptyCallback> cacheEmpty;
    Callback<LaunchPackCallback> launchPack;
    Callback<OpenURLCallback> openURL;
    Callback<NetworkCreateServerCallback> networkCreateServer;
    Callback<NetworkSearchForServersCallback> networkSearchForServers;
    Callback<NetworkAuthenticateCallback> networkAuthenticate;
    Callback<NetworkDisconnectCallback> networkDisconnect;
    LongOperationHook longOperationHook = nullptr;
    Callback<DisplayFilterHook> displayFilter;

    Array<GFXVertexBuffer*> vertexBuffers;
    Array<GFXIndexBuffer*> indexBuffers;
    Array<GFXTexture*> textures;
    StringHashTable<String> clientOptions;
    StringHashTable<const K7ZX::AIFunction*> clientFunctions;
    u8 renderFailed = 0;
    u32 shutdownWaitLimit = KernelSettings::kShutdownAsyncLoadTimeoutMilliseconds;
};

} // namespace Corvane::EngineCore
