#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupMeshCombiner.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

constexpr u8 kFormat = 1;

class GroupMeshCombining : public AttributeTest {
protected:
    void SetUp() override
    {
        AttributeTest::SetUp();
        group = NewObject(ObjectType::kGroup);
        group->GetTransform().SetTranslation({100, 0, 0}, kParentSpace);
        target = NewObject(0);
        target->SetID(Object::kRuntimeIDBit | 1);
        material = Named<GFXMaterial>(ResourceType::Material, "Stone");
    }

    // A child whose mesh is one indexed subset of vertexCount vertices (a fan of triangles
    // facing +z), placed relative to the group.
    Object* AddChild(const Vector3& position, const Vector3& scale, u32 vertexCount = 3)
    {
        GFXMesh* mesh = static_cast<GFXMesh*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::Mesh));
        resources.push_back(mesh);
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = GFXVertexBuffer::Create(kFormat, GFXVertexBuffer::kUsageStatic, 0, vertexCount);
        for (u32 i = 0; i < vertexCount; ++i) {
            vertices->SetPosition(i, {f32(i % 2), f32(i % 3 == 2), 0});
            vertices->SetNormal(i, {0, 0, 1});
            vertices->SetTexCoord(i, {0.25f, 0.5f});
        }
        GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 3);
        for (u32 i = 0; i < 3; ++i)
            indices->SetIndex(i, i);
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        vertices->Release();
        indices->Release();

        Object* child = NewObject(ObjectType::kShape);
        auto* shape = static_cast<ObjectShapeAttributes*>(child->GetAttributes(ObjectType::kShape));
        shape->CreateMeshInstance(mesh);
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        child->GetTransform().SetTranslation(position, kParentSpace);
        child->GetTransform().SetScale(scale);
        static_cast<ObjectGroupAttributes*>(group->GetAttributes(ObjectType::kGroup))->AddChild(child, false, -1);
        return child;
    }

    GFXMesh* TargetMesh() const
    {
        auto* shape = static_cast<ObjectShapeAttributes*>(target->GetAttributes(ObjectType::kShape));
        return shape != nullptr ? shape->GetMeshInstance()->GetMesh() : nullptr;
    }

    Object* group = nullptr;
    Object* target = nullptr;
    GFXMaterial* material = nullptr;
};

TEST_F(GroupMeshCombining, ChildrenSharingMaterialAndFormatEndInOneSubset)
{
    AddChild({0, 0, 0}, {1, 1, 1});
    Object* second = AddChild({10, 0, 0}, {1, 1, 1});
    u32 sensor = 0;
    second->CreateAttributes(ObjectType::kSensor, false);
    static_cast<ObjectSensorAttributes*>(second->GetAttributes(ObjectType::kSensor))->AddSensor(sensor);
    ASSERT_TRUE(group->CombineGroupChildren(target, String(), true));

    GFXMesh* mesh = TargetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetSubsetCount(), 1u);
    const GFXMeshSubset* subset = mesh->GetSubsetAt(0);
    ASSERT_EQ(subset->GetVertexBuffer()->GetVertexCount(), 6u);
    EXPECT_EQ(subset->GetVertexBuffer()->GetUsage(), GFXVertexBuffer::kUsageStatic);
    EXPECT_EQ(subset->GetIndexBuffer()->GetIndex(3), 3u);
    EXPECT_EQ(subset->GetIndexBuffer()->GetIndex(5), 5u);
    // Vertices are placed relative to the group.
    EXPECT_EQ(subset->GetVertexBuffer()->GetPosition(4), Vector3(11, 0, 0));
    EXPECT_EQ(static_cast<ObjectShapeAttributes*>(target->GetAttributes(ObjectType::kShape))->GetMeshInstance()->GetMaterial(0), material);
    EXPECT_EQ(mesh->GetBoundingBox().max.x, 11.0f);
    // The sensor came along, its centre moved with the child; the target sits where the group is.
    auto* sensors = static_cast<ObjectSensorAttributes*>(target->GetAttributes(ObjectType::kSensor));
    ASSERT_NE(sensors, nullptr);
    EXPECT_EQ(sensors->GetSensorAt(0).first, Vector3(10, 0, 0));
    EXPECT_EQ(target->GetTransform().GetTranslation(), Vector3(100, 0, 0));
    // The group keeps its children.
    EXPECT_EQ(group->GetGroupChildCount(), 2u);
}

TEST_F(GroupMeshCombining, MirroredAndScaledChildren)
{
    AddChild({0, 0, 0}, {-1, 1, 1});
    AddChild({5, 0, 0}, {2, 2, 2});
    ASSERT_TRUE(group->CombineGroupChildren(target, String("Merged/Rocks"), false));
    const GFXMeshSubset* subset = TargetMesh()->GetSubsetAt(0);
    // The mirrored triangle is turned back to keep its front.
    EXPECT_EQ(subset->GetIndexBuffer()->GetIndex(0), 2u);
    EXPECT_EQ(subset->GetIndexBuffer()->GetIndex(2), 0u);
    EXPECT_EQ(subset->GetIndexBuffer()->GetIndex(3), 3u);
    EXPECT_NEAR(subset->GetVertexBuffer()->GetNormal(3).GetLength(), 1.0f, 1e-6f);
    EXPECT_STREQ(TargetMesh()->GetName().GetBuffer(), "Merged/Rocks");
}

TEST_F(GroupMeshCombining, FullSubsetsStartNewOnes)
{
    AddChild({0, 0, 0}, {1, 1, 1}, 40000);
    AddChild({0, 0, 0}, {1, 1, 1}, 25535);
    ASSERT_TRUE(group->CombineGroupChildren(target, String(), true));
    ASSERT_EQ(TargetMesh()->GetSubsetCount(), 2u);
    EXPECT_EQ(TargetMesh()->GetSubsetAt(1)->GetVertexBuffer()->GetVertexCount(), 25535u);
}

TEST_F(GroupMeshCombining, RefusedCases)
{
    // No children, a temporary mesh for a non-runtime target, no name for a named mesh.
    EXPECT_FALSE(group->CombineGroupChildren(target, String(), true));
    AddChild({0, 0, 0}, {1, 1, 1});
    Object* plain = NewObject(0);
    EXPECT_FALSE(ObjectGroupMeshCombiner::Combine(*group, plain, String(), true));
    EXPECT_FALSE(group->CombineGroupChildren(target, String(), false));

    Object* lit = AddChild({0, 0, 0}, {1, 1, 1});
    lit->CreateAttributes(ObjectType::kLight, false);
    EXPECT_FALSE(group->CombineGroupChildren(target, String(), true));
    lit->DestroyAttributes(ObjectType::kLight, false);
    lit->CreateAnimController();
    EXPECT_FALSE(group->CombineGroupChildren(target, String(), true));
    lit->DestroyAnimController();
    ASSERT_TRUE(ObjectGroupMeshCombiner::Combine(*group, NewObject(0), String("Merged/Ok"), false));

    group->CreateAttributes(ObjectType::kShape, false);
    EXPECT_FALSE(group->CombineGroupChildren(target, String(), true));
    EXPECT_EQ(target->GetKinds(), 0u);
}

} // namespace
