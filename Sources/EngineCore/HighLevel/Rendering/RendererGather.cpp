// Visibility gathering: the per-view object lists and the sorted draw lists.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Sector indices are cast to u32 before they are compared with this, so a signed index of -1 also
// reads as no sector.
constexpr u32 kNoSector = 0xFFFFFFFFu;
// Size of the stack buffer in SortLights, and so the most lights that one call can reorder.
constexpr u32 kSortedLightCount = 128;

// Fast-access list indices: the bit index of each attribute kind.
constexpr u32 kCameraList = 0;
constexpr u32 kLightList = 2;
constexpr u32 kSfxList = 3;
constexpr u32 kShapeList = 4;
constexpr u32 kReflectorList = 8;
constexpr u32 kProjectorList = 9;

constexpr u32 kLightCastsShadows = 0x2;
constexpr u32 kLightNoTerrain = 0x80;
// Covers bits 8 to 10 of the light flags, which still fit when the result is narrowed to the
// record's u16 field.
constexpr u32 kLightRecordFlags = 0x700;
constexpr u32 kProjectorNoTerrain = 0x10;
constexpr u32 kTerrainReceivesShadows = 0x4;
constexpr u32 kTerrainCastsShadows = 0x8;
constexpr u16 kOceanSplitsEffects = 0x2;

// An object without a model counts as ready; one with a model is held back until its state is 1.
bool ModelReady(const Object* object)
{
    const ObjectModel* model = object->GetModel();
    return model == nullptr || model->GetState() == 1;
}

// Whether the object or one of its ancestors has the flag.
bool ChainHasFlag(const Object* object, u32 flag)
{
    for (; object != nullptr; object = object->GetParent())
        if (object->HasFlags(flag))
            return true;
    return false;
}

// The fade of the first object of the chain that fades with distance, or 1.
f32 ChainFade(const Object* object)
{
    // The nearest flagged object decides alone: with an unflagged object, a flagged parent at 0.5
    // and a flagged grandparent at 0.2, the result is 0.5.
    for (; object != nullptr; object = object->GetParent())
        if (object->HasFlags(Object::kFlagDistanceClipping))
            return object->GetFadeValue();
    return 1.0f;
}

// Unlike ChainFade this looks at the whole chain: an object still at 1 is dropped when a flagged
// ancestor has faded to zero.
bool FadedOut(const Object* object)
{
    for (; object != nullptr; object = object->GetParent())
        if (object->HasFlags(Object::kFlagDistanceClipping) && object->GetFadeValue() < 1e-6f)
            return true;
    return false;
}

// A point lying exactly on a face counts as inside, because all comparisons are strict.
bool PointOutsideBox(const Vector3& p, const Box& box)
{
    return p.x < box.min.x || p.y < box.min.y || p.z < box.min.z || p.x > box.max.x || p.y > box.max.y ||
           p.z > box.max.z;
}

// Conservative frustum test: it rejects a box only when the whole box lies on or behind a single
// plane. A box near a frustum corner can pass although it is outside, which costs a draw but never
// loses a visible object. The array must hold six planes whose positive side faces inward.
bool BoxPassesPlanes(const Plane* planes, const Box& box)
{
    for (u32 i = 0; i < 6; ++i) {
        const Plane& plane = planes[i];
        // The corner farthest along the normal decides whether any corner is in front.
        const Vector3 corner{plane.a >= 0.0f ? box.max.x : box.min.x, plane.b >= 0.0f ? box.max.y : box.min.y,
                             plane.c >= 0.0f ? box.max.z : box.min.z};
        // Written as a negated comparison so that a box just touching the plane, or a NaN
        // distance, is rejected.
        if (!(plane.GetDistance(corner) > 0.0f))
            return false;
    }
    return true;
}

bool HasAlpha(const GFXTexture* texture)
{
    if (texture == nullptr)
        return false;
    // IsBlended relies on this list of format numbers: a format with alpha that is not listed here
    // would let its subsets go to the opaque list.
    switch (texture->GetFormat()) {
    case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21: case 26: case 27: case 28: case 30:
    case 31: case 33: case 36: case 37:
        return true;
    default:
        return false;
    }
}

// Object-space texture coordinates do not survive the move into a batch.
bool UsesObjectSpaceCoordinates(const GFXMapModifier* modifier)
{
    // The range test relies on the object-space modes being consecutive in the enumeration, with
    // XY first and XZ last.
    return modifier != nullptr && modifier->iTexCoordMode >= GFXMapModifier::kTexCoordObjectXY &&
           modifier->iTexCoordMode <= GFXMapModifier::kTexCoordObjectXZ;
}

