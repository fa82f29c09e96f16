#include "PhysicsTestsSupport.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using namespace PhysicsTestsSupport;

namespace {

using Joints = PhysicsTest;
using P = DYNController::JointParameter;

constexpr u32 kJoint = 7;

TEST_F(Joints, CreationNeedsAShapeAndAFreshID)
{
    Object* object = NewObject(0);
    ASSERT_TRUE(object->CreateDYNController());
    DYNController* body = Body(object);
    EXPECT_FALSE(body->CreateHingeJoint(kJoint, nullptr));
    body->CreateSphereBody(1.0f);
    EXPECT_TRUE(body->CreateHingeJoint(kJoint, nullptr));
    EXPECT_FALSE(body->CreateHingeJoint(kJoint, nullptr));
    EXPECT_TRUE(body->GetDirty() & DYNController::kDirtyBuildJoints);
}

TEST_F(Joints, DefaultAnchorsAndAxes)
{
    DYNController* a = NewSphere({0, 0, 0});
    DYNController* b = NewSphere({0, 0, 5});
    DYNController* c = NewSphere({2, 0, 0});
    ASSERT_TRUE(a->CreateSliderJoint(1, b->GetOwner()));
    ASSERT_TRUE(a->CreateSliderJoint(2, nullptr));
    ASSERT_TRUE(a->CreateHinge2Joint(3, c->GetOwner()));
    ASSERT_TRUE(a->CreateUniversalJoint(4, c->GetOwner()));
    EXPECT_EQ(a->FindJoint(1)->GetVector(P::kSliderAxis), Vector3(0, 0, 1));
    EXPECT_EQ(a->FindJoint(2)->GetVector(P::kSliderAxis), Vector3(0, 1, 0));
    EXPECT_EQ(a->FindJoint(3)->GetVector(P::kAnchor), Vector3(1, 0, 0));
    EXPECT_EQ(a->FindJoint(4)->GetVector(P::kAnchor), Vector3(1, 0, 0));
    EXPECT_EQ(a->FindJoint(4)->GetVector(P::kUniversalAxis2), Vector3(1, 0, 0));

    // A hinge made on an object turned 90 degrees about x keeps global y as its local axis.
    DYNController* turned = NewSphere({0, 0, 0});
    Quaternion q;
    q.SetAxisAngle({1, 0, 0}, 1.5707964f);
    turned->GetOwner()->GetTransform().SetRotation(q, kGlobalSpace);
    turned->GetOwner()->Update(false);
    ASSERT_TRUE(turned->CreateHingeJoint(kJoint, nullptr));
    Vector3 axis = turned->FindJoint(kJoint)->GetVector(P::kHingeAxis);
    turned->GetOwner()->GetTransform().LocalToGlobal(axis, false, true, false, true);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
}

TEST_F(Joints, SettersClampAndIgnoreOtherTypes)
{
    DYNController* body = NewSphere({0, 0, 0});
    ASSERT_TRUE(body->CreateHingeJoint(1, nullptr));
    ASSERT_TRUE(body->CreateHinge2Joint(2, nullptr));
    ASSERT_TRUE(body->CreateSliderJoint(3, nullptr));
    body->SetHingeJointAxisAngleLimitMax(1, 4.0f);
    body->SetHingeJointAxisAngleLimitERP(1, 1.5f);
    body->SetHinge2JointAxis2MotorAcceleration(2, -3.0f);
    body->SetSliderJointAxisExtensionLimitMin(3, -100.0f);
    body->SetSliderJointAxisExtensionLimitMin(1, 5.0f);
    EXPECT_EQ(body->FindJoint(1)->parameters[P::kHingeHiStop], 3.1415927f);
    EXPECT_EQ(body->FindJoint(1)->parameters[P::kHingeStopERP], 1.0f);
    EXPECT_EQ(body->FindJoint(2)->parameters[P::kHinge2MotorForce], 0.0f);
    EXPECT_EQ(body->FindJoint(3)->parameters[P::kSliderLoStop], -100.0f);
    EXPECT_EQ(body->FindJoint(1)->parameters[P::kHingeAxis], 0.0f);
}

TEST_F(Joints, HingeStopsReachTheLibraryWhateverTheOrder)
{
    DYNController* body = NewSphere({0, 0, 0});
    ASSERT_TRUE(body->CreateHingeJoint(kJoint, nullptr));
    body->SetHingeJointAxisAngleLimitMin(kJoint, -0.5f);
    body->SetHingeJointAxisAngleLimitMax(kJoint, 0.5f);
    Frame(kStep);
    dJointID joint = body->FindJoint(kJoint)->joint;
    ASSERT_NE(joint, nullptr);
    body->SetHingeJointAxisAngleLimitMin(kJoint, 1.0f);
    body->SetHingeJointAxisAngleLimitMax(kJoint, 2.0f);
    Frame(kStep);
    EXPECT_FLOAT_EQ(static_cast<f32>(dJointGetHingeParam(joint, dParamLoStop)), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<f32>(dJointGetHingeParam(joint, dParamHiStop)), 2.0f);

    // The stops hold: a spinning body stays within them.
    body->SetHingeJointAxisAngleLimitMin(kJoint, -0.3f);
    body->SetHingeJointAxisAngleLimitMax(kJoint, 0.3f);
    body->EnableGravity(false);
    body->SetAngularDamping({0, 0, 0});
    body->SetAngularVelocity({0, 2, 0});
    Frame(1.0f);
    EXPECT_LE(std::fabs(dJointGetHingeAngle(joint)), 0.35);
}

TEST_F(Joints, BodiesJoinedByAHingeNeverCollide)
{
    DYNController* a = NewSphere({0, 0, 0}, false);
    DYNController* b = NewSphere({0, 0.5f, 0}, false);
    ASSERT_TRUE(a->CreateHingeJoint(kJoint, b->GetOwner()));
    Frame(kStep);
    EXPECT_EQ(a->GetLastCollisionContactCount(), 0u);
    a->DestroyJoint(kJoint);
    Frame(kStep);
    EXPECT_GT(a->GetLastCollisionContactCount(), 0u);
}

TEST_F(Joints, JointToAnObjectWithoutBodyHoldsAgainstTheWorldUntilThatBodyExists)
{
    DYNController* a = NewSphere({0, 0, 0});
    Object* other = NewObject(0, {0, 3, 0});
    ASSERT_TRUE(other->CreateDYNController());
    ASSERT_TRUE(a->CreateBallJoint(kJoint, other));
    Frame(kStep);
    dJointID joint = a->FindJoint(kJoint)->joint;
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint, 0), a->GetBody());
    EXPECT_EQ(dJointGetBody(joint, 1), nullptr);
    // Held by the world, the body does not fall.
    Frame(0.5f);
    EXPECT_NEAR(a->GetOwner()->GetTransform().GetGlobalTranslation().y, 0.0f, 0.01f);

    Body(other)->CreateSphereBody(0.5f);
    Frame(kStep);
    joint = a->FindJoint(kJoint)->joint;
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint, 1), Body(other)->GetBody());
}

