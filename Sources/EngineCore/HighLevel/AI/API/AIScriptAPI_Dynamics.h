/*
 * Declares the handlers through which scripts reach an object's physics body and its joints. Each
 * one is a static method whose only parameter is the ScriptFrame of the call; in the group and hud
 * packages such a method pushes its results on that frame and returns how many it pushed. The
 * class declares no data members, so whatever lasts from one call to the next is held outside it.
 * Bodies and joints are built in steps: one call creates, further calls set a value each, another
 * destroys.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

// A forward declaration is enough because the methods below take the frame by reference; a source
// file that reads from it needs the full ScriptFrame header.
class ScriptFrame;

// The dynamics package: an object's rigid body through its dynamics controller. Bodies and
// their settings, forces, impulses and velocities, the last collision's contacts and joints.
// Every setter only records (the scene's physics world applies it at its next stepped frame);
// vectors given in a space are turned into world axes, joint anchors and axes into the object's
// local space.
class AIScriptAPI_Dynamics final : public ScriptTablePackage {
public:
    AIScriptAPI_Dynamics();

    // Hands out the package by reference, so callers neither own nor delete it.
    static AIScriptAPI_Dynamics& GetInstance();

    // All handlers from here down share one signature and are static, so each can be held as a
    // plain function pointer in a table of rows. A method that needs an instance or another
    // parameter list would not fit beside them.
    static int GetBodyType(ScriptFrame& frame);
    static int CreateSphereBody(ScriptFrame& frame);
    static int CreateBoxBody(ScriptFrame& frame);
    static int CreateCapsuleBody(ScriptFrame& frame);
    // A composite body takes several calls where a sphere, box or capsule body takes one: create,
    // then one call for each piece of geometry, then finalize.
    static int CreateCompositeBody(ScriptFrame& frame);
    static int AddCompositeBodySphereGeometry(ScriptFrame& frame);
    static int AddCompositeBodyBoxGeometry(ScriptFrame& frame);
    static int AddCompositeBodyCapsuleGeometry(ScriptFrame& frame);
    static int FinalizeCompositeBody(ScriptFrame& frame);
    static int DestroyBody(ScriptFrame& frame);
    static int SetOffset(ScriptFrame& frame);
    static int GetOffset(ScriptFrame& frame);
    static int SetMass(ScriptFrame& frame);
    static int GetMass(ScriptFrame& frame);
    static int SetKinematic(ScriptFrame& frame);
    static int IsKinematic(ScriptFrame& frame);
    static int SetFriction(ScriptFrame& frame);
    static int GetFriction(ScriptFrame& frame);
    static int SetBounce(ScriptFrame& frame);
    static int GetBounce(ScriptFrame& frame);
    static int SetBounceThreshold(ScriptFrame& frame);
    static int GetBounceThreshold(ScriptFrame& frame);
    static int SetLinearDamping(ScriptFrame& frame);
    // The Ex form needs a name of its own: two static methods that both take just a ScriptFrame&
    // could not be overloads of each other.
    static int SetLinearDampingEx(ScriptFrame& frame);
    static int GetLinearDamping(ScriptFrame& frame);
    static int SetAngularDamping(ScriptFrame& frame);
    static int SetAngularDampingEx(ScriptFrame& frame);
    static int GetAngularDamping(ScriptFrame& frame);
    // Forces, torques and impulses can only be added. Unlike velocities they have no getter here,
    // so a script cannot ask this package what it has already added.
    static int AddForce(ScriptFrame& frame);
    static int AddTorque(ScriptFrame& frame);
    static int AddLinearImpulse(ScriptFrame& frame);
    static int AddAngularImpulse(ScriptFrame& frame);
    static int GetAngularVelocity(ScriptFrame& frame);
    static int SetAngularVelocity(ScriptFrame& frame);
    static int SetAngularSpeedLimit(ScriptFrame& frame);
    static int GetAngularSpeedLimit(ScriptFrame& frame);
    static int GetLinearVelocity(ScriptFrame& frame);
    static int SetLinearVelocity(ScriptFrame& frame);
    static int GetLinearSpeed(ScriptFrame& frame);
    static int SetLinearSpeedLimit(ScriptFrame& frame);
    static int GetLinearSpeedLimit(ScriptFrame& frame);
    // The box and its switch, EnableGuardBox, are separate calls, and neither has a getter in this
    // package.
    static int SetGuardBox(ScriptFrame& frame);
    static int EnableDynamics(ScriptFrame& frame);
    static int EnableCollisions(ScriptFrame& frame);
    static int EnableRotations(ScriptFrame& frame);
    static int EnableGuardBox(ScriptFrame& frame);
    static int EnableGravity(ScriptFrame& frame);
    static int EnableAutoIdle(ScriptFrame& frame);
    static int SetCollisionCategoryBit(ScriptFrame& frame);
    static int GetCollisionCategoryBit(ScriptFrame& frame);
    static int SetCollisionMaskBit(ScriptFrame& frame);
    static int GetCollisionMaskBit(ScriptFrame& frame);
    static int SetAutoIdleLinearThreshold(ScriptFrame& frame);
    static int SetAutoIdleAngularThreshold(ScriptFrame& frame);
    static int SetAutoIdleTime(ScriptFrame& frame);
    static int SetIdle(ScriptFrame& frame);
    static int IsIdle(ScriptFrame& frame);
    static int GetLastCollisionTime(ScriptFrame& frame);
    // Gives the bound for the three At queries below, each of which fetches one property of one
    // contact.
    static int GetLastCollisionContactCount(ScriptFrame& frame);
    static int GetLastCollisionContactPositionAt(ScriptFrame& frame);
    static int GetLastCollisionContactNormalAt(ScriptFrame& frame);
    static int GetLastCollisionContactObjectAt(ScriptFrame& frame);
    // Each of the five joint kinds has its own create call, while DestroyJoint serves them all.
    static int CreateBallJoint(ScriptFrame& frame);
    static int CreateSliderJoint(ScriptFrame& frame);
    static int CreateHingeJoint(ScriptFrame& frame);
    static int CreateHinge2Joint(ScriptFrame& frame);
    static int CreateUniversalJoint(ScriptFrame& frame);
    static int DestroyJoint(ScriptFrame& frame);
    static int SetBallJointAnchor(ScriptFrame& frame);
    // A slider has an axis setter but no anchor setter, and a ball joint the reverse; hinge,
    // hinge2 and universal joints have both.
    static int SetSliderJointAxis(ScriptFrame& frame);
    static int SetSliderJointAxisExtensionLimitMin(ScriptFrame& frame);
    static int SetSliderJointAxisExtensionLimitMax(ScriptFrame& frame);
    static int SetSliderJointAxisExtensionLimitERP(ScriptFrame& frame);
    static int SetSliderJointAxisExtensionLimitCFM(ScriptFrame& frame);
    static int SetSliderJointAxisExtensionLimitBounce(ScriptFrame& frame);
    static int SetHingeJointAnchor(ScriptFrame& frame);
    static int SetHingeJointAxis(ScriptFrame& frame);
    // Minimum and maximum are two calls, so a script that changes both passes through a moment
    // when only one of them is new.
    static int SetHingeJointAxisAngleLimitMin(ScriptFrame& frame);
    static int SetHingeJointAxisAngleLimitMax(ScriptFrame& frame);
    static int SetHingeJointAxisAngleLimitERP(ScriptFrame& frame);
    static int SetHingeJointAxisAngleLimitCFM(ScriptFrame& frame);
    static int SetHinge2JointAnchor(ScriptFrame& frame);
    static int SetHinge2JointAxis1(ScriptFrame& frame);
    static int SetHinge2JointAxis2(ScriptFrame& frame);
    static int SetHinge2JointAxis1AngleLimitMin(ScriptFrame& frame);
    static int SetHinge2JointAxis1AngleLimitMax(ScriptFrame& frame);
    static int SetHinge2JointAxis1AngleLimitERP(ScriptFrame& frame);
    static int SetHinge2JointAxis1AngleLimitCFM(ScriptFrame& frame);
    // The second hinge2 axis has motor calls where the second universal axis has angle limits, so
    // the two kinds do not share a set of setters although both name an Axis1 and an Axis2.
    static int SetHinge2JointAxis2MotorSpeedLimit(ScriptFrame& frame);
    static int SetHinge2JointAxis2MotorAcceleration(ScriptFrame& frame);
    static int SetHinge2JointAxis1SuspensionERP(ScriptFrame& frame);
    static int SetHinge2JointAxis1SuspensionCFM(ScriptFrame& frame);
    static int SetUniversalJointAnchor(ScriptFrame& frame);
    static int SetUniversalJointAxis1(ScriptFrame& frame);
    static int SetUniversalJointAxis2(ScriptFrame& frame);
    static int SetUniversalJointAxis1AngleLimitMin(ScriptFrame& frame);
    static int SetUniversalJointAxis1AngleLimitMax(ScriptFrame& frame);
    static int SetUniversalJointAxis1AngleLimitERP(ScriptFrame& frame);
    static int SetUniversalJointAxis1AngleLimitCFM(ScriptFrame& frame);
    static int SetUniversalJointAxis2AngleLimitMin(ScriptFrame& frame);
    static int SetUniversalJointAxis2AngleLimitMax(ScriptFrame& frame);
    static int SetUniversalJointAxis2AngleLimitERP(ScriptFrame& frame);
    static int SetUniversalJointAxis2AngleLimitCFM(ScriptFrame& frame);
    static int SetCenterOfGravityOffset(ScriptFrame& frame);
    static int GetCenterOfGravityOffset(ScriptFrame& frame);
    static int SetSoftness(ScriptFrame& frame);
    static int GetSoftness(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
