#pragma once

#include "Shell/PlayerCommandLine.h"

#include <string>

namespace Corvane::EngineCore {
class GFXDeviceGLES_Window_EGL;
}

// The player's view without an on-screen window: it starts the engine through the bridge, then
// runs one engine frame per 1/120 s until the game ends or the frame limit is reached. With the
// OpenGL ES 1.1 driver the engine draws into an off-screen EGL window of the view's size;
// nothing is presented. With driver "none" nothing is drawn. The display options apply as they
// would to a window on a screen of scale 1 that cannot multisample: the content scale sizes the
// viewport handed to the engine, and no multisampling is ever set up.
class PlayerView {
public:
    static constexpr int kDefaultWidth = 320;
    static constexpr int kDefaultHeight = 480;
    // The pack names are formatted into buffers of this size.
    static constexpr std::size_t kMaxNameSize = 512;
    static constexpr float kScreenScale = 1.0f;
    static constexpr int kMaxSamples = 0;

    explicit PlayerView(const PlayerCommandLine& commandLine);
    // The process exit status.
    int Run();

private:
    bool Start();
    void Stop();
    // Sizes the viewport from the display options and reports the view in one line.
    void ApplyDisplayOptions(int& width, int& height) const;
    // One tick of the frame loop; false once the game has ended.
    bool DrawView();
    // Writes the last frame to the --screenshot file; false when it could not.
    bool SaveScreenshot() const;
    static std::string DefaultHomeFolder();
    static std::string CacheFolder();

    const PlayerCommandLine& commandLine;
    unsigned long framesRun = 0;
    Corvane::EngineCore::GFXDeviceGLES_Window_EGL* window = nullptr;
};
