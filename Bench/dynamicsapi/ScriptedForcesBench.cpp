// 500 boxes on a triangle-mesh floor for 600 stepped frames, each box pushed every frame by a
// script handler calling dynamics.addForce: through the engine (the handler, objects with
// rigid-body controllers in a scene's physics world, the objects' own updates), against a plain
// program driving the physics library with the same world, contact and damping settings, adding
// the same force to every body before each step and copying each placement out after it.

#include "../Support/ScriptHandlerBench.h"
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace Corvane::EngineCore;
using Clock = std::chrono::steady_clock;

constexpr u32 kBoxCount = 500;
constexpr u32 kStepCount = 600;
constexpr f32 kStep = 1.0f / 60.0f;
constexpr f32 kFloorHalf = 40.0f;
constexpr f32 kDamping = 0.01f;
constexpr f32 kPush = 200.0f;

// The handler the engine runs every frame: one force on every box, the boxes' handles in the
// global list the frame hands it.
const char* const kHandlerSource =
    "function Bench.onFrame() local add = dynamics.addForce "
    "for i = 1, 500 do add(boxes[i], 200, 0, 0, 0) end end";

Vector3 BoxPlace(u32 i)
{
    return {f32(i % 25) * 1.5f - 18.0f, 1.0f + f32(i / 100) * 1.5f, f32((i / 25) % 4) * 1.5f - 3.0f};
}

const f32 kFloorVertices[] = {-kFloorHalf, 0, -kFloorHalf, kFloorHalf, 0, -kFloorHalf,
                              kFloorHalf,  0, kFloorHalf,  -kFloorHalf, 0, kFloorHalf};
const u32 kFloorIndices[] = {0, 2, 1, 0, 3, 2};

// Engine ---------------------------------------------------------------------------------------

struct EngineRun {
    ScriptHandlerBench::HandlerGame* game = nullptr;
    ObjectFactory* factory = nullptr;
    Scene* scene = nullptr;
    SceneDynamicsManager* world = nullptr;
    GFXMesh* mesh = nullptr;
    std::vector<Object*> objects;
};

