// The world packages' rules at their edges, read through scripts and checked on the engine's
// own objects: collider attribute life, light colour bytes and clip bits, the sensor attribute
// made and dropped with the sensors, sensor shapes in local, parent and global space, and
// navigation over the fixture's graph.
#include "WorldAPITestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"

using namespace WorldAPITestsSupport;

namespace {

using WorldPackages = WorldAPIGameTest;

// Script and native calls take turns on one object, so that what one side writes is read by the
// other or straight from the engine's attribute.
TEST_F(WorldPackages, ColliderAttributeComesAndGoes)
{
    Object* plain = Get("plain");
    // Without the attribute the setters do nothing and the getters answer false.
    RunHere("collider.setAlwaysDisabled(o('plain'), true) native.call('collider.setDisabledWhenObjectInactive', o('plain'), true)");
    EXPECT_EQ(Call("collider.isAlwaysDisabled(o('plain')), collider.isDisabledWhenObjectInactive(o('plain'))"), "false,false");
    // The setters must not make the attribute as a side effect; only collider.create does that
    // here.
    EXPECT_FALSE(plain->HasKinds(ObjectType::kCollider));

    // Lua evaluates the two calls from left to right: the first makes the attribute, the second
    // finds it there and gives false.
    EXPECT_EQ(Call("collider.create(o('plain')), collider.create(o('plain'))"), "true,false");
    ASSERT_TRUE(plain->HasKinds(ObjectType::kCollider));
    // Can be fetched only now that the attribute exists, and must not be used after
    // collider.destroy further down.
    auto* collider = static_cast<ObjectColliderAttributes*>(plain->GetAttributes(ObjectType::kCollider));
    RunHere("collider.setAlwaysDisabled(o('plain'), true)");
    EXPECT_EQ(Call("native.call('collider.isAlwaysDisabled', o('plain')), collider.isDisabledWhenObjectInactive(o('plain'))"),
              "true,false");
    // Compares the whole option value with one flag, which also shows that the other flag is
    // clear.
    EXPECT_EQ(collider->GetOptions(), ObjectColliderAttributes::kOptionAlwaysDisabled);
    // One call sets the second flag and the other clears the first, with nil taken as false. Each
    // has to leave the other's flag alone for the next comparison to hold.
    RunHere("native.call('collider.setDisabledWhenObjectInactive', o('plain'), true) collider.setAlwaysDisabled(o('plain'), nil)");
    EXPECT_EQ(collider->GetOptions(), ObjectColliderAttributes::kOptionDisabledWhenInactive);

    RunHere("native.call('collider.destroy', o('plain'))");
    EXPECT_FALSE(plain->HasKinds(ObjectType::kCollider));
    // Create gives true again, so the native destroy really removed the attribute and did not just
    // clear its options.
    EXPECT_EQ(Call("native.call('collider.create', o('plain'))"), "true");
    // A scene handle names no object, nor does a destroyed user.
    EXPECT_EQ(Call("collider.create(s()), native.call('collider.create', s())"), "false,false");
}

// Checks the stored colour word as well as the values read back, for both ways of calling.
TEST_F(WorldPackages, LightColourBytesAndBack)
{
    struct ColourCase {
        const char* channels;
        // Red is the top byte, then green, then blue, and the lowest byte is FF in each case.
        u32 stored;
        const char* read;
    };
    // Each channel is held to 0..1, multiplied by 255 and cut to a byte: 0.5 gives 127.5, stored
    // as 7F and read back as 127 / 255 = 0.498039. 0/0 is not a number and is stored as 0, while
    // 1e30 and -1e30 go to the two ends of the range.
    const ColourCase cases[] = {
        {"1.5, -0.2, 0.5", 0xFF007FFFu, "1,0,0.498039"},
        {"1, 0.5, 0", 0xFF7F00FFu, "1,0.498039,0"},
        {"0/0, 1e30, -1e30", 0x00FF00FFu, "0,1,0"},
    };
    ObjectLightAttributes* light = Light(Get("point"));
    for (const ColourCase& c : cases)
        for (const char* side : {"light.setColor(", "native.call('light.setColor', "}) {
            // Cleared before each side, so that the native call cannot pass on the value the
            // script call stored. It also shows that the setter writes the lowest byte itself.
            light->color = 0;
            EXPECT_EQ(Call(std::string(side) + "o('point'), " + c.channels + ")"), "") << c.channels;
            EXPECT_EQ(light->color, c.stored) << side << c.channels;
            EXPECT_EQ(Call("light.getColor(o('point'))"), c.read) << c.channels;
            EXPECT_EQ(Call("native.call('light.getColor', o('point'))"), c.read) << c.channels;
        }
    // Nothing for an object without light, and the getters' empty results.
    RunHere("light.setColor(o('plain'), 1, 1, 1)");
    // Setting a colour must not give the object a light attribute.
    EXPECT_FALSE(Get("plain")->HasKinds(ObjectType::kLight));
    EXPECT_EQ(Call("light.getType(o('plain')), light.getColor(o('plain'))"), "nil,0,0,0");
    // The fixture sets the type of the point light alone, so 2 is the type a new light attribute
    // starts with.
    EXPECT_EQ(Call("light.getType(o('point')), light.getType(o('directional'))"), "1,2");
}

// The bit number wraps at 32, but the mask stores 16 bits. Bits 0 to 15 therefore work, and 16 to
// 31 are accepted without effect.
TEST_F(WorldPackages, ClipMaskBitsWrapAt32AndStopAt16)
{
    struct BitCase {
        const char* bit;
        u16 maskAfterSet; // from 0
        const char* readBack;
    };
    // 33 wraps to bit 1 (0x2) and 47 to bit 15 (0x8000). 20 is below 32, so it does not wrap, and
    // it has no place in the mask. -1 and 0/0 both end up at bit 0.
    const BitCase cases[] = {
        {"3", 0x8, "true"},
        {"20", 0x0, "false"},
        {"33", 0x2, "true"},
        {"-1", 0x1, "true"},
        {"47", 0x8000, "true"},
        {"0/0", 0x1, "true"},
    };
    ObjectLightAttributes* light = Light(Get("directional"));
    for (const BitCase& c : cases)
        for (const char* side : {"light.setClipMaskBit(", "native.call('light.setClipMaskBit', "}) {
            // Starts from an empty mask, so the value after the call shows the one bit that was
            // set and nothing left by the other side.
            light->clipMask = 0;
            RunHere(std::string(side) + "o('directional'), " + c.bit + ", true)");
            EXPECT_EQ(light->clipMask, c.maskAfterSet) << side << c.bit;
            EXPECT_EQ(Call(std::string("light.getClipMaskBit(o('directional'), ") + c.bit + ")"), c.readBack) << c.bit;
            RunHere(std::string(side) + "o('directional'), " + c.bit + ", false)");
            // Clearing through the same odd number has to reach the same bit that setting reached.
            // For bit 20 the mask was 0 already and stays so.
            EXPECT_EQ(light->clipMask, 0) << side << c.bit;
        }
    // Bits 16 to 31 leave the other bits alone when cleared.
    light->clipMask = 0xFFFF;
    RunHere("light.setClipMaskBit(o('directional'), 16, false)");
    EXPECT_EQ(light->clipMask, 0xFFFF);
}

// The second corner lies below the first here, and the setter neither sorts nor clamps the four
// values.
TEST_F(WorldPackages, ShadowRectangleIsStoredAsGiven)
{
    ObjectLightAttributes* light = Light(Get("point"));
    RunHere("light.setDynamicShadowsViewSpaceClipRectangle(o('point'), 1, 2, -3, -4)");
    EXPECT_EQ(std::vector<f32>(light->dynamicShadowsClipRect, light->dynamicShadowsClipRect + 4),
              (std::vector<f32>{1, 2, -3, -4}));
    EXPECT_EQ(Call("native.call('light.getDynamicShadowsViewSpaceClipRectangle', o('point'))"), "1,2,-3,-4");
    // This light's rectangle was not set, so it reads as the full -1..1 range, which is also the
    // answer for a handle that is not a light.
    EXPECT_EQ(Call("light.getDynamicShadowsViewSpaceClipRectangle(o('directional'))"), "-1,-1,1,1");
    EXPECT_EQ(Call("light.getDynamicShadowsViewSpaceClipRectangle(s())"), "-1,-1,1,1");
}

// The attribute exists just as long as the object has a sensor: removing the last one drops it,
// and the next add makes it anew.
TEST_F(WorldPackages, SensorAttributeGoesWithTheLastSensorAndComesBack)
{
    Object* sensors = Get("sensors");
    for (const char* remove : {"sensor.removeAt(o('sensors'), 0)", "native.call('sensor.removeAt', o('sensors'), 0)"}) {
        // Each round needs two sensors again, since the round before ended without an attribute.
        // The shapes 1 and 2 differ so that the one that remains can be told apart.
        RunHere("sensor.removeAll(o('sensors')) sensor.add(o('sensors'), 1) sensor.add(o('sensors'), 2)");
        ASSERT_TRUE(sensors->HasKinds(ObjectType::kSensor));
        // An index past the end removes nothing, and the attribute stays while sensors remain.
        RunHere(std::string("sensor.removeAt(o('sensors'), 2) ") + remove);
        // Sensor 0, of shape 1, was removed, and the sensor of shape 2 moved down from index 1 to
        // 0.
        EXPECT_EQ(Call("sensor.getCount(o('sensors')), sensor.getShapeTypeAt(o('sensors'), 0)"), "1,2");
        EXPECT_TRUE(sensors->HasKinds(ObjectType::kSensor));
        // The same call at index 0 now takes the last sensor, and the attribute goes with it.
        RunHere(remove);
        EXPECT_FALSE(sensors->HasKinds(ObjectType::kSensor)) << remove;
        // Without the attribute the count is 0 and the centre is three nils, the same answers as
        // for an object that had no sensors to begin with.
        EXPECT_EQ(Call("sensor.getCount(o('sensors')), sensor.getSphereCenterAt(o('sensors'), 0, 2)"), "0,nil,nil,nil");
    }
    // Any shape number is accepted and kept as a byte, so -1 reads back as 255 below. A new sensor
    // starts active and with ID 0.
    EXPECT_EQ(Call("native.call('sensor.add', o('sensors'), 7), sensor.add(o('sensors'), -1)"), "true,true");
    ASSERT_TRUE(sensors->HasKinds(ObjectType::kSensor));
    EXPECT_EQ(Call("sensor.getShapeTypeAt(o('sensors'), 0), sensor.getShapeTypeAt(o('sensors'), 1), "
                   "sensor.isActiveAt(o('sensors'), 0), sensor.getIDAt(o('sensors'), 0)"),
              "7,255,true,0");
    RunHere("native.call('sensor.removeAll', o('sensors'))");
    EXPECT_FALSE(sensors->HasKinds(ObjectType::kSensor));
    // Neither a scene handle nor nil names an object that could take a sensor.
    EXPECT_EQ(Call("sensor.add(s(), 1), sensor.add(nil, 1)"), "false,false");
    // An object holds at most 256 sensors: past them a script's add gives false.
    RunHere("for i = 1, 300 do sensor.add(o('sensors'), 1) end");
    // The loop tried 300 times: 256 adds succeeded, and the remaining 44 changed nothing.
    EXPECT_EQ(Call("sensor.getCount(o('sensors')), sensor.add(o('sensors'), 1)"), "256,false");
}

// A sensor attribute that sensor.add makes takes what it holds from the game budget with its
// first sensor, and gives it back when it goes; one byte short, the add gives false and leaves
// no attribute.
TEST_F(WorldPackages, AMadeSensorAttributeHoldsTheGameBudget)
{
    Object* sensors = Get("sensors");
    // The fixture gave this object three sensors. They have to go first, so that the add below
    // must make the attribute as well as the sensor.
    RunHere("sensor.removeAll(o('sensors'))");
    ASSERT_FALSE(sensors->HasKinds(ObjectType::kSensor));
    // The cost of the first add: the attribute itself and room for one sensor.
    const u64 wanted = ObjectSensorAttributes::GetAttributeBytes() + sizeof(ObjectSensorAttributes::Sensor);
    // Read after the old attribute was removed, so that its share is not part of the starting
    // amount.
    const u64 before = GameBudget::GetUsed();
    GameBudget::SetLimit(before + wanted - 1);
    EXPECT_EQ(Call("sensor.add(o('sensors'), 1)"), "false");
    EXPECT_FALSE(sensors->HasKinds(ObjectType::kSensor));
    // The refused add has to hand back whatever it had already taken, or a script that keeps
    // trying would use up the budget.
    EXPECT_EQ(GameBudget::GetUsed(), before);
    // A script call holds a little of the budget while it runs: the rest is the attribute's.
    GameBudget::SetLimit(0);
    EXPECT_EQ(Call("sensor.add(o('sensors'), 1)"), "true");
    // With limit 0 the add succeeds although more than 0 bytes are in use, so 0 stands for no
    // limit. What remains taken after the call is exactly the attribute and its one sensor.
    EXPECT_EQ(GameBudget::GetUsed(), before + wanted);
    RunHere("sensor.removeAll(o('sensors'))");
    EXPECT_FALSE(sensors->HasKinds(ObjectType::kSensor));
    EXPECT_EQ(GameBudget::GetUsed(), before);
    // The budget is reached through static calls and outlives this test, so it is reset for the
    // tests that follow.
    GameBudget::Reset();
}

// Calls setters and getters with indexes past the three sensors, then checks that the list still
// has its length and its IDs.
TEST_F(WorldPackages, SensorIndexesPastTheEndChangeAndReadNothing)
{
    auto* list = static_cast<ObjectSensorAttributes*>(Get("sensors")->GetAttributes(ObjectType::kSensor));
    // A copy of the IDs before the calls, because setIDAt with 9 would show in them if a bad index
    // reached a sensor.
    const std::vector<u8> ids = {list->GetSensorAt(0).id, list->GetSensorAt(1).id, list->GetSensorAt(2).id};
    for (const char* prefix : {"sensor.", "native.call('sensor."}) {
        const std::string p = prefix;
        // Both prefixes end in a dot, so it is the search for the word native that tells them
        // apart.
        const bool native = p.back() == '.' && p.find("native") != std::string::npos;
        // Writes one call in either form: sensor.getIDAt(o('sensors'), 3) for the script and
        // native.call('sensor.getIDAt', o('sensors'), 3) for the native side.
        auto call = [&](const std::string& name, const std::string& arguments) {
            return native ? p + name + "', " + arguments + ")" : p + name + "(" + arguments + ")";
        };
        // 3 is the first index past the end. 4294967296 is 2 to the 32nd, which would turn into
        // index 0 and hit a real sensor if it were cut to 32 bits, and 1e30 fits no integer type.
        for (const char* index : {"3", "4294967296", "1e30"}) {
            const std::string at = std::string("o('sensors'), ") + index;
            RunHere(call("setIDAt", at + ", 9") + " " + call("setActiveAt", at + ", false") + " " +
                    call("setSphereRadiusAt", at + ", 5") + " " + call("setBoxSizeAt", at + ", 1, 1, 1") + " " +
                    call("setCategoryBitAt", at + ", 2, true") + " " + call("setSphereCenterAt", at + ", 1, 1, 1, 0"));
            // Values such as the ID, shape and radius come back as nil, while questions answered
            // by yes or no come back as false.
            EXPECT_EQ(Call(call("getIDAt", at) + ", " + call("getShapeTypeAt", at) + ", " + call("getSphereRadiusAt", at) +
                           ", " + call("isActiveAt", at) + ", " + call("getMaskBitAt", at + ", 0")),
                      "nil,nil,nil,false,false")
                << prefix << index;
            EXPECT_EQ(Call(call("getBoxSizeAt", at)), "nil,nil,nil") << prefix << index;
            EXPECT_EQ(Call(call("getBoxCenterAt", at + ", 0")), "nil,nil,nil") << prefix << index;
        }
    }
    EXPECT_EQ(list->GetSensorCount(), 3u);
    EXPECT_EQ((std::vector<u8>{list->GetSensorAt(0).id, list->GetSensorAt(1).id, list->GetSensorAt(2).id}), ids);
    RunHere("sensor.setIDAt(o('sensors'), 0, 300)");
    // The one valid index shows that the setter does work: 300 is cut to a byte, 300 - 256 = 44.
    EXPECT_EQ(Call("sensor.getCount(s()), sensor.getIDAt(s(), 0), sensor.getIDAt(o('sensors'), 0)"), "0,nil,44");
}

// The last argument of the centre calls picks the space: 0 is global, 1 the parent's and 2 the
// object's own. Shapes are stored in local space, so the engine's list is compared with local
// values whichever space was given.
TEST_F(WorldPackages, SensorShapesInTheThreeSpaces)
{
    Object* sensors = Get("sensors");
    auto* list = static_cast<ObjectSensorAttributes*>(sensors->GetAttributes(ObjectType::kSensor));
    // Moves the object away from the origin, as local and global coordinates would otherwise be
    // equal and a mix-up would not show.
    sensors->GetTransform().SetTranslation(Vector3(10, 0, 0), kGlobalSpace);
    for (const char* side : {"", "native"}) {
        const bool native = std::string(side) == "native";
        auto call = [&](const std::string& name, const std::string& arguments) {
            return native ? "native.call('sensor." + name + "', " + arguments + ")" : "sensor." + name + "(" + arguments + ")";
        };
        RunHere(call("setSphereCenterAt", "o('sensors'), 0, 1, 2, 3, 2"));
        // For a sphere the first vector is the centre. For a box, further down, the first and
        // second vectors are opposite corners.
        EXPECT_EQ(list->GetSensorAt(0).first, Vector3(1, 2, 3)) << side;
        RunHere(call("setSphereCenterAt", "o('sensors'), 0, 1, 2, 3, 0"));
        // The global x of 1 is 1 - 10 = -9 for an object at x 10.
        EXPECT_EQ(list->GetSensorAt(0).first, Vector3(-9, 2, 3)) << side;
        EXPECT_EQ(list->GetSensorAt(0).radius, 1.0f);
        RunHere(call("setSphereCenterAt", "o('sensors'), 0, 10, 0, 0, 0"));
        EXPECT_EQ(list->GetSensorAt(0).first, Vector3(0, 0, 0)) << side;
        EXPECT_EQ(Call(call("getSphereCenterAt", "o('sensors'), 0, 0")), "10,0,0");
        // The fixture gives this object no parent, so parent space reads the same as global space.
        EXPECT_EQ(Call(call("getSphereCenterAt", "o('sensors'), 0, 1")), "10,0,0");

        // The box (-1, -1, -1)..(1, 1, 1) moved to the local point (5, 0, 0), then resized.
        list->SetSensorBoxAt(1, Box{Vector3(-1, -1, -1), Vector3(1, 1, 1)});
        RunHere(call("setBoxCenterAt", "o('sensors'), 1, 5, 0, 0, 2"));
        // The size of 2 is kept, so the corners lie 1 to each side of the new centre: x runs from
        // 5 - 1 = 4 to 5 + 1 = 6.
        EXPECT_EQ(list->GetSensorAt(1).first, Vector3(4, -1, -1)) << side;
        EXPECT_EQ(list->GetSensorAt(1).second, Vector3(6, 1, 1)) << side;
        RunHere(call("setBoxSizeAt", "o('sensors'), 1, 2, 4, 6"));
        // Resizing works around the centre (5, 0, 0): half of (2, 4, 6) is (1, 2, 3), which gives
        // the corners (4, -2, -3) and (6, 2, 3).
        EXPECT_EQ(list->GetSensorAt(1).first, Vector3(4, -2, -3)) << side;
        EXPECT_EQ(list->GetSensorAt(1).second, Vector3(6, 2, 3)) << side;
        // The local centre 5 plus the object's 10.
        EXPECT_EQ(Call(call("getBoxCenterAt", "o('sensors'), 1, 0")), "15,0,0");
        EXPECT_EQ(Call(call("getBoxSizeAt", "o('sensors'), 1")), "2,4,6");
        // A negative size swaps the corners; the size reads back positive.
        RunHere(call("setBoxSizeAt", "o('sensors'), 1, -2, 4, 6"));
        // Half of -2 is -1, so the first corner lies at 5 + 1 = 6 and the second at 4. The centre
        // does not move.
        EXPECT_EQ(list->GetSensorAt(1).first.x, 6.0f);
        EXPECT_EQ(Call(call("getBoxSizeAt", "o('sensors'), 1")), "2,4,6");
        // The global centre (14, 0, 0) is the local (4, 0, 0) of an object at (10, 0, 0).
        RunHere(call("setBoxCenterAt", "o('sensors'), 1, 14, 0, 0, 0"));
        EXPECT_EQ(Call(call("getBoxCenterAt", "o('sensors'), 1, 2")), "4,0,0") << side;
    }
    // Scaled objects keep local shapes; the global reading applies the scale.
    sensors->GetTransform().SetScale(Vector3(2, 2, 2));
    // The local centre is x 4 after the loop, and with scale 2 it reads 4 * 2 + 10 = 18. The
    // radius has no space argument and stays at its local 1.
    EXPECT_EQ(Call("sensor.getSphereRadiusAt(o('sensors'), 0), sensor.getBoxCenterAt(o('sensors'), 1, 0)"), "1,18,0,0");
}

TEST_F(WorldPackages, CategoryAndMaskBits)
{
    auto* list = static_cast<ObjectSensorAttributes*>(Get("sensors")->GetAttributes(ObjectType::kSensor));
    RunHere("sensor.setCategoryBitAt(o('sensors'), 2, 35, true) native.call('sensor.setMaskBitAt', o('sensors'), 2, 15, true) "
            "sensor.setMaskBitAt(o('sensors'), 2, 0, false) sensor.setCategoryBitAt(o('sensors'), 2, 18, true)");
    // Bit 35 wraps to 3 (0x8) and bit 18 is dropped. The 0x1 that remains was not set here, so a
    // new sensor starts with category bit 0.
    EXPECT_EQ(list->GetSensorAt(2).categoryBits, 0x9);
    // A new sensor's mask has bit 0 alone: with that cleared and bit 15 set, 0x8000 is left.
    EXPECT_EQ(list->GetSensorAt(2).maskBits, 0x8000);
    // Reading wraps as setting does: mask bit 47 is bit 15. Category bit 18 was set above but had
    // no place to be stored, so it reads false.
    EXPECT_EQ(Call("sensor.getCategoryBitAt(o('sensors'), 2, 3), native.call('sensor.getMaskBitAt', o('sensors'), 2, 47), "
                   "sensor.getCategoryBitAt(o('sensors'), 2, 18)"),
              "true,true,false");
}

// Drives the walker's controllers by hand from one corner of the grid to the opposite one, and
// checks the path, the movement and which nodes are held.
TEST_F(WorldPackages, NavigationWalksAPathOverFrames)
{
    const u32 start = NodeAt(0, 0);
    const u32 goal = NodeAt(4, 2);
    ASSERT_NE(goal, kInvalidIndex);
    Object* walker = Get("walker");
    EXPECT_EQ(Call("navigation.getNode(o('walker'))"), std::to_string(start));
    // The high acceleration lets the walker reach its speed limit early, so that the limit decides
    // how long the trip takes.
    RunHere("navigation.setAcceleration(o('walker'), 100) navigation.setSpeedLimit(o('walker'), 4)");
    EXPECT_EQ(Call("navigation.setTargetNode(o('walker'), " + std::to_string(goal) + ")"), "true");
    // One update is needed before the path and the speed are read, as setting the target alone
    // does not move the walker.
    walker->UpdateControllers(nullptr, 0.1f);
    // Entry 0 of the path is the goal, so the list runs from the goal back towards the walker.
    EXPECT_EQ(Call("navigation.getPathNodeAt(o('walker'), 0), navigation.getTargetNode(o('walker'))"),
              std::to_string(goal) + "," + std::to_string(goal));
    // The exact number depends on the route chosen, so only a positive one is asked for. The
    // described text has to be turned back into a number for that.
    EXPECT_GT(std::stof(Call("navigation.getPathNodeCount(o('walker'))")), 0.0f);
    EXPECT_GT(std::stof(Call("native.call('navigation.getSpeed', o('walker'))")), 0.0f);
    // The object stands on its start node and holds it: the kept answer is false there.
    EXPECT_EQ(Call("navigation.isNodeInUse(s(), " + std::to_string(start) + ")"), "false");
    // The goal is about 4.5 units away in a straight line, a little over one second at speed 4,
    // and 100 steps of 0.1 leave ample room. The bound makes a walker that does not arrive fail
    // below instead of looping without end.
    for (int frame = 0; frame < 100 && Call("navigation.getNode(o('walker'))") != std::to_string(goal); ++frame)
        walker->UpdateControllers(nullptr, 0.1f);
    // On arrival the path is used up, so its count is 0 again.
    EXPECT_EQ(Call("navigation.getNode(o('walker')), navigation.getPathNodeCount(o('walker'))"), std::to_string(goal) + ",0");
    const Vector3 at = walker->GetTransform().GetTranslation();
    EXPECT_NEAR(at.x, 4.0f, 0.05f);
    EXPECT_NEAR(at.z, 2.0f, 0.05f);
    // The start node is free again, the goal held.
    EXPECT_EQ(Call("navigation.isNodeInUse(s(), " + std::to_string(start) + "), native.call('navigation.isNodeInUse', s(), " +
                   std::to_string(goal) + ")"),
              "true,false");
}

TEST_F(WorldPackages, TargetsStayInTheAreaAndWithinTheGraph)
{
    const std::string start = std::to_string(NodeAt(0, 0));
    const std::string otherArea = std::to_string(NodeAt(2, 40));
    const std::string count = std::to_string(Graph().GetNodeCount());
    for (const char* set : {"navigation.setTargetNode(o('walker'), ", "native.call('navigation.setTargetNode', o('walker'), "}) {
        // Gives the walker a known target, so that a refused call can show that it was kept.
        RunHere("navigation.setTargetNode(o('walker'), " + start + ")");
        // Past the graph: refused, the target kept.
        for (const std::string& node : {count, std::string("4294967295"), std::string("1e30")})
            EXPECT_EQ(Call(set + node + "), navigation.getTargetNode(o('walker'))"), "false," + start) << set << node;
        // Another area: refused, and the object has no target.
        EXPECT_EQ(Call(set + otherArea + "), navigation.getTargetNode(o('walker'))"), "false,nil") << set;
        // The current target again: true, nothing changes.
        RunHere(set + start + ")");
        // The line before set this target anew, because the other area had left none. This call is
        // the repeated one.
        EXPECT_EQ(Call(set + start + ")"), "true");
    }
    // Random and nearest targets stay in the walker's area.
    Get("plain")->GetTransform().SetTranslation(Vector3(2, 0, 39), kGlobalSpace);
    // The plain object stands one unit from the node at (2, 40), but that node is in the other
    // area. The nearest node the walker can have is the one at (2, 2).
    EXPECT_EQ(Call("navigation.setNearestTargetNode(o('walker'), o('plain')), navigation.getTargetNode(o('walker'))"),
              "true," + std::to_string(NodeAt(2, 2)));
    // The pick is random, so one good result would prove little; it is repeated ten times.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Call("navigation.setRandomTargetNode(o('walker'))"), "true");
        // The walker's area has z 0 and 2 and the other one z 40, so a z below 10 tells the two
        // apart.
        EXPECT_LT(Graph().GetNode(static_cast<u32>(Nav("walker")->GetTargetNode())).position.z, 10.0f);
    }
}

