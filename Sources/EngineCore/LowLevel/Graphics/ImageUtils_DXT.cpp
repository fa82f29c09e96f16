// S3TC block decoding and DDS files in memory.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

namespace Corvane::EngineCore {

namespace {

// Assembles the value from bytes, lowest first, so neither the alignment of p nor the byte order
// of the host matters: bytes 34 12 give 0x1234.
u32 U16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
u32 U32(const u8* p) { return U16(p) | U16(p + 2) << 16; }

struct PixelLayout {
    u32 size;
    // Byte offsets of the channels within one pixel of `size` bytes.
    u32 r, g, b;
    // Signed because -1 marks a layout without alpha; test it before using it as a shift.
    i32 a;
};

// Layouts that share a case are decoded identically. An unknown number answers false and leaves
// `out` as it was.
bool FindPixelLayout(u32 layout, PixelLayout& out)
{
    switch (layout) {
    case 1: out = {3, 0, 1, 2, -1}; return true;
    case 2: out = {3, 2, 1, 0, -1}; return true;
    case 3: case 4: out = {4, 0, 1, 2, 3}; return true;
    case 5: case 6: out = {4, 2, 1, 0, 3}; return true;
    case 7: case 8: out = {4, 1, 2, 3, 0}; return true;
    case 9: case 10: out = {4, 3, 2, 1, 0}; return true;
    default: return false;
    }
}

enum class BlockKind { DXT1, DXT3, DXT5 };

// The four colours of a colour block; no bit replication in the expansion of the 5-6-5 ends.
void ColourPalette(const u8* block, bool threeColourAllowed, u8 palette[4][3])
{
    const u32 c0 = U16(block), c1 = U16(block + 2);
    const u32 ends[2] = {c0, c1};
    for (u32 e = 0; e < 2; ++e) {
        // The low bits stay zero, so full red 0xF800 becomes 248 rather than 255, and full green
        // 0x07E0 becomes 252.
        palette[e][0] = static_cast<u8>((ends[e] >> 8) & 0xF8);
        palette[e][1] = static_cast<u8>((ends[e] >> 3) & 0xFC);
        palette[e][2] = static_cast<u8>((ends[e] << 3) & 0xF8);
    }
    // In DXT1 the order of the two ends selects the mode, and equal ends fall into the
    // three-colour one. DXT3 and DXT5 use four colours whatever the order.
    const bool fourColours = !threeColourAllowed || c1 < c0;
    for (u32 c = 0; c < 3; ++c) {
        const u32 e0 = palette[0][c], e1 = palette[1][c];
        if (fourColours) {
            // Adding 1 before dividing by 3 rounds to the nearest value: ends 248 and 0 give 165
            // and 83.
            palette[2][c] = static_cast<u8>((2 * e0 + e1 + 1) / 3);
            palette[3][c] = static_cast<u8>((e0 + 2 * e1 + 1) / 3);
        } else {
            palette[2][c] = static_cast<u8>((e0 + e1) >> 1);
            palette[3][c] = 0;
        }
    }
}

void AlphaPalette(u32 a0, u32 a1, u8 palette[8])
{
    palette[0] = static_cast<u8>(a0);
    palette[1] = static_cast<u8>(a1);
    // As with the colours, the order of the ends selects the mode: six steps between them, or four
    // steps plus the constants 0 and 255. Equal ends take the second.
    if (a1 < a0) {
        // Adding 3, half of 7 rounded down, rounds to nearest: for ends 255 and 0, k = 1 gives (6
        // * 255 + 3) / 7 = 219.
        for (u32 k = 1; k <= 6; ++k)
            palette[k + 1] = static_cast<u8>(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        // For ends 0 and 255, k = 1 gives (255 + 2) / 5 = 51.
        for (u32 k = 1; k <= 4; ++k)
            palette[k + 1] = static_cast<u8>(((5 - k) * a0 + k * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

// The sixteen pixels of a block, each already in the destination's byte order (the low bytes
// of the value, first byte lowest), so that writing a pixel is one store.
template <BlockKind kind>
void DecodeBlockPixels(const u8* block, const PixelLayout& pixel, u32 out[16])
{
    // DXT3 and DXT5 blocks put eight bytes of alpha before the colour half, which is laid out like
    // a DXT1 block.
    const u8* colourBlock = kind == BlockKind::DXT1 ? block : block + 8;
    u8 palette[4][3];
    ColourPalette(colourBlock, kind == BlockKind::DXT1, palette);
    const bool withAlpha = pixel.a >= 0;
    u32 colours[4];
    for (u32 e = 0; e < 4; ++e) {
        // Shifting by eight times the byte offset puts each channel in its final place: in layout
        // 5 red has offset 2 and goes to bits 16 to 23.
        colours[e] = u32(palette[e][0]) << (8 * pixel.r) | u32(palette[e][1]) << (8 * pixel.g) |
                     u32(palette[e][2]) << (8 * pixel.b);
        // DXT1 has no alpha half, so all four colours get 255 here. For the other kinds the alpha
        // byte must stay zero, because it is ORed in per pixel below.
        if (kind == BlockKind::DXT1 && withAlpha)
            colours[e] |= 255u << (8 * pixel.a);
    }
    // Two bits a pixel, row by row from the lowest bits: pixel 5, the second of the second row,
    // uses bits 10 and 11.
    const u32 indices = U32(colourBlock + 4);
    for (u32 k = 0; k < 16; ++k)
        out[k] = colours[(indices >> (2 * k)) & 3];
    if (kind == BlockKind::DXT1 || !withAlpha)
        return;
    const u32 alphaShift = 8 * u32(pixel.a);
    if (kind == BlockKind::DXT3) {
        // Four bits a pixel, the even pixel in the low half of the byte. Multiplying by 17 repeats
        // the digit, so 0xF becomes 255 and 8 becomes 136.
        for (u32 k = 0; k < 16; ++k)
            out[k] |= (((u32(block[k / 2]) >> (4 * (k & 1))) & 0xF) * 17) << alphaShift;
        return;
    }
    u8 palette8[8];
    AlphaPalette(block[0], block[1], palette8);
    u32 alphas[8];
    for (u32 i = 0; i < 8; ++i)
        alphas[i] = u32(palette8[i]) << alphaShift;
    // The six bytes after the two ends form 48 bits, three a pixel; pixel 15 uses bits 45 to 47,
    // which is why 64 bits are needed.
    u64 bits = 0;
    for (u32 i = 0; i < 6; ++i)
        bits |= u64(block[2 + i]) << (8 * i);
    for (u32 k = 0; k < 16; ++k)
        out[k] |= alphas[(bits >> (3 * k)) & 7];
}

void StorePixel(u8* out, u32 value, u32 size)
{
    // Splitting by shifts keeps the lowest byte first on any host. With a size of 3 the top byte
    // is dropped.
    const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    std::memcpy(out, bytes, size);
}

// Whole blocks store their four rows directly; blocks on a right or bottom edge that the picture
// cuts store only the pixels inside it.
template <BlockKind kind, u32 size>
void DecodeBlockRows(u32 width, u32 height, const u8* blocks, u8* destination, const PixelLayout& pixel)
{
    constexpr u32 blockBytes = kind == BlockKind::DXT1 ? 8 : 16;
    // Widened before adding 3 so that a size near the 32-bit limit cannot wrap. The division
    // rounds up: a width of 5 needs 2 blocks.
    const u64 across = (u64(width) + 3) / 4, down = (u64(height) + 3) / 4;
    const u64 pitch = u64(width) * size;
    for (u64 by = 0; by < down; ++by) {
        const u8* row = blocks + by * across * blockBytes;
        u8* line = destination + by * 4 * pitch;
        // At least 1, since `by` stays below `down`: a height of 6 leaves 2 rows for the second
        // block row.
        const u64 rows = height - by * 4 < 4 ? height - by * 4 : 4;
        for (u64 bx = 0; bx < across; ++bx) {
            u32 pixels[16];
            DecodeBlockPixels<kind>(row + bx * blockBytes, pixel, pixels);
            const u64 columns = width - bx * 4 < 4 ? width - bx * 4 : 4;
            u8* out = line + bx * 4 * size;
            if (rows == 4 && columns == 4) {
                for (u32 y = 0; y < 4; ++y, out += pitch)
                    for (u32 x = 0; x < 4; ++x)
                        StorePixel(out + x * size, pixels[y * 4 + x], size);
                continue;
            }
            for (u64 y = 0; y < rows; ++y, out += pitch)
                for (u64 x = 0; x < columns; ++x)
                    StorePixel(out + x * size, pixels[y * 4 + x], size);
        }
    }
}

// Decodes block rows [first, end) of the picture.
template <BlockKind kind>
void DecodeBand(u32 width, u32 height, const u8* blocks, u8* destination, const PixelLayout& pixel, u32 first,
                u32 end)
{
    constexpr u32 blockBytes = kind == BlockKind::DXT1 ? 8 : 16;
    const u64 across = (u64(width) + 3) / 4;
    // Only the band that reaches the bottom can have a height that is not a multiple of 4: for
    // height 10, block rows 2 to 3 give 10 - 8 = 2 pixel rows. Every band therefore cuts its last
    // blocks correctly on its own.
    const u32 bandHeight = static_cast<u32>((u64(end) * 4 < height ? u64(end) * 4 : height) - u64(first) * 4);
    blocks += u64(first) * across * blockBytes;
    destination += u64(first) * 4 * width * pixel.size;
    // FindPixelLayout yields sizes 3 and 4 only, so the else branch means 3.
    if (pixel.size == 4)
        DecodeBlockRows<kind, 4>(width, bandHeight, blocks, destination, pixel);
    else
        DecodeBlockRows<kind, 3>(width, bandHeight, blocks, destination, pixel);
}

// Blocks decode independently, so a large picture is decoded by several threads at once, each
// taking the next run of block rows until none is left: a thread the system starves only holds
// up the run it has taken. A small picture is not worth starting threads for.
constexpr u64 kBlocksPerThread = 16384;
constexpr u32 kMaxThreads = 8;
constexpr u32 kRowsPerRun = 2;

template <BlockKind kind>
void DecodeRuns(u32 width, u32 height, const u8* blocks, u8* destination, const PixelLayout& pixel,
                std::atomic<u32>& nextRun)
{
    const u32 down = static_cast<u32>((u64(height) + 3) / 4);
    for (;;) {
        // The atomic increment hands out each run once. Relaxed order is enough because runs write
        // separate rows, and the joins in DecodeBlockRows make the results visible to the caller.
        // The product is taken in 64 bits.
        const u64 first = u64(nextRun.fetch_add(1, std::memory_order_relaxed)) * kRowsPerRun;
        if (first >= down)
            return;
        // The last run may be short: with 5 block rows, run 2 covers only row 4.
        const u32 end = first + kRowsPerRun < down ? static_cast<u32>(first + kRowsPerRun) : down;
        DecodeBand<kind>(width, height, blocks, destination, pixel, static_cast<u32>(first), end);
    }
}

// Chooses between one thread and several for the whole picture. It shares its name with the
// two-parameter template above; a call that gives only the kind can match just this one, as `size`
// cannot be deduced.
template <BlockKind kind>
void DecodeBlockRows(u32 width, u32 height, const u8* blocks, u8* destination, const PixelLayout& pixel)
{
    const u32 down = static_cast<u32>((u64(height) + 3) / 4);
    const u64 total = u64((u64(width) + 3) / 4) * down;
    // A 1024 x 1024 picture has 65536 blocks and asks for 4 threads; 512 x 512 asks for 1 and
    // stays on the calling thread.
    u64 threads = total / kBlocksPerThread;
    // The library may answer 0 when it does not know, which also leads to the single-threaded
    // path.
    const u32 processors = std::thread::hardware_concurrency();
    threads = threads < processors ? threads : processors;
    threads = threads < kMaxThreads ? threads : kMaxThreads;
    if (threads < 2) {
        DecodeBand<kind>(width, height, blocks, destination, pixel, 0, down);
        return;
    }
    std::atomic<u32> nextRun{0};
    std::thread helpers[kMaxThreads];
    u32 started = 0;
    // The calling thread counts as one of the threads, so at most threads - 1 helpers are started.
    for (; started + 1 < threads; ++started) {
        try {
            // std::thread copies its arguments, so the shared counter needs std::ref. Both
            // references point into frames that outlive the helpers, because they are joined
            // before returning.
            helpers[started] = std::thread(DecodeRuns<kind>, width, height, blocks, destination, std::cref(pixel),
                                           std::ref(nextRun));
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones running and this one share the runs
        }
    }
    DecodeRuns<kind>(width, height, blocks, destination, pixel, nextRun);
    // Destroying a joinable std::thread terminates the program, and the picture is complete only
    // once every helper has finished its last run.
    for (u32 i = 0; i < started; ++i)
        helpers[i].join();
}

bool DecodeBlocks(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout, BlockKind kind)
{
    PixelLayout pixel{};
    if (!FindPixelLayout(layout, pixel) || blocks == nullptr || destination == nullptr)
        return false;
    // Turns the run-time kind into a template argument, so the block loops are compiled separately
    // for each kind.
    if (kind == BlockKind::DXT1)
        DecodeBlockRows<BlockKind::DXT1>(width, height, blocks, destination, pixel);
    else if (kind == BlockKind::DXT3)
        DecodeBlockRows<BlockKind::DXT3>(width, height, blocks, destination, pixel);
    else
        DecodeBlockRows<BlockKind::DXT5>(width, height, blocks, destination, pixel);
    return true;
}

// The four magic bytes plus the 124-byte header; the pixel data start here.
constexpr u32 kDDSHeaderEnd = 128;

} // namespace

// Partial blocks count as whole ones: 5 x 5 pixels with 8-byte blocks take 2 * 2 * 8 = 32 bytes.
u64 ImageUtils::GetDXTDataSize(u32 width, u32 height, u32 blockBytes)
{
    return u64((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
}

bool ImageUtils::DecodeDXT1(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout)
{
    return DecodeBlocks(width, height, blocks, destination, layout, BlockKind::DXT1);
}

bool ImageUtils::DecodeDXT3(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout)
{
    return DecodeBlocks(width, height, blocks, destination, layout, BlockKind::DXT3);
}

bool ImageUtils::DecodeDXT5(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout)
{
    return DecodeBlocks(width, height, blocks, destination, layout, BlockKind::DXT5);
}

// On a false answer the size and mip count may already have been written, so callers must not take
// them as valid. The format and bytes per pixel are set only on success.
bool ImageUtils::ReadDDSHeader(const u8* data, u32 size, u32& width, u32& height, u32& bytesPerPixel, u32& format,
                               u32& mipCount)
{
    // A file of 125 to 127 bytes lacks the end of the header: refuse it rather than read past.
    if (data == nullptr || size < kDDSHeaderEnd || std::memcmp(data, "DDS ", 4) != 0)
        return false;
    height = U32(data + 12);
    width = U32(data + 16);
    // A stored count of 0 is reported as 1, the picture itself.
    mipCount = U32(data + 28) > 1 ? U32(data + 28) : 1;
    const u32 flags = U32(data + 80), bits = U32(data + 88);
    // Uncompressed RGB: only 32 bits with alpha or 24 without are accepted.
    if ((flags & 0x40) != 0) {
        const bool alpha = (flags & 0x1) != 0;
        if (bits != (alpha ? 32u : 24u))
            return false;
        format = alpha ? 7 : 1;
        bytesPerPixel = alpha ? 4 : 3;
        return true;
    }
    if ((flags & 0x4) == 0)
        return false;
    if (std::memcmp(data + 84, "DXT5", 4) == 0)
        format = 13, bytesPerPixel = 4;
    else if (std::memcmp(data + 84, "DXT3", 4) == 0)
        format = 12, bytesPerPixel = 4;
    else if (std::memcmp(data + 84, "DXT1", 4) == 0)
        format = 11, bytesPerPixel = 3;
    else
        return false;
    return true;
}

// Writes the first level only. The destination must hold width * height * bytesPerPixel bytes as
// ReadDDSHeader reports them; its size is not passed in.
bool ImageUtils::DecodeDDS(const u8* data, u32 size, u8* destination)
{
    u32 width = 0, height = 0, bytesPerPixel = 0, format = 0, mips = 0;
    if (destination == nullptr || !ReadDDSHeader(data, size, width, height, bytesPerPixel, format, mips))
        return false;
    const u8* pixels = data + kDDSHeaderEnd;
    const u64 available = size - kDDSHeaderEnd;
    if (format == 1 || format == 7) {
        const u64 count = u64(width) * height;
        // Stops before the first pixel the file does not hold completely. The rest of the
        // destination keeps its contents, and the answer is still true.
        for (u64 i = 0; i < count && (i + 1) * bytesPerPixel <= available; ++i) {
            const u8* in = pixels + i * bytesPerPixel;
            u8* out = destination + i * bytesPerPixel;
            // Swaps the first and third bytes, turning blue-first pixels into red-first ones.
            out[0] = in[2], out[1] = in[1], out[2] = in[0];
            if (bytesPerPixel == 4)
                out[3] = in[3];
        }
        return true;
    }
    // Blocks the file lacks decode from zeros rather than from beyond its end.
    const u64 needed = GetDXTDataSize(width, height, format == 11 ? 8 : 16);
    // The upper bound also keeps the casts to u32 below exact.
    if (needed == 0 || needed > 0x7FFFFFFFu)
        return false;
    u8* scratch = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(needed), MemoryCategory::Textures));
    if (scratch == nullptr)
        return false;
    std::memset(scratch, 0, static_cast<size_t>(needed));
    std::memcpy(scratch, pixels, static_cast<size_t>(available < needed ? available : needed));
    // Layout 1 writes 3 bytes a pixel and layout 3 writes 4, which must agree with the
    // bytesPerPixel ReadDDSHeader gives for these formats.
    const bool decoded = format == 11   ? DecodeDXT1(width, height, scratch, destination, 1)
                         : format == 12 ? DecodeDXT3(width, height, scratch, destination, 3)
                                        : DecodeDXT5(width, height, scratch, destination, 3);
    Memory::Free(scratch, static_cast<u32>(needed));
    return decoded;
}

} // namespace Corvane::EngineCore
