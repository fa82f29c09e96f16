/*
 * Builds culling trees over rows of small triangles spread along x and checks how the nodes split,
 * how the index array is laid out, what a build costs in memory and which triangles a view
 * selects. MakeTriangles gives every triangle three vertices of its own, so an index identifies
 * its triangle wherever the tree moves it. A tree must be built before Cull can fill an output
 * buffer; Region supplies the planes and Written reads the result back as triangles.
 */
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace Corvane::EngineCore;
using Triangle = std::array<u32, 3>;

// Buffers released at the end of the test.
struct Geometry {
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    ~Geometry()
    {
        if (vertices != nullptr)
            vertices->Release();
        if (indices != nullptr)
            indices->Release();
    }
};

// One small triangle per x position, lying in the y-z square [0, 1]; indexed in order.
void MakeTriangles(Geometry& g, const std::vector<f32>& xs, bool indexed)
{
    g.vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageCPUOnly, 0, u32(xs.size() * 3));
    ASSERT_NE(g.vertices, nullptr);
    for (u32 t = 0; t < xs.size(); ++t) {
        g.vertices->SetPosition(t * 3 + 0, {xs[t], 0.0f, 0.0f});
        g.vertices->SetPosition(t * 3 + 1, {xs[t], 1.0f, 0.0f});
        g.vertices->SetPosition(t * 3 + 2, {xs[t], 0.0f, 1.0f});
    }
    if (!indexed)
        return;
    g.indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageCPUOnly, 0, u32(xs.size() * 3));
    ASSERT_NE(g.indices, nullptr);
    for (u32 i = 0; i < xs.size() * 3; ++i)
        g.indices->SetIndex(i, i);
}

std::vector<f32> Spread(u32 count)
{
    std::vector<f32> xs;
    for (u32 t = 0; t < count; ++t)
        xs.push_back(f32(t) * 2.0f);
    return xs;
}

// An axis-aligned region as six inward planes.
Frustum Region(const Vector3& min, const Vector3& max)
{
    // A point is inside where a * x + b * y + c * z + d is not negative: min.x = 99 gives x - 99
    // >= 0 and max.x = 103 gives 103 - x >= 0.
    Frustum f;
    f.planes[0] = Plane(1, 0, 0, -min.x);
    f.planes[1] = Plane(-1, 0, 0, max.x);
    f.planes[2] = Plane(0, 1, 0, -min.y);
    f.planes[3] = Plane(0, -1, 0, max.y);
    f.planes[4] = Plane(0, 0, 1, -min.z);
    f.planes[5] = Plane(0, 0, -1, max.z);
    return f;
}

std::vector<Triangle> Written(const GFXIndexBuffer* out)
{
    std::vector<Triangle> triangles;
    // Adding to i instead of subtracting from the count keeps the unsigned comparison right for an
    // empty buffer, and a partial triangle at the end is skipped.
    for (u32 i = 0; i + 3 <= out->GetDrawIndexCount(); i += 3)
        triangles.push_back({out->GetIndex(i), out->GetIndex(i + 1), out->GetIndex(i + 2)});
    return triangles;
}

TEST(GFXCullingTree, SplitsOnlyAboveOneHundredAndTwentyEightTrianglesAndWithinTheBudget)
{
    struct Case {
        u32 indexCount;
        u32 budget;
        bool split;
    };
    // 128 triangles are 384 indices. The limit is tested on the index count, so one index more is
    // enough to split, and a budget of 0 keeps 387 indices in a single root.
    for (const Case& c : {Case{384, 16, false}, Case{385, 16, true}, Case{387, 16, true}, Case{387, 0, false}}) {
        SCOPED_TRACE(c.indexCount);
        Geometry g;
        MakeTriangles(g, Spread(130), true);
        // 130 triangles make 390 indices; shrinking the buffer sets the exact count under test.
        ASSERT_TRUE(g.indices->Resize(c.indexCount));
        GFXCullingTree tree;
        ASSERT_TRUE(tree.Build(g.vertices, g.indices, c.budget));
        EXPECT_EQ(tree.GetNodes().GetCount() > 1, c.split);
        // The depth reads 1 either way, so the node count is what tells a split from a single
        // leaf.
        EXPECT_EQ(tree.GetDepth(), 1u);
        if (!c.split) {
            EXPECT_EQ(tree.GetNodes()[0].indexCount, c.indexCount);
            EXPECT_EQ(tree.GetNodes()[0].upperChild, -1);
        }
    }
}

