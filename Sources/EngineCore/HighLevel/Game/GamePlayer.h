#pragma once

#include <atomic>
#include <unordered_map>
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIController;
class AIInstance;
class Buffer;
class Game;
class HUDTree;
class Object;
class Scene;

// One user of a game: the local user playing here or a remote one known through a network
// session. It has an AI controller, a HUD, optional main and camera objects that follow it
// between scenes, the scene it is in, its view settings and an environment of script
// variables the client can save, load and delete. The game creates, owns and destroys users.
class GamePlayer : public RefCounter {
public:
    static constexpr u32 kFlagRemote = 0x2;
    static constexpr u32 kFlagDiffusionListChanged = 0x4;
    static constexpr u32 kFlagRenderingEnabled = 0x8;
    static constexpr u32 kNoUserID = 0xFFFFFFFFu;
    static constexpr u8 kNoDisplay = 255;
    static constexpr u8 kClearModeDefault = 0;
    static constexpr u8 kClearModeNothing = 1;

    // Environment operations (also the script status constants).
    static constexpr u32 kOperationNone = 0;
    static constexpr u32 kOperationLoad = 2;
    static constexpr u32 kOperationSave = 3;
    static constexpr u32 kOperationDelete = 4;

    struct Viewport {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    struct Environment {
        u32 pendingOperation = kOperationNone;
        i32 saveResult = 0;
        i32 loadResult = 0;
        i32 deleteResult = 0;
        String name{"Default"};
        String title;
        String description;
        // Its names count against the game budget with their values: a name that does not
        // fit adds no variable.
        AIHashtable variables;

        // Stores one of the texts (name, title or description): the bytes the three then hold
        // are taken from the game budget first, and past it the text stays as it was (false,
        // the budget's line "User environment text of N bytes refused: …").
        bool SetText(String Environment::*field, const String& text);

    private:
        // What the three texts hold of the game budget since one was first set.
        GameBudgetShare textShare;
    };

    GamePlayer();
    ~GamePlayer() override;

    void Release() override { ReleaseReference(this); }

    u32 GetID() const { return userID; }
    void SetUserID(u32 id) { userID = id; }
    Game* GetGame() const { return game; }
    void SetGame(Game* owner) { game = owner; }
    u32 GetFlags() const { return flags.load(std::memory_order_relaxed); }
    void SetFlags(u32 value) { flags.store(value, std::memory_order_relaxed); }
    bool IsLocal() const { return (flags & kFlagRemote) == 0; }
    void SetLocal(bool local);
    bool IsRenderingEnabled() const { return (flags & kFlagRenderingEnabled) != 0; }
    void EnableRendering(bool on);

    // View settings.
    const Viewport& GetViewport() const { return viewport; }
    void SetViewport(const Viewport& value) { viewport = value; }
    void SetViewport(const float* rectangle);
    u8 GetRenderPriority() const { return renderPriority; }
    void SetRenderPriority(u8 value);
    u8 GetDisplay() const { return display; }
    void SetDisplay(u8 value);
    u8 GetClearMode() const { return clearMode; }
    void SetClearMode(u8 value) { clearMode = value; }

    // Objects.
    Object* GetMainObject() const { return mainObject; }
    void SetMainObject(Object* object);
    Object* GetCameraObject() const { return cameraObject; }
    void SetCameraObject(Object* object);
    Object* GetActiveCamera() const { return activeCamera; }
    void SetActiveCamera(Object* camera);
    // The active camera, or the camera object when there is none.
    Object* GetViewCamera() const { return activeCamera != nullptr ? activeCamera : cameraObject; }
    Object* GetLocalSoundSourceObject() const { return localSoundSource; }
    void SetLocalSoundSourceObject(Object* object);
    f32 GetLocalSoundSourceReferenceDistance() const { return soundReferenceDistance; }
    void SetLocalSoundSourceReferenceDistance(f32 distance);
    f32 GetLocalSoundSourceRolloffFactor() const { return soundRolloffFactor; }
    void SetLocalSoundSourceRolloffFactor(f32 factor);
    void RemoveObjectReferences(Object* object);

    // Scenes.
    Scene* GetScene() const { return scene; }
    u32 GetSceneID() const { return sceneID; }
    void SetSceneID(u32 id) { sceneID = id; }
    void SetScene(Scene* newScene);
    Scene* GetPreloadingScene() const { return preloadingScene; }
    void ApplyActiveCameraToScene();
    bool StartScenePreloading(Scene* target, Array<String>* extraModels, u32 maxFilesPerFrame);
    // Ends the preloading of that scene, when it is the one preloaded, with its extra models
    // released: the user holds no reference on it, so whoever frees the scene calls this first.
    void StopScenePreloading(const Scene* target);
    f32 GetScenePreloadingStatus() const;

