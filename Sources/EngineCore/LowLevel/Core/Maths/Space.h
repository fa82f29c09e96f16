#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The frame a vector or quaternion argument is expressed in (equal to the script constants).
enum Space : u32 {
    kGlobalSpace = 0, // the world
    kParentSpace = 1, // the parent's frame; the world without parent
    kLocalSpace = 2,  // the transform's own frame
};

} // namespace Corvane::EngineCore