// Decides whether a subset may be merged by AppendToDynamicBatch. The batch keeps position,
// normal, one set of coordinates and perhaps a colour, and is drawn with one material and an
// identity matrix, so whatever depends on other data per object or per vertex has to be turned
// away here.
bool IsBatchCandidate(const Renderer& renderer, const GFXVertexBuffer* vertices, const GFXMaterial* material,
                      const GFXMeshInstance* instance, u32 subset, f32 fade)
{
    if (vertices->GetVertexCount() > renderer.GetBatchVertexLimit())
        return false;
    // The same four formats that AppendToDynamicBatch accepts; the two tests have to change
    // together, or marked records would be refused there.
    const u8 format = vertices->GetFormat();
    if (format != 1 && format != 15 && format != 17 && format != 18)
        return false;
    if ((material->iFlags & (0x4 | 0x1000 | 0x100000)) != 0 || material->iTextureCombineMode == 10)
        return false;
    const u8 state = instance->GetStateFlags();
    // A separate lightmap coordinate buffer would be lost, since the batch vertex has room for the
    // first texture coordinates only. The subset is refused only if both state bits are set and
    // its own buffer exists.
    if ((state & GFXMeshInstance::kStateLightmapUVBuffers) != 0 && (state & GFXMeshInstance::kStateLightmapTexture) != 0 &&
        instance->GetLightmapUVBuffer(subset) != nullptr)
        return false;
    // The append moves all vertices of a record by one world matrix, so the deformation of a
    // skinned mesh would not survive it.
    if ((state & GFXMeshInstance::kStateSkinned) != 0)
        return false;
    if ((state & GFXMeshInstance::kStateOverriddenParams) != 0) {
        // Once the instance carries overrides, effect map 0 modifiers on the material rule the
        // subset out, even if the overrides are of the kinds kept below.
        if ((material->iFlags & GFXMaterial::kFlagEffectMap0Modifiers) != 0)
            return false;
        const GFXMeshInstance::OverriddenParams* params = instance->GetSubsetOverriddenParams(subset);
        // An offset or scale of the first coordinates can be kept because AppendToDynamicBatch
        // works both into the copied vertices. Any other override bit would differ from the rest
        // of the batch.
        constexpr u16 kKeptOverrides =
            GFXMeshInstance::OverriddenParams::kEffectMap0UVOffset | GFXMeshInstance::OverriddenParams::kEffectMap0UVScale;
        if (params != nullptr && (params->iOverrideFlags & ~kKeptOverrides) != 0)
            return false;
    }
    if ((material->iFlags & GFXMaterial::kFlagEffectMap0Modifiers) != 0 &&
        UsesObjectSpaceCoordinates(material->GetEffectMap0Modifiers()))
        return false;
    if ((material->iFlags & GFXMaterial::kFlagEffectMap1Modifiers) != 0 &&
        UsesObjectSpaceCoordinates(material->GetEffectMap1Modifiers()))
        return false;
    // Records in one batch share a draw call, so an object that is partly faded has to be drawn
    // alone with its own opacity.
    return fade > 0.999999f;
}

// Chooses between the opaque and the blended list. The tests run from object opacity through
// material settings to texture alpha, and the first that calls for blending ends the search.
bool IsBlended(const GFXMaterial* material, const GFXMeshInstance* instance, u32 subset, f32 fade, f32 time)
{
    // The instance opacity is a byte: 255 at full fade gives exactly 1 and goes on to the next
    // tests, while 254 gives about 0.996 and blends.
    if (fade * f32(instance->GetOpacity()) / 255.0f < 0.999999f)
        return true;
    if (material->iOpacity != 255)
        return true;
    const u8 mode = material->iTextureCombineMode;
    if (mode == 8 || mode == 11)
        return true;
    if ((material->iFlags & (0x40u | 0x40000000u | 0x80000000u)) != 0 || (material->iFlags2 & 0x20) != 0)
        return true;
    if ((instance->GetStateFlags() & GFXMeshInstance::kStateOverriddenParams) != 0) {
        if (HasAlpha(instance->GetSubsetEffectMap0OverrideTexture(subset, time)))
            return true;
        const GFXMeshInstance::OverriddenParams* params = instance->GetSubsetOverriddenParams(subset);
        // An opacity override counts only when its factor gives it some weight; with a factor of
        // zero the lower opacity is ignored.
        if (params != nullptr && params->fOpacityOverride < 0.999999f && params->fOpacityOverrideFactor > 1e-6f)
            return true;
    }
    // Alpha in the material's own map matters only with a nonzero combine mode, at least one of
    // the first group of flags and neither of the two excluding flags. The texture is asked for at
    // time 0, while the override above uses the time passed in.
    return mode != 0 &&
           ((material->iFlags & (0x1 | 0x20000 | 0x2000000 | 0x8000000)) != 0 || (material->iFlags2 & (0x2 | 0x10)) != 0) &&
           (material->iFlags & (0x10000000 | 0x20000000)) == 0 && HasAlpha(material->GetEffectMap0Texture(0.0f));
}

// Sort orders. Keys ending in an address only group records; they make the order total, so an
// unstable sort gives the same list every run.
bool OpaqueBefore(const RenderInfo& a, const RenderInfo& b)
{
    if (a.sortGroup != b.sortGroup)
        return a.sortGroup > b.sortGroup;
    // Material comes before distance so that subsets sharing one end up next to each other, which
    // the dynamic batch needs to merge them.
    if (a.material != b.material)
        return std::less<const void*>()(a.material, b.material);
    // Within one material the nearest comes first, so that the depth test can reject more of what
    // lies behind it.
    if (a.cameraDistance != b.cameraDistance)
        return a.cameraDistance < b.cameraDistance;
    if (a.object != b.object)
        return std::less<const void*>()(a.object, b.object);
    return a.subsetIndex < b.subsetIndex;
}

bool BlendedBefore(const RenderInfo& a, const RenderInfo& b)
{
    if (a.sortGroup != b.sortGroup)
        return a.sortGroup > b.sortGroup;
    // Farthest first, since blending mixes each surface over what is already drawn. Material plays
    // no part here, because grouping by it would break the depth order.
    if (a.cameraDistance != b.cameraDistance)
        return a.cameraDistance > b.cameraDistance;
    if (a.object != b.object)
        return std::less<const void*>()(a.object, b.object);
    return a.subsetIndex < b.subsetIndex;
}

