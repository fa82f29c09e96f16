/*
 * Drives emitters through Update with fixed time steps and compares counts, ages, colours,
 * velocities, bounds and times with values worked out by hand. A test typically takes a system
 * from QuietSystem, changes the settings it is about, gets an emitter from Emitter, places it and
 * then updates it. The update inside Emitter only allocates, so the burst comes with a later one.
 * FrameNumber, the particle options and GameBudget are static and shared by all emitters, so tests
 * that depend on them set them before the update concerned.
 */
#include "ParticleTestSupport.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace ParticleTestSupport;

namespace {

using Flag = GFXParticleSystem::Flag;

// Tests own the emitter through the unique_ptr and the system through a reference; they drop the
// emitter first, so it never outlives the system it was given.
class ParticleSimulation : public ParticleTest {
protected:
    // An instance of the system, its buffers allocated by a first update.
    std::unique_ptr<GFXParticleSystemInstance> Emitter(GFXParticleSystem* system, Scene* scene = nullptr)
    {
        auto instance = std::make_unique<GFXParticleSystemInstance>();
        instance->SetParticleSystem(system);
        // Nothing is emitted by this call, so a test can still set the position and the factors
        // before the burst. A scene that the emitter is to collide with is passed here and again
        // in each later update.
        instance->Update(false, scene, 0.0f);
        return instance;
    }
};

const GFXParticleSystemInstance::Particle& First(const GFXParticleSystemInstance& instance)
{
    // Reads slot 0 without a check, so a particle must be alive. The reference points into the
    // emitter's own array: fetch it again after an update, or copy what has to outlast one.
    return instance.GetParticles()[0];
}

} // namespace

TEST_F(ParticleSimulation, TheBurstFillsTheCapacityAndNoMore)
{
    // An iInitialCount of 255 asks for the full capacity. Factor 2 would ask for twice the 128
    // slots, and the count must stop at 128.
    for (f32 factor : {1.0f, 2.0f}) {
        GFXParticleSystem* system = QuietSystem();
        system->settings.iInitialCount = 255;
        auto emitter = Emitter(system);
        emitter->fInitialCountFactor = factor;
        EXPECT_EQ(emitter->GetCapacity(), 128);
        emitter->Update(false, nullptr, 0.1f);
        EXPECT_EQ(emitter->GetLiveParticleCount(), 128u) << factor;
        // A second update neither repeats the burst nor pushes the count past the capacity.
        emitter->Update(false, nullptr, 0.1f);
        EXPECT_EQ(emitter->GetLiveParticleCount(), 128u) << factor;
        emitter.reset();
        system->Release();
    }
}

TEST_F(ParticleSimulation, TheRateEmitsItsShareOfTheCapacityPerSecond)
{
    GFXParticleSystem* system = QuietSystem();
    // A tiny delay keeps the start fixed. With no delay and no burst the start would be random, as
    // checked further down, and the number emitted within one second would vary with it.
    system->settings.fStartDelay = 0.0001f;
    system->settings.iEmissionRate = 128;
    auto emitter = Emitter(system);
    for (int i = 0; i < 100; ++i)
        emitter->Update(false, nullptr, 0.01f);
    // A rate of 128 is about half of the byte's range, so one second (100 × 0.01) emits about half
    // of the 128 slots, 64. The margin of 1 allows for the fraction still waiting to become a
    // particle.
    EXPECT_NEAR(f32(emitter->GetLiveParticleCount()), 64.0f, 1.0f);
    emitter.reset();

    // Neither delay nor burst: the emitter starts at a random moment of its first second.
    system->settings.fStartDelay = 0.0f;
    auto late = Emitter(system);
    EXPECT_GT(late->GetStartTime(), 0.0f);
    EXPECT_LT(late->GetStartTime(), 1.0f);
    late.reset();
    system->Release();
}

