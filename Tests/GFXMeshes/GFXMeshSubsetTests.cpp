#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "GFXMeshTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <tuple>

using namespace Corvane::EngineCore;
using namespace GFXMeshTestSupport;

namespace {

using VB = GFXVertexBuffer;
using IB = GFXIndexBuffer;

struct V {
    Vector3 p;
    Vector2 uv{};
};

// A subset owned by the test, with layout-1 vertices and optional indices.
struct SubsetHolder {
    SubsetHolder() = default;
    SubsetHolder(std::initializer_list<V> vertices, std::initializer_list<u32> indices = {}, u8 format = 1)
    {
        SetVertices(vertices, format);
        if (indices.size() != 0)
            SetIndices(indices);
    }
    void SetVertices(std::initializer_list<V> vertices, u8 format = 1)
    {
        VB* buffer = VB::Create(format, VB::kUsageStatic, 0, u32(vertices.size()));
        u32 i = 0;
        for (const V& v : vertices) {
            buffer->SetPosition(i, v.p);
            if (buffer->HasAttribute(VB::kTexCoord0))
                buffer->SetTexCoord(i, v.uv);
            ++i;
        }
        subset.SetVertexBuffer(buffer);
        buffer->Release();
    }
    void SetIndices(std::initializer_list<u32> indices, u8 size = 2)
    {
        IB* buffer = IB::Create(size, IB::kUsageStatic, 0, u32(indices.size()));
        u32 i = 0;
        for (u32 index : indices)
            buffer->SetIndex(i++, index);
        subset.SetIndexBuffer(buffer);
        buffer->Release();
    }
    GFXMeshSubset* operator->() { return &subset; }
    VB* Vertices() { return subset.GetVertexBuffer(); }
    GFXMeshSubset subset;
};

IB* NewIndices(std::initializer_list<u32> indices)
{
    IB* buffer = IB::Create(2, IB::kUsageStatic, 0, u32(indices.size()));
    u32 i = 0;
    for (u32 index : indices)
        buffer->SetIndex(i++, index);
    return buffer;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The triangles a subset draws, as sorted position triples, in drawing order.
std::vector<std::vector<std::tuple<f32, f32, f32>>> DrawnTriangles(GFXMeshSubset& subset)
{
    std::vector<std::vector<std::tuple<f32, f32, f32>>> triangles;
    VB* vertices = subset.GetVertexBuffer();
    IB* indices = subset.GetIndexBuffer();
    const u32 corners = indices != nullptr ? indices->GetIndexCount() : vertices->GetVertexCount();
    for (u32 c = 0; c + 3 <= corners; c += 3) {
        std::vector<std::tuple<f32, f32, f32>> triangle;
        for (u32 k = 0; k < 3; ++k) {
            const u32 index = indices != nullptr ? indices->GetIndex(c + k) : c + k;
            EXPECT_LT(index, vertices->GetVertexCount());
            const Vector3 p = vertices->GetPosition(index);
            triangle.emplace_back(p.x, p.y, p.z);
        }
        std::sort(triangle.begin(), triangle.end());
        triangles.push_back(triangle);
    }
    return triangles;
}

std::multiset<std::vector<std::tuple<f32, f32, f32>>> AsSet(const std::vector<std::vector<std::tuple<f32, f32, f32>>>& t)
{
    return {t.begin(), t.end()};
}

} // namespace

// Levels of detail ------------------------------------------------------------------------------

TEST(GFXMeshSubsetTest, LODValuesPickTheCoarserListsBelowTheirThresholds)
{
    SubsetHolder s({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {0, 1, 2});
    IB* a = NewIndices({0, 1, 2});
    IB* b = NewIndices({2, 1, 0});
    s->AddLOD(a, 0.5f);
    s->AddLOD(b, 0.25f);
    s->AddLOD(nullptr, 0.1f);
    EXPECT_EQ(s->GetLODCount(), 2u);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(s->GetIndexBufferForLOD(0.6f), s->GetIndexBuffer());
    EXPECT_EQ(s->GetIndexBufferForLOD(0.4f), a);
    EXPECT_EQ(s->GetIndexBufferForLOD(0.1f), b);
    s->SetLOD(0, b, 0.75f);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(s->GetIndexBufferForLOD(0.6f), b);
    s->RemoveAllLODs();
    EXPECT_EQ(s->GetFlags() & GFXMeshSubset::kFlagHasLODs, 0u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Release();
    b->Release();
}

// Caches and copies -----------------------------------------------------------------------------

TEST(GFXMeshSubsetTest, CullingTreeMarksTheSubsetAndCollapsedGeometryGetsNone)
{
    SubsetHolder s({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {0, 1, 2});
    EXPECT_TRUE(s->CreateCullingTree(16));
    EXPECT_NE(s->GetCullingTree(), nullptr);
    EXPECT_EQ(s->GetFlags() & GFXMeshSubset::kFlagHasCullingTree, GFXMeshSubset::kFlagHasCullingTree);
    EXPECT_EQ(s->GetIndexBufferForLOD(0.0f)->GetIndexCount(), 3u);

    SubsetHolder collapsed({{{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}, {0, 1, 2});
    EXPECT_FALSE(collapsed->CreateCullingTree(16));
    EXPECT_EQ(collapsed->GetCullingTree(), nullptr);
    EXPECT_EQ(collapsed->GetFlags() & GFXMeshSubset::kFlagHasCullingTree, 0u);
}

TEST(GFXMeshSubsetTest, ExpandedBuffersHoldOneVertexPerIndex)
{
    SubsetHolder s({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 1, 0}}}, {0, 1, 2, 2, 1, 3});
    ASSERT_TRUE(s->BuildExpandedBuffers());
    VB* expanded = s->GetExpandedVertexBuffer();
    ASSERT_NE(expanded, nullptr);
    ASSERT_EQ(expanded->GetVertexCount(), 6u);
    EXPECT_EQ(expanded->GetPosition(5), Vector3(1, 1, 0));
    EXPECT_EQ(expanded->GetPosition(3), Vector3(0, 1, 0));
    // The non-indexed form shares the subset's own buffer.
    s->SetIndexBuffer(nullptr);
    ASSERT_TRUE(s->BuildExpandedBuffers());
    EXPECT_EQ(s->GetExpandedVertexBuffer(), s->GetVertexBuffer());
    s->ReleaseExpandedBuffers();
    EXPECT_EQ(s->GetExpandedVertexBuffer(), nullptr);
}

TEST(GFXMeshSubsetTest, ExpandedBuffersAreKeptWhileTheirSourcesHoldTheSameContents)
{
    // Six indices over four vertices: the copy's count is never the source's.
    SubsetHolder s({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 1, 0}}}, {0, 1, 2, 2, 1, 3});
    const u64 usedBefore = GameBudget::GetUsed();
    ASSERT_TRUE(s->BuildExpandedBuffers());
    VB* expanded = s->GetExpandedVertexBuffer();
    ASSERT_NE(expanded, nullptr);
    const u64 held = GameBudget::GetUsed() - usedBefore;
    // The copy's data and the device's mirror of it, charged as every buffer is.
    EXPECT_EQ(held, 2u * 6u * expanded->GetStride() + GFXBuffer::kHeldPerBuffer);
    const u64 stamp = expanded->GetContentStamp();
    // Asked again, as each draw asks: the same copy, not filled again, nothing more held.
    for (int draw = 0; draw < 3; ++draw) {
        ASSERT_TRUE(s->BuildExpandedBuffers());
        EXPECT_EQ(s->GetExpandedVertexBuffer(), expanded);
        EXPECT_EQ(expanded->GetContentStamp(), stamp);
    }
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, held);

    // Each change of what it was filled from is seen at the next request.
    struct Case {
        const char* what;
        std::function<void()> change;
        u32 corner;
        Vector3 expected;
    };
    const Case cases[] = {
        {"a vertex written through a lock",
         [&] {
             ASSERT_TRUE(s.Vertices()->Lock(VB::kLockWrite));
             s.Vertices()->SetPosition(3, Vector3(5, 5, 5));
             s.Vertices()->Unlock();
         },
         5, Vector3(5, 5, 5)},
        {"indices written through a lock",
         [&] {
             IB* indices = s->GetIndexBuffer();
             ASSERT_TRUE(indices->Lock(IB::kLockWrite));
             indices->SetIndex(5, 0);
             indices->Unlock();
         },
         5, Vector3(0, 0, 0)},
        {"another index buffer of the same count",
         [&] {
             IB* other = NewIndices({3, 1, 2, 2, 1, 0});
             s->SetIndexBuffer(other);
             other->Release();
         },
         0, Vector3(5, 5, 5)},
        {"another vertex buffer of the same count and format",
         [&] { s.SetVertices({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{7, 7, 7}}}); }, 0, Vector3(7, 7, 7)},
    };
    for (const Case& c : cases) {
        c.change();
        ASSERT_TRUE(s->BuildExpandedBuffers()) << c.what;
        ASSERT_NE(s->GetExpandedVertexBuffer(), nullptr) << c.what;
        EXPECT_EQ(s->GetExpandedVertexBuffer()->GetPosition(c.corner), c.expected) << c.what;
        EXPECT_EQ(GameBudget::GetUsed() - usedBefore, held) << c.what;
    }

