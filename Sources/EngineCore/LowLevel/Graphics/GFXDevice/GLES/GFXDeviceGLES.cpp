// The OpenGL ES 1.1 back end of GFXDevice: the window's render target and context, the driver
// core that reads the GL strings and limits into the capabilities, device objects, off-screen
// framebuffers and the draw of the current geometry. The device objects, off-screen framebuffers
// and the draw serve the OpenGL ES 2.0 back end too, through the table of the current driver.
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceWindow.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESConstants.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESLibrary.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2SharedFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLPVRTCDecoder.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstring>
#include <string>

namespace Corvane::EngineCore {

namespace {

constexpr const char* kSeparator = "--------------------------------------------";
constexpr u32 kCategory = LogCategory::Rendering;

// What the driver of the current window's context reports. Read again at every window
// creation: a device brought up on another context must not keep the capabilities of the last.
struct GLInfo {
    std::string vendor, renderer, version, extensions, shadingLanguage;
    // Red, green, blue, alpha, depth, stencil, in the order QueryGLInfo asks; InitDriverCoreGLES
    // takes index 5 for the stencil.
    GLint surfaceBits[6] = {};
    // The zeros matter: a query the driver does not know sets a GL error and leaves its variable
    // alone, so an unsupported limit reads as 0.
    GLint maxLights = 0, maxTextureUnits = 0, maxTextureSize = 0, maxTextureImageUnits = 0, maxAnisotropy = 0;
    GLint maxVertexUniforms = 0, maxVertexAttributes = 0, maxFragmentUniforms = 0, maxVaryings = 0;
    GLfloat pointSizeMax = 0.0f, smoothLineWidths[2] = {}, maxLodBias = 0.0f, aliasedLineWidths[2] = {};
    GLfloat aliasedPointSizes[2] = {};
};

// One copy for the whole process, written by QueryGLInfo and read by HasExtension and
// InitDriverCoreGLES.
GLInfo& Info()
{
    static GLInfo info;
    return info;
}

// GL answers null for a name it does not know or without a current context; that becomes an empty
// string, since a std::string must not be built from null.
std::string ReadString(const GLESFunctions& gl, GLenum name)
{
    const GLubyte* text = gl.GetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Asks the driver for its strings and limits through the current table; the new context must
// already be current. The answers gather in a fresh struct that replaces the shared one whole, so
// no value of an earlier context can survive a refused query.
bool QueryGLInfo()
{
    const GLESFunctions& gl = *GLESFunctions::Current();
    GLInfo fresh;
    fresh.vendor = ReadString(gl, GL_VENDOR);
    fresh.renderer = ReadString(gl, GL_RENDERER);
    fresh.version = ReadString(gl, GL_VERSION);
    fresh.extensions = ReadString(gl, GL_EXTENSIONS);
    // This and several limits below are not part of OpenGL ES 1.1; a driver that refuses them
    // leaves an empty string or 0.
    fresh.shadingLanguage = ReadString(gl, GL_SHADING_LANGUAGE_VERSION);
    const GLenum bits[6] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    for (u32 i = 0; i < 6; ++i)
        gl.GetIntegerv(bits[i], &fresh.surfaceBits[i]);
    gl.GetIntegerv(GL_MAX_LIGHTS, &fresh.maxLights);
    gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &fresh.maxTextureUnits);
    GLfloat pointSize = 0.0f;
    gl.GetFloatv(GL_ALIASED_POINT_SIZE_RANGE, fresh.aliasedPointSizes);
    // The range comes as smallest and largest; the upper end is the limit kept.
    pointSize = fresh.aliasedPointSizes[1];
    fresh.pointSizeMax = pointSize;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &fresh.maxTextureSize);
    gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &fresh.maxTextureImageUnits);
    gl.GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &fresh.maxAnisotropy);
    gl.GetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &fresh.maxVertexUniforms);
    gl.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &fresh.maxVertexAttributes);
    gl.GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &fresh.maxFragmentUniforms);
    gl.GetIntegerv(GL_MAX_VARYING_VECTORS, &fresh.maxVaryings);
    gl.GetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, fresh.smoothLineWidths);
    gl.GetFloatv(GL_MAX_TEXTURE_LOD_BIAS_EXT, &fresh.maxLodBias);
    gl.GetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, fresh.aliasedLineWidths);
    Info() = std::move(fresh);
    return true;
}

