// The pixel map package as scripts and plug-ins see it: sizes, locking, pixels, pens, fills,
// blending, brushes and saving into the cache.
#include "DevicesAPITestsSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

using namespace DevicesAPITestsSupport;

namespace PixelMapPackageTests {

using PixelMapTest = DevicesAPITest;

// A 64 × 64 map, locked, as the local m.
const std::string kLockedMap = "local m = pixelmap.newInstance(64, 64) pixelmap.lock(m)";

// A side must be a power of two no larger than 2048, and one below 8 is raised to 8: 4 by 4
// becomes 8 by 8, and 2048 by 1 becomes 2048 by 8. If a side is 0, missing, 100 or 4096, the
// result is still a map, but an empty one of size 0,0. A third argument has no effect on the size.
TEST_F(PixelMapTest, NewInstanceAppliesTheSizeRule)
{
    struct Case {
        std::string arguments;
        std::string size;
    } cases[] = {
        {"", "0,0"},        {"64, 32", "64,32"}, {"4, 4", "8,8"},        {"100, 64", "0,0"},
        {"64", "0,0"},      {"0, 0", "0,0"},     {"4096, 64", "0,0"},    {"64, 64, 3", "64,64"},
        {"64, 64, 5", "64,64"}, {"2048, 1", "2048,8"},
    };
    for (const Case& c : cases) {
        const std::string sizeOf = " return native.describe(pixelmap.getWidth(m), pixelmap.getHeight(m))";
        EXPECT_EQ(RunHere("local m = pixelmap.newInstance(" + c.arguments + ")" + sizeOf), c.size) << c.arguments;
        // The comma is left out when there are no arguments, as one followed directly by the
        // closing bracket would be a syntax error in the script.
        EXPECT_EQ(RunHere("local m = native.call('pixelmap.newInstance'" + std::string(c.arguments.empty() ? "" : ", ") +
                          c.arguments + ")" + sizeOf),
                  c.size)
            << "native " << c.arguments;
    }
}

// The answer true does not mean that the size changed. With 64 by 128 one side equals the current
// one, so the call succeeds and the map stays 64 by 64; 32 by 16 differs on both sides and is
// applied. Invalid sizes give false and leave the map as it was.
TEST_F(PixelMapTest, ResizeChangesOnlyWhenBothSidesDifferAndArePowersOfTwo)
{
    struct Case {
        std::string arguments;
        std::string result; // bOK, then the size afterwards
    } cases[] = {
        {"128, 128", "true,128,128"}, {"64, 128", "true,64,64"},   {"128, 64", "true,64,64"},
        {"96, 96", "false,64,64"},    {"0, 0", "false,64,64"},     {"4096, 4096", "false,64,64"},
        {"32, 16", "true,32,16"},     {"-1, 128", "false,64,64"},
    };
    for (const Case& c : cases)
        for (const bool native : {false, true}) {
            // Both texts stop inside the argument list; the case's arguments and the closing
            // bracket are added below.
            const std::string resize = native ? "native.call('pixelmap.resize', m, " : "pixelmap.resize(m, ";
            EXPECT_EQ(RunHere("local m = pixelmap.newInstance(64, 64) local ok = " + resize + c.arguments +
                              ") return native.describe(ok, pixelmap.getWidth(m), pixelmap.getHeight(m))"),
                      c.result)
                << (native ? "native " : "script ") << c.arguments;
        }
}

// Pixels change only while the map is locked; unlocking uploads them to the texture.
TEST_F(PixelMapTest, PixelsOnlyWhileLockedAndUnlockUploads)
{
    for (const bool native : {false, true}) {
        const std::string set = native ? "native.call('pixelmap.setPixel', m, " : "pixelmap.setPixel(m, ";
        // The map is never locked here, so the write is dropped and the pixel keeps the zeros of a
        // new map.
        EXPECT_EQ(RunHere("local m = pixelmap.newInstance(16, 16) " + set +
                          "1, 2, 10, 20, 30, 40) return native.describe(pixelmap.getPixel(m, 1, 2))"),
                  "0,0,0,0");
        // Takes away the GL calls recorded so far, so an upload found below belongs to this pass.
        gl.TakeCalls();
        // The pixel is read once before and once after unlocking: the write is visible at once,
        // and the upload does not alter what the map holds.
        EXPECT_EQ(RunHere("local m = pixelmap.newInstance(16, 16) pixelmap.lock(m) " + set +
                          "1, 2, 10, 20, 30, 40) local before = native.describe(pixelmap.getPixel(m, 1, 2)) "
                          "pixelmap.unlock(m) return before .. '/' .. native.describe(pixelmap.getPixel(m, 1, 2))"),
                  "10,20,30,40/10,20,30,40");
        EXPECT_FALSE(gl.CallsStartingWith("glTexSubImage2D").empty());
    }
}

// Channels are packed without a mask: a channel past 255 spills into the one above it, or out.
TEST_F(PixelMapTest, ColourChannelsArePackedUnmasked)
{
    struct Case {
        std::string colour;
        std::string pixel;
    } cases[] = {
        {"0, 256, 0, 0", "1,0,0,0"},
        {"256, 0, 0, 0", "0,0,0,0"},
        {"1.9, 2.9, 3.9, 4.9", "1,2,3,4"},
        {"0, 0, 0, -1", "255,255,255,255"},
    };
    // Red is the top byte, followed by green, blue and alpha. Green 256 is 0x100 shifted by 16, or
    // 0x01000000, which reads as red 1. Red 256 is shifted out of the 32 bits and leaves nothing.
    // Alpha -1 has all its bits set and fills the three channels above it as well. Fractions are
    // cut off before packing.
    for (const Case& c : cases) {
        ExpectBoth(kLockedMap + " pixelmap.setPixel(m, 0, 0, " + c.colour + ")", "pixelmap.getPixel", "m, 0, 0",
                   c.pixel);
        // The pen colour takes another way into the map but must be packed by the same rule. A
        // point is used because the solid pen stores it without blending.
        ExpectBoth(kLockedMap + " pixelmap.setPenColor(m, " + c.colour + ") pixelmap.drawPoint(m, 3, 3)",
                   "pixelmap.getPixel", "m, 3, 3", c.pixel);
    }
}

// Points past the width or height are outside the map: nothing written (a point one past the
// last column is not the first pixel of the next row), nils read.
TEST_F(PixelMapTest, PointsOutsideTheMapAreNeitherWrittenNorRead)
{
    // Negative coordinates behave differently from those past the end: x = -3 is taken as 0, so
    // the sevens are found at 0, 1. Reading past the width or the height gives four nils, not
    // zeros, so a script can tell such a point from an empty pixel such as 1, 0.
    for (const bool native : {false, true}) {
        const std::string set = native ? "native.call('pixelmap.setPixel', m, " : "pixelmap.setPixel(m, ";
        const std::string get = native ? "native.call('pixelmap.getPixel', m, " : "pixelmap.getPixel(m, ";
        EXPECT_EQ(RunHere(kLockedMap + " " + set + "64, 0, 9, 9, 9, 9) " + set + "0, 64, 9, 9, 9, 9) " + set +
                          "-3, 1, 7, 7, 7, 7) return native.describe(" + get + "0, 1)) .. '/' .. native.describe(" +
                          get + "64, 0)) .. '/' .. native.describe(" + get + "0, 64)) .. '/' .. native.describe(" +
                          get + "1, 0))"),
                  "7,7,7,7/nil,nil,nil,nil/nil,nil,nil,nil/0,0,0,0")
            << (native ? "native" : "script");
    }
}

TEST_F(PixelMapTest, ClearFillsTheLockedMap)
{
    // The first and the last pixel together show that the fill covers the map from end to end.
    EXPECT_EQ(RunHere(kLockedMap + " pixelmap.clear(m, 255, 0, 0, 128) "
                                   "return native.describe(pixelmap.getPixel(m, 0, 0)) .. '/' .. "
                                   "native.describe(pixelmap.getPixel(m, 63, 63))"),
              "255,0,0,128/255,0,0,128");
    // Without a lock, clear changes nothing.
    EXPECT_EQ(RunHere("local m = pixelmap.newInstance(8, 8) pixelmap.clear(m, 255, 0, 0, 128) "
                      "return native.describe(pixelmap.getPixel(m, 0, 0))"),
              "0,0,0,0");
}

// A transparent pen leaves the pixels under decal blending and is stored under replace; the
// solid pen's single point is stored unblended in both modes.
TEST_F(PixelMapTest, BlendModesWithATransparentPen)
{
    struct Case {
        const char* blend;
        const char* draw;
        const char* pixel;
    } cases[] = {
        {"pixelmap.kBlendModeDecal", "pixelmap.drawLine(m, 0, 0, 5, 0)", "10,20,30,255"},
        {"pixelmap.kBlendModeReplace", "pixelmap.drawLine(m, 0, 0, 5, 0)", "1,2,3,0"},
        {"pixelmap.kBlendModeDecal", "pixelmap.drawPoint(m, 2, 0)", "1,2,3,0"},
        {"pixelmap.kBlendModeReplace", "pixelmap.drawPoint(m, 2, 0)", "1,2,3,0"},
        {"pixelmap.kBlendModeDecal", "pixelmap.drawRectangle(m, 0, 0, 4, 4)", "10,20,30,255"},
    };
    // Each shape passes through the pixel at 2, 0 that is read back: the line along the top row,
    // the point itself and the upper edge of the rectangle. The pen has alpha 0, so under decal
    // the line and the rectangle leave 10,20,30,255, while a stored pen shows as 1,2,3,0.
    for (const Case& c : cases)
        EXPECT_EQ(RunHere(kLockedMap + " pixelmap.clear(m, 10, 20, 30, 255) pixelmap.setBlendMode(m, " + c.blend +
                          ") pixelmap.setPenColor(m, 1, 2, 3, 0) " + c.draw +
                          " return native.describe(pixelmap.getPixel(m, 2, 0))"),
                  c.pixel)
            << c.blend << " " << c.draw;
}

// In the rectangle from 2, 2 to 6, 6 the corner carries the red outline, 4, 4 lies in the blue
// inside, and 7, 7 is beyond the edge and stays empty. The three colours differ, so fill and
// outline cannot be mistaken for each other.
TEST_F(PixelMapTest, FillsAndPenModes)
{
    // Fill solid inside, outline with the pen; pen mode none draws no outline.
    EXPECT_EQ(RunHere(kLockedMap + " pixelmap.setBlendMode(m, 1) pixelmap.setFillMode(m, pixelmap.kFillModeSolid) "
                                   "pixelmap.setFillColor(m, 0, 0, 255, 255) pixelmap.setPenColor(m, 255, 0, 0, 255) "
                                   "pixelmap.drawRectangle(m, 2, 2, 6, 6) "
                                   "return native.describe(pixelmap.getPixel(m, 2, 2)) .. '/' .. "
                                   "native.describe(pixelmap.getPixel(m, 4, 4)) .. '/' .. "
                                   "native.describe(pixelmap.getPixel(m, 7, 7))"),
              "255,0,0,255/0,0,255,255/0,0,0,0");
    // A new map is all zeros, so a line that was drawn in spite of the pen mode would show at 3,
    // 0.
    EXPECT_EQ(RunHere(kLockedMap + " pixelmap.setPenMode(m, pixelmap.kPenModeNone) pixelmap.drawLine(m, 0, 0, 9, 0) "
                                   "return native.describe(pixelmap.getPixel(m, 3, 0))"),
              "0,0,0,0");
}

TEST_F(PixelMapTest, BrushesFromRectanglesAndStamps)
{
    // The marked pixel at 1, 1 becomes the first pixel of a brush 2 wide and 3 high. The stamp at
    // the end expects that pixel unchanged at 20, 20, so a new brush has its origin at 0, 0, and a
    // pen whose colour was never set multiplies without altering anything.
    const std::string prelude = kLockedMap + " pixelmap.setPixel(m, 1, 1, 9, 8, 7, 255) "
                                             "pixelmap.createBrushFromRectangle(m, 'dot', 1, 1, 2, 3)";
    ExpectBoth(prelude, "pixelmap.getBrushCount", "m", "1");
    ExpectBoth(prelude, "pixelmap.getBrushWidth", "m, 'dot'", "2");
    ExpectBoth(prelude, "pixelmap.getBrushHeight", "m, 'dot'", "3");
    // The origin is kept inside the brush: in a width of 2 the last column is 1, so 5 becomes 1.
    ExpectBoth(prelude + " pixelmap.setBrushOrigin(m, 'dot', 5, 1)", "pixelmap.getBrushOrigin", "m, 'dot'", "1,1");
    // An unknown brush gives as many nils as the function has results, two for the origin and one
    // for the width.
    ExpectBoth(prelude, "pixelmap.getBrushOrigin", "m, 'none'", "nil,nil");
    ExpectBoth(prelude, "pixelmap.getBrushWidth", "m, 'none'", "nil");
    ExpectBoth(prelude + " pixelmap.destroyBrush(m, 'dot')", "pixelmap.getBrushCount", "m", "0");
    ExpectBoth(kLockedMap, "pixelmap.createBrushFromRectangle", "m, '', 0, 0, 1, 1", "false");
    // A map made without arguments has no pixels to take a brush from.
    ExpectBoth("local m = pixelmap.newInstance()", "pixelmap.createBrushFromRectangle", "m, 'b', 0, 0, 1, 1", "false");
    // The brush pen stamps the brush with its origin on the point, multiplied by the pen colour.
    ExpectBoth(prelude + " pixelmap.setBlendMode(m, 1) pixelmap.setPenMode(m, pixelmap.kPenModeBrush) "
                         "pixelmap.setPenBrush(m, 'dot') pixelmap.drawPoint(m, 20, 20)",
               "pixelmap.getPixel", "m, 20, 20", "9,8,7,255");
}

TEST_F(PixelMapTest, BrushesFromTextureFiles)
{
    ImageWriter::TGAImage image;
    image.depth = 32;
    image.width = 2;
    image.height = 2;
    // Three opaque pixels in red, green and blue and a fourth with a low alpha, two to a row.
    image.data = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 9, 9, 9, 9}; // B, G, R, A
    const ImageWriter::Bytes file = ImageWriter::MakeTGA(image);
    // The folder must exist before the file can be written into it.
    std::filesystem::create_directories(folder + "Resources/Textures");
    // The scripts below give just 'Stamp'; the texture folder and the extension are added when it
    // is looked up. If writing failed, those checks would fail for the wrong reason, so the test
    // stops here.
    ASSERT_TRUE(ResourceWriter::WriteFile(folder + "Resources/Textures/Stamp.tga",
                                          std::string(file.begin(), file.end())));
    ExpectBoth("local m = pixelmap.newInstance(8, 8)", "pixelmap.createBrushFromTexture", "m, 'stamp', 'Stamp'", "true");
    ExpectBoth("local m = pixelmap.newInstance(8, 8) pixelmap.createBrushFromTexture(m, 'stamp', 'Stamp')",
               "pixelmap.getBrushWidth", "m, 'stamp'", "2");
    ExpectBoth("local m = pixelmap.newInstance(8, 8)", "pixelmap.createBrushFromTexture", "m, 'stamp', ''", "false");
    ExpectBoth("local m = pixelmap.newInstance(8, 8)", "pixelmap.createBrushFromTexture", "m, 'stamp', 'Missing'",
               "false");
}

