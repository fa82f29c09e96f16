/*
 * GoogleTest cases that pin down how an index buffer behaves: which index sizes exist, how it
 * shrinks and reorders, which value range it reports, and how it copies and serializes. Most cases
 * build a small buffer from literal values, run one operation and read the indices back through
 * the public getters. The reordering cases compare whole index lists and score them with a
 * simulated vertex cache. Failure paths matter as much as results: after a refused or failed call,
 * the cases also check the state left behind.
 */
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "GFXMeshTestSupport.h"

#include <algorithm>
#include <array>

using namespace Corvane::EngineCore;
using namespace GFXMeshTestSupport;

namespace {

using IB = GFXIndexBuffer;

using IndexHolder = Holder<IB>;

// Passes on a null from Create, and returns the buffer unfilled when the lock is refused, so a
// caller sees either failure only through its own checks.
IB* Filled(u8 size, std::initializer_list<u32> values, u8 usage = IB::kUsageStatic)
{
    IB* buffer = IB::Create(size, usage, 0, u32(values.size()));
    if (buffer != nullptr && buffer->Lock(IB::kLockWrite)) {
        u32 i = 0;
        for (u32 value : values)
            buffer->SetIndex(i++, value);
        buffer->Unlock();
    }
    return buffer;
}

} // namespace

TEST(GFXIndexBufferTest, OnlyTwoAndFourByteIndicesExist)
{
    // The cast to int in the message makes a failing size print as a number, since a u8 would
    // stream as a character.
    for (u8 size : {0, 1, 3, 8})
        EXPECT_EQ(IB::Create(size, IB::kUsageCPUOnly, 0, 3), nullptr) << int(size);
    IndexHolder two(IB::Create(2, IB::kUsageCPUOnly, 0, 3));
    ASSERT_NE(two.buffer, nullptr);
    EXPECT_EQ(two->GetIndexLimit(), 3u);
}

TEST(GFXIndexBufferTest, ShrinksToSixteenBitsOnlyWhenEveryValueFits)
{
    // 65535 is the largest value two bytes hold; 65536 in the next buffer would be cut to 0, so
    // that one value keeps all its indices at four bytes.
    IndexHolder fits(Filled(4, {0, 1, 65535}));
    EXPECT_TRUE(fits->Optimize(false));
    EXPECT_EQ(fits->GetIndexSize(), 2);
    EXPECT_EQ(fits->GetIndex(2), 65535u);
    EXPECT_FALSE(fits->Optimize(false)) << "already 16-bit";

    IndexHolder wide(Filled(4, {0, 65536, 2}));
    EXPECT_FALSE(wide->Optimize(false));
    EXPECT_EQ(wide->GetIndexSize(), 4);
    EXPECT_EQ(wide->GetIndex(1), 65536u);
}

// Shrinking frees the wide indices before it allocates the narrow ones: when that allocation
// fails the buffer holds no data, and neither reordering nor a lock may reach for it.
TEST(GFXIndexBufferTest, ShrinkingThatRunsOutOfMemoryLeavesNothingToLock)
{
    IndexHolder buffer(Filled(4, {0, 1, 2}));
    // Static so that the lambda can count without a capture; reset by hand because a static keeps
    // its value when the test is repeated in one process.
    static u32 requests;
    requests = 0;
    // The first request is the narrow copy, the second the buffer's new data.
    Memory::SetFailureInjector([](u32, MemoryTag) { return ++requests == 2; });
    const bool optimized = buffer->Optimize(true);
    // Removed before the checks, or the hook would stay installed for whatever allocates next.
    Memory::SetFailureInjector(nullptr);
    EXPECT_FALSE(optimized);
    EXPECT_EQ(buffer->GetData(), nullptr);
    EXPECT_FALSE(buffer->Lock(IB::kLockRead));
}

namespace {

std::vector<u32> Values(const IB& buffer)
{
    std::vector<u32> values;
    for (u32 i = 0; i < buffer.GetIndexCount(); ++i)
        values.push_back(buffer.GetIndex(i));
    return values;
}

// Average cache misses per triangle of a 16-entry FIFO cache.
f32 MissRatio(const std::vector<u32>& indices)
{
    // Hits do not refresh an entry, so eviction follows insertion order alone. {0, 1, 2, 2, 1, 3}
    // misses four times over two triangles, giving 2.0. The list needs at least three indices, or
    // the division is by zero.
    std::vector<u32> fifo;
    u32 misses = 0;
    for (u32 index : indices)
        if (std::find(fifo.begin(), fifo.end(), index) == fifo.end()) {
            ++misses;
            fifo.push_back(index);
            if (fifo.size() > 16)
                fifo.erase(fifo.begin());
        }
    return f32(misses) / f32(indices.size() / 3);
}

} // namespace

