/*
 * Checks how particle emitters hand simulation steps to an updater thread and take the results
 * back. An emitter's Update puts a step in flight, the updater's thread runs it and leaves the
 * instance flagged StepDone, and a later Update on the main thread makes the new particles
 * visible. One group of tests uses the kernel's own updater; the other installs a HeldUpdater
 * through SetUpdater, which freezes the step so that field changes, system changes and destruction
 * can be tried against it. Instances share that updater pointer, so it is cleared before the held
 * updater is destroyed.
 */
#include "ParticleTestSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"

#include <functional>
#include <memory>
#include <thread>
#include <random>
#include <vector>

using namespace ParticleTestSupport;

namespace {

// An updater whose thread waits before its first pass until the test lets it go, so that a
// step stays in flight as long as the test needs.
class HeldUpdater : public GFXParticleSystemUpdater {
public:
    // The thread must have ended before this destructor returns: Run is overridden here and reads
    // held, and neither may be used once the base destructor takes over.
    ~HeldUpdater() override
    {
        held = false;
        RequestStop();
        while (IsRunning())
            usleep(1000);
    }

    std::atomic<bool> held{true};

protected:
    u32 Run() override
    {
        // The stop request is tested too, so a held thread can be shut down without anyone
        // clearing held.
        while (held.load() && !IsStopRequested())
            usleep(200);
        return GFXParticleSystemUpdater::Run();
    }
};

class ParticleUpdater : public ParticleTest {
protected:
    static GFXParticleSystem* ThreadedSystem()
    {
        GFXParticleSystem* system = QuietSystem();
        // Replacing the flags drops MainThreadSimulation, which QuietSystem sets, so the steps go
        // to the updater. The emission rate stays zero: the 128 particles the tests expect come
        // from the initial count alone.
        system->settings.iFlags = GFXParticleSystem::AutoStart;
        system->settings.iInitialCount = 255;
        system->settings.iSpeed = 128;
        return system;
    }
};

bool WaitUntil(const std::function<bool()>& done)
{
    return WaitSupport::Until(done);
}

} // namespace

TEST_F(ParticleUpdater, AStepHandedOverIsTakenOverAtTheNextUpdateWithTheThreadsOwnRandomNumbers)
{
    GFXParticleSystemUpdater* updater = kernel->GetParticleUpdater();
    ASSERT_NE(updater, nullptr);
    updater->WaitForCompletion(); // nothing running yet: returns at once
    EXPECT_FALSE(updater->IsRunning());

    GFXParticleSystem* system = ThreadedSystem();
    auto emitter = std::make_unique<GFXParticleSystemInstance>();
    emitter->SetParticleSystem(system);
    emitter->Update(false, nullptr, 0.0f);
    // Taken just before the hand-over: the same seed afterwards shows that the step did not draw
    // from the main thread's random sequence.
    const u32 seed = Math::GetRandomSeed();
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_TRUE(updater->IsRunning());
    EXPECT_EQ(emitter->GetLiveParticleCount(), 0u); // the previous particles until the take-over
    updater->WaitForCompletion();
    EXPECT_EQ(Math::GetRandomSeed(), seed);
    EXPECT_TRUE(emitter->HasFlag(GFXParticleSystemInstance::StepDone));
    // StepDone alone leaves the live count at 0; this update takes the result over and raises it
    // to 128.
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 128u);
    EXPECT_TRUE(emitter->HasFlag(GFXParticleSystemInstance::BoundsChanged));

    // Ten idle seconds pause the thread; the next hand-over resumes it.
    updater->WaitForCompletion();
    emitter->Update(false, nullptr, 0.1f);
    updater->WaitForCompletion();
    // Eleven seconds on the test clock pass the idle limit without real waiting. The updater's
    // thread pauses itself in its own time, so the test has to poll for it.
    AdvanceClock(11.0f);
    EXPECT_TRUE(WaitUntil([&] { return updater->IsPaused(); }));
    emitter->ResetStartTime();
    emitter->Update(false, nullptr, 0.1f);
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_TRUE(WaitUntil([&] { return !updater->IsPaused() && !updater->HasPendingWork(); }));
    emitter.reset();
    system->Release();
}

