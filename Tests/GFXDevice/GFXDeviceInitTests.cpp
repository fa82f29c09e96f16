// Bringing the device up and down: the log, the driver choice, the capabilities read from the
// driver, and what a device without graphics answers.
#include "GFXDeviceTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/System/System.h"

#include <GLES/gl.h>

using namespace Corvane::EngineCore;
using namespace GFXDeviceTestSupport;

namespace {

using Lines = std::vector<std::string>;
// The first letter is the kind of line: the failed window line below carries W where these
// ordinary messages carry M.
const std::string kSeparator = "M --------------------------------------------";

// The lines logged up to the attempt to create the window. What follows depends on whether that
// attempt succeeds, so a test appends its own ending.
Lines StartupLines()
{
    // The desired mode and the 4 taps echo the arguments of DeviceInitTest::Init and have to
    // change with them. The pointer size of 8 ties the list to a 64-bit build.
    return {kSeparator,
            std::string("M Engine build    : ") + System::GetEngineBuildString(),
            kSeparator,
            "M Size of bool    : 1",
            "M Size of float   : 4",
            "M Size of uint8   : 1",
            "M Size of uint16  : 2",
            "M Size of uint32  : 4",
            "M Size of uint64  : 8",
            "M Size of uintptr : 8",
            kSeparator,
            "M Support SSE     : 0",
            "M Support VFP     : 0",
            "M Support VFPU    : 0",
            "M Support NEON    : 0",
            kSeparator,
            "M Primary display adapter : Unknown",
            "M Current display mode : 1280 x 720 (96 ppi)",
            "M Desired display mode : 320 x 480",
            "M Desired multisampling taps : 4",
            kSeparator,
            "M Valid display modes :",
            "M 00) 1280 x 720",
            kSeparator,
            "M Detecting best 3D driver...",
            kSeparator,
            "M Creating 3D window..."};
}

// The first list is taken by value, so the caller's copy stays as it was while this one grows.
Lines Concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The device is not brought up by the fixture, so a test can change the driver strings before Init
// reads them. Members are destroyed in reverse order, so the recorder and the log outlive the
// device, and a test may end without a shutdown.
class DeviceInitTest : public ::testing::Test {
protected:
    bool Init(u32 driverOptions = 0) { return device.Init(0, 0, 320, 480, 0, 1, 4, false, nullptr, driverOptions); }

    GLESRecorder gl;
    TestLog log;
    GFXDevice device;
};

} // namespace

TEST_F(DeviceInitTest, InitLogsTheBuildTheDisplayAndTheDriver)
{
    ASSERT_TRUE(Init());
    // Pins the order of the whole log. The driver values are the recorder's defaults, and the
    // extension string is logged one name to a line in its own order.
    const Lines expected = Concat(StartupLines(), {
        "M Window created : 320x480",
        kSeparator,
        "M Surface R bits : 8", "M Surface G bits : 8", "M Surface B bits : 8", "M Surface A bits : 8",
        "M Surface Z bits : 24", "M Surface S bits : 8",
        kSeparator,
        "M GPU Vendor : Mesa/X.org",
        "M GPU Device : llvmpipe (LLVM 15.0.6, 256 bits)",
        "M GPU Driver : OpenGL ES-CM 1.1 Mesa 22.3.6",
        kSeparator,
        "M GPU Max Texture Units............... : 8",
        "M GPU Max Hardware Lights............. : 8",
        kSeparator,
        "M GPU Max Texture Size................ : 8192",
        "M GPU Max Texture Anisotropy.......... : 16",
        "M GPU Max Texture Mipmap Bias......... : 14.00",
        "M GPU Max Point Size.................. : 255",
        "M GPU Min Line Width.................. : 1.00",
        "M GPU Max Line Width.................. : 255.00",
        "M GPU Max Elements Vertices........... : 0",
        "M GPU Max Elements Indices............ : 0",
        kSeparator,
        "M GLES Extensions :",
        "M     GL_EXT_texture_format_BGRA8888", "M     GL_OES_framebuffer_object", "M     GL_OES_packed_depth_stencil",
        "M     GL_OES_texture_npot", "M     GL_OES_texture_mirrored_repeat", "M     GL_OES_texture_env_crossbar",
        "M     GL_EXT_texture_lod_bias", "M     GL_EXT_texture_filter_anisotropic",
        kSeparator,
        "M Graphic device initialized !",
    });
    // Take empties the log, so the comparison after the shutdown sees only the shutdown's lines.
    EXPECT_EQ(log.Take(), expected);
    EXPECT_EQ(device.GetDriverType(), GFXDevice::kDriverTypeGLES);
    EXPECT_TRUE(device.IsInitialized());
    ASSERT_NE(device.GetCurrentRenderTarget(), nullptr);
    // Until something else is bound, the current target is the main one, and the device's context
    // is the one current for GL.
    EXPECT_EQ(device.GetCurrentRenderTarget(), device.internal.pMainRenderTarget);
    EXPECT_EQ(device.GetCurrentContext(), GFXDeviceContext::GetCurrent());
    EXPECT_EQ(device.GetCurrentContext()->iWidth, 320u);
    EXPECT_EQ(device.GetCurrentRenderTarget()->GetWindowOption(), 1u);
    EXPECT_EQ(gl.CallsStartingWith("glHint"),
              (Lines{"glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)", "glHint(GL_LINE_SMOOTH_HINT, GL_NICEST)",
                     "glHint(GL_POINT_SMOOTH_HINT, GL_NICEST)", "glHint(GL_FOG_HINT, GL_NICEST)"}));

    EXPECT_TRUE(device.Shutdown());
    // The current target is released before the default one, though after this start both are the
    // same object.
    EXPECT_EQ(log.Take(), (Lines{"M Graphic device shutting down...", "M Releasing current render target...",
                                 "M Releasing default render target...", "M Graphic device shut down..."}));
    EXPECT_FALSE(device.IsInitialized());
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    // Shut down twice: nothing more to do, nothing logged.
    EXPECT_TRUE(device.Shutdown());
    EXPECT_TRUE(log.Take().empty());
}

