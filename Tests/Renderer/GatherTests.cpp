/*
 * Fills a scene with shapes, lights and effects in code, gathers one view of it and checks the
 * lists the renderer's passes read: mesh records with their order and flags, lights, occlusion
 * candidates, shadow lists and trails. The fixture's New helpers put objects into the scene with
 * up-to-date bounding volumes, which the gathering compares with the culling planes. A test then
 * changes flags or materials, calls Gather and reads the lists back. Scene and renderer live
 * through a whole test, so a test that makes objects per case hides or removes the earlier ones.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// A scene of objects in code, a camera at the origin and culling planes that keep the box
// [-50, 50] on every axis: what the gathering of one view reads.
class Gathering : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        renderer = new Renderer(kernel->GetGFXDevice());
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        renderer->SetScene(scene);
        // A plane keeps points where a * x + b * y + c * z + d is not negative: {1, 0, 0, 50}
        // keeps x from -50 up and {-1, 0, 0, 50} keeps x up to 50. Tests put objects at z -60 or
        // -90 to be out of view.
        const Plane planes[6] = {{1, 0, 0, 50}, {-1, 0, 0, 50}, {0, 1, 0, 50}, {0, -1, 0, 50}, {0, 0, 1, 50}, {0, 0, -1, 50}};
        for (u32 i = 0; i < 6; ++i)
            renderer->GetCullingPlanes()[i] = planes[i];
        camera = NewObject(ObjectType::kCamera, {0, 0, 0});
        static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))->UpdateProjection(0, 1.0f);
    }

    void TearDown() override
    {
        // The order matters: the renderer lets go of the scene before either is destroyed, objects
        // leave the scene before their release, and materials and meshes go after the objects that
        // use them. The kernel, whose device the renderer was built on, goes last.
        renderer->SetScene(nullptr);
        delete renderer;
        for (Object* object : objects) {
            scene->RemoveObject(object, false);
            object->Release();
        }
        scene->Release();
        for (Resource* resource : resources)
            resource->Release();
        kernel->Shutdown();
    }

    Object* NewObject(u32 kinds, const Vector3& position)
    {
        Object* object = ObjectFactory::GetInstance()->CreateObject(kinds, 0);
        EXPECT_NE(object, nullptr);
        object->SetFlags(Object::kFlagVisible, true);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        scene->AddObject(object);
        object->Update(true);
        object->ComputeBoundingVolumes();
        // Keeps the creation reference for TearDown; tests hide objects or take them out of the
        // scene but never release them.
        objects.push_back(object);
        return object;
    }

    GFXMaterial* NewMaterial(u8 sortKey = 127)
    {
        auto* material =
            static_cast<GFXMaterial*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::Material));
        resources.push_back(material);
        material->iSortKey = sortKey;
        return material;
    }

    // A shape whose mesh has one subset per material: a small triangle list of the given vertex
    // count and format around the object's origin.
    Object* NewShape(const Vector3& position, const std::vector<GFXMaterial*>& materials, u32 vertexCount = 3,
                     u8 format = 1)
    {
        auto* mesh = static_cast<GFXMesh*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::Mesh));
        resources.push_back(mesh);
        for (size_t s = 0; s < materials.size(); ++s) {
            GFXMeshSubset* subset = mesh->AddSubset();
            GFXVertexBuffer* vertices = GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageCPUOnly, 0, vertexCount);
            // x alternates between -0.5 and 0.5 while y cycles through -0.5, 0 and 0.5. The first
            // three vertices are (-0.5, -0.5), (0.5, 0) and (-0.5, 0.5), and larger counts repeat
            // within the same small box.
            for (u32 i = 0; i < vertexCount; ++i)
                vertices->SetPosition(i, {f32(i % 2) - 0.5f, f32(i % 3) * 0.5f - 0.5f, 0.0f});
            subset->SetVertexBuffer(vertices);
            // The subset holds the buffer from here on, so this function drops the reference it
            // got from Create.
            vertices->Release();
            subset->ComputeBoundingBox();
        }
        Object* object = NewObject(ObjectType::kShape, position);
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        shape->CreateMeshInstance(mesh);
        for (size_t s = 0; s < materials.size(); ++s)
            shape->GetMeshInstance()->SetSubsetMaterial(u32(s), materials[s]);
        // NewObject computed the volumes while the shape had no mesh. Without this second round
        // the object would be culled by volumes that do not include its triangles.
        object->InvalidateBoundingVolumesInternal(true, false);
        object->Update(true);
        object->ComputeBoundingVolumes();
        return object;
    }

    static GFXMeshInstance* InstanceOf(Object* object)
    {
        return static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape))->GetMeshInstance();
    }

    // A gathered light: type 1 point or 2 directional, with the flags that let it be gathered.
    Object* NewLight(u16 type, const Vector3& position, u32 color = 0xFFFFFFFF)
    {
        Object* object = NewObject(ObjectType::kLight, position);
        auto* light = static_cast<ObjectLightAttributes*>(object->GetAttributes(ObjectType::kLight));
        light->type = type;
        light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
        light->color = color;
        light->rangeFactor = 2.0f;
        // The type and range were set after NewObject computed the volumes, so they are computed
        // again.
        object->InvalidateBoundingVolumesInternal(true, false);
        object->Update(true);
        object->ComputeBoundingVolumes();
        return object;
    }

    // An effect object with one polygon trail that has points.
    Object* NewTrail(const Vector3& position)
    {
        auto* trail = static_cast<GFXPolygonTrail*>(GFXPolygonTrail::Create());
        resources.push_back(trail);
        trail->iMaxPoints = 8;
        trail->fPointInterval = 0.1f;
        trail->fPointLife = 10.0f;
        trail->iFlags = GFXPolygonTrail::AutoStart;
        Object* object = NewObject(ObjectType::kSfx, position);
        auto* sfx = static_cast<ObjectSfxAttributes*>(object->GetAttributes(ObjectType::kSfx));
        EXPECT_NE(sfx->CreatePolygonTrailInstance(trail), nullptr);
        // The zero step comes first, then one of 0.2, twice the point interval of 0.1, so that the
        // trail has points when its volumes are computed.
        sfx->Update(0.0f);
        sfx->Update(0.2f);
        object->Update(true);
        object->ComputeBoundingVolumes();
        return object;
    }

    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // runs on. A view that is not a main one adds no occlusion candidates and no shadow entries.
    void Gather(bool mainView = false) { ASSERT_TRUE(renderer->CollectVisibleObjects(camera, mainView)); }

    const RenderInfoList& List(Renderer::DrawList list) { return renderer->GetDrawList(list); }

    Kernel* kernel = nullptr;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    std::vector<Object*> objects;
    std::vector<Resource*> resources;
};

// Opaque records group by sort key (high first), then by material, then near to far; blended
// records go far to near whatever their material.
TEST_F(Gathering, SortOrders)
{
    GFXMaterial* late = NewMaterial(127);
    GFXMaterial* other = NewMaterial(127);
    GFXMaterial* early = NewMaterial(200);
    GFXMaterial* glass = NewMaterial(127);
    glass->iOpacity = 128;
    GFXMaterial* smoke = NewMaterial(127);
    smoke->iOpacity = 64;
    // Created at 40, 10, 20 and 30 from the camera, so neither distance order can come from the
    // order of creation.
    Object* far = NewShape({0, 0, -40}, {late, glass});
    Object* near = NewShape({0, 0, -10}, {late, other, smoke});
    Object* middle = NewShape({0, 0, -20}, {other, early, glass});
    Object* occluder = NewShape({0, 0, -30}, {late});
    // The option shows up as 0x100 in the sort group: 0x100 + 127 = 0x17F = 383, ahead of the
    // highest key here, 200. Keys fit in a byte, so an occluder sorts ahead whatever its
    // material's key.
    InstanceOf(occluder)->SetOptions(GFXMeshInstance::kOptionDynamicOccluder);
    Gather();

    struct Expected {
        Object* object;
        u32 subset;
        u16 sortGroup;
    };
    // Materials group by address: whichever of the two key-127 materials is lower comes first.
    const bool lateFirst = std::less<const void*>()(late, other);
    // Within a material the nearer record comes first: 10 before 40 for one, 10 before 20 for the
    // other.
    std::vector<Expected> lateRecords{{near, 0, 127}, {far, 0, 127}};
    std::vector<Expected> otherRecords{{near, 1, 127}, {middle, 0, 127}};
    std::vector<Expected> opaque{{occluder, 0, 0x17F}, {middle, 1, 200}};
    for (const Expected& e : lateFirst ? lateRecords : otherRecords)
        opaque.push_back(e);
    for (const Expected& e : lateFirst ? otherRecords : lateRecords)
        opaque.push_back(e);
    // Distances 40, 20 and 10, the reverse of the opaque rule, because blending needs what lies
    // behind to be drawn first.
    const std::vector<Expected> blended{{far, 1, 127}, {middle, 2, 127}, {near, 2, 127}};

    for (const auto& [list, expected] : {std::pair{Renderer::kOpaqueMeshes, opaque}, std::pair{Renderer::kBlendedMeshes, blended}}) {
        const RenderInfoList& records = List(list);
        ASSERT_EQ(records.GetCount(), expected.size()) << list;
        for (u32 i = 0; i < records.GetCount(); ++i) {
            EXPECT_EQ(records[i].object, expected[i].object) << list << " record " << i;
            EXPECT_EQ(records[i].subsetIndex, expected[i].subset) << list << " record " << i;
            EXPECT_EQ(records[i].sortGroup, expected[i].sortGroup) << list << " record " << i;
        }
    }
    // The record fields the passes read.
    const RenderInfo& first = List(Renderer::kBlendedMeshes)[0];
    EXPECT_EQ(first.material, glass);
    EXPECT_EQ(first.renderable, InstanceOf(far));
    // The kind is the vertex format given to NewShape, 1 by default. The camera distance is kept
    // squared, 40 * 40 = 1600, and the opacity stays 1 although the material's is 128, so the
    // material's share is not folded into the record.
    EXPECT_EQ(first.kind, 1);
    EXPECT_FLOAT_EQ(first.cameraDistance, 40.0f * 40.0f);
    EXPECT_FLOAT_EQ(first.opacity, 1.0f);
}

TEST_F(Gathering, BlendedClassification)
{
    struct Case {
        const char* name;
        std::function<void(GFXMaterial&, GFXMeshInstance&)> change;
        bool blended;
    };
    // 254 is one step below full, the smallest change that blends. Mode 9 stays opaque between the
    // blending modes 8 and 11, so the modes cannot be tested as a range. An override with weight 0
    // leaves the material's own opacity in force.
    const Case cases[] = {
        {"plain", [](GFXMaterial&, GFXMeshInstance&) {}, false},
        {"instance opacity 254", [](GFXMaterial&, GFXMeshInstance& i) { i.SetOpacity(254); }, true},
        {"material opacity 254", [](GFXMaterial& m, GFXMeshInstance&) { m.iOpacity = 254; }, true},
        {"combine mode 8", [](GFXMaterial& m, GFXMeshInstance&) { m.iTextureCombineMode = 8; }, true},
        {"combine mode 11", [](GFXMaterial& m, GFXMeshInstance&) { m.iTextureCombineMode = 11; }, true},
        {"combine mode 9", [](GFXMaterial& m, GFXMeshInstance&) { m.iTextureCombineMode = 9; }, false},
        {"additive", [](GFXMaterial& m, GFXMeshInstance&) { m.iFlags |= GFXMaterial::kFlagAdditiveBlending; }, true},
        {"fresnel alpha", [](GFXMaterial& m, GFXMeshInstance&) { m.iFlags |= GFXMaterial::kFlagFresnelAlpha; }, true},
        {"inverse fresnel alpha",
         [](GFXMaterial& m, GFXMeshInstance&) { m.iFlags |= GFXMaterial::kFlagInverseFresnelAlpha; }, true},
        {"vertex alpha", [](GFXMaterial& m, GFXMeshInstance&) { m.iFlags2 |= GFXMaterial::kFlag2UseVertexAlpha; }, true},
        {"overridden opacity", [](GFXMaterial&, GFXMeshInstance& i) { i.OverrideSubsetMaterialOpacity(0, 0.5f, 1.0f); },
         true},
        {"overridden opacity without weight",
         [](GFXMaterial&, GFXMeshInstance& i) { i.OverrideSubsetMaterialOpacity(0, 0.5f, 0.0f); }, false},
        // An effect map without a texture has no alpha to blend.
        {"effect map flag without texture",
         [](GFXMaterial& m, GFXMeshInstance&) { m.iFlags |= GFXMaterial::kFlagEffectMap0Texture; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GFXMaterial* material = NewMaterial();
        Object* object = NewShape({0, 0, -10}, {material});
        c.change(*material, *InstanceOf(object));
        Gather();
        // The subset must be in exactly one of the lists; both counts are checked so that a record
        // can neither appear twice nor vanish.
        EXPECT_EQ(List(Renderer::kBlendedMeshes).GetCount(), c.blended ? 1u : 0u);
        EXPECT_EQ(List(Renderer::kOpaqueMeshes).GetCount(), c.blended ? 0u : 1u);
        object->SetFlags(Object::kFlagVisible, false);
    }
}

TEST_F(Gathering, BatchCandidates)
{
    struct Case {
        const char* name;
        u32 vertices;
        u8 format;
        std::function<void(GFXMaterial&, GFXMeshInstance&)> change;
        bool candidate;
    };
    const auto none = [](GFXMaterial&, GFXMeshInstance&) {};
    // 32 vertices is the last count allowed, and formats 1 and 15 qualify while 2 does not. An
    // override of the UV offset keeps the subset a candidate, since an append to the dynamic batch
    // takes an offset and a scale; a colour override excludes it.
    const Case cases[] = {
        {"32 vertices", 32, 1, none, true},
        {"33 vertices", 33, 1, none, false},
        {"format 15", 24, 15, none, true},
        {"format 2", 24, 2, none, false},
        {"normal map", 24, 1, [](GFXMaterial& m, GFXMeshInstance&) { m.iFlags |= 0x4; }, false},
        {"combine mode 10", 24, 1, [](GFXMaterial& m, GFXMeshInstance&) { m.iTextureCombineMode = 10; }, false},
        {"UV offset override kept",
         24, 1, [](GFXMaterial&, GFXMeshInstance& i) { i.SetSubsetMaterialEffectMap0AdditionalUVOffset(0, {0.5f, 0}); },
         true},
        {"colour override",
         24, 1, [](GFXMaterial&, GFXMeshInstance& i) { i.OverrideSubsetMaterialDiffuse(0, 0xFF0000FF); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GFXMaterial* material = NewMaterial();
        Object* object = NewShape({0, 0, -10}, {material}, c.vertices, c.format);
        c.change(*material, *InstanceOf(object));
        Gather();
        ASSERT_EQ(List(Renderer::kOpaqueMeshes).GetCount(), 1u);
        const RenderInfo& info = List(Renderer::kOpaqueMeshes)[0];
        EXPECT_EQ((info.drawFlags & RenderInfo::kFlagBatchCandidate) != 0, c.candidate);
        EXPECT_EQ(info.kind, c.format);
        object->SetFlags(Object::kFlagVisible, false);
    }
}

TEST_F(Gathering, SubsetsOutsideTheViewAreLeftOut)
{
    GFXMaterial* material = NewMaterial();
    // In view at z -10. The next shape, at -60, lies past the plane at 50, and the third is within
    // the planes but hidden.
    NewShape({0, 0, -10}, {material});
    NewShape({0, 0, -60}, {material});
    Object* hidden = NewShape({10, 0, -10}, {material});
    hidden->SetFlags(Object::kFlagVisible, false);
    Gather();
    ASSERT_EQ(List(Renderer::kOpaqueMeshes).GetCount(), 1u);
    EXPECT_EQ(renderer->GetVisibleShapes().GetCount(), 1u);
}

// Lights are switched on only with every ancestor visible, and the pass bits count on the chain.
TEST_F(Gathering, LightSelectionFollowsTheParentChain)
{
    // The light itself stays visible and in view in all four cases; only the parent's flags and
    // the kind of pass change, so a missing light is the parent's doing.
    Object* parent = NewObject(ObjectType::kDummy, {0, 0, -5});
    Object* light = NewLight(ObjectLightAttributes::kTypePoint, {0, 0, -10});
    light->SetParent(parent, true);
    struct Case {
        const char* name;
        u32 parentFlagsOn;
        u32 parentFlagsOff;
        bool reflection;
        bool gathered;
    };
    const Case cases[] = {
        {"visible parent", 0, 0, false, true},
        {"hidden parent", 0, Object::kFlagVisible, false, false},
        {"parent not reflected, normal view", Object::kFlagCannotBeReflected, 0, false, true},
        {"parent not reflected, reflection view", Object::kFlagCannotBeReflected, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags go back to a known state before the case's own are applied, so a case does
        // not inherit what an earlier one set.
        parent->SetFlags(Object::kFlagVisible | Object::kFlagCannotBeReflected, false);
        parent->SetFlags(Object::kFlagVisible, true);
        parent->SetFlags(c.parentFlagsOn, true);
        parent->SetFlags(c.parentFlagsOff, false);
        // The not-reflected flag counts in a reflection pass alone: the third and fourth cases
        // differ in nothing else.
        renderer->SetReflectionPass(c.reflection);
        Gather();
        EXPECT_EQ(renderer->GetVisibleLights().GetCount(), c.gathered ? 1u : 0u);
    }
}

TEST_F(Gathering, LightRecordsAndDirectionalLightsOutsideTheView)
{
    Object* point = NewLight(ObjectLightAttributes::kTypePoint, {0, 0, -10}, 0x80FF40FF);
    // Left out: at 90 from the camera it is far beyond the planes at 50. The directional light at
    // the same place is kept, because its position has no bearing on what it lights.
    NewLight(ObjectLightAttributes::kTypePoint, {0, 0, -90});
    Object* sun = NewLight(ObjectLightAttributes::kTypeDirectional, {0, 0, -90});
    Gather();
    ASSERT_EQ(renderer->GetVisibleLights().GetCount(), 2u);
    const Array<GFXDevice::GFXLight>& records = renderer->GetVisibleLightRecords();
    for (u32 i = 0; i < 2; ++i) {
        const GFXDevice::GFXLight& record = records[i];
        if (renderer->GetVisibleLights()[i] == point) {
            EXPECT_EQ(record.iKind, ObjectLightAttributes::kTypePoint);
            EXPECT_FLOAT_EQ(record.z, -10.0f);
            // 1 / 2, from the range factor that NewLight sets.
            EXPECT_FLOAT_EQ(record.fInvRange, 0.5f);
            EXPECT_EQ(record.iColor, 0x80FF40FFu);
        } else {
            EXPECT_EQ(renderer->GetVisibleLights()[i], sun);
            EXPECT_EQ(record.iKind, ObjectLightAttributes::kTypeDirectional);
            // A directional light shines along its object's Z axis negated.
            EXPECT_FLOAT_EQ(record.z, -1.0f * sun->GetTransform().ComputeGlobalZAxis().z);
        }
    }
}

// Past the light limit the first 128 lights are sorted near to far; the rest keep their places.
TEST_F(Gathering, LightsPastTheLimitKeepTheirPlaces)
{
    // Runs the check within the limit and past it. The 128 lights of the first round are taken out
    // of the scene before the second, but stay in the objects list for TearDown to release.
    for (const u32 count : {128u, 130u}) {
        SCOPED_TRACE(count);
        for (Object* object : objects)
            if (object->HasKinds(ObjectType::kLight))
                scene->RemoveObject(object, false);
        // Lights farther the later they are made, so that the list order (by address) is not
        // the distance order.
        for (u32 i = 0; i < count; ++i)
            NewLight(ObjectLightAttributes::kTypePoint, {0, 0, -1.0f - f32((i * 37) % count) * 0.3f});
        // 37 shares no factor with 128 or 130, so each light gets a distance of its own, from 1 to
        // at most 1 + 129 * 0.3 = 39.7, inside the planes at 50. With 130 lights, light 1 is at
        // 12.1 and light 4 at 6.4.
        Gather();
        const Array<Object*>& lights = renderer->GetVisibleLights();
        ASSERT_EQ(lights.GetCount(), count);
        std::vector<f32> distances;
        for (u32 i = 0; i < count; ++i)
            distances.push_back(-renderer->GetVisibleLightRecords()[i].z);
        if (count <= renderer->GetLightLimit()) {
            // Within the limit nothing is sorted: the list stays in scene order.
            for (u32 i = 0; i < count; ++i)
                EXPECT_EQ(lights[i], scene->GetFastAccessObjectAt(2, i)) << i;
            continue;
        }
        // The sorted part is the first 128 in scene order, not the 128 nearest: the last two
        // places are left alone even when their lights are nearer than some before them.
        for (u32 i = 1; i < 128; ++i)
            EXPECT_LE(distances[i - 1], distances[i]) << i;
        for (u32 i = 128; i < count; ++i)
            EXPECT_EQ(lights[i], scene->GetFastAccessObjectAt(2, i)) << i;
    }
}

TEST_F(Gathering, OcclusionCandidates)
{
    GFXMaterial* material = NewMaterial();
    Object* outside = NewShape({0, 0, -10}, {material});
    // Its box contains the camera, so it is not a candidate.
    Object* around = NewShape({0, 0, 0}, {material});
    Object* exempt = NewShape({0, 0, -20}, {material});
    exempt->SetFlags(Object::kFlagCannotBeOccluded, true);
    Object* occluder = NewShape({0, 0, -30}, {material});
    // An occluder is no candidate itself, so of the four shapes just the first is left.
    InstanceOf(occluder)->SetOptions(GFXMeshInstance::kOptionDynamicOccluder);
    auto* attributes = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    ObjectCameraAttributes::OcclusionData& data = attributes->GetOcclusionData();

    Gather(false);
    EXPECT_TRUE(data.candidates.IsEmpty()) << "only main views collect";
    Gather(true);
    ASSERT_EQ(data.candidates.GetCount(), 1u);
    EXPECT_EQ(data.candidates[0], outside);
    EXPECT_EQ(data.queriesNeeded, 1);
    (void)around;
    // A hidden object stays out of the lists, unless it is exempt.
    data.candidates.RemoveAll(false, true);
    // Plants an occlusion result by hand. Both objects are marked as occluded, so the exempt one
    // shows that its flag outranks the result, and three of the four shapes stay visible.
    data.occludedObjects.Add(outside, 2);
    data.occludedObjects.Add(exempt, 2);
    data.resultsPending = 1;
    // Not a main view: stored results are applied here even though no candidates are collected.
    Gather(false);
    EXPECT_EQ(renderer->GetVisibleShapes().GetCount(), 3u);
    for (const Object* object : renderer->GetVisibleShapes())
        EXPECT_NE(object, outside);
    data.Reset();
}

// In a main view the shadow manager gets the visible receivers, the casters (out of view too,
// unless their instance says otherwise) and the shadow-casting lights; other views add nothing.
TEST_F(Gathering, ShadowListsOfAMainView)
{
    GFXMaterial* material = NewMaterial();
    material->SetCastsShadows(true);
    material->SetReceivesShadows(true);
    Object* inView = NewShape({0, 0, -10}, {material});
    Object* outside = NewShape({0, 0, -90}, {material});
    Object* ignored = NewShape({5, 0, -90}, {material});
    InstanceOf(ignored)->SetOptions(GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum);
    Object* sun = NewLight(ObjectLightAttributes::kTypeDirectional, {0, 0, -5});
    // Bit 0x2 makes this light cast shadows; the light added next lacks it and must not be listed.
    static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight))->flags |= 0x2;
    NewLight(ObjectLightAttributes::kTypeDirectional, {0, 0, -5});
    RendererShadowManager& shadows = renderer->GetShadowManager();
    ASSERT_TRUE(shadows.IsEnabled());

    for (const bool mainView : {false, true}) {
        SCOPED_TRACE(mainView);
        // The manager's lists are emptied before each round, so the counts below come from a
        // single Gather.
        shadows.ResetFrameLists();
        Gather(mainView);
        if (!mainView) {
            EXPECT_EQ(shadows.GetReceiverCount() + shadows.GetCasterCount() + shadows.GetShadowLightCount(), 0u);
            continue;
        }
        ASSERT_EQ(shadows.GetReceiverCount(), 1u);
        EXPECT_EQ(shadows.GetReceiverAt(0), inView);
        std::vector<Object*> casters;
        for (u32 i = 0; i < shadows.GetCasterCount(); ++i) {
            casters.push_back(shadows.GetCasterAt(i).object);
            // One shadow light is gathered, and each caster carries mask 1.
            EXPECT_EQ(shadows.GetCasterAt(i).lightMask, 1);
            EXPECT_EQ(shadows.GetCasterAt(i).terrain, 0);
        }
        std::sort(casters.begin(), casters.end());
        std::vector<Object*> expected{inView, outside};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(casters, expected);
        ASSERT_EQ(shadows.GetShadowLightCount(), 1u);
        EXPECT_EQ(shadows.GetShadowLightAt(0), sun);
    }
    // Empties the lists before TearDown releases the objects they point to.
    shadows.ResetFrameLists();
}

// With the ocean splitting effects, what lies across the surface from the camera goes to the
// first lists (drawn before the ocean) and the rest to the second.
TEST_F(Gathering, TrailsAcrossTheWaterAreDrawnBeforeTheOcean)
{
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    // The surface is at y -5 and the camera at y 0, above it, so the trail at y -10 lies across
    // the water and the one at y 0 on the camera's side.
    scene->GetOcean().position.y = -5.0f;
    Object* below = NewTrail({0, -10, -10});
    Object* above = NewTrail({0, 0, -20});
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split);
        // 0x2 is the flag that splits effects at the surface; without it both trails go to the
        // second list.
        scene->GetOcean().flags = u16(split ? 0x2 : 0x0);
        Gather();
        ASSERT_EQ(renderer->GetVisibleSfx().GetCount(), 2u);
        const RenderInfoList& first = List(Renderer::kPolygonTrails1);
        const RenderInfoList& second = List(Renderer::kPolygonTrails2);
        ASSERT_EQ(first.GetCount(), split ? 1u : 0u);
        ASSERT_EQ(second.GetCount(), split ? 1u : 2u);
        if (split) {
            EXPECT_EQ(first[0].object, below);
            EXPECT_EQ(second[0].object, above);
        }
        // A trail record has no material to take a key from, so its group is 127, the same as the
        // default key of NewMaterial.
        for (const RenderInfo& info : second) {
            EXPECT_EQ(info.sortGroup, 127);
            EXPECT_EQ(info.material, nullptr);
            EXPECT_FLOAT_EQ(info.opacity, 1.0f);
        }
    }
    scene->DestroyOcean(false);
}

} // namespace
