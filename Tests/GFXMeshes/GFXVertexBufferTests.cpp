/*
 * Checks GFXVertexBuffer from its memory layout up to its saved form. A table of expected strides
 * and offsets drives the tests that visit every listed format, while the others pick the format
 * whose attributes they need. Record tests either save a filled buffer, load the bytes into a
 * freshly allocated one and save again, or build the bytes by hand to reach older versions and
 * malformed input. The rest pins down lock ranges, resizing, joint weight reduction, fixed-point
 * conversion and vertex comparison. Holders own the buffers, so the tests contain no explicit
 * release.
 */
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "GFXMeshTestSupport.h"

using namespace Corvane::EngineCore;
using namespace GFXMeshTestSupport;

namespace {

using VB = GFXVertexBuffer;

using BufferHolder = Holder<VB>;

// Offsets are in bytes and indexed by VB::Attribute, with A for an attribute the format lacks.
// Format 5, for example, has a 12-byte position at 0 and a 4-byte colour at 12, which makes its
// stride 16.
struct LayoutCase {
    u8 format;
    u8 stride;
    u8 offsets[VB::kAttributeCount];
};

constexpr u8 A = VB::kAbsent;
// Position is not first in every format: 16, 17, 18, 19 and 21 put other attributes ahead of it.
// Format 22 holds nothing and has stride 0, so loops over its bytes do not run.
const LayoutCase kLayouts[] = {
    {1, 32, {0, 12, 24, A, A, A, A, A, A}},   {2, 40, {0, 12, 24, A, A, A, 32, 36, A}},
    {3, 4, {A, A, A, A, A, 0, A, A, A}},       {4, 16, {A, A, A, A, A, A, A, A, 0}},
    {5, 16, {0, A, A, A, A, 12, A, A, A}},     {6, 24, {0, A, 16, A, A, 12, A, A, A}},
    {7, 8, {A, A, 0, A, A, A, A, A, A}},       {8, 44, {0, 12, 28, 36, A, 24, A, A, A}},
    {9, 40, {0, 12, 24, 32, A, A, A, A, A}},   {10, 48, {0, 12, 24, 32, A, A, 40, 44, A}},
    {11, 52, {0, 12, 28, 36, 44, 24, A, A, A}}, {12, 44, {0, 12, 28, A, A, 24, 36, 40, A}},
    {13, 52, {0, 12, 28, 36, A, 24, 44, 48, A}}, {14, 60, {0, 12, 28, 36, 44, 24, 52, 56, A}},
    {15, 36, {0, 12, 28, A, A, 24, A, A, A}},  {16, 24, {12, A, 0, A, A, 8, A, A, A}},
    {17, 32, {20, 8, 0, A, A, A, A, A, A}},    {18, 36, {24, 12, 0, A, A, 8, A, A, A}},
    {19, 16, {4, A, A, A, A, 0, A, A, A}},     {20, 20, {0, A, 12, A, A, A, A, A, A}},
    {21, 20, {8, A, 0, A, A, A, A, A, A}},     {22, 0, {A, A, A, A, A, A, A, A, A}},
};

} // namespace

TEST(GFXVertexBufferTest, EveryFormatSetsItsStrideOffsetsAndZeroedData)
{
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(int(layout.format));
        BufferHolder buffer(VB::Create(layout.format, VB::kUsageCPUOnly, 0, 10));
        ASSERT_NE(buffer.buffer, nullptr);
        EXPECT_EQ(buffer->GetStride(), layout.stride);
        EXPECT_EQ(buffer->GetDrawVertexCount(), 10u);
        for (u32 a = 0; a < VB::kAttributeCount; ++a)
            EXPECT_EQ(buffer->GetAttributeOffset(VB::Attribute(a)), layout.offsets[a]) << "attribute " << a;
        for (u32 i = 0; i < 10u * layout.stride; ++i)
            ASSERT_EQ(buffer->GetData()[i], 0);
    }
}

