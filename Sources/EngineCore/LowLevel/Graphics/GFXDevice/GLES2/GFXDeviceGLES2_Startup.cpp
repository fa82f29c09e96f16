/*
 * Fills the device's capability record from the current OpenGL ES 2 context, and answers two
 * smaller queries about the EGL context and the screen density. Initialisation keeps a fixed order
 * because later values use earlier ones: the surface bits decide the stencil flag, and the vendor
 * number limits the texture units and picks the dynamic buffer setting. Limits are read through
 * the GL function table, while optional features come from whole-word searches in the extension
 * string, backed by entry point lookups for two of them. The initialised flag is set at the very
 * end, after the findings have been logged.
 */
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceWindow.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLPVRTCDecoder.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/System/System.h"

#include <EGL/egl.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kRendering = 2;
// These two enums belong to extensions, so they are queried only once the extension has been
// found; a context without it would raise GL_INVALID_ENUM.
constexpr GLenum kMaxAnisotropy = 0x84FF;
constexpr GLenum kMaxSamples = 0x8D57;
const char kSeparator[] = "--------------------------------------------";

// Extension names are matched as whole words of the full string: a driver's list often runs
// past the first 4,095 characters, and a name may be the prefix of another.
bool HasExtension(const char* extensions, const char* name)
{
    const size_t length = std::strlen(name);
    // The search goes on one character after a rejected hit. Looking for GL_OES_depth_texture in
    // "GL_OES_depth_texture_cube_map GL_OES_depth_texture", the hit at 0 fails because '_' follows
    // it, and the second one passes at the terminator.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
        // The comparison with the start must come first, as it keeps at[-1] from reading before
        // the string.
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

bool HasAny(const char* extensions, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (HasExtension(extensions, name))
            return true;
    return false;
}

// glGetString returns null on an error, which becomes an empty string here so that callers can
// search and print the result without a test.
const char* Text(const GLES2Functions& gl, GLenum name)
{
    const GLubyte* text = gl.GetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

GLint Integer(const GLES2Functions& gl, GLenum name)
{
    // GL leaves the output untouched when it rejects a query, so an unsupported name reads as 0.
    GLint value = 0;
    gl.GetIntegerv(name, &value);
    return value;
}

void CopyName(char (&target)[64], const char* source)
{
    // The array reference makes sizeof yield 64; longer text is cut to 63 characters and still
    // terminated.
    std::snprintf(target, sizeof(target), "%s", source);
}

} // namespace

// The first matching word wins and case counts. NVIDIA has to be tested before ATI, because a
// vendor text with CORPORATION in capitals contains "ATI" as well. Several vendors share a number,
// and 0 means that no word matched. Init_GLES2 compares the result with 7, 13 and 14, so
// renumbering here changes its decisions.
u32 GFXDevice::ClassifyGPUVendor(const char* vendor)
{
    auto has = [vendor](const char* word) { return std::strstr(vendor, word) != nullptr; };
    if (has("NVIDIA"))
        return 7;
    if (has("ATI") || has("AMD") || has("Advanced Micro Devices") || has("Qualcomm"))
        return 2;
    if (has("ARM"))
        return 14;
    if (has("Imagination"))
        return 10;
    if (has("Samsung"))
        return 12;
    if (has("Broadcom"))
        return 13;
    if (has("Vivante") || has("Hisilicon"))
        return 15;
    if (has("QNX"))
        return 10;
    return 0;
}

// Returns false only when there is no current function table, before anything on the device has
// been changed. A query that fails later does not stop the set-up.
bool GFXDevice::Init_GLES2()
{
    const GLES2Functions* table = GLES2Functions::Current();
    if (table == nullptr)
        return false;
    const GLES2Functions& gl = *table;
    GFXDeviceWindow::AdoptMainTarget(*this);
    // The order here, the letters in channels and the indices of aSurfaceBits must stay in step;
    // entry 5, the stencil bits, is read again further down.
    static const GLenum bits[6] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS,
                                   GL_STENCIL_BITS};
    static const char* const channels = "RGBAZS";
    for (u32 i = 0; i < 6; ++i) {
        caps.aSurfaceBits[i] = static_cast<u8>(Integer(gl, bits[i]));
        Log::MessageF(kRendering, "Surface %c bits : %d", channels[i], caps.aSurfaceBits[i]);
    }
    Log::Message(kRendering, kSeparator);

    const char* vendor = Text(gl, GL_VENDOR);
    Log::MessageF(kRendering, "GPU Vendor : %s", vendor);
    caps.iGPUVendor = ClassifyGPUVendor(vendor);
    CopyName(caps.sGPUDevice, Text(gl, GL_RENDERER));
    CopyName(caps.sGPUDriver, Text(gl, GL_VERSION));
    Log::MessageF(kRendering, "GPU Device : %s", caps.sGPUDevice);
    Log::MessageF(kRendering, "GPU Driver : %s", caps.sGPUDriver);
    Log::MessageF(kRendering, "GPU Language : %s", Text(gl, GL_SHADING_LANGUAGE_VERSION));

    const char* extensions = Text(gl, GL_EXTENSIONS);
    caps.iAPIVersion = 20;
    // At most eight units are used, and four on vendor 14. A driver reporting 16 ends up with 4
    // there and 8 elsewhere. Eight is also as far as the program translator looks for texture[n].
    u32 units = static_cast<u32>(Integer(gl, GL_MAX_TEXTURE_IMAGE_UNITS));
    units = units < 8 ? units : 8;
    if (caps.iGPUVendor == 14 && units > 4)
        units = 4;
    caps.iMaxTextureUnits = caps.iMaxTextureImageUnits = units;
    caps.iMaxTextureSize = static_cast<u32>(Integer(gl, GL_MAX_TEXTURE_SIZE));
    caps.bAnisotropy = HasExtension(extensions, "GL_EXT_texture_filter_anisotropic") ? 1 : 0;
    if (caps.bAnisotropy) {
        GLfloat anisotropy = 0.0f;
        gl.GetFloatv(kMaxAnisotropy, &anisotropy);
        // The limit arrives as a float and loses its fraction. Without the extension
        // iMaxAnisotropy is not written and keeps its earlier value.
        caps.iMaxAnisotropy = static_cast<u32>(anisotropy);
    }
    // An address from eglGetProcAddress does not prove that the context supports the function, and
    // the string does not prove that the function can be reached, so both are required.
    caps.bMultisampleRenderToTexture =
        HasExtension(extensions, "GL_EXT_multisampled_render_to_texture") &&
                eglGetProcAddress("glRenderbufferStorageMultisampleEXT") != nullptr &&
                eglGetProcAddress("glFramebufferTexture2DMultisampleEXT") != nullptr
            ? 1
            : 0;
    if (caps.bMultisampleRenderToTexture)
        caps.iMaxSamples = static_cast<u32>(Integer(gl, kMaxSamples));
    // Each range query writes two floats, smallest first; the zeroed arrays give 0 if a query
    // fails.
    GLfloat points[2] = {}, lines[2] = {};
    gl.GetFloatv(GL_ALIASED_POINT_SIZE_RANGE, points);
    gl.GetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lines);
    caps.iMaxPointSize = static_cast<u32>(points[1]);
    caps.fMinLineWidth = lines[0];
    caps.fMaxLineWidth = lines[1];
    iMaxVertexUniformVectors = static_cast<u32>(Integer(gl, GL_MAX_VERTEX_UNIFORM_VECTORS));
    // These three counts are only logged, whereas the vertex uniform count above is kept on the
    // device.
    const GLint vertexAttributes = Integer(gl, GL_MAX_VERTEX_ATTRIBS);
    const GLint fragmentUniforms = Integer(gl, GL_MAX_FRAGMENT_UNIFORM_VECTORS);
    const GLint varyings = Integer(gl, GL_MAX_VARYING_VECTORS);
    caps.iDefault16BitFormat = 22;
    caps.iDefaultRGBFormat = 1;
    caps.iDefaultRGBAFormat = 3;
    caps.bFixedFunction = 0;
    caps.bStaticBuffers = 1;
    // The vendor comparisons bind before the conditional, so the flag is 1 for 7 and 13 and 0 for
    // the rest.
    caps.bDynamicBuffers = caps.iGPUVendor == 7 || caps.iGPUVendor == 13 ? 1 : 0;
    // The EXT dxt1 extension covers DXT1 alone, so it counts only together with the separate dxt3
    // and dxt5 ones. The s3tc names stand for the whole family, and one of them is enough.
    caps.bS3TC = HasExtension(extensions, "GL_EXT_texture_compression_s3tc") ||
                         (HasExtension(extensions, "GL_EXT_texture_compression_dxt1") &&
                          HasExtension(extensions, "GL_CHROMIUM_texture_compression_dxt3") &&
                          HasExtension(extensions, "GL_CHROMIUM_texture_compression_dxt5")) ||
                         HasAny(extensions, {"GL_WEBKIT_WEBGL_compressed_texture_s3tc",
                                             "GL_MOZ_WEBGL_compressed_texture_s3tc",
                                             "GL_WEBGL_compressed_texture_s3tc"})
                     ? 1
                     : 0;
    caps.bPVRTC = HasExtension(extensions, "GL_IMG_texture_compression_pvrtc") ? 1 : 0;
    // The decoder is asked only when PVRTC is reported, so this flag is never set without bPVRTC.
    caps.bSoftwarePVRTC = caps.bPVRTC && GLPVRTCDecoder::DecodesInSoftware(GLPVRTCDecoder::kLibraryGLES2) ? 1 : 0;
    caps.bETC1 = HasExtension(extensions, "GL_OES_compressed_ETC1_RGB8_texture") ? 1 : 0;
    caps.bATC = HasExtension(extensions, "GL_AMD_compressed_ATC_texture") ? 1 : 0;
    caps.bPalettedTextures = HasExtension(extensions, "GL_OES_compressed_paletted_texture") ? 1 : 0;
    caps.bBGRA8888 = HasAny(extensions, {"GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888"}) ? 1 : 0;
    caps.bMirroredRepeat = caps.bLodBias = caps.bMipmaps = 1;
    caps.bTextureEnvCrossbar = 0;
    // Set without a test because GLES 2 itself accepts such sizes, though without
    // GL_OES_texture_npot they need clamped edges and no mipmaps.
    caps.bNPOT = 1;
    caps.bDepthTexture = HasAny(extensions, {"GL_OES_depth_texture", "GL_GOOGLE_depth_texture",
                                             "GL_WEBKIT_WEBGL_depth_texture", "GL_MOZ_WEBGL_depth_texture",
                                             "GL_WEBGL_depth_texture"})
                             ? 1
                             : 0;
    caps.bPackedDepthStencil = HasExtension(extensions, "GL_OES_packed_depth_stencil") ? 1 : 0;
    caps.bElementIndexUint = HasExtension(extensions, "GL_OES_element_index_uint") ? 1 : 0;
    caps.bVertexProgramSupport = caps.bFragmentProgramSupport = 1;
    caps.bFramebufferObjects = 1;
    caps.bOffscreenRendering = caps.bRenderMapDrawing = caps.bRenderTargetObjects = 1;
    caps.bStencilBuffer = caps.aSurfaceBits[5] > 0 ? 1 : 0;
    caps.bDiscardFramebuffer = HasExtension(extensions, "GL_EXT_discard_framebuffer") &&
                                       eglGetProcAddress("glDiscardFramebufferEXT") != nullptr
                                   ? 1
                                   : 0;
    caps.bOcclusionQueries = 0;
    // Switches that the shared device operations, the textures and the renderer read, as a
    // programmable pipeline needs them.
    caps.bLuminanceAlphaTextures = caps.bLinearFiltering = 1;
    caps.bTriangleFans = caps.bLineStrips = 1;
    // Glyph pages are alpha only; projected maps are drawn as extra passes over lit geometry.
    caps.bAlphaTextures = caps.bProjectorPasses = 1;
    // Cut-outs are tested in the fragment programs, and mesh instances keep their subsets'
    // own streams: no device model of this host asks for merged buffers.
    caps.bAlphaTestCutouts = caps.bPrebuildMeshInstanceBuffers = 0;
    const u32 os = System::GetOSType();
    caps.bQueryFramebufferBinding = os != 10 && os != 23;
    caps.bHelperRing = 1;
    // Program binaries are allowed on one host family only (not this one); tests switch them on.
    bProgramBinaries = 0;
    bLinkedProgramCache = 1;

    Log::Message(kRendering, kSeparator);
    Log::MessageF(kRendering, "GPU Max Texture Units............... : %d", caps.iMaxTextureUnits);
    Log::MessageF(kRendering, "GPU Max Texture Size................ : %d", caps.iMaxTextureSize);
    Log::MessageF(kRendering, "GPU Max Texture Anisotropy.......... : %d", caps.iMaxAnisotropy);
    Log::MessageF(kRendering, "GPU Max Texture Rendering Samples... : %d", caps.iMaxSamples);
    Log::MessageF(kRendering, "GPU Max Point Size.................. : %d", caps.iMaxPointSize);
    Log::MessageF(kRendering, "GPU Min Line Width.................. : %.2f", static_cast<double>(caps.fMinLineWidth));
    Log::MessageF(kRendering, "GPU Max Line Width.................. : %.2f", static_cast<double>(caps.fMaxLineWidth));
    Log::Message(kRendering, kSeparator);
    Log::MessageF(kRendering, "GPU Max Vertex Shader Uniforms...... : %d", iMaxVertexUniformVectors);
    Log::MessageF(kRendering, "GPU Max Vertex Shader Attributes.... : %d", vertexAttributes);
    Log::MessageF(kRendering, "GPU Max Fragment Shader Uniforms.... : %d", fragmentUniforms);
    Log::MessageF(kRendering, "GPU Max Shader Varying Vectors...... : %d", varyings);
    Log::Message(kRendering, kSeparator);
    Log::Message(kRendering, "GLES2 Extensions :");
    // Walks the driver's string in place and prints one name per line, using the length as the
    // precision, since the names are not terminated. Empty pieces from doubled spaces and names
    // above 127 characters are passed over, but the cursor still moves past them.
    for (const char* at = extensions; *at != '\0';) {
        size_t length = 0;
        while (at[length] != '\0' && at[length] != ' ')
            ++length;
        if (length >= 1 && length <= 127)
            Log::MessageF(kRendering, "    %.*s", static_cast<int>(length), at);
        at += length;
        if (*at == ' ')
            ++at;
    }
    Log::Message(kRendering, kSeparator);
    bUseVertexPrograms = caps.bVertexProgramSupport;
    bUseFragmentPrograms = caps.bFragmentProgramSupport;
    bInitialized = 1;
    // The white texture and the default material come with the materials; the device runs
    // without them meanwhile.
    return true;
}