void SetUpEngine(EngineRun& run)
{
    run.game = new ScriptHandlerBench::HandlerGame("onFrame", kHandlerSource);
    auto*& factory = run.factory;
    factory = new ObjectFactory();
    Scene*& scene = run.scene;
    scene = CORVANE_NEW(Scene, MemoryCategory::None);
    run.world = scene->GetDynamicsManager();

    GFXMesh*& mesh = run.mesh;
    mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(5, GFXVertexBuffer::kUsageStatic, 0, 4);
    for (u32 i = 0; i < 4; ++i)
        vertices->SetPosition(i, {kFloorVertices[3 * i], kFloorVertices[3 * i + 1], kFloorVertices[3 * i + 2]});
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(4, GFXIndexBuffer::kUsageStatic, 0, 6);
    for (u32 i = 0; i < 6; ++i)
        indices->SetIndex(i, kFloorIndices[i]);
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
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

// The handles of a frame are made before its outermost call and released when it ends; the table
// is empty between frames, so box i always gets handle i + 1, which the global list holds.
void SetUpHandleList(EngineRun& run)
{
    lua50_State* state = run.game->GetRuntime()->GetLuaState();
    lua50_newtable(state);
    for (u32 i = 0; i < kBoxCount; ++i) {
        lua50_pushnumber(state, f32(i + 1));
        lua50_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
        lua50_settable(state, -3);
    }
    lua50_setglobal(state, "boxes");
}

void StepEngine(EngineRun& run)
{
    AIRuntime* runtime = run.game->GetRuntime();
    for (u32 i = 0; i < kBoxCount; ++i)
        runtime->CreateHandle(AIRuntime::kHandleObject, run.objects[i + 1], false);
    run.game->GetInstance()->CallHandler("onFrame", 0, nullptr);
    run.world->Update(kStep);
    for (Object* object : run.objects)
        object->Update(false);
}

void TearDownEngine(EngineRun& run)
{
    // The handler must have pushed: every box drifted along +x while it fell.
    const f32 drift = run.objects[1]->GetTransform().GetGlobalTranslation().x - BoxPlace(0).x;
    if (!(drift > 0.01f)) {
        std::fprintf(stderr, "the handler's forces did not reach the boxes (drift %g)\n", double(drift));
        std::abort();
    }
    benchmark::DoNotOptimize(run.objects[1]->GetTransform().GetGlobalTranslation());
    for (Object* object : run.objects) {
        object->SetScene(nullptr);
        object->Release();
    }
    run.mesh->Release();
    run.scene->Release();
    delete run.factory;
    delete run.game;
}

// Plain library program ------------------------------------------------------------------------

struct Plain {
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    dTriMeshDataID floorData = nullptr;
    dGeomID floor = nullptr;
    std::vector<dBodyID> bodies;
    std::vector<f32> placements;
};

void PlainNearCallback(void* data, dGeomID a, dGeomID b)
{
    auto* plain = static_cast<Plain*>(data);
    dBodyID ba = dGeomGetBody(a);
    dBodyID bb = dGeomGetBody(b);
    if (ba == bb)
        return;
    dContact contact[16];
    const int n = dCollide(a, b, 16, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        contact[i].surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;
        contact[i].surface.mu = 1.0;
        contact[i].surface.bounce = 0.0;
        contact[i].surface.bounce_vel = 0.0;
        contact[i].surface.soft_cfm = 1e-5;
        dJointID joint = dJointCreateContact(plain->world, plain->contacts, &contact[i]);
        dJointAttach(joint, ba, bb);
    }
}

void SetUpPlain(Plain& plain)
{
    SceneDynamicsManager::InitializeODE();
    plain.world = dWorldCreate();
    dWorldSetContactSurfaceLayer(plain.world, 0.001);
    dWorldSetGravity(plain.world, 0, -9.81f, 0);
    dWorldSetAutoDisableLinearThreshold(plain.world, 0.01f);
    dWorldSetAutoDisableAngularThreshold(plain.world, 0.01f);
    dWorldSetAutoDisableTime(plain.world, 0.1f);
    dWorldSetAutoDisableSteps(plain.world, 0);
    dWorldSetQuickStepNumIterations(plain.world, 10);
    plain.space = dHashSpaceCreate(nullptr);
    plain.contacts = dJointGroupCreate(0);

    plain.floorData = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(plain.floorData, kFloorVertices, 12, 4, kFloorIndices, 6, 12);
    plain.floor = dCreateTriMesh(plain.space, plain.floorData, nullptr, nullptr, nullptr);

    std::vector<dBodyID>& bodies = plain.bodies;
    dMass mass;
    dMassSetBoxTotal(&mass, 75.0, 1, 1, 1);
    for (u32 i = 0; i < kBoxCount; ++i) {
        dBodyID body = dBodyCreate(plain.world);
        const Vector3 at = BoxPlace(i);
        dBodySetPosition(body, at.x, at.y, at.z);
        dBodySetMass(body, &mass);
        dBodySetMaxAngularSpeed(body, 999.0);
        dGeomID geom = dCreateBox(plain.space, 1, 1, 1);
        dGeomSetBody(geom, body);
        bodies.push_back(body);
    }
    plain.placements.resize(bodies.size() * 7);
}

// The forces, one step, then the damping the engine applies and the placements copied out.
void StepPlain(Plain& plain)
{
    for (dBodyID body : plain.bodies)
        dBodyAddForce(body, kPush, 0, 0);
    dSpaceCollide(plain.space, &plain, &PlainNearCallback);
    dWorldQuickStep(plain.world, kStep);
    dJointGroupEmpty(plain.contacts);
    const f32 keep = 1.0f - kDamping * kStep;
    for (std::size_t i = 0; i < plain.bodies.size(); ++i) {
        dBodyID body = plain.bodies[i];
        const dReal* v = dBodyGetLinearVel(body);
        dBodySetLinearVel(body, v[0] * keep, v[1] * keep, v[2] * keep);
        const dReal* w = dBodyGetAngularVel(body);
        dBodySetAngularVel(body, w[0] * keep, w[1] * keep, w[2] * keep);
        const dReal* p = dBodyGetPosition(body);
        const dReal* q = dBodyGetQuaternion(body);
        f32* out = &plain.placements[i * 7];
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<f32>(p[k]);
        for (int k = 0; k < 4; ++k)
            out[3 + k] = static_cast<f32>(q[k]);
    }
}

void TearDownPlain(Plain& plain)
{
    benchmark::DoNotOptimize(plain.placements.data());
    dGeomDestroy(plain.floor);
    dGeomTriMeshDataDestroy(plain.floorData);
    dJointGroupDestroy(plain.contacts);
    dSpaceDestroy(plain.space);
    dWorldDestroy(plain.world);
}

void BM_ScriptedForces500BoxesVsPlainODE(benchmark::State& state)
{
    // The two simulations advance in lockstep, one step each in turn, so that other work on
    // the machine weighs on both alike; the fastest of the runs counts for each side.
    double engine = 1e30;
    double plain = 1e30;
    for (auto _ : state) {
        EngineRun engineRun;
        Plain plainRun;
        dRandSetSeed(1);
        SetUpEngine(engineRun);
        SetUpHandleList(engineRun);
        SetUpPlain(plainRun);
        double engineTime = 0.0;
        double plainTime = 0.0;
        for (u32 i = 0; i < kStepCount; ++i) {
            const auto t0 = Clock::now();
            StepEngine(engineRun);
            const auto t1 = Clock::now();
            StepPlain(plainRun);
            const auto t2 = Clock::now();
            engineTime += std::chrono::duration<double>(t1 - t0).count();
            plainTime += std::chrono::duration<double>(t2 - t1).count();
        }
        TearDownPlain(plainRun);
        TearDownEngine(engineRun);
        engine = std::min(engine, engineTime);
        plain = std::min(plain, plainTime);
    }
    static bool printed = false;
    if (!printed) {
        std::printf("ratio scripted_forces_500_bodies_vs_plain_ode %.3f\n", engine / plain);
        printed = true;
    }
    state.counters["engine_s"] = engine;
    state.counters["plain_s"] = plain;
}

BENCHMARK(BM_ScriptedForces500BoxesVsPlainODE)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
