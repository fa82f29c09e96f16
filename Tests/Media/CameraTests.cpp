/*
 * Drives a VIDDevice with camera descriptions installed in VIDCapture and checks what reaches its
 * caller. A test installs cameras or an OS version, asks for a capture width and height, starts
 * capture into a pixel map or a texture, calls Update and compares the result with
 * VIDCapture::PatternPixel. The camera settings are static, so the fixture resets them after each
 * test. Frames arrive in landscape and are turned on the way, which is why the expected sizes have
 * their sides swapped.
 */
#include "MediaTestsSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace {

using namespace MediaTestsSupport;

class CameraTest : public MediaFixture {
protected:
    // The camera list and OS version are set through static calls and would carry over into the
    // next test, so they are put back before the base fixture shuts the kernel down.
    void TearDown() override
    {
        VIDCapture::SetDevices(nullptr, 0);
        VIDCapture::SetOSVersion(-1.0f);
        MediaFixture::TearDown();
    }
    static void UseCameras(std::initializer_list<VIDCapture::DeviceDescription> cameras)
    {
        std::vector<VIDCapture::DeviceDescription> list(cameras);
        VIDCapture::SetDevices(list.data(), static_cast<u32>(list.size()));
    }
    // Game frames until the pixel map has been refreshed once (the rate paces it in wall time).
    static void Refresh(VIDDevice& video)
    {
        // Waiting first means a frame is due by the single Update at any rate of 12.5 a second or
        // faster (1 / 0.08 s).
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        video.Update();
    }
};

TEST_F(CameraTest, TheRequestedAreaAndOSVersionChooseTheFrameSize)
{
    struct Case {
        u16 width, height;
        f32 os;
        u16 turnedWidth, turnedHeight;
    };
    // Each expected frame has at least the requested area: 320 × 240 is 76,800 pixels, met by 352
    // × 288 on version 5 and by 480 × 360 on version 4. After the turn, 352 × 288 is reported as
    // 288 wide and 352 high.
    const Case cases[] = {
        {160, 120, 6.0f, 144, 192}, {320, 240, 5.0f, 288, 352}, {320, 240, 4.0f, 360, 480},
        {640, 480, 6.0f, 480, 640}, {960, 540, 6.0f, 540, 960}, {960, 540, 4.0f, 720, 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.os);
        VIDCapture::SetOSVersion(c.os);
        // The version is set before the device is built, and a new device for each case keeps an
        // earlier choice of size out of the next.
        VIDDevice video;
        video.SetCaptureWidth(c.width);
        video.SetCaptureHeight(c.height);
        ASSERT_TRUE(video.Open());
        u16 width = 0, height = 0;
        video.GetCaptureSize(width, height);
        EXPECT_EQ(width, c.turnedWidth);
        EXPECT_EQ(height, c.turnedHeight);
    }
    // Before version 4 there is no camera at all.
    VIDCapture::SetOSVersion(3.0f);
    VIDDevice old;
    EXPECT_EQ(old.GetCaptureDevices().count, 0);
    EXPECT_FALSE(old.Open());
}

