// S3TC block decoding and DDS files in memory.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

u32 U16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
u32 U32(const u8* p) { return U16(p) | U16(p + 2) << 16; }

struct PixelLayout {
    u32 size;
    u32 r, g, b;
    i32 a;
};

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
        palette[e][0] = static_cast<u8>((ends[e] >> 8) & 0xF8);
        palette[e][1] = static_cast<u8>((ends[e] >> 3) & 0xFC);
        palette[e][2] = static_cast<u8>((ends[e] << 3) & 0xF8);
    }
    const bool fourColours = !threeColourAllowed || c1 < c0;
    for (u32 c = 0; c < 3; ++c) {
        const u32 e0 = palette[0][c], e1 = palette[1][c];
        if (fourColours) {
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
    if (a1 < a0) {
        for (u32 k = 1; k <= 6; ++k)
            palette[k + 1] = static_cast<u8>(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        for (u32 k = 1; k <= 4; ++k)
            palette[k + 1] = static_cast<u8>(((5 - k) * a0 + k * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

void DecodeBlock(const u8* block, BlockKind kind, u8 alphas[16], u8 colours[16][3])
{
    const u8* colourBlock = kind == BlockKind::DXT1 ? block : block + 8;
    u8 palette[4][3];
    ColourPalette(colourBlock, kind == BlockKind::DXT1, palette);
    const u32 indices = U32(colourBlock + 4);
    for (u32 k = 0; k < 16; ++k)
        std::memcpy(colours[k], palette[(indices >> (2 * k)) & 3], 3);
    if (kind == BlockKind::DXT1) {
        std::memset(alphas, 255, 16);
    } else if (kind == BlockKind::DXT3) {
        for (u32 k = 0; k < 16; ++k)
            alphas[k] = static_cast<u8>(((block[k / 2] >> (4 * (k & 1))) & 0xF) * 17);
    } else {
        u8 palette8[8];
        AlphaPalette(block[0], block[1], palette8);
        u64 bits = 0;
        for (u32 i = 0; i < 6; ++i)
            bits |= u64(block[2 + i]) << (8 * i);
        for (u32 k = 0; k < 16; ++k)
            alphas[k] = palette8[(bits >> (3 * k)) & 7];
    }
}

bool DecodeBlocks(u32 width, u32 height, const u8* blocks, u8* destination, u32 layout, BlockKind kind)
{
    PixelLayout pixel{};
    if (!FindPixelLayout(layout, pixel) || blocks == nullptr || destination == nullptr)
        return false;
    const u32 blockBytes = kind == BlockKind::DXT1 ? 8 : 16;
    const u32 across = (width + 3) / 4, down = (height + 3) / 4;
    for (u32 by = 0; by < down; ++by) {
        for (u32 bx = 0; bx < across; ++bx) {
            u8 alphas[16], colours[16][3];
            DecodeBlock(blocks + (u64(by) * across + bx) * blockBytes, kind, alphas, colours);
            for (u32 k = 0; k < 16; ++k) {
                const u32 x = bx * 4 + (k & 3), y = by * 4 + k / 4;
                if (x >= width || y >= height)
                    continue;
                u8* out = destination + (u64(y) * width + x) * pixel.size;
                out[pixel.r] = colours[k][0], out[pixel.g] = colours[k][1], out[pixel.b] = colours[k][2];
                if (pixel.a >= 0)
                    out[pixel.a] = alphas[k];
            }
        }
    }
    return true;
}

constexpr u32 kDDSHeaderEnd = 128;

} // namespace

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

bool ImageUtils::ReadDDSHeader(const u8* data, u32 size, u32& width, u32& height, u32& bytesPerPixel, u32& format,
                               u32& mipCount)
{
    // A file of 125 to 127 bytes lacks the end of the header: refuse it rather than read past.
    if (data == nullptr || size < kDDSHeaderEnd || std::memcmp(data, "DDS ", 4) != 0)
        return false;
    height = U32(data + 12);
    width = U32(data + 16);
    mipCount = U32(data + 28) > 1 ? U32(data + 28) : 1;
    const u32 flags = U32(data + 80), bits = U32(data + 88);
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

bool ImageUtils::DecodeDDS(const u8* data, u32 size, u8* destination)
{
    u32 width = 0, height = 0, bytesPerPixel = 0, format = 0, mips = 0;
    if (destination == nullptr || !ReadDDSHeader(data, size, width, height, bytesPerPixel, format, mips))
        return false;
    const u8* pixels = data + kDDSHeaderEnd;
    const u64 available = size - kDDSHeaderEnd;
    if (format == 1 || format == 7) {
        const u64 count = u64(width) * height;
        for (u64 i = 0; i < count && (i + 1) * bytesPerPixel <= available; ++i) {
            const u8* in = pixels + i * bytesPerPixel;
            u8* out = destination + i * bytesPerPixel;
            out[0] = in[2], out[1] = in[1], out[2] = in[0];
            if (bytesPerPixel == 4)
                out[3] = in[3];
        }
        return true;
    }
    // Blocks the file lacks decode from zeros rather than from beyond its end.
    const u64 needed = GetDXTDataSize(width, height, format == 11 ? 8 : 16);
    if (needed == 0 || needed > 0x7FFFFFFFu)
        return false;
    u8* scratch = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(needed), MemoryCategory::Textures));
    if (scratch == nullptr)
        return false;
    std::memset(scratch, 0, static_cast<size_t>(needed));
    std::memcpy(scratch, pixels, static_cast<size_t>(available < needed ? available : needed));
    const bool decoded = format == 11   ? DecodeDXT1(width, height, scratch, destination, 1)
                         : format == 12 ? DecodeDXT3(width, height, scratch, destination, 3)
                                        : DecodeDXT5(width, height, scratch, destination, 3);
    Memory::Free(scratch, static_cast<u32>(needed));
    return decoded;
}

} // namespace Corvane::EngineCore
