// PNG pictures through LodePNG.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstdlib>
#include <cstring>
#include <vector>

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

// The common picture, eight-bit RGB or RGBA without interlacing, is read here row by row straight
// into its destination: LodePNG would inflate every scanline into one buffer and convert into a
// second before the rows are copied, two picture-sized blocks and two passes more. Anything else,
// and any file this path does not take in whole (a chunk LodePNG reads, a broken CRC, a stream
// that does not end at the last row), goes to LodePNG, which gives its own answer and line.
enum class DirectResult { Decoded, Stopped, NotTaken };

u32 ReadBigEndian(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }

u8 Paeth(u8 left, u8 up, u8 upLeft)
{
    const int p = int(left) + int(up) - int(upLeft);
    const int pa = p > left ? p - left : left - p;
    const int pb = p > up ? p - up : up - p;
    const int pc = p > upLeft ? p - upLeft : upLeft - p;
    if (pa <= pb && pa <= pc)
        return left;
    return pb <= pc ? up : upLeft;
}

// Reconstructs one row from its filtered bytes; `up` is the row above (null for the first).
bool Unfilter(u8 filter, const u8* in, const u8* up, u8* out, u32 bytes, u32 pixelBytes)
{
    switch (filter) {
    case 0:
        std::memcpy(out, in, bytes);
        return true;
    case 1:
        for (u32 i = 0; i < bytes; ++i)
            out[i] = u8(in[i] + (i >= pixelBytes ? out[i - pixelBytes] : 0));
        return true;
    case 2:
        for (u32 i = 0; i < bytes; ++i)
            out[i] = u8(in[i] + (up != nullptr ? up[i] : 0));
        return true;
    case 3:
        for (u32 i = 0; i < bytes; ++i) {
            const u32 left = i >= pixelBytes ? out[i - pixelBytes] : 0;
            const u32 above = up != nullptr ? up[i] : 0;
            out[i] = u8(in[i] + ((left + above) >> 1));
        }
        return true;
    case 4:
        for (u32 i = 0; i < bytes; ++i) {
            const u8 left = i >= pixelBytes ? out[i - pixelBytes] : 0;
            const u8 above = up != nullptr ? up[i] : 0;
            const u8 upLeft = up != nullptr && i >= pixelBytes ? up[i - pixelBytes] : 0;
            out[i] = u8(in[i] + Paeth(left, above, upLeft));
        }
        return true;
    default:
        return false;
    }
}

// Whether LodePNG would read something from an ancillary chunk of this type: such a file goes to
// it, so that what it checks in them is still checked.
bool AncillaryReadByLodePNG(const u8* type)
{
    static const char* const kRead[] = {"tRNS", "bKGD", "tIME", "pHYs", "gAMA", "cHRM", "sRGB",
                                        "iCCP", "sBIT", "cICP", "mDCv", "cLLi", "eXIf", "mDCV", "cLLI"};
    for (const char* name : kRead)
        if (std::memcmp(type, name, 4) == 0)
            return true;
    return false;
}

