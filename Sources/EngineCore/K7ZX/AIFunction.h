#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>

namespace Corvane::EngineCore::K7ZX {

struct AIVariable;

// The form of every native function: it reads argumentCount records, writes its results from
// index 0 and returns how many it wrote.
using NativeAPIFunction = u32 (*)(u32 argumentCount, const AIVariable* arguments, AIVariable* results);

// Identifier under which a native API function is handed to a plug-in.
using NativeAPIFunctionID = u32;

// A native function callable by name (client functions and plug-in package functions). Owned by
// whoever registered it; the engine keeps the pointer while it is registered.
struct AIFunction {
    const char* name;
    NativeAPIFunction function;
};

// The plug-in SDK header lays the record out the same way.
static_assert(sizeof(AIFunction) == 16, "native function records are 16 bytes");
static_assert(offsetof(AIFunction, name) == 0 && offsetof(AIFunction, function) == 8, "native function record layout");

} // namespace Corvane::EngineCore::K7ZX
