// Pixel buffers, pixel maps and their drawing.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

#include <fstream>
#include <map>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

namespace {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;

// Pixel order from channels.
u32 Px(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }

class PixelMapTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        Caps().iMaxTextureSize = 2048;
        map = static_cast<GFXPixelMap*>(GFXPixelMap::Create());
    }
    void TearDown() override
    {
        map->Release();
        TextureTest::TearDown();
    }

    // A locked map of the size given, cleared to `colour` (pixel order).
    void Ready(u32 width, u32 height, u32 colour = 0)
    {
        ASSERT_TRUE(map->Resize(width, height));
        ASSERT_TRUE(map->Lock());
        for (u32 i = 0; i < width * height; ++i)
            map->GetPixels()[i] = colour;
    }

    // Pixels differing from `background`, as "x,y" strings in memory order.
    std::vector<std::string> Drawn(u32 background = 0) const
    {
        std::vector<std::string> out;
        for (u32 y = 0; y < map->GetHeight(); ++y)
            for (u32 x = 0; x < map->GetWidth(); ++x)
                if (map->GetPixel(x, y) != background)
                    out.push_back(std::to_string(x) + "," + std::to_string(y));
        return out;
    }

    GFXPixelMap* map = nullptr;
};

} // namespace

TEST(PixelBufferTest, SizesLocksAndRefusals)
{
    TestLog log;
    struct Case {
        u32 count, format;
        u32 bytes;
    } cases[] = {{4, 1, 3}, {4, 2, 4}, {4, 3, 3}, {4, 4, 4}};
    for (const Case& c : cases) {
        GFXPixelBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXPixelBuffer::Create(c.count, c.format, buffer));
        EXPECT_EQ(buffer->GetBytesPerPixel(), c.bytes);
        ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0));
        u8* all = buffer->GetLockedData();
        std::memset(all, 1, c.count * c.bytes); // the whole block is there
        ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 2, 1));
        EXPECT_EQ(buffer->GetLockedData() - all, std::ptrdiff_t(2 * c.bytes));
        // Ranges beyond the pixels are refused.
        EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 3, 2));
        EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 0xFFFFFFFFu, 2));
        buffer->Unlock();
        EXPECT_EQ(buffer->GetLockMode(), 0u);
        buffer->Release();
    }
    GFXPixelBuffer* empty = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(0, 2, empty));
    EXPECT_FALSE(empty->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    empty->Release();
    GFXPixelBuffer* unknown = nullptr;
    EXPECT_FALSE(GFXPixelBuffer::Create(4, 7, unknown));
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(log.Take(), Lines({"W Locking an empty pixel buffer", "E Unknown pixel buffer pixel format"}));
}

TEST_F(PixelMapTest, ResizesLocksAndUploadsTheWholeMapOnce)
{
    EXPECT_FALSE(map->Lock()); // never sized
    ASSERT_TRUE(map->Resize(3, 5000));
    EXPECT_EQ(map->GetWidth(), 8u);
    EXPECT_EQ(map->GetHeight(), 2048u);
    // A new size holds cleared pixels.
    EXPECT_EQ(std::count(map->GetPixels(), map->GetPixels() + 8 * 2048, 0u), 8 * 2048);

    Ready(16, 8);
    map->SetPixel(3, 2, 0x11223344u);
    EXPECT_EQ(map->GetPixel(3, 2), Px(0x11, 0x22, 0x33, 0x44));
    map->SetPixel(16, 2, 0x11223344u); // outside: ignored
    map->SetPixel(2, 800, 0x11223344u);
    EXPECT_EQ(Drawn(), Lines({"3,2"}));
    // Resizing to the same size keeps the pixels.
    EXPECT_TRUE(map->Resize(16, 8));
    EXPECT_EQ(map->GetPixel(3, 2), Px(0x11, 0x22, 0x33, 0x44));

    gl.TakeCalls();
    map->Unlock(false);
    EXPECT_TRUE(gl.CallsStartingWith("glTexSubImage2D").empty());
    ASSERT_TRUE(map->Lock());
    map->Unlock(true);
    EXPECT_EQ(gl.CallsStartingWith("glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 8").size(), 1u);
    u32 x0, y0, x1, y1;
    map->GetDirtyRect(x0, y0, x1, y1);
    EXPECT_EQ(std::vector<u32>({x0, y0, x1, y1}), std::vector<u32>({16, 8, 0, 0}));
    // A clean map uploads nothing; drawing while unlocked does nothing.
    map->DrawPoint(1, 1);
    gl.TakeCalls();
    ASSERT_TRUE(map->Lock());
    map->Unlock(true);
    EXPECT_TRUE(gl.CallsStartingWith("glTexSubImage2D").empty());
    EXPECT_EQ(map->GetPixel(1, 1), 0u);

    EXPECT_FALSE(map->SetPixelFormat(4));
    Caps().bBGRA8888 = 0;
    EXPECT_FALSE(map->SetPixelFormat(5));
    EXPECT_TRUE(map->SetPixelFormat(3));
}

