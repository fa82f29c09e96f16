#pragma once

namespace Corvane::EngineCore::K7ZX {

struct AIVariable;

// A native function callable by name (client functions and plug-in packages): it receives
// its arguments and fills its results, and returns how many results it gave.
struct AIFunction {
    const char* name;
    int (*function)(int argumentCount, const AIVariable* arguments, AIVariable* results);
    const char* returnSignature;
    const char* argumentSignature;
    const char* description;
};

} // namespace Corvane::EngineCore::K7ZX
