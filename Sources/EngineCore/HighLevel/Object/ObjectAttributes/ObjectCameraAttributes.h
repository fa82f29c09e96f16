#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/PointerHashTable.h"

namespace Corvane::EngineCore {

class GFXMesh;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class Resource;
struct Sphere;

// Makes an object a camera: a perspective projection from a field of view, an aspect ratio and
// near and far distances, a view that follows the object, the view-projection with its inverse
// and six frustum planes, an optional render map to draw into, and the post-effect settings the
// renderer reads. Script setters write the settings directly.
class ObjectCameraAttributes : public ObjectAttributes {
public:
    static constexpr u32 kFlagProjectionOutOfDate = 0x1;
    static constexpr u32 kFlagViewProjectionOutOfDate = 0x2;
    static constexpr f32 kMaxFocusRange = 9999.0f;

    // The renderer's per-camera occlusion bookkeeping.
    struct OcclusionData {
        // Set when an occluder mesh is seen; queries are issued only then.
        u8 queriesNeeded = 0;
        // Set while a query result was not ready: nothing is issued or collected meanwhile.
        u8 resultsPending = 0;
        // The first pending query whose result is still to be read.
        u32 resumeIndex = 0;
        // Object -> how many results in a row reported no visible sample.
        PointerHashTable<u32> occludedObjects;
        // Object -> the query issued for it, waiting for its result.
        PointerHashTable<u64> pendingQueries;
        Array<Object*> candidates;
        // Queries created for this camera, reused frame after frame.
        Array<u32> queryPool;

        void Reset();
    };

    ObjectCameraAttributes() = default;
    ~ObjectCameraAttributes() override;


    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel) override;
    void OnSceneChanged() override;
    void OnTransformUpdated() override;
    bool ComputeBoundingBox(Box& box) override;

    void UpdateProjection(i16 screenRotation, f32 aspect);
    f32 ComputeScreenSize(const Box& box) const;
    f32 ComputeScreenSize(const Sphere& sphere) const;

    void SetFieldOfView(f32 radians);
    void SetAspectRatioScale(f32 scale);
    void SetNearDistance(f32 distance);
    void SetFarDistance(f32 distance);
    void SetFrustumMargins(f32 left, f32 right, f32 top, f32 bottom);
    void SetRenderMap(GFXRenderMap* map);
    void SetDistortionMapTexture(GFXTexture* texture);
    void SetDistortionMapPixelMap(GFXPixelMap* pixelMap);
    void SetDistortionMesh(GFXMesh* mesh);

    u32 GetFlags() const { return flags; }
    const Frustum& GetFrustum() const { return frustum; }
    f32 GetFieldOfView() const { return fieldOfView; }
    f32 GetAspectRatioScale() const { return aspectRatioScale; }
    f32 GetNearDistance() const { return nearDistance; }
    f32 GetFarDistance() const { return farDistance; }
    const Matrix44& GetProjection() const { return projection; }
    const Matrix44& GetFarProjection() const { return farProjection; }
    const Matrix44& GetView() const { return view; }
    const Matrix44& GetInverseView() const { return inverseView; }
    const Matrix44& GetViewProjection() const { return viewProjection; }
    const Matrix44& GetInverseViewProjection() const { return inverseViewProjection; }
    f32 GetFrustumTangent() const { return frustumTangent; }
    f32 GetScreenSizeFactor() const { return screenSizeFactor; }
    GFXRenderMap* GetRenderMap() const { return renderMap; }
    u8 GetDistortionMapKind() const { return distortionMapKind; }
    Resource* GetDistortionMap() const { return distortionMap; }
    GFXMesh* GetDistortionMesh() const { return distortionMesh; }
    OcclusionData& GetOcclusionData() { return occlusion; }
    f32 GetAspectRatio() const { return aspectRatio; }
    i16 GetScreenRotation() const { return screenRotation; }

    // Post-effect settings, written by the script camera package.
    f32 velocityBlurFactor = 0.0f;
    f32 motionBlurFactor = 0.0f;
    f32 depthBlurFactor = 0.0f;
    f32 depthBlurFocusRangeMin = 0.0f;
    f32 depthBlurFocusRangeMax = kMaxFocusRange;
    f32 distortionFactor = 0.0f;
    f32 distortionAmplitude = 0.01f;
    f32 distortionFrequency = 0.15f;
    f32 distortionTiling = 1.0f;
    f32 distortionMapFactor = 0.0f;
    f32 distortionMapAmplitude = 0.01f;
    Vector2 distortionMapUVOffset{0.0f, 0.0f};
    Vector2 distortionMapUVScale{1.0f, 1.0f};
    u8 distortionMapAddressingU = 0;
    u8 distortionMapAddressingV = 0;
    u8 distortionMeshEnabled = 1;
    u8 distortionMeshClear = 0;
    u8 distortionMeshClearColor[3] = {0, 0, 0};
    f32 chromaticAberrationFactor = 0.0f;
    f32 chromaticAberrationAmplitude = 1.0f;

    // Set by the renderer before it draws with the camera.
    f32 viewSubRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32 eyeOffset = 0.0f;
    f32 eyeFocusDistance = 0.0f;
    Vector2 projectionShift{0.0f, 0.0f};
    // The same three, marking the projection out of date when they change.
    void SetStereoEyeOffset(f32 offset) { SetIfChanged(eyeOffset, offset); }
    void SetStereoConvergence(f32 distance) { SetIfChanged(eyeFocusDistance, distance); }
    void SetProjectionCentre(const Vector2& centre)
    {
        SetIfChanged(projectionShift.x, centre.x);
        SetIfChanged(projectionShift.y, centre.y);
    }
    // The lens distortion of a stereoscopic display, set by the renderer for each eye; the
    // post-effect chain corrects for it while a coefficient is not 0.
    struct LensDistortion {
        f32 coefficients[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        Vector2 screenCentre{0.5f, 0.5f};
        Vector2 lensCentre{0.5f, 0.5f};
        Vector2 scaleIn{0.0f, 0.0f};
        Vector2 scale{0.0f, 0.0f};
    };
    LensDistortion lensDistortion;

private:
    void BuildProjections(i16 rotation, f32 aspect);
    bool RebuildViewIfMoved();
    void RebuildViewProjection();
    void ClearDistortionMap();
    void SetDistortionMap(Resource* map, u8 kind);
    void SetIfChanged(f32& field, f32 value);

    u32 flags = kFlagProjectionOutOfDate | kFlagViewProjectionOutOfDate;
    Frustum frustum{{{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}}};
    f32 fieldOfView = 0.3839724f;
    f32 aspectRatioScale = 1.0f;
    f32 nearDistance = 0.1f;
    f32 farDistance = 1000.0f;
    Matrix44 projection;
    Matrix44 view;
    Matrix44 inverseView;
    Matrix44 viewProjection;
    Matrix44 inverseViewProjection;
    Matrix44 farProjection;
    f32 frustumTangent = 2.0f;
    f32 screenSizeFactor = 2.0f;
    GFXRenderMap* renderMap = nullptr;
    OcclusionData occlusion;
    u8 distortionMapKind = MapKind::kUnknown;
    Resource* distortionMap = nullptr;
    GFXMesh* distortionMesh = nullptr;
    f32 frustumMargins[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 aspectRatio = 1.0f;
    i16 screenRotation = 0;
    Quaternion lastRotation;
    Vector3 lastPosition;
    Vector3 lastScale{1.0f, 1.0f, 1.0f};
};

} // namespace Corvane::EngineCore
