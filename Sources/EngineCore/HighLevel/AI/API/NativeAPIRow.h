#pragma once

#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Departures of a native API function from its script twin, kept with its row.
inline constexpr u32 kNativeNoFunction = 0x1;      // the identifier has no engine function: never registered
inline constexpr u32 kNativeShared = 0x2;          // one function registered under this name and another
inline constexpr u32 kNativeOnly = 0x4;            // no script twin: the body is native only
inline constexpr u32 kNativeVariableResults = 0x8; // the result count depends on the call
// The package lists two script rows under the script name; the body is the later row's (the sfx
// turbulence removals, which the script table names after the vortex removals).
inline constexpr u32 kNativeSecondNamesake = 0x10;

// A native API function's row as the engine and its tests see it.
struct NativeAPIRow {
    const char* package;
    const char* name;
    K7ZX::NativeAPIFunctionID id;
    u32 slot;
    // The script function of the package whose body runs.
    const char* script;
    // Results written on every path; -1 with kNativeVariableResults.
    i32 results;
    u32 flags;
    // Null while the package has no body for it, and for kNativeNoFunction.
    K7ZX::NativeAPIFunction function;
};

// The whole table in slot order.
class NativeAPITable {
public:
    static constexpr u32 kRowCount = 1616;
    // Room that a function whose result count depends on the call may fill.
    static constexpr u32 kMaxVariableResults = 32;

    static const NativeAPIRow* GetRows();
    // The row of that package and name, null when there is none.
    static const NativeAPIRow* Find(const char* package, const char* name);
};

} // namespace Corvane::EngineCore
