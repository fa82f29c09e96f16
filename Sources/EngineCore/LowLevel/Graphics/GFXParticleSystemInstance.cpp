/*
 * Runs one emitter on the main thread: it owns the particle memory, decides each frame whether a
 * simulation step is due, and hands that step to the updater or runs it on the spot. Update drives
 * the rest: it sizes the buffers, resets, pre-warms, takes over a finished step, then has
 * PrepareStep capture the next one's inputs. InFlight alone means the work half belongs to a step;
 * InFlight with StepDone means its result awaits TakeOverStep. Freeing, resetting and changing the
 * system wait for a pending step, while field changes are queued.
 */
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kColliderAttribute = 0x80;
constexpr u32 kBoundsSamples = 16;
constexpr f32 kThrottleAfterSeconds = 0.5f;

std::atomic<u32> nextUpdatePhase{0};

// Particles the pre-warm steps simulated in the frame prewarmFrame (main thread only).
u32 prewarmFrame = 0;
u64 prewarmParticlesThisFrame = 0;

// The first call in a new frame zeroes the count. Callers add to it through the returned
// reference, so the emitters draw on one common allowance.
u64& PrewarmParticlesOfThisFrame()
{
    if (prewarmFrame != GFXParticleSystem::FrameNumber) {
        prewarmFrame = GFXParticleSystem::FrameNumber;
        prewarmParticlesThisFrame = 0;
    }
    return prewarmParticlesThisFrame;
}
GFXParticleSystemUpdater* chosenUpdater = nullptr;

// Null when no updater was chosen and there is no kernel, so callers must check the result.
GFXParticleSystemUpdater* Updater()
{
    if (chosenUpdater != nullptr)
        return chosenUpdater;
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetParticleUpdater() : nullptr;
}

} // namespace

void GFXParticleSystemInstance::SetUpdater(GFXParticleSystemUpdater* updater)
{
    chosenUpdater = updater;
}

// Successive instances get phases 0, 1, 2, 3, 0 and so on, which spreads throttled emitters over
// four frames. Wrapping of the counter does no harm, because its range is a multiple of 4.
GFXParticleSystemInstance::GFXParticleSystemInstance()
    : iUpdatePhase(static_cast<u8>(nextUpdatePhase.fetch_add(1, std::memory_order_relaxed) & 3))
{
}

GFXParticleSystemInstance::~GFXParticleSystemInstance()
{
    // This goes first because it waits for a pending step; after it the system and the fields can
    // be let go.
    FreeParticles();
    SetParticleSystem(nullptr);
    ReleaseFields();
}

// Blocks the caller, polling about once a millisecond and waking the updater each time. It ends
// only when StepDone appears or InFlight goes, so a thread that drops a step must call
// AbandonStep.
void GFXParticleSystemInstance::WaitForStep() const
{
    while (StepPending()) {
        if (GFXParticleSystemUpdater* updater = Updater())
            updater->Wake();
        usleep(1000);
    }
}

void GFXParticleSystemInstance::SetParticleSystem(GFXParticleSystem* system)
{
    if (system == pParticleSystem)
        return;
    // A step in flight still reports to the old system when it ends.
    WaitForStep();
    HoldReference(pParticleSystem, system);
    // A new instance has no state bits set and so would run at once; without AutoStart it has to
    // wait for Start.
    if (system != nullptr && !system->settings.Has(GFXParticleSystem::AutoStart))
        Stop();
}

void GFXParticleSystemInstance::Start()
{
    // ResetRequested is left alone, so after a Stop the next Update still resets before it
    // simulates.
    ClearFlags(Stopped | Paused);
}

void GFXParticleSystemInstance::Pause()
{
    SetFlags(Paused);
    // The accumulator belongs to a step in flight; it is cleared once that step is taken over.
    if (HasFlag(InFlight))
        zeroAccumulator = true;
    else
        fEmissionAccumulator = 0.0f;
}

void GFXParticleSystemInstance::Stop()
{
    // Asks for a reset instead of doing it here, so Stop need not wait for a step in flight. That
    // step's result is thrown away by the later Reset.
    SetFlags(Stopped | Paused | ResetRequested);
    ClearFlags(BurstDone | PrewarmDone);
    iCount = 0;
}