// Rows with padding: the frame is read at its stride, turned, converted to RGBA and written into
// the map's top-left corner through its lock, then uploaded.
TEST_F(CameraTest, PaddedFramesLandTurnedInThePixelMap)
{
    const u32 marker = 0x11223344u;
    // No padding gives tightly packed rows; with the other two, a reader that stepped by the
    // visible width alone would drift further off with each row.
    for (const u32 padding : {0u, 24u, 1000u}) {
        SCOPED_TRACE(padding);
        UseCameras({{"Padded", VIDCapture::kFormatBGRA, padding}});
        VIDDevice video;
        video.SetCaptureWidth(100);
        video.SetCaptureHeight(100);  // 192 × 144 frames, turned to 144 × 192
        GFXPixelMap* map = static_cast<GFXPixelMap*>(GFXPixelMap::Create());
        // The map is 6 columns wider and 8 rows higher than the turned frame, which leaves column
        // 149 and row 199 outside it for the marker checks below.
        ASSERT_TRUE(map->Resize(150, 200));
        ASSERT_TRUE(map->Lock());
        // The marker's top byte is 0x11 while a converted pixel has 255 there, so an unwritten
        // pixel cannot pass for a camera pixel.
        for (u32 i = 0; i < 150u * 200u; ++i)
            map->GetPixels()[i] = marker;
        map->Unlock(false);
        ASSERT_TRUE(video.StartCaptureToPixelMap(map));
        // Capture holds a reference of its own beside the one from Create, and StopCapture gives
        // it back.
        EXPECT_EQ(map->GetRefCount(), 2u);
        Refresh(video);
        // Map row k, column j shows camera column 191 - k, row 143 - j.
        for (const auto& [k, j] : {std::pair<u32, u32>{0, 0}, {191, 143}, {10, 100}, {150, 7}}) {
            u8 bgra[4];
            // For k = 10 and j = 100 this asks for camera column 181, row 43; k = j = 0 is the
            // camera's last column and last row.
            VIDCapture::PatternPixel(191 - k, 143 - j, bgra);
            const u32 pixel = map->GetPixel(j, k);
            EXPECT_EQ(pixel, u32(bgra[2]) | u32(bgra[1]) << 8 | u32(bgra[0]) << 16 | 255u << 24) << k << "," << j;
        }
        // Beside and above the frame the map keeps its own pixels.
        EXPECT_EQ(map->GetPixel(149, 5), marker);
        EXPECT_EQ(map->GetPixel(0, 199), marker);
        // Unlocked again, with everything written already uploaded.
        EXPECT_FALSE(map->IsLocked());
        u32 x0, y0, x1, y1;
        map->GetDirtyRect(x0, y0, x1, y1);
        // An empty dirty rectangle is one whose far edges do not pass its near ones.
        EXPECT_TRUE(x1 <= x0 && y1 <= y0);
        video.StopCapture();
        EXPECT_EQ(map->GetRefCount(), 1u);
        EXPECT_FALSE(video.IsOpen());
        map->Release();
    }
}

// A map smaller than the frame on either side, or grown only after capture started, is left
// as it is; a map without pixels still starts capture.
TEST_F(CameraTest, FramesThatDoNotFitTheMapAreNotWritten)
{
    UseCameras({{"Camera", VIDCapture::kFormatBGRA, 0}});
    struct Case {
        u32 startWidth, startHeight, width, height;
    };
    // The first map is one column short and the second one row short. The third is large enough
    // when the frame arrives, so it shows that the size at the start of capture decides.
    const Case cases[] = {{143, 192, 143, 192}, {144, 191, 144, 191}, {8, 8, 144, 192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startWidth << "x" << c.startHeight << " then " << c.width << "x" << c.height);
        VIDDevice video;
        video.SetCaptureWidth(100);
        video.SetCaptureHeight(100);
        GFXPixelMap* map = static_cast<GFXPixelMap*>(GFXPixelMap::Create());
        ASSERT_TRUE(map->Resize(c.startWidth, c.startHeight));
        ASSERT_TRUE(video.StartCaptureToPixelMap(map));
        ASSERT_TRUE(map->Resize(c.width, c.height));
        Refresh(video);
        // No pixel is ever set here, so a single non-zero value means that part of a frame was
        // written.
        for (u32 i = 0; i < c.width * c.height; ++i)
            ASSERT_EQ(map->GetPixels()[i], 0u) << i;
        video.StopCapture();
        map->Release();
    }
    VIDDevice video;
    GFXPixelMap* empty = static_cast<GFXPixelMap*>(GFXPixelMap::Create());
    // Only starting, refreshing and stopping are exercised, as there are no pixels to compare.
    EXPECT_TRUE(video.StartCaptureToPixelMap(empty));
    Refresh(video);
    video.StopCapture();
    empty->Release();
    EXPECT_FALSE(video.StartCaptureToPixelMap(nullptr));
}

