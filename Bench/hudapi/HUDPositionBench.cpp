// Component placement from a script beside a reference in the same process, printing
// `ratio NAME VALUE` (our best round / the reference's best round; processor time of this thread).
//   hud_set_position_vs_lua51_cfunction: 10^6 hud.setComponentPosition calls from a Lua loop on
//     one label, against Debian's Lua 5.1 looping over a C function that converts two numbers
//     from percent and stores them into a struct.

#include "../Support/ScriptHandlerBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCalls = 1000 * 1000;
constexpr int kRounds = 7;

const char* const kHandlerSource =
    "function Bench.onLoop()\n"
    "  local c = hud.newComponent(application.getCurrentUser(), hud.kComponentTypeLabel)\n"
    "  local set = hud.setComponentPosition\n"
    "  for i = 1, 1000 do for j = 1, 1000 do set(c, i, j) end end\n"
    "  hud.destroyComponent(c)\n"
    "end\n";

const char* const kReferenceSource =
    "local c = component\n"
    "local set = setposition\n"
    "for i = 1, 1000 do for j = 1, 1000 do set(c, i, j) end end\n";

struct Placed {
    float x = 0.0f;
    float y = 0.0f;
} referenceComponent;

int SetPosition(lua_State* L)
{
    auto* component = static_cast<Placed*>(lua_touserdata(L, 1));
    const float x = static_cast<float>(lua_tonumber(L, 2));
    const float y = static_cast<float>(lua_tonumber(L, 3));
    if (component != nullptr) {
        component->x = x * 0.02f - 1.0f;
        component->y = y * 0.02f - 1.0f;
    }
    return 0;
}

void PrepareReference(lua_State* L)
{
    lua_pushlightuserdata(L, &referenceComponent);
    lua_setglobal(L, "component");
    lua_pushcfunction(L, SetPosition);
    lua_setglobal(L, "setposition");
}

void HUDSetPositionVersusLua51CFunction(benchmark::State& state)
{
    using namespace Corvane::EngineCore;
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    double ours = 0.0;
    double reference = 0.0;
    ScriptHandlerBench::BestRounds(state, "onLoop", kHandlerSource, kRounds, kReferenceSource, PrepareReference, ours,
                                   reference);
    kernel->Shutdown();
    ScriptHandlerBench::ReportRatio(state, ours, reference, kCalls, "call", "hud_set_position_vs_lua51_cfunction");
}

} // namespace

BENCHMARK(HUDSetPositionVersusLua51CFunction)->Iterations(1)->Unit(benchmark::kMillisecond);
