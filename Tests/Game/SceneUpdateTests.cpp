/*
 * Builds small scenes by hand, runs Scene::Update or the sensor pass on them, and checks object
 * activation, pausing, sensor contacts and ray casts. The fixtures build on one another:
 * SceneWithGame installs a Game so that messages have queues to land in, and SceneSensors adds an
 * AI model that objects can share. In the event tests, control goes through Step, which empties
 * the queues, updates the scene and reads the sensor event names back out of the raw bytes of the
 * immediate queue. Objects must be given their sensors and updated before a step, and the model
 * must be released before the game.
 */
#include "SceneTestsSupport.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Ray3.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>
#include <vector>

using namespace Corvane::EngineCore;
using namespace SceneTestsSupport;

namespace {

using SceneUpdate = SceneTest;

TEST_F(SceneUpdate, OneUpdatePerFrameNumber)
{
    Scene scene;
    scene.SetColorGradingFadeTime(8.0f);
    scene.Update(5, 0.5f);
    scene.Update(5, 0.5f);
    EXPECT_EQ(scene.GetEnvironment().colorGradingFadeElapsed, 0.5f);
    scene.Update(-1, 0.5f);
    scene.Update(-1, 0.5f);
    EXPECT_EQ(scene.GetEnvironment().colorGradingFadeElapsed, 1.5f) << "frame -1 always updates";
    EXPECT_EQ(scene.GetLastUpdateFrame(), 5);
}

TEST_F(SceneUpdate, WithoutCameraEveryObjectButTheForcedInactiveIsActive)
{
    Scene scene;
    Object* free = AddAt(scene, 0, {100, 0, 0});
    Object* forced = AddAt(scene, 0, {});
    // Switched off first, so that the update has to turn the object on for the check to pass.
    free->SetState(Object::kStateActive, false);
    forced->SetForceInactive(true, false);
    scene.Update(-1, 0.1f);
    EXPECT_TRUE(free->IsActive());
    EXPECT_FALSE(forced->IsActive());
}

// One row of the hysteresis table: the state before the update, the object's distance from the
// camera along x, and the state expected after it.
struct DistanceCase {
    bool activeBefore;
    f32 distance;
    bool activeAfter;
};

TEST_F(SceneUpdate, DistanceActivationHasHysteresis)
{
    // With distances 10 and 20, the band between them keeps whatever state the object had: at 15
    // an inactive object stays off and an active one stays on. Exactly 20 already switches off,
    // and 9 switches on.
    const DistanceCase cases[] = {{false, 15.0f, false}, {true, 15.0f, true}, {true, 20.0f, false},
                                  {false, 9.0f, true}};
    for (const DistanceCase& c : cases) {
        // A new scene for each row, so that neither the camera nor the state of an earlier row
        // carries over.
        Scene scene;
        Object* camera = AddAt(scene, ObjectType::kCamera, {0, 0, 0});
        scene.SetActiveCamera(camera);
        Object* object = AddAt(scene, 0, {c.distance, 0, 0});
        object->SetFlags(Object::kFlagDistanceActivation, true);
        object->SetActivationDistances(10.0f, 20.0f);
        object->SetState(Object::kStateActive, c.activeBefore);
        scene.Update(-1, 0.1f);
        EXPECT_EQ(object->IsActive(), c.activeAfter) << c.activeBefore << " at " << c.distance;
        EXPECT_TRUE(camera->IsActive()) << "the camera is never tested";
    }
}

// The same object is updated twice, before and after a zone exists. Its position, x = 10.5, is
// past the zone's edge at x = 10, so the second update passes because the zone is compared with
// the object's box and not with its position.
TEST_F(SceneUpdate, ZoneActivationNeedsAnEnabledZone)
{
    Scene scene;
    Object* camera = AddAt(scene, ObjectType::kCamera, {0, 0, 0});
    scene.SetActiveCamera(camera);
    Object* object = AddAt(scene, 0, {10.5f, 0, 0});
    object->SetFlags(Object::kFlagZoneActivation, true);
    scene.Update(-1, 0.1f);
    EXPECT_FALSE(object->IsActive());
    scene.CreateActivationZone("Door", {-1, -1, -1}, {10, 1, 1}); // touches the object's box
    scene.Update(-1, 0.1f);
    EXPECT_TRUE(object->IsActive());
}

// Adds a current game to the scene fixture, for tests that look at queued messages.
class SceneWithGame : public SceneTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the kernel that receives the game comes from it.
        SceneTest::SetUp();
        game = CORVANE_NEW(Game, MemoryCategory::None);
        ASSERT_NE(game, nullptr);
        kernel->SetCurrentGame(game);
        messages = game->GetMessageManager();
        ASSERT_NE(messages, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion, so the game may be null
        // here. The kernel lets go of the game before the release and so is not left pointing at a
        // freed object.
        if (game != nullptr) {
            kernel->SetCurrentGame(nullptr);
            game->Release();
        }
        SceneTest::TearDown();
    }

