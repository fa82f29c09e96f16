/*
 * Checks how mesh colliders and terrain chunks reach the physics world, mostly by casting rays at
 * flat floors whose height and place are known. A typical test builds a floor mesh, wraps it in a
 * collider object, lets the object enter the scene, which makes the geometry, then changes
 * something and casts again. Others look at the records behind the geometry: enabled state, shared
 * triangles, budget, reference counts and saved options. Both suite names are aliases of one
 * fixture, which supplies the world, scene and factory used throughout.
 */
#include "PhysicsTestsSupport.h"

#include "../SceneSupport/ChildProcess.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Corvane::EngineCore;
using namespace PhysicsTestsSupport;

namespace {

using Colliders = PhysicsTest;
using TerrainChunks = PhysicsTest;

// A function-local static, because the warning callback is a plain function pointer and can carry
// no state of its own. The lines outlive a test, so a test clears them before it counts on their
// positions.
std::vector<std::string>& Warnings()
{
    static std::vector<std::string> lines;
    return lines;
}

// Stores the text as a std::string, so the caller's buffer need not outlive the call.
void KeepWarning(u32 /*category*/, const char* text)
{
    Warnings().push_back(text);
}

// The starting distance of -1 and surface of 99 are values no test here expects, so an output the
// cast failed to write shows up in the comparison.
struct Hit {
    bool found = false;
    Object* object = nullptr;
    Vector3 point;
    Vector3 normal;
    f32 distance = -1.0f;
    u8 surface = 99;
};

// Turns a start and a length into the two end points the world's cast takes: from y = 5 with
// length 10 the segment runs down to y = -5. The length therefore decides what can be reached, not
// just the direction.
Hit CastDown(SceneDynamicsManager* world, const Vector3& from, f32 length)
{
    Hit hit;
    hit.found = world->GetFirstHitCollider(from, from - Vector3(0, length, 0), hit.object, hit.point, hit.normal,
                                           hit.distance, hit.surface);
    return hit;
}

TEST_F(Colliders, RayHitsTheMeshWithPointNormalDistanceAndSurface)
{
    Object* floor = NewColliderObject(NewFloorMesh(5), {0, 1, 0});
    ASSERT_EQ(Collider(floor)->GetGeomKeyCount(), 1u);
    // The material is set after the geometry was built, and the cast must still report its surface
    // ID. The surface is thus not fixed at the moment the collider enters the scene.
    auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
    material->SetSurfaceID(7);
    static_cast<ObjectShapeAttributes*>(floor->GetAttributes(ObjectType::kShape))->GetMeshInstance()->SetSubsetMaterial(0, material);
    material->Release();

    Hit hit = CastDown(world, {1, 5, 1}, 10);
    // The floor lies at y = 1 and the ray starts at y = 5, which gives the distance of 4 and, for
    // a floor seen from above, a normal pointing up.
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.object, floor);
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    EXPECT_EQ(hit.surface, 7);

    Object* found = nullptr;
    Vector3 point, normal;
    f32 distance = 0;
    // The last argument filters by surface ID: the same segment hits when asked for 7, the floor's
    // surface, and misses when asked for 8.
    EXPECT_TRUE(world->GetFirstHitColliderWithID({1, 5, 1}, {1, -5, 1}, found, point, normal, distance, 7));
    EXPECT_FALSE(world->GetFirstHitColliderWithID({1, 5, 1}, {1, -5, 1}, found, point, normal, distance, 8));

    // A hit exactly at the end of the segment does not count; a zero-length ray never hits.
    EXPECT_FALSE(CastDown(world, {1, 5, 1}, 4).found);
    // Length 0 makes both end points equal, so the segment has no direction. The cast after it
    // misses for another reason: x = 9 is past the floor's edge.
    EXPECT_FALSE(CastDown(world, {1, 5, 1}, 0).found);
    EXPECT_FALSE(CastDown(world, {9, 5, 1}, 10).found);
}