// An object may carry several systems: their records keep an order by instance address.
bool ParticlesBefore(const RenderInfo& a, const RenderInfo& b)
{
    if (a.sortGroup != b.sortGroup)
        return a.sortGroup > b.sortGroup;
    if (a.cameraDistance != b.cameraDistance)
        return a.cameraDistance > b.cameraDistance;
    if (a.object != b.object)
        return std::less<const void*>()(a.object, b.object);
    // The subset index is zero in all particle records, so the instance address is what separates
    // two systems of one object.
    return std::less<const void*>()(a.renderable, b.renderable);
}

// Distance is left out because BuildSfxDrawLists does not fill it in for trails; with the same
// sort group on all of them, the order comes down to object and then instance.
bool TrailsBefore(const RenderInfo& a, const RenderInfo& b)
{
    if (a.sortGroup != b.sortGroup)
        return a.sortGroup > b.sortGroup;
    if (a.object != b.object)
        return std::less<const void*>()(a.object, b.object);
    return std::less<const void*>()(a.renderable, b.renderable);
}

// std::sort needs a strict ordering, so a comparison passed here must return false for two equal
// records; a less-or-equal test would be undefined behaviour.
void SortList(RenderInfoList& list, bool (*before)(const RenderInfo&, const RenderInfo&))
{
    std::sort(list.begin(), list.end(), before);
}

// Scales all four bytes alike, clamps them and drops the fraction. With a fade of 0.5, 0x80FF4020
// becomes 0x407F2010, where 255 turns into 127.5 and then 127.
u32 ScaleColor(u32 color, f32 fade)
{
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        f32 channel = f32((color >> shift) & 0xFF) * fade;
        channel = channel > 255.0f ? 255.0f : (channel < 0.0f ? 0.0f : channel);
        result |= u32(channel) << shift;
    }
    return result;
}

// The result is null both without a camera object and when that object has no camera attributes,
// so callers test one pointer for both cases.
ObjectCameraAttributes* CameraOf(Object* camera)
{
    return camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))
                             : nullptr;
}

// What every gathering step of one view shares.
struct ViewState {
    Renderer& renderer;
    Scene& scene;
    ObjectCameraAttributes* camera;
    ObjectCameraAttributes::OcclusionData* occlusion;
    SceneSectorManager* sectors;
    Vector3 position;
    // Stays at kNoSector when the scene has no sectors or the camera is outside their bounds;
    // SectorHidden then hides nothing.
    u32 cameraSector;
    bool mainView;
    bool shadows;

    // Hides an object only when both its sector and the camera's are known and the first cannot be
    // seen from the second. With exemptable set, objects flagged as never occluded are kept
    // whatever their sector.
    bool SectorHidden(const Object* object, bool exemptable) const
    {
        if (exemptable && object->HasFlags(Object::kFlagCannotBeOccluded))
            return false;
        if (sectors == nullptr || cameraSector == kNoSector || u32(object->GetSectorIndex()) == kNoSector)
            return false;
        return !sectors->IsSectorVisibleFrom(cameraSector, u32(object->GetSectorIndex()));
    }

    // The flags are looked up along the parent chain, so marking a parent removes its children
    // from the reflection or refraction pass as well.
    bool PassFlagsSkip(const Object* object) const
    {
        return (renderer.IsReflectionPass() && ChainHasFlag(object, Object::kFlagCannotBeReflected)) ||
               (renderer.IsRefractionPass() && ChainHasFlag(object, Object::kFlagCannotBeRefracted));
    }

    // A camera inside the box would see the box from inside: such an object is never tested.
    void OfferCandidate(Object* object) const
    {
        // Candidates come from the main view alone; reflection and other secondary views must not
        // add to the camera's list.
        if (!mainView || occlusion == nullptr || object->HasFlags(Object::kFlagCannotBeOccluded))
            return;
        // Nothing is added while earlier results are pending, so the candidate list does not grow
        // under queries that are still open.
        if (occlusion->resultsPending == 0 && PointOutsideBox(position, object->GetBoundingBox()))
            occlusion->candidates.Add(object);
    }

    // There is no main view test here, unlike in OfferCandidate: any view can use the results held
    // for its camera.
    bool Occluded(const Object* object) const
    {
        return occlusion != nullptr && renderer.GetOcclusionManager().IsObjectOccluded(*occlusion, object);
    }
};

} // namespace

// Runs from the cheapest test to the closest one: sector, bounding sphere, then bounding box.
// cullingPlanes must already hold the planes of the current view.
bool Renderer::IsObjectVisible(Object* object) const
{
    const u32 sector = u32(object->GetSectorIndex());
    // An object with no sector, or a scene without a sector manager, skips this test and is judged
    // by the planes alone.
    if (sector != kNoSector && scene != nullptr && scene->GetSectorManager() != nullptr &&
        !scene->GetSectorManager()->IsSectorInView(sector))
        return false;
    const Vector3& centre = object->GetBoundingSphereCenter();
    const f32 radius = object->GetBoundingSphereRadius();
    // The sphere is out once its centre lies a full radius or more behind a plane: with radius 2,
    // a distance of -3 or -2 rejects it and -1 goes on to the box.
    for (const Plane& plane : cullingPlanes)
        if (!(plane.GetDistance(centre) > -radius))
            return false;
    return BoxPassesPlanes(cullingPlanes, object->GetBoundingBox());
}