    // A copy the budget has no room for is refused, and nothing stays held.
    s->ReleaseExpandedBuffers();
    GameBudget::SetLimit(GameBudget::GetUsed() + held - 1);
    EXPECT_FALSE(s->BuildExpandedBuffers());
    EXPECT_EQ(s->GetExpandedVertexBuffer(), nullptr);
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
    GameBudget::Reset();
}

TEST(GFXMeshSubsetTest, CopiesOwnTheirBuffersAndDropLODsAndTrees)
{
    SubsetHolder s({{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}}, {0, 1, 2});
    IB* lod = NewIndices({0, 1, 2});
    s->AddLOD(lod, 0.5f);
    lod->Release();
    s->AddJoint(0x1234);
    ASSERT_TRUE(s->ComputeFlatNormals());
    ASSERT_TRUE(s->ComputeVertexTangents());
    ASSERT_TRUE(s->BuildExpandedBuffers());
    GFXMeshSubset copy;
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    ASSERT_TRUE(copy.CopyFrom(&s.subset));
    EXPECT_EQ(copy.GetFlags() & (GFXMeshSubset::kFlagHasLODs | GFXMeshSubset::kFlagHasCullingTree), 0u);
    EXPECT_EQ(copy.GetLODCount(), 0u);
    ASSERT_EQ(copy.GetJointCount(), 1u);
    EXPECT_EQ(copy.GetJoint(0).iKey, 0x1234u);
    ASSERT_NE(copy.GetVertexBuffer(), nullptr);
    EXPECT_NE(copy.GetVertexBuffer(), s->GetVertexBuffer());
    EXPECT_EQ(std::memcmp(copy.GetVertexBuffer()->GetData(), s->GetVertexBuffer()->GetData(), 3 * 32), 0);
    ASSERT_NE(copy.GetIndexBuffer(), nullptr);
    EXPECT_EQ(copy.GetIndexBuffer()->GetIndex(2), 2u);
    ASSERT_NE(copy.GetTangentBuffer(), nullptr);
    EXPECT_NE(copy.GetTangentBuffer(), s->GetTangentBuffer());
    ASSERT_NE(copy.GetExpandedVertexBuffer(), nullptr);
    EXPECT_NE(copy.GetExpandedVertexBuffer(), s->GetExpandedVertexBuffer());
    EXPECT_EQ(copy.GetGraphicMemorySize(), s->GetGraphicMemorySize() - 6u);
}

