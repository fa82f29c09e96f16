#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// One instance the device draws: three axis rows (x, y, z, 0) and a position row (x, y, z, 1)
// of a row-vector matrix, and a packed RGBA colour.
struct GFXEntityAnchor {
    f32 rows[4][4] = {};
    u32 color = 0xFFFFFFFF;
};

} // namespace Corvane::EngineCore
