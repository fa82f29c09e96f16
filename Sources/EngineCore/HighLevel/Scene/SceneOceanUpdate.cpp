// The ocean between its creation and destruction: the per-frame surface update (the grid
// follows the camera, is displaced by the last height field, faded with distance and shaded),
// the settings that reach the reflecting surface object, and the height and normal queries.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/IFFTransform.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Magnitudes below this count as zero: a wave amplitude or frequency this small turns its step
// off, and a grid spacing or fade radius this small is never divided by.
constexpr f32 kEpsilon = 1e-6f;
// How long a lockstep frame waits for the ocean updater before it keeps the old surface.
constexpr u32 kLockstepWaitMilliseconds = 10000;

// Null when there is no object or its attribute lookup yields null; the setters below then only
// store their value in the ocean.
ObjectReflectorAttributes* ReflectorOf(Object* object)
{
    return object != nullptr ? static_cast<ObjectReflectorAttributes*>(object->GetAttributes(ObjectType::kReflector))
                             : nullptr;
}

// Copies byte by byte because vertex data is a raw u8 stream with a runtime stride, so a float
// there has no promised alignment.
Vector3 ReadVector(const u8* p)
{
    Vector3 v;
    std::memcpy(&v.x, p, 4);
    std::memcpy(&v.y, p + 4, 4);
    std::memcpy(&v.z, p + 8, 4);
    return v;
}

void WriteVector(u8* p, const Vector3& v)
{
    std::memcpy(p, &v.x, 4);
    std::memcpy(p + 4, &v.y, 4);
    std::memcpy(p + 8, &v.z, 4);
}

f32 Clamp01(f32 value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// (value mod n) in [0, n) for any finite value; the far-away camera needs no loop.
u32 WrapTexel(f32 value, u32 n)
{
    // Infinity or NaN has no remainder and converting it to u32 is undefined, so such a value
    // falls back to texel 0.
    if (!std::isfinite(value))
        return 0;
    f32 wrapped = std::fmod(std::trunc(value), f32(n));
    // fmod keeps the sign of its first argument: for n = 64, a value of -4 stays -4 and becomes 60
    // here, so the pattern continues unbroken across the world origin.
    if (wrapped < 0.0f)
        wrapped += f32(n);
    const u32 texel = u32(wrapped);
    return texel < n ? texel : 0;
}

GFXDevice* Device()
{
    return Kernel::GetInstance()->GetGFXDevice();
}

// The vertex buffer of subset 0 of the ocean mesh, or null.
GFXVertexBuffer* OceanVertices(const GFXMeshInstance* instance)
{
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetSubsetCount() == 0 || mesh->GetSubsetAt(0) == nullptr)
        return nullptr;
    return mesh->GetSubsetAt(0)->GetVertexBuffer();
}

} // namespace

// Per-frame update ------------------------------------------------------------------------------