    // A number a native plug-in keeps with the user; nothing in the engine reads it.
    f32 GetPluginValue() const { return pluginValue; }
    void SetPluginValue(f32 value) { pluginValue = value; }
    void SendSceneEnterEvents();
    void UpdateSceneMembership(bool notify);

    HUDTree* GetHUDTree() const { return hudTree; }
    AIController& GetAIController() { return *aiController; }
    AIController* FindAIController() const { return aiController; }

    // Voice. The list keeps the order ids were added in; membership is asked of a map beside it,
    // so that filling a list of n ids costs n steps, not n squared. The map gives each id the
    // rank it was added with, and the ranks are kept in the list's order too, so that a removal
    // finds its place by a binary search rather than by reading the list from its front.
    GameBudgetShare& GetRecordShare() { return recordShare; }
    const Array<u32>& GetDiffusionList() const { return diffusionList; }
    bool IsUserInDiffusionList(u32 id) const { return diffusionMembers.count(id) != 0; }
    // An id is kept in the list with its rank, and as a node of the member map (id and rank)
    // with its bucket.
    static constexpr u64 kDiffusionEntryBytes = sizeof(u32) + 2 * sizeof(u64) + 5 * sizeof(void*);
    // False when the id does not fit the game budget (the list is as it was).
    bool AddUserToDiffusionList(u32 id);
    void RemoveUserFromDiffusionList(u32 id);
    void EmptyDiffusionList();
    bool ReadMicrophoneData(Buffer& out, u8& channels, u16& rate);

    // Environment.
    Environment& GetEnvironment() { return environment; }
    const Environment& GetEnvironment() const { return environment; }
    AIVariable* GetOrAddEnvironmentVariable(const String& variableName);
    AIVariable* SetEnvironmentVariable(const String& variableName, const AIVariable& value);
    void RemoveEnvironmentVariable(const String& variableName);
    void RemoveEnvironmentVariableAt(u32 index);
    void ClearEnvironment();
    bool SaveEnvironment();
    bool LoadEnvironment(const String& environmentName);
    bool DeleteEnvironment(const String& environmentName);
    bool SaveEnvironmentVariable(const String& variableName);
    bool LoadEnvironmentVariable(const String& variableName);
    void PollEnvironmentOperation();

    // Engine events (application, session, scene) reach an enabled instance whose model has
    // the handler without the flag that keeps them out.
    static bool TakesEngineEvent(const AIInstance* instance, const char* handler);

private:
    bool RunEnvironmentOperation(u32 operation);
    i32* ResultOf(u32 operation);
    void LeaveScene();
    void EnterScene(Scene* newScene);
    void SendSceneHandlerCall(GamePlayer* target, const char* handler, u32 otherID, bool delayed);
    static void Replace(Object*& slot, Object* object);
    void CreateHUDTree();

    // Atomic: the connection thread asks whether a user is local while scripts change flags.
    std::atomic<u32> flags{kFlagRenderingEnabled};
    u32 userID = kNoUserID;
    u32 sceneID = 0;
    Game* game = nullptr;
    AIController* aiController = nullptr;
    Object* mainObject = nullptr;
    Object* cameraObject = nullptr;
    Object* activeCamera = nullptr;
    HUDTree* hudTree = nullptr;
    Scene* scene = nullptr;
    Scene* preloadingScene = nullptr;
    Environment environment;
    Viewport viewport;
    u8 renderPriority = 127;
    u8 clearMode = kClearModeDefault;
    u8 display = 0;
    Object* localSoundSource = nullptr;
    f32 soundReferenceDistance = 1.0f;
    f32 soundRolloffFactor = 1.0f;
    f32 pluginValue = 0.0f;
    Array<u32> diffusionList;
    Array<u64> diffusionRanks; // by place in the list, rising
    std::unordered_map<u32, u64> diffusionMembers; // id to its rank
    u64 nextDiffusionRank = 0;
    // What the diffusion list holds of the game budget, kDiffusionEntryBytes an id.
    GameBudgetShare diffusionShare;
    // What making the user took from the engine's heap (its record, AI controller and HUD tree).
    GameBudgetShare recordShare;
};

} // namespace Corvane::EngineCore
