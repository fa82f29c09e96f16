/*
 * Play sets a steady-clock deadline and clears an earlier Leave, so Update stays true until time
 * runs out, Leave or Stop.
 */
#include "Shell/NullMoviePlayer.h"

bool NullMoviePlayer::Play(Corvane::EngineCore::Origin, const std::string& location)
{
    if (location.empty())
        return false;
    playing = true;
    left = false;
    end = std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(duration));
    return true;
}

bool NullMoviePlayer::Update() { return playing && !left && std::chrono::steady_clock::now() < end; }
