// Kernel::Render: draws the current game's users, or the current scene when no game is current.
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

namespace Corvane::EngineCore {

namespace {
// Draws one frame into the main render target and then restores the target that was current
// before. Render checks the services, advances resource loads and opens the frame; a current game
// goes to RenderGame, otherwise the current scene is drawn directly. RenderGame shows an overlay
// movie alone, or draws the game's users in render order, each with its own viewport, HUD and
// camera. The users share one render target and possibly one scene, so that state is set again
// before each draw. An exception from a game's frame is caught, and quality is lowered for later
// frames.
constexpr u32 kEventBeforeUsersDrawn = 0x7d99beb9;
constexpr u32 kEventAfterUsersDrawn = 0x5eccbef5;
// Viewport sides are fractions of the render target, so this is far below one pixel; it filters
// out zero and negative sides.
constexpr float kSmallestViewportSide = 1e-6f;

// The stereoscopic settings of a game, read once per frame.
struct StereoscopicSettings {
    u32 mode = 0;
    float separation = 0.0f;
    float convergence = 0.0f;
    float centreOffsets[2] = {};
    float coefficients[4] = {};
    float scales[2] = {};

    // Copies the options once, so all users of a frame are drawn with the same settings even if an
    // option changes meanwhile.
    explicit StereoscopicSettings(const Game& game)
    {
        mode = game.GetOption(Game::kOptionStereoscopic3DMode);
        separation = game.GetFloatOption(Game::kOptionStereoscopic3DSeparation);
        convergence = game.GetFloatOption(Game::kOptionStereoscopic3DConvergence);
        centreOffsets[0] = game.GetFloatOption(Game::kOptionStereoscopic3DDistortionCenterOffsetX);
        centreOffsets[1] = game.GetFloatOption(Game::kOptionStereoscopic3DDistortionCenterOffsetY);
        // Reads the coefficients by adding 0 to 3 to the first option's number, so those four
        // options must stay consecutive.
        for (u32 i = 0; i < 4; ++i)
            coefficients[i] = game.GetFloatOption(Game::kOptionStereoscopic3DDistortionCoefficient0 + i);
        scales[0] = game.GetFloatOption(Game::kOptionStereoscopic3DDistortionScaleX);
        scales[1] = game.GetFloatOption(Game::kOptionStereoscopic3DDistortionScaleY);
    }