TEST_F(ParticleSimulation, LifeSixteenAtFactorTwoLastsFourSeconds)
{
    GFXParticleSystem* system = QuietSystem();
    system->settings.iMaxParticles = 1;
    system->settings.iInitialCount = 255;
    // Life is counted in eighths of a second: 16 is 2 s, and the factor 2 makes it 4 s.
    system->settings.iLifeTime = 16;
    auto emitter = Emitter(system);
    emitter->fLifeTimeFactor = 2.0f;
    for (int i = 0; i < 8; ++i)
        emitter->Update(false, nullptr, 0.5f);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 1u);
    // The age stays in units of the life and the factor slows it: 4 s × 8 / 2 = 16. A particle
    // whose age equals its life is still alive; the next step removes it.
    EXPECT_EQ(First(*emitter).fAge, 16.0f);
    emitter->Update(false, nullptr, 0.5f);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 0u);
    emitter.reset();
    system->Release();
}

TEST_F(ParticleSimulation, ColourAndSizeFollowTheKeysOverTheLife)
{
    GFXParticleSystem* system = QuietSystem();
    GFXParticleSystem::Settings& s = system->settings;
    s.iMaxParticles = 1;
    s.iInitialCount = 255;
    // Each key owns one channel, so a wrong key or a wrong mix shows directly in the colour.
    s.aColors[0] = 0xFF000000u, s.aColors[1] = 0x00FF0000u, s.aColors[2] = 0x0000FF00u, s.aColors[3] = 0x000000FFu;
    s.aSizes[0] = 0.0f, s.aSizes[1] = 3.0f, s.aSizes[2] = 6.0f, s.aSizes[3] = 9.0f;
    {
        auto born = Emitter(system);
        // A separate emitter with a step of almost nothing shows the colour at birth, before any
        // visible blend towards the second key.
        born->Update(false, nullptr, 1e-6f);
        EXPECT_EQ(First(*born).iColor, 0xFF000000u);
    }
    struct Step {
        f32 dt;
        u32 color;
        f32 size;
    };
    // Ages 42.5, 85, 170 and 255 of a life of 255 eighths.
    const Step steps[] = {
        {5.3125f, 0x807F0000u, 1.5f}, {5.3125f, 0x00FF0000u, 3.0f}, {10.625f, 0x0000FF00u, 6.0f},
        {10.625f, 0x000000FFu, 9.0f},
    };
    auto emitter = Emitter(system);
    for (const Step& step : steps) {
        emitter->Update(false, nullptr, step.dt);
        // This must hold for the last step too, where the age is exactly 255 and the particle is
        // on its final key.
        ASSERT_EQ(emitter->GetLiveParticleCount(), 1u);
        EXPECT_EQ(First(*emitter).iColor, step.color) << First(*emitter).fAge;
        EXPECT_NEAR(First(*emitter).fSize, step.size, 1e-4f) << First(*emitter).fAge;
    }
    emitter.reset();
    system->Release();
}

TEST_F(ParticleSimulation, SphereDirectionsComeFromTheObjectOrigin)
{
    GFXParticleSystem* system = QuietSystem();
    GFXParticleSystem::Settings& s = system->settings;
    s.iMaxParticles = 8;
    s.iInitialCount = 255;
    s.iEmissionShape = GFXParticleSystem::Sphere;
    s.fShapeParamA = 1.0f;
    s.fShapeParamB = 1.0f;
    s.iSpeed = 255;
    auto emitter = Emitter(system);
    // Far from the origin compared with the radius of 1, so that directions taken from the origin
    // and from the sphere's centre can be told apart.
    emitter->vEmitterPosition = {10.0f, 0.0f, 0.0f};
    // Short enough that the particles stay on the sphere: 8 units a second × 0.0001 s is 0.0008,
    // well inside the 0.01 allowed.
    emitter->Update(false, nullptr, 1e-4f);
    ASSERT_EQ(emitter->GetLiveParticleCount(), 8u);
    for (u32 i = 0; i < 8; ++i) {
        const auto& p = emitter->GetParticles()[i];
        EXPECT_NEAR((p.vPosition - Vector3(10, 0, 0)).GetLength(), 1.0f, 0.01f);
        // Along the position itself, emitter offset included: nearly +X for every particle.
        EXPECT_NEAR(p.vVelocity.GetLength(), 8.0f, 1e-3f);
        // The cross product is zero only when velocity and position are parallel.
        EXPECT_NEAR(p.vVelocity.Cross(p.vPosition).GetLength(), 0.0f, 0.05f);
        // Seen from the origin, a sphere of radius 1 at distance 10 spans less than 6 degrees to
        // either side, so x keeps at least about 7.96 of the speed 8. Directions from the centre
        // would send some particles towards -X.
        EXPECT_GT(p.vVelocity.x, 7.0f);
    }
    emitter.reset();
    system->Release();
}