TEST(GFXVertexBufferTest, LocksStayInsideTheBuffer)
{
    WarningLog log;
    BufferHolder empty(VB::Create(7, VB::kUsageCPUOnly, 0, 0));
    EXPECT_FALSE(empty->Lock(VB::kLockWrite));
    EXPECT_TRUE(log.Contains("Locking an empty vertex buffer"));

    BufferHolder buffer(VB::Create(7, VB::kUsageCPUOnly, 0, 4));
    // Four vertices are available, so 3+2 ends one past the end. 0xFFFFFFFF+2 wraps to 1 in 32
    // bits and would pass a check on the plain sum. A zero count is accepted from vertex 0, but a
    // start beyond the end is refused even then.
    const struct { u32 first, count; bool locks; } cases[] = {
        {0, 0, true}, {0, 4, true}, {3, 1, true}, {3, 2, false}, {4, 1, false}, {0xFFFFFFFFu, 2, false}, {5, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buffer->Lock(VB::kLockRead, c.first, c.count), c.locks) << c.first << "+" << c.count;
        // Runs after refused locks as well, so every case starts from an unlocked buffer.
        buffer->Unlock();
    }
    ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 2, 1));
    // Format 7 has a stride of 8, so vertex 2 starts at byte 16.
    EXPECT_EQ(buffer->GetLockedData(), buffer->GetData() + 16);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetLockMode(), VB::kLockNone);
}

// Setters on every format: what the format holds is written and read back; an attribute it lacks,
// a vertex past the count or a fourth coordinate set changes no byte (the buffers sit under ASan,
// so a write past them fails the run) and reads as zero.
TEST(GFXVertexBufferTest, SettersWriteOnlyWhatTheFormatHolds)
{
    const Vector3 position(1.0f, 2.0f, 3.0f), normal(0.0f, 1.0f, 0.0f);
    const Vector2 uv(0.25f, 0.75f);
    const u32 colour = 0x11223344u;
    for (const LayoutCase& layout : kLayouts) {
        // A stride of 0 leaves no bytes to write or compare.
        if (layout.stride == 0)
            continue;
        SCOPED_TRACE(int(layout.format));
        BufferHolder buffer(VB::Create(layout.format, VB::kUsageCPUOnly, 0, 2));
        ASSERT_NE(buffer.buffer, nullptr);
        auto has = [&](VB::Attribute a) { return layout.offsets[a] != A; };
        // With two vertices, 1 is the only valid index here. Vertex 0 is never written on purpose,
        // so a stray write in front of vertex 1 shows up in its bytes.
        for (u32 vertex : {1u, 2u, 0xFFFFFFFFu}) {
            buffer->SetColor(vertex, colour);
            buffer->SetPosition(vertex, position);
            buffer->SetNormal(vertex, normal);
            for (u32 set = 0; set < 4; ++set)
                buffer->SetTexCoord(vertex, uv, set);
        }
        const Bytes before(buffer->GetData(), buffer->GetData() + 2 * layout.stride);
        for (u32 i = 0; i < layout.stride; ++i)
            ASSERT_EQ(before[i], 0) << "vertex 0 byte " << i;
        // The components read back are all nonzero in the source values, so a zero can only come
        // from an attribute the format lacks.
        EXPECT_EQ(buffer->GetPosition(1).z, has(VB::kPosition) ? 3.0f : 0.0f);
        EXPECT_EQ(buffer->GetNormal(1).y, has(VB::kNormal) ? 1.0f : 0.0f);
        for (u32 set = 0; set < 3; ++set)
            EXPECT_EQ(buffer->GetTexCoord(1, set).y, has(VB::Attribute(VB::kTexCoord0 + set)) ? 0.75f : 0.0f)
                << "set " << set;
        // There are three coordinate sets. Counting one further from kTexCoord0 would reach the
        // colour's slot in the offset table, so set 3 has to be rejected and not just added to the
        // base.
        EXPECT_EQ(buffer->GetTexCoord(1, 3).y, 0.0f);
        EXPECT_EQ(buffer->GetColor(1), has(VB::kColor) ? colour : 0u);
        EXPECT_EQ(buffer->GetPosition(2).x, 0.0f);
        EXPECT_EQ(buffer->GetColor(0xFFFFFFFFu), 0u);
    }
}

