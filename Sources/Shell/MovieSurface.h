#pragma once

// Where a movie back end draws its pictures: a context of its own on the view's window (the
// engine's context and state are never touched), framebuffer 0 at the drawable's size.
class MovieSurface {
public:
    virtual ~MovieSurface() = default;
    // Makes the movie context current; false when there is none. Width and height are the
    // drawable's size in pixels.
    virtual bool BeginMovieFrame(int& width, int& height) = 0;
    // Shows the picture and gives the engine its context back.
    virtual void EndMovieFrame() = 0;
    virtual void EndMovieFrames() {}
    // Entry points of the movie context's driver.
    virtual void* GetProcAddress(const char* name) = 0;
};
