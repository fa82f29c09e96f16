#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Physics worlds made so far (main thread).
u64 worldsMade = 0;
constexpr f32 kMinimumTime = 1e-5f;
constexpr f32 kLongestFrame = 1.0f;
// A step of 1/1024 s still covers the longest frame whole.
constexpr u32 kMaxStepsPerFrame = 1024;
constexpr u32 kControllerListCapacity = 512;
constexpr u32 kHeaderSize = 8;
// The solver's working memory a world keeps whatever its rows.
constexpr u64 kWorkingMemoryKeptBytes = 256u << 10;
// A contact's rows in the solver: its normal and, with friction, two directions across it.
constexpr u32 kSolverRowsPerContact = 3;
// Approximate friction on both directions, soft constraint force mixing and bounce.
constexpr int kContactMode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;

bool odeInitialized = false;
bool odeClosePending = false;
u32 liveManagers = 0;
SceneDynamicsManager::Clock steppingClock = nullptr;

double SteppingSeconds()
{
    if (steppingClock != nullptr)
        return steppingClock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// All memory of the physics library is counted in the dynamics category. Each block carries
// its size in the second word of an 8-byte header.
void* AllocateForODE(dsizeint size)
{
    if (size == 0 || size > 0xFFFFFFFFu - kHeaderSize)
        return nullptr;
    auto* block = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size) + kHeaderSize, MemoryCategory::Dynamics));
    if (block == nullptr)
        return nullptr;
    const u32 stored = static_cast<u32>(size);
    std::memcpy(block + 4, &stored, sizeof(stored));
    return block + kHeaderSize;
}

u32 StoredSize(const void* pointer)
{
    u32 stored = 0;
    std::memcpy(&stored, static_cast<const u8*>(pointer) - 4, sizeof(stored));
    return stored;
}

void FreeForODE(void* pointer, dsizeint /*size*/)
{
    if (pointer == nullptr)
        return;
    Memory::Free(static_cast<u8*>(pointer) - kHeaderSize, StoredSize(pointer) + kHeaderSize);
}

void* ReallocateForODE(void* pointer, dsizeint oldSize, dsizeint newSize)
{
    if (newSize == 0) {
        FreeForODE(pointer, oldSize);
        return nullptr;
    }
    void* block = AllocateForODE(newSize);
    if (block == nullptr)
        return nullptr;
    if (pointer != nullptr) {
        std::memcpy(block, pointer, std::min<dsizeint>(StoredSize(pointer), newSize));
        FreeForODE(pointer, oldSize);
    }
    return block;
}

void InstallAllocators()
{
    dSetAllocHandler(&AllocateForODE);
    dSetReallocHandler(&ReallocateForODE);
    dSetFreeHandler(&FreeForODE);
}

void CloseODE()
{
    dCloseODE();
    odeInitialized = false;
    odeClosePending = false;
}

} // namespace

// Library set-up ----------------------------------------------------------------------------

void SceneDynamicsManager::InitializeODE()
{
    ServiceTrace::Record("SceneDynamicsManager::InitializeODE");
    odeClosePending = false;
    if (odeInitialized)
        return;
    // The handlers go in before the library allocates anything, so every block it frees is one
    // of ours.
    InstallAllocators();
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    odeInitialized = true;
}

void SceneDynamicsManager::ShutdownODE()
{
    ServiceTrace::Record("SceneDynamicsManager::ShutdownODE");
    if (!odeInitialized)
        return;
    // A world still alive keeps the library open until it goes.
    if (liveManagers > 0)
        odeClosePending = true;
    else
        CloseODE();
}

// Life -----------------------------------------------------------------------------------------

SceneDynamicsManager::SceneDynamicsManager()
{
    if (!odeInitialized) {
        InstallAllocators();
        dInitODE2(0);
        dAllocateODEDataForThread(dAllocateMaskAll);
        odeInitialized = true;
    }
    ++liveManagers;
    RecreateWorld();
}

SceneDynamicsManager::~SceneDynamicsManager()
{
    DestroyRemainingColliderGeoms();
    while (terrainGeoms.GetCount() > 0)
        DestroyTerrainChunkGeom(terrainGeoms.GetKeyAt(0));
    DestroyODEObjects();
    activeControllers.RemoveAll(true, true);
    bodiesToBuild.RemoveAll(true, true);
    jointsToBuild.RemoveAll(true, true);
    colliderGeoms.RemoveAll(true);
    terrainGeoms.RemoveAll(true);
    dynamicsObjects.RemoveAll(true);
    if (--liveManagers == 0 && odeClosePending)
        CloseODE();
}

