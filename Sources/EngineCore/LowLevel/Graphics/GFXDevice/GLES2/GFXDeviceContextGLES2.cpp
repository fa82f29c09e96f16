// The OpenGL ES 2.0 steps of GFXDeviceContext: clear, the changed render state, the program and
// its textures, the vertex attributes at their fixed locations, the transform and material
// uniforms, and the draws.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLStateCodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

using Context = GFXDeviceContext;
using namespace GLStateCodes;

// Used in Apply_GLES2 only when the device reports bAnisotropy, because GL rejects this parameter
// with an invalid-enum error on drivers without the extension.
constexpr GLenum kMaxAnisotropyParameter = 0x84FE;

// 0 leaves the depth function as it is.
GLenum DepthFunction(u32 code)
{
    // 0 can stand for "no change" because no GL comparison enum has that value; Apply_GLES2 tests
    // the result and skips glDepthFunc. A code without a case here therefore keeps the comparison
    // GL already has.
    switch (code) {
    case Context::kCompareLessEqual: return GL_LEQUAL;
    case Context::kCompareGreater: return GL_GREATER;
    case Context::kCompareNever: return GL_NEVER;
    case Context::kCompareAlways: return GL_ALWAYS;
    default: return 0;
    }
}

GLenum Wrap(u32 code)
{
    // Both clamp codes end as clamp-to-edge, since ES 2.0 has no border colour to clamp to. An
    // unlisted code falls back to repeat, which is also the wrap mode of a new GL texture.
    switch (code) {
    case Context::kWrapMirroredRepeat: return GL_MIRRORED_REPEAT;
    case Context::kWrapClamp:
    case Context::kWrapClamp2: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// The fixed attribute of each stream, in the order the streams are visited: the weights come
// after the second coordinate set and take location 6 when both are present.
struct Attribute {
    // Index into the aStreams arrays and also the bit number tested in iStreamsShifted, so it has
    // to stay below 32.
    u32 stream;
    GLuint location;
    GLint size;
    GLenum type;
    GLboolean normalized;
};
// Bytes that are not normalised reach the shader as 0.0 to 255.0, while normalised ones are
// divided by 255, so a byte of 255 arrives as 1.0. The locations must agree with those the
// programs were linked with.
constexpr Attribute kAttributes[] = {
    {Context::kStreamNormal, 1, 3, GL_FLOAT, GL_FALSE},
    {Context::kStreamTangent, 3, 4, GL_FLOAT, GL_FALSE},
    {Context::kStreamLightMap, 4, 2, GL_FLOAT, GL_FALSE},
    {Context::kStreamTexCoord0, 5, 2, GL_FLOAT, GL_FALSE},
    {Context::kStreamTexCoord1, 6, 2, GL_FLOAT, GL_FALSE},
    {Context::kStreamSkin1, 7, 4, GL_UNSIGNED_BYTE, GL_FALSE},
    {Context::kStreamSkin0, 6, 4, GL_UNSIGNED_BYTE, GL_TRUE},
    {Context::kStreamColor, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE},
    {Context::kStreamPosition, 0, 3, GL_FLOAT, GL_FALSE},
};

// A normal stream whose record is all ones points its attribute at the offsets alone.
const void* const kOffsetsOnly = reinterpret_cast<const void*>(~uintptr_t(0));

// The vertex programs hold six lights; the vertex constants the draw uploads by slot id.
constexpr u32 kProgramLights = 6;
// Registers written with this slot id, or one of those below, are forwarded by
// UploadConstants_GLES2; it ignores vertex registers with any other slot.
constexpr u32 kModelMatrixSlot = 11;
constexpr u32 kHeightFogSlot = 36;
// Texture-generation rows written as registers (the ocean's projected coordinates).
constexpr u32 kFirstTexGenSlot = 12;
// The range is inclusive: 12 to 27 are sixteen slots, four stages of four rows.
constexpr u32 kLastTexGenSlot = 27;
// Slots 64 to 71 hold eight single vectors; the next id, 72, is handled apart as the start of an
// array.
constexpr u32 kFirstCustomSlot = 64;
constexpr u32 kLastCustomSlot = 71;
constexpr u32 kSkinMatricesSlot = 72;
// The fragment constant of the alpha-test parameters.
constexpr u32 kAlphaParamsSlot = 2;

// The slot of a vertex uniform in the location table, found once by name.
u32 VertexSlot(const char* name)
{
    // A linear search by exact name. A miss returns the slot count, one past the last valid index,
    // so users of the result must compare it with kVertexUniformSlots before they index a location
    // table.
    const char* const* names = GFXDevice::GetVertexUniformNames();
    for (u32 i = 0; i < GFXDevice::kVertexUniformSlots; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return GFXDevice::kVertexUniformSlots;
}

// Slot numbers of the uniforms that the context fills from its own state, looked up by name once.
// For the matrices only row 0 is searched: the upload code adds 1, 2 or 3 to it, so the rows of
// one matrix must be neighbours in the device's name table.
struct VertexSlots {
    u32 mvp = VertexSlot("uVPModelViewProjRow0");
    u32 modelViewIT = VertexSlot("uVPModelViewITRow0");
    u32 modelView = VertexSlot("uVPModelViewRow0");
    u32 modelViewRow2 = VertexSlot("uVPModelViewRow2");
    u32 emissive = VertexSlot("uVPEmissive");
    u32 specular = VertexSlot("uVPSpecular");
    u32 shininess = VertexSlot("uVPShininess");
    u32 texGen[4][4];
    u32 texMod[4][2];
    u32 lightDir[kProgramLights], lightHalf[kProgramLights], lightColor[kProgramLights], lightPos[kProgramLights];

    VertexSlots()
    {
        // The longest name built here, such as uVPTexGen3Row3, takes 14 characters and the
        // terminator, well within the 32 bytes.
        char name[32];
        for (u32 stage = 0; stage < 4; ++stage) {
            for (u32 row = 0; row < 4; ++row) {
                std::snprintf(name, sizeof name, "uVPTexGen%uRow%u", stage, row);
                texGen[stage][row] = VertexSlot(name);
            }
            // Two rows are enough, because UploadUniforms_GLES2 sends only the first two texture
            // coordinates of a texture matrix.
            for (u32 row = 0; row < 2; ++row) {
                std::snprintf(name, sizeof name, "uVPTexMod%uRow%u", stage, row);
                texMod[stage][row] = VertexSlot(name);
            }
        }
        for (u32 n = 0; n < kProgramLights; ++n) {
            std::snprintf(name, sizeof name, "uVPLight%uDir", n);
            lightDir[n] = VertexSlot(name);
            std::snprintf(name, sizeof name, "uVPLight%uHalf", n);
            lightHalf[n] = VertexSlot(name);
            std::snprintf(name, sizeof name, "uVPLight%uColor", n);
            lightColor[n] = VertexSlot(name);
            std::snprintf(name, sizeof name, "uVPLight%uPos", n);
            lightPos[n] = VertexSlot(name);
        }
    }
};

const VertexSlots& Slots()
{
    // A function-local static is built on the first call, so the many string comparisons are paid
    // for once and not on each draw.
    static const VertexSlots slots;
    return slots;
}

void Color(u32 packed, GLfloat* out)
{
    // Red sits in the highest byte and alpha in the lowest. For 0xFF800040 the shifts 24, 16, 8
    // and 0 give 255, 128, 0 and 64, so out becomes 1.0, 0.502, 0.0 and 0.251.
    for (u32 i = 0; i < 4; ++i)
        out[i] = static_cast<GLfloat>((packed >> (24 - 8 * i)) & 0xFF) / 255.0f;
}

void Column(const Matrix44& m, u32 column, GLfloat* out)
{
    // Takes one element from each group of four: column 1 reads m[1], m[5], m[9] and m[13]. The
    // shaders call this vector a row and take its dot product with the position, giving one output
    // coordinate each.
    for (u32 row = 0; row < 4; ++row)
        out[row] = m.m[4 * row + column];
}

// Normalised, or zero when the vector has no length.
Vector3 Normalised(const Vector3& v)
{
    // The exact comparison with zero is enough to prevent a division by zero; the zero vector
    // returned instead keeps NaNs out of the light uniforms.
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

// A light's colour bytes times the diffuse colour's, on a 0..1 scale.
void LightColor(u32 light, u32 diffuse, f32 w, GLfloat* out)
{
    for (u32 i = 0; i < 3; ++i) {
        const u32 shift = 24 - 8 * i;
        // 65025 is 255 * 255, the largest product of two bytes. A light byte of 128 with a diffuse
        // byte of 255 gives 32640 / 65025, about 0.502. The alpha bytes of both colours are
        // ignored and the caller chooses w.
        out[i] = static_cast<GLfloat>(((light >> shift) & 0xFF) * ((diffuse >> shift) & 0xFF)) / 65025.0f;
    }
    out[3] = w;
}

// One bit per register, 32 to a word: register 37 is bit 5 of word 1.
bool IsDirty(const u32* bits, u32 index) { return (bits[index / 32] & (1u << (index % 32))) != 0; }

} // namespace

void GFXDeviceContext::Clear_GLES2(bool color, bool depth, bool stencil, u32 clearColor, bool red, bool green,
                                   bool blue, bool alpha)
{
    // Without a device or a loaded function table the clear does nothing and leaves the dirty
    // flags alone.
    const GLES2Functions* table = GLES2Functions::Current();
    if (pDevice == nullptr || table == nullptr)
        return;
    const GLES2Functions& gl = *table;
    GLbitfield bits = 0;
    if (color) {
        // glClear obeys the write masks, so the requested channels are set as the mask first. That
        // replaces the mask of the render state, hence the dirty flag below, which makes
        // Apply_GLES2 send the desired mask again.
        gl.ColorMask(red, green, blue, alpha);
        GLfloat c[4];
        Color(clearColor, c);
        gl.ClearColor(c[0], c[1], c[2], c[3]);
        iDirtyStates |= kDirtyColorWriteMask;
        // Red is bit 0, green bit 1, blue bit 2 and alpha bit 3, the order Apply_GLES2 decodes.
        // Red and alpha alone give 9.
        applied.iColorWriteMask = u32(red) | u32(green) << 1 | u32(blue) << 2 | u32(alpha) << 3;
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // With depth writes off, glClear would leave the depth buffer untouched. The dirty flag
        // lets the next Apply_GLES2 restore the desired setting.
        gl.DepthMask(GL_TRUE);
        gl.ClearDepthf(1.0f);
        iDirtyStates |= kDirtyDepthWriteEnabled;
        applied.bDepthWriteEnabled = 1;
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // A surface without stencil bits has no stencil to clear.
    if (stencil && pDevice->GetCapabilities().bStencilBuffer) {
        // The stencil write mask limits glClear too, so all bits are opened before clearing to 0.
        gl.StencilMask(0xFFFFFFFF);
        gl.ClearStencil(0);
        iDirtyStates |= kDirtyStencilWriteMask;
        applied.iStencilWriteMask = 0xFFFFFFFF;
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Both rectangles are sent right here from the desired state, so their pending flags can be
    // dropped.
    iDirtyStates2 &= ~(kDirtyViewport | kDirtyScissor);
    gl.Viewport(desired.iViewportX, desired.iViewportY, desired.iViewportWidth, desired.iViewportHeight);
    gl.Scissor(desired.iScissorX, desired.iScissorY, desired.iScissorWidth, desired.iScissorHeight);
    // The scissor rectangle bounds glClear, whereas the viewport does not. The clear therefore
    // touches only the desired scissor area, and the test stays on afterwards.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Clear(bits);
}

void GFXDeviceContext::Apply_GLES2()
{
    // Sends the pending render state first, then the program and its textures. The dirty words are
    // read into a and b and are not reset in this method.
    const GLES2Functions* table = GLES2Functions::Current();
    if (pDevice == nullptr || table == nullptr)
        return;
    const GLES2Functions& gl = *table;
    const State& s = desired;
    const u32 a = iDirtyStates;
    const u32 b = iDirtyStates2;
    if (b & kDirtyViewport)
        gl.Viewport(s.iViewportX, s.iViewportY, s.iViewportWidth, s.iViewportHeight);
    if (b & kDirtyScissor) {
        gl.Scissor(s.iScissorX, s.iScissorY, s.iScissorWidth, s.iScissorHeight);
        gl.Enable(GL_SCISSOR_TEST);
    }
    if (a & kDirtyBlendEnabled)
        EnableIf(gl, GL_BLEND, s.bBlendEnabled);
    // GL takes both factors in one call, so a change of either one resends the pair.
    if (a & (kDirtyBlendSrc | kDirtyBlendDst))
        gl.BlendFunc(BlendSource(s.iBlendSrc), BlendDestination(s.iBlendDst));
    if (a & kDirtyColorWriteMask)
        gl.ColorMask((s.iColorWriteMask & 1) != 0, (s.iColorWriteMask & 2) != 0, (s.iColorWriteMask & 4) != 0,
                     (s.iColorWriteMask & 8) != 0);
    if (a & kDirtyCullEnabled)
        EnableIf(gl, GL_CULL_FACE, s.bCullEnabled);
    // A cull code that is neither back nor front keeps the face GL already uses.
    if ((a & kDirtyCullFace) && (s.iCullFace == kCullBack || s.iCullFace == kCullFront))
        gl.CullFace(s.iCullFace == kCullBack ? GL_BACK : GL_FRONT);
    if (a & kDirtyDepthTestEnabled)
        EnableIf(gl, GL_DEPTH_TEST, s.bDepthTestEnabled);
    if (a & kDirtyDepthFunc)
        if (const GLenum function = DepthFunction(s.iDepthFunc))
            gl.DepthFunc(function);
    if (a & kDirtyDepthWriteEnabled)
        gl.DepthMask(s.bDepthWriteEnabled ? GL_TRUE : GL_FALSE);
    SendDepthBias(gl, s, a);
    if (pDevice->GetCapabilities().bStencilBuffer)
        SendStencil(gl, s, a);
    // The render state above does not depend on a program, but the texture loop needs the sampler
    // locations, so without a program the work ends here.
    if (iProgram == 0 || pProgramSamplers == nullptr)
        return;
    // iAppliedProgram remembers what GL has in use and avoids a redundant switch. The switch has
    // to precede the glUniform1i calls below, which write to the program in use.
    if (iAppliedProgram != iProgram) {
        gl.UseProgram(static_cast<GLuint>(iProgram));
        iAppliedProgram = iProgram;
    }
    const GFXDevice::Capabilities& caps = pDevice->GetCapabilities();
    const i32* samplers = static_cast<const i32*>(pProgramSamplers);
    // Limited by the driver's texture units as well as by kMaxStages; with 8 units and 4 stages,
    // for example, units 0 to 3 are visited.
    const u32 units = caps.iMaxTextureUnits < kMaxStages ? caps.iMaxTextureUnits : kMaxStages;
    for (u32 unit = 0; unit < units; ++unit) {
        const Stage& stage = aStages[unit];
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        // Bound even when the program has no sampler for the unit; a texture name of 0 thereby
        // removes whatever an earlier draw left there.
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(stage.iTexture));
        if (samplers[unit] < 0)
            continue;
        // A sampler uniform takes the plain unit number, such as 2, and not the enum GL_TEXTURE0 +
        // 2 that glActiveTexture wants.
        gl.Uniform1i(samplers[unit], static_cast<GLint>(unit));
        if (stage.iTexture == 0)
            continue;
        // In ES 2.0 wrap and filter settings belong to the texture object, not to the unit. They
        // are sent again for each stage, and a texture bound to two stages ends up with the
        // settings of the later one.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(stage.iWrapU)));
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(stage.iWrapV)));
        if (stage.iMagFilter == kMagLinear || stage.iMagFilter == kMagNearest) {
            const bool linear = stage.iMagFilter == kMagLinear;
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
            // The magnification filter also decides the filtering within a mip level; the
            // minification code only chooses how levels are used. Code 25 gives
            // GL_LINEAR_MIPMAP_LINEAR with linear magnification and GL_NEAREST_MIPMAP_LINEAR with
            // nearest; codes other than these four read the base level alone.
            GLenum min = linear ? GL_LINEAR : GL_NEAREST;
            const u32 code = stage.iMinFilter;
            if (code == 24 || code == 27)
                min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (code == 25 || code == 28)
                min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
        }
        // GL refuses a level below 1, the level without anisotropic filtering (a stage that
        // was never reset holds 0).
        if (caps.bAnisotropy)
            gl.TexParameterf(GL_TEXTURE_2D, kMaxAnisotropyParameter,
                             static_cast<GLfloat>(stage.iMaxAnisotropy > 1 ? stage.iMaxAnisotropy : 1));
    }
    // Leaves unit 0 active, so that a later bind does not land on the last unit of the loop.
    gl.ActiveTexture(GL_TEXTURE0);
}

void GFXDeviceContext::Finish_GLES2(bool wait)
{
    // Finish blocks until GL has completed the submitted work, while Flush only hands it over and
    // returns. Without a function table neither happens.
    if (const GLES2Functions* gl = GLES2Functions::Current())
        wait ? gl->Finish() : gl->Flush();
}

void GFXDeviceContext::BindAttributes_GLES2()
{
    // The table is used without a null test, so callers must have passed ReadyToDraw_GLES2 first.
    const GLES2Functions& gl = *GLES2Functions::Current();
    // Unknown until the first stream binds: a client stream then unbinds whatever was bound.
    GLuint bound = ~GLuint(0);
    for (const Attribute& attribute : kAttributes) {
        const u32 stream = attribute.stream;
        // The base vertex offset is always added to the position, and to another stream only if
        // its bit is set. With a stream offset of 12 and a base of 320, a shifted stream starts at
        // 332 and an unshifted one at 12.
        const bool relative = stream == kStreamPosition || (aStreams.iStreamsShifted & (1u << stream)) != 0;
        const uintptr_t offset = aStreams.aiStreamOffset[stream] + (relative ? aStreams.iBaseVertexOffset : 0);
        const GLsizei stride = static_cast<GLsizei>(aStreams.aiStreamStride[stream]);
        const void* buffer = aStreams.apStreamBuffer[stream];
        const void* pointer = nullptr;
        // Has to be tested before the general buffer case: the all-ones marker is not null and
        // would otherwise be dereferenced as a buffer record.
        if (stream == kStreamNormal && buffer == kOffsetsOnly) {
            pointer = reinterpret_cast<const void*>(offset);
        } else if (buffer != nullptr) {
            const GLuint name = static_cast<const GFXDevice::BufferRecord*>(buffer)->iName;
            // Streams interleaved in one buffer follow each other with the same name, and the
            // buffer is then bound once for them.
            if (name != bound) {
                gl.BindBuffer(GL_ARRAY_BUFFER, name);
                bound = name;
            }
            pointer = reinterpret_cast<const void*>(offset);
        } else if (aStreams.apStreamData[stream] != nullptr) {
            // GL reads the pointer as a memory address only while buffer 0 is bound to
            // GL_ARRAY_BUFFER; with another buffer bound it would be taken as a byte offset.
            if (bound != 0) {
                gl.BindBuffer(GL_ARRAY_BUFFER, 0);
                bound = 0;
            }
            pointer = static_cast<const u8*>(aStreams.apStreamData[stream]) + offset;
        } else {
            // A stream without data leaves its location alone. For the shared location 6 this
            // keeps the second coordinate set when there are no weights.
            continue;
        }
        // GL stores the buffer bound at this moment together with the attribute, which is why the
        // bind comes first and why later binds in the loop do not disturb it.
        gl.VertexAttribPointer(attribute.location, attribute.size, attribute.type, attribute.normalized, stride,
                               pointer);
        gl.EnableVertexAttribArray(attribute.location);
    }
}

void GFXDeviceContext::UnbindAttributes_GLES2()
{
    // Finds the arrays to switch off by the same stream pointers that BindAttributes_GLES2 used,
    // so the streams must not change between the two calls. Location 6 may be disabled twice,
    // which GL allows.
    const GLES2Functions& gl = *GLES2Functions::Current();
    for (const Attribute& attribute : kAttributes)
        if (aStreams.apStreamBuffer[attribute.stream] != nullptr || aStreams.apStreamData[attribute.stream] != nullptr)
            gl.DisableVertexAttribArray(attribute.location);
}

void GFXDeviceContext::UploadUniforms_GLES2()
{
    const GLES2Functions& gl = *GLES2Functions::Current();
    // The uniform calls write to the program in use. The check is repeated because Apply_GLES2
    // returns before its own switch when there are no sampler locations.
    if (iAppliedProgram != iProgram) {
        gl.UseProgram(static_cast<GLuint>(iProgram));
        iAppliedProgram = iProgram;
    }
    const i32* locations = static_cast<const i32*>(pProgramUniforms);
    const VertexSlots& slots = Slots();
    // Turns a name that was not found into -1, the value GL gives for an inactive uniform, so one
    // test for a negative location covers both cases.
    auto location = [locations](u32 slot) { return slot < GFXDevice::kVertexUniformSlots ? locations[slot] : -1; };
    // The object matrix first, then the view, then the projection.
    const Matrix44 modelView = Matrix44::Multiply(mView, mWorld);
    GLfloat v[4];
    // The location of row 0 decides for the whole group, so the matrix product is skipped for
    // programs that do not read it.
    if (location(slots.mvp) >= 0) {
        const Matrix44 mvp = Matrix44::Multiply(mProjection, modelView);
        for (u32 c = 0; c < 4; ++c)
            if (location(slots.mvp + c) >= 0) {
                Column(mvp, c, v);
                gl.Uniform4fv(location(slots.mvp + c), 1, v);
            }
    }
    // The rows of an inverse transpose are the columns of the inverse, and those lie as four
    // consecutive floats in m. They can be sent straight from the matrix without Column, and three
    // of them are enough for normals.
    if (location(slots.modelViewIT) >= 0) {
        Matrix44 inverse;
        inverse.SetInverse(modelView);
        for (u32 r = 0; r < 3; ++r)
            if (location(slots.modelViewIT + r) >= 0)
                gl.Uniform4fv(location(slots.modelViewIT + r), 1, &inverse.m[4 * r]);
    }
    if (location(slots.modelView) >= 0) {
        for (u32 c = 0; c < 4; ++c)
            if (location(slots.modelView + c) >= 0) {
                Column(modelView, c, v);
                gl.Uniform4fv(location(slots.modelView + c), 1, v);
            }
    } else if (location(slots.modelViewRow2) >= 0) {
        // Programs that need only the view-space depth declare this single row; it is sent when
        // the full matrix is not active.
        Column(modelView, 2, v);
        gl.Uniform4fv(location(slots.modelViewRow2), 1, v);
    }
    if (location(slots.emissive) >= 0) {
        Color(desired.iEmissive, v);
        gl.Uniform4fv(location(slots.emissive), 1, v);
    }
    const f32 shininess = static_cast<f32>(desired.iShininess);
    if (location(slots.specular) >= 0) {
        Color(desired.iSpecular, v);
        // The alpha of the packed specular colour gives way to the shininess, so a program can
        // read both from one vector.
        v[3] = shininess;
        gl.Uniform4fv(location(slots.specular), 1, v);
    }
    if (location(slots.shininess) >= 0) {
        const GLfloat s[4] = {shininess, 0.0f, 0.0f, 0.0f};
        gl.Uniform4fv(location(slots.shininess), 1, s);
    }
    for (u32 stage = 0; stage < 4; ++stage) {
        const Stage& st = aStages[stage];
        // Generated coordinates use the four planes of the stage as they are stored; with plain
        // vertex coordinates nothing is sent.
        if (st.iTexCoordSource != kTexCoordVertex)
            for (u32 row = 0; row < 4; ++row)
                if (location(slots.texGen[stage][row]) >= 0)
                    gl.Uniform4fv(location(slots.texGen[stage][row]), 1, &st.mTexGenPlanes[4 * row]);
        // Columns 0 and 1 of the matrix yield the s and t coordinates.
        if (st.bTextureMatrix)
            for (u32 column = 0; column < 2; ++column)
                if (location(slots.texMod[stage][column]) >= 0) {
                    Column(st.mTextureMatrix, column, v);
                    gl.Uniform4fv(location(slots.texMod[stage][column]), 1, v);
                }
    }
    if (desired.bLightingEnabled)
        UploadLights_GLES2(locations);
    // Comes last, so an explicitly written register wins over a value sent above to the same
    // location.
    UploadConstants_GLES2(locations);
}

void GFXDeviceContext::UploadLights_GLES2(const i32* locations)
{
    const GLES2Functions& gl = *GLES2Functions::Current();
    const VertexSlots& slots = Slots();
    auto send = [&](u32 slot, const GLfloat* values) {
        if (slot < GFXDevice::kVertexUniformSlots && locations[slot] >= 0)
            gl.Uniform4fv(locations[slot], 1, values);
    };
    // One counter runs through both loops, with directional lights first. Four directional and
    // three point lights fill places 0 to 5, and the third point light is dropped.
    u32 light = 0;
    for (u32 i = 0; i < aDirLights.GetCount() && light < kProgramLights; ++i, ++light) {
        const DirLight& dir = aDirLights[i];
        const Vector3 d = Normalised(mView.TransformVector({dir.x, dir.y, dir.z}));
        // The sign is reversed so the vector points towards the light. In view space a light
        // shining along (0, 0, -1) gives the direction (0, 0, 1), and the half vector below also
        // becomes (0, 0, 1).
        const GLfloat direction[4] = {-d.x, -d.y, -d.z, 0.0f};
        send(slots.lightDir[light], direction);
        // The half vector towards a viewer on +z; a light along +z has none.
        const Vector3 h = Normalised({-d.x, -d.y, 1.0f - d.z});
        const GLfloat half[4] = {h.x, h.y, h.z, 0.0f};
        send(slots.lightHalf[light], half);
        GLfloat color[4];
        LightColor(dir.iColor, desired.iDiffuse, 0.0f, color);
        send(slots.lightColor[light], color);
    }
    for (u32 i = 0; i < aPntLights.GetCount() && light < kProgramLights; ++i, ++light) {
        const PntLight& point = aPntLights[i];
        // Positions are moved to view space like the directions, and w carries the attenuation.
        // The colour vector below repeats it in w, so a program can take it from either one.
        const Vector3 p = mView.ProjectPoint({point.x, point.y, point.z});
        const GLfloat position[4] = {p.x, p.y, p.z, point.fAttenuation};
        send(slots.lightPos[light], position);
        GLfloat color[4];
        LightColor(point.iColor, desired.iDiffuse, point.fAttenuation, color);
        send(slots.lightColor[light], color);
    }
}

// The registers written for this draw go to the uniforms of their slots; then both banks are
// forgotten, so that constants set before a draw serve that draw only.
void GFXDeviceContext::UploadConstants_GLES2(const i32* vertexLocations)
{
    // Nothing written and no alpha parameters to follow the state: nothing to send or forget.
    if (iConstantEnd <= 0 && iConstant2End <= 0 && aConstantSlots2[0] != kAlphaParamsSlot)
        return;
    const GLES2Functions& gl = *GLES2Functions::Current();
    // A minimum of -1 means that nothing was written. The end is exclusive and is cut to the size
    // of the bank.
    const i32 first = iConstantMin < 0 ? 0 : iConstantMin;
    const i32 end = iConstantEnd < i32(kConstantRegisters) ? iConstantEnd : i32(kConstantRegisters);
    bool skinSent = false;
    for (i32 r = first; r < end; ++r) {
        // The range may have gaps: after writes to registers 3 and 9 it covers 3 to 9, and the
        // dirty bits skip 4 to 8.
        if (!IsDirty(aConstantDirtyBits, u32(r)))
            continue;
        const u32 slot = aConstantSlots[r];
        if (slot == kSkinMatricesSlot) {
            // One array from this register on: as many vectors as the slot ids reach past 72,
            // never past the bank's end.
            const i32 wanted = iConstantSlotEnd > i32(kSkinMatricesSlot) ? iConstantSlotEnd - i32(kSkinMatricesSlot) : 0;
            // With a slot end of 102 the array has 30 vectors, reduced if fewer registers remain
            // from r to the end of the bank.
            const i32 count = wanted < i32(kConstantRegisters) - r ? wanted : i32(kConstantRegisters) - r;
            if (!skinSent && count > 0 && vertexLocations[slot] >= 0)
                gl.Uniform4fv(vertexLocations[slot], count, aConstants[r]);
            // Set even when nothing was sent, so further registers with this slot do not start the
            // array again at a later register.
            skinSent = true;
        } else if (slot == kModelMatrixSlot || slot == kHeightFogSlot ||
                   (slot >= kFirstTexGenSlot && slot <= kLastTexGenSlot) ||
                   (slot >= kFirstCustomSlot && slot <= kLastCustomSlot)) {
            if (vertexLocations[slot] >= 0)
                gl.Uniform4fv(vertexLocations[slot], 1, aConstants[r]);
        }
    }
    // -1 and 0 mark an empty range, the state the next register writes start from.
    iConstantSlotMin = iConstantMin = -1;
    iConstantSlotEnd = iConstantEnd = 0;
    std::memset(aConstantDirtyBits, 0, sizeof aConstantDirtyBits);

    const i32* fragmentLocations = static_cast<const i32*>(pProgramConstants);
    // Slot 2 in the first fragment register ties that register to the alpha reference. It is
    // refreshed and marked dirty on each draw, so a changed reference reaches the program without
    // a new register write.
    if (aConstantSlots2[0] == kAlphaParamsSlot) {
        aConstants2[0][0] = desired.fAlphaRef;
        aConstant2DirtyBits[0] |= 1u;
        iConstant2Min = 0;
        if (iConstant2End < 1)
            iConstant2End = 1;
    }
    const i32 first2 = iConstant2Min < 0 ? 0 : iConstant2Min;
    const i32 end2 = iConstant2End < i32(kConstantRegisters) ? iConstant2End : i32(kConstantRegisters);
    for (i32 r = first2; r < end2; ++r) {
        const u32 slot = aConstantSlots2[r];
        if (IsDirty(aConstant2DirtyBits, u32(r)) && slot < GFXDevice::kFragmentUniformSlots &&
            fragmentLocations[slot] >= 0)
            gl.Uniform4fv(fragmentLocations[slot], 1, aConstants2[r]);
    }
    // The bounds are already copied to first2 and end2, so resetting them here does not affect the
    // fill below.
    iConstant2Min = -1;
    iConstant2End = 0;
    std::memset(aConstant2DirtyBits, 0, sizeof aConstant2DirtyBits);
    // Every register written since the last draw holds all-ones bytes again (the others were
    // never written or already are).
    if (end > first)
        std::memset(aConstants[first], 0xFF, sizeof aConstants[0] * static_cast<u32>(end - first));
    // The test also prevents a negative difference from turning into a huge unsigned size.
    if (end2 > first2)
        std::memset(aConstants2[first2], 0xFF, sizeof aConstants2[0] * static_cast<u32>(end2 - first2));
}

bool GFXDeviceContext::ReadyToDraw_GLES2() const
{
    // The gate for the three draw methods. The helpers they call use the function table and
    // location tables without testing them again.
    return GLES2Functions::Current() != nullptr && iProgram != 0 && pProgramUniforms != nullptr &&
           pProgramConstants != nullptr;
}

bool GFXDeviceContext::DrawArrays_GLES2(u32 mode, u32 first, u32 count)
{
    if (!ReadyToDraw_GLES2())
        return false;
    // Attributes and uniforms must be in place before the draw call. Uploading also uses up the
    // written constants, so a draw that returned false above still has them for the next attempt.
    BindAttributes_GLES2();
    UploadUniforms_GLES2();
    GLES2Functions::Current()->DrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
    UnbindAttributes_GLES2();
    return true;
}

bool GFXDeviceContext::DrawIndexed_GLES2(u32 mode, u32 byteOffset, u32 count, u32 indexType, const void* buffer)
{
    if (!ReadyToDraw_GLES2() || buffer == nullptr)
        return false;
    const GLES2Functions& gl = *GLES2Functions::Current();
    BindAttributes_GLES2();
    UploadUniforms_GLES2();
    // With an element buffer bound, GL takes the last argument of glDrawElements as a byte offset
    // into it, not as an address.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<const GFXDevice::BufferRecord*>(buffer)->iName);
    gl.DrawElements(mode, static_cast<GLsizei>(count), indexType, reinterpret_cast<const void*>(uintptr_t(byteOffset)));
    // Unbinding matters to DrawIndexedClient_GLES2, whose index pointer would otherwise be read as
    // an offset into this buffer.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    UnbindAttributes_GLES2();
    return true;
}

bool GFXDeviceContext::DrawIndexedClient_GLES2(u32 mode, u32 byteOffset, u32 count, u32 indexType,
                                               const void* indices)
{
    if (!ReadyToDraw_GLES2() || indices == nullptr)
        return false;
    BindAttributes_GLES2();
    UploadUniforms_GLES2();
    // Here the pointer is a real memory address, which requires that no element buffer is bound;
    // byteOffset is counted in bytes whatever the index type.
    GLES2Functions::Current()->DrawElements(mode, static_cast<GLsizei>(count), indexType,
                                            static_cast<const u8*>(indices) + byteOffset);
    UnbindAttributes_GLES2();
    return true;
}

} // namespace Corvane::EngineCore
