/*
 * Holds a projector's image and lens settings and derives from them a projection matrix, then a
 * global frustum, then a bounding box. Load and the setters for distances and field of view store
 * their values first and then reach UpdateProjection, which ends in RebuildFrustum; a moved owner
 * needs only the latter. ComputeBoundingBox reads nothing but the frustum planes, so a stale
 * frustum means a stale box. The image is one counted Resource pointer with a kind byte beside it,
 * and the typed setters all go through SetMap so that both change together.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Resource type of each map kind (index = kind).
constexpr u32 kMapResourceTypes[6] = {ResourceType::None,      ResourceType::Texture, ResourceType::TextureClip,
                                      ResourceType::RenderMap, ResourceType::Movie,   ResourceType::PixelMap};

// The kind can come from a file as a raw byte, so this range check has to pass before it may index
// kMapResourceTypes.
bool IsMapKind(u8 kind)
{
    return kind >= MapKind::kTexture && kind <= MapKind::kPixelMap;
}

// The common point of three planes; the origin when they meet in no single point.
Vector3 Intersect(const Plane& p1, const Plane& p2, const Plane& p3)
{
    const Vector3 n1 = p1.GetNormal(), n2 = p2.GetNormal(), n3 = p3.GetNormal();
    const Vector3 c23 = n2.Cross(n3), c31 = n3.Cross(n1), c12 = n1.Cross(n2);
    const f32 denominator = n1.Dot(c23);
    if (std::fabs(denominator) < 1e-12f)
        return Vector3();
    // A plane holds the points p with dot(n, p) + d = 0. For x = 2, y = 3 and z = 4 the d values
    // are -2, -3 and -4, the cross products are the unit axes and the denominator is 1, so the sum
    // (-2, -3, -4) is negated to (2, 3, 4).
    return (c23 * p1.d + c31 * p2.d + c12 * p3.d) * (-1.0f / denominator);
}

struct Record {
    u32 flags = 0;
    f32 distances[5] = {};
    u32 color = 0;
    u8 deviceByte = 0;
    u8 mapKind = 0;
    String mapName;
};

// Fills a separate Record so that Load can assign the settings only when all of them were read.
// The order must match the writes in Save; the clip mask is left to Load because only later
// versions store it.
bool ReadRecord(File& file, Record& record)
{
    if (!file.ReadUInt32(record.flags))
        return false;
    for (f32& value : record.distances)
        if (!file.ReadFloat(value))
            return false;
    return file.ReadColor(record.color) && file.ReadUInt8(record.deviceByte) && file.ReadUInt8(record.mapKind) &&
           file.ReadString(record.mapName);
}

} // namespace

ObjectProjectorAttributes::~ObjectProjectorAttributes()
{
    ClearMap();
}

// Map ----------------------------------------------------------------------------------------------

void ObjectProjectorAttributes::ClearMap()
{
    if (map != nullptr)
        map->Release();
    map = nullptr;
    mapKind = MapKind::kUnknown;
}

void ObjectProjectorAttributes::SetMap(Resource* resource, u8 kind)
{
    // Without this test, setting the current map again could let ClearMap release the last
    // reference before AddRef takes a new one.
    if (resource == map)
        return;
    ClearMap();
    if (resource == nullptr)
        return;
    map = resource;
    map->AddRef();
    mapKind = kind;
}

void ObjectProjectorAttributes::SetMapTexture(GFXTexture* texture)
{
    SetMap(texture, MapKind::kTexture);
}

void ObjectProjectorAttributes::SetMapTextureClip(GFXTextureClip* clip)
{
    SetMap(clip, MapKind::kTextureClip);
}

void ObjectProjectorAttributes::SetMapRenderMap(GFXRenderMap* renderMap)
{
    SetMap(renderMap, MapKind::kRenderMap);
}

void ObjectProjectorAttributes::SetMapMovie(MOVMovie* movie)
{
    SetMap(movie, MapKind::kMovie);
}

void ObjectProjectorAttributes::SetMapPixelMap(GFXPixelMap* pixelMap)
{
    SetMap(pixelMap, MapKind::kPixelMap);
}

// Projection ------------------------------------------------------------------------------------

void ObjectProjectorAttributes::OnProjectionSettingChanged()
{
    // The frustum is rebuilt before the bounds are invalidated, because the new bounds are
    // computed from its planes.
    UpdateProjection();
    if (GetOwner() != nullptr)
        GetOwner()->InvalidateBoundingVolumesInternal(true, false);
}

void ObjectProjectorAttributes::SetMinClipDistance(f32 distance)
{
    // A distance of 0 or less becomes 0.001, so the near plane stays in front of the projector.
    nearDistance = std::max(distance, kMinNearDistance);
    OnProjectionSettingChanged();
}

void ObjectProjectorAttributes::SetMaxClipDistance(f32 distance)
{
    farDistance = distance;
    OnProjectionSettingChanged();
}

void ObjectProjectorAttributes::SetFieldOfView(f32 radians)
{
    fieldOfView = std::clamp(radians, kMinFieldOfView, kMaxFieldOfView);
    OnProjectionSettingChanged();
}

void ObjectProjectorAttributes::UpdateProjection()
{
    if ((flags & kFlagOrthographic) != 0) {
        // The size is the full height: 2.0 with an aspect ratio of 1.5 gives a half height of 1.0
        // and a half width of 1.5.
        const f32 halfHeight = orthographicSize * 0.5f;
        const f32 halfWidth = halfHeight * aspectRatio;
        projection.SetOrthographic(Vector2(-halfWidth, -halfHeight), Vector2(halfWidth, halfHeight), false,
                                   nearDistance, farDistance);
    } else {
        // The aspect ratio multiplies the angle itself, not its tangent: a field of view of 0.5
        // with a ratio of 2.0 passes 1.0 and 0.5.
        projection.SetPerspective(false, fieldOfView * aspectRatio, fieldOfView, nearDistance, farDistance);
    }
    RebuildFrustum();
}

void ObjectProjectorAttributes::RebuildFrustum()
{
    // The planes need the owner's inverse global matrix, so without an owner the earlier ones
    // stay; OnCreated runs the whole update once there is one.
    if (GetOwner() != nullptr)
        frustum.SetFromMatrices(GetOwner()->GetTransform().GetInverseGlobalMatrix(), projection);
}

void ObjectProjectorAttributes::OnTransformUpdated()
{
    RebuildFrustum();
}

void ObjectProjectorAttributes::OnCreated()
{
    // Derives the first real matrix and planes from the default settings.
    if (GetOwner() != nullptr)
        UpdateProjection();
}

bool ObjectProjectorAttributes::ComputeBoundingBox(Box& box)
{
    const Plane* p = frustum.planes;
    const Plane& left = p[Frustum::kLeft];
    const Plane& right = p[Frustum::kRight];
    const Plane& bottom = p[Frustum::kBottom];
    const Plane& top = p[Frustum::kTop];
    // Each corner is where the near or far plane meets two side planes. While the frustum still
    // has its initial, all parallel planes, Intersect returns the origin for every corner and the
    // box shrinks to that point.
    const Vector3 corners[8] = {
        Intersect(p[Frustum::kNear], bottom, left), Intersect(p[Frustum::kNear], bottom, right),
        Intersect(p[Frustum::kNear], top, right),   Intersect(p[Frustum::kNear], top, left),
        Intersect(p[Frustum::kFar], bottom, left),  Intersect(p[Frustum::kFar], bottom, right),
        Intersect(p[Frustum::kFar], top, right),    Intersect(p[Frustum::kFar], top, left)};
    box.min = box.max = corners[0];
    for (const Vector3& c : corners) {
        box.min = {std::min(box.min.x, c.x), std::min(box.min.y, c.y), std::min(box.min.z, c.z)};
        box.max = {std::max(box.max.x, c.x), std::max(box.max.y, c.y), std::max(box.max.z, c.z)};
    }
    return true;
}

// Record -----------------------------------------------------------------------------------------

bool ObjectProjectorAttributes::Load(File& file, u8 version)
{
    // Older records carry no projector data at all.
    if (version <= 37)
        return true;
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    ClearMap();
    Record record;
    // A record cut short leaves the settings unchanged, but the old map has already been released.
    if (ReadRecord(file, record)) {
        flags = record.flags;
        nearDistance = record.distances[0];
        farDistance = record.distances[1];
        aspectRatio = record.distances[2];
        fieldOfView = record.distances[3];
        orthographicSize = record.distances[4];
        color = record.color;
        deviceByte = record.deviceByte;
        mapKind = record.mapKind;
        if (IsMapKind(mapKind) && !record.mapName.IsEmpty())
            map = ObjectResourceLookup::Get(kMapResourceTypes[mapKind], record.mapName);
        u16 mask = 0;
        // Records before version 47 hold no mask, so the current one stays.
        if (version >= 47 && file.ReadUInt16(mask))
            clipMask = mask;
    }
    // The matrix and planes are derived state and not in the record, so they are rebuilt from the
    // fields just loaded.
    UpdateProjection();
    file.EndReadSection();
    return true;
}

bool ObjectProjectorAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file.WriteUInt32(flags);
    for (f32 value : {nearDistance, farDistance, aspectRatio, fieldOfView, orthographicSize})
        file.WriteFloat(value);
    file.WriteColor(color);
    file.WriteUInt8(deviceByte);
    file.WriteUInt8(mapKind);
    file.WriteString(ObjectResourceLookup::NameOf(map));
    file.WriteUInt16(clipMask);
    return file.EndWriteSection();
}

// Copies and searches ------------------------------------------------------------------------------

bool ObjectProjectorAttributes::CopyFrom(const Object& source)
{
    const auto* other = static_cast<const ObjectProjectorAttributes*>(source.GetAttributes(ObjectType::kProjector));
    if (other == nullptr)
        return true;
    nearDistance = other->nearDistance;
    farDistance = other->farDistance;
    aspectRatio = other->aspectRatio;
    fieldOfView = other->fieldOfView;
    orthographicSize = other->orthographicSize;
    color = other->color;
    deviceByte = other->deviceByte;
    flags = other->flags;
    projection = other->projection;
    // These planes were placed by the source's transform and stay so until this object's next
    // RebuildFrustum.
    frustum = other->frustum;
    clipMask = other->clipMask;
    // SetMap adds a reference of its own, so the copy and the source can drop the shared map
    // independently.
    if (other->map != nullptr && IsMapKind(other->mapKind))
        SetMap(other->map, other->mapKind);
    else
        ClearMap();
    return true;
}

bool ObjectProjectorAttributes::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool)
{
    if (map == nullptr || !IsMapKind(mapKind))
        return false;
    const bool added = ObjectResourceLookup::AddReference(type, map, resources, filter);
    // The map's own search stands left of the || so that it runs even when the map itself was just
    // added; swapped, resources used by the map would be missed.
    return map->SearchReferencedResources(type, resources, filter) || added;
}

} // namespace Corvane::EngineCore
