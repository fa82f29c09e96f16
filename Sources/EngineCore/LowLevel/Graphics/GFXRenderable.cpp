#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace Corvane::EngineCore {

namespace {

// The kernel timer's seconds as of the last frame; 0 before the kernel has a timer.
f32 KernelTime()
{
    const Kernel* kernel = Kernel::GetInstance();
    const Timer* timer = kernel != nullptr ? kernel->GetTimer() : nullptr;
    return timer != nullptr ? timer->GetElapsed() : 0.0f;
}

} // namespace

GFXRenderable::GFXRenderable() : startTime(KernelTime()) {}

void GFXRenderable::StampTime() { startTime = KernelTime(); }

f32 GFXRenderable::GetElapsedTime() const { return KernelTime() - startTime; }

} // namespace Corvane::EngineCore
