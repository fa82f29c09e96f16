// Every function of the six device packages that has a native twin, run as the script call and,
// with the same arguments, through the caller plug-in as a native call: both give the same
// described results, and the same state afterwards where an observation follows the call.
// Drawing on a fresh map blends by decal: the colour lands, the map's alpha 0 stays.
#include "DevicesAPITestsSupport.h"

#include <set>

using namespace DevicesAPITestsSupport;

namespace DevicesDifferentialTests {

// RunTwin turns each row into Lua text, once as a direct call and once through native.call, and
// runs it in the holder model the base fixture built. Both outputs are compared with the row's one
// expected string, so the two sides agree when each matches it. The rows share one game and run
// from top to bottom: what a row leaves in the microphone, video or input state is still there for
// the next, and the loop itself resets only the crate's sound controller. A second test walks the
// native table, so a new native in these packages needs a row here.
struct Twin {
    const char* function;   // package.name
    std::string prelude;    // Lua run first, in the same call
    // May use the locals the prelude declares (m, u, s, o). An empty string means a call without
    // arguments, for which RunTwin also leaves out the comma after the function name.
    std::string arguments;  // Lua expressions
    // A call without results describes as nothing, so such a row starts with the bar: setPixel
    // expects "|5,6,7,8". With both halves it reads like "true|1", and without an observation
    // there is no bar at all.
    std::string expected;   // described results, then "|" and the observation when there is one
    // The exact text " or pixelmap.getPixel" is a marker that RunTwin splits on, so its spacing
    // matters.
    std::string observe{};  // a Lua expression read after the call
};

// These strings are copied into kTwins during static initialisation, which follows the order of
// definition within a file, so they have to stay above the table.
const std::string kMap = "local m = pixelmap.newInstance(16, 16) pixelmap.lock(m)";
// The rectangle's corners are inclusive: 0, 0 to 1, 2 makes a brush 2 wide and 3 high. Pixel 0, 0
// is the one painted, so a row that expects 1,2,3,4 shows that this very pixel of the brush was
// drawn.
const std::string kBrush = kMap + " pixelmap.setPixel(m, 0, 0, 1, 2, 3, 4) pixelmap.createBrushFromRectangle(m, 'b', 0, 0, 1, 2)";
const std::string kUser = "local u = this.getUser()";
const std::string kScene = "local s = application.getCurrentUserScene()";
// The crate is the object with a sound controller and a bank holding Hum at indexes 0 to 3, which
// the sound rows play and query.
const std::string kCrate = "local o = this.crate()";

// Several rows pin a limit. A brush rectangle from column 2 to 40 is cut at the 16 wide map,
// leaving 14; brush origin 9, 1 becomes 1, 1 because the brush is 2 wide; a spectrum width of 6
// reads back as 4. Adding user 12 expects a count of 1 on both runs, although the script run has
// already added it, so a duplicate is not counted twice. The brush fill is read at 6, 6 because 6
// is a multiple of both brush sides and so lands on the painted pixel.
const Twin kTwins[] = {
    // input
    {"input.setJoypadVibrationsMagnitude", kUser, "u, 0, 3", ""},
    {"input.getJoypadType", kUser, "u, 0", "2"},
    {"input.isJoypadExtensionAttached", kUser, "u, 0", "false"},
    {"input.getJoypadBatteryLevel", kUser, "u, 0", "1"},
    {"input.enableJoypadMotionSensors", kUser, "u, 0, true", ""},
    {"input.enableJoypadIRMotionSensors", kUser, "u, 0, true", ""},
    {"input.enableMultiTouch", kUser, "u, true", "true"},
    {"input.enableVirtualMouse", kUser, "u, false", "true"},
    {"input.setVirtualMousePosition", kUser, "u, 0.5, 0.5", ""},
    {"input.setVirtualMouseButtonDown", kUser, "u, 2, true", ""},
    {"input.scanDevices", "", "", ""},
    // microphone
    {"microphone.setRate", "", "16000", ""},
    {"microphone.enable", "", "false", "false"}, // no capture device until a source is set
    {"microphone.getActivityLevel", "", "", "0"},
    {"microphone.enableSpectrumAnalyzer", "", "false", "true"},
    {"microphone.setSpectrumWidth", "", "6", "|4", "microphone.getSpectrumWidth()"},
    {"microphone.getSpectrumWidth", "microphone.setSpectrumWidth(32)", "", "32"},
    {"microphone.getSpectrumLevels", "", "this.items()", "false"},
    {"microphone.setRecordingQuality", "", "2", ""},
    {"microphone.startRecordingAsMusic", "", "'../Take'", "false"},
    {"microphone.stopRecording", "", "", ""},
    {"microphone.startDiffusion", "microphone.stopRecording()", "", "true"},
    {"microphone.stopDiffusion", "", "", ""},
    {"microphone.addUserToDiffusionList", "", "12", "true|1", "microphone.getDiffusionListUserCount()"},
    {"microphone.removeUserFromDiffusionList", "microphone.addUserToDiffusionList(12)", "12", "|0",
     "microphone.getDiffusionListUserCount()"},
    {"microphone.isUserInDiffusionList", "microphone.addUserToDiffusionList(5)", "5", "true"},
    {"microphone.emptyDiffusionList", "microphone.addUserToDiffusionList(5)", "", "|0",
     "microphone.getDiffusionListUserCount()"},
    {"microphone.getDiffusionListUserCount", "microphone.emptyDiffusionList()", "", "0"},
    {"microphone.getDiffusionListUserIDAt", "microphone.emptyDiffusionList()", "0", "nil"},
    // music
    {"music.play", kScene, "s, 9, 0", ""},
    {"music.pause", kScene, "s, 1", ""},
    {"music.resume", kScene, "s, 1", ""},
    {"music.stop", kScene, "s, 1", ""},
    {"music.setVolume", kScene, "s, 1, 0", ""},
    {"music.getPlaybackProgress", kScene, "s", "0"},
    {"music.playAdditional", kScene, "s, 'Missing', 1", "false"},
    // pixelmap
    {"pixelmap.lock", "local m = pixelmap.newInstance(8, 8)", "m", "true"},
    {"pixelmap.unlock", kMap, "m", "|false", "pixelmap.setPixel(m, 0, 0, 1, 1, 1, 1) == nil and pixelmap.getPixel(m, 0, 0) == 1"},
    {"pixelmap.getWidth", kMap, "m", "16"},
    {"pixelmap.getHeight", kMap, "m", "16"},
    {"pixelmap.resize", kMap, "m, 32, 64", "true|32", "pixelmap.getWidth(m)"},
    {"pixelmap.setPixel", kMap, "m, 15, 15, 5, 6, 7, 8", "|5,6,7,8", "pixelmap.getPixel(m, 15, 15)"},
    {"pixelmap.getPixel", kMap, "m, 16, 0", "nil,nil,nil,nil"},
    {"pixelmap.createBrushFromTexture", kMap, "m, 'b', 'Missing'", "false"},
    {"pixelmap.createBrushFromRectangle", kMap, "m, 'b', 2, 2, 40, 3", "true|14", "pixelmap.getBrushWidth(m, 'b')"},
    {"pixelmap.destroyBrush", kBrush, "m, 'b'", "|0", "pixelmap.getBrushCount(m)"},
    {"pixelmap.getBrushCount", kBrush, "m", "1"},
    {"pixelmap.setBrushOrigin", kBrush, "m, 'b', 9, 1", "|1,1", "pixelmap.getBrushOrigin(m, 'b')"},
    {"pixelmap.getBrushOrigin", kBrush, "m, 'b'", "0,0"},
    {"pixelmap.getBrushWidth", kBrush, "m, 'b'", "2"},
    {"pixelmap.getBrushHeight", kBrush, "m, 'b'", "3"},
    {"pixelmap.setPenMode", kMap, "m, 0", "|0,0,0,0", "pixelmap.drawPoint(m, 1, 1) or pixelmap.getPixel(m, 1, 1)"},
    {"pixelmap.setPenColor", kMap, "m, 10, 20, 30, 40", "|10,20,30,40",
     "pixelmap.drawPoint(m, 1, 1) or pixelmap.getPixel(m, 1, 1)"},
    {"pixelmap.setPenBrush", kBrush + " pixelmap.setPenMode(m, 2) pixelmap.setBlendMode(m, 1)", "m, 'b'", "|1,2,3,4",
     "pixelmap.drawPoint(m, 5, 5) or pixelmap.getPixel(m, 5, 5)"},
    {"pixelmap.setFillMode", kMap + " pixelmap.setFillColor(m, 9, 9, 9, 255)", "m, 1", "|9,9,9,0",
     "pixelmap.drawRectangle(m, 1, 1, 5, 5) or pixelmap.getPixel(m, 3, 3)"},
    {"pixelmap.setFillColor", kMap + " pixelmap.setFillMode(m, 1)", "m, 7, 7, 7, 255", "|7,7,7,0",
     "pixelmap.drawRectangle(m, 1, 1, 5, 5) or pixelmap.getPixel(m, 3, 3)"},
    {"pixelmap.setFillBrush", kBrush + " pixelmap.setFillMode(m, 2) pixelmap.setBlendMode(m, 1)", "m, 'b'", "|1,2,3,4",
     "pixelmap.drawRectangle(m, 4, 4, 9, 9) or pixelmap.getPixel(m, 6, 6)"},
    {"pixelmap.setBlendMode", kMap + " pixelmap.setPenColor(m, 1, 2, 3, 0)", "m, 1", "|1,2,3,0",
     "pixelmap.drawLine(m, 0, 0, 3, 0) or pixelmap.getPixel(m, 1, 0)"},
    {"pixelmap.drawPoint", kMap, "m, 99, 99", "|255,255,255,255", "pixelmap.getPixel(m, 15, 15)"},
    {"pixelmap.drawLine", kMap, "m, 0, 0, 3, 3", "|255,255,255,0", "pixelmap.getPixel(m, 2, 2)"},
    {"pixelmap.drawRectangle", kMap, "m, 0, 0, 3, 3", "|255,255,255,0", "pixelmap.getPixel(m, 3, 1)"},
    {"pixelmap.saveToTexture", kMap, "m, 'Twin.png'", "false"},
    {"pixelmap.getResourceHandle", "", "'Missing'", "nil"},
    {"pixelmap.newInstance", "", "4, 4", "|8", "pixelmap.getWidth(m)"},
    // sound
    {"sound.play", kCrate, "o, 0, 1, false, 1", "|true", "sound.isPlaying(o, 0)"},
    {"sound.pause", kCrate + " sound.play(o, 0, 1, true, 1)", "o, 0", "|true", "sound.isPaused(o, 0)"},
    {"sound.resume", kCrate + " sound.play(o, 0, 1, true, 1) sound.pause(o, 0)", "o, 0", "|false", "sound.isPaused(o, 0)"},
    {"sound.stop", kCrate + " sound.play(o, 0, 1, true, 1)", "o, 0", "|false", "sound.isPlaying(o, 0)"},
    {"sound.setVolume", kCrate, "o, 0, 0.5", ""},
    {"sound.setPitch", kCrate, "o, 0, 2", ""},
    {"sound.isPlaying", kCrate, "o, 3", "false"},
    {"sound.isPaused", kCrate, "o, 3", "false"},
    {"sound.getPlaybackProgress", kCrate, "o, 3", "0"},
    {"sound.setPlaybackProgress", kCrate, "o, 3, 0.5", ""},
    {"sound.getName", kCrate, "o, 1", "'Hum'"},
    {"sound.enableSpatialization", kCrate, "o, true", "|true", "sound.isSpatializationEnabled(o)"},
    {"sound.isSpatializationEnabled", kCrate, "o", "false"},
    {"sound.setSpatializationRolloffFactor", kCrate, "o, 0", "|1e-06", "sound.getSpatializationRolloffFactor(o)"},
    {"sound.getSpatializationRolloffFactor", kCrate, "o", "1"},
    {"sound.setSpatializationReferenceDistance", kCrate, "o, 3", "|3", "sound.getSpatializationReferenceDistance(o)"},
    {"sound.getSpatializationReferenceDistance", kCrate, "o", "1"},
    {"sound.getSpatializationGain", kCrate, "o", "1"},
    // video
    {"video.getCaptureDeviceCount", "", "", "1"},
    {"video.getCaptureDeviceNameAt", "", "1", "''"},
    {"video.setActiveCaptureDevice", "", "0", ""},
    {"video.startCaptureToPixelMap", "", "''", "false"},
    {"video.stopCapture", "", "", ""},
    {"video.getCaptureWidth", "", "", "0"},
    {"video.getCaptureHeight", "", "", "0"},
    {"video.getCaptureHorizontalFlip", "video.setCaptureHorizontalFlip(true)", "", "true"},
    {"video.setCaptureWidth", "", "2000", ""},
    {"video.setCaptureHeight", "", "-1", ""},
    {"video.setCaptureRate", "", "0", ""},
    {"video.setCaptureHorizontalFlip", "", "false", "|false", "video.getCaptureHorizontalFlip()"},
};

// Adds to the device game a joypad in slot 0, which the input rows address as "u, 0".
class DevicesTwins : public DevicesAPITest {
protected:
    void SetUp() override
    {
        // The base comes first: it sets the kernel pointer that Input() goes through.
        DevicesAPITest::SetUp();
        INPDevice::Context& context = Input();
        context.joypadsEnabled = 1;
        context.joypads[0].type = INPDevice::kJoypadWiimote;
        context.joypads[0].vibrationSupported = 1;
    }
    void TearDown() override
    {
        // Undone in reverse order, before the base takes down what it built. Assigning a fresh
        // Joypad clears the whole slot, including anything the input rows wrote into it.
        Input().joypadsEnabled = 0;
        Input().joypads[0] = INPDevice::Joypad();
        DevicesAPITest::TearDown();
    }

