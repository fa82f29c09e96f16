#include "PhysicsTestsSupport.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

using namespace Corvane::EngineCore;
using namespace PhysicsTestsSupport;

namespace {

using StepCounting = PhysicsTest;
using BodyMotion = PhysicsTest;
using BodyShape = PhysicsTest;
using DynamicsRecord = PhysicsTest;
using Crowds = PhysicsTest;

TEST_F(StepCounting, FrameTimesGiveExactStepCounts)
{
    struct Case {
        f32 dt;
        u32 steps;
        f32 step = kStep;
    };
    // Single-precision accumulation: half a second leaves just under one step over. A frame
    // takes at most 1,024 steps, enough for the longest frame at 1/1024 s a step; a tinier step
    // drops the rest of the frame (it asked for 2,048 and 99,129 steps).
    const Case cases[] = {{1.0f, 60},
                          {1.0f / 30.0f, 2},
                          {3.0f, 60},
                          {0.5f, 29},
                          {1e-6f, 0},
                          {1.0f, 1024, 1.0f / 1024.0f},
                          {1.0f, 1024, 1.0f / 2048.0f},
                          {1.0f, 1024, 1.01e-5f}};
    for (const Case& c : cases) {
        world->Reset();
        world->SetTimeStep(c.step);
        NewSphere({0, 0, 0});
        const u32 before = world->GetStepCount();
        world->Update(c.dt);
        EXPECT_EQ(world->GetStepCount() - before, c.steps) << "dt " << c.dt << ", step " << c.step;
        EXPECT_LT(world->GetAccumulator(), c.step) << "dt " << c.dt << ", step " << c.step;
    }
    world->Reset();
    world->Update(0.5f);
    EXPECT_GT(world->GetAccumulator(), 0.0166f);
    EXPECT_LT(world->GetAccumulator(), kStep);
}

// A frame's steps stop once they have taken the frame's stepping time, the first always taken,
// and the rest of the frame's steps are dropped: the simulation falls behind real time. One line
// tells of each run of frames so cut. The clock moves on by a set tick at each reading.
TEST_F(StepCounting, AFrameStopsSteppingOnceItsSteppingTimeIsSpent)
{
    static double now = 0.0, tick = 0.0;
    static std::vector<std::string> lines;
    lines.clear();
    SceneDynamicsManager::SetSteppingClock([] { return now += tick; });
    Log::SetWarningCallback([](u32, const char* text) { lines.emplace_back(text); });
    struct Case {
        double tick;  // seconds a reading of the clock adds
        u32 steps;    // of a frame of one second at 1/1024 s a step
        size_t lines; // the lines so far
    };
    constexpr double kShare = SceneDynamicsManager::kSteppingSecondsPerFrame;
    const Case cases[] = {
        {0.0, 1024, 0},       // in time: every step
        {kShare / 16, 16, 1}, // past the share after 16 steps
        {kShare / 16, 16, 1}, // still behind: no second line
        {kShare, 1, 1},       // one step past it all by itself
        {0.0, 1024, 1},       // caught up
        {kShare / 4, 4, 2},   // behind again: a line
    };
    world->SetTimeStep(1.0f / 1024.0f);
    NewSphere({0, 0, 0});
    for (const Case& c : cases) {
        tick = c.tick;
        const u32 before = world->GetStepCount();
        world->Update(1.0f);
        EXPECT_EQ(world->GetStepCount() - before, c.steps) << "tick " << c.tick;
        EXPECT_LT(world->GetAccumulator(), 1.0f / 1024.0f) << "tick " << c.tick;
        EXPECT_EQ(lines.size(), c.lines) << "tick " << c.tick;
    }
    Log::SetWarningCallback(nullptr);
    SceneDynamicsManager::SetSteppingClock(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Dynamics stepping of one frame reached 0.25 s after 4 steps"), std::string::npos)
        << lines.back();
}

TEST_F(StepCounting, NoActiveControllerDropsTheAccumulatedTime)
{
    Object* object = NewObject(0);
    ASSERT_TRUE(object->CreateDYNController());
    world->Update(0.01f);
    world->Update(0.01f);
    EXPECT_EQ(world->GetStepCount(), 1u);
    // The first stepped frame cleared the new controller's changes: it no longer takes part.
    world->Update(0.01f);
    EXPECT_EQ(world->GetAccumulator(), 0.0f);
}

TEST_F(StepCounting, SettingsAreClampedAndReset)
{
    world->SetIterationsPerStep(0);
    EXPECT_EQ(world->GetIterationsPerStep(), 1u);
    world->SetIterationsPerStep(250);
    EXPECT_EQ(world->GetIterationsPerStep(), 100u);
    world->SetGravity({0, -1, 0});
    dVector3 g;
    dWorldGetGravity(world->GetWorld(), g);
    EXPECT_EQ(g[1], -1.0);
    world->SetTimeStep(0.5f);
    world->Reset();
    EXPECT_EQ(world->GetGravity(), Vector3(0, -9.81f, 0));
    EXPECT_EQ(world->GetTimeStep(), kStep);
    EXPECT_EQ(world->GetIterationsPerStep(), 10u);
    // The world keeps the earlier gravity until it is recreated.
    dWorldGetGravity(world->GetWorld(), g);
    EXPECT_EQ(g[1], -1.0);
    world->SetGravity({0, -1, 0});
    world->RecreateWorld();
    dWorldGetGravity(world->GetWorld(), g);
    EXPECT_FLOAT_EQ(static_cast<f32>(g[1]), -9.81f);
}

TEST_F(BodyMotion, ImpulseChangesVelocityByImpulseOverMassWhateverTheStep)
{
    f32 x = 0.0f;
    for (f32 step : {kStep, 1.0f / 30.0f}) {
        world->SetTimeStep(step);
        DYNController* body = NewSphere({x += 10.0f, 0, 0}, false);
        body->SetMass(2.0f);
        body->SetLinearDamping({0, 0, 0});
        world->Update(step);
        body->AddLinearImpulse({0, 10, 0});
        world->Update(step);
        EXPECT_NEAR(body->GetLinearVelocity().y, 5.0f, 1e-4f) << "step " << step;
    }
}

TEST_F(BodyMotion, ConstantForceIsAveragedOverFramesWithoutStep)
{
    DYNController* body = NewSphere({0, 0, 0}, false);
    body->SetMass(1.0f);
    body->SetLinearDamping({0, 0, 0});
    world->Update(kStep);
    for (int i = 0; i < 3; ++i) {
        body->AddForce({0, 40.0f / 3.0f, 0});
        world->Update(0.004f);
    }
    EXPECT_EQ(body->GetFramesWithoutStep(), 3);
    world->Update(kStep - 0.012f);
    // One step of (0, 10, 0) on mass 1.
    EXPECT_NEAR(body->GetLinearVelocity().y, 10.0f * kStep, 1e-4f);
}

TEST_F(BodyMotion, DampingAndSpeedLimitAfterEachStep)
{
    DYNController* body = NewSphere({0, 0, 0}, false);
    body->SetLinearDamping({0.5f, 0, 0});
    body->SetLinearVelocity({1, 0, 0});
    world->Update(kStep);
    EXPECT_NEAR(body->GetLinearVelocity().x, 1.0f - 0.5f * kStep, 1e-5f);
    body->SetLinearDamping({100, 0, 0});
    body->SetLinearVelocity({1, 0, 0});
    world->Update(kStep);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);

    DYNController* falling = NewSphere({10, 0, 0});
    falling->SetLinearSpeedLimit(5.0f);
    world->Update(1.0f);
    EXPECT_NEAR(falling->GetLinearSpeed(), 5.0f, 1e-4f);
    EXPECT_GT(std::fabs(dBodyGetLinearVel(falling->GetBody())[1]), 4.9);
}

TEST_F(BodyMotion, GuardBoxPutsTheBodyBackOnItsFaceAndStopsThatAxisOnly)
{
    DYNController* body = NewSphere({0, 0, 0});
    body->SetGuardBox({-10, -1, -10}, {10, 10, 10});
    body->EnableGuardBox(true);
    body->SetLinearDamping({0, 0, 0});
    body->SetLinearVelocity({2, 0, 0});
    Frame(1.0f);
    const dReal* at = dBodyGetPosition(body->GetBody());
    EXPECT_EQ(at[1], -1.0);
    EXPECT_EQ(body->GetLinearVelocity().y, 0.0f);
    EXPECT_NEAR(body->GetLinearVelocity().x, 2.0f, 1e-4f);
    EXPECT_NEAR(body->GetOwner()->GetTransform().GetGlobalTranslation().y, -1.0f, 1e-4f);
}

TEST_F(BodyMotion, MovingTheObjectTeleportsTheBody)
{
    DYNController* body = NewSphere({0, 0, 0}, false);
    Frame(kStep);
    Object* object = body->GetOwner();
    object->GetTransform().SetTranslation({5, 6, 7}, kGlobalSpace);
    object->Update(false);
    Frame(kStep * 1.5f);
    const dReal* at = dBodyGetPosition(body->GetBody());
    EXPECT_NEAR(at[0], 5.0, 1e-5);
    EXPECT_NEAR(at[2], 7.0, 1e-5);
    // No streak: the interpolated place stays at the new place.
    EXPECT_NEAR(object->GetTransform().GetGlobalTranslation().x, 5.0f, 1e-5f);
}

TEST_F(BodyMotion, WithoutRotationsTheBodyKeepsItsOrientation)
{
    DYNController* body = NewSphere({0, 0, 0}, false);
    body->EnableRotations(false);
    body->SetAngularVelocity({0, 5, 0});
    Frame(0.5f);
    const dReal* q = dBodyGetQuaternion(body->GetBody());
    EXPECT_NEAR(std::fabs(q[0]), 1.0, 1e-6);
    EXPECT_EQ(body->GetOwner()->GetTransform().GetGlobalRotation(), Quaternion());
}

TEST_F(BodyMotion, ParametersWrittenBeforeTheBodyExistsReachIt)
{
    Object* object = NewObject(0, {0, 5, 0});
    ASSERT_TRUE(object->CreateDYNController());
    DYNController* body = Body(object);
    body->EnableDynamics(true);
    body->EnableGravity(false);
    body->EnableAutoIdle(true);
    // A stepped frame without shape clears the changes before any body exists.
    Frame(kStep);
    body->CreateSphereBody(0.5f);
    Frame(0.5f);
    ASSERT_NE(body->GetBody(), nullptr);
    EXPECT_EQ(dBodyGetGravityMode(body->GetBody()), 0);
    EXPECT_EQ(dBodyGetAutoDisableFlag(body->GetBody()), 1);
    EXPECT_NEAR(object->GetTransform().GetGlobalTranslation().y, 5.0f, 1e-5f);
}

TEST_F(BodyMotion, BoxesComeToRestOnAColliderAndReportTheirContacts)
{
    Object* floor = NewColliderObject(NewFloorMesh(10));
    DYNController* body = NewSphere({0, 2, 0});
    for (int i = 0; i < 120; ++i)
        Frame(kStep);
    EXPECT_NEAR(body->GetOwner()->GetTransform().GetGlobalTranslation().y, 0.5f, 0.05f);
    ASSERT_GT(body->GetLastCollisionContactCount(), 0u);
    EXPECT_EQ(body->GetLastCollisionContactAt(0).other, floor);
    EXPECT_LT(body->GetTimeSinceLastCollision(), 0.1f);
}

TEST_F(BodyShape, ShapeOperationsRebuildOnlyOnChange)
{
    DYNController* body = NewSphere({0, 0, 0});
    Frame(kStep);
    dBodyID first = body->GetBody();
    ASSERT_NE(first, nullptr);
    body->CreateSphereBody(0.5f);
    EXPECT_EQ(body->GetBody(), first);
    body->CreateSphereBody(-0.5f);
    EXPECT_EQ(body->GetBody(), nullptr);
    EXPECT_EQ(body->GetDimensions()[0], 0.5f);
    body->CreateSphereBody(-0.5f);
    EXPECT_TRUE(body->GetDirty() & DYNController::kDirtyBuildBody);
}

TEST_F(BodyShape, CompositeBodyCentresItsMass)
{
    struct Case {
        Vector3 a, b;
        f32 centre;
    };
    for (const Case& c : {Case{{-1, 0, 0}, {1, 0, 0}, 0.0f}, Case{{0, 0, 0}, {2, 0, 0}, 1.0f}}) {
        DYNController* body = NewSphere({10, 0, 0}, false);
        body->CreateCompositeBody();
        EXPECT_FALSE(body->FinalizeCompositeBody());
        ASSERT_TRUE(body->AddCompositeBodySphereGeometry(c.a, 0.5f));
        ASSERT_TRUE(body->AddCompositeBodySphereGeometry(c.b, 0.5f));
        ASSERT_TRUE(body->FinalizeCompositeBody());
        Frame(kStep);
        ASSERT_NE(body->GetBody(), nullptr);
        EXPECT_NEAR(body->GetCompositeCenterOfMass().x, c.centre, 1e-6f);
        EXPECT_NEAR(dBodyGetPosition(body->GetBody())[0], 10.0 + c.centre, 1e-5);
        dGeomID geom = dBodyGetFirstGeom(body->GetBody());
        const dReal first = dGeomGetOffsetPosition(geom)[0];
        const dReal second = dGeomGetOffsetPosition(dBodyGetNextGeom(geom))[0];
        EXPECT_NEAR(std::min(first, second), -1.0, 1e-6);
        EXPECT_NEAR(std::max(first, second), 1.0, 1e-6);
        dMass mass;
        dBodyGetMass(body->GetBody(), &mass);
        EXPECT_NEAR(mass.mass, 75.0, 1e-4);
        EXPECT_NEAR(body->GetOwner()->GetTransform().GetGlobalTranslation().x, 10.0f, 1e-5f);
    }
    EXPECT_FALSE(NewSphere({0, 0, 0})->AddCompositeBodySphereGeometry({0, 0, 0}, 1));
}

TEST_F(BodyShape, CapsuleAxisAndMassDirection)
{
    DYNController* body = NewSphere({0, 0, 0}, false);
    body->CreateCapsuleBody(0.5f, 2.0f, 1);
    Frame(kStep);
    dQuaternion q;
    dGeomGetOffsetQuaternion(dBodyGetFirstGeom(body->GetBody()), q);
    EXPECT_NEAR(q[0], std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(q[1], std::sin(M_PI / 4), 1e-6);
    dMass mass;
    dBodyGetMass(body->GetBody(), &mass);
    // Along y the inertia about y is the smallest.
    EXPECT_LT(mass.I[5], mass.I[0]);

    // Sizes and axes the library would stop the process on are kept in range.
    body->CreateCapsuleBody(std::nanf(""), 2.0f, 7);
    Frame(kStep);
    EXPECT_NE(body->GetBody(), nullptr);
    dGeomGetOffsetQuaternion(dBodyGetFirstGeom(body->GetBody()), q);
    EXPECT_EQ(q[0], 1.0);
}

TEST_F(BodyShape, InfiniteMassMakesTheBodyKinematicAndKeepsTheMass)
{
    DYNController* body = NewSphere({0, 0, 0});
    body->SetMass(3.4028235e38f);
    EXPECT_TRUE(body->HasOption(DYNController::kOptionKinematic));
    EXPECT_EQ(body->GetMass(), 75.0f);
    Frame(kStep);
    EXPECT_TRUE(dBodyIsKinematic(body->GetBody()));
    body->SetMass(10.0f);
    Frame(kStep);
    EXPECT_FALSE(dBodyIsKinematic(body->GetBody()));
    dMass mass;
    dBodyGetMass(body->GetBody(), &mass);
    EXPECT_NEAR(mass.mass, 10.0, 1e-5);
    // A zero mass is stored but never handed to the library, which would stop the process.
    body->SetMass(0.0f);
    Frame(kStep);
    dBodyGetMass(body->GetBody(), &mass);
    EXPECT_NEAR(mass.mass, 10.0, 1e-5);
}

TEST_F(BodyShape, CategoryBitsOutsideTheWordChangeNothing)
{
    DYNController* body = NewSphere({0, 0, 0});
    body->SetCollisionCategoryBit(3, true);
    body->SetCollisionCategoryBit(20, true);
    body->SetCollisionMaskBit(0, false);
    EXPECT_EQ(body->GetCollisionCategoryBits(), 0x0009);
    EXPECT_EQ(body->GetCollisionMaskBits(), 0x0000);
    Frame(kStep);
    EXPECT_EQ(dGeomGetCategoryBits(dBodyGetFirstGeom(body->GetBody())), 0x0009u);
}

// Record -----------------------------------------------------------------------------------------

class ScratchFile {
public:
    ScratchFile() : path("/tmp/physics-record-" + std::to_string(getpid()) + ".bin") {}
    ~ScratchFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST_F(DynamicsRecord, SaveAndLoadRoundTripAndOldVersions)
{
    DYNController* body = NewSphere({0, 0, 0});
    body->CreateCompositeBody();
    body->AddCompositeBodyBoxGeometry({1, 2, 3}, {1, 1, 1});
    body->SetMass(4.0f);
    body->SetGuardBox({-1, -2, -3}, {1, 2, 3});
    body->SetCollisionCategoryBit(4, true);
    ScratchFile scratch;
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(scratch.path.c_str(), true));
        ASSERT_TRUE(body->Save(file));
        file.Close();
    }
    struct Case {
        u8 version;
        u8 type;
        u16 category;
    };
    for (const Case& c : {Case{52, DYNController::kBodyComposite, 0x11}, Case{49, DYNController::kBodyComposite, 0x1},
                          Case{30, DYNController::kBodyNone, 0x1}}) {
        DYNController* loaded = NewSphere({0, 0, 0});
        loaded->CreateBoxBody({1, 1, 1});
        File file;
        ASSERT_TRUE(file.OpenForLoad(scratch.path.c_str(), true));
        ASSERT_TRUE(loaded->Load(file, c.version));
        EXPECT_EQ(loaded->GetBodyType(), c.type) << int(c.version);
        EXPECT_EQ(loaded->GetCollisionCategoryBits(), c.category) << int(c.version);
        if (c.version > 30) {
            ASSERT_EQ(loaded->GetCompositeGeomCount(), 1u);
            EXPECT_EQ(loaded->GetCompositeGeomAt(0).offset, Vector3(1, 2, 3));
            EXPECT_EQ(loaded->GetMass(), 4.0f);
            EXPECT_EQ(loaded->GetGuardBoxMin(), Vector3(-1, -2, -3));
            EXPECT_EQ(loaded->GetDirty(), DYNController::kDirtyAll);
        }
        file.Close();
    }
}

TEST_F(DynamicsRecord, LyingGeometryCountIsRefused)
{
    ScratchFile scratch;
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(scratch.path.c_str(), true));
        file.BeginWriteSection();
        file.WriteUInt8(DYNController::kBodyComposite);
        for (int i = 0; i < 3; ++i)
            file.WriteFloat(1.0f);
        file.WriteUInt16(60000);
        file.EndWriteSection();
        file.Close();
    }
    DYNController* loaded = NewSphere({0, 0, 0});
    File file;
    ASSERT_TRUE(file.OpenForLoad(scratch.path.c_str(), true));
    EXPECT_TRUE(loaded->Load(file, 52));
    EXPECT_EQ(loaded->GetCompositeGeomCount(), 0u);
    file.Close();
}