TEST_F(PixelMapTest, CopiesPixelRectangles)
{
    Ready(64, 64);
    std::vector<u32> source(100 * 50);
    for (u32 i = 0; i < source.size(); ++i)
        source[i] = i + 1;
    map->CopyPixelsRect(source.data(), 100, 50);
    EXPECT_EQ(map->GetPixel(63, 49), 49u * 100 + 63 + 1);
    EXPECT_EQ(map->GetPixel(0, 50), 0u);
    u32 x0, y0, x1, y1;
    map->GetDirtyRect(x0, y0, x1, y1);
    EXPECT_EQ(std::vector<u32>({x0, y0, x1, y1}), std::vector<u32>({0, 0, 64, 50}));
}

TEST_F(PixelMapTest, BlendsByMode)
{
    struct Case {
        u8 mode;
        u32 c, n, expected;
    } cases[] = {
        {0, Px(0, 0, 0, 255), Px(200, 100, 255, 128), Px(200 * 128 / 255, 100 * 128 / 255, 255 * 128 / 255, 255)},
        {0, Px(250, 0, 0, 7), Px(0, 0, 0, 128), Px(250 - 250 * 128 / 255, 0, 0, 7)}, // truncated toward zero
        {0, Px(1, 2, 3, 4), Px(9, 9, 9, 0), Px(1, 2, 3, 4)},
        {0, Px(1, 2, 3, 4), Px(9, 8, 7, 255), Px(9, 8, 7, 4)},
        {1, Px(1, 2, 3, 4), Px(9, 8, 7, 6), Px(9, 8, 7, 6)},
        {2, Px(200, 100, 255, 255), Px(128, 255, 0, 128), Px(200 * 128 / 255, 100, 0, 128)},
        {3, Px(100, 0, 0, 0), Px(200, 200, 200, 200), Px(255, 200, 200, 200)},
        {4, Px(0, 0, 0, 200), Px(255, 0, 0, 100), Px(100, 0, 0, 255)},
        {5, Px(0, 0, 0, 200), Px(255, 0, 0, 100), Px(100, 0, 0, 100)},
        {5, Px(0, 0, 0, 200), Px(255, 0, 0, 255), Px(255, 0, 0, 0)},
        {6, Px(1, 2, 3, 4), Px(9, 8, 7, 6), Px(1, 2, 3, 4)},
    };
    Ready(8, 8);
    for (const Case& c : cases) {
        map->blendMode = c.mode;
        map->GetPixels()[0] = c.c;
        map->WritePixel(0, c.n);
        EXPECT_EQ(map->GetPixel(0, 0), c.expected) << int(c.mode) << " " << std::hex << c.c << " " << c.n;
    }
}

