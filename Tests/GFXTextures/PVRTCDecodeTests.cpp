// The PVRTC decompressor where 2-bit blocks of both modulation modes meet.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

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
