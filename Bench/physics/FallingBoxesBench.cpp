// 500 boxes falling onto a triangle-mesh floor for 600 steps: through the engine (objects with
// rigid-body controllers in a scene's physics world, with the objects' own updates), against a
// plain program driving the physics library with the same world, contact and damping settings
// and copying each body's placement out after every step.

#include "../Support/FallingBoxesScene.h"

namespace {

struct FallingSides {
    FallingBoxes::EngineScene engine;
    FallingBoxes::Plain plain;

    void SetUp()
    {
        dRandSetSeed(1);
        FallingBoxes::SetUpEngineScene(engine);
        FallingBoxes::SetUpPlain(plain);
    }
    void StepEngine() { FallingBoxes::StepEngineScene(engine); }
    void StepPlain() { FallingBoxes::StepPlain(plain); }
    void TearDown()
    {
        FallingBoxes::TearDownPlain(plain);
        FallingBoxes::TearDownEngineScene(engine);
    }
};

void BM_Physics500BoxesVsPlainODE(benchmark::State& state)
{
    FallingBoxes::RunLockstep<FallingSides>(state, "physics_500_boxes_vs_plain_ode");
}

BENCHMARK(BM_Physics500BoxesVsPlainODE)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
