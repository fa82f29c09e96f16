// One HUD update running 1,000 actions that each interpolate a component's position, against
// the same per-frame interpolation of 1,000 records written in Lua and run by Debian's Lua 5.1
// library in this process. Prints `ratio hud_interpolate_1k_vs_lua51 VALUE` (our best frame
// time / the reference's best).

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdio>
#include <cstring>
#include <ctime>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

using namespace Corvane::EngineCore;

namespace {

// Times single frames of 1,000 position interpolations, first in the HUD tree and then in a Lua
// script, and keeps the fastest frame of each. Every round builds a new tree and a new Lua state,
// so both start again from -1, and only the update or the script call is timed. Each side also
// hands back the x of its last item, so the printed line shows whether both moved alike. The
// script spells out its 1,000 records, so kCount cannot change alone.
constexpr int kCount = 1000;
constexpr int kFrames = 300;
constexpr int kRounds = 9;
constexpr float kStep = 1.0f / 60.0f;

// The records move from (-1, -1) toward (1, 1) over a duration long enough that no run ends
// while it is measured, with the linear curve: k = (x1 - x0) / (1 - x0).
const char* kReference =
    "records = {}\n"
    "for i = 1, 1000 do records[i] = {x = -1, y = -1, tx = 1, ty = 1, elapsed = 0, duration = 1000000} end\n"
    "function frame(dt)\n"
    "  for i = 1, 1000 do\n"
    "    local r = records[i]\n"
    "    local u0, t = r.elapsed, r.duration\n"
    "    if t <= u0 + 1e-6 then\n"
    "      r.elapsed = 0 r.x = r.tx r.y = r.ty\n"
    "    else\n"
    "      local u1 = u0 + dt\n"
    "      if u1 > t then u1 = t end\n"
    "      local x0 = u0 / t\n"
    "      local k = (u1 / t - x0) / (1 - x0)\n"
    "      r.x = r.x + k * (r.tx - r.x)\n"
    "      r.y = r.y + k * (r.ty - r.y)\n"
    "      r.elapsed = u1\n"
    "    end\n"
    "  end\n"
    "end\n";

double Seconds()
{
    // Processor time of the calling thread alone: time spent waiting is left out, and so is work
    // done on other threads.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double BestHUDFrame(float* check)
{
    HUDTree* tree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
    HUDElement* last = nullptr;
    for (int i = 0; i < kCount; ++i) {
        HUDElement* c = tree->CreateComponent(HUDComponentType::Label, nullptr);
        c->position = Vector2(-1.0f, -1.0f);
        HUDAction* action = tree->CreateAction(nullptr);
        // The arguments carry no names, so the order of the pushes is what tells them apart.
        action->BeginCommand(10);
        action->PushPointer(c);
        action->PushNumber(100.0f);
        action->PushNumber(100.0f);
        action->PushNumber(1.0f);
        action->PushNumber(1e9f);
        action->EndCommand();
        tree->CallAction(action);
        last = c;
    }
    double best = 1e9;
    for (int f = 0; f < kFrames; ++f) {
        // Only the update is timed; building the tree and its actions is not.
        double start = Seconds();
        tree->Update(kStep);
        double t = Seconds() - start;
        if (t < best)
            best = t;
    }
    *check = last->position.x;
    // The position is read before this, while the tree still holds the component.
    tree->Release();
    return best;
}

double BestLuaFrame(double* check)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Running the chunk once creates the records and defines frame; the loop below then calls that
    // function.
    if (luaL_loadbuffer(L, kReference, strlen(kReference), "=reference") != 0 || lua_pcall(L, 0, 0, 0) != 0)
        fprintf(stderr, "reference failed: %s\n", lua_tostring(L, -1));
    double best = 1e9;
    for (int f = 0; f < kFrames; ++f) {
        // The call pops the function and its argument, so both are pushed again for each frame,
        // before the clock starts.
        lua_getglobal(L, "frame");
        lua_pushnumber(L, kStep);
        double start = Seconds();
        if (lua_pcall(L, 1, 0, 0) != 0)
            fprintf(stderr, "reference failed: %s\n", lua_tostring(L, -1));
        double t = Seconds() - start;
        if (t < best)
            best = t;
    }
    // Record 1000 matches the last component on the HUD side. After 300 steps of 1/60 s, 5 of
    // 1,000,000 seconds have passed, so x should be near -1 + 2 * 0.000005 = -0.99999.
    luaL_dostring(L, "return records[1000].x");
    *check = lua_tonumber(L, -1);
    lua_close(L);
    return best;
}

} // namespace

int main()
{
    Log::Enable(0);
    Kernel::GetInstance()->Init(1);
    double ours = 1e9;
    double reference = 1e9;
    float ourX = 0.0f;
    double referenceX = 0.0;
    // The sides take turns, so a slow spell of the machine is less likely to fall on one of them
    // alone.
    for (int round = 0; round < kRounds; ++round) {
        double t = BestHUDFrame(&ourX);
        if (t < ours)
            ours = t;
        t = BestLuaFrame(&referenceX);
        if (t < reference)
            reference = t;
    }
    Kernel::GetInstance()->Shutdown();
    printf("hud_interpolate_1k: %.1f us a frame, Lua 5.1: %.1f us a frame (positions %.6f and %.6f)\n", ours * 1e6,
           reference * 1e6, ourX, referenceX);
    printf("ratio hud_interpolate_1k_vs_lua51 %.3f\n", ours / reference);
    return 0;
}
