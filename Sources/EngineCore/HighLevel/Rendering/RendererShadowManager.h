#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The shadow settings of the renderer. Until the renderer lands no shadow is drawn; the
// switch is kept so that the kernel can turn shadows off after a failed frame.
class RendererShadowManager {
public:
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }

    // Settings that game options write, kept within the bounds of this platform's back ends
    // (at most 2 buffers); stored only until the renderer lands.
    void SetBufferCount(u32 count) { bufferCount = count == 0 ? 1 : (count > 2 ? 2 : count); }
    u32 GetBufferCount() const { return bufferCount; }
    void SetBufferSize(u32 size) { bufferSize = size < 128 ? 128 : size; }
    u32 GetBufferSize() const { return bufferSize; }
    void SetPCFSampleCount(u32 count) { pcfSampleCount = count >= 8 ? 8 : (count >= 4 ? 4 : 0); }
    u32 GetPCFSampleCount() const { return pcfSampleCount; }
    void SetScreenSpaceBlur(bool on) { screenSpaceBlur = on; }
    bool GetScreenSpaceBlur() const { return screenSpaceBlur; }
    void SetConstantSampling(bool on) { constantSampling = on; }
    bool GetConstantSampling() const { return constantSampling; }
    void SetDepthBias(f32 bias) { depthBias = bias; }
    f32 GetDepthBias() const { return depthBias; }
    void SetBlurPassCount(u32 count) { blurPassCount = count > 8 ? 8 : count; }
    u32 GetBlurPassCount() const { return blurPassCount; }
    void SetBlurBufferDownScaleU(u32 scale) { blurDownScaleU = scale > 3 ? 3 : scale; }
    void SetBlurBufferDownScaleV(u32 scale) { blurDownScaleV = scale > 3 ? 3 : scale; }
    u32 GetBlurBufferDownScaleU() const { return blurDownScaleU; }
    u32 GetBlurBufferDownScaleV() const { return blurDownScaleV; }

private:
    bool enabled = true;
    u32 bufferCount = 2;
    u32 bufferSize = 1024;
    u32 pcfSampleCount = 0;
    bool screenSpaceBlur = true;
    bool constantSampling = false;
    f32 depthBias = 0.0f;
    u32 blurPassCount = 1;
    u32 blurDownScaleU = 1;
    u32 blurDownScaleV = 1;
};

} // namespace Corvane::EngineCore