// Names: no extension gives ".tga"; an extension other than tga or jpg is refused; a name is one
// file of the cache, never a path.
TEST_F(PixelMapTest, SaveToTextureNamesAndTheSavedFileDecodesEqual)
{
    struct Case {
        std::string name;
        std::string result;
        std::string file; // the cache file written, "" for none
    } cases[] = {
        {"Sky", "true", "Sky.tga"},     {"Sky.TGA", "true", "Sky.TGA"}, {"Sky.jpg", "true", "Sky.jpg"},
        {"Sky.png", "false", ""},       {"ab", "true", "ab.tga"},       {"../Sky", "false", ""},
        {"Nested/Sky", "false", ""},    {"..", "false", ""},            {"", "false", ""},
    };
    // Letter case in the extension is ignored when it is checked but kept in the file name:
    // Sky.TGA is accepted and stored as written. In ab the missing extension is added to the name.
    for (const Case& c : cases)
        for (const bool native : {false, true}) {
            CacheFiles().clear();
            EXPECT_EQ(Call(kLockedMap + " pixelmap.setPixel(m, 1, 0, 200, 100, 50, 255)", "pixelmap.saveToTexture",
                           "m, '" + c.name + "'", native),
                      c.result)
                << c.name;
            // A refusal must also leave the cache empty; there is no name to compare then, so the
            // rest is skipped.
            if (c.file.empty()) {
                EXPECT_TRUE(CacheFiles().empty()) << c.name;
                continue;
            }
            ASSERT_EQ(CacheFiles().size(), 1u) << c.name;
            // The key is searched for the name and not compared with it, so it may hold more than
            // the name.
            EXPECT_NE(CacheFiles().begin()->first.find(c.file), std::string::npos) << CacheFiles().begin()->first;
        }
    // The map is unlocked after a save, and the TGA holds exactly its pixels.
    CacheFiles().clear();
    // The last setPixel comes after the save. It has no effect, which proves the unlocking, and
    // the zero read at 2, 0 is also what the file is expected to hold there.
    EXPECT_EQ(RunHere(kLockedMap + " pixelmap.setPixel(m, 1, 0, 200, 100, 50, 255) pixelmap.setPixel(m, 63, 63, 1, 2, 3, 4) "
                                   "local ok = pixelmap.saveToTexture(m, 'Sky') pixelmap.setPixel(m, 2, 0, 9, 9, 9, 9) "
                                   "return native.describe(ok, pixelmap.getPixel(m, 2, 0))"),
              "true,0,0,0,0");
    ASSERT_EQ(CacheFiles().size(), 1u);
    // A reference into the cache, valid because nothing below changes the cache.
    const std::string& tga = CacheFiles().begin()->second;
    // The decoder works on unsigned bytes, while the cache keeps its contents as a string.
    const auto* data = reinterpret_cast<const u8*>(tga.data());
    u32 width = 0, height = 0, bytes = 0;
    ASSERT_TRUE(ImageUtils::ReadTGAHeader(data, static_cast<u32>(tga.size()), width, height, bytes));
    // The buffers below are sized from the header, so the size is settled first: 64 by 64 pixels
    // of four bytes.
    ASSERT_EQ(width * height * bytes, 64u * 64u * 4u);
    std::vector<u8> decoded(width * height * bytes);
    ASSERT_TRUE(ImageUtils::DecodeTGA(data, static_cast<u32>(tga.size()), width, height, decoded.data()));
    // Starts as zeros, like a new map, so a stray pixel anywhere in the file would break the
    // comparison.
    std::vector<u8> expected(64 * 64 * 4, 0);
    const u8 first[] = {200, 100, 50, 255}, last[] = {1, 2, 3, 4};
    // At four bytes a pixel, x = 1 in row 0 begins at byte 4. The pixel at 63, 63 is number 63 *
    // 64 + 63 = 4095 and begins at byte 16380, the last four of 16384.
    std::memcpy(&expected[4], first, 4);
    std::memcpy(&expected[(63 * 64 + 63) * 4], last, 4);
    EXPECT_EQ(decoded, expected);
}