// The object test has already passed when this runs, so it trims single subsets of a large mesh. A
// centre inside all planes settles it at once and saves transforming eight corners.
bool Renderer::IsSubsetVisible(const GFXMeshSubset* subset, const Matrix44& transform) const
{
    const Box& local = subset->GetBoundingBox();
    const Vector3 centre = transform.TransformPoint(local.GetCenter());
    bool inside = true;
    for (const Plane& plane : cullingPlanes)
        inside = inside && plane.GetDistance(centre) >= 0.0f;
    if (inside)
        return true;
    // Starts from corner 0, the local minimum, which is why the loop begins at 1. Each bit of the
    // counter picks an axis: corner 5 is binary 101 and takes max x, min y and max z.
    Box global{transform.TransformPoint(local.min), transform.TransformPoint(local.min)};
    for (u32 corner = 1; corner < 8; ++corner) {
        const Vector3 p = transform.TransformPoint({(corner & 1) != 0 ? local.max.x : local.min.x,
                                                    (corner & 2) != 0 ? local.max.y : local.min.y,
                                                    (corner & 4) != 0 ? local.max.z : local.min.z});
        global.min = {std::min(global.min.x, p.x), std::min(global.min.y, p.y), std::min(global.min.z, p.z)};
        global.max = {std::max(global.max.x, p.x), std::max(global.max.y, p.y), std::max(global.max.z, p.z)};
    }
    // The axis-aligned box around a rotated one is larger than the subset, so the error is towards
    // keeping it.
    return BoxPassesPlanes(cullingPlanes, global);
}

