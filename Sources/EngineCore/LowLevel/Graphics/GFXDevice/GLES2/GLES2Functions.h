/*
 * Lists the OpenGL ES 2.0 entry points once as X macros and expands the lists into the members of
 * a table of functions. Each X line carries the result, name, parameters and arguments, so the
 * same list can declare members, bind a library or write forwarding calls, depending on the macro
 * passed in. Parameters and arguments stand in parentheses so that their commas do not split them
 * into further macro arguments. The two program binary functions are in a list of their own
 * because they are optional, while the first list is core.
 */
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLFunctionTable.h"

#include <GLES2/gl2.h>

namespace Corvane::EngineCore {

// Every OpenGL ES 2.0 entry point the programmable back end calls, as one table: the real one
// binds the system's library, a test may install its own. X(result, name, parameters,
// arguments).
#define CORVANE_GLES2_FUNCTIONS(X)                                                                               \
    CORVANE_GL_COMMON_FUNCTIONS(X)                                                                               \
    CORVANE_GL_FRAMEBUFFER_FUNCTIONS(X, )                                                                        \
    X(void, AttachShader, (GLuint p, GLuint s), (p, s))                                                          \
    X(void, BindAttribLocation, (GLuint p, GLuint i, const GLchar* n), (p, i, n))                                \
    X(void, CompileShader, (GLuint s), (s))                                                                      \
    X(GLuint, CreateProgram, (), ())                                                                             \
    X(GLuint, CreateShader, (GLenum k), (k))                                                                     \
    X(void, DeleteProgram, (GLuint p), (p))                                                                      \
    X(void, DeleteShader, (GLuint s), (s))                                                                       \
    X(void, DisableVertexAttribArray, (GLuint i), (i))                                                           \
    X(void, EnableVertexAttribArray, (GLuint i), (i))                                                            \
    X(GLenum, GetError, (), ())                                                                                  \
    X(void, GetProgramInfoLog, (GLuint p, GLsizei s, GLsizei* l, GLchar* t), (p, s, l, t))                       \
    X(void, GetProgramiv, (GLuint p, GLenum n, GLint* v), (p, n, v))                                             \
    X(void, GetShaderInfoLog, (GLuint s, GLsizei z, GLsizei* l, GLchar* t), (s, z, l, t))                        \
    X(void, GetShaderiv, (GLuint s, GLenum n, GLint* v), (s, n, v))                                              \
    X(GLint, GetUniformLocation, (GLuint p, const GLchar* n), (p, n))                                            \
    X(void, LinkProgram, (GLuint p), (p))                                                                        \
    X(void, ShaderSource, (GLuint s, GLsizei c, const GLchar* const* t, const GLint* l), (s, c, t, l))           \
    X(void, TexParameterf, (GLenum t, GLenum p, GLfloat v), (t, p, v))                                           \
    X(void, Uniform1i, (GLint l, GLint v), (l, v))                                                               \
    X(void, Uniform4fv, (GLint l, GLsizei c, const GLfloat* v), (l, c, v))                                       \
    X(void, UseProgram, (GLuint p), (p))                                                                         \
    X(void, ValidateProgram, (GLuint p), (p))                                                                    \
    X(void, VertexAttribPointer, (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p),          \
      (i, s, t, n, st, p))

// Extension entry points: null when the driver has none.
#define CORVANE_GLES2_OES_FUNCTIONS(X)                                                                           \
    X(void, GetProgramBinaryOES, (GLuint p, GLsizei s, GLsizei* l, GLenum* f, void* b), (p, s, l, f, b))        \
    X(void, ProgramBinaryOES, (GLuint p, GLenum f, const void* b, GLint l), (p, f, b, l))

// The struct names itself as the template argument of its base, and it is still incomplete when
// that base is instantiated. The base's class body can therefore use pointers and references to
// the table but cannot depend on its size or members.
struct GLES2Functions : GLInstalledTable<GLES2Functions> {
    // The members come from the lists, so a new entry point needs just one more X line there. Code
    // that uses GetProgramBinaryOES or ProgramBinaryOES has to test the member for null before
    // calling it.
    CORVANE_GLES2_FUNCTIONS(CORVANE_GL_TABLE_MEMBER)
    CORVANE_GLES2_OES_FUNCTIONS(CORVANE_GL_TABLE_MEMBER)
};

} // namespace Corvane::EngineCore
