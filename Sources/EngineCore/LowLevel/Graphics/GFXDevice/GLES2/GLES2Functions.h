#pragma once

#include <GLES2/gl2.h>

namespace Corvane::EngineCore {

// Every OpenGL ES 2.0 entry point the programmable back end calls, as one table: the real one
// binds the system's library, a test may install its own. X(result, name, parameters,
// arguments).
#define CORVANE_GLES2_FUNCTIONS(X)                                                                               \
    X(void, ActiveTexture, (GLenum t), (t))                                                                     \
    X(void, AttachShader, (GLuint p, GLuint s), (p, s))                                                         \
    X(void, BindAttribLocation, (GLuint p, GLuint i, const GLchar* n), (p, i, n))                               \
    X(void, BindBuffer, (GLenum t, GLuint b), (t, b))                                                           \
    X(void, BindFramebuffer, (GLenum t, GLuint f), (t, f))                                                      \
    X(void, BindRenderbuffer, (GLenum t, GLuint r), (t, r))                                                     \
    X(void, BindTexture, (GLenum t, GLuint n), (t, n))                                                          \
    X(void, BlendFunc, (GLenum s, GLenum d), (s, d))                                                            \
    X(void, BufferData, (GLenum t, GLsizeiptr s, const void* d, GLenum u), (t, s, d, u))                        \
    X(void, BufferSubData, (GLenum t, GLintptr o, GLsizeiptr s, const void* d), (t, o, s, d))                   \
    X(GLenum, CheckFramebufferStatus, (GLenum t), (t))                                                          \
    X(void, Clear, (GLbitfield m), (m))                                                                          \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                            \
    X(void, ClearDepthf, (GLfloat d), (d))                                                                       \
    X(void, ClearStencil, (GLint s), (s))                                                                        \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                      \
    X(void, CompileShader, (GLuint s), (s))                                                                      \
    X(void, CompressedTexImage2D,                                                                               \
      (GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b, GLsizei s, const void* d),                   \
      (t, l, f, w, h, b, s, d))                                                                                 \
    X(void, CopyTexImage2D, (GLenum t, GLint l, GLenum f, GLint x, GLint y, GLsizei w, GLsizei h, GLint b),     \
      (t, l, f, x, y, w, h, b))                                                                                 \
    X(void, CopyTexSubImage2D,                                                                                  \
      (GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h),                          \
      (t, l, xo, yo, x, y, w, h))                                                                               \
    X(GLuint, CreateProgram, (), ())                                                                             \
    X(GLuint, CreateShader, (GLenum k), (k))                                                                     \
    X(void, CullFace, (GLenum m), (m))                                                                           \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* b), (n, b))                                                \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* f), (n, f))                                           \
    X(void, DeleteProgram, (GLuint p), (p))                                                                      \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* r), (n, r))                                          \
    X(void, DeleteShader, (GLuint s), (s))                                                                       \
    X(void, DeleteTextures, (GLsizei n, const GLuint* t), (n, t))                                               \
    X(void, DepthFunc, (GLenum f), (f))                                                                          \
    X(void, DepthMask, (GLboolean m), (m))                                                                       \
    X(void, Disable, (GLenum c), (c))                                                                            \
    X(void, DisableVertexAttribArray, (GLuint i), (i))                                                          \
    X(void, DrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))                                              \
    X(void, DrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))                         \
    X(void, Enable, (GLenum c), (c))                                                                             \
    X(void, EnableVertexAttribArray, (GLuint i), (i))                                                           \
    X(void, Finish, (), ())                                                                                      \
    X(void, Flush, (), ())                                                                                       \
    X(void, FramebufferRenderbuffer, (GLenum t, GLenum a, GLenum rt, GLuint r), (t, a, rt, r))                  \
    X(void, FramebufferTexture2D, (GLenum t, GLenum a, GLenum tt, GLuint tex, GLint l), (t, a, tt, tex, l))     \
    X(void, GenBuffers, (GLsizei n, GLuint* b), (n, b))                                                         \
    X(void, GenFramebuffers, (GLsizei n, GLuint* f), (n, f))                                                    \
    X(void, GenRenderbuffers, (GLsizei n, GLuint* r), (n, r))                                                   \
    X(void, GenTextures, (GLsizei n, GLuint* t), (n, t))                                                        \
    X(GLenum, GetError, (), ())                                                                                  \
    X(void, GetFloatv, (GLenum p, GLfloat* v), (p, v))                                                          \
    X(void, GetIntegerv, (GLenum p, GLint* v), (p, v))                                                          \
    X(void, GetProgramInfoLog, (GLuint p, GLsizei s, GLsizei* l, GLchar* t), (p, s, l, t))                      \
    X(void, GetProgramiv, (GLuint p, GLenum n, GLint* v), (p, n, v))                                            \
    X(void, GetShaderInfoLog, (GLuint s, GLsizei z, GLsizei* l, GLchar* t), (s, z, l, t))                       \
    X(void, GetShaderiv, (GLuint s, GLenum n, GLint* v), (s, n, v))                                             \
    X(const GLubyte*, GetString, (GLenum n), (n))                                                               \
    X(GLint, GetUniformLocation, (GLuint p, const GLchar* n), (p, n))                                           \
    X(void, LinkProgram, (GLuint p), (p))                                                                        \
    X(void, PixelStorei, (GLenum p, GLint v), (p, v))                                                           \
    X(void, PolygonOffset, (GLfloat f, GLfloat u), (f, u))                                                      \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* d),                  \
      (x, y, w, h, f, t, d))                                                                                    \
    X(void, RenderbufferStorage, (GLenum t, GLenum f, GLsizei w, GLsizei h), (t, f, w, h))                      \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                    \
    X(void, ShaderSource, (GLuint s, GLsizei c, const GLchar* const* t, const GLint* l), (s, c, t, l))          \
    X(void, StencilFunc, (GLenum f, GLint r, GLuint m), (f, r, m))                                              \
    X(void, StencilMask, (GLuint m), (m))                                                                        \
    X(void, StencilOp, (GLenum f, GLenum z, GLenum p), (f, z, p))                                               \
    X(void, TexImage2D,                                                                                         \
      (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* d),          \
      (t, l, i, w, h, b, f, ty, d))                                                                             \
    X(void, TexParameterf, (GLenum t, GLenum p, GLfloat v), (t, p, v))                                          \
    X(void, TexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))                                            \
    X(void, TexSubImage2D,                                                                                      \
      (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* d),          \
      (t, l, x, y, w, h, f, ty, d))                                                                             \
    X(void, Uniform1i, (GLint l, GLint v), (l, v))                                                              \
    X(void, Uniform4fv, (GLint l, GLsizei c, const GLfloat* v), (l, c, v))                                      \
    X(void, UseProgram, (GLuint p), (p))                                                                         \
    X(void, ValidateProgram, (GLuint p), (p))                                                                    \
    X(void, VertexAttribPointer, (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p),         \
      (i, s, t, n, st, p))                                                                                      \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

// Extension entry points: null when the driver has none.
#define CORVANE_GLES2_OES_FUNCTIONS(X)                                                                           \
    X(void, GetProgramBinaryOES, (GLuint p, GLsizei s, GLsizei* l, GLenum* f, void* b), (p, s, l, f, b))        \
    X(void, ProgramBinaryOES, (GLuint p, GLenum f, const void* b, GLint l), (p, f, b, l))

struct GLES2Functions {
#define CORVANE_GLES2_MEMBER(result, name, parameters, arguments) result(GL_APIENTRY* name) parameters = nullptr;
    CORVANE_GLES2_FUNCTIONS(CORVANE_GLES2_MEMBER)
    CORVANE_GLES2_OES_FUNCTIONS(CORVANE_GLES2_MEMBER)
#undef CORVANE_GLES2_MEMBER

    // The table the back end calls; null until one is installed.
    static const GLES2Functions* Current();
    static void Install(const GLES2Functions* table);
};

} // namespace Corvane::EngineCore