void SceneDynamicsManager::DestroyODEObjects()
{
    // Destroying the world would take the bodies with it behind their controllers' backs.
    for (u32 i = 0; i < dynamicsObjects.GetCount(); ++i) {
        DYNController* controller = dynamicsObjects.GetValueAt(i);
        if (controller->GetBody() != nullptr)
            controller->ResetBody();
    }
    if (particleRay != nullptr)
        dGeomDestroy(particleRay);
    if (ray != nullptr)
        dGeomDestroy(ray);
    if (contactGroup != nullptr)
        dJointGroupDestroy(contactGroup);
    if (space != nullptr)
        dSpaceDestroy(space);
    if (world != nullptr)
        dWorldDestroy(world);
    particleRay = ray = nullptr;
    contactGroup = nullptr;
    space = nullptr;
    world = nullptr;
}

u64 SceneDynamicsManager::GetWorldsMade()
{
    return worldsMade;
}

void SceneDynamicsManager::CreateODEObjects()
{
    ++worldsMade;
    world = dWorldCreate();
    rowsHeldFor = 0;
    if (world == nullptr)
        return;
    dWorldSetContactSurfaceLayer(world, 0.001);
    dWorldSetGravity(world, 0.0, -9.81f, 0.0);
    dWorldSetAutoDisableLinearThreshold(world, 0.01f);
    dWorldSetAutoDisableAngularThreshold(world, 0.01f);
    dWorldSetAutoDisableTime(world, 0.1f);
    dWorldSetAutoDisableSteps(world, 0);
    space = dHashSpaceCreate(nullptr);
    contactGroup = dJointGroupCreate(0);
    ray = dCreateRay(space, 0);
    particleRay = dCreateRay(nullptr, 0);
}

void SceneDynamicsManager::RecreateWorld()
{
    activeControllers.RemoveAll(true, true);
    bodiesToBuild.RemoveAll(true, true);
    jointsToBuild.RemoveAll(true, true);
    DestroyRemainingColliderGeoms();
    while (terrainGeoms.GetCount() > 0)
        DestroyTerrainChunkGeom(terrainGeoms.GetKeyAt(0));
    terrainGeoms.RemoveAll(true);
    DestroyODEObjects();
    CreateODEObjects();
}

void SceneDynamicsManager::Reset()
{
    activeControllers.RemoveAll(true, true);
    bodiesToBuild.RemoveAll(true, true);
    jointsToBuild.RemoveAll(true, true);
    RebuildTerrainChunkGeoms();
    accumulator = 0.0f;
    timeStep = kDefaultTimeStep;
    iterationsPerStep = kDefaultIterations;
    gravity = Vector3(0.0f, -9.81f, 0.0f);
}

// Settings -------------------------------------------------------------------------------------

void SceneDynamicsManager::SetIterationsPerStep(u32 count)
{
    iterationsPerStep = std::clamp(count, 1u, kMaxIterations);
}

void SceneDynamicsManager::SetGravity(const Vector3& value)
{
    if (value == gravity)
        return;
    gravity = value;
    if (world != nullptr)
        dWorldSetGravity(world, value.x, value.y, value.z);
}

void SceneDynamicsManager::AddDynamicsObject(DYNController* controller)
{
    if (controller != nullptr && controller->GetOwner() != nullptr)
        dynamicsObjects.Add(controller->GetOwner(), controller);
}

void SceneDynamicsManager::RemoveDynamicsObject(DYNController* controller)
{
    if (controller == nullptr || controller->GetOwner() == nullptr)
        return;
    u32 index = 0;
    if (dynamicsObjects.SearchIndex(controller->GetOwner(), index) && dynamicsObjects.GetValueAt(index) == controller)
        dynamicsObjects.RemoveAt(index);
}

// Frame -----------------------------------------------------------------------------------------

