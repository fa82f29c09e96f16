#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Loads and runs SCRIPT in a fresh LuaJIT state with the JIT engine off; stores the number it
 * returns in *result and returns the thread's processor seconds spent. On a failure, a message
 * goes to error (empty otherwise). */
double BenchLuaJitInterpreterRun(const char* script, double* result, char* error, size_t errorSize);

#ifdef __cplusplus
}
#endif
