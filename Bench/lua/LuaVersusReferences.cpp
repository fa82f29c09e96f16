// Runs the same scripts on our Lua 5.0 runtime, on Debian's Lua 5.1 library and on LuaJIT's
// interpreter (its JIT engine off), in this process, and prints `ratio lua_NAME_vs_REFERENCE
// VALUE` (our best processor time / the reference's best). A ratio is printed only when both
// sides returned the same result, so that both did the same work.

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>
#include <ctime>

#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"
#include "LuaJitInterpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

struct Workload {
    const char* name;
    const char* script;  // valid in every version; returns an integer below 2^24
};

const Workload kWorkloads[] = {
    {"fib",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "return fib(30)\n"},
    {"loops",
     "local s = 0\n"
     "for i = 1, 3000000 do local x = i * 2 - 1 if x > 100 then s = s + 1 else s = s - 1 end end\n"
     "local j, k = 0, 0\n"
     "while j < 2000000 do j = j + 1 k = k + j / 2 end\n"
     "repeat j = j - 1 until j <= 0\n"
     "return s\n"},
    {"tables",
     "local t = {}\n"
     "for i = 1, 200000 do t[i] = i end\n"
     "local s = 0\n"
     "for r = 1, 10 do for i = 1, 200000 do s = s + t[i] end s = 0 end\n"
     "local h = {}\n"
     "for i = 1, 50000 do h['k' .. i] = i end\n"
     "local c = 0\n"
     "for r = 1, 4 do for k, v in pairs(h) do c = c + 1 end end\n"
     "local p = {x = 1, y = 2, z = 3}\n"
     "for i = 1, 500000 do p.x = p.y + p.z p.y = p.x - 1 end\n"
     "local list = {}\n"
     "for i = 1, 20000 do list[i] = {i, i + 1, name = 'n'} end\n"
     "return c + p.y\n"},
    {"strings",
     "local n = 0\n"
     "for i = 1, 60000 do\n"
     "  local s = 'item' .. i .. ':' .. (i * 3)\n"
     "  if string.find(s, ':', 1, true) then n = n + 1 end\n"
     "  if string.find(s, '%d+:') then n = n + 1 end\n"
     "  n = n + string.len(string.sub(s, 2, -2)) + string.byte(s, 1)\n"
     "  local r = string.gsub(s, '%d', 'x')\n"
     "  n = n + string.len(r) + string.len(string.rep('ab', 3))\n"
     "end\n"
     "return n\n"},
    {"calls",
     "local obj = {v = 0}\n"
     "function obj:inc(d) self.v = self.v + d return self end\n"
     "local function add(a, b) return a + b end\n"
     "local function make(k) return function(x) return x + k end end\n"
     "local f = make(1)\n"
     "local s = 0\n"
     "for i = 1, 1000000 do s = add(s, 1) obj:inc(1) s = f(s) - 1 end\n"
     "return s + obj.v - 1000000\n"},
};

// Processor time of this thread: on a loaded machine, time spent waiting for a processor
// would otherwise land on whichever side happened to be preempted.
double Seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double RunOurs(const char* script, double* result) {
    lua50_State* L = lua50_open();
    lua50open_base(L);
    lua50open_string(L);
    double start = Seconds();
    if (lua50L_loadbuffer(L, script, strlen(script), "=bench") != 0 || lua50_pcall(L, 0, 1, 0) != 0)
        fprintf(stderr, "ours failed: %s\n", lua50_tostring(L, -1));
    double seconds = Seconds() - start;
    *result = lua50_tonumber(L, -1);
    lua50_close(L);
    return seconds;
}

double RunLua51(const char* script, double* result) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    double start = Seconds();
    if (luaL_loadbuffer(L, script, strlen(script), "=bench") != 0 || lua_pcall(L, 0, 1, 0) != 0)
        fprintf(stderr, "Lua 5.1 failed: %s\n", lua_tostring(L, -1));
    double seconds = Seconds() - start;
    *result = lua_tonumber(L, -1);
    lua_close(L);
    return seconds;
}

double RunLuaJitInterpreter(const char* script, double* result) {
    char error[256];
    double seconds = BenchLuaJitInterpreterRun(script, result, error, sizeof error);
    if (error[0] != '\0') fprintf(stderr, "LuaJIT's interpreter failed: %s\n", error);
    return seconds;
}

struct Side {
    const char* name;
    double (*run)(const char* script, double* result);
    double best = 1e9;
    double result = 0;
};

}  // namespace

// The compile time per term of a chain of `not a and` terms, 40,000 against 4,000: a compiler
// that walks the whole jump list for each term takes ten times longer per term on the longer one.
void ReportNotChainCompile() {
    const auto perTerm = [](int terms) {
        std::string source = "local a = true local x = ";
        for (int i = 0; i < terms; i++) source += "not a and ";
        source += "a return 1\n";
        double best = 1e9;
        for (int round = 0; round < 5; round++) {
            double result = 0;
            best = std::min(best, RunOurs(source.c_str(), &result));
        }
        return best / terms;
    };
    const double small = perTerm(4000);
    const double large = perTerm(40000);
    printf("ratio lua_compile_not_chain_40k_vs_4k_per_term %.3f\n", large / small);
}

int main() {
    constexpr int kRounds = 11;
    int status = 0;
    ReportNotChainCompile();
    for (const Workload& w : kWorkloads) {
        Side ours{"ours", RunOurs};
        Side references[] = {{"lua51", RunLua51}, {"luajit_interpreter", RunLuaJitInterpreter}};
        for (int round = 0; round < kRounds; round++) {
            double t = ours.run(w.script, &ours.result);
            if (t < ours.best) ours.best = t;
            for (Side& reference : references) {
                t = reference.run(w.script, &reference.result);
                if (t < reference.best) reference.best = t;
            }
        }
        for (const Side& reference : references) {
            if (ours.result != reference.result) {
                fprintf(stderr, "lua_%s_vs_%s: results differ (%g vs %g)\n", w.name, reference.name,
                        ours.result, reference.result);
                status = 1;
                continue;
            }
            printf("ratio lua_%s_vs_%s %.3f\n", w.name, reference.name, ours.best / reference.best);
        }
    }
    return status;
}
