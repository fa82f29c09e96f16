#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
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

    // Settings that game options write (stand-in: stored until the back ends use them).
    void SetSwapInterval(u32 interval) { swapInterval = interval < 4 ? interval : 4; }
    u32 GetSwapInterval() const { return swapInterval; }
    u32 GetMaxAnisotropy() const { return maxAnisotropy; }
    void SetAnisotropyLevel(u32 level) { anisotropyLevel = level; }
    u32 GetAnisotropyLevel() const { return anisotropyLevel; }
    f32 GetMaxLODBias() const { return maxLODBias; }
    void SetLODBias(f32 bias) { lodBias = bias; }
    f32 GetLODBias() const { return lodBias; }
    void SetViewportRotation(i16 degrees) { viewportRotation = degrees; }
    i16 GetViewportRotation() const { return viewportRotation; }
    void SetSlopeScaleDepthBias(bool on) { slopeScaleDepthBias = on ? 1 : 0; }
    bool GetSlopeScaleDepthBias() const { return slopeScaleDepthBias != 0; }
    void SetSlot72Switch(bool on) { slot72Switch = on ? 1 : 0; }
    bool GetSlot72Switch() const { return slot72Switch != 0; }
    void SetVertexLightsPerPass(u32 count) { vertexLightsPerPass = count; }
    u32 GetVertexLightsPerPass() const { return vertexLightsPerPass; }
    void SetPixelLightsPerPass(u32 count) { pixelLightsPerPass = count; }
    u32 GetPixelLightsPerPass() const { return pixelLightsPerPass; }
    void SetShaderDump(bool on) { shaderDump = on ? 1 : 0; }
    bool GetShaderDump() const { return shaderDump != 0; }
    // Builds a program ahead of its first use (stand-in: counts the links of kind 0).
    bool PreloadShaderLink(u8 kind, u64 /*key0*/, u64 /*key1*/)
    {
        preloadedShaderLinks += kind == 0 ? 1 : 0;
        return kind == 0;
    }
    u32 GetPreloadedShaderLinkCount() const { return preloadedShaderLinks; }

    // Texture capabilities (stand-in values until the back ends report their own; settable
    // so that callers can be tried against other devices).
    bool SupportsRGB565Textures() const { return supportsRGB565 != 0; }
    bool SupportsLuminanceTextures() const { return supportsLuminance != 0; }
    u32 GetMaxTextureSize() const { return maxTextureSize; }
    void SetTextureCapabilities(bool rgb565, bool luminance, u32 maxSize)
    {
        supportsRGB565 = rgb565 ? 1 : 0;
        supportsLuminance = luminance ? 1 : 0;
        maxTextureSize = maxSize;
    }

private:
    u8 initialized = 0;
    u8 renderingDisabled = 0;
    u8 driverType = kDriverTypeNone;
    u8 capabilities[3] = {1, 1, 1};
    u8 shaderQuality[2] = {0, 0};
    GFXRenderTarget* currentRenderTarget = nullptr;
    u32 swapInterval = 0;
    u32 maxAnisotropy = 16;
    u32 anisotropyLevel = 1;
    f32 maxLODBias = 4.0f;
    f32 lodBias = 0.0f;
    i16 viewportRotation = 0;
    u8 slopeScaleDepthBias = 1;
    u8 slot72Switch = 1;
    u8 shaderDump = 0;
    u32 vertexLightsPerPass = 6;
    u32 pixelLightsPerPass = 12;
    u32 preloadedShaderLinks = 0;
    u8 supportsRGB565 = 1;
    u8 supportsLuminance = 1;
    u32 maxTextureSize = 2048;
};

} // namespace Corvane::EngineCore
