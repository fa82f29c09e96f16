// Render targets and render maps on Mesa's OpenGL ES 2.0 driver: offscreen and effect buffer
// sizes, the backing ring, copies, read-back, render maps drawn into directly and sampled by
// materials.
#include "../GLES2/GLES2TestSupport.h"
#include "../GLES2/MesaContext.h"
#include "RenderMapTestSupport.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using namespace GLES2TestSupport;

namespace {

// Drives a render target and render maps on a real driver and checks the sizes, GL objects, pixels
// and budget figures that come out. The fixture opens a window of kSize pixels a side, takes the
// device's current render target and collects log messages in one shared list, which Count
// searches by prefix. Fill and PixelAt act on whatever is bound, so beginning or ending render map
// drawing decides which picture a test colours and reads. Resources handed to Keep or Map live
// until TearDown, which releases them while the device is still running.
constexpr u16 kSize = 64;

// The log callback is a plain function without access to the fixture, so the list is a
// function-local static. It outlives each test, which is why SetUp empties it.
std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

void KeepMessage(u32, const char* text) { Messages().emplace_back(text); }

class RenderTargetMesa : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = MesaWindow();
        // A fatal assertion inside the helper only leaves the helper; the wrapper makes SetUp stop
        // as well. No frame is begun here, so tests that draw call BeginScene themselves.
        ASSERT_NO_FATAL_FAILURE(
            StartKernelDevice(device, window, kSize, {.mainRenderTarget = false, .beginFrame = false}));
        target = device->GetCurrentRenderTarget();
        ASSERT_NE(target, nullptr);
        // Emptied after the device has started, so that messages from the start do not enter the
        // counts.
        Messages().clear();
        Log::SetMessageCallback(&KeepMessage);
    }
    void TearDown() override
    {
        Log::SetMessageCallback(nullptr);
        // The kept resources go before StopKernelDevice, because textures and render maps own
        // objects on the device.
        for (Resource* r : kept)
            r->Release();
        // The target is still null when SetUp stopped early. Otherwise retained backing and
        // offscreen rendering, which some tests leave on, are switched off before the device
        // stops.
        if (target != nullptr) {
            target->SetRetainedBacking(false, 0);
            target->EnableOffscreenRendering(false);
        }
        StopKernelDevice(device);
    }

    // Takes over the caller's reference and gives the pointer back in its own type, so it can wrap
    // a creation. The reference is released in TearDown even when a fatal assertion ends the test
    // early.
    template <typename T>
    T* Keep(T* resource)
    {
        kept.push_back(resource);
        return resource;
    }

    // Each map has the same name, 'Screen', and the expected log messages and warnings contain it.
    GFXRenderMap* Map(u16 width, u16 height) { return Keep(RenderMapTestSupport::SizedMap("Screen", width, height)); }

    // Clears what is bound (window, offscreen or render map) to one colour.
    void Fill(u32 rgba) { device->Clear(true, true, true, true, rgba, true, true, true, true); }

    // Packs the pixel with red in the top byte, the same layout as the colours given to Fill, so
    // the two compare directly. Coordinates refer to the picture bound at the time, which may be a
    // render map.
    u32 PixelAt(u32 x, u32 y)
    {
        u8 p[4] = {};
        EXPECT_TRUE(target->ReadPixels(p, 4, x, y, 1, 1, GFXRenderTarget::kPixelsRGBA));
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    }

    // rfind with position 0 can only match at the start of the message, so a prefix occurring
    // later in the text does not count.
    u32 Count(const std::string& prefix) const
    {
        u32 n = 0;
        for (const std::string& m : Messages())
            n += m.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    GFXRenderTarget* target = nullptr;
    std::vector<Resource*> kept;
};

} // namespace

