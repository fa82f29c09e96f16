#pragma once

#include "EngineCore/HighLevel/Rendering/RenderInfo.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXMaterial;
class GFXTexture;
class Object;
class ObjectCameraAttributes;
class ObjectLightAttributes;
class Renderer;

// The dynamic shadows of directional lights: one square shadow map per light holding the depth
// of its casters seen along the light, over the part of the camera frustum where receivers lie;
// the receivers are then drawn again to darken the frame where they are in shadow. Only the
// OpenGL ES 2.0 back end draws shadows; there a light gets one map and soft shadows are never
// available.
class RendererShadowManager {
public:
    struct ShadowCaster {
        Object* object;
        f32 screenSize;
        u16 lightMask;
        u8 terrain;
    };

    // One shadow map: colour and depth textures and the device's render-target object.
    struct ShadowBuffer {
        GFXTexture* colorTexture;
        GFXTexture* depthTexture;
        u64 renderTarget;
        // The depth texture is a depth render target (else depth is packed into the colour).
        u8 depthTarget;
    };

    // One shadow-drawing light.
    struct ShadowSource {
        ShadowSource();
        Object* light = nullptr;
        u8 kind = 0;
        u8 splitCount = 0;
        f32 range = 0.0f;
        Vector3 lightPosition{0.0f, 0.0f, 0.0f};
        Quaternion lightRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 lightDirection{0.0f, 0.0f, -1.0f};
        Vector3 viewDirection{0.0f, 0.0f, -1.0f};
        f32 clipRect[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
        Frustum clipFrustum;
        Matrix44 view[4];
        Matrix44 projection[4];
        Matrix44 textureMatrix[4];
        Frustum lightFrustum[4];
        Frustum splitFrustum[4];
        Vector3 corners[4][8];
        Box splitBounds[4];
        u32 bufferIndex[4] = {~0u, ~0u, ~0u, ~0u};
        f32 splitEnd[4] = {};
        f32 nearDistance = 0.0f;
        f32 farDistance = 0.0f;
        Frustum rangeFrustum;
        Array<u32> receiverKeys;
        Array<Object*> casters;
    };

    RendererShadowManager();
    ~RendererShadowManager();
    RendererShadowManager(const RendererShadowManager&) = delete;
    RendererShadowManager& operator=(const RendererShadowManager&) = delete;

    void SetRenderer(Renderer* owner);
    Renderer* GetRenderer() const { return renderer; }
    void SetEnabled(bool on);
    bool IsEnabled() const { return enabled; }

    // Requested settings; the next frame's settings pass applies them.
    void SetCascadeCount(u32 count) { requestedCascades = u8(count == 0 ? 1 : (count > 2 ? 2 : count)); }
    void SetBufferSize(u32 size) { requestedBufferSize = u16(size < 128 ? 128 : (size > 0xFFFF ? 0xFFFF : size)); }
    void SetPCFSampleCount(u32 count) { requestedPCF = u8(count >= 8 ? 8 : (count < 4 ? 0 : 4)); }
    void SetScreenSpaceBlur(bool on) { softWanted = on; }
    void SetDepthBias(f32 bias) { depthBias = bias; }
    void SetBlurPassCount(u32 count) { blurPassCount = u8(count > 8 ? 8 : count); }
    void SetBlurDownScaleU(u32 factor) { blurDownScaleU = u8(factor > 3 ? 3 : factor); }
    void SetBlurDownScaleV(u32 factor) { blurDownScaleV = u8(factor > 3 ? 3 : factor); }
    void SetConstantSampling(bool on) { constantSampling = on; }
    void SetLightFacingAttenuation(bool on) { lightFacingAttenuation = on; }

    u32 GetRequestedCascadeCount() const { return requestedCascades; }
    u32 GetRequestedBufferSize() const { return requestedBufferSize; }
    u32 GetRequestedPCFSampleCount() const { return requestedPCF; }
    bool GetScreenSpaceBlur() const { return softWanted; }
    f32 GetDepthBias() const { return depthBias; }
    u32 GetBlurPassCount() const { return blurPassCount; }
    u32 GetBlurDownScaleU() const { return blurDownScaleU; }
    u32 GetBlurDownScaleV() const { return blurDownScaleV; }
    bool GetConstantSampling() const { return constantSampling; }
    bool GetLightFacingAttenuation() const { return lightFacingAttenuation; }
    u32 GetAppliedCascadeCount() const { return appliedCascades; }
    u32 GetAppliedPCFSampleCount() const { return appliedPCF; }
    u32 GetAppliedBufferSize() const { return appliedBufferSize; }
    bool IsSoftApplied() const { return softApplied; }
    u32 GetMaxPCFSampleCount() const { return maxPCF; }
    u32 GetMaxCascadeCount() const { return maxCascades; }

