#include "OceanTestSupport.h"

using namespace OceanTestSupport;

namespace {

class OceanUpdater : public OceanTest {};

TEST_F(OceanUpdater, DestroyWaitsForTheRequestInProgress)
{
    Scene scene;
    AddCamera(scene, {0.0f, 5.0f, 0.0f});
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(scene.CreateOcean(128, 1.0f, 4.0f));
        scene.UpdateOcean(0.1f);
        if (round % 2 == 1)
            usleep(200); // let the updater start on it
        scene.DestroyOcean(false);
        EXPECT_EQ(scene.GetOcean().busy.load(), 0) << round;
        EXPECT_FALSE(scene.HasOcean());
    }
    // A scene that goes away with its request pending.
    for (int round = 0; round < 3; ++round) {
        Scene* other = new Scene();
        ASSERT_TRUE(other->CreateOcean(64, 1.0f, 4.0f));
        AddCamera(*other, {0.0f, 5.0f, 0.0f});
        other->UpdateOcean(0.1f);
        delete other;
    }
    EXPECT_EQ(kernel->GetOceanUpdater()->GetPendingCount(), 0u);
    EXPECT_FALSE(Warned("Ocean updater still busy: ocean buffers left in place"));
}

TEST_F(OceanUpdater, DestroyWhileThePausedUpdaterHoldsARequest)
{
    SceneOceanUpdater* updater = kernel->GetOceanUpdater();
    Scene scene;
    AddCamera(scene, {0.0f, 5.0f, 0.0f});
    ASSERT_TRUE(scene.CreateOcean(16, 1.0f, 4.0f));
    scene.UpdateOcean(0.1f); // starts the worker
    ASSERT_TRUE(WaitIdle(scene));
    updater->RequestPause();
    WaitSupport::Until([&] { return updater->IsPaused(); });
    ASSERT_TRUE(updater->IsPaused());

    scene.UpdateOcean(0.1f);
    ASSERT_EQ(scene.GetOcean().busy.load(), 1);
    EXPECT_EQ(updater->GetPendingCount(), 1u);
    scene.DestroyOcean(false);
    EXPECT_EQ(scene.GetOcean().busy.load(), 0);
    EXPECT_EQ(updater->GetPendingCount(), 0u);
    EXPECT_FALSE(Warned("Ocean updater still busy: ocean buffers left in place"));

    // Another scene's request stays queued and is served after the pause.
    Scene other;
    AddCamera(other, {0.0f, 5.0f, 0.0f});
    ASSERT_TRUE(other.CreateOcean(16, 1.0f, 4.0f));
    ASSERT_TRUE(scene.CreateOcean(16, 1.0f, 4.0f));
    other.UpdateOcean(0.1f);
    scene.UpdateOcean(0.1f);
    scene.DestroyOcean(false);
    EXPECT_EQ(other.GetOcean().busy.load(), 1);
    EXPECT_EQ(updater->GetPendingCount(), 1u);
    updater->Resume();
    EXPECT_TRUE(WaitIdle(other));
}

TEST_F(OceanUpdater, AFullRingLeavesTheFieldAsItWas)
{
    SceneOceanUpdater* updater = kernel->GetOceanUpdater();
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(16, 1.0f, 4.0f));
    ASSERT_TRUE(updater->AddRequest(&scene, Vector3(), 1.0f));
    ASSERT_TRUE(WaitIdle(scene));
    updater->RequestPause();
    WaitSupport::Until([&] { return updater->IsPaused(); });
    std::vector<Scene> scenes(SceneOceanUpdater::kRingSize);
    for (Scene& s : scenes)
        ASSERT_TRUE(updater->AddRequest(&s, Vector3(), 1.0f));
    EXPECT_FALSE(updater->AddRequest(&scene, Vector3(), 1.0f));
    EXPECT_EQ(scene.GetOcean().busy.load(), 0);
    for (Scene& s : scenes)
        s.DestroyOcean(false);
    EXPECT_EQ(updater->GetPendingCount(), 0u);
    updater->Resume();
}

// The wait for a scene ends when the worker holds none of its requests: not while the paused
// worker keeps it queued, at once when it has none, and once the resumed worker has done it.
TEST_F(OceanUpdater, WaitForASceneEndsWithItsRequest)
{
    SceneOceanUpdater* updater = kernel->GetOceanUpdater();
    Scene scene, other;
    ASSERT_TRUE(scene.CreateOcean(16, 1.0f, 4.0f));
    ASSERT_TRUE(updater->AddRequest(&scene, Vector3(), 1.0f));
    EXPECT_TRUE(updater->WaitForScene(&scene, 120000));
    EXPECT_EQ(scene.GetOcean().busy.load(), 0);
    updater->RequestPause();
    WaitSupport::Until([&] { return updater->IsPaused(); });
    ASSERT_TRUE(updater->IsPaused());

    ASSERT_TRUE(updater->AddRequest(&scene, Vector3(), 2.0f));
    EXPECT_FALSE(updater->WaitForScene(&scene, 20));
    EXPECT_EQ(scene.GetOcean().busy.load(), 1);
    EXPECT_TRUE(updater->WaitForScene(&other, 0));
    updater->Resume();
    EXPECT_TRUE(updater->WaitForScene(&scene, 120000));
    EXPECT_EQ(scene.GetOcean().busy.load(), 0);
    EXPECT_EQ(updater->GetPendingCount(), 0u);
}

// In lockstep every frame waits for the field it posted last, so the surface follows the camera
// on every frame however slow the worker is: frames driven step by step are the same each run.
TEST_F(OceanUpdater, LockstepFramesNeverKeepTheOldSurface)
{
    Scene scene;
    Object* camera = AddCamera(scene, {0.0f, 5.0f, 0.0f});
    ASSERT_TRUE(scene.CreateOcean(128, 1.0f, 4.0f));
    SceneOceanUpdater::SetLockstep(true);
    for (int frame = 1; frame <= 30; ++frame) {
        camera->GetTransform().SetTranslation(Vector3(2.0f * f32(frame), 5.0f, 0.0f), kGlobalSpace);
        scene.UpdateOcean(1.0f / 120.0f);
        EXPECT_EQ(scene.GetOcean().position.x, 2.0f * f32(frame)) << frame;
    }
    SceneOceanUpdater::SetLockstep(false);
    scene.DestroyOcean(false);
}

} // namespace
