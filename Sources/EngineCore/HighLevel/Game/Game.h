#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Corvane::EngineCore {

class AIModel;
class AIRuntime;
class Buffer;
class File;
class GameMessageTargets;
class GamePlayer;
class MOVMovie;
class MessageManager;
class Object;
class ObjectModel;
class Resource;
class Scene;

// One loaded game: its users with their AI models and HUDs, the scenes it names or its scripts
// create, the runtime objects that belong to no scene, its option slots, its native plug-ins,
// its AI message queue and its script host. The kernel's current-game pointer designates it
// only around its own steps, so that scripts and plug-ins reach the game they run for.
class Game : public RefCounter {
public:
    static constexpr u32 kOptionCount = 96;
    // Option slots that other components read by name.
    static constexpr u32 kOptionFullscreen = 0;
    static constexpr u32 kOptionTexturesQuality = 1;
    static constexpr u32 kOptionDynamicShadowsQuality = 2;
    static constexpr u32 kOptionTerrainsQuality = 9;
    static constexpr u32 kOptionNetworkStreams = 10;
    static constexpr u32 kOptionViewportRotation = 12;
    static constexpr u32 kOptionAutomaticVirtualKeyboard = 13;
    static constexpr u32 kOptionDynamicShadowsBufferCount = 16;
    static constexpr u32 kOptionDynamicShadowsBufferSize = 17;
    static constexpr u32 kOptionDynamicShadowsScreenSpaceBlur = 18;
    static constexpr u32 kOptionDynamicShadowsPCFSampleCount = 19;
    static constexpr u32 kOptionTexturesAnisotropyLevel = 23;
    static constexpr u32 kOptionTexturesMipmapBias = 24;
    static constexpr u32 kOptionRenderingEnabled = 25;
    static constexpr u32 kOptionStereoscopic3DMode = 30;
    static constexpr u32 kOptionStereoscopic3DSeparation = 31;
    static constexpr u32 kOptionStereoscopic3DConvergence = 32;
    static constexpr u32 kOptionMaxLightmapSize = 33;
    static constexpr u32 kOptionUseAntialiasingFilter = 35;
    static constexpr u32 kOptionCheckCachedPackFilesIntegrity = 42;
    static constexpr u32 kOptionMaxDynamicFontSize = 50;
    static constexpr u32 kOptionDistantEnvironmentSendMethod = 57;
    static constexpr u32 kOptionStereoscopic3DDistortionCoefficient0 = 63;
    static constexpr u32 kOptionStereoscopic3DDistortionScaleX = 67;
    static constexpr u32 kOptionStereoscopic3DDistortionScaleY = 68;
    static constexpr u32 kOptionStereoscopic3DDistortionCenterOffsetX = 69;
    static constexpr u32 kOptionStereoscopic3DDistortionCenterOffsetY = 70;
    static constexpr u32 kOptionHUDPass = 75;
    // Ids from here on are only stored.
    static constexpr u32 kFirstStoredOnlyOption = 77;

    // Application events forwarded to native plug-ins.
    static constexpr u32 kPluginEventStart = 0x7cbb0aef;
    static constexpr u32 kPluginEventPause = 0x3458cd8d;
    static constexpr u32 kPluginEventResume = 0x2d9073a7;
    static constexpr u32 kPluginEventStop = 0x1802643e;
    static constexpr u32 kPluginEventFrameBegin = 0x9791c035;
    static constexpr u32 kPluginEventFrameEnd = 0x6a05f39a;
    static constexpr u32 kPluginEventBeforeUsersDrawn = 0x7d99beb9;
    static constexpr u32 kPluginEventAfterUsersDrawn = 0x5eccbef5;
    static constexpr u32 kMinimumEventSDKVersion = 0x1090009;

    static constexpr u32 kAnyRuntimeID = 0x80000000u;
    static constexpr u32 kFirstRuntimeID = 0x80000008u;
    // Scene kinds: bit 0x2 marks scenes created at run time.
    static constexpr u32 kSceneKindRuntime = 0x2;
    static constexpr u32 kSceneKindScript = 2;
    static constexpr u32 kSceneKindPath = 3;
    static constexpr u32 kShadersPreloadedPerFrame = 32;
    static constexpr u32 kDefaultFrameTimeSamples = 16;

