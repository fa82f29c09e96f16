/*
 * Tests the mesh instance and curves an object can draw: their records in several versions, their
 * bounds, and the skinning data of a mesh with a skeleton. Records are saved from live attributes
 * or put together section by section, then loaded into new attributes and compared. Skinning data
 * comes with a mesh that has a skeleton and goes when the mesh is taken away. Moving one of its
 * joints also moves a child object bound to that joint.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>
#include <utility>

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

// Adds a writer for mesh instance blocks, whose layout depends on the record version.
class ShapeAttributes : public AttributeTest {
protected:
    // The mesh instance block of a record of the version (one material, no buffers).
    static void AppendInstanceBlock(RecordBuilder& record, u8 version, const char* mesh, const char* material)
    {
        record.U32(0x2);
        // The fields vary by version: three bytes for 11 to 13, two for 14, one from 15 on, and a
        // 16-bit value more from 46 and again from 48. One field too many or too few would shift
        // all that follows it.
        if (version >= 11)
            record.U8(200);
        if (version >= 11 && version <= 14)
            record.U8(0);
        if (version >= 11 && version <= 13)
            record.U8(0);
        if (version >= 46)
            record.U16(3);
        if (version >= 48)
            record.U16(5);
        RecordBuilder meshSection;
        meshSection.Str(mesh);
        RecordBuilder materials;
        // Two entries: the first has the marker 0xFF and a name, the second a zero and no name.
        materials.U32(2).U8(0xFF).Str(material).U8(0);
        RecordBuilder empty;
        empty.U32(0);
        // The order is fixed: mesh, materials, then two sections that each hold only a zero count.
        for (const Bytes& section : {meshSection.Section(), materials.Section(), empty.Section(), empty.Section()})
            record.Raw(section.data(), u32(section.size()));
    }
};

TEST_F(ShapeAttributes, RecordRoundTripWithMeshAndMaterials)
{
    auto* shape = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    ASSERT_TRUE(shape->CreateMeshInstance(Named<GFXMesh>(ResourceType::Mesh, "Meshes/Rock")));
    GFXMeshInstance* instance = shape->GetMeshInstance();
    // Materials beyond the mesh's subsets are not saved.
    instance->GetMesh()->AddSubset();
    instance->GetMesh()->AddSubset();
    // The two subsets make material places 0 and 1. Only the second is filled, so the load has to
    // keep the gap in front of it.
    instance->SetSubsetMaterial(1, Named<GFXMaterial>(ResourceType::Material, "Stone"));
    instance->SetOpacity(128);
    instance->SetLightMask(6);
    // Adding and removing a curve leaves the curve flag set with no curve behind it, the state
    // that the save has to see through.
    shape->AddCurve();
    shape->RemoveCurveAt(0);
    ASSERT_NE(shape->GetFlags() & ObjectShapeAttributes::kFlagHasCurves, 0);
    const Bytes saved = Save(*shape);
    // The curve flag is not written once no curve is left.
    EXPECT_EQ(saved[4], ObjectShapeAttributes::kFlagHasMeshInstance);

    auto* loaded = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    ASSERT_NE(loaded->GetMeshInstance(), nullptr);
    // The same pointer, not just an equal name: the load finds the existing mesh and does not make
    // a second one.
    EXPECT_EQ(loaded->GetMeshInstance()->GetMesh(), instance->GetMesh());
    EXPECT_EQ(loaded->GetMeshInstance()->GetMaterial(0), nullptr);
    // Without this check the comparison below would also pass with both materials null.
    ASSERT_NE(instance->GetMaterial(1), nullptr);
    EXPECT_EQ(loaded->GetMeshInstance()->GetMaterial(1), instance->GetMaterial(1));
    EXPECT_EQ(loaded->GetMeshInstance()->GetOpacity(), 128);
    EXPECT_EQ(Save(*loaded), saved);

    Array<ResourceRef> list;
    EXPECT_TRUE(loaded->SearchReferencedResources(ResourceType::kAny, list, false, false));
    // The first search already listed the mesh and the material, so the second adds nothing,
    // returns false and leaves the list at two.
    EXPECT_FALSE(loaded->SearchReferencedResources(ResourceType::Material, list, false, false));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[1], ResourceRef(ResourceType::Material, String("Stone")));
}

TEST_F(ShapeAttributes, OldAndFlaglessRecords)
{
    // Version 28 has no flags byte and always holds an instance block.
    RecordBuilder v28;
    AppendInstanceBlock(v28, 28, "Meshes/Old", "Mat");
    auto* shape = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    ASSERT_TRUE(Load(*shape, v28.Section(), 28));
    ASSERT_NE(shape->GetMeshInstance(), nullptr);
    EXPECT_STREQ(shape->GetMeshInstance()->GetMesh()->GetName().GetBuffer(), "Meshes/Old");
    // Version 28 stores no light mask, so the instance gets the default of 1.
    EXPECT_EQ(shape->GetMeshInstance()->GetLightMask(), 1);

    RecordBuilder v29;
    // From version 29 on a flags byte comes first. Zero means that no instance follows, and none
    // may be made.
    v29.U8(0);
    auto* bare = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    ASSERT_TRUE(Load(*bare, v29.Section(), 29));
    EXPECT_EQ(bare->GetMeshInstance(), nullptr);

    // Version 10 stores the opacity as a float; a NaN one reads as 0.
    for (const auto& [stored, expected] : {std::pair<f32, u8>{0.5f, 127}, {std::nanf(""), 0}}) {
        RecordBuilder v10;
        v10.U32(0).F32(stored).F32(0.0f);
        RecordBuilder mesh;
        mesh.Str("Meshes/Old");
        RecordBuilder none;
        none.U32(0);
        // Version 10 has three sections after the instance's values, one fewer than the later
        // block written above.
        for (const Bytes& section : {mesh.Section(), none.Section(), none.Section()})
            v10.Raw(section.data(), u32(section.size()));
        auto* old = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
        ASSERT_TRUE(Load(*old, v10.Section(), 10));
        EXPECT_EQ(old->GetMeshInstance()->GetOpacity(), expected);
    }

    // An empty section changes nothing.
    EXPECT_TRUE(Load(*shape, RecordBuilder().Section(), 52));
    EXPECT_NE(shape->GetMeshInstance(), nullptr);
}

TEST_F(ShapeAttributes, UnreadableInstanceDataIsDropped)
{
    RecordBuilder record;
    // The flag promises an instance, but the data ends after its first value.
    record.U8(ObjectShapeAttributes::kFlagHasMeshInstance).U32(0x2);
    auto* shape = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    u32 consumed = 0;
    const Bytes bytes = record.Section();
    EXPECT_FALSE(Load(*shape, bytes, 52, &consumed));
    EXPECT_EQ(shape->GetMeshInstance(), nullptr);
    // The flag is cleared with the failed load, so that it never claims an instance that is not
    // there.
    EXPECT_EQ(shape->GetFlags() & ObjectShapeAttributes::kFlagHasMeshInstance, 0);
    EXPECT_TRUE(Warned("Could not load mesh instance data"));
    // Even a failed load steps over its whole section, so the caller can go on with whatever comes
    // next.
    EXPECT_EQ(consumed, bytes.size());

    // A material count beyond its section is refused without allocating for it.
    RecordBuilder hugeCount;
    hugeCount.U8(ObjectShapeAttributes::kFlagHasMeshInstance).U32(0).U8(255).U16(1).U16(1);
    RecordBuilder meshSection;
    meshSection.Str("");
    RecordBuilder materials;
    // Claims 4294967280 materials in a section that holds none.
    materials.U32(0xFFFFFFF0u);
    for (const Bytes& section : {meshSection.Section(), materials.Section()})
        hugeCount.Raw(section.data(), u32(section.size()));
    EXPECT_FALSE(Load(*shape, hugeCount.Section(), 52));
    EXPECT_EQ(shape->GetMeshInstance(), nullptr);
}

TEST_F(ShapeAttributes, BoundingBoxes)
{
    auto* shape = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    Box box{{7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(shape->ComputeBoundingBox(box));
    // With nothing to bound, the call returns false and also zeroes the box, so the sevens do not
    // survive.
    EXPECT_EQ(box.min, Vector3());
    EXPECT_EQ(shape->GetBoundingSphereRadius(), 0.0f);

    // Curves only: their union, moved into global space.
    GFXCurve* first = shape->AddCurve();
    first->AddPoint({0, 0, 0});
    first->AddPoint({1, 1, 1});
    GFXCurve* second = shape->AddCurve();
    second->AddPoint({-1, 0, 0});
    second->AddPoint({0, 2, 0});
    shape->GetOwner()->GetTransform().SetTranslation({10, 0, 0}, kParentSpace);
    ASSERT_TRUE(shape->ComputeBoundingBox(box));
    // The union of the curves in local space is (-1, 0, 0) to (1, 2, 1). Moving it by 10 along x
    // gives 9 to 11.
    EXPECT_EQ(box.min, Vector3(9, 0, 0));
    EXPECT_EQ(box.max, Vector3(11, 2, 1));

    // A billboard grows to the cube that any orientation fits in.
    auto* billboard = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    GFXMesh* mesh = Named<GFXMesh>(ResourceType::Mesh, "Quad");
    mesh->SetBoundingBox({{-1, -1, -1}, {1, 1, 1}});
    ASSERT_TRUE(billboard->CreateMeshInstance(mesh));
    billboard->GetMeshInstance()->SetOptions(GFXMeshInstance::kOptionBillboard);
    ASSERT_TRUE(billboard->ComputeBoundingBox(box));
    // The box's corner is sqrt(1 + 1 + 1) from the centre, about 1.732. That becomes half the side
    // of the cube.
    EXPECT_NEAR(box.max.x, std::sqrt(3.0f), 1e-5f);
    EXPECT_NEAR(box.min.y, -std::sqrt(3.0f), 1e-5f);
    // The sphere encloses the grown cube, not the mesh's own box: its corner is sqrt(3 + 3 + 3) =
    // 3 away.
    EXPECT_NEAR(billboard->GetBoundingSphereRadius(), 3.0f, 1e-5f);
}

TEST_F(ShapeAttributes, ResetPutsSkinnedMeshesInTheirBindPose)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    ASSERT_TRUE(skeleton->AddJoint(String("Root"), {0, 1, 0}, Quaternion(), {1, 1, 1}));
    GFXMesh* mesh = Named<GFXMesh>(ResourceType::Mesh, "Skinned");
    mesh->SetSkeleton(skeleton);
    // The mesh keeps its own reference, so the one from Create can be given up here.
    skeleton->Release();

    auto* shape = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    ASSERT_TRUE(shape->CreateMeshInstance(mesh));
    // Creating the instance also made the skinning data, because the mesh has a skeleton.
    GFXSkinningData* skinning = shape->GetMeshInstance()->GetSkinningData();
    ASSERT_NE(skinning, nullptr);
    // Moves the joint away from its bind position (0, 1, 0), to which Reset must return it.
    skinning->GetJoint(0).vLocalTranslation = {5, 5, 5};
    shape->Reset();
    EXPECT_EQ(skinning->GetJoint(0).vLocalTranslation, Vector3(0, 1, 0));

    auto* copy = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    copy->CopyFrom(*shape->GetOwner());
    ASSERT_NE(copy->GetMeshInstance(), nullptr);
    EXPECT_NE(copy->GetMeshInstance()->GetSkinningData(), nullptr);
    // Skinning data belongs to a skinned mesh, so taking the mesh away must drop it too.
    copy->GetMeshInstance()->SetMesh(nullptr);
    EXPECT_EQ(copy->GetMeshInstance()->GetSkinningData(), nullptr);
}

// A child bound to a joint of its parent's skinned mesh is placed on the joint at every
// recomputation, until it is unbound.
TEST_F(ShapeAttributes, ChildrenBoundToAJointFollowIt)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    ASSERT_TRUE(skeleton->AddJoint(String("Root"), {0, 1, 0}, Quaternion(), {1, 1, 1}));
    GFXMesh* mesh = Named<GFXMesh>(ResourceType::Mesh, "Rigged");
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    auto* shape = NewAttributes<ObjectShapeAttributes>(ObjectType::kShape);
    ASSERT_TRUE(shape->CreateMeshInstance(mesh));
    Object* child = NewObject(0);
    child->SetParent(shape->GetOwner(), false);
    // A joint is bound by a key computed from its name, not by its index. A key of -1 unbinds the
    // child.
    const i32 key = i32(GFXSkeleton::ComputeJointKey(String("Root")));
    child->SetParentSkeletonJoint(key);
    GFXSkinningData* skinning = shape->GetMeshInstance()->GetSkinningData();
    // Writes the joint under the write lock and marks the data dirty before unlocking. The test
    // never updates the child itself, so its new place must follow from this alone.
    auto move = [&](const Vector3& to) {
        skinning->Lock(GFXSkinningData::kLockWrite);
        skinning->GetJoint(0).vLocalTranslation = to;
        skinning->SetDirty();
        skinning->Unlock();
    };
    move({2, 3, 4});
    EXPECT_EQ(child->GetTransform().GetTranslation(), Vector3(2, 3, 4));
    child->SetParentSkeletonJoint(-1);
    move({7, 7, 7});
    // Once unbound, the child stays where the joint last put it and does not return to an earlier
    // place.
    EXPECT_EQ(child->GetTransform().GetTranslation(), Vector3(2, 3, 4));
    // Ends the link between the two objects before the test is over.
    child->SetParent(nullptr, false);
}

} // namespace
