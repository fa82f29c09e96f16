#include "Shell/MPVMoviePlayer.h"

#include "EngineCore/LowLevel/Core/DynamicLibrary.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "Shell/ClientBridge.h"
#include "Shell/MovieFetch.h"
#include "Shell/MovieSurface.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <mpv/stream_cb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

// libmpv and the many libraries it needs are mapped when the first movie starts, not when the
// program starts: most runs play no full-screen movie, and every run would otherwise pay for
// loading and relocating them.
namespace MPVLibraryDetail {

static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "the library's file name below names major version 2");
constexpr const char* kLibraryFile = "libmpv.so.2";

struct Functions {
    decltype(&mpv_create) create;
    decltype(&mpv_set_option_string) setOptionString;
    decltype(&mpv_initialize) initialize;
    decltype(&mpv_terminate_destroy) terminateDestroy;
    decltype(&mpv_wait_event) waitEvent;
    decltype(&mpv_command) command;
    decltype(&mpv_command_ret) commandRet;
    decltype(&mpv_free_node_contents) freeNodeContents;
    decltype(&mpv_error_string) errorString;
    decltype(&mpv_render_context_create) renderContextCreate;
    decltype(&mpv_render_context_free) renderContextFree;
    decltype(&mpv_render_context_update) renderContextUpdate;
    decltype(&mpv_render_context_render) renderContextRender;
    decltype(&mpv_stream_cb_add_ro) streamAdd;
};

// The library's functions, or null when it cannot be loaded (the loader's error is logged). It
// stays loaded to the end of the run.
const Functions* Library()
{
    static const Functions* const loaded = []() -> const Functions* {
        static Corvane::EngineCore::DynamicLibrary library;
        if (!library.Open(kLibraryFile, 1))
            return nullptr;
        const auto bind = [](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.GetSymbol(name));
            return function != nullptr;
        };
        static Functions functions;
        const bool bound = bind(functions.create, "mpv_create") &&
                           bind(functions.setOptionString, "mpv_set_option_string") &&
                           bind(functions.initialize, "mpv_initialize") &&
                           bind(functions.terminateDestroy, "mpv_terminate_destroy") &&
                           bind(functions.waitEvent, "mpv_wait_event") && bind(functions.command, "mpv_command") &&
                           bind(functions.commandRet, "mpv_command_ret") &&
                           bind(functions.freeNodeContents, "mpv_free_node_contents") &&
                           bind(functions.errorString, "mpv_error_string") &&
                           bind(functions.renderContextCreate, "mpv_render_context_create") &&
                           bind(functions.renderContextFree, "mpv_render_context_free") &&
                           bind(functions.renderContextUpdate, "mpv_render_context_update") &&
                           bind(functions.renderContextRender, "mpv_render_context_render") &&
                           bind(functions.streamAdd, "mpv_stream_cb_add_ro");
        if (!bound) {
            ClientBridge_Log((std::string("k7zplayer: ") + kLibraryFile + " lacks a function the player calls").c_str());
            return nullptr;
        }
        return &functions;
    }();
    return loaded;
}

// What a movie may open beside its own location: a local file only files; a URL, which reaches
// the movie player as a location of the player's stream protocol, nothing at all (no protocol
// of the demuxer's bears that name), so that nothing inside the movie player opens a socket.
constexpr const char* kLocalProtocols = "protocol_whitelist=[file]";
constexpr const char* kStreamProtocol = "k7zstream";
constexpr const char* kStreamProtocols = "protocol_whitelist=[k7zstream]";

void* ProcAddress(void* context, const char* name) { return static_cast<MovieSurface*>(context)->GetProcAddress(name); }

// The playlist entry that a loadfile command's result names, or 0 when it names none.
int64_t LoadedEntry(const mpv_node& result)
{
    if (result.format != MPV_FORMAT_NODE_MAP || result.u.list == nullptr)
        return 0;
    for (int i = 0; i < result.u.list->num; ++i)
        if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 && result.u.list->values[i].format == MPV_FORMAT_INT64)
            return result.u.list->values[i].u.int64;
    return 0;
}

} // namespace MPVLibraryDetail

MPVMoviePlayer::MPVMoviePlayer(MovieSurface* movieSurface) : surface(movieSurface) {}

MPVMoviePlayer::~MPVMoviePlayer() { Destroy(); }

bool MPVMoviePlayer::IsPlayableLocation(const std::string& location)
{
    return (!location.empty() && location.front() == '/') || location.rfind("http://", 0) == 0 ||
           location.rfind("https://", 0) == 0;
}

