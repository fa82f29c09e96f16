#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The window the OpenGL ES devices draw into on Linux: an EGL context of client version 1 or 2
// with an RGBA8 + D24S8 pbuffer of the window's size, on Mesa's surfaceless platform (the
// default display when that platform is missing). It plays the part of the phone's view:
// created and made current before the device starts, destroyed after it shuts down. The EGL
// display is kept for the life of the process.
class GFXDeviceGLES_Window_EGL {
public:
    // A current window, or null (with the reason on standard error) when EGL cannot make one.
    // Client version 1 makes an OpenGL ES 1.1 context, 2 an OpenGL ES 2.0 one.
    static GFXDeviceGLES_Window_EGL* Create(u16 width, u16 height, u8 clientVersion = 1);
    // Destroys the context and the surface.
    static void Destroy(GFXDeviceGLES_Window_EGL* window);
    ~GFXDeviceGLES_Window_EGL();
    GFXDeviceGLES_Window_EGL(const GFXDeviceGLES_Window_EGL&) = delete;
    GFXDeviceGLES_Window_EGL& operator=(const GFXDeviceGLES_Window_EGL&) = delete;

    bool MakeCurrent();
    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }

    // Use Create.
    GFXDeviceGLES_Window_EGL() = default;

private:
    void* context = nullptr;
    void* surface = nullptr;
    u16 width = 0;
    u16 height = 0;
};

} // namespace Corvane::EngineCore
