#pragma once

#include "Shell/ViewHost.h"

namespace Corvane::EngineCore {
class GFXDeviceGLES_Window_EGL;
}

// The view without a screen: the engine draws into an off-screen EGL window of the viewport's
// size (or nothing with the driver "none"), nothing is presented, and the engine's clock stands
// still within a frame and moves on by exactly 1/120 s before each one, so that every run sees
// the same times.
class HeadlessView : public ViewHost {
public:
    // Takes the window (may be null).
    explicit HeadlessView(Corvane::EngineCore::GFXDeviceGLES_Window_EGL* window);
    ~HeadlessView() override;

    // Installs the stepped clock in the engine's timer.
    static void UseSteppedClock();

    void PumpEvents() override
    {
        if (onPump)
            onPump();
    }
    void MakeCurrent() override {}
    void BindFramebuffer() override {}
    void FrameWillRun() override;
    void Resolve() override {}
    void Discard() override {}
    void Present() override {}
    void HideSplash() override {}
    void SetMultipleTouchEnabled(bool) override {}
    bool CreateFramebuffer() override { return true; }
    void DestroyFramebuffer() override {}

private:
    Corvane::EngineCore::GFXDeviceGLES_Window_EGL* window;
};
