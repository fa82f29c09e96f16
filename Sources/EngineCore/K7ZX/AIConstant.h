#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>

namespace Corvane::EngineCore::K7ZX {

// A constant of a plug-in package: a number, a text, or nil for any other type.
struct AIConstant {
    enum Type : u8 {
        kTypeNumber = 1,
        kTypeString = 2,
    };

    const char* name;
    u8 type;
    u8 reserved[7];
    union {
        f32 number;
        const char* string;
    } value;
};

// The plug-in SDK header lays the record out the same way.
static_assert(sizeof(AIConstant) == 24, "native constant records are 24 bytes");
static_assert(offsetof(AIConstant, name) == 0 && offsetof(AIConstant, type) == 8 && offsetof(AIConstant, value) == 16,
              "native constant record layout");

} // namespace Corvane::EngineCore::K7ZX
