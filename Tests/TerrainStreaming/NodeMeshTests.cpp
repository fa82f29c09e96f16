// Node meshes of the chunk tree: the grid and skirts sampled from the chunks, the resolution
// limits, the keep ring and releasing meshes when nodes leave the drawn set. A running kernel
// provides the resource factory the meshes and the material come from.
#include "../Terrain/TerrainTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <string>

using namespace TerrainTestsSupport;

namespace {

std::vector<std::string> warnings;

void CollectWarning(u32, const char* text)
{
    warnings.emplace_back(text);
}

class NodeMesh : public TerrainTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        factory = Kernel::GetInstance()->GetObjectFactory();
        warnings.clear();
        Log::SetWarningCallback(&CollectWarning);
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        terrain.reset();
        for (Object* object : objects)
            object->Release();
        objects.clear();
        factory = nullptr;
        Kernel::GetInstance()->Shutdown();
    }

    // A planar height field, exact at every sample and shared along chunk borders.
    static f32 Plane(f32 x, f32 z) { return 0.25f * x + 0.5f * z + 1.0f; }

    Terrain& PlaneGrid(u32 columns, u32 rows, u8 resolution)
    {
        Terrain& t = Grid(columns, rows, 32.0f, 3, &Plane);
        t.SetChunkMeshResolution(resolution);
        return t;
    }

    static u32 NodeOfChunk(const TerrainChunkTree& tree, u32 chunk)
    {
        for (u32 i = 0; i < tree.GetNodeCount(); ++i)
            if (tree.GetNodeAt(i).chunk == chunk)
                return i;
        return TerrainChunkTree::kNone;
    }
};

