#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The plain values with which a scene is drawn: fog, post effects, colours, rendering
// thresholds and frame-time factors. Scripts write the values that have no clamping setter
// directly; the scene's setters keep the others in range. Colours are 0xRRGGBBAA.
struct SceneEnvironment {
    f32 fogDensity = 0.0f;
    u32 fogColor = 0x7F7F7FFF;
    u8 fogFlags = 1;
    f32 heightFogLevel = 0.0f;
    f32 heightFogDensityFactor = 1.0f;
    f32 distanceFogStart = 0.0f;

    f32 bloomIntensity = 0.0f;
    f32 bloomThreshold = 0.7f;
    f32 bloomFactor = 1.0f;
    f32 bloomColoring = 0.5f;
    f32 bloomMotionBlurFactor = 0.25f;
    u8 bloomMode = 0;

    f32 colorLevels[4] = {0.0f, 1.0f, 1.0f, 1.0f};     // factor, red, green, blue
    f32 colorSaturation[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // factor, red, green, blue
    f32 colorGradingIntensity = 0.0f;
    f32 colorGradingFadeTime = 1.0f;
    f32 colorGradingFadeElapsed = 0.0f;
    u8 colorGradingFilteringMode = 1;
    f32 colorContrast = 0.0f;
    f32 gammaCorrection = 1.0f;
    f32 monochromeFilter[4] = {0.0f, 1.0f, 1.0f, 1.0f}; // factor, red, green, blue

    f32 ambientOcclusionIntensity = 0.0f;
    f32 ambientOcclusionDistance = 0.75f;
    f32 ambientOcclusionSampleCount = 16.0f;
    f32 ambientOcclusionDepthBias = 0.01f;
    f32 ambientOcclusionColor[3] = {0.0f, 0.0f, 0.0f};
    f32 ambientOcclusionDistanceLimits[2] = {900.0f, 1000.0f};
    // Applied by the renderer when the first and the sixth value are above 1e-6.
    f32 postEffect8[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 1.0f, 900.0f, 1000.0f};

    u32 skyBoxColor = 0x7F7F7FFF;
    u32 ambientColor = 0x808080FF;
    u32 shadowAmbientColor = 0x7F7F7FFF;
    u32 backgroundColor = 0x303030FF;

    // Rendering thresholds.
    f32 screenSizeFactors[4] = {0.2f, 0.05f, 0.05f, 0.025f};
    f32 perPixelLightingMinScreenSize = 0.03f;
    f32 specularLightingFadeScreenSize = 0.05f;
    f32 specularLightingMinScreenSize = 0.02f;
    f32 normalMappingFadeScreenSize = 0.05f;
    f32 normalMappingMinScreenSize = 0.03f;
    f32 dynamicShadowsFadeDistance = 900.0f;
    f32 dynamicShadowsMaxDistance = 1000.0f;
    f32 potentiallyOccludedObjectMaxSize = 9999.0f;

    // Frame-time factors.
    f32 dynamicsTimeFactor = 1.0f;
    f32 animationsTimeFactor = 1.0f;
    f32 particlesTimeFactor = 1.0f;
    f32 trailsTimeFactor = 1.0f;

    // The values a scene takes when it is cleared (a load starts with a clear); they differ
    // from a new scene's in four colours.
    static SceneEnvironment MakeCleared()
    {
        SceneEnvironment cleared;
        cleared.fogColor = 0x808080FF;
        cleared.shadowAmbientColor = 0x808080FF;
        cleared.backgroundColor = 0x8C808CFF;
        return cleared;
    }
};

} // namespace Corvane::EngineCore
