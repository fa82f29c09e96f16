/*
 * Drives engine objects through creation, distance fading, activation, bounds, parenting, scene
 * membership, copying, controllers and updates. Objects come from the fixture's factory with
 * recording fakes in their attribute and controller slots, so a test sets flags and distances,
 * calls one update, and compares either the object's state or the shared call log. The log is
 * cumulative, so tests that check it clear it just before the call they measure. Each test drops
 * its own references, and objects placed in a local Scene are taken out again before that scene
 * ends.
 */
#include "ObjectTestsSupport.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"

#include <cmath>

using namespace Corvane::EngineCore;
using namespace ObjectTestsSupport;

namespace {

// These are slot indices for Fake(), not the bit masks of the same names in ObjectType, which are
// combined with | for CreateObject. The fakes also print these indices, so "Deactivated 7" comes
// from the collider.
constexpr u32 kShape = 4;
constexpr u32 kSfx = 3;
constexpr u32 kCollider = 7;
constexpr u32 kCamera = 0;

using ObjectBehaviour = ObjectTest;

TEST_F(ObjectBehaviour, NewObjectDefaults)
{
    // The first argument is the mask of attribute kinds and the second the object's ID; 0 gives an
    // object without attributes.
    Object* object = factory->CreateObject(0, 0);
    EXPECT_TRUE(object->IsActive());
    EXPECT_FALSE(object->IsVisible());
    EXPECT_EQ(object->GetFadeValue(), 0.0f);
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(object->GetID(), 0u);
    EXPECT_EQ(object->GetSectorIndex(), -1);
    EXPECT_EQ(object->GetTransform().GetFlags() & Transform::kAllOptions, Transform::kAllOptions);
    EXPECT_TRUE(object->GetTransform().IsStale());
    // No attribute yields a box: a unit box around the position.
    EXPECT_NEAR(object->GetBoundingSphereRadius(), std::sqrt(3.0f) / 2.0f, 1e-6f);
    // The unit cube spans half a unit either side of the position, and its half diagonal, about
    // 0.866, is the radius expected above.
    EXPECT_EQ(object->GetBoundingBox().min.x, -0.5f);
    object->Release();
}

TEST_F(ObjectBehaviour, DistanceFadeSequence)
{
    Object* object = factory->CreateObject(0, 0);
    object->SetFlags(Object::kFlagDistanceClipping, true);
    struct Step {
        f32 distance;
        f32 expected;
    };
    // Each step passes 0.1 and moves the value by 0.2, so a full fade takes five steps. At 110,
    // between the two clipping distances, the fade under way carries on: a visible object stays at
    // 1, while one already fading out continues from 0.6 to 0.4. The last step reverses a fade in
    // at 0.2 and expects 0.8, so a fade out counts down from full and not from the value reached.
    const Step steps[] = {
        {50, 0.2f},  {50, 0.4f},  {50, 0.6f},  {50, 0.8f},  {50, 1.0f},  {50, 1.0f},  {110, 1.0f},
        {130, 0.8f}, {130, 0.6f}, {110, 0.4f}, {110, 0.2f}, {110, 0.0f}, {110, 0.0f}, {130, 0.0f},
        // A fade in starting during a fade out restarts from zero.
        {130, 0.0f}, {50, 0.2f},  {130, 0.8f},
    };
    for (const Step& step : steps) {
        object->UpdateDistanceFade(step.distance, 0.1f);
        EXPECT_NEAR(object->GetFadeValue(), step.expected, 1e-5f) << "at distance " << step.distance;
    }
    object->Release();
}

TEST_F(ObjectBehaviour, DistanceFadeWithoutFadeTimeAndWithoutClipping)
{
    Object* object = factory->CreateObject(0, 0);
    object->UpdateDistanceFade(0.0f, 1.0f);
    EXPECT_EQ(object->GetFadeValue(), 0.0f) << "no clipping flag, no fade";
    object->SetFlags(Object::kFlagDistanceClipping, true);
    // With no fade time the value jumps straight between 0 and 1. The distance 110 appears twice
    // with different results because it keeps the last state: 1 after 100, but 0 after 125.
    object->SetFadeTime(0.0f);
    const f32 distances[] = {100.0f, 110.0f, 125.0f, 110.0f, 90.0f};
    const f32 expected[] = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (u32 i = 0; i < 5; ++i) {
        object->UpdateDistanceFade(distances[i], 0.1f);
        EXPECT_EQ(object->GetFadeValue(), expected[i]) << i;
    }
    EXPECT_EQ(object->GetFadeTimer(), 0.0f);
    object->Release();
}

TEST_F(ObjectBehaviour, DistanceActivationHasHysteresisAndIsStrict)
{
    Object* camera = factory->CreateObject(0, 0);
    Object* object = factory->CreateObject(0, 0);
    // Distance is the one activation test enabled here, so the frustum argument can be null.
    object->SetFlags(Object::kFlagDistanceActivation, true);
    object->SetActivationDistances(10.0f, 20.0f);
    struct Step {
        f32 x;
        bool active;
    };
    // The sphere centre sits at the origin; the camera moves along x.
    const Step steps[] = {{15, true}, {25, false}, {15, false}, {10, false}, {9.5f, true}, {19.5f, true}};
    // Between 10 and 20 the object keeps its state, which is why 15 gives true at first and false
    // after 25. Exactly 10 does not activate, as the comparison is strict. The bounding radius of
    // about 0.866 is not subtracted either, or 10 would already count as near.
    for (const Step& step : steps) {
        camera->GetTransform().SetTranslation({step.x, 0, 0}, kParentSpace);
        object->UpdateActivation(camera, nullptr, 0.1f);
        EXPECT_EQ(object->IsActive(), step.active) << "camera at " << step.x;
    }
    object->Release();
    camera->Release();
}

TEST_F(ObjectBehaviour, ActivationHooksAndControllerUpdates)
{
    Object* camera = factory->CreateObject(0, 0);
    // The two kinds react differently: the collider receives the activation hooks but no update,
    // while the sfx kind receives the update but no hooks.
    Object* object = factory->CreateObject(ObjectType::kSfx | ObjectType::kCollider, 0);
    ASSERT_TRUE(object->CreateNAVController());
    ASSERT_TRUE(object->CreateAIController());
    ASSERT_TRUE(object->CreateSoundController());
    ASSERT_TRUE(object->CreateAnimController());
    object->SetFlags(Object::kFlagDistanceActivation, true);
    camera->GetTransform().SetTranslation({500, 0, 0}, kParentSpace);
    Calls().clear();
    // An inactive object updates none of its controllers, so the log holds the hooks alone.
    object->UpdateActivation(camera, nullptr, 0.1f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Deactivated c0", "Deactivated c4", "Deactivated 7"}));

    camera->GetTransform().SetTranslation({1, 0, 0}, kParentSpace);
    Calls().clear();
    // Reactivation runs all hooks first and then the updates within the same call. Controllers
    // update in the fixed order 2, 4, 1, 0, ahead of the attributes; slot 3 was not created and
    // leaves no entry.
    object->UpdateActivation(camera, nullptr, 0.1f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Activated c0", "Activated c4", "Activated 7", "Update c2",
                                                 "Update c4", "Update c1", "Update c0", "Update 3"}));

