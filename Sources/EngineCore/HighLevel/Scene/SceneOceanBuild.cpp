// The ocean's creation and destruction: the wave spectrum, the grid mesh that reaches to the
// horizon, the reflecting surface object with its render maps, the normal map, and the height
// field that the ocean updater thread recomputes from the spectrum every frame.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/IFFTransform.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kGravity = 9.81f;
// Every ocean draws its random phases from the same sequence: the same ocean on every machine.
constexpr u32 kSpectrumSeed = 1;
constexpr u32 kDefaultMaxGridSize = 1024;
// Larger grids would overflow the 32-bit byte counts of the vertex buffer.
constexpr u32 kGridSizeLimit = 8192;
constexpr u32 kDestroyWaitMilliseconds = 10000;
constexpr f32 kHorizon = 10000.0f;

u32 maxGridSize = kDefaultMaxGridSize;

bool IsPowerOfTwo(u32 n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

bool IsFinitePositive(f32 value)
{
    return std::isfinite(value) && value > 0.0f;
}

// Valid on [-pi, pi]: a parabola with one correction step.
f32 FastSine(f32 x)
{
    const f32 y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

// Phillips spectrum with exponent 2 and amplitude 1. No wind (or one that is not finite) has no
// direction to align waves with: nothing moves.
f32 Phillips(f32 kx, f32 kz, const Vector2& wind)
{
    const f32 k = std::sqrt(kx * kx + kz * kz);
    if (k < 0.1f)
        return 0.0f;
    const f32 windSquared = wind.x * wind.x + wind.y * wind.y;
    if (!IsFinitePositive(windSquared))
        return 0.0f;
    const f32 largest = windSquared * 0.101936795f;
    const f32 kl = k * largest;
    const f32 alignment = -(kx * wind.x + kz * wind.y) / (k * std::sqrt(windSquared));
    return std::exp(-1.0f / (kl * kl)) / (k * k * k * k) * alignment * alignment;
}

// Polar method over the engine's own sequence. s = 0 is refused too: its logarithm is -inf.
f32 Gaussian(RandomSequence& random)
{
    f32 x, y, s;
    do {
        x = f32(random.NextInt()) * 9.31322575e-10f - 1.0f;
        y = f32(random.NextInt()) * 9.31322575e-10f - 1.0f;
        s = x * x + y * y;
    } while (s >= 1.0f || s == 0.0f);
    return x * std::sqrt(-2.0f * std::log(s) / s);
}

template <typename T>
T* AllocateArray(u64 count)
{
    return static_cast<T*>(CORVANE_ALLOC(u32(count * sizeof(T)), MemoryCategory::Ocean));
}

template <typename T>
void FreeArray(T*& block, u64 count)
{
    if (block != nullptr)
        Memory::Free(block, u32(count * sizeof(T)));
    block = nullptr;
}

void DeleteTransform(IFFTransform*& transform)
{
    Memory::Free(transform, true);
}

IFFTransform* NewTransform(i32 n)
{
    IFFTransform* transform = CORVANE_NEW(IFFTransform, MemoryCategory::Ocean);
    if (transform != nullptr && !transform->Init(n))
        DeleteTransform(transform);
    return transform;
}

template <typename T>
void ReleaseAndNull(T*& resource)
{
    if (resource != nullptr)
        resource->Release();
    resource = nullptr;
}

GFXDevice* Device()
{
    return Kernel::GetInstance()->GetGFXDevice();
}

u32 Log2(u32 n)
{
    u32 bits = 0;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

u64 NormalMapBytes(u32 n)
{
    return u64(n) * n * 8;
}

// The game budget's bytes for the simulation an ocean of side n holds: the wave spectrum, the
// frame's spectrum, the dispersion and the height transform; with the normal map, its two slope
// spectra and transforms and its pixels with their levels. Its mesh and maps count elsewhere.
u64 OceanArrayBytes(u32 n, bool normalMap)
{
    const u64 cells = u64(n) * n;
    const u64 transform = sizeof(IFFTransform) + cells * 2 * sizeof(f32) + u64(n) * 3 * sizeof(f32);
    const u64 simulation = cells * 5 * sizeof(f32) + transform;
    return normalMap ? simulation + 2 * (cells * 2 * sizeof(f32) + transform) + NormalMapBytes(n) : simulation;
}

// The grid value a (from -w to w) moved to the horizon at the edges, then spread: the outer half
// of the grid lies twice as wide as the inner half.
f32 EdgeValue(f32 a, f32 w)
{
    if (w <= 0.0f)
        return a;
    return a == -w ? -kHorizon : (a == w ? kHorizon : a);
}

f32 Spread(f32 a, f32 e)
{
    if (std::fabs(a) <= e)
        return a;
    return 2.0f * a - (a < 0.0f ? -e : e);
}

GFXRenderMap* NewRenderMap() { return Scene::NewOceanRenderMap(); }

} // namespace

GFXRenderMap* Scene::NewOceanRenderMap()
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->CreateTemporaryResource(ResourceType::RenderMap) : nullptr;
    auto* map = static_cast<GFXRenderMap*>(resource);
    if (map != nullptr) {
        map->SetWidth(SceneOcean::kRenderMapSize);
        map->SetHeight(SceneOcean::kRenderMapSize);
    }
    return map;
}

bool Scene::IsOceanShaded()
{
    const GFXDevice* device = Device();
    return device != nullptr && device->GetShaderQualitySwitch(0) != 0 && device->GetShaderQualitySwitch(1) != 0;
}

void Scene::SetMaxOceanGridSize(u32 size)
{
    maxGridSize = size < kGridSizeLimit ? size : kGridSizeLimit;
}

u32 Scene::GetMaxOceanGridSize()
{
    return maxGridSize;
}

bool Scene::CreateOcean(u32 gridSize, f32 unitSize, f32 wavesTiling)
{
    DestroyOcean(true);
    if (!IsPowerOfTwo(gridSize) || gridSize > maxGridSize) {
        Log::WarningF(LogCategory::Rendering, "Ocean grid size %u refused", gridSize);
        return false;
    }
    if (!IsFinitePositive(unitSize) || !IsFinitePositive(wavesTiling)) {
        Log::Warning(LogCategory::Rendering, "Ocean unit size and waves tiling must be finite and positive");
        return false;
    }
    const bool shaded = IsOceanShaded();
    // Taken before anything is made, and given back by DestroyOcean, which reckons it the same way
    // from the side and whether a normal map is held.
    if (!GameBudget::TryCharge(OceanArrayBytes(gridSize, shaded), "Ocean simulation"))
        return false;
    // The normal map's part, given back here when no normal map is held in the end.
    const u64 normalMapPart = OceanArrayBytes(gridSize, shaded) - OceanArrayBytes(gridSize, false);
    SceneOcean& o = ocean;
    o.busy.store(0, std::memory_order_relaxed);
    o.gridSize = u16(gridSize);
    o.bufferSide = gridSize;
    o.unitSize = unitSize;
    o.wavesTiling = wavesTiling;
    const GFXDevice* device = Device();
    const bool depthTextures = device != nullptr && device->GetCapabilities().bDepthTexture != 0;
    const bool refractionWanted = shaded && ((o.flags & SceneOcean::kFlagFramebufferRefraction) == 0 || !depthTextures);

    const u32 n = gridSize;
    const u64 cells = u64(n) * n;
    o.heights = NewTransform(i32(n));
    o.spectrum = AllocateArray<f32>(cells * 2);
    o.frameSpectrum = AllocateArray<f32>(cells * 2);
    o.dispersion = AllocateArray<f32>(cells);
    if (o.heights == nullptr || o.spectrum == nullptr || o.frameSpectrum == nullptr || o.dispersion == nullptr) {
        GameBudget::Release(normalMapPart);
        DestroyOcean(true);
        return false;
    }
    BuildOceanSpectrum();
    if (shaded) {
        AllocateOceanNormalMap();
        if (o.normalMapPixels == nullptr)
            GameBudget::Release(normalMapPart);
    }
    // The first height field and normal map (the larger part of the work at a large grid) are
    // computed on the ocean updater's thread while this one builds the mesh; the call still
    // returns with both in place, as the first frame and the queries expect them.
    SceneOceanUpdater* updater = Kernel::GetInstance()->GetOceanUpdater();
    const bool posted = updater != nullptr && !updater->IsPauseRequested() && !updater->IsPaused() &&
                        updater->AddRequest(this, Vector3(0.0f, 0.0f, 0.0f), o.oceanTime);
    if (!BuildOceanMesh(shaded)) {
        // DestroyOcean gives back the normal map's part with the rest when it holds one.
        DestroyOcean(true);
        return false;
    }
    BuildOceanObject(refractionWanted);
    if (!posted || !FinishOceanFieldOnUpdater(*updater))
        UpdateOceanHeightField(o.oceanTime);
    if (o.normalMap != nullptr) {
        const u32 levels = Log2(n) + 1;
        o.normalMap->CreateRGBA(u16(n), u16(n), 1, GFXTexture::kPlain, 0, 0, o.normalMapPixels,
                                u32(NormalMapBytes(n)), GFXTexture::PackSource(0, levels));
    }
    return o.meshInstance != nullptr;
}

// False when the request had not started and was withdrawn (a pause came meanwhile): the caller
// computes the field itself.
bool Scene::FinishOceanFieldOnUpdater(SceneOceanUpdater& updater)
{
    if (updater.WaitForScene(this, kDestroyWaitMilliseconds))
        return true;
    if (!updater.WithdrawRequests(this))
        return false;
    return updater.WaitForScene(this, kDestroyWaitMilliseconds);
}

void Scene::BuildOceanSpectrum()
{
    SceneOcean& o = ocean;
    const u32 n = o.gridSize;
    const f32 k0 = kTwoPi / o.wavesTiling;
    const f32 half = f32(n) * 0.5f;
    RandomSequence random;
    random.SetSeed(kSpectrumSeed);
    for (u32 i = 0; i < n; ++i) {
        for (u32 j = 0; j < n; ++j) {
            const u64 e = u64(i) * n + j;
            const f32 kx = (f32(i) - half) * k0;
            const f32 kz = (f32(j) - half) * k0;
            const f32 amplitude = std::sqrt(Phillips(kx, kz, o.wind) * 0.5f);
            const f32 g1 = Gaussian(random);
            const f32 g2 = Gaussian(random);
            o.spectrum[2 * e] = amplitude * g1;
            o.spectrum[2 * e + 1] = amplitude * g2;
            o.dispersion[e] = std::sqrt(std::sqrt(kx * kx + kz * kz) * kGravity);
        }
    }
}

bool Scene::BuildOceanMesh(bool shaded)
{
    SceneOcean& o = ocean;
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    GFXMesh* mesh = factory != nullptr ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh))
                                       : nullptr;
    if (mesh == nullptr)
        return false;
    o.meshInstance = CORVANE_NEW(GFXMeshInstance, MemoryCategory::Ocean);
    GFXMeshSubset* subset = o.meshInstance != nullptr ? mesh->AddSubset() : nullptr;
    const u32 n = o.gridSize;
    const u32 vertexCount = n * n;
    const u32 indexCount = 6 * (n - 1) * (n - 1);
    // Every byte of both buffers is written below: neither is zeroed first nor copied to the
    // device before it is filled.
    const GFXBuffer::FilledWhole filledWhole;
    GFXVertexBuffer* vertices =
        subset != nullptr ? GFXVertexBuffer::Create(shaded ? 1 : 6, GFXVertexBuffer::kUsageDynamic, 0, vertexCount)
                          : nullptr;
    GFXIndexBuffer* indices = vertices != nullptr && indexCount != 0
                                  ? GFXIndexBuffer::Create(vertexCount < 65536 ? 2 : 4,
                                                           GFXIndexBuffer::kUsageStatic, 0, indexCount)
                                  : nullptr;
    const bool built = vertices != nullptr && (indexCount == 0 || indices != nullptr) &&
                       FillOceanVertices(*vertices, shaded) && (indices == nullptr || FillOceanIndices(*indices));
    if (built) {
        vertices->FinishWholeFill();
        if (indices != nullptr)
            indices->FinishWholeFill();
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        o.meshInstance->SetMesh(mesh);
        mesh->ComputeBoundingVolumes(false);
    }
    ReleaseAndNull(vertices);
    ReleaseAndNull(indices);
    mesh->Release();
    return built;
}

