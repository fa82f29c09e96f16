// The dynamic batch: what an append copies, and that a refused append leaves the batch as it was.
#include "MeshPassFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Corvane::EngineCore;
using namespace MeshPassFixture;

class DynamicBatch : public MeshScene {
protected:
    GFXVertexBuffer* Buffer(u8 format, u32 count)
    {
        GFXVertexBuffer* buffer = GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, count);
        if (buffer != nullptr)
            buffers.push_back(buffer);
        return buffer;
    }
    // n vertices on a line, texture coordinates (k, 2k), colour k in every byte.
    GFXVertexBuffer* Strip(u8 format, u32 n)
    {
        GFXVertexBuffer* buffer = Buffer(format, n);
        EXPECT_TRUE(buffer->Lock(GFXVertexBuffer::kLockWrite));
        for (u32 k = 0; k < n; ++k) {
            buffer->SetPosition(k, {f32(k), 0.0f, 0.0f});
            buffer->SetNormal(k, {0.0f, 0.0f, 1.0f});
            buffer->SetTexCoord(k, {f32(k), f32(2 * k)});
            if (buffer->HasAttribute(GFXVertexBuffer::kColor))
                buffer->SetColor(k, 0x01010101u * k);
        }
        buffer->Unlock();
        return buffer;
    }
    GFXVertexBuffer* Colors(u32 n, u32 value)
    {
        GFXVertexBuffer* buffer = Buffer(3, n);
        EXPECT_TRUE(buffer->Lock(GFXVertexBuffer::kLockWrite));
        for (u32 k = 0; k < n; ++k)
            buffer->SetColor(k, value);
        buffer->Unlock();
        return buffer;
    }
    GFXIndexBuffer* Indices(std::initializer_list<u32> values)
    {
        GFXIndexBuffer* buffer = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, u32(values.size()));
        indexBuffers.push_back(buffer);
        EXPECT_TRUE(buffer->Lock(GFXIndexBuffer::kLockWrite));
        u32 i = 0;
        for (u32 v : values)
            buffer->SetIndex(i++, v);
        buffer->Unlock();
        return buffer;
    }
    bool Append(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors = nullptr,
                Vector2 offset = {0.0f, 0.0f}, Vector2 scale = {1.0f, 1.0f})
    {
        return renderer->AppendToDynamicBatch(vertices, indices, colors, offset, scale);
    }
    std::vector<u32> BatchIndices()
    {
        std::vector<u32> values;
        GFXIndexBuffer* indices = renderer->GetDynamicBatchIndexBuffer();
        for (u32 i = 0; indices != nullptr && i < renderer->GetDynamicBatchIndexCount(); ++i)
            values.push_back(indices->GetIndex(i));
        return values;
    }
    void TearDown() override
    {
        renderer->ResetDynamicBatch();
        for (GFXVertexBuffer* b : buffers)
            b->Release();
        for (GFXIndexBuffer* b : indexBuffers)
            b->Release();
        MeshScene::TearDown();
    }

    std::vector<GFXVertexBuffer*> buffers;
    std::vector<GFXIndexBuffer*> indexBuffers;
};

