#include "Shell/PlayerView.h"

#include "Shell/ClientBridge.h"

#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

#include <fstream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string EnvironmentFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/')
        return std::string(home) + fallbackUnderHome;
    return ".";
}

// The headless clock: it stands still within a frame and moves on by 1/120 s between frames,
// so that every run sees the same times. Microseconds cannot hold 1/120 s: three frames take
// 8333, 8333 and 8334 microseconds, exactly 1/40 s together.
unsigned long long headlessFrames = 0;

Corvane::EngineCore::Timer::WallTime HeadlessClock()
{
    constexpr unsigned long long kStartSeconds = 1000000;
    const unsigned long long micro = headlessFrames * 1000000ull / 120ull;
    return {static_cast<unsigned>(kStartSeconds + micro / 1000000ull), static_cast<unsigned>(micro % 1000000ull)};
}

// The engine's screenshot callback for --screenshot: the encoded file goes to the named path.
bool WriteScreenshot(Corvane::EngineCore::GamePlayer*, const Corvane::EngineCore::String&,
                     const Corvane::EngineCore::Buffer& file, void* path)
{
    std::ofstream out(*static_cast<const std::string*>(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.GetData()), static_cast<std::streamsize>(file.GetLength()));
    return static_cast<bool>(out);
}

} // namespace

PlayerView::PlayerView(const PlayerCommandLine& line) : commandLine(line) {}

std::string PlayerView::DefaultHomeFolder() { return EnvironmentFolder("XDG_DATA_HOME", "/.local/share") + "/k7zplayer"; }

std::string PlayerView::CacheFolder() { return EnvironmentFolder("XDG_CACHE_HOME", "/.cache") + "/k7zplayer/Cache"; }

bool PlayerView::Start()
{
    if (!IsDirectory(commandLine.GetBundleFolder())) {
        std::fprintf(stderr, "k7zplayer: no game bundle at %s\n", commandLine.GetBundleFolder().c_str());
        return false;
    }
    // Pack URLs are absolute file URLs, whatever folder the player was started from.
    char* resolved = realpath(commandLine.GetBundleFolder().c_str(), nullptr);
    if (resolved == nullptr) {
        std::fprintf(stderr, "k7zplayer: no game bundle at %s\n", commandLine.GetBundleFolder().c_str());
        return false;
    }
    const std::string bundle(resolved);
    std::free(resolved);
    std::string mainPath = bundle + "/K7ZMain.zpq";
    std::string startupPath = bundle + "/K7ZStartup.zpq";
    if (!IsFile(mainPath)) {
        std::fprintf(stderr, "k7zplayer: the bundle %s has no K7ZMain.zpq\n", bundle.c_str());
        return false;
    }
    std::string mainURI = "file://" + mainPath;
    std::string startupURI = "file://" + startupPath;
    if (startupURI.size() >= kMaxNameSize) {
        std::fprintf(stderr, "k7zplayer: the bundle path is too long (%zu characters at most)\n",
                     kMaxNameSize - 1 - std::string("file:///K7ZStartup.zpq").size());
        return false;
    }
    std::string home = commandLine.GetHomeFolder().empty() ? DefaultHomeFolder() : commandLine.GetHomeFolder();
    std::string cache = CacheFolder();
    if (commandLine.IsHeadless())
        Corvane::EngineCore::Timer::SetClock(&HeadlessClock);
    if (ClientBridge_Init("", home.c_str(), cache.c_str()) == 0) {
        std::fprintf(stderr, "k7zplayer: the engine could not start in %s\n", home.c_str());
        return false;
    }
    if (commandLine.IsHeadless()) {
        Corvane::EngineCore::Math::SetRandomSeed(1);
        Corvane::EngineCore::Math::SetGaussianRandomSeed(1);
        // The ocean's worker must not decide which field a frame shows.
        Corvane::EngineCore::SceneOceanUpdater::SetLockstep(true);
    }
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    ApplyDisplayOptions(width, height);
    // The driver is chosen once, here: an OpenGL ES 2.0 context whenever one can be made (driver
    // type 3), OpenGL ES 1.1 when the view option asks for it or 2.0 is missing (type 2), and
    // without any EGL context the game plays without graphics.
    if (commandLine.GetDriver() == PlayerCommandLine::Driver::GLES) {
        using Window = Corvane::EngineCore::GFXDeviceGLES_Window_EGL;
        if (!commandLine.GetDisplayOptions().forceGLES1)
            window = Window::Create(width, height, 2);
        if (window == nullptr)
            window = Window::Create(width, height, 1);
        if (window == nullptr)
            std::fprintf(stderr, "k7zplayer: no OpenGL ES window could be made: playing without graphics\n");
    }
    const char* startup = IsFile(startupPath) ? startupURI.c_str() : nullptr;
    // The start-up frame only starts the engine (the game is loaded by the next one): it is not
    // one of the frames counted by --frames, so that frame N is the N-th frame the game draws,
    // N/120 s after the start in a headless run.
    if (ClientBridge_Start(startup, mainURI.c_str(), window, width, height) != 0)
        ClientBridge_RunOneFrame();
    return true;
}