TEST_F(ParticleSimulation, FieldsBendTheVelocity)
{
    struct Case {
        const char* name;
        Vector3 particle;
        // A function and not a field, so that a new field is made for each case and released at
        // its end.
        std::function<GFXParticleField*()> make;
        Vector3 velocity;
    };
    // The falloff at distance 1. Both vortex cases fit 1 / (1 + 0.05 × distance²): 1 / 1.05 here
    // and 1 / 1.2 for the particle at distance 2.
    const f32 d = 1.0f / 1.05f;
    const Case cases[] = {
        {"VortexOnItsAxisOnlyPushes", {0, 2, 0}, [] { return CORVANE_NEW(GFXParticleVortexField, MemoryCategory::Particles); },
         {0, 0.1f * 1.0f / 1.2f, 0}},
        {"VortexSwirlsAroundItsAxis", {1, 0, 0}, [] { return CORVANE_NEW(GFXParticleVortexField, MemoryCategory::Particles); },
         Vector3(-d * d, d, d) * 0.05f},
        {"AttractorPulls", {2, 0, 0},
         [] {
             auto* field = CORVANE_NEW(GFXParticleAttractorField, MemoryCategory::Particles, u8(0));
             // The centre of the pull is put at the origin: a particle at x = 2 gains 0.04 towards
             // it in 0.1 s.
             field->worldPoints[0] = {};
             return field;
         },
         {-0.04f, 0, 0}},
        {"AttractorOfAnotherShapeDoesNothing", {2, 0, 0},
         [] {
             // Differs from the case before only in the constructor argument, so the missing pull
             // can come from nothing else.
             auto* field = CORVANE_NEW(GFXParticleAttractorField, MemoryCategory::Particles, u8(1));
             field->worldPoints[0] = {};
             return field;
         },
         {}},
        {"TurbulenceWithoutStrengthDoesNothing", {0.3f, 0.7f, 0.1f},
         [] {
             auto* field = CORVANE_NEW(GFXParticleTurbulenceField, MemoryCategory::Particles);
             field->SetStrength(0.0f);
             return field;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GFXParticleSystem* system = QuietSystem();
        system->settings.iMaxParticles = 1;
        system->settings.iInitialCount = 255;
        auto emitter = Emitter(system);
        // The single particle is born at the emitter's position without a speed of its own, so
        // whatever velocity it has after the update comes from the field.
        emitter->vEmitterPosition = c.particle;
        GFXParticleField* field = c.make();
        emitter->AttachField(field);
        // Attaching the same field twice must neither list it twice, which would double its
        // effect, nor take a second reference.
        emitter->AttachField(field);
        EXPECT_EQ(emitter->GetFieldCount(), 1u);
        // One reference is the test's and one the emitter's.
        EXPECT_EQ(field->GetRefCount(), 2u);
        emitter->Update(false, nullptr, 0.1f);
        ASSERT_EQ(emitter->GetLiveParticleCount(), 1u);
        const Vector3 v = First(*emitter).vVelocity;
        EXPECT_NEAR(v.x, c.velocity.x, 1e-5f);
        EXPECT_NEAR(v.y, c.velocity.y, 1e-5f);
        EXPECT_NEAR(v.z, c.velocity.z, 1e-5f);
        emitter->DetachField(field);
        // Detaching gives back the emitter's reference, so the Release below drops the last one.
        EXPECT_EQ(field->GetRefCount(), 1u);
        field->Release();
        emitter.reset();
        system->Release();
    }
}

TEST_F(ParticleSimulation, TerrainKillsOrHoldsParticles)
{
    Scene* scene = CORVANE_NEW(Scene, MemoryCategory::None);
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    u32 index = 0;
    // AddChunk reports the new chunk through index, which is then used to fetch it.
    ASSERT_TRUE(terrain->AddChunk(index));
    TerrainChunk* chunk = terrain->GetChunkAt(index);
    chunk->SetBox(Box{{-16, 0, -16}, {16, 10, 16}});
    ASSERT_TRUE(chunk->GetGeometryMap().SetSize(3));
    for (u8 iz = 0; iz < 3; ++iz)
        for (u8 ix = 0; ix < 3; ++ix) {
            // Flat ground at height 1 with normals straight up, so resting height and remaining
            // velocity are easy to predict.
            chunk->GetGeometryMap().SetHeight(iz, ix, 1.0f);
            chunk->GetGeometryMap().SetNormal(iz, ix, Vector3(0, 1, 0));
        }
    terrain->ComputeBounds();
    // Comes last, once the chunk has its box and heights and the bounds have been computed;
    // collision is then tested against the finished terrain.
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));

    for (bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "kill" : "rest");
        GFXParticleSystem* system = QuietSystem();
        GFXParticleSystem::Settings& s = system->settings;
        s.iFlags |= Flag::TerrainCollision | (kill ? Flag::KillOnCollision : 0u);
        s.iMaxParticles = 1;
        s.iInitialCount = 255;
        s.iEmissionShape = GFXParticleSystem::Line;
        s.fShapeParamA = -0.7853982f; // down and forward: velocity (0, -0.7, -0.7)
        s.iSpeed = 255;
        auto emitter = Emitter(system, scene);
        // Starts 0.2 above the ground. Falling at about 0.7 a second it is still above after the
        // first 0.1 s, and the 0.5 s that follow carry it some 0.35 further, through height 1.
        emitter->vEmitterPosition = {0, 1.2f, 0};
        // With factor 1 an iSpeed of 255 is 1 unit a second. The sphere test leaves the factor
        // alone and gets 8 from the same setting.
        emitter->fInitialSpeedFactor = 1.0f;
        emitter->Update(false, scene, 0.1f);
        ASSERT_EQ(emitter->GetLiveParticleCount(), 1u);
        emitter->Update(false, scene, 0.5f);
        if (kill) {
            EXPECT_EQ(emitter->GetLiveParticleCount(), 0u);
        } else {
            ASSERT_EQ(emitter->GetLiveParticleCount(), 1u);
            const auto& p = First(*emitter);
            EXPECT_NEAR(p.vPosition.y, 1.0f, 1e-5f);
            EXPECT_NEAR(p.vVelocity.y, 0.0f, 1e-5f);
            // Only the part of the velocity going into the ground is taken away; the particle
            // slides on along z at about -0.7.
            EXPECT_LT(p.vVelocity.z, -0.5f);
        }
        emitter.reset();
        system->Release();
    }
    // Released after the loop, when both emitters that were updated with it are gone.
    scene->Release();
}

