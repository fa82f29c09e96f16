#pragma once

#include "EngineCore/Kernel/Origin.h"
#include "Shell/FrameTimer.h"
#include "Shell/VirtualKeyboard.h"

#include <string>

class MoviePlayer;
class ViewHost;

// The view's frame loop: one tick per timer deadline (1/120 s, 0.5 s while inactive). A tick
// flushes the held notifications; does nothing more while the start-up movie is pending or
// playing or the bridge is paused; runs a frame without drawing while an overlay movie plays;
// otherwise handles the pending events, runs one engine frame into the host's framebuffer,
// resolves, discards and presents it, follows the game's splash, multi-touch and keyboard
// needs, and reports the end of the game. Movies are played by the movie player given.
class FrameLoop {
public:
    static constexpr double kActiveInterval = 1.0 / 120.0;
    static constexpr double kInactiveInterval = 0.5;

    FrameLoop(ViewHost& host, MoviePlayer* moviePlayer);

    // One tick; true once the game has ended (the caller then shuts the bridge down and ends).
    bool DrawView();
    FrameTimer& GetTimer() { return timer; }
    VirtualKeyboard& GetKeyboard() { return keyboard; }
    unsigned long GetFramesRun() const { return framesRun; }

    // Life cycle.
    void ApplicationWillResignActive(FrameTimer::Clock::time_point now);
    void ApplicationDidBecomeActive(FrameTimer::Clock::time_point now);
    void ApplicationWillStop();

    // Movies. The start-up movie is the file at the path (when it exists).
    void SetStartupMovie(const std::string& path);
    void SetBundleFolder(const std::string& folder) { bundleFolder = folder; }
    void PlayDefaultMovieIfAny();
    bool PlayMovie(Corvane::EngineCore::Origin origin, const std::string& location);
    // The body of the engine's play-overlay-movie callback: 1 when the movie started.
    int PlayOverlayMovieFile(Corvane::EngineCore::Origin origin, const char* name);
    // The user leaves the playing movie (Escape).
    void LeaveMovie();
    bool IsStartupMoviePending() const { return startupMovieNeedsToBePlayed || startupMovieIsPlaying; }
    bool IsMoviePlaying() const { return overlayMovieIsPlaying; }

private:
    void MovieFinished();
    void RunFrame();

    ViewHost& host;
    MoviePlayer* moviePlayer;
    FrameTimer timer;
    VirtualKeyboard keyboard;
    std::string bundleFolder;
    std::string startupMovieName;
    bool startupMovieNeedsToBePlayed = false;
    bool startupMovieIsPlaying = false;
    bool overlayMovieIsPlaying = false;
    unsigned long framesRun = 0;
};
