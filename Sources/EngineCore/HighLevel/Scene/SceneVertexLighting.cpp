/*
 * Computes a lit colour for each vertex of one mesh subset on the CPU and writes it into the
 * instance's colour buffer. FindTarget first resolves and checks the object, buffers and material,
 * so that a refusal happens before anything is locked or written. CollectLight then filters the
 * scene's lights once per call, leaving a short list in CollectedLight records. Each vertex starts
 * from the same ambient and emissive base, LightAmount gives a light's strength there, and
 * AddLight applies it to the running colour in whole byte steps.
 */
#include "EngineCore/HighLevel/Scene/SceneVertexLighting.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kLightFlagIgnored = 0x40;
constexpr u32 kLightFlagRemovesLight = 0x800;
constexpr u32 kLightScopeParent = 0x08;
constexpr u32 kLightScopeDescendants = 0x10;
// Slightly above 1/255, so that 255 * 255 * kByteScale still floors to 255.
constexpr f32 kByteScale = 0.003921569f;
constexpr f32 kSmallestFacing = 0.001f;

// A light that passed CollectLight, with the values the vertex loop needs. The pointers are
// borrowed from the scene and are used within one ComputeVertexColors call. A directional light
// fills direction, any other type fills position and squaredReach.
struct CollectedLight {
    const Object* object;
    const ObjectLightAttributes* light;
    Vector3 position;
    Vector3 direction;
    f32 squaredReach = 0.0f;
};

// Red, green or blue byte of a packed 0xRRGGBBAA colour.
u32 Channel(u32 color, u32 channel)
{
    return (color >> (24 - 8 * channel)) & 0xFF;
}

u32 ScaledChannel(u32 a, u32 b, u32 channel)
{
    // Multiplies two bytes as fractions of 255 and rounds down: 128 and 128 give 16384 *
    // kByteScale = 64.25, so 64.
    const f32 value = std::floor(f32(Channel(a, channel)) * f32(Channel(b, channel)) * kByteScale);
    return value >= 255.0f ? 255 : static_cast<u32>(value);
}

bool IsActiveWithAncestors(const Object* object)
{
    for (; object != nullptr; object = object->GetParent())
        if (!object->IsActive())
            return false;
    return true;
}

// Limits a light to objects related to its own parent. With neither scope bit set it lights any
// object; with one set, a light without a parent lights nothing.
bool ScopeAllows(const Object& lightObject, u32 flags, const Object& target)
{
    const u32 scope = flags & (kLightScopeParent | kLightScopeDescendants);
    if (scope == 0)
        return true;
    const Object* parent = lightObject.GetParent();
    if (parent == nullptr)
        return false;
    const bool isParent = parent == &target;
    const bool isDescendant = parent->IsAncestorOf(&target);
    if (scope == kLightScopeParent)
        return isParent;
    if (scope == kLightScopeDescendants)
        return isDescendant;
    return isParent || isDescendant;
}

// Whether a point light reaches the object's bounding sphere; fills its reach.
bool PointLightReaches(CollectedLight& collected, const Object& target)
{
    const ObjectLightAttributes& light = *collected.light;
    const f32 range = light.ComputeRange();
    const f32 radius = target.GetBoundingSphereRadius();
    const f32 distance = (collected.position - target.GetBoundingSphereCenter()).GetLength();
    f32 reach = range;
    // The falloff in LightAmount is range / (d * (a1 + a2 * d)), and the reach is the d at which
    // it drops to the threshold e. That is the positive root of a2 * d * d + a1 * d = range / e.
    // With range 6, a1 = 1, a2 = 1 and e = 0.5 it is (sqrt(49) - 1) / 2 = 3, and 6 / (3 * 4) is
    // 0.5 again. A tiny a2 takes the linear form, as the root would divide by almost zero.
    if ((light.flags & ObjectLightAttributes::kFlagAttenuation) != 0) {
        const f32 a1 = std::fmax(light.attenuation[0], 0.001f);
        const f32 a2 = std::fmax(light.attenuation[1], 0.0f);
        const f32 e = std::fmax(light.attenuation[2], 0.001f);
        reach = a2 < 1e-6f ? range / (e * a1) : (std::sqrt(a1 * a1 + 4.0f * a2 * range / e) - a1) / (2.0f * a2);
        collected.squaredReach = reach * reach;
        return reach > distance - radius;
    }
    collected.squaredReach = reach * reach;
    // The sphere is touched when the distance is below range + radius: range 10 and radius 3 reach
    // a centre 12 away, as 169 > 144.
    return (range + radius) * (range + radius) > distance * distance;
}