DirectResult DecodeRowsDirect(const u8* data, u32 size, u8* destination, bool (*shouldStop)())
{
    static const u8 kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0)
        return DirectResult::NotTaken;
    const u8* header = data + 8;
    if (ReadBigEndian(header) != 13 || std::memcmp(header + 4, "IHDR", 4) != 0)
        return DirectResult::NotTaken;
    const u32 width = ReadBigEndian(header + 8);
    const u32 height = ReadBigEndian(header + 12);
    const u8 depth = header[16], colour = header[17];
    if (width == 0 || height == 0 || depth != 8 || (colour != 2 && colour != 6) || header[18] != 0 ||
        header[19] != 0 || header[20] != 0)
        return DirectResult::NotTaken;
    // The chunks are walked and checked once before anything is inflated.
    u32 at = 8;
    bool ended = false, inImage = false, imageDone = false;
    u32 imageChunks = 0;
    while (!ended) {
        if (size - at < 12)
            return DirectResult::NotTaken;
        const u32 length = ReadBigEndian(data + at);
        if (length > size - at - 12)
            return DirectResult::NotTaken;
        const u8* type = data + at + 4;
        const u32 crc = u32(crc32(0, type, length + 4));
        if (crc != ReadBigEndian(data + at + 8 + length))
            return DirectResult::NotTaken;
        const bool image = std::memcmp(type, "IDAT", 4) == 0;
        if (image) {
            if (imageDone)
                return DirectResult::NotTaken;
            inImage = true;
            ++imageChunks;
        } else {
            imageDone = inImage;
            if (std::memcmp(type, "IEND", 4) == 0)
                ended = true;
            else if (at == 8 ? false : (type[0] & 0x20) == 0 || AncillaryReadByLodePNG(type))
                return DirectResult::NotTaken;
        }
        at += 12 + length;
    }
    if (imageChunks == 0)
        return DirectResult::NotTaken;

    const u32 pixelBytes = colour == 6 ? 4 : 3;
    const u32 rowBytes = width * pixelBytes;
    std::vector<u8> filtered(size_t(rowBytes) + 1);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return DirectResult::NotTaken;
    at = 8;
    // Hands the stream the next image chunk's data once it has used the last one's.
    auto feed = [&]() {
        while (stream.avail_in == 0 && at < size) {
            const u32 length = ReadBigEndian(data + at);
            const u8* type = data + at + 4;
            at += 12 + length;
            if (std::memcmp(type, "IDAT", 4) == 0) {
                stream.next_in = const_cast<u8*>(type + 4);
                stream.avail_in = length;
            } else if (std::memcmp(type, "IEND", 4) == 0) {
                at = size;
            }
        }
    };
    DirectResult result = shouldStop != nullptr && shouldStop() ? DirectResult::Stopped : DirectResult::Decoded;
    const u64 pitch = rowBytes;
    u64 sinceLook = 0;
    int status = Z_OK;
    for (u32 row = 0; row < height && result == DirectResult::Decoded; ++row) {
        stream.next_out = filtered.data();
        stream.avail_out = rowBytes + 1;
        // A stream that ends early, breaks or runs out of input (Z_BUF_ERROR once every chunk is
        // fed) is LodePNG's to report.
        while (stream.avail_out != 0) {
            feed();
            if (status == Z_STREAM_END) {
                result = DirectResult::NotTaken;
                break;
            }
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                result = DirectResult::NotTaken;
                break;
            }
        }
        if (result != DirectResult::Decoded)
            break;
        u8* out = destination + u64(height - 1 - row) * pitch;
        const u8* up = row != 0 ? out + pitch : nullptr;
        if (!Unfilter(filtered[0], filtered.data() + 1, up, out, rowBytes, pixelBytes)) {
            result = DirectResult::NotTaken;
            break;
        }
        sinceLook += rowBytes;
        if (sinceLook >= kInflateStep && shouldStop != nullptr) {
            sinceLook = 0;
            if (shouldStop())
                result = DirectResult::Stopped;
        }
    }
    // The stream must end right after the last row, as LodePNG requires of it.
    u8 extra = 0;
    while (result == DirectResult::Decoded && status == Z_OK) {
        stream.next_out = &extra;
        stream.avail_out = 1;
        feed();
        status = inflate(&stream, Z_NO_FLUSH);
        if ((status != Z_OK && status != Z_STREAM_END) || stream.avail_out == 0)
            result = DirectResult::NotTaken;
    }
    inflateEnd(&stream);
    return result;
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
    if (pictureWidth == width && pictureHeight == height) {
        const DirectResult direct = DecodeRowsDirect(data, size, destination, shouldStop);
        if (direct != DirectResult::NotTaken)
            return direct == DirectResult::Decoded;
    }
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