// 0x1000000 is the lowest bit of the top byte. With it set, Init runs through its startup log,
// gets no window and returns false, leaving a device that can still be called without harm to its
// state.
TEST_F(DeviceInitTest, TheTopByteOfTheDriverOptionsRunsWithoutGraphics)
{
    EXPECT_FALSE(Init(0x1000000));
    const Lines lines = log.Take();
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"M Creating 3D window...", "W Could not create 3D window"}));
    EXPECT_EQ(device.GetDriverType(), GFXDevice::kDriverTypeNone);
    EXPECT_FALSE(device.IsInitialized());
    EXPECT_EQ(device.GetCurrentRenderTarget(), nullptr);

    // Every dispatcher answers its nothing-done result and no GL call is made.
    gl.TakeCalls();
    // The outputs start at values a failed call should not need: the pointer 1 is never a real
    // buffer, and framebuffer starts at 7 so that the 0 checked below must have been written by
    // CreateFramebuffer.
    u32 texture = 0;
    void* buffer = reinterpret_cast<void*>(1);
    u64 framebuffer = 7;
    const u8 pixels[4] = {};
    const GFXDevice::Attachment color{1, 2, 0, 4, 4}, depth{2, 3, 0, 4, 4};
    EXPECT_FALSE(device.BeginFrame());
    EXPECT_FALSE(device.EndFrame());
    EXPECT_FALSE(device.BeginScene(true, true, true));
    EXPECT_FALSE(device.EndScene());
    EXPECT_FALSE(device.DrawPrimitives());
    // The call reports false because no driver took the interval, but the device still remembers
    // it, as the last check of this test shows.
    EXPECT_FALSE(device.SetSwapInterval(2));
    EXPECT_FALSE(device.CreateTexture(&texture, 3, 1, 1, 1, 0, 0, pixels, 4, 3));
    EXPECT_FALSE(device.UpdateTexture(5, 0, 0, 0, 1, 1, pixels, 3));
    EXPECT_FALSE(device.CreateVertexBuffer(&buffer, 64, 0, 0, 0, 0));
    EXPECT_FALSE(device.CreateIndexBuffer(&buffer, 64, 0, 2, 0));
    EXPECT_FALSE(device.UpdateVertexBuffer(buffer, 0, 4, pixels, false));
    EXPECT_FALSE(device.CreateRenderbuffer(&texture, 15, 4, 4, 0));
    EXPECT_FALSE(device.CreateFramebuffer(&color, &depth, nullptr, &framebuffer));
    EXPECT_EQ(framebuffer, 0u);
    EXPECT_FALSE(device.BeginOffscreen(3));
    EXPECT_FALSE(device.EndOffscreen(0));
    EXPECT_FALSE(device.BeginNestedOffscreen(3));
    EXPECT_EQ(device.CreateOcclusionQuery(nullptr), 0u);
    EXPECT_EQ(device.GetNativeDevice(), nullptr);
    // Shutdown succeeds even though Init failed, and the empty record below covers it too.
    EXPECT_TRUE(device.Shutdown());
    EXPECT_TRUE(gl.GetCalls().empty());
    EXPECT_EQ(device.GetSwapInterval(), 2u);
}