TEST(GFXMeshSubsetTest, TheValidTrianglesFlagFollowsZeroAreaTriangles)
{
    File file;
    OpenScratch(file);
    SubsetHolder good({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
    ASSERT_TRUE(good->Save(file));
    EXPECT_NE(good->GetFlags() & GFXMeshSubset::kFlagValidTriangles, 0u);
    SubsetHolder flat({{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}});
    ASSERT_TRUE(flat->Save(file));
    EXPECT_EQ(flat->GetFlags() & GFXMeshSubset::kFlagValidTriangles, 0u);
}

// Geometry --------------------------------------------------------------------------------------

TEST(GFXMeshSubsetTest, FlatNormalsAreTheSineOfTheCornerAngle)
{
    SubsetHolder right({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}});
    ASSERT_TRUE(right->ComputeFlatNormals());
    for (u32 v = 0; v < 3; ++v)
        ExpectNear(right.Vertices()->GetNormal(v), {0, 0, 1});
    // The edges meet at 30 degrees at the second corner.
    const f32 a = 30.0f * 3.14159265f / 180.0f;
    SubsetHolder thin({{{0, 0, 0}}, {{1, 0, 0}}, {{1 - std::cos(a), std::sin(a), 0}}});
    ASSERT_TRUE(thin->ComputeFlatNormals());
    EXPECT_NEAR(thin.Vertices()->GetNormal(0).GetLength(), 0.5f, 1e-5f);
    SubsetHolder lines({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}});
    lines->SetPrimitiveType(GFXMeshSubset::kPrimitiveLineList);
    EXPECT_FALSE(lines->ComputeFlatNormals());
}

// Two triangles meeting at a right angle along the edge (0,0,0)-(0,0,1): a floor facing +y
// (vertices 0 to 2) and a wall facing +x (3 to 5), plus one vertex that no triangle uses.
SubsetHolder* NewHinge()
{
    return new SubsetHolder({{{1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 0}}, {{0, 1, 0}}, {{5, 5, 5}}},
                            {0, 1, 2, 3, 4, 5});
}

TEST(GFXMeshSubsetTest, SmoothNormalsAverageFacesAndCreaseAnglesKeepSharpEdges)
{
    std::unique_ptr<SubsetHolder> smooth(NewHinge());
    ASSERT_TRUE((*smooth)->ComputeFlatNormals());
    const Vector3 floor = smooth->Vertices()->GetNormal(0), wall = smooth->Vertices()->GetNormal(5);
    ExpectNear(floor, {0, 1, 0});
    ExpectNear(wall, {1, 0, 0});
    ASSERT_TRUE((*smooth)->ComputeSmoothNormals());
    const Vector3 average = (floor + wall).GetNormalized();
    for (u32 v : {1u, 2u, 3u, 4u})
        ExpectNear(smooth->Vertices()->GetNormal(v), average);
    ExpectNear(smooth->Vertices()->GetNormal(0), floor);
    ExpectNear(smooth->Vertices()->GetNormal(5), wall);
    EXPECT_EQ(smooth->Vertices()->GetNormal(6), Vector3(0, 0, 0));

    for (const auto& [degrees, sharp] : {std::pair{45.0f, true}, std::pair{100.0f, false}}) {
        std::unique_ptr<SubsetHolder> crease(NewHinge());
        ASSERT_TRUE((*crease)->ComputeFlatNormals());
        ASSERT_TRUE((*crease)->SmoothNormalsWithinAngle(degrees * 0.017453292f));
        ExpectNear(crease->Vertices()->GetNormal(1), sharp ? floor : average);
        ExpectNear(crease->Vertices()->GetNormal(4), sharp ? wall : average);
    }
    SubsetHolder lines({{{0, 0, 0}}, {{1, 0, 0}}});
    lines->SetPrimitiveType(GFXMeshSubset::kPrimitiveLineList);
    EXPECT_FALSE(lines->ComputeSmoothNormals());
}

// Crease smoothing as every vertex against every other: what the grid of cells must give, bit
// for bit (the sums add the same normals in the same order).
std::vector<Vector3> SmoothedByAllPairs(VB* vertices, f32 radians)
{
    auto near = [](const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f && std::fabs(a.z - b.z) <= 0.00001f;
    };
    const u32 count = vertices->GetVertexCount();
    const f32 limit = std::cos(radians);
    std::vector<Vector3> original(count), directions(count), result(count);
    for (u32 v = 0; v < count; ++v) {
        original[v] = vertices->GetNormal(v);
        directions[v] = original[v].GetNormalized();
    }
    for (u32 j = 0; j < count; ++j) {
        Vector3 sum = original[j];
        for (u32 k = 0; k < count; ++k)
            if (k != j && near(vertices->GetPosition(k), vertices->GetPosition(j)) &&
                directions[k].Dot(directions[j]) >= limit)
                sum += original[k];
        result[j] = sum.GetNormalized();
    }
    return result;
}