bool Scene::FillOceanVertices(GFXVertexBuffer& vertices, bool shaded)
{
    if (!vertices.Lock(GFXVertexBuffer::kLockWrite))
        return false;
    const SceneOcean& o = ocean;
    const u32 n = o.gridSize;
    const f32 w = f32(n - 1) * 0.5f;
    const f32 e = f32(n - 1) * 0.25f;
    const f32 span = n > 1 ? f32(n - 1) : 1.0f;
    for (u32 row = 0; row < n; ++row) {
        const f32 h = EdgeValue(f32(row) - w, w);
        for (u32 column = 0; column < n; ++column) {
            const f32 c = EdgeValue(f32(column) - w, w);
            const u32 vertex = row + n * column;
            vertices.SetPosition(vertex, Vector3(o.unitSize * Spread(c, e), 0.0f, o.unitSize * Spread(h, e)));
            vertices.SetTexCoord(vertex, Vector2(h / span, c / span));
            if (shaded)
                vertices.SetNormal(vertex, Vector3(0.0f, 1.0f, 0.0f));
            else
                vertices.SetColor(vertex, 0xFFFFFFFFu);
        }
    }
    vertices.Unlock();
    return true;
}

bool Scene::FillOceanIndices(GFXIndexBuffer& indices)
{
    if (!indices.Lock(GFXIndexBuffer::kLockWrite))
        return false;
    const u32 n = ocean.gridSize;
    for (u32 i = 0; i + 1 < n; ++i) {
        for (u32 row = 0; row + 1 < n; ++row) {
            const u32 k = n * row + i;
            const u32 l = n * (row + 1) + i;
            const u32 first = 6 * ((n - 1) * i + row);
            const u32 quad[6] = {k, k + 1, l + 1, l + 1, l, k};
            for (u32 q = 0; q < 6; ++q)
                indices.SetIndex(first + q, quad[q]);
        }
    }
    indices.Unlock();
    return true;
}

