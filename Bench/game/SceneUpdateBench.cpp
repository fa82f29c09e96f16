// One scene update over 10,000 active objects with distance activation, seen from a camera,
// against a plain loop over the same objects doing the same work: the camera's transform
// update and global position, each object's distance from it and the two-threshold
// activation test written into its state. The ratio is what the scene's machinery costs.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// A fixture holds one scene with a camera and 10,000 objects, and both measured passes work on
// those same objects. Each pass of the benchmark times Scene::Update first and PlainPass straight
// after, so the plain loop starts from the activation states the scene has just left. The lowest
// time of each side over all passes gives the two counters and the ratio.
constexpr u32 kObjectCount = 10000;
constexpr int kPasses = 50;

// Scatters the objects by a multiplicative hash that wraps at 32 bits, so the layout is the same
// on every run. x and z fall in -200 to 199 and y in 0 to 19; index 1 lands at (-39, 4, 51).
Vector3 PlaceOf(u32 index)
{
    const u32 a = index * 2654435761u;
    return {f32(a % 400) - 200.0f, f32((a >> 9) % 20), f32((a >> 17) % 400) - 200.0f};
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Fixture {
    Scene* scene = nullptr;
    Object* camera = nullptr;
    // Bare pointers to the scene's objects, kept after the fixture has released its own reference,
    // so they are good only while the scene holds on to the objects.
    std::vector<Object*> plain;

    Fixture()
    {
        Log::Enable(0);
        // Has to come before the object factory is fetched from the kernel below.
        Kernel::GetInstance()->Init(1);
        scene = new Scene();
        ObjectFactory& factory = *Kernel::GetInstance()->GetObjectFactory();
        camera = factory.CreateObject(ObjectType::kCamera, 0);
        scene->AddObject(camera);
        scene->SetActiveCamera(camera);
        plain.reserve(kObjectCount);
        for (u32 i = 0; i < kObjectCount; ++i) {
            Object* object = factory.CreateObject(0, 0);
            object->GetTransform().SetTranslation(PlaceOf(i), kGlobalSpace);
            object->SetFlags(Object::kFlagDistanceActivation, true);
            object->SetActivationDistances(150.0f, 180.0f);
            scene->AddObject(object);
            object->Release();
            plain.push_back(object);
        }
    }
};

void PlainPass(Fixture& fixture)
{
    // Updated before its position is read, so that the distances are measured from the camera's
    // current place.
    fixture.camera->Update(true);
    const Vector3 position = fixture.camera->GetTransform().ComputeGlobalTranslation();
    for (Object* object : fixture.plain) {
        const f32 distance = (object->GetBoundingSphereCenter() - position).GetLength();
        const bool active = object->IsActive();
        // The gap between the thresholds stops an object near the edge from flickering. At
        // distance 165 an active object stays active, as 165 is below 180, while an inactive one
        // stays inactive, as 165 is not below 150.
        const bool now = distance < (active ? object->GetActivationOutDistance() : object->GetActivationInDistance());
        object->SetState(Object::kStateActive, now);
    }
    benchmark::DoNotOptimize(fixture.plain.data());
}

void SceneUpdate10k(benchmark::State& state)
{
    // Static, so the scene is built once, before the timed loop, and is reused if the library
    // calls this function again.
    static Fixture fixture;
    double bestOurs = 1e30;
    double bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            auto start = std::chrono::steady_clock::now();
            fixture.scene->Update(-1, 1.0f / 60.0f);
            const double ours = Seconds(start);
            start = std::chrono::steady_clock::now();
            PlainPass(fixture);
            const double reference = Seconds(start);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
        }
    }
    state.counters["ours_us_per_pass"] = bestOurs * 1e6;
    state.counters["plain_us_per_pass"] = bestReference * 1e6;
    // Keeps the ratio to one line per process, however often the function is called.
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio scene_update_10k_vs_plain_loop %.3f\n", bestOurs / bestReference);
    }
}

} // namespace

BENCHMARK(SceneUpdate10k)->Iterations(4)->Unit(benchmark::kMillisecond);
