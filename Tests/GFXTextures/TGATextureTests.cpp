// TGA texture files and TGA images in memory.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

#include <algorithm>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;
using ImageWriter::TGAImage;

namespace {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;

// Stored B,G,R pixels of a picture whose pixel at (x, row) holds (x, row, 7).
Bytes Stored(u32 width, u32 height, bool topFirst)
{
    Bytes out;
    for (u32 k = 0; k < height; ++k) {
        const u32 row = topFirst ? height - 1 - k : k;
        for (u32 x = 0; x < width; ++x)
            out.insert(out.end(), {7, u8(row), u8(x)});
    }
    return out;
}

TGAImage Picture(u16 width, u16 height, bool topFirst = false)
{
    TGAImage image;
    image.width = width;
    image.height = height;
    image.topFirst = topFirst;
    image.data = Stored(width, height, topFirst);
    return image;
}

} // namespace

TEST_F(TextureTest, LoadsTGAFiles)
{
    const std::string path = TexturePath("t.tga");
    TGAImage odd = Picture(300, 200);
    TGAImage origin = Picture(4, 4);
    origin.originX = 2;
    TGAImage palette = Picture(4, 4);
    palette.colourMapType = 1;
    TGAImage type3 = Picture(4, 4);
    type3.imageType = 3;
    TGAImage noPixels = Picture(4, 4);
    noPixels.data.clear();
    TGAImage volume = Picture(4, 64);
    volume.slices = 16;
    TGAImage wide = Picture(3000, 16);
    // A file may hold its pixels and 64 KiB of trailing areas, no more.
    TGAImage trailing = Picture(4, 4);
    trailing.data.resize(4 * 4 * 3 + 65536, 0);
    TGAImage oversized = Picture(4, 4);
    oversized.data.resize(4 * 4 * 3 + 65537, 0);
    struct Case {
        const char* name;
        TGAImage image;
        bool loaded;
        u32 width, height;
        Lines warnings;
    } cases[] = {
        {"power of two", Picture(16, 8), true, 16, 8, {}},
        {"resized", odd, true, 512, 256, {"W Resizing texture '" + path + "' from 300x200 to 512x256"}},
        {"capped", wide, true, 2048, 16, {"W Resizing texture '" + path + "' from 3000x16 to 2048x16"}},
        {"origin", origin, true, 4, 4, {"W TGA internal offset not supported, image wil be incorrect : '" + path + "'"}},
        {"colour map", palette, false, 0, 0, {"W Unknown TGA image format (1/24) : '" + path + "'"}},
        {"grey type", type3, false, 0, 0, {"W Unknown TGA image format (3) : '" + path + "'"}},
        // No data at all cannot be the picture, even as runs.
        {"no pixel data", noPixels, false, 0, 0, {"W Truncated TGA image file : '" + path + "'"}},
        {"trailing areas", trailing, true, 4, 4, {}},
        {"oversized", oversized, false, 0, 0, {"W Oversized TGA image file (65603 bytes) : '" + path + "'"}},
        // Volume textures are refused by the OpenGL ES device.
        {"volume", volume, false, 0, 0, {}},
    };
    Caps().iMaxTextureSize = 2048;
    for (const Case& c : cases) {
        ASSERT_TRUE(ImageWriter::WriteFile(path, ImageWriter::MakeTGA(c.image)));
        bool loaded = false;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_EQ(loaded, c.loaded) << c.name;
        EXPECT_EQ(texture->GetWidth(), c.width) << c.name;
        EXPECT_EQ(texture->GetHeight(), c.height) << c.name;
        EXPECT_EQ(log.Take(), c.warnings) << c.name;
        texture->Release();
    }
    ASSERT_TRUE(ImageWriter::WriteFile(path, Bytes(17, 0)));
    bool loaded = true;
    LoadByName("t", loaded)->Release();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(log.Take(), Lines{"W Invalid size image file : '" + path + "'"});
}

