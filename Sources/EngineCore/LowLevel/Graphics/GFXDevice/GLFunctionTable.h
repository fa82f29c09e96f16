/*
 * Keeps the lists of OpenGL ES entry points as macros that take another macro, so one list can
 * declare slots, copy them or do other work per entry. A user defines a macro with four
 * parameters, passes it to a list and undefines it again. CORVANE_GL_TABLE_MEMBER is such a macro
 * for the body of a table struct, and GLES2SharedFunctions uses others to copy slots from one
 * table to the other. GLInstalledTable then holds the pointer to the finished table. The GL types
 * and GL_APIENTRY are not declared here, so they must be known wherever a list is expanded.
 */
#pragma once

#include <atomic>

// What the OpenGL ES 1.1 and 2.0 function tables share: the entry points both libraries export
// with the same meaning, the framebuffer entry points (the 1.1 extension's names end in OES,
// the 2.0 core ones have none), the way a table declares its slots, and the table installed for
// the back end to call. Each list is X(result, name, parameters, arguments).
namespace Corvane::EngineCore {

// The names lack the gl prefix, which the code that looks up symbols adds. The parameters and
// arguments are each in parentheses, so their commas do not split the macro call; the arguments
// repeat the parameter names for a macro that forwards the call. With CORVANE_GL_TABLE_MEMBER the
// BlendFunc entry becomes void(GL_APIENTRY* BlendFunc)(GLenum s, GLenum d) = nullptr; and with
// CORVANE_GL_SHARE it becomes shared.BlendFunc = gl.BlendFunc; so an entry added here needs a slot
// of the same type in both tables. Each line but the last must end in a backslash.
#define CORVANE_GL_COMMON_FUNCTIONS(X)                                                                           \
    X(void, ActiveTexture, (GLenum t), (t))                                                                      \
    X(void, BindBuffer, (GLenum t, GLuint b), (t, b))                                                            \
    X(void, BindTexture, (GLenum t, GLuint n), (t, n))                                                           \
    X(void, BlendFunc, (GLenum s, GLenum d), (s, d))                                                             \
    X(void, BufferData, (GLenum t, GLsizeiptr s, const void* d, GLenum u), (t, s, d, u))                         \
    X(void, BufferSubData, (GLenum t, GLintptr o, GLsizeiptr s, const void* d), (t, o, s, d))                    \
    X(void, Clear, (GLbitfield m), (m))                                                                          \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                              \
    X(void, ClearDepthf, (GLfloat d), (d))                                                                       \
    X(void, ClearStencil, (GLint s), (s))                                                                        \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                       \
    X(void, CompressedTexImage2D,                                                                                \
      (GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b, GLsizei s, const void* d),                    \
      (t, l, f, w, h, b, s, d))                                                                                  \
    X(void, CopyTexImage2D, (GLenum t, GLint l, GLenum f, GLint x, GLint y, GLsizei w, GLsizei h, GLint b),      \
      (t, l, f, x, y, w, h, b))                                                                                  \
    X(void, CopyTexSubImage2D,                                                                                   \
      (GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h),                           \
      (t, l, xo, yo, x, y, w, h))                                                                                \
    X(void, CullFace, (GLenum m), (m))                                                                           \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* b), (n, b))                                                 \
    X(void, DeleteTextures, (GLsizei n, const GLuint* t), (n, t))                                                \
    X(void, DepthFunc, (GLenum f), (f))                                                                          \
    X(void, DepthMask, (GLboolean f), (f))                                                                       \
    X(void, Disable, (GLenum c), (c))                                                                            \
    X(void, DrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))                                               \
    X(void, DrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))                          \
    X(void, Enable, (GLenum c), (c))                                                                             \
    X(void, Finish, (), ())                                                                                      \
    X(void, Flush, (), ())                                                                                       \
    X(void, GenBuffers, (GLsizei n, GLuint* b), (n, b))                                                          \
    X(void, GenTextures, (GLsizei n, GLuint* t), (n, t))                                                         \
    X(void, GetFloatv, (GLenum p, GLfloat* v), (p, v))                                                           \
    X(void, GetIntegerv, (GLenum p, GLint* v), (p, v))                                                           \
    X(const GLubyte*, GetString, (GLenum n), (n))                                                                \
    X(void, PixelStorei, (GLenum p, GLint v), (p, v))                                                            \
    X(void, PolygonOffset, (GLfloat f, GLfloat u), (f, u))                                                       \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* d),                   \
      (x, y, w, h, f, t, d))                                                                                     \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                     \
    X(void, StencilFunc, (GLenum f, GLint r, GLuint m), (f, r, m))                                               \
    X(void, StencilMask, (GLuint m), (m))                                                                        \
    X(void, StencilOp, (GLenum f, GLenum z, GLenum p), (f, z, p))                                                \
    X(void, TexImage2D,                                                                                          \
      (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* d),           \
      (t, l, i, w, h, b, f, ty, d))                                                                              \
    X(void, TexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))                                             \
    X(void, TexSubImage2D,                                                                                       \
      (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* d),           \
      (t, l, x, y, w, h, f, ty, d))                                                                              \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

