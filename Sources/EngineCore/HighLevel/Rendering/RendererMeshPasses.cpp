// Renderer: the opaque and blended mesh passes. Each record of a draw list gets its model
// matrix, skinning palette, lights, projectors, fog switches, streams and material overrides
// set on the device and is drawn, alone or merged with its neighbours through the dynamic batch.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

using Params = GFXMeshInstance::OverriddenParams;

constexpr u32 kMaterialFog = 0x400;
constexpr u32 kMaterialNormalMap = 0x4;
constexpr u32 kMaterialNeedsTangents = 0x100000;
constexpr u32 kMaterialOverlay = 0x400000;
// The four values above are bits tested in the material's iFlags. This one is a whole value
// compared with iTextureCombineMode, so it must not be mixed into the flag tests.
constexpr u8 kCombineNeedsTangents = 10;

// One shared matrix that lives as long as the program, so its address can stand in a skinning
// palette or be passed to the device. SetupSubsetSkinning casts its const away to fit the
// palette's type, so nothing may write through a palette entry.
const Matrix44& IdentityMatrix()
{
    static const Matrix44 identity;
    return identity;
}

// Replaces the reference a slot holds. The new value gains its reference before the old one is
// released: when both are the same object and the slot holds its last reference, the other order
// would destroy it just before it is stored. Null on either side is accepted, and binding null is
// how DrawMeshList gives its references back.
template <typename T> void Bind(T*& slot, T* value)
{
    if (value != nullptr)
        value->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = value;
}

void BindMap(GFXDevice::InputDatas& in, u32 slot, RefCounter* map, u8 kind)
{
    // The kind drops to 0 together with the map, so a slot without a map does not keep the kind of
    // the one it held before.
    Bind(in.apMapOverrides[slot], map);
    in.aMapOverrideKinds[slot] = map != nullptr ? kind : 0;
}

f32 Clamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Index 0 is the highest byte and index 3 the lowest: for 0x11223344, channel 0 is 0x11 and
// channel 3 is 0x44.
u32 Channel(u32 color, u32 i) { return (color >> (24 - 8 * i)) & 0xFF; }

// The specular colour of the overrides faded for a small object (f in 0..1, 1 unchanged).
u32 FadeSpecular(u32 overrideColor, u32 materialColor, f32 f)
{
    const u32 weight = overrideColor & 0xFF;
    // The low byte is the weight of the override colour against the material's colour, as the mix
    // in the loop below shows. With no override in force, black serves as the override and the
    // fade becomes its weight: f = 0.25 gives 0.75 x 255 = 191, so the result is 0x000000BF.
    if (weight == 0) {
        i32 w = static_cast<i32>((1.0f - f) * 255.0f);
        w = w < 0 ? 0 : (w > 255 ? 255 : w);
        return static_cast<u32>(w);
    }
    const f32 wf = static_cast<f32>(weight) / 255.0f;
    const f32 keep = 1.0f - f;
    const i32 cut = static_cast<i32>(keep * 255.0f);
    // An existing override already uses the weight byte, so the material's colour is mixed in here
    // and the result leaves with full weight. Example for one channel: override 200, weight 128,
    // material 100 gives 100 + 50 = 150; at f = 0.5 the cut is 127, which takes 74 away and leaves
    // 76.
    u32 result = 0xFF;
    for (u32 i = 0; i < 3; ++i) {
        const i32 o = static_cast<i32>(Channel(overrideColor, i)), mc = static_cast<i32>(Channel(materialColor, i));
        i32 c = wf < 1e-6f ? mc : (wf > 0.999999f ? o : mc + (o - mc) * static_cast<i32>(weight) / 255);
        if (keep > 0.999999f)
            c = 0;
        else if (keep >= 1e-6f)
            c = c - c * cut / 255;
        c = c < 0 ? 0 : (c > 255 ? 255 : c);
        // The shift mirrors Channel, and the loop stops after three channels so that the weight
        // byte set above stays 0xFF.
        result |= static_cast<u32>(c) << (24 - 8 * i);
    }
    return result;
}

// The chain test of a light or projector limited to its parent: the object itself (own), its
// descendants, or both.
bool ReachesObject(const Object* source, const Object* object, bool own, bool descendants)
{
    // Reach is measured from the source's parent, not from the source, so with the descendants
    // switch the siblings of a light are reached too. A source without a parent reaches nothing.
    // Callers skip this test when both switches are off, because the result would then be false
    // and the source would be lost for the whole scene.
    const Object* parent = source->GetParent();
    if (parent == nullptr)
        return false;
    return (own && parent == object) || (descendants && parent->IsAncestorOf(object));
}

