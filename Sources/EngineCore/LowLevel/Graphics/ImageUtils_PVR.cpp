// PVR containers and the PVRTC 1 software decompressor.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

u32 U32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

bool IsVersion3(const u8* data)
{
    return std::memcmp(data, "PVR\3", 4) == 0 || std::memcmp(data, "\3RVP", 4) == 0;
}

struct Colour {
    i32 r, g, b, a;
};

u32 Widen(u32 value, u32 bits)
{
    // Bit replication to 8 bits.
    u32 out = value << (8 - bits);
    for (u32 shift = bits; shift < 8; shift += bits)
        out |= out >> shift;
    return out & 0xFF;
}

// Colour A sits in the high half of the colour word, colour B in the low half (its bit 0 is the
// mode flag, so B has one bit less of blue).
Colour Unpack(u32 half, bool isB)
{
    if (half & 0x8000) {
        const u32 b = isB ? (half >> 1) & 0xF : half & 0x1F;
        return {i32(Widen((half >> 10) & 0x1F, 5)), i32(Widen((half >> 5) & 0x1F, 5)), i32(Widen(b, isB ? 4 : 5)), 255};
    }
    const u32 b = isB ? (half >> 1) & 0x7 : half & 0xF;
    return {i32(Widen((half >> 8) & 0xF, 4)), i32(Widen((half >> 4) & 0xF, 4)), i32(Widen(b, isB ? 3 : 4)),
            i32(Widen((half >> 12) & 0x7, 3))};
}

u32 Twiddle(u32 x, u32 y, u32 blocksX, u32 blocksY)
{
    const u32 minimum = blocksX < blocksY ? blocksX : blocksY;
    u32 twiddled = 0, bit = 1, shift = 0;
    for (; bit < minimum; bit <<= 1, ++shift) {
        if (y & bit)
            twiddled |= 1u << (2 * shift);
        if (x & bit)
            twiddled |= 1u << (2 * shift + 1);
    }
    const u32 rest = (blocksX < blocksY ? y : x) >> shift;
    return twiddled | rest << (2 * shift);
}

struct Grid {
    const u8* blocks;
    u32 blocksX, blocksY, blockWidth;
    const u8* Block(i32 x, i32 y) const
    {
        const u32 bx = u32((x % i32(blocksX) + i32(blocksX)) % i32(blocksX));
        const u32 by = u32((y % i32(blocksY) + i32(blocksY)) % i32(blocksY));
        return blocks + u64(Twiddle(bx, by, blocksX, blocksY)) * 8;
    }
};

// The modulation of one pixel inside its block: weight of B in eighths, and whether the pixel is
// punched through. Missing 2bpp values are averaged from their neighbours in the grid.
struct Modulation {
    i32 weight;
    bool punch;
};

const i32 kWeights[4] = {0, 3, 5, 8};

// 2bpp interpolated blocks keep a 2-bit value at every other pixel (the even checkerboard), row
// by row. Bits 0 and 20 also choose the interpolation, so their values take the bit above them.
i32 Value2bppInterpolated(u32 modulation, u32 lx, u32 ly)
{
    u32 data = modulation;
    if (data & 1)
        data = (data & ~(1u << 20)) | ((data >> 1) & (1u << 20));
    data = (data & ~1u) | ((data >> 1) & 1u);
    const u32 index = ly * 4 + lx / 2;
    return kWeights[(data >> (index * 2)) & 3];
}

i32 StoredWeight2bpp(const Grid& grid, i32 px, i32 py)
{
    const i32 bx = (px % i32(grid.blocksX * 8) + i32(grid.blocksX * 8)) % i32(grid.blocksX * 8);
    const i32 by = (py % i32(grid.blocksY * 4) + i32(grid.blocksY * 4)) % i32(grid.blocksY * 4);
    const u8* block = grid.Block(bx / 8, by / 4);
    // A neighbour in a block of the other mode gives that block's own one-bit value.
    if ((U32(block + 4) & 1) == 0)
        return (U32(block) >> (u32(by % 4) * 8 + u32(bx % 8))) & 1 ? 8 : 0;
    return Value2bppInterpolated(U32(block), u32(bx % 8), u32(by % 4));
}

