#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// One display mode: size in pixels and density. The graphics device names it
// GFXDevice::DisplayMode.
struct DisplayMode
{
    u16 width = 0;
    u16 height = 0;
    u16 pixelsPerInch = 0;
};

} // namespace Corvane::EngineCore
