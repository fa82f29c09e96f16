#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXTexture;

// Stand-in until the ocean lands: the ocean settings a scene stores and the state of its
// ocean (built or not, and its foam texture, on which it holds one reference).
struct SceneOcean {
    Vector3 offset{0.0f, 0.0f, 0.0f};
    u16 gridSize = 128;
    f32 unitSize = 1.0f;
    f32 wavesAmplitude = 1.0f;
    f32 wavesTiling = 1.0f;
    f32 wavesFrequency = 1.0f;
    Vector2 direction{0.7071f, 0.7071f};
    u32 surfaceColor = 0x336680FF;
    u32 underwaterFogColor = 0x1A334DFF;
    f32 underwaterFogDensity = 0.1f;
    f32 reflectionNoiseScale = 0.1f;
    f32 refractionNoiseScale = 0.1f;
    f32 surfaceColorMaxDistance = 100.0f;
    f32 normalMapTiling = 1.0f;
    f32 foamMapTiling = 1.0f;
    f32 fresnelPower = 1.0f;
    f32 fresnelBias = 0.0f;
    f32 reflectorBias = 0.0f;
    f32 depthAttenuationFactor = 1.0f;
    u16 useFramebufferAsRefractionMap = 0;

    bool built = false;
    GFXTexture* foamTexture = nullptr;
};

} // namespace Corvane::EngineCore
