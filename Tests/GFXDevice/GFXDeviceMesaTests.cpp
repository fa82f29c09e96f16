// The OpenGL ES 1.1 device on Mesa's software driver in a headless EGL window: pictures read
// back and compared with reviewed reference images.
#include "GFXDeviceTestSupport.h"
#include "GoldenImage.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "../SceneSupport/PinnedMesa.h"

#include <GLES/gl.h>

#include <cstdlib>

using namespace Corvane::EngineCore;
using namespace GFXDeviceTestSupport;

namespace {

// Draws through the device on a real GL driver and reads the pixels back, checking some of them
// exactly and whole pictures with GoldenImage::Compare, whose empty string means a match. The
// driver is pinned while the program's globals are set up, before a test can open EGL. The fixture
// then makes a window, starts the device on it and opens a frame, so a test body only has to draw,
// end its scene and read back. Reading uses the framebuffer bound at that moment, so the
// off-screen test reads before it ends its target.
const bool kPinnedDriver = PinnedMesa::Pin();

constexpr u16 kSize = 64;

class MesaDeviceTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which can therefore run with a
    // null window or a device that was not initialised.
    void SetUp() override
    {
        ASSERT_TRUE(kPinnedDriver);
        window = GFXDeviceGLES_Window_EGL::Create(kSize, kSize);
        ASSERT_NE(window, nullptr) << "Mesa's EGL with OpenGL ES 1.1 is needed";
        ASSERT_TRUE(device.Init(0, 0, kSize, kSize, 0, 1, 0, false, window, 0));
        ASSERT_TRUE(device.BeginFrame());
    }
    void TearDown() override
    {
        // The device goes first: its GL objects belong to the context that lives with the window.
        device.Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    // The off-screen test passes its own smaller size. EXPECT is used because ASSERT cannot leave
    // a function that returns a value; after a failed read the picture still comes back at full
    // size.
    GoldenImage::Picture ReadBack(u32 width = kSize, u32 height = kSize)
    {
        GoldenImage::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rgba.resize(width * height * 4);
        EXPECT_TRUE(device.GetCurrentRenderTarget()->ReadPixels(picture.rgba.data(), u32(picture.rgba.size()), 0, 0,
                                                                width, height, GFXRenderTarget::kPixelsRGBA));
        return picture;
    }

    // Rows are packed without padding: in a 32 wide picture (31, 31) starts at byte (31 * 32 + 31)
    // * 4 = 4092, the last pixel of 4096 bytes. The position is not checked, so it must lie inside
    // the picture.
    static std::vector<u8> Pixel(const GoldenImage::Picture& picture, u32 x, u32 y)
    {
        const u8* p = &picture.rgba[(y * picture.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Declared before the device, so it exists before the device does and outlives it; the first
    // test reads lines that were logged during SetUp.
    TestLog log;
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice device;
};

} // namespace

TEST_F(MesaDeviceTest, TheWindowIsAnOpenGLES11ContextWithDepthAndStencil)
{
    const GFXDevice::Capabilities& caps = device.GetCapabilities();
    EXPECT_EQ(caps.iAPIVersion, 11u);
    // Searching back from position 0 makes this a prefix test, so whatever the driver adds after
    // the version does not matter.
    EXPECT_EQ(std::string(caps.sGPUDriver).rfind("OpenGL ES-CM 1.1", 0), 0u);
    EXPECT_EQ(caps.aSurfaceBits[0], 8u);
    EXPECT_EQ(caps.aSurfaceBits[3], 8u);
    EXPECT_EQ(caps.aSurfaceBits[4], 24u);
    EXPECT_EQ(caps.aSurfaceBits[5], 8u);
    EXPECT_EQ(caps.bFramebufferObjects, 1u);
    EXPECT_EQ(caps.bS3TC, 0u);
    // Mesa has no PVRTC of its own: the GL library lists it and decodes the uploads.
    EXPECT_EQ(caps.bPVRTC, 1u);
    EXPECT_EQ(caps.bDepthTexture, 0u);
    // The one display mode is the window's surface.
    EXPECT_TRUE(log.Contains("M Current display mode : 64 x 64 (96 ppi)"));
    EXPECT_TRUE(log.Contains("M Graphic device initialized !"));
}

TEST_F(MesaDeviceTest, ClearedFrame)
{
    // The bytes run red, green, blue, alpha from the top, so this reads back as 33 66 99 FF.
    device.inputs.iClearColor = 0x336699FF;
    ASSERT_TRUE(device.BeginScene(true, true, true));
    ASSERT_TRUE(device.EndScene());
    const GoldenImage::Picture picture = ReadBack();
    EXPECT_EQ(Pixel(picture, 0, 0), (std::vector<u8>{0x33, 0x66, 0x99, 0xFF}));
    EXPECT_EQ(GoldenImage::Compare("cleared_frame", picture), "");
}

// An 8 x 8 checker texture (opaque white and half-transparent orange) repeated twice over a
// quad with a colour per corner, combined by modulation and blended over the clear colour.
TEST_F(MesaDeviceTest, BlendedTexturedQuadThroughTheContext)
{
    std::vector<u8> texels(8 * 8 * 4);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            // Squares are two texels wide: (2, 0) gives 1 + 0, odd, so orange, and (2, 2) gives 1
            // + 1, even, so white.
            const bool white = ((x / 2) + (y / 2)) % 2 == 0;
            const u8 texel[4] = {255, u8(white ? 255 : 128), u8(white ? 255 : 0), u8(white ? 255 : 128)};
            std::copy(texel, texel + 4, texels.begin() + (y * 8 + x) * 4);
        }
    u32 texture = 0;
    ASSERT_TRUE(device.CreateTexture(&texture, 3, 8, 8, 1, 0, 0, texels.data(), u32(texels.size()), 3));

    device.inputs.iClearColor = 0x202020FF;
    ASSERT_TRUE(device.BeginScene(true, true, false));
    GFXDeviceContext& context = *device.GetCurrentContext();
    // As every draw's set-up does: the scene's reset left no viewport.
    device.SetupViewport();
    using S = GFXDeviceContext::State;
    using T = GFXDeviceContext::Stage;
    // Source alpha against its inverse: a half-transparent orange texel under a white vertex
    // colour gives red 255 * 128/255 + 32 * 127/255, about 144, over the 0x20 background.
    context.SetState(&S::bBlendEnabled, 1u, GFXDeviceContext::kDirtyBlendEnabled);
    context.SetState(&S::iBlendSrc, u32(GFXDeviceContext::kBlendSrcAlpha), GFXDeviceContext::kDirtyBlendSrc);
    context.SetState(&S::iBlendDst, u32(GFXDeviceContext::kBlendInvSrcAlpha), GFXDeviceContext::kDirtyBlendDst);
    context.SetStage(0, &T::iTexture, u64(texture), 0u);
    // Texture times vertex colour. The corners all have alpha 255, so the alpha that blending sees
    // is the texture's own, 255 or 128.
    context.SetStage(0, &T::iColorOp, u32(GFXDeviceContext::kOpModulate), GFXDeviceContext::kStageColorOp);
    context.SetStage(0, &T::iColorArg0, u32(GFXDeviceContext::kSourceTexture), GFXDeviceContext::kStageColorArg0);
    context.SetStage(0, &T::iColorArg1, u32(GFXDeviceContext::kSourcePrimary), GFXDeviceContext::kStageColorArg1);
    context.SetStage(0, &T::iAlphaOp, u32(GFXDeviceContext::kOpModulate), GFXDeviceContext::kStageAlphaOp);
    context.SetStage(0, &T::iAlphaArg0, u32(GFXDeviceContext::kSourceTexture), GFXDeviceContext::kStageAlphaArg0);
    context.SetStage(0, &T::iAlphaArg1, u32(GFXDeviceContext::kSourcePrimary), GFXDeviceContext::kStageAlphaArg1);

    struct Vertex {
        float x, y, z;
        float u, v;
        u8 color[4];
    };
    // Strip order, so vertices 0-1-2 and 1-2-3 make the two triangles. The streams hold raw
    // pointers into this array, and static storage keeps them valid after the test body ends.
    static const Vertex quad[4] = {
        {-0.75f, -0.75f, 0.0f, 0.0f, 0.0f, {255, 64, 64, 255}},
        {0.75f, -0.75f, 0.0f, 2.0f, 0.0f, {64, 255, 64, 255}},
        {-0.75f, 0.75f, 0.0f, 0.0f, 2.0f, {64, 64, 255, 255}},
        {0.75f, 0.75f, 0.0f, 2.0f, 2.0f, {255, 255, 255, 255}},
    };
    GFXDeviceContext::Streams& streams = context.aStreams;
    // The three streams share one interleaved array: position at byte 0, texture coordinates at 12
    // and colour at 20 of each 24-byte vertex.
    streams.apStreamData[GFXDeviceContext::kStreamPosition] = &quad[0].x;
    streams.apStreamData[GFXDeviceContext::kStreamTexCoord0] = &quad[0].u;
    streams.apStreamData[GFXDeviceContext::kStreamColor] = quad[0].color;
    for (u32 stream : {GFXDeviceContext::kStreamPosition, GFXDeviceContext::kStreamTexCoord0,
                       GFXDeviceContext::kStreamColor})
        streams.aiStreamStride[stream] = sizeof(Vertex);
    context.Apply();
    ASSERT_TRUE(context.Draw(GL_TRIANGLE_STRIP, 0, 4));
    ASSERT_TRUE(device.EndScene());

    const GoldenImage::Picture picture = ReadBack();
    EXPECT_EQ(Pixel(picture, 0, 0), (std::vector<u8>{0x20, 0x20, 0x20, 0xFF}));
    EXPECT_EQ(GoldenImage::Compare("blended_textured_quad", picture), "");
    device.DestroyTexture(&texture);
}

TEST_F(MesaDeviceTest, AnOffscreenFramebufferIsCompleteAndDrawnInto)
{
    u32 colorTexture = 0, depthBuffer = 0;
    ASSERT_TRUE(device.CreateTexture(&colorTexture, 3, 32, 32, 1, 2, 0, nullptr, 0, 3));
    ASSERT_TRUE(device.CreateRenderbuffer(&depthBuffer, 15, 32, 32, 0));
    // The second field tells the kind of object: 2 is a texture, 3 a renderbuffer. Depth is a
    // renderbuffer because this driver reports no depth textures.
    const GFXDevice::Attachment color{colorTexture, 2, 0, 32, 32}, depth{depthBuffer, 3, 0, 32, 32};
    u64 framebuffer = 0;
    ASSERT_TRUE(device.CreateFramebuffer(&color, &depth, nullptr, &framebuffer));
    EXPECT_FALSE(log.Contains("W GL_FRAMEBUFFER_UNSUPPORTED"));
    ASSERT_TRUE(device.BeginOffscreen(framebuffer));
    device.Clear(true, true, true, true, 0x00FF00FF, true, true, true, true);
    const GoldenImage::Picture inside = ReadBack(32, 32);
    // The corner farthest from the origin shows that the clear reached the whole 32 x 32 target,
    // not just a part of it.
    EXPECT_EQ(Pixel(inside, 31, 31), (std::vector<u8>{0, 255, 0, 255}));
    ASSERT_TRUE(device.EndOffscreen(0));
    device.DestroyFramebuffer(&framebuffer);
    device.DestroyRenderbuffer(&depthBuffer);
    device.DestroyTexture(&colorTexture);
}