TEST(GFXIndexBufferTest, ReorderingEdgeCases)
{
    IndexHolder single(Filled(2, {2, 0, 1}));
    EXPECT_TRUE(single->Optimize(true));
    EXPECT_EQ(Values(*single.buffer), (std::vector<u32>{2, 0, 1}));
    // Disjoint triangles: the fan starts at vertex 0; a trailing partial triangle stays put.
    IndexHolder disjoint(Filled(4, {3, 4, 5, 1, 2, 0, 9}));
    // One call does both jobs: it moves the triangle holding vertex 0 to the front and, as the
    // largest value is 9, narrows the indices to two bytes.
    EXPECT_TRUE(disjoint->Optimize(true));
    EXPECT_EQ(disjoint->GetIndexSize(), 2);
    EXPECT_EQ(Values(*disjoint.buffer), (std::vector<u32>{1, 2, 0, 3, 4, 5, 9}));
    EXPECT_EQ(disjoint->GetMaxIndex(), 9u);
    // A vertex in 256 triangles does not fit the byte live counts: nothing changes.
    std::vector<u32> fan;
    for (u32 t = 0; t < 256; ++t)
        fan.insert(fan.end(), {t + 2, 0, t + 1});
    // Two bytes wide from the start, so there is nothing to shrink and the false below speaks for
    // the reordering alone.
    IB* crowded = IB::Create(2, IB::kUsageStatic, 0, u32(fan.size()));
    for (u32 i = 0; i < fan.size(); ++i)
        crowded->SetIndex(i, fan[i]);
    EXPECT_FALSE(crowded->Optimize(true));
    EXPECT_EQ(Values(*crowded), fan);
    crowded->Release();
}

// A shuffled grid comes back as the same triangles (corners in their order) in an order that
// misses the cache far less.
TEST(GFXIndexBufferTest, ReorderingKeepsTheTrianglesAndCutsCacheMisses)
{
    constexpr u32 kSide = 16;
    std::vector<std::array<u32, 3>> triangles;
    for (u32 y = 0; y + 1 < kSide; ++y)
        for (u32 x = 0; x + 1 < kSide; ++x) {
            // With 16 vertices a side, x = 1 and y = 1 give v = 17 and the triangles {17, 18, 33}
            // and {33, 18, 34}. The 15 by 15 cells make 450 triangles.
            const u32 v = y * kSide + x;
            triangles.push_back({v, v + 1, v + kSide});
            triangles.push_back({v + kSide, v + 1, v + kSide + 1});
        }
    u32 seed = 12345;
    // Fisher-Yates shuffle from a fixed seed; u32 arithmetic wraps by definition, so the order,
    // and with it both miss ratios, is the same on each run.
    for (u32 i = u32(triangles.size()) - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(triangles[i], triangles[seed % (i + 1)]);
    }
    std::vector<u32> shuffled;
    for (const auto& t : triangles)
        shuffled.insert(shuffled.end(), t.begin(), t.end());
    IB* buffer = IB::Create(4, IB::kUsageStatic, 0, u32(shuffled.size()));
    for (u32 i = 0; i < shuffled.size(); ++i)
        buffer->SetIndex(i, shuffled[i]);
    ASSERT_TRUE(buffer->Optimize(true));
    const std::vector<u32> reordered = Values(*buffer);
    std::vector<std::array<u32, 3>> back;
    for (u32 i = 0; i < reordered.size(); i += 3)
        back.push_back({reordered[i], reordered[i + 1], reordered[i + 2]});
    // Sorting both lists ignores the order of triangles but not of corners: {1, 2, 0} in place of
    // {0, 1, 2} would still fail.
    std::sort(back.begin(), back.end());
    std::sort(triangles.begin(), triangles.end());
    EXPECT_EQ(back, triangles);
    // Each of the 256 vertices must miss at least once, so no order of the 450 triangles gets
    // below about 0.57; the worst possible is 3.
    EXPECT_LT(MissRatio(reordered), 0.8f);
    EXPECT_GT(MissRatio(shuffled), 1.5f);
    buffer->Release();
}

