#pragma once

#include <functional>

// What the frame loop asks of the surface it runs in: a window on the screen, or the headless
// off-screen surface. Each call is one step of a tick.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    // Handles every pending event (input, window, life cycle) before the frame.
    virtual void PumpEvents() = 0;
    virtual void MakeCurrent() = 0;
    // Binds the framebuffer the engine draws into (the multisampled one when there is one).
    virtual void BindFramebuffer() = 0;
    // Called right before each engine frame.
    virtual void FrameWillRun() {}
    // Resolves the multisampled framebuffer into the view's one; nothing without multisampling.
    virtual void Resolve() = 0;
    // Drops the attachments that need not reach memory.
    virtual void Discard() = 0;
    virtual void Present() = 0;
    virtual void HideSplash() = 0;
    virtual void SetMultipleTouchEnabled(bool enabled) = 0;
    // Framebuffer life with the active state; false when it cannot be made complete.
    virtual bool CreateFramebuffer() = 0;
    virtual void DestroyFramebuffer() = 0;

    // Runs at the end of PumpEvents: scripted input joins the events there.
    std::function<void()> onPump;
};
