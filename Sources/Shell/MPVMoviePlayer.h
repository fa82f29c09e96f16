#pragma once

#include "Shell/MoviePlayer.h"

struct mpv_handle;
struct mpv_render_context;
class MovieSurface;
namespace MPVLibraryDetail {
struct Functions;
}

// Movies through libmpv: pictures drawn by its render API into the view's movie surface, or
// no pictures at all without a surface (headless); sound on its null output unless a surface
// is given. Only local files and http and https URLs are played; the location reaches the
// player as one argument of its command, never parsed as text. Escape leaves the movie.
class MPVMoviePlayer : public MoviePlayer {
public:
    explicit MPVMoviePlayer(MovieSurface* surface);
    ~MPVMoviePlayer() override;

    // Whether a location may be played: an absolute path, or an http or https URL.
    static bool IsPlayableLocation(const std::string& location);

    bool Play(const std::string& location) override;
    bool Update() override;
    void Leave() override;
    void Stop() override;

private:
    bool Create();
    void Destroy();

    MovieSurface* surface;
    const MPVLibraryDetail::Functions* mpv = nullptr; // set by Create
    mpv_handle* handle = nullptr;
    mpv_render_context* render = nullptr;
    bool playing = false;
    bool started = false;
};
