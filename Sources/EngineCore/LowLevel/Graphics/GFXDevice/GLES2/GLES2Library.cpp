/*
 * Looks up the OpenGL ES 2.0 entry points by name, fills the process's one function table with
 * them and hands it out through GLLibrary::BindOnce, which keeps the first outcome, so a failed
 * load gives null for the rest of the process.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLLibrary.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLPVRTCDecoder.h"

namespace Corvane::EngineCore {

namespace {

// The extension entry points may be missing: only the core ones make the table complete.
bool Load(GLES2Functions& table)
{
    void* library = GLLibrary::Open("libGLESv2.so.2");
    if (library == nullptr)
        return false;
    bool complete = true;
#define CORVANE_GLES2_BIND(result, name, parameters, arguments)                                                  \
    complete &= GLLibrary::Bind(table.name, GLLibrary::Symbol(library, "gl" #name));
    // The &= does not short-circuit, so the remaining core slots are still looked up and filled
    // after one is found missing.
    CORVANE_GLES2_FUNCTIONS(CORVANE_GLES2_BIND)
#undef CORVANE_GLES2_BIND
#define CORVANE_GLES2_BIND_OES(result, name, parameters, arguments)                                              \
    GLLibrary::Bind(table.name, GLLibrary::Extension("gl" #name));
    CORVANE_GLES2_OES_FUNCTIONS(CORVANE_GLES2_BIND_OES)
#undef CORVANE_GLES2_BIND_OES
    if (complete)
        GLPVRTCDecoder::OverTable(table, GLPVRTCDecoder::kLibraryGLES2);
    return complete;
}

} // namespace

const GLES2Functions* GLES2Library::GetFunctions() { return GLLibrary::BindOnce(&Load); }

} // namespace Corvane::EngineCore
