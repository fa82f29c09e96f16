#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// One constant row of a script package: a number (type 1) or a text (type 2); the runtime
// publishes any other type as nil.
struct ScriptAPIConstant {
    static constexpr u32 kTypeNumber = 1;
    static constexpr u32 kTypeString = 2;

    const char* name;
    u32 type;
    float number;
    const char* text;
    bool hidden;
};

} // namespace Corvane::EngineCore