bool MPVMoviePlayer::Create()
{
    mpv = MPVLibraryDetail::Library();
    if (mpv == nullptr)
        return false;
    handle = mpv->create();
    if (handle == nullptr)
        return false;
    const std::string demuxerBytes = std::to_string(kDemuxerBytes);
    // Nothing of the user's set-up, of scripts or of URL helpers comes in; the movie player reads
    // the one location it is given and nothing beside it: no playlists, references, side files
    // (subtitles, audio, cover art) or saved positions. Which protocols the location may open
    // is set for each movie (Play).
    const char* options[][2] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"load-auto-profiles", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"demuxer", "lavf"},
        {"load-unsafe-playlists", "no"},
        {"access-references", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"resume-playback", "no"},
        {"save-position-on-quit", "no"},
        {"demuxer-lavf-o", MPVLibraryDetail::kLocalProtocols},
        {"demuxer-max-bytes", demuxerBytes.c_str()},
        {"demuxer-max-back-bytes", "0"},
        {"cache", "no"},
        // One decoding thread: each more keeps frames of its own.
        {"vd-lavc-threads", "1"},
        {"vo", surface != nullptr ? "libmpv" : "null"},
        {"ao", surface != nullptr ? "" : "null"},
    };
    for (const auto& option : options)
        if (option[1][0] != '\0')
            mpv->setOptionString(handle, option[0], option[1]);
    if (mpv->initialize(handle) < 0 ||
        mpv->streamAdd(handle, MPVLibraryDetail::kStreamProtocol, this, &MPVMoviePlayer::OpenStream) < 0) {
        Destroy();
        return false;
    }
    if (surface != nullptr) {
        int width = 0, height = 0;
        if (!surface->BeginMovieFrame(width, height)) {
            Destroy();
            return false;
        }
        mpv_opengl_init_params init{MPVLibraryDetail::ProcAddress, surface};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        const int created = mpv->renderContextCreate(&render, handle, params);
        surface->EndMovieFrame();
        if (created < 0) {
            render = nullptr;
            Destroy();
            return false;
        }
    }
    return true;
}

void MPVMoviePlayer::Destroy()
{
    if (render != nullptr) {
        int width = 0, height = 0;
        const bool current = surface != nullptr && surface->BeginMovieFrame(width, height);
        mpv->renderContextFree(render);
        render = nullptr;
        if (current)
            surface->EndMovieFrame();
    }
    // The movie player's end waits for its thread, which may be inside a fetch.
    CancelFetches();
    if (handle != nullptr)
        mpv->terminateDestroy(handle);
    handle = nullptr;
    playing = started = false;
    held.Give();
}

std::int64_t MPVMoviePlayer::TakeMovieRoom(Corvane::EngineCore::Origin origin)
{
    held.Give();
    if (origin != Corvane::EngineCore::Origin::Game)
        return kMaxPixels;
    const std::int64_t perPixel = kHeldPerPixel + (surface != nullptr ? kDrawnPerPixel : 0);
    if (!held.TakeUpTo(static_cast<std::uint64_t>(kDemuxerBytes + perPixel * kLeastPixels),
                       static_cast<std::uint64_t>(kDemuxerBytes + perPixel * kMaxPixels), "Full-screen movie"))
        return 0;
    return (static_cast<std::int64_t>(held.GetBytes()) - kDemuxerBytes) / perPixel;
}

// Runs on the movie player's thread: the fetch of the URL that the number stands for, opened
// before the movie player reads a byte. Unknown numbers and failed fetches fail the movie.
int MPVMoviePlayer::OpenStream(void* player, char* uri, mpv_stream_cb_info* info)
{
    auto* self = static_cast<MPVMoviePlayer*>(player);
    const std::string prefix = std::string(MPVLibraryDetail::kStreamProtocol) + "://";
    const std::string location = uri != nullptr ? uri : "";
    if (location.rfind(prefix, 0) != 0)
        return MPV_ERROR_LOADING_FAILED;
    MovieFetch* fetch = nullptr;
    {
        // Made and listed under the same lock as the look-up: a movie stopped after this point
        // finds the fetch and cancels it, one stopped before it finds no URL to fetch.
        std::lock_guard<std::mutex> guard(self->remoteLock);
        const auto found = self->remotes.find(static_cast<unsigned>(std::strtoul(location.c_str() + prefix.size(), nullptr, 10)));
        if (found == self->remotes.end())
            return MPV_ERROR_LOADING_FAILED;
        fetch = new MovieFetch(found->second.origin, found->second.url);
        self->fetches.insert(fetch);
    }
    // The movie player cannot cancel its own open callback: stopping the movie, playing another
    // or quitting cancels the fetch through the list (CancelFetches).
    if (!fetch->Open()) {
        self->Forget(fetch);
        return MPV_ERROR_LOADING_FAILED;
    }
    info->cookie = new Stream{self, fetch};
    info->read_fn = &MPVMoviePlayer::ReadStream;
    info->seek_fn = nullptr; // read from start to end only
    info->size_fn = &MPVMoviePlayer::StreamSize;
    info->close_fn = &MPVMoviePlayer::CloseStream;
    info->cancel_fn = &MPVMoviePlayer::CancelStream;
    return 0;
}

int64_t MPVMoviePlayer::ReadStream(void* stream, char* into, uint64_t size)
{
    return static_cast<Stream*>(stream)->fetch->Read(into, size);
}

int64_t MPVMoviePlayer::StreamSize(void* stream)
{
    const int64_t size = static_cast<Stream*>(stream)->fetch->Size();
    return size >= 0 ? size : static_cast<int64_t>(MPV_ERROR_UNSUPPORTED);
}