// A record may list up to 65,535 geometries; a body keeps as many as the add functions allow
// (the physics step collides them pair by pair), and the fields after them still read.
TEST_F(DynamicsRecord, GeometriesPastTheCapAreSkipped)
{
    const u32 cap = DYNController::GetCompositeGeometryLimit();
    DYNController* body = NewSphere({0, 0, 0});
    body->CreateCompositeBody();
    DYNController::SetCompositeGeometryLimit(cap + 40);
    for (u32 i = 0; i < cap + 40; ++i)
        body->AddCompositeBodySphereGeometry({f32(i), 0, 0}, 0.5f);
    DYNController::SetCompositeGeometryLimit(cap);
    ASSERT_EQ(body->GetCompositeGeomCount(), cap + 40);
    body->SetMass(4.0f);
    body->SetGuardBox({-1, -2, -3}, {1, 2, 3});
    ScratchFile scratch;
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(scratch.path.c_str(), true));
        ASSERT_TRUE(body->Save(file));
        file.Close();
    }
    DYNController* loaded = NewSphere({0, 0, 0});
    File file;
    ASSERT_TRUE(file.OpenForLoad(scratch.path.c_str(), true));
    EXPECT_TRUE(loaded->Load(file, 52));
    ASSERT_EQ(loaded->GetCompositeGeomCount(), cap);
    EXPECT_EQ(loaded->GetCompositeGeomAt(cap - 1).offset, Vector3(f32(cap - 1), 0, 0));
    EXPECT_EQ(loaded->GetMass(), 4.0f);
    EXPECT_EQ(loaded->GetGuardBoxMax(), Vector3(1, 2, 3));
    file.Close();
}

