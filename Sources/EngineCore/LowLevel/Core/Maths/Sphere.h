#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

struct Sphere {
    Vector3 center;
    f32 radius = 0.0f;
};

} // namespace Corvane::EngineCore
