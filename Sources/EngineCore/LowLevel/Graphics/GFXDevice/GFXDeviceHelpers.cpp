// GFXDevice: the helper resources the draw passes fall back on or fill every frame: the white
// texture, the default and projector materials, the noise texture and sample kernel, the quad
// and disc caches and the seven growable helper vertex buffers.
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/GaussianRandomSequence.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Makes and frees the device's shared helper objects, which live in `internal`. The create methods
// build theirs through CreateTemporary and the destroy methods release them and null the fields,
// so an object can be made again later. Quad and disc buffers are made on first request, kept
// under a key and handed out as plain pointers the cache goes on owning until its destroy call.
// Helper vertex buffers grow on request and keep their size until released. The noise texels and
// the sample kernel borrow the global random sequences under a fixed seed and then put them back.
constexpr u32 kNoEntry = 0xFFFFFFFFu;

// Takes the pointer by reference so that the caller's own field is cleared; a second call on the
// same field then does nothing.
template <typename T>
void ReleaseAndNull(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Gives null when there is no factory. Callers turn the result into a class with static_cast, so
// the type passed here has to match that class.
Resource* CreateTemporary(u32 type)
{
    ResourceFactory* factory = Resource::GetFactory();
    return factory != nullptr ? factory->CreateTemporaryResource(type) : nullptr;
}

// Both edges are tested rather than the size, so a negative w or h passes while the far edge stays
// in 0 to 1: x 0.8 with w -0.3 ends at 0.5. A NaN fails the comparisons and is refused. The
// getters below rely on this range when they cast scaled edges to unsigned for their keys.
bool InTextureSpace(f32 x, f32 y, f32 w, f32 h)
{
    return x >= 0.0f && y >= 0.0f && x + w >= 0.0f && y + h >= 0.0f && x <= 1.0f && y <= 1.0f && x + w <= 1.0f &&
           y + h <= 1.0f;
}

// The caller must hold the buffer locked for writing. The shapes are flat, so z is 0.
void WriteVertex(GFXVertexBuffer& buffer, u32 vertex, f32 px, f32 py, f32 u, f32 v)
{
    buffer.SetPosition(vertex, {px, py, 0.0f});
    buffer.SetTexCoord(vertex, {u, v});
}

} // namespace

// Textures and materials ----------------------------------------------------------------------

bool GFXDevice::CreateWhiteTexture()
{
    auto* texture = static_cast<GFXTexture*>(CreateTemporary(ResourceType::Texture));
    if (texture == nullptr)
        return false;
    // Without pixels the texture fills itself with 0xFF.
    if (!texture->CreateRGBA(8, 8, 1, GFXTexture::kPlain, 0, 0, nullptr, 0, 0)) {
        texture->Release();
        return false;
    }
    // The old texture goes only once its replacement is complete, so a failed call leaves the
    // device with the one it had.
    ReleaseAndNull(internal.pWhiteTexture);
    internal.pWhiteTexture = texture;
    return true;
}

void GFXDevice::DestroyWhiteTexture() { ReleaseAndNull(internal.pWhiteTexture); }

bool GFXDevice::CreateDefaultMaterial()
{
    auto* material = static_cast<GFXMaterial*>(CreateTemporary(ResourceType::Material));
    if (material == nullptr)
        return false;
    // A repeated call replaces the material, unlike the projector and noise creators, which keep
    // what they already have.
    ReleaseAndNull(internal.pDefaultMaterial);
    internal.pDefaultMaterial = material;
    return true;
}

void GFXDevice::DestroyDefaultMaterial() { ReleaseAndNull(internal.pDefaultMaterial); }

