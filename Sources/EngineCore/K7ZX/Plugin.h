#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore::K7ZX {

// Stand-in until the native plug-in API lands: what a game asks of a registered plug-in,
// the SDK version it was built with and the delivery of application events.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual u32 GetSDKVersion() const = 0;
    virtual void OnEngineEvent(u32 eventID, u32 argument0, u32 argument1) = 0;
};

} // namespace Corvane::EngineCore::K7ZX
