// The microphone package on the sound device's capture and the main user's diffusion list, and
// the video package on the synthetic cameras.
#include "DevicesAPITestsSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

using namespace DevicesAPITestsSupport;

namespace MicrophoneVideoPackageTests {

using MicrophoneTest = DevicesAPITest;

// Rates go down to the nearest supported one, so 30000 gives 22050, and anything below the lowest
// gives 5000. Widths go to the nearest power of two, with a tie going down: 6 lies midway between
// 4 and 8 and gives 4, 12 gives 8, but 13 gives 16. Widths stop at 256, and 0 gives 2 although 1
// stays 1.
TEST_F(MicrophoneTest, RatesAndSpectrumWidthsSnap)
{
    struct Case {
        const char* function;
        const char* argument;
        // Tested for null and not otherwise read. Null means that the result is looked up on the
        // sound device, anything else that it is asked for with microphone.getSpectrumWidth.
        const char* query;
        const char* result;
    } cases[] = {
        {"microphone.setRate", "30000", nullptr, "22050"},  {"microphone.setRate", "7999", nullptr, "5000"},
        {"microphone.setRate", "8000", nullptr, "8000"},    {"microphone.setRate", "44100.5", nullptr, "44100"},
        {"microphone.setRate", "-5", nullptr, "5000"},      {"microphone.setSpectrumWidth", "6", "", "4"},
        {"microphone.setSpectrumWidth", "12", "", "8"},     {"microphone.setSpectrumWidth", "13", "", "16"},
        {"microphone.setSpectrumWidth", "96", "", "64"},    {"microphone.setSpectrumWidth", "100", "", "128"},
        {"microphone.setSpectrumWidth", "1000", "", "256"}, {"microphone.setSpectrumWidth", "0", "", "2"},
        {"microphone.setSpectrumWidth", "1", "", "1"},      {"microphone.setSpectrumWidth", "4294967296", "", "256"},
    };
    for (const bool native : {false, true})
        for (const Case& c : cases) {
            // Too large a width must not wrap: 4294967296 cut to 32 bits would be 0 and give 2,
            // while the expected result is the upper limit of 256.
            Call("", c.function, c.argument, native);
            if (c.query == nullptr) {
                EXPECT_EQ(std::to_string(sound->GetCaptureRate()), c.result) << c.function << " " << c.argument;
            } else {
                ExpectBoth("", "microphone.getSpectrumWidth", "", c.result);
            }
        }
    // The helper itself has no limit of 256. For the largest 32-bit value it must answer 2 to the
    // 31st, since the next power of two does not fit in the type.
    EXPECT_EQ(AIScriptAPI_Microphone::SnapSpectrumWidth(0xFFFFFFFFu), 0x80000000u);
    EXPECT_EQ(AIScriptAPI_Microphone::SnapSpectrumWidth(3), 2u);
    EXPECT_EQ(AIScriptAPI_Microphone::SnapSpectrumWidth(7), 8u);
}

// Levels of a captured tone are appended after what the table holds; a handle that names no
// table, or no analyser, appends nothing.
TEST_F(MicrophoneTest, SpectrumLevelsFromAWavFedCapture)
{
    // Static, because the factory is given its address and the capture may still use it while the
    // fixture is torn down, after the locals of this body are gone.
    static std::string wav;
    // Two seconds of a tone with a peak of 0.5, the figure the activity level is compared with
    // further down.
    wav = MediaWriter::Wav(MediaWriter::Tone(1000.0, 11025 * 2, 1, 11025, 0.5), 1, 11025);
    SNDCapture::SetSourceFactory(&WavMicrophone::Make, &wav);
    const std::string table = "local t = this.items() table.add(t, 'a') table.add(t, 'b')";
    // The table is valid here, but no analyser is enabled yet, so the call must fail.
    ExpectBoth(table, "microphone.getSpectrumLevels", "t", "false");
    // The rate is that of the WAV data. A width of 4 is what makes four levels arrive in the
    // table.
    RunHere("microphone.setRate(11025) microphone.setSpectrumWidth(4)");
    ExpectBoth("", "microphone.enableSpectrumAnalyzer", "true", "true");
    ExpectBoth("", "microphone.enable", "true", "true");
    // Frames until one has analysed a block of the feed (its thread hands blocks over at its pace).
    EXPECT_TRUE(WaitSupport::Until([&] {
        Frames(1);
        return sound->GetActivityLevel() > 0.0f;
    }));
    EXPECT_NEAR(std::stof(RunHere("return microphone.getActivityLevel()")), 0.5f, 0.02f);
    for (const bool native : {false, true}) {
        // The user's own table outlives a single script run, so it is put back to two entries
        // before each pass. A local table would be gone before the next lines could look at it.
        RunHere("table.empty(this.items()) table.add(this.items(), 'a') table.add(this.items(), 'b')");
        EXPECT_EQ(Call("", "microphone.getSpectrumLevels", "this.items()", native), "true");
        // Two old entries and four levels make 6. Indices count from zero, so 'b' still at 1 shows
        // that the old entries were kept, and 2 to 5 are the new levels, each a number from 0 to
        // 1.
        EXPECT_EQ(RunHere("local t = this.items() local ok = table.getSize(t) == 6 and table.getAt(t, 1) == 'b' "
                          "for i = 2, 5 do local v = table.getAt(t, i) ok = ok and type(v) == 'number' and v >= 0 and "
                          "v <= 1 end return native.describe(ok)"),
                  "true");
        // Not a table: a user handle, a gone handle.
        EXPECT_EQ(Call("", "microphone.getSpectrumLevels", "this.getUser()", native), "false");
        EXPECT_EQ(Call("", "microphone.getSpectrumLevels", "nil", native), "false");
    }
    // The refused calls of the last pass have left the table as it was.
    EXPECT_EQ(RunHere("return native.describe(table.getSize(this.items()))"), "6");
}

TEST_F(MicrophoneTest, RecordingNamesAndTheDiffusionList)
{
    static std::string wav;
    // One second of sound, 11025 samples in one channel. This length sets the amount that the wait
    // below looks for.
    wav = MediaWriter::Wav(MediaWriter::Tone(500.0, 11025, 1, 11025, 0.3), 1, 11025);
    SNDCapture::SetSourceFactory(&WavMicrophone::Make, &wav);
    // The microphone is already on when the bad names are tried, so the refusal comes from the
    // name and not from a missing capture.
    RunHere("microphone.setRate(11025) microphone.enable(true)");
    // The name becomes one file of the cache: paths are refused.
    for (const char* name : {"'../Escape'", "'Sub/Take'", "''", "nil"})
        ExpectBoth("", "microphone.startRecordingAsMusic", name, "false");
    for (const bool native : {false, true}) {
        // Emptied in each pass, as the count of exactly one file is checked afterwards.
        CacheFiles().clear();
        RunHere("microphone.enable(false) microphone.enable(true)"); // the feed from its start
        EXPECT_EQ(Call("", "microphone.startRecordingAsMusic", "'Take'", native), "true");
        // A running recording excludes both diffusion and a second recording. The second one has
        // another name, so it would also show in the file found at the end.
        EXPECT_EQ(Call("", "microphone.startDiffusion", "", native), "false");
        EXPECT_EQ(Call("", "microphone.startRecordingAsMusic", "'Again'", native), "false");
        // Frames until the recording holds the whole feed, whatever the pace of its thread.
        EXPECT_TRUE(WaitSupport::Until([&] {
            Frames(1);
            // The feed is handed over by another thread, so the length is read under the buffer's
            // lock and copied out before the lock is released.
            sound->LockCaptureBuffer();
            const u32 held = sound->GetCaptureBuffer().GetLength();
            sound->UnlockCaptureBuffer();
            // The length is in bytes: 11025 samples of two bytes each are 22050, the whole feed.
            return held >= 11025u * 2u;
        }));
        Call("", "microphone.stopDiffusion", "", native); // ends the recording and writes its file
        EXPECT_FALSE(sound->IsRecording());
        // Fatal on failure, because the next line dereferences the first entry of the map.
        ASSERT_EQ(CacheFiles().size(), 1u);
        // The trailing dot pins the end of the name and leaves the extension open.
        EXPECT_NE(CacheFiles().begin()->first.find("Take."), std::string::npos) << CacheFiles().begin()->first;
    }

    struct Case {
        const char* function;
        const char* arguments;
        const char* result;
    } cases[] = {
        {"microphone.addUserToDiffusionList", "7", "true"},   {"microphone.addUserToDiffusionList", "7.9", "true"},
        {"microphone.getDiffusionListUserCount", "", "1"},    {"microphone.getDiffusionListUserIDAt", "0", "7"},
        {"microphone.getDiffusionListUserIDAt", "1", "nil"},  {"microphone.getDiffusionListUserIDAt", "-1", "7"},
        {"microphone.isUserInDiffusionList", "7", "true"},    {"microphone.isUserInDiffusionList", "8", "false"},
    };
    // The rows share one list and depend on their order. User 7 is added first; 7.9 is cut to 7,
    // which is already there, so the call answers true and the count stays 1. Index 1 is past the
    // end and gives nil, while index -1 is taken as 0 and gives 7.
    for (const Case& c : cases)
        ExpectBoth("", c.function, c.arguments, c.result);
    // The removal runs in the prelude, so the count is read after it. The list is empty from here
    // on.
    ExpectBoth("microphone.removeUserFromDiffusionList(7)", "microphone.getDiffusionListUserCount", "", "0");
    ExpectBoth("microphone.addUserToDiffusionList(3) microphone.emptyDiffusionList()",
               "microphone.getDiffusionListUserCount", "", "0");
}

// The fixture replaces the camera list with two synthetic cameras, so the tests do not depend on
// the hardware of the machine they run on.
class VideoTest : public DevicesAPITest {
protected:
    void SetUp() override
    {
        DevicesAPITest::SetUp();
        const VIDCapture::DeviceDescription cameras[] = {{"Front", VIDCapture::kFormatBGRA, 0},
                                                         {"Back", VIDCapture::kFormatBGRA, 8}};
        // Set before the video device is fetched and used, so that the tests work with these two
        // cameras.
        VIDCapture::SetDevices(cameras, 2);
        video = kernel->GetVIDDevice();
        ASSERT_NE(video, nullptr);
    }
    // Borrowed from the kernel, and null until SetUp has run.
    VIDDevice* video = nullptr;
};

TEST_F(VideoTest, ClampsAndTheDeviceList)
{
    for (const bool native : {false, true}) {
        struct Case {
            const char* function;
            const char* argument;
            u32 width, height, rate;
        } cases[] = {
            {"video.setCaptureWidth", "2000", 1024, 240, 15},  {"video.setCaptureWidth", "-5", 0, 240, 15},
            {"video.setCaptureWidth", "640.9", 640, 240, 15},  {"video.setCaptureWidth", "0/0", 0, 240, 15},
            {"video.setCaptureHeight", "1e30", 320, 1024, 15}, {"video.setCaptureRate", "0", 320, 240, 1},
            {"video.setCaptureRate", "120", 320, 240, 60},     {"video.setCaptureRate", "29.9", 320, 240, 29},
        };
        for (const Case& c : cases) {
            // Each case changes one of three settings. With all three put back first, the two
            // others must still read 320, 240 or 15, which shows that a setter does not touch its
            // neighbours.
            video->SetCaptureWidth(320);
            video->SetCaptureHeight(240);
            video->SetCaptureRate(15);
            // Sizes are kept within 0 to 1024 and the rate within 1 to 60. Fractions are dropped,
            // so 640.9 gives 640 and 29.9 gives 29. The quotient 0/0 is not a number and ends up
            // as 0, and 1e30 stops at 1024 instead of overflowing.
            Call("", c.function, c.argument, native);
            EXPECT_EQ(video->GetRequestedCaptureWidth(), c.width) << c.function << " " << c.argument;
            EXPECT_EQ(video->GetRequestedCaptureHeight(), c.height) << c.function << " " << c.argument;
            EXPECT_EQ(video->GetCaptureRate(), c.rate) << c.function << " " << c.argument;
        }
    }
    // The expected count is asked of the device, so these checks hold for a list of any length, an
    // empty one included.
    const u32 count = video->GetCaptureDevices().count;
    ExpectBoth("", "video.getCaptureDeviceCount", "", std::to_string(count));
    if (count > 0) {
        ExpectBoth("", "video.getCaptureDeviceNameAt", "0", "'" + std::string(video->GetCaptureDevices().GetName(0)) + "'");
    }
    // The first value is the index just past the end. None of the four may wrap round or be pulled
    // back to an existing camera, unlike the negative index of the diffusion list.
    for (const std::string& index : {std::to_string(count), std::string("-1"), std::string("255"), std::string("1e30")})
        ExpectBoth("", "video.getCaptureDeviceNameAt", index, "''");
    ExpectBoth("video.setCaptureHorizontalFlip(true)", "video.getCaptureHorizontalFlip", "", "true");
    ExpectBoth("video.setCaptureHorizontalFlip(false)", "video.getCaptureHorizontalFlip", "", "false");
    // The getter reports the size of a running capture. The requested width is 320 at this point,
    // but nothing is capturing, so it answers 0.
    ExpectBoth("", "video.getCaptureWidth", "", "0");
    ExpectBoth("", "video.startCaptureToPixelMap", "'Nowhere'", "false");
}

// A synthetic camera fills a named pixel map; the active camera stays while capturing.
TEST_F(VideoTest, ASyntheticCameraFillsANamedPixelMap)
{
    // The test holds a reference to the map until the Release at its end. The script finds the
    // same map by its name.
    auto* screen = static_cast<GFXPixelMap*>(Factory().CreateNamedResource(ResourceType::PixelMap, String("Screen"), String()));
    ASSERT_NE(screen, nullptr);
    // Large enough for the whole image of 144 by 192.
    ASSERT_TRUE(screen->Resize(256, 256));
    EXPECT_EQ(RunHere("video.setActiveCaptureDevice(0) video.setCaptureWidth(100) video.setCaptureHeight(100) "
                      "return native.describe(video.startCaptureToPixelMap('Screen'))"),
              "true");
    // The request for 100 by 100 is met with a larger camera image of 192 by 144, which is stored
    // turned, so its sides appear exchanged.
    ExpectBoth("", "video.getCaptureWidth", "", "144");
    ExpectBoth("", "video.getCaptureHeight", "", "192");
    RunHere("video.setActiveCaptureDevice(1)");
    EXPECT_EQ(video->GetActiveCaptureDevice(), 0);
    // The camera needs time to produce a frame. The single Update below brings it into the map, so
    // without the pause the pixel read could still be empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    video->Update();
    // Map row k, column j shows camera column 191 - k, row 143 - j, as RGBA.
    u8 bgra[4];
    // The pixel at x 20 and y 10 has k = 10 and j = 20, so it comes from camera column 181 and row
    // 123. The pattern is in BGRA order, which is why the expected text takes bytes 2, 1 and 0.
    VIDCapture::PatternPixel(191 - 10, 143 - 20, bgra);
    EXPECT_EQ(RunHere("return native.describe(pixelmap.getPixel(pixelmap.getResourceHandle('Screen'), 20, 10))"),
              std::to_string(bgra[2]) + "," + std::to_string(bgra[1]) + "," + std::to_string(bgra[0]) + ",255");
    RunHere("video.stopCapture()");
    ExpectBoth("", "video.getCaptureWidth", "", "0");
    // The same call that had no effect during the capture must now switch the camera.
    RunHere("video.setActiveCaptureDevice(1)");
    EXPECT_EQ(video->GetActiveCaptureDevice(), 1);
    screen->Release();
}

} // namespace MicrophoneVideoPackageTests
