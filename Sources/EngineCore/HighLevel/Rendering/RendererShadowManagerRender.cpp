// RendererShadowManager::Render: one shadow source per directional light, its casters' depth
// drawn into a shadow map seen along the light, then every receiving subset drawn again with
// the receiver pass that darkens what lies in shadow.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace Corvane::EngineCore {

namespace {

// Larger than the coordinates the boxes are meant to hold, so the first real value met replaces it
// in Empty() and in the search for the receivers' depth range. It is separate from Frustum::kFar,
// which is a plane index.
constexpr f32 kFar = 999999.0f;

// Everything a view change writes into the device's inputs: the view, its inverse, its
// decomposition and rotation (which the programmable passes read for camera-facing geometry and
// the eye position) and the projection. The light's view used for the maps must not outlive them.
struct SavedView {
    // Copies every value, so it has to be built while the inputs still hold the camera's view,
    // before DrawShadowMap writes the light's into them.
    explicit SavedView(const GFXDevice::InputDatas& in)
        : view(in.mView), inverseView(in.mView2), projection(in.mProjection), translation(in.vViewTranslation),
          rotation(in.qViewRotation), scale(in.vViewScale), shear(in.vViewShear)
    {
        std::copy(std::begin(in.mViewRotation), std::end(in.mViewRotation), rotationMatrix);
    }
    // Leaves the copy untouched, so Render can call it once per source and again at the end. The
    // fog values are not part of it; Render puts density and colour back itself.
    void Restore(GFXDevice::InputDatas& in) const
    {
        in.mView = view;
        in.mView2 = inverseView;
        in.mProjection = projection;
        in.vViewTranslation = translation;
        in.qViewRotation = rotation;
        in.vViewScale = scale;
        in.vViewShear = shear;
        std::copy(std::begin(rotationMatrix), std::end(rotationMatrix), in.mViewRotation);
    }

    Matrix44 view, inverseView, projection;
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale, shear;
    f32 rotationMatrix[9];
};

// A zero-length vector comes back unchanged instead of being divided by zero, so the result has
// unit length only for non-zero input.
Vector3 Normalised(const Vector3& v)
{
    const f32 length = v.GetLength();
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Returns null for an object without shape attributes, and callers then skip it. The object itself
// must not be null.
GFXMeshInstance* MeshInstanceOf(const Object* object)
{
    auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}

void Grow(Box& box, const Box& other)
{
    box.min = {std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z)};
    box.max = {std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z)};
}

// The box is inverted on purpose, with min above max, so that the first Grow yields exactly the
// other box: for an x extent of 2 to 5, min(999999, 2) is 2 and max(-999999, 5) is 5. A box that
// is never grown stays inverted.
Box Empty() { return Box{{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}}; }

void Corners(const Box& box, Vector3 (&out)[8])
{
    // The bits of i pick the side per axis: bit 0 for x, bit 1 for y, bit 2 for z. For i = 5 the
    // corner is max x, min y, max z. This is not the order ComputeCorners uses, so the two arrays
    // are not interchangeable.
    for (u32 i = 0; i < 8; ++i)
        out[i] = {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z};
}

// Behind one of the planes entirely, or outside the frustum's box test.
bool Outside(const Frustum& frustum, const Object* object)
{
    const Vector3& centre = object->GetBoundingSphereCenter();
    const f32 radius = object->GetBoundingSphereRadius();
    // Plane distances are positive inside. With a radius of 2, a centre at -3 is wholly behind the
    // plane and rejected, while one at -1 straddles it and goes on to the box test.
    for (const Plane& p : frustum.planes)
        if (p.GetDistance(centre) < -radius)
            return true;
    return !frustum.IntersectsBox(object->GetBoundingBox());
}

// Material opacity, blended toward the instance's overridden opacity by its factor.
f32 SubsetOpacity(const GFXMeshInstance& instance, u32 subset, const GFXMaterial& material)
{
    // Worked example: a material opacity of 255 gives 1.0; an override of 0.2 with a factor of 0.5
    // gives 1.0 + (0.2 - 1.0) * 0.5 = 0.6. The result is not clamped, which is enough for callers
    // that only compare it with a tiny threshold.
    f32 opacity = f32(material.iOpacity) / 255.0f;
    if (const GFXMeshInstance::OverriddenParams* o = instance.GetSubsetOverriddenParams(subset))
        if ((o->iOverrideFlags & GFXMeshInstance::OverriddenParams::kOpacity) != 0)
            opacity += (o->fOpacityOverride - opacity) * o->fOpacityOverrideFactor;
    return opacity;
}