TEST_F(Joints, JointsDieWithTheOtherEndAndSurviveAWorldReset)
{
    DYNController* a = NewSphere({0, 0, 0});
    DYNController* b = NewSphere({0, 2, 0});
    ASSERT_TRUE(a->CreateHingeJoint(kJoint, b->GetOwner()));
    ASSERT_TRUE(a->CreateBallJoint(kJoint + 1, nullptr));
    Frame(kStep);
    ASSERT_NE(a->FindJoint(kJoint)->joint, nullptr);

    // Scene reinitialisation: the bodies go, the joint records stay and are built again.
    a->Reset();
    b->Reset();
    world->RecreateWorld();
    EXPECT_EQ(a->FindJoint(kJoint)->joint, nullptr);
    Frame(kStep);
    dJointID rebuilt = a->FindJoint(kJoint)->joint;
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(dJointGetBody(rebuilt, 1), b->GetBody());

    // The other object's controller dies: the joint that named it goes with it.
    b->GetOwner()->DestroyDYNController();
    EXPECT_EQ(a->FindJoint(kJoint), nullptr);
    EXPECT_NE(a->FindJoint(kJoint + 1), nullptr);
    Frame(kStep);

    // And when this object dies first, the other end forgets it.
    DYNController* c = NewSphere({0, 4, 0});
    ASSERT_TRUE(c->CreateSliderJoint(kJoint, a->GetOwner()));
    Frame(kStep);
    a->GetOwner()->DestroyDYNController();
    EXPECT_EQ(c->FindJoint(kJoint), nullptr);
    Frame(kStep);

    // The other object itself dies (leaves the scene and is released).
    DYNController* d = NewSphere({0, 6, 0});
    ASSERT_TRUE(c->CreateUniversalJoint(kJoint, d->GetOwner()));
    Frame(kStep);
    Object* dying = d->GetOwner();
    objects.erase(std::find(objects.begin(), objects.end(), dying));
    dying->SetScene(nullptr);
    dying->Release();
    EXPECT_EQ(c->FindJoint(kJoint), nullptr);
    Frame(kStep);
}

