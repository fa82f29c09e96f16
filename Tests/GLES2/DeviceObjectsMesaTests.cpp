// The device's textures, buffers, render buffers, off-screen framebuffers, read-back and draws
// on an OpenGL ES 2.0 context (driver type 3), checked by the pixels Mesa gives back.
#include "MesaContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace Corvane::EngineCore;
using namespace GLES2TestSupport;

namespace {

using Context = GFXDeviceContext;

// Reads one RGBA pixel from whichever framebuffer is bound, with y counted from the bottom row.
// The array starts at zero, so a failed read gives 0, 0, 0, 0.
std::array<std::uint8_t, 4> PixelAt(int x, int y)
{
    std::array<std::uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

// Each test gets its own device over the shared Mesa window. SetUp leaves a current context with a
// viewport, and TearDown takes the device and the process-wide driver type and function table away
// again.
class GLES2DeviceObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = MesaWindow();
        ASSERT_NE(window, nullptr);
        GLES2Functions::Install(nullptr); // the window creation binds the library
        ASSERT_TRUE(device.Init(0, 0, 64, 64, 0, 1, 0, false, window, 0));
        ASSERT_EQ(device.GetDriverType(), GFXDevice::kDriverTypeGLES2);
        device.bUseVertexPrograms = device.bUseFragmentPrograms = 1;
        context = device.GetCurrentContext();
        ASSERT_NE(context, nullptr);
        device.SetupViewport();
    }
    void TearDown() override
    {
        // The linked programs go before the vertex and fragment programs they join, and all of
        // them before Shutdown. The function table is emptied last because the steps above may
        // still call through it.
        device.DestroyLinkedPrograms();
        device.DestroyVertexPrograms();
        device.DestroyFragmentPrograms();
        device.Shutdown();
        GFXDeviceContext::SetDriverType(0);
        GLES2Functions::Install(nullptr);
    }

    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice device;
    GFXDeviceContext* context = nullptr;
};

// A 2x2 texture, an off-screen target cleared to a colour, a mesh in a device buffer drawn with
// that target's texture on the window, and the window read back through its render target.
TEST_F(GLES2DeviceObjects, TexturesBuffersAndFramebuffersDrawOnES20)
{
    // Four RGBA texels make 2 x 2 x 4 = 16 bytes, the exact size the first call passes. The second
    // call passes 15, which must be refused with the name left at 0.
    const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    u32 small = 0;
    ASSERT_TRUE(device.CreateTexture(&small, 3, 2, 2, 1, 0, 0, texels, sizeof texels, 3));
    EXPECT_NE(small, 0u);
    u32 refused = 0;
    EXPECT_FALSE(device.CreateTexture(&refused, 3, 2, 2, 1, 0, 0, texels, sizeof texels - 1, 3));
    EXPECT_EQ(refused, 0u);

    u32 colour = 0, depth = 0;
    ASSERT_TRUE(device.CreateTexture(&colour, 3, 16, 16, 1, 2, 0, nullptr, 0, 3));
    ASSERT_TRUE(device.CreateRenderbuffer(&depth, 15, 16, 16, 0));
    const GFXDevice::Attachment colourAttachment{colour, 2, 0, 16, 16};
    const GFXDevice::Attachment depthAttachment{depth, 3, 0, 16, 16};
    u64 framebuffer = 0;
    ASSERT_TRUE(device.CreateFramebuffer(&colourAttachment, &depthAttachment, nullptr, &framebuffer));
    ASSERT_NE(framebuffer, 0u);
    ASSERT_TRUE(device.BeginOffscreen(framebuffer));
    // The target size follows the bound framebuffer: 16 here, although the device was started at
    // 64 x 64.
    EXPECT_EQ(device.iTargetWidth, 16);
    // Colours are packed with red in the top byte and alpha in the lowest, so 0x336699FF reads
    // back as 33, 66, 99, FF.
    device.Clear(true, true, true, true, 0x336699FF, true, true, true, true);
    EXPECT_EQ(PixelAt(8, 8), (std::array<std::uint8_t, 4>{0x33, 0x66, 0x99, 0xFF}));
    ASSERT_TRUE(device.EndOffscreen(0));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Position and coordinates of a full-window strip in one static device buffer.
    const float strip[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    void* buffer = nullptr;
    ASSERT_TRUE(device.CreateVertexBuffer(&buffer, sizeof strip, 0, 20, 0, 0));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<GFXDevice::BufferRecord*>(buffer)->iUsage, static_cast<u32>(GL_STATIC_DRAW));
    // The buffer holds 20 floats, 80 bytes. Writing 80 bytes from offset 4 would end at 84, so the
    // update must be refused; the same bytes at offset 0 fit exactly.
    EXPECT_FALSE(device.UpdateVertexBuffer(buffer, 4, sizeof strip, strip, false));
    ASSERT_TRUE(device.UpdateVertexBuffer(buffer, 0, sizeof strip, strip, false));
    // Mesa is vendor class 0: dynamic buffers are refused and their data stays in main memory.
    void* dynamic = reinterpret_cast<void*>(1);
    // The pointer starts as a non-null dummy, so finding null afterwards proves that the refused
    // call wrote it.
    EXPECT_FALSE(device.CreateIndexBuffer(&dynamic, 64, 1, 2, 0));
    EXPECT_EQ(dynamic, nullptr);

    // The window is made black first, so the colour read back below has to come from the textured
    // strip.
    device.Clear(true, true, true, true, 0x000000FF, true, true, true, true);
    ASSERT_TRUE(device.UseSpecialProgram(5, 60));
    context->aStages[0].iTexture = colour;
    // Both streams read the same buffer with a stride of 20 bytes: three position floats at offset
    // 0, then two coordinate floats at byte 12.
    for (u32 stream : {u32(Context::kStreamPosition), u32(Context::kStreamTexCoord0)}) {
        context->aStreams.apStreamBuffer[stream] = buffer;
        context->aStreams.aiStreamStride[stream] = 20;
    }
    context->aStreams.aiStreamOffset[Context::kStreamTexCoord0] = 12;
    // The stage and stream fields above are plain records, so they must be filled in before Apply
    // and the draw.
    context->Apply();
    ASSERT_TRUE(context->Draw(GL_TRIANGLE_STRIP, 0, 4));

    std::array<std::uint8_t, 4> read{};
    GFXRenderTarget* target = device.GetCurrentRenderTarget();
    // The off-screen texture has one colour throughout, so the pixel chosen does not matter as
    // long as the strip covers it.
    ASSERT_TRUE(target->ReadPixels(read.data(), 4, 40, 20, 1, 1, GFXRenderTarget::kPixelsRGBA));
    EXPECT_EQ(read, (std::array<std::uint8_t, 4>{0x33, 0x66, 0x99, 0xFF}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The framebuffer goes before the render buffer and texture attached to it. The counts below
    // must then be zero, which also shows that the refused texture left no record behind.
    device.DestroyFramebuffer(&framebuffer);
    device.DestroyRenderbuffer(&depth);
    device.DestroyTexture(&colour);
    device.DestroyTexture(&small);
    device.DestroyVertexBuffer(&buffer);
    EXPECT_EQ(buffer, nullptr);
    const GFXDevice::InternalDatas& internal = device.GetInternals();
    EXPECT_EQ(internal.oFramebuffers.GetCount(), 0u);
    EXPECT_EQ(internal.aRenderbuffers.GetCount(), 0u);
    EXPECT_EQ(internal.aTextures.GetCount(), 0u);
    EXPECT_EQ(internal.aVertexBuffers.GetCount(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