TEST(GFXIndexBufferTest, StaticBuffersTrackTheirRangeDynamicOnesCoverEverything)
{
    IndexHolder buffer(Filled(2, {5, 9, 7}));
    EXPECT_EQ(buffer->GetMinIndex(), 5u);
    EXPECT_EQ(buffer->GetMaxIndex(), 9u);
    buffer->SetUsage(IB::kUsageDynamic);
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    EXPECT_EQ(buffer->GetMaxIndex(), 0xFFFFFFFFu);
    // No index was written in between, so the range must come back as 5 to 9 rather than stay at
    // the dynamic buffer's full span.
    buffer->SetUsage(IB::kUsageStatic);
    EXPECT_EQ(buffer->GetMinIndex(), 5u);
    EXPECT_EQ(buffer->GetMaxIndex(), 9u);
}

TEST(GFXIndexBufferTest, CopyAddsTheOffsetAcrossSizesAndStaysInRange)
{
    IndexHolder source(Filled(2, {1, 2, 3}));
    IndexHolder target(IB::Create(4, IB::kUsageCPUOnly, 0, 4));
    const i32 offset = 100;
    // Reads from source index 0 and writes from target index 1, so the last value lands in slot 3
    // as 3 + 100 = 103 and slot 0 keeps its zero. The refused calls below would end at 2 + 3 = 5
    // of 4 and 1 + 3 = 4 of 3.
    ASSERT_TRUE(target->CopyIndices(source.buffer, 0, 1, 3, &offset));
    EXPECT_EQ(target->GetIndex(0), 0u);
    EXPECT_EQ(target->GetIndex(3), 103u);
    EXPECT_FALSE(target->CopyIndices(source.buffer, 0, 2, 3)) << "destination range past the end";
    EXPECT_FALSE(target->CopyIndices(source.buffer, 1, 0, 3)) << "source range past the end";
    EXPECT_EQ(source->GetLockMode(), IB::kLockNone);
}

TEST(GFXIndexBufferTest, RecordsRoundTripAndOldOnesLoad)
{
    IndexHolder buffer(Filled(2, {4, 0, 65535}));
    const Bytes saved = SaveRecord(*buffer.buffer);
    // After the leading 0xFFFFFFFF and a byte of 1 come the count 3, the index size 2 and the
    // indices, low byte first. The old form further down starts directly with its count.
    EXPECT_EQ(saved, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 3, 0, 0, 0, 2, 4, 0, 0, 0, 0xFF, 0xFF}));
    IndexHolder loaded(IB::Allocate());
    ASSERT_TRUE(LoadRecord(saved, loaded));
    EXPECT_EQ(loaded->GetDrawIndexCount(), 3u);
    EXPECT_EQ(SaveRecord(*loaded.buffer), saved);

    IndexHolder old(IB::Allocate());
    ASSERT_TRUE(LoadRecord(RecordBuilder().U32(3).U8(2).U16(7).U16(8).U16(9).Get(), old));
    EXPECT_EQ(old->GetIndex(2), 9u);
    EXPECT_EQ(old->GetMaxIndex(), 9u);

    // Zero indices is a valid record, so loading it must report success, unlike the broken records
    // that also end with a count of 0.
    IndexHolder empty(IB::Create(4, IB::kUsageCPUOnly, 0, 0));
    IndexHolder emptyLoaded(IB::Allocate());
    EXPECT_TRUE(LoadRecord(SaveRecord(*empty.buffer), emptyLoaded));
    EXPECT_EQ(emptyLoaded->GetIndexCount(), 0u);
}

TEST(GFXIndexBufferTest, MalformedAndLyingRecordsFailCleanly)
{
    // Each record breaks one thing. 0x40000000 indices of 4 bytes come to 2^32, which wraps to 0
    // in 32 bits, so a size check on that product would let it through. The short data has 5 of
    // the 6 bytes that three 2-byte indices need.
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"index size 3", RecordBuilder().U32(0xFFFFFFFF).U8(1).U32(1).U8(3).Zeros(3).Get()},
        {"index size 0", RecordBuilder().U32(0xFFFFFFFF).U8(1).U32(1).U8(0).Get()},
        {"count beyond the data", RecordBuilder().U32(0xFFFFFFFF).U8(1).U32(0x40000000).U8(4).Zeros(8).Get()},
        {"data cut short", RecordBuilder().U32(3).U8(2).Zeros(5).Get()},
        {"header cut short", RecordBuilder().U32(0xFFFFFFFF).U8(1).Get()},
    };
    for (const auto& c : cases) {
        IndexHolder buffer(IB::Allocate());
        EXPECT_FALSE(LoadRecord(c.bytes, buffer)) << c.what;
        EXPECT_EQ(buffer->GetIndexCount(), 0u) << c.what;
    }
}