// A 2 x 2 grid of 32-unit chunks at R = 2: a leaf's cells are 16 wide, the root's 32. Every
// vertex lies on a sample, so the heights are the plane's exactly.
TEST_F(NodeMesh, GridAndSkirtsFollowTheChunksHeights)
{
    Terrain& t = PlaneGrid(2, 2, 2);
    TerrainChunkTree& tree = t.GetChunkTree();
    const u32 root = tree.GetRootAt(0);
    const u32 leaf = NodeOfChunk(tree, 3);
    tree.BuildNodeMesh(root);
    tree.BuildNodeMesh(leaf);

    struct Case {
        u32 node;
        bool inner;
        f32 cell;
        Vector3 centre;
    };
    for (const Case& c : {Case{root, true, 32.0f, {32, 0, 32}}, Case{leaf, false, 16.0f, {48, 0, 48}}}) {
        SCOPED_TRACE(c.inner ? "root" : "leaf");
        const TerrainChunkTree::Node& node = tree.GetNodeAt(c.node);
        EXPECT_EQ(node.flags & TerrainChunkTree::kNodeFlagMeshNeeded, 0u);
        GFXMesh* mesh = tree.GetNodeMesh(c.node);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetSubsetCount(), 1u);
        const GFXMeshSubset& subset = *mesh->GetSubsetAt(0);
        const GFXVertexBuffer& vertices = *subset.GetVertexBuffer();
        const GFXIndexBuffer& indices = *subset.GetIndexBuffer();
        EXPECT_EQ(vertices.GetFormat(), 1);
        EXPECT_EQ(indices.GetIndexSize(), 2);
        EXPECT_EQ(vertices.GetVertexCount(), c.inner ? 9u + 12u : 9u);
        EXPECT_EQ(indices.GetIndexCount(), c.inner ? 24u + 48u : 24u);
        // Draws asking for reduced geometry leave the skirts out.
        EXPECT_EQ(indices.GetIndexLimit(), 24u);

        // Vertex a + 3b at x = C b - W, z = C a - W; coordinates (a / R, b / R).
        for (u32 b = 0; b < 3; ++b)
            for (u32 a = 0; a < 3; ++a) {
                const u32 v = a + 3 * b;
                const f32 x = c.cell * f32(b) - c.cell, z = c.cell * f32(a) - c.cell;
                EXPECT_EQ(vertices.GetPosition(v), Vector3(x, Plane(x + c.centre.x, z + c.centre.z), z)) << v;
                EXPECT_EQ(vertices.GetTexCoord(v), Vector2(f32(a) / 2, f32(b) / 2)) << v;
            }
        // Cell (a, b) = (1, 0): six indices from 6 (R a + b).
        const u32 cell[6] = {1, 2, 5, 5, 4, 1};
        for (u32 k = 0; k < 6; ++k)
            EXPECT_EQ(indices.GetIndex(12 + k), cell[k]);
        if (!c.inner)
            continue;
        // Skirt rows for z = -W, z = +W, x = -W, x = +W, each under its edge, 10 lower but not
        // below the terrain's floor (0 here).
        const u32 edge[4][3] = {{0, 3, 6}, {2, 5, 8}, {0, 1, 2}, {6, 7, 8}};
        for (u32 e = 0; e < 4; ++e)
            for (u32 k = 0; k < 3; ++k) {
                const Vector3 top = vertices.GetPosition(edge[e][k]);
                const Vector3 skirt = vertices.GetPosition(9 + 3 * e + k);
                EXPECT_EQ(skirt, Vector3(top.x, std::max(0.0f, top.y - 10.0f), top.z)) << e << " " << k;
                EXPECT_EQ(vertices.GetTexCoord(9 + 3 * e + k), vertices.GetTexCoord(edge[e][k]));
            }
        // First skirt quad of each edge: g0, g1 on the edge, s0, s1 under them.
        const u32 quads[4][6] = {
            {0, 10, 9, 10, 0, 3}, {2, 12, 13, 13, 5, 2}, {0, 15, 16, 16, 1, 0}, {6, 19, 18, 7, 19, 6}};
        for (u32 e = 0; e < 4; ++e)
            for (u32 k = 0; k < 6; ++k)
                EXPECT_EQ(indices.GetIndex(24 + 12 * e + k), quads[e][k]) << e << " " << k;
        // The object shows the mesh with the tree's material on subset 0.
        auto* shape = static_cast<ObjectShapeAttributes*>(node.object->GetAttributes(ObjectType::kShape));
        ASSERT_NE(shape->GetMeshInstance(), nullptr);
        ASSERT_NE(tree.GetMaterial(), nullptr);
        EXPECT_EQ(shape->GetMeshInstance()->GetMaterial(0), tree.GetMaterial());
        EXPECT_NE(shape->GetMeshInstance()->GetOptions() & 0x1, 0u);
        EXPECT_TRUE(tree.GetMaterial()->GetStaticLighting());
        EXPECT_TRUE(tree.GetMaterial()->GetCastsShadows());
        EXPECT_TRUE(tree.GetMaterial()->GetReceivesShadows());
        EXPECT_EQ(tree.GetMaterial()->GetStaticLightingMode(), 3);
    }
}

// A 3 x 3 grid splits into blocks of 1 x 2 and 2 x 1 chunks besides the squares: every inner
// node's grid must still reach from one corner of its box to the other, with the chunks' heights.
TEST_F(NodeMesh, InnerNodesOfBlocksThatAreNotSquareSpanTheirBox)
{
    // At R = 2 every vertex of every inner node lies on a sample, so heights are the plane's.
    Terrain& t = PlaneGrid(3, 3, 2);
    TerrainChunkTree& tree = t.GetChunkTree();
    u32 oblong = 0;
    for (u32 i = 0; i < tree.GetNodeCount(); ++i) {
        const TerrainChunkTree::Node& node = tree.GetNodeAt(i);
        if (node.IsLeaf())
            continue;
        SCOPED_TRACE(i);
        const Vector3 size = node.box.max - node.box.min;
        oblong += size.x != size.z ? 1 : 0;
        tree.BuildNodeMesh(i);
        GFXMesh* mesh = tree.GetNodeMesh(i);
        ASSERT_NE(mesh, nullptr);
        const GFXVertexBuffer& vertices = *mesh->GetSubsetAt(0)->GetVertexBuffer();
        const Vector3 centre = node.object->GetTransform().GetGlobalTranslation();
        for (u32 b = 0; b <= 2; ++b)
            for (u32 a = 0; a <= 2; ++a) {
                const f32 x = node.box.min.x + size.x / 2 * f32(b), z = node.box.min.z + size.z / 2 * f32(a);
                EXPECT_EQ(vertices.GetPosition(a + 3 * b) + Vector3(centre.x, 0, centre.z), Vector3(x, Plane(x, z), z))
                    << a << " " << b;
            }
    }
    EXPECT_EQ(oblong, 2u);
}