void PlayerView::ApplyDisplayOptions(int& width, int& height) const
{
    const PlayerDisplayOptions& options = commandLine.GetDisplayOptions();
    float scale = 1.0f;
    if (options.contentScaleFactor > 0.0f)
        scale = std::min(options.contentScaleFactor, kScreenScale);
    width = std::max(1, static_cast<int>(std::lround(kDefaultWidth * scale)));
    height = std::max(1, static_cast<int>(std::lround(kDefaultHeight * scale)));
    const int samples = options.msaaSamples >= 2 ? std::min(options.msaaSamples, kMaxSamples) : 0;
    if (samples >= 2)
        std::fprintf(stderr, "k7zplayer: headless view of %dx%d pixels, content scale %g, %d samples\n", width,
                     height, static_cast<double>(scale), samples);
    else
        std::fprintf(stderr, "k7zplayer: headless view of %dx%d pixels, content scale %g, no multisampling\n", width,
                     height, static_cast<double>(scale));
}

bool PlayerView::DrawView()
{
    if (ClientBridge_IsPaused())
        return true;
    ++headlessFrames;
    ClientBridge_RunOneFrame();
    ++framesRun;
    return !ClientBridge_HasGameEnded();
}

// The engine lets go of the window's context before the window goes.
void PlayerView::Stop()
{
    ClientBridge_Shutdown();
    Corvane::EngineCore::GFXDeviceGLES_Window_EGL::Destroy(window);
    window = nullptr;
}

int PlayerView::Run()
{
    if (!Start()) {
        Stop();
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::microseconds(1000000 / 120);
    auto next = Clock::now();
    unsigned long limit = commandLine.GetFrameLimit();
    bool running = !ClientBridge_HasGameEnded();
    while (running && (limit == 0 || framesRun < limit)) {
        next += interval;
        auto now = Clock::now();
        if (next > now)
            std::this_thread::sleep_until(next);
        else
            next = now; // a slow frame is not followed by a burst of catch-up frames
        running = DrawView();
    }
    // A pack that cannot be played is a failed run, reported in one line.
    const std::string packError = ClientBridge_GetPackLoadError();
    const bool shot = commandLine.GetScreenshotPath().empty() || SaveScreenshot();
    Stop();
    if (!packError.empty()) {
        std::fprintf(stderr, "k7zplayer: cannot play %s\n", packError.c_str());
        return 1;
    }
    return shot ? 0 : 1;
}

// The last frame through the engine's own screenshot path, delivered to the named file.
bool PlayerView::SaveScreenshot() const
{
    using namespace Corvane;
    ClientCore::ClientEngine* engine = ClientCore::GetClientEngine();
    EngineCore::Game* game = engine != nullptr ? engine->GetGame() : nullptr;
    const std::string& path = commandLine.GetScreenshotPath();
    bool written = false;
    if (game != nullptr) {
        const EngineCore::Game::ScreenshotCallback previous = game->GetScreenshotCallback();
        void* previousData = game->GetScreenshotCallbackData();
        game->SetScreenshotCallback(&WriteScreenshot, const_cast<std::string*>(&path));
        written = game->SaveScreenshot(EngineCore::String(path.c_str()), false, 0, 0);
        game->SetScreenshotCallback(previous, previousData);
    }
    if (!written)
        std::fprintf(stderr, "k7zplayer: no screenshot could be written to %s\n", path.c_str());
    return written;
}
