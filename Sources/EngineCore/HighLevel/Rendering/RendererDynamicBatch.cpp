// Renderer: the dynamic batch. Small consecutive subsets that share a material are copied,
// already in world space, into a set of dynamic buffers and drawn in one call with an identity
// model matrix.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kBatchIndexCapacity = 1024;
constexpr u32 kBatchVertexCapacity = 512;
// Growth jumps straight to this size, and the fullness test keeps the batch below it.
constexpr u32 kBatchGrowthSize = 32768;
constexpr u32 kBatchSmallCapacity = 16384;
// The batch indices are 16-bit: no batch vertex may be numbered past this.
constexpr u32 kSixteenBitVertices = 65536;

u32 GrownCapacity(u32 capacity) { return capacity <= kBatchSmallCapacity ? kBatchGrowthSize : capacity * 2; }

template <typename T> void ReleaseBuffer(T*& buffer)
{
    if (buffer != nullptr)
        buffer->Release();
    buffer = nullptr;
}

u32 ReadIndex(const u8* indices, u8 indexSize, u32 position)
{
    if (indexSize == 2) {
        u16 value;
        std::memcpy(&value, indices + 2u * position, 2);
        return value;
    }
    u32 value;
    std::memcpy(&value, indices + 4u * position, 4);
    return value;
}

// Everything that a batch append copies, fixed before the first byte is written.
struct AppendPlan {
    const Matrix44* matrix;
    bool translationOnly, renormalize, mirrored, expand, transformUV;
    Vector3 translation;
    Vector2 uvOffset, uvScale;
};

// One append's vertex copy: every attribute the batch formats hold (position, normal, first
// texture coordinates, colour when the batch is coloured) is present in the sources they take.
struct CopyJob {
    const u8* in;
    const u8* colors;
    u8* out;
    const u8* sourceIndices;
    u8 indexSize;
    u32 count;
    bool reverse, renormalize, transformUV;
    u32 inStride, outStride, colorStride;
    u8 inPosition, inNormal, inUV, inColor, outPosition, outNormal, outUV, outColor;
    f32 m[16];
    Vector3 translation;
    Vector2 uvOffset, uvScale;
};

f32 LoadF32(const u8* at)
{
    f32 value;
    std::memcpy(&value, at, 4);
    return value;
}

void StoreF32(u8* at, f32 value) { std::memcpy(at, &value, 4); }

// The world matrix as scalars, so that every vertex is transformed in registers. A point is
// p.x row 0 + p.y row 1 + p.z row 2 + row 3, each sum taken left to right.
struct Turn {
    f32 m0, m1, m2, m4, m5, m6, m8, m9, m10, m12, m13, m14;
    explicit Turn(const f32* m)
        : m0(m[0]), m1(m[1]), m2(m[2]), m4(m[4]), m5(m[5]), m6(m[6]), m8(m[8]), m9(m[9]), m10(m[10]), m12(m[12]),
          m13(m[13]), m14(m[14])
    {
    }
};

