// PVRTC and ETC1 textures in PVR files, ATC textures in KTX files, and the PVRTC decompressor.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;
using ImageWriter::KTXImage;
using ImageWriter::PVRImage;

namespace {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;

// One PVRTC block: modulation word, then colour B in the low half and colour A in the high half.
Bytes Block(u32 modulation, u16 colourA, u16 colourB)
{
    // The cast comes before the shift because a u16 promotes to int, and 0x8000 << 16 does not fit
    // there. The bytes are then written lowest first, as the format stores them.
    const u32 colours = u32(colourA) << 16 | colourB;
    return {u8(modulation), u8(modulation >> 8), u8(modulation >> 16), u8(modulation >> 24),
            u8(colours), u8(colours >> 8), u8(colours >> 16), u8(colours >> 24)};
}

// Repeats one block, so blending the colours of neighbouring blocks changes nothing and the order
// of blocks in memory does not matter. Each pixel then depends on the modulation bits alone.
Bytes Blocks(u32 count, u32 modulation, u16 colourA, u16 colourB)
{
    Bytes out;
    for (u32 i = 0; i < count; ++i) {
        const Bytes block = Block(modulation, colourA, colourB);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Bit 15 marks an opaque colour with five bits each of red and green, so this is 0xFC00.
constexpr u16 kRed = 0x8000 | 31 << 10;  // opaque A
// Blue has only four bits here, above the mode bit, so full blue is 15 << 1 and the value is
// 0x801E. Tests set the mode bit with kBlue | 1.
constexpr u16 kBlue = 0x8000 | 15 << 1;  // opaque B, mode bit clear

// The payload length is given apart from the picture size, so a case can hold too little data.
// Format numbers and mip counts depend on the version: version 2 counts the levels below the top
// one, version 3 counts them all, so 0 in version 2 and 1 in version 3 both mean a single level.
PVRImage PVR(u32 version, u32 width, u32 height, u32 format, u32 mips, u32 bytes)
{
    PVRImage image;
    image.version = version;
    image.width = width;
    image.height = height;
    image.format = format;
    image.mipCount = mips;
    image.data.assign(bytes, 0x5A);
    return image;
}

} // namespace

TEST_F(TextureTest, LoadsPVRETCAndATCFilesWithTheLevelsTheirDataHolds)
{
    const std::string pvr = TexturePath("t.pvr"), etc = TexturePath("t.etc"), atc = TexturePath("t.atc");
    PVRImage meta = PVR(3, 8, 8, 2, 1, 32);
    // The metadata sits between the header and the pixels, so the reader has to step over it to
    // find the 32 bytes of level 0.
    meta.metadataSize = 16;
    PVRImage alpha = PVR(2, 16, 16, 13, 0, 128);
    // Version 2 tells alpha by this mask, not by the format number: format 13 loads as 21 with it
    // and as 19 without, as the longLength case shows.
    alpha.alphaMask = 0xFF;
    PVRImage badTag = PVR(2, 8, 8, 24, 0, 32);
    badTag.validTag = false;
    PVRImage longLength = PVR(2, 8, 8, 13, 0, 32);
    longLength.dataLength = 1000000; // more than the file holds
    PVRImage swapped = PVR(3, 8, 8, 3, 1, 32);
    swapped.swappedMagic = true;
    // Levels of 4x4, 2x2 and 1x1 each still take one whole 8-byte block, hence 32, 8, 8, 8.
    KTXImage atcRGB{0x8C92, 8, 8, Bytes(12, 1), {Bytes(32, 7), Bytes(8, 7), Bytes(8, 7), Bytes(8, 7)}};
    // This format takes 16 bytes a block, so level 0 is complete with 64 bytes, but level 1 has 4
    // of its 16 and is dropped.
    KTXImage atcShort{0x8C93, 8, 8, {}, {Bytes(64, 7), Bytes(4, 7)}};
    // Four bytes short of level 0, which refuses the whole file, while a short lower level only
    // ends the chain.
    KTXImage atcNone{0x8C93, 8, 8, {}, {Bytes(60, 7)}};
    KTXImage notATC{0x8D64, 8, 8, {}, {Bytes(32, 7)}};
    KTXImage notKTX = atcRGB;
    notKTX.validIdentifier = false;
    // A refused file expects format 0 and no levels. In the second row, 330 bytes hold 256 + 64
    // and only 10 of the 32 that the third level needs, so two levels load although the header
    // names more. The extension decides which formats are accepted: version 3 format 2 loads from
    // .pvr but is refused from .etc.
    struct Case {
        const char* name;
        std::string path;
        Bytes file;
        bool loaded;
        u32 format, levels;
        Lines warnings;
    } cases[] = {
        // 32 x 32 at 2bpp: 256 bytes, then 64, then the 32-byte minimum.
        {"pvr v2 2bpp", pvr, ImageWriter::MakePVR(PVR(2, 32, 32, 24, 2, 352)), true, 18, 3, {}},
        {"pvr v2 levels the data lacks", pvr, ImageWriter::MakePVR(PVR(2, 32, 32, 24, 5, 330)), true, 18, 2, {}},
        {"pvr v2 alpha", pvr, ImageWriter::MakePVR(alpha), true, 21, 1, {}},
        {"pvr v2 length beyond the file", pvr, ImageWriter::MakePVR(longLength), true, 19, 1, {}},
        {"pvr v3 metadata", pvr, ImageWriter::MakePVR(meta), true, 19, 1, {}},
        {"pvr v3 swapped magic", pvr, ImageWriter::MakePVR(swapped), true, 21, 1, {}},
        {"pvr v3 short", pvr, ImageWriter::MakePVR(PVR(3, 64, 64, 0, 1, 100)), false, 0, 0,
         {"W The texture data is shorter than its 64x64 picture"}},
        {"pvr v3 format 7", pvr, ImageWriter::MakePVR(PVR(3, 8, 8, 7, 1, 32)), false, 0, 0,
         {"W The file \"" + pvr + "\" doesn't appear to be compressed using PVRTC2 or PVRTC4 !"}},
        {"pvr v2 tag", pvr, ImageWriter::MakePVR(badTag), false, 0, 0,
         {"W The file \"" + pvr + "\" doesn't appear to be a valid .pvr file !"}},
        {"etc v3", etc, ImageWriter::MakePVR(PVR(3, 16, 16, 6, 5, 128 + 32 + 8 + 8 + 8)), true, 23, 5, {}},
        {"etc v2", etc, ImageWriter::MakePVR(PVR(2, 8, 8, 54, 0, 32)), true, 23, 1, {}},
        {"etc as pvrtc", etc, ImageWriter::MakePVR(PVR(3, 8, 8, 2, 1, 32)), false, 0, 0,
         {"W The file \"" + etc + "\" doesn't appear to be compressed using ETC1 !"}},
        {"atc key/value data", atc, ImageWriter::MakeKTX(atcRGB), true, 29, 4, {}},
        {"atc level short", atc, ImageWriter::MakeKTX(atcShort), true, 30, 1, {}},
        {"atc level 0 short", atc, ImageWriter::MakeKTX(atcNone), false, 0, 0,
         {"W The texture data is shorter than its 8x8 picture"}},
        {"atc other format", atc, ImageWriter::MakeKTX(notATC), false, 0, 0,
         {"W The file \"" + atc + "\" doesn't appear to be compressed using ATC !"}},
        {"atc identifier", atc, ImageWriter::MakeKTX(notKTX), false, 0, 0,
         {"W The file \"" + atc + "\" doesn't appear to be a valid .atc file !"}},
    };
    // Without these caps the loader would pass over the files before reading them.
    Caps().bPVRTC = Caps().bETC1 = Caps().bATC = 1;
    for (const Case& c : cases) {
        // All cases share the name "t", so a file left by an earlier case could be loaded in place
        // of this one.
        for (const std::string& path : {pvr, etc, atc})
            std::filesystem::remove(path);
        ASSERT_TRUE(ImageWriter::WriteFile(c.path, c.file));
        // Drops the calls recorded so far, so the upload count below belongs to this load alone.
        gl.TakeCalls();
        bool loaded = false;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_EQ(loaded, c.loaded) << c.name;
        // A failed load still returns a texture, which has to be released like a loaded one.
        EXPECT_EQ(texture->GetFormat(), c.format) << c.name;
        EXPECT_EQ(texture->GetMipCount(), c.levels) << c.name;
        EXPECT_EQ(gl.CallsStartingWith("glCompressedTexImage2D").size(), c.levels) << c.name;
        EXPECT_EQ(log.Take(), c.warnings) << c.name;
        texture->Release();
    }
}

// Three files share one name, and the caps alone decide which is used: PVRTC first, then ETC1,
// then the plain TGA.
TEST_F(TextureTest, SkipsCompressedCandidatesTheDeviceCannotTake)
{
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.pvr"), ImageWriter::MakePVR(PVR(3, 8, 8, 2, 1, 32))));
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.etc"), ImageWriter::MakePVR(PVR(3, 8, 8, 6, 1, 32))));
    ImageWriter::TGAImage tga;
    tga.width = tga.height = 8;
    tga.data.assign(8 * 8 * 3, 1);
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.tga"), ImageWriter::MakeTGA(tga)));
    struct Case {
        u8 pvrtc, etc1;
        u32 format;
    } cases[] = {{1, 1, 19}, {0, 1, 23}, {0, 0, 1}};
    for (const Case& c : cases) {
        Caps().bPVRTC = c.pvrtc;
        Caps().bETC1 = c.etc1;
        bool loaded = false;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(texture->GetFormat(), c.format);
        // Passing over a format the device lacks is not a fault, so nothing is logged.
        EXPECT_EQ(log.Take(), Lines());
        texture->Release();
    }
}

TEST(PVRTCTest, DecompressesColoursModulationAndPunchThrough)
{
    // Modulation 01 in each pixel mixes 5/8 of colour A with 3/8 of colour B: 255 * 5 / 8 is about
    // 159 and 255 * 3 / 8 about 96. With the mode bit set, 10 means an even mix with alpha 0.
    struct Case {
        const char* name;
        bool twoBits;
        u32 modulation;
        u16 colourB;
        Bytes pixel;
    } cases[] = {
        {"colour A", false, 0x00000000, kBlue, {255, 0, 0, 255}},
        {"colour B", false, 0xFFFFFFFF, kBlue, {0, 0, 255, 255}},
        {"three eighths", false, 0x55555555, kBlue, {159, 0, 96, 255}},
        {"punch-through", false, 0xAAAAAAAA, kBlue | 1, {128, 0, 128, 0}},
        {"2bpp direct", true, 0xFFFFFFFF, kBlue, {0, 0, 255, 255}},
        {"2bpp interpolated", true, 0xFFFFFFFF & ~1u, kBlue | 1, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        // A block covers 4x4 pixels at 4bpp and 8x4 at 2bpp, so 16x8 takes 8 or 4 blocks of 8
        // bytes.
        const u32 count = u32(ImageUtils::GetPVRTCDataSize(16, 8, c.twoBits) / 8);
        EXPECT_EQ(count, c.twoBits ? 4u : 8u);
        const Bytes blocks = Blocks(count, c.modulation, kRed, c.colourB);
        // No expected pixel contains 0xEE, so one the decoder leaves unwritten fails the
        // comparison.
        Bytes out(16 * 8 * 4, 0xEE);
        ImageUtils::DecompressPVRTC(blocks.data(), c.twoBits, 16, 8, out.data());
        for (u32 i = 0; i < 16 * 8; ++i)
            ASSERT_EQ(Bytes(out.begin() + i * 4, out.begin() + i * 4 + 4), c.pixel) << c.name << " pixel " << i;
    }
    // A 4 x 4 picture decodes on a 2 x 2 grid and writes its 16 pixels only.
    const Bytes grid = Blocks(4, 0, kRed, kBlue);
    // The four extra bytes are a guard that shows a write past the last pixel.
    Bytes small(4 * 4 * 4 + 4, 0xEE);
    ImageUtils::DecompressPVRTC(grid.data(), false, 4, 4, small.data());
    EXPECT_EQ(Bytes(small.end() - 4, small.end()), Bytes(4, 0xEE));
    EXPECT_EQ(Bytes(small.begin(), small.begin() + 4), Bytes({255, 0, 0, 255}));
}

TEST(PVRTCTest, DecodesPVRFilesWithinTheirData)
{
    PVRImage image = PVR(3, 8, 8, 2, 1, 0);
    image.data = Blocks(4, 0xFFFFFFFF, kRed, kBlue);
    const Bytes file = ImageWriter::MakePVR(image);
    u32 w = 0, h = 0, bytes = 0, format = 0, mips = 0;
    ASSERT_TRUE(ImageUtils::ReadPVRHeader(file.data(), u32(file.size()), w, h, bytes, format, mips));
    // The third value is bytes per decoded pixel: 3 for a format without alpha, 4 for one with it.
    EXPECT_EQ(std::vector<u32>({w, h, bytes, format, mips}), std::vector<u32>({8, 8, 3, 19, 1}));
    Bytes rgb(8 * 8 * 3);
    ASSERT_TRUE(ImageUtils::DecodePVR(file.data(), u32(file.size()), 8, 8, rgb.data()));
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 3), Bytes({0, 0, 255}));
    // The size asked for must match the header's 8x8.
    EXPECT_FALSE(ImageUtils::DecodePVR(file.data(), u32(file.size()), 16, 8, rgb.data()));
    // Blocks the file lacks decode as zeros, never read past the data.
    const Bytes cut(file.begin(), file.end() - 20);
    // Of the 32 bytes of blocks 12 remain, one block and a half, and the decode still succeeds.
    EXPECT_TRUE(ImageUtils::DecodePVR(cut.data(), u32(cut.size()), 8, 8, rgb.data()));
    PVRImage v2 = PVR(2, 8, 8, 24, 0, 32);
    // One set bit is enough to mark alpha: format 24 reads as 20 here, not 18.
    v2.alphaMask = 1;
    const Bytes second = ImageWriter::MakePVR(v2);
    ASSERT_TRUE(ImageUtils::ReadPVRHeader(second.data(), u32(second.size()), w, h, bytes, format, mips));
    EXPECT_EQ(std::vector<u32>({w, h, bytes, format, mips}), std::vector<u32>({8, 8, 4, 20, 1}));
    // One byte less than the 52-byte header.
    EXPECT_FALSE(ImageUtils::ReadPVRHeader(second.data(), 51, w, h, bytes, format, mips));
}
