// Every dynamics and sfx function that has a native, run as the script call and as the native
// call with the same arguments on fresh fixture objects: both give the described results, and
// the state read back afterwards is the same. The departures are tested in the package tests.
#include "DynamicsAPITestsSupport.h"

#include <set>

using namespace DynamicsAPITestsSupport;

namespace {

// Feeds table rows of Lua text to one helper that runs each call twice, once under its script name
// and once through native.call. A row's fields are pasted into a single Lua chunk: setup, then the
// call, then the readback, so a later piece sees what an earlier one changed. Both sides are held
// to the same two expected strings in the row, which means agreement follows from each side
// matching them. A second test walks the native table and requires a row for the functions found
// there, so a newly added native of these packages needs a row too.
struct Case {
    // Runs in the same chunk as the call and on both sides, so whatever it creates exists before
    // the arguments are evaluated. Empty means that the call meets the objects just as
    // ResetObjects leaves them.
    const char* setup;     // script code run first
    // Used in three ways: as the text of the script call, as the quoted name given to native.call,
    // and as the key that the coverage test looks up. It therefore has to be spelled exactly as
    // package, dot, name.
    const char* function;  // package.name
    // Pasted unchanged between the parentheses, so quotes and nil are Lua's own. Many rows pass
    // values outside the normal range on purpose: shape type 258 reads back as 2, which is 258 -
    // 256, and a count limit of 70000 reads back as 4464, which is 70000 - 65536.
    const char* arguments; // Lua expressions
    // Comma-joined text without spaces, with strings in single quotes. An empty string means that
    // the call returned no value at all, while "nil" means that it returned one nil and
    // "nil,nil,nil" three, so the number of results is checked along with their values.
    const char* results;   // described
    // Evaluated after the call has finished. It may hold several expressions, as in the box body
    // row, and may itself change state, as the attempt to create a joint does. Where it is empty,
    // describe gets no arguments and the state to expect is empty too, so such a row checks just
    // the results of the call.
    const char* readback;  // Lua expressions read after the call
    // The readback in the same text form as results. For setCollisionCategoryBit the call sets bit
    // 3 and the readback asks for bit 35, expecting true: the bit number wraps at 32, and 35 - 32
    // is 3.
    const char* state;     // described
};

// A body on b, a second on o; joints of every kind from b to o.
constexpr const char* kBody = "dynamics.createSphereBody(b, 1) ";
// The joint names are the keys by which the setter rows pick their joint: 'a' ball, 's' slider,
// 'h' hinge, 'w' hinge2, 'u' universal. Both bodies are created first and all five joints hang on
// b, so one setup serves the rows of each kind. Renaming a joint here means renaming it in those
// rows as well.
constexpr const char* kJoints = "dynamics.createSphereBody(b, 1) dynamics.createSphereBody(o, 1) "
                                "dynamics.createBallJoint(b, o, 'a') dynamics.createSliderJoint(b, o, 's') "
                                "dynamics.createHingeJoint(b, o, 'h') dynamics.createHinge2Joint(b, o, 'w') "
                                "dynamics.createUniversalJoint(b, o, 'u') ";
// Adds one field of each kind, so index 0 is valid in all three lists and index 1 is the first one
// past the end, where the getters give nil. Having the other kinds present also lets a removal
// show that it left them alone: after removeAllParticleVortexFields the turbulence strength at 0
// still reads 1.
constexpr const char* kFields = "sfx.addParticleAttractorField(fx, 0) sfx.addParticleVortexField(fx) "
                                "sfx.addParticleTurbulenceField(fx) ";
// Not a count but a probe for whether the name 'a' is free on b, since a second joint of the same
// name is refused. After createBallJoint(b, o, 'a') it gives false, and after destroyJoint(b, 'a')
// it gives true. The nil partner does not matter to the answer.
constexpr const char* kJointCount = "dynamics.createBallJoint(b, nil, 'a')";

// The order of rows has no effect, because objects are reset before each side, and a function may
// have several rows. Expected states record how odd input ends up: mass -5 becomes 0, a lifetime
// factor of 0 becomes 0.0001, opacity 2 becomes 1, and the number 0 passed as a flag counts as
// true, as it does in Lua. Velocity 3, 4, 0 reads back as speed 5, the root of 9 + 16. The joint
// name 7 and the name '7' are the same name, so the second creation fails.
const Case kCases[] = {
    {"", "dynamics.getBodyType", "b", "nil", "", ""},
    {"", "dynamics.createSphereBody", "b, -2", "true", "dynamics.getBodyType(b)", "1"},
    {"", "dynamics.createBoxBody", "b, 1, 2, 3", "true", "dynamics.getBodyType(b), dynamics.getMass(b)", "2,75"},
    {"", "dynamics.createCapsuleBody", "b, 1, 2, dynamics.kAxisZ", "true", "dynamics.getBodyType(b)", "3"},
    {"", "dynamics.createCompositeBody", "b", "true", "dynamics.getBodyType(b)", "4"},
    {"dynamics.createCompositeBody(b) ", "dynamics.addCompositeBodySphereGeometry", "b, 1, 0, 1, 0", "true",
     "dynamics.finalizeCompositeBody(b)", "true"},
    {"dynamics.createCompositeBody(b) ", "dynamics.addCompositeBodyBoxGeometry", "b, 1, 1, 1, 0, 1, 0", "true", "", ""},
    {kBody, "dynamics.addCompositeBodyCapsuleGeometry", "b, 1, 2, 1, 0, 0, 0", "false", "", ""},
    {"dynamics.createCompositeBody(b) ", "dynamics.finalizeCompositeBody", "b", "false", "", ""},
    {kBody, "dynamics.destroyBody", "b", "", "dynamics.getBodyType(b), dynamics.isIdle(b)", "nil,true"},
    {kBody, "dynamics.setOffset", "b, 1, 2, 3", "", "dynamics.getOffset(b)", "1,2,3"},
    {"", "dynamics.getOffset", "b", "0,0,0", "", ""},
    {kBody, "dynamics.setMass", "b, -5", "", "dynamics.getMass(b)", "0"},
    {kBody, "dynamics.getMass", "b", "75", "", ""},
    {kBody, "dynamics.setKinematic", "b, 1", "", "dynamics.isKinematic(b)", "true"},
    {kBody, "dynamics.isKinematic", "b", "false", "", ""},
    {kBody, "dynamics.setFriction", "b, -1", "", "dynamics.getFriction(b)", "0"},
    {kBody, "dynamics.getFriction", "b", "1", "", ""},
    {kBody, "dynamics.setBounce", "b, 0.5", "", "dynamics.getBounce(b)", "0.5"},
    {kBody, "dynamics.getBounce", "b", "0", "", ""},
    {kBody, "dynamics.setBounceThreshold", "b, '2'", "", "dynamics.getBounceThreshold(b)", "2"},
    {kBody, "dynamics.getBounceThreshold", "p", "0", "", ""},
    {kBody, "dynamics.setLinearDamping", "b, -2", "", "dynamics.getLinearDamping(b)", "0,0,0"},
    {kBody, "dynamics.setLinearDampingEx", "b, 0.3, -1, 2", "", "dynamics.getLinearDamping(b)", "0.3,0,2"},
    {kBody, "dynamics.getLinearDamping", "b", "0.01,0.01,0.01", "", ""},
    {kBody, "dynamics.setAngularDamping", "b, 0.3", "", "dynamics.getAngularDamping(b)", "0.3,0.3,0.3"},
    {kBody, "dynamics.setAngularDampingEx", "b, 1, 2, -3", "", "dynamics.getAngularDamping(b)", "1,2,0"},
    {kBody, "dynamics.getAngularDamping", "p", "0,0,0", "", ""},
    {kBody, "dynamics.setAngularSpeedLimit", "b, -1", "", "dynamics.getAngularSpeedLimit(b)", "0"},
    {kBody, "dynamics.setLinearSpeedLimit", "b, 12", "", "dynamics.getLinearSpeedLimit(b)", "12"},
    {kBody, "dynamics.setGuardBox", "b, 1, 1, 1, -1, -1, -1", "", "", ""},
    {kBody, "dynamics.enableDynamics", "b, true", "", "", ""},
    {kBody, "dynamics.enableCollisions", "b, true", "", "", ""},
    {kBody, "dynamics.enableRotations", "b, false", "", "", ""},
    {kBody, "dynamics.enableGuardBox", "b, true", "", "", ""},
    {kBody, "dynamics.enableGravity", "b, false", "", "", ""},
    {kBody, "dynamics.enableAutoIdle", "b, true", "", "", ""},
    {kBody, "dynamics.setCollisionCategoryBit", "b, 3, true", "", "dynamics.getCollisionCategoryBit(b, 35)", "true"},
    {kBody, "dynamics.getCollisionCategoryBit", "b, 0", "true", "", ""},
    {kBody, "dynamics.setCollisionMaskBit", "b, 0, false", "", "dynamics.getCollisionMaskBit(b, 32)", "false"},
    {kBody, "dynamics.getCollisionMaskBit", "b, 19", "false", "", ""},
    {kBody, "dynamics.setAutoIdleLinearThreshold", "b, -1", "", "", ""},
    {kBody, "dynamics.setAutoIdleAngularThreshold", "b, 2", "", "", ""},
    {kBody, "dynamics.setAutoIdleTime", "b, 3", "", "", ""},
    {kBody, "dynamics.setIdle", "b, true", "", "dynamics.isIdle(b)", "true"},
    {kBody, "dynamics.isIdle", "b", "false", "", ""},
    {kBody, "dynamics.addForce", "b, 0, 10, 0, 0", "", "", ""},
    {kBody, "dynamics.addTorque", "b, 0, 10, 0, 2", "", "", ""},
    {kBody, "dynamics.addLinearImpulse", "b, 0, 10, 0, 1", "", "", ""},
    {kBody, "dynamics.addAngularImpulse", "b, 1, 0, 0, 7", "", "", ""},
    {kBody, "dynamics.getAngularVelocity", "b, 0", "0,0,0", "", ""},
    {kBody, "dynamics.setAngularVelocity", "b, 1, 2, 3, 1", "", "dynamics.getAngularVelocity(b, 2)", "1,2,3"},
    {kBody, "dynamics.getLinearVelocity", "p, 0", "0,0,0", "", ""},
    {kBody, "dynamics.setLinearVelocity", "b, 3, 4, 0, 0", "", "dynamics.getLinearSpeed(b)", "5"},
    {kBody, "dynamics.getLinearSpeed", "b", "0", "", ""},
    {kBody, "dynamics.getLastCollisionTime", "b", "0", "", ""},
    {kBody, "dynamics.getLastCollisionContactCount", "b", "0", "", ""},
    {kBody, "dynamics.getLastCollisionContactPositionAt", "b, 0", "nil,nil,nil", "", ""},
    {kBody, "dynamics.getLastCollisionContactNormalAt", "b, -1", "nil,nil,nil", "", ""},
    {kBody, "dynamics.getLastCollisionContactObjectAt", "b, 0", "nil", "", ""},
    {kBody, "dynamics.createBallJoint", "b, o, 'a'", "true", kJointCount, "false"},
    {kBody, "dynamics.createSliderJoint", "b, p, 's'", "true", "", ""},
    {kBody, "dynamics.createHingeJoint", "b, nil, 'h'", "true", "", ""},
    {"dynamics.createSphereBody(b, 1) dynamics.createSphereBody(o, 1) ", "dynamics.createHinge2Joint", "b, o, 'w'",
     "true", "", ""},
    {kBody, "dynamics.createUniversalJoint", "b, o, 7", "true", "dynamics.createUniversalJoint(b, o, '7')", "false"},
    {kJoints, "dynamics.destroyJoint", "b, 'a'", "", kJointCount, "true"},
    {kJoints, "dynamics.setBallJointAnchor", "b, 'a', 1, 2, 3, 0", "", "", ""},
    {kJoints, "dynamics.setSliderJointAxis", "b, 's', 1, 0, 0, 1", "", "", ""},
    {kJoints, "dynamics.setSliderJointAxisExtensionLimitMin", "b, 's', -1", "", "", ""},
    {kJoints, "dynamics.setSliderJointAxisExtensionLimitMax", "b, 's', 1", "", "", ""},
    {kJoints, "dynamics.setSliderJointAxisExtensionLimitERP", "b, 's', 2", "", "", ""},
    {kJoints, "dynamics.setSliderJointAxisExtensionLimitCFM", "b, 's', 0.1", "", "", ""},
    {kJoints, "dynamics.setSliderJointAxisExtensionLimitBounce", "b, 's', 0.5", "", "", ""},
    {kJoints, "dynamics.setHingeJointAnchor", "b, 'h', 0, 1, 0, 2", "", "", ""},
    {kJoints, "dynamics.setHingeJointAxis", "b, 'h', 0, 0, 1, 0", "", "", ""},
    {kJoints, "dynamics.setHingeJointAxisAngleLimitMin", "b, 'h', -270", "", "", ""},
    {kJoints, "dynamics.setHingeJointAxisAngleLimitMax", "b, 'h', 45", "", "", ""},
    {kJoints, "dynamics.setHingeJointAxisAngleLimitERP", "b, 'h', 0.2", "", "", ""},
    {kJoints, "dynamics.setHingeJointAxisAngleLimitCFM", "b, 'h', 0.2", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAnchor", "b, 'w', 1, 0, 0, 0", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis1", "b, 'w', 0, 1, 0, 0", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis2", "b, 'w', 1, 0, 0, 0", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis1AngleLimitMin", "b, 'w', -30", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis1AngleLimitMax", "b, 'w', 30", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis1AngleLimitERP", "b, 'w', 0.3", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis1AngleLimitCFM", "b, 'w', 0.3", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis2MotorSpeedLimit", "b, 'w', 90", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis2MotorAcceleration", "b, 'w', -5", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis1SuspensionERP", "b, 'w', 0.4", "", "", ""},
    {kJoints, "dynamics.setHinge2JointAxis1SuspensionCFM", "b, 'w', 0.4", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAnchor", "b, 'u', 0, 0, 0, 1", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis1", "b, 'u', 0, 1, 0, 0", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis2", "b, 'u', 0, 0, 1, 0", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis1AngleLimitMin", "b, 'u', -45", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis1AngleLimitMax", "b, 'u', 45", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis1AngleLimitERP", "b, 'u', 0.5", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis1AngleLimitCFM", "b, 'u', 0.5", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis2AngleLimitMin", "b, 'u', -45", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis2AngleLimitMax", "b, 'u', 45", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis2AngleLimitERP", "b, 'u', 0.5", "", "", ""},
    {kJoints, "dynamics.setUniversalJointAxis2AngleLimitCFM", "b, 'u', 0.5", "", "", ""},

    {"", "sfx.getParticleEmitterCount", "fx", "2", "", ""},
    {"", "sfx.startParticleEmitterAt", "fx, -1", "", "", ""},
    {"", "sfx.startAllParticleEmitters", "fx", "", "", ""},
    {"", "sfx.stopParticleEmitterAt", "fx, 0", "", "sfx.getParticleEmitterAliveParticleCountAt(fx, 0)", "0"},
    {"", "sfx.stopAllParticleEmitters", "fx", "", "", ""},
    {"", "sfx.pauseParticleEmitterAt", "fx, 1", "", "", ""},
    {"", "sfx.pauseAllParticleEmitters", "b", "", "", ""},
    {"", "sfx.setParticleEmitterTranslationAt", "fx, 0, 10, 0, 0, 0", "", "", ""},
    {"", "sfx.setParticleEmitterRotationAt", "fx, 0, 90, 0, 0, 1", "", "", ""},
    {"", "sfx.setParticleEmitterGenerationRateAt", "fx, 0, 1.5", "", "sfx.getParticleEmitterGenerationRateAt(fx, 0)", "1"},
    {"", "sfx.setParticleEmitterUniformScaleAt", "fx, 0, -1", "", "sfx.getParticleEmitterUniformScaleAt(fx, 0)", "0"},
    {"", "sfx.setParticleEmitterLifeTimeFactorAt", "fx, 0, 0", "", "sfx.getParticleEmitterLifeTimeFactorAt(fx, 0)",
     "0.0001"},
    {"", "sfx.setParticleEmitterInitialSpeedFactorAt", "fx, 0, 2", "",
     "sfx.getParticleEmitterInitialSpeedFactorAt(fx, 0)", "2"},
    {"", "sfx.setParticleEmitterInitialCountFactorAt", "fx, 1, -3", "",
     "sfx.getParticleEmitterInitialCountFactorAt(fx, 1)", "0"},
    {"", "sfx.setParticleEmitterMaxCountLimitAt", "fx, 0, 70000", "", "sfx.getParticleEmitterMaxCountLimitAt(fx, 0)",
     "4464"},
    {"", "sfx.setParticleEmitterMaxCountLimitAt", "fx, 0, -1", "", "sfx.getParticleEmitterMaxCountLimitAt(fx, 0)",
     "65535"},
    {"", "sfx.setParticleEmitterMaxCountLimitAt", "fx, 0, 12.9", "", "sfx.getParticleEmitterMaxCountLimitAt(fx, 0)",
     "12"},
    {"", "sfx.getParticleEmitterUniformScaleAt", "fx, 2", "1", "", ""},
    {"", "sfx.setParticleEmitterOpacityAt", "fx, 0, 2", "", "sfx.getParticleEmitterOpacityAt(fx, 0)", "1"},
    {"", "sfx.getParticleEmitterOpacityAt", "b, 0", "1", "", ""},
    {"", "sfx.getParticleEmitterNameAt", "fx, 2", "''", "", ""},
    {"", "sfx.getParticleEmitterGenerationRateAt", "fx, 0", "1", "", ""},
    {"", "sfx.getParticleEmitterLifeTimeFactorAt", "fx, 0", "1", "", ""},
    {"", "sfx.getParticleEmitterInitialSpeedFactorAt", "fx, 0", "1", "", ""},
    {"", "sfx.getParticleEmitterInitialCountFactorAt", "fx, 0", "1", "", ""},
    {"", "sfx.getParticleEmitterMaxCountLimitAt", "fx, 0", "8192", "", ""},
    {"", "sfx.getParticleEmitterAliveParticleCountAt", "fx, 0", "0", "", ""},
    {"", "sfx.getParticleEmitterAliveParticlePositionAt", "fx, 0, 0", "nil,nil,nil", "", ""},
    {"", "sfx.getParticleEmitterAliveParticleSizeAt", "fx, 0, 0", "nil", "", ""},
    {"", "sfx.setParticleEmitterKillBoxAt", "fx, 0, 1, 1, 1, -1, -1, -1", "", "sfx.getParticleEmitterKillBoxAt(fx, 0)",
     "1,1,1,-1,-1,-1"},
    {"", "sfx.getParticleEmitterKillBoxAt", "b, 0", "-9999,-9999,-9999,9999,9999,9999", "", ""},
    {"", "sfx.setParticleEmitterUseKillBoxAt", "fx, 0, 0", "", "sfx.getParticleEmitterUseKillBoxAt(fx, 0)", "true"},
    {"", "sfx.getParticleEmitterUseKillBoxAt", "fx, 0", "false", "", ""},
    {"", "sfx.setParticleEmitterCustomForce", "fx, 0, 1, 2, 3, 0", "", "sfx.getParticleEmitterCustomForce(fx, 0)",
     "1,2,3"},
    {"", "sfx.getParticleEmitterCustomForce", "fx, 5", "0,0,0", "", ""},
    {"", "sfx.setParticleEmitterUseCustomForce", "fx, 1, true", "", "sfx.getParticleEmitterUseCustomForce(fx, 1)",
     "true"},
    {"", "sfx.getParticleEmitterUseCustomForce", "fx, 1", "false", "", ""},
    {"", "sfx.addParticleAttractorField", "fx, 258", "true", "sfx.getParticleAttractorFieldShapeType(fx, 0)", "2"},
    {kFields, "sfx.removeParticleAttractorField", "fx, 0", "", "sfx.getParticleAttractorFieldCount(fx)", "0"},
    {kFields, "sfx.removeAllParticleAttractorFields", "fx", "", "sfx.getParticleAttractorFieldCount(fx)", "0"},
    {kFields, "sfx.getParticleAttractorFieldCount", "fx", "1", "", ""},
    {kFields, "sfx.getParticleAttractorFieldShapeType", "fx, 1", "nil", "", ""},
    {kFields, "sfx.setParticleAttractorFieldStrength", "fx, 0, -4", "", "sfx.getParticleAttractorFieldStrength(fx, 0)",
     "-4"},
    {kFields, "sfx.getParticleAttractorFieldStrength", "fx, 0", "1", "", ""},
    {kFields, "sfx.setParticleAttractorFieldPointPosition", "fx, 0, 11, 2, 3, 0", "",
     "sfx.getParticleAttractorFieldPointPosition(fx, 0, 2)", "1,2,3"},
    {kFields, "sfx.getParticleAttractorFieldPointPosition", "fx, 0, 0", "10,0,0", "", ""},
    {"", "sfx.addParticleVortexField", "b", "false", "", ""},
    {kFields, "sfx.removeParticleVortexField", "fx, 0", "", "sfx.getParticleVortexFieldStrength(fx, 0)", "nil"},
    {kFields, "sfx.removeAllParticleVortexFields", "fx", "", "sfx.getParticleTurbulenceFieldStrength(fx, 0)", "1"},
    {kFields, "sfx.setParticleVortexFieldStrength", "fx, 0, 3", "", "sfx.getParticleVortexFieldStrength(fx, 0)", "3"},
    {kFields, "sfx.getParticleVortexFieldStrength", "fx, 1", "nil", "", ""},
    {kFields, "sfx.setParticleVortexFieldPosition", "fx, 0, 1, 1, 1, 2", "", "", ""},
    {kFields, "sfx.setParticleVortexFieldOrbitalSpeed", "fx, 0, -2", "", "sfx.getParticleVortexFieldOrbitalSpeed(fx, 0)",
     "-2"},
    {kFields, "sfx.getParticleVortexFieldOrbitalSpeed", "fx, 0", "1", "", ""},
    {kFields, "sfx.setParticleVortexFieldOrbitalSpeedDamping", "fx, 0, 3", "",
     "sfx.getParticleVortexFieldOrbitalSpeedDamping(fx, 0)", "1"},
    {kFields, "sfx.getParticleVortexFieldOrbitalSpeedDamping", "fx, 0", "0.05", "", ""},
    {kFields, "sfx.setParticleVortexFieldRadialPull", "fx, 0, 2", "", "sfx.getParticleVortexFieldRadialPull(fx, 0)", "2"},
    {kFields, "sfx.getParticleVortexFieldRadialPull", "fx, 0", "1", "", ""},
    {kFields, "sfx.setParticleVortexFieldRadialPullDamping", "fx, 0, 1.5", "",
     "sfx.getParticleVortexFieldRadialPullDamping(fx, 0)", "1"},
    {kFields, "sfx.getParticleVortexFieldRadialPullDamping", "fx, 0", "0.05", "", ""},
    {kFields, "sfx.setParticleVortexFieldAxialDrop", "fx, 0, 4", "", "sfx.getParticleVortexFieldAxialDrop(fx, 0)", "4"},
    {kFields, "sfx.getParticleVortexFieldAxialDrop", "fx, 0", "1", "", ""},
    {kFields, "sfx.setParticleVortexFieldAxialDropDamping", "fx, 0, -1", "",
     "sfx.getParticleVortexFieldAxialDropDamping(fx, 0)", "0"},
    {kFields, "sfx.getParticleVortexFieldAxialDropDamping", "fx, 0", "0.05", "", ""},
    {"", "sfx.addParticleTurbulenceField", "fx", "true", "sfx.getParticleTurbulenceFieldFrequency(fx, 0)", "1"},
    {kFields, "sfx.setParticleTurbulenceFieldStrength", "fx, 0, 5", "", "sfx.getParticleTurbulenceFieldStrength(fx, 0)",
     "5"},
    {kFields, "sfx.getParticleTurbulenceFieldStrength", "fx, 0", "1", "", ""},
    {kFields, "sfx.setParticleTurbulenceFieldFrequency", "fx, 0, 0", "",
     "sfx.getParticleTurbulenceFieldFrequency(fx, 0)", "1e-06"},
    {kFields, "sfx.getParticleTurbulenceFieldFrequency", "fx, 0", "1", "", ""},
    {"", "sfx.getTrailCount", "fx", "1", "", ""},
    {"", "sfx.setTrailAnchor0At", "fx, 0, 1, 2, 3, 2", "", "", ""},
    {"", "sfx.setTrailAnchor1At", "fx, 0, 1, 2, 3, 0", "", "", ""},
    {"", "sfx.setTrailOpacityAt", "fx, 0, -1", "", "sfx.getTrailOpacityAt(fx, 0)", "0"},
    {"", "sfx.getTrailOpacityAt", "p, 0", "1", "", ""},
    {"", "sfx.startTrailAt", "fx, 0", "", "", ""},
    {"", "sfx.pauseTrailAt", "fx, 0", "", "", ""},
    {"", "sfx.stopTrailAt", "fx, 0", "", "", ""},
    {"", "sfx.startAllTrails", "fx", "", "", ""},
    {"", "sfx.pauseAllTrails", "fx", "", "", ""},
    {"", "sfx.stopAllTrails", "fx", "", "", ""},
};

// Adds to the shared fixture one helper that both tests' rows could use, though the coverage test
// needs nothing but the static tables. Results are kept apart from state so that a failure tells
// whether the returned values or the effect of the call differ.
class DynamicsSfxTwins : public DynamicsAPITest {
protected:
    // One side on fresh objects: the call's described results and the state read back.
    std::pair<std::string, std::string> RunSide(const Case& c, const std::string& call)
    {
        // Without this the second side would start from what the first left behind. A row that
        // creates joint 'a' would then find the name taken and give false, and a getter row would
        // read changed values instead of defaults.
        ResetObjects();
        // Storing the described results in r before the return makes the call run ahead of the
        // readback. For the setMass row the chunk creates the sphere, describes setMass(b, -5),
        // which returns nothing, then appends the bar and getMass(b), giving "|0".
        const std::string out = Script(std::string(c.setup) + " local r = native.describe(" + call +
                                       ") return r .. '|' .. native.describe(" + c.readback + ")");
        // The first bar is the divider, so the described results of a row must not contain one
        // themselves. The box body row gives "true|2,75", which splits into "true" and "2,75".
        const size_t bar = out.find('|');
        // If the output has no bar, find gives npos and substr(0, npos) is the whole text. The
        // second half is then the whole text as well, so both expectations print what the script
        // really produced.
        return {out.substr(0, bar), bar == std::string::npos ? out : out.substr(bar + 1)};
    }
};

// Compares each side with the strings written in the row rather than with the other side. Two
// sides that go wrong in the same way therefore still fail, and the message says which of them
// departed from the row.
TEST_F(DynamicsSfxTwins, ScriptAndNativeCallsAgree)
{
    // The checks in the loop are EXPECTs, so a failing row does not hide the rows after it.
    for (const Case& c : kCases) {
        const std::string name = c.function;
        // The native call already has the quoted name as its first argument, so the row's
        // arguments need a comma before them. With no arguments the comma must go too, since Lua
        // rejects a trailing comma in a call.
        const std::string separator = c.arguments[0] == '\0' ? "" : ", ";
        // For the setMass row this is the text dynamics.setMass(b, -5), looked up as an ordinary
        // Lua function.
        const auto script = RunSide(c, name + "(" + c.arguments + ")");
        // The same row becomes native.call('dynamics.setMass', b, -5). RunSide resets the objects
        // and repeats the setup, so b is a new sphere body here and not the one the script side
        // changed.
        const auto native = RunSide(c, "native.call('" + name + "'" + separator + c.arguments + ")");
        // The message rebuilds the call from the row, because the line number of a failure is the
        // same for the whole table and would not tell which row it was.
        EXPECT_EQ(script.first, c.results) << "script " << name << "(" << c.arguments << ")";
        EXPECT_EQ(script.second, c.state) << "script " << name << "(" << c.arguments << ")";
        EXPECT_EQ(native.first, c.results) << "native " << name << "(" << c.arguments << ")";
        EXPECT_EQ(native.second, c.state) << "native " << name << "(" << c.arguments << ")";
    }
}

// The table reaches every native of the two packages; its script twin is the row's script name.
TEST_F(DynamicsSfxTwins, TheTableCoversEveryNativeOfBothPackages)
{
    // A set, because some functions have more than one row: setParticleEmitterMaxCountLimitAt is
    // listed three times for its wrapped, negative and fractional limits.
    std::set<std::string> tabled;
    for (const Case& c : kCases)
        tabled.insert(c.function);
    // Walks the native rows and looks each one up among the cases, so the check goes from the
    // natives to the table. That a tabled name really exists is shown by the other test, which
    // calls it.
    for (u32 i = 0; i < NativeAPITable::kRowCount; ++i) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[i];
        // Copied into a std::string so that the comparisons below look at the characters and not
        // at the addresses of two literals.
        const std::string package = row.package;
        if (package != "dynamics" && package != "sfx")
            continue;
        // Rows with this flag have nothing to call, so they need no case. They must hold a null
        // function, which ties the flag and the pointer together: a row that gains a function has
        // to lose the flag and then falls under the table check.
        if ((row.flags & kNativeNoFunction) != 0) {
            EXPECT_EQ(row.function, nullptr) << row.name;
            continue;
        }
        // Checked before the namesake rows are skipped, so those must have a function as well.
        EXPECT_NE(row.function, nullptr) << row.name;
        if ((row.flags & kNativeSecondNamesake) != 0)
            continue; // the turbulence removals: SfxPackage.TheTurbulenceRemovalsAreReachedByTheirNativesOnly
        // The key is joined in the same form as Case::function, for example "sfx" + "." +
        // "getTrailCount". The message names the native that still needs a row.
        EXPECT_TRUE(tabled.count(package + "." + row.name) != 0) << row.name;
    }
}

} // namespace