    // Forced inactivity deactivates at the next update and skips the controllers, but fades.
    object->SetFlags(Object::kFlagDistanceClipping, true);
    object->SetForceInactive(true, false);
    // Clearing after SetForceInactive means the hooks recorded below were fired by
    // UpdateActivation itself.
    Calls().clear();
    object->UpdateActivation(camera, nullptr, 0.1f);
    EXPECT_FALSE(object->IsActive());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Deactivated c0", "Deactivated c4", "Deactivated 7"}));
    EXPECT_GT(object->GetFadeValue(), 0.0f);
    object->Release();
    camera->Release();
}

TEST_F(ObjectBehaviour, ZoneAndFrustumActivation)
{
    Scene scene;
    Object* camera = factory->CreateObject(0, 0);
    Object* object = factory->CreateObject(0, 0);
    // The scene takes a reference on the object and lives on the stack, so the object must leave
    // it before the test returns.
    object->SetScene(&scene);
    object->SetFlags(Object::kFlagZoneActivation, true);
    object->UpdateActivation(camera, nullptr, 0.1f);
    EXPECT_FALSE(object->IsActive()) << "a scene without zones";

    object->SetFlags(Object::kFlagZoneActivation, false);
    object->SetFlags(Object::kFlagFrustumActivation, true);
    Frustum frustum;
    // The origin lies at signed distance 10 from each of these planes, on the inner side, so the
    // object's sphere passes them all.
    for (Plane& plane : frustum.planes)
        plane = Plane(1, 0, 0, 10);
    object->UpdateActivation(camera, &frustum, 0.1f);
    EXPECT_TRUE(object->IsActive());
    // One failing plane is enough to deactivate. The origin is now at -10, further outside than
    // the sphere's radius of about 0.866.
    frustum.planes[Frustum::kNear] = Plane(1, 0, 0, -10);
    object->UpdateActivation(camera, &frustum, 0.1f);
    EXPECT_FALSE(object->IsActive());
    object->SetScene(nullptr);
    object->Release();
    camera->Release();
}

