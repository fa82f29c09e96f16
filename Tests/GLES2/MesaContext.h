#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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

// Leaves no context current on the calling thread, as it was before the first MesaWindow(): a
// device started without a window of its own takes its driver from the current context, so a
// test that draws on the shared window with no device of its own hands the thread back so.
inline void ReleaseCurrentContext()
{
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// A window of OpenGL ES 1.1 at size x size, made with the ES 2.0 version override hidden from
// it (the override must not reach an OpenGL ES 1.1 context) and put back after.
inline Corvane::EngineCore::GFXDeviceGLES_Window_EGL* ES11Window(Corvane::EngineCore::u16 size)
{
    const char* saved = std::getenv("MESA_GLES_VERSION_OVERRIDE");
    const std::string restore = saved != nullptr ? saved : "";
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    Corvane::EngineCore::GFXDeviceGLES_Window_EGL* window =
        Corvane::EngineCore::GFXDeviceGLES_Window_EGL::Create(size, size, 1);
    if (!restore.empty())
        setenv("MESA_GLES_VERSION_OVERRIDE", restore.c_str(), 1);
    return window;
}

// The window for a device of OpenGL ES `gles` (2, or 1 for 1.1) at size x size: the process's
// shared OpenGL ES 2.0 window, or an ES11Window of its own kept in `own`.
inline Corvane::EngineCore::GFXDeviceGLES_Window_EGL* SceneWindow(Corvane::EngineCore::u8 gles,
                                                                  Corvane::EngineCore::u16 size,
                                                                  Corvane::EngineCore::GFXDeviceGLES_Window_EGL*& own)
{
    // Made first in any case: it sets the driver's environment for the process.
    Corvane::EngineCore::GFXDeviceGLES_Window_EGL* shared = MesaWindow();
    if (gles == 2)
        return shared;
    own = ES11Window(size);
    return own;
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

// Runs the reference GLSL ES front end on sources of one stage ("vert" or "frag"); sources
// without a version line are checked as ES 1.00. Empty when all pass, else its report.
inline std::string Validate(const char* stage, const std::vector<std::string>& files)
{
    const std::string report = std::string(CORVANE_BINARY_DIR) + "/ShaderDump/glslang-" + stage + ".log";
    std::vector<std::string> arguments = {"glslangValidator", "-S", stage};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return "glslangValidator could not be started";
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    std::ifstream file(report);
    std::stringstream content;
    content << file.rdbuf();
    return content.str().empty() ? "glslangValidator failed" : content.str();
}

} // namespace GLES2TestSupport
