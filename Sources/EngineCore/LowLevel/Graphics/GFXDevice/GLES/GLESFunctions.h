#pragma once

#include <GLES/gl.h>

namespace Corvane::EngineCore {

// Every OpenGL ES 1.1 entry point the back end calls, as one table: the real one binds the
// system's library, the recording one logs each call for tests. X(result, name, parameters,
// arguments); the framebuffer entry points are the OES extension's.
#define CORVANE_GLES_FUNCTIONS(X)                                                                                \
    X(void, ActiveTexture, (GLenum t), (t))                                                                     \
    X(void, AlphaFuncx, (GLenum f, GLfixed r), (f, r))                                                          \
    X(void, BindBuffer, (GLenum t, GLuint b), (t, b))                                                           \
    X(void, BindTexture, (GLenum t, GLuint n), (t, n))                                                          \
    X(void, BlendFunc, (GLenum s, GLenum d), (s, d))                                                            \
    X(void, BufferData, (GLenum t, GLsizeiptr s, const void* d, GLenum u), (t, s, d, u))                        \
    X(void, BufferSubData, (GLenum t, GLintptr o, GLsizeiptr s, const void* d), (t, o, s, d))                   \
    X(void, Clear, (GLbitfield m), (m))                                                                          \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                            \
    X(void, ClearDepthf, (GLfloat d), (d))                                                                       \
    X(void, ClearStencil, (GLint s), (s))                                                                        \
    X(void, ClientActiveTexture, (GLenum t), (t))                                                               \
    X(void, Color4x, (GLfixed r, GLfixed g, GLfixed b, GLfixed a), (r, g, b, a))                                \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                      \
    X(void, ColorPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))                        \
    X(void, CompressedTexImage2D,                                                                               \
      (GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b, GLsizei s, const void* d),                   \
      (t, l, f, w, h, b, s, d))                                                                                 \
    X(void, CopyTexImage2D, (GLenum t, GLint l, GLenum f, GLint x, GLint y, GLsizei w, GLsizei h, GLint b),     \
      (t, l, f, x, y, w, h, b))                                                                                 \
    X(void, CopyTexSubImage2D,                                                                                  \
      (GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h),                          \
      (t, l, xo, yo, x, y, w, h))                                                                               \
    X(void, CullFace, (GLenum m), (m))                                                                           \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* b), (n, b))                                                \
    X(void, DeleteTextures, (GLsizei n, const GLuint* t), (n, t))                                               \
    X(void, DepthFunc, (GLenum f), (f))                                                                          \
    X(void, DepthMask, (GLboolean f), (f))                                                                       \
    X(void, Disable, (GLenum c), (c))                                                                            \
    X(void, DisableClientState, (GLenum a), (a))                                                                \
    X(void, DrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))                                              \
    X(void, DrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))                         \
    X(void, Enable, (GLenum c), (c))                                                                             \
    X(void, EnableClientState, (GLenum a), (a))                                                                 \
    X(void, Finish, (), ())                                                                                      \
    X(void, Flush, (), ())                                                                                       \
    X(void, Fogx, (GLenum p, GLfixed v), (p, v))                                                                \
    X(void, Fogxv, (GLenum p, const GLfixed* v), (p, v))                                                        \
    X(void, GenBuffers, (GLsizei n, GLuint* b), (n, b))                                                         \
    X(void, GenTextures, (GLsizei n, GLuint* t), (n, t))                                                        \
    X(void, GetFloatv, (GLenum p, GLfloat* v), (p, v))                                                          \
    X(void, GetIntegerv, (GLenum p, GLint* v), (p, v))                                                          \
    X(const GLubyte*, GetString, (GLenum n), (n))                                                               \
    X(void, Hint, (GLenum t, GLenum m), (t, m))                                                                 \
    X(void, LightModelxv, (GLenum p, const GLfixed* v), (p, v))                                                 \
    X(void, Lightx, (GLenum l, GLenum p, GLfixed v), (l, p, v))                                                 \
    X(void, Lightxv, (GLenum l, GLenum p, const GLfixed* v), (l, p, v))                                         \
    X(void, LineWidthx, (GLfixed w), (w))                                                                        \
    X(void, LoadIdentity, (), ())                                                                                \
    X(void, LoadMatrixf, (const GLfloat* m), (m))                                                               \
    X(void, Materialx, (GLenum f, GLenum p, GLfixed v), (f, p, v))                                              \
    X(void, Materialxv, (GLenum f, GLenum p, const GLfixed* v), (f, p, v))                                      \
    X(void, MatrixMode, (GLenum m), (m))                                                                         \
    X(void, MultMatrixf, (const GLfloat* m), (m))                                                               \
    X(void, NormalPointer, (GLenum t, GLsizei s, const void* p), (t, s, p))                                     \
    X(void, PixelStorei, (GLenum p, GLint v), (p, v))                                                           \
    X(void, PolygonOffset, (GLfloat f, GLfloat u), (f, u))                                                      \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* d),                  \
      (x, y, w, h, f, t, d))                                                                                    \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                    \
    X(void, ShadeModel, (GLenum m), (m))                                                                         \
    X(void, StencilFunc, (GLenum f, GLint r, GLuint m), (f, r, m))                                              \
    X(void, StencilMask, (GLuint m), (m))                                                                        \
    X(void, StencilOp, (GLenum f, GLenum z, GLenum p), (f, z, p))                                               \
    X(void, TexCoordPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))                     \
    X(void, TexEnvf, (GLenum t, GLenum p, GLfloat v), (t, p, v))                                                \
    X(void, TexEnvi, (GLenum t, GLenum p, GLint v), (t, p, v))                                                  \
    X(void, TexEnvxv, (GLenum t, GLenum p, const GLfixed* v), (t, p, v))                                        \
    X(void, TexImage2D,                                                                                         \
      (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* d),          \
      (t, l, i, w, h, b, f, ty, d))                                                                             \
    X(void, TexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))                                            \
    X(void, TexSubImage2D,                                                                                      \
      (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* d),          \
      (t, l, x, y, w, h, f, ty, d))                                                                             \
    X(void, VertexPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))                       \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

