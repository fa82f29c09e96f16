/*
 * Keeps a camera's projections, view, view-projection and frustum planes in step with its lens
 * settings and its owner's transform. The lens setters only raise two flags; UpdateProjection
 * rebuilds the projections if needed and then runs OnTransformUpdated, which rebuilds the view if
 * the owner moved and the view-projection if either side changed. A move alone therefore never
 * rebuilds a projection. The render map, distortion map and distortion mesh are counted
 * references, taken and released in their setters. A scene change empties the occlusion data.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kEpsilon = 0.000001f;

bool Differs(f32 a, f32 b)
{
    return std::fabs(a - b) >= kEpsilon;
}

bool Differs(const Vector3& a, const Vector3& b)
{
    return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}

bool Differs(const Quaternion& a, const Quaternion& b)
{
    return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z) || Differs(a.w, b.w);
}

// Applies `after` to the result of `matrix` (row vectors: matrix × after).
void Follow(Matrix44& matrix, const Matrix44& after)
{
    matrix = Matrix44::Multiply(after, matrix);
}

// Estimates the share of the screen that something of size extent covers, held between 0 and 1.
// With extent 2, distance 10 and factor 1.2375 it is 2 × 0.1 × 1.2375 = 0.2475. A centre at the
// camera's own position gives 0, not 1, because the inverse distance is then taken as 0.
f32 ScreenSize(const Vector3& cameraPosition, const Vector3& center, f32 extent, f32 factor)
{
    const f32 distance = (center - cameraPosition).GetLength();
    const f32 inverse = std::fabs(distance) < kEpsilon ? 0.0f : 1.0f / distance;
    const f32 size = extent * inverse * factor;
    return size < 0.0f ? 0.0f : (size > 1.0f ? 1.0f : size);
}

} // namespace

void ObjectCameraAttributes::OcclusionData::Reset()
{
    // Query handles go back to the device, which keeps none in either back end.
    queryPool.RemoveAll(true, true);
    candidates.RemoveAll(true, true);
    occludedObjects.RemoveAll(true);
    pendingQueries.RemoveAll(true);
    queriesNeeded = 0;
    resultsPending = 0;
    resumeIndex = 0;
}

ObjectCameraAttributes::~ObjectCameraAttributes()
{
    SetRenderMap(nullptr);
    ClearDistortionMap();
    SetDistortionMesh(nullptr);
    occlusion.Reset();
}

// Settings ---------------------------------------------------------------------------------

void ObjectCameraAttributes::SetIfChanged(f32& field, f32 value)
{
    // The comparison is exact: any change marks both matrices, while setting the same value again
    // costs no rebuild. The projections themselves change at the next UpdateProjection.
    if (field == value)
        return;
    field = value;
    flags |= kFlagProjectionOutOfDate | kFlagViewProjectionOutOfDate;
}

void ObjectCameraAttributes::SetFieldOfView(f32 radians)
{
    SetIfChanged(fieldOfView, radians);
}

void ObjectCameraAttributes::SetAspectRatioScale(f32 scale)
{
    SetIfChanged(aspectRatioScale, scale);
}

void ObjectCameraAttributes::SetNearDistance(f32 distance)
{
    SetIfChanged(nearDistance, distance);
}

void ObjectCameraAttributes::SetFarDistance(f32 distance)
{
    SetIfChanged(farDistance, distance);
}

void ObjectCameraAttributes::SetFrustumMargins(f32 left, f32 right, f32 top, f32 bottom)
{
    frustumMargins[0] = left;
    frustumMargins[1] = right;
    frustumMargins[2] = top;
    frustumMargins[3] = bottom;
}

void ObjectCameraAttributes::SetRenderMap(GFXRenderMap* map)
{
    // Setting the map already held must stop here: the release below could drop its last reference
    // before the new one is taken.
    if (map == renderMap)
        return;
    if (renderMap != nullptr)
        renderMap->Release();
    renderMap = map;
    if (renderMap != nullptr)
        renderMap->AddRef();
}

void ObjectCameraAttributes::ClearDistortionMap()
{
    if (distortionMap != nullptr)
        distortionMap->Release();
    distortionMap = nullptr;
    distortionMapKind = MapKind::kUnknown;
}

void ObjectCameraAttributes::SetDistortionMap(Resource* map, u8 kind)
{
    // A call for another kind drops the current map first, even when the new map is null: setting
    // a null texture while a pixel map is held clears the pixel map.
    if (distortionMapKind != kind && distortionMapKind != MapKind::kUnknown)
        ClearDistortionMap();
    if (map == distortionMap)
        return;
    ClearDistortionMap();
    if (map == nullptr)
        return;
    distortionMap = map;
    distortionMap->AddRef();
    distortionMapKind = kind;
}

void ObjectCameraAttributes::SetDistortionMapTexture(GFXTexture* texture)
{
    SetDistortionMap(texture, MapKind::kTexture);
}

void ObjectCameraAttributes::SetDistortionMapPixelMap(GFXPixelMap* pixelMap)
{
    SetDistortionMap(pixelMap, MapKind::kPixelMap);
}

void ObjectCameraAttributes::SetDistortionMesh(GFXMesh* mesh)
{
    if (mesh == distortionMesh)
        return;
    if (distortionMesh != nullptr)
        distortionMesh->Release();
    distortionMesh = mesh;
    if (distortionMesh != nullptr)
        distortionMesh->AddRef();
}

// Projection and view ------------------------------------------------------------------------

void ObjectCameraAttributes::UpdateProjection(i16 rotation, f32 aspect)
{
    if (rotation != screenRotation) {
        screenRotation = rotation;
        flags |= kFlagProjectionOutOfDate | kFlagViewProjectionOutOfDate;
    }
    if (Differs(aspect, aspectRatio)) {
        aspectRatio = aspect;
        flags |= kFlagProjectionOutOfDate | kFlagViewProjectionOutOfDate;
    }
    if ((flags & kFlagProjectionOutOfDate) != 0)
        BuildProjections(screenRotation, aspectRatio);
    // Runs even when the projection was current, since the owner may have moved. After a rebuild
    // it also brings the view-projection and the frustum in line with the new projection.
    OnTransformUpdated();
}

void ObjectCameraAttributes::BuildProjections(i16 rotation, f32 aspect)
{
    f32 a = aspect;
    // A quarter turn swaps the screen's width and height, so the aspect ratio is inverted: 16:9
    // (1.778) becomes 0.5625. A ratio near 0 gives 0 instead of being divided by.
    if (rotation == 90 || rotation == -90)
        a = std::fabs(aspect) < kEpsilon ? 0.0f : 1.0f / aspect;
    const f32 horizontal = fieldOfView * aspectRatioScale * a;
    const f32 vertical = fieldOfView;
    const f32* r = viewSubRect;
    // The default rectangle 0, 0, 1, 1 means the whole view. Any other one takes precedence over
    // the eye offset and the projection shift, which are then not applied.
    const bool cropped = std::fabs(r[0]) >= kEpsilon || std::fabs(r[1]) >= kEpsilon || Differs(r[2], 1.0f) ||
                         Differs(r[3], 1.0f);
    if (cropped) {
        projection.SetPerspectiveSubRect(horizontal, vertical, nearDistance, farDistance, r[0], r[1], r[2], r[3]);
        // The far projection differs only in its far plane, at twice the distance (2000 for the
        // default 1000), so both matrices must go through every later step together.
        farProjection.SetPerspectiveSubRect(horizontal, vertical, nearDistance, 2.0f * farDistance, r[0], r[1], r[2],
                                            r[3]);
    } else if (std::fabs(eyeOffset) >= kEpsilon) {
        projection.SetPerspectiveShifted(horizontal, vertical, nearDistance, farDistance, eyeOffset, eyeFocusDistance);
        farProjection.SetPerspectiveShifted(horizontal, vertical, nearDistance, 2.0f * farDistance, eyeOffset,
                                            eyeFocusDistance);
        if (std::fabs(projectionShift.x) >= kEpsilon || std::fabs(projectionShift.y) >= kEpsilon) {
            Matrix44 shift;
            shift.SetTranslation(Vector3(projectionShift.x, projectionShift.y, 0.0f));
            Follow(projection, shift);
            Follow(farProjection, shift);
        }
    } else {
        projection.SetPerspective(false, horizontal, vertical, nearDistance, farDistance);
        farProjection.SetPerspective(false, horizontal, vertical, nearDistance, 2.0f * farDistance);
    }
    // Turning after the projection rotates the projected picture, not the camera. Rotations other
    // than these three leave the matrices as they are.
    if (rotation == -90 || rotation == 180 || rotation == 90) {
        const f32 angle = rotation == -90 ? -kHalfPi : (rotation == 180 ? kPi : kHalfPi);
        Quaternion turn;
        turn.SetEulerAngles(0.0f, 0.0f, angle);
        Matrix44 turnMatrix;
        turnMatrix.SetRotationTranslation(Vector3(), turn);
        Follow(projection, turnMatrix);
        Follow(farProjection, turnMatrix);
    }
    flags &= ~kFlagProjectionOutOfDate;
    // Needed although the setters raise this flag too: OnTransformUpdated may have cleared it
    // since, using the old projection.
    flags |= kFlagViewProjectionOutOfDate;
}

bool ObjectCameraAttributes::RebuildViewIfMoved()
{
    const Transform& transform = GetOwner()->GetTransform();
    const Vector3 position = transform.ComputeGlobalTranslation();
    const Quaternion rotation = transform.ComputeGlobalRotation();
    const Vector3 scale = transform.GetScale();
    // The stored values are left alone when nothing is rebuilt, so tiny moves add up against them
    // and cause a rebuild once together they reach the tolerance.
    if (!Differs(position, lastPosition) && !Differs(rotation, lastRotation) && !Differs(scale, lastScale))
        return false;
    // The view undoes the owner's placement: the conjugate of a unit quaternion is its inverse,
    // and the position is turned by it and negated.
    const Quaternion inverse = rotation.GetConjugate();
    view.SetRotationTranslation(-inverse.Turn(position), inverse);
    const f32 rowScales[3] = {scale.x, scale.y, scale.z};
    // Scales only elements 0 to 2, 4 to 6 and 8 to 10; the fourth row and column stay as built.
    // This has to come before the inversion, so that view and inverseView remain a matching pair.
    for (u32 row = 0; row < 3; ++row)
        for (u32 column = 0; column < 3; ++column)
            view.m[4 * row + column] *= rowScales[row];
    inverseView = view;
    inverseView.Invert();
    lastPosition = position;
    lastRotation = rotation;
    lastScale = scale;
    return true;
}

void ObjectCameraAttributes::RebuildViewProjection()
{
    // The view is applied first, then the projection. farProjection takes no part, so the frustum
    // ends at farDistance.
    viewProjection = Matrix44::Multiply(projection, view);
    inverseViewProjection = viewProjection;
    inverseViewProjection.Invert();
    // The factor is 1 / frustumTangent. The default field of view, 0.3839724, has a tangent of
    // about 0.404, which gives a frustumTangent of 0.808 and a factor of 1.2375. A field of view
    // of 0 gives factor 0, and so a screen size of 0.
    const f32 tangent = std::tan(fieldOfView);
    frustumTangent = 2.0f * tangent;
    screenSizeFactor = std::fabs(frustumTangent) < kEpsilon ? 0.0f : 0.5f / tangent;
    frustum.SetFromMatrix(viewProjection);
    const u32 marginPlanes[4] = {Frustum::kLeft, Frustum::kRight, Frustum::kTop, Frustum::kBottom};
    // Margins are added after SetFromMatrix has set the planes anew, so they do not pile up from
    // one rebuild to the next. Zero and negative margins are ignored, and the near and far planes
    // have none.
    for (u32 i = 0; i < 4; ++i)
        if (frustumMargins[i] > kEpsilon)
            frustum.planes[marginPlanes[i]].d += frustumMargins[i];
    flags &= ~kFlagViewProjectionOutOfDate;
}

void ObjectCameraAttributes::OnTransformUpdated()
{
    if (GetOwner() != nullptr && RebuildViewIfMoved())
        flags |= kFlagViewProjectionOutOfDate;
    if ((flags & kFlagViewProjectionOutOfDate) != 0)
        RebuildViewProjection();
}

f32 ObjectCameraAttributes::ComputeScreenSize(const Box& box) const
{
    const Vector3 position = GetOwner()->GetTransform().ComputeGlobalTranslation();
    // The diagonal serves as the box's extent: a unit cube counts as about 1.732.
    return ScreenSize(position, box.GetCenter(), (box.max - box.min).GetLength(), screenSizeFactor);
}

f32 ObjectCameraAttributes::ComputeScreenSize(const Sphere& sphere) const
{
    const Vector3 position = GetOwner()->GetTransform().ComputeGlobalTranslation();
    return ScreenSize(position, sphere.center, 2.0f * sphere.radius, screenSizeFactor);
}

// Attribute operations -------------------------------------------------------------------------

bool ObjectCameraAttributes::Load(File& file, u8 version)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    // Later versions add fields at the end, and fields a record lacks keep their current values:
    // version 30 brings the first three values and the map name, but no blur settings.
    if (version >= 19)
        ObjectRecordReader::ReadFloats(file, {&fieldOfView, &nearDistance, &farDistance});
    String mapName;
    if (version >= 27 && !file.ReadString(mapName))
        mapName.Empty();
    if (version >= 36) {
        ObjectRecordReader::ReadFloats(file, {&motionBlurFactor, &depthBlurFactor, &depthBlurFocusRangeMin,
                                              &depthBlurFocusRangeMax, &distortionFactor, &distortionAmplitude,
                                              &distortionFrequency, &distortionTiling});
        if (depthBlurFocusRangeMax > kMaxFocusRange)
            depthBlurFocusRangeMax = kMaxFocusRange;
    }
    if (version >= 39)
        ObjectRecordReader::ReadFloats(file, {&velocityBlurFactor});
    file.EndReadSection();
    if (!mapName.IsEmpty()) {
        Resource* map = ObjectResourceLookup::Get(ResourceType::RenderMap, mapName);
        if (map != nullptr) {
            SetRenderMap(static_cast<GFXRenderMap*>(map));
            // SetRenderMap took its own reference, so the one from the lookup is given back.
            map->Release();
        } else {
            // A missing map is only logged: the camera keeps the render map it had and the load
            // succeeds.
            Log::WarningF(LogCategory::LoadSave, "Could not load render map : '%s'", mapName.GetBuffer());
        }
    }
    return true;
}

bool ObjectCameraAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file.WriteFloat(fieldOfView);
    file.WriteFloat(nearDistance);
    file.WriteFloat(farDistance);
    file.WriteString(ObjectResourceLookup::NameOf(renderMap));
    // The order must stay the one Load reads in, with velocityBlurFactor last because it belongs
    // to the latest version step.
    const f32 values[] = {motionBlurFactor, depthBlurFactor, depthBlurFocusRangeMin, depthBlurFocusRangeMax,
                          distortionFactor, distortionAmplitude, distortionFrequency, distortionTiling,
                          velocityBlurFactor};
    for (f32 value : values)
        file.WriteFloat(value);
    return file.EndWriteSection();
}

bool ObjectCameraAttributes::CopyFrom(const Object& source)
{
    const auto* other = static_cast<const ObjectCameraAttributes*>(source.GetAttributes(ObjectType::kCamera));
    if (other == nullptr)
        return true;
    fieldOfView = other->fieldOfView;
    nearDistance = other->nearDistance;
    farDistance = other->farDistance;
    SetRenderMap(other->renderMap);
    velocityBlurFactor = other->velocityBlurFactor;
    motionBlurFactor = other->motionBlurFactor;
    depthBlurFactor = other->depthBlurFactor;
    depthBlurFocusRangeMin = other->depthBlurFocusRangeMin;
    depthBlurFocusRangeMax = other->depthBlurFocusRangeMax;
    distortionFactor = other->distortionFactor;
    distortionAmplitude = other->distortionAmplitude;
    distortionFrequency = other->distortionFrequency;
    distortionTiling = other->distortionTiling;
    distortionMapFactor = other->distortionMapFactor;
    distortionMapAmplitude = other->distortionMapAmplitude;
    distortionMapUVOffset = other->distortionMapUVOffset;
    distortionMapUVScale = other->distortionMapUVScale;
    distortionMapAddressingU = other->distortionMapAddressingU;
    distortionMapAddressingV = other->distortionMapAddressingV;
    return true;
}

bool ObjectCameraAttributes::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool)
{
    return ObjectResourceLookup::AddReference(type, renderMap, resources, filter);
}

void ObjectCameraAttributes::OnSceneChanged()
{
    // The occlusion data refers to objects by pointer, so what was gathered in one scene must not
    // be carried into another.
    occlusion.Reset();
}

bool ObjectCameraAttributes::ComputeBoundingBox(Box& box)
{
    box = Box();
    return true;
}

} // namespace Corvane::EngineCore
