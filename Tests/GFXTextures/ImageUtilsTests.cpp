// Pixel conversions, resizes, turns and flips, and S3TC block decoding.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

using Bytes = std::vector<u8>;

// A DXT1 colour block of two 5-6-5 ends and one 2-bit index for every pixel.
Bytes ColourBlock(u16 c0, u16 c1, u32 indices)
{
    return {u8(c0), u8(c0 >> 8), u8(c1), u8(c1 >> 8), u8(indices), u8(indices >> 8), u8(indices >> 16),
            u8(indices >> 24)};
}

} // namespace

TEST(ImageUtilsTest, ConvertsBetweenLayouts)
{
    struct Case {
        u32 from, to;
        Bytes in;
        bool converted;
        Bytes out;
    } cases[] = {
        {1, 3, {1, 2, 3}, true, {1, 2, 3, 255}},
        {1, 2, {1, 2, 3}, true, {3, 2, 1}},
        {1, 7, {1, 2, 3}, true, {255, 1, 2, 3}},
        {3, 5, {1, 2, 3, 4}, true, {3, 2, 1, 4}},
        {3, 9, {1, 2, 3, 4}, true, {4, 3, 2, 1}},
        {7, 3, {4, 1, 2, 3}, true, {1, 2, 3, 4}},
        {1, 32, {9, 2, 3}, true, {9}},
        {7, 32, {4, 1, 2, 3}, true, {4}},
        {32, 4, {7}, true, {7, 7, 7, 255}},
        {32, 22, {255}, true, {0xFF, 0xFF}},
        {32, 22, {0}, true, {0, 0}},
        {5, 3, {1, 2, 3, 4}, false, {}},
        {7, 5, {1, 2, 3, 4}, false, {}},
        {3, 22, {1, 2, 3, 4}, false, {}},
    };
    for (const Case& c : cases) {
        Bytes out(4, 0xEE);
        ASSERT_EQ(ImageUtils::ConvertPixels(1, 1, c.in.data(), c.from, out.data(), c.to), c.converted)
            << c.from << "->" << c.to;
        if (c.converted) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + c.out.size()), c.out) << c.from << "->" << c.to;
        }
    }
}

TEST(ImageUtilsTest, ConvertsInPlaceWhenPixelsGrow)
{
    Bytes pixels = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ImageUtils::ConvertPixels(2, 1, pixels.data(), 1, pixels.data(), 3));
    EXPECT_EQ(pixels, (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 0, 0, 0, 0}));
    Bytes grey = {9, 8};
    ASSERT_TRUE(ImageUtils::ConvertPixels(2, 1, grey.data(), 32, grey.data(), 1));
    EXPECT_EQ(grey, (Bytes{9, 8}));
    EXPECT_FALSE(ImageUtils::ConvertPixels(0, 1, grey.data(), 32, grey.data(), 32));
}

// A probe that answers true ends an upscale after its first block of rows: the rows not reached
// keep what they held, and false tells the caller.
TEST(ImageUtilsTest, AResizeStopsBetweenRowBlocksWhenAsked)
{
    const std::vector<u8> source(4 * 4 * 3, 200);
    std::vector<u8> stopped(300 * 300 * 3, 7), whole(300 * 300 * 3, 7);
    EXPECT_FALSE(ImageUtils::Resize(4, 4, 3, source.data(), 300, 300, stopped.data(), 0, [] { return true; }));
    EXPECT_EQ(stopped.front(), 200);
    EXPECT_EQ(stopped.back(), 7);
    EXPECT_TRUE(ImageUtils::Resize(4, 4, 3, source.data(), 300, 300, whole.data(), 0, [] { return false; }));
    EXPECT_EQ(whole.back(), 200);
}