// The resolution comes from the file: 0 would divide by zero, and past 253 an inner node needs
// more vertices than 16-bit indices reach. Both are brought into range with a warning; cells
// narrower than one unit round to 0 and are logged.
TEST_F(NodeMesh, ResolutionsOutOfRangeAreCappedAndAFlatCellSizeIsLogged)
{
    struct Case {
        u8 file;
        u32 used;
        bool resolutionWarning;
        bool cellWarning;
    };
    const Case cases[] = {
        {0, 1, true, false}, {2, 2, false, false}, {253, 253, false, true}, {254, 253, true, true}, {255, 253, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.file));
        warnings.clear();
        Terrain& t = PlaneGrid(2, 2, c.file);
        TerrainChunkTree& tree = t.GetChunkTree();
        EXPECT_EQ(tree.GetNodeMeshResolution(), c.used);
        const u32 root = tree.GetRootAt(0);
        tree.BuildNodeMesh(root);
        tree.BuildNodeMesh(NodeOfChunk(tree, 0));
        GFXMesh* mesh = tree.GetNodeMesh(root);
        ASSERT_NE(mesh, nullptr);
        const GFXVertexBuffer& vertices = *mesh->GetSubsetAt(0)->GetVertexBuffer();
        const GFXIndexBuffer& indices = *mesh->GetSubsetAt(0)->GetIndexBuffer();
        const u32 u = c.used + 1;
        EXPECT_EQ(vertices.GetVertexCount(), u * u + 4 * u);
        EXPECT_EQ(indices.GetIndexCount(), 6 * c.used * c.used + 24 * c.used);
        EXPECT_LE(vertices.GetVertexCount(), 65536u);
        EXPECT_LT(indices.GetMaxIndex(), vertices.GetVertexCount());
        const auto said = [&](const char* part) {
            return std::any_of(warnings.begin(), warnings.end(),
                               [&](const std::string& w) { return w.find(part) != std::string::npos; });
        };
        EXPECT_EQ(said("resolution"), c.resolutionWarning);
        EXPECT_EQ(said("round to a size of 0"), c.cellWarning);
        // Logged once per tree, not once per mesh.
        EXPECT_LE(warnings.size(), 2u);
    }
}

// A node leaving the drawn set loses its mesh from its object; the mesh stays in the keep ring
// and comes back without a rebuild. The ring holds 92 meshes, each with one reference.
TEST_F(NodeMesh, ReleasedMeshesComeBackFromTheKeepRing)
{
    Terrain& t = PlaneGrid(2, 2, 2);
    TerrainChunkTree& tree = t.GetChunkTree();
    const u32 leaf = NodeOfChunk(tree, 0);
    tree.BuildNodeMesh(leaf);
    GFXMesh* built = tree.GetNodeMesh(leaf);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(tree.GetKeptMeshCount(), 1u);

    tree.ReleaseSubtree(leaf);
    EXPECT_EQ(tree.GetNodeMesh(leaf), nullptr);
    EXPECT_NE(tree.GetNodeAt(leaf).flags & TerrainChunkTree::kNodeFlagMeshNeeded, 0u);
    EXPECT_EQ(built->GetRefCount(), 1u); // the ring's
    tree.BuildNodeMesh(leaf);
    EXPECT_EQ(tree.GetNodeMesh(leaf), built);
    EXPECT_EQ(tree.GetKeptMeshCount(), 1u);

    // Ninety-two more meshes push it out of the ring; its node then builds anew.
    built->AddRef();
    tree.ReleaseSubtree(leaf);
    auto* filler = static_cast<GFXMesh*>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(ResourceType::Mesh));
    ASSERT_NE(filler, nullptr);
    for (u32 k = 0; k < 92; ++k)
        tree.KeepMesh(1000 + k, filler);
    EXPECT_EQ(tree.GetKeptMeshCount(), 92u);
    EXPECT_EQ(filler->GetRefCount(), 93u);
    EXPECT_EQ(tree.FindKeptMesh(leaf), nullptr);
    EXPECT_EQ(built->GetRefCount(), 1u); // only the test's
    tree.BuildNodeMesh(leaf);
    EXPECT_NE(tree.GetNodeMesh(leaf), nullptr);
    EXPECT_NE(tree.GetNodeMesh(leaf), built);
    EXPECT_EQ(filler->GetRefCount(), 92u);
    built->Release();
    filler->Release();
}

