#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIRuntime;
class GameMessageTargets;
class GamePlayer;
class MOVMovie;
class MessageManager;
class Object;

// One loaded game. Until the game subsystem lands it holds what the kernel drives and
// reads: the run state, the option slots, the overlay movie and the local users in render
// order. Its frame update and its plug-in notifications only note that they ran.
class Game : public RefCounter {
public:
    static constexpr u32 kOptionCount = 96;
    static constexpr u32 kOptionViewportRotation = 12;
    static constexpr u32 kOptionRenderingEnabled = 25;
    static constexpr u32 kOptionStereoscopic3DMode = 30;
    static constexpr u32 kOptionStereoscopic3DSeparation = 31;
    static constexpr u32 kOptionStereoscopic3DConvergence = 32;
    static constexpr u32 kOptionUseAntialiasingFilter = 35;
    static constexpr u32 kOptionStereoscopic3DDistortionCoefficient0 = 63;
    static constexpr u32 kOptionStereoscopic3DDistortionScaleX = 67;
    static constexpr u32 kOptionStereoscopic3DDistortionScaleY = 68;
    static constexpr u32 kOptionStereoscopic3DDistortionCenterOffsetX = 69;
    static constexpr u32 kOptionStereoscopic3DDistortionCenterOffsetY = 70;
    static constexpr u32 kOptionHUDPass = 75;

    Game();
    ~Game() override;

    void Release() override { ReleaseReference(this); }

    const String& GetName() const { return name; }
    void SetName(const String& value) { name = value; }
    // Reads no game file until the game file reader lands: every game loads empty.
    bool Load();

    bool Start();
    void Pause();
    void Resume();
    void Stop();
    bool IsRunning() const { return running != 0; }
    bool IsPaused() const { return paused != 0; }
    bool Update();
    void NotifyNativePlugins(u32 eventID);

    void SetOption(u32 id, u32 value, bool apply);
    u32 GetOption(u32 id) const { return id < kOptionCount ? options[id] : 0; }
    float GetFloatOption(u32 id) const;

    const String& GetOverlayMovieName() const { return overlayMovieName; }
    MOVMovie* GetOverlayMovie() const { return overlayMovie; }

    // A new local user, or the one with that ID; the render order follows display (ascending),
    // render priority (descending), then ID.
    GamePlayer* CreatePlayer(u32 userID);
    void RebuildLocalUserLists();
    const Array<GamePlayer*>& GetLocalUsers() const { return localUsers; }
    const Array<GamePlayer*>& GetRenderOrder() const { return renderOrder; }

    // Stand-ins for the game's script side until the game subsystem lands: the AI runtime
    // and the message queue are made on first use (the runtime with the kernel's script
    // package registry); messages and user AI controllers run in Update.
    AIRuntime* GetAIRuntime() { return aiRuntime != nullptr ? aiRuntime : CreateAIRuntime(); }
    AIRuntime* FindAIRuntime() const { return aiRuntime; }
    MessageManager* GetMessageManager();
    GamePlayer* FindPlayer(u32 userID) const;
    // Objects are found among those registered here: runtime objects (top ID bit set) by ID
    // alone, others by ID and scene ID (0: in no scene). Stand-in for the game's scenes and
    // runtime-object table.
    void RegisterObject(Object* object);
    void UnregisterObject(Object* object);
    Object* FindObject(u32 objectID, u32 sceneID) const;

    // Result of the next frame updates, for the kernel's tests of a failing game.
    void SetUpdateResult(bool value) { updateResult = value; }

private:
    static bool RendersBefore(const GamePlayer* a, const GamePlayer* b);
    AIRuntime* CreateAIRuntime();
    void SetFloatOption(u32 id, float value);

    String name;
    u8 running = 0;
    u8 paused = 0;
    bool updateResult = true;
    u32 options[kOptionCount] = {};
    String overlayMovieName;
    MOVMovie* overlayMovie = nullptr;
    Array<GamePlayer*> users;
    Array<GamePlayer*> localUsers;
    Array<GamePlayer*> renderOrder;
    AIRuntime* aiRuntime = nullptr;
    MessageManager* messageManager = nullptr;
    GameMessageTargets* messageTargets = nullptr;
    Array<Object*> registeredObjects;
};

} // namespace Corvane::EngineCore
