#pragma once

#include "EngineCore/HighLevel/Rendering/RenderInfo.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionUpdater.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector4.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

namespace Corvane::EngineCore {

class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXMeshInstance;
class GFXMeshSubset;
class GFXTexture;
class GFXVertexBuffer;
class HUDTree;
class MOVMovie;
class Object;
class Scene;

// Turns one view of one scene into pixels of the current render target: camera render maps,
// offscreen HUD outputs, reflections, then the view's passes and the HUD. One per process,
// owned by the kernel, created once the graphics device is up.
class Renderer {
public:
    // Value of the stereoscopic option's low byte.
    enum StereoscopicMode : u32 {
        kStereoscopicOff = 0,
        kStereoscopicSideBySide = 1,
        kStereoscopicTopAndBottom = 2,
        kStereoscopicRowInterlaced = 3,
        kStereoscopicColumnInterlaced = 4,
        kStereoscopicSideBySideKeepAspect = 5,
        kStereoscopicTopAndBottomKeepAspect = 6,
    };

    // The per-view draw lists, in this order: opaque meshes, blended meshes, first and second
    // particles, first and second polygon trails, curves.
    enum DrawList : u32 {
        kOpaqueMeshes, kBlendedMeshes, kParticles1, kParticles2, kPolygonTrails1, kPolygonTrails2, kCurves,
        kDrawListCount
    };

    static constexpr u32 kDefaultClearColor = 0x000000FF;
    static constexpr u32 kDefaultLightLimit = 128;
    static constexpr u32 kBatchVertexLimit = 32;
    static constexpr u32 kBatchIndexReserve = 32;

    explicit Renderer(GFXDevice* device);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The frame.
    bool Render(Scene* scene, bool clear);
    bool RenderStereoscopic(Scene* scene, const f32 centreOffset[2], const f32 coefficients[4], const f32 scale[2],
                            u32 mode, bool clear, f32 separation, f32 convergence);
    bool RenderView(Object* camera, const Vector4* clipPlane, const Vector4* extraPlane);
    bool RenderCameraRenderMaps();
    bool ApplyPostEffects(bool mainView);
    bool DrawMovieOverlay(MOVMovie* movie);
    bool DrawTextureOverlay(GFXTexture* texture);
    bool CreateHelperResources();
    void DestroyHelperResources();

    // Options.
    void SetLightLimit(u32 limit) { lightLimit = limit; }
    u32 GetLightLimit() const { return lightLimit; }
    void SetUseSoftParticles(bool on) { useSoftParticles = on ? 1 : 0; }
    bool GetUseSoftParticles() const { return useSoftParticles != 0; }
    void SetUseLowResolutionParticles(bool on) { useLowResolutionParticles = on ? 1 : 0; }
    bool GetUseLowResolutionParticles() const { return useLowResolutionParticles != 0; }
    void SetUseAutomaticRuntimeBatching(bool on) { useAutomaticRuntimeBatching = on ? 1 : 0; }
    bool GetUseAutomaticRuntimeBatching() const { return useAutomaticRuntimeBatching != 0; }
    void SetHUDInPostEffects(bool on) { hudInPostEffects = on ? 1 : 0; }
    bool GetHUDInPostEffects() const { return hudInPostEffects != 0; }

    // Camera, fog, background and sky box.
    bool SetupCamera(Object* camera, const Vector4* clipPlane, const Vector4* extraPlane);
    void SetupFog(Object* camera);
    bool DrawBackgroundMaps(bool mainView);
    bool DrawSkyBox(Object* camera);
    bool RenderShadows(Object* camera, bool mainView);

    // Post-effect settings of a view.
    bool SetupPostEffects(Object* camera);

    // Visibility gathering and draw lists.
    bool CollectVisibleObjects(Object* camera, bool mainView);
    bool IsObjectVisible(Object* object) const;
    bool IsSubsetVisible(const GFXMeshSubset* subset, const Matrix44& transform) const;
    bool BuildShapeDrawLists(Object* camera);
    bool BuildSfxDrawLists(Object* camera);
    bool SortLights(Object* camera);
    bool AddLightsAffectingBox(const Box& box);
    bool AddProjectorsAffectingBox(const Box& box);
    bool CollectTerrainShadowCasters(Object* camera);

    // Particle, polygon-trail and curve passes.
    bool DrawCurves();
    bool DrawPolygonTrails(RenderInfoList& list);
    bool DrawParticleSystems(RenderInfoList& list, Object* camera, bool mainView);
    // Line segments a curve is drawn with at a screen size: size x 32 to the nearest, halves down.
    static u32 CurveSubdivisions(f32 screenSize);

