#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <mutex>

namespace Corvane::EngineCore {

namespace {

template <typename Function>
bool Bind(Function& slot, void* symbol)
{
    slot = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

// The library stays loaded for the life of the process: the table points into it.
bool Load(GLES2Functions& table)
{
    void* library = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    bool complete = true;
#define CORVANE_GLES2_BIND(result, name, parameters, arguments) complete &= Bind(table.name, dlsym(library, "gl" #name));
    CORVANE_GLES2_FUNCTIONS(CORVANE_GLES2_BIND)
#undef CORVANE_GLES2_BIND
#define CORVANE_GLES2_BIND_OES(result, name, parameters, arguments)                                              \
    Bind(table.name, reinterpret_cast<void*>(eglGetProcAddress("gl" #name)));
    CORVANE_GLES2_OES_FUNCTIONS(CORVANE_GLES2_BIND_OES)
#undef CORVANE_GLES2_BIND_OES
    return complete;
}

} // namespace

const GLES2Functions* GLES2Library::GetFunctions()
{
    static GLES2Functions table;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = Load(table); });
    return loaded ? &table : nullptr;
}

} // namespace Corvane::EngineCore