// Rounding comes before the cap: a 200 x 200 surface becomes 128 x 128 although 256 is desired,
// while a desired 300 under a 1024 surface stays 300 and is not rounded itself. Each side is
// handled alone, so 256 x 64 keeps its shape. A surface side of 0 becomes 1, so the textures never
// get an empty side.
TEST_F(RenderTargetMesa, RenderMapsRoundTheSurfaceDownThenCapItByTheDesiredSize)
{
    struct Case {
        u16 desiredWidth, desiredHeight;
        u32 surfaceWidth, surfaceHeight, width, height;
    } cases[] = {
        {256, 256, 1136, 640, 256, 256},
        {256, 256, 200, 200, 128, 128},
        {300, 300, 1024, 1024, 300, 300},
        {256, 64, 1136, 640, 256, 64},
        {256, 256, 0, 3, 1, 2},
    };
    for (const Case& c : cases) {
        GFXRenderMap* map = Map(c.desiredWidth, c.desiredHeight);
        ASSERT_TRUE(map->Resize(c.surfaceWidth, c.surfaceHeight));
        ASSERT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetTexture()->GetWidth(), c.width) << c.surfaceWidth;
        EXPECT_EQ(map->GetTexture()->GetHeight(), c.height) << c.surfaceWidth;
        // Framebuffer objects: a depth texture of the same size and a render-to-texture object.
        ASSERT_NE(map->GetDepthTexture(), nullptr);
        EXPECT_EQ(map->GetDepthTexture()->GetWidth(), c.width);
        EXPECT_NE(map->GetRenderTargetObject(), 0u);
    }
    // The desired size alone.
    GFXRenderMap* map = Map(128, 32);
    // No surface takes part here, so nothing is rounded or capped.
    ASSERT_TRUE(map->CreateRenderTargetObjects());
    EXPECT_EQ(map->GetTexture()->GetWidth(), 128u);
    EXPECT_EQ(map->GetTexture()->GetHeight(), 32u);
}

TEST_F(RenderTargetMesa, TheSameSizeTwiceKeepsTheTexturesAndLogsOnce)
{
    GFXRenderMap* map = Map(256, 256);
    ASSERT_TRUE(map->Resize(1136, 640));
    GFXTexture* texture = map->GetTexture();
    const u64 object = map->GetRenderTargetObject();
    // 1136 x 640 rounds to 1024 x 512 and this surface stays 1024 x 1024, but the desired size
    // caps both at 256 x 256. What counts as the same size is therefore the result, not the
    // arguments.
    ASSERT_TRUE(map->Resize(1024, 1024));
    EXPECT_EQ(map->GetTexture(), texture);
    EXPECT_EQ(map->GetRenderTargetObject(), object);
    EXPECT_EQ(Count("Resized RenderMap 'Screen' : 256x256 (desired : 256x256)"), 1u);
    // A new size remakes them; the old render-to-texture object is gone from the device.
    ASSERT_TRUE(map->Resize(64, 64));
    EXPECT_EQ(map->GetTexture()->GetWidth(), 64u);
    EXPECT_EQ(device->GetInternals().aRenderTargetObjects.GetCount(), 1u);
    // The shorter prefix matches any size: one message for 256 x 256 and one for 64 x 64, none for
    // the repeated request.
    EXPECT_EQ(Count("Resized RenderMap"), 2u);
}