bool SceneDynamicsManager::CollectControllers()
{
    for (auto* list : {&activeControllers, &bodiesToBuild, &jointsToBuild}) {
        list->RemoveAll(false, false);
        if (list->GetCapacity() < kControllerListCapacity)
            list->Grow(kControllerListCapacity - list->GetCapacity());
    }
    for (u32 i = 0; i < dynamicsObjects.GetCount(); ++i) {
        DYNController* controller = dynamicsObjects.GetValueAt(i);
        const u32 dirty = controller->GetDirty();
        bool active = dirty != 0 || controller->HasOption(DYNController::kOptionDynamics | DYNController::kOptionCollisions);
        if ((dirty & DYNController::kDirtyBuildBody) != 0) {
            bodiesToBuild.Add(controller);
            active = true;
        }
        if ((dirty & DYNController::kDirtyBuildJoints) != 0)
            jointsToBuild.Add(controller);
        if (active)
            activeControllers.Add(controller);
    }
    return !activeControllers.IsEmpty();
}

void SceneDynamicsManager::SetSteppingClock(Clock clock)
{
    steppingClock = clock;
}

void SceneDynamicsManager::Update(f32 dt)
{
    if (world == nullptr || space == nullptr || contactGroup == nullptr || !(dt > kMinimumTime) ||
        !(timeStep > kMinimumTime))
        return;
    accumulator += std::clamp(dt, kMinimumTime, kLongestFrame);
    if (!CollectControllers()) {
        accumulator = 0.0f;
        return;
    }
    if (accumulator < timeStep) {
        for (DYNController* controller : activeControllers)
            controller->IncrementFramesWithoutStep();
        return;
    }
    // The bodies past the frame's cap are built in the frames after: 202,651 bodies made at once
    // held their first stepped frame 1.2 to 1.8 s.
    const u32 building = std::min(bodiesToBuild.GetCount(), kMaxBodiesBuiltPerFrame);
    for (u32 i = 0; i < building; ++i)
        bodiesToBuild[i]->BuildBody(world, space);
    if (building < bodiesToBuild.GetCount() && !bodiesDeferred)
        Log::WarningF(LogCategory::Debug,
                      "Dynamics bodies built in one frame reached %u: the other %u are built in the frames after "
                      "(logged once until a frame builds them all)",
                      kMaxBodiesBuiltPerFrame, bodiesToBuild.GetCount() - building);
    bodiesDeferred = building < bodiesToBuild.GetCount();
    for (DYNController* controller : jointsToBuild)
        controller->BuildJoints(world, space);
    // Bodies built just now free the joints that were waiting for them.
    for (DYNController* controller : activeControllers)
        if ((controller->GetDirty() & DYNController::kDirtyBuildJoints) != 0)
            controller->BuildJoints(world, space);
    for (DYNController* controller : activeControllers)
        controller->ApplyChanges(dt);
    CollectTiedPairs();
    colliderMutex.Lock();
    // A frame takes at most kMaxStepsPerFrame steps, and none once a quit was asked for: a step
    // made tiny (just over 10 microseconds) asked for 99,000 steps in a long frame, tens of
    // seconds that a quit waited for. The whole steps left over are dropped, as the time of a
    // frame past the longest is; below the cap nothing changes. Steps that each cost much (a
    // crowd's pairs, many joints solved over many iterations) stop once the frame has spent its
    // stepping time: 1,024 of them made every frame last 5 to 12 s.
    const double started = SteppingSeconds();
    bool outOfTime = false;
    for (u32 steps = 0; accumulator >= timeStep; ++steps) {
        outOfTime = steps > 0 && SteppingSeconds() - started >= kSteppingSecondsPerFrame;
        if (steps == kMaxStepsPerFrame || outOfTime || ScriptInterrupt::IsRequested()) {
            if (outOfTime && !fallingBehind)
                Log::WarningF(LogCategory::Debug,
                              "Dynamics stepping of one frame reached %.2f s after %u steps: the frame's further steps "
                              "are dropped and the simulation falls behind real time (logged once until a frame "
                              "keeps up)",
                              kSteppingSecondsPerFrame, steps);
            accumulator = std::fmod(accumulator, timeStep);
            break;
        }
        const f32 step = timeStep;
        StepOnce(step);
        accumulator -= step;
    }
    fallingBehind = outOfTime;
    // Once the rows fall under a quarter of those the world's working memory was made for, and it
    // holds 256 KiB or more, it is let go and made again at the next step's size: the joints that
    // needed it gave their charge back when they went.
    rowsHeldFor = std::max(rowsHeldFor, stepRows);
    if (u64(rowsHeldFor) * DYNController::kSolverScratchPerRow >= kWorkingMemoryKeptBytes &&
        stepRows < rowsHeldFor / 4) {
        dWorldCleanupWorkingMemory(world);
        rowsHeldFor = stepRows;
    }
    // The sweep's working arrays last a frame's steps, not longer: the bodies' and colliders'
    // budget charges do not count them.
    sweepBodies.RemoveAll(true, false);
    sweepStatics.RemoveAll(true, false);
    colliderMutex.Unlock();
    const f32 fraction = accumulator / timeStep;
    for (DYNController* controller : activeControllers)
        controller->EndFrame(fraction);
    for (u32 i = building; i < bodiesToBuild.GetCount(); ++i)
        bodiesToBuild[i]->DeferBuild();
}