// One vertex's position, normal and first coordinates, read at `v` and written at `out`.
template <bool kTranslationOnly, bool kRenormalize, bool kTransformUV>
inline void CopyVertex(const u8* v, u8* out, const Turn& r, f32 tx, f32 ty, f32 tz, f32 su, f32 sv, f32 ou, f32 ov,
                       u8 inPosition, u8 inNormal, u8 inUV, u8 outPosition, u8 outNormal, u8 outUV)
{
    const f32 px = LoadF32(v + inPosition), py = LoadF32(v + inPosition + 4), pz = LoadF32(v + inPosition + 8);
    f32 nx = LoadF32(v + inNormal), ny = LoadF32(v + inNormal + 4), nz = LoadF32(v + inNormal + 8);
    if constexpr (kTranslationOnly) {
        StoreF32(out + outPosition, px + tx);
        StoreF32(out + outPosition + 4, py + ty);
        StoreF32(out + outPosition + 8, pz + tz);
    } else {
        StoreF32(out + outPosition, px * r.m0 + py * r.m4 + pz * r.m8 + r.m12);
        StoreF32(out + outPosition + 4, px * r.m1 + py * r.m5 + pz * r.m9 + r.m13);
        StoreF32(out + outPosition + 8, px * r.m2 + py * r.m6 + pz * r.m10 + r.m14);
        const f32 x = nx * r.m0 + ny * r.m4 + nz * r.m8;
        const f32 y = nx * r.m1 + ny * r.m5 + nz * r.m9;
        const f32 z = nx * r.m2 + ny * r.m6 + nz * r.m10;
        nx = x, ny = y, nz = z;
        if constexpr (kRenormalize) {
            const f32 length = std::sqrt(nx * nx + ny * ny + nz * nz);
            const f32 inverse = length > 0.0f ? 1.0f / length : 0.0f;
            nx *= inverse, ny *= inverse, nz *= inverse;
        }
    }
    StoreF32(out + outNormal, nx);
    StoreF32(out + outNormal + 4, ny);
    StoreF32(out + outNormal + 8, nz);
    if constexpr (kTransformUV) {
        StoreF32(out + outUV, LoadF32(v + inUV) * su + ou);
        StoreF32(out + outUV + 4, LoadF32(v + inUV + 4) * sv + ov);
    } else {
        std::memcpy(out + outUV, v + inUV, 8);
    }
}

// A format 1 vertex (position, normal, coordinates: eight floats) in two four-wide registers.
// Each lane is summed in the same order as CopyVertex, so the results are the same bits.
template <bool kTranslationOnly, bool kRenormalize, bool kTransformUV>
inline void CopyPlainVertex(const u8* v, u8* out, const __m128 rows[4], __m128 translation, __m128 uvScale,
                            __m128 uvOffset)
{
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(v));      // px py pz nx
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(v + 16)); // ny nz u v
    __m128 first, second;
    if constexpr (kTranslationOnly) {
        // The normal is copied as it is (a sum with zero would turn -0 into +0).
        const __m128 moved = _mm_add_ps(a, translation);
        const __m128 high = _mm_shuffle_ps(moved, a, _MM_SHUFFLE(3, 3, 2, 2));
        first = _mm_shuffle_ps(moved, high, _MM_SHUFFLE(2, 0, 1, 0));
        second = b;
    } else {
        __m128 position = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 0)), rows[0]);
        position = _mm_add_ps(position, _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1)), rows[1]));
        position = _mm_add_ps(position, _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 2, 2)), rows[2]));
        position = _mm_add_ps(position, rows[3]);
        __m128 normal = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)), rows[0]);
        normal = _mm_add_ps(normal, _mm_mul_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 0, 0, 0)), rows[1]));
        normal = _mm_add_ps(normal, _mm_mul_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 1, 1)), rows[2]));
        if constexpr (kRenormalize) {
            alignas(16) f32 n[4];
            _mm_store_ps(n, normal);
            const f32 length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            normal = _mm_mul_ps(normal, _mm_set1_ps(length > 0.0f ? 1.0f / length : 0.0f));
        }
        const __m128 high = _mm_shuffle_ps(position, normal, _MM_SHUFFLE(0, 0, 2, 2));
        first = _mm_shuffle_ps(position, high, _MM_SHUFFLE(2, 0, 1, 0));  // x y z nx
        second = _mm_shuffle_ps(normal, b, _MM_SHUFFLE(3, 2, 2, 1));      // ny nz u v
    }
    if constexpr (kTransformUV) {
        const __m128 uv = _mm_add_ps(_mm_mul_ps(b, uvScale), uvOffset);
        second = _mm_shuffle_ps(second, uv, _MM_SHUFFLE(3, 2, 1, 0));
    }
    _mm_storeu_ps(reinterpret_cast<float*>(out), first);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 16), second);
}