bool CollectLight(const Object& lightObject, const GFXMeshInstance& instance, const Object& target,
                  CollectedLight& collected)
{
    const auto* light = static_cast<const ObjectLightAttributes*>(lightObject.GetAttributes(ObjectType::kLight));
    if (light == nullptr || !IsActiveWithAncestors(&lightObject) || (light->clipMask & instance.GetLightMask()) == 0)
        return false;
    // Dynamic lights stay out of the bake, as do lights that are switched off.
    if ((light->flags & ObjectLightAttributes::kFlagActive) == 0 ||
        (light->flags & (ObjectLightAttributes::kFlagDynamic | kLightFlagIgnored)) != 0)
        return false;
    // The mask drops the low alpha byte, so a light with black RGB is skipped whatever its alpha.
    // The scope test walks the hierarchy and comes after the cheap flag tests.
    if ((light->color & 0xFFFFFF00u) == 0 || !ScopeAllows(lightObject, light->flags, target))
        return false;
    collected.object = &lightObject;
    collected.light = light;
    // A directional light has no position or reach, so it skips the bounding sphere test.
    if (light->type == ObjectLightAttributes::kTypeDirectional) {
        collected.direction = lightObject.GetTransform().GetZAxis(Space::kGlobalSpace);
        return true;
    }
    collected.position = lightObject.GetTransform().GetGlobalTranslation();
    return PointLightReaches(collected, target);
}

// How much of the light reaches a vertex (0 when none).
f32 LightAmount(const CollectedLight& collected, const Vector3& position, const Vector3& normal)
{
    const ObjectLightAttributes& light = *collected.light;
    const bool anyFacing = (light.flags & ObjectLightAttributes::kFlagNoSurfaceAngle) != 0;
    if (light.type == ObjectLightAttributes::kTypeDirectional) {
        // The direction is used without negation: a surface is lit when its normal points along
        // the light's global Z axis.
        const f32 a = anyFacing ? 1.0f : normal.Dot(collected.direction);
        return a > kSmallestFacing ? a : 0.0f;
    }
    if (light.type != ObjectLightAttributes::kTypePoint)
        return 0.0f;
    const Vector3 toLight = collected.object->GetTransform().GetGlobalTranslation() - position;
    // Comparing squares spares a square root for vertices out of reach. Without attenuation the
    // reach equals the range, so past this line d / range is below 1 and the falloff stays
    // positive.
    if (toLight.GetSquaredLength() >= collected.squaredReach)
        return 0.0f;
    f32 a = 1.0f;
    if (!anyFacing) {
        Vector3 unit = collected.position - position;
        unit.Normalize();
        a = normal.Dot(unit);
        if (a <= kSmallestFacing)
            return 0.0f;
    }
    const f32 d = toLight.GetLength();
    const f32 range = light.ComputeRange();
    f32 falloff;
    if ((light.flags & ObjectLightAttributes::kFlagAttenuation) != 0) {
        // Close to the light this can exceed 1, for instance 2.5 with range 10, d = 4 and
        // attenuation 1, 0; AddLight caps the product.
        falloff = range / (d * (light.attenuation[0] + light.attenuation[1] * d));
        // Written as a negated test so that a NaN falloff also counts as no light.
        if (!(falloff > light.attenuation[2]))
            return 0.0f;
    } else {
        const f32 t = d / range;
        // Halfway out, t = 0.5, the squared form gives 0.25 and the other 0.75.
        falloff = (light.flags & ObjectLightAttributes::kFlagSquaredFalloff) != 0 ? (1.0f - t) * (1.0f - t) : 1.0f - t * t;
    }
    return a * falloff;
}

// Tints the light by the material's diffuse colour, then adds or subtracts it per channel. Light
// 255, diffuse 201 and amount 0.5 give 100; a channel at 200 becomes 255 when added (300 is
// clamped) and 100 when removed.
void AddLight(u32 rgb[3], const CollectedLight& collected, const GFXMaterial& material, f32 amount)
{
    for (u32 channel = 0; channel < 3; ++channel) {
        const u32 c = ScaledChannel(collected.light->color, material.iDiffuse, channel);
        const i32 value = static_cast<i32>(std::floor(std::fmin(1.0f, amount * f32(c) * kByteScale) * 255.0f));
        const i32 result = (collected.light->flags & kLightFlagRemovesLight) != 0 ? i32(rgb[channel]) - value
                                                                                  : i32(rgb[channel]) + value;
        rgb[channel] = static_cast<u32>(result < 0 ? 0 : result > 255 ? 255 : result);
    }
}

// Filled by FindTarget and complete only when that returns true; a refusal can leave some members
// set. Nothing here is owned.
struct Target {
    Object* object = nullptr;
    GFXMeshInstance* instance = nullptr;
    GFXVertexBuffer* vertices = nullptr;
    GFXVertexBuffer* colors = nullptr;
    GFXMaterial* material = nullptr;
};

