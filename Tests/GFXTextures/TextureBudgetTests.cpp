// Every picture format's load against the game budget: refused from its header with one line
// when the budget has no room, counted while the texture lives, and given back whole.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

#include <cstdlib>

#include <lodepng.h>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

// Named apart: the suite's files are compiled in batches that share file-scope names.
namespace TextureBudgetTest {

using Bytes = std::vector<u8>;

constexpr u32 kSide = 64;

Bytes PNG()
{
    const Bytes pixels(kSide * kSide * 4, 0x80);
    unsigned char* out = nullptr;
    size_t size = 0;
    lodepng_encode32(&out, &size, pixels.data(), kSide, kSide);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

Bytes JPEG()
{
    const Bytes pixels(kSide * kSide * 3, 0x80);
    Bytes out(pixels.size() + 1024);
    u32 size = static_cast<u32>(out.size());
    if (!ImageUtils::EncodeJPG(kSide, kSide, 3, pixels.data(), out.data(), size, 90))
        return {};
    out.resize(size);
    return out;
}

Bytes TGA()
{
    ImageWriter::TGAImage image;
    image.depth = 32;
    image.width = image.height = kSide;
    image.data.assign(kSide * kSide * 4, 0x80);
    return ImageWriter::MakeTGA(image);
}

ImageWriter::DDSImage DDS()
{
    ImageWriter::DDSImage image;
    image.format = ImageWriter::DDSFormat::ARGB32;
    image.width = image.height = kSide;
    image.data.assign(kSide * kSide * 4, 0x80);
    return image;
}

// PVRTC 4 bits a pixel, or ETC1 (format 6): half a byte a pixel either way.
Bytes PVR(u32 format)
{
    ImageWriter::PVRImage image;
    image.width = image.height = kSide;
    image.format = format;
    image.data.assign(kSide * kSide / 2, 7);
    return ImageWriter::MakePVR(image);
}

Bytes ATC()
{
    ImageWriter::KTXImage image;
    image.width = image.height = kSide;
    image.levels = {Bytes(kSide * kSide / 2, 7)};
    return ImageWriter::MakeKTX(image);
}

void Finish(GFXTexture* texture)
{
    while (!texture->PollAsyncLoad()) {
    }
}

size_t CountRefusals(const std::vector<std::string>& lines)
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.find("Texture 't' of ") != std::string::npos &&
                 line.find("refused: the game's memory budget") != std::string::npos;
    return count;
}

} // namespace TextureBudgetTest

TEST_F(TextureTest, EveryPictureFormatIsRefusedPastTheBudgetAndGivesBackWhatItTook)
{
    struct Case {
        const char* file;
        TextureBudgetTest::Bytes data;
    } cases[] = {
        {"t.tga", TextureBudgetTest::TGA()},
        {"t.png", TextureBudgetTest::PNG()},
        {"t.jpg", TextureBudgetTest::JPEG()},
        {"t.dds", ImageWriter::MakeDDS(TextureBudgetTest::DDS())},
        {"t.ddz", ImageWriter::MakeDDZ(TextureBudgetTest::DDS())},
        {"t.pvr", TextureBudgetTest::PVR(2)},
        {"t.etc", TextureBudgetTest::PVR(6)},
        {"t.atc", TextureBudgetTest::ATC()},
    };
    Caps().bPVRTC = Caps().bETC1 = Caps().bATC = 1;
    Caps().bKeepTextureCopies = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(ImageWriter::WriteFile(TexturePath(c.file), c.data));
        const u64 before = GameBudget::GetUsed();

        // Room for less than the picture's smallest form: nothing is decoded, made or kept.
        GameBudget::Reset();
        GameBudget::SetLimit(before + TextureBudgetTest::kSide * TextureBudgetTest::kSide / 4);
        bool loaded = true;
        GFXTexture* texture = LoadByName("t", loaded);
        TextureBudgetTest::Finish(texture);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(texture->GetDeviceHandle(), 0u);
        EXPECT_EQ(GameBudget::GetUsed(), before);
        EXPECT_EQ(TextureBudgetTest::CountRefusals(log.Take()), 1u);
        texture->Release();

        GameBudget::SetLimit(0);
        texture = LoadByName("t", loaded);
        TextureBudgetTest::Finish(texture);
        EXPECT_TRUE(loaded);
        EXPECT_NE(texture->GetDeviceHandle(), 0u);
        EXPECT_GE(GameBudget::GetUsed(), before + texture->GetGraphicMemorySize());
        texture->Release();
        kernel->GetResourceFactory()->UpdateAsyncLoads();
        EXPECT_EQ(GameBudget::GetUsed(), before);
        log.Take();
        std::filesystem::remove(TexturePath(c.file));
    }
    GameBudget::Reset();
}

// Where the device decodes PVRTC in software it holds 4 bytes a texel, and the decode needs
// level 0's texels at once: the charge is taken from those before anything is decoded.
TEST_F(TextureTest, PVRTCTheDeviceDecodesIsChargedItsDecodedTexels)
{
    constexpr u64 kCompressed = TextureBudgetTest::kSide * TextureBudgetTest::kSide / 2;
    constexpr u64 kDecoded = TextureBudgetTest::kSide * TextureBudgetTest::kSide * 4;
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("t.pvr"), TextureBudgetTest::PVR(2)));
    Caps().bPVRTC = 1;
    Caps().bKeepTextureCopies = 0;
    const u64 before = GameBudget::GetUsed();
    struct Case {
        u8 software;
        u64 held;
    } cases[] = {{0, kCompressed}, {1, kDecoded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.software));
        Caps().bSoftwarePVRTC = c.software;
        // Room for the held texels but not for the decode's level beside them.
        GameBudget::Reset();
        GameBudget::SetLimit(before + c.held + GFXTexture::kHeldPerTexture + (c.software ? kDecoded - 1 : 0) - 1);
        bool loaded = true;
        GFXTexture* texture = LoadByName("t", loaded);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(GameBudget::GetUsed(), before);
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(TextureBudgetTest::CountRefusals(lines), 1u) << ::testing::PrintToString(lines);
        texture->Release();

        GameBudget::SetLimit(before + c.held + GFXTexture::kHeldPerTexture + (c.software ? kDecoded : 0));
        texture = LoadByName("t", loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(texture->GetGraphicMemorySize(), c.held);
        EXPECT_EQ(GameBudget::GetUsed(), before + c.held + GFXTexture::kHeldPerTexture);
        texture->Release();
        kernel->GetResourceFactory()->UpdateAsyncLoads();
        EXPECT_EQ(GameBudget::GetUsed(), before);
        log.Take();
    }
    GameBudget::Reset();
}