// The driver's strings decide the capabilities; names are matched whole, and a device brought
// up again reads the strings of its new context.
TEST_F(DeviceInitTest, CapabilitiesComeFromTheStringsOfEachNewWindow)
{
    // The API version is major times ten plus minor, so "1.1" gives 11. The first row holds two
    // names that merely begin like known ones, and neither sets its flag. Texture combine comes
    // with 1.1 itself, while a 1.0 driver needs the extension, as the last two rows show.
    struct Case {
        const char* vendor;
        const char* renderer;
        const char* version;
        const char* extensions;
        u32 vendorCode, apiVersion;
        u8 dynamicBuffers, depthTexture, combine, legacy, mirrored, s3tc;
    } cases[] = {
        {"Mesa/X.org", "llvmpipe", "OpenGL ES-CM 1.1 Mesa 22.3.6", "GL_OES_depth_texture_cube_map GL_EXT_texture_compression_s3tc_srgb",
         0, 11, 0, 0, 1, 0, 0, 0},
        {"NVIDIA Corporation", "Tegra", "OpenGL ES-CM 1.1", "GL_OES_depth_texture GL_ARB_texture_mirrored_repeat",
         7, 11, 1, 1, 1, 0, 1, 0},
        {"Imagination Technologies", "PowerVR MBX", "OpenGL ES-CM 1.0", "GL_EXT_texture_compression_s3tc",
         10, 10, 0, 0, 0, 1, 0, 1},
        {"Broadcom", "VideoCore", "OpenGL ES-CM 1.0", "GL_OES_vertex_buffer_object GL_ARB_texture_env_combine",
         13, 10, 1, 0, 1, 1, 0, 0},
    };
    // The same device goes through all four rows. The third sets the s3tc flag and the fourth does
    // not, so a flag left over from an earlier start would be caught.
    for (const Case& c : cases) {
        gl.SetString(GL_VENDOR, c.vendor);
        gl.SetString(GL_RENDERER, c.renderer);
        gl.SetString(GL_VERSION, c.version);
        gl.SetString(GL_EXTENSIONS, c.extensions);
        ASSERT_TRUE(Init()) << c.vendor;
        const GFXDevice::Capabilities& caps = device.GetCapabilities();
        EXPECT_EQ(caps.iGPUVendor, c.vendorCode) << c.vendor;
        EXPECT_EQ(caps.iAPIVersion, c.apiVersion) << c.vendor;
        EXPECT_EQ(caps.bDynamicBuffers, c.dynamicBuffers) << c.vendor;
        EXPECT_EQ(caps.bDepthTexture, c.depthTexture) << c.vendor;
        EXPECT_EQ(caps.bTextureCombine, c.combine) << c.vendor;
        EXPECT_EQ(caps.bLegacyGPU, c.legacy) << c.vendor;
        EXPECT_EQ(caps.bMirroredRepeat, c.mirrored) << c.vendor;
        EXPECT_EQ(caps.bS3TC, c.s3tc) << c.vendor;
        EXPECT_STREQ(caps.sGPUDevice, c.renderer);
        // These three do not depend on the strings and are the same for each row.
        EXPECT_EQ(caps.bFixedFunction, 1u);
        EXPECT_EQ(caps.bQueryFramebufferBinding, 1u);
        EXPECT_EQ(caps.iDefault16BitFormat, 22u);
        // Ends this start, so that the next Init makes a new window and reads the new strings.
        EXPECT_TRUE(device.Shutdown());
    }
}

// Driver strings are bounded on copy: the device name keeps 63 characters and a terminator, so 100
// characters become 63. A null string is treated as an empty one.
TEST_F(DeviceInitTest, LongDriverStringsAreCutAndMissingOnesAreEmpty)
{
    const std::string longName(100, 'x');
    gl.SetString(GL_RENDERER, longName.c_str());
    gl.SetString(GL_VENDOR, nullptr);
    // Holds both kinds of piece that must be skipped: a name of 128 characters, one over the
    // limit, and the empty piece between the two spaces.
    gl.SetString(GL_EXTENSIONS, ("GL_A " + std::string(128, 'e') + "  GL_B").c_str());
    ASSERT_TRUE(Init());
    EXPECT_EQ(std::string(device.GetCapabilities().sGPUDevice), longName.substr(0, 63));
    EXPECT_TRUE(log.Contains("M GPU Vendor : "));
    // Pieces longer than 127 characters and empty ones are not logged.
    const Lines lines = log.Take();
    Lines extensions;
    // The five spaces after the letter single out the extension lines. An empty piece, had it been
    // logged, would match too and spoil the comparison.
    for (const std::string& line : lines)
        if (line.rfind("M     ", 0) == 0)
            extensions.push_back(line);
    EXPECT_EQ(extensions, (Lines{"M     GL_A", "M     GL_B"}));
}