void MPVMoviePlayer::CancelStream(void* stream) { static_cast<Stream*>(stream)->fetch->Cancel(); }

void MPVMoviePlayer::CloseStream(void* stream)
{
    auto* closed = static_cast<Stream*>(stream);
    closed->player->Forget(closed->fetch);
    delete closed;
}

void MPVMoviePlayer::Forget(MovieFetch* fetch)
{
    {
        std::lock_guard<std::mutex> guard(remoteLock);
        fetches.erase(fetch);
    }
    delete fetch;
}

// Only the newest movie's URL stays known: a stopped one cannot open again, and every fetch
// under way ends its wait at once (Cancel does not wait, so the lock is held briefly).
void MPVMoviePlayer::CancelFetches()
{
    std::lock_guard<std::mutex> guard(remoteLock);
    remotes.clear();
    for (MovieFetch* fetch : fetches)
        fetch->Cancel();
}

bool MPVMoviePlayer::Play(Corvane::EngineCore::Origin origin, const std::string& location)
{
    if (!IsPlayableLocation(location)) {
        ClientBridge_Log(("k7zplayer: movie refused (local files, http and https only): " + location).c_str());
        return false;
    }
    if (handle == nullptr && !Create()) {
        ClientBridge_Log("k7zplayer: the movie player could not start");
        return false;
    }
    // What a stopped movie left in the queue must not end this one.
    while (true) {
        mpv_event* stale = mpv->waitEvent(handle, 0);
        if (stale == nullptr || stale->event_id == MPV_EVENT_NONE)
            break;
    }
    const bool remote = location.front() != '/';
    std::string target = location;
    // A movie still being fetched gives way to this one at once.
    CancelFetches();
    if (remote) {
        std::lock_guard<std::mutex> guard(remoteLock);
        remotes[++lastRemote] = Remote{origin, location};
        target = std::string(MPVLibraryDetail::kStreamProtocol) + "://" + std::to_string(lastRemote);
    }
    const char* protocols = remote ? MPVLibraryDetail::kStreamProtocols : MPVLibraryDetail::kLocalProtocols;
    if (mpv->setOptionString(handle, "demuxer-lavf-o", protocols) < 0 ||
        mpv->setOptionString(handle, "stream-lavf-o", protocols) < 0) {
        ClientBridge_Log("k7zplayer: the movie player refused its protocol list");
        return false;
    }
    // A larger picture fails the decoder: the movie ends as one that could not be played.
    const std::int64_t pixels = TakeMovieRoom(origin);
    if (pixels == 0)
        return false;
    if (mpv->setOptionString(handle, "vd-lavc-o", ("max_pixels=" + std::to_string(pixels)).c_str()) < 0) {
        held.Give();
        ClientBridge_Log("k7zplayer: the movie player refused its picture limit");
        return false;
    }
    const char* command[] = {"loadfile", target.c_str(), nullptr};
    mpv_node result{};
    if (mpv->commandRet(handle, command, &result) < 0) {
        held.Give();
        return false;
    }
    entry = MPVLibraryDetail::LoadedEntry(result);
    mpv->freeNodeContents(&result);
    playing = true;
    started = false;
    return true;
}

bool MPVMoviePlayer::Update()
{
    if (!playing || handle == nullptr)
        return false;
    for (;;) {
        mpv_event* event = mpv->waitEvent(handle, 0);
        if (event == nullptr || event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_START_FILE)
            started = true;
        // The end of a movie this one replaced (its fetch cancelled by Play) is not this one's.
        if (event->event_id == MPV_EVENT_END_FILE && event->data != nullptr && entry != 0 &&
            static_cast<const mpv_event_end_file*>(event->data)->playlist_entry_id != entry)
            continue;
        if (event->event_id == MPV_EVENT_END_FILE && event->data != nullptr) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                ClientBridge_Log((std::string("k7zplayer: the movie could not be played: ") + mpv->errorString(end->error)).c_str());
            else if (end->reason == MPV_END_FILE_REASON_EOF)
                ClientBridge_Log("k7zplayer: the movie played to its end");
        }
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) {
            playing = false;
            held.Give();
            return false;
        }
    }
    if (render != nullptr && (mpv->renderContextUpdate(render) & MPV_RENDER_UPDATE_FRAME) != 0) {
        int width = 0, height = 0;
        if (surface->BeginMovieFrame(width, height)) {
            mpv_opengl_fbo fbo{0, width, height, 0};
            int flip = 1;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                         {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv->renderContextRender(render, params);
            surface->EndMovieFrame();
        }
    }
    return true;
}

void MPVMoviePlayer::Leave()
{
    if (handle == nullptr || !playing)
        return;
    CancelFetches();
    const char* command[] = {"stop", nullptr};
    mpv->command(handle, command);
}

void MPVMoviePlayer::Stop()
{
    CancelFetches();
    if (handle != nullptr && playing) {
        const char* command[] = {"stop", nullptr};
        mpv->command(handle, command);
    }
    playing = false;
    held.Give();
}
