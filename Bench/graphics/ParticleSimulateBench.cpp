// One simulation step of each of 16 emitters holding 8,192 particles (weight, drag and the colour
// and size ramps), through the particle system instances and through a plain loop doing the same
// arithmetic on the same particles, and prints the ratio of their best times.

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// 131,072 particles in all, stepped 20 times a pass, which is a third of a second of simulated
// time.
constexpr u32 kEmitters = 16;
constexpr u16 kParticles = 8192;
constexpr int kSteps = 20;
constexpr int kPasses = 5;
constexpr f32 kStep = 1.0f / 60.0f;

using BenchClock::Seconds;

// Age and life share a unit of an eighth of a second, since PlainStep ages particles by 8 a
// second. A life of 255 thus lasts almost 32 seconds.
struct PlainParticle {
    f32 age;
    f32 position[3];
    f32 size;
    u32 color;
    f32 velocity[3];
    u8 life;
    i8 weight;
    u16 angle;
    i8 rotationSpeed;
    u8 sizeFactor;
    u8 customForceFactor;
};

// Blends the four bytes separately, with amount from 0 to 255. The difference is signed, so
// falling channels work too: from 200 to 100 at 127 gives -12700 / 255 = -49, so 151. Results stay
// between the two ends, so no byte spills into its neighbour.
u32 PlainBlend(u32 a, u32 b, i32 amount)
{
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const i32 from = i32((a >> shift) & 0xFF), to = i32((b >> shift) & 0xFF);
        result |= u32(from + (to - from) * amount / 255) << shift;
    }
    return result;
}

// The same step written as one loop over a plain array.
void PlainStep(std::vector<PlainParticle>& particles, const GFXParticleSystem::Settings& s, f32 dt)
{
    // The same for all particles, so it is worked out once. A drag of 20 at 1/60 s gives 20 / 127
    // x 16 / 60, about 0.042.
    const f32 drag = std::clamp(f32(s.iDrag) / 127.0f * dt * 16.0f, -1.0f, 1.0f);
    const f32 key1 = f32(s.iColorKey1) / 255.0f, key2 = f32(s.iColorKey2) / 255.0f;
    const f32 ageStep = dt * 8.0f;
    size_t count = particles.size();
    // The index advances only at the end of the body, because a removal puts another particle into
    // the current slot.
    for (size_t i = 0; i < count;) {
        PlainParticle& p = particles[i];
        p.age += ageStep;
        if (p.age > f32(p.life)) {
            // The last live particle fills the gap, and the slot is then stepped again so that the
            // moved one isn't missed. This is cheap but doesn't keep the order.
            p = particles[--count];
            continue;
        }
        // Moves with the velocity from the previous step; weight and drag change it only
        // afterwards. Swapping the order would give different positions.
        for (int k = 0; k < 3; ++k)
            p.position[k] += p.velocity[k] * dt;
        if (p.weight != 0)
            p.velocity[1] -= f32(p.weight) * dt / 32.0f;
        // The life test guards the division. Drag grows with age: at half its life, with a drag of
        // 0.042, a particle keeps about 0.979 of its speed.
        if (std::fabs(drag) > 1e-6f && p.life != 0) {
            const f32 factor = 1.0f - (p.age / f32(p.life)) * drag;
            for (int k = 0; k < 3; ++k)
                p.velocity[k] *= factor;
        }
        const f32 life = f32(p.life);
        u32 segment;
        f32 u;
        // The two keys split the life into three segments, and u is the position within one. With
        // keys at 0.2 and 0.8 and a life of 255, age 102 lies in the middle one: (102 - 51) / 153
        // = 0.33. The small constants below prevent division by zero when a segment has no length.
        if (p.age < life * key1) {
            segment = 0, u = p.age / (life * key1);
        } else if (p.age >= life * key2) {
            segment = 2, u = (p.age - life * key2) / (life - life * key2 + 1e-6f);
        } else {
            segment = 1, u = (p.age - life * key1) / ((key2 - key1) * life + 1e-6f);
        }
        // Near either end the stored colour is taken as it is, and the blend is computed only in
        // between.
        u32 color = s.aColors[segment];
        if (u >= 1e-6f)
            color = u > 0.999999f ? s.aColors[segment + 1] : PlainBlend(s.aColors[segment], s.aColors[segment + 1], i32(u * 255.0f));
        p.color = color;
        p.size = (s.aSizes[segment] + u * (s.aSizes[segment + 1] - s.aSizes[segment])) * f32(p.sizeFactor) * s.fSizeScale / 255.0f;
        ++i;
    }
    // Cuts off the tail that removals left behind the live particles.
    particles.resize(count);
}

