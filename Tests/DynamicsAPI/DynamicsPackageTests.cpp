// The dynamics package from scripts: bodies and their settings, motion in a stepping scene,
// contacts and joints, and the faults mended on the way (contacts past the list, a controller
// that cannot be made, joints to objects without a body, handles of another kind).
#include "DynamicsAPITestsSupport.h"

#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace DynamicsAPITestsSupport;

namespace {

// Lets tests act through scripts and then check the engine's own state behind them: one helper
// sets up a moving body, the other reads joint records of the object at kBody.
class DynamicsPackage : public DynamicsAPITest {
protected:
    // A sphere body on object n that simulates, collides and (unless said) feels no gravity; no damping.
    void SimulatedSphere(const char* object, const char* mass = "1", bool gravity = false)
    {
        // object is the name of a local that Script binds (b, o or p), and mass is text pasted
        // into the code. A mass of 1 in place of the default 75, with damping at 0, makes the
        // resulting speeds equal to the impulses applied.
        Script(std::string("dynamics.createSphereBody(") + object + ", 0.5) dynamics.setMass(" + object + ", " + mass +
               ") dynamics.enableDynamics(" + object + ", true) dynamics.enableCollisions(" + object +
               ", true) dynamics.enableGravity(" + object + ", " + (gravity ? "true" : "false") + ") dynamics.setLinearDamping(" + object + ", 0)");
    }

