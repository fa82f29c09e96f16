#include "EngineCore/LowLevel/Graphics/GFXDevice/GLPVRTCDecoder.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <GLES2/gl2ext.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace Corvane::EngineCore {

namespace {

constexpr const char* kExtension = "GL_IMG_texture_compression_pvrtc";

struct LibraryState {
    GLPVRTCEntries driver;
    std::mutex mutex;
    // The driver's extension lists seen so far, each with ours added; the texts stay put for the
    // life of the process, as the driver's own do.
    std::map<std::string, std::string> lists;
};

LibraryState& State(unsigned library)
{
    static LibraryState states[GLPVRTCDecoder::kLibraryCount];
    return states[library];
}

// A whole name of the space-separated list.
bool HasName(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == '\0' || p[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

// Asked of the current context at each upload: each context has its own driver.
bool DriverHasPVRTC(const GLPVRTCEntries& driver)
{
    const GLubyte* list = driver.GetString(GL_EXTENSIONS);
    return list != nullptr && HasName(reinterpret_cast<const char*>(list), kExtension);
}

bool IsPVRTC(GLenum format, bool& twoBits, bool& alpha)
{
    switch (format) {
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: twoBits = true, alpha = false; return true;
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: twoBits = false, alpha = false; return true;
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: twoBits = true, alpha = true; return true;
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: twoBits = false, alpha = true; return true;
    default: return false;
    }
}

bool IsPowerOfTwo(GLsizei value) { return value > 0 && (value & (value - 1)) == 0; }

// What the extension takes: power-of-two sides, no border, and data covering the level's block
// grid (at least 2 x 2 blocks). Only that much of the data is read.
bool Decodable(GLint level, GLsizei width, GLsizei height, GLint border, GLsizei size, bool twoBits)
{
    if (level < 0 || border != 0 || size < 0 || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    const u64 pixels = u64(width) * u64(height) * 4;
    return u64(size) >= ImageUtils::GetPVRTCDataSize(u32(width), u32(height), twoBits) &&
           pixels <= ImageUtils::kMaxDecodedBytes;
}

// The level as RGBA8 texels: the decoded colours, opaque for the formats without alpha. False
// when there is no room to decode it.
bool UploadDecoded(const GLPVRTCEntries& driver, GLenum target, GLint level, GLsizei width, GLsizei height,
                   bool twoBits, bool alpha, const u8* blocks)
{
    const u32 bytes = u32(width) * u32(height) * 4;
    u8* texels = nullptr;
    if (blocks != nullptr) {
        texels = static_cast<u8*>(CORVANE_ALLOC(bytes, MemoryCategory::Textures));
        if (texels == nullptr)
            return false;
        if (!ImageUtils::DecompressPVRTC(blocks, twoBits, u32(width), u32(height), texels)) {
            Memory::Free(texels, bytes);
            return false;
        }
        if (!alpha)
            for (u32 i = 3; i < bytes; i += 4)
                texels[i] = 255;
    }
    // Rows of RGBA8 texels are whole words: only a wider alignment would pad them.
    GLint alignment = 4;
    driver.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    if (alignment > 4)
        driver.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    driver.TexImage2D(target, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    if (alignment > 4)
        driver.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (texels != nullptr)
        Memory::Free(texels, bytes);
    return true;
}

template <unsigned L>
const GLubyte* GL_APIENTRY GetString(GLenum name)
{
    LibraryState& state = State(L);
    const GLubyte* text = state.driver.GetString(name);
    if (name != GL_EXTENSIONS || text == nullptr || HasName(reinterpret_cast<const char*>(text), kExtension))
        return text;
    const std::string list(reinterpret_cast<const char*>(text));
    std::lock_guard<std::mutex> lock(state.mutex);
    auto [entry, added] = state.lists.try_emplace(list);
    if (added) {
        std::string& extended = entry->second;
        extended = list;
        const bool spaced = !list.empty() && list.back() == ' ';
        if (!list.empty() && !spaced)
            extended += ' ';
        extended += kExtension;
        if (spaced)
            extended += ' ';
    }
    return reinterpret_cast<const GLubyte*>(entry->second.c_str());
}

template <unsigned L>
void GL_APIENTRY CompressedTexImage2D(GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height,
                                      GLint border, GLsizei size, const void* data)
{
    const GLPVRTCEntries& driver = State(L).driver;
    bool twoBits = false, alpha = false;
    if (IsPVRTC(format, twoBits, alpha) && !DriverHasPVRTC(driver) &&
        Decodable(level, width, height, border, size, twoBits) &&
        UploadDecoded(driver, target, level, width, height, twoBits, alpha, static_cast<const u8*>(data)))
        return;
    driver.CompressedTexImage2D(target, level, format, width, height, border, size, data);
}

template <unsigned L>
GLPVRTCEntries Install(const GLPVRTCEntries& driver)
{
    State(L).driver = driver;
    GLPVRTCEntries entries = driver;
    entries.GetString = &GetString<L>;
    entries.CompressedTexImage2D = &CompressedTexImage2D<L>;
    return entries;
}

} // namespace

bool GLPVRTCDecoder::DecodesInSoftware(Library library)
{
    const GLPVRTCEntries& driver = State(library).driver;
    return driver.GetString != nullptr && !DriverHasPVRTC(driver);
}

GLPVRTCEntries GLPVRTCDecoder::Over(const GLPVRTCEntries& driver, Library library)
{
    if (driver.GetString == nullptr || driver.CompressedTexImage2D == nullptr || driver.TexImage2D == nullptr ||
        driver.GetIntegerv == nullptr || driver.PixelStorei == nullptr)
        return driver;
    return library == kLibraryGLES ? Install<kLibraryGLES>(driver) : Install<kLibraryGLES2>(driver);
}

} // namespace Corvane::EngineCore
