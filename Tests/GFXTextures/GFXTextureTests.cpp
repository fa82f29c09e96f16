// Texture creation: size rules, format choice, DXT decoding, software mip levels, memory, updates.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include <vector>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

namespace {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;

// Owns the reference that Create() returns, so the texture is released even when a failing ASSERT
// leaves the test early, and before TearDown shuts the kernel down. Don't copy it: a copy would
// release the same texture a second time.
struct Texture {
    GFXTexture* texture = static_cast<GFXTexture*>(GFXTexture::Create());
    ~Texture() { texture->Release(); }
    GFXTexture* operator->() { return texture; }
};

} // namespace

TEST_F(TextureTest, SizesAndLevels)
{
    // A mips of 0 asks for the full chain, counted on the larger side: 256 × 64 gives 256, 128,
    // ... 1, which is 9 levels. A request beyond the chain is cut to it (10 becomes 3 for 4 × 4),
    // and 100 × 64 gets a single level even where its size is allowed. A width of 0 is refused
    // with the same warning as 100, while a side over the device's limit is refused without one.
    struct Case {
        u32 width, height, mips;
        bool npot;
        bool created;
        u32 levels;
        Lines warnings;
    } cases[] = {
        {256, 64, 0, false, true, 9, {}},
        {1, 1, 0, false, true, 1, {}},
        {4, 4, 10, false, true, 3, {}},
        {8, 8, 2, false, true, 2, {}},
        {100, 64, 0, false, false, 0, {"W Graphic device does not support non power of two textures"}},
        {0, 64, 0, false, false, 0, {"W Graphic device does not support non power of two textures"}},
        {100, 64, 0, true, true, 1, {}},
        {4096, 4096, 1, false, false, 0, {}},
    };
    Caps().iMaxTextureSize = 2048;
    // Large enough for the largest row, so that 4096 × 4096 can only fail on its size and not for
    // want of data.
    const Bytes pixels(4096u * 4096u * 3u, 0x40);
    for (const Case& c : cases) {
        Caps().bNPOT = c.npot ? 1 : 0;
        Texture texture;
        EXPECT_EQ(texture->Initialize(1, 0, 0, c.width, c.height, 1, pixels.data(), u32(pixels.size()), c.mips, 0, 0),
                  c.created)
            << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetMipCount(), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetFormat(), c.created ? 1 : 0);
        // One upload per level, and none at all for a refused size.
        EXPECT_EQ(gl.CallsStartingWith("glTexImage2D").size(), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(log.Take(), c.warnings) << c.width << "x" << c.height;
        // Empties the record so that the next row counts its own uploads only. The texture is
        // released after this, so its delete call falls into the next row's record, where the
        // glTexImage2D prefix passes over it.
        gl.TakeCalls();
    }
}

TEST_F(TextureTest, SoftwareLevelsHalveTheLastOne)
{
    // 4 × 2: the 2 × 1 level averages each 2 × 2 square, the 1 × 1 level the two pixels left.
    const Bytes pixels = {0, 0, 0, 40, 40, 40, 80, 80, 80, 120, 120, 120,
                          0, 0, 0, 40, 40, 40, 80, 80, 80, 120, 120, 120};
    Caps().bKeepTextureCopies = 1;
    Texture texture;
    ASSERT_TRUE(texture->Initialize(1, 0, 0, 4, 2, 1, pixels.data(), u32(pixels.size()), 0, 0, 0));
    ASSERT_EQ(texture->GetMipCount(), 3);
    // Each level counts as a quarter of the one before, truncated: 24, 6, then 6 / 4 = 1, although
    // the last level's RGB pixel takes three bytes.
    ASSERT_EQ(texture->GetGraphicMemorySize(), 24u + 6u + 1u);
    const u8* copy = texture->GetCPUCopy();
    ASSERT_NE(copy, nullptr);
    // The copy holds the levels back to back, so the 2 × 1 level starts after the 4 · 2 · 3 = 24
    // bytes of level 0. Its pixels are (0 + 40 + 0 + 40) / 4 = 20 and (80 + 120 + 80 + 120) / 4 =
    // 100.
    EXPECT_EQ(Bytes(copy + 24, copy + 30), (Bytes{20, 20, 20, 100, 100, 100}));
    EXPECT_EQ(gl.CallsStartingWith("glTexImage2D(GL_TEXTURE_2D, 2, GL_RGB, 1, 1").size(), 1u);
}