TEST_F(Joints, Hinge2WheelFollowsTheWheelAxis)
{
    DYNController* car = NewSphere({0, 1, 0}, false);
    DYNController* wheel = NewSphere({2, 1, 0}, false);
    ASSERT_TRUE(car->CreateHinge2Joint(kJoint, wheel->GetOwner()));
    car->SetHinge2JointAxis2MotorSpeedLimit(kJoint, 3.0f);
    car->SetHinge2JointAxis2MotorAcceleration(kJoint, 100.0f);
    Frame(kStep);
    dJointID joint = car->FindJoint(kJoint)->joint;
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(dBodyGetFiniteRotationMode(wheel->GetBody()), 1);
    dVector3 axis;
    dVector3 wheelAxis;
    dJointGetHinge2Axis2(joint, axis);
    dBodyGetFiniteRotationAxis(wheel->GetBody(), wheelAxis);
    EXPECT_NEAR(wheelAxis[0], axis[0], 1e-9);
    EXPECT_FLOAT_EQ(static_cast<f32>(dJointGetHinge2Param(joint, dParamVel2)), 3.0f);
}

} // namespace

// A step's solver work, its rows times its iterations, stays under the cap: past it the step is
// solved in as many iterations as fit (the library's own count says so too), with one line for
// each run of steps so cut; below it the scene's iterations are kept. A ball joint counts 3 rows,
// the other kinds 6; the tied bodies never touch, so no contact adds rows.
TEST_F(Joints, AStepsSolverRowsTimesIterationsStayUnderTheCap)
{
    static std::vector<std::string> lines;
    lines.clear();
    Log::SetWarningCallback([](u32, const char* text) { lines.emplace_back(text); });
    DYNController* a = NewSphere({0, 0, 0}, false);
    DYNController* b = NewSphere({1, 0, 0}, false);
    constexpr u32 kCap = SceneDynamicsManager::kMaxSolverRowIterationsPerStep;
    struct Case {
        const char* name;
        u32 balls;      // ball joints in all
        u32 hinges;     // hinge joints in all
        u32 iterations; // the scene's
        u32 rows;
        u32 solved;     // iterations of the step
        size_t lines;
    };
    const Case cases[] = {
        {"a few joints", 1000, 0, 100, 3000, 100, 0},
        {"past the cap", 3500, 0, 100, 10500, kCap / 10500, 1},
        {"still past it", 3500, 0, 100, 10500, kCap / 10500, 1},
        {"fewer iterations fit", 3500, 0, 10, 10500, 10, 1},
        {"past it again", 3500, 1000, 100, 16500, kCap / 16500, 2},
    };
    u32 balls = 0, hinges = 0;
    for (const Case& c : cases) {
        for (; balls < c.balls; ++balls)
            ASSERT_TRUE(a->CreateBallJoint(balls + 1, b->GetOwner()));
        for (; hinges < c.hinges; ++hinges)
            ASSERT_TRUE(a->CreateHingeJoint(100000 + hinges, b->GetOwner()));
        world->SetIterationsPerStep(c.iterations);
        Frame(kStep);
        EXPECT_EQ(world->GetLastStepSolverRows(), c.rows) << c.name;
        EXPECT_EQ(world->GetLastStepIterations(), c.solved) << c.name;
        EXPECT_EQ(dWorldGetQuickStepNumIterations(world->GetWorld()), int(c.solved)) << c.name;
        EXPECT_EQ(lines.size(), c.lines) << c.name;
    }
    Log::SetWarningCallback(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Dynamics solver work of one step reached 16500 rows times 100 iterations, past "
                                "1048576: the step is solved in 63 iterations"),
              std::string::npos)
        << lines.back();
}