TEST_F(WorldPackages, NearestNodeMakesAControllerAndLeavesTheGraph)
{
    Object* plain = Get("plain");
    // About 0.22 units from the node at (4, 40), and much farther from the others.
    Get("sensors")->GetTransform().SetTranslation(Vector3(3.9f, 0, 40.2f), kGlobalSpace);
    EXPECT_EQ(Call("navigation.setNearestNode(o('plain'), nil)"), "true");
    // With nil there is no node to take, so the call succeeds without making a controller.
    EXPECT_FALSE(plain->HasFlags(ObjectControllerType::kNavigation));
    EXPECT_EQ(Call("native.call('navigation.setNearestNode', o('plain'), o('sensors')), navigation.getNode(o('plain'))"),
              "true," + std::to_string(NodeAt(4, 40)));
    EXPECT_TRUE(plain->HasFlags(ObjectControllerType::kNavigation));
    // The object is put exactly on its node, not left where it was or placed at the object that
    // served as the reference.
    EXPECT_EQ(plain->GetTransform().GetTranslation(), Vector3(4, 0, 40));
    EXPECT_EQ(Call("navigation.setNearestNode(o('plain'), nil), navigation.getNode(o('plain'))"), "true,nil");
    // Leaving the graph gave the node back: isNodeInUse answers true for a node that nobody holds.
    EXPECT_EQ(Call("navigation.isNodeInUse(s(), " + std::to_string(NodeAt(4, 40)) + ")"), "true");
    // Every node disabled: false, but the controller is made first.
    Object* group = Get("group");
    RunHere("navigation.enableNodesInBox(s(), -100, -100, -100, 100, 100, 100, false)");
    EXPECT_EQ(Call("navigation.setNearestNode(o('group'), o('sensors'))"), "false");
    EXPECT_TRUE(group->HasFlags(ObjectControllerType::kNavigation));
    // An object in no scene gets no controller.
    Object* outside = Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, 0);
    // Entered by hand because Make would add the object to the scene, and the script can reach it
    // only by name.
    FixtureHandles::Objects()["outside"] = outside;
    EXPECT_EQ(Call("navigation.setNearestNode(o('outside'), o('sensors'))"), "false");
    EXPECT_FALSE(outside->HasFlags(ObjectControllerType::kNavigation));
    // Taken out before the release below, so that the name does not lead to a freed object.
    FixtureHandles::Objects().erase("outside");
    outside->Release();
}