void Scene::BuildOceanObject(bool refractionWanted)
{
    SceneOcean& o = ocean;
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    o.object = factory != nullptr ? factory->CreateObject(ObjectType::kReflector, 0) : nullptr;
    if (o.object == nullptr)
        return;
    Transform& transform = o.object->GetTransform();
    transform.SetTranslation(Vector3(0.0f, 0.0f, 0.0f), kParentSpace);
    Quaternion rotation;
    rotation.SetEulerAngles(-kPi * 0.5f, 0.0f, 0.0f);
    transform.SetRotation(rotation, kParentSpace);
    transform.SetScale(Vector3(100000.0f, 100000.0f, 100000.0f));
    auto* reflector = static_cast<ObjectReflectorAttributes*>(o.object->GetAttributes(ObjectType::kReflector));
    if (reflector == nullptr)
        return;
    reflector->reflectionClearColor = o.surfaceColor;
    reflector->refractionClearColor = o.underwaterFogColor;
    reflector->refractionFogColor = o.underwaterFogColor;
    reflector->refractionPassValue = o.underwaterFogDensity;
    if (GFXRenderMap* map = NewRenderMap()) {
        reflector->SetReflectionRenderMap(map);
        map->Release();
    }
    if (refractionWanted) {
        if (GFXRenderMap* map = NewRenderMap()) {
            reflector->SetRefractionRenderMap(map);
            map->Release();
        }
    }
}

