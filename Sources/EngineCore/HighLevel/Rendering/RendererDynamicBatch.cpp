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

enum BatchSlot : u32 { kPlain, kColored, kPlainReversed, kColoredReversed };

u32 GrownCapacity(u32 capacity) { return capacity <= kBatchSmallCapacity ? kBatchGrowthSize : capacity * 2; }

template <typename T> void ReleaseBuffer(T*& buffer)
{
    if (buffer != nullptr)
        buffer->Release();
    buffer = nullptr;
}

// Reads the attribute of a source vertex, or leaves the default when the source lacks it.
void ReadAttribute(const u8* vertex, u8 offset, void* out, u32 bytes)
{
    if (offset != GFXVertexBuffer::kAbsent)
        std::memcpy(out, vertex + offset, bytes);
}

void WriteAttribute(u8* vertex, u8 offset, const void* in, u32 bytes)
{
    if (offset != GFXVertexBuffer::kAbsent)
        std::memcpy(vertex + offset, in, bytes);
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

} // namespace

bool Renderer::CreateDynamicBuffers()
{
    if (batchIndexBuffer == nullptr) {
        batchIndexBuffer = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, kBatchIndexCapacity);
        if (batchIndexBuffer != nullptr)
            batchIndexBuffer->SetDrawIndexCount(0);
    }
    const bool reversed = device != nullptr && device->GetCapabilities().bAlternateVertexLayout != 0;
    static const u8 kFormats[4] = {1, 15, 17, 18};
    for (u32 slot = reversed ? kPlainReversed : kPlain; slot < (reversed ? 4u : 2u); ++slot)
        if (batchVertexBuffers[slot] == nullptr)
            batchVertexBuffers[slot] =
                GFXVertexBuffer::Create(kFormats[slot], GFXVertexBuffer::kUsageDynamic, 0, kBatchVertexCapacity);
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
    for (GFXVertexBuffer*& buffer : batchVertexBuffers)
        ReleaseBuffer(buffer);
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
    if (source == nullptr || device == nullptr)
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
        case 1: chosen = batchVertexBuffers[colors != nullptr ? kColored : kPlain]; break;
        case 15: chosen = batchVertexBuffers[kColored]; break;
        case 17: chosen = batchVertexBuffers[colors != nullptr ? kColoredReversed : kPlainReversed]; break;
        case 18: chosen = batchVertexBuffers[kColoredReversed]; break;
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

        const u8* in = source->GetLockedData();
        const u8* colorData = ownColors ? in : colorSource->GetLockedData();
        u8* out = vertices->GetLockedData();
        const u32 inStride = source->GetStride(), outStride = vertices->GetStride();
        const u32 colorStride = colorSource->GetStride();
        const u8 inPosition = source->GetAttributeOffset(GFXVertexBuffer::kPosition);
        const u8 inNormal = source->GetAttributeOffset(GFXVertexBuffer::kNormal);
        const u8 inUV = source->GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
        const u8 inColor = colorSource->GetAttributeOffset(GFXVertexBuffer::kColor);
        const u8 outPosition = vertices->GetAttributeOffset(GFXVertexBuffer::kPosition);
        const u8 outNormal = vertices->GetAttributeOffset(GFXVertexBuffer::kNormal);
        const u8 outUV = vertices->GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
        const u8 outColor = vertices->GetAttributeOffset(GFXVertexBuffer::kColor);
        // Unindexed mirrored geometry flips its winding by being appended last to first; a
        // de-indexed copy reads the indices last to first.
        const bool reverse = plan.mirrored && indices == nullptr;
        for (u32 k = 0; k < n; ++k) {
            const u32 slot = reverse ? n - 1 - k : k;
            const u32 vertex = plan.expand ? ReadIndex(sourceIndexData, sourceIndexSize, slot) : slot;
            const u8* v = in + u64(vertex) * inStride;
            u8* w = out + u64(k) * outStride;
            Vector3 position{0.0f, 0.0f, 0.0f}, normal{0.0f, 0.0f, 0.0f};
            Vector2 uv{0.0f, 0.0f};
            ReadAttribute(v, inPosition, &position.x, 12);
            ReadAttribute(v, inNormal, &normal.x, 12);
            ReadAttribute(v, inUV, &uv.x, 8);
            if (plan.translationOnly) {
                position = {position.x + plan.translation.x, position.y + plan.translation.y,
                            position.z + plan.translation.z};
            } else {
                position = plan.matrix->TransformPoint(position);
                normal = plan.matrix->TransformVector(normal);
                if (plan.renormalize) {
                    const f32 length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
                    const f32 k1 = length > 0.0f ? 1.0f / length : 0.0f;
                    normal = {normal.x * k1, normal.y * k1, normal.z * k1};
                }
            }
            if (plan.transformUV)
                uv = {uv.x * plan.uvScale.x + plan.uvOffset.x, uv.y * plan.uvScale.y + plan.uvOffset.y};
            WriteAttribute(w, outPosition, &position.x, 12);
            WriteAttribute(w, outNormal, &normal.x, 12);
            WriteAttribute(w, outUV, &uv.x, 8);
            if (outColor != GFXVertexBuffer::kAbsent) {
                u32 color = 0xFFFFFFFFu;
                ReadAttribute(colorData + u64(vertex) * colorStride, inColor, &color, 4);
                WriteAttribute(w, outColor, &color, 4);
            }
        }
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
