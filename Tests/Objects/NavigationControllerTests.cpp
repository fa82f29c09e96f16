/*
 * Drives navigation controllers over small node graphs and checks where the walkers stand, which
 * nodes they hold and how much searching they cause. The fixture owns a scene whose navigation
 * manager holds the graph, and each walker's controller claims nodes by setting a flag in that
 * shared graph, which is how walkers block one another. A test sets a current node, then a target,
 * and calls Update to search, move and claim. Later tests replace the line of nodes by a grid or a
 * long ladder, to check the search itself and its allowance per frame.
 */
#include "AnimClipTestsSupport.h"

#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Corvane::EngineCore;
using namespace AnimTestsSupport;

namespace {

constexpr u16 kClaimed = SceneNavigationManager::kNodeInUse;

// A line of six nodes two units apart along x (cluster 0), and one lone node of cluster 1.
class NavigationTest : public KernelFixture {
protected:
    void SetUp() override
    {
        // The kernel comes first, because MakeWalker takes its objects from the kernel's object
        // factory.
        KernelFixture::SetUp();
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        SceneNavigationManager& graph = *scene->GetNavigationManager();
        for (u32 i = 0; i < 6; ++i)
            graph.AddNode(Vector3(2.0f * i, 0, 0), 0);
        // Slot 2 leads to the next node and slot 3 back, so the line can be walked both ways. The
        // lone node added afterwards gets no link.
        for (u32 i = 0; i + 1 < 6; ++i) {
            graph.SetNeighbour(i, 2, i + 1);
            graph.SetNeighbour(i + 1, 3, i);
        }
        graph.AddNode(Vector3(0, 0, 50), 1);
        walker = MakeWalker();
        nav = Nav(walker);
    }
    void TearDown() override
    {
        // Walkers leave the scene and are released while the scene still exists; the scene goes
        // next, and the kernel fixture last.
        for (Object* object : objects) {
            object->SetScene(nullptr);
            object->Release();
        }
        scene->Release();
        KernelFixture::TearDown();
    }

    // Each walker is recorded in the object list, so TearDown releases it and a test need not. The
    // navigation controller has to be created here, since Nav only fetches and casts it.
    Object* MakeWalker()
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
        object->CreateNAVController();
        object->SetScene(scene);
        objects.push_back(object);
        return object;
    }
    static NAVController* Nav(Object* object)
    {
        return static_cast<NAVController*>(object->GetController(ObjectControllerType::kIndexNavigation));
    }
    u16 Flags(u32 node) { return scene->GetNavigationManager()->GetNode(node).flags; }
    // Scans the whole graph by index, so the result is in ascending order and shows the claims of
    // every controller, not just the main walker's.
    std::vector<u32> ClaimedNodes()
    {
        std::vector<u32> claimed;
        for (u32 i = 0; i < scene->GetNavigationManager()->GetNodeCount(); ++i)
            if (Flags(i) & kClaimed)
                claimed.push_back(i);
        return claimed;
    }

    Scene* scene = nullptr;
    std::vector<Object*> objects;
    Object* walker = nullptr;
    NAVController* nav = nullptr;
};

} // namespace

TEST_F(NavigationTest, CurrentNodePlacesAndClaimsAndTargetsStayInTheCluster)
{
    nav->SetHeightOffset(0.5f);
    nav->SetCurrentNode(2);
    // Node 2 lies at x = 2 * 2 = 4, and the height offset is added to the node's own height of 0.
    EXPECT_EQ(walker->GetTransform().GetTranslation(), Vector3(4, 0.5f, 0));
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{2}));
    EXPECT_EQ(nav->GetCluster(), 0);
    // Node 6 belongs to cluster 1 while the walker stands in cluster 0. The refusal leaves the
    // target unset, at -1.
    EXPECT_FALSE(nav->SetTargetNode(6));
    EXPECT_EQ(nav->GetTargetNode(), -1);
    EXPECT_TRUE(nav->SetTargetNode(5));
    // Setting the target it already has counts as success.
    EXPECT_TRUE(nav->SetTargetNode(5));

    nav->SetHeightOffset(2.0f);
    // The new offset replaces the old one: the height is 2, not 0.5 + 2. Setting it again must not
    // add up either.
    EXPECT_EQ(walker->GetTransform().GetTranslation(), Vector3(4, 2, 0));
    nav->SetHeightOffset(2.0f);
    EXPECT_EQ(walker->GetTransform().GetTranslation(), Vector3(4, 2, 0));

    nav->SetCurrentNode(3);
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{3}));
    nav->Reset();
    EXPECT_TRUE(ClaimedNodes().empty());
}