TEST_F(DynamicsRecord, CopyTakesSettingsNotMotion)
{
    DYNController* source = NewSphere({0, 0, 0});
    source->CreateBoxBody({1, 2, 3});
    source->SetFriction(0.25f);
    source->SetLinearVelocity({1, 1, 1});
    Object* copy = NewObject(0);
    ASSERT_TRUE(copy->CopyFrom(*source->GetOwner(), false));
    DYNController* body = Body(copy);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetBodyType(), DYNController::kBodyBox);
    EXPECT_EQ(body->GetFriction(), 0.25f);
    EXPECT_EQ(body->GetLinearVelocity(), Vector3());
    EXPECT_EQ(body->GetDirty(), DYNController::kDirtyAll);
}

std::vector<std::string>& ContactCapWarnings()
{
    static std::vector<std::string> lines;
    return lines;
}

// Bodies piled at one point, so that every pair of their geometries touches: a step makes at
// most its cap of contact joints in all (not one per touching pair: two composites made 65,536),
// with one line a scene; bodies a joint ties never touch, in a crowd too.
TEST_F(Crowds, AStepMakesAtMostItsCapOfContacts)
{
    struct Case {
        const char* name;
        u32 bodies;
        u32 geometries; // of each body: 1 a sphere, more a composite of spheres
        bool tied;      // the first two tied by a hinge
        u32 contacts;   // of the step
    };
    constexpr u32 kCap = SceneDynamicsManager::kMaxContactsPerStep;
    const Case cases[] = {
        {"two composites", 2, 256, false, kCap},
        {"a crowd of spheres", 200, 1, true, kCap},
        {"a few spheres", 10, 1, true, 10 * 9 / 2 - 1},
    };
    ContactCapWarnings().clear();
    Log::SetWarningCallback([](u32, const char* text) { ContactCapWarnings().emplace_back(text); });
    f32 x = 0.0f;
    for (const Case& c : cases) {
        std::vector<DYNController*> bodies;
        for (u32 i = 0; i < c.bodies; ++i) {
            DYNController* body = NewSphere({x, 0, 0}, false);
            if (c.geometries > 1) {
                ASSERT_TRUE(body->CreateCompositeBody());
                for (u32 g = 0; g < c.geometries; ++g)
                    ASSERT_TRUE(body->AddCompositeBodySphereGeometry({0, 0, 0}, 0.5f)) << c.name << " " << g;
                ASSERT_TRUE(body->FinalizeCompositeBody());
            }
            bodies.push_back(body);
        }
        // Far from the case before, so that the space pairs none of them with its bodies.
        x += 1000.0f;
        if (c.tied)
            ASSERT_TRUE(bodies[0]->CreateHingeJoint(1, bodies[1]->GetOwner()));
        Frame(kStep);
        EXPECT_EQ(world->GetLastStepContactCount(), c.contacts) << c.name;
        for (u32 i = 0; c.tied && i < bodies[0]->GetLastCollisionContactCount(); ++i) {
            EXPECT_NE(bodies[0]->GetLastCollisionContactAt(i).other, bodies[1]->GetOwner()) << c.name;
        }
        for (DYNController* body : bodies)
            body->GetOwner()->SetScene(nullptr);
    }
    Log::SetWarningCallback(nullptr);
    const auto capLines = std::count_if(ContactCapWarnings().begin(), ContactCapWarnings().end(), [](const std::string& line) {
        return line.find("Dynamics contacts of one step reached 8192") != std::string::npos;
    });
    EXPECT_EQ(capLines, 1) << "one line a scene";
}