    struct SceneRef {
        Scene* scene = nullptr;
        u32 kind = 0;
        // What the entry holds of the game budget: the scene's record and name it keeps alive.
        u64 heldBytes = 0;
    };
    struct ShaderInfo {
        u8 a = 0;
        u8 b = 0;
        u16 unused = 0;
        u64 value = 0;
    };
    struct ShaderLink {
        u8 kind = 0;
        u64 key[2] = {0, 0};
    };
    struct ReferencedResource {
        u8 type = 0;
        String name;
    };

    using PlayerCallback = void (*)(GamePlayer* user, void* userData);
    using EnvironmentCallback = bool (*)(GamePlayer* user, const String& environment, void* userData);
    using EnvironmentVariableCallback = bool (*)(GamePlayer* user, const String& environment, const String& variable,
                                                 void* userData);
    using GameCallback = void (*)(Game* game, void* userData);
    using PlayOverlayMovieCallback = bool (*)(Game* game, const String& path, void* userData);
    using OptionChangedCallback = void (*)(Game* game, u32 option, u32 value, void* userData);
    using SavePlayerFileCallback = bool (*)(GamePlayer* user, const String& fileName, Buffer* data, void* userData);
    // Receives a screenshot file: the name the script gave and the complete file.
    using ScreenshotCallback = bool (*)(GamePlayer* user, const String& fileName, const Buffer& file, void* userData);

    Game();
    ~Game() override;

    void Release() override { ReleaseReference(this); }

    const String& GetName() const { return name; }
    void SetName(const String& value) { name = value; }
    bool Load();

    // Lifecycle.
    bool Start();
    void Pause();
    void Resume();
    void Stop();
    void RequestRestart() { restartRequested = 1; }
    void RequestQuit();
    bool IsRunning() const { return running != 0; }
    bool IsPaused() const { return paused != 0; }
    bool Update();

    // Users.
    GamePlayer* CreatePlayer(i32 userID, u32 mainObjectID = kAnyRuntimeID, u32 cameraObjectID = kAnyRuntimeID);
    void DestroyPlayer(u32 userID);
    void ForgetHandlesToPlayer(const GamePlayer& user);
    void DestroyAllPlayers();
    bool ChangePlayerID(u32 oldID, u32 newID);
    bool IsSceneInUse(u32 sceneID) const;
    void RebuildLocalUserLists();
    // A user's display or render priority changes: it leaves its place in the render order
    // (true when it had one) and, once changed, takes its new place by a binary search.
    bool TakeOutOfRenderOrder(GamePlayer* user);
    void PutInRenderOrder(GamePlayer* user);
    // A user of this game turned local or remote: it takes or leaves its places in the lists.
    void LocalityChanged(GamePlayer* user);
    GamePlayer* FindPlayer(u32 userID) const;
    const IntegerHashTable<GamePlayer*>& GetUsers() const { return users; }
    const Array<GamePlayer*>& GetLocalUsers() const { return localUsers; }
    const Array<GamePlayer*>& GetRenderOrder() const { return renderOrder; }
    u32 GetMainUserID() const { return mainUserID; }
    GamePlayer* GetMainUser() const { return FindPlayer(mainUserID); }
    const IntegerHashTable<u32>& GetUsersEntered() const { return usersEntered; }
    const IntegerHashTable<u32>& GetUsersLeft() const { return usersLeft; }
    void SendApplicationEvent(const char* handler);

    // Scenes.
    Scene* CreateScene(const String& sceneName, u32 kind, const String& loadName);
    void DestroyScene(const String& sceneName);
    void ScheduleSceneUnload(u32 sceneID);
    Scene* FindScene(u32 sceneID) const;
    const IntegerHashTable<SceneRef>& GetScenes() const { return scenes; }
    const Array<u32>& GetScenesToUnload() const { return scenesToUnload; }