// Every override input back to "no override": colours 0, no maps, identity windows.
void ResetMeshOverrides(GFXDevice& device)
{
    // Neutral is not zero for all inputs: opacity and effect intensity rest at 1 and map scales at
    // 1, while the factors rest at 0. Going through BindMap also releases the four override maps,
    // so this has to run before the pass ends as well as between draws.
    GFXDevice::InputDatas& in = device.GetInputs();
    in.iEmissiveOverride = in.iAmbientOverride = in.iDiffuseOverride = in.iSpecularOverride = 0;
    in.iFresnelOverride = 0;
    in.fFresnelOverrideFactor = 0.0f;
    in.fOpacityOverride = 1.0f;
    in.fOpacityOverrideFactor = 0.0f;
    in.fAlphaThresholdOverride = in.fAlphaThresholdOverrideFactor = 0.0f;
    in.fShininessOverride = in.fShininessOverrideFactor = 0.0f;
    in.fEffectIntensityOverride = 1.0f;
    in.fEffectIntensityOverrideFactor = 0.0f;
    in.fNormalIntensityOverride = in.fNormalIntensityOverrideFactor = 0.0f;
    for (u32 slot = 0; slot < 4; ++slot)
        BindMap(in, slot, nullptr, 0);
    for (u32 map = 0; map < 2; ++map) {
        in.aMapOffsets[map] = {0.0f, 0.0f};
        in.aMapScales[map] = {1.0f, 1.0f};
        in.aMapRotations[map] = {0.0f, 0.0f, 0.0f};
    }
}

// The instance's overrides of the subset (none without a record), with the faded specular colour
// and the normal-map fade.
void SetMeshOverrides(GFXDevice& device, const Params* params, u32 specular, f32 normalFade)
{
    // Starting from the neutral state keeps the previous draw's overrides out of this one, whether
    // or not this subset has a record of its own.
    ResetMeshOverrides(device);
    GFXDevice::InputDatas& in = device.GetInputs();
    // The specular colour and the normal fade are set ahead of the null test because they come
    // from screen size as well, and so concern subsets without overrides too.
    in.iSpecularOverride = specular;
    in.fNormalIntensityOverride = 0.0f;
    in.fNormalIntensityOverrideFactor = normalFade;
    if (params == nullptr)
        return;
    in.iEmissiveOverride = params->iEmissiveOverride;
    in.iAmbientOverride = params->iAmbientOverride;
    in.iDiffuseOverride = params->iDiffuseOverride;
    in.iFresnelOverride = params->iFresnelOverride;
    in.fFresnelOverrideFactor = params->fFresnelOverrideFactor;
    // Shininess and its factor are stored as bytes and go to the device as 0..1: 51 becomes 0.2.
    in.fShininessOverride = static_cast<f32>(params->iShininessOverride) / 255.0f;
    in.fShininessOverrideFactor = static_cast<f32>(params->iShininessOverrideFactor) / 255.0f;
    // The slot order is fixed here: 0 and 1 are the effect maps, 2 the normal map, 3 the specular
    // map. The offset, scale and rotation windows further down exist for the two effect maps
    // alone, under the same indices 0 and 1.
    BindMap(in, 0, params->pEffectMap0Override, params->iEffectMap0OverrideKind);
    BindMap(in, 1, params->pEffectMap1Override, params->iEffectMap1OverrideKind);
    BindMap(in, 2, params->pNormalMapOverride, params->iNormalMapOverrideKind);
    BindMap(in, 3, params->pSpecularMapOverride, params->iSpecularMapOverrideKind);
    in.fEffectIntensityOverride = params->fEffectIntensityOverride;
    in.fEffectIntensityOverrideFactor = params->fEffectIntensityOverrideFactor;
    in.fOpacityOverride = params->fOpacityOverride;
    in.fOpacityOverrideFactor = params->fOpacityOverrideFactor;
    in.fAlphaThresholdOverride = params->fOpacityThresholdOverride;
    in.fAlphaThresholdOverrideFactor = params->fOpacityThresholdOverrideFactor;
    in.aMapOffsets[0] = params->vEffectMap0UVOffset;
    in.aMapScales[0] = params->vEffectMap0UVScale;
    in.aMapRotations[0] = params->vEffectMap0UVRotation;
    in.aMapOffsets[1] = params->vEffectMap1UVOffset;
    in.aMapScales[1] = params->vEffectMap1UVScale;
    in.aMapRotations[1] = params->vEffectMap1UVRotation;
}

} // namespace

void Renderer::SetupObjectTransform(Object* camera, Object* object, GFXMeshInstance* instance)
{
    const Transform& transform = object->GetTransform();
    const u32 options = instance != nullptr ? instance->GetOptions() : 0;
    const bool axis = (options & GFXMeshInstance::kOptionAxisBillboard) != 0;
    const bool facing = (options & GFXMeshInstance::kOptionBillboard) != 0;
    // A billboard needs an eye to turn towards. Without a camera, or without an instance to carry
    // the options, the object keeps its ordinary global matrix and the inverse stored with it.
    if (camera == nullptr || (!axis && !facing)) {
        device->SetWorldMatrix(transform.GetGlobalMatrix(), &transform.GetInverseGlobalMatrix());
        return;
    }
    // The facing matrices are built from position, eye, axis and scale instead of the global
    // matrix, so inherited scale has to be worked in by hand. A scale of (2, 1, 1) under a parent
    // of uniform scale 3 becomes (6, 3, 3); without the inherit flag it stays (2, 1, 1).
    Vector3 scale = transform.GetScale();
    const Object* parent = object->GetParent();
    if (parent != nullptr && (transform.GetFlags() & Transform::kInheritsParentScale) != 0) {
        const f32 s = parent->GetTransform().GetGlobalUniformScale();
        scale = {scale.x * s, scale.y * s, scale.z * s};
    }
    const Vector3 position = transform.GetGlobalTranslation();
    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    Matrix44 world;
    // The axis option wins when both bits are set. It turns the object about its own Y axis,
    // whereas the plain billboard takes the camera's Y axis.
    if (axis)
        world.SetFacingAroundAxis(position, eye, transform.ComputeGlobalYAxis(), scale);
    else
        world.SetFacing(position, eye, camera->GetTransform().ComputeGlobalYAxis(), scale);
    Matrix44 inverse;
    // A matrix that cannot be inverted, such as one with a zero scale, gets the identity as its
    // inverse, so the device is still handed a defined matrix.
    if (!inverse.SetInverse(world))
        inverse = IdentityMatrix();
    device->SetWorldMatrix(world, &inverse);
}