void Scene::UpdateOcean(f32 dt)
{
    // Order matters here: the mesh layout is matched to the shading mode, the object is placed,
    // the clock advances, and only when no height field is pending are the results consumed and
    // the next request queued. While busy is set the old surface stays, but time still runs, so a
    // late result does not slow the waves.
    SceneOcean& o = ocean;
    GFXVertexBuffer* vertices = OceanVertices(o.meshInstance);
    if (vertices == nullptr)
        return;
    const bool shaded = IsOceanShaded();
    // A normal attribute is present exactly when the ocean is shaded, and a mismatch means the
    // mode changed since the mesh was built. RebuildOcean calls back into this method, so
    // CreateOcean must yield a matching layout or the two would recurse.
    if (shaded != vertices->HasAttribute(GFXVertexBuffer::kNormal)) {
        RebuildOcean(dt);
        return;
    }
    if (activeCamera == nullptr)
        return;
    const Vector3 camera = activeCamera->GetTransform().ComputeGlobalTranslation();
    PlaceOceanObject(camera);
    o.oceanTime += o.wavesFrequency * dt;
    if (SceneOceanUpdater::IsLockstep() && o.busy.load(std::memory_order_acquire) != 0)
        if (SceneOceanUpdater* updater = Kernel::GetInstance()->GetOceanUpdater())
            updater->WaitForScene(this, kLockstepWaitMilliseconds);
    // Tested again because the wait can time out. The acquire load keeps the reads of heights and
    // normalMapPixels below from moving ahead of it.
    if (o.busy.load(std::memory_order_acquire) != 0)
        return;
    // The grid moves in steps of two units, so its vertices stay on the same world lattice instead
    // of sliding under the waves. With unitSize 4, camera.x = 21 gives 21 - 5 = 16, and -21 gives
    // -16, since fmod rounds towards zero.
    const f32 twoUnits = 2.0f * o.unitSize;
    o.position.x = camera.x - std::fmod(camera.x, twoUnits);
    o.position.z = camera.z - std::fmod(camera.z, twoUnits);
    // With a still clock the surface freezes in its last shape: no upload, displacement or new
    // request, though the grid position above has already followed the camera.
    if (std::fabs(o.wavesFrequency) < kEpsilon)
        return;
    if (o.normalMapPixels != nullptr && o.normalMap != nullptr)
        o.normalMap->UpdatePixels(o.normalMapPixels, 0, 0, 0, 0, 1);
    // A near-zero amplitude needs no work because SetOceanWavesAmplitude has already flattened the
    // mesh. The count check protects the loops below, which address bufferSide * bufferSide
    // vertices without testing bounds.
    if (std::fabs(o.wavesAmplitude) >= kEpsilon && vertices->GetVertexCount() == o.bufferSide * o.bufferSide &&
        vertices->Lock(GFXVertexBuffer::kLockReadWrite)) {
        DisplaceOceanVertices(*vertices, camera);
        if (shaded)
            ComputeOceanNormals(*vertices);
        else
            ComputeOceanColors(*vertices, camera);
        vertices->Unlock();
    }
    // Queued last, once this frame has finished reading heights and normalMapPixels, so the next
    // computation cannot overlap those reads.
    if (SceneOceanUpdater* updater = Kernel::GetInstance()->GetOceanUpdater())
        updater->AddRequest(this, camera, o.oceanTime);
}

void Scene::RebuildOcean(f32 dt)
{
    SceneOcean& o = ocean;
    GFXTexture* foam = o.foamMap;
    // This extra reference keeps the foam texture alive should CreateOcean drop the ocean's own.
    // SetOceanFoamMap then takes a fresh one, and the local one is released whether or not the
    // creation succeeded.
    if (foam != nullptr)
        foam->AddRef();
    if (CreateOcean(o.gridSize, o.unitSize, o.wavesTiling)) {
        SetOceanFoamMap(foam);
        UpdateOcean(dt);
    }
    if (foam != nullptr)
        foam->Release();
}

void Scene::PlaceOceanObject(const Vector3& camera)
{
    SceneOcean& o = ocean;
    // Callers must have checked activeCamera, which is dereferenced below. The position used is
    // the one left by the previous snap, since UpdateOcean moves the grid only after this call.
    if (o.object == nullptr)
        return;
    Transform& transform = o.object->GetTransform();
    transform.SetTranslation(Vector3(o.position.x, o.position.y + o.reflectorBias, o.position.z), kParentSpace);
    Quaternion rotation;
    // The quarter turn changes sign when the camera goes below the rest height, which turns the
    // reflecting plane over to face the other side.
    rotation.SetEulerAngles(camera.y >= o.position.y ? -kPi * 0.5f : kPi * 0.5f, 0.0f, 0.0f);
    transform.SetRotation(rotation, kParentSpace);
    if (ObjectReflectorAttributes* reflector = ReflectorOf(o.object)) {
        auto* cameraAttributes =
            static_cast<ObjectCameraAttributes*>(activeCamera->GetAttributes(ObjectType::kCamera));
        if (cameraAttributes != nullptr)
            reflector->refractionFarDistance = cameraAttributes->GetFarDistance();
        reflector->reflectionClipOffset = o.reflectedObjectsMaxSurfaceDistance;
    }
}