TEST_F(RenderTargetMesa, DrawingIntoARenderMapFillsItsTextureThatMaterialsThenBind)
{
    GFXRenderMap* map = Map(32, 32);
    ASSERT_TRUE(map->CreateRenderTargetObjects());
    ASSERT_TRUE(device->BeginScene(true, true, true));
    // The window gets blue and the map red, so a clear that reached the wrong picture would show
    // in one of the two reads.
    Fill(0x0000FFFF);
    ASSERT_TRUE(device->BeginRenderMapDrawing(map->GetRenderTargetObject()));
    EXPECT_TRUE(device->IsDrawingRenderMap());
    Fill(0xFF0000FF);
    // The last pixel of the 32 x 32 map shows that the clear covers the map up to its far corner.
    EXPECT_EQ(PixelAt(31, 31), 0xFF0000FFu);
    EXPECT_TRUE(device->EndRenderMapDrawing(0));
    // The first call ended the drawing, so a second has nothing to end and reports false.
    EXPECT_FALSE(device->EndRenderMapDrawing(0));
    // The window kept its own colour.
    EXPECT_EQ(PixelAt(5, 5), 0x0000FFFFu);

    // A material whose effect map 0 is the render map samples the map's texture.
    auto* material = Keep(static_cast<GFXMaterial*>(GFXMaterial::Create()));
    material->SetEffectMap0RenderMap(map);
    // A second reference goes with the pointer stored in the device's inputs, apart from the one
    // that Keep releases in TearDown.
    material->AddRef();
    device->inputs.pMaterial = material;
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    EXPECT_EQ(device->GetCurrentContext()->aStages[0].iTexture, map->GetTexture()->GetDeviceHandle());

    // One whose map is the render target's own picture gets a copy of the window; inside a
    // render map the white texture stands in.
    material->SetEffectMap0FromRenderTarget(true);
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    // Fetched after the stage was set up, since that step makes the copy it is compared with.
    GFXTexture* copy = target->GetColorBuffer(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(device->GetCurrentContext()->aStages[0].iTexture, copy->GetDeviceHandle());
    ASSERT_TRUE(device->BeginRenderMapDrawing(map->GetRenderTargetObject()));
    ASSERT_TRUE(device->SetupEffectMap0Stage(0));
    EXPECT_EQ(device->GetCurrentContext()->aStages[0].iTexture, device->GetInternals().pWhiteTexture->GetDeviceHandle());
    EXPECT_TRUE(device->EndRenderMapDrawing(0));
    EXPECT_TRUE(device->EndScene());
    // GL holds an error until it is read, so one check at the end covers the calls since the last
    // read.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargetMesa, RenderTargetObjectsNeedTexturesTheDeviceMadeAndHoldThemUntilDestroyed)
{
    // Starts non-zero so that the refused call is seen to write 0 into it.
    u64 object = 7;
    EXPECT_FALSE(device->CreateRenderTargetObject(nullptr, nullptr, 0, &object));
    EXPECT_EQ(object, 0u);
    // Created but never given a size or pixels, so there is no device texture behind it to attach.
    auto* empty = Keep(static_cast<GFXTexture*>(GFXTexture::Create()));
    EXPECT_FALSE(device->CreateRenderTargetObject(empty, nullptr, 0, &object));

    GFXRenderMap* map = Map(16, 16);
    ASSERT_TRUE(map->CreateRenderTargetObjects());
    GFXTexture* color = map->GetTexture();
    // Taken after the map has made its own object, so the difference below belongs to the second
    // object alone.
    const u32 references = color->GetRefCount();
    ASSERT_TRUE(device->CreateRenderTargetObject(color, map->GetDepthTexture(), 0, &object));
    // The object holds a reference of its own on the colour texture, which keeps the texture alive
    // as long as the object can be drawn into. Destroying the object gives it back and zeroes the
    // handle.
    EXPECT_EQ(color->GetRefCount(), references + 1);
    device->DestroyRenderTargetObject(&object);
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(color->GetRefCount(), references);
    // 0 is the handle of no object, the value that a refused or destroyed one leaves behind.
    EXPECT_FALSE(device->BeginRenderMapDrawing(0));
}

// The 64 x 64 map matches the window and takes all of it; the 16 x 16 map takes only the corner
// that both share.
TEST_F(RenderTargetMesa, CopiesTakeTheWholePictureOrTheCornerBothShare)
{
    ASSERT_TRUE(device->BeginScene(true, true, true));
    Fill(0x00FF00FF);
    GFXRenderMap* same = Map(64, 64);
    GFXRenderMap* smaller = Map(16, 16);
    ASSERT_TRUE(same->CreateRenderTargetObjects());
    ASSERT_TRUE(smaller->CreateRenderTargetObjects());
    // Both copies are taken while the window is bound. Once a map is begun, the target reads from
    // that map instead.
    EXPECT_TRUE(target->CopyToTexture(same->GetTexture()));
    EXPECT_TRUE(target->CopyToTexture(smaller->GetTexture()));
    for (GFXRenderMap* map : {same, smaller}) {
        ASSERT_TRUE(device->BeginRenderMapDrawing(map->GetRenderTargetObject()));
        // 63 for the larger map and 15 for the smaller, so the second read checks the far corner
        // of the copied area.
        const u32 last = map->GetTexture()->GetWidth() - 1;
        EXPECT_EQ(PixelAt(0, 0), 0x00FF00FFu) << last;
        EXPECT_EQ(PixelAt(last, last), 0x00FF00FFu) << last;
        EXPECT_TRUE(device->EndRenderMapDrawing(0));
    }
    // Depth textures and null are refused.
    EXPECT_FALSE(target->CopyToTexture(same->GetDepthTexture()));
    EXPECT_FALSE(target->CopyToTexture(nullptr));
    EXPECT_TRUE(device->EndScene());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargetMesa, TheColourCopyIsTakenOncePerFrameUnlessForced)
{
    ASSERT_TRUE(device->BeginScene(true, true, true));
    Fill(0xFF0000FF);
    GFXTexture* copy = target->GetColorCopyTexture(false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), u32(kSize));
    EXPECT_NE(target->GetStateFlags() & GFXRenderTarget::kStateColorCopied, 0u);
    // Only lends its depth texture, which has the 64 x 64 size of the copy it is paired with
    // below.
    GFXRenderMap* probe = Map(64, 64);
    ASSERT_TRUE(probe->CreateRenderTargetObjects());
    auto copiedColour = [&] {
        // The copy read back through a framebuffer made over it.
        u64 object = 0;
        EXPECT_TRUE(device->CreateRenderTargetObject(copy, probe->GetDepthTexture(), 0, &object));
        EXPECT_TRUE(device->BeginRenderMapDrawing(object));
        const u32 pixel = PixelAt(10, 10);
        EXPECT_TRUE(device->EndRenderMapDrawing(0));
        // The temporary object holds a reference on the copy, so it is destroyed before each
        // return. Ending the render map drawing first puts the window back for the next Fill.
        device->DestroyRenderTargetObject(&object);
        return pixel;
    };
    EXPECT_EQ(copiedColour(), 0xFF0000FFu);
    Fill(0x0000FFFF);
    EXPECT_EQ(target->GetColorCopyTexture(false), copy);
    // Still red although the window is blue by now: the request that was not forced handed out the
    // earlier copy.
    EXPECT_EQ(copiedColour(), 0xFF0000FFu);
    EXPECT_EQ(target->GetColorCopyTexture(true), copy);
    // A forced request refreshes the same texture in place, so pointers to it stay good and see
    // the new colour.
    EXPECT_EQ(copiedColour(), 0x0000FFFFu);
    // Depth cannot be copied on these back ends.
    EXPECT_EQ(target->GetDepthCopyTexture(true), nullptr);
    EXPECT_TRUE(device->EndScene());
}

// A request of 0 x 0 takes the window's 64 x 64. With a limit of 2048, 4096 x 32 becomes 2048 x
// 32: only the side that is too long is cut, without keeping the proportions. A quarter turn
// either way swaps 100 x 40 into 40 x 100, and a half turn leaves it.
TEST_F(RenderTargetMesa, OffscreenSizeFollowsTheRequestTheTextureLimitAndTheRotation)
{
    struct Case {
        u16 requestedWidth, requestedHeight;
        u32 maxTexture;
        i16 rotation;
        u16 width, height;
    } cases[] = {
        {0, 0, 4096, 0, 64, 64},
        {4096, 32, 2048, 0, 2048, 32},
        {100, 40, 4096, 90, 40, 100},
        {100, 40, 4096, -90, 40, 100},
        {100, 40, 4096, 180, 100, 40},
    };
    for (const Case& c : cases) {
        // The limit is overwritten so that the cases do not depend on the driver's own. Limit,
        // rotation and request are all set before the switch-on, which works out the size from
        // them.
        device->GetCapabilities().iMaxTextureSize = c.maxTexture;
        device->SetViewportRotation(c.rotation);
        target->SetOffscreenSize(c.requestedWidth, c.requestedHeight);
        ASSERT_TRUE(target->EnableOffscreenRendering(true)) << c.requestedWidth;
        EXPECT_EQ(target->GetOffscreenBufferWidth(), c.width) << c.requestedWidth << " " << c.rotation;
        EXPECT_EQ(target->GetOffscreenBufferHeight(), c.height) << c.requestedWidth << " " << c.rotation;
        EXPECT_EQ(target->GetSurfaceWidth(), c.width);
        ASSERT_NE(target->GetOffscreenFramebuffer(0), 0u);
        ASSERT_NE(target->GetOffscreenFramebuffer(1), 0u);
        EXPECT_EQ(target->GetColorBuffer(1)->GetHeight(), c.height);
        // Switching it on again changes nothing; off drops back to the window.
        EXPECT_TRUE(target->EnableOffscreenRendering(true));
        // The result tells whether offscreen rendering is on afterwards, not whether the call
        // worked, so switching it off gives false.
        EXPECT_FALSE(target->EnableOffscreenRendering(false));
        EXPECT_EQ(target->GetSurfaceWidth(), u32(kSize));
    }
    device->SetViewportRotation(0);
    // The switch-on was asked for twice in that case, and only the first request made buffers and
    // logged.
    EXPECT_EQ(Count("Enabled offscreen rendering : 2048x32 (1)"), 1u);
}

// A framebuffer a software renderer draws into is resident memory, and a game picks its size (up
// to the device's largest texture): each buffer is taken from the game budget before it is made,
// 4 bytes a pixel, and given back with it. A size past the budget leaves offscreen rendering off.
TEST_F(RenderTargetMesa, OffscreenFramebuffersAreTakenFromTheGameBudgetBeforeTheyAreMade)
{
    // The budget is shared by the whole process, so it is reset at both ends of the test. Figures
    // are compared with the use at this point, as the running device may already be counted.
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    device->GetCapabilities().iMaxTextureSize = 4096;
    // Leaves 4 MiB. A 4096 x 4096 colour buffer at 4 bytes a pixel needs 64 MiB, so the first one
    // is already refused.
    GameBudget::SetLimit(before + (4u << 20));
    const u64 refusals = GameBudget::GetRefusalCount();
    target->SetOffscreenSize(4096, 4096);
    EXPECT_FALSE(target->EnableOffscreenRendering(true));
    EXPECT_EQ(target->GetOffscreenFramebuffer(0), 0u);
    EXPECT_EQ(target->GetSurfaceWidth(), u32(kSize));
    EXPECT_EQ(GameBudget::GetUsed(), before);
    // A single refusal: nothing more is requested after the first buffer fails.
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);

    // Two framebuffers of a colour and a depth buffer each fit: the textures count 4 bytes a
    // colour pixel and 3 a depth one.
    target->SetOffscreenSize(256, 128);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    // 32768 pixels at 7 bytes, twice, make 458752 bytes, well within the 4 MiB.
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * 256 * 128 * (4 + 3));
    // The effect buffers a game switches on are refused as well past the budget.
    GameBudget::SetLimit(GameBudget::GetUsed() + 128 * 64 * 4);
    // The limit leaves 32768 bytes, exactly the colour texture of the 128 x 64 half buffer. Its
    // depth part then finds no room, and the whole call fails.
    EXPECT_FALSE(target->CreateHalfBuffer());
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 2);
    // The colour texture of the failed half buffer stays counted.
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * 256 * 128 * (4 + 3) + 128 * 64 * 4);
    // A limit of 0 means no limit, as the same request now goes through.
    GameBudget::SetLimit(0);
    ASSERT_TRUE(target->CreateHalfBuffer());
    // The colour part is counted once, not twice, although it took two calls to complete the
    // buffer.
    EXPECT_EQ(GameBudget::GetUsed(), before + 2 * 256 * 128 * (4 + 3) + 128 * 64 * (4 + 3));
    EXPECT_FALSE(target->EnableOffscreenRendering(false));
    // Switching offscreen rendering off gives back the half buffer too, not just the two
    // framebuffers.
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