// A joint takes from the game budget, when it is made, what the world holds for it once it is
// stepped: its record, the library's joint and the solver's working memory for its rows, which
// the world keeps between steps. Past the budget the joint is refused. Once the joints are gone,
// the world lets that working memory go at the next stepped frame.
TEST_F(Joints, AJointTakesTheSolversMemoryForItsRowsFromTheGameBudget)
{
    using Make = bool (DYNController::*)(u32, Object*);
    struct Case {
        const char* name;
        Make make;
        u8 type;
    };
    const Case cases[] = {
        {"ball", &DYNController::CreateBallJoint, DYNController::kJointBall},
        {"hinge", &DYNController::CreateHingeJoint, DYNController::kJointHinge},
        {"hinge2", &DYNController::CreateHinge2Joint, DYNController::kJointHinge2},
        {"slider", &DYNController::CreateSliderJoint, DYNController::kJointSlider},
        {"universal", &DYNController::CreateUniversalJoint, DYNController::kJointUniversal},
    };
    // A power of two: the records' array is then full, with no room grown ahead.
    constexpr u32 kCount = 1024;
    f32 x = 0.0f;
    for (const Case& c : cases) {
        // A world of its own: the solver's memory of the case before would serve this one.
        world->RecreateWorld();
        DYNController* a = NewSphere({x, 0, 0}, false);
        DYNController* b = NewSphere({x + 1, 0, 0}, false);
        x += 100.0f;
        Frame(kStep);
        const u64 usedBefore = GameBudget::GetUsed();
        const u32 heapBefore = Memory::GetTotalMemoryUsed();
        for (u32 i = 1; i <= kCount; ++i)
            ASSERT_TRUE((a->*c.make)(i, b->GetOwner())) << c.name;
        const u64 taken = GameBudget::GetUsed() - usedBefore;
        EXPECT_EQ(taken, kCount * DYNController::GetHeldPerJoint(c.type)) << c.name;
        Frame(kStep);
        ASSERT_NE(a->FindJoint(kCount)->joint, nullptr) << c.name;
        const u32 held = Memory::GetTotalMemoryUsed() - heapBefore;
        std::printf("%u %s joints, stepped, hold %u bytes of the engine's heap, %llu taken\n", kCount, c.name, held,
                    static_cast<unsigned long long>(taken));
        EXPECT_LE(held, taken) << c.name;
        EXPECT_GE(held, taken * 3 / 4) << c.name << ": the figures are measured, not guessed high";

        GameBudget::SetLimit(GameBudget::GetUsed() + DYNController::GetHeldPerJoint(c.type) - 1);
        EXPECT_FALSE((a->*c.make)(kCount + 1, b->GetOwner())) << c.name;
        GameBudget::Reset();
        EXPECT_TRUE((a->*c.make)(kCount + 1, b->GetOwner())) << c.name;
        a->DestroyAllJoints();
        EXPECT_EQ(GameBudget::GetUsed(), usedBefore) << c.name;
        Frame(kStep);
        EXPECT_LT(i64(Memory::GetTotalMemoryUsed()) - i64(heapBefore), i64(taken / 8)) << c.name;
        a->GetOwner()->SetScene(nullptr);
        b->GetOwner()->SetScene(nullptr);
    }
}

// Joints the game holds in all its scenes stop at the cap, the next refused with one line until
// the count falls under it; joints that go with their other end count out too.
TEST_F(Joints, JointsStopAtTheGamesCap)
{
    static std::vector<std::string> lines;
    lines.clear();
    Log::SetWarningCallback([](u32, const char* text) { lines.emplace_back(text); });
    constexpr u32 kCap = DYNController::kMaxJoints;
    const u32 before = DYNController::GetJointCountInAll();
    DYNController* a = NewSphere({0, 0, 0}, false);
    DYNController* b = NewSphere({1, 0, 0}, false);
    const u32 tied = 1000;
    for (u32 i = 1; i <= tied; ++i)
        ASSERT_TRUE(a->CreateBallJoint(i, b->GetOwner()));
    for (u32 i = tied + 1; before + i <= kCap; ++i)
        ASSERT_TRUE(a->CreateBallJoint(i, nullptr)) << i;
    EXPECT_EQ(DYNController::GetJointCountInAll(), kCap);
    EXPECT_FALSE(a->CreateHingeJoint(kCap + 1, nullptr));
    EXPECT_FALSE(b->CreateBallJoint(kCap + 2, a->GetOwner()));
    EXPECT_EQ(lines.size(), 1u);
    a->DestroyJoint(tied + 1);
    EXPECT_TRUE(b->CreateBallJoint(kCap + 2, a->GetOwner()));
    EXPECT_FALSE(a->CreateBallJoint(kCap + 3, nullptr));
    EXPECT_EQ(lines.size(), 2u) << "a line again after the count fell under the cap";
    // b's controller goes: its joint and a's joints to it go along.
    b->GetOwner()->DestroyDYNController();
    EXPECT_EQ(DYNController::GetJointCountInAll(), kCap - tied - 1);
    a->GetOwner()->DestroyDYNController();
    EXPECT_EQ(DYNController::GetJointCountInAll(), before);
    Log::SetWarningCallback(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Dynamics joints reached 65536, the most a game may hold"), std::string::npos)
        << lines.back();
}
