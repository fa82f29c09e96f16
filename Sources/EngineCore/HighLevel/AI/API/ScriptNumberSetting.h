#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// One number setting of the object a package finds from its first argument: the setter reads
// argument 2 times `scale` and does nothing without a target; the getter gives the setting
// times `scale`, or 0 without a target. `Find` is the package's own look-up of its target.
template <auto Find, class Target>
int SetScriptNumberSetting(ScriptFrame& frame, void (Target::*setter)(f32), f32 scale = 1.0f)
{
    if (Target* target = Find(frame))
        (target->*setter)(frame.ReadNumber(2) * scale);
    return 0;
}

template <auto Find, class Target>
int PushScriptNumberSetting(ScriptFrame& frame, f32 (Target::*getter)() const, f32 scale = 1.0f)
{
    const Target* target = Find(frame);
    frame.PushNumber(target != nullptr ? (target->*getter)() * scale : 0.0f);
    return 1;
}

} // namespace Corvane::EngineCore