TEST_F(ParticleSimulation, InstancesOutOfViewAreThrottledAndExpire)
{
    GFXParticleSystem* system = QuietSystem();
    system->settings.iInitialCount = 255;
    auto emitter = Emitter(system);
    emitter->Update(false, nullptr, 0.1f);
    // Long enough without being drawn for the emitter to count as out of view.
    AdvanceClock(0.6f);
    const u8 phase = emitter->GetUpdatePhase();
    // The phase spreads throttled emitters over the frames. One frame after its phase it is not
    // this emitter's turn, so the update only saves its 0.1 s, yet still reports the emitter as
    // active.
    GFXParticleSystem::FrameNumber = phase + 1u;
    EXPECT_TRUE(emitter->Update(false, nullptr, 0.1f));
    EXPECT_NEAR(emitter->GetPendingTime(), 0.1f, 1e-6f);
    GFXParticleSystem::FrameNumber = phase + 4u;
    emitter->Update(false, nullptr, 0.1f);
    // At phase + 4 its turn has come, and the saved time is used up with the new step.
    EXPECT_EQ(emitter->GetPendingTime(), 0.0f);
    // Makes the emitter count as just seen, so the same frame number that held it back before now
    // lets it run at once.
    emitter->ResetStartTime();
    GFXParticleSystem::FrameNumber = phase + 1u;
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_EQ(emitter->GetPendingTime(), 0.0f);

    // With expiry the instance freezes until it is drawn again.
    system->settings.iFlags |= Flag::Expiry;
    AdvanceClock(0.6f);
    const f32 time = emitter->GetEmitterTime();
    EXPECT_TRUE(emitter->Update(false, nullptr, 0.1f));
    EXPECT_TRUE(emitter->HasFlag(GFXParticleSystemInstance::Expired));
    // An expired emitter does not advance, but Update still returns true, so a caller must not
    // read that result as proof of movement.
    EXPECT_EQ(emitter->GetEmitterTime(), time);
    emitter->ResetStartTime();
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_FALSE(emitter->HasFlag(GFXParticleSystemInstance::Expired));
    // Only the new 0.1 s is added: unlike throttled time, the time spent frozen is dropped and not
    // made up later.
    EXPECT_NEAR(emitter->GetEmitterTime(), time + 0.1f, 1e-5f);
    emitter.reset();
    system->Release();
}