TEST_F(WorldPackages, NodesInABoxInEitherCornerOrder)
{
    // Collects the disabled nodes by scanning upwards, so the list comes out in rising order of
    // index.
    auto disabled = [&] {
        std::vector<u32> nodes;
        for (u32 i = 0; i < Graph().GetNodeCount(); ++i)
            if (Graph().GetNode(i).flags & SceneNavigationManager::kNodeDisabled)
                nodes.push_back(i);
        return nodes;
    };
    const std::vector<u32> expected = {NodeAt(2, 0), NodeAt(2, 2), NodeAt(4, 0), NodeAt(4, 2)};
    std::vector<u32> sorted = expected;
    // The expected nodes are found by position and their numbers may come in any order, so they
    // are sorted to match the scan.
    std::sort(sorted.begin(), sorted.end());
    // The three texts describe one box, x 1..5, y -1..1 and z -1..3, with the corners in order,
    // swapped and mixed. It holds the nodes of x 2 and 4 in the grid; the column at x 0 and the
    // row at z 40 lie outside.
    for (const char* corners : {"1, -1, -1, 5, 1, 3", "5, 1, 3, 1, -1, -1", "5, -1, -1, 1, 1, 3"})
        for (const char* side : {"navigation.enableNodesInBox(", "native.call('navigation.enableNodesInBox', "}) {
            RunHere(std::string(side) + "s(), " + corners + ", false)");
            EXPECT_EQ(disabled(), sorted) << side << corners;
            // Enabling through the same box undoes the change, so the next round starts with no
            // node disabled.
            RunHere(std::string(side) + "s(), " + corners + ", true)");
            EXPECT_TRUE(disabled().empty()) << side << corners;
        }
}