    Game* game = nullptr;
    // Borrowed from the game: valid until TearDown releases it.
    MessageManager* messages = nullptr;
};

// One message is queued for an object of the paused scene and a delayed one for an object of
// another scene that is not paused. Both queues must be empty during the pause, and both messages
// must be back after it.
TEST_F(SceneWithGame, PauseHoldsObjectMessagesUntilResume)
{
    Scene scene;
    Scene other;
    Object* mine = AddAt(scene, 0, {});
    Object* theirs = AddAt(other, 0, {});
    messages->PushString("onHit");
    messages->QueueMessage(mine, "Model", MessageManager::kObjectEvent);
    messages->PushString("onLater");
    messages->QueueDelayedMessage(theirs, "Model", MessageManager::kObjectEvent, 2.0f);
    // The lengths are in bytes and are taken before the pause, since the pause empties both
    // queues.
    const u32 immediate = messages->GetImmediateQueue().GetLength();
    const u32 delayed = messages->GetDelayedQueue().GetLength();
    ASSERT_GT(immediate, 0u);

    scene.SetPaused(true);
    EXPECT_TRUE(scene.IsPaused());
    scene.Update(-1, 0.1f);
    EXPECT_EQ(messages->GetImmediateQueue().GetLength(), 0u) << "messages of every scene are held";
    EXPECT_EQ(messages->GetDelayedQueue().GetLength(), 0u);
    scene.SetPaused(false);
    // The held immediate message comes back in the delayed queue, where it takes four bytes more
    // than it did in the immediate one; the delayed message comes back at its old length.
    EXPECT_EQ(messages->GetDelayedQueue().GetLength(), immediate + 4 + delayed)
        << "given back to the delayed queue, the immediate one due at once";
}

// Sensors -------------------------------------------------------------------------------------

// The sensor event names queued, in order.
std::vector<std::string> QueuedSensorEvents(MessageManager& messages)
{
    std::vector<std::string> events;
    // The delayed queue is not searched, so an event put there would be absent from the result.
    for (const CommandBuffer* queue : {&messages.GetImmediateQueue()}) {
        const std::string bytes(reinterpret_cast<const char*>(queue->GetData()), queue->GetLength());
        const std::string stem = "onSensorCollision";
        // The queue is searched as plain text for the stem the three names share, and the five
        // characters after it tell them apart: "Begin" fills all five, "End" needs the first
        // three, and anything else counts as the plain collision event. The substring may be
        // shorter than five at the end of the queue, which substr allows.
        for (std::size_t at = bytes.find(stem); at != std::string::npos; at = bytes.find(stem, at + 1)) {
            const std::string rest = bytes.substr(at + stem.size(), 5);
            events.push_back(rest.rfind("Begin", 0) == 0 ? "Begin" : rest.rfind("End", 0) == 0 ? "End" : "Collision");
        }
    }
    return events;
}