void GFXParticleSystemInstance::SetOpacity(f32 value)
{
    // A NaN passes through clamp unchanged; the self-comparison below is false only for NaN and
    // turns it into 0.
    fOpacity = std::clamp(value, 0.0f, 1.0f);
    if (!(fOpacity == fOpacity))
        fOpacity = 0.0f;
}

// Buffers -----------------------------------------------------------------------------------

void GFXParticleSystemInstance::FreeParticles()
{
    // The updater may still be writing to the work half, so the block must not be freed before the
    // step has ended.
    WaitForStep();
    if (pParticleBlock != nullptr)
        Memory::Free(pParticleBlock, u32(iCapacity) * 2 * sizeof(Particle));
    pParticleBlock = nullptr;
    particleShare.Give();
    aParticles = aWorkParticles = nullptr;
    iCapacity = iCount = iWorkCount = iEmittedCount = 0;
    // Also drops a finished step that was not taken over, since its particles went with the block.
    ClearFlags(InFlight | StepDone);
}

bool GFXParticleSystemInstance::AllocateParticles(u16 capacity)
{
    // On failure aParticles stays null, which makes Update try again on its next call while the
    // emitter is not stopped.
    if (capacity == 0)
        return false;
    // Refused past the game budget: this emitter stays empty, the object and its others go on.
    const u32 bytes = u32(capacity) * 2 * sizeof(Particle);
    if (!particleShare.Take(bytes, "Particle emitter"))
        return false;
    void* block = CORVANE_ALLOC(bytes, MemoryCategory::Particles);
    if (block == nullptr) {
        particleShare.Give();
        return false;
    }
    pParticleBlock = block;
    aParticles = static_cast<Particle*>(block);
    // With a capacity of 128, elements 0 to 127 are the first half and 128 to 255 the second.
    aWorkParticles = aParticles + capacity;
    iCapacity = capacity;
    return true;
}

f32 GFXParticleSystemInstance::EffectiveStartDelay() const
{
    const f32 delay = pParticleSystem->settings.fStartDelay;
    return std::isfinite(delay) ? delay : 0.0f;
}

void GFXParticleSystemInstance::Reset()
{
    WaitForStep();
    // A finished step that was not taken over yet belongs to the emitter before the reset.
    ClearFlags(InFlight | StepDone);
    fEmissionAccumulator = 0.0f;
    zeroAccumulator = false;
    fEmitterTime = 0.0f;
    if (pParticleSystem != nullptr) {
        const GFXParticleSystem::Settings& s = pParticleSystem->settings;
        const f32 delay = EffectiveStartDelay();
        fStartTime = delay;
        // True only when both the delay and the initial count are 0: a count of 128 alone gives
        // about 0.5 and skips this. Such emitters get a random shift of their start time.
        if (!(std::fabs(delay) + f32(s.iInitialCount) / 255.0f > 0.0f))
            fStartTime += Math::RandomFloat();
    }
    iCount = iWorkCount = iEmittedCount = 0;
    fPendingTime = 0.0f;
    iPrewarmStepsLeft = 0;
    ClearFlags(ResetRequested | BurstDone | PrewarmDone);
}

// Per-frame update ---------------------------------------------------------------------------