void Scene::AllocateOceanNormalMap()
{
    SceneOcean& o = ocean;
    const u32 n = o.gridSize;
    const u64 cells = u64(n) * n;
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    o.normalMap = factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture))
                                     : nullptr;
    o.slopesX = NewTransform(i32(n));
    o.slopesZ = NewTransform(i32(n));
    o.slopeSpectrumX = AllocateArray<f32>(cells * 2);
    o.slopeSpectrumZ = AllocateArray<f32>(cells * 2);
    o.normalMapPixels = AllocateArray<u8>(NormalMapBytes(n));
    if (o.normalMap != nullptr && o.slopesX != nullptr && o.slopesZ != nullptr && o.slopeSpectrumX != nullptr &&
        o.slopeSpectrumZ != nullptr && o.normalMapPixels != nullptr) {
        // The fourth byte of every texel is never written by the update: opaque.
        std::memset(o.normalMapPixels, 0xFF, size_t(NormalMapBytes(n)));
        return;
    }
    ReleaseOceanNormalMap();
}

void Scene::ReleaseOceanNormalMap()
{
    SceneOcean& o = ocean;
    const u64 cells = u64(o.bufferSide) * o.bufferSide;
    DeleteTransform(o.slopesX);
    DeleteTransform(o.slopesZ);
    FreeArray(o.slopeSpectrumX, cells * 2);
    FreeArray(o.slopeSpectrumZ, cells * 2);
    FreeArray(o.normalMapPixels, NormalMapBytes(o.bufferSide));
    ReleaseAndNull(o.normalMap);
}

