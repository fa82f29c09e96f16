// DDS and DDZ texture files loaded by name through the candidate files.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

#include <cstring>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;
using ImageWriter::DDSFormat;
using ImageWriter::DDSImage;

namespace {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;

// The data size is independent of the width, height and level count, so a test can describe a
// picture and supply fewer bytes than it needs. The same size is written to the header's linear
// size.
DDSImage Image(DDSFormat format, u32 width, u32 height, u32 mips, u32 dataSize, u8 fill = 0xFF)
{
    DDSImage image;
    image.format = format;
    image.width = width;
    image.height = height;
    image.mipCount = mips;
    image.linearSize = dataSize;
    image.data.assign(dataSize, fill);
    return image;
}

// Works on its own copy; a size beyond the end would pad with zeros instead of cutting.
Bytes Cut(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

} // namespace

// Runs a table of files through the loader, each with the S3TC capability on or off, and compares
// the outcome, format, level count and exact log lines.
TEST_F(TextureTest, LoadsDDSAndDDZFiles)
{
    const std::string dds = "The file \"" + TexturePath("t.dds") + "\"";
    const std::string ddz = "The file \"" + TexturePath("t.ddz") + "\"";
    struct Case {
        const char* name;
        // The name the bytes are stored under. Loading asks for "t" each time, so other.dds stands
        // for a missing texture, and DDZ bytes under t.dds give the wrong magic.
        const char* file;
        Bytes bytes;
        bool s3tc;
        bool loaded;
        // Depends on the capability as well as the file: the same DXT1 bytes give 1 when decoded
        // and 11 when uploaded compressed, DXT5 gives 3 or 13. A failed load leaves 0.
        u8 format;
        // Counts the levels wholly present: 40 bytes of an 8 × 8 DXT1 chain hold 32 + 8, so two of
        // the four remain.
        u8 levels;
        // An empty list is checked too: the 126-byte file and the missing one fail without a
        // warning.
        Lines warnings;
    } cases[] = {
        // 8 × 8 DXT1 chain: 32 + 8 + 8 + 8 bytes.
        {"DXT1 decoded", "t.dds", ImageWriter::MakeDDS(Image(DDSFormat::DXT1, 8, 8, 4, 56)), false, true, 1, 4, {}},
        {"DXT1 uploaded", "t.dds", ImageWriter::MakeDDS(Image(DDSFormat::DXT1, 8, 8, 4, 56)), true, true, 11, 4, {}},
        // A 4 × 4 DXT5 chain of 3 levels needs 48 bytes, more than twice level 0.
        {"DXT5 small chain", "t.ddz", ImageWriter::MakeDDZ(Image(DDSFormat::DXT5, 4, 4, 3, 48)), true, true, 13, 3, {}},
        {"DXT5 decoded", "t.ddz", ImageWriter::MakeDDZ(Image(DDSFormat::DXT5, 8, 8, 1, 64)), false, true, 3, 1, {}},
        // Levels the file lacks are dropped; without level 0 nothing is created.
        {"levels dropped", "t.dds", ImageWriter::MakeDDS(Image(DDSFormat::DXT1, 8, 8, 4, 40)), true, true, 11, 2, {}},
        {"level 0 short", "t.dds", ImageWriter::MakeDDS(Image(DDSFormat::DXT1, 8, 8, 1, 20)), true, false, 0, 0,
         {"W The texture data is shorter than its 8x8 picture"}},
        {"RGB small", "t.dds", ImageWriter::MakeDDS(Image(DDSFormat::RGB24, 4, 4, 1, 48)), false, true, 1, 1,
         {"W " + dds + " has a width and/or height smaller than 8, this may crash on some systems"}},
        {"R5G6B5", "t.dds", ImageWriter::MakeDDS(Image(DDSFormat::RGB565, 8, 8, 1, 128)), false, true, 22, 1, {}},
        {"A1R5G5B5 refused", "t.dds", ImageWriter::MakeDDS(Image(DDSFormat::ARGB1555, 8, 8, 1, 128)), false, false, 0, 0,
         {"W " + dds + " doesn't appear to be R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, DXT1, DXT3, or DXT5 !"}},
        {"DDZ code refused", "t.ddz", ImageWriter::MakeDDZ(Image(DDSFormat::Unknown, 8, 8, 1, 64)), false, false, 0, 0,
         {"W " + ddz + " doesn't appear to be R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5 !"}},
        {"wrong magic", "t.dds", ImageWriter::MakeDDZ(Image(DDSFormat::DXT1, 8, 8, 1, 32)), false, false, 0, 0,
         {"W " + dds + " doesn't appear to be a valid .dds file !"}},
        {"126 bytes", "t.dds", Cut(ImageWriter::MakeDDS(Image(DDSFormat::DXT1, 8, 8, 1, 32)), 126), false, false, 0, 0,
         {}},
        {"missing", "other.dds", ImageWriter::MakeDDS(Image(DDSFormat::DXT1, 8, 8, 1, 32)), false, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // A t.ddz left by an earlier case would be taken before this case's t.dds.
        std::filesystem::remove_all(folder + "Resources/Textures");
        std::filesystem::create_directories(folder + "Resources/Textures");
        ASSERT_TRUE(ImageWriter::WriteFile(TexturePath(c.file), c.bytes));
        Caps().bS3TC = c.s3tc ? 1 : 0;
        bool loaded = false;
        // A texture comes back even when loading fails, so it can be queried and must be released
        // in either case.
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_EQ(loaded, c.loaded) << c.name;
        EXPECT_EQ(texture->GetFormat(), c.format) << c.name;
        EXPECT_EQ(texture->GetMipCount(), c.levels) << c.name;
        EXPECT_EQ(log.Take(), c.warnings) << c.name;
        texture->Release();
    }
}

TEST_F(TextureTest, DDZComesBeforeDDSAndBadStreamsFallBack)
{
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.dds"), ImageWriter::MakeDDS(Image(DDSFormat::RGB24, 8, 8, 1, 192))));
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.ddz"), ImageWriter::MakeDDZ(Image(DDSFormat::DXT5, 8, 8, 1, 64))));
    bool loaded = false;
    // The formats tell the files apart: 3 is the decoded DXT5 of the DDZ, 1 the RGB of the DDS.
    GFXTexture* texture = LoadByName("t", loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(texture->GetFormat(), 3);

    // A stream that does not inflate fails the DDZ; the DDS is taken instead.
    Bytes broken = ImageWriter::MakeDDZ(Image(DDSFormat::DXT5, 8, 8, 1, 64));
    // The 128 bytes of header stay intact, so the file is still recognised and fails only in zlib,
    // whose -3 is Z_DATA_ERROR.
    std::memset(broken.data() + 128, 0x55, broken.size() - 128);
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.ddz"), broken));
    // Drops earlier lines so that the comparison below sees the reload's warnings alone.
    log.Take();
    EXPECT_TRUE(texture->Load());
    EXPECT_EQ(texture->GetFormat(), 1);
    EXPECT_EQ(log.Take(), Lines{"W ZLIB decompression code failed with code: -3"});
    texture->Release();
}

TEST_F(TextureTest, DDSPixelsAreReordered)
{
    Caps().bKeepTextureCopies = 1;
    DDSImage bgr = Image(DDSFormat::RGB24, 8, 8, 1, 192);
    bgr.data[0] = 1, bgr.data[1] = 2, bgr.data[2] = 3;
    DDSImage argb = Image(DDSFormat::ARGB4444, 8, 8, 1, 128);
    // Read as a little-endian word this is 0x4321: alpha 4, red 3, green 2, blue 1. With alpha
    // moved to the low end it becomes 0x3214, stored as 0x14, 0x32.
    argb.data[0] = 0x21, argb.data[1] = 0x43;
    struct Case {
        DDSImage image;
        u8 format;
        Bytes first;
    } cases[] = {{bgr, 1, {3, 2, 1}}, {argb, 27, {0x14, 0x32}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.dds"), ImageWriter::MakeDDS(c.image)));
        bool loaded = false;
        GFXTexture* texture = LoadByName("t", loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(texture->GetFormat(), c.format);
        ASSERT_NE(texture->GetCPUCopy(), nullptr);
        EXPECT_EQ(Bytes(texture->GetCPUCopy(), texture->GetCPUCopy() + c.first.size()), c.first);
        texture->Release();
    }
}

TEST(ImageUtilsDDSTest, ReadsHeadersAndDecodesLevelZero)
{
    DDSImage image = Image(DDSFormat::ARGB32, 2, 1, 1, 8);
    image.data = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes file = ImageWriter::MakeDDS(image);
    u32 width = 0, height = 0, bytes = 0, format = 0, mips = 0;
    ASSERT_TRUE(ImageUtils::ReadDDSHeader(file.data(), u32(file.size()), width, height, bytes, format, mips));
    // The third value is bytes per pixel: 4 for ARGB32.
    EXPECT_EQ(std::vector<u32>({width, height, bytes, format, mips}), std::vector<u32>({2, 1, 4, 7, 1}));
    Bytes out(8);
    ASSERT_TRUE(ImageUtils::DecodeDDS(file.data(), u32(file.size()), out.data()));
    // Red and blue change places in each pixel while alpha stays: 1, 2, 3, 4 becomes 3, 2, 1, 4.
    EXPECT_EQ(out, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    // 125 to 127 bytes lack the end of the header.
    EXPECT_FALSE(ImageUtils::ReadDDSHeader(file.data(), 127, width, height, bytes, format, mips));

    // Truncated DXT data decodes from zeros, never past the end of the file.
    DDSImage white = Image(DDSFormat::DXT1, 8, 8, 1, 32, 0);
    // Sets the first block's first colour to 0xFFFF; its zero indices make all 16 pixels use that
    // colour.
    white.data[0] = white.data[1] = 0xFF;
    const Bytes dxt = ImageWriter::MakeDDS(white);
    // The 0xEE filling would show up in any checked byte the decoder left unwritten.
    Bytes pixels(8 * 8 * 3, 0xEE);
    // Passes the header and one of the four 8-byte blocks.
    ASSERT_TRUE(ImageUtils::DecodeDDS(dxt.data(), 128 + 8, pixels.data()));
    // Five bits of full red, 31, shifted up by 3 give 0xF8; the low bits are not filled in.
    EXPECT_EQ(pixels[0], 0xF8);
    // The last pixel lies in a block beyond the given size, so it decodes to black.
    EXPECT_EQ(pixels[8 * 8 * 3 - 1], 0);
}

TEST_F(TextureTest, ImageSizesFromFiles)
{
    const std::string dds = TexturePath("a.dds"), ddz = TexturePath("a.ddz"), empty = TexturePath("e.dds");
    ASSERT_TRUE(ImageWriter::WriteFile(dds, ImageWriter::MakeDDS(Image(DDSFormat::DXT5, 16, 8, 1, 128))));
    ASSERT_TRUE(ImageWriter::WriteFile(ddz, ImageWriter::MakeDDZ(Image(DDSFormat::DXT1, 32, 4, 1, 64))));
    ASSERT_TRUE(ImageWriter::WriteFile(empty, Bytes()));
    u32 width = 0, height = 0, bytes = 0;
    ASSERT_TRUE(ImageUtils::GetDDSImageInfo(dds.c_str(), width, height, bytes));
    // The size is that of a decoded pixel, 4 bytes for DXT5, not of the 128 bytes of data.
    EXPECT_EQ(std::vector<u32>({width, height, bytes}), std::vector<u32>({16, 8, 4}));
    ASSERT_TRUE(ImageUtils::GetDDZImageInfo(ddz.c_str(), width, height));
    EXPECT_EQ(std::vector<u32>({width, height}), std::vector<u32>({32, 4}));
    EXPECT_FALSE(ImageUtils::GetDDZImageInfo(dds.c_str(), width, height));
    EXPECT_FALSE(ImageUtils::GetDDSImageInfo(empty.c_str(), width, height, bytes));
    // Only the DDS file read as a DDZ is logged; the empty file fails silently.
    EXPECT_EQ(log.Take(), (Lines{"W The file \"" + dds + "\" doesn't appear to be a valid .ddz file !"}));
}