TEST(GFXVertexBufferTest, ResizeKeepsLeadingVerticesAndZeroFillsNewOnes)
{
    BufferHolder buffer(VB::Create(5, VB::kUsageCPUOnly, 0, 2));
    buffer->SetPosition(0, {1, 2, 3});
    buffer->SetPosition(1, {4, 5, 6});
    // Growing from 2 to 3 keeps vertices 0 and 1 and must clear the new vertex 2. Shrinking to 1
    // then keeps vertex 0, and shrinking to 0 gives up the storage altogether.
    ASSERT_TRUE(buffer->Resize(3));
    EXPECT_EQ(buffer->GetPosition(1), Vector3(4, 5, 6));
    EXPECT_EQ(buffer->GetPosition(2), Vector3(0, 0, 0));
    ASSERT_TRUE(buffer->Resize(1));
    EXPECT_EQ(buffer->GetPosition(0), Vector3(1, 2, 3));
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_EQ(buffer->GetVertexCount(), 0u);
    EXPECT_EQ(buffer->GetData(), nullptr);
}

TEST(GFXVertexBufferTest, RawRecordsRoundTripByteForByte)
{
    BufferHolder buffer(VB::Create(2, VB::kUsageCPUOnly, 0, 2));
    buffer->SetPosition(0, {1, 2, 3});
    buffer->SetNormal(1, {0, 1, 0});
    buffer->SetTexCoord(1, {0.1234567f, 0.7654321f});
    const u8 joints[8] = {200, 55, 0, 0, 3, 1, 0, 0};
    std::memcpy(buffer->GetAttribute(0, VB::kJointWeights), joints, 8);
    const Bytes saved = SaveRecord(*buffer.buffer);
    // The header is 12 bytes: marker, version, vertex count, stride, format and flags, which puts
    // the flags at index 11. Two vertices of 40 bytes follow.
    ASSERT_EQ(saved.size(), 4u + 1 + 4 + 1 + 1 + 1 + 80);
    EXPECT_EQ(saved[4], 3);  // record version
    EXPECT_EQ(saved[11], 0); // raw data

    BufferHolder loaded(VB::Allocate());
    ASSERT_TRUE(LoadRecord(saved, loaded));
    EXPECT_EQ(loaded->GetFormat(), 2);
    // The header has no field for this number. It matches the data: vertex 0 has two nonzero
    // weights, 200 and 55, and vertex 1 has none.
    EXPECT_EQ(loaded->GetJointsPerVertex(), 2);
    EXPECT_EQ(SaveRecord(*loaded.buffer), saved);
}

TEST(GFXVertexBufferTest, QuantisedRecordsRoundTripByteForByte)
{
    BufferHolder buffer(VB::Create(9, VB::kUsageCPUOnly, 0, 3));
    const Vector2 uv0[] = {{0, 0}, {0.25f, 0.5f}, {1, 1}};
    for (u32 v = 0; v < 3; ++v) {
        buffer->SetPosition(v, {f32(v), 0.5f, -2});
        buffer->SetNormal(v, {0, 0, 1});
        buffer->SetTexCoord(v, uv0[v], 0);
        // The second set is the same for every vertex, so its range is 0. It has to come back
        // exactly as its minimum, without a division by that range.
        buffer->SetTexCoord(v, {0.5f, 0.5f}, 1);
    }
    const Bytes saved = SaveRecord(*buffer.buffer);
    EXPECT_EQ(saved[11], 1); // quantised
    // After the header come 32 bytes of minimum and range, four floats for each of two coordinate
    // sets. Each vertex then takes 12 bytes of full float position, 6 for a 16-bit normal and 8
    // for two 16-bit coordinate pairs, 122 bytes in all.
    ASSERT_EQ(saved.size(), 12u + 32 + 3 * (12 + 6 + 8));

    BufferHolder loaded(VB::Allocate());
    ASSERT_TRUE(LoadRecord(saved, loaded));
    for (u32 v = 0; v < 3; ++v) {
        EXPECT_EQ(loaded->GetPosition(v), buffer->GetPosition(v));
        EXPECT_EQ(loaded->GetNormal(v), Vector3(0, 0, 1));
        // Over a range of 1 a step is 1/65535, about 1.5e-5, so rounding to the nearest step stays
        // within the tolerance. Cutting 0.25 down to 16383 steps would miss by about 1.14e-5 and
        // fail.
        EXPECT_NEAR(loaded->GetTexCoord(v, 0).x, uv0[v].x, 1e-5f);
        EXPECT_NEAR(loaded->GetTexCoord(v, 0).y, uv0[v].y, 1e-5f);
        EXPECT_EQ(loaded->GetTexCoord(v, 1).x, 0.5f);
    }
    // Quantising the loaded values again must give the same steps, so repeated saving does not let
    // the data drift.
    EXPECT_EQ(SaveRecord(*loaded.buffer), saved);
}