TEST_F(Colliders, MovingTheObjectMovesItsGeometryButScaleStaysBaked)
{
    Object* floor = factory->CreateObject(ObjectType::kShape | ObjectType::kCollider, 0);
    objects.push_back(floor);
    // The scale has to be in place before SetScene, because entering the scene builds the geometry
    // with the scale of that moment.
    floor->GetTransform().SetScale({2, 2, 2});
    floor->Update(true);
    static_cast<ObjectShapeAttributes*>(floor->GetAttributes(ObjectType::kShape))->CreateMeshInstance(NewFloorMesh(1));
    floor->SetScene(scene);
    // x = 1.5 lies on the doubled floor. The same x is cast again after the scale has gone back to
    // 1, and must still hit: the triangles keep the scale they were built with.
    EXPECT_TRUE(CastDown(world, {1.5f, 5, 0}, 10).found);
    floor->GetTransform().SetTranslation({0, -2, 0}, kParentSpace);
    floor->GetTransform().SetScale({1, 1, 1});
    floor->Update(false);
    Hit hit = CastDown(world, {1.5f, 5, 0}, 10);
    ASSERT_TRUE(hit.found);
    // The height of -2 shows that the translation did reach the geometry, though the scale change
    // made in the same update did not.
    EXPECT_NEAR(hit.point.y, -2.0f, 1e-5f);
}

// Casts keep the collider boxes between calls: every change in between must reach the next cast.
TEST_F(Colliders, EachCastSeesTheChangesSinceTheLastOne)
{
    // A second collider elsewhere keeps the table from ever being empty.
    NewColliderObject(NewFloorMesh(1), {-20, 0, 0});
    Object* floor = NewColliderObject(NewFloorMesh(1));
    ObjectColliderAttributes* collider = Collider(floor);
    const Vector3 home{0, 5, 0};
    const Vector3 away{20, 5, 0};
    EXPECT_TRUE(CastDown(world, home, 10).found);

    floor->GetTransform().SetTranslation({20, 0, 0}, kParentSpace);
    floor->Update(false);
    // The pair of casts catches a stale box from both sides: one kept at the old place would still
    // hit at home, and one not yet made at the new place would miss at x = 20.
    EXPECT_FALSE(CastDown(world, home, 10).found);
    EXPECT_TRUE(CastDown(world, away, 10).found);

    // Geometry built disabled is no candidate until enabled.
    collider->SetAlwaysDisabled(true);
    EXPECT_FALSE(CastDown(world, away, 10).found);
    // Leaving and entering the scene builds the geometry anew while the collider is disabled.
    // Enabling it afterwards must be enough to make it a candidate, with no further scene change.
    floor->SetScene(nullptr);
    floor->SetScene(scene);
    EXPECT_FALSE(CastDown(world, away, 10).found);
    collider->SetAlwaysDisabled(false);
    EXPECT_TRUE(CastDown(world, away, 10).found);

    floor->SetScene(nullptr);
    EXPECT_FALSE(CastDown(world, away, 10).found);
    floor->SetScene(scene);
    EXPECT_TRUE(CastDown(world, away, 10).found);

    // Laid one unit over the first floor at the same x. Both now lie on the ray, at distances 4
    // and 5, so the cast must pick up the new geometry and return the nearer one.
    Object* above = NewColliderObject(NewFloorMesh(1), {20, 1, 0});
    const Hit hit = CastDown(world, away, 10);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.object, above);
}

// Covers both users of the enabled state, rays and moving bodies, and both moments it can change:
// on geometry that exists and on geometry built later.
TEST_F(Colliders, DisabledGeometryIsSkippedAndNewGeometryTakesTheEnabledState)
{
    Object* floor = NewColliderObject(NewFloorMesh(5));
    ObjectColliderAttributes* collider = Collider(floor);
    collider->SetAlwaysDisabled(true);
    EXPECT_FALSE(collider->IsEnabled());
    EXPECT_FALSE(CastDown(world, {0, 5, 0}, 10).found);
    Vector3 normal;
    EXPECT_FALSE(world->IntersectRayWithColliders({0, 5, 0}, {0, -1, 0}, normal, 10));

    // Entering a scene again builds the geometry disabled, as the collider is.
    floor->SetScene(nullptr);
    floor->SetScene(scene);
    ASSERT_EQ(Collider(floor)->GetGeomKeyCount(), 1u);
    const auto* record = world->FindColliderGeom(collider->GetGeomKeyAt(0));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(dGeomIsEnabled(record->geometry));
    // The ball starts above the disabled floor. Held by it, the ball could not sink below y = 0; a
    // height under -0.5 after one second shows it fell through.
    DYNController* ball = NewSphere({0, 1, 0});
    Frame(1.0f);
    EXPECT_LT(ball->GetOwner()->GetTransform().GetGlobalTranslation().y, -0.5f);

    collider->SetAlwaysDisabled(false);
    // Read through the record found before the switch: enabling flips the existing geometry and
    // does not build another, so the pointer stays good.
    EXPECT_TRUE(dGeomIsEnabled(record->geometry));
    // This cast takes a start, a direction and a length, unlike GetFirstHitCollider, which takes
    // two end points.
    EXPECT_TRUE(world->IntersectRayWithColliders({0, 5, 0}, {0, -1, 0}, normal, 10));
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
}