TEST(ImageUtilsTest, ResizesByTwoByTwoAverages)
{
    const Bytes square = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    Bytes half(3);
    ImageUtils::Resize(2, 2, 3, square.data(), 1, 1, half.data(), 0);
    EXPECT_EQ(half, (Bytes{127, 127, 127}));

    // 3 × 3 to 2 × 2: x = 0 reads columns 0 and 1, x = 1 columns 1 and 2 (1.5 truncated).
    const Bytes grid = {0, 4, 8, 0, 4, 8, 0, 4, 8};
    Bytes small(4);
    ImageUtils::Resize(3, 3, 1, grid.data(), 2, 2, small.data(), 0);
    EXPECT_EQ(small, (Bytes{2, 6, 2, 6}));

    // Upward, the last column and row are repeated.
    const Bytes two = {0, 100};
    Bytes four(4);
    ImageUtils::Resize(2, 1, 1, two.data(), 4, 1, four.data(), 0);
    EXPECT_EQ(four, (Bytes{50, 50, 100, 100}));

    // A pitch wider than the picture skips the rest of each source row.
    const Bytes pitched = {10, 20, 99, 30, 40, 99};
    Bytes one(1);
    ImageUtils::Resize(2, 2, 1, pitched.data(), 1, 1, one.data(), 3);
    EXPECT_EQ(one[0], 25);

    // Four-byte pixels (mip levels) over a pitch of 5 pixels: each channel is its own mean.
    Bytes wide(5 * 2 * 4, 0xEE);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 4; ++x)
            for (u32 c = 0; c < 4; ++c)
                wide[(y * 5 + x) * 4 + c] = u8(x * 40 + y * 9 + c);
    Bytes halves(8);
    ImageUtils::Resize(4, 2, 4, wide.data(), 2, 1, halves.data(), 5);
    EXPECT_EQ(halves, (Bytes{24, 25, 26, 27, 104, 105, 106, 107}));
}

TEST(ImageUtilsTest, TurnsAndFlips)
{
    // 3 × 2: row 0 = a b c, row 1 = d e f.
    Bytes pixels = {'a', 'b', 'c', 'd', 'e', 'f'};
    ImageUtils::Rotate90(3, 2, 1, pixels.data(), false);
    EXPECT_EQ(pixels, (Bytes{'d', 'a', 'e', 'b', 'f', 'c'}));
    ImageUtils::Rotate90(2, 3, 1, pixels.data(), false);
    EXPECT_EQ(pixels, (Bytes{'f', 'e', 'd', 'c', 'b', 'a'}));
    Bytes turned = {'a', 'b', 'c', 'd', 'e', 'f'};
    ImageUtils::Rotate90(3, 2, 1, turned.data(), true);
    EXPECT_EQ(turned, (Bytes{'c', 'f', 'b', 'e', 'a', 'd'}));

    Bytes row = {1, 1, 2, 2, 3, 3};
    ASSERT_TRUE(ImageUtils::Flip(3, 1, 2, row.data(), false));
    EXPECT_EQ(row, (Bytes{3, 3, 2, 2, 1, 1}));
    Bytes rows = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(ImageUtils::Flip(2, 3, 1, rows.data(), true));
    EXPECT_EQ(rows, (Bytes{5, 6, 3, 4, 1, 2}));
}

TEST(ImageUtilsTest, ExpandsRGB565WithoutBitReplication)
{
    const Bytes source = {0xFF, 0xFF, 0x1F, 0x00};
    Bytes out(8, 0xEE);
    ImageUtils::ConvertRGB565ToRGB(2, 1, 4, source.data(), out.data());
    EXPECT_EQ(out, (Bytes{0xF8, 0xFC, 0xF8, 0xEE, 0, 0, 0xF8, 0xEE}));
}

TEST(ImageUtilsTest, DecodesDXT1Palettes)
{
    // Pixels 0..3 take indices 0..3, the rest index 0.
    const Bytes four = ColourBlock(0xF800, 0x001F, 0xE4);
    Bytes out(4 * 4 * 3);
    ASSERT_TRUE(ImageUtils::DecodeDXT1(4, 4, four.data(), out.data(), 1));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), (Bytes{248, 0, 0, 0, 0, 248, 165, 0, 83, 83, 0, 165}));

    // c0 <= c1: entry 2 is the mean, entry 3 black; alpha is opaque in four-byte layouts.
    const Bytes three = ColourBlock(0x001F, 0xF800, 0xFFFFFFFF);
    Bytes bgra(4 * 4 * 4);
    ASSERT_TRUE(ImageUtils::DecodeDXT1(4, 4, three.data(), bgra.data(), 5));
    EXPECT_EQ(Bytes(bgra.begin(), bgra.begin() + 4), (Bytes{0, 0, 0, 255}));
    const Bytes mean = ColourBlock(0x001F, 0xF800, 0xAAAAAAAA);
    ASSERT_TRUE(ImageUtils::DecodeDXT1(4, 4, mean.data(), bgra.data(), 5));
    EXPECT_EQ(Bytes(bgra.begin(), bgra.begin() + 4), (Bytes{124, 0, 124, 255}));

    EXPECT_FALSE(ImageUtils::DecodeDXT1(4, 4, four.data(), out.data(), 22));
}