TEST_F(PixelMapTest, DrawsPointsLinesAndRectangles)
{
    Ready(64, 64);
    map->blendMode = 3;
    map->penColour = 0x10203040u;
    map->DrawPoint(1000, 5); // lowered to the last column, stored without blending
    map->DrawPoint(1000, 5);
    EXPECT_EQ(Drawn(), Lines({"63,5"}));
    EXPECT_EQ(map->GetPixel(63, 5), Px(0x10, 0x20, 0x30, 0x40));

    struct Line {
        u32 x1, y1, x2, y2;
        Lines pixels;
    } lines[] = {
        {0, 0, 3, 1, {"0,0", "1,0", "2,1", "3,1"}},
        {2, 2, 2, 2, {"2,2"}},
        {1, 0, 0, 3, {"1,0", "1,1", "0,2", "0,3"}},
        {3, 1, 0, 0, {"0,0", "1,0", "2,1", "3,1"}},
    };
    for (const Line& line : lines) {
        Ready(64, 64);
        map->blendMode = 1;
        map->DrawLine(line.x1, line.y1, line.x2, line.y2);
        EXPECT_EQ(Drawn(), line.pixels) << line.x1 << "," << line.y1 << " to " << line.x2 << "," << line.y2;
    }

    // Fill, then outline: in add mode the corners get the pen twice.
    Ready(8, 8);
    map->blendMode = 3;
    map->fillMode = GFXPixelMap::kFillModeSolid;
    map->fillColour = 0x01010101u;
    map->penColour = 0x10101010u;
    map->DrawRectangle(5, 5, 2, 2);
    EXPECT_EQ(map->GetPixel(2, 2), Px(0x21, 0x21, 0x21, 0x21));
    EXPECT_EQ(map->GetPixel(3, 2), Px(0x11, 0x11, 0x11, 0x11));
    EXPECT_EQ(map->GetPixel(3, 3), Px(1, 1, 1, 1));
    EXPECT_EQ(map->GetPixel(6, 6), 0u);
    EXPECT_EQ(Drawn().size(), 16u);
    u32 x0, y0, x1, y1;
    map->GetDirtyRect(x0, y0, x1, y1);
    EXPECT_EQ(std::vector<u32>({x0, y0, x1, y1}), std::vector<u32>({0, 0, 8, 8})); // from Ready's resize
}

TEST_F(PixelMapTest, DrawsAndTilesBrushes)
{
    Ready(8, 8);
    GFXPixelMap::Brush* brush = map->CreateBrush(String("b"), 3, 3);
    ASSERT_NE(brush, nullptr);
    for (u32 i = 0; i < 9; ++i)
        brush->pixels[i] = Px(i + 1, 0, 0, 255);
    map->SetBrushOrigin(String("b"), 1, 1);
    map->blendMode = 1;
    map->penMode = GFXPixelMap::kPenModeBrush;
    map->penBrushName = "b";
    map->DrawPoint(0, 0);
    EXPECT_EQ(Drawn(), Lines({"0,0", "1,0", "0,1", "1,1"}));
    EXPECT_EQ(map->GetPixel(0, 0), Px(5, 0, 0, 255)); // brush pixel (1, 1)
    EXPECT_EQ(map->GetPixel(1, 1), Px(9, 0, 0, 255));
    // Wholly outside the map, on any side, a brush draws nothing.
    Ready(8, 8);
    map->DrawBrush(20, 3, *brush);
    map->DrawBrush(3, 20, *brush);
    EXPECT_EQ(Drawn(), Lines());
    // The pen colour modulates brush pixels.
    map->penColour = 0x80FFFFFFu;
    map->DrawPoint(4, 4);
    EXPECT_EQ(map->GetPixel(4, 4), Px(5 * 128 / 255, 0, 0, 255));

    // A tiled fill starts at the brush's origin.
    GFXPixelMap::Brush* tile = map->CreateBrush(String("t"), 2, 2);
    ASSERT_NE(tile, nullptr);
    for (u32 i = 0; i < 4; ++i)
        tile->pixels[i] = Px(10 * (i + 1), 0, 0, 255);
    map->SetBrushOrigin(String("t"), 1, 0);
    Ready(8, 8);
    map->penMode = GFXPixelMap::kPenModeNone;
    map->fillMode = GFXPixelMap::kFillModeBrush;
    map->fillBrushName = "t";
    map->DrawRectangle(0, 0, 3, 1);
    EXPECT_EQ(map->GetPixel(0, 0), Px(20, 0, 0, 255));
    EXPECT_EQ(map->GetPixel(1, 0), Px(10, 0, 0, 255));
    EXPECT_EQ(map->GetPixel(0, 1), Px(40, 0, 0, 255));

    map->CreateBrush(String("s"), 3, 2);
    map->SetBrushOrigin(String("s"), 5, 5);
    EXPECT_EQ(map->FindBrush(String("s"))->originX, 2);
    EXPECT_EQ(map->FindBrush(String("s"))->originY, 1);
    // New brushes are cleared; sizes are bounded like textures.
    EXPECT_EQ(map->FindBrush(String("s"))->pixels[5], 0u);
    EXPECT_EQ(map->CreateBrush(String("huge"), 4096, 2), nullptr);
    map->DestroyBrush(String("s"));
    EXPECT_EQ(map->FindBrush(String("s")), nullptr);

    // A brush cut from the map.
    map->GetPixels()[2 + 8 * 1] = 77;
    ASSERT_TRUE(map->CreateBrushFromRectangle(String("cut"), 3, 2, 2, 1));
    const GFXPixelMap::Brush* cut = map->FindBrush(String("cut"));
    EXPECT_EQ(cut->width, 2);
    EXPECT_EQ(cut->height, 2);
    EXPECT_EQ(cut->pixels[0], 77u);
}