TEST_F(CameraTest, FramesThatAreNotBGRAAreDropped)
{
    UseCameras({{"YUV camera", 0x34323076, 0}});
    VIDDevice video;
    video.SetCaptureWidth(100);
    video.SetCaptureHeight(100);
    GFXPixelMap* map = static_cast<GFXPixelMap*>(GFXPixelMap::Create());
    ASSERT_TRUE(map->Resize(144, 192));
    // The map fits the frame exactly, so size cannot be why it stays zero. Capture still starts:
    // the format costs the frames, not the start.
    ASSERT_TRUE(video.StartCaptureToPixelMap(map));
    Refresh(video);
    for (u32 i = 0; i < 144u * 192u; ++i)
        ASSERT_EQ(map->GetPixels()[i], 0u) << i;
    video.StopCapture();
    map->Release();
}

TEST_F(CameraTest, DeviceNamesAreKeptWholeAndThoseThatDoNotFitAreLeftOut)
{
    const std::string huge(1500, 'x');
    // Of two equally long names the first is kept and the second is not, yet the short one after
    // it still gets in. A name left out takes no index, so the fifth camera is found at index 3.
    UseCameras({{"Front camera of the phone"}, {"Back camera"}, {huge.c_str()}, {huge.c_str()}, {"USB"}});
    VIDDevice video;
    const VIDCaptureDeviceList& list = video.GetCaptureDevices();
    ASSERT_EQ(list.count, 4);
    EXPECT_STREQ(list.GetName(0), "Front camera of the phone");
    EXPECT_STREQ(list.GetName(1), "Back camera");
    EXPECT_EQ(std::string(list.GetName(2)), huge);
    EXPECT_STREQ(list.GetName(3), "USB");
    // An index at the count gives null.
    EXPECT_EQ(list.GetName(4), nullptr);
    EXPECT_TRUE(Logged("Capture device name too long"));
}

TEST_F(CameraTest, SettingsAndTextureUsers)
{
    UseCameras({{"First"}, {"Second"}});
    VIDDevice video;
    // A rate of zero is raised to 1.
    video.SetCaptureRate(0);
    EXPECT_EQ(video.GetCaptureRate(), 1);
    video.SetCaptureWidth(640);
    video.SetCaptureHeight(480);
    // The first user opens the device and the second only adds to the count, so the device closes
    // on the second release below, not the first.
    ASSERT_TRUE(video.AddCaptureTextureUser());
    ASSERT_TRUE(video.AddCaptureTextureUser());
    video.SetActiveCaptureDevice(1);  // ignored while open
    EXPECT_EQ(video.GetActiveCaptureDevice(), 0);
    video.Update();
    // 480 × 640 frames: the texture is the next power of two strictly above each side.
    GFXTexture* texture = video.GetCaptureTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 512u);
    EXPECT_EQ(texture->GetHeight(), 1024u);
    u8 bgra[4];
    // The texture is turned like the pixel map: its first pixel is the last column and row of the
    // 640 × 480 camera frame, with red in the first byte.
    VIDCapture::PatternPixel(639, 479, bgra);
    EXPECT_EQ(video.GetTextureStaging()[0], bgra[2]);
    video.ReleaseCaptureTextureUser();
    EXPECT_TRUE(video.IsOpen());
    video.ReleaseCaptureTextureUser();
    EXPECT_FALSE(video.IsOpen());
    EXPECT_EQ(video.GetCaptureTexture(), nullptr);
    // With the device closed, the same call that was ignored above takes effect.
    video.SetActiveCaptureDevice(1);
    EXPECT_EQ(video.GetActiveCaptureDevice(), 1);
}

} // namespace
