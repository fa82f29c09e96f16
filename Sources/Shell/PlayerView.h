#pragma once

#include "Shell/PlayerCommandLine.h"

#include <SDL.h>

#include <memory>
#include <string>

class Accelerometer;
class FrameLoop;
class GamepadController;
class MoviePlayer;
class SDLWindowView;
class ScriptedInput;
class TouchInput;
class ViewHost;

// The player's application: the launch sequence, the life cycle and the frame loop around one
// view, an SDL window on the screen or, with --headless, an off-screen surface. Launch: the view
// is made, the engine started through the bridge and its first frame run; then the frame timer
// starts, the splash ("Default.png", "Default-568h.png" for a 568-point-high window) shows until
// the game's second frame, the start-up movie ("Default.m4v") plays, the launch waits (a
// setting: 3 s in a window, none headless) and the achievement, gamepad and cloud glue come
// up. Minimising resigns the active state and restoring regains it; closing the window, SIGTERM
// and SIGINT end the run through the main loop, and end a script handler that never returns on
// the way (ScriptInterrupt). Input (SDL's queue and --input) reaches the game
// through the same handler.
class PlayerView {
public:
    static constexpr int kDefaultWidth = 320;
    static constexpr int kDefaultHeight = 480;
    // The pack and movie names are formatted into buffers of this size.
    static constexpr std::size_t kMaxNameSize = 512;
    static constexpr float kScreenScale = 1.0f;
    static constexpr int kMaxSamples = 0;

    explicit PlayerView(const PlayerCommandLine& commandLine);
    ~PlayerView();
    // The process exit status.
    int Run();

    // The landscape aspect for an orientation code: codes 1 to 3 and unknown codes prefer a
    // landscape orientation, 4 to 6 a portrait one.
    static bool IsLandscape(int orientationCode);

private:
    // 0, or the exit status of a start that failed.
    int Start();
    bool CreateHeadlessView(int& width, int& height);
    bool CreateWindowView();
    void Launch();
    void MainLoop();
    void HandleEvent(const SDL_Event& event);
    void ShowSplash();
    void Stop();
    bool SaveScreenshot() const;
    void TitleWindow();
    static std::string DefaultHomeFolder();
    static std::string CacheFolder();

    PlayerCommandLine commandLine;
    std::string bundle;
    std::string home;
    std::unique_ptr<ViewHost> host;
    SDLWindowView* window = nullptr;
    std::unique_ptr<MoviePlayer> movies;
    std::unique_ptr<FrameLoop> loop;
    std::unique_ptr<TouchInput> touch;
    std::unique_ptr<GamepadController> gamepads;
    std::unique_ptr<Accelerometer> accelerometer;
    std::unique_ptr<ScriptedInput> script;
    int viewWidth = kDefaultWidth;   // in points
    int viewHeight = kDefaultHeight;
    unsigned long ticks = 0;
    bool active = true;
    bool ended = false;
    bool terminated = false;
    bool titled = false;
};