// Each step of a brush line stamps the whole brush: a line whose stamps would write more than
// the limit draws nothing (a 1024-pixel diagonal of a 1024 x 1024 brush is some 358 million
// writes), and one within it draws as before. An outline is held to the limit with all its
// sides together, and a quit request stops a brush drawing between two stamps.
TEST_F(PixelMapTest, ABrushLinePastItsWriteLimitDrawsNothing)
{
    Ready(1024, 1024);
    GFXPixelMap::Brush* brush = map->CreateBrush(String("big"), 1024, 1024);
    ASSERT_NE(brush, nullptr);
    for (u32& pixel : brush->pixels)
        pixel = Px(200, 0, 0, 255);
    map->blendMode = 1;
    map->penMode = GFXPixelMap::kPenModeBrush;
    map->penBrushName = "big";
    map->DrawLine(0, 0, 1023, 1023);
    EXPECT_EQ(Drawn(), std::vector<std::string>());
    // The bottom side alone stamps only the last row, within the limit; the left and top sides
    // would write half a billion pixels each: the outline draws none of its sides.
    map->DrawRectangle(0, 0, 1023, 1023);
    EXPECT_EQ(Drawn(), std::vector<std::string>());
    Ready(1024, 1024);
    map->DrawLine(0, 0, 1, 1);
    EXPECT_EQ(map->GetPixel(0, 0), Px(200, 0, 0, 255));
    EXPECT_EQ(map->GetPixel(1023, 1023), Px(200, 0, 0, 255));

    // A quit asked for after the first stamp: the rest of the outline is not drawn.
    Ready(1024, 1024);
    brush = map->CreateBrush(String("dot"), 1, 1);
    ASSERT_NE(brush, nullptr);
    brush->pixels[0] = Px(0, 200, 0, 255);
    map->penBrushName = "dot";
    static int asked;
    asked = 0;
    map->DrawRectangle(10, 10, 20, 20, [] { return ++asked > 1; });
    EXPECT_EQ(Drawn(), Lines({"10,10"}));
}

TEST_F(PixelMapTest, LoadsBrushesFromTextureFilesInsideTheTexturesFolder)
{
    ImageWriter::TGAImage image;
    image.width = 2;
    image.height = 1;
    image.data = {3, 2, 1, 6, 5, 4}; // B,G,R
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("Brush.tga"), ImageWriter::MakeTGA(image)));
    std::filesystem::create_directories(folder + "Resources/Secret");
    ASSERT_TRUE(ImageWriter::WriteFile(folder + "Resources/Secret/Key.tga", ImageWriter::MakeTGA(image)));
    ASSERT_TRUE(map->CreateBrushFromTexture(String("b"), String("Brush")));
    const GFXPixelMap::Brush* brush = map->FindBrush(String("b"));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->width, 2);
    EXPECT_EQ(brush->pixels[0], Px(1, 2, 3, 255));
    EXPECT_EQ(brush->pixels[1], Px(4, 5, 6, 255));
    // A PVRTC picture decodes to plain pixels (all blocks colour A, opaque red).
    Bytes pvrtc;
    for (u32 i = 0; i < 4; ++i)
        pvrtc.insert(pvrtc.end(), {0, 0, 0, 0, 0, 0, 0x00, 0xFC});
    ImageWriter::PVRImage pvr;
    pvr.width = pvr.height = 8;
    pvr.format = 3;
    pvr.data = pvrtc;
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("Chip.pvr"), ImageWriter::MakePVR(pvr)));
    ASSERT_TRUE(map->CreateBrushFromTexture(String("p"), String("Chip")));
    EXPECT_EQ(map->FindBrush(String("p"))->pixels[9], Px(255, 0, 0, 255));
    for (const char* name : {"../Secret/Key", "/tmp/Key", "a/../../Secret/Key", "Missing"})
        EXPECT_FALSE(map->CreateBrushFromTexture(String("x"), String(name))) << name;
    ASSERT_TRUE(ImageWriter::WriteFile(TexturePath("Packed.ddz"), Bytes(8, 0)));
    EXPECT_FALSE(map->CreateBrushFromTexture(String("x"), String("Packed")));
    EXPECT_EQ(log.Take(), Lines({"W Could not open file '" + TexturePath("Packed.ddz") +
                                 "' : unhandled compression type"}));
}