    void Draw(Renderer& renderer, Scene* scene, bool clear) const
    {
        // The whole value decides whether stereo is on, but only its low byte is passed as the
        // mode: 0x102 selects stereo and passes 2.
        if (mode != 0)
            renderer.RenderStereoscopic(scene, centreOffsets, coefficients, scales, mode & 0xFF, clear, separation,
                                        convergence);
        else
            renderer.Render(scene, clear);
    }
};

// The user's viewport turned by the viewport rotation option; false for rotations that
// leave the render target's rectangle as it is.
bool RotateViewport(const GamePlayer::Viewport& v, u32 rotation, GFXRenderTarget::Viewport& out)
{
    // Rotations are quarter turns in fractions of the target, and odd ones swap width and height.
    // The left half {0, 0, 0.5, 1} becomes {0, 0, 1, 0.5} for 1, {0.5, 0, 0.5, 1} for 2 and {0,
    // 0.5, 1, 0.5} for 3. Other values leave out unwritten, so it may be used only after true.
    switch (rotation) {
    case 0: out = {v.x, v.y, v.width, v.height}; return true;
    case 1: out = {1.0f - v.y - v.height, v.x, v.height, v.width}; return true;
    case 2: out = {1.0f - v.x - v.width, 1.0f - v.y - v.height, v.width, v.height}; return true;
    case 3: out = {v.y, 1.0f - v.x - v.width, v.height, v.width}; return true;
    default: return false;
    }
}

// The scene's terrain is refined around the cameras of every drawn user in it.
void FillTerrainFocus(Scene& scene, Object* camera, const Game& game, const GamePlayer& drawn)
{
    Array<Object*>& focus = scene.GetTerrainFocusObjects();
    // The list belongs to the scene and survives between draws, so the cameras of the previous
    // draw are removed first.
    focus.RemoveAll(false, true);
    if (camera != nullptr)
        focus.Add(camera);
    for (GamePlayer* other : game.GetRenderOrder()) {
        // The drawn user is skipped because its camera was added above and would otherwise appear
        // twice.
        if (other == &drawn || other->GetScene() != &scene || !other->IsRenderingEnabled())
            continue;
        if (Object* otherCamera = other->GetViewCamera())
            focus.Add(otherCamera);
    }
}
} // namespace

void Kernel::Render()
{
    if (!initialized || shutdownRequested)
        return;
    // Cleared on each attempt, so the flag describes the latest call and not an earlier failure.
    renderFailed = 0;
    // Without a graphics device (driver "none") frames are not drawn, which is no failure.
    if (gfxDevice == nullptr || !gfxDevice->IsInitialized())
        return;
    if (mainRenderTarget == nullptr) {
        Log::Warning(LogCategory::Rendering, "Kernel::Render ( ) failed : main render target not set");
        return;
    }
    Renderer* sceneRenderer = GetRenderer();
    if (sceneRenderer == nullptr) {
        Log::Warning(LogCategory::Rendering, "Kernel::Render ( ) failed : main renderer not set");
        return;
    }
    // Finished loads are taken in before the frame begins, so their resources can already be used
    // in it. Frames that return earlier do not advance the loads here.
    if (resourceFactory != nullptr) {
        resourceFactory->UpdateAsyncLoads();
        resourceFactory->UpdateRenderPolls();
    }
    // The extra reference keeps the previous target alive while the main one is current; it is
    // released only after the target has been restored.
    GFXRenderTarget* previousTarget = gfxDevice->GetCurrentRenderTarget();
    if (previousTarget != nullptr)
        previousTarget->AddRef();
    gfxDevice->SetCurrentRenderTarget(mainRenderTarget);
    gfxDevice->BeginFrame();
    if (currentGame == nullptr) {
        sceneRenderer->Render(currentScene, true);
        gfxDevice->ResetFrameState();
    } else {
        // Drivers may throw from inside their calls; a failed frame must not end the program.
        try {
            RenderGame(*currentGame, *sceneRenderer);
            gfxDevice->ResetFrameState();
        } catch (...) {
            RecoverFromFailedRender(*sceneRenderer);
        }
    }
    // Reached after a caught exception too, so BeginFrame gets its EndFrame and the previous
    // target comes back even when the game's drawing failed.
    gfxDevice->EndFrame();
    // The retained-backing ring moves on once per frame.
    mainRenderTarget->AdvanceBacking();
    gfxDevice->SetCurrentRenderTarget(previousTarget);
    if (previousTarget != nullptr)
        previousTarget->Release();
}

void Kernel::RecoverFromFailedRender(Renderer& sceneRenderer)
{
    Log::Warning(LogCategory::Debug, "Unhandled exception during render... please update your drivers.");
    // Drops shader quality to its lowest setting and switches shadows off, so the next frame asks
    // less of the driver. Nothing in the render path raises them again.
    gfxDevice->ApplyShadersQuality(0);
    sceneRenderer.GetShadowManager().SetEnabled(false);
    renderFailed = 1;
}

void Kernel::RenderGame(Game& game, Renderer& sceneRenderer)
{
    u32 renderingEnabled = game.GetOption(Game::kOptionRenderingEnabled);
    gfxDevice->UpdateTime();
    // Tested before the rendering option, so an overlay movie is shown even when rendering is
    // disabled. A name without a loaded movie still ends the frame here, with no users drawn and
    // no plug-in events sent.
    if (!game.GetOverlayMovieName().IsEmpty()) {
        if (game.GetOverlayMovie() != nullptr)
            sceneRenderer.DrawMovieOverlay(game.GetOverlayMovie());
        else if (movPlayer != nullptr && movPlayer->GetOverlayMovie() != nullptr)
            sceneRenderer.DrawTextureOverlay(movPlayer->GetOverlayMovie()->GetTexture());
        return;
    }
    if (renderingEnabled == 0)
        return;
    game.NotifyNativePlugins(kEventBeforeUsersDrawn);
    // RenderUsers leaves the target on the last user's viewport, so the original is saved here and
    // put back before plug-ins get the second event.
    GFXRenderTarget::Viewport savedViewport = mainRenderTarget->GetViewport();
    if (game.GetLocalUsers().IsEmpty())
        RenderWithoutUsers(game, sceneRenderer);
    else
        RenderUsers(game, sceneRenderer);
    // Runs once after all users are drawn, so the filter works on the complete picture.
    if (game.GetOption(Game::kOptionUseAntialiasingFilter) != 0)
        mainRenderTarget->ApplyAntialiasingFilter();
    mainRenderTarget->Finish();
    mainRenderTarget->SetViewport(savedViewport);
    game.NotifyNativePlugins(kEventAfterUsersDrawn);
}

void Kernel::RenderWithoutUsers(Game& game, Renderer& sceneRenderer)
{
    // Drawing with a null scene and clear set still gives the target a fresh frame when nobody is
    // there to look through a camera.
    StereoscopicSettings(game).Draw(sceneRenderer, nullptr, true);
}

void Kernel::RenderUsers(Game& game, Renderer& sceneRenderer)
{
    StereoscopicSettings stereoscopic(game);
    bool hudInPostEffects = game.GetOption(Game::kOptionHUDPass) != 0;
    u32 rotation = game.GetOption(Game::kOptionViewportRotation);
    for (GamePlayer* user : game.GetRenderOrder()) {
        if (!user->IsRenderingEnabled() || user->GetDisplay() == GamePlayer::kNoDisplay ||
            !IsUserDrawn(user->GetDisplay()))
            continue;
        sceneRenderer.SetHUDInPostEffects(hudInPostEffects);
        const GamePlayer::Viewport& viewport = user->GetViewport();
        if (viewport.width < kSmallestViewportSide || viewport.height < kSmallestViewportSide)
            continue;
        GFXRenderTarget::Viewport rotated;
        if (RotateViewport(viewport, rotation, rotated))
            mainRenderTarget->SetViewport(rotated);
        user->ApplyActiveCameraToScene();
        HUDTree* hud = user->GetHUDTree();
        // The HUD gets the unrotated viewport; only the render target uses the rotated one.
        if (hud != nullptr)
            hud->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
        sceneRenderer.GetHUDManager().AddTree(hud);
        Scene* scene = user->GetScene();
        if (scene != nullptr) {
            Object* camera = user->GetViewCamera();
            // Several users may share a scene, so its active camera and terrain focus are set
            // right before each draw, not once per frame.
            scene->SetActiveCamera(camera);
            FillTerrainFocus(*scene, camera, game, *user);
        }
        // Clear mode 0 means clear first; other modes draw over what is already in the target. A
        // user without a scene still reaches this call with null.
        stereoscopic.Draw(sceneRenderer, scene, user->GetClearMode() == 0);
    }
}

// An installed display filter decides for each index. Without one only display 0 is drawn, so
// users on other displays need a client that sets the hook.
bool Kernel::IsUserDrawn(u8 displayIndex) const
{
    if (displayFilter.function != nullptr)
        return displayFilter.function(displayIndex, displayFilter.userData);
    return displayIndex == 0;
}

} // namespace Corvane::EngineCore