// Two separate reasons can disable a collider: the always-disabled switch, and an inactive object
// when the option to follow it is set. It is enabled only when neither holds, so clearing the
// switch while the object is still inactive changes nothing.
TEST_F(Colliders, OptionsFollowActivation)
{
    Object* floor = NewColliderObject(NewFloorMesh(5));
    ObjectColliderAttributes* collider = Collider(floor);
    floor->SetState(Object::kStateActive, false);
    collider->SetAlwaysDisabled(true);
    collider->SetDisabledWhenObjectInactive(true);
    EXPECT_FALSE(collider->IsEnabled());
    collider->SetAlwaysDisabled(false);
    EXPECT_FALSE(collider->IsEnabled());
    floor->SetState(Object::kStateActive, true);
    // No scene update runs in this test, so it sends the notification itself. The state is set
    // first, because the collider's answer depends on whether the object is active.
    floor->OnActivate();
    EXPECT_TRUE(collider->IsEnabled());
    floor->SetState(Object::kStateActive, false);
    floor->OnDeactivate();
    EXPECT_FALSE(collider->IsEnabled());
    floor->SetState(Object::kStateActive, true);
    floor->OnActivate();
    EXPECT_TRUE(collider->IsEnabled());
    // Filled with other values beforehand, so the check on `max` proves that the call wrote the
    // box and did not merely return true.
    Box box{{1, 1, 1}, {2, 2, 2}};
    EXPECT_TRUE(collider->ComputeBoundingBox(box));
    EXPECT_EQ(box.max, Vector3());
}

// The scene's frame switches a distance-activated object on and off; its collider follows.
TEST_F(Colliders, TheScenesActivationSwitchesTheCollider)
{
    Object* camera = NewObject(ObjectType::kCamera);
    ASSERT_TRUE(scene->AddObject(camera));
    scene->SetActiveCamera(camera);
    Object* floor = NewColliderObject(NewFloorMesh(1), {50, 0, 0});
    ASSERT_TRUE(scene->AddObject(floor));
    Collider(floor)->SetDisabledWhenObjectInactive(true);
    floor->SetFlags(Object::kFlagDistanceActivation, true);
    // The gap between the two distances keeps an object near the border from flickering: it
    // switches on within 10, off beyond 20, and in between stays as it was.
    floor->SetActivationDistances(10.0f, 20.0f);
    struct Step {
        f32 x;
        bool active;
    };
    // The value 15 appears twice with opposite results. Coming from 50 the floor is still off
    // there; coming from 5 it is still on. The last step checks that it can be switched on a
    // second time.
    const Step steps[] = {{50, false}, {15, false}, {5, true}, {15, true}, {25, false}, {5, true}};
    for (const Step& step : steps) {
        floor->GetTransform().SetTranslation({step.x, 0, 0}, kGlobalSpace);
        floor->Update(true);
        scene->Update(-1, kStep);
        EXPECT_EQ(floor->IsActive(), step.active) << "at " << step.x;
        EXPECT_EQ(Collider(floor)->IsEnabled(), step.active) << "at " << step.x;
        // Cast at the floor's new x, so a miss comes from the disabled collider and not from the
        // floor having moved away.
        EXPECT_EQ(CastDown(world, {step.x, 5, 0}, 10).found, step.active) << "at " << step.x;
    }
    scene->SetActiveCamera(nullptr);
    EXPECT_TRUE(scene->RemoveObject(floor, false));
    EXPECT_TRUE(scene->RemoveObject(camera, false));
}

TEST_F(Colliders, BadSubsetsLogAndBuildNothing)
{
    Log::SetWarningCallback(&KeepWarning);
    Warnings().clear();
    Object* lines = NewColliderObject(NewMesh({{0, 0, 0}, {1, 0, 0}}, {}, 1));
    // The three points lie on one line along x, so the triangle has no area and is the one counted
    // in the second warning.
    Object* flat = NewColliderObject(NewMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}));
    // A triangle naming a vertex the buffer lacks is dropped, not read.
    Object* broken = NewColliderObject(NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 9}));
    // The callback is global to the log, so it is taken off before the checks; otherwise warnings
    // from later tests would go on piling up here.
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(Collider(lines)->GetGeomKeyCount(), 0u);
    EXPECT_EQ(Collider(flat)->GetGeomKeyCount(), 0u);
    EXPECT_EQ(Collider(broken)->GetGeomKeyCount(), 0u);
    // At least two, not exactly two: the first two warnings follow the order in which the objects
    // were made, while the dropped triangle of the third may or may not add its own.
    ASSERT_GE(Warnings().size(), 2u);
    EXPECT_EQ(Warnings()[0], "Cannot build collision mesh from non triangle mesh primitives");
    EXPECT_EQ(Warnings()[1], "1 null area polygon(s) detected in collision mesh '' : ignored.");
}