    // The frame's lists, filled by the renderer's gathering.
    void ResetFrameLists();
    bool AddShadowLight(Object* light);
    bool AddCaster(Object* object, u16 lightMask, u8 terrain);
    bool AddReceiver(Object* object);
    void SetCasterMinScreenSize(f32 size) { casterMinScreenSize = size; }
    void SetMaxDistance(f32 distance) { maxDistance = distance; }
    void SetFadeDistance(f32 distance) { fadeDistance = distance; }
    f32 GetCasterMinScreenSize() const { return casterMinScreenSize; }
    f32 GetMaxDistance() const { return maxDistance; }
    f32 GetFadeDistance() const { return fadeDistance; }
    u32 GetShadowLightCount() const { return shadowLights.GetCount(); }
    Object* GetShadowLightAt(u32 index) const { return shadowLights[index]; }
    u32 GetCasterCount() const { return casters.GetCount(); }
    const ShadowCaster& GetCasterAt(u32 index) const { return casters[index]; }
    u32 GetReceiverCount() const { return receivers.GetCount(); }
    Object* GetReceiverAt(u32 index) const { return receivers[index]; }
    u32 GetSourceCount() const { return sourceCount; }
    const ShadowSource& GetSourceAt(u32 index) const { return *sources[index]; }
    u32 GetBufferCount() const { return buffers.GetCount(); }
    const ShadowBuffer& GetBufferAt(u32 index) const { return buffers[index]; }
    const RenderInfoTable& GetReceiverTable() const { return receiverTable; }
    const Matrix44& GetBiasMatrix() const { return biasMatrix; }

    // Draws the frame's shadows after the opaque geometry.
    bool Render(Object* camera);

    // The device limits and the settings pass that turns requested settings into applied ones,
    // logging each change; false when no shadow can be drawn this frame.
    bool UpdateDeviceLimits();
    bool ApplySettings();

    // The light's clip rectangle (min x, min y, max x, max y) turned for a viewport rotation.
    static void RotateClipRectangle(i32 degrees, const f32 (&in)[4], f32 (&out)[4]);
    // The eight corners of the frustum cut by its near and far planes: near-bottom-left,
    // near-bottom-right, near-top-right, near-top-left, then the far ones.
    static bool ComputeCorners(const Frustum& frustum, Vector3 (&corners)[8]);
    // The camera frustum with its near and far planes at these distances along forward.
    static Frustum CutFrustum(const Frustum& frustum, const Vector3& position, const Vector3& forward, f32 nearZ,
                              f32 farZ);
    // The light view and projection of one split (directional light), from its corners and the
    // casters' bounds; the texture matrix maps to shadow-map space.
    void SetupSplitMatrices(ShadowSource& source, u32 split, const Box& casterBox) const;

    // Shadow buffers: created on demand and kept across frames.
    bool AssignBuffers();
    void DestroyBuffers();

private:
    GFXDevice* GetDevice() const;
    bool CreateBuffer(ShadowBuffer& buffer);
    // What one shadow map's textures are taken from the game budget for.
    u64 GetBufferBytes(const GFXDevice& device) const;
    bool BuildSources(GFXDevice& device, const ObjectCameraAttributes& camera);
    bool CasterReaches(const ShadowSource& source, const Object& object) const;
    bool SetupDirectionalSource(ShadowSource& source, const ObjectLightAttributes& light,
                                const ObjectCameraAttributes& camera);
    void CollectReceivers();
    bool DrawShadowMap(GFXDevice& device, ShadowSource& source, u32 split);
    void ApplySourceShadows(GFXDevice& device, ShadowSource& source);

    Renderer* renderer = nullptr;
    GFXMaterial* casterMaterial = nullptr;
    Array<ShadowBuffer> buffers;
    Object* camera = nullptr;
    Vector3 cameraPosition{0.0f, 0.0f, 0.0f};
    Vector3 cameraForward{0.0f, 0.0f, -1.0f};
    Frustum cameraFrustum{};
    Frustum shadowFrustum{};
    Array<ShadowCaster> casters;
    Array<Object*> receivers;
    RenderInfoTable receiverTable;
    Array<Object*> shadowLights;
    Array<ShadowSource*> sources;
    u32 sourceCount = 0;
    Matrix44 biasMatrix;
    f32 maxDistance = 1000.0f;
    f32 fadeDistance = 700.0f;
    f32 depthBias = 0.0f;
    Box casterBounds{};
    Box receiverBounds{};
    f32 casterMinScreenSize = 0.03f;
    bool enabled = true;
    bool softSupported = false;
    bool softWanted = true;
    bool softApplied = true;
    bool constantSampling = false;
    bool lightFacingAttenuation = false;
    bool separateBuffers = false;
    bool rebuildBuffers = false;
    // The game budget refused the last map asked for; the size last refused as past the device's
    // largest texture (each told once).
    bool budgetRefused = false;
    u16 refusedBufferSize = 0;
    u8 maxCascades = 0;
    u8 maxPCF = 0;
    u8 appliedCascades = 0;
    u8 appliedPCF = 0;
    u16 appliedBufferSize = 0;
    u8 requestedCascades = 3;
    u8 requestedPCF = 4;
    u16 requestedBufferSize = 1024;
    u8 blurDownScaleU = 1;
    u8 blurDownScaleV = 1;
    u8 blurPassCount = 1;
};

} // namespace Corvane::EngineCore
