#pragma once

#include "EngineCore/HighLevel/Rendering/RenderInfo.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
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

    // Mesh passes and dynamic batch
    bool DrawOpaqueMeshes(Object* camera, bool mainView);
    bool DrawBlendedMeshes(Object* camera);
    void SetupObjectTransform(Object* camera, Object* object, GFXMeshInstance* instance);
    void SetupSubsetSkinning(GFXMesh* mesh, GFXMeshInstance* instance, GFXMeshSubset* subset);
    bool SetupObjectLights(Object* object, GFXMeshSubset* subset, u16 lightMask);
    bool SetupObjectProjectors(Object* object, u16 projectorMask);
    bool CreateDynamicBuffers();
    void DestroyDynamicBuffers();
    // True while the batch can take more records; false when it did not take this one or is
    // nearly full: the caller then draws it.
    bool AppendToDynamicBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors,
                              const Vector2& uvOffset, const Vector2& uvScale);
    void ResetDynamicBatch();
    // The open batch: its buffers (null while none is open) and how much of them it fills.
    GFXVertexBuffer* GetDynamicBatchVertexBuffer() const { return currentBatchVertexBuffer; }
    GFXIndexBuffer* GetDynamicBatchIndexBuffer() const { return currentBatchIndexBuffer; }
    u32 GetDynamicBatchVertexCount() const { return batchVertexFill; }
    u32 GetDynamicBatchIndexCount() const { return batchIndexFill; }

private:
    void RecordDraw(const char* call, Scene* scene, bool clear);

    // Mesh passes and dynamic batch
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
    GFXIndexBuffer* batchIndexBuffer = nullptr;
    // Plain and coloured, in the usual and in the reversed layout; one pair exists.
    GFXVertexBuffer* batchVertexBuffers[4] = {};
    GFXVertexBuffer* currentBatchVertexBuffer = nullptr;
    GFXIndexBuffer* currentBatchIndexBuffer = nullptr;
    u32 batchVertexFill = 0;
    u32 batchIndexFill = 0;
    u32 batchIndexReserve = 32;
    u8 batchOpen = 0;
    bool batchRecordTaken = false;
    MeshDraw batchLead;
    bool batchLeadColors = false;

    // TEMPORARY stand-ins until the frame lands
    GFXDevice* device = nullptr;
    Scene* scene = nullptr;
    Array<Object*> visibleLights;
    Array<GFXDevice::GFXLight> lightRecords;
    Array<Object*> visibleProjectors;
    Array<f32> projectorFades;
    u32 lightLimit = 128;
    u8 fogSwitches[3] = {};
    f32 heightFogLevel = 0.0f;
    u32 batchVertexLimit = 32;
    GFXMaterial* overlayMaterial() const { return nullptr; }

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
