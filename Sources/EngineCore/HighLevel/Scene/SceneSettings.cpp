// The scene's environment and post-effect setters: each keeps its value in range.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace {

// NaN fails the first comparison and so comes out as low; the setters below therefore never store
// NaN. Infinity ends at the nearer bound. The bounds must be given with low <= high, otherwise
// high wins.
f32 Clamp(f32 value, f32 low, f32 high)
{
    const f32 raised = value > low ? value : low;
    return raised < high ? raised : high;
}

} // namespace

void Scene::SetBloomIntensity(f32 value) { environment.bloomIntensity = Clamp(value, 0.0f, 3.0f); }
void Scene::SetBloomThreshold(f32 value) { environment.bloomThreshold = Clamp(value, 0.0f, 1.0f); }
void Scene::SetBloomColoring(f32 value) { environment.bloomColoring = Clamp(value, 0.0f, 1.0f); }
void Scene::SetBloomMotionBlurFactor(f32 value) { environment.bloomMotionBlurFactor = Clamp(value, 0.0f, 1.0f); }
// Element 0 of colorLevels, colorSaturation and monochromeFilter is the factor, and elements 1 to
// 3 are red, green and blue. Here the factor stops at 1, while the three channels may go up to 2.
void Scene::SetColorLevelsFactor(f32 value) { environment.colorLevels[0] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorLevelsRed(f32 value) { environment.colorLevels[1] = Clamp(value, 0.0f, 2.0f); }
void Scene::SetColorLevelsGreen(f32 value) { environment.colorLevels[2] = Clamp(value, 0.0f, 2.0f); }
void Scene::SetColorLevelsBlue(f32 value) { environment.colorLevels[3] = Clamp(value, 0.0f, 2.0f); }
void Scene::SetColorSaturationFactor(f32 value) { environment.colorSaturation[0] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorSaturationRed(f32 value) { environment.colorSaturation[1] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorSaturationGreen(f32 value) { environment.colorSaturation[2] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorSaturationBlue(f32 value) { environment.colorSaturation[3] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorGradingIntensity(f32 value) { environment.colorGradingIntensity = Clamp(value, 0.0f, 1.0f); }
// Scene::Update advances the fade only while its elapsed time is below this value, so with 0 the
// elapsed time stays where it is.
void Scene::SetColorGradingFadeTime(f32 value) { environment.colorGradingFadeTime = Clamp(value, 0.0f, 8.0f); }
void Scene::SetMonochromeFilterFactor(f32 value) { environment.monochromeFilter[0] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetMonochromeFilterRed(f32 value) { environment.monochromeFilter[1] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetMonochromeFilterGreen(f32 value) { environment.monochromeFilter[2] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetMonochromeFilterBlue(f32 value) { environment.monochromeFilter[3] = Clamp(value, 0.0f, 1.0f); }
// The one range here that reaches below zero: a NaN contrast becomes -1, not 0.
void Scene::SetColorContrast(f32 value) { environment.colorContrast = Clamp(value, -1.0f, 100.0f); }
void Scene::SetGammaCorrection(f32 value) { environment.gammaCorrection = Clamp(value, 0.0f, 100.0f); }
void Scene::SetAmbientOcclusionIntensity(f32 value)
{
    environment.ambientOcclusionIntensity = Clamp(value, 0.0f, 8.0f);
}
void Scene::SetAmbientOcclusionDistance(f32 value)
{
    environment.ambientOcclusionDistance = Clamp(value, 0.0f, 100.0f);
}
void Scene::SetAmbientOcclusionDepthBias(f32 value)
{
    environment.ambientOcclusionDepthBias = Clamp(value, 0.0f, 1.0f);
}
// This array has no factor in front, so red is element 0 here, not element 1 as in the colour
// levels.
void Scene::SetAmbientOcclusionColorRed(f32 value) { environment.ambientOcclusionColor[0] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetAmbientOcclusionColorGreen(f32 value)
{
    environment.ambientOcclusionColor[1] = Clamp(value, 0.0f, 1.0f);
}
void Scene::SetAmbientOcclusionColorBlue(f32 value) { environment.ambientOcclusionColor[2] = Clamp(value, 0.0f, 1.0f); }

// Snaps to the nearest of 8, 16, 24 and 32; the limits are the midpoints, and a tie goes up. So
// 11.9 gives 8, 12 gives 16 and 27 gives 24. Negative values end at 8, and NaN, which fails each
// comparison, at 32.
void Scene::SetAmbientOcclusionSampleCount(f32 value)
{
    if (value < 12.0f)
        environment.ambientOcclusionSampleCount = 8.0f;
    else if (value < 20.0f)
        environment.ambientOcclusionSampleCount = 16.0f;
    else if (value < 28.0f)
        environment.ambientOcclusionSampleCount = 24.0f;
    else
        environment.ambientOcclusionSampleCount = 32.0f;
}

// Makes the texture current and keeps the one it replaces as the previous texture, then restarts
// the fade that Scene::Update advances. Null is accepted and leaves no current texture.
void Scene::SetColorGradingTexture(GFXTexture* texture)
{
    // Setting the current texture again must not restart the fade or push it into the previous
    // place.
    if (texture == colorGradingTexture)
        return;
    // A texture with a depth of 1 or less is refused, and the current one, the previous one and
    // the fade stay as they were.
    if (texture != nullptr && texture->GetDepth() <= 1) {
        // The log budget decides only whether the warning is written; the texture is refused
        // either way.
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(texture->GetName().GetBuffer()) + 64))
            Log::WarningF(LogCategory::Rendering, "Volume texture required for color grading LUT, ignoring this one: %.*s%s",
                          LogBudget::LongQuoteLength(texture->GetName().GetBuffer()), texture->GetName().GetBuffer(),
                          LogBudget::LongQuoteCut(texture->GetName().GetBuffer()));
        return;
    }
    if (previousColorGradingTexture != nullptr)
        previousColorGradingTexture->Release();
    // The reference moves along with the pointer, so there is no AddRef or Release for the
    // outgoing texture.
    previousColorGradingTexture = colorGradingTexture;
    colorGradingTexture = texture;
    if (texture != nullptr)
        texture->AddRef();
    environment.colorGradingFadeElapsed = 0.0f;
}

void Scene::SetSkyBoxFace(u32 face, GFXTexture* texture)
{
    // Without this test, setting the same texture again could release its last reference before
    // AddRef is reached.
    if (texture == skyBox[face])
        return;
    if (skyBox[face] != nullptr)
        skyBox[face]->Release();
    skyBox[face] = texture;
    if (texture != nullptr)
        texture->AddRef();
}

void Scene::ReleaseEnvironmentTextures()
{
    // The loop runs over the addresses of the members so that it can null them; a second call then
    // finds nothing to release.
    for (GFXTexture** texture : {&colorGradingTexture, &previousColorGradingTexture}) {
        if (*texture != nullptr)
            (*texture)->Release();
        *texture = nullptr;
    }
}

void Scene::SetBackgroundMap(u32 slot, Resource* map)
{
    // The slot is tested first, so an index past the end never reaches the array. The same map
    // again is left alone, which keeps the Release below from dropping its last reference.
    if (slot >= kBackgroundSlotCount || backgroundSlots[slot].map == map)
        return;
    if (backgroundSlots[slot].map != nullptr)
        backgroundSlots[slot].map->Release();
    // Only the map changes: colour, UV offset, UV scale and modes of the slot stay as set before.
    backgroundSlots[slot].map = map;
    if (map != nullptr)
        map->AddRef();
}

// Like the slot setters below, it ignores a slot out of range and works whether or not the slot
// has a map.
void Scene::SetBackgroundMapColor(u32 slot, u32 color)
{
    if (slot < kBackgroundSlotCount)
        backgroundSlots[slot].color = color;
}

void Scene::SetBackgroundMapUVOffset(u32 slot, const Vector2& offset)
{
    if (slot < kBackgroundSlotCount)
        backgroundSlots[slot].uvOffset = offset;
}

void Scene::SetBackgroundMapUVScale(u32 slot, const Vector2& scale)
{
    if (slot < kBackgroundSlotCount)
        backgroundSlots[slot].uvScale = scale;
}

// The mode is stored as given, with no range check, unlike the values clamped above.
void Scene::SetBackgroundMapAddressingModeU(u32 slot, u8 mode)
{
    if (slot < kBackgroundSlotCount)
        backgroundSlots[slot].addressingU = mode;
}

void Scene::SetBackgroundMapAddressingModeV(u32 slot, u8 mode)
{
    if (slot < kBackgroundSlotCount)
        backgroundSlots[slot].addressingV = mode;
}

void Scene::SetBackgroundMapFilteringMode(u32 slot, u8 mode)
{
    if (slot < kBackgroundSlotCount)
        backgroundSlots[slot].filteringMode = mode;
}

void Scene::ResetBackgroundMaps()
{
    for (BackgroundSlot& slot : backgroundSlots) {
        // The assignment below overwrites the pointer, so the slot's reference has to be given up
        // first.
        if (slot.map != nullptr)
            slot.map->Release();
        slot = BackgroundSlot();
    }
}

} // namespace Corvane::EngineCore
