#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class MOVMovie;
class String;

// The engine's movie player. It plays nothing until the movie subsystem lands, so there is
// never an overlay movie.
class MOVPlayer {
public:
    MOVPlayer();
    ~MOVPlayer();
    MOVPlayer(const MOVPlayer&) = delete;
    MOVPlayer& operator=(const MOVPlayer&) = delete;

    MOVMovie* GetOverlayMovie() const { return nullptr; }

    // The movie resource of that name in the kernel's resource folder, with one reference;
    // OpenExternalMovie opens none until the movie subsystem lands.
    MOVMovie* LoadMovie(const String& name);
    MOVMovie* OpenExternalMovie(const String& /*path*/) { return nullptr; }

    // The platform's own movie player, which this platform does not use.
    const u8* GetPlatformState() const { return platformState; }
    bool PlatformPlayMovie(const String& /*path*/) { return false; }
    void PlatformPauseMovie(bool /*pause*/) {}
    void PlatformStopMovie() {}
    bool PlatformIsMoviePlaying() const { return false; }
    void PlatformUpdate() {}
    void PlatformReset() {}

private:
    u8 platformState[2] = {0, 0};
};

} // namespace Corvane::EngineCore
