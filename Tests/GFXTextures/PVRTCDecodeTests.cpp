// The PVRTC decompressor where 2-bit blocks of both modulation modes meet.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

void AddBlock(std::vector<u8>& out, u32 modulation, u16 colourA, u16 colourB)
{
    const u32 colours = u32(colourA) << 16 | colourB;
    out.insert(out.end(), {u8(modulation), u8(modulation >> 8), u8(modulation >> 16), u8(modulation >> 24),
                           u8(colours), u8(colours >> 8), u8(colours >> 16), u8(colours >> 24)});
}

} // namespace

// A 16 x 8 picture at 2 bits per pixel, colour A black and B white in every block, so that a
// pixel's grey is its weight of B. The top-left block interpolates its missing pixels from all
// four neighbours and stores 0 everywhere; the block right of it keeps one bit per pixel, set only
// for its first pixel. That neighbour is worth 8 of its own mode, not the 0 its bits would give
// read as a stored 2-bit value: pixel (7, 0) averages 0, 8, 0, 0 into 2 eighths of white.
TEST(PVRTCDecode, AMissingTwoBitValueTakesEachNeighbourInItsOwnBlocksMode)
{
    constexpr u16 kBlack = 0x8000, kWhiteInterpolated = 0xFFFF, kWhiteOneBit = 0xFFFE;
    std::vector<u8> blocks; // Morton order over 2 x 2 blocks: (0,0), (0,1), (1,0), (1,1)
    AddBlock(blocks, 0, kBlack, kWhiteInterpolated);
    AddBlock(blocks, 0, kBlack, kWhiteOneBit);
    AddBlock(blocks, 1, kBlack, kWhiteOneBit);
    AddBlock(blocks, 0, kBlack, kWhiteOneBit);
    ASSERT_EQ(blocks.size(), ImageUtils::GetPVRTCDataSize(16, 8, true));
    std::vector<u8> pixels(16 * 8 * 4);
    ImageUtils::DecompressPVRTC(blocks.data(), true, 16, 8, pixels.data());
    struct Case {
        u32 x, y;
        u8 grey;
    } cases[] = {
        {7, 0, 64},  // left 0, right 8 (the one-bit block's set bit), up 0 (wrapped), down 0
        {1, 0, 0},   // all four neighbours 0
        {8, 0, 255}, // the set bit itself
        {9, 0, 0},
    };
    for (const Case& c : cases) {
        const u8* p = &pixels[(c.y * 16 + c.x) * 4];
        EXPECT_EQ(p[0], c.grey) << c.x << "," << c.y;
        EXPECT_EQ(p[1], c.grey) << c.x << "," << c.y;
        EXPECT_EQ(p[3], 255) << c.x << "," << c.y;
    }
}

// The decoder as first written, one pixel at a time with every value recomputed: slow but plain,
// the reference the block decoder must match byte for byte.
namespace PVRTCReference {

u32 U32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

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

u32 GridSide(u32 pixels, u32 blockSide)
{
    u32 blocks = 2;
    while (blocks < pixels / blockSide && blocks < 0x80000000u)
        blocks <<= 1;
    return blocks;
}


void Decode(const u8* blocks, bool twoBitsPerPixel, u32 width, u32 height, u8* destination)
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

} // namespace PVRTCReference

TEST(PVRTCDecode, MatchesThePerPixelReferenceOnRandomBlocks)
{
    struct Case {
        u32 width, height;
    } cases[] = {{4, 4}, {8, 8}, {16, 8}, {8, 32}, {64, 16}, {32, 32}, {128, 64}, {12, 20}, {11, 9}, {1, 1}};
    std::mt19937 random(7);
    for (const bool twoBits : {false, true}) {
        for (const Case& c : cases) {
            std::vector<u8> blocks(ImageUtils::GetPVRTCDataSize(c.width, c.height, twoBits));
            for (u8& byte : blocks)
                byte = u8(random());
            std::vector<u8> expected(c.width * c.height * 4), pixels(expected.size());
            PVRTCReference::Decode(blocks.data(), twoBits, c.width, c.height, expected.data());
            ASSERT_TRUE(ImageUtils::DecompressPVRTC(blocks.data(), twoBits, c.width, c.height, pixels.data()));
            EXPECT_EQ(pixels, expected) << c.width << " x " << c.height << (twoBits ? " 2bpp" : " 4bpp");
        }
    }
}