    // Runtime objects.
    Object* CreateRuntimeObject(ObjectModel* model, u32 id);
    bool DestroyRuntimeObject(i32 id, bool deferred, bool withChildren);
    void DestroyAllRuntimeObjects();
    Object* FindObject(u32 objectID, u32 sceneID) const;
    // Whether an address is a live object of the game (scenes, runtime objects, host objects) or
    // one of its users, without reading through it: for pointers whose kind is not known.
    bool HoldsObject(const void* address) const;
    bool HoldsUser(const void* address) const;
    u32 GetNextRuntimeObjectID() const { return nextRuntimeID; }
    u32 GetRuntimeObjectCount() const { return runtimeObjects.GetCount(); }
    void PurgeObjectReferences(Object* object);
    void RecomputeNextRuntimeObjectID();
    // Objects placed in the game by a host without a model or a scene (the AI suites place
    // their own): FindObject finds them after the runtime objects and scenes. Not owned.
    void RegisterObject(Object* object);
    void UnregisterObject(Object* object);

    // Game file lists.
    bool IsModelReferenced(const String& modelName) const;
    bool IsResourceReferenced(u8 type, const String& resourceName) const;
    void ForceModelToStayLoaded(const String& modelName, bool force);
    void ForceResourceToStayLoaded(u8 type, const String& resourceName, bool force);
    bool AddMainAIModel(AIModel* model);
    void RemoveMainAIModelAt(u32 index);
    const Array<AIModel*>& GetMainAIModels() const { return mainAIModels; }
    void SetMainObjectModel(ObjectModel* model);
    void SetCameraObjectModel(ObjectModel* model);
    ObjectModel* GetMainObjectModel() const { return mainObjectModel; }
    ObjectModel* GetCameraObjectModel() const { return cameraObjectModel; }
    bool AddReferencedModel(const String& modelName);
    bool AddReferencedResource(u8 type, const String& resourceName);
    void AddShaderInfo(const ShaderInfo& info) { shaderInfos.Add(info); }
    void AddShaderLink(const ShaderLink& link) { shaderLinks.Add(link); }
    const Array<String>& GetReferencedModels() const { return referencedModels; }
    const Array<ReferencedResource>& GetReferencedResources() const { return referencedResources; }
    const Array<ShaderInfo>& GetShaderInfos() const { return shaderInfos; }
    const Array<ShaderLink>& GetShaderLinks() const { return shaderLinks; }
    AIVariable* GetOrAddDefaultEnvironmentVariable(const String& variableName);
    const StringHashTable<AIVariable>& GetDefaultEnvironment() const { return defaultEnvironment; }
    void CopyDefaultEnvironment(GamePlayer* user);
    u32 GetIdentifier() const { return identifier; }
    String GetUniqueIdentifier() const;

    // Native plug-ins. A plug-in in the player's own plug-in folder (GameFactory's setting) is
    // trusted by where it lies; any other comes from the game's pack and loads only when its
    // manifest and library are the ones the pack's verified signatures covered, with a valid
    // certificate (the pack development setting relaxes the certificate, never the digests).
    bool AddNativePluginReference(const String& pluginName);
    const Array<String>& GetReferencedPlugins() const { return referencedPlugins; }
    bool RegisterNativePlugins();
    bool LoadNativePlugin(const String& identifier);
    // Reads the manifest of a plug-in: its name, its library file for this platform, whether
    // it stays loaded; fromPack applies the pack's policy (digest and certificate checks).
    bool ReadNativePluginManifest(const String& path, String& pluginName, String& libraryFileName, u8& persistent,
                                  bool fromPack);
    bool RegisterStaticNativePlugin(u32 index);
    void UnloadNativePlugins();
    // Hands one of the eight application events to the plug-ins; outside AI calls it is an
    // outermost call, so that what natives hand back to plug-ins lives until it ends.
    void NotifyNativePlugins(u32 eventID);
    StringHashTable<GameFactory::PluginInfo>& GetNativePlugins() { return nativePlugins; }
    const String& GetPluginsFolder() const { return pluginsFolder; }
    void SetPluginsFolder(const String& folder) { pluginsFolder = folder; }
    static GameFactory* GetGameFactory();

