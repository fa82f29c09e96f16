/*
 * Declares a projector's settings, the matrix and frustum derived from them, and the counted image
 * it projects. Public fields can be written directly, but the matrix follows flags, aspectRatio
 * and orthographicSize only when UpdateProjection next runs. The setters for distances and field
 * of view run it themselves.
 */
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"

namespace Corvane::EngineCore {

class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;
class Resource;

// Projects an image (texture, texture clip, render map, movie or pixel map) onto the objects
// inside a frustum placed by the object. The colour is 0xRRGGBBAA, its alpha the opacity.
class ObjectProjectorAttributes : public ObjectAttributes {
public:
    static constexpr u32 kFlagOrthographic = 0x1;
    static constexpr f32 kMinNearDistance = 0.001f;
    static constexpr f32 kMinFieldOfView = 0.001f;
    // In radians, a full turn.
    static constexpr f32 kMaxFieldOfView = 6.2831855f;

    ~ObjectProjectorAttributes() override;

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel) override;
    // Rebuilds only the frustum, since the projection matrix does not depend on the transform.
    void OnTransformUpdated() override;
    void OnCreated() override;
    bool ComputeBoundingBox(Box& box) override;

    void ClearMap();
    void SetMapTexture(GFXTexture* texture);
    void SetMapTextureClip(GFXTextureClip* clip);
    void SetMapRenderMap(GFXRenderMap* renderMap);
    void SetMapMovie(MOVMovie* movie);
    void SetMapPixelMap(GFXPixelMap* pixelMap);
    void SetColor(u32 rgba) { color = rgba; }
    void SetMinClipDistance(f32 distance);
    void SetMaxClipDistance(f32 distance);
    void SetFieldOfView(f32 radians);
    // Call this after writing flags, aspectRatio or orthographicSize. Unlike the distance and
    // field of view setters, it does not invalidate the owner's bounding volumes.
    void UpdateProjection();

    u8 GetMapKind() const { return mapKind; }
    // No reference is added for the caller, who needs an AddRef to keep the map beyond the next
    // change.
    Resource* GetMap() const { return map; }
    u32 GetColor() const { return color; }
    f32 GetMinClipDistance() const { return nearDistance; }
    f32 GetMaxClipDistance() const { return farDistance; }
    f32 GetFieldOfView() const { return fieldOfView; }
    const Matrix44& GetProjection() const { return projection; }
    const Frustum& GetFrustum() const { return frustum; }

    u32 flags = 0;
    u16 clipMask = 1;
    u8 deviceByte = 0;
    f32 aspectRatio = 1.0f;
    f32 orthographicSize = 2.0f;

private:
    void SetMap(Resource* resource, u8 kind);
    void RebuildFrustum();
    void OnProjectionSettingChanged();

    u8 mapKind = MapKind::kUnknown;
    f32 nearDistance = 0.1f;
    f32 farDistance = 50.0f;
    // In radians, about 30 degrees.
    f32 fieldOfView = 0.5235988f;
    u32 color = 0x7F7F7FFFu;
    // Owned reference, released by ClearMap. It can be null while mapKind names a valid kind, when
    // Load did not find the resource, so test both.
    Resource* map = nullptr;
    Matrix44 projection;
    // Placeholder planes, all alike, until RebuildFrustum first runs with an owner.
    Frustum frustum{{{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}}};
};

} // namespace Corvane::EngineCore