// Alpha-cut shadows: a subset with texture layers casts the shadow of its first colour map's
// opaque part when that map has an alpha channel (the instance's override map first), unless
// the material keeps its map out of the shadow.
GFXTexture* AlphaCutTexture(const GFXMeshInstance& instance, u32 subset, const GFXMaterial& material, f32 time)
{
    if (material.GetTextureCombineMode() == 0 ||
        (material.iEffectLayerFlags & GFXMaterial::kEffectLayerNoCutOutShadow) != 0)
        return nullptr;
    // The override map wins even when its format is not in the list below: the material's own map
    // is tried only when there is no override, not when the override turns out to be unsuitable.
    GFXTexture* texture = instance.GetSubsetEffectMap0OverrideTexture(subset, time);
    if (texture == nullptr)
        texture = material.GetEffectMap0Texture(time);
    if (texture == nullptr)
        return nullptr;
    // Any format not listed yields null, and DrawShadowMap then draws the subset as solid geometry
    // with the opacity threshold off.
    switch (texture->GetFormat()) {
    case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21: case 26: case 27: case 28: case 30: case 31:
    case 33:
        return texture;
    default:
        return nullptr;
    }
}

// The material's alpha reference (0 without its alpha test), blended toward the instance's
// overridden one by its factor, as a byte.
u8 AlphaReference(const GFXMeshInstance& instance, u32 subset, const GFXMaterial& material)
{
    // An override can give a reference to a material whose own test is off: starting from 0, an
    // override of 0.75 with a factor of 1 gives 0.75, which becomes 191.25 and is cut to 191.
    f32 reference = material.GetOpacityThresholdEnabled() ? f32(material.iOpacityThreshold) / 255.0f : 0.0f;
    if (const GFXMeshInstance::OverriddenParams* o = instance.GetSubsetOverriddenParams(subset))
        if ((o->iOverrideFlags & GFXMeshInstance::OverriddenParams::kOpacityThreshold) != 0)
            reference += (o->fOpacityThresholdOverride - reference) * o->fOpacityThresholdOverrideFactor;
    // The clamp comes before the conversion because turning an out-of-range float into a u8 is
    // undefined in C++, and the blend above may leave the range 0 to 1.
    return u8(std::clamp(reference, 0.0f, 1.0f) * 255.0f);
}

// The cut texture is laid on as the subset lays on its own map: its modifiers come along, and
// a caster without a cut texture has none.
void CopyEffectMap0Modifiers(GFXMaterial& caster, const GFXMaterial& material, bool cut)
{
    const GFXMapModifier* source = cut ? material.GetEffectMap0Modifiers() : nullptr;
    if (source != nullptr && caster.CreateEffectMap0Modifiers()) {
        *caster.GetEffectMap0Modifiers() = *source;
        return;
    }
    // The caster material is shared by all the subsets drawn, so modifiers left by the previous
    // one are reset here; otherwise its texture placement would carry over to this subset.
    if (GFXMapModifier* own = caster.GetEffectMap0Modifiers()) {
        *own = GFXMapModifier();
        caster.FreeEffectMap0ModifiersIfIdentity();
    }
}

// Moves one plane of the frustum so that it runs through the eye and two points, facing inside.
Plane PlaneThrough(const Vector3& eye, const Vector3& a, const Vector3& b, const Vector3& inside)
{
    // The cross product is perpendicular to both edges from the eye, and d = -n.eye puts the eye
    // on the plane. Its sign depends on the order of a and b, so the test against the inside point
    // below flips the plane when that point reads negative. Callers need not care about winding.
    Vector3 n = Normalised((a - eye).Cross(b - eye));
    Plane p(n.x, n.y, n.z, -n.Dot(eye));
    if (p.GetDistance(inside) < 0.0f)
        p = Plane(-p.a, -p.b, -p.c, -p.d);
    return p;
}

} // namespace

