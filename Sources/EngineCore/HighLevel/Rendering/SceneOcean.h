#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>

namespace Corvane::EngineCore {

class GFXMeshInstance;
class GFXTexture;
class IFFTransform;
class Object;

// The ocean block of a scene: its settings, which live whether or not an ocean exists, and the
// simulation and drawing state of the ocean, which exists exactly while meshInstance does.
// Complex arrays hold N x N (real, imaginary) pairs, row after row.
struct SceneOcean {
    static constexpr u16 kFlagFog = 0x1;
    static constexpr u16 kFlagFramebufferRefraction = 0x2;
    // The desired side of the reflection and refraction maps.
    static constexpr u16 kRenderMapSize = 512;

    SceneOcean() = default;
    SceneOcean(const SceneOcean&) = delete;
    SceneOcean& operator=(const SceneOcean&) = delete;

    // x and z: the centre, which follows the camera; y: the waves' mean height.
    Vector3 position{0.0f, 0.0f, 0.0f};
    f32 wavesAmplitude = 2.0f;
    // World size of one period of the wave field.
    f32 wavesTiling = 4.0f;
    GFXMeshInstance* meshInstance = nullptr;
    f32 unitSize = 1.0f;
    u16 gridSize = 128;
    u16 flags = 0;
    Vector2 wind{0.70710677f, 0.70710677f};
    f32 wavesFrequency = 0.2f;
    IFFTransform* heights = nullptr;
    f32* spectrum = nullptr;
    f32* frameSpectrum = nullptr;
    f32* dispersion = nullptr;
    f32 oceanTime = 0.7853982f;
    Object* object = nullptr;
    f32 reflectorBias = 0.0f;
    // Red in the top byte, then green, blue and the surface colour factor.
    u32 surfaceColor = 0xFFFFFF7Fu;
    u32 underwaterFogColor = 0x405060FFu;
    f32 underwaterFogDensity = 0.05f;
    GFXTexture* normalMap = nullptr;
    // The RGBA normal map followed by its smaller levels (N x N x 8 bytes reserved).
    u8* normalMapPixels = nullptr;
    IFFTransform* slopesX = nullptr;
    IFFTransform* slopesZ = nullptr;
    f32* slopeSpectrumX = nullptr;
    f32* slopeSpectrumZ = nullptr;
    f32 normalMapTiling = 0.05f;
    Vector2 normalMapScrollingSpeed{0.0f, 0.0f};
    GFXTexture* foamMap = nullptr;
    f32 foamMapTiling = 0.25f;
    Vector2 foamMapScrollingSpeed{0.0f, 0.0f};
    f32 fresnelPower = 8.0f;
    f32 fresnelBias = 0.1f;
    f32 reflectionNoiseScale = 0.1f;
    f32 refractionNoiseScale = 0.1f;
    f32 surfaceColorMaxDistance = 1000.0f;
    f32 depthAttenuationFactor = 0.0f;
    f32 reflectedObjectsMaxSurfaceDistance = 9999.0f;
    // Set by the main thread when it posts a request for this ocean, cleared (release) by the
    // updater once the request's results are written; while set the main thread leaves the
    // simulation buffers alone.
    std::atomic<u8> busy{0};
    // The side N of the simulation buffers and the mesh while an ocean exists (0 otherwise): the
    // grid-size setting may be changed by a scene load while they live.
    u32 bufferSide = 0;
};

} // namespace Corvane::EngineCore
