// Screenshots a script asks for reach the player's saves folder through the game manager.
#include "GameManagerTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "../SceneSupport/PinnedMesa.h"

#include <cstdlib>
#include <filesystem>

using Corvane::EngineCore::GFXDevice;
using Corvane::EngineCore::GFXDeviceGLES_Window_EGL;
using Corvane::EngineCore::String;

namespace {

// Evaluated during static initialisation, so the call is over before any SetUp creates a window;
// SetUp only checks the kept result.
const bool kPinnedDriver = PinnedMesa::Pin();

// The attached game over a 16 × 8 Mesa frame.
class PlayerScreenshots : public GameManagerFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPinnedDriver);
        GameManagerFixture::SetUp();
        window = GFXDeviceGLES_Window_EGL::Create(16, 8);
        ASSERT_NE(window, nullptr);
        GFXDevice& device = *kernel->GetGFXDevice();
        ASSERT_TRUE(device.Init(0, 0, 16, 8, 0, 1, 0, false, window, 0));
        ASSERT_TRUE(device.BeginFrame());
        // The target exists as the current one only once the frame has begun, and the frame stays
        // open while the test body runs.
        kernel->SetMainRenderTarget(device.GetCurrentRenderTarget());
    }
    void TearDown() override
    {
        // The kernel lets go of the target before the device that supplied it shuts down.
        kernel->SetMainRenderTarget(nullptr);
        kernel->GetGFXDevice()->Shutdown();
        // gtest runs TearDown even after a fatal failure in SetUp, so the window is still null
        // here when Create failed.
        if (window != nullptr)
            GFXDeviceGLES_Window_EGL::Destroy(window);
        GameManagerFixture::TearDown();
    }

    GFXDeviceGLES_Window_EGL* window = nullptr;
};

} // namespace

TEST_F(PlayerScreenshots, AreSavedUnderTheScriptsNameInTheSavesFolder)
{
    ASSERT_TRUE(game->SaveScreenshot(String("shot.bmp"), false, 0, 0));
    const std::string bmp = ReadText(SavesPath("shot.bmp"));
    // A size of 0 × 0 takes the frame's own: 54 header bytes plus 16 × 8 pixels of 4 bytes, 566 in
    // all.
    ASSERT_EQ(bmp.size(), 54u + 16 * 8 * 4);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_TRUE(fixtureLog.Has("Write local GamePlayerFile " + SavesPath("shot.bmp") + "."));
}

TEST_F(PlayerScreenshots, NamesThatAreNotOneFileNameAreRefused)
{
    for (const char* name : {"../up.bmp", "/tmp/abs.bmp", "sub/in.bmp", "a\\b.bmp"})
        EXPECT_FALSE(game->SaveScreenshot(String(name), false, 0, 0)) << name;
    EXPECT_FALSE(std::filesystem::exists(data.Path("up.bmp")));
    // A refused name must not leave its folder behind either.
    EXPECT_FALSE(std::filesystem::exists(SavesPath("sub")));
}
