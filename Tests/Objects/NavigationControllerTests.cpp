#include "AnimClipTestsSupport.h"

#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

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
        KernelFixture::SetUp();
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        SceneNavigationManager& graph = *scene->GetNavigationManager();
        for (u32 i = 0; i < 6; ++i)
            graph.AddNode(Vector3(2.0f * i, 0, 0), 0);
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
        for (Object* object : objects) {
            object->SetScene(nullptr);
            object->Release();
        }
        scene->Release();
        KernelFixture::TearDown();
    }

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
    EXPECT_EQ(walker->GetTransform().GetTranslation(), Vector3(4, 0.5f, 0));
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{2}));
    EXPECT_EQ(nav->GetCluster(), 0);
    EXPECT_FALSE(nav->SetTargetNode(6));
    EXPECT_EQ(nav->GetTargetNode(), -1);
    EXPECT_TRUE(nav->SetTargetNode(5));
    EXPECT_TRUE(nav->SetTargetNode(5));

    nav->SetHeightOffset(2.0f);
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
    EXPECT_EQ(nav->GetSpeed(), 0.25f);
    nav->SetSpeedLimit(0.3f);
    for (int i = 0; i < 4; ++i) {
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
    nav->SetAcceleration(1000.0f);
    nav->SetSpeedLimit(4.0f);
    ASSERT_TRUE(nav->SetTargetNode(5));
    nav->Update(0.25f);
    EXPECT_EQ(nav->GetPathNodeCount(), 5u);
    EXPECT_EQ(nav->GetPathNodeAt(0), 5u);
    EXPECT_EQ(nav->GetNextNode(), 1);
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{0, 1}));
    EXPECT_NEAR(walker->GetTransform().GetTranslation().x, 1.0f, 0.2f);
    EXPECT_EQ(nav->GetVelocity().y, 0.0f);

    for (int i = 0; i < 3; ++i)
        nav->Update(0.25f);
    EXPECT_EQ(nav->GetCurrentNode(), 1);
    EXPECT_EQ(nav->GetPreviousNode(), 0);
    EXPECT_EQ(ClaimedNodes(), (std::vector<u32>{1, 2}));

    for (int i = 0; i < 12 && nav->GetCurrentNode() != 5; ++i)
        nav->Update(0.25f);
    EXPECT_EQ(nav->GetCurrentNode(), 5);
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
    blocker->SetCurrentNode(2);
    for (int i = 0; i < 4; ++i)
        nav->Update(0.25f);
    EXPECT_EQ(nav->GetCurrentNode(), 1);
    EXPECT_EQ(nav->GetSpeed(), 0.0f);
    EXPECT_GT(nav->GetTimeWaited(), 0.0f);
    EXPECT_EQ(nav->GetPathNodeCount(), 4u);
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
    for (int release = 0; release < 2; ++release) {
        nav->SetCurrentNode(0);
        nav->SetAcceleration(1000.0f);
        nav->SetSpeedLimit(4.0f);
        ASSERT_TRUE(nav->SetTargetNode(5));
        for (int i = 0; i < 4; ++i)
            nav->Update(0.25f);
        ASSERT_EQ(nav->GetPreviousNode(), 0);
        NAVController* other = Nav(MakeWalker());
        other->SetCurrentNode(0);
        if (release == 0)
            nav->Reset();
        else
            nav->SetCurrentNode(4);
        EXPECT_NE(Flags(0) & kClaimed, 0) << release;
        other->Reset();
        EXPECT_EQ(Flags(0) & kClaimed, 0) << release;
        nav->Reset();
        EXPECT_TRUE(ClaimedNodes().empty()) << release;
    }

    // Standing on a node someone else holds takes no claim of its own.
    nav->SetCurrentNode(3);
    Nav(MakeWalker())->SetCurrentNode(3);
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
    EXPECT_EQ(nav->GetTargetNode(), 2);
    EXPECT_EQ(nav->GetPathNodeCount(), 2u);
    EXPECT_EQ(nav->GetPathNodeAt(0), 2u);
}

TEST_F(NavigationTest, RecordIsAnEmptySection)
{
    ScratchFile saved;
    ASSERT_TRUE(nav->Save(saved.file));
    EXPECT_EQ(saved.Bytes(), std::string(4, '\0'));
    ScratchFile stuffed(Section("junk") + "X");
    EXPECT_TRUE(nav->Load(stuffed.file, 52));
    u8 next = 0;
    stuffed.file.ReadUInt8(next);
    EXPECT_EQ(next, 'X');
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
            if (x < 2 && z < 2)
                graph.SetNeighbour(at(x, z), 5, at(x + 1, z + 1));
        }
    Array<u32, MemoryCategory::Navigation> path;
    ASSERT_TRUE(graph.FindPath(at(0, 0), at(2, 2), path));
    EXPECT_EQ(path.GetCount(), 3u);
    EXPECT_EQ(path[1], at(1, 1));

    graph.GetNode(at(1, 1)).flags |= SceneNavigationManager::kNodeDisabled;
    path.RemoveAll(false, true);
    ASSERT_TRUE(graph.FindPath(at(0, 0), at(2, 2), path));
    // Round the centre: an edge step, a diagonal, an edge step.
    ASSERT_EQ(path.GetCount(), 4u);
    EXPECT_EQ(path[0], at(2, 2));
    EXPECT_EQ(path[3], at(0, 0));
    for (u32 node : path)
        EXPECT_NE(node, at(1, 1));

    graph.GetNode(at(0, 1)).flags |= kClaimed;
    graph.GetNode(at(1, 0)).flags |= kClaimed;
    path.RemoveAll(false, true);
    EXPECT_FALSE(graph.FindPath(at(0, 0), at(2, 2), path));
    EXPECT_TRUE(graph.FindPath(at(0, 0), at(0, 1), path));
    EXPECT_TRUE(graph.FindPath(4, 4, path));
    EXPECT_FALSE(graph.FindPath(0, 99, path));
}
