/*
 * Exercises an object's list of sensors: switching them on and off, saving and loading, the limit
 * on their number, the game budget, bounds, and copying between objects. A test makes new
 * attributes, changes them by index, and reads back the sensors, the bits that sum them up, or the
 * warnings logged. Records come either from saving live attributes or from a RecordBuilder, which
 * can present old versions and counts that are too large. The game budget is global, so the test
 * that limits it resets it at the end.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

using SensorAttributes = AttributeTest;

TEST_F(SensorAttributes, ActiveBit)
{
    auto* sensors = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    u32 first = 0;
    u32 second = 0;
    ASSERT_TRUE(sensors->AddSensor(first));
    // A new sensor starts active, so adding one is enough to set the bit.
    EXPECT_EQ(sensors->GetBits(), ObjectSensorAttributes::kBitSomeActive);
    sensors->SetSensorActiveAt(first, false);
    EXPECT_EQ(sensors->GetBits(), 0u);
    sensors->SetSensorActiveAt(first, true);
    ASSERT_TRUE(sensors->AddSensor(second));
    sensors->SetSensorActiveAt(second, false);
    // The first sensor is still active here. Switching one sensor off must therefore look at the
    // others before it clears the bit.
    EXPECT_EQ(sensors->GetBits(), ObjectSensorAttributes::kBitSomeActive);
    // Removals never clear the bit, even of the last active sensor.
    sensors->RemoveSensorAt(first);
    EXPECT_EQ(sensors->GetBits(), ObjectSensorAttributes::kBitSomeActive);
    // The second sensor has moved down to index 0 and is inactive, so the bit is out of step with
    // the list. Switching the sensor on and off again brings the bits back in line.
    sensors->SetSensorActiveAt(0, true);
    sensors->SetSensorActiveAt(0, false);
    EXPECT_EQ(sensors->GetBits(), 0u);
}

TEST_F(SensorAttributes, RecordRoundTrip)
{
    auto* sensors = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    u32 index = 0;
    ASSERT_TRUE(sensors->AddSensor(index));
    sensors->SetSensorIDAt(index, 9);
    sensors->SetSensorShapeTypeAt(index, ObjectSensorAttributes::kShapeBox);
    sensors->SetSensorBoxAt(index, {{-1, -2, -3}, {1, 2, 3}});
    // GetSensorAt returns a reference into the list, so these two values are written in place.
    sensors->GetSensorAt(index).categoryBits = 0x8000;
    sensors->GetSensorAt(index).maskBits = 0x0101;
    sensors->SetSensorActiveAt(index, false);
    const Bytes saved = Save(*sensors);

    auto* loaded = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    ASSERT_EQ(loaded->GetSensorCount(), 1u);
    const ObjectSensorAttributes::Sensor& sensor = loaded->GetSensorAt(0);
    // The sensor was switched off before the save, yet it loads as active and sets the bit.
    EXPECT_EQ(sensor.flags, ObjectSensorAttributes::kSensorActive);
    EXPECT_EQ(loaded->GetBits(), ObjectSensorAttributes::kBitSomeActive);
    EXPECT_EQ(sensor.id, 9);
    EXPECT_EQ(sensor.second, Vector3(1, 2, 3));
    EXPECT_EQ(sensor.categoryBits, 0x8000);
    // One sensor is off and the other on, so equal bytes also show that the active state does not
    // affect what is saved.
    EXPECT_EQ(Save(*loaded), saved);
    // Loading again appends.
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    EXPECT_EQ(loaded->GetSensorCount(), 2u);
}

TEST_F(SensorAttributes, OldRecordsSkipNamesAndDefaultTheBits)
{
    // Pairs a record version with the number of strings that follow each sensor in it: two at
    // version 12, one at 15, none at 16 and 49.
    struct Case {
        u8 version;
        u32 names;
    };
    const Case cases[] = {{12, 2}, {15, 1}, {16, 0}, {49, 0}};
    for (const Case& c : cases) {
        RecordBuilder record;
        record.U32(2);
        for (u8 id : {u8(3), u8(4)}) {
            // The second byte is the id and the float is the radius. No category or mask bits are
            // written, unlike in records of the current version.
            record.U8(0).U8(id).U8(2).U8(1).Vec(1, 0, 0).Vec(0, 0, 0).F32(0.5f);
            for (u32 n = 0; n < c.names; ++n)
                record.Str("name");
        }
        auto* sensors = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
        ASSERT_TRUE(Load(*sensors, record.Section(), c.version));
        ASSERT_EQ(sensors->GetSensorCount(), 2u) << int(c.version);
        // The second sensor is the telling one: its id and radius come out right only if the
        // strings behind the first were skipped exactly.
        EXPECT_EQ(sensors->GetSensorAt(1).id, 4) << int(c.version);
        EXPECT_EQ(sensors->GetSensorAt(1).radius, 0.5f) << int(c.version);
        // The record holds no mask, so the sensor gets the default of 1.
        EXPECT_EQ(sensors->GetSensorAt(1).maskBits, 1) << int(c.version);
    }
}

TEST_F(SensorAttributes, MalformedCountsLoadNothing)
{
    RecordBuilder record;
    // The count claims 268435456 sensors but only four bytes follow, too few for even one. The
    // load still reports success and leaves the list empty.
    record.U32(0x10000000).U8(0).U8(1).U8(2).U8(1);
    auto* sensors = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    EXPECT_TRUE(Load(*sensors, record.Section(), Object::kRecordVersion));
    EXPECT_EQ(sensors->GetSensorCount(), 0u);
    EXPECT_EQ(sensors->GetBits(), 0u);
}

TEST_F(SensorAttributes, AnObjectHoldsAtMostOneSensorPerID)
{
    constexpr u32 kMax = ObjectSensorAttributes::kMaxSensors;
    // A record with more sensors than that keeps the first ones and says so once.
    RecordBuilder record;
    record.U32(kMax + 50);
    // Ids are one byte, so 256 sensors use them all and sensor 256 would repeat id 0.
    for (u32 i = 0; i < kMax + 50; ++i)
        record.U8(0).U8(u8(i)).U8(2).U8(1).Vec(0, 0, 0).Vec(0, 0, 0).F32(1.0f).U16(1).U16(1);
    auto* loaded = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    ASSERT_TRUE(Load(*loaded, record.Section(), Object::kRecordVersion));
    EXPECT_EQ(loaded->GetSensorCount(), kMax);
    // Id 255 in the last place shows that the first 256 were kept. Had the last 256 of the 306
    // been kept, this would be 49.
    EXPECT_EQ(loaded->GetSensorAt(kMax - 1).id, u8(kMax - 1));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("the 50 past 256 are skipped"), std::string::npos) << Warnings()[0];

    // Adding, one by one or from another object, stops at the same count.
    u32 index = 0;
    EXPECT_FALSE(loaded->AddSensor(index));
    // A refused add also overwrites the index, so an old value cannot be taken for the new
    // sensor's.
    EXPECT_EQ(index, kInvalidIndex);
    Object* source = NewObject(ObjectType::kSensor);
    auto* one = static_cast<ObjectSensorAttributes*>(source->GetAttributes(ObjectType::kSensor));
    // The source gets one valid sensor, so the refusal below can only come from the full target.
    ASSERT_TRUE(one->AddSensor(index));
    EXPECT_FALSE(loaded->AddSensorFrom(index, *source, 0, nullptr));
    auto* fresh = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    for (u32 i = 0; i < kMax; ++i)
        ASSERT_TRUE(fresh->AddSensor(index)) << i;
    EXPECT_FALSE(fresh->AddSensor(index));
    EXPECT_EQ(fresh->GetSensorCount(), kMax);
}

// A sensor that a script or a group's combining adds takes its record from the game budget
// first; a copy or a load is counted with its object and takes nothing; removals give back.
TEST_F(SensorAttributes, AddedSensorsTakeTheirRecordsFromTheGameBudget)
{
    constexpr u64 kRecord = sizeof(ObjectSensorAttributes::Sensor);
    Object* source = NewObject(ObjectType::kSensor);
    auto* sensors = static_cast<ObjectSensorAttributes*>(source->GetAttributes(ObjectType::kSensor));
    const u64 before = GameBudget::GetUsed();
    const u64 refusals = GameBudget::GetRefusalCount();
    // Leaves room for three and a half records. The fourth add needs a whole one and is refused
    // with half a record left.
    GameBudget::SetLimit(before + 3 * kRecord + kRecord / 2);
    u32 index = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sensors->AddSensor(index)) << i;
    EXPECT_EQ(GameBudget::GetUsed(), before + 3 * kRecord);
    EXPECT_FALSE(sensors->AddSensor(index)) << "past the budget";
    EXPECT_EQ(index, kInvalidIndex);
    Object* other = NewObject(ObjectType::kSensor);
    auto* otherSensors = static_cast<ObjectSensorAttributes*>(other->GetAttributes(ObjectType::kSensor));
    EXPECT_FALSE(otherSensors->AddSensorFrom(index, *source, 0, nullptr)) << "a combining's copy is refused too";
    EXPECT_EQ(sensors->GetSensorCount(), 3u);
    // One refusal comes from AddSensor and one from AddSensorFrom. The copy below must not add a
    // third.
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 2);
    // The copy succeeds with only half a record left in the budget, because it asks for nothing.
    ASSERT_TRUE(otherSensors->CopyFrom(*source));
    EXPECT_EQ(otherSensors->GetSensorCount(), 3u) << "a copy is counted with its object";
    EXPECT_EQ(GameBudget::GetUsed(), before + 3 * kRecord);
    otherSensors->RemoveSensorAt(0);
    EXPECT_EQ(GameBudget::GetUsed(), before + 3 * kRecord) << "the copy gives back nothing it did not take";
    sensors->RemoveSensorAt(0);
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * kRecord);
    ASSERT_TRUE(sensors->AddSensor(index)) << "what was given back can be taken again";
    sensors->RemoveAllSensors();
    EXPECT_EQ(GameBudget::GetUsed(), before);
    ASSERT_TRUE(sensors->AddSensor(index));
    source->DestroyAttributes(ObjectType::kSensor, false);
    EXPECT_EQ(GameBudget::GetUsed(), before) << "the attribute gives back what it held when it goes";
    // Lifts the limit, which would otherwise stay in force for later tests.
    GameBudget::Reset();
}

TEST_F(SensorAttributes, GlobalSpheresAndBounds)
{
    auto* sensors = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    Object* owner = sensors->GetOwner();
    owner->GetTransform().SetTranslation({10, 0, 0}, kParentSpace);
    owner->GetTransform().SetScale({2, 2, 2});
    // Brings the owner's global transform up to date before the sensor is placed with it.
    owner->Update(true);
    u32 index = 0;
    ASSERT_TRUE(sensors->AddSensor(index));
    sensors->SetSensorSphereAt(index, {{1, 0, 0}, 1.0f});
    const Sphere sphere = sensors->GetSensorGlobalSphereAt(index);
    // The centre is scaled and then moved: 1 * 2 + 10 = 12. The radius takes the scale only: 1 * 2
    // = 2.
    EXPECT_EQ(sphere.center, Vector3(12, 0, 0));
    EXPECT_NEAR(sphere.radius, 2.0f, 1e-6f);

    Box box;
    ASSERT_TRUE(sensors->ComputeBoundingBox(box));
    // Centre 12 less and plus radius 2 gives 10 and 14.
    EXPECT_NEAR(box.min.x, 10.0f, 1e-5f);
    EXPECT_NEAR(box.max.x, 14.0f, 1e-5f);

    sensors->SetSensorShapeTypeAt(index, ObjectSensorAttributes::kShapeBox);
    sensors->SetSensorBoxAt(index, {{0, 0, 0}, {1, 1, 1}});
    ASSERT_TRUE(sensors->ComputeBoundingBox(box));
    // The corners (0, 0, 0) and (1, 1, 1) are scaled by 2 and moved by 10 along x.
    EXPECT_EQ(box.min, Vector3(10, 0, 0));
    EXPECT_EQ(box.max, Vector3(12, 2, 2));

    // Type 3 gives no bounds. The call must return false and leave the caller's box alone, which
    // the sevens show.
    sensors->SetSensorShapeTypeAt(index, 3);
    box = {{7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(sensors->ComputeBoundingBox(box));
    EXPECT_EQ(box.min.x, 7.0f);
}

TEST_F(SensorAttributes, SensorsFromAnotherObject)
{
    auto* source = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    u32 index = 0;
    ASSERT_TRUE(source->AddSensor(index));
    source->SetSensorSphereAt(index, {{1, 2, 3}, 4.0f});
    source->SetSensorIDAt(index, 5);

    auto* target = NewAttributes<ObjectSensorAttributes>(ObjectType::kSensor);
    Matrix44 move;
    move.SetTranslation({10, 0, 0});
    ASSERT_TRUE(target->AddSensorFrom(index, *source->GetOwner(), 0, &move));
    // The matrix moves the centre, 1 + 10 = 11, and the radius stays as it was.
    EXPECT_EQ(target->GetSensorAt(index).first, Vector3(11, 2, 3));
    EXPECT_EQ(target->GetSensorAt(index).radius, 4.0f);
    // Index 1 is past the source's only sensor, and the object in the next line has no sensors to
    // take from.
    EXPECT_FALSE(target->AddSensorFrom(index, *source->GetOwner(), 1, nullptr));
    EXPECT_FALSE(target->AddSensorFrom(index, *NewObject(0), 0, nullptr));

    target->CopyFrom(*source->GetOwner());
    // CopyFrom replaces the list: the target already held one sensor and would have two if it
    // appended.
    ASSERT_EQ(target->GetSensorCount(), 1u);
    EXPECT_EQ(target->GetSensorAt(0).id, 5);
}

} // namespace