// Colliders over the same subset at the same scale share one copy of its triangles, in any
// scene; the copies and the library's data are taken from the game budget before they are made,
// and a collider past it has no geometry while its object goes on.
TEST_F(Colliders, IdenticalTrianglesAreSharedAndCopiesComeFromTheGameBudget)
{
    // The count is static and covers every scene, so the test compares differences and not
    // absolute numbers.
    const u32 sharedBefore = SceneDynamicsManager::GetSharedColliderMeshCount();
    GFXMesh* floorMesh = NewFloorMesh(5);
    // The last argument keeps the object out of the scene. All four are prepared this way so that
    // `usedBefore` is read after meshes and objects exist and the differences hold geometry alone.
    Object* first = NewColliderObject(floorMesh, {0, 0, 0}, false);
    Object* second = NewColliderObject(floorMesh, {20, 0, 0}, false);
    Object* scaled = NewColliderObject(floorMesh, {-20, 0, 0}, false);
    scaled->GetTransform().SetScale({2, 2, 2});
    scaled->Update(true);
    Object* refused = NewColliderObject(NewFloorMesh(1), {40, 0, 0}, false);
    const u64 usedBefore = GameBudget::GetUsed();
    first->SetScene(scene);
    // The first user pays for the triangles and its record. The second, with the same mesh and
    // scale, adds only a record.
    const u64 oneGeometry = GameBudget::GetUsed() - usedBefore;
    second->SetScene(scene);
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, oneGeometry + SceneDynamicsManager::kHeldPerColliderGeom);
    scaled->SetScene(scene);

    const auto* a = world->FindColliderGeom(Collider(first)->GetGeomKeyAt(0));
    const auto* b = world->FindColliderGeom(Collider(second)->GetGeomKeyAt(0));
    const auto* c = world->FindColliderGeom(Collider(scaled)->GetGeomKeyAt(0));
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(a->mesh, b->mesh);
    EXPECT_EQ(a->mesh->useCount, 2u);
    // Scale is baked into the vertices, so the doubled floor cannot use the same triangles. That
    // leaves two shared meshes for three colliders.
    EXPECT_NE(a->mesh, c->mesh);
    EXPECT_EQ(SceneDynamicsManager::GetSharedColliderMeshCount(), sharedBefore + 2);
    // The triangles (4 vertices, 6 indices, 2 triangles) and one record.
    EXPECT_EQ(oneGeometry, 4 * 12 + 6 * 4 + 2 * SceneDynamicsManager::kHeldPerColliderTriangle +
                               SceneDynamicsManager::kHeldPerColliderGeom);
    EXPECT_EQ(CastDown(world, {20, 5, 0}, 10).object, second);
    // x = -11 is 9 away from this floor's centre at -20, where the unscaled floor of the same size
    // was missed in the first test; only the doubled triangles reach it.
    EXPECT_EQ(CastDown(world, {-11, 5, 0}, 10).object, scaled);

    // Past the budget: no geometry, nothing kept, the object in its scene.
    GameBudget::SetLimit(GameBudget::GetUsed() + 100);
    // Leaves 100 above what is in use, less than the refused floor's triangles and record need
    // together. The limit is static, so Reset follows directly after the one build it is meant to
    // stop.
    refused->SetScene(scene);
    GameBudget::Reset();
    EXPECT_EQ(Collider(refused)->GetGeomKeyCount(), 0u);
    EXPECT_EQ(refused->GetScene(), scene);
    EXPECT_FALSE(CastDown(world, {40, 5, 0}, 10).found);

    // Each goes back with its geometry; the shared copy with its last user.
    second->SetScene(nullptr);
    // Read through `a`, the record of `first`, which is still in the scene. The record behind `b`
    // went with `second`, and `a` in turn must not be used after the next line.
    EXPECT_EQ(a->mesh->useCount, 1u);
    first->SetScene(nullptr);
    scaled->SetScene(nullptr);
    EXPECT_EQ(SceneDynamicsManager::GetSharedColliderMeshCount(), sharedBefore);
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
}

