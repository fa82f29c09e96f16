/* Runs a script on LuaJIT's interpreter with its compiler switched off. This file is linked
 * with LuaJIT's archive into one object whose only global name is the function below: LuaJIT
 * exports the same lua_* names as the Lua 5.1 library that the same benchmark links. */

#include <string.h>
#include <time.h>

#include <lauxlib.h>
#include <luajit.h>
#include <lualib.h>

#include "LuaJitInterpreter.h"

static double ThreadSeconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double BenchLuaJitInterpreterRun(const char* script, double* result, char* error, size_t errorSize) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    error[0] = '\0';
    if (!luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF)) {
        strncpy(error, "the JIT engine could not be switched off", errorSize - 1);
        error[errorSize - 1] = '\0';
    }
    double start = ThreadSeconds();
    if (luaL_loadbuffer(L, script, strlen(script), "=bench") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        strncpy(error, message ? message : "?", errorSize - 1);
        error[errorSize - 1] = '\0';
    }
    double seconds = ThreadSeconds() - start;
    *result = lua_tonumber(L, -1);
    lua_close(L);
    return seconds;
}
