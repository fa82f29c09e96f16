/*
 * Fills a GLESFunctions table from the system's library, name by name, and hands a complete one to
 * GLPVRTCDecoder before it is used. GetFunctions leaves the running of Load to
 * GLLibrary::BindOnce.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESLibrary.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLLibrary.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLPVRTCDecoder.h"

namespace Corvane::EngineCore {

namespace {

bool Load(GLESFunctions& table)
{
    void* library = GLLibrary::Open("libGLESv1_CM.so.1");
    if (library == nullptr)
        return false;
    // The &= below does not short-circuit: after one missing entry point the rest are still looked
    // up, and a single failure makes the result false.
    bool complete = true;
#define CORVANE_GLES_BIND(result, name, parameters, arguments)                                                   \
    complete &= GLLibrary::Bind(table.name, GLLibrary::Symbol(library, "gl" #name));
    CORVANE_GLES_FUNCTIONS(CORVANE_GLES_BIND)
#undef CORVANE_GLES_BIND
#define CORVANE_GLES_BIND_OES(result, name, parameters, arguments)                                               \
    complete &= GLLibrary::Bind(table.name, GLLibrary::Extension("gl" #name));
    CORVANE_GLES_OES_FUNCTIONS(CORVANE_GLES_BIND_OES)
#undef CORVANE_GLES_BIND_OES
    if (complete)
        GLPVRTCDecoder::OverTable(table, GLPVRTCDecoder::kLibraryGLES);
    return complete;
}

} // namespace

const GLESFunctions* GLESLibrary::GetFunctions() { return GLLibrary::BindOnce(&Load); }

} // namespace Corvane::EngineCore
