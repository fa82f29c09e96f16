#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/PointerHashTable.h"

struct dxWorld;
struct dxSpace;
struct dxJointGroup;
struct dxGeom;
struct dxBody;
struct dxTriMeshData;

namespace Corvane::EngineCore {

class DYNController;
class Object;
class Scene;

// The physics world of one scene: the library's world, one hash space holding every collision
// geometry of the scene, the group of contact joints of the current step and a ray for casts.
// It steps the scene's rigid bodies with a fixed time step driven by an accumulator, builds
// static triangle meshes for collider objects and terrain chunks, and answers ray casts.
// Main thread, except IntersectRayWithColliders (also the particle updater thread).
class SceneDynamicsManager {
public:
    // The triangles of static geometry and the library's data built over them. Collider geometry
    // of identical triangles (one mesh subset at one scale, in any scene) shares one, counted by
    // use and held against the game budget; a terrain chunk has its own.
    struct ODEMeshData {
        dxTriMeshData* meshData = nullptr;
        Array<Vector3, MemoryCategory::Dynamics> vertices;
        Array<u32, MemoryCategory::Dynamics> indices;
        u32 useCount = 0;
        // The CRC-32 of the vertices and then the indices; listed in the shared table when set.
        u32 key = 0;
        bool listed = false;
        GameBudgetShare held;
    };
    // One static triangle mesh: a mesh subset of a collider object, or a terrain chunk.
    struct ODEStaticGeom {
        Object* owner = nullptr;
        dxGeom* geometry = nullptr;
        ODEMeshData* mesh = nullptr;
        u32 partIndex = 0;
        GameBudgetShare held;
    };
    // What a collider geometry's record and the library's geometry hold beside the triangles.
    static constexpr u64 kHeldPerColliderGeom = 1024;
    // What the library's data built over a collider's triangles holds, per triangle (measured).
    static constexpr u64 kHeldPerColliderTriangle = 40;
    // The number of identical collider meshes shared across scenes (tests).
    static u32 GetSharedColliderMeshCount();
    // Physics worlds made so far, by every manager (main thread; tests count them).
    static u64 GetWorldsMade();

    // Contact points one pair of geometries gives a step, and contact joints one step makes in
    // all: past the step's cap the rest of its pairs make none, with one log line a scene.
    static constexpr u32 kMaxContactsPerPair = 16;
    static constexpr u32 kMaxContactsPerStep = 8192;
    // Contact joints the last step made (tests).
    u32 GetLastStepContactCount() const { return stepContacts; }
    // Pairs of geometries one step's collision pass examines: it sweeps them along the axis on
    // which the bodies spread most and counts every pair it looks at, whether their boxes meet
    // or not; past the cap the step's further pairs are not collided, with one log line a scene.
    // The library's own pass walked every pair of a crowd whatever the contact cap.
    static constexpr u32 kMaxPairsPerStep = 1u << 20;
    // Pairs the last step examined (tests).
    u32 GetLastStepPairCount() const { return stepPairs; }

    // Seconds of stepping one frame may spend: once its steps have taken them, the frame's
    // further steps are dropped and the simulation falls behind real time, with one log line
    // for each run of frames so cut. A scene that keeps up never comes near it.
    static constexpr double kSteppingSecondsPerFrame = 0.25;
    // The monotonic clock, in seconds, that the frame's stepping is measured on; tests replace
    // it (null restores the steady clock).
    using Clock = double (*)();
    static void SetSteppingClock(Clock clock);

    // The solver's work of one step, its constraint rows times its iterations: the rows of the
    // scene's built joints (as many as the solver keeps room for, by kind) and three for each of
    // the step's contacts. Past the cap the step is solved in as many iterations as fit, at
    // least one, with one log line until a step fits again; below it the iterations are the
    // scene's. Each row-iteration costs some 40 to 200 ns on the release player, so a step stays
    // well inside the frame's stepping time.
    static constexpr u32 kMaxSolverRowIterationsPerStep = 1u << 20;
    // The rows and the iterations of the last step's solver (tests).
    u32 GetLastStepSolverRows() const { return stepRows; }
    u32 GetLastStepIterations() const { return stepIterations; }

    // Bodies one stepped frame builds: the library's body, geometry and mass of each cost some
    // microseconds, most of it first touching their memory, so those past the cap wait for the
    // frames after, with one log line until a frame builds all it has.
    static constexpr u32 kMaxBodiesBuiltPerFrame = 16384;