TEST_F(NavigationTest, SpeedRisesWithAccelerationUpToTheLimit)
{
    nav->SetCurrentNode(0);
    nav->SetTargetNode(5);
    nav->Update(0.5f);
    // Half a second adds 0.25, an acceleration of 0.5 per second.
    EXPECT_EQ(nav->GetSpeed(), 0.25f);
    nav->SetSpeedLimit(0.3f);
    for (int i = 0; i < 4; ++i) {
        // The next step would reach 0.25 + 0.25 = 0.5, so the limit of 0.3 has to hold from the
        // first pass on.
        nav->Update(0.5f);
        EXPECT_LE(nav->GetSpeed(), 0.3f);
    }
    EXPECT_EQ(nav->GetSpeed(), 0.3f);
    // A step of no time changes nothing.
    const Vector3 before = walker->GetTransform().GetTranslation();
    nav->Update(1e-7f);
    EXPECT_EQ(walker->GetTransform().GetTranslation(), before);
}

// Walks the line from node 0 to node 5 one unit per update, holding exactly the nodes it
// stands on and enters, and arrives.
TEST_F(NavigationTest, PathWithNodeClaims)
{
    nav->SetCurrentNode(0);
    // An acceleration this high reaches the limit within the first update (1000 * 0.25 = 250, cut
    // to 4), so each update covers 4 * 0.25 = 1 unit, half a link.
    nav->SetAcceleration(1000.0f);
    nav->SetSpeedLimit(4.0f);
    ASSERT_TRUE(nav->SetTargetNode(5));
    nav->Update(0.25f);
    // The controller's path leaves out the node it starts from and is stored goal first: 5, 4, 3,
    // 2, 1.
    EXPECT_EQ(nav->GetPathNodeCount(), 5u);
    EXPECT_EQ(nav->GetPathNodeAt(0), 5u);
    EXPECT_EQ(nav->GetNextNode(), 1);
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{0, 1}));
    EXPECT_NEAR(walker->GetTransform().GetTranslation().x, 1.0f, 0.2f);
    EXPECT_EQ(nav->GetVelocity().y, 0.0f);

    for (int i = 0; i < 3; ++i)
        nav->Update(0.25f);
    // Once node 1 is reached, node 0 is let go and node 2, the next to enter, is claimed.
    EXPECT_EQ(nav->GetCurrentNode(), 1);
    EXPECT_EQ(nav->GetPreviousNode(), 0);
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{1, 2}));

    // The bound of 12 keeps a walker that never arrives from looping for ever; the check after the
    // loop then fails instead.
    for (int i = 0; i < 12 && nav->GetCurrentNode() != 5; ++i)
        nav->Update(0.25f);
    EXPECT_EQ(nav->GetCurrentNode(), 5);
    // One more update ends the walk: the target is cleared, the speed drops to 0, and only the
    // node it stands on stays claimed.
    nav->Update(0.25f);
    EXPECT_EQ(nav->GetTargetNode(), -1);
    EXPECT_EQ(nav->GetSpeed(), 0.0f);
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{5}));
    EXPECT_NEAR(walker->GetTransform().GetTranslation().x, 10.0f, 1e-4f);
}

TEST_F(NavigationTest, WaitsForAClaimedNodeThenSearchesAgain)
{
    nav->SetCurrentNode(0);
    nav->SetAcceleration(1000.0f);
    nav->SetSpeedLimit(4.0f);
    nav->SetWaitTimeout(1.0f);
    nav->SetTargetNode(5);
    nav->Update(0.25f);
    NAVController* blocker = Nav(MakeWalker());
    // The walker is still between nodes 0 and 1, so node 2 is free for the blocker to take before
    // the walker asks for it.
    blocker->SetCurrentNode(2);
    for (int i = 0; i < 4; ++i)
        nav->Update(0.25f);
    // It stops on node 1 and waits with its path intact: nodes 5, 4, 3 and 2 are still ahead.
    EXPECT_EQ(nav->GetCurrentNode(), 1);
    EXPECT_EQ(nav->GetSpeed(), 0.0f);
    EXPECT_GT(nav->GetTimeWaited(), 0.0f);
    EXPECT_EQ(nav->GetPathNodeCount(), 4u);
    // Another 4 * 0.25 = 1 second brings the wait to its timeout. The new search finds no way, as
    // the line has no detour round node 2, and the path is left empty.
    for (int i = 0; i < 4; ++i)
        nav->Update(0.25f);
    EXPECT_EQ(nav->GetPathNodeCount(), 0u);
    // The blocker's node stays its own.
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{1, 2}));
}