// Vertices in clusters around points of all kinds: on and beside the grid's cell borders (2^-16
// units), negative, far out (2^41, where only equal floats match) and not finite; each cluster
// holds exact copies and copies moved just inside or just outside the 0.00001 tolerance on one
// axis, with normals of any length and direction, and pairs on both sides of 30 degrees.
struct ClusterFixture {
    ClusterFixture(u32 clusterCount, u32 copies)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
        const f32 cell = 1.0f / 65536.0f;
        const Vector3 centres[] = {{0, 0, 0}, {cell, 2 * cell, -cell}, {cell - 3e-6f, cell + 3e-6f, 5 * cell},
                                   {-1.5f, 0.25f, 3}, {2199023255552.0f, 1, -2199023255552.0f}, {1e30f, -1e30f, 0}};
        const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
        const f32 shifts[] = {0, 0.9e-5f, -0.9e-5f, 1.1e-5f, -1.1e-5f, 0.5e-5f};
        std::vector<std::pair<Vector3, Vector3>> vertices;
        for (u32 c = 0; c < clusterCount; ++c) {
            Vector3 centre = c < std::size(centres) ? centres[c] : Vector3(unit(random), unit(random), unit(random)) * 4.0f;
            for (u32 i = 0; i < copies; ++i) {
                Vector3 p = centre;
                const f32 shift = shifts[(i / 3) % std::size(shifts)];
                (i % 3 == 0 ? p.x : i % 3 == 1 ? p.y : p.z) += shift;
                Vector3 n(unit(random), unit(random), unit(random));
                if (i % 4 == 1 && !vertices.empty()) {
                    // 29.9 or 30.1 degrees away from the last normal, around an axis across it.
                    const Vector3 last = vertices.back().second.GetNormalized();
                    const Vector3 across = last.Cross(Vector3(0.3f, 0.5f, 0.8f)).GetNormalized();
                    const f32 a = (i % 8 == 1 ? 29.9f : 30.1f) * 0.017453292f;
                    n = (last * std::cos(a) + across * std::sin(a)) * (0.5f + unit(random) * 0.4f);
                }
                vertices.push_back({p, n});
            }
        }
        vertices.push_back({{nan, 0, 0}, {0, 1, 0}});
        vertices.push_back({{inf, 0, 0}, {0, 1, 0}});
        vertices.push_back({{inf, 0, 0}, {0, 0, 1}});
        vertices.push_back({{0, 0, 0}, {0, 0, 0}});
        VB* buffer = VB::Create(1, VB::kUsageStatic, 0, u32(vertices.size()));
        for (u32 v = 0; v < vertices.size(); ++v) {
            buffer->SetPosition(v, vertices[v].first);
            buffer->SetNormal(v, vertices[v].second);
        }
        holder.subset.SetVertexBuffer(buffer);
        buffer->Release();
    }
    SubsetHolder holder;
};

TEST(GFXMeshSubsetTest, CreaseSmoothingComparesNeighboursOnlyAndSumsAsAllPairsDo)
{
    for (const f32 degrees : {1.0f, 30.0f, 90.0f, 178.0f}) {
        ClusterFixture fixture(40, 18);
        VB* vertices = fixture.holder.Vertices();
        const std::vector<Vector3> expected = SmoothedByAllPairs(vertices, degrees * 0.017453292f);
        ASSERT_TRUE(fixture.holder->SmoothNormalsWithinAngle(degrees * 0.017453292f));
        for (u32 v = 0; v < vertices->GetVertexCount(); ++v) {
            const Vector3 n = vertices->GetNormal(v);
            // Bit for bit: NaN normals (of a zero sum) compare equal too.
            EXPECT_EQ(std::memcmp(&n, &expected[v], sizeof n), 0)
                << degrees << " degrees, vertex " << v << ": " << n.x << " " << n.y << " " << n.z << " instead of "
                << expected[v].x << " " << expected[v].y << " " << expected[v].z;
        }
    }
}

bool StopNow()
{
    return true;
}

bool GoOn()
{
    return false;
}

// A probe that answers true ends the smoothing of a pile of 400 vertices at one point (160,000
// comparisons) after its first 65,536 comparisons: the vertices not reached keep their normals.
// One that answers false changes nothing.
TEST(GFXMeshSubsetTest, CreaseSmoothingStopsWhenAskedTo)
{
    ClusterFixture stopped(1, 400), finished(1, 400), reference(1, 400);
    const f32 radians = 90.0f * 0.017453292f;
    const std::vector<Vector3> expected = SmoothedByAllPairs(reference.holder.Vertices(), radians);
    EXPECT_TRUE(finished.holder->SmoothNormalsWithinAngle(radians, &GoOn));
    EXPECT_FALSE(stopped.holder->SmoothNormalsWithinAngle(radians, &StopNow));
    u32 kept = 0, smoothed = 0;
    for (u32 v = 0; v < 400; ++v) {
        const Vector3 n = finished.holder.Vertices()->GetNormal(v);
        EXPECT_EQ(std::memcmp(&n, &expected[v], sizeof n), 0) << v;
        const Vector3 m = stopped.holder.Vertices()->GetNormal(v), before = reference.holder.Vertices()->GetNormal(v);
        if (std::memcmp(&m, &expected[v], sizeof m) == 0)
            ++smoothed;
        else if (std::memcmp(&m, &before, sizeof m) == 0)
            ++kept;
    }
    EXPECT_EQ(smoothed + kept, 400u);
    EXPECT_GT(kept, 200u);
    EXPECT_GT(smoothed, 0u);
}