// The caller owns the returned reference and has to release it.
GFXParticleSystem* BenchSystem()
{
    auto* system = static_cast<GFXParticleSystem*>(GFXParticleSystem::Create());
    GFXParticleSystem::Settings& s = system->settings;
    s.iFlags = GFXParticleSystem::AutoStart | GFXParticleSystem::MainThreadSimulation;
    s.iMaxParticles = kParticles;
    s.iInitialCount = 255;
    s.iEmissionRate = 0;
    s.iLifeTime = 255;
    s.iLifeTimeVariance = 0;
    s.iWeight = 40;
    s.iDrag = 20;
    s.iSpeed = 200;
    return system;
}

void ParticleSimulate(benchmark::State& state)
{
    GFXParticleSystem* system = BenchSystem();
    std::vector<std::unique_ptr<GFXParticleSystemInstance>> ours;
    std::vector<std::vector<PlainParticle>> reference(kEmitters);
    for (u32 e = 0; e < kEmitters; ++e) {
        ours.push_back(std::make_unique<GFXParticleSystemInstance>());
        ours.back()->SetParticleSystem(system);
        // Two short updates, the first of zero length, come before the particles are copied, so
        // both sides start from the same state.
        ours.back()->Update(false, nullptr, 0.0f);
        ours.back()->Update(false, nullptr, 1e-4f);
        const GFXParticleSystemInstance::Particle* source = ours.back()->GetParticles();
        for (u32 i = 0; i < ours.back()->GetLiveParticleCount(); ++i) {
            const auto& p = source[i];
            // Filled by position, so the order here must follow the fields of PlainParticle.
            reference[e].push_back(PlainParticle{p.fAge, {p.vPosition.x, p.vPosition.y, p.vPosition.z}, p.fSize, p.iColor,
                                                 {p.vVelocity.x, p.vVelocity.y, p.vVelocity.z}, p.iLife, p.iWeight,
                                                 p.iAngle, p.iRotationSpeed, p.iSizeFactor, p.iCustomForceFactor});
        }
    }
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            auto start = std::chrono::steady_clock::now();
            // Both sides advance by the same number of steps in each pass, so their particles can
            // still be compared at the end.
            for (int step = 0; step < kSteps; ++step)
                for (auto& emitter : ours)
                    emitter->Update(false, nullptr, kStep);
            bestOurs = std::min(bestOurs, Seconds(start));
            start = std::chrono::steady_clock::now();
            for (int step = 0; step < kSteps; ++step)
                for (auto& particles : reference)
                    PlainStep(particles, system->settings, kStep);
            // Makes the compiler treat the results as used, so it can't drop the reference work.
            benchmark::DoNotOptimize(reference.data());
            bestReference = std::min(bestReference, Seconds(start));
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        f32 difference = 0.0f;
        const auto* p = ours[0]->GetParticles();
        // Checks that both sides did the same arithmetic, by comparing heights index by index in
        // the first emitter. The smaller count bounds the loop in case the two differ.
        for (u32 i = 0; i < std::min<u32>(ours[0]->GetLiveParticleCount(), u32(reference[0].size())); ++i)
            difference = std::fmax(difference, std::fabs(p[i].vPosition.y - reference[0][i].position[1]));
        std::printf("live particles %u and %zu, positions differ by at most %.2g\n", ours[0]->GetLiveParticleCount(),
                    reference[0].size(), double(difference));
        std::printf("ratio particle_simulate_vs_plain_loop %.3f (best %.3f ms against %.3f ms)\n",
                    bestOurs / bestReference, bestOurs * 1e3, bestReference * 1e3);
    }
    // The instances refer to the system, so they are destroyed before its reference is released.
    ours.clear();
    system->Release();
}

} // namespace

BENCHMARK(ParticleSimulate)->Iterations(3)->Unit(benchmark::kMillisecond);