TEST_F(WorldPackages, NodeQueriesAndBadIndexes)
{
    const std::string node = std::to_string(NodeAt(2, 2));
    const std::string count = std::to_string(Graph().GetNodeCount());
    for (const char* side : {"", "native"}) {
        const bool native = std::string(side) == "native";
        auto call = [&](const std::string& name, const std::string& arguments) {
            return native ? "native.call('navigation." + name + "', " + arguments + ")"
                          : "navigation." + name + "(" + arguments + ")";
        };
        RunHere(call("enableNode", "s(), " + node + ", false"));
        EXPECT_EQ(Call(call("isNodeEnabled", "s(), " + node)), "false");
        RunHere(call("enableNode", "s(), " + node + ", true"));
        EXPECT_EQ(Call(call("isNodeEnabled", "s(), " + node) + ", " + call("getNodeTranslation", "s(), " + node)), "true,2,0,2");
        // The first index past the graph, one that fits no integer type, and 2 to the 32nd, which
        // would name node 0 if it were cut to 32 bits.
        for (const std::string& bad : {count, std::string("1e30"), std::string("4294967296")}) {
            RunHere(call("enableNode", "s(), " + bad + ", false"));
            EXPECT_EQ(Call(call("isNodeOnBorder", "s(), " + bad) + ", " + call("isNodeEnabled", "s(), " + bad) + ", " +
                           call("isNodeInUse", "s(), " + bad) + ", " + call("getNodeTranslation", "s(), " + bad)),
                      "false,false,false,nil,nil,nil")
                << side << bad;
        }
        // An object handle names no scene.
        EXPECT_EQ(Call(call("isNodeInUse", "o('walker'), 0") + ", " + call("getNodeTranslation", "o('walker'), 0")),
                  "false,nil,nil,nil");
    }
    // No node may be disabled now: the good one was enabled again, and disabling a bad index must
    // not have reached another node.
    for (u32 i = 0; i < Graph().GetNodeCount(); ++i)
        EXPECT_EQ(Graph().GetNode(i).flags & SceneNavigationManager::kNodeDisabled, 0) << i;
    // The grid's middle column is inside the mesh on one side only; its corners are on the border.
    EXPECT_EQ(Call("navigation.isNodeOnBorder(s(), " + std::to_string(NodeAt(0, 0)) + ")"), "true");
}