// A render map's size comes from its file or a script: a side past the device's largest texture
// is refused with one warning however often it is asked, and its colour and depth buffers (4
// bytes a pixel each) are taken from the game budget before the driver makes them.
TEST_F(RenderTargetMesa, RenderMapsPastTheLargestTextureOrTheGameBudgetMakeNothing)
{
    // Static, because a lambda passed as a plain function pointer cannot capture. It keeps its
    // contents when the test is repeated in one process, hence the clear.
    static std::vector<std::string> warnings;
    warnings.clear();
    Log::SetWarningCallback([](u32, const char* text) { warnings.emplace_back(text); });
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    const u64 refusals = GameBudget::GetRefusalCount();
    device->GetCapabilities().iMaxTextureSize = 512;

    GFXRenderMap* big = Map(1024, 1024);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(big->CreateRenderTargetObjects());
    EXPECT_EQ(big->GetTexture()->GetWidth(), 0u);
    EXPECT_EQ(big->GetRenderTargetObject(), 0u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Render map 'Screen' of 1024x1024 refused: past the device's largest texture size of 512");
    // The side limit is checked before the budget, so an oversized map does not count as a budget
    // refusal.
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals);

    // Leaves 1 MiB. A 512 x 512 map asks for 4 bytes each for colour and depth, 2097152 bytes in
    // all, and is refused.
    GameBudget::SetLimit(before + (1u << 20));
    GFXRenderMap* wide = Map(512, 512);
    EXPECT_FALSE(wide->CreateRenderTargetObjects());
    EXPECT_EQ(wide->GetTexture()->GetWidth(), 0u);
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    ASSERT_EQ(warnings.size(), 2u);
    // Only the start of the message is compared; the rest of its wording may vary.
    EXPECT_EQ(warnings[1].rfind("Render map of 2097152 bytes refused: the game's memory budget", 0), 0u) << warnings[1];
    // What fits holds what its textures count: 4 bytes a colour pixel and 3 a depth one.
    GFXRenderMap* small = Map(256, 128);
    ASSERT_TRUE(small->CreateRenderTargetObjects());
    EXPECT_NE(small->GetRenderTargetObject(), 0u);
    // The request is reckoned at 8 bytes a pixel, 262144, but what stays counted is 7 a pixel,
    // 229376.
    EXPECT_EQ(GameBudget::GetUsed(), before + 256 * 128 * (4 + 3));
    // With room, the refused map is made at its next request.
    GameBudget::SetLimit(0);
    ASSERT_TRUE(wide->CreateRenderTargetObjects());
    EXPECT_EQ(wide->GetTexture()->GetWidth(), 512u);
    EXPECT_EQ(warnings.size(), 2u);
    // TearDown removes only the message callback, so the warning callback has to be taken off
    // here.
    Log::SetWarningCallback(nullptr);
    GameBudget::Reset();
}