// Holds one AI model with an empty handler for each of the three sensor events. Objects made with
// AI all share this model, so the number of events depends on the objects and not on their models.
class SceneSensors : public SceneWithGame {
protected:
    void SetUp() override
    {
        SceneWithGame::SetUp();
        model = static_cast<AIModel*>(AIModel::Create());
        model->SetName("Watcher");
        for (const char* handler : {"onSensorCollisionBegin", "onSensorCollision", "onSensorCollisionEnd"})
            model->GetHandlers().AddEmpty(String(handler));
    }
    void TearDown() override
    {
        // The fixture's own reference goes back while the game still exists.
        model->Release();
        SceneWithGame::TearDown();
    }

    // Makes an object with a single sensor, ID 7: a sphere of radius 1 or a box reaching 1 from
    // the object's position on each axis. Two such spheres therefore overlap when their objects
    // are less than 2 apart.
    Object* SensorObject(Scene& scene, const Vector3& position, bool withAI, u8 shape = ObjectSensorAttributes::kShapeSphere)
    {
        Object* object = AddAt(scene, ObjectType::kSensor, position);
        auto* sensors = static_cast<ObjectSensorAttributes*>(object->GetAttributes(ObjectType::kSensor));
        u32 index;
        sensors->AddSensor(index);
        sensors->SetSensorIDAt(index, 7);
        sensors->SetSensorShapeTypeAt(index, shape);
        if (shape == ObjectSensorAttributes::kShapeSphere)
            sensors->SetSensorSphereAt(index, Sphere{{0, 0, 0}, 1.0f});
        else
            sensors->SetSensorBoxAt(index, Box{{-1, -1, -1}, {1, 1, 1}});
        if (withAI) {
            // The controller has to be created before it can be looked up and given the model.
            object->CreateAIController();
            static_cast<AIController*>(object->GetController(ObjectControllerType::kIndexAI))->AddAIModel(model);
        }
        // Comes last, once the sensor and the controller are in place. Tests that later move the
        // object or add sensors to it call it again.
        object->Update(true);
        return object;
    }

    // Runs one update and returns the events of that update alone: the reset drops what earlier
    // steps queued, and frame -1 keeps a repeated call from being skipped.
    std::vector<std::string> Step(Scene& scene)
    {
        messages->Reset();
        scene.Update(-1, 0.1f);
        return QueuedSensorEvents(*messages);
    }

    AIModel* model = nullptr;
};

using Events = std::vector<std::string>;

// Follows one contact through its life. The first step reports Begin and Collision, the next one
// Collision, the step after the visitor moves away End, and the last one nothing. There is one
// event of each kind because the watcher has AI and the visitor has none.
TEST_F(SceneSensors, BeginCollisionAndEndEvents)
{
    Scene scene;
    Object* watcher = SensorObject(scene, {0, 0, 0}, true);
    Object* visitor = SensorObject(scene, {1.5f, 0, 0}, false);
    EXPECT_EQ(Step(scene), (Events{"Begin", "Collision"}));
    const u64 key = Scene::MakeSensorPairKey(watcher->GetID(), 7, visitor->GetID(), 7);
    EXPECT_EQ(scene.GetSensorContactState(key), 1) << "aged after the events";
    EXPECT_EQ(Step(scene), (Events{"Collision"}));
    // The spheres, now 5 apart, no longer meet. The update must follow the move and precede the
    // step, so that the sensor pass works with the new place.
    visitor->GetTransform().SetTranslation({5, 0, 0}, kGlobalSpace);
    visitor->Update(true);
    EXPECT_EQ(Step(scene), (Events{"End"}));
    EXPECT_EQ(scene.GetSensorContactCount(), 0u);
    EXPECT_EQ(Step(scene), Events{});
}