TEST_F(PixelMapTest, ResourceHandlesFindOnlyLoadedMapsAndParametersResolveOnlyToPixelMaps)
{
    // Keeps a map loaded under a name for as long as the script looks it up; the reference is
    // given back below.
    auto* named = static_cast<GFXPixelMap*>(Factory().CreateNamedResource(ResourceType::PixelMap, String("Board"), String()));
    ASSERT_NE(named, nullptr);
    ASSERT_TRUE(named->Resize(32, 16));
    ExpectBoth("local m = pixelmap.getResourceHandle('Board')", "pixelmap.getWidth", "m", "32");
    ExpectBoth("", "pixelmap.getResourceHandle", "'Elsewhere'", "nil");
    // Asking for an unknown name must not create or load a map as a side effect.
    EXPECT_FALSE(Factory().IsResourceLoaded(ResourceType::PixelMap, String("Elsewhere"), String()));
    named->Release();

    // A user, a table, and a resource handle to a texture are no pixel maps.
    ExpectBoth("", "pixelmap.getWidth", "this.getUser()", "nil");
    ExpectBoth("", "pixelmap.getWidth", "this.items()", "nil");
    ExpectBoth("", "pixelmap.lock", "this.getUser()", "false");
    // The natives are called directly from here on, and the handles they take are created inside
    // an outermost call of the runtime.
    ASSERT_TRUE(runtime->BeginOutermostCall());
    auto* texture = static_cast<GFXTexture*>(Factory().CreateTemporaryResource(ResourceType::Texture));
    ASSERT_NE(texture, nullptr);
    Record arguments[1];
    // A texture gets the same kind of handle as a pixel map, so the kind alone is not enough to
    // refuse it: the natives have to look at the resource itself.
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleResource, texture, false));
    Record results[4];
    // The return value is the number of results. For a wrong map getWidth still gives one nil and
    // getPixel four, whereas getPixels gives no result at all.
    ASSERT_EQ(NativeCaller::Lookup("pixelmap.getWidth")(1, arguments, results), 1u);
    EXPECT_EQ(Describe(results[0]), "nil");
    ASSERT_EQ(NativeCaller::Lookup("pixelmap.getPixel")(1, arguments, results), 4u);
    EXPECT_EQ(DescribeAll(4, results), "nil,nil,nil,nil");
    EXPECT_EQ(NativeCaller::Lookup("pixelmap.getPixels")(1, arguments, results), 0u);
    runtime->EndOutermostCall();
    // Released after the call has ended, so the handle does not outlast the texture it stands for.
    texture->Release();
}

