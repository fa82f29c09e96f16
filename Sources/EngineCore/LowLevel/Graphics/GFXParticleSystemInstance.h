#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXAttachedEffectInstance.h"

#include <atomic>

namespace Corvane::EngineCore {

class File;
class GFXParticleField;
class GFXParticleSystemUpdater;
class RandomSequence;
class Scene;
class Terrain;
class Transform;

// One running particle emitter of an object. It emits particles from its system's emission
// shape, moves, ages, colours and sizes them, lets them collide, and keeps a world-space box
// around them. A simulation step works on a work copy, normally on the particle updater
// thread, while the main thread draws the previous result; Update takes finished steps over.
class GFXParticleSystemInstance : public GFXAttachedEffectInstance {
public:
    // State bits of iFlags.
    enum Flag : u16 {
        Stopped = 0x1,
        Paused = 0x2,
        ResetRequested = 0x4,
        InFlight = 0x8,
        StepDone = 0x10,
        BurstDone = 0x20,
        Expired = 0x40,
        BoundsChanged = 0x80,
        PrewarmDone = 0x100,
    };
    // Bits of iOptions.
    enum Option : u16 { UseKillBox = 0x2, UseCustomForce = 0x4 };

    struct Particle {
        f32 fAge;
        Vector3 vPosition;
        f32 fSize;
        u32 iColor;
        Vector3 vVelocity;
        u8 iLife;
        i8 iWeight;
        u16 iAngle;
        i8 iRotationSpeed;
        u8 iSizeFactor;
        u8 iCustomForceFactor;
    };

    // A corrupt start delay must not make the pre-warm run for ever: it simulates at most
    // this many seconds.
    static constexpr f32 kMaxPrewarmSeconds = 30.0f;
    // The pre-warm steps of all emitters together simulate at most this many particles a frame
    // (a step counts its live particles, and at least one); an emitter whose pre-warm does not
    // fit goes on with it in the next frames, so a scene full of them never stalls a frame.
    static constexpr u32 kPrewarmParticlesPerFrame = 1u << 21;

    GFXParticleSystemInstance();
    ~GFXParticleSystemInstance() override;

    void SetParticleSystem(GFXParticleSystem* system);
    GFXParticleSystem* GetParticleSystem() const { return pParticleSystem; }

    void Start();
    void Pause();
    void Stop();
    void SetOpacity(f32 value);

    // The per-frame step, main thread. True while particles are alive (or the instance has
    // expired and keeps its frozen particles).
    bool Update(bool forced, Scene* scene, f32 dt);
    // The form the sfx attribute calls each frame.
    bool Update(Scene* scene, f32 dt) { return Update(false, scene, dt); }
    void Reset();

    // One simulation step on the work copy, with the random numbers of the calling thread.
    // It reads the settings captured when the step was handed over (PrepareStep).
    void Simulate(bool forced, f32 dt, RandomSequence& random);
    // Ends a step that will never run (its thread has gone): the work copy stays as it was.
    void AbandonStep();

    void AttachField(GFXParticleField* field);
    void DetachField(GFXParticleField* field);
    u32 GetFieldCount() const { return aFields.GetCount(); }
    GFXParticleField* GetFieldAt(u32 index) const { return aFields[index]; }

    bool Load(File& file);
    bool Save(File& file) const;
    bool CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const;

    // The updater that steps are handed to; null means the kernel's. Tests hold steps in
    // flight with an updater of their own.
    static void SetUpdater(GFXParticleSystemUpdater* updater);

    u16 GetFlags() const { return iFlags.load(std::memory_order_acquire); }
    bool HasFlag(u16 flag) const { return (GetFlags() & flag) != 0; }
    u32 GetLiveParticleCount() const { return iCount; }
    const Particle* GetParticles() const { return aParticles; }
    u16 GetCapacity() const { return iCapacity; }
    const Box& GetParticleBox() const { return oBounds; }
    f32 GetEmitterTime() const { return fEmitterTime; }
    f32 GetStartTime() const { return fStartTime; }
    f32 GetPendingTime() const { return fPendingTime; }
    u8 GetUpdatePhase() const { return iUpdatePhase; }