TEST_F(DeviceInitTest, TheDeviceTimeWrapsEveryDay)
{
    // Static, so that the lambda can read it without a capture and still convert to a plain
    // function pointer.
    static u32 seconds = 1000;
    Timer::SetClock([] { return Timer::WallTime{seconds, 0}; });
    // Made after the clock is replaced, because the device takes its starting time, here 1000,
    // when it is constructed.
    GFXDevice timed;
    struct Case {
        u32 after;
        // The seconds since construction, modulo 86400: 86399 is kept, 86400 becomes 0, and 90000
        // becomes 3600.
        f32 time;
    } cases[] = {{10, 10.0f}, {86399, 86399.0f}, {86400, 0.0f}, {90000, 3600.0f}, {3 * 86400 + 5, 5.0f}};
    for (const Case& c : cases) {
        seconds = 1000 + c.after;
        EXPECT_EQ(timed.UpdateTime(), c.time) << c.after;
    }
    // The clock is shared by the whole process, so it has to be put back before other tests run.
    Timer::SetClock(nullptr);
}

// Shows the sorting without a driver: the device only files pointers to the lights, so they must
// live as long as the lists are used.
TEST_F(DeviceInitTest, LightsGoToTheirListsByKindFlagsAndColour)
{
    // The black light has zero red, green and blue and is dropped despite its full alpha. The dark
    // one, with a blue of 1 and alpha 0, is kept, so alpha plays no part.
    GFXDevice::GFXLight a{1, 0, 0, 0, 0, 1, 0xFF0000FF}, b{1, 0, 0, 0, 0, 1, 0x00FF00FF};
    GFXDevice::GFXLight front{1, 0x200, 0, 0, 0, 1, 0x0000FFFF}, black{1, 0, 0, 0, 0, 1, 0x000000FF};
    GFXDevice::GFXLight dark{1, 0, 0, 0, 0, 1, 0x00000100}, sun{2, 0x200, 0, 0, 0, 0, 0xFFFFFFFF};
    GFXDevice::GFXLight second{1, 0x500, 0, 0, 0, 1, 0xFFFFFFFF};
    device.AddLight(&a);
    device.AddLight(&b);
    device.AddLight(&front);
    device.AddLight(&black);
    device.AddLight(&dark);
    device.AddLight(&sun);
    device.AddLight(&second);
    const auto& lists = device.inputs.aLights;
    ASSERT_EQ(lists[1].GetCount(), 4u);
    // Flag 0x200 puts a light at the head of its list, so the third one added comes first and the
    // others keep the order they were added in.
    EXPECT_EQ(lists[1][0], &front);
    EXPECT_EQ(lists[1][1], &a);
    EXPECT_EQ(lists[1][2], &b);
    EXPECT_EQ(lists[1][3], &dark);
    ASSERT_EQ(lists[0].GetCount(), 1u);
    EXPECT_EQ(lists[0][0], &sun);
    ASSERT_EQ(lists[5].GetCount(), 1u);
    // Flags 0x500 send a light of kind 1 to list 5 instead of list 1.
    EXPECT_EQ(lists[5][0], &second);
}

// The draw inputs are plain device state and can be set without Init.
TEST_F(DeviceInitTest, DrawInputsKeepTheirIdentityDefaults)
{
    // Only the x translation is changed. With a null second matrix the first one is used for the
    // second slot as well.
    Matrix44 world;
    world.m[12] = 5.0f;
    device.SetWorldMatrix(world, nullptr);
    EXPECT_EQ(device.inputs.mWorld2.m[12], 5.0f);
    device.SetViewMatrix(world, nullptr);
    EXPECT_EQ(device.inputs.mView2.m[12], 5.0f);
    // The view translation is the negated one of the matrix: 5 in the view gives -5 here.
    EXPECT_EQ(device.inputs.vViewTranslation.x, -5.0f);

    // Offset 0 and scale 1 change nothing, so no mask bit is set.
    device.SetTextureCoordinateTransform({0.0f, 0.0f}, {1.0f, 1.0f});
    EXPECT_EQ(device.inputs.iTexCoordTransformMask, 0u);
    device.SetTextureCoordinateTransform({0.5f, 0.0f}, {1.0f, 2.0f});
    // The four values are offset x, offset y, scale x and scale y, with a bit for each that is not
    // neutral. Offset x is 0.5 and scale y is 2, so bits 0 and 3 give 1 + 8 = 9.
    EXPECT_EQ(device.inputs.iTexCoordTransformMask, 0x9u);
    EXPECT_EQ(device.inputs.aTexCoordTransform[3].fValue, 2.0f);

    // The interval is capped at 4, so a request for 16 is stored as 4.
    device.SetSwapInterval(16);
    EXPECT_EQ(device.GetSwapInterval(), 4u);
}