// 100,000 vertices, four at each point of a grid: compared pair by pair they took minutes under
// the sanitizers. The limit is a fault's, far above what the comparisons of neighbours take.
TEST(GFXMeshSubsetTest, CreaseSmoothingOfALargeMeshEndsWithinSeconds)
{
    constexpr u32 kCount = 100000;
    VB* buffer = VB::Create(1, VB::kUsageStatic, 0, kCount);
    for (u32 v = 0; v < kCount; ++v) {
        const u32 point = v / 4;
        buffer->SetPosition(v, {f32(point % 250) * 0.1f, f32(point / 250) * 0.1f, 0});
        buffer->SetNormal(v, {0, f32(v % 4), 1});
    }
    SubsetHolder large;
    large->SetVertexBuffer(buffer);
    buffer->Release();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(large->SmoothNormalsWithinAngle(30.0f * 0.017453292f));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // At each point (0, 0, 1) is 45 degrees or more from the others and stays; (0, 1, 1) is
    // within 30 degrees of (0, 2, 1) and (0, 3, 1).
    ExpectNear(large.Vertices()->GetNormal(kCount - 4), {0, 0, 1});
    ExpectNear(large.Vertices()->GetNormal(kCount - 3), Vector3(0, 6, 3).GetNormalized());
}

// Smooth normals as every corner scanned its own window of distance keys: what grouping the
// corners of one position must give, bit for bit.
std::vector<Vector3> SmoothedCornerByCorner(VB* vertices)
{
    struct Keyed {
        f32 key;
        u32 corner;
    };
    auto near = [](const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) <= 0.0001f && std::fabs(a.y - b.y) <= 0.0001f && std::fabs(a.z - b.z) <= 0.0001f;
    };
    const u32 count = vertices->GetVertexCount(), corners = count / 3 * 3;
    Vector3 min(9999999.0f, 9999999.0f, 9999999.0f);
    for (u32 v = 0; v < count; ++v) {
        const Vector3 p = vertices->GetPosition(v);
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    }
    std::vector<Vector3> positions(corners), faces(corners), result(count);
    std::vector<Keyed> records(corners);
    for (u32 t = 0; t < corners; t += 3) {
        for (u32 k = 0; k < 3; ++k)
            positions[t + k] = vertices->GetPosition(t + k);
        const Vector3 n = (positions[t + 1] - positions[t])
                              .GetNormalized()
                              .Cross((positions[t + 2] - positions[t + 1]).GetNormalized())
                              .GetNormalized();
        faces[t] = faces[t + 1] = faces[t + 2] = n;
    }
    for (u32 c = 0; c < corners; ++c)
        records[c] = {(positions[c] - min).GetLength(), c};
    std::sort(records.begin(), records.end(), [](const Keyed& a, const Keyed& b) {
        return a.key < b.key || (a.key == b.key && a.corner < b.corner);
    });
    for (u32 c = 0; c < corners; ++c) {
        const f32 key = (positions[c] - min).GetLength();
        auto r = std::lower_bound(records.begin(), records.end(), key - 0.001f,
                                  [](const Keyed& record, f32 k) { return record.key < k; });
        Vector3 sum;
        for (; r != records.end() && r->key < key + 0.001f; ++r)
            if (std::fabs(r->key - key) <= 0.001f && near(positions[r->corner], positions[c]))
                sum += faces[r->corner];
        result[c] = sum.GetNormalized();
    }
    return result;
}

// Corners at one position share one sum, made once: the normals are those of the corner by
// corner scans, bit for bit, for exact copies, copies just inside and outside the tolerance,
// far and non-finite positions alike.
TEST(GFXMeshSubsetTest, SmoothNormalsOfCopiesAreThoseOfTheCornerByCornerScan)
{
    for (const u32 copies : {18u, 7u}) {
        ClusterFixture fixture(40, copies);
        VB* vertices = fixture.holder.Vertices();
        const std::vector<Vector3> expected = SmoothedCornerByCorner(vertices);
        ASSERT_TRUE(fixture.holder->ComputeSmoothNormals());
        for (u32 v = 0; v < vertices->GetVertexCount() / 3 * 3; ++v) {
            const Vector3 n = vertices->GetNormal(v);
            EXPECT_EQ(std::memcmp(&n, &expected[v], sizeof n), 0)
                << copies << " copies, vertex " << v << ": " << n.x << " " << n.y << " " << n.z << " instead of "
                << expected[v].x << " " << expected[v].y << " " << expected[v].z;
        }
    }
}

// 60,000 corners at one point: scanned corner by corner they visited 3.6 * 10^9 records. The
// probe counts the looks (one per 65,536 records visited) and gives up far below that.
TEST(GFXMeshSubsetTest, SmoothNormalsOfAHeapAtOnePointTakeOnePass)
{
    constexpr u32 kCount = 60000;
    SubsetHolder heap;
    VB* buffer = VB::Create(1, VB::kUsageStatic, 0, kCount);
    heap->SetVertexBuffer(buffer);
    buffer->Release();
    static u32 looks;
    looks = 0;
    Array<Vector3, MemoryCategory::Meshes> normals;
    EXPECT_TRUE(heap->BuildSmoothNormals(normals, [] { return ++looks > 100; }));
    EXPECT_EQ(normals.GetCount(), kCount);
}