// S is the suffix of the names: OES for the 1.1 extension, empty for 2.0.
#define CORVANE_GL_FRAMEBUFFER_FUNCTIONS(X, S)                                                                   \
    X(void, BindFramebuffer##S, (GLenum t, GLuint f), (t, f))                                                    \
    X(void, BindRenderbuffer##S, (GLenum t, GLuint r), (t, r))                                                   \
    X(GLenum, CheckFramebufferStatus##S, (GLenum t), (t))                                                        \
    X(void, DeleteFramebuffers##S, (GLsizei n, const GLuint* f), (n, f))                                         \
    X(void, DeleteRenderbuffers##S, (GLsizei n, const GLuint* r), (n, r))                                        \
    X(void, FramebufferRenderbuffer##S, (GLenum t, GLenum a, GLenum rt, GLuint r), (t, a, rt, r))                \
    X(void, FramebufferTexture2D##S, (GLenum t, GLenum a, GLenum tt, GLuint tex, GLint l), (t, a, tt, tex, l))   \
    X(void, GenFramebuffers##S, (GLsizei n, GLuint* f), (n, f))                                                  \
    X(void, GenRenderbuffers##S, (GLsizei n, GLuint* r), (n, r))                                                 \
    X(void, RenderbufferStorage##S, (GLenum t, GLenum f, GLsizei w, GLsizei h), (t, f, w, h))

// One slot of a table: a function pointer, null until bound.
#define CORVANE_GL_TABLE_MEMBER(result, name, parameters, arguments) result(GL_APIENTRY* name) parameters = nullptr;

// The table of type Table the back end calls: null until one is installed. Chosen once when a
// window's context is made; a test may install its own (a recording one).
template <typename Table>
class GLInstalledTable {
public:
    // The acquire load pairs with the release store in Install: a thread that sees the new pointer
    // also sees the slots written before it was installed. The result may be null and must be
    // tested. Two calls can return different tables when an Install falls between them, so code
    // that needs one table for a whole sequence should keep the pointer it got.
    static const Table* Current() { return current.load(std::memory_order_acquire); }
    // Stores the pointer only: nothing is copied or owned, so the table must outlive its use, as
    // the static one from GLLibrary::BindOnce does. Fill the table before installing it, because
    // the release store publishes only earlier writes. Null takes the table away again. The call
    // does not wait for threads that still hold the previous pointer, so that table has to stay
    // alive too.
    static void Install(const Table* table) { current.store(table, std::memory_order_release); }

private:
    // Each Table type gets its own pointer, so installing a 2.0 table leaves the 1.1 one as it
    // was. Being inline, it is one object across the source files that include this header. It is
    // set to null at compile time, so Current gives null rather than garbage even when called
    // while other statics are still being constructed.
    static inline std::atomic<const Table*> current{nullptr};
};

} // namespace Corvane::EngineCore