    // Overlay movie.
    bool PlayOverlayMovie(const String& movieName);
    bool PlayOverlayExternalMovie(const String& path);
    void StopOverlayMovie();
    const String& GetOverlayMovieName() const { return overlayMovieName; }
    MOVMovie* GetOverlayMovie() const { return overlayMovie; }

    // Options.
    void SetOption(u32 id, u32 value, bool apply);
    u32 GetOption(u32 id) const;
    float GetFloatOption(u32 id) const;
    static bool IsFloatOption(u32 id);
    static bool IsSignedOption(u32 id);

    // Frame timing.
    void SetMinFrameTime(f32 seconds);
    void SetMaxFrameTime(f32 seconds);
    void SetFrameTimeFactor(f32 factor);
    void ResetTotalFrameTime(f32 seconds);
    void SetUseAverageFrameTime(bool on);
    void ResetAverageFrameTime(u32 samples);
    f32 GetFrameTime() const { return frameTime; }
    f32 GetAverageFrameTime() const { return averageFrameTime; }
    f32 GetTotalFrameTime() const { return totalFrameTime; }
    f32 GetMinFrameTime() const { return minFrameTime; }
    f32 GetMaxFrameTime() const { return maxFrameTime; }
    f32 GetFrameTimeFactor() const { return frameTimeFactor; }
    bool IsUsingAverageFrameTime() const { return (frameFlags & kFrameFlagUseAverage) != 0; }
    u32 GetFrameTimeSampleCapacity() const { return frameTimes.GetCapacity(); }
    u32 GetFrameCounter() const { return frameCounter; }
    u16 GetShaderPreloadCursor() const { return shaderPreloadCursor; }

    // Other.
    bool SetAudioListenerObject(Object* object);
    Object* GetAudioListenerObject() const { return audioListener; }
    void SetPackFilePath(const String& path);
    const String& GetPackFilePath() const { return packFilePath; }
    const String& GetPackDirectory() const { return packDirectory; }
    void SetDataProfileName(const String& profile) { dataProfileName = profile; }
    const String& GetDataProfileName() const { return dataProfileName; }
    bool SetCurrentUserEnvironmentURL(const String& url);
    const String& GetCurrentUserEnvironmentURL() const;
    AIRuntime* GetAIRuntime() const { return aiRuntime; }
    AIRuntime* FindAIRuntime() const { return aiRuntime; }
    MessageManager* GetMessageManager() const { return messageManager; }

    // Client callbacks.
    void SetPlayerSceneChangedCallback(PlayerCallback function, void* userData);
    void SetPlayerDestroyedCallback(PlayerCallback function, void* userData);
    void SetSaveEnvironmentCallback(EnvironmentCallback function, void* userData);
    void SetLoadEnvironmentCallback(EnvironmentCallback function, void* userData);
    void SetDeleteEnvironmentCallback(EnvironmentCallback function, void* userData);
    void SetSaveEnvironmentVariableCallback(EnvironmentVariableCallback function, void* userData);
    void SetLoadEnvironmentVariableCallback(EnvironmentVariableCallback function, void* userData);
    void SetQuitCallback(GameCallback function, void* userData);
    void SetPlayOverlayMovieCallback(PlayOverlayMovieCallback function, void* userData);
    void SetStopOverlayMovieCallback(GameCallback function, void* userData);
    void SetOptionChangedCallback(OptionChangedCallback function, void* userData);
    void SetSavePlayerFileCallback(SavePlayerFileCallback function, void* userData);
    void SetScreenshotCallback(ScreenshotCallback function, void* userData) { screenshot = {function, userData}; }
    ScreenshotCallback GetScreenshotCallback() const { return screenshot.function; }
    void* GetScreenshotCallbackData() const { return screenshot.userData; }
    // Reads back the last frame, scales it to the size asked for (when both sides differ), turns
    // it upright and encodes it as BMP, JPEG or TGA by the name's extension, for the client or,
    // with toCache, into the file cache (TGA without extension).
    bool SaveScreenshot(const String& fileName, bool toCache, u32 width, u32 height);
    // Calls the client's callbacks on behalf of a user (false when none is set).
    void NotifyPlayerSceneChanged(GamePlayer* user);
    bool CallEnvironmentCallback(u32 operation, GamePlayer* user, const String& environment);
    bool CallEnvironmentVariableCallback(bool save, GamePlayer* user, const String& environment,
                                         const String& variable);
    bool HasEnvironmentCallback(u32 operation) const;