// One palette entry per joint entry of the subset: the vertices' joint indices count the
// subset's entries, so an entry that names no joint keeps its place with the identity.
void Renderer::SetupSubsetSkinning(GFXMesh* mesh, GFXMeshInstance* instance, GFXMeshSubset* subset)
{
    Array<Matrix44*>& palette = device->GetInputs().aSkinningMatrices;
    // Emptied before any of the early returns, so an unskinned subset, or one whose skinning data
    // cannot be locked, does not inherit the palette of the record before it.
    palette.RemoveAll(false, true);
    if (mesh == nullptr || instance == nullptr || subset == nullptr)
        return;
    GFXSkinningData* skinning = instance->GetSkinningData();
    if ((mesh->GetMeshFlags() & GFXMesh::kFlagHasSkeleton) == 0 ||
        (instance->GetStateFlags() & GFXMeshInstance::kStateSkinned) == 0 ||
        (subset->GetFlags() & GFXMeshSubset::kFlagSkinned) == 0 || skinning == nullptr)
        return;
    if (!skinning->Lock(GFXSkinningData::kLockRead))
        return;
    const u32 joints = skinning->GetJointCount();
    // The palette takes at most 255 entries; joint entries of the subset beyond that get no
    // matrix.
    const u32 entries = subset->GetJointCount() < 255 ? subset->GetJointCount() : 255;
    for (u32 k = 0; k < entries; ++k) {
        const u32 joint = subset->GetJoint(k).iJointIndex;
        // An index at or past the skinning data's joint count is treated like an unresolved one.
        // Skipping the entry instead would shift the later ones and bind vertices to the wrong
        // joints.
        Matrix44* matrix = joint != GFXMeshSubset::kUnresolvedJoint && joint < joints
                               ? &skinning->GetJoint(joint).mSkinMatrix
                               : const_cast<Matrix44*>(&IdentityMatrix());
        // A failed Add ends the loop rather than moving on, since a gap would put the following
        // matrices at the wrong places.
        if (palette.Add(matrix) == kInvalidIndex)
            break;
    }
    // The palette holds addresses of the joints' matrices, not copies, so those matrices must stay
    // where they are until the record has been drawn.
    skinning->Unlock();
}