TEST_F(ObjectBehaviour, BoundingVolumesMergeInOrderAndSkipCameraAndCollider)
{
    Object* object = factory->CreateObject(ObjectType::kShape | ObjectType::kCamera | ObjectType::kCollider |
                                               ObjectType::kLight,
                                           0);
    // If either of these large boxes were merged, the bounds would reach 100 and the checks below
    // would fail.
    Fake(object, kCamera)->hasBox = true;
    Fake(object, kCamera)->box = {{-100, -100, -100}, {100, 100, 100}};
    Fake(object, kCollider)->hasBox = true;
    Fake(object, kCollider)->box = {{-100, -100, -100}, {100, 100, 100}};
    Fake(object, kShape)->hasBox = true;
    Fake(object, kShape)->box = {{0, 0, 0}, {2, 2, 2}};
    // A later kind merges even when it answers false, as long as its box is not all zero.
    Fake(object, 2)->box = {{-2, 1, 1}, {1, 1, 1}};
    object->ComputeBoundingVolumes();
    // The shape spans 0 to 2 on each axis and the light, index 2, reaches x = -2. The union is
    // (-2, 0, 0) to (2, 2, 2), with centre (0, 1, 1) and sides 4, 2 and 2.
    EXPECT_EQ(object->GetBoundingBox().min.x, -2.0f);
    EXPECT_EQ(object->GetBoundingBox().max.z, 2.0f);
    EXPECT_EQ(object->GetBoundingSphereCenter().x, 0.0f);
    EXPECT_EQ(object->GetBoundingSphereCenter().y, 1.0f);
    EXPECT_NEAR(object->GetBoundingSphereRadius(), std::sqrt(16.0f + 4.0f + 4.0f) / 2.0f, 1e-5f);
    object->Release();
}

TEST_F(ObjectBehaviour, ParentAndSceneHoldOneReferenceEach)
{
    Scene scene;
    Object* parent = factory->CreateObject(0, 0);
    Object* child = factory->CreateObject(0, 0);
    child->SetParent(parent, false);
    child->SetParent(parent, false);
    // One reference belongs to the creator and one to the parent; setting the same parent again
    // adds none.
    EXPECT_EQ(child->GetRefCount(), 2u);
    EXPECT_TRUE(parent->IsAncestorOf(child));
    EXPECT_FALSE(child->IsAncestorOf(parent));
    // No cycles.
    parent->SetParent(child, false);
    EXPECT_EQ(parent->GetParent(), nullptr);

    child->SetParentSkeletonJoint(3);
    EXPECT_TRUE(child->HasFlags(Object::kFlagBoundToJoint));
    // Detaching drops the parent's reference and also undoes the joint binding, resetting the
    // joint to -1.
    child->SetParent(nullptr, true);
    EXPECT_FALSE(child->HasFlags(Object::kFlagBoundToJoint | Object::kFlagHasParent));
    EXPECT_EQ(child->GetParentSkeletonJoint(), -1);
    EXPECT_EQ(child->GetRefCount(), 1u);

    Calls().clear();
    Object* shaped = factory->CreateObject(ObjectType::kShape, 0);
    shaped->SetScene(&scene);
    shaped->SetScene(&scene);
    EXPECT_EQ(shaped->GetRefCount(), 2u);
    shaped->SetScene(nullptr);
    EXPECT_EQ(shaped->GetRefCount(), 1u);
    // Entering the same scene twice is reported once. Leaving passes a null scene, which the fake
    // logs as SceneLeaving.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SceneChanging 4", "SceneChanged 4", "SceneLeaving 4",
                                                 "SceneChanged 4"}));
    shaped->Release();
    child->Release();
    parent->Release();
}

TEST_F(ObjectBehaviour, VisibilityFollowsAncestors)
{
    Object* parent = factory->CreateObject(0, 0);
    Object* child = factory->CreateObject(0, 0);
    child->SetFlags(Object::kFlagVisible, true);
    child->SetParent(parent, false);
    // The child's own flag is set, but the hidden parent overrides it.
    EXPECT_FALSE(child->IsVisible());
    parent->SetFlags(Object::kFlagVisible, true);
    EXPECT_TRUE(child->IsVisible());
    // The parent's reference has to go first, so that the child's Release drops the last one.
    child->SetParent(nullptr, false);
    child->Release();
    parent->Release();
}

