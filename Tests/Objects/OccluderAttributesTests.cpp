/*
 * Checks how occluder attributes gather triangles from records, keep a local box around them and
 * give a world box through the owner's transform. Loads add to the triangles already held, while a
 * copy replaces them. Records with impossible sizes must leave the occluder empty.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

using OccluderAttributes = AttributeTest;

TEST_F(OccluderAttributes, BoxesAndRecords)
{
    auto* occluder = NewAttributes<ObjectOccluderAttributes>(ObjectType::kOccluder);
    RecordBuilder empty;
    empty.U32(0);
    ASSERT_TRUE(Load(*occluder, empty.Section(), Object::kRecordVersion));
    Box box{{7, 7, 7}, {7, 7, 7}};
    // With no triangles the answer is false, and the caller's box is still overwritten, so the 7s
    // do not survive.
    EXPECT_FALSE(occluder->ComputeBoundingBox(box));
    EXPECT_EQ(box.max, Vector3());

    RecordBuilder one;
    one.U32(1).Vec(0, 0, 0).Vec(1, 0, 0).Vec(0, 1, 0);
    ASSERT_TRUE(Load(*occluder, one.Section(), Object::kRecordVersion));
    EXPECT_EQ(occluder->GetLocalBox().max, Vector3(1, 1, 0));
    occluder->GetOwner()->GetTransform().SetTranslation({5, 0, 0}, kParentSpace);
    // The local box (0, 0, 0) to (1, 1, 0) is moved by the owner's 5 along x.
    ASSERT_TRUE(occluder->ComputeBoundingBox(box));
    EXPECT_EQ(box.min, Vector3(5, 0, 0));
    EXPECT_EQ(box.max, Vector3(6, 1, 0));

    // A second load appends and the box covers both.
    RecordBuilder more;
    more.U32(1).Vec(-2, 0, 0).Vec(0, 0, 3).Vec(0, 0, 0);
    ASSERT_TRUE(Load(*occluder, more.Section(), 1));
    EXPECT_EQ(occluder->GetTriangleCount(), 2u);
    EXPECT_EQ(occluder->GetLocalBox().min, Vector3(-2, 0, 0));
    EXPECT_EQ(occluder->GetLocalBox().max, Vector3(1, 1, 3));

    const Bytes saved = Save(*occluder);
    auto* loaded = NewAttributes<ObjectOccluderAttributes>(ObjectType::kOccluder);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    // Comparing bytes covers both triangles and their order, not just the count.
    EXPECT_EQ(Save(*loaded), saved);
    // A source without occluder data empties the target rather than leaving the loaded triangles.
    loaded->CopyFrom(*NewObject(0));
    EXPECT_EQ(loaded->GetTriangleCount(), 0u);
}

TEST_F(OccluderAttributes, MalformedCountsLoadNothing)
{
    RecordBuilder record;
    // At 36 bytes a triangle this count would need over 19 billion bytes, more than 32 bits can
    // express, while the record holds one triangle.
    record.U32(0x20000000).Vec(0, 0, 0).Vec(1, 0, 0).Vec(0, 1, 0);
    auto* occluder = NewAttributes<ObjectOccluderAttributes>(ObjectType::kOccluder);
    EXPECT_TRUE(Load(*occluder, record.Section(), Object::kRecordVersion));
    EXPECT_EQ(occluder->GetTriangleCount(), 0u);
    // The first number acts as the section size: it promises 50 bytes, but only 4 follow.
    EXPECT_FALSE(Load(*occluder, RecordBuilder().U32(50).U32(1).bytes, Object::kRecordVersion));
}

} // namespace