// The limit holds for the texture a picture becomes, not only for the file: sides just past
// a power of two would double, and are refused from the header, before any pixel is decoded.
TEST_F(TextureTest, ATGAWhoseRaisedSidesPassTheLimitIsRefusedFromItsHeader)
{
    const std::string path = TexturePath("t.tga");
    Caps().iMaxTextureSize = 8192;
    for (const u8 depth : {u8(24), u8(32)}) {
        TGAImage image;
        image.depth = depth;
        image.width = 4097;
        image.height = 4095;
        // Enough bytes to be a picture cut short (the rest would be black), not a truncated file.
        image.data.assign(140000, 0);
        ASSERT_TRUE(ImageWriter::WriteFile(path, ImageWriter::MakeTGA(image)));
        bool loaded = true;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_FALSE(loaded) << int(depth);
        EXPECT_EQ(texture->GetWidth(), 0u) << int(depth);
        EXPECT_EQ(log.Take(), Lines{"W Texture 't' refused: 8192x4096 pixels, more than the 16777216 pixels a texture may hold"})
            << int(depth);
        texture->Release();
    }
}

// A 4 x 4 picture cut short is still made into a texture from the bytes that are there: every
// missing byte is black, a last pixel cut in the middle keeps its first channels.
TEST_F(TextureTest, ATGACutShortKeepsWhatIsThereAndTheRestIsBlack)
{
    const std::string path = TexturePath("t.tga");
    Caps().bKeepTextureCopies = 1;
    for (u32 kept : {47u, 43u, 3u}) {
        TGAImage image = Picture(4, 4);
        image.data.resize(kept);
        const Bytes file = ImageWriter::MakeTGA(image);
        ASSERT_TRUE(ImageWriter::WriteFile(path, file));
        bool loaded = false;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_TRUE(loaded) << file.size() << " bytes";
        EXPECT_EQ(log.Take(), Lines{}) << file.size() << " bytes";
        // Pixel p of the picture, R,G,B, from stored bytes 3p + 2, 3p + 1 and 3p.
        Bytes expected(4 * 4 * 3);
        const Bytes stored = Stored(4, 4, false);
        for (u32 p = 0; p < 16; ++p)
            for (u32 c = 0; c < 3; ++c) {
                const u32 at = 3 * p + 2 - c;
                expected[3 * p + c] = at < kept ? stored[at] : 0;
            }
        const u8* copy = texture->GetCPUCopy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Bytes(copy, copy + expected.size()), expected) << file.size() << " bytes";
        texture->Release();
    }
}

namespace {

void Finish(GFXTexture* texture)
{
    while (!texture->PollAsyncLoad()) {
    }
}

// A 32-bit picture stored as runs of 128 pixels: pixel (x, row) is (x / 128 * 30, row, 7, 200).
TGAImage RunsPicture(u16 width, u16 height)
{
    TGAImage image;
    image.imageType = 10;
    image.depth = 32;
    image.width = width;
    image.height = height;
    for (u32 row = 0; row < height; ++row)
        for (u32 x = 0; x < width; x += 128)
            image.data.insert(image.data.end(), {0xFF, 7, u8(row), u8(x / 128 * 30), 200});
    return image;
}

} // namespace

