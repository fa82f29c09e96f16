// Renderer: the dynamic batch. Small consecutive subsets that share a material are copied,
// already in world space, into a set of dynamic buffers and drawn in one call with an identity
// model matrix.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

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

// kPlain: both sides in format 1 (position, normal, coordinates at 0, 12 and 24 of 32 bytes), so
// that the offsets are constants of the loop.
template <bool kTranslationOnly, bool kColored, bool kPlain, bool kSequential> void CopyRange(const CopyJob& job)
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
    // The matrix rows as four-wide vectors: a point is p.x row 0 + p.y row 1 + p.z row 2 + row 3.
    typedef f32 Row __attribute__((vector_size(16)));
    Row r0, r1, r2, r3;
    std::memcpy(&r0, job.m, 16);
    std::memcpy(&r1, job.m + 4, 16);
    std::memcpy(&r2, job.m + 8, 16);
    std::memcpy(&r3, job.m + 12, 16);
    const Row t = {job.translation.x, job.translation.y, job.translation.z, 0.0f};
    const bool renormalize = job.renormalize, transformUV = job.transformUV, reverse = job.reverse;
    const f32 su = job.uvScale.x, sv = job.uvScale.y, ou = job.uvOffset.x, ov = job.uvOffset.y;
    for (u32 k = 0; k < n; ++k, out += outStride) {
        u32 vertex = k;
        if constexpr (!kSequential) {
            const u32 slot = reverse ? n - 1 - k : k;
            vertex = sourceIndices != nullptr ? ReadIndex(sourceIndices, indexSize, slot) : slot;
        }
        const u8* v = in + u64(vertex) * inStride;
        Row p = {0.0f, 0.0f, 0.0f, 0.0f}, q = {0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(&p, v + inPosition, 12);
        std::memcpy(&q, v + inNormal, 12);
        Row position, normal;
        if constexpr (kTranslationOnly) {
            position = p + t;
            normal = q;
        } else {
            position = p[0] * r0 + p[1] * r1 + p[2] * r2 + r3;
            normal = q[0] * r0 + q[1] * r1 + q[2] * r2;
            if (renormalize) {
                const f32 length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                normal *= length > 0.0f ? 1.0f / length : 0.0f;
            }
        }
        std::memcpy(out + outPosition, &position, 12);
        std::memcpy(out + outNormal, &normal, 12);
        if (transformUV) {
            f32 uv[2];
            std::memcpy(uv, v + inUV, 8);
            uv[0] = uv[0] * su + ou;
            uv[1] = uv[1] * sv + ov;
            std::memcpy(out + outUV, uv, 8);
        } else {
            std::memcpy(out + outUV, v + inUV, 8);
        }
        if constexpr (kColored) {
            u32 color = 0xFFFFFFFFu;
            if (inColor != GFXVertexBuffer::kAbsent)
                std::memcpy(&color, colors + u64(vertex) * colorStride + inColor, 4);
            std::memcpy(out + outColor, &color, 4);
        }
    }
}

// Vertices taken in their own order (the common case) run without the index and order tests.
template <bool kTranslationOnly, bool kColored, bool kPlain> void CopyVertices(const CopyJob& job)
{
    if (!job.reverse && job.sourceIndices == nullptr)
        CopyRange<kTranslationOnly, kColored, kPlain, true>(job);
    else
        CopyRange<kTranslationOnly, kColored, kPlain, false>(job);
}

} // namespace

bool Renderer::CreateDynamicBuffers()
{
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