// Each row changes one condition of a contact. Touching counts differently by shape: spheres 2
// apart with radii of 1 are no contact, while a sphere reaching x = 1 does touch a box that begins
// at x = 1.
TEST_F(SceneSensors, ContactsNeedAIMasksAndRealOverlap)
{
    constexpr u8 kSphere = ObjectSensorAttributes::kShapeSphere;
    constexpr u8 kBox = ObjectSensorAttributes::kShapeBox;
    struct Case {
        const char* label;
        u8 firstShape;
        u8 secondShape;
        Vector3 second;
        bool ai;
        u16 mask;
        bool touches;
    };
    const Case cases[] = {
        {"no AI on either", kSphere, kSphere, {1.5f, 0, 0}, false, 1, false},
        {"mask misses the category", kSphere, kSphere, {1.5f, 0, 0}, true, 2, false},
        {"tangent spheres", kSphere, kSphere, {2.0f, 0, 0}, true, 1, false},
        {"sphere touching a box", kSphere, kBox, {2.0f, 0, 0}, true, 1, true},
        {"overlapping boxes", kBox, kBox, {1.5f, 0.5f, 0}, true, 1, true},
        {"separate boxes", kBox, kBox, {2.5f, 0, 0}, true, 1, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        SensorObject(scene, {0, 0, 0}, c.ai, c.firstShape);
        Object* second = SensorObject(scene, c.second, false, c.secondShape);
        // Mask 1 lets the contact through and mask 2 does not. It is set on the second object
        // alone, so a miss from one side is enough to prevent the contact.
        static_cast<ObjectSensorAttributes*>(second->GetAttributes(ObjectType::kSensor))->GetSensorAt(0).maskBits = c.mask;
        Step(scene);
        EXPECT_EQ(scene.GetSensorContactCount(), c.touches ? 1u : 0u) << c.label;
    }
}

// An object that leaves the scene after the frame listed it among the sensor objects leaves a
// hole where it was, found by the place it keeps: the others do not move (a search and a move of
// the list for each made 844,000 sensor objects take a minute to go at exit). The sensor pass
// closes the holes, keeping the order of the rest, and their contacts go on.
TEST_F(SceneSensors, ObjectsThatLeaveMoveNoOtherInTheFramesSensorList)
{
    // The five visitors also overlap one another, but none of them has AI, so 5 contacts are
    // expected and not the 15 that six objects could form.
    Scene scene;
    SensorObject(scene, {0, 0, 0}, true);
    for (int i = 0; i < 5; ++i)
        SensorObject(scene, {1.5f, 0, 0}, false);
    Step(scene);
    EXPECT_EQ(scene.GetSensorContactCount(), 5u);
    // A reference, so it shows later changes to the scene's list, while kept is a copy that is
    // edited to match what is expected.
    const Array<Object*>& listed = scene.GetSensorObjectsOfFrame();
    ASSERT_EQ(listed.GetCount(), 6u);
    std::vector<Object*> kept(listed.begin(), listed.end());
    for (u32 leaving : {2u, 4u}) {
        // Reading index 4 after index 2 has left depends on the holes: had the list closed up,
        // index 4 would name another object.
        ASSERT_TRUE(scene.RemoveObject(listed[leaving], true));
        kept[leaving] = nullptr;
    }
    EXPECT_EQ(std::vector<Object*>(listed.begin(), listed.end()), kept) << "holes where the two were";
    messages->Reset();
    // The sensor pass is called by itself, so that closing the holes can be put down to it and not
    // to some other step of Update.
    scene.UpdateSensors();
    kept.erase(std::remove(kept.begin(), kept.end(), nullptr), kept.end());
    EXPECT_EQ(std::vector<Object*>(listed.begin(), listed.end()), kept) << "closed in order";
    EXPECT_EQ(scene.GetSensorContactCount(), 3u);
    Step(scene);
    EXPECT_EQ(scene.GetSensorContactCount(), 3u);
}

// Processor time of the calling thread, not elapsed time, so that a busy machine does not make the
// limits fail.
double ThreadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The warning callback captures nothing and needs a list it can reach without help. The list
// outlives a test, so it has to be cleared before use.
std::vector<std::string>& SensorWarnings()
{
    static std::vector<std::string> lines;
    return lines;
}

// Objects crowded with as many sensors as they may hold, all touching, with IDs that come in
// descending order (each contact would be placed before all the others in the sorted table).
// One object pair's sensor pairs fill a frame's tests, so the pairs take turns.
TEST_F(SceneSensors, CrowdedSensorsCostABoundedFrameAndTakeTurns)
{
    Scene scene;
    for (int i = 0; i < 3; ++i) {
        Object* object = SensorObject(scene, {0.1f * f32(i), 0, 0}, true);
        auto* sensors = static_cast<ObjectSensorAttributes*>(object->GetAttributes(ObjectType::kSensor));
        sensors->SetSensorIDAt(0, 255);
        u32 index = 0;
        // Runs until AddSensor refuses, which is how the object is filled. The IDs go down from
        // 255 as the index goes up.
        while (sensors->AddSensor(index))
            sensors->SetSensorIDAt(index, u8(255 - index));
        ASSERT_EQ(sensors->GetSensorCount(), ObjectSensorAttributes::kMaxSensors);
        object->Update(true);
    }
    SensorWarnings().clear();
    // The checks up to the reset of the callback are all EXPECTs, which do not leave the test, so
    // the reset is reached even when one fails.
    Log::SetWarningCallback([](u32, const char* text) { SensorWarnings().emplace_back(text); });
    auto count = [](const Events& events, const char* name) { return std::count(events.begin(), events.end(), name); };
    // A fault limit, far above what the bounded pass takes under the sanitizers.
    constexpr double kLimitSeconds = 10.0;
    double start = ThreadProcessorSeconds();
    const Events first = Step(scene);
    EXPECT_LT(ThreadProcessorSeconds() - start, kLimitSeconds);
    const u32 contacts = scene.GetSensorContactCount();
    // 256 sensors against 256 make 65,536 tests, which is 1 << 16. Both objects of the pair have
    // AI, so 131,072 Begin events are expected.
    EXPECT_EQ(contacts, 1u << 16) << "the frame tests one object pair's sensor pairs, all touching";
    EXPECT_EQ(count(first, "Begin"), 2 * std::ptrdiff_t(contacts)) << "each contact begins once, for both objects";
    // Each next frame tests the pair the last one did not reach: its contacts begin, the last
    // frame's end; after three frames every pair has had its turn and the first comes again.
    for (int frame = 0; frame < 3; ++frame) {
        start = ThreadProcessorSeconds();
        const Events next = Step(scene);
        EXPECT_LT(ThreadProcessorSeconds() - start, kLimitSeconds);
        EXPECT_EQ(count(next, "Begin"), 2 * std::ptrdiff_t(contacts)) << frame;
        EXPECT_EQ(count(next, "End"), 2 * std::ptrdiff_t(contacts)) << frame;
        EXPECT_EQ(scene.GetSensorContactCount(), contacts) << "the ended ones are gone once their events are sent";
    }
    Log::SetWarningCallback(nullptr);
    const auto cut = std::count_if(SensorWarnings().begin(), SensorWarnings().end(), [](const std::string& line) {
        return line.find("Sensor tests of scene objects stopped") != std::string::npos;
    });
    EXPECT_EQ(cut, 1) << "one line for a run of crowded frames";
}

// Many sensor objects: the pass examines a bounded number of object pairs a frame, about as many
// as overlap when they are spread, and when the bound cuts a frame the next ones go on from there,
// so that every touching pair is found within a few frames.
TEST_F(SceneSensors, ManySensorObjectsCostABoundedFrameAndEveryPairHasItsTurn)
{
    enum class Layout { Line, Ring };
    enum class AI { None, Last, All };
    // One crowd or ring, with the most object pairs a single frame may examine and the number of
    // contacts to be found over the three frames together.
    struct Case {
        const char* label;
        u32 objects;
        Layout layout;
        AI ai;
        u32 mostPairsPerFrame;
        u32 touchingPairs; // pairs with an AI object found over the frames
    };
    // The crowd of 1,000 has 499,500 object pairs, more than the 262,144 allowed in a frame but
    // less than three frames' worth. The ring has almost two million pairs, of which a frame may
    // examine 20,000.
    const Case cases[] = {
        // All overlapping, 0.001 apart along x; nothing to test without an AI model.
        {"a crowd without AI", 3000, Layout::Line, AI::None, 0, 0},
        // All overlapping, the AI object sorted last: its pairs end each run of the sweep.
        {"a crowd with one AI object", 1000, Layout::Line, AI::Last, 1u << 18, 999},
        // A ring of radius 1,000 around the origin, 3 apart: all at one distance from it, none
        // touching.
        {"a ring of AI objects", 2000, Layout::Ring, AI::All, 10 * 2000, 0},
    };
    constexpr int kFrames = 3;
    for (const Case& c : cases) {
        Scene scene;
        std::vector<Object*> objects;
        for (u32 i = 0; i < c.objects; ++i) {
            const f32 angle = 6.2831853f * f32(i) / f32(c.objects);
            const Vector3 at = c.layout == Layout::Line ? Vector3{0.001f * f32(i), 0, 0}
                                                        : Vector3{1000.0f * std::cos(angle), 0, 1000.0f * std::sin(angle)};
            const bool ai = c.ai == AI::All || (c.ai == AI::Last && i + 1 == c.objects);
            objects.push_back(SensorObject(scene, at, ai));
        }
        // Gathered over the frames, because a pair that is not tested in a frame loses its
        // contact: no single frame needs to hold all 999.
        std::set<u64> found;
        u32 mostPairs = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            Step(scene);
            mostPairs = std::max(mostPairs, scene.GetSensorObjectPairsOfFrame());
            // Contacts are looked up just for the crowd with one AI object, pairing that last
            // object with each of the others.
            for (u32 i = 0; c.ai == AI::Last && i + 1 < c.objects; ++i) {
                const u64 key = Scene::MakeSensorPairKey(objects.back()->GetID(), 7, objects[i]->GetID(), 7);
                if (scene.GetSensorContactState(key) != 0)
                    found.insert(key);
            }
        }
        EXPECT_LE(mostPairs, c.mostPairsPerFrame) << c.label;
        EXPECT_EQ(found.size(), c.touchingPairs) << c.label;
    }
}