TEST_F(WorldPackages, ControllerValuesAndEmptyResults)
{
    RunHere("navigation.setSpeedLimit(o('walker'), -5)");
    EXPECT_EQ(Call("navigation.getSpeedLimit(o('walker'))"), "0");
    // The limit goes to 3 first, so that the 0 read next comes from the native call and not from
    // the script call above.
    RunHere("navigation.setSpeedLimit(o('walker'), 3) native.call('navigation.setSpeedLimit', o('walker'), -3)");
    EXPECT_EQ(Call("navigation.getSpeedLimit(o('walker'))"), "0");
    RunHere("native.call('navigation.setAcceleration', o('walker'), -3)");
    // Unlike the speed limit, the acceleration keeps its sign.
    EXPECT_EQ(Call("navigation.getAcceleration(o('walker'))"), "-3");
    RunHere("navigation.setHeightOffset(o('walker'), 1.5)");
    // The offset moves the object at once, with no controller update in between.
    EXPECT_EQ(Get("walker")->GetTransform().GetTranslation(), Vector3(0, 1.5f, 0));
    // Objects without a controller and handles of other kinds give the empty results.
    for (const char* target : {"o('plain')", "s()", "nil"})
        EXPECT_EQ(Call(std::string("navigation.getAcceleration(") + target + "), navigation.getSpeedLimit(" + target +
                       "), navigation.getNode(" + target + "), navigation.getPathMaxLength(" + target +
                       "), navigation.setTargetNode(" + target + ", 0), navigation.getVelocity(" + target + ")"),
                  "0,0,nil,3.40282e+38,false,0,0,0")
            << target;
}