    // Mesh passes.
    bool DrawOpaqueMeshes(Object* camera, bool mainView);
    bool DrawBlendedMeshes(Object* camera);
    void SetupObjectTransform(Object* camera, Object* object, GFXMeshInstance* instance);
    void SetupSubsetSkinning(GFXMesh* mesh, GFXMeshInstance* instance, GFXMeshSubset* subset);
    bool SetupObjectLights(Object* object, GFXMeshSubset* subset, u16 lightMask);
    bool SetupObjectProjectors(Object* object, u16 projectorMask);

    // Dynamic geometry buffers and the batched draw.
    bool CreateDynamicBuffers();
    void DestroyDynamicBuffers();
    bool AppendToDynamicBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors,
                              const Vector2& uvOffset, const Vector2& uvScale);
    void ResetDynamicBatch();
    // The open batch: its buffers (null while none is open) and how much of them it fills.
    GFXVertexBuffer* GetDynamicBatchVertexBuffer() const { return currentBatchVertexBuffer; }
    GFXIndexBuffer* GetDynamicBatchIndexBuffer() const { return currentBatchIndexBuffer; }
    u32 GetDynamicBatchVertexCount() const { return batchVertexFill; }
    u32 GetDynamicBatchIndexCount() const { return batchIndexFill; }

    // Terrain and ocean passes.
    bool DrawTerrain(Object* camera, bool mainView);
    bool EndTerrainPass(Object* camera, bool mainView);
    bool DrawTerrainVegetation(Object* camera);
    bool DrawOcean(Object* camera, bool mainView);

    // What the passes and the sub-managers share.
    GFXDevice* GetDevice() const { return device; }
    Scene* GetScene() const { return scene; }
    RendererShadowManager& GetShadowManager() { return shadowManager; }
    RendererHUDManager& GetHUDManager() { return hudManager; }
    RendererOcclusionManager& GetOcclusionManager() { return occlusionManager; }
    RendererReflectionUpdater& GetReflectionUpdater() { return reflectionUpdater; }
    Plane* GetCullingPlanes() { return cullingPlanes; }
    const Plane* GetCullingPlanes() const { return cullingPlanes; }
    RenderInfoList& GetDrawList(DrawList list) { return drawLists[list]; }
    GFXMaterial* GetHelperMaterial(u32 index) const { return index < 4 ? helperMaterials[index] : nullptr; }
    GFXMaterial* GetSkyMaterial() const { return skyMaterial; }
    GFXMesh* GetBoxMesh() const { return boxMesh; }
    u32 GetStereoscopicMode() const { return stereoscopicMode; }
    u32 GetDefaultClearColor() const { return defaultClearColor; }
    u32 GetBatchVertexLimit() const { return batchVertexLimit; }
    u32 GetBatchIndexReserve() const { return batchIndexReserve; }

    // Pass flags and fog, reset by Render and changed by the reflection updater around its passes.
    void SetReflectionPass(bool on) { reflectionPass = on ? 1 : 0; }
    bool IsReflectionPass() const { return reflectionPass != 0; }
    void SetRefractionPass(bool on) { refractionPass = on ? 1 : 0; }
    bool IsRefractionPass() const { return refractionPass != 0; }
    void SetPassOwnedFog(bool on) { passOwnedFog = on ? 1 : 0; }
    bool IsPassOwnedFog() const { return passOwnedFog != 0; }
    void SetFogSwitch(u32 index, bool on)
    {
        if (index < 3)
            fogSwitches[index] = on ? 1 : 0;
    }
    bool GetFogSwitch(u32 index) const { return index < 3 && fogSwitches[index] != 0; }
    void SetHeightFogLevel(f32 value) { heightFogLevel = value; }
    f32 GetHeightFogLevel() const { return heightFogLevel; }
    void SetHeightFogDensityFactor(f32 value) { heightFogDensityFactor = value; }
    f32 GetHeightFogDensityFactor() const { return heightFogDensityFactor; }
    void SetDistanceFogStart(f32 value) { distanceFogStart = value; }
    f32 GetDistanceFogStart() const { return distanceFogStart; }

    // Per-view lists filled by the gathering.
    Array<Object*>& GetVisibleShapes() { return visibleShapes; }
    Array<Object*>& GetVisibleSfx() { return visibleSfx; }
    Array<Object*>& GetVisibleLights() { return visibleLights; }
    Array<GFXDevice::GFXLight>& GetVisibleLightRecords() { return visibleLightRecords; }
    Array<Object*>& GetVisibleProjectors() { return visibleProjectors; }
    Array<f32>& GetVisibleProjectorFades() { return visibleProjectorFades; }