    // Builds one Lua chunk in the order prelude, call, drawing statements, observation. Being one
    // chunk, it keeps the prelude's locals in scope to the end, and the result is described before
    // the observation can change anything.
    std::string RunTwin(const Twin& twin, bool native)
    {
        // The comma is added only when arguments follow, since Lua rejects a trailing one:
        // video.getCaptureWidth becomes native.call('video.getCaptureWidth').
        const std::string call = native ? "native.call('" + std::string(twin.function) + "'" +
                                              (twin.arguments.empty() ? "" : ", ") + twin.arguments + ")"
                                        : std::string(twin.function) + "(" + twin.arguments + ")";
        std::string code = twin.prelude + " local r = native.describe(" + call + ")";
        // newInstance's handle is the result: the observation reads it as m.
        if (std::string(twin.function) == "pixelmap.newInstance")
            code = twin.prelude + " local m = " + call + " local r = ''";
        // "draw or getPixel" observations draw first, then read the four channels.
        std::string statements, observed = twin.observe;
        // Lua cuts an "or" expression down to one value, so left whole it would describe the first
        // channel alone. Split, getPixel stands last in describe's argument list and expands to
        // all four. The offset of 4 skips " or ". The unlock row joins with "and", is not split,
        // and yields a single boolean.
        if (const size_t at = observed.find(" or pixelmap.getPixel"); at != std::string::npos) {
            statements = " " + observed.substr(0, at);
            observed = observed.substr(at + 4);
        }
        code += statements;
        // With an observation the chunk returns both halves around a bar; without one it returns r
        // unchanged, so getWidth gives plain "16".
        code += observed.empty() ? " return r" : " return r .. '|' .. native.describe(" + observed + ")";
        return RunHere(code);
    }
};

TEST_F(DevicesTwins, EveryFunctionWithANativeGivesTheSameResultsBothWays)
{
    for (const Twin& twin : kTwins) {
        // Earlier rows change these settings: enableSpatialization leaves it on while the next row
        // expects false, and a rolloff factor of 0 leaves 1e-06 where the next row expects 1.
        Controller().StopAllSounds();
        Controller().EnableSpatialization(false);
        Controller().SetSpatializationRolloffFactor(1.0f);
        Controller().SetSpatializationReferenceDistance(1.0f);
        EXPECT_EQ(RunTwin(twin, false), twin.expected) << "script " << twin.function << "(" << twin.arguments << ")";
        // Reset again between the two runs, or the native call could pass on what the script call
        // left behind, such as a sound that is already playing.
        Controller().StopAllSounds();
        Controller().EnableSpatialization(false);
        Controller().SetSpatializationRolloffFactor(1.0f);
        Controller().SetSpatializationReferenceDistance(1.0f);
        EXPECT_EQ(RunTwin(twin, true), twin.expected) << "native " << twin.function << "(" << twin.arguments << ")";
    }
}

// The table above names every function of the six packages that the native table runs, and
// every such row runs a body: the native-only rows have their own tests.
TEST_F(DevicesTwins, TheTableCoversEveryNativeOfThePackages)
{
    // A set, since a function may fill several rows and only its presence counts.
    std::set<std::string> listed;
    for (const Twin& twin : kTwins)
        listed.insert(twin.function);
    const std::set<std::string> packages = {"input", "microphone", "music", "pixelmap", "sound", "video"};
    for (u32 slot = 0; slot < NativeAPITable::kRowCount; ++slot) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[slot];
        if (packages.count(row.package) == 0)
            continue;
        // Joined with a dot to match the spelling of Twin::function.
        const std::string name = std::string(row.package) + "." + row.name;
        // Checked before the flag is looked at, so native-only rows must have a body too.
        EXPECT_NE(row.function, nullptr) << name;
        if ((row.flags & kNativeOnly) == 0) {
            // Fails with the function's name when a native that scripts can also call has no row
            // in kTwins.
            EXPECT_EQ(listed.count(name), 1u) << name;
        }
    }
}

} // namespace DevicesDifferentialTests