// The node a controller passed last may be claimed by another since: resets and new current
// nodes release only the controller's own claims.
TEST_F(NavigationTest, ReleasesOnlyItsOwnClaims)
{
    // The first round gives up the claims through Reset, the second through a new current node;
    // both must leave node 0 to the other walker.
    for (int release = 0; release < 2; ++release) {
        nav->SetCurrentNode(0);
        nav->SetAcceleration(1000.0f);
        nav->SetSpeedLimit(4.0f);
        ASSERT_TRUE(nav->SetTargetNode(5));
        for (int i = 0; i < 4; ++i)
            nav->Update(0.25f);
        // The case needs node 0 to be the previous node, and so already released, before the other
        // walker takes it.
        ASSERT_EQ(nav->GetPreviousNode(), 0);
        NAVController* other = Nav(MakeWalker());
        other->SetCurrentNode(0);
        if (release == 0)
            nav->Reset();
        else
            nav->SetCurrentNode(4);
        EXPECT_NE(Flags(0) & kClaimed, 0) << release;
        other->Reset();
        // The flag goes only when its holder resets, which shows that the claim seen above was the
        // other walker's.
        EXPECT_EQ(Flags(0) & kClaimed, 0) << release;
        nav->Reset();
        EXPECT_TRUE(ClaimedNodes().empty()) << release;
    }

    // Standing on a node someone else holds takes no claim of its own.
    nav->SetCurrentNode(3);
    Nav(MakeWalker())->SetCurrentNode(3);
    // The same second walker moves on to node 4. Leaving node 3 must not clear the flag there, as
    // that claim belongs to the first walker.
    Nav(objects.back())->SetCurrentNode(4);
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{3, 4}));
    nav->Reset();
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{4}));
}

TEST_F(NavigationTest, PathIsTrimmedToItsMaximumLength)
{
    nav->SetCurrentNode(0);
    nav->SetPathMaxLength(5.0f);
    nav->SetTargetNode(5);
    nav->Update(0.1f);
    // Links are 2 long: reaching node 2 takes 4, reaching node 3 would take 6, over the limit of
    // 5. The target itself is moved back to the last node that fits.
    EXPECT_EQ(nav->GetTargetNode(), 2);
    EXPECT_EQ(nav->GetPathNodeCount(), 2u);
    EXPECT_EQ(nav->GetPathNodeAt(0), 2u);
}

TEST_F(NavigationTest, RecordIsAnEmptySection)
{
    ScratchFile saved;
    ASSERT_TRUE(nav->Save(saved.file));
    // Four zero bytes are the length of a section with nothing in it.
    EXPECT_EQ(saved.Bytes(), std::string(4, '\0'));
    ScratchFile stuffed(Section("junk") + "X");
    // Content in the section is skipped by its length, so the next read lands on the byte just
    // behind it.
    EXPECT_TRUE(nav->Load(stuffed.file, 52));
    u8 next = 0;
    stuffed.file.ReadUInt8(next);
    EXPECT_EQ(next, 'X');
    // Two bytes cannot hold the four-byte length, so the load fails. The explicit count keeps the
    // zero byte, at which a plain literal would end.
    ScratchFile cut(std::string("\x09\0", 2));
    EXPECT_FALSE(nav->Load(cut.file, 52));
}