// Fills the visible lists of one view from the scene's fast-access lists, then builds and sorts
// the draw lists from them. The main view also feeds the occlusion candidates and the shadow
// manager. The culling planes and the reflection and refraction state have to be set beforehand,
// since every test reads them.
bool Renderer::CollectVisibleObjects(Object* camera, bool mainView)
{
    visibleShapes.RemoveAll(false, true);
    visibleSfx.RemoveAll(false, true);
    visibleLights.RemoveAll(false, true);
    visibleLightRecords.RemoveAll(false, true);
    visibleProjectors.RemoveAll(false, true);
    visibleProjectorFades.RemoveAll(false, true);
    ObjectCameraAttributes* cameraAttributes = CameraOf(camera);
    if (scene == nullptr || camera == nullptr || cameraAttributes == nullptr) {
        // The draw lists are otherwise cleared by the build steps, which this early return skips;
        // without this loop the records of the last view would stay and could point to objects
        // that are gone.
        for (RenderInfoList& list : drawLists)
            list.RemoveAll(false, true);
        return false;
    }
    // Results are read before any object is tested, so that the Occluded calls below work with the
    // newest ones.
    if (mainView)
        occlusionManager.ReadQueryResults(*cameraAttributes);

    ViewState view{*this, *scene, cameraAttributes, &cameraAttributes->GetOcclusionData(), scene->GetSectorManager(),
                   camera->GetTransform().GetGlobalTranslation(), kNoSector, mainView, shadowManager.IsEnabled()};
    if (view.sectors != nullptr && view.sectors->IsPointInsideBounds(view.position))
        view.cameraSector = view.sectors->FindSectorContainingPoint(view.position);

    // Reflectors are only offered for occlusion queries here; they enter none of the visible
    // lists.
    if (mainView) {
        const u32 count = scene->GetFastAccessCount(kReflectorList);
        for (u32 i = 0; i < count; ++i) {
            Object* object = scene->GetFastAccessObjectAt(kReflectorList, i);
            if (ModelReady(object) && object->IsVisible() && !object->HasFlags(Object::kFlagCannotBeOccluded) &&
                !FadedOut(object) && IsObjectVisible(object))
                view.OfferCandidate(object);
        }
    }

    const u32 shapeCount = scene->GetFastAccessCount(kShapeList);
    for (u32 i = 0; i < shapeCount; ++i) {
        Object* object = scene->GetFastAccessObjectAt(kShapeList, i);
        // These conditions rule an object out altogether: one that fails here neither shows nor
        // casts a shadow. The frustum and occlusion tests come later because a caster may fail
        // them.
        if (!ModelReady(object) || !object->IsVisible() || view.PassFlagsSkip(object) || view.SectorHidden(object, true) ||
            FadedOut(object))
            continue;
        const auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        const bool visible = IsObjectVisible(object);
        bool occluded = false;
        if (visible) {
            if (mainView && instance != nullptr &&
                (instance->GetOptions() & GFXMeshInstance::kOptionDynamicOccluder) != 0) {
                // A dynamic occluder is not offered as a candidate itself; its presence in view
                // asks for queries instead, unless results are still pending.
                if (view.occlusion->resultsPending == 0)
                    view.occlusion->queriesNeeded = 1;
            } else {
                view.OfferCandidate(object);
            }
            occluded = view.Occluded(object);
            if (!occluded) {
                visibleShapes.Add(object);
                // Receivers are recorded only for shapes that are actually seen, as a shadow on a
                // hidden surface would be wasted work.
                if (mainView && instance != nullptr && instance->GetShadowReceiverMaterialCount() != 0 &&
                    f32(instance->GetOpacity()) / 255.0f > 1e-6f && view.shadows)
                    shadowManager.AddReceiver(object);
            }
        }
        // Casters are taken even when the object is out of view or occluded, because its shadow
        // can still fall into the picture. The two instance options give that up for one case
        // each.
        if (mainView && instance != nullptr && view.shadows && instance->GetShadowCasterMaterialCount() != 0 &&
            f32(instance->GetOpacity()) / 255.0f > 1e-6f &&
            !(!visible && (instance->GetOptions() & GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum) != 0) &&
            !(occluded && (instance->GetOptions() & GFXMeshInstance::kOptionIgnoreShadowsWhenOccluded) != 0))
            shadowManager.AddCaster(object, instance->GetLightMask(), 0);
    }

    const u32 sfxCount = scene->GetFastAccessCount(kSfxList);
    for (u32 i = 0; i < sfxCount; ++i) {
        Object* object = scene->GetFastAccessObjectAt(kSfxList, i);
        if (!ModelReady(object) || !object->IsVisible() || view.PassFlagsSkip(object) || view.SectorHidden(object, true) ||
            FadedOut(object))
            continue;
        const auto* sfx = static_cast<ObjectSfxAttributes*>(object->GetAttributes(ObjectType::kSfx));
        // An effect that was not updated is left out before the costlier frustum test.
        if (sfx == nullptr || !sfx->WasUpdated() || !IsObjectVisible(object))
            continue;
        view.OfferCandidate(object);
        if (!view.Occluded(object))
            visibleSfx.Add(object);
    }

    const u32 lightCount = scene->GetFastAccessCount(kLightList);
    for (u32 i = 0; i < lightCount; ++i) {
        Object* object = scene->GetFastAccessObjectAt(kLightList, i);
        const auto* light = static_cast<ObjectLightAttributes*>(object->GetAttributes(ObjectType::kLight));
        if (light == nullptr || !ModelReady(object) || !object->IsVisible())
            continue;
        constexpr u32 kGathered = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
        // Both bits have to be set; comparing with the full mask refuses a light that has just one
        // of them.
        if ((light->flags & kGathered) != kGathered || view.PassFlagsSkip(object))
            continue;
        const f32 fade = ChainFade(object);
        if (fade <= 0.0f)
            continue;
        const bool directional = light->type == ObjectLightAttributes::kTypeDirectional;
        // A directional light lights everything, wherever its object is.
        if (!directional && !IsObjectVisible(object))
            continue;
        view.OfferCandidate(object);
        GFXDevice::GFXLight record{};
        record.iKind = light->type;
        record.iFlags = u16(light->flags & kLightRecordFlags);
        Vector3 where;
        // The record's x, y and z have two meanings: for a directional light they hold its
        // reversed global Z axis, for other kinds a position. Code that measures distances from
        // them has to check the kind first.
        if (directional) {
            where = object->GetTransform().ComputeGlobalZAxis() * -1.0f;
        } else {
            if (view.Occluded(object))
                continue;
            where = object->GetTransform().GetGlobalTranslation();
        }
        record.x = where.x;
        record.y = where.y;
        record.z = where.z;
        const f32 range = light->ComputeRange();
        // An inverse range of 0 stands for no limit, and a range too small to divide by ends up
        // there as well. A range of 20 is stored as 0.05.
        record.fInvRange = std::fabs(range) < 1e-6f ? 0.0f : 1.0f / range;
        record.iColor = ScaleColor(light->color, fade);
        if (visibleLights.Add(object) == kInvalidIndex)
            continue;
        // visibleLights and visibleLightRecords are read with the same index, so when the record
        // cannot be stored the object just added is taken out again.
        if (visibleLightRecords.Add(record) == kInvalidIndex) {
            visibleLights.RemoveAt(visibleLights.GetCount() - 1);
            continue;
        }
        // Comes after both additions, so a light that found no room in the lists casts no shadow
        // either.
        if (mainView && view.shadows && (light->flags & kLightCastsShadows) != 0)
            shadowManager.AddShadowLight(object);
    }

    if (device != nullptr && device->GetCapabilities().bProjectorPasses != 0) {
        const u32 projectorCount = scene->GetFastAccessCount(kProjectorList);
        for (u32 i = 0; i < projectorCount; ++i) {
            Object* object = scene->GetFastAccessObjectAt(kProjectorList, i);
            const auto* projector =
                static_cast<ObjectProjectorAttributes*>(object->GetAttributes(ObjectType::kProjector));
            if (projector == nullptr || !ModelReady(object) || !object->IsVisible() || view.PassFlagsSkip(object))
                continue;
            const f32 fade = ChainFade(object);
            // The low byte of the colour is the alpha: at zero the projector would add nothing. A
            // map kind of 0 also drops it.
            if (fade <= 0.0f || (projector->GetColor() & 0xFF) == 0 || projector->GetMapKind() == 0 ||
                !IsObjectVisible(object))
                continue;
            view.OfferCandidate(object);
            if (view.Occluded(object))
                continue;
            if (visibleProjectors.Add(object) == kInvalidIndex)
                continue;
            // The fades run parallel to the projectors, and AddProjectorsAffectingBox reads both
            // by one index, so a failed addition is undone here too.
            if (visibleProjectorFades.Add(fade) == kInvalidIndex)
                visibleProjectors.RemoveAt(visibleProjectors.GetCount() - 1);
        }
    }

    // These steps read the visible lists filled above and have to stay last.
    BuildShapeDrawLists(camera);
    BuildSfxDrawLists(camera);
    SortLights(camera);
    return true;
}