void Scene::DisplaceOceanVertices(GFXVertexBuffer& vertices, const Vector3& camera)
{
    const SceneOcean& o = ocean;
    const u32 n = o.bufferSide;
    // Waves fade linearly from full height at the camera to nothing at this distance: 64 vertices
    // at spacing 2 give 96. Camera height counts too, so from 96 units above the rest plane the
    // whole grid is flat.
    const f32 radius = 0.75f * f32(n) * o.unitSize;
    const bool fades = radius >= kEpsilon;
    const f32 inverseRadius = fades ? 1.0f / radius : 0.0f;
    const bool hasUnit = std::fabs(o.unitSize) >= kEpsilon;
    // Offsets the lookup by the grid's world position, so a crest stays in place when the grid
    // jumps. At position.x = 16 with unitSize 4, vertex row 0 reads height row 4. Rows run along x
    // and columns along z, as SampleOcean also assumes.
    const u32 u = hasUnit ? WrapTexel(o.position.x / o.unitSize, n) : 0;
    const u32 v = hasUnit ? WrapTexel(o.position.z / o.unitSize, n) : 0;
    const f32* heights = o.heights->GetReal();
    const u8 stride = vertices.GetStride();
    u8* base = vertices.GetAttribute(0, GFXVertexBuffer::kPosition);
    const f32 dy = o.position.y - camera.y;
    const f32 dySquared = dy * dy;
    for (u32 i = 0; i < n; ++i) {
        const f32* row = heights + u64((u + i) % n) * n;
        u8* vertex = base + u64(i) * n * stride;
        u32 column = v;
        for (u32 j = 0; j < n; ++j, vertex += stride) {
            f32 px, pz;
            std::memcpy(&px, vertex, 4);
            std::memcpy(&pz, vertex + 8, 4);
            const f32 dx = o.position.x + px - camera.x;
            const f32 dz = o.position.z + pz - camera.z;
            f32 fade = 1.0f;
            if (fades) {
                fade = 1.0f - std::sqrt(dx * dx + dySquared + dz * dz) * inverseRadius;
                fade = fade > 0.0f ? fade : 0.0f;
            }
            // Heights are centred on 0.5, so a sample of 0.75 with amplitude 2 and fade 0.5 gives
            // y = 0.25. The value replaces y rather than adding to it, so nothing accumulates over
            // frames; x and z are left alone.
            const f32 y = fade * o.wavesAmplitude * (row[column] - 0.5f);
            std::memcpy(vertex + 4, &y, 4);
            if (++column == n)
                column = 0;
        }
    }
}

// The normal of interior vertex k: normalised step along the row (+1) crossed with the
// normalised step across rows (+N); the border keeps its normal.
Vector3 Scene::OceanVertexNormal(const u8* position, u32 stride, u32 n)
{
    // Reads all four neighbours, so the vertex must not lie on the border. On a flat grid the row
    // step points to +z and the cross-row step to +x; in this order their cross product is +y, and
    // swapping them would point the normals down.
    const Vector3 along = ReadVector(position + stride) - ReadVector(position - stride);
    const Vector3 across = ReadVector(position + u64(n) * stride) - ReadVector(position - u64(n) * stride);
    return along.GetNormalized().Cross(across.GetNormalized());
}

void Scene::ComputeOceanNormals(GFXVertexBuffer& vertices)
{
    const u32 n = ocean.bufferSide;
    const u8 stride = vertices.GetStride();
    const u8 normalOffset = vertices.GetAttributeOffset(GFXVertexBuffer::kNormal);
    const u8 positionOffset = vertices.GetAttributeOffset(GFXVertexBuffer::kPosition);
    u8* data = vertices.GetVertexData(0);
    // Runs only after every height is written, because each normal depends on neighbours in the
    // rows before and after. Writing i + 1 < n instead of i < n - 1 avoids unsigned wrap when n is
    // 0.
    for (u32 i = 1; i + 1 < n; ++i) {
        for (u32 j = 1; j + 1 < n; ++j) {
            u8* vertex = data + (u64(i) * n + j) * stride;
            WriteVector(vertex + normalOffset, OceanVertexNormal(vertex + positionOffset, stride, n));
        }
    }
}

