// Screenshots of a known frame drawn by Mesa, handed to the client or written to the cache.
#include "GFXTexturesTestSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "../SceneSupport/CaptureFrame.h"
#include "../SceneSupport/PinnedMesa.h"

#include <GLES/gl.h>

#include <cstdlib>
#include <map>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

namespace {

using Bytes = std::vector<u8>;

// Initialised at namespace scope, so Pin() runs before main and thus before a test can touch the
// driver. Its result is kept here and asserted in SetUp, where a failure can be reported.
const bool kPinnedDriver = PinnedMesa::Pin();

// Reads a little-endian field: the bytes 40 00 00 00 give 64. Each byte is widened before its
// shift so that a top byte of 0x80 or more stays unsigned. The caller must make sure that o + 3
// lies inside b.
u32 U32(const Bytes& b, size_t o) { return u32(b[o]) | u32(b[o + 1]) << 8 | u32(b[o + 2]) << 16 | u32(b[o + 3]) << 24; }

struct Delivered {
    std::map<std::string, Bytes> files;
};

// Copies the bytes, so the tests can read them after SaveScreenshot has returned. A second file of
// the same name replaces the first.
bool ToClient(GamePlayer*, const String& name, const Buffer& file, void* user)
{
    static_cast<Delivered*>(user)->files[name.GetBuffer()] = Bytes(file.GetData(), file.GetData() + file.GetLength());
    return true;
}

// Fills the same map as ToClient, so files.size() counts deliveries by both routes.
bool ToCache(const String& path, const Buffer& file, void* user)
{
    static_cast<Delivered*>(user)->files[path.GetBuffer()] = Bytes(file.GetData(), file.GetData() + file.GetLength());
    return true;
}

// A 64 × 32 frame: blue-grey, with a red block over the 16 × 8 pixels at the bottom left.
class ScreenshotTest : public ::testing::Test {
protected:
    // A fatal failure inside Start only leaves Start, hence the wrapper that ends SetUp too.
    // GoogleTest still runs TearDown after that, with game possibly null.
    void SetUp() override
    {
        ASSERT_TRUE(kPinnedDriver);
        ASSERT_NO_FATAL_FAILURE(CaptureFrame::Start(kernel, window));
        game = CORVANE_NEW(Game, MemoryCategory::None);
        ASSERT_NE(game->CreatePlayer(0, Game::kAnyRuntimeID, Game::kAnyRuntimeID), nullptr);
        game->SetScreenshotCallback(&ToClient, &delivered);
        kernel->SetCacheWriteFileCallback(&ToCache, &delivered);
    }
    void TearDown() override
    {
        // The callback holds a pointer to delivered, which dies with the fixture, while the kernel
        // is a shared instance.
        kernel->SetCacheWriteFileCallback(nullptr, nullptr);
        if (game != nullptr)
            game->Release();
        kernel->SetMainRenderTarget(nullptr);
        // The kernel frees the renderer and its device buffers before it stops the device.
        kernel->Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    Game* game = nullptr;
    Delivered delivered;
    TestLog log;
};

} // namespace

TEST_F(ScreenshotTest, WritesBMPTGAAndJPEGFilesOfTheFrame)
{
    ASSERT_TRUE(game->SaveScreenshot(String("shot.BMP"), false, 0, 0));
    // operator[] adds an empty entry for a missing name, so the size is asserted before any byte
    // is indexed. Later insertions leave this reference valid.
    const Bytes& bmp = delivered.files["shot.BMP"];
    // 54 bytes of headers, then 8192 of pixels: 8246 in total. Four-byte pixels need no row
    // padding.
    ASSERT_EQ(bmp.size(), 54u + 64 * 32 * 4);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 18), 64u);
    EXPECT_EQ(U32(bmp, 22), 32u);
    EXPECT_EQ(bmp[28], 32);
    // Bottom row first, B,G,R,A.
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 58), Bytes({0, 0, 255, 255}));
    // Pixel 2047 is the last one: 54 + 2047 * 4 = 8242, four bytes before the end.
    const size_t topRight = 54 + (31 * 64 + 63) * 4;
    EXPECT_EQ(Bytes(bmp.begin() + topRight, bmp.begin() + topRight + 4), Bytes({0x99, 0x66, 0x33, 255}));

    // Without extension, to the cache as TGA under the name plus ".tga".
    ASSERT_TRUE(game->SaveScreenshot(String("Shots/Frame"), true, 0, 0));
    const Bytes& tga = delivered.files["Resources/Textures/Shots/Frame.tga"];
    Bytes pixels(64 * 32 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(tga.data(), u32(tga.size()), 64, 32, pixels.data()));
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), Bytes({255, 0, 0, 255}));
    EXPECT_EQ(Bytes(pixels.end() - 4, pixels.end()), Bytes({0x33, 0x66, 0x99, 255}));

    ASSERT_TRUE(game->SaveScreenshot(String("s.jpg"), false, 0, 0));
    const Bytes& jpg = delivered.files["s.jpg"];
    Bytes rgb(64 * 32 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(jpg.data(), u32(jpg.size()), 64, 32, rgb.data()));
    // JPEG is lossy, hence the tolerance of 8. Pixel (2, 2) lies in the red block and (60, 30) in
    // the background, counting rows from the bottom.
    EXPECT_NEAR(rgb[(2 * 64 + 2) * 3 + 0], 255, 8);
    EXPECT_NEAR(rgb[(2 * 64 + 2) * 3 + 1], 0, 8);
    EXPECT_NEAR(rgb[(30 * 64 + 60) * 3 + 2], 0x99, 8);

    EXPECT_FALSE(game->SaveScreenshot(String("s.png"), false, 0, 0));
    EXPECT_FALSE(game->SaveScreenshot(String("abc"), false, 0, 0));
    // Still the BMP, TGA and JPEG: the two refused names delivered nothing.
    EXPECT_EQ(delivered.files.size(), 3u);
}