    // The pointer leads into the body's joint table, where a removal moves the last joint into the
    // gap. Look the joint up again after joints are made or removed rather than keeping the
    // pointer.
    const DYNController::Joint* Joint(const char* name) const
    {
        const DYNController* body = Body(At(kBody));
        // Joints are keyed by the CRC of their name with a start value of 0, so a lookup must
        // compute it the same way.
        return body != nullptr ? body->FindJoint(Crc32::ComputeString(name, 0)) : nullptr;
    }
};

TEST_F(DynamicsPackage, ASphereBodyStartsWithItsDefaultsAndMovesOnlyOnceDynamicsIsOn)
{
    // Before a body exists the getters still answer: no type, mass 0, and idle.
    EXPECT_EQ(Script("return native.describe(dynamics.getBodyType(b), dynamics.getMass(b), dynamics.isIdle(b))"),
              "nil,0,true");
    // Lua evaluates the arguments from left to right, so the creation has happened by the time the
    // getters beside it run. Many tests here rely on that order.
    EXPECT_EQ(Script("return native.describe(dynamics.createSphereBody(b, 0.5), dynamics.getBodyType(b), "
                     "dynamics.getMass(b), dynamics.isKinematic(b))"),
              "true,1,75,false");
    // Ten frames with dynamics still off must leave the height at exactly 0.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(At(kBody)->GetTransform().GetGlobalTranslation().y, 0.0f) << "rotations and gravity only";
    Script("dynamics.enableDynamics(b, true)");
    for (int i = 0; i < 10; ++i)
        Frame();
    // Just a small minimum fall is asked for, so the test does not depend on the exact gravity.
    EXPECT_LT(At(kBody)->GetTransform().GetGlobalTranslation().y, -0.01f);
}

TEST_F(DynamicsPackage, CompositeBodiesNeedTheirGeometriesAndKeepThem)
{
    // In order: a geometry is refused while the body is a sphere, the body becomes composite (type
    // 4), finalizing without geometries fails, and after a box is added it succeeds.
    EXPECT_EQ(Script("dynamics.createSphereBody(b, 1) "
                     "return native.describe(dynamics.addCompositeBodySphereGeometry(b, 1, 0, 0, 0), "
                     "dynamics.createCompositeBody(b), dynamics.getBodyType(b), dynamics.finalizeCompositeBody(b), "
                     "dynamics.addCompositeBodyBoxGeometry(b, 1, 1, 1, 0, 1, 0), dynamics.finalizeCompositeBody(b))"),
              "false,true,4,false,true,true");
    EXPECT_EQ(Script("return native.describe(dynamics.createCompositeBody(b), dynamics.finalizeCompositeBody(b))"),
              "true,true")
        << "a second composite creation keeps the geometries";
    // Just the box counts; the sphere refused before the body was composite left nothing behind.
    EXPECT_EQ(Body(At(kBody))->GetCompositeGeomCount(), 1u);
}

// A body holds at most the capped number of geometries (a setting): past it every add function
// answers false, as script and as native, and the body keeps what it had.
TEST_F(DynamicsPackage, CompositeGeometriesStopAtTheCap)
{
    // Confirms that the limit starts at its default, which the last lines put back.
    EXPECT_EQ(DYNController::GetCompositeGeometryLimit(), DYNController::kDefaultCompositeGeometryLimit);
    // The limit is static and so shared by all bodies; left at 2, it would carry over into later
    // tests.
    DYNController::SetCompositeGeometryLimit(2);
    const std::string adds[] = {"dynamics.addCompositeBodySphereGeometry(b, 1, 0, 0, 0)",
                                "dynamics.addCompositeBodyBoxGeometry(b, 1, 1, 1, 0, 1, 0)",
                                "dynamics.addCompositeBodyCapsuleGeometry(b, 1, 2, 0, 0, 0, 1)",
                                "native.call('dynamics.addCompositeBodySphereGeometry', b, 1, 0, 0, 0)"};
    // Creating a sphere body first drops the geometries of the previous pass, which a repeated
    // composite creation would keep. One sphere is then added, the first add under test makes two
    // and passes, the second would make three and fails, and the body can still be finalized.
    for (const std::string& add : adds)
        EXPECT_EQ(Script("dynamics.createSphereBody(b, 1) dynamics.createCompositeBody(b) "
                         "dynamics.addCompositeBodySphereGeometry(b, 1, 0, 0, 0) "
                         "return native.describe(" + add + ", " + add + ", dynamics.finalizeCompositeBody(b))"),
                  "true,false,true")
            << add;
    EXPECT_EQ(Body(At(kBody))->GetCompositeGeomCount(), 2u);
    DYNController::SetCompositeGeometryLimit(DYNController::kDefaultCompositeGeometryLimit);
    // With the default limit restored, 300 attempts give 256 successes; the other 44 answer false.
    EXPECT_EQ(Script("dynamics.createSphereBody(b, 1) dynamics.createCompositeBody(b) local n = 0 "
                     "for i = 1, 300 do if dynamics.addCompositeBodySphereGeometry(b, 1, i, 0, 0) then n = n + 1 end end "
                     "return n"),
              "256");
}

TEST_F(DynamicsPackage, TheLargestFloatMassMakesTheBodyKinematicAndAnOrdinaryMassUndoesIt)
{
    // The largest float acts as a switch and is not stored: the mass still reads 10 while the body
    // is kinematic. Setting 5 then stores the mass and clears the kinematic state.
    EXPECT_EQ(Script("dynamics.createBoxBody(b, 1, 1, 1) dynamics.setMass(b, 10) dynamics.setMass(b, 3.4028235e38) "
                     "local k, m = dynamics.isKinematic(b), dynamics.getMass(b) dynamics.setMass(b, 5) "
                     "return native.describe(k, m, dynamics.isKinematic(b), dynamics.getMass(b))"),
              "true,10,false,5");
}

TEST_F(DynamicsPackage, CollisionBitsCountTheLowFiveBitsOfSixteen)
{
    // The bit number is taken modulo 32, so 35 reads bit 3 and gives true. 19 and 20 stay as they
    // are and lie past the sixteen stored bits: they read false, and setting bit 20 has no effect
    // instead of wrapping to bit 4. Mask bit 0 was never set here and reads true by default.
    EXPECT_EQ(Script("dynamics.createSphereBody(b, 1) dynamics.setCollisionCategoryBit(b, 3, true) "
                     "dynamics.setCollisionMaskBit(b, 20, true) "
                     "return native.describe(dynamics.getCollisionCategoryBit(b, 3), "
                     "dynamics.getCollisionCategoryBit(b, 35), dynamics.getCollisionCategoryBit(b, 19), "
                     "dynamics.getCollisionMaskBit(b, 0), dynamics.getCollisionMaskBit(b, 20))"),
              "true,true,false,true,false");
}

TEST_F(DynamicsPackage, AnImpulseChangesTheMomentumByItsValueInOneStep)
{
    SimulatedSphere("b");
    Frame(); // builds the body
    // An impulse of 10 on a mass of 1, without gravity or damping, should give a speed of 10 along
    // y after one step.
    Script("dynamics.addLinearImpulse(b, 0, 10, 0, 0)");
    Frame();
    const Vector3 v = Body(At(kBody))->GetLinearVelocity();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_NEAR(v.y, 10.0f, 1e-4f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST_F(DynamicsPackage, ForcesInLocalSpaceFollowTheObjectsAxes)
{
    // A quarter turn about y puts the object's x axis along the global z axis.
    Quaternion turn;
    turn.SetEulerAngles(0.0f, 1.5707964f, 0.0f);
    At(kBody)->GetTransform().SetRotation(turn, kParentSpace);
    At(kBody)->Update(true);
    Vector3 localX(1, 0, 0);
    // The expected direction comes from the transform itself, so the test does not fix which way
    // along z the turn leads.
    At(kBody)->GetTransform().LocalToGlobal(localX, false, true, false, true);
    // If the turn had left x where it was, local and global forces would look the same and the
    // cases below would prove nothing.
    ASSERT_NEAR(std::fabs(localX.z), 1.0f, 1e-5f);

    struct Case {
        const char* space;
        Vector3 expected;
    };
    // Space 2 follows the object's axes, while 1 and 0 both give the global x direction for this
    // object.
    for (const Case& c : {Case{"2", localX}, Case{"1", {1, 0, 0}}, Case{"0", {1, 0, 0}}}) {
        SCOPED_TRACE(c.space);
        // A fresh body for each case, since the speed from the previous force would otherwise add
        // to the next.
        Script("dynamics.destroyBody(b)");
        SimulatedSphere("b");
        // Keeps the body from turning away from the orientation the expected values were computed
        // for.
        Script("dynamics.enableRotations(b, false)");
        Frame();
        // 60 for one step of 1/60 s on a mass of 1: a speed of 1 along the force.
        Script(std::string("dynamics.addForce(b, 60, 0, 0, ") + c.space + ")");
        Frame();
        const Vector3 v = Body(At(kBody))->GetLinearVelocity();
        EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
    }
}

TEST_F(DynamicsPackage, VelocitiesAreStoredAtOnceAndReadInTheAskedSpace)
{
    // No frame runs between setting and reading, so the speed √(3² + 4²) = 5 comes from the stored
    // velocity. Space 5, outside the 0 to 2 used elsewhere, still gives back 3,4,0.
    EXPECT_EQ(Script("dynamics.createSphereBody(b, 1) dynamics.setLinearVelocity(b, 3, 4, 0, 0) "
                     "return native.describe(dynamics.getLinearSpeed(b), dynamics.getLinearSpeedLimit(b), "
                     "dynamics.getAngularSpeedLimit(b), dynamics.getLinearVelocity(b, 5))"),
              "5,9999,999,3,4,0");
    // p has no body, yet the limits read as the defaults and the speed as 0.
    EXPECT_EQ(Script("return native.describe(dynamics.getLinearSpeedLimit(p), dynamics.getAngularSpeedLimit(p), "
                     "dynamics.getLinearSpeed(p))"),
              "9999,999,0");
}

// The contact getters compare the contact number with the count: past it they give nils.
TEST_F(DynamicsPackage, ContactsOfTheLastCollisionAndNothingPastThem)
{
    SimulatedSphere("b");
    SimulatedSphere("o");
    Frame();
    // The spheres have radius 0.5 and centres 2 apart, which leaves a gap of 1. At speed 30 a
    // frame covers 0.5, so they should meet after about two frames, well within the 30 allowed.
    Script("dynamics.setLinearVelocity(b, 30, 0, 0, 0)");
    u32 count = 0;
    // Stops at the first frame with a contact, because the collision time is expected to be 0
    // below and further frames would let it grow.
    for (int i = 0; i < 30 && count == 0; ++i) {
        Frame();
        count = Body(At(kBody))->GetLastCollisionContactCount();
    }
    ASSERT_GT(count, 0u);
    // How many contacts the collision yields is not fixed by the test, so the count read here
    // builds both the expected text and the first index past the end.
    const std::string n = std::to_string(count);
    EXPECT_EQ(Script("return native.describe(dynamics.getLastCollisionContactCount(b), "
                     "dynamics.getLastCollisionTime(b), dynamics.getLastCollisionContactObjectAt(b, 0))"),
              n + ",0,h2:other");
    // The getter returns three numbers; assigning to a single local keeps x alone.
    const std::string position = Script("local x = dynamics.getLastCollisionContactPositionAt(b, 0) return x");
    EXPECT_GT(std::stof(position), 0.4f) << "between the two spheres' first places";
    for (const char* side : {"dynamics.", "native.call('dynamics."}) {
        const bool native = side[0] == 'n';
        // Builds the same call in either form: dynamics.name(b, 1) or native.call('dynamics.name',
        // b, 1). The native prefix leaves its quote open, and it is closed here after the name.
        auto call = [&](const char* name, const std::string& arguments) {
            return std::string(side) + name + (native ? "', " : "(") + arguments + ")";
        };
        // Lua cuts a call in the middle of an argument list to one value and expands the last one
        // in full, so the object gives one nil and the position three. The normal, asked for 7
        // past the count, gives three more.
        EXPECT_EQ(Script("return native.describe(" + call("getLastCollisionContactObjectAt", "b, " + n) + ", " +
                         call("getLastCollisionContactPositionAt", "b, " + n) + ") .. '/' .. native.describe(" +
                         call("getLastCollisionContactNormalAt", "b, " + n + " + 7") + ")"),
                  "nil,nil,nil,nil/nil,nil,nil")
            << side;
    }
}

TEST_F(DynamicsPackage, ACreatorWhoseControllerCannotBeMadeAnswersFalseAndTouchesNothing)
{
    // Fails every allocation tagged as dynamics while it is installed, so the controller the
    // creators need cannot be made.
    Memory::SetFailureInjector([](u32, MemoryTag tag) { return tag == MemoryCategory::Dynamics; });
    const std::string result = Script("return native.describe(dynamics.createSphereBody(b, 1), "
                                      "native.call('dynamics.createCompositeBody', b))");
    // Removed before any check or teardown runs, as it would go on failing dynamics allocations
    // there.
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(result, "false,false");
    // Neither the flag nor a half-made controller may remain, or later code would take the object
    // for one with a body.
    EXPECT_FALSE(At(kBody)->HasFlags(ObjectControllerType::kDynamics));
    EXPECT_EQ(Body(At(kBody)), nullptr);
}

TEST_F(DynamicsPackage, ObjectParametersTakeObjectHandlesOnly)
{
    // u refers to the same object as b but is a handle of the user kind, and that alone must make
    // both creators refuse.
    EXPECT_EQ(Script("local u = fixture.user(0) return native.describe(dynamics.createSphereBody(u, 1), "
                     "native.call('dynamics.createBoxBody', u, 1, 1, 1))"),
              "false,false");
    EXPECT_EQ(Body(At(kBody)), nullptr);
    // Now there is a body, so the refusals that follow must come from the kind of handle and not
    // from a missing body.
    Script("dynamics.createSphereBody(b, 1)");
    // Neither setMass through u reaches the body, whose mass stays at the default 75, and reading
    // through u gives 0.
    EXPECT_EQ(Script("local u = fixture.user(0) dynamics.setMass(u, 3) native.call('dynamics.setMass', u, 4) "
                     "return native.describe(dynamics.getMass(u), dynamics.getMass(b), "
                     "dynamics.createBallJoint(u, o, 'j'))"),
              "0,75,false");
}

TEST_F(DynamicsPackage, JointsAreNamedByTheCrcOfTheirText)
{
    // The first attempt fails for want of a body. Once there is one, the name 'h' can be used
    // once, and repeats fail from script and native alike.
    EXPECT_EQ(Script("return native.describe(dynamics.createHingeJoint(b, o, 'h'), dynamics.createSphereBody(b, 1), "
                     "dynamics.createHingeJoint(b, o, 'h'), dynamics.createHingeJoint(b, o, 'h'), "
                     "native.call('dynamics.createHingeJoint', b, o, 'h'))"),
              "false,true,true,false,false");
    // The number 7 is read as the text '7', a name the ball joint has just taken, so both later
    // creations are refused as duplicates.
    EXPECT_EQ(Script("return native.describe(dynamics.createBallJoint(b, nil, '7'), dynamics.createHingeJoint(b, nil, 7), "
                     "native.call('dynamics.createSliderJoint', b, nil, 7))"),
              "true,false,false");
    // Destroying by the number 7 frees the name '7', while destroying an unknown name does
    // nothing. The hinge type checked below shows that the old ball joint is really gone.
    EXPECT_EQ(Script("native.call('dynamics.destroyJoint', b, 7) dynamics.destroyJoint(b, 'none') "
                     "return native.describe(dynamics.createHingeJoint(b, nil, '7'))"),
              "true");
    ASSERT_NE(Joint("7"), nullptr);
    EXPECT_EQ(Joint("7")->type, DYNController::kJointHinge);
    // nil is accepted as a name and takes the place of the empty text, so the second creation
    // collides with the first.
    EXPECT_EQ(Script("return native.describe(dynamics.createUniversalJoint(b, o, nil), "
                     "dynamics.createUniversalJoint(b, o, ''))"),
              "true,false")
        << "no text is the empty name";
}

TEST_F(DynamicsPackage, JointValuesAreConvertedAndClampedAsTheEngineKeepsThem)
{
    using P = DYNController::JointParameter;
    Script("dynamics.createSphereBody(b, 1) dynamics.createSphereBody(o, 1) dynamics.createHingeJoint(b, o, 'h') "
           "dynamics.createSliderJoint(b, o, 's') dynamics.createHinge2Joint(b, o, 'w') dynamics.createBallJoint(b, o, 'a')");
    // expected is the value stored in the given parameter; -1 is a marker for "nothing may change"
    // and is none of the real results in the table.
    struct Case {
        const char* call;
        const char* joint;
        u32 parameter;
        f32 expected;
    };
    // Angles arrive in degrees and are kept in radians: 45 becomes 0.7853982, and -270 is held at
    // -π. ERP 2 is cut to 1, and a negative CFM or motor acceleration is raised to 0. Slider
    // limits are lengths, so -50 is stored unconverted.
    const Case cases[] = {
        {"dynamics.setHingeJointAxisAngleLimitMin(b, 'h', -270)", "h", P::kHingeLoStop, -3.1415927f},
        {"native.call('dynamics.setHingeJointAxisAngleLimitMax', b, 'h', 270)", "h", P::kHingeHiStop, 3.1415927f},
        {"dynamics.setHingeJointAxisAngleLimitMin(b, 'h', 45)", "h", P::kHingeLoStop, 0.7853982f},
        {"dynamics.setSliderJointAxisExtensionLimitERP(b, 's', 2)", "s", P::kSliderStopERP, 1.0f},
        {"native.call('dynamics.setSliderJointAxisExtensionLimitCFM', b, 's', -1)", "s", P::kSliderStopCFM, 0.0f},
        {"dynamics.setSliderJointAxisExtensionLimitMin(b, 's', -50)", "s", P::kSliderLoStop, -50.0f},
        {"dynamics.setHinge2JointAxis2MotorAcceleration(b, 'w', -5)", "w", P::kHinge2MotorForce, 0.0f},
        {"dynamics.setHinge2JointAxis2MotorSpeedLimit(b, 'w', 180)", "w", P::kHinge2MotorSpeed, 3.1415925f},
        {"dynamics.setHinge2JointAxis1AngleMin(b, 'w', -90)", "w", P::kHinge2LoStop, -1.5707963f},
        {"dynamics.setHingeJointAxisAngleLimitERP(b, 'a', 0.2)", "a", 0, -1.0f}, // a ball joint: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A copy, not a pointer, because the call may change the record in place and the old
        // values would be lost.
        const DYNController::Joint before = *Joint(c.joint);
        Script(c.call);
        const DYNController::Joint* after = Joint(c.joint);
        // Comparing the whole parameter array shows that a hinge setter aimed at a ball joint
        // writes to no parameter, not just that one value stayed.
        if (c.expected == -1.0f)
            EXPECT_EQ(std::memcmp(before.parameters, after->parameters, sizeof(before.parameters)), 0);
        else
            EXPECT_FLOAT_EQ(after->parameters[c.parameter], c.expected);
    }
}

TEST_F(DynamicsPackage, AnchorsAndAxesAreKeptInTheObjectsSpace)
{
    Script("dynamics.createSphereBody(b, 1) dynamics.createBallJoint(b, nil, 'a') dynamics.createHingeJoint(b, nil, 'h')");
    // The body moves after the joints are made, so that global and object space differ for the
    // values set next.
    At(kBody)->GetTransform().SetTranslation({1, 2, 3}, kParentSpace);
    At(kBody)->Update(true);
    // The global point (1, 2, 4) less the position (1, 2, 3) is stored as (0, 0, 1). Values given
    // in space 2 are stored as they are. The last call uses a hinge setter on the ball joint 'a',
    // whose anchor must come through unchanged.
    Script("dynamics.setBallJointAnchor(b, 'a', 1, 2, 4, 0) dynamics.setHingeJointAxis(b, 'h', 0, 0, 1, 0) "
           "dynamics.setHingeJointAnchor(b, 'h', 5, 5, 5, 2) dynamics.setHingeJointAxis(b, 'a', 9, 9, 9, 2)");
    const DYNController::Joint* ball = Joint("a");
    const DYNController::Joint* hinge = Joint("h");
    EXPECT_EQ(ball->GetVector(0), Vector3(0, 0, 1)) << "a point loses the translation";
    EXPECT_EQ(hinge->GetVector(DYNController::JointParameter::kHingeAxis), Vector3(0, 0, 1)) << "a direction keeps it";
    EXPECT_EQ(hinge->GetVector(0), Vector3(5, 5, 5));
}

// A slider to an object without a body holds against the world, and the world simulates it;
// a hinge2 cannot, so it is refused rather than reported made and never built.
TEST_F(DynamicsPackage, JointsToAnObjectWithoutABodyAreSimulated)
{
    // Gravity is on here, so the slider has something to hold against.
    SimulatedSphere("b", "1", true);
    EXPECT_EQ(Script("return native.describe(dynamics.createSliderJoint(b, p, 's'), "
                     "dynamics.createHinge2Joint(b, p, 'w'), native.call('dynamics.createHinge2Joint', b, p, 'v'))"),
              "true,false,false");
    // With the axis along x the body may slide sideways but not fall. Without a working joint, 30
    // frames of gravity would take it far below the 0.001 allowed.
    Script("dynamics.setSliderJointAxis(b, 's', 1, 0, 0, 0)");
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_NE(Joint("s"), nullptr);
    EXPECT_NE(Joint("s")->joint, nullptr) << "built into the world";
    EXPECT_NEAR(At(kBody)->GetTransform().GetGlobalTranslation().y, 0.0f, 1e-3f) << "gravity is across the axis";
    // The refused creation must not leave a record under its name either.
    EXPECT_EQ(Joint("w"), nullptr);
}

TEST_F(DynamicsPackage, RecreatingTheSameBodyKeepsItsJointsAndAnotherSizeDropsThem)
{
    // The size is given as -2 and then as 2, which counts as the same body: the sign does not
    // matter, the joint survives, and its name is still taken.
    Script("dynamics.createSphereBody(b, -2) dynamics.createBallJoint(b, nil, 'a')");
    EXPECT_EQ(Script("dynamics.createSphereBody(b, 2) return native.describe(dynamics.createBallJoint(b, nil, 'a'))"),
              "false");
    // Radius 3 is a different body, so the old joints are dropped and the name is free again.
    EXPECT_EQ(Script("dynamics.createSphereBody(b, 3) return native.describe(dynamics.createBallJoint(b, nil, 'a'))"),
              "true");
}

// Hundreds of joints among three bodies, each body at both ends of some, made and removed in an
// order the sorted tables mix: a body built again ties every joint naming it to the new body, and
// a controller that goes takes every joint naming it along and leaves the others tied.
TEST_F(DynamicsPackage, ManyJointsBetweenBodiesComeAndGo)
{
    // Makes 1200 joints in four families. Removing every third from 1 takes 100 each of 'o', 'b'
    // and 'q' and leaves 200; removing every fifth from 2 takes 60 of 'p' and leaves 240.
    Script("dynamics.createSphereBody(b, 1) dynamics.createSphereBody(o, 1) dynamics.createSphereBody(p, 1) "
           "for i = 1, 300 do dynamics.createBallJoint(b, o, 'o'..i) dynamics.createBallJoint(b, p, 'p'..i) "
           "dynamics.createBallJoint(o, b, 'b'..i) dynamics.createBallJoint(p, o, 'q'..i) end "
           "for i = 1, 300, 3 do dynamics.destroyJoint(b, 'o'..i) dynamics.destroyJoint(o, 'b'..i) "
           "dynamics.destroyJoint(p, 'q'..i) end "
           "for i = 2, 300, 5 do dynamics.destroyJoint(b, 'p'..i) end");
    // The joints of one kind still there, or -1 when one is not tied to its two ends' bodies.
    const auto tied = [this](u32 owner, const char* prefix, u32 other) {
        // Counts by looking up all 300 names, so removed joints are skipped, while one wrong tie
        // turns the whole result into -1.
        int count = 0;
        for (int i = 1; i <= 300; ++i) {
            const std::string name = prefix + std::to_string(i);
            const DYNController::Joint* joint = Body(At(owner))->FindJoint(Crc32::ComputeString(name.c_str(), 0));
            if (joint == nullptr)
                continue;
            ++count;
            // End 0 must be the owner's current body and end 1 the other's, so a joint still tied
            // to a replaced body is caught.
            if (joint->joint == nullptr || dJointGetBody(joint->joint, 0) != Body(At(owner))->GetBody() ||
                Body(At(other)) == nullptr || dJointGetBody(joint->joint, 1) != Body(At(other))->GetBody())
                return -1;
        }
        return count;
    };
    // The library joints are built during a frame, so nothing can be tied before this one.
    Frame();
    EXPECT_EQ(tied(kBody, "o", kOther), 200);
    EXPECT_EQ(tied(kBody, "p", kPlain), 240);
    EXPECT_EQ(tied(kOther, "b", kBody), 200);
    EXPECT_EQ(tied(kPlain, "q", kOther), 200);

    // Replaces the body in the middle of the web. Joints owned by the other two objects name it as
    // well, and the next frame must tie those to the new body too.
    Body(At(kOther))->ResetBody();
    Frame();
    EXPECT_EQ(tied(kBody, "o", kOther), 200);
    EXPECT_EQ(tied(kOther, "b", kBody), 200);
    EXPECT_EQ(tied(kPlain, "q", kOther), 200);

    // b loses its 200 'o' joints and keeps the 240 to p, while p loses all 200 of its own, since
    // each of them led to this object.
    At(kOther)->DestroyDYNController();
    EXPECT_EQ(Body(At(kBody))->GetJointCount(), 240u);
    EXPECT_EQ(Body(At(kPlain))->GetJointCount(), 0u);
    // Both ends of the remaining joints are rebuilt together, which would expose any link left to
    // the controller that is gone.
    Body(At(kPlain))->ResetBody();
    Body(At(kBody))->ResetBody();
    Frame();
    EXPECT_EQ(tied(kBody, "p", kPlain), 240);
    // 'p3' was not among those removed earlier, so 240 becomes 239. 'back' runs the opposite way
    // and belongs to p, so it is not part of that count.
    EXPECT_EQ(Script("dynamics.destroyJoint(b, 'p3') return native.describe(dynamics.createBallJoint(p, b, 'back'))"),
              "true");
    Frame();
    EXPECT_EQ(tied(kBody, "p", kPlain), 239);
}

// A new joint goes after the others whatever its id (a table sorted by id moved half its records
// for each joint whose id came in no order), a removal puts the last joint in its place, and the
// joints left are still found by name and tied; the body's end unlinks every library joint.
TEST_F(DynamicsPackage, JointsStayInTheOrderMadeAndAreFoundAfterRemovals)
{
    Script("dynamics.createSphereBody(b, 1) dynamics.createSphereBody(o, 1) "
           "for i = 1, 200 do dynamics.createBallJoint(b, o, 'j'..i) end");
    // Held through the removals below, which change the joint table but not the controller itself.
    const DYNController* body = Body(At(kBody));
    ASSERT_EQ(body->GetJointCount(), 200u);
    int inOrder = 0;
    // Comparing addresses shows that position i and a lookup of 'j' followed by i + 1 reach the
    // same record, which proves both the order and the lookup.
    for (u32 i = 0; i < 200; ++i)
        inOrder += &body->GetJointAt(i) == Joint(("j" + std::to_string(i + 1)).c_str()) ? 1 : 0;
    EXPECT_EQ(inOrder, 200);

    Frame();
    // Takes out 1, 4, 7 and so on up to 199, which is 67 joints and leaves 133.
    Script("for i = 1, 200, 3 do dynamics.destroyJoint(b, 'j'..i) end");
    Frame();
    ASSERT_EQ(body->GetJointCount(), 133u);
    int found = 0;
    int tied = 0;
    for (int i = 1; i <= 200; ++i) {
        const DYNController::Joint* joint = Joint(("j" + std::to_string(i)).c_str());
        // Those removed are the numbers with remainder 1 when divided by 3; a wrong record moved
        // into a gap would break this for some name.
        EXPECT_EQ(joint != nullptr, i % 3 != 1) << i;
        if (joint == nullptr)
            continue;
        ++found;
        tied += joint->joint != nullptr && dJointGetBody(joint->joint, 0) == body->GetBody() &&
                dJointGetBody(joint->joint, 1) == Body(At(kOther))->GetBody();
    }
    EXPECT_EQ(found, 133);
    EXPECT_EQ(tied, 133);

    // Taken from the body at the far end, which outlives the destruction of b and so can show
    // whether links were left behind.
    dxBody* other = Body(At(kOther))->GetBody();
    // The library's own count must agree with the table, so the 67 removed joints are gone from
    // the simulation as well.
    ASSERT_EQ(dBodyGetNumJoints(other), 133);
    Script("dynamics.destroyBody(b)");
    EXPECT_EQ(dBodyGetNumJoints(other), 0);
}

} // namespace
