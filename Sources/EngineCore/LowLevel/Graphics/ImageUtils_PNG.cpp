// PNG pictures through LodePNG.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstdlib>
#include <cstring>

#include <lodepng.h>

namespace Corvane::EngineCore {

namespace {

// Copies rows in reverse order: LodePNG gives the top row first.
void CopyRowsUpsideDown(const u8* source, u32 width, u32 height, u32 channels, u8* destination)
{
    const u64 pitch = u64(width) * channels;
    for (u32 row = 0; row < height; ++row)
        std::memcpy(destination + u64(height - 1 - row) * pitch, source + u64(row) * pitch, static_cast<size_t>(pitch));
}

} // namespace

bool ImageUtils::GetPNGImageInfo(const u8* data, u32 size, u32& width, u32& height, u32& channels)
{
    if (data == nullptr || size == 0)
        return false;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_inspect(&w, &h, &state, data, size);
    const LodePNGColorType type = state.info_png.color.colortype;
    lodepng_state_cleanup(&state);
    if (error != 0) {
        Log::Warning(LogCategory::LoadSave, lodepng_error_text(error));
        return false;
    }
    width = w;
    height = h;
    channels = type > 3 || type == 1 ? 4 : 3;
    return true;
}

u64 ImageUtils::GetPNGDecodeWorkBytes(const u8* data, u32 size, u32 width, u32 height)
{
    if (data == nullptr || size == 0)
        return 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_inspect(&w, &h, &state, data, size);
    const u64 bitsPerPixel = lodepng_get_bpp(&state.info_png.color);
    const bool interlaced = state.info_png.interlace_method != 0;
    const LodePNGColorType type = state.info_png.color.colortype;
    lodepng_state_cleanup(&state);
    if (error != 0)
        return 0;
    const u64 channels = type > 3 || type == 1 ? 4 : 3;
    const u64 scanlines = ((u64(w) * bitsPerPixel + 7) / 8 + 1) * h;
    const u64 picture = u64(w) * h * channels;
    return scanlines * (interlaced ? 2 : 1) + picture + (w == width && h == height ? 0 : picture);
}

bool ImageUtils::DecodePNG(const u8* data, u32 size, u32 width, u32 height, u8* destination)
{
    u32 pictureWidth = 0, pictureHeight = 0, channels = 0;
    if (data == nullptr || size == 0 || width == 0 || height == 0 || destination == nullptr ||
        !GetPNGImageInfo(data, size, pictureWidth, pictureHeight, channels))
        return false;
    const u64 pictureBytes = u64(pictureWidth) * pictureHeight * channels;
    if (pictureBytes == 0 || pictureBytes > kMaxDecodedBytes || u64(width) * height * channels > kMaxDecodedBytes)
        return false;
    unsigned char* decoded = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = channels == 4 ? lodepng_decode32(&decoded, &w, &h, data, size)
                                         : lodepng_decode24(&decoded, &w, &h, data, size);
    if (error != 0) {
        std::free(decoded);
        Log::Warning(LogCategory::LoadSave, lodepng_error_text(error));
        return false;
    }
    bool done = true;
    if (w == width && h == height) {
        CopyRowsUpsideDown(decoded, w, h, channels, destination);
    } else {
        u8* scratch = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(pictureBytes), MemoryCategory::Textures));
        if (scratch == nullptr) {
            done = false;
        } else {
            CopyRowsUpsideDown(decoded, w, h, channels, scratch);
            Resize(w, h, channels, scratch, width, height, destination, 0);
            Memory::Free(scratch, static_cast<u32>(pictureBytes));
        }
    }
    // LodePNG's buffers come from the C library.
    std::free(decoded);
    return done;
}

} // namespace Corvane::EngineCore
