#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "Shell/MoviePlayer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct mpv_handle;
struct mpv_render_context;
struct mpv_stream_cb_info;
class MovieFetch;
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
// own. Escape leaves the movie. What it holds of a movie is bounded: the packets it reads ahead
// (kDemuxerBytes) and its pictures, of at most kMaxPixels; a game's movie takes both from the
// game's budget before it starts, and its pictures may be no larger than what it took holds.
class MPVMoviePlayer : public MoviePlayer {
public:
    // The packets the demuxer keeps read ahead of the picture, and none behind it.
    static constexpr std::int64_t kDemuxerBytes = 8 << 20;
    // The largest picture decoded: the engine's own movies' largest frame.
    static constexpr std::int64_t kMaxPixels = 4096ll * 4096;
    // The least picture a game's movie takes room for (a frame of 320 x 240).
    static constexpr std::int64_t kLeastPixels = 320 * 240;
    // Bytes held for each pixel of the picture: the decoder's reference frames and pool and the
    // output's queue of decoded frames (eight frames of 4:4:4 planes, 3 bytes a pixel); where
    // pictures are drawn, beside them the output's textures of a frame (3 bytes a pixel) and its
    // intermediate picture (four channels of 16 bits).
    static constexpr std::int64_t kHeldPerPixel = 8 * 3;
    static constexpr std::int64_t kDrawnPerPixel = 3 + 8;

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
    // What the movie player holds of an opened stream.
    struct Stream {
        MPVMoviePlayer* player;
        MovieFetch* fetch;
    };

    bool Create();
    void Destroy();
    // The largest picture the next movie may decode: for a game's movie, what fits of the game's
    // budget (taken into `held`), 0 when not even the least picture fits (the budget's line said).
    std::int64_t TakeMovieRoom(Corvane::EngineCore::Origin origin);
    // The movie player's open callback for the player's stream protocol, on its own thread.
    static int OpenStream(void* player, char* uri, mpv_stream_cb_info* info);
    static int64_t ReadStream(void* stream, char* into, uint64_t size);
    static int64_t StreamSize(void* stream);
    static void CancelStream(void* stream);
    static void CloseStream(void* stream);
    // Takes a fetch off the list and deletes it.
    void Forget(MovieFetch* fetch);
    // Forgets every URL and cancels every fetch, opening or open.
    void CancelFetches();

    MovieSurface* surface;
    const MPVLibraryDetail::Functions* mpv = nullptr; // set by Create
    mpv_handle* handle = nullptr;
    mpv_render_context* render = nullptr;
    bool playing = false;
    bool started = false;
    int64_t entry = 0; // the movie player's playlist entry of the movie asked for last, 0 unknown
    // The URLs that stream locations stand for, by number; read by OpenStream. And every fetch
    // made by OpenStream until it fails or the movie player closes its stream.
    std::mutex remoteLock;
    std::map<unsigned, Remote> remotes;
    std::set<MovieFetch*> fetches;
    unsigned lastRemote = 0;
    // What the game's movie playing holds of the game's budget; given back when it ends.
    Corvane::EngineCore::GameBudgetShare held;
};