TEST_F(NavigationTest, SearchAvoidsDisabledAndClaimedNodes)
{
    // A 3 x 3 grid whose centre is disabled: the path from a corner to the opposite corner
    // goes round the edge.
    SceneNavigationManager graph;
    for (u32 x = 0; x < 3; ++x)
        for (u32 z = 0; z < 3; ++z)
            graph.AddNode(Vector3(f32(x), 0, f32(z)), 0);
    // Matches the order in which the nodes were added: the centre (1, 1) is node 4 and the far
    // corner (2, 2) is node 8.
    auto at = [](u32 x, u32 z) { return x * 3 + z; };
    for (u32 x = 0; x < 3; ++x)
        for (u32 z = 0; z < 3; ++z) {
            if (z > 0)
                graph.SetNeighbour(at(x, z), 0, at(x, z - 1));
            if (z < 2)
                graph.SetNeighbour(at(x, z), 1, at(x, z + 1));
            if (x < 2)
                graph.SetNeighbour(at(x, z), 2, at(x + 1, z));
            if (x > 0)
                graph.SetNeighbour(at(x, z), 3, at(x - 1, z));
            // Diagonals lead only towards higher x and z, which is enough for the one direction
            // searched here.
            if (x < 2 && z < 2)
                graph.SetNeighbour(at(x, z), 5, at(x + 1, z + 1));
        }
    Array<u32, MemoryCategory::Navigation> path;
    ASSERT_TRUE(graph.FindPath(at(0, 0), at(2, 2), path));
    // With the centre open, two diagonals do it: 0, 4, 8. Here, unlike in a controller's path, the
    // start node is counted.
    EXPECT_EQ(path.GetCount(), 3u);
    EXPECT_EQ(path[1], at(1, 1));

    graph.GetNode(at(1, 1)).flags |= SceneNavigationManager::kNodeDisabled;
    path.RemoveAll(false, true);
    ASSERT_TRUE(graph.FindPath(at(0, 0), at(2, 2), path));
    // Round the centre: an edge step, a diagonal, an edge step.
    ASSERT_EQ(path.GetCount(), 4u);
    // The goal comes first and the start last. The nodes between are not pinned down, since both
    // ways round are equally long.
    EXPECT_EQ(path[0], at(2, 2));
    EXPECT_EQ(path[3], at(0, 0));
    for (u32 node : path)
        EXPECT_NE(node, at(1, 1));

    // With the centre disabled, these two are the last ways out of the corner, so claiming both
    // leaves no path.
    graph.GetNode(at(0, 1)).flags |= kClaimed;
    graph.GetNode(at(1, 0)).flags |= kClaimed;
    path.RemoveAll(false, true);
    EXPECT_FALSE(graph.FindPath(at(0, 0), at(2, 2), path));
    // A claimed node may still be the goal itself; claims only bar the way through.
    EXPECT_TRUE(graph.FindPath(at(0, 0), at(0, 1), path));
    // Start and goal are the same node, which succeeds even though node 4 is disabled. Node 99
    // lies outside the nine nodes and fails.
    EXPECT_TRUE(graph.FindPath(4, 4, path));
    EXPECT_FALSE(graph.FindPath(0, 99, path));
}

namespace {

// A ladder three nodes wide and `rows` long (cluster 0), and a lone node of the same cluster
// that no link reaches: every search for it takes the whole ladder.
void BuildLadderWithLoneGoal(SceneNavigationManager& graph, u32 rows)
{
    graph.Clear();
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < 3; ++c)
            graph.AddNode(Vector3(f32(c), 0, f32(r)), 0);
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < 3; ++c) {
            // Nodes are numbered row by row, so +1 is the next across and +3 the next along. Each
            // link is set in both directions.
            const u32 at = r * 3 + c;
            if (c < 2) {
                graph.SetNeighbour(at, 2, at + 1);
                graph.SetNeighbour(at + 1, 3, at);
            }
            if (r + 1 < rows) {
                graph.SetNeighbour(at, 1, at + 3);
                graph.SetNeighbour(at + 3, 0, at);
            }
        }
    // Added last, so its index is rows * 3, which the tests use as the goal.
    graph.AddNode(Vector3(10, 0, 0), 0);
}

} // namespace