TEST(GFXCullingTree, BuildsPreOrderNodesHoldingEveryTriangleOnce)
{
    Geometry g;
    MakeTriangles(g, Spread(1000), false);
    GFXCullingTree tree;
    ASSERT_TRUE(tree.Build(g.vertices, nullptr, 16));
    const Array<GFXCullingTree::Node>& nodes = tree.GetNodes();
    ASSERT_GT(nodes.GetCount(), 3u);
    EXPECT_EQ(nodes.GetCapacity(), nodes.GetCount());
    EXPECT_GT(tree.GetDepth(), 1u);
    u32 total = 0;
    // Running sum of the counts so far; an inner node with no indices of its own leaves it
    // unchanged.
    u32 expectedFirst = 0;
    for (u32 i = 0; i < nodes.GetCount(); ++i) {
        // Node order is the order of the index array, and children follow their parent.
        EXPECT_EQ(nodes[i].firstIndex, expectedFirst);
        expectedFirst += nodes[i].indexCount;
        total += nodes[i].indexCount;
        if (nodes[i].upperChild >= 0) {
            EXPECT_EQ(nodes[u32(nodes[i].upperChild)].parent, i32(i));
        }
        if (nodes[i].upperChild >= 0 && nodes[i].lowerChild >= 0) {
            EXPECT_LT(nodes[i].upperChild, nodes[i].lowerChild);
        }
    }
    EXPECT_EQ(total, 3000u);
    EXPECT_EQ(tree.GetIndices().GetCount(), 3000u);
}

TEST(GFXCullingTree, ATriangleOnTheSplitPlaneGoesToTheUpperChild)
{
    // 65 triangles at x = 0 and 65 at x = 10 put the mean of the corners at 5, where the last one lies.
    std::vector<f32> xs(65, 0.0f);
    // The mean is (65 * 0 + 65 * 10 + 5) / 131 = 5 exactly. 131 triangles exceed the limit of 128,
    // and the halves of 66 and 65 do not, hence three nodes.
    xs.insert(xs.end(), 65, 10.0f);
    xs.push_back(5.0f);
    Geometry g;
    MakeTriangles(g, xs, true);
    GFXCullingTree tree;
    ASSERT_TRUE(tree.Build(g.vertices, g.indices, 16));
    const Array<GFXCullingTree::Node>& nodes = tree.GetNodes();
    ASSERT_EQ(nodes.GetCount(), 3u);
    // The widest axis is x, 10 against 1 for y and z, and it is numbered 1 here.
    EXPECT_EQ(nodes[0].splitAxis, 1);
    EXPECT_EQ(nodes[0].splitValue, 5.0f);
    EXPECT_EQ(nodes[0].indexCount, 0u);
    const GFXCullingTree::Node& upper = nodes[u32(nodes[0].upperChild)];
    EXPECT_EQ(upper.indexCount, 66u * 3);
    EXPECT_EQ(nodes[u32(nodes[0].lowerChild)].indexCount, 65u * 3);
    EXPECT_EQ(upper.box.min.x, 5.0f);
    bool found = false;
    // The last triangle is number 130, so its first vertex is 390; the tree reorders triangles,
    // hence the search.
    for (u32 i = upper.firstIndex; i < upper.firstIndex + upper.indexCount; ++i)
        found = found || tree.GetIndices()[i] == 130 * 3;
    EXPECT_TRUE(found);
}

TEST(GFXCullingTree, RefusesGeometryItCannotHold)
{
    struct Case {
        const char* name;
        u32 vertexCount;
        bool atOrigin;
        bool emptyIndices;
        bool indexPastVertices;
        bool builds;
    };
    // The tree keeps u16 indices, and 65535 vertices is the largest count accepted. The first
    // three cases leave the index buffer null, so the vertices are taken in order.
    const Case cases[] = {
        {"65535 vertices", 65535, false, false, false, true},
        {"65536 vertices", 65536, false, false, false, false},
        {"all at the origin", 30, true, false, false, false},
        {"empty index buffer", 30, false, true, false, false},
        {"index past the vertices", 30, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g;
        g.vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageCPUOnly, 0, c.vertexCount);
        ASSERT_NE(g.vertices, nullptr);
        for (u32 v = 0; v < c.vertexCount; ++v)
            g.vertices->SetPosition(v, c.atOrigin ? Vector3{0, 0, 0} : Vector3{f32(v % 97), f32(v % 89), f32(v % 83)});
        if (c.emptyIndices || c.indexPastVertices) {
            g.indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageCPUOnly, 0, c.emptyIndices ? 0 : 3);
            if (c.indexPastVertices) {
                g.indices->SetIndex(0, 0);
                g.indices->SetIndex(1, 1);
                // One past the last vertex: 30, where 29 is the highest valid index.
                g.indices->SetIndex(2, c.vertexCount);
            }
        }
        GFXCullingTree tree;
        EXPECT_EQ(tree.Build(g.vertices, g.indices, 16), c.builds);
        EXPECT_EQ(tree.GetNodes().GetCount() > 0, c.builds);
    }
}