void Scene::UpdateOceanHeightField(f32 oceanTime)
{
    SceneOcean& o = ocean;
    if (o.heights == nullptr) {
        o.busy.store(0, std::memory_order_release);
        return;
    }
    const u32 n = o.bufferSide;
    const u32 cells = n * n;
    const f32* h0 = o.spectrum;
    f32* frame = o.frameSpectrum;
    for (u32 e = 0; e < cells; ++e) {
        const u32 m = cells - 1 - e;
        f32 theta = std::fmod(oceanTime * o.dispersion[e], kTwoPi);
        if (theta < -kPi)
            theta += kTwoPi;
        if (theta > kPi)
            theta -= kTwoPi;
        f32 phi = theta + kPi * 0.5f;
        if (phi > kPi)
            phi = theta - kPi * 1.5f;
        const f32 s = FastSine(theta);
        const f32 c = FastSine(phi);
        const f32 a = h0[2 * e], b = h0[2 * e + 1];
        const f32 p = h0[2 * m], q = h0[2 * m + 1];
        // h0 (c + i s) + conj(h0[m]) (c - i s)
        frame[2 * e] = (a * c - b * s) + (p * c - q * s);
        frame[2 * e + 1] = (a * s + b * c) + (-p * s - q * c);
    }
    o.heights->SetInput(frame);
    o.heights->Transform();
    o.heights->Normalize(0.0f);
    if (o.normalMapPixels != nullptr)
        UpdateOceanNormalMap(n);
    o.busy.store(0, std::memory_order_release);
}

