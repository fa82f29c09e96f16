#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The type of a resource: its class, its folder under "Resources/" and its file extensions
// (ResourceFactory holds the table). 7 is not assigned.
namespace ResourceType {
inline constexpr u32 None = 0;
inline constexpr u32 Texture = 1;
inline constexpr u32 Mesh = 2;
inline constexpr u32 Material = 3;
inline constexpr u32 Font = 4;
inline constexpr u32 Script = 5;
inline constexpr u32 XMLTemplate = 6;
inline constexpr u32 AIModel = 8;
inline constexpr u32 AnimClip = 9;
inline constexpr u32 AnimBank = 10;
inline constexpr u32 Skeleton = 11;
inline constexpr u32 Sound = 12;
inline constexpr u32 Music = 13;
inline constexpr u32 ParticleSystem = 14;
inline constexpr u32 Cursor = 15;
inline constexpr u32 Movie = 16;
inline constexpr u32 TextureClip = 17;
inline constexpr u32 SoundBank = 18;
inline constexpr u32 HUDTemplate = 19;
inline constexpr u32 PolygonTrail = 20;
inline constexpr u32 TextureCube = 21;
inline constexpr u32 RenderMap = 22;
inline constexpr u32 HeightMap = 23;
inline constexpr u32 PixelMap = 24;

inline constexpr u32 kFirst = 1;
inline constexpr u32 kLast = 24;
// Table size: types 0 to 24.
inline constexpr u32 kCount = 25;
// "Any type" in resource searches.
inline constexpr u32 kAny = 0x7FFFFFFF;

inline constexpr bool IsKnown(u32 type)
{
    return type >= kFirst && type <= kLast;
}
} // namespace ResourceType

} // namespace Corvane::EngineCore