TEST(GFXVertexBufferTest, OldRecordsLoadWithTheirConversions)
{
    // Version 0: no marker; a stride of 4 makes the format 3 whatever the byte says.
    BufferHolder colours(VB::Allocate());
    ASSERT_TRUE(LoadRecord(RecordBuilder().U32(2).U8(4).U8(7).U32(0x11223344).U32(0x55667788).Get(), colours));
    EXPECT_EQ(colours->GetFormat(), 3);
    EXPECT_EQ(colours->GetColor(1), 0x55667788u);

    // Version 2 quantised: positions as u16 over their minimum and range.
    RecordBuilder v2;
    v2.U32(0xFFFFFFFF).U8(2).U32(2).U8(32).U8(1).U8(1);
    v2.F32(-1).F32(0).F32(10).F32(2).F32(4).F32(0); // position minimum, range
    v2.F32(0).F32(0).F32(1).F32(1);                 // texcoord minimum, range
    v2.U16(0).U16(0).U16(0).I16(0).I16(0).I16(32767).U16(0).U16(65535);
    // Vertex 1 has the largest step on each position axis, giving -1 + 2 = 1 and 0 + 4 = 4. The z
    // range is 0, so z stays 10 whatever the step. Normals are signed and divided by 32767, which
    // turns -32767 into -1.
    v2.U16(65535).U16(65535).U16(65535).I16(0).I16(-32767).I16(0).U16(65535).U16(0);
    BufferHolder quantised(VB::Allocate());
    ASSERT_TRUE(LoadRecord(v2.Get(), quantised));
    EXPECT_EQ(quantised->GetPosition(0), Vector3(-1, 0, 10));
    EXPECT_EQ(quantised->GetPosition(1), Vector3(1, 4, 10));
    EXPECT_EQ(quantised->GetNormal(1), Vector3(0, -1, 0));
    EXPECT_EQ(quantised->GetTexCoord(0), Vector2(0, 1));
}

TEST(GFXVertexBufferTest, MalformedAndLyingRecordsFailCleanly)
{
    const Bytes header = RecordBuilder().U32(0xFFFFFFFF).U8(3).Get();
    // Builds a version 3 record whose fields need not agree with each other or with the amount of
    // data behind them.
    auto record = [&](u32 count, u8 stride, u8 format, u8 flags, size_t dataBytes) {
        RecordBuilder b;
        b.Raw(header.data(), header.size()).U32(count).U8(stride).U8(format).U8(flags).Zeros(dataBytes);
        return b.Get();
    };
    // Each case breaks one rule. 0x08000001 * 32 wraps to 32 in 32 bits, exactly the data
    // supplied, so the size check must not wrap. Quantised format 1 needs 16 bytes of minimum and
    // range plus 22 per vertex, and the case is one byte short of that.
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"stride below the layout", record(2, 16, 1, 0, 32)},
        {"count beyond the data", record(0x10000000, 32, 1, 0, 64)},
        {"count times stride overflowing", record(0x08000001, 32, 1, 0, 32)},
        {"raw data cut short", record(2, 32, 1, 0, 63)},
        {"quantised data cut short", record(2, 32, 1, 1, 16 + 2 * 22 - 1)},
        {"unknown format", record(1, 40, 30, 0, 40)},
        {"newer record version", RecordBuilder().U32(0xFFFFFFFF).U8(4).U32(0).U8(0).U8(0).Get()},
        {"header cut short", RecordBuilder().U32(0xFFFFFFFF).U8(3).U32(1).Get()},
    };
    for (const auto& c : cases) {
        BufferHolder buffer(VB::Allocate());
        EXPECT_FALSE(LoadRecord(c.bytes, buffer)) << c.what;
        // A failed load must not leave the count from the header behind, since later accesses
        // would trust it.
        EXPECT_EQ(buffer->GetVertexCount(), 0u) << c.what;
    }
    BufferHolder wide(VB::Allocate());
    EXPECT_TRUE(LoadRecord(record(1, 36, 1, 0, 36), wide)) << "a wider stride than the layout is fine";
}