// The steps depend on one another: BuildSources needs the receiver bounds and fresh screen sizes,
// AssignBuffers needs the sources, and CollectReceivers needs the assigned buffers to know whether
// depth is packed. Each source's maps are drawn and applied before the next source is handled.
// False means either that the work stopped early or that at least one map could not be drawn, in
// which case the other sources were still processed.
bool RendererShadowManager::Render(Object* cameraObject)
{
    GFXDevice* device = GetDevice();
    // Only the OpenGL ES 2.0 back end has the shadow capability.
    if (!enabled || device == nullptr || cameraObject == nullptr || !device->IsInitialized() ||
        device->GetDriverType() != GFXDevice::kDriverTypeGLES2)
        return false;
    if (casters.GetCount() == 0 || receivers.GetCount() == 0 || shadowLights.GetCount() == 0)
        return false;
    Scene* scene = cameraObject->GetScene();
    auto* cam = static_cast<ObjectCameraAttributes*>(cameraObject->GetAttributes(ObjectType::kCamera));
    if (scene == nullptr || cam == nullptr)
        return false;
    const SceneEnvironment& environment = scene->GetEnvironment();
    const u32 shadowColor = environment.shadowAmbientColor;
    // Only the upper 24 bits count: 0xFFFFFF80 >> 8 is 0xFFFFFF, a white shadow that would darken
    // nothing, so the whole pass is skipped whatever the low byte holds.
    if ((shadowColor >> 8) == 0xFFFFFFu)
        return false;

    camera = cameraObject;
    cameraFrustum = cam->GetFrustum();
    const Transform& transform = cameraObject->GetTransform();
    cameraPosition = transform.GetGlobalTranslation();
    // The camera looks along its negative Z axis. The unnegated axis is kept as well because it
    // points back at the eye and serves as the inward normal of the far plane below.
    const Vector3 zAxis = Normalised(transform.ComputeGlobalZAxis());
    cameraForward = zAxis * -1.0f;
    const f32 nearZ = cam->GetNearDistance(), farZ = cam->GetFarDistance();
    // Shadows end at the nearer of the camera's far plane and maxDistance past the near plane:
    // near 1, far 5000 and a maximum of 1000 give 1001.
    const f32 reach = std::min(farZ, nearZ + maxDistance);
    shadowFrustum = cameraFrustum;
    // The plane passes through the point at reach along the view direction and faces the eye,
    // whose distance to it is therefore +reach; anything farther away reads negative.
    shadowFrustum.planes[Frustum::kFar] =
        Plane(zAxis.x, zAxis.y, zAxis.z, -zAxis.Dot(cameraPosition + cameraForward * reach));

    // A failure here needs no restoring, as the view has not been saved or changed yet. From the
    // next step on, failures go through fail().
    if (!ApplySettings())
        return false;
    GFXDevice::InputDatas& in = device->GetInputs();
    const SavedView saved(in);
    const auto fail = [&] {
        saved.Restore(in);
        return false;
    };

    // Covers all the receivers of the frame; SetupDirectionalSource uses it to tighten the depth
    // range each light's map has to span.
    receiverBounds = Empty();
    for (Object* r : receivers)
        Grow(receiverBounds, r->GetBoundingBox());
    // Overwrites the stored sizes with those for this camera. It has to happen before
    // BuildSources, which drops casters smaller than casterMinScreenSize.
    for (ShadowCaster& c : casters)
        c.screenSize = cam->ComputeScreenSize(c.object->GetBoundingBox());
    // Runs backwards so that RemoveAt does not shift an unvisited light into a position already
    // passed. The decrement inside the condition lets the unsigned index stop at 0 without
    // wrapping.
    for (u32 i = shadowLights.GetCount(); i-- > 0;) {
        auto* light = static_cast<ObjectLightAttributes*>(shadowLights[i]->GetAttributes(ObjectType::kLight));
        const f32* r = light != nullptr ? light->dynamicShadowsClipRect : nullptr;
        // Keeps a light only if its rectangle overlaps the -1 to 1 screen range; one starting at x
        // = 1.0 is dropped. Writing the test as a negated conjunction also drops rectangles
        // holding NaN, for which each comparison is false.
        if (r == nullptr || !(r[0] < 1.0f && r[1] < 1.0f && r[2] > -1.0f && r[3] > -1.0f))
            shadowLights.RemoveAt(i);
    }
    if (shadowLights.GetCount() == 0)
        return fail();
    if (!BuildSources(*device, *cam) || !AssignBuffers())
        return fail();
    CollectReceivers();
    if (receiverTable.GetCount() == 0)
        return fail();

    // Receivers fade by distance in the receive programs; fog is kept white for them.
    const f32 fogDensity = in.fFogDensity;
    const u32 fogColor = in.iFogColor;
    const bool sceneFog = (environment.fogFlags & 1) != 0;
    // The floor keeps the density above zero both without scene fog and with very thin fog: a
    // scene density of 0.0005 is raised to 0.001.
    in.fFogDensity = std::max(sceneFog ? environment.fogDensity : 0.001f, 0.001f);
    in.iFogColor = 0xFFFFFFFF;
    // The camera's depth range is the fog range of the shadow passes, and stays so afterwards.
    in.fFogNear = nearZ;
    in.fFogFar = farZ;
    device->oShadowInputs.iShadowColor = shadowColor;
    bool all = true;
    for (u32 s = 0; s < sourceCount; ++s) {
        ShadowSource& source = *sources[s];
        // The call stands to the left of && so that each split is drawn even after an earlier one
        // failed; the other way round, one failure would skip all later maps.
        for (u32 split = 0; split < source.splitCount; ++split)
            all = DrawShadowMap(*device, source, split) && all;
        // The receivers are drawn again from the camera.
        saved.Restore(in);
        ApplySourceShadows(*device, source);
    }
    in.fFogDensity = fogDensity;
    in.iFogColor = fogColor;
    saved.Restore(in);
    return all;
}

