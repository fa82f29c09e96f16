// 500 boxes on a triangle-mesh floor for 600 stepped frames, each box pushed every frame by a
// script handler calling dynamics.addForce: through the engine (the handler, objects with
// rigid-body controllers in a scene's physics world, the objects' own updates), against a plain
// program driving the physics library with the same world, contact and damping settings, adding
// the same force to every body before each step and copying each placement out after it.

#include "../Support/FallingBoxesScene.h"
#include "../Support/ScriptHandlerBench.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace Corvane::EngineCore;
using FallingBoxes::BoxPlace;
using FallingBoxes::kBoxCount;

constexpr f32 kPush = 200.0f;

// The handler the engine runs every frame: one force on every box, the boxes' handles in the
// global list the frame hands it.
const char* const kHandlerSource =
    "function Bench.onFrame() local add = dynamics.addForce "
    "for i = 1, 500 do add(boxes[i], 200, 0, 0, 0) end end";

struct ScriptedSides {
    ScriptHandlerBench::HandlerGame* game = nullptr;
    FallingBoxes::EngineScene engine;
    FallingBoxes::Plain plain;

    void SetUp()
    {
        dRandSetSeed(1);
        game = new ScriptHandlerBench::HandlerGame("onFrame", kHandlerSource);
        FallingBoxes::SetUpEngineScene(engine);
        SetUpHandleList();
        FallingBoxes::SetUpPlain(plain);
    }

    // The handles of a frame are made before its outermost call and released when it ends; the table
    // is empty between frames, so box i always gets handle i + 1, which the global list holds.
    void SetUpHandleList()
    {
        lua50_State* state = game->GetRuntime()->GetLuaState();
        lua50_newtable(state);
        for (u32 i = 0; i < kBoxCount; ++i) {
            lua50_pushnumber(state, f32(i + 1));
            lua50_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
            lua50_settable(state, -3);
        }
        lua50_setglobal(state, "boxes");
    }

    void StepEngine()
    {
        AIRuntime* runtime = game->GetRuntime();
        for (u32 i = 0; i < kBoxCount; ++i)
            runtime->CreateHandle(AIRuntime::kHandleObject, engine.objects[i + 1], false);
        game->GetInstance()->CallHandler("onFrame", 0, nullptr);
        FallingBoxes::StepEngineScene(engine);
    }

    // The forces before the step.
    void StepPlain()
    {
        for (dBodyID body : plain.bodies)
            dBodyAddForce(body, kPush, 0, 0);
        FallingBoxes::StepPlain(plain);
    }

    void TearDown()
    {
        FallingBoxes::TearDownPlain(plain);
        // The handler must have pushed: every box drifted along +x while it fell.
        const f32 drift = engine.objects[1]->GetTransform().GetGlobalTranslation().x - BoxPlace(0).x;
        if (!(drift > 0.01f)) {
            std::fprintf(stderr, "the handler's forces did not reach the boxes (drift %g)\n", double(drift));
            std::abort();
        }
        FallingBoxes::TearDownEngineScene(engine);
        delete game;
    }
};

void BM_ScriptedForces500BoxesVsPlainODE(benchmark::State& state)
{
    FallingBoxes::RunLockstep<ScriptedSides>(state, "scripted_forces_500_bodies_vs_plain_ode");
}

BENCHMARK(BM_ScriptedForces500BoxesVsPlainODE)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
