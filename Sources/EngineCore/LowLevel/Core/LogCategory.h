#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The component a log entry comes from: the u32 first argument of every Log writer.
namespace LogCategory {
inline constexpr u32 None = 0;
inline constexpr u32 Debug = 1;
inline constexpr u32 Rendering = 2;
inline constexpr u32 LoadSave = 3;
inline constexpr u32 Import = 4;
inline constexpr u32 Scripting = 5;
inline constexpr u32 Game = 6;
inline constexpr u32 Sound = 7;
inline constexpr u32 Export = 8;
inline constexpr u32 Editor = 9;
inline constexpr u32 Network = 116;
} // namespace LogCategory

} // namespace Corvane::EngineCore