TEST_F(WorldPackages, GroupChildren)
{
    // The index 1.9 loses its fraction and names child 1, and 2 is one past the end.
    EXPECT_EQ(Call("group.getSubObjectCount(o('group')), group.getSubObjectAt(o('group'), 0), "
                   "native.call('group.getSubObjectAt', o('group'), 1.9), group.getSubObjectAt(o('group'), 2)"),
              "2,h2:first,h2:second,nil");
    // A child that is not a group itself has 0 children, and so does a scene handle.
    EXPECT_EQ(Call("group.getSubObjectCount(o('first')), group.getSubObjectCount(s()), native.call('group.getSubObjectAt', s(), 0)"),
              "0,0,nil");
}

// Without an initialised graphics device no renderer can be made, so the filter does nothing.
TEST_F(WorldPackages, DisplayFilterNeedsADevice)
{
    RunHere("debug.setDisplayFilter(1, true) native.call('debug.setDisplayFilter', 1, true)");
    EXPECT_EQ(Kernel::GetInstance()->GetRenderer(), nullptr);
    // Without a renderer the shader lists are empty strings, not nil, and the graphic memory is
    // still a number.
    EXPECT_EQ(Call("debug.getCompiledShaderList(), debug.getFailedToCompileShaderList(), debug.getGraphicMemoryUsed() >= 0"),
              "'','',true");
    // The departures between twins: graphic memory is the script's alone, the filter is a hidden
    // script function with a native.
    EXPECT_EQ(NativeAPITable::Find("debug", "getGraphicMemoryUsed"), nullptr);
    // Stops the test if the row is missing, as the next line reads through the pointer.
    ASSERT_NE(NativeAPITable::Find("debug", "setDisplayFilter"), nullptr);
    EXPECT_NE(NativeAPITable::Find("debug", "setDisplayFilter")->function, nullptr);
    const ScriptAPIPackage& debug = AIScriptAPI_Debug::GetInstance();
    std::vector<std::string> hidden;
    for (u32 i = 0; i < debug.GetFunctionCount(ScriptAPIPackage::kGroupHidden); ++i)
        hidden.emplace_back(debug.GetFunctionAt(ScriptAPIPackage::kGroupHidden, i)->name);
    // Compares names and order, so a hidden function that is added, removed or moved has to be
    // entered here as well.
    EXPECT_EQ(hidden, (std::vector<std::string>{"destroyAllShaders", "setDisplayFilter"}));
    EXPECT_EQ(debug.GetFunctionCount(ScriptAPIPackage::kGroupPublic), 16u);
}

} // namespace