void Scene::ComputeOceanColors(GFXVertexBuffer& vertices, const Vector3& camera)
{
    const SceneOcean& o = ocean;
    const u32 n = o.bufferSide;
    const u8 stride = vertices.GetStride();
    const u8 colorOffset = vertices.GetAttributeOffset(GFXVertexBuffer::kColor);
    const u8 positionOffset = vertices.GetAttributeOffset(GFXVertexBuffer::kPosition);
    const Quaternion& q = activeCamera->GetTransform().GetRotation();
    // One camera axis, (0, 0, 1) for an identity rotation, stands in for the view direction at
    // every vertex, so the Fresnel term varies only with the normal.
    const Vector3 axis(2.0f * (q.x * q.z - q.y * q.w), 2.0f * (q.y * q.z + q.x * q.w),
                       q.z * q.z + q.w * q.w - q.x * q.x - q.y * q.y);
    const bool bgra = Device() != nullptr && Device()->GetCapabilities().bColorBGRA != 0;
    // Red sits in the top byte: 0x11223344 gives red 0x11, green 0x22 and blue 0x33. The low byte
    // is ignored, as alpha is computed per vertex.
    const u8 red = u8(o.underwaterFogColor >> 24), green = u8(o.underwaterFogColor >> 16),
             blue = u8(o.underwaterFogColor >> 8);
    const bool byDistance = o.surfaceColorMaxDistance >= kEpsilon;
    u8* data = vertices.GetVertexData(0);
    for (u32 i = 1; i + 1 < n; ++i) {
        for (u32 j = 1; j + 1 < n; ++j) {
            u8* vertex = data + (u64(i) * n + j) * stride;
            const Vector3 normal = OceanVertexNormal(vertex + positionOffset, stride, n);
            const f32 fresnel = Clamp01(o.fresnelBias + std::pow(1.0f - normal.Dot(axis), o.fresnelPower));
            f32 far = 0.0f;
            if (byDistance) {
                const Vector3 p = ReadVector(vertex + positionOffset);
                const Vector3 d(o.position.x + p.x - camera.x, o.position.y - camera.y, o.position.z + p.z - camera.z);
                far = Clamp01(d.GetLength() / o.surfaceColorMaxDistance);
            }
            // Opacity grows with both grazing angle and distance. With bias 0, power 2 and a dot
            // product of 0.5, fresnel is 0.25; at 50 of a 200 maximum, far is 0.25, giving alpha
            // 127. The sum can reach 2, hence the cap before the narrowing cast.
            const f32 alpha = (fresnel + far) * 255.0f;
            u8* color = vertex + colorOffset;
            color[0] = bgra ? blue : red;
            color[1] = green;
            color[2] = bgra ? red : blue;
            color[3] = alpha >= 255.0f ? 255 : u8(alpha);
        }
    }
}

void Scene::FlattenOceanMesh()
{
    // Needed because UpdateOcean skips displacement at near-zero amplitude and would otherwise
    // leave the last waves standing. If the lock fails the mesh keeps its shape.
    GFXVertexBuffer* vertices = OceanVertices(ocean.meshInstance);
    if (vertices == nullptr || !vertices->Lock(GFXVertexBuffer::kLockReadWrite))
        return;
    const bool normals = vertices->HasAttribute(GFXVertexBuffer::kNormal);
    const bool colors = vertices->HasAttribute(GFXVertexBuffer::kColor);
    for (u32 i = 0; i < vertices->GetVertexCount(); ++i) {
        Vector3 position = vertices->GetPosition(i);
        position.y = 0.0f;
        vertices->SetPosition(i, position);
        if (normals)
            vertices->SetNormal(i, Vector3(0.0f, 1.0f, 0.0f));
        if (colors)
            vertices->SetColor(i, 0xFFFFFFFFu);
    }
    vertices->Unlock();
}

// Settings --------------------------------------------------------------------------------------

void Scene::SetOceanWavesAmplitude(f32 amplitude)
{
    if (amplitude == ocean.wavesAmplitude)
        return;
    ocean.wavesAmplitude = amplitude;
    if (std::fabs(amplitude) < kEpsilon)
        FlattenOceanMesh();
}

void Scene::SetOceanUseFramebufferAsRefractionMap(bool use)
{
    SceneOcean& o = ocean;
    if (use == ((o.flags & SceneOcean::kFlagFramebufferRefraction) != 0))
        return;
    if (ObjectReflectorAttributes* reflector = ReflectorOf(o.object)) {
        // Null removes the separate refraction map. Going back, a new map is made only for a
        // shaded ocean, and the Release drops the creation reference, leaving the map to whatever
        // reference the reflector holds. The flag changes even when no reflector or map exists.
        if (use) {
            reflector->SetRefractionRenderMap(nullptr);
        } else if (IsOceanShaded()) {
            if (GFXRenderMap* map = NewOceanRenderMap()) {
                reflector->SetRefractionRenderMap(map);
                map->Release();
            }
        }
    }
    o.flags = use ? u16(o.flags | SceneOcean::kFlagFramebufferRefraction)
                  : u16(o.flags & ~SceneOcean::kFlagFramebufferRefraction);
}

void Scene::SetOceanFoamMap(GFXTexture* texture)
{
    // The ocean owns one reference to its foam map; passing null gives it up. Setting the same
    // texture again leaves the count unchanged.
    if (texture == ocean.foamMap)
        return;
    if (texture != nullptr)
        texture->AddRef();
    if (ocean.foamMap != nullptr)
        ocean.foamMap->Release();
    ocean.foamMap = texture;
}