TEST_F(TextureTest, ShortPixelDataIsNeverRead)
{
    // One byte less than the 192 that 8 × 8 RGB needs. The DXT1 call below is short by one as
    // well: 4 blocks of 8 bytes make 32, and it declares 31.
    const Bytes pixels(8 * 8 * 3 - 1, 0);
    Texture texture;
    EXPECT_FALSE(texture->Initialize(1, 0, 0, 8, 8, 1, pixels.data(), u32(pixels.size()), 0, 0, 0));
    EXPECT_FALSE(texture->Initialize(11, 0, 0, 8, 8, 1, pixels.data(), 31, 1, 0, 0));
    EXPECT_EQ(texture->GetFormat(), 0);
}

TEST_F(TextureTest, DXTWithoutS3TCIsDecoded)
{
    // One white DXT1 block and one DXT5 block of alpha 255, for an 8 × 8 picture of 2 × 2 blocks.
    Bytes dxt1, dxt5;
    for (int i = 0; i < 4; ++i) {
        // Both ends are 5-6-5 colours, 0xFFFF and 0, and index 0 everywhere picks the first, so
        // every pixel is white.
        const Bytes colour = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        dxt1.insert(dxt1.end(), colour.begin(), colour.end());
        dxt5.insert(dxt5.end(), {255, 255, 0, 0, 0, 0, 0, 0});
        dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    }
    Caps().bKeepTextureCopies = 1;
    struct Case {
        u8 format;
        // A reference, so both block buffers must be filled before the table is built and must
        // outlive it.
        const Bytes& data;
        bool s3tc;
        u8 stored;
        u8 levels;
        const char* upload;
    } cases[] = {
        {11, dxt1, false, 1, 4, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE"},
        {13, dxt5, false, 3, 4, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE"},
        {13, dxt5, true, 13, 1, "glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, 0, 64"},
    };
    for (const Case& c : cases) {
        Caps().bS3TC = c.s3tc ? 1 : 0;
        Texture texture;
        // The compressed row asks for one level because its 64 bytes hold no more than that. The
        // decoded rows ask for the full chain, 8, 4, 2, 1, whose smaller levels are made from the
        // decoded pixels.
        ASSERT_TRUE(texture->Initialize(c.format, 0, 0, 8, 8, 1, c.data.data(), u32(c.data.size()), c.s3tc ? 1 : 0, 0, 0));
        EXPECT_EQ(texture->GetFormat(), c.stored);
        EXPECT_EQ(texture->GetMipCount(), c.levels);
        EXPECT_EQ(gl.CallsStartingWith(c.upload).size(), 1u) << int(c.format);
        if (!c.s3tc) {
            // White decodes to 0xF8, not 0xFF: the five bits are shifted up (31 << 3 = 248)
            // without filling the low ones.
            EXPECT_EQ(texture->GetCPUCopy()[0], 0xF8);
        }
        gl.TakeCalls();
    }
}

TEST_F(TextureTest, GraphicMemoryIsCountedUntilRelease)
{
    Caps().bS3TC = 1;
    // The blocks of all nine DXT1 levels: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8, as the
    // 2 × 2 and 1 × 1 levels still take a whole block each.
    const Bytes blocks(43704, 0);
    const u32 before = Memory::GetGraphicMemoryUsed();
    // The device's own white texture is counted from start-up on.
    const u32 textures = kernel->GetTextureCount();
    // A plain pointer instead of the Texture holder, because the counts are checked after the
    // release, inside the test.
    GFXTexture* texture = static_cast<GFXTexture*>(GFXTexture::Create());
    ASSERT_TRUE(texture->Initialize(11, 0, 0, 256, 256, 1, blocks.data(), u32(blocks.size()), 9, 0, 0));
    // Less than the 43704 bytes supplied, since the count quarters level by level: the last two
    // add 2 and 0 where the data has 8 and 8.
    EXPECT_EQ(texture->GetGraphicMemorySize(), 43690u);
    EXPECT_EQ(Memory::GetGraphicMemoryUsed() - before, 43690u);
    EXPECT_EQ(kernel->GetTextureCount(), textures + 1);
    texture->Release();
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), before);
    EXPECT_EQ(kernel->GetTextureCount(), textures);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteTextures").size(), 1u);
}

// Textures leave the kernel's registry in any order: each release takes its own entry out, the
// ones moved into freed places included.
TEST_F(TextureTest, TexturesLeaveTheRegistryInAnyOrder)
{
    const u32 base = kernel->GetTextureCount();
    std::vector<Resource*> textures;
    for (u32 i = 0; i < 6; ++i)
        textures.push_back(GFXTexture::Create());
    u32 live = 6;
    EXPECT_EQ(kernel->GetTextureCount(), base + live);
    // Starts with the first entry and then the last: if the last one fills the freed place, 5 is
    // next released from where 0 stood.
    for (const u32 i : {0u, 5u, 2u, 4u, 1u, 3u}) {
        SCOPED_TRACE(i);
        textures[i]->Release();
        EXPECT_EQ(kernel->GetTextureCount(), base + --live);
    }
}

