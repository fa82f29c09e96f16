#include "ParticleTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

using namespace ParticleTestSupport;

namespace {

class PolygonTrails : public ParticleTest {
protected:
    static GFXPolygonTrail* NewTrail(u16 points, f32 interval, f32 life, u32 flags = GFXPolygonTrail::AutoStart)
    {
        auto* trail = static_cast<GFXPolygonTrail*>(GFXPolygonTrail::Create());
        trail->iMaxPoints = points;
        trail->fPointInterval = interval;
        trail->fPointLife = life;
        trail->iFlags = flags;
        return trail;
    }
};

} // namespace

TEST_F(PolygonTrails, TheRingHoldsWhatLivesAndWrapsOverTheOldest)
{
    struct Case {
        u16 capacity;
        f32 frame;
        u32 frames;
        u32 live;
    };
    const Case cases[] = {
        {32, 0.125f, 40, 8}, // a point a frame, each living 8 frames
        {5, 0.125f, 40, 5},  // the ring is smaller: the oldest are overwritten
        {32, 0.25f, 3, 3},   // long frames still make one point each
        {0, 0.125f, 10, 0},  // a trail of no points keeps none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " points, frames of " << c.frame);
        GFXPolygonTrail* trail = NewTrail(c.capacity, 0.1f, 1.0f);
        GFXPolygonTrailInstance instance;
        instance.SetPolygonTrail(trail);
        instance.Update(0.0f);
        for (u32 i = 0; i < c.frames; ++i)
            instance.Update(c.frame);
        EXPECT_EQ(instance.GetPointCount(), c.live);
        // Oldest first, each one frame older than the next, the newest aged once.
        for (u32 k = 0; k < instance.GetPointCount(); ++k)
            EXPECT_EQ(instance.GetPoint(k).fAge, c.frame * f32(instance.GetPointCount() - k)) << k;
        trail->Release();
    }
}

TEST_F(PolygonTrails, TheNewestPointFollowsTheAnchorsUntilAPause)
{
    GFXPolygonTrail* trail = NewTrail(8, 0.1f, 10.0f);
    GFXPolygonTrailInstance instance;
    instance.SetPolygonTrail(trail);
    instance.Update(0.0f);
    instance.Update(0.2f);
    ASSERT_EQ(instance.GetPointCount(), 1u);
    instance.vAnchor0 = {1, 2, 3};
    instance.Update(0.05f); // no new point: the newest moves with the anchors
    ASSERT_EQ(instance.GetPointCount(), 1u);
    EXPECT_EQ(instance.GetPoint(0).vPoint0, Vector3(1, 2, 3));
    EXPECT_EQ(instance.GetTrailBox().max, Vector3(1, 2, 3));

    instance.Pause();
    EXPECT_EQ(instance.GetPoint(0).iBreak, 1);
    instance.vAnchor0 = {5, 5, 5};
    instance.Update(0.5f);
    EXPECT_EQ(instance.GetPointCount(), 1u);
    EXPECT_EQ(instance.GetPoint(0).vPoint0, Vector3(1, 2, 3));
    instance.Start();
    instance.Update(0.2f);
    ASSERT_EQ(instance.GetPointCount(), 2u);
    EXPECT_EQ(instance.GetPoint(0).iBreak, 1); // the strip ends here; the next begins anew
    EXPECT_EQ(instance.GetPoint(1).vPoint0, Vector3(5, 5, 5));

    instance.Stop();
    EXPECT_EQ(instance.GetPointCount(), 0u);
    EXPECT_FALSE(instance.Update(0.2f));
    instance.Start();
    instance.Update(0.2f);
    EXPECT_EQ(instance.GetPointCount(), 1u);
    trail->Release();
}

TEST_F(PolygonTrails, WithoutAutoStartTheTrailWaitsToBeStarted)
{
    GFXPolygonTrail* trail = NewTrail(8, 0.1f, 1.0f, 0);
    GFXPolygonTrailInstance instance;
    instance.SetPolygonTrail(trail);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(instance.Update(0.2f));
    instance.Start();
    EXPECT_TRUE(instance.Update(0.2f));
    EXPECT_EQ(instance.GetPointCount(), 1u);
    trail->Release();
}

// A trail's points are charged to the game budget: one that does not fit keeps none, and the
// points are given back when the trail goes.
TEST_F(PolygonTrails, TrailsPastTheGameBudgetAreRefusedOneByOne)
{
    GFXPolygonTrail* trail = NewTrail(1000, 0.1f, 1.0f);
    const u64 points = 1000 * sizeof(GFXPolygonTrailInstance::Point);
    const u64 before = GameBudget::GetUsed();
    const u64 refusals = GameBudget::GetRefusalCount();
    GameBudget::SetLimit(before + points + points / 2);
    {
        GFXPolygonTrailInstance kept;
        kept.SetPolygonTrail(trail);
        kept.Update(0.0f);
        EXPECT_EQ(kept.GetCapacity(), 1000);
        EXPECT_EQ(GameBudget::GetUsed(), before + points);
        GFXPolygonTrailInstance refused;
        refused.SetPolygonTrail(trail);
        refused.Update(0.0f);
        EXPECT_EQ(refused.GetCapacity(), 0);
        EXPECT_FALSE(refused.Update(0.125f));
        EXPECT_GT(GameBudget::GetRefusalCount(), refusals);
        kept.Update(0.125f);
        EXPECT_EQ(kept.GetPointCount(), 1u);
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
    trail->Release();
}
