#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXRenderTarget;

// The graphics device of driver type "none": it keeps the state the kernel and the game
// options read and write, and draws nothing until the OpenGL ES back ends land.
class GFXDevice {
public:
    static constexpr u8 kDriverTypeNone = 13;

    GFXDevice();
    ~GFXDevice();
    GFXDevice(const GFXDevice&) = delete;
    GFXDevice& operator=(const GFXDevice&) = delete;

    // Brings the device up with a main render target of its own, as the window's device
    // will once a window exists.
    bool Init();
    bool Shutdown();
    bool IsInitialized() const { return initialized != 0; }
    u8 GetDriverType() const { return driverType; }

    bool BeginFrame();
    bool EndFrame();
    bool ResetFrameState();
    void Flush(bool finish);
    float UpdateTime();

    // Reference counted: the device keeps one reference on its current target.
    void SetCurrentRenderTarget(GFXRenderTarget* target);
    GFXRenderTarget* GetCurrentRenderTarget() const { return currentRenderTarget; }

    void SetRenderingDisabled(bool disabled);
    bool IsRenderingDisabled() const { return renderingDisabled != 0; }

    // Fills the two shader-quality switches from the capability bytes as a shaders-quality
    // option of that level does (0: lowest, 1, 2); other levels change nothing.
    void ApplyShadersQuality(u32 level);
    u8 GetShaderQualitySwitch(u32 index) const { return index < 2 ? shaderQuality[index] : 0; }

private:
    u8 initialized = 0;
    u8 renderingDisabled = 0;
    u8 driverType = kDriverTypeNone;
    u8 capabilities[3] = {1, 1, 1};
    u8 shaderQuality[2] = {0, 0};
    GFXRenderTarget* currentRenderTarget = nullptr;
};

} // namespace Corvane::EngineCore