// The ray runs along z and meets the near sphere, centred at 5 with radius 1, at z = 4, so the
// squared distance is 16. With IDs 3 to 5 asked for, the near sensor, ID 2, is passed over and the
// far one, ID 4, is found.
TEST_F(SceneSensors, RayCastsFindTheNearestSensorInTheIDRange)
{
    Scene scene;
    Object* near = SensorObject(scene, {0, 0, 5}, false);
    Object* far = SensorObject(scene, {0, 0, 10}, false);
    static_cast<ObjectSensorAttributes*>(near->GetAttributes(ObjectType::kSensor))->SetSensorIDAt(0, 2);
    static_cast<ObjectSensorAttributes*>(far->GetAttributes(ObjectType::kSensor))->SetSensorIDAt(0, 4);
    const Ray3 ray{{0, 0, 0}, {0, 0, 20}};
    Object* hit = nullptr;
    f32 squared = 0.0f;
    u8 id = 0;
    ASSERT_TRUE(scene.GetFirstHitSensor(ray, hit, squared, id));
    EXPECT_EQ(hit, near);
    EXPECT_EQ(squared, 16.0f);
    ASSERT_TRUE(scene.GetFirstHitSensorWithIDInRange(ray, 3, 5, hit, squared, id));
    EXPECT_EQ(hit, far);
    EXPECT_EQ(id, 4);
    // With ID 6 the far sensor is out of the range too. A miss overwrites the earlier results: the
    // object becomes null and the distance the largest finite float.
    static_cast<ObjectSensorAttributes*>(far->GetAttributes(ObjectType::kSensor))->SetSensorIDAt(0, 6);
    EXPECT_FALSE(scene.GetFirstHitSensorWithIDInRange(ray, 3, 5, hit, squared, id));
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(squared, 3.4028235e38f);
    EXPECT_FALSE(scene.GetFirstHitSensorWithID(Ray3{{5, 5, 5}, {6, 6, 6}}, 2, hit, squared));
}

} // namespace