bool FindTarget(Scene& scene, u32 objectID, u32 subset, Target& target)
{
    target.object = scene.GetObject(objectID);
    if (target.object == nullptr)
        return false;
    // Runs before the attributes, and later the transform, are read from the object.
    target.object->Update(false);
    const auto* shape = static_cast<const ObjectShapeAttributes*>(target.object->GetAttributes(ObjectType::kShape));
    target.instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    const GFXMesh* mesh = target.instance != nullptr ? target.instance->GetMesh() : nullptr;
    // The mesh holds the subsets while the instance holds colour buffers and materials, so the
    // index is checked against all three counts.
    if (mesh == nullptr || subset >= mesh->GetSubsetCount() || subset >= target.instance->GetColorBufferCount() ||
        subset >= target.instance->GetMaterialCount())
        return false;
    target.vertices = mesh->GetSubsetAt(subset)->GetVertexBuffer();
    target.colors = target.instance->GetColorBuffer(subset);
    target.material = target.instance->GetMaterial(subset);
    if (target.vertices == nullptr || target.colors == nullptr || target.material == nullptr)
        return false;
    // The vertex counts must match because one index walks both buffers.
    if ((target.material->iFlags & GFXMaterial::kFlagStaticLighting) == 0 ||
        target.vertices->GetVertexCount() != target.colors->GetVertexCount() ||
        !target.vertices->HasAttribute(GFXVertexBuffer::kPosition) ||
        !target.vertices->HasAttribute(GFXVertexBuffer::kNormal) || !target.colors->HasAttribute(GFXVertexBuffer::kColor))
        return false;
    // An existing lock is accepted if it already suits the work: reading for the vertices, writing
    // for the colours.
    const u8 vertexLock = target.vertices->GetLockMode();
    const u8 colorLock = target.colors->GetLockMode();
    return vertexLock != GFXVertexBuffer::kLockWrite && vertexLock != GFXVertexBuffer::kLockReadWrite &&
           colorLock != GFXVertexBuffer::kLockRead && colorLock != GFXVertexBuffer::kLockReadWrite;
}

} // namespace

bool SceneVertexLighting::ComputeVertexColors(Scene& scene, u32 objectID, u32 subset)
{
    Target target;
    if (!FindTarget(scene, objectID, subset, target))
        return false;
    // A buffer the caller already locked is used as it is and left locked on return; just the
    // locks taken here are released at the end.
    const bool lockVertices = target.vertices->GetLockMode() != GFXVertexBuffer::kLockRead;
    const bool lockColors = target.colors->GetLockMode() != GFXVertexBuffer::kLockWrite;
    if (lockVertices)
        target.vertices->Lock(GFXVertexBuffer::kLockRead);
    if (lockColors)
        target.colors->Lock(GFXVertexBuffer::kLockWrite);

    Array<CollectedLight> lights;
    const u32 list = Scene::GetAttributeListIndex(ObjectType::kLight);
    for (u32 i = 0; i < scene.GetFastAccessCount(list); ++i) {
        CollectedLight collected{};
        if (CollectLight(*scene.GetFastAccessObjectAt(list, i), *target.instance, *target.object, collected))
            lights.Add(collected);
    }
    u32 base[3];
    const u32 sceneAmbient = scene.GetEnvironment().ambientColor;
    for (u32 channel = 0; channel < 3; ++channel) {
        // Ambient and emissive do not depend on the vertex, so their sum is worked out once.
        const u32 lit = ScaledChannel(target.material->iAmbient, sceneAmbient, channel) +
                        Channel(target.material->iEmissive, channel);
        base[channel] = lit > 255 ? 255 : lit;
    }
    const Transform& transform = target.object->GetTransform();
    for (u32 v = 0; v < target.vertices->GetVertexCount(); ++v) {
        Vector3 position = target.vertices->GetPosition(v);
        transform.LocalToGlobal(position, true, true, true, true);
        Vector3 normal = target.vertices->GetNormal(v);
        transform.LocalToGlobal(normal, false, true, true, true);
        // LightAmount uses the plain dot product as the facing factor, which needs a unit normal.
        normal.Normalize();
        u32 rgb[3] = {base[0], base[1], base[2]};
        // The order of the lights matters when some remove light, since AddLight clamps each time:
        // 250 plus 100 minus 100 ends at 155, but 250 minus 100 plus 100 at 250.
        for (const CollectedLight& collected : lights) {
            const f32 amount = LightAmount(collected, position, normal);
            if (amount > 0.0f)
                AddLight(rgb, collected, *target.material, amount);
        }
        u8* color = target.colors->GetAttribute(v, GFXVertexBuffer::kColor);
        // Three bytes are written, red first; alpha is left as it was.
        for (u32 channel = 0; channel < 3; ++channel)
            color[channel] = static_cast<u8>(rgb[channel]);
    }
    if (lockVertices)
        target.vertices->Unlock();
    if (lockColors)
        target.colors->Unlock();
    return true;
}

} // namespace Corvane::EngineCore