TEST_F(RenderTargetMesa, ResetsDropBuffersAndTinyWindowsKeepOnlyTheColourEffects)
{
    EXPECT_TRUE(target->ResetOffscreen(true));
    for (u32 effect = 0; effect < kPostEffectCount; ++effect) {
        // The depth-based effects need a capability these back ends do not report.
        const bool depthBased = effect == kPostEffectDepthBlur || effect == kPostEffectAmbientOcclusion ||
                                effect == kPostEffectDepthOutline;
        EXPECT_EQ(target->IsPostEffectSupported(effect), !depthBased) << effect;
    }
    target->EnablePostEffect(kPostEffectDepthBlur, true);
    // Enabling an unsupported effect is ignored, not remembered for later.
    EXPECT_FALSE(target->IsPostEffectEnabled(kPostEffectDepthBlur));
    target->EnablePostEffect(kPostEffectBloom, true);
    EXPECT_TRUE(target->IsPostEffectEnabled(kPostEffectBloom));

    // Made only so that the size change below has a buffer to drop.
    ASSERT_TRUE(target->CreateHalfBuffer());
    // The height stays at 64: one side that is too small is enough to lose the other effects.
    ASSERT_TRUE(target->SetWindowSize(15, kSize));
    EXPECT_EQ(target->GetHalfFramebuffer(), 0u);
    for (u32 effect = 0; effect < kPostEffectCount; ++effect)
        EXPECT_EQ(target->IsPostEffectSupported(effect),
                  effect == kPostEffectColorLevels || effect == kPostEffectColorSaturation)
            << effect;
    // The same size again changes nothing and reports false.
    EXPECT_FALSE(target->SetWindowSize(15, kSize));
    ASSERT_TRUE(target->SetWindowSize(kSize, kSize));
    // Support is worked out from the current size, so it comes back once the window is large
    // enough.
    EXPECT_TRUE(target->IsPostEffectSupported(kPostEffectBloom));
}