TEST_F(ObjectBehaviour, CopyMatchesKindsControllersAndStateButKeepsIdentity)
{
    Object* source = factory->CreateObject(ObjectType::kShape | ObjectType::kLight, 0);
    // 42 and 9 differ from the fakes' initial 0 and 7, so finding them in the copy proves that the
    // values were carried over.
    Fake(source, kShape)->value = 42;
    ASSERT_TRUE(source->CreateAnimController());
    FakeAt(source, ObjectControllerType::kIndexAnimation)->value = 9;
    source->SetFlags(Object::kFlagVisible | Object::kFlagDistanceClipping | Object::kFlagBoundToJoint, true);
    source->SetClippingDistances(5, 6);
    source->GetTransform().SetTranslation({1, 2, 3}, kParentSpace);
    source->GetTransform().Update();

    // The target begins with a kind and a controller that the source lacks; copying must remove
    // both as well as add the missing ones.
    Object* copy = factory->CreateObject(ObjectType::kSfx, 77);
    ASSERT_TRUE(copy->CreateSoundController());
    ASSERT_TRUE(copy->CopyFrom(*source, true));
    EXPECT_EQ(copy->GetKinds(), ObjectType::kShape | ObjectType::kLight);
    EXPECT_EQ(Fake(copy, kShape)->value, 42u);
    EXPECT_EQ(copy->GetController(ObjectControllerType::kIndexSound), nullptr);
    EXPECT_EQ(FakeAt(copy, ObjectControllerType::kIndexAnimation)->value, 9u);
    // Controller bits share the flag word with the object's flags. The joint binding is left out,
    // since it belongs to the source's own place in a hierarchy.
    EXPECT_EQ(copy->GetFlags(),
              Object::kFlagVisible | Object::kFlagDistanceClipping | ObjectControllerType::kAnimation);
    EXPECT_EQ(copy->GetID(), 77u);
    EXPECT_EQ(copy->GetClippingInDistance(), 5.0f);
    EXPECT_EQ(copy->GetTransform().GetTranslation().y, 2.0f);
    // The translation is copied, but the copy must still recompute its transform, even though the
    // source had been updated.
    EXPECT_TRUE(copy->GetTransform().IsStale());
    copy->Release();
    source->Release();
}

TEST_F(ObjectBehaviour, ResetAndDestructionOrderOfControllers)
{
    Object* object = factory->CreateObject(ObjectType::kShape, 0);
    for (u32 slot = 0; slot < ObjectControllerType::kCount; ++slot)
        ASSERT_TRUE(object->CreateController(slot));
    EXPECT_EQ(object->GetFlags(), ObjectControllerType::kAll);
    Calls().clear();
    // Reset visits controllers in a fixed order, 2, 3, 4, 1, 0, which is not slot order.
    object->Reset();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Reset c2", "Reset c3", "Reset c4", "Reset c1", "Reset c0"}));
    // Creating again replaces instead of leaking (the sanitizer checks the leak).
    ASSERT_TRUE(object->CreateAIController());
    object->DestroyNAVController();
    // Replacing the AI controller leaves its bit set, and destroying the navigation controller
    // clears that one bit alone.
    EXPECT_EQ(object->GetFlags(), ObjectControllerType::kAll & ~ObjectControllerType::kNavigation);
    object->Release();
}

TEST_F(ObjectBehaviour, MissingControllerCreatorLeavesTheBitClear)
{
    // A slot whose creator makes nothing (the sound controller's, until its class lands).
    ObjectController::SetCreator(ObjectControllerType::kIndexSound, [](Object&) -> ObjectController* { return nullptr; });
    // The empty creator must be installed before this object asks for the controller; the fixture
    // clears every creator afterwards.
    Object* object = factory->CreateObject(0, 0);
    EXPECT_FALSE(object->CreateController(ObjectControllerType::kIndexSound));
    EXPECT_EQ(object->GetController(ObjectControllerType::kIndexSound), nullptr);
    EXPECT_FALSE(object->HasFlags(ObjectControllerType::kSound));
    object->Release();
}

TEST_F(ObjectBehaviour, UpdatePropagatesToAttributesAndRecomputesBounds)
{
    Object* object = factory->CreateObject(0, 0);
    object->GetTransform().SetTranslation({10, 0, 0}, kParentSpace);
    // The result tells whether the transform had changed: true after the move, false on the
    // repeat. The box follows the position, so its minimum is 10 - 0.5 = 9.5.
    EXPECT_TRUE(object->Update(false));
    EXPECT_EQ(object->GetBoundingBox().min.x, 9.5f);
    EXPECT_FALSE(object->Update(false));
    object->InvalidateBoundingVolumesInternal(true, true);
    EXPECT_TRUE(object->GetState() & Object::kStateBoundsOutOfDate);
    // Stale bounds alone are recomputed and their state bit cleared, yet the result stays false
    // because the transform did not change.
    EXPECT_FALSE(object->Update(false));
    EXPECT_FALSE(object->GetState() & Object::kStateBoundsOutOfDate);
    object->Release();
}

} // namespace