// Fills the front of a pool of sources that is kept between frames, one entry per directional
// light that has casters. Only the first sourceCount entries are valid afterwards; the rest hold
// stale data.
bool RendererShadowManager::BuildSources(GFXDevice& device, const ObjectCameraAttributes& cam)
{
    // The loop below takes at most one entry per light, so with the pool at this size
    // sources[sourceCount] stays in range. Existing entries are reused, along with their arrays.
    while (sources.GetCount() < 6 * shadowLights.GetCount()) {
        auto* source = new (std::nothrow) ShadowSource();
        // When the array could not take the new entry nothing else owns it, so it is deleted here;
        // deleting null after a failed allocation does nothing.
        if (source == nullptr || sources.Add(source) == kInvalidIndex) {
            delete source;
            return false;
        }
    }
    sourceCount = 0;
    const Matrix44& inverseViewProjection = cam.GetInverseViewProjection();
    for (Object* light : shadowLights) {
        auto* attributes = static_cast<ObjectLightAttributes*>(light->GetAttributes(ObjectType::kLight));
        if (attributes == nullptr || attributes->type != ObjectLightAttributes::kTypeDirectional)
            continue;
        ShadowSource& s = *sources[sourceCount];
        s.casters.RemoveAll(false, true);
        s.receiverKeys.RemoveAll(false, true);
        s.light = light;
        s.kind = 2;
        s.range = attributes->ComputeRange();
        const Transform& t = light->GetTransform();
        s.lightDirection = Normalised(t.ComputeGlobalZAxis()) * -1.0f;
        RotateClipRectangle(device.GetViewportRotation(), attributes->dynamicShadowsClipRect, s.clipRect);
        // The side planes through the eye and the clip rectangle's corners on the near plane.
        const f32* r = s.clipRect;
        // Takes clip-space points at depth -1, the near plane in OpenGL, back to world space. The
        // order is bottom left, bottom right, top right, top left, which is why the left plane
        // uses corners 0 and 3 and the top plane 3 and 2.
        const Vector3 corner[4] = {inverseViewProjection.ProjectPoint({r[0], r[1], -1.0f}),
                                   inverseViewProjection.ProjectPoint({r[2], r[1], -1.0f}),
                                   inverseViewProjection.ProjectPoint({r[2], r[3], -1.0f}),
                                   inverseViewProjection.ProjectPoint({r[0], r[3], -1.0f})};
        // The middle of the rectangle at mid depth, a point known to lie within it, so
        // PlaneThrough can orient all four planes. For a rectangle from (-1, -1) to (0, 1) it is
        // projected from (-0.5, 0, 0).
        const Vector3 inside = inverseViewProjection.ProjectPoint({(r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f, 0.0f});
        // Near and far come from the shortened shadow frustum; only the four side planes are
        // replaced below.
        s.clipFrustum = shadowFrustum;
        s.clipFrustum.planes[Frustum::kLeft] = PlaneThrough(cameraPosition, corner[0], corner[3], inside);
        s.clipFrustum.planes[Frustum::kRight] = PlaneThrough(cameraPosition, corner[1], corner[2], inside);
        s.clipFrustum.planes[Frustum::kBottom] = PlaneThrough(cameraPosition, corner[0], corner[1], inside);
        s.clipFrustum.planes[Frustum::kTop] = PlaneThrough(cameraPosition, corner[3], corner[2], inside);
        // Kept in camera space because the receiver pass runs with the camera's view and hands
        // this direction to the device.
        s.viewDirection = Normalised(cam.GetView().TransformVector(s.lightDirection));
        s.lightPosition = t.GetGlobalTranslation();
        s.lightRotation = t.GetGlobalRotation();
        s.splitCount = 1;
        // An index beyond any buffer marks the split as having no map. DrawShadowMap refuses it
        // and ApplySourceShadows binds nothing for it.
        s.bufferIndex[0] = ~0u;
        // If the light ends up without casters the count stays put, and the next light overwrites
        // this same entry.
        if (SetupDirectionalSource(s, *attributes, cam))
            ++sourceCount;
    }
    return sourceCount != 0;
}

// An object out of view can still throw its shadow into view, so testing it against the frustum
// alone would make shadows vanish. Three tests are tried in turn, and passing one is enough.
bool RendererShadowManager::CasterReaches(const ShadowSource& source, const Object& object) const
{
    const Box& box = object.GetBoundingBox();
    const Vector3 centre = (box.min + box.max) * 0.5f;
    bool inside = true;
    for (const Plane& p : shadowFrustum.planes)
        inside = inside && p.GetDistance(centre) > 0.0f;
    if (inside)
        return true;
    const Vector3& eye = cameraPosition;
    // Catches a large caster that surrounds the eye while its centre lies outside the frustum.
    if (eye.x >= box.min.x && eye.y >= box.min.y && eye.z >= box.min.z && eye.x <= box.max.x && eye.y <= box.max.y &&
        eye.z <= box.max.z)
        return true;
    const Vector3& sphere = object.GetBoundingSphereCenter();
    // Sweeps the bounding sphere 1000 units along the light. With light falling straight down, an
    // object 200 units above the frustum is kept, since its swept path enters it. Casters farther
    // up the light than that are not found this way.
    return shadowFrustum.IntersectsCapsule(sphere, sphere + source.lightDirection * 1000.0f,
                                           object.GetBoundingSphereRadius());
}

// Selects the casters this light may use, derives the depth range to cover, then sets up the
// splits. Returns false without computing a range when no caster is left.
bool RendererShadowManager::SetupDirectionalSource(ShadowSource& s, const ObjectLightAttributes& light,
                                                   const ObjectCameraAttributes& cam)
{
    Object* parent = s.light->GetParent();
    // Walks up the parent chain, starting at the parent, so an object does not count as its own
    // descendant. The combined case below therefore compares with the light's parent separately.
    const auto descends = [](const Object* o, const Object* ancestor) {
        for (const Object* p = o->GetParent(); p != nullptr; p = p->GetParent())
            if (p == ancestor)
                return true;
        return false;
    };
    for (const ShadowCaster& c : casters) {
        if (c.screenSize < casterMinScreenSize)
            continue;
        // Bit 0x80 leaves terrain out and bit 0x40 leaves out everything else; with both set the
        // light has no casters at all.
        if (((light.flags & 0x80) != 0 && c.terrain) || ((light.flags & 0x40) != 0 && !c.terrain))
            continue;
        if ((c.lightMask & light.clipMask) == 0)
            continue;
        // Bit 0x08 alone admits only the light's parent, 0x10 alone only the parent's descendants,
        // and both together the parent and its descendants. A light without a parent gets no
        // casters as soon as either bit is set.
        const bool own = (light.flags & 0x08) != 0, family = (light.flags & 0x10) != 0;
        if (own && family && !(c.object == parent || (parent != nullptr && descends(c.object, parent))))
            continue;
        if (family && !own && (parent == nullptr || !descends(c.object, parent)))
            continue;
        if (own && !family && c.object != parent)
            continue;
        if (!CasterReaches(s, *c.object))
            continue;
        s.casters.Add(c.object);
    }
    if (s.casters.GetCount() == 0)
        return false;
    // Casters sharing a mesh are drawn one after another.
    auto key = [](Object* o) {
        GFXMeshInstance* instance = MeshInstanceOf(o);
        return instance;
    };
    // Instances with the flag come first, then meshes are ordered by descending address, which
    // means nothing beyond putting equal meshes side by side. Objects without a mesh compare as
    // null and come last.
    std::sort(s.casters.begin(), s.casters.end(), [&](Object* a, Object* b) {
        GFXMeshInstance* ia = key(a);
        GFXMeshInstance* ib = key(b);
        // Bit 0 of the instance's flags (expanded colour buffers) puts a caster first.
        constexpr u8 kFirst = GFXMeshInstance::kStateExpandedColorBuffers;
        const bool fa = ia != nullptr && (ia->GetStateFlags() & kFirst) != 0;
        const bool fb = ib != nullptr && (ib->GetStateFlags() & kFirst) != 0;
        if (fa != fb)
            return fa;
        const GFXMesh* ma = ia != nullptr ? ia->GetMesh() : nullptr;
        const GFXMesh* mb = ib != nullptr ? ib->GetMesh() : nullptr;
        return ma > mb;
    });
    // Recomputed for each light from its own casters, so the member holds the bounds of the last
    // light set up.
    casterBounds = Empty();
    for (Object* o : s.casters)
        Grow(casterBounds, o->GetBoundingBox());

    const f32 camNear = cam.GetNearDistance(), camFar = cam.GetFarDistance();
    // With constant sampling the range does not depend on the receivers, so it stays the same as
    // they move or come and go. Otherwise it shrinks to the depths where receivers lie, which
    // spends the map's texels on a smaller area.
    if (constantSampling) {
        s.nearDistance = camNear;
        s.farDistance = camNear + maxDistance;
    } else {
        Vector3 corners[8];
        Corners(receiverBounds, corners);
        f32 lowest = kFar, highest = -kFar;
        for (const Vector3& c : corners) {
            // Distances are measured from the near plane, and camNear is added back below.
            // Receivers from 20 to 300 with near 1, a maximum of 1000 and far 5000 give a range of
            // 21 to 301. Corners behind the near plane are negative and count as 0.
            const f32 d = cameraFrustum.planes[Frustum::kNear].GetDistance(c);
            lowest = std::min(lowest, d);
            highest = std::max(highest, d);
        }
        s.nearDistance = camNear + std::max(lowest, 0.0f);
        s.farDistance = camNear + std::min({std::max(highest, 0.0f), maxDistance, camFar});
    }
    s.rangeFrustum = CutFrustum(cameraFrustum, cameraPosition, cameraForward, s.nearDistance, s.farDistance);
    // One split: it reaches at least one unit beyond its start.
    s.splitEnd[0] = s.nearDistance + std::max(1.0f, s.farDistance - s.nearDistance);
    u32 count = 0;
    // Runs at least once even when no cascade count has been applied, and at most 4 times because
    // the source's per-split arrays hold 4 entries.
    for (u32 i = 0; i < std::max<u32>(appliedCascades, 1) && i < 4; ++i) {
        const f32 start = i == 0 ? s.nearDistance : s.splitEnd[i - 1];
        s.splitFrustum[i] = CutFrustum(cameraFrustum, cameraPosition, cameraForward, start, s.splitEnd[i]);
        // Has to come before SetupSplitMatrices, which fits the light's view and projection to
        // these corners.
        ComputeCorners(s.splitFrustum[i], s.corners[i]);
        SetupSplitMatrices(s, i, casterBounds);
        ++count;
    }
    s.splitCount = u8(count);
    return count != 0;
}

// Lists for each source the subsets to be darkened. The table is shared between sources: a subset
// reached by two lights has the same key and the same info for both, while receiverKeys says which
// light it belongs to.
void RendererShadowManager::CollectReceivers()
{
    receiverTable.RemoveAll(false);
    for (u32 si = 0; si < sourceCount; ++si) {
        ShadowSource& s = *sources[si];
        s.receiverKeys.RemoveAll(false, true);
        // A rectangle covering the whole screen adds no limit, so the second frustum test is made
        // only for a smaller one.
        const bool clipped = s.clipRect[0] > -1.0f || s.clipRect[1] > -1.0f || s.clipRect[2] < 1.0f ||
                             s.clipRect[3] < 1.0f;
        // When depth is packed into the colour texture, subsets that also cast shadows are left
        // out as receivers below. That is why buffers must be assigned before this runs.
        const bool packed = s.bufferIndex[0] < buffers.GetCount() && buffers[s.bufferIndex[0]].depthTarget == 0;
        for (u32 r = 0; r < receivers.GetCount(); ++r) {
            Object* o = receivers[r];
            if (Outside(s.rangeFrustum, o) || (clipped && Outside(s.clipFrustum, o)))
                continue;
            GFXMeshInstance* instance = MeshInstanceOf(o);
            GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
            if (mesh == nullptr)
                continue;
            const f32 screenSize = camera != nullptr ? static_cast<ObjectCameraAttributes*>(
                                                           camera->GetAttributes(ObjectType::kCamera))
                                                           ->ComputeScreenSize(o->GetBoundingBox())
                                                     : 1.0f;
            // The subset index takes the low 16 bits of the key, so the bound keeps it from
            // spilling into the receiver's index.
            for (u32 k = 0; k < mesh->GetSubsetCount() && k < 0x10000; ++k) {
                const GFXMaterial* material = instance->GetMaterial(k);
                const bool inView =
                    renderer == nullptr || renderer->IsSubsetVisible(mesh->GetSubsetAt(k), o->GetTransform().GetGlobalMatrix());
                if (!inView || material == nullptr || (material->iFlags & GFXMaterial::kFlagReceivesShadows) == 0 ||
                    SubsetOpacity(*instance, k, *material) < 1e-6f ||
                    (packed && (material->iFlags & GFXMaterial::kFlagCastsShadows) != 0))
                    continue;
                RenderInfo info = RenderInfo::Zero();
                info.object = o;
                info.renderable = instance;
                info.subsetIndex = k;
                info.screenSize = screenSize;
                // Receiver 3 with subset 2 gives 0x30002. Since r indexes this frame's receivers,
                // keys mean nothing once that list changes.
                const u32 key = (r << 16) | k;
                receiverTable.Add(key, info);
                s.receiverKeys.Add(key);
            }
        }
    }
}

namespace {

// The subset's vertices and the indices of its level of detail for a screen size.
void BindSubset(GFXDevice& device, GFXMeshInstance& instance, u32 subset, f32 screenSize)
{
    GFXMeshSubset* s = instance.GetMesh()->GetSubsetAt(subset);
    device.SetVertexBuffer(instance.GetSubsetVertexBuffer(subset));
    // The culled indices are considered only for a screen size of 1 or more; below that, or when
    // there are none, the level of detail for the size is used.
    GFXIndexBuffer* culled = screenSize >= 1.0f ? instance.GetCullingIndexBuffer(subset) : nullptr;
    device.SetIndexBuffer(culled != nullptr ? culled : s->GetIndexBufferForLOD(screenSize));
}

} // namespace

// Leaves the light's view and projection in the device inputs; the caller has to restore the
// camera's before drawing anything else.
bool RendererShadowManager::DrawShadowMap(GFXDevice& device, ShadowSource& source, u32 split)
{
    if (source.bufferIndex[split] >= buffers.GetCount() || casterMaterial == nullptr)
        return false;
    ShadowBuffer& buffer = buffers[source.bufferIndex[split]];
    GFXRenderTarget* target = device.GetCurrentRenderTarget();
    // Read before the switch to the shadow map, so that the viewport the scene was using can be
    // put back at the end.
    const GFXRenderTarget::Viewport saved = target != nullptr ? target->GetViewport() : GFXRenderTarget::Viewport{};
    if (!device.BeginRenderMapDrawing(buffer.renderTarget))
        return false;
    // The border set further down is one texel in relative units: for a 1024 map the viewport
    // starts at 1/1024 and spans 1022/1024.
    const f32 n = f32(appliedBufferSize);
    // The clear must run on the full area first, so that the border, which no caster is drawn
    // into, also receives the clear value.
    if (target != nullptr)
        target->SetViewport({0.0f, 0.0f, 1.0f, 1.0f});
    GFXDevice::InputDatas& in = device.GetInputs();
    if (buffer.depthTarget) {
        device.Clear(false, true, true, true, 0, true, true, true, true);
        device.EnableColorWrite(false);
    } else {
        // Packed depth lives in the colour texture, so it is cleared to all ones and colour writes
        // stay on, whereas a real depth target needs no colour output.
        device.Clear(true, true, true, true, 0xFFFFFFFF, true, true, true, true);
        device.EnableColorWrite(true);
        in.aRenderPassBytes[2] = 1;
    }
    device.SetDepthTestAndWrite(true, true);
    // A one-texel border keeps the clear value.
    if (target != nullptr)
        target->SetViewport({1.0f / n, 1.0f / n, 1.0f - 2.0f / n, 1.0f - 2.0f / n});
    device.SetViewMatrix(source.view[split], nullptr);
    in.mProjection = source.projection[split];
    const ObjectCameraAttributes* cam =
        camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)) : nullptr;
    for (Object* object : source.casters) {
        // CasterReaches admitted the object for the light as a whole; this test drops it where it
        // misses the volume of this particular split.
        if (Outside(source.lightFrustum[split], object))
            continue;
        GFXMeshInstance* instance = MeshInstanceOf(object);
        GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        if (mesh == nullptr)
            continue;
        device.SetWorldMatrix(object->GetTransform().GetGlobalMatrix(), nullptr);
        // Measured from the camera and not from the light, so the caster's level of detail follows
        // its size on screen.
        const f32 screenSize = cam != nullptr ? cam->ComputeScreenSize(object->GetBoundingBox()) : 1.0f;
        for (u32 k = 0; k < mesh->GetSubsetCount(); ++k) {
            const GFXMaterial* material = instance->GetMaterial(k);
            // Subsets that write no depth or are practically invisible cast no shadow. The negated
            // comparison also rejects a NaN opacity.
            if (material == nullptr || (material->iFlags & GFXMaterial::kFlagDepthWrite) == 0 ||
                !(SubsetOpacity(*instance, k, *material) > 1e-6f))
                continue;
            GFXTexture* cut = AlphaCutTexture(*instance, k, *material, device.fTime);
            // One material serves all casters, so each of the properties below is set on every
            // subset, including back to its off state; a skipped one would keep the previous
            // subset's value.
            casterMaterial->SetOpacityThresholdEnabled(cut != nullptr);
            casterMaterial->iOpacityThreshold = cut != nullptr ? AlphaReference(*instance, k, *material) : 0;
            casterMaterial->SetEffectMap0Texture(cut);
            casterMaterial->SetTextureCombineMode(cut != nullptr ? 1 : 0);
            casterMaterial->SetTwoSided(material->GetTwoSided());
            casterMaterial->SetTextureFilteringMode(material->GetTextureFilteringMode());
            CopyEffectMap0Modifiers(*casterMaterial, *material, cut != nullptr);
            // The reference is added before the old one is released because from the second subset
            // on both are usually the same material, and releasing first could drop its last
            // reference.
            casterMaterial->AddRef();
            if (in.pMaterial != nullptr)
                in.pMaterial->Release();
            in.pMaterial = casterMaterial;
            // A skinned caster casts the shadow of its current pose.
            if (renderer != nullptr)
                renderer->SetupSubsetSkinning(mesh, instance, mesh->GetSubsetAt(k));
            BindSubset(device, *instance, k, screenSize);
            device.DrawLitGeometry(false, false, 0, f32(instance->GetOpacity()) / 255.0f, 0.0f, 1.0f);
            // Drops the cut texture right after the draw, so the shared material does not hold on
            // to it between subsets or frames.
            casterMaterial->SetEffectMap0Texture(nullptr);
        }
    }
    // Undoes the state set for the map, since the receiver pass and later drawing use the same
    // inputs: the packed-depth mark, the last caster's pose and the colour mask.
    in.aRenderPassBytes[2] = 0;
    in.aSkinningMatrices.RemoveAll(false, true);
    device.EnableColorWrite(true);
    device.EndRenderMapDrawing(0);
    if (target != nullptr)
        target->SetViewport(saved);
    device.SetupViewport();
    return true;
}