// kPlain: both sides in format 1 (position, normal, coordinates at 0, 12 and 24 of 32 bytes), so
// that the offsets are constants of the loop.
template <bool kTranslationOnly, bool kRenormalize, bool kTransformUV, bool kColored, bool kPlain, bool kSequential>
void CopyRange(const CopyJob& job)
{
    const u8* __restrict in = job.in;
    const u8* __restrict colors = job.colors;
    u8* __restrict out = job.out;
    const u8* __restrict sourceIndices = job.sourceIndices;
    const u8 indexSize = job.indexSize;
    const u32 n = job.count, colorStride = job.colorStride;
    const u32 inStride = kPlain ? 32 : job.inStride, outStride = kPlain ? 32 : job.outStride;
    const u8 inPosition = kPlain ? 0 : job.inPosition, inNormal = kPlain ? 12 : job.inNormal;
    const u8 inUV = kPlain ? 24 : job.inUV, inColor = job.inColor;
    const u8 outPosition = kPlain ? 0 : job.outPosition, outNormal = kPlain ? 12 : job.outNormal;
    const u8 outUV = kPlain ? 24 : job.outUV, outColor = job.outColor;
    const Turn r(job.m);
    const f32 tx = job.translation.x, ty = job.translation.y, tz = job.translation.z;
    const f32 su = job.uvScale.x, sv = job.uvScale.y, ou = job.uvOffset.x, ov = job.uvOffset.y;
    const bool reverse = job.reverse;
    __m128 rows[4];
    for (u32 i = 0; i < 4; ++i)
        rows[i] = _mm_loadu_ps(job.m + 4 * i);
    const __m128 translation = _mm_set_ps(0.0f, tz, ty, tx);
    const __m128 uvScale = _mm_set_ps(sv, su, 1.0f, 1.0f), uvOffset = _mm_set_ps(ov, ou, 0.0f, 0.0f);
    for (u32 k = 0; k < n; ++k, out += outStride) {
        u32 vertex = k;
        if constexpr (!kSequential) {
            const u32 slot = reverse ? n - 1 - k : k;
            vertex = sourceIndices != nullptr ? ReadIndex(sourceIndices, indexSize, slot) : slot;
        }
        if constexpr (kPlain && !kColored) {
            CopyPlainVertex<kTranslationOnly, kRenormalize, kTransformUV>(in + u64(vertex) * 32u, out, rows,
                                                                          translation, uvScale, uvOffset);
            continue;
        }
        CopyVertex<kTranslationOnly, kRenormalize, kTransformUV>(in + u64(vertex) * inStride, out, r, tx, ty, tz, su,
                                                                 sv, ou, ov, inPosition, inNormal, inUV, outPosition,
                                                                 outNormal, outUV);
        if constexpr (kColored) {
            u32 color = 0xFFFFFFFFu;
            if (inColor != GFXVertexBuffer::kAbsent)
                std::memcpy(&color, colors + u64(vertex) * colorStride + inColor, 4);
            std::memcpy(out + outColor, &color, 4);
        }
    }
}

// Vertices taken in their own order (the common case) run without the index and order tests.
template <bool kTranslationOnly, bool kRenormalize, bool kTransformUV, bool kColored, bool kPlain>
void CopyInOrder(const CopyJob& job)
{
    if (!job.reverse && job.sourceIndices == nullptr)
        CopyRange<kTranslationOnly, kRenormalize, kTransformUV, kColored, kPlain, true>(job);
    else
        CopyRange<kTranslationOnly, kRenormalize, kTransformUV, kColored, kPlain, false>(job);
}

// The per-record choices (renormalising, coordinate window) fixed outside the vertex loop; a
// translation alone never renormalises.
template <bool kTranslationOnly, bool kColored, bool kPlain> void CopyVertices(const CopyJob& job)
{
    if constexpr (kTranslationOnly) {
        job.transformUV ? CopyInOrder<true, false, true, kColored, kPlain>(job)
                        : CopyInOrder<true, false, false, kColored, kPlain>(job);
    } else if (job.renormalize) {
        job.transformUV ? CopyInOrder<false, true, true, kColored, kPlain>(job)
                        : CopyInOrder<false, true, false, kColored, kPlain>(job);
    } else {
        job.transformUV ? CopyInOrder<false, false, true, kColored, kPlain>(job)
                        : CopyInOrder<false, false, false, kColored, kPlain>(job);
    }
}

} // namespace

