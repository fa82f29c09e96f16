#pragma once

#include <EGL/egl.h>
#include <dlfcn.h>

#include <mutex>

// What the OpenGL ES 1.1 and 2.0 loaders share: the system library opened for the life of the
// process (the tables point into it), entry points stored in a table of function pointers, and
// the table bound once per process.
namespace Corvane::EngineCore::GLLibrary {

inline void* Open(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

inline void* Symbol(void* library, const char* name) { return dlsym(library, name); }

// The vendor-neutral dispatcher does not export extension entry points: EGL gives them.
inline void* Extension(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// Stores the entry point in its slot; false when it is missing.
template <typename Function>
bool Bind(Function& slot, void* symbol)
{
    slot = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

// The table `load` fills on the first call; null when `load` found it incomplete.
template <typename Table>
const Table* BindOnce(bool (*load)(Table&))
{
    static Table table;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [load] { loaded = load(table); });
    return loaded ? &table : nullptr;
}

} // namespace Corvane::EngineCore::GLLibrary