bool GFXParticleSystemInstance::Update(bool forced, Scene* scene, f32 dt)
{
    if (GFXParticleSystem::ParticlesEnabled == 0)
        return false;
    if (pParticleSystem == nullptr) {
        FreeParticles();
        return iCount != 0;
    }
    const GFXParticleSystem::Settings& s = pParticleSystem->settings;
    // The smallest limit wins: 8192, 128 and an engine limit of 1000 give 128. If the result
    // changes while the emitter runs, the buffers are rebuilt and the live particles are lost.
    const u16 limit = std::min({iMaxCount, s.iMaxParticles, GFXParticleSystem::MaxParticlesPerEmitter});
    if (HasFlag(Stopped))
        return false;
    if (iCapacity != limit || aParticles == nullptr) {
        FreeParticles();
        if (AllocateParticles(limit))
            Reset();
        return iCount != 0;
    }
    if (HasFlag(ResetRequested)) {
        Reset();
        return iCount != 0;
    }
    ClearFlags(BoundsChanged);
    if (!HasFlag(PrewarmDone)) {
        // Set before the nested Update calls below, so that they do not plan the pre-warm a second
        // time.
        SetFlags(PrewarmDone);
        const f32 delay = EffectiveStartDelay();
        if (delay < 0.0f) {
            const f32 span = std::min(-delay, kMaxPrewarmSeconds);
            // A delay of -2.05 gives 20 steps of 0.1 seconds, and the remaining 0.05 is dropped. A
            // delay of -0.05 gives one step of 0.05. The span is above 0 here, so the division is
            // defined.
            fPrewarmStep = std::min(0.1f, span);
            iPrewarmStepsLeft = static_cast<u32>(span / fPrewarmStep);
        }
    }
    if (!forced && iPrewarmStepsLeft != 0) {
        u64& spent = PrewarmParticlesOfThisFrame();
        while (iPrewarmStepsLeft != 0 && spent < kPrewarmParticlesPerFrame) {
            --iPrewarmStepsLeft;
            // The forced call skips this block, the throttle and the expiry return, and asks for a
            // step on this thread.
            Update(true, scene, fPrewarmStep);
            spent += std::max<u32>(iCount, 1);
        }
        // The rest of the pre-warm comes first in the next frames; the emitter shows what it has.
        if (iPrewarmStepsLeft != 0)
            return iCount != 0;
    }
    // If no particles were visible before, the bounds get a smoothing value of 1 instead of the
    // frame time.
    if ((GetFlags() & (InFlight | StepDone)) == (InFlight | StepDone))
        TakeOverStep(iCount != 0 ? dt : 1.0f);
    if (s.Has(GFXParticleSystem::Expiry)) {
        const bool expired = GetElapsedTime() > s.fExpiryTime;
        if (expired)
            SetFlags(Expired);
        else
            ClearFlags(Expired);
        // Returning before the clocks below advance leaves the particles frozen. Forced steps go
        // on regardless.
        if (expired && !forced)
            return true;
    }
    // Time keeps adding up while a step is in flight or skipped, so the next step covers all of
    // it.
    fPendingTime += dt;
    fEmitterTime += dt;
    if (!HasFlag(InFlight)) {
        // From half a second on, an emitter steps only in the frame that matches its phase. At
        // 0.016 seconds a frame, each such step then simulates about 0.064 seconds.
        if (!forced && GetElapsedTime() >= kThrottleAfterSeconds &&
            (GFXParticleSystem::FrameNumber & 3) != iUpdatePhase) {
            iEmittedCount = 0;
            return iCount != 0;
        }
        // Must come before PrepareStep, which copies the attached fields for the step.
        ApplyPendingFieldChanges();
        // Without clearing the time, the whole pause would be simulated in one step after Start. A
        // paused emitter that still has particles goes on stepping.
        if (!forced && HasFlag(Paused) && iCount == 0) {
            fPendingTime = 0.0f;
            fEmitterTime = 0.0f;
            iEmittedCount = 0;
            return false;
        }
        const bool here =
            forced || s.Has(GFXParticleSystem::MainThreadSimulation) || s.Has(GFXParticleSystem::ColliderCollision);
        // A step on this thread works on the visible particles themselves (nothing draws them
        // meanwhile); one on the updater works on a copy, since they are drawn while it runs.
        if (here)
            std::swap(aParticles, aWorkParticles);
        else if (iCount != 0)
            std::memcpy(static_cast<void*>(aWorkParticles), aParticles, iCount * sizeof(Particle));
        iWorkCount = iCount;
        PrepareStep(scene);
        // Set before the hand-over, because the updater may finish the step before
        // AddParticleSystem returns.
        SetFlags(InFlight);
        if (here) {
            Simulate(forced, fPendingTime, Math::GetRandomSequence());
            fPendingTime = 0.0f;
            TakeOverStep(dt);
        } else {
            GFXParticleSystemUpdater* updater = Updater();
            if (updater != nullptr && updater->AddParticleSystem(this, scene, fPendingTime)) {
                fPendingTime = 0.0f;
            } else {
                // The step was refused: undo the BeginStep made in PrepareStep and keep
                // fPendingTime, so the next step makes up for it. The visible particles were only
                // copied, so they remain valid.
                pParticleSystem->EndStep();
                ClearFlags(InFlight);
            }
        }
    }
    if (!HasFlag(InFlight))
        iEmittedCount = 0;
    return iCount != 0;
}

