// What a game can pile into one scene's physics: spheres made at one point with collisions on,
// where every pair touches, and many ball joints between two bodies. Each is run at several sizes
// and its fit to n printed: a step's work is bounded by its caps (contacts, and pairs its
// collision pass examines) and making a joint costs the same whatever the number made before.

#include "../Support/FallingBoxesScene.h"

namespace {

using namespace Corvane::EngineCore;

struct Pile {
    ObjectFactory* factory = new ObjectFactory();
    Scene* scene = CORVANE_NEW(Scene, MemoryCategory::None);
    std::vector<Object*> objects;

    DYNController* AddSphere()
    {
        Object* object = factory->CreateObject(0, 0);
        object->Update(true);
        object->SetScene(scene);
        object->CreateDYNController();
        auto* body = static_cast<DYNController*>(object->GetController(ObjectControllerType::kIndexDynamics));
        body->CreateSphereBody(0.5f);
        body->EnableDynamics(true);
        body->EnableCollisions(true);
        objects.push_back(object);
        return body;
    }

    ~Pile()
    {
        for (Object* object : objects) {
            object->SetScene(nullptr);
            object->Release();
        }
        scene->Release();
        delete factory;
    }
};

// Two stepped frames of a crowd at one point: the first builds the bodies too.
void BM_PhysicsCrowdAtOnePoint(benchmark::State& state)
{
    const u32 count = u32(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* pile = new Pile();
        for (u32 i = 0; i < count; ++i)
            pile->AddSphere();
        state.ResumeTiming();
        pile->scene->GetDynamicsManager()->Update(FallingBoxes::kStep);
        pile->scene->GetDynamicsManager()->Update(FallingBoxes::kStep);
        state.PauseTiming();
        delete pile;
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

// Ball joints between two bodies, with ids in no order (as the hashes of a script's names come).
void BM_PhysicsBallJointsBetweenTwoBodies(benchmark::State& state)
{
    const u32 count = u32(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* pile = new Pile();
        DYNController* first = pile->AddSphere();
        Object* second = pile->AddSphere()->GetOwner();
        state.ResumeTiming();
        for (u32 i = 1; i <= count; ++i)
            first->CreateBallJoint(i * 2654435761u, second);
        state.PauseTiming();
        benchmark::DoNotOptimize(first->GetJointCount());
        delete pile;
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

BENCHMARK(BM_PhysicsCrowdAtOnePoint)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// A game holds at most DYNController::kMaxJoints (65,536) joints: past it the makers refuse.
BENCHMARK(BM_PhysicsBallJointsBetweenTwoBodies)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