Modulation PixelModulation(const Grid& grid, bool twoBits, i32 px, i32 py)
{
    const u8* block = grid.Block(px / i32(grid.blockWidth), py / 4);
    const u32 modulation = U32(block);
    const bool mode = (U32(block + 4) & 1) != 0;
    const u32 lx = u32(px) % grid.blockWidth, ly = u32(py) % 4;
    if (!twoBits) {
        const u32 value = (modulation >> ((ly * 4 + lx) * 2)) & 3;
        if (mode)
            return {value == 0 ? 0 : value == 3 ? 8 : 4, value == 2};
        return {kWeights[value], false};
    }
    if (!mode)
        return {(modulation >> (ly * 8 + lx)) & 1 ? 8 : 0, false};
    if (((lx ^ ly) & 1) == 0)
        return {StoredWeight2bpp(grid, px, py), false};
    // Bit 0 chooses an interpolation along one axis, bit 20 which axis; otherwise all four.
    const i32 left = StoredWeight2bpp(grid, px - 1, py), right = StoredWeight2bpp(grid, px + 1, py);
    const i32 up = StoredWeight2bpp(grid, px, py - 1), down = StoredWeight2bpp(grid, px, py + 1);
    if (modulation & 1) {
        if (modulation & (1u << 20))
            return {(up + down + 1) / 2, false};
        return {(left + right + 1) / 2, false};
    }
    return {(left + right + up + down + 2) / 4, false};
}

// Blocks along one side: at least two, and a power of two so that Morton order stays inside.
u32 GridSide(u32 pixels, u32 blockSide)
{
    u32 blocks = 2;
    while (blocks < pixels / blockSide && blocks < 0x80000000u)
        blocks <<= 1;
    return blocks;
}

} // namespace

u64 ImageUtils::GetPVRTCDataSize(u32 width, u32 height, bool twoBitsPerPixel)
{
    return u64(GridSide(width, twoBitsPerPixel ? 8 : 4)) * GridSide(height, 4) * 8;
}

void ImageUtils::DecompressPVRTC(const u8* blocks, bool twoBitsPerPixel, u32 width, u32 height, u8* destination)
{
    if (blocks == nullptr || destination == nullptr || width == 0 || height == 0)
        return;
    const u32 blockWidth = twoBitsPerPixel ? 8 : 4;
    Grid grid{blocks, GridSide(width, blockWidth), GridSide(height, 4), blockWidth};
    const i32 halfWidth = i32(blockWidth / 2);
    for (u32 y = 0; y < height; ++y) {
        // The block whose colours sit above-left of the pixel, and the pixel's offset from them.
        const i32 ty = i32(y) - 2;
        const i32 by = ty >= 0 ? ty / 4 : -1;
        const i32 fy = ty - by * 4;
        for (u32 x = 0; x < width; ++x) {
            const i32 tx = i32(x) - halfWidth;
            const i32 bx = tx >= 0 ? tx / i32(blockWidth) : -1;
            const i32 fx = tx - bx * i32(blockWidth);
            Colour a[4], b[4];
            const u8* corner[4] = {grid.Block(bx, by), grid.Block(bx + 1, by), grid.Block(bx, by + 1),
                                   grid.Block(bx + 1, by + 1)};
            for (u32 i = 0; i < 4; ++i) {
                const u32 colours = U32(corner[i] + 4);
                a[i] = Unpack(colours >> 16, false);
                b[i] = Unpack(colours & 0xFFFF, true);
            }
            const i32 w0 = (i32(blockWidth) - fx) * (4 - fy), w1 = fx * (4 - fy), w2 = (i32(blockWidth) - fx) * fy,
                      w3 = fx * fy, total = i32(blockWidth) * 4;
            auto blend = [&](const Colour* c, i32 Colour::*channel) {
                return (c[0].*channel * w0 + c[1].*channel * w1 + c[2].*channel * w2 + c[3].*channel * w3 + total / 2) /
                       total;
            };
            const Modulation m = PixelModulation(grid, twoBitsPerPixel, i32(x), i32(y));
            u8* out = destination + (u64(y) * width + x) * 4;
            i32 Colour::*channels[4] = {&Colour::r, &Colour::g, &Colour::b, &Colour::a};
            for (u32 c = 0; c < 4; ++c) {
                const i32 ca = blend(a, channels[c]), cb = blend(b, channels[c]);
                out[c] = static_cast<u8>((ca * (8 - m.weight) + cb * m.weight + 4) / 8);
            }
            if (m.punch)
                out[3] = 0;
        }
    }
}

