// The mesh passes and the dynamic batch drawn on Mesa's OpenGL ES 2.0 (llvmpipe): records put
// straight into the renderer's draw lists, the picture read back.
#include "MeshPassFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Corvane::EngineCore;
using namespace MeshPassFixture;

class MeshPassMesa : public MeshScene {};

// A crate turned into its mirror image (negative determinant) keeps its front faces when it is
// merged: its triangles are written with their winding reversed, whatever the batch's kind.
TEST_F(MeshPassMesa, MirroredRecordKeepsItsFrontFacesInEveryKindOfBatch)
{
    struct Case {
        const char* name;
        bool firstIndexed, othersIndexed;
    };
    const Case cases[] = {
        {"indexed", true, true},
        {"de-indexed", false, true},
        {"unindexed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        GFXMaterial* material = Material(0xFF4020FF);
        AddCrate(-0.6f, material, c.firstIndexed, false);
        AddCrate(0.0f, material, c.othersIndexed, true);
        AddCrate(0.6f, material, c.othersIndexed, false);
        const u32 before = device->GetFrameStatistics().iDrawCalls;
        const std::vector<u8> pixels = DrawOpaque();
        EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, 1u) << "the three crates are one draw";
        for (f32 x : {-0.6f, 0.0f, 0.6f})
            EXPECT_TRUE(Lit(pixels, x)) << "crate at " << x;
    }
}

// With the reversed vertex layout the batch has no buffer for a format-1 subset: the batch
// cannot take such a record, which is then drawn on its own instead of being lost.
TEST_F(MeshPassMesa, RecordTheBatchCannotTakeIsDrawnOnItsOwn)
{
    renderer->DestroyDynamicBuffers();
    device->GetCapabilities().bAlternateVertexLayout = 1;
    renderer->CreateDynamicBuffers();
    GFXMaterial* material = Material(0x20FF40FF);
    AddCrate(-0.5f, material, true, false);
    AddCrate(0.5f, material, true, false);
    const std::vector<u8> pixels = DrawOpaque();
    device->GetCapabilities().bAlternateVertexLayout = 0;
    EXPECT_TRUE(Lit(pixels, -0.5f));
    EXPECT_TRUE(Lit(pixels, 0.5f));
}

// A full batch is drawn at once; the records after it open a new one.
TEST_F(MeshPassMesa, BatchesFollowMaterialsAndRecordsWithoutBatchingDrawAlone)
{
    GFXMaterial* red = Material(0xFF2020FF);
    GFXMaterial* blue = Material(0x2020FFFF);
    AddCrate(-0.75f, red, true, false);
    AddCrate(-0.45f, red, true, false);
    AddCrate(-0.15f, blue, true, false);
    AddCrate(0.15f, blue, false, false);
    AddCrate(0.45f, red, true, false);
    const u32 before = device->GetFrameStatistics().iDrawCalls;
    const std::vector<u8> pixels = DrawOpaque();
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - before, 3u) << "red pair, blue pair, last red alone";
    for (f32 x : {-0.75f, -0.45f, -0.15f, 0.15f, 0.45f})
        EXPECT_TRUE(Lit(pixels, x)) << "crate at " << x;
    EXPECT_GT(At(pixels, -0.75f)[0], At(pixels, -0.75f)[2]);
    EXPECT_GT(At(pixels, 0.15f)[2], At(pixels, 0.15f)[0]);
}

} // namespace