// Expects the camera's view in the inputs and the source's maps already drawn. A source without
// receivers returns before any device state is touched.
void RendererShadowManager::ApplySourceShadows(GFXDevice& device, ShadowSource& source)
{
    if (source.receiverKeys.GetCount() == 0)
        return;
    GFXDevice::ShadowReceiverInputs& shadow = device.oShadowInputs;
    for (u32 i = 0; i < 4; ++i) {
        if (i < source.splitCount && source.bufferIndex[i] < buffers.GetCount()) {
            const ShadowBuffer& b = buffers[source.bufferIndex[i]];
            device.SetShadowMap(i, b.depthTarget ? b.depthTexture : b.colorTexture, b.depthTarget != 0);
            shadow.aSplits[i] = source.splitEnd[i];
        } else {
            // Slots beyond this source's splits are emptied, so a map bound earlier cannot be
            // sampled.
            device.SetShadowMap(i, nullptr, false);
        }
    }
    // Shadows fade between these two distances from full strength to none; with the default values
    // that is from 700 to 1000.
    shadow.fFadeStart = fadeDistance;
    shadow.fFadeEnd = maxDistance;
    shadow.iFilterLevel = appliedPCF;
    shadow.fFilterRadius = appliedPCF != 0 ? 1.0f : 0.0f;
    shadow.bLightTerm = lightFacingAttenuation ? 1 : 0;
    GFXDevice::InputDatas& in = device.GetInputs();
    for (u32 i = 0; i < 4; ++i) {
        // The inputs own a reference to each override, so it is released before the pointer is
        // cleared.
        if (in.apMapOverrides[i] != nullptr)
            in.apMapOverrides[i]->Release();
        in.apMapOverrides[i] = nullptr;
    }
    if (device.BeginShadowReceiverPass(softApplied, source.clipRect)) {
        device.EnableColorWrite(true);
        // The receivers lie on surfaces already in the depth buffer, so they are tested against it
        // but do not write to it.
        device.SetDepthTestAndWrite(true, false);
        const GFXDevice::GFXLight direction{2, 0, source.viewDirection.x, source.viewDirection.y,
                                            source.viewDirection.z, 0.0f, 0xFFFFFFFF};
        for (u32 key : source.receiverKeys) {
            const RenderInfo* info = receiverTable.Find(key);
            if (info == nullptr)
                continue;
            Object* object = info->object;
            auto* instance = static_cast<GFXMeshInstance*>(info->renderable);
            const Matrix44& world = object->GetTransform().GetGlobalMatrix();
            device.SetWorldMatrix(world, nullptr);
            for (u32 i = 0; i < source.splitCount; ++i) {
                // Row vectors: the object's placement, then the split's light space.
                const Matrix44 m = Matrix44::Multiply(source.textureMatrix[i], world);
                Matrix44& transposed = shadow.aTextureMatrices[i];
                // Row r, column c of the result takes row c, column r of the product, so element 1
                // comes from element 4. The stored matrix is the transpose of the product.
                for (u32 r = 0; r < 4; ++r)
                    for (u32 c = 0; c < 4; ++c)
                        transposed.m[4 * r + c] = m.m[4 * c + r];
            }
            // A skinned receiver is darkened where the scene drew it, in its current pose.
            if (renderer != nullptr)
                renderer->SetupSubsetSkinning(instance->GetMesh(), instance,
                                              instance->GetMesh()->GetSubsetAt(info->subsetIndex));
            BindSubset(device, *instance, info->subsetIndex, info->screenSize);
            // The distance from the eye to the far side of the bounding sphere. With the fade
            // starting at 700, a centre at 650 and a radius of 60 reach 710 and turn fading on,
            // while a radius of 40 reaches 690 and leaves it off.
            const f32 reach = (object->GetBoundingSphereCenter() - cameraPosition).GetLength() +
                              object->GetBoundingSphereRadius();
            device.DrawShadowReceiver(false, &direction, nullptr, fadeDistance < reach, -1.0f, depthBias);
        }
        device.EndShadowReceiverPass();
    }
    // This cleanup also runs when the receiver pass could not begin, because the shadow maps were
    // bound before it. Releasing them matters for the next source: in OpenGL ES, sampling a
    // texture while it is being rendered into is undefined.
    device.GetInputs().aSkinningMatrices.RemoveAll(false, true);
    device.SetVertexBuffer(nullptr);
    device.SetIndexBuffer(nullptr);
    device.ReleaseShadowMaps();
}

} // namespace Corvane::EngineCore