namespace {

// 32 x 32 RGBA: the first and last rows transparent black, the others the given colour.
GFXTexture* CreateProjectorRamp(u8 grey)
{
    auto* texture = static_cast<GFXTexture*>(CreateTemporary(ResourceType::Texture));
    if (texture == nullptr)
        return nullptr;
    u8 pixels[32 * 32 * 4];
    // The loop skips rows 0 and 31, so this clearing is what gives them their zero alpha.
    std::memset(pixels, 0, sizeof pixels);
    for (u32 row = 1; row < 31; ++row)
        for (u32 column = 0; column < 32; ++column) {
            u8* p = pixels + (row * 32 + column) * 4;
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    if (!texture->CreateRGBA(32, 32, 1, GFXTexture::kPlain, 0, 0, pixels, sizeof pixels, GFXTexture::PackSource(3, 1))) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

} // namespace

bool GFXDevice::CreateProjectorResources()
{
    // The material marks the set as made. The two ramps are tested one by one, so a call after a
    // partial failure makes just what is still null.
    if (internal.pProjectorMaterial != nullptr)
        return true;
    if (internal.pProjectorTexture == nullptr)
        internal.pProjectorTexture = CreateProjectorRamp(255);
    if (internal.pProjectorTexture2 == nullptr)
        internal.pProjectorTexture2 = CreateProjectorRamp(127);
    auto* material = static_cast<GFXMaterial*>(CreateTemporary(ResourceType::Material));
    if (material != nullptr)
        SetupProjectorMaterial(*material);
    internal.pProjectorMaterial = material;
    return true;
}

void GFXDevice::DestroyProjectorResources()
{
    ReleaseAndNull(internal.pProjectorMaterial);
    ReleaseAndNull(internal.pProjectorTexture);
    ReleaseAndNull(internal.pProjectorTexture2);
}

void GFXDevice::BuildNoiseTexels(u8 (&texels)[kNoiseTexelBytes])
{
    // The noise is the same in every run, and the scripts' random sequence goes on where it was.
    RandomSequence& sequence = Math::GetRandomSequence();
    // This has to be a copy: a reference would follow the draws below and restore nothing.
    const RandomSequence saved = sequence;
    sequence.SetSeed(1);
    for (u32 i = 0; i < kNoiseTexelBytes / 4; ++i) {
        const f32 a = 2.0f * Math::RandomFloat() - 1.0f;
        const f32 b = 2.0f * Math::RandomFloat() - 1.0f;
        // The 1e-10 keeps the root above zero when both draws come out as 0; the texel is then
        // 127, 127.
        const f32 length = std::sqrt(a * a + b * b + 1e-10f);
        const f32 k = length > 0.0f ? 1.0f / length : 0.0f;
        texels[4 * i] = static_cast<u8>(static_cast<i32>(a * k * 127.0f + 127.0f));
        texels[4 * i + 1] = static_cast<u8>(static_cast<i32>(b * k * 127.0f + 127.0f));
        texels[4 * i + 2] = 127;
        texels[4 * i + 3] = 0;
    }
    sequence = saved;
}

bool GFXDevice::CreateNoiseTexture()
{
    if (internal.pNoiseTexture != nullptr)
        return true;
    u8 texels[kNoiseTexelBytes];
    BuildNoiseTexels(texels);
    auto* texture = static_cast<GFXTexture*>(CreateTemporary(ResourceType::Texture));
    if (texture == nullptr)
        return false;
    if (!texture->CreateRGBA(16, 16, 1, GFXTexture::kPlain, 0, 0, texels, sizeof texels, GFXTexture::PackSource(3, 1))) {
        texture->Release();
        return false;
    }
    // Stored only after the pixels went in, so a failed attempt leaves the field null and the next
    // call tries again.
    internal.pNoiseTexture = texture;
    return true;
}

void GFXDevice::DestroyNoiseTexture() { ReleaseAndNull(internal.pNoiseTexture); }

// Nothing here fills the further references; only the noise texture is a helper object.
void GFXDevice::DestroyHelperObject() { DestroyNoiseTexture(); }

// Fills the kernel with vectors on the +z side: z is at least 0.5 for draws from 0 up, while x and
// y spread around 0. Each is then scaled to the length |s + 0.25|, so an s of 0.5 gives 0.75 and
// an s of -0.25 gives a zero vector.
void GFXDevice::BuildSampleKernel()
{
    RandomSequence& uniform = Math::GetRandomSequence();
    GaussianRandomSequence& gaussian = Math::GetGaussianRandomSequence();
    const RandomSequence savedUniform = uniform;
    const GaussianRandomSequence savedGaussian = gaussian;
    // The loop draws from both sequences, so both are seeded here and restored below. The order of
    // the draws is part of the result: swapping two of them changes the kernel.
    uniform.SetSeed(1);
    gaussian.SetSeed(1);
    for (f32(&sample)[4] : internal.aSampleKernel) {
        const f32 x = Math::GaussianRandom(0.0f, 1.0f);
        const f32 y = Math::GaussianRandom(0.0f, 1.0f);
        const f32 z = Math::RandomFloat() * 0.5f + 0.5f;
        const f32 s = Math::GaussianRandom(0.0f, 0.75f);
        const f32 length = std::sqrt(x * x + y * y + z * z);
        const f32 k = length > 0.0f ? std::fabs(s + 0.25f) / length : 0.0f;
        sample[0] = x * k;
        sample[1] = y * k;
        sample[2] = z * k;
        sample[3] = 0.0f;
    }
    uniform = savedUniform;
    gaussian = savedGaussian;
}

// Quads and discs ------------------------------------------------------------------------------

GFXVertexBuffer* GFXDevice::GetQuadBuffer(f32 x, f32 y, f32 w, f32 h)
{
    // Null stands for a rectangle outside the texture as well as for a failed creation, so callers
    // have to test for it.
    if (!InTextureSpace(x, y, w, h))
        return nullptr;
    // Packs x, y, x + w and y + h at 16 bits each: 1.0 becomes 65535, which just fits, and 0.5
    // becomes 32767. Rectangles whose four edges truncate to the same steps share the buffer that
    // was made first.
    const u64 key = u64(u16(static_cast<u32>(x * 65535.0f))) | u64(u16(static_cast<u32>(y * 65535.0f))) << 16 |
                    u64(u16(static_cast<u32>((x + w) * 65535.0f))) << 32 |
                    u64(u16(static_cast<u32>((y + h) * 65535.0f))) << 48;
    if (GFXVertexBuffer** cached = internal.oQuadBuffers.Find(key))
        return *cached;
    const GFXBuffer::EngineOwned engineOwned;
    GFXVertexBuffer* buffer =
        GFXVertexBuffer::Create(caps.bAlternateVertexLayout ? 21 : 20, GFXVertexBuffer::kUsageStatic, 0, 6);
    if (buffer == nullptr)
        return nullptr;
    if (!buffer->Lock(GFXVertexBuffer::kLockWrite)) {
        buffer->Release();
        return nullptr;
    }
    // Two triangles, 0-1-2 and 3-4-5, turning the same way. Positions span the unit square; only
    // the texture coordinates carry the requested rectangle.
    WriteVertex(*buffer, 0, 0, 0, x, y);
    WriteVertex(*buffer, 1, 1, 0, x + w, y);
    WriteVertex(*buffer, 2, 1, 1, x + w, y + h);
    WriteVertex(*buffer, 3, 0, 1, x, y + h);
    WriteVertex(*buffer, 4, 0, 0, x, y);
    WriteVertex(*buffer, 5, 1, 1, x + w, y + h);
    buffer->Unlock();
    // Until the cache has taken the buffer it belongs to this method, which must release it on
    // failure.
    if (!internal.oQuadBuffers.Add(key, buffer)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// The key mixes the five values into 64 bits, so different discs can share it: every disc is
// kept with its own values and looked up by all five.
GFXVertexBuffer* GFXDevice::GetDiscBuffer(u32 n, f32 x, f32 y, f32 w, f32 h)
{
    // The rim angle below is divided by n, so 0 segments cannot be built.
    if (!InTextureSpace(x, y, w, h) || n == 0)
        return nullptr;
    // An example of a shared key: with equal far edges and n, x = 16/8192 with y = 0 and x = 0
    // with y = 1/8192 both contribute 16.
    const u64 key = u64(static_cast<u32>(x * 8192.0f) ^ (static_cast<u32>(y * 8192.0f) << 4) ^
                        (static_cast<u32>((x + w) * 8192.0f) << 8) ^ (n + (static_cast<u32>((y + h) * 8192.0f) << 16)));
    u32* first = internal.oDiscBuffers.Find(key);
    // The map holds the index of the newest disc with this key, iNext leads to the older ones and
    // kNoEntry ends the chain. The comparison is exact, so a value that differs in its last bit
    // gets a buffer of its own.
    for (u32 i = first != nullptr ? *first : kNoEntry; i != kNoEntry; i = internal.aDiscBuffers[i].iNext) {
        const DiscBuffer& disc = internal.aDiscBuffers[i];
        if (disc.iSegments == n && disc.x == x && disc.y == y && disc.fWidth == w && disc.fHeight == h)
            return disc.pBuffer;
    }
    const GFXBuffer::EngineOwned engineOwned;
    // One centre and n + 1 rim vertices, the last rim vertex repeating the first to close the
    // circle. With n = 4 that is 6 vertices, the rim running (1, 0.5), (0.5, 1), (0, 0.5), (0.5,
    // 0) and (1, 0.5) again.
    GFXVertexBuffer* buffer =
        GFXVertexBuffer::Create(caps.bAlternateVertexLayout ? 21 : 20, GFXVertexBuffer::kUsageStatic, 0, n + 2);
    if (buffer == nullptr)
        return nullptr;
    if (!buffer->Lock(GFXVertexBuffer::kLockWrite)) {
        buffer->Release();
        return nullptr;
    }
    WriteVertex(*buffer, 0, 0.5f, 0.5f, x + w * 0.5f, y + h * 0.5f);
    for (u32 i = 0; i <= n; ++i) {
        const f32 angle = static_cast<f32>(i) * 6.2831855f / static_cast<f32>(n);
        const f32 c = std::cos(angle) * 0.5f + 0.5f;
        const f32 s = std::sin(angle) * 0.5f + 0.5f;
        WriteVertex(*buffer, i + 1, c, s, x + c * w, y + s * h);
    }
    buffer->Unlock();
    // The new disc becomes the head of its chain and points at the former head. `first` can still
    // be used because the map has not changed since Find.
    const DiscBuffer entry{n, x, y, w, h, buffer, first != nullptr ? *first : kNoEntry};
    // Read before Add, so it is the position the entry is about to take.
    const u32 index = internal.aDiscBuffers.GetCount();
    if (internal.aDiscBuffers.Add(entry) == kNoEntry) {
        buffer->Release();
        return nullptr;
    }
    if (first != nullptr) {
        *first = index;
    } else if (!internal.oDiscBuffers.Add(key, index)) {
        // The entry is the last in the array, so taking it out shifts no index held by the map or
        // by another iNext.
        internal.aDiscBuffers.RemoveAt(index);
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

void GFXDevice::DestroyQuadBuffers()
{
    for (u32 i = 0; i < internal.oQuadBuffers.GetCount(); ++i)
        ReleaseAndNull(internal.oQuadBuffers.GetValueAt(i));
    internal.oQuadBuffers.RemoveAll(true);
}

void GFXDevice::DestroyDiscBuffers()
{
    for (u32 i = 0; i < internal.aDiscBuffers.GetCount(); ++i)
        ReleaseAndNull(internal.aDiscBuffers[i].pBuffer);
    // The map holds indexes into the array, so the two are emptied together.
    internal.aDiscBuffers.RemoveAll(true, true);
    internal.oDiscBuffers.RemoveAll(true);
}

// Helper vertex buffers ------------------------------------------------------------------------

namespace {

// How one helper slot is created and grown. The table below is indexed by slot number, so its rows
// must keep the order of the slot constants.
struct SlotRule {
    u8 format, alternateFormat, usageHint;
    u32 growthStep; // 0: grow to exactly the request
};

constexpr SlotRule kSlotRules[GFXDevice::kHelperSlotCount] = {
    {20, 21, 1, 1024}, {8, 18, 0, 0}, {6, 16, 1, 0}, {6, 16, 1, 0}, {6, 16, 1, 0}, {6, 16, 1, 0}, {5, 19, 1, 256},
};

} // namespace

bool GFXDevice::ReserveHelperBuffer(u32 slot, u32 count)
{
    // A first request creates exactly count vertices, a larger one resizes the same object, and
    // one that already fits changes nothing.
    if (slot >= kHelperSlotCount)
        return false;
    HelperBuffer& helper = internal.aHelperBuffers[slot];
    const SlotRule& rule = kSlotRules[slot];
    u32 from = 0;
    if (helper.pBuffer == nullptr) {
        // The layout is settled at creation and kept through later growth. The skinning slot takes
        // the alternate one only without texture combine.
        bool alternate = caps.bAlternateVertexLayout != 0;
        if (slot == kHelperSkinning)
            alternate = alternate && !caps.bTextureCombine;
        const GFXBuffer::EngineOwned engineOwned;
        helper.pBuffer = GFXVertexBuffer::Create(alternate ? rule.alternateFormat : rule.format,
                                                 GFXVertexBuffer::kUsageDynamic, rule.usageHint, count);
        if (helper.pBuffer == nullptr)
            return false;
        helper.iFirst = helper.iEnd = 0;
    } else {
        const u32 held = helper.pBuffer->GetVertexCount();
        if (held >= count)
            return true;
        u32 size = count;
        if (rule.growthStep != 0) {
            // Rounds the missing vertices up to whole steps: 1000 held and 1500 asked for at a
            // step of 1024 take one step, giving 2024. The sum is made in 64 bits so that a size
            // beyond 32 bits is refused instead of wrapping.
            const u64 steps = (u64(count - held) + rule.growthStep - 1) / rule.growthStep;
            const u64 grown = held + steps * rule.growthStep;
            if (grown > 0xFFFFFFFFu)
                return false;
            size = static_cast<u32>(grown);
        }
        if (!helper.pBuffer->Resize(size))
            return false;
        // Growing reallocates the vertices in place: the object stays, its data moves. Streams
        // bound to it would still point at the freed bytes, so they are bound again here rather
        // than by each caller comparing buffer objects (which never differ).
        GFXVertexBuffer* grown = helper.pBuffer;
        if (inputs.pVertexBuffer == grown || inputs.pColorBuffer == grown || inputs.pTangentBuffer == grown)
            SetupVertexStreams();
        from = held;
    }
    if (count <= from)
        return true;
    GFXVertexBuffer& buffer = *helper.pBuffer;
    const bool quads = slot == kHelperParticles || slot == kHelperVegetation;
    // These three slots get storage only; this method writes nothing into their new vertices.
    if (slot == kHelperParticles2 || slot == kHelperTrails || slot == kHelperCurves)
        return true;
    const u32 perQuad = caps.bQuadPrimitives ? 4 : 6;
    u32 written = count - from;
    // Only whole quads are written: 20 new vertices at 6 per quad make 18.
    if (quads)
        written -= written % perQuad;
    if (written == 0)
        return true;
    if (!buffer.Lock(GFXVertexBuffer::kLockWrite, from, written))
        return false;
    // The first four entries are the corners of one quad, and all six are the same quad as two
    // triangles, so one table serves both values of perQuad. Corners are counted from `from`,
    // which must therefore be a multiple of perQuad for the quads to line up in the buffer.
    static const f32 kQuadCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
    for (u32 i = 0; i < written; ++i) {
        const u32 v = from + i;
        if (quads) {
            const f32* uv = kQuadCorners[i % perQuad];
            buffer.SetTexCoord(v, {uv[0], uv[1]});
            continue;
        }
        buffer.SetPosition(v, {0.0f, 0.0f, 0.0f});
        buffer.SetTexCoord(v, {0.0f, 0.0f});
        // The skinning slot's format varies, so each further attribute is tested before it is
        // written.
        if (slot == kHelperSkinning) {
            if (buffer.HasAttribute(GFXVertexBuffer::kNormal))
                buffer.SetNormal(v, {0.0f, 0.0f, 0.0f});
            if (buffer.HasAttribute(GFXVertexBuffer::kTexCoord1))
                buffer.SetTexCoord(v, {0.0f, 0.0f}, 1);
            if (buffer.HasAttribute(GFXVertexBuffer::kColor))
                buffer.SetColor(v, 0xFFFFFFFFu);
        }
    }
    buffer.Unlock();
    return true;
}

void GFXDevice::ReleaseHelperBuffer(u32 slot)
{
    if (slot >= kHelperSlotCount)
        return;
    ReleaseAndNull(internal.aHelperBuffers[slot].pBuffer);
    // Both marks refer to vertices of the buffer just released; a new one starts again at 0.
    internal.aHelperBuffers[slot].iFirst = internal.aHelperBuffers[slot].iEnd = 0;
}

} // namespace Corvane::EngineCore
