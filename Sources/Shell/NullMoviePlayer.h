#pragma once

#include "Shell/MoviePlayer.h"

#include <chrono>

// A movie player that shows nothing: each movie lasts a set time on the steady clock, or ends
// when left. For runs without a movie back end (CI).
class NullMoviePlayer : public MoviePlayer {
public:
    explicit NullMoviePlayer(double seconds) : duration(seconds) {}

    bool Play(Corvane::EngineCore::Origin origin, const std::string& location) override;
    bool Update() override;
    void Leave() override { left = true; }
    void Stop() override { playing = false; }

private:
    double duration;
    bool playing = false;
    bool left = false;
    std::chrono::steady_clock::time_point end;
};
