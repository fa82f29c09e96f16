#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

// An axis-aligned box.
struct Box {
    Vector3 min;
    Vector3 max;

    Vector3 GetCenter() const { return (min + max) * 0.5f; }
};

} // namespace Corvane::EngineCore