// Extension names are matched whole: "GL_OES_depth_texture" is not found in
// "GL_OES_depth_texture_cube_map".
bool HasExtension(const char* name)
{
    const std::string& list = Info().extensions;
    const std::size_t length = std::strlen(name);
    // A hit inside a longer name does not end the search, because the name may still stand by
    // itself further on in the list.
    for (std::size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
        const bool startsWord = at == 0 || list[at - 1] == ' ';
        const bool endsWord = at + length == list.size() || list[at + length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// Looks for each text anywhere in the vendor string, minding case; the first entry that fits wins,
// so the table's order counts. Several vendors share a code, and 0 means none fitted.
u32 VendorCode(const std::string& vendor)
{
    struct Match {
        const char* text;
        u32 code;
    };
    static const Match kVendors[] = {{"NVIDIA", 7},      {"ATI", 2},      {"AMD", 2},      {"Advanced Micro Devices", 2},
                                     {"Qualcomm", 2},    {"ARM", 14},     {"Imagination", 10}, {"Samsung", 12},
                                     {"Broadcom", 13},   {"Vivante", 15}, {"Hisilicon", 15}, {"QNX", 10}};
    for (const Match& match : kVendors)
        if (vendor.find(match.text) != std::string::npos)
            return match.code;
    return 0;
}

// Cuts the text to 63 characters. strncpy writes no terminator when the source fills the space, so
// the last byte is set by hand.
void CopyText(char (&target)[64], const std::string& source)
{
    std::strncpy(target, source.c_str(), sizeof target - 1);
    target[sizeof target - 1] = '\0';
}

// A power of two has a single bit set, which value - 1 clears: 64 & 63 is 0, while 96 & 95 leaves
// 64. Zero would pass that test and is excluded first.
bool IsPowerOfTwo(u32 value) { return value != 0 && (value & (value - 1)) == 0; }

// How a format code of the engine is given to GL. Compressed entries use the internal format alone
// and leave the last two fields 0; depth entries get storage but no pixel data.
struct TextureFormat {
    u32 format;
    bool compressed;
    bool depth;
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum type;
};

// A code missing from this table is refused by CreateTexture. A new entry may also need a case in
// LevelSize, whose default is two bytes per pixel.
const TextureFormat kTextureFormats[] = {
    {1, false, false, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {3, false, false, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {4, false, false, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {5, false, false, GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE},
    {6, false, false, GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE},
    {11, true, false, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0},
    {12, true, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {13, true, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {14, false, true, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {15, false, true, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {16, false, true, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {17, false, true, GL_DEPTH_STENCIL_OES, GL_DEPTH_STENCIL_OES, GL_UNSIGNED_INT_24_8_OES},
    {18, true, false, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0},
    {19, true, false, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0},
    {20, true, false, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0},
    {21, true, false, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0},
    {22, false, false, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {23, true, false, GL_ETC1_RGB8_OES, 0, 0},
    {27, false, false, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {29, true, false, GL_ATC_RGB_AMD, 0, 0},
    {30, true, false, GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 0, 0},
    {31, false, false, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {32, false, false, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {33, false, false, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
};

const TextureFormat* FindTextureFormat(u32 format)
{
    for (const TextureFormat& entry : kTextureFormats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

// Bytes one level of w x h takes in the pixel data.
u64 LevelSize(u32 format, u64 w, u64 h)
{
    // Block formats store whole blocks of 4 x 4 pixels, so sizes round up: 5 x 3 pixels take 2
    // blocks, or 16 bytes at 8 bytes a block.
    const u64 blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (format) {
    case 1: return 3 * w * h;
    case 3: case 4: case 5: case 6: return 4 * w * h;
    case 11: case 23: case 29: return 8 * blocks;
    case 12: case 13: case 30: return 16 * blocks;
    // A quarter of a byte per pixel here and half a byte in the next case, with a floor of 32
    // bytes: 8 x 8 takes 32 in both, 16 x 16 takes 64 and 128.
    case 18: case 20: return w * h > 131 ? w * h / 4 : 32;
    case 19: case 21: return w * h > 65 ? w * h / 2 : 32;
    case 32: case 33: return w * h;
    // Two bytes per pixel for the 16-bit formats. Depth formats end up here too, but their size is
    // never held against any data.
    default: return 2 * w * h;
    }
}

// Pixels are uploaded as they are, without conversion, so the data must already have the texture's
// layout. Codes 3 and 4 are the same to GL, and so are 5 and 6, as the table shows.
bool SourceMatches(u32 format, u32 source)
{
    if (format == 3 || format == 4)
        return source == 3 || source == 4;
    if (format == 5 || format == 6)
        return source == 5 || source == 6;
    return source == format;
}

// Drops the first match and stops, keeping the order of the rest; a value that is not in the list
// changes nothing.
template <typename T>
void RemoveFirst(Array<T>& list, const T& value)
{
    for (u32 i = 0; i < list.GetCount(); ++i) {
        if (list[i] == value) {
            list.RemoveAt(i);
            return;
        }
    }
}

// A name joins the live list once; the last name fills the slot of one that leaves.
void AddTextureName(Array<u32>& list, std::unordered_map<u32, u32>& slots, u32 name)
{
    if (slots.find(name) != slots.end())
        return;
    // When the list cannot grow, the name stays out of the map too, and RemoveTextureName will
    // later ignore it.
    const u32 slot = list.Add(name);
    if (slot != kInvalidIndex)
        slots.emplace(name, slot);
}

// Takes the same time for any number of textures. From the list {5, 8, 9}, removing 5 moves 9 to
// slot 0, notes slot 0 for 9 in the map and leaves {9, 8}.
void RemoveTextureName(Array<u32>& list, std::unordered_map<u32, u32>& slots, u32 name)
{
    const auto found = slots.find(name);
    if (found == slots.end())
        return;
    const u32 slot = found->second;
    slots.erase(found);
    const u32 last = list.GetCount() - 1;
    // The last name has nothing to move, and writing its slot back would put the name just erased
    // into the map again.
    if (slot != last) {
        list[slot] = list[last];
        slots[list[slot]] = slot;
    }
    list.RemoveAt(last);
}

} // namespace

// Window and driver core ---------------------------------------------------------------------

GFXRenderTarget* GFXDevice::CreateWindowGLES(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowOption)
{
    // The table is loaded for the first window and kept for later ones. Without it no GL call can
    // be made, so there is no window either.
    if (GLESFunctions::Current() == nullptr) {
        const GLESFunctions* library = GLESLibrary::GetFunctions();
        if (library == nullptr)
            return nullptr;
        GLESFunctions::Install(library);
    }
    GFXRenderTarget* target = GFXDeviceWindow::Create(*this, GFXDeviceContext::kDriverGLES, x, y, width, height,
                                                      fullScreen, windowOption, kCategory);
    if (target == nullptr)
        return nullptr;
    // The driver is read here because Create has just made the new context current;
    // InitDriverCoreGLES later works from these stored answers.
    if (!QueryGLInfo())
        Log::Warning(kCategory, "Could not initialize driver core");
    Log::MessageF(kCategory, "Window created : %dx%d", width, height);
    return target;
}

// Turns what QueryGLInfo stored into the device's capabilities, logs them and marks the device
// initialised. CreateWindowGLES must have run before, and its target must already be the device's
// current one, since AdoptMainTarget takes it from there.
bool GFXDevice::InitDriverCoreGLES()
{
    const GLInfo& info = Info();
    Log::Message(kCategory, kSeparator);
    // This call also resets the capabilities, so it must stay ahead of the first one set below.
    GFXDeviceWindow::AdoptMainTarget(*this);
    static const char* const kBitNames[6] = {"R", "G", "B", "A", "Z", "S"};
    for (u32 i = 0; i < 6; ++i) {
        caps.aSurfaceBits[i] = static_cast<u8>(info.surfaceBits[i]);
        Log::MessageF(kCategory, "Surface %s bits : %d", kBitNames[i], info.surfaceBits[i]);
    }
    Log::Message(kCategory, kSeparator);
    Log::MessageF(kCategory, "GPU Vendor : %s", info.vendor.c_str());
    caps.iGPUVendor = VendorCode(info.vendor);
    CopyText(caps.sGPUDevice, info.renderer);
    Log::MessageF(kCategory, "GPU Device : %s", caps.sGPUDevice);
    CopyText(caps.sGPUDriver, info.version);
    Log::MessageF(kCategory, "GPU Driver : %s", caps.sGPUDriver);
    // A version string such as "OpenGL ES-CM 1.0" gives 10; each string without "1.0" counts as
    // 11.
    const bool v10 = info.version.find("1.0") != std::string::npos;
    caps.iAPIVersion = v10 ? 10 : 11;

    caps.bFixedFunction = 1;
    // Texture combine and buffer objects are part of OpenGL ES 1.1, so just a 1.0 driver has to
    // name an extension for them.
    caps.bTextureCombine = caps.bCombineStages = caps.bCombineAdd = !v10 || HasExtension("GL_ARB_texture_env_combine");
    caps.bStaticBuffers = !v10 || HasExtension("GL_OES_vertex_buffer_object");
    // Dynamic buffers are limited to two of the codes from VendorCode. Elsewhere CreateBufferGLES
    // refuses usage 1.
    caps.bDynamicBuffers = caps.bStaticBuffers && (caps.iGPUVendor == 7 || caps.iGPUVendor == 13);
    caps.bS3TC = HasExtension("GL_EXT_texture_compression_s3tc");
    caps.bPVRTC = HasExtension("GL_IMG_texture_compression_pvrtc");
    caps.bSoftwarePVRTC = caps.bPVRTC && GLPVRTCDecoder::DecodesInSoftware(GLPVRTCDecoder::kLibraryGLES);
    caps.bETC1 = HasExtension("GL_OES_compressed_ETC1_RGB8_texture");
    caps.bATC = HasExtension("GL_AMD_compressed_ATC_texture");
    caps.bPalettedTextures = HasExtension("GL_OES_compressed_paletted_texture");
    caps.bBGRA8888 = HasExtension("GL_EXT_texture_format_BGRA8888") || HasExtension("GL_IMG_texture_format_BGRA8888");
    caps.bMirroredRepeat = HasExtension("GL_OES_texture_mirrored_repeat") || HasExtension("GL_ARB_texture_mirrored_repeat");
    caps.bMipmaps = 1;
    caps.bLodBias = HasExtension("GL_EXT_texture_lod_bias");
    caps.bTextureEnvCrossbar = HasExtension("GL_OES_texture_env_crossbar");
    caps.bAnisotropy = HasExtension("GL_EXT_texture_filter_anisotropic");
    // Either extension counts, and the second allows such textures with a single level and clamped
    // edges only. CreateTexture therefore keeps to those limits for both.
    caps.bNPOT = HasExtension("GL_OES_texture_npot") || HasExtension("GL_APPLE_texture_2D_limited_npot");
    caps.bDepthTexture = HasExtension("GL_OES_depth_texture");
    caps.bPackedDepthStencil = HasExtension("GL_OES_packed_depth_stencil");
    caps.bFramebufferObjects = HasExtension("GL_OES_framebuffer_object");
    caps.bElementIndexUint = HasExtension("GL_OES_element_index_uint");
    caps.bRenderMapDrawing = 1;
    caps.bRenderTargetObjects = caps.bFramebufferObjects;
    caps.bTriangleFans = caps.bLineStrips = 1;
    caps.bStencilBuffer = info.surfaceBits[5] != 0;
    const u32 os = System::GetOSType();
    // On these two systems GL is not asked for its framebuffer binding: ReadFramebufferBinding
    // answers 0, and BeginNestedOffscreen uses the device's own record.
    caps.bQueryFramebufferBinding = os != 10 && os != 23;
    caps.bLegacyGPU = v10 || info.renderer.find("MBX") != std::string::npos;
    caps.bAlphaTestCutouts = caps.bLinearFiltering = caps.bLuminanceAlphaTextures = 1;
    caps.bPrebuildMeshInstanceBuffers = 1;
    caps.iMaxTextureUnits = static_cast<u32>(info.maxTextureUnits);
    caps.iMaxLights = static_cast<u32>(info.maxLights);
    caps.iMaxTextureSize = static_cast<u32>(info.maxTextureSize);
    caps.iMaxPointSize = static_cast<u32>(info.pointSizeMax);
    caps.fMinLineWidth = info.aliasedLineWidths[0];
    caps.fMaxLineWidth = info.aliasedLineWidths[1];
    // Without its extension the limit is 0, whatever the query left behind; the mipmap bias is
    // treated alike.
    caps.iMaxAnisotropy = caps.bAnisotropy ? static_cast<u32>(info.maxAnisotropy) : 0;
    caps.fMaxLodBias = caps.bLodBias ? info.maxLodBias : 0.0f;
    // Codes from kTextureFormats: 22 is 5-6-5, 1 is RGB and 3 is RGBA with 8 bits a channel.
    caps.iDefault16BitFormat = 22;
    caps.iDefaultRGBFormat = 1;
    caps.iDefaultRGBAFormat = 3;
    caps.bKeepTextureCopies = os == 10 || os == 6;

    Log::Message(kCategory, kSeparator);
    Log::MessageF(kCategory, "GPU Max Texture Units............... : %d", caps.iMaxTextureUnits);
    Log::MessageF(kCategory, "GPU Max Hardware Lights............. : %d", caps.iMaxLights);
    Log::Message(kCategory, kSeparator);
    Log::MessageF(kCategory, "GPU Max Texture Size................ : %d", caps.iMaxTextureSize);
    Log::MessageF(kCategory, "GPU Max Texture Anisotropy.......... : %d", caps.iMaxAnisotropy);
    Log::MessageF(kCategory, "GPU Max Texture Mipmap Bias......... : %.2f", caps.fMaxLodBias);
    Log::MessageF(kCategory, "GPU Max Point Size.................. : %d", caps.iMaxPointSize);
    Log::MessageF(kCategory, "GPU Min Line Width.................. : %.2f", caps.fMinLineWidth);
    Log::MessageF(kCategory, "GPU Max Line Width.................. : %.2f", caps.fMaxLineWidth);
    Log::MessageF(kCategory, "GPU Max Elements Vertices........... : %d", caps.iMaxElementsVertices);
    Log::MessageF(kCategory, "GPU Max Elements Indices............ : %d", caps.iMaxElementsIndices);
    Log::Message(kCategory, kSeparator);
    Log::Message(kCategory, "GLES Extensions :");
    std::size_t start = 0;
    const std::string& list = info.extensions;
    // Cuts the list at its spaces. After the last name `end` is the list's size, so `start` steps
    // one past it and the loop ends. For "A B", of size 3, the names start at 0 and 2, and the
    // next start, 4, stops it.
    while (start <= list.size()) {
        std::size_t end = list.find(' ', start);
        if (end == std::string::npos)
            end = list.size();
        const std::size_t length = end - start;
        // Empty pieces, from double or trailing spaces, and names over 127 characters are left
        // out. The length is passed to the log because the names are not terminated within the
        // list.
        if (length >= 1 && length <= 127)
            Log::MessageF(kCategory, "    %.*s", static_cast<int>(length), list.c_str() + start);
        start = end + 1;
    }
    Log::Message(kCategory, kSeparator);
    const GLESFunctions& gl = *GLESFunctions::Current();
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    gl.Hint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    gl.Hint(GL_FOG_HINT, GL_NICEST);
    caps.bHelperRing = 1;
    // Set last: creating buffers and destroying buffers or renderbuffers are refused until then.
    bInitialized = 1;
    return true;
}

bool GFXDevice::ShutdownGLES() { return GFXDeviceWindow::Release(*this, kCategory); }

// Asks about the framebuffer bound at the moment, so the caller binds the one it means first. Each
// way of being incomplete is logged by name, and an unknown status by its number.
bool GFXDevice::CheckFramebufferStatus()
{
    const GLenum status = GLES2SharedFunctions::Current()->CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_OES: return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES: Log::Warning(kCategory, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"); break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES:
        Log::Warning(kCategory, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES: Log::Warning(kCategory, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS"); break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: Log::Warning(kCategory, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"); break;
    case GL_FRAMEBUFFER_UNSUPPORTED_OES: Log::Warning(kCategory, "GL_FRAMEBUFFER_UNSUPPORTED"); break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: Log::Warning(kCategory, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"); break;
    default: Log::WarningF(kCategory, "GL_FRAMEBUFFER_UNKNOWN_ERROR(%#.8x)", status); break;
    }
    return false;
}

// Draw of the current geometry --------------------------------------------------------------

bool GFXDevice::DrawPrimitivesGLES()
{
    // Draws the current vertex buffer, through the current index buffer when there is one. False
    // means that the draw was turned down here or that the context reported failure.
    GFXVertexBuffer* vertices = inputs.pVertexBuffer;
    GFXDeviceContext* context = GetCurrentContext();
    if (vertices == nullptr || context == nullptr)
        return false;
    // A skinned draw whose vertices were not skinned has nothing of its own in the helper.
    if (bSkinnedDraw && !bSkinning && !bSkinnedVerticesReady)
        return false;
    // The state goes out before the checks below, so a draw refused for its type or index size has
    // still applied it.
    context->Apply();
    // Indexed by iPrimitiveType, 0 to 4; the order here is the meaning of that number.
    static const GLenum kModes[5] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES, GL_LINE_STRIP};
    if (iPrimitiveType > 4) {
        Log::Warning(kCategory, "Unknown Primitive Type");
        return false;
    }
    const GLenum mode = kModes[iPrimitiveType];
    if (GFXIndexBuffer* indices = inputs.pIndexBuffer) {
        // 16-bit indices always; 32-bit ones where the driver draws them.
        const u8 size = indices->GetIndexSize();
        if (size != 2 && !(size == 4 && caps.bElementIndexUint)) {
            Log::Warning(kCategory, "Bad Index Size");
            return false;
        }
        // A draw of reduced geometry stops at the buffer's index limit (a terrain node's
        // grid without its skirts).
        u32 count = indices->GetDrawIndexCount();
        if (bClampIndexCount && indices->GetIndexLimit() < count)
            count = indices->GetIndexLimit();
        // The main-memory copy of the indices is drawn from client memory.
        if (indices->GetData() == nullptr || count == 0)
            return false;
        const bool drawn =
            context->DrawIndexed(mode, 0, count, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices->GetData());
        // Counted whether or not the context reports success. The vertex figure is the size of the
        // whole vertex buffer, not the number of vertices the indices reach.
        ++frameStats.iDrawCalls;
        frameStats.iTriangles += count / 3;
        frameStats.iVertices += vertices->GetVertexCount();
        return drawn;
    }
    u32 first = 0;
    u32 count = vertices->GetVertexCount();
    // A helper buffer can hold more vertices than one draw needs, so its entry names the part to
    // draw, from iFirst up to but not including iEnd.
    const HelperBuffer* helpers = internal.aHelperBuffers;
    const HelperBuffer* range = nullptr;
    // The first condition that holds decides, and the 2D group comes before the flags. With flag 0
    // set and neither helper 2 nor 3 holding the vertex buffer, the range stays null and the later
    // flags are not looked at.
    if (bIn2DGroup && helpers[0].pBuffer == vertices)
        range = &helpers[0];
    else if (aHelperRangeFlags[0])
        range = helpers[2].pBuffer == vertices ? &helpers[2] : (helpers[3].pBuffer == vertices ? &helpers[3] : nullptr);
    else if (aHelperRangeFlags[1])
        range = &helpers[4];
    else if (aHelperRangeFlags[2])
        range = &helpers[5];
    else if (aHelperRangeFlags[3])
        range = &helpers[6];
    if (range != nullptr) {
        first = range->iFirst;
        // From 100 to 160 gives 60 vertices. An end at or before the first gives 0, where the
        // unsigned subtraction could wrap round to a huge count. iDrawCountLimit plays no part
        // once a range is chosen.
        count = range->iEnd > range->iFirst ? range->iEnd - range->iFirst : 0;
    } else if (iDrawCountLimit != 0 && iDrawCountLimit < count) {
        count = iDrawCountLimit;
    }
    const bool drawn = context->Draw(mode, first, count);
    ++frameStats.iDrawCalls;
    frameStats.iTriangles += count / 3;
    frameStats.iVertices += count;
    return drawn;
}

// Device objects -----------------------------------------------------------------------------

bool GFXDevice::CreateVertexBuffer(void** handle, u32 size, u32 usage, u32, u32, u32)
{
    if (iDriverType == kDriverTypeGLES2)
        return CreateVertexBuffer_GLES2(handle, size, usage == 1);
    // Behind the void handle the caller holds a BufferRecord, not the GL name. Index buffers take
    // the same path with another GL target and list.
    return CreateBufferGLES(handle, GL_ARRAY_BUFFER, size, usage == 1, GL_DYNAMIC_DRAW, internal.aVertexBuffers);
}

bool GFXDevice::CreateIndexBuffer(void** handle, u32 size, u32 usage, u32, u32)
{
    if (iDriverType == kDriverTypeGLES2)
        return CreateIndexBuffer_GLES2(handle, size, usage == 1);
    return CreateBufferGLES(handle, GL_ELEMENT_ARRAY_BUFFER, size, usage == 1, GL_DYNAMIC_DRAW,
                            internal.aIndexBuffers);
}

// Usage 1 is dynamic: drivers without dynamic buffers leave such data in client memory. Each
// back end names the GL usage of a dynamic buffer.
bool GFXDevice::CreateBufferGLES(void** handle, u32 target, u32 size, bool dynamic, u32 dynamicUsage,
                                 Array<BufferRecord*>& list)
{
    if (handle == nullptr || !IsDrawingDriver())
        return false;
    *handle = nullptr;
    const GLESFunctions* table = GLES2SharedFunctions::Current();
    // Each usage has a capability of its own. The caller's handle is already null at this point,
    // so a refusal cannot leave an old value in it.
    if (!bInitialized || table == nullptr || (dynamic ? !caps.bDynamicBuffers : !caps.bStaticBuffers))
        return false;
    const GLESFunctions& gl = *table;
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    if (name == 0)
        return false;
    BufferRecord* record = CORVANE_NEW(BufferRecord, MemoryCategory::Buffers);
    if (record == nullptr) {
        // Without a record nothing would remember the name, so it is given back to GL at once.
        gl.DeleteBuffers(1, &name);
        return false;
    }
    *record = {name, size, dynamic ? dynamicUsage : static_cast<u32>(GL_STATIC_DRAW), kInvalidIndex};
    gl.BindBuffer(target, name);
    // Null data reserves the storage and leaves its contents undefined until UpdateVertexBuffer or
    // UpdateIndexBuffer writes them.
    gl.BufferData(target, size, nullptr, record->iUsage);
    gl.BindBuffer(target, 0);
    // The buffer exists even when the list cannot grow: the caller still owns it through the record.
    // A new record cannot be listed yet; its slot makes its removal cost the same for any count.
    record->iListSlot = list.Add(record);
    *handle = record;
    return true;
}

namespace {

// Writes `size` bytes at `offset` into a buffer made by CreateBufferGLES. The range is added up in
// 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass the check.
bool UpdateBuffer(GLenum target, void* handle, u32 offset, u32 size, const void* data, bool orphan)
{
    auto* record = static_cast<GFXDevice::BufferRecord*>(handle);
    if (record == nullptr || data == nullptr)
        return false;
    // A write past the buffer's end would be refused by GL after the orphaning; refuse it first.
    if (u64(offset) + size > record->iSize)
        return false;
    const GLESFunctions& gl = *GLES2SharedFunctions::Current();
    gl.BindBuffer(target, record->iName);
    // Orphaning gives the buffer new storage of the same size, so GL need not wait for draws still
    // reading the old one. The old contents are lost, including the bytes outside the range
    // written next.
    if (orphan)
        gl.BufferData(target, record->iSize, nullptr, record->iUsage);
    gl.BufferSubData(target, offset, size, data);
    gl.BindBuffer(target, 0);
    return true;
}

// Deletes the GL buffer, takes its record off the list, frees the record and clears the caller's
// handle, so a second call does nothing.
void DestroyBuffer(void** handle, Array<GFXDevice::BufferRecord*>& list)
{
    if (handle == nullptr || *handle == nullptr)
        return;
    auto* record = static_cast<GFXDevice::BufferRecord*>(*handle);
    if (record->iName != 0)
        GLES2SharedFunctions::Current()->DeleteBuffers(1, &record->iName);
    // The list's order is of no meaning: the last record takes the freed slot.
    const u32 slot = record->iListSlot;
    // A record that could not be listed carries kInvalidIndex and fails the first test. The second
    // makes sure that the slot really holds this record before anything is moved.
    if (slot < list.GetCount() && list[slot] == record) {
        const u32 last = list.GetCount() - 1;
        if (slot != last) {
            list[slot] = list[last];
            // Without its new slot the moved record would fail the test above at its own removal
            // and stay in the list after being freed.
            list[slot]->iListSlot = slot;
        }
        list.RemoveAt(last);
    }
    // Freed after it has left the list, which thus never holds a dead record.
    Memory::Free(record, true);
    *handle = nullptr;
}

} // namespace

// The driver is asked first because UpdateBuffer uses the function table without checking it.
bool GFXDevice::UpdateVertexBuffer(void* handle, u32 offset, u32 size, const void* data, bool orphan)
{
    return IsDrawingDriver() && UpdateBuffer(GL_ARRAY_BUFFER, handle, offset, size, data, orphan);
}

bool GFXDevice::UpdateIndexBuffer(void* handle, u32 offset, u32 size, const void* data, bool orphan)
{
    return IsDrawingDriver() && UpdateBuffer(GL_ELEMENT_ARRAY_BUFFER, handle, offset, size, data, orphan);
}

// Once shut-down has cleared bInitialized, this and DestroyIndexBuffer leave the handle and its
// record as they are.
void GFXDevice::DestroyVertexBuffer(void** handle)
{
    if (bInitialized && IsDrawingDriver())
        DestroyBuffer(handle, internal.aVertexBuffers);
}

void GFXDevice::DestroyIndexBuffer(void** handle)
{
    if (bInitialized && IsDrawingDriver())
        DestroyBuffer(handle, internal.aIndexBuffers);
}

// Makes depth storage: format 15 gets 24 bits, each other code 16. The name is listed in
// aRenderbuffers until DestroyRenderbuffer removes it, and `*name` is written on success alone.
bool GFXDevice::CreateRenderbuffer(u32* name, u32 format, u32 width, u32 height, u32)
{
    if (name == nullptr || !IsDrawingDriver() || !caps.bFramebufferObjects)
        return false;
    const GLESFunctions& gl = *GLES2SharedFunctions::Current();
    GLuint created = 0;
    gl.GenRenderbuffersOES(1, &created);
    if (created == 0)
        return false;
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, created);
    gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, format == 15 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16_OES,
                              static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    internal.aRenderbuffers.Add(created);
    *name = created;
    return true;
}

// The name is zeroed last, after GL and the list have used it. GL ignores a 0, so a repeated call
// is harmless.
void GFXDevice::DestroyRenderbuffer(u32* name)
{
    if (name == nullptr || !bInitialized || !IsDrawingDriver() || !caps.bFramebufferObjects)
        return;
    GLES2SharedFunctions::Current()->DeleteRenderbuffersOES(1, name);
    RemoveFirst(internal.aRenderbuffers, *name);
    *name = 0;
}

// Makes a texture and fills its levels from `pixels`, where they lie one after another, largest
// first. Null pixels reserve storage without contents. On failure the new texture is deleted again
// and `*name` keeps its old value. On success the texture stays bound to the active unit.
bool GFXDevice::CreateTexture(u32* name, u32 format, u32 width, u32 height, u32 levels, u32, u32,
                              const void* pixels, u32 dataSize, u32 sourceFormat)
{
    if (name == nullptr || !IsDrawingDriver() || width == 0 || height == 0 || levels == 0)
        return false;
    if (levels > 1 && !caps.bMipmaps)
        return false;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
        if (!caps.bNPOT)
            return false;
        // Drivers with limited support take such sizes without a mipmap chain, so just level 0 is
        // made, however many levels were asked for.
        levels = 1;
    }
    if (width > caps.iMaxTextureSize || height > caps.iMaxTextureSize)
        return false;
    const TextureFormat* entry = FindTextureFormat(format);
    const GLESFunctions& gl = *GLES2SharedFunctions::Current();
    GLuint created = 0;
    gl.GenTextures(1, &created);
    if (created == 0)
        return false;
    // Listed before the upload, so that DestroyTexture can undo everything if a level is refused.
    AddTextureName(internal.aTextures, internal.oTextureSlots, created);
    if (caps.bTextureCombine || iDriverType == kDriverTypeGLES2)
        gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, created);
    // Refuses an unknown format, data in another layout, and a depth format where the driver has
    // no depth textures. The null test comes first because the others read the entry. A refusal
    // skips the upload and ends in the clean-up below.
    bool accepted = entry != nullptr && SourceMatches(format, sourceFormat) && (!entry->depth || caps.bDepthTexture);
    // The driver sizes a texture's storage by its filter when level 0 arrives: a mip filter set
    // before it makes room for the whole chain once; set after, the driver keeps a lone copy of
    // level 0 beside the chain until the texture is first drawn (64 MiB more for 4096 x 4096).
    if (accepted && levels > 1)
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    u64 offset = 0;
    for (u32 level = 0; accepted && level < levels; ++level) {
        // Each level halves both sides, which stop at 1: for 256 x 64, level 7 is 2 x 1, since 64
        // >> 7 is 0.
        const u32 w = width >> level > 0 ? width >> level : 1;
        const u32 h = height >> level > 0 ? height >> level : 1;
        const u64 size = LevelSize(format, w, h);
        const u8* data = nullptr;
        // Depth textures, and calls without pixels, pass null to GL, and dataSize is not consulted
        // for them.
        if (!entry->depth && pixels != nullptr) {
            // A level the data does not hold is refused rather than read past its end.
            if (offset + size > dataSize) {
                accepted = false;
                break;
            }
            data = static_cast<const u8*>(pixels) + offset;
        }
        // GL refuses compressed data whose byte count differs from what it works out for the
        // level, so LevelSize has to agree with it.
        if (entry->compressed)
            gl.CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), entry->internalFormat,
                                    static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, static_cast<GLsizei>(size),
                                    data);
        else
            gl.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(entry->internalFormat),
                          static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, entry->pixelFormat, entry->type, data);
        // An RGBA texture of 4 x 4 with three levels takes 64, 16 and 4 bytes, so its levels start
        // at 0, 64 and 80.
        offset += size;
    }
    if (!accepted) {
        DestroyTexture(&created);
        return false;
    }
    // GL's default minifying filter wants a full mipmap chain, and a texture with one level would
    // count as incomplete. With more levels the filter was set before the upload.
    if (levels == 1)
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Starting values: ApplyStagesGLES sends the stage's own filters and wrap modes when the
    // texture is used.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    *name = created;
    return true;
}

// Writes a rectangle of one level. Just six uncompressed layouts with a byte per channel are
// taken, and the layout must be the one the texture was made with. A negative level means level 0.
// True says that the call was sent: GL itself turns down a rectangle outside the level, and that
// error is not read here.
bool GFXDevice::UpdateTexture(u32 name, i32 level, u32 x, u32 y, u32 width, u32 height, const void* pixels,
                              u32 sourceFormat)
{
    if (name == 0 || !IsDrawingDriver())
        return false;
    GLenum format = 0;
    switch (sourceFormat) {
    case 1: format = GL_RGB; break;
    case 3: format = GL_RGBA; break;
    case 5: format = GL_BGRA_EXT; break;
    case 31: format = GL_LUMINANCE_ALPHA; break;
    case 32: format = GL_LUMINANCE; break;
    case 33: format = GL_ALPHA; break;
    default: return false;
    }
    const GLESFunctions& gl = *GLES2SharedFunctions::Current();
    if (caps.bTextureCombine || iDriverType == kDriverTypeGLES2)
        gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.TexSubImage2D(GL_TEXTURE_2D, level < 0 ? 0 : level, static_cast<GLint>(x), static_cast<GLint>(y),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), format, GL_UNSIGNED_BYTE, pixels);
    return true;
}

// The name is needed by GL and by the list, so it is zeroed last; the 0 makes a second call do
// nothing.
void GFXDevice::DestroyTexture(u32* name)
{
    if (name == nullptr || *name == 0 || !IsDrawingDriver())
        return;
    GLES2SharedFunctions::Current()->DeleteTextures(1, name);
    RemoveTextureName(internal.aTextures, internal.oTextureSlots, *name);
    *name = 0;
}

// Off-screen framebuffers --------------------------------------------------------------------

u32 GFXDevice::ReadFramebufferBinding() const
{
    // Where the binding cannot be asked for, the answer is 0, GL's name for the default
    // framebuffer, and callers restoring it go back there.
    if (!caps.bQueryFramebufferBinding)
        return 0;
    GLint binding = 0;
    GLES2SharedFunctions::Current()->GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &binding);
    return static_cast<u32>(binding);
}

// Works on the framebuffer the caller has bound. The colour is a texture, which the caller has
// checked; depth of kind 2 is a texture, of kind 3 a renderbuffer, and another kind fails.
bool GFXDevice::AttachGLES(const Attachment& color, const Attachment& depth)
{
    const GLESFunctions& gl = *GLES2SharedFunctions::Current();
    gl.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, color.iName, 0);
    if (depth.iKind == 3)
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth.iName);
    else if (depth.iKind == 2)
        gl.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D, depth.iName, 0);
    else
        return false;
    return true;
}

bool GFXDevice::CreateFramebufferGLES(const Attachment* color, const Attachment* depth, void* owner, u64* out,
                                      bool nested)
{
    if (out == nullptr)
        return false;
    *out = 0;
    if (!caps.bFramebufferObjects)
        return false;
    // A plain framebuffer needs a colour texture and a depth texture or renderbuffer. A nested one
    // may have depth alone, which must then be a texture; if it has a colour texture, it needs
    // depth as well, which is checked when attaching.
    if (nested) {
        if (color == nullptr && depth == nullptr)
            return false;
    } else if (color == nullptr || depth == nullptr || color->iKind != 2 || (depth->iKind != 2 && depth->iKind != 3)) {
        return false;
    }
    const GLESFunctions& gl = *GLES2SharedFunctions::Current();
    // Remembered so that a framebuffer can be made in the middle of an off-screen pass without
    // redirecting the drawing.
    const u32 bound = ReadFramebufferBinding();
    GLuint name = 0;
    gl.GenFramebuffersOES(1, &name);
    if (name == 0)
        return false;
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, name);
    bool attached;
    if (color != nullptr)
        attached = depth != nullptr && color->iKind == 2 && AttachGLES(*color, *depth);
    else
        attached = depth->iKind == 2;
    if (attached && color == nullptr)
        gl.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D, depth->iName, 0);
    // The status is asked only once everything is attached, so a failed attachment does not log a
    // misleading reason too.
    const bool complete = attached && CheckFramebufferStatus();
    // Put back before the result is looked at, so success and failure both leave the binding as it
    // was.
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, bound);
    if (!complete) {
        gl.DeleteFramebuffersOES(1, &name);
        return false;
    }
    *out = name;
    Array<FBOData>& table = nested ? internal.oNestedFramebuffers : internal.oFramebuffers;
    u32 at = 0;
    // Keeps the table sorted by name, on which FindFramebuffer's search depends: with 1, 4 and 7
    // present, 5 goes in at index 2.
    while (at < table.GetCount() && table[at].iName < name)
        ++at;
    // The entry keeps the pointers themselves, so both attachments, the owner and `out` must stay
    // valid while the framebuffer is listed.
    table.InsertAt(at, FBOData{name, color, depth, owner, out});
    return true;
}

namespace {

// Binary search of the table, kept sorted by name; its count when absent.
u32 FindFramebuffer(const Array<GFXDevice::FBOData>& table, u64 name)
{
    // The search narrows the half-open range from low to high to the first name not below the
    // wanted one. In {2, 5, 9}, a search for 5 ends at index 1; one for 6 stops at 9, does not
    // match and gives the count, 3.
    u32 low = 0, high = table.GetCount();
    while (low < high) {
        const u32 middle = (low + high) / 2;
        if (table[middle].iName < name)
            low = middle + 1;
        else
            high = middle;
    }
    return low < table.GetCount() && table[low].iName == name ? low : table.GetCount();
}

} // namespace

// Deletes the framebuffer and its entry. The slot keeps its value, so a caller that may come here
// again has to zero it.
void GFXDevice::DestroyFramebufferGLES(u64* slot, Array<FBOData>& table)
{
    if (slot == nullptr || *slot == 0)
        return;
    const GLuint name = static_cast<GLuint>(*slot);
    GLES2SharedFunctions::Current()->DeleteFramebuffersOES(1, &name);
    const u32 at = FindFramebuffer(table, *slot);
    if (at < table.GetCount())
        table.RemoveAt(at);
}

// Redirects drawing to a framebuffer from the plain table, and is refused while a nested target is
// set. iSavedFramebuffer holds a single binding, so each pass should be ended before the next
// begins.
bool GFXDevice::BeginOffscreen(u64 name)
{
    if (!IsDrawingDriver() || name == 0 || pNestedOffscreenColor != nullptr || pNestedOffscreenDepth != nullptr)
        return false;
    const u32 at = FindFramebuffer(internal.oFramebuffers, name);
    if (at == internal.oFramebuffers.GetCount())
        return false;
    const FBOData& entry = internal.oFramebuffers[at];
    // Must be read before the bind below, or EndOffscreen would return to this same framebuffer.
    internal.iSavedFramebuffer = ReadFramebufferBinding();
    GLES2SharedFunctions::Current()->BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(name));
    pOffscreenColor = entry.pColor;
    pOffscreenDepth = entry.pDepth;
    pOffscreenOwner = entry.pOwner;
    internal.iCurrentFramebuffer = name;
    // The last step in each of the four begin and end methods, after the target pointers have
    // changed; keep that order so the viewport is set up for the new target.
    SetupViewport();
    return true;
}

// Puts back the framebuffer that BeginOffscreen found. Without an open pass no binding is touched,
// the pointers are cleared all the same and the result is still true.
bool GFXDevice::EndOffscreen(u32)
{
    if (!IsDrawingDriver())
        return false;
    if (caps.bFramebufferObjects && internal.iCurrentFramebuffer != 0) {
        GLES2SharedFunctions::Current()->BindFramebufferOES(GL_FRAMEBUFFER_OES, internal.iSavedFramebuffer);
        internal.iSavedFramebuffer = 0;
    }
    pOffscreenColor = pOffscreenDepth = nullptr;
    pOffscreenOwner = nullptr;
    internal.iCurrentFramebuffer = 0;
    SetupViewport();
    return true;
}

// Redirects drawing once more, from within an off-screen pass or without one. Its saved binding,
// current name and targets have fields of their own, so those of the outer pass stay as they were.
bool GFXDevice::BeginNestedOffscreen(u64 name)
{
    if (!IsDrawingDriver() || name == 0)
        return false;
    const u32 at = FindFramebuffer(internal.oNestedFramebuffers, name);
    if (at == internal.oNestedFramebuffers.GetCount())
        return false;
    ClearNestedViewport();
    const FBOData& entry = internal.oNestedFramebuffers[at];
    // Where GL cannot be asked, the outer pass's framebuffer is taken from the device's own
    // record, which is 0 outside a pass. ReadFramebufferBinding would answer 0 there even inside
    // one, and the outer pass would lose its target.
    internal.iSavedNestedFramebuffer =
        caps.bQueryFramebufferBinding ? ReadFramebufferBinding() : internal.iCurrentFramebuffer;
    GLES2SharedFunctions::Current()->BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(name));
    pNestedOffscreenColor = entry.pColor;
    pNestedOffscreenDepth = entry.pDepth;
    pNestedOffscreenOwner = entry.pOwner;
    internal.iCurrentNestedFramebuffer = name;
    SetupViewport();
    return true;
}

// Returns to the framebuffer in use before the nested pass. The outer pass's fields were never
// changed, so it goes on, and BeginOffscreen is allowed again once the nested pointers are null.
bool GFXDevice::EndNestedOffscreen(u32)
{
    if (!IsDrawingDriver())
        return false;
    ClearNestedViewport();
    if (caps.bFramebufferObjects && internal.iCurrentNestedFramebuffer != 0) {
        GLES2SharedFunctions::Current()->BindFramebufferOES(GL_FRAMEBUFFER_OES,
                                                     static_cast<GLuint>(internal.iSavedNestedFramebuffer));
        internal.iSavedNestedFramebuffer = 0;
    }
    pNestedOffscreenColor = pNestedOffscreenDepth = nullptr;
    pNestedOffscreenOwner = nullptr;
    internal.iCurrentNestedFramebuffer = 0;
    SetupViewport();
    return true;
}

} // namespace Corvane::EngineCore
