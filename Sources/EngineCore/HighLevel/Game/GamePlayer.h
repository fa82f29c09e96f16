#pragma once

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class HUDTree;
class Object;
class Scene;

// One user of a game. Until the game subsystem lands it holds what the kernel reads to draw
// the user: flags, display, render priority, clear mode, viewport, scene, cameras and HUD.
class GamePlayer {
public:
    static constexpr u32 kFlagRemote = 0x2;
    static constexpr u32 kFlagRenderingEnabled = 0x8;
    static constexpr u8 kNoDisplay = 255;

    struct Viewport {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    explicit GamePlayer(u32 id);
    ~GamePlayer();
    GamePlayer(const GamePlayer&) = delete;
    GamePlayer& operator=(const GamePlayer&) = delete;

    u32 GetID() const { return id; }
    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }
    bool IsRenderingEnabled() const { return (flags & kFlagRenderingEnabled) != 0; }
    u8 GetDisplay() const { return display; }
    void SetDisplay(u8 value) { display = value; }
    u8 GetRenderPriority() const { return renderPriority; }
    void SetRenderPriority(u8 value) { renderPriority = value; }
    u8 GetClearMode() const { return clearMode; }
    void SetClearMode(u8 value) { clearMode = value; }
    const Viewport& GetViewport() const { return viewport; }
    void SetViewport(const Viewport& value) { viewport = value; }

    Scene* GetScene() const { return scene; }
    void SetScene(Scene* value) { scene = value; }
    Object* GetActiveCamera() const { return activeCamera; }
    void SetActiveCamera(Object* camera) { activeCamera = camera; }
    Object* GetCameraObject() const { return cameraObject; }
    void SetCameraObject(Object* camera) { cameraObject = camera; }
    // The active camera, or the camera object when there is none.
    Object* GetViewCamera() const { return activeCamera != nullptr ? activeCamera : cameraObject; }

    HUDTree* GetHUDTree() const { return hudTree; }
    // The user's AI models (stand-in: the game subsystem adds the game's user models).
    AIController& GetAIController() { return aiController; }
    void ApplyActiveCameraToScene();

private:
    u32 id;
    u32 flags = kFlagRenderingEnabled;
    u8 display = 0;
    u8 renderPriority = 127;
    u8 clearMode = 0;
    Viewport viewport;
    Scene* scene = nullptr;
    Object* activeCamera = nullptr;
    Object* cameraObject = nullptr;
    HUDTree* hudTree = nullptr;
    AIController aiController;
};

} // namespace Corvane::EngineCore
