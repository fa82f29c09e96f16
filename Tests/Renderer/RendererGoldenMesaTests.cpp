// Whole views drawn by Renderer::Render on OpenGL ES 2.0 (Mesa llvmpipe), read back and compared
// with reviewed reference pictures.
#include "../SceneSupport/MesaSceneFixture.h"
#include "GoldenPNG.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

constexpr u16 kSize = 64;

class RendererGolden : public SceneSupport::MesaSceneFixture<> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartScene({.camera = true})); }

    // A texture of 8 x 8 texels, each from the function of its column and row.
    template <typename F>
    GFXTexture* Texture(F texel)
    {
        return RGBTexture(8, 8, texel);
    }
};

// A striped background layer behind a sky box with a checkered front face and a plain right
// face, seen by a camera turned 30 degrees to the left: where the left face is missing, the
// background shows.
TEST_F(RendererGolden, SkyBackground)
{
    scene->SetBackgroundMap(0, Texture([](u32, u32 y) { return y % 2 == 0 ? 0x3060A0u : 0x6090D0u; }));
    scene->SetSkyBoxFrontFaceMap(Texture([](u32 x, u32 y) { return (x / 2 + y / 2) % 2 == 0 ? 0xE08020u : 0x205020u; }));
    scene->SetSkyBoxRightFaceMap(Texture([](u32, u32) { return 0xC0C0C0u; }));
    Quaternion turn;
    turn.SetEulerAngles(0.0f, -0.5235988f, 0.0f);
    camera->GetTransform().SetRotation(turn, kGlobalSpace);
    camera->Update(true);
    const std::vector<u8> pixels = Frame();
    EXPECT_EQ(GLES2TestSupport::CompareGolden("sky-background", kSize, kSize, pixels), "");
}

// The demo as a person sees it: the player plays the demo headless for N frames and writes its
// last frame through the engine's screenshot path (a 480 x 320 landscape BMP, as the window is, four bytes a pixel, bottom row
// first); the picture is compared with the reviewed one of that frame, on OpenGL ES 2.0 and, with
// the view option, on OpenGL ES 1.1. The ES 2.0 version override of this process must not reach
// the player's OpenGL ES 1.1 context. Each back end is its own test: a run of 600 frames in the
// sanitized build is long, and two of them would share one test's time limit.
void CheckDemoFrames(const char* options, const char* suffix)
{
    constexpr unsigned kWidth = 480, kHeight = 320;
    const std::string folder = ::testing::TempDir() + "demo-frames-" + std::to_string(getpid());
    auto shot = [&](unsigned frames, const char* options) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/frame.bmp";
        const std::string command = "env -u MESA_GLES_VERSION_OVERRIDE GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=1 '"
                                    CORVANE_K7ZPLAYER "' --headless --frames " + std::to_string(frames) + " " +
                                    options + " --home '" + folder + "' --screenshot '" + file + "' '"
                                    CORVANE_BINARY_DIR "/Games/Demo' > '" + folder + "/output.txt' 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::ifstream log(folder + "/output.txt");
            ADD_FAILURE() << command << "\n" << std::string(std::istreambuf_iterator<char>(log), {});
        }
        std::ifstream in(file, std::ios::binary);
        const std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<u8> rgba;
        if (bmp.size() != 54u + kWidth * kHeight * 4u)
            return rgba;
        for (size_t p = 54; p < bmp.size(); p += 4)
            rgba.insert(rgba.end(), {u8(bmp[p + 2]), u8(bmp[p + 1]), u8(bmp[p]), u8(bmp[p + 3])});
        return rgba;
    };
    struct Case {
        unsigned frames;
        const char* options;
        const char* golden;
    };
    for (const Case& c : {Case{1, options, "demo-frame-1"}, Case{600, options, "demo-frame-600"}}) {
        const std::string golden = std::string(c.golden) + suffix;
        const std::vector<u8> pixels = shot(c.frames, c.options);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4) << golden;
        // The screen shows the frame opaque: so does its picture, HUD pixels included.
        size_t translucent = 0;
        for (size_t p = 3; p < pixels.size(); p += 4)
            translucent += pixels[p] != 255 ? 1 : 0;
        EXPECT_EQ(translucent, 0u) << golden;
        EXPECT_EQ(GLES2TestSupport::CompareGolden(golden.c_str(), kWidth, kHeight, pixels), "");
    }
    std::filesystem::remove_all(folder);
}

TEST_F(RendererGolden, DemoFramesOneAndSixHundred)
{
    CheckDemoFrames("", "");
}

TEST_F(RendererGolden, DemoFramesOneAndSixHundredOnES11)
{
    CheckDemoFrames("--option K7ZOptionForceGLES1=1", "-es1");
}

} // namespace
