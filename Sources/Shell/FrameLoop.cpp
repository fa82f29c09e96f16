/*
 * Drives the view tick by tick and decides whether a tick draws, runs the engine undrawn, or does
 * neither. Three movie flags and the bridge's pause state steer DrawView: starting a movie raises
 * the flags, and MovieFinished lowers them once the player reports the end. A start-up movie
 * raises both the start-up and the overlay flag, so one polling path ends either kind. The
 * life-cycle methods change the timer's interval, the pause state and the framebuffer together.
 */
#include "Shell/FrameLoop.h"

#include "Shell/ClientBridge.h"
#include "Shell/MoviePlayer.h"
#include "Shell/NotificationCenter.h"
#include "Shell/ViewHost.h"
#include "Shell/WakeUpWWAN.h"

#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <sys/stat.h>

namespace {

namespace Engine = Corvane::EngineCore;

// Follows symbolic links, as stat does, and accepts regular files only: a folder or a device
// counts as missing.
bool FileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FrameTimer::Clock::duration Seconds(double seconds)
{
    // The cast drops the fraction of a clock tick: with a nanosecond clock, 1/120 s becomes
    // 8333333 ns.
    return std::chrono::duration_cast<FrameTimer::Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

FrameLoop::FrameLoop(ViewHost& view, MoviePlayer* player) : host(view), moviePlayer(player)
{
    timer.SetInterval(Seconds(kActiveInterval), FrameTimer::Clock::now());
}

// A pause that came with this tick's events leaves the frame out.
void FrameLoop::RunFrame()
{
    if (ClientBridge_IsPaused())
        return;
    host.FrameWillRun();
    ClientBridge_RunOneFrame();
    ++framesRun;
}

bool FrameLoop::DrawView()
{
    NotificationCenter::Shared().FlushNotifications();
    WakeUpWWAN_Poll();
    // The movie player runs beside the loop: it learns here that its movie ended.
    if (overlayMovieIsPlaying && moviePlayer != nullptr) {
        // Events are handled here as well because the branch that draws, which otherwise pumps
        // them, is not reached while a movie plays.
        host.PumpEvents();
        if (!moviePlayer->Update())
            MovieFinished();
    }
    // Must stay below the movie update: a start-up movie is also waited for here, and returning
    // earlier would keep its end from being noticed.
    if (startupMovieIsPlaying || startupMovieNeedsToBePlayed || ClientBridge_IsPaused())
        return false;
    if (overlayMovieIsPlaying) {
        RunFrame();
    } else {
        host.PumpEvents();
        host.MakeCurrent();
        host.BindFramebuffer();
        // The pause is tested again inside, since the events pumped above may have paused the
        // bridge after the first test.
        RunFrame();
        host.Resolve();
        host.Discard();
        if (ClientBridge_IsPresentingFrames())
            host.Present();
        if (ClientBridge_GetGameFrameCount() >= 2)
            host.HideSplash();
        host.SetMultipleTouchEnabled(ClientBridge_IsMultiTouchEnabled());
        keyboard.KeepInStep();
    }
    return ClientBridge_HasGameEnded();
}

void FrameLoop::ApplicationWillResignActive(FrameTimer::Clock::time_point now)
{
    host.MakeCurrent();
    // Frames are stopped before the framebuffer goes; ApplicationDidBecomeActive mirrors this by
    // creating the framebuffer first and lifting the pause last.
    ClientBridge_SetPaused(true);
    timer.SetInterval(Seconds(kInactiveInterval), now);
    host.DestroyFramebuffer();
}

void FrameLoop::ApplicationDidBecomeActive(FrameTimer::Clock::time_point now)
{
    host.MakeCurrent();
    if (!host.CreateFramebuffer())
        ClientBridge_Log("failed to make complete framebuffer object");
    timer.SetInterval(Seconds(kActiveInterval), now);
    ClientBridge_SetPaused(false);
}

void FrameLoop::ApplicationWillStop() { ClientBridge_Shutdown(); }

void FrameLoop::SetStartupMovie(const std::string& path)
{
    startupMovieName = path;
    startupMovieNeedsToBePlayed = FileExists(path);
}

void FrameLoop::PlayDefaultMovieIfAny()
{
    // The file is looked up a second time because it may have gone since SetStartupMovie.
    if (startupMovieNeedsToBePlayed && FileExists(startupMovieName)) {
        startupMovieIsPlaying = true;
        if (!PlayMovie(Engine::Origin::Player, startupMovieName)) {
            // A movie that cannot start ends at once, as if it had played.
            overlayMovieIsPlaying = true;
            MovieFinished();
        }
    }
    // Cleared on every path, so the movie is tried once for each SetStartupMovie and a missing
    // file cannot hold back the frames.
    startupMovieNeedsToBePlayed = false;
}

bool FrameLoop::PlayMovie(Engine::Origin origin, const std::string& location)
{
    if (moviePlayer == nullptr || !moviePlayer->Play(origin, location))
        return false;
    overlayMovieIsPlaying = true;
    return true;
}

// A game's name: a URL obeys the address rule; a local file must be one the game may read
// (GamePaths::IsGameReadable) or lie in the bundle folder, and any other answers as a missing one
// does, so that a game cannot learn which files exist elsewhere.
int FrameLoop::PlayOverlayMovieFile(Engine::Origin origin, const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    std::string location = name;
    if (location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0) {
        if (Engine::AddressRule::RefusesURL(origin, location.c_str()))
            return 0;
    } else if (location.rfind("file://", 0) == 0 || location.front() == '/') {
        if (location.rfind("file://", 0) == 0)
            location = location.substr(7);
        if (location.empty() || location.front() != '/')
            location = bundleFolder + "/" + location;
        const Engine::String path(location.c_str());
        // The player's own origin skips the folder tests, but its file must still exist.
        const bool inside = origin == Engine::Origin::Player || Engine::GamePaths::IsGameReadable(path) ||
                            (!bundleFolder.empty() && Engine::GamePaths::IsInside(Engine::String(bundleFolder.c_str()), path));
        if (!inside || !FileExists(location)) {
            ClientBridge_Log((std::string("k7zplayer: no movie file ") + name).c_str());
            return 0;
        }
    }
    return PlayMovie(origin, location) ? 1 : 0;
}

void FrameLoop::LeaveMovie()
{
    if (overlayMovieIsPlaying && moviePlayer != nullptr)
        moviePlayer->Leave();
}

void FrameLoop::MovieFinished()
{
    if (moviePlayer != nullptr)
        moviePlayer->Stop();
    ClientBridge_Log(("k7zplayer: movie ended after " + std::to_string(framesRun) + " engine frames").c_str());
    // The pause is lifted before the stop is announced, and the flags fall last, so IsMoviePlaying
    // still answers true during the announcement.
    if (ClientBridge_IsPaused())
        ClientBridge_SetPaused(false);
    ClientBridge_OnOverlayMovieStopped();
    startupMovieIsPlaying = false;
    overlayMovieIsPlaying = false;
}