TEST_F(ParticleUpdater, FieldChangesWaitWhileAStepIsInFlight)
{
    HeldUpdater held;
    GFXParticleSystemInstance::SetUpdater(&held);
    GFXParticleSystem* system = ThreadedSystem();
    auto* a = CORVANE_NEW(GFXParticleVortexField, MemoryCategory::Particles);
    auto* b = CORVANE_NEW(GFXParticleAttractorField, MemoryCategory::Particles, u8(0));
    {
        // The inner scope destroys the emitter before the last check of the fields' reference
        // counts.
        GFXParticleSystemInstance emitter;
        emitter.SetParticleSystem(system);
        emitter.AttachField(a);
        emitter.Update(false, nullptr, 0.0f);
        emitter.Update(false, nullptr, 0.1f);
        ASSERT_TRUE(emitter.HasFlag(GFXParticleSystemInstance::InFlight));
        EXPECT_EQ(system->GetStepsInFlight(), 1u);

        emitter.DetachField(a); // still acts in this step
        EXPECT_EQ(emitter.GetFieldCount(), 1u);
        emitter.AttachField(a); // cancels the detachment
        emitter.AttachField(b);
        // The repeated request is queued as well: b counts the test's reference plus one for each
        // request, 3 in all. The take-over attaches it once and drops the spare, leaving 2.
        emitter.AttachField(b);
        EXPECT_EQ(emitter.GetFieldCount(), 1u);
        EXPECT_EQ(b->GetRefCount(), 3u);

        // Until the step is done the instance keeps drawing the old particles.
        emitter.Update(false, nullptr, 0.1f);
        EXPECT_EQ(emitter.GetLiveParticleCount(), 0u);
        held.held = false;
        held.WaitForCompletion();
        EXPECT_EQ(system->GetStepsInFlight(), 0u);
        emitter.Update(false, nullptr, 0.1f);
        EXPECT_EQ(emitter.GetLiveParticleCount(), 128u);
        ASSERT_EQ(emitter.GetFieldCount(), 2u);
        // The cancelled detachment leaves a in its first place; b is added behind it.
        EXPECT_EQ(emitter.GetFieldAt(0), a);
        EXPECT_EQ(emitter.GetFieldAt(1), b);
        EXPECT_EQ(b->GetRefCount(), 2u);
        EXPECT_EQ(a->GetRefCount(), 2u);
        held.WaitForCompletion();
    }
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Release();
    b->Release();
    GFXParticleSystemInstance::SetUpdater(nullptr);
    system->Release();
}

TEST_F(ParticleUpdater, ReplacingTheSystemWaitsForTheStepThatUsesIt)
{
    HeldUpdater held;
    GFXParticleSystemInstance::SetUpdater(&held);
    GFXParticleSystem* first = ThreadedSystem();
    GFXParticleSystem* second = ThreadedSystem();
    GFXParticleSystemInstance emitter;
    emitter.SetParticleSystem(first);
    emitter.Update(false, nullptr, 0.0f);
    emitter.Update(false, nullptr, 0.1f);
    ASSERT_EQ(first->GetStepsInFlight(), 1u);
    std::atomic<bool> released{false};
    // SetParticleSystem blocks the main thread, so another thread has to open the gate. It sets
    // released before held: if the call came back with released still false, it did not wait for
    // the step.
    std::thread letGo([&] {
        usleep(20000);
        released = true;
        held.held = false;
    });
    emitter.SetParticleSystem(second);
    EXPECT_TRUE(released.load());
    EXPECT_EQ(first->GetStepsInFlight(), 0u);
    EXPECT_EQ(first->GetRefCount(), 1u);
    letGo.join();
    emitter.SetParticleSystem(nullptr);
    first->Release();
    second->Release();
    GFXParticleSystemInstance::SetUpdater(nullptr);
}