void Scene::SetOceanSurfaceColor(u32 color)
{
    ocean.surfaceColor = color;
    if (ObjectReflectorAttributes* reflector = ReflectorOf(ocean.object))
        reflector->reflectionClearColor = color;
}

void Scene::SetOceanUnderwaterFogColor(u32 color)
{
    // Also the source of the vertex colours of an unshaded ocean, which pick it up at the next
    // ComputeOceanColors.
    ocean.underwaterFogColor = color;
    if (ObjectReflectorAttributes* reflector = ReflectorOf(ocean.object)) {
        reflector->refractionClearColor = color;
        reflector->refractionFogColor = color;
    }
}

void Scene::SetOceanUnderwaterFogDensity(f32 density)
{
    ocean.underwaterFogDensity = density;
    if (ObjectReflectorAttributes* reflector = ReflectorOf(ocean.object))
        reflector->refractionPassValue = density;
}

// Queries ---------------------------------------------------------------------------------------

bool Scene::SampleOcean(f32 x, f32 z, bool normal, Vector3& result)
{
    const SceneOcean& o = ocean;
    const u32 n = o.bufferSide;
    const f32 reach = o.unitSize * f32(n / 2);
    // Written as a negated conjunction so that a NaN coordinate is rejected too. The bounds are
    // strict, so a zero unitSize, whose reach is 0, accepts no point.
    if (!(o.position.x - reach < x && x < o.position.x + reach && o.position.z - reach < z &&
          z < o.position.z + reach))
        return false;
    GFXVertexBuffer* vertices = OceanVertices(o.meshInstance);
    // The lock is the last condition, so an earlier failure returns without leaving the buffer
    // locked.
    if (vertices == nullptr || vertices->GetVertexCount() != n * n ||
        (normal && !vertices->HasAttribute(GFXVertexBuffer::kNormal)) || !vertices->Lock(GFXVertexBuffer::kLockRead))
        return false;
    const bool hasUnit = std::fabs(o.unitSize) >= kEpsilon;
    // Converts world coordinates to grid units with the centre at n / 2. For n = 64, unitSize 2
    // and position.x = 16, x = 19 gives fx = 33.5: rows 33 and 34, blended half and half.
    const f32 fz = hasUnit ? (reach + z - o.position.z) / o.unitSize : 0.0f;
    const f32 fx = hasUnit ? (reach + x - o.position.x) / o.unitSize : 0.0f;
    // Samples are clamped to the grid: the ceiling of a point within one unit of the far edge
    // would otherwise be N, one row past the buffer.
    auto index = [n](f32 value) { return value <= 0.0f ? 0u : (value >= f32(n - 1) ? n - 1 : u32(value)); };
    const f32 fz0 = std::floor(fz), fx0 = std::floor(fx);
    const u32 a0 = index(fz0), a1 = index(std::ceil(fz)), b0 = index(fx0), b1 = index(std::ceil(fx));
    const f32 tz = fz - fz0, tx = fx - fx0;
    auto sample = [&](u32 a, u32 b) {
        const u32 vertex = a + n * b;
        return normal ? vertices->GetNormal(vertex) : Vector3(0.0f, vertices->GetPosition(vertex).y, 0.0f);
    };
    // Bilinear blend, first along z within each row, then along x between the rows. A blended
    // normal is not normalised again.
    result = (sample(a0, b0) * (1.0f - tz) + sample(a1, b0) * tz) * (1.0f - tx) +
             (sample(a0, b1) * (1.0f - tz) + sample(a1, b1) * tz) * tx;
    vertices->Unlock();
    return true;
}

f32 Scene::GetOceanHeight(f32 x, f32 z)
{
    Vector3 sampled;
    // Off the grid, or when the buffer cannot be read, the rest height is the answer. On the grid
    // the height comes from the displaced vertices, so it includes the distance fade around the
    // camera.
    if (!SampleOcean(x, z, false, sampled))
        return ocean.position.y;
    return sampled.y + ocean.position.y;
}

Vector3 Scene::GetOceanNormal(f32 x, f32 z)
{
    Vector3 sampled;
    // An unshaded ocean stores no normals, so it reports straight up everywhere, as do points off
    // the grid.
    return SampleOcean(x, z, true, sampled) ? sampled : Vector3(0.0f, 1.0f, 0.0f);
}

} // namespace Corvane::EngineCore