// A step's collision pass counts every pair of geometries it looks at and stops at its cap, with
// one line a scene: a crowd at one point whose bits never meet makes no contact, so only that
// count ends its pass (the library's pass walked all its pairs, every step). Bodies spread out
// are paired only with those that overlap them along the sweep, and touching ones all collide.
TEST_F(Crowds, AStepExaminesAtMostItsCapOfPairs)
{
    constexpr u32 kCap = SceneDynamicsManager::kMaxPairsPerStep;
    ContactCapWarnings().clear();
    Log::SetWarningCallback([](u32, const char* text) { ContactCapWarnings().emplace_back(text); });
    std::vector<DYNController*> crowd;
    for (u32 i = 0; i < 1500; ++i) {
        crowd.push_back(NewSphere({5000, 0, 0}, false));
        crowd.back()->SetCollisionMaskBit(0, false);
    }
    static_assert(1500u * 1499u / 2u > kCap);
    for (int frame = 0; frame < 2; ++frame) {
        Frame(kStep);
        EXPECT_EQ(world->GetLastStepPairCount(), kCap);
        EXPECT_EQ(world->GetLastStepContactCount(), 0u);
    }
    for (DYNController* body : crowd)
        body->GetOwner()->SetScene(nullptr);

    // 30 by 30 apart on the ground plane, and a row of 10 each touching the next.
    for (u32 i = 0; i < 900; ++i)
        NewSphere({f32(i % 30) * 2.0f, 0, f32(i / 30) * 2.0f}, false);
    for (u32 i = 0; i < 10; ++i)
        NewSphere({f32(i) * 0.9f, 0, -100.0f}, false);
    Frame(kStep);
    EXPECT_LT(world->GetLastStepPairCount(), 910u * 40u);
    EXPECT_EQ(world->GetLastStepContactCount(), 9u);
    Log::SetWarningCallback(nullptr);
    const auto capLines = std::count_if(ContactCapWarnings().begin(), ContactCapWarnings().end(), [](const std::string& line) {
        return line.find("Dynamics pairs examined in one step reached 1048576") != std::string::npos;
    });
    EXPECT_EQ(capLines, 1) << "one line a scene";
    EXPECT_EQ(ContactCapWarnings().size(), 1u);
}