// Returns 1 or 2 for the client version of the current context. No context, a failed query and any
// other version give 0, so a version 3 context reports 0 too.
u32 GFXDevice::GetContextAPI_GLES2()
{
    const EGLContext context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT)
        return 0;
    EGLint version = 0;
    if (!eglQueryContext(eglGetCurrentDisplay(), context, EGL_CONTEXT_CLIENT_VERSION, &version))
        return 0;
    return version == 2 || version == 1 ? static_cast<u32>(version) : 0;
}

// Derives the density from the machine name given by uname, not from the display. "iPad2,5" gives
// 163, "iPad3,1" gives 132, a name without "iPad" gives 163, and a failed uname gives 160.
u32 GFXDevice::GetScreenDensity_GLES2()
{
    const u32 scale = 1;
    utsname name{};
    if (uname(&name) != 0)
        return 160 * scale;
    const char* machine = name.machine;
    // These three names also contain "iPad", so they need their own test to escape the 132 of the
    // other iPads.
    const bool mini = std::strstr(machine, "iPad2,5") || std::strstr(machine, "iPad2,6") ||
                      std::strstr(machine, "iPad2,7");
    return (mini || std::strstr(machine, "iPad") == nullptr ? 163 : 132) * scale;
}

} // namespace Corvane::EngineCore