// A picture past kTGAPixelsInFrame pixels is decoded on a thread: Load returns before its pixels,
// and the texture appears at a later poll with the pixels and mip levels a decode in the frame
// gives (scaled to the texture's sides where they differ). A texture left while it decodes is
// never made.
TEST_F(TextureTest, ALargeTGADecodesOnAThreadAndAppearsAtALaterPoll)
{
    const std::string path = TexturePath("t.tga");
    // The pictures R,G,B(,A), bottom row first, at their own sizes.
    auto raw = [](u32 width, u32 height) {
        Bytes out;
        for (u32 row = 0; row < height; ++row)
            for (u32 x = 0; x < width; ++x)
                out.insert(out.end(), {u8(x), u8(row), 7});
        return out;
    };
    auto runs = [](u32 width, u32 height) {
        Bytes out;
        for (u32 row = 0; row < height; ++row)
            for (u32 x = 0; x < width; ++x)
                out.insert(out.end(), {u8(x / 128 * 30), u8(row), 7, 200});
        return out;
    };
    struct Case {
        const char* name;
        TGAImage image;
        Bytes picture;
        u32 channels, width, height;
        Lines warnings;
    } cases[] = {
        {"raw, bottom row first", Picture(1024, 512), raw(1024, 512), 3, 1024, 512, {}},
        {"runs of 32 bits", RunsPicture(512, 1024), runs(512, 1024), 4, 512, 1024, {}},
        {"raw, top row first, raised", Picture(600, 500, true), raw(600, 500), 3, 1024, 512,
         {"W Resizing texture '" + path + "' from 600x500 to 1024x512"}},
    };
    ASSERT_GT(u64(600) * 500, GFXTexture::kTGAPixelsInFrame);
    Caps().iMaxTextureSize = 2048;
    Caps().bKeepTextureCopies = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(ImageWriter::WriteFile(path, ImageWriter::MakeTGA(c.image))) << c.name;
        bool loaded = false;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_TRUE(loaded) << c.name;
        EXPECT_TRUE(texture->IsLoadingAsync()) << c.name;
        EXPECT_EQ(texture->GetFormat(), 0) << c.name;
        EXPECT_EQ(log.Take(), c.warnings) << c.name;
        Finish(texture);
        EXPECT_EQ(texture->GetFormat(), c.channels == 4 ? 3 : 1) << c.name;
        EXPECT_EQ(texture->GetWidth(), c.width) << c.name;
        EXPECT_EQ(texture->GetHeight(), c.height) << c.name;
        Bytes expected = c.picture;
        const u32 pictureWidth = c.image.width, pictureHeight = c.image.height;
        if (pictureWidth != c.width || pictureHeight != c.height) {
            expected.assign(size_t(c.width) * c.height * c.channels, 0);
            ASSERT_TRUE(ImageUtils::Resize(pictureWidth, pictureHeight, c.channels, c.picture.data(), c.width,
                                           c.height, expected.data(), 0));
        }
        // The whole chain the texture keeps: each level half the one before, as Resize makes it
        // (the decoder thread builds it, the texture uploads it as given).
        u32 levels = 1;
        for (u32 w = c.width, h = c.height, at = 0; w > 1 || h > 1; ++levels) {
            const u32 halfWidth = w / 2 > 0 ? w / 2 : 1, halfHeight = h / 2 > 0 ? h / 2 : 1;
            const size_t next = expected.size();
            expected.resize(next + size_t(halfWidth) * halfHeight * c.channels);
            ImageUtils::Resize(w, h, c.channels, expected.data() + at, halfWidth, halfHeight, expected.data() + next, 0);
            at = u32(next), w = halfWidth, h = halfHeight;
        }
        EXPECT_EQ(texture->GetMipCount(), levels) << c.name;
        // The copy holds the chain by the graphic-memory rule (a quarter a level), a few bytes
        // short of the last levels of a picture that is not square.
        const size_t kept = std::min<size_t>(expected.size(), texture->GetGraphicMemorySize());
        ASSERT_GT(kept, size_t(c.width) * c.height * c.channels * 5 / 4) << c.name;
        expected.resize(kept);
        const u8* copy = texture->GetCPUCopy();
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_TRUE(Bytes(copy, copy + kept) == expected) << c.name;
        texture->Release();
    }

    bool loaded = false;
    GFXTexture* texture = LoadByName("t", loaded);
    ASSERT_TRUE(loaded);
    texture->CancelAsyncLoad();
    Finish(texture);
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(texture->GetDeviceHandle(), 0u);
    log.Take();
    texture->Release();
}