// Rebuilding or reloading the tree empties the rings: their node indices name the old tree's
// nodes, and a chunk's object must not go on showing the old tree's mesh.
TEST_F(NodeMesh, ANewTreeForgetsTheOldOnesMeshes)
{
    Terrain& t = PlaneGrid(2, 2, 2);
    TerrainChunkTree& tree = t.GetChunkTree();
    const u32 leaf = NodeOfChunk(tree, 1);
    tree.BuildNodeMesh(leaf);
    GFXMesh* old = tree.GetNodeMesh(leaf);
    ASSERT_NE(old, nullptr);
    old->AddRef();

    t.GetChunkAt(1)->GetGeometryMap().SetHeight(0, 0, 40.0f);
    ASSERT_TRUE(tree.Build(&t));
    EXPECT_EQ(tree.GetKeptMeshCount(), 0u);
    EXPECT_EQ(tree.GetNodeMesh(NodeOfChunk(tree, 1)), nullptr);
    EXPECT_EQ(old->GetRefCount(), 1u);
    const u32 again = NodeOfChunk(tree, 1);
    tree.BuildNodeMesh(again);
    ASSERT_NE(tree.GetNodeMesh(again), nullptr);
    EXPECT_NE(tree.GetNodeMesh(again), old);
    EXPECT_EQ(tree.GetNodeMesh(again)->GetSubsetAt(0)->GetVertexBuffer()->GetPosition(0).y, 40.0f);
    old->Release();
}

// The update builds the meshes of the drawn nodes. Nodes below the drawn set let theirs go,
// also when their ancestor is drawn because it is too small to split (from all leaves to roots
// only); ancestors of drawn nodes may keep theirs, as they keep the textures their
// descendants borrow.
TEST_F(NodeMesh, DrawnNodesHaveMeshesAndUndrawnOnesDoNot)
{
    Terrain& t = PlaneGrid(4, 2, 4);
    TerrainChunkTree& tree = t.GetChunkTree();
    Array<Object*> cameras;
    cameras.Add(Camera({64, 50, 200}));
    for (f32 threshold : {0.0f, 1e9f, 0.0f}) {
        SCOPED_TRACE(threshold);
        t.SetLODSwitchThreshold(threshold);
        t.Update(cameras);
        std::vector<bool> drawn(tree.GetNodeCount(), false), above(tree.GetNodeCount(), false);
        for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i) {
            const u32 node = tree.GetActiveNodeAt(i).node;
            drawn[node] = true;
            for (u32 up = tree.GetNodeAt(node).parent; up != TerrainChunkTree::kNone; up = tree.GetNodeAt(up).parent)
                above[up] = true;
        }
        EXPECT_EQ(tree.GetActiveNodeCount(), threshold == 0.0f ? 8u : 2u);
        for (u32 i = 0; i < tree.GetNodeCount(); ++i) {
            if (drawn[i]) {
                EXPECT_NE(tree.GetNodeMesh(i), nullptr) << i;
            } else if (!above[i]) {
                EXPECT_EQ(tree.GetNodeMesh(i), nullptr) << i;
            }
        }
    }
}

} // namespace
