/*
 * Builds and steps two copies of one simulation so that their running costs can be compared. Both
 * setups take box positions from BoxPlace and the floor from the same two arrays, so the starting
 * layouts match. EngineScene and Plain carry what a setup creates to the step and teardown
 * functions, which therefore must run after it. RunLockstep drives a Sides type through setup, the
 * timed steps and teardown, and keeps the smallest total of each side.
 */
#pragma once

// The falling-boxes scene the physics benchmarks share: 500 boxes over a triangle-mesh floor,
// built once in the engine (objects with rigid-body controllers in a scene's physics world)
// and once as a plain program driving the physics library with the same world, contact and
// damping settings; and the loop that steps both in lockstep and prints their ratio.
// Header-only: each benchmark program includes it.

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace FallingBoxes {

using namespace Corvane::EngineCore;

constexpr u32 kBoxCount = 500;
// At 1/60 s a step, 600 steps simulate ten seconds.
constexpr u32 kStepCount = 600;
constexpr f32 kStep = 1.0f / 60.0f;
constexpr f32 kFloorHalf = 40.0f;
// A rate per second: StepPlain multiplies it by the step length before applying it.
constexpr f32 kDamping = 0.01f;

// Fills layers of 25 columns along x by 4 rows along z, 100 boxes to a layer and five layers for
// 500. The spacing of 1.5 leaves gaps of 0.5 between unit boxes, so none overlap at the start. Box
// 137 has column 12, row 1 and layer 1, which gives (0, 2.5, -1.5).
inline Vector3 BoxPlace(u32 i)
{
    return {f32(i % 25) * 1.5f - 18.0f, 1.0f + f32(i / 100) * 1.5f, f32((i / 25) % 4) * 1.5f - 3.0f};
}

// Static storage matters here: the library's triangle-mesh data refers to these arrays and does
// not copy them, so they must outlive the plain floor.
inline const f32 kFloorVertices[] = {-kFloorHalf, 0, -kFloorHalf, kFloorHalf, 0, -kFloorHalf,
                                     kFloorHalf,  0, kFloorHalf,  -kFloorHalf, 0, kFloorHalf};
// Both triangles are wound so that their normals point up, towards the boxes: for 0, 2, 1 the
// cross product of the edges 0-2 and 0-1 lies along +y.
inline const u32 kFloorIndices[] = {0, 2, 1, 0, 3, 2};

// Engine ---------------------------------------------------------------------------------------

struct EngineScene {
    ObjectFactory* factory = nullptr;
    Scene* scene = nullptr;
    SceneDynamicsManager* world = nullptr;
    GFXMesh* mesh = nullptr;
    // The floor is at index 0 and box i at index i + 1.
    std::vector<Object*> objects;
};

inline void SetUpEngineScene(EngineScene& run)
{
    auto*& factory = run.factory;
    factory = new ObjectFactory();
    Scene*& scene = run.scene;
    scene = CORVANE_NEW(Scene, MemoryCategory::None);
    run.world = scene->GetDynamicsManager();

    GFXMesh*& mesh = run.mesh;
    mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(5, GFXVertexBuffer::kUsageStatic, 0, 4);
    // The engine's buffers are filled from the arrays the plain side uses, so both collide with
    // the same two triangles.
    for (u32 i = 0; i < 4; ++i)
        vertices->SetPosition(i, {kFloorVertices[3 * i], kFloorVertices[3 * i + 1], kFloorVertices[3 * i + 2]});
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(4, GFXIndexBuffer::kUsageStatic, 0, 6);
    for (u32 i = 0; i < 6; ++i)
        indices->SetIndex(i, kFloorIndices[i]);
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    // The setup gives up its own references once the subset has the buffers, which is why the
    // teardown releases only the mesh.
    vertices->Release();
    indices->Release();

    std::vector<Object*>& objects = run.objects;
    Object* floor = factory->CreateObject(ObjectType::kShape | ObjectType::kCollider, 0);
    floor->Update(true);
    static_cast<ObjectShapeAttributes*>(floor->GetAttributes(ObjectType::kShape))->CreateMeshInstance(mesh);
    floor->SetScene(scene);
    objects.push_back(floor);
    for (u32 i = 0; i < kBoxCount; ++i) {
        Object* object = factory->CreateObject(0, 0);
        object->GetTransform().SetTranslation(BoxPlace(i), kParentSpace);
        object->Update(true);
        object->SetScene(scene);
        object->CreateDYNController();
        auto* body = static_cast<DYNController*>(object->GetController(ObjectControllerType::kIndexDynamics));
        body->CreateBoxBody({1, 1, 1});
        body->EnableDynamics(true);
        body->EnableCollisions(true);
        objects.push_back(object);
    }
}

// The world's step, then the objects' own updates.
inline void StepEngineScene(EngineScene& run)
{
    run.world->Update(kStep);
    for (Object* object : run.objects)
        object->Update(false);
}

// Takes every object out of the scene before the scene is released, and deletes the factory last,
// after the objects it created.
inline void TearDownEngineScene(EngineScene& run)
{
    // Index 1 is the first box. Reading its final position keeps the simulated result in use, so
    // the work cannot be dropped as dead.
    benchmark::DoNotOptimize(run.objects[1]->GetTransform().GetGlobalTranslation());
    for (Object* object : run.objects) {
        object->SetScene(nullptr);
        object->Release();
    }
    run.mesh->Release();
    run.scene->Release();
    delete run.factory;
}

// Plain library program ------------------------------------------------------------------------

struct Plain {
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    dTriMeshDataID floorData = nullptr;
    dGeomID floor = nullptr;
    std::vector<dBodyID> bodies;
    // Seven floats for each body: position x, y, z, then the quaternion's four components.
    std::vector<f32> placements;
};

// Called by dSpaceCollide for each pair of geometries that may touch; turns their contact points
// into joints that last for one step.
inline void PlainNearCallback(void* data, dGeomID a, dGeomID b)
{
    auto* plain = static_cast<Plain*>(data);
    dBodyID ba = dGeomGetBody(a);
    dBodyID bb = dGeomGetBody(b);
    // Also covers two geometries without a body, where both handles are null.
    if (ba == bb)
        return;
    dContact contact[16];
    // The stride is that of dContact, not of its geom member, because the results are written into
    // the geom part of successive array elements.
    const int n = dCollide(a, b, 16, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        // The mode flags tell the solver which optional surface fields to read. The array is
        // uninitialised, so a flag added here needs its field set too.
        contact[i].surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;
        contact[i].surface.mu = 1.0;
        contact[i].surface.bounce = 0.0;
        contact[i].surface.bounce_vel = 0.0;
        contact[i].surface.soft_cfm = 1e-5;
        dJointID joint = dJointCreateContact(plain->world, plain->contacts, &contact[i]);
        // The floor has no body, so one handle is null for a box on the floor, and the joint then
        // ties the box to the static world.
        dJointAttach(joint, ba, bb);
    }
}

inline void SetUpPlain(Plain& plain)
{
    // The library must be initialised before any of its objects is created.
    SceneDynamicsManager::InitializeODE();
    plain.world = dWorldCreate();
    dWorldSetContactSurfaceLayer(plain.world, 0.001);
    dWorldSetGravity(plain.world, 0, -9.81f, 0);
    // A new body takes its auto-disable settings from the world, so these come before the bodies
    // are created.
    dWorldSetAutoDisableLinearThreshold(plain.world, 0.01f);
    dWorldSetAutoDisableAngularThreshold(plain.world, 0.01f);
    dWorldSetAutoDisableTime(plain.world, 0.1f);
    dWorldSetAutoDisableSteps(plain.world, 0);
    dWorldSetQuickStepNumIterations(plain.world, 10);
    plain.space = dHashSpaceCreate(nullptr);
    plain.contacts = dJointGroupCreate(0);

    plain.floorData = dGeomTriMeshDataCreate();
    // A vertex is three floats and a triangle three 32-bit indices, hence both strides of 12
    // bytes.
    dGeomTriMeshDataBuildSingle(plain.floorData, kFloorVertices, 12, 4, kFloorIndices, 6, 12);
    plain.floor = dCreateTriMesh(plain.space, plain.floorData, nullptr, nullptr, nullptr);

    std::vector<dBodyID>& bodies = plain.bodies;
    dMass mass;
    // The total mass is 75, so each principal moment of inertia is 75 / 12 * (1 + 1) = 12.5.
    dMassSetBoxTotal(&mass, 75.0, 1, 1, 1);
    for (u32 i = 0; i < kBoxCount; ++i) {
        dBodyID body = dBodyCreate(plain.world);
        const Vector3 at = BoxPlace(i);
        dBodySetPosition(body, at.x, at.y, at.z);
        dBodySetMass(body, &mass);
        dBodySetMaxAngularSpeed(body, 999.0);
        dGeomID geom = dCreateBox(plain.space, 1, 1, 1);
        // The geometry follows its body from here on, so it needs no position of its own.
        dGeomSetBody(geom, body);
        bodies.push_back(body);
    }
    plain.placements.resize(bodies.size() * 7);
}

// One step, then the damping the engine applies and the placements copied out.
inline void StepPlain(Plain& plain)
{
    // The order is fixed: collision creates the contact joints, the step solves them, and emptying
    // the group destroys them. Joints left in the group would act again in the next step at
    // outdated places.
    dSpaceCollide(plain.space, &plain, &PlainNearCallback);
    dWorldQuickStep(plain.world, kStep);
    dJointGroupEmpty(plain.contacts);
    // With these constants the factor is 1 - 0.01 / 60, about 0.99983 a step.
    const f32 keep = 1.0f - kDamping * kStep;
    for (std::size_t i = 0; i < plain.bodies.size(); ++i) {
        dBodyID body = plain.bodies[i];
        const dReal* v = dBodyGetLinearVel(body);
        dBodySetLinearVel(body, v[0] * keep, v[1] * keep, v[2] * keep);
        const dReal* w = dBodyGetAngularVel(body);
        dBodySetAngularVel(body, w[0] * keep, w[1] * keep, w[2] * keep);
        const dReal* p = dBodyGetPosition(body);
        const dReal* q = dBodyGetQuaternion(body);
        // Body 2, for example, writes elements 14 to 20.
        f32* out = &plain.placements[i * 7];
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<f32>(p[k]);
        for (int k = 0; k < 4; ++k)
            out[3 + k] = static_cast<f32>(q[k]);
    }
}

inline void TearDownPlain(Plain& plain)
{
    benchmark::DoNotOptimize(plain.placements.data());
    // The floor goes before the mesh data it uses. Destroying the space then destroys the box
    // geometries still in it, and destroying the world its bodies.
    dGeomDestroy(plain.floor);
    dGeomTriMeshDataDestroy(plain.floorData);
    dJointGroupDestroy(plain.contacts);
    dSpaceDestroy(plain.space);
    dWorldDestroy(plain.world);
}

// The two simulations advance in lockstep, one step each in turn, so that other work on the
// machine weighs on both alike; the fastest of the runs counts for each side. Sides is built
// afresh for each run and has SetUp(), StepEngine(), StepPlain() and TearDown().
template <class Sides> void RunLockstep(benchmark::State& state, const char* ratioName)
{
    using Clock = std::chrono::steady_clock;
    // Larger than any real total, so the first run replaces it.
    double engine = 1e30;
    double plain = 1e30;
    for (auto _ : state) {
        Sides sides;
        sides.SetUp();
        double engineTime = 0.0;
        double plainTime = 0.0;
        for (u32 i = 0; i < kStepCount; ++i) {
            const auto t0 = Clock::now();
            sides.StepEngine();
            // One reading ends the engine's interval and starts the plain one, so no time falls
            // between them. Setup and teardown lie outside both.
            const auto t1 = Clock::now();
            sides.StepPlain();
            const auto t2 = Clock::now();
            engineTime += std::chrono::duration<double>(t1 - t0).count();
            plainTime += std::chrono::duration<double>(t2 - t1).count();
        }
        sides.TearDown();
        engine = std::min(engine, engineTime);
        plain = std::min(plain, plainTime);
    }
    // There is one flag for each Sides type, so repeated calls of the same benchmark print a
    // single ratio line, from the first call, while the counters are set every time. Totals of 0.9
    // s and 1.2 s print 0.750; below 1 the engine is faster.
    static bool printed = false;
    if (!printed) {
        std::printf("ratio %s %.3f\n", ratioName, engine / plain);
        printed = true;
    }
    state.counters["engine_s"] = engine;
    state.counters["plain_s"] = plain;
}

} // namespace FallingBoxes