TEST_F(ParticleSimulation, NegativeDelaysPrewarmWithinACap)
{
    struct Case {
        f32 delay;
        f32 prewarmed;
        f32 tolerance; // the capped pre-warm may count one step of 0.1 s less
    };
    // Pre-warming runs in whole steps of 0.1 s, so 0.25 s gives two steps and 0.2 s. A huge delay
    // is cut to the cap, while infinity and NaN pre-warm nothing.
    const Case cases[] = {
        {-0.25f, 0.2f, 1e-5f},
        {-1e9f, GFXParticleSystemInstance::kMaxPrewarmSeconds, 0.11f},
        {-std::numeric_limits<f32>::infinity(), 0.0f, 0.0f},
        {std::numeric_limits<f32>::quiet_NaN(), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        GFXParticleSystem* system = QuietSystem();
        system->settings.fStartDelay = c.delay;
        system->settings.iInitialCount = 255;
        auto emitter = Emitter(system);
        // The pre-warm runs here and not in Emitter, and the step of 0 adds no time of its own.
        emitter->Update(false, nullptr, 0.0f);
        EXPECT_NEAR(emitter->GetEmitterTime(), c.prewarmed, c.tolerance);
        // The burst belongs to the pre-warm. Without one, an update of 0 s emits nothing.
        EXPECT_EQ(emitter->GetLiveParticleCount(), c.prewarmed > 0.0f ? 128u : 0u);

        // Stop empties at once; Start re-emits the burst and repeats the pre-warm.
        emitter->Stop();
        EXPECT_EQ(emitter->GetLiveParticleCount(), 0u);
        EXPECT_FALSE(emitter->Update(false, nullptr, 0.1f));
        emitter->Start();
        // The first update after Start only restarts the emitter; its 0.1 s is not counted, as the
        // time checked below shows.
        emitter->Update(false, nullptr, 0.1f);
        EXPECT_EQ(emitter->GetLiveParticleCount(), 0u);
        emitter->Update(false, nullptr, 0.1f);
        // The pre-warm plus the second update's 0.1 s. The extra 1e-5 is for rounding, since two
        // cases have a tolerance of 0.
        EXPECT_NEAR(emitter->GetEmitterTime(), c.prewarmed + 0.1f, c.tolerance + 1e-5f);
        EXPECT_EQ(emitter->GetLiveParticleCount(), 128u);
        emitter.reset();
        system->Release();
    }
}

TEST_F(ParticleSimulation, TheOptionsLimitTurnAndSwitchParticles)
{
    GFXParticleSystem* system = QuietSystem();
    system->settings.iInitialCount = 255;
    system->settings.iRotationSpeed = 10;
    auto emitter = Emitter(system);
    emitter->Update(false, nullptr, 1e-6f);
    ASSERT_EQ(emitter->GetLiveParticleCount(), 128u);

    // A tiny step still turns every particle by one unit in the direction of its spin.
    std::vector<GFXParticleSystemInstance::Particle> before(emitter->GetParticles(), emitter->GetParticles() + 128);
    emitter->Update(false, nullptr, 1e-6f);
    for (u32 i = 0; i < 128; ++i) {
        const auto& p = emitter->GetParticles()[i];
        // Angles run over 65535 steps, so adding 65534 and taking the remainder is one step back:
        // 5 becomes 4, and 0 becomes 65534.
        EXPECT_EQ(p.iAngle, p.iRotationSpeed > 0 ? before[i].iAngle + 1 : (before[i].iAngle + 65534) % 65535) << i;
    }
    GFXParticleSystem::RotationEnabled = 0;
    // Copied again because the previous update turned the particles.
    before.assign(emitter->GetParticles(), emitter->GetParticles() + 128);
    emitter->Update(false, nullptr, 1e-6f);
    for (u32 i = 0; i < 128; ++i)
        EXPECT_EQ(emitter->GetParticles()[i].iAngle, before[i].iAngle) << i;

    GFXParticleSystem::MaxParticlesPerEmitter = 16;
    // A changed limit makes the emitter allocate anew, which drops its live particles; the burst
    // refills the smaller buffer one update later.
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_EQ(emitter->GetCapacity(), 16);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 0u);
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 16u);

    GFXParticleSystem::ParticlesEnabled = 0;
    const f32 time = emitter->GetEmitterTime();
    EXPECT_FALSE(emitter->Update(false, nullptr, 0.1f));
    // Switched off, the emitter stands still and its time is kept, so it can go on from there.
    EXPECT_EQ(emitter->GetEmitterTime(), time);

    // A paused emitter keeps moving its particles; once they are gone its times stay at 0.
    GFXParticleSystem::ParticlesEnabled = 1;
    emitter->Pause();
    // True as long as particles are left, although nothing new is emitted.
    EXPECT_TRUE(emitter->Update(false, nullptr, 0.1f));
    emitter.reset();
    system->Release();
}