namespace {

// The random sequence's floats reach up to 2 after some seeds (a state that went negative):
// the pick must still name a node of the list.
TEST_F(WorldPackages, RandomTargetsStayInsideTheGraphWhateverTheSeed)
{
    // Each seed restarts the sequence, so the four picks that follow it are the same on each run.
    for (const char* seed : {"-1", "-2", "-100000", "1"}) {
        RunHere(std::string("math.resetRandomSeed(") + seed + ")");
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Call("navigation.setRandomTargetNode(o('walker'))"), "true") << seed;
            const i32 target = Nav("walker")->GetTargetNode();
            // These two checks stop the test, because the line after them uses the target as an
            // index into the graph.
            ASSERT_GE(target, 0) << seed;
            ASSERT_LT(static_cast<u32>(target), Graph().GetNodeCount()) << seed;
            EXPECT_LT(Graph().GetNode(static_cast<u32>(target)).position.z, 10.0f) << seed;
        }
        // Seeds again so that the graph's own pick starts from the head of the same sequence, not
        // from where the walker's picks left it.
        RunHere(std::string("math.resetRandomSeed(") + seed + ")");
        EXPECT_LT(Graph().GetRandomNode(kInvalidIndex), Graph().GetNodeCount()) << seed;
    }
}

} // namespace