TEST_F(PixelMapTest, TakesABrushPicturesDecodeFromTheGameBudgetAndStopsOnRequest)
{
    const u32 side = 512;
    Bytes rgb(side * side * 3, 90);
    Bytes jpeg(rgb.size() + ImageUtils::kJPGHeaderRoom);
    u32 size = u32(jpeg.size());
    ASSERT_TRUE(ImageUtils::EncodeJPG(side, side, 3, rgb.data(), jpeg.data(), size, 90));
    jpeg.resize(size);
    ImageWriter::TGAImage image;
    image.width = image.height = side;
    image.depth = 32;
    image.data = Bytes(side * side * 4, 90);
    const struct {
        const char* file;
        Bytes data;
    } cases[] = {{"Pic.jpg", jpeg}, {"Pic.tga", ImageWriter::MakeTGA(image)}};
    const u64 brushBytes = u64(side) * side * 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove(TexturePath("Pic.jpg"));
        std::filesystem::remove(TexturePath("Pic.tga"));
        ASSERT_TRUE(ImageWriter::WriteFile(TexturePath(c.file), c.data));
        const u64 before = GameBudget::GetUsed();
        // Room for the brush, not for the decoded picture beside it: refused before the decode.
        GameBudget::Reset();
        GameBudget::SetLimit(before + brushBytes + brushBytes / 2);
        EXPECT_FALSE(map->CreateBrushFromTexture(String("b"), String("Pic")));
        EXPECT_EQ(map->FindBrush(String("b")), nullptr);
        EXPECT_EQ(GameBudget::GetUsed(), before);
        const Lines refused = log.Take();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].rfind("W Pixel map brush picture of ", 0), 0u) << refused[0];

        // A stop request made before or during the decode leaves no brush and gives all back.
        GameBudget::SetLimit(0);
        EXPECT_FALSE(map->CreateBrushFromTexture(String("b"), String("Pic"), [] { return true; }));
        EXPECT_EQ(map->FindBrush(String("b")), nullptr);
        EXPECT_EQ(GameBudget::GetUsed(), before);
        ASSERT_TRUE(map->CreateBrushFromTexture(String("b"), String("Pic"), [] { return false; }));
        EXPECT_EQ(map->FindBrush(String("b"))->width, side);
        EXPECT_EQ(GameBudget::GetUsed(), before + brushBytes + GFXPixelMap::GetBrushEntryBytes(String("b")));
        map->DestroyBrush(String("b"));
        EXPECT_EQ(log.Take(), Lines());
    }
    GameBudget::Reset();
}