// A mesh of many subsets makes one geometry for each, unless a quit is asked for: the making
// stops at the next subset (outside a script call at once), and what was made goes as usual.
TEST_F(Colliders, EachSubsetHasItsGeometryUntilAQuitIsAsked)
{
    GFXMesh* mesh = NewFloorMesh(1);
    // The added subsets point at the first one's vertex and index buffers, so the mesh has three
    // subsets with equal triangles, and the collider must still make three geometries.
    for (int extra = 0; extra < 2; ++extra) {
        GFXMeshSubset* subset = mesh->AddSubset();
        subset->SetPrimitiveType(GFXMeshSubset::kPrimitiveTriangleList);
        subset->SetVertexBuffer(mesh->GetSubsetAt(0)->GetVertexBuffer());
        subset->SetIndexBuffer(mesh->GetSubsetAt(0)->GetIndexBuffer());
    }
    Object* whole = NewColliderObject(mesh);
    ASSERT_EQ(Collider(whole)->GetGeomKeyCount(), 3u);
    EXPECT_EQ(world->GetColliderGeomCount(), 3u);
    // The quit request is raised in a child process so that it does not stay set for the tests
    // that follow. The child starts with the three geometries of `whole`, which is why the count
    // there stays at 3 while the cut object gets none.
    ChildProcess::Run([&] {
        ScriptInterrupt::Request();
        Object* cut = NewColliderObject(mesh, {10, 0, 0});
        EXPECT_EQ(Collider(cut)->GetGeomKeyCount(), 0u);
        EXPECT_EQ(world->GetColliderGeomCount(), 3u);
        EXPECT_FALSE(CastDown(world, {10, 5, 0}, 10).found);
    });
}

TEST_F(Colliders, RecordsAreFreedWithTheWorldAndReferencesGiveBack)
{
    Object* floor = NewColliderObject(NewFloorMesh(5));
    const u32 references = floor->GetRefCount();
    floor->SetScene(nullptr);
    // Being in the scene with one geometry costs two references. The count after RecreateWorld is
    // down by only one, because the record is gone but the object has not left its scene.
    EXPECT_EQ(floor->GetRefCount(), references - 2);
    floor->SetScene(scene);
    EXPECT_EQ(floor->GetRefCount(), references);
    // Clearing the world while the object is still there frees its record (the sanitizer
    // checks the leak) and its reference.
    world->RecreateWorld();
    EXPECT_EQ(world->GetColliderGeomCount(), 0u);
    EXPECT_EQ(Collider(floor)->GetGeomKeyCount(), 0u);
    EXPECT_EQ(floor->GetRefCount(), references - 1);
    // The recreated world must still accept a new collider, while the old object remains in the
    // scene without geometry.
    NewColliderObject(NewFloorMesh(1));
}

TEST_F(Colliders, RecordOptionsAndVersions)
{
    Object* floor = NewColliderObject(NewFloorMesh(5));
    Collider(floor)->SetDisabledWhenObjectInactive(true);
    // The process ID keeps test processes running at the same time from writing to each other's
    // file.
    const std::string path = "/tmp/physics-collider-" + std::to_string(getpid()) + ".bin";
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(Collider(floor)->Save(file));
        file.Close();
    }
    // Reads the same bytes twice under different versions. From 43 on the options are taken from
    // the file, giving 1 for the option set above; at 42 they stay 0. A new object each time keeps
    // the first result from leaking into the second.
    for (u8 version : {u8(43), u8(42)}) {
        Object* other = NewColliderObject(NewFloorMesh(1), {}, false);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        EXPECT_TRUE(Collider(other)->Load(file, version));
        EXPECT_EQ(Collider(other)->GetOptions(), version > 42 ? 1u : 0u);
        file.Close();
    }
    std::remove(path.c_str());
    Object* copy = NewColliderObject(NewFloorMesh(1));
    // Copying must carry the option over as well, on a collider that already has its own geometry.
    copy->CopyFrom(*floor, false);
    EXPECT_TRUE(Collider(copy)->IsDisabledWhenObjectInactive());
}

