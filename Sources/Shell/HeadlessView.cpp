#include "Shell/HeadlessView.h"

#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

namespace {

// Microseconds cannot hold 1/120 s: three frames take 8333, 8333 and 8334 microseconds,
// exactly 1/40 s together.
unsigned long long steppedFrames = 0;

Corvane::EngineCore::Timer::WallTime SteppedClock()
{
    constexpr unsigned long long kStartSeconds = 1000000;
    const unsigned long long micro = steppedFrames * 1000000ull / 120ull;
    return {static_cast<unsigned>(kStartSeconds + micro / 1000000ull), static_cast<unsigned>(micro % 1000000ull)};
}

} // namespace

HeadlessView::HeadlessView(Corvane::EngineCore::GFXDeviceGLES_Window_EGL* eglWindow) : window(eglWindow) {}

// The engine lets go of the window's context (at shutdown) before the window goes.
HeadlessView::~HeadlessView() { Corvane::EngineCore::GFXDeviceGLES_Window_EGL::Destroy(window); }

void HeadlessView::UseSteppedClock() { Corvane::EngineCore::Timer::SetClock(&SteppedClock); }

void HeadlessView::FrameWillRun() { ++steppedFrames; }