bool Renderer::CreateDynamicBuffers()
{
    const GFXBuffer::EngineOwned engineOwned;
    if (batchIndexBuffer == nullptr) {
        batchIndexBuffer = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, kBatchIndexCapacity);
        if (batchIndexBuffer != nullptr)
            batchIndexBuffer->SetDrawIndexCount(0);
    }
    // Only one pair exists: the device's layout decides which.
    const bool reversed = device != nullptr && device->GetCapabilities().bAlternateVertexLayout != 0;
    auto create = [](GFXVertexBuffer*& buffer, u8 format) {
        if (buffer == nullptr)
            buffer = GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageDynamic, 0, kBatchVertexCapacity);
    };
    if (reversed) {
        create(batchReversedVertexBuffer, 17);
        create(batchReversedColoredVertexBuffer, 18);
    } else {
        create(batchVertexBuffer, 1);
        create(batchColoredVertexBuffer, 15);
    }
    batchVertexFill = 0;
    batchIndexFill = 0;
    return true;
}

void Renderer::DestroyDynamicBuffers()
{
    currentBatchVertexBuffer = nullptr;
    currentBatchIndexBuffer = nullptr;
    batchVertexFill = 0;
    batchIndexFill = 0;
    batchOpen = 0;
    ReleaseBuffer(batchIndexBuffer);
    ReleaseBuffer(batchVertexBuffer);
    ReleaseBuffer(batchColoredVertexBuffer);
    ReleaseBuffer(batchReversedVertexBuffer);
    ReleaseBuffer(batchReversedColoredVertexBuffer);
}

void Renderer::ResetDynamicBatch()
{
    if (currentBatchIndexBuffer != nullptr)
        currentBatchIndexBuffer->SetDrawIndexCount(0);
    currentBatchVertexBuffer = nullptr;
    currentBatchIndexBuffer = nullptr;
    batchVertexFill = 0;
    batchIndexFill = 0;
}