// Splits each visible shape into one record per drawable subset and one per curve. It reads
// visibleShapes and the current culling planes, so it must follow the gathering of the same view.
bool Renderer::BuildShapeDrawLists(Object* camera)
{
    RenderInfoList& opaque = drawLists[kOpaqueMeshes];
    RenderInfoList& blended = drawLists[kBlendedMeshes];
    RenderInfoList& curves = drawLists[kCurves];
    opaque.RemoveAll(false, true);
    blended.RemoveAll(false, true);
    curves.RemoveAll(false, true);
    const ObjectCameraAttributes* cameraAttributes = CameraOf(camera);
    if (cameraAttributes == nullptr)
        return false;
    const Vector3 position = camera->GetTransform().GetGlobalTranslation();
    const f32 time = device != nullptr ? device->fTime : 0.0f;
    Frustum frustum;
    for (u32 i = 0; i < 6; ++i)
        frustum.planes[i] = cullingPlanes[i];
    // A device that draws instance data merged into one stream draws the instance's buffer.
    const bool mergedStreams = device != nullptr && device->GetCapabilities().bPrebuildMeshInstanceBuffers != 0;

    for (Object* object : visibleShapes) {
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        if (shape == nullptr)
            continue;
        GFXMeshInstance* instance = shape->GetMeshInstance();
        GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        // Screen size, fade and distance are worked out once for the whole object and shared by
        // all its subsets. The distance stays squared, which is enough for ordering and avoids a
        // square root.
        const f32 screenSize = cameraAttributes->ComputeScreenSize(object->GetBoundingBox());
        const f32 fade = ChainFade(object);
        const f32 distance = (object->GetBoundingSphereCenter() - position).GetSquaredLength();
        const u32 subsetCount = mesh != nullptr ? mesh->GetSubsetCount() : 0;
        const Matrix44& matrix = object->GetTransform().GetGlobalMatrix();
        for (u32 j = 0; j < subsetCount; ++j) {
            GFXMeshSubset* subset = mesh->GetSubsetAt(j);
            if (subset == nullptr)
                continue;
            // With merged streams the instance's own buffer replaces the one in the mesh, and may
            // be null; such a subset is skipped.
            GFXVertexBuffer* vertices = mergedStreams ? instance->GetSubsetVertexBuffer(j) : subset->GetVertexBuffer();
            if (vertices == nullptr || vertices->GetVertexCount() == 0)
                continue;
            const u8 state = instance->GetStateFlags();
            // Skinned and billboard vertices do not simply follow the object matrix, so the
            // transformed subset box could wrongly reject them.
            if ((state & GFXMeshInstance::kStateSkinned) == 0 && !instance->IsBillboard() &&
                !IsSubsetVisible(subset, matrix))
                continue;
            GFXMaterial* material = instance->GetMaterial(j);
            // A subset without a material borrows the first helper material, and is dropped only
            // if that is missing too.
            if (material == nullptr)
                material = helperMaterials[0];
            if (material == nullptr)
                continue;
            // Culling inside the subset is tried only for objects with a screen size of 1 or more,
            // where skipping parts of the mesh can repay the work.
            if ((state & GFXMeshInstance::kStateCullingBuffers) != 0 && subset->GetCullingTree() != nullptr &&
                screenSize >= 1.0f) {
                if (!instance->CullSubset(j, frustum, &object->GetTransform().GetInverseGlobalMatrix(), matrix))
                    continue;
                // The call above may succeed and still leave no triangles, so the resulting index
                // count is checked before a record is made.
                const GFXIndexBuffer* culled = instance->GetCullingIndexBuffer(j);
                if (culled == nullptr || culled->GetDrawIndexCount() == 0)
                    continue;
            }
            RenderInfo info = RenderInfo::Zero();
            // The flag only marks a subset as suitable; AppendToDynamicBatch can still refuse it
            // when the draw is made.
            if (IsBatchCandidate(*this, vertices, material, instance, j, fade))
                info.drawFlags |= RenderInfo::kFlagBatchCandidate;
            if (instance->GetColorBuffer(j) != nullptr)
                info.drawFlags |= RenderInfo::kFlagHasColorBuffer;
            info.kind = vertices->GetFormat();
            info.object = object;
            info.material = material;
            info.renderable = instance;
            info.subsetIndex = j;
            info.cameraDistance = distance;
            info.screenSize = screenSize;
            info.opacity = fade;
            if (IsBlended(material, instance, j, fade, time)) {
                info.sortGroup = material->iSortKey;
                blended.Add(info);
            } else {
                // Higher groups sort first, so the added 0x100 puts dynamic occluders ahead: a key
                // of 127 becomes 383 and is drawn before a plain 127.
                info.sortGroup = u16(material->iSortKey +
                                     ((instance->GetOptions() & GFXMeshInstance::kOptionDynamicOccluder) != 0 ? 0x100 : 0));
                opaque.Add(info);
            }
        }
        const u32 curveCount = shape->GetCurveCount();
        for (u32 k = 0; k < curveCount; ++k) {
            RenderInfo info = RenderInfo::Zero();
            info.object = object;
            // The record points at the curve inside the shape, so the shape must keep its curves
            // in place until the list has been drawn.
            info.renderable = &shape->GetCurveAt(k);
            info.screenSize = screenSize;
            info.opacity = fade;
            curves.Add(info);
        }
    }
    // Curves are left in gathering order; the two mesh lists need sorting.
    SortList(opaque, &OpaqueBefore);
    SortList(blended, &BlendedBefore);
    return true;
}

