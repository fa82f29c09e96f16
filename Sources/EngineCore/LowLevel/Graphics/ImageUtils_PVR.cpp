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

// Blocks along one side: at least two, and a power of two so that Morton order stays inside.
u32 GridSide(u32 pixels, u32 blockSide)
{
    u32 blocks = 2;
    while (blocks < pixels / blockSide && blocks < 0x80000000u)
        blocks <<= 1;
    return blocks;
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

const i32 kWeights[4] = {0, 3, 5, 8};

// 2bpp interpolated blocks keep a 2-bit value at every other pixel (the even checkerboard), row
// by row. Bits 0 and 20 also choose the interpolation, so their values take the bit above them.
u32 InterpolatedValues(u32 modulation)
{
    u32 data = modulation;
    if (data & 1)
        data = (data & ~(1u << 20)) | ((data >> 1) & (1u << 20));
    return (data & ~1u) | ((data >> 1) & 1u);
}

// One level's decode, a block at a time: each block's colours are unpacked once per block row,
// and the 2bpp stored weights once per pixel row, instead of once for every pixel that reads them.
class PVRTCLevel {
public:
    PVRTCLevel(const u8* blocks, bool twoBits, u32 width, u32 height)
        : blocks(blocks), twoBits(twoBits), width(width), height(height), blockWidth(twoBits ? 8 : 4),
          blocksX(GridSide(width, blockWidth)), blocksY(GridSide(height, 4)), gridWidth(u64(blocksX) * blockWidth),
          gridHeight(u64(blocksY) * 4)
    {
    }

    ~PVRTCLevel()
    {
        if (scratch != nullptr)
            Memory::Free(scratch, static_cast<u32>(scratchBytes));
    }

    bool Decode(u8* destination)
    {
        if (!Allocate())
            return false;
        if (twoBits)
            DecodeRows<8>(destination);
        else
            DecodeRows<4>(destination);
        return true;
    }

private:
    struct BlockColours {
        u8 a[4], b[4];
    };
    // The modulation of one pixel inside its block: weight of B in eighths, and whether the pixel
    // is punched through.
    struct Modulation {
        i32 weight;
        bool punch;
    };

    // A pixel blends the four blocks around it: first down each block column (per row), then
    // across (per pixel), with the same integer sums as the bilinear weights taken at once.
    template <u32 BlockWidth>
    void DecodeRows(u8* destination)
    {
        constexpr i32 bw = i32(BlockWidth), total = bw * 4;
        i64 coloursRow = -2;
        for (u32 y = 0; y < height; ++y) {
            // The block row whose colours sit above the pixel, and the pixel's offset from them.
            const i32 ty = i32(y) - 2;
            const i32 by = ty >= 0 ? ty / 4 : -1;
            const i32 fy = ty - by * 4;
            if (by != coloursRow) {
                FillColours(upper, by);
                FillColours(lower, by + 1);
                coloursRow = by;
            }
            for (u32 i = 0; i < blocksX; ++i)
                for (u32 k = 0; k < 4; ++k) {
                    columnBlend[i * 8 + k] = upper[i].a[k] * (4 - fy) + lower[i].a[k] * fy;
                    columnBlend[i * 8 + 4 + k] = upper[i].b[k] * (4 - fy) + lower[i].b[k] * fy;
                }
            if (twoBits)
                AdvanceStoredRows(y);
            const u64 gy = y & (gridHeight - 1);
            const u32 ly = u32(gy % 4);
            const u32 blockRow = u32(gy / 4);
            u8* out = destination + u64(y) * width * 4;
            u64 ownColumn = ~u64(0);
            u32 modulation = 0;
            bool mode = false;
            for (u32 x = 0; x < width; ++x, out += 4) {
                const i32 tx = i32(x) - bw / 2;
                const i32 bx = tx >= 0 ? tx / bw : -1;
                const i32 fx = tx - bx * bw;
                const i32* left = columnBlend + (u64(bx) & (blocksX - 1)) * 8;
                const i32* right = columnBlend + (u64(bx + 1) & (blocksX - 1)) * 8;
                const u64 gx = x & (gridWidth - 1);
                if (gx / BlockWidth != ownColumn) {
                    ownColumn = gx / BlockWidth;
                    const u8* block = Block(i64(ownColumn), blockRow);
                    modulation = U32(block);
                    mode = (U32(block + 4) & 1) != 0;
                }
                const Modulation m = PixelModulation(gx, u32(gx % BlockWidth), ly, y, modulation, mode);
                for (u32 k = 0; k < 4; ++k) {
                    const u32 ca = u32(left[k] * (bw - fx) + right[k] * fx + total / 2) / u32(total);
                    const u32 cb = u32(left[4 + k] * (bw - fx) + right[4 + k] * fx + total / 2) / u32(total);
                    out[k] = static_cast<u8>((ca * u32(8 - m.weight) + cb * u32(m.weight) + 4) / 8);
                }
                if (m.punch)
                    out[3] = 0;
            }
        }
    }

    bool Allocate()
    {
        const u64 colourRow = u64(blocksX) * sizeof(BlockColours);
        const u64 storedRow = twoBits ? gridWidth : 0;
        scratchBytes = (u64(blocksX) + blocksY) * sizeof(u32) + 2 * colourRow + u64(blocksX) * 8 * sizeof(i32) +
                       3 * storedRow;
        if (scratchBytes > ImageUtils::kMaxDecodedBytes)
            return false;
        scratch = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(scratchBytes), MemoryCategory::Textures));
        if (scratch == nullptr)
            return false;
        u8* p = scratch;
        columns = reinterpret_cast<u32*>(p), p += u64(blocksX) * sizeof(u32);
        rows = reinterpret_cast<u32*>(p), p += u64(blocksY) * sizeof(u32);
        upper = reinterpret_cast<BlockColours*>(p), p += colourRow;
        lower = reinterpret_cast<BlockColours*>(p), p += colourRow;
        columnBlend = reinterpret_cast<i32*>(p), p += u64(blocksX) * 8 * sizeof(i32);
        for (u32 i = 0; i < 3; ++i)
            stored[i] = reinterpret_cast<i8*>(p), p += storedRow;
        // Morton order splits into a part from the column and a part from the row.
        for (u32 x = 0; x < blocksX; ++x)
            columns[x] = Twiddle(x, 0, blocksX, blocksY);
        for (u32 y = 0; y < blocksY; ++y)
            rows[y] = Twiddle(0, y, blocksX, blocksY);
        return true;
    }

    // Block coordinates wrap around the grid.
    const u8* Block(i64 x, i64 y) const
    {
        return blocks + u64(columns[u64(x) & (blocksX - 1)] | rows[u64(y) & (blocksY - 1)]) * 8;
    }

    // Colour A sits in the high half of the colour word, colour B in the low half (its bit 0 is
    // the mode flag, so B has one bit less of blue).
    void FillColours(BlockColours* row, i64 blockRow) const
    {
        for (u32 i = 0; i < blocksX; ++i) {
            const u32 colours = U32(Block(i, blockRow) + 4);
            const Colour a = Unpack(colours >> 16, false), b = Unpack(colours & 0xFFFF, true);
            row[i] = {{u8(a.r), u8(a.g), u8(a.b), u8(a.a)}, {u8(b.r), u8(b.g), u8(b.b), u8(b.a)}};
        }
    }

    // The 2bpp stored weight of every pixel of a grid row: a pixel of a one-bit block gives its
    // own bit, one of an interpolated block its stored 2-bit value.
    void FillStored(i8* out, u64 gridRow) const
    {
        const u32 ly = u32(gridRow % 4);
        for (u32 bx = 0; bx < blocksX; ++bx) {
            const u8* block = Block(bx, i64(gridRow / 4));
            const u32 modulation = U32(block);
            i8* pixel = out + u64(bx) * 8;
            if ((U32(block + 4) & 1) == 0) {
                for (u32 lx = 0; lx < 8; ++lx)
                    pixel[lx] = (modulation >> (ly * 8 + lx)) & 1 ? 8 : 0;
            } else {
                const u32 data = InterpolatedValues(modulation);
                for (u32 lx = 0; lx < 8; ++lx)
                    pixel[lx] = i8(kWeights[(data >> ((ly * 4 + lx / 2) * 2)) & 3]);
            }
        }
    }

    // Keeps the stored weights of pixel rows y - 1, y and y + 1 (wrapped onto the grid), each
    // in slot (row + 1) % 3.
    void AdvanceStoredRows(u32 y)
    {
        const u64 first = y == 0 ? 0 : u64(y) + 2;
        for (u64 key = first; key <= u64(y) + 2; ++key)
            FillStored(stored[key % 3], (key + gridHeight - 1) & (gridHeight - 1));
    }

    // The pixel's own block's modulation word and mode flag are given.
    Modulation PixelModulation(u64 gx, u32 lx, u32 ly, u32 y, u32 modulation, bool mode) const
    {
        if (!twoBits) {
            const u32 value = (modulation >> ((ly * 4 + lx) * 2)) & 3;
            if (mode)
                return {value == 0 ? 0 : value == 3 ? 8 : 4, value == 2};
            return {kWeights[value], false};
        }
        const i8* current = stored[(u64(y) + 1) % 3];
        if (!mode || ((lx ^ ly) & 1) == 0)
            return {current[gx], false};
        // Bit 0 chooses an interpolation along one axis, bit 20 which axis; otherwise all four.
        const i32 left = current[(gx - 1) & (gridWidth - 1)], right = current[(gx + 1) & (gridWidth - 1)];
        const i32 up = stored[u64(y) % 3][gx], down = stored[(u64(y) + 2) % 3][gx];
        if (modulation & 1) {
            if (modulation & (1u << 20))
                return {(up + down + 1) / 2, false};
            return {(left + right + 1) / 2, false};
        }
        return {(left + right + up + down + 2) / 4, false};
    }

    const u8* blocks;
    bool twoBits;
    u32 width, height, blockWidth, blocksX, blocksY;
    u64 gridWidth, gridHeight;
    u8* scratch = nullptr;
    u64 scratchBytes = 0;
    u32* columns = nullptr;
    u32* rows = nullptr;
    BlockColours* upper = nullptr;
    BlockColours* lower = nullptr;
    i32* columnBlend = nullptr;  // per block column: A's then B's channels, blended down to the row
    i8* stored[3] = {};
};

} // namespace

u64 ImageUtils::GetPVRTCDataSize(u32 width, u32 height, bool twoBitsPerPixel)
{
    return u64(GridSide(width, twoBitsPerPixel ? 8 : 4)) * GridSide(height, 4) * 8;
}

bool ImageUtils::DecompressPVRTC(const u8* blocks, bool twoBitsPerPixel, u32 width, u32 height, u8* destination)
{
    if (blocks == nullptr || destination == nullptr || width == 0 || height == 0)
        return false;
    PVRTCLevel level(blocks, twoBitsPerPixel, width, height);
    return level.Decode(destination);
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
        done = DecompressPVRTC(blocks, twoBits, width, height, destination);
    } else {
        u8* scratch = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(pixels), MemoryCategory::Textures));
        done = scratch != nullptr;
        if (done) {
            done = DecompressPVRTC(blocks, twoBits, width, height, scratch);
            if (done)
                ConvertPixels(width, height, scratch, 3, destination, 1);
            Memory::Free(scratch, static_cast<u32>(pixels));
        }
    }
    if (padded != nullptr)
        Memory::Free(padded, static_cast<u32>(needed));
    return done;
}

} // namespace Corvane::EngineCore