TEST_F(ParticleUpdater, StepsThatNeverRanEndWithTheirUpdater)
{
    GFXParticleSystem* system = ThreadedSystem();
    // Declared outside the scope so that it outlives the updater holding its step.
    auto emitter = std::make_unique<GFXParticleSystemInstance>();
    {
        HeldUpdater held;
        GFXParticleSystemInstance::SetUpdater(&held);
        emitter->SetParticleSystem(system);
        emitter->Update(false, nullptr, 0.0f);
        emitter->Update(false, nullptr, 0.1f);
        ASSERT_TRUE(emitter->HasFlag(GFXParticleSystemInstance::InFlight));
        GFXParticleSystemInstance::SetUpdater(nullptr);
    }
    EXPECT_TRUE(emitter->HasFlag(GFXParticleSystemInstance::StepDone));
    EXPECT_EQ(system->GetStepsInFlight(), 0u);
    emitter.reset(); // would wait for ever for a step that never runs
    system->Release();
}

// Many emitters started, stopped, paused, given other systems, reloaded and destroyed while the
// updater thread simulates them: run under ThreadSanitizer as well.
TEST_F(ParticleUpdater, TwoHundredInstancesChurnWhileTheThreadRuns)
{
    constexpr u32 kSystems = 4;
    constexpr u32 kInstances = 200;
    std::vector<GFXParticleSystem*> systems;
    for (u32 i = 0; i < kSystems; ++i) {
        ParticleWriter::ParticleSystem stored;
        stored.flags = GFXParticleSystem::AutoStart | GFXParticleSystem::DepthTest;
        // The systems hold 16, 32, 48 and 64 particles, so an instance given another system may
        // also meet another limit.
        stored.maxParticles = u16(16 + 16 * i);
        stored.emissionShape = u8(i + 1);
        stored.shapeParams[0] = 0.5f, stored.shapeParams[1] = 1.0f;
        stored.weight = 20, stored.drag = 30;
        const std::string name = "Churn" + std::to_string(i);
        WriteResource("Particles/", name.c_str(), "par", 17, ParticleWriter::ParticleSystemBody(stored, 17));
        systems.push_back(static_cast<GFXParticleSystem*>(Get(ResourceType::ParticleSystem, name.c_str())));
        ASSERT_NE(systems.back(), nullptr);
    }
    auto* field = CORVANE_NEW(GFXParticleVortexField, MemoryCategory::Particles);
    std::vector<std::unique_ptr<GFXParticleSystemInstance>> instances(kInstances);
    // The fixed seed repeats the same choices on each run; only the thread timing differs.
    std::mt19937 pick(7);
    for (u32 i = 0; i < kInstances; ++i) {
        instances[i] = std::make_unique<GFXParticleSystemInstance>();
        instances[i]->SetParticleSystem(systems[i % kSystems]);
    }
    for (u32 frame = 0; frame < 60; ++frame) {
        GFXParticleSystem::FrameNumber = frame;
        for (auto& instance : instances)
            instance->Update(false, nullptr, 1.0f / 60.0f);
        for (u32 k = 0; k < 20; ++k) {
            auto& instance = instances[pick() % kInstances];
            switch (pick() % 8) {
            case 0: instance->Stop(); break;
            case 1: instance->Start(); break;
            case 2: instance->Pause(); break;
            case 3: instance->SetParticleSystem(systems[pick() % kSystems]); break;
            case 4:
                // The assignment destroys the old instance, possibly with its step still in
                // flight.
                instance = std::make_unique<GFXParticleSystemInstance>();
                instance->SetParticleSystem(systems[pick() % kSystems]);
                break;
            case 5: instance->AttachField(field); break;
            case 6: instance->DetachField(field); break;
            default: instance->vEmitterPosition = {f32(pick() % 5), 0, 0}; break;
            }
        }
        // Frames 5, 15, 25, 35, 45 and 55 reload systems 0, 1, 2, 3, 0 and 1.
        if (frame % 10 == 5) {
            EXPECT_TRUE(systems[frame / 10 % kSystems]->Reload());
        }
    }
    for (auto& instance : instances) {
        EXPECT_LE(instance->GetLiveParticleCount(), instance->GetCapacity());
        instance.reset();
    }
    kernel->GetParticleUpdater()->WaitForCompletion();
    // Repeated attachments, detachments and destroyed instances must have given back every
    // reference but the test's own.
    EXPECT_EQ(field->GetRefCount(), 1u);
    field->Release();
    for (GFXParticleSystem* system : systems) {
        EXPECT_EQ(system->GetStepsInFlight(), 0u);
        system->Release();
    }
}