// The natives' whole-image copies: a pixel map handle and a non-null address are required.
TEST_F(PixelMapTest, RawPixelCopiesNeedAMapHandleAndAnAddress)
{
    auto* map = static_cast<GFXPixelMap*>(Factory().CreateTemporaryResource(ResourceType::PixelMap));
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->Resize(8, 8));
    std::vector<u32> source(64);
    for (u32 i = 0; i < 64; ++i)
        source[i] = 0x01020300u + i;
    // Makes a record of handle type whose bits are the address itself, not an index handed out by
    // CreateHandle.
    auto address = [](const void* pointer) {
        Record record;
        record.type = Record::kTypeHandle;
        record.value.bits = reinterpret_cast<uintptr_t>(pointer);
        return record;
    };
    K7ZX::NativeAPIFunction setPixels = NativeCaller::Lookup("pixelmap.setPixels");
    K7ZX::NativeAPIFunction getPixels = NativeCaller::Lookup("pixelmap.getPixels");
    ASSERT_NE(setPixels, nullptr);
    ASSERT_NE(getPixels, nullptr);

    ASSERT_TRUE(runtime->BeginOutermostCall());
    Record arguments[2];
    Record results[NativeAPITable::kMaxVariableResults];
    // This handle stays in place for the valid calls; the second argument is what changes from
    // step to step.
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleResource, map, false));
    // Unlocked: nothing copied, but the address is there.
    arguments[1] = address(source.data());
    // setPixels gives 0 results whether it copied or not, so the map's contents have to be checked
    // after it.
    EXPECT_EQ(setPixels(2, arguments, results), 0u);
    EXPECT_EQ(map->GetPixel(0, 0), 0u);
    ASSERT_EQ(getPixels(1, arguments, results), 1u);
    EXPECT_EQ(results[0].type, Record::kTypeHandle);
    // The address is that of the map's own pixels and not of a copy.
    EXPECT_EQ(results[0].value.bits, reinterpret_cast<uintptr_t>(map->GetPixels()));
    // Locked: a null address and a number copy nothing; a real address copies the image.
    ASSERT_TRUE(map->Lock());
    arguments[1] = address(nullptr);
    EXPECT_EQ(setPixels(2, arguments, results), 0u);
    // A number is refused by its type, although 12 is not null.
    arguments[1].SetNumber(12.0f);
    EXPECT_EQ(setPixels(2, arguments, results), 0u);
    EXPECT_EQ(map->GetPixel(0, 0), 0u);
    // With a count of 1 the address is missing, whatever the array holds behind the handle.
    EXPECT_EQ(setPixels(1, arguments, results), 0u);
    arguments[1] = address(source.data());
    EXPECT_EQ(setPixels(2, arguments, results), 0u);
    // The same call that did nothing on the unlocked map now copies all 64 pixels.
    EXPECT_EQ(std::vector<u32>(map->GetPixels(), map->GetPixels() + 64), source);
    // Handles that name no pixel map: nothing, and no result.
    Record user;
    user.SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleUser, this->user, false));
    Record wrong[2] = {user, address(source.data())};
    // The map already equals the source, so a second copy would go unnoticed. The 7 acts as a
    // marker: it would turn into 0x01020300 if the user handle were accepted. The map is still
    // locked, so the lock cannot be the reason for the refusal.
    map->GetPixels()[0] = 7;
    EXPECT_EQ(setPixels(2, wrong, results), 0u);
    EXPECT_EQ(map->GetPixel(0, 0), 7u);
    EXPECT_EQ(getPixels(1, wrong, results), 0u);
    // With a count of 0 the argument pointer is null, so the function must look at the count
    // before it reads an argument.
    EXPECT_EQ(getPixels(0, nullptr, results), 0u);
    runtime->EndOutermostCall();
    // As with the texture above, the reference is given up after the outermost call and its
    // handles have ended.
    map->Release();
}

} // namespace PixelMapPackageTests