#define CORVANE_GLES_OES_FUNCTIONS(X)                                                                            \
    X(void, BindFramebufferOES, (GLenum t, GLuint f), (t, f))                                                   \
    X(void, BindRenderbufferOES, (GLenum t, GLuint r), (t, r))                                                  \
    X(GLenum, CheckFramebufferStatusOES, (GLenum t), (t))                                                       \
    X(void, DeleteFramebuffersOES, (GLsizei n, const GLuint* f), (n, f))                                        \
    X(void, DeleteRenderbuffersOES, (GLsizei n, const GLuint* r), (n, r))                                       \
    X(void, FramebufferRenderbufferOES, (GLenum t, GLenum a, GLenum rt, GLuint r), (t, a, rt, r))               \
    X(void, FramebufferTexture2DOES, (GLenum t, GLenum a, GLenum tt, GLuint tex, GLint l), (t, a, tt, tex, l))  \
    X(void, GenFramebuffersOES, (GLsizei n, GLuint* f), (n, f))                                                 \
    X(void, GenRenderbuffersOES, (GLsizei n, GLuint* r), (n, r))                                                \
    X(void, RenderbufferStorageOES, (GLenum t, GLenum f, GLsizei w, GLsizei h), (t, f, w, h))

struct GLESFunctions {
#define CORVANE_GLES_MEMBER(result, name, parameters, arguments) result(GL_APIENTRY* name) parameters = nullptr;
    CORVANE_GLES_FUNCTIONS(CORVANE_GLES_MEMBER)
    CORVANE_GLES_OES_FUNCTIONS(CORVANE_GLES_MEMBER)
#undef CORVANE_GLES_MEMBER

    // The table the back end calls; null until one is installed.
    static const GLESFunctions* Current();
    // Chosen once when a window's context is made (tests install the recording table).
    static void Install(const GLESFunctions* table);
};

} // namespace Corvane::EngineCore
