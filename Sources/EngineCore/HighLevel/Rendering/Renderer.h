#pragma once

#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

namespace Corvane::EngineCore {

class HUDTree;
class MOVMovie;
class Scene;

// The scene renderer. Until the renderer lands it draws nothing: each call only notes
// what it was asked to draw and the main render target's viewport at that moment.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool RenderScene(Scene* scene, bool clear);
    bool RenderStereoscopicScene(Scene* scene, const float centreOffsets[2], const float coefficients[4],
                                 const float scales[2], unsigned char mode, bool clear, float separation,
                                 float convergence);
    void RenderMovieFrame(MOVMovie* movie);
    void RenderOverlayFrame(MOVMovie* overlay);
    void SetHUDPassFlag(bool on) { hudPass = on; }
    bool GetHUDPassFlag() const { return hudPass; }
    void SetUserHUD(HUDTree* hud);

    RendererShadowManager& GetShadowManager() { return shadowManager; }

private:
    void RecordDraw(const char* call, Scene* scene, bool clear);

    RendererShadowManager shadowManager;
    bool hudPass = false;
};

} // namespace Corvane::EngineCore
