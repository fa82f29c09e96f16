// PNG pictures through LodePNG.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstdlib>
#include <cstring>

#include <lodepng.h>
#include <zlib.h>

namespace Corvane::EngineCore {

namespace {

// Copies rows in reverse order: LodePNG gives the top row first.
void CopyRowsUpsideDown(const u8* source, u32 width, u32 height, u32 channels, u8* destination)
{
    const u64 pitch = u64(width) * channels;
    for (u32 row = 0; row < height; ++row)
        std::memcpy(destination + u64(height - 1 - row) * pitch, source + u64(row) * pitch, static_cast<size_t>(pitch));
}

// What the zlib streams of one decode may still inflate to. A stream of a few kilobytes can
// inflate to megabytes, and a file may hold any number of them: the image data is held to the
// scanlines its header declares, and the ancillary chunks LodePNG inflates (colour profiles; the
// texts are not read) share a small allowance, past which what they hold is cut short, unused.
struct InflateBound {
    u64 imageBytes;
    u64 ancillaryBytes;
    bool imageTooLarge;
    // Asked between steps of an inflate: true ends the decode.
    bool (*shouldStop)();
    bool stopped;
};

// What an inflate writes between two looks at the stop function.
constexpr u64 kInflateStep = 1u << 20;

// The bytes of the filtered scanlines LodePNG inflates for a picture: a filter byte per row of
// each of the seven passes of an interlaced picture, per row of the picture otherwise.
u64 ScanlineBytes(u64 width, u64 height, u64 bitsPerPixel, bool interlaced)
{
    if (!interlaced)
        return ((width * bitsPerPixel + 7) / 8 + 1) * height;
    static const u64 kStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
    static const u64 kStepX[7] = {8, 8, 4, 4, 2, 2, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    u64 total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const u64 w = (width + kStepX[pass] - kStartX[pass] - 1) / kStepX[pass];
        const u64 h = (height + kStepY[pass] - kStartY[pass] - 1) / kStepY[pass];
        if (w != 0 && h != 0)
            total += ((w * bitsPerPixel + 7) / 8 + 1) * h;
    }
    return total;
}

// LodePNG's zlib hook. It hands the image data with the decoder's settings, whose output limit
// is 0, and an ancillary chunk with that limit set to the chunk's own maximum. The output is
// appended to *out (LodePNG frees it with the C library).
unsigned BoundedInflate(unsigned char** out, size_t* outSize, const unsigned char* in, size_t inSize,
                        const LodePNGDecompressSettings* settings)
{
    InflateBound& bound = *static_cast<InflateBound*>(const_cast<void*>(settings->custom_context));
    const bool image = settings->max_output_size == 0;
    u64 limit = image ? bound.imageBytes : bound.ancillaryBytes;
    if (!image && limit > settings->max_output_size)
        limit = settings->max_output_size;
    // An ancillary chunk keeps a byte at least: LodePNG takes an empty profile for a broken file.
    if (!image && limit == 0)
        limit = 1;
    // One byte more than allowed tells a stream that goes on from one that ends there.
    const u64 total = *outSize + limit + 1;
    if (total > ImageUtils::kMaxDecodedBytes)
        return 1;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(*out, static_cast<size_t>(total)));
    if (grown == nullptr)
        return 1;
    *out = grown;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return 1;
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<uInt>(inSize);
    stream.next_out = grown + *outSize;
    // The room is handed over a step at a time; the stream's end or the input's ends the loop.
    const u64 room = limit + 1;
    u64 given = 0;
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out == 0 && given < room) {
        if (bound.shouldStop != nullptr && bound.shouldStop()) {
            bound.stopped = true;
            inflateEnd(&stream);
            return 1;
        }
        const u64 step = room - given < kInflateStep ? room - given : kInflateStep;
        stream.avail_out = static_cast<uInt>(step);
        given += step;
        result = inflate(&stream, Z_NO_FLUSH);
    }
    const u64 produced = given - stream.avail_out;
    inflateEnd(&stream);
    if (produced > limit) {
        if (image) {
            bound.imageTooLarge = true;
            return 1;
        }
        // Cut short: nothing here reads what an ancillary chunk holds.
        bound.ancillaryBytes -= limit < bound.ancillaryBytes ? limit : bound.ancillaryBytes;
        *outSize += static_cast<size_t>(limit);
        return 0;
    }
    if (result != Z_STREAM_END)
        return 1;
    if (!image)
        bound.ancillaryBytes -= produced < bound.ancillaryBytes ? produced : bound.ancillaryBytes;
    *outSize += static_cast<size_t>(produced);
    return 0;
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
    const u64 scanlines = ScanlineBytes(w, h, bitsPerPixel, false);
    const u64 picture = u64(w) * h * channels;
    return scanlines * (interlaced ? 2 : 1) + picture + (w == width && h == height ? 0 : picture);
}

bool ImageUtils::DecodePNG(const u8* data, u32 size, u32 width, u32 height, u8* destination, bool (*shouldStop)())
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
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&w, &h, &state, data, size);
    InflateBound bound{ScanlineBytes(w, h, lodepng_get_bpp(&state.info_png.color), state.info_png.interlace_method != 0),
                       kMaxPNGAncillaryBytes, false, shouldStop, false};
    state.decoder.read_text_chunks = 0;
    state.decoder.remember_unknown_chunks = 0;
    state.decoder.zlibsettings.max_output_size = 0;
    state.decoder.zlibsettings.custom_zlib = BoundedInflate;
    state.decoder.zlibsettings.custom_context = &bound;
    // An ancillary chunk's hook call must be told from the image data's by its nonzero limit.
    if (state.decoder.max_icc_size == 0)
        state.decoder.max_icc_size = kMaxPNGAncillaryBytes;
    state.info_raw.colortype = channels == 4 ? LCT_RGBA : LCT_RGB;
    state.info_raw.bitdepth = 8;
    if (error == 0)
        error = lodepng_decode(&decoded, &w, &h, &state, data, size);
    lodepng_state_cleanup(&state);
    if (error != 0) {
        std::free(decoded);
        if (bound.stopped)
            return false;
        if (bound.imageTooLarge)
            Log::WarningF(LogCategory::LoadSave,
                          "PNG picture refused: its image data inflate to more than the %llu bytes its header declares",
                          static_cast<unsigned long long>(bound.imageBytes));
        else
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
            done = Resize(w, h, channels, scratch, width, height, destination, 0, shouldStop);
            Memory::Free(scratch, static_cast<u32>(pictureBytes));
        }
    }
    // LodePNG's buffers come from the C library.
    std::free(decoded);
    return done;
}

} // namespace Corvane::EngineCore
