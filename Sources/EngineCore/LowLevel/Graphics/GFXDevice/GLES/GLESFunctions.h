/*
 * Names the GL entry points once, as X-macro lists, and builds the function table from them.
 * GLESLibrary.cpp expands the same lists to look up each symbol, and GLESRecorder.cpp expands them
 * to store its logging functions, so the three stay in step. An entry added here therefore also
 * needs a function of the same name and signature in the recorder, or that file no longer
 * compiles.
 */
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLFunctionTable.h"

#include <GLES/gl.h>

namespace Corvane::EngineCore {

// Every OpenGL ES 1.1 entry point the back end calls, as one table: the real one binds the
// system's library, the recording one logs each call for tests. X(result, name, parameters,
// arguments); the framebuffer entry points are the OES extension's.
#define CORVANE_GLES_FUNCTIONS(X)                                                                                \
    CORVANE_GL_COMMON_FUNCTIONS(X)                                                                               \
    X(void, AlphaFuncx, (GLenum f, GLfixed r), (f, r))                                                           \
    X(void, ClientActiveTexture, (GLenum t), (t))                                                                \
    X(void, Color4x, (GLfixed r, GLfixed g, GLfixed b, GLfixed a), (r, g, b, a))                                 \
    X(void, ColorPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))                         \
    X(void, DisableClientState, (GLenum a), (a))                                                                 \
    X(void, EnableClientState, (GLenum a), (a))                                                                  \
    X(void, Fogx, (GLenum p, GLfixed v), (p, v))                                                                 \
    X(void, Fogxv, (GLenum p, const GLfixed* v), (p, v))                                                         \
    X(void, Hint, (GLenum t, GLenum m), (t, m))                                                                  \
    X(void, LightModelxv, (GLenum p, const GLfixed* v), (p, v))                                                  \
    X(void, Lightx, (GLenum l, GLenum p, GLfixed v), (l, p, v))                                                  \
    X(void, Lightxv, (GLenum l, GLenum p, const GLfixed* v), (l, p, v))                                          \
    X(void, LineWidthx, (GLfixed w), (w))                                                                        \
    X(void, LoadIdentity, (), ())                                                                                \
    X(void, LoadMatrixf, (const GLfloat* m), (m))                                                                \
    X(void, Materialx, (GLenum f, GLenum p, GLfixed v), (f, p, v))                                               \
    X(void, Materialxv, (GLenum f, GLenum p, const GLfixed* v), (f, p, v))                                       \
    X(void, MatrixMode, (GLenum m), (m))                                                                         \
    X(void, MultMatrixf, (const GLfloat* m), (m))                                                                \
    X(void, NormalPointer, (GLenum t, GLsizei s, const void* p), (t, s, p))                                      \
    X(void, ShadeModel, (GLenum m), (m))                                                                         \
    X(void, TexCoordPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))                      \
    X(void, TexEnvf, (GLenum t, GLenum p, GLfloat v), (t, p, v))                                                 \
    X(void, TexEnvi, (GLenum t, GLenum p, GLint v), (t, p, v))                                                   \
    X(void, TexEnvxv, (GLenum t, GLenum p, const GLfixed* v), (t, p, v))                                         \
    X(void, VertexPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))

#define CORVANE_GLES_OES_FUNCTIONS(X) CORVANE_GL_FRAMEBUFFER_FUNCTIONS(X, OES)

struct GLESFunctions : GLInstalledTable<GLESFunctions> {
    // The second argument of X becomes the member's name and the third its parameter list, so both
    // must match the GL prototype exactly.
    CORVANE_GLES_FUNCTIONS(CORVANE_GL_TABLE_MEMBER)
    CORVANE_GLES_OES_FUNCTIONS(CORVANE_GL_TABLE_MEMBER)
};

} // namespace Corvane::EngineCore