TEST_F(ScreenshotTest, ScalesOnlyWhenBothSidesDifferAndTurnsUpright)
{
    // width and height are the requested size, with 0, 0 keeping the frame's own. 32 x 32 matches
    // the frame's height, so nothing is scaled; 32 x 16 differs on both sides and is. A quarter
    // turn swaps the saved sides.
    struct Case {
        u32 width, height;
        i16 rotation;
        u32 savedWidth, savedHeight;
    } cases[] = {
        {0, 0, 0, 64, 32},        {32, 32, 0, 64, 32},  {32, 16, 0, 32, 16},
        {0, 0, 90, 32, 64},       {0, 0, 180, 64, 32},  {100000, 100000, 0, 128, 128}, // held to the device maximum
    };
    kernel->GetGFXDevice()->GetCapabilities().iMaxTextureSize = 128;
    for (const Case& c : cases) {
        kernel->GetGFXDevice()->SetViewportRotation(c.rotation);
        // Every case saves under the same name, so a file left from the previous case could hide a
        // missing delivery.
        delivered.files.clear();
        ASSERT_TRUE(game->SaveScreenshot(String("s.bmp"), false, c.width, c.height));
        const Bytes& bmp = delivered.files["s.bmp"];
        EXPECT_EQ(U32(bmp, 18), c.savedWidth) << c.width << "x" << c.height << " " << c.rotation;
        EXPECT_EQ(U32(bmp, 22), c.savedHeight) << c.width << "x" << c.height << " " << c.rotation;
        if (c.rotation == 180) { // the red block is now at the top right
            EXPECT_EQ(Bytes(bmp.end() - 4, bmp.end()), Bytes({0, 0, 255, 255}));
        }
    }
    kernel->GetGFXDevice()->SetViewportRotation(0);

    // The cache callback stays installed, yet the save to the cache is refused as well once the
    // client callback is gone.
    game->SetScreenshotCallback(nullptr, nullptr);
    EXPECT_FALSE(game->SaveScreenshot(String("s.bmp"), false, 0, 0));
    EXPECT_FALSE(game->SaveScreenshot(String("s.tga"), true, 0, 0));
}