// Corners on a quarter circle around the box's minimum lie at one distance from it: a window of
// distances held them all, and each position scanned every corner (6.4 * 10^7 records for
// 8,000, 976 looks). The grid holds a position's few neighbours: the probe counts the looks
// (one per 65,536 records visited) and gives up far below the scan's; the normals are the scan's,
// bit for bit, with copies and corners just inside and outside the tolerance among them.
TEST(GFXMeshSubsetTest, SmoothNormalsOfCornersAtOneDistanceVisitOnlyTheirNeighbours)
{
    constexpr u32 kCount = 8000;
    VB* buffer = VB::Create(1, VB::kUsageStatic, 0, kCount);
    for (u32 v = 0; v < kCount; ++v) {
        const u32 point = v / 2;
        const f32 a = 1.5707964f * f32(point) / f32(kCount / 2 - 1);
        const f32 dz = v % 2 == 0 ? 0.0f : point % 3 == 0 ? 0.00009f : point % 3 == 1 ? 0.00011f : 0.0f;
        buffer->SetPosition(v, {std::cos(a), std::sin(a), dz});
    }
    SubsetHolder arc;
    arc->SetVertexBuffer(buffer);
    buffer->Release();
    const std::vector<Vector3> expected = SmoothedCornerByCorner(arc.Vertices());
    static u32 looks;
    looks = 0;
    Array<Vector3, MemoryCategory::Meshes> normals;
    ASSERT_TRUE(arc->BuildSmoothNormals(normals, [] { return ++looks > 50; }));
    ASSERT_EQ(normals.GetCount(), kCount);
    for (u32 v = 0; v < kCount; ++v)
        EXPECT_EQ(std::memcmp(&normals[v], &expected[v], sizeof(Vector3)), 0) << v;
}

// Positions close together but each its own: every corner still scans the others. A probe that
// answers true ends the work with no normal changed.
TEST(GFXMeshSubsetTest, SmoothNormalsStopWhenAskedTo)
{
    constexpr u32 kCount = 600;
    VB* buffer = VB::Create(1, VB::kUsageStatic, 0, kCount);
    for (u32 v = 0; v < kCount; ++v) {
        buffer->SetPosition(v, {f32(v) * 1e-7f, f32(v % 3) * 1e-6f, 0});
        buffer->SetNormal(v, {0, 0, 1});
    }
    SubsetHolder crowd;
    crowd->SetVertexBuffer(buffer);
    buffer->Release();
    EXPECT_FALSE(crowd->ComputeSmoothNormals(&StopNow));
    for (u32 v = 0; v < kCount; ++v)
        ASSERT_EQ(crowd.Vertices()->GetNormal(v), Vector3(0, 0, 1)) << v;
    EXPECT_TRUE(crowd->ComputeSmoothNormals(&GoOn));
    EXPECT_NE(crowd.Vertices()->GetNormal(0), Vector3(0, 0, 1));
}

// A heap of 20,000 vertices at one point, smoothed within an angle: each is compared with at most
// 1,024 of the others, not with all (4 * 10^8 comparisons, seconds under the sanitizers). The
// probe counts the looks (one per 65,536 comparisons) and gives up far below that.
TEST(GFXMeshSubsetTest, CreaseSmoothingOfAHeapAtOnePointIsBounded)
{
    constexpr u32 kCount = 20000;
    SubsetHolder heap;
    VB* buffer = VB::Create(1, VB::kUsageStatic, 0, kCount);
    for (u32 v = 0; v < kCount; ++v)
        buffer->SetNormal(v, {0, 0, 1});
    heap->SetVertexBuffer(buffer);
    buffer->Release();
    static u32 looks;
    looks = 0;
    EXPECT_TRUE(heap->SmoothNormalsWithinAngle(90.0f * 0.017453292f, [] { return ++looks > 1000; }));
    ExpectNear(heap.Vertices()->GetNormal(kCount - 1), {0, 0, 1});
}

// A heap of 200,000 copies of two vertices at one point, their normals 90 degrees apart: copies
// match the same others and share one sum, made once, instead of each being compared with 1,024
// others (2 * 10^8 comparisons, 3,125 looks). The probe counts the looks (one per 65,536
// comparisons) and gives up far below that. Within 60 degrees each kind keeps its direction;
// within 120 all are summed, the lengths of the normals counting.
TEST(GFXMeshSubsetTest, CreaseSmoothingOfCopiesSumsEachKindOnce)
{
    constexpr u32 kCount = 200000;
    for (const auto& [degrees, first, second] :
         {std::tuple{60.0f, Vector3(0, 0, 1), Vector3(0, 1, 0)},
          std::tuple{120.0f, Vector3(0, 1, 2).GetNormalized(), Vector3(0, 1, 2).GetNormalized()}}) {
        SubsetHolder heap;
        VB* buffer = VB::Create(1, VB::kUsageStatic, 0, kCount);
        for (u32 v = 0; v < kCount; ++v) {
            buffer->SetPosition(v, {0.5f, -2, 3});
            buffer->SetNormal(v, v % 2 == 0 ? Vector3(0, 0, 2) : Vector3(0, 1, 0));
        }
        heap->SetVertexBuffer(buffer);
        buffer->Release();
        static u32 looks;
        looks = 0;
        ASSERT_TRUE(heap->SmoothNormalsWithinAngle(degrees * 0.017453292f, [] { return ++looks > 100; })) << degrees;
        ExpectNear(heap.Vertices()->GetNormal(0), first);
        ExpectNear(heap.Vertices()->GetNormal(kCount - 1), second);
    }
}