// Sides are shifted right by 1, 2 and 4 bits and so round down: 1023 gives 511, 255 and 63, and
// 767 gives 383, 191 and 47. The odd request makes any other rounding show.
TEST_F(RenderTargetMesa, BlurAndEffectBuffersTakeShiftedSizes)
{
    // Set above the request, so that the device limit does not cut it.
    device->GetCapabilities().iMaxTextureSize = 4096;
    target->SetOffscreenSize(1023, 767);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    ASSERT_TRUE(target->CreateBlurSet());
    EXPECT_EQ(Count("Created blur textures : 511x383, 255x191, 63x47"), 1u);
    const u32 sizes[GFXRenderTarget::kBlurTextureCount][2] = {{511, 383}, {511, 383}, {255, 191},
                                                              {255, 191}, {63, 47},   {63, 47}};
    for (u32 i = 0; i < GFXRenderTarget::kBlurTextureCount; ++i) {
        EXPECT_NE(target->GetBlurFramebuffer(i), 0u) << i;
        EXPECT_EQ(target->GetBlurTexture(i)->GetWidth(), sizes[i][0]) << i;
        EXPECT_EQ(target->GetBlurTexture(i)->GetHeight(), sizes[i][1]) << i;
    }
    // These two getters reach into the blur set and own nothing separate. The buffer from
    // CreateQuarterBuffer is another one, read through GetQuarterBufferTexture.
    EXPECT_EQ(target->GetQuarterTexture(), target->GetBlurTexture(GFXRenderTarget::kBlurQuarterB));
    EXPECT_EQ(target->GetQuarterFramebuffer(), target->GetBlurFramebuffer(GFXRenderTarget::kBlurQuarterB));
    ASSERT_TRUE(target->CreateHalfBuffer());
    ASSERT_TRUE(target->CreateQuarterBuffer());
    ASSERT_TRUE(target->CreateFullEffectBuffer());
    ASSERT_TRUE(target->CreateAmbientOcclusionFramebuffer());
    EXPECT_EQ(target->GetHalfTexture()->GetWidth(), 511u);
    EXPECT_EQ(target->GetQuarterBufferTexture()->GetHeight(), 191u);
    EXPECT_EQ(target->GetFullEffectTexture()->GetWidth(), 1023u);
    EXPECT_EQ(target->GetAuxiliaryTexture()->GetHeight(), 767u);
    // Asking again makes nothing new.
    ASSERT_TRUE(target->CreateBlurSet());
    EXPECT_EQ(Count("Created blur textures"), 1u);
}