// A stepped frame builds at most its cap of bodies, with one line until a frame builds all it has;
// the bodies past it, and the joints each holds, are built in the frame after (a joint to a body
// still waiting holds against the world until then).
TEST_F(Crowds, AFrameBuildsAtMostItsCapOfBodies)
{
    constexpr u32 kCap = SceneDynamicsManager::kMaxBodiesBuiltPerFrame;
    constexpr u32 kBodies = kCap + 100;
    ContactCapWarnings().clear();
    Log::SetWarningCallback([](u32, const char* text) { ContactCapWarnings().emplace_back(text); });
    std::vector<DYNController*> bodies;
    for (u32 i = 0; i < kBodies; ++i) {
        bodies.push_back(NewSphere({f32(i % 128) * 2.0f, 0, f32(i / 128) * 2.0f}, false));
        ASSERT_TRUE(bodies.back()->CreateBallJoint(1, nullptr));
    }
    // Each holds the next: some of those pairs have one end waiting.
    for (u32 i = 0; i + 1 < kBodies; ++i)
        ASSERT_TRUE(bodies[i]->CreateBallJoint(2, bodies[i + 1]->GetOwner()));
    const auto counts = [&bodies] {
        struct {
            u32 built = 0, jointsBuilt = 0, tiedToBoth = 0;
        } n;
        for (u32 i = 0; i < bodies.size(); ++i) {
            n.built += bodies[i]->GetBody() != nullptr;
            n.jointsBuilt += bodies[i]->FindJoint(1)->joint != nullptr;
            const DYNController::Joint* next = bodies[i]->FindJoint(2);
            n.tiedToBoth += next != nullptr && next->joint != nullptr && dJointGetBody(next->joint, 1) != nullptr &&
                            dJointGetBody(next->joint, 1) == bodies[i + 1]->GetBody();
        }
        return n;
    };
    Frame(kStep);
    const auto first = counts();
    EXPECT_EQ(first.built, kCap);
    EXPECT_EQ(first.jointsBuilt, kCap);
    EXPECT_LT(first.tiedToBoth, kBodies - 1);
    EXPECT_EQ(ContactCapWarnings().size(), 1u);
    Frame(kStep);
    const auto second = counts();
    EXPECT_EQ(second.built, kBodies);
    EXPECT_EQ(second.jointsBuilt, kBodies);
    EXPECT_EQ(second.tiedToBoth, kBodies - 1);
    Frame(kStep);
    Log::SetWarningCallback(nullptr);
    ASSERT_EQ(ContactCapWarnings().size(), 1u);
    EXPECT_NE(ContactCapWarnings()[0].find("Dynamics bodies built in one frame reached 16384: the other 100 are built"),
              std::string::npos)
        << ContactCapWarnings()[0];
}

