/*
 * Gives code written against the OpenGL ES 1.1 table one to call under either driver type: the
 * installed 1.1 table itself, or a single static copy of the 2.0 entries in the 1.1 layout.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2SharedFunctions.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <mutex>

namespace Corvane::EngineCore {

namespace {

void Fill(GLESFunctions& shared, const GLES2Functions& gl)
{
    // Clears the slots first, so those that neither list names are null.
    shared = GLESFunctions{};
#define CORVANE_GL_SHARE(result, name, parameters, arguments) shared.name = gl.name;
    CORVANE_GL_COMMON_FUNCTIONS(CORVANE_GL_SHARE)
#undef CORVANE_GL_SHARE
#define CORVANE_GL_SHARE_FRAMEBUFFER(result, name, parameters, arguments) shared.name##OES = gl.name;
    CORVANE_GL_FRAMEBUFFER_FUNCTIONS(CORVANE_GL_SHARE_FRAMEBUFFER, )
#undef CORVANE_GL_SHARE_FRAMEBUFFER
}

} // namespace

const GLESFunctions* GLES2SharedFunctions::Over(const GLES2Functions* table)
{
    if (table == nullptr)
        return nullptr;
    // One table per installed 2.0 table; the installed table changes only when a window is made
    // or a test installs its own.
    static std::mutex mutex;
    static const GLES2Functions* source = nullptr;
    static GLESFunctions shared;
    std::lock_guard<std::mutex> lock(mutex);
    // Tables are told apart by address: slots changed later inside the same table are not copied
    // again. A rebuild reuses the same storage, so pointers returned earlier then show the new
    // entries.
    if (source != table) {
        Fill(shared, *table);
        source = table;
    }
    return &shared;
}

const GLESFunctions* GLES2SharedFunctions::Current()
{
    if (GFXDeviceContext::GetDriverType() == GFXDeviceContext::kDriverGLES2)
        return Over(GLES2Functions::Current());
    return GLESFunctions::Current();
}

} // namespace Corvane::EngineCore