TEST(ImageUtilsTest, DecodesPartialBlocksInsideThePictureOnly)
{
    // 6 × 6 has 2 × 2 blocks; the byte after the picture stays untouched.
    Bytes blocks;
    for (int i = 0; i < 4; ++i) {
        const Bytes block = ColourBlock(0xFFFF, 0, 0);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    Bytes out(6 * 6 * 3 + 1, 0x11);
    ASSERT_TRUE(ImageUtils::DecodeDXT1(6, 6, blocks.data(), out.data(), 1));
    EXPECT_EQ(out[6 * 6 * 3 - 1], 0xF8);
    EXPECT_EQ(out[6 * 6 * 3], 0x11);
}

TEST(ImageUtilsTest, DecodesDXT3AndDXT5Alpha)
{
    // DXT3: pixel 0 alpha nibble 0x3, pixel 1 0xF; colours always use four entries.
    Bytes dxt3 = {0xF3, 0, 0, 0, 0, 0, 0, 0};
    const Bytes colour = ColourBlock(0x001F, 0xF800, 0x8);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    Bytes out(4 * 4 * 4);
    ASSERT_TRUE(ImageUtils::DecodeDXT3(4, 4, dxt3.data(), out.data(), 3));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0, 0, 248, 51, 83, 0, 165, 255}));

    // DXT5, a0 = 200 > a1 = 4: pixel 0 index 2 → (6·200 + 4 + 3) / 7 = 172; pixel 1 index 7
    // → (200 + 24 + 3) / 7 = 32. a0 <= a1: index 6 is 0 and 7 is 255.
    const u64 bits = 2 | 7 << 3;
    Bytes dxt5 = {200, 4};
    for (int i = 0; i < 6; ++i)
        dxt5.push_back(u8(bits >> (8 * i)));
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    ASSERT_TRUE(ImageUtils::DecodeDXT5(4, 4, dxt5.data(), out.data(), 3));
    EXPECT_EQ(out[3], 172);
    EXPECT_EQ(out[7], 32);
    dxt5[0] = 4, dxt5[1] = 200;
    dxt5[2] = 6 | 7 << 3;
    ASSERT_TRUE(ImageUtils::DecodeDXT5(4, 4, dxt5.data(), out.data(), 3));
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[7], 255);
}

// A picture large enough to be decoded on several threads, with cut blocks on its right and
// bottom edges: every block lands where a decode of that block alone puts it, in every layout.
TEST(ImageUtilsTest, LargePicturesPlaceEveryBlockLikeADecodeOfThatBlockAlone)
{
    constexpr u32 kWidth = 1026, kHeight = 514, kAcross = (kWidth + 3) / 4, kDown = (kHeight + 3) / 4;
    using Decoder = bool (*)(u32, u32, const u8*, u8*, u32);
    const struct {
        Decoder decode;
        u32 blockBytes;
    } kinds[] = {{ImageUtils::DecodeDXT1, 8}, {ImageUtils::DecodeDXT3, 16}, {ImageUtils::DecodeDXT5, 16}};
    const struct {
        u32 layout, size;
    } layouts[] = {{1, 3}, {5, 4}, {9, 4}};
    for (const auto& kind : kinds) {
        Bytes blocks(size_t(kAcross) * kDown * kind.blockBytes);
        u32 seed = 7;
        for (u8& byte : blocks)
            byte = u8((seed = seed * 1103515245u + 12345u) >> 24);
        for (const auto& layout : layouts) {
            SCOPED_TRACE(testing::Message() << "block bytes " << kind.blockBytes << ", layout " << layout.layout);
            Bytes picture(size_t(kWidth) * kHeight * layout.size + 1, 0x5A);
            ASSERT_TRUE(kind.decode(kWidth, kHeight, blocks.data(), picture.data(), layout.layout));
            EXPECT_EQ(picture.back(), 0x5A);
            u32 wrong = 0;
            // Every block of the edges and of one column and row in eleven.
            for (u32 by = 0; by < kDown; ++by)
                for (u32 bx = 0; bx < kAcross; ++bx) {
                    if (by % 11 != 0 && bx % 11 != 0 && by + 1 != kDown && bx + 1 != kAcross)
                        continue;
                    Bytes alone(16 * layout.size);
                    kind.decode(4, 4, blocks.data() + (size_t(by) * kAcross + bx) * kind.blockBytes, alone.data(),
                                layout.layout);
                    for (u32 y = 0; y < 4 && by * 4 + y < kHeight; ++y)
                        for (u32 x = 0; x < 4 && bx * 4 + x < kWidth; ++x)
                            wrong += std::memcmp(&picture[(size_t(by * 4 + y) * kWidth + bx * 4 + x) * layout.size],
                                                 &alone[(y * 4 + x) * layout.size], layout.size) != 0;
                }
            EXPECT_EQ(wrong, 0u);
        }
    }
}