// A colour buffer shorter than its subset fails after the indices were written: the append is
// undone, and the next record lands where the refused one would have been.
TEST_F(DynamicBatch, AppendFailingHalfWayLeavesTheBatchAsItWas)
{
    device->SetWorldMatrix(Matrix44(), nullptr);
    GFXVertexBuffer* quad = Strip(1, 4);
    GFXIndexBuffer* twoTriangles = Indices({0, 1, 2, 0, 2, 3});
    EXPECT_TRUE(Append(quad, twoTriangles, Colors(4, 0xFFFFFFFFu)));
    EXPECT_FALSE(Append(quad, twoTriangles, Colors(1, 0xFFFFFFFFu)));
    EXPECT_EQ(renderer->GetDynamicBatchVertexCount(), 4u);
    EXPECT_EQ(renderer->GetDynamicBatchIndexCount(), 6u);
    EXPECT_TRUE(Append(quad, twoTriangles, Colors(4, 0xFFFFFFFFu)));
    EXPECT_EQ(BatchIndices(), (std::vector<u32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    // A refused first record does not open the batch: the next, unindexed one opens its own kind.
    renderer->ResetDynamicBatch();
    EXPECT_FALSE(Append(quad, twoTriangles, Colors(2, 0xFFFFFFFFu)));
    EXPECT_EQ(renderer->GetDynamicBatchVertexBuffer(), nullptr);
    EXPECT_TRUE(Append(Strip(1, 3), nullptr));
    EXPECT_EQ(renderer->GetDynamicBatchIndexBuffer(), nullptr);
    EXPECT_EQ(renderer->GetDynamicBatchVertexCount(), 3u);

    // Indices naming a vertex past the source are refused before anything is written.
    renderer->ResetDynamicBatch();
    EXPECT_FALSE(Append(quad, Indices({0, 1, 4})));
    EXPECT_EQ(renderer->GetDynamicBatchVertexBuffer(), nullptr);
}

// Texture coordinates are copied unless the window differs from the identity by 1e-6; a format
// 15 subset without per-instance colours keeps its own; given colours replace them.
TEST_F(DynamicBatch, CopiesCoordinatesAndColours)
{
    device->SetWorldMatrix(Matrix44(), nullptr);
    struct Case {
        const char* name;
        u8 format;
        bool colors;
        Vector2 offset, scale;
        Vector2 expectedUV;  // of source vertex 1, (1, 2)
        u32 expectedColor;   // of source vertex 1
    };
    const Case cases[] = {
        {"identity window", 1, false, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 2.0f}, 0},
        {"offset 1e-6", 1, false, {1e-6f, 0.0f}, {1.0f, 1.0f}, {1.0f + 1e-6f, 2.0f}, 0},
        {"scaled", 1, false, {0.5f, 0.0f}, {2.0f, 3.0f}, {2.5f, 6.0f}, 0},
        {"own colours", 15, false, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 2.0f}, 0x01010101u},
        {"instance colours", 15, true, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 2.0f}, 0xA0B0C0D0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->ResetDynamicBatch();
        ASSERT_TRUE(Append(Strip(c.format, 3), nullptr, c.colors ? Colors(3, 0xA0B0C0D0u) : nullptr, c.offset, c.scale));
        GFXVertexBuffer* batch = renderer->GetDynamicBatchVertexBuffer();
        ASSERT_NE(batch, nullptr);
        const Vector2 uv = batch->GetTexCoord(1);
        EXPECT_EQ(uv.x, c.expectedUV.x);
        EXPECT_EQ(uv.y, c.expectedUV.y);
        if (c.format == 15) {
            EXPECT_EQ(batch->GetColor(1), c.expectedColor);
        }
    }
}

// The fullness test keeps room for eight more records: a batch reaching 32512 vertices reports
// full at once, and the batch grew past its first capacity on the way.
TEST_F(DynamicBatch, ReportsFullAt32512Vertices)
{
    Matrix44 turned;
    turned.m[0] = 0.0f;
    turned.m[1] = 1.0f;
    turned.m[4] = -1.0f;
    turned.m[5] = 0.0f;
    device->SetWorldMatrix(turned, nullptr);
    GFXVertexBuffer* subset = Strip(1, 24);
    u32 appended = 0;
    while (Append(subset, nullptr))
        ++appended;
    ++appended;
    EXPECT_EQ(appended * 24, renderer->GetDynamicBatchVertexCount());
    EXPECT_GE(renderer->GetDynamicBatchVertexCount(), 32512u);
    EXPECT_LT(renderer->GetDynamicBatchVertexCount() - 24, 32512u);
    // Turned a quarter around z: x becomes y.
    const Vector3 p = renderer->GetDynamicBatchVertexBuffer()->GetPosition(24 * 7 + 5);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
}

} // namespace