// A tree's build takes about 16 bytes an index for a moment, then keeps its nodes and index
// list: both count against the game budget, and a build that does not fit makes no tree.
TEST(GFXCullingTree, CountsWhatItHoldsAgainstTheGameBudget)
{
    Geometry g;
    MakeTriangles(g, Spread(4000), true);
    // Taken after the geometry exists, so the differences below belong to the tree alone.
    const u64 before = GameBudget::GetUsed();
    {
        GFXCullingTree tree;
        // 4000 triangles are 12000 indices, and 16 bytes each make 192000; the limit allows one
        // byte less.
        GameBudget::SetLimit(before + 12000 * 16 - 1);
        EXPECT_FALSE(tree.Build(g.vertices, g.indices, 16));
        EXPECT_EQ(GameBudget::GetUsed(), before);
        // The limit has to go before the second build, which repeats the first with the same
        // input.
        GameBudget::Reset();
        ASSERT_TRUE(tree.Build(g.vertices, g.indices, 16));
        // Capacity and not count, because the budget is charged for what is allocated.
        const u64 held = u64(tree.GetNodes().GetCapacity()) * sizeof(GFXCullingTree::Node) +
                         u64(tree.GetIndices().GetCapacity()) * sizeof(u16);
        EXPECT_EQ(GameBudget::GetUsed(), before + held);
        EXPECT_GE(held, 12000u * sizeof(u16));
    }
    // The inner scope has destroyed the tree, which gives back everything it held.
    EXPECT_EQ(GameBudget::GetUsed(), before);
}

TEST(GFXCullingTree, CullWritesTheTrianglesOfTheNodesInView)
{
    Geometry g;
    MakeTriangles(g, Spread(1000), true);
    GFXCullingTree tree;
    ASSERT_TRUE(tree.Build(g.vertices, g.indices, 16));
    GFXIndexBuffer* out = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageCPUOnly, 0, 3000);
    ASSERT_NE(out, nullptr);
    Matrix44 identity;

    // Missing the whole subset: nothing written.
    ASSERT_TRUE(tree.Cull(out, Region({-10, -10, -10}, {-5, 5, 5}), nullptr, identity));
    EXPECT_EQ(out->GetDrawIndexCount(), 0u);

    // Containing it: every triangle exactly once.
    ASSERT_TRUE(tree.Cull(out, Region({-1, -1, -1}, {3000, 2, 2}), nullptr, identity));
    // The tree writes triangles in its own order, so they are sorted before being compared with
    // the source.
    std::vector<Triangle> all = Written(out);
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 1000u);
    for (u32 t = 0; t < 1000; ++t)
        EXPECT_EQ(all[t], (Triangle{t * 3, t * 3 + 1, t * 3 + 2}));

    // A slice near x = 0 in an object moved by +100: only leaves near that end are written,
    // and they hold the triangles there.
    Matrix44 moved;
    // In object space the slice x 99 to 103 becomes -1 to 3, which holds the triangles at x = 0
    // and x = 2, indices 0 to 2 and 3 to 5.
    moved.SetTranslation({100, 0, 0});
    Matrix44 inverse;
    ASSERT_TRUE(inverse.SetInverse(moved));
    ASSERT_TRUE(tree.Cull(out, Region({99, -1, -1}, {103, 2, 2}), &inverse, moved));
    const std::vector<Triangle> near = Written(out);
    EXPECT_GT(near.size(), 0u);
    // Whole leaves are written, so neighbours outside the slice may come along. The bound is the
    // 128 triangles one leaf can hold, and the checks below ask for inclusion and not equality.
    EXPECT_LE(near.size(), 128u);
    EXPECT_NE(std::find(near.begin(), near.end(), Triangle{0, 1, 2}), near.end());
    EXPECT_NE(std::find(near.begin(), near.end(), Triangle{3, 4, 5}), near.end());
    out->Release();
}

TEST(GFXCullingTree, CullNeverWritesPastTheOutputBuffer)
{
    Geometry g;
    MakeTriangles(g, Spread(1000), true);
    GFXCullingTree tree;
    ASSERT_TRUE(tree.Build(g.vertices, g.indices, 16));
    // 500 is not a multiple of three: the output is cut by index, after 166 triangles and two
    // indices of the next.
    GFXIndexBuffer* out = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageCPUOnly, 0, 500);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(tree.Cull(out, Region({-1, -1, -1}, {3000, 2, 2}), nullptr, Matrix44()));
    EXPECT_EQ(out->GetDrawIndexCount(), 500u);
    // The first indices of the tree, in its order, fill the buffer.
    for (u32 i = 0; i < 500; ++i)
        ASSERT_EQ(out->GetIndex(i), tree.GetIndices()[i]) << i;
    out->Release();

    EXPECT_FALSE(tree.Cull(nullptr, Region({0, 0, 0}, {1, 1, 1}), nullptr, Matrix44()));
}

} // namespace
