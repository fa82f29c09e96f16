#include "SceneManagerTestsSupport.h"

#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Corvane::EngineCore;
using namespace SceneManagerTestsSupport;

namespace {

using Path = Array<u32, MemoryCategory::Navigation>;
constexpr u32 kNone = kInvalidIndex;

struct Point {
    float x, y, z;
};

// A section of the oldest layout with positions only: version, count, flags, position and
// four neighbour slots per node.
Bytes NodesOnlySection(u8 version, float cellSize, const std::vector<Point>& points)
{
    Writer w;
    w.U8(version);
    if (version >= 3)
        w.F32(cellSize);
    w.U32(static_cast<u32>(points.size()));
    for (const Point& p : points) {
        w.U16(0).Vec(p.x, p.y, p.z);
        for (int slot = 0; slot < (version >= 4 ? 8 : 4); ++slot)
            w.U32(kNone);
    }
    if (version >= 2)
        w.U32(0);
    return w.bytes;
}

std::vector<Point> Grid(int columns, int rows, float cell = 1.0f, float x0 = 0.0f)
{
    std::vector<Point> points;
    // Written in an order the rebuild has to sort.
    for (int z = rows - 1; z >= 0; --z)
        for (int x = 0; x < columns; ++x)
            points.push_back({x0 + cell * x, 0.0f, cell * z});
    return points;
}

bool Load(SceneNavigationManager& mesh, const Bytes& section)
{
    return LoadSection(section, [&](File& file) { return mesh.Load(file); });
}

Bytes Save(SceneNavigationManager& mesh)
{
    return SaveSection([&](File& file) { return mesh.Save(file); });
}

std::vector<u32> PathOf(SceneNavigationManager& mesh, u32 start, u32 goal, bool* found = nullptr)
{
    Path path;
    const bool ok = mesh.FindPath(start, goal, path);
    if (found != nullptr)
        *found = ok;
    return std::vector<u32>(path.begin(), path.end());
}

// The node at a grid point of a rebuilt mesh.
u32 At(SceneNavigationManager& mesh, float x, float z)
{
    for (u32 i = 0; i < mesh.GetNodeCount(); ++i)
        if (mesh.GetNode(i).position.x == x && mesh.GetNode(i).position.z == z)
            return i;
    return kNone;
}

class NavigationMeshTest : public ::testing::Test {
protected:
    void LoadGrid(int columns, int rows)
    {
        ASSERT_TRUE(Load(mesh, NodesOnlySection(5, 1.0f, Grid(columns, rows))));
        ASSERT_EQ(mesh.GetNodeCount(), u32(columns * rows));
    }
    SceneNavigationManager mesh;
};

} // namespace

TEST_F(NavigationMeshTest, RebuildOrdersLinksBordersLooksUpAndClustersAGrid)
{
    LoadGrid(3, 3);
    for (u32 i = 0; i + 1 < mesh.GetNodeCount(); ++i) {
        const Vector3& a = mesh.GetNode(i).position;
        const Vector3& b = mesh.GetNode(i + 1).position;
        EXPECT_TRUE(a.x < b.x || (a.x == b.x && a.z < b.z)) << i;
    }
    const u32 centre = At(mesh, 1, 1);
    const u32 expected[8] = {At(mesh, 1, 0), At(mesh, 1, 2), At(mesh, 2, 1), At(mesh, 0, 1),
                             At(mesh, 2, 0), At(mesh, 2, 2), At(mesh, 0, 0), At(mesh, 0, 2)};
    for (u32 slot = 0; slot < 8; ++slot)
        EXPECT_EQ(mesh.GetNode(centre).neighbours[slot], expected[slot]) << slot;
    EXPECT_EQ(mesh.GetNode(centre).flags & SceneNavigationManager::kNodeBorder, 0);
    EXPECT_NE(mesh.GetNode(At(mesh, 0, 0)).flags & SceneNavigationManager::kNodeBorder, 0);
    EXPECT_EQ(mesh.GetNode(At(mesh, 0, 0)).neighbours[0], kNone);

    ASSERT_EQ(mesh.GetLookupCount(), 3u);
    EXPECT_EQ(mesh.GetLookupAt(1).firstNode, 3u);
    EXPECT_EQ(mesh.GetLookupAt(1).nodeCount, 3u);
    ASSERT_EQ(mesh.GetClusterCount(), 1u);
    EXPECT_EQ(mesh.GetClusterAt(0).nodes.GetCount(), 9u);
    // Depth first from node 0: slot 1 (up in z) is followed before slot 2.
    EXPECT_EQ(mesh.GetClusterAt(0).nodes[1], At(mesh, 0, 1));
}

