#pragma once

namespace Corvane::EngineCore {

class MOVMovie;

// The engine's movie player. It plays nothing until the movie subsystem lands, so there is
// never an overlay movie.
class MOVPlayer {
public:
    MOVPlayer();
    ~MOVPlayer();
    MOVPlayer(const MOVPlayer&) = delete;
    MOVPlayer& operator=(const MOVPlayer&) = delete;

    MOVMovie* GetOverlayMovie() const { return nullptr; }
};

} // namespace Corvane::EngineCore