    // Visibility gathering: the scene whose view is gathered. Render sets it for its frame;
    // a caller that gathers without drawing (a test, a benchmark) sets it here.
    void SetScene(Scene* viewScene) { scene = viewScene; }

private:
    // Frame.
    void ResetPassState();
    // The current render target's surface: false when there is none or it is empty.
    bool GetSurfaceSize(u32& width, u32& height) const;
    // The scene's background colour, or the default without a scene.
    void SetClearColor();
    void ApplyOpaquePostEffects();
    // The device draws into a render map (its render-to-texture object is bound).
    bool IsDrawingRenderMap() const;
    bool DrawOverlay(GFXTexture* texture, const Vector2& uvScale, f32 pictureWidth, f32 pictureHeight, bool clamp);
    // The post-effect chain's overlay: draws the HUD inside the chain.
    static void DrawHUDInPostEffects(void* self);
    // Set when the post-effect chain drew the HUD of the view.
    bool postEffectsDrewHUD = false;

    // Mesh passes and dynamic batch
    // What one draw of a record (or of a batch) binds.
    struct MeshDraw {
        GFXMaterial* material = nullptr;
        GFXVertexBuffer* vertices = nullptr;
        GFXIndexBuffer* indices = nullptr;
        GFXVertexBuffer* colors = nullptr;
        GFXVertexBuffer* tangents = nullptr;
        GFXVertexBuffer* lightmapUVs = nullptr;
        GFXTexture* lightmap = nullptr;
        GFXMeshInstance* instance = nullptr;
        u32 subsetIndex = 0;
        GFXMeshSubset* subset = nullptr;
        f32 screenSize = 0.0f;
        u8 instanceOpacity = 255;
        f32 recordOpacity = 1.0f;
        bool blended = false;
    };
    void DrawMeshList(Object* camera, bool mainView, bool blended);
    void DrawMeshRecord(Object* camera, const RenderInfo& record, const RenderInfo* next, bool blended);
    void DrawSingle(const MeshDraw& draw);
    void DrawMeshGeometry(const MeshDraw& draw);
    void FlushDynamicBatch();
    void IssueOcclusionQueries(Object* camera);
    u32 batchVertexFill = 0;
    u32 batchIndexFill = 0;
    // Whether the last append took its record (it may have taken it and still report full).
    bool batchRecordTaken = false;
    // The last record the open batch took: its material and settings draw the batch.
    MeshDraw batchLead;
    bool batchLeadColors = false;

    GFXDevice* device = nullptr;
    Scene* scene = nullptr;
    RendererShadowManager shadowManager;
    RendererReflectionUpdater reflectionUpdater;
    RendererHUDManager hudManager;
    RendererOcclusionManager occlusionManager;
    Plane cullingPlanes[6];
    GFXMaterial* helperMaterials[4] = {};
    GFXMesh* boxMesh = nullptr;
    GFXMaterial* skyMaterial = nullptr;
    GFXMaterial* extraMaterial = nullptr;
    Array<Object*> visibleShapes;
    Array<Object*> visibleSfx;
    Array<Object*> visibleLights;
    Array<GFXDevice::GFXLight> visibleLightRecords;
    Array<Object*> visibleProjectors;
    Array<f32> visibleProjectorFades;
    RenderInfoList drawLists[kDrawListCount];
    u32 batchVertexLimit = kBatchVertexLimit;
    u32 batchIndexReserve = kBatchIndexReserve;

    // Dynamic batch.
    GFXIndexBuffer* batchIndexBuffer = nullptr;
    GFXVertexBuffer* batchVertexBuffer = nullptr;
    GFXVertexBuffer* batchColoredVertexBuffer = nullptr;
    GFXVertexBuffer* batchReversedVertexBuffer = nullptr;
    GFXVertexBuffer* batchReversedColoredVertexBuffer = nullptr;
    GFXVertexBuffer* currentBatchVertexBuffer = nullptr;
    GFXIndexBuffer* currentBatchIndexBuffer = nullptr;
    u8 batchOpen = 0;

    u32 defaultClearColor = kDefaultClearColor;
    u32 lightLimit = kDefaultLightLimit;
    u8 useSoftParticles = 0;
    u8 useLowResolutionParticles = 0;
    u8 useAutomaticRuntimeBatching = 1;
    u8 hudInPostEffects = 0;
    u8 reflectionPass = 0;
    u8 refractionPass = 0;
    u8 passOwnedFog = 0;
    u8 fogSwitches[3] = {};
    f32 heightFogLevel = 0.0f;
    f32 heightFogDensityFactor = 1.0f;
    f32 distanceFogStart = 0.0f;
    u32 stereoscopicMode = kStereoscopicOff;
};

} // namespace Corvane::EngineCore
