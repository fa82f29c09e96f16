/*
 * Checks how a scene keeps its objects, tags, activation zones and environment settings, and how
 * the scene factory shares and lists scenes. The fixture starts the kernel, collects the log lines
 * and builds objects through the kernel's object factory. A Scene declared in a test body is
 * destroyed when the body ends, before the fixture shuts the kernel down. Objects from NewObject
 * carry a reference the test must release, while those from AddAt belong to the scene alone. The
 * large zone and list tests keep a plain copy of the expected state, apply the same changes to
 * both sides and compare; some also have a time limit.
 */
#include "SceneTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Corvane::EngineCore;
using namespace SceneTestsSupport;

namespace {

using SceneObjects = SceneTest;

// By default AddObject numbers the object itself, so the requested ID 40 becomes 1. An ID with the
// top bit set, such as 0x80000009, is kept as it is. With false as second argument the object
// keeps its own ID, and the call fails if that ID is zero or taken.
TEST_F(SceneObjects, IDsComeFromTheSceneExceptForRuntimeObjects)
{
    Scene scene;
    Object* first = NewObject(0, 40);
    EXPECT_TRUE(scene.AddObject(first));
    EXPECT_EQ(first->GetID(), 1u) << "a scene object gets the next ID";
    Object* runtime = NewObject(0, 0x80000009u);
    EXPECT_TRUE(scene.AddObject(runtime));
    EXPECT_EQ(runtime->GetID(), 0x80000009u);
    EXPECT_EQ(scene.GetObject(0x80000009u), runtime);

    Object* clash = NewObject(0, 1);
    EXPECT_FALSE(scene.AddObject(clash, false)) << "ID 1 is taken";
    // A refused object must not be left pointing at the scene that refused it.
    EXPECT_EQ(clash->GetScene(), nullptr);
    Object* zero = NewObject(0, 0);
    EXPECT_FALSE(scene.AddObject(zero, false));
    EXPECT_TRUE(Logged("W Skipping object with invalid ID"));

    EXPECT_EQ(first->GetRefCount(), 2u) << "membership holds one reference";
    // Removal goes by the object and not by its ID: clash also has ID 1, yet the scene must leave
    // first in place.
    EXPECT_FALSE(scene.RemoveObject(clash, false));
    EXPECT_TRUE(Logged("W Trying to remove an object which is not in the scene (ID:1)"));
    EXPECT_TRUE(scene.RemoveObject(first, false));
    EXPECT_EQ(first->GetRefCount(), 1u);
    // Drops the test's own references. The runtime object is still a member here, so the scene's
    // reference outlasts this one.
    for (Object* object : {first, runtime, clash, zero})
        object->Release();
}

// Adding or removing a group carries its child along, so the object count goes from 0 to 2 and
// back to 0 with one call each way. Only the group counts as a saved object.
TEST_F(SceneObjects, GroupChildrenEnterAndLeaveWithTheirGroup)
{
    Scene scene;
    Object* group = NewObject(ObjectType::kGroup);
    Object* child = NewObject(ObjectType::kShape);
    auto* attributes = static_cast<ObjectGroupAttributes*>(group->GetAttributes(ObjectType::kGroup));
    ASSERT_TRUE(attributes->AddChild(child, false, -1));
    // The group holds the child from here on, so the pointer stays usable below without the test's
    // reference.
    child->Release();
    ASSERT_TRUE(scene.AddObject(group));
    EXPECT_EQ(scene.GetObjectCount(), 2u);
    EXPECT_EQ(child->GetScene(), &scene);
    EXPECT_EQ(scene.CountSavedObjects(ObjectType::kAll), 1u) << "children are saved by their group";
    EXPECT_TRUE(scene.RemoveObject(group, true));
    EXPECT_EQ(scene.GetObjectCount(), 0u);
    group->Release();
}

// The next ID is one above the highest in use: 1 for an empty scene, and 8 once IDs 3 and 7 are
// in. The gap from 4 to 6 is not filled.
TEST_F(SceneObjects, RecomputedNextIDFollowsTheHighestID)
{
    Scene scene;
    scene.RecomputeNextObjectID();
    EXPECT_EQ(scene.GetNextObjectID(), 1u);
    for (u32 id : {3u, 7u}) {
        Object* object = NewObject(0, id);
        // Passing false keeps the IDs 3 and 7; the default would number the objects 1 and 2.
        ASSERT_TRUE(scene.AddObject(object, false));
        object->Release();
    }
    scene.RecomputeNextObjectID();
    EXPECT_EQ(scene.GetNextObjectID(), 8u);
}

// A tag belongs to one object and an object has one tag. The tagged object gains a single
// reference, which stays the same when the tag is repeated or replaced and goes when the tag is
// removed.
TEST_F(SceneObjects, TagsNameOneObjectEachAndHoldOneReference)
{
    Scene scene;
    Object* hero = AddAt(scene, 0, {});
    Object* other = AddAt(scene, 0, {});
    // Counts are compared with this starting value, so the test does not depend on how many
    // references membership itself takes.
    const u32 before = hero->GetRefCount();
    EXPECT_TRUE(scene.SetObjectTag("Hero", hero->GetID()));
    EXPECT_EQ(hero->GetRefCount(), before + 1);
    EXPECT_TRUE(scene.SetObjectTag("Hero", hero->GetID())) << "its own tag again";
    EXPECT_FALSE(scene.SetObjectTag("Hero", other->GetID()));
    EXPECT_TRUE(Logged("W Tag 'Hero' already in use"));
    EXPECT_TRUE(scene.SetObjectTag("Player", hero->GetID()));
    EXPECT_EQ(scene.GetTaggedObject("Hero"), nullptr) << "the old tag is freed";
    EXPECT_EQ(scene.GetTaggedObject("Player"), hero);
    EXPECT_EQ(hero->GetRefCount(), before + 1) << "raised once only";
    // No object has ID 99, so there is nothing to tag and the call reports failure.
    EXPECT_FALSE(scene.SetObjectTag("Ghost", 99));
    scene.RemoveObjectTag("Player");
    EXPECT_EQ(hero->GetRefCount(), before);
}

// Zone names are unique and a new zone starts enabled. Switching an unknown name neither creates a
// zone nor makes it report as enabled.
TEST_F(SceneObjects, ActivationZonesByName)
{
    Scene scene;
    EXPECT_TRUE(scene.CreateActivationZone("A", {0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(scene.CreateActivationZone("A", {5, 5, 5}, {6, 6, 6}));
    scene.EnableActivationZone("Unknown", true);
    EXPECT_FALSE(scene.IsActivationZoneEnabled("Unknown"));
    EXPECT_TRUE(scene.IsActivationZoneEnabled("A"));

    Object* touching = AddAt(scene, 0, {1.5f, 0.5f, 0.5f}); // its unit box touches the zone's face
    // This box starts at x = 2.5, well past the zone's end at x = 1, while the one above starts at
    // exactly 1.0 and counts as inside because the bounds are inclusive.
    Object* away = AddAt(scene, 0, {3.0f, 0.5f, 0.5f});
    EXPECT_TRUE(scene.IsInActivationZone(*touching));
    EXPECT_FALSE(scene.IsInActivationZone(*away));
    scene.EnableActivationZone("A", false);
    EXPECT_FALSE(scene.IsInActivationZone(*touching));
}

// Zones by the many thousand: an object's test costs the zones near it, and it decides as
// testing every enabled zone would, whatever the corners (reversed, NaN) and after zones are
// switched, moved and removed.
TEST_F(SceneObjects, ManyActivationZonesDecideAsEveryZoneTestedWould)
{
    struct Zone {
        std::string name;
        // Held as given, without sorting the corners, because reversed and NaN corners are part of
        // what is compared.
        Vector3 min, max;
        bool enabled = true;
    };
    Scene scene;
    std::vector<Zone> zones;
    // A fixed seed gives the same zones and objects on each run, so a failure can be repeated.
    u32 seed = 12345;
    auto next = [&seed](f32 range) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed fit a float exactly, and dividing by 2^24 gives a value from
        // 0 up to but not including 1, which is then scaled to the range.
        return static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24) * range;
    };
    constexpr u32 count = 100000;
    for (u32 i = 0; i < count; ++i) {
        Vector3 min{next(2000.0f) - 1000.0f, next(2000.0f) - 1000.0f, next(2000.0f) - 1000.0f};
        Vector3 max = min + Vector3{next(3.0f), next(3.0f), next(3.0f)};
        if (i % 97 == 0)
            std::swap(min.y, max.y); // reversed on one axis
        // A comparison with NaN is false, so such a zone touches nothing, wherever the object is.
        if (i % 101 == 0)
            min.z = std::numeric_limits<f32>::quiet_NaN();
        zones.push_back({"z" + std::to_string(i), min, max});
        ASSERT_TRUE(scene.CreateActivationZone(zones.back().name.c_str(), min, max)) << i;
    }
    // A box that reaches over a reversed zone's span touches it, though its corners are crossed.
    zones.push_back({"crossed", {0, 4500.2f, 0}, {1, 4499.8f, 1}});
    // The object added for this zone at y = 4500 spans 4499.5 to 4500.5. The zone's min 4500.2 is
    // below the box's top and its max 4499.8 is above the box's bottom, so both tests pass
    // although min is greater than max.
    ASSERT_TRUE(scene.CreateActivationZone("crossed", zones.back().min, zones.back().max));
    std::vector<Object*> objects;
    for (u32 i = 0; i < 400; ++i)
        objects.push_back(AddAt(scene, 0, {next(2000.0f) - 1000.0f, next(2000.0f) - 1000.0f, next(2000.0f) - 1000.0f}));
    // These three indices are multiples of neither 97 nor 101, so the zones are neither reversed
    // nor NaN and an object at their centre must touch them.
    for (const Zone& zone : {zones[1], zones[2], zones[count - 1]}) // some that surely touch
        objects.push_back(AddAt(scene, 0, (zone.min + zone.max) * 0.5f));
    objects.push_back(AddAt(scene, 0, {0.5f, 4500.0f, 0.5f}));
    // The reference answer: a plain scan with inclusive bounds. The comparisons must keep this
    // form, since turning one round into a negated test would change the result for NaN corners.
    const auto expected = [&zones](const Object& object) {
        const Box& box = object.GetBoundingBox();
        for (const Zone& zone : zones)
            if (zone.enabled && zone.min.x <= box.max.x && zone.min.y <= box.max.y && zone.min.z <= box.max.z &&
                zone.max.x >= box.min.x && zone.max.y >= box.min.y && zone.max.z >= box.min.z)
                return true;
        return false;
    };
    const auto check = [&](const char* when) {
        u32 inside = 0;
        for (const Object* object : objects) {
            const bool in = expected(*object);
            inside += in ? 1 : 0;
            ASSERT_EQ(scene.IsInActivationZone(*object), in) << when << " at " << object->GetBoundingBox().min.x;
        }
        // Both answers must occur, or a scene that returned the same value for every object could
        // pass. At least three objects are inside in both calls: after the changes they are those
        // of zone 2, the moved zone 1 and the crossed zone.
        EXPECT_GE(inside, 3u) << when;
        EXPECT_LT(inside, objects.size()) << when;
    };
    check("made");
    // Every third zone goes off, including the last numbered one, 99999. Zones 1 and 2 and the
    // crossed zone, at index 100000, stay on.
    for (u32 i = 0; i < count; i += 3) {
        zones[i].enabled = false;
        scene.EnableActivationZone(zones[i].name.c_str(), false);
    }
    // The zone shrinks to a single point at the corner of the object's box, which still touches
    // because the bounds are inclusive.
    zones[1].min = zones[1].max = objects[0]->GetBoundingBox().min; // moved onto an object
    scene.SetActivationZoneMin(zones[1].name.c_str(), zones[1].min);
    scene.SetActivationZoneMax(zones[1].name.c_str(), zones[1].max);
    scene.DestroyActivationZone(zones[97 * 2].name.c_str());
    // Erasing shifts the later indices, so zones must not be addressed by their creation number
    // after this.
    zones.erase(zones.begin() + 97 * 2);
    check("switched, moved and removed");

    // Every object tested many times over, as frames do: the tree is built once, not walked whole.
    const auto start = std::chrono::steady_clock::now();
    // There are 404 objects, so 500 rounds make 202,000 queries. Scanning about 100,000 zones for
    // each would take some 20 billion box tests, far beyond the time limit.
    u32 inside = 0;
    for (u32 round = 0; round < 500; ++round)
        for (const Object* object : objects)
            inside += scene.IsInActivationZone(*object) ? 1 : 0;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_GT(inside, 0u);
    scene.DestroyAllActivationZones();
    EXPECT_FALSE(scene.IsInActivationZone(*objects[0]));
}

// A zone changed between two tests costs the tree's height, not a new tree over every zone:
// a game that moves, switches or replaces one of many zones each frame keeps its frames short.
// Each change is followed by a test of every object, checked against testing every zone.
TEST_F(SceneObjects, OneZoneChangedAmongManyCostsLittleAndDecidesAsEveryZoneWould)
{
    Scene scene;
    constexpr u32 count = 200000;
    std::vector<std::pair<Vector3, Vector3>> boxes; // by zone number
    std::vector<bool> enabled;                      // false for a destroyed zone too
    // Adding 1000000 gives all names the same length: zone 0 is z1000000 and zone 200000 is
    // z1200000.
    const auto name = [](u32 i) { return "z" + std::to_string(1000000 + i); };
    for (u32 i = 0; i < count; ++i) {
        // Unit cubes 4 apart, 500 in a row and 400 rows, which leaves gaps of 3 between
        // neighbours.
        const Vector3 min{f32(i % 500) * 4.0f, f32(i / 500) * 4.0f, 0.0f};
        boxes.push_back({min, min + Vector3{1, 1, 1}});
        enabled.push_back(true);
        ASSERT_TRUE(scene.CreateActivationZone(name(i).c_str(), boxes[i].first, boxes[i].second)) << i;
    }
    // The first and last objects lie off the grid, and the second sits in a gap, its box from 2 to
    // 3. The third is on zone 1002 (row 2, column 2) and the fourth on zone 75250 (row 150, column
    // 250).
    std::vector<Object*> objects;
    for (const Vector3 at : {Vector3{-30.5f, 0.5f, 0.5f}, Vector3{2.5f, 2.5f, 0.5f}, Vector3{8.5f, 8.5f, 0.5f},
                             Vector3{1000.5f, 600.5f, 0.5f}, Vector3{-100, -100, -100}})
        objects.push_back(AddAt(scene, 0, at));
    const auto expected = [&](const Object& object) {
        const Box& box = object.GetBoundingBox();
        for (u32 i = 0; i < boxes.size(); ++i) {
            const Vector3 &min = boxes[i].first, &max = boxes[i].second;
            if (enabled[i] && min.x <= box.max.x && min.y <= box.max.y && min.z <= box.max.z &&
                max.x >= box.min.x && max.y >= box.min.y && max.z >= box.min.z)
                return true;
        }
        return false;
    };
    const auto check = [&](u32 step) {
        for (const Object* object : objects)
            ASSERT_EQ(scene.IsInActivationZone(*object), expected(*object))
                << "step " << step << ", object at " << object->GetBoundingBox().min.x;
    };

    // One change a step, each kind in turn, and every object tested after it: 2,000 steps over
    // 200,000 zones rebuilt a tree 2,000 times, minutes under the sanitizers.
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::seconds(20);
    u32 step = 0;
    // The clock is read at every step, so a slow scene ends the loop early and fails the step
    // count below instead of running for minutes.
    for (; step < 2000 && std::chrono::steady_clock::now() - start < bound; ++step) {
        // 7919 shares no factor with 200,000, so the 2,000 steps pick 2,000 different zones,
        // spread over the grid. Only the original zones are picked, not those added in case 3.
        const u32 i = (step * 7919u) % count;
        // In case 0 this runs from -25 to 20 in fives. At step 25 it is 0 and the zone spans x
        // from -31 to -30, exactly the first object's box; at step 20 it is -5 and the zone
        // misses.
        const f32 place = f32(step % 50) - 25.0f;
        switch (step % 5) {
        case 0: // moved onto or off the objects, one corner at a time
            boxes[i].first = {place - 31, 0, 0};
            // The scene sees the new min with the old max until the second call, so the zone
            // passes through a half-moved state.
            scene.SetActivationZoneMin(name(i).c_str(), boxes[i].first);
            boxes[i].second = {place - 30, 1, 1};
            scene.SetActivationZoneMax(name(i).c_str(), boxes[i].second);
            break;
        case 1: // switched
            enabled[i] = !enabled[i];
            scene.EnableActivationZone(name(i).c_str(), enabled[i]);
            break;
        case 2: // reversed on an axis, or with a NaN corner
            if ((step / 5) % 2 == 0)
                std::swap(boxes[i].first.y, boxes[i].second.y);
            else
                boxes[i].first.z = std::numeric_limits<f32>::quiet_NaN();
            scene.SetActivationZoneMin(name(i).c_str(), boxes[i].first);
            scene.SetActivationZoneMax(name(i).c_str(), boxes[i].second);
            break;
        case 3: // a new zone over an object, every other step disabled at once
            // The step picks the objects in turn. Step 8 covers the second one with an enabled
            // zone, while step 3 covers the first with a zone that is switched off straight after
            // creation.
            boxes.push_back({objects[(step / 5) % objects.size()]->GetBoundingBox().min, Vector3{2000, 2000, 2}});
            enabled.push_back(step % 2 == 0);
            ASSERT_TRUE(scene.CreateActivationZone(name(u32(boxes.size() - 1)).c_str(), boxes.back().first,
                                                   boxes.back().second));
            scene.EnableActivationZone(name(u32(boxes.size() - 1)).c_str(), enabled.back());
            break;
        case 4: // the newest zone destroyed
            scene.DestroyActivationZone(name(u32(boxes.size() - 1)).c_str());
            // The entry stays in the list, marked off, so its number and name are not used again.
            // Case 4 follows case 3 directly, so the newest entry is the zone just made.
            enabled.back() = false;
            break;
        }
        // A full check scans every zone for the five objects, about a million box tests. Doing it
        // for the first 50 steps and then every hundredth keeps the time limit measuring the
        // scene; the other steps still query it after each change.
        if (step % 100 == 0 || step < 50)
            check(step);
        else
            for (const Object* object : objects)
                scene.IsInActivationZone(*object);
    }
    EXPECT_EQ(step, 2000u) << "2,000 changes of one zone did not end within " << bound.count() << " s";
    check(step);
    // Each of the 400 zones added by case 3 was destroyed by the step after it, so the count is
    // back where it began.
    EXPECT_EQ(scene.GetActivationZoneCount(), count);
}

// The scene keeps a list of objects for each attribute and for controllers. Adding or destroying
// attributes on an object that is already a member must update those lists without adding it
// again.
TEST_F(SceneObjects, FastAccessListsFollowAttributesAndControllers)
{
    Scene scene;
    Object* plain = AddAt(scene, 0, {});
    Object* light = AddAt(scene, ObjectType::kLight, {});
    const u32 lights = Scene::GetAttributeListIndex(ObjectType::kLight);
    ASSERT_EQ(scene.GetFastAccessCount(lights), 1u);
    EXPECT_EQ(scene.GetFastAccessObjectAt(lights, 0), light);
    EXPECT_TRUE(scene.HasObjectWithAttribute(0)) << "the plain object has no attribute";
    EXPECT_TRUE(scene.HasObjectWithAttribute(ObjectType::kLight));
    EXPECT_FALSE(scene.HasObjectWithAttribute(ObjectType::kCamera));

    plain->CreateAttributes(ObjectType::kSensor, true);
    plain->CreateAIController();
    EXPECT_EQ(scene.GetFastAccessCount(Scene::GetAttributeListIndex(ObjectType::kSensor)), 1u);
    EXPECT_EQ(scene.GetFastAccessCount(10), 1u) << "the AI controller list";
    // The plain object now has a sensor and the other a light, so no object without an attribute
    // is left.
    EXPECT_FALSE(scene.HasObjectWithAttribute(0));
    light->DestroyAttributes(ObjectType::kLight, true);
    EXPECT_EQ(scene.GetFastAccessCount(lights), 0u);
}

// Clear empties the scene but keeps its name, load name and factory flag, while the paused flag is
// dropped. The environment does not return to the values of a new scene: the background colour
// goes from 0x303030FF to 0x8C808CFF.
TEST_F(SceneObjects, ClearKeepsIdentityAndRestoresClearTimeSettings)
{
    Scene scene;
    scene.SetName("Forest");
    scene.SetLoadName("Night/Forest");
    scene.SetFlags(Scene::kFlagFactoryMade | Scene::kFlagPaused, true);
    EXPECT_EQ(scene.GetEnvironment().backgroundColor, 0x303030FFu);
    AddAt(scene, 0, {});
    // The object just added has ID 1, the first a new scene gives out, so the tag takes hold and
    // Clear has something to remove.
    scene.SetObjectTag("T", 1);
    scene.CreateActivationZone("Z", {}, {});
    scene.AddUser(5);

    scene.Clear();
    EXPECT_EQ(scene.GetName(), String("Forest"));
    EXPECT_EQ(scene.GetLoadName(), String("Night/Forest"));
    EXPECT_EQ(scene.GetFlags(), u32(Scene::kFlagFactoryMade));
    EXPECT_EQ(scene.GetObjectCount(), 0u);
    EXPECT_EQ(scene.GetTagCount(), 0u);
    EXPECT_EQ(scene.GetUserCount(), 0u);
    EXPECT_FALSE(scene.IsActivationZoneEnabled("Z"));
    EXPECT_EQ(scene.GetNextObjectID(), 1u);
    EXPECT_EQ(scene.GetEnvironment().backgroundColor, 0x8C808CFFu);
    EXPECT_EQ(scene.GetEnvironment().fogColor, 0x808080FFu);
}

// Environment -----------------------------------------------------------------------------------

struct ClampCase {
    void (Scene::*set)(f32);
    f32 given;
    f32 SceneEnvironment::*field;
    f32 stored;
};

TEST_F(SceneObjects, SettersClampTheirValues)
{
    // Sample counts go to the nearest multiple of 8, with halves going up and 32 as the limit:
    // 11.9 gives 8, 12 gives 16 and 100 gives 32. The last row lies within its range and must come
    // back unchanged.
    const ClampCase cases[] = {
        {&Scene::SetAmbientOcclusionSampleCount, 11.9f, &SceneEnvironment::ambientOcclusionSampleCount, 8.0f},
        {&Scene::SetAmbientOcclusionSampleCount, 12.0f, &SceneEnvironment::ambientOcclusionSampleCount, 16.0f},
        {&Scene::SetAmbientOcclusionSampleCount, 27.9f, &SceneEnvironment::ambientOcclusionSampleCount, 24.0f},
        {&Scene::SetAmbientOcclusionSampleCount, 100.0f, &SceneEnvironment::ambientOcclusionSampleCount, 32.0f},
        {&Scene::SetColorContrast, -5.0f, &SceneEnvironment::colorContrast, -1.0f},
        {&Scene::SetGammaCorrection, -1.0f, &SceneEnvironment::gammaCorrection, 0.0f},
        {&Scene::SetBloomIntensity, 4.0f, &SceneEnvironment::bloomIntensity, 3.0f},
        {&Scene::SetColorGradingFadeTime, 9.0f, &SceneEnvironment::colorGradingFadeTime, 8.0f},
        {&Scene::SetAmbientOcclusionIntensity, 9.0f, &SceneEnvironment::ambientOcclusionIntensity, 8.0f},
        {&Scene::SetAmbientOcclusionDistance, 0.5f, &SceneEnvironment::ambientOcclusionDistance, 0.5f},
    };
    for (const ClampCase& c : cases) {
        // A new scene for each row, so no value is left over from the row before.
        Scene scene;
        (scene.*c.set)(c.given);
        EXPECT_EQ(scene.GetEnvironment().*c.field, c.stored) << c.given;
    }
    Scene scene;
    scene.SetColorLevelsRed(5.0f);
    EXPECT_EQ(scene.GetEnvironment().colorLevels[1], 2.0f);
    // Slot 8 is no valid slot: the call must leave the colour of every existing slot at its
    // default.
    scene.SetBackgroundMapColor(8, 0x11223344);
    for (u32 slot = 0; slot < Scene::kBackgroundSlotCount; ++slot)
        EXPECT_EQ(scene.GetBackgroundSlot(slot).color, 0x808080FFu);
}

TEST_F(SceneObjects, ColorGradingTakesOnlyVolumeTextures)
{
    Scene scene;
    auto* volume = static_cast<GFXTexture*>(GFXTexture::Create());
    auto* flat = static_cast<GFXTexture*>(GFXTexture::Create());
    // A depth of 16 is what makes this a volume texture; the other one keeps the depth it was
    // created with and is refused.
    volume->SetDepth(16);
    flat->SetName("Flat");
    scene.SetColorGradingTexture(volume);
    // Set by hand to a value part way through a fade, so a restart to 0 would show.
    scene.GetEnvironment().colorGradingFadeElapsed = 0.5f;
    scene.SetColorGradingTexture(flat);
    EXPECT_TRUE(Logged("W Volume texture required for color grading LUT, ignoring this one: Flat"));
    EXPECT_EQ(scene.GetColorGradingTexture(), volume);
    EXPECT_EQ(scene.GetEnvironment().colorGradingFadeElapsed, 0.5f) << "the fade is kept";
    // Null is accepted, unlike a flat texture: the current texture becomes the previous one and
    // the fade starts again from 0.
    scene.SetColorGradingTexture(nullptr);
    EXPECT_EQ(scene.GetPreviousColorGradingTexture(), volume);
    EXPECT_EQ(scene.GetEnvironment().colorGradingFadeElapsed, 0.0f);
    volume->Release();
    flat->Release();
}

// Factory -------------------------------------------------------------------------------------

TEST_F(SceneObjects, FactorySharesScenesByNameAndProfile)
{
    // Asking twice for the same name and profile gives the same scene with one more reference, and
    // the caller releases each one. Releasing the last reference takes the scene out of the
    // factory's list.
    SceneFactory& factory = *kernel->GetSceneFactory();
    Scene* first = factory.GetScene("Level", "", "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetID(), Crc32::Compute(5, "Level", 0));
    EXPECT_NE(first->GetFlags() & Scene::kFlagFactoryMade, 0u);
    Scene* again = factory.GetScene("Level", "", "");
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->GetRefCount(), 2u);
    again->Release();

    // A name in the form of a temporary scene's is refused, whereas an empty name does make a
    // scene, with ID 0.
    EXPECT_EQ(factory.GetScene("<Temporary Scene> #3", "", ""), nullptr);
    Scene* unnamed = factory.GetScene("", "", "");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->GetID(), 0u);
    Scene* last = factory.GetScene("Last", "", "");
    ASSERT_EQ(factory.GetSceneCount(), 3u);

    // This scene was not made by the factory, so removing it must fail and leave the list alone.
    Scene stray;
    EXPECT_FALSE(factory.RemoveScene(&stray));
    unnamed->Release(); // leaves from the middle
    ASSERT_EQ(factory.GetSceneCount(), 2u);
    // The others close up in their old order; moving the last scene into the gap would break code
    // that walks the list by index.
    EXPECT_EQ(factory.GetSceneAt(0), first);
    EXPECT_EQ(factory.GetSceneAt(1), last);

    // Drops the earlier lines, so the matches below can only come from Dump.
    Lines().clear();
    factory.Dump();
    EXPECT_TRUE(Logged("M Scenes (2) :"));
    EXPECT_TRUE(Logged("M     -> 'Level' (1)"));
    EXPECT_TRUE(Logged("M Temporary Scenes (0) :"));
    first->Release();
    last->Release();
    EXPECT_EQ(factory.GetSceneCount(), 0u);
}

// Scenes by the ten thousand: each lookup and each new name looks at the scenes of its own name,
// not at every scene's.
TEST_F(SceneObjects, FactoryFindsAmongManyScenesByName)
{
    SceneFactory& factory = *kernel->GetSceneFactory();
    constexpr u32 count = 20000;
    std::vector<Scene*> made;
    char name[32];
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < count; ++i) {
        std::snprintf(name, sizeof(name), "Level%06u", i);
        made.push_back(factory.GetScene(name, "", ""));
        ASSERT_NE(made.back(), nullptr) << i;
    }
    // Ten rounds make 200,000 lookups. A search through all 20,000 names would need about 10,000
    // comparisons on average, some two billion in all.
    for (u32 round = 0; round < 10; ++round) {
        for (u32 i = 0; i < count; ++i) {
            std::snprintf(name, sizeof(name), "Level%06u", i);
            Scene* again = factory.GetScene(name, "", "");
            ASSERT_EQ(again, made[i]) << i;
            // Gives back the lookup's reference, so the single release of each scene further down
            // is the one that removes it.
            again->Release();
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    for (u32 i = 0; i < count; i += 2)
        made[i]->Release();
    ASSERT_EQ(factory.GetSceneCount(), count / 2);
    // With the even ones gone, the second scene made moves to index 0, and the pointers at even
    // places in made must no longer be used.
    EXPECT_EQ(factory.GetSceneAt(0), made[1]);
    Scene* remade = factory.GetScene("Level000000", "", "");
    EXPECT_NE(remade, nullptr);
    EXPECT_EQ(factory.GetSceneAt(count / 2), remade) << "a scene made again comes last";
    remade->Release();
    for (u32 i = 1; i < count; i += 2)
        made[i]->Release();
    EXPECT_EQ(factory.GetSceneCount(), 0u);
    // The scenes' lines by the ten thousand spent the whole log's window: the next test's are written.
    Log::ResetWholeLogWindowForTesting();
}

// A scene released leaves a hole at its place, closed later in one pass: whatever the order of
// releases and reads, the list holds the others in the order they were made.
TEST_F(SceneObjects, ScenesReleasedInAnyOrderLeaveTheOthersInTheOrderMade)
{
    SceneFactory& factory = *kernel->GetSceneFactory();
    constexpr u32 count = 1000;
    // The expected list: each release and each new scene is applied here as well, in the same
    // order, and the factory must match it index by index.
    std::vector<Scene*> listed;
    char name[32];
    for (u32 i = 0; i < count; ++i) {
        std::snprintf(name, sizeof(name), "Many%04u", i);
        listed.push_back(factory.GetScene(name, "", ""));
        ASSERT_NE(listed.back(), nullptr) << i;
    }
    for (u32 step = 0; step < 900; ++step) {
        // Jumps about the list, so scenes leave from the front, middle and end. The list does not
        // run empty: 1000 scenes less 900 releases plus 10 late ones leave 110.
        const u32 at = (step * 7919u) % u32(listed.size());
        Scene* gone = listed[at];
        listed.erase(listed.begin() + at);
        gone->Release();
        // New scenes come in while there may still be holes, and they must be listed after all the
        // others.
        if (step % 97 == 0) {
            std::snprintf(name, sizeof(name), "Late%04u", step);
            listed.push_back(factory.GetScene(name, "", ""));
        }
        // Reading only now and then lets up to 50 releases pile up between two reads, while step 0
        // reads straight after the first.
        if (step % 50 == 0 || listed.size() < 20) {
            ASSERT_EQ(factory.GetSceneCount(), listed.size()) << step;
            for (u32 i = 0; i < listed.size(); ++i)
                ASSERT_EQ(factory.GetSceneAt(i), listed[i]) << step << " at " << i;
        }
    }
    for (Scene* scene : listed)
        scene->Release();
    EXPECT_EQ(factory.GetSceneCount(), 0u);
    Log::ResetWholeLogWindowForTesting();
}

// An empty profile in a lookup stands for the kernel's profile, and the override wins over the
// current one. With Low current and High as override, the lookup asks for High, does not match the
// scene that reports Low, and makes a new one.
TEST_F(SceneObjects, FactoryLooksEmptyProfilesUpUnderTheKernelsProfile)
{
    SceneFactory& factory = *kernel->GetSceneFactory();
    kernel->SetCurrentDataProfileName("Low");
    Scene* low = factory.GetScene("Level", "", "");
    kernel->SetOverrideDataProfileName("High");
    Scene* high = factory.GetScene("Level", "", "");
    EXPECT_NE(low, high) << "the scene reports the current profile, the lookup asks for the override";
    kernel->SetOverrideDataProfileName("");
    // Naming Low outright finds the first scene again and adds a reference, which is why low is
    // released twice below, once through each pointer.
    Scene* lowAgain = factory.GetScene("Level", "Low", "");
    EXPECT_EQ(lowAgain, low);
    for (Scene* scene : {low, high, lowAgain})
        if (scene != nullptr)
            scene->Release();
    // The kernel is a single shared instance, so a profile name left set could carry over into
    // later tests.
    kernel->SetCurrentDataProfileName("");
}

} // namespace