TEST(GFXMeshSubsetTest, TangentsFollowTheTextureDirectionsAndHandedness)
{
    for (const auto& [tUp, w] : {std::pair{true, 1.0f}, std::pair{false, -1.0f}}) {
        const f32 t0 = tUp ? 0.0f : 1.0f, t1 = tUp ? 1.0f : 0.0f;
        SubsetHolder quad({{{0, 0, 0}, {0, t0}}, {{1, 0, 0}, {1, t0}}, {{0, 1, 0}, {0, t1}}, {{1, 1, 0}, {1, t1}}},
                          {0, 1, 2, 2, 1, 3});
        ASSERT_TRUE(quad->ComputeFlatNormals());
        ASSERT_TRUE(quad->ComputeVertexTangents());
        ASSERT_NE(quad->GetFlags() & GFXMeshSubset::kFlagHasTangents, 0u);
        VB* tangents = quad->GetTangentBuffer();
        ASSERT_EQ(tangents->GetVertexCount(), 4u);
        for (u32 v = 0; v < 4; ++v) {
            f32 t[4];
            std::memcpy(t, tangents->GetAttribute(v, VB::kTangent), sizeof t);
            EXPECT_NEAR(t[0], 1.0f, 1e-5f);
            EXPECT_NEAR(t[1], 0.0f, 1e-5f);
            EXPECT_NEAR(t[2], 0.0f, 1e-5f);
            EXPECT_EQ(t[3], w);
        }
        // A line list keeps the tangents it has.
        quad->SetPrimitiveType(GFXMeshSubset::kPrimitiveLineList);
        EXPECT_FALSE(quad->ComputeVertexTangents());
        EXPECT_EQ(quad->GetTangentBuffer(), tangents);
    }
}

TEST(GFXMeshSubsetTest, MorphClampsTheFactorAndLimitsTheDistance)
{
    SubsetHolder a({{{0, 0, 0}}}), b({{{3, 0, 0}}}), target({{{9, 9, 9}}});
    ASSERT_TRUE(target->Morph(&a.subset, &b.subset, 1, false, false, 2.0f, 0.0f));
    EXPECT_EQ(target.Vertices()->GetPosition(0), Vector3(3, 0, 0));
    ASSERT_TRUE(target->Morph(&a.subset, &b.subset, 1, false, false, 0.5f, 0.5f));
    ExpectNear(target.Vertices()->GetPosition(0), {0.5f, 0, 0});
    EXPECT_FALSE(target->Morph(&a.subset, nullptr, 1, false, false, 0.5f, 0.0f));
    // A subset morphing from itself, or between one source twice, still moves.
    ASSERT_TRUE(target->Morph(&target.subset, &b.subset, 1, false, false, 0.5f, 0.0f));
    ExpectNear(target.Vertices()->GetPosition(0), {1.75f, 0, 0});
    ASSERT_TRUE(target->Morph(&b.subset, &b.subset, 1, false, false, 0.5f, 0.0f));
    EXPECT_EQ(target.Vertices()->GetPosition(0), Vector3(3, 0, 0));
}

// Restructuring ---------------------------------------------------------------------------------

TEST(GFXMeshSubsetTest, WeldingTwoTrianglesLeavesFourVerticesDrawingTheSameTriangles)
{
    SubsetHolder s({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 1, 0}}, {{1, 0, 0}}, {{1, 1, 0}}});
    EXPECT_FALSE(s->Optimize());
    const auto before = AsSet(DrawnTriangles(s.subset));
    ASSERT_TRUE(s->CreateSequentialIndexBuffer());
    ASSERT_TRUE(s->Optimize());
    EXPECT_EQ(s.Vertices()->GetVertexCount(), 4u);
    EXPECT_EQ(s->GetIndexBuffer()->GetIndexCount(), 6u);
    EXPECT_EQ(s->GetIndexBuffer()->GetIndexSize(), 2u);
    EXPECT_EQ(AsSet(DrawnTriangles(s.subset)), before);
}

// An index list as long as the vertex list is not taken to be the sequential one: welding must
// keep the triangles whatever order the list has.
TEST(GFXMeshSubsetTest, WeldingKeepsTheTrianglesOfAnIndexListInAnyOrder)
{
    SubsetHolder s({{{0, 0, 0}}, {{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{2, 2, 0}}},
                   {1, 2, 3, 0, 4, 5});
    const auto before = AsSet(DrawnTriangles(s.subset));
    ASSERT_TRUE(s->Optimize());
    EXPECT_EQ(s.Vertices()->GetVertexCount(), 5u);
    EXPECT_EQ(AsSet(DrawnTriangles(s.subset)), before);
}

TEST(GFXMeshSubsetTest, WeldingComparesTextureCoordinatesWithinTheirTolerance)
{
    for (const auto& [delta, welded] : {std::pair{0.002f, false}, std::pair{0.0005f, true}}) {
        SubsetHolder s({{{0, 0, 0}, {0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 0}, {delta, 0}}, {{0, 1, 0}}, {{1, 1, 0}}},
                       {0, 1, 2, 3, 4, 5});
        ASSERT_TRUE(s->Optimize());
        EXPECT_EQ(s.Vertices()->GetVertexCount(), welded ? 4u : 5u) << delta;
    }
}

TEST(GFXMeshSubsetTest, SequentialIndexBuffersShrinkTo16BitsWhenTheyCan)
{
    for (const auto& [count, size] : {std::pair{1000u, 2u}, std::pair{70000u, 4u}}) {
        GFXMeshSubset s;
        VB* buffer = VB::Create(5, VB::kUsageStatic, 0, count);
        s.SetVertexBuffer(buffer);
        buffer->Release();
        ASSERT_TRUE(s.CreateSequentialIndexBuffer());
        EXPECT_EQ(s.GetIndexBuffer()->GetIndexSize(), size);
        EXPECT_EQ(s.GetIndexBuffer()->GetIndex(count - 1), count - 1);
    }
    GFXMeshSubset empty;
    EXPECT_FALSE(empty.CreateSequentialIndexBuffer());
}

// Every layout keeps its attributes when expanded, not only the position-normal ones.
TEST(GFXMeshSubsetTest, ConvertingToNonIndexedCopiesWholeVertices)
{
    SubsetHolder s({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 1, 0}}}, {0, 1, 2, 2, 1, 3}, 5);
    for (u32 v = 0; v < 4; ++v)
        s.Vertices()->SetColor(v, 0x10203000u + v);
    IB* lod = NewIndices({0, 1, 2});
    s->AddLOD(lod, 0.5f);
    lod->Release();
    s->ConvertToNonIndexed();
    EXPECT_EQ(s->GetIndexBuffer(), nullptr);
    EXPECT_EQ(s->GetFlags() & (GFXMeshSubset::kFlagIndexed | GFXMeshSubset::kFlagHasLODs), 0u);
    EXPECT_EQ(s->GetLODCount(), 0u);
    ASSERT_EQ(s.Vertices()->GetVertexCount(), 6u);
    EXPECT_EQ(s.Vertices()->GetFormat(), 5u);
    const u32 expected[6] = {0, 1, 2, 2, 1, 3};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(s.Vertices()->GetColor(i), 0x10203000u + expected[i]) << i;
        EXPECT_EQ(s.Vertices()->GetPosition(i), Vector3(f32(expected[i] & 1), f32(expected[i] >> 1), 0));
    }
}