void GFXParticleSystemInstance::TakeOverStep(f32 smoothing)
{
    // For a step on this thread this undoes the swap made before it, so the particles just
    // simulated become the visible ones again.
    std::swap(aParticles, aWorkParticles);
    iCount = iWorkCount;
    if (zeroAccumulator) {
        fEmissionAccumulator = 0.0f;
        zeroAccumulator = false;
    }
    UpdateBounds(smoothing);
    ClearFlags(InFlight | StepDone | BoundsChanged);
    // Stays set until a later Update clears it, which gives other code the time between to notice
    // the new box.
    SetFlags(BoundsChanged);
}

void GFXParticleSystemInstance::AbandonStep()
{
    if (stepInput.owner != nullptr)
        stepInput.owner->EndStep();
    // InFlight stays set, so Update takes the step over like a finished one. The work half still
    // holds the particles copied at the hand-over.
    SetFlags(StepDone);
}

void GFXParticleSystemInstance::PrepareStep(Scene* scene)
{
    const GFXParticleSystem::Settings& s = pParticleSystem->settings;
    StepInput& in = stepInput;
    in.system = s;
    in.owner = pParticleSystem;
    // Each call needs one matching EndStep, including when the step is refused or abandoned;
    // otherwise a reload would wait for a step that no longer exists.
    pParticleSystem->BeginStep();
    in.startTime = fStartTime;
    in.emitterTime = fEmitterTime;
    in.emissionRateFactor = fEmissionRateFactor;
    in.uniformScale = fUniformScale;
    in.lifeTimeFactor = fLifeTimeFactor;
    in.initialSpeedFactor = fInitialSpeedFactor;
    in.initialCountFactor = fInitialCountFactor;
    in.emitterPosition = vEmitterPosition;
    in.emitterRotation = qEmitterRotation;
    in.options = iOptions;
    in.killBox = oKillBox;
    in.customForce = vCustomForce;
    in.rotationEnabled = GFXParticleSystem::RotationEnabled != 0;
    in.hasTransform = pTransform != nullptr;
    if (pTransform != nullptr) {
        // The owner's placement as it is now: the step never reads the transform itself.
        auto capture = [this](Affine& a, bool translate, bool scale, bool shear, bool inverse) {
            auto map = [&](Vector3 v, bool withTranslation) {
                if (inverse)
                    pTransform->GlobalToLocal(v, withTranslation, true, scale);
                else
                    pTransform->LocalToGlobal(v, withTranslation, true, scale, shear);
                return v;
            };
            // Mapping the zero point and the three unit vectors is enough to rebuild the whole
            // map. With a scale of 2 and an offset of (5, 0, 0), origin is (5, 0, 0) and x is (2,
            // 0, 0), so Apply turns (1, 0, 0) into (7, 0, 0).
            a.origin = translate ? map(Vector3(), true) : Vector3();
            a.x = map(Vector3(1.0f, 0.0f, 0.0f), false);
            a.y = map(Vector3(0.0f, 1.0f, 0.0f), false);
            a.z = map(Vector3(0.0f, 0.0f, 1.0f), false);
        };
        capture(in.toWorld, true, true, true, false);
        // Velocities and directions are captured without offset or scale, so the owner's size does
        // not change their length.
        capture(in.velocityToWorld, false, false, true, false);
        capture(in.toLocal, true, true, false, true);
        capture(in.directionToLocal, false, false, false, true);
    }
    in.terrain = s.Has(GFXParticleSystem::TerrainCollision) && scene != nullptr ? scene->GetTerrain() : nullptr;
    // Set only for steps that run on this thread, since ColliderCollision rules out the updater in
    // Update. The step can therefore query the live scene.
    in.colliderScene = s.Has(GFXParticleSystem::ColliderCollision) && scene != nullptr &&
                               scene->HasObjectWithAttribute(kColliderAttribute)
                           ? scene
                           : nullptr;
    in.ambient = s.Has(GFXParticleSystem::AmbientModulation) && scene != nullptr;
    in.ambientColor = scene != nullptr ? scene->GetEnvironment().ambientColor : 0;

    // Field positions must be in the same space as the particles: the owner's space for local
    // systems, world space otherwise or when there is no transform.
    const bool local = s.Has(GFXParticleSystem::LocalSpace) && pTransform != nullptr;
    stepFields.RemoveAll(false, false);
    for (GFXParticleField* field : aFields) {
        if ((field->GetFieldFlags() & GFXParticleField::kFlagEnabled) == 0)
            continue;
        FieldCopy copy{};
        copy.kind = field->GetKind();
        copy.strength = field->GetStrength();
        if (copy.kind == GFXParticleField::kAttractor) {
            const auto* attractor = static_cast<const GFXParticleAttractorField*>(field);
            // Only attractors of shape type 0 are passed on, and these use just their first point.
            if (attractor->shapeType != 0)
                continue;
            copy.position = local ? attractor->localPoints[0] : attractor->worldPoints[0];
        } else if (copy.kind == GFXParticleField::kVortex) {
            const auto* vortex = static_cast<const GFXParticleVortexField*>(field);
            copy.position = local ? vortex->localPosition : vortex->worldPosition;
            copy.axis = local ? vortex->localAxis : vortex->worldAxis;
            copy.radialPull = vortex->radialPull;
            copy.radialPullDamping = vortex->radialPullDamping;
            copy.axialDrop = vortex->axialDrop;
            copy.axialDropDamping = vortex->axialDropDamping;
            copy.orbitalSpeed = vortex->orbitalSpeed;
            copy.orbitalSpeedDamping = vortex->orbitalSpeedDamping;
        } else {
            // Every kind not handled above is cast to turbulence, so a new kind of field needs a
            // branch of its own before this one.
            const auto* turbulence = static_cast<const GFXParticleTurbulenceField*>(field);
            copy.position = local ? turbulence->localPosition : turbulence->worldPosition;
            copy.frequency = turbulence->frequency;
        }
        stepFields.Add(copy);
    }
}

