#pragma once

#include "Shell/MoviePlayer.h"

#include <map>
#include <mutex>
#include <string>

struct mpv_handle;
struct mpv_render_context;
struct mpv_stream_cb_info;
class MovieSurface;
namespace MPVLibraryDetail {
struct Functions;
}

// Movies through libmpv: pictures drawn by its render API into the view's movie surface, or
// no pictures at all without a surface (headless); sound on its null output unless a surface
// is given. Only local files and http and https URLs are played; a path reaches the movie
// player as one argument of its command, never parsed as text. A URL never reaches it: the
// movie player is given a location of the player's own stream protocol, whose bytes the player
// fetches itself (MovieFetch), and may open no other protocol, so it opens no socket of its
// own. Escape leaves the movie.
class MPVMoviePlayer : public MoviePlayer {
public:
    explicit MPVMoviePlayer(MovieSurface* surface);
    ~MPVMoviePlayer() override;

    // Whether a location may be played: an absolute path, or an http or https URL.
    static bool IsPlayableLocation(const std::string& location);

    bool Play(Corvane::EngineCore::Origin origin, const std::string& location) override;
    bool Update() override;
    void Leave() override;
    void Stop() override;

private:
    struct Remote {
        Corvane::EngineCore::Origin origin;
        std::string url;
    };

    bool Create();
    void Destroy();
    // The movie player's open callback for the player's stream protocol, on its own thread.
    static int OpenStream(void* player, char* uri, mpv_stream_cb_info* info);

    MovieSurface* surface;
    const MPVLibraryDetail::Functions* mpv = nullptr; // set by Create
    mpv_handle* handle = nullptr;
    mpv_render_context* render = nullptr;
    bool playing = false;
    bool started = false;
    // The URLs that stream locations stand for, by number; read by OpenStream.
    std::mutex remoteLock;
    std::map<unsigned, Remote> remotes;
    unsigned lastRemote = 0;
};