void SceneDynamicsManager::CollectTiedPairs()
{
    tiedPairs.RemoveAll(false, true);
    jointRows = 0;
    for (u32 i = 0; i < dynamicsObjects.GetCount(); ++i) {
        const DYNController* controller = dynamicsObjects.GetValueAt(i);
        for (u32 j = 0; j < controller->GetJointCount(); ++j) {
            const DYNController::Joint& record = controller->GetJointAt(j);
            dJointID joint = record.joint;
            if (joint == nullptr)
                continue;
            jointRows += DYNController::GetSolverRows(record.type);
            const dxBody* a = dJointGetBody(joint, 0);
            const dxBody* b = dJointGetBody(joint, 1);
            if (a == nullptr || b == nullptr || a == b)
                continue;
            tiedPairs.Add(a < b ? TiedPair{a, b} : TiedPair{b, a});
        }
    }
    std::sort(tiedPairs.begin(), tiedPairs.end(), [](const TiedPair& x, const TiedPair& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
}

bool SceneDynamicsManager::AreTied(dxBody* body1, dxBody* body2) const
{
    if (tiedPairs.IsEmpty())
        return false;
    const TiedPair wanted = body1 < body2 ? TiedPair{body1, body2} : TiedPair{body2, body1};
    const TiedPair* found = std::lower_bound(tiedPairs.begin(), tiedPairs.end(), wanted, [](const TiedPair& x, const TiedPair& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    return found != tiedPairs.end() && found->first == wanted.first && found->second == wanted.second;
}

void SceneDynamicsManager::StepOnce(f32 step)
{
    for (DYNController* controller : activeControllers)
        controller->ApplyForces(step);
    stepContacts = 0;
    stepPairs = 0;
    stepAbandoned = false;
    CollideGeoms();
    // A step whose collisions a quit cut short is not solved: its contacts are not all there.
    if (!stepAbandoned) {
        dWorldSetQuickStepNumIterations(world, static_cast<int>(SolverIterations()));
        dWorldQuickStep(world, step);
    }
    dJointGroupEmpty(contactGroup);
    for (DYNController* controller : activeControllers)
        controller->PostStep(step);
    ++stepCount;
}

// The iterations of this step: the scene's, or as many as keep the solver's rows times its
// iterations under the cap. 25,800 ball joints at 100 iterations took a second a step, 400,000 of
// them 25 s, inside the library's one call that neither the frame's stepping time nor a quit can
// cut short.
u32 SceneDynamicsManager::SolverIterations()
{
    stepRows = jointRows + kSolverRowsPerContact * stepContacts;
    stepIterations = iterationsPerStep;
    const u64 work = u64(stepRows) * iterationsPerStep;
    if (work <= kMaxSolverRowIterationsPerStep) {
        iterationsCut = false;
        return stepIterations;
    }
    stepIterations = std::max(1u, kMaxSolverRowIterationsPerStep / stepRows);
    if (!iterationsCut) {
        iterationsCut = true;
        Log::WarningF(LogCategory::Debug,
                      "Dynamics solver work of one step reached %u rows times %u iterations, past %u: the step is "
                      "solved in %u iterations (logged once until a step fits)",
                      stepRows, iterationsPerStep, kMaxSolverRowIterationsPerStep, stepIterations);
    }
    return stepIterations;
}

// Contacts --------------------------------------------------------------------------------------

// The pairs the library's pass would collide, found by a sweep whose every examined pair counts:
// the library's hash space put a crowd at one point in one cell and walked all its pairs each
// step (16,000 spheres: frames of 17.5 s), however few of them the contact cap let make contacts.
// Body and static pairs go first, so that a crowd past the caps still stands on the ground.
void SceneDynamicsManager::CollideGeoms()
{
    dSpaceClean(space);
    sweepBodies.RemoveAll(false, false);
    sweepStatics.RemoveAll(false, false);
    const int count = dSpaceGetNumGeoms(space);
    for (int i = 0; i < count; ++i) {
        dxGeom* geom = dSpaceGetGeom(space, i);
        if (geom == nullptr || !dGeomIsEnabled(geom))
            continue;
        dReal box[6];
        dGeomGetAABB(geom, box);
        // A box that is not a number meets nothing, and would leave the sort without an order.
        if (!(box[0] <= box[1] && box[2] <= box[3] && box[4] <= box[5]))
            continue;
        SweepEntry entry{geom, dGeomGetBody(geom), {box[0], box[2], box[4]}, {box[1], box[3], box[5]},
                         dGeomGetCategoryBits(geom), dGeomGetCollideBits(geom)};
        if ((entry.body != nullptr ? sweepBodies.Add(entry) : sweepStatics.Add(entry)) == kInvalidIndex)
            return;
    }
    if (sweepBodies.IsEmpty())
        return;
    // The axis on which the bodies' centres spread most.
    double least[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double most[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const SweepEntry& entry : sweepBodies)
        for (u32 k = 0; k < 3; ++k) {
            const double centre = (entry.lo[k] + entry.hi[k]) * 0.5;
            least[k] = std::min(least[k], centre);
            most[k] = std::max(most[k], centre);
        }
    u32 axis = 0;
    for (u32 k = 1; k < 3; ++k)
        if (most[k] - least[k] > most[axis] - least[axis])
            axis = k;
    const auto byStart = [axis](const SweepEntry& a, const SweepEntry& b) { return a.lo[axis] < b.lo[axis]; };
    std::sort(sweepBodies.begin(), sweepBodies.end(), byStart);
    std::sort(sweepStatics.begin(), sweepStatics.end(), byStart);
    const SweepEntry* bodies = sweepBodies.begin();
    const SweepEntry* bodiesEnd = sweepBodies.end();
    const SweepEntry* statics = sweepStatics.begin();
    const SweepEntry* staticsEnd = sweepStatics.end();
    // A pair of a body and a static geometry is met once: from the body when the static one
    // starts at or after it, from the static one when the body starts after it.
    for (const SweepEntry* body = bodies; body != bodiesEnd; ++body) {
        const SweepEntry* other = std::lower_bound(statics, staticsEnd, *body, byStart);
        for (; other != staticsEnd && other->lo[axis] <= body->hi[axis]; ++other)
            if (!ExaminePair(*body, *other, axis))
                return;
    }
    for (const SweepEntry* fixed = statics; fixed != staticsEnd; ++fixed) {
        const SweepEntry* other = std::upper_bound(bodies, bodiesEnd, *fixed, byStart);
        for (; other != bodiesEnd && other->lo[axis] <= fixed->hi[axis]; ++other)
            if (!ExaminePair(*fixed, *other, axis))
                return;
    }
    for (const SweepEntry* body = bodies; body != bodiesEnd; ++body)
        for (const SweepEntry* other = body + 1; other != bodiesEnd && other->lo[axis] <= body->hi[axis]; ++other)
            if (!ExaminePair(*body, *other, axis))
                return;
}

// What the library tested before it handed a pair on: not one body's own geometries, category
// and collide bits that meet, and boxes that meet (on the sweep's axis the sweep saw to it).
// False when the step's pass ends here.
bool SceneDynamicsManager::ExaminePair(const SweepEntry& first, const SweepEntry& second, u32 axis)
{
    if (stepPairs == kMaxPairsPerStep) {
        if (!pairCapLogged) {
            pairCapLogged = true;
            Log::WarningF(LogCategory::Debug, "Dynamics pairs examined in one step reached %u: the step's further pairs "
                                             "are not collided (logged once a scene)", kMaxPairsPerStep);
        }
        return false;
    }
    ++stepPairs;
    if (first.body == second.body && first.body != nullptr)
        return true;
    if ((first.category & second.collide) == 0 && (second.category & first.collide) == 0)
        return true;
    for (u32 k = 0; k < 3; ++k)
        if (k != axis && (first.lo[k] > second.hi[k] || second.lo[k] > first.hi[k]))
            return true;
    Collide(first.geom, second.geom);
    return !stepAbandoned && stepContacts < kMaxContactsPerStep;
}

void SceneDynamicsManager::Collide(dxGeom* geom1, dxGeom* geom2)
{
    // Every pair of a crowd comes here, so what ends the step's collisions is asked first.
    if (stepAbandoned || stepContacts >= kMaxContactsPerStep)
        return;
    if (ScriptInterrupt::IsRequested()) {
        stepAbandoned = true;
        return;
    }
    dBodyID body1 = dGeomGetBody(geom1);
    dBodyID body2 = dGeomGetBody(geom2);
    if (body1 == body2)
        return;
    if (body1 != nullptr && body2 != nullptr && AreTied(body1, body2))
        return;
    auto* controller1 = body1 != nullptr ? static_cast<DYNController*>(dBodyGetData(body1)) : nullptr;
    auto* controller2 = body2 != nullptr ? static_cast<DYNController*>(dBodyGetData(body2)) : nullptr;
    const bool idle1 = controller1 != nullptr && controller1->HasOption(DYNController::kOptionIdle);
    const bool idle2 = controller2 != nullptr && controller2->HasOption(DYNController::kOptionIdle);
    if ((controller1 != nullptr && controller2 != nullptr && idle1 && idle2) ||
        (controller2 == nullptr && idle1) || (controller1 == nullptr && idle2))
        return;
    const DYNController* single = controller1 != nullptr ? controller1 : controller2;
    if (single == nullptr)
        return;
    f32 friction = single->GetFriction();
    f32 softness = single->GetSoftness();
    f32 bounce = single->GetBounce();
    f32 threshold = single->GetBounceThreshold();
    if (controller1 != nullptr && controller2 != nullptr) {
        friction = std::min(controller1->GetFriction(), controller2->GetFriction());
        softness = std::max(controller1->GetSoftness(), controller2->GetSoftness());
        bounce = std::max(controller1->GetBounce(), controller2->GetBounce());
        threshold = std::min(controller1->GetBounceThreshold(), controller2->GetBounceThreshold());
    }
    dContact contacts[kMaxContactsPerPair];
    const u32 room = std::min(kMaxContactsPerPair, kMaxContactsPerStep - stepContacts);
    const int count = dCollide(geom1, geom2, static_cast<int>(room), &contacts[0].geom, sizeof(dContact));
    stepContacts += static_cast<u32>(std::max(count, 0));
    if (stepContacts >= kMaxContactsPerStep && !contactCapLogged) {
        contactCapLogged = true;
        Log::WarningF(LogCategory::Debug, "Dynamics contacts of one step reached %u: the step's further contacts are dropped "
                                         "(logged once a scene)", kMaxContactsPerStep);
    }
    const bool moves1 = controller1 != nullptr && controller1->HasOption(DYNController::kOptionDynamics);
    const bool moves2 = controller2 != nullptr && controller2->HasOption(DYNController::kOptionDynamics);
    for (int i = 0; i < count; ++i) {
        dContact& contact = contacts[i];
        contact.surface.mode = kContactMode;
        contact.surface.mu = friction;
        contact.surface.bounce = bounce;
        contact.surface.bounce_vel = threshold;
        contact.surface.soft_cfm = softness;
        dJointID joint = dJointCreateContact(world, contactGroup, &contact);
        dJointAttach(joint, moves1 ? body1 : nullptr, moves2 ? body2 : nullptr);
        const Vector3 position = DYNConversion::ToVector3(contact.geom.pos);
        const Vector3 normal = DYNConversion::ToVector3(contact.geom.normal);
        if (controller1 != nullptr)
            controller1->AddContact({position, normal, static_cast<Object*>(dGeomGetData(geom2))});
        if (controller2 != nullptr)
            controller2->AddContact({position, -normal, static_cast<Object*>(dGeomGetData(geom1))});
    }
}

} // namespace Corvane::EngineCore
