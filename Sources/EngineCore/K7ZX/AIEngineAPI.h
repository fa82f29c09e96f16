#pragma once

#include "EngineCore/K7ZX/AIFunction.h"

namespace Corvane::EngineCore::K7ZX {

// The table of native API functions a plug-in receives: each function is stored into the slot
// that belongs to its identifier. Plug-ins carry their own implementation; the engine calls
// only RegisterFunction.
class AIEngineAPI {
public:
    virtual ~AIEngineAPI() = default;
    // An identifier the table does not know is ignored.
    virtual void RegisterFunction(NativeAPIFunctionID id, NativeAPIFunction function) = 0;
};

} // namespace Corvane::EngineCore::K7ZX
