#pragma once

#include "EngineCore/Kernel/Origin.h"

#include <string>

// A full-screen movie player for the start-up and overlay movies (in-game movies are the
// engine's own business). One movie at a time.
class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    // Starts a movie: a file path, or an http or https URL that the origin named (a URL is
    // reached under the address rule for that origin). False when it cannot start.
    virtual bool Play(Corvane::EngineCore::Origin origin, const std::string& location) = 0;
    // Once per frame-loop tick while playing: false once the movie has ended or was left.
    virtual bool Update() = 0;
    // Leaves the movie (Escape); the next Update reports its end.
    virtual void Leave() = 0;
    virtual void Stop() = 0;
};
