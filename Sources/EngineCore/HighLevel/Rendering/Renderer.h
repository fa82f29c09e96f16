#pragma once

#include "EngineCore/HighLevel/Rendering/RenderInfo.h"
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

    // The per-view draw lists, in this order: opaque meshes, blended meshes, first and second
    // particles, first and second polygon trails, curves.
    enum DrawList : u32 {
        kOpaqueMeshes, kBlendedMeshes, kParticles1, kParticles2, kPolygonTrails1, kPolygonTrails2, kCurves,
        kDrawListCount
    };
    RenderInfoList& GetDrawList(DrawList list) { return drawLists[list]; }

    // Switches that game options write (stored only until the renderer lands).
    void SetHardwareOcclusion(bool on) { hardwareOcclusion = on; }
    bool GetHardwareOcclusion() const { return hardwareOcclusion; }
    void SetSoftParticles(bool on) { softParticles = on; }
    bool GetSoftParticles() const { return softParticles; }
    void SetLowResolutionParticles(bool on) { lowResolutionParticles = on; }
    bool GetLowResolutionParticles() const { return lowResolutionParticles; }
    void SetRuntimeBatching(bool on) { runtimeBatching = on; }
    bool GetRuntimeBatching() const { return runtimeBatching; }
    void SetBatchingCount(unsigned count) { batchingCount = count; }
    unsigned GetBatchingCount() const { return batchingCount; }

private:
    void RecordDraw(const char* call, Scene* scene, bool clear);

    RendererShadowManager shadowManager;
    RenderInfoList drawLists[kDrawListCount];
    bool hudPass = false;
    bool hardwareOcclusion = true;
    bool softParticles = false;
    bool lowResolutionParticles = false;
    bool runtimeBatching = true;
    unsigned batchingCount = 128;
};

} // namespace Corvane::EngineCore
