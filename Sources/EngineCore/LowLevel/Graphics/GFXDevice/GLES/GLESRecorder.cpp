/*
 * Replaces the installed GL table with functions that draw nothing: each formats its arguments as
 * text and passes a line such as glBindTexture(GL_TEXTURE_2D, 3) to the active recorder. Functions
 * that must return something get it from the recorder too: new object names, strings, limits and
 * the framebuffer status. Constructing a recorder installs its table, and destroying it puts the
 * earlier one back, so calls made through GLESFunctions::Current() between the two are logged.
 * TakeCalls and CallsStartingWith then read the log.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESConstants.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// GL functions have no parameter that could carry the recorder, so the ones below find it here. It
// is null outside a recorder's life, and none of them may be called then.
GLESRecorder* activeRecorder = nullptr;

// Makes value and text from one macro name, so they cannot disagree. #name takes the argument
// unexpanded and gives "GL_FOG", not its number. The trailing comma is why the list below has
// none.
#define CORVANE_GL_NAME(name) {name, #name},
struct EnumName {
    GLenum value;
    const char* name;
};
// Enum searches this in order, so of two names with one value the earlier is logged. A name left
// out still works, but shows as hexadecimal.
const EnumName kEnumNames[] = {
    CORVANE_GL_NAME(GL_ALPHA_TEST) CORVANE_GL_NAME(GL_BLEND) CORVANE_GL_NAME(GL_COLOR_MATERIAL)
    CORVANE_GL_NAME(GL_CULL_FACE) CORVANE_GL_NAME(GL_DEPTH_TEST) CORVANE_GL_NAME(GL_FOG)
    CORVANE_GL_NAME(GL_LIGHTING) CORVANE_GL_NAME(GL_NORMALIZE) CORVANE_GL_NAME(GL_STENCIL_TEST)
    CORVANE_GL_NAME(GL_POLYGON_OFFSET_FILL) CORVANE_GL_NAME(GL_LINE_SMOOTH) CORVANE_GL_NAME(GL_SCISSOR_TEST)
    CORVANE_GL_NAME(GL_TEXTURE_2D) CORVANE_GL_NAME(GL_PROJECTION) CORVANE_GL_NAME(GL_MODELVIEW)
    CORVANE_GL_NAME(GL_TEXTURE) CORVANE_GL_NAME(GL_SRC_COLOR) CORVANE_GL_NAME(GL_ONE_MINUS_SRC_COLOR)
    CORVANE_GL_NAME(GL_SRC_ALPHA) CORVANE_GL_NAME(GL_ONE_MINUS_SRC_ALPHA) CORVANE_GL_NAME(GL_DST_COLOR)
    CORVANE_GL_NAME(GL_NEVER) CORVANE_GL_NAME(GL_LESS) CORVANE_GL_NAME(GL_EQUAL) CORVANE_GL_NAME(GL_LEQUAL)
    CORVANE_GL_NAME(GL_GREATER) CORVANE_GL_NAME(GL_NOTEQUAL) CORVANE_GL_NAME(GL_GEQUAL)
    CORVANE_GL_NAME(GL_ALWAYS) CORVANE_GL_NAME(GL_KEEP) CORVANE_GL_NAME(GL_REPLACE) CORVANE_GL_NAME(GL_INCR)
    CORVANE_GL_NAME(GL_DECR) CORVANE_GL_NAME(GL_INVERT) CORVANE_GL_NAME(GL_FRONT) CORVANE_GL_NAME(GL_BACK)
    CORVANE_GL_NAME(GL_FRONT_AND_BACK) CORVANE_GL_NAME(GL_FLAT) CORVANE_GL_NAME(GL_SMOOTH)
    CORVANE_GL_NAME(GL_FOG_DENSITY) CORVANE_GL_NAME(GL_FOG_COLOR) CORVANE_GL_NAME(GL_EMISSION)
    CORVANE_GL_NAME(GL_AMBIENT) CORVANE_GL_NAME(GL_DIFFUSE) CORVANE_GL_NAME(GL_SPECULAR)
    CORVANE_GL_NAME(GL_SHININESS) CORVANE_GL_NAME(GL_POSITION) CORVANE_GL_NAME(GL_CONSTANT_ATTENUATION)
    CORVANE_GL_NAME(GL_LINEAR_ATTENUATION) CORVANE_GL_NAME(GL_QUADRATIC_ATTENUATION)
    CORVANE_GL_NAME(GL_LIGHT_MODEL_AMBIENT) CORVANE_GL_NAME(GL_LIGHT0) CORVANE_GL_NAME(GL_LIGHT1)
    CORVANE_GL_NAME(GL_LIGHT2) CORVANE_GL_NAME(GL_LIGHT3) CORVANE_GL_NAME(GL_LIGHT4) CORVANE_GL_NAME(GL_LIGHT5)
    CORVANE_GL_NAME(GL_LIGHT6) CORVANE_GL_NAME(GL_LIGHT7) CORVANE_GL_NAME(GL_TEXTURE0)
    CORVANE_GL_NAME(GL_TEXTURE1) CORVANE_GL_NAME(GL_TEXTURE2) CORVANE_GL_NAME(GL_TEXTURE3) CORVANE_GL_NAME(GL_TEXTURE4)
    CORVANE_GL_NAME(GL_TEXTURE5) CORVANE_GL_NAME(GL_TEXTURE6) CORVANE_GL_NAME(GL_TEXTURE7)
    CORVANE_GL_NAME(GL_TEXTURE_ENV) CORVANE_GL_NAME(GL_TEXTURE_ENV_MODE) CORVANE_GL_NAME(GL_TEXTURE_ENV_COLOR)
    CORVANE_GL_NAME(GL_COMBINE) CORVANE_GL_NAME(GL_COMBINE_RGB) CORVANE_GL_NAME(GL_COMBINE_ALPHA)
    CORVANE_GL_NAME(GL_RGB_SCALE) CORVANE_GL_NAME(GL_SRC0_RGB) CORVANE_GL_NAME(GL_SRC1_RGB)
    CORVANE_GL_NAME(GL_SRC2_RGB) CORVANE_GL_NAME(GL_SRC0_ALPHA) CORVANE_GL_NAME(GL_SRC1_ALPHA)
    CORVANE_GL_NAME(GL_SRC2_ALPHA) CORVANE_GL_NAME(GL_MODULATE) CORVANE_GL_NAME(GL_ADD)
    CORVANE_GL_NAME(GL_INTERPOLATE) CORVANE_GL_NAME(GL_PRIMARY_COLOR) CORVANE_GL_NAME(GL_PREVIOUS)
    CORVANE_GL_NAME(GL_CONSTANT) CORVANE_GL_NAME(GL_TEXTURE_WRAP_S) CORVANE_GL_NAME(GL_TEXTURE_WRAP_T)
    CORVANE_GL_NAME(GL_TEXTURE_MIN_FILTER) CORVANE_GL_NAME(GL_TEXTURE_MAG_FILTER) CORVANE_GL_NAME(GL_REPEAT)
    CORVANE_GL_NAME(GL_CLAMP_TO_EDGE) CORVANE_GL_NAME(GL_MIRRORED_REPEAT_OES) CORVANE_GL_NAME(GL_NEAREST)
    CORVANE_GL_NAME(GL_LINEAR) CORVANE_GL_NAME(GL_NEAREST_MIPMAP_NEAREST) CORVANE_GL_NAME(GL_LINEAR_MIPMAP_NEAREST)
    CORVANE_GL_NAME(GL_NEAREST_MIPMAP_LINEAR) CORVANE_GL_NAME(GL_LINEAR_MIPMAP_LINEAR)
    CORVANE_GL_NAME(GL_TEXTURE_MAX_ANISOTROPY_EXT) CORVANE_GL_NAME(GL_TEXTURE_FILTER_CONTROL_EXT)
    CORVANE_GL_NAME(GL_TEXTURE_LOD_BIAS_EXT) CORVANE_GL_NAME(GL_ARRAY_BUFFER)
    CORVANE_GL_NAME(GL_ELEMENT_ARRAY_BUFFER) CORVANE_GL_NAME(GL_STATIC_DRAW) CORVANE_GL_NAME(GL_DYNAMIC_DRAW)
    CORVANE_GL_NAME(GL_VERTEX_ARRAY) CORVANE_GL_NAME(GL_NORMAL_ARRAY) CORVANE_GL_NAME(GL_COLOR_ARRAY)
    CORVANE_GL_NAME(GL_TEXTURE_COORD_ARRAY) CORVANE_GL_NAME(GL_FLOAT) CORVANE_GL_NAME(GL_UNSIGNED_BYTE)
    CORVANE_GL_NAME(GL_UNSIGNED_SHORT) CORVANE_GL_NAME(GL_UNSIGNED_SHORT_5_6_5)
    CORVANE_GL_NAME(GL_UNSIGNED_SHORT_4_4_4_4) CORVANE_GL_NAME(GL_UNSIGNED_INT_24_8_OES) CORVANE_GL_NAME(GL_RGB)
    CORVANE_GL_NAME(GL_RGBA) CORVANE_GL_NAME(GL_BGRA_EXT) CORVANE_GL_NAME(GL_LUMINANCE)
    CORVANE_GL_NAME(GL_LUMINANCE_ALPHA) CORVANE_GL_NAME(GL_ALPHA) CORVANE_GL_NAME(GL_DEPTH_COMPONENT)
    CORVANE_GL_NAME(GL_DEPTH_STENCIL_OES) CORVANE_GL_NAME(GL_COMPRESSED_RGB_S3TC_DXT1_EXT)
    CORVANE_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) CORVANE_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
    CORVANE_GL_NAME(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG) CORVANE_GL_NAME(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG)
    CORVANE_GL_NAME(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG) CORVANE_GL_NAME(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG)
    CORVANE_GL_NAME(GL_ETC1_RGB8_OES) CORVANE_GL_NAME(GL_ATC_RGB_AMD) CORVANE_GL_NAME(GL_ATC_RGBA_EXPLICIT_ALPHA_AMD)
    CORVANE_GL_NAME(GL_FRAMEBUFFER_OES) CORVANE_GL_NAME(GL_RENDERBUFFER_OES) CORVANE_GL_NAME(GL_COLOR_ATTACHMENT0_OES)
    CORVANE_GL_NAME(GL_DEPTH_ATTACHMENT_OES) CORVANE_GL_NAME(GL_DEPTH_COMPONENT16_OES)
    CORVANE_GL_NAME(GL_DEPTH_COMPONENT24_OES) CORVANE_GL_NAME(GL_PERSPECTIVE_CORRECTION_HINT)
    CORVANE_GL_NAME(GL_LINE_SMOOTH_HINT) CORVANE_GL_NAME(GL_POINT_SMOOTH_HINT) CORVANE_GL_NAME(GL_FOG_HINT)
    CORVANE_GL_NAME(GL_NICEST) CORVANE_GL_NAME(GL_PACK_ALIGNMENT) CORVANE_GL_NAME(GL_TRIANGLES)
    CORVANE_GL_NAME(GL_FRAMEBUFFER_BINDING_OES)
    CORVANE_GL_NAME(GL_UNSIGNED_INT)
};
#undef CORVANE_GL_NAME

// Text for a GL constant. Values below 0x100 stay decimal because GL reuses them: 1 is GL_ONE,
// GL_LINES and GL_TRUE. So 0x0DE1 gives "GL_TEXTURE_2D", 1 gives "1", and 0x4100, which is not in
// the table, gives "0x4100".
std::string Enum(GLenum value)
{
    for (const EnumName& entry : kEnumNames)
        if (entry.value == value && value >= 0x100)
            return entry.name;
    if (value < 0x100)
        return std::to_string(value);
    // A 32-bit value needs at most ten characters, "0xffffffff", and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%#x", value);
    return text;
}

// long long holds signed and unsigned GL integers alike, so a stencil mask of 0xFFFFFFFF logs as
// 4294967295 and not as -1. A GLboolean logs as a number, not as a character.
std::string Int(long long value) { return std::to_string(value); }

std::string Float(double value)
{
    // %g keeps six significant digits and drops trailing zeros: 1.0f gives "1" and a third gives
    // "0.333333". Values that differ only beyond the sixth digit log the same.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Reads four values whatever the parameter name is, so the caller's array must hold four. They are
// logged as raw 16.16 fixed point: 1.0 appears as 65536.
std::string Fixed4(const GLfixed* v)
{
    return v == nullptr ? "null" : "{" + Int(v[0]) + ", " + Int(v[1]) + ", " + Int(v[2]) + ", " + Int(v[3]) + "}";
}

// Logs the sixteen values in memory order. GL reads them column by column, so a translation shows
// up as the 13th to 15th numbers.
std::string Matrix(const GLfloat* m)
{
    if (m == nullptr)
        return "null";
    std::string text = "{";
    for (int i = 0; i < 16; ++i)
        text += (i ? ", " : "") + Float(m[i]);
    return text + "}";
}

std::string Pointer(const void* p) { return activeRecorder->FormatPointer(p); }

// "glName(a, b, ...)" from already formatted arguments.
void Call(const char* name, std::initializer_list<std::string> arguments = {})
{
    std::string text = name;
    text += "(";
    bool first = true;
    for (const std::string& argument : arguments) {
        text += first ? "" : ", ";
        text += argument;
        first = false;
    }
    activeRecorder->Record(text + ")");
}

// Does the work of the glGen functions: takes n names from the recorder, writes them to out and
// logs them after an arrow. If NextName gives 5 and then 6, the line is glGenTextures(2, -> 5,6).
// Buffers, textures, framebuffers and renderbuffers all draw on the same NextName. With n of 0
// nothing is written.
void Generate(const char* name, GLsizei n, GLuint* out)
{
    std::string names;
    for (GLsizei i = 0; i < n; ++i) {
        out[i] = activeRecorder->NextName();
        names += (i ? "," : "") + Int(out[i]);
    }
    Call(name, {Int(n), "-> " + names});
}

// Only logs the names, as in glDeleteTextures(2, 5,6); it does not check that they were ever
// generated. The array in must hold n names.
void Delete(const char* name, GLsizei n, const GLuint* in)
{
    std::string names;
    for (GLsizei i = 0; i < n; ++i)
        names += (i ? "," : "") + Int(in[i]);
    Call(name, {Int(n), names});
}

// From here on come the functions the table points to. Their names must equal the table's members,
// since the constructor pairs them by name, and GL_APIENTRY and the parameter types must match the
// pointers they are stored in.
void GL_APIENTRY ActiveTexture(GLenum t) { Call("glActiveTexture", {Enum(t)}); }
void GL_APIENTRY AlphaFuncx(GLenum f, GLfixed r) { Call("glAlphaFuncx", {Enum(f), Int(r)}); }
void GL_APIENTRY BindBuffer(GLenum t, GLuint b) { Call("glBindBuffer", {Enum(t), Int(b)}); }
void GL_APIENTRY BindTexture(GLenum t, GLuint n) { Call("glBindTexture", {Enum(t), Int(n)}); }
void GL_APIENTRY BlendFunc(GLenum s, GLenum d) { Call("glBlendFunc", {Enum(s), Enum(d)}); }
// The data is neither read nor copied; the log shows only where it came from, in FormatPointer's
// form.
void GL_APIENTRY BufferData(GLenum t, GLsizeiptr s, const void* d, GLenum u)
{
    Call("glBufferData", {Enum(t), Int(s), Pointer(d), Enum(u)});
}
void GL_APIENTRY BufferSubData(GLenum t, GLintptr o, GLsizeiptr s, const void* d)
{
    Call("glBufferSubData", {Enum(t), Int(o), Int(s), Pointer(d)});
}
// The argument is a bit mask, not a constant, so it falls through to hexadecimal: colour with
// depth, 0x4000 | 0x100, logs as glClear(0x4100).
void GL_APIENTRY Clear(GLbitfield m) { Call("glClear", {Enum(m)}); }
void GL_APIENTRY ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    Call("glClearColor", {Float(r), Float(g), Float(b), Float(a)});
}
void GL_APIENTRY ClearDepthf(GLfloat d) { Call("glClearDepthf", {Float(d)}); }
void GL_APIENTRY ClearStencil(GLint s) { Call("glClearStencil", {Int(s)}); }
void GL_APIENTRY ClientActiveTexture(GLenum t) { Call("glClientActiveTexture", {Enum(t)}); }
void GL_APIENTRY Color4x(GLfixed r, GLfixed g, GLfixed b, GLfixed a)
{
    Call("glColor4x", {Int(r), Int(g), Int(b), Int(a)});
}
void GL_APIENTRY ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    Call("glColorMask", {Int(r), Int(g), Int(b), Int(a)});
}
void GL_APIENTRY ColorPointer(GLint s, GLenum t, GLsizei st, const void* p)
{
    Call("glColorPointer", {Int(s), Enum(t), Int(st), Pointer(p)});
}
void GL_APIENTRY CompressedTexImage2D(GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b, GLsizei s,
                                      const void* d)
{
    Call("glCompressedTexImage2D", {Enum(t), Int(l), Enum(f), Int(w), Int(h), Int(b), Int(s), Pointer(d)});
}
void GL_APIENTRY CopyTexImage2D(GLenum t, GLint l, GLenum f, GLint x, GLint y, GLsizei w, GLsizei h, GLint b)
{
    Call("glCopyTexImage2D", {Enum(t), Int(l), Enum(f), Int(x), Int(y), Int(w), Int(h), Int(b)});
}
void GL_APIENTRY CopyTexSubImage2D(GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h)
{
    Call("glCopyTexSubImage2D", {Enum(t), Int(l), Int(xo), Int(yo), Int(x), Int(y), Int(w), Int(h)});
}
void GL_APIENTRY CullFace(GLenum m) { Call("glCullFace", {Enum(m)}); }
void GL_APIENTRY DeleteBuffers(GLsizei n, const GLuint* b) { Delete("glDeleteBuffers", n, b); }
void GL_APIENTRY DeleteTextures(GLsizei n, const GLuint* t) { Delete("glDeleteTextures", n, t); }
void GL_APIENTRY DepthFunc(GLenum f) { Call("glDepthFunc", {Enum(f)}); }
void GL_APIENTRY DepthMask(GLboolean f) { Call("glDepthMask", {Int(f)}); }
void GL_APIENTRY Disable(GLenum c) { Call("glDisable", {Enum(c)}); }
void GL_APIENTRY DisableClientState(GLenum a) { Call("glDisableClientState", {Enum(a)}); }
// Primitive modes are all below 0x100 and are logged as numbers: twelve GL_TRIANGLES read
// glDrawArrays(4, 0, 36).
void GL_APIENTRY DrawArrays(GLenum m, GLint f, GLsizei c) { Call("glDrawArrays", {Int(m), Int(f), Int(c)}); }
void GL_APIENTRY DrawElements(GLenum m, GLsizei c, GLenum t, const void* i)
{
    Call("glDrawElements", {Int(m), Int(c), Enum(t), Pointer(i)});
}
void GL_APIENTRY Enable(GLenum c) { Call("glEnable", {Enum(c)}); }
void GL_APIENTRY EnableClientState(GLenum a) { Call("glEnableClientState", {Enum(a)}); }
void GL_APIENTRY Finish() { Call("glFinish"); }
void GL_APIENTRY Flush() { Call("glFlush"); }
void GL_APIENTRY Fogx(GLenum p, GLfixed v) { Call("glFogx", {Enum(p), Int(v)}); }
void GL_APIENTRY Fogxv(GLenum p, const GLfixed* v) { Call("glFogxv", {Enum(p), Fixed4(v)}); }
void GL_APIENTRY GenBuffers(GLsizei n, GLuint* b) { Generate("glGenBuffers", n, b); }
void GL_APIENTRY GenTextures(GLsizei n, GLuint* t) { Generate("glGenTextures", n, t); }
// Logs the question, then answers it from the recorder's floats map. For a name that is not in the
// map v keeps its old content, so callers that may ask for one should set it beforehand.
void GL_APIENTRY GetFloatv(GLenum p, GLfloat* v)
{
    Call("glGetFloatv", {Enum(p)});
    activeRecorder->AnswerFloats(p, v);
}
void GL_APIENTRY GetIntegerv(GLenum p, GLint* v)
{
    Call("glGetIntegerv", {Enum(p)});
    activeRecorder->AnswerIntegers(p, v);
}
const GLubyte* GL_APIENTRY GetString(GLenum n)
{
    Call("glGetString", {Enum(n)});
    return activeRecorder->AnswerString(n);
}
void GL_APIENTRY Hint(GLenum t, GLenum m) { Call("glHint", {Enum(t), Enum(m)}); }
void GL_APIENTRY LightModelxv(GLenum p, const GLfixed* v) { Call("glLightModelxv", {Enum(p), Fixed4(v)}); }
void GL_APIENTRY Lightx(GLenum l, GLenum p, GLfixed v) { Call("glLightx", {Enum(l), Enum(p), Int(v)}); }
void GL_APIENTRY Lightxv(GLenum l, GLenum p, const GLfixed* v) { Call("glLightxv", {Enum(l), Enum(p), Fixed4(v)}); }
void GL_APIENTRY LineWidthx(GLfixed w) { Call("glLineWidthx", {Int(w)}); }
void GL_APIENTRY LoadIdentity() { Call("glLoadIdentity"); }
void GL_APIENTRY LoadMatrixf(const GLfloat* m) { Call("glLoadMatrixf", {Matrix(m)}); }
void GL_APIENTRY Materialx(GLenum f, GLenum p, GLfixed v) { Call("glMaterialx", {Enum(f), Enum(p), Int(v)}); }
void GL_APIENTRY Materialxv(GLenum f, GLenum p, const GLfixed* v)
{
    Call("glMaterialxv", {Enum(f), Enum(p), Fixed4(v)});
}
void GL_APIENTRY MatrixMode(GLenum m) { Call("glMatrixMode", {Enum(m)}); }
void GL_APIENTRY MultMatrixf(const GLfloat* m) { Call("glMultMatrixf", {Matrix(m)}); }
void GL_APIENTRY NormalPointer(GLenum t, GLsizei s, const void* p)
{
    Call("glNormalPointer", {Enum(t), Int(s), Pointer(p)});
}
void GL_APIENTRY PixelStorei(GLenum p, GLint v) { Call("glPixelStorei", {Enum(p), Int(v)}); }
void GL_APIENTRY PolygonOffset(GLfloat f, GLfloat u) { Call("glPolygonOffset", {Float(f), Float(u)}); }
// Writes no pixels: the buffer at d keeps what it held before the call.
void GL_APIENTRY ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* d)
{
    Call("glReadPixels", {Int(x), Int(y), Int(w), Int(h), Enum(f), Enum(t), Pointer(d)});
}
void GL_APIENTRY Scissor(GLint x, GLint y, GLsizei w, GLsizei h) { Call("glScissor", {Int(x), Int(y), Int(w), Int(h)}); }
void GL_APIENTRY ShadeModel(GLenum m) { Call("glShadeModel", {Enum(m)}); }
void GL_APIENTRY StencilFunc(GLenum f, GLint r, GLuint m) { Call("glStencilFunc", {Enum(f), Int(r), Int(m)}); }
void GL_APIENTRY StencilMask(GLuint m) { Call("glStencilMask", {Int(m)}); }
void GL_APIENTRY StencilOp(GLenum f, GLenum z, GLenum p) { Call("glStencilOp", {Enum(f), Enum(z), Enum(p)}); }
void GL_APIENTRY TexCoordPointer(GLint s, GLenum t, GLsizei st, const void* p)
{
    Call("glTexCoordPointer", {Int(s), Enum(t), Int(st), Pointer(p)});
}
// The value is logged as a number even where GL expects a constant: a bias of -0.5 shows as -0.5,
// but GL_MODULATE sent this way shows as 8448.
void GL_APIENTRY TexEnvf(GLenum t, GLenum p, GLfloat v) { Call("glTexEnvf", {Enum(t), Enum(p), Float(v)}); }
void GL_APIENTRY TexEnvi(GLenum t, GLenum p, GLint v)
{
    // Scales are small numbers; every other value this back end sends is a GL name.
    Call("glTexEnvi", {Enum(t), Enum(p), p == GL_RGB_SCALE ? Int(v) : Enum(static_cast<GLenum>(v))});
}
void GL_APIENTRY TexEnvxv(GLenum t, GLenum p, const GLfixed* v) { Call("glTexEnvxv", {Enum(t), Enum(p), Fixed4(v)}); }
void GL_APIENTRY TexImage2D(GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty,
                            const void* d)
{
    // The internal format arrives as a signed integer although it is a GL constant; the cast lets
    // Enum find its name.
    Call("glTexImage2D", {Enum(t), Int(l), Enum(static_cast<GLenum>(i)), Int(w), Int(h), Int(b), Enum(f), Enum(ty),
                          Pointer(d)});
}
void GL_APIENTRY TexParameteri(GLenum t, GLenum p, GLint v)
{
    // Filters and wrap modes arrive as GLint and are turned back into names, so 0x2901 logs as
    // GL_REPEAT. Anisotropy is a plain amount and stays a number.
    Call("glTexParameteri",
         {Enum(t), Enum(p), p == GL_TEXTURE_MAX_ANISOTROPY_EXT ? Int(v) : Enum(static_cast<GLenum>(v))});
}
void GL_APIENTRY TexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty,
                               const void* d)
{
    Call("glTexSubImage2D", {Enum(t), Int(l), Int(x), Int(y), Int(w), Int(h), Enum(f), Enum(ty), Pointer(d)});
}
void GL_APIENTRY VertexPointer(GLint s, GLenum t, GLsizei st, const void* p)
{
    Call("glVertexPointer", {Int(s), Enum(t), Int(st), Pointer(p)});
}
void GL_APIENTRY Viewport(GLint x, GLint y, GLsizei w, GLsizei h) { Call("glViewport", {Int(x), Int(y), Int(w), Int(h)}); }

void GL_APIENTRY BindFramebufferOES(GLenum t, GLuint f) { Call("glBindFramebufferOES", {Enum(t), Int(f)}); }
void GL_APIENTRY BindRenderbufferOES(GLenum t, GLuint r) { Call("glBindRenderbufferOES", {Enum(t), Int(r)}); }
// Returns the status stored in the recorder without looking at the attachments; it starts as
// GL_FRAMEBUFFER_COMPLETE_OES.
GLenum GL_APIENTRY CheckFramebufferStatusOES(GLenum t)
{
    Call("glCheckFramebufferStatusOES", {Enum(t)});
    return activeRecorder->GetFramebufferStatus();
}
void GL_APIENTRY DeleteFramebuffersOES(GLsizei n, const GLuint* f) { Delete("glDeleteFramebuffersOES", n, f); }
void GL_APIENTRY DeleteRenderbuffersOES(GLsizei n, const GLuint* r) { Delete("glDeleteRenderbuffersOES", n, r); }
void GL_APIENTRY FramebufferRenderbufferOES(GLenum t, GLenum a, GLenum rt, GLuint r)
{
    Call("glFramebufferRenderbufferOES", {Enum(t), Enum(a), Enum(rt), Int(r)});
}
void GL_APIENTRY FramebufferTexture2DOES(GLenum t, GLenum a, GLenum tt, GLuint tex, GLint l)
{
    Call("glFramebufferTexture2DOES", {Enum(t), Enum(a), Enum(tt), Int(tex), Int(l)});
}
void GL_APIENTRY GenFramebuffersOES(GLsizei n, GLuint* f) { Generate("glGenFramebuffersOES", n, f); }
void GL_APIENTRY GenRenderbuffersOES(GLsizei n, GLuint* r) { Generate("glGenRenderbuffersOES", n, r); }
void GL_APIENTRY RenderbufferStorageOES(GLenum t, GLenum f, GLsizei w, GLsizei h)
{
    Call("glRenderbufferStorageOES", {Enum(t), Enum(f), Int(w), Int(h)});
}

} // namespace

// Fills the table and the default answers first and installs the table last, because from then on
// other code can reach it through GLESFunctions::Current().
GLESRecorder::GLESRecorder() : framebufferStatus(GL_FRAMEBUFFER_COMPLETE_OES)
{
// Here name stands both for the table's member and for the function above that is stored in it.
#define CORVANE_GLES_RECORD(result, name, parameters, arguments) table.name = name;
    CORVANE_GLES_FUNCTIONS(CORVANE_GLES_RECORD)
    CORVANE_GLES_OES_FUNCTIONS(CORVANE_GLES_RECORD)
#undef CORVANE_GLES_RECORD
    // What Mesa's software OpenGL ES 1.1 driver reports.
    strings[GL_VENDOR] = "Mesa/X.org";
    strings[GL_RENDERER] = "llvmpipe (LLVM 15.0.6, 256 bits)";
    strings[GL_VERSION] = "OpenGL ES-CM 1.1 Mesa 22.3.6";
    // The extension list is one string separated by spaces, so each piece but the last must end in
    // a space; otherwise two names would run together.
    strings[GL_EXTENSIONS] = "GL_EXT_texture_format_BGRA8888 GL_OES_framebuffer_object GL_OES_packed_depth_stencil "
                             "GL_OES_texture_npot GL_OES_texture_mirrored_repeat GL_OES_texture_env_crossbar "
                             "GL_EXT_texture_lod_bias GL_EXT_texture_filter_anisotropic";
    // Each entry is the full list of values a query writes, so its length decides how much room
    // the caller needs: one GLint for these, two floats for the ranges further down.
    integers[GL_RED_BITS] = {8};
    integers[GL_GREEN_BITS] = {8};
    integers[GL_BLUE_BITS] = {8};
    integers[GL_ALPHA_BITS] = {8};
    // Depth and stencil agree with the 24 and 8 bits that GFXDeviceGLES_Window_EGL asks of its
    // pbuffer.
    integers[GL_DEPTH_BITS] = {24};
    integers[GL_STENCIL_BITS] = {8};
    integers[GL_MAX_LIGHTS] = {8};
    integers[GL_MAX_TEXTURE_UNITS] = {8};
    integers[GL_MAX_TEXTURE_SIZE] = {8192};
    integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = {16};
    floats[GL_MAX_TEXTURE_LOD_BIAS_EXT] = {14.0f};
    floats[GL_ALIASED_LINE_WIDTH_RANGE] = {1.0f, 255.0f};
    floats[GL_SMOOTH_LINE_WIDTH_RANGE] = {1.0f, 255.0f};
    floats[GL_ALIASED_POINT_SIZE_RANGE] = {1.0f, 255.0f};
    // Must be read before Install, or the recorder would save its own table as the one to restore.
    previous = GLESFunctions::Current();
    // Set ahead of Install, so that no call through the new table can find a null recorder.
    activeRecorder = this;
    GLESFunctions::Install(&table);
}

// The installed table is a member of this object, so a pointer taken from GLESFunctions::Current()
// during the recorder's life must not be used after it.
GLESRecorder::~GLESRecorder()
{
    // Undone in the reverse order of the constructor: the table goes first, so Current() no longer
    // leads to functions that need activeRecorder.
    GLESFunctions::Install(previous);
    activeRecorder = nullptr;
}

GLESRecorder* GLESRecorder::Active() { return activeRecorder; }

std::vector<std::string> GLESRecorder::TakeCalls()
{
    std::vector<std::string> taken;
    // The swap leaves the log empty, so the next TakeCalls returns only what was recorded in
    // between.
    taken.swap(calls);
    return taken;
}

// Copies the matching lines in call order and leaves the log as it is. "glTexEnv" matches
// glTexEnvf, glTexEnvi and glTexEnvxv; adding the bracket, "glTexEnvi(", picks out one function.
// An empty prefix matches every line.
std::vector<std::string> GLESRecorder::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    // rfind with position 0 can match only at the start of the line, so the rest is not searched.
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

// Sets what glGetString answers for name. Pointers that AnswerString returned earlier for this
// name must not be used afterwards, since the stored text changes.
void GLESRecorder::SetString(GLenum name, const char* value)
{
    // std::string cannot hold null, so a null answer is kept as a flag of its own. A later call
    // with real text clears it.
    nullStrings[name] = value == nullptr;
    strings[name] = value != nullptr ? value : "";
}

// Turns a pointer into text that does not depend on where memory was allocated. With dataBase set,
// dataBase + 256 gives "data+256"; a buffer offset of 36 gives "36"; other addresses give "ptr".
// Offset 0 is a null pointer and therefore reads "null".
std::string GLESRecorder::FormatPointer(const void* pointer) const
{
    if (pointer == nullptr)
        return "null";
    const auto* bytes = static_cast<const unsigned char*>(pointer);
    // The window is the 16 MB that start at dataBase, end excluded. It is tested before the small
    // numbers, so an address inside it is always shown relative to dataBase.
    if (dataBase != nullptr && bytes >= dataBase && bytes < dataBase + (16u << 20))
        return "data+" + std::to_string(bytes - dataBase);
    // Offsets into a bound buffer are small numbers.
    const auto value = reinterpret_cast<std::uintptr_t>(pointer);
    if (value < 0x10000)
        return std::to_string(value);
    // Real addresses change from run to run; a fixed word keeps logs comparable.
    return "ptr";
}

// Null for a name that was never set and for one that SetString set to null. Otherwise the result
// points into the recorder's own string, so it lasts no longer than the recorder.
const GLubyte* GLESRecorder::AnswerString(GLenum name) const
{
    auto found = strings.find(name);
    auto null = nullStrings.find(name);
    if (found == strings.end() || (null != nullStrings.end() && null->second))
        return nullptr;
    return reinterpret_cast<const GLubyte*>(found->second.c_str());
}

// Copies the whole stored list, so values needs room for all of it. An unknown name writes nothing
// and raises no error.
void GLESRecorder::AnswerIntegers(GLenum name, GLint* values) const
{
    auto found = integers.find(name);
    if (found != integers.end())
        std::memcpy(values, found->second.data(), found->second.size() * sizeof(GLint));
}

// Looks only in floats. GL itself converts between number types, but here glGetFloatv finds
// nothing for a limit that is stored in integers alone, such as GL_MAX_LIGHTS by default.
void GLESRecorder::AnswerFloats(GLenum name, GLfloat* values) const
{
    auto found = floats.find(name);
    if (found != floats.end())
        std::memcpy(values, found->second.data(), found->second.size() * sizeof(GLfloat));
}

} // namespace Corvane::EngineCore