    // Makes the next frame updates report failure (the kernel's tests of a failing game).
    void SetUpdateResult(bool value) { updateResult = value; }

private:
    void StartFromIdle();
    template <typename Function>
    struct Callback {
        Function function = nullptr;
        void* userData = nullptr;
    };

    static constexpr u8 kFrameFlagUseAverage = 0x2;

    // Lifecycle and frame steps.
    void Reset();
    void ResetScenes();
    void ReloadModels();
    void ResetFrameTiming();
    bool PreloadShaders();
    void UpdateFrameTime();
    void UpdateAverageFrameTime();
    void CheckOverlayMovieEnd();
    void SendSessionEnterEvents();
    void SendSessionLeaveEvents();
    void SendSessionEvents(IntegerHashTable<u32>& set, const char* handler);
    void UpdateSceneMemberships();
    void UpdateLocalUserHUDInput();
    bool UpdateLocalUsers();
    void UpdateAudioListener();
    void RunDeferredDestructions();
    void RunSceneUnloads();
    void UnloadScene(u32 sceneID);
    void PurgeSceneObjectReferences(Scene* scene);

    // Users and objects.
    u32 ChooseFreeUserID() const;
    void SetUpMainUser(GamePlayer* user, u32 mainObjectID, u32 cameraObjectID);
    // Whether a "Created player" or "Destroyed player" line is written: a server names the
    // remote players, so past kPlayerLinesPerEpisode lines in an episode the rest go unlogged,
    // with one line saying so, until kPlayerLogQuietSeconds pass without a player made or gone.
    bool LogsPlayerLine();
    static constexpr u32 kPlayerLinesPerEpisode = 16;
    static constexpr float kPlayerLogQuietSeconds = 10.0f;
    bool RegisterRuntimeObject(u32 id, Object* object);
    bool DestroyRuntimeObjectNow(u32 id, bool withChildren);
    void DestroyRuntimeObjectDeferred(u32 id, bool withChildren);
    static bool CompareLocalUsers(const GamePlayer* a, const GamePlayer* b);
    static bool CompareLocalUserIDs(const GamePlayer* a, const GamePlayer* b);
    void AddLocalUser(GamePlayer* user);
    void RemoveLocalUser(GamePlayer* user);
    void SendHandlerCall(GamePlayer* user, const char* handler, u32 numberCount, const f32* numbers);

    // Game file.
    void LoadIdentifierBlock(File& file, u8 version);
    void LoadMainAIModels(File& file, u8 version);
    // Releases the resources forced to stay loaded and empties their list and index.
    void ReleaseStayLoadedResources();
    void LoadObjectModels(File& file);
    void LoadScenes(File& file, u8 version);
    void LoadReferencedResources(File& file);
    void LoadReferencedModels(File& file);
    void LoadDefaultEnvironment(File& file);
    void LoadOptions(File& file, u8 version);
    void LoadNativePlugins(File& file);
    void LoadShaders(File& file, u8 version);
    // How many of count shader records of recordSize bytes a list keeps: at most most, and what
    // shadersShare could take for them.
    u32 KeepShaderRecords(u32 count, u32 most, u32 recordSize, const char* list, File& file);

    // Options.
    void ApplyDefaultOptions();
    void ApplyOption(u32 id, u32 value);
    void ApplyRendererOption(u32 id, u32 value);
    void ApplyShadowOption(u32 id, u32 value);
    void ApplyShadowQuality(u32 value);
    void ApplyRenderTargetOption(u32 id, u32 value);
    void ApplyDeviceOption(u32 id, u32 value);
    void ApplyEngineOption(u32 id, u32 value);
    void SetFloatOptionSlot(u32 id, f32 value);

