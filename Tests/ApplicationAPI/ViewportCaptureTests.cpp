// The current user's viewport read from a headless render target drawn by Mesa, and the
// viewport captured into the cache as a TGA that decodes to the rendered pixels.
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "../SceneSupport/CaptureFrame.h"
#include "../SceneSupport/PinnedMesa.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace ViewportCaptureTestsDetail {

using Bytes = std::vector<u8>;
using Record = K7ZX::AIVariable;

// Runs during static initialisation, so the choice is made before the first fixture opens a
// window. SetUp checks the result, because no test can assert at this point.
const bool kPinnedDriver = PinnedMesa::Pin();

bool ToClient(GamePlayer*, const String&, const Buffer&, void*) { return true; }

// `user` must point to the fixture's `cache` map, since the cast is unchecked. The bytes are
// copied into the map, so the test can decode them after the call has ended, and a second write to
// the same path replaces the first.
bool ToCache(const String& path, const Buffer& file, void* user)
{
    (*static_cast<std::map<std::string, Bytes>*>(user))[path.GetBuffer()] =
        Bytes(file.GetData(), file.GetData() + file.GetLength());
    return true;
}

// One native call; its first result as a number (or -1 for a boolean false, 1 for true).
f32 CallNative(const char* name, std::vector<Record> arguments = {})
{
    const NativeAPIRow* row = NativeAPITable::Find("application", name);
    EXPECT_NE(row, nullptr) << name;
    // EXPECT_NE records the failure but carries on, so this guard keeps the null row from being
    // called. -99 stands apart from both boolean codes and from the values the tests expect.
    if (row == nullptr || row->function == nullptr)
        return -99.0f;
    Record results[1];
    row->function(static_cast<u32>(arguments.size()), arguments.data(), results);
    // Booleans become 1 or -1 rather than 1 or 0, so that false cannot be mistaken for a viewport
    // size of 0.
    if (results[0].type == Record::kTypeBoolean)
        return results[0].value.boolean != 0 ? 1.0f : -1.0f;
    return results[0].type == Record::kTypeNumber ? results[0].value.number : -99.0f;
}

// A 64 × 32 frame: blue-grey, with a red block over the 16 × 8 pixels at the bottom left.
class ViewportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPinnedDriver);
        // A fatal failure inside a helper only leaves the helper; the wrapper makes SetUp stop
        // here as well.
        ASSERT_NO_FATAL_FAILURE(CaptureFrame::Start(kernel, window));
        game = CORVANE_NEW(Game, MemoryCategory::None);
        ASSERT_NE(game->CreatePlayer(0, Game::kAnyRuntimeID, Game::kAnyRuntimeID), nullptr);
        kernel->SetCurrentGame(game);
        game->SetScreenshotCallback(&ToClient, nullptr);
        kernel->SetCacheWriteFileCallback(&ToCache, &cache);
    }
    void TearDown() override
    {
        // The callback holds the address of `cache`, a member of this fixture, so it is removed
        // before the fixture goes.
        kernel->SetCacheWriteFileCallback(nullptr, nullptr);
        kernel->SetCurrentGame(nullptr);
        // TearDown also runs after a failed SetUp, when no game may have been made yet.
        if (game != nullptr)
            game->Release();
        // The target is let go and the kernel shut down while the window still exists; the window
        // is destroyed last.
        kernel->SetMainRenderTarget(nullptr);
        kernel->Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    Game* game = nullptr;
    std::map<std::string, Bytes> cache;
};

} // namespace ViewportCaptureTestsDetail

using namespace ViewportCaptureTestsDetail;

TEST_F(ViewportTest, ViewportValuesFollowTheTargetAndTheRotation)
{
    EXPECT_EQ(CallNative("getCurrentUserViewportWidth"), 64.0f);
    EXPECT_EQ(CallNative("getCurrentUserViewportHeight"), 32.0f);
    EXPECT_EQ(CallNative("getCurrentUserViewportAspectRatio"), 2.0f);
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    // The viewport is a fraction of the 64 × 32 target: 64 × 0.5 = 32 wide, 32 × 0.25 = 8 high,
    // and 32 / 8 = 4.
    target->SetViewport({0.0f, 0.0f, 0.5f, 0.25f});
    EXPECT_EQ(CallNative("getCurrentUserViewportWidth"), 32.0f);
    EXPECT_EQ(CallNative("getCurrentUserViewportHeight"), 8.0f);
    EXPECT_EQ(CallNative("getCurrentUserViewportAspectRatio"), 4.0f);
    // A quarter turn swaps the sides, so 32 × 8 reads as 8 × 32 and the ratio becomes 8 / 32 =
    // 0.25.
    kernel->GetGFXDevice()->SetViewportRotation(90);
    EXPECT_EQ(CallNative("getCurrentUserViewportWidth"), 8.0f);
    EXPECT_EQ(CallNative("getCurrentUserViewportHeight"), 32.0f);
    EXPECT_EQ(CallNative("getCurrentUserViewportAspectRatio"), 0.25f);
    kernel->GetGFXDevice()->SetViewportRotation(0);
    // Without a main render target: the empty values.
    kernel->SetMainRenderTarget(nullptr);
    EXPECT_EQ(CallNative("getCurrentUserViewportWidth"), 0.0f);
    EXPECT_EQ(CallNative("getCurrentUserViewportAspectRatio"), 1.0f);
    kernel->SetMainRenderTarget(target);
}

TEST_F(ViewportTest, CaptureIntoTheCacheDecodesToTheRenderedPixels)
{
    Bytes rendered(64 * 32 * 4);
    // Read straight from GL, so the expected pixels do not depend on the capture code under test.
    // GL returns the bottom row first.
    GLESFunctions::Current()->ReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, rendered.data());
    std::vector<Record> arguments(3);
    arguments[0].SetString("Shots/View");
    arguments[1].SetNumber(0.0f);
    arguments[2].SetNumber(0.0f);
    EXPECT_EQ(CallNative("saveCurrentUserViewportToTexture", arguments), 1.0f);
    // Fatal on purpose: operator[] below would otherwise insert an empty file. The native adds the
    // folder and the extension to the name it was given.
    ASSERT_EQ(cache.count("Resources/Textures/Shots/View.tga"), 1u);
    const Bytes& tga = cache["Resources/Textures/Shots/View.tga"];
    Bytes decoded(64 * 32 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(tga.data(), u32(tga.size()), 64, 32, decoded.data()));
    EXPECT_EQ(decoded, rendered);
    // The first pixel is the bottom left one, inside the red block. This rules out two equal but
    // blank buffers.
    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 4), Bytes({255, 0, 0, 255}));
}
