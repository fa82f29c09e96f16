#pragma once

// Small steps on the current context that the device's pass files share (private to the device).
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore::GFXDevicePass {

template <typename V>
inline void ReleaseAndClear(V*& pointer)
{
    if (pointer != nullptr)
        pointer->Release();
    pointer = nullptr;
}

// Vertex register n feeds uVPCustom n, fragment register n feeds uFPCustom n.
inline void VC(GFXDeviceContext& c, u32 n, f32 x, f32 y, f32 z, f32 w)
{
    c.SetConstant(1, n, static_cast<u8>(64 + n), x, y, z, w);
}
inline void FC(GFXDeviceContext& c, u32 n, f32 x, f32 y, f32 z, f32 w)
{
    c.SetConstant(2, n, static_cast<u8>(5 + n), x, y, z, w);
}

// The texture on a stage (none for null). The device handle and target byte are stored only
// when the handle changes.
inline void Bind(GFXDeviceContext& c, u32 stage, const GFXTexture* texture)
{
    GFXDeviceContext::Stage& s = c.aStages[stage];
    const u64 handle = texture != nullptr ? texture->GetDeviceHandle() : 0;
    if (s.iTexture != handle) {
        s.iTexture = handle;
        s.iTextureFlags = texture != nullptr ? texture->GetTextureFlags() : 0;
    }
    if (c.iStageCount < stage + 1)
        c.iStageCount = stage + 1;
}

inline void Filter(GFXDeviceContext& c, u32 stage, u32 minFilter, u32 magFilter)
{
    c.SetStage(stage, &GFXDeviceContext::Stage::iMinFilter, minFilter, GFXDeviceContext::kStageMinFilter);
    c.SetStage(stage, &GFXDeviceContext::Stage::iMagFilter, magFilter, GFXDeviceContext::kStageMagFilter);
}

inline void Wrap(GFXDeviceContext& c, u32 stage, u32 wrapU, u32 wrapV)
{
    c.SetStage(stage, &GFXDeviceContext::Stage::iWrapU, wrapU, GFXDeviceContext::kStageWrapU);
    c.SetStage(stage, &GFXDeviceContext::Stage::iWrapV, wrapV, GFXDeviceContext::kStageWrapV);
}

} // namespace Corvane::EngineCore::GFXDevicePass