TEST(TGAImageTest, ADecodeAskedToStopEndsAtItsNextLook)
{
    // Two looks' worth of pixels, raw and as runs: asked to stop, the decode ends at its first
    // look, the last pixels left as they were; not asked, it decodes them all.
    const u16 width = 512, height = u16(2 * ImageUtils::kTGAPixelsPerLook / width);
    for (u8 type : {u8(2), u8(10)}) {
        TGAImage image = Picture(width, height);
        image.imageType = type;
        if (type == 10) {
            image.data.clear();
            for (u32 i = 0; i < u32(width) * height; i += 128)
                image.data.insert(image.data.end(), {0xFF, 1, 2, 3});
        }
        const Bytes file = ImageWriter::MakeTGA(image);
        ImageUtils::TGAHeader header{};
        ASSERT_TRUE(ImageUtils::ParseTGAHeader(file.data(), u32(file.size()), header));
        const u8* pixels = file.data() + ImageUtils::kTGAHeaderSize;
        const u32 size = u32(file.size()) - ImageUtils::kTGAHeaderSize;
        Bytes out(size_t(width) * height * 3, 0xEE);
        EXPECT_FALSE(ImageUtils::DecodeTGAPixelData(pixels, size, header, out.data(), [] { return true; })) << int(type);
        EXPECT_NE(out[0], 0xEE) << int(type);
        EXPECT_EQ(out.back(), 0xEE) << int(type);
        EXPECT_TRUE(ImageUtils::DecodeTGAPixelData(pixels, size, header, out.data(), [] { return false; })) << int(type);
        EXPECT_NE(out.back(), 0xEE) << int(type);
    }
}

TEST(TGAImageTest, BothOriginsDecodeBottomRowFirst)
{
    std::vector<Bytes> decoded;
    for (bool topFirst : {false, true}) {
        const Bytes file = ImageWriter::MakeTGA(Picture(3, 2, topFirst));
        Bytes out(3 * 2 * 3, 0xEE);
        ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), u32(file.size()), 3, 2, out.data()));
        decoded.push_back(out);
    }
    EXPECT_EQ(decoded[0], decoded[1]);
    EXPECT_EQ(Bytes(decoded[0].begin(), decoded[0].begin() + 6), (Bytes{0, 0, 7, 1, 0, 7}));
}

TEST(TGAImageTest, RunPacketsCrossRowsAndStopAtTheEdges)
{
    TGAImage image;
    image.imageType = 10;
    image.width = 3;
    image.height = 2;
    struct Case {
        const char* name;
        Bytes packets;
        Bytes pixels;
    } cases[] = {
        // One run of 4 crossing the row end, then a literal of 2.
        {"across rows", {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}, {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
        // A run of 128 is cut at the picture's end.
        {"past the picture", {0xFF, 1, 2, 3}, {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        // A literal that claims more pixels than the data holds stops at its end.
        {"past the data", {0x05, 1, 2, 3, 4}, {3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                              0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        image.data = c.packets;
        const Bytes file = ImageWriter::MakeTGA(image);
        Bytes out(18, 0xEE);
        ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), u32(file.size()), 3, 2, out.data())) << c.name;
        EXPECT_EQ(out, c.pixels) << c.name;
    }
}

TEST(TGAImageTest, EncodesRunsAndLiterals)
{
    struct Case {
        const char* name;
        std::vector<u8> greys;
        Bytes packetHeaders;
    } cases[] = {
        {"130 equal", std::vector<u8>(130, 5), {0xFF, 0x81}},
        {"3 different", {1, 2, 3}, {0x02}},
        {"run then single", {4, 4, 4, 9}, {0x82, 0x00}},
    };
    for (const Case& c : cases) {
        const u32 width = u32(c.greys.size());
        Bytes pixels;
        for (u8 g : c.greys)
            pixels.insert(pixels.end(), {g, g, g});
        Bytes out(18 + width * 4 * 2, 0);
        u32 size = 0;
        ASSERT_TRUE(ImageUtils::EncodeTGA(width, 1, 3, pixels.data(), out.data(), size, true, false));
        Bytes headers;
        for (u32 at = 18; at < size;) {
            const u8 h = out[at];
            headers.push_back(h);
            at += 1 + ((h & 0x80) ? 3 : 3 * ((h & 0x7F) + 1u));
        }
        EXPECT_EQ(headers, c.packetHeaders) << c.name;
        // Decoding gives the row back.
        Bytes back(width * 3);
        ASSERT_TRUE(ImageUtils::DecodeTGA(out.data(), size, width, 1, back.data())) << c.name;
        EXPECT_EQ(back, pixels) << c.name;
    }
}
