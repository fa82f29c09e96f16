#pragma once

#include "Shell/MovieSurface.h"
#include "Shell/ViewHost.h"

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

// The player's view on the screen: an SDL window with an OpenGL ES context (2.0, or 1.1 when
// asked or when 2.0 cannot be had). The engine draws into our framebuffer of the backing size
// (window size x content scale; depth 24, or 16 on 1.1), optionally multisampled through ES 3
// multisample renderbuffers resolved by a blit. Presenting scales that image over the whole
// drawable: a framebuffer blit on ES 2.0 (ES 3 contexts), a textured quad drawn by a second,
// private ES 1.1 context on 1.1, then SDL_GL_SwapWindow. Resizing the window rescales that
// blit only; the framebuffer keeps its size.
class SDLWindowView : public ViewHost, public MovieSurface {
public:
    struct Options {
        int width = 320;
        int height = 480;
        bool forceGLES1 = false;
        float contentScale = 0.0f; // 0: none given
        int msaaSamples = 0;
    };

    // A window with a current context and a complete framebuffer, or null (reason on stderr).
    static SDLWindowView* Create(const Options& options);
    ~SDLWindowView() override;

    int GetBackingWidth() const { return backingWidth; }
    int GetBackingHeight() const { return backingHeight; }
    float GetContentScale() const { return contentScale; }
    int GetSamples() const { return samples; }
    bool IsGLES2() const { return apiVersion >= 2; }
    void SetTitle(const char* title);
    // Whether the window was destroyed by another client of the display.
    static bool WasDestroyed();
    // Whether the window's close was asked for (or the window destroyed) and waits in the event
    // queue, which stays as it is. Safe from any thread: meant for a thread that watches while
    // the one that reads events is held.
    static bool IsCloseQueued();
    SDL_Window* GetWindow() const { return window; }

    // Every SDL event goes here when events are pumped.
    std::function<void(const SDL_Event&)> onEvent;
    // The splash image (RGBA rows, top first) shown over the frames until hidden.
    void ShowSplash(const std::vector<unsigned char>& rgba, unsigned width, unsigned height);
    bool IsSplashVisible() const { return splashTexture != 0; }

    void PumpEvents() override;
    void MakeCurrent() override;
    void BindFramebuffer() override;
    void Resolve() override;
    void Discard() override;
    void Present() override;
    void HideSplash() override;
    void SetMultipleTouchEnabled(bool) override {}
    bool CreateFramebuffer() override;
    void DestroyFramebuffer() override;

    bool BeginMovieFrame(int& width, int& height) override;
    void EndMovieFrame() override;
    void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }

private:
    struct BindingGuard;
    SDLWindowView() = default;
    bool CreateContext(const Options& options);
    void PresentTexture(unsigned texture);

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    SDL_GLContext presenter = nullptr;
    SDL_GLContext movieContext = nullptr;
    int apiVersion = 2;
    bool canBlit = false;
    bool quitSent = false;
    int backingWidth = 0;
    int backingHeight = 0;
    float contentScale = 1.0f;
    int requestedSamples = 0;
    int samples = 0;
    unsigned viewFramebuffer = 0;
    unsigned viewColor = 0; // renderbuffer on 2.0, texture on 1.1
    unsigned msaaFramebuffer = 0;
    unsigned msaaColor = 0;
    unsigned depthBuffer = 0;
    unsigned splashTexture = 0;
    unsigned splashFramebuffer = 0;
    unsigned splashWidth = 0;
    unsigned splashHeight = 0;
};