TEST_F(ParticleSimulation, ThePausedEmitterEmptiesAndHoldsItsTimes)
{
    GFXParticleSystem* system = QuietSystem();
    system->settings.iInitialCount = 255;
    // One eighth of a second. Two steps of 0.05 s leave the particles alive at 0.1 s, and the next
    // 0.1 s takes them past 0.125 s.
    system->settings.iLifeTime = 1;
    system->settings.iMaxParticles = 4;
    auto emitter = Emitter(system);
    emitter->Update(false, nullptr, 0.05f);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 4u);
    emitter->Pause();
    emitter->Update(false, nullptr, 0.05f);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 4u);
    emitter->Update(false, nullptr, 0.1f);
    EXPECT_EQ(emitter->GetLiveParticleCount(), 0u);
    // Paused and empty, the emitter has nothing left to do and reports false.
    EXPECT_FALSE(emitter->Update(false, nullptr, 0.1f));
    EXPECT_EQ(emitter->GetEmitterTime(), 0.0f);
    EXPECT_EQ(emitter->GetPendingTime(), 0.0f);
    emitter.reset();
    system->Release();
}

TEST_F(ParticleSimulation, TheBoxFollowsTheParticlesAndShrinksSmoothly)
{
    GFXParticleSystem* system = QuietSystem();
    GFXParticleSystem::Settings& s = system->settings;
    s.iMaxParticles = 1;
    s.iInitialCount = 255;
    // Equal sizes keep the margin fixed at 1.44 × 0.5 = 0.72 for the whole life.
    s.aSizes[0] = s.aSizes[1] = s.aSizes[2] = s.aSizes[3] = 0.5f;
    auto emitter = Emitter(system);
    emitter->vEmitterPosition = {4, 0, 0};
    emitter->Update(false, nullptr, 0.1f);
    // One particle: the box is that particle grown by 1.44 × the largest size. Growth is taken
    // at once; the minimum, moving up from the emitter's old place at 0, moves by dt × the way.
    const Box& box = emitter->GetParticleBox();
    EXPECT_NEAR(box.max.x, 4.0f + 0.72f, 1e-5f);
    EXPECT_NEAR(box.max.y, 0.72f, 1e-5f);
    EXPECT_NEAR(box.min.y, -0.72f, 1e-5f);
    // The particle's own lower edge is at 3.28, but the box shrinks only by the share dt = 0.1 of
    // the way from 0, to 0.328.
    EXPECT_NEAR(box.min.x, 0.1f * (4.0f - 0.72f), 1e-5f);
    EXPECT_TRUE(emitter->HasFlag(GFXParticleSystemInstance::BoundsChanged));
    emitter.reset();
    system->Release();
}