bool ImageUtils::ReadPVRHeader(const u8* data, u32 size, u32& width, u32& height, u32& bytesPerPixel, u32& format,
                               u32& mipCount)
{
    if (data == nullptr || size < kPVRHeaderSize)
        return false;
    if (IsVersion3(data)) {
        width = U32(data + 28);
        height = U32(data + 24);
        mipCount = U32(data + 44) > 0 ? U32(data + 44) : 1;
        static const u32 formats[4] = {18, 20, 19, 21};
        const u32 number = U32(data + 8);
        bytesPerPixel = number == 0 || number == 2 ? 3 : 4;
        format = number < 4 ? formats[number] : 0;
        return true;
    }
    width = U32(data + 8);
    height = U32(data + 4);
    mipCount = U32(data + 12) + 1 > 0 ? U32(data + 12) + 1 : 1;
    const bool alpha = U32(data + 40) != 0;
    bytesPerPixel = alpha ? 4 : 3;
    const u8 type = data[16];
    format = type == 12 || type == 24 ? (alpha ? 20 : 18) : (alpha ? 21 : 19);
    return true;
}

bool ImageUtils::DecodePVR(const u8* data, u32 size, u32 width, u32 height, u8* destination)
{
    u32 w = 0, h = 0, bytes = 0, format = 0, mips = 0;
    if (destination == nullptr || !ReadPVRHeader(data, size, w, h, bytes, format, mips) || w != width ||
        h != height || width == 0 || height == 0)
        return false;
    bool twoBits = false, alpha = false;
    u64 start = kPVRHeaderSize;
    if (IsVersion3(data)) {
        const u32 number = U32(data + 8);
        twoBits = number < 2;
        alpha = number != 0 && number != 2;
        start += U32(data + 48);
    } else {
        twoBits = data[16] == 24 || data[16] == 12;
        alpha = U32(data + 40) != 0;
    }
    const u64 needed = GetPVRTCDataSize(width, height, twoBits);
    const u64 pixels = u64(width) * height * 4;
    if (needed > kMaxDecodedBytes || pixels > kMaxDecodedBytes)
        return false;
    // Blocks the file lacks read as zeros from a padded copy.
    const u64 available = start < size ? size - start : 0;
    const u8* blocks = data + start;
    u8* padded = nullptr;
    if (available < needed) {
        padded = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(needed), MemoryCategory::Textures));
        if (padded == nullptr)
            return false;
        std::memset(padded, 0, static_cast<size_t>(needed));
        if (available > 0)
            std::memcpy(padded, blocks, static_cast<size_t>(available));
        blocks = padded;
    }
    bool done = true;
    if (alpha) {
        DecompressPVRTC(blocks, twoBits, width, height, destination);
    } else {
        u8* scratch = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(pixels), MemoryCategory::Textures));
        done = scratch != nullptr;
        if (done) {
            DecompressPVRTC(blocks, twoBits, width, height, scratch);
            ConvertPixels(width, height, scratch, 3, destination, 1);
            Memory::Free(scratch, static_cast<u32>(pixels));
        }
    }
    if (padded != nullptr)
        Memory::Free(padded, static_cast<u32>(needed));
    return done;
}

} // namespace Corvane::EngineCore