TEST_F(TextureTest, DeviceNotInitialized)
{
    Device().Shutdown();
    Texture texture;
    // The same arguments succeed as "blank RGB" in CreationFamily, so only the device's state can
    // make this fail.
    EXPECT_FALSE(texture->CreateRGB(4, 4, 1, 0, 0, 0, nullptr, 0, 0));
    EXPECT_EQ(log.Take(), Lines{"W Graphic device not initialized"});
}

TEST_F(TextureTest, CreationFamily)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this pointer type, which lets creators with
        // different parameter lists share one table.
        bool (*create)(GFXTexture&);
        bool created;
        u8 format;
    } cases[] = {
        {"blank RGBA", [](GFXTexture& t) { return t.CreateRGBA(4, 4, 1, 0, 0, 0, nullptr, 0, 0); }, true, 3},
        {"blank RGB", [](GFXTexture& t) { return t.CreateRGB(4, 4, 1, 0, 0, 0, nullptr, 0, 0); }, true, 1},
        {"render target RGB", [](GFXTexture& t) { return t.CreateRGB(4, 4, 1, 2, 0, 0, nullptr, 0, 0); }, true, 1},
        {"luminance", [](GFXTexture& t) { return t.CreateLuminance(4, 4, 1, 0, 0, 0, nullptr, 0); }, true, 32},
        {"alpha", [](GFXTexture& t) { return t.CreateAlpha(4, 4, 1, 0, 0, 0, nullptr, 0); }, true, 33},
        {"depth renderbuffer", [](GFXTexture& t) { return t.CreateDepth16(4, 4, 1, 3, 0, 0, 1); }, true, 16},
        {"RGB of kind 3", [](GFXTexture& t) { return t.CreateRGB(4, 4, 1, 3, 0, 0, nullptr, 0, 0); }, false, 0},
        {"kind 9", [](GFXTexture& t) { return t.CreateAlpha(4, 4, 1, 9, 0, 0, nullptr, 0); }, false, 0},
    };
    for (const Case& c : cases) {
        Texture texture;
        EXPECT_EQ(c.create(*texture.texture), c.created) << c.name;
        EXPECT_EQ(texture->GetFormat(), c.format) << c.name;
    }
}

TEST_F(TextureTest, UpdatesPixels)
{
    Caps().bKeepTextureCopies = 1;
    const Bytes pixels(4 * 4 * 3, 7);
    Texture texture;
    ASSERT_TRUE(texture->CreateRGB(4, 4, 1, 0, 0, 0, pixels.data(), u32(pixels.size()), GFXTexture::PackSource(1, 1)));
    const Bytes patch(2 * 2 * 3, 9);
    ASSERT_TRUE(texture->UpdatePixels(patch.data(), 1, 1, 2, 2, 1));
    // The patch starts at (1, 1), so the first pixel must still hold its old value.
    EXPECT_EQ(texture->GetCPUCopy()[0], 7);
    ASSERT_TRUE(texture->UpdatePixels(patch.data(), 0, 0, 2, 2, 1));
    EXPECT_EQ(gl.CallsStartingWith("glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 2, 2").size(), 1u);

    // A whole level-0 update of a texture with levels reads level 0 only.
    Texture levels;
    ASSERT_TRUE(levels->Initialize(1, 0, 0, 4, 4, 1, pixels.data(), u32(pixels.size()), 0, 0, 0));
    ASSERT_EQ(levels->GetMipCount(), 3);
    const Bytes level0(4 * 4 * 3, 3);
    // A width and height of 0 stand for the whole level.
    ASSERT_TRUE(levels->UpdatePixels(level0.data(), 0, 0, 0, 0, 1));
    EXPECT_EQ(levels->GetCPUCopy()[47], 3);
    // Byte 47 is the last of level 0 (4 · 4 · 3 = 48) and byte 48 the first of level 1, which
    // keeps its old value: an update doesn't rebuild the smaller levels.
    EXPECT_EQ(levels->GetCPUCopy()[48], 7);

    const Bytes rgb565(4 * 4 * 2, 0);
    Texture packed;
    ASSERT_TRUE(packed->CreateRGB565(4, 4, 1, 0, 0, 0, rgb565.data(), u32(rgb565.size()), GFXTexture::PackSource(22, 1)));
    // Refused even with the very bytes the texture was created from.
    EXPECT_FALSE(packed->UpdatePixels(rgb565.data(), 0, 0, 0, 0, 1));
}
