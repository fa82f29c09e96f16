/*
 * Numbers the allocation categories and declares the lookup of their names. The values double as
 * indices into the name table in the source file, so constants and table must change together.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Memory category of an allocation (0: untyped kernel and system allocations).
using MemoryTag = u8;

namespace MemoryCategory {
inline constexpr MemoryTag None = 0;
// Debug categories sit one above their digit, because 0 is taken by None: Debug9 is 10.
inline constexpr MemoryTag Debug0 = 1;
inline constexpr MemoryTag Debug1 = 2;
inline constexpr MemoryTag Debug2 = 3;
inline constexpr MemoryTag Debug3 = 4;
inline constexpr MemoryTag Debug4 = 5;
inline constexpr MemoryTag Debug5 = 6;
inline constexpr MemoryTag Debug6 = 7;
inline constexpr MemoryTag Debug7 = 8;
inline constexpr MemoryTag Debug8 = 9;
inline constexpr MemoryTag Debug9 = 10;
inline constexpr MemoryTag AI = 11;
inline constexpr MemoryTag Animations = 12;
inline constexpr MemoryTag Dynamics = 13;
inline constexpr MemoryTag Meshes = 14;
inline constexpr MemoryTag Messages = 15;
inline constexpr MemoryTag Navigation = 16;
inline constexpr MemoryTag Network = 17;
inline constexpr MemoryTag Objects = 18;
inline constexpr MemoryTag Resources = 19;
inline constexpr MemoryTag Sectoring = 20;
inline constexpr MemoryTag Shaders = 21;
inline constexpr MemoryTag Sounds = 22;
inline constexpr MemoryTag Strings = 23;
inline constexpr MemoryTag Terrain = 24;
inline constexpr MemoryTag Textures = 25;
inline constexpr MemoryTag Particles = 26;
inline constexpr MemoryTag Trails = 27;
inline constexpr MemoryTag HUD = 28;
inline constexpr MemoryTag Ocean = 29;
inline constexpr MemoryTag Movies = 30;
inline constexpr MemoryTag Video = 31;
inline constexpr MemoryTag Cache = 32;
inline constexpr MemoryTag XML = 33;
inline constexpr MemoryTag Misc = 34;
inline constexpr MemoryTag Buffers = 35;

// The named range, both ends included; a loop over the names starts here to skip None.
inline constexpr MemoryTag kFirstNamed = 1;
// Also sizes the name table. A category added at the end needs this raised and its name appended;
// one inserted midway shifts every later value.
inline constexpr MemoryTag kLastNamed = 35;

// Display name of a category (the names kernel start-up passes to Memory::SetTagName);
// null for category 0 and for values above 35.
const char* GetName(MemoryTag tag);
} // namespace MemoryCategory

} // namespace Corvane::EngineCore