void GFXParticleSystemInstance::UpdateBounds(f32 smoothing)
{
    const bool local = pParticleSystem != nullptr && pParticleSystem->settings.Has(GFXParticleSystem::LocalSpace);
    const Transform* particleSpace = local ? pTransform : nullptr;
    if (iCount == 0) {
        // With no particles the box shrinks to a point at the emitter, without margin or
        // smoothing.
        const Vector3 p = OwnerToWorld(vEmitterPosition);
        oBounds = Box{p, p};
        return;
    }
    Box box{ToWorld(particleSpace, aParticles[0].vPosition), ToWorld(particleSpace, aParticles[0].vPosition)};
    // At most 16 positions are read however many particles live, so the cost stays flat and the
    // box is an estimate.
    const u32 samples = std::min<u32>(iCount, kBoundsSamples);
    for (u32 k = 0; k < samples; ++k) {
        Extend(box, ToWorld(particleSpace, aParticles[BoundsSampleIndex(iCount)].vPosition));
    }
    const GFXParticleSystem::Settings& s = pParticleSystem->settings;
    const f32 largest = std::max({s.aSizes[0], s.aSizes[1], s.aSizes[2], s.aSizes[3]});
    // Sampled positions are centres, so the box grows by the largest size key. Sizes of 0.1, 1.0,
    // 0.5 and 0 with both scales at 1 add 1.44 on each side.
    const f32 margin = s.fSizeScale * 1.44f * fUniformScale * largest;
    box.min -= Vector3(margin, margin, margin);
    box.max += Vector3(margin, margin, margin);
    SmoothBounds(box, smoothing);
}