    String name;
    u8 running = 0;
    u8 paused = 0;
    u8 restartRequested = 0;
    u8 quitRequested = 0;
    // The models were read by the game's load and no reset has run since: the first reset
    // registers them again instead of reading their files a second time.
    bool modelsFreshlyLoaded = false;
    MessageManager* messageManager = nullptr;
    GameMessageTargets* messageTargets = nullptr;
    AIRuntime* aiRuntime = nullptr;
    u32 mainUserID = 0;
    IntegerHashTable<SceneRef> scenes;
    IntegerHashTable<GamePlayer*> users;
    Array<GamePlayer*> localUsers;
    Array<GamePlayer*> renderOrder;
    IntegerHashTable<Object*> runtimeObjects;
    u32 nextRuntimeID = kFirstRuntimeID;
    Array<AIModel*> mainAIModels;
    // The same models, found without a pass over the list: a game file listing 60,000 models
    // spent 0.65 s checking each against the ones before.
    std::unordered_set<const AIModel*> mainAIModelSet;
    ObjectModel* mainObjectModel = nullptr;
    ObjectModel* cameraObjectModel = nullptr;

    f32 frameTime = 0.03f;
    Timer frameTimer;
    f32 averageFrameTime = 0.03f;
    Queue<f32> frameTimes{kDefaultFrameTimeSamples};
    f32 totalFrameTime = 0.0f;
    f32 minFrameTime = 0.0001f;
    f32 maxFrameTime = 0.1f;
    f32 frameTimeFactor = 1.0f;
    u32 frameCounter = 0;
    u8 frameFlags = 0;

    Array<ReferencedResource> referencedResources;
    Array<String> referencedModels;
    Array<String> referencedPlugins;
    Array<ShaderInfo> shaderInfos;
    Array<ShaderLink> shaderLinks;
    u16 shaderPreloadCursor = 0;
    StringHashTable<AIVariable> defaultEnvironment;
    // What the game file's lists hold of the game budget ("Game file list entry"): each entry
    // kept, taken before it is added, given back when its list is read again or the game goes.
    GameBudgetShare resourcesShare;
    GameBudgetShare modelsShare;
    GameBudgetShare pluginsShare;
    GameBudgetShare environmentShare;
    // The shader infos' and links' records, taken before they are read.
    GameBudgetShare shadersShare;
    Array<u32> scenesToUnload;
    Array<u32> deferredDestructions;
    // The object models forced to stay loaded, by name: found without comparing every name kept.
    std::unordered_map<std::string, ObjectModel*> stayLoadedModels;
    Array<Resource*> stayLoadedResources;
    // The same resources by type and name (StayLoadedKey).
    std::unordered_map<std::string, Resource*> stayLoadedIndex;
    StringHashTable<GameFactory::PluginInfo> nativePlugins;
    String packFilePath;
    String packDirectory;
    String pluginsFolder;
    u32 options[kOptionCount] = {};
    u32 identifier = 0;
    String overlayMovieName;
    MOVMovie* overlayMovie = nullptr;
    Object* audioListener = nullptr;

    Callback<PlayerCallback> playerSceneChanged;
    Callback<PlayerCallback> playerDestroyed;
    Callback<EnvironmentCallback> saveEnvironment;
    Callback<EnvironmentCallback> loadEnvironment;
    Callback<EnvironmentCallback> deleteEnvironment;
    Callback<EnvironmentVariableCallback> saveEnvironmentVariable;
    Callback<EnvironmentVariableCallback> loadEnvironmentVariable;
    Callback<GameCallback> quit;
    Callback<PlayOverlayMovieCallback> playOverlayMovie;
    Callback<ScreenshotCallback> screenshot;
    Callback<GameCallback> stopOverlayMovie;
    Callback<OptionChangedCallback> optionChanged;
    Callback<SavePlayerFileCallback> savePlayerFile;

    IntegerHashTable<u32> usersEntered;
    IntegerHashTable<u32> usersLeft;
    u32 playerLinesLogged = 0;
    Timer playerLineTimer{true};
    String dataProfileName;
    Array<Object*> hostObjects;
    bool updateResult = true;
};

} // namespace Corvane::EngineCore