TEST(GFXVertexBufferTest, JointWeightsAreLimitedAndNormalised)
{
    BufferHolder buffer(VB::Create(2, VB::kUsageCPUOnly, 0, 2));
    const u8 first[8] = {10, 200, 5, 40, 1, 2, 3, 4};
    const u8 second[8] = {0, 255, 0, 0, 7, 8, 9, 6};
    std::memcpy(buffer->GetAttribute(0, VB::kJointWeights), first, 8);
    std::memcpy(buffer->GetAttribute(1, VB::kJointWeights), second, 8);
    buffer->ComputeJointsPerVertex();
    EXPECT_EQ(buffer->GetJointsPerVertex(), 4);
    buffer->LimitJointsPerVertex(2);
    EXPECT_EQ(buffer->GetJointsPerVertex(), 2);
    const u8* a = buffer->GetAttribute(0, VB::kJointWeights);
    // The two largest weights, 200 and 40, move to the front with joints 2 and 4. They sum to 240,
    // and the missing 15 is shared as 8 and 7 instead of in proportion, giving 208 and 47. Weights
    // past the limit become 0; the fourth joint byte keeps its value, 3 here and 6 for the other
    // vertex.
    EXPECT_EQ(Bytes(a, a + 8), (Bytes{208, 47, 0, 0, 2, 4, 0, 3}));
    const u8* b = buffer->GetAttribute(1, VB::kJointWeights);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{255, 0, 0, 0, 8, 0, 0, 6}));

    u8 w[4] = {0, 0, 0, 0};
    // Weights that sum to 0 cannot be brought to 255, so the call reports failure.
    EXPECT_FALSE(VB::NormalizeJointWeights(w[0], w[1], w[2], w[3]));
    // A sum of 300 is too large, so normalising also has to reduce weights until they total
    // exactly 255.
    u8 heavy[4] = {200, 100, 0, 0};
    EXPECT_TRUE(VB::NormalizeJointWeights(heavy[0], heavy[1], heavy[2], heavy[3]));
    EXPECT_EQ(heavy[0] + heavy[1], 255);
}

TEST(GFXVertexBufferTest, FixedPointConvertsOnceAndBack)
{
    BufferHolder buffer(VB::Create(6, VB::kUsageCPUOnly, 0, 1));
    buffer->SetPosition(0, {1.5f, -2.25f, 3});
    buffer->SetColor(0, 0xFFFFFFFFu);
    buffer->SetTexCoord(0, {0.125f, 0.75f});
    buffer->SetFixedPoint(true);
    // The repeated call must change nothing; converting the already converted numbers again would
    // ruin them.
    buffer->SetFixedPoint(true);
    i32 x;
    std::memcpy(&x, buffer->GetAttribute(0, VB::kPosition), 4);
    // Fixed point has 16 fraction bits, so 1.5 is stored as 1.5 * 65536 = 98304.
    EXPECT_EQ(x, 98304);
    EXPECT_EQ(buffer->GetColor(0), 0xFFFFFFFFu);
    buffer->SetFixedPoint(false);
    // The chosen values are exact in 16 fraction bits, so the way back can be compared without a
    // tolerance.
    EXPECT_EQ(buffer->GetPosition(0), Vector3(1.5f, -2.25f, 3));
    EXPECT_EQ(buffer->GetTexCoord(0), Vector2(0.125f, 0.75f));
}

TEST(GFXVertexBufferTest, CompareFollowsTheFormatTolerances)
{
    BufferHolder buffer(VB::Create(1, VB::kUsageCPUOnly, 0, 3));
    buffer->SetPosition(1, {0.00005f, 0, 0});
    buffer->SetPosition(2, {0.0002f, 0, 0});
    // Differences of 0.00005 and 0.0002 place format 1's position tolerance between them.
    EXPECT_TRUE(buffer->Compare(0, 1));
    EXPECT_FALSE(buffer->Compare(0, 2));
    BufferHolder format8(VB::Create(8, VB::kUsageCPUOnly, 0, 2));
    // Both vertices are still zeroed and thus identical, yet in format 8 they are expected not to
    // count as equal.
    EXPECT_FALSE(format8->Compare(0, 1));
}
