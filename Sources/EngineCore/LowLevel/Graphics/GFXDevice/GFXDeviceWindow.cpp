/*
 * Makes the window's render target, hands it over as the device's main target and lets go of both
 * at shut-down. Create returns the target without storing it in the device; AdoptMainTarget later
 * reads it from pCurrentRenderTarget. The current and the main pointer each hold a reference of
 * their own, so one target may stand in both and Release drops it once for each.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceWindow.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Corvane::EngineCore::GFXDeviceWindow {

GFXRenderTarget* Create(GFXDevice& device, u8 driver, u16 x, u16 y, u16 width, u16 height, u8 fullScreen,
                        u8 windowOption, u32 category)
{
    GFXRenderTarget* target = CORVANE_NEW(GFXRenderTarget, MemoryCategory::None);
    if (target == nullptr)
        return nullptr;
    GFXDeviceContext* context = CORVANE_NEW(GFXDeviceContext, MemoryCategory::None);
    if (context == nullptr) {
        target->Release();
        return nullptr;
    }
    context->pDevice = &device;
    // The driver type has to be set before MakeCurrent, which dispatches on it.
    GFXDeviceContext::SetDriverType(driver);
    context->iWidth = width;
    context->iHeight = height;
    target->SetWindowFields(x, y, fullScreen, windowOption);
    target->SetContext(context);
    if (!GFXDeviceContext::MakeCurrent(context, 0))
        Log::Warning(category, "eglMakeCurrent failed");
    return target;
}

void AdoptMainTarget(GFXDevice& device)
{
    // The new reference is taken before the old one is dropped: when the current target already is
    // the main one, releasing first could destroy it.
    if (device.pCurrentRenderTarget != nullptr)
        device.pCurrentRenderTarget->AddRef();
    if (device.internal.pMainRenderTarget != nullptr)
        device.internal.pMainRenderTarget->Release();
    device.internal.pMainRenderTarget = device.pCurrentRenderTarget;
    device.caps = GFXDevice::Capabilities{};
    device.caps.bFirstFlag = 1;
}

bool Release(GFXDevice& device, u32 category)
{
    // A second shut-down finds nothing to do and still succeeds.
    if (!device.bInitialized)
        return true;
    GFXDeviceContext::MakeCurrent(nullptr, 1);
    if (device.pCurrentRenderTarget != nullptr) {
        Log::Message(category, "Releasing current render target...");
        device.pCurrentRenderTarget->Release();
        device.pCurrentRenderTarget = nullptr;
    }
    if (device.internal.pMainRenderTarget != nullptr) {
        Log::Message(category, "Releasing default render target...");
        device.internal.pMainRenderTarget->Release();
        device.internal.pMainRenderTarget = nullptr;
    }
    device.bInitialized = 0;
    Log::Message(category, "Graphic device shut down...");
    return true;
}

} // namespace Corvane::EngineCore::GFXDeviceWindow
