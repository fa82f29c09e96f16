// The player's own cost per frame: the demo run headless and unpaced by the player for 600
// frames, against a plain loop that starts the client the same way and calls
// K7ZClient_RunOneFrame as often. Both run in this process, taking turns; each side's best run
// is kept and the ratio printed once.

#include "Shell/HeadlessView.h"
#include "Shell/PlayerCommandLine.h"
#include "Shell/PlayerView.h"

#include "ClientCore/Engine/ClientAPI.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kFrames = 600;
const std::string kBundle = CORVANE_BINARY_DIR "/Games/Demo";

std::string HomeFolder()
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("k7zbench" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    return home.string();
}

// The engine's log goes to standard error: it is silenced while a side runs.
struct QuietStandardError {
    int saved = dup(2);
    QuietStandardError()
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStandardError()
    {
        dup2(saved, 2);
        close(saved);
    }
};

double RunPlayer(const std::string& home)
{
    const char* argv[] = {"k7zplayer", "--headless", "--frames", "600", "--setting", "Paced=no", "--home",
                          home.c_str(), kBundle.c_str()};
    PlayerCommandLine commandLine;
    if (commandLine.Parse(9, argv) != PlayerCommandLine::Outcome::Run)
        std::abort();
    QuietStandardError quiet;
    const auto start = std::chrono::steady_clock::now();
    PlayerView view(commandLine);
    if (view.Run() != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the player does for the engine, without the player: the same start and the same frames.
double RunClientLoop(const std::string& home)
{
    using namespace Corvane::EngineCore;
    QuietStandardError quiet;
    const auto start = std::chrono::steady_clock::now();
    HeadlessView::UseSteppedClock();
    if (K7ZClient_Init(home.c_str()) == 0)
        std::abort();
    K7ZClient_SetCacheFolder((home + "/Cache").c_str());
    Math::SetRandomSeed(1);
    Math::SetGaussianRandomSeed(1);
    SceneOceanUpdater::SetLockstep(true);
    {
        HeadlessView view(GFXDeviceGLES_Window_EGL::Create(320, 480, 2));
        K7ZClient_SetViewport(&view, 0, 0, 320, 480);
        K7ZClient_SetMode(1);
        const std::string main = "file://" + kBundle + "/K7ZMain.zpq";
        K7ZClient_LoadPacks(nullptr, main.c_str(), nullptr);
        K7ZClient_RunOneFrame();
        for (int frame = 0; frame < kFrames; ++frame) {
            view.FrameWillRun();
            K7ZClient_RunOneFrame();
        }
        K7ZClient_Shutdown();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void HeadlessFramesVersusClientLoop(benchmark::State& state)
{
    static bool printed = false;
    const std::string home = HomeFolder();
    double bestPlayer = 1e30, bestLoop = 1e30;
    bool playerFirst = true;
    for (auto _ : state) {
        if (playerFirst) {
            bestPlayer = std::min(bestPlayer, RunPlayer(home));
            bestLoop = std::min(bestLoop, RunClientLoop(home));
        } else {
            bestLoop = std::min(bestLoop, RunClientLoop(home));
            bestPlayer = std::min(bestPlayer, RunPlayer(home));
        }
        playerFirst = !playerFirst;
    }
    state.counters["player_s"] = bestPlayer;
    state.counters["client_loop_s"] = bestLoop;
    if (!printed) {
        printed = true;
        std::printf("ratio headless_600_frames_vs_client_loop %.3f\n", bestPlayer / bestLoop);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(home);
}

} // namespace

BENCHMARK(HeadlessFramesVersusClientLoop)->Iterations(4)->Unit(benchmark::kSecond);
