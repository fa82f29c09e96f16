/*
 * Opens an off-screen OpenGL ES drawing target through EGL: one display shared by the whole
 * process and, for each window, a pbuffer surface with its own context. Create picks a
 * configuration, makes the context, the surface and the window object that owns both, then makes
 * it current. A failing step prints its reason, releases what the earlier steps made and returns
 * null. The destructor gives back the context and the surface but leaves the display initialised.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

namespace Corvane::EngineCore {

namespace {

// Terminating the display makes Mesa drop memory it can no longer free from its unloaded
// driver: the display lives as long as the process.
EGLDisplay ProcessDisplay()
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::once_flag once;
    // Runs once even when several threads ask together. A failure is kept too: display stays
    // EGL_NO_DISPLAY and later calls do not try again.
    std::call_once(once, [] {
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && !eglInitialize(display, nullptr, nullptr))
            display = EGL_NO_DISPLAY;
    });
    return display;
}

bool ChooseConfig(EGLDisplay display, EGLConfig& config, u8 clientVersion)
{
    // A minimal request gets 16-bit colour without depth: every size is asked explicitly.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 clientVersion >= 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                 EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    // eglChooseConfig also succeeds when nothing matches, leaving config unset, so the count has
    // to be checked as well.
    EGLint count = 0;
    return eglChooseConfig(display, attributes, &config, 1, &count) && count > 0;
}

} // namespace

GFXDeviceGLES_Window_EGL* GFXDeviceGLES_Window_EGL::Create(u16 width, u16 height, u8 clientVersion)
{
    EGLDisplay display = ProcessDisplay();
    EGLConfig config = nullptr;
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API) || !ChooseConfig(display, config, clientVersion)) {
        std::fprintf(stderr, "EGL: no display with an RGBA8 + D24S8 pbuffer configuration\n");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, clientVersion, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    // No surface is tried after a failed context, so eglGetError below still reports the context's
    // error.
    EGLSurface surface = context != EGL_NO_CONTEXT ? eglCreatePbufferSurface(display, config, surfaceAttributes)
                                                   : EGL_NO_SURFACE;
    GFXDeviceGLES_Window_EGL* window =
        surface != EGL_NO_SURFACE ? CORVANE_NEW(GFXDeviceGLES_Window_EGL, MemoryCategory::None) : nullptr;
    if (window == nullptr) {
        std::fprintf(stderr, "EGL: could not create an OpenGL ES %s context with a %ux%u pbuffer (0x%x)\n",
                     clientVersion >= 2 ? "2.0" : "1.1", width, height, eglGetError());
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        return nullptr;
    }
    // From here the window owns both handles, and freeing it is enough to release them.
    window->context = context;
    window->surface = surface;
    window->width = width;
    window->height = height;
    if (!window->MakeCurrent()) {
        // The error is read before the window is freed, because the destructor's own EGL calls
        // would replace it.
        std::fprintf(stderr, "EGL: eglMakeCurrent failed (0x%x)\n", eglGetError());
        Memory::Free(window, true);
        return nullptr;
    }
    return window;
}

GFXDeviceGLES_Window_EGL::~GFXDeviceGLES_Window_EGL()
{
    EGLDisplay display = ProcessDisplay();
    // EGL puts off destroying a context or surface that is still current, so this thread lets go
    // of them first.
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, surface);
    eglDestroyContext(display, context);
}

void GFXDeviceGLES_Window_EGL::Destroy(GFXDeviceGLES_Window_EGL* window) { Memory::Free(window, true); }

bool GFXDeviceGLES_Window_EGL::MakeCurrent()
{
    return eglMakeCurrent(ProcessDisplay(), surface, surface, context) == EGL_TRUE;
}

} // namespace Corvane::EngineCore
