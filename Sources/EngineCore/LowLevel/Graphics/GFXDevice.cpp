#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Corvane::EngineCore {

GFXDevice::GFXDevice() { ServiceTrace::Record("GFXDevice::GFXDevice"); }

GFXDevice::~GFXDevice()
{
    SetCurrentRenderTarget(nullptr);
    ServiceTrace::Record("GFXDevice::~GFXDevice");
}

bool GFXDevice::Init()
{
    if (initialized)
        return true;
    GFXRenderTarget* target = CORVANE_NEW(GFXRenderTarget, MemoryCategory::None);
    if (target == nullptr)
        return false;
    SetCurrentRenderTarget(target);
    target->Release();
    initialized = 1;
    return true;
}

bool GFXDevice::Shutdown()
{
    ServiceTrace::Record("GFXDevice::Shutdown");
    if (!initialized)
        return true;
    Log::Message(LogCategory::Rendering, "Graphic device shutting down...");
    SetCurrentRenderTarget(nullptr);
    initialized = 0;
    return true;
}

bool GFXDevice::BeginFrame()
{
    ServiceTrace::Record("GFXDevice::BeginFrame");
    return true;
}

bool GFXDevice::EndFrame()
{
    ServiceTrace::Record("GFXDevice::EndFrame");
    return true;
}

bool GFXDevice::ResetFrameState()
{
    ServiceTrace::Record("GFXDevice::ResetFrameState");
    return true;
}

void GFXDevice::Flush(bool) {}

float GFXDevice::UpdateTime()
{
    ServiceTrace::Record("GFXDevice::UpdateTime");
    return 0.0f;
}

void GFXDevice::SetCurrentRenderTarget(GFXRenderTarget* target)
{
    if (target == currentRenderTarget)
        return;
    if (target != nullptr)
        target->AddRef();
    if (currentRenderTarget != nullptr)
        currentRenderTarget->Release();
    currentRenderTarget = target;
}

void GFXDevice::SetRenderingDisabled(bool disabled)
{
    if (initialized)
        renderingDisabled = disabled ? 1 : 0;
}

void GFXDevice::ApplyShadersQuality(u32 level)
{
    u8 a = capabilities[0], b = capabilities[1], c = capabilities[2];
    if (level == 0) {
        shaderQuality[0] = !a;
        shaderQuality[1] = !a;
    } else if (level == 1) {
        shaderQuality[0] = b;
        shaderQuality[1] = !a;
    } else if (level == 2) {
        shaderQuality[0] = b;
        shaderQuality[1] = c;
    }
}

} // namespace Corvane::EngineCore
