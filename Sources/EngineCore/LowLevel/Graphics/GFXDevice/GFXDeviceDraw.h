#pragma once

// Small helpers shared by the draw set-up steps of GFXDevice (private to the device).
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXMaterial;
class GFXTexture;
class RefCounter;

namespace GFXDeviceDraw {

constexpr f32 kByteScale = 0.003921569f;

inline u32 Channel(u32 color, u32 index) { return (color >> (24 - 8 * index)) & 0xFF; }
inline bool HasColor(u32 color) { return (color & 0xFFFFFF00u) != 0; }

// A material colour blended with an override whose alpha byte is the blend factor.
u32 BlendColor(u32 material, u32 override);
// The same with an integer factor 0..255 taken from a float factor.
u32 BlendColorFactor(u32 material, u32 override, f32 factor);
// value * (1 - k) + k * v.
inline f32 Blend(f32 value, f32 v, f32 k) { return value * (1.0f - k) + k * v; }

// The texture an override object of a map kind yields (frame 0 of a clip; movies and render
// maps may yield none); noMipmaps is set for render maps, movies and pixel maps.
GFXTexture* OverrideTexture(u8 kind, RefCounter* object, f32 time, bool& noMipmaps);
// The texture of effect map 0 as the blending decision sees it (override first, then the
// material's own map at time 0); null when there is none.
GFXTexture* EffectMap0TextureForAlpha(GFXDevice& device, const GFXMaterial& material);
// Texture formats whose alpha is a real channel.
bool FormatHasAlpha(u32 format);

// Flags that say a map slot is used.
bool Map0Used(const GFXDevice& device, const GFXMaterial& material);
bool Map1Used(const GFXDevice& device, const GFXMaterial& material);

u32 LightCount(const GFXDevice& device);
u32 DirectionalAndPointCount(const GFXDevice& device);

} // namespace GFXDeviceDraw

} // namespace Corvane::EngineCore
