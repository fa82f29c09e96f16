#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>

namespace GLES2TestSupport {

// The process's OpenGL ES 2.0 window on Mesa (llvmpipe, ES 2.0 reported, no display), made
// once and kept: the driver's display lives as long as the process.
inline Corvane::EngineCore::GFXDeviceGLES_Window_EGL* MesaWindow()
{
    static Corvane::EngineCore::GFXDeviceGLES_Window_EGL* window = [] {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        unsetenv("DISPLAY");
        return Corvane::EngineCore::GFXDeviceGLES_Window_EGL::Create(64, 64, 2);
    }();
    if (window != nullptr)
        window->MakeCurrent();
    return window;
}

// Compiles one shader; the driver's log in `error` on failure.
inline GLuint CompileShader(GLenum kind, const std::string& source, std::string& error)
{
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    error = log;
    glDeleteShader(shader);
    return 0;
}

// Links a pair with the engine's fixed attribute locations.
inline GLuint LinkPair(GLuint vertex, GLuint fragment, std::string& error)
{
    static const char* const names[] = {"aPosition", "aNormal",    "aColor",  "aTangent", "aLmpCoord",
                                        "aTexCoord0", "aTexCoord1", "aWeight", "aMatrix"};
    static const GLuint locations[] = {0, 1, 2, 3, 4, 5, 6, 6, 7};
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (int i = 0; i < 9; ++i)
        glBindAttribLocation(program, locations[i], names[i]);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok)
        return program;
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    error = log;
    glDeleteProgram(program);
    return 0;
}

} // namespace GLES2TestSupport
