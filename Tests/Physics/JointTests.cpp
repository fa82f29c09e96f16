#include "PhysicsTestsSupport.h"

#include <algorithm>
#include <cmath>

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