TEST_F(NavigationMeshTest, PathCornerToCornerGoesThroughTheCentre)
{
    LoadGrid(3, 3);
    const u32 start = At(mesh, 0, 0);
    const u32 goal = At(mesh, 2, 2);
    EXPECT_EQ(PathOf(mesh, start, goal), (std::vector<u32>{goal, At(mesh, 1, 1), start}));

    // What the path already held stays in front.
    Path path;
    path.Add(77);
    ASSERT_TRUE(mesh.FindPath(start, goal, path));
    EXPECT_EQ(path[0], 77u);
    EXPECT_EQ(path.GetCount(), 4u);
}

TEST_F(NavigationMeshTest, PathSearchHonoursDisabledAndInUseNodes)
{
    LoadGrid(5, 5);
    bool found = false;
    EXPECT_TRUE(PathOf(mesh, 7, 7, &found).empty());
    EXPECT_TRUE(found);

    const u32 start = At(mesh, 0, 2);
    const u32 goal = At(mesh, 4, 2);
    EXPECT_EQ(PathOf(mesh, start, goal).size(), 5u);

    // A goal in use is still reached; an in-use node on the straight line is walked around.
    mesh.GetNode(goal).flags |= SceneNavigationManager::kNodeInUse;
    mesh.GetNode(At(mesh, 2, 2)).flags |= SceneNavigationManager::kNodeInUse;
    std::vector<u32> around = PathOf(mesh, start, goal, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(around.front(), goal);
    for (u32 node : around)
        EXPECT_NE(node, At(mesh, 2, 2));

    // A disabled goal is never reached, and the path is left as it was.
    mesh.GetNode(goal).flags |= SceneNavigationManager::kNodeDisabled;
    Path path;
    path.Add(5);
    EXPECT_FALSE(mesh.FindPath(start, goal, path));
    EXPECT_EQ(path.GetCount(), 1u);
}

// A graph built so that 262,144 open nodes each find a cheaper way in while all of them are open
// (every node at one point, so the estimate is 0): fan-out trees of straight links reach the
// far nodes first at 104, diagonal ones then at 102. A search that looked for each improved node
// by scanning the open list took a minute of one frame for it.
TEST_F(NavigationMeshTest, ImprovedOpenNodesAreFoundWithoutScanningTheOpenList)
{
    const u32 start = mesh.AddNode(Vector3(0, 0, 0), 0);
    const u32 unreachable = mesh.AddNode(Vector3(0, 0, 0), 0);
    // A tree whose root hangs from `parent`'s `slot`, one level per link kind (straight slots
    // 0-3, diagonal 4-7), four children a node; returns its leaves.
    const auto tree = [&](u32 parent, u32 slot, const char* kinds) {
        const u32 root = mesh.AddNode(Vector3(0, 0, 0), 0);
        EXPECT_TRUE(mesh.SetNeighbour(parent, slot, root));
        std::vector<u32> level{root};
        for (const char* kind = kinds; *kind != 0; ++kind) {
            std::vector<u32> next;
            for (u32 node : level)
                for (u32 child = 0; child < 4; ++child) {
                    next.push_back(mesh.AddNode(Vector3(0, 0, 0), 0));
                    mesh.SetNeighbour(node, (*kind == 'S' ? 0 : 4) + child, next.back());
                }
            level = std::move(next);
        }
        return level;
    };
    const std::vector<u32> straight = tree(start, 0, "SSSSSSSS"); // leaves at 90
    std::vector<u32> diagonal;                                      // leaves at 92
    for (u32 slot = 4; slot < 8; ++slot)
        for (u32 leaf : tree(start, slot, "DDSSSSS"))
            diagonal.push_back(leaf);
    std::vector<u32> far;
    for (u32 leaf : diagonal)
        for (u32 slot = 0; slot < 4; ++slot) {
            far.push_back(mesh.AddNode(Vector3(0, 0, 0), 0));
            mesh.SetNeighbour(leaf, slot, far.back()); // 102
        }
    for (size_t i = 0; i < far.size(); ++i)
        mesh.SetNeighbour(straight[i / 4], 4 + i % 4, far[i]); // 104, opened first
    ASSERT_EQ(far.size(), 262144u);

    const auto began = std::chrono::steady_clock::now();
    bool found = true;
    EXPECT_EQ(PathOf(mesh, start, unreachable, &found), std::vector<u32>());
    EXPECT_FALSE(found);
    // A search ends when its goal is first opened: a far node is reached by the straight way.
    const std::vector<u32> path = PathOf(mesh, start, far[5]);
    ASSERT_EQ(path.size(), 11u);
    EXPECT_EQ(path[1], straight[1]);
    // A fault limit, not a measurement: the scan took minutes here.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 60.0);
}

// A search takes at most kMaxSearchedNodes nodes from its open list: the far end of a longer
// chain is treated as unreachable, that of a shorter one is found.
TEST_F(NavigationMeshTest, ASearchEndsAfterItsMostSearchedNodes)
{
    constexpr u32 kMost = SceneNavigationManager::kMaxSearchedNodes;
    for (const u32 length : {kMost - 10, kMost + 10}) {
        SceneNavigationManager chain;
        for (u32 i = 0; i < length; ++i) {
            chain.AddNode(Vector3(float(i), 0, 0), 0);
            if (i > 0)
                chain.SetNeighbour(i - 1, 2, i);
        }
        Path path;
        EXPECT_EQ(chain.FindPath(0, length - 1, path), length < kMost) << length;
        EXPECT_EQ(path.GetCount(), length < kMost ? length : 0u) << length;
    }
}

TEST_F(NavigationMeshTest, EveryHundredAndTwentySixthSearchClearsTheTags)
{
    // Two separate lines: the first is searched once, the second 125 times more.
    std::vector<Point> points = Grid(6, 1);
    for (const Point& p : Grid(6, 1, 1.0f, 100.0f))
        points.push_back(p);
    mesh.SetMinimumClusterSize(1);
    ASSERT_TRUE(Load(mesh, NodesOnlySection(5, 1.0f, points)));
    ASSERT_EQ(mesh.GetClusterCount(), 2u);
    EXPECT_EQ(PathOf(mesh, 0, 5).size(), 6u);
    const u8 firstTag = mesh.GetNode(0).searchTag;
    EXPECT_EQ(firstTag, 5); // closed marker of the first search
    for (int i = 0; i < 124; ++i)
        EXPECT_EQ(PathOf(mesh, 6, 11).size(), 6u);
    EXPECT_EQ(mesh.GetNode(0).searchTag, firstTag);
    EXPECT_EQ(PathOf(mesh, 6, 11).size(), 6u);
    EXPECT_EQ(mesh.GetNode(0).searchTag, 0);
    EXPECT_EQ(mesh.GetNode(6).searchTag, 3);
}

TEST_F(NavigationMeshTest, RebuildKeepsTheHighestOfCloseStackedNodesAndDropsSmallClusters)
{
    std::vector<Point> points = Grid(3, 3);
    // Stacked less than a cell apart above (1, 1): only the highest stays.
    points.push_back({1, 0.4f, 1});
    points.push_back({1, 0.8f, 1});
    // Two cells below (0, 0): far enough to be a floor of its own.
    points.push_back({0, -2.0f, 0});
    // Four linked nodes far away: fewer than five.
    for (const Point& p : Grid(2, 2, 1.0f, 50.0f))
        points.push_back(p);
    ASSERT_TRUE(Load(mesh, NodesOnlySection(5, 1.0f, points)));
    EXPECT_EQ(mesh.GetNodeCount(), 9u);
    u32 centre = kNone;
    for (u32 i = 0; i < mesh.GetNodeCount(); ++i)
        if (mesh.GetNode(i).position.x == 1 && mesh.GetNode(i).position.z == 1)
            centre = i;
    ASSERT_NE(centre, kNone);
    EXPECT_EQ(mesh.GetNode(centre).position.y, 0.8f);
    ASSERT_EQ(mesh.GetClusterCount(), 1u);
    for (u32 i = 0; i < mesh.GetNodeCount(); ++i) {
        EXPECT_EQ(mesh.GetNode(i).cluster, 0u);
        for (u32 neighbour : mesh.GetNode(i).neighbours)
            EXPECT_TRUE(neighbour == kNone || neighbour < mesh.GetNodeCount());
    }
}

// The links of a rebuilt mesh as a scan along the sorted nodes found them: forward from the node
// while the nodes stay near its column (or its row), then backward, up to eight matches, a later
// match taking a slot an earlier one took.
std::vector<std::array<u32, 8>> ScannedLinks(const SceneNavigationManager& mesh)
{
    static constexpr int offsetX[8] = {0, 0, 1, -1, 1, 1, -1, -1};
    static constexpr int offsetZ[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
    const float c = mesh.GetCellSize();
    const float t = c / 4.0f;
    std::vector<std::array<u32, 8>> links(mesh.GetNodeCount());
    for (u32 j = 0; j < mesh.GetNodeCount(); ++j) {
        links[j].fill(kNone);
        const Vector3 origin = mesh.GetNode(j).position;
        u32 matches = 0;
        auto visit = [&](u32 k) {
            const Vector3& p = mesh.GetNode(k).position;
            if (std::fabs(origin.y - p.y) >= c)
                return true;
            const float dx = p.x - origin.x;
            const float dz = p.z - origin.z;
            for (u32 slot = 0; slot < 8; ++slot)
                if (std::fabs(dx - float(offsetX[slot]) * c) < t && std::fabs(dz - float(offsetZ[slot]) * c) < t) {
                    links[j][slot] = k;
                    return ++matches < 8;
                }
            return std::fabs(dz) < t || std::fabs(dx) < t || std::fabs(dx - c) < t || std::fabs(dx + c) < t;
        };
        for (u32 k = j + 1; k < mesh.GetNodeCount(); ++k)
            if (!visit(k))
                break;
        for (u32 k = j; k-- > 0 && matches < 8;)
            if (!visit(k))
                break;
    }
    return links;
}

TEST_F(NavigationMeshTest, RebuiltLinksAreThoseTheScanFound)
{
    const float c = 2.0f;
    std::vector<Point> points;
    // A sloping ground with a step too high to link across, a floor above part of it, a hole.
    for (int x = 0; x < 7; ++x)
        for (int z = 0; z < 6; ++z)
            if (x != 5 || z != 2)
                points.push_back({c * x, (x >= 4 ? 1.5f * c : 0.0f) + 0.15f * c * z, c * z});
    for (int x = 1; x < 4; ++x)
        for (int z = 1; z < 4; ++z)
            points.push_back({c * x, 3.5f * c, c * z});
    // Two nodes a node reaches through the same slot, one above and one below it.
    for (int z = 0; z < 4; ++z)
        points.push_back({20 * c, 0.0f, c * z});
    points.push_back({21 * c, 0.85f * c, 0.0f});
    points.push_back({21 * c, -0.85f * c, 0.0f});
    ASSERT_TRUE(Load(mesh, NodesOnlySection(5, c, points)));
    // The lower of the two took the slot (it comes later), so the upper one, which no node links
    // to, is a cluster of its own, too small to stay.
    ASSERT_EQ(mesh.GetNodeCount(), u32(points.size() - 1));
    EXPECT_EQ(mesh.GetNode(mesh.GetNodeCount() - 1).position.y, -0.85f * c);
    const std::vector<std::array<u32, 8>> scanned = ScannedLinks(mesh);
    u32 links = 0;
    for (u32 i = 0; i < mesh.GetNodeCount(); ++i)
        for (u32 slot = 0; slot < 8; ++slot) {
            EXPECT_EQ(mesh.GetNode(i).neighbours[slot], scanned[i][slot]) << i << " " << slot;
            links += scanned[i][slot] != kNone;
        }
    EXPECT_GT(links, 200u);
}

// Nodes stacked at one point amid many others: the highest of those less than 1.6 cells apart
// stays, every other node stays in its place. Each duplicate removed moved the nodes on one side
// of it (minutes here).
TEST_F(NavigationMeshTest, ManyDuplicatesGoInOnePassAndTheRestKeepTheirOrder)
{
    constexpr u32 kSide = 100000;
    constexpr float c = 10.0f;
    std::vector<Point> points;
    for (u32 i = 0; i < kSide; ++i)
        points.push_back({c * float(i), 0.0f, 0.0f});
    for (u32 i = 0; i < kSide; ++i)
        points.push_back({c * float(kSide), 0.5f * c - 0.00004f * float(i), 0.0f});
    for (u32 i = 1; i <= kSide; ++i)
        points.push_back({c * float(kSide + i), 0.0f, 0.0f});
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(Load(mesh, NodesOnlySection(3, c, points)));
    // A fault limit, not a measurement.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 60.0);
    ASSERT_EQ(mesh.GetNodeCount(), 2 * kSide + 1);
    for (u32 i = 0; i < kSide; ++i)
        ASSERT_EQ(mesh.GetNode(i).position.x, c * float(i)) << i;
    EXPECT_EQ(mesh.GetNode(kSide).position.y, 0.5f * c);
    for (u32 i = 1; i <= kSide; ++i)
        ASSERT_EQ(mesh.GetNode(kSide + i).position.x, c * float(kSide + i)) << i;
}

// Every node of a long column scanned the whole column for its links.
TEST_F(NavigationMeshTest, ALongColumnIsLinkedWithoutScanningIt)
{
    constexpr u32 kLength = 200000;
    std::vector<Point> points;
    for (u32 i = 0; i < kLength; ++i)
        points.push_back({0.0f, 0.0f, 10.0f * float(i)});
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(Load(mesh, NodesOnlySection(3, 10.0f, points)));
    // A fault limit, not a measurement: the scan took minutes here.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 60.0);
    ASSERT_EQ(mesh.GetNodeCount(), kLength);
    EXPECT_EQ(mesh.GetClusterCount(), 1u);
    const SceneNavigationManager::Node& middle = mesh.GetNode(kLength / 2);
    EXPECT_EQ(middle.neighbours[0], kLength / 2 - 1);
    EXPECT_EQ(middle.neighbours[1], kLength / 2 + 1);
    for (u32 slot = 2; slot < 8; ++slot)
        EXPECT_EQ(middle.neighbours[slot], kNone);
}

TEST_F(NavigationMeshTest, PointQueriesUseTheLookupAndSkipDisabledNodes)
{
    std::vector<Point> points = Grid(4, 4);
    points.push_back({2, 3.0f, 2}); // a floor above (2, 2), a cluster of its own
    mesh.SetMinimumClusterSize(1);
    ASSERT_TRUE(Load(mesh, NodesOnlySection(5, 1.0f, points)));
    EXPECT_EQ(mesh.FindNearestNode(Vector3(2.2f, 0, 0.9f)), At(mesh, 2, 1));
    EXPECT_EQ(mesh.FindNearestNode(Vector3(-5, 0, -5)), At(mesh, 0, 0));
    EXPECT_EQ(mesh.FindNearestNode(Vector3(9, 0, 9)), At(mesh, 3, 3));
    const Vector3 high(2, 2.5f, 2);
    const u32 upper = mesh.FindNearestNode(high);
    ASSERT_NE(upper, kNone);
    EXPECT_EQ(mesh.GetNode(upper).position.y, 3.0f);
    EXPECT_EQ(mesh.GetNode(mesh.FindNearestNode(Vector3(2, 0.2f, 2))).position.y, 0.0f);

    mesh.EnableNodesInBox(Box{{0.5f, -1, 0.5f}, {1.5f, 1, 1.5f}}, false);
    EXPECT_NE(mesh.GetNode(At(mesh, 1, 1)).flags & SceneNavigationManager::kNodeDisabled, 0);
    const u32 nearest = mesh.FindNearestNode(Vector3(1.1f, 0, 1));
    EXPECT_EQ(nearest, At(mesh, 2, 1));
    EXPECT_EQ(mesh.FindNearestNodeInCluster(Vector3(1.1f, 0, 1), 0), At(mesh, 2, 1));
    EXPECT_EQ(mesh.FindNearestNodeInCluster(Vector3(1.1f, 0, 1), 2), kNone);
    mesh.EnableNodesInBox(Box{{0.5f, -1, 0.5f}, {1.5f, 1, 1.5f}}, true);
    EXPECT_EQ(mesh.FindNearestNode(Vector3(1.1f, 0, 1)), At(mesh, 1, 1));
}

TEST_F(NavigationMeshTest, RandomNodesComeFromTheMeshOrTheCluster)
{
    EXPECT_EQ(mesh.GetRandomNode(kNone), kNone);
    LoadGrid(3, 3);
    for (int i = 0; i < 20; ++i) {
        EXPECT_LT(mesh.GetRandomNode(kNone), 9u);
        EXPECT_LT(mesh.GetRandomNode(0), 9u);
    }
    EXPECT_EQ(mesh.GetRandomNode(1), kNone);
}

TEST_F(NavigationMeshTest, NewestSectionSavesLoadsAndSavesTheSameBytes)
{
    LoadGrid(4, 3);
    mesh.GetNode(2).flags |= SceneNavigationManager::kNodeInUse;
    const Bytes first = Save(mesh);
    ASSERT_EQ(first[0], SceneNavigationManager::kSectionVersion);
    SceneNavigationManager copy;
    ASSERT_TRUE(Load(copy, first));
    // Run-time flags do not survive a load.
    EXPECT_EQ(copy.GetNode(2).flags & SceneNavigationManager::kNodeInUse, 0);
    mesh.GetNode(2).flags &= static_cast<u16>(~SceneNavigationManager::kNodeInUse);
    EXPECT_EQ(Save(copy), Save(mesh));
    EXPECT_EQ(PathOf(copy, 0, 11), PathOf(mesh, 0, 11));
}

TEST_F(NavigationMeshTest, OlderLayoutsReadWhatTheyHold)
{
    // Versions 0 to 5 carry positions only (and a cell size from 3 on) and are rebuilt.
    for (u8 version = 0; version <= 5; ++version) {
        SceneNavigationManager old;
        const float cell = version >= 3 ? 2.0f : 1.0f;
        ASSERT_TRUE(Load(old, NodesOnlySection(version, 2.0f, Grid(3, 3, cell)))) << int(version);
        EXPECT_EQ(old.GetCellSize(), cell);
        EXPECT_EQ(old.GetClusterCount(), 1u) << int(version);
        EXPECT_EQ(old.GetLookupCount(), 3u) << int(version);
    }
    // Versions 6 and 7 carry the whole graph; the settings come with 7, the reserved value with 8.
    LoadGrid(3, 3);
    mesh.SetMinimumClusterSize(9);
    Bytes newest = Save(mesh);
    for (u8 version : {u8(6), u8(7)}) {
        Bytes section = newest;
        section[0] = version;
        section.erase(section.end() - (version == 6 ? 12 : 4), section.end());
        SceneNavigationManager old;
        ASSERT_TRUE(Load(old, section)) << int(version);
        EXPECT_EQ(old.GetNodeCount(), 9u);
        EXPECT_EQ(old.GetMinimumClusterSize(), version == 7 ? 9u : 5u);
        EXPECT_EQ(PathOf(old, 0, 8).size(), 3u);
    }
}

// The newest layout without nodes: clusters of the given sizes, each naming no node at all or
// node 0 of a one-node mesh.
Bytes ClustersSection(const std::vector<u32>& sizes)
{
    Writer w;
    w.U8(8).F32(1.0f).U32(1).U16(0).Vec(0, 0, 0);
    for (int slot = 0; slot < 8; ++slot)
        w.U32(kNone);
    w.U32(0).U32(0).U32(u32(sizes.size()));
    for (u32 size : sizes) {
        w.U32(size);
        for (u32 i = 0; i < size; ++i)
            w.U32(0);
    }
    w.F32(0.25f).U32(5).U32(0);
    return w.bytes;
}

// Every cluster, empty or not, is taken from the game budget before it is made: a small section
// of empty clusters cannot make the player hold many times its size.
TEST_F(NavigationMeshTest, ClustersAreTakenFromTheGameBudget)
{
    const u64 before = GameBudget::GetUsed();
    const Bytes few = ClustersSection({0, 3, 0});
    {
        SceneNavigationManager loaded;
        ASSERT_TRUE(Load(loaded, few));
        EXPECT_EQ(loaded.GetClusterCount(), 3u);
        EXPECT_EQ(loaded.GetClusterAt(0).nodes.GetCapacity(), 0u) << "an empty cluster holds no block";
        EXPECT_GE(GameBudget::GetUsed(), before + 3 * sizeof(SceneNavigationManager::NodeClusterInfo) + 12);
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);

    static std::vector<std::string> warnings;
    warnings.clear();
    Log::SetWarningCallback([](u32, const char* text) { warnings.emplace_back(text); });
    struct Case {
        const char* what;
        Bytes section;
    };
    const Case cases[] = {
        {"many empty clusters", ClustersSection(std::vector<u32>(100000, 0))},
        {"one large cluster", ClustersSection({300000})},
    };
    for (const Case& c : cases) {
        GameBudget::Reset();
        GameBudget::SetLimit(before + (1u << 20));
        const u64 refusals = GameBudget::GetRefusalCount();
        warnings.clear();
        SceneNavigationManager refused;
        EXPECT_FALSE(Load(refused, c.section)) << c.what;
        EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1) << c.what;
        EXPECT_EQ(refused.GetNodeCount(), 0u) << c.what;
        EXPECT_EQ(refused.GetClusterCount(), 0u) << c.what;
        ASSERT_EQ(warnings.size(), 1u) << c.what << ": the budget's line alone";
        EXPECT_NE(warnings[0].find("Navigation mesh of "), std::string::npos) << warnings[0];
        EXPECT_EQ(GameBudget::GetUsed(), before) << c.what;
    }
    Log::SetWarningCallback(nullptr);
    GameBudget::Reset();
}

TEST_F(NavigationMeshTest, MalformedSectionsFailCleanly)
{
    LoadGrid(3, 3);
    const Bytes good = Save(mesh);
    // Offsets in the newest layout: version 0, cell 1, count 5, records of 50 bytes from 9.
    const size_t record = 9;
    const size_t lookup = record + 9 * 50;
    const size_t clusters = lookup + 4 + 3 * 12;
    auto patch = [&](size_t at, u32 value) {
        Bytes bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"node count beyond the bytes", patch(5, 1000)},
        {"node count that overflows", patch(5, 0x80000000u)},
        {"neighbour naming no node", patch(record + 14 + 4, 9)},
        {"cluster naming no cluster", patch(record + 46, 1)},
        {"lookup run past the nodes", patch(lookup + 4 + 8, 10)},
        {"lookup count beyond the bytes", patch(lookup, 0x10000000u)},
        {"cluster count beyond the bytes", patch(clusters, 0x40000000u)},
        {"cluster size beyond the bytes", patch(clusters + 4, 0x40000000u)},
        {"cluster member naming no node", patch(clusters + 8, 99)},
        {"cut short", Bytes(good.begin(), good.begin() + 200)},
        {"empty", Bytes()},
    };
    for (const auto& [what, bytes] : cases) {
        SceneNavigationManager loaded;
        EXPECT_FALSE(Load(loaded, bytes)) << what;
        EXPECT_EQ(loaded.GetNodeCount(), 0u) << what;
        EXPECT_EQ(loaded.GetClusterCount(), 0u) << what;
        EXPECT_EQ(loaded.FindNearestNode(Vector3()), kNone) << what;
    }
}