void Scene::UpdateOceanNormalMap(u32 n)
{
    SceneOcean& o = ocean;
    const f32 step = kTwoPi / f32(n);
    const f32 half = f32(n) * 0.5f;
    const f32* frame = o.frameSpectrum;
    f32* sx = o.slopeSpectrumX;
    f32* sz = o.slopeSpectrumZ;
    for (u32 i = 0; i < n; ++i) {
        const f32 a = step * (f32(i) - half);
        for (u32 j = 0; j < n; ++j) {
            const f32 b = step * (f32(j) - half);
            const u32 e = i * n + j;
            const f32 re = frame[2 * e], im = frame[2 * e + 1];
            sx[2 * e] = a * re;
            sx[2 * e + 1] = -a * im;
            sz[2 * e] = b * re;
            sz[2 * e + 1] = -b * im;
        }
    }
    o.slopesX->SetInput(sx);
    o.slopesX->Transform();
    o.slopesZ->SetInput(sz);
    o.slopesZ->Transform();
    const f32* gxs = o.slopesX->GetReal();
    const f32* gzs = o.slopesZ->GetReal();
    u8* texel = o.normalMapPixels;
    const u32 cells = n * n;
    for (u32 e = 0; e < cells; ++e, texel += 4) {
        const f32 gz = gzs[e], gx = gxs[e];
        const f32 root = std::sqrt(gz * gz + gx * gx + 1.0f);
        const f32 scale = root > 0.0f ? 1.0f / root : 0.0f;
        texel[0] = ToNormalByte(gz * scale);
        texel[1] = ToNormalByte(gx * scale);
        texel[2] = ToNormalByte(scale);
    }
    u8* level = o.normalMapPixels;
    for (u32 side = n; side > 1; side /= 2) {
        u8* next = level + u64(side) * side * 4;
        ImageUtils::Resize(side, side, 4, level, side / 2, side / 2, next, 0);
        level = next;
    }
}

u8 Scene::ToNormalByte(f32 component)
{
    // A component outside [-1, 1] (or not a number) only comes from a broken spectrum: keep the
    // byte in range rather than convert an unrepresentable value.
    const f32 value = component * 127.0f + 128.0f;
    if (!(value >= 0.0f))
        return 128;
    return value >= 255.0f ? 255 : u8(value);
}

void Scene::DestroyOcean(bool keepFoamMap)
{
    SceneOcean& o = ocean;
    // What CreateOcean took (nothing without an ocean). Buffers left to a busy updater below are
    // never freed; the game no longer holds them either.
    GameBudget::Release(o.bufferSide != 0 ? OceanArrayBytes(o.bufferSide, o.normalMapPixels != nullptr) : 0);
    // Only a request already in progress can hold busy once the others are withdrawn, and the
    // updater finishes a request before it pauses or stops.
    if (SceneOceanUpdater* updater = Kernel::GetInstance()->GetOceanUpdater())
        if (updater->WithdrawRequests(this) || o.busy.load(std::memory_order_acquire) != 0)
            updater->WaitForScene(this, kDestroyWaitMilliseconds);
    if (o.busy.load(std::memory_order_acquire) != 0) {
        // Freeing now would pull the buffers from under the worker: leave them to it.
        Log::Warning(LogCategory::Rendering, "Ocean updater still busy: ocean buffers left in place");
        o.heights = o.slopesX = o.slopesZ = nullptr;
        o.spectrum = o.frameSpectrum = o.dispersion = o.slopeSpectrumX = o.slopeSpectrumZ = nullptr;
        o.normalMapPixels = nullptr;
    }
    if (o.meshInstance != nullptr)
        Memory::Free(o.meshInstance, true);
    const u64 cells = u64(o.bufferSide) * o.bufferSide;
    ReleaseOceanNormalMap();
    DeleteTransform(o.heights);
    FreeArray(o.spectrum, cells * 2);
    FreeArray(o.frameSpectrum, cells * 2);
    FreeArray(o.dispersion, cells);
    o.bufferSide = 0;
    ReleaseAndNull(o.object);
    if (!keepFoamMap)
        SetOceanFoamMap(nullptr);
}

} // namespace Corvane::EngineCore
