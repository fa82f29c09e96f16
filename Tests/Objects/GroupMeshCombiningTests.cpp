#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupMeshCombiner.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <chrono>
#include <cmath>
#include <iterator>
#include <utility>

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
    Object* AddChild(const Vector3& position, const Vector3& scale, u32 vertexCount = 3, GFXMaterial* with = nullptr)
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
        shape->GetMeshInstance()->SetSubsetMaterial(0, with != nullptr ? with : material);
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

// Children of two materials taken in turn, one of them mirrored: each target subset holds its
// children's vertices in the children's order, and their indices point at their own vertices.
TEST_F(GroupMeshCombining, InterleavedMaterialsFillEachSubsetInChildOrder)
{
    GFXMaterial* wood = Named<GFXMaterial>(ResourceType::Material, "Wood");
    for (u32 i = 0; i < 5; ++i)
        AddChild({f32(10 * i), 0, 0}, {i == 2 ? -1.0f : 1.0f, 1, 1}, 3, i % 2 == 0 ? material : wood);
    ASSERT_TRUE(group->CombineGroupChildren(target, String(), true));
    GFXMesh* mesh = TargetMesh();
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    const GFXMeshInstance* instance =
        static_cast<ObjectShapeAttributes*>(target->GetAttributes(ObjectType::kShape))->GetMeshInstance();
    EXPECT_EQ(instance->GetMaterial(0), material);
    EXPECT_EQ(instance->GetMaterial(1), wood);
    struct Expected {
        u32 subset;
        std::vector<f32> firstX;
        std::vector<u32> indices;
    };
    // The mirrored child (the third, at x 20) has its first and third corner swapped.
    const Expected expected[] = {
        {0, {0, 20, 40}, {0, 1, 2, 5, 4, 3, 6, 7, 8}},
        {1, {10, 30}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Expected& e : expected) {
        const GFXMeshSubset* subset = mesh->GetSubsetAt(e.subset);
        ASSERT_EQ(subset->GetVertexBuffer()->GetVertexCount(), 3 * e.firstX.size()) << e.subset;
        ASSERT_EQ(subset->GetIndexBuffer()->GetIndexCount(), e.indices.size()) << e.subset;
        for (u32 c = 0; c < e.firstX.size(); ++c)
            EXPECT_EQ(subset->GetVertexBuffer()->GetPosition(3 * c), Vector3(e.firstX[c], 0, 0)) << e.subset;
        for (u32 i = 0; i < e.indices.size(); ++i)
            EXPECT_EQ(subset->GetIndexBuffer()->GetIndex(i), e.indices[i]) << e.subset << " index " << i;
    }
}

// Many small children: the merged buffers are allocated once at their final sizes. Grown child by
// child, each growth copied all merged so far (a thousand children allocated a hundred megabytes).
TEST_F(GroupMeshCombining, ManyChildrenAllocateTheMergedBuffersOnce)
{
    constexpr u32 kChildren = 1000;
    for (u32 i = 0; i < kChildren; ++i)
        AddChild({f32(i), 0, 0}, {1, 1, 1});
    static u64 meshBytes;
    meshBytes = 0;
    Memory::SetFailureInjector([](u32 size, MemoryTag tag) {
        meshBytes += tag == MemoryCategory::Meshes ? size : 0;
        return false;
    });
    const bool combined = group->CombineGroupChildren(target, String(), true);
    Memory::SetFailureInjector(nullptr);
    ASSERT_TRUE(combined);
    const GFXMeshSubset* subset = TargetMesh()->GetSubsetAt(0);
    ASSERT_EQ(subset->GetVertexBuffer()->GetVertexCount(), 3 * kChildren);
    EXPECT_EQ(subset->GetVertexBuffer()->GetPosition(3 * 999), Vector3(999, 0, 0));
    const u64 merged = u64(3 * kChildren) * subset->GetVertexBuffer()->GetStride() + 3 * kChildren * 2;
    EXPECT_LT(meshBytes, 2 * merged + 64 * 1024);
}

// Each child subset joins the first target subset, in the order they opened, of its material that
// stays below 65,535 vertices with it: an earlier one too, after later ones opened. Subsets of
// another material open in between and keep their place in that order.
TEST_F(GroupMeshCombining, EachChildJoinsTheFirstSubsetWithRoomForIt)
{
    GFXMaterial* wood = Named<GFXMaterial>(ResourceType::Material, "Wood");
    for (const auto& [vertices, with] : {std::pair{40000u, material}, std::pair{30000u, wood}, std::pair{30000u, material},
                                         std::pair{20000u, material}, std::pair{25000u, material},
                                         std::pair{5000u, material}, std::pair{10000u, material},
                                         std::pair{535u, material}})
        AddChild({0, 0, 0}, {1, 1, 1}, vertices, with);
    ASSERT_TRUE(group->CombineGroupChildren(target, String(), true));
    const GFXMeshInstance* instance =
        static_cast<ObjectShapeAttributes*>(target->GetAttributes(ObjectType::kShape))->GetMeshInstance();
    const std::pair<u32, GFXMaterial*> expected[] = {{65000, material}, {30000, wood}, {65000, material}, {535, material}};
    ASSERT_EQ(TargetMesh()->GetSubsetCount(), std::size(expected));
    for (u32 i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(TargetMesh()->GetSubsetAt(i)->GetVertexBuffer()->GetVertexCount(), expected[i].first) << i;
        EXPECT_EQ(instance->GetMaterial(i), expected[i].second) << i;
    }
}

// A child whose mesh has 100,000 subsets of 65,535 vertices (one vertex buffer shared by all):
// each opens a target subset of its own, and each was looked for among all opened before it,
// 5 * 10^9 comparisons, minutes under the sanitizers. The merged buffers are refused here, so
// what runs is the plan before them; the limit is a fault's, far above what placing them takes.
TEST_F(GroupMeshCombining, SubsetsThatEachOpenTheirOwnArePlacedInOnePass)
{
    constexpr u32 kSubsets = 100000;
    Object* child = AddChild({0, 0, 0}, {1, 1, 1}, 65535);
    GFXMesh* mesh = static_cast<ObjectShapeAttributes*>(child->GetAttributes(ObjectType::kShape))->GetMeshInstance()->GetMesh();
    const GFXMeshSubset* first = mesh->GetSubsetAt(0);
    for (u32 i = 1; i < kSubsets; ++i) {
        GFXMeshSubset* subset = mesh->AddSubset();
        ASSERT_NE(subset, nullptr);
        subset->SetVertexBuffer(first->GetVertexBuffer());
        subset->SetIndexBuffer(first->GetIndexBuffer());
    }
    static u32 refused;
    refused = 0;
    Memory::SetFailureInjector([](u32 size, MemoryTag tag) {
        const bool refuse = tag == MemoryCategory::Meshes && size >= 65535 * 12;
        refused += refuse ? 1 : 0;
        return refuse;
    });
    const auto start = std::chrono::steady_clock::now();
    const bool combined = group->CombineGroupChildren(target, String(), true);
    const auto spent = std::chrono::steady_clock::now() - start;
    Memory::SetFailureInjector(nullptr);
    EXPECT_FALSE(combined);
    // The game budget cannot hold the merged buffers: they are refused before any is made.
    EXPECT_EQ(refused, 0u);
    EXPECT_LT(spent, std::chrono::seconds(10));
}

// A merge past the game budget is refused whole, before any merged buffer is made, with the
// budget's one line: made one by one, the buffers that fitted were made, filled with zeros and
// thrown away (a second for 100,000 children). One that fits is still made, drawing on what
// was set aside for it.
TEST_F(GroupMeshCombining, AMergeThatTheBudgetCannotHoldIsRefusedBeforeAnyBufferIsMade)
{
    // Ten subsets of 40,000 vertices: no two share a target subset.
    for (u32 i = 0; i < 10; ++i)
        AddChild({f32(i), 0, 0}, {1, 1, 1}, 40000);
    const u64 merged = 10 * (2 * 40000 * u64(GFXVertexBuffer::GetFormatStride(kFormat)) + 2 * 3 * 2);
    static u32 bufferAllocations;
    Memory::SetFailureInjector([](u32 size, MemoryTag tag) {
        bufferAllocations += tag == MemoryCategory::Meshes && size >= 40000 ? 1 : 0;
        return false;
    });
    for (const auto& [room, combines] : {std::pair{merged / 2, false}, std::pair{2 * merged, true}}) {
        SCOPED_TRACE(combines);
        Object* into = NewObject(0);
        into->SetID(Object::kRuntimeIDBit | 2);
        bufferAllocations = 0;
        const u64 used = GameBudget::GetUsed();
        const u64 refusals = GameBudget::GetRefusalCount();
        GameBudget::SetLimit(used + room);
        EXPECT_EQ(group->CombineGroupChildren(into, String(), true), combines);
        const u64 refused = GameBudget::GetRefusalCount() - refusals;
        GameBudget::Reset();
        if (combines)
            EXPECT_GE(bufferAllocations, 10u);
        else
            EXPECT_EQ(bufferAllocations, 0u);
        EXPECT_EQ(refused, combines ? 0u : 1u) << ::testing::PrintToString(Warnings());
        if (!combines)
            EXPECT_EQ(GameBudget::GetUsed(), used);
    }
    Memory::SetFailureInjector(nullptr);
}

// A quit ends a long merge: the combining fails, with one line. The request cannot be taken back,
// so this test runs in a process of its own, as every test here does.
TEST_F(GroupMeshCombining, AQuitEndsTheMerge)
{
    for (u32 i = 0; i < 3; ++i)
        AddChild({f32(i), 0, 0}, {1, 1, 1});
    ScriptInterrupt::Request();
    EXPECT_FALSE(group->CombineGroupChildren(target, String(), true));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Group combining stopped: the player is quitting"});
}

} // namespace