    static constexpr f32 kDefaultTimeStep = 1.0f / 60.0f;
    static constexpr u32 kDefaultIterations = 10;
    static constexpr u32 kMaxIterations = 100;

    // Library-wide set-up and close; safe to call more than once.
    static void InitializeODE();
    static void ShutdownODE();

    SceneDynamicsManager();
    ~SceneDynamicsManager();
    SceneDynamicsManager(const SceneDynamicsManager&) = delete;
    SceneDynamicsManager& operator=(const SceneDynamicsManager&) = delete;

    void SetScene(Scene* owner) { scene = owner; }
    Scene* GetScene() const { return scene; }

    void Update(f32 dt);
    void Reset();
    void RecreateWorld();

    void SetTimeStep(f32 seconds) { timeStep = seconds; }
    void SetIterationsPerStep(u32 count);
    void SetGravity(const Vector3& value);
    f32 GetTimeStep() const { return timeStep; }
    u32 GetIterationsPerStep() const { return iterationsPerStep; }
    const Vector3& GetGravity() const { return gravity; }
    f32 GetAccumulator() const { return accumulator; }
    // Steps taken since the manager was made (for callers that watch the simulation advance).
    u32 GetStepCount() const { return stepCount; }

    // The objects of the scene that own a dynamics controller, in ascending address order;
    // their controllers enter and leave as their objects enter and leave the scene.
    void AddDynamicsObject(DYNController* controller);
    void RemoveDynamicsObject(DYNController* controller);
    u32 GetDynamicsObjectCount() const { return dynamicsObjects.GetCount(); }

    // Collider geometry (one record per triangle-list subset of the object's shape mesh).
    void CreateColliderGeoms(Object* object);
    void DestroyColliderGeoms(Object* object);
    void UpdateColliderGeomTransform(unsigned long key);
    void EnableColliderGeom(unsigned long key, bool enabled);
    u32 GetColliderGeomCount() const { return colliderGeoms.GetCount(); }
    const ODEStaticGeom* FindColliderGeom(unsigned long key) const;

    // Terrain chunk geometry.
    void CreateTerrainChunkGeom(u32 chunk);
    void DestroyTerrainChunkGeom(u32 chunk);
    void RebuildTerrainChunkGeoms();
    u32 GetTerrainChunkGeomCount() const { return terrainGeoms.GetCount(); }
    const ODEStaticGeom* FindTerrainChunkGeom(u32 chunk) const;

    // Ray casts; outputs are written only on a hit.
    bool GetFirstHitCollider(Vector3 start, Vector3 end, Object*& hitObject, Vector3& point, Vector3& normal,
                             f32& distance, u8& surfaceID);
    bool GetFirstHitColliderWithID(Vector3 start, Vector3 end, Object*& hitObject, Vector3& point, Vector3& normal,
                                   f32& distance, u8 surfaceID);
    bool GetFirstHitTerrainChunk(Vector3 start, Vector3 end, u32& chunkIndex, Vector3& point, Vector3& normal,
                                 f32& distance, u8& surfaceID);
    // For particle collisions, from any thread: it has its own ray and excludes steps and
    // changes of the collider table while it runs.
    bool IntersectRayWithColliders(const Vector3& origin, const Vector3& unitDirection, Vector3& normal, f32 length);

    dxWorld* GetWorld() const { return world; }
    dxSpace* GetSpace() const { return space; }

private:
    struct RayHit {
        Vector3 point;
        Vector3 normal;
        f32 distance = 0.0f;
        const ODEStaticGeom* record = nullptr;
    };
    enum class RayFilter { kEnabledColliders, kEnabledCollidersWithSurface, kTerrain };
    // The box of an enabled collider geometry, kept in one flat array so a cast tests every box
    // without walking the geometry itself; rebuilt on the first cast after any collider change.
    struct ColliderBox {
        double bounds[6];
        const ODEStaticGeom* record;
    };

