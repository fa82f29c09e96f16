#include "Shell/MPVMoviePlayer.h"

#include "Shell/ClientBridge.h"
#include "Shell/MovieSurface.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <string>

namespace {

void* ProcAddress(void* context, const char* name) { return static_cast<MovieSurface*>(context)->GetProcAddress(name); }

} // namespace

MPVMoviePlayer::MPVMoviePlayer(MovieSurface* movieSurface) : surface(movieSurface) {}

MPVMoviePlayer::~MPVMoviePlayer() { Destroy(); }

bool MPVMoviePlayer::IsPlayableLocation(const std::string& location)
{
    return (!location.empty() && location.front() == '/') || location.rfind("http://", 0) == 0 ||
           location.rfind("https://", 0) == 0;
}

bool MPVMoviePlayer::Create()
{
    handle = mpv_create();
    if (handle == nullptr)
        return false;
    // Nothing of the user's set-up or of scripts comes in; only the listed protocols go out.
    const char* options[][2] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"demuxer-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls,crypto]"},
        {"vo", surface != nullptr ? "libmpv" : "null"},
        {"ao", surface != nullptr ? "" : "null"},
    };
    for (const auto& option : options)
        if (option[1][0] != '\0')
            mpv_set_option_string(handle, option[0], option[1]);
    if (mpv_initialize(handle) < 0) {
        Destroy();
        return false;
    }
    if (surface != nullptr) {
        int width = 0, height = 0;
        if (!surface->BeginMovieFrame(width, height)) {
            Destroy();
            return false;
        }
        mpv_opengl_init_params init{ProcAddress, surface};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        const int created = mpv_render_context_create(&render, handle, params);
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
        mpv_render_context_free(render);
        render = nullptr;
        if (current)
            surface->EndMovieFrame();
    }
    if (handle != nullptr)
        mpv_terminate_destroy(handle);
    handle = nullptr;
    playing = started = false;
}

bool MPVMoviePlayer::Play(const std::string& location)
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
        mpv_event* stale = mpv_wait_event(handle, 0);
        if (stale == nullptr || stale->event_id == MPV_EVENT_NONE)
            break;
    }
    const char* command[] = {"loadfile", location.c_str(), nullptr};
    if (mpv_command(handle, command) < 0)
        return false;
    playing = true;
    started = false;
    return true;
}

bool MPVMoviePlayer::Update()
{
    if (!playing || handle == nullptr)
        return false;
    for (;;) {
        mpv_event* event = mpv_wait_event(handle, 0);
        if (event == nullptr || event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_START_FILE)
            started = true;
        if (event->event_id == MPV_EVENT_END_FILE && event->data != nullptr) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                ClientBridge_Log((std::string("k7zplayer: the movie could not be played: ") + mpv_error_string(end->error)).c_str());
        }
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) {
            playing = false;
            return false;
        }
    }
    if (render != nullptr && (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) != 0) {
        int width = 0, height = 0;
        if (surface->BeginMovieFrame(width, height)) {
            mpv_opengl_fbo fbo{0, width, height, 0};
            int flip = 1;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                         {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(render, params);
            surface->EndMovieFrame();
        }
    }
    return true;
}

void MPVMoviePlayer::Leave()
{
    if (handle == nullptr || !playing)
        return;
    const char* command[] = {"stop", nullptr};
    mpv_command(handle, command);
}

void MPVMoviePlayer::Stop()
{
    if (handle != nullptr && playing) {
        const char* command[] = {"stop", nullptr};
        mpv_command(handle, command);
    }
    playing = false;
}