namespace {

using namespace Corvane::EngineCore;
using namespace MeshPassFixture;

class MeshPassDetail : public MeshScene {};

// From a screen size of 1.0 the culled triangles are drawn, below it the level of detail.
TEST_F(MeshPassDetail, ScreenSizeOneSelectsTheCulledTrianglesAndBelowTheLevelOfDetail)
{
    struct Case {
        f32 screenSize;
        bool upperLeft, lowerRight;
    };
    const Case cases[] = {{1.0f, true, false}, {0.999f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenSize);
        Clear();
        AddCrate(0.0f, Material(0xFFFFFFFF), true, false, false);
        auto* instance = static_cast<GFXMeshInstance*>(renderer->GetDrawList(Renderer::kOpaqueMeshes)[0].renderable);
        renderer->GetDrawList(Renderer::kOpaqueMeshes)[0].screenSize = c.screenSize;
        GFXMeshSubset* subset = instance->GetMesh()->GetSubsetAt(0);
        // The level of detail keeps the lower-right triangle, the culling the upper-left one.
        GFXIndexBuffer* lod = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 3);
        ASSERT_TRUE(lod->Lock(GFXIndexBuffer::kLockWrite));
        for (u32 i = 0; i < 3; ++i)
            lod->SetIndex(i, i);
        lod->Unlock();
        subset->AddLOD(lod, 1.0f);
        lod->Release();
        ASSERT_TRUE(instance->CreateCullingTree(0));
        GFXIndexBuffer* culled = instance->GetCullingIndexBuffer(0);
        ASSERT_NE(culled, nullptr);
        ASSERT_TRUE(culled->Lock(GFXIndexBuffer::kLockWrite, 0, 3));
        const u32 upperLeft[3] = {0, 2, 3};
        for (u32 i = 0; i < 3; ++i)
            culled->SetIndex(i, upperLeft[i]);
        culled->Unlock();
        culled->SetDrawIndexCount(3);
        const std::vector<u8> pixels = DrawOpaque();
        EXPECT_EQ(At(pixels, -0.06f, 0.06f)[0] != 0x20, c.upperLeft);
        EXPECT_EQ(At(pixels, 0.06f, -0.06f)[0] != 0x20, c.lowerRight);
    }
}

// The palette has one entry per joint entry of the subset, so that the vertices' joint indices
// meet their own joint; an entry naming no joint keeps its place with the identity.
TEST_F(MeshPassDetail, SkinningPaletteKeepsOneEntryPerSubsetJoint)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(skeleton->AddJoint("hip", {0.0f, 1.0f, 0.0f}, Quaternion(), {1.0f, 1.0f, 1.0f}));
    ASSERT_TRUE(skeleton->AddJoint("knee", {0.0f, 2.0f, 0.0f}, Quaternion(), {1.0f, 1.0f, 1.0f}));
    GFXMesh* mesh = QuadMesh(true);
    GFXMeshSubset* subset = mesh->GetSubsetAt(0);
    subset->AddJoint(GFXSkeleton::ComputeJointKey("knee"));
    subset->AddJoint(GFXSkeleton::ComputeJointKey("missing"));
    subset->AddJoint(GFXSkeleton::ComputeJointKey("hip"));
    subset->ResolveJoints(skeleton);
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    ASSERT_NE(instance.GetSkinningData(), nullptr);
    GFXSkinningData& skinning = *instance.GetSkinningData();
    const u32 knee = skeleton->FindJointIndex(GFXSkeleton::ComputeJointKey("knee"));
    const u32 hip = skeleton->FindJointIndex(GFXSkeleton::ComputeJointKey("hip"));

    renderer->SetupSubsetSkinning(mesh, &instance, subset);
    const Array<Matrix44*>& palette = device->GetInputs().aSkinningMatrices;
    ASSERT_EQ(palette.GetCount(), 3u);
    EXPECT_EQ(palette[0], &skinning.GetJoint(knee).mSkinMatrix);
    const Matrix44 identity;
    EXPECT_EQ(std::vector<f32>(palette[1]->m, palette[1]->m + 16), std::vector<f32>(identity.m, identity.m + 16));
    EXPECT_EQ(palette[2], &skinning.GetJoint(hip).mSkinMatrix);
    device->GetInputs().aSkinningMatrices.RemoveAll(false, true);
    instance.SetMesh(nullptr);
    mesh->Release();
}

} // namespace