// A body, and each geometry of a composite body, take their bytes from the game budget before
// they are made: past it the creating call answers false and the body stays as it was; what was
// taken goes back with the shape, and it covers what the built body holds.
TEST_F(BodyShape, BodiesAndGeometriesComeFromTheGameBudget)
{
    // A body stepped first: the world's working memory for a step is made once, not per body.
    NewSphere({-1000, 0, 0}, false);
    Frame(kStep);
    const u64 usedBefore = GameBudget::GetUsed();
    Object* object = NewObject(0, {0, 0, 0});
    const u32 heapBefore = Memory::GetTotalMemoryUsed();
    ASSERT_TRUE(object->CreateDYNController());
    DYNController* body = Body(object);
    ASSERT_TRUE(body->CreateCompositeBody());
    for (u32 g = 0; g < 256; ++g)
        ASSERT_TRUE(body->AddCompositeBodySphereGeometry({f32(g), 0, 0}, 0.5f));
    ASSERT_TRUE(body->FinalizeCompositeBody());
    body->EnableCollisions(true);
    const u64 taken = DYNController::kHeldPerBody + 256 * DYNController::kHeldPerCompositeGeom;
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, taken);
    Frame(kStep);
    ASSERT_NE(body->GetBody(), nullptr);
    const u32 held = Memory::GetTotalMemoryUsed() - heapBefore;
    std::printf("a built composite of 256 spheres holds %u bytes of the engine's heap, %llu taken\n", held,
                static_cast<unsigned long long>(taken));
    EXPECT_LE(held, taken);
    EXPECT_GE(held, taken / 2) << "the figures are measured, not guessed high";

    // Refused: nothing added, no new shape.
    GameBudget::SetLimit(GameBudget::GetUsed() + DYNController::kHeldPerCompositeGeom - 1);
    EXPECT_FALSE(body->AddCompositeBodySphereGeometry({0, 0, 0}, 0.5f));
    EXPECT_EQ(body->GetCompositeGeomCount(), 256u);
    EXPECT_FALSE(body->CreateSphereBody(1.0f));
    EXPECT_EQ(body->GetBodyType(), DYNController::kBodyComposite);
    EXPECT_NE(body->GetBody(), nullptr);
    GameBudget::Reset();
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, taken);

    // A new shape gives the geometries back; the controller's end gives the rest.
    ASSERT_TRUE(body->CreateSphereBody(1.0f));
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, DYNController::kHeldPerBody);
    object->DestroyDYNController();
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
}

} // namespace