TEST_F(NavigationTest, SearchesOfOneFrameShareOneAllowanceAndTakeTurns)
{
    // Each search for the lone node takes about 120,000 nodes: two fit a frame's allowance.
    SceneNavigationManager& graph = *scene->GetNavigationManager();
    constexpr u32 kRows = 40000;
    BuildLadderWithLoneGoal(graph, kRows);
    const u32 goal = kRows * 3;
    std::vector<NAVController*> navs{nav};
    for (u32 i = 1; i < 5; ++i)
        navs.push_back(Nav(MakeWalker()));
    for (u32 i = 0; i < navs.size(); ++i) {
        // Starts 6 apart put the walkers two rows from one another, all in the first column and on
        // nodes of their own.
        navs[i]->SetCurrentNode(static_cast<i32>(i * 6));
        ASSERT_TRUE(navs[i]->SetTargetNode(goal));
    }
    std::vector<u32> framesSearched(navs.size(), 0);
    for (u32 frame = 0; frame < 6; ++frame) {
        // Starts the count of searched nodes, and with it the allowance, anew for the frame.
        graph.BeginFrame();
        for (u32 i = 0; i < navs.size(); ++i) {
            const u32 before = graph.GetNodesSearchedThisFrame();
            navs[i]->Update(0.1f);
            // More than a third of the ladder counts as a real search, so a walker that was
            // refused its turn is not counted. Six frames with two searches each give 12 turns for
            // 5 walkers.
            framesSearched[i] += graph.GetNodesSearchedThisFrame() - before > kRows ? 1 : 0;
        }
        EXPECT_LE(graph.GetNodesSearchedThisFrame(), SceneNavigationManager::kMaxSearchedNodesPerFrame);
    }
    // The other walkers' nodes stand in the way, so every failed search is made again, in turns:
    // each walker has searched whole at least once, and every one is still searching.
    for (u32 i = 0; i < navs.size(); ++i) {
        EXPECT_GE(framesSearched[i], 1u) << "walker " << i;
        EXPECT_EQ(navs[i]->GetTargetNode(), static_cast<i32>(goal)) << "walker " << i;
        EXPECT_EQ(navs[i]->GetPathNodeCount(), 0u);
    }
}

TEST_F(NavigationTest, AFailedSearchIsNotRepeatedUntilTheMeshChanges)
{
    SceneNavigationManager& graph = *scene->GetNavigationManager();
    BuildLadderWithLoneGoal(graph, 100);
    nav->SetCurrentNode(0);
    ASSERT_TRUE(nav->SetTargetNode(300));
    auto searchedInAFrame = [&] {
        graph.BeginFrame();
        nav->Update(0.1f);
        return graph.GetNodesSearchedThisFrame();
    };
    // The first search visits the whole ladder, 100 * 3 = 300 nodes. The second frame searches
    // nothing, yet the target is kept.
    EXPECT_EQ(searchedInAFrame(), 300u);
    EXPECT_EQ(searchedInAFrame(), 0u);
    EXPECT_EQ(nav->GetTargetNode(), 300);

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // None of these opens a way to the goal: they disable the last ladder node (99 * 3 + 2 = 299),
    // link two nodes already linked, or only report a change. Each must bring exactly one new
    // search.
    const Change changes[] = {
        {"a node disabled", [&] { graph.EnableNodesInBox(Box{Vector3(2, -1, 99), Vector3(3, 1, 99)}, false); }},
        {"a link made", [&] { graph.SetNeighbour(0, 4, 1); }},
        {"the script's flag", [&] { graph.NoteNodesChanged(); }},
    };
    for (const Change& change : changes) {
        change.make();
        EXPECT_GT(searchedInAFrame(), 0u) << change.what;
        EXPECT_EQ(searchedInAFrame(), 0u) << change.what;
    }

    // Linked at last: the next search finds the way.
    graph.SetNeighbour(297, 6, 300);
    graph.BeginFrame();
    nav->Update(0.1f);
    EXPECT_GT(nav->GetPathNodeCount(), 0u);

    // A node in use in the way may be freed: such a failure is searched again each frame.
    graph.SetNeighbour(297, 6, kInvalidIndex);
    NAVController* seeker = Nav(MakeWalker());
    // Node 7 is next to the seeker's node 6 in the same row, so the search meets a claimed node.
    Nav(MakeWalker())->SetCurrentNode(7);
    seeker->SetCurrentNode(6);
    ASSERT_TRUE(seeker->SetTargetNode(300));
    for (u32 frame = 0; frame < 2; ++frame) {
        graph.BeginFrame();
        seeker->Update(0.1f);
        EXPECT_GT(graph.GetNodesSearchedThisFrame(), 0u) << "frame " << frame;
    }
}