TEST_F(RenderTargetMesa, LoweringTheBackingCountKeepsTheFirstBuffers)
{
    target->SetRetainedBacking(true, 3);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    ASSERT_TRUE(target->UpdateBackingRing());
    EXPECT_EQ(target->GetBackingBuffersCreated(), 3);
    EXPECT_EQ(Count("Created 3 offscreen backing textures"), 1u);
    // Remembered to tell a buffer that was kept from one made again at the same place in the ring.
    const u64 first = target->GetBackingFramebuffer(0);
    EXPECT_NE(target->GetBackingFramebuffer(2), 0u);
    target->SetRetainedBacking(true, 1);
    ASSERT_TRUE(target->UpdateBackingRing());
    EXPECT_EQ(target->GetBackingBuffersCreated(), 1);
    EXPECT_EQ(target->GetBackingFramebuffer(0), first);
    EXPECT_EQ(target->GetBackingFramebuffer(1), 0u);
    EXPECT_EQ(target->GetBackingFramebuffer(2), 0u);
    // With one buffer left, 0 is the only valid index; a position kept from the ring of three
    // could point at a dropped buffer.
    EXPECT_EQ(target->GetNextBackingIndex(), 0);
    // Without the chain making retained backing effective, nothing is shown from the ring.
    EXPECT_EQ(target->GetBackingTexture(), nullptr);
}