bool Renderer::SetupObjectLights(Object* object, GFXMeshSubset* subset, u16 lightMask)
{
    // The two lists are parallel, a light object and its device record sharing an index. Taking
    // the shorter count keeps the index valid in both. The limit in the loop counts lights that
    // were accepted, so rejected ones do not use it up, and earlier entries of the list win when
    // there are too many.
    const u32 count = visibleLights.GetCount() < visibleLightRecords.GetCount()
                          ? visibleLights.GetCount()
                          : visibleLightRecords.GetCount();
    const SceneSectorManager* sectors = scene != nullptr ? scene->GetSectorManager() : nullptr;
    const Transform& transform = object->GetTransform();
    u32 added = 0;
    for (u32 i = 0; i < count && added < lightLimit; ++i) {
        const Object* lightObject = visibleLights[i];
        GFXDevice::GFXLight& record = visibleLightRecords[i];
        const auto* light = static_cast<const ObjectLightAttributes*>(lightObject->GetAttributes(ObjectType::kLight));
        // A colour below 256 has nothing in its upper three bytes, so 0x000000FF is skipped as
        // black. The masks must share at least one bit for the light to apply.
        if (light == nullptr || record.iColor < 256 || (light->flags & 0x40) != 0 || (light->clipMask & lightMask) == 0)
            continue;
        const bool own = (light->flags & 0x8) != 0, descendants = (light->flags & 0x10) != 0;
        if ((own || descendants) && !ReachesObject(lightObject, object, own, descendants))
            continue;
        // A directional light has no position to test, so it skips the sector, sphere and box
        // tests, but it has already passed the mask and parent tests.
        if (record.iKind == ObjectLightAttributes::kTypeDirectional) {
            device->AddLight(&record);
            ++added;
            continue;
        }
        if (record.iKind != ObjectLightAttributes::kTypePoint)
            continue;
        if (sectors != nullptr && !sectors->AreSectorsRelated(static_cast<u32>(object->GetSectorIndex()),
                                                                static_cast<u32>(lightObject->GetSectorIndex())))
            continue;
        // The record stores the inverse of the range. A value near zero would make the division
        // blow up, so it counts as range 0, and the light then reaches just the objects whose
        // bounding sphere holds it.
        const f32 range = std::fabs(record.fInvRange) < 1e-6f ? 0.0f : 1.0f / record.fInvRange;
        const Vector3 at{record.x, record.y, record.z};
        const Vector3& center = object->GetBoundingSphereCenter();
        const Vector3 d{at.x - center.x, at.y - center.y, at.z - center.z};
        const f32 distance2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const f32 reach = range + object->GetBoundingSphereRadius();
        // Compared as squares to spare a root: range 10 and radius 2 give a reach of 12, so a
        // light at distance 13 is rejected by 169 > 144.
        if (distance2 > reach * reach)
            continue;
        // A finer test for a light whose range stops short of the sphere's centre; within range of
        // the centre it is accepted outright. The box is measured along the rows of the global
        // matrix, normalised so that scale does not distort the distances. If the box spans 0 to 4
        // on one axis, a light at 9 with range 4 is 5 away and is rejected.
        if (std::sqrt(distance2) > range && subset != nullptr) {
            const Box& box = subset->GetBoundingBox();
            const Matrix44& global = transform.GetGlobalMatrix();
            const Vector3 lo = global.TransformPoint(box.min), hi = global.TransformPoint(box.max);
            bool rejected = false;
            for (u32 a = 0; a < 3 && !rejected; ++a) {
                Vector3 axis = global.GetRow(a);
                const f32 length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                if (length > 0.0f)
                    axis = {axis.x / length, axis.y / length, axis.z / length};
                auto dot = [&axis](const Vector3& v) { return axis.x * v.x + axis.y * v.y + axis.z * v.z; };
                rejected = dot(at) - dot(hi) > range || dot(lo) - dot(at) > range;
            }
            if (rejected)
                continue;
        }
        device->AddLight(&record);
        ++added;
    }
    return true;
}

bool Renderer::SetupObjectProjectors(Object* object, u16 projectorMask)
{
    // Projectors and their fades are parallel lists as well, so the shorter count bounds the loop.
    const u32 count = visibleProjectors.GetCount() < visibleProjectorFades.GetCount()
                          ? visibleProjectors.GetCount()
                          : visibleProjectorFades.GetCount();
    const Box& box = object->GetBoundingBox();
    bool added = false;
    for (u32 i = 0; i < count; ++i) {
        const Object* projectorObject = visibleProjectors[i];
        const auto* projector =
            static_cast<const ObjectProjectorAttributes*>(projectorObject->GetAttributes(ObjectType::kProjector));
        if (projector == nullptr || (projector->flags & 0x8) != 0 || (projector->clipMask & projectorMask) == 0)
            continue;
        const bool own = (projector->flags & 0x2) != 0, descendants = (projector->flags & 0x4) != 0;
        if ((own || descendants) && !ReachesObject(projectorObject, object, own, descendants))
            continue;
        const Box& reach = projectorObject->GetBoundingBox();
        // The cheap box overlap runs first and the frustum test is reached only when the boxes
        // meet.
        if (reach.min.x > box.max.x || reach.max.x < box.min.x || reach.min.y > box.max.y || reach.max.y < box.min.y ||
            reach.min.z > box.max.z || reach.max.z < box.min.z || !projector->GetFrustum().IntersectsBox(box))
            continue;
        const u32 color = projector->GetColor();
        // The view's fade scales the colour's alpha byte and leaves the other three bytes alone:
        // fade 0.5 with alpha 255 gives 127. Clamping keeps an out-of-range fade from spilling
        // into the colour bytes when the two are joined.
        i32 alpha = static_cast<i32>(visibleProjectorFades[i] * static_cast<f32>(color & 0xFF) / 255.0f * 255.0f);
        alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
        device->AddProjector(reach, projectorObject->GetTransform().GetInverseGlobalMatrix(), projector->GetProjection(),
                             projector->GetMapKind(), projector->GetMap(), (color & 0xFFFFFF00u) | static_cast<u32>(alpha),
                             projector->deviceByte, projector->GetMinClipDistance(), projector->GetMaxClipDistance());
        added = true;
    }
    // The caller uses this result twice: to switch projectors on in the device and to keep the
    // record from opening or extending a batch, since projectors are chosen per object.
    return added;
}

// The view's occlusion queries, drawn with colour and depth writes as the manager's display
// switch asks, before the first record that is not a dynamic occluder.
void Renderer::IssueOcclusionQueries(Object* camera)
{
    auto* attributes =
        camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)) : nullptr;
    if (attributes == nullptr)
        return;
    // With the display switch off the queries leave no trace in colour or depth, yet the depth
    // test stays on, so they are tested against the depth already in the buffer.
    const bool display = occlusionManager.GetDebugDisplay();
    device->EnableColorWrite(display);
    device->SetDepthTestAndWrite(true, display);
    occlusionManager.SetMaxObjectSize(scene != nullptr ? scene->GetEnvironment().potentiallyOccludedObjectMaxSize
                                                       : 9999.0f);
    occlusionManager.IssueQueries(*attributes);
    // The call comes in the middle of the opaque loop, so both states go back to what that pass
    // set at its start. Without this the records that follow would be drawn with the queries'
    // states.
    device->EnableColorWrite(true);
    device->SetDepthTestAndWrite(true, true);
}