// Sorts visible effects into two pairs of lists, split by the water surface: the first pair holds
// those on the far side from the camera, the second everything else. Without a splitting ocean all
// of them go to the second pair.
bool Renderer::BuildSfxDrawLists(Object* camera)
{
    for (DrawList list : {kParticles1, kParticles2, kPolygonTrails1, kPolygonTrails2})
        drawLists[list].RemoveAll(false, true);
    if (camera == nullptr || scene == nullptr)
        return false;
    const Vector3 position = camera->GetTransform().GetGlobalTranslation();
    const bool split = scene->HasOcean() && (scene->GetOcean().flags & kOceanSplitsEffects) != 0;
    const f32 surface = scene->GetOcean().position.y;
    // With the surface at 0 and the camera at height 10, an effect centred at -3 lies across and
    // goes to the first lists. A centre exactly on the surface is never across.
    const bool cameraAbove = position.y > surface;

    for (Object* object : visibleSfx) {
        auto* sfx = static_cast<ObjectSfxAttributes*>(object->GetAttributes(ObjectType::kSfx));
        if (sfx == nullptr)
            continue;
        const f32 fade = ChainFade(object);
        const u32 particleCount = sfx->GetParticleSystemInstanceCount();
        const u32 trailCount = sfx->GetPolygonTrailInstanceCount();
        // Effects too faint to see make no records, but their start times are reset so that the
        // time spent hidden is not counted when they return.
        if (!(fade > 1e-6f)) {
            for (u32 k = 0; k < particleCount; ++k)
                sfx->GetParticleSystemInstanceAt(k)->ResetStartTime();
            for (u32 k = 0; k < trailCount; ++k)
                sfx->GetPolygonTrailInstanceAt(k)->ResetStartTime();
            continue;
        }
        const Vector3& centre = object->GetBoundingSphereCenter();
        // What lies across the water from the camera is drawn before the ocean covers it.
        const bool across = split && (cameraAbove ? centre.y < surface : centre.y > surface);
        RenderInfoList& particles = drawLists[across ? kParticles1 : kParticles2];
        RenderInfoList& trails = drawLists[across ? kPolygonTrails1 : kPolygonTrails2];
        const f32 distance = (centre - position).GetSquaredLength();
        for (u32 k = 0; k < particleCount; ++k) {
            GFXParticleSystemInstance* instance = sfx->GetParticleSystemInstanceAt(k);
            // An instance with no live particles, or with almost no opacity, is treated like a
            // faded object: reset and left out.
            if (instance->GetLiveParticleCount() == 0 || !(instance->GetOpacity() > 1e-6f)) {
                instance->ResetStartTime();
                continue;
            }
            RenderInfo info = RenderInfo::Zero();
            const GFXParticleSystem* system = instance->GetParticleSystem();
            // An instance without a system still gets a record, in group 127; DrawParticleSystems
            // passes over it.
            info.sortGroup = system != nullptr ? system->settings.iSortKey : 127;
            info.object = object;
            info.renderable = instance;
            info.cameraDistance = distance;
            info.opacity = fade;
            particles.Add(info);
        }
        for (u32 k = 0; k < trailCount; ++k) {
            GFXPolygonTrailInstance* instance = sfx->GetPolygonTrailInstanceAt(k);
            if (instance->GetPointCount() == 0 || !(instance->GetOpacity() > 1e-6f)) {
                instance->ResetStartTime();
                continue;
            }
            RenderInfo info = RenderInfo::Zero();
            info.sortGroup = 127;
            info.object = object;
            info.renderable = instance;
            info.opacity = fade;
            trails.Add(info);
        }
    }
    SortList(drawLists[kParticles1], &ParticlesBefore);
    SortList(drawLists[kParticles2], &ParticlesBefore);
    SortList(drawLists[kPolygonTrails1], &TrailsBefore);
    SortList(drawLists[kPolygonTrails2], &TrailsBefore);
    return true;
}

// Brings the nearest lights to the front when there are more than the limit, so that those cut off
// later are the farthest ones. Within the limit the order is left alone.
bool Renderer::SortLights(Object* camera)
{
    const u32 count = visibleLights.GetCount();
    if (count <= lightLimit || camera == nullptr)
        return true;
    struct Entry {
        f32 distance;
        Object* object;
        GFXDevice::GFXLight record;
    };
    // A fixed buffer: lights past it keep their places.
    Entry entries[kSortedLightCount];
    // With 200 lights, the first 128 are sorted among themselves and the other 72 stay behind
    // them, however near they are.
    const u32 sorted = count < kSortedLightCount ? count : kSortedLightCount;
    const Vector3 position = camera->GetTransform().GetGlobalTranslation();
    for (u32 i = 0; i < sorted; ++i) {
        const GFXDevice::GFXLight& record = visibleLightRecords[i];
        const bool directional = record.iKind == ObjectLightAttributes::kTypeDirectional;
        // A directional record holds a direction, not a place, so a distance from it would mean
        // nothing; zero puts it ahead of the local lights.
        entries[i] = {directional ? 0.0f : (Vector3{record.x, record.y, record.z} - position).GetSquaredLength(),
                      visibleLights[i], record};
    }
    std::sort(entries, entries + sorted, [](const Entry& a, const Entry& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        // Directional lights all tie at zero, so the address decides between them and keeps their
        // order steady from frame to frame.
        return std::less<const void*>()(a.object, b.object);
    });
    // Objects and records are written back together, because both arrays are read with one index.
    for (u32 i = 0; i < sorted; ++i) {
        visibleLights[i] = entries[i].object;
        visibleLightRecords[i] = entries[i].record;
    }
    return true;
}