// The rectangle is clipped to the target first, and the buffer then has to hold what remains, not
// what was asked. From x = 54, 10 of 100 columns remain, so 10 pixels are enough and 9 fail. From
// y = 62, two of four rows remain, so 4 x 2 needs 8. A start beyond an edge leaves nothing to read
// and fails.
TEST_F(RenderTargetMesa, ReadPixelsClipsToTheTargetAndChecksTheBuffer)
{
    ASSERT_TRUE(device->BeginScene(true, true, true));
    Fill(0x336699FF);
    struct Case {
        u32 x, y, width, height, bufferPixels;
        bool read;
    } cases[] = {
        {kSize - 10, 0, 100, 1, 10, true},  // 10 columns remain
        {kSize - 10, 0, 100, 1, 9, false},  // the buffer cannot hold them
        {kSize, 0, 1, 1, 1, false},         // x past the target
        {0, kSize + 5, 1, 1, 1, false},     // y past the target
        {0, kSize - 2, 4, 4, 8, true},      // 4 x 2 remain
        {0, kSize - 2, 4, 4, 7, false},
    };
    for (const Case& c : cases) {
        GFXPixelBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXPixelBuffer::Create(c.bufferPixels, GFXPixelBuffer::kRGBA, buffer));
        EXPECT_EQ(target->ReadPixels(buffer, c.x, c.y, c.width, c.height), c.read) << c.x << " " << c.y;
        if (c.read) {
            ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 0));
            // In the cases that read, the buffer is exactly as large as the clipped rectangle, so
            // its last pixel is also the last one copied. Finding the fill colour there shows that
            // the rows are packed without gaps.
            const u8* last = buffer->GetLockedData() + (c.bufferPixels - 1) * 4;
            EXPECT_EQ(last[0], 0x33);
            EXPECT_EQ(last[2], 0x99);
            buffer->Unlock();
        }
        buffer->Release();
    }
    // Three bytes a pixel in an RGB buffer.
    GFXPixelBuffer* rgb = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(2, GFXPixelBuffer::kRGB, rgb));
    EXPECT_TRUE(target->ReadPixels(rgb, 0, 0, 2, 1));
    // The buffer holds two pixels, 6 bytes, and three would need 9.
    EXPECT_FALSE(target->ReadPixels(rgb, 0, 0, 3, 1));
    rgb->Release();
    // The cast names the pixel buffer overload, as ReadPixels also accepts a plain byte array.
    EXPECT_FALSE(target->ReadPixels(static_cast<GFXPixelBuffer*>(nullptr), 0, 0, 1, 1));
    EXPECT_TRUE(device->EndScene());
}