TEST_F(ParticleSimulation, TheRecordStoresTheSystemNameWithoutTheLoadFolder)
{
    ParticleWriter::ParticleSystem stored;
    WriteResource("Particles/", "Pack/Fx/Fire", "par", 17, ParticleWriter::ParticleSystemBody(stored, 17));
    std::string record;
    record.push_back(1);
    // The name is stored without "Pack/", although the system's file lies in that folder.
    ResourceWriter::AppendString(record, "Fx/Fire");
    for (f32 value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {
        u32 bits;
        // Copies the bits of the float, so that AppendU32 can write them without converting the
        // value.
        std::memcpy(&bits, &value, 4);
        ResourceWriter::AppendU32(record, bits);
    }
    std::string section;
    // A section is its length followed by the record, which lets a reader find the end without
    // knowing the fields.
    ResourceWriter::AppendU32(section, u32(record.size()));
    section += record;

    // Must come before Load: the folder is put in front of the stored name to find "Pack/Fx/Fire",
    // and Save takes it off again.
    kernel->PushResourceFolder(String("Pack/"));
    const std::string path = folder + "record.bin";
    ASSERT_TRUE(ResourceWriter::WriteFile(path, section));
    GFXParticleSystemInstance instance;
    {
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        ASSERT_TRUE(instance.Load(file));
        file.Close();
    }
    ASSERT_NE(instance.GetParticleSystem(), nullptr);
    EXPECT_STREQ(instance.GetParticleSystem()->GetName().GetBuffer(), "Pack/Fx/Fire");
    EXPECT_EQ(instance.vEmitterPosition, Vector3(1, 2, 3));
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(instance.Save(file));
        file.Close();
    }
    // Save wrote over the same file, so equal bytes show that the folder was left out and the
    // length is right.
    EXPECT_EQ(ReadFile(path), section);
    kernel->PopResourceFolder();

    // A record whose section is shorter than its fields loads nothing.
    std::string cut;
    // Six bytes hold the leading byte and only five bytes of what follows, so the record ends
    // inside its name.
    ResourceWriter::AppendU32(cut, 6);
    cut += record.substr(0, 6);
    // Zeros follow the section, so reading past its end would find data and not the end of the
    // file. Only respect for the stored length can make this load fail.
    ASSERT_TRUE(ResourceWriter::WriteFile(path, cut + std::string(64, '\0')));
    GFXParticleSystemInstance shortRecord;
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    EXPECT_FALSE(shortRecord.Load(file));
    // 4 bytes of length plus 6 of record: the cursor ends exactly behind the section, even on
    // failure, so whatever follows can still be read.
    EXPECT_EQ(file.GetCursor(), 10u);
    file.Close();
}

