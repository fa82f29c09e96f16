/*
 * These tests build small terrains chunk by chunk and check the tree laid over them: its blocks
 * and links, its reading and saving, height queries, the choice of active nodes for a camera, and
 * the vegetation instances filled for a frame. A terrain assembled by hand takes its chunks first,
 * then ComputeBounds, then Build; Grid hands one over with the tree already built. Camera tests
 * pass a list of cameras to Update and read the results from the tree or the layer. The game
 * budget and the warning callback outlive a single terrain, so the tests that change them put them
 * back at the end.
 */
#include "TerrainTestsSupport.h"

#include "EngineCore/Kernel/ResourceType.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace TerrainTestsSupport;

namespace {

using Tree = TerrainTest;
using Node = TerrainChunkTree::Node;
// Marks an absent link: an empty child place in an inner node, and in the section written below
// also the root's parent and chunk.
constexpr u32 kNone = TerrainChunkTree::kNone;

// Blocks are as wide as the shorter side of the grid. A 4 x 2 grid gives two blocks of 2 x 2, so 2
// roots and 8 leaves make 10 nodes at depth 2. A 1 x 1 grid has one node that is root and leaf at
// once.
TEST_F(Tree, BuildCoversTheGridWithSquareBlocks)
{
    struct Case {
        u32 columns, rows;
        u32 nodes, roots;
        u8 depth;
        // Empty for the single-chunk grid, whose root has no children to look at.
        std::vector<u32> firstRootLeaves;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, {}},
        {4, 2, 10, 2, 2, {0, 4, 1, 5}},
        {2, 4, 10, 2, 2, {0, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const TerrainChunkTree& tree = Grid(c.columns, c.rows).GetChunkTree();
        EXPECT_EQ(tree.GetNodeCount(), c.nodes);
        ASSERT_EQ(tree.GetRootCount(), c.roots);
        EXPECT_EQ(tree.GetTotalDepth(), c.depth);
        const Node& root = tree.GetNodeAt(tree.GetRootAt(0));
        // With one chunk the root itself names chunk 0, and the checks of levels, children and the
        // 64-unit box below do not apply.
        if (c.firstRootLeaves.empty()) {
            EXPECT_EQ(root.chunk, 0u);
            continue;
        }
        for (u32 r = 0; r < c.roots; ++r)
            EXPECT_EQ(tree.GetNodeAt(tree.GetRootAt(r)).level, 1);
        // Children run along z before x. In the 4 x 2 grid chunk = column + 4 x row, so the first
        // block lists (0,0), (0,1), (1,0), (1,1) as chunks 0, 4, 1, 5.
        for (u32 k = 0; k < 4; ++k) {
            const Node& leaf = tree.GetNodeAt(root.children[k]);
            EXPECT_EQ(leaf.chunk, c.firstRootLeaves[k]);
            EXPECT_EQ(leaf.parent, tree.GetRootAt(0));
        }
        EXPECT_EQ(root.box.min, Vector3(0, 0, 0));
        EXPECT_EQ(root.box.max, Vector3(64, 10, 64));
        // The root's object sits at the middle of its box in x and z, (0 + 64) / 2 = 32, but at
        // height 0 and not at the middle of the 0 to 10 range.
        EXPECT_EQ(root.object->GetTransform().GetGlobalTranslation(), Vector3(32, 0, 32));
    }
}

// A tree section for a 2 x 2 grid: one root (node 0) over four leaves.
struct Section {
    // The defaults describe a sound section; a case overwrites just the values it wants to be
    // wrong.
    std::vector<u16> roots{0};
    u16 nodeCount = 5;
    u32 children[4] = {1, 2, 3, 4};
    u32 leafParent[4] = {0, 0, 0, 0};
    u32 leafChunk[4] = {0, 1, 2, 3};

    // Writes the roots, the node count, then five node records whatever nodeCount says. That lets
    // a case claim more nodes than the bytes hold, or fewer, without changing the rest of the
    // layout.
    Bytes Build() const
    {
        Writer w;
        w.U16(u16(roots.size()));
        for (u16 root : roots)
            w.U16(root);
        w.U16(nodeCount);
        // The root's record is parent, chunk, flags, box, three names and then its four children.
        // A leaf's record has flags 0 and stops there, so the two kinds differ in length and the
        // reader has to go by the flags.
        w.U32(kNone).U32(kNone).U32(0x1).Vec3(0, 0, 0).Vec3(64, 10, 64).Str("c").Str("n").Str("l");
        for (u32 child : children)
            w.U32(child);
        for (u32 k = 0; k < 4; ++k)
            w.U32(leafParent[k]).U32(leafChunk[k]).U32(0);
        return w.bytes;
    }
};

// Load answers true for a malformed section as well, because it builds the tree from the chunks
// instead. The result has the same five nodes either way, so the count alone cannot tell a read
// tree from a built one; the root's name does.
TEST_F(Tree, MalformedSectionsFallBackToBuilding)
{
    struct Case {
        const char* label;
        std::function<void(Section&)> spoil;
        u32 nodes;
    };
    // The spoiled links cover different rules: an index must exist, a node is reached just once,
    // and a child must name the parent that lists it. With children 1, 2, 3, 1 each index is in
    // range, yet leaf 1 is reached twice and leaf 4 not at all.
    const Case cases[] = {
        {"sound", [](Section&) {}, 5},
        {"root out of range", [](Section& s) { s.roots[0] = 9; }, 5},
        {"child out of range", [](Section& s) { s.children[2] = 77; }, 5},
        {"cycle back to the root", [](Section& s) { s.children[3] = 0; }, 5},
        {"node reached twice", [](Section& s) { s.children[3] = 1; }, 5},
        {"leaf of a missing chunk", [](Section& s) { s.leafChunk[1] = 4; }, 5},
        {"child naming another parent", [](Section& s) { s.leafParent[0] = 3; }, 5},
        {"no roots", [](Section& s) { s.roots.clear(); }, 5},
        {"node count beyond the data", [](Section& s) { s.nodeCount = 60000; }, 5},
        {"inner node without children",
         [](Section& s) {
             // One node and no children leaves no index out of range, so the rule at work is that
             // an inner node needs at least one child.
             s.nodeCount = 1;
             for (u32& child : s.children)
                 child = kNone;
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh terrain for each case, so that a tree loaded by one case is not what the next
        // one finds.
        Terrain& t = Grid(2, 2);
        Section section;
        c.spoil(section);
        LoadWith(section.Build(), [&](File& file) { EXPECT_TRUE(t.GetChunkTree().Load(file, 39, &t)); });
        const TerrainChunkTree& tree = t.GetChunkTree();
        EXPECT_EQ(tree.GetNodeCount(), c.nodes);
        ASSERT_EQ(tree.GetRootCount(), 1u);
        // A read tree keeps the names of its inner node; a built one has none.
        EXPECT_EQ(tree.GetNodeAt(tree.GetRootAt(0)).names[0] == "c", std::string(c.label) == "sound");
    }
}

// Chunks 0 and 1 carry two names each and chunks 2 and 3 none. Empty names are not reported, so
// the third name of each chunk never shows up in the list.
TEST_F(Tree, ReferencedTexturesComeFromTheNodesBelowTheRoots)
{
    struct Case {
        u32 type;
        u32 flags;
        bool filter;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {ResourceType::Texture, 0, false, {"c0", "n0", "c1", "n1"}},
        {ResourceType::kAny, 0, false, {"c0", "n0", "c1", "n1"}},
        {ResourceType::Mesh, 0, false, {}},
        {ResourceType::Texture, Terrain::kFlagSkipInnerNodeTextures, false, {}},
        {ResourceType::Texture, 0, true, {}},
    };
    for (const Case& c : cases) {
        Terrain& t = NewTerrain();
        for (u32 i = 0; i < 4; ++i) {
            TerrainChunk* chunk = AddChunk(t, i % 2, i / 2, 32.0f, 3);
            if (i < 2)
                chunk->SetTextureNames(String(("c" + std::to_string(i)).c_str()), String(("n" + std::to_string(i)).c_str()),
                                       String(""));
        }
        // The bounds must be known before Build, which lays its blocks over the grid they
        // describe.
        t.ComputeBounds();
        ASSERT_TRUE(t.GetChunkTree().Build(&t));
        // Set after Build, so the flag acts on the search and not on the shape of the tree.
        t.SetFlags(c.flags);
        Array<ResourceRef> found;
        // The return value says whether something was found, so it is expected true exactly when
        // the case lists names.
        EXPECT_EQ(t.SearchReferencedResources(c.type, found, c.filter, false), !c.names.empty());
        std::vector<std::string> names;
        for (const ResourceRef& ref : found) {
            EXPECT_EQ(ref.type, ResourceType::Texture);
            names.push_back(ref.name.GetBuffer());
        }
        // Compares the order too, and a name reported twice would fail here.
        EXPECT_EQ(names, c.names);
    }
}

// The surface is known in closed form, so results can be checked between the samples. With samples
// 1 unit apart and a second derivative of 0.02, bilinear sampling is off by at most 0.02 / 8 =
// 0.0025 for each axis, 0.005 together, which the tolerance of 0.006 allows.
TEST_F(Tree, HeightsAndNormalsFollowAParaboloid)
{
    auto h = [](f32 x, f32 z) { return 0.01f * ((x - 32) * (x - 32) + (z - 32) * (z - 32)); };
    Terrain& t = Grid(2, 2, 32.0f, 33, h);
    // Normals are worked out from the heights one chunk at a time, and must be there before they
    // are queried.
    for (u32 i = 0; i < 4; ++i)
        t.GetChunkAt(i)->GetGeometryMap().ComputeNormals(0);
    // The points fall in all four chunks: two in chunk 0 and one in each of the others, so the
    // step from a terrain position to a chunk and a place inside it is covered for each.
    const f32 points[][2] = {{10.3f, 20.7f}, {40.5f, 50.2f}, {5.0f, 44.0f}, {29.9f, 2.1f}, {55.5f, 12.25f}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        f32 height = 0;
        Vector3 normal;
        ASSERT_TRUE(t.GetHeightAndNormal(p[0], p[1], height, normal));
        EXPECT_NEAR(height, h(p[0], p[1]), 0.006f);
        // The slope is 0.02 x (x - 32) along x and likewise along z; the upward normal of a height
        // field is (-slope x, 1, -slope z), normalized.
        const Vector3 expected = Vector3(-0.02f * (p[0] - 32), 1.0f, -0.02f * (p[1] - 32)).GetNormalized();
        EXPECT_NEAR(normal.x, expected.x, 0.02f);
        EXPECT_NEAR(normal.y, expected.y, 0.02f);
        EXPECT_NEAR(normal.z, expected.z, 0.02f);
    }
    // The far corner is on the terrain and uses the last chunk; just outside is refused.
    f32 height = -1;
    EXPECT_TRUE(t.GetHeight(64, 64, height));
    EXPECT_NEAR(height, h(64, 64), 1e-4f);
    // Values no query would give here: a refused query must leave its outputs untouched, and the
    // last two checks look for exactly these.
    height = -1;
    Vector3 normal(7, 7, 7);
    EXPECT_FALSE(t.GetHeight(64.01f, 10, height));
    EXPECT_FALSE(t.GetNormal(10, -0.01f, normal));
    EXPECT_EQ(height, -1.0f);
    EXPECT_EQ(normal, Vector3(7, 7, 7));
}

TEST_F(Tree, QueriesOnDegenerateGridsAnswerWithoutReadingPastTheChunks)
{
    // A grid of 2 x 2 cells with the last chunk missing, a terrain of zero width, and one whose
    // chunk size truncates to 0.
    Terrain& partial = NewTerrain();
    // Chunks 0, 1 and 2 fill three cells, all at height 4. The point (60, 60) lies in column 1,
    // row 1, which would be chunk 3: the query is still accepted and gives 0, not a neighbour's 4.
    for (u32 i = 0; i < 3; ++i)
        AddChunk(partial, i % 2, i / 2, 32.0f, 3, [](f32, f32) { return 4.0f; });
    partial.ComputeBounds();
    ASSERT_TRUE(partial.GetChunkTree().Build(&partial));
    f32 height = -1;
    EXPECT_TRUE(partial.GetHeight(60, 60, height));
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(partial.GetChunkTree().GetHeightAt(false, 10, 10), 4.0f);

    for (f32 width : {0.0f, 0.5f}) {
        SCOPED_TRACE(width);
        Terrain& thin = NewTerrain();
        TerrainChunk* chunk = AddChunk(thin, 0, 0, 32.0f, 3, [](f32, f32) { return 2.0f; });
        // The box is replaced before ComputeBounds, so the terrain takes the thin width and not
        // the 32 units the chunk was added with.
        chunk->SetBox(Box{{5, 0, 5}, {5 + width, 1, 5 + width}});
        thin.ComputeBounds();
        ASSERT_TRUE(thin.GetChunkTree().Build(&thin));
        EXPECT_TRUE(thin.GetHeight(5, 5, height));
        EXPECT_EQ(height, 2.0f);
        EXPECT_EQ(thin.GetChunkTree().GetHeightAt(false, 5, 5), 2.0f);
    }
}

// Values from a file that no real terrain has: a chunk wider than a u32 counts and an anchor at
// a position that is not a number. Neither may reach an integer conversion out of range (the
// sanitizer build stops there); the anchor is drawn fully faded.
TEST_F(Tree, ValuesBeyondIntegersAreKeptInRange)
{
    Terrain& wide = NewTerrain();
    TerrainChunk* chunk = AddChunk(wide, 0, 0, 32.0f, 3, [](f32, f32) { return 2.0f; });
    // 3e21 is an ordinary f32 but far above the largest u32, about 4.29e9, so a width converted
    // without a clamp would be out of range.
    chunk->SetBox(Box{{0, 0, 0}, {3e21f, 1, 3e21f}});
    wide.ComputeBounds();
    ASSERT_TRUE(wide.GetChunkTree().Build(&wide));
    f32 height = -1;
    EXPECT_TRUE(wide.GetHeight(1e21f, 1e21f, height));

    Terrain& t = Grid(1, 1);
    u32 layerIndex = 0;
    ASSERT_TRUE(t.AddVegetationLayer(layerIndex));
    TerrainVegetationLayer& layer = *t.GetVegetationLayerAt(layerIndex);
    layer.viewDistance = 1e30f; // squared: infinite
    TerrainChunk& only = *t.GetChunkAt(0);
    only.GetVegetationInfos().AddEmpty(layerIndex);
    // A NaN makes every ordered comparison false, so neither a "nearer than" nor a "farther than"
    // test decides the alpha of this anchor by itself.
    TerrainChunk::EntityAnchor anchor;
    anchor.position = Vector3(std::nanf(""), 0, 0);
    // The low byte is the alpha and starts at 255, so the 0 expected below has to come from the
    // fade.
    anchor.color = 0x336699FF;
    only.GetVegetationInfos().GetValueAt(0).anchors.Add(anchor);
    Array<Object*> cameras;
    cameras.Add(Camera({16, 5, 60}));
    t.Update(cameras);
    for (const GFXEntityAnchor& record : layer.GetInstances())
        EXPECT_EQ(record.color & 0xFF, 0u);
}

// Level of detail and streaming ---------------------------------------------------------------

std::vector<u32> ActiveNodes(const TerrainChunkTree& tree)
{
    std::vector<u32> out;
    for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i)
        out.push_back(tree.GetActiveNodeAt(i).node);
    // The tree lists active nodes by visibility and distance. Sorting by index lets the callers
    // compare them as a set with lists gathered in index order.
    std::sort(out.begin(), out.end());
    return out;
}

// Three settings on one terrain: a camera so far off that the roots are enough, a threshold of 0
// that forces the leaves whatever the distance, and a threshold of 0.5 close by, used to check the
// drawing order.
TEST_F(Tree, LevelOfDetailGoesFromRootsFarAwayToLeavesAtThresholdZero)
{
    Terrain& t = Grid(4, 2);
    Array<Object*> cameras;
    cameras.Add(Camera({64, 20, 100000}));
    t.Update(cameras);
    const TerrainChunkTree& tree = t.GetChunkTree();
    EXPECT_EQ(ActiveNodes(tree), (std::vector<u32>{tree.GetRootAt(0), tree.GetRootAt(1)}));

    t.SetLODSwitchThreshold(0.0f);
    t.Update(cameras);
    std::vector<u32> leaves;
    // Walking by index gives the leaves in ascending order, the same order ActiveNodes returns.
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
        if (tree.GetNodeAt(i).IsLeaf())
            leaves.push_back(i);
    EXPECT_EQ(ActiveNodes(tree), leaves);

    // Drawn nodes come visible first, then nearest first.
    t.SetLODSwitchThreshold(0.5f);
    cameras[0] = Camera({32, 20, 120});
    t.Update(cameras);
    // With a single active node the loop below would compare nothing.
    EXPECT_GT(tree.GetActiveNodeCount(), 1u);
    for (u32 i = 1; i < tree.GetActiveNodeCount(); ++i) {
        const auto& a = tree.GetActiveNodeAt(i - 1);
        const auto& b = tree.GetActiveNodeAt(i);
        // Visible nodes compare greater than hidden ones, so the step from visible to hidden may
        // happen once; the distance order holds within each of the two groups.
        EXPECT_TRUE(a.visible > b.visible || (a.visible == b.visible && a.distance <= b.distance));
    }
}

// Kept outside the test because the callback is a plain function pointer and cannot capture a
// local list.
std::vector<std::string> treeWarnings;

void CollectTreeWarning(u32, const char* text)
{
    treeWarnings.emplace_back(text);
}

// Blocks whose side is not a power of two split into halves of which some are empty, and grids
// whose longer side is not a multiple of the shorter one end in a narrower block; a grid may
// also stop short of its last cells. Each chunk must still have exactly one leaf: a duplicate is
// drawn twice, a missing one never. The tree must also survive its own section and select each
// chunk once at threshold 0.
TEST_F(Tree, GridsOfAnySideGiveEachChunkOneLeaf)
{
    struct Case {
        u32 columns, rows, chunks;
        // The longer side divided by the shorter one, rounded up: 5 x 3 gives 2 blocks, 3 x 7
        // gives 3 and 7 x 2 gives 4.
        u32 roots;
    };
    const Case cases[] = {
        {3, 3, 9, 1}, {5, 5, 25, 1}, {6, 6, 36, 1}, {5, 3, 15, 2}, {3, 7, 21, 3},
        {7, 2, 14, 4}, {1, 5, 5, 5},  {3, 3, 7, 1},  {4, 2, 6, 2},  {2, 2, 4, 1},
    };
    Log::SetWarningCallback(&CollectTreeWarning);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " with " + std::to_string(c.chunks));
        Terrain& t = NewTerrain();
        // Chunks fill the grid row by row. With 7 chunks in a 3 x 3 grid the last one lands in
        // column 0 of row 2, and the two cells after it stay empty.
        for (u32 i = 0; i < c.chunks; ++i)
            AddChunk(t, i % c.columns, i / c.columns, 32.0f, 3);
        t.ComputeBounds();
        ASSERT_EQ(t.GetChunkCountX(), c.columns);
        ASSERT_TRUE(t.GetChunkTree().Build(&t));
        TerrainChunkTree& tree = t.GetChunkTree();
        EXPECT_EQ(tree.GetRootCount(), c.roots);

        std::vector<u32> chunks, leaves;
        for (u32 i = 0; i < tree.GetNodeCount(); ++i) {
            const Node& node = tree.GetNodeAt(i);
            if (node.IsLeaf()) {
                chunks.push_back(node.chunk);
                leaves.push_back(i);
                EXPECT_EQ(node.box.min, t.GetChunkAt(node.chunk)->GetBox().min);
                continue;
            }
            u32 present = 0;
            for (u32 child : node.children) {
                // An empty quarter of a block has no node at all.
                if (child == kNone)
                    continue;
                ++present;
                EXPECT_EQ(tree.GetNodeAt(child).parent, i);
                // Levels fall strictly from parent to child, which also rules out a cycle in the
                // links.
                EXPECT_GT(node.level, tree.GetNodeAt(child).level);
            }
            // An inner node without children would make Load refuse the section, so Build must not
            // leave one behind.
            EXPECT_GE(present, 1u) << i;
        }
        std::sort(chunks.begin(), chunks.end());
        std::vector<u32> expected(c.chunks);
        for (u32 i = 0; i < c.chunks; ++i)
            expected[i] = i;
        // The sorted list has to be 0, 1, 2 and so on without gaps: a chunk with two leaves or
        // with none shows up here.
        EXPECT_EQ(chunks, expected);

        Array<Object*> cameras;
        cameras.Add(Camera({16, 40, 300}));
        t.SetLODSwitchThreshold(0.0f);
        t.Update(cameras);
        EXPECT_EQ(ActiveNodes(tree), leaves);

        // Read back from its own section: taken as it stands, not refused and rebuilt.
        const u32 nodeCount = tree.GetNodeCount();
        // The links are copied first, since Load below works on this same tree and replaces its
        // nodes.
        std::vector<std::array<u32, 5>> links;
        for (u32 i = 0; i < nodeCount; ++i) {
            const Node& node = tree.GetNodeAt(i);
            links.push_back({node.chunk, node.children[0], node.children[1], node.children[2], node.children[3]});
        }
        const Bytes section = SaveWith([&](File& file) { return tree.Save(file); });
        // Cleared just before the load, so that warnings from the build or the update are not
        // counted against it.
        treeWarnings.clear();
        LoadWith(section, [&](File& file) { EXPECT_TRUE(tree.Load(file, 39, &t)); });
        // The silence is the real check: a rebuilt tree would have the same links as a read one,
        // and just the warning would tell them apart.
        EXPECT_TRUE(treeWarnings.empty()) << (treeWarnings.empty() ? "" : treeWarnings[0]);
        ASSERT_EQ(tree.GetNodeCount(), nodeCount);
        for (u32 i = 0; i < nodeCount; ++i) {
            const Node& node = tree.GetNodeAt(i);
            EXPECT_EQ((std::array<u32, 5>{node.chunk, node.children[0], node.children[1], node.children[2],
                                          node.children[3]}),
                      links[i]);
        }
    }
    Log::SetWarningCallback(nullptr);
}

// Status is the share of the leaves that wait for no texture of their own: with 3 of 4 chunks
// named it is 1 / 4 = 0.25. A leaf whose named texture is not there yet draws its quarter of the
// root's texture; an unnamed leaf keeps the full rectangle.
TEST_F(Tree, DrawnLeavesBorrowTheRootTexturesAndReportTheirStreaming)
{
    struct Case {
        u32 namedChunks;
        f32 status;
    };
    for (const Case c : {Case{0, 1.0f}, Case{3, 0.25f}, Case{4, 0.0f}}) {
        SCOPED_TRACE(c.namedChunks);
        Terrain& t = NewTerrain();
        for (u32 i = 0; i < 4; ++i) {
            TerrainChunk* chunk = AddChunk(t, i % 2, i / 2, 32.0f, 3);
            if (i < c.namedChunks)
                chunk->SetTextureNames(String("Ground/c"), String(""), String(""));
        }
        t.ComputeBounds();
        ASSERT_TRUE(t.GetChunkTree().Build(&t));
        t.SetLODSwitchThreshold(0.0f);
        Array<Object*> cameras;
        cameras.Add(Camera({32, 50, 150}));
        t.Update(cameras);
        const TerrainChunkTree& tree = t.GetChunkTree();
        ASSERT_EQ(tree.GetActiveNodeCount(), 4u);
        EXPECT_FLOAT_EQ(t.GetStatus(), c.status);
        for (u32 i = 0; i < 4; ++i) {
            const auto& active = tree.GetActiveNodeAt(i);
            // Active nodes come in drawing order, so the chunk is looked up through the node and
            // not taken from i.
            const u32 chunk = tree.GetNodeAt(active.node).chunk;
            // Offset, then size. The integer division comes first: chunk 2 gives (0.5, 0) and
            // chunk 1 gives (0, 0.5), so the first coordinate follows the row and the second the
            // column.
            const f32 expected[4] = {chunk / 2 * 0.5f, chunk % 2 * 0.5f, 0.5f, 0.5f};
            const bool borrows = chunk < c.namedChunks;
            for (u32 k = 0; k < 4; ++k)
                EXPECT_EQ(active.rectangle[k], borrows ? expected[k] : (k < 2 ? 0.0f : 1.0f)) << chunk << " " << k;
        }
    }
}

// Vegetation -----------------------------------------------------------------------------------

TEST_F(Tree, VegetationFadesWithDistanceAndRunsFarToNear)
{
    Terrain& t = Grid(2, 1);
    u32 layerIndex = 0;
    ASSERT_TRUE(t.AddVegetationLayer(layerIndex));
    TerrainVegetationLayer& layer = *t.GetVegetationLayerAt(layerIndex);
    layer.viewDistance = 40.0f;
    layer.size = Vector2(2.0f, 3.0f);
    // Camera at (16, 5, 60) looking down -Z. Chunk 0 is centred on (16, 0, 16), chunk 1 on (48, 0, 16).
    struct Anchor {
        u32 chunk;
        Vector3 position; // relative to the chunk
        u8 alpha;         // expected; 0 when not drawn
    };
    // Alpha stays full up to D / sqrt 2 and then falls linearly in the squared distance, reaching
    // 0 at D. At 30 away: 1 - 2 / 1600 x (900 - 800) = 0.875, times 255 is 223.1, cut to 223. At
    // 36 away it is 0.38 x 255 = 96.9, cut to 96.
    const Anchor anchors[] = {
        {0, {0, 5, 24}, 255},        // 20 away: nearer than D / sqrt 2
        {0, {0, 5, 14}, 223},        // 30 away: 0.75 D
        {0, {0, 5, -30}, 0},         // 74 away: beyond D
        {1, {-32, 5, 8}, 96},        // 36 away: (1 - 2 / D^2 x (1296 - 800)) x 255
        {1, {-32, 5, -16}, 0},       // beyond D
    };
    for (const Anchor& a : anchors) {
        TerrainChunk& chunk = *t.GetChunkAt(a.chunk);
        u32 slot = 0;
        // The first anchor of a chunk adds the entry for the layer, later ones find it. The slot
        // is a place in the chunk's own list and need not equal the layer index.
        if (!chunk.GetVegetationInfos().SearchIndex(layerIndex, slot)) {
            chunk.GetVegetationInfos().AddEmpty(layerIndex);
            chunk.GetVegetationInfos().SearchIndex(layerIndex, slot);
        }
        TerrainChunk::EntityAnchor anchor;
        anchor.position = a.position;
        // The diagonal of a 3 x 3 matrix in signed bytes, where 127 is full scale: no rotation, so
        // the layer's size comes through unchanged.
        anchor.orientation[0] = anchor.orientation[4] = anchor.orientation[8] = 127;
        anchor.color = 0x336699FF;
        chunk.GetVegetationInfos().GetValueAt(slot).anchors.Add(anchor);
    }
    Array<Object*> cameras;
    cameras.Add(Camera({16, 5, 60}));
    t.Update(cameras);
    const Array<GFXEntityAnchor>& drawn = layer.GetInstances();
    ASSERT_EQ(drawn.GetCount(), 3u);
    f32 last = 1e9f;
    std::vector<u32> alphas;
    for (const GFXEntityAnchor& record : drawn) {
        const Vector3 at(record.rows[3][0], record.rows[3][1], record.rows[3][2]);
        const f32 d = (at - Vector3(16, 5, 60)).GetLength();
        // The order holds across chunks: the instance of chunk 1, 36 away, has to come before both
        // of chunk 0, at 30 and 20.
        EXPECT_LE(d, last); // far to near
        last = d;
        alphas.push_back(record.color & 0xFF);
        EXPECT_EQ(record.color >> 8, 0x336699u);
        EXPECT_EQ(record.rows[0][0], 2.0f); // width x full scale
        EXPECT_EQ(record.rows[1][1], 3.0f); // height
        EXPECT_EQ(record.rows[3][3], 1.0f);
    }
    std::sort(alphas.begin(), alphas.end());
    EXPECT_EQ(alphas, (std::vector<u32>{96, 223, 255}));

    // A hidden layer is filled all the same.
    layer.flags |= TerrainVegetationLayer::kFlagHidden;
    t.Update(cameras);
    EXPECT_EQ(layer.GetInstances().GetCount(), 3u);

    // The frame's terrain update comes before the view sets its camera up: on the first frame the
    // camera has no projection, hence no frustum, yet. Nothing is culled by it then.
    Object* unset = factory->CreateObject(ObjectType::kCamera, 0);
    objects.push_back(unset);
    unset->GetTransform().SetTranslation({16, 5, 60}, kParentSpace);
    unset->Update(true);
    cameras[0] = unset;
    t.Update(cameras);
    // Still three and not five: the cut by view distance works without a frustum.
    EXPECT_EQ(layer.GetInstances().GetCount(), 3u);
}

// The frame's instance list grows by the foundation's rule, each growth taken from the game budget
// first; past it the layer draws the instances it has, the budget refusing once a frame.
TEST_F(Tree, TheFramesVegetationInstancesAreTakenFromTheGameBudget)
{
    Terrain& t = Grid(1, 1);
    u32 layerIndex = 0;
    ASSERT_TRUE(t.AddVegetationLayer(layerIndex));
    TerrainVegetationLayer& layer = *t.GetVegetationLayerAt(layerIndex);
    layer.viewDistance = 1000.0f;
    TerrainChunk& chunk = *t.GetChunkAt(0);
    chunk.GetVegetationInfos().AddEmpty(layerIndex);
    u32 slot = 0;
    ASSERT_TRUE(chunk.GetVegetationInfos().SearchIndex(layerIndex, slot));
    // A 10 x 10 patch with 1 unit between anchors, far inside the view distance, so that all 100
    // are wanted and the budget alone limits the list.
    for (u32 i = 0; i < 100; ++i) {
        TerrainChunk::EntityAnchor anchor;
        anchor.position = Vector3(f32(i % 10) - 5.0f, 1.0f, f32(i / 10) - 5.0f);
        anchor.orientation[0] = anchor.orientation[4] = anchor.orientation[8] = 127;
        chunk.GetVegetationInfos().GetValueAt(slot).anchors.Add(anchor);
    }
    Array<Object*> cameras;
    cameras.Add(Camera({16, 5, 60}));
    const u64 record = sizeof(GFXEntityAnchor);
    // Other owners may hold a share already, so usage and refusals are measured from here.
    const u64 before = GameBudget::GetUsed();
    const u64 refusals = GameBudget::GetRefusalCount();
    // Room for 32 records and not 64.
    GameBudget::SetLimit(before + 63 * record);
    // The second frame has to repeat the first: the list keeps its 32 records, is charged no more,
    // and is refused one more time, not once for each of the 68 anchors left out.
    for (u64 frame = 1; frame <= 2; ++frame) {
        t.Update(cameras);
        EXPECT_EQ(layer.GetInstances().GetCount(), 32u);
        EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + frame);
        EXPECT_EQ(GameBudget::GetUsed() - before, 32u * record);
    }
    // A limit of 0 lifts the limit, as the growth to 128 records shows.
    GameBudget::SetLimit(0);
    for (int frame = 0; frame < 2; ++frame) {
        t.Update(cameras);
        ASSERT_EQ(layer.GetInstances().GetCount(), 100u);
        EXPECT_EQ(layer.GetInstances().GetCapacity(), 128u);
        // The charge follows the capacity and not the count: 100 instances sit in room for 128,
        // the next doubling after 64. The second frame reuses that room.
        EXPECT_EQ(layer.GetInstanceShare().GetBytes(), 128u * record);
        EXPECT_EQ(GameBudget::GetUsed() - before, 128u * record);
    }
    t.RemoveVegetationLayer(layerIndex);
    // Removing the layer gives its whole share back.
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

// The order is spoiled by hand between two sorts from the same eye. If the second call skips its
// work the swap stays; an eye at the origin is never taken as unchanged, so there the swap is
// undone.
TEST_F(Tree, AnchorsAreSortedOnceForAStillCameraAndEveryFrameAtTheOrigin)
{
    for (const Vector3& eye : {Vector3(16, 5, 60), Vector3(0, 0, 0)}) {
        Terrain& t = Grid(1, 1);
        TerrainChunk& chunk = *t.GetChunkAt(0);
        chunk.GetVegetationInfos().AddEmpty(0);
        auto& anchors = chunk.GetVegetationInfos().GetValueAt(0).anchors;
        // The two anchors lie at different distances from both eyes, so each sort has one definite
        // result.
        for (f32 z : {10.0f, -10.0f}) {
            TerrainChunk::EntityAnchor anchor;
            anchor.position = Vector3(0, 0, z);
            anchors.Add(anchor);
        }
        chunk.SortEntityAnchors(eye, 0);
        const f32 first = anchors[0].position.z;
        std::swap(anchors[0], anchors[1]);
        chunk.SortEntityAnchors(eye, 0);
        const bool resorted = anchors[0].position.z == first;
        EXPECT_EQ(resorted, eye.IsZero());
    }
}

// A missing slash is added and an existing one is not doubled, while an empty address stays empty
// and does not become a lone slash.
TEST_F(Tree, StreamingURLsEndWithOneSlash)
{
    const char* cases[][2] = {{"http://host/base", "http://host/base/"}, {"http://host/", "http://host/"}, {"", ""}};
    Terrain& t = NewTerrain();
    for (const auto& c : cases) {
        t.SetStreamingURL(String(c[0]));
        EXPECT_STREQ(t.GetStreamingURL().GetBuffer(), c[1]);
    }
}

} // namespace