TEST(GFXMeshSubsetTest, TrianglesSortAlongAnAxisByTheirNearestCorner)
{
    SubsetHolder s({{{5, 0, 0}}, {{6, 0, 0}}, {{5, 1, 0}}, {{1, 0, 0}}, {{9, 0, 0}}, {{1, 1, 0}}, {{3, 0, 0}},
                    {{4, 0, 0}}, {{3, 1, 0}}},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(s->ComputeBoundingBox());
    ASSERT_TRUE(s->SortIndexBuffersFromAxis({1, 0, 0}));
    const u32 expected[9] = {3, 4, 5, 6, 7, 8, 0, 1, 2};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(s->GetIndexBuffer()->GetIndex(i), expected[i]);
    SubsetHolder unindexed({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
    EXPECT_FALSE(unindexed->SortIndexBuffersFromAxis({1, 0, 0}));
}

// Box generators --------------------------------------------------------------------------------

TEST(GFXMeshGeneratorTest, SkyBoxFacesLookInwardOneSubsetPerFace)
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    ASSERT_TRUE(GFXMeshGenerator::GetInstance()->CreateSkyBox(mesh, {2, 2, 2}));
    ASSERT_EQ(mesh->GetSubsetCount(), 6u);
    // Front, right, back, left, top, bottom: the normal points back to the centre.
    const Vector3 inward[6] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (u32 face = 0; face < 6; ++face) {
        GFXMeshSubset* subset = mesh->GetSubsetAt(face);
        VB* vertices = subset->GetVertexBuffer();
        ASSERT_EQ(vertices->GetVertexCount(), 4u) << face;
        ASSERT_EQ(subset->GetIndexBuffer()->GetIndexCount(), 6u);
        for (u32 v = 0; v < 4; ++v) {
            ExpectNear(vertices->GetNormal(v), inward[face]);
            ExpectNear(vertices->GetPosition(v).Scaled(inward[face]), -inward[face].Scaled(inward[face]));
        }
    }
    mesh->Release();
}

TEST(GFXMeshGeneratorTest, UnitBoxIsClosedAndLooksOutward)
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    ASSERT_TRUE(GFXMeshGenerator::GetInstance()->CreateBox(subset, {1, 1, 1}, {0, 0, 0}));
    VB* vertices = subset->GetVertexBuffer();
    IB* indices = subset->GetIndexBuffer();
    EXPECT_EQ(vertices->GetVertexCount(), 24u);
    ASSERT_EQ(indices->GetIndexCount(), 36u);
    for (u32 c = 0; c < 36; c += 3) {
        const Vector3 p0 = vertices->GetPosition(indices->GetIndex(c)), p1 = vertices->GetPosition(indices->GetIndex(c + 1)),
                      p2 = vertices->GetPosition(indices->GetIndex(c + 2));
        const Vector3 n = (p1 - p0).Cross(p2 - p1);
        const Vector3 centre = (p0 + p1 + p2) * (1.0f / 3.0f);
        EXPECT_GT(n.Dot(centre), 0.0f) << c;
        EXPECT_NEAR(std::max({std::fabs(p0.x), std::fabs(p0.y), std::fabs(p0.z)}), 0.5f, 1e-6f);
    }
    // Every edge is shared by exactly two triangles, walked in opposite directions.
    std::multiset<std::pair<std::tuple<f32, f32, f32>, std::tuple<f32, f32, f32>>> edges;
    for (u32 c = 0; c < 36; ++c) {
        const Vector3 a = vertices->GetPosition(indices->GetIndex(c));
        const Vector3 b = vertices->GetPosition(indices->GetIndex(c % 3 == 2 ? c - 2 : c + 1));
        edges.insert({{a.x, a.y, a.z}, {b.x, b.y, b.z}});
    }
    for (const auto& [a, b] : edges)
        EXPECT_EQ(edges.count({b, a}), 1u);
    mesh->Release();
}