    const ODEStaticGeom* FindColliderRecord(dxGeom* geometry) const;
    void RefreshColliderBoxes();
    void Collide(dxGeom* geom1, dxGeom* geom2);
    // The box of an enabled geometry of the space, with what decides whether it collides.
    struct SweepEntry {
        dxGeom* geom;
        dxBody* body;
        double lo[3];
        double hi[3];
        unsigned long category;
        unsigned long collide;
    };
    void CollideGeoms();
    bool ExaminePair(const SweepEntry& first, const SweepEntry& second, u32 axis);
    bool CollectControllers();
    void CollectTiedPairs();
    bool AreTied(dxBody* body1, dxBody* body2) const;
    void StepOnce(f32 step);
    u32 SolverIterations();
    void DestroyODEObjects();
    void CreateODEObjects();
    void DestroyRemainingColliderGeoms();
    void DestroyStaticGeom(ODEStaticGeom* record);
    ODEStaticGeom* BuildStaticGeom(Object* owner, u32 partIndex, ODEMeshData* mesh);
    void CreateSubsetGeom(Object* object, u32 subsetIndex);
    bool CastRay(const Vector3& start, const Vector3& end, RayFilter filter, u8 surfaceID, RayHit& best);
    bool TestRecord(const ODEStaticGeom& record, RayHit& best);
    void ResetRay();
    static bool IsColliderEnabled(const Object* owner);
    static u8 GetSurfaceID(const Object* owner, u32 subset, bool& found);

    Scene* scene = nullptr;
    f32 accumulator = 0.0f;
    f32 timeStep = kDefaultTimeStep;
    u32 iterationsPerStep = kDefaultIterations;
    Vector3 gravity{0.0f, -9.81f, 0.0f};
    u32 stepCount = 0;
    Array<DYNController*, MemoryCategory::Dynamics> activeControllers;
    Array<DYNController*, MemoryCategory::Dynamics> bodiesToBuild;
    Array<DYNController*, MemoryCategory::Dynamics> jointsToBuild;
    PointerHashTable<DYNController*, MemoryCategory::Dynamics> dynamicsObjects;
    // The pairs of bodies a joint of the game ties together, which never collide with each other,
    // each pair's lower address first, sorted; gathered once a stepped frame, since joints change
    // only between steps. The library's own test walks every joint of a body, the step's contacts
    // included, so that each pair of a crowd cost a walk over the contacts made before it.
    struct TiedPair {
        const dxBody* first;
        const dxBody* second;
    };
    Array<TiedPair, MemoryCategory::Dynamics> tiedPairs;
    // The solver rows of the built joints, counted with the tied pairs.
    u32 jointRows = 0;
    u32 stepRows = 0;
    u32 stepIterations = 0;
    // The most rows a step solved since the world's working memory was last let go: the world
    // keeps what its largest step needed, which the joints charged only while they lived.
    u32 rowsHeldFor = 0;
    // The last step's iterations were cut: the line is written once until a step fits again.
    bool iterationsCut = false;
    // The last stepped frame left bodies to build: the line is written once until one builds all.
    bool bodiesDeferred = false;
    u32 stepContacts = 0;
    u32 stepPairs = 0;
    bool pairCapLogged = false;
    // The last stepped frame ran out of its stepping time: the line is written once until a
    // frame takes all its steps again.
    bool fallingBehind = false;
    // The geometries with a body and those without, sorted along the sweep's axis each step;
    // emptied at the end of a stepped frame.
    Array<SweepEntry, MemoryCategory::Dynamics> sweepBodies;
    Array<SweepEntry, MemoryCategory::Dynamics> sweepStatics;
    // The step ends its collisions early: a quit was asked for while they ran.
    bool stepAbandoned = false;
    bool contactCapLogged = false;
    dxWorld* world = nullptr;
    dxSpace* space = nullptr;
    dxJointGroup* contactGroup = nullptr;
    dxGeom* ray = nullptr;
    dxGeom* particleRay = nullptr;
    PointerHashTable<ODEStaticGeom*, MemoryCategory::Dynamics> colliderGeoms;
    // Written under the collider lock by every change to a collider geometry (creation, removal,
    // moves, enabling).
    Array<ColliderBox, MemoryCategory::Dynamics> colliderBoxes;
    bool colliderBoxesStale = true;
    IntegerHashTable<ODEStaticGeom*, MemoryCategory::Dynamics> terrainGeoms;
    // Guards the collider table and every use of collider geometry that may meet a particle
    // cast from another thread: creation, removal, moves, enabling, casts and the steps.
    Mutex colliderMutex;
    Mutex terrainMutex;
};

} // namespace Corvane::EngineCore