    // Settings that scripts and the sfx attribute change.
    u16 iOptions = 0;
    Vector3 vEmitterPosition;
    Quaternion qEmitterRotation;
    f32 fEmissionRateFactor = 1.0f;
    f32 fUniformScale = 1.0f;
    f32 fLifeTimeFactor = 1.0f;
    f32 fInitialSpeedFactor = 8.0f;
    f32 fInitialCountFactor = 1.0f;
    u16 iMaxCount = 8192;
    Box oKillBox{{-9999.0f, -9999.0f, -9999.0f}, {9999.0f, 9999.0f, 9999.0f}};
    Vector3 vCustomForce;

private:
    // A linear map with an offset, captured from the owner's transform on the main thread.
    struct Affine {
        Vector3 origin, x, y, z;
        Vector3 Apply(const Vector3& v) const { return origin + x * v.x + y * v.y + z * v.z; }
        Vector3 ApplyLinear(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    };
    // A force field's settings and positions as they were when the step was handed over.
    struct FieldCopy {
        u8 kind;
        f32 strength;
        Vector3 position; // attractor point, vortex position or noise origin
        Vector3 axis;
        f32 radialPull, radialPullDamping, axialDrop, axialDropDamping, orbitalSpeed, orbitalSpeedDamping;
        f32 frequency;
    };
    // Everything a step reads besides its work copy, captured on the main thread.
    struct StepInput {
        GFXParticleSystem::Settings system;
        GFXParticleSystem* owner = nullptr;
        f32 startTime = 0.0f, emitterTime = 0.0f;
        f32 emissionRateFactor = 1.0f, uniformScale = 1.0f, lifeTimeFactor = 1.0f;
        f32 initialSpeedFactor = 8.0f, initialCountFactor = 1.0f;
        Vector3 emitterPosition;
        Quaternion emitterRotation;
        u16 options = 0;
        Box killBox;
        Vector3 customForce;
        bool rotationEnabled = true;
        bool hasTransform = false;
        Affine toWorld, velocityToWorld, toLocal, directionToLocal;
        const Terrain* terrain = nullptr;
        Scene* colliderScene = nullptr;
        bool ambient = false;
        u32 ambientColor = 0;
    };

    void SetFlags(u16 bits) { iFlags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearFlags(u16 bits) { iFlags.fetch_and(static_cast<u16>(~bits), std::memory_order_acq_rel); }
    bool StepPending() const { return (GetFlags() & (InFlight | StepDone)) == InFlight; }
    void WaitForStep() const;

    void FreeParticles();
    bool AllocateParticles(u16 capacity);
    void ApplyPendingFieldChanges();
    void ReleaseFields();
    void PrepareStep(Scene* scene);
    void TakeOverStep(f32 smoothing);
    void UpdateBounds(f32 smoothing);
    f32 EffectiveStartDelay() const;

    void Emit(f32 dt, RandomSequence& random);
    void EmitParticle(RandomSequence& random);
    // Inlined into the step's loop: a call per particle costs as much as the arithmetic.
    [[gnu::always_inline]] static inline void IntegrateParticle(Particle& p, f32 t, f32 drag, f32 rotationStep,
                                                               i32 rotation, f32 sizeScale, f32 key1, f32 key2,
                                                               const u32* colors, const f32* sizes,
                                                               const Vector3* customForce);
    void ApplyFields(Particle& p, f32 dt, bool local) const;
    bool CollideWithTerrain(Particle& p, bool local, bool kill) const;
    bool CollideWithColliders(Particle& p, f32 dt, bool local, bool kill) const;

    std::atomic<u16> iFlags{0};
    GFXParticleSystem* pParticleSystem = nullptr;
    Particle* aParticles = nullptr;
    u16 iCapacity = 0;
    u16 iCount = 0;
    f32 fEmissionAccumulator = 0.0f;
    f32 fStartTime = 0.0f;
    f32 fEmitterTime = 0.0f;
    u8 iUpdatePhase = 0;
    Particle* aWorkParticles = nullptr;
    // One allocation holds both halves; the visible and work halves trade places at each take-over.
    void* pParticleBlock = nullptr;
    // The game budget's share for that block.
    GameBudgetShare particleShare;
    // Pre-warm steps still to run, each of fPrewarmStep seconds.
    u32 iPrewarmStepsLeft = 0;
    f32 fPrewarmStep = 0.0f;
    u16 iWorkCount = 0;
    u16 iEmittedCount = 0;
    f32 fPendingTime = 0.0f;
    bool zeroAccumulator = false;
    Array<GFXParticleField*> aFields;
    Array<GFXParticleField*> aFieldsToAttach;
    Array<GFXParticleField*> aFieldsToDetach;
    StepInput stepInput;
    Array<FieldCopy, MemoryCategory::Particles> stepFields;
};

} // namespace Corvane::EngineCore