// Hands the device each gathered light that can reach the given terrain box. It keeps the order of
// visibleLights, so SortLights has to run first for near lights to come first.
bool Renderer::AddLightsAffectingBox(const Box& box)
{
    const u32 count = visibleLights.GetCount();
    for (u32 i = 0; i < count; ++i) {
        const auto* light = static_cast<ObjectLightAttributes*>(visibleLights[i]->GetAttributes(ObjectType::kLight));
        GFXDevice::GFXLight& record = visibleLightRecords[i];
        // A colour below 256 has its upper three bytes at zero, so only the low byte is left and
        // the light would add no colour.
        if (record.iColor < 256 || (light != nullptr && (light->flags & kLightNoTerrain) != 0))
            continue;
        if (record.iKind == ObjectLightAttributes::kTypePoint) {
            const Vector3 p{record.x, record.y, record.z};
            // Clamping the light's position to the box gives the nearest point of the box, which
            // is the light itself when it is inside. For a light at x 12 with range 1 and a box
            // ending at x 10, the squared distance 4 exceeds 1 and the light is skipped.
            const Vector3 nearest{std::clamp(p.x, box.min.x, box.max.x), std::clamp(p.y, box.min.y, box.max.y),
                                  std::clamp(p.z, box.min.z, box.max.z)};
            // An inverse range of 0 is an unbounded light.
            if (record.fInvRange > 0.0f) {
                const f32 range = 1.0f / record.fInvRange;
                if ((nearest - p).GetSquaredLength() > range * range)
                    continue;
            }
        } else if (record.iKind != ObjectLightAttributes::kTypeDirectional) {
            // Only point and directional lights are passed on; any other kind is left out here.
            continue;
        }
        if (device != nullptr)
            device->AddLight(&record);
    }
    return true;
}

// Offers each projector whose bounds meet the box to the device. The result tells whether at least
// one was added, and is false without a device.
bool Renderer::AddProjectorsAffectingBox(const Box& box)
{
    bool added = false;
    const u32 count = visibleProjectors.GetCount();
    for (u32 i = 0; i < count; ++i) {
        Object* object = visibleProjectors[i];
        const auto* projector = static_cast<ObjectProjectorAttributes*>(object->GetAttributes(ObjectType::kProjector));
        if (projector == nullptr || (projector->flags & kProjectorNoTerrain) != 0)
            continue;
        const Box& bounds = object->GetBoundingBox();
        // The boxes are apart if they are separated on any one axis; boxes that merely touch still
        // count as overlapping.
        if (bounds.max.x < box.min.x || bounds.min.x > box.max.x || bounds.max.y < box.min.y ||
            bounds.min.y > box.max.y || bounds.max.z < box.min.z || bounds.min.z > box.max.z)
            continue;
        const u32 color = projector->GetColor();
        // The fade scales only the alpha byte, and the fraction is dropped: a fade of 0.5 on 255
        // gives 127.5 and then 127. The upper three bytes pass through unchanged below.
        f32 alpha = std::trunc(visibleProjectorFades[i] * f32(color & 0xFF) / 255.0f * 255.0f);
        alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
        if (device != nullptr) {
            device->AddProjector(bounds, object->GetTransform().GetGlobalMatrix(), projector->GetProjection(),
                                 projector->GetMapKind(), projector->GetMap(), (color & 0xFFFFFF00u) | u32(alpha),
                                 u8((projector->flags & ObjectProjectorAttributes::kFlagOrthographic) != 0 ? 1 : 0),
                                 projector->GetMinClipDistance(), projector->GetMaxClipDistance());
            added = true;
        }
    }
    return added;
}

// Starts the shadow manager's lists for the frame and adds the active terrain chunks. False means
// that shadows are off or there is no scene; a terrain that takes no part in shadows still returns
// true, with the distances updated.
bool Renderer::CollectTerrainShadowCasters(Object* camera)
{
    if (!shadowManager.IsEnabled())
        return false;
    // The reset comes before anything is added, since entries made earlier would not belong to the
    // lists being started.
    shadowManager.ResetFrameLists();
    if (scene == nullptr)
        return false;
    // The scene keeps no caster minimum screen size of its own: the manager keeps its value.
    const SceneEnvironment& environment = scene->GetEnvironment();
    shadowManager.SetMaxDistance(environment.dynamicShadowsMaxDistance);
    shadowManager.SetFadeDistance(environment.dynamicShadowsFadeDistance);
    Terrain* terrain = scene->GetTerrain();
    if (terrain == nullptr || (terrain->GetFlags() & (kTerrainReceivesShadows | kTerrainCastsShadows)) == 0)
        return true;
    SceneSectorManager* sectors = scene->GetSectorManager();
    u32 cameraSector = kNoSector;
    if (camera != nullptr && sectors != nullptr) {
        const Vector3 position = camera->GetTransform().GetGlobalTranslation();
        if (sectors->IsPointInsideBounds(position))
            cameraSector = sectors->FindSectorContainingPoint(position);
    }
    const TerrainChunkTree& tree = terrain->GetChunkTree();
    for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i) {
        const u32 node = tree.GetActiveNodeAt(i).node;
        // The active list stores node numbers, so each is checked against the node count before it
        // is used as an index.
        if (node >= tree.GetNodeCount())
            continue;
        Object* object = tree.GetNodeAt(node).object;
        const auto* shape =
            object != nullptr ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr;
        GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        if (instance == nullptr || instance->GetMesh() == nullptr)
            continue;
        if ((terrain->GetFlags() & kTerrainReceivesShadows) != 0) {
            const u32 sector = u32(object->GetSectorIndex());
            // The same rule as ViewState::SectorHidden, without the exemption for objects that
            // cannot be occluded.
            const bool hidden = sectors != nullptr && cameraSector != kNoSector && sector != kNoSector &&
                                !sectors->IsSectorVisibleFrom(cameraSector, sector);
            // Only chunks in view need to receive shadows.
            if (!hidden && IsObjectVisible(object))
                shadowManager.AddReceiver(object);
        }
        // No visibility test here: a hill behind the camera can throw its shadow into view. The
        // last argument is 1 for terrain chunks and 0 for the shapes added in
        // CollectVisibleObjects.
        if ((terrain->GetFlags() & kTerrainCastsShadows) != 0)
            shadowManager.AddCaster(object, instance->GetLightMask(), 1);
    }
    return true;
}

} // namespace Corvane::EngineCore