TEST_F(NavigationMeshTest, RebuildDropsSmallClustersBetweenLargeOnesKeepingTheirOrder)
{
    // Along x: a 3 x 2 area, then a lone node, repeated; the areas are the clusters left, in
    // the order of their first node, each with its six members.
    std::vector<Point> points;
    constexpr int kAreas = 40;
    for (int a = 0; a < kAreas; ++a) {
        for (const Point& p : Grid(3, 2, 1.0f, 10.0f * a))
            points.push_back(p);
        points.push_back({10.0f * a + 6.0f, 0.0f, 0.0f});
    }
    ASSERT_TRUE(Load(mesh, NodesOnlySection(5, 1.0f, points)));
    ASSERT_EQ(mesh.GetNodeCount(), u32(6 * kAreas));
    ASSERT_EQ(mesh.GetClusterCount(), u32(kAreas));
    for (u32 c = 0; c < mesh.GetClusterCount(); ++c) {
        const auto& members = mesh.GetClusterAt(c).nodes;
        ASSERT_EQ(members.GetCount(), 6u) << "cluster " << c;
        for (u32 node : members) {
            EXPECT_EQ(mesh.GetNode(node).cluster, c);
            EXPECT_LT(mesh.GetNode(node).position.x, 10.0f * c + 3.0f) << "cluster " << c;
            EXPECT_GE(mesh.GetNode(node).position.x, 10.0f * c) << "cluster " << c;
        }
    }
}

TEST_F(NavigationMeshTest, AnOlderLayoutListsAtMostTheNodesItsRebuildTakes)
{
    // Lone nodes two cells apart: nothing links, so the rebuild keeps none,
    // but it would still sort, link and cluster all of them in the load's frame.
    const u32 count = SceneNavigationManager::kMaxRebuiltNodes + 1;
    std::vector<Point> points;
    points.reserve(count);
    for (u32 i = 0; i < count; ++i)
        points.push_back({2.0f * float(i % 512), 0.0f, 2.0f * float(i / 512)});
    static std::vector<std::string> warnings;
    warnings.clear();
    Log::SetWarningCallback([](u32, const char* text) { warnings.emplace_back(text); });
    EXPECT_FALSE(Load(mesh, NodesOnlySection(5, 1.0f, points)));
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(mesh.GetNodeCount(), 0u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("524288"), std::string::npos) << warnings[0];
}
