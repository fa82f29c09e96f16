#pragma once

#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"

namespace Corvane::EngineCore {

class MOVMovie;
class String;

// The kernel's movie service: loads movies by name, opens external ones and owns the thread
// that plays them. The platform hooks stand for a native movie player this platform lacks, so
// overlay movies are always the engine's own.
class MOVPlayer {
public:
    MOVPlayer();
    ~MOVPlayer();
    MOVPlayer(const MOVPlayer&) = delete;
    MOVPlayer& operator=(const MOVPlayer&) = delete;

    MOVMovie* GetOverlayMovie() const { return overlayMovie; }

    // The movie resource of that name in the kernel's resource folder, with one reference.
    MOVMovie* LoadMovie(const String& name);
    // A movie opened from a path under the data folder or a "file://" URL; null on failure.
    MOVMovie* OpenExternalMovie(Origin origin, const String& path);

    void AddMovie(MOVMovie* movie);
    void RemoveMovie(MOVMovie* movie);
    MOVPlayerThread& GetThread() { return thread; }

    const u8* GetPlatformState() const { return platformState; }
    bool PlatformPlayMovie(const String& /*path*/) { return false; }
    void PlatformPauseMovie(bool /*pause*/) {}
    void PlatformStopMovie() {}
    bool PlatformIsMoviePlaying() const { return false; }
    void PlatformUpdate() {}
    bool PlatformReset() { return false; }

private:
    u8 platformState[2] = {0, 0};
    u8 initialized = 0;
    MOVPlayerThread thread;
    MOVMovie* overlayMovie = nullptr;
};

} // namespace Corvane::EngineCore