bool Renderer::DrawOpaqueMeshes(Object* camera, bool mainView)
{
    DrawMeshList(camera, mainView, false);
    return true;
}

// The main-view switch is passed as false because it matters just for the occlusion queries, which
// belong to the opaque pass.
bool Renderer::DrawBlendedMeshes(Object* camera)
{
    DrawMeshList(camera, false, true);
    return true;
}

void Renderer::DrawMeshList(Object* camera, bool mainView, bool blended)
{
    if (device == nullptr)
        return;
    GFXDevice::InputDatas& in = device->GetInputs();
    const RenderInfoList& list = drawLists[blended ? kBlendedMeshes : kOpaqueMeshes];
    device->EnableColorWrite(true);
    device->SetDepthTestAndWrite(true, !blended);
    bool queriesIssued = false;
    const u32 count = list.GetCount();
    for (u32 i = 0; i < count; ++i) {
        const RenderInfo& record = list[i];
        auto* instance = static_cast<GFXMeshInstance*>(record.renderable);
        GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        // The queries go out once, at the first record that is not a dynamic occluder. This relies
        // on the list having its dynamic occluders in front: one placed later is drawn after the
        // queries.
        if (!blended && mainView && !queriesIssued &&
            (instance == nullptr || (instance->GetOptions() & GFXMeshInstance::kOptionDynamicOccluder) == 0)) {
            IssueOcclusionQueries(camera);
            queriesIssued = true;
        }
        if (mesh == nullptr || record.subsetIndex >= mesh->GetSubsetCount() || record.object == nullptr ||
            record.material == nullptr) {
            // The batch was meant to go on with this record: what it holds is drawn, not dropped.
            FlushDynamicBatch();
            continue;
        }
        // The following record is passed along because a batch is kept open by looking ahead:
        // DrawMeshRecord must know whether the next one can join.
        const RenderInfo* next = i + 1 < count ? &list[i + 1] : nullptr;
        DrawMeshRecord(camera, record, next, blended);
    }
    // Reached when the list is empty or holds nothing but dynamic occluders; the queries are still
    // due then.
    if (!blended && mainView && !queriesIssued)
        IssueOcclusionQueries(camera);
    // Must come before the clearing below, because a flush draws with the lights still set on the
    // device. With nothing collected it merely resets the batch.
    FlushDynamicBatch();

    // The device keeps its inputs between passes. Clearing them here gives back the references
    // taken by Bind and keeps the last record's lights, projectors, overrides and palette out of
    // whatever is drawn next.
    for (Array<GFXDevice::GFXLight*>& lights : in.aLights)
        lights.RemoveAll(false, true);
    in.aProjectors.RemoveAll(false, true);
    device->bProjectorsEnabled = 0;
    ResetMeshOverrides(*device);
    device->bPerPixelLighting = device->bUseFragmentPrograms;
    in.aSkinningMatrices.RemoveAll(false, true);
    Bind(in.pVertexBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(in.pIndexBuffer, static_cast<GFXIndexBuffer*>(nullptr));
    Bind(in.pColorBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(in.pTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(in.pLightMapUVBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(in.pLightMapTexture, static_cast<RefCounter*>(nullptr));
    Bind(in.pMaterial, static_cast<GFXMaterial*>(nullptr));
}

// DrawMeshList has already checked the mesh, subset index, object and material, and they are used
// here untested. The next record is null for the last one. The model matrix, lights and projectors
// are set before the choice between batch and single draw, as both ways depend on them.
void Renderer::DrawMeshRecord(Object* camera, const RenderInfo& record, const RenderInfo* next, bool blended)
{
    GFXDevice::InputDatas& in = device->GetInputs();
    auto* instance = static_cast<GFXMeshInstance*>(record.renderable);
    GFXMesh* mesh = instance->GetMesh();
    GFXMeshSubset* subset = mesh->GetSubsetAt(record.subsetIndex);
    GFXMaterial* material = record.material;
    const Params* params = instance->GetSubsetOverriddenParams(record.subsetIndex);

    // B, C: texture-coordinate window of effect map 0, model matrix and skinning.
    const Vector2 uvOffset = params != nullptr ? params->vEffectMap0UVOffset : Vector2{0.0f, 0.0f};
    // This window goes to the batch with the vertices, because FlushDynamicBatch resets the
    // device's windows to identity. A record drawn alone gets the same values through
    // SetMeshOverrides.
    const Vector2 uvScale = params != nullptr ? params->vEffectMap0UVScale : Vector2{1.0f, 1.0f};
    instance->ResetStartTime();
    SetupObjectTransform(camera, record.object, instance);
    SetupSubsetSkinning(mesh, instance, subset);

    // D, E: lights and projectors.
    for (Array<GFXDevice::GFXLight*>& lights : in.aLights)
        lights.RemoveAll(false, true);
    // The light lists were emptied just above, so a material without dynamic lighting is drawn
    // with none rather than with those of the previous record.
    if (material->GetDynamicLighting())
        SetupObjectLights(record.object, subset, instance->GetLightMask());
    in.aProjectors.RemoveAll(false, true);
    const bool projected = SetupObjectProjectors(record.object, instance->GetProjectorMask());
    device->bProjectorsEnabled = projected ? 1 : 0;

    // F: fog switches.
    in.bFogOn = 0;
    in.aFogKinds[0] = in.aFogKinds[1] = in.aFogKinds[2] = 0;
    if ((material->iFlags & kMaterialFog) != 0) {
        const bool distance = fogSwitches[0] != 0, height = fogSwitches[1] != 0, third = fogSwitches[2] != 0;
        // Distance fog alone gives kinds 0, 1, 0; distance with height gives 1, 1 and the third
        // switch; neither leaves the fog off. The third switch has no effect unless both others
        // are on. Height fog alone goes to the other branch.
        if (!height || distance) {
            in.bFogOn = distance || height ? 1 : 0;
            in.aFogKinds[0] = height ? 1 : 0;
            in.aFogKinds[1] = distance ? 1 : 0;
            in.aFogKinds[2] = third && height && distance ? 1 : 0;
        } else {
            const bool below = subset->GetBoundingBox().min.y < heightFogLevel;
            in.bFogOn = below ? 1 : 0;
            in.aFogKinds[0] = below ? 1 : 0;
        }
    }

    // G: tangents.
    const bool needsTangents = (material->iFlags & (kMaterialNormalMap | kMaterialNeedsTangents)) != 0 ||
                               material->iTextureCombineMode == kCombineNeedsTangents ||
                               (params != nullptr && (params->iOverrideFlags & Params::kNormalMap) != 0);
    GFXVertexBuffer* tangents = nullptr;
    // Tangents are computed on demand, when the subset does not have them yet. If the material
    // needs none the pointer stays null, which also turns off the normal-map fade in DrawSingle.
    if (needsTangents) {
        if ((subset->GetFlags() & GFXMeshSubset::kFlagHasTangents) == 0)
            subset->ComputeVertexTangents();
        tangents = subset->GetTangentBuffer();
    }

    // H: streams, the level of detail and the culled triangles.
    const bool singleStream = device->GetCapabilities().bPrebuildMeshInstanceBuffers != 0;
    GFXVertexBuffer* vertices =
        singleStream ? instance->GetSubsetVertexBuffer(record.subsetIndex) : subset->GetVertexBuffer();
    // The instance's culled index buffer is considered only at a screen size of 1 or more; below
    // that, or when there is none, the level of detail for the screen size decides.
    GFXIndexBuffer* culled = record.screenSize >= 1.0f ? instance->GetCullingIndexBuffer(record.subsetIndex) : nullptr;
    GFXIndexBuffer* indices = culled != nullptr ? culled : subset->GetIndexBufferForLOD(record.screenSize);
    GFXVertexBuffer* colors = instance->GetColorBuffer(record.subsetIndex);
    // With single-stream instances the colours are read from the vertex buffer itself; the
    // separate colour buffer just tells that there are any.
    if (singleStream && colors != nullptr)
        colors = vertices;
    GFXVertexBuffer* lightmapUVs = instance->GetLightmapUVBuffer(record.subsetIndex);
    GFXTexture* lightmap = instance->GetLightmapTexture();
    // Lightmap coordinates whose count differs from the vertices' cannot be read in step with
    // them, so the subset switches to expanded buffers. These are drawn without indices, and
    // tangents and colours must switch too, or they would be read with the wrong vertex. If the
    // expanded colours cannot be built, the record is drawn without a colour stream.
    if (lightmap != nullptr && lightmapUVs != nullptr && vertices != nullptr &&
        lightmapUVs->GetVertexCount() != vertices->GetVertexCount() && subset->BuildExpandedBuffers()) {
        vertices = subset->GetExpandedVertexBuffer();
        indices = nullptr;
        if (tangents != nullptr)
            tangents = subset->GetExpandedTangentBuffer();
        colors = instance->BuildSubsetExpandedColorBuffer(record.subsetIndex)
                     ? instance->GetExpandedColorBuffer(record.subsetIndex)
                     : nullptr;
    }
    if (vertices == nullptr) {
        FlushDynamicBatch();
        return;
    }

    // I: dynamic batching.
    const bool wasOpen = batchOpen != 0;
    // Opacity travels in two parts, the instance's byte and the record's own value, which is
    // replaced by 1 in the opaque pass. DrawMeshGeometry multiplies them.
    MeshDraw draw{material,          vertices, indices, colors, tangents, lightmapUVs, lightmap, instance,
                  record.subsetIndex, subset,  record.screenSize,       instance->GetOpacity(),
                  blended ? record.opacity : 1.0f, blended};
    if (useAutomaticRuntimeBatching) {
        // Whether the batch stays open after this record depends on the next one. They must agree
        // in material, kind and presence of colours, since one flush draws them with one set of
        // states. Blended neighbours also need equal instance opacity, because the whole batch is
        // drawn with the opacity of the last record taken.
        const bool continues = !projected && next != nullptr && (record.drawFlags & RenderInfo::kFlagBatchCandidate) &&
                               (next->drawFlags & RenderInfo::kFlagBatchCandidate) && next->material == material &&
                               next->kind == record.kind &&
                               (next->drawFlags & RenderInfo::kFlagHasColorBuffer) ==
                                   (record.drawFlags & RenderInfo::kFlagHasColorBuffer) &&
                               subset->GetPrimitiveType() == GFXMeshSubset::kPrimitiveTriangleList &&
                               (!blended || static_cast<const GFXMeshInstance*>(next->renderable)->GetOpacity() ==
                                                instance->GetOpacity());
        if (continues || wasOpen) {
            // The append stands first in the condition so that it runs even for the record that
            // closes the batch. For A, B, C sharing a material followed by a different D: A opens
            // the batch, B joins, C joins and triggers the flush, and D is drawn alone.
            batchOpen = AppendToDynamicBatch(vertices, indices, colors, uvOffset, uvScale) && continues ? 1 : 0;
            const bool taken = batchRecordTaken;
            if (taken) {
                // Overwritten by each record taken, so at the flush it describes the last one. A
                // record that was not taken must leave it alone, as the flush still needs the data
                // of those collected.
                batchLead = draw;
                batchLeadColors = colors != nullptr;
            }
            if (batchOpen)
                return;
            // Full, closed by this record, or the record could not be taken: the batch is drawn
            // now, and a record that it did not take is drawn on its own after it.
            FlushDynamicBatch();
            if (!taken)
                DrawSingle(draw);
            return;
        }
        batchOpen = 0;
    }
    DrawSingle(draw);
}

// J to P for one record drawn with its own streams and model matrix.
void Renderer::DrawSingle(const MeshDraw& draw)
{
    GFXDevice::InputDatas& in = device->GetInputs();
    const Params* params = draw.instance->GetSubsetOverriddenParams(draw.subsetIndex);
    // J: normal-map fade.
    f32 normalFade = 0.0f;
    const SceneEnvironment* env = scene != nullptr ? &scene->GetEnvironment() : nullptr;
    const f32 size = draw.screenSize;
    // Fade 0 keeps the normal map and 1 is the full fade. With limits 0.25 and 0.75, a size of
    // 0.375 gives 1 - 0.125 / 0.5 = 0.75. Limits closer than 1e-6 would divide by almost nothing,
    // so between them the map is kept.
    if (draw.tangents != nullptr && env != nullptr) {
        const f32 lo = env->normalMappingMinScreenSize, hi = env->normalMappingFadeScreenSize;
        if (size < lo)
            normalFade = 1.0f;
        else if (size > hi)
            normalFade = 0.0f;
        else
            normalFade = hi - lo < 1e-6f ? 0.0f : 1.0f - (size - lo) / (hi - lo);
    }
    // K: specular fade of small objects.
    u32 specular = params != nullptr ? params->iSpecularOverride : 0;
    // Here f runs the other way, 1 meaning unchanged. With limits 0.25 and 0.75, a size of 0.5
    // gives f = 0.5, and a subset without a specular override gets 0x0000007F. At the upper limit
    // itself f is 1 and the colour is left as it was.
    if (env != nullptr && size <= env->specularLightingFadeScreenSize) {
        const f32 lo = env->specularLightingMinScreenSize, hi = env->specularLightingFadeScreenSize;
        const f32 f = size < lo ? 0.0f : (hi - lo < 1e-6f ? 0.0f : (size - lo) / (hi - lo));
        if (f < 0.999999f)
            specular = FadeSpecular(specular, draw.material->iSpecular, Clamp01(f));
    }
    // L: per-pixel lighting and the primitive kind.
    const f32 perPixelSize = env != nullptr ? env->perPixelLightingMinScreenSize : 0.0f;
    device->bPerPixelLighting = size > perPixelSize ? device->bUseFragmentPrograms : 0;
    device->iPrimitiveType = draw.subset->GetPrimitiveType();
    // M: streams and material.
    Bind(in.pVertexBuffer, draw.vertices);
    Bind(in.pIndexBuffer, draw.indices);
    Bind(in.pColorBuffer, draw.colors);
    Bind(in.pTangentBuffer, draw.tangents);
    Bind(in.pLightMapUVBuffer, draw.lightmapUVs);
    Bind(in.pLightMapTexture, static_cast<RefCounter*>(draw.lightmap));
    Bind(in.pMaterial, draw.material);
    // N: material overrides.
    SetMeshOverrides(*device, params, specular, normalFade);
    // O, P.
    DrawMeshGeometry(draw);
}

// The open batch drawn with an identity model matrix; the last record it took lends its
// material, opacity and screen size, and the lights of the current record stay.
void Renderer::FlushDynamicBatch()
{
    batchOpen = 0;
    GFXDevice::InputDatas& in = device->GetInputs();
    GFXVertexBuffer* vertices = currentBatchVertexBuffer;
    GFXIndexBuffer* indices = currentBatchIndexBuffer;
    const u32 vertexCount = batchVertexFill, indexCount = batchIndexFill;
    const MeshDraw* closing = &batchLead;
    const bool colorStream = batchLeadColors;
    // An empty batch is a normal case, since flushes are also requested where nothing may have
    // been collected. It just resets the batch and leaves the device's inputs untouched.
    if (vertices == nullptr || vertexCount == 0 || (indices != nullptr && indexCount == 0) ||
        closing->material == nullptr) {
        ResetDynamicBatch();
        return;
    }
    // The device already carries the matrices of the record being processed, which may still be
    // drawn on its own after this flush. They are saved here and put back below, or that record
    // would be drawn with the identity.
    const Matrix44 world = in.mWorld, second = in.mWorld2;
    device->SetWorldMatrix(IdentityMatrix(), &IdentityMatrix());
    device->bPerPixelLighting = closing->screenSize > (scene != nullptr ? scene->GetEnvironment().perPixelLightingMinScreenSize : 0.0f)
                                    ? device->bUseFragmentPrograms
                                    : 0;
    device->iPrimitiveType = GFXMeshSubset::kPrimitiveTriangleList;
    Bind(in.pVertexBuffer, vertices);
    Bind(in.pIndexBuffer, indices);
    // Batched colours sit in the batch's vertex buffer, so the same buffer is bound a second time
    // as the colour stream.
    Bind(in.pColorBuffer, colorStream ? vertices : nullptr);
    Bind(in.pTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(in.pLightMapUVBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Bind(in.pLightMapTexture, static_cast<RefCounter*>(nullptr));
    Bind(in.pMaterial, closing->material);
    ResetMeshOverrides(*device);
    // An unindexed batch draws only the vertices it holds, not the whole buffer.
    const u32 savedLimit = device->iDrawCountLimit;
    if (indices == nullptr)
        device->iDrawCountLimit = vertexCount;
    // DrawMeshGeometry reads the vertex count from the draw it is given, so the copy points at the
    // batch's buffer instead of the last record's own.
    MeshDraw batch = *closing;
    batch.vertices = vertices;
    DrawMeshGeometry(batch);
    device->iDrawCountLimit = savedLimit;
    device->SetWorldMatrix(world, &second);
    ResetDynamicBatch();
    // Clearing the lead removes its material, so a later flush without newly taken records stops
    // at the test at the top.
    batchLead = MeshDraw{};
}

// O and P: the draw, the blended pass's depth handling and the overlay.
void Renderer::DrawMeshGeometry(const MeshDraw& draw)
{
    const GFXMaterial* material = draw.material;
    // The instance's opacity is a byte: a record opacity of 0.5 with 204 gives 0.5 x 0.8 = 0.4.
    const f32 opacity = draw.recordOpacity * static_cast<f32>(draw.instanceOpacity) / 255.0f;
    const f32 depthBias = static_cast<f32>(material->iDepthBias);
    // Blended records set depth and colour writes anew for each draw, because the previous record
    // may have left them different. Opaque ones keep the states set by DrawMeshList.
    if (draw.blended) {
        const GFXDevice::Capabilities& caps = device->GetCapabilities();
        const bool prePassAllowed = caps.iGPUVendor != 7 && caps.bTextureCombine != 0 &&
                                    draw.vertices->GetVertexCount() >= 8;
        const bool writes = material->GetDepthWrite();
        if (prePassAllowed && (material->iFlags2 & 0x1) != 0) {
            // Depth is laid down first with colour off, so that the colour draw after it blends
            // the mesh's nearest surface and not the ones behind it. Depth writes are then off,
            // the depth being there already. A material that does not write depth skips this first
            // draw.
            if (writes) {
                // Projectors are switched off for the depth draw, which shows no colour, and
                // restored for the visible one.
                const u8 projectors = device->bProjectorsEnabled;
                device->EnableColorWrite(false);
                device->SetDepthTestAndWrite(true, true);
                device->bProjectorsEnabled = 0;
                device->DrawLitGeometry(false, false, 0, opacity, depthBias, 1.0f);
                device->bProjectorsEnabled = projectors;
            }
            device->SetDepthTestAndWrite(true, false);
        } else {
            device->SetDepthTestAndWrite(true, writes);
        }
        device->EnableColorWrite(true);
    }
    device->DrawLitGeometry(false, false, 0, opacity, depthBias, 1.0f);
    // The overlay draws the same streams again with a helper material, its depth bias one lower
    // than the first draw's. Overrides are reset so that the subset's own colours and maps do not
    // alter it. The helper stays bound afterwards, which is harmless to later draws because both
    // DrawSingle and FlushDynamicBatch bind their material anew.
    if ((material->iFlags & kMaterialOverlay) != 0 && helperMaterials[1] != nullptr) {
        GFXDevice::InputDatas& in = device->GetInputs();
        Bind(in.pMaterial, helperMaterials[1]);
        ResetMeshOverrides(*device);
        device->DrawLitGeometry(true, true, 0, opacity, depthBias - 1.0f, 4.0f);
    }
}

} // namespace Corvane::EngineCore