// Many emitters pre-warming 30 s each: a frame runs a bounded share of all their steps, the
// rest come in the next frames, and each emitter ends as pre-warmed as it would alone.
TEST_F(ParticleSimulation, ThePrewarmOfManyEmittersIsSpreadOverFrames)
{
    GFXParticleSystem* system = QuietSystem();
    system->settings.iMaxParticles = 8192;
    system->settings.iInitialCount = 255;
    // Far beyond the cap, so each emitter owes the full kMaxPrewarmSeconds.
    system->settings.fStartDelay = -1e9f;
    std::vector<std::unique_ptr<GFXParticleSystemInstance>> emitters;
    for (int i = 0; i < 3; ++i)
        emitters.push_back(Emitter(system));
    // The load on the frame depends on this size; with a smaller buffer the limits checked below
    // would mean nothing.
    ASSERT_EQ(emitters[0]->GetCapacity(), 8192);
    const f32 full = GFXParticleSystemInstance::kMaxPrewarmSeconds;
    // The number tells emitters which frame they are in: all updates under one number draw on the
    // same share of steps.
    GFXParticleSystem::FrameNumber = 1;
    for (auto& emitter : emitters)
        emitter->Update(false, nullptr, 0.0f);
    // One step of a full emitter simulates 8192 particles: the frame's share ends within the first.
    EXPECT_GT(emitters[0]->GetEmitterTime(), 0.0f);
    // More than a second short of the goal, so the work was really cut off and not just rounded.
    EXPECT_LT(emitters[0]->GetEmitterTime(), full - 1.0f);
    EXPECT_EQ(emitters[1]->GetEmitterTime(), 0.0f) << "its pre-warm waits for a later frame";
    u32 frames = 1;
    // The last emitter is served last, so it decides when all are done. The limit of 100 frames
    // turns a pre-warm that never ends into a failure and not a hang.
    while (emitters.back()->GetEmitterTime() < full - 0.11f && frames < 100) {
        // A new number opens a new share; without it the loop would make no progress.
        GFXParticleSystem::FrameNumber = ++frames;
        for (auto& emitter : emitters)
            emitter->Update(false, nullptr, 0.0f);
    }
    EXPECT_LT(frames, 100u);
    for (auto& emitter : emitters) {
        EXPECT_NEAR(emitter->GetEmitterTime(), full, 0.11f);
        EXPECT_EQ(emitter->GetLiveParticleCount(), 8192u);
    }
    emitters.clear();
    system->Release();
}

// Each emitter's particle storage is charged to the game budget: one that does not fit stays
// empty (one refusal), the others go on, and the storage is given back when the emitter goes.
TEST_F(ParticleSimulation, EmittersPastTheGameBudgetAreRefusedOneByOne)
{
    GFXParticleSystem* system = QuietSystem();
    system->settings.iInitialCount = 255;
    // The storage charged is two particles for each of the 128 slots.
    const u64 block = 128 * 2 * sizeof(GFXParticleSystemInstance::Particle);
    const u64 before = GameBudget::GetUsed();
    const u64 refusals = GameBudget::GetRefusalCount();
    // Room for one and a half blocks: the first emitter fits and the second does not.
    GameBudget::SetLimit(before + block + block / 2);
    auto kept = Emitter(system);
    EXPECT_EQ(kept->GetCapacity(), 128);
    EXPECT_EQ(GameBudget::GetUsed(), before + block);
    auto refused = Emitter(system);
    EXPECT_EQ(refused->GetCapacity(), 0);
    // Without storage the emitter has no capacity and reports false, but it stays usable and asks
    // again in a later update.
    EXPECT_FALSE(refused->Update(false, nullptr, 0.1f));
    EXPECT_GT(GameBudget::GetRefusalCount(), refusals);
    kept->Update(false, nullptr, 0.1f);
    EXPECT_EQ(kept->GetLiveParticleCount(), 128u);
    kept.reset();
    EXPECT_EQ(GameBudget::GetUsed(), before);
    refused->Update(false, nullptr, 0.1f);
    // The same emitter succeeds with no call to Start, because the block given back by the other
    // leaves enough room.
    EXPECT_EQ(refused->GetCapacity(), 128) << "room again: the emitter starts";
    refused.reset();
    EXPECT_EQ(GameBudget::GetUsed(), before);
    // The limit is static, so it is cleared here and does not bind the tests that run afterwards.
    GameBudget::Reset();
    system->Release();
}