// What a map keeps beside its pixels holds the game budget too: a brush's entry and its name,
// and the driver's copy of the texture (a software renderer keeps it in memory). Each is taken
// before it is made: where it does not fit, nothing is made and nothing stays counted.
TEST_F(PixelMapTest, BrushEntriesAndTheDriversTextureHoldTheGameBudget)
{
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    const String name(std::string(1000, 'n').c_str());
    ASSERT_NE(map->CreateBrush(name, 1, 1), nullptr);
    const u64 entry = GFXPixelMap::GetBrushEntryBytes(name);
    EXPECT_GT(entry, 1000u);
    EXPECT_EQ(GameBudget::GetUsed(), before + 4 + entry);
    // Resizing the brush keeps one entry.
    ASSERT_NE(map->CreateBrush(name, 2, 1), nullptr);
    EXPECT_EQ(GameBudget::GetUsed(), before + 8 + entry);
    map->DestroyBrush(name);
    EXPECT_EQ(GameBudget::GetUsed(), before);

    // Room for a 1x1 brush's pixel, not for its entry.
    GameBudget::SetLimit(before + 64);
    const u64 refusals = GameBudget::GetRefusalCount();
    EXPECT_EQ(map->CreateBrush(name, 1, 1), nullptr);
    EXPECT_EQ(map->FindBrush(name), nullptr);
    EXPECT_EQ(map->GetBrushCount(), 0u);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);

    // A map's texture: its pixels, the driver's copy of them (the texture counts it) and what the
    // driver keeps per texture.
    GameBudget::SetLimit(0);
    const u64 driver = GFXPixelMap::kDriverBytesPerTexture;
    auto* other = static_cast<GFXPixelMap*>(GFXPixelMap::Create());
    ASSERT_TRUE(other->Resize(8, 8));
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * 256 + driver);
    ASSERT_TRUE(other->Resize(16, 8));
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * 512 + driver);
    // Room for the pixels of a larger size, not for the driver's copy: the map stays as it was.
    GameBudget::SetLimit(GameBudget::GetUsed() + 768);
    EXPECT_FALSE(other->Resize(16, 16));
    EXPECT_EQ(other->GetHeight(), 8u);
    EXPECT_EQ(other->GetTexture()->GetHeight(), 8u);
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * 512 + driver);
    // Shrinking gives back.
    ASSERT_TRUE(other->Resize(8, 8));
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * 256 + driver);
    other->Release();
    EXPECT_EQ(GameBudget::GetUsed(), before);
    log.Take();
    GameBudget::Reset();
}

namespace {
std::map<std::string, Bytes>& Cache()
{
    static std::map<std::string, Bytes> files;
    return files;
}
bool WriteToCache(const String& path, const Buffer& data, void*)
{
    Cache()[path.GetBuffer()] = Bytes(data.GetData(), data.GetData() + data.GetLength());
    return true;
}
} // namespace

TEST_F(PixelMapTest, SavesItsFileAndWritesPicturesToTheCache)
{
    ASSERT_TRUE(map->Resize(64, 32));
    map->SetName(String("Canvas"));
    std::filesystem::create_directories(folder + "Resources/PixelMaps");
    ASSERT_TRUE(map->Save(String()));
    auto* loaded = static_cast<GFXPixelMap*>(
        kernel->GetResourceFactory()->GetResource(ResourceType::PixelMap, String("Canvas"), String(), false));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetWidth(), 64u);
    EXPECT_EQ(loaded->GetHeight(), 32u);
    EXPECT_TRUE(loaded->Lock());
    loaded->Unlock(false);
    u32 x0, y0, x1, y1;
    loaded->GetDirtyRect(x0, y0, x1, y1);
    EXPECT_EQ(std::vector<u32>({x0, y0, x1, y1}), std::vector<u32>({0, 0, 64, 32}));
    loaded->Release();

    Cache().clear();
    kernel->SetCacheWriteFileCallback(&WriteToCache, nullptr);
    Ready(8, 8);
    map->SetPixel(1, 0, 0xFF000080u);
    map->Unlock(true);
    EXPECT_FALSE(map->SaveToTexture(String("Pictures/Shot"))) << "a name is one file of the textures folder";
    ASSERT_TRUE(map->SaveToTexture(String("Shot")));
    ASSERT_TRUE(map->SaveToTexture(String("a.JPG")));
    EXPECT_FALSE(map->SaveToTexture(String("a.png")));
    ASSERT_EQ(Cache().size(), 2u);
    const Bytes& tga = Cache()["Resources/Textures/Shot.tga"];
    u32 w = 0, h = 0, bytes = 0;
    ASSERT_TRUE(ImageUtils::ReadTGAHeader(tga.data(), u32(tga.size()), w, h, bytes));
    Bytes pixels(8 * 8 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(tga.data(), u32(tga.size()), 8, 8, pixels.data()));
    EXPECT_EQ(Bytes(pixels.begin() + 4, pixels.begin() + 8), Bytes({0xFF, 0, 0, 0x80}));
    const Bytes& jpg = Cache()["Resources/Textures/a.JPG"];
    ASSERT_TRUE(ImageUtils::GetJPGImageSizeFromMemory(jpg.data(), u32(jpg.size()), w, h));
    EXPECT_EQ(w, 8u);
    kernel->SetCacheWriteFileCallback(nullptr, nullptr);
}