TEST_F(Colliders, ParticleCastsRunBesideSteps)
{
    NewColliderObject(NewFloorMesh(5));
    // Five columns from x = -2 to 2, each ball one unit higher than the last: i = 7 starts at x =
    // 0, y = 8. They keep the steps busy with contacts while the other thread casts.
    for (int i = 0; i < 20; ++i)
        NewSphere({f32(i % 5) - 2, 1.0f + f32(i), 0});
    std::atomic<int> hits{0};
    std::thread particles([&] {
        Vector3 normal;
        // The floor never moves, so every one of these casts has something to hit whatever the
        // balls do. A total under 2000 would mean that a cast met the world in a half-changed
        // state.
        for (int i = 0; i < 2000; ++i)
            if (world->IntersectRayWithColliders({0, 5, 0}, {0, -1, 0}, normal, 10))
                ++hits;
    });
    for (int i = 0; i < 60; ++i)
        Frame(kStep);
    // Must come before the count is read and before `hits` goes out of scope, since the thread
    // holds it by reference.
    particles.join();
    EXPECT_EQ(hits.load(), 2000);
}

// Terrain --------------------------------------------------------------------------------------

TEST_F(TerrainChunks, GridLayoutAndRayHits)
{
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    terrain->SetFlags(Terrain::kFlagChunkCollisions);
    struct Case {
        u8 samples;
        f32 width;
        f32 firstX, lastX;
    };
    // Expected x of the first and last vertex in a row. Five samples over width 10 stand 2 apart,
    // from -4 to 4. Four samples over width 9 stand 3 apart, at -3, 0, 3 and 6, so an even count
    // is not centred.
    const Case cases[] = {{5, 10, -4, 4}, {4, 9, -3, 6}};
    for (const Case& c : cases) {
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        TerrainChunk* chunk = terrain->GetChunkAt(index);
        chunk->GetObject()->GetTransform().SetTranslation({100, 0, 0}, kGlobalSpace);
        chunk->GetObject()->Update(true);
        chunk->SetBox(Box{{0, -1, 0}, {c.width, 3, c.width}});
        ASSERT_TRUE(chunk->GetGeometryMap().SetSize(c.samples));
        for (u8 iz = 0; iz < c.samples; ++iz)
            for (u8 ix = 0; ix < c.samples; ++ix)
                chunk->GetGeometryMap().SetHeight(iz, ix, 2.0f);
    }
    // Called once the flag, boxes and heights are all set, so the geometry looked up below is made
    // from the finished chunks.
    world->Reset();
    ASSERT_EQ(world->GetTerrainChunkGeomCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const auto* record = world->FindTerrainChunkGeom(i);
        const u32 n = cases[i].samples;
        // For 5 samples that is 25 vertices and 6 * 4 * 4 = 96 indices, two triangles for each
        // grid cell; for 4 samples, 16 and 54.
        EXPECT_EQ(record->mesh->vertices.GetCount(), n * n);
        EXPECT_EQ(record->mesh->indices.GetCount(), 6 * (n - 1) * (n - 1));
        // These are relative to the chunk: its object stands at x = 100, yet the first vertex is
        // at -4 or -3. Index n - 1 ends the first row, so rows run along x.
        EXPECT_EQ(record->mesh->vertices[0].x, cases[i].firstX);
        EXPECT_EQ(record->mesh->vertices[n - 1].x, cases[i].lastX);
    }
    u32 chunk = 99;
    Vector3 point, normal;
    f32 distance = 0;
    u8 surface = 9;
    ASSERT_TRUE(world->GetFirstHitTerrainChunk({101, 10, 1}, {101, -10, 1}, chunk, point, normal, distance, surface));
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    EXPECT_NEAR(distance, 8.0f, 1e-5f);
    EXPECT_EQ(surface, 0);
    // Both chunks stand at the same place and height, so either index is a right answer. The
    // starting value of 99 shows that one was written.
    EXPECT_LT(chunk, 2u);
    EXPECT_FALSE(world->GetFirstHitTerrainChunk({0, 10, 1}, {0, -10, 1}, chunk, point, normal, distance, surface));

    // A body falls onto the terrain and rests there.
    DYNController* ball = NewSphere({101, 4, 1});
    for (int i = 0; i < 90; ++i)
        Frame(kStep);
    // The terrain is at height 2 and the ball's centre comes to rest half a unit above it. The
    // tolerance allows for slight sinking or bounce.
    EXPECT_NEAR(ball->GetOwner()->GetTransform().GetGlobalTranslation().y, 2.5f, 0.05f);
    ASSERT_GT(ball->GetLastCollisionContactCount(), 0u);
    // A contact with terrain has no second body, so its `other` is null; code that walks the
    // contacts has to expect that.
    EXPECT_EQ(ball->GetLastCollisionContactAt(0).other, nullptr);
}

} // namespace