bool Renderer::AppendToDynamicBatch(GFXVertexBuffer* source, GFXIndexBuffer* sourceIndices, GFXVertexBuffer* colors,
                                    const Vector2& uvOffset, const Vector2& uvScale)
{
    batchRecordTaken = false;
    // Only these layouts hold every attribute the batch copies.
    const u8 format = source != nullptr ? source->GetFormat() : 0;
    if (device == nullptr || (format != 1 && format != 15 && format != 17 && format != 18))
        return false;

    AppendPlan plan{};
    plan.matrix = &device->GetInputs().mWorld;
    const f32* m = plan.matrix->m;
    plan.translationOnly = m[0] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[5] == 1.0f &&
                           m[6] == 0.0f && m[8] == 0.0f && m[9] == 0.0f && m[10] == 1.0f;
    if (plan.translationOnly) {
        const f32 w = std::fabs(m[15]) < 1e-6f ? 0.0f : 1.0f / m[15];
        plan.translation = {m[12] * w, m[13] * w, m[14] * w};
    } else {
        const f32 d = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                      m[2] * (m[4] * m[9] - m[5] * m[8]);
        plan.renormalize = std::fabs(d - 1.0f) >= 1e-6f;
        plan.mirrored = d < 0.0f;
    }

    // The first record opens the batch and fixes its vertex buffer and whether it is indexed.
    const bool opening = currentBatchVertexBuffer == nullptr;
    if (opening) {
        GFXVertexBuffer* chosen = nullptr;
        switch (source->GetFormat()) {
        case 1: chosen = colors != nullptr ? batchColoredVertexBuffer : batchVertexBuffer; break;
        case 15: chosen = batchColoredVertexBuffer; break;
        case 17: chosen = colors != nullptr ? batchReversedColoredVertexBuffer : batchReversedVertexBuffer; break;
        case 18: chosen = batchReversedColoredVertexBuffer; break;
        default: break;
        }
        if (chosen == nullptr)
            return false;
        currentBatchVertexBuffer = chosen;
        currentBatchIndexBuffer = sourceIndices != nullptr ? batchIndexBuffer : nullptr;
        batchVertexFill = 0;
        batchIndexFill = 0;
    }
    GFXVertexBuffer* vertices = currentBatchVertexBuffer;
    GFXIndexBuffer* indices = currentBatchIndexBuffer;
    // Nothing of this record stays in the batch unless it is taken whole.
    const u32 V = batchVertexFill, I = batchIndexFill;
    auto refuse = [&]() {
        batchVertexFill = V;
        batchIndexFill = I;
        if (indices != nullptr)
            indices->SetDrawIndexCount(I);
        if (opening) {
            currentBatchVertexBuffer = nullptr;
            currentBatchIndexBuffer = nullptr;
        }
        return false;
    };

    plan.expand = sourceIndices != nullptr && indices == nullptr;
    plan.transformUV = std::fabs(uvOffset.x) >= 1e-6f || std::fabs(uvOffset.y) >= 1e-6f ||
                       std::fabs(uvScale.x - 1.0f) >= 1e-6f || std::fabs(uvScale.y - 1.0f) >= 1e-6f;
    plan.uvOffset = uvOffset;
    plan.uvScale = uvScale;

    const u32 sourceVertices = source->GetVertexCount();
    const u32 sourceIndexCount = sourceIndices != nullptr ? sourceIndices->GetDrawIndexCount() : 0;
    const u32 n = plan.expand ? sourceIndexCount : sourceVertices;
    const u32 m2 = sourceIndices != nullptr ? sourceIndexCount : sourceVertices;
    const u32 mIndices = indices != nullptr ? m2 : 0;
    // 16-bit batch indices cannot name vertices past 65535.
    if (indices != nullptr && u64(V) + n > kSixteenBitVertices)
        return refuse();

    // Growth (the buffers only grow).
    if (indices != nullptr && indices->GetIndexCount() < I + mIndices) {
        u32 capacity = indices->GetIndexCount();
        while (capacity < I + mIndices)
            capacity = GrownCapacity(capacity);
        if (!indices->Resize(capacity))
            return refuse();
        indices->SetDrawIndexCount(I);
    }
    if (vertices->GetVertexCount() < V + n) {
        u32 capacity = vertices->GetVertexCount();
        while (capacity < V + n)
            capacity = GrownCapacity(capacity);
        if (!vertices->Resize(capacity))
            return refuse();
    }

    if (n != 0) {
        // The source indices are read in both steps: lock them once, and check that every one
        // names a vertex of the source before anything is written.
        const u8* sourceIndexData = nullptr;
        const u8 sourceIndexSize = sourceIndices != nullptr ? sourceIndices->GetIndexSize() : 0;
        if (sourceIndices != nullptr) {
            if (!sourceIndices->Lock(GFXIndexBuffer::kLockRead))
                return refuse();
            sourceIndexData = sourceIndices->GetLockedData();
            for (u32 k = 0; k < sourceIndexCount; ++k)
                if (ReadIndex(sourceIndexData, sourceIndexSize, k) >= sourceVertices) {
                    sourceIndices->Unlock();
                    return refuse();
                }
        }

        // Indices.
        if (indices != nullptr && mIndices != 0) {
            if (!indices->Lock(GFXIndexBuffer::kLockWrite, I, mIndices)) {
                if (sourceIndices != nullptr)
                    sourceIndices->Unlock();
                return refuse();
            }
            u16* out = reinterpret_cast<u16*>(indices->GetLockedData());
            for (u32 k = 0; k < mIndices; ++k) {
                const u32 value = V + (sourceIndices != nullptr ? ReadIndex(sourceIndexData, sourceIndexSize, k) : k);
                const u16 v16 = static_cast<u16>(value);
                std::memcpy(out + (plan.mirrored ? mIndices - 1 - k : k), &v16, 2);
            }
            indices->Unlock();
            const u32 end = I + mIndices;
            batchIndexFill = end < indices->GetIndexCount() ? end : indices->GetIndexCount();
            indices->SetDrawIndexCount(batchIndexFill);
        }

        // Vertices: every lock is taken before the first vertex is written, so a lock that fails
        // undoes the indices above and leaves the batch as it was.
        GFXVertexBuffer* colorSource = colors != nullptr ? colors : source;
        const bool ownColors = colorSource == source;
        bool locked = source->Lock(GFXVertexBuffer::kLockRead);
        const bool sourceLocked = locked;
        bool colorsLocked = false;
        if (locked && !ownColors) {
            // A colour buffer shorter than the source cannot colour every vertex.
            locked = colorSource->GetVertexCount() >= sourceVertices && colorSource->Lock(GFXVertexBuffer::kLockRead);
            colorsLocked = locked;
        }
        if (locked)
            locked = vertices->Lock(GFXVertexBuffer::kLockWrite, V, n);
        if (!locked) {
            if (colorsLocked)
                colorSource->Unlock();
            if (sourceLocked)
                source->Unlock();
            if (sourceIndices != nullptr)
                sourceIndices->Unlock();
            return refuse();
        }

        CopyJob job;
        job.in = source->GetLockedData();
        job.colors = ownColors ? job.in : colorSource->GetLockedData();
        job.out = vertices->GetLockedData();
        job.sourceIndices = plan.expand ? sourceIndexData : nullptr;
        job.indexSize = sourceIndexSize;
        job.count = n;
        // Unindexed mirrored geometry flips its winding by being appended last to first; a
        // de-indexed copy reads the indices last to first.
        job.reverse = plan.mirrored && indices == nullptr;
        job.inStride = source->GetStride();
        job.outStride = vertices->GetStride();
        job.colorStride = colorSource->GetStride();
        job.inPosition = source->GetAttributeOffset(GFXVertexBuffer::kPosition);
        job.inNormal = source->GetAttributeOffset(GFXVertexBuffer::kNormal);
        job.inUV = source->GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
        job.inColor = colorSource->GetAttributeOffset(GFXVertexBuffer::kColor);
        job.outPosition = vertices->GetAttributeOffset(GFXVertexBuffer::kPosition);
        job.outNormal = vertices->GetAttributeOffset(GFXVertexBuffer::kNormal);
        job.outUV = vertices->GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
        job.outColor = vertices->GetAttributeOffset(GFXVertexBuffer::kColor);
        std::memcpy(job.m, plan.matrix->m, sizeof job.m);
        job.translation = plan.translation;
        job.renormalize = plan.renormalize;
        job.transformUV = plan.transformUV;
        job.uvOffset = plan.uvOffset;
        job.uvScale = plan.uvScale;
        const bool colored = job.outColor != GFXVertexBuffer::kAbsent;
        const bool plain = source->GetFormat() == 1 && vertices->GetFormat() == 1;
        if (plain)
            plan.translationOnly ? CopyVertices<true, false, true>(job) : CopyVertices<false, false, true>(job);
        else if (plan.translationOnly)
            colored ? CopyVertices<true, true, false>(job) : CopyVertices<true, false, false>(job);
        else
            colored ? CopyVertices<false, true, false>(job) : CopyVertices<false, false, false>(job);
        vertices->Unlock();
        if (!ownColors)
            colorSource->Unlock();
        source->Unlock();
        if (sourceIndices != nullptr)
            sourceIndices->Unlock();
    }
    const u32 end = V + n;
    batchVertexFill = end < vertices->GetVertexCount() ? end : vertices->GetVertexCount();
    batchRecordTaken = true;
    return batchVertexFill + 8 * batchVertexLimit < kBatchGrowthSize &&
           batchIndexFill + 8 * batchIndexReserve < kBatchGrowthSize;
}

} // namespace Corvane::EngineCore