// Fields -------------------------------------------------------------------------------------

namespace {

i32 IndexOf(const Array<GFXParticleField*>& list, const GFXParticleField* field)
{
    for (u32 i = 0; i < list.GetCount(); ++i)
        if (list[i] == field)
            return static_cast<i32>(i);
    return -1;
}

} // namespace

void GFXParticleSystemInstance::AttachField(GFXParticleField* field)
{
    if (field == nullptr)
        return;
    // The lists of changes wait for the step that was in flight when they were made; a change
    // undone before they are applied cancels out, whether or not that step has ended since.
    const i32 detaching = IndexOf(aFieldsToDetach, field);
    if (detaching >= 0) {
        aFieldsToDetach.RemoveAt(u32(detaching));
        return;
    }
    if (StepPending()) {
        // The queued entry holds its own reference, so the field stays alive until the change is
        // applied.
        if (aFieldsToAttach.Add(field) != kInvalidIndex)
            field->AddRef();
        return;
    }
    if (IndexOf(aFields, field) >= 0)
        return;
    if (aFields.Add(field) != kInvalidIndex)
        field->AddRef();
}

void GFXParticleSystemInstance::DetachField(GFXParticleField* field)
{
    if (field == nullptr)
        return;
    const i32 attaching = IndexOf(aFieldsToAttach, field);
    if (attaching >= 0) {
        // Cancels the queued attach and gives back the reference that entry held.
        aFieldsToAttach.RemoveAt(u32(attaching));
        field->Release();
        return;
    }
    if (StepPending()) {
        // Takes no reference: the one held by aFields lasts until the change is applied. Repeated
        // or unknown fields are harmless, as they are simply not found then.
        aFieldsToDetach.Add(field);
        return;
    }
    const i32 index = IndexOf(aFields, field);
    if (index < 0)
        return;
    aFields.RemoveAt(u32(index));
    field->Release();
}

void GFXParticleSystemInstance::ApplyPendingFieldChanges()
{
    for (GFXParticleField* field : aFieldsToAttach) {
        // On success the queue's reference passes to aFields. If the field is already attached or
        // the list cannot grow, that reference is dropped instead.
        if (IndexOf(aFields, field) >= 0 || aFields.Add(field) == kInvalidIndex)
            field->Release();
    }
    aFieldsToAttach.RemoveAll(false, false);
    for (GFXParticleField* field : aFieldsToDetach) {
        const i32 index = IndexOf(aFields, field);
        if (index >= 0) {
            aFields.RemoveAt(u32(index));
            field->Release();
        }
    }
    aFieldsToDetach.RemoveAll(false, false);
}

void GFXParticleSystemInstance::ReleaseFields()
{
    // Settles the queues first, so that the references still held are all in aFields and each is
    // released once.
    ApplyPendingFieldChanges();
    for (GFXParticleField* field : aFields)
        field->Release();
    aFields.RemoveAll(true, false);
    aFieldsToAttach.RemoveAll(true, false);
    aFieldsToDetach.RemoveAll(true, false);
}

// Record -------------------------------------------------------------------------------------

bool GFXParticleSystemInstance::Load(File& file)
{
    // Position is read before rotation, in the order Save writes them, and a failed read of the
    // position skips the rotation.
    return ReadRecord<GFXParticleSystem>(
        file, ResourceType::ParticleSystem,
        [this](File& record) { return record.ReadVector3(vEmitterPosition) && record.ReadQuaternion(qEmitterRotation); },
        [this](GFXParticleSystem* system) { SetParticleSystem(system); });
}

bool GFXParticleSystemInstance::Save(File& file) const
{
    return GFXTexturedResource::WriteInstanceRecord(file, pParticleSystem, [this](File& record) {
        record.WriteVector3(vEmitterPosition);
        record.WriteQuaternion(qEmitterRotation);
    });
}

bool GFXParticleSystemInstance::CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const
{
    return pParticleSystem != nullptr && pParticleSystem->CollectResources(type, list, recursive);
}

} // namespace Corvane::EngineCore