namespace {

using namespace Corvane::EngineCore;
using namespace MeshPassFixture;

class LightSelection : public MeshScene {
protected:
    // A light of the view: its object (parented when asked) and its record.
    void AddLight(u16 kind, u32 flags, Object* parent, u32 color = 0xFFFFFFFF, u16 mask = 1, Vector3 at = {},
                  f32 inverseRange = 0.0f)
    {
        Object* light = kernel->GetObjectFactory()->CreateObject(ObjectType::kLight, 0);
        auto* attributes = static_cast<ObjectLightAttributes*>(light->GetAttributes(ObjectType::kLight));
        attributes->type = kind;
        attributes->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | flags;
        attributes->clipMask = mask;
        if (parent != nullptr)
            light->SetParent(parent, false);
        objects.push_back(light);
        renderer->GetVisibleLights().Add(light);
        renderer->GetVisibleLightRecords().Add(GFXDevice::GFXLight{kind, 0, at.x, at.y, at.z, inverseRange, color});
    }
    u32 Selected(Object* object)
    {
        for (Array<GFXDevice::GFXLight*>& list : device->GetInputs().aLights)
            list.RemoveAll(false, true);
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        renderer->SetupObjectLights(object, shape->GetMeshInstance()->GetMesh()->GetSubsetAt(0), 1);
        u32 count = 0;
        for (Array<GFXDevice::GFXLight*>& list : device->GetInputs().aLights)
            count += list.GetCount();
        for (Array<GFXDevice::GFXLight*>& list : device->GetInputs().aLights)
            list.RemoveAll(false, true);
        return count;
    }
    void TearDown() override
    {
        renderer->GetVisibleLights().RemoveAll(false, true);
        renderer->GetVisibleLightRecords().RemoveAll(false, true);
        MeshScene::TearDown();
    }
};

TEST_F(LightSelection, TakesAtMostTheLightLimit)
{
    Object* crate = AddCrate(0.0f, Material(0xFFFFFFFF), true, false);
    for (u32 i = 0; i < 130; ++i)
        AddLight(ObjectLightAttributes::kTypeDirectional, 0, nullptr);
    EXPECT_EQ(Selected(crate), 128u);
    renderer->SetLightLimit(2);
    EXPECT_EQ(Selected(crate), 2u);
}

// Parent bits 0x8 (the parent itself) and 0x10 (the parent's descendants), the colour, the
// excluded flag, the mask and the reach of a point light.
TEST_F(LightSelection, FollowsParentBitsMasksAndReach)
{
    Object* group = kernel->GetObjectFactory()->CreateObject(0, 0);
    objects.push_back(group);
    Object* crate = AddCrate(0.0f, Material(0xFFFFFFFF), true, false);
    crate->SetParent(group, true);
    struct Case {
        const char* name;
        u16 kind;
        u32 flags;
        Object* parent;
        u32 color;
        u16 mask;
        Vector3 at;
        f32 inverseRange;
        u32 expected;
    };
    const Case cases[] = {
        {"own parent, itself only", 2, 0x8, crate, 0xFFFFFFFF, 1, {}, 0.0f, 1},
        {"other parent, itself only", 2, 0x8, group, 0xFFFFFFFF, 1, {}, 0.0f, 0},
        {"descendants of the parent", 2, 0x10, group, 0xFFFFFFFF, 1, {}, 0.0f, 1},
        {"descendants, own parent", 2, 0x10, crate, 0xFFFFFFFF, 1, {}, 0.0f, 0},
        {"parent and descendants", 2, 0x18, crate, 0xFFFFFFFF, 1, {}, 0.0f, 1},
        {"parent bits without a parent", 2, 0x8, nullptr, 0xFFFFFFFF, 1, {}, 0.0f, 0},
        {"black", 2, 0, nullptr, 0x000000FF, 1, {}, 0.0f, 0},
        {"excluded", 2, 0x40, nullptr, 0xFFFFFFFF, 1, {}, 0.0f, 0},
        {"other mask", 2, 0, nullptr, 0xFFFFFFFF, 2, {}, 0.0f, 0},
        {"point in reach", 1, 0, nullptr, 0xFFFFFFFF, 1, {0.5f, 0.0f, 0.0f}, 1.0f, 1},
        {"point beyond reach", 1, 0, nullptr, 0xFFFFFFFF, 1, {3.0f, 0.0f, 0.0f}, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->GetVisibleLights().RemoveAll(false, true);
        renderer->GetVisibleLightRecords().RemoveAll(false, true);
        AddLight(c.kind, c.flags, c.parent, c.color, c.mask, c.at, c.inverseRange);
        EXPECT_EQ(Selected(crate), c.expected);
    }
}

} // namespace
